/*
 * Puts the different remote kinds behind one interface and drives them in a fixed sequence.
 * MakeNetBrowseClient picks the class; NetBrowseConnectAndList closes the former connection,
 * applies the access string, connects and lists the first folder, and NetBrowseExpand lists
 * further folders through the same client. List and CreateFolder return an error text that is
 * empty on success, and NetListLogged turns the one from List into log lines. While connecting and
 * listing, Cancel is tested before a failure is logged, so a cancelled step ends without an error
 * line.
 */
#include "remote/NetBrowseSession.h"

#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"
#include "remote/AccessStrings.h"
#include "remote/ConnectionChecks.h"
#include "remote/FTPSend.h"
#include "remote/RemoteClient.h"
#include "remote/SFTP.h"
#include "remote/SynapseFTP.h"
#include "remote/WebDAV.h"
#include "remote/YandexDiskREST.h"
#include "platform/ssh/SftpClient.h"
#include "platform/ssh/SshClient.h"
#include "platform/ssh/SshKey.h"


QString FTPStatusLine(bool response, const QString &value)
{
    // The text is looked for anywhere in the line, in replies as well as commands, and the arrow
    // is dropped. "PASS abc" has 8 characters and becomes "PASS " with 8 stars.
    if (value.contains(QLatin1String("PASS")))
        return QStringLiteral("PASS ") + QString(value.size(), QLatin1Char('*'));
    return (response ? QStringLiteral("<- ") : QStringLiteral("-> ")) + value;
}

static QString NetReadFolderError(const QString &folder)
{
    return Format(Tr(QStringLiteral("[15]Ошибка чтения папки \"%s\".")), folder);
}

static QString NetFolderReadText(const QString &folder)
{
    return Tr(QStringLiteral("[46]Чтение содержимого папки")) + QStringLiteral(": \"") + folder +
           QStringLiteral("\"  - OK");
}

