// The schedule dialog's state: building the schedule code, reading a stored
// one, and the checks of OK.
#include "foundation/stored/PlannedRuns.h"
#include "foundation/text/QKError.h"
#include "support/BoxRecorder.h"
#include "support/QtPrinters.h"
#include "support/ScheduleCodes.h"
#include "taskeditor/ScheduleEditor.h"

#include <gtest/gtest.h>

namespace {

// Monday 15 June 2026, 09:30.
const TDateTime kMonday0930 = EncodeDateTime(2026, 6, 15, 9, 30);

// Packs fixed times into the text form the editor's time fields hold, so the same value serves as
// input to the controls and as the expected field content.
QString timesOf(std::initializer_list<const char *> times)
{
    TScheduleItems items;
    for (const char *t : times)
        items << FixedTimeItem(t);
    return PackScheduleItems(items);
}

// The three inputs must be set before FormShow, which fills the controls from them. The fixed
// moment keeps defaults such as the day of a single run independent of the real clock.
TScheduleEditor openedEditor(const QString &code = QString(), bool isSmall = false, const QString &full = QString())
{
    TScheduleEditor e;
    e.RaspisCode_in = code;
    e.IsSmall = isSmall;
    e.RaspisCode_full = full;
    e.FormShow(kMonday0930);
    return e;
}

// Each group joins a list of weekday numbers, 1 for Monday to 7 for Sunday, with the times those
// days share.
TScheduleByTime weekly(const QList<TWeekdayGroup> &groups)
{
    TScheduleByTime t;
    t.ScheduleType = stEveryNWeeks;
    t.NWeeks = 1;
    t.Groups = groups;
    return t;
}

} // namespace

