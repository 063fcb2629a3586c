/*
 * These tests check what lets two copies of the program find each other: a named mutex, a local
 * socket that carries a block of text and brings back an answer, and the private folder both rely
 * on. The fixture points that folder at a temporary one through VARNOK_RUNTIME_DIR, which must be
 * set before a mutex or receiver is created. Sending waits for the answer, so it runs on a second
 * thread while the test's own thread runs the event loop. Child processes play the other copy. The
 * last test is separate and maps paths between Windows and the host through the process-wide drive
 * table.
 */
#include "platform/CopyData.h"
#include "platform/DriveTable.h"
#include "platform/NamedMutex.h"
#include "platform/RuntimeDir.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <cstring>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

class RuntimeDirTest : public ::testing::Test {
protected:
    // With a folder of its own, a test does not meet the mutex or socket of a copy that is really
    // running.
    void SetUp() override { qputenv("VARNOK_RUNTIME_DIR", dir_.path().toUtf8()); }
    void TearDown() override { qunsetenv("VARNOK_RUNTIME_DIR"); }
    TestDir dir_;
};

} // namespace

TEST_F(RuntimeDirTest, NamedMutexIsHeldUntilReleasedOrProcessEnds)
{
    const QString name = QStringLiteral("QKSmt_Interface_mutex");
    EXPECT_FALSE(platform::NamedMutex::exists(name));
    platform::NamedMutex first;
    // Starts as true so that the check below proves create() wrote false into it.
    bool already = true;
    EXPECT_TRUE(first.create(name, already).isEmpty());
    EXPECT_FALSE(already);
    EXPECT_TRUE(platform::NamedMutex::exists(name));

    // Another process sees it.
    const pid_t pid = fork();
    // The child leaves through _exit, which runs no destructors: its copy of first is not
    // destroyed, and the test framework does not go on in two processes.
    if (pid == 0) {
        platform::NamedMutex second;
        bool exists = false;
        second.create(name, exists);
        // Both must hold for exit code 0: the child learns that the name is taken, and it does not
        // get the mutex itself.
        _exit(exists && !second.isHeld() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    first.release();
    EXPECT_FALSE(platform::NamedMutex::exists(name));
}

TEST_F(RuntimeDirTest, CopyDataIsDeliveredAndAnsweredSynchronously)
{
    platform::CopyDataReceiver receiver;
    QStringList got;
    // An empty text from listen() means success. What the handler returns travels back to the
    // sender as its result.
    ASSERT_TRUE(receiver.listen(QStringLiteral("TMainFormSmt"), [&](const platform::CopyDataBlock &b) {
        // Text and byte count are noted together, so one comparison below covers the decoding and
        // the size.
        got << platform::CopyDataText(b) + QStringLiteral("/%1").arg(b.data.size());
        return qint64(1);
    }).isEmpty());

    qint64 result = -1;
    bool found = false;
    std::thread sender([&] {
        found = platform::SendCopyData(QStringLiteral("TMainFormSmt"),
                                       platform::CopyDataFromText(QStringLiteral("-run=5;7#-q#Привет#")), &result);
    });
    // The event loop has to turn here for the receiver to take the block; a send on this same
    // thread would leave nobody to answer it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !got.isEmpty(); }, 30000)) << "the block never arrived";
    // The thread writes found and result, so they are read only after it has ended.
    sender.join();
    EXPECT_TRUE(found);
    EXPECT_EQ(result, 1);
    // The text has 19 characters, and at two bytes each for UTF-16 that makes 38, so no closing
    // zero is sent along.
    EXPECT_EQ(got, QStringList{QStringLiteral("-run=5;7#-q#Привет#/38")});

    // No window of that class: nothing is sent.
    receiver.close();
    EXPECT_FALSE(platform::SendCopyData(QStringLiteral("TMainFormSmt"), platform::CopyDataFromText(QString())));
}

namespace {

// Uses lstat, so a link is judged itself and not its target. The value holds the type bits besides
// the permissions, which is why callers mask it or use S_ISSOCK; 0 means the path could not be
// read.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// A copy that listened on the socket and was killed: the socket file stays.
void leaveSocketOfKilledCopy(const QString &path)
{
    // The child writes one byte into this pipe once it listens, so the parent does not kill it
    // before the socket file exists.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, QFile::encodeName(path).constData());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 5) != 0)
            _exit(1);
        (void)!::write(ready[1], "r", 1);
        ::pause();
        // Not reached here: pause() waits until the parent's SIGKILL, which also leaves the child
        // no chance to remove its file.
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // A bound Unix socket leaves its file behind when the process dies, and that file is what the
    // caller wants.
    ASSERT_TRUE(S_ISSOCK(modeOf(path)));
}

// Sends one text and returns the receiver's answer, or -2 when the send failed. As -1 stands for
// "no answer yet", a handler used with this must not return -1. Call it on the thread whose event
// loop serves the receiver.
qint64 sendText(const QString &text)
{
    qint64 result = -1;
    std::thread sender([&] {
        if (!platform::SendCopyData(QStringLiteral("TMainFormSmt"), platform::CopyDataFromText(text), &result, 5000))
            result = -2;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result != -1; }, 30000)) << "no answer to " << text.toStdString();
    sender.join();
    return result;
}

} // namespace

TEST_F(RuntimeDirTest, FolderThatOthersControlIsRefused)
{
    // The target of the link case. It is a proper folder with mode 700, so that case can fail for
    // being a link and for nothing else.
    const QString mine = dir_.file(QStringLiteral("mine"));
    QDir().mkpath(mine);
    ::chmod(QFile::encodeName(mine).constData(), 0700);
    const QString uid = QString::number(::geteuid());
    // Each case builds one path and names the end of the expected message; an empty end means that
    // the folder must be accepted.
    struct Case {
        QString name;
        std::function<void(const QString &)> make;
        QString error; // "" when the folder is fine
    } cases[] = {
        {QStringLiteral("missing"), [](const QString &) {}, QString()},
        {QStringLiteral("link"), [&](const QString &p) { QFile::link(mine, p); }, QStringLiteral("is a symbolic link")},
        {QStringLiteral("file"), [](const QString &p) { QFile f(p); f.open(QIODevice::WriteOnly); },
         QStringLiteral("is not a folder")},
        {QStringLiteral("open"), [](const QString &p) { QDir().mkpath(p); ::chmod(QFile::encodeName(p).constData(), 0755); },
         QStringLiteral("is open to other users (mode 755, expected 700)")},
        {QStringLiteral("sticky"), [](const QString &p) { QDir().mkpath(p); ::chmod(QFile::encodeName(p).constData(), 01777); },
         QStringLiteral("is open to other users (mode 1777, expected 700)")},
        {QStringLiteral("theirs"),
         [](const QString &p) {
             // Only the superuser can give a folder away. For others chown fails, the folder stays
             // their own, and the expected error is therefore empty.
             QDir().mkpath(p);
             ::chmod(QFile::encodeName(p).constData(), 0700);
             ::chown(QFile::encodeName(p).constData(), 65534, 65534);
         },
         ::geteuid() == 0 ? QStringLiteral("belongs to user 65534, not to user ") + uid : QString()},
    };
    // With this mask an ordinary mkdir would give 755, so the 700 checked below for the missing
    // folder must come from the code that makes it.
    const mode_t savedMask = ::umask(022);
    for (const Case &c : cases) {
        const QString path = dir_.file(c.name);
        c.make(path);
        qputenv("VARNOK_RUNTIME_DIR", path.toUtf8());
        const QString error = platform::CheckRuntimeDir();
        platform::NamedMutex mutex;
        // Starts as true, since a refused create() has to set it to false: a bad folder must not
        // look like another running copy.
        bool already = true;
        const QString mutexError = mutex.create(QStringLiteral("QKSmt_Interface_mutex"), already);
        platform::CopyDataReceiver receiver;
        const QString listenError = receiver.listen(QStringLiteral("TMainFormSmt"), [](const platform::CopyDataBlock &) { return 1; });
        if (c.error.isEmpty()) {
            // By now the missing folder has been made, and with no rights for group or others.
            EXPECT_EQ(modeOf(path) & 07777, 0700u) << c.name.toStdString(); // "theirs" when not root: still ours
            EXPECT_EQ(error, QString()) << c.name.toStdString();
            EXPECT_TRUE(mutex.isHeld()) << c.name.toStdString();
            continue;
        }
        EXPECT_EQ(error, QStringLiteral("the folder \"%1\" ").arg(path) + c.error) << c.name.toStdString();
        // Mutex and receiver must pass on the very text of the folder check, so the user reads the
        // same reason from either.
        EXPECT_EQ(mutexError, error) << c.name.toStdString();
        EXPECT_FALSE(mutex.isHeld() || already) << c.name.toStdString();
        EXPECT_EQ(listenError, error) << c.name.toStdString();
        // The sender refuses such a folder as well, even without a receiver in play.
        EXPECT_FALSE(platform::SendCopyData(QStringLiteral("TMainFormSmt"), platform::CopyDataFromText(QStringLiteral("-q#")))) << c.name.toStdString();
    }
    ::umask(savedMask);
}

TEST_F(RuntimeDirTest, UnderPkexecTheInvokingUsersFolderIsUsedAndNeverMade)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "pkexec's variable counts only for the superuser";
    // Kept so it can be put back at the end. A null value means it was not set at all, which
    // differs from set but empty.
    const QByteArray savedXdg = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("VARNOK_RUNTIME_DIR"); // pkexec clears the environment
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("PKEXEC_UID", "65534");
    const platform::PkexecCallerInfo caller = platform::PkexecCaller();
    EXPECT_TRUE(caller.elevated && caller.known);
    EXPECT_EQ(caller.uid, 65534u);
    // Which folder is right depends on the machine: the user's own one under /run/user if it is
    // there, otherwise the one in /tmp.
    const QString folder = QFileInfo(QStringLiteral("/run/user/65534")).isDir() ? QStringLiteral("/run/user/65534")
                                                                                 : QStringLiteral("/tmp/varnok-65534");
    EXPECT_EQ(platform::RuntimeDir(), folder);
    if (!QFileInfo::exists(folder)) {
        // The check must stop at the failed lstat and report it, where for the program's own user
        // a missing folder is made.
        EXPECT_TRUE(platform::CheckRuntimeDir().startsWith(QStringLiteral("the folder \"%1\" cannot be used: lstat").arg(folder)));
        EXPECT_FALSE(QFileInfo::exists(folder)) << "the user's folder is the user's to make";
    }
    // a user that pkexec cannot have named: the superuser's own folder, and no known caller
    for (const char *uid : {"not a number", "4294967200"}) {
        // The first value is no number; the second fits into 32 bits but names no user. Both leave
        // the process elevated with its caller unknown.
        qputenv("PKEXEC_UID", uid);
        EXPECT_TRUE(platform::PkexecCaller().elevated);
        EXPECT_FALSE(platform::PkexecCaller().known) << uid;
        EXPECT_EQ(platform::RuntimeDir(), QStringLiteral("/tmp/varnok-0")) << uid;
    }
    // Left set, this would steer the folder choice of later tests.
    qunsetenv("PKEXEC_UID");
    if (!savedXdg.isNull())
        qputenv("XDG_RUNTIME_DIR", savedXdg);
}

