// Service control against the systemd stand-in on a private bus.
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/service/ServiceControl.h"
#include "foundation/service/SvcwardenStart.h"
#include "foundation/system/Elevation.h"
#include "platform/DriveTable.h"
#include "support/QtPrinters.h"
#include "support/RecordedCalls.h"
#include "support/SystemdStandIn.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QFile>
#include <QSysInfo>
#include <QTest>
#include <gtest/gtest.h>
#include <grp.h>
#include <iostream>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The service calls under test take this bare name, while the unit file, its drop-in folder and
// the bus control that sets an active state take the name with ".service".
const QString kService = QStringLiteral("VarnokBackupSummit");
const QString kUnit = QStringLiteral("VarnokBackupSummit.service");

// Gathers the return value and the three output arguments of one GetServiceState call. State
// follows the Windows numbering: 1 stopped, 2 start pending, 3 stop pending, 4 running; -1 means
// the manager was not reached and -2 that the service does not exist. Start types are 2 automatic,
// 3 manual and 4 disabled.
struct ServiceState {
    int state = 0;
    QString displayName;
    int startType = 0;
    QString account;
};

ServiceState readState(const QString &service = kService)
{
    ServiceState s;
    s.state = GetServiceState(QString(), service, s.displayName, s.startType, s.account);
    return s;
}

// Polls with a fresh query until the state matches, while qWaitFor keeps Qt events running. It
// gives up after 5000 ms and returns false, so callers assert on it before relying on the new
// state.
bool waitForState(int state)
{
    return QTest::qWaitFor([&] { return readState().state == state; }, 5000);
}

// A group with two users other than root (as their main group or as
// members); only root can give the working folder to one of them.
bool twoUsersOfOneGroup(QString &groupName, QString &first, QString &second)
{
    // Without root the output strings stay untouched, and the caller skips the part that needs
    // them.
    if (::geteuid() != 0)
        return false;
    // Users are collected under the primary group id of their passwd entry. The map is sorted, so
    // the lowest suitable group id is chosen and repeated runs on one machine pick the same group.
    std::map<gid_t, QStringList> users;
    ::setpwent();
    while (const passwd *pw = ::getpwent())
        if (pw->pw_uid != 0)
            users[pw->pw_gid] << QString::fromLocal8Bit(pw->pw_name);
    ::endpwent();
    for (auto &[gid, names] : users) {
        // A group id can appear in passwd without a group entry; getgrgid then returns null and
        // that id is passed over.
        if (const struct group *gr = ::getgrgid(gid); gr && names.size() >= 2) {
            groupName = QString::fromLocal8Bit(gr->gr_name);
            first = names[0];
            second = names[1];
            return true;
        }
    }
    return false;
}

class ServiceControlTest : public ::testing::Test {
protected:
    ServiceControlTest() : install_(dir_), bus_(dir_.file(QStringLiteral("units")))
    {
        dir_.write(QStringLiteral("units/") + kUnit, SystemdStandIn::UnitFile(QStringLiteral("Varnok Backup Summit")));
        setSettings({});
        // The timings are one process-wide object, so the previous values are kept here and put
        // back by the destructor; otherwise the short ones would leak into other tests.
        savedTimings_ = ServiceRestartTimingSettings();
        // The first two values multiply to 400, the number of milliseconds quoted in the message
        // AccountChangeRestartsARunningService expects after a hanging stop. Changing them means
        // checking that text too.
        ServiceRestartTimingSettings() = {8, 50, 20};
    }
    void SetUp() override
    {
        // This check sits in SetUp because a fatal assertion cannot be used in a constructor, and
        // a failure here keeps the test body from running without a bus.
        ASSERT_TRUE(bus_.startError().isEmpty()) << qPrintable(bus_.startError());
        // Transitions last 100 ms, long enough for a query right after a start or stop to see the
        // pending state, yet far below the limit of waitForState.
        bus_.control(QStringLiteral("SetTransitionMs"), {100u});
    }
    ~ServiceControlTest() override { ServiceRestartTimingSettings() = savedTimings_; }

