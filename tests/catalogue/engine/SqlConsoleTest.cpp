// The SQL console's logic on a real catalogue: statement kinds, tables and
// templates, column widths, value texts, running statements, changing a
// value in its table and the access word.
#include "support/CatalogueFixture.h"
#include "support/CatalogueBuilder.h"
#include "support/QtPrinters.h"

#include "catalogue/engine/CompressedText.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "catalogue/engine/SqlConsole.h"
#include "foundation/text/ErrorContext.h"

#include <QFile>

namespace {

// Runs the console's functions against the fixture's catalogue without any window. The helpers
// cover what the tests repeat: getting a result set, adding a task and changing the configuration
// file.
class SqlConsoleTest : public CatalogueTest {
protected:
    // Starts from an empty pointer, so what comes back was made by this statement alone. A failure
    // is only recorded and the test goes on, so a caller that depends on the result should assert
    // it first.
    std::unique_ptr<TSQLiteQuery> open(const QString &sql)
    {
        std::unique_ptr<TSQLiteQuery> ds;
        const ConsoleRunResult r = RunConsoleStatement(cn_.get(), sql, ds);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        return ds;
    }
    // Returns the id of the new row, which the tests need to attach a log or to find the task
    // again.
    int addTask(const QString &name)
    {
        return InsertRow(cn_.get(), QStringLiteral("Tasks"), {}, {{QStringLiteral("name"), name}});
    }
    // Appends, so settings already in the file stay. The line break in front puts the setting on a
    // line of its own even when the file does not end with one. The file is closed on return, so
    // the text is on disk for the next read.
    void writeSetting(const QString &line)
    {
        QFile f(dir_.file(QStringLiteral("VarnokBackup.conf")));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(("\n" + line + "\n").toUtf8());
    }
};

} // namespace

TEST(SqlConsoleTexts, StatementKindsTablesTemplatesAndWidths)
{
    // The kind is decided by the first words in any letter case. "create table" counts but "create
    // index" does not, and a leading blank is enough to make an update look like a query.
    const QList<std::pair<QString, bool>> kinds = {
        {QStringLiteral("UPDATE Tasks SET name='a'"), true}, {QStringLiteral("delete from Log"), true},
        {QStringLiteral("Insert into Ini values(1)"), true}, {QStringLiteral("create table t(a)"), true},
        {QStringLiteral("ALTER TABLE t ADD b"), true},       {QStringLiteral("drop table t"), true},
        {QStringLiteral("PRAGMA integrity_check"), true},    {QStringLiteral("SELECT * FROM Tasks"), false},
        {QStringLiteral("create index i on t(a)"), false},   {QStringLiteral(" update t set a=1"), false},
    };
    for (const auto &[sql, exec] : kinds)
        EXPECT_EQ(IsConsoleExecStatement(sql), exec) << sql.toStdString();

    // SQLite's own sqlite_sequence is left out of the list, and the remaining names keep their
    // order.
    EXPECT_EQ(ConsoleTables({QStringLiteral("Backups"), QStringLiteral("sqlite_sequence"), QStringLiteral("Tasks")}),
              QStringList({QStringLiteral("Backups"), QStringLiteral("Tasks")}));
    EXPECT_EQ(ConsoleTableSelect(QStringLiteral("Tasks")), QStringLiteral("SELECT * FROM Tasks"));
    // The templates are meant to be completed by hand, so the places for the value and the id are
    // left open.
    EXPECT_EQ(ConsoleTemplates(QStringLiteral("Tasks")),
              QStringList({QStringLiteral("UPDATE Tasks SET field=  WHERE id="),
                           QStringLiteral("DELETE FROM Tasks WHERE id=")}));
    // A name is quoted only when it needs it; "Tasks" above stays bare.
    EXPECT_EQ(ConsoleTableSelect(QStringLiteral("a b")), QStringLiteral("SELECT * FROM \"a b\""));

    // One pixel per character: the name "id" gives 2 + 5 + 10; a value with
    // several lines counts by its first line only; nothing is wider than 800.
    const auto width = [](const QString &t) { return int(t.size()); };
    // The first line of the second value has 25 characters. Counting the whole value would make
    // the column far wider than the 30 expected below.
    const QStringList values = {QStringLiteral("abc"), QStringLiteral("0123456789012345678901234\r\nlonger second line xxxxxxxx")};
    // With no rows the name alone decides: its 17 and 5 more give 22.
    EXPECT_EQ(ConsoleColumnWidth(QStringLiteral("id"), 0, [](int) { return QString(); }, width), 22);
    // The longest first line, 25 characters, exceeds the name's 17, and with 5 more it gives 30.
    EXPECT_EQ(ConsoleColumnWidth(QStringLiteral("id"), 2, [&](int r) { return values[r]; }, width), 30);
    EXPECT_EQ(ConsoleColumnWidth(QStringLiteral("name"), 1, [](int) { return QString(2000, u'x'); }, width),
              kConsoleMaxColumnWidth);

    // Shared by the calls below on purpose: it is true after the BLOB and must be false again
    // after the number, so the function has to write it in both cases and not only set it.
    bool blob = false;
    EXPECT_EQ(ConsoleValueText(QVariant(), blob), QStringLiteral("<NULL>"));
    EXPECT_FALSE(blob);
    EXPECT_EQ(ConsoleValueText(QVariant(QByteArray("x")), blob),
              QStringLiteral("<BLOB>. Click \"Uncompress\" to display all the text."));
    EXPECT_TRUE(blob);
    EXPECT_EQ(ConsoleValueText(QVariant(qint64(5)), blob), QStringLiteral("5"));
    EXPECT_FALSE(blob);
    // A cell in the grid shows NULL as nothing, while the value view spells it out as <NULL>.
    EXPECT_EQ(ConsoleCellText(QVariant()), QString());
    EXPECT_EQ(ConsoleCellText(QVariant(QByteArray("x"))), QStringLiteral("(BLOB)"));
}

