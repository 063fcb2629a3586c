// The schema upgrade: a new catalogue taken to the current schema, the
// version checks, the copy kept before an upgrade and the clean-up of old
// copies, a failing step rolled back, and the old ANSI texts.
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/engine/CatalogueSnapshot.h"
#include "catalogue/schema/CreateDatabase.h"
#include "catalogue/schema/OldTextConversion.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/schema/Schema.h"
#include "catalogue/schema/SchemaUpgrade.h"
#include "catalogue/schema/UpgradeSteps.h"
#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/StrUtils.h"
#include "support/CatalogueBuilder.h"
#include "support/FakeTranslation.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "support/CatalogueFixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {

// What the busy panel was asked to do.
struct PanelLog {
    // The handler drops its bool argument, so every caption request adds an entry here, whatever
    // that flag was.
    QStringList captions;
    QStringList footers;
    // Counts the closing calls, which lets a test show that the panel was closed exactly once,
    // also after a failed upgrade.
    int offs = 0;
};

// Gives an SQL expression that stores the text as raw windows-1251 bytes. The cast from a blob to
// TEXT leaves the bytes unchanged, so the column holds text that need not be valid UTF-8, as in an
// old catalogue. "Я" is byte DF and becomes CAST(X'df' AS TEXT). Since only hex digits are put in,
// apostrophes in the text need no doubling.
QString cp1251Literal(const QString &text)
{
    QStringEncoder enc("windows-1251");
    const QByteArray bytes = enc(text);
    return QStringLiteral("CAST(X'%1' AS TEXT)").arg(QString::fromLatin1(bytes.toHex()));
}

