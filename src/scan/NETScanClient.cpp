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
        SynapseFTP_CloseConnect(client_);
        return client_.Login() ? QString() : GetFTPErrorString(client_);
    }
    QString List(const QString &folder, QList<TNetRec> &files) override
    {
        TFTPListClass listing;
        lastListError_ = listing.List(client_, folder);
        files = listing.Files;
        if (lastListError_.isEmpty())
            return QString();
        return QStringLiteral("FTP: error reading the ") + kQuote + folder + kQuote + QStringLiteral(" folder. Error ")
               + kQuote + lastListError_ + kQuote;
    }
    bool LinkLost(QString &error) override
    {
        error.clear();
        return !client_.NoOp();
    }
    bool ObjectExists(const QString &path, QString &error) override { return FTPObjectExists(client_, path, error); }
    bool FolderExists(const QString &path) override
    {
        QString error;
        return FTPObjectExists(client_, path, error) && error.isEmpty();
    }
    void Close() override { SynapseFTP_CloseConnect(client_); }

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
        QThread::msleep(NetScanTimings().LinkProbeWaitMs);
        return !sftp_.Active();
    }
    bool ObjectExists(const QString &path, QString &error) override { return SFTPObjectExists(sftp_, path, error); }
    bool FolderExists(const QString &path) override { return SFTPDirectoryExists(sftp_, path).isEmpty(); }
    void Close() override { SFTP_CloseConnect(ssh_, sftp_); }

private:
    platform::SshClient ssh_;
    platform::SftpClient sftp_{ssh_};
    platform::KeyStore keys_;
    TMyClass hostKeys_;
};

class TYandexScanClient : public TNetScanClient {
public:
    explicit TYandexScanClient(const QString &settings) : TNetScanClient(ckYandex), settings_(settings)
    {
        client_.SetYandexSettings(settings);
    }
    QString Connect() override { return client_.IsAccessibleYD(); }
    QString List(const QString &folder, QList<TNetRec> &files) override
    {
        TYDClient fresh;
        fresh.SetYandexSettings(settings_);
        int code = 0;
        lastListError_ = fresh.List(folder, code);
        files = fresh.Files;
        if (lastListError_.isEmpty())
            return QString();
        return Tr(QStringLiteral("[642]ЯндексДиск")) + QStringLiteral(": error reading the ") + kQuote + folder + kQuote
               + QStringLiteral(" folder. ResponseCode=") + QString::number(code) + QStringLiteral(", ") + lastListError_;
    }
    bool LinkLost(QString &error) override
    {
        error = client_.IsAccessibleYD();
        return !error.isEmpty();
    }
    bool ObjectExists(const QString &path, QString &error) override { return client_.YDObjectExists(path, error); }
    bool FolderExists(const QString &path) override
    {
        QString error;
        return client_.YDObjectExists(path, error) && error.isEmpty();
    }
    void Close() override {}

private:
    QString settings_;
    TYDClient client_;
};

class TWebDAVScanClient : public TNetScanClient {
public:
    TWebDAVScanClient(int kind, const QString &settings) : TNetScanClient(kind), settings_(settings)
    {
        client_.SetWebDAVSettings(settings);
    }
    QString Connect() override { return client_.IsAccessibleWebDAV(); }
    QString List(const QString &folder, QList<TNetRec> &files) override
    {
        TWebDAVClient fresh;
        fresh.SetWebDAVSettings(settings_);
        int code = 0;
        lastListError_ = fresh.List(folder, code);
        files = fresh.Files;
        if (lastListError_.isEmpty())
            return QString();
        return (kind_ == ckCloudMail ? Tr(QStringLiteral("[501]Облако Mail")) : QStringLiteral("WebDAV"))
               + QStringLiteral(": error reading the ") + kQuote + folder + kQuote + QStringLiteral(" folder, ")
               + lastListError_;
    }
    bool LinkLost(QString &error) override
    {
        error = client_.IsAccessibleWebDAV();
        return !error.isEmpty();
    }
    bool ObjectExists(const QString &path, QString &error) override { return client_.WebDAVObjectExists(path, error); }
    bool FolderExists(const QString &path) override
    {
        QString error;
        return client_.WebDAVObjectExists(path, error) && error.isEmpty();
    }
    void Close() override {}

private:
    QString settings_;
    TWebDAVClient client_;
};

} // namespace

std::unique_ptr<TNetScanClient> TNetScanClient::Make(int kind, const QString &netSettings)
{
    switch (kind) {
    case ckFTP: return std::make_unique<TFtpScanClient>(netSettings);
    case ckSFTP: return std::make_unique<TSftpScanClient>(netSettings);
    case ckYandex: return std::make_unique<TYandexScanClient>(netSettings);
    case ckWebDAV:
    case ckCloudMail: return std::make_unique<TWebDAVScanClient>(kind, netSettings);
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
