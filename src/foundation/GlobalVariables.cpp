/*
 * Defines the program-wide state and keeps the error context, where prepending "A" to "B" gives "A
 * B", outermost first.
 */
#include "foundation/GlobalVariables.h"

TGlobalVariables GV;
TCriticalError CriticalError;

void SetHiddenText(const QString &context) { CriticalError.HiddenText = context; }

void PrependHiddenText(const QString &context)
{
    CriticalError.HiddenText = CriticalError.HiddenText.isEmpty()
                                   ? context
                                   : context + QLatin1Char(' ') + CriticalError.HiddenText;
}
