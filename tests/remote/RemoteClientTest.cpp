#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"
#include "platform/DriveTable.h"
#include "remote/AccessStrings.h"
#include "remote/FTPSend.h"
#include "remote/RemoteClient.h"
#include "remote/SynapseFTP.h"
#include "support/CatalogueBuilder.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
std::string remoteStr(const QString &s) { return s.toStdString(); }
} // namespace

TEST(RemoteClient, MaskAccessSecretsHidesTheEightKeysWhole)
{
    const QString pw = EncryptLightQK(QStringLiteral("p@ss word=1"));
    const QString access = QStringLiteral("FTPAddress=h#FTPpassword=%1#ProxyUsername=bob#PROXYPASSWORD=%1#"
                                          "SFTPpassword=x y#PrivateKey=%1#PrivateKeyPassword=k#Password=q#"
                                          "Token=t t#access_token=abc#Timeout=15#FTPlogin=")
                               .arg(pw);
    EXPECT_EQ(remoteStr(MaskAccessSecrets(access)),
              "FTPAddress=h#FTPpassword=***#ProxyUsername=bob#PROXYPASSWORD=***#SFTPpassword=***#PrivateKey=***#"
              "PrivateKeyPassword=***#Password=***#Token=***#access_token=***#Timeout=15#FTPlogin=");
}

TEST(RemoteClient, ApplyErrorContextCarriesNoSecret)
{
    CriticalError = TCriticalError{};
    CriticalError.HiddenText = QStringLiteral("earlier");
    const QString secret = QStringLiteral("Sup3r-Secret");
    const QString access = QStringLiteral("FTPAddress=h#FTPpassword=%1#ProxyPassword=%2#Token=%3")
                               .arg(EncryptLightQK(secret), EncryptLightQK(secret), secret);
    try {
        RaiseApplyError(QStringLiteral("SynapseFTP.SetSynapseFTPsettings"), QStringLiteral("FTPsettings"), access,
                        QStringLiteral("boom"));
        FAIL() << "no exception";
    } catch (const QKError &e) {
        EXPECT_EQ(remoteStr(e.message()), "boom");
    }
    const QString hidden = CriticalError.HiddenText;
    EXPECT_TRUE(hidden.startsWith(QStringLiteral("SynapseFTP.SetSynapseFTPsettings, FTPsettings=FTPAddress=h#")))
        << remoteStr(hidden);
    EXPECT_TRUE(hidden.endsWith(QStringLiteral(" earlier"))) << remoteStr(hidden);
    EXPECT_FALSE(hidden.contains(secret));
    EXPECT_FALSE(hidden.contains(EncryptLightQK(secret)));
    CriticalError = TCriticalError{};
}

TEST(RemoteClient, ErrorTextPieces)
{
    EXPECT_EQ(remoteStr(OneLineError(QStringLiteral("a\r\nb\nc\rd"))), "a. b. c. d");
    EXPECT_EQ(remoteStr(OneLineError(QStringLiteral("a\r\nb"), QStringLiteral(" "))), "a b");
    EXPECT_EQ(remoteStr(ResponseCodeText(404) + ResponseTextPart(QStringLiteral("Not Found"))),
              "ResponseCode: 404, ResponseText=Not Found");
    EXPECT_TRUE(ConnectionLostText(ckFTP).contains(QStringLiteral("FTP")));
    EXPECT_TRUE(ConnectionLostText(ckSFTP).contains(QStringLiteral("SSH")));
}

