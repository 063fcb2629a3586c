/*
 * Checks that schedules turn into JSON text and back without loss. Most tests build a schedule in
 * memory, pack it, compare the result with a text written out in full, then parse that text and
 * pack it again, which must give the same characters. The longer texts also go through Python's
 * JSON reader, so the format does not rest on this program's own parser alone. The other tests
 * cover grouping weekdays by their times, the values used for absent members, and the input that
 * has to raise. Comparison is exact, so member order, indentation and line ends are all part of
 * what is kept.
 */
#include "foundation/stored/ScheduleCode.h"
#include "foundation/text/QKError.h"
#include "support/PythonJson.h"
#include "support/ScheduleItems.h"

#include <gtest/gtest.h>

namespace {

// The expected texts below have plain LF line ends while packed texts use CRLF. Reading as UTF-8
// matters for the Cyrillic device name.
QString crlf(const char *text) { return QString::fromUtf8(text).replace(QLatin1String("\n"), QLatin1String("\r\n")); }

// A weekly main schedule with every kind of item.
TScheduleCode weeklyWithEvents()
{
    TScheduleCode code;
    code.HasByTime = true;
    code.ByTime.ScheduleType = stEveryNWeeks;
    code.ByTime.NWeeks = 2;
    // The second interval has no window, and its text then has no TimeStart or TimeEnd at all
    // instead of empty ones.
    code.ByTime.Groups = {{QStringLiteral("1,2,3,4,5"), {FixedTimeItem("08:00"), IntervalItem("90m", "08:00", "12:00")}},
                          {QStringLiteral("6"), {IntervalItem("2h")}}};
    code.ByTime.ExpiredAction = eaRunAtOnce;
    code.ByTime.PauseBeforeRunExpired = 20;
    code.Events = {EventItem(ekPCOn, 15, true), EventItem(ekDeviceInserted, 3, false, "Флешка"),
                   EventItem(ekDeviceInserted, 0, true, "CONNECTED_DRIVE"), EventItem(ekPCOff, 0, true)};
    return code;
}

// The enumerators appear here as their stored numbers, such as 3 for stEveryNWeeks and 1 for
// eaRunAtOnce. Renumbering one would make texts already stored mean something else.
const char *kWeeklyWithEvents = R"({
    "ByTime": {
        "ScheduleType": 3,
        "NWeeks": 2,
        "Groups": [
            {
                "Days": "1,2,3,4,5",
                "Times": [
                    {
                        "EvType": 2,
                        "Time": "08:00"
                    },
                    {
                        "EvType": 3,
                        "Interval": "90m",
                        "TimeStart": "08:00",
                        "TimeEnd": "12:00"
                    }
                ]
            },
            {
                "Days": "6",
                "Times": [
                    {
                        "EvType": 3,
                        "Interval": "2h"
                    }
                ]
            }
        ],
        "ExpiredAction": 1,
        "PauseBeforeRunExpired": 20
    },
    "ByEvent": {
        "Events": [
            {
                "EvType": 1,
                "PauseBefore": 15,
                "OnlyOneTime": true
            },
            {
                "EvType": 4,
                "DeviceInsertOn": "Флешка",
                "PauseBefore": 3,
                "OnlyOneTime": false
            },
            {
                "EvType": 4,
                "DeviceInsertOn": "CONNECTED_DRIVE",
                "PauseBefore": 0,
                "OnlyOneTime": true
            },
            {
                "EvType": 5,
                "PauseBefore": 0,
                "OnlyOneTime": true
            }
        ]
    }
})";

} // namespace

TEST(ScheduleCode, GoldenTextKeepsOrderAndParsesInPython)
{
    const QString golden = crlf(kWeeklyWithEvents);
    EXPECT_EQ(PackScheduleCode(weeklyWithEvents(), true).toStdString(), golden.toStdString());
    // The Python side gives LF line ends, so the golden text is brought to LF before comparing.
    EXPECT_EQ(PythonJsonRedump(golden), WithLF(golden));
    EXPECT_EQ(PackScheduleCode(ParseScheduleCode(golden), true), golden);
}

