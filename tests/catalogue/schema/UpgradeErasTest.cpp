// Catalogues of earlier versions, filled with the data of their era, taken
// through the upgrade: the schema of the current version (the obsolete
// columns set aside) and data that the current readers take.
#include "catalogue/engine/BlobText.h"
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/stores/FilesListBlob.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/schema/Schema.h"
#include "catalogue/schema/SchemaUpgrade.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/stored/JsonText.h"
#include "foundation/stored/ScheduleCode.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/SizeText.h"
#include "support/CatalogueBuilder.h"
#include "support/EraCatalogue.h"
#include "support/PythonZlib.h"
#include "support/QtPrinters.h"
#include "support/TextLiterals.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "support/CatalogueFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStringEncoder>
#include <QtEndian>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Builds a catalogue at an older version in a temporary folder, fills it with rows, blobs and
// parameters of that time, runs the upgrade on it and reads the result back with the program's own
// readers. A test calls make() first, then adds its data through cn_, then calls upgrade(), and
// only after that expectCurrentSchema() and its own checks. The parameters, the global connection
// pointer and the retry and upgrade settings are shared by the whole process, so SetUp and
// TearDown reset them around each test. Some checks leave the program's code on purpose: the
// schema is read from the catalogue file by its path, and rewritten blobs are inflated by python.
class UpgradeEras : public ::testing::Test {
protected:
    // Both pauses are cut to 1 ms so that a retry costs a test almost no time. The upgrade
    // settings are first put back to their defaults, which also clears a step hook that an earlier
    // test may have set. Some tests call this again by hand after TearDown() to start over in an
    // empty folder.
    void SetUp() override
    {
        installation_ = std::make_unique<TestInstallation>(dir_);
        CatalogueRetrySettings().retryPauseMs = 1;
        UpgradeSettingsRef() = UpgradeSettings{};
        UpgradeSettingsRef().copyConnectPauseMs = 1;
        ClearParams();
    }
    // The global pointer is cleared before the connection it points to is destroyed, and the
    // installation goes last because it was set up on the folder that the connection's file lies
    // in. A second call in a row does no harm, since resetting an empty pointer does nothing;
    // tests that call it by hand rely on that, as the framework calls it once more at the end.
    void TearDown() override
    {
        GV.cnSQLite = nullptr;
        cn_.reset();
        ClearParams();
        UpgradeSettingsRef() = UpgradeSettings{};
        CatalogueRetrySettings() = CatalogueRetries{};
        installation_.reset();
    }
    QString cat() const { return dir_.file(QLatin1String(kCatalogueFileName)); }
    // The new catalogue is made before the assignment destroys the old connection. A test that
    // makes several catalogues at the same path therefore closes and removes the previous one
    // first.
    void make(const char *version)
    {
        cn_ = MakeCatalogueAtVersion(cat(), QString::fromLatin1(version));
    }
    // Returns the error text of the upgrade; an empty string means success. The parameters are
    // loaded anew at each call, so rows that a test has put into Ini since the last call count, as
    // when a second attempt is made with another TempFolder.
    QString upgrade()
    {
        LoadParams(cn_.get());
        GV.cnSQLite = cn_.get();
        return UpdateSQLite_IfNeeded(cn_.get(), cat(), false);
    }
    // Gives the first column of the first row. A query without rows gives an invalid QVariant, for
    // which isNull() is true and toInt() is 0, so a check for null or zero also holds when the row
    // itself is gone; the tests show separately that the row exists where that matters.
    QVariant value(const QString &sql) const
    {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn_.get(), sql, true, qr, true, false);
        return qr->IsEmpty() ? QVariant() : qr->Fields(0).Value();
    }
    // NULL, a missing row and an empty text all come out as an empty string here; use value()
    // where the difference counts.
    QString text(const QString &sql) const { return value(sql).toString(); }
    QString trace() const { return QString::fromUtf8(dir_.read(QStringLiteral("trace.log"))); }
    void run(const QString &sql) { RunSQLite(cn_.get(), sql, true, false); }
    // Stores bytes as they are, past the program's own writers, which is how the tests plant old
    // or broken forms. The arg() with three texts fills %1 to %3 in one pass and leaves %4 for the
    // id.
    void setBlob(const QString &table, const QString &column, int id, const QByteArray &bytes)
    {
        run(QStringLiteral("UPDATE %1 SET %2=%3 WHERE id=%4").arg(table, column, SqlLiteral(bytes)).arg(id));
    }
    // The schema of the current version, the obsolete columns set aside.
    void expectCurrentSchema()
    {
        // Keys have the form "table.column", because the same column name may be obsolete in one
        // table and current in another.
        QSet<QString> obsolete;
        for (const auto &[table, columns] : ObsoleteColumns())
            for (const QString &c : columns)
                obsolete.insert(table + QLatin1Char('.') + c);
        for (const TTableDef &t : CurrentSchemaTables()) {
            QStringList columns;
            // The columns are read from the file and not through cn_, so they show what was really
            // stored. Each entry starts with the column's name, and section() cuts it at the first
            // space to look it up among the obsolete ones; the whole entry is what gets compared.
            for (const QString &c : CliTableColumns(cat(), t.name))
                if (!obsolete.contains(t.name + QLatin1Char('.') + c.section(QLatin1Char(' '), 0, 0)))
                    columns << c;
            EXPECT_EQ(columns, SchemaTableColumns(t)) << t.name.toStdString();
        }
        // The saved cloud accounts move to Connections, so their old table must be gone and not
        // just empty.
        EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='CloudSettings'")).toInt(), 0);
        EXPECT_EQ(text(QStringLiteral("SELECT value FROM Ini WHERE name='DBVer'")), QStringLiteral("7.1"));
    }
    // An inflater other than the program's own reads the blob, so an error made alike by the
    // program's writer and reader would still show. The file is overwritten at each call. The
    // bytes are taken as UTF-8, so this fits the lists stored in that encoding and not the UTF-16
    // ones of the older layouts.
    QString pythonInflated(const QByteArray &blob)
    {
        const QString file = dir_.file(QStringLiteral("blob.z"));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(blob);
        f.close();
        return QString::fromUtf8(PythonInflate(file));
    }

    // Members are destroyed in reverse order, so the folder has to stay first: the connection
    // closes its file and the installation ends before the folder goes.
    TestDir dir_;
    std::unique_ptr<TestInstallation> installation_;
    std::unique_ptr<TSQLiteConnection> cn_;
};

} // namespace

