// The catalogue schema: creation of a new catalogue, the current tables of
// the test fixture, and saved-connection references resolved in a real file.
#include "support/CatalogueFixture.h"

#include "catalogue/schema/CreateDatabase.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/stores/SavedConnections.h"
#include "catalogue/schema/Schema.h"
#include "foundation/stored/ConnectionLookup.h"
#include "foundation/stored/StoredTexts.h"
#include "support/CatalogueBuilder.h"
#include "support/GoldenTexts.h"

#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <sqlite3.h>

namespace {

// Faults put into the engine: an automatic extension runs in every
// connection opened while it is registered (the fixture's own connection is
// open before). It fails the first opens asked for, and it refuses to create
// the table named.
std::atomic<int> g_opens{0};
// Opens still to be refused; each refused open uses one up, so with 2 the third open succeeds.
std::atomic<int> g_failOpens{0};
// Null means that no table is refused. Only the pointer is kept, so the text must outlive the
// faults; the tests pass string literals.
const char *g_refusedTable = nullptr;

// SQLite asks this while it prepares a statement. For the creation of a table the third argument
// is its name, and denying it makes that statement fail with "not authorized"; everything else is
// let through.
int refuseTable(void *, int action, const char *table, const char *, const char *, const char *)
{
    return action == SQLITE_CREATE_TABLE && g_refusedTable && qstrcmp(table, g_refusedTable) == 0 ? SQLITE_DENY
                                                                                                   : SQLITE_OK;
}

// Runs inside each open. Refused opens are counted too, so g_opens gives the number of attempts.
// The message is allocated with sqlite3_mprintf() because SQLite frees it itself.
int injectFaults(sqlite3 *db, char **error, const sqlite3_api_routines *)
{
    ++g_opens;
    if (g_failOpens > 0) {
        --g_failOpens;
        *error = sqlite3_mprintf("injected open failure");
        return SQLITE_CANTOPEN;
    }
    // The authorizer stays with the connection after the extension is cancelled; from then on it
    // allows everything, because the table name is null again.
    return sqlite3_set_authorizer(db, refuseTable, nullptr);
}

// Keeps the faults active for one block. The tests close that block before they open the file to
// inspect it, so their own connection is neither refused nor counted.
struct EngineFaults {
    EngineFaults(int failOpens, const char *refusedTable)
    {
        // The values are set before the registration, so the first open that runs the extension
        // already sees them.
        g_opens = 0;
        g_failOpens = failOpens;
        g_refusedTable = refusedTable;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(injectFaults));
    }
    // Cancels the extension first and then clears the values, also when a failed assertion leaves
    // the block early.
    ~EngineFaults()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(injectFaults));
        g_failOpens = 0;
        g_refusedTable = nullptr;
    }
};

// One column in the form that both sources can give: the running database and the declared schema.
// Lists of these are compared whole, so the order of the columns is checked too.
struct ColumnInfo {
    QString name, type;
    bool notNull;
    // Empty when there is no default; a null and an empty QString compare as equal, so the two
    // sources need not agree on which they use.
    QString dflt;
    bool pk;
    bool operator==(const ColumnInfo &) const = default;
};

// GoogleTest finds this by the type's namespace and uses it to show a differing column in readable
// form instead of raw bytes.
void PrintTo(const ColumnInfo &c, std::ostream *os)
{
    *os << c.name.toStdString() << ' ' << c.type.toStdString() << (c.notNull ? " NOT NULL" : "")
        << (c.dflt.isEmpty() ? "" : " DEFAULT " + c.dflt.toStdString()) << (c.pk ? " PK" : "");
}

QList<ColumnInfo> tableInfo(TSQLiteConnection *cn, const QString &table)
{
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn, QStringLiteral("PRAGMA table_info(%1)").arg(table), true, qr, true, false);
    QList<ColumnInfo> cols;
    for (qr->First(); !qr->Eof(); qr->Next())
        cols.append({qr->FieldByName(QStringLiteral("name")).AsString(), qr->FieldByName(QStringLiteral("type")).AsString(),
                     qr->FieldByName(QStringLiteral("notnull")).AsInteger() == 1,
                     qr->FieldByName(QStringLiteral("dflt_value")).AsString(), qr->FieldByName(QStringLiteral("pk")).AsInteger() == 1});
    return cols;
}