namespace {
class FTPBrowseClient : public TNetBrowseClient {
public:
    QString KindName() const override { return QStringLiteral("FTP"); }
    void Apply(const QString &access) override
    {
        SynapseFTP_CloseConnect(ftp_);
        SetSynapseFTPsettings(ftp_, access);
        // Status lines arrive while an FTP call is running, so a cancel can break into the call
        // here: the next status line aborts it instead of being logged.
        ftp_.OnStatus = [this](bool response, const QString &value) {
            if (cancelled()) {
                ftp_.Abort();
                return;
            }
            if (Log)
                Log(FTPStatusLine(response, value), false);
        };
    }
    QString Address() const override { return ftp_.TargetHost; }
    bool Connect() override
    {
        if (ftp_.Login())
            return true;
        if (!cancelled())
            Log(ConnectionFailedText(KindName()) + QStringLiteral(", ErrorText: ") + GetFTPErrorString(ftp_), true);
        return false;
    }
    QString List(const QString &folder, QList<TNetRec> &files) override
    {
        const QString error = listing_.List(ftp_, folder);
        // Copied after a failure too, so the caller must go by the returned text and not by what
        // files holds.
        files = listing_.Files;
        if (error.isEmpty() && Diagnostic)
            listing_.SaveListingToFile(ftp_, folder);
        return error.isEmpty() ? QString() : NetReadFolderError(folder) + QLatin1Char(' ') + error;
    }
    QString LinkLost(bool expanding) override
    {
        // The FTP NOOP command only draws a reply, so it tests the link without changing anything
        // on the server.
        if (ftp_.NoOp())
            return QString();
        return expanding ? QStringLiteral("Connection broken.") : ConnectionLostText(ckFTP);
    }
    QString CreateFolder(const QString &path) override
    {
        return ftp_.CreateDir(path) ? QString() : GetFTPErrorString(ftp_);
    }
    void Close() override { SynapseFTP_CloseConnect(ftp_); }
    void Abort() override { ftp_.Abort(); }

private:
    TFTPSend ftp_;
    TFTPListClass listing_;
};
class SFTPBrowseClient : public TNetBrowseClient {
public:
    SFTPBrowseClient() { validator_.Attach(ssh_); }
    ~SFTPBrowseClient() override { SFTP_CloseConnect(ssh_, sftp_); }
    QString KindName() const override { return QStringLiteral("SSH"); }
    void Apply(const QString &access) override
    {
        SFTP_CloseConnect(ssh_, sftp_);
        SetSFTPsettings(ssh_, sftp_, keys_, access);
        address_ = ssh_.HostName;
        folder_ = ParseSFTPAccess(access).Folder;
    }
    QString Address() const override { return address_; }
    // The connection's start folder (stored scrambled, read back plain).
    QString DefaultFolder() const override { return folder_.isEmpty() ? QStringLiteral("/") : folder_; }
    // Two steps: the SSH session, then SFTP on top of it. The error text of ssh_.Connect is used
    // only when Connected() is false, and an Initialize that returns no error still fails here if
    // sftp_ is not active. Cancel is tested after each of the two calls, before their results are
    // judged.
    bool Connect() override
    {
        const QString error = ssh_.Connect();
        if (cancelled())
            return false;
        if (!ssh_.Connected()) {
            Log(ConnectionFailedText(QStringLiteral("SSH")) + QStringLiteral(", ErrorText: ") + error, true);
            return false;
        }
        Log(QStringLiteral("SSH connected"), false);
        const QString initError = sftp_.Initialize();
        if (cancelled())
            return false;
        if (!initError.isEmpty()) {
            Log(QStringLiteral("SFTPClient.Initialize: ") + ConnectionFailedText(QStringLiteral("SFTP")) +
                    QStringLiteral(", ") + initError,
                true);
            return false;
        }
        if (!sftp_.Active()) {
            Log(ConnectionFailedText(QStringLiteral("SFTP")), true);
            return false;
        }
        Log(QStringLiteral("SFTP connected"), false);
        return true;
    }
    QString List(const QString &folder, QList<TNetRec> &files) override
    {
        const QString error = listing_.List(sftp_, folder);
        files = listing_.Files;
        if (error.isEmpty() && Diagnostic)
            listing_.SaveListingToFile(folder);
        return error.isEmpty() ? QString() : NetReadFolderError(folder) + QLatin1Char(' ') + error;
    }
    QString LinkLost(bool expanding) override
    {
        if (sftp_.Active())
            return QString();
        return expanding ? QStringLiteral("Connection broken.") : ConnectionLostText(ckSFTP);
    }
    QString CreateFolder(const QString &path) override { return sftp_.MakeDirectory(path); }
    void Close() override { SFTP_CloseConnect(ssh_, sftp_); }

private:
    platform::SshClient ssh_;
    // Takes ssh_ and so must be declared after it: members are constructed in this order and
    // destroyed in reverse, which lets sftp_ go before the session it uses.
    platform::SftpClient sftp_{ssh_};
    platform::KeyStore keys_;
    TMyClass validator_;
    TSFTPListClass listing_;
    QString address_, folder_;
};

// Yandex Disk, WebDAV and Cloud Mail: no connection step; a listing's
// failure carries the reply's code, and the link is probed by a request.
template <class Client>
class HTTPBrowseClient : public TNetBrowseClient {
public:
    explicit HTTPBrowseClient(QString kindName) : kindName_(std::move(kindName)) {}
    QString KindName() const override { return kindName_; }
    void Apply(const QString &access) override
    {
        // A new client for each access string, so no settings or listing of the former one remain.
        client_ = std::make_unique<Client>();
        // The client types name their methods differently. With if constexpr the branch not meant
        // for Client is dropped; a plain if would have to compile both and could not.
        if constexpr (std::is_same_v<Client, TYDClient>)
            client_->SetYandexSettings(access);
        else
            client_->SetWebDAVSettings(access);
    }
    // An empty address makes NetBrowseConnectAndList log the kind's name in its place.
    QString Address() const override { return QString(); }
    // Nothing is tried at this point, so wrong access data can show up only when the first folder
    // is listed.
    bool Connect() override { return true; }
    QString List(const QString &folder, QList<TNetRec> &files) override
    {
        int code = 0;
        const QString error = client_->List(folder, code);
        files = client_->Files;
        if (error.isEmpty()) {
            if (Diagnostic)
                client_->SaveListingToFile(folder);
            return QString();
        }
        return NetReadFolderError(folder) + QStringLiteral(" ResponseCode=") + QString::number(code) +
               QStringLiteral(", ErrorText=") + error;
    }
    // The parameter is ignored because both situations get the same text, followed by the error of
    // the probe itself.
    QString LinkLost(bool) override
    {
        QString error;
        if constexpr (std::is_same_v<Client, TYDClient>)
            error = client_->IsAccessibleYD();
        else
            error = client_->IsAccessibleWebDAV();
        if (error.isEmpty())
            return QString();
        return Format(Tr(QStringLiteral("[535]Связь с %s сервером была прервана.")), kindName_) + QLatin1Char(' ') +
               error;
    }
    QString CreateFolder(const QString &path) override
    {
        int code = 0;
        return client_->CreateFolder(path, code);
    }
    void Close() override {}

private:
    QString kindName_;
    std::unique_ptr<Client> client_ = std::make_unique<Client>();
};
} // namespace

