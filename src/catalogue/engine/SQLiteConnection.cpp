/*
 * Opens the encrypted catalogue file, serialises its use by threads and keeps prepared statements
 * for reuse. Connect creates the file if needed, opens it, sets key and cipher and proves them by
 * a first read. StartTransaction leaves mutex_ locked once beyond its own call, and Commit,
 * Rollback or Disconnect gives that extra level back, so a transaction must end on the thread that
 * began it. The kept statements belong to the same mutex, whereas the text of the current
 * statement has its own lock and can be read while a statement runs.
 */
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/engine/StatementGuard.h"

#include "foundation/text/StrUtils.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <QThread>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

ESQLiteError::ESQLiteError(int errorCode, const QString &message) : QKError(message), errorCode_(errorCode) {}

TSQLiteConnection::TSQLiteConnection() = default;

TSQLiteConnection::~TSQLiteConnection() { Disconnect(); }

QString TSQLiteConnection::HostPath() const
{
    const QString host = platform::ToHostPath(Database);
    return host.isEmpty() ? Database : host;
}

namespace {

// SQLite would create a missing file with the usual permissions; the
// catalogue holds secrets, so it is created for its owner only (the
// journal files take the permissions of the file).
void createPrivateFile(const QByteArray &path)
{
    // O_EXCL leaves an existing file and its permissions untouched. A failure is not reported
    // here: the sqlite3_open_v2 that follows reports a path that cannot be used.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

void TSQLiteConnection::Connect()
{
    std::lock_guard lock(mutex_);
    if (db_)
        return;
    const QByteArray path = QFile::encodeName(HostPath());
    createPrivateFile(path);
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        // A failed open can still hand out a handle, which has to be closed; its message and code
        // are read before that.
        sqlite3_close(db);
        throw ESQLiteError(code, message);
    }
    db_ = db;
    sqlite3_extended_result_codes(db_, 1);
    try {
        if (!EncryptionKey.isEmpty()) {
            ExecSQL(QStringLiteral("PRAGMA key = ") + InQuote(EncryptionKey) + QLatin1Char(';'));
            ExecSQL(QStringLiteral("PRAGMA cipher = ") + InQuote(Cipher) + QLatin1Char(';'));
        }
        sqlite3_busy_timeout(db_, BusyTimeoutMs);
        if (ReadUncommitted)
            ExecSQL(QStringLiteral("PRAGMA read_uncommitted = 1;"));
        // A wrong key shows only when the first page is read.
        ExecSQL(QStringLiteral("SELECT count(*) FROM sqlite_master;"));
    } catch (...) {
        // Works under the lock already held because mutex_ is recursive. db_ is null again
        // afterwards, so Connect can be called anew.
        Disconnect();
        throw;
    }
}

void TSQLiteConnection::Disconnect()
{
    std::lock_guard lock(mutex_);
    if (!db_)
        return;
    // Gives back the level StartTransaction kept; the guard above still holds its own. SQLite
    // rolls back the unfinished transaction when the handle closes.
    if (inTransaction_) {
        inTransaction_ = false;
        mutex_.unlock();
    }
    finalizeKept();
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

namespace {
// Enough for the statements a loop repeats; every kept one holds memory.
constexpr size_t kKeptStatements = 16;
} // namespace

sqlite3_stmt *TSQLiteConnection::TakeStatement(const QByteArray &sql)
{
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->first == sql) {
            sqlite3_stmt *stmt = it->second;
            // Taken out of the list while in use, so a nested run of the same text cannot step the
            // same statement; it prepares its own.
            kept_.erase(it);
            return stmt;
        }
    }
    return nullptr;
}

void TSQLiteConnection::KeepStatement(const QByteArray &sql, sqlite3_stmt *stmt)
{
    // Statements come back at the end of the list, so the front is the one kept longest ago: with
    // 16 kept, a 17th finalises it.
    if (kept_.size() >= kKeptStatements) {
        sqlite3_finalize(kept_.front().second);
        kept_.erase(kept_.begin());
    }
    kept_.emplace_back(sql, stmt);
}

void TSQLiteConnection::finalizeKept()
{
    for (const auto &k : kept_)
        sqlite3_finalize(k.second);
    kept_.clear();
}

void TSQLiteConnection::RaiseLastError() const
{
    if (!db_)
        throw ESQLiteError(SQLITE_MISUSE, QStringLiteral("Connection is not connected"));
    throw ESQLiteError(sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)));
}

void TSQLiteConnection::ExecSQL(const QString &sql)
{
    std::lock_guard lock(mutex_);
    if (!db_)
        RaiseLastError();
    const QByteArray text = sql.toUtf8();
    if (sqlite3_exec(db_, text.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        RaiseLastError();
}

bool IsBusyOrLocked(int errorCode)
{
    // The low byte is the primary code: 261 (busy during recovery) & 0xff is 5, SQLITE_BUSY.
    return (errorCode & 0xff) == SQLITE_BUSY || (errorCode & 0xff) == SQLITE_LOCKED;
}

namespace {

// BEGIN and COMMIT wait for the locks of the other programs on the file as
// long as a retried statement would.
void execWhileBusy(TSQLiteConnection &cn, const QString &sql)
{
    const CatalogueRetries &r = CatalogueRetrySettings();
    for (int attempt = 1;; ++attempt) {
        try {
            cn.ExecSQL(sql);
            return;
        } catch (const ESQLiteError &e) {
            if (!IsBusyOrLocked(e.ErrorCode()) || attempt >= r.maxTries)
                throw;
        }
        CatalogueRetryPause(r.retryPauseMs);
    }
}

} // namespace

void TSQLiteConnection::StartTransaction()
{
    // Returns with mutex_ locked for this thread; the lock stays on success and is released below
    // only if BEGIN fails.
    WaitForSQLfunc_running(this, QStringLiteral("StartTransaction"), QStringLiteral("BEGIN"));
    try {
        // IMMEDIATE: the write lock is taken now, so the transaction cannot
        // run into a deadlock with another writer halfway through.
        execWhileBusy(*this, QStringLiteral("BEGIN IMMEDIATE;"));
    } catch (...) {
        mutex_.unlock();
        throw;
    }
    inTransaction_ = true;
}

void TSQLiteConnection::Commit()
{
    std::lock_guard lock(mutex_);
    if (!inTransaction_)
        return;
    // If this throws, inTransaction_ and the extra lock level stay, so the caller has to call
    // Rollback.
    execWhileBusy(*this, QStringLiteral("COMMIT;"));
    inTransaction_ = false;
    mutex_.unlock();
}

void TSQLiteConnection::Rollback()
{
    std::lock_guard lock(mutex_);
    if (!inTransaction_)
        return;
    inTransaction_ = false;
    mutex_.unlock();
    // SQLite may have ended the transaction itself after a serious error such as a full disk;
    // autocommit is then on again and ROLLBACK would fail.
    if (db_ && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
}

QString TSQLiteConnection::CurrentSQL() const
{
    std::lock_guard lock(currentSqlLock_);
    return currentSql_;
}

void TSQLiteConnection::SetCurrentSQL(const QString &sql)
{
    std::lock_guard lock(currentSqlLock_);
    currentSql_ = sql;
}
