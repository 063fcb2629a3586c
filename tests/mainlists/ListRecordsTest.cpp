// The task tree's and backups list's records filled from rows of a real
// catalogue, with their display texts; the run-status pictures and hints.
#include "mainlists/ListRecords.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/stores/SavedConnections.h"
#include "support/QtPrinters.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/display/RunStatus.h"
#include "foundation/stored/ConnectionLookup.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"
#include "support/CatalogueBuilder.h"
#include "support/DisplayLanguage.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Shown as "Weekly on Mon, Fri (at 21:00)": day 1 is Monday and day 5 is Friday.
const QString kWeekly = QStringLiteral(
    R"({"ByTime": {"ScheduleType": 3, "NWeeks": 1, "Groups": [{"Days": "1,5", "Times": [{"EvType": 2, "Time": "21:00"}]}]}})");
const QString kDaily = QStringLiteral(
    R"({"ByTime": {"ScheduleType": 2, "NDays": 1, "Times": [{"EvType": 2, "Time": "12:00"}]}})");
// The quota values are pairs of a switch and a number. QuotaCount=1,5 turns the count limit on
// with 5 copies, which the list shows as "of 5", while the period and size limits are switched off
// by their leading 0.
const QString kQuota5 = QStringLiteral("DeleteOldBackups=1#Alg=3#QuotaCount=1,5#QuotaPeriod=0,30#QuotaSize=0,2");

// Packs the paths in the form the SourceData column holds. One kind and one access text apply to
// the whole list, so a task's sources share a single connection here.
QString sources(const QStringList &paths, int kind = ckLocal, const QString &access = QString())
{
    TMassSourceData objects;
    for (const QString &p : paths) {
        TSourceData o;
        o.FullPath = p;
        objects << o;
    }
    return PackSourceData(kind, objects, access);
}

// Writes two lines per place, FullPath and then AccessParam, each ended by CRLF. The AccessParam
// line is there even when it is empty, as for a local folder. The traced text checked further down
// relies on this order.
QString places(const QList<QPair<QString, QString>> &pathAndAccess)
{
    QString text;
    for (const auto &[path, access] : pathAndAccess)
        text += QStringLiteral("FullPath=") + path + QStringLiteral("\r\nAccessParam=") + access + QStringLiteral("\r\n");
    return text;
}

// Gives each test a fresh catalogue on disk and turns its rows into records by the same fill
// functions the lists use. A test adds rows, reads them back through task() or backup(), and may
// then look into the trace log. Nothing is cached between calls, so a row added later is seen by
// the next read.
class ListRecordsTest : public ::testing::Test {
protected:
    // The connection must exist before the two global hooks are pointed at it. The lookup is
    // needed for access texts of the form "@id;", which name a saved connection instead of holding
    // its settings.
    void SetUp() override
    {
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        GV.cnSQLite = cn_.get();
        InstallConnectionDataTypeLookup(cn_.get());
    }
    // Runs before the fixture's members are destroyed, so both global hooks are cleared while cn_
    // is still alive and no later test can reach a closed connection through them.
    void TearDown() override
    {
        SetConnectionDataTypeLookup({});
        GV.cnSQLite = nullptr;
    }

    // The order by id matters to the tests that walk the rows: with ascending ids the records come
    // out in the order in which they were added.
    std::unique_ptr<TSQLiteQuery> rows(const QString &table)
    {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn_.get(), QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table), true, qr, true, false);
        return qr;
    }
    TTask task(int id)
    {
        auto qr = rows(QStringLiteral("Tasks"));
        EXPECT_TRUE(qr->Locate(QStringLiteral("id"), {id}));
        TTask t;
        fill_TaskStruct(&t, *qr);
        return t;
    }
    // The place is a zero-based position among the backup's StoragePaths, and it decides which
    // path ends up in fullpath_st. Errors raised by the fill function pass through to the test.
    TBackup backup(int id, int place)
    {
        auto qr = rows(QStringLiteral("Backups"));
        EXPECT_TRUE(qr->Locate(QStringLiteral("id"), {id}));
        TBackup b;
        fill_BackupStruct(b, *qr, place);
        return b;
    }
    // Reads the whole log as it is at this moment, so it has to be called after the work whose
    // trace is checked.
    QString trace() const { return QString::fromUtf8(dir_.read(QStringLiteral("trace.log"))); }

    // The order of these members counts. The installation is built from the folder, so the folder
    // comes first, and since members go in reverse order the connection closes before the folder
    // that holds its file is cleaned up.
    TestDir dir_;
    TestInstallation installation_{dir_};
    FixedFormats formats_;
    DisplayLanguage language_{QStringLiteral("en")};
    std::unique_ptr<TSQLiteConnection> cn_;
};

} // namespace

