/*
 * Turns access strings into connected clients and reports failures as texts. Each connect method
 * of TRestoreClients creates its client, applies the settings once and gives RunConnectLoop an
 * attempt that is repeated on that same client. Exceptions raised while a client is set up or
 * tried become the returned text. Clients stay in the object even after a failed connect, until
 * Free closes them in an order that keeps the pointers between them valid. Network shares go
 * another way: a thread does the mount while the caller polls it.
 */
#include "restore/RestoreConnect.h"

#include "foundation/shares/NetworkConnect.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"
#include "platform/ssh/SftpClient.h"
#include "platform/ssh/SshClient.h"
#include "platform/ssh/SshKey.h"
#include "remote/FTPSend.h"
#include "remote/RemoteClient.h"
#include "remote/SFTP.h"
#include "remote/SynapseFTP.h"
#include "remote/WebDAV.h"
#include "remote/YandexDiskREST.h"
#include "restore/RestoreProgress.h"

#include <QElapsedTimer>
#include <QThread>

// One shared object handed out by reference, so a changed value counts for the waits of every
// later connect.
TRestoreConnectTiming &RestoreConnectTiming()
{
    static TRestoreConnectTiming timing;
    return timing;
}

int ConnectLimitSeconds(const QString &access)
{
    bool ok = false;
    // A missing or non-numeric "Timeout" leaves ok false and gives 15, while "40" gives 40.
    const int limit = GetVal(ResolveAccessString(access), QStringLiteral("Timeout")).trimmed().toInt(&ok);
    return ok ? limit : 15;
}

namespace {

// Waits ms while idle runs, leaving early on a cancel; false when cancelled.
bool idleWait(int ms, const bool *cancelled, const std::function<void()> &idle)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (idle)
            idle();
        // Tested after idle, because the flag may be set by the messages that idle has just
        // processed.
        if (cancelled && *cancelled)
            return false;
        const qint64 left = ms - t.elapsed();
        if (left <= 0)
            return true;
        // Sleeping at most 10 ms at a time keeps the window responsive and a cancel quick; a wait
        // of 100 ms runs idle about ten times.
        QThread::msleep(ulong(qMin<qint64>(left, 10)));
    }
}

QString exceptionText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

// The limit is tested only between attempts, so a slow attempt can run past it, and a limit of 0
// or less makes no attempt. With a limit of 15, the default waits and attempts that fail at once,
// there are about 15 attempts, one a second. False stands for both a timeout and a cancel.
bool RunConnectLoop(int limitSeconds, const std::function<bool()> &attempt, const bool *cancelled,
                    const std::function<void()> &idle)
{
    QElapsedTimer clock;
    clock.start();
    qint64 elapsed = 0;
    const TRestoreConnectTiming &timing = RestoreConnectTiming();
    while (elapsed < limitSeconds && !(cancelled && *cancelled)) {
        if (attempt())
            return true;
        for (int i = 0; i < timing.waitSteps; ++i)
            if (!idleWait(timing.stepMs, cancelled, idle))
                break;
        // Rounds to the nearest second: 14400 ms counts as 14 and allows another attempt under a
        // limit of 15, 14500 ms counts as 15 and ends the loop.
        elapsed = (clock.elapsed() + 500) / 1000;
    }
    return false;
}

// Constructor and destructor are defined here because the header only forward-declares the client
// types, and unique_ptr needs them complete to destroy them.
TRestoreClients::TRestoreClients() = default;

TRestoreClients::~TRestoreClients()
{
    Free();
}

// May be called repeatedly, since the pointers are null after the first call.
void TRestoreClients::Free()
{
    if (FTPClient) {
        // The handler uses this object and FTPClient, so it is taken off before the sockets close
        // and can no longer be called during the teardown.
        FTPClient->DSock.OnStatus = nullptr;
        FTPClient->Sock.CloseSocket();
        FTPClient->DSock.CloseSocket();
    }
    FTPClient.reset();
    // The SFTP session is closed while both clients still exist. SFTPClient was built on a
    // reference to SSHClient, and SSHClient holds a raw pointer to MemoryStorage, so they are
    // freed in exactly this order.
    if (SSHClient && SFTPClient)
        SFTP_CloseConnect(*SSHClient, *SFTPClient);
    SFTPClient.reset();
    SSHClient.reset();
    MemoryStorage.reset();
    MyClass.reset();
    YDClient.reset();
    WebDAVClient.reset();
}

QString TRestoreClients::ConnectRestoreFTP(const QString &access)
{
    const int limit = ConnectLimitSeconds(access);
    try {
        FTPClient = std::make_unique<TFTPSend>();
        // Progress is read at each event, so it may be set after the connect. When the progress
        // reports a stop, the transfer is aborted.
        FTPClient->DSock.OnStatus = [this](platform::TBlockSocket::StatusReason, qint64 bytes) {
            // DSockStatus: every read or write of the data connection
            if (Progress && !Progress->UpdateTransferProgress(tkFTP, bytes))
                FTPClient->Abort();
        };
        SetSynapseFTPsettings(*FTPClient, access);
        if (RunConnectLoop(limit, [this] { return FTPClient->Login(); }, Cancelled, ProcessMessages))
            return QString();
        return Format(Tr(QStringLiteral("[312]Не удалось установить соединение с %s сервером %s (в течение %d сек)")),
                      QStringLiteral("FTP"), GetVal(ResolveAccessString(access), QStringLiteral("FTPAddress")), limit)
               + QLatin1Char(' ') + GetFTPErrorString(*FTPClient);
    } catch (const std::exception &e) {
        return exceptionText(e);
    }
}

