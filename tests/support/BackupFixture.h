#pragma once
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include "foundation/stored/FilesList.h"

class TSQLiteConnection;

// A task whose source is a real folder tree, and the backups the service
// would have made of it: each run copies what it takes into a plain-copy
// folder of its own (the place's path + the entry's inner path), stores its
// files list in the catalogue (with a permission block) and adds its
// Backups row (StoragePaths, SourceData, types, counts, Backup_id_full).
// Change the tree between runs to get full, differential and incremental
// chains. All paths handed out are in the program's form ("C:\...").
class BackupFixture {
public:
    // The source tree goes to <hostRoot>/src, the copies to <hostRoot>/store.
    BackupFixture(TSQLiteConnection *cn, const QString &hostRoot, const QString &taskName = QStringLiteral("Docs"));

    // Changes of the source (paths below the source folder, "/" separated).
    void WriteFile(const QString &rel, const QByteArray &content);
    void RemoveFile(const QString &rel);
    void MakeFolder(const QString &rel);

    // How a run stores what it copied: a plain-copy folder, or that folder
    // packed by the real zip tool into <copy name>.zip (with a password: -P;
    // in parts of SplitKiB: -s, the last part is the .zip) and removed, or
    // by the real 7z tool into <copy name>.7z (-p; volumes of SplitKiB: -v,
    // named .7z.001, .002, ...; with the switches of SevenZipSwitches).
    struct Packing {
        int IsArchive = 0; // 0 plain copy, 1 ZIP, 2 7z
        QString Password;
        int SplitKiB = 0;
    };
    QStringList SevenZipSwitches; // e.g. "-ms=on", "-mhe=on"

    // One run: 1 full (everything), 2 differential (what differs from the
    // last full backup), 3 incremental (what differs from the last backup).
    // Deleted files are not in a later list. Returns the Backups row's id.
    int RunBackup(int backupType, const Packing &packing);
    int RunBackup(int backupType);

    // The permission line every entry of the lists names ("[0]").
    static QString PermissionLine();

    TSQLiteConnection *Cn;
    int TaskId = 0;
    QString HostRoot, SourceHost, StoreHost;
    QString SourcePath;     // the source folder, program form
    QString SourceData;     // the task's sources text
    QList<int> BackupIds;   // in creation order
    QStringList CopyFolders; // storage place of each backup: its plain-copy folder or archive (program form)
    // The list each backup stored, as written.
    QList<PMassSourceFiles> Lists;

private:
    // Relative path -> size and modification stamp of the last full
    // backup and of the last backup.
    struct Seen {
        qint64 size = 0;
        qint64 stamp = 0;
    };
    QMap<QString, Seen> scan(QStringList &emptyFolders) const;
    // Packs the folder into archiveHost; the number of volumes, 0 on failure.
    static int packZip(const QString &folderHost, const QString &archiveHost, const Packing &packing, qint64 &bytes);
    int packSevenZip(const QString &folderHost, const QString &archiveHost, const Packing &packing, qint64 &bytes) const;
    QMap<QString, Seen> lastFull_, last_;
    int lastFullId_ = 0;
};
