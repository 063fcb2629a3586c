/*
 * Deletes one storage place of a recorded backup and compares the return code, the error text, the
 * catalogue rows and the files left on the test disks. A test makes files with makeFile, records
 * them with addBackup and calls run or runWithoutWindow; both pass through deleteWith, which finds
 * the backup's row, hands it to TDeleteBackupClass and keeps the error text. Messages sent to a
 * window gather in sink_ and are read back through progress(). Result 1 goes with a finished
 * deletion, 2 with a catalogue change whose files could not all be removed, in which case a
 * Garbage row keeps the place.
 */
#include "DeletionFixture.h"

#include "catalogue/engine/BlobText.h"
#include "catalogue/stores/NetPath.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/service/ServiceProtocol.h"
#include "foundation/stored/ConnectionLookup.h"
#include "foundation/text/TextLines.h"
#include "remote/AccessStrings.h"
#include "foundation/text/Translate.h"
#include "platform/WindowMessages.h"
#include "restore/DeleteBackupClass.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QProcess>
#include <unistd.h>

namespace {

// error_ holds the text of the latest deletion only, while sink_ gathers messages over the whole
// test, so a test with several deletions must check error_ before the next one starts.
class DeleteBackupTest : public BackupDeletionTest {
protected:
    int addBackup(const QList<TStoragePath> &where, QVariantMap values = {})
    {
        // Inserted last, so the list given in where replaces a StoragePaths entry already in
        // values.
        values.insert(QStringLiteral("StoragePaths"), places(where));
        return AddBackup(cn_.get(), task_, values);
    }
    // Runs the deletion of one place of a backup; result and error out.
    quint8 run(int backupId, const QString &shown, bool fromDisk, QObject *wnd = nullptr, TDeleteBackupClass *with = nullptr)
    {
        // A null wnd means sink_ here, so a deletion that really has no window must go through
        // runWithoutWindow.
        return deleteWith(backupId, shown, fromDisk, wnd ? wnd : &sink_, false, with);
    }
    // The same from disk without a window: progress goes to the status lines, or nowhere when silent.
    quint8 runWithoutWindow(int backupId, const QString &shown, bool silent)
    {
        return deleteWith(backupId, shown, true, nullptr, silent, nullptr);
    }
    // Passing an object in with lets the test keep hold of the deleter, for example to set its
    // cancel flag during the run; otherwise a fresh one serves this single call.
    quint8 deleteWith(int backupId, const QString &shown, bool fromDisk, QObject *wnd, bool silent, TDeleteBackupClass *with)
    {
        std::unique_ptr<TSQLiteQuery> qr;
        // Loads all backups of the task and then moves to the wanted one, because DeleteBackup
        // takes the query at its current row and gets no id.
        RunSQLite(cn_.get(), QStringLiteral("SELECT * FROM Backups WHERE task_id=%1").arg(task_), true, qr, true, false);
        EXPECT_TRUE(qr->Locate(QStringLiteral("id"), {backupId}));
        TDeleteBackupClass own;
        TDeleteBackupClass &d = with ? *with : own;
        const quint8 result = d.DeleteBackup(cn_.get(), *qr, shown, fromDisk, wnd, silent);
        error_ = d.Error;
        return result;
    }
    int garbageRows() const { return count(QStringLiteral("SELECT COUNT(*) FROM Garbage")); }
    // The values are whatever the deletion counts in: files for the file-by-file walk (1, 2, 3,
    // 4), percentages for archive volumes (33, 66, 100).
    QList<qintptr> progress() const
    {
        QList<qintptr> values;
        for (const MessageSink::Message &m : sink_.messages)
            if (m.msg == MESS_DeleteBackup_PROGRESS)
                values << m.wParam;
        return values;
    }

