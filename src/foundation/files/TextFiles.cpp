/*
 * Assigns, opens, reads, writes and closes text files, with assigning, opening and closing run
 * through one shared retry loop. Assigning comes first, since it sets the host path that opening
 * uses. Opening takes the lock on a raw descriptor and then hands that descriptor to a QFile,
 * which owns it from there on. Closing the descriptor releases the lock, so the lock lasts exactly
 * as long as the file is open.
 */
#include "foundation/files/TextFiles.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "platform/DriveTable.h"

#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// One set for the whole process: a change made through the reference applies from the next Try
// call on.
TextFileRetries &TextFileRetrySettings()
{
    static TextFileRetries settings;
    return settings;
}

namespace {

QString attemptText(int attempt, const QString &message)
{
    return QStringLiteral(" (i=") + QString::number(attempt) + QStringLiteral("). I/O Error: ") + message;
}

// Runs step up to the set number of attempts, pauseMs apart; step gives
// the error text of its attempt, empty on success.
template <class Step>
void retried(int pauseMs, QString &error, Step step)
{
    const int attempts = TextFileRetrySettings().attempts;
    for (int i = 1; i <= attempts; ++i) {
        error = step(i);
        if (error.isEmpty())
            return;
        // No pause follows the last attempt: 10 attempts 100 ms apart sleep 9 times, about 900 ms,
        // in the calling thread.
        if (i < attempts)
            QThread::msleep(ulong(pauseMs));
    }
}

// Opens and locks the file: shared for reading, exclusive for writing.
// Returns the descriptor or -1 with errno set.
int openLocked(const QString &host, int act)
{
    // Rewrite goes without O_TRUNC, which would empty the file before the lock is held. Append
    // goes without O_CREAT, so a missing file is an error.
    const int flags = act == kTextFileReset     ? O_RDONLY
                      : act == kTextFileRewrite ? O_WRONLY | O_CREAT
                                                : O_WRONLY | O_APPEND;
    const int fd = ::open(QFile::encodeName(host).constData(), flags | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    // LOCK_NB makes a held lock fail at once, which leaves the waiting to the retry loop. The file
    // is emptied only once the exclusive lock is ours.
    if (::flock(fd, (act == kTextFileReset ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0
        || (act == kTextFileRewrite && ::ftruncate(fd, 0) != 0)) {
        // close may change errno, and the caller builds its message from it.
        const int code = errno;
        ::close(fd);
        errno = code;
        return -1;
    }
    return fd;
}

} // namespace

bool TTextFile::Write(const QString &text)
{
    if (!IsOpen() || !file_->isWritable())
        return false;
    const QByteArray bytes = text.toUtf8();
    // True means that QFile took all the bytes; some may still be in its buffer until the flush in
    // TryCloseFile.
    return file_->write(bytes) == bytes.size();
}

bool TTextFile::WriteLn(const QString &line) { return Write(line + QStringLiteral("\r\n")); }

bool TTextFile::ReadLn(QString &line)
{
    line.clear();
    if (!IsOpen() || !file_->isReadable() || file_->atEnd())
        return false;
    QByteArray bytes = file_->readLine();
    // An empty line gives true with an empty text, so only the result tells the end of the file.
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    line = QString::fromUtf8(bytes);
    return true;
}

bool TTextFile::Eof() const { return !IsOpen() || file_->atEnd(); }

void TryAssignFile(const QString &fileName, TTextFile &file, QString &error)
{
    retried(TextFileRetrySettings().assignPauseMs, error, [&](int i) {
        const QString host = platform::ToHostPath(fileName);
        if (host.isEmpty())
            return QStringLiteral("TryAssignFile FileName=") + fileName + attemptText(i, MySysErrorMessage(ENOENT));
        file.FileName = host;
        return QString();
    });
}

void TryOpenFile(TTextFile &file, int act, QString &error)
{
    static const char *const names[] = {"Reset", "Rewrite", "Append"};
    const QString actName = act >= 1 && act <= 3 ? QLatin1String(names[act - 1]) : QString::number(act);
    retried(TextFileRetrySettings().openPauseMs, error, [&](int i) {
        const QString head = QStringLiteral("TryOpenFile act=") + actName;
        if (act < 1 || act > 3)
            return head + attemptText(i, MySysErrorMessage(EINVAL));
        // The old descriptor must go first: flock locks of two separate opens conflict even within
        // one process.
        if (file.IsOpen())
            file.file_->close();
        const int fd = openLocked(file.FileName, act);
        if (fd < 0)
            return head + attemptText(i, MySysErrorMessage(errno));
        file.file_ = std::make_unique<QFile>();
        const auto mode = act == kTextFileReset ? QIODevice::ReadOnly
                          : act == kTextFileAppend ? QIODevice::WriteOnly | QIODevice::Append
                                                   : QIODevice::WriteOnly;
        // The QFile owns the descriptor only if this succeeds; otherwise it is closed here, which
        // also drops the lock.
        if (!file.file_->open(fd, mode, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return head + attemptText(i, file.file_->errorString());
        }
        return QString();
    });
}

void TryCloseFile(TTextFile &file, QString &error)
{
    retried(TextFileRetrySettings().closePauseMs, error, [&](int i) {
        const QString head = QStringLiteral("TryCloseFile");
        if (!file.IsOpen())
            return head + attemptText(i, MySysErrorMessage(EBADF));
        // A failed flush leaves the file open and locked, so that the next attempt can flush
        // again.
        if (!file.file_->flush())
            return head + attemptText(i, file.file_->errorString());
        file.file_->close();
        file.file_.reset();
        return QString();
    });
}
