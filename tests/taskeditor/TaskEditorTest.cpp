// The task editor without its window: opening rows of every kind from a real
// catalogue, the pages and their order, the source list and its marks, the
// edits of saved connections, the host test and the test notice.
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/net/SmtpMail.h"
#include "foundation/net/SmtpSettings.h"
#include "foundation/text/QKError.h"
#include "support/BoxRecorder.h"
#include "support/CatalogueBuilder.h"
#include "support/DrivesFromTable.h"
#include "support/TempDir.h"
#include "support/TestCA.h"
#include "support/TestInstallation.h"
#include "support/TestServer.h"
#include "taskeditor/EditorServices.h"
#include "taskeditor/TaskEditor.h"
#include "taskeditor/TaskCatalogueFixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Runs the task editor as a plain object on a real catalogue. open() sets the inputs and calls
// Open, which prepares a new row for id 0 or loads a stored one; the tests then work on Task and
// Sources, and StoreSources brings the source list back into Task before SaveTaskRecord writes it.
// setColumn changes stored rows directly in SQL, past the editor. Connection edits, the host test
// and the test mail are free functions, and the last two answer through message boxes that
// BoxRecorder collects.
class TaskEditorTest : public taskfixtures::TaskCatalogueTest {
protected:
    // An id of 0 asks for a new row, and groupId then becomes its parent_id. Open throws for a row
    // that is missing or of another type, so a test can expect the exception from this call.
    TTaskEditor open(quint8 type, int id, int groupId = kTopLevelParent)
    {
        TTaskEditor e;
        e.TaskType_in = type;
        e.task_id = id;
        e.group_id_in = groupId;
        e.Open(cn_.get());
        return e;
    }
    // The assignment goes into the statement as it is: text values bring their own SQL quotes, and
    // several columns can be set at once, separated by commas.
    void setColumn(int id, const QString &assignment)
    {
        RunSQLite(cn_.get(), QStringLiteral("UPDATE Tasks SET %1 WHERE id=%2").arg(assignment).arg(id), true, false);
    }
};

TSourceData local(const QString &path, quint8 type = otFolder)
{
    TSourceData sd;
    sd.FullPath = path;
    sd.ObjectType = type;
    return sd;
}

} // namespace

TEST_F(TaskEditorTest, NewRowsGetTheSmallestUnusedNameAndTheirDefaults)
{
    // Numbers 1, 2 and 4 are taken. The entry with 3 starts with a small letter and does not count
    // as the same name, so 3 is the smallest free number.
    for (const char *name : {"[383]Задание1", "[383]Задание2", "[383]Задание4", "[383]задание3"})
        AddTask(cn_.get(), {{QStringLiteral("name"), QString::fromUtf8(name)}});
    AddGroup(cn_.get(), QStringLiteral("[383]Задание3")); // a group's name does not count for tasks
    const int groupId = AddGroup(cn_.get(), QStringLiteral("[978]Группа заданий 1"));

    // A new task has neither a backup type nor a source kind yet, both 0, and starts on the name
    // page of the seven wizard pages.
    const TTaskEditor t = open(tkTask, 0, groupId);
    EXPECT_TRUE(t.IsNew);
    EXPECT_EQ(t.Task.name, QStringLiteral("[383]Задание3"));
    EXPECT_EQ(t.Task.parent_id, groupId);
    EXPECT_EQ(t.Task.BackupType, 0);
    EXPECT_EQ(t.Task.DoArchive, akZip);
    EXPECT_EQ(t.Task.QuotaFullBackups,
              QStringLiteral("DeleteOldBackups=1#Alg=3#QuotaCount=1,10#QuotaPeriod=0,30#QuotaSize=0,2"));
    EXPECT_EQ(t.Task.Subject, QStringLiteral("Varnok Backup ([CompName]): [TaskName] -[Result]"));
    EXPECT_EQ(t.Task.nMaxFTPCopyThreads, 10);
    EXPECT_EQ(t.Task.ExecuteCommand_1.WindowVisibilityState, QStringLiteral("HIDE"));
    EXPECT_EQ(t.SourceData_Type, 0);
    EXPECT_EQ(t.StartPage(), kPageTaskName);
    EXPECT_EQ(t.Flow.Pages(), (QStringList{kPageTaskName, kPageBackupType, kPageSourceData, kPageArchive, kPageStorages,
                                           kPageSchedule, kPageNotification}));

    // Every top-level task is free for a new group; tasks inside a group are not.
    AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("Inside")}, {QStringLiteral("parent_id"), groupId}});
    // Four tasks were added at the top level and one inside the group, so four are free. Group
    // number 1 is taken by the group above, which makes this one number 2.
    const TTaskEditor g = open(tkGroup, 0);
    EXPECT_EQ(g.Task.name, QStringLiteral("[978]Группа заданий 2"));
    EXPECT_EQ(g.Task.Subject, QStringLiteral("Varnok Backup ([CompName]): [GroupName] -[Result]"));
    EXPECT_EQ(g.FreeTasks.size(), 4);
    EXPECT_EQ(g.StartPage(), kPageGroupName);
    EXPECT_EQ(g.Flow.Pages(), (QStringList{kPageGroupName, kPageSchedule, kPageNotification}));

    // Moves the tasks into the existing group; with none left at the top level, a new group has
    // nothing to offer.
    RunSQLite(cn_.get(), QStringLiteral("UPDATE Tasks SET parent_id=%1 WHERE TaskType=1").arg(groupId), true, false);
    EXPECT_TRUE(open(tkGroup, 0).FreeTasks.isEmpty());
}

