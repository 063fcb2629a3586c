/*
 * Downloads a form reply into a file and decides afterwards whether it may be used. PostFormToFile
 * sends the request through RunWhileIdle, so the body is written on a worker thread while the
 * caller's thread keeps calling idle and can read the atomic progress fields. A transfer without
 * an error may still have brought an error text, so the reply test follows it, and the signature
 * check needs archive and signature both on disk.
 */
#include "updater/UpdDownload.h"
#include "foundation/net/HttpClient.h"
#include "foundation/net/HttpForms.h"
#include "foundation/net/NetSettings.h"
#include "foundation/net/PublisherSignature.h"

#include <QFile>
#include <QThread>
#include <exception>
#include <thread>

TUpdTransferLimits &UpdTransferLimits()
{
    static TUpdTransferLimits limits;
    return limits;
}

QString UpdateReplyErrorText(const QByteArray &head, qint64 size)
{
    // A body "@No file" of 8 bytes gives the 7 characters "No file"; from 2048 bytes on, the first
    // byte no longer matters.
    if (size >= kUpdateErrorReplyLimit || head.isEmpty() || head.at(0) != '@')
        return {};
    return QString::fromLatin1(head.mid(1, size - 1));
}

QString UpdateReplyErrorTextOfFile(const QString &hostPath)
{
    QFile f(hostPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The file's real size goes along with the bytes read, as the 2048 bytes alone could not show
    // that the body is longer.
    return UpdateReplyErrorText(f.read(kUpdateErrorReplyLimit), f.size());
}

QString PostFormToFile(const QString &url, const QStringList &fields, const QString &proxySettings,
                       const QString &fileForError, const QString &hostPath, TUpdTransferProgress &progress,
                       const std::function<void()> &idle)
{
    QFile file(hostPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("ArchiveFile stream create error. ArchiveFile=\"%1\", %2").arg(fileForError, file.errorString());

    THttpClient client;
    SetHTTPparams(client, proxySettings);
    client.MaxBodyBytes = UpdTransferLimits().archiveBytes;
    client.DeadlineMs = UpdTransferLimits().archiveDeadlineMs;
    client.Progress = [&progress](qint64 down, qint64 total, qint64, qint64) {
        if (!progress.begun && total > 0) {
            // The total is stored before begun is set, so a thread that sees begun also sees the
            // total. A reply of unknown length leaves begun false.
            progress.expected = total;
            progress.begun = true;
        }
        progress.received = down;
        return true;
    };
    const QByteArray body = UrlEncodedForm(fields);
    QString error;
    RunWhileIdle(
        [&] {
            THttpResponse response;
            error = client.Request("POST", url, body, "application/x-www-form-urlencoded", response, nullptr, &file);
        },
        idle, error);
    file.close();
    if (!error.isEmpty())
        file.remove();
    return error;
}

void RunWhileIdle(const std::function<void()> &work, const std::function<void()> &idle, QString &error)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            work();
        } catch (const std::exception &e) {
            // An exception leaving the thread function would end the whole process. done is set
            // after this handler, so the waiting loop also ends when the work throws.
            error = QString::fromUtf8(e.what());
        }
        done = true;
    });
    while (!done) {
        if (idle)
            idle();
        QThread::msleep(kUpdTransferIdleMs);
    }
    // Only after the join may the caller read error and whatever else the work wrote.
    worker.join();
}

QString UpdateSignatureName(const QString &archiveName) { return archiveName + QStringLiteral(".sig"); }

QString VerifyUpdateArchive(const QString &archiveHostPath, const QString &signatureHostPath)
{
    if (PublisherPublicKey().isEmpty())
        return QStringLiteral("No publisher key is configured, so the update cannot be verified and is not installed.");
    QFile archive(archiveHostPath), signature(signatureHostPath);
    if (!archive.open(QIODevice::ReadOnly))
        return archive.errorString();
    if (!signature.open(QIODevice::ReadOnly))
        return signature.errorString();
    QString reason;
    if (!VerifyPublisherSignature(archive.readAll(), signature.readAll(), &reason))
        return QStringLiteral("The update archive failed its signature check: ") + reason;
    return {};
}