    QString error_;
    MessageSink sink_;
};

// Removing the first of two places only shortens the backup's list; removing the second deletes
// the backup's row and clears what the task and the log kept about it.
TEST_F(DeleteBackupTest, PlacesLeaveTheBackupAndTheLastOneResetsTheTask)
{
    const int id = addBackup({local(QStringLiteral("D:\\one")), local(QStringLiteral("D:\\two"))}, {{"FilesCount", 0}});
    // Values that differ from the reset state, so that the check at the end can tell a reset from
    // fields that were never filled.
    RunSQLite(cn_.get(), QStringLiteral("UPDATE Tasks SET PrevBackup_id=%1, PrevSourceHash='h', SyncCount=5 WHERE id=%2")
                             .arg(id).arg(task_), true, false);
    const int log = AddLog(cn_.get(), task_, QString(), {{"backup_id", id}});

    EXPECT_EQ(run(id, QStringLiteral("D:\\one"), false), 1);
    EXPECT_EQ(cli(QStringLiteral("SELECT COUNT(*) FROM Backups WHERE id=%1").arg(id)), QStringLiteral("1"));
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn_.get(), QStringLiteral("SELECT StoragePaths FROM Backups WHERE id=%1").arg(id), true, qr, true, false);
    // The stored text must equal a freshly packed list of the one remaining place.
    EXPECT_EQ(BLOB_to_TEXT(*qr, QStringLiteral("StoragePaths")), places({local(QStringLiteral("D:\\two"))}));

    EXPECT_EQ(run(id, QStringLiteral("D:\\nowhere"), false), 0); // no such place: nothing changes
    EXPECT_TRUE(error_.isEmpty());

    EXPECT_EQ(run(id, QStringLiteral("D:\\two"), false), 1);
    EXPECT_EQ(cli(QStringLiteral("SELECT COUNT(*) FROM Backups WHERE id=%1").arg(id)), QStringLiteral("0"));
    // ifnull shows NULL as '-', so '-|-|1' means no previous backup, no source hash, and SyncCount
    // taken from 5 back to 1.
    EXPECT_EQ(cli(QStringLiteral("SELECT ifnull(PrevBackup_id,'-')||'|'||ifnull(PrevSourceHash,'-')||'|'||SyncCount "
                                 "FROM Tasks WHERE id=%1").arg(task_)),
              QStringLiteral("-|-|1"));
    EXPECT_EQ(cli(QStringLiteral("SELECT ifnull(backup_id,'-') FROM Log WHERE id=%1").arg(log)), QStringLiteral("-"));
    EXPECT_EQ(garbageRows(), 0); // from the list only
}

// With a later backup still listed the task keeps its source hash 'h'; when the deleted
// differential was the last one, the hash becomes NULL, read as '-'.
TEST_F(DeleteBackupTest, DifferentialKeepsTheHashWhileALaterBackupExists)
{
    struct Case {
        bool later;
        const char *hash;
    };
    for (const Case &c : {Case{true, "h"}, Case{false, "-"}}) {
        // Both cases share one catalogue: without this the later backup of the first case would
        // still stand in the second, and the hash must be set again as well.
        RunSQLite(cn_.get(), QStringLiteral("DELETE FROM Backups"), true, false);
        RunSQLite(cn_.get(), QStringLiteral("UPDATE Tasks SET PrevSourceHash='h' WHERE id=%1").arg(task_), true, false);
        const int diff = addBackup({local(QStringLiteral("D:\\diff"))}, {{"ThisBackupType", 2}});
        if (c.later)
            addBackup({local(QStringLiteral("D:\\later"))}, {{"ThisBackupType", 2}});
        EXPECT_EQ(run(diff, QStringLiteral("D:\\diff"), false), 1);
        EXPECT_EQ(cli(QStringLiteral("SELECT ifnull(PrevSourceHash,'-') FROM Tasks WHERE id=%1").arg(task_)),
                  QString::fromLatin1(c.hash))
            << c.later;
    }
}

