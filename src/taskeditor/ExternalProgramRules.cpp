/*
 * Works out which controls of a program group are usable from the choices made in it, and turns a
 * chosen program file into a command line. Neither function keeps state.
 */
#include "taskeditor/ExternalProgramRules.h"

#include "foundation/files/VolumePaths.h"
#include "foundation/system/Shortcuts.h"
#include "foundation/text/Translate.h"

#include <QFileInfo>

TProgramControlStates ProgramControlStates(const TProgramChoices &c)
{
    TProgramControlStates s;
    s.Group = c.Execute;
    s.Account = c.Execute && c.OtherUser;
    s.WaitSecondsShown = c.Execute && c.Wait == pwWaitMax;
    // Only the two waiting choices offer the exit code options; pwNone and pwNoWait switch them
    // off, and the code values with them.
    s.ExitCodeOption = c.Before && c.Execute && (c.Wait == pwWaitEnd || c.Wait == pwWaitMax);
    s.ExitCodeValues = s.ExitCodeOption && c.BreakIfExitCode;
    s.PauseSeconds = c.Execute && c.Pause;
    return s;
}

TAppFileCommand AppFileCommandLine(const QString &file, bool toVolume)
{
    QString program = file, arguments;
    if (QFileInfo(file).suffix().toLower() == QLatin1String("desktop")) {
        QString target, args;
        // An entry that names no program keeps the entry file itself.
        if (GetShortcutInfo(file, target, args)) {
            program = target;
            arguments = args;
        }
    }
    TAppFileCommand out;
    if (toVolume) {
        program = NormalToVolume(program);
        if (!program.startsWith(QLatin1Char('<')))
            out.Warning = Tr(QStringLiteral("[996]Имя диска не задано."));
    }
    // A target D:\run with the arguments -q becomes "D:\run" -q; without arguments the path is
    // written unquoted.
    out.CommandLine = arguments.isEmpty() ? program : QLatin1Char('"') + program + QStringLiteral("\" ") + arguments;
    return out;
}
