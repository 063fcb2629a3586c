#pragma once
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>

// Network shares ("\\computer\share\...") connected with the credentials of
// an access parameter, and the error texts the program shows and logs.
// Passwords never appear in a command line, a trace line or an error text.

// Connects \\computer\share (localName, a drive letter, has no counterpart
// here and is ignored). Credentials are used only when login and password
// are both given. error: empty on success (also for a share connected
// already under other credentials, which is traced as a warning),
// "(code n) message", or "EXTENDED_ERROR: [tool]:message" with the mount
// tool's own message.
void WNetConnect(const QString &localName, const QString &computer, const QString &share, const QString &login,
                 const QString &password, QString &error);
// Disconnects a share this program connected; one that it did not connect,
// or that is not connected, is no error. error: "Code=n, message".
void WNetDisconnect(const QString &computer, const QString &share, QString &error);

// Connects the share of a UNC path with the access parameter's login and
// password. ErrorText: empty on success, else the user's text (one line
// with errInOneString). A test connection is disconnected again.
void NetworkConnect(const QString &path, const QString &accessParam, bool errInOneString, QString &errorText,
                    bool isTestConnection);

// NetworkConnect off the calling thread. Made suspended (Create(true, ...))
// it starts with Resume(). The creator polls IsFinishedThread (or calls
// WaitForNetworkConnectThread), reads ErrorText and deletes the thread.
class TNetworkConnectThread : public QThread {
public:
    TNetworkConnectThread(bool suspended, const QString &fullpath, const QString &accessParam, bool errInOneString,
                          bool isTestConnection);
    ~TNetworkConnectThread() override;
    void Resume() { start(); }

    QString FullPath;
    QString AccessParam;
    bool err_in_one_string;
    bool IsTestConnection;
    std::atomic<bool> IsFinishedThread{false};
    QString ErrorText; // read it once IsFinishedThread is set

protected:
    void run() override { Execute(); }
    void Execute();
};

// Polls the thread every 5 ms until it has finished. On the application's
// main thread the events are processed meanwhile, without user input, so
// the windows stay painted while the share is tried.
void WaitForNetworkConnectThread(TNetworkConnectThread &thread);

// Connects the share of a UNC path before a scan or a wait, through the
// thread. A share that failed before in this run (its "\\computer\share",
// lower-cased, is in failedShares: whole share names compare) is not tried
// again; the warning then tells that the folder (mode 1) or file (mode 2)
// is skipped. A new failure gives the warning with the error and adds the
// share to failedShares. Paths that are not UNC are left alone.
void ConnectToShare(const QString &path, const QString &accessParam, int mode, QString &warning,
                    QStringList &failedShares);