TEST_F(TaskEditorTest, StoredRowsOpenWithTheirValuesAndReadBackUnchanged)
{
    using namespace taskfixtures;
    TTaskRecord scheduledGroup = group();
    // The group is saved first because the differential task below needs its id as parent.
    const int groupId = save(scheduledGroup);
    TTaskRecord remoteSync = synchronisation();
    // A saved connection is referred to as "@id;" in the access field, so the destination holds
    // the reference and not the FTP settings.
    remoteSync.StoragePaths = {{QStringLiteral("/mirror"), ckFTP, QStringLiteral("@%1;").arg(kFtpConnection), 0}};
    const struct {
        const char *name;
        TTaskRecord task;
    } cases[] = {
        {"full copy, ZIP", fullZip()},
        {"differential, 7z, in a scheduled group", differential7z(groupId)},
        {"incremental from FTP", incrementalFromFtp()},
        {"synchronisation to FTP", remoteSync},
    };
    for (const auto &c : cases) {
        TTaskRecord stored = c.task;
        stored.SourceShadowDisks.clear(); // no drive here is NTFS
        const int id = save(stored);
        TTaskEditor e = open(tkTask, id);
        EXPECT_FALSE(e.IsNew) << c.name;
        // A stored task skips the naming step and opens on its sources, with 11 pages where a new
        // task has 7.
        EXPECT_EQ(e.StartPage(), kPageSourceData) << c.name;
        EXPECT_EQ(e.Flow.Pages().size(), 11) << c.name;
        EXPECT_EQ(e.OldTaskName, stored.name) << c.name;
        EXPECT_EQ(e.SourceData_Type, stored.SourceKind) << c.name;
        EXPECT_EQ(e.Loaded.BackupType, stored.BackupType) << c.name;
        // Has to come before the comparison: it rebuilds the sources in e.Task from the list,
        // which is the step being checked for loss.
        e.StoreSources();
        TTaskRecord expected = LoadTaskRecord(cn_.get(), id);
        // Inside a scheduled group the editor turns the task's own schedule off while loading, so
        // the same change is made to the expected record.
        if (e.ScheduleLockedByGroup)
            expected.IsScheduled = false;
        EXPECT_EQ(written(e.Task), written(expected)) << c.name;

        // Second half of the round trip: what the editor holds is saved, and the row read back
        // must give the same text.
        SaveTaskRecord(cn_.get(), e.Task);
        EXPECT_EQ(written(LoadTaskRecord(cn_.get(), id)), written(e.Task)) << c.name;
    }

    // The task in the scheduled group: its own schedule off, with the note.
    const TTaskEditor inGroup = open(tkTask, save(differential7z(groupId)));
    EXPECT_TRUE(inGroup.ScheduleLockedByGroup);
    EXPECT_FALSE(inGroup.Task.IsScheduled);
    EXPECT_TRUE(inGroup.ScheduleLockNote.contains(QLatin1String("\"Projects\""))) << inGroup.ScheduleLockNote.toStdString();
    EXPECT_TRUE(inGroup.Task.IsScheduledSmall);

    // The synchronisation folder on a saved connection.
    const TTaskEditor sync = open(tkTask, save(remoteSync));
    EXPECT_EQ(sync.UpdatePath.FullPath, QStringLiteral("/mirror"));
    EXPECT_EQ(sync.Loaded.SyncDelete, sdToRecycleBin);

    const TTaskEditor g = open(tkGroup, groupId);
    EXPECT_EQ(g.Flow.Pages().size(), 3);
    EXPECT_EQ(g.Task.Subject, QStringLiteral("Varnok Backup ([CompName]): [GroupName] -[Result]"));
    // The id exists but belongs to a group, so asking for it as a task fails an assertion and does
    // not open a mixed-up editor.
    EXPECT_THROW(open(tkTask, groupId), EAssertionFailed);
}

