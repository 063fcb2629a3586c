/*
 * Converts schedule codes between their structs and JSON text. Writing runs from the Pack
 * functions through the ToJSON functions to FormatJSON; reading runs from the Parse functions
 * through parseText to the FromJSON functions, which check the JSON shapes and fill in defaults.
 * One pair of helpers serves the item lists of plain times, weekday groups and events alike.
 * Reading accepts kinds and types it does not know; the writing side refuses or drops them.
 * GroupWeekdays uses the packed text of a day's list as the key for finding equal days.
 */
#include "foundation/stored/ScheduleCode.h"
#include "foundation/stored/JsonMembers.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/QKError.h"

namespace {

TJSON itemsToJSON(const TScheduleItems &items)
{
    TJSON array = TJSON::array();
    for (const TScheduleItem &item : items)
        array.push_back(ScheduleItemToJSON(item));
    return array;
}

// Null reads as an empty list, so an optional member needs no test by the caller; any other value
// that is not an array raises an error with name in it.
TScheduleItems itemsFromJSON(const TJSON &array, const char *name)
{
    TScheduleItems items;
    if (array.is_null())
        return items;
    if (!array.is_array())
        throw QKError(QStringLiteral("JSON member \"%1\" is not an array").arg(QLatin1String(name)));
    for (const TJSON &element : array)
        items.append(ScheduleItemFromJSON(element));
    return items;
}

// what opens the error message, so it should read as the subject of a sentence ("The schedule code
// is ...").
TJSON parseText(const QString &text, const char *what)
{
    TJSON value;
    QString error;
    if (!ParseJSON(text, value, &error))
        throw QKError(QStringLiteral("%1 is %2: %3").arg(QLatin1String(what), error, TextForError(text)));
    return value;
}

} // namespace

TJSON ScheduleItemToJSON(const TScheduleItem &item)
{
    TJSON o = TJSON::object();
    o["EvType"] = item.EvType;
    // Only the members of the item's own kind are written, whatever else is set. An item read
    // without "EvType" has kind -1 and ends in the default branch, so it can be read but not
    // packed again.
    switch (item.EvType) {
    case ekPCOn:
    case ekPCOff:
        o["PauseBefore"] = item.PauseBefore;
        o["OnlyOneTime"] = item.OnlyOneTime;
        break;
    case ekFixedTime:
        o["Time"] = JSONStr(item.Time);
        break;
    case ekInterval:
        o["Interval"] = JSONStr(item.Interval);
        // TimeStart decides for both ends: without it the interval covers the whole day, and a
        // TimeEnd set alone is dropped.
        if (!item.TimeStart.isEmpty()) {
            o["TimeStart"] = JSONStr(item.TimeStart);
            o["TimeEnd"] = JSONStr(item.TimeEnd);
        }
        break;
    case ekDeviceInserted:
        o["DeviceInsertOn"] = JSONStr(item.DeviceInsertOn);
        o["PauseBefore"] = item.PauseBefore;
        o["OnlyOneTime"] = item.OnlyOneTime;
        break;
    default:
        throw QKError(QStringLiteral("Unknown kind of schedule item: EvType=%1").arg(item.EvType));
    }
    return o;
}

TScheduleItem ScheduleItemFromJSON(const TJSON &object)
{
    if (!object.is_object())
        throw QKError(QStringLiteral("A schedule item is not a JSON object: ") + JSONValueForError(object));
    TScheduleItem item;
    // The kind is not checked here, and the members are read whatever it is; an unknown kind is
    // noticed only when ScheduleItemToJSON writes the item.
    item.EvType = JSONInt(object, "EvType", -1);
    item.Time = JSONString(object, "Time");
    item.Interval = JSONString(object, "Interval");
    item.TimeStart = JSONString(object, "TimeStart");
    item.TimeEnd = JSONString(object, "TimeEnd");
    item.DeviceInsertOn = JSONString(object, "DeviceInsertOn");
    item.PauseBefore = JSONInt(object, "PauseBefore", 0);
    item.OnlyOneTime = JSONBool(object, "OnlyOneTime", true);
    return item;
}

