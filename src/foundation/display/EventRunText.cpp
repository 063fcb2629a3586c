/*
 * Appends an event's run mode to its text in brackets, looked up through Tr on each call.
 */
#include "foundation/display/EventRunText.h"

#include "foundation/text/Translate.h"

QString Add_OnlyOneTime(const QString &text, bool onceADay)
{
    return text + QStringLiteral(" (")
           + (onceADay ? Tr(QStringLiteral("[994]1 раз в день")) : Tr(QStringLiteral("[149]каждый раз")))
           + QLatin1Char(')');
}
