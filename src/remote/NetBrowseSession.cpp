#include "remote/NetBrowseSession.h"

#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"
#include "remote/ConnectionChecks.h"
#include "remote/FTPSend.h"
#include "remote/RemoteClient.h"
#include "remote/SynapseFTP.h"

#include <QDir>

QString FTPStatusLine(bool response, const QString &value)
{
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
        files = listing_.Files;
        if (error.isEmpty() && Diagnostic)
            listing_.SaveListingToFile(ftp_, QDir::currentPath());
        return error.isEmpty() ? QString() : NetReadFolderError(folder) + QLatin1Char(' ') + error;
    }
    QString LinkLost(bool expanding) override
    {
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
} // namespace

std::unique_ptr<TNetBrowseClient> MakeNetBrowseClient(int dataType)
{
    if (dataType == ckFTP)
        return std::make_unique<FTPBrowseClient>();
    return nullptr;
}

bool NetBrowseConnectAndList(TNetBrowseClient &client, const QString &access, const QString &rootFolder,
                             QString &folder, QList<TNetRec> &files)
{
    const auto cancelled = [&client] { return client.Cancel && *client.Cancel; };
    try {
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
    folder = rootFolder.isEmpty() ? client.DefaultFolder() : rootFolder;
    const QString error = client.List(folder, files);
    if (cancelled())
        return false;
    if (!error.isEmpty()) {
        client.Log(error, true);
        const QString lost = client.LinkLost(false);
        if (!lost.isEmpty())
            client.Log(lost, true);
        return false;
    }
    client.Log(NetFolderReadText(folder), false);
    return true;
}

bool NetBrowseExpand(TNetBrowseClient &client, const QString &folder, QList<TNetRec> &files)
{
    const QString error = client.List(folder, files);
    if (client.Cancel && *client.Cancel)
        return false;
    if (!error.isEmpty()) {
        client.Log(error, true);
        const QString lost = client.LinkLost(true);
        if (!lost.isEmpty())
            client.Log(lost, true);
        return false;
    }
    client.Log(NetFolderReadText(folder), false);
    return true;
}
