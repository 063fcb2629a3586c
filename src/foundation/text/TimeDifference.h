#pragma once
#include <QString>

#include "foundation/text/DateTime.h"

// The time difference of a remote place against the local clock, as the
// connection dialogs write it: empty, or an optional "-" and "hh:mm" (also
// "h:mm"). Used to correct remote file times.

// Sign 1 or -1 (all three 0 for an empty text), hours and minutes. A text
// of one to three characters raises EAssertionFailed; digits that are no
// number raise EConversionFailed.
void ParseTimeDifference(const QString &text, int &sign, int &hours, int &minutes);
// How many whole hours other lies from reference, a remainder of 55
// minutes or more counting as a full hour; sign +1 when other is later, -1
// when earlier, 0 when the hours come to 0.
void HoursDifference(TDateTime reference, TDateTime other, int &sign, int &hours);
// dt moved by direction * sign * hours hours and direction * sign * minutes
// minutes; unchanged for sign 0. Raises QKError when the products overflow.
TDateTime OffsetDateTime(int direction, int sign, int hours, TDateTime dt, int minutes);
