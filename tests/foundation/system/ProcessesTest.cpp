// Starting programs: real child processes (printf, sh, sleep), the elevated
// start through the recording launcher record_args in place of pkexec, the
// browser through the same recorder in place of the desktop opener, and a
// throwaway account for the start under another user.
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/system/CommandLine.h"
#include "foundation/system/Elevation.h"
#include "foundation/system/ExecAsUser.h"
#include "foundation/system/Launch.h"
#include "foundation/system/RunningProcesses.h"
#include "support/QtPrinters.h"
#include "support/RecordedCalls.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

// Arguments that a shell or a helper would read differently.
const QStringList kAwkwardArgs{QStringLiteral("a b"), QStringLiteral("x \"y\" z"), QStringLiteral("привет мир"),
                               QStringLiteral(";"), QStringLiteral("$HOME"), QStringLiteral("-n"),
                               QStringLiteral("")};

// The command-line form of an argument (SplitCommandLine's quoting).
QString quoted(const QString &arg)
{
    // An embedded quote is doubled and the whole is wrapped, so x "y" z becomes "x ""y"" z". An
    // empty argument becomes "", which still counts as one, and backslashes stay as they are. The
    // copy is needed because replace() works in place and the parameter is const.
    return QLatin1Char('"') + QString(arg).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// Detached children act a moment later: polls for up to five seconds.
bool waitUntil(const std::function<bool()> &done)
{
    // The condition is asked once more after the loop, so one that came true during the last sleep
    // still counts. It therefore runs at least twice and must be repeatable.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QThread::msleep(10);
    return done();
}

// Ends a process this test started (by the id it wrote down).
void killFromPidFile(const QString &file)
{
    // toInt() gives 0 for text that is not a number, and the pid > 0 test matters: kill() with 0
    // signals the caller's whole process group, and with -1 every process it may signal.
    QFile f(file);
    waitUntil([&] { return f.exists(); });
    if (f.open(QIODevice::ReadOnly))
        if (const int pid = f.readAll().trimmed().toInt(); pid > 0)
            ::kill(pid, SIGKILL);
}

// Shortens the waits of ExecAndWait_AsUser for one test. The timings are shared by the whole
// process, so TearDown puts the defaults back for the suites that follow. Three rounds at the 100
// set here give the 300 ms lower bound checked further down.
class ShortWaits : public ::testing::Test {
protected:
    void SetUp() override { ExecWaitTimingsRef() = {10, 100}; }
    void TearDown() override { ExecWaitTimingsRef() = {}; }
    TestDir dir_;
};

} // namespace