// Each case changes the controls of a freshly opened editor and compares RaspisCoding with a text
// packed directly from schedule structures, so the expected value doesn't depend on the editor.
TEST(ScheduleEditor, BuildsTheScheduleCodeOfTheControls)
{
    const QString at8 = timesOf({"08:00"});
    const QString at10 = timesOf({"10:00"});
    const QString events = PackScheduleItems({EventItem(ekPCOn, 15, true)});
    // HasByTime is not set here, so the packed text carries events only.
    TScheduleCode eventsOnly;
    eventsOnly.Events = {EventItem(ekPCOn, 15, true)};
    TScheduleByTime monthly;
    monthly.ScheduleType = stEveryNMonths;
    monthly.NMonths = 2;
    // Days are written as numbers and words here, while the controls use slots from zero: day 31
    // is MonthDays[30], and the last day has a slot of its own, kLast.
    monthly.NumDays = QStringLiteral("31,last");
    monthly.Times = {FixedTimeItem("08:00")};
    TScheduleCode smallCode;
    smallCode.HasByTime = true;
    smallCode.ByTime = monthly;

    struct Case {
        const char *name;
        std::function<void(TScheduleEditor &)> set;
        QString expected;
    } cases[] = {
        {"weekdays at 08:00, Saturday at 10:00",
         [&](TScheduleEditor &e) {
             e.ScheduleType = stEveryNWeeks;
             e.Weekdays = {true, true, true, true, true, true, false};
             // Weekday texts count from 1, so d from 0 to 4 gives "1" to "5". The days get their
             // times one by one, yet the expected code holds a single group "1,2,3,4,5", since
             // days with equal times are merged.
             for (int d = 0; d < 5; ++d)
                 e.ApplyTimeForControls(stEveryNWeeks, QString::number(d + 1), true, at8);
             e.ApplyTimeForControls(stEveryNWeeks, QStringLiteral("6"), true, at10);
         },
         ByTimeCode(weekly({{QStringLiteral("1,2,3,4,5"), {FixedTimeItem("08:00")}},
                            {QStringLiteral("6"), {FixedTimeItem("10:00")}}}),
                    eaNothing, 20)},
        {"Sunday unticked after getting times",
         [&](TScheduleEditor &e) {
             e.ScheduleType = stEveryNWeeks;
             e.Weekdays = {true, false, false, false, false, false, true};
             e.ApplyTimeForControls(stEveryNWeeks, QStringLiteral("1,2,3,4,5,6,7"), true, at8);
             // All seven days hold times by now, but only Monday is still ticked. Stored times of
             // unticked days must stay out of the code, which leaves the group "1".
             e.Weekdays[6] = false;
         },
         ByTimeCode(weekly({{QStringLiteral("1"), {FixedTimeItem("08:00")}}}), eaNothing, 20)},
        {"day 31 and the last day",
         [&](TScheduleEditor &e) {
             e.ScheduleType = stEveryNMonths;
             e.NMonths = 2;
             // Clears the days first so that only those ticked on the next line reach the code.
             e.MonthDays = {};
             e.MonthDays[30] = e.MonthDays[TScheduleEditor::kLast] = true;
             e.ApplyTimeForControls(stEveryNMonths, QString(), true, at8);
             e.ExpiredAction = eaRunAtOnce;
             e.PauseBeforeRunExpired = 45;
         },
         ByTimeCode(monthly, eaRunAtOnce, 45)},
        {"second schedule: no missed-run members",
         [&](TScheduleEditor &e) {
             // Set after opening, so RaspisCoding has to look at the flag itself. The missed-run
             // action chosen below must then leave no trace in the text.
             e.IsSmall = true;
             e.ScheduleType = stEveryNMonths;
             e.NMonths = 2;
             e.MonthDays = {};
             e.MonthDays[30] = e.MonthDays[TScheduleEditor::kLast] = true;
             e.type4_TimeJArray = at8;
             e.ExpiredAction = eaOffer;
         },
         PackScheduleCode(smallCode, false)},
        {"once", [](TScheduleEditor &e) { e.ScheduleType = stOnce; e.OnceDay = QDate(2026, 7, 4); e.OnceMinutes = 7 * 60 + 5; },
         [] { TScheduleByTime t; t.ScheduleType = stOnce; t.Day = QStringLiteral("04.07.2026"); t.Time = QStringLiteral("07:05"); return ByTimeCode(t, eaNothing, 20); }()},
        {"daily without times, with an event",
         [&](TScheduleEditor &e) {
             e.ScheduleType = stEveryNDays;
             // With false as the third argument the list goes to the events, not to the times of a
             // schedule type. The daily type therefore has no times, and the code keeps the event
             // without a time part.
             e.ApplyTimeForControls(stOnce, QString(), false, events);
         },
         PackScheduleCode(eventsOnly, true)},
        {"no type, no events", [](TScheduleEditor &e) { e.ScheduleType = stNone; }, QString()},
    };
    for (const Case &c : cases) {
        TScheduleEditor e = openedEditor();
        c.set(e);
        const QString built = e.RaspisCoding();
        EXPECT_EQ(built, c.expected) << c.name;
        // An empty text stands for no schedule at all, so there is nothing to parse; any other
        // result must be readable by ParseScheduleCode.
        if (!built.isEmpty()) {
            EXPECT_NO_THROW(ParseScheduleCode(built)) << c.name;
        }
    }
}

TEST(ScheduleEditor, AListWithoutEntriesIsAnAssertion)
{
    // An empty array, an object and text that isn't JSON must each throw. An empty string differs:
    // it means that no times were set, and RaspisCoding accepts it.
    for (const char *list : {"[]", "{}", "not json"}) {
        TScheduleEditor e = openedEditor();
        e.ScheduleType = stEveryNDays;
        e.type2_TimeJArray = QString::fromLatin1(list);
        try {
            e.RaspisCoding();
            // Reached only when RaspisCoding returned without throwing.
            ADD_FAILURE() << list;
        } catch (const EAssertionFailed &error) {
            EXPECT_TRUE(error.message().contains(QLatin1String("ScheduleFrm"))) << list;
        }
    }
}

