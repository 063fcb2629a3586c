// The data module's start-up on real catalogue files in a temporary installation.
#include "support/CatalogueFixture.h"

#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/startup/DataModule.h"
#include "catalogue/schema/ListIndexes.h"
#include "catalogue/stores/ColumnLists.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/stores/SettingsImport.h"
#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/service/SharedBuffers.h"
#include "foundation/stored/ConnectionLookup.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "support/CatalogueBuilder.h"
#include "support/FakeService.h"
#include "support/LocaleEnv.h"
#include "support/TestInstallation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <sys/stat.h>

namespace {

// Starts the data module on real encrypted catalogue files in a temporary folder and judges the
// outcome from outside: the trace file, the texts of message boxes, the loaded parameters, queries
// on the open connection and the permissions of the files. A test usually prepares a file with
// makeCatalogue, or writes raw bytes, and then calls start, which builds a TDM, runs
// DataModuleCreate and returns Ready. Parameters, GV and the timing settings are process-wide, so
// SetUp and TearDown set and restore them, and a further start after a successful one drops the
// old TDM first. The switch parser and the settings import are called directly.
class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedGV_ = GV;
        installation_ = std::make_unique<TestInstallation>(dir_);
        QFile::copy(ProgramDir() + QStringLiteral("/qk.lng"), dir_.file(QStringLiteral("qk.lng")));
        // Start-up reads the catalogue key and the replacement temporary folder from this file.
        // The key is the one makeCatalogue's files are read with, and the fallback folder is what
        // the missing-drive test expects to find in TempFolder.
        dir_.write(QStringLiteral("VarnokBackup.conf"),
                   QStringLiteral("[Settings]\nCatalogueKey=\"%1\"\nTempFolderFallback=%2\n")
                       .arg(kTestKey, dir_.file(QStringLiteral("fallback")))
                       .toUtf8());
        UseTestProgramIdentity();
        GV.AppVer = QStringLiteral("7.1");
        // Test values for the attempts and waits of start-up, so that the tests with a failing
        // start do not take the program's normal time. TearDown puts the defaults back.
        DMTimingSettings() = {2, 3, 1, 10, 4, 1};
        CatalogueRetrySettings().retryPauseMs = 1;
        SetMessageBoxHandler([this](const BoxRequest &r) {
            boxes_ << r.text;
            return BoxAnswer{};
        });
        ClearParams();
    }
    void TearDown() override
    {
        // The module goes first, while the parameters, the box handler, the installation and GV it
        // was started with are still in place.
        dm_.reset();
        ClearParams();
        SetMessageBoxHandler(nullptr);
        DMTimingSettings() = TDMTimings{};
        CatalogueRetrySettings() = CatalogueRetries{};
        installation_.reset();
        // Restored last, because the steps above may still use the values that the test
        // installation put there.
        GV = savedGV_;
    }

    QString db() const { return dir_.file(QStringLiteral("VarnokBackup.tid")); }
    // The connection is local and released on return, after fill has run, so the file is no longer
    // held by the test when start opens it.
    void makeCatalogue(const std::function<void(TSQLiteConnection *)> &fill = {})
    {
        auto cn = MakeTestCatalogue(db(), CatalogueShape::Current);
        if (fill)
            fill(cn.get());
    }
    bool start(TDMHooks hooks = {}, const QStringList &args = {})
    {
        // The assignment destroys the previous TDM only after the new one has been constructed.
        // Tests that start again after a success therefore call dm_.reset() first, so that the two
        // never exist together.
        dm_ = std::make_unique<TDM>(std::move(hooks));
        dm_->DataModuleCreate(args);
        return dm_->Ready();
    }
    QString trace() const { return QString::fromUtf8(dir_.read(QStringLiteral("trace.log"))); }
    QVariant value(const QString &sql) const
    {
        std::unique_ptr<TSQLiteQuery> qr;
        if (!RunSQLite(dm_->Connection(), sql, true, qr, false, false) || qr->IsEmpty())
            return QStringLiteral("<none>");
        return qr->Fields(0).Value();
    }

    TestDir dir_;
    TGlobalVariables savedGV_;
    std::unique_ptr<TestInstallation> installation_;
    // Declared after the folder and the installation, so it is destroyed before them even if
    // TearDown did not get to reset it.
    std::unique_ptr<TDM> dm_;
    QStringList boxes_;
};

} // namespace

