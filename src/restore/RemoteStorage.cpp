/*
 * Gives the remote storage kinds one set of operations: connect, look up, list and delete. The
 * constructor builds the client for one kind, each method then switches on that kind, and Connect
 * has to succeed before the operations that need the server. Errors are returned as text, empty on
 * success. Deletions refuse a path that names the whole storage before any request is sent.
 */
#include "restore/RemoteStorage.h"

#include "foundation/stored/StoredTexts.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/QKError.h"
#include "restore/DeletionTexts.h"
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

// Just the clients of the chosen kind are set; the other pointers stay null. sftp is built on
// *ssh, and members are destroyed in reverse order, so keep it declared after ssh for it to go
// first.
struct TRemoteStorage::Clients {
    std::unique_ptr<TFTPSend> ftp;
    std::unique_ptr<platform::SshClient> ssh;
    std::unique_ptr<platform::SftpClient> sftp;
    std::unique_ptr<platform::KeyStore> keys;
    TMyClass hostKeyCheck;
    std::unique_ptr<TYDClient> yd;
    std::unique_ptr<TWebDAVClient> dav;
};

namespace {

// Blanks around the path are ignored, so an empty path, "  " and "/" all count as the root.
bool isRemoteRoot(const QString &path) { return RemoteWithoutTrailingSlash(path.trimmed()).isEmpty() || RemoteWithoutTrailingSlash(path.trimmed()) == QLatin1String("/"); }

// The walk's hooks: the caller's cancel flag and the per-file report,
// keeping the first failure.
RemoteTreeHooks walkHooks(const std::atomic<bool> &cancel, const std::function<void()> &fileDone, QString &first)
{
    // The hooks hold cancel and first by reference, so both must outlive the walk. A failed file
    // goes into first and does not reach fileDone, which therefore counts successful deletions
    // alone.
    RemoteTreeHooks hooks;
    hooks.cancelled = [&cancel] { return cancel.load(); };
    hooks.fileDone = [&first, fileDone](const QString &, const QString &error) {
        if (!error.isEmpty()) {
            if (first.isEmpty())
                first = error;
        } else if (fileDone) {
            fileDone();
        }
    };
    return hooks;
}

} // namespace

QString RemoteRootRefused(const QString &path)
{
    return QStringLiteral("Refused to delete \"") + path + QStringLiteral("\": the path names the whole storage.");
}

TRemoteStorage::TRemoteStorage(int kind, const QString &access) : kind_(kind), c_(std::make_unique<Clients>())
{
    // The resolved text serves to read the host for messages; the clients' own setup functions are
    // given the access string as it came.
    const QString resolved = ResolveAccessString(access);
    switch (kind) {
    case ckFTP:
        c_->ftp = std::make_unique<TFTPSend>();
        SetSynapseFTPsettings(*c_->ftp, access);
        host_ = GetVal(resolved, QStringLiteral("FTPAddress"));
        break;
    case ckSFTP:
        c_->ssh = std::make_unique<platform::SshClient>();
        c_->sftp = std::make_unique<platform::SftpClient>(*c_->ssh);
        c_->keys = std::make_unique<platform::KeyStore>();
        c_->hostKeyCheck.Attach(*c_->ssh);
        SetSFTPsettings(*c_->ssh, *c_->sftp, *c_->keys, access);
        host_ = GetVal(resolved, QStringLiteral("SFTPAddress"));
        break;
    case ckYandex:
        c_->yd = std::make_unique<TYDClient>();
        c_->yd->SetYandexSettings(access);
        break;
    case ckWebDAV:
    case ckCloudMail:
        c_->dav = std::make_unique<TWebDAVClient>();
        c_->dav->SetWebDAVSettings(access);
        host_ = GetVal(resolved, QStringLiteral("Address"));
        break;
    default:
        // When this is thrown the destructor does not run, but c_ is already a complete member and
        // is freed.
        throw QKError(QStringLiteral("Unknown storage kind %1").arg(kind));
    }
}

TRemoteStorage::~TRemoteStorage() { Close(); }

QString TRemoteStorage::ShownName() const
{
    if (kind_ == ckYandex)
        return Tr(QStringLiteral("[642]Яндекс.Диск"));
    if (kind_ == ckCloudMail)
        return Tr(QStringLiteral("[501]Облако Mail"));
    return host_;
}

