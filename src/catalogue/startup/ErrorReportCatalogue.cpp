/*
 * Gives the critical-error report its own catalogue connection and swaps it in and out of
 * GV.cnSQLite. Closing puts back the pointer the caller passes as previous, so the caller has to
 * note the old connection before opening this one. ErrorReportCloseCatalogue leaves through
 * CloseReportConnection with or without touch.
 */
#include "catalogue/startup/ErrorReportCatalogue.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/schema/Schema.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"

std::unique_ptr<TSQLiteConnection> OpenReportConnection()
{
    auto cn = std::make_unique<TSQLiteConnection>();
    cn->Database = GV.WorkPath + QString::fromLatin1(kCatalogueFileName);
    SetConnection_Properties(cn.get());
    cn->Connect();
    SetConnection_PRAGMA(cn.get());
    GV.cnSQLite = cn.get();
    return cn;
}

void CloseReportConnection(std::unique_ptr<TSQLiteConnection> &cn, TSQLiteConnection *previous)
{
    if (!cn)
        return;
    // Must come before the reset below, or the global would point to a destroyed object.
    if (GV.cnSQLite == cn.get())
        GV.cnSQLite = previous;
    try {
        cn->Disconnect();
    } catch (const std::exception &) {
    }
    cn.reset();
}

void ErrorReportCloseCatalogue(std::unique_ptr<TSQLiteConnection> &open, TSQLiteConnection *previous, bool touch,
                               const QString &message, const QString &email)
{
    if (!touch) {
        CloseReportConnection(open, previous);
        return;
    }
    try {
        if (!open)
            open = OpenReportConnection();
        if (message.contains(QLatin1String("malformed"))) {
            TraceLog(QStringLiteral("VACUUM Database (reason: malformed) ..."));
            if (RunSQLite(open.get(), QStringLiteral("VACUUM"), false, false))
                TraceLog(QStringLiteral("VACUUM Database - OK"));
        }
        QString error;
        SetParam(open.get(), QStringLiteral("ContactEmail"), email.trimmed(), true, error);
    } catch (const std::exception &) {
    }
    // Also reached after an exception; if opening failed, open is still empty and nothing is
    // closed.
    CloseReportConnection(open, previous);
}