// The folder holds a link to a directory outside it. The link itself must go, the file behind it
// must stay, and D:\copies goes too because nothing else was in it.
TEST_F(DeleteBackupTest, FolderGoesWithItsEmptyParentButNotWhatALinkLeadsTo)
{
    const QString outside = dir_.file(QStringLiteral("outside/keep.txt"));
    makeFile(outside);
    for (int i = 0; i < 5; ++i)
        makeFile(host(QStringLiteral("D:\\copies\\full\\sub\\f%1.txt").arg(i)));
    ASSERT_EQ(::symlink(QFile::encodeName(dir_.file(QStringLiteral("outside"))).constData(),
                        QFile::encodeName(host(QStringLiteral("D:\\copies\\full\\out"))).constData()),
              0);
    // Six entries: the five files and the link.
    const int id = addBackup({local(QStringLiteral("D:\\copies\\full"))}, {{"FilesCount", 6}});

    EXPECT_EQ(run(id, QStringLiteral("D:\\copies\\full"), true), 1) << error_.toStdString();
    EXPECT_TRUE(error_.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(host(QStringLiteral("D:\\copies"))));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_EQ(garbageRows(), 0);
    // value() gives 0 for an empty list, so a run without messages fails the comparison instead of
    // reading out of range.
    EXPECT_EQ(progress().value(progress().size() - 1), 100);
}

TEST_F(DeleteBackupTest, FileByFileWalkForLargeFoldersCountsProgress)
{
    for (int i = 0; i < 4; ++i)
        makeFile(host(QStringLiteral("D:\\sync\\f%1").arg(i)));
    // A synchronisation backup reports files deleted; the recorded count is
    // high enough to skip the quick removal.
    const int id = addBackup({local(QStringLiteral("D:\\sync"))},
                             {{"FilesCount", TDeleteBackupClass::kQuickRemovalMaxFiles}, {"ThisBackupType", 4}});
    EXPECT_EQ(run(id, QStringLiteral("D:\\sync"), true), 1) << error_.toStdString();
    // One count per file, because the fixture sets ProgressIntervalMs to 0; the far larger
    // recorded FilesCount does not show in the values.
    EXPECT_EQ(progress(), QList<qintptr>({1, 2, 3, 4}));
    EXPECT_FALSE(QFileInfo::exists(host(QStringLiteral("D:\\sync"))));
}

// Compares three ways of reporting: to a window, to the status lines, and silently. The fixture's
// TearDown puts the changed interval back.
TEST_F(DeleteBackupTest, ThrottledProgressEndsWithItsLastValueInTheWindowOrOnTheStatusLines)
{
    TDeleteBackupClass::ProgressIntervalMs = 60000; // only the first and the last value go
    // A line not yet written reads as an empty string, since value() does not fail on a missing
    // index.
    const auto statusLine = [](int n) { return SplitTextLines(ReadBuffer(pBSThread)).value(n); };
    // Synchronisation backups of four files each, walked file by file.
    const auto syncBackup = [this](const QString &folder) {
        for (int i = 0; i < 4; ++i)
            makeFile(host(folder + QStringLiteral("\\f%1").arg(i)));
        return addBackup({local(folder)}, {{"FilesCount", TDeleteBackupClass::kQuickRemovalMaxFiles}, {"ThisBackupType", 4}});
    };
    const int shown = syncBackup(QStringLiteral("D:\\one"));
    const int status = syncBackup(QStringLiteral("D:\\two"));
    const int silent = syncBackup(QStringLiteral("D:\\three"));

    EXPECT_EQ(run(shown, QStringLiteral("D:\\one"), true), 1) << error_.toStdString();
    // Counts 2 and 3 fall within the 60 seconds after the first message and are held back; 4 is
    // sent because it is the last.
    EXPECT_EQ(progress(), QList<qintptr>({1, 4}));
    // Progress that goes to a window must not also reach the status line.
    EXPECT_EQ(statusLine(BSLine::Percent), QString());
    EXPECT_EQ(runWithoutWindow(status, QStringLiteral("D:\\two"), false), 1) << error_.toStdString();
    EXPECT_EQ(statusLine(BSLine::Percent), QStringLiteral("4"));
    // A marker no deletion would write: if it is still there afterwards, the silent run left the
    // line alone.
    link_->service().setStatusLine(BSLine::Percent, QStringLiteral("-"));
    EXPECT_EQ(runWithoutWindow(silent, QStringLiteral("D:\\three"), true), 1) << error_.toStdString();
    EXPECT_EQ(statusLine(BSLine::Percent), QStringLiteral("-"));
    // Still the two messages of the first run, so neither run without a window reached sink_.
    EXPECT_EQ(progress().size(), 2);

    // A remote place: line 4 tells whom it connects to, and keeps that
    // when the server does not answer; a silent run leaves it alone.
    TWebDAVAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    // No server is started on this port, so the connection fails and both remote runs return 0.
    a.Port = QString::number(TestServer::FreePort());
    a.Timeout = 2;
    // The place refers to its connection as "@id;", so the saved access data has to be looked up
    // in the catalogue.
    InstallConnectionDataTypeLookup(cn_.get());
    TStoragePath place;
    place.FullPath = QStringLiteral("/b/full");
    place.TypePath = ckWebDAV;
    place.AccessParam = QStringLiteral("@%1;").arg(AddConnection(cn_.get(), ckWebDAV, PackWebDAVAccess(a)));
    // A remote place is picked by its full net path, not by FullPath alone as the local ones are.
    const QString where = GetNetPath(ckWebDAV, place.AccessParam, place.FullPath, true);
    const int quiet = addBackup({place});
    EXPECT_EQ(runWithoutWindow(quiet, where, true), 0);
    EXPECT_EQ(statusLine(BSLine::ProgressText), QString());
    const int remote = addBackup({place});
    EXPECT_EQ(runWithoutWindow(remote, where, false), 0) << error_.toStdString();
    EXPECT_EQ(statusLine(BSLine::ProgressText), QStringLiteral("Соединение с сервером 127.0.0.1 ..."));
    EXPECT_EQ(statusLine(BSLine::Percent), QStringLiteral("-"));
    // The lookup is global and would otherwise stay set for later tests; the checks above are
    // EXPECT, so a failed one still lets this line run.
    SetConnectionDataTypeLookup(nullptr);
}

