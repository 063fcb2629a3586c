/*
 * Runs the tests' server programs as child processes, under the account nobody when the tests run
 * as root, and ends them together with what they started. start() builds a setpriv command, spawns
 * it with its output going to a log file, and polls until the server is ready; pid_ then marks a
 * process that stop() has to end. The Start functions choose a free port and wait for the word
 * READY from a Python script. Files a server must read are opened up by ShareWithServers, and what
 * the proxy records comes back through ReadJsonLines.
 */
#include "support/TestServer.h"
#include "support/ChildProcesses.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

bool ServersRunAsNobody() { return geteuid() == 0; }

namespace {

// Runs spawn on one thread that lasts as long as the test program: the
// parent-death signal of a server follows the thread that started it, and a
// test may start a server from a thread of its own that ends long before
// the server should. The queue is never freed: the thread waits on it until
// the program ends.
int spawnFromLastingThread(const std::function<int()> &spawn)
{
    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::packaged_task<int()>> tasks;
    };
    // A static local is set up once even when several threads arrive together, so there is a
    // single queue and a single thread.
    static Queue *const queue = [] {
        auto *q = new Queue;
        std::thread([q] {
            for (;;) {
                std::unique_lock lock(q->mutex);
                q->wake.wait(lock, [q] { return !q->tasks.empty(); });
                std::packaged_task<int()> task = std::move(q->tasks.front());
                q->tasks.pop_front();
                // Unlocked before the task runs, so that other threads can queue theirs meanwhile.
                lock.unlock();
                task();
            }
        }).detach();
        return q;
    }();
    std::packaged_task<int()> task(spawn);
    std::future<int> result = task.get_future();
    {
        std::lock_guard lock(queue->mutex);
        queue->tasks.push_back(std::move(task));
    }
    queue->wake.notify_one();
    // Waits until the task has run; this is why spawn may refer to the caller's local variables.
    return result.get();
}

} // namespace

QString PythonProgram() { return QStringLiteral("/usr/bin/python3"); }

QString SupportScript(const QString &name) { return QStringLiteral(VARNOK_TEST_SUPPORT_DIR "/") + name; }

bool StartSilentServer(TestServer &server)
{
    const quint16 port = TestServer::FreePort();
    return server.start(PythonProgram(), {SupportScript(QStringLiteral("silent_server.py")), QStringLiteral("--port"),
                                          QString::number(port)},
                        port, QStringLiteral("READY"));
}

// port and maildir are results for the caller, set before the start and so also when it fails.
bool StartSmtpTestServer(TestServer &server, const QString &mode, const QStringList &extra, quint16 &port,
                         QString &maildir)
{
    port = TestServer::FreePort();
    maildir = server.folder() + QStringLiteral("/mail");
    QDir().mkpath(maildir);
    ::chmod(QFile::encodeName(maildir).constData(), 0777);
    return server.start(PythonProgram(),
                        QStringList{SupportScript(QStringLiteral("smtp_test_server.py")), QStringLiteral("--port"),
                                    QString::number(port), QStringLiteral("--mode"), mode,
                                    QStringLiteral("--maildir"), maildir}
                            + extra,
                        port, QStringLiteral("READY"));
}

void ShareWithServers(const QString &path)
{
    if (!ServersRunAsNobody())
        return;
    const QFileInfo info(path);
    // Only adds permissions to those a file has; one that cannot be examined is left alone.
    auto openUp = [](const QString &p, bool isDir) {
        struct stat st {};
        if (::stat(QFile::encodeName(p).constData(), &st) == 0)
            ::chmod(QFile::encodeName(p).constData(), st.st_mode | S_IRUSR | S_IRGRP | S_IROTH | (isDir ? S_IXOTH | S_IXGRP : 0));
    };
    openUp(path, info.isDir());
    if (info.isDir()) {
        QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            openUp(p, QFileInfo(p).isDir());
        }
    }
    // Every folder above must be passable.
    for (QDir up = QFileInfo(info.absoluteFilePath()).dir(); !up.isRoot(); up.cdUp()) {
        struct stat st {};
        const QByteArray p = QFile::encodeName(up.absolutePath());
        // Folders that others can already pass, as /tmp usually is, are not touched.
        if (::stat(p.constData(), &st) == 0 && !(st.st_mode & S_IXOTH))
            ::chmod(p.constData(), st.st_mode | S_IXOTH);
    }
}

