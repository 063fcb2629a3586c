/*
 * Runs statements on the catalogue connection and turns engine errors into a retry, a false result
 * or an exception. The longer RunSQLite does the work: under one TStatementGuard it repeats
 * closing the query, assigning the text and Open or Execute until the statement succeeds or its
 * error ends the loop. The shorter form passes it a temporary query for statements whose rows are
 * not wanted. SetConnection_Properties has to run before Connect, which reads those options.
 */
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/engine/StatementErrors.h"
#include "catalogue/engine/StatementGuard.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/InstallSettings.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/text/ErrorContext.h"

#include <QThread>

QString SQLName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString CatalogueKey() { return InstallSetting(QStringLiteral("CatalogueKey"), QStringLiteral("!quembrot7r5")); }

void SetConnection_Properties(TSQLiteConnection *cn)
{
    try {
        cn->EncryptionKey = CatalogueKey();
        cn->Cipher = QStringLiteral("aes-128-cbc");
        cn->BusyTimeoutMs = 100;
        cn->ReadUncommitted = true;
    } catch (...) {
    }
}

void SetConnection_PRAGMA(TSQLiteConnection *cn)
{
    for (const QString &pragma : {QStringLiteral("PRAGMA temp_store = MEMORY;"), QStringLiteral("PRAGMA default_cache_size=8192;")}) {
        try {
            RunSQLite(cn, pragma, false, false);
        } catch (...) {
        }
    }
}

bool RunSQLite(TSQLiteConnection *cn, const QString &sql, bool open, std::unique_ptr<TSQLiteQuery> &qr, bool retry,
               bool hourglass)
{
    try {
        if (!cn)
            throw EAssertionFailed(QStringLiteral("no connection"));
        if (!qr)
            qr = std::make_unique<TSQLiteQuery>(cn);
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< Error in RunSQLite: ") + QString::fromUtf8(e.what()));
        return false;
    }
    TStatementGuard guard(cn, QStringLiteral("RunSQLite"), sql);
    THourglass busy(hourglass);
    const CatalogueRetries &r = CatalogueRetrySettings();
    for (int failures = 0;;) {
        try {
            // A reused query loses its parameters here, so values must stand in the SQL text
            // rather than be set with SetParam beforehand.
            qr->Close();
            qr->ClearParams();
            qr->SQL = sql;
            if (open)
                qr->Open();
            else
                qr->Execute();
            TraceRecoveredAfter(QStringLiteral("RunSQLite"), failures);
            return true;
        } catch (const ESQLiteError &e) {
            ++failures;
            if (e.ErrorCode() == kSQLiteIOErrAccess)
                HandleAccessError(cn, QStringLiteral("RunSQLite"), e.ErrorCode(), e.message(), false);
            if (e.ErrorCode() == kSQLiteFull)
                RaiseDiskFull();
            const bool retried = IsRetriedError(e.ErrorCode());
            // With maxTries 40, a file that stays busy raises on the 40th failure, while with
            // retry set a syntax error raises on the first, since waiting cannot cure it.
            if (failures >= r.maxTries || (retry && !retried)) {
                SetHiddenText(QStringLiteral("RunSQLite: TryCount=%1, ErrorCode=%2, Message: %3, SQL=\"%4\"")
                                  .arg(retried ? QStringLiteral("MaxTries=%1").arg(r.maxTries) : QString::number(failures))
                                  .arg(e.ErrorCode())
                                  .arg(e.message(), SQLForTrace(sql.trimmed())));
                TraceLog(CriticalError.HiddenText);
                throw;
            }
            if (!retry) {
                SetHiddenText(e.message());
                return false;
            }
        }
        CatalogueRetryPause(r.retryPauseMs);
    }
}

bool RunSQLite(TSQLiteConnection *cn, const QString &sql, bool retry, bool hourglass)
{
    std::unique_ptr<TSQLiteQuery> qr;
    return RunSQLite(cn, sql, false, qr, retry, hourglass);
}

void TryToWrite(QString &error)
{
    error.clear();
    TSQLiteConnection *cn = GV.cnSQLite;
    try {
        TSQLiteQuery qr(cn);
        cn->StartTransaction();
        qr.SQL = QStringLiteral("INSERT INTO INI (name, value) VALUES ('TryToWrite',1)");
        qr.Execute();
        // Deletes the probe's own row by the id its insert gave, inside the same transaction, so a
        // successful probe leaves no row behind.
        qr.SQL = QStringLiteral("DELETE FROM INI WHERE Id=%1").arg(qr.LastInsertId());
        qr.Execute();
        cn->Commit();
    } catch (const ESQLiteError &e) {
        error = QStringLiteral("You don't have permissions to write to the \"%1\" file.").arg(GV.WorkPath + QStringLiteral("VarnokBackup.tid"))
                + QStringLiteral("\n\n") + e.message();
        // Does nothing when StartTransaction itself failed; after a failed Commit the transaction
        // is still open and is undone here.
        cn->Rollback();
    }
}
