#pragma once
#include <QString>
#include <functional>
#include <memory>

#include "foundation/stored/StoredTexts.h"
#include "remote/RemoteClient.h"

class TFTPSend;
class TMyClass;
class TWebDAVClient;
class TYDClient;
class TRestoreProgress;
namespace platform {
class KeyStore;
class SftpClient;
class SshClient;
} // namespace platform

// Connecting the storage of a backup (or a remote source) for a restore:
// a network share with its saved credentials, or a remote client tried in
// a loop bounded by a number of seconds, so that a server that answers
// late is still reached and a cancel is seen within a tenth of a second.
// Every operation gives an error text, empty on success, and never raises.

// The waits between attempts: waitSteps waits of stepMs each (tests shorten them).
struct TRestoreConnectTiming {
    int waitSteps = 10;
    int stepMs = 100;
    int pollMs = 10; // the share thread is looked at this often
};
TRestoreConnectTiming &RestoreConnectTiming();

// The seconds an FTP or SFTP connect keeps trying: the access string's
// "Timeout" when it is an integer, else 15.
int ConnectLimitSeconds(const QString &access);

// Tries attempt until it succeeds, limitSeconds have passed (on a monotonic
// clock) or *cancelled is set; idle runs while waiting (the window processes
// its messages there). True when an attempt succeeded.
bool RunConnectLoop(int limitSeconds, const std::function<bool()> &attempt, const bool *cancelled,
                    const std::function<void()> &idle);

// The clients of one backup's restore, made by the connect operations and
// freed together at the end of that backup.
class TRestoreClients {
public:
    TRestoreClients();
    ~TRestoreClients();
    TRestoreClients(const TRestoreClients &) = delete;
    TRestoreClients &operator=(const TRestoreClients &) = delete;

    std::unique_ptr<TFTPSend> FTPClient;
    std::unique_ptr<platform::KeyStore> MemoryStorage;
    std::unique_ptr<platform::SshClient> SSHClient;
    std::unique_ptr<platform::SftpClient> SFTPClient;
    std::unique_ptr<TMyClass> MyClass;
    std::unique_ptr<TYDClient> YDClient;
    std::unique_ptr<TWebDAVClient> WebDAVClient;

    // The window's side of the connects and transfers.
    const bool *Cancelled = nullptr;
    std::function<void()> ProcessMessages;
    // Where the FTP data connection's reads and writes are reported (may be null).
    TRestoreProgress *Progress = nullptr;

    QString ConnectRestoreFTP(const QString &access);
    QString ConnectRestoreSFTP(const QString &access);
    QString ConnectRestoreYandexDisk(const QString &access);
    // WebDAV and Cloud Mail.
    QString ConnectRestoreWebDAV(const QString &access);
    // Closes and frees every client.
    void Free();

private:
    bool cancelled() const { return Cancelled && *Cancelled; }
};

// The progress events of the HTTP clients' transfers (Yandex Disk: kind 4,
// WebDAV and Cloud Mail: 5 or 6), to hand to their download and upload
// calls: each reports the bytes moved since the last event of its
// direction, and raises when the cancel flag is set, which breaks the
// request off.
TProgressEvent HttpWorkProgress(TRestoreProgress &progress, int kind, TWorkMode mode);

// Opens the share of a UNC place that has an access parameter, on a thread
// that is polled while log and idle run; any other place succeeds at once
// without a log line. A set *cancelled ends the wait (the thread finishes on
// its own and is freed then) with the text of a cancelled connect.
QString ConnectRestoreShare(const TStoragePath &place, const bool *cancelled, const std::function<void()> &idle,
                            const std::function<void(const QString &line)> &log);