TEST_F(RuntimeDirTest, StaleSocketOfAKilledCopyIsRemovedAndNothingElse)
{
    // Asked from the library, so the leftover file lies exactly where listen() will look.
    const QString path = platform::CopyDataSocketPath(QStringLiteral("TMainFormSmt"));
    leaveSocketOfKilledCopy(path);
    platform::CopyDataReceiver first;
    // Succeeds although the path is taken, because nobody answers on the leftover socket any more.
    ASSERT_EQ(first.listen(QStringLiteral("TMainFormSmt"), [](const platform::CopyDataBlock &) { return 1; }), QString());
    EXPECT_EQ(sendText(QStringLiteral("-q#")), 1);

    // A socket that somebody listens on is not taken over.
    platform::CopyDataReceiver second;
    EXPECT_EQ(second.listen(QStringLiteral("TMainFormSmt"), [](const platform::CopyDataBlock &) { return 2; }),
              QStringLiteral("another process listens on \"%1\"").arg(path));
    // The answer is still 1 and not 2, so the failed second listen() left the first receiver's
    // socket in place.
    EXPECT_EQ(sendText(QStringLiteral("-q#")), 1);
    first.close();

    // A file that is no socket stays where it is.
    QFile::remove(path);
    // This is the file name that the socket path uses in the fixture's folder, so the plain file
    // stands right in the way.
    dir_.write(QStringLiteral("TMainFormSmt.sock"), "data");
    EXPECT_EQ(second.listen(QStringLiteral("TMainFormSmt"), [](const platform::CopyDataBlock &) { return 2; }),
              QStringLiteral("\"%1\" is not a socket of user %2; it is left in place").arg(path).arg(::geteuid()));
    // The refusal must leave the contents untouched too.
    EXPECT_EQ(dir_.read(QStringLiteral("TMainFormSmt.sock")), QByteArray("data"));
}