// Opening a stored code and building it again without touching a control must give the same text,
// or a plain OK would alter the task's schedule.
TEST(ScheduleEditor, OpensAStoredScheduleAndRebuildsItUnchanged)
{
    TScheduleByTime monthly;
    monthly.ScheduleType = stEveryNMonths;
    monthly.NMonths = 3;
    monthly.NumDays = QStringLiteral("1,15,last");
    monthly.Times = {IntervalItem("90m", "08:00", "12:00")};
    const QString weeklyCode
        = ByTimeCode(weekly({{QStringLiteral("1,3"), {FixedTimeItem("08:00")}}, {QStringLiteral("7"), {FixedTimeItem("10:00")}}}),
                     eaOffer, 30);
    // Written by hand: a time part without the missed-run members.
    const QString noExpired = QStringLiteral("{\"ByTime\": {\"ScheduleType\": 2, \"NDays\": 3, "
                                             "\"Times\": [{\"EvType\": 2, \"Time\": \"06:15\"}]}}");

    TScheduleEditor w = openedEditor(weeklyCode);
    EXPECT_EQ(w.ScheduleType, stEveryNWeeks);
    // Groups "1,3" and "7" tick slots 0, 2 and 6. Wednesday, slot 2, gets the 08:00 of its group,
    // while Tuesday, slot 1, stays without times.
    EXPECT_EQ(w.Weekdays, (std::array<bool, 7>{true, false, true, false, false, false, true}));
    EXPECT_EQ(w.TimeJArrayWeek[2], timesOf({"08:00"}));
    EXPECT_TRUE(w.TimeJArrayWeek[1].isEmpty());
    EXPECT_EQ(w.ExpiredAction, eaOffer);
    EXPECT_FALSE(w.EventTabFirst);
    EXPECT_EQ(w.RaspisCoding(), weeklyCode);

    TScheduleEditor m = openedEditor(ByTimeCode(monthly));
    // "1,15,last" ticks slots 0, 14 and kLast. Day 5 and the penultimate day must stay clear.
    EXPECT_TRUE(m.MonthDays[0] && m.MonthDays[14] && m.MonthDays[TScheduleEditor::kLast]);
    EXPECT_FALSE(m.MonthDays[4] || m.MonthDays[TScheduleEditor::kPenultimate]);
    EXPECT_EQ(m.RaspisCoding(), ByTimeCode(monthly));

    TScheduleEditor d = openedEditor(noExpired);
    EXPECT_EQ(d.ExpiredAction, eaNothing);
    // A stored time part without missed-run members falls back to the minimum pause, not to the 20
    // a new schedule starts with.
    EXPECT_EQ(d.PauseBeforeRunExpired, TScheduleEditor::kMinPause);
    EXPECT_FALSE(d.PauseShown());
    EXPECT_EQ(d.NDays, 3);

    // With events only there is no schedule type, so the event tab comes first and the missed-run
    // box is hidden.
    TScheduleEditor ev = openedEditor(EventsCode({EventItem(ekPCOff, 0, true)}));
    EXPECT_EQ(ev.ScheduleType, stNone);
    EXPECT_TRUE(ev.EventTabFirst);
    EXPECT_FALSE(ev.ExpiredBoxShown());
    EXPECT_EQ(ev.RaspisCoding(), EventsCode({EventItem(ekPCOff, 0, true)}));

    // No stored code: the single run defaults to the day of opening at 20:00, held as 1200 minutes
    // after midnight, and Monday to Friday are ticked. The type is still stNone, so the code stays
    // empty despite these defaults.
    TScheduleEditor fresh = openedEditor();
    EXPECT_EQ(fresh.ScheduleType, stNone);
    EXPECT_EQ(fresh.OnceDay, QDate(2026, 6, 15));
    EXPECT_EQ(fresh.OnceMinutes, 20 * 60);
    EXPECT_EQ(fresh.Weekdays, (std::array<bool, 7>{true, true, true, true, true, false, false}));
    EXPECT_EQ(fresh.PauseBeforeRunExpired, 20);
    EXPECT_TRUE(fresh.RaspisCoding().isEmpty());
}

// A second schedule without a code of its own takes over the type, weekdays and times of the main
// one, but not its week interval, events or missed-run choice.
TEST(ScheduleEditor, SecondScheduleStartsFromTheMainLayout)
{
    TScheduleCode full = ParseScheduleCode(
        ByTimeCode(weekly({{QStringLiteral("1,2"), {FixedTimeItem("08:00")}}, {QStringLiteral("5"), {FixedTimeItem("18:00")}}}),
                   eaOffer, 30));
    // Four weeks and an event are added to the main schedule so that the checks below can tell
    // what is taken over from what is reset.
    full.ByTime.NWeeks = 4;
    full.Events = {EventItem(ekPCOn, 15, true)};
    TScheduleEditor e = openedEditor(QString(), true, PackScheduleCode(full, true));
    EXPECT_EQ(e.ScheduleType, stEveryNWeeks);
    EXPECT_EQ(e.NWeeks, 1);
    // Groups "1,2" and "5" tick slots 0, 1 and 4.
    EXPECT_EQ(e.Weekdays, (std::array<bool, 7>{true, true, false, false, true, false, false}));
    EXPECT_EQ(e.TimeJArrayWeek[0], timesOf({"08:00"}));
    EXPECT_EQ(e.TimeJArrayWeek[2], timesOf({"18:00"})); // the last group's times, unticked
    EXPECT_TRUE(e.EventJArray.isEmpty());
    EXPECT_FALSE(e.ExpiredBoxShown());
    EXPECT_FALSE(e.RaspisCoding().contains(QLatin1String("Expired")));

    // A stored second schedule keeps no missed-run choice even when the text has one.
    TScheduleEditor stored = openedEditor(ByTimeCode(weekly({{QStringLiteral("3"), {FixedTimeItem("08:00")}}}), eaOffer, 30), true);
    EXPECT_EQ(stored.ExpiredAction, eaNothing);
}