TEST(CommandLine, SplitsAtBlanksWithQuotesGrouping)
{
    // Quotes group blanks and may open in the middle of a word, so a"b c"d joins to ab cd. A
    // doubled quote inside a quoted part is one literal quote, and "" alone is an empty argument.
    // Backslashes are ordinary characters, even before a closing quote or at the end, and a line
    // of blanks gives an empty list.
    const struct {
        const char *line;
        QStringList args;
    } cases[] = {
        {"prog a  b", {"prog", "a", "b"}},
        {"\"C:\\Program Files\\t.exe\" -a", {"C:\\Program Files\\t.exe", "-a"}},
        {"p \"x \"\"y\"\" z\"", {"p", "x \"y\" z"}},
        {"p \"\" end", {"p", "", "end"}},
        {"p a\"b c\"d", {"p", "ab cd"}},
        {"p \\\\srv\\share\\x\\", {"p", "\\\\srv\\share\\x\\"}},
        {"  \t ", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitCommandLine(QString::fromUtf8(c.line)), c.args) << c.line;
}

TEST_F(ShortWaits, ArgumentsReachTheChildUnchanged)
{
    // printf repeats its format until the arguments run out, so each argument comes back followed
    // by a bar. That makes the boundaries visible, even for the empty argument, which prints as a
    // lone bar.
    QString line = QStringLiteral("printf \"%s|\"");
    for (const QString &a : kAwkwardArgs)
        line += QLatin1Char(' ') + quoted(a);
    // The output parameter goes in as "1" and comes back holding what the child wrote to standard
    // output.
    QString output = QStringLiteral("1"), state;
    int exitCode = -1;
    std::atomic<bool> cancel{false};
    ExecAndWait_AsUser({}, {}, {}, line, 0, output, SW_HIDE, cancel, exitCode, state);
    EXPECT_EQ(state, "code 1");
    EXPECT_EQ(exitCode, 0);
    // The last argument is empty, so the expected text ends in -n||: one bar from the join and one
    // for the empty argument itself.
    EXPECT_EQ(output, kAwkwardArgs.join(QLatin1Char('|')) + QLatin1Char('|'));

    // The detached start passes them the same way.
    const QString record = dir_.file(QStringLiteral("calls"));
    // The recorder is a child process and inherits these variables, so they must be set before the
    // start. They are unset again below because the environment is shared with the other tests.
    qputenv("VARNOK_RECORD_FILE", QFile::encodeName(record));
    qputenv("VARNOK_RECORD_ACTION", "record");
    QString detached = quoted(RecordArgsProgram());
    for (const QString &a : kAwkwardArgs)
        detached += QLatin1Char(' ') + quoted(a);
    EXPECT_EQ(Flintrock_CreateProcess(detached, SW_SHOW), 0);
    // The detached start returns before the recorder has written, hence the wait. One call is
    // expected, and its entry holds the arguments without the program's own name.
    EXPECT_EQ(WaitForRecordedCalls(record, 1), QList<QStringList>{kAwkwardArgs});
    qunsetenv("VARNOK_RECORD_FILE");
    qunsetenv("VARNOK_RECORD_ACTION");

    // A failed start is returned as an errno value, while a line that names no program at all
    // throws.
    EXPECT_EQ(Flintrock_CreateProcess(QStringLiteral("\"/no/such program\" x"), SW_SHOW), ENOENT);
    EXPECT_THROW(Flintrock_CreateProcess(QStringLiteral(" "), SW_SHOW), std::exception);
}

TEST_F(ShortWaits, ChattyChildEndsAndItsOutputIsCaptured)
{
    // 1 MiB on standard output and 1 MiB on standard error: far beyond a pipe's buffer.
    const QString line = QStringLiteral(
        "sh -c \"head -c 1048576 /dev/zero | tr '\\0' a; head -c 1048576 /dev/zero >&2; exit 3\"");
    // The child writes the two streams one after the other and exits only when both are taken. If
    // standard error were left unread, it would block in the second head, and the call, which here
    // has no limit on rounds, would not return. tr turns the zero bytes into letters so that they
    // can be counted.
    QString output = QStringLiteral("1"), state;
    int exitCode = -1;
    std::atomic<bool> cancel{false};
    ExecAndWait_AsUser({}, {}, {}, line, 0, output, SW_HIDE, cancel, exitCode, state);
    EXPECT_EQ(state, "code 1");
    // The child's own exit code is passed on, while the state reads "code 1" just as it does for a
    // child that ended with 0.
    EXPECT_EQ(exitCode, 3);
    // Exactly 1 MiB: the bytes from standard error are read but do not appear in the output.
    EXPECT_EQ(output.size(), 1048576);
    EXPECT_EQ(output.count(QLatin1Char('a')), 1048576);
}

TEST_F(ShortWaits, RoundsAndCancelGiveTheirStates)
{
    const QString pidFile = dir_.file(QStringLiteral("pid"));
    // The shell writes down its own id and then exec replaces it with sleep under the same id, so
    // the file names the process to kill. Thirty seconds is longer than any limit below, so sleep
    // cannot end by itself and spoil a result.
    const QString sleeper = QStringLiteral("sh -c \"echo $$ > '%1'; exec sleep 30\"").arg(pidFile);
    std::atomic<bool> cancel{false};
    // The state starts as "old", so the empty value after the first call proves that the call
    // cleared it.
    QString output = QStringLiteral("1"), state = QStringLiteral("old");
    int exitCode = -1;
    QElapsedTimer timer;

    timer.start(); // -1: started, not waited for
    ExecAndWait_AsUser({}, {}, {}, sleeper, -1, output, SW_HIDE, cancel, exitCode, state);
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(state, "");
    EXPECT_EQ(exitCode, -1);
    killFromPidFile(pidFile);
    // Without the removal, the next killFromPidFile would find this file at once and use the old
    // id instead of waiting for the new child's.
    QFile::remove(pidFile);

    timer.restart(); // 3 waits, the program runs on
    ExecAndWait_AsUser({}, {}, {}, sleeper, 3, output, SW_HIDE, cancel, exitCode, state);
    // Three rounds of 100 ms each. The upper bound shows that the call gave up long before the 30
    // seconds of the sleep.
    EXPECT_GE(timer.elapsed(), 300);
    EXPECT_LT(timer.elapsed(), 3000);
    // "code 0" goes with a program that is still running, "code 1" with one that has ended. 259 is
    // the Windows value STILL_ACTIVE, reported in place of an exit code that does not exist yet.
    EXPECT_EQ(state, "code 0");
    EXPECT_EQ(exitCode, 259);
    killFromPidFile(pidFile);
    QFile::remove(pidFile);

    // 0: until the end or cancel, which comes from another thread
    std::thread canceller([&] {
        // The flag is atomic because this thread sets it while the call watches it. With no limit
        // on rounds and a 30 second sleep, only the flag can explain a return within 3 seconds.
        QThread::msleep(300);
        cancel = true;
    });
    timer.restart();
    ExecAndWait_AsUser({}, {}, {}, sleeper, 0, output, SW_HIDE, cancel, exitCode, state);
    canceller.join();
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(state, "code 0");
    EXPECT_EQ(exitCode, 259);
    // Cancelling ends the waiting and not the program, so the sleeper has to be killed here as
    // well.
    killFromPidFile(pidFile);

    // The flag is passed by reference and stays set after a cancel, so it is cleared before the
    // next call. Code 2 is ENOENT, and the state carries the number together with the system's
    // text for it.
    cancel = false;
    ExecAndWait_AsUser({}, {}, {}, QStringLiteral("/no/such/program"), 0, output, SW_HIDE, cancel, exitCode, state);
    EXPECT_EQ(state, "(Code 2) " + MySysErrorMessage(2));
}

TEST(PipeText, ByteOrderMarkChoosesTheEncoding)
{
    const QString text = QStringLiteral("Ключ ä");
    // Each 16-bit unit is split by hand, so the bytes do not depend on the machine's own order. К
    // is U+041A and gives 1A 04 after the mark FF FE, and 04 1A after FE FF.
    QByteArray utf16le("\xff\xfe", 2), utf16be("\xfe\xff", 2);
    for (const QChar c : text) {
        utf16le.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    }
    // Without a mark the bytes are read as UTF-8. With one, the mark must not show up in the
    // decoded text.
    EXPECT_EQ(DecodePipeText(text.toUtf8()), text);
    EXPECT_EQ(DecodePipeText("\xef\xbb\xbf" + text.toUtf8()), text);
    EXPECT_EQ(DecodePipeText(utf16le), text);
    EXPECT_EQ(DecodePipeText(utf16be), text);
}

// A throwaway account made for the test and removed afterwards.
class OtherAccount : public ShortWaits {
protected:
    void SetUp() override
    {
        // TearDown also runs after a skip or a failed assertion in SetUp, so the base part comes
        // first and made_ tells whether there is an account to remove.
        ShortWaits::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "starting a program as another user needs the superuser";
        // The process id keeps the name unique among test runs going on at the same time, as in
        // vbt4321.
        user_ = QStringLiteral("vbt%1").arg(::getpid());
        ASSERT_EQ(QProcess::execute(QStringLiteral("useradd"), {QStringLiteral("-m"), user_}), 0);
        // Set before the password step, so that a failure there still gets the account deleted.
        made_ = true;
        QProcess chpasswd;
        chpasswd.start(QStringLiteral("chpasswd"));
        // chpasswd reads name:password lines from standard input until it ends. Closing the
        // channel is what lets it finish; otherwise waitForFinished would run into its timeout.
        chpasswd.write((user_ + QStringLiteral(":") + kPassword + QStringLiteral("\n")).toUtf8());
        chpasswd.closeWriteChannel();
        ASSERT_TRUE(chpasswd.waitForFinished());
        ASSERT_EQ(chpasswd.exitCode(), 0);
    }
    void TearDown() override
    {
        // -r also deletes the home folder that -m created.
        if (made_)
            QProcess::execute(QStringLiteral("userdel"), {QStringLiteral("-r"), user_});
        ShortWaits::TearDown();
    }
    // The blank and the shell characters would change or split the password if it passed through a
    // shell unquoted.
    const QString kPassword = QStringLiteral("S3cret pass;$");
    QString user_;
    bool made_ = false;
};

TEST_F(OtherAccount, RightPasswordRunsTheChildAsThatUserWrongOneIsRefused)
{
    std::atomic<bool> cancel{false};
    QString output = QStringLiteral("1"), state;
    int exitCode = -1;
    // The three commands check separate things: the user id, the environment and the working
    // folder. $HOME is expanded by the child's own shell, so it shows the value set for the new
    // user and not the test's.
    ExecAndWait_AsUser(user_, {}, kPassword, QStringLiteral("sh -c \"id -un; echo $HOME; pwd\""), 0, output,
                       SW_HIDE, cancel, exitCode, state);
    EXPECT_EQ(state, "code 1");
    EXPECT_EQ(exitCode, 0);
    const QString home = QStringLiteral("/home/") + user_;
    EXPECT_EQ(output, user_ + "\n" + home + "\n" + home + "\n");

    output = QStringLiteral("1");
    ExecAndWait_AsUser(user_, {}, QStringLiteral("wrong"), QStringLiteral("id -un"), 0, output, SW_HIDE, cancel,
                       exitCode, state);
    // 1326 is the Windows logon failure code. The emptied output shows that the command did not
    // run and that the "1" passed in was cleared.
    EXPECT_EQ(state, "(Code 1326) The user name or password is incorrect.");
    EXPECT_EQ(output, "");
}

// The recording launcher in place of pkexec and of the desktop opener.
class RecordedLaunch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The launcher's path is taken from this settings file, which lies in the folder the test
        // installation is built on.
        dir_.write(QStringLiteral("VarnokBackup.conf"),
                   QStringLiteral("[Settings]\nPkexecPath=%1\n").arg(RecordArgsProgram()).toUtf8());
        // With the default, a test run as root might start the program directly; switching it off
        // sends the call through the recorder for any user.
        ElevationOptionsRef().directWhenSuperuser = false;
        qputenv("VARNOK_RECORD_FILE", QFile::encodeName(record_));
    }
    void TearDown() override
    {
        ElevationOptionsRef() = {};
        qunsetenv("VARNOK_RECORD_FILE");
        qunsetenv("VARNOK_RECORD_ACTION");
    }
    TestDir dir_;
    // Members are built in the order of declaration, so dir_ has to stay above this one and
    // record_, which both use it.
    TestInstallation install_{dir_};
    const QString record_ = dir_.file(QStringLiteral("calls"));
};

