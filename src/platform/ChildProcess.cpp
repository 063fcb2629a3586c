/*
 * Starts programs with fork and exec and follows them through pipes. What the new process needs is
 * put into a plan before the fork; the forked side then sets up handles, ids and folder and calls
 * exec. A report pipe tells the parent how that went: an errno if a step failed, end of stream
 * once exec succeeded, so a start blocks until one of the two arrives. After that, waitpid
 * collects the exit while the output pipes are emptied, and -1 marks a descriptor or process that
 * is not there.
 */
#include "platform/ChildProcess.h"

#include <QElapsedTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace platform {

namespace {

// Everything the forked child needs, prepared before fork: between fork and
// exec only async-signal-safe calls are made.
struct ExecPlan {
    std::vector<QByteArray> argStore, envStore;
    std::vector<char *> argv, envp;
    QByteArray workDir;
    std::vector<gid_t> groups;
    const ChildAccount *account = nullptr;
};

// argv and envp hold pointers into argStore and envStore, so each store is filled before pointers
// into it are taken and must not change afterwards. envp is built just for an account; without one
// the child keeps the inherited environment.
ExecPlan makePlan(const QStringList &args, const ChildOptions &options)
{
    ExecPlan plan;
    for (const QString &a : args)
        plan.argStore.push_back(a.toLocal8Bit());
    for (QByteArray &a : plan.argStore)
        plan.argv.push_back(a.data());
    plan.argv.push_back(nullptr);
    plan.workDir = options.workDir.toLocal8Bit();
    plan.account = options.account;
    if (const ChildAccount *acc = options.account) {
        if (plan.workDir.isEmpty())
            plan.workDir = acc->home;
        int count = 64;
        plan.groups.resize(count);
        // With too small an array getgrouplist returns -1 and puts the needed number into count.
        // An account in 70 groups fails with 64, the array grows to 70 and the second call fills
        // it.
        if (getgrouplist(acc->name.constData(), acc->gid, plan.groups.data(), &count) < 0) {
            plan.groups.resize(count);
            getgrouplist(acc->name.constData(), acc->gid, plan.groups.data(), &count);
        }
        plan.groups.resize(count);
        // The '=' belongs to the prefix so that whole names are compared: "LANG=C" and a bare
        // "LANG" both give "LANG=", which drops "LANG=de" but keeps "LANGUAGE=de".
        QList<QByteArray> replaced{"HOME=", "USER=", "LOGNAME=", "SHELL="};
        for (const QByteArray &e : options.environment)
            replaced << (e.contains('=') ? e.left(e.indexOf('=') + 1) : e + '=');
        for (char **e = environ; *e; ++e) {
            bool skip = false;
            for (const QByteArray &r : replaced)
                skip = skip || std::strncmp(*e, r.constData(), size_t(r.size())) == 0;
            if (!skip)
                plan.envStore.emplace_back(*e);
        }
        plan.envStore.push_back("HOME=" + acc->home);
        plan.envStore.push_back("USER=" + acc->name);
        plan.envStore.push_back("LOGNAME=" + acc->name);
        plan.envStore.push_back("SHELL=" + (acc->shell.isEmpty() ? QByteArray("/bin/sh") : acc->shell));
        for (const QByteArray &e : options.environment)
            if (e.contains('='))
                plan.envStore.push_back(e);
        for (QByteArray &e : plan.envStore)
            plan.envp.push_back(e.data());
        plan.envp.push_back(nullptr);
    }
    return plan;
}

[[noreturn]] void failInChild(int reportFd)
{
    // Saved first because write may change errno. _exit skips the exit handlers and stdio buffers
    // copied from the parent.
    const int e = errno;
    (void)!::write(reportFd, &e, sizeof e);
    _exit(127);
}

// The child's side: standard handles, session, account, folder, exec.
[[noreturn]] void runChild(const ExecPlan &plan, int reportFd, int in, int out, int err, int watch)
{
    // A blocked signal mask and ignored signals survive exec, so both are reset here or the
    // program would start with ours.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        signal(sig, SIG_DFL);
    setsid();
    // dup2 gives the copy no close-on-exec flag, so it stays open in the program while the
    // original pipe end closes. A value of -1 leaves that standard handle as inherited.
    if ((in >= 0 && dup2(in, 0) < 0) || (out >= 0 && dup2(out, 1) < 0) || (err >= 0 && dup2(err, 2) < 0))
        failInChild(reportFd);
    // The watch end must outlive the exec, so its close-on-exec flag is cleared.
    if (watch >= 0 && fcntl(watch, F_SETFD, 0) < 0)
        failInChild(reportFd);
    if (const ChildAccount *acc = plan.account) {
        // The order matters: after setuid the process may no longer have the right to change its
        // groups.
        if (setgroups(plan.groups.size(), plan.groups.data()) < 0 || setgid(acc->gid) < 0 || setuid(acc->uid) < 0)
            failInChild(reportFd);
    }
    // Done after the change of account, so the folder is entered with that account's permissions.
    if (!plan.workDir.isEmpty() && chdir(plan.workDir.constData()) < 0)
        failInChild(reportFd);
    if (plan.account)
        execvpe(plan.argv[0], plan.argv.data(), const_cast<char **>(plan.envp.data()));
    else
        execvp(plan.argv[0], plan.argv.data());
    failInChild(reportFd);
}

// Waits for the report pipe to close (exec happened) or to carry an errno.
int readStartReport(int fd)
{
    // Reading nothing means that exec closed the last write end, which gives 0. If the program
    // does not exist, the child writes ENOENT and a full int arrives.
    int code = 0;
    ssize_t n;
    do
        n = ::read(fd, &code, sizeof code);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    return n == static_cast<ssize_t>(sizeof code) ? code : 0;
}

bool makePipe(int fds[2])
{
    // The flag is set as the pipe is made, so a fork in another thread cannot pass the ends on to
    // its program.
    return pipe2(fds, O_CLOEXEC) == 0;
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

namespace {

void takeAccount(const passwd &pw, ChildAccount &account)
{
    account.uid = pw.pw_uid;
    account.gid = pw.pw_gid;
    account.name = pw.pw_name;
    account.home = pw.pw_dir;
    account.shell = pw.pw_shell;
}

} // namespace

bool LookUpAccount(uid_t uid, ChildAccount &account)
{
    // The strings in pw point into buf, so takeAccount copies them before buf goes. An unknown id
    // is no error for getpwuid_r; it leaves found null.
    std::vector<char> buf(16384);
    passwd pw{}, *found = nullptr;
    if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found)
        return false;
    takeAccount(pw, account);
    return true;
}

bool LookUpAccount(const QString &name, ChildAccount &account)
{
    if (name.isEmpty())
        return false;
    std::vector<char> buf(16384);
    passwd pw{}, *found = nullptr;
    if (getpwnam_r(name.toLocal8Bit().constData(), &pw, buf.data(), buf.size(), &found) != 0 || !found)
        return false;
    takeAccount(pw, account);
    return true;
}

Child::~Child()
{
    closeFd(outFd_);
    closeFd(errFd_);
    closeFd(inFd_);
    closeFd(watchFd_);
    if (pid_ > 0 && !ended_) {
        // The thread may outlive this object, so it takes a copy of the pid.
        const pid_t pid = pid_;
        std::thread([pid] {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
}

int Child::Start(const QStringList &argv, const ChildOptions &options)
{
    if (argv.isEmpty() || argv.first().isEmpty())
        return EINVAL;
    const ExecPlan plan = makePlan(argv, options);
    int report[2], out[2] = {-1, -1}, err[2] = {-1, -1}, in[2] = {-1, -1}, watch[2] = {-1, -1};
    int devNull = -1;
    auto closeAll = [&] {
        for (int *p : {report, out, err, in, watch})
            for (int i = 0; i < 2; ++i)
                closeFd(p[i]);
        closeFd(devNull);
    };
    if (!makePipe(report))
        return errno;
    if ((options.capture && (!makePipe(out) || !makePipe(err))) || (options.feedInput && !makePipe(in))
        || (options.watchExec && !makePipe(watch))) {
        const int e = errno;
        closeAll();
        return e;
    }
    if (options.capture && !options.feedInput && (devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) < 0) {
        const int e = errno;
        closeAll();
        return e;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        const int e = errno;
        closeAll();
        return e;
    }
    if (pid == 0)
        runChild(plan, report[1], options.feedInput ? in[0] : devNull, out[1], err[1], watch[1]);
    // The parent's write ends must go before the report is read: while one is open here, neither
    // the report nor the output or watch pipes would ever show their end.
    closeFd(report[1]);
    closeFd(out[1]);
    closeFd(err[1]);
    closeFd(in[0]);
    closeFd(watch[1]);
    closeFd(devNull);
    pid_ = pid;
    const int code = readStartReport(report[0]);
    outFd_ = out[0];
    errFd_ = err[0];
    inFd_ = in[1];
    watchFd_ = watch[0];
    // Non-blocking reads let readPipe stop when a pipe is empty instead of waiting for more.
    for (int fd : {outFd_, errFd_})
        if (fd >= 0)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (code != 0) {
        // The child that reported an error exits at once, so this blocking wait is short and
        // leaves no zombie.
        reap(true);
        closeFd(outFd_);
        closeFd(errFd_);
        closeFd(inFd_);
        closeFd(watchFd_);
        pid_ = -1;
    }
    return code;
}

// Reads until the pipe is empty (EAGAIN ends the loop) or at its end, where closeFd sets fd to -1
// and so ends the loop.
void Child::readPipe(int &fd, QByteArray &into)
{
    char buf[65536];
    while (fd >= 0) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0)
            into.append(buf, n);
        else if (n == 0)
            closeFd(fd);
        else if (errno != EINTR)
            return;
    }
}

void Child::Drain()
{
    readPipe(outFd_, out_);
    readPipe(errFd_, err_);
}

bool Child::reap(bool block)
{
    // A collected pid must not be waited for again, since the system may give it to another
    // process.
    if (ended_ || pid_ <= 0)
        return ended_;
    int status = 0;
    pid_t r;
    do
        r = waitpid(pid_, &status, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == pid_) {
        ended_ = true;
        // A child that calls exit(3) gives 3; one killed by SIGKILL (9) gives 137.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return ended_;
}

bool Child::WaitForEnd(int ms)
{
    if (pid_ <= 0)
        return false;
    QElapsedTimer timer;
    timer.start();
    constexpr int kSlice = 20;
    while (!reap(false)) {
        // The end of the process does not itself wake poll, so waitpid is asked again at least
        // every 20 ms. With ms = 50 the waits are about 20, 20 and 10 ms; a negative ms keeps left
        // at 20 forever.
        const qint64 left = ms < 0 ? kSlice : ms - timer.elapsed();
        if (left <= 0)
            return false;
        pollfd fds[2];
        nfds_t n = 0;
        for (int fd : {outFd_, errFd_})
            if (fd >= 0)
                fds[n++] = {fd, POLLIN, 0};
        poll(fds, n, static_cast<int>(std::min<qint64>(left, kSlice)));
        Drain();
    }
    // Takes the output written between the last read and the exit.
    Drain();
    return true;
}

bool Child::WriteInput(const QByteArray &bytes)
{
    qsizetype done = 0;
    // The pipe is blocking and may take a part at a time, so done moves on until all bytes are
    // written.
    while (inFd_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(inFd_, bytes.constData() + done, bytes.size() - done);
        if (n > 0)
            done += n;
        else if (errno != EINTR)
            return false;
    }
    return inFd_ >= 0;
}

void Child::CloseInput()
{
    closeFd(inFd_);
}

bool Child::WaitForExecWatch(int ms)
{
    // True also after an earlier success, which closed the descriptor.
    if (watchFd_ < 0)
        return true;
    pollfd fd{watchFd_, POLLIN, 0};
    int r;
    do
        r = poll(&fd, 1, ms);
    while (r < 0 && errno == EINTR);
    // The pipe ends when its last holder closes it, so a child that dies also counts.
    if (r <= 0)
        return false;
    char c;
    if (::read(watchFd_, &c, 1) > 0) // nobody writes to it: data is no signal
        return false;
    closeFd(watchFd_);
    return true;
}

int StartDetached(const QStringList &argv, const QString &workDir)
{
    ChildOptions options;
    options.workDir = workDir;
    return StartDetached(argv, options);
}

int StartDetached(const QStringList &argv, const ChildOptions &options)
{
    if (argv.isEmpty() || argv.first().isEmpty())
        return EINVAL;
    const ExecPlan plan = makePlan(argv, options);
    int report[2];
    if (!makePipe(report))
        return errno;
    const pid_t middle = fork();
    if (middle < 0) {
        const int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        return e;
    }
    if (middle == 0) {
        // The intermediate process ends at once; its child is adopted by init.
        const pid_t pid = fork();
        // A failure of the second fork goes through the same report pipe as one of exec.
        if (pid < 0)
            failInChild(report[1]);
        if (pid == 0)
            runChild(plan, report[1], -1, -1, -1, -1);
        _exit(0);
    }
    ::close(report[1]);
    int status;
    // Collects the intermediate process; the report then comes from its child, which still holds
    // the write end until exec.
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    return readStartReport(report[0]);
}

} // namespace platform