TEST_F(DataModuleTest, BuilderCatalogueReachesReadyAndWritesTheUseParameters)
{
    int connection = 0;
    makeCatalogue([&connection](TSQLiteConnection *cn) {
        // Each value is one that start-up has to correct: the edition becomes "Smt", and the
        // unreadable day is replaced by a number.
        SetIniParams(cn, {{QStringLiteral("Edition"), QStringLiteral("Std")},
                          {QStringLiteral("RemindCheckUpdatesEveryDays"), QStringLiteral("30")},
                          {QStringLiteral("LastCheckedUpdates"), QStringLiteral("not a day")}});
        // Three tasks with three different actions; only one of them may still have an action
        // after the start.
        AddTask(cn, {{QStringLiteral("name"), QStringLiteral("a")}, {QStringLiteral("ActionAfterTask"), QStringLiteral("logoff")}});
        AddTask(cn, {{QStringLiteral("name"), QStringLiteral("b")}, {QStringLiteral("ActionAfterTask"), QStringLiteral("close")}});
        AddTask(cn, {{QStringLiteral("name"), QStringLiteral("c")}, {QStringLiteral("ActionAfterTask"), QStringLiteral("shutdown")}});
        connection = AddConnection(cn, 4, QString());
        // The run-log index of earlier versions, replaced by the list's own.
        cn->ExecSQL(QStringLiteral("CREATE INDEX idx_Log_task_id ON Log (task_id, task_start)"));
    });
    int workerStarts = 0;
    TDMHooks hooks;
    hooks.startIconWorker = [&] { ++workerStarts; };
    hooks.screenSize = [] { return QSize(1920, 1080); };
    ASSERT_TRUE(start(hooks, {QStringLiteral("-minimize")})) << boxes_.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes_.isEmpty());
    EXPECT_EQ(workerStarts, 1);
    EXPECT_TRUE(dm_->Switches().minimize);
    EXPECT_EQ(GV.cnSQLite, dm_->Connection());

    const QString t = trace();
    int last = -1;
    // Each step must be found further on in the trace than the one before, which proves the order
    // and not just the presence. The closing bracket in the pattern keeps step 1 from matching
    // steps 10 to 14.
    for (int n = 0; n <= 14; ++n) {
        if (n == 12 || n == 13) // only with the system's icons
            continue;
        const int at = t.indexOf(QStringLiteral("DMCreate(%1)").arg(n));
        EXPECT_GT(at, last) << n;
        last = at;
    }
    EXPECT_TRUE(t.contains(QStringLiteral("not IsAssociatedIcons")));
    // The trace is a plain text file, so the catalogue key must not appear in it.
    EXPECT_FALSE(t.contains(kTestKey));

    EXPECT_EQ(GetParam(QStringLiteral("Edition"), QString()), QStringLiteral("Smt"));
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM Tasks WHERE ActionAfterTask IS NOT NULL")).toInt(), 1);
    EXPECT_EQ(GetParam(QStringLiteral("screen"), QString()), QStringLiteral("1920x1080"));
    EXPECT_EQ(GetParam(QStringLiteral("LastConnectedDate"), QString()), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_TRUE(GetParam(QStringLiteral("LastConnectedProgram"), QString()).startsWith(QStringLiteral("Varnok Backup Summit 7.1 (interface), Modified exe: ")));
    // The unreadable day counts as 0: the build date's day number replaces it.
    EXPECT_EQ(GetParam(QStringLiteral("LastCheckedUpdates"), QString()), QStringLiteral("45998"));
    EXPECT_FALSE(GetParam(QStringLiteral("FirstInstallationDay"), QString()).isEmpty());
    // Written to the file, not only in memory.
    EXPECT_EQ(value(QStringLiteral("SELECT value FROM Ini WHERE name='Edition'")).toString(), QStringLiteral("Smt"));

    // The task list is filled by this call and then counts the three tasks added above.
    dm_->RequeryTasks();
    ASSERT_NE(dm_->qrTasks(), nullptr);
    EXPECT_EQ(dm_->qrTasks()->RecordCount(), 3);

    // The lists' indexes are made after the upgrade, and the lists' reads use them:
    // the run-log list reads its index alone, never the rows with their texts.
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type='index' "
                                   "AND name LIKE 'idx_%' ORDER BY name)"))
                  .toString(),
              QStringLiteral("idx_Backups_log_id,idx_Backups_task_id,idx_Log_task_list"));
    std::unique_ptr<TSQLiteQuery> plan;
    ASSERT_TRUE(RunSQLite(dm_->Connection(),
                          QStringLiteral("EXPLAIN QUERY PLAN SELECT ") + FieldListWithoutBLOB_Log
                              + QStringLiteral(" FROM Log WHERE task_id=1 ORDER BY task_start"),
                          true, plan, false, false));
    // A single plan row means that there is no separate sorting step: the index already delivers
    // the rows in task_start order.
    ASSERT_EQ(plan->RecordCount(), 1);
    plan->First();
    EXPECT_TRUE(plan->FieldByName(QStringLiteral("detail")).AsString().contains(QStringLiteral("COVERING INDEX idx_Log_task_list")))
        << qPrintable(plan->FieldByName(QStringLiteral("detail")).AsString());

    // Saved connections are looked up in this catalogue while the module lives, and not after.
    EXPECT_EQ(LookupConnectionDataType(connection), std::optional<int>(4));
    // The id was kept in a local, so the same lookup can be repeated after the module is gone;
    // destroying the module has to withdraw the catalogue from the lookup.
    dm_.reset();
    EXPECT_EQ(LookupConnectionDataType(connection), std::nullopt);
}

