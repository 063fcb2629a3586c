/*
 * Keeps the state of the schedule dialog and converts it from and to the stored schedule code.
 * FormShow has to come first: it resets everything and then reads the task's code, or borrows a
 * layout from the full schedule. ApplyTimeForControls puts edited lists into the state, and
 * Confirm checks it and writes RaspisCode_out through RaspisCoding. Time and event lists are held
 * as JSON array text, where empty text means that nothing is set.
 */
#include "taskeditor/ScheduleEditor.h"

#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/stored/JsonText.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"
#include "taskeditor/TimeEntry.h"

namespace {

// The items of a working list; a text that is not an array of at least one
// entry never comes from the list dialog.
TScheduleItems scheduleListItems(const QString &text, const char *which)
{
    // Empty text is the normal sign for no entries. An empty array "[]" is not: it throws below
    // like any other malformed list.
    if (text.isEmpty())
        return {};
    TJSON array;
    if (!ParseJSON(text, array) || !array.is_array() || array.empty())
        throw EAssertionFailed(QStringLiteral("ScheduleFrm: the %1 list is not a JSON array with entries: %2")
                                   .arg(QLatin1String(which), TextForError(text)));
    return ParseScheduleItems(text);
}

// Indexed by entry - kPenultimate, so the order must follow the two last month entries. These
// words go into the stored code and stay untranslated, unlike the captions of MonthDayCaption.
const char *const kMonthDayWords[] = {"penultimate", "last"};

} // namespace

QStringList TScheduleEditor::ScheduleTypeTexts()
{
    // The position is the schedule type's value, as Confirm looks captions up by it; the empty
    // first text stands for no type.
    return {QString(), Tr(QStringLiteral("[357]Один раз")), Tr(QStringLiteral("[355]Ежедневно")),
            Tr(QStringLiteral("[39]Еженедельно")), Tr(QStringLiteral("[330]Ежемесячно"))};
}

QString TScheduleEditor::WeekdayCaption(int day)
{
    static const char *const names[] = {"[339]Понедельник", "[340]Вторник", "[341]Среда",      "[342]Четверг",
                                        "[343]Пятница",     "[344]Суббота", "[345]Воскресенье"};
    // Days count from 1 for Monday to 7 for Sunday; any other number gives an empty caption.
    return day >= 1 && day <= 7 ? Tr(QString::fromUtf8(names[day - 1])) : QString();
}

QString TScheduleEditor::MonthDayCaption(int entry)
{
    if (entry == kPenultimate)
        return Tr(QStringLiteral("[377]Предпоследний"));
    if (entry == kLast)
        return Tr(QStringLiteral("[338]Последний"));
    // Entries count from 0, so entry 0 shows "1" and entry 14 shows "15".
    return QString::number(entry + 1);
}

QString TScheduleEditor::ExpiredCaption() const
{
    // Type 1 is a task; every other value gets the wording for a group.
    return QLatin1Char(' ')
           + (TaskType_in == 1 ? Tr(QStringLiteral("[988]Просроченное задание"))
                               : Tr(QStringLiteral("[993]Просроченная группа")))
           + QLatin1Char(' ');
}

QString TScheduleEditor::ExpiredExplanation() const
{
    return TaskType_in == 1
               ? Tr(QStringLiteral("[991]Задание, не выполненное вовремя из-за того, что компьютер был выключен или "
                                   "программа не была запущена, считается просроченным. Выберите, что с ним делать:"))
               : Tr(QStringLiteral("[992]Группа, не выполненная вовремя из-за того, что компьютер был выключен или "
                                   "программа не была запущена, считается просроченной. Выберите, что с ней делать:"));
}

void TScheduleEditor::FormShow(TDateTime now)
{
    RaspisCode_out.clear();
    // All lists are cleared because reading a code fills only those of its own type; the others
    // would keep entries from an earlier showing.
    EventJArray.clear();
    type2_TimeJArray.clear();
    type4_TimeJArray.clear();
    TimeJArrayWeek = {};

    const DateTimeParts today = DecodeDateTime(now);
    OnceDay = QDate(today.year, today.month, today.day);
    OnceMinutes = kDefaultHour * 60;
    NDays = NWeeks = NMonths = 1;
    // Monday to Friday are ticked for a new schedule; a weekly code read below replaces them all.
    Weekdays = {true, true, true, true, true, false, false};
    MonthDays = {};
    MonthDays[0] = true;
    ExpiredAction = eaNothing;
    PauseBeforeRunExpired = kDefaultPause;
    EventTabFirst = false;
    ScheduleType = stNone;

    // The schedule's own code comes first. Only a small schedule without one starts from the full
    // schedule's layout; otherwise the defaults above remain.
    if (!RaspisCode_in.trimmed().isEmpty())
        readCode(ParseScheduleCode(RaspisCode_in));
    else if (IsSmall && !RaspisCode_full.trimmed().isEmpty())
        copyLayout(ParseScheduleCode(RaspisCode_full));
}