    // Rewrites the whole settings file, so settings from an earlier call disappear. The unit
    // folder is written again each time, and the extra lines land in the [Settings] section, so
    // they need their own line ends.
    void setSettings(const QByteArray &more)
    {
        dir_.write(QStringLiteral("VarnokBackup.conf"),
                   "[Settings]\nServiceUnitFolder=" + dir_.file(QStringLiteral("units")).toUtf8() + "\n" + more);
    }
    // Reads the drop-in from "units/VarnokBackupSummit.service.d/". Before any change has been
    // stored the result is empty, which is how a test proves that a refused change wrote nothing.
    QString dropIn() const
    {
        return QString::fromUtf8(dir_.read(QStringLiteral("units/") + kUnit + QStringLiteral(".d/")
                                           + QLatin1String(platform::kServiceDropInName)));
    }
    // The owner of the test folder is the account the tests can switch to without a ServiceGroup
    // setting.
    QString folderOwner() { return ServiceAccountOwning(dir_.path()); }
    // Returns the error text, empty on success. An empty account keeps the current account and a
    // start type of -1 keeps the current start type, so a test can alter one without the other.
    // The password is passed empty.
    QString change(const QString &account, int startType, bool noRestart = false)
    {
        QString error;
        ChangeServiceConfiguration(QString(), kService, QStringLiteral("tester"), account, QString(), startType,
                                   noRestart, error);
        return error;
    }
    QString runStop(bool start)
    {
        QString error;
        RunStopService(start, QString(), kService, QStringLiteral("Varnok Backup Summit"), QStringLiteral("tester"),
                       error);
        return error;
    }
    // Reduces the recorded bus calls to the names of those that start or stop a unit, dropping
    // queries and arguments. The record is not cleared between steps, so the lists a test expects
    // grow from one check to the next.
    QStringList changingCalls()
    {
        QStringList calls;
        for (const QString &c : bus_.calls())
            if (c.startsWith(QLatin1String("StartUnit")) || c.startsWith(QLatin1String("StopUnit")))
                calls << c.section(QLatin1Char(' '), 0, 0);
        return calls;
    }

    // Members are built in this order and destroyed in reverse: the folder must exist before the
    // installation and the bus that use it, and must outlive both.
    TestDir dir_;
    TestInstallation install_;
    SystemdStandIn bus_;
    ServiceRestartTimings savedTimings_;
};

} // namespace

TEST_F(ServiceControlTest, ConfigurationReadsBackAsWritten)
{
    // The answer has three values: 1 installed, 0 not installed, and -1 when the manager cannot be
    // asked, as the test without a bus shows.
    EXPECT_EQ(IsServiceInstalled(QString(), kService), 1);
    EXPECT_EQ(IsServiceInstalled(QString(), QStringLiteral("Missing")), 0);
    const ServiceState missing = readState(QStringLiteral("Missing"));
    EXPECT_EQ(missing.state, -2);
    EXPECT_TRUE(missing.displayName.isEmpty() && missing.account.isEmpty());
    EXPECT_EQ(missing.startType, 0);

    ServiceState s = readState();
    EXPECT_EQ(s.state, 1);
    EXPECT_EQ(s.displayName, QStringLiteral("Varnok Backup Summit"));
    EXPECT_EQ(s.startType, 3);
    EXPECT_EQ(s.account, QStringLiteral("LocalSystem"));

    // This computer's name before the user is the local account, as ".\" is.
    const QString owner = folderOwner();
    // The rows run in order on one unit and build on each other. The start type goes 3, 2, 4, 4,
    // 3: the third row passes -1 and keeps the 4. The second row passes no account and keeps the
    // owner set by the first.
    const struct {
        QString account;
        int startType;
        QString readAccount;
        const char *dropInLines;
    } cases[] = {
        {QSysInfo::machineHostName() + QLatin1Char('\\') + owner, 2, owner, "RefuseManualStart=no\n"},
        {QString(), 4, owner, "RefuseManualStart=yes\n"},
        {QStringLiteral(".\\") + owner, -1, owner, "RefuseManualStart=yes\n"},
        {QStringLiteral("LocalSystem"), 3, QStringLiteral("LocalSystem"), "RefuseManualStart=no\n\n[Service]\nUser=\n"},
    };
    // Holds the start type expected so far, beginning with the 3 read above, because a row with -1
    // has no expected value of its own.
    int startType = 3;
    for (const auto &c : cases) {
        EXPECT_EQ(change(c.account, c.startType), QString()) << qPrintable(c.account);
        if (c.startType != -1)
            startType = c.startType;
        s = readState();
        EXPECT_EQ(s.account, c.readAccount) << qPrintable(c.account);
        EXPECT_EQ(s.startType, startType) << qPrintable(c.account);
        // RefuseManualStart belongs to the [Unit] section, so the expected text for LocalSystem
        // has a blank line and a [Service] heading before "User=". The empty assignment clears any
        // user set earlier, and systemd then runs a system service as root.
        EXPECT_TRUE(dropIn().contains(QLatin1String(c.dropInLines))) << qPrintable(dropIn());
    }
}