TEST_F(TaskEditorTest, BrokenRowsRaiseTheirErrors)
{
    using namespace taskfixtures;
    TTaskRecord zip = fullZip();
    zip.ArchiveSettings.Password.clear();
    const int zipId = save(zip);
    // Without a password EncryptMethod is not read: its absence does no harm.
    setColumn(zipId, QStringLiteral("ArchiveSettings='{\"CompressionLevel\":1,\"Password\":\"\",\"VolumeSize\":0,"
                                    "\"DoNotCompressTypes\":\"\",\"CheckIntegrity\":false}'"));
    EXPECT_TRUE(open(tkTask, zipId).Task.ArchiveSettings.Password.isEmpty());

    const int syncId = save(synchronisation());
    // The cases run in this order on shared rows, and each leaves its damage behind. The third
    // therefore also clears ArchiveSettings and DoArchive: otherwise the '[1]' of the second would
    // raise its own error before Cond is reached.
    const struct {
        const char *name;
        int id;
        QString assignment;
        const char *error; // what the message tells
    } cases[] = {
        {"no CheckIntegrity", zipId, QStringLiteral("ArchiveSettings='{\"CompressionLevel\":1,\"Password\":\"\",\"VolumeSize\":0,\"DoNotCompressTypes\":\"\"}'"),
         "Node \"CheckIntegrity\" not found"},
        {"archive not an object", zipId, QStringLiteral("ArchiveSettings='[1]'"), "not a JSON object"},
        {"Cond not an object", zipId, QStringLiteral("ArchiveSettings=NULL, DoArchive=0, Cond='[]'"), "CondJSON parse error"},
        {"no SyncRules", syncId, QStringLiteral("SyncRules=''"), "SyncRules is empty"},
    };
    for (const auto &c : cases) {
        setColumn(c.id, c.assignment);
        // A try block and not EXPECT_THROW, because the message is checked too; ADD_FAILURE
        // reports the case where Open succeeds.
        try {
            open(tkTask, c.id);
            ADD_FAILURE() << c.name;
        } catch (const QKError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.error))) << c.name << ": " << e.message().toStdString();
        }
    }
    EXPECT_THROW(open(tkTask, 999), EAssertionFailed);

    // No Cond at all: every condition off; only a host enabled: its defaults.
    const int condId = save(fullZip());
    setColumn(condId, QStringLiteral("Cond=NULL"));
    EXPECT_FALSE(open(tkTask, condId).Task.Cond.Host.IsEnabled);
    // Only IsEnabled is present in the JSON, so the missing fields fall back: an empty host, 4
    // packages and a timeout of 10.
    setColumn(condId, QStringLiteral("Cond='{\"CondHost\":{\"IsEnabled\":true}}'"));
    const TCondHost host = open(tkTask, condId).Task.Cond.Host;
    EXPECT_TRUE(host.IsEnabled);
    EXPECT_EQ(host.Host, QString());
    EXPECT_EQ(host.Packages, 4);
    EXPECT_EQ(host.Timeout, 10);
}

