#pragma once
#include <QList>
#include <QString>
#include <array>

#include "foundation/stored/JsonText.h"

// The schedule code of a task or group (columns RaspisCode and
// RaspisCodeSmall of Tasks): a JSON object with an optional "ByTime" part
// (once, every N days, weeks or months, with times of day) and an optional
// "ByEvent" part (computer switched on or off, a drive connected). The
// service reads the same texts: member names, member order and value types
// are binding; the layout (indent 4, CR LF) is the program's own.

// "EvType" of a time or event item.
enum ScheduleItemKind {
    ekPCOn = 1,          // event: the computer switched on
    ekFixedTime = 2,     // time: at a fixed time of day
    ekInterval = 3,      // time: every so many minutes or hours
    ekDeviceInserted = 4, // event: a removable drive connected
    ekPCOff = 5,         // event: the computer switched off
};

// "DeviceInsertOn" of a device item that fires for any removable drive.
inline const QString kAnyRemovableDrive = QStringLiteral("CONNECTED_DRIVE");

// One item of a "Times" list (kinds 2 and 3) or of the "Events" list
// (kinds 1, 4 and 5). Only the members of the item's kind are written.
struct TScheduleItem {
    int EvType = -1;         // -1 when the stored item has none
    QString Time;            // 2: "hh:mm"
    QString Interval;        // 3: a count 1-1000 and "m" (minutes) or "h" (hours): "30m", "2h"
    QString TimeStart;       // 3: "hh:mm"; empty: the whole day
    QString TimeEnd;         // 3: "hh:mm", after TimeStart
    QString DeviceInsertOn;  // 4: a volume label or kAnyRemovableDrive
    int PauseBefore = 0;     // 1, 4, 5: seconds to wait before the run
    bool OnlyOneTime = true; // 1, 4, 5: at most once a day

    bool IsEvent() const { return EvType == ekPCOn || EvType == ekDeviceInserted || EvType == ekPCOff; }
};
using TScheduleItems = QList<TScheduleItem>;

// Weekdays that share the same times: "Days" holds the weekday numbers
// (1 Monday ... 7 Sunday) ascending, joined by ",".
struct TWeekdayGroup {
    QString Days;
    TScheduleItems Times;
};

enum ScheduleType { stNone = 0, stOnce = 1, stEveryNDays = 2, stEveryNWeeks = 3, stEveryNMonths = 4 };
enum ExpiredRunAction { eaNothing = 0, eaRunAtOnce = 1, eaOffer = 2 };

struct TScheduleByTime {
    int ScheduleType = stNone;
    QString Day;  // once: "DD.MM.YYYY"
    QString Time; // once: "hh:mm"
    int NDays = 0;
    int NWeeks = 0;
    QList<TWeekdayGroup> Groups; // every N weeks
    int NMonths = 0;
    QString NumDays; // every N months: "1".."31", then "penultimate", "last", joined by ","
    TScheduleItems Times; // every N days and every N months
    // Main schedule only: what becomes of a missed run.
    int ExpiredAction = eaNothing;
    int PauseBeforeRunExpired = 1; // seconds 1-600 (the dialog's default for a new schedule is 20)
};

struct TScheduleCode {
    bool HasByTime = false;
    TScheduleByTime ByTime;
    TScheduleItems Events; // "ByEvent" is written only when there are events

    bool IsEmpty() const { return !HasByTime && Events.isEmpty(); }
};

// One item as a JSON object, "EvType" first. An unknown kind raises QKError.
TJSON ScheduleItemToJSON(const TScheduleItem &item);
// Reads an item; missing members keep the defaults above. A member of the
// wrong JSON type raises QKError naming it.
TScheduleItem ScheduleItemFromJSON(const TJSON &object);

// The item's own JSON text (indent 4).
QString PackScheduleItem(const TScheduleItem &item);
TScheduleItem ParseScheduleItem(const QString &text);
// A list of items as a JSON array text; empty for an empty list.
QString PackScheduleItems(const TScheduleItems &items);
// An empty text is an empty list; a text that is not a JSON array raises QKError.
TScheduleItems ParseScheduleItems(const QString &text);

// The schedule code text; mainSchedule writes "ExpiredAction" and
// "PauseBeforeRunExpired" (never part of the second schedule). A time part
// of types 2 and 4 without times, or of type 3 without groups, is left out;
// the result is empty when neither part remains. A weekday group without
// times raises EAssertionFailed.
QString PackScheduleCode(const TScheduleCode &code, bool mainSchedule);
TJSON ScheduleCodeToJSON(const TScheduleCode &code, bool mainSchedule);
// An empty text is the empty schedule; a text that is not a JSON object
// raises QKError. Missing members read as 0 (types and counts), the empty
// text, "ExpiredAction" 0 and "PauseBeforeRunExpired" 1.
TScheduleCode ParseScheduleCode(const QString &text);
TScheduleCode ScheduleCodeFromJSON(const TJSON &object);

// The weekday groups of a weekly schedule from the time lists of Monday
// (index 0) to Sunday: days with an empty list are left out, days whose
// lists have equal texts share one group, groups in the order of their
// first day.
QList<TWeekdayGroup> GroupWeekdays(const std::array<TScheduleItems, 7> &timesPerDay);
