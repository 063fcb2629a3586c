// The connection dialogs' models without widgets: loading by the dialogs'
// rules, the checks in their order, packing, and the time-difference frame's
// state. Captions and texts are the built-in ones (no translation engine).
#include "foundation/text/DateTime.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/Scramble.h"
#include "remote/AccessStrings.h"
#include "remote/FTPSettingsModel.h"
#include "remote/SFTPSettingsModel.h"
#include "remote/TimeDifferenceChoice.h"
#include "remote/WebDAVSettingsModel.h"
#include "remote/YandexDiskSettingsModel.h"
#include "support/FakeTranslation.h"
#include "support/QtPrinters.h"
#include "support/SshServers.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

const TFTPCaptions kFTPCaptions{QStringLiteral("Addr"), QStringLiteral("Port"), QStringLiteral("User"),
                                QStringLiteral("PPort"), QStringLiteral("Limit")};
const TSFTPCaptions kSFTPCaptions{QStringLiteral("Addr"), QStringLiteral("Port"), QStringLiteral("User")};
const TWebDAVCaptions kDAVCaptions{QStringLiteral("Addr"), QStringLiteral("Port"), QStringLiteral("User"),
                                   QStringLiteral("Pwd")};

QString notFilled(const char *caption) { return QStringLiteral("Поле \"%1\" не заполнено.").arg(QString::fromUtf8(caption)); }
const QString kInvalidAddress = QStringLiteral("Неверно указан адрес сервера.");
const QString kNotInteger = QStringLiteral("Необходимо ввести целое число.");

TFTPFields validFTP()
{
    TFTPFields f;
    f.Address = QStringLiteral("ftp.example.org");
    f.Login = QStringLiteral("user");
    return f;
}

} // namespace

TEST(TimeDifferenceChoice, ReadPackAndMeasure)
{
    FakeTranslation russian(QStringLiteral("ru"));
    const struct {
        const char *text;
        TDifferenceSign sign;
        int hours, minutes;
        const char *packed;
    } reads[] = {
        {"", dsSame, 0, 0, ""},         {"02:00", dsAhead, 2, 0, "02:00"}, {"-05:30", dsBehind, 5, 30, "-05:30"},
        {"00:00", dsSame, 0, 0, ""},    {"x1:00", dsSame, 0, 0, ""},       {"24:00", dsSame, 0, 0, ""},
    };
    for (const auto &r : reads) {
        const TTimeDifferenceChoice c = TimeDifferenceChoiceOf(QString::fromUtf8(r.text));
        EXPECT_EQ(c.Sign, r.sign) << r.text;
        EXPECT_EQ(c.Hours, r.hours) << r.text;
        EXPECT_EQ(c.Minutes, r.minutes) << r.text;
        EXPECT_EQ(PackTimeDifferenceChoice(c), QString::fromUtf8(r.packed)) << r.text;
    }
    // Ahead with 00:00 is no difference; a same sign drops the time.
    EXPECT_EQ(PackTimeDifferenceChoice({dsAhead, 0, 0}), QString());
    EXPECT_EQ(PackTimeDifferenceChoice({dsSame, 4, 0}), QString());

    const TDateTime local = EncodeDateTime(2026, 12, 17, 12, 0, 0);
    const double hour = 1.0 / 24, minute = hour / 60;
    const struct {
        double offset;
        TDifferenceSign sign;
        int hours;
    } measures[] = {{-3 * hour, dsBehind, 3}, {2 * hour + 55 * minute, dsAhead, 3}, {2 * hour + 54 * minute, dsAhead, 2},
                    {10 * minute, dsSame, 0}, {23 * hour, dsAhead, 23}};
    for (const auto &m : measures) {
        const TMeasuredDifference d = DifferenceOfTimes(local, local + m.offset);
        EXPECT_TRUE(d.Error.isEmpty()) << m.offset;
        EXPECT_EQ(d.Choice.Sign, m.sign) << m.offset;
        EXPECT_EQ(d.Choice.Hours, m.hours) << m.offset;
        EXPECT_EQ(d.Choice.Minutes, 0);
    }
    const TMeasuredDifference far = DifferenceOfTimes(local, local - 26 * hour);
    EXPECT_TRUE(far.Error.contains(QStringLiteral("26"))) << far.Error.toStdString();
    EXPECT_EQ(far.Choice.Sign, dsSame);

    EXPECT_EQ(MeasuredDifferenceText({dsBehind, 3, 0}),
              QStringLiteral("Результат:\r\n\r\nВремя на сервере: меньше, разница составляет 3 часов"));
    EXPECT_EQ(MeasuredDifferenceText({dsSame, 0, 0}), QStringLiteral("Результат:\r\n\r\nВремя на сервере: такое же"));
}