TEST_F(ListRecordsTest, GroupGetsIdsFlagsScheduleNameAndCommentOnly)
{
    // The row is given sources, a last start and a last status on purpose, although a group must
    // not show them. The blank checks below would prove nothing if the columns were empty.
    const int group = AddGroup(cn_.get(), QStringLiteral("Nightly"),
                               {{"IsScheduled", 1}, {"RaspisCode", kWeekly}, {"comment", "all of it"}, {"IsEnabled", 0},
                                {"SourceData", sources({"C:\\x"})}, {"last_started", 45000.5}, {"last_status", 1}});
    const TTask t = task(group);
    EXPECT_EQ(t.id, group);
    EXPECT_EQ(t.parent_id, -1);
    EXPECT_EQ(t.TaskType, 0);
    EXPECT_FALSE(t.IsEnabled);
    EXPECT_TRUE(t.IsScheduled);
    EXPECT_EQ(t.RaspisString, QStringLiteral("Weekly on Mon, Fri (at 21:00)"));
    EXPECT_EQ(t.name, QStringLiteral("Nightly"));
    EXPECT_EQ(t.comment, QStringLiteral("all of it"));
    EXPECT_EQ(t.BackupType, 0);
    // For a group these texts stay empty whatever the columns say. SourceData and last_started
    // were filled above and still must not come through.
    for (const QString &empty : {t.BackupType_st, t.SourceData, t.StoragePath, t.BackupsCount, t.BackupsSize,
                                 t.SourceDataSize, t.last_started, t.RaspisStringSmall})
        EXPECT_TRUE(empty.isEmpty()) << empty.toStdString();
    EXPECT_EQ(t.last_status, 0);
}

TEST_F(ListRecordsTest, LocalFullTaskShowsItsPlacesSizesCountsAndLastRun)
{
    // Two columns are set to be left out of the display: a valid schedule with IsScheduled off,
    // and a total size of 0. The second storage path already ends in a backslash, to check that no
    // second one is added.
    const int id = AddTask(cn_.get(), {{"name", "Docs"},
                                       {"BackupType", 1},
                                       {"IsScheduled", 0},
                                       {"RaspisCode", kDaily},
                                       {"SourceData", sources({"C:\\Users\\me\\Documents", "D:\\Photos"})},
                                       {"StoragePaths", places({{"E:\\copies", ""}, {"\\\\nas\\share\\", ""}})},
                                       {"TemplateNaming", "Docs_[YYYY]"},
                                       {"DoArchive", 1},
                                       {"SourceDataSize", "3221225472"},
                                       {"BackupsSize", "0"},
                                       {"QuotaFullBackups", kQuota5},
                                       {"BackupsCountFull", 3},
                                       {"last_started", EncodeDateTime(2025, 3, 5, 7, 30)},
                                       {"last_status", 3}});
    const TTask t = task(id);
    EXPECT_TRUE(t.RaspisString.isEmpty()); // not scheduled
    EXPECT_EQ(t.BackupType_st, QStringLiteral("Full"));
    EXPECT_EQ(t.SourceData, QStringLiteral("C:\\Users\\me\\Documents; D:\\Photos"));
    // A shown place is the folder, the naming template and the archive extension joined, with CRLF
    // between places. E:\copies, Docs_[YYYY] and DoArchive 1 make E:\copies\Docs_[YYYY].zip.
    EXPECT_EQ(t.StoragePath, QStringLiteral("E:\\copies\\Docs_[YYYY].zip\r\n\\\\nas\\share\\Docs_[YYYY].zip"));
    // Units step by 1024: 3221225472 is 3 times 1024 to the third power, hence 3,00 GB. The 82944
    // below is 81 times 1024 and stays in KB.
    EXPECT_EQ(t.SourceDataSize, QStringLiteral("3,00 GB"));
    EXPECT_TRUE(t.BackupsSize.isEmpty());
    // A small size keeps a unit that shows it.
    EXPECT_EQ(task(AddTask(cn_.get(), {{"name", "Notes"}, {"SourceDataSize", "82944"}})).SourceDataSize,
              QStringLiteral("81,00 KB"));
    // The 3 is the count of full copies from the row, the 5 is the limit in kQuota5.
    EXPECT_EQ(t.BackupsCount, QStringLiteral("3 of 5"));
    EXPECT_EQ(t.last_started, QStringLiteral("05.03.2025  07:30"));
    EXPECT_EQ(t.last_status, 3);
}

