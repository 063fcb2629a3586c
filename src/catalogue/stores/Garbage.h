#pragma once
#include <QString>

class TSQLiteConnection;

// Rows of the table Garbage: objects on storage still to be deleted.

// Adds a row (Attempts 1, ins_date now) when the catalogue is connected.
// The id texts are whole numbers, or "NULL" or empty for none; any other
// text adds nothing and is traced. A failed INSERT is traced, never raised.
// The new row's id, 0 when none was added.
qint64 AddToGarbage(TSQLiteConnection *cn, const QString &taskId, const QString &logId, bool isCreatingBackup,
                  int objectType, const QString &fullPath, int typePath, const QString &accessParam, bool isTech);

// Runs "DELETE FROM Garbage WHERE " + condition (once) when connected; the
// condition is SQL made by the caller from numbers. Traced, never raised.
void DeleteFromGarbage(TSQLiteConnection *cn, const QString &condition);