TEST_F(DataModuleTest, GarbageMarksAreKeptWhileTheServiceShowsARun)
{
    makeCatalogue([](TSQLiteConnection *cn) { AddGarbage(cn, {{QStringLiteral("IsCreatingBackup"), 1}}); });
    {
        // Plays the running service through shared memory under this installation's suffix. It
        // lives in its own block and spans both starts, so only the status lines differ between
        // them.
        FakeService service(SharedMemorySuffix());
        service.create();
        // The first status line holds the running task and the second its state. Together, 7 and
        // STARTED tell start-up that a backup may still be using the marks; -1 and ENDED below
        // mean idle.
        service.setStatusLine(0, QStringLiteral("7"));
        service.setStatusLine(1, QStringLiteral("STARTED"));
        ASSERT_TRUE(start());
        EXPECT_EQ(value(QStringLiteral("SELECT IsCreatingBackup FROM Garbage")).toInt(), 1);
        EXPECT_TRUE(trace().contains(QStringLiteral("garbage marks kept")));
        // The second start works on the same file, whose mark the first one left set, so the
        // change to 0 comes from the idle status alone.
        dm_.reset();
        ClearParams();

        // The service idle: the marks of an interrupted run are cleared.
        service.setStatusLine(0, QStringLiteral("-1"));
        service.setStatusLine(1, QStringLiteral("ENDED"));
        ASSERT_TRUE(start());
        EXPECT_EQ(value(QStringLiteral("SELECT IsCreatingBackup FROM Garbage")).toInt(), 0);
    }
}

