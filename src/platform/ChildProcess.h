#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace platform {

// An account a child process runs under: its ids, its supplementary groups
// (looked up by name) and its home folder.
struct ChildAccount {
    uid_t uid = 0;
    gid_t gid = 0;
    QByteArray name;
    QByteArray home;
    QByteArray shell;
};
// The account of that name in the password database; false when unknown.
bool LookUpAccount(const QString &name, ChildAccount &account);
bool LookUpAccount(uid_t uid, ChildAccount &account);

struct ChildOptions {
    QString workDir;                       // empty: the caller's (the account's home with an account)
    bool capture = false;                  // standard output and error into pipes
    bool feedInput = false;                // standard input from a pipe (else /dev/null when capturing)
    const ChildAccount *account = nullptr; // ids, groups, HOME, USER, LOGNAME and SHELL of that account
    bool watchExec = false;                // see WaitForExecWatch
    // With an account: "NAME=value" sets a variable of the child's
    // environment, a bare "NAME" removes it.
    QList<QByteArray> environment;
};

// One child process, started by fork and exec without a shell: the
// argument vector reaches the program as given. The child gets a session
// of its own, default signal handling and no descriptors of ours beyond the
// three standard ones (and the watch pipe).
class Child {
public:
    Child() = default;
    // Closes the pipes. A child still running is left running; a
    // background thread collects its exit so that it leaves no zombie.
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // 0, or the errno of a failed start (of fork, of the account change or
    // of exec, reported back through a close-on-exec pipe). argv[0] is the
    // program: a path, or a name looked up in PATH.
    int Start(const QStringList &argv, const ChildOptions &options);

    // Waits up to ms milliseconds (-1: without limit) for the child's end,
    // reading its output meanwhile so that a chatty child never blocks.
    bool WaitForEnd(int ms);
    bool Ended() const { return ended_; }
    // The exit status, 128 + the signal number for a killed child.
    int ExitCode() const { return exitCode_; }
    pid_t Pid() const { return pid_; }

    // Reads what the output pipes hold now, without waiting.
    void Drain();
    const QByteArray &Output() const { return out_; }
    const QByteArray &Errors() const { return err_; }
    void ClearOutput() { out_.clear(); }
    // Writes to the child's standard input (feedInput); false when it is closed.
    bool WriteInput(const QByteArray &bytes);
    void CloseInput();

    // With watchExec the child holds one end of a pipe across its exec. A
    // launcher in between that starts the real program with all further
    // descriptors closed on exec (as pkexec does) closes it when that
    // program starts, and so does its own end. Waits up to ms (-1: without
    // limit) for that; true when it happened.
    bool WaitForExecWatch(int ms);

private:
    void readPipe(int &fd, QByteArray &into);
    bool reap(bool block);

    pid_t pid_ = -1;
    int outFd_ = -1, errFd_ = -1, inFd_ = -1, watchFd_ = -1;
    bool ended_ = false;
    int exitCode_ = 0;
    QByteArray out_, err_;
};

// Starts a program that outlives this process and never becomes a zombie of
// it (started through an intermediate process that ends at once); 0 or errno.
int StartDetached(const QStringList &argv, const QString &workDir = QString());
// The same with the options of a child (the pipes are not used).
int StartDetached(const QStringList &argv, const ChildOptions &options);

} // namespace platform