TestServer::TestServer()
{
    ShareWithServers(dir_.path());
    // Servers running as nobody also create files here, so reading alone is not enough.
    if (ServersRunAsNobody())
        ::chmod(QFile::encodeName(dir_.path()).constData(), 0777);
    logFile_ = dir_.filePath(QStringLiteral("server.log"));
}

TestServer::~TestServer()
{
    // Must come before stop(), which clears pid_, and while the folder with the log still exists.
    if (pid_ && ::testing::Test::HasFailure())
        std::fprintf(stderr, "---- log of the test server (port %u) ----\n%s\n----\n", unsigned(port_),
                     log().toLocal8Bit().constData());
    stop();
}

quint16 TestServer::FreePort(const QHostAddress &host)
{
    // Port 0 lets the system choose. The probe closes on return, which frees the port for the
    // server; 0 is returned when listening fails.
    QTcpServer probe;
    if (!probe.listen(host, 0))
        return 0;
    return probe.serverPort();
}

bool TestServer::start(const QString &program, const QStringList &args, quint16 port, const QString &readyText,
                       const QHostAddress &host, bool lowPort, int timeoutMs)
{
    // One object holds one server at most, so a running one is ended first.
    stop();
    started_ = {program, args, readyText, host, lowPort};
    port_ = port;
    // The server ends with the test program (see ChildProcesses.h); setpriv
    // sets that signal after it changed the user, which would clear it.
    QStringList argv{QStringLiteral("setpriv"), QStringLiteral("--pdeathsig=SIGTERM")};
    if (ServersRunAsNobody()) {
        argv << QStringLiteral("--reuid=nobody") << QStringLiteral("--regid=nogroup") << QStringLiteral("--clear-groups");
        // Ports below 1024 need this capability. The ambient set carries it through the exec of an
        // ordinary program, and it can hold only what is also inheritable.
        if (lowPort)
            argv << QStringLiteral("--inh-caps=+net_bind_service") << QStringLiteral("--ambient-caps=+net_bind_service");
    }
    // Ends setpriv's own options, so the server's arguments are not taken for them.
    argv << QStringLiteral("--");
    argv << program << args;
    // bytes owns the texts and cargs only points into them, so bytes must stay unchanged until the
    // spawn is done.
    QList<QByteArray> bytes;
    for (const QString &a : argv)
        bytes << QFile::encodeName(a);
    std::vector<char *> cargs;
    for (QByteArray &b : bytes)
        cargs.push_back(b.data());
    cargs.push_back(nullptr);

    // Output to the log file, in a process group of its own.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray log = QFile::encodeName(logFile_);
    // O_TRUNC empties the log on every start; after a restart the ready text of the previous run
    // would otherwise count as the new one's.
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const QByteArray cwd = QFile::encodeName(dir_.path());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A child inherits the signal mask of the thread that spawns it; the empty mask makes sure
    // SIGTERM is not blocked.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    // Group 0 means a new group numbered like the child's process id, which stop() relies on when
    // it signals -pid_.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    pid_t pid = 0;
    const int rc = spawnFromLastingThread([&] {
        // The child takes its working folder from this process. That folder is shared by all
        // threads, so it is put back right after the spawn.
        const QByteArray oldCwd = QFile::encodeName(QDir::currentPath());
        (void)::chdir(cwd.constData());
        // setpriv replaces itself with the server, so pid stays valid for it. A missing server
        // program therefore does not show in result but as an early exit in the loop below.
        const int result = posix_spawnp(&pid, cargs[0], &actions, &attr, cargs.data(), environ);
        (void)::chdir(oldCwd.constData());
        return result;
    });
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return false;
    pid_ = pid;

    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // A server that has already ended cannot become ready, so the rest of the time is not
        // waited out.
        if (!isRunning())
            return false;
        if (!readyText.isEmpty()) {
            if (this->log().contains(readyText))
                return true;
        } else {
            // Without a ready text, an accepted connection counts as ready.
            QTcpSocket probe;
            probe.connectToHost(host, port);
            if (probe.waitForConnected(200))
                return true;
        }
        QThread::msleep(50);
    }
    // After a timeout the process may still run; pid_ stays set so that stop() or the destructor
    // ends it.
    return false;
}

