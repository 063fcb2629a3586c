// The main program started as a real process in a program folder of its own.
#include "platform/CopyData.h"
#include "platform/DriveTable.h"
#include "platform/NamedMutex.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/service/SharedBuffers.h"
#include "foundation/text/ProgramPassword.h"
#include "support/CatalogueBuilder.h"
#include "support/FakeService.h"
#include "support/RecordedCalls.h"
#include "support/FileOpsSupport.h"
#include "support/SystemdStandIn.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// How long a started program may take to end: far beyond its own time on an
// idle machine, so that only a program that hangs runs past it on a busy one.
constexpr int kProgramEndMs = 120000;

// Sends "NeedClose"; true once the window was ready and took it (result 1).
bool needCloseTaken()
{
    // The result starts at 0, so a send that reaches nobody and one answered with anything but 1
    // both count as not taken. Callers poll this through qWaitFor, which stops at the first true,
    // so no further "NeedClose" goes out once one was accepted.
    qint64 result = 0;
    return platform::SendCopyData(QStringLiteral("TMainFormSmt"), platform::CopyDataFromText(QStringLiteral("NeedClose")), &result)
           && result == 1;
}

// Each test gets a temporary program folder with a copy of the program, its side files, its
// settings and an encrypted catalogue. The program runs as a separate process, so a test can only
// watch it from outside: through its exit, the logged boxes, the trace log, the catalogue and the
// hand-over socket.
class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_.write(QStringLiteral("prog/qk.lng"), languageFile());
        QFile::copy(ProgramDir() + QStringLiteral("/VarnokBackup"), dir_.file(QStringLiteral("prog/VarnokBackup")));
        sevenZip_ = dir_.write(QStringLiteral("lib/7z.so"), "not a library");
        setSevenZip(sevenZip_);
        dir_.write(QStringLiteral("prog/BackupService/Svcwarden"), "the service manager");
        runtimeDir_ = dir_.file(QStringLiteral("run"));
        // Set in the test process as well as in start(), because the tests themselves use
        // NamedMutex, CopyDataSocketPath and SendCopyData. Both sides must look in the same
        // folder, or a test would wait for a socket the program made elsewhere.
        qputenv("VARNOK_RUNTIME_DIR", runtimeDir_.toUtf8());
        makeCatalogue();
    }
    // A catalogue of the current schema with the tasks 12 and 15, under the
    // key of the program folder's settings.
    void makeCatalogue()
    {
        // The key folder and the installation last only as long as this function. Each helper that
        // opens the catalogue makes its own pair, so none depends on state left by another.
        TestDir keyDir;
        TestInstallation installation(keyDir);
        QDir().mkpath(dir_.file(QStringLiteral("prog/WorkingFolder")));
        auto cn = MakeTestCatalogue(catalogue(), CatalogueShape::Current);
        AddTask(cn.get(), {{QStringLiteral("id"), 12}, {QStringLiteral("name"), QStringLiteral("twelve")}});
        AddTask(cn.get(), {{QStringLiteral("id"), 15}, {QStringLiteral("name"), QStringLiteral("fifteen")}});
    }
    QString catalogue() const { return dir_.file(QStringLiteral("prog/WorkingFolder/VarnokBackup.tid")); }
    // The parameter "Lang" of the catalogue, opened under the program folder's key.
    QString storedLanguage()
    {
        // The connection is a temporary that lives until the end of the whole return expression,
        // so the pointer from get() stays valid during the read. After that the test no longer
        // holds the connection.
        TestDir keyDir;
        TestInstallation installation(keyDir);
        return StoredIniValue(OpenTestCatalogue(catalogue()).get(), QStringLiteral("Lang"));
    }
    void storeLanguage(const QString &lang)
    {
        TestDir keyDir;
        TestInstallation installation(keyDir);
        SetIniParams(OpenTestCatalogue(catalogue()).get(), {{QStringLiteral("Lang"), lang}});
    }
    void TearDown() override
    {
        // Some tests leave a program running on purpose, and a failed ASSERT can leave one
        // anywhere. They are killed and waited for here, before the members are destroyed, so that
        // no process still writes into the temporary folder while it is being removed.
        for (QProcess *p : procs_) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
            delete p;
        }
        qunsetenv("VARNOK_RUNTIME_DIR");
    }
    // Gives an empty array when the file cannot be opened. SetUp would then write an empty
    // dictionary without failing itself, and the fault would first show in a started program.
    static QByteArray languageFile()
    {
        QFile f(ProgramDir() + QStringLiteral("/qk.lng"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void setSevenZip(const QString &path)
    {
        // The whole settings file is rewritten, so the key and the unit folder have to be repeated
        // along with the library path. The unit folder is the same one that bus_ is given.
        // "[Settings]" is the only section, which lets a test add a setting by appending a line at
        // the end.
        dir_.write(QStringLiteral("prog/VarnokBackup.conf"), "[Settings]\nSevenZipLibrary=" + path.toUtf8()
                                                                 + "\nCatalogueKey=\"" + kTestKey.toUtf8() + "\"\nServiceUnitFolder="
                                                                 + dir_.file(QStringLiteral("units")).toUtf8() + "\n");
    }
    // Starts the program and returns at once; the caller waits for whatever state it needs. The
    // process belongs to procs_ and must not be deleted by a test. Arguments are passed as a list
    // without a shell, so the semicolons in "-run=12;x;15" arrive as written.
    QProcess *start(const QStringList &args, const QString &locale = QStringLiteral("en_US.UTF-8"),
                    const QString &boxAnswers = QString(),
                    const std::function<void(QProcessEnvironment &)> &adjust = {})
    {
        auto *p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL and LC_MESSAGES outrank LANG. If the machine running the tests had either set,
        // the locale given here would have no effect and the language test would see the machine's
        // language.
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.insert(QStringLiteral("LANG"), locale);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VARNOK_RUNTIME_DIR"), runtimeDir_);
        env.insert(QStringLiteral("VARNOK_MSGBOX_LOG"), dir_.file(QStringLiteral("boxes.txt")));
        env.insert(QStringLiteral("VARNOK_MSGBOX_ANSWERS"), boxAnswers);
        // Runs after all the defaults are in place, so a test can replace or remove any of them,
        // as startWithOpenBoxes does with the box log.
        if (adjust)
            adjust(env);
        p->setProcessEnvironment(env);
        p->start(dir_.file(QStringLiteral("prog/VarnokBackup")), args);
        procs_ << p;
        return p;
    }
    // A copy whose boxes are real windows, open until answered: its start
    // stays at its first question or password box.
    QProcess *startWithOpenBoxes(const QStringList &args)
    {
        // Without the log variable this copy adds nothing to boxes.txt. When a test starts one
        // copy this way and another with start(), boxes() therefore speaks only for the second.
        return start(args, QStringLiteral("en_US.UTF-8"), QString(),
                     [](QProcessEnvironment &env) { env.remove(QStringLiteral("VARNOK_MSGBOX_LOG")); });
    }
    bool traced(const QString &line, int ms = 120000)
    {
        // Searches the whole log, which all copies started in this folder share, so a line from an
        // earlier start also matches. A test that repeats a start must delete the log first or
        // count occurrences. qWaitFor keeps this process's event loop running meanwhile.
        return QTest::qWaitFor([&] { return trace().contains(line); }, ms);
    }
    // One line for each box: its kind, title and text separated by bars, as in "error|title|text".
    // Counting newlines therefore counts boxes, as long as the texts have no line breaks.
    QString boxes() const { return QString::fromUtf8(dir_.read(QStringLiteral("boxes.txt"))); }
    QString trace() const { return QString::fromUtf8(dir_.read(QStringLiteral("prog/WorkingFolder/trace.log"))); }
    QString winPath(const QString &name) const { return platform::FromHostPath(dir_.file(name)); }

    // Must stay declared before bus_, whose initialiser calls dir_.file(). Members are built in
    // the order of declaration, so swapping them would use the folder before it exists.
    TestDir dir_;
    // The service manager the program asks (no service installed unless a test adds its unit).
    SystemdStandIn bus_{dir_.file(QStringLiteral("units"))};
    // Read by start() at each call, so a test can point later starts at another folder by
    // assigning it. The environment of the test process keeps the folder set in SetUp.
    QString runtimeDir_;
    QString sevenZip_;
    QList<QProcess *> procs_;
};

} // namespace

TEST_F(StartUpTest, MissingSideFilesStopTheStartInOrder)
{
    // Two files are missing at once, but only the language file may be named: that is what shows
    // the order of the checks. Each later round puts back the file just reported and takes away
    // the next one.
    QFile::remove(dir_.file(QStringLiteral("prog/qk.lng")));
    QFile::remove(sevenZip_);
    QProcess *p = start({});
    ASSERT_TRUE(p->waitForFinished(kProgramEndMs));
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_EQ(boxes(), QStringLiteral("error|Varnok Backup Summit 7.1|File \"%1\" not found.\n")
                           .arg(winPath(QStringLiteral("prog/qk.lng"))));

    // With the language file back, the next missing one is named.
    dir_.write(QStringLiteral("prog/qk.lng"), languageFile());
    // The box log is compared as a whole, so the box of the previous round must be gone before the
    // next start.
    QFile::remove(dir_.file(QStringLiteral("boxes.txt")));
    p = start({});
    ASSERT_TRUE(p->waitForFinished(kProgramEndMs));
    EXPECT_EQ(boxes(), QStringLiteral("error|Varnok Backup Summit 7.1|File \"%1\" not found.\n")
                           .arg(winPath(QStringLiteral("lib/7z.so"))));
    EXPECT_TRUE(trace().contains(QStringLiteral("------------------------- Start Program ---------------------------")));
    EXPECT_TRUE(trace().contains(QStringLiteral("Warning: (code 0) Unable to LoadSSL_Libraries.LoadLibrary: ")));

    // Then the service manager beside the service program.
    dir_.write(QStringLiteral("lib/7z.so"), "not a library");
    QFile::remove(dir_.file(QStringLiteral("prog/BackupService/Svcwarden")));
    QFile::remove(dir_.file(QStringLiteral("boxes.txt")));
    p = start({});
    ASSERT_TRUE(p->waitForFinished(kProgramEndMs));
    EXPECT_EQ(boxes(), QStringLiteral("error|Varnok Backup Summit 7.1|File \"%1\" not found.\n")
                           .arg(winPath(QStringLiteral("prog/BackupService/Svcwarden"))));
}

TEST_F(StartUpTest, SecondInstanceHandsOverItsArgumentsAndEnds)
{
    QProcess *first = start({});
    // The socket file can appear before the window is ready to act on a message. The second copy
    // may therefore be started at this point, but its arguments need not be carried out yet, which
    // is why the trace is polled further down.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(platform::CopyDataSocketPath(QStringLiteral("TMainFormSmt"))); }, 20000));
    ASSERT_EQ(first->state(), QProcess::Running);

    QProcess *second = start({QStringLiteral("-run=12;x;15"), QStringLiteral("-q")});
    ASSERT_TRUE(second->waitForFinished(kProgramEndMs));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    // Kept waiting until the first copy's window is ready, then carried out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return trace().contains(QStringLiteral("WMCopyData - end")); }, 30000)) << trace().toStdString();
    const QString t = trace();
    EXPECT_TRUE(t.contains(QStringLiteral("  WMCopyData - begin\r\n")));
    // The arguments are joined with a "#" after each one: "-run=12;x;15" and "-q" become
    // "-run=12;x;15#-q#". Of the three parts of the list, 12 and 15 each produce a skipped line
    // and an offer to start the service. The "x" adds no offer, hence two boxes and not three.
    EXPECT_TRUE(t.contains(QStringLiteral("    st: -run=12;x;15#-q#\r\n")));
    EXPECT_TRUE(t.contains(QStringLiteral("-run task 12 skipped")));
    EXPECT_TRUE(t.contains(QStringLiteral("-run task 15 skipped")));
    // Both copies write to the same trace log, so two start lines mean that the second process got
    // as far as logging before it handed over.
    EXPECT_EQ(t.count(QStringLiteral("Start Program")), 2);
    // The service is not running: each id first offered to start it (declined).
    EXPECT_EQ(boxes().count(QStringLiteral("Do it now?")), 2) << boxes().toStdString();

    // The update program's "NeedClose" closes the first instance, which ends with 0.
    qint64 result = 0;
    // Sent once and not polled: the first copy has already carried out a hand-over, so its window
    // is known to be ready.
    ASSERT_TRUE(platform::SendCopyData(QStringLiteral("TMainFormSmt"), platform::CopyDataFromText(QStringLiteral("NeedClose")), &result));
    EXPECT_EQ(result, 1);
    ASSERT_TRUE(first->waitForFinished(kProgramEndMs));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
}

TEST_F(StartUpTest, LanguageOfTheSystemLocaleOrTheFilesError)
{
    for (const auto &[locale, lang] : {std::pair{"ru_RU.UTF-8", "ru"}, std::pair{"en_US.UTF-8", "en"}, std::pair{"de_DE.UTF-8", "en"}}) {
        // The line waited for below is written in every round. With the old log in place the wait
        // would succeed at once on the previous round's language.
        QFile::remove(dir_.file(QStringLiteral("prog/WorkingFolder/trace.log")));
        // No language chosen yet (the window stores the one it starts in).
        storeLanguage(QString());
        QProcess *p = start({}, QString::fromLatin1(locale));
        ASSERT_TRUE(QTest::qWaitFor([&] { return trace().contains(QStringLiteral("CurrentLangID: ")); }, 20000));
        EXPECT_TRUE(trace().contains(QStringLiteral("CurrentLangID: %1\r\n").arg(QLatin1String(lang)))) << locale;
        // The language is chosen before the window listens: ask until it answers.
        ASSERT_TRUE(QTest::qWaitFor(needCloseTaken, 20000));
        // The stored language is read only after the process has ended, so the test does not open
        // the catalogue while the program is using it.
        ASSERT_TRUE(p->waitForFinished(kProgramEndMs));
        EXPECT_EQ(storedLanguage(), QLatin1String(lang));
    }

    dir_.write(QStringLiteral("prog/qk.lng"), "<not_a_dictionary/>");
    QProcess *p = start({});
    ASSERT_TRUE(p->waitForFinished(kProgramEndMs));
    EXPECT_TRUE(boxes().startsWith(QStringLiteral("error|Varnok Backup Summit 7.1|Translator.InitDictionary: "))) << boxes().toStdString();
}

namespace {

// Another local account, started first: it makes the per-user folder in a
// shared temporary folder, holds the lock file in it and listens on the
// hand-over socket, printing whatever it receives.
const char *const kSquatter = R"(
import fcntl, os, socket, sys
d = sys.argv[1]
os.mkdir(d)
os.chmod(d, 0o777)
lock = open(os.path.join(d, 'QKSmt_Interface_mutex.lock'), 'w')
os.chmod(lock.name, 0o666)
fcntl.flock(lock, fcntl.LOCK_EX)
s = socket.socket(socket.AF_UNIX)
s.bind(os.path.join(d, 'TMainFormSmt.sock'))
os.chmod(os.path.join(d, 'TMainFormSmt.sock'), 0o777)
s.listen(5)
print('ready', flush=True)
while True:
    c, _ = s.accept()
    print('got ' + c.recv(65536).hex(), flush=True)
    c.sendall(bytes(8))
    c.close()
)";

} // namespace