// SFTP needs two steps, the SSH connection and then the SFTP session on it; SshConnected tells
// afterwards which one failed. Either step can fail without a text, so go by the return value and
// not by an empty error.
bool TRemoteStorage::Connect(QString &error)
{
    error.clear();
    try {
        switch (kind_) {
        case ckFTP:
            if (!c_->ftp->Login()) {
                error = GetFTPErrorString(*c_->ftp);
                return false;
            }
            return true;
        case ckSFTP:
            error = c_->ssh->Connect();
            if (!error.isEmpty() || !c_->ssh->Connected())
                return false;
            error = c_->sftp->Initialize();
            return error.isEmpty() && c_->sftp->Active();
        case ckYandex: error = c_->yd->IsAccessibleYD(); return error.isEmpty();
        default: error = c_->dav->IsAccessibleWebDAV(); return error.isEmpty();
        }
    } catch (const std::exception &e) {
        error = ExceptionText(e);
        return false;
    }
}

bool TRemoteStorage::Exists(const QString &path, QString &error)
{
    error.clear();
    const QString p = RemoteWithoutTrailingSlash(path);
    switch (kind_) {
    case ckFTP: return FTPObjectExists(*c_->ftp, p, error);
    case ckSFTP: return SFTPObjectExists(*c_->sftp, p, error);
    case ckYandex: return c_->yd->YDObjectExists(p, error);
    default: return c_->dav->WebDAVObjectExists(p, error);
    }
}

// Differs from Exists for SFTP alone: LStat does not follow a link, so one whose target is gone is
// still present. False with an empty error means absent, while false with an error means the
// question could not be answered.
bool TRemoteStorage::Present(const QString &path, QString &error)
{
    if (kind_ != ckSFTP)
        return Exists(path, error);
    error.clear();
    const QString p = RemoteWithoutTrailingSlash(path);
    // The root is taken as present without asking the server.
    if (p.isEmpty() || p == QLatin1String("/"))
        return true;
    platform::SftpAttributes attrs;
    const QString statError = c_->sftp->LStat(p, attrs);
    if (statError.isEmpty())
        return true;
    if (!c_->sftp->LastErrorIsNoSuchFile())
        error = OneLineError(statError, QStringLiteral(" "));
    return false;
}

bool TRemoteStorage::SshConnected() const { return c_->ssh && c_->ssh->Connected(); }

QString TRemoteStorage::List(const QString &path, QList<TNetRec> &files, int &responseCode)
{
    // Set here because the FTP and SFTP branches do not fill it; for them it stays 0.
    responseCode = 0;
    files.clear();
    const QString folder = RemoteWithoutTrailingSlash(path);
    QString error;
    // Exceptions of the clients are turned into the error text, so callers have one way of failure
    // to handle.
    try {
        switch (kind_) {
        case ckFTP: {
            TFTPListClass listing;
            error = listing.List(*c_->ftp, folder);
            files = listing.Files;
            break;
        }
        case ckSFTP: {
            TSFTPListClass listing;
            error = listing.List(*c_->sftp, folder);
            files = listing.Files;
            break;
        }
        case ckYandex:
            error = c_->yd->List(folder, responseCode);
            files = c_->yd->Files;
            break;
        default:
            error = c_->dav->List(folder, responseCode);
            files = c_->dav->Files;
            break;
        }
    } catch (const std::exception &e) {
        error = ExceptionText(e);
    }
    DropDotEntries(files);
    return error;
}

QString TRemoteStorage::DeleteFile(const QString &path)
{
    if (isRemoteRoot(path))
        return RemoteRootRefused(path);
    int code = 0;
    switch (kind_) {
    case ckFTP: return c_->ftp->DeleteFile(path) ? QString() : GetFTPErrorString(*c_->ftp);
    case ckSFTP: return OneLineError(c_->sftp->RemoveFile(path));
    case ckYandex: return c_->yd->Delete(path, true, code);
    default: return c_->dav->Delete(path, kind_ == ckCloudMail, true, code);
    }
}

