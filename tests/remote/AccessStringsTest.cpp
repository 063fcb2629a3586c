#include "foundation/text/KeyValue.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"
#include "remote/AccessStrings.h"

#include <functional>
#include <gtest/gtest.h>

namespace {
QString scr(const char *text) { return EncryptLightQK(QString::fromUtf8(text)); }
std::string str(const QString &s) { return s.toStdString(); }

// What the check says of an access with one value changed, and its writer.
template <typename T>
std::pair<QString, std::function<void()>> refusal(QString (*check)(const T &), QString (*pack)(const T &),
                                                  void (*change)(T &))
{
    T access;
    change(access);
    return {check(access), [access, pack] { pack(access); }};
}
} // namespace

TEST(AccessStrings, FTPGoldenTexts)
{
    TFTPAccess fresh;
    fresh.Address = QStringLiteral(" FTP://ftp.example.org/ ");
    fresh.Login = QStringLiteral(" user ");
    fresh.Password = QStringLiteral("pw");
    const QString freshText = QStringLiteral("FTPAddress=ftp.example.org#FTPport=21#FTPlogin=user#FTPpassword=%1"
                                             "#Timeout=15#IsPassiveMode=1#ProxyHost=#ProxyType=SOCKS5#ProxyPort=1080"
                                             "#ProxyUsername=#ProxyPassword=#ProxyResolver=1#CodePage=UTF8#BandWidth="
                                             "#IsResume=0#TimeDifference=")
                                  .arg(scr("pw"));
    EXPECT_EQ(str(PackFTPAccess(fresh)), str(freshText));
    EXPECT_EQ(str(PackFTPAccess(ParseFTPAccess(freshText))), str(freshText));

    TFTPAccess full;
    full.Address = QStringLiteral("10.0.0.5");
    full.Port = QStringLiteral("2121");
    full.Login = QStringLiteral("anna");
    full.Password = QStringLiteral("p#ss=");
    full.Timeout = 500;
    full.IsPassiveMode = false;
    full.ProxyHost = QStringLiteral("proxy.lan");
    full.ProxyType = QStringLiteral("SOCKS4");
    full.ProxyPort = QStringLiteral("9050");
    full.ProxyUsername = QStringLiteral("Proxy User");
    full.ProxyPassword = QStringLiteral("secret");
    full.ProxyResolver = false;
    full.CodePage = QStringLiteral("ANSI");
    full.BandWidth = 1024;
    full.IsResume = true;
    full.TimeDifference = {true, 5, 30};
    const QString fullText = QStringLiteral("FTPAddress=10.0.0.5#FTPport=2121#FTPlogin=anna#FTPpassword=%1#Timeout=500"
                                            "#IsPassiveMode=0#ProxyHost=proxy.lan#ProxyType=SOCKS4#ProxyPort=9050"
                                            "#ProxyUsername=Proxy User#ProxyPassword=%2#ProxyResolver=0#CodePage=ANSI"
                                            "#BandWidth=1024#IsResume=1#TimeDifference=-05:30")
                                 .arg(scr("p#ss="), scr("secret"));
    EXPECT_EQ(str(PackFTPAccess(full)), str(fullText));
    const TFTPAccess back = ParseFTPAccess(fullText);
    EXPECT_EQ(back.Password, QStringLiteral("p#ss="));
    EXPECT_EQ(back.BandWidth, 1024);
    EXPECT_EQ(str(PackFTPAccess(back)), str(fullText));
}

