#pragma once
#include <QString>

#include "foundation/text/DateTime.h"

// What the time-difference frame of the connection dialogs shows: the sign
// of the server's clock against the local one and hours:minutes, and its
// text in the access strings ("" or ["-"] + "hh:mm").

// In the order of the frame's sign items.
enum TDifferenceSign { dsAhead = 0, dsBehind = 1, dsSame = 2 };

struct TTimeDifferenceChoice {
    TDifferenceSign Sign = dsSame;
    int Hours = 0;   // 0-23
    int Minutes = 0; // 0-59
};

// The frame's state for a stored text; an unreadable text shows "same" (traced).
TTimeDifferenceChoice TimeDifferenceChoiceOf(const QString &text);
// Empty unless the sign is ahead or behind and the time is not 00:00.
QString PackTimeDifferenceChoice(const TTimeDifferenceChoice &choice);

// The translated item texts "[987]", "[982]", "[1006]".
QString DifferenceSignText(TDifferenceSign sign);

// The automatic measurement's outcome for a file written at localTime that
// the server dates serverTime: sign and whole hours (a remainder of 55
// minutes or more counts as an hour), minutes 0. Error is set (and the
// choice left "same") when the difference does not fit the frame: 24 hours
// or more.
struct TMeasuredDifference {
    TTimeDifferenceChoice Choice;
    QString Error;
};
TMeasuredDifference DifferenceOfTimes(TDateTime localTime, TDateTime serverTime);

// The result box: "[716]:" + two line breaks + "[976]: " + the sign in lower
// case + (unless same) ", [977] " + hours + " [527]".
QString MeasuredDifferenceText(const TTimeDifferenceChoice &choice);
