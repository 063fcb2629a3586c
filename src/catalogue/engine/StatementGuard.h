#pragma once
#include <QString>

class TSQLiteConnection;

// Takes the connection for the calling thread. When another thread holds
// it, the wait is traced (the statement in progress and the waiting one)
// and the connection is polled in passes; after the last pass a warning is
// traced and the wait goes on, because running beside another statement is
// never safe. Returns with the connection's mutex locked.
void WaitForSQLfunc_running(TSQLiteConnection *cn, const QString &caller, const QString &waitingSql);

// Holds the connection for one statement (or a short group of them) and
// names it as the statement in progress; releases both on every way out.
class TStatementGuard {
public:
    TStatementGuard(TSQLiteConnection *cn, const QString &caller, const QString &sql);
    ~TStatementGuard();
    TStatementGuard(const TStatementGuard &) = delete;
    TStatementGuard &operator=(const TStatementGuard &) = delete;

    void SetSQL(const QString &sql);

private:
    TSQLiteConnection *cn_;
};

// An SQL text as it may appear in the trace and in error reports: the
// secrets of stored connection and proxy strings are masked.
QString SQLForTrace(const QString &sql);
