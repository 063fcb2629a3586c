/*
 * Moves files lists between a text file, a compressed BLOB column and a list in memory. Storing
 * compresses the whole file first, then runs one UPDATE with retries, and deletes the file only
 * after that succeeded. Both ways of reading fetch the column through the same retrying query and
 * inflate it with the same source class: one writes the pieces to a file that is committed at the
 * end, the other hands them to a text reader. The compressed stream is held whole in memory, while
 * the plain text passes through in pieces. Storing reports its statement errors as text, but a
 * reading query that fails for the last time raises.
 */
#include "catalogue/stores/FilesListBlob.h"
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/StatementErrors.h"
#include "catalogue/engine/StatementGuard.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/AtomicFileWriter.h"
#include "foundation/files/FolderOps.h"
#include "foundation/files/LockedFiles.h"
#include "foundation/files/PathText.h"
#include "foundation/stored/FilesListText.h"
#include "foundation/stored/ReadAheadSource.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/SizeText.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <zlib.h>

namespace {

// Sizes of the plain-text pieces: 1 << 20 = 1048576 bytes for each read when compressing, 256 *
// 1024 = 262144 bytes for each step when inflating to a file.
constexpr qint64 kBlobReadPiece = 1 << 20;
constexpr size_t kBlobInflatePiece = 256 * 1024;

QString blobLockedByText(const QString &fileName, const QString &lead)
{
    // Empty when no holder is found, so callers can append the result to their message without a
    // check.
    const QString holder = GetLockedFileProcess(fileName);
    return holder.isEmpty() ? QString() : lead + QLatin1Char('"') + fileName + QStringLiteral("\" was locked by ") + holder;
}

void removeFile(const QString &fileName)
{
    const QString host = platform::ToHostPath(fileName);
    if (!host.isEmpty())
        QFile::remove(host);
}

qint64 fileSizeOf(const QString &fileName)
{
    // -1 only when the path has no host form. A missing file gives 0, as QFileInfo::size does, so
    // whoever needs to know that the file exists has to ask separately.
    const QString host = platform::ToHostPath(fileName);
    return host.isEmpty() ? -1 : QFileInfo(host).size();
}

// The file's bytes in one zlib stream at level 9, read in pieces.
QString compressFile(const QString &fileName, QByteArray &stream)
{
    QFile in(platform::ToHostPath(fileName));
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    // The zeroed structure makes zlib use its own default allocators.
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK)
        return QStringLiteral("deflateInit failed");
    // Runs deflateEnd on every way out of the function, the error returns included. It releases
    // zlib's inner state only; z itself is a local.
    std::unique_ptr<z_stream, int (*)(z_stream *)> end(&z, deflateEnd);
    stream.clear();
    QByteArray piece;
    for (bool last = false; !last;) {
        piece = in.read(kBlobReadPiece);
        if (in.error() != QFileDevice::NoError)
            return in.errorString();
        // A full piece is never taken for the last one. A file of exactly 2 MiB gives two full
        // pieces and then an empty third, which closes the stream. An empty file takes one such
        // pass and still gives a valid stream.
        last = piece.size() < kBlobReadPiece && in.atEnd();
        z.next_in = reinterpret_cast<Bytef *>(piece.data());
        z.avail_in = uInt(piece.size());
        int rc;
        do {
            const qsizetype used = stream.size();
            // Room is added for what this piece may need at most and the unused end is cut off
            // after the call: with 1000 bytes used, 500 added and 380 left over, the stream is
            // 1120 bytes long.
            const uLong room = deflateBound(&z, z.avail_in) + 64;
            stream.resize(used + qsizetype(room));
            z.next_out = reinterpret_cast<Bytef *>(stream.data() + used);
            z.avail_out = uInt(room);
            rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            stream.resize(stream.size() - qsizetype(z.avail_out));
            // Other results only mean another round. Without Z_FINISH the loop ends when the input
            // is used up; with it, only at Z_STREAM_END, since zlib may still hold output after
            // taking the last input byte.
            if (rc == Z_STREAM_ERROR)
                return QStringLiteral("deflate failed");
        } while (z.avail_in > 0 || (last && rc != Z_STREAM_END));
    }
    return {};
}