void TScheduleEditor::readCode(const TScheduleCode &code)
{
    if (code.HasByTime) {
        const TScheduleByTime &t = code.ByTime;
        // An unknown type number becomes no type instead of reaching the switch.
        ScheduleType = t.ScheduleType >= stOnce && t.ScheduleType <= stEveryNMonths ? t.ScheduleType : stNone;
        switch (ScheduleType) {
        case stOnce: {
            // The day is stored as dd.MM.yyyy: "05.03.2024" gives 2024, 3 and 5. If the parts form
            // no valid date, today from FormShow stays.
            const QDate day(t.Day.mid(6, 4).toInt(), t.Day.mid(3, 2).toInt(), t.Day.mid(0, 2).toInt());
            if (day.isValid())
                OnceDay = day;
            // A negative result means the time could not be read, and the default hour stays.
            if (HHMMToMinutes(t.Time) >= 0)
                OnceMinutes = HHMMToMinutes(t.Time);
            break;
        }
        case stEveryNDays:
            // Stored numbers are brought into range: an interval of 0 becomes 1.
            NDays = qBound(1, t.NDays, kMaxEvery);
            type2_TimeJArray = PackScheduleItems(t.Times);
            break;
        case stEveryNWeeks:
            NWeeks = qBound(1, t.NWeeks, kMaxEvery);
            tickWeekdayGroups(t.Groups);
            break;
        case stEveryNMonths: {
            NMonths = qBound(1, t.NMonths, kMaxMonths);
            // Commas at both ends let whole entries be searched: in ",1,15,last," the text ",1,"
            // is found but ",5," is not, though 15 contains a 5.
            const QString days = QLatin1Char(',') + t.NumDays + QLatin1Char(',');
            for (int entry = 0; entry < kMonthEntries; ++entry) {
                const QString word = entry < kPenultimate ? QString::number(entry + 1)
                                                          : QLatin1String(kMonthDayWords[entry - kPenultimate]);
                MonthDays[entry] = days.contains(QLatin1Char(',') + word + QLatin1Char(','));
            }
            type4_TimeJArray = PackScheduleItems(t.Times);
            break;
        }
        default:
            break;
        }
        // What to do with an overdue run belongs to the main schedule; a small one keeps the
        // defaults.
        if (!IsSmall) {
            ExpiredAction = qBound(int(eaNothing), t.ExpiredAction, int(eaOffer));
            PauseBeforeRunExpired = qBound(kMinPause, t.PauseBeforeRunExpired, kMaxPause);
        }
    }
    EventJArray = PackScheduleItems(code.Events);
    // A code without a time part holds at most events, so their tab opens first.
    EventTabFirst = !code.HasByTime;
}

void TScheduleEditor::copyLayout(const TScheduleCode &full)
{
    // A full schedule without a time part has no layout to lend, and the defaults stay.
    if (!full.HasByTime)
        return;
    const TScheduleByTime &t = full.ByTime;
    // Only the type, the times and the ticked weekdays are taken over. The date, the intervals,
    // the days of the month and the events stay at FormShow's defaults.
    ScheduleType = t.ScheduleType >= stOnce && t.ScheduleType <= stEveryNMonths ? t.ScheduleType : stNone;
    switch (ScheduleType) {
    case stOnce:
        if (HHMMToMinutes(t.Time) >= 0)
            OnceMinutes = HHMMToMinutes(t.Time);
        break;
    case stEveryNDays:
        type2_TimeJArray = PackScheduleItems(t.Times);
        break;
    case stEveryNWeeks:
        tickWeekdayGroups(t.Groups);
        // Days without times get the last group's, unticked, as a starting point.
        if (!t.Groups.isEmpty())
            for (QString &list : TimeJArrayWeek)
                if (list.isEmpty())
                    list = PackScheduleItems(t.Groups.last().Times);
        break;
    case stEveryNMonths:
        type4_TimeJArray = PackScheduleItems(t.Times);
        break;
    default:
        break;
    }
}

void TScheduleEditor::tickWeekdayGroups(const QList<TWeekdayGroup> &groups)
{
    // Clears the default ticks first, so that only the days named in the groups end up ticked.
    Weekdays = {};
    for (const TWeekdayGroup &g : groups)
        for (int day = 1; day <= 7; ++day)
            if (g.Days.contains(QString::number(day))) {
                // Days holds digits: "135" ticks Monday, Wednesday and Friday and gives each the
                // group's times. A day named in two groups keeps those of the later one.
                Weekdays[day - 1] = true;
                TimeJArrayWeek[day - 1] = PackScheduleItems(g.Times);
            }
}

void TScheduleEditor::ApplyTimeForControls(int type, const QString &weekdays, bool isTime, const QString &list)
{
    // There is one event list whatever the type, so type and weekdays are not looked at for it.
    if (!isTime) {
        EventJArray = list;
        return;
    }
    // A list for any other type is dropped, as a single run has just one time. For weeks the list
    // goes to every day whose digit is in weekdays.
    if (type == stEveryNDays)
        type2_TimeJArray = list;
    else if (type == stEveryNMonths)
        type4_TimeJArray = list;
    else if (type == stEveryNWeeks)
        for (int day = 1; day <= 7; ++day)
            if (weekdays.contains(QString::number(day)))
                TimeJArrayWeek[day - 1] = list;
}

