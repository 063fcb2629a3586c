// Restores that read from or write to remote storage, against real servers
// started once for the program: plain copies on vsftpd, sshd, apache WebDAV
// and the Yandex Disk stand-in restored into folders and to their local
// source, entries uploaded back to a remote source, remote archives fetched
// with their volumes, a server lost in the middle of a file, a share.
#include "catalogue/stores/Garbage.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/files/ArchiveVolumes.h"
#include "foundation/files/PathChain.h"
#include "foundation/files/PathText.h"
#include "foundation/stored/ConnectionLookup.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/StrUtils.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "remote/AccessStrings.h"
#include "remote/WebDAV.h"
#include "remote/YandexDiskREST.h"
#include "restore/BackupContentState.h"
#include "restore/RestoreDriver.h"
#include "restore/RestoreProgress.h"
#include "restore/RestoreSelection.h"
#include "support/BackupFixture.h"
#include "RestoreTestSupport.h"
#include "support/CatalogueBuilder.h"
#include "support/DavServers.h"
#include "support/FakeTranslation.h"
#include "support/FtpServers.h"
#include "support/QtPrinters.h"
#include "support/SambaShare.h"
#include "support/SshServers.h"
#include "support/TempDir.h"
#include "support/TestCA.h"
#include "support/TestInstallation.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

const QString kDavLogin = QStringLiteral("user");
const QString kDavPassword = QStringLiteral("pa ss");

// The servers, started once for the suite.
struct RemoteServers {
    // Holds the ssh key pair, which has to outlive sshd's start because access() reads the private
    // key from here for each SFTP test.
    TestDir keys;
    TestCA ca;
    TestCA::Server cert;
    VsftpdServer ftp;
    SshdServer ssh;
    QString sshKey;
    ApacheDavServer dav;
    TestServer yandex;
    QString yandexDisk;
    quint16 yandexPort = 0;
    // Empty after a good start. Otherwise it names the server that failed and quotes its log, and
    // each test's SetUp fails with this text.
    QString failure;

    bool start()
    {
        if (!ca.ok())
            return fail(QStringLiteral("CA: ") + ca.error());
        cert = ca.serverCertificate(QStringLiteral("web"), {QStringLiteral("other.localhost")});
        if (!ftp.start())
            return fail(QStringLiteral("vsftpd: ") + ftp.log());
        sshKey = MakeSshKey(keys.path(), QStringLiteral("ed"), QStringLiteral("ed25519"), QString());
        if (sshKey.isEmpty() || !ssh.start({sshKey + QStringLiteral(".pub")}))
            return fail(QStringLiteral("sshd: ") + ssh.log());
        if (!dav.start(cert.certFile, cert.keyFile, kDavLogin, kDavPassword))
            return fail(QStringLiteral("apache: ") + dav.log());
        yandexDisk = yandex.folder() + QStringLiteral("/disk");
        QDir().mkpath(yandexDisk);
        if (!StartYandexStandIn(yandex, cert, yandexDisk, yandexPort))
            return fail(QStringLiteral("Yandex stand-in: ") + yandex.log());
        return true;
    }
    // Returns false so that start() can record the reason and leave in one statement.
    bool fail(const QString &why)
    {
        failure = why;
        return false;
    }
};

// A pointer and not a static object, so that the servers live exactly from the suite's set-up to
// its tear-down.
RemoteServers *gServers = nullptr;

// QFile::copy makes no folders, so directories are walked too and created as they come up, empty
// ones included. It does not overwrite either: a file already at the target stays as it was.
void copyHostTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    QDir().mkpath(to);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(path, target);
    }
}

// Every file below a folder, relative to it.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Hidden files are listed, so a temporary file with a leading dot would be noticed too.
    // Folders are not listed, and the sorting makes the result comparable with a fixed list.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// A catalogue of a task with a full and an incremental plain-copy backup of