TEST(RemoteClient, DotEntriesAndNamesThatLeaveTheFolderAreDropped)
{
    TestDir dir;
    TestInstallation installation(dir);
    const QStringList names = {QStringLiteral("."),   QStringLiteral("a"),         QString(),
                               QStringLiteral(".."),  QStringLiteral("..."),       QStringLiteral("../escape.txt"),
                               QStringLiteral("a/b"), QStringLiteral("../../updir"), QStringLiteral("x") + QChar(0),
                               QStringLiteral("/")};
    QList<TNetRec> files(names.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        files[i].Objectname = names[i];
    DropDotEntries(files);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(remoteStr(files[0].Objectname), "a");
    EXPECT_EQ(remoteStr(files[1].Objectname), "...");
    QFile trace(GV.TraceLogFileName);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    EXPECT_TRUE(trace.readAll().contains("Listing entry dropped, its name holds \"/\" or NUL: ../../updir"));
}

TEST(RemoteClient, ServerTextsAreQuotedShortOnOneLine)
{
    EXPECT_EQ(remoteStr(ServerQuote(QStringView(u"550 No\r\nsuch\tfile"))), "550 No  such file");
    const QString huge = QStringLiteral("500 ") + QString(1000000, QLatin1Char('x'));
    const QString quoted = ServerQuote(huge);
    EXPECT_EQ(quoted.size(), kServerQuoteChars + 3);
    EXPECT_TRUE(quoted.startsWith(QStringLiteral("500 xx")) && quoted.endsWith(QStringLiteral("x...")));
    // Bytes: only the head is decoded, and a cut in a character does not show.
    const QByteArray body = QString(5000, QChar(0x0416)).toUtf8();
    EXPECT_EQ(remoteStr(ServerQuote(body)), remoteStr(QString(kServerQuoteChars, QChar(0x0416)) + QStringLiteral("...")));
    EXPECT_EQ(remoteStr(ServerQuote(QByteArray("{\"error\":1}"))), "{\"error\":1}");
    EXPECT_EQ(ResponseTextPart(huge).size(), QStringLiteral(", ResponseText=").size() + kServerQuoteChars + 3);
}

TEST(RemoteClient, ListingDumpLayouts)
{
    TestDir dir;
    TestInstallation installation(dir);
    QList<TNetRec> files(2);
    files[0].OriginalLine = QStringLiteral("-rw-r--r-- 1 u g 3 Jan 01 2020 ä b");
    files[1].OriginalLine = QStringLiteral("drwxr-xr-x 2 u g 0 Jan 01 2020 d");
    WriteListingDump(FTPListingDumpLines(QStringLiteral("211-Features:\r\n MDTM\r\n211 End"), QStringLiteral("LIST"),
                                         QStringLiteral("/pub"), files));
    QFile f(platform::ToHostPath(ListingDumpPath()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("211-Features:\r\n MDTM\r\n211 End\r\nLIST\r\n") + QString(66, QLatin1Char('-')) +
                  QStringLiteral("\r\n/pub\r\n\r\n-rw-r--r-- 1 u g 3 Jan 01 2020 ä b\r\n"
                                 "drwxr-xr-x 2 u g 0 Jan 01 2020 d\r\n"));
    f.close();
    // A later dump replaces the earlier one.
    WriteListingDump(SFTPListingDumpLines(QStringLiteral("/x"), {}));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("/x\r\n\r\n"));
}

TEST(RemoteClient, SavedReferenceAndFullStringConfigureAlike)
{
    TestDir dir;
    TestInstallation installation(dir);
    CatalogueRetrySettings().retryPauseMs = 1;
    auto cn = MakeTestCatalogue(dir.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
    GV.cnSQLite = cn.get();
    TFTPAccess a;
    a.Address = QStringLiteral("ftp.example.org");
    a.Port = QStringLiteral("2121");
    a.Login = QStringLiteral("me");
    a.Password = QStringLiteral("pw=#?");
    a.Timeout = 33;
    a.IsPassiveMode = false;
    a.ProxyHost = QStringLiteral("proxy.example.org");
    a.ProxyType = QStringLiteral("SOCKS4");
    a.ProxyUsername = QStringLiteral("pu");
    a.ProxyPassword = QStringLiteral("pp");
    a.ProxyResolver = false;
    a.CodePage = QStringLiteral("ANSI");
    a.BandWidth = 7;
    const QString full = PackFTPAccess(a);
    const int id = AddConnection(cn.get(), ckFTP, full, QString(), 0);
    auto fields = [](const TFTPSend &c) {
        return QStringList{c.TargetHost, c.TargetPort, c.UserName, c.Password, c.MyCodePage,
                           QString::number(c.PassiveMode), QString::number(c.DirectFile), c.Sock.SocksIP,
                           c.Sock.SocksPort, c.Sock.SocksUsername, c.Sock.SocksPassword,
                           QString::number(c.Sock.SocksType_), QString::number(c.Sock.SocksResolver),
                           QString::number(c.Sock.ConnectionTimeoutMs), QString::number(c.DSock.MaxRecvBandwidth),
                           QString::number(c.DSock.MaxSendBandwidth)}
            .join(QLatin1Char('|'));
    };
    TFTPSend byText, byReference;
    SetSynapseFTPsettings(byText, full);
    SetSynapseFTPsettings(byReference, QStringLiteral("@%1;").arg(id));
    EXPECT_EQ(remoteStr(fields(byReference)), remoteStr(fields(byText)));
    EXPECT_EQ(remoteStr(fields(byText)), "ftp.example.org|2121|me|pw=#?|ANSI|0|1|proxy.example.org|1080|pu|pp|0|0|33000|7168|7168");
    GV.cnSQLite = nullptr;
    cn.reset();
    CatalogueRetrySettings() = CatalogueRetries{};
}