TEST_F(DeleteBackupTest, SplitZipLosesEveryVolume)
{
    // A real split archive: zip -s writes set.z01, set.z02 and set.zip.
    const QString folder = host(QStringLiteral("D:\\arch"));
    QDir().mkpath(folder);
    QByteArray noise;
    // A formula instead of random bytes keeps the archive the same on every run.
    for (int i = 0; i < 300000; ++i)
        noise += char((quint32(i) * 7919u) % 251u);
    makeFile(dir_.file(QStringLiteral("src/data.bin")), noise);
    QProcess zip;
    zip.setWorkingDirectory(dir_.file(QStringLiteral("src")));
    zip.setStandardInputFile(QProcess::nullDevice());
    // With -0 the data is stored uncompressed, so 300000 bytes at 120k a volume give two full
    // volumes and a remainder: three files.
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-0"), QStringLiteral("-s"), QStringLiteral("120k"),
                                      folder + QStringLiteral("/set.zip"), QStringLiteral("data.bin")});
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"set.z01", "set.z02", "set.zip"}));
    // Named like the next volume but beyond VolumeCount 3, which covers set.z01, set.z02 and
    // set.zip; it must survive.
    makeFile(folder + QStringLiteral("/set.z03"), "not part of the set");
    const int id = addBackup({local(QStringLiteral("D:\\arch\\set.zip"))}, {{"IsArchive", 1}, {"VolumeCount", 3}});

    EXPECT_EQ(run(id, QStringLiteral("D:\\arch\\set.zip"), true), 1) << error_.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"set.z03"}));
    // Whole percentages after each of three volumes: 100/3 = 33, 200/3 = 66, 300/3 = 100.
    EXPECT_EQ(progress(), QList<qintptr>({33, 66, 100}));
    EXPECT_EQ(garbageRows(), 0);
}

