/*
 * Lets one statement at a time run on a connection and keeps its text for others to trace while
 * they wait. TStatementGuard takes the connection's mutex through WaitForSQLfunc_running,
 * publishes the SQL, and releases both in its destructor. The retry settings used for the waiting
 * times are one shared object.
 */
#include "catalogue/engine/StatementGuard.h"
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/engine/SQLiteConnection.h"

#include "foundation/diagnostics/TraceLog.h"
#include "foundation/text/Secrets.h"

#include <QThread>
#include <chrono>

CatalogueRetries &CatalogueRetrySettings()
{
    // Handed out by reference, so a changed setting applies to later reads everywhere.
    static CatalogueRetries r;
    return r;
}

void CatalogueRetryPause(int ms)
{
    FlushTraceLog();
    QThread::msleep(ulong(ms));
}

QString SQLForTrace(const QString &sql) { return MaskSecrets(sql); }

void WaitForSQLfunc_running(TSQLiteConnection *cn, const QString &caller, const QString &waitingSql)
{
    // Each normal return leaves this mutex locked by the calling thread, which must unlock it;
    // TStatementGuard does so.
    auto &mutex = cn->Mutex();
    if (mutex.try_lock())
        return;

    TraceLog(QStringLiteral("- WaitForSQLfunc_running: CurrentSQL: ") + SQLForTrace(cn->CurrentSQL().trimmed()));
    TraceLog(QStringLiteral("- WaitForSQLfunc_running: WaitingSQL: ") + SQLForTrace(waitingSql));

    const CatalogueRetries &r = CatalogueRetrySettings();
    // Widened to 64 bits before multiplying. With 10 ms and 20 polls a pass lasts up to 200 ms.
    const auto passTime = std::chrono::milliseconds(qint64(r.waitPollMs) * r.waitPollsPerPass);
    for (int k = 1; k <= r.waitPasses; ++k) {
        if (mutex.try_lock_for(passTime)) {
            // Shorter waits skip this line. The time counts full passes, so it is an upper bound.
            if (k >= 100)
                TraceLog(caller + QStringLiteral(": IsSQLfunc_running -OK. Waiting cycle break on (k=%1 of %2, waiting: %3 ms)")
                                      .arg(k)
                                      .arg(r.waitPasses)
                                      .arg(qint64(k) * r.waitPollMs * r.waitPollsPerPass));
            TraceLog(QStringLiteral("Waiting OK. CurrentSQL="));
            return;
        }
    }
    // The two statement texts are filled in by one call, so a "%4" inside the first is not taken
    // for a placeholder.
    TraceLog(caller
             + QStringLiteral(": IsSQLfunc_running -Warning. Full cycle finished (k=%1 of %1, waiting: %2 ms).  "
                              "CurrentSQL (executing): \"%3\", SQL-failed: %4")
                   .arg(r.waitPasses)
                   .arg(qint64(r.waitPasses) * r.waitPollMs * r.waitPollsPerPass)
                   .arg(SQLForTrace(cn->CurrentSQL()), SQLForTrace(waitingSql)));
    // The statement in progress has not ended: running beside it would mix
    // two statements on one connection, so the wait goes on.
    mutex.lock();
}

TStatementGuard::TStatementGuard(TSQLiteConnection *cn, const QString &caller, const QString &sql) : cn_(cn)
{
    WaitForSQLfunc_running(cn_, caller, sql);
    cn_->SetCurrentSQL(sql);
}

TStatementGuard::~TStatementGuard()
{
    // Cleared while still locked; after the unlock it could erase the next holder's text.
    cn_->SetCurrentSQL(QString());
    cn_->Mutex().unlock();
}

// Changes only the published text, for a holder that runs several statements under one lock.
void TStatementGuard::SetSQL(const QString &sql) { cn_->SetCurrentSQL(sql); }
