// The account and its rights (as root and as an unprivileged user), the
// after-run actions with a recording login manager, the battery from a
// power-supply folder of the test's own.
#include "support/FakeTranslation.h"
#include "support/FileOpsSupport.h"

#include "foundation/system/PowerActions.h"
#include "foundation/system/SystemAccount.h"
#include "foundation/system/SystemInfo.h"

#include <QDir>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

TEST(SystemAccountTest, TheSuperuserIsLocalSystemWithEveryCapability)
{
    // Depends on the effective user, since that is what decides the rights.
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root";
    QString user, sid, domain, error;
    EXPECT_TRUE(GetCurrentUserAndDomain(user, sid, domain));
    EXPECT_EQ(user, QStringLiteral("LocalSystem"));
    // The user id as text stands in for a Windows SID, so root's is 0.
    EXPECT_EQ(sid, QStringLiteral("0"));
    EXPECT_FALSE(domain.isEmpty());
    EXPECT_TRUE(IsElevated(error));
    EXPECT_TRUE(error.isEmpty());
    QStringList names, displayNames;
    EnumPrivileges(names, displayNames, error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(names.contains(QStringLiteral("CAP_DAC_OVERRIDE")));
    // The two lists run in parallel: a name and its display name share an index.
    EXPECT_EQ(names.size(), displayNames.size());
    // The capabilities are listed by number, where CAP_CHOWN is 0 and CAP_DAC_OVERRIDE is 1.
    EXPECT_TRUE(GetPrivilegesString().startsWith(QStringLiteral("IsAdministrator=1: (CAP_CHOWN, CAP_DAC_OVERRIDE, ")));
}

TEST(SystemAccountTest, AnUnprivilegedUserIsNamedAndHasNoRights)
{
    if (!CanRunAsNobody())
        GTEST_SKIP() << "needs root to run the helper as another user";
    // The account has to be looked up in a process that really runs as nobody, so a helper prints
    // it as one line. 65534 is that user's id, and the empty brackets mean that no capability was
    // found.
    EXPECT_EQ(RunAsNobody({QStringLiteral("account")}), QStringLiteral("nobody|65534|0|IsAdministrator=0: ()"));
}

TEST(SystemInfoTest, MachineSystemAndAccountOfThisProcess)
{
    // The expected values come from uname() and the process itself, so the test holds on any
    // machine and kernel.
    const TSysInfo info = CurrentSysInfo();
    utsname u{};
    ASSERT_EQ(::uname(&u), 0);
    int major = -1, minor = -1;
    ParseKernelVersion(QString::fromLatin1(u.release), major, minor);
    // Both sides use the same parser. If it failed, they would agree on 0, which this check rules
    // out.
    EXPECT_GT(major, 0);
    EXPECT_EQ(info.WinMajorVersion, major);
    EXPECT_EQ(info.WinMinorVersion, minor);
    EXPECT_TRUE(info.OS_st.endsWith(QStringLiteral(", version %1.%2").arg(major).arg(minor))) << info.OS_st.toStdString();
    EXPECT_EQ(info.CompName, QString::fromLocal8Bit(u.nodename));
    EXPECT_EQ(info.UserSID, QString::number(::geteuid()));
    QString user, sid, domain;
    GetCurrentUserAndDomain(user, sid, domain);
    EXPECT_EQ(info.UserName, user);
    EXPECT_EQ(info.Domain, domain);

    // Parsing stops at the first character that does not fit, so 6.1.0-18-amd64 gives 6 and 1. A
    // missing minor number counts as 0, and without a leading number both are 0, even for x.1.
    const struct {
        const char *release;
        int major, minor;
    } releases[] = {{"6.1.0-18-amd64", 6, 1}, {"5.15", 5, 15}, {"4", 4, 0}, {"", 0, 0}, {"x.1", 0, 0}};
    for (const auto &r : releases) {
        ParseKernelVersion(QLatin1String(r.release), major, minor);
        EXPECT_EQ(major, r.major) << r.release;
        EXPECT_EQ(minor, r.minor) << r.release;
    }
}

TEST(SystemAccountTest, CapabilitySetIsReadFromTheStatusText)
{
    bool ok = false;
    // The value has bits 0 to 40 set. CapPrm comes first and holds 0, so taking the wrong line
    // would show.
    EXPECT_EQ(EffectiveCapabilities("Name:\tx\nCapPrm:\t0\nCapEff:\t000001ffffffffff\n", ok), 0x1ffffffffffull);
    EXPECT_TRUE(ok);
    // An empty set is a valid result, so a missing line is reported through the flag and not by
    // the value.
    EffectiveCapabilities("Name:\tx\n", ok);
    EXPECT_FALSE(ok);
}

TEST(PowerActionsTest, TitlesComeFromTheTranslatedTable)
{
    // The translation must be in force before SetActionsPC_mass fills the table with titles. It
    // knows only two of them, so reboot keeps its built-in Russian title.
    FakeTranslation en(QStringLiteral("en"), {{1009, QStringLiteral("Close the program")}, {622, QStringLiteral("Sleep")}});
    SetActionsPC_mass();
    ASSERT_EQ(ActionsPC_mass.size(), 6);
    EXPECT_EQ(GetActionTitle(QStringLiteral("close")), QStringLiteral("Close the program"));
    EXPECT_EQ(GetActionTitle(QStringLiteral("sleep")), QStringLiteral("Sleep"));
    EXPECT_EQ(GetActionTitle(QStringLiteral("reboot")), QStringLiteral("Перезагрузить ПК"));
    EXPECT_EQ(GetActionTitle(QStringLiteral("Close")), QString()) << "matched exactly";
    EXPECT_EQ(GetActionTitle(QStringLiteral("hibernate")), QString());
    EXPECT_EQ(GetActionTitle(QString()), QString());
}

TEST(PowerActionsTest, BatteryStateFromThePowerSupplies)
{
    FakeTranslation en(QStringLiteral("en"), {{920, QStringLiteral("Current battery charge: %d")}});
    TestDir dir;
    // PowerSupplyRoot() returns a reference to a setting shared by the process; the old value is
    // put back at the end.
    const QString saved = PowerSupplyRoot();
    struct Supply {
        const char *name;
        QList<std::pair<const char *, const char *>> values;
    };
    // The expected number is 1 when not on battery, 2 for enough charge and 3 for too little. With
    // the limit of 20, a charge of 15 gives 3 and 20 itself gives 2. An adapter that is online
    // wins over a low charge, a missing adapter counts as running on battery, and a battery with
    // present 0 is ignored.
    struct Case {
        const char *what;
        QList<Supply> supplies;
        int expected;
        const char *text;
    } cases[] = {
        {"on mains", {{"AC", {{"type", "Mains"}, {"online", "1"}}}, {"BAT0", {{"type", "Battery"}, {"capacity", "15"}, {"status", "Charging"}}}}, 1, ""},
        {"low", {{"AC", {{"type", "Mains"}, {"online", "0"}}}, {"BAT0", {{"type", "Battery"}, {"capacity", "15"}, {"status", "Discharging"}}}}, 3, "Current battery charge: 15%"},
        {"enough", {{"ADP1", {{"type", "Mains"}, {"online", "0"}}}, {"BAT1", {{"type", "Battery"}, {"capacity", "20"}}}}, 2, "Current battery charge: 20%"},
        {"no adapter listed", {{"BAT0", {{"type", "Battery"}, {"capacity", "80"}, {"status", "Discharging"}}}}, 2, "Current battery charge: 80%"},
        {"battery not present", {{"AC", {{"type", "Mains"}, {"online", "0"}}}, {"BAT0", {{"type", "Battery"}, {"present", "0"}, {"capacity", "5"}}}}, 1, ""},
        {"a desktop", {}, 1, ""},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Each case gets a folder of its own, so supplies from an earlier case cannot leak into
        // it. The folder is made even when the case has no supplies.
        const QString root = dir.file(QString::number(n++));
        QDir().mkpath(root);
        // Every value becomes a small file as in sysfs. For the second case, 1/BAT0/capacity holds
        // 15 and a line break.
        for (const Supply &s : c.supplies)
            for (const auto &[key, value] : s.values)
                dir.write(QStringLiteral("%1/%2/%3").arg(QFileInfo(root).fileName(), QLatin1String(s.name), QLatin1String(key)),
                          QByteArray(value) + "\n");
        PowerSupplyRoot() = root;
        // The old text must be replaced, also by an empty one when the machine is not on battery.
        QString text = QStringLiteral("old");
        EXPECT_EQ(BatteryInfo(20, text), c.expected) << c.what;
        EXPECT_EQ(text, QLatin1String(c.text)) << c.what;
    }
    PowerSupplyRoot() = saved;
}
