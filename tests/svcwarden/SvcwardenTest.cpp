// The service manager program run as a process in a program folder of its
// own, against the systemd stand-in on a private bus.
#include "foundation/service/ServiceControl.h"
#include "support/QtPrinters.h"
#include "support/SystemdStandIn.h"
#include "support/TempDir.h"
#include "svcwarden/Svcwarden.h"

#include <QDir>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

const QString kService = QStringLiteral("VarnokBackupSummit");
// Service calls take the bare name, while the bus and the file in the units folder go by this name
// with its suffix, so both constants must change together.
const QString kUnit = QStringLiteral("VarnokBackupSummit.service");

// Returns the target path even when the copy failed. The failure is recorded without ending the
// test, because EXPECT is not fatal.
QString copyProgram(const QString &from, const QString &to)
{
    // QFile::copy never overwrites, so a file left at the target would make it fail.
    QFile::remove(to);
    EXPECT_TRUE(QFile::copy(from, to)) << qPrintable(from);
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return to;
}

// Asks GetServiceState about kService and hands on only the values the caller wants; a null
// pointer skips that one. In these tests 1 goes with an inactive unit, 4 with an active one and -2
// with a service that is not installed.
int serviceState(int *startType = nullptr, QString *account = nullptr)
{
    QString displayName, acc;
    int type = 0;
    const int state = GetServiceState(QString(), kService, displayName, type, acc);
    if (startType)
        *startType = type;
    if (account)
        *account = acc;
    return state;
}

// Each test gets a fresh temporary program folder and its own bus, so nothing installed or
// configured in one test reaches the next. The constructor lays out the programs and the settings
// file, SetUp checks the bus, and run() starts the copied program.
class SvcwardenTest : public ::testing::Test {
protected:
    SvcwardenTest() : bus_(dir_.file(QStringLiteral("units")))
    {
        QDir().mkpath(dir_.file(QStringLiteral("prog/BackupService")));
        QDir().mkpath(dir_.file(QStringLiteral("prog/WorkingFolder")));
        QDir().mkpath(dir_.file(QStringLiteral("polkit")));
        QDir().mkpath(dir_.file(QStringLiteral("units")));
        program_ = copyProgram(ProgramDir() + QStringLiteral("/BackupService/Svcwarden"),
                               dir_.file(QStringLiteral("prog/BackupService/Svcwarden")));
        copyProgram(ServiceProgramStandIn(), dir_.file(QStringLiteral("prog/BackupService/VarnokBackupService")));
        // The settings point the unit and polkit folders into the temporary folder, which is where
        // the tests look for the written rules.
        dir_.write(QStringLiteral("prog/VarnokBackup.conf"),
                   "[Settings]\nServiceUnitFolder=" + dir_.file(QStringLiteral("units")).toUtf8()
                       + "\nPolkitRulesFolder=" + dir_.file(QStringLiteral("polkit")).toUtf8() + "\n");
    }
    // The bus check stands here and not in the constructor because ASSERT macros return from the
    // function, which a constructor does not allow. A failure here also keeps the test body from
    // running.
    void SetUp() override
    {
        ASSERT_TRUE(bus_.startError().isEmpty()) << qPrintable(bus_.startError());
        bus_.control(QStringLiteral("SetTransitionMs"), {100u});
    }

    // Writes the unit file only. Tests that do not call it begin without an installed service.
    void installUnit() { dir_.write(QStringLiteral("units/") + kUnit, SystemdStandIn::UnitFile(QStringLiteral("Varnok Backup Summit"))); }