// What table_info reports for a column declared as the schema says.
ColumnInfo expected(const TColumnDef &c)
{
    // Takes just the type word at the start of the declaration, since table_info reports
    // constraints in other columns.
    static const QRegularExpression typeWord(QStringLiteral("^(INTEGER|TEXT|REAL|BLOB)"));
    // Accepts the default with or without brackets: "DEFAULT 0" and "DEFAULT (0)" both give "0",
    // which is how table_info reports them.
    static const QRegularExpression deflt(QStringLiteral(R"(DEFAULT\s*\(?\s*([^)\s]+)\s*\)?)"));
    const auto d = deflt.match(c.declared);
    return {c.name, typeWord.match(c.declared).captured(1), c.declared.contains(QStringLiteral("NOT NULL")),
            d.hasMatch() ? d.captured(1) : QString(), c.declared.contains(QStringLiteral("PRIMARY KEY"))};
}

// Ordered by id, so the rows come in the order they were inserted and can be compared directly
// with the list of creation parameters.
QList<QPair<QString, QString>> iniRows(TSQLiteConnection *cn)
{
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn, QStringLiteral("SELECT name, value FROM Ini ORDER BY id"), true, qr, true, false);
    QList<QPair<QString, QString>> rows;
    for (qr->First(); !qr->Eof(); qr->Next())
        rows.append({qr->Fields(0).AsString(), qr->Fields(1).AsString()});
    return rows;
}

// The plain byte order puts capitals before small letters, which is why sqlite_sequence comes last
// in the expected lists. SQLite makes that table itself once a table uses AUTOINCREMENT.
QStringList tableNames(TSQLiteConnection *cn)
{
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"), true, qr, true, false);
    QStringList names;
    for (qr->First(); !qr->Eof(); qr->Next())
        names << qr->Fields(0).AsString();
    return names;
}

class SchemaTest : public CatalogueTest {
protected:
    // Places the file in the test's own folder, so the tests can use fixed names without meeting
    // each other's files.
    QString file(const char *name) const { return dir_.file(QLatin1String(name)); }
};

} // namespace

