#pragma once
#include <QString>
#include "foundation/text/ErrorContext.h"
#include <functional>
#include <memory>

#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/SQLiteQuery.h"

// Extended result codes that the statement runner handles itself.
constexpr int kSQLiteIOErrAccess = 3338; // the file or its disk went away
constexpr int kSQLiteFull = 13;          // database or disk full

// A table or column name as a quoted identifier for a statement's text
// ("a""b" for a"b), so that a name read from a catalogue file can never
// change what the statement does.
QString SQLName(const QString &name);

// The catalogue key: the installation's setting "CatalogueKey".
QString CatalogueKey();

// Sets the options every catalogue connection uses: the key, AES-128 page
// encryption, busy time-out, read-uncommitted.
void SetConnection_Properties(TSQLiteConnection *cn);
// The pragmas run after every successful open; failures are ignored.
void SetConnection_PRAGMA(TSQLiteConnection *cn);

// Runs one statement with the program's retries and error handling.
// open: the rows are fetched into qr, which is created when empty (the
// caller owns it) and reused otherwise. retry: a statement that fails
// while the file is busy or locked is tried up to 40 times and then raised,
// any other failure is raised at once; without it a failure returns false and
// leaves the engine's message in CriticalError.HiddenText. A full disk and
// a lost disk raise QKError at once.
bool RunSQLite(TSQLiteConnection *cn, const QString &sql, bool open, std::unique_ptr<TSQLiteQuery> &qr, bool retry,
               bool hourglass);
bool RunSQLite(TSQLiteConnection *cn, const QString &sql, bool retry, bool hourglass);

// The write probe of the catalogue GV.cnSQLite; error empty when writing works.
void TryToWrite(QString &error);

// The hourglass cursor: the windowed program installs the handler (called
// with true before and false after a statement run with hourglass).
void SetHourglassHandler(std::function<void(bool busy)> handler);

// Whether the disk of a path can be reached: sets disk (for messages) and
// a reason text (" " + why, or empty). The path layer installs the real
// check; the built-in one looks at the drive's folder.
using DiskAccessCheck = std::function<bool(const QString &path, QString &disk, QString &reason)>;
void SetDiskAccessCheck(DiskAccessCheck check);
