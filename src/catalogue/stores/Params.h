#pragma once
#include <QList>
#include <QString>

class TSQLiteConnection;

// The program's settings: the catalogue table `Ini` (name, value) held in
// memory. Names are compared exactly; when a name occurs twice the first
// entry counts. An empty list means "not loaded". Safe from any thread.
struct TParam {
    QString Name;
    QString Value;
};
using TMassParams = QList<TParam>;

// Loads the whole table; when the statement fails the list stays as it was.
// From then on the filter displays read "GlobalMasks" from this list.
void LoadParams(TSQLiteConnection *cn);
// Raises QKError when the list is not loaded.
QString GetParam(const QString &name, const QString &defaultValue);
// A value equal to the word "default" counts as absent.
bool IsParamExists(const QString &name);
// Sets the value in memory (appending a new name); error empty on success.
void SetParam(const QString &name, const QString &value, QString &error);
// The same, and with saveToCatalogue also in the table at once.
void SetParam(TSQLiteConnection *cn, const QString &name, const QString &value, bool saveToCatalogue,
              QString &error);
void RenameParam(TSQLiteConnection *cn, const QString &oldName, const QString &newName);
// Removes the name from memory and, when it was there, from the table.
void DelParam(TSQLiteConnection *cn, const QString &name);
// Writes to the table, in one transaction, the parameters changed in memory
// since they were loaded or last written, and deletes the rows of names
// removed from memory. Rows that other programs wrote meanwhile and that
// this program did not change stay as they are. Never raises; a failure is
// traced and rolled back.
void SaveParams(TSQLiteConnection *cn);

// A copy of the list in its order.
TMassParams MassParams();
// Empties the list ("not loaded").
void ClearParams();