TEST_F(ListRecordsTest, PlaceTextsByKindTemplateAndExtension)
{
    const int sftp = AddConnection(cn_.get(), ckSFTP, QStringLiteral("SFTPAddress=files.example#SFTPport=2222#SFTPlogin=u"));
    // The second place refers to the saved connection by its id in the form "@id;", so its server
    // name must come from the catalogue and not from the task's row.
    const QString storage = places({{"D:\\b", ""}, {"/srv/copies", QStringLiteral("@%1;").arg(sftp)}});
    // An extension is added only for an archive with a template: DoArchive 1 gives .zip, 2 gives
    // .7z and 0 gives none, and a filled ArchiveExt wins over both formats. With an empty template
    // the bare place is shown, and type 4 shows it even when a template is set.
    struct Case {
        int backupType, doArchive;
        QVariant ext;
        const char *templ;
        const char *expected;
    } cases[] = {
        {1, 2, QVariant(), "n", "D:\\b\\n.7z\r\nsftp://files.example/srv/copies/n.7z"},
        {2, 1, QStringLiteral("bak"), "n", "D:\\b\\n.bak\r\nsftp://files.example/srv/copies/n.bak"},
        {3, 0, QVariant(), "n", "D:\\b\\n\r\nsftp://files.example/srv/copies/n"},
        {1, 1, QVariant(), "", "D:\\b\r\nsftp://files.example/srv/copies"},
        {4, 1, QVariant(), "n", "D:\\b\r\nsftp://files.example/srv/copies"},
    };
    for (const Case &c : cases) {
        const int id = AddTask(cn_.get(), {{"BackupType", c.backupType}, {"DoArchive", c.doArchive}, {"ArchiveExt", c.ext},
                                           {"TemplateNaming", c.templ}, {"StoragePaths", storage}});
        EXPECT_EQ(task(id).StoragePath, QString::fromLatin1(c.expected)) << c.backupType << " " << c.templ;
    }
}

TEST_F(ListRecordsTest, RemoteSourcesNameTheirConnectionAndLongListsAreCut)
{
    // The last argument is the connection's own name. It appears in brackets after the user, so
    // that the text reads "User: bob (office)".
    const int ftp = AddConnection(cn_.get(), ckFTP, QStringLiteral("FTPAddress=ftp.example#FTPport=21#FTPlogin=bob"),
                                  QStringLiteral("office"));
    const int id = AddTask(cn_.get(), {{"SourceData", sources({"/www", "/mail"}, ckFTP, QStringLiteral("@%1;").arg(ftp))}});
    EXPECT_EQ(task(id).SourceData, QStringLiteral("FTP: ftp.example:21, User: bob (office), Data: /www; /mail"));

    QStringList thirty;
    for (int i = 0; i < 30; ++i)
        thirty << QStringLiteral("C:\\dir%1\\x").arg(i, 2, 10, QLatin1Char('0')); // 10 characters each
    // Thirty paths of 10 characters are far too long for the column. Nine of them with their
    // separators take 106 characters, and the cut falls after a whole path, never inside one,
    // before the dots are added.
    const int many = AddTask(cn_.get(), {{"SourceData", sources(thirty)}});
    EXPECT_EQ(task(many).SourceData, QStringList(thirty.mid(0, 9)).join(QStringLiteral("; ")) + QStringLiteral(";  ..."));
}

