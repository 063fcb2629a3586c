#include "foundation/system/Launch.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/system/CommandLine.h"
#include "foundation/system/Elevation.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"
#include "platform/ChildProcess.h"

#include <QDir>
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
    if (open && isWebAddress(file))
        return openWithDesktop(file);
    const QString hostDir = directory.isEmpty() ? QString() : ProgramHostPath(directory);
    const QString hostFile = absoluteHostFile(file, hostDir);
    const QStringList args = SplitCommandLine(parameters);
    if (runas)
        return StartElevated(hostFile, args, hostDir);
    if (isProgramFile(hostFile))
        return platform::StartDetached(QStringList{hostFile} + args, hostDir);
    if (!QFileInfo::exists(hostFile))
        return ENOENT;
    return openWithDesktop(hostFile);
}

int Flintrock_CreateProcess(const QString &commandLine, int)
{
    if (commandLine.trimmed().isEmpty())
        throw EAssertionFailed(QStringLiteral("Flintrock_CreateProcess: empty command line"));
    QStringList args = SplitCommandLine(commandLine);
    args[0] = ProgramHostPath(args[0]);
    return platform::StartDetached(args);
}

int FlintrockExec(void *window, const QString &file, int show)
{
    const QString hostFile = absoluteHostFile(file, QString());
    if (isProgramFile(hostFile))
        return platform::StartDetached({hostFile});
    return Flintrock_ShellExecuteEx(window, QStringLiteral("open"), file, QString(), QString(), show);
}

void OpenURLInBrowser(const QString &url)
{
    QString address = url;
    address.replace(QLatin1Char(' '), QLatin1String("%20"));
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
    return Flintrock_ShellExecuteEx(window, QStringLiteral("runas"), file, parameters, QString(), SW_SHOWNORMAL) == 0;
}
