#pragma once
#include <QString>

// The external programs page without its widgets: the group of the program
// run before the task and the group of the one run after it.

// The wait choice of a group.
enum ProgramWait { pwNone = -1, pwWaitEnd = 0, pwWaitMax = 1, pwNoWait = 2 };

// The window state every program runs with: the page offers no other.
inline const QString kProgramWindowState = QStringLiteral("HIDE");

struct TProgramChoices {
    bool Before = true;   // the group before the task (it has the break options)
    bool Execute = false; // the group's run box
    bool OtherUser = false;
    int Wait = pwWaitEnd;
    bool Pause = false;
    bool BreakIfExitCode = false;
};

struct TProgramControlStates {
    // Command line with its label and "...", the account choice, the wait
    // choice, the pause box and (before) the break-if-not-started box.
    bool Group = false;
    bool Account = false;          // user and password with their labels
    bool WaitSecondsShown = false; // seconds spin and label
    bool ExitCodeOption = false;   // before only
    bool ExitCodeValues = false;   // operator and code
    bool PauseSeconds = false;     // seconds spin and label
    bool WindowStateEnabled = false;
    QString WindowState = kProgramWindowState;
};
TProgramControlStates ProgramControlStates(const TProgramChoices &choices);

// What a program file chosen for a command line writes into it. A desktop
// entry (".desktop", any case) stands for the program it starts: the
// target, quoted and followed by its arguments when it has any. With
// toVolume the program's path takes its volume-label form; Warning is set
// when it has no volume name then (the command line is written anyway).
// file and the result are program path forms.
struct TAppFileCommand {
    QString CommandLine;
    QString Warning;
};
TAppFileCommand AppFileCommandLine(const QString &file, bool toVolume);