TEST_F(StartUpTest, RuntimeFolderOfAnotherAccountIsRefused)
{
    if (!CanRunAsNobody())
        GTEST_SKIP() << "needs root and setpriv to play another local account";
    const QString shared = dir_.file(QStringLiteral("tmp"));
    // The umask limits the mode mkpath gives, so it is set separately afterwards. With 01777 every
    // account may create entries here, while the sticky bit keeps an ordinary account from
    // removing those of others, as in the usual shared temporary folder.
    QDir().mkpath(shared);
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    OpenPathForOthers(shared);
    // The folder must not exist yet: the script creates it with os.mkdir, which fails on an
    // existing one, and so becomes its owner. The program started below gets this path through
    // start().
    runtimeDir_ = shared + QStringLiteral("/varnok-0");
    QProcess squatter;
    // User, group and supplementary groups are all changed, so the script keeps no group rights of
    // root. The folder path after the script text becomes its sys.argv[1].
    squatter.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
                                                QStringLiteral("--clear-groups"), QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
                                                QString::fromLatin1(kSquatter), runtimeDir_});
    squatter.waitForStarted();
    // The script prints "ready" only once it holds the lock and is listening. Starting the program
    // earlier could let it reach the folder first, and the test would no longer cover a folder
    // that is already taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { squatter.waitForReadyRead(50); return squatter.canReadLine(); }, 10000))
        << squatter.readAllStandardError().toStdString();
    ASSERT_EQ(squatter.readLine(), QByteArray("ready\n"));

    QProcess *p = start({QStringLiteral("-run=7")});
    // The outcome is kept and asserted only after the script was stopped, because a failed ASSERT
    // leaves the function at once. The short wait before reading gives a late "got ..." line time
    // to arrive; any such line would mean that the command line had reached the other account.
    const bool ended = p->waitForFinished(kProgramEndMs);
    squatter.waitForReadyRead(300);
    const QByteArray received = squatter.readAllStandardOutput();
    squatter.kill();
    squatter.waitForFinished();
    ASSERT_TRUE(ended) << "the program started beside the other account's lock";
    EXPECT_EQ(received, QByteArray()) << "the command line went to the other account";
    const QString reason = QStringLiteral("the folder \"%1\" belongs to user %2, not to user 0").arg(runtimeDir_).arg(kNobody);
    EXPECT_EQ(boxes(), QStringLiteral("error|Varnok Backup Summit 7.1|The folder of the program's lock and hand-over channel "
                                      "cannot be used: %1\n").arg(reason));
    EXPECT_TRUE(trace().contains(QStringLiteral("  <<< RuntimeDir: ") + reason + QStringLiteral("\r\n")));
}

