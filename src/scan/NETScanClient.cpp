/*
 * Gives the remote scan one interface over FTP, SFTP, Yandex Disk and WebDAV servers. Make picks
 * the client for a connection kind; the FTP and SFTP clients hold a session that Connect opens and
 * later calls reuse, while one template serves the HTTP kinds through small Api structs. A listing
 * keeps the raw error in lastListError_ and returns it wrapped in words that name the folder, so
 * callers can show either form. After a failed List, LinkLost tells a broken link from trouble
 * with that one folder.
 */
#include "scan/NETScanClient.h"

#include "foundation/stored/StoredTexts.h"
#include "foundation/text/KeyValue.h"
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
#include "scan/NETUtils.h"

#include <QThread>

namespace {

const QChar kQuote = QLatin1Char('"');

class TFtpScanClient : public TNetScanClient {
public:
    explicit TFtpScanClient(const QString &settings) : TNetScanClient(ckFTP) { SetSynapseFTPsettings(client_, settings); }
    QString Connect() override
    {
        // Closed first, because Connect is called again for each retry and after a lost link, when
        // an old session may still be open.
        SynapseFTP_CloseConnect(client_);
        return client_.Login() ? QString() : GetFTPErrorString(client_);
    }
    QString List(const QString &folder, QList<TNetRec> &files) override
    {
        TFTPListClass listing;
        lastListError_ = listing.List(client_, folder);
        // Copied on failure too, so the caller has to look at the returned error before it uses
        // the list.
        files = listing.Files;
        if (lastListError_.isEmpty())
            return QString();
        return QStringLiteral("FTP: error reading the ") + kQuote + folder + kQuote + QStringLiteral(" folder. Error ")
               + kQuote + lastListError_ + kQuote;
    }
    bool LinkLost(QString &error) override
    {
        error.clear();
        // A NoOp that fails is taken as a lost link; one that succeeds means the failed listing
        // concerned the folder alone.
        return !client_.NoOp();
    }
    bool ObjectExists(const QString &path, QString &error) override { return FTPObjectExists(client_, path, error); }
    bool FolderExists(const QString &path) override
    {
        QString error;
        // An unknown answer counts as "no", so a folder made from a mask is kept only when the
        // server confirms it.
        return FTPObjectExists(client_, path, error) && error.isEmpty();
    }
    void Close() override { SynapseFTP_CloseConnect(client_); }
    // Commands go over Sock and listings over DSock, so both need the flag for a wait on either to
    // end.
    void SetCancel(const std::atomic<bool> *cancel) override { client_.Sock.Cancel = client_.DSock.Cancel = cancel; }

private:
    TFTPSend client_;
};

class TSftpScanClient : public TNetScanClient {
public:
    explicit TSftpScanClient(const QString &settings) : TNetScanClient(ckSFTP)
    {
        hostKeys_.Attach(ssh_);
        SetSFTPsettings(ssh_, sftp_, keys_, settings);
    }
    QString Connect() override
    {
        SFTP_CloseConnect(ssh_, sftp_);
        QString error = ssh_.Connect();
        if (error.isEmpty())
            error = sftp_.Initialize();
        // A session that initialised but is not active becomes an error text as well, since an
        // empty result tells the caller to start listing.
        if (error.isEmpty() && !sftp_.Active())
            error = QStringLiteral("SFTP session is not active");
        return error;
    }
    QString List(const QString &folder, QList<TNetRec> &files) override
    {
        TSFTPListClass listing;
        lastListError_ = listing.List(sftp_, folder);
        files = listing.Files;
        if (lastListError_.isEmpty())
            return QString();
        return QStringLiteral("SFTP: error reading the ") + kQuote + folder + kQuote + QStringLiteral(" folder. Error ")
               + lastListError_;
    }
    bool LinkLost(QString &error) override
    {
        error.clear();
        // The pause comes before the check, so a session that drops shortly after the failed
        // listing is still seen as lost.
        QThread::msleep(NetScanTimings().LinkProbeWaitMs);
        return !sftp_.Active();
    }
    bool ObjectExists(const QString &path, QString &error) override { return SFTPObjectExists(sftp_, path, error); }
    bool FolderExists(const QString &path) override { return SFTPDirectoryExists(sftp_, path).isEmpty(); }
    QString CanonicalPath(const QString &path) override
    {
        QString canonical;
        // A failed request gives an empty path, which linkLeadsBack reads as an unknown target.
        return sftp_.CanonicalPath(path, canonical).isEmpty() ? canonical : QString();
    }
    void Close() override { SFTP_CloseConnect(ssh_, sftp_); }
    void SetCancel(const std::atomic<bool> *cancel) override { ssh_.Cancel = cancel; }

private:
    platform::SshClient ssh_;
    // Built on ssh_, so it has to be declared after it: members are made in this order and
    // destroyed in the reverse one.
    platform::SftpClient sftp_{ssh_};
    platform::KeyStore keys_;
    TMyClass hostKeys_;
};

// Yandex Disk and WebDAV (also Cloud Mail): every request a connection of
// its own, every folder listed by a fresh client made from the access string.
template <class Client, class Api>
class THttpScanClient : public TNetScanClient {
public:
    THttpScanClient(int kind, const QString &settings) : TNetScanClient(kind), settings_(settings)
    {
        Api::Configure(client_, settings);
    }
    QString Connect() override { return Api::Accessible(client_); }
    QString List(const QString &folder, QList<TNetRec> &files) override
    {
        Client fresh;
        Api::Configure(fresh, settings_);
        // The flag has to be handed on here, as each listing makes a new client that has not seen
        // the earlier SetCancel.
        fresh.SetCancel(cancel_);
        int code = 0;
        lastListError_ = fresh.List(folder, code);
        files = fresh.Files;
        return lastListError_.isEmpty() ? QString() : Api::ListError(kind_, folder, code, lastListError_);
    }
    bool LinkLost(QString &error) override
    {
        // The probe is a new access request, and its text is kept because the lost link message
        // shows it.
        error = Api::Accessible(client_);
        return !error.isEmpty();
    }
    bool ObjectExists(const QString &path, QString &error) override { return Api::Exists(client_, path, error); }
    bool FolderExists(const QString &path) override
    {
        QString error;
        return Api::Exists(client_, path, error) && error.isEmpty();
    }
    void Close() override {}
    void SetCancel(const std::atomic<bool> *cancel) override
    {
        cancel_ = cancel;
        client_.SetCancel(cancel);
    }

private:
    QString settings_;
    const std::atomic<bool> *cancel_ = nullptr;
    Client client_;
};

// Maps the calls THttpScanClient makes to the names of the Yandex client. Its ListError puts the
// response code into the text and ignores the kind, as one kind uses it.
struct TYandexApi {
    static void Configure(TYDClient &c, const QString &settings) { c.SetYandexSettings(settings); }
    static QString Accessible(TYDClient &c) { return c.IsAccessibleYD(); }
    static bool Exists(TYDClient &c, const QString &path, QString &error) { return c.YDObjectExists(path, error); }
    static QString ListError(int, const QString &folder, int code, const QString &error)
    {
        return Tr(QStringLiteral("[642]ЯндексДиск")) + QStringLiteral(": error reading the ") + kQuote + folder + kQuote
               + QStringLiteral(" folder. ResponseCode=") + QString::number(code) + QStringLiteral(", ") + error;
    }
};

struct TWebDAVApi {
    static void Configure(TWebDAVClient &c, const QString &settings) { c.SetWebDAVSettings(settings); }
    static QString Accessible(TWebDAVClient &c) { return c.IsAccessibleWebDAV(); }
    static bool Exists(TWebDAVClient &c, const QString &path, QString &error) { return c.WebDAVObjectExists(path, error); }
    static QString ListError(int kind, const QString &folder, int, const QString &error)
    {
        // This client class serves two kinds, so the kind chooses the service name in the text;
        // the response code is not shown.
        return (kind == ckCloudMail ? Tr(QStringLiteral("[501]Облако Mail")) : QStringLiteral("WebDAV"))
               + QStringLiteral(": error reading the ") + kQuote + folder + kQuote + QStringLiteral(" folder, ") + error;
    }
};

} // namespace