TEST(DriveTable, MapsWindowsPathsToTheHostAndBack)
{
    // "bad" has no folder and F's is relative, so both are dropped; with C, which is there without
    // being given, three drives remain.
    platform::SetDriveMappings(platform::ParseDriveMappings(
        QStringLiteral("D=/mnt/usb|BACKUP|removable;E=/srv/data/|DATA;bad;F=relative")));
    const auto table = platform::DriveMappings();
    ASSERT_EQ(table.size(), 3);
    EXPECT_EQ(table[0].letter, QLatin1Char('C'));
    EXPECT_EQ(table[1].label, QStringLiteral("BACKUP"));
    EXPECT_EQ(table[1].type, platform::DriveType::Removable);

    // The letter may be lower case, and the slash that closes /srv/data/ in the definition does
    // not return in the mapped path.
    const struct {
        const char *win, *host;
    } cases[] = {
        {"C:\\", "/"},
        {"C:\\opt\\vb\\qk.lng", "/opt/vb/qk.lng"},
        {"d:\\copies\\a.zip", "/mnt/usb/copies/a.zip"},
        {"E:\\", "/srv/data"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::ToHostPath(QString::fromUtf8(c.win)), QString::fromUtf8(c.host)) << c.win;
    // Both C at / and D at /mnt/usb hold this path; the deeper one wins.
    EXPECT_EQ(platform::FromHostPath(QStringLiteral("/mnt/usb/copies/a.zip")), QStringLiteral("D:\\copies\\a.zip"));
    // A drive's folder matches by whole names: /mnt/usbx merely begins like /mnt/usb, so it falls
    // to C.
    EXPECT_EQ(platform::FromHostPath(QStringLiteral("/mnt/usbx/a")), QStringLiteral("C:\\mnt\\usbx\\a"));
    // The drive's own folder becomes the root with its backslash, not a bare "E:".
    EXPECT_EQ(platform::FromHostPath(QStringLiteral("/srv/data")), QStringLiteral("E:\\"));
    EXPECT_EQ(platform::FromHostPath(QStringLiteral("/tmp/back\\slash")), QString()); // reported, not changed
    EXPECT_EQ(platform::ToHostPath(QStringLiteral("Q:\\x")), QString());
    EXPECT_EQ(platform::ToHostPath(QStringLiteral("\\\\server\\share")), QString());
    // The table outlives this test, and without this later tests would still find D and E here.
    platform::SetDriveMappings(platform::ParseDriveMappings(QString()));
}