TEST_F(StartUpTest, LockThatCannotBeTakenEndsTheStart)
{
    // Opening a folder for writing fails on Linux with EISDIR, which is 21, the code expected in
    // the box and in the trace. The runtime folder itself belongs to this account and gets mode
    // 0700, so the start is stopped by the lock and not by the check of the folder.
    QDir().mkpath(runtimeDir_ + QStringLiteral("/QKSmt_Interface_mutex.lock")); // a folder where the lock file goes
    ::chmod(QFile::encodeName(runtimeDir_).constData(), 0700);
    QProcess *p = start({});
    ASSERT_TRUE(p->waitForFinished(kProgramEndMs)) << "the program started without its lock";
    EXPECT_TRUE(boxes().startsWith(QStringLiteral("error|Varnok Backup Summit 7.1|Cannot check whether another copy of the "
                                                  "program is already running: (code: 21): ")))
        << boxes().toStdString();
    EXPECT_TRUE(trace().contains(QStringLiteral("  <<< CreateMutex: (code: 21): ")));
    EXPECT_FALSE(QFile::exists(platform::CopyDataSocketPath(QStringLiteral("TMainFormSmt"))));
}

TEST_F(StartUpTest, SecondStartWaitsForTheFirstToListen)
{
    // The first copy holds its lock but its window does not listen yet.
    platform::NamedMutex firstLock;
    bool already = true;
    ASSERT_EQ(firstLock.create(QStringLiteral("QKSmt_Interface_mutex"), already), QString());
    QProcess *second = start({QStringLiteral("-run=4")});
    // Leaves the second copy time to find the lock taken while nobody listens. It must neither
    // give up nor start a window of its own, but keep trying until the receiver below appears.
    QTest::qWait(700);
    platform::CopyDataReceiver firstWindow;
    QStringList got;
    ASSERT_EQ(firstWindow.listen(QStringLiteral("TMainFormSmt"), [&](const platform::CopyDataBlock &b) {
        got << platform::CopyDataText(b);
        return qint64(1);
    }), QString());
    // waitForFinished would block without running the event loop, and the receiver that has to
    // answer lives in this same process. qWaitFor processes events between its checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->state() == QProcess::NotRunning; }, 20000));
    // The list is compared as a whole, so this also fails if the retries deliver the command line
    // twice.
    EXPECT_EQ(got, QStringList{QStringLiteral("-run=4#")});
    EXPECT_TRUE(boxes().isEmpty()) << boxes().toStdString();
}