TEST(FTPSettingsModel, LoadRulesAndRoundTrip)
{
    TFTPFields f = validFTP();
    f.Password = QStringLiteral("p=#w");
    f.UseProxy = true;
    f.ProxyHost = QStringLiteral("proxy.local");
    f.ProxyType = QStringLiteral("SOCKS4");
    f.ProxyPort = QStringLiteral("1081");
    f.ProxyUsername = QStringLiteral("pu");
    f.ProxyPassword = QStringLiteral("pp");
    f.ProxyResolver = false;
    f.CodePage = QStringLiteral("ANSI");
    f.UseBandWidth = true;
    f.BandWidth = QStringLiteral("256");
    f.IsResume = true;
    f.IsPassiveMode = false;
    f.Timeout = 33;
    f.TimeDifference = QStringLiteral("-05:30");
    TFTPSettingsModel m;
    m.Fields = f;
    const TFTPFields back = TFTPSettingsModel::FieldsOf(m.Pack());
    for (const auto &[a, b] : std::initializer_list<std::pair<QString, QString>>{
             {back.Address, f.Address}, {back.Password, f.Password}, {back.ProxyHost, f.ProxyHost},
             {back.ProxyType, f.ProxyType}, {back.ProxyPort, f.ProxyPort}, {back.ProxyUsername, f.ProxyUsername},
             {back.ProxyPassword, f.ProxyPassword}, {back.CodePage, f.CodePage}, {back.BandWidth, f.BandWidth},
             {back.TimeDifference, f.TimeDifference}})
        EXPECT_EQ(a, b);
    EXPECT_TRUE(back.UseProxy && back.UseBandWidth && back.IsResume);
    EXPECT_FALSE(back.ProxyResolver || back.IsPassiveMode);
    EXPECT_EQ(back.Timeout, 33);

    // A bandwidth that is no item is written as typed and opens as "1024".
    m.Fields.BandWidth = QStringLiteral("300");
    const QString typed = m.Pack();
    EXPECT_EQ(GetVal(typed, QStringLiteral("BandWidth")), QStringLiteral("300"));
    EXPECT_EQ(TFTPSettingsModel::FieldsOf(typed).BandWidth, QStringLiteral("1024"));
    EXPECT_TRUE(TFTPSettingsModel::FieldsOf(typed).UseBandWidth);

    // Without the proxy box only ProxyHost is emptied.
    m.Fields.UseProxy = false;
    const QString noProxy = m.Pack();
    EXPECT_EQ(GetVal(noProxy, QStringLiteral("ProxyHost")), QString());
    EXPECT_EQ(GetVal(noProxy, QStringLiteral("ProxyType")), QStringLiteral("SOCKS4"));
    EXPECT_EQ(GetVal(noProxy, QStringLiteral("ProxyPort")), QStringLiteral("1081"));
    EXPECT_EQ(GetVal(noProxy, QStringLiteral("ProxyUsername")), QStringLiteral("pu"));
    EXPECT_EQ(DecryptLightQK(GetVal(noProxy, QStringLiteral("ProxyPassword"))), QStringLiteral("pp"));
    EXPECT_FALSE(TFTPSettingsModel::FieldsOf(noProxy).UseProxy);

    // The dialog's own fallbacks for a sparse string.
    const TFTPFields sparse = TFTPSettingsModel::FieldsOf(
        QStringLiteral("FTPAddress=h#Timeout=abc#ProxyType=HTTP#CodePage=x-UTF-8#IsResume=2"));
    EXPECT_EQ(sparse.Timeout, 60);
    EXPECT_FALSE(sparse.IsPassiveMode);
    EXPECT_FALSE(sparse.ProxyResolver);
    EXPECT_EQ(sparse.ProxyType, QStringLiteral("SOCKS5"));
    EXPECT_EQ(sparse.ProxyPort, QStringLiteral("1080"));
    EXPECT_EQ(sparse.CodePage, QStringLiteral("UTF8"));
    EXPECT_FALSE(sparse.IsResume);
    EXPECT_FALSE(sparse.UseBandWidth);
    EXPECT_EQ(TFTPSettingsModel::FieldsOf(QStringLiteral("CodePage=cp1251")).CodePage, QStringLiteral("ANSI"));
}

