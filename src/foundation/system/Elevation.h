#pragma once
#include <QString>
#include <QStringList>

// Starting a program with administrator rights. The superuser starts it
// directly; anybody else through pkexec, whose path is the installation
// setting "PkexecPath" (default /usr/bin/pkexec). pkexec clears the
// environment and asks polkit for the program's own action: each program
// this system starts elevated is installed with a polkit policy of its own
// (with the allow_gui annotation for a windowed program), so that an
// administrator authorises that program and never a general trampoline.
//
// The program is given by its absolute host path (a bare name is looked up
// in PATH first), so neither it nor an argument can be read as an option of
// pkexec. The call returns once the program runs (or pkexec has given up):
// pkexec closes our watch pipe when it starts the program.
// Result: 0 when the program started; kErrorCancelled (1223) when the user
// dismissed the authorisation (pkexec's 126); EACCES when it was refused
// or could not be done (127); ENOENT for a program that is not there; or
// the errno of a failed start of pkexec itself.
int StartElevated(const QString &hostProgram, const QStringList &args, const QString &hostWorkDir = QString());

struct ElevationOptions {
    // The superuser starts the program directly. Tests that check the
    // pkexec call while running as the superuser clear it.
    bool directWhenSuperuser = true;
    // After pkexec has let go of the watch pipe: how long to wait for its
    // exit status (a quick 126 or 127 is a refusal, not the program's).
    int refusalWaitMs = 300;
};
ElevationOptions &ElevationOptionsRef();

QString PkexecPath();