TEST_F(StartUpTest, SecondStartWhileTheProgramIsLockedIsAnsweredAtOnce)
{
    {
        // The braces end the installation before any program starts. What is stored is the hash of
        // the password and not its text.
        TestDir keyDir;
        TestInstallation installation(keyDir);
        SetIniParams(OpenTestCatalogue(catalogue()).get(), {{QStringLiteral("p"), HashProgramPassword(QStringLiteral("secret"))}});
    }
    // Started into the tray: locked until its password is typed in.
    QProcess *first = startWithOpenBoxes({QStringLiteral("-minimize")});
    ASSERT_TRUE(traced(QStringLiteral("InitMF(12)"))) << trace().toStdString();
    // A second start asks for the window: answered before the password is asked.
    QProcess *second = start({}, QStringLiteral("en_US.UTF-8"), QString(), [](QProcessEnvironment &env) {
        // Shorter than the time the test waits for the process. If the locked copy did not answer,
        // the second one would give up and log a box, so the test would fail on the box check with
        // a readable text instead of running out of time.
        env.insert(QStringLiteral("VARNOK_HANDOVER_WAIT_MS"), QStringLiteral("20000"));
    });
    ASSERT_TRUE(second->waitForFinished(120000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(boxes().isEmpty()) << boxes().toStdString();
    ASSERT_TRUE(traced(QStringLiteral("ShowProg: the program is locked; its password is asked"))) << trace().toStdString();
    const QString t = trace();
    // The hand-over must be finished in the log before the password is asked. In the other order
    // the sender would be held up for as long as the first copy's password box stays open.
    EXPECT_LT(t.indexOf(QStringLiteral("WMCopyData - end")), t.indexOf(QStringLiteral("ShowProg: the program is locked")));
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(StartUpTest, EndAskedDuringTheFirstStartQuestionLetsGoOfWhatItHolds)
{
    // With no catalogue the start stops at its question about the settings file. Since the box is
    // a real window that nobody answers, the program stays there, already holding the lock and the
    // socket.
    QFile::remove(catalogue());
    QProcess *first = startWithOpenBoxes({});
    ASSERT_TRUE(traced(QStringLiteral("OfferSelectSettingsFile ..\r\n"))) << trace().toStdString();
    const QString socket = platform::CopyDataSocketPath(QStringLiteral("TMainFormSmt"));
    // Checked before the signal, so that its absence afterwards proves it was removed and not that
    // it was never made.
    ASSERT_TRUE(QFile::exists(socket));
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(kProgramEndMs));
    // terminate() sends SIGTERM. Left to its default action, the signal would be reported as a
    // crash exit, so a normal exit shows that the program handled it.
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_FALSE(QFile::exists(socket));
    EXPECT_FALSE(platform::NamedMutex::exists(QStringLiteral("QKSmt_Interface_mutex")));
    EXPECT_TRUE(trace().contains(QStringLiteral("Session end: SIGTERM before the main window is up; the start ends and "
                                                "lets go of the lock and the hand-over channel")))
        << trace().toStdString();
    EXPECT_FALSE(QFile::exists(catalogue()));
}

TEST_F(StartUpTest, SecondStartDuringAStartThatEndsTakesItsPlace)
{
    QFile::remove(catalogue());
    QProcess *first = startWithOpenBoxes({});
    ASSERT_TRUE(traced(QStringLiteral("OfferSelectSettingsFile ..\r\n"))) << trace().toStdString();
    // Kept waiting while the first start goes on (it skips its own first-start question later).
    QProcess *second = start({QStringLiteral("-run=12")}, QStringLiteral("en_US.UTF-8"), QStringLiteral("2"));
    // Signalling the first copy before this line is logged could end it before it had received the
    // arguments, and the case of a waiting message that is given back would not be tested.
    ASSERT_TRUE(traced(QStringLiteral("HandOver: kept waiting until the window is ready: -run=12#"))) << trace().toStdString();
    EXPECT_EQ(second->state(), QProcess::Running);
    // The first start ends before its window is ready.
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(kProgramEndMs));
    EXPECT_TRUE(trace().contains(QStringLiteral("<<< HandOver: not carried out (an end was asked before the window was "
                                                "ready; the sender starts in this copy's place): -run=12#")))
        << trace().toStdString();
    // The second start goes on in its place, with its own command line
    // (its new catalogue has no task 12).
    ASSERT_TRUE(traced(QStringLiteral("Commandline: -run task 12 skipped"), 180000)) << trace().toStdString();
    // Still two start lines: the waiting process goes on with its own start and no third one is
    // launched.
    EXPECT_EQ(trace().count(QStringLiteral("Start Program")), 2);
    ASSERT_TRUE(QTest::qWaitFor(needCloseTaken, 20000));
    ASSERT_TRUE(second->waitForFinished(kProgramEndMs));
    EXPECT_EQ(second->exitCode(), 0);
}

namespace {

// Busy loops, twice as many as the machine has cores, for as long as the
// object lives: the load under which copies started together must still
// hand over.
class BusyLoad {
public:
    BusyLoad()
    {
        // Each loop is a process of its own that never ends by itself. On a machine with 4 cores
        // this makes 8 of them, so the programs under test must compete for every core.
        for (int i = 0; i < 2 * QThread::idealThreadCount(); ++i) {
            auto *p = new QProcess;
            p->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            loops_ << p;
        }
    }
    ~BusyLoad()
    {
        // Also reached when a failed ASSERT leaves the test. Waiting for each loop to end means
        // that no load carries over into the next test.
        for (QProcess *p : loops_) {
            p->kill();
            p->waitForFinished();
            delete p;
        }
    }

private:
    QList<QProcess *> loops_;
};

} // namespace

TEST_F(StartUpTest, CopiesStartedTogetherLoseNoArguments)
{
    const BusyLoad load;
    constexpr int kCopies = 6;
    QList<QProcess *> copies;
    for (int i = 1; i <= kCopies; ++i)
        copies << start({QStringLiteral("-run=%1").arg(i)});
    // All but one hand over and end; the one left runs the window.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Which copy wins the lock is left to chance, so the test waits until five of the six have
        // ended and then looks for the one still running.
        return std::count_if(copies.begin(), copies.end(), [](QProcess *p) { return p->state() == QProcess::NotRunning; })
               == kCopies - 1;
    }, 180000)) << trace().toStdString() << boxes().toStdString();
    QProcess *first = *std::find_if(copies.begin(), copies.end(), [](QProcess *p) { return p->state() != QProcess::NotRunning; });
    // Ids count from 1 and list positions from 0. If the third copy wins, its position is 2 and
    // its id 3: "-run=3#" must then not appear as a hand-over, while each of the other five must
    // appear exactly once, neither lost nor repeated.
    const int firstId = int(copies.indexOf(first)) + 1;
    // Taken once the first copy's window is ready, carried out in turn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return trace().count(QStringLiteral("WMCopyData - end")) == kCopies - 1; }, 180000))
        << trace().toStdString();
    const QString t = trace();
    for (int i = 1; i <= kCopies; ++i)
        EXPECT_EQ(t.count(QStringLiteral("    st: -run=%1#\r\n").arg(i)), i == firstId ? 0 : 1) << i;
    EXPECT_TRUE(boxes().isEmpty()) << boxes().toStdString();
    ASSERT_TRUE(QTest::qWaitFor(needCloseTaken, 60000)) << trace().toStdString();
    EXPECT_TRUE(first->waitForFinished(60000));
}