TEST_F(ServiceControlTest, AccountsAndTheSharedGroup)
{
    // Expected errors are compared as beginnings. An unknown name and a foreign domain both give
    // 1057. An existing account that does not own the folder passes that check and then fails on
    // the group: none set, one that does not exist, or one it does not belong to.
    const struct {
        QString account;
        QByteArray settings;
        QString error;
    } cases[] = {
        {QStringLiteral("no-such-user-x"), {}, QStringLiteral("ChangeServiceConfig: ErrorCode 1057, The account name is invalid")},
        {QStringLiteral("OTHERDOMAIN\\root"), {}, QStringLiteral("ChangeServiceConfig: ErrorCode 1057, ")},
        // Another existing account needs the shared group.
        {QStringLiteral("daemon"), {}, QStringLiteral("ChangeServiceConfig: the account \"daemon\" cannot reach the catalogue")},
        {QStringLiteral("daemon"), "ServiceGroup=no-such-group-x\n", QStringLiteral("ChangeServiceConfig: the group \"no-such-group-x\" of the setting ServiceGroup does not exist")},
        {QStringLiteral("daemon"), "ServiceGroup=nogroup\n", QStringLiteral("ChangeServiceConfig: the account \"daemon\" does not belong to the group \"nogroup\"")},
    };
    for (const auto &c : cases) {
        setSettings(c.settings);
        const QString error = change(c.account, 2);
        EXPECT_TRUE(error.startsWith(c.error)) << qPrintable(error);
        // These failures come from the chosen account or group, not from missing rights, so they
        // must not be classed as access denied.
        EXPECT_FALSE(IsAccessDeniedError(error));
    }
    // Start type 2 was requested in each row, so still reading 3 shows that a refused account
    // blocks the whole change, including the part that was valid.
    EXPECT_EQ(readState().startType, 3); // nothing was changed
    EXPECT_TRUE(dropIn().isEmpty());

    // Through a group of both accounts the folder and the catalogue are shared.
    QString group, owner, account;
    if (!twoUsersOfOneGroup(group, owner, account)) {
        std::cout << "skipped the shared group: needs root and a group of two users other than root\n";
        return;
    }
    const QByteArray folder = QFile::encodeName(dir_.path());
    const QByteArray catalogue = QFile::encodeName(dir_.write(QStringLiteral("VarnokBackup.tid"), "catalogue"));
    // Giving the folder to the first user makes the second one a non-owner that needs the group. A
    // group id of -1 leaves the folder's group alone, so the group found later was set by the
    // change itself.
    ASSERT_EQ(::chown(folder.constData(), ::getpwnam(owner.toLocal8Bit().constData())->pw_uid, gid_t(-1)), 0);
    setSettings("ServiceGroup=" + group.toUtf8() + "\n");
    EXPECT_EQ(change(account, -1), QString());
    EXPECT_EQ(readState().account, account);
    const gid_t gid = ::getgrnam(group.toLocal8Bit().constData())->gr_gid;
    struct stat st {};
    ASSERT_EQ(::stat(folder.constData(), &st), 0);
    EXPECT_EQ(st.st_gid, gid);
    // The mask keeps the special bits. In 02770 the set-group-id bit makes files created later
    // inherit the shared group, and users outside the group get no access.
    EXPECT_EQ(st.st_mode & 07777, 02770u);
    ASSERT_EQ(::stat(catalogue.constData(), &st), 0);
    EXPECT_EQ(st.st_gid, gid);
    // The catalogue already existed, so inheritance from the folder cannot help it; its own group
    // and mode have to be changed.
    EXPECT_EQ(st.st_mode & 0777, 0660u);
}

