/*
 * Connects HTTP transfers to local files and to the caller's progress event. A download runs
 * Create, then writes through the device, then Commit or Abort; an upload first gets its source
 * from OpenForUpload. File failures come back as text, empty meaning success.
 */
#include "remote/HttpTransfer.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/files/LockedFiles.h"
#include "foundation/net/HttpClient.h"

#include <QThread>

#include <cerrno>

void AttachProgress(THttpClient &client, const TProgressEvent &progress, TWorkMode mode)
{
    if (!progress) {
        client.Progress = nullptr;
        return;
    }
    // The event and mode are captured by value, so the callback doesn't depend on the caller's
    // variables staying alive.
    client.Progress = [progress, mode](qint64 down, qint64, qint64 up, qint64) {
        // An exception must not cross libcurl: it stops the transfer instead.
        try {
            progress(nullptr, mode, mode == wmRead ? down : up);
        } catch (...) {
            return false;
        }
        return true;
    };
}

void DetachProgress(THttpClient &client) { client.Progress = nullptr; }

QString TDownloadFile::Create()
{
    // Cleared first so that a code left by an earlier call isn't reported as the reason for this
    // failure.
    errno = 0;
    const QString error = writer_.Open();
    errorCode_ = error.isEmpty() ? 0 : errno;
    // Unbuffered, so each write reaches writeData at once and its failure shows in that same
    // write.
    if (error.isEmpty())
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return error;
}

QString TDownloadFile::Commit()
{
    close();
    return writer_.Commit();
}

qint64 TDownloadFile::writeData(const char *data, qint64 size)
{
    return writer_.Write(data, size).isEmpty() ? size : -1;
}

QString CannotCreateFileText(const QString &path, int code, const QString &message)
{
    QString text = QStringLiteral("Cannot create the \"%1\" file, (code %2) %3").arg(path).arg(code).arg(message);
    const QString locker = GetLockedFileProcess(path);
    if (!locker.isEmpty())
        text += QStringLiteral(". Locked by ") + locker;
    return text;
}

bool OpenForUpload(QFile &file, int attempts, int pauseMs, QString &error)
{
    error.clear();
    // The pause falls only between attempts: 3 attempts at 200 ms block the thread for 400 ms at
    // most in pauses. Even a count of 0 tries once.
    for (int attempt = 1;; ++attempt) {
        if (file.open(QIODevice::ReadOnly))
            return true;
        if (attempt >= attempts)
            break;
        QThread::msleep(pauseMs);
    }
    const QString path = file.fileName();
    error = QStringLiteral("(EFOpenError) Cannot open file \"%1\". %2").arg(path, file.errorString());
    const QString locker = GetLockedFileProcess(path);
    if (!locker.isEmpty())
        error += QStringLiteral(". Locked by ") + locker;
    return false;
}