// Gives each test a temporary folder and resets the process-wide settings both before and after
// it, so no test sees the values of another. VersionTextsAreReadAndRefused calls TearDown and
// SetUp by hand for every case, so the pair must stay repeatable on one object.
class UpgradeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installation_ = std::make_unique<TestInstallation>(dir_);
        panel_ = PanelLog{};
        // Failing paths retry with pauses; one millisecond keeps those tests fast.
        CatalogueRetrySettings().retryPauseMs = 1;
        UpgradeSettingsRef() = UpgradeSettings{};
        UpgradeSettingsRef().copyConnectPauseMs = 1;
        // A null array means the variable was not set. TearDown relies on this to choose between
        // unsetting it and putting the old value back.
        savedXdg_ = qgetenv("XDG_DATA_HOME");
        // The desktop trash lives under this directory, so files moved to the trash land in
        // data/Trash of the test folder and not in the user's own trash.
        // OldCopiesGoAfterThirtyWholeDays counts them there.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.file(QStringLiteral("data"))));
        // The handlers capture this fixture, so TearDown has to remove them before the object is
        // gone.
        SetBusyPanelHandler({[this](bool, const QString &c) { panel_.captions << c; },
                             [this](const QString &t) { panel_.footers << t; }, [this] { ++panel_.offs; }});
        ClearParams();
    }
    void TearDown() override
    {
        SetBusyPanelHandler({});
        if (savedXdg_.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", savedXdg_);
        // The connection is released here so that the catalogue file can be removed and built anew
        // after a TearDown in the middle of a test.
        cn_.reset();
        ClearParams();
        UpgradeSettingsRef() = UpgradeSettings{};
        CatalogueRetrySettings() = CatalogueRetries{};
        installation_.reset();
    }

    QString cat() const { return dir_.file(QLatin1String(kCatalogueFileName)); }
    // A catalogue of an earlier version, its parameters loaded as the data
    // module loads them; dbVer replaces the stored version text.
    void atVersion(const QString &version, const QString &dbVer)
    {
        // The first argument decides which tables and columns are built, the second only the text
        // in Ini, so the two may disagree. The text is replaced before LoadParams, otherwise the
        // parameters in memory would still hold the version the builder wrote.
        cn_ = MakeCatalogueAtVersion(cat(), version);
        SetIniParams(cn_.get(), {{QStringLiteral("DBVer"), dbVer}});
        LoadParams(cn_.get());
    }
    // Returns the first field of the first row, or an invalid QVariant when there is no row.
    // toInt() turns both a missing row and a stored 0 into 0, so the numeric checks use count(*),
    // which returns a row even for an empty table.
    QVariant value(const QString &sql) const
    {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn_.get(), sql, true, qr, true, false);
        return qr->IsEmpty() ? QVariant() : qr->Fields(0).Value();
    }
    // Reads the table and not the loaded parameters, so a test can check the stored version and
    // the one in memory separately.
    QString storedVersion() const { return value(QStringLiteral("SELECT value FROM Ini WHERE name='DBVer'")).toString(); }
    // Lists directories only, in name order. A link to a directory counts as one, while a plain
    // file with a matching name does not.
    QStringList copyFolders() const
    {
        return QDir(dir_.path()).entryList({QStringLiteral("settings_ver_*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // Decodes the log as UTF-8, so a line still in windows-1251 would not match the Cyrillic text
    // a test looks for.
    QString trace() const { return QString::fromUtf8(dir_.read(QStringLiteral("trace.log"))); }

    TestDir dir_;
    std::unique_ptr<TestInstallation> installation_;
    std::unique_ptr<TSQLiteConnection> cn_;
    PanelLog panel_;
    QByteArray savedXdg_;
};

} // namespace

TEST_F(UpgradeTest, NewCatalogueReachesTheCurrentSchemaSilently)
{
    // An empty string means success. The file starts at schema 1.4, so the upgrade below runs
    // through the whole chain of steps.
    ASSERT_EQ(CreateDatabase_SQLite_14(cat()), QString());
    cn_ = OpenTestCatalogue(cat());
    LoadParams(cn_.get());
    // The last argument is true only in this test, for a catalogue that has just been created.
    // With it neither a copy folder nor any panel output is expected, though the trace is still
    // written.
    ASSERT_EQ(UpdateSQLite_IfNeeded(cn_.get(), cat(), true), QString());

    // Compares what the chain of steps built with the declared schema. A column added to just one
    // of the two fails here, with the table's name in the message.
    for (const TTableDef &t : CurrentSchemaTables())
        EXPECT_EQ(CliTableColumns(cat(), t.name), SchemaTableColumns(t)) << t.name.toStdString();
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn_.get(), QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"), true, qr, true,
              false);
    QStringList tables;
    for (qr->First(); !qr->Eof(); qr->Next())
        tables << qr->Fields(0).AsString();
    // The list is exact, so a work table left behind by a step would fail. SQLite itself makes
    // sqlite_sequence for AUTOINCREMENT tables, and it sorts last because lower-case letters
    // follow capitals.
    EXPECT_EQ(tables, QStringList({"Backups", "Connections", "Garbage", "Ini", "Log", "Tasks", "sqlite_sequence"}));

    // The expected parameters are those of creation, with one renamed on the way, and then those
    // added by upgrades. The additions go in second, so they win where a name occurs in both.
    QMap<QString, QString> want;
    for (const auto &[name, v] : CreationParameters())
        want.insert(name == QLatin1String("EmailContactIfError") ? QStringLiteral("ContactEmail") : name, v);
    for (const auto &[name, v] : UpgradeAddedParameters())
        want.insert(name, v);
    QMap<QString, QString> stored;
    // The map folds rows of the same name into one, so the rows are counted as well: a name stored
    // twice could leave the map equal but make the count one too high.
    int rows = 0;
    RunSQLite(cn_.get(), QStringLiteral("SELECT name, value FROM Ini"), true, qr, true, false);
    for (qr->First(); !qr->Eof(); qr->Next(), ++rows)
        stored.insert(qr->Fields(0).AsString(), qr->Fields(1).AsString());
    EXPECT_EQ(stored, want);
    EXPECT_EQ(rows, want.size());
    // The parameters in memory must follow the upgrade too, without another LoadParams.
    EXPECT_EQ(GetParam(QStringLiteral("DBVer"), QString()), QStringLiteral("7.1"));

    EXPECT_TRUE(copyFolders().isEmpty());
    EXPECT_TRUE(panel_.captions.isEmpty());
    EXPECT_TRUE(panel_.footers.isEmpty());
    EXPECT_TRUE(trace().contains(QStringLiteral("Convertation SQLite 1.4 -> 1.5")));
    EXPECT_TRUE(trace().contains(QStringLiteral("VACUUM-1 Database (restruct.UpdateSQLite): end")));
}

TEST_F(UpgradeTest, VersionTextsAreReadAndRefused)
{
    const QString later = QStringLiteral(
        "You can't run version 7.1 because the settings file \"VarnokBackup.tid\" has the later version ");
    // Each case gives the version whose tables are built, the version text stored and the text
    // expected afterwards. "6,5" is read as 6.5. "10.0" counts as later than 7.1, which a plain
    // text comparison would get wrong. "7.10" is neither equal to 7.1 nor later, but refused as a
    // version.
    const struct {
        const char *built, *dbVer;
        QString error; // empty: success; else the start of the error
        const char *after;
    } cases[] = {
        {"6.5", "6,5", QString(), "7.1"},
        {"7.1", "7.1", QString(), "7.1"},
        {"7.1", "7.2", later + QStringLiteral("7.2"), "7.2"},
        {"7.1", "10.0", later + QStringLiteral("10.0"), "10.0"},
        {"7.1", "", QStringLiteral("DBVer is empty!"), ""},
        {"7.1", "3.0", QStringLiteral("[9080]"), "3.0"},
        {"7.1", "7.10", QStringLiteral("[9080]"), "7.10"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dbVer);
        // Ends the SetUp made before the test body or by the previous pass. Each pass leaves a
        // fresh SetUp behind, which the framework's own TearDown then ends.
        TearDown();
        QFile::remove(cat());
        // The first case leaves this folder behind, and the next ones expect no copy at all.
        dir_.removeTree(QStringLiteral("settings_ver_6.5"));
        SetUp();
        atVersion(QLatin1String(c.built), QLatin1String(c.dbVer));
        const QString error = UpdateSQLite_IfNeeded(cn_.get(), cat(), false);
        // For these cases the marker only selects the check: the message must name the refused
        // version and the settings file. The other messages are compared in full.
        if (c.error.startsWith(QLatin1String("[9080]"))) {
            EXPECT_TRUE(error.contains(QLatin1String(c.dbVer)) && error.contains(QLatin1String("VarnokBackup.tid")))
                << error.toStdString();
        } else {
            EXPECT_EQ(error, c.error);
        }
        // A refused catalogue keeps its version text exactly as it was.
        EXPECT_EQ(storedVersion(), QLatin1String(c.after));
        // A catalogue built at 7.1 has no step to run, so neither a copy nor a caption may appear,
        // whether it is accepted or refused.
        const bool upgraded = QLatin1String(c.built) != QLatin1String("7.1");
        EXPECT_EQ(copyFolders(), upgraded ? QStringList{QStringLiteral("settings_ver_6.5")} : QStringList());
        EXPECT_EQ(panel_.captions.size(), upgraded ? 1 : 0);
    }
}

TEST_F(UpgradeTest, UpgradeKeepsACopyAndShowsItsProgress)
{
    // The caption is joined from these two texts, so supplying them here makes the expected string
    // exact.
    FakeTranslation en(QStringLiteral("en"), {{938, QStringLiteral("Updating the database structure")},
                                             {770, QStringLiteral("This may take some time")}});
    atVersion(QStringLiteral("6.5"), QStringLiteral("6.5"));
    // The task must survive all the steps. The CloudSettings row below has the opposite role: its
    // table is gone after the upgrade, so finding the row in the copy proves that the copy was
    // taken first.
    RunSQLite(cn_.get(),
              QStringLiteral("INSERT INTO Tasks (parent_id, sort, TaskType, name, IsScheduled, EmailNotifyType, "
                             "NetsendNotifyType, ScreenNotifyType) VALUES (-1, 0, 1, 'kept', 0, 0, 0, 0)"),
              true, false);
    RunSQLite(cn_.get(), QStringLiteral("INSERT INTO CloudSettings (TypePath, accessParam) VALUES (4, 'token')"), true,
              false);
    ASSERT_EQ(UpdateSQLite_IfNeeded(cn_.get(), cat(), false), QString());

    EXPECT_EQ(panel_.captions, QStringList{GV.AppNameVer + QStringLiteral(
                                               ": Updating the database structure This may take some time.")});
    EXPECT_EQ(panel_.offs, 1);
    QStringList steps;
    for (const QString &f : panel_.footers)
        if (f.startsWith(QLatin1String("Convertation SQLite ")))
            steps << f.mid(20);
    EXPECT_EQ(steps, QStringList({"6.5 -> 6.6", "6.6 -> 6.7", "6.7 -> 6.8", "6.8 -> 6.9", "6.9 -> 7.0", "7.0 -> 7.1"}));
    EXPECT_EQ(storedVersion(), QStringLiteral("7.1"));
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='CloudSettings'")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT name FROM Tasks")).toString(), QStringLiteral("kept"));

    // The copy is the catalogue as it was, readable with the key.
    const QString copy = dir_.file(QStringLiteral("settings_ver_6.5/VarnokBackup.tid"));
    const CliResult r = RunSqlcipherCli(copy, QStringLiteral("PRAGMA key='t3st''key';\nPRAGMA cipher='aes-128-cbc';\n"
                                                             "PRAGMA integrity_check;\n"
                                                             "SELECT value FROM Ini WHERE name='DBVer';\n"
                                                             "SELECT accessParam FROM CloudSettings;\n"));
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("ok\n6.5\ntoken\n"))) << r.out.toStdString() << r.err.toStdString();
    // Neither the group nor other users may read the copy.
    EXPECT_EQ(QFile(copy).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    // No part of the key may reach the log.
    EXPECT_FALSE(trace().contains(QLatin1String("t3st")));
}