// a small tree, the window's state over both, and a driver that records.
class RestoreOverServers : public ::testing::Test {
protected:
    void SetUp() override
    {
        TranslateCommonStrings();
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        // Code under test also reaches the catalogue through this global and through the lookup
        // installed next, so both are set before the first backup runs.
        GV.cnSQLite = cn_.get();
        InstallConnectionDataTypeLookup(cn_.get());
        fx_ = std::make_unique<BackupFixture>(cn_.get(), dir_.file(QStringLiteral("fx")));
        fx_->WriteFile(QStringLiteral("a.txt"), "a-full");
        fx_->WriteFile(QStringLiteral("dir 1/b.txt"), "b-full");
        fx_->WriteFile(QStringLiteral("dir 1/c.bin"), QByteArray(300000, 'c'));
        // The full backup holds a.txt, b.txt and c.bin. Only b.txt changes before the incremental
        // one, so restoring both has to take b.txt from the second copy and the other two from the
        // first.
        full_ = fx_->RunBackup(1);
        fx_->WriteFile(QStringLiteral("dir 1/b.txt"), "b-incremental");
        inc_ = fx_->RunBackup(3);
        // The driver takes paths in the program's own form, while the folder itself is made under
        // its host path.
        temp_ = platform::FromHostPath(dir_.file(QStringLiteral("temp")));
        QDir().mkpath(dir_.file(QStringLiteral("temp")));
        driver_.TempFolder = temp_;
        driver_.Catalogue = cn_.get();
        driver_.TaskId = QString::number(fx_->TaskId);
        RecordDriverOutput(driver_, log_, boxes_);
        // The progress watches the state's own cancel flag, so cancelling there reaches a running
        // transfer.
        progress_.Cancelled = &state_.RestCancelled;
    }
    void TearDown() override
    {
        // Both point at the connection that is destroyed with this fixture; left set, they would
        // dangle in the next test.
        SetConnectionDataTypeLookup(nullptr);
        GV.cnSQLite = nullptr;
    }
    void load()
    {
        // Rows are read from the catalogue here, so places and sources have to be changed before
        // load() is called. The rows come first, then the lists of rows 0 and 1, and last the
        // check marks, which need the merged list.
        state_.backups_st_in = QStringLiteral("%1,%2").arg(full_).arg(inc_);
        ASSERT_EQ(state_.LoadRows(cn_.get()), "");
        ASSERT_EQ(state_.LoadFilesLists(cn_.get(), {0, 1}), "");
        CheckAllRoots(state_);
    }
    qint64 indexOf(const QString &name) const { return ShownEntryIndex(state_.ShownFilesList, name); }
    // Replaces the backup's places by this single one. A failed ASSERT leaves only this helper, so
    // callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void setPlaces(int backupId, const TStoragePath &place)
    {
        QString text;
        PackStoragePaths({place}, -1, text);
        ASSERT_TRUE(RunSQLite(cn_.get(),
                              QStringLiteral("UPDATE Backups SET StoragePaths=%1 WHERE id=%2").arg(InQuote(text)).arg(backupId),
                              true, false));
    }
    // Gives an empty string when no log line has "Error:", so one comparison both checks for
    // errors and prints them.
    QString errorLines() const { return log_.filter(QStringLiteral("Error:")).join(QLatin1Char('\n')); }
    QString out() const { return dir_.file(QStringLiteral("out")); }
    // The inner path of the source root, "/" joined.
    QString rootInner() const
    {
        // Entry 0 of the shown list is the source root. A restore to a folder puts its files below
        // the target folder and this path.
        QString error;
        return InnerPath(state_.ShownFilesList, 0, QStringLiteral("/"), error);
    }

    // Members are destroyed from the last to the first: the backup fixture goes before the
    // connection it was given, and the connection before the folder that holds its database.
    TestDir dir_;
    TestInstallation install_{dir_};
    FakeTranslation russian_{QStringLiteral("ru")};
    std::unique_ptr<TSQLiteConnection> cn_;
    std::unique_ptr<BackupFixture> fx_;
    int full_ = 0, inc_ = 0;
    QString temp_;
    // The order matters: progress_ gets a pointer into state_, and driver_ keeps references to
    // both, so the driver has to be declared last and destroyed first.
    TBackupContentState state_;
    TRestoreProgress progress_;
    TRestoreDriver driver_{state_, progress_};
    QStringList log_, boxes_;
};

// The same over each kind of remote storage: the backups' copies are put on
// the server and their places point there.
class RemotePlainRestore : public RestoreOverServers, public ::testing::WithParamInterface<int> {
protected:
    // All parameters belong to one suite, so the four kinds share one start. If it fails the
    // object is kept, because its failure text is what the tests report.
    static void SetUpTestSuite()
    {
        if (!gServers) {
            gServers = new RemoteServers;
            if (!gServers->start())
                std::cerr << gServers->failure.toStdString() << std::endl;
        }
    }
    // The servers' folders, keys and catalogue go with them.
    static void TearDownTestSuite()
    {
        delete gServers;
        gServers = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(gServers && gServers->failure.isEmpty()) << (gServers ? gServers->failure.toStdString() : "");
        RestoreOverServers::SetUp();
        const QString conf = dir_.file(QStringLiteral("VarnokBackup.conf"));
        const QByteArray settings = ReadHostBytes(conf) + "ExtraCAFile=" + gServers->ca.caFile().toUtf8()
                                    + "\nYandexDiskEndpoint=127.0.0.1:" + QByteArray::number(gServers->yandexPort) + "\n";
        dir_.write(QStringLiteral("VarnokBackup.conf"), settings);
        // The retry settings are shared by the whole process. They are saved here and put back in
        // TearDown, so that the short pauses do not leak into tests that run later in the same
        // program.
        savedDav_ = WebDAVRetrySettings();
        WebDAVRetrySettings().pauseMs = 1;
        WebDAVRetrySettings().openPauseMs = 1;
        savedYandex_ = YandexRetrySettings();
        YandexRetrySettings() = {1, 1, 1};
        // The connection can be saved only now, since the catalogue is made by the base class's
        // SetUp.
        reference_ = QStringLiteral("@%1;").arg(AddConnection(cn_.get(), kind(), access()));
        // Each test has a folder of its own on the server.
        base_ = QStringLiteral("/rb-") + QFileInfo(dir_.path()).fileName();
        if (kind() == ckFTP || kind() == ckSFTP)
            base_ = serverTree() + base_;
    }
    void TearDown() override
    {
        WebDAVRetrySettings() = savedDav_;
        YandexRetrySettings() = savedYandex_;
        RestoreOverServers::TearDown();
    }
    int kind() const { return GetParam(); }
    QString serverTree() const
    {
        switch (kind()) {
        case ckFTP:
            return gServers->ftp.tree();
        case ckSFTP:
            return gServers->ssh.tree();
        case ckWebDAV:
            return gServers->dav.tree();
        default:
            return gServers->yandexDisk;
        }
    }
    // The host path of a remote path.
    QString hostOf(const QString &remote) const
    {
        // The counterpart of base_: FTP and SFTP paths already contain the tree and are host paths
        // as they stand; for the other kinds the tree is put in front.
        return kind() == ckFTP || kind() == ckSFTP ? remote : serverTree() + remote;
    }
    QString access() const
    {
        switch (kind()) {
        case ckFTP: {
            TFTPAccess a;
            a.Address = QStringLiteral("127.0.0.1");
            a.Port = QString::number(gServers->ftp.port());
            a.Login = QStringLiteral("anonymous");
            a.Password = gServers->ftp.password();
            a.Timeout = 5;
            return PackFTPAccess(a);
        }
        case ckSFTP: {
            TSFTPAccess a;
            a.Address = QStringLiteral("127.0.0.1");
            a.Port = QString::number(gServers->ssh.port());
            a.Login = SshdServer::user();
            a.AuthType = saPrivateKey;
            // The key's text goes into the access string, not its path, so the client needs no key
            // file.
            a.PrivateKey = ReadTextFile(gServers->sshKey);
            a.Timeout = 10;
            return PackSFTPAccess(a);
        }
        case ckWebDAV: {
            TWebDAVAccess a;
            a.Address = QStringLiteral("127.0.0.1");
            a.Port = QString::number(gServers->dav.port());
            a.Login = kDavLogin;
            a.Password = kDavPassword;
            a.Timeout = 5;
            return PackWebDAVAccess(a);
        }
        default:
            return PackYandexAccess({QStringLiteral("tester"), QStringLiteral("good-token"), 45000});
        }
    }
    TStoragePath remotePlace(const QString &path) const
    {
        TStoragePath p;
        p.FullPath = path;
        p.TypePath = quint8(kind());
        // The place holds only the reference to the saved connection, so its kind and login have
        // to be looked up in the catalogue during the restore.
        p.AccessParam = reference_;
        return p;
    }
    // Both backups' copies go to the server; their places name it.
    void putBackupsOnServer()
    {
        // Copies are numbered from 1: the full backup goes to /copy1 and the incremental one to
        // /copy2. Each place is changed only after its files are there.
        for (int i = 0; i < fx_->BackupIds.size(); ++i) {
            const QString remote = base_ + QStringLiteral("/copy%1").arg(i + 1);
            copyHostTree(platform::ToHostPath(fx_->CopyFolders[i]), hostOf(remote));
            ASSERT_NO_FATAL_FAILURE(setPlaces(fx_->BackupIds[i], remotePlace(remote)));
        }
        // Done once after the last copy, because the servers run as other users and have to be
        // able to read the files just made by the test.
        HandToServers(serverTree());
    }