TEST_F(ServiceControlTest, StartAndStopPassThroughPendingStates)
{
    // An empty error means the start was accepted, not finished: the next query finds 2, and 4 is
    // reached only after the transition.
    EXPECT_EQ(runStop(true), QString());
    EXPECT_EQ(readState().state, 2);
    ASSERT_TRUE(waitForState(4));
    EXPECT_EQ(runStop(false), QString());
    EXPECT_EQ(readState().state, 3);
    ASSERT_TRUE(waitForState(1));

    // A start that fails leaves it stopped; a unit that refuses manual starts says so.
    bus_.control(QStringLiteral("SetFailStart"), {true});
    // The failure comes after the request was accepted, so no error is returned here and it shows
    // only in the state.
    EXPECT_EQ(runStop(true), QString());
    ASSERT_TRUE(waitForState(1));
    // Start type 4 writes RefuseManualStart=yes, so this time the request itself is refused and
    // the error comes back at once as 1058.
    ASSERT_EQ(change(QString(), 4), QString());
    EXPECT_EQ(runStop(true), QStringLiteral("Unable to start the \"Varnok Backup Summit\" service. Probably, the user "
                                            "\"tester\" does not has enough privilegies to perform this operation.\r\n"
                                            "Error Code: 1058, The service cannot be started, either because it is "
                                            "disabled or because it has no enabled devices associated with it."));
}

TEST_F(ServiceControlTest, AccountChangeRestartsARunningService)
{
    const QString owner = folderOwner();
    ASSERT_EQ(runStop(true), QString());
    ASSERT_TRUE(waitForState(4));

    // Start type alone, or with the no-restart flag: it keeps running.
    EXPECT_EQ(change(QString(), 2), QString());
    // The account does change here, from LocalSystem to the folder's owner; the flag alone
    // prevents the restart, so the single StartUnit is still the one from the beginning.
    EXPECT_EQ(change(owner, -1, true), QString());
    EXPECT_EQ(changingCalls(), QStringList{QStringLiteral("StartUnit")});

    EXPECT_EQ(change(QStringLiteral("LocalSystem"), -1), QString());
    EXPECT_EQ(changingCalls(), (QStringList{"StartUnit", "StopUnit", "StartUnit"}));
    EXPECT_EQ(readState().account, QStringLiteral("LocalSystem"));
    ASSERT_TRUE(waitForState(4));

    // A stop that never ends is reported and nothing is started.
    bus_.control(QStringLiteral("SetStopHangs"), {true});
    // The configuration is stored before the stop is attempted. The change therefore stays in
    // place when the stop times out, which the account read below confirms, and no StartUnit
    // follows the last StopUnit.
    EXPECT_EQ(change(owner, -1), QStringLiteral("The new configuration is stored, but the service did not stop within "
                                                "400 ms and was not started again"));
    EXPECT_EQ(changingCalls(), (QStringList{"StartUnit", "StopUnit", "StartUnit", "StopUnit"}));
    EXPECT_EQ(readState().account, owner);

    // A start refused after the stop is reported too.
    bus_.control(QStringLiteral("SetStopHangs"), {false});
    // The hanging stop left the unit on its way down. It is forced back to active because an
    // account change restarts a service only if it is running.
    bus_.control(QStringLiteral("SetActiveState"), {kUnit, QStringLiteral("active")});
    // Disabling a running service does not stop it. The account change that follows stops it
    // successfully, and the new start then meets start type 4 and fails with 1058.
    ASSERT_EQ(change(QString(), 4), QString());
    const QString error = change(QStringLiteral("LocalSystem"), -1);
    EXPECT_TRUE(error.startsWith(QStringLiteral("The new configuration is stored, but the service was stopped but could "
                                                "not be started again: Unable to start")))
        << qPrintable(error);
    EXPECT_TRUE(error.endsWith(QStringLiteral("Error Code: 1058, The service cannot be started, either because it is "
                                              "disabled or because it has no enabled devices associated with it.")));
}

