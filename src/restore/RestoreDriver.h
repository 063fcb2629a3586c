#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/stored/Records.h"
#include "foundation/stored/StoredTexts.h"
#include "restore/ArchiveRestoreSelection.h"

class TBackupContentState;
class TRestoreProgress;
class TPendingFolderACLs;
class TLocalTimes;
class TVCLUnZip;
class TRestoreClients;
struct TArchiveEntry;
class TSQLiteConnection;

// An unpacked object waiting for its upload to a remote source.
struct TUploadItem {
    QString LocalPath;   // the unpacked file or folder
    QString RemotePath;  // its path on the remote source, "/" separated
    qint64 Size = 0;     // 0 for a folder
    QString Permissions; // the entry's stored permission text
    double ModifDate = 0;
    bool IsFile = true;
};

// What a restore does with the chosen entries: 1 back to their source
// location, 2 into a chosen folder, 3 open the focused entry with its
// program, 4 open the focused file in the text editor, 5 show the focused
// entry selected in the file manager.
enum TRestoreMode { rmToSource = 1, rmToFolder = 2, rmOpen = 3, rmTextEditor = 4, rmShowInFolder = 5 };

// How an entry is opened (modes 3 to 5); each gives 0 or an error code
// (the opening in the file manager gives nothing). Tests record the calls.
struct TRestoreOpeners {
    std::function<int(const QString &file)> Run;
    std::function<int(const QString &file, QString &sought)> TextEditor;
    std::function<void(const QString &path, bool isFile)> ShowInFolder;
    // The real ones: the system's launcher, text editor and file manager.
    static TRestoreOpeners System();
};

// The restore of the backup contents window without its widgets: walks the
// selected backups in creation order, and each gives back the checked
// entries whose shown version it provides. Every file is written under a
// temporary name and put in place only when whole, so a failed or
// cancelled entry leaves the file that was there.
class TReplaceBatch;

class TRestoreDriver {
public:
    TRestoreDriver(TBackupContentState &state, TRestoreProgress &progress);
    ~TRestoreDriver();

    int RestoreMode = rmToSource;
    QString Folder;            // the chosen folder of mode 2
    bool RestoreACL = false;   // write the stored permissions too
    qint64 FocusedIx = -1;     // the entry to open in modes 3 to 5
    int PlaceIx = 0;           // the storage place to read (beyond the last: the first)

    // The log (a line, bold), message boxes and the pending-message pump.
    std::function<void(const QString &line, bool bold)> Log;
    std::function<void(const QString &text)> Warning;
    std::function<void(const QString &text)> ErrorBox;
    std::function<void(const QString &text)> Information;
    TRestoreOpeners Openers = TRestoreOpeners::System();

    // Entries restored and failed in the backup being restored.
    qint64 RestoredCount = 0, ErrorCount = 0;
    // The totals of the last RestoreSelectedBackups.
    qint64 TotalRestored = 0, TotalErrors = 0;
    QString OpenPath;
    bool OpenIsFile = false;

    // The driver over the rows (indexes into the state's Backups, in
    // creation order); the error text that ended it, empty otherwise.
    QString RestoreSelectedBackups(const QList<int> &rows);
    // One backup; the error text, empty on success.
    QString RestoreFromOneBackup(const TBackup &backup);

    // Per-entry log lines are written for backups of at most this many files.
    static constexpr qint64 kEntryLogLimit = 10000;

    // ---- archives
    // The folder entries are unpacked into (empty: to their source paths);
    // the temporary folder (empty: the setting "TempFolder").
    QString ExtractFolder;
    QString TempFolder;
    // Entries unpacked for a remote source, to be uploaded from ExtractFolder.
    struct TUnpacked {
        qint64 Index; // in the shown files list
        QString LocalPath;
        qint64 Size;
    };
    QList<TUnpacked> Unpacked;

    // --- Remote places, remote sources and shares (RestoreRemote.cpp) ---
    // The catalogue that gets the Garbage rows of the temporary folders,
    // and the task of the shown backups (its id as text).
    TSQLiteConnection *Catalogue = nullptr;
    QString TaskId;

