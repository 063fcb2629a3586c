#pragma once
#include <QString>

#include "foundation/text/FormatSettings.h"

// Formats a number by a pattern of the stored texts and messages:
//   0  a digit, always shown      #  a digit, shown when significant
//   .  the decimal separator      ,  thousands grouping (anywhere in the section)
//   'x' or "x"  literal text      ;  separates positive;negative;zero sections
// Other characters stand for themselves. Digits beyond the placeholders of
// the integer part appear at its first placeholder. Halves round away from
// zero. An empty pattern gives the general form (15 significant digits).
QString FormatFloat(const QString &pattern, double value, const TFormatSettings &fs);