TEST_F(StartUpTest, SecondStartThatGetsNoAnswerSaysSo)
{
    // The lock is held for the whole test and no receiver is ever opened, so the second copy can
    // only run out of time. The 5000 ms set below is the "5 s" in the expected texts.
    platform::NamedMutex firstLock;
    bool already = true;
    ASSERT_EQ(firstLock.create(QStringLiteral("QKSmt_Interface_mutex"), already), QString());
    QProcess *second = start({QStringLiteral("-run=4"), QStringLiteral("-q")}, QStringLiteral("en_US.UTF-8"), QString(),
                             [](QProcessEnvironment &env) { env.insert(QStringLiteral("VARNOK_HANDOVER_WAIT_MS"), QStringLiteral("5000")); });
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(boxes(), QStringLiteral("error|Varnok Backup Summit 7.1|The program is already running but did not answer "
                                      "within 5 s; the command line \"-run=4#-q#\" was not handed over to it.\n"));
    EXPECT_TRUE(trace().contains(QStringLiteral("  <<< HandOver: no answer within 5 s, not handed over: -run=4#-q#\r\n")));
}

TEST_F(StartUpTest, WithoutCatalogueTheOfferSkipsToANewOneOrCancels)
{
    QFile::remove(catalogue());
    // No answers are supplied here, and the first-start question then counts as cancelled. The
    // program must end without leaving a new catalogue behind.
    QProcess *p = start({});
    ASSERT_TRUE(p->waitForFinished(kProgramEndMs));
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_TRUE(boxes().startsWith(QStringLiteral("request|Varnok Backup Summit|"))) << boxes().toStdString();
    EXPECT_TRUE(trace().contains(QStringLiteral("OfferSelectSettingsFile cancelling. Exiting program..")));
    EXPECT_FALSE(QFile::exists(catalogue()));

    // Skip: a new catalogue, upgraded to the program's schema and encrypted.
    p = start({}, QStringLiteral("en_US.UTF-8"), QStringLiteral("2"));
    ASSERT_TRUE(QTest::qWaitFor(needCloseTaken, 60000)) << trace().toStdString();
    ASSERT_TRUE(p->waitForFinished(kProgramEndMs));
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_TRUE(trace().contains(QStringLiteral("DMCreate(3): No tid. Creating new model (DBVer 1.4)")));
    EXPECT_TRUE(trace().contains(QStringLiteral("DMCreate(14)")));
    QFile f(catalogue());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A plain SQLite file begins with the text "SQLite format 3". Encryption covers the header
    // too, so the first six bytes tell the two apart. The file is read only after the program has
    // ended.
    EXPECT_FALSE(f.read(6).startsWith("SQLite"));
}

