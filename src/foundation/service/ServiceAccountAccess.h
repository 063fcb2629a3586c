#pragma once
#include <QString>

// A service that runs under another account than the owner of the working
// folder reaches the catalogue and the working folder only through the group
// of the setting "ServiceGroup": both accounts must belong to it, and the
// folder (with new files keeping the group) and the catalogue get group
// read and write. The superuser and the owner need nothing.
// Returns the reason when the account cannot be given access, empty when it has it.
QString GrantServiceAccountAccess(const QString &hostUser);

// Whether the host user belongs to the group (as its main group or a member).
bool IsUserInGroup(const QString &hostUser, unsigned groupId);

// Whether this process has the group (as its effective or a supplementary group).
bool IsProcessInGroup(unsigned groupId);