    // The task's source becomes a folder on the server, holding an older
    // a.txt: every backup's SourceData names it. Its path.
    QString useRemoteSource()
    {
        const QString source = base_ + QStringLiteral("/src");
        QDir().mkpath(hostOf(source + QStringLiteral("/dir 1")));
        // The old text has 33 bytes and the backup's "a-full" has 6. An upload that wrote over the
        // file without cutting it would leave a tail, and the comparison of the contents would
        // show it.
        QFile old(hostOf(source + QStringLiteral("/a.txt")));
        // EXPECT is used because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("remote old content that is longer");
        old.close();
        HandToServers(serverTree());
        TSourceData object;
        object.FullPath = source;
        object.ObjectType = otFolder;
        object.DestPathLevel = 1;
        const QString sourceData = PackSourceData(kind(), {object}, reference_);
        EXPECT_TRUE(RunSQLite(cn_.get(), QStringLiteral("UPDATE Backups SET SourceData=%1").arg(InQuote(sourceData)),
                              true, false));
        return source;
    }

    WebDAVRetries savedDav_;
    YandexRetries savedYandex_;
    QString reference_, base_;
};

// Supplies the last part of each test's name. gtest needs these to be unique and made of letters,
// digits and underscores.
std::string kindName(const ::testing::TestParamInfo<int> &info)
{
    switch (info.param) {
    case ckFTP:
        return "FTP";
    case ckSFTP:
        return "SFTP";
    case ckWebDAV:
        return "WebDAV";
    default:
        return "YandexDisk";
    }
}

} // namespace