// Covers the step from inline or numbered access data to saved connections, and from separate
// columns to JSON. Each task is there for one conversion: several kinds of destination, a source
// shared with another task, a 7z archive, and a cloud source.
TEST_F(UpgradeEras, From50ToCurrent)
{
    make("5.0");
    // This exact text must arrive in Connections unchanged; the sources below carry it inline.
    const QString ftp = QStringLiteral("Host=ftp.example#Port=21#Login=u#Password=cHc=");
    const QString sftp = QStringLiteral("Host=sftp.example#Port=22#Login=u#Password=cHc=#ReadBlockSize=4");
    // The ids 1 and 12 are the ones that "@1" and "@12" in the task texts below refer to. They are
    // far apart so that a conversion which reads only the first digit of "@12" would pick the
    // other account and be noticed.
    InsertRow(cn_.get(), QStringLiteral("CloudSettings"), {}, {{"id", 1}, {"TypePath", 4}, {"accessParam", "token=abc"}});
    InsertRow(cn_.get(), QStringLiteral("CloudSettings"), {},
              {{"id", 12}, {"TypePath", 5}, {"accessParam", "url=https://dav.example#login=x"}});
    const int group = AddGroup(cn_.get(), QStringLiteral("Group"));
    // The three destinations take different paths: a local folder needs no connection, the SFTP
    // place has its access data inline, and the cloud place refers to a saved row.
    // NeedCreateThisFolder=1 must become DestPathLevel 1, and the closing "|" of excludedObjects
    // must disappear.
    const int local = AddTask(
        cn_.get(),
        {{"name", "Local"},
         {"parent_id", group},
         {"SourceData", CrlfLines({"SourceData_Type=1", "accessParam=", "fullpath=C:\\Data\\Docs", "objectType=1",
                                  "ObjectAccessParam=", "NeedCreateUNCPrefix=0", "NeedCreateThisFolder=1",
                                  "IsInclusiveMask=1", "masks=*.*", "excludedAttr=", "excludedObjects=C:\\Data\\Docs\\tmp|",
                                  "isHidden=0"})},
         {"StoragePaths", CrlfLines({"fullpath=D:\\copies", "TypePath=1", "accessParam=", "fullpath=/backups", "TypePath=3",
                                    "accessParam=Host=sftp.example#Port=22#Login=u#Password=cHc=#ReadBlockSize=4",
                                    "fullpath=disk:/b", "TypePath=5", "accessParam=@12"})},
         {"DoArchive", 1}, {"ZIPcompressionLevel", 6}, {"ZIPpassword", "cHc="}, {"QuotaFull", 5},
         {"RaspisCode", "RaspisCode_v=2 NDays=2 Time=(evType=2#time=10:00)"}, {"IsScheduled", 1}, {"ExpiredAction", 2},
         {"EmailNotifyType", 1}, {"FromEmail", "f@x"}, {"SMTPHost", "smtp.x"}, {"SMTPPort", 25}, {"IsSMTPauth", 1},
         {"SMTPlogin", "l"}, {"SMTPpwd", "c2VjcmV0"}, {"IsCondHost", 1}, {"Host", "srv"}, {"PingSettings", "5:20"},
         {"DeleteSourceFilesSettings", "NeedDelete=1"}});
    Q_UNUSED(sftp);
    // Two tasks use this same text, which lets the test see that equal access data gives one
    // connection row and not two.
    const QString ftpSource = CrlfLines({"SourceData_Type=2", "accessParam=Host=ftp.example#Port=21#Login=u#Password=cHc=",
                                        "fullpath=/pub", "objectType=1", "ObjectAccessParam=", "NeedCreateUNCPrefix=0",
                                        "IsInclusiveMask=1", "masks=*.*", "excludedObjects="});
    // DoNotDeleteSyncFiles=1 is the value that has to turn into "Delete":0 in the rules.
    const int sync = AddTask(cn_.get(), {{"name", "Sync"}, {"BackupType", 4}, {"DoNotDeleteSyncFiles", 1},
                                         {"SourceData", ftpSource}, {"StoragePaths", CrlfLines({"fullpath=D:\\s", "TypePath=1", "accessParam="})}});
    // DoArchive 2 marks the 7z kind, whose settings come out with other fields than those of the
    // ZIP task above.
    const int sevenZip = AddTask(cn_.get(), {{"name", "7z"}, {"DoArchive", 2}, {"SourceData", ftpSource}});
    const int cloud = AddTask(cn_.get(), {{"name", "Cloud"},
                                          {"SourceData", CrlfLines({"SourceData_Type=4", "accessParam=@1", "fullpath=disk:/a",
                                                                   "objectType=2", "ObjectAccessParam=",
                                                                   "NeedCreateUNCPrefix=0"})}});
    const int log = InsertRow(cn_.get(), QStringLiteral("Log"), {}, {{"task_id", local}, {"task_start", 45000.5}, {"status", 1}});
    // The check mark does not exist in windows-1251, so this log survives only if no step takes it
    // through the ANSI code page.
    const QString logText = QStringLiteral("Run \u2713 one\r\nsecond line\r\n");
    setBlob(QStringLiteral("Log"), QStringLiteral("log"), log, EraForm2(logText));
    // A copy of this era is dropped by the upgrade; the last check of the test counts none left.
    AddBackup(cn_.get(), local);
    // This is the same mail account as the one in the first task's columns, but with spaces around
    // the host and the password in another form. Both have to be brought to one form before they
    // are compared, or the account would be saved twice.
    SetIniParams(cn_.get(), {{"SMTPsettingsForErrorsInService",
                              EncryptLightQK(QStringLiteral("NeedSendErrorsFromService=1#Subject=S#ToEmail=a@b#FromEmail=f@x"
                                                            "#SMTPHost= smtp.x #SMTPPort=25#IsSMTPAuth=1#SMTPLogin=l"
                                                            "#SMTPpwd=secret"))},
                             {"GlobalMasks", "*.tmp"}, {"IsInclusiveGlobalMask", "0"}});

    // The checks below read converted data, which means nothing after a failed upgrade, so the
    // test stops here on an error.
    ASSERT_EQ(upgrade(), QString());
    expectCurrentSchema();

    // Saved connections: the two cloud rows, one FTP row for two tasks, the
    // SFTP place, two SMTP settings of the same account.
    const auto connection = [&](const QString &ref) {
        return QPair<int, QString>(value(QStringLiteral("SELECT DataType FROM Connections WHERE id=") + ref.mid(1).chopped(1)).toInt(),
                                   text(QStringLiteral("SELECT AccessParam FROM Connections WHERE id=") + ref.mid(1).chopped(1)));
    };
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM Connections WHERE DataType=2")).toInt(), 1);

    QString access;
    TMassSourceData objects;
    int kind = 0;
    ParseSourceData(text(QStringLiteral("SELECT SourceData FROM Tasks WHERE id=%1").arg(local)), access, objects, kind);
    // The size is asserted and not just expected, because the lines after it index into the list.
    ASSERT_EQ(objects.size(), 1);
    EXPECT_EQ(objects[0].FullPath, QStringLiteral("C:\\Data\\Docs"));
    EXPECT_EQ(objects[0].DestPathLevel, 1);
    EXPECT_EQ(objects[0].FF.ExcludedObjects, QStringLiteral("C:\\Data\\Docs\\tmp"));
    EXPECT_TRUE(objects[0].FF.IsEmptyFoldersEnabled);

    ParseSourceData(text(QStringLiteral("SELECT SourceData FROM Tasks WHERE id=%1").arg(sync)), access, objects, kind);
    // Without a proper reference the id cut out by connection() would make no valid query, so the
    // test ends here and shows the text it found.
    ASSERT_TRUE(IsConnectionReference(access)) << access.toStdString();
    EXPECT_EQ(connection(access), qMakePair(2, ftp));
    // The first line of the 7z task's text must hold the very same reference as the
    // synchronisation task, which proves that the connection is shared and not merely equal.
    EXPECT_EQ(text(QStringLiteral("SELECT SourceData FROM Tasks WHERE id=%1").arg(sevenZip)).section(QStringLiteral("\r\n"), 0, 0),
              QStringLiteral("AccessParam=") + access);
    ParseSourceData(text(QStringLiteral("SELECT SourceData FROM Tasks WHERE id=%1").arg(cloud)), access, objects, kind);
    EXPECT_EQ(connection(access), qMakePair(4, QStringLiteral("token=abc")));

    TMassStoragePath places;
    ParseStoragePaths(text(QStringLiteral("SELECT StoragePaths FROM Tasks WHERE id=%1").arg(local)), places);
    ASSERT_EQ(places.size(), 3);
    EXPECT_EQ(places[0].AccessParam, QString());
    // The option ReadBlockSize=4 is carried over under its new name, BlockSize=4, with the rest of
    // the text in its old order.
    EXPECT_EQ(connection(places[1].AccessParam),
              qMakePair(3, QStringLiteral("Host=sftp.example#Port=22#Login=u#Password=cHc=#BlockSize=4")));
    EXPECT_EQ(connection(places[2].AccessParam), qMakePair(5, QStringLiteral("url=https://dav.example#login=x")));

    const QString smtp = text(QStringLiteral("SELECT EmailNotifyConnection FROM Tasks WHERE id=%1").arg(local));
    // The password is expected as a fresh EncryptLightQK("secret"), so this comparison relies on
    // the same text giving the same result each time.
    EXPECT_EQ(connection(smtp), qMakePair(9, QStringLiteral("FromEmail=f@x#SMTPHost=smtp.x#SMTPPort=25#IsSMTPAuth=1"
                                                            "#SMTPLogin=l#SMTPPassword=") + EncryptLightQK(QStringLiteral("secret"))));
    // The account fields have left the service setting and only the reference is in their place;
    // that it equals the task's reference shows that both share one row.
    EXPECT_EQ(GetParam(QStringLiteral("SMTPsettingsForErrorsInService"), QString()),
              QStringLiteral("NeedSendErrorsFromService=1#Subject=S#ToEmail=a@b#ConnectionId=") + smtp);
    // Neither form of the password may reach the trace, whichever step handled it.
    EXPECT_FALSE(trace().contains(QStringLiteral("c2VjcmV0")));
    EXPECT_FALSE(trace().contains(QStringLiteral("secret")));
    // IsInclusiveGlobalMask was "0", so the masks exclude files, which the current form writes as
    // "-:" before the mask.
    EXPECT_EQ(GetParam(QStringLiteral("GlobalMasks"), QString()), QStringLiteral("-:*.tmp"));

    // Settings as JSON.
    const auto json = [&](const QString &sql) { return TJSON::parse(JSONText(text(sql))); };
    const TJSON schedule = json(QStringLiteral("SELECT RaspisCode FROM Tasks WHERE id=%1").arg(local));
    EXPECT_EQ(schedule.begin().key(), "ByTime");
    // ExpiredAction 2 came from a column of its own and must now lie within the schedule. The test
    // sets no pause, so 1 is what the upgrade fills in.
    const TScheduleCode code = ScheduleCodeFromJSON(schedule);
    EXPECT_EQ(code.ByTime.NDays, 2);
    EXPECT_EQ(code.ByTime.ExpiredAction, 2);
    EXPECT_EQ(code.ByTime.PauseBeforeRunExpired, 1);
    EXPECT_EQ(json(QStringLiteral("SELECT SyncRules FROM Tasks WHERE id=%1").arg(sync)).dump(),
              R"({"Replace":{"Kind":1},"Delete":0,"SyncCountMax":10})");
    // Level and password come from the task's columns; the other fields were not set and show what
    // the upgrade puts there.
    EXPECT_EQ(json(QStringLiteral("SELECT ArchiveSettings FROM Tasks WHERE id=%1").arg(local)).dump(),
              R"({"CompressionLevel":6,"Password":"cHc=","EncryptMethod":0,"VolumeSize":0,"DoNotCompressTypes":"mov,",)"
              R"("CheckIntegrity":false})");
    EXPECT_EQ(json(QStringLiteral("SELECT ArchiveSettings FROM Tasks WHERE id=%1").arg(sevenZip)).dump(),
              R"({"EncryptFileNames":true})");
    // PingSettings "5:20" splits into 5 packages and a timeout of 20, and IsCondHost=1 becomes
    // IsEnabled.
    EXPECT_EQ(json(QStringLiteral("SELECT Cond FROM Tasks WHERE id=%1").arg(local))["CondHost"].dump(),
              R"({"IsEnabled":true,"Host":"srv","Packages":5,"Timeout":20})");
    EXPECT_EQ(text(QStringLiteral("SELECT QuotaFullBackups FROM Tasks WHERE id=%1").arg(local)),
              QStringLiteral("DeleteOldBackups=1#Alg=3#QuotaCount=1,5#QuotaPeriod=0,30#QuotaSize=0,2"));
    EXPECT_EQ(text(QStringLiteral("SELECT DeleteSourceFilesSettings FROM Tasks WHERE id=%1").arg(local)),
              QStringLiteral("NeedDelete=1#DeleteEmptyFolders=1"));
    // Five rows: the group and the four tasks. None of them was given a value for IsEnabled.
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM Tasks WHERE IsEnabled=1")).toInt(), 5);
    // The value now lives in the schedule, so the old column is emptied; otherwise two places
    // could disagree.
    EXPECT_TRUE(value(QStringLiteral("SELECT ExpiredAction FROM Tasks WHERE id=%1").arg(local)).isNull());

    // The log re-stored in the current compressed form; the old copies gone.
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn_.get(), QStringLiteral("SELECT log FROM Log WHERE id=%1").arg(log), true, qr, true, false);
    EXPECT_EQ(BLOB_to_TEXT(*qr, QStringLiteral("log")), logText);
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM Backups")).toInt(), 0);
}