TEST(TaskPages, WizardMovesHelpAndTitles)
{
    // The second argument of Next and Back tells whether the task synchronises. With it true, the
    // step from the sources goes to the storages, and back again, without the archive page.
    const TPageFlow task(TaggedTaskPages(false, true));
    // A synchronising task skips the archive page both ways.
    EXPECT_EQ(task.Next(kPageSourceData, true), kPageStorages);
    EXPECT_EQ(task.Next(kPageStorages, true), kPageSchedule);
    EXPECT_EQ(task.Next(kPageSchedule, true), kPageNotification);
    EXPECT_EQ(task.Back(kPageStorages, true), kPageSourceData);
    EXPECT_EQ(task.Next(kPageSourceData, false), kPageArchive);
    EXPECT_EQ(task.Back(kPageStorages, false), kPageArchive);
    // After the last page there is no next one, and an empty string says so.
    EXPECT_EQ(task.Next(kPageNotification, false), QString()); // the OK action
    EXPECT_FALSE(task.CanGoBack(kPageTaskName));
    EXPECT_TRUE(task.IsLast(kPageNotification));

    const TPageFlow group(TaggedTaskPages(true, true));
    EXPECT_EQ(group.Next(kPageGroupName, false), kPageSchedule);
    EXPECT_TRUE(group.IsLast(kPageNotification));
    EXPECT_FALSE(group.Has(kPageTaskName));

    // The help number depends on more than the page: the storages page has 192 for a copy and 5
    // for a synchronisation.
    const struct {
        QString page;
        bool isGroup, sync;
        int help;
    } help[] = {{kPageGroupName, true, false, 276}, {kPageTaskName, false, false, 233},
                {kPageStorages, false, false, 192}, {kPageStorages, false, true, 5},
                {kPageSchedule, true, false, 189},  {kPageOther, false, false, 274}};
    for (const auto &h : help)
        EXPECT_EQ(TaskPageHelpNumber(h.page, h.isGroup, h.sync), h.help) << h.page.toStdString();
    EXPECT_NE(StoragesPageTitle(true), StoragesPageTitle(false));
}

TEST_F(TaskEditorTest, SourceListAddsOnceSortsAndFallsBackToNoKind)
{
    TTaskEditor e = open(tkTask, 0);
    bool openProperties = false;
    // The result counts the objects really added. A single new folder also asks for its properties
    // to be opened and sets the source kind, which was 0.
    EXPECT_EQ(e.AddLocalSources({local(QStringLiteral("C:\\Data"))}, &openProperties), 1);
    EXPECT_TRUE(openProperties);
    EXPECT_EQ(e.SourceData_Type, ckLocal);
    // Case and a closing backslash do not make a different folder, so this is a duplicate: nothing
    // is added and no properties are opened.
    EXPECT_EQ(e.AddLocalSources({local(QStringLiteral("c:\\data\\"))}, &openProperties), 0);
    EXPECT_FALSE(openProperties);
    EXPECT_EQ(e.Sources.Count(), 1);
    EXPECT_EQ(e.Sources.At(0).DestPathLevel, 1);
    EXPECT_TRUE(e.Sources.At(0).FF.IsEmptyFoldersEnabled);

    // A drive root leaves out the system objects found on it.
    e.AddLocalSources({local(QStringLiteral("C:\\boot.ini"), otFile), local(QStringLiteral("C:\\"))});
    EXPECT_EQ(e.Sources.Count(), 3);
    QStringList order;
    for (const auto &n : e.Sources.Nodes())
        order << n.SD.FullPath;
    // Folders come before files: the root and C:\Data lead, and C:\boot.ini is last although it
    // was added before the root.
    EXPECT_EQ(order, (QStringList{QStringLiteral("C:\\"), QStringLiteral("C:\\Data"), QStringLiteral("C:\\boot.ini")}));
    EXPECT_EQ(e.Sources.At(2).DestPathLevel, 0);

    // Answers for the two deletions below, in order. No keeps all three objects; Yes empties the
    // list, and with it the source kind returns to 0.
    BoxRecorder boxes({kBoxResultNo, kBoxResultYes});
    e.Sources.SelectAll();
    EXPECT_FALSE(e.DeleteSelectedSources());
    EXPECT_EQ(e.Sources.Count(), 3);
    EXPECT_TRUE(e.DeleteSelectedSources());
    EXPECT_TRUE(e.Sources.IsEmpty());
    EXPECT_EQ(e.SourceData_Type, 0);
    ASSERT_EQ(boxes.boxes.size(), 2);
    EXPECT_EQ(boxes.boxes.at(0).text, QStringLiteral("[921]Удалить выбранные объекты из списка?"));

    // Remote objects: the kind and connection are taken, FTP follows links in a new task.
    TSourceData www = local(QStringLiteral("/www"), otFolderLink);
    TSourceData robots = local(QStringLiteral("/robots.txt"), otFileLink);
    // Switched on beforehand so that the check below can show that adding FTP sources switches it
    // off.
    e.Task.IsArchBitControl = true;
    EXPECT_EQ(e.AddRemoteSources(ckFTP, QStringLiteral("@7;"), {robots, www}, &openProperties), 2);
    EXPECT_FALSE(openProperties);
    EXPECT_EQ(e.SourceData_Type, ckFTP);
    EXPECT_EQ(e.SourceConnection, QStringLiteral("@7;"));
    EXPECT_TRUE(e.Task.NeedFollowSymLink);
    EXPECT_FALSE(e.Task.IsArchBitControl);
    EXPECT_EQ(e.Sources.At(0).FullPath, QStringLiteral("/www"));
    // Until this call the connection is held in SourceConnection; here it goes into the record's
    // SourceAccessParam.
    e.StoreSources();
    EXPECT_EQ(e.Task.SourceAccessParam, QStringLiteral("@7;"));
}

