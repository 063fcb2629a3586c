#pragma once
#include <QString>

#include "foundation/diagnostics/GlobalVariables.h"

// The machine, its system and the account the program runs under, as the
// global record keeps them: the host name as computer name, the kernel's
// major and minor version, the system's name with its architecture and
// that version in OS_st, and the account of GetCurrentUserAndDomain.
TSysInfo CurrentSysInfo();

// The major and minor number at the start of a kernel release text
// ("6.1.0-18-amd64" gives 6 and 1); a missing number is 0.
void ParseKernelVersion(const QString &release, int &major, int &minor);
