#pragma once
#include <QString>
#include <QStringList>

// The account the program runs under and its rights.

// The effective user: its name, its id as text and the host name as the
// domain; true when the name could be looked up (user and domain empty
// when not). The superuser is "LocalSystem". A failure before the look-up
// leaves both "Unknown".
bool GetCurrentUserAndDomain(QString &user, QString &sid, QString &domain);

// Elevated means running as the superuser (effective user id 0).
bool IsElevated(QString &error);

// The capabilities in the effective set of the process: their names
// ("CAP_CHOWN") and short descriptions. error: "GetTokenInformation error"
// when the set cannot be read.
void EnumPrivileges(QStringList &names, QStringList &displayNames, QString &error);

// "IsAdministrator=1: (CAP_CHOWN, ...)"; "()" when the set cannot be read.
QString GetPrivilegesString();

// The capability set of a process status text ("CapEff:\t000001ff...").
quint64 EffectiveCapabilities(const QByteArray &statusText, bool &ok);