QString withFreeSpace(const QString &fileName)
{
    const qint64 free = GetDiskFreeSpace(fileName);
    // An unknown amount of free space adds nothing to the message.
    if (free < 0)
        return {};
    const QString drive = ExtractDisk(fileName);
    return QStringLiteral(", ") + Tr(QStringLiteral("[103]На диске \"%s\" свободно")).replace(QLatin1String("%s"), drive)
           + QStringLiteral("  ") + FormatSize(0, 2, true, free);
}

// A query on the connection; empty, with the error traced, when it cannot be made.
std::unique_ptr<TSQLiteQuery> newBlobQuery(TSQLiteConnection *cn, const QString &who, QString &error)
{
    // Turns a failed creation into a null pointer and a text, so callers have to test the pointer
    // before using it.
    try {
        return std::make_unique<TSQLiteQuery>(cn);
    } catch (const std::exception &e) {
        error = QStringLiteral("Error in ") + who + QStringLiteral(" (TLiteQuery.Create): ") + QString::fromUtf8(e.what());
        TraceLog(QStringLiteral("<<< ") + error);
        return nullptr;
    }
}

// The column of the first row of sql; a NULL column or no row sets
// isNull. false with the error when no query could be made; after the last
// failed try QKError is raised.
bool fetchFilesListColumn(TSQLiteConnection *cn, const QString &sql, QByteArray &stream, bool &isNull, QString &error)
{
    TStatementGuard guard(cn, QStringLiteral("BLOB_to_FILE"), sql);
    std::unique_ptr<TSQLiteQuery> qr = newBlobQuery(cn, QStringLiteral("BLOB_to_FILE"), error);
    if (!qr)
        return false;
    const CatalogueRetries &r = CatalogueRetrySettings();
    // Left by the break after a successful Open or by raising. With maxTries at 40 there are 39
    // pauses, and the 40th failure raises.
    for (int failures = 0;;) {
        qr->Close();
        qr->SQL = sql;
        QString message;
        bool retried = false;
        try {
            qr->Open();
            TraceRecoveredAfter(QStringLiteral("BLOB_to_FILE"), failures);
            break;
        } catch (const ESQLiteError &e) {
            message = e.message();
            // Anything raised here leaves the function at once, without a further try;
            // FILE_to_BLOB catches the same call's QKError instead.
            if (e.ErrorCode() == kSQLiteIOErrAccess)
                HandleAccessError(cn, QStringLiteral("BLOB_to_FILE"), e.ErrorCode(), e.message(), true);
            retried = IsRetriedError(e.ErrorCode());
        }
        ++failures;
        error = QStringLiteral("Error in BLOB_to_FILE. SQL=") + sql + QStringLiteral(", E.Message=") + message;
        // An error that is not of the retried kind raises at the first failure, without waiting.
        if (failures >= r.maxTries || !retried) {
            SetHiddenText(QStringLiteral("BLOB_to_FILE: TryCount=%1 raise error: %2, SQL=\"%3\"")
                              .arg(retried ? QStringLiteral("MaxTries=%1").arg(r.maxTries) : QString::number(failures))
                              .arg(message, SQLForTrace(sql.trimmed())));
            TraceLog(CriticalError.HiddenText);
            throw QKError(error);
        }
        CatalogueRetryPause(r.retryPauseMs);
    }
    // Drops the text left by failed tries that were followed by a good one; otherwise the caller
    // would see an error beside a valid result.
    error.clear();
    // Stays true when there is no row, so a missing row and a NULL column look the same to the
    // callers.
    isNull = true;
    if (!qr->IsEmpty()) {
        const TSQLiteField field = qr->Fields(0);
        isNull = field.IsNull();
        if (!isNull)
            stream = field.AsBytes();
    }
    return true;
}