TEST_F(SqlConsoleTest, QueriesReplaceTheResultAndFailuresKeepIt)
{
    addTask(QStringLiteral("first"));
    std::unique_ptr<TSQLiteQuery> ds = open(QStringLiteral("SELECT * FROM Tasks"));
    ASSERT_TRUE(ds);
    EXPECT_EQ(ds->RecordCount(), 1);
    // The address is remembered to check identity: after a failure the very same object must still
    // be there, not an equal one built anew.
    TSQLiteQuery *kept = ds.get();

    // Puts an old text where the runner leaves its messages, to show that the console reports the
    // reason of this failure and not what was lying there.
    CriticalError.HiddenText = QStringLiteral("an older failure");
    ConsoleRunResult r = RunConsoleStatement(cn_.get(), QStringLiteral("SELECT * FROM NoSuchTable"), ds);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("no such table"))) << r.error.toStdString();
    EXPECT_FALSE(r.error.contains(QStringLiteral("older")));
    EXPECT_EQ(ds.get(), kept);

    r = RunConsoleStatement(cn_.get(), QStringLiteral("PRAGMA integrity_check"), ds);
    EXPECT_TRUE(r.ok && r.executed);
    EXPECT_EQ(ds.get(), kept);

    // Extension loading stays off.
    r = RunConsoleStatement(cn_.get(), QStringLiteral("SELECT load_extension('/nonexistent/x')"), ds);
    EXPECT_FALSE(r.ok);
    // SQLite refuses the function before it looks at the path, so the made-up file plays no part.
    // Any other message would mean that loading had been attempted.
    EXPECT_TRUE(r.error.contains(QStringLiteral("not authorized"))) << r.error.toStdString();
    EXPECT_EQ(ds.get(), kept);
}