bool TestServer::restart(int timeoutMs)
{
    // A copy, because start() takes its arguments by reference and assigns started_ itself.
    const Started again = started_;
    return start(again.program, again.args, port_, again.readyText, again.host, again.lowPort, timeoutMs);
}

bool TestServer::isRunning() const
{
    if (!pid_)
        return false;
    int status = 0;
    // 0 means still running. The process id comes back once, when the process has ended and is
    // reaped here, and -1 after that; both count as not running.
    return ::waitpid(pid_t(pid_), &status, WNOHANG) == 0;
}

// The processes whose parent is pid (a server's sessions may run in a
// session of their own, outside its process group).
static QList<pid_t> childrenOf(pid_t pid)
{
    return ProcessesWhere([pid](const QString &procFolder) {
        QFile stat(procFolder + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        // "pid (name) state ppid ...": the name may hold spaces and parentheses
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // For "12 (a) b) S 7 ..." the text after the last parenthesis splits into "S", "7" and so
        // on, so the parent is field 1.
        return fields.size() > 1 && fields[1].toInt() == pid;
    });
}

// The children are looked up before any signal is sent: once the server is gone they get another
// parent and could not be found by its id.
void TestServer::stop()
{
    if (!pid_)
        return;
    // The server and what it started (its process group and its children), by id.
    for (const pid_t child : childrenOf(pid_t(pid_)))
        ::kill(child, SIGTERM);
    ::kill(-pid_t(pid_), SIGTERM);
    // 100 rounds of 20 ms give the server about 2 seconds to end by itself; the last round kills
    // the group and waits for the server.
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        // Anything but 0 ends the wait, including the error for a process that isRunning() has
        // already reaped.
        if (::waitpid(pid_t(pid_), &status, WNOHANG) != 0)
            break;
        QThread::msleep(20);
        if (i == 99) {
            ::kill(-pid_t(pid_), SIGKILL);
            ::waitpid(pid_t(pid_), &status, 0);
        }
    }
    pid_ = 0;
}

QString TestServer::log() const
{
    QFile f(logFile_);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QList<QJsonObject> ReadJsonLines(const QString &file)
{
    QList<QJsonObject> out;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // Blank lines are skipped, such as the empty piece after the last line break. A line that is
    // not valid JSON gives an empty object rather than being left out.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            out << QJsonDocument::fromJson(line).object();
    return out;
}

// The one place that names the record file, so the proxy writes where HttpProxyRequests reads.
static QString httpProxyLog(const TestServer &proxy) { return proxy.folder() + QStringLiteral("/proxy.jsonl"); }

bool StartHttpProxy(TestServer &proxy, const QString &user, const QString &password)
{
    const quint16 port = TestServer::FreePort();
    return proxy.start(PythonProgram(),
                       {SupportScript(QStringLiteral("http_proxy.py")), QStringLiteral("--port"), QString::number(port),
                        QStringLiteral("--user"), user, QStringLiteral("--password"), password,
                        QStringLiteral("--requests"), httpProxyLog(proxy)},
                       port, QStringLiteral("READY"));
}

QList<QJsonObject> HttpProxyRequests(const TestServer &proxy) { return ReadJsonLines(httpProxyLog(proxy)); }

QString HttpProxySettingsFor(const TestServer &proxy, const QString &user, const QString &password)
{
    // Port 3128 with u and p gives "...#ProxyPort=3128#IsProxyAuth=1#ProxyLogin=u#ProxyPwd=p".
    // Login and password are filled in by one arg() call, so a "%3" inside the login is not
    // replaced by the password.
    return QStringLiteral("IsProxy=1#ProxyServer= 127.0.0.1 #ProxyPort=%1#IsProxyAuth=1#ProxyLogin=%2#ProxyPwd=%3")
        .arg(proxy.port())
        .arg(user, password);
}
