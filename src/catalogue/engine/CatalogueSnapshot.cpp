#include "catalogue/engine/CatalogueSnapshot.h"
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/StatementGuard.h"

#include "foundation/files/AtomicFileWriter.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <sqlite3.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSnapshotChunk = 1 << 20;
std::atomic<bool> g_kernelCopyAllowed{true};

// The shared lock is taken by the first read of the transaction; a writer
// that is committing right now makes it wait like a retried statement.
void takeSharedLock(TSQLiteConnection *cn)
{
    const CatalogueRetries &r = CatalogueRetrySettings();
    for (int attempt = 1;; ++attempt) {
        try {
            cn->ExecSQL(QStringLiteral("SELECT count(*) FROM sqlite_master;"));
            return;
        } catch (const ESQLiteError &e) {
            if (!IsBusyOrLocked(e.ErrorCode()) || attempt >= r.maxTries)
                throw;
        }
        CatalogueRetryPause(r.retryPauseMs);
    }
}

// The descriptor of the engine's own handle of a file of the unix VFS,
// whose handle record begins with the methods, the VFS, the inode record
// and the descriptor. Taken only when it names the catalogue file itself;
// -1 otherwise, and the pages are then read through the handle's methods.
int engineDescriptor(sqlite3 *db, sqlite3_file *file, const QString &hostPath)
{
    // Only a handle of the unix VFS has that record.
    sqlite3_vfs *vfs = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK || !vfs || !vfs->zName
        || qstrncmp(vfs->zName, "unix", 4) != 0)
        return -1;
    struct UnixFileHead {
        const sqlite3_io_methods *methods;
        sqlite3_vfs *vfs;
        void *inode;
        int h;
    };
    const auto *head = reinterpret_cast<const UnixFileHead *>(file);
    if (head->vfs != vfs || head->h < 0)
        return -1;
    struct stat byHandle {}, byName {};
    if (::fstat(head->h, &byHandle) != 0 || ::stat(QFile::encodeName(hostPath).constData(), &byName) != 0
        || byHandle.st_dev != byName.st_dev || byHandle.st_ino != byName.st_ino)
        return -1;
    return head->h;
}

// The kernel copies the bytes from file to file, without a pass through
// this process; false when it cannot (other file systems), before the
// first byte.
bool copyInKernel(int from, qint64 size, AtomicFileWriter &writer, QString &error)
{
    loff_t offset = 0;
    while (offset < size) {
        const ssize_t n = ::copy_file_range(from, &offset, writer.Handle(), nullptr, size_t(size - offset), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 && offset == 0)
            return false;
        if (n < 0) {
            error = QStringLiteral("Copying the catalogue file failed: ") + QString::fromLocal8Bit(strerror(errno));
            return true;
        }
        if (n == 0) {
            error = QStringLiteral("The catalogue file ended early at byte %1").arg(offset);
            return true;
        }
    }
    return true;
}

QString copyPages(sqlite3 *db, sqlite3_file *file, const QString &hostPath, AtomicFileWriter &writer)
{
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return QStringLiteral("The size of the catalogue file cannot be read");
    const int fd = engineDescriptor(db, file, hostPath);
    QString error;
    if (fd >= 0 && g_kernelCopyAllowed && copyInKernel(fd, size, writer, error))
        return error;
    std::vector<char> buffer(kSnapshotChunk);
    for (sqlite3_int64 offset = 0; offset < size;) {
        const int n = int(std::min<sqlite3_int64>(kSnapshotChunk, size - offset));
        const int rc = file->pMethods->xRead(file, buffer.data(), n, offset);
        if (rc != SQLITE_OK)
            return QStringLiteral("Reading the catalogue file failed (code %1) at byte %2").arg(rc).arg(offset);
        error = writer.Write(buffer.data(), n);
        if (!error.isEmpty())
            return error;
        offset += n;
    }
    return {};
}

} // namespace

void SetSnapshotKernelCopyAllowed(bool allowed) { g_kernelCopyAllowed = allowed; }

QString CopyCatalogueSnapshot(TSQLiteConnection *cn, const QString &target, bool sync)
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
            error = copyPages(cn->Handle(), file, cn->HostPath(), writer);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // Only read: ending the transaction releases the lock and changes nothing.
    sqlite3_exec(cn->Handle(), "ROLLBACK;", nullptr, nullptr, nullptr);
    if (!error.isEmpty())
        return error;
    return writer.Commit(sync);
}