QString selectColumnSql(const QString &table, const QString &column, const QString &where)
{
    return QStringLiteral("SELECT ") + SQLName(column) + QStringLiteral(" FROM ") + SQLName(table) + QStringLiteral(" WHERE ")
           + where;
}

// The text of a zlib stream, inflated piece by piece as the reader asks.
class TInflatingSource : public TFilesListTextSource {
public:
    // Keeps a reference and not a copy, so the byte array must outlive this object and stay
    // unchanged. When inflateInit fails, the constructor raises and the destructor does not run,
    // so inflateEnd is not called on a state that was never set up.
    explicit TInflatingSource(const QByteArray &stream) : stream_(stream)
    {
        if (inflateInit(&z_) != Z_OK)
            throw QKError(QStringLiteral("inflateInit failed"));
        start();
    }
    ~TInflatingSource() override { inflateEnd(&z_); }
    // Fills buf with up to room bytes and returns how many were written; 0 means the end of the
    // text. room has to be above 0, because progress is seen by avail_out falling below it.
    qsizetype Read(char *buf, qsizetype room) override
    {
        if (ended_)
            return 0;
        z_.next_out = reinterpret_cast<Bytef *>(buf);
        z_.avail_out = uInt(room);
        // Goes on until at least one byte came out. inflate can take input, such as a header,
        // without giving output, and returning 0 then would look like the end.
        while (z_.avail_out == uInt(room)) {
            const int rc = inflate(&z_, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                // Bytes written by this same call are still returned; the next call gives 0. Input
                // left over after the end mark counts as damage.
                ended_ = true;
                if (z_.avail_in != 0)
                    fail(QStringLiteral("data after the end of the compressed stream"));
                break;
            }
            // Z_BUF_ERROR with no input left is let through, so that the next check can report it
            // as a stream that ends early.
            if (rc != Z_OK && !(rc == Z_BUF_ERROR && z_.avail_in == 0))
                fail(QString::fromLatin1(z_.msg ? z_.msg : "data error"));
            // Input used up with room still left means that the end mark is missing. When the
            // buffer is full this cannot be told yet, and the next call decides.
            if (z_.avail_in == 0 && z_.avail_out != 0)
                fail(QStringLiteral("the compressed stream ends early"));
        }
        return room - qsizetype(z_.avail_out);
    }
    void Rewind() override
    {
        // Keeps the allocated state and only resets it; start() then points the input back to the
        // first byte, as inflateReset does not touch it.
        inflateReset(&z_);
        start();
    }
    // The inflate error that ended the reading, empty when none.
    const QString &Failure() const { return failure_; }

private:
    void start()
    {
        // next_in is not a pointer to const in zlib's interface, but inflate only reads from it,
        // so the caller's bytes stay as they are.
        z_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream_.constData()));
        z_.avail_in = uInt(stream_.size());
        ended_ = false;
    }
    [[noreturn]] void fail(const QString &message)
    {
        // Kept as well as raised, so LoadFilesListFromDB can still tell a damaged stream from a
        // reader's error after the reading is over.
        failure_ = message;
        throw QKError(message);
    }

    const QByteArray &stream_;
    z_stream z_{};
    bool ended_ = false;
    QString failure_;
};

// Inflates the whole stream into the writer; error text, empty on success.
QString inflateIntoWriter(const QByteArray &stream, AtomicFileWriter &out)
{
    // Errors of the source, those of its constructor included, become texts here. The writer is
    // neither committed nor aborted: that is left to the caller.
    try {
        TInflatingSource source(stream);
        std::vector<char> piece(kBlobInflatePiece);
        for (qsizetype n; (n = source.Read(piece.data(), qsizetype(piece.size()))) > 0;) {
            const QString written = out.Write(piece.data(), n);
            if (!written.isEmpty())
                return written;
        }
    } catch (const QKError &e) {
        return e.message();
    }
    return {};
}