TEST_F(StartUpTest, CatalogueThatIsNoDatabaseEndsTheStartWithItsBox)
{
    // A database file of the very first versions (its header bytes shown as text).
    dir_.write(QStringLiteral("prog/WorkingFolder/VarnokBackup.tid"),
               QByteArray("\0\1\0\0Standard Jet DB", 19) + QByteArray(4096, '\0'));
    QProcess *p = start({});
    ASSERT_TRUE(p->waitForFinished(30000));
    EXPECT_EQ(p->exitCode(), 0);
    // The box quotes the first six bytes of the file, with unprintable ones written as escapes:
    // four of these, then the "St" of "Standard".
    EXPECT_EQ(boxes(), QStringLiteral("error|Varnok Backup Summit 7.1|Probably, the VarnokBackup.tid file is from very oldest "
                                      "version. st=\\x00\\x01\\x00\\x00St\n"));
    // Opening is tried again several times before the file is given up, and each new try logs one
    // warning.
    EXPECT_EQ(trace().count(QStringLiteral("Warning: Next attempting")), 4);
}

TEST_F(StartUpTest, PlainCatalogueOfTheToolIsEncryptedAtStart)
{
    const QString plain = dir_.file(QStringLiteral("plain.tid"));
    QProcess tool;
    // The command line tool writes an unencrypted copy of the test catalogue. The key and cipher
    // have to be given before the first access to the data. The doubled quote in the key is SQL's
    // way of writing a single one.
    tool.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), catalogue()});
    tool.write(QStringLiteral("PRAGMA key = 't3st''key';\nPRAGMA cipher = 'aes-128-cbc';\nATTACH DATABASE '%1' AS plain KEY '';\n"
                              "SELECT sqlcipher_export('plain');\nDETACH DATABASE plain;\n").arg(plain).toUtf8());
    // The tool reads its commands from standard input and ends when that closes; with the channel
    // left open the wait below would run out.
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(30000));
    // QFile::rename does not replace an existing file, so the encrypted catalogue has to be
    // removed first.
    ASSERT_TRUE(QFile::remove(catalogue()));
    ASSERT_TRUE(QFile::rename(plain, catalogue()));

    QProcess *p = start({});
    ASSERT_TRUE(QTest::qWaitFor(needCloseTaken, 60000)) << boxes().toStdString();
    ASSERT_TRUE(p->waitForFinished(kProgramEndMs));
    EXPECT_TRUE(trace().contains(QStringLiteral("Database has been encrypted successfully!")));
    QFile f(catalogue());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.read(6).startsWith("SQLite"));
    EXPECT_TRUE(boxes().isEmpty()) << boxes().toStdString();
}

