/*
 * Performs a full backup of a task's local sources and records it in the catalogue. EndServiceRun
 * reads the task, addSource copies each source into a stage folder while growing one flat files
 * list, and pack turns the stage into an archive when one is wanted. The Backups row comes next
 * because the files list and the Log row both need its id. The task's counters and last run are
 * updated last, so a failed run leaves them alone.
 */
#include "support/ServiceRunEnd.h"

#include "catalogue/stores/FilesListBlob.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "catalogue/stores/BackupCounts.h"
#include "foundation/stored/DestPaths.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/DateTime.h"
#include "platform/DriveTable.h"
#include "support/CatalogueBuilder.h"
#include "support/FilesListWriter.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Totals shared by all sources of one run. Entries refer to their parents by index in files, so
// entries may only be appended; count and bytes cover files, not folders.
struct RunList {
    PMassSourceFiles files;
    qint64 count = 0, bytes = 0;
};

// Adds one source object below a new root and copies its files into stage.
bool addSource(const TSourceData &object, const QString &stageHost, RunList &run, QString &error)
{
    const QString host = platform::ToHostPath(object.FullPath);
    const bool single = object.ObjectType == otFile || object.ObjectType == otFileLink;
    const QString dest = Calc_DestPath(false, object.FullPath, single, object.DestPathLevel);
    // The inner path uses "|" between its parts: "a|b" lands in stageHost/a/b. The copy of dest is
    // changed, so the root entry keeps the "|" form.
    const QString destHost = stageHost + QLatin1Char('/') + QString(dest).replace(QLatin1Char('|'), QLatin1Char('/'));
    TSourceFile root;
    root.SourcePath = object.FullPath;
    root.DestPath = dest;
    const QFileInfo info(host);
    if (host.isEmpty() || !info.exists()) {
        error = QStringLiteral("no source \"%1\"").arg(object.FullPath);
        return false;
    }
    // An index is kept instead of a reference because later push_back calls may move the entries.
    const qint64 rootIx = qint64(run.files.size());
    run.files.push_back(root);
    // Each entry starts as an end node, and a folder loses that mark once a child is found.
    // Folders get size 0, and the creation date simply repeats the modification date.
    auto fill = [&](TSourceFile &e, const QFileInfo &fi) {
        e.IsEndNode = true;
        e.IsFile = fi.isFile();
        e.Size = fi.isFile() ? fi.size() : 0;
        e.ModifDate = FromQDateTime(fi.lastModified());
        e.CreationDate = e.ModifDate;
        e.NeedAction = 1;
        e.ResultAction = 1;
    };
    if (single) {
        fill(run.files[size_t(rootIx)], info);
        QDir().mkpath(QFileInfo(destHost).path());
        ++run.count;
        run.bytes += info.size();
        // The comma expression sets the error text and yields false when the copy fails.
        // QFile::copy does not overwrite, so two sources with the same inner path end the run
        // here.
        return QFile::copy(host, destHost) || (error = QStringLiteral("cannot copy ") + host, false);
    }
    QDir().mkpath(destHost);
    // Maps a folder's path relative to the source to its index in run.files; the empty path is the
    // root itself.
    QHash<QString, qint64> folders{{QString(), rootIx}};
    QDirIterator it(host, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList entries;
    while (it.hasNext())
        entries << QDir(host).relativeFilePath(it.next());
    entries.sort(); // parents before their children
    for (const QString &rel : std::as_const(entries)) {
        const QFileInfo fi(host + QLatin1Char('/') + rel);
        const qsizetype slash = rel.lastIndexOf(QLatin1Char('/'));
        // For "sub/x.txt" the slash is at 3, so the parent is looked up as "sub" and the entry is
        // named "x.txt". For "x.txt" the slash is -1: the parent is the root and mid(0) keeps the
        // whole name.
        const qint64 parent = folders.value(slash < 0 ? QString() : rel.left(slash), rootIx);
        run.files[size_t(parent)].IsEndNode = false;
        TSourceFile e;
        e.SourcePath = rel.mid(slash + 1);
        e.Parent_ix = parent;
        fill(e, fi);
        run.files.push_back(e);
        if (fi.isDir()) {
            folders.insert(rel, qint64(run.files.size()) - 1);
            QDir().mkpath(destHost + QLatin1Char('/') + rel);
            continue;
        }
        ++run.count;
        run.bytes += fi.size();
        if (!QFile::copy(fi.filePath(), destHost + QLatin1Char('/') + rel)) {
            error = QStringLiteral("cannot copy ") + fi.filePath();
            return false;
        }
    }
    return true;
}

// Packs the contents of stageHost by running the tool inside that folder on ".", which keeps the
// stage's own path out of the entry names. archiveHost must therefore be absolute, or the archive
// would be created in the stage. A tool that does not start, takes over two minutes or exits with
// a code other than 0 counts as failure.
bool pack(const QString &stageHost, const QString &archiveHost, int archiveKind, QString &error)
{
    QProcess p;
    p.setWorkingDirectory(stageHost);
    if (archiveKind == 1)
        p.start(QStringLiteral("zip"), {QStringLiteral("-r"), QStringLiteral("-q"), archiveHost, QStringLiteral(".")});
    else
        p.start(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-y"), archiveHost,
                                       QStringLiteral(".")});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = QStringLiteral("packing failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace

int EndServiceRun(TSQLiteConnection *cn, int taskId, int archiveKind, QString &error, int *logId)
{
    const TDateTime started = NowDT();
    // A text left over from the caller could be taken for a failure at the check after
    // FILE_to_BLOB, which reports through this string.
    error.clear();
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn, QStringLiteral("SELECT name, SourceData, StoragePaths FROM Tasks WHERE id=%1").arg(taskId), true, qr,
              true, false);
    if (!qr || qr->IsEmpty()) {
        error = QStringLiteral("no task %1").arg(taskId);
        return 0;
    }
    const QString name = qr->FieldByName(QStringLiteral("name")).AsString();
    const QString sourceData = qr->FieldByName(QStringLiteral("SourceData")).AsString();
    QString accessParam;
    TMassSourceData objects;
    int kind = ckLocal;
    ParseSourceData(sourceData, accessParam, objects, kind);
    TMassStoragePath places;
    ParseStoragePaths(qr->FieldByName(QStringLiteral("StoragePaths")).AsString(), places);
    // Only the first storage place is used below, so one is enough.
    if (places.isEmpty() || kind != ckLocal) {
        error = QStringLiteral("the task has no local storage place or no local sources");
        return 0;
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss-zzz"));
    // With the place "D:\Docs" and the task "Daily" this becomes "D:\Docs\Daily <stamp>". The
    // milliseconds in the stamp keep quick successive runs apart.
    QString backupPath = places[0].FullPath;
    if (!backupPath.endsWith(QLatin1Char('\\')))
        backupPath += QLatin1Char('\\');
    backupPath += name + QLatin1Char(' ') + stamp;
    const QString placeHost = platform::ToHostPath(places[0].FullPath);
    QDir().mkpath(placeHost);
    // Removed with its contents when the function returns, on failure too. It lies inside the
    // storage place, and the files list below uses it even for a plain copy.
    QTemporaryDir staging(placeHost + QStringLiteral("/.stage-XXXXXX"));
    // A plain copy is written straight into its final folder; an archive is first gathered in the
    // temporary one.
    const QString stageHost = archiveKind == 0 ? platform::ToHostPath(backupPath) : staging.path();
    RunList run;
    for (const TSourceData &object : std::as_const(objects))
        if (!addSource(object, stageHost, run, error))
            return 0;
    qint64 archiveSize = 0;
    if (archiveKind != 0) {
        backupPath += archiveKind == 1 ? QStringLiteral(".zip") : QStringLiteral(".7z");
        if (!pack(stageHost, platform::ToHostPath(backupPath), archiveKind, error))
            return 0;
        archiveSize = QFileInfo(platform::ToHostPath(backupPath)).size();
    }

    // The stored place keeps the other fields of the task's place and differs only in its path,
    // which now names this backup.
    TStoragePath place = places[0];
    place.FullPath = backupPath;
    QString storagePaths;
    PackStoragePaths({place}, -1, storagePaths);
    const int id = AddBackup(cn, taskId,
                             {{QStringLiteral("StoragePaths"), storagePaths},
                              {QStringLiteral("SourceData"), sourceData},
                              {QStringLiteral("ThisBackupType"), 1},
                              {QStringLiteral("FilesCount"), run.count},
                              {QStringLiteral("DataSize"), QString::number(run.bytes)},
                              {QStringLiteral("IsArchive"), archiveKind},
                              {QStringLiteral("ArchiveSize"), archiveSize}});
    // Written only after packing, since for archives this folder is also the stage and the list
    // would otherwise end up inside the archive.
    const QString listFile = staging.filePath(QStringLiteral("list.txt"));
    if (!WriteFilesListText(listFile, run.files)) {
        error = QStringLiteral("cannot write the files list");
        return 0;
    }
    FILE_to_BLOB(cn, QStringLiteral("Backups"), QStringLiteral("FilesList"), QStringLiteral("id=%1").arg(id), listFile,
                 false, error);
    if (!error.isEmpty())
        return 0;
    const int log = AddLog(cn, taskId, QStringLiteral("Backup created: ") + backupPath,
                           {{QStringLiteral("backup_id"), id}, {QStringLiteral("task_start"), started}});
    if (logId)
        *logId = log;
    UpdateBackupsCount(taskId, cn);
    // Seventeen significant digits let the start time survive the trip through text as the same
    // double.
    RunSQLite(cn, QStringLiteral("UPDATE Tasks SET last_started=%1, last_status=1 WHERE id=%2")
                      .arg(QString::number(started, 'g', 17)).arg(taskId),
              false, qr, true, false);
    return id;
}