// Stored lists from this size on are inflated on a second thread.
constexpr qsizetype kReadAheadFrom = 64 * 1024;

// Deflate expands nothing by more than this factor.
constexpr qint64 kMaxInflateRatio = 1032;

// Frees the memory of the large steps before and after them.
struct BlobWorkingSetTrim {
    // As a local object it also frees on early returns and when an exception passes.
    BlobWorkingSetTrim() { FreeMemory(); }
    ~BlobWorkingSetTrim() { FreeMemory(); }
};

} // namespace

void FILE_to_BLOB(TSQLiteConnection *cn, const QString &table, const QString &column, const QString &where,
                  const QString &fileName, bool diagnostic, QString &error)
{
    error.clear();
    if (diagnostic)
        TraceLog(QStringLiteral("    FILE_to_BLOB - begin. ") + table + QLatin1Char('.') + column
                 + QStringLiteral(", WhereUSL=") + where + QStringLiteral(", Input File: \"") + fileName
                 + QStringLiteral("\", Size: ") + FormatSize(0, 2, true, fileSizeOf(fileName)));
    // Declared before stream and so destroyed after it: the compressed bytes are already released
    // when the second FreeMemory runs.
    BlobWorkingSetTrim trim;
    QElapsedTimer timer;
    timer.start();
    QByteArray stream;
    // Compressing is done once, before the catalogue is touched; each retry of the UPDATE binds
    // the same bytes again.
    const QString zipError = compressFile(fileName, stream);
    if (!zipError.isEmpty()) {
        FreeMemory();
        error = QStringLiteral("FILE_to_BLOB.Zipper: ") + zipError + blobLockedByText(fileName, QStringLiteral(", the file "));
        TraceLog(QStringLiteral("<<< ") + error);
        return;
    }
    if (diagnostic) {
        TraceLog(QStringLiteral("    FILE_to_BLOB - compresses OK, Compressed_FileSize=") + QString::number(stream.size())
                 + QStringLiteral(", msec1(Compress)=") + QString::number(timer.elapsed()));
        TraceLog(QStringLiteral("    FILE_to_BLOB - ") + GetMemoryUsed_st(4));
    }

    // The data goes in as a bound parameter, while where is put into the statement as it stands.
    const QString sql = QStringLiteral("UPDATE ") + SQLName(table) + QStringLiteral(" SET ") + SQLName(column)
                        + QStringLiteral("=:F_DATA WHERE ") + where;
    bool stored = false;
    {
        TStatementGuard guard(cn, QStringLiteral("FILE_to_BLOB"), sql);
        std::unique_ptr<TSQLiteQuery> qr = newBlobQuery(cn, QStringLiteral("FILE_to_BLOB"), error);
        const CatalogueRetries &r = CatalogueRetrySettings();
        // Does not run at all when no query could be made; error then holds the text from
        // newBlobQuery and the input file stays.
        for (int failures = 0; qr && !stored;) {
            // Each try starts from a closed query without parameters, so nothing of a failed try
            // is carried over.
            qr->Close();
            qr->ClearParams();
            qr->SQL = sql;
            qr->SetParam(QStringLiteral("F_DATA"), stream);
            TraceLog(QStringLiteral("    FILE_to_BLOB (before qr.Execute) - ") + GetMemoryUsed_st(4)
                     + QStringLiteral(", TryCount=") + QString::number(failures));
            timer.restart();
            QString message;
            bool retried = false;
            try {
                qr->Execute();
                stored = true;
                error.clear();
                TraceRecoveredAfter(QStringLiteral("FILE_to_BLOB"), failures);
                break;
            } catch (const ESQLiteError &e) {
                message = e.message();
                if (e.ErrorCode() == kSQLiteIOErrAccess) {
                    // A QKError from the handling only replaces the message, because this function
                    // reports through error. Whether to try again is still decided by the code of
                    // the first error.
                    try {
                        HandleAccessError(cn, QStringLiteral("FILE_to_BLOB"), e.ErrorCode(), e.message(), true);
                    } catch (const QKError &lost) {
                        message = lost.message();
                    }
                }
                // A full disk is tried again here, unlike in the reading query. Exceptions that
                // are not SQLite errors leave retried false and end the loop at the first failure.
                retried = IsRetriedError(e.ErrorCode()) || e.ErrorCode() == kSQLiteFull;
            } catch (const std::exception &e) {
                message = QString::fromUtf8(e.what());
            }
            ++failures;
            error = QStringLiteral("Error in FILE_to_BLOB (load from file to DB as BLOB): ") + message;
            // The last failure ends the loop with error filled and nothing raised, which differs
            // from fetchFilesListColumn.
            if (failures >= r.maxTries || !retried) {
                FreeMemory();
                SetHiddenText(QStringLiteral("FILE_to_BLOB: TryCount=%1 exception error: %2, SQL=\"%3\"")
                                  .arg(retried ? QStringLiteral("MaxTries=%1").arg(r.maxTries) : QString::number(failures))
                                  .arg(message, SQLForTrace(sql.trimmed())));
                TraceLog(CriticalError.HiddenText);
                break;
            }
            CatalogueRetryPause(r.retryPauseMs);
        }
    }
    if (diagnostic && stored)
        TraceLog(QStringLiteral("    FILE_to_BLOB - File saved to DB: msec2(SaveToBLOB)=") + QString::number(timer.elapsed()));
    // Runs after the block above has ended the query and its guard. The file is the only other
    // copy of the list, so it must not go before the UPDATE succeeded.
    if (stored)
        removeFile(fileName);
    if (diagnostic)
        TraceLog(QStringLiteral("    FILE_to_BLOB - end. ErrorText=\"") + error + QStringLiteral("\", ")
                 + GetMemoryUsed_st(4));
}

