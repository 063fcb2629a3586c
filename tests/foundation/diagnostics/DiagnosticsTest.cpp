#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/text/Secrets.h"
#include "support/TempDir.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

TEST(VersionInfo, ReadsTheBlockOfAProgramFile)
{
    TestDir dir;
    const QString good = dir.write(QStringLiteral("prog"), QByteArray(5000, '\0') + MakeVersionBlock(
        QStringLiteral("Varnok Backup Summit"), QStringLiteral("7.1.3.44")) + QByteArray(100, 'z'));
    QString p1, p2, p3, p4, name;
    ASSERT_TRUE(GetVersionInfo(good, p1, p2, name, p4, p3));
    EXPECT_EQ(name, QStringLiteral("Varnok Backup Summit"));
    EXPECT_EQ(QStringList({p1, p2, p3, p4}), QStringList({"7", "1", "3", "44"}));

    const QString bad = dir.write(QStringLiteral("other"), QByteArray("no block here"));
    EXPECT_FALSE(GetVersionInfo(bad, p1, p2, name, p4, p3));
    EXPECT_EQ(QStringList({p1, p2, p3, p4}), QStringList({"0", "0", "0", "0"}));
    EXPECT_TRUE(name.isEmpty());
    EXPECT_FALSE(GetVersionInfo(dir.file(QStringLiteral("missing")), p1, p2, name, p4, p3));

    // The built program carries its own block.
    ASSERT_TRUE(GetVersionInfo(ProgramDir() + QStringLiteral("/VarnokBackup"), p1, p2, name, p4, p3));
    EXPECT_EQ(name, QStringLiteral("Varnok Backup Summit"));
    EXPECT_EQ(p1 + QLatin1Char('.') + p2, QStringLiteral("7.1"));
}

TEST(Diagnostics, TextHelpers)
{
    EXPECT_EQ(PrepareJSONToLog(QStringLiteral("{\r\n    \"a\": 1,\r\n    \"b\": \"x\"\r\n}")),
              QStringLiteral("{\"a\": 1, \"b\": \"x\"}"));
    GV.WorkPath = QStringLiteral("C:\\prog\\WorkingFolder\\");
    EXPECT_EQ(OfferDuplicateSettingsFolder(), QStringLiteral("C:\\prog\\WorkingFolder\\settings_copy"));
    EXPECT_TRUE(MySysErrorMessage(2).contains(QStringLiteral("No such file")));
    EXPECT_FALSE(MySysErrorMessage(2).contains(QLatin1Char('\n')));
    EXPECT_EQ(AddTipToRefreshToken(5, QStringLiteral("401")).left(5), QStringLiteral("401. "));
    EXPECT_TRUE(AddTipToRefreshToken(4, QStringLiteral("401")).contains(QStringLiteral("вашему [642]Яндекс.Диск")));
}

