#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// Handing service work to the service manager program Svcwarden, which runs
// with administrator rights. Each switch with its value is one argument.

// The program: "BackupService\Svcwarden" in the program folder.
QString SvcwardenPath();
// "-start -RunFromQK": start the service this program may not start itself.
QStringList SvcwardenStartArgs();
// "-config" with the new account (empty: unchanged), an empty password (a
// service of this host has no logon password, and a secret never goes on a
// command line), the start type (-1: unchanged), "-RunFromQK", and
// "-isTaskExecuting" while a task runs.
QStringList SvcwardenConfigArgs(const QString &account, int startType, bool taskExecuting);

// Starts a program with administrator rights and does not wait for it: 0
// when it was started, else a Windows error code (1223: the user dismissed
// the prompt, 5: refused, 2: no such program). By default the start goes
// through the system room's elevation (pkexec); tests may put another
// starter in, an empty one puts the default back.
using ElevatedStarter = std::function<int(const QString &program, const QStringList &args)>;
void SetElevatedStarter(ElevatedStarter starter);

// The code of an elevated start as callers of the service control read it.
int ElevatedStartCode(int startElevatedResult);

// Starts Svcwarden elevated with the arguments; the starter's code.
int StartSvcwardenElevated(const QStringList &args);
