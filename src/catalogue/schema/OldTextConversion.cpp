/*
 * Turns the ANSI texts of an old catalogue into Unicode during the upgrade. Raw bytes are read
 * from a copy of the database, decoded, and written to the row with the same id in the catalogue
 * being upgraded, so the ids of both must still match. Tasks, backups and parameters go through
 * one connection to the copy; the settings file and the trace log are queued to be converted after
 * the commit. Files are handled line by line, since old and new lines may be mixed in them.
 */
#include "catalogue/schema/OldTextConversion.h"
#include "catalogue/engine/BlobText.h"
#include "catalogue/stores/IniFile.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/schema/UpgradeSteps.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/AtomicFileWriter.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/StrUtils.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QThread>
#include <sys/stat.h>

namespace {

// Opens the copy with the key and cipher of the main connection, using a new object for each
// attempt. The pause comes between attempts; when the last permitted one fails, its message goes
// into a QKError that stops the conversion.
std::unique_ptr<TSQLiteConnection> connectToCopy(const TUpgradeState &u)
{
    const UpgradeSettings &s = UpgradeSettingsRef();
    for (int attempt = 1;; ++attempt) {
        auto copy = std::make_unique<TSQLiteConnection>();
        copy->Database = u.copyPath;
        copy->EncryptionKey = u.cn->EncryptionKey;
        copy->Cipher = u.cn->Cipher;
        try {
            copy->Connect();
            return copy;
        } catch (const std::exception &e) {
            const QString message = QString::fromUtf8(e.what());
            TraceLog(QStringLiteral("Warning: Unable to connect to ") + InDoubleQuotes(u.copyPath) + QStringLiteral(". i=%1").arg(attempt)
                     + QStringLiteral(", E.Message=") + InDoubleQuotes(message) + QLatin1Char('.'));
            if (attempt >= s.copyConnectAttempts)
                throw QKError(QStringLiteral("UpdateSQLite: Unable to connect to ") + InDoubleQuotes(u.copyPath)
                              + QStringLiteral(", E.Message=") + InDoubleQuotes(message) + QLatin1Char('.'));
        }
        TraceLog(QStringLiteral("Warning: Next attempting connect to ") + InDoubleQuotes(u.copyPath));
        QThread::msleep(s.copyConnectPauseMs);
    }
}

QSet<QString> columnsOf(TSQLiteConnection *cn, const QString &table)
{
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn, QStringLiteral("PRAGMA table_info(") + InQuote(table) + QLatin1Char(')'), true, qr, true, false);
    QSet<QString> names;
    for (qr->First(); !qr->Eof(); qr->Next())
        names.insert(qr->FieldByName(QStringLiteral("name")).AsString());
    return names;
}

// The rows of a table of the copy with the wanted text columns (those the
// copy has) as their raw bytes: the engine would take them for UTF-8.
std::unique_ptr<TSQLiteQuery> readRaw(TSQLiteConnection *copy, const QString &table, const QStringList &wanted,
                                      QStringList &present)
{
    // A catalogue of an early version may lack some of the wanted columns, and naming one of them
    // would make the whole SELECT fail. The caller learns from present which ones were read.
    const QSet<QString> columns = columnsOf(copy, table);
    QStringList select{QStringLiteral("id")};
    present.clear();
    for (const QString &c : wanted)
        if (columns.contains(c)) {
            present << c;
            // The alias keeps the column's own name, so that the field can still be found by it
            // after the cast.
            select << QStringLiteral("CAST(%1 AS BLOB) AS %1").arg(SQLName(c));
        }
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(copy, QStringLiteral("SELECT %1 FROM %2").arg(select.join(QStringLiteral(", ")), SQLName(table)), true, qr,
              true, false);
    return qr;
}

// False stands for NULL and leaves text untouched, so callers skip the column and its NULL stays.
// An empty value that is not NULL counts as a text and is written back.
bool rawText(const TSQLiteQuery &qr, const QString &column, QString &text)
{
    const TSQLiteField f = qr.FieldByName(column);
    if (f.IsNull())
        return false;
    text = DecodeAnsi(f.AsBytes());
    return true;
}

