#pragma once
#include <QList>
#include <QString>
#include <atomic>
#include <memory>

#include "foundation/stored/Records.h"

// What the remote scanner asks of the client of one connection kind: each
// scan worker and each existence check makes its own and frees it when
// done. FTP and SFTP keep one connection; Yandex Disk and WebDAV (and Cloud
// Mail) list every folder with a fresh client made from the access string.
class TNetScanClient {
public:
    virtual ~TNetScanClient() = default;
    // A client of the kind (2 to 6) configured from the access string or
    // reference; raises QKError when the access string cannot be applied.
    static std::unique_ptr<TNetScanClient> Make(int kind, const QString &netSettings);

    int Kind() const { return kind_; }
    // One connection try: the error, empty when connected.
    virtual QString Connect() = 0;
    // Lists the folder (without trailing "/"): the listing error in the
    // scanner's words, empty on success.
    virtual QString List(const QString &folder, QList<TNetRec> &files) = 0;
    // The raw error of the last listing (no folder words around it).
    QString LastListError() const { return lastListError_; }
    // After a failed listing: true when the link to the server is gone
    // (error: the probe's own error, for the HTTP kinds).
    virtual bool LinkLost(QString &error) = 0;
    // Whether the object exists: the error is not empty when that is unknown.
    virtual bool ObjectExists(const QString &path, QString &error) = 0;
    // A candidate folder of a mask exists.
    virtual bool FolderExists(const QString &path) = 0;
    // Where the path really is, links resolved; empty when the kind cannot
    // tell (only SFTP can) or the server does not answer.
    virtual QString CanonicalPath(const QString &) { return QString(); }
    virtual void Close() = 0;
    // The owner's cancel flag: once it is set, a wait for the server ends
    // soon and the call fails. Null: none.
    virtual void SetCancel(const std::atomic<bool> *cancel) = 0;

protected:
    explicit TNetScanClient(int kind) : kind_(kind) {}
    int kind_;
    QString lastListError_;
};

// The kind's word in the scanner's connection texts: "FTP", "SSH", the
// translated Yandex Disk name, "WebDAV" or the translated Cloud Mail name.
QString NetKindWord(int kind);
// The server's address in messages: "FTPAddress", "SFTPAddress", "Address"
// of the access string, or the translated service name.
QString NetServerAddress(int kind, const QString &access);