TEST_F(ServiceControlTest, RefusedCallsAreAccessDenied)
{
    bus_.control(QStringLiteral("SetRefuseExceptSvcwarden"), {true});
    const QString startError = runStop(true);
    EXPECT_TRUE(startError.endsWith(QStringLiteral("\r\nError Code: 5, Access is denied."))) << qPrintable(startError);
    const QString changeError = change(QString(), 2);
    EXPECT_EQ(changeError, QStringLiteral("ChangeServiceConfig: ErrorCode 5, Access is denied."));
    EXPECT_EQ(readState().state, 1); // reading stays open to everybody

    // The code has to be matched as a whole number: 50 and 57 begin with the same digit as 5 and
    // must not count. Both message forms, with "Error Code:" and with "ErrorCode", are recognised.
    const struct {
        const char *text;
        bool denied;
    } texts[] = {
        {"Unable to stop ...\r\nError Code: 5, Access is denied.", true},
        {"ChangeServiceConfig: ErrorCode 5, Access is denied.", true},
        {"Unable to start ...\r\nError Code: 50, The request is not supported.", false},
        {"ChangeServiceConfig: ErrorCode 57, x", false},
        {"Error Code: 1058, x", false},
    };
    for (const auto &t : texts)
        EXPECT_EQ(IsAccessDeniedError(QString::fromLatin1(t.text)), t.denied) << t.text;

    // A settings folder we may not write is "access denied" as well.
    if (::geteuid() == 0)
        return; // the superuser writes everywhere
    // With the bus refusal lifted, the folder's mode is the one obstacle left, so the same error
    // now has to come from the failed write. The mode is restored afterwards so that the folder
    // can be cleaned up.
    bus_.control(QStringLiteral("SetRefuseExceptSvcwarden"), {false});
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.file(QStringLiteral("units"))).constData(), 0555), 0);
    EXPECT_EQ(change(QString(), 2), QStringLiteral("ChangeServiceConfig: ErrorCode 5, Access is denied."));
    ::chmod(QFile::encodeName(dir_.file(QStringLiteral("units"))).constData(), 0755);
}

// Runs without the fixture, since a working bus is what must be absent here.
TEST(ServiceControlWithoutManager, NoBusOrAnotherMachine)
{
    TestDir dir;
    TestInstallation install(dir);
    const QByteArray saved = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // The address names a socket that does not exist, so connecting fails at once and the
    // machine's real system bus is not touched.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QFile::encodeName(dir.file(QStringLiteral("no-bus"))));
    ServiceState s = readState();
    EXPECT_EQ(s.state, -1);
    EXPECT_EQ(IsServiceInstalled(QString(), kService), -1);
    QString error;
    RunStopService(true, QString(), kService, QStringLiteral("D"), QStringLiteral("tester"), error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Unable to connect to SCM Manager under the \"tester\" account.\r\n"
                                                "Error Code: 1359, org.freedesktop.DBus.Error.")))
        << qPrintable(error);
    ChangeServiceConfiguration(QString(), kService, QStringLiteral("tester"), QString(), QString(), 2, false, error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("hSCManager=0: ErrorCode 1359, "))) << qPrintable(error);
    // qgetenv gives an empty value for an unset variable too; unsetting it then avoids leaving an
    // empty address behind.
    if (saved.isEmpty())
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", saved);

    // With the bus address restored, it is the name of another machine that makes these calls
    // fail: the state is -1 and the error is 1722, not the 1359 of a missing bus.
    EXPECT_EQ(GetServiceState(QStringLiteral("other-host.example"), kService, s.displayName, s.startType, s.account), -1);
    RunStopService(false, QStringLiteral("other-host.example"), kService, QStringLiteral("D"), QStringLiteral("u"), error);
    EXPECT_TRUE(error.endsWith(QStringLiteral("Error Code: 1722, The RPC server is unavailable."))) << qPrintable(error);
}