// Source and destination lists go as statement parameters (empty: NULL).
void writeLists(TUpgradeState &u, const TSQLiteQuery &qr, const QString &table, const QString &where)
{
    for (const QString &column : {QStringLiteral("SourceData"), QStringLiteral("StoragePaths")}) {
        QString text;
        // FieldIndex is asked first because readRaw leaves out columns the copy does not have.
        if (qr.FieldIndex(column) >= 0 && rawText(qr, column, text))
            UpdateBlobText(u.cn, table, column, where, text, false);
    }
}

void convertTasks(TUpgradeState &u, TSQLiteConnection *copy)
{
    // These columns are written as quoted literals within a single UPDATE per row; the two lists
    // are added to the query below but go through writeLists.
    const QStringList literalColumns = {QStringLiteral("name"),         QStringLiteral("comment"),
                                        QStringLiteral("TemplateNaming"), QStringLiteral("CondPath"),
                                        QStringLiteral("App"),          QStringLiteral("ExecuteCommand_1"),
                                        QStringLiteral("ExecuteCommand_2"), QStringLiteral("RaspisString"),
                                        QStringLiteral("AppendToTemplateNaming"), QStringLiteral("Subject")};
    QStringList present;
    auto qr = readRaw(copy, QStringLiteral("Tasks"),
                      literalColumns + QStringList{QStringLiteral("SourceData"), QStringLiteral("StoragePaths")}, present);
    for (qr->First(); !qr->Eof(); qr->Next()) {
        const QString where = QStringLiteral("id=%1").arg(qr->FieldByName(QStringLiteral("id")).AsLargeInt());
        QStringList assignments;
        for (const QString &c : literalColumns) {
            QString text;
            if (present.contains(c) && rawText(*qr, c, text))
                assignments << c + QLatin1Char('=') + InQuote(text);
        }
        // When every column of the row is NULL or absent there is nothing to set, and an UPDATE
        // with an empty SET list would be a syntax error.
        if (!assignments.isEmpty())
            RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET ") + assignments.join(QStringLiteral(", "))
                                 + QStringLiteral(" WHERE ") + where);
        writeLists(u, *qr, QStringLiteral("Tasks"), where);
    }
}

void convertBackups(TUpgradeState &u, TSQLiteConnection *copy)
{
    QStringList present;
    auto qr = readRaw(copy, QStringLiteral("Backups"),
                      {QStringLiteral("BackupComment"), QStringLiteral("SourceData"), QStringLiteral("StoragePaths")},
                      present);
    for (qr->First(); !qr->Eof(); qr->Next()) {
        const QString where = QStringLiteral("id=%1").arg(qr->FieldByName(QStringLiteral("id")).AsLargeInt());
        QString comment;
        if (present.contains(QStringLiteral("BackupComment")) && rawText(*qr, QStringLiteral("BackupComment"), comment))
            RunUpgradeSQL(u, QStringLiteral("UPDATE Backups SET BackupComment=") + InQuote(comment)
                                 + QStringLiteral(" WHERE ") + where);
        writeLists(u, *qr, QStringLiteral("Backups"), where);
    }
}

void convertParams(TUpgradeState &u, TSQLiteConnection *copy)
{
    std::unique_ptr<TSQLiteQuery> qr;
    // The cast keeps the engine from treating the value as UTF-8, and the order by id makes the
    // first row of a name the one with the lowest id.
    RunSQLite(copy, QStringLiteral("SELECT name, CAST(value AS BLOB) AS value FROM Ini ORDER BY id"), true, qr, true,
              false);
    QHash<QString, QString> values; // the first row of a name counts
    for (qr->First(); !qr->Eof(); qr->Next()) {
        const QString name = qr->Fields(0).AsString();
        if (!values.contains(name))
            values.insert(name, DecodeAnsi(qr->Fields(1).AsBytes()));
    }
    // These three are rewritten whenever a row exists, even with an empty value, while the two
    // names after them are skipped when empty.
    for (const char *name : {"TempFolder", "LastLocalStoragePath", "DuplicateSettingsFolder"})
        if (values.contains(QLatin1String(name)))
            SetUpgradeParam(u, QLatin1String(name), values.value(QLatin1String(name)));
    for (const char *name : {"q", "a"})
        if (!values.value(QLatin1String(name)).isEmpty())
            SetUpgradeParam(u, QLatin1String(name), values.value(QLatin1String(name)));
    // A password scrambled from ANSI text cannot be typed in again: the
    // program is left without one.
    const QString p = values.value(QStringLiteral("p"));
    if (!p.isEmpty()) {
        // ASCII characters have the same bytes in ANSI and UTF-8, so a password made of them alone
        // keeps working and its row is left alone. A single character from 128 up is enough to
        // clear it.
        const QString plain = DecryptLightQK(p);
        if (std::any_of(plain.begin(), plain.end(), [](QChar c) { return c.unicode() >= 128; }))
            SetUpgradeParam(u, QStringLiteral("p"), QString());
    }
}