void BLOB_to_FILE(TSQLiteConnection *cn, const QString &table, const QString &column, const QString &where,
                  QString &target, bool diagnostic, QString &error)
{
    error.clear();
    if (diagnostic)
        TraceLog(QStringLiteral("BLOB_to_FILE - begin. ") + table + QLatin1Char('.') + column
                 + QStringLiteral(", WhereUSL=") + where);
    BlobWorkingSetTrim trim;
    // Removed before the query, so that a failed query or a NULL column does not leave an older
    // file that could be taken for the result.
    removeFile(target);
    const QString sql = selectColumnSql(table, column, where);
    QElapsedTimer timer;
    timer.start();
    QByteArray stream;
    bool isNull = true;
    if (!fetchFilesListColumn(cn, sql, stream, isNull, error)) {
        if (diagnostic)
            TraceLog(QStringLiteral("BLOB_to_FILE - end. ErrorText=") + error);
        return;
    }
    const qint64 queryMs = timer.restart();
    if (isNull) {
        // An empty target together with an empty error is how the caller learns that there is no
        // files list.
        target.clear();
    } else {
        // A path that starts with "/" is already a host path and is cut by Qt, so
        // "/tmp/a/list.txt" gives "/tmp/a"; other forms go through ExtractFilePath.
        const QString folder = target.startsWith(QLatin1Char('/')) ? QFileInfo(target).path() : ExtractFilePath(target);
        QString folderError;
        MyForceDirectories(folder, folderError);
        if (!folderError.isEmpty()) {
            error = QStringLiteral("ForceDirectories(") + folder + QStringLiteral("), E.Message=") + folderError;
        } else {
            AtomicFileWriter out(target);
            QString failure = out.Open();
            const bool opened = failure.isEmpty();
            // Set on the open handle before the first byte goes in, so no text is written ahead of
            // the narrower mode.
            if (opened)
                ::fchmod(out.Handle(), 0600); // a files list names the user's files
            // Each step runs only if those before it left failure empty, so the first error is the
            // one reported, and Commit is reached only with the whole text written.
            if (failure.isEmpty())
                failure = inflateIntoWriter(stream, out);
            if (failure.isEmpty())
                failure = out.Commit();
            if (!failure.isEmpty()) {
                out.Abort();
                // FileSize here is the size of the compressed stream, not of the target. Free
                // space is added only when the file could be opened, as it says nothing about a
                // failed opening.
                error = QStringLiteral("BLOB_to_FILE. DeCompressor: ") + failure + QStringLiteral(", File: ") + target
                        + QStringLiteral(", FileSize: ") + QString::number(stream.size())
                        + blobLockedByText(target, QStringLiteral(", ")) + (opened ? withFreeSpace(target) : QString());
                // Existence is asked for as well, since fileSizeOf gives 0 and not -1 for a file
                // that is missing.
                TraceLog(QStringLiteral("<<< ") + error);
            } else if (fileSizeOf(target) < 0 || !QFile::exists(platform::ToHostPath(target))) {
                error = QStringLiteral("File \"%1\" not found.").arg(target);
            } else if (diagnostic) {
                TraceLog(QStringLiteral("    msec1(query)=") + QString::number(queryMs)
                         + QStringLiteral(", msec2(Decompress)=") + QString::number(timer.elapsed()));
            }
        }
    }
    if (diagnostic)
        TraceLog(QStringLiteral("BLOB_to_FILE - end. ErrorText=") + error);
}

