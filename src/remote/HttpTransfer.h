#pragma once
// What the clients over HTTP (Yandex Disk, WebDAV and Cloud Mail) share:
// the progress event attached to the program's HTTP client, downloads into
// a file that replaces the target only when complete, and opening a local
// file for an upload with attempts.
#include <QFile>
#include <QIODevice>
#include <QString>

#include "foundation/files/AtomicFileWriter.h"
#include "remote/RemoteClient.h"

class THttpClient;

// Attaches the event to the client's progress while content moves: every
// step reports the bytes moved so far in the given direction. An event that
// raises stops the transfer (the request then fails with "Operation
// aborted."); callers cancel that way. An empty event attaches nothing.
void AttachProgress(THttpClient &client, const TProgressEvent &progress, TWorkMode mode);
void DetachProgress(THttpClient &client);

// A download's target as a device: the bytes go to a new file beside the
// target, which takes the target's place on Commit only.
class TDownloadFile : public QIODevice {
public:
    explicit TDownloadFile(const QString &target) : writer_(target) {}
    // Creates the new file; the error text (with the system's code in
    // ErrorCode) when it cannot be made.
    QString Create();
    int ErrorCode() const { return errorCode_; }
    QString Commit();
    void Abort() { writer_.Abort(); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    AtomicFileWriter writer_;
    int errorCode_ = 0;
};

// "Cannot create the \"<path>\" file, (code <n>) <message>", plus
// ". Locked by " + the holding process when one is found.
QString CannotCreateFileText(const QString &path, int code, const QString &message);

// Opens the local file for reading, up to `attempts` times `pauseMs` apart.
// When every attempt fails: false, with "(<class>) <message>" and the
// holding process, when one is found, in `error`.
bool OpenForUpload(QFile &file, int attempts, int pauseMs, QString &error);