TEST_F(ListRecordsTest, SmallCopiesCountWithTheirLimitUnlessTheyHaveTheirOwnSchedule)
{
    // The limit of the small copies is dropped only when their own schedule is in force, which
    // takes both schedule flags and a schedule text. In the second case the main flag is off, so 8
    // stays; in the third all are present, so the count is a bare 2. With both flags but no text
    // the limit stays and the schedule reads "<not set>". Type 4 shows no counts at all.
    struct Case {
        int backupType;
        int isScheduled, isScheduledSmall;
        QVariant raspisSmall, quotaSmall;
        const char *count;
        const char *small;
    } cases[] = {
        {2, 1, 0, kDaily, 8, "3 of 5 (diff: 2 of 8)", ""},
        {3, 0, 1, kDaily, 8, "3 of 5 (incr: 2 of 8)", ""},
        {3, 1, 1, kDaily, 8, "3 of 5 (incr: 2)", "Every day (at 12:00)"},
        {2, 1, 1, QVariant(), 8, "3 of 5 (diff: 2 of 8)", "<not set>"},
        {2, 1, 0, QVariant(), QVariant(), "3 of 5 (diff: 2)", ""},
        {4, 1, 1, kDaily, 8, "", ""},
    };
    for (const Case &c : cases) {
        const int id = AddTask(cn_.get(), {{"BackupType", c.backupType},
                                           {"IsScheduled", c.isScheduled},
                                           {"RaspisCode", kWeekly},
                                           {"IsScheduledSmall", c.isScheduledSmall},
                                           {"RaspisCodeSmall", c.raspisSmall},
                                           {"QuotaSmall", c.quotaSmall},
                                           {"QuotaFullBackups", kQuota5},
                                           {"BackupsCountFull", 3},
                                           {"BackupsCountSmall", 2},
                                           {"BackupsSize", "1073741824"}});
        const TTask t = task(id);
        EXPECT_EQ(t.BackupsCount, QString::fromUtf8(c.count)) << c.backupType << c.isScheduled << c.isScheduledSmall;
        EXPECT_EQ(t.RaspisStringSmall, QString::fromUtf8(c.small)) << c.backupType << c.isScheduled << c.isScheduledSmall;
        // 1073741824 is 1024 to the third power, so 1,00 GB. For type 4 the size is blank although
        // the column is filled.
        EXPECT_EQ(t.BackupsSize, c.backupType == 4 ? QString() : QStringLiteral("1,00 GB"));
    }
}

TEST_F(ListRecordsTest, QuotaNoteOnlyWhenDeletingByCount)
{
    // The limit appears only when deletion is on and the count switch is on. The second case has
    // deletion off; the third limits by period, so its 5 must not show. The last uses another Alg
    // value and still gives "4 of 12".
    const struct {
        QVariant quota;
        const char *count;
    } cases[] = {
        {QVariant(), "4"},
        {QStringLiteral("DeleteOldBackups=0#Alg=3#QuotaCount=1,5#QuotaPeriod=0,30#QuotaSize=0,2"), "4"},
        {QStringLiteral("DeleteOldBackups=1#Alg=3#QuotaCount=0,5#QuotaPeriod=1,30#QuotaSize=0,2"), "4"},
        {QStringLiteral("DeleteOldBackups=1#Alg=1#QuotaCount=1,12#QuotaPeriod=0,30#QuotaSize=0,2"), "4 of 12"},
    };
    for (const auto &c : cases) {
        const int id = AddTask(cn_.get(), {{"QuotaFullBackups", c.quota}, {"BackupsCountFull", 4}});
        EXPECT_EQ(task(id).BackupsCount, QString::fromLatin1(c.count));
    }
}

TEST_F(ListRecordsTest, LastStartThatIsNoPositiveDayCountShowsNothing)
{
    // The start is stored as a day count. Null, zero, a negative number and text that is no number
    // all have to end as an empty text, with no error raised.
    for (const QVariant &v : {QVariant(), QVariant(0.0), QVariant(-3.5), QVariant(QStringLiteral("soon"))}) {
        const int id = AddTask(cn_.get(), {{"last_started", v}});
        EXPECT_TRUE(task(id).last_started.isEmpty()) << v.toString().toStdString();
    }
}

