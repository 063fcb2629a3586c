#pragma once
#include <QString>

#include "foundation/text/DateTime.h"

// The events history of a task (column EventsHistory of Tasks): a JSON
// array of {"EvType": n, "LastDate": "DD.MM.YYYY"}, one object per event
// type, the day on which that event last started the task.

// The day of the event type's entry, 0 when there is none. Raises QKError
// when the text is no JSON array or the date is not "DD.MM.YYYY".
TDateTime ReadLastDate_Event(const QString &history, int evType);
// The history with the event type's entry replaced by one for today
// (appended at the end), indent 4. An empty history starts a new array.
QString WriteLastDate_Event(const QString &history, int evType, TDateTime today);
