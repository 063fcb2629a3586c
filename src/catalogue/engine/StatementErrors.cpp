/*
 * Decides what follows a failed catalogue statement: reopen the connection, allow a retry, or
 * raise a final error with a text for the user. HandleAccessError gathers facts about the file and
 * its disk, traces them, and then either returns so that the caller can try again or throws.
 * IsRetriedError classifies codes, RaiseDiskFull handles a full drive, and TraceRecoveredAfter
 * records a success that took many attempts. The disk check and the hourglass display are
 * replaceable handlers shared under one lock.
 */
#include "catalogue/engine/StatementErrors.h"
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/StatementGuard.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/text/SizeText.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"

#include <QFileInfo>
#include <mutex>

namespace {

// Guards both handlers below. It is held only while one is copied or replaced, not while one runs.
std::mutex g_hooksLock;
std::function<void(bool)> g_hourglass;
DiskAccessCheck g_diskCheck;

// The disk of a path in the program's form: "D:\" or "\\server\share".
QString diskOf(const QString &path)
{
    // "\\srv\share\dir\a.db" gives "\\srv\share" and "D:\base\a.db" gives "D:\"; a relative path
    // gives an empty text.
    if (path.startsWith(QLatin1String("\\\\"))) {
        const QStringList parts = path.mid(2).split(QLatin1Char('\\'));
        return QStringLiteral("\\\\") + parts.value(0) + QLatin1Char('\\') + parts.value(1);
    }
    if (path.size() >= 2 && path[1] == QLatin1Char(':'))
        return path.left(2) + QLatin1Char('\\');
    return {};
}

bool builtInDiskCheck(const QString &path, QString &disk, QString &reason)
{
    reason.clear();
    // A leading slash marks a host path, which is turned into the program's form first because
    // diskOf understands only that form.
    const QString programPath = path.startsWith(QLatin1Char('/')) ? platform::FromHostPath(path) : path;
    disk = diskOf(programPath);
    const QString host = platform::ToHostPath(disk);
    return !host.isEmpty() && QFileInfo(host).isDir();
}

bool diskAccessible(const QString &path, QString &disk, QString &reason)
{
    // The copy lets the check run outside the lock, so a slow disk does not block the setters, and
    // a check that calls a setter does not deadlock on the non-recursive mutex.
    DiskAccessCheck check;
    {
        std::lock_guard lock(g_hooksLock);
        check = g_diskCheck;
    }
    return check ? check(path, disk, reason) : builtInDiskCheck(path, disk, reason);
}

QString programCloses() { return Tr(QStringLiteral("[747]Программа закрывается.")) + QStringLiteral(".."); }

QString flag(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

} // namespace

void SetHourglassHandler(std::function<void(bool)> handler)
{
    std::lock_guard lock(g_hooksLock);
    g_hourglass = std::move(handler);
}

void SetDiskAccessCheck(DiskAccessCheck check)
{
    std::lock_guard lock(g_hooksLock);
    g_diskCheck = std::move(check);
}

namespace {
void showHourglass(bool busy)
{
    // Copied under the lock and called outside it, for the same reason as the disk check.
    std::function<void(bool)> handler;
    {
        std::lock_guard lock(g_hooksLock);
        handler = g_hourglass;
    }
    if (handler)
        handler(busy);
}
} // namespace

THourglass::THourglass(bool show) : show_(show)
{
    if (show_)
        showHourglass(true);
}

THourglass::~THourglass()
{
    // Running in the destructor, this also restores the pointer when the statement leaves by an
    // exception. Nested objects are not counted: each one that shows reports its own end.
    if (show_)
        showHourglass(false);
}

void HandleAccessError(TSQLiteConnection *cn, const QString &who, int code, const QString &message,
                       bool reasonAfterDbExists)
{
    const bool dbExists = QFileInfo::exists(cn->HostPath());
    QString disk, reason;
    const bool diskExists = diskAccessible(cn->Database, disk, reason);
    // Traced before any decision, so the facts are on record whichever way the method ends. The
    // flag only moves the reason text within the line.
    TraceLog(QStringLiteral("<<< RunSQLite: ErrorCode=%1, Message: %2, IsDBExists=").arg(code).arg(SQLForTrace(message)) + flag(dbExists)
             + (reasonAfterDbExists ? reason : QString()) + QStringLiteral(", IsDiskExists=") + flag(diskExists)
             + (reasonAfterDbExists ? QString() : reason) + QStringLiteral(", GV.cnSQLite.Connected=")
             + flag(cn->Connected()));
    if (dbExists) {
        // Closing the connection ends an open transaction: its earlier
        // statements are gone, so the statement must not be retried alone.
        const bool transactionLost = cn->InTransaction();
        TraceLog(QStringLiteral("Reconnecting ..."));
        try {
            // Failures of closing and opening are both swallowed here; the Connected test below
            // alone decides the outcome.
            cn->Disconnect();
        } catch (...) {
        }
        try {
            cn->Connect();
        } catch (...) {
        }
        if (!cn->Connected())
            throw QKError(QStringLiteral("<<< ") + who + QStringLiteral(": Reconnected Error. Connection lost. ")
                          + programCloses());
        TraceLog(QStringLiteral("Reconnected OK!"));
        // The connection is usable again by now, but the original code and message go out so that
        // the caller learns its transaction is gone.
        if (transactionLost)
            throw ESQLiteError(code, message);
        return;
    }
    // With the file missing but its disk reachable, neither branch applies: the method returns
    // without reconnecting.
    if (!diskExists) {
        const QString text = QStringLiteral("<<< ") + who + QStringLiteral(": ")
                             + Tr(QStringLiteral("[1145]Диск \"%s\" стал недоступен.")).replace(QLatin1String("%s"), disk)
                             + QLatin1Char(' ') + programCloses();
        TraceLog(text);
        throw QKError(text);
    }
}

namespace {
QString diskFullText()
{
    const qint64 free = GetDiskFreeSpace(GV.WorkPath);
    // A negative size means the free space could not be read. The empty text makes RaiseDiskFull
    // return, leaving the original error to the caller.
    if (free < 0)
        return {};
    const QString drive = GV.WorkPath.left(2);
    return QStringLiteral("<<< RunSQLite: ") + Tr(QStringLiteral("[55]Недостаточно места на диске.")) + QLatin1Char(' ')
           + Tr(QStringLiteral("[103]На диске \"%s\" свободно")).replace(QLatin1String("%s"), drive)
           + QStringLiteral("  ") + FormatSize(0, 2, true, free);
}

} // namespace

// Judges the code alone. For the access error HandleAccessError has to run first, or the retry
// would use the connection that has just failed.
bool IsRetriedError(int code) { return IsBusyOrLocked(code) || code == kSQLiteIOErrAccess; }

void RaiseDiskFull()
{
    const QString full = diskFullText();
    if (full.isEmpty())
        return;
    TraceLog(full);
    throw QKError(full);
}

void TraceRecoveredAfter(const QString &who, int failures)
{
    // With quietFailures at 3, a success after 3 failures leaves no trace and one after 4 does.
    if (failures > CatalogueRetrySettings().quietFailures)
        TraceLog(who + QStringLiteral(": -\u041e\u041a. TryCount=%1").arg(failures));
}