TEST_F(RecordedLaunch, LauncherGetsTheExactVectorAndItsRefusalsMap)
{
    // Checked first, because everything below relies on the recorder being started and not the
    // real pkexec.
    EXPECT_EQ(PkexecPath(), RecordArgsProgram());
    QString params;
    for (const QString &a : kAwkwardArgs)
        params += quoted(a) + QLatin1Char(' ');

    // pkexec exits with 126 when the user dismisses the authentication dialog. It is mapped to
    // 1223, the Windows code for a cancelled operation.
    qputenv("VARNOK_RECORD_ACTION", "exit:126");
    EXPECT_EQ(Flintrock_ShellExecuteEx(nullptr, QStringLiteral("runas"), QStringLiteral("/usr/bin/true"), params,
                                       {}, SW_SHOWNORMAL),
              1223);
    EXPECT_EQ(MySysErrorMessage(1223), "The operation was canceled by the user.");
    // 127 is pkexec's answer when authorisation fails, mapped to EACCES. RunAsAdministrator
    // reduces the same refusal to false.
    qputenv("VARNOK_RECORD_ACTION", "exit:127");
    EXPECT_FALSE(RunAsAdministrator(nullptr, QStringLiteral("/usr/bin/true"), {}));
    EXPECT_EQ(Flintrock_ShellExecuteEx(nullptr, QStringLiteral("runas"), QStringLiteral("/usr/bin/true"), {}, {},
                                       SW_SHOWNORMAL),
              EACCES);

    // Authorised: the call returns as soon as the program runs, not when it ends.
    qputenv("VARNOK_RECORD_ACTION", "run");
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(RunAsAdministrator(nullptr, QStringLiteral("/usr/bin/sleep"), QStringLiteral("3")));
    // The program sleeps for 3 seconds, so a call that waited for its end could not stay below
    // 2.5.
    EXPECT_LT(timer.elapsed(), 2500);

    const QList<QStringList> calls = ReadRecordedCalls(record_);
    // One call was refused with 126, two with 127, and one really ran. Each record begins with the
    // program, because the launcher gets it as its first argument.
    ASSERT_EQ(calls.size(), 4);
    EXPECT_EQ(calls[0], QStringList{QStringLiteral("/usr/bin/true")} + kAwkwardArgs);
    EXPECT_EQ(calls[1], QStringList{QStringLiteral("/usr/bin/true")});
    EXPECT_EQ(calls[3], (QStringList{QStringLiteral("/usr/bin/sleep"), QStringLiteral("3")}));

    EXPECT_EQ(Flintrock_ShellExecuteEx(nullptr, QStringLiteral("runas"), QStringLiteral("/no/such"), {}, {}, 1),
              ENOENT);
    EXPECT_EQ(Flintrock_ShellExecuteEx(nullptr, QStringLiteral("print"), QStringLiteral("/usr/bin/true"), {}, {}, 1),
              EINVAL);
    // The count is still 4: a missing program and an unknown verb are refused before the launcher
    // is started.
    EXPECT_EQ(ReadRecordedCalls(record_).size(), 4);
}

