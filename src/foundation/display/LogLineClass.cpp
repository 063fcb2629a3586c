/*
 * Sorts a log line into a class by the marks it contains and gives each class its colour. The
 * first test that matches returns, so the order of the tests is the precedence: a line with both
 * "Error:" and "Warning:" is an error. Marks match anywhere in the line and by exact case.
 */
#include "foundation/display/LogLineClass.h"

namespace {

bool containsAnyOf(const QString &line, std::initializer_list<const char *> marks)
{
    for (const char *m : marks)
        if (line.contains(QLatin1String(m)))
            return true;
    return false;
}

}  // namespace

LogLineClass ClassifyLogLine(const QString &line, const QString &viewName)
{
    if (containsAnyOf(line, {"Error:", ": Errors"})
        || (viewName == QLatin1String("memServiceLog") && line.contains(QLatin1String("<<<"))))
        return LogLineClass::Error;
    if (containsAnyOf(line, {"Info:", "RegMessage:"}))
        return LogLineClass::Information;
    if (containsAnyOf(line, {"Warning:", ": Warnings"}))
        return LogLineClass::Warning;
    // Must stay ahead of the silver test, or a line with both marks would turn silver.
    if (line.contains(QLatin1String("] (case ")))
        return LogLineClass::Grey;
    if (containsAnyOf(line, {"] A,", "] B,"}))
        return LogLineClass::Silver;
    return LogLineClass::Normal;
}

quint32 LogLineRgb(LogLineClass c)
{
    switch (c) {
    case LogLineClass::Error:
        return 0xFF0000;
    case LogLineClass::Information:
        return 0x0000B4;  // dark blue
    case LogLineClass::Warning:
        return 0x8C0199;  // purple
    case LogLineClass::Silver:
        return 0xC0C0C0;
    case LogLineClass::Grey:
        return 0x808080;
    case LogLineClass::Normal:
        break;
    }
    // Here 0 means no colour of its own; a caller painting it would get black.
    return 0;
}