TEST(AccessStrings, SFTPGoldenTexts)
{
    TSFTPAccess fresh;
    fresh.Address = QStringLiteral("sftp://files.example.org/");
    fresh.Folder.clear(); // left empty: the root
    const QString freshText = QStringLiteral("SFTPAddress=files.example.org#SFTPport=22#SFTPlogin=#SFTPpassword=#AuthType=1"
                                             "#PrivateKey=#PrivateKeyPassword=#SFTPFolder=%1#Timeout=20#CodePage=UTF8"
                                             "#IsResume=1#BlockSize=128#SocketBufferSize=64#TimeDifference=")
                                  .arg(scr("/"));
    EXPECT_EQ(str(PackSFTPAccess(fresh)), str(freshText));
    EXPECT_EQ(ParseSFTPAccess(freshText).Folder, QStringLiteral("/"));
    EXPECT_EQ(str(PackSFTPAccess(ParseSFTPAccess(freshText))), str(freshText));

    TSFTPAccess key;
    key.Address = QStringLiteral("ssh://10.1.1.1");
    key.Login = QStringLiteral("deploy");
    key.AuthType = saPrivateKey;
    key.PrivateKey = QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\r\nb3BlbnNzaC1rZXk#=\r\n-----END OPENSSH PRIVATE KEY-----");
    key.PrivateKeyPassword = QStringLiteral("phrase");
    key.Folder = QStringLiteral("/srv/backup");
    key.BlockSize = 256;
    key.SocketBufferSize = kSFTPSocketBufferSizeForUploads;
    key.TimeDifference = {false, 2, 0};
    const QString keyText = PackSFTPAccess(key);
    EXPECT_EQ(str(keyText), str(QStringLiteral("SFTPAddress=10.1.1.1#SFTPport=22#SFTPlogin=deploy#SFTPpassword=#AuthType=2"
                                               "#PrivateKey=%1#PrivateKeyPassword=%2#SFTPFolder=%3#Timeout=20#CodePage=UTF8"
                                               "#IsResume=1#BlockSize=256#SocketBufferSize=640#TimeDifference=02:00")
                                    .arg(EncryptLightQK(key.PrivateKey), scr("phrase"), scr("/srv/backup"))));
    const TSFTPAccess back = ParseSFTPAccess(keyText);
    EXPECT_EQ(back.PrivateKey, key.PrivateKey);
    EXPECT_EQ(str(PackSFTPAccess(back)), str(keyText));
    // Any stored type but "1" is a private key, also none at all.
    const struct {
        const char *text;
        int authType;
    } types[] = {{"AuthType=1", saPassword}, {"AuthType=3", saPrivateKey}, {"AuthType=#SFTPlogin=a", saPrivateKey},
                 {"SFTPAddress=h#SFTPlogin=a", saPrivateKey}, {"", saPrivateKey}};
    for (const auto &t : types)
        EXPECT_EQ(ParseSFTPAccess(QLatin1String(t.text)).AuthType, t.authType) << t.text;
}

TEST(AccessStrings, YandexAndWebDAVGoldenTexts)
{
    const TYandexAccess yandex{QStringLiteral("anna.k"), QStringLiteral("y0_AgAAAA-token_=="), 45658};
    const QString yandexText =
        QStringLiteral("login=anna.k#access_token=y0_AgAAAA-token_==#getdate=45658#getdate_st=01.01.2025");
    EXPECT_EQ(str(PackYandexAccess(yandex)), str(yandexText));
    EXPECT_EQ(str(PackYandexAccess(ParseYandexAccess(yandexText))), str(yandexText));

    TWebDAVAccess basic;
    basic.Address = QStringLiteral(" dav.example.org/ ");
    basic.Login = QStringLiteral("anna");
    basic.Password = QStringLiteral("pw");
    basic.Token = QStringLiteral("dropped for Basic");
    const QString basicText = QStringLiteral("Address=dav.example.org#Port=443#AuthType=Basic#Login=anna#Password=%1"
                                             "#Token=#Timeout=15#TimeDifference=")
                                  .arg(scr("pw"));
    EXPECT_EQ(str(PackWebDAVAccess(basic)), str(basicText));
    EXPECT_EQ(str(PackWebDAVAccess(ParseWebDAVAccess(basicText))), str(basicText));

    TWebDAVAccess oauth = basic;
    oauth.AuthType = QStringLiteral("OAuth");
    oauth.Token = QStringLiteral("tok=en");
    oauth.Timeout = 1;
    oauth.TimeDifference = {true, 23, 59};
    const QString oauthText = QStringLiteral("Address=dav.example.org#Port=443#AuthType=OAuth#Login=#Password="
                                             "#Token=tok=en#Timeout=1#TimeDifference=-23:59");
    EXPECT_EQ(str(PackWebDAVAccess(oauth)), str(oauthText));
    EXPECT_EQ(str(PackWebDAVAccess(ParseWebDAVAccess(oauthText))), str(oauthText));
}

TEST(AccessStrings, ReadingFallsBackForEmptyAndMissingKeys)
{
    const TFTPAccess a = ParseFTPAccess(QStringLiteral("FTPAddress=h#FTPPort=#ftppassword=%1#Timeout=x").arg(scr("a=b")));
    EXPECT_EQ(a.Port, QStringLiteral("21"));
    EXPECT_EQ(a.Timeout, 15);
    EXPECT_EQ(a.Password, QStringLiteral("a=b")); // a value runs to the next "#", "=" and all
    EXPECT_TRUE(a.IsPassiveMode);
    EXPECT_FALSE(a.BandWidth.has_value());
    EXPECT_TRUE(a.TimeDifference.IsZero());
    EXPECT_EQ(ParseFTPAccess(QStringLiteral("FTPPort=990")).Port, QStringLiteral("990")); // keys without regard to case

    const TSFTPAccess s = ParseSFTPAccess(QString());
    EXPECT_EQ(s.Port, QStringLiteral("22"));
    EXPECT_EQ(s.Folder, QStringLiteral("/"));
    EXPECT_EQ(s.SocketBufferSize, 64);
    // After the upgrade of old keys a string may hold a key twice: the first counts.
    EXPECT_EQ(ParseSFTPAccess(QStringLiteral("BlockSize=64#SocketBufferSize=512#BlockSize=32")).BlockSize, 64);

    const TWebDAVAccess w = ParseWebDAVAccess(QStringLiteral("Address=x"));
    EXPECT_EQ(w.Port, QStringLiteral("443"));
    EXPECT_EQ(w.AuthType, QStringLiteral("Basic"));
    EXPECT_EQ(ParseYandexAccess(QString()).getdate, 0);
}