TEST_F(TaskEditorTest, NewSynchronisationLevelsAndTheMarksOfAnExistingOne)
{
    TTaskEditor fresh = open(tkTask, 0);
    // Set before any source is added, because the level given to a folder depends on the backup
    // type: a copy gave a single folder level 1 in the test above.
    fresh.Task.BackupType = bkSync;
    fresh.AddLocalSources({local(QStringLiteral("C:\\One"))});
    EXPECT_EQ(fresh.Sources.At(0).DestPathLevel, 0); // one folder goes straight into the destination
    fresh.AddLocalSources({local(QStringLiteral("C:\\Two"))});
    // The second folder changes the first one as well: 0 while it was alone, 1 for both now, so
    // that each keeps its own folder in the destination.
    EXPECT_EQ(fresh.Sources.At(0).DestPathLevel, 1);
    EXPECT_EQ(fresh.Sources.At(1).DestPathLevel, 1);

    TTaskEditor e = open(tkTask, save(taskfixtures::synchronisation()));
    e.Sources.FocusOnly(0);
    // Works on a copy of the focused object, as ApplySourceEdit needs the old values in the list
    // to compare the edited ones with.
    TSourceData sd = *e.Sources.FocusedObject();
    sd.FullPath = QStringLiteral("c:\\DATA\\ "); // the same folder written otherwise
    e.ApplySourceEdit(sd);
    EXPECT_FALSE(e.SourcePathChanged);
    EXPECT_FALSE(e.DestPathLevelChanged);
    // The path still means the same folder, so this edit sets the level mark alone; the path mark
    // follows with C:\Other.
    sd.DestPathLevel = 2;
    e.ApplySourceEdit(sd);
    EXPECT_TRUE(e.DestPathLevelChanged);
    sd.FullPath = QStringLiteral("C:\\Other");
    e.ApplySourceEdit(sd);
    EXPECT_TRUE(e.SourcePathChanged);

    // Local and remote paths are both compared without regard to case, closing separators or outer
    // spaces: "/www/" equals " /WWW", but "/www2" is another path.
    const struct {
        bool remote;
        const char *before, *after;
        bool changed;
    } paths[] = {{false, "C:\\Data", "c:\\data\\", false}, {false, "\\\\srv\\share\\x", "\\\\SRV\\share\\X", false},
                 {false, "C:\\Data", "D:\\Data", true},    {true, "/www/", " /WWW", false},
                 {true, "/www", "/www2", true}};
    for (const auto &p : paths)
        EXPECT_EQ(GetPathChanged(p.remote, QString::fromUtf8(p.before), QString::fromUtf8(p.after)), p.changed)
            << p.before << " -> " << p.after;
}