// Starts from a version with plain columns and an ANSI log, so the data passes through many more
// steps than from 5.0. It also covers what the upgrade takes from outside the catalogue, the Lang
// key of qk.ini.
TEST_F(UpgradeEras, From14ToCurrent)
{
    make("1.4");
    // Several values are awkward on purpose. The excluded objects are separated by ";" where the
    // current form uses "|", there is no NeedCreateThisFolder (so DestPathLevel stays 0),
    // LimitExecute_1 is not a number, and the second command contains "#", the character that
    // separates the fields of the new command text.
    const int task = AddTask(
        cn_.get(),
        {{"name", "Old"},
         {"SourceData", CrlfLines({"SourceData_Type=1", "accessParam=", "fullpath=C:\\Data", "objectType=1",
                                  "IsInclusiveMask=1", "masks=*.*", "excludedAttr=", "excludedObjects=C:\\a;C:\\b",
                                  "isHidden=1"})},
         {"StoragePaths", CrlfLines({"fullpath=D:\\copies", "TypePath=1", "accessParam="})},
         {"ExecuteCommand_1", "run.bat"}, {"ExecuteCommand_2", "a#b.bat"}, {"WindowVisibilityState", "1=HIDE#2=MINIMIZED"},
         {"LimitExecute_1", "x"}, {"PauseAfterExecute_1", 5}, {"BreakIfNoExecute_1", 1}});
    // A run log as versions before 2.1 stored it: the ANSI text compressed,
    // those bytes compressed again into the block form.
    const QString logText = QStringLiteral("Запуск \"ok\"\r\nКонец\r\n");
    // The inner call makes the compressed text and the outer one compresses that again, so a
    // reader that inflates only once gets bytes and not text.
    const QByteArray piece = EraDeflate(EraDeflate(QStringEncoder("windows-1251")(logText), Z_DEFAULT_COMPRESSION),
                                        Z_DEFAULT_COMPRESSION);
    const int oldLog = InsertRow(cn_.get(), QStringLiteral("Log"), {}, {{"task_id", task}, {"task_start", 45000.0}, {"status", 1}});
    // The number between ";" and "#" is the length of the outer compressed piece, not of the text;
    // the reader needs it to know where the piece ends.
    setBlob(QStringLiteral("Log"), QStringLiteral("log"), oldLog,
            "compressed;" + QByteArray::number(piece.size()) + "#" + piece);
    // The task's last start and status have to be worked out from its log rows. The latest of the
    // three starts at 45001.5 with status 3, so a result of 45000.25 or status 1 would mean that
    // another row was taken.
    InsertRow(cn_.get(), QStringLiteral("Log"), {}, {{"task_id", task}, {"task_start", 45000.25}, {"status", 2}});
    InsertRow(cn_.get(), QStringLiteral("Log"), {}, {{"task_id", task}, {"task_start", 45001.5}, {"status", 3}});
    SetIniParams(cn_.get(), {{"widths_VT_columns", "vtTasks:100;50"}});
    // One key the upgrade takes over and one it has no business with, so the test can tell moving
    // a key from rewriting the file.
    const QByteArray ini = "[var]\r\nLang=ru\r\nOther=1\r\n";
    dir_.write(QStringLiteral("qk.ini"), ini);

    ASSERT_EQ(upgrade(), QString());
    expectCurrentSchema();

    QString access;
    TMassSourceData objects;
    int kind = 0;
    ParseSourceData(text(QStringLiteral("SELECT SourceData FROM Tasks WHERE id=%1").arg(task)), access, objects, kind);
    ASSERT_EQ(objects.size(), 1);
    EXPECT_EQ(objects[0].FF.ExcludedObjects, QStringLiteral("C:\\a|C:\\b"));
    EXPECT_EQ(objects[0].DestPathLevel, 0);
    EXPECT_TRUE(objects[0].IsHidden);
    TMassStoragePath places;
    ParseStoragePaths(text(QStringLiteral("SELECT StoragePaths FROM Tasks WHERE id=%1").arg(task)), places);
    ASSERT_EQ(places.size(), 1);
    EXPECT_EQ(places[0].FullPath, QStringLiteral("D:\\copies"));

    // One text now holds what had a column per property. LimitExecute "x" is no number and becomes
    // -1, and HIDE is the part for command 1 out of "1=HIDE#2=MINIMIZED".
    EXPECT_EQ(text(QStringLiteral("SELECT ExecuteCommand_1 FROM Tasks WHERE id=%1").arg(task)),
              QStringLiteral("NeedExecute=1#CommandLine=run.bat#Account=#LimitExecute=-1#PauseAfterExecute=5"
                             "#BreakIfNoExecute=1#WindowVisibilityState=HIDE"));
    // The second command cannot be stored in the new form, so it is reported by number and task
    // id. Its text is kept out of the trace, as a command line may hold private data.
    EXPECT_TRUE(trace().contains(QStringLiteral("Warning: the command 2 of task id=%1").arg(task)));
    EXPECT_FALSE(trace().contains(QStringLiteral("a#b.bat")));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT last_started FROM Tasks WHERE id=%1").arg(task)).toDouble(), 45001.5);
    EXPECT_EQ(value(QStringLiteral("SELECT last_status FROM Tasks WHERE id=%1").arg(task)).toInt(), 3);
    // These two columns were not given in the old row, so the 1 in each comes from the upgrade.
    EXPECT_EQ(value(QStringLiteral("SELECT nMaxLocalCopyThreads FROM Tasks WHERE id=%1").arg(task)).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT NeedFollowSymLink FROM Tasks WHERE id=%1").arg(task)).toInt(), 1);
    EXPECT_EQ(GetParam(QStringLiteral("Lang"), QString()), QStringLiteral("ru"));
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn_.get(), QStringLiteral("SELECT log FROM Log WHERE id=%1").arg(oldLog), true, qr, true, false);
    EXPECT_EQ(BLOB_to_TEXT(*qr, QStringLiteral("log")), logText);
    // Only the presence is checked, since the value depends on the day the test runs.
    EXPECT_FALSE(GetParam(QStringLiteral("FirstInstallationDay"), QString()).isEmpty());
    EXPECT_FALSE(IsParamExists(QStringLiteral("widths_VT_columns")));
    // The key left qk.ini once the upgrade was stored.
    EXPECT_FALSE(dir_.read(QStringLiteral("qk.ini")).contains("Lang="));
    EXPECT_TRUE(dir_.read(QStringLiteral("qk.ini")).contains("Other=1"));
}

