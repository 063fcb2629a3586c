#include "foundation/text/ErrorContext.h"
#include "foundation/text/Secrets.h"

TCriticalError CriticalError;

// Context texts often hold whole settings strings: their secrets are masked
// here, before the text can reach the trace log or an error report.
void SetHiddenText(const QString &context) { CriticalError.HiddenText = MaskSecrets(context); }

void PrependHiddenText(const QString &context)
{
    const QString masked = MaskSecrets(context);
    CriticalError.HiddenText = CriticalError.HiddenText.isEmpty()
                                   ? masked
                                   : masked + QLatin1Char(' ') + CriticalError.HiddenText;
}