TEST(FTPSettingsModel, ChecksInOrder)
{
    FakeTranslation russian(QStringLiteral("ru"));
    const struct {
        std::function<void(TFTPFields &)> change;
        QString message;
        int field;
    } cases[] = {
        {[](TFTPFields &f) { f.Address = QStringLiteral("   "); }, notFilled("Addr"), ffAddress},
        {[](TFTPFields &f) { f.Address = QStringLiteral("bad host"); }, kInvalidAddress, ffAddress},
        {[](TFTPFields &f) { f.Port = QString(); }, notFilled("Port"), ffPort},
        {[](TFTPFields &f) { f.Port = QStringLiteral("2x"); }, kNotInteger, ffPort},
        {[](TFTPFields &f) { f.Login = QStringLiteral("  "); }, notFilled("User"), ffLogin},
        {[](TFTPFields &f) { f.UseProxy = true; }, notFilled("Proxy IP"), ffProxyHost},
        {[](TFTPFields &f) { f.UseProxy = true; f.ProxyHost = QStringLiteral("p"); f.ProxyPort = QString(); },
         notFilled("PPort"), ffProxyPort},
        {[](TFTPFields &f) { f.UseProxy = true; f.ProxyHost = QStringLiteral("p"); f.ProxyPort = QStringLiteral("x"); },
         kNotInteger, ffProxyPort},
        {[](TFTPFields &f) { f.CodePage.clear(); }, QStringLiteral("Code page for directory listing is not selected."),
         ffCodePage},
        {[](TFTPFields &f) { f.UseBandWidth = true; f.BandWidth = QStringLiteral(" "); }, notFilled("Limit"), ffBandWidth},
        {[](TFTPFields &f) { f.UseBandWidth = true; f.BandWidth = QStringLiteral("fast"); }, kNotInteger, ffBandWidth},
        {[](TFTPFields &f) { f.UseBandWidth = true; f.BandWidth = QStringLiteral("0"); },
         QStringLiteral("The bandwidth limit must be above 0 KB/s."), ffBandWidth},
        // What an access string cannot carry, on its field.
        {[](TFTPFields &f) { f.Login = QStringLiteral("a#b"); },
         QStringLiteral("The user name must not contain \"#\" or a line break."), ffLogin},
        {[](TFTPFields &f) { f.UseProxy = true; f.ProxyHost = QStringLiteral("p"); f.ProxyUsername = QStringLiteral("u\nv"); },
         QStringLiteral("The proxy user name must not contain \"#\" or a line break."), ffProxyUsername},
        // The proxy user of an unticked proxy is still written.
        {[](TFTPFields &f) { f.ProxyUsername = QStringLiteral("u#v"); },
         QStringLiteral("The proxy user name must not contain \"#\" or a line break."), ffProxyUsername},
    };
    for (const auto &c : cases) {
        TFTPSettingsModel m;
        m.Fields = validFTP();
        c.change(m.Fields);
        const TFieldCheck check = m.Check(kFTPCaptions);
        EXPECT_EQ(check.Message, c.message);
        EXPECT_EQ(check.Field, c.field) << c.message.toStdString();
    }

    TFTPSettingsModel fresh;
    fresh.Load();
    EXPECT_EQ(fresh.Fields.Description, kFTPDefaultDescription);
    fresh.Fields.Address = QStringLiteral("FTP://Files.Example.org/");
    fresh.Fields.Login = QStringLiteral("anonymous");
    ASSERT_TRUE(fresh.Check(kFTPCaptions).Passed());
    EXPECT_EQ(fresh.Fields.Address, QStringLiteral("Files.Example.org"));
    EXPECT_EQ(fresh.Fields.Description, QString());
    EXPECT_TRUE(fresh.Pack().startsWith(QStringLiteral("FTPAddress=Files.Example.org#FTPport=21#")));

    TFTPSettingsModel edited;
    edited.Connection_in = QStringLiteral("@7;");
    edited.Fields = validFTP();
    edited.Fields.Description = kFTPDefaultDescription;
    ASSERT_TRUE(edited.Check(kFTPCaptions).Passed());
    EXPECT_EQ(edited.Fields.Description, kFTPDefaultDescription);
}

