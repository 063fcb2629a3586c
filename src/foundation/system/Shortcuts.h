#pragma once
#include <QString>
#include <QStringList>

// The program's autostart and desktop shortcuts: freedesktop desktop entry
// files ("<name>.desktop"). The choice is the qk.ini value [var]
// SelectedCurrentUserShortcuts, read by the caller: unless it is "0", the
// current user's autostart folder (kind 1) and desktop (kind 2); with "0"
// the folders for all users (see foundation/files/ShellFolders.h).
constexpr int kShortcutStartup = 1;
constexpr int kShortcutDesktop = 2;

// The entry file in the program's path form; empty when the folder cannot be had.
QString GetShortcutPath(const QString &name, int kind, const QString &choice);
bool IsShortcutExists(const QString &name, int kind, const QString &choice);
// Creates the entry (when it is missing) or removes it (when it is there);
// target is the program file in the program's path form. An autostart
// entry starts the program with "-minimize -startup". error is empty on
// success.
void SetUnsetShortCut(bool create, const QString &name, const QString &target, int kind, const QString &choice,
                      QString &error);
// The program file (program path form) and arguments an entry starts;
// true when the target is not empty.
bool GetShortcutInfo(const QString &link, QString &target, QString &arguments);

// The text of a desktop entry; args and workFolder are host forms.
QString DesktopEntryText(const QString &name, const QString &description, const QString &program,
                         const QStringList &args, const QString &workFolder);
// The Exec value of a program and its arguments, quoted and escaped.
QString DesktopExecValue(const QString &program, const QStringList &args);
// An Exec value split back into the program and its arguments.
QStringList SplitDesktopExec(const QString &value);