// Covers the rewriting of compressed files lists, which goes through a temporary folder. First the
// folder cannot be made and nothing may change; then the same connection is used for a second
// attempt that has to succeed, so the failed one must leave no transaction or half-made table
// behind.
TEST_F(UpgradeEras, FilesListsOf67)
{
    make("6.7");
    const QString source = QStringLiteral("AccessParam=\r\n") + QString(40, QLatin1Char('-'))
                           + CrlfLines({"", "FullPath=C:\\Data", "ObjectType=1", "ObjectAccessParam=", "DestPathLevel=0",
                                       "FF.Masks=", "FF.ExcludedAttr=", "FF.ExcludedObjects=", "FF.Size=", "FF.Date=",
                                       "IsHidden=0"})
                                 .mid(2);
    const int task = AddTask(cn_.get(), {{"SourceData", source}, {"PrevSourceHash", "h"}, {"PrevBackup_id", 3}});
    const QByteArray sep32(32, '-');
    // Two entries after a header line and a line of 32 dashes. In the expected result the "X" line
    // after f gives way to "-" and an empty line, and another "-" follows l, while the header and
    // the empty line after g stay.
    setBlob(QStringLiteral("Tasks"), QStringLiteral("PrevSourceFiles"), task,
            EraDeflate("H1\r\n" + sep32 + "\r\na\r\nb2\r\nc\r\nd\r\ne\r\nf\r\nX\r\ng\r\n\r\ni\r\nj\r\nk\r\nl\r\n", 9));
    // The entries are of kind "1" with eleven values and kind "2" with four. Both lose their first
    // line (old, old2), but only the first gets a value doubled: p6 comes twice in the result,
    // while q1 to q4 stay as they are. One of each kind shows that the rewrite looks at the kind.
    const int good = AddBackup(cn_.get(), task, {{"SourceData", source}});
    setBlob(QStringLiteral("Backups"), QStringLiteral("FilesList"), good,
            EraDeflate("#TotalCountElem=2#\r\nold\r\n1\r\np1\r\np2\r\np3\r\np4\r\np5\r\np6\r\np7\r\np8\r\np9\r\np10\r\np11\r\n"
                       "old2\r\n2\r\nq1\r\nq2\r\nq3\r\nq4\r\n",
                       9));
    // A list that says it has no entries and, below, one that does not inflate: neither copy could
    // be restored from, so both are removed.
    const int empty = AddBackup(cn_.get(), task, {{"SourceData", source}});
    setBlob(QStringLiteral("Backups"), QStringLiteral("FilesList"), empty, EraDeflate("#TotalCountElem=0#\r\n", 9));
    const int broken = AddBackup(cn_.get(), task, {{"SourceData", source}});
    setBlob(QStringLiteral("Backups"), QStringLiteral("FilesList"), broken, "not a zlib stream");
    // The log row points to a copy that will be removed, so its backup_id has to become NULL and
    // must not be left pointing at nothing.
    InsertRow(cn_.get(), QStringLiteral("Log"), {}, {{"task_id", task}, {"task_start", 45000.0}, {"status", 1}, {"backup_id", empty}});

    // A temporary folder that cannot be made ends the upgrade: no row is lost.
    dir_.write(QStringLiteral("not-a-folder"), "x");
    SetIniParams(cn_.get(), {{"TempFolder", dir_.file(QStringLiteral("not-a-folder/tmp"))}});
    // A plain file stands where the parent of the folder should be, so the folder cannot be
    // created whatever rights the test runs with.
    EXPECT_NE(upgrade(), QString());
    EXPECT_EQ(text(QStringLiteral("SELECT value FROM Ini WHERE name='DBVer'")), QStringLiteral("6.7"));
    // All three copies are still there, even the two that a successful upgrade removes, so their
    // removal was undone with the rest.
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM Backups")).toInt(), 3);
    EXPECT_EQ(text(QStringLiteral("SELECT PrevSourceHash FROM Tasks WHERE id=%1").arg(task)), QStringLiteral("h"));

    SetIniParams(cn_.get(), {{"TempFolder", dir_.file(QStringLiteral("tmp"))}});
    ASSERT_EQ(upgrade(), QString());
    expectCurrentSchema();
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn_.get(), QStringLiteral("SELECT PrevSourceFiles FROM Tasks WHERE id=%1").arg(task), true, qr, true, false);
    EXPECT_EQ(pythonInflated(qr->Fields(0).AsBytes()),
              QStringLiteral("H1\r\n") + QString::fromLatin1(sep32)
                  + QStringLiteral("\r\na\r\nb2\r\nc\r\nd\r\ne\r\nf\r\n-\r\n\r\ng\r\n\r\ni\r\nj\r\nk\r\nl\r\n-\r\n"));
    RunSQLite(cn_.get(), QStringLiteral("SELECT FilesList FROM Backups WHERE id=%1").arg(good), true, qr, true, false);
    EXPECT_EQ(pythonInflated(qr->Fields(0).AsBytes()),
              QStringLiteral("#TotalCountElem=2#\r\n\r\n1\r\np1\r\np2\r\np3\r\np4\r\np5\r\np6\r\np6\r\np7\r\np8\r\np9\r\np10\r\n"
                             "p11\r\n\r\n2\r\nq1\r\nq2\r\nq3\r\nq4\r\n"));
    // group_concat gives one id only when one row is left, so this line checks both the number of
    // copies and which of them stayed.
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(id) FROM Backups")).toString(), QString::number(good));
    EXPECT_TRUE(value(QStringLiteral("SELECT backup_id FROM Log")).isNull());
    EXPECT_TRUE(trace().contains(QStringLiteral("Info: Wrong backup deleted: backup_id=%1, task_id=%2").arg(empty).arg(task)));
    // The files used while rewriting the lists are deleted again, though the folder itself may
    // stay.
    EXPECT_TRUE(QDir(dir_.file(QStringLiteral("tmp"))).entryList(QDir::Files).isEmpty());
}

