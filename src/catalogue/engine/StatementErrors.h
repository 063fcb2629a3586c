#pragma once
#include <QString>

class TSQLiteConnection;

// What the statement runners (RunSQLite, UpdateBlobText) do with the
// errors that are not worth a retry as they are.

// The access error (3338) of the catalogue file. The facts are traced;
// when the file still exists the connection is opened again and the
// caller retries (inside a transaction, which the reconnection ended, the
// error is raised again instead); when it cannot be opened again, or the file and its disk
// are gone, QKError is raised with a text beginning "<<< " + who + ": ".
// reasonAfterDbExists places the disk's reason text after "IsDBExists=".
void HandleAccessError(TSQLiteConnection *cn, const QString &who, int code, const QString &message,
                       bool reasonAfterDbExists);

// The errors a statement runner tries again: the busy and locked states,
// and the access error after HandleAccessError opened the file again. Any
// other (a statement that fails to parse, a broken constraint) fails at once.
bool IsRetriedError(int code);

// Traces and raises as QKError "<<< RunSQLite: " + the full-disk text
// with the free space of the working folder's drive; returns when the
// free space cannot be read.
void RaiseDiskFull();

// who + ": -ОК. TryCount=" + failures, once more than the first few
// failures had to be retried.
void TraceRecoveredAfter(const QString &who, int failures);

// Shows the hourglass for its lifetime when asked to.
class THourglass {
public:
    explicit THourglass(bool show);
    ~THourglass();

private:
    bool show_;
};