TEST_F(UpgradeTest, SnapshotIsTheFileItselfByEitherCopy)
{
    cn_ = MakeTestCatalogue(cat(), CatalogueShape::Current);
    // Makes the file span many pages: an entry is 50 lines of 8 to 10 characters, about 94,500
    // characters over the 200 entries.
    for (int i = 0; i < 200; ++i)
        AddLog(cn_.get(), 1, QStringLiteral("line %1\r\n").arg(i).repeated(50));
    QFile original(cat());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    // Runs once with the kernel copy allowed and once without, giving copy-1.tid and copy-0.tid.
    // Both must match the original byte for byte.
    for (const bool kernel : {true, false}) {
        SetSnapshotKernelCopyAllowed(kernel);
        const QString copy = dir_.file(QStringLiteral("copy-%1.tid").arg(kernel));
        EXPECT_EQ(CopyCatalogueSnapshot(cn_.get(), copy, kernel), QString());
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // A plain truth check keeps a mismatch from printing two whole databases.
        EXPECT_TRUE(f.readAll() == bytes) << kernel;
    }
    // The switch is shared by the process, so it is put back for the tests that follow.
    SetSnapshotKernelCopyAllowed(true);
    // The connection goes on as before.
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM Log")).toInt(), 200);
}

TEST_F(UpgradeTest, SnapshotFailureChangesNothing)
{
    atVersion(QStringLiteral("6.5"), QStringLiteral("6.5"));
    // A file where the copy folder belongs: the folder cannot be made.
    dir_.write(QStringLiteral("settings_ver_6.5"), "in the way");
    const QString error = UpdateSQLite_IfNeeded(cn_.get(), cat(), false);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error backing up the settings file \"") + cat()))
        << error.toStdString();
    EXPECT_EQ(storedVersion(), QStringLiteral("6.5"));
    // The copy comes before the panel, so a failure there must show no caption.
    EXPECT_TRUE(panel_.captions.isEmpty());

    // A copy that cannot be written is reported and leaves nothing behind.
    EXPECT_NE(CopyCatalogueSnapshot(cn_.get(), dir_.file(QStringLiteral("missing/VarnokBackup.tid")), true), QString());
    EXPECT_FALSE(QDir(dir_.file(QStringLiteral("missing"))).exists());
    // Inside a transaction of its own the connection is not copied.
    cn_->StartTransaction();
    EXPECT_NE(CopyCatalogueSnapshot(cn_.get(), dir_.file(QStringLiteral("in-tx.tid")), false), QString());
    cn_->Rollback();
}