// A folder missing from a disk that is present counts as deleted (1); one on an absent disk may
// still exist, so the result is 2 and the place is kept.
TEST_F(DeleteBackupTest, MissingFolderDependsOnItsDisk)
{
    const int present = addBackup({local(QStringLiteral("D:\\gone"))}, {{"FilesCount", 3}});
    // This place names its disk by the label USB, which the fixture gives to E:.
    const int unplugged = addBackup({local(QStringLiteral("<USB>:\\gone"))}, {{"FilesCount", 3}});
    dir_.removeTree(QStringLiteral("E"));

    EXPECT_EQ(run(present, QStringLiteral("D:\\gone"), true), 1);
    EXPECT_EQ(run(unplugged, QStringLiteral("<USB>:\\gone"), true), 2);
    // The 3 is the recorded FilesCount, as the folder itself cannot be counted.
    EXPECT_TRUE(error_.startsWith(QStringLiteral("Warning: Удалено 0 из 3. ")));
    EXPECT_TRUE(error_.contains(QStringLiteral("Диск \""))) << error_.toStdString();
    // The place stays recorded for the leftovers' worker.
    EXPECT_EQ(cli(QStringLiteral("SELECT task_id||'|'||fullpath||'|'||ObjectType||'|'||TypePath FROM Garbage")),
              QStringLiteral("%1|<USB>:\\gone|1|1").arg(task_));
}

// The immutable flag stops even root from deleting a file, which plain permissions would not do.
TEST_F(DeleteBackupTest, FileThatCannotGoKeepsThePlaceRecorded)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the immutable flag needs root";
    const QString stuck = host(QStringLiteral("D:\\full\\stuck.txt"));
    makeFile(stuck);
    makeFile(host(QStringLiteral("D:\\full\\free.txt")));
    ASSERT_EQ(QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), stuck}), 0);
    const int id = addBackup({local(QStringLiteral("D:\\full"))}, {{"FilesCount", 2}});

    const quint8 result = run(id, QStringLiteral("D:\\full"), true);
    // Cleared before the checks, so that the temporary tree can be removed even when one of them
    // fails.
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), stuck});
    EXPECT_EQ(result, 2);
    // The quick removal took the free file before the file-by-file walk counted.
    EXPECT_TRUE(error_.startsWith(QStringLiteral("Warning: Удалено 0 из 2. "))) << error_.toStdString();
    EXPECT_TRUE(error_.endsWith(QStringLiteral("Operation not permitted"))) << error_.toStdString();
    EXPECT_FALSE(QFileInfo::exists(host(QStringLiteral("D:\\full\\free.txt"))));
    EXPECT_TRUE(QFileInfo::exists(stuck));
    EXPECT_EQ(garbageRows(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Backups")), 0); // the list never gets it back
}

TEST_F(DeleteBackupTest, CancelAfterTheCatalogueLeavesTheFilesRecorded)
{
    for (int i = 0; i < 3; ++i)
        makeFile(host(QStringLiteral("D:\\big\\f%1").arg(i)));
    // This count forces the file-by-file walk; a quick removal could take the whole folder before
    // a cancel is noticed.
    const int id = addBackup({local(QStringLiteral("D:\\big"))}, {{"FilesCount", TDeleteBackupClass::kQuickRemovalMaxFiles}});
    TDeleteBackupClass d;
    // With no throttling the first message comes after the first file, so two of the three remain.
    // The handler refers to d, which therefore has to live as long as messages can arrive.
    sink_.onMessage = [&d](const MessageSink::Message &) { *d.PDelCancelled = true; }; // Stop after the first file
    EXPECT_EQ(run(id, QStringLiteral("D:\\big"), true, nullptr, &d), 2);
    EXPECT_EQ(QDir(host(QStringLiteral("D:\\big"))).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(garbageRows(), 1);

    // Cancelled before the disk part: the catalogue change stands, the files wait.
    const int other = addBackup({local(QStringLiteral("D:\\other"))});
    makeFile(host(QStringLiteral("D:\\other\\f")));
    // The flag is set before the run starts, so no file is touched and the result is 0, yet the
    // place is still added to Garbage as the second row.
    TDeleteBackupClass early;
    *early.PDelCancelled = true;
    EXPECT_EQ(run(other, QStringLiteral("D:\\other"), true, nullptr, &early), 0);
    EXPECT_TRUE(QFileInfo::exists(host(QStringLiteral("D:\\other\\f"))));
    EXPECT_EQ(garbageRows(), 2);
}

} // namespace