TEST(SFTPSettingsModel, LoadRulesChecksAndUnsetSizes)
{
    FakeTranslation russian(QStringLiteral("ru"));
    TestDir dir;
    TestInstallation installation(dir);
    // No AuthType: the private key; sizes not offered leave their boxes empty.
    TSFTPFields f = TSFTPSettingsModel::FieldsOf(QStringLiteral("SFTPAddress=h#BlockSize=100#SocketBufferSize=65"), trUpload);
    EXPECT_TRUE(f.UsePrivateKey);
    EXPECT_EQ(f.Folder, QStringLiteral("/"));
    EXPECT_EQ(f.BlockSize, QString());
    EXPECT_EQ(f.SocketBufferSize, QString());
    EXPECT_EQ(f.CodePage, QStringLiteral("ANSI"));
    EXPECT_EQ(f.Timeout, 60);
    EXPECT_FALSE(f.IsResume);
    // Empty sizes take the defaults: the socket buffer by the transfer.
    for (const auto &[type, buffer] : {std::pair{trUpload, "640"}, {trDownload, "64"}, {trUnknown, "64"}}) {
        const TSFTPFields sized = TSFTPSettingsModel::FieldsOf(QStringLiteral("AuthType=1"), type);
        EXPECT_EQ(sized.BlockSize, QStringLiteral("128"));
        EXPECT_EQ(sized.SocketBufferSize, QString::fromLatin1(buffer));
        EXPECT_FALSE(sized.UsePrivateKey);
        TSFTPSettingsModel fresh;
        fresh.TransferType_in = type;
        fresh.Load();
        EXPECT_EQ(fresh.Fields.SocketBufferSize, QString::fromLatin1(buffer));
        EXPECT_EQ(fresh.Fields.Description, kSFTPDefaultDescription);
    }

    TSFTPSettingsModel m;
    m.Fields.Address = QStringLiteral("SSH://sftp://host.example/");
    m.Fields.Login = QStringLiteral("me");
    m.Fields.Password = QStringLiteral("pw");
    m.Fields.Folder = QString();
    m.Fields.BlockSize.clear();
    m.Fields.TimeDifference = QStringLiteral("01:15");
    ASSERT_TRUE(m.Check(kSFTPCaptions).Passed());
    EXPECT_EQ(m.Fields.Address, QStringLiteral("host.example"));
    EXPECT_EQ(m.Fields.Folder, QStringLiteral("/"));
    m.Fields.Folder = QStringLiteral("/Backups/Ж");
    const QString packed = m.Pack();
    EXPECT_EQ(GetVal(packed, QStringLiteral("BlockSize")), QString());
    EXPECT_EQ(GetVal(packed, QStringLiteral("AuthType")), QStringLiteral("1"));
    EXPECT_EQ(GetVal(packed, QStringLiteral("SFTPFolder")), EncryptLightQK(QStringLiteral("/Backups/Ж")));
    const TSFTPFields back = TSFTPSettingsModel::FieldsOf(packed, trUnknown);
    EXPECT_EQ(back.Folder, QStringLiteral("/Backups/Ж"));
    EXPECT_EQ(back.TimeDifference, QStringLiteral("01:15"));
    EXPECT_EQ(back.Password, QStringLiteral("pw"));
    EXPECT_TRUE(back.IsResume);

    // The key: required, and it must import with its pass phrase.
    const QString key = MakeSshKey(dir.path(), QStringLiteral("k"), QStringLiteral("ed25519"), QStringLiteral("phrase"));
    ASSERT_FALSE(key.isEmpty());
    m.Fields.UsePrivateKey = true;
    m.Fields.PrivateKey = QStringLiteral(" \n");
    TFieldCheck check = m.Check(kSFTPCaptions);
    EXPECT_EQ(check.Message, notFilled("Приватный ключ"));
    EXPECT_EQ(check.Field, sfPrivateKey);
    m.Fields.PrivateKey = ReadTextFile(key);
    m.Fields.PrivateKeyPassword = QStringLiteral("Zq9-phrase");
    check = m.Check(kSFTPCaptions);
    EXPECT_EQ(check.Field, sfPrivateKey);
    EXPECT_FALSE(check.Message.isEmpty());
    EXPECT_FALSE(check.Message.contains(QStringLiteral("Zq9"))) << check.Message.toStdString();
    m.Fields.PrivateKeyPassword = QStringLiteral("phrase");
    EXPECT_TRUE(m.Check(kSFTPCaptions).Passed());
    m.Fields.Login = QStringLiteral("me#2");
    EXPECT_EQ(m.Check(kSFTPCaptions).Field, sfLogin);
}