TEST(AccessStrings, TimeDifferenceText)
{
    const struct {
        TTimeDifference d;
        const char *text;
    } cases[] = {
        {{false, 0, 0}, ""}, {{true, 0, 0}, ""}, {{false, 2, 0}, "02:00"}, {{true, 5, 30}, "-05:30"},
        {{false, 0, 1}, "00:01"}, {{true, 23, 59}, "-23:59"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PackTimeDifference(c.d), QString::fromLatin1(c.text)) << c.text;
        const TTimeDifference back = ReadTimeDifference(QString::fromLatin1(c.text));
        EXPECT_EQ(PackTimeDifference(back), QString::fromLatin1(c.text)) << c.text;
    }
    const TTimeDifference short_ = ReadTimeDifference(QStringLiteral("-1:30"));
    EXPECT_TRUE(short_.ServerBehind);
    EXPECT_EQ(short_.Hours, 1);
    EXPECT_EQ(short_.Minutes, 30);
    for (const TTimeDifference &bad : {TTimeDifference{false, 24, 0}, TTimeDifference{false, 0, 60},
                                       TTimeDifference{true, -1, 0}})
        EXPECT_THROW(PackTimeDifference(bad), QKError);
    for (const char *bad : {"1:3", "24:00", "00:60", "ab:cd", "0200", "+02:00", "-"})
        EXPECT_THROW(ReadTimeDifference(QString::fromLatin1(bad)), QKError) << bad;
}

TEST(AccessStrings, ValuesThatWouldBreakTheStringAreRefused)
{
    auto ftp = [](void (*change)(TFTPAccess &)) { return refusal(CheckFTPAccess, PackFTPAccess, change); };
    auto sftp = [](void (*change)(TSFTPAccess &)) { return refusal(CheckSFTPAccess, PackSFTPAccess, change); };
    auto webdav = [](void (*change)(TWebDAVAccess &)) { return refusal(CheckWebDAVAccess, PackWebDAVAccess, change); };
    auto yandex = [](void (*change)(TYandexAccess &)) { return refusal(CheckYandexAccess, PackYandexAccess, change); };
    const std::pair<QString, std::function<void()>> refused[] = {
        ftp([](TFTPAccess &a) { a.Login = QStringLiteral("us#er"); }),
        ftp([](TFTPAccess &a) { a.Address = QStringLiteral("host#1"); }),
        ftp([](TFTPAccess &a) { a.ProxyUsername = QStringLiteral("a\nb"); }),
        ftp([](TFTPAccess &a) { a.Timeout = 0; }),
        ftp([](TFTPAccess &a) { a.ProxyType = QStringLiteral("HTTP"); }),
        ftp([](TFTPAccess &a) { a.TimeDifference = {false, 30, 0}; }),
        sftp([](TSFTPAccess &a) { a.Login = QStringLiteral("ro\rot"); }),
        sftp([](TSFTPAccess &a) { a.Port = QStringLiteral("22#"); }),
        sftp([](TSFTPAccess &a) { a.BlockSize = 100; }),
        sftp([](TSFTPAccess &a) { a.AuthType = 0; }),
        webdav([](TWebDAVAccess &a) { a.AuthType = QStringLiteral("OAuth"), a.Token = QStringLiteral("t#k"); }),
        webdav([](TWebDAVAccess &a) { a.Address = QStringLiteral("a\r\nb"); }),
        webdav([](TWebDAVAccess &a) { a.AuthType = QStringLiteral("Digest"); }),
        yandex([](TYandexAccess &a) { a.access_token = QStringLiteral("x#y"); }),
        yandex([](TYandexAccess &a) { a.login = QStringLiteral("x\ny"); }),
    };
    for (size_t i = 0; i < std::size(refused); ++i) {
        EXPECT_FALSE(refused[i].first.isEmpty()) << i;
        EXPECT_THROW(refused[i].second(), QKError) << i;
    }
    // Scrambled values may hold anything; a token of the unused method is dropped.
    TSFTPAccess secrets;
    secrets.Password = QStringLiteral("#\r\n#");
    secrets.Folder = QStringLiteral("/a#b");
    EXPECT_EQ(ParseSFTPAccess(PackSFTPAccess(secrets)).Folder, QStringLiteral("/a#b"));
    TWebDAVAccess basic;
    basic.Token = QStringLiteral("t#k");
    EXPECT_EQ(CheckWebDAVAccess(basic), QString());
}
