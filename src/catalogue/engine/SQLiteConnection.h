#pragma once
#include <QByteArray>
#include <QString>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/text/QKError.h"

struct sqlite3;
struct sqlite3_stmt;

// An error reported by the SQLite engine. ErrorCode is the extended result
// code (3338 for an access error of the disk, 13 for a full disk).
class ESQLiteError : public QKError {
public:
    ESQLiteError(int errorCode, const QString &message);
    int ErrorCode() const { return errorCode_; }

private:
    int errorCode_;
};

// True for the busy and locked states (any extended code of them): another
// connection holds the file, and trying again later may succeed.
bool IsBusyOrLocked(int errorCode);

// The one connection to the encrypted catalogue (SQLCipher, AES-128 pages).
//
// All statements on it are serialised by a recursive mutex: a thread that
// holds it (a running statement, an open transaction) may run further
// statements, every other thread waits. CurrentSQL names the statement in
// progress for the trace log; it is not the lock.
class TSQLiteConnection {
public:
    TSQLiteConnection();
    ~TSQLiteConnection();
    TSQLiteConnection(const TSQLiteConnection &) = delete;
    TSQLiteConnection &operator=(const TSQLiteConnection &) = delete;

    // Options, set before Connect.
    QString Database;        // the catalogue file, in the program's path form or a host path
    QString EncryptionKey;   // empty: a plain file
    QString Cipher = QStringLiteral("aes-128-cbc");
    int BusyTimeoutMs = 100;
    bool ReadUncommitted = true;

    // Opens the file (creating it readable by its owner only) and checks
    // the key by reading the schema. Raises ESQLiteError.
    void Connect();
    void Disconnect();
    bool Connected() const { return db_ != nullptr; }
    // The file as the host sees it.
    QString HostPath() const;

    // Runs one or more statements without rows. Raises ESQLiteError.
    void ExecSQL(const QString &sql);

    // A transaction holds the connection for its thread until it ends.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return inTransaction_; }

    // The statement in progress (trace only).
    QString CurrentSQL() const;
    void SetCurrentSQL(const QString &sql);

    // Prepared statements kept for their next run, by their text (one
    // statement each). Take gives one out (null when none is kept); Keep
    // takes a reset one back, finalising the oldest beyond a few. Under
    // Mutex().
    sqlite3_stmt *TakeStatement(const QByteArray &sql);
    void KeepStatement(const QByteArray &sql, sqlite3_stmt *stmt);

    std::recursive_timed_mutex &Mutex() { return mutex_; }
    sqlite3 *Handle() const { return db_; }
    // Raises the engine's current error.
    [[noreturn]] void RaiseLastError() const;

private:
    void finalizeKept();

    sqlite3 *db_ = nullptr;
    // oldest first
    std::vector<std::pair<QByteArray, sqlite3_stmt *>> kept_;
    bool inTransaction_ = false;
    std::recursive_timed_mutex mutex_;
    mutable std::mutex currentSqlLock_;
    QString currentSql_;
};