    // Downloads the remote archive of place with all its volumes into a
    // temporary folder "restore-..." of its own; localArchive: the local path
    // of its first volume. The error text, empty on success.
    QString fetchArchiveToTemp(const TBackup &backup, const TStoragePath &place, QString &localArchive);
    // Makes a unique folder AddSlesh(temporary folder) + name + "-" + eight
    // hex digits, registered as a Garbage row that the end of this backup's
    // restore removes again; nothing that stood there before is touched.
    QString makeRestoreTempFolder(const QString &name, QString &folder);
    // Uploads unpacked objects to the remote source of the backup being
    // restored (each file under a temporary name, renamed when whole).
    // Failed items are logged and counted; the error text ends the backup.
    QString uploadRestored(const QList<TUploadItem> &list);

private:
    // ---- archives: volumes, the extract folder and entry errors shared by
    // ZIP and 7z backups (RestoreArchive.cpp); ZIP backups (RestoreZip.cpp).
    QString checkLocalVolumes(const TBackup &backup, const QString &archiveFile);
    QString prepareExtractFolder();
    QString temporaryFolder() const;
    // The start of an archive restore: the volumes, the extract folder and
    // the entries to unpack; counters reset. The error text, empty otherwise
    // (also when cancelled).
    QString beginArchiveRestore(const TBackup &backup, const QString &archiveFile, std::vector<TArchiveEntry> &entries);
    // Entries whose name was refused fail; folders are made (modes 3 to 5:
    // the focused one is the one to open) and listed in madeFolders. Gives
    // the entries that are files, in list order, to be looked for in the archive.
    std::vector<size_t> makeArchiveFolders(const std::vector<TArchiveEntry> &entries, std::vector<size_t> &madeFolders);
    // The made folders' times and attributes, once their contents are in
    // (a file written into a folder changes its time; a read-only folder
    // would refuse the files).
    void setArchiveFolderTimes(const std::vector<TArchiveEntry> &entries, const std::vector<size_t> &madeFolders);
    // A file entry the archive lacks: counted and logged.
    void failMissingArchiveEntry(const QString &archiveFile, const TArchiveEntry &e);
    // A failed entry's log line; one that tells of refused access brings the
    // advice to run elevated at the end (adviseElevation).
    void logEntryError(const QString &line);
    void adviseElevation();
    bool elevationHint_ = false;
    // archiveFile: the local path of the archive (of the last part of a split set).
    QString restoreZip(const TBackup &backup, const QString &archiveFile);
    void VCLUnZipStartUnZip(TVCLUnZip *zip, int index, QString &fName, bool &skip);
    void VCLUnZipEndUnZip(TVCLUnZip *zip, int index, const QString &fName);
    void VCLUnZipSkippingFile(TVCLUnZip *zip, int reason, const QString &fName, int index, bool &retry);
    const TArchiveEntry *zipEntryOf(int item) const;
    std::vector<TArchiveEntry> zipEntries_;
    std::vector<qint64> zipEntryOfItem_; // archive item -> index into zipEntries_, -1 when not picked
    // Remote places and sources (RestoreRemote.cpp).
    QString remoteKindName(int kind) const;
    // The saved connection of the backup's remote sources.
    QString sourceReference(const TBackup &backup) const;
    QString connectRemote(int kind, const QString &reference);
    QString transfer(bool upload, const QString &remote, const QString &local);
    QString remoteRename(const QString &from, const QString &to);
    QString remoteDeleteFile(const QString &path);
    QString uploadFile(const QString &local, const QString &remote);
    // After a failed transfer: the lost-link text, empty while the server
    // answers; alone leaves the server's reason out.
    QString checkLink(bool alone);
    // A failed transfer that ends the backup: the local disk or the link is gone.
    QString transferStopText(const QString &transferError, const QString &localPath);
    bool remoteFolderExists(const QString &folder);
    QString makeRemoteFolderLevel(const QString &folder);
    QString ensureRemoteFolder(const QString &folder);
    void setRemoteAttrs(const QString &remote, const QString &permissions, double modifDate);
    QString uploadOne(const TUploadItem &item, bool entryLine);
    // Unpacked holds what an archive gave for a remote source: uploaded.
    QString uploadUnpacked();
    void connectSourceShares(const TBackup &backup);
    QString restorePlainRemote(const TBackup &backup, const TStoragePath &place);
    QString openRemoteEntry(const TStoragePath &place);
    QString uploadPlainCopies(const TBackup &backup, const TStoragePath &place);
    void removeRestoreTempFolders();
    void endRemote();
    std::unique_ptr<TRestoreClients> clients_;
    int remoteKind_ = 0;
    QString remoteReference_;
    const TBackup *current_ = nullptr;
    QList<qint64> garbageIds_;
    QString lastRemoteDir_;
    QStringList createdRemoteDirs_;

    // Modes 1 and 2: the entries the backup gives back, with their targets;
    // refused names are logged and counted, and left out.
    std::vector<TArchiveEntry> plainEntries(const TBackup &backup);
    QString restorePlainLocal(const TBackup &backup, const TStoragePath &place);
    QString restorePlainFiles(const TBackup &backup, const TStoragePath &place, TReplaceBatch &batch);
    QString openLocalEntry(const TBackup &backup, const TStoragePath &place);
    void openEntry();
    void setTimesAndAttributes(const QString &target, qint64 index);
    // The part of the above that an open copy gets before it is put in
    // place (its time and permission bits), and the part that needs its path.
    void setHandleTimesAndAttributes(int handle, mode_t &mode, qint64 index, TLocalTimes &localTimes) const;
    void setTargetACL(const QString &target, qint64 index);
    void log(const QString &line, bool bold = false);
    bool cancelled() const;
    // Mode 1 with a remote source: entries go up to the server, whose names
    // may hold "\".
    bool toRemoteSource() const;

    // 7z backups (RestoreSevenZip.cpp): archiveFile is the local path of the
    // archive as stored; a set of volumes lies beside it as "name.7z.001", ...
    QString restoreSevenZip(const TBackup &backup, const QString &archiveFile);

    TBackupContentState &state_;
    TRestoreProgress &progress_;
    QStringList permissions_;
    std::unique_ptr<TPendingFolderACLs> pendingACLs_;
    qint64 backupFilesCount_ = 0;
};