namespace {

// The program's buffers and its service as the running program sees them.
class StartWithServiceTest : public StartUpTest {
protected:
    void SetUp() override
    {
        // The base comes first because it makes the folder that the unit file and the suffix build
        // on. A failed ASSERT here skips the test body but not TearDown, where resetting an empty
        // service_ does no harm.
        StartUpTest::SetUp();
        ASSERT_TRUE(bus_.startError().isEmpty()) << qPrintable(bus_.startError());
        dir_.write(QStringLiteral("units/VarnokBackupSummit.service"), SystemdStandIn::UnitFile(QStringLiteral("Varnok Backup Summit")));
        // The suffix of the shared buffers is computed from global variables, which in the test
        // process do not have the program's values. They are set for this one call and put back,
        // so that the fake service uses the names the started program will look for.
        const TGlobalVariables saved = GV;
        GV.ShortAbbr = QStringLiteral("QKSmt");
        GV.WorkPath = platform::FromHostPath(dir_.file(QStringLiteral("prog"))) + QStringLiteral("\\WorkingFolder\\");
        suffix_ = SharedMemorySuffix();
        GV = saved;
        service_ = std::make_unique<FakeService>(suffix_);
    }
    void TearDown() override
    {
        // The programs are stopped before the service and its buffers go away, so none of them
        // sees the service vanish while it runs.
        StartUpTest::TearDown();
        service_.reset();
    }
    // Only changes the state the bus reports for the unit; no service process is started.
    void setActive() { bus_.control(QStringLiteral("SetActiveState"), {QStringLiteral("VarnokBackupSummit.service"), QStringLiteral("active")}); }

    QString suffix_;
    std::unique_ptr<FakeService> service_;
};

} // namespace

TEST_F(StartWithServiceTest, SecondStartQueuesIntoTheServicesQueueAndQuietEndsWhenIdle)
{
    // The buffers must exist before the unit is reported active: a program that finds a running
    // service without them ends with a box, as the next test shows.
    service_->create();
    setActive();
    QProcess *first = start({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return trace().contains(QStringLiteral("InitMF(12)")); }, 20000)) << trace().toStdString();
    QProcess *second = start({QStringLiteral("-run=12")});
    ASSERT_TRUE(second->waitForFinished(kProgramEndMs));
    // The command line gave only the id 12, while the queue holds the name "twelve", so the id was
    // looked up in the catalogue before the task was queued.
    const QString queue = service_->text(QStringLiteral("Queue_buffer_"));
    EXPECT_TRUE(queue.contains(QStringLiteral("twelve"))) << queue.toStdString() << trace().toStdString();

    // "-q" handed over: the program closes once the queue is empty and nothing runs.
    service_->setText(QStringLiteral("Queue_buffer_"), QString());
    // The queue was emptied by hand just before, because the fake service does not work it off.
    // With "twelve" still in it, the first copy would have no reason to close after receiving
    // "-q".
    QProcess *third = start({QStringLiteral("-q")});
    ASSERT_TRUE(third->waitForFinished(kProgramEndMs));
    ASSERT_TRUE(first->waitForFinished(kProgramEndMs)) << trace().toStdString();
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_TRUE(trace().contains(QStringLiteral("CommandLineExiting=1")) || trace().contains(QStringLiteral("MyCleanUp (end)")));
    EXPECT_TRUE(boxes().isEmpty()) << boxes().toStdString();
}

TEST_F(StartWithServiceTest, RunningServiceWithoutBuffersEndsTheProgramWithItsBox)
{
    // service_->create() is deliberately left out, so the unit is active but no buffers exist.
    setActive();
    QProcess *p = start({});
    ASSERT_TRUE(p->waitForFinished(kProgramEndMs));
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_TRUE(boxes().contains(QStringLiteral("does not serve the program folder"))) << boxes().toStdString();
    EXPECT_TRUE(trace().contains(QStringLiteral("MyCleanUp (end)")));
}