QString TRemoteStorage::DeleteFolder(const QString &path, const std::atomic<bool> &cancel,
                                     const std::function<void()> &fileDone)
{
    if (isRemoteRoot(path))
        return RemoteRootRefused(path);
    const QString folder = RemoteWithoutTrailingSlash(path);
    QString error, first;
    int code = 0;
    switch (kind_) {
    case ckFTP:
        // The walk reports each file through the hooks. The first file's failure is returned in
        // preference to the walk's own error, as it names where the trouble began.
        SynapseFTPDeleteDirRecur(*c_->ftp, folder, true, error, nullptr, walkHooks(cancel, fileDone, first));
        return first.isEmpty() ? error : first;
    case ckSFTP:
        SFTPDeleteDirRecur(*c_->sftp, folder, true, error, nullptr, walkHooks(cancel, fileDone, first));
        return first.isEmpty() ? error : first;
    // One request removes the whole folder here, as in the default branch: cancel is not looked at
    // and fileDone is not called.
    case ckYandex: return c_->yd->Delete(folder, true, code);
    case ckCloudMail: return DeleteCloudMailFold(folder, cancel, fileDone);
    default: return c_->dav->Delete(folder, false, false, code);
    }
}

// Deletes depth first: the files of a folder, then its subfolders by recursion, then the folder
// itself. Cancelling returns an empty text, like success, so the caller must look at the flag.
// Results of subfolders and of the final folder deletion are not passed on; an empty return is no
// proof that the folder is gone.
QString TRemoteStorage::DeleteCloudMailFold(const QString &folderIn, const std::atomic<bool> &cancel,
                                            const std::function<void()> &fileDone, int depth)
{
    if (cancel)
        return QString();
    // Bounds the recursion: a folder at exactly the maximum depth is still worked through, one
    // level deeper is refused.
    if (depth > kRemoteWalkMaxDepth)
        return RemoteTooDeepText(folderIn);
    const QString folder = RemoteWithoutTrailingSlash(folderIn);
    if (isRemoteRoot(folder))
        return RemoteRootRefused(folderIn);
    int code = 0;
    const QString listError = c_->dav->List(folder, code);
    if (!listError.isEmpty())
        return listError;
    // A copy is needed, because each List in the recursion below fills dav->Files anew while this
    // level still goes through its entries.
    const QList<TNetRec> entries = c_->dav->Files;
    for (const TNetRec &rec : entries)
        if (rec.ObjectType != 1 && rec.ObjectType != 3 && IsListableName(rec.Objectname)) {
            if (cancel)
                return QString();
            if (c_->dav->Delete(folder + QLatin1Char('/') + rec.Objectname, true, true, code).isEmpty()) {
                if (fileDone)
                    fileDone();
                continue;
            }
            // After a failed deletion the storage is probed. If it answers, just this file is
            // skipped and the loop goes on; if not, the walk of this folder stops instead of
            // failing on every remaining file.
            const QString reach = c_->dav->IsAccessibleWebDAV();
            if (!reach.isEmpty())
                return ConnectionLostText(ckCloudMail) + QLatin1Char(' ') + reach;
        }
    for (const TNetRec &rec : entries)
        if ((rec.ObjectType == 1 || rec.ObjectType == 3) && IsListableName(rec.Objectname))
            DeleteCloudMailFold(folder + QLatin1Char('/') + rec.Objectname, cancel, fileDone, depth + 1);
    if (!cancel)
        c_->dav->Delete(folder, true, false, code);
    return QString();
}

// Acts for FTP and SFTP alone and ignores failures, so the caller learns nothing about the result.
// For SFTP too this relies on the server's directory removal, which takes no contents with it.
void TRemoteStorage::RemoveEmptyFolder(const QString &path)
{
    if (isRemoteRoot(path))
        return;
    const QString folder = RemoteWithoutTrailingSlash(path);
    try {
        if (kind_ == ckFTP)
            c_->ftp->DeleteDir(folder); // the server refuses a folder that is not empty
        else if (kind_ == ckSFTP)
            c_->sftp->RemoveDirectory(folder);
    } catch (const std::exception &) {
    }
}

void TRemoteStorage::Close()
{
    if (!c_)
        return;
    if (c_->ftp)
        SynapseFTP_CloseConnect(*c_->ftp);
    // The constructor makes ssh and sftp together, so a set ssh means that sftp can be
    // dereferenced.
    if (c_->ssh)
        SFTP_CloseConnect(*c_->ssh, *c_->sftp);
}
