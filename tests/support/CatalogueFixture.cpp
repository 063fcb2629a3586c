/*
 * Gives a test an encrypted catalogue file and two ways to look at it from outside: a second
 * connection of the program's own kind, and the sqlcipher command-line tool. SetUp puts the
 * installation's settings in place, shortens the retry pauses, then opens the connection and
 * publishes it in GV.cnSQLite; TearDown undoes this. The column helpers at the end bring a table
 * in a file and its definition in the schema into the same line format, so that the two can be
 * compared as lists.
 */
#include "support/CatalogueFixture.h"
#include "catalogue/schema/Schema.h"

#include <QRegularExpression>

#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/stores/IniFile.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/text/StrUtils.h"

#include <QFile>
#include <QProcess>

namespace {
// No column here is NOT NULL, so a test may insert rows with just the columns it cares about.
// SetUp runs the statements with a single ExecSQL call.
const char *const kSchema = R"(
CREATE TABLE Ini (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, value TEXT, comment TEXT);
CREATE TABLE Connections (id INTEGER PRIMARY KEY AUTOINCREMENT, DataType INTEGER, AccessParam TEXT, Description TEXT);
CREATE TABLE Tasks (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, SourceData TEXT, StoragePaths TEXT,
                    EmailNotifyConnection TEXT, TimeTable BLOB);
CREATE TABLE Backups (id INTEGER PRIMARY KEY AUTOINCREMENT, task_id INTEGER, SourceData TEXT, StoragePaths TEXT,
                      FilesList BLOB);
CREATE TABLE Log (id INTEGER PRIMARY KEY AUTOINCREMENT, task_id INTEGER, task_start REAL, log BLOB, status INTEGER);
CREATE TABLE Garbage (id INTEGER PRIMARY KEY AUTOINCREMENT, AccessParam TEXT);
)";
} // namespace

void CatalogueTest::SetUp()
{
    installation_ = std::make_unique<TestInstallation>(dir_);
    CatalogueRetries &r = CatalogueRetrySettings();
    // Back to the defaults first, so that whatever is not set below has its normal value.
    r = CatalogueRetries{};
    r.retryPauseMs = 1;
    r.locatePauseMs = 1;
    r.lookupErrorPauseMs = 1;
    r.lookupNotFoundPauseMs = 1;
    IniFileRetrySettings() = {5, 1};

    cn_ = std::make_unique<TSQLiteConnection>();
    cn_->Database = dbPath();
    SetConnection_Properties(cn_.get());
    // Checked before the file is opened: under another key the sqlcipher commands, which pass the
    // test key, could not read the catalogue. A failure here ends SetUp, and gtest skips the test
    // body but still runs TearDown.
    ASSERT_EQ(cn_->EncryptionKey, kTestKey);
    cn_->Connect();
    cn_->ExecSQL(QString::fromUtf8(kSchema));
    GV.cnSQLite = cn_.get();
    ClearParams();
}

void CatalogueTest::TearDown()
{
    // The global pointer is cleared before the connection it points to is freed; the installation
    // goes last, after the connection that took its settings.
    GV.cnSQLite = nullptr;
    cn_.reset();
    ClearParams();
    CatalogueRetrySettings() = CatalogueRetries{};
    IniFileRetrySettings() = IniFileRetries{};
    installation_.reset();
}

QStringList CatalogueTest::traceLines() const
{
    QStringList lines = QString::fromUtf8(dir_.read(QStringLiteral("trace.log"))).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Keeps what follows the first "]  ": "[x]  done" becomes "done". The cut is counted from that
    // mark, so a trace line is expected to have it.
    for (QString &l : lines)
        l = l.mid(l.indexOf(QStringLiteral("]  ")) + 3);
    return lines;
}

void CatalogueTest::clearTrace() const { QFile::remove(dir_.file(QStringLiteral("trace.log"))); }

std::unique_ptr<TSQLiteConnection> CatalogueTest::openSecond() const
{
    auto cn = std::make_unique<TSQLiteConnection>();
    cn->Database = dbPath();
    SetConnection_Properties(cn.get());
    cn->Connect();
    return cn;
}

QVariant CatalogueTest::scalar(const QString &sql) const
{
    auto cn = openSecond();
    std::unique_ptr<TSQLiteQuery> qr;
    if (!RunSQLite(cn.get(), sql, true, qr, false, false) || qr->RecordCount() == 0)
        return QVariant(QStringLiteral("<none>"));
    return qr->Fields(0).Value();
}

QString SqlcipherKeyCommands(const QString &key)
{
    // The key has to come before any statement that reads the file. InQuote makes it an SQL
    // literal, so a quote inside the key does not end it.
    return QStringLiteral("PRAGMA key = %1;\nPRAGMA cipher = 'aes-128-cbc';\n").arg(InQuote(key));
}

CliResult RunSqlcipherCli(const QString &file, const QString &commands)
{
    QProcess p;
    p.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), file});
    p.write(commands.toUtf8());
    // Closing the input lets the tool reach its end and exit; without it the wait below would run
    // to its limit of 30 s.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// The columns as the sqlcipher tool reports them: "name type notnull dflt pk".
QStringList CliTableColumns(const QString &file, const QString &table)
{
    const CliResult r = RunSqlcipherCli(file, QStringLiteral("PRAGMA key='t3st''key';\nPRAGMA cipher='aes-128-cbc';\n"
                                                             "PRAGMA table_info(%1);\n").arg(table));
    QStringList columns;
    for (const QString &line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('|'));
        // A table_info row has six fields, the first being the column's number, which is left out;
        // other output of the tool is passed over by the count. "0|id|INTEGER|0||1" becomes "id
        // INTEGER 0  1", with two blanks where the default is empty.
        if (f.size() == 6)
            columns << QStringList{f[1], f[2], f[3], f[4], f[5]}.join(QLatin1Char(' '));
    }
    return columns;
}

QStringList SchemaTableColumns(const TTableDef &t)
{
    static const QRegularExpression typeWord(QStringLiteral("^(INTEGER|TEXT|REAL|BLOB)"));
    // Takes the value with or without brackets: "DEFAULT 0" and "DEFAULT (0)" both give "0". It
    // stops at a blank or a bracket, so it suits defaults of one word. Without a default the field
    // stays empty, as in the tool's output.
    static const QRegularExpression deflt(QStringLiteral(R"(DEFAULT\s*\(?\s*([^)\s]+)\s*\)?)"));
    QStringList columns;
    for (const TColumnDef &c : t.columns) {
        const auto d = deflt.match(c.declared);
        columns << QStringList{c.name, typeWord.match(c.declared).captured(1),
                               c.declared.contains(QLatin1String("NOT NULL")) ? QStringLiteral("1") : QStringLiteral("0"),
                               d.hasMatch() ? d.captured(1) : QString(),
                               c.declared.contains(QLatin1String("PRIMARY KEY")) ? QStringLiteral("1") : QStringLiteral("0")}
                       .join(QLatin1Char(' '));
    }
    return columns;
}

