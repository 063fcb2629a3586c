#pragma once
#include <QString>

// "", "." and ".." are never listed, nor a name that holds "/" or NUL: joined
// to its folder it would name another place ("../x" leaves the folder).
bool IsListableName(const QString &name);
// "", "." or "..".
bool IsDotName(const QString &name);