// The upgrade runs in a helper process, since a crash in this one would end the tests. The same
// catalogue goes through all the crashes in turn, so anything that one of them left behind would
// show in the next comparison; a last run without a crash proves that the catalogue can still be
// upgraded.
TEST_F(UpgradeEras, KilledUpgradeLeavesEverythingAsItWas)
{
    make("2.3");
    AddTask(cn_.get(), {{"name", "Old"},
                        {"SourceData", CrlfLines({"SourceData_Type=1", "accessParam=", "fullpath=C:\\Data", "objectType=1",
                                                 "ObjectAccessParam=", "NeedCreateUNCPrefix=0", "IsInclusiveMask=1",
                                                 "masks=*.*", "excludedAttr=", "excludedObjects=", "isHidden=0"})},
                        {"ExecuteCommand_1", "run.bat"}});
    // The connection is closed before other processes open the file, so that no lock or unwritten
    // change of this one gets in their way.
    cn_.reset();
    const QByteArray ini = "[var]\r\nLang=ru\r\n";
    dir_.write(QStringLiteral("qk.ini"), ini);
    // The key has to be given before the first read of the database. A quote in it is doubled, as
    // it stands inside an SQL text.
    const QString keyed = QStringLiteral("PRAGMA key='%1';\nPRAGMA cipher='aes-128-cbc';\n").arg(QString(kTestKey).replace(QLatin1String("'"), QLatin1String("''")));
    // The content is compared as an SQL dump and not byte by byte, because a rolled-back file may
    // differ in its pages while holding the same data.
    const QString dumpBefore = RunSqlcipherCli(cat(), keyed + QStringLiteral(".dump\n")).out;
    // With a wrong key the dump would hold no tables, and two such dumps would be equal. This line
    // makes sure that the later comparisons have something to compare.
    ASSERT_TRUE(dumpBefore.contains(QStringLiteral("CREATE TABLE Tasks")));

    const QString helper = TestBinDir() + QStringLiteral("/catalogue_helper");
    for (const char *step : {"2.3", "5.0", "6.7", "7.0"}) {
        SCOPED_TRACE(step);
        QProcess p;
        p.start(helper, {QStringLiteral("upgrade"), dir_.path(), QString::fromLatin1(step)});
        p.waitForFinished(120000); // false for a crash
        // A helper that hangs also makes the wait return false, so the state tells the two apart;
        // a process still running would hold the catalogue that is read next.
        ASSERT_EQ(p.state(), QProcess::NotRunning);
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << p.exitCode() << p.errorString().toStdString() << p.readAllStandardOutput().toStdString()
                                                        << p.readAllStandardError().toStdString();
        // Opening the file lets SQLite undo what the killed process left half written. Only the
        // last line of the output is looked at, so anything printed for the two lines that set the
        // key does not matter.
        EXPECT_EQ(RunSqlcipherCli(cat(), keyed + QStringLiteral("PRAGMA integrity_check;\n")).out.trimmed().section(QLatin1Char('\n'), -1),
                  QStringLiteral("ok"));
        EXPECT_EQ(RunSqlcipherCli(cat(), keyed + QStringLiteral(".dump\n")).out, dumpBefore);
        // The key may leave qk.ini only after the upgrade is stored. Were it removed sooner, a
        // crash between the two would lose the language setting.
        EXPECT_EQ(dir_.read(QStringLiteral("qk.ini")), ini);
        // The safety copy, when there is one, is the whole catalogue.
        const QString copy = dir_.file(QStringLiteral("settings_ver_2.3/VarnokBackup.tid"));
        if (QFile::exists(copy)) {
            EXPECT_EQ(RunSqlcipherCli(copy, keyed + QStringLiteral(".dump\n")).out, dumpBefore);
        }
    }
    // With "-" the helper goes through to the end, which here has to be a normal exit with code 0.
    QProcess p;
    p.start(helper, {QStringLiteral("upgrade"), dir_.path(), QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
    // The schema check queries through cn_, which was closed at the start of the test.
    cn_ = OpenTestCatalogue(cat());
    expectCurrentSchema();
    EXPECT_FALSE(dir_.read(QStringLiteral("qk.ini")).contains("Lang="));
}

// Follows two lists through the steps before 4.5, one that is complete and one whose header
// promises more files than it has. The copies themselves are gone by the end of the upgrade, so
// the converted list is caught halfway by a hook.
TEST_F(UpgradeEras, OldFilesOKLists)
{
    make("4.0.0.1");
    const int task = AddTask(cn_.get(), {{"name", "Old"}});
    // Old files lists in the block form of before 4.2: the ANSI text of a
    // layout-6 list compressed into one piece.
    const auto blockForm = [](const QString &list) {
        const QByteArray piece = EraDeflate(QStringEncoder("windows-1251")(list), Z_DEFAULT_COMPRESSION);
        return "compressed;" + QByteArray::number(piece.size()) + "#" + piece;
    };
    const int good = AddBackup(cn_.get(), task);
    // The two files differ where conversion could go wrong: a Cyrillic path and a date with a
    // decimal comma in the first, a ":" for the target and a whole-number date in the second.
    setBlob(QStringLiteral("Backups"), QStringLiteral("FilesOK"), good,
            blockForm(CrlfLines({"BackupPath=", "nFiles=2", "", "C:\\Данные\\a.txt", "Данные|a.txt", "45000,5", "10", "0", "",
                                 "b.txt", ":", "45001", "20", "1", ""})));
    // The header says three files and the list has one, so the reader runs out of lines.
    const int broken = AddBackup(cn_.get(), task);
    setBlob(QStringLiteral("Backups"), QStringLiteral("FilesOK"), broken,
            blockForm(CrlfLines({"BackupPath=", "nFiles=3", "", "C:\\a", "a", "1", "1", "0", ""})));

    // Read back by python's zlib when 4.5 has written layout 7, before the
    // later steps drop the backups.
    QByteArray atStep45;
    // The hook is called for every step with the version it starts from, and acts on the one from
    // 4.4 to 4.5. It reads through the upgrade's own connection, so it sees changes that are not
    // stored yet. It holds references to locals of this test; TearDown removes it before another
    // upgrade could call it.
    UpgradeSettingsRef().afterStepBody = [&](const QString &from) {
        if (from != QLatin1String("4.4.0.0"))
            return;
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn_.get(), QStringLiteral("SELECT FilesOK FROM Backups WHERE id=%1").arg(good), true, qr, true, false);
        const QString file = dir_.file(QStringLiteral("filesok.z"));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(qr->Fields(0).AsBytes());
        f.close();
        atStep45 = PythonInflate(file);
    };
    ASSERT_EQ(upgrade(), QString());
    expectCurrentSchema();

    // Holds the four bytes of the length, and fails if the hook was never called, in which case
    // the array is still empty.
    ASSERT_GE(atStep45.size(), 4);
    QString list;
    // After the length the text is UTF-16 with the low byte first, two bytes to a unit. The
    // condition on at + 1 keeps the loop from reading past the end should the number of bytes be
    // odd.
    for (qsizetype at = 4; at + 1 < atStep45.size(); at += 2)
        list += QChar(qFromLittleEndian<quint16>(atStep45.constData() + at));
    // The stored length counts UTF-16 units, not bytes: it equals size() of the text, half the
    // number of bytes that follow.
    EXPECT_EQ(qFromLittleEndian<quint32>(atStep45.constData()), quint32(list.size()));
    const QString decimal(UserFormatSettings().DecimalSeparator);
    // Layout 7 has one more line, "-", before the empty line that ends each file. "45000,5" is
    // written with the decimal separator of the user's settings, so the expected text takes it
    // from there and holds under any locale; 45001 has no fraction and stays the same.
    EXPECT_EQ(list, CrlfLines({"BackupPath=", "nFiles=2", "", "C:\\Данные\\a.txt", "Данные|a.txt"}) + QStringLiteral("45000")
                        + decimal + QStringLiteral("5\r\n") + CrlfLines({"10", "0", "-", "", "b.txt", ":", "45001", "20", "1", "-", ""}));
    // The broken list is traced at both steps and ends neither.
    const QString failed = QStringLiteral("Backups.FilesOK error, task_id=%1, backup_id=%2").arg(task).arg(broken);
    // Exactly two: one for each step that reads this list. The upgrade still succeeded, so a list
    // that cannot be read costs that list and not the catalogue.
    EXPECT_EQ(trace().count(failed), 2);
    EXPECT_TRUE(trace().contains(QStringLiteral("convert_4400_to_4500 - ") + failed + QStringLiteral(", E.Message=")));
}

// Old values that do not convert: those the program cannot run without end
// the upgrade with an error naming the task (nothing stored, the version
// stays); unreadable old texts are traced by table, column and row and
// emptied.
TEST_F(UpgradeEras, OldValuesThatDoNotConvert)
{
    using Setup = std::function<int(TSQLiteConnection *)>;
    // The name "Bad" is set here for all cases because the error texts must contain it beside the
    // id. The lambda is mutable since it adds the name to its own copy of the values.
    const auto task = [](QVariantMap values) {
        return Setup([values](TSQLiteConnection *cn) mutable {
            values.insert(QStringLiteral("name"), QStringLiteral("Bad"));
            return AddTask(cn, values);
        });
    };
    // Returns the id of the log row and not that of the task made for it, as the traced messages
    // name the row.
    const auto log = [](const QByteArray &stored) {
        return Setup([stored](TSQLiteConnection *cn) {
            const int id = InsertRow(cn, QStringLiteral("Log"), {},
                                     {{"task_id", AddTask(cn)}, {"task_start", 45000.0}, {"status", 1}, {"log", stored}});
            return id;
        });
    };
    // A filled error means that the upgrade must stop, a filled trace that it must go on. The
    // three logs fail at different points: a right block header before bytes that do not inflate,
    // no compressed stream at all, and a stream that inflates but announces 9 characters (09 00 00
    // 00, low byte first) and holds just one.
    const struct {
        const char *version;
        Setup setup;
        const char *error; // %1: the id the setup returned; empty: the upgrade succeeds
        const char *traced;
    } cases[] = {
        {"6.3", task({{"DoArchive", 2}, {"ArchiveSettings", "[1]"}}),
         "Assertion failure (restruct): the archive settings of task id=%1 (Bad) are not a JSON object", ""},
        {"6.9", task({{"RaspisCode", "RaspisCode_v=x abc"}}), "The schedule of task id=%1 (Bad) cannot be converted", ""},
        {"6.9", task({{"RaspisCodeSmall", "RaspisCode_v=2 NDays=x"}}), "The schedule of task id=%1 (Bad) cannot be converted",
         ""},
        {"6.9", task({{"BackupType", 4}, {"SyncRules", "Replace=1|Delete=x|SyncCountMax=10"}}),
         "The synchronisation rules of task id=%1 (Bad)", ""},
        {"4.0.0.1", log("compressed;5#xxxxx"), "", "Log.log error, id=%1: the old text does not read"},
        {"5.0", log("not a zlib stream"), "",
         "<<< GetBlobText_old2 (1): FieldName=log, the stream does not inflate, Table=Log, id=%1"},
        {"5.0", log(EraDeflate(QByteArray("\x09\0\0\0a\0", 6), 9)), "",
         "<<< GetBlobText_old2 (2): FieldName=log, the text is shorter than its length, Table=Log, id=%1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version + std::string(" ") + c.error + c.traced);
        // Each case on a folder of its own making.
        TearDown();
        dir_.removeTree(dir_.path());
        QDir().mkpath(dir_.path());
        SetUp();
        make(c.version);
        const int id = c.setup(cn_.get());
        const QString error = upgrade();
        if (*c.error) {
            // The id is put in only now, because it is not known before the setup has added the
            // row.
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.error).arg(id))) << error.toStdString();
            EXPECT_EQ(text(QStringLiteral("SELECT value FROM Ini WHERE name='DBVer'")), QString::fromLatin1(c.version));
        } else {
            EXPECT_EQ(error, QString());
            EXPECT_TRUE(trace().contains(QString::fromLatin1(c.traced).arg(id))) << trace().toStdString();
            // The text is emptied but the row stays; the trace above names it by its id.
            EXPECT_TRUE(value(QStringLiteral("SELECT log FROM Log WHERE id=%1").arg(id)).isNull());
        }
    }
}