TEST(ScheduleCode, EachTimeTypeWritesItsOwnMembers)
{
    const struct {
        const char *name;
        TScheduleByTime byTime;
        // Only a main schedule writes ExpiredAction and PauseBeforeRunExpired. The daily case sets
        // eaOffer and 5, but as a second schedule its text holds neither.
        bool main;
        const char *expected;
    } cases[] = {
        {"once, main", {stOnce, "31.12.2025", "20:00", 0, 0, {}, 0, "", {}, eaOffer, 600}, true,
         R"({
    "ByTime": {
        "ScheduleType": 1,
        "Day": "31.12.2025",
        "Time": "20:00",
        "ExpiredAction": 2,
        "PauseBeforeRunExpired": 600
    }
})"},
        {"daily, second schedule", {stEveryNDays, "", "", 3, 0, {}, 0, "", {FixedTimeItem("23:59")}, eaOffer, 5}, false,
         R"({
    "ByTime": {
        "ScheduleType": 2,
        "NDays": 3,
        "Times": [
            {
                "EvType": 2,
                "Time": "23:59"
            }
        ]
    }
})"},
        {"monthly, main", {stEveryNMonths, "", "", 0, 0, {}, 12, "31,last", {IntervalItem("1h")}, eaNothing, 1}, true,
         R"({
    "ByTime": {
        "ScheduleType": 4,
        "NMonths": 12,
        "NumDays": "31,last",
        "Times": [
            {
                "EvType": 3,
                "Interval": "1h"
            }
        ],
        "ExpiredAction": 0,
        "PauseBeforeRunExpired": 1
    },
    "ByEvent": {
        "Events": [
            {
                "EvType": 5,
                "PauseBefore": 7,
                "OnlyOneTime": false
            }
        ]
    }
})"},
    };
    for (const auto &c : cases) {
        TScheduleCode code;
        code.HasByTime = true;
        code.ByTime = c.byTime;
        // Events go into one case only, so the other two also show that an empty event list writes
        // no ByEvent part.
        if (c.byTime.ScheduleType == stEveryNMonths)
            code.Events = {EventItem(ekPCOff, 7, false)};
        const QString text = PackScheduleCode(code, c.main);
        EXPECT_EQ(text.toStdString(), crlf(c.expected).toStdString()) << c.name;
        EXPECT_EQ(PythonJsonRedump(text), WithLF(text)) << c.name;
        // Packed with the same main flag as before; with the other one the two expired-run members
        // would appear or vanish and the texts would differ.
        EXPECT_EQ(PackScheduleCode(ParseScheduleCode(text), c.main), text) << c.name;
    }
}

TEST(ScheduleCode, TimePartWithoutTimesIsLeftOut)
{
    TScheduleCode code;
    code.HasByTime = true;
    for (int type : {stNone, stEveryNDays, stEveryNWeeks, stEveryNMonths}) {
        code.ByTime.ScheduleType = type;
        // The pass before left an event here, and with it the packed text would not be empty.
        code.Events.clear();
        EXPECT_EQ(PackScheduleCode(code, true), QString()) << type;
        code.Events = {EventItem(ekPCOn, 5, true)};
        // With an event there is a text to read back, and it must come without the time part
        // although HasByTime was set when packing.
        const TScheduleCode back = ParseScheduleCode(PackScheduleCode(code, true));
        EXPECT_FALSE(back.HasByTime) << type;
        EXPECT_EQ(back.Events.size(), 1) << type;
    }
    code.ByTime.ScheduleType = stEveryNWeeks;
    code.ByTime.Groups = {{QStringLiteral("7"), {}}};
    // Having no groups leaves the time part out quietly, but a group that names a day and has no
    // times is refused.
    EXPECT_THROW(PackScheduleCode(code, true), EAssertionFailed);
}