TEST_F(ListRecordsTest, BrokenScheduleShowsAnErrorForItsTaskOnly)
{
    // The broken rows stand between two good ones, so the last row proves that filling goes on
    // after a failure and that no error text is carried over.
    const int before = AddTask(cn_.get(), {{"name", "A"}, {"IsScheduled", 1}, {"RaspisCode", kDaily}});
    const int broken = AddTask(cn_.get(), {{"name", "B"}, {"IsScheduled", 1},
                                           {"RaspisCode", R"({"ByTime": {"ScheduleType": 2, "NDays": 0}})"}});
    const int badDay = AddTask(cn_.get(), {{"name", "C"}, {"IsScheduled", 1},
                                           {"RaspisCode", R"({"ByTime": {"ScheduleType": 1, "Day": "99.99.2025", "Time": "x"}})"}});
    const int after = AddTask(cn_.get(), {{"name", "D"}, {"IsScheduled", 1}, {"RaspisCode", kWeekly}});

    // One query is walked from start to end, as a list would do it. An error escaping from a
    // single row would end the loop and lose all rows after it, which is why the fill call must
    // not throw.
    auto qr = rows(QStringLiteral("Tasks"));
    QList<TTask> list;
    for (qr->First(); !qr->Eof(); qr->Next()) {
        TTask t;
        ASSERT_NO_THROW(fill_TaskStruct(&t, *qr));
        list << t;
    }
    // Stops the test when a row is missing, because the checks below index up to 3.
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].id, before);
    EXPECT_EQ(list[0].RaspisString, QStringLiteral("Every day (at 12:00)"));
    EXPECT_EQ(list[1].RaspisString, QStringLiteral("Error: Schedule: NDays<=0"));
    // Only the start of the text is compared here, while the daily case above has a message that
    // is checked in full.
    EXPECT_TRUE(list[2].RaspisString.startsWith(QLatin1String("Error: "))) << list[2].RaspisString.toStdString();
    EXPECT_EQ(list[3].id, after);
    EXPECT_EQ(list[3].RaspisString, QStringLiteral("Weekly on Mon, Fri (at 21:00)"));
    EXPECT_EQ(list[1].name, QStringLiteral("B")); // the rest of the broken task is there
    EXPECT_EQ(list[1].BackupType_st, QStringLiteral("Full"));

    const QString log = trace();
    EXPECT_TRUE(log.contains(QStringLiteral("<<< fill_TaskStruct: task_id=%1, ").arg(broken))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("<<< fill_TaskStruct: task_id=%1, ").arg(badDay)));
}

// Sources, places and quota of a broken row: the error stands in the
// task's own row, the trace names the task and the column.
TEST_F(ListRecordsTest, BrokenSourcesPlacesAndQuotaShowAnErrorForTheirTaskOnly)
{
    const int good = AddTask(cn_.get(), {{"name", "good"}, {"QuotaFullBackups", kQuota5}, {"BackupsCountFull", "2"}});
    // The first source object has an access line but no FullPath, which makes the whole list
    // unreadable although the second object is complete.
    const int badSources = AddTask(cn_.get(), {{"SourceData", "AccessParam=\r\n----\r\nFullPath=C:\\a\r\n"}});
    // The access text has the form of a connection reference, but "abc" cannot be read as an id.
    const int badPlaces = AddTask(cn_.get(), {{"StoragePaths", places({{"D:\\x", "@abc;"}})}});
    const int badQuota =
        AddTask(cn_.get(), {{"QuotaFullBackups", "DeleteOldBackups=1#Alg=3#QuotaCount=1,lots"}, {"BackupsCountFull", "4"}});

    EXPECT_EQ(task(good).BackupsCount, QStringLiteral("2 of 5"));
    const TTask s = task(badSources);
    EXPECT_TRUE(s.SourceData.startsWith(QStringLiteral("Error: incomplete source object"))) << s.SourceData.toStdString();
    // The columns are read independently, so broken sources must leave the places of the same task
    // untouched.
    EXPECT_FALSE(s.StoragePath.startsWith(QStringLiteral("Error")));
    EXPECT_TRUE(task(badPlaces).StoragePath.startsWith(QStringLiteral("Error: <<< Norm_id_st"))) << task(badPlaces).StoragePath.toStdString();
    // The count itself was readable and is kept; the error takes the position where "of 5" would
    // stand.
    EXPECT_EQ(task(badQuota).BackupsCount, QStringLiteral("4 Error: QuotaCount=\"1,lots\" is no whole number"));

    const QString log = trace();
    for (const auto &[id, column] : {qMakePair(badSources, "SourceData"), qMakePair(badPlaces, "StoragePaths"),
                                     qMakePair(badQuota, "QuotaFullBackups")})
        EXPECT_TRUE(log.contains(QStringLiteral("<<< fill_TaskStruct: task_id=%1, %2: ").arg(id).arg(QLatin1String(column))))
            << column << log.toStdString();
}

