#pragma once
#include <QList>
#include <QString>

#include "foundation/stored/Records.h"
#include <atomic>
#include <functional>
#include <memory>

// One connection to a remote storage place (kinds 2 FTP, 3 SFTP, 4 Yandex
// Disk, 5 WebDAV, 6 Cloud Mail) with the operations that deleting backups
// and leftovers needs. Errors come back as texts, empty on success; nothing
// raises but the constructor (an access string that cannot be applied).
// The paths "" and "/" are refused by every deletion.
class TRemoteStorage {
public:
    // kind 2..6; access: an access string or a saved connection's "@" reference.
    TRemoteStorage(int kind, const QString &access);
    ~TRemoteStorage();
    TRemoteStorage(const TRemoteStorage &) = delete;
    TRemoteStorage &operator=(const TRemoteStorage &) = delete;

    int Kind() const { return kind_; }
    // The host of the access string: "FTPAddress", "SFTPAddress" or "Address".
    QString Host() const { return host_; }
    // The server's name as the user knows it: the host, or the translated
    // service name for Yandex Disk and Cloud Mail.
    QString ShownName() const;

    // FTP: login (the FTP error text); SFTP: SSH connection and SFTP
    // initialisation (their messages); Yandex Disk, WebDAV, Cloud Mail:
    // the reachability test (its text).
    bool Connect(QString &error);
    // Whether the file or folder exists; error set when the test failed.
    bool Exists(const QString &path, QString &error);
    // Whether the object is there, for checks of many places: SFTP asks
    // for the entry's attributes (one round trip, no listing of its folder;
    // a missing folder on the way means missing, not failed); the other
    // kinds as Exists.
    bool Present(const QString &path, QString &error);
    // SFTP: whether the SSH connection itself holds (tells a refused SSH
    // login from a failed SFTP start after Connect).
    bool SshConnected() const;
    // The entries of a folder, without "." and ".."; the error text, empty
    // on success. responseCode: the HTTP reply code of Yandex Disk and WebDAV.
    QString List(const QString &folder, QList<TNetRec> &files, int &responseCode);
    QString DeleteFile(const QString &path);
    // Deletes a folder with everything in it. FTP and SFTP walk it depth
    // first, deleting links and never entering them; Cloud Mail deletes
    // file by file; Yandex Disk and WebDAV delete the folder at once.
    // fileDone follows each file the walk removed. The first failure is
    // reported.
    QString DeleteFolder(const QString &path, const std::atomic<bool> &cancel,
                         const std::function<void()> &fileDone = {});
    // Removes a folder only when it is empty (FTP, SFTP); failures ignored.
    void RemoveEmptyFolder(const QString &path);
    void Close();

    // The Cloud Mail folder's files emptied and deleted (the service keeps
    // no space for a file deleted whole); its error is the first file that
    // failed while the server no longer answered.
    QString DeleteCloudMailFold(const QString &folder, const std::atomic<bool> &cancel,
                                const std::function<void()> &fileDone, int depth = 0);

private:
    struct Clients;
    int kind_;
    QString host_;
    std::unique_ptr<Clients> c_;
};

// Refusal of a remote path that would name the whole storage ("" or "/").
QString RemoteRootRefused(const QString &path);
