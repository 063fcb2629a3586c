/*
 * Copies the main database file of an open connection to a target file while holding SQLite's
 * shared lock, so that no writer can change it meanwhile. CopyCatalogueSnapshot begins a
 * transaction, takeSharedLock makes it take the lock, and copyPages moves the bytes into an
 * AtomicFileWriter. The transaction is rolled back after success and failure alike, and the writer
 * is committed only after a copy without errors. An empty result means success; otherwise it is
 * the error text.
 */
#include "catalogue/CatalogueSnapshot.h"
#include "catalogue/CatalogueRetries.h"
#include "catalogue/SQLiteConnection.h"
#include "catalogue/StatementGuard.h"

#include "foundation/files/AtomicFileWriter.h"
#include "platform/DriveTable.h"

#include <QFileInfo>
#include <QThread>
#include <sqlite3.h>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kSnapshotChunk = 1 << 20;

// The shared lock is taken by the first read of the transaction; a writer
// that is committing right now makes it wait like a retried statement.
void takeSharedLock(TSQLiteConnection *cn)
{
    const CatalogueRetries &r = CatalogueRetrySettings();
    // With maxTries 3 there are three attempts and two pauses; other errors are passed on at once.
    for (int attempt = 1;; ++attempt) {
        try {
            cn->ExecSQL(QStringLiteral("SELECT count(*) FROM sqlite_master;"));
            return;
        } catch (const ESQLiteError &e) {
            if (!IsBusyOrLocked(e.ErrorCode()) || attempt >= r.maxTries)
                throw;
        }
        QThread::msleep(r.retryPauseMs);
    }
}

// Reads through SQLite's own file handle: opening and closing the file separately would drop the
// POSIX locks this process holds on it.
QString copyPages(sqlite3_file *file, AtomicFileWriter &writer)
{
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return QStringLiteral("The size of the catalogue file cannot be read");
    std::vector<char> buffer(kSnapshotChunk);
    for (sqlite3_int64 offset = 0; offset < size;) {
        const int n = int(std::min<sqlite3_int64>(kSnapshotChunk, size - offset));
        const int rc = file->pMethods->xRead(file, buffer.data(), n, offset);
        // A short read also counts as an error, so the copy cannot end up with a gap.
        if (rc != SQLITE_OK)
            return QStringLiteral("Reading the catalogue file failed (code %1) at byte %2").arg(rc).arg(offset);
        const QString error = writer.Write(buffer.data(), n);
        if (!error.isEmpty())
            return error;
        offset += n;
    }
    return {};
}

} // namespace

QString CopyCatalogueSnapshot(TSQLiteConnection *cn, const QString &target)
{
    TStatementGuard guard(cn, QStringLiteral("CopyCatalogueSnapshot"), QStringLiteral("BEGIN (snapshot)"));
    if (!cn->Connected())
        return QStringLiteral("The catalogue is not connected");
    if (cn->InTransaction())
        return QStringLiteral("The catalogue cannot be copied inside a transaction");

    const QString hostTarget = platform::ToHostPath(target);
    AtomicFileWriter writer(target);
    QString error = writer.Open(!hostTarget.isEmpty() && QFileInfo::exists(hostTarget));
    if (!error.isEmpty())
        return error;
    // The copy holds what the catalogue holds: for its owner only.
    if (::fchmod(writer.Handle(), 0600) != 0)
        return QStringLiteral("The copy cannot be made private");

    try {
        // A plain BEGIN takes no lock yet, which is why a read has to follow before the copying.
        cn->ExecSQL(QStringLiteral("BEGIN;"));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    try {
        takeSharedLock(cn);
        sqlite3_file *file = nullptr;
        if (sqlite3_file_control(cn->Handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
            || !file->pMethods)
            error = QStringLiteral("The catalogue file cannot be reached");
        else
            error = copyPages(file, writer);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // Only read: ending the transaction releases the lock and changes nothing.
    sqlite3_exec(cn->Handle(), "ROLLBACK;", nullptr, nullptr, nullptr);
    if (!error.isEmpty())
        return error;
    return writer.Commit(true);
}
