/*
 * Connects network shares and later undoes the connections it made itself. ConnectShare first
 * looks for a connection of its own, then for a folder that the share table already reaches, and
 * otherwise turns to the test table, the desktop's gio tool or a CIFS mount, in that order. A
 * success is recorded in ownConnections, from which DisconnectShare picks the matching way back;
 * the record goes once the unmount has worked. Folders from the test table or a CIFS mount are
 * also handed to the share table, so that paths on the share resolve.
 */
#include "platform/ShareConnect.h"

#include "platform/ChildProcess.h"
#include "platform/RuntimeDir.h"
#include "platform/ShareTable.h"
#include "platform/SystemCodes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace platform {

namespace {

// How a connection was made, which decides how DisconnectShare undoes it: Table needs no tool,
// Desktop needs gio and Cifs needs umount.
enum class MountKind { Table, Desktop, Cifs };

constexpr int kMountedFolderPollMs = 20;

struct OwnConnection {
    MountKind kind = MountKind::Table;
    // Empty when the share was connected without credentials.
    QString login;
    QString mountPoint; // CIFS: the folder we made
};

// Held just for look-ups and changes of the map, not while a mount tool runs, and released before
// the share table's own lock is taken.
QMutex ownLock;
QHash<QString, OwnConnection> ownConnections; // key: "\\computer\share" lower-cased; guarded by ownLock

QString uncOf(const QString &computer, const QString &share)
{
    return QStringLiteral("\\\\") + computer + QLatin1Char('\\') + share;
}

QString smbUrl(const QString &computer, const QString &share)
{
    return QStringLiteral("smb://") + QString::fromLatin1(QUrl::toPercentEncoding(computer)) + QLatin1Char('/')
        + QString::fromLatin1(QUrl::toPercentEncoding(share));
}

QString oneLine(const QByteArray &bytes)
{
    // Tools may report over several lines; simplified() turns each run of white space, line breaks
    // included, into one space.
    return QString::fromLocal8Bit(bytes).simplified();
}

ShareConnectResult extended(const QString &provider, const QString &message)
{
    return {kErrorExtendedError, provider, message};
}

bool hasDesktopSession()
{
    // A bus address in the environment is enough; without one, the socket "bus" in the user's
    // runtime folder counts as a sign of a session.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

void splitDomain(const QString &login, QString &user, QString &domain)
{
    // The first backslash separates: "CORP\ann" gives user "ann" and domain "CORP", while plain
    // "ann" leaves the domain empty.
    const qsizetype sep = login.indexOf(QLatin1Char('\\'));
    user = sep < 0 ? login : login.mid(sep + 1);
    domain = sep < 0 ? QString() : login.left(sep);
}

// "gio mount" asks for user, domain and password on its standard output
// ("User [root]: ", "Domain [WORKGROUP]: ", "Password: ") and reads each
// answer from its standard input; the prompts are answered as they come,
// each once: a prompt that comes again means the answers were refused, and
// closing its input makes gio give up.
ShareConnectResult mountInDesktop(const QString &computer, const QString &share, const QString &login,
                                  const QString &password)
{
    QStringList args{QStringLiteral("gio"), QStringLiteral("mount")};
    if (login.isEmpty())
        args << QStringLiteral("--anonymous");
    args << smbUrl(computer, share);
    Child gio;
    ChildOptions options;
    options.capture = true;
    options.feedInput = true;
    if (const int code = gio.Start(args, options))
        return {code, {}, {}};
    QString user, domain;
    splitDomain(login, user, domain);
    QElapsedTimer timer;
    timer.start();
    // Length of the output already dealt with; the text after it is what gio has printed since the
    // last answer.
    qsizetype answered = 0;
    QSet<QByteArray> asked;
    while (!gio.WaitForEnd(50)) {
        if (timer.elapsed() > ShareMountTimingsRef().mountToolMs) {
            kill(gio.Pid(), SIGTERM);
            gio.WaitForEnd(2000);
            return extended(QStringLiteral("gio"), QStringLiteral("no answer from the mount tool"));
        }
        const QByteArray pending = gio.Output().mid(answered);
        // A prompt ends in a colon once trailing spaces are cut. Anything else is unfinished or
        // plain output, so the loop waits for more.
        if (!pending.trimmed().endsWith(':'))
            continue;
        const char *prompt = pending.contains("Password") ? "Password"
            : pending.contains("Domain")                  ? "Domain"
            : pending.contains("User")                    ? "User"
                                                          : nullptr;
        // Unknown text that ends in a colon stays pending and is looked at again together with
        // what follows it.
        if (!prompt)
            continue;
        // Moved on before the repeat check, so that a refused prompt is not found again while gio
        // is ending.
        answered = gio.Output().size();
        if (asked.contains(prompt)) { // asked again: the answers were refused
            gio.CloseInput();
            continue;
        }
        asked << prompt;
        // The first letter tells the three prompts apart. Without a domain, that prompt is
        // answered by an empty line.
        const QString &answer = prompt[0] == 'P' ? password : prompt[0] == 'D' ? domain : user;
        gio.WriteInput(answer.toLocal8Bit() + '\n');
    }
    if (gio.ExitCode() != 0) {
        QString message = oneLine(gio.Errors());
        // A tool that fails without a word still gives the user something to go by.
        if (message.isEmpty())
            message = QStringLiteral("exit code %1").arg(gio.ExitCode());
        return extended(QStringLiteral("gio"), message);
    }
    return {};
}

QString mountFolderName(const QString &computer, const QString &share)
{
    // Turns the names into a single folder name: "srv" and "my docs$" give "srv_my_docs_". Slashes
    // are replaced, and the joining underscore means the result can't be "." or "..".
    QString name = computer + QLatin1Char('_') + share;
    for (QChar &c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_') && c != QLatin1Char('.'))
            c = QLatin1Char('_');
    return name;
}

// A CIFS mount below the runtime folder; the credentials file is owner-only
// and removed as soon as mount has read it.
ShareConnectResult mountCifs(const QString &computer, const QString &share, const QString &login,
                             const QString &password, QString &mountPoint)
{
    // Comes before anything is created, since both the mount folder and the credentials file live
    // below the runtime folder. A text that is not empty is the reason for refusal.
    const QString check = CheckRuntimeDir();
    if (!check.isEmpty())
        return extended(QStringLiteral("mount.cifs"), check);
    mountPoint = RuntimeDir() + QStringLiteral("/shares/") + mountFolderName(computer, share);
    if (!QDir().mkpath(mountPoint))
        return {errno ? errno : EACCES, {}, {}};
    // The mounted files are to belong to the real user and group of this process.
    QStringList options{QStringLiteral("uid=%1").arg(::getuid()), QStringLiteral("gid=%1").arg(::getgid())};
    QByteArray credFile;
    if (!login.isEmpty()) {
        // mkstemp replaces the six X in place, so credFile holds the real file name afterwards. It
        // stays empty for a guest mount, which the clean-up below relies on.
        credFile = QFile::encodeName(RuntimeDir() + QStringLiteral("/cifs-credentials-XXXXXX"));
        const int fd = mkstemp(credFile.data()); // mode 0600
        if (fd < 0)
            return {errno, {}, {}};
        QString user, domain;
        splitDomain(login, user, domain);
        // The file has one "key=value" per line, which is why ConnectShare refuses values with
        // line breaks.
        QByteArray text = "username=" + user.toLocal8Bit() + "\npassword=" + password.toLocal8Bit() + '\n';
        if (!domain.isEmpty())
            text += "domain=" + domain.toLocal8Bit() + '\n';
        // A short write counts as a failure too, as mount would otherwise read a cut password.
        const bool written = ::write(fd, text.constData(), text.size()) == text.size();
        // Clears the buffer that held the password before it is freed; it must come after the
        // write.
        text.fill('\0');
        ::close(fd);
        if (!written) {
            ::unlink(credFile.constData());
            return {EIO, {}, {}};
        }
        options << QStringLiteral("credentials=") + QFile::decodeName(credFile);
    } else {
        options << QStringLiteral("guest");
    }
    Child mount;
    ChildOptions childOptions;
    childOptions.capture = true;
    const QString source = QStringLiteral("//") + computer + QLatin1Char('/') + share;
    int code = mount.Start({QStringLiteral("mount"), QStringLiteral("-t"), QStringLiteral("cifs"),
                            QStringLiteral("-o"), options.join(QLatin1Char(',')), source, mountPoint},
                           childOptions);
    // Past the time limit the tool is asked to end and gets two more seconds; Ended() below then
    // tells whether it did.
    if (code == 0 && !mount.WaitForEnd(ShareMountTimingsRef().mountToolMs)) {
        kill(mount.Pid(), SIGTERM);
        mount.WaitForEnd(2000);
    }
    // Reached whether the tool failed to start, ran out of time or finished, so the password file
    // does not outlive the attempt. It must not move above the wait, because mount reads the file
    // while it runs.
    if (!credFile.isEmpty())
        ::unlink(credFile.constData());
    if (code != 0)
        return {code, {}, {}};
    if (!mount.Ended() || mount.ExitCode() != 0) {
        // rmdir takes away an empty folder and nothing else, so files in it cannot be lost here.
        QDir().rmdir(mountPoint);
        const QString message = oneLine(mount.Errors() + mount.Output());
        return extended(QStringLiteral("mount.cifs"),
                        message.isEmpty() ? QStringLiteral("exit code %1").arg(mount.ExitCode()) : message);
    }
    return {};
}

ShareConnectResult connectFromTable(const QList<ConnectableShare> &table, const QString &unc, const QString &login,
                                    const QString &password, QString &hostRoot)
{
    // The first entry with the name decides. An entry without a login accepts whatever was given;
    // otherwise the login is compared without regard to case and the password exactly.
    for (const ConnectableShare &s : table) {
        if (s.uncName.compare(unc, Qt::CaseInsensitive) != 0)
            continue;
        if (!s.login.isEmpty()
            && (login.compare(s.login, Qt::CaseInsensitive) != 0 || password != s.password))
            return {EACCES, {}, {}};
        hostRoot = s.hostRoot;
        return {};
    }
    return {kErrorNoNetOrBadPath, {}, {}};
}

// Declared ahead because waitForDesktopFolder uses it to undo a mount.
int runShareTool(const QStringList &args, QString &message);

// The desktop's mount tool ends before the share's folder is there (the
// desktop's file service makes it a moment later): the share counts as
// connected only once the folder can be reached. A folder that does not
// come within the bound fails the connection, and the mount is undone.
ShareConnectResult waitForDesktopFolder(const QString &computer, const QString &share)
{
    const QString unc = uncOf(computer, share);
    QElapsedTimer waited;
    waited.start();
    // Each round looks the share up afresh. With the default limit of 10000 ms and a pause of 20
    // ms that makes up to about 500 looks, and at least one even with a limit of 0.
    while (ShareToHostPath(unc).isEmpty()) {
        if (waited.elapsed() >= ShareMountTimingsRef().mountedFolderMs) {
            // The result of the undo is dropped: the caller is to learn of the folder that did not
            // appear.
            QString ignored;
            runShareTool({QStringLiteral("gio"), QStringLiteral("mount"), QStringLiteral("-u"), smbUrl(computer, share)},
                         ignored);
            return extended(QStringLiteral("gio"), QStringLiteral("the folder of the mounted share did not appear"));
        }
        QThread::msleep(kMountedFolderPollMs);
    }
    return {};
}

// Runs a tool that asks nothing. Gives 0, the code of a failed start, or kErrorExtendedError with
// the tool's output in message; a tool still running at the time limit counts as failed.
int runShareTool(const QStringList &args, QString &message)
{
    Child tool;
    ChildOptions options;
    options.capture = true;
    if (const int code = tool.Start(args, options))
        return code;
    tool.WaitForEnd(ShareMountTimingsRef().mountToolMs);
    if (tool.Ended() && tool.ExitCode() == 0)
        return 0;
    message = oneLine(tool.Errors() + tool.Output());
    return kErrorExtendedError;
}

} // namespace

ShareMountTimings &ShareMountTimingsRef()
{
    // One instance for the whole process, handed out by reference, so a changed value counts from
    // the next time it is read.
    static ShareMountTimings timings;
    return timings;
}

QList<ConnectableShare> ParseConnectableShares(const QString &text)
{
    // For "\\srv\docs=/tmp/docs|ann|pw" the first "=" ends the name and "|" parts the rest into
    // folder, login and password. Missing parts become empty strings, so "\\srv\pub=/tmp/pub" has
    // no login. Entries without a leading "\\" or an absolute folder are dropped.
    QList<ConnectableShare> shares;
    for (const QString &entry : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq < 0 || !entry.startsWith(QLatin1String("\\\\")))
            continue;
        const QStringList parts = entry.mid(eq + 1).split(QLatin1Char('|'));
        ConnectableShare s{entry.left(eq), parts.value(0), parts.value(1), parts.value(2)};
        if (s.hostRoot.startsWith(QLatin1Char('/')))
            shares.append(s);
    }
    return shares;
}

ShareConnectResult ConnectShare(const QString &computer, const QString &share, const QString &login,
                                const QString &password)
{
    // Answers and credential lines end at a line break: none may hide in a value.
    for (const QString &value : {computer, share, login, password})
        if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
            return {EINVAL, {}, {}};
    const QString unc = uncOf(computer, share);
    const QString key = unc.toLower();
    // A login without a password, or a password without a login, is treated as no credentials at
    // all.
    const bool withCredentials = !login.isEmpty() && !password.isEmpty();
    const QString user = withCredentials ? login : QString();
    {
        QMutexLocker lock(&ownLock);
        const auto own = ownConnections.constFind(key);
        // Connecting again succeeds without a second mount, provided that no credentials are given
        // or the login is the one in use; another login is a conflict.
        if (own != ownConnections.constEnd())
            return !withCredentials || own->login.compare(user, Qt::CaseInsensitive) == 0
                ? ShareConnectResult{}
                : ShareConnectResult{kErrorSessionCredentialConflict, {}, {}};
    }
    const QString tableText = qEnvironmentVariable("VARNOK_CONNECTABLE_SHARES");
    const QList<ConnectableShare> table = ParseConnectableShares(tableText);
    const bool listed = std::any_of(table.begin(), table.end(), [&](const ConnectableShare &s) {
        return s.uncName.compare(unc, Qt::CaseInsensitive) == 0;
    });
    // The login behind a folder reached by other means is unknown here, so given credentials are
    // reported as a conflict. Listed shares go on, so that connectFromTable can check their
    // credentials.
    if (!listed && !ShareToHostPath(unc).isEmpty())
        return withCredentials ? ShareConnectResult{kErrorSessionCredentialConflict, {}, {}} : ShareConnectResult{};

    OwnConnection own;
    own.login = user;
    ShareConnectResult result;
    QString hostRoot;
    // The variable replaces mounting as soon as it holds any text, even if no entry in it is
    // valid; the share is then reported as not found.
    if (!tableText.isEmpty()) {
        own.kind = MountKind::Table;
        result = connectFromTable(table, unc, user, withCredentials ? password : QString(), hostRoot);
    } else if (hasDesktopSession()) {
        own.kind = MountKind::Desktop;
        result = mountInDesktop(computer, share, user, withCredentials ? password : QString());
        if (result.code == 0)
            result = waitForDesktopFolder(computer, share);
    } else if (::geteuid() == 0) {
        own.kind = MountKind::Cifs;
        result = mountCifs(computer, share, user, withCredentials ? password : QString(), own.mountPoint);
        hostRoot = own.mountPoint;
    } else {
        return extended(QStringLiteral("mount"), QStringLiteral("no desktop session to mount the share in"));
    }
    // A failed attempt leaves no record, so it can simply be repeated.
    if (result.code != 0)
        return result;
    // Empty after a desktop mount: the share table finds those folders by itself among the GVfs
    // mounts.
    if (!hostRoot.isEmpty())
        AddConnectedShare({unc, hostRoot});
    QMutexLocker lock(&ownLock);
    ownConnections.insert(key, own);
    return {};
}

int DisconnectShare(const QString &computer, const QString &share, bool force, QString &message)
{
    message.clear();
    const QString unc = uncOf(computer, share);
    OwnConnection own;
    {
        QMutexLocker lock(&ownLock);
        const auto it = ownConnections.constFind(unc.toLower());
        if (it == ownConnections.constEnd())
            return kErrorNotConnected;
        // Copied, so that the lock can be released before a tool runs that may take up to the
        // mount limit.
        own = *it;
    }
    // Stays 0 for a table connection, which has nothing to unmount.
    int code = 0;
    if (own.kind == MountKind::Desktop) {
        QStringList args{QStringLiteral("gio"), QStringLiteral("mount"), QStringLiteral("-u")};
        if (force)
            args << QStringLiteral("-f");
        code = runShareTool(args << smbUrl(computer, share), message);
    } else if (own.kind == MountKind::Cifs) {
        // With "-l" umount detaches the folder at once and finishes when it is no longer busy.
        QStringList args{QStringLiteral("umount")};
        if (force)
            args << QStringLiteral("-l");
        code = runShareTool(args << own.mountPoint, message);
        if (code == 0)
            QDir().rmdir(own.mountPoint);
    }
    // After a failed unmount both records stay, so the share still counts as connected and can be
    // disconnected again.
    if (code != 0)
        return code;
    RemoveConnectedShare(unc);
    QMutexLocker lock(&ownLock);
    ownConnections.remove(unc.toLower());
    return 0;
}

} // namespace platform
