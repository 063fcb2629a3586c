/*
 * Works through the rows of the Garbage table and deletes what each one names: local files and
 * folders, objects on remote storage, or shadow copies. DeleteGarbageFromDisk reads the rows,
 * picks a deleter by typePath and takes an empty error text as success. A row that ends without an
 * error leaves the table, as does one whose attempts are used up; other failures raise its count
 * for a later run. A window, if given, gets messages as rows are handled and can read the current
 * error through GarbageLastError. TDelGarbageThread runs the same loop on its own thread and posts
 * a closing message.
 */
#include "restore/GarbageWorker.h"

#include "catalogue/stores/Garbage.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/ArchiveVolumes.h"
#include "foundation/files/DeleteOps.h"
#include "foundation/files/DiskAccess.h"
#include "foundation/files/PathText.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/system/ExecAsUser.h"
#include "foundation/system/SystemAccount.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "platform/WindowMessages.h"
#include "remote/RemoteClient.h"
#include "restore/ArchiveRestoreSelection.h"
#include "restore/DeletionTexts.h"
#include "restore/LocalDeletion.h"
#include "restore/RemoteStorage.h"

#include <QDir>
#include <QMetaObject>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

namespace {

QMutex &lastErrorLock()
{
    // A function-local static is built on first use, and the language makes that safe when two
    // threads arrive together.
    static QMutex lock;
    return lock;
}

QString &lastErrorText()
{
    // Reach this text only with lastErrorLock held; setLastError and GarbageLastError both do so.
    static QString text;
    return text;
}

void setLastError(const QString &text)
{
    QMutexLocker locker(&lastErrorLock());
    lastErrorText() = text;
}

// Delivers a message to the window on its thread and waits for its handler.
void sendToWindow(QObject *wnd, int msg, qintptr wParam, qintptr lParam)
{
    // A blocking queued call to the caller's own thread would deadlock, so there the message is
    // delivered directly. From another thread the call returns only after the handler has run.
    if (QThread::currentThread() == wnd->thread())
        platform::SendWindowMessage(wnd, msg, wParam, lParam);
    else
        QMetaObject::invokeMethod(
            wnd, [wnd, msg, wParam, lParam] { platform::SendWindowMessage(wnd, msg, wParam, lParam); },
            Qt::BlockingQueuedConnection);
}

QString unknownReason() { return Tr(QStringLiteral("[179]Причина неизвестна")); }

QString connectionFailedText(const QString &word, const QString &host)
{
    // The order of the two values matters: a translation must name the protocol word first and the
    // host second.
    return Format(Tr(QStringLiteral("[658]Не удалось установить соединение с %s сервером \"%s\"")), word, host);
}

struct GarbageRow {
    int id = 0;
    int objectType = 0;
    int typePath = 0;
    // Access string of a share or remote storage; for typePath 10 it holds the shadow copy's id
    // instead.
    QString access;
    QString fullpath;
    // Failed tries recorded before this run; raising the count in the table does not change this
    // copy.
    int attempts = 0;
};

// One run over the rows: the hosts that failed to connect in it.
struct GarbageRun {
    // Refers to the caller's flag, which must outlive the run; the deleters pass it down so that
    // long steps can stop early.
    std::atomic<bool> &cancel;
    // Holds keys of type and host, and lasts for one run only, so the next run tries those hosts
    // again.
    QSet<QString> failedHosts;
};

// The numbered volumes that follow a file (a.z01, a.z02, ... or a.7z.001,
// ...), up to the first that does not exist.
QStringList numberedVolumes(const QString &path, const std::function<bool(const QString &)> &exists)
{
    QStringList names;
    const bool sevenZip = IsSevenZipPath(path);
    // Numbering starts at 1 and the limit bounds the search even if exists keeps answering true.
    // With a.7z.001 gone, .002 present and .003 missing, the result is .002 alone; for a zip set,
    // a missing a.z01 ends the search with an empty list.
    for (int i = 1; i <= GarbageSettingsRef().maxNumberedVolumes; ++i) {
        const QString name = sevenZip ? SevenZipVolumeName(path, i) : ZipFurtherVolumeName(path, i);
        if (!exists(name)) {
            if (sevenZip && i == 1)
                continue; // a set's first volume may be gone already
            break;
        }
        names << name;
    }
    return names;
}

// An older version recorded its fixed temporary folders ("restore" and
// "extracted" in the temporary folder) by their names: such a row would now
// remove a folder the user may have made there since.
QStringList fixedTemporaryFolders()
{
    QStringList temps{platform::FromHostPath(QDir::tempPath())};
    // The configured folder is read only once parameters are loaded; until then just the system's
    // temporary folder counts.
    if (!MassParams().isEmpty())
        temps << GetParam(QStringLiteral("TempFolder"), QString());
    QStringList folders;
    for (const QString &temp : std::as_const(temps))
        for (const char *name : {"restore", kExtractedFolderName})
            if (!temp.isEmpty())
                folders << AddSlesh(temp) + QLatin1String(name);
    return folders;
}

bool isFixedTemporaryFolder(const GarbageRow &row, const QStringList &fixed)
{
    // The trailing slash is removed because the entries in fixed have none, and contains compares
    // whole strings.
    return row.typePath == ckLocal && row.objectType == otFolder && fixed.contains(DeleteSlesh(row.fullpath));
}

// Local disk or network share. False: cancelled while connecting.
bool deleteLocalObject(GarbageRun &run, const GarbageRow &row, QString &error)
{
    if (row.objectType != otFolder && row.objectType != otFile)
        return true; // nothing this worker knows how to delete
    // A share without an access string is not connected here; the deletion then relies on whatever
    // access already exists.
    if (IsUNCpath(row.fullpath) && !row.access.isEmpty()) {
        QString connectError;
        try {
            if (!ConnectShareWaiting(row.fullpath, row.access, run.cancel, connectError))
                return false;
        } catch (const std::exception &e) {
            connectError = QStringLiteral("NetworkConnect: ") + ExceptionText(e);
        }
        // A failed connection is an ordinary error and counts as an attempt, hence true; false is
        // kept for cancelling, which must leave the row as it is.
        if (!connectError.isEmpty()) {
            error = connectError;
            return true;
        }
    }
    const QString path = AddPrefixFS(VolumeToNormal(row.fullpath));
    QString disk, reason;
    // This check has to come before the existence tests: on an unreachable disk the object would
    // look gone and its row would be dropped as done.
    if (!IsDiskAccessible(path, disk, reason)) {
        error = DiskNotAccessibleText(disk) + reason;
        return true;
    }
    if (row.objectType == otFolder) {
        // An object that is already gone is a success, so the row can be dropped.
        if (!LocalObjectExists(path))
            return true;
        DeleteFolder(path, run.cancel, error);
        if (!error.isEmpty()) {
            TraceLog(QStringLiteral("<<< IOUtils.TDirectory.Delete exception: ") + error + QStringLiteral(". Path=")
                     + DeletePrefixFS(path));
            // A second try follows only if something is still there after the first error.
            if (LocalObjectExists(path))
                DeleteFolder(path, run.cancel, error);
        }
        if (error.isEmpty() && LocalObjectExists(path))
            error = unknownReason();
        // The folder's absence decides the outcome: an error from either try no longer matters
        // once nothing is left.
        if (!LocalObjectExists(path))
            error.clear();
    } else if (row.objectType == otFile) {
        if (LocalObjectExists(path)) {
            error = DeleteLocalFile(path, 3);
            if (error.isEmpty() && LocalObjectExists(path))
                error = unknownReason();
        }
        // Also reached when the main file was already gone, so volumes left by an earlier run are
        // still found.
        if (error.isEmpty())
            for (const QString &volume : numberedVolumes(path, LocalObjectExists))
                DeleteLocalFile(volume, 3);
    }
    return true;
}

void deleteRemoteObject(GarbageRun &run, const GarbageRow &row, QString &error)
{
    std::unique_ptr<TRemoteStorage> storage;
    try {
        storage = std::make_unique<TRemoteStorage>(row.typePath, row.access);
    } catch (const std::exception &e) {
        error = ExceptionText(e);
        return;
    }
    const bool hostKinds = row.typePath == ckFTP || row.typePath == ckSFTP;
    // Lower case makes HostA and hosta one key, while the type keeps FTP and SFTP on the same host
    // apart.
    const QString hostKey = QString::number(row.typePath) + QLatin1Char('|') + storage->Host().toLower();
    // Further rows for a host that failed in this run get the same error without waiting for
    // another connection, and their attempts are counted too.
    if (hostKinds && run.failedHosts.contains(hostKey)) {
        error = connectionFailedText(row.typePath == ckFTP ? QStringLiteral("FTP") : QStringLiteral("SSH"), storage->Host());
        return;
    }
    QString connectError;
    if (!storage->Connect(connectError)) {
        if (hostKinds) {
            error = connectionFailedText(row.typePath == ckFTP ? QStringLiteral("FTP") : QStringLiteral("SSH"),
                                         storage->Host());
            if (!connectError.isEmpty())
                error += QStringLiteral(", ") + connectError;
            // Remembered only for FTP and SFTP; the other storage kinds try to connect again for
            // each row.
            run.failedHosts.insert(hostKey);
        } else if (row.typePath == ckYandex) {
            error = DiskNotAccessibleText(storage->ShownName()) + QLatin1Char(' ') + connectError;
        } else {
            error = HostNotAccessibleText(storage->Host()) + QLatin1Char(' ') + connectError;
        }
        return;
    }
    const QString path = RemoteWithoutTrailingSlash(row.fullpath);
    QString lookError;
    // False with an empty lookError means the object is already gone, which counts as success.
    // False with a lookError proves nothing, so it becomes an error and the row is not taken as
    // done.
    if (storage->Exists(path, lookError)) {
        const bool folder = row.objectType == otFolder || row.objectType == otFolderLink;
        error = folder ? storage->DeleteFolder(path, run.cancel) : storage->DeleteFile(path);
        // The deletion is checked by looking again. A failed look counts as a failure too, since
        // it does not show that the object has gone.
        if (error.isEmpty() && (storage->Exists(path, lookError) || !lookError.isEmpty()))
            error = lookError.isEmpty() ? unknownReason() : lookError;
    } else if (!lookError.isEmpty()) {
        error = unknownReason();
    }
    // Only single files have numbered volumes, and they are looked for only after the main file is
    // known to be gone.
    if (error.isEmpty() && row.objectType == otFile) {
        auto exists = [&storage](const QString &name) {
            QString e;
            return storage->Exists(name, e);
        };
        for (const QString &volume : numberedVolumes(path, exists))
            if (!storage->DeleteFile(volume).isEmpty())
                break;
    }
    storage->Close();
}

// The state of a tool run that did not end normally, or empty.
QString runTool(const QString &commandLine, bool capture, std::atomic<bool> &cancel, QString &output)
{
    // The argument works both ways: "1" goes in when the output is wanted, and the tool's text
    // comes back in it.
    output = capture ? QStringLiteral("1") : QString();
    int exitCode = 0;
    QString state;
    ExecAndWait_AsUser(QString(), QString(), QString(), commandLine, 0, output, 0, cancel, exitCode, state);
    if (!capture)
        output.clear();
    // Codes 0 and 1 both count as a normal end, because the caller judges the result by the tool's
    // text; any other state is returned as the error.
    return state == QLatin1String("code 0") || state == QLatin1String("code 1") ? QString() : state;
}

void deleteShadowCopy(GarbageRun &run, const GarbageRow &row, QString &error)
{
    QString elevationError;
    const bool elevated = IsElevated(elevationError);
    if (!elevationError.isEmpty()) {
        error = QStringLiteral("IsElevated: ") + elevationError + QStringLiteral(". ") + unknownReason();
        return;
    }
    // Without elevation the tool is not started at all; the row keeps its error and is tried in a
    // later run while attempts remain.
    if (!elevated) {
        error = QStringLiteral("Run the program as administrator.");
        return;
    }
    const QString tool = GetVShadowPath();
    if (!LocalObjectExists(tool)) {
        error = Format(QStringLiteral("File \"%s\" not found"), tool);
        return;
    }
    // The id goes on the tool's command line: only a GUID is taken.
    static const QRegularExpression guid(QStringLiteral(
        "^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    // The pattern is anchored at both ends and needs the braces, so nothing but the id itself can
    // reach the command line.
    const QString id = row.access.trimmed();
    if (!guid.match(id).hasMatch()) {
        error = QStringLiteral("The shadow copy id is not a GUID: ") + id;
        return;
    }
    const QString hostTool = platform::ToHostPath(tool);
    const QString quoted = QLatin1Char('"') + hostTool + QLatin1Char('"');
    TraceLog(QStringLiteral("DeleteGarbageFromDisk, vshadow util exists = ") + quoted);
    const QString marker = QStringLiteral("* SNAPSHOT ID = ") + id;
    const QString notFound = QStringLiteral("VSS_E_OBJECT_NOT_FOUND");
    QString output;
    QString command = quoted + QStringLiteral(" -s=") + id;
    TraceLog(QStringLiteral("DeleteGarbageFromDisk, command = ") + command);
    if (!(error = runTool(command, true, run.cancel, output)).isEmpty())
        return;
    // The copy is already gone: returning with an empty error drops the row. If neither text
    // appears, the deletion is still tried.
    if (!output.contains(marker) && output.contains(notFound))
        return;
    command = quoted + QStringLiteral(" -ds=") + id;
    TraceLog(QStringLiteral("DeleteGarbageFromDisk(1), command = ") + command);
    if (!(error = runTool(command, false, run.cancel, output)).isEmpty())
        return;
    // The deletion's own output is not captured, so a second query tells whether the copy is still
    // there.
    command = quoted + QStringLiteral(" -s=") + id;
    TraceLog(QStringLiteral("DeleteGarbageFromDisk(2), command = ") + command);
    if (!(error = runTool(command, true, run.cancel, output)).isEmpty())
        return;
    // Only a copy that is listed, with no not-found text, counts as still present.
    if (output.contains(marker) && !output.contains(notFound))
        error = QStringLiteral("Unable to delete the shadow copy with ID = ") + id;
}

} // namespace


GarbageSettings &GarbageSettingsRef()
{
    static GarbageSettings settings;
    return settings;
}

QString GarbageLastError()
{
    QMutexLocker locker(&lastErrorLock());
    return lastErrorText();
}

void DeleteGarbageFromDisk(TSQLiteConnection *cn, const QString &where, QObject *Wnd, std::atomic<bool> &Cancelled)
{
    QList<GarbageRow> rows;
    // All rows are read first: no statement stays open while objects are deleted.
    {
        std::unique_ptr<TSQLiteQuery> qr;
        const QString condition = where.trimmed();
        // Blank or "all" in any letter case selects the whole table. Any other text is put after
        // WHERE unchanged, so the caller must pass a valid SQL condition.
        const bool all = condition.isEmpty() || condition.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0;
        try {
            RunSQLite(cn, QStringLiteral("SELECT * FROM Garbage ") + (all ? QString() : QStringLiteral("WHERE ") + condition),
                      true, qr, true, false);
        } catch (const std::exception &e) {
            TraceLog(QStringLiteral("<<< DeleteGarbageFromDisk: ") + ExceptionText(e));
            return;
        }
        for (qr->First(); !qr->Eof(); qr->Next()) {
            GarbageRow r;
            r.id = qr->FieldByName(QStringLiteral("id")).AsInteger();
            r.objectType = qr->FieldByName(QStringLiteral("ObjectType")).AsInteger();
            r.typePath = qr->FieldByName(QStringLiteral("TypePath")).AsInteger();
            r.access = qr->FieldByName(QStringLiteral("AccessParam")).AsString();
            r.fullpath = qr->FieldByName(QStringLiteral("fullpath")).AsString();
            r.attempts = qr->FieldByName(QStringLiteral("Attempts")).AsInteger();
            rows << r;
        }
    }
    GarbageRun run{Cancelled, {}};
    const QStringList fixed = fixedTemporaryFolders();
    for (GarbageRow row : rows) {
        // Cancelling between rows leaves the remaining ones untouched for a later run.
        if (Cancelled)
            return;
        // Type 10 is left out because its access field is a shadow copy id, not an access string.
        if (row.typePath != 10 && row.access.startsWith(QLatin1Char('@')))
            row.access = ResolveAccessString(row.access);
        // Cleared before the window hears of this row, so its handler cannot read the previous
        // row's error.
        setLastError(QString());
        if (Wnd)
            sendToWindow(Wnd, MESS_Garbage_Processing, row.id, 0);
        if (isFixedTemporaryFolder(row, fixed)) {
            TraceLog(QStringLiteral("DeleteGarbageFromDisk: an older version's temporary folder is kept, its row dropped: ")
                     + row.fullpath);
            // Only the row goes; the folder on disk is not touched, and the window is told of a
            // success.
            DeleteFromGarbage(cn, QStringLiteral("id=") + QString::number(row.id));
            if (Wnd)
                sendToWindow(Wnd, MESS_Garbage_Processed, row.id, 1);
            continue;
        }
        QString error;
        bool attempted = true;
        try {
            switch (row.typePath) {
            case ckLocal:
                if (!deleteLocalObject(run, row, error))
                    return; // cancelled while the share connected
                break;
            case ckFTP:
            case ckSFTP:
            case ckYandex:
            case ckWebDAV:
            case ckCloudMail: deleteRemoteObject(run, row, error); break;
            case 10: deleteShadowCopy(run, row, error); break;
            // An unknown type leaves error empty, so its row is dropped below; attempted only
            // keeps the trace from reporting a deletion.
            default: attempted = false; break;
            }
        } catch (const std::exception &e) {
            error = ExceptionText(e);
        }
        // A cancelled deletion may have stopped halfway, so the row stays and its attempts are not
        // raised.
        if (Cancelled)
            return;
        const QString rowCondition = QStringLiteral("id=") + QString::number(row.id);
        // With maxAttempts 3, failures at counts 0, 1 and 2 raise the count to 1, 2 and 3; the
        // next failure finds 3 and drops the row.
        if (!error.isEmpty() && row.attempts < GarbageSettingsRef().maxAttempts) {
            try {
                RunSQLite(cn, QStringLiteral("UPDATE Garbage SET Attempts=Attempts+1 WHERE ") + rowCondition, true, false);
            } catch (const std::exception &e) {
                TraceLog(QStringLiteral("<<< DeleteGarbageFromDisk: ") + ExceptionText(e));
            }
        } else {
            if (!error.isEmpty())
                TraceLog(QStringLiteral("DeleteGarbageFromDisk: given up after %1 attempts: ").arg(row.attempts)
                         + row.fullpath + QStringLiteral(", ") + error);
            DeleteFromGarbage(cn, rowCondition);
        }
        if (Wnd) {
            // The text must be set before the message, since the handler reads it through
            // GarbageLastError. The send waits for the handler, so the next row cannot overwrite
            // it too early.
            setLastError(error);
            sendToWindow(Wnd, MESS_Garbage_Processed, row.id, error.isEmpty() ? 1 : 2);
            if (error.isEmpty() && attempted)
                TraceLog(QStringLiteral("DeleteGarbageFromDisk: ") + row.fullpath + QStringLiteral(", ")
                         + Tr(QStringLiteral("[328]Удалено")));
        }
    }
}

TDelGarbageThread::TDelGarbageThread(TSQLiteConnection *cn, QObject *Wnd_, bool Suspended, const QString &usl_)
    : Wnd(Wnd_), usl(usl_), cn_(cn)
{
    // With Suspended the caller has to call start() itself. The members are already set here, so
    // run() can use them at once.
    if (!Suspended)
        start();
}

// Waits for run() to end, because the thread uses this object's members until then.
TDelGarbageThread::~TDelGarbageThread() { wait(); }

void TDelGarbageThread::run()
{
    // An exception must not leave run(), as that would end the whole program.
    try {
        DeleteGarbageFromDisk(cn_, usl, Wnd, NeedThreadCancel);
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< TDelGarbageThread: ") + ExceptionText(e));
    }
    // Set before the closing message so that its handler already sees the thread as finished. The
    // message is posted, not sent, so the thread does not wait for the window.
    ThreadFinished = true;
    if (Wnd)
        platform::PostWindowMessage(Wnd, MESS_Garbage_END);
}