TEST_F(RecordedLaunch, OpenURLInBrowserOpensOnlyWebAddresses)
{
    qputenv("VARNOK_RECORD_ACTION", "record");
    LaunchProgramsRef().desktopOpener = RecordArgsProgram();
    QStringList boxes;
    // The handler answers at once, so no dialog waits for a user, and the texts are kept for the
    // checks below.
    SetMessageBoxHandler([&](const BoxRequest &r) {
        boxes << r.text;
        return BoxAnswer{BoxConsent(r)};
    });
    // A file URL, two local paths, an option and an empty string each have to end in a message box
    // and must not reach the opener.
    for (const char *bad : {"file:///etc/passwd", "/usr/bin/xterm", "C:\\Windows\\calc.exe", "--help", ""})
        OpenURLInBrowser(QString::fromUtf8(bad));
    OpenURLInBrowser(QStringLiteral("https://varnok.example/a b?q=1"));
    OpenURLInBrowser(QStringLiteral("HTTP://varnok.example/"));
    const QList<QStringList> calls = WaitForRecordedCalls(record_, 2);
    // The handler refers to the local list, and both settings outlive the test, so they are reset
    // before ASSERT_EQ, which may leave the function early.
    SetMessageBoxHandler(nullptr);
    LaunchProgramsRef() = {};

    // The blank is encoded as %20. The scheme is accepted in either case and passed on as it was
    // written.
    EXPECT_EQ(calls, (QList<QStringList>{{QStringLiteral("https://varnok.example/a%20b?q=1")},
                                         {QStringLiteral("HTTP://varnok.example/")}}));
    ASSERT_EQ(boxes.size(), 5);
    EXPECT_EQ(boxes[0], "[9060]Адрес \"file:///etc/passwd\" не является веб-адресом (http или https).");
}