TEST(Diagnostics, SecretsAreMasked)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"login=bob#password=abc#port=21", "login=bob#password=***#port=21"},
        {"Host=x;Pwd=p@ss;Db=y", "Host=x;Pwd=***;Db=y"},
        {"ArchivePassword=Zm9v#IsArchive=1", "ArchivePassword=***#IsArchive=1"},
        {"token: abc.def ok", "token: *** ok"},
        {"ftp://bob:pa55@host/dir", "ftp://bob:***@host/dir"},
        {"-username=bob -password=x1", "-username=bob -password=***"},
        {"{\"Password\": \"Zm9v\", \"Threads\": 4}", "{\"Password\": \"***\", \"Threads\": 4}"},
        {"{\"Password\": \"\", \"Kind\": 3}", "{\"Password\": \"\", \"Kind\": 3}"},
        {"Authorization: Basic dXNlcjpwYSBzcw==\r\nDepth: 1", "Authorization: ***\r\nDepth: 1"},
        {"{\"Authorization\": \"OAuth y0_tok\", \"n\": 1}", "{\"Authorization\": \"***\", \"n\": 1}"},
        {"'cmd /x#Account=backup,Zm9v#LimitExecute=0'", "'cmd /x#Account=backup,***#LimitExecute=0'"},
        {"#Account=#LimitExecute=0", "#Account=#LimitExecute=0"},
        {"nothing secret here", "nothing secret here"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MaskSecrets(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(Diagnostics, FeedBackAddressIsEncoded)
{
    const QString url = FeedBackUrl(QStringLiteral("https://varnok.example/support"), QStringLiteral("a+b&c@x.com"),
                                    QStringLiteral("Varnok Backup Summit 7.1"), QStringLiteral("Debian 12 #1"));
    EXPECT_EQ(url, QStringLiteral("https://varnok.example/support.php?email=a%2Bb%26c%40x.com"
                                  "&softver=Varnok%20Backup%20Summit%207.1&winver=Debian%2012%20%231"));
}

TEST(Diagnostics, InstanceInfoLine)
{
    InstanceFacts f;
    f.AppName = QStringLiteral("Varnok Backup Summit");
    f.AppVer = QStringLiteral("7.1");
    f.LangID = QStringLiteral("en");
    f.CurPath = QStringLiteral("C:\\opt\\vb\\");
    f.WorkPath = QStringLiteral("C:\\opt\\vb\\WorkingFolder\\");
    f.Domain = QStringLiteral("HOST");
    f.UserName = QStringLiteral("bob");
    f.ExePath = QStringLiteral("C:\\opt\\vb\\VarnokBackup");
    f.ExeSize = 1234;
    f.Today = EncodeDateTime(2026, 12, 17);
    f.FirstInstallationDay = QString::number(qint64(EncodeDateTime(2026, 12, 7)));
    const QString line = GetInstanceInfo(f);
    EXPECT_TRUE(line.startsWith(QStringLiteral("Varnok Backup Summit 7.1, Lang=en, Country=")));
    EXPECT_TRUE(line.contains(QStringLiteral(", CurPath=C:\\opt\\vb, WorkPath=C:\\opt\\vb\\WorkingFolder, UserName: HOST\\bob")));
    EXPECT_TRUE(line.contains(QStringLiteral("(10), Modified_EXE(C:\\opt\\vb\\VarnokBackup)=")));
    EXPECT_TRUE(line.endsWith(QStringLiteral(", size_EXE: 1234")));
    f.FirstInstallationDay = QStringLiteral("unknown");
    EXPECT_TRUE(GetInstanceInfo(f).contains(QStringLiteral("FirstInstallationDay=unknown, ")));
}

TEST(Diagnostics, HttpsAdvice)
{
    EXPECT_TRUE(GetRecommend_HTTPS_Error(QStringLiteral("Socket Error # 10060"), QString()).startsWith(QStringLiteral("[651]")));
    EXPECT_TRUE(GetRecommend_HTTPS_Error(QStringLiteral("Socket Error # 10060"), QStringLiteral("proxy=1")).isEmpty());
    EXPECT_TRUE(GetRecommend_HTTPS_Error(QStringLiteral("Socket Error # 10053"), QString()).isEmpty());
}

TEST(Diagnostics, SleepAndResume)
{
    TestDir dir;
    GV.TraceLogFileName = dir.file(QStringLiteral("trace.log"));
    int shown = 0, restarted = 0;
    PowerBroadcastHooks healthy{[] { return true; }, [&] { ++shown; }, [&] { ++restarted; }};
    WMPowerBroadCast(PBT_APMRESUMEAUTOMATIC, healthy);
    EXPECT_TRUE(dir.read(QStringLiteral("trace.log")).isEmpty()); // event 18 writes nothing
    WMPowerBroadCast(PBT_APMSUSPEND, healthy);
    WMPowerBroadCast(PBT_APMRESUMESUSPEND, healthy);
    EXPECT_EQ(shown, 1);
    PowerBroadcastHooks broken{[]() -> bool { throw std::runtime_error("connection gone"); }, [&] { ++shown; },
                               [&] { ++restarted; }};
    WMPowerBroadCast(PBT_APMRESUMESUSPEND, broken);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(restarted, 1);
    const QString trace = QString::fromUtf8(dir.read(QStringLiteral("trace.log")));
    EXPECT_TRUE(trace.contains(QStringLiteral("WM_POWERBROADCAST, wParam=4 (PBT_APMSUSPEND - begin sleep)")));
    EXPECT_TRUE(trace.contains(QStringLiteral("cnSQLite.Connected")));
    EXPECT_TRUE(trace.contains(QStringLiteral("IsAVError: connection gone")));
    EXPECT_TRUE(trace.contains(QStringLiteral("IsAVError: restarting program ...")));
}

TEST(Diagnostics, SystemFigures)
{
    qint64 total = 0, avail = 0;
    EXPECT_TRUE(GetRAMSize(total, avail));
    EXPECT_GT(total, avail);
    EXPECT_GT(GetMemoryUsed(), 0u);
    EXPECT_GT(GetDiskFreeSpace(QStringLiteral("C:\\")), 0);
    QStringList libs;
    ASSERT_TRUE(GetLoadedDLLList(libs));
    EXPECT_TRUE(libs.filter(QStringLiteral("libQt6Core")).size() == 1);
}