TEST(ScheduleCode, WeekdaysWithEqualTimesShareAGroup)
{
    std::array<TScheduleItems, 7> days;
    for (int d = 0; d < 5; ++d)
        days[d] = {FixedTimeItem("08:00")};
    // Index 0 is weekday 1. days[6] stays empty, so weekday 7 gets no group and two remain.
    days[5] = {FixedTimeItem("10:00")};
    const auto groups = GroupWeekdays(days);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].Days, QStringLiteral("1,2,3,4,5"));
    EXPECT_EQ(groups[1].Days, QStringLiteral("6"));

    // The same times in another order are another list.
    days[6] = {FixedTimeItem("10:00"), FixedTimeItem("08:00")};
    days[0] = {FixedTimeItem("08:00"), FixedTimeItem("10:00")};
    const auto three = GroupWeekdays(days);
    // Four groups: 1 with 08:00 and 10:00, 2 to 5 with 08:00, 6 with 10:00, and 7 with 10:00
    // before 08:00. Days 1 and 7 have the same times but in another order, so they stay apart.
    ASSERT_EQ(three.size(), 4);
    EXPECT_EQ(three[0].Days, QStringLiteral("1"));
    EXPECT_EQ(three[1].Days, QStringLiteral("2,3,4,5"));
    EXPECT_EQ(three[3].Days, QStringLiteral("7"));
}

TEST(ScheduleCode, ReadingFillsDefaultsAndRefusesWhatIsNoSchedule)
{
    EXPECT_TRUE(ParseScheduleCode(QString()).IsEmpty());
    EXPECT_TRUE(ParseScheduleCode(QStringLiteral("{}")).IsEmpty());

    // Leaves out the members that have defaults and gives TimeStart as null, which must read like
    // an absent one.
    const TScheduleCode c = ParseScheduleCode(QStringLiteral(
        R"({"ByTime":{"ScheduleType":2,"NDays":1,"Times":[{"EvType":3,"Interval":"30m","TimeStart":null}]},)"
        R"("ByEvent":{"Events":[{"EvType":1}]}})"));
    EXPECT_TRUE(c.HasByTime);
    EXPECT_EQ(c.ByTime.ExpiredAction, eaNothing);
    EXPECT_EQ(c.ByTime.PauseBeforeRunExpired, 1);
    EXPECT_EQ(c.ByTime.Times.value(0).TimeStart, QString());
    EXPECT_EQ(c.Events.value(0).PauseBefore, 0);
    EXPECT_TRUE(c.Events.value(0).OnlyOneTime);
    // An item without EvType gets -1, which is none of the stored kinds, so it cannot pass for a
    // real one.
    EXPECT_EQ(ParseScheduleItem(QStringLiteral("{}")).EvType, -1);

    // Apart from the first, these are valid JSON of the wrong shape or type. 2.5 is refused rather
    // than cut down to 2.
    for (const char *bad : {"not json", "[1,2]", R"({"ByTime":{"ScheduleType":"two"}})",
                            R"({"ByTime":{"ScheduleType":2,"Times":{}}})", R"({"ByEvent":{"Events":[1]}})",
                            R"({"ByTime":{"ScheduleType":2.5}})"})
        EXPECT_THROW(ParseScheduleCode(QString::fromLatin1(bad)), QKError) << bad;

    TScheduleItem unknown;
    // Writing refuses an unknown kind too, so such an item never reaches a stored text.
    unknown.EvType = 6;
    EXPECT_THROW(PackScheduleItem(unknown), QKError);
}

TEST(ScheduleCode, ItemListsAreArraysOfItemTexts)
{
    const TScheduleItems items = {FixedTimeItem("07:05"), IntervalItem("15m")};
    const QString text = PackScheduleItems(items);
    EXPECT_EQ(text, crlf(R"([
    {
        "EvType": 2,
        "Time": "07:05"
    },
    {
        "EvType": 3,
        "Interval": "15m"
    }
])"));
    EXPECT_EQ(PackScheduleItems(ParseScheduleItems(text)), text);
    // An empty list is written as an empty text, not as "[]", and the empty text reads back as an
    // empty list.
    EXPECT_EQ(PackScheduleItems({}), QString());
    EXPECT_TRUE(ParseScheduleItems(QString()).isEmpty());
    EXPECT_THROW(ParseScheduleItems(QStringLiteral("{}")), QKError);
    EXPECT_EQ(PackScheduleItem(items[0]), crlf("{\n    \"EvType\": 2,\n    \"Time\": \"07:05\"\n}"));
}