TEST(RunningProcesses, FindsAChildByItsName)
{
    TestDir dir;
    // A copy of sleep under a name containing this process's id cannot be confused with another
    // program, so IsRunning must be false until the copy is started.
    const QString name = QStringLiteral("VbSleeper%1").arg(::getpid());
    const QString copy = dir.file(name);
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/bin/sleep"), copy));
    QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(IsRunning(name));

    const QString pidFile = dir.file(QStringLiteral("pid"));
    std::atomic<bool> cancel{false};
    QString output, state;
    int exitCode = 0;
    ExecAndWait_AsUser({}, {}, {}, QStringLiteral("sh -c \"echo $$ > '%1'; exec '%2' 30\"").arg(pidFile, copy), -1,
                       output, SW_HIDE, cancel, exitCode, state);
    // The process carries the new name only after the shell's exec, which happens some time after
    // the start has returned.
    ASSERT_TRUE(waitUntil([&] { return IsRunning(name); }));
    EXPECT_TRUE(IsRunning(name.toLower()));     // Latin letters without regard to case
    EXPECT_TRUE(IsRunning(name.left(9)));       // a shorter name matches by its beginning
    EXPECT_FALSE(IsRunning(name + QLatin1Char('x')));
    // An empty name is the beginning of every name and would match any process if it were not
    // refused.
    EXPECT_FALSE(IsRunning(QString()));
    killFromPidFile(pidFile);
}

