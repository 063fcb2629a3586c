#pragma once
#include <QString>
#include <QStringList>

// The service manager program: one action on the background service per
// run, chosen by the command line, with its outcome in message boxes
// captioned "Varnok Backup".

// The service it manages, and the caption of its boxes.
inline constexpr char kSvcwardenServiceName[] = "VarnokBackupSummit";
inline constexpr char kSvcwardenCaption[] = "Varnok Backup";

// The value of a switch among the arguments from the second on: the first
// argument that is the switch or the switch followed by "=" gives the text
// after the "=" (empty without one); an absent switch gives "NULL".
QString FindParameter(const QStringList &args, const QString &name);

// Checks that the account exists on this host: 0, or 1332 when it does
// not. Services of this host need no logon right, so none is granted.
int AddPrivilegeToAccount(const QString &account, const QString &right);

// Lets the local users of an active session start and stop the service: a
// rules file of the authorisation service in the folder of the setting
// "PolkitRulesFolder". error is empty on success.
void GrantAll_QKService(QString &error);
// The rules file GrantAll_QKService writes (host path).
QString ServiceRulesFile();

// The longest wait for the service program after "-install", in ms; tests shorten it.
int &ServiceProgramWaitMs();

// The main block: the arguments with the program's path first. The program
// folder is the parent of the program's own folder. Returns the exit code,
// always 0.
int RunSvcwarden(const QStringList &args);