QString PackScheduleItem(const TScheduleItem &item) { return FormatJSON(ScheduleItemToJSON(item)); }

TScheduleItem ParseScheduleItem(const QString &text) { return ScheduleItemFromJSON(parseText(text, "A schedule item")); }

QString PackScheduleItems(const TScheduleItems &items)
{
    // An empty list becomes an empty text, not "[]"; ParseScheduleItems turns that back into an
    // empty list.
    return items.isEmpty() ? QString() : FormatJSON(itemsToJSON(items));
}

TScheduleItems ParseScheduleItems(const QString &text)
{
    if (text.trimmed().isEmpty())
        return {};
    const TJSON array = parseText(text, "A list of schedule items");
    // Checked here as well because itemsFromJSON takes null for an empty list: the text "null"
    // must raise an error, not pass as no items.
    if (!array.is_array())
        throw QKError(QStringLiteral("A list of schedule items is not a JSON array: ") + TextForError(text));
    return itemsFromJSON(array, "Times");
}

TJSON ScheduleCodeToJSON(const TScheduleCode &code, bool mainSchedule)
{
    TJSON result = TJSON::object();
    if (code.HasByTime) {
        const TScheduleByTime &t = code.ByTime;
        TJSON byTime = TJSON::object();
        byTime["ScheduleType"] = t.ScheduleType;
        // Cleared when the chosen type has nothing to run by; the whole "ByTime" part is then left
        // out.
        bool keep = true;
        switch (t.ScheduleType) {
        case stOnce:
            byTime["Day"] = JSONStr(t.Day);
            byTime["Time"] = JSONStr(t.Time);
            break;
        case stEveryNDays:
            byTime["NDays"] = t.NDays;
            byTime["Times"] = itemsToJSON(t.Times);
            keep = !t.Times.isEmpty();
            break;
        case stEveryNWeeks: {
            byTime["NWeeks"] = t.NWeeks;
            TJSON groups = TJSON::array();
            for (const TWeekdayGroup &g : t.Groups) {
                // A half-filled group raises an error instead of being left out, as it would
                // otherwise vanish from the schedule unnoticed.
                if (g.Times.isEmpty() || g.Days.isEmpty())
                    throw EAssertionFailed(QStringLiteral("ScheduleFrm: a weekday group without days or times"));
                TJSON group = TJSON::object();
                group["Days"] = JSONStr(g.Days);
                group["Times"] = itemsToJSON(g.Times);
                groups.push_back(group);
            }
            byTime["Groups"] = groups;
            keep = !t.Groups.isEmpty();
            break;
        }
        case stEveryNMonths:
            byTime["NMonths"] = t.NMonths;
            byTime["NumDays"] = JSONStr(t.NumDays);
            byTime["Times"] = itemsToJSON(t.Times);
            keep = !t.Times.isEmpty();
            break;
        // HasByTime with type stNone or an unknown type writes no time part, so reading the text
        // back gives HasByTime false.
        default:
            keep = false; // no time schedule chosen
        }
        if (keep) {
            // Added after the members of the type, since the member order is part of the format.
            if (mainSchedule) {
                byTime["ExpiredAction"] = t.ExpiredAction;
                byTime["PauseBeforeRunExpired"] = t.PauseBeforeRunExpired;
            }
            result["ByTime"] = byTime;
        }
    }
    if (!code.Events.isEmpty())
        result["ByEvent"] = TJSON{{"Events", itemsToJSON(code.Events)}};
    return result;
}

QString PackScheduleCode(const TScheduleCode &code, bool mainSchedule)
{
    const TJSON json = ScheduleCodeToJSON(code, mainSchedule);
    // With neither part left the text is empty rather than "{}", which ParseScheduleCode reads as
    // the empty schedule.
    return json.empty() ? QString() : FormatJSON(json);
}