    // Runs the program; its exit code, the boxes it showed and its standard output.
    int run(const QStringList &args, QString &boxes, QString &out)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Message boxes are read back from this file, so no one has to click them away.
        env.insert(QStringLiteral("VARNOK_MSGBOX_LOG"), dir_.file(QStringLiteral("boxes.txt")));
        env.insert(QStringLiteral("VARNOK_TEST_UNIT_FOLDER"), dir_.file(QStringLiteral("units")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(program_, args);
        EXPECT_TRUE(p.waitForFinished(30000)) << qPrintable(args.join(QLatin1Char(' ')));
        boxes = QString::fromUtf8(dir_.read(QStringLiteral("boxes.txt")));
        // Removed after reading, so that the next run's boxes are not mixed with these.
        QFile::remove(dir_.file(QStringLiteral("boxes.txt")));
        out = QString::fromUtf8(p.readAllStandardOutput());
        // An exit code means something only after a normal exit; a crash gives -1, which no test
        // expects.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // Counts over the whole life of the bus, so a caller interested in one run must take the
    // difference.
    int stopCalls()
    {
        return int(bus_.calls().filter(QStringLiteral("StopUnit")).size());
    }
    // The owner of the working folder serves the table as an account name that exists on whatever
    // machine runs the tests.
    QString folderOwner() { return ServiceAccountOwning(dir_.file(QStringLiteral("prog/WorkingFolder"))); }

    // The order of these members matters: bus_ is built from a path in dir_, so dir_ must come
    // first. It is then also destroyed last, after the bus.
    TestDir dir_;
    SystemdStandIn bus_;
    QString program_;
};

// One logged box as a full line. Texts are compared whole, so a second, unexpected box fails a
// case just as a missing one does.
QString box(const char *kind, const QString &text)
{
    return QLatin1String(kind) + QStringLiteral("|Varnok Backup|") + text + QLatin1Char('\n');
}

} // namespace

TEST(SvcwardenFindParameter, WholeSwitchesFromTheFirstArgument)
{
    const QStringList args{QStringLiteral("/opt/-start/Svcwarden"), QStringLiteral("-config"),
                           QStringLiteral("-username=host\\-start"), QStringLiteral("-password=a=-stop"),
                           QStringLiteral("-servicestartuptypeX=2"), QStringLiteral("-isTaskExecuting")};
    // A missing switch gives the text "NULL" and a bare one an empty text. A value typed as NULL
    // therefore looks missing, which is why "-username=NULL" in the command line table ends in the
    // "Not all parameters" box.
    const struct {
        const char *name;
        const char *value;
    } cases[] = {
        {"-start", "NULL"},            // only in the program path and inside a value
        {"-stop", "NULL"},
        {"-config", ""},
        {"-username", "host\\-start"},
        {"-password", "a=-stop"},      // the text after the first "="
        {"-servicestartuptype", "NULL"}, // a longer switch is another one
        {"-isTaskExecuting", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FindParameter(args, QLatin1String(c.name)), QLatin1String(c.value)) << c.name;
}

// The rows run in order on one bus. The active state is set anew for each row, but start type and
// account carry over. For example, a row sets type 3, the next passes -1 and still expects 3; the
// last row fails on an unknown user and expects the type 4 and the owner left by the row before
// it. Moving or inserting a row can change what later rows must expect.
TEST_F(SvcwardenTest, CommandLines)
{
    installUnit();
    const QString owner = folderOwner();
    const QString started = box("info", QStringLiteral("The \"VarnokBackupSummit\" service was started."));
    const QString notAll = box("error", QStringLiteral("Not all parameters of -config are transfered"));
    const struct {
        const char *before; // the service's state before the run
        QStringList args;
        QString boxes;
        int state;          // the state it reaches (0: not checked)
        int startType;      // 0: not checked
        QString account;    // empty: not checked
        // Counts every StopUnit call, so a plain "-stop" of an active service has 1 as well. Among
        // the "-config" rows only the active one with "-RunFromQK" and without "-isTaskExecuting"
        // has 1.
        int restarts;       // stops it asked for
    } cases[] = {
        {"inactive", {}, box("error", QStringLiteral("No parameters found.")), 1, 0, {}, 0},
        {"inactive", {"-start"}, started, 4, 0, {}, 0},
        {"active", {"-start", "-RunFromQK"}, {}, 4, 0, {}, 0},
        {"active", {"-start"}, box("error", QStringLiteral("Unable to start the \"VarnokBackupSummit\" service because it is already started.")), 4, 0, {}, 0},
        {"active", {"-stop"}, box("info", QStringLiteral("The \"VarnokBackupSummit\" service was stopped.")), 1, 0, {}, 1},
        {"inactive", {"-stop", "-RunFromQK"}, {}, 1, 0, {}, 0},
        {"inactive", {"-stop"}, box("error", QStringLiteral("Unable to stop the \"VarnokBackupSummit\" service because it is already stopped.")), 1, 0, {}, 0},
        {"inactive", {"-config", "-username=LocalSystem", "-password=", "-servicestartuptype=2", "-RunFromQK"}, {}, 1, 2, QStringLiteral("LocalSystem"), 0},
        {"inactive", {"-config", "-username=x", "-servicestartuptype=2"}, notAll, 1, 2, {}, 0},
        {"inactive", {"-config", "-username=NULL", "-password=", "-servicestartuptype=2"}, notAll, 1, 2, {}, 0},
        {"inactive", {"-config", "-username=", "-password=", "-servicestartuptype=auto"}, box("error", QStringLiteral("Incorrect StartupType parameter. It must be a numeric")), 1, 2, {}, 0},
        // Without "-RunFromQK" never a restart; a password holding a switch picks no action.
        {"active", {"-config", "-username=" + owner, "-password=-start", "-servicestartuptype=3"}, box("info", QStringLiteral("The service configuration was changed.")), 4, 3, owner, 0},
        {"active", {"-config", "-username=LocalSystem", "-password=", "-servicestartuptype=-1", "-RunFromQK"}, {}, 4, 3, QStringLiteral("LocalSystem"), 1},
        {"active", {"-config", "-username=" + owner, "-password=", "-servicestartuptype=4", "-RunFromQK", "-isTaskExecuting"}, {}, 4, 4, owner, 0},
        {"inactive", {"-config", "-username=no-such-user-x", "-password=", "-servicestartuptype=2", "-RunFromQK"}, box("error", QStringLiteral("The service configuration was changed, Error: ChangeServiceConfig: ErrorCode 1057, The account name is invalid or does not exist, or the password is invalid for the account name specified.")), 1, 4, owner, 0},
    };
    // Changes by anybody but the service manager program are refused.
    bus_.control(QStringLiteral("SetRefuseExceptSvcwarden"), {true});
    for (const auto &c : cases) {
        const QString line = c.args.join(QLatin1Char(' '));
        bus_.control(QStringLiteral("SetActiveState"), {kUnit, QLatin1String(c.before)});
        const int stopsBefore = stopCalls();
        QString boxes, out;
        // The exit code is 0 for refused and failed commands too; only the boxes tell them apart.
        EXPECT_EQ(run(c.args, boxes, out), 0) << qPrintable(line);
        EXPECT_EQ(boxes, c.boxes) << qPrintable(line);
        if (c.state) {
            // Polls for up to 5 seconds, since the service may still be changing state when the
            // program has ended.
            EXPECT_TRUE(QTest::qWaitFor([&] { return serviceState() == c.state; }, 5000)) << qPrintable(line);
        }
        int startType = 0;
        QString account;
        serviceState(&startType, &account);
        if (c.startType) {
            EXPECT_EQ(startType, c.startType) << qPrintable(line);
        }
        if (!c.account.isEmpty()) {
            EXPECT_EQ(account, c.account) << qPrintable(line);
        }
        EXPECT_EQ(stopCalls() - stopsBefore, c.restarts) << qPrintable(line);
    }
    // Every change came from the program; a start also let the local users start and stop the service.
    for (const QString &call : bus_.calls())
        EXPECT_TRUE(call.endsWith(QLatin1String(" Svcwarden"))) << qPrintable(call);
    // The rule must name this one unit and require a local, active session, so it does not open
    // other units or remote logins.
    const QString rules = QString::fromUtf8(dir_.read(QStringLiteral("polkit/50-varnok-backup-service.rules")));
    EXPECT_TRUE(rules.contains(QStringLiteral("action.lookup(\"unit\") == \"VarnokBackupSummit.service\"")));
    EXPECT_TRUE(rules.contains(QStringLiteral("subject.local && subject.active")));
}

// No unit file is written beforehand: the service has to come from the copied service program that
// "-install" runs.
TEST_F(SvcwardenTest, InstallAndUninstallThroughTheServiceProgram)
{
    QString boxes, out;
    EXPECT_EQ(serviceState(), -2);
    EXPECT_EQ(run({QStringLiteral("-install")}, boxes, out), 0);
    EXPECT_EQ(out, QString()); // the access list was set after the program registered the service
    EXPECT_EQ(boxes, QString());
    EXPECT_EQ(IsServiceInstalled(QString(), kService), 1);
    EXPECT_TRUE(QFile::exists(dir_.file(QStringLiteral("polkit/50-varnok-backup-service.rules"))));

    EXPECT_EQ(run({QStringLiteral("-uninstall")}, boxes, out), 0);
    // The removal may complete after the program has exited, so this waits up to 10 seconds
    // instead of checking once.
    EXPECT_TRUE(QTest::qWaitFor([] { return IsServiceInstalled(QString(), kService) == 0; }, 10000));

    // Without a service program the access list finds no service.
    QFile::remove(dir_.file(QStringLiteral("prog/BackupService/VarnokBackupService")));
    EXPECT_EQ(run({QStringLiteral("-install")}, boxes, out), 0);
    // This error goes to standard output and not into a box, and the exit code stays 0.
    EXPECT_EQ(out, QStringLiteral("GrantAll_QKService error: Cannot open service. Error: The specified service does "
                                  "not exist as an installed service.\n"));
}

// Starts the process itself because run() would set the box log and the offscreen platform, and
// this test needs the box log and both display variables absent.
TEST_F(SvcwardenTest, WithoutADisplayTheTextGoesToStandardError)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VARNOK_MSGBOX_LOG"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(program_, {QStringLiteral("-stop")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    // The box title becomes a prefix of the line. No unit is installed in this test, yet the
    // expected text is the same as for a stopped service.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()),
              QStringLiteral("Varnok Backup: Unable to stop the \"VarnokBackupSummit\" service because it is already "
                             "stopped.\n"));
}