TEST_F(SqlConsoleTest, AChangedValueAndARecompressedLogReadBackInTheTool)
{
    const int task = addTask(QStringLiteral("old name"));
    // Written without a line break at the end; the text read back below has one added.
    const int log = AddLog(cn_.get(), task, QStringLiteral("line one\r\nline two"));

    // The id is selected along with the name because the change needs it to address the row;
    // without it the update is refused.
    std::unique_ptr<TSQLiteQuery> ds = open(QStringLiteral("SELECT name, id FROM Tasks"));
    // The value is bound: quotes in it are data.
    EXPECT_EQ(UpdateConsoleValue(cn_.get(), *ds, 0, 0, QStringLiteral("new 'name'"), false), QString());
    // The open result shows the new value without running the query again.
    EXPECT_EQ(ds->Cell(0, 0).toString(), QStringLiteral("new 'name'"));

    ds = open(QStringLiteral("SELECT * FROM Log"));
    const int logColumn = ds->FieldIndex(QStringLiteral("log"));
    ASSERT_TRUE(IsConsoleBlobColumn(*ds, logColumn));
    QString text, error;
    ASSERT_TRUE(ConsoleUncompress(ds->Cell(0, logColumn), text, error)) << error.toStdString();
    EXPECT_EQ(text, QStringLiteral("line one\r\nline two\r\n"));
    // The last argument is true because this column holds compressed text: the new value has to be
    // compressed before it is stored.
    EXPECT_EQ(UpdateConsoleValue(cn_.get(), *ds, 0, logColumn, QStringLiteral("changed\r\n"), true), QString());

    // Reads the file with a separate program, so the values must really have reached the database
    // and not just the open result. The log is fetched as hex because raw compressed bytes would
    // not survive the text output.
    const CliResult cli = RunSqlcipherCli(
        dbPath(), SqlcipherKeyCommands(kTestKey) + QStringLiteral("SELECT name FROM Tasks WHERE id=%1;\nSELECT hex(log) FROM Log WHERE id=%2;")
                      .arg(task)
                      .arg(log));
    ASSERT_EQ(cli.exitCode, 0) << cli.err.toStdString();
    QStringList lines = cli.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << cli.out.toStdString();
    // Commands that set the key may print lines of their own first, so only the last two lines are
    // taken as the answers.
    lines = lines.mid(lines.size() - 2);
    EXPECT_EQ(lines[0], QStringLiteral("new 'name'"));
    QString stored;
    // Undoes the hex and then the compression; an empty error and the exact text show that the
    // stored form is one the program can read.
    ZLibDecompressString(QByteArray::fromHex(lines[1].toLatin1()), stored, error);
    EXPECT_EQ(error, QString());
    EXPECT_EQ(stored, QStringLiteral("changed\r\n"));
}

TEST_F(SqlConsoleTest, ChangesOutsideOneTableAndBrokenBlobsAreRefused)
{
    const int task = addTask(QStringLiteral("t"));
    AddLog(cn_.get(), task, QStringLiteral("x"));
    // Each query breaks one condition: the first joins two tables, the second has no id column,
    // and the third has no table behind its value. The second string is a fragment that the
    // refusal must contain.
    const QList<std::pair<QString, QString>> refused = {
        {QStringLiteral("SELECT t.name, l.status FROM Tasks t JOIN Log l ON l.task_id=t.id"), QStringLiteral("one table")},
        {QStringLiteral("SELECT name FROM Tasks"), QStringLiteral("row id")},
        {QStringLiteral("SELECT 1+1 AS two"), QStringLiteral("one table")},
    };
    for (const auto &[sql, why] : refused) {
        std::unique_ptr<TSQLiteQuery> ds = open(sql);
        const QString error = UpdateConsoleValue(cn_.get(), *ds, 0, 0, QStringLiteral("v"), false);
        EXPECT_TRUE(error.contains(why)) << sql.toStdString() << ": " << error.toStdString();
    }
    QString text, error;
    // Bytes that are not a zlib stream give false and a reason, and no partial text.
    EXPECT_FALSE(ConsoleUncompress(QVariant(QByteArray("not zlib")), text, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(SqlConsoleTest, OnlyTheConfiguredWordOpensTheConsole)
{
    // With nothing configured the built-in word applies. The comparison heeds letter case, and an
    // empty entry does not open the console.
    EXPECT_TRUE(IsDebugSQLAccessWord(QStringLiteral("vexlomar")));
    EXPECT_FALSE(IsDebugSQLAccessWord(QStringLiteral("Vexlomar")));
    EXPECT_FALSE(IsDebugSQLAccessWord(QString()));
    // The new setting is picked up by the next call without a restart, and it replaces the
    // built-in word instead of adding a second one.
    writeSetting(QStringLiteral("DebugSQLAccessWord=other word"));
    EXPECT_TRUE(IsDebugSQLAccessWord(QStringLiteral("other word")));
    EXPECT_FALSE(IsDebugSQLAccessWord(QStringLiteral("vexlomar")));
}