bool TScheduleEditor::ApplyToAllTickedFirst() const
{
    // Looks at all seven days, so times kept for an unticked day also make this false.
    return std::all_of(TimeJArrayWeek.begin(), TimeJArrayWeek.end(), [](const QString &l) { return l.isEmpty(); });
}

// With a single ticked day there is no other ticked day to apply the times to.
bool TScheduleEditor::ApplyToAllHidden() const { return std::count(Weekdays.begin(), Weekdays.end(), true) == 1; }

QString TScheduleEditor::NumDaysText() const
{
    // The counterpart of the search in readCode: entries 0, 14 and kLast give "1,15,last".
    QStringList days;
    for (int entry = 0; entry < kMonthEntries; ++entry)
        if (MonthDays[entry])
            days << (entry < kPenultimate ? QString::number(entry + 1)
                                          : QLatin1String(kMonthDayWords[entry - kPenultimate]));
    return days.join(QLatin1Char(','));
}

QString TScheduleEditor::RaspisCoding() const
{
    TScheduleCode code;
    code.HasByTime = ScheduleType != stNone;
    TScheduleByTime &t = code.ByTime;
    t.ScheduleType = ScheduleType;
    // Only the chosen type's values are written; lists entered for other types stay in the
    // dialog's state and are not saved.
    switch (ScheduleType) {
    case stOnce:
        t.Day = OnceDay.toString(QStringLiteral("dd.MM.yyyy"));
        t.Time = MinutesToHHMM(OnceMinutes);
        break;
    case stEveryNDays:
        t.NDays = NDays;
        t.Times = scheduleListItems(type2_TimeJArray, "daily");
        break;
    case stEveryNWeeks: {
        t.NWeeks = NWeeks;
        std::array<TScheduleItems, 7> perDay; // unticked days count as without times
        for (int day = 0; day < 7; ++day)
            if (Weekdays[day])
                perDay[day] = scheduleListItems(TimeJArrayWeek[day], "weekday");
        // Forms the groups that tickWeekdayGroups spreads over the days again on reading.
        t.Groups = GroupWeekdays(perDay);
        break;
    }
    case stEveryNMonths:
        t.NMonths = NMonths;
        t.NumDays = NumDaysText();
        t.Times = scheduleListItems(type4_TimeJArray, "monthly");
        break;
    default:
        break;
    }
    t.ExpiredAction = ExpiredAction;
    t.PauseBeforeRunExpired = PauseBeforeRunExpired;
    // Events are written for every type, including none, so a schedule may consist of events
    // alone.
    code.Events = scheduleListItems(EventJArray, "event");
    return PackScheduleCode(code, !IsSmall);
}

bool TScheduleEditor::Confirm(TDateTime now)
{
    const QString typeCaption = ScheduleTypeTexts().value(ScheduleType);
    const QString notSet = Tr(QStringLiteral("[59]Время не задано!"));
    QString question;
    switch (ScheduleType) {
    case stOnce:
        // Minutes are counted from midnight, so 570 means 9:30. A moment before now is refused
        // outright; one equal to now passes.
        if (EncodeDateTime(OnceDay.year(), OnceDay.month(), OnceDay.day(), OnceMinutes / 60, OnceMinutes % 60) < now) {
            WarningBox(Tr(QStringLiteral("[275]Вы указали прошедшую дату.")));
            return false;
        }
        break;
    case stEveryNWeeks:
        if (std::none_of(Weekdays.begin(), Weekdays.end(), [](bool ticked) { return ticked; })) {
            WarningBox(Tr(QStringLiteral("[606]Необходимо выбрать дни недели.")), typeCaption);
            return false;
        }
        // Each ticked day without times replaces the text, so with Monday and Thursday both empty
        // the question names Thursday.
        for (int day = 1; day <= 7; ++day)
            if (Weekdays[day - 1] && TimeJArrayWeek[day - 1].isEmpty())
                question = WeekdayCaption(day) + QStringLiteral(": ") + notSet;
        break;
    case stEveryNMonths:
        if (std::none_of(MonthDays.begin(), MonthDays.end(), [](bool ticked) { return ticked; })) {
            WarningBox(Tr(QStringLiteral("[61]Необходимо выбрать дни месяца.")));
            return false;
        }
        if (type4_TimeJArray.isEmpty())
            question = notSet;
        break;
    case stEveryNDays:
        if (type2_TimeJArray.isEmpty())
            question = notSet;
        break;
    default:
        break;
    }
    // Missing times are only asked about, while missing days were refused above.
    if (!question.isEmpty()
        && QuestBox(question + QStringLiteral("\r\n\r\n") + Tr(QStringLiteral("[85]Продолжить?")), typeCaption)
               != kBoxResultYes)
        return false;
    // Reached only after every test, so a refused confirmation leaves RaspisCode_out as it was.
    RaspisCode_out = RaspisCoding();
    return true;
}