TEST_F(SchemaTest, NewCatalogueAt14WithTheDefaultParameters)
{
    // Lets the first trace line be compared below; otherwise lines from the fixture's setup would
    // come before it.
    clearTrace();
    ASSERT_EQ(CreateDatabase_SQLite_14(file("new.tid")), QString());
    auto cn = OpenTestCatalogue(file("new.tid"));
    EXPECT_EQ(tableNames(cn.get()), QStringList({"Backups", "Ini", "Log", "Tasks", "sqlite_sequence"}));
    for (const QString &table : {QStringLiteral("Tasks"), QStringLiteral("Backups"), QStringLiteral("Log"), QStringLiteral("Ini")}) {
        // The schema describes the current tables, so only the columns that version 1.4 already
        // had are expected of a freshly created file.
        QList<ColumnInfo> want;
        for (const TColumnDef &c : CurrentSchemaTable(table).columns)
            if (c.since == QLatin1String("1.4"))
                want << expected(c);
        EXPECT_EQ(tableInfo(cn.get(), table), want) << table.toStdString();
    }
    // A fixed number guards against a mistake in the schema description itself, which the
    // comparison above would take over on both sides.
    EXPECT_EQ(tableInfo(cn.get(), QStringLiteral("Tasks")).size(), 29);
    EXPECT_EQ(iniRows(cn.get()), CreationParameters());

    const QStringList t = traceLines();
    ASSERT_GE(t.size(), 3);
    EXPECT_EQ(t.first(), QStringLiteral("CreateDatabase_SQLite_14 (begin)"));
    EXPECT_EQ(t.at(t.size() - 2), QStringLiteral("CreateDatabase_SQLite_14 (end)"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^Creation time: \d+ msec$)")).match(t.last()).hasMatch());

    // The sqlcipher tool opens it with the key and the cipher, and not without.
    const CliResult ok = RunSqlcipherCli(file("new.tid"), QStringLiteral("PRAGMA key='t3st''key';\nPRAGMA cipher='aes-128-cbc';\n"
                                                                           "SELECT value FROM Ini WHERE name='Edition';\n"));
    EXPECT_TRUE(ok.out.contains(QStringLiteral("Smt"))) << ok.err.toStdString();
    const CliResult plain = RunSqlcipherCli(file("new.tid"), QStringLiteral("SELECT count(*) FROM Ini;\n"));
    // Creation writes twelve parameters, so a "12" here would mean that the count worked without
    // the key.
    EXPECT_FALSE(plain.out.contains(QStringLiteral("12")));
}

TEST_F(SchemaTest, CreationThatCannotConnectGivesItsError)
{
    // SQLite can create a file but not the folders above it, so each attempt to connect fails.
    const QString err = CreateDatabase_SQLite_14(file("no/such/folder/new.tid"));
    EXPECT_TRUE(err.startsWith(QStringLiteral("<<< Error: CreateDatabase_SQLite (0). "))) << err.toStdString();
    // The failed creation must not make the missing folders on its own.
    EXPECT_FALSE(QFile::exists(file("no/such/folder/new.tid")));
}

TEST_F(SchemaTest, CreationConnectsWithinItsAttempts)
{
    // Two refused opens leave the third to succeed. With as many refusals as attempts no open gets
    // through, and the count shows that there is no extra attempt after the last.
    const struct {
        const char *file;
        int failures;
        int opens;
        bool created;
    } cases[] = {
        {"third.tid", 2, 3, true},
        {"never.tid", kCreateDatabaseAttempts, kCreateDatabaseAttempts, false},
    };
    for (const auto &c : cases) {
        QString err;
        {
            // Lives in a block of its own so that the faults are gone before the finished file is
            // opened for checking.
            EngineFaults faults(c.failures, nullptr);
            err = CreateDatabase_SQLite_14(file(c.file));
            EXPECT_EQ(g_opens, c.opens) << c.file;
        }
        if (!c.created) {
            // SQLite puts its own words in front of the extension's message, and the creation adds
            // its prefix before both.
            EXPECT_EQ(err, QStringLiteral("<<< Error: CreateDatabase_SQLite (0). automatic extension loading failed: "
                                          "injected open failure"));
            continue;
        }
        EXPECT_EQ(err, QString()) << c.file;
        auto cn = OpenTestCatalogue(file(c.file));
        EXPECT_EQ(tableNames(cn.get()), QStringList({"Backups", "Ini", "Log", "Tasks", "sqlite_sequence"}));
        EXPECT_EQ(iniRows(cn.get()), CreationParameters());
    }
}

// A creating statement that fails rolls the whole creation back: no table
// and no parameter, and the reason in the error text.
TEST_F(SchemaTest, FailedCreationLeavesNoHalfCatalogue)
{
    clearTrace();
    QString err;
    {
        EngineFaults faults(0, "Log"); // after Tasks and Backups
        err = CreateDatabase_SQLite_14(file("half.tid"));
    }
    // This prefix has no "(0)", unlike the one for a failed connection, so the two kinds of
    // failure can be told apart by their text.
    EXPECT_TRUE(err.startsWith(QStringLiteral("<<< Error: CreateDatabase_SQLite. "))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("not authorized"))) << err.toStdString();
    auto cn = OpenTestCatalogue(file("half.tid"));
    // The file itself is left behind and opens with the key, but it holds none of the tables that
    // were created before the refused one.
    EXPECT_EQ(tableNames(cn.get()), QStringList());
    EXPECT_TRUE(traceLines().contains(QStringLiteral("CreateDatabase_SQLite_14 (begin)")));
    // The closing line is written only on success, so a trace with a beginning and no end marks a
    // failed creation.
    EXPECT_FALSE(traceLines().contains(QStringLiteral("CreateDatabase_SQLite_14 (end)")));
}