TEST(SvcwardenCommandLine, ArgumentsOfTheMainProgram)
{
    EXPECT_EQ(SvcwardenStartArgs(), (QStringList{"-start", "-RunFromQK"}));
    // Unset values are still passed: an empty user stays "-username=" and an unchanged start type
    // becomes -1. The last parameter adds "-isTaskExecuting" at the end.
    EXPECT_EQ(SvcwardenConfigArgs(QStringLiteral("host\\bob"), 3, false),
              (QStringList{"-config", "-username=host\\bob", "-password=", "-servicestartuptype=3", "-RunFromQK"}));
    EXPECT_EQ(SvcwardenConfigArgs(QString(), -1, true),
              (QStringList{"-config", "-username=", "-password=", "-servicestartuptype=-1", "-RunFromQK",
                           "-isTaskExecuting"}));
    TestDir dir;
    TestInstallation install(dir);
    dir.write(QStringLiteral("VarnokBackup.conf"),
              QStringLiteral("[Settings]\nPkexecPath=%1\n").arg(RecordArgsProgram()).toUtf8());
    GV.CurPath = platform::FromHostPath(dir.path()) + QLatin1Char('\\');
    const QString record = dir.file(QStringLiteral("calls"));
    qputenv("VARNOK_RECORD_FILE", QFile::encodeName(record));
    // Otherwise a run as root could start the program directly and bypass the recorded pkexec
    // step.
    ElevationOptionsRef().directWhenSuperuser = false;
    const QString svcwarden = dir.path() + QStringLiteral("/BackupService/Svcwarden");
    // No such program: nothing is started.
    EXPECT_EQ(StartSvcwardenElevated(SvcwardenStartArgs()), 2);
    dir.write(QStringLiteral("BackupService/Svcwarden"), "#!/bin/sh\n");
    QFile::setPermissions(svcwarden, QFile::ReadOwner | QFile::ExeOwner);

    // The elevated start goes through pkexec with the exact vector; its
    // dismissal and refusal come back as the codes the callers read.
    qputenv("VARNOK_RECORD_ACTION", "run");
    EXPECT_EQ(StartSvcwardenElevated(SvcwardenStartArgs()), 0);
    const QList<QStringList> calls = ReadRecordedCalls(record);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], (QStringList{svcwarden, "-start", "-RunFromQK"}));
    // pkexec exits with 126 when the user dismisses the dialog and with 127 when authorisation is
    // not obtained. They become the Windows codes 1223, cancelled by the user, and 5, access
    // denied.
    qputenv("VARNOK_RECORD_ACTION", "exit:126");
    EXPECT_EQ(StartSvcwardenElevated(SvcwardenStartArgs()), 1223);
    qputenv("VARNOK_RECORD_ACTION", "exit:127");
    EXPECT_EQ(StartSvcwardenElevated(SvcwardenStartArgs()), 5);
    ElevationOptionsRef() = {};
    qunsetenv("VARNOK_RECORD_FILE");
    qunsetenv("VARNOK_RECORD_ACTION");

    QString started;
    // An installed starter takes the place of the pkexec path, and its return value is passed on
    // unchanged. It refers to a local variable, so it must be removed before the test ends.
    SetElevatedStarter([&](const QString &program, const QStringList &args) {
        started = program + QLatin1Char(' ') + args.join(QLatin1Char(' '));
        return 1223;
    });
    EXPECT_EQ(StartSvcwardenElevated(SvcwardenStartArgs()), 1223);
    EXPECT_EQ(started, svcwarden + QStringLiteral(" -start -RunFromQK"));
    SetElevatedStarter(nullptr);
}