TEST_F(UpgradeTest, FailingStepRollsEverythingBack)
{
    atVersion(QStringLiteral("6.5"), QStringLiteral("6.5"));
    // The column that step 6.7 -> 6.8 adds is there already: that step fails
    // after two steps have changed the schema, the parameters and data.
    RunSQLite(cn_.get(), QStringLiteral("ALTER TABLE Tasks ADD COLUMN NeedCopyNTFS INTEGER NULL"), true, false);
    // This row must still be there after the rollback.
    AddGarbage(cn_.get());
    // With a limit of 0 the first VACUUM is skipped as too large, which the trace line below
    // confirms.
    UpgradeSettingsRef().VacuumRestrictMB_max = 0;
    const QString error = UpdateSQLite_IfNeeded(cn_.get(), cat(), false);
    EXPECT_TRUE(trace().contains(QStringLiteral("VACUUM-1 skipped_max, ")));
    EXPECT_TRUE(error.startsWith(QStringLiteral("<<< Error: UpdateSQLite. "))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("NeedCopyNTFS"))) << error.toStdString();

    EXPECT_EQ(storedVersion(), QStringLiteral("6.5"));
    // The parameters in memory are not part of the database transaction, so restoring the table
    // alone would leave a newer version here.
    EXPECT_EQ(GetParam(QStringLiteral("DBVer"), QString()), QStringLiteral("6.5"));
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM Garbage")).toInt(), 1);
    // Connections belongs to the current schema and CloudSettings to the old one, so counts of 0
    // and 1 show that the old set of tables is back.
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='Connections'")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='CloudSettings'")).toInt(), 1);
    EXPECT_EQ(panel_.captions.size(), 1);
    // The panel is closed on the failing path too.
    EXPECT_EQ(panel_.offs, 1);
    EXPECT_FALSE(cn_->InTransaction());
    // The connection is free again for the next statement.
    EXPECT_TRUE(RunSQLite(cn_.get(), QStringLiteral("DELETE FROM Garbage"), true, false));
}