// Runs Confirm on a new editor for each case, with one prepared answer. Errors such as a past date
// refuse outright whatever the answer is; missing times only raise a question, which Yes passes
// and No turns into a refusal.
TEST(ScheduleEditor, ConfirmChecksInOrder)
{
    // The clock stands at 09:30, so 09:29 on the same day is refused and 09:31 accepted.
    // RaspisCode_out must stay empty after a refusal, but it is also empty when Yes is given to a
    // schedule with neither times nor events.
    struct Case {
        const char *name;
        std::function<void(TScheduleEditor &)> set;
        int answer;             // to a question
        bool accepted;
        QStringList boxPrefixes; // the boxes shown, by their message numbers
        QString out;
    } cases[] = {
        {"once in the past", [](TScheduleEditor &e) { e.ScheduleType = stOnce; e.OnceMinutes = 9 * 60 + 29; },
         kBoxResultYes, false, {"[275]"}, QString()},
        {"once later today", [](TScheduleEditor &e) { e.ScheduleType = stOnce; e.OnceMinutes = 9 * 60 + 31; },
         kBoxResultYes, true, {}, [] { TScheduleByTime t; t.ScheduleType = stOnce; t.Day = QStringLiteral("15.06.2026"); t.Time = QStringLiteral("09:31"); return ByTimeCode(t, eaNothing, 20); }()},
        {"weekly without weekdays", [](TScheduleEditor &e) { e.ScheduleType = stEveryNWeeks; e.Weekdays = {}; },
         kBoxResultYes, false, {"[606]"}, QString()},
        {"weekly without times, Yes, only events",
         [](TScheduleEditor &e) {
             // A new editor has Monday to Friday ticked and none of them has times; there is one
             // question, and it names Friday, the last of them. After Yes only the events are left
             // in the code.
             e.ScheduleType = stEveryNWeeks;
             e.EventJArray = PackScheduleItems({EventItem(ekPCOn, 15, true)});
         },
         kBoxResultYes, true, {"[343]Пятница: [59]"}, EventsCode({EventItem(ekPCOn, 15, true)})},
        {"weekly without times, Yes, nothing else", [](TScheduleEditor &e) { e.ScheduleType = stEveryNWeeks; },
         kBoxResultYes, true, {"[343]Пятница: [59]"}, QString()},
        {"weekly, one day without times, No",
         [](TScheduleEditor &e) {
             e.ScheduleType = stEveryNWeeks;
             // Weekday 4 is left out although it is ticked, so the question names Thursday.
             e.ApplyTimeForControls(stEveryNWeeks, QStringLiteral("1,2,3,5"), true, timesOf({"08:00"}));
         },
         kBoxResultNo, false, {"[342]Четверг: [59]"}, QString()},
        {"monthly without days", [](TScheduleEditor &e) { e.ScheduleType = stEveryNMonths; e.MonthDays = {}; },
         kBoxResultYes, false, {"[61]"}, QString()},
        {"monthly without times, No", [](TScheduleEditor &e) { e.ScheduleType = stEveryNMonths; },
         kBoxResultNo, false, {"[59]"}, QString()},
        {"daily without times, Yes", [](TScheduleEditor &e) { e.ScheduleType = stEveryNDays; },
         kBoxResultYes, true, {"[59]"}, QString()},
    };
    for (const Case &c : cases) {
        TScheduleEditor e = openedEditor();
        c.set(e);
        // Must exist before Confirm runs, as it records the boxes and supplies the answer.
        BoxRecorder boxes({c.answer});
        EXPECT_EQ(e.Confirm(kMonday0930), c.accepted) << c.name;
        EXPECT_EQ(e.RaspisCode_out, c.out) << c.name;
        // Stops the test on a different count, because the loop below indexes the recorded boxes
        // by the expected number.
        ASSERT_EQ(boxes.boxes.size(), c.boxPrefixes.size()) << c.name;
        for (int i = 0; i < c.boxPrefixes.size(); ++i)
            EXPECT_TRUE(boxes.boxes[i].text.startsWith(c.boxPrefixes[i])) << c.name << ": " << qPrintable(boxes.boxes[i].text);
    }
    // The question names the schedule type and asks to go on.
    TScheduleEditor daily = openedEditor();
    daily.ScheduleType = stEveryNDays;
    BoxRecorder boxes({kBoxResultNo});
    daily.Confirm(kMonday0930);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Question);
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("[355]Ежедневно"));
    EXPECT_TRUE(boxes.boxes[0].text.endsWith(QStringLiteral("\r\n\r\n[85]Продолжить?")));
}

