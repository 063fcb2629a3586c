// 6.7 -> 6.8: the files lists of tasks and backups get the line layout of
// the current files-list form, rewritten through temporary files line by
// line. A list that is itself broken (it does not inflate, or has no
// elements) costs its row; a file that cannot be made, written or stored
// back ends the upgrade, so that a full disk never deletes good rows.
#include "catalogue/stores/FilesListBlob.h"
#include "catalogue/schema/OldStoredForms.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/schema/UpgradeData.h"
#include "catalogue/schema/UpgradeSteps.h"

#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/TempFiles.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/QKError.h"
#include "foundation/text/TextLines.h"

#include <QDir>
#include <QFile>
#include <unistd.h>
#include <zlib.h>

namespace {

// Line reader and writer of the temporary files (CR LF lines).
class ListLines {
public:
    ListLines(const QString &in, const QString &out) : in_(in), out_(out) {}
    // Errors come back as text, not raised, so that rewriteRow can add the table, column and id.
    QString open()
    {
        if (!in_.open(QIODevice::ReadOnly))
            return QStringLiteral("TryOpenFile 1 ErrorText: ") + in_.errorString();
        if (!out_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QStringLiteral("TryOpenFile 2 ErrorText: ") + out_.errorString();
        return {};
    }
    bool read(QString &line)
    {
        if (in_.atEnd())
            return false;
        QByteArray bytes = in_.readLine();
        // All trailing CR and LF go, so both line endings read alike. A blank line gives an empty
        // text and true; only the end of the file gives false.
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        line = QString::fromUtf8(bytes);
        return true;
    }
    QString readOrEmpty()
    {
        // At the end of the file line stays empty, which fills up a record that was cut short
        // instead of failing.
        QString line;
        read(line);
        return line;
    }
    void write(const QString &line)
    {
        // QFile buffers its output, so a full disk may show only when close() flushes.
        if (out_.write(line.toUtf8() + "\r\n") < 0)
            throw QKError(QStringLiteral("TryWriteFile 2 ErrorText: ") + out_.errorString());
    }
    void close()
    {
        in_.close();
        // Late write errors must surface here, before the file is stored back over the good list.
        if (!out_.flush() || ::fsync(out_.handle()) != 0)
            throw QKError(QStringLiteral("TryCloseFile 2 ErrorText: ") + out_.errorString());
        out_.close();
    }

private:
    QFile in_, out_;
};

// Whether the stored stream of the row inflates at all (output discarded).
bool storedListInflates(TUpgradeState &u, const QString &table, const QString &column, qint64 id)
{
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(u.cn, QStringLiteral("SELECT %1 FROM %2 WHERE id=%3").arg(column, table).arg(id), true, qr, true, false);
    const QByteArray blob = qr->IsEmpty() ? QByteArray() : qr->Fields(0).AsBytes();
    return InflateZlibStream(blob, nullptr);
}

// BrokenList blames the stored data and lets the caller clear or delete it; trouble with the
// temporary files is raised instead.
enum class RowResult { Done, BrokenList };

struct TempPair {
    QString first, second;
    ~TempPair()
    {
        // An empty name means that file was never made, as when the second makeTemp raises after
        // the first succeeded.
        for (const QString &f : {first, second})
            if (!f.isEmpty())
                QFile::remove(f);
    }
};

QString makeTemp(const QString &folder, const QString &prefix, const QString &suffix, const QString &what)
{
    QString host;
    int fd = -1;
    // The file stays after its handle is closed, which keeps the name taken until it is opened
    // again by path.
    const QString error = CreateUniqueFile(folder, prefix, suffix, host, fd);
    if (!error.isEmpty())
        throw QKError(QStringLiteral("TryAssignFile %1 ErrorText: %2").arg(what, error));
    ::close(fd);
    return host;
}

// Unpacks, rewrites by rewrite and stores back one row's list.
RowResult rewriteRow(TUpgradeState &u, const QString &folder, const QString &table, const QString &column, qint64 id,
                     const QString &prefix, const QString &name1, const QString &name2,
                     const std::function<bool(ListLines &)> &rewrite)
{
    // Declared before lines and so destroyed after it: the files are closed first, then removed,
    // on every return and on a raise.
    TempPair files;
    files.first = makeTemp(folder, prefix, QStringLiteral(".txt"), name1);
    files.second = makeTemp(folder, prefix, QStringLiteral(".txt_new"), name2);
    const QString where = QStringLiteral("id=%1").arg(id);
    QString target = files.first, error;
    BLOB_to_FILE(u.cn, table, column, where, target, false, error);
    if (!error.isEmpty()) {
        TraceLog(QStringLiteral("TryAssignFile %1 ErrorText: %2").arg(name1, error));
        // A failed unpacking has two possible causes. If the stream does not inflate, the data is
        // at fault and the caller may discard it; if it does, the fault lies elsewhere, such as a
        // full disk, and the upgrade must end with the row intact.
        if (!storedListInflates(u, table, column, id))
            return RowResult::BrokenList;
        throw QKError(QStringLiteral("%1.%2, id=%3: %4").arg(table, column).arg(id).arg(error));
    }
    if (target.isEmpty() || QFileInfo(target).size() == 0)
        return RowResult::BrokenList;
    ListLines lines(target, files.second);
    if (const QString e = lines.open(); !e.isEmpty())
        throw QKError(QStringLiteral("%1.%2, id=%3: %4").arg(table, column).arg(id).arg(e));
    // Nothing has been stored yet at this point, so a refused list is still unchanged in its row.
    if (!rewrite(lines))
        return RowResult::BrokenList;
    // FILE_to_BLOB reads the new file by name, so it has to be complete on disk first.
    lines.close();
    FILE_to_BLOB(u.cn, table, column, where, files.second, false, error);
    if (!error.isEmpty())
        throw QKError(QStringLiteral("FILE_to_BLOB %1 ErrorText: %2").arg(name2, error));
    return RowResult::Done;
}

// The previous-state text of a task: seven lines a record.
bool rewritePrevState(ListLines &f, int sourceKind)
{
    QString line;
    // The head is copied up to and including the line of 32 dashes. Without such a line the whole
    // file is copied here and the record loop finds nothing to read.
    while (f.read(line)) {
        f.write(line);
        if (line == QString(32, QLatin1Char('-')))
            break;
    }
    bool first = true;
    QString previousSecond;
    while (f.read(line)) {
        // A blank line follows a record only if that record's second line is not empty. The line
        // just read is then this separator: it is written out blank, and the next line starts the
        // record.
        if (!first && !previousSecond.isEmpty()) {
            f.write(QString());
            if (!f.read(line))
                break;
        }
        QStringList r{line};
        for (int k = 1; k < 6; ++k)
            r << f.readOrEmpty();
        for (int k = 0; k < 5; ++k)
            f.write(r.at(k));
        // Six lines a to f become seven. FTP and SFTP give a b c d e - f, ckYandex gives a b c d e
        // - - and loses f, and the other kinds give a b c d e f -.
        if (sourceKind == ckFTP || sourceKind == ckSFTP) {
            f.write(QStringLiteral("-"));
            f.write(r.at(5));
        } else if (sourceKind == ckYandex) {
            f.write(QStringLiteral("-"));
            f.write(QStringLiteral("-"));
        } else {
            f.write(r.at(5));
            f.write(QStringLiteral("-"));
        }
        // Kept for the next round, where it decides whether a separator is expected.
        previousSecond = r.at(1);
        first = false;
    }
    return true;
}

// The files list of a backup: the modification date written twice, its
// second copy the creation date of the current layout.
bool rewriteBackupList(ListLines &f)
{
    QString header;
    // A missing header or a count of zero elements marks the list as broken, and the caller then
    // deletes the backup.
    if (!f.read(header) || header.contains(QLatin1String("#TotalCountElem=0#")))
        return false;
    f.write(header);
    QString skipped;
    // Each element is preceded by one line whose content is not kept; a blank line takes its
    // place.
    while (f.read(skipped)) {
        f.write(QString());
        QString kind;
        if (!f.read(kind))
            break;
        // more counts the lines after the kind line, and twice is the index of the line to repeat,
        // with the kind line as 0. Kind 1 thus reads 12 lines and writes 13, kind 3 reads 11 and
        // writes 12, and kind 2 copies its 5. The -1 matches no index, so nothing is repeated.
        int more = 0, twice = -1;
        if (kind == QLatin1String("1"))
            more = 11, twice = 6;
        else if (kind == QLatin1String("2"))
            more = 4;
        else if (kind == QLatin1String("3"))
            more = 10, twice = 5;
        QStringList e{kind};
        for (int k = 0; k < more; ++k)
            e << f.readOrEmpty();
        for (int k = 0; k < e.size(); ++k) {
            f.write(e.at(k));
            if (k == twice)
                f.write(e.at(k));
        }
    }
    return true;
}

// The connection kind of a source list of layout 6.6 (line 0 "AccessParam=").
int sourceKindOf(TUpgradeState &u, const QString &sourceData)
{
    const QString access = getValWhole(SplitTextLines(sourceData).value(0), QStringLiteral("AccessParam"));
    if (!IsConnectionReference(access))
        return ckLocal;
    std::unique_ptr<TSQLiteQuery> qr;
    // A reference is an id with one character on each side; cutting both off leaves the digits. A
    // connection that is not found gives 0.
    RunSQLite(u.cn, QStringLiteral("SELECT DataType FROM Connections WHERE id=%1").arg(access.mid(1).chopped(1).toLongLong()),
              true, qr, true, false);
    return qr->IsEmpty() ? 0 : qr->Fields(0).AsInteger();
}

} // namespace

void RewriteFilesLists_67_to_68(TUpgradeState &u)
{
    QString folder = GetParam(QStringLiteral("TempFolder"), QString());
    if (folder.isEmpty())
        folder = QDir::tempPath();

    // Ids and kinds are gathered before any list is rewritten, so the Tasks select is over when
    // its rows change.
    QList<QPair<qint64, int>> tasks;
    ForEachRow(u, QStringLiteral("SELECT id, SourceData FROM Tasks WHERE TaskType<>0 AND PrevSourceFiles IS NOT NULL ORDER BY id"),
               [&](const TSQLiteQuery &row) { tasks.append({RowId(row), sourceKindOf(u, row.Fields(1).AsString())}); });
    for (const auto &[id, kind] : tasks) {
        const RowResult r = rewriteRow(u, folder, QStringLiteral("Tasks"), QStringLiteral("PrevSourceFiles"), id,
                                       QStringLiteral("Prev_UI_task%1_").arg(id), QStringLiteral("PrevFile1"),
                                       QStringLiteral("PrevFile2"), [kind](ListLines &f) { return rewritePrevState(f, kind); });
        if (r == RowResult::BrokenList) {
            TraceLog(QStringLiteral("Tasks.PrevSourceFiles, task_id=%1: the list is broken. Clearing PrevSourceFiles ...").arg(id));
            // Only the remembered state is reset, and the task itself stays. The hash and the
            // backup id belong to the lost list and are cleared with it.
            RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET PrevSourceFiles=NULL, PrevSourceHash=NULL, PrevBackup_id=NULL, "
                                            "SyncCount=1 WHERE id=%1")
                                 .arg(id));
        }
    }

    QList<QPair<qint64, qint64>> backups;
    ForEachRow(u, QStringLiteral("SELECT id, task_id FROM Backups WHERE FilesList IS NOT NULL ORDER BY id"),
               [&](const TSQLiteQuery &row) { backups.append({RowId(row), row.Fields(1).AsLargeInt()}); });
    for (const auto &[id, taskId] : backups) {
        const RowResult r = rewriteRow(u, folder, QStringLiteral("Backups"), QStringLiteral("FilesList"), id,
                                       QStringLiteral("File_FilesList%1_").arg(id), QStringLiteral("File_FilesList1"),
                                       QStringLiteral("File_FilesList2"), rewriteBackupList);
        if (r == RowResult::BrokenList) {
            // The log rows let go of the backup before it is deleted, so none is left pointing to
            // a missing row; the log entries themselves are kept.
            RunUpgradeSQL(u, QStringLiteral("UPDATE Log SET backup_id=NULL WHERE backup_id=%1").arg(id));
            RunUpgradeSQL(u, QStringLiteral("DELETE FROM Backups WHERE id=%1").arg(id));
            TraceLog(QStringLiteral("Info: Wrong backup deleted: backup_id=%1, task_id=%2").arg(id).arg(taskId));
        }
    }
}