TEST_F(SchemaTest, CurrentTablesColumnByColumnAndDefaults)
{
    auto cn = MakeTestCatalogue(file("current.tid"), CatalogueShape::Current);
    EXPECT_EQ(tableNames(cn.get()), QStringList({"Backups", "Connections", "Garbage", "Ini", "Log", "Tasks", "sqlite_sequence"}));
    // The counts are written out so that a column missing from both the schema description and the
    // table does not go unnoticed.
    const QList<QPair<QString, int>> counts = {{"Tasks", 68}, {"Backups", 19}, {"Log", 7}, {"Ini", 4}, {"Garbage", 11}, {"Connections", 4}};
    for (const auto &[table, count] : counts) {
        QList<ColumnInfo> want;
        for (const TColumnDef &c : CurrentSchemaTable(table).columns)
            want << expected(c);
        const QList<ColumnInfo> got = tableInfo(cn.get(), table);
        EXPECT_EQ(got.size(), count) << table.toStdString();
        EXPECT_EQ(got, want) << table.toStdString();
        // Columns given up in later versions must not survive in the current tables. The check is
        // made by name because the comparison above tells only that the table matches its
        // description.
        for (const auto &[obsoleteTable, columns] : ObsoleteColumns()) {
            if (obsoleteTable == table) {
                for (const ColumnInfo &c : got)
                    EXPECT_FALSE(columns.contains(c.name)) << c.name.toStdString();
            }
        }
    }

    // Flags without a value read 0.
    const int task = AddTask(cn.get(), {{"name", "Docs"}});
    const int garbage = AddGarbage(cn.get());
    std::unique_ptr<TSQLiteQuery> qr;
    // Written as plain SQL and not through AddTask(), which might fill in the two flags; here they
    // are left out, so the values read back come from the table.
    RunSQLite(cn.get(), QStringLiteral("INSERT INTO Tasks (parent_id, sort, TaskType, name, IsScheduled, EmailNotifyType, "
                                       "NetsendNotifyType, ScreenNotifyType) VALUES (-1, 9, 1, 'bare', 0, 0, 0, 0)"), true, false);
    RunSQLite(cn.get(), QStringLiteral("SELECT IsEnabled, SystemEventNotifyType FROM Tasks WHERE name='bare'"), true, qr, true, false);
    EXPECT_EQ(qr->Fields(0).AsInteger(), 0);
    EXPECT_EQ(qr->Fields(1).AsInteger(), 0);
    RunSQLite(cn.get(), QStringLiteral("SELECT IsTech FROM Garbage WHERE id=%1").arg(garbage), true, qr, true, false);
    EXPECT_EQ(qr->Fields(0).AsInteger(), 0);
    EXPECT_GT(task, 0);

    // The parameters of a new catalogue after its upgrade: the twelve of
    // creation, ContactEmail in place of EmailContactIfError, and the three
    // that the steps add (KoefMainFormAndPnlEmpty, nWaitSeconds_AppearDisk,
    // TipDetailedInfo).
    const auto rows = iniRows(cn.get());
    // Twelve at creation; the renamed parameter does not change the number, and three more make
    // 15. The count is taken from the rows, since the map below would hide a repeated name.
    EXPECT_EQ(rows.size(), 15);
    QMap<QString, QString> values;
    for (const auto &[n, v] : rows)
        values.insert(n, v);
    EXPECT_EQ(values.value(QStringLiteral("DBVer")), QStringLiteral("7.1"));
    EXPECT_EQ(values.value(QStringLiteral("Edition")), QStringLiteral("Smt"));
    EXPECT_TRUE(values.contains(QStringLiteral("ContactEmail")));
    EXPECT_FALSE(values.contains(QStringLiteral("EmailContactIfError")));
}