TEST_F(DataModuleTest, MissingCatalogueIsOfferedThenCreatedOrTheStartEnds)
{
    TDMHooks cancel;
    // False means that the user cancelled: the start ends without a box and without leaving a new
    // file behind.
    cancel.offerSelectSettingsFile = [] { return false; };
    EXPECT_FALSE(start(cancel));
    EXPECT_TRUE(trace().contains(QStringLiteral("OfferSelectSettingsFile cancelling. Exiting program..")));
    EXPECT_FALSE(QFile::exists(db()));
    EXPECT_TRUE(boxes_.isEmpty());

    TDMHooks skip;
    // True without a file having been put in place means going on without old settings, so
    // start-up creates the catalogue itself.
    skip.offerSelectSettingsFile = [] { return true; };
    ASSERT_TRUE(start(skip)) << boxes_.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(trace().contains(QStringLiteral("DMCreate(3): No tid. Creating new model (DBVer 1.4)")));
    // The new file begins as the 1.4 model and is upgraded during the same start, ending at the
    // program version that SetUp put into GV.AppVer.
    EXPECT_EQ(GetParam(QStringLiteral("DBVer"), QString()), QStringLiteral("7.1"));
    EXPECT_EQ(GetParam(QStringLiteral("RemindCheckUpdatesEveryDays"), QString()), QStringLiteral("30"));
    // No read bit for group or others may be left; the masked value is 0 only when both are off.
    EXPECT_EQ(QFileInfo(db()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST_F(DataModuleTest, PlainCatalogueIsEncryptedInPlace)
{
    makeCatalogue([](TSQLiteConnection *cn) { AddTask(cn, {{QStringLiteral("name"), QStringLiteral("kept")}}); });
    const QString plain = dir_.file(QStringLiteral("plain.tid"));
    // Makes an unencrypted catalogue by exporting a normal one with the sqlcipher tool into a
    // second file. The key contains an apostrophe, which has to be doubled inside the SQL literal.
    const CliResult exported = RunSqlcipherCli(
        db(), QStringLiteral("PRAGMA key = '%1';\nPRAGMA cipher = 'aes-128-cbc';\nATTACH DATABASE '%2' AS plain KEY '';\n"
                             "SELECT sqlcipher_export('plain');\nDETACH DATABASE plain;\n")
                  .arg(QString(kTestKey).replace(QLatin1Char('\''), QStringLiteral("''")), plain));
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    // QFile::rename does not overwrite an existing file, so the encrypted one has to go before the
    // plain copy can take its name.
    ASSERT_TRUE(QFile::remove(db()));
    ASSERT_TRUE(QFile::rename(plain, db()));

    ASSERT_TRUE(start()) << boxes_.join(QLatin1Char('\n')).toStdString();
    const QString t = trace();
    // Start-up first tries with the key and pauses four times before it tries without one, so the
    // plain file is recognised only after those attempts have failed.
    EXPECT_EQ(t.count(QStringLiteral("Warning: Next attempting")), 4);
    EXPECT_TRUE(t.contains(QStringLiteral("SetConnection_Settings (no encryption)")));
    EXPECT_TRUE(t.contains(QStringLiteral("Database not encrypted!")));
    EXPECT_TRUE(t.contains(QStringLiteral("Database has been encrypted successfully!")));
    EXPECT_EQ(value(QStringLiteral("SELECT name FROM Tasks")).toString(), QStringLiteral("kept"));

    // Reading with an independent tool shows the state of the file itself: without the key the
    // query must fail, and with it the task from before must come back.
    const CliResult noKey = RunSqlcipherCli(db(), QStringLiteral("SELECT count(*) FROM Tasks;\n"));
    EXPECT_NE(noKey.exitCode, 0);
    const CliResult withKey = RunSqlcipherCli(
        db(), QStringLiteral("PRAGMA key = 't3st''key';\nPRAGMA cipher = 'aes-128-cbc';\nSELECT name FROM Tasks;\n"));
    // (the tool also prints a notice about the cipher pragma)
    EXPECT_TRUE(withKey.out.trimmed().endsWith(QStringLiteral("\nkept"))) << withKey.out.toStdString();
    EXPECT_EQ(QFileInfo(db()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // The encrypted copy is made under a temporary name, and none may remain after success.
    EXPECT_EQ(QDir(dir_.path()).entryList({QStringLiteral("*.encrypting")}).size(), 0);
}

TEST_F(DataModuleTest, FilesThatStopTheStartWithTheirBox)
{
    // A file of the very first versions: ten attempts, four pauses, the
    // old-version box, its header bytes shown as text.
    dir_.write(QStringLiteral("VarnokBackup.tid"), QByteArray("\0\1\0\0Standard Jet DB", 19) + QByteArray(4096, '\0'));
    // The file was written with an explicit length of 19 for its header, because the text contains
    // zero bytes and would otherwise end at the first.
    EXPECT_FALSE(start());
    EXPECT_EQ(trace().count(QStringLiteral("Warning: Next attempting")), 4);
    EXPECT_EQ(trace().count(QStringLiteral("Warning: Unable to connect to \"VarnokBackup.tid\". i=")), 10);
    ASSERT_EQ(boxes_.size(), 1);
    // The box shows the first six bytes of the file: 00 01 00 00 as escapes, then "St" as it
    // stands.
    EXPECT_EQ(boxes_[0], QStringLiteral("Probably, the VarnokBackup.tid file is from very oldest version. st=\\x00\\x01\\x00\\x00St"));
}

// A file that is no readable catalogue says so with the engine's reason:
// never the old-version box with the file's bytes, never the write test's
// words about permissions.
TEST_F(DataModuleTest, DamagedOrForeignCatalogueIsNamedWithTheEnginesReason)
{
    // The make functions only describe the files; each runs inside the loop below, after the old
    // file has been removed. The reason is the piece of the engine's message that the box must
    // contain: readable databases without the Ini table differ from bytes that are no database at
    // all.
    const struct {
        const char *name;
        std::function<void()> make;
        const char *reason;
    } cases[] = {
        {"empty file", [&] { dir_.write(QStringLiteral("VarnokBackup.tid"), QByteArray()); }, "no such table: Ini"},
        {"another program's plain database",
         [&] {
             const QString plain = dir_.file(QStringLiteral("VarnokBackup.tid"));
             QProcess p;
             p.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), plain});
             p.waitForStarted();
             p.write("CREATE TABLE notes(x);\nINSERT INTO notes VALUES(1);\n");
             // The end of its input makes the tool finish, which the next line waits for.
             p.closeWriteChannel();
             ASSERT_TRUE(p.waitForFinished(60000));
             // Confirms that the tool left an unencrypted database, which is what this case is
             // about.
             ASSERT_TRUE(dir_.read(QStringLiteral("VarnokBackup.tid")).startsWith("SQLite format 3"));
         },
         "no such table: Ini"},
        {"foreign bytes",
         [&] { dir_.write(QStringLiteral("VarnokBackup.tid"), QByteArray("PK\3\4\x1b[2J\r\n\7", 11) + QByteArray(8192, '\xab')); },
         "not a database"},
        {"catalogue with flipped bits",
         [&] {
             makeCatalogue();
             QByteArray bytes = dir_.read(QStringLiteral("VarnokBackup.tid"));
             // Twenty bytes near the start are changed. XOR with a value other than 0 alters every
             // one of them, for example 00 becomes 5a, so the page no longer decrypts to a
             // database.
             for (int i = 40; i < 60; ++i)
                 bytes[i] = char(bytes[i] ^ 0x5a);
             dir_.write(QStringLiteral("VarnokBackup.tid"), bytes);
         },
         "not a database"},
    };
    // Before the catalogue names a language the box speaks the locale's,
    // without the text's number: every case in English, the first in Russian.
    const struct {
        int c;
        const char *locale;
        QString words;
    } runs[] = {{0, "en_US.UTF-8", QStringLiteral("is not a readable catalogue of the program")},
                {1, "en_US.UTF-8", QStringLiteral("is not a readable catalogue of the program")},
                {2, "en_US.UTF-8", QStringLiteral("is not a readable catalogue of the program")},
                {3, "en_US.UTF-8", QStringLiteral("is not a readable catalogue of the program")},
                {0, "ru_RU.UTF-8", QStringLiteral("не является читаемым каталогом программы")}};
    for (const auto &run : runs) {
        const auto &c = cases[run.c];
        SCOPED_TRACE(std::string(c.name) + " " + run.locale);
        // Set before the start and kept in a named variable, so the locale holds until the end of
        // this round.
        const LocaleEnv locale(run.locale);
        // Each case begins without a file; otherwise the sqlcipher tool would open whatever the
        // round before had left and add its table there.
        QFile::remove(db());
        boxes_.clear();
        c.make();
        EXPECT_FALSE(start());
        ASSERT_EQ(boxes_.size(), 1);
        EXPECT_TRUE(boxes_[0].contains(run.words)) << boxes_[0].toStdString();
        EXPECT_FALSE(boxes_[0].contains(QStringLiteral("[10280]"))) << boxes_[0].toStdString();
        EXPECT_TRUE(boxes_[0].contains(db())) << boxes_[0].toStdString();
        EXPECT_TRUE(boxes_[0].contains(QLatin1String(c.reason))) << boxes_[0].toStdString();
        EXPECT_FALSE(boxes_[0].contains(QStringLiteral("very oldest version")));
        EXPECT_FALSE(boxes_[0].contains(QStringLiteral("permissions")));
        // The "foreign bytes" case contains an escape character (1b) and a bell (07), which would
        // be caught here if the box quoted the file. Line breaks are allowed because the message
        // may have several lines.
        for (const QChar ch : boxes_[0]) // none of the file's control bytes
            EXPECT_TRUE(ch.unicode() >= 0x20 || ch == QLatin1Char('\n') || ch == QLatin1Char('\r')) << int(ch.unicode());
        dm_.reset();
        ClearParams();
    }
}

TEST_F(DataModuleTest, ReadOnlyCatalogueIsMadeWritable)
{
    makeCatalogue();
    // Owner read only: the start must add the missing write permission itself instead of stopping.
    ASSERT_EQ(::chmod(QFile::encodeName(db()).constData(), 0400), 0);
    ASSERT_TRUE(start()) << boxes_.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFileInfo(db()).permissions() & QFile::WriteOwner);
}

TEST_F(DataModuleTest, TraceFileLargerThanTheLimitIsStartedAnew)
{
    makeCatalogue();
    // The limit is 8388608 bytes and the comparison is strict: 9000000 is deleted, while a file of
    // exactly the limit is kept and written on.
    for (const auto &[size, deleted] : {std::pair{qint64(9 * 1000 * 1000), true}, std::pair{qint64(8388608), false}}) {
        QFile f(dir_.file(QStringLiteral("trace.log")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Sets the length without writing any content, which is enough because only the size
        // decides.
        f.resize(size);
        f.close();
        ASSERT_TRUE(start());
        const QString t = trace();
        EXPECT_EQ(t.contains(QStringLiteral("DMCreate(0): \"trace.log\" deleted")), deleted) << size;
        // The note about the deletion has to be the first line of the new file, so nothing of the
        // old one can stand before it.
        if (deleted)
            EXPECT_TRUE(t.section(QStringLiteral("\r\n"), 0, 0).endsWith(QStringLiteral("DMCreate(0): \"trace.log\" deleted")));
        else
            EXPECT_GT(QFileInfo(dir_.file(QStringLiteral("trace.log"))).size(), size);
        dm_.reset();
        ClearParams();
    }
}

TEST_F(DataModuleTest, TempFolderOnAMissingDriveIsReplaced)
{
    const QString usb = dir_.file(QStringLiteral("usb"));
    QDir().mkpath(usb);
    // Maps drive D to a folder in the test directory, as a removable disk. The table is read from
    // the variable on request, so every change of the variable or the folder is followed by a
    // refresh.
    qputenv("VARNOK_DRIVES", QStringLiteral("D=%1|BACKUP|removable").arg(usb).toUtf8());
    platform::RefreshDriveMappings();
    makeCatalogue([](TSQLiteConnection *cn) { SetIniParams(cn, {{QStringLiteral("TempFolder"), QStringLiteral("D:\\tmp\\")}}); });
    ASSERT_TRUE(start());
    // While the drive is present, the stored folder is left as it is.
    EXPECT_EQ(GetParam(QStringLiteral("TempFolder"), QString()), QStringLiteral("D:\\tmp\\"));
    dm_.reset();
    ClearParams();

    // Removing the folder plays the unplugged disk. The stored path then has no drive, and the
    // second start must switch to the folder named in the configuration.
    dir_.removeTree(usb);
    platform::RefreshDriveMappings();
    ASSERT_TRUE(start());
    const QString fallback = GetParam(QStringLiteral("TempFolder"), QString());
    // The parameter may be stored in the program's own path form, so both sides are turned into
    // canonical host paths before they are compared.
    EXPECT_EQ(QFileInfo(platform::ToHostPath(fallback)).canonicalFilePath(),
              QFileInfo(dir_.file(QStringLiteral("fallback"))).canonicalFilePath())
        << fallback.toStdString();
    EXPECT_EQ(QFileInfo(dir_.file(QStringLiteral("fallback"))).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // The drive table outlives this test, so the variable is removed and the table refreshed for
    // the tests that follow.
    qunsetenv("VARNOK_DRIVES");
    platform::RefreshDriveMappings();
}

// A new catalogue with the program's own default: the stored temporary
// folder is the folder start-up made, owner-only. A stored folder that is
// missing on a present disk is made at start.
TEST_F(DataModuleTest, TempFolderOfANewCatalogueExists)
{
    // Replaces the configuration from SetUp with one that names no fallback folder, so that the
    // program's default is used.
    dir_.write(QStringLiteral("VarnokBackup.conf"), QStringLiteral("[Settings]\nCatalogueKey=\"%1\"\n").arg(kTestKey).toUtf8());
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    // The default folder lies under the cache directory, so this keeps the test out of the user's
    // real one.
    qputenv("XDG_CACHE_HOME", dir_.file(QStringLiteral("cache")).toUtf8());
    TDMHooks create;
    create.offerSelectSettingsFile = [] { return true; };
    ASSERT_TRUE(start(create)) << boxes_.join(QLatin1Char('\n')).toStdString();
    const QString stored = GetParam(QStringLiteral("TempFolder"), QString());
    const QString made = dir_.file(QStringLiteral("cache/VarnokBackup"));
    EXPECT_EQ(QFileInfo(platform::ToHostPath(stored)).canonicalFilePath(), QFileInfo(made).canonicalFilePath())
        << stored.toStdString();
    EXPECT_EQ(QFileInfo(made).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    dm_.reset();
    ClearParams();

    // The catalogue now exists and names the folder, but the folder is gone. This start must keep
    // the stored value and create the folder again with the same permissions.
    dir_.removeTree(made);
    ASSERT_TRUE(start(create));
    EXPECT_EQ(GetParam(QStringLiteral("TempFolder"), QString()), stored);
    EXPECT_TRUE(QFileInfo(made).isDir());
    EXPECT_EQ(QFileInfo(made).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing, so isNull restores each of the two correctly.
    if (savedCache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", savedCache);
}

TEST(StartSwitches, WholeArgumentsOnly)
{
    // Upper case is accepted, and "-run" may carry a value after the equals sign. Neither "-quiet"
    // nor a path with "-q" inside it may count as the switch "-q", which works only as an argument
    // of its own.
    const TStartSwitches s = ParseStartSwitches({QStringLiteral("-Minimize"), QStringLiteral("-run=5;7"), QStringLiteral("-quiet"),
                                                 QStringLiteral("/opt/x-q/prog"), QStringLiteral("-startup")});
    EXPECT_TRUE(s.minimize);
    EXPECT_TRUE(s.run);
    EXPECT_TRUE(s.startup);
    EXPECT_FALSE(s.quiet);
    EXPECT_FALSE(s.progRestarted);
    EXPECT_TRUE(ParseStartSwitches({QStringLiteral("-q"), QStringLiteral("-progrestarted")}).quiet);
}

TEST_F(DataModuleTest, ImportedCatalogueIsCopiedWholeAndOwnerOnly)
{
    // The content is no catalogue, just 3 MiB of one letter, since the import copies the file
    // without needing to open it as a database. The source is readable by everyone, so the
    // narrower permissions of the copy must come from the import.
    const QString source = dir_.write(QStringLiteral("old/VarnokBackup.tid"), QByteArray(3 << 20, 'x'));
    ::chmod(QFile::encodeName(source).constData(), 0644);
    // An empty string means success; otherwise the return value is the error text.
    EXPECT_EQ(ImportSettingsFile(source), QString());
    EXPECT_EQ(dir_.read(QStringLiteral("VarnokBackup.tid")).size(), 3 << 20);
    EXPECT_EQ(QFileInfo(db()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_TRUE(trace().contains(QStringLiteral("The file has been copied successfully")));

    const QString error = ImportSettingsFile(dir_.file(QStringLiteral("old/missing.tid")));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.tid"))) << error.toStdString();
    // A failed import must leave the catalogue from the earlier one at its full size.
    EXPECT_EQ(dir_.read(QStringLiteral("VarnokBackup.tid")).size(), 3 << 20);
}

TEST_F(DataModuleTest, CatalogueHeldByAnotherProgramNamesItsHolder)
{
    makeCatalogue();
    QProcess holder;
    holder.start(TestBinDir() + QStringLiteral("/catalogue_helper"),
                 {QStringLiteral("lock"), db(), kTestKey, QStringLiteral("20000")});
    // Waits for the helper's first output, so that the start does not run ahead of the lock.
    ASSERT_TRUE(holder.waitForReadyRead(20000));
    // Not fatal, so that the holder is still killed below if the start unexpectedly succeeds.
    EXPECT_FALSE(start());
    holder.kill();
    holder.waitForFinished();
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].contains(QStringLiteral("locked"))) << boxes_[0].toStdString();
    EXPECT_TRUE(boxes_[0].contains(QStringLiteral("catalogue_helper"))) << boxes_[0].toStdString();
    EXPECT_FALSE(boxes_[0].contains(QStringLiteral("very oldest version")));
}

// Making the lists' indexes on a long run log takes a while, once: the busy
// panel tells it meanwhile, and a start that finds them made shows nothing.
TEST_F(DataModuleTest, MakingTheListIndexesShowsTheBusyPanel)
{
    // Drops the list indexes from the ready-made catalogue so that the start has to build them,
    // and adds a log row for them to cover.
    makeCatalogue([](TSQLiteConnection *cn) {
        const int task = AddTask(cn, {{QStringLiteral("name"), QStringLiteral("a")}});
        AddLog(cn, task, QStringLiteral("Info: a run"));
        for (const char *index : {"idx_Backups_task_id", "idx_Backups_log_id", "idx_Log_task_list"})
            RunSQLite(cn, QStringLiteral("DROP INDEX IF EXISTS ") + QLatin1String(index), true, false);
    });
    QStringList busy;
    QStringList indexesWhileShown;
    SetBusyPanelHandler({[&](bool, const QString &caption) { busy << QStringLiteral("on|") + caption; }, nullptr,
                         [&] {
                             busy << QStringLiteral("off");
                             // Looked up at the moment the panel is taken away, through the
                             // connection in GV: an index still missing then would mean that the
                             // panel went too early.
                             indexesWhileShown = MissingListIndexes(GV.cnSQLite);
                         }});
    ASSERT_TRUE(start()) << boxes_.join(QLatin1Char('\n')).toStdString();
    // Exactly one showing and one hiding, even though several indexes are made.
    EXPECT_EQ(busy.size(), 2) << busy.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(busy.value(0).contains(Tr(QStringLiteral("[10501]Подготовка базы данных к быстрому показу списков."))))
        << busy.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(busy.value(1), QStringLiteral("off"));
    EXPECT_TRUE(indexesWhileShown.isEmpty()) << "the panel goes when all are made";
    EXPECT_TRUE(MissingListIndexes(dm_->Connection()).isEmpty());

    busy.clear();
    // The same file is started again, this time with its indexes in place, so the panel must not
    // appear at all.
    dm_.reset();
    ASSERT_TRUE(start());
    EXPECT_TRUE(busy.isEmpty()) << busy.join(QLatin1Char('\n')).toStdString();
    // The handler refers to locals of this test, and the fixture's TearDown does not reset it, so
    // it is removed here.
    SetBusyPanelHandler({});
}