QString TRestoreClients::ConnectRestoreSFTP(const QString &access)
{
    const int limit = ConnectLimitSeconds(access);
    try {
        // The key store comes first because the SSH client keeps only a raw pointer to it.
        MemoryStorage = std::make_unique<platform::KeyStore>();
        SSHClient = std::make_unique<platform::SshClient>();
        SSHClient->Keys = MemoryStorage.get();
        SFTPClient = std::make_unique<platform::SftpClient>(*SSHClient);
        MyClass = std::make_unique<TMyClass>();
        MyClass->Attach(*SSHClient);
        SetSFTPsettings(*SSHClient, *SFTPClient, *MemoryStorage, access);
        QString lastError;
        // Each attempt goes on from where the last one stopped: once SSH is connected, only the
        // SFTP start is repeated. lastError keeps the latest non-empty text for the message after
        // the loop.
        const bool connected = RunConnectLoop(
            limit,
            [&] {
                if (!SSHClient->Connected()) {
                    const QString error = SSHClient->Connect();
                    if (!error.isEmpty())
                        lastError = error;
                }
                if (SSHClient->Connected() && !SFTPClient->Active()) {
                    const QString error = SFTPClient->Initialize();
                    if (!error.isEmpty())
                        lastError = error;
                }
                return SFTPClient->Active();
            },
            Cancelled, ProcessMessages);
        if (connected)
            return QString();
        return Format(Tr(QStringLiteral("[312]Не удалось установить соединение с %s сервером %s (в течение %d сек)")),
                      QStringLiteral("SSH"), GetVal(ResolveAccessString(access), QStringLiteral("SFTPAddress")), limit)
               + QLatin1Char(' ') + lastError;
    } catch (const std::exception &e) {
        return exceptionText(e);
    }
}

// The limit is fixed at 15 seconds, and the test's own text is dropped in favour of one general
// message.
QString TRestoreClients::ConnectRestoreYandexDisk(const QString &access)
{
    try {
        YDClient = std::make_unique<TYDClient>();
        YDClient->SetYandexSettings(access);
        if (RunConnectLoop(15, [this] { return YDClient->IsAccessibleYD().isEmpty(); }, Cancelled, ProcessMessages))
            return QString();
        return Format(Tr(QStringLiteral("[1106]Диск \"%s\" недоступен.")), Tr(QStringLiteral("[642]Яндекс.Диск")));
    } catch (const std::exception &e) {
        return exceptionText(e);
    }
}

QString TRestoreClients::ConnectRestoreWebDAV(const QString &access)
{
    try {
        WebDAVClient = std::make_unique<TWebDAVClient>();
        WebDAVClient->SetWebDAVSettings(access);
        if (RunConnectLoop(15, [this] { return WebDAVClient->IsAccessibleWebDAV().isEmpty(); }, Cancelled,
                           ProcessMessages))
            return QString();
        return Format(Tr(QStringLiteral("[795]Хост \"%s\" недоступен.")),
                      GetVal(ResolveAccessString(access), QStringLiteral("Address")));
    } catch (const std::exception &e) {
        return exceptionText(e);
    }
}

// progress is held by reference and must outlive the returned event.
TProgressEvent HttpWorkProgress(TRestoreProgress &progress, int kind, TWorkMode mode)
{
    return [&progress, kind, mode](QObject *, TWorkMode workMode, qint64 workCount) {
        if (workMode != mode)
            return;
        // workCount is a running total, so the bytes already counted are taken off: with
        // BytesCurrent at 3000, an event of 5000 reports 2000.
        if (!progress.UpdateTransferProgress(kind, workCount - progress.BytesCurrent))
            throw QKError(QStringLiteral("Operation aborted."));
    };
}

QString ConnectRestoreShare(const TStoragePath &place, const bool *cancelled, const std::function<void()> &idle,
                            const std::function<void(const QString &line)> &log)
{
    if (!place.FullPath.startsWith(QStringLiteral("\\\\")) || place.AccessParam.isEmpty())
        return QString();
    if (log)
        log(Tr(QStringLiteral("[556]Получение доступа к сетевой папке ...")));
    auto *thread = new TNetworkConnectThread(true, place.FullPath, place.AccessParam, true, false);
    thread->Resume();
    while (!thread->IsFinishedThread) {
        if (cancelled && *cancelled) {
            // The mount call cannot be broken off: the thread ends on its own.
            QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
            // The thread may have finished before the signal was connected, and then nothing would
            // free it. A second deleteLater does no harm.
            if (thread->isFinished())
                thread->deleteLater();
            return Tr(QStringLiteral("[9671]Подключение к сетевой папке отменено."));
        }
        if (idle)
            idle();
        QThread::msleep(ulong(RestoreConnectTiming().pollMs));
    }
    // IsFinishedThread can be set while the thread is still on its way out, and deleting a running
    // QThread is fatal. So wait comes first, then the error is copied, then the thread is deleted.
    thread->wait();
    const QString error = thread->ErrorText;
    delete thread;
    if (error.isEmpty() && log)
        log(Format(Tr(QStringLiteral(
                       "[222]Вход в папку \"%s\" с указанными параметрами (логин, пароль) произведен успешно.")),
                   place.FullPath));
    return error;
}