TEST_F(ListRecordsTest, BackupOfEachKindWithItsPlace)
{
    const int taskId = AddTask(cn_.get());
    const int webdav = AddConnection(cn_.get(), ckWebDAV, QStringLiteral("Address=dav.example#Port=8443#Login=l#Password=p"));
    const QString twoPlaces = places({{"D:\\copies\\Docs_1", ""}, {"/remote/Docs_1", QStringLiteral("@%1;").arg(webdav)}});
    const TDateTime created = EncodeDateTime(2024, 1, 2, 3, 4, 5);
    // A plain copy is given volumes, an archive size, a password and a full-copy id on purpose.
    // None of them applies to it, and the checks below expect the fill function to drop them.
    const int plain = AddBackup(cn_.get(), taskId,
                                {{"StoragePaths", twoPlaces}, {"SourceData", sources({"C:\\a"})}, {"DataSize", "5000000000"},
                                 {"FilesCount", 12}, {"Backup_id_full", 77}, {"VolumeCount", 3}, {"ArchiveSize", "10"},
                                 {"ArchivePassword", EncryptLightQK("ignored")}, {"dtCreate", created}, {"FailedCount", 2},
                                 {"BackupComment", "before the move"}});
    // The same archive columns again, now with IsArchive set and a differential type, so this time
    // they must come through. The full-copy id points at the real row added just before.
    const int zip = AddBackup(cn_.get(), taskId,
                              {{"StoragePaths", twoPlaces}, {"ThisBackupType", 2}, {"Backup_id_full", plain},
                               {"IsArchive", 1}, {"VolumeCount", 3}, {"ArchiveSize", "6000000000"},
                               {"ArchivePassword", EncryptLightQK(QStringLiteral("пароль#1"))}, {"log_id", 9}});
    const int noPassword = AddBackup(cn_.get(), taskId, {{"ThisBackupType", 4}, {"Backup_id_full", 5}, {"IsArchive", 2},
                                                         {"ArchivePassword", ""}});

    TBackup b = backup(plain, 0);
    EXPECT_EQ(b.id, plain);
    EXPECT_EQ(b.fullpath_st, QStringLiteral("D:\\copies\\Docs_1"));
    EXPECT_EQ(b.SourceData, sources({"C:\\a"}));
    EXPECT_EQ(b.StoragePaths, twoPlaces);
    EXPECT_EQ(b.ThisBackupType, 1);
    EXPECT_EQ(b.Backup_id_full, 0); // only differential and incremental copies depend on a full one
    // 5000000000 does not fit into 32 bits, so this fails as soon as a size is read or kept in a
    // narrower type. The 6000000000 below does the same for the archive size.
    EXPECT_EQ(b.DataSize, 5000000000LL);
    EXPECT_EQ(b.FilesCount, 12);
    EXPECT_EQ(b.IsArchive, 0);
    EXPECT_EQ(b.VolumeCount, 0); // a plain copy has no volumes, archive size or password
    EXPECT_EQ(b.ArchiveSize, 0);
    EXPECT_TRUE(b.ArchivePassword.isEmpty());
    EXPECT_EQ(b.FailedCount, 2);
    EXPECT_DOUBLE_EQ(b.dtCreate, created);
    // The row was added without a log id, and -1 stands for that.
    EXPECT_EQ(b.log_id, -1);
    EXPECT_TRUE(b.IsAccessible);
    EXPECT_EQ(b.BackupComment, QStringLiteral("before the move"));

    b = backup(zip, 1);
    // Place 1 is on a server, so the text starts with the kind, host and port of the saved
    // connection instead of a drive.
    EXPECT_EQ(b.fullpath_st, QStringLiteral("WebDAV (dav.example:8443):/remote/Docs_1"));
    EXPECT_EQ(b.Backup_id_full, plain);
    EXPECT_EQ(b.VolumeCount, 3);
    EXPECT_EQ(b.ArchiveSize, 6000000000LL);
    // The record holds the password in plain form. Cyrillic letters and the "#", which separates
    // fields in other stored texts, have to survive the round trip.
    EXPECT_EQ(b.ArchivePassword, QStringLiteral("пароль#1"));
    EXPECT_EQ(b.log_id, 9);

    b = backup(noPassword, 0);
    // Type 4 does not depend on a full copy, so the stored 5 is dropped even though this row is an
    // archive.
    EXPECT_EQ(b.Backup_id_full, 0);
    EXPECT_TRUE(b.ArchivePassword.isEmpty());
}