TEST(WebDAVSettingsModel, LoadRulesChecksAndCredentialsKept)
{
    FakeTranslation russian(QStringLiteral("ru"));
    TestDir dir;
    TestInstallation installation(dir);
    TWebDAVFields digest = TWebDAVSettingsModel::FieldsOf(
        QStringLiteral("Address=dav.example#Port=8443#AuthType=Digest#Login=u#Password=%1#Token=t#Timeout=x")
            .arg(EncryptLightQK(QStringLiteral("pw"))));
    EXPECT_EQ(digest.AuthType, QStringLiteral("Basic"));
    EXPECT_EQ(digest.Password, QStringLiteral("pw"));
    EXPECT_EQ(digest.Token, QString());
    EXPECT_EQ(digest.Timeout, 60);
    TWebDAVFields oauth = TWebDAVSettingsModel::FieldsOf(QStringLiteral("AuthType=OAuth#Login=u#Token=tok#Timeout=30"));
    EXPECT_EQ(oauth.Login, QString());
    EXPECT_EQ(oauth.Token, QStringLiteral("tok"));
    EXPECT_EQ(oauth.Timeout, 30);

    const struct {
        bool cloudMail;
        std::function<void(TWebDAVFields &)> change;
        QString message;
        int field;
    } cases[] = {
        {false, [](TWebDAVFields &f) { f.Address = QStringLiteral("https://dav.example"); }, kInvalidAddress, wfAddress},
        {false, [](TWebDAVFields &f) { f.Address = QStringLiteral("  /"); }, notFilled("Addr"), wfAddress},
        {false, [](TWebDAVFields &f) { f.Port = QStringLiteral("44x"); }, kNotInteger, wfPort},
        {false, [](TWebDAVFields &f) { f.Password = QStringLiteral(" "); }, notFilled("Pwd"), wfPassword},
        {false, [](TWebDAVFields &f) { f.AuthType = QStringLiteral("OAuth"); }, notFilled("Токен"), wfToken},
        {false, [](TWebDAVFields &f) { f.AuthType = QStringLiteral("OAuth"); f.Token = QStringLiteral("a\r\nb"); },
         QStringLiteral("The token must not contain \"#\" or a line break."), wfToken},
        // Cloud Mail: the address is not checked, the example login is refused.
        {true, [](TWebDAVFields &f) { f.Address = QStringLiteral("bad host"); f.Login = QStringLiteral("login@mail.ru"); },
         notFilled("User"), wfLogin},
    };
    for (const auto &c : cases) {
        TWebDAVSettingsModel m;
        m.IsCloudMail_in = c.cloudMail;
        m.Fields.Address = QStringLiteral("dav.example/");
        m.Fields.Login = QStringLiteral("u");
        m.Fields.Password = QStringLiteral("pw");
        c.change(m.Fields);
        const TFieldCheck check = m.Check(kDAVCaptions);
        EXPECT_EQ(check.Message, c.message);
        EXPECT_EQ(check.Field, c.field) << c.message.toStdString();
    }

    TWebDAVSettingsModel cloud;
    cloud.IsCloudMail_in = true;
    cloud.Load();
    EXPECT_EQ(cloud.Fields.Address, QStringLiteral("webdav.cloud.mail.ru"));
    EXPECT_EQ(cloud.Fields.Port, QStringLiteral("443"));
    EXPECT_EQ(cloud.Fields.Login, QStringLiteral("login@mail.ru"));
    cloud.Fields.Login = QStringLiteral("me@mail.ru");
    cloud.Fields.Password = QStringLiteral("app");
    cloud.Fields.Token = QStringLiteral("left over");
    ASSERT_TRUE(cloud.Check(kDAVCaptions).Passed());
    EXPECT_EQ(cloud.Fields.Description, QString());
    EXPECT_EQ(GetVal(cloud.Pack(), QStringLiteral("Token")), QString());
    cloud.Fields.AuthType = QStringLiteral("OAuth");
    const QString oauthText = cloud.Pack();
    EXPECT_EQ(GetVal(oauthText, QStringLiteral("Login")), QString());
    EXPECT_EQ(GetVal(oauthText, QStringLiteral("Password")), QString());
    EXPECT_EQ(GetVal(oauthText, QStringLiteral("Token")), QStringLiteral("left over"));

    EXPECT_EQ(YandexAuthorizeAddress(), QStringLiteral("https://oauth.yandex.ru/authorize?response_type=token&display=popup"
                                                       "&force_confirm=yes&client_id=3c19d2a8f06b4e7592d1ac84b0f63e25"));
}