void LoadFilesListFromDB(TSQLiteConnection *cn, const QString &table, const QString &column, const QString &where,
                         PMassSourceFiles &files, QString &block, bool diagnostic, QString &error,
                         qint64 spareElements)
{
    // The last letter is the Cyrillic U+0412, so searching a trace for the name typed in Latin
    // letters does not find these messages.
    static const QString who = QStringLiteral("LoadFilesListFromD\u0412");
    error.clear();
    block.clear();
    // Done before the query, so after an error or a NULL column the caller does not keep the
    // elements of an earlier list.
    FinalizeFilesList(files);
    if (diagnostic)
        TraceLog(who + QStringLiteral(" - begin"));
    QByteArray stream;
    bool isNull = true;
    if (fetchFilesListColumn(cn, selectColumnSql(table, column, where), stream, isNull, error) && !isNull) {
        // the text is read straight from the stream: no temporary file; a
        // long one is inflated on a second thread while its elements are read
        TInflatingSource source(stream);
        {
            std::optional<TReadAheadSource> ahead;
            // The limit of 65536 bytes is compared with the compressed size; below it the reader
            // takes the text from source on this thread. reader is destroyed before ahead, and
            // ahead before source, so none of them outlives what it reads from.
            if (stream.size() >= kReadAheadFrom)
                ahead.emplace(source);
            TFilesListTextReader reader(ahead ? static_cast<TFilesListTextSource &>(*ahead) : source);
            // The second argument is an upper bound for the length of the text: a stream of 1000
            // bytes gives 1000 * 1032 + 64 = 1032064. The size is widened to qint64 before
            // multiplying.
            ReadFilesListText(reader, qint64(stream.size()) * kMaxInflateRatio + 64, files, block, error,
                              spareElements);
        } // the second thread has stopped: its failure can be read
        // The inflate error comes first, because a reader's error may be no more than its
        // consequence.
        if (!source.Failure().isEmpty())
            error = QStringLiteral("BLOB_to_FILE. DeCompressor: ") + source.Failure() + QStringLiteral(", FileSize: ")
                    + QString::number(stream.size());
        else if (!error.isEmpty())
            error = who + QStringLiteral(": ") + error;
    }
    if (!error.isEmpty())
        TraceLog(QStringLiteral("    <<< ") + error);
    if (diagnostic)
        TraceLog(who + QStringLiteral(" - end.  ErrorText=") + error);
}