// Schedules that are blank or not JSON in catalogues of 6.9 and 7.0 stay as
// they are (the odd one traced) and the upgrade completes; the good ones
// beside them are converted.
TEST_F(UpgradeEras, BlankAndForeignSchedulesStay)
{
    // Used only for 6.9, where schedules are still codes; in 7.0 they are already JSON.
    const QString good = QStringLiteral("RaspisCode_v=2 NDays=2 Time=(evType=2#time=10:00)");
    for (const char *version : {"6.9", "7.0"}) {
        SCOPED_TRACE(version);
        TearDown();
        dir_.removeTree(dir_.path());
        QDir().mkpath(dir_.path());
        SetUp();
        make(version);
        const bool codes = QLatin1String(version) == QLatin1String("6.9");
        // The form of a good schedule in the version at hand, in spite of the name: for 6.9 it is
        // the code above. The JSON text has line breaks and indents, so it is also shown that such
        // formatting is read.
        const QString json = codes ? good : QStringLiteral("{\n    \"ByTime\": {\n        \"ScheduleType\": 2\n    }\n}");
        // The small schedule is a null string where the task has none; the loop tells that from an
        // empty one and leaves the column out. The last row is the mixed case, an empty main
        // schedule beside a good small one.
        const struct {
            QString main, small;
        } rows[] = {
            {QStringLiteral(""), QString()},
            {QStringLiteral("   "), QString()},
            {QStringLiteral("{not json"), QString()},
            {QStringLiteral("[1]"), QString()},
            {QStringLiteral(""), json},
        };
        QList<int> ids;
        for (const auto &r : rows) {
            QVariantMap values{{"name", "T"}, {"RaspisCode", r.main}};
            if (!r.small.isNull())
                values.insert(QStringLiteral("RaspisCodeSmall"), r.small);
            ids << AddTask(cn_.get(), values);
        }
        // Only the blank rows and the one with a small schedule remain for 6.9, so from here on
        // ids[2] and ids[3] exist for 7.0 alone.
        if (codes) // a 6.9 text that is no schedule code does not convert: that case ends the upgrade
            run(QStringLiteral("DELETE FROM Tasks WHERE id IN (%1,%2)").arg(ids[2]).arg(ids[3]));
        ASSERT_EQ(upgrade(), QString());
        EXPECT_EQ(text(QStringLiteral("SELECT value FROM Ini WHERE name='DBVer'")), QStringLiteral("7.1"));
        const auto column = [&](const char *name, int id) {
            return text(QStringLiteral("SELECT %1 FROM Tasks WHERE id=%2").arg(QLatin1String(name)).arg(id));
        };
        EXPECT_EQ(column("RaspisCode", ids[0]), QString());
        // The three spaces come back untouched: a blank schedule is neither trimmed nor taken for
        // broken JSON.
        EXPECT_EQ(column("RaspisCode", ids[1]), QStringLiteral("   "));
        if (!codes) {
            EXPECT_EQ(column("RaspisCode", ids[2]), QStringLiteral("{not json"));
            EXPECT_EQ(column("RaspisCode", ids[3]), QStringLiteral("[1]"));
            EXPECT_TRUE(trace().contains(QStringLiteral("the schedule of task id=%1 (T) is not a JSON object").arg(ids[2])));
        }
        // The small schedule beside an empty main one is converted.
        TJSON small;
        ASSERT_TRUE(ParseJSON(column("RaspisCodeSmall", ids[4]), small)) << column("RaspisCodeSmall", ids[4]).toStdString();
        // Both versions arrive at 2, for 6.9 from evType=2 in the code and for 7.0 from the JSON
        // that was there.
        EXPECT_EQ(small["ByTime"]["ScheduleType"], 2);
    }
}