TScheduleCode ScheduleCodeFromJSON(const TJSON &object)
{
    if (!object.is_object())
        throw QKError(QStringLiteral("The schedule code is not a JSON object: ") + JSONValueForError(object));
    TScheduleCode code;
    const TJSON &byTime = JSONMember(object, "ByTime");
    if (!byTime.is_null()) {
        if (!byTime.is_object())
            throw QKError(QStringLiteral("JSON member \"ByTime\" is not an object"));
        TScheduleByTime &t = code.ByTime;
        code.HasByTime = true;
        // Members of all types are read, whichever type is set. An unknown type is kept as it is
        // and dropped by ScheduleCodeToJSON.
        t.ScheduleType = JSONInt(byTime, "ScheduleType", stNone);
        t.Day = JSONString(byTime, "Day");
        t.Time = JSONString(byTime, "Time");
        t.NDays = JSONInt(byTime, "NDays", 0);
        t.NWeeks = JSONInt(byTime, "NWeeks", 0);
        const TJSON &groups = JSONMember(byTime, "Groups");
        if (!groups.is_null() && !groups.is_array())
            throw QKError(QStringLiteral("JSON member \"Groups\" is not an array"));
        // Without groups the loop runs over an empty array. The conditional yields a temporary
        // value, which the range-for keeps alive until the loop ends.
        for (const TJSON &g : groups.is_array() ? groups : TJSON::array()) {
            if (!g.is_object())
                throw QKError(QStringLiteral("A weekday group is not a JSON object"));
            t.Groups.append({JSONString(g, "Days"), itemsFromJSON(JSONMember(g, "Times"), "Times")});
        }
        t.NMonths = JSONInt(byTime, "NMonths", 0);
        t.NumDays = JSONString(byTime, "NumDays");
        t.Times = itemsFromJSON(JSONMember(byTime, "Times"), "Times");
        t.ExpiredAction = JSONInt(byTime, "ExpiredAction", eaNothing);
        t.PauseBeforeRunExpired = JSONInt(byTime, "PauseBeforeRunExpired", 1);
    }
    const TJSON &byEvent = JSONMember(object, "ByEvent");
    if (!byEvent.is_null())
        code.Events = itemsFromJSON(JSONMember(byEvent, "Events"), "Events");
    return code;
}

TScheduleCode ParseScheduleCode(const QString &text)
{
    if (text.trimmed().isEmpty())
        return {};
    try {
        return ScheduleCodeFromJSON(parseText(text, "The schedule code"));
    } catch (...) {
        // The full text is handed to SetHiddenText before the same exception goes on to the
        // caller.
        SetHiddenText(QStringLiteral("ParseScheduleCode: RaspisCode=") + text);
        throw;
    }
}

// Builds the groups in one pass from Monday to Sunday, which keeps the numbers in Days ascending.
// With 09:00 on Monday and Wednesday and 10:00 on Tuesday, Monday opens group "1", Tuesday opens
// "2", and Wednesday finds Monday's text at index 0, giving "1,3" and "2".
QList<TWeekdayGroup> GroupWeekdays(const std::array<TScheduleItems, 7> &timesPerDay)
{
    QList<TWeekdayGroup> groups;
    // Runs parallel to groups: both are appended together, so an index found here is also the
    // index of the group.
    QStringList groupTexts;
    for (int day = 0; day < 7; ++day) {
        // A group without times must not arise, as ScheduleCodeToJSON would raise an error for it.
        if (timesPerDay[day].isEmpty())
            continue;
        // Comparing texts compares just what would be stored: members foreign to an item's kind do
        // not count, but the order of the items does.
        const QString text = PackScheduleItems(timesPerDay[day]);
        const QString number = QString::number(day + 1);
        const qsizetype at = groupTexts.indexOf(text);
        if (at >= 0) {
            groups[at].Days += QLatin1Char(',') + number;
        } else {
            groups.append({number, timesPerDay[day]});
            groupTexts.append(text);
        }
    }
    return groups;
}