TEST_P(RemotePlainRestore, IntoAFolderAndBackToTheSourceByteForByteWithDates)
{
    ASSERT_NO_FATAL_FAILURE(putBackupsOnServer());
    ASSERT_NO_FATAL_FAILURE(load());
    const TDateTime modified = EncodeDateTime(2022, 5, 6, 7, 8, 9);
    // A known date is set in the loaded list, so the checks below prove that restored files get
    // the date from the list and not the time of the download.
    for (TSourceFile &e : state_.ShownFilesList)
        if (e.IsFile)
            e.ModifDate = modified;
    state_.ShownFilesList[size_t(indexOf(QStringLiteral("a.txt")))].Attr = 1; // read-only

    driver_.RestoreMode = rmToFolder;
    driver_.Folder = platform::FromHostPath(out());
    EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "") << log_.join('\n').toStdString();
    EXPECT_EQ(errorLines(), "");
    // The three files are a.txt, b.txt and c.bin; b.txt counts once although both backups hold it.
    EXPECT_EQ(driver_.TotalRestored, 3);
    EXPECT_EQ(boxes_, QStringList{QStringLiteral("info:") + Tr(QStringLiteral("[709]Операция завершена"))});
    const QString base = out() + QLatin1Char('/') + rootInner() + QLatin1Char('/');
    EXPECT_EQ(ReadHostBytes(base + QStringLiteral("a.txt")), "a-full");
    EXPECT_EQ(ReadHostBytes(base + QStringLiteral("dir 1/b.txt")), "b-incremental");
    EXPECT_EQ(ReadHostBytes(base + QStringLiteral("dir 1/c.bin")), QByteArray(300000, 'c'));
    EXPECT_EQ(QFileInfo(base + QStringLiteral("dir 1/c.bin")).lastModified(), ToQDateTime(modified));
    // The read-only mark set in the list has to arrive as a missing write permission, after the
    // contents were written.
    EXPECT_EQ(QFileInfo(base + QStringLiteral("a.txt")).permissions() & QFileDevice::WriteOwner, 0);
    // Nothing was left beside the restored files.
    EXPECT_EQ(filesBelow(out()).size(), 3) << filesBelow(out()).join(' ').toStdString();

    // Back to the source: changed files get the backups' versions.
    fx_->WriteFile(QStringLiteral("a.txt"), "changed since");
    // Both files now differ from their backups, so the second restore has something to replace in
    // the source.
    fx_->WriteFile(QStringLiteral("dir 1/b.txt"), "changed too");
    log_.clear();
    boxes_.clear();
    // The same driver runs again with the folder cleared, which shows that a restore to the source
    // takes its target from the backups and not from the earlier run.
    driver_.RestoreMode = rmToSource;
    driver_.Folder.clear();
    EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "") << log_.join('\n').toStdString();
    EXPECT_EQ(ReadHostBytes(fx_->SourceHost + QStringLiteral("/a.txt")), "a-full");
    EXPECT_EQ(ReadHostBytes(fx_->SourceHost + QStringLiteral("/dir 1/b.txt")), "b-incremental");
    EXPECT_EQ(QFileInfo(fx_->SourceHost + QStringLiteral("/dir 1/b.txt")).lastModified(), ToQDateTime(modified));
}

