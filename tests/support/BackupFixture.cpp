/*
 * Keeps a real source tree on disk, makes backups of it and records them in the catalogue, so that
 * tests have true copies, archives and files lists to read. The constructor makes the folders and
 * the task, and the caller then changes the tree between runs. RunBackup compares a fresh scan
 * with the remembered scan of an earlier run, copies what it takes, packs the copy if asked, adds
 * the Backups row and stores the files list in that row. Its scan is then kept as the base for
 * later runs. Failures it detects mark the test as failed, but the run goes on.
 */
#include "support/BackupFixture.h"

#include "catalogue/stores/FilesListBlob.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/stored/DestPaths.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/Scramble.h"
#include "platform/DriveTable.h"
#include "support/CatalogueBuilder.h"
#include "support/FilesListWriter.h"
#include "support/TempDir.h"
#include "support/SevenZipArchives.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

void writeHostFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // write() returns -1 or a smaller count when it fails, so the size comparison catches both.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

} // namespace

QString BackupFixture::PermissionLine()
{
    return QStringLiteral("u::rw-,g::r--,o::r--");
}

BackupFixture::BackupFixture(TSQLiteConnection *cn, const QString &hostRoot, const QString &taskName)
    : Cn(cn), HostRoot(hostRoot), SourceHost(hostRoot + QStringLiteral("/src")),
      StoreHost(hostRoot + QStringLiteral("/store"))
{
    QDir().mkpath(SourceHost);
    QDir().mkpath(StoreHost);
    SourcePath = platform::FromHostPath(SourceHost);
    TSourceData object;
    object.FullPath = SourcePath;
    object.ObjectType = otFolder;
    object.DestPathLevel = 1;
    SourceData = PackSourceData(ckLocal, {object}, QString());
    TaskId = AddTask(cn, {{QStringLiteral("name"), taskName}, {QStringLiteral("SourceData"), SourceData}});
}

void BackupFixture::WriteFile(const QString &rel, const QByteArray &content)
{
    writeHostFile(SourceHost + QLatin1Char('/') + rel, content);
}

// The folder above stays. When its last file goes it becomes an empty folder, which the next full
// run lists as an entry of its own.
void BackupFixture::RemoveFile(const QString &rel)
{
    QFile::remove(SourceHost + QLatin1Char('/') + rel);
}

void BackupFixture::MakeFolder(const QString &rel)
{
    QDir().mkpath(SourceHost + QLatin1Char('/') + rel);
}

