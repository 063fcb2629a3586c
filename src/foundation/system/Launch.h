#pragma once
#include <QString>
#include <QStringList>

// Starting programs and opening files and addresses. Results are 0 or an
// errno-style code whose text MySysErrorMessage gives. No shell is involved:
// names and parameters reach the program exactly as given. Window handles
// and show values are accepted for the callers' sake and have no effect.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// Verbs: "open" (or empty) starts a program file with the parameters (split
// as SplitCommandLine does) and opens any other file or an address with the
// desktop's opener; "runas" starts the program elevated (Elevation.h). Any
// other verb gives EINVAL. A file that is not an address is mapped to its
// host path; directory is the program's working folder.
int Flintrock_ShellExecuteEx(void *window, const QString &verb, const QString &file, const QString &parameters,
                             const QString &directory, int show);
// Starts the command line (SplitCommandLine) detached from this process.
// An empty command line raises EAssertionFailed.
int Flintrock_CreateProcess(const QString &commandLine, int show);
// The same for a program that may run elevated for another user: under
// pkexec the command line starts as the invoking user (with that user's
// runtime folder, in the program's folder), never as the superuser; EPERM
// when pkexec named no account of this system.
int Flintrock_CreateProcessAsInvokingUser(const QString &commandLine, int show);
// A file with execute permission is started; any other is opened by the desktop.
int FlintrockExec(void *window, const QString &file, int show);
// Opens an http or https address in the browser (blanks written "%20").
// Any other text, and a failure, is reported in an error box: a configured
// or received text never starts a local program.
void OpenURLInBrowser(const QString &url);
// True when the elevated program started (a refusal is false).
bool RunAsAdministrator(void *window, const QString &file, const QString &parameters);

// The desktop's opener of files and addresses; tests put a recorder there.
struct LaunchPrograms {
    QString desktopOpener = QStringLiteral("xdg-open");
};
LaunchPrograms &LaunchProgramsRef();
