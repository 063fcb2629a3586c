/*
 * Starts programs and opens files and addresses, choosing between a direct start, an elevated one
 * and the desktop's opener. Flintrock_ShellExecuteEx makes that choice, and FlintrockExec,
 * OpenURLInBrowser and RunAsAdministrator lead into it. The two functions that take a whole
 * command line bypass it and start the program detached, one of them under the account that called
 * pkexec. Failures come back as codes, except that an empty command line raises and
 * OpenURLInBrowser shows a box.
 */
#include "foundation/system/Launch.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/system/CommandLine.h"
#include "foundation/system/Elevation.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"
#include "platform/ChildProcess.h"
#include "platform/RuntimeDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>

namespace {

bool isWebAddress(const QString &text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The host path of a file to start or open, absolute (against the working
// folder), so that it can never be taken for an option of a helper.
QString absoluteHostFile(const QString &file, const QString &hostDir)
{
    const QString host = ProgramHostPath(file);
    // Only a bare name is searched in PATH, and a hit there wins over a file of that name in the
    // working folder. Without a hit, "notes.txt" with the folder "/srv/data" becomes
    // "/srv/data/notes.txt".
    if (!host.contains(QLatin1Char('/'))) {
        const QString found = QStandardPaths::findExecutable(host);
        if (!found.isEmpty())
            return found;
    }
    return QDir(hostDir.isEmpty() ? QDir::currentPath() : hostDir).absoluteFilePath(host);
}

bool isProgramFile(const QString &hostPath)
{
    const QFileInfo info(hostPath);
    // isFile is needed because folders usually carry the execute permission too; they must go to
    // the desktop's opener.
    return info.isFile() && info.isExecutable();
}

int openWithDesktop(const QString &target)
{
    return platform::StartDetached({LaunchProgramsRef().desktopOpener, target});
}

} // namespace

LaunchPrograms &LaunchProgramsRef()
{
    static LaunchPrograms programs;
    return programs;
}

int Flintrock_ShellExecuteEx(void *, const QString &verb, const QString &file, const QString &parameters,
                             const QString &directory, int)
{
    if (file.isEmpty())
        return EINVAL;
    const bool open = verb.isEmpty() || verb.compare(QLatin1String("open"), Qt::CaseInsensitive) == 0;
    const bool runas = verb.compare(QLatin1String("runas"), Qt::CaseInsensitive) == 0;
    if (!open && !runas)
        return EINVAL;
    // Must come before the path mapping, which would join an address to the working folder as if
    // it were a relative file name.
    if (open && isWebAddress(file))
        return openWithDesktop(file);
    const QString hostDir = directory.isEmpty() ? QString() : ProgramHostPath(directory);
    const QString hostFile = absoluteHostFile(file, hostDir);
    const QStringList args = SplitCommandLine(parameters);
    // Comes before the checks for a program file, so a missing file is reported by StartElevated,
    // and "runas" never falls through to the desktop's opener.
    if (runas)
        return StartElevated(hostFile, args, hostDir);
    if (isProgramFile(hostFile))
        return platform::StartDetached(QStringList{hostFile} + args, hostDir);
    if (!QFileInfo::exists(hostFile))
        return ENOENT;
    return openWithDesktop(hostFile);
}

namespace {

// The program and its arguments of a command line, the program as a host path.
QStringList commandArguments(const QString &commandLine)
{
    // A blank text would split into an empty list, and args[0] below needs at least one element.
    if (commandLine.trimmed().isEmpty())
        throw EAssertionFailed(QStringLiteral("Flintrock_CreateProcess: empty command line"));
    QStringList args = SplitCommandLine(commandLine);
    args[0] = ProgramHostPath(args[0]);
    return args;
}

} // namespace

int Flintrock_CreateProcess(const QString &commandLine, int)
{
    return platform::StartDetached(commandArguments(commandLine));
}

int Flintrock_CreateProcessAsInvokingUser(const QString &commandLine, int show)
{
    const platform::PkexecCallerInfo caller = platform::PkexecCaller();
    // Without elevation, or when the invoking user is the superuser, there are no rights to give
    // up and the plain start is enough.
    if (!caller.elevated || (caller.known && caller.uid == 0))
        return Flintrock_CreateProcess(commandLine, show);
    platform::ChildAccount account;
    // An unknown caller ends here instead of falling back to the plain start, which would run the
    // program with the elevated rights.
    if (!caller.known || !platform::LookUpAccount(caller.uid, account))
        return EPERM;
    const QStringList args = commandArguments(commandLine);
    platform::ChildOptions options;
    // options only points to account, so account must live until StartDetached has been called.
    options.account = &account;
    options.workDir = QFileInfo(args[0]).absolutePath();
    // the user's own session folder, or none: the program then finds the same one itself
    const QString runtime = platform::RuntimeDir();
    // A folder such as "/run/user/1000" is passed on with its value; one elsewhere leaves just the
    // variable's name in the list.
    options.environment = {"PKEXEC_UID", runtime.startsWith(QLatin1String("/run/user/"))
                                             ? "XDG_RUNTIME_DIR=" + QFile::encodeName(runtime)
                                             : QByteArray("XDG_RUNTIME_DIR")};
    return platform::StartDetached(args, options);
}

int FlintrockExec(void *window, const QString &file, int show)
{
    const QString hostFile = absoluteHostFile(file, QString());
    if (isProgramFile(hostFile))
        return platform::StartDetached({hostFile});
    // Passes the name as it was given, not hostFile: an address would otherwise arrive joined to
    // the current folder and no longer be recognised.
    return Flintrock_ShellExecuteEx(window, QStringLiteral("open"), file, QString(), QString(), show);
}

void OpenURLInBrowser(const QString &url)
{
    QString address = url;
    address.replace(QLatin1Char(' '), QLatin1String("%20"));
    // This test also guarantees that the call below takes the address branch and never reaches the
    // one that starts program files.
    if (!isWebAddress(address)) {
        ErrorBox(Format(Tr(QStringLiteral("[9060]Адрес \"%s\" не является веб-адресом (http или https).")), url));
        return;
    }
    const int code = Flintrock_ShellExecuteEx(nullptr, QStringLiteral("open"), address, QString(), QString(),
                                              SW_SHOWNORMAL);
    if (code != 0)
        ErrorBox(MySysErrorMessage(code));
}

bool RunAsAdministrator(void *window, const QString &file, const QString &parameters)
{
    // The code is reduced to yes or no and no message is shown, so a caller cannot tell a
    // dismissed authorisation from a missing program.
    return Flintrock_ShellExecuteEx(window, QStringLiteral("runas"), file, parameters, QString(), SW_SHOWNORMAL) == 0;
}