TEST_P(RemotePlainRestore, AnOpenedFileIsFetchedIntoAPrivateFolderGoneAtClose)
{
    ASSERT_NO_FATAL_FAILURE(putBackupsOnServer());
    ASSERT_NO_FATAL_FAILURE(load());
    QStringList ran;
    // Stands in for opening the file with a program. The contents are read inside the call, as the
    // fetched file has to be complete at the moment it is opened.
    driver_.Openers.Run = [&](const QString &file) {
        ran << QString::fromUtf8(ReadHostBytes(platform::ToHostPath(file)));
        return 0;
    };
    driver_.RestoreMode = rmOpen;
    // The version shown comes from the incremental backup.
    driver_.FocusedIx = indexOf(QStringLiteral("b.txt"));
    EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "") << log_.join('\n').toStdString();
    EXPECT_EQ(ran, QStringList{QStringLiteral("b-incremental")});
    // One fetched file leaves two entries. The second is the private folder, which is what the
    // checks on permissions and removal need.
    ASSERT_EQ(state_.TempFilesList.size(), 2);
    const QString folder = platform::ToHostPath(state_.TempFilesList[1]);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Neither group nor others may read the folder, since it holds a file out of somebody's
    // backup.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    // Release ends the life of the fetched files; until then the opened file has to stay on disk.
    state_.Release();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_P(RemotePlainRestore, NamesThatLeadOutOfTheTargetWriteNothing)
{
    ASSERT_NO_FATAL_FAILURE(putBackupsOnServer());
    ASSERT_NO_FATAL_FAILURE(load());
    // A list whose names climb out: the server even holds a file there.
    const qint64 b = indexOf(QStringLiteral("b.txt"));
    const qint64 c = indexOf(QStringLiteral("c.bin"));
    // The two names climb equally far with different separators. The second enters x and goes up
    // three times, so it too ends two levels up; both "/" and "\" have to be understood as
    // separators.
    state_.ShownFilesList[size_t(b)].SourcePath = QStringLiteral("../../escaped.txt");
    state_.ShownFilesList[size_t(c)].SourcePath = QStringLiteral("x\\..\\..\\..\\escaped2.txt");
    // With real files under these names on the server, a download could succeed, so it is the
    // check of the name that has to keep them out.
    for (const QString &name : {QStringLiteral("escaped.txt"), QStringLiteral("escaped2.txt")}) {
        QFile f(hostOf(base_ + QLatin1Char('/') + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("evil");
    }
    HandToServers(serverTree());
    driver_.RestoreMode = rmToFolder;
    // The target lies two folders deep, so that a file climbing out of it would still land below
    // dir_, where the search at the end finds it.
    driver_.Folder = platform::FromHostPath(out() + QStringLiteral("/deep/er"));
    driver_.RestoreSelectedBackups({0, 1});
    // The two bad names are errors and do not stop the run: a.txt is still restored, which makes 2
    // + 1 for the three files.
    EXPECT_EQ(driver_.TotalErrors, 2) << log_.join('\n').toStdString();
    EXPECT_EQ(driver_.TotalRestored, 1);
    QStringList outside;
    QDirIterator it(dir_.path(), {QStringLiteral("escaped*")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        outside << it.next();
    EXPECT_EQ(outside, QStringList());
}

TEST_P(RemotePlainRestore, LocalCopiesUploadToTheRemoteSourceReplacingWholeFiles)
{
    // The source is moved to the server before load(), because the kind of the source is taken
    // from the rows read there.
    const QString source = useRemoteSource();
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_EQ(state_.SourceKind, kind());
    // The files lists were recorded from the local source, so the root entry is pointed at the
    // server's folder by hand; entries below it are uploaded relative to that.
    state_.ShownFilesList[0].SourcePath = source;

    driver_.RestoreMode = rmToSource;
    EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "") << log_.join('\n').toStdString();
    EXPECT_EQ(errorLines(), "");
    EXPECT_EQ(driver_.TotalRestored, 3);
    // The backup's 6 bytes replace the longer old file completely.
    EXPECT_EQ(ReadHostBytes(hostOf(source + QStringLiteral("/a.txt"))), "a-full");
    EXPECT_EQ(ReadHostBytes(hostOf(source + QStringLiteral("/dir 1/b.txt"))), "b-incremental");
    EXPECT_EQ(ReadHostBytes(hostOf(source + QStringLiteral("/dir 1/c.bin"))), QByteArray(300000, 'c'));
    // No temporary upload is left on the server.
    EXPECT_EQ(filesBelow(hostOf(source)),
              QStringList({QStringLiteral("a.txt"), QStringLiteral("dir 1/b.txt"), QStringLiteral("dir 1/c.bin")}));
}

TEST_P(RemotePlainRestore, AnUploadSkipsAndLogsANameThatLeadsOutOfTheSource)
{
    const QString source = useRemoteSource();
    ASSERT_NO_FATAL_FAILURE(load());
    state_.ShownFilesList[0].SourcePath = source;
    // The list as the driver gets it names b.txt so that it would land
    // beside the source folder on the server.
    const QString name = QStringLiteral("../../escaped.txt");
    // The file belongs in src/dir 1, so going up twice leads to the folder that holds src, and the
    // upload would end up as escaped.txt in base_.
    state_.ShownFilesList[size_t(indexOf(QStringLiteral("b.txt")))].SourcePath = name;

    driver_.RestoreMode = rmToSource;
    // A refused name does not make the whole restore fail: the result is empty, while the log and
    // the error count tell of the skipped file.
    EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "") << log_.join('\n').toStdString();
    EXPECT_EQ(errorLines(), QStringLiteral("Error: Unsafe name in the files list: \"%1\"").arg(name));
    EXPECT_EQ(driver_.TotalErrors, 1);
    EXPECT_EQ(driver_.TotalRestored, 2);
    EXPECT_EQ(ReadHostBytes(hostOf(source + QStringLiteral("/a.txt"))), "a-full");
    QStringList escaped;
    // The search begins at base_, one level above the source, since that is where the file would
    // have landed.
    QDirIterator it(hostOf(base_), {QStringLiteral("escaped*")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        escaped << it.next();
    EXPECT_EQ(escaped, QStringList());
}

TEST_P(RemotePlainRestore, AServersNameWithABackslashGoesBackToItsSourceOnly)
{
    const QString source = useRemoteSource();
    ASSERT_NO_FATAL_FAILURE(load());
    state_.ShownFilesList[0].SourcePath = source;
    // The server's file "x\a.txt"; the local copy reads the "\" as a folder.
    const qint64 a = indexOf(QStringLiteral("a.txt"));
    QString error;
    // The place of a.txt in the full backup's local copy. It is worked out before the entry is
    // renamed, as InnerPath builds it from the names in the list.
    const QString copy = AddSlesh(fx_->CopyFolders[0]) + InnerPath(state_.ShownFilesList, a, QStringLiteral("\\"), error);
    ASSERT_EQ(error, "");
    state_.ShownFilesList[size_t(a)].SourcePath = QStringLiteral("x\\a.txt");
    // The host form of the path turns the backslash into a separator, so the local copy has to lie
    // as a.txt in a folder x.
    const QString moved = platform::ToHostPath(ExtractFilePath(copy) + QStringLiteral("x\\a.txt"));
    // Renaming makes no folders, so x has to exist first.
    QDir().mkpath(QFileInfo(moved).path());
    ASSERT_TRUE(QFile::rename(platform::ToHostPath(copy), moved));

    driver_.RestoreMode = rmToSource;
    EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "") << log_.join('\n').toStdString();
    EXPECT_EQ(errorLines(), "");
    EXPECT_EQ(driver_.TotalRestored, 3);
    // On the server the backslash is part of one file name, not a separator: the file lies
    // directly in the source folder.
    EXPECT_EQ(ReadHostBytes(hostOf(source + QStringLiteral("/x\\a.txt"))), "a-full");

    // A local folder cannot carry the name: said so, nothing written for it.
    log_.clear();
    driver_.RestoreMode = rmToFolder;
    driver_.Folder = platform::FromHostPath(out());
    // The result is not looked at; the counters, the log and the files on disk carry the check.
    // The two other files are still restored, so exactly two lie below the target.
    driver_.RestoreSelectedBackups({0, 1});
    EXPECT_EQ(driver_.TotalErrors, 1);
    EXPECT_EQ(errorLines(),
              QStringLiteral("Error: ") +
                  Format(Tr(QStringLiteral("[10052]Имя \"%s\" содержит символ \"\\\", который не может быть в пути к файлу здесь.")),
                         QStringLiteral("x\\a.txt")));
    EXPECT_EQ(filesBelow(out()).size(), 2) << filesBelow(out()).join(' ').toStdString();
}

TEST_P(RemotePlainRestore, RemoteArchiveVolumesComeIntoTheTemporaryFolderAndGoAtTheEnd)
{
    // A two-volume ZIP set on the server.
    const QString archive = base_ + QStringLiteral("/zips/set.zip");
    QDir().mkpath(hostOf(base_ + QStringLiteral("/zips")));
    // The volumes have 70000 and 15 bytes. The total of 70015 is the archive size given below and
    // appears again in the error text at the end.
    const QByteArray first(70000, 'z'), second("tail-of-the-set");
    for (const auto &[name, bytes] : {std::pair{QStringLiteral("set.zip"), first}, std::pair{QStringLiteral("set.z01"), second}}) {
        QFile f(hostOf(base_ + QStringLiteral("/zips/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    HandToServers(serverTree());
    // The backup is described by hand instead of being run, since fetching needs just the archive
    // kind, the count of volumes and the total size; the bytes are no real ZIP.
    TBackup backup;
    backup.id = full_;
    backup.IsArchive = 1;
    backup.VolumeCount = 2;
    backup.ArchiveSize = first.size() + second.size();
    // The user's own folder of the same name is left alone.
    dir_.write(QStringLiteral("temp/restore/set.zip"), "the user's own");
    QString local;
    EXPECT_EQ(driver_.fetchArchiveToTemp(backup, remotePlace(archive), local), "") << log_.join('\n').toStdString();
    // The name "restore" is taken by the user's folder, so the driver has to make one beside it
    // whose name begins with "restore-". The volumes keep their own names there, as unpacking
    // finds them by name.
    const QString restoreHost = QFileInfo(platform::ToHostPath(local)).path();
    EXPECT_EQ(QFileInfo(restoreHost).path(), dir_.file(QStringLiteral("temp")));
    EXPECT_TRUE(QFileInfo(restoreHost).fileName().startsWith(QStringLiteral("restore-"))) << restoreHost.toStdString();
    EXPECT_EQ(QFileInfo(platform::ToHostPath(local)).fileName(), QStringLiteral("set.zip"));
    EXPECT_EQ(ReadHostBytes(dir_.file(QStringLiteral("temp/restore/set.zip"))), "the user's own");
    EXPECT_EQ(ReadHostBytes(restoreHost + QStringLiteral("/set.zip")), first);
    EXPECT_EQ(ReadHostBytes(restoreHost + QStringLiteral("/set.z01")), second);

    // A set whose bytes do not add up to the archive's size is refused.
    backup.ArchiveSize += 1;
    const QString error = driver_.fetchArchiveToTemp(backup, remotePlace(archive), local);
    // The expected size is now 70016, one more than the volumes hold, and the message has to give
    // the 70015 bytes that really came.
    EXPECT_TRUE(error.startsWith(Tr(QStringLiteral("[161]Передано байт")) + QStringLiteral(": 70015 "))) << error.toStdString();
}

TEST_P(RemotePlainRestore, SplitArchiveBackupsOnTheServerRestoreToTheRemoteSource)
{
    // Data that does not compress, so that each set has several volumes.
    QByteArray noise(150000, 0);
    for (char &ch : noise)
        ch = char(QRandomGenerator::global()->generate());
    // This is the fourth file of the source; it is added before the archives are made, so each of
    // them holds four files.
    fx_->WriteFile(QStringLiteral("dir 1/noise.bin"), noise);
    // Folders of the user's that have the names of the restore's temporary
    // folders: never written into, never removed.
    const QStringList usersOwn = {QStringLiteral("temp/restore/set.zip"), QStringLiteral("temp/extracted/a.txt"),
                                  QStringLiteral("temp/extracted/dir 1/b.txt")};
    for (const QString &file : usersOwn)
        dir_.write(file, "the user's own " + file.toUtf8());
    for (int isArchive : {1, 2}) {
        SCOPED_TRACE(isArchive == 1 ? "ZIP" : "7z");
        // Each pass makes a new full backup as an archive with a password. It is taken from the
        // source as it is now, so it holds the changed b.txt.
        const int id = fx_->RunBackup(1, {isArchive, QStringLiteral("pw"), 64});
        std::unique_ptr<TSQLiteQuery> row;
        ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("SELECT VolumeCount FROM Backups WHERE id=%1").arg(id), true,
                              row, true, false));
        const int volumes = row->Fields(0).AsInteger();
        // With a single volume the test would pass without showing that the others are fetched.
        ASSERT_GE(volumes, 2);
        // For an archive backup the last entry is the archive's path, from which the names of the
        // volumes are derived.
        const QString archiveHost = platform::ToHostPath(fx_->CopyFolders.last());
        const QString folder = base_ + QStringLiteral("/sets%1/").arg(isArchive);
        QDir().mkpath(hostOf(folder));
        // Each volume is copied under its own name, but the place set below names just the
        // archive; the restore has to find the others by itself.
        for (const QString &volume : ArchiveVolumeNames(archiveHost, isArchive, volumes))
            ASSERT_TRUE(QFile::copy(volume, hostOf(folder + QFileInfo(volume).fileName())));
        ASSERT_NO_FATAL_FAILURE(setPlaces(id, remotePlace(folder + QFileInfo(archiveHost).fileName())));
        // Called after the volumes are copied because it ends by handing the whole tree to the
        // servers. It also writes the old a.txt again, so the second pass cannot succeed on what
        // the first one restored.
        const QString source = useRemoteSource();
        // Just the new backup is loaded, not the two plain copies, so each file has to come out of
        // the archive.
        state_.backups_st_in = QString::number(id);
        ASSERT_EQ(state_.LoadRows(cn_.get()), "");
        ASSERT_EQ(state_.LoadFilesLists(cn_.get(), {0}), "");
        state_.ShownFilesList[0].SourcePath = source;
        CheckAllRoots(state_);
        log_.clear();

        driver_.RestoreMode = rmToSource;
        EXPECT_EQ(driver_.RestoreSelectedBackups({0}), "") << log_.join('\n').toStdString();
        EXPECT_EQ(errorLines(), "");
        // Four in both passes: the count starts anew with each run and does not add up over the
        // loop.
        EXPECT_EQ(driver_.TotalRestored, 4);
        EXPECT_EQ(ReadHostBytes(hostOf(source + QStringLiteral("/a.txt"))), "a-full");
        EXPECT_EQ(ReadHostBytes(hostOf(source + QStringLiteral("/dir 1/b.txt"))), "b-incremental");
        EXPECT_EQ(ReadHostBytes(hostOf(source + QStringLiteral("/dir 1/noise.bin"))), noise);
        // The downloaded set and the unpacked files went with the backup's end.
        EXPECT_EQ(QDir(dir_.file(QStringLiteral("temp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  (QStringList{QStringLiteral("extracted"), QStringLiteral("restore")}));
        for (const QString &file : usersOwn)
            EXPECT_EQ(ReadHostBytes(dir_.file(file)), "the user's own " + file.toUtf8()) << file.toStdString();
        // The listing above sees only the top level; this count makes sure nothing was unpacked
        // into the user's folders either.
        EXPECT_EQ(filesBelow(dir_.file(QStringLiteral("temp"))).size(), usersOwn.size());
        std::unique_ptr<TSQLiteQuery> garbage;
        ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("SELECT count(*) FROM Garbage"), true, garbage, true, false));
        // Temporary folders that could not be removed would be left as rows here, so an empty
        // table means the clean-up was complete.
        EXPECT_EQ(garbage->Fields(0).AsInteger(), 0);
    }
}

// One instance for each kind of place; a further kind also needs a case in access(), serverTree()
// and kindName(), where the default branch is Yandex Disk.
INSTANTIATE_TEST_SUITE_P(Servers, RemotePlainRestore, ::testing::Values(int(ckFTP), int(ckSFTP), int(ckWebDAV), int(ckYandex)),
                         kindName);

TEST_F(RestoreOverServers, TheEndOfABackupRemovesOnlyTheTemporaryFoldersOfThisRestore)
{
    ASSERT_NO_FATAL_FAILURE(load());
    // A leftover the service recorded for the same task stays recorded.
    const QString serviceLeftover = platform::FromHostPath(dir_.file(QStringLiteral("service-leftover")));
    QDir().mkpath(platform::ToHostPath(serviceLeftover));
    // The row carries the same task as the restore, so a clean-up that chose its folders by task
    // alone would take this one too.
    AddToGarbage(cn_.get(), QString::number(fx_->TaskId), QStringLiteral("NULL"), true, 1, serviceLeftover, ckLocal,
                 QString(), false);
    // The user's own folder of that name keeps its contents.
    dir_.write(QStringLiteral("temp/extracted/mine.txt"), "the user's own");
    QString folder;
    // The name is taken, so the folder returned must be another one; the driver also has to
    // remember it as its own for the clean-up.
    EXPECT_EQ(driver_.makeRestoreTempFolder(QStringLiteral("extracted"), folder), "");
    EXPECT_TRUE(QFileInfo(platform::ToHostPath(folder)).isDir());
    EXPECT_NE(platform::ToHostPath(folder), dir_.file(QStringLiteral("temp/extracted")));
    // Any backup's end runs the clean-up.
    driver_.RestoreMode = rmToFolder;
    driver_.Folder = platform::FromHostPath(out());
    // Restores a single backup directly. The folder made above was not used by it, yet it belongs
    // to this driver and has to be gone afterwards.
    driver_.RestoreFromOneBackup(state_.Backups[0]);
    EXPECT_FALSE(QFileInfo::exists(platform::ToHostPath(folder)));
    EXPECT_EQ(ReadHostBytes(dir_.file(QStringLiteral("temp/extracted/mine.txt"))), "the user's own");
    EXPECT_TRUE(QFileInfo(platform::ToHostPath(serviceLeftover)).isDir());
    std::unique_ptr<TSQLiteQuery> qr;
    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("SELECT fullpath FROM Garbage"), true, qr, true, false));
    QStringList rows;
    for (qr->First(); !qr->Eof(); qr->Next())
        rows << qr->Fields(0).AsString();
    // The service's row is the only one left: it was not deleted, and the driver's own folder left
    // no row behind.
    EXPECT_EQ(rows, QStringList{serviceLeftover});

    // A temporary folder that is missing is made for its owner only.
    driver_.TempFolder = platform::FromHostPath(dir_.file(QStringLiteral("missing/temp")));
    // Neither "missing" nor "temp" exists yet, so the call has to create the path before it can
    // make its own folder inside.
    EXPECT_EQ(driver_.makeRestoreTempFolder(QStringLiteral("restore"), folder), "");
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The mask covers the read, write and execute bits of group and others; zero means only the
    // owner can enter.
    EXPECT_EQ(QFileInfo(dir_.file(QStringLiteral("missing/temp"))).permissions() & others, 0);
}

TEST_F(RestoreOverServers, AServerLostInTheMiddleOfAFileLeavesTheOldFile)
{
    PyFtpServer ftp;
    ASSERT_TRUE(ftp.start()) << ftp.log().toStdString();
    TFTPAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    a.Port = QString::number(ftp.port());
    a.Login = PyFtpServer::user();
    a.Password = PyFtpServer::password();
    a.Timeout = 3;
    const QString reference = QStringLiteral("@%1;").arg(AddConnection(cn_.get(), ckFTP, PackFTPAccess(a)));
    // Large enough that the transfer is still running when the server goes.
    fx_->WriteFile(QStringLiteral("dir 1/c.bin"), QByteArray(24 * 1024 * 1024, 'n'));
    // inc_ now names a third backup. The earlier incremental one stays in the middle of the chain
    // and is reached through BackupIds[1].
    inc_ = fx_->RunBackup(3);
    for (int i = 0; i < fx_->BackupIds.size(); ++i) {
        const QString remote = QStringLiteral("/copy%1").arg(i + 1);
        copyHostTree(platform::ToHostPath(fx_->CopyFolders[i]), ftp.tree() + remote);
        TStoragePath place{remote, ckFTP, reference, 0};
        ASSERT_NO_FATAL_FAILURE(setPlaces(fx_->BackupIds[i], place));
    }
    HandToServers(ftp.tree());
    // load() handles two backups, so its steps are repeated here for three: rows, files lists and
    // the check marks, with entry 0 standing for the source root.
    state_.backups_st_in = QStringLiteral("%1,%2,%3").arg(full_).arg(fx_->BackupIds[1]).arg(inc_);
    ASSERT_EQ(state_.LoadRows(cn_.get()), "");
    ASSERT_EQ(state_.LoadFilesLists(cn_.get(), {0, 1, 2}), "");
    state_.CheckedIx = {0};
    state_.CountChecked();
    // Written after the last backup, so the restore has a file to replace, and its text can be
    // recognized if it is left alone.
    fx_->WriteFile(QStringLiteral("dir 1/c.bin"), "the user's own file");

    int calls = 0;
    // The interval is shared by the process, so it is saved and put back right after the run. At 0
    // the progress calls are not held back by time, and the callback gets its chance during the
    // transfer.
    const int savedInterval = TRestoreProgress::UiIntervalMs();
    TRestoreProgress::UiIntervalMs() = 0;
    progress_.ProcessMessages = [&] {
        // Stops the server once more than 1 MiB of the 24 MiB have come. The count goes up only
        // past that mark, so the server is stopped once although the callback goes on being
        // called.
        if (progress_.BytesCurrent > 1024 * 1024 && ++calls == 1)
            ftp.stop();
    };
    driver_.RestoreMode = rmToSource;
    const QString error = driver_.RestoreSelectedBackups({0, 1, 2});
    TRestoreProgress::UiIntervalMs() = savedInterval;
    // A lost connection ends the whole run with its own message, unlike a refused name, which is
    // skipped and only logged.
    EXPECT_EQ(error, Format(Tr(QStringLiteral("[535]Связь с %s сервером была прервана.")), QStringLiteral("FTP")))
        << log_.join('\n').toStdString();
    // The partly fetched data must not touch the user's file: it can be replaced only after the
    // transfer is complete.
    EXPECT_EQ(ReadHostBytes(fx_->SourceHost + QStringLiteral("/dir 1/c.bin")), "the user's own file");
    EXPECT_EQ(driver_.TotalErrors, 1);
    EXPECT_TRUE(errorLines().contains(QStringLiteral("c.bin"))) << errorLines().toStdString();
    // An interrupted restore must not announce that it has finished.
    EXPECT_EQ(boxes_.filter(QStringLiteral("info:")), QStringList());
}

TEST_F(RestoreOverServers, ABackupOnAShareRestores)
{
    SambaShare share;
    ASSERT_NO_FATAL_FAILURE(share.start());
    // A skip inside start() leaves only start() itself, so the test has to look for it and return
    // too.
    if (IsSkipped())
        return;
    // The copies lie on the share; the places name it with its login.
    for (int i = 0; i < fx_->BackupIds.size(); ++i) {
        const QString name = QStringLiteral("copy%1").arg(i + 1);
        copyHostTree(platform::ToHostPath(fx_->CopyFolders[i]), share.folder() + QLatin1Char('/') + name);
        // A share is a place of the local kind with a UNC path. Its login is packed into the place
        // itself and not kept as a saved connection.
        TStoragePath place{SambaShare::Unc() + QLatin1Char('\\') + name, ckLocal,
                           PackAccessParam(share.user(), SambaShare::Password()), 0};
        ASSERT_NO_FATAL_FAILURE(setPlaces(fx_->BackupIds[i], place));
    }
    ASSERT_NO_FATAL_FAILURE(load());
    driver_.RestoreMode = rmToFolder;
    driver_.Folder = platform::FromHostPath(out());
    EXPECT_EQ(driver_.RestoreSelectedBackups({0, 1}), "") << log_.join('\n').toStdString();
    EXPECT_EQ(driver_.TotalRestored, 3);
    const QString base = out() + QLatin1Char('/') + rootInner() + QLatin1Char('/');
    EXPECT_EQ(ReadHostBytes(base + QStringLiteral("dir 1/b.txt")), "b-incremental");
    // At least one log line about gaining access shows that the restore logged in to the share
    // with the login from the place.
    EXPECT_TRUE(log_.filter(QStringLiteral("Получение доступа")).size() >= 1) << log_.join('\n').toStdString();
}