TEST_F(TaskEditorTest, ShadowCopiesNeedAFixedNtfsDrive)
{
    // Lists D as a fixed drive. That alone is not enough for shadow copies: the list of disks
    // stays empty and the option disabled.
    DrivesFromTable drives(dir_, QStringLiteral("D=@D|DATA|fixed"));
    TTaskEditor e = open(tkTask, 0);
    e.AddLocalSources({local(QStringLiteral("D:\\x"))});
    EXPECT_EQ(e.SourceShadowDisks_st, QString());
    EXPECT_FALSE(e.ShadowEnabled());
    EXPECT_TRUE(e.ShadowCaption().contains(QString::fromUtf8("диска C "))) << e.ShadowCaption().toStdString();
}

TEST_F(TaskEditorTest, ConnectionEditsNoteSharedUseAndSeeChanges)
{
    using namespace taskfixtures;
    // Two tasks on one FTP connection make it shared, and this is what fills Note when an edit of
    // that connection begins.
    TTaskRecord a = incrementalFromFtp(), b = incrementalFromFtp();
    save(a);
    save(b);
    const TConnectionEdit edit = BeginConnectionEdit(ckFTP, kFtpConnection);
    EXPECT_EQ(edit.Reference, QStringLiteral("@7;"));
    EXPECT_TRUE(edit.Note.contains(QLatin1String("Site"))) << edit.Note.toStdString();
    EXPECT_FALSE(ConnectionEditChanged(edit, edit.Reference));
    // The reference is still "@7;" after this. The change is noticed because the edit remembers
    // the connection's contents from its beginning and compares them as well.
    RunSQLite(cn_.get(), QStringLiteral("UPDATE Connections SET AccessParam='FTPAddress=other' WHERE id=7"), true, false);
    EXPECT_TRUE(ConnectionEditChanged(edit, edit.Reference));
    // Starting without a connection and ending with one counts as a change, whatever the new
    // connection holds.
    EXPECT_TRUE(ConnectionEditChanged(BeginConnectionEdit(ckSMTP, 0), QStringLiteral("@8;")));
    EXPECT_TRUE(BeginConnectionEdit(ckSMTP, kSmtpConnection).Note.isEmpty());
}

TEST_F(TaskEditorTest, HostTestPingsOnAWorkerAndAnswersWithABox)
{
    // Leading backslashes are removed, so a host typed like a share still works; those at the end
    // stay, as the next line shows.
    EXPECT_EQ(StripHostBackslashes(QStringLiteral("\\\\nas")), QStringLiteral("nas"));
    EXPECT_EQ(StripHostBackslashes(QStringLiteral("nas\\\\")), QStringLiteral("nas\\\\"));
    BoxRecorder boxes;
    // Each call shows one box, so three calls give three texts in order. For an empty host the box
    // quotes the field label passed in, which is why the label is an argument.
    EXPECT_EQ(RunHostTest(QString(), 1, QStringLiteral("Host:")), HostTestResult::EmptyHost);
    EXPECT_EQ(RunHostTest(QStringLiteral("127.0.0.1"), 2, QStringLiteral("Host:")), HostTestResult::Reachable);
    // An empty part between two dots makes the name invalid, so it cannot be resolved and the
    // outcome does not depend on the network.
    EXPECT_EQ(RunHostTest(QStringLiteral("bad..name"), 1, QStringLiteral("Host:")), HostTestResult::Unreachable);
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("[828]Поле \"Host:\" не заполнено."),
                                          QStringLiteral("[682]Машина \"127.0.0.1\" доступна."),
                                          QStringLiteral("[795]Машина \"bad..name\" недоступна.")}));
    EXPECT_EQ(boxes.boxes.at(1).kind, BoxKind::Info);
    EXPECT_EQ(boxes.boxes.at(2).kind, BoxKind::Warning);
}

