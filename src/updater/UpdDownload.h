#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

// Fetching the update archive and its signature from the update server and
// checking them.

// A reply body shorter than this whose first byte is "@" is an error text.
constexpr qint64 kUpdateErrorReplyLimit = 2048;
// The error text of such a reply (the bytes after "@", each byte one
// character); empty for an archive. head: the body's first bytes (at least
// up to the limit when the body is that long), size: the whole body's size.
QString UpdateReplyErrorText(const QByteArray &head, qint64 size);
// The same for a body in a file (a host path).
QString UpdateReplyErrorTextOfFile(const QString &hostPath);

// The bounds of the update server's replies; tests shorten them.
struct TUpdTransferLimits {
    qint64 infoBytes = 512 * 1024;                    // the update information
    int infoDeadlineMs = 2 * 60 * 1000;
    qint64 archiveBytes = qint64(1024) * 1024 * 1024; // the archive and its signature
    int archiveDeadlineMs = 60 * 60 * 1000;
};
TUpdTransferLimits &UpdTransferLimits();

// Progress of a running transfer, written by the transfer's thread.
struct TUpdTransferProgress {
    std::atomic<bool> begun{false};
    std::atomic<qint64> expected{0};
    std::atomic<qint64> received{0};
};

// Posts the name=value fields as a form to the url with the proxy settings
// (descrambled "HTTPproxySettings") and writes the body, as it arrives,
// into the file (a host path; created or truncated). The transfer runs on a
// thread of its own; idle() is called on the caller's thread every few
// milliseconds until it ends, so that the caller's window stays usable.
// The body is bounded by the archive's limits of UpdTransferLimits; a
// failed transfer removes what it wrote.
// Returns the error text, empty on success; a file that cannot be created
// gives "ArchiveFile stream create error. ArchiveFile=\"<path>\", <reason>".
QString PostFormToFile(const QString &url, const QStringList &fields, const QString &proxySettings,
                       const QString &fileForError, const QString &hostPath, TUpdTransferProgress &progress,
                       const std::function<void()> &idle);

// Runs work on a thread of its own and idle() on the caller's thread every
// few milliseconds until the work ends. An exception of the work becomes
// the error text.
void RunWhileIdle(const std::function<void()> &work, const std::function<void()> &idle, QString &error);

// The signature's file name of an archive name.
QString UpdateSignatureName(const QString &archiveName);
// Checks the archive (a host path) against its detached signature (a host
// path) with the publisher's key. Empty when it is good, else why not.
QString VerifyUpdateArchive(const QString &archiveHostPath, const QString &signatureHostPath);

// How often idle() runs while a transfer is going on.
constexpr int kUpdTransferIdleMs = 20;