TEST_F(StartWithServiceTest, RefusedStartReachesTheServiceManagerProgram)
{
    // The service manager program and pkexec both record their calls.
    const QString record = dir_.file(QStringLiteral("calls.txt"));
    // QFile::copy refuses to overwrite, so the placeholder file has to go first.
    QFile::remove(dir_.file(QStringLiteral("prog/BackupService/Svcwarden")));
    ASSERT_TRUE(QFile::copy(RecordArgsProgram(), dir_.file(QStringLiteral("prog/BackupService/Svcwarden"))));
    // The present settings are read before the file is written again, and the new line lands in
    // their only section. The same recording program serves as pkexec, so the call is seen
    // whichever of the two is run first.
    dir_.write(QStringLiteral("prog/VarnokBackup.conf"),
               dir_.read(QStringLiteral("prog/VarnokBackup.conf")) + "PkexecPath=" + RecordArgsProgram().toUtf8() + "\n");
    // start() copies the environment of the test process, so both variables must be set before it
    // and are removed again once the record exists.
    qputenv("VARNOK_RECORD_FILE", record.toUtf8());
    qputenv("VARNOK_RECORD_ACTION", "record");
    bus_.control(QStringLiteral("SetRefuseExceptSvcwarden"), {true});
    // "-run=" with the service stopped offers to start it: Yes, and start it
    // under the system account.
    QProcess *p = start({QStringLiteral("-run=12")}, QStringLiteral("en_US.UTF-8"), QStringLiteral("6,1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record); }, 20000)) << boxes().toStdString() << trace().toStdString();
    qunsetenv("VARNOK_RECORD_FILE");
    qunsetenv("VARNOK_RECORD_ACTION");
    // The record file exists as soon as it is opened, perhaps before its contents are complete.
    QTest::qWait(200);
    const QList<QStringList> calls = ReadRecordedCalls(record);
    ASSERT_EQ(calls.size(), 1);
    // Only the last two arguments are compared, because a call through pkexec puts other
    // arguments, such as the program to run, in front of them.
    EXPECT_EQ(calls[0].mid(calls[0].size() - 2), (QStringList{QStringLiteral("-start"), QStringLiteral("-RunFromQK")}));
    EXPECT_TRUE(boxes().startsWith(QStringLiteral("question|"))) << boxes().toStdString();
    ASSERT_TRUE(QTest::qWaitFor(needCloseTaken, 20000));
    ASSERT_TRUE(p->waitForFinished(kProgramEndMs));
}

TEST_F(StartUpTest, WithoutASystemBusAFirstStartReachesAUsableWindow)
{
    // An empty program folder on a host whose system bus is not there.
    ASSERT_TRUE(dir_.removeTree(QStringLiteral("prog/WorkingFolder")));
    // No socket exists at this path, so connecting to the system bus fails whatever the machine
    // running the test offers.
    const QString noBus = QStringLiteral("unix:path=") + dir_.file(QStringLiteral("no-bus"));
    QProcess *p = start({}, QStringLiteral("en_US.UTF-8"), QStringLiteral("2"), [&](QProcessEnvironment &env) {
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), noBus);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return trace().contains(QStringLiteral("InitMF(12)")); }, 60000)) << trace().toStdString();
    // A state of the service, named once; no critical error.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return trace().contains(QStringLiteral("<<< ServiceState: the service manager cannot be reached: "));
    }, 20000));
    // The service state is checked repeatedly. The pause lets further checks fail too, so that the
    // count of 1 below proves the message is not repeated with each of them.
    QTest::qWait(1500); // a few more service ticks
    const QString t = trace();
    EXPECT_EQ(t.count(QStringLiteral("the service manager cannot be reached")), 1) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("no-bus"))) << t.toStdString();
    EXPECT_FALSE(t.contains(QStringLiteral("ShowCriticalError"))) << t.toStdString();
    EXPECT_EQ(p->state(), QProcess::Running);
    EXPECT_TRUE(boxes().startsWith(QStringLiteral("request|Varnok Backup Summit|"))) << boxes().toStdString();
    EXPECT_EQ(boxes().count(QLatin1Char('\n')), 1) << boxes().toStdString();
    ASSERT_TRUE(QTest::qWaitFor(needCloseTaken, 20000));
    ASSERT_TRUE(p->waitForFinished(kProgramEndMs));
    EXPECT_EQ(p->exitCode(), 0);
}

TEST_F(StartUpTest, WithoutADisplayItSaysSoInOneLine)
{
    QProcess *p = start({}, QStringLiteral("en_US.UTF-8"), QString(), [](QProcessEnvironment &env) {
        // start() selects the offscreen platform, which needs no display, so that choice has to be
        // undone. Removing the Wayland variable as well leaves only the unreachable X display.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":987"));
    });
    ASSERT_TRUE(p->waitForFinished(kProgramEndMs));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    // The error output is compared as a whole, so a message from Qt about its platform plugins
    // beside the program's own line would fail the test. Qt aborts when no platform plugin can
    // start, which the check for a normal exit would catch.
    const QString err = QString::fromLocal8Bit(p->readAllStandardError());
    EXPECT_EQ(err, QStringLiteral("VarnokBackup: No display for the windows (the display \":987\" cannot be reached): start "
                                  "the program in a desktop session, set DISPLAY to a running X server, or run it under "
                                  "xvfb-run.\n"));
}