QMap<QString, BackupFixture::Seen> BackupFixture::scan(QStringList &emptyFolders) const
{
    QMap<QString, Seen> files;
    QDirIterator it(SourceHost, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString rel = QDir(SourceHost).relativeFilePath(path);
        if (info.isDir()) {
            // Folders with something in them are not reported: a file or empty folder below brings
            // them into the list through folderOf.
            if (QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                emptyFolders << rel;
            continue;
        }
        // Content decides a change: a rewrite within the same second counts too.
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        // The stamp mixes a hash of the content with the file time, so it can only be compared for
        // equality and is no date. The same bytes written again at a later time count as a change
        // too.
        files.insert(rel, {info.size(), qint64(qHash(f.readAll())) ^ info.lastModified().toMSecsSinceEpoch()});
    }
    return files;
}

// Works from inside folderHost and packs ".", so the names in the archive are relative to the copy
// folder. On a timeout (600000 ms, ten minutes), a crash or a nonzero exit code it returns 0 and
// leaves bytes untouched.
int BackupFixture::packZip(const QString &folderHost, const QString &archiveHost, const Packing &packing,
                           qint64 &bytes)
{
    QStringList args{QStringLiteral("-q"), QStringLiteral("-r")};
    if (!packing.Password.isEmpty())
        args << QStringLiteral("-P") << packing.Password;
    if (packing.SplitKiB > 0)
        args << QStringLiteral("-s") << QStringLiteral("%1k").arg(packing.SplitKiB);
    args << archiveHost << QStringLiteral(".");
    QProcess zip;
    zip.setWorkingDirectory(folderHost);
    zip.start(QStringLiteral("zip"), args);
    if (!zip.waitForFinished(600000) || zip.exitStatus() != QProcess::NormalExit || zip.exitCode() != 0) {
        ADD_FAILURE() << "zip failed: " << zip.readAllStandardError().toStdString();
        return 0;
    }
    // The parts before the last are <name>.z01, .z02, ...
    const QFileInfo last(archiveHost);
    // completeBaseName drops just the last suffix, so "Backup 1 #2.zip" looks for "Backup 1
    // #2.z01" and on. With .z01 and .z02 found, the .zip itself makes three volumes.
    const QStringList parts = last.dir().entryList({last.completeBaseName() + QStringLiteral(".z[0-9][0-9]")}, QDir::Files);
    bytes = last.size();
    for (const QString &part : parts)
        bytes += QFileInfo(last.dir().filePath(part)).size();
    return int(parts.size()) + 1;
}

int BackupFixture::RunBackup(int backupType)
{
    return RunBackup(backupType, Packing());
}

int BackupFixture::packSevenZip(const QString &folderHost, const QString &archiveHost, const Packing &packing,
                                qint64 &bytes) const
{
    QStringList args{QStringLiteral("a"), QStringLiteral("-bd")};
    if (!packing.Password.isEmpty())
        args << QStringLiteral("-p") + packing.Password;
    if (packing.SplitKiB > 0)
        args << QStringLiteral("-v%1k").arg(packing.SplitKiB);
    args << SevenZipSwitches << archiveHost << QStringLiteral("*");
    if (const QString error = Run7z(args, folderHost); !error.isEmpty()) {
        ADD_FAILURE() << error.toStdString();
        return 0;
    }
    const QFileInfo archive(archiveHost);
    if (packing.SplitKiB <= 0) {
        bytes = archive.size();
        return 1;
    }
    // A split archive has no file named archiveHost, only the numbered volumes, yet RunBackup
    // records archiveHost as the place. When the data fits into one volume, the rename below makes
    // that path a real file.
    const QStringList volumes =
        archive.dir().entryList({archive.fileName() + QStringLiteral(".[0-9][0-9][0-9]")}, QDir::Files);
    bytes = 0;
    for (const QString &volume : volumes)
        bytes += QFileInfo(archive.dir().filePath(volume)).size();
    // A set of one volume is the archive itself.
    if (volumes.size() == 1)
        QFile::rename(archive.dir().filePath(volumes[0]), archiveHost);
    return int(volumes.size());
}

int BackupFixture::RunBackup(int backupType, const Packing &packing)
{
    QStringList emptyFolders;
    const QMap<QString, Seen> now = scan(emptyFolders);
    // After a full run and a change of a.txt, each differential run takes a.txt again, while an
    // incremental run takes it once, since last_ moves on with every run. Without an earlier run
    // the base is empty and all files count as new.
    const QMap<QString, Seen> &base = backupType == 2 ? lastFull_ : last_;

    const QString copyName = QStringLiteral("Backup %1 #%2").arg(TaskId).arg(BackupIds.size() + 1);
    const QString copyHost = StoreHost + QLatin1Char('/') + copyName;
    const QString copyPath = platform::FromHostPath(copyHost);
    const QString destRoot = Calc_DestPath(false, SourcePath, false, 1);

    // The list: the source root, then every entry in path order with the
    // folders above it; parents come before their children.
    PMassSourceFiles list;
    TSourceFile root;
    root.SourcePath = SourcePath;
    root.DestPath = destRoot;
    root.Parent_ix = -1;
    list.push_back(root);
    // Maps a folder's relative path to its index in the list. The empty path is the source root,
    // at index 0.
    QMap<QString, qint64> folders{{QString(), 0}};
    // Returns the list index of a folder and adds the missing ones on the way down. For "a/b" in a
    // fresh list it adds "a" at index 1 with parent 0, then "b" at index 2 with parent 1, and
    // returns 2. An empty path has no parts and gives the root, 0.
    auto folderOf = [&](const QString &relFolder) {
        const QStringList parts = relFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString sofar;
        qint64 parent = 0;
        for (const QString &part : parts) {
            sofar = sofar.isEmpty() ? part : sofar + QLatin1Char('/') + part;
            auto it = folders.find(sofar);
            if (it == folders.end()) {
                TSourceFile e;
                e.SourcePath = part;
                e.Parent_ix = parent;
                list.push_back(e);
                it = folders.insert(sofar, qint64(list.size()) - 1);
            }
            parent = *it;
        }
        return parent;
    };
    qint64 files = 0, bytes = 0;
    const TDateTime stamp = NowDT();
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const bool isNew = !base.contains(it.key());
        const bool changed = !isNew && (base[it.key()].size != it->size || base[it.key()].stamp != it->stamp);
        if (backupType != 1 && !isNew && !changed)
            continue;
        const QString rel = it.key();
        // "docs/a.txt" has its slash at 4: parent "docs", name "a.txt". For a file right in the
        // source the slash is -1, so mid(0) takes the whole name.
        const qsizetype slash = rel.lastIndexOf(QLatin1Char('/'));
        const qint64 parent = folderOf(slash < 0 ? QString() : rel.left(slash));
        TSourceFile e;
        e.SourcePath = rel.mid(slash + 1);
        e.Parent_ix = parent;
        e.IsEndNode = true;
        e.IsFile = true;
        e.Size = it->size;
        e.ModifDate = stamp;
        e.CreationDate = stamp;
        e.Permissions = QStringLiteral("[0]");
        // The || binds tighter than ?:, so a full run marks each file 1; in the other runs a new
        // file gets 1 and a changed one 2.
        e.NeedAction = backupType == 1 || isNew ? 1 : 2;
        e.ResultAction = 1;
        list.push_back(e);
        ++files;
        bytes += it->size;
        // QFile::copy makes no folders, so the target's folder has to be there first.
        QDir().mkpath(copyHost + QLatin1Char('/') + destRoot + QLatin1Char('/') + (slash < 0 ? QString() : rel.left(slash)));
        QFile::copy(SourceHost + QLatin1Char('/') + rel, copyHost + QLatin1Char('/') + destRoot + QLatin1Char('/') + rel);
    }
    // Empty folders are recorded by full runs only. folderOf may grow the list and move its
    // elements, so the entry is reached by index and not through a kept reference.
    if (backupType == 1)
        for (const QString &rel : std::as_const(emptyFolders)) {
            const qint64 ix = folderOf(rel);
            list[size_t(ix)].IsEndNode = true;
            list[size_t(ix)].NeedAction = 1;
            list[size_t(ix)].ResultAction = 1;
            QDir().mkpath(copyHost + QLatin1Char('/') + destRoot + QLatin1Char('/') + rel);
        }

    // Backup_id_full is 0 for a full run and also while no full run has been made. dtCreate counts
    // in days, so size() / 86400.0 adds one second for each earlier backup: the third run is dated
    // 2 seconds ahead, which keeps quick runs in order.
    QVariantMap row{{QStringLiteral("SourceData"), SourceData},
                    {QStringLiteral("ThisBackupType"), backupType},
                    {QStringLiteral("Backup_id_full"), backupType == 1 ? 0 : lastFullId_},
                    {QStringLiteral("FilesCount"), files},
                    {QStringLiteral("DataSize"), QString::number(bytes)},
                    {QStringLiteral("dtCreate"), NowDT() + BackupIds.size() / 86400.0}};
    TStoragePath place;
    place.FullPath = copyPath;
    if (packing.IsArchive != 0) {
        const bool zip = packing.IsArchive == 1;
        const QString archiveHost = copyHost + (zip ? QStringLiteral(".zip") : QStringLiteral(".7z"));
        qint64 archiveBytes = 0;
        const int volumes = zip ? packZip(copyHost, archiveHost, packing, archiveBytes)
                                : packSevenZip(copyHost, archiveHost, packing, archiveBytes);
        // The packers read from copyHost, so it may go only after they are done; from here on the
        // archive is the backup's place.
        RemoveTreeInside(HostRoot, copyHost);
        place.FullPath = platform::FromHostPath(archiveHost);
        row.insert(QStringLiteral("IsArchive"), packing.IsArchive);
        row.insert(QStringLiteral("VolumeCount"), volumes);
        row.insert(QStringLiteral("ArchiveSize"), archiveBytes);
        row.insert(QStringLiteral("ArchivePassword"), EncryptLightQK(packing.Password));
    }
    QString storagePaths;
    PackStoragePaths({place}, -1, storagePaths);
    row.insert(QStringLiteral("StoragePaths"), storagePaths);
    // The row comes before the list, because both the list's file name and the update that stores
    // it need the new id. The text file lies beside the source folder, so scan does not pick it
    // up.
    const int id = AddBackup(Cn, TaskId, row);
    const QString listFile = HostRoot + QStringLiteral("/list-%1.txt").arg(id);
    if (!WriteFilesListText(listFile, list, PermissionLine()))
        ADD_FAILURE() << "cannot write the files list";
    QString error;
    FILE_to_BLOB(Cn, QStringLiteral("Backups"), QStringLiteral("FilesList"), QStringLiteral("id=%1").arg(id), listFile,
                 false, error);
    if (!error.isEmpty())
        ADD_FAILURE() << error.toStdString();

    // base refers to one of these maps, so they are replaced only after the comparison is over.
    // BackupIds, CopyFolders and Lists then grow together: one index means the same run in all
    // three.
    if (backupType == 1) {
        lastFull_ = now;
        lastFullId_ = id;
    }
    last_ = now;
    BackupIds << id;
    CopyFolders << place.FullPath;
    Lists << list;
    return id;
}