std::unique_ptr<TNetScanClient> TNetScanClient::Make(int kind, const QString &netSettings)
{
    switch (kind) {
    case ckFTP: return std::make_unique<TFtpScanClient>(netSettings);
    case ckSFTP: return std::make_unique<TSftpScanClient>(netSettings);
    case ckYandex: return std::make_unique<THttpScanClient<TYDClient, TYandexApi>>(kind, netSettings);
    case ckWebDAV:
    case ckCloudMail: return std::make_unique<THttpScanClient<TWebDAVClient, TWebDAVApi>>(kind, netSettings);
    // Null for a kind outside the list. The scan worker turns that into an exception, so a caller
    // has to test the result before using it.
    default: return nullptr;
    }
}

QString NetKindWord(int kind)
{
    switch (kind) {
    case ckFTP: return QStringLiteral("FTP");
    case ckSFTP: return QStringLiteral("SSH");
    case ckYandex: return Tr(QStringLiteral("[642]Яндекс.Диск"));
    case ckCloudMail: return Tr(QStringLiteral("[501]Облако Mail"));
    default: return QStringLiteral("WebDAV");
    }
}

QString NetServerAddress(int kind, const QString &access)
{
    switch (kind) {
    case ckFTP: return GetVal(access, QStringLiteral("FTPAddress"));
    case ckSFTP: return GetVal(access, QStringLiteral("SFTPAddress"));
    case ckYandex: return Tr(QStringLiteral("[642]Яндекс.Диск"));
    case ckCloudMail: return Tr(QStringLiteral("[501]Облако Mail"));
    default: return GetVal(access, QStringLiteral("Address"));
    }
}