// Parameters of earlier versions: each renamed, moved, rewritten or
// removed where its step says, and left as it is where the step's
// condition does not hold.
TEST_F(UpgradeEras, ParametersOfEarlierVersions)
{
    // Returned by GetParam for a parameter that does not exist. It tells a removed parameter from
    // one that was set to an empty text, as the service mail setting is in the first case.
    const QString none = QStringLiteral("<none>");
    const QString toMaker = EncryptLightQK(QStringLiteral("NeedSendErrorsFromService=1#Subject=S#ToEmail=Support@Varnok.example"));
    // Many pairs show a condition that does not hold. Temp/Other is kept while Temp/VarnokBackup
    // is renamed, and "*.bak" stays without the "-:" prefix both when there is no
    // IsInclusiveGlobalMask and when it is "1". ContactEmail takes the value of email because
    // EmailContactIfError is empty, and DuplicateSettingsEveryRunning "0" turns into Freq=OnceDay.
    const struct {
        const char *version;
        QList<QPair<QString, QString>> before;
        QList<QPair<QString, QString>> after;
    } cases[] = {
        {"1.9",
         {{"SMTPsettingsForErrorsInService", toMaker},
          {"EmailContactIfError", ""},
          {"email", "old@x"},
          {"TempFolder", dir_.file(QStringLiteral("Temp/Other"))},
          {"GlobalMasks", "*.bak"},
          {"DuplicateSettingsFolder", "D:\\d"},
          {"DuplicateSettingsEveryRunning", "0"},
          {"RemindCheckUpdatesEveryDays", "30"},
          {"SendErrorHTTPproxy", "proxy:8080"},
          {"pnlEmpty_Height", "5"},
          {"ShowToolTip", "1"},
          {"FontSize", "9"},
          {"CompressSettingsFileEveryDays", "7"},
          {"CurTaskId", "3"}},
         {{"SMTPsettingsForErrorsInService", ""},
          {"ContactEmail", "old@x"},
          {"email", none},
          {"EmailContactIfError", none},
          {"TempFolder", dir_.file(QStringLiteral("Temp/Other"))},
          {"GlobalMasks", "*.bak"},
          {"DuplicateSettings", "Folder=D:\\d|Freq=OnceDay"},
          {"DuplicateSettingsFolder", none},
          {"DuplicateSettingsEveryRunning", none},
          {"RemindCheckUpdatesEveryDays", "30"},
          {"HTTPproxySettings", "proxy:8080"},
          {"SendErrorHTTPproxy", none},
          {"pnlEmpty_Height", none},
          {"ShowToolTip", none},
          {"FontSize", none},
          {"CompressSettingsFileEveryDays", none},
          {"CurTaskId", none},
          {"nWaitSeconds_AppearDisk", "180"},
          {"TipDetailedInfo", "1"}}},
        {"4.5.0.0",
         {{"TempFolder", dir_.file(QStringLiteral("Temp/VarnokBackup"))},
          {"GlobalMasks", "*.bak"},
          {"IsInclusiveGlobalMask", "1"},
          {"FirstInstallationDay", "123"},
          {"KoefFilesFormAndPnlEmpty", "3.5"}},
         {{"TempFolder", dir_.file(QStringLiteral("Temp/Varnok Backup"))},
          {"GlobalMasks", "*.bak"},
          {"IsInclusiveGlobalMask", none},
          {"FirstInstallationDay", "123"},
          {"KoefMainFormAndPnlEmpty", "3.5"},
          {"KoefFilesFormAndPnlEmpty", none}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        make(c.version);
        SetIniParams(cn_.get(), c.before);
        ASSERT_EQ(upgrade(), QString());
        // The values are read as the running program would see them after the upgrade, not
        // straight from Ini. Here value is the expected text and hides the method of that name.
        for (const auto &[name, value] : c.after)
            EXPECT_EQ(::GetParam(name, none), value) << name.toStdString();
        // The folder is kept, because the paths in the cases were made from it. So the connection
        // is closed before its file is deleted, and the loaded parameters are cleared so that
        // those of the first case cannot show up in the second.
        GV.cnSQLite = nullptr;
        cn_.reset();
        QFile::remove(cat());
        ClearParams();
    }
}

namespace {

// Turns stored lists into plain text, one line for each entry, so that a test compares a whole
// list at once and a failure shows all of it. The parameter is the version to start from.
class UpgradeEraData : public UpgradeEras, public ::testing::WithParamInterface<const char *> {
protected:
    // A saved connection by its reference: "kind:text".
    QString connection(const QString &ref)
    {
        // A text that is not a reference is returned with a note, so the comparison fails and
        // shows what was stored instead.
        if (!IsConnectionReference(ref))
            return QStringLiteral("not a reference: ") + ref;
        const QString id = ref.mid(1).chopped(1);
        return text(QStringLiteral("SELECT DataType FROM Connections WHERE id=") + id) + QLatin1Char(':')
               + text(QStringLiteral("SELECT AccessParam FROM Connections WHERE id=") + id);
    }
    // The objects of a stored source list as the current reader takes them,
    // and the connection of the list after "@" when it has one.
    QString sources(const QString &table, int id)
    {
        QString access;
        TMassSourceData objects;
        int kind = 0;
        ParseSourceData(text(QStringLiteral("SELECT SourceData FROM %1 WHERE id=%2").arg(table).arg(id)), access, objects, kind);
        QStringList out;
        // A list without a connection starts directly with its objects, so an unexpected
        // connection changes the first line.
        if (!access.isEmpty())
            out << QLatin1Char('@') + connection(access);
        for (const TSourceData &o : objects)
            out << QStringLiteral("%1 type=%2 level=%3 masks=%4 attr=%5 excluded=%6 hidden=%7 empty=%8")
                       .arg(o.FullPath)
                       .arg(o.ObjectType)
                       .arg(o.DestPathLevel)
                       .arg(o.FF.Masks, o.FF.ExcludedAttr, o.FF.ExcludedObjects)
                       .arg(int(o.IsHidden))
                       .arg(int(o.FF.IsEmptyFoldersEnabled));
        return out.join(QLatin1Char('\n'));
    }
    // One line per destination: the path, ">", then the connection as "kind:text", or nothing
    // after the ">" for a local folder.
    QString places(const QString &table, int id)
    {
        TMassStoragePath places;
        ParseStoragePaths(text(QStringLiteral("SELECT StoragePaths FROM %1 WHERE id=%2").arg(table).arg(id)), places);
        QStringList out;
        for (const TStoragePath &p : places)
            out << p.FullPath + QLatin1Char('>') + (p.AccessParam.isEmpty() ? QString() : connection(p.AccessParam));
        return out.join(QLatin1Char('\n'));
    }
    // The first line is the error text of the reader, so the expected text of a list that was read
    // well starts with an empty line. Dates are written with 15 significant digits, as the default
    // of 6 would cut 45001.25 to 45001.2 or so.
    QString filesList(int backup)
    {
        PMassSourceFiles files;
        QString block, error;
        LoadFilesListFromDB(cn_.get(), QStringLiteral("Backups"), QStringLiteral("FilesList"),
                            QStringLiteral("id=%1").arg(backup), files, block, true, error);
        QStringList out{error};
        for (const TSourceFile &f : files)
            out << QStringLiteral("%1 > %2 parent=%3 file=%4 end=%5 size=%6 t=%7 c=%8 attr=%9")
                       .arg(f.SourcePath, f.DestPath)
                       .arg(f.Parent_ix)
                       .arg(int(f.IsFile))
                       .arg(int(f.IsEndNode))
                       .arg(f.Size)
                       .arg(f.ModifDate, 0, 'g', 15)
                       .arg(f.CreationDate, 0, 'g', 15)
                       .arg(f.Attr)
                       + QStringLiteral(" result=%1").arg(f.ResultAction);
        return out.join(QLatin1Char('\n'));
    }
    // Parsing and writing out again drops line breaks and indents, which are not the same in all
    // versions, but keeps differences in keys, values and their order.
    std::string compactJson(const QString &sql) { return TJSON::parse(JSONText(text(sql))).dump(); }
    // The inner query sorts the rows so that the list comes in ascending order. An empty table
    // gives NULL and so an empty string, the same as idList() gives for no ids.
    QString ids(const QString &table)
    {
        return text(QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM %1 ORDER BY id)").arg(table));
    }
};

// Ids of 0 are left out, which lets a caller name rows that do not exist in every version. The
// order is kept as given, so the ids must be passed in ascending order to match ids().
QString idList(std::initializer_list<int> ids)
{
    QStringList out;
    for (const int id : ids)
        if (id > 0)
            out << QString::number(id);
    return out.join(QLatin1Char(','));
}

} // namespace

// Every version before the current one, filled with the data of its time
// and upgraded: the current schema, and the current readers take the data.
TEST_P(UpgradeEraData, ReachesTheCurrentSchemaWithItsData)
{
    // Here GetParam() is the one of the test framework and gives the version; the program's
    // function of the same name needs "::" throughout this test.
    const QString v = QString::fromLatin1(GetParam());
    // Versions are compared by their place in the list of schema versions. Compared as text, names
    // with two and four parts would not sort reliably.
    const auto since = [&](const char *first) {
        return SchemaVersionIndex(v) >= SchemaVersionIndex(QString::fromLatin1(first));
    };
    cn_ = MakeCatalogueAtVersion(cat(), v);
    // Gives the ids of the rows it wrote, which the checks use to find them again. A row that this
    // version cannot have, such as the cloud task before 5.0, has the id 0 and falls out in
    // idList().
    const TEraRows rows = WriteEraData(cn_.get(), v, dir_.path());
    ASSERT_EQ(upgrade(), QString());
    expectCurrentSchema();

    // Rows go only where a step drops them: copies of before 6.0 and those
    // without a files list (kept only when the catalogue is of 7.0), the
    // garbage before 6.6.
    EXPECT_EQ(ids(QStringLiteral("Tasks")), idList({rows.group, rows.local, rows.sync, rows.sevenZip, rows.cloud}));
    EXPECT_EQ(ids(QStringLiteral("Log")), QString::number(rows.log));
    EXPECT_EQ(ids(QStringLiteral("Backups")),
              since("6.0") ? idList({rows.backup, since("7.0") ? rows.incomplete : 0}) : QString());
    EXPECT_EQ(ids(QStringLiteral("Garbage")), since("6.6") ? QString::number(rows.garbage) : QString());
    // FTP, SFTP, two clouds and one SMTP account (tasks and service share it).
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM Connections")).toInt(), since("5.0") ? 5 : 1);

    const auto sql = [](const char *query, int id) { return QString::fromLatin1(query).arg(id); };

    // Names and comments (from ANSI before 4.2).
    EXPECT_EQ(text(sql("SELECT name FROM Tasks WHERE id=%1", rows.group)), u8("Группа"));
    EXPECT_EQ(text(sql("SELECT name FROM Tasks WHERE id=%1", rows.local)), u8("Архив 'дел'"));
    EXPECT_EQ(text(sql("SELECT comment FROM Tasks WHERE id=%1", rows.local)), u8("Пятничный"));

    // Sources and destinations.
    const QString localSources =
        u8("C:\\Данные\\Docs type=1 level=1 masks=-:*.tmp attr=HS excluded=C:\\Данные\\Docs\\tmp|C:\\Данные\\Docs\\cache "
           "hidden=1 empty=1\n"
           "C:\\a.txt type=2 level=0 masks= attr= excluded= hidden=0 empty=0");
    EXPECT_EQ(sources(QStringLiteral("Tasks"), rows.local), localSources);
    EXPECT_EQ(sources(QStringLiteral("Tasks"), rows.sevenZip), localSources);
    const QString sftp = QStringLiteral("/backups>3:Host=sftp.example#Port=22#Login=u#Password=cHc=#BlockSize=4\n"
                                        "disk:/b>5:url=https://dav.example#login=x");
    const QString localPlaces = u8("D:\\Копии>") + (since("5.0") ? QStringLiteral("\n") + sftp : QString());
    EXPECT_EQ(places(QStringLiteral("Tasks"), rows.local), localPlaces);
    // In earlier versions the synchronisation task has the local sources in place of the FTP ones,
    // and there is no cloud task to look at.
    if (since("5.0")) {
        EXPECT_EQ(sources(QStringLiteral("Tasks"), rows.sync),
                  QStringLiteral("@2:Host=ftp.example#Port=21#Login=u#Password=cHc=\n"
                                 "/pub type=1 level=1 masks=-:*.tmp attr= excluded=/pub/tmp hidden=0 empty=1"));
        EXPECT_EQ(sources(QStringLiteral("Tasks"), rows.cloud),
                  QStringLiteral("@4:token=abc\ndisk:/a type=2 level=0 masks= attr= excluded= hidden=0 empty=0"));
    } else {
        EXPECT_EQ(sources(QStringLiteral("Tasks"), rows.sync), localSources);
    }
    EXPECT_EQ(places(QStringLiteral("Tasks"), rows.sync), QStringLiteral("D:\\s>"));

    // Schedule, command, mail, archive, quota, conditions, synchronisation.
    const TJSON schedule = TJSON::parse(JSONText(text(sql("SELECT RaspisCode FROM Tasks WHERE id=%1", rows.local))));
    // All the keys are gathered, so a part that is missing or one too many is noticed, not only a
    // wrong value in a known part.
    std::string keys;
    for (auto it = schedule.begin(); it != schedule.end(); ++it)
        keys += it.key() + ' ';
    EXPECT_EQ(keys, "ByEvent ByTime ");
    const TScheduleCode code = ScheduleCodeFromJSON(schedule);
    EXPECT_EQ(code.ByTime.NDays, 2);
    EXPECT_EQ(code.ByTime.ExpiredAction, 2);
    // The same 3 as the PauseBeforeRunExpired parameter checked at the end: a general setting that
    // the schedule now carries itself.
    EXPECT_EQ(code.ByTime.PauseBeforeRunExpired, 3);
    EXPECT_EQ(code.Events.size(), 1);
    EXPECT_TRUE(value(sql("SELECT ExpiredAction FROM Tasks WHERE id=%1", rows.local)).isNull());
    EXPECT_EQ(text(sql("SELECT ExecuteCommand_1 FROM Tasks WHERE id=%1", rows.local)),
              QStringLiteral("NeedExecute=1#CommandLine=run.bat#Account=#LimitExecute=30#PauseAfterExecute=5"
                             "#BreakIfNoExecute=1#WindowVisibilityState=MINIMIZED"));
    const QString smtp = QStringLiteral("9:FromEmail=f@x#SMTPHost=smtp.x#SMTPPort=25#IsSMTPAuth=1#SMTPLogin=l#SMTPPassword=")
                         + EncryptLightQK(QStringLiteral("secret"));
    EXPECT_EQ(connection(text(sql("SELECT EmailNotifyConnection FROM Tasks WHERE id=%1", rows.local))), smtp);
    const QString service = ::GetParam(QStringLiteral("SMTPsettingsForErrorsInService"), QString());
    EXPECT_EQ(service.section(QStringLiteral("#ConnectionId="), 0, 0),
              QStringLiteral("NeedSendErrorsFromService=1#Subject=S#ToEmail=a@b"));
    // The text after "#ConnectionId=" is the reference. The row behind it is compared with the
    // same account as the task's, and the count of connections above shows that it is stored once.
    EXPECT_EQ(connection(service.section(QStringLiteral("#ConnectionId="), 1)), smtp);
    EXPECT_FALSE(trace().contains(QStringLiteral("secret")));
    EXPECT_EQ(compactJson(sql("SELECT ArchiveSettings FROM Tasks WHERE id=%1", rows.local)),
              std::string(R"({"CompressionLevel":7,"Password":"cHc=","EncryptMethod":0,"VolumeSize":700,)"
                          R"("DoNotCompressTypes":"mov,avi","CheckIntegrity":)")
                  + (since("4.5.0.0") ? "true}" : "false}"));
    EXPECT_EQ(compactJson(sql("SELECT ArchiveSettings FROM Tasks WHERE id=%1", rows.sevenZip)),
              since("6.4") ? R"({"CompressionLevel":5,"EncryptFileNames":true})" : R"({"EncryptFileNames":true})");
    EXPECT_EQ(text(sql("SELECT QuotaFullBackups FROM Tasks WHERE id=%1", rows.local)),
              QStringLiteral("DeleteOldBackups=1#Alg=3#QuotaCount=1,5#QuotaPeriod=0,30#QuotaSize=0,2"));
    EXPECT_EQ(compactJson(sql("SELECT Cond FROM Tasks WHERE id=%1", rows.local)),
              R"({"CondFileObject":{"IsEnabled":true,"ObjectType":2,"ObjectPath":"C:\\flag","Exists":false},)"
              R"("CondHost":{"IsEnabled":true,"Host":"srv","Packages":5,"Timeout":20},)"
              R"("CondApp":{"IsEnabled":false,"App":"","Running":true},)"
              R"("CondBattery":{"IsEnabled":false,"BatteryPercentMin":30}})");
    // A catalogue from before 2.3 has no such setting to convert, so the column stays empty.
    EXPECT_EQ(text(sql("SELECT DeleteSourceFilesSettings FROM Tasks WHERE id=%1", rows.local)),
              since("2.3") ? QStringLiteral("NeedDelete=1#DeleteEmptyFolders=1") : QString());
    const char *syncRules = since("6.5")      ? R"({"Replace":{"Kind":2},"Delete":2,"SyncCountMax":7})"
                            : since("6.0")    ? R"({"Replace":{"Kind":2},"Delete":2,"SyncCountMax":10})"
                            : since("4.3.0.0") ? R"({"Replace":{"Kind":1},"Delete":2,"SyncCountMax":10})"
                                               : R"({"Replace":{"Kind":1},"Delete":1,"SyncCountMax":10})";
    EXPECT_EQ(compactJson(sql("SELECT SyncRules FROM Tasks WHERE id=%1", rows.sync)), syncRules);

    // The run log in the current compressed form.
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn_.get(), sql("SELECT log FROM Log WHERE id=%1", rows.log), true, qr, true, false);
    EXPECT_EQ(BLOB_to_TEXT(*qr, QStringLiteral("log")), u8("Запуск \"ok\"\r\nКонец\r\n"));
    // The last start and status are worked out from the log only for catalogues from before 2.0.
    if (!since("2.0")) {
        EXPECT_DOUBLE_EQ(value(sql("SELECT last_started FROM Tasks WHERE id=%1", rows.local)).toDouble(), 45001.5);
        EXPECT_EQ(value(sql("SELECT last_status FROM Tasks WHERE id=%1", rows.local)).toInt(), 3);
    }

    // The other long texts: the planned runs are computed anew, the
    // synchronisation results gone; the previous state of the task kept.
    // None of the old forms failed to read.
    EXPECT_TRUE(value(sql("SELECT TimeTable FROM Tasks WHERE id=%1", rows.local)).isNull());
    EXPECT_TRUE(value(sql("SELECT SynchResult FROM Log WHERE id=%1", rows.log)).isNull());
    // The state from the previous run is looked at only from 6.0 on.
    if (since("6.0")) {
        EXPECT_FALSE(value(sql("SELECT PrevSourceFiles FROM Tasks WHERE id=%1", rows.local)).isNull());
        EXPECT_EQ(text(sql("SELECT PrevSourceHash FROM Tasks WHERE id=%1", rows.local)), QStringLiteral("h"));
    }
    for (const char *failed : {"FilesOK error", "GetBlobText_old2", "does not read", "Clearing PrevSourceFiles",
                               "Deleting backup", "Wrong backup"})
        EXPECT_FALSE(trace().contains(QLatin1String(failed))) << failed;

    // The copy that stays: its lists, comment, password and files list.
    if (since("6.0")) {
        EXPECT_EQ(sources(QStringLiteral("Backups"), rows.backup), localSources);
        EXPECT_EQ(places(QStringLiteral("Backups"), rows.backup), localPlaces);
        EXPECT_EQ(text(sql("SELECT BackupComment FROM Backups WHERE id=%1", rows.backup)), u8("Пятница"));
        EXPECT_EQ(text(sql("SELECT ArchivePassword FROM Backups WHERE id=%1", rows.backup)), QStringLiteral("cHc="));
        // The parent is the index of an earlier entry in the list: -1 for the top folder, 0 for
        // Sub in it and 1 for a.txt in Sub. So the order of the entries must be kept, or the
        // parents would point to the wrong ones.
        EXPECT_EQ(filesList(rows.backup),
                  u8("\n"
                     "C:\\Данные\\Docs > Данные|Docs parent=-1 file=0 end=1 size=0 t=45000.5 c=45000.5 attr=16 result=1\n"
                     "Sub >  parent=0 file=0 end=0 size=0 t=0 c=0 attr=16 result=0\n"
                     "a.txt >  parent=1 file=1 end=1 size=10 t=45001.25 c=45001.25 attr=32 result=1"));
    }

    // Parameters.
    const auto param = [](const char *name) { return ::GetParam(QString::fromLatin1(name), QStringLiteral("<none>")); };
    EXPECT_EQ(param("Lang"), QStringLiteral("ru"));
    EXPECT_FALSE(dir_.read(QStringLiteral("qk.ini")).contains("Lang="));
    EXPECT_EQ(param("ContactEmail"), QStringLiteral("help@x"));
    EXPECT_EQ(param("TempFolder"), dir_.file(QStringLiteral("Varnok Backup")));
    EXPECT_EQ(param("DuplicateSettings"), u8("Folder=D:\\Дубли|Freq=SeveralDay"));
    EXPECT_EQ(param("DuplicateSettingsFolder"), QStringLiteral("<none>"));
    EXPECT_EQ(param("GlobalMasks"), QStringLiteral("-:*.tmp"));
    EXPECT_EQ(param("IsInclusiveGlobalMask"), QStringLiteral("<none>"));
    // Before 2.0 there was no value to carry over under the new name, so 2.0 is filled in.
    EXPECT_EQ(param("KoefMainFormAndPnlEmpty"), since("2.0") ? QStringLiteral("2.5") : QStringLiteral("2.0"));
    EXPECT_EQ(param("RemindCheckUpdatesEveryDays"), QStringLiteral("60"));
    EXPECT_EQ(param("FirstInstallationDay"),
              since("4.8.0.0") ? QStringLiteral("44000") : QString::number(qint64(std::floor(NowDT()))));
    EXPECT_EQ(param("PauseBeforeRunExpired"), QStringLiteral("3"));
    EXPECT_EQ(param("widths_VT_columns"), QStringLiteral("<none>"));
}

namespace {

// The current version is the last in the list and is left out, so a new schema version adds the
// one before it to these tests by itself.
std::vector<const char *> versionsBeforeCurrent()
{
    // The tests keep only pointers to these names, so the bytes must live as long as the process.
    // That is why the list is static, and why it is filled on the first call only: a second
    // filling would repeat each version.
    static std::vector<QByteArray> names;
    std::vector<const char *> out;
    if (names.empty())
        for (const QString &v : SchemaVersions())
            if (v != SchemaVersions().constLast())
                names.push_back(v.toLatin1());
    for (const QByteArray &n : names)
        out.push_back(n.constData());
    return out;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(EveryEarlierVersion, UpgradeEraData, ::testing::ValuesIn(versionsBeforeCurrent()),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return QString(QStringLiteral("v") + QString::fromLatin1(info.param))
                                 .replace(QLatin1Char('.'), QLatin1Char('_'))
                                 .toStdString();
                         });