TEST_F(TaskEditorTest, TestMailReachesTheServerWithItsSubjectFilled)
{
    TestCA ca;
    ASSERT_TRUE(ca.ok()) << ca.error().toStdString();
    const TestCA::Server cert = ca.serverCertificate(QStringLiteral("smtp"));
    // The server's certificate comes from the test's own authority, which no system store knows;
    // naming it in the configuration lets the STARTTLS handshake succeed.
    dir_.write(QStringLiteral("VarnokBackup.conf"), "[Settings]\nExtraCAFile=" + ca.caFile().toUtf8() + "\n");
    // These settings are shared by the whole program, so the old values are kept here and put back
    // at the end of the test.
    const SmtpTimeouts saved = SmtpTimeoutSettings();
    SmtpTimeoutSettings() = {5000, 5};
    TestServer server;
    quint16 port = 0;
    QString maildir;
    // Fills in port and maildir, so the SMTP fields that need the port are built after this call.
    ASSERT_TRUE(StartSmtpTestServer(server, QStringLiteral("starttls"),
                                    {QStringLiteral("--cert"), cert.certFile, QStringLiteral("--key"), cert.keyFile,
                                     QStringLiteral("--user"), QStringLiteral("mailer"), QStringLiteral("--password"),
                                     QStringLiteral("m41l-pw")},
                                    port, maildir))
        << server.log().toStdString();
    SmtpFields f{QStringLiteral("backup@example.org"), QStringLiteral("127.0.0.1"), QString::number(port), true,
                 QStringLiteral("mailer"), QStringLiteral("m41l-pw")};
    const int smtp = AddConnection(cn_.get(), ckSMTP, PackSMTPSettings(f));

    TTestMail mail;
    // Repeats [Result] and leaves GroupName unset on purpose: every occurrence has to be replaced,
    // and an empty value has to vanish. The subject becomes "Copy (PC7): Docs/ -OK OK".
    mail.Subject = QStringLiteral("Copy ([CompName]): [TaskName]/[GroupName] -[Result] [Result]");
    mail.TaskName = QStringLiteral("Docs");
    mail.SmtpReference = QStringLiteral("@%1;").arg(smtp);
    mail.Detailed = true;
    mail.DetailedRecipients = QStringLiteral("admin@example.org");
    mail.Short = true;
    mail.ShortRecipients = QStringLiteral("ops@example.org");
    GV.SysInfo.CompName = QStringLiteral("PC7");
    int busyCalls = 0;
    BoxRecorder boxes;
    // The first callback is the page check that must agree before anything is sent; the second is
    // told about busy periods and runs four times for the two notices.
    EXPECT_TRUE(RunTestMail(mail, [] { return true; }, [&](bool) { ++busyCalls; }));
    EXPECT_EQ(busyCalls, 4);
    // One box for each notice. The first belongs to the detailed one and ends with the prompt to
    // go on to the short one.
    ASSERT_EQ(boxes.boxes.size(), 2) << boxes.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes.boxes.at(0).text.contains(QLatin1String("admin@example.org")));
    EXPECT_TRUE(boxes.boxes.at(0).text.endsWith(QString::fromUtf8("<br><br>[453]Нажмите ОК для проверки отправки краткого отчета.")))
        << boxes.boxes.at(0).text.toStdString();
    const QStringList mails = QDir(maildir).entryList({QStringLiteral("*.eml")});
    ASSERT_EQ(mails.size(), 2);
    QFile first(maildir + QLatin1Char('/') + mails.first());
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_TRUE(first.readAll().contains("Subject: Copy (PC7): Docs/ -OK OK")) ;

    // A refused login: an error box, and the short notice is not tried.
    f.password = QStringLiteral("wrong");
    // Overwrites the settings under the same id, so the reference already in mail now leads to the
    // wrong password. SqlLiteral quotes the packed text for the statement.
    RunSQLite(cn_.get(), QStringLiteral("UPDATE Connections SET AccessParam=%1 WHERE id=%2")
                             .arg(SqlLiteral(PackSMTPSettings(f))).arg(smtp), true, false);
    // Starts the count afresh, so that the single box below is known to come from the refused
    // login.
    boxes.boxes.clear();
    EXPECT_FALSE(RunTestMail(mail, [] { return true; }));
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes.at(0).kind, BoxKind::Error);
    EXPECT_FALSE(boxes.boxes.at(0).text.contains(QLatin1String("wrong")));
    // A page check that fails sends nothing.
    EXPECT_FALSE(RunTestMail(mail, [] { return false; }));
    // Still the two files of the successful run: neither the refused login nor the failed page
    // check delivered a message.
    EXPECT_EQ(QDir(maildir).entryList({QStringLiteral("*.eml")}).size(), 2);
    GV.SysInfo.CompName.clear();
    SmtpTimeoutSettings() = saved;
}
