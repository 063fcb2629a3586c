#pragma once
#include <QString>

// True when a running process's file name, cut to the length of the name,
// equals the name without regard to the case of Latin letters: a name
// without extension matches by its beginning. An empty name is false, and
// so is a process table that cannot be read. The file name is that of the
// program file (/proc/<pid>/exe), else of argv[0], else the kernel's name.
bool IsRunning(const QString &name);

// The file name of a process by the rule above; empty when it is gone.
QString ProcessFileName(const QString &pid);