TEST(ScheduleEditor, ApplyToAllWeekdaysBox)
{
    TScheduleEditor e = openedEditor();
    // No weekday has times yet, so the box starts ticked; once Tuesday has its own times it starts
    // unticked, and those of other days aren't overwritten by default.
    EXPECT_TRUE(e.ApplyToAllTickedFirst());
    EXPECT_FALSE(e.ApplyToAllHidden());
    e.ApplyTimeForControls(stEveryNWeeks, QStringLiteral("2"), true, timesOf({"08:00"}));
    EXPECT_FALSE(e.ApplyToAllTickedFirst());
    // With a single weekday ticked there is nothing to apply the times to, so the box is hidden.
    e.Weekdays = {false, false, true, false, false, false, false};
    EXPECT_TRUE(e.ApplyToAllHidden());
}

// Feeds the built code to CalcTable, so the editor and the planner must agree on what the text
// means.
TEST(ScheduleEditor, BuiltTextsGiveThePlannedRuns)
{
    TScheduleEditor e = openedEditor();
    e.ScheduleType = stEveryNWeeks;
    e.Weekdays = {true, true, true, true, true, true, false};
    e.ApplyTimeForControls(stEveryNWeeks, QStringLiteral("1,2,3,4,5"), true, timesOf({"08:00"}));
    e.ApplyTimeForControls(stEveryNWeeks, QStringLiteral("6"), true, timesOf({"10:00"}));
    TMassTimeTable runs;
    ASSERT_TRUE(CalcTable(runs, e.RaspisCoding(), 0, kMonday0930));
    // The loop below reads six entries, so a shorter table has to end the test here.
    ASSERT_GE(runs.size(), 6);
    // From Monday 09:30: Tuesday to Friday at 08:00, then Saturday at 10:00.
    const TDateTime expected[] = {EncodeDateTime(2026, 6, 16, 8, 0), EncodeDateTime(2026, 6, 17, 8, 0),
                                  EncodeDateTime(2026, 6, 18, 8, 0), EncodeDateTime(2026, 6, 19, 8, 0),
                                  EncodeDateTime(2026, 6, 20, 10, 0), EncodeDateTime(2026, 6, 22, 8, 0)};
    // Monday's 08:00 has already passed at 09:30, so the first run is Tuesday's. Sunday the 21st
    // is unticked, which puts Monday the 22nd right after Saturday.
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(runs[i].dt, expected[i]) << i;

    TScheduleEditor m = openedEditor();
    m.ScheduleType = stEveryNMonths;
    m.MonthDays = {};
    m.MonthDays[30] = m.MonthDays[TScheduleEditor::kLast] = true;
    m.type4_TimeJArray = timesOf({"08:00"});
    // Drops the weekly runs so that the checks below see the monthly ones alone.
    runs.clear();
    ASSERT_TRUE(CalcTable(runs, m.RaspisCoding(), 0, kMonday0930));
    ASSERT_GE(runs.size(), 2);
    EXPECT_DOUBLE_EQ(runs[0].dt, EncodeDateTime(2026, 6, 30, 8, 0)); // June has no 31st
    EXPECT_DOUBLE_EQ(runs[1].dt, EncodeDateTime(2026, 7, 31, 8, 0)); // the 31st is the last day once
}