TEST_F(UpgradeTest, OldCopiesGoAfterThirtyWholeDays)
{
    cn_ = MakeTestCatalogue(cat(), CatalogueShape::Current);
    LoadParams(cn_.get());
    for (const char *v : {"6.0", "6.1"})
        dir_.write(QStringLiteral("settings_ver_%1/VarnokBackup.tid").arg(QLatin1String(v)), "copy");
    // A link among the copies is never followed.
    dir_.write(QStringLiteral("elsewhere/VarnokBackup.tid"), "not a copy");
    ASSERT_TRUE(QFile::link(dir_.file(QStringLiteral("elsewhere")), dir_.file(QStringLiteral("settings_ver_link"))));

    const QDateTime made = QDateTime::currentDateTimeUtc();
    // The clock is replaced instead of the file dates. At 29 days and 23 hours only 29 whole days
    // have passed, so the copies stay; the second run, at 30 days and one minute, removes them.
    UpgradeSettingsRef().now = [made] { return made.addDays(29).addSecs(23 * 3600); };
    ASSERT_EQ(UpdateSQLite_IfNeeded(cn_.get(), cat(), false), QString());
    // Two copy folders and the link.
    EXPECT_EQ(copyFolders().size(), 3);

    UpgradeSettingsRef().now = [made] { return made.addDays(30).addSecs(60); };
    ASSERT_EQ(UpdateSQLite_IfNeeded(cn_.get(), cat(), false), QString());
    EXPECT_EQ(copyFolders(), QStringList{QStringLiteral("settings_ver_link")});
    EXPECT_EQ(dir_.read(QStringLiteral("elsewhere/VarnokBackup.tid")), QByteArray("not a copy"));
    // Both copies went to the trash and were not erased. They share one file name, so a count of 2
    // also shows that the second did not replace the first.
    EXPECT_EQ(QDir(dir_.file(QStringLiteral("data/Trash/files"))).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(trace().contains(QStringLiteral("UpdateSQLite_IfNeeded: The old settings file was deleted successfully \"")
                                 + dir_.file(QStringLiteral("settings_ver_6.0/VarnokBackup.tid")) + QLatin1Char('"')));
    EXPECT_TRUE(panel_.captions.isEmpty());
}

TEST_F(UpgradeTest, TextsOfOldCatalogueAreConvertedFromAnsi)
{
    // Version 2.3 lies before the change to Unicode texts, so its step has to convert them.
    atVersion(QStringLiteral("2.3"), QStringLiteral("2.3"));
    // The values cover an apostrophe inside a converted text, a NULL, an empty string and paths
    // with backslashes.
    RunSQLite(cn_.get(),
              QStringLiteral("INSERT INTO Tasks (parent_id, sort, TaskType, name, comment, SourceData, StoragePaths, "
                             "IsScheduled, EmailNotifyType, NetsendNotifyType, ScreenNotifyType, RaspisString) "
                             "VALUES (-1, 0, 1, %1, NULL, %2, '', 0, 0, 0, 0, %3)")
                  .arg(cp1251Literal(QStringLiteral("Архив 'дел'")), cp1251Literal(QStringLiteral("fullpath=C:\\Документы")),
                       cp1251Literal(QStringLiteral("Ежедневно"))),
              true, false);
    RunSQLite(cn_.get(),
              QStringLiteral("INSERT INTO Backups (task_id, StoragePaths, ThisBackupType, FilesCount, DataSize, IsArchive, "
                             "dtCreate, FailedCount, isCuttedInfo, BackupComment) VALUES (1, %1, 1, 0, '0', 0, 1, 0, 0, %2)")
                  .arg(cp1251Literal(QStringLiteral("fullpath=D:\\Копии")), cp1251Literal(QStringLiteral("Пятница"))),
              true, false);
    // This value is stored scrambled rather than as plain ANSI bytes, and is expected to be empty
    // after the upgrade.
    RunSQLite(cn_.get(), QStringLiteral("UPDATE Ini SET value=%1 WHERE name='p'").arg(InQuote(EncryptLightQK(QStringLiteral("пароль")))),
              true, false);
    RunSQLite(cn_.get(), QStringLiteral("INSERT INTO Ini (name, value) VALUES ('TempFolder', %1)")
                             .arg(cp1251Literal(dir_.file(QStringLiteral("Временные")))),
              true, false);
    // atVersion loaded the parameters before the rows above were written, so they are loaded
    // again.
    LoadParams(cn_.get());
    const QByteArray ini = QStringLiteral("[var]\r\nLang=ру\r\n").toUtf8();
    // Already UTF-8, so the language must come through unchanged.
    dir_.write(QStringLiteral("qk.ini"), ini);
    QFile log(dir_.file(QStringLiteral("trace.log")));
    // Adds a windows-1251 line to the log that the upgrade itself writes to, and closes the file
    // so the bytes are on disk before the conversion.
    ASSERT_TRUE(log.open(QIODevice::Append));
    log.write(QStringEncoder("windows-1251")(QStringLiteral("[01.01.2020 10:00:00.000]  Запуск\r\n")));
    log.close();

    // The texts as the conversion left them, before later steps rewrite
    // source lists and drop the old backups.
    QStringList converted;
    // The hook receives the version a step starts from, so the texts are taken once, after the
    // body of the 2.3 step. The four queries stand in the order of the list compared below.
    UpgradeSettingsRef().afterStepBody = [&](const QString &from) {
        if (from == QLatin1String("2.3"))
            for (const char *sql : {"SELECT SourceData FROM Tasks", "SELECT StoragePaths FROM Tasks",
                                    "SELECT BackupComment FROM Backups", "SELECT StoragePaths FROM Backups"})
                converted << value(QString::fromLatin1(sql)).toString();
    };
    ASSERT_EQ(UpdateSQLite_IfNeeded(cn_.get(), cat(), false), QString());
    EXPECT_EQ(value(QStringLiteral("SELECT name FROM Tasks")).toString(), QStringLiteral("Архив 'дел'"));
    EXPECT_EQ(converted, QStringList({"fullpath=C:\\Документы", "", "Пятница", "fullpath=D:\\Копии"}));
    // The empty string seen right after the conversion has become NULL by the end of the chain.
    EXPECT_TRUE(value(QStringLiteral("SELECT StoragePaths FROM Tasks")).isNull());
    EXPECT_EQ(value(QStringLiteral("SELECT RaspisString FROM Tasks")).toString(), QStringLiteral("Ежедневно"));
    EXPECT_EQ(GetParam(QStringLiteral("TempFolder"), QString()), dir_.file(QStringLiteral("Временные")));
    EXPECT_EQ(value(QStringLiteral("SELECT value FROM Ini WHERE name='p'")).toString(), QString());
    EXPECT_TRUE(QDir(dir_.file(QStringLiteral("Временные"))).exists());
    // The list is exact: a second folder created under a wrongly decoded name would fail here.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList({"settings_ver_2.3", "Временные"}));
    // The language moved from qk.ini into the parameters.
    EXPECT_EQ(dir_.read(QStringLiteral("qk.ini")), QByteArray("[var]\r\n"));
    EXPECT_EQ(GetParam(QStringLiteral("Lang"), QString()), QStringLiteral("ру"));
    EXPECT_TRUE(trace().contains(QStringLiteral("]  Запуск\r\n")));
    EXPECT_TRUE(trace().contains(QStringLiteral("Converting strings: ANSI to UNICODE")));
}

TEST(OldTexts, VersionsBeforeUnicodeTexts)
{
    const struct {
        const char *version;
        bool before;
    } cases[] = {{"1.4", true}, {"2.3", true}, {"4.0.0.1", true}, {"4.2.0.0", false}, {"6.5", false}, {"x.1", false}};
    for (const auto &c : cases)
        EXPECT_EQ(IsBeforeUnicodeTexts(QLatin1String(c.version)), c.before) << c.version;
}

TEST(OldTexts, SftpKeysGetTheirCurrentNames)
{
    // The read and write sizes map to the same new name, so a key can occur twice in the result.
    // The pairs are not merged, and values, order and unrelated keys such as Host stay as they
    // were.
    EXPECT_EQ(RenameOldSftpKeys(QStringLiteral("Host=h#ReadBlockSize=64#WriteBlockSize=64#SocketReceiveBufferSize=128"
                                               "#SocketSendBufferSize=128")),
              QStringLiteral("Host=h#BlockSize=64#BlockSize=64#SocketBufferSize=128#SocketBufferSize=128"));
}

TEST_F(UpgradeTest, TextFilesBecomeUtf8Once)
{
    QStringEncoder ansi("windows-1251");
    const QByteArray utf8Line = QStringLiteral("Lang=ру\r\n").toUtf8();
    const QByteArray ansiLine = ansi(QStringLiteral("Folder=C:\\Копии\r\n"));
    // One file holds both encodings, so the choice cannot be made for the file as a whole. The
    // bytes D1 80 D1 83 of "ру" would turn into four wrong characters if that line were converted
    // again.
    const QString file = dir_.write(QStringLiteral("mixed.txt"), "[var]\r\n" + ansiLine + utf8Line);
    ASSERT_EQ(ConvertFileAnsiToUtf8(file), QString());
    const QByteArray converted = "[var]\r\n" + QStringLiteral("Folder=C:\\Копии\r\n").toUtf8() + utf8Line;
    EXPECT_EQ(dir_.read(QStringLiteral("mixed.txt")), converted);
    // A second run finds valid UTF-8 and changes nothing.
    ASSERT_EQ(ConvertFileAnsiToUtf8(file), QString());
    EXPECT_EQ(dir_.read(QStringLiteral("mixed.txt")), converted);
    // A file that does not exist counts as success.
    EXPECT_EQ(ConvertFileAnsiToUtf8(dir_.file(QStringLiteral("absent.txt"))), QString());
}

TEST_F(UpgradeTest, CopyThatCannotBeOpenedEndsTheConversion)
{
    cn_ = MakeCatalogueAtVersion(cat(), QStringLiteral("2.3"));
    LoadParams(cn_.get());
    UpgradeSettingsRef().copyConnectAttempts = 3;
    // ConvertOldTexts is called directly, with only the connection and the copy's path filled in,
    // so no upgrade step runs around it.
    TUpgradeState u;
    u.cn = cn_.get();
    // 4096 bytes of "x" make a file that exists but is not a database, so every attempt to open it
    // fails.
    u.copyPath = dir_.write(QStringLiteral("broken.tid"), QByteArray(4096, 'x'));
    try {
        ConvertOldTexts(u);
        FAIL() << "no error";
    } catch (const QKError &e) {
        // Only the beginning is compared, because the text after E.Message comes from the failed
        // connection.
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("UpdateSQLite: Unable to connect to \"")
                                                           + u.copyPath + QStringLiteral("\", E.Message=\"")))
            << e.what();
    }
    const QString t = trace();
    // Three attempts give three warnings but only two announcements of a next attempt, since none
    // follows the last.
    EXPECT_EQ(t.count(QStringLiteral("Warning: Unable to connect to \"") + u.copyPath), 3);
    EXPECT_EQ(t.count(QStringLiteral("Warning: Next attempting connect to \"") + u.copyPath), 2);
}
