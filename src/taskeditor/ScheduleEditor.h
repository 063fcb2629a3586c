#pragma once
#include <QDate>
#include <QString>
#include <array>

#include "foundation/stored/ScheduleCode.h"
#include "foundation/text/DateTime.h"

// The state behind the schedule dialog (TScheduleForm): one schedule of a
// task or group, by time and by events, edited through its controls and
// built into the schedule code text. The form binds its widgets to these
// fields; tests drive it directly.
class TScheduleEditor {
public:
    static constexpr int kMaxEvery = 1000;    // every N days or weeks
    static constexpr int kMaxMonths = 12;
    static constexpr int kMinPause = 1;       // the pause before a missed run, seconds
    static constexpr int kMaxPause = 600;
    static constexpr int kDefaultPause = 20;
    static constexpr int kDefaultHour = 20;   // the single run, 20:00
    // Entries of the day-of-month list: "1".."31", the penultimate and the last day.
    static constexpr int kPenultimate = 31;
    static constexpr int kLast = 32;
    static constexpr int kMonthEntries = 33;

    // Inputs and result.
    QString RaspisCode_in;
    int TaskType_in = 1; // 1 task, 0 group
    bool IsSmall = false;
    QString RaspisCode_full;
    QString RaspisCode_out;

    // The controls.
    int ScheduleType = stNone;
    QDate OnceDay;
    int OnceMinutes = kDefaultHour * 60;
    int NDays = 1;
    int NWeeks = 1;
    int NMonths = 1;
    std::array<bool, 7> Weekdays{};              // Monday .. Sunday
    std::array<bool, kMonthEntries> MonthDays{}; // see kPenultimate, kLast
    int ExpiredAction = eaNothing;
    int PauseBeforeRunExpired = kDefaultPause;
    bool EventTabFirst = false;

    // The working lists: JSON array texts from the list dialog, or empty.
    QString EventJArray;
    QString type2_TimeJArray;
    QString type4_TimeJArray;
    std::array<QString, 7> TimeJArrayWeek;

    // Resets to the defaults (today is the day count of the current day) and reads the inputs.
    void FormShow(TDateTime now);

    // Texts of the missed-run box for the task or group.
    QString ExpiredCaption() const;
    QString ExpiredExplanation() const;
    bool ExpiredBoxShown() const { return !IsSmall && ScheduleType >= stOnce && ScheduleType <= stEveryNMonths; }
    bool PauseShown() const { return ExpiredAction == eaRunAtOnce; }

    // Stores a list: for type 2 or 4, for the weekdays named by the digits of
    // weekdays (type 3), or with isTime off the event list.
    void ApplyTimeForControls(int type, const QString &weekdays, bool isTime, const QString &list);
    // The "apply to all weekdays" box of the list dialog in weekday mode:
    // ticked at first when no weekday has times, hidden when exactly one weekday is ticked.
    bool ApplyToAllTickedFirst() const;
    bool ApplyToAllHidden() const;

    // The "NumDays" text of the ticked days of the month.
    QString NumDaysText() const;
    // The schedule code of the controls; empty when there is nothing to store.
    QString RaspisCoding() const;
    // The checks of OK with their boxes; true with RaspisCode_out built,
    // false when the dialog stays open (on the tab of the schedule by time).
    bool Confirm(TDateTime now);

    // The entries of the schedule type list; position = type.
    static QStringList ScheduleTypeTexts();
    static QString WeekdayCaption(int day); // 1 Monday .. 7 Sunday
    static QString MonthDayCaption(int entry); // 0-based entry of the day-of-month list

private:
    void readCode(const TScheduleCode &code);
    void copyLayout(const TScheduleCode &full);
    // Ticks the weekdays of the groups, each with its group's times; the others unticked.
    void tickWeekdayGroups(const QList<TWeekdayGroup> &groups);
};