TEST_F(SchemaTest, FixtureRowsFromShortDescriptions)
{
    auto cn = MakeTestCatalogue(file("rows.tid"), CatalogueShape::Current);
    const int group = AddGroup(cn.get(), QStringLiteral("Nightly"));
    const int a = AddTask(cn.get(), {{"name", "A"}, {"parent_id", group}, {"BackupType", 2}});
    const int b = AddTask(cn.get(), {{"name", "B"}, {"parent_id", group}, {"IsEnabled", 0}});
    // The size is passed as text because 5000000000 does not fit a 32-bit int, whose largest value
    // is 2147483647. It is read back as text further down for the same reason.
    const int backup = AddBackup(cn.get(), a, {{"DataSize", "5000000000"}, {"IsArchive", 1}});
    const int log = AddLog(cn.get(), a, QStringLiteral("Info: copied 3 files\r\nError: one failed"), {{"backup_id", backup}});
    const int conn = AddConnection(cn.get(), ckSFTP, QStringLiteral("SFTPAddress=h#SFTPPort=22#SFTPlogin=u"), QStringLiteral("home"));
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn.get(), QStringLiteral("SELECT name, sort, TaskType FROM Tasks WHERE parent_id=%1 ORDER BY sort").arg(group), true, qr, true, false);
    // The next checks read the first row directly, so a missing row has to stop the test here.
    ASSERT_EQ(qr->RecordCount(), 2);
    EXPECT_EQ(qr->Fields(0).AsString(), QStringLiteral("A"));
    // Numbering inside a group starts at 0, so the task added first comes first.
    EXPECT_EQ(qr->Fields(1).AsInteger(), 0);
    RunSQLite(cn.get(), QStringLiteral("SELECT TaskType, BackupType FROM Tasks WHERE id=%1").arg(group), true, qr, true, false);
    EXPECT_EQ(qr->Fields(0).AsInteger(), 0);
    // A group has no backup type at all: the field is NULL, which is not the same as a type 0.
    EXPECT_TRUE(qr->Fields(1).IsNull());
    RunSQLite(cn.get(), QStringLiteral("SELECT DataSize FROM Backups WHERE id=%1").arg(backup), true, qr, true, false);
    EXPECT_EQ(qr->Fields(0).AsString(), QStringLiteral("5000000000"));
    RunSQLite(cn.get(), QStringLiteral("SELECT DataType, Description FROM Connections WHERE id=%1").arg(conn), true, qr, true, false);
    EXPECT_EQ(qr->Fields(0).AsInteger(), int(ckSFTP));
    EXPECT_EQ(qr->Fields(1).AsString(), QStringLiteral("home"));
    EXPECT_GT(b, a);
    EXPECT_GT(log, 0);
}

TEST_F(SchemaTest, SavedConnectionReferencesResolveInARealCatalogue)
{
    auto cn = MakeTestCatalogue(file("refs.tid"), CatalogueShape::Current);
    AddConnection(cn.get(), ckFTP, QStringLiteral("FTPAddress=ftp.example#FTPPort=21#FTPlogin=bob"), QString(), 7);
    // From here the parsers can ask this catalogue which kind of connection a stored reference
    // means; the texts below depend on it.
    InstallConnectionDataTypeLookup(cn.get());
    for (const GoldenSourceData &g : GoldenSourceDataTexts()) {
        QString access;
        TMassSourceData objects;
        // The variables are new for each text and the kind starts at -1, so a result left from the
        // previous text cannot pass for this one.
        int kind = -1;
        ParseSourceData(g.text, access, objects, kind);
        EXPECT_EQ(kind, g.kind) << g.name;
    }
    for (const GoldenStoragePaths &g : GoldenStoragePathsTexts()) {
        TMassStoragePath places;
        ParseStoragePaths(g.text, places);
        // The sizes must agree before the loop below uses one index for both lists.
        ASSERT_EQ(places.size(), g.places.size()) << g.name;
        for (qsizetype i = 0; i < places.size(); ++i)
            EXPECT_EQ(places[i].TypePath, g.places[i].TypePath) << g.name;
    }
    // The lookup is shared by the whole process and was installed with this test's connection, so
    // it is emptied before that connection goes away.
    SetConnectionDataTypeLookup({});
}
