/*
 * Starts a program with administrator rights and turns an early refusal into an error code. The
 * name is resolved to an absolute file before anything runs; then the superuser's direct start or
 * pkexec takes over.
 */
#include "foundation/system/Elevation.h"

#include "foundation/diagnostics/InstallSettings.h"
#include "platform/ChildProcess.h"
#include "platform/SystemCodes.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <unistd.h>

ElevationOptions &ElevationOptionsRef()
{
    static ElevationOptions options;
    return options;
}

QString PkexecPath()
{
    return InstallSetting(QStringLiteral("PkexecPath"), QStringLiteral("/usr/bin/pkexec"));
}

int StartElevated(const QString &hostProgram, const QStringList &args, const QString &hostWorkDir)
{
    QString program = hostProgram;
    if (!program.contains(QLatin1Char('/')))
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty() || !QFileInfo(program).isFile())
        return ENOENT;
    program = QFileInfo(program).absoluteFilePath();
    if (::geteuid() == 0 && ElevationOptionsRef().directWhenSuperuser)
        return platform::StartDetached(QStringList{program} + args, hostWorkDir);

    platform::Child pkexec;
    platform::ChildOptions options;
    options.workDir = hostWorkDir;
    options.watchExec = true;
    if (const int code = pkexec.Start(QStringList{PkexecPath(), program} + args, options))
        return code;
    // No time limit here, because the user may take any time to answer the authorisation; only the
    // wait for the exit status below is bounded.
    pkexec.WaitForExecWatch(-1);
    if (pkexec.WaitForEnd(ElevationOptionsRef().refusalWaitMs)) {
        if (pkexec.ExitCode() == 126)
            return platform::kErrorCancelled;
        if (pkexec.ExitCode() == 127)
            return EACCES;
    }
    // Still running, or ended with any other status, counts as started: a program that quickly
    // exits with 3 gives 0.
    return 0;
}
