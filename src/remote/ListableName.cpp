#include "remote/ListableName.h"

bool IsDotName(const QString &name)
{
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..");
}

bool IsListableName(const QString &name)
{
    if (IsDotName(name))
        return false;
    for (const QChar c : name) // one pass: every entry of a long listing comes here
        if (c == QLatin1Char('/') || c.isNull())
            return false;
    return true;
}