std::unique_ptr<TNetBrowseClient> MakeNetBrowseClient(int dataType)
{
    switch (dataType) {
    case ckFTP: return std::make_unique<FTPBrowseClient>();
    case ckSFTP: return std::make_unique<SFTPBrowseClient>();
    case ckYandex: return std::make_unique<HTTPBrowseClient<TYDClient>>(Tr(QStringLiteral("[642]Яндекс.Диск")));
    case ckWebDAV: return std::make_unique<HTTPBrowseClient<TWebDAVClient>>(QStringLiteral("WebDAV"));
    case ckCloudMail:
        // Cloud Mail runs on the same client class as WebDAV; only the name shown in messages
        // differs.
        return std::make_unique<HTTPBrowseClient<TWebDAVClient>>(Tr(QStringLiteral("[501]Облако Mail")));
    default: return nullptr;
    }
}

// Lists the folder; a failure logs its line and, when the link is lost, that line too.
static bool NetListLogged(TNetBrowseClient &client, const QString &folder, QList<TNetRec> &files, bool expanding)
{
    const QString error = client.List(folder, files);
    // Tested before the error, because a call that was broken off may return one, and that should
    // not reach the log. The test is written out since cancelled() is protected.
    if (client.Cancel && *client.Cancel)
        return false;
    if (!error.isEmpty()) {
        client.Log(error, true);
        // Asked only after a failure, as the check may itself be a request to the server. An empty
        // answer means the link still holds, and the folder's error stays the only line.
        const QString lost = client.LinkLost(expanding);
        if (!lost.isEmpty())
            client.Log(lost, true);
        return false;
    }
    client.Log(NetFolderReadText(folder), false);
    return true;
}

bool NetBrowseConnectAndList(TNetBrowseClient &client, const QString &access, const QString &rootFolder,
                             QString &folder, QList<TNetRec> &files)
{
    const auto cancelled = [&client] { return client.Cancel && *client.Cancel; };
    try {
        // The order matters: Close ends the former connection before Apply changes its settings,
        // and Apply sets the address that the connecting line reads. A QKError raised here is
        // logged; one raised later by Connect or List passes on to the caller.
        client.Close();
        client.Apply(ResolveAccessString(access));
    } catch (const QKError &e) {
        client.Log(e.message(), true);
        return false;
    }
    client.Log(ConnectingText(client.Address().isEmpty() ? client.KindName() : client.Address()), false);
    if (!client.Connect() || cancelled())
        return false;
    client.Log(QString(36, QLatin1Char('-')), false);
    // Set only once the connection stands; after an earlier failure the caller's folder is
    // unchanged.
    folder = rootFolder.isEmpty() ? client.DefaultFolder() : rootFolder;
    return NetListLogged(client, folder, files, false);
}

bool NetBrowseExpand(TNetBrowseClient &client, const QString &folder, QList<TNetRec> &files)
{
    // Refused before the server is asked. A folder exactly at kRemoteWalkMaxDepth is still listed,
    // one level deeper is not.
    if (RemotePathDepth(folder) > kRemoteWalkMaxDepth) {
        client.Log(RemoteTooDeepText(folder), true);
        return false;
    }
    return NetListLogged(client, folder, files, true);
}