TEST_F(RecordedLaunch, OpenStartsProgramFilesAndHandsOtherFilesToTheDesktop)
{
    qputenv("VARNOK_RECORD_ACTION", "record");
    LaunchProgramsRef().desktopOpener = RecordArgsProgram();
    const QString marker = dir_.file(QStringLiteral("started"));
    // The script writes its first argument to the marker file, so the marker proves both that it
    // ran and how the parameters were split. Its own name contains a blank.
    const QString script = dir_.write(QStringLiteral("my tool.sh"),
                                      QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(marker).toUtf8());
    // The execute permission is what makes the file a program to start; the text file below has
    // none and goes to the desktop opener.
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    const QString text = dir_.write(QStringLiteral("notes -x.txt"), "text");

    EXPECT_EQ(Flintrock_ShellExecuteEx(nullptr, QStringLiteral("open"), script, QStringLiteral("\"a b\""), {}, 1), 0);
    waitUntil([&] { return QFile::exists(marker); });
    EXPECT_EQ(dir_.read(QStringLiteral("started")), "a b");

    EXPECT_EQ(FlintrockExec(nullptr, text, SW_SHOW), 0);
    EXPECT_EQ(FlintrockExec(nullptr, dir_.file(QStringLiteral("missing.txt")), SW_SHOW), ENOENT);
    // Exactly one record: neither the script, which was started directly, nor the missing file
    // reached the opener.
    EXPECT_EQ(WaitForRecordedCalls(record_, 1), QList<QStringList>{{text}});
    LaunchProgramsRef() = {};
}
