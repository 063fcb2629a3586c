#pragma once
#include <QString>

#include "foundation/stored/ScheduleCode.h"

// Display texts of schedules: one time or event item, a list of items, and
// a whole schedule code as the task tree and the schedule page show it.
// Words go through Tr; times and dates use the short formats of the
// system-default locale.

// Short for lists; the long form (notices, run descriptions) names the
// event in full and adds the pause before the run. An unknown kind gives
// an empty text.
QString JSONItem_toStr(const TScheduleItem &item, bool shortResult);
// The items' short texts joined by "; "; "<not set>" for none.
QString GetTimeString_Display(const TScheduleItems &items);
// The display of a schedule code text; "<not set>" for an empty text or
// one that is not a JSON object. Broken schedules raise: EAssertionFailed
// for a rule the schedule dialog keeps (a type or count of 0, a weekday
// group without days or times, ...), EConversionFailed for a bad day or time,
// QKError for a member of the wrong type.
QString GetRaspisString_Display(const QString &raspisCode);
// True when the schedule code has a "ByTime" part.
bool IsByTime(const QString &raspisCode);
