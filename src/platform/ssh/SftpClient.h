#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

namespace platform {

class SshClient;

// Attributes of a remote file as the SFTP server reports them.
struct SftpAttributes {
    enum Kind { Regular = 1, Directory = 2, Symlink = 3, Special = 4, Unknown = 5 };
    int Type = Unknown;
    bool HasSize = false, HasPermissions = false, HasTimes = false;
    quint64 Size = 0;
    quint32 Permissions = 0; // mode bits, the file type included
    qint64 ModifiedSeconds = 0; // since 1970-01-01 UTC
    qint64 AccessedSeconds = 0;
};

// An SFTP session over a connected SshClient. Paths are remote paths; with
// UseUnicode off, names travel in the code page AnsiCodePage names (e.g.
// "windows-1251"). Operations return an error text, empty on success.
class SftpClient {
public:
    explicit SftpClient(SshClient &ssh);
    ~SftpClient();
    SftpClient(const SftpClient &) = delete;
    SftpClient &operator=(const SftpClient &) = delete;

    bool UseUnicode = true;
    QString AnsiCodePage;
    int ReadBlockSize = 128 * 1024;
    int WriteBlockSize = 128 * 1024;

    QString Initialize();
    // Whether the last failed call met a name that does not exist.
    bool LastErrorIsNoSuchFile() const;
    bool Active() const;
    void Disconnect();

    // Directory handles: open, read in batches until the end, close.
    using Directory = void *;
    QString OpenDirectory(const QString &path, Directory &dir);
    // One batch of entries: OnEntry for each (name, attributes, the server's
    // long name); eof is set at the end of the directory.
    using EntryCallback = std::function<void(const QString &name, const SftpAttributes &attrs, const QString &longName)>;
    QString ReadDirectory(Directory dir, const EntryCallback &onEntry, bool &eof);
    QString CloseDirectory(Directory dir);

    QString RemoveFile(const QString &path);
    QString MakeDirectory(const QString &path, quint32 mode = 0755);
    QString RemoveDirectory(const QString &path);
    QString Rename(const QString &from, const QString &to);
    QString Stat(const QString &path, SftpAttributes &attrs);
    QString LStat(const QString &path, SftpAttributes &attrs);
    // The server's absolute form of the path, links resolved (REALPATH).
    QString CanonicalPath(const QString &path, QString &canonical);
    // Sets the permissions and/or the times (access and modification) given.
    QString SetAttributes(const QString &path, const SftpAttributes &attrs);

    // Progress of a transfer: bytes done of total; false stops it.
    using Progress = std::function<bool(qint64 done, qint64 total)>;
    // Downloads into a new file that takes the local path's place only when
    // complete; a failure leaves an earlier file as it was.
    QString Download(const QString &remotePath, const QString &localPath, const Progress &progress = {});
    // Uploads a local file (replacing the remote one).
    QString Upload(const QString &localPath, const QString &remotePath, const Progress &progress = {});

    // Data in one SFTP read or write request at most: an OpenSSH server
    // takes messages of 256 KiB with their headers.
    static constexpr int kMaxRequestData = 256 * 1024 - 1024;
    // Read requests in flight during a download.
    static constexpr int kDownloadRequestsInFlight = 16;

private:
    QByteArray encodeName(const QString &name) const;
    // Names are taken by their length: one holding NUL keeps it.
    QString decodeName(const QByteArray &bytes) const;
    QString lastError(const QString &what) const;
    // Stat (following links) or LStat.
    QString statWith(bool followLinks, const QString &path, SftpAttributes &attrs);
    SshClient &ssh_;
    void *sftp_ = nullptr;
};

} // namespace platform