void convertFileLater(TUpgradeState &u, const QString &path)
{
    if (path.isEmpty())
        return;
    // The path is captured by value, because the function has returned by the time the queued step
    // runs. A failure there is traced and goes no further.
    u.runAfterCommit(QStringLiteral("convert ") + path, [path] {
        if (!ConvertFileAnsiToUtf8(path).isEmpty())
            TraceLog(QStringLiteral("Warning: Can not convert ") + InDoubleQuotes(path) + QStringLiteral(" from ANSI to Unicode"));
    });
}

} // namespace

bool IsBeforeUnicodeTexts(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return false;
    bool okMajor = false, okMinor = false;
    const int major = parts[0].toInt(&okMajor);
    const int minor = parts[1].toInt(&okMinor);
    return okMajor && okMinor && 10 * major + minor < 42;
}

QString DecodeAnsi(const QByteArray &bytes)
{
    // A decoder made anew for each call carries no state from one text to the next. An unknown
    // code page raises an error, so undecoded text is never written in its place.
    QStringDecoder ansi(IniAnsiCodePage().toLatin1().constData());
    if (!ansi.isValid())
        throw QKError(QStringLiteral("Unknown code page ") + IniAnsiCodePage());
    return ansi(bytes);
}

// Returns an error text, empty on success and also when the file does not exist or needs no
// change. Converted lines are valid UTF-8, so a second run finds nothing to do and does not
// rewrite the file.
QString ConvertFileAnsiToUtf8(const QString &path)
{
    const QString host = platform::ToHostPath(path);
    QFile f(host);
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        return f.errorString();
    const QByteArray data = f.readAll();
    f.close();
    QByteArray out;
    out.reserve(data.size() + data.size() / 4);
    bool changed = false;
    try {
        for (qsizetype start = 0; start < data.size();) {
            qsizetype end = data.indexOf('\n', start);
            // The line feed belongs to its line, and a last line without one runs to the end of
            // the data: "ab\ncd" is cut into bytes 0 to 2 and 3 to 4.
            end = end < 0 ? data.size() : end + 1;
            const QByteArray line = data.mid(start, end - start);
            // A new decoder per line keeps an error in one line from marking the next. A line that
            // is valid UTF-8, plain ASCII included, is copied byte for byte; another is decoded as
            // ANSI.
            QStringDecoder utf(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString asUtf = utf(line);
            if (utf.hasError()) {
                out += DecodeAnsi(line).toUtf8();
                changed = true;
            } else {
                out += line;
            }
            start = end;
        }
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    if (!changed)
        return {};
    // The mode is read from the existing file before the writer opens, so that it can be given to
    // the new one.
    struct stat st {};
    const bool hasMode = ::stat(QFile::encodeName(host).constData(), &st) == 0;
    AtomicFileWriter w(host);
    QString error = w.Open(true);
    // The file keeps its access rights (the trace log is its owner's only).
    if (error.isEmpty() && hasMode && ::fchmod(w.Handle(), st.st_mode & 07777) != 0)
        error = QStringLiteral("The access rights of the file cannot be kept");
    // Each step runs only while error is empty, so Commit is not reached after a failed open, mode
    // change or write.
    if (error.isEmpty())
        error = w.Write(out.constData(), out.size());
    if (error.isEmpty())
        error = w.Commit(true);
    return error;
}

void ConvertOldTexts(TUpgradeState &u)
{
    TraceLog(QStringLiteral("Converting strings: ANSI to UNICODE"));
    auto copy = connectToCopy(u);
    convertTasks(u, copy.get());
    convertBackups(u, copy.get());
    convertParams(u, copy.get());
    copy->Disconnect();
    // The two files are queued last, so an exception while converting the tables leaves neither of
    // them scheduled.
    convertFileLater(u, GV.IniFile);
    convertFileLater(u, GV.TraceLogFileName);
}