TEST_F(ListRecordsTest, PlaceBeyondTheBackupsPlacesIsTracedNotRaised)
{
    const int id = AddBackup(cn_.get(), AddTask(cn_.get()));
    TBackup b;
    // The backup has a single place, so 0 is the only valid position and 2 is out of range. Only
    // the path stays empty; the other fields are still filled, as the id shows.
    ASSERT_NO_THROW(b = backup(id, 2));
    EXPECT_TRUE(b.fullpath_st.isEmpty());
    EXPECT_EQ(b.id, id);
    const QString log = trace();
    EXPECT_EQ(log.count(QStringLiteral("<<< fill_BackupStruct ")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("<<< fill_BackupStruct Range check error, p^.StoragePaths=\"FullPath=D:\\copies "
                                            "AccessParam= \", length(StoragePlaces)=1, IxPlace=2\r\n")))
        << log.toStdString();
}

// The place text of a backup holds scrambled passwords: the trace masks
// them and keeps the whole text on one line.
TEST_F(ListRecordsTest, TracedPlacesAreMaskedOnOneLine)
{
    const QString scrambled = EncryptLightQK(QStringLiteral("hunter2"));
    const int id = AddBackup(cn_.get(), AddTask(cn_.get()),
                             {{"StoragePaths", places({{"/a", "login=bob#password=" + scrambled}, {"/b", ""}})}});
    // Position 5 lies beyond the two places, which is the way to get the place text written to the
    // trace.
    backup(id, 5);
    const QString log = trace();
    EXPECT_FALSE(log.contains(scrambled)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("AccessParam=login=bob#password=*** FullPath=/b AccessParam= \"")));
    // The place text holds four CRLF pairs of its own. They are turned into spaces, so the one
    // pair left is the end of the trace line.
    EXPECT_EQ(log.count(QStringLiteral("\r\n")), 1);
}

// Unlike a position out of range, a backup with no places at all raises. The message carries the
// task id, the creation time and the program version, enough to find the row from the text alone.
TEST_F(ListRecordsTest, BackupWithoutStoragePathsIsABrokenRow)
{
    const int taskId = AddTask(cn_.get());
    const int id = AddBackup(cn_.get(), taskId, {{"StoragePaths", ""}, {"AppVer", "7.1"},
                                                 {"dtCreate", EncodeDateTime(2024, 1, 2, 3, 4, 5)}});
    // The error is caught by hand because its message is compared as well as its type. FAIL covers
    // the case where nothing is raised.
    try {
        backup(id, 0);
        FAIL() << "no error";
    } catch (const EAssertionFailed &e) {
        EXPECT_EQ(e.message(), QStringLiteral("p^.StoragePaths=\"\", task_id=%1, BackupCreated=\"02.01.2024 03:04:05\", AppVer=7.1")
                                   .arg(taskId));
    }
}

TEST(RunStatus, PicturesAndHints)
{
    DisplayLanguage language(QStringLiteral("en"));
    // Statuses 1 to 5 have their own picture and hint. Values outside that range, here 0, 6 and
    // -1, share picture 11 and an empty hint, so an unknown status needs no check by the caller.
    const struct {
        int status, image;
        const char *hint;
    } cases[] = {
        {1, 4, "Backup created"},
        {2, 5, "There are errors.\r\nSee the task's run log for details."},
        {3, 28, "There are warnings.\r\nSee the task's run log for details."},
        {4, 7, "No errors, but no backup was created either.\r\nSee the task's run log for details."},
        {5, 8, "Task cancelled."},
        {0, 11, ""},
        {6, 11, ""},
        {-1, 11, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GetImageForStatus(c.status), c.image) << c.status;
        EXPECT_EQ(GetHintForStatus(c.status), QString::fromUtf8(c.hint)) << c.status;
    }
}
