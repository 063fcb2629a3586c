// Display texts of schedules in Russian and English: every schedule type,
// every item kind, short and long; broken schedules raise with context.
#include "foundation/display/ScheduleDisplay.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/QKError.h"
#include "support/DisplayLanguage.h"

#include <gtest/gtest.h>

namespace {

// Compares the display text of schedules and of single schedule items with fixed Russian and
// English wording. The tables of JSON and expected texts feed a fixture that runs once per
// language; whole schedules go through GetRaspisString_Display, single items through
// ParseScheduleItem and then JSONItem_toStr. Separate tests cover schedules that throw, the
// context left in the shared CriticalError, and the IsByTime query. The display language has to be
// set before a text is asked for.
struct TextCase {
    // UTF-8 JSON: a whole schedule in kSchedules, a single item in kLongItems.
    const char *json;
    const char *ru;
    const char *en;
};

// The time part comes first and is joined to the events by a comma; events are separated by
// semicolons. An unknown ScheduleType such as 9 reads as not set when alone, but vanishes when
// events follow. A count of 1 has its own wording ("Every day"), while 3 gives "Every 3 days". An
// event without OnlyOneTime counts as once a day.
const TextCase kSchedules[] = {
    {"", "<не задано>", "<not set>"},
    {"{}", "<не задано>", "<not set>"},
    {"[1, 2]", "<не задано>", "<not set>"},
    {"not json", "<не задано>", "<not set>"},
    {R"({"ByTime": {"ScheduleType": 9}})", "<не задано>", "<not set>"},
    {R"({"ByTime": {"ScheduleType": 1, "Day": "05.03.2025", "Time": "07:30"}})", "05.03.2025  07:30",
     "05.03.2025  07:30"},
    {R"({"ByTime": {"ScheduleType": 2, "NDays": 1, "Times": [{"EvType": 2, "Time": "09:00"}, {"EvType": 3, "Interval": "1h"}]}})",
     "Каждый день (в 09:00; Каждый час)", "Every day (at 09:00; Every hour)"},
    {R"({"ByTime": {"ScheduleType": 2, "NDays": 3, "Times": [{"EvType": 3, "Interval": "30m", "TimeStart": "08:00", "TimeEnd": "18:00"}]}})",
     "Каждый 3 день (Каждые 30 мин в интервале с 08:00 по 18:00)",
     "Every 3 days (Every 30 min in the interval from 08:00 to 18:00)"},
    {R"({"ByTime": {"ScheduleType": 2, "NDays": 2, "Times": []}})", "Каждый 2 день (<не задано>)",
     "Every 2 days (<not set>)"},
    {R"({"ByTime": {"ScheduleType": 3, "NWeeks": 1, "Groups": [{"Days": "1,3,5", "Times": [{"EvType": 2, "Time": "10:15"}]}, {"Days": "6", "Times": [{"EvType": 3, "Interval": "2h"}]}]}})",
     "Еженедельно в Пн, Ср, Пт (в 10:15); в Сб (Каждые 2 час)",
     "Weekly on Mon, Wed, Fri (at 10:15); on Sat (Every 2 hours)"},
    {R"({"ByTime": {"ScheduleType": 3, "NWeeks": 2, "Groups": [{"Days": "2,4,7", "Times": [{"EvType": 3, "Interval": "11h"}]}]}})",
     "Каждую 2 неделю в Вт, Чт, Вс (Каждые 11 час)", "Every 2 weeks on Tue, Thu, Sun (Every 11 hours)"},
    {R"({"ByTime": {"ScheduleType": 4, "NMonths": 1, "NumDays": "1,15,penultimate,last", "Times": [{"EvType": 2, "Time": "23:59"}]}})",
     "Каждый месяц, дни: 1, 15, Предпоследний, Последний (в 23:59)",
     "Every month, days: 1, 15, Penultimate, Last (at 23:59)"},
    {R"({"ByTime": {"ScheduleType": 4, "NMonths": 6, "NumDays": "last"}})", "Каждый 6 месяц, дни: Последний",
     "Every 6 months, days: Last"},
    {R"({"ByEvent": {"Events": [{"EvType": 1, "PauseBefore": 30, "OnlyOneTime": true}, {"EvType": 4, "DeviceInsertOn": "BACKUP", "PauseBefore": 0, "OnlyOneTime": false}, {"EvType": 4, "DeviceInsertOn": "CONNECTED_DRIVE", "PauseBefore": 5, "OnlyOneTime": true}, {"EvType": 5, "PauseBefore": 0, "OnlyOneTime": false}]}})",
     "При вкл.ПК (1 раз в день); При подкл.устр-ва \"BACKUP\" (каждый раз); При подкл.устр-ва <Любой сменный диск> "
     "(1 раз в день); При выкл.ПК (каждый раз)",
     "At PC start (once a day); When device \"BACKUP\" is connected (every time); When device <Any removable disk> "
     "is connected (once a day); At PC shutdown (every time)"},
    {R"({"ByTime": {"ScheduleType": 2, "NDays": 1, "Times": [{"EvType": 2, "Time": "12:00"}], "ExpiredAction": 1, "PauseBeforeRunExpired": 20}, "ByEvent": {"Events": [{"EvType": 1, "PauseBefore": 5, "OnlyOneTime": true}]}})",
     "Каждый день (в 12:00), При вкл.ПК (1 раз в день)", "Every day (at 12:00), At PC start (once a day)"},
    {R"({"ByTime": {"ScheduleType": 9}, "ByEvent": {"Events": [{"EvType": 5}]}})", "При выкл.ПК (1 раз в день)",
     "At PC shutdown (once a day)"},
};

// Long forms (notices, run descriptions): items as JSON objects.
const TextCase kLongItems[] = {
    {R"({"EvType": 1, "PauseBefore": 30, "OnlyOneTime": true})", "При включении ПК (1 раз в день). пауза 30 сек.",
     "When the computer starts (once a day). pause 30 sec."},
    {R"({"EvType": 5, "PauseBefore": 0, "OnlyOneTime": false})", "При выключении ПК (каждый раз)",
     "When the computer shuts down (every time)"},
    {R"({"EvType": 4, "DeviceInsertOn": "Disk A", "PauseBefore": 7, "OnlyOneTime": false})",
     "При подкл.устр-ва \"Disk A\" (каждый раз). пауза 7 сек.",
     "When device \"Disk A\" is connected (every time). pause 7 sec."},
    {R"({"EvType": 2, "Time": "06:05"})", "в 06:05", "at 06:05"},
    {R"({"EvType": 3, "Interval": "45m"})", "Каждые 45 мин", "Every 45 min"},
    {R"({"EvType": 7})", "", ""},
    {R"({"Time": "06:05"})", "", ""},
};

// The parameter is the language code, so each TEST_P body runs once for "ru" and once for "en".
class ScheduleTexts : public ::testing::TestWithParam<const char *> {
protected:
    QString expected(const TextCase &c) const
    {
        // Every code but "ru" selects the English text, so a third language would need its own
        // field in TextCase and a branch here.
        return QString::fromUtf8(QString::fromLatin1(GetParam()) == QLatin1String("ru") ? c.ru : c.en);
    }
    // As a member it is constructed before the test body and destroyed after it; the plain TEST
    // that needs it creates its own.
    FixedFormats formats_;
};

} // namespace

TEST_P(ScheduleTexts, EveryScheduleType)
{
    // Must be a named local: a temporary would be gone before the loop asks for the first text.
    DisplayLanguage language(QString::fromLatin1(GetParam()));
    // An empty Times list of a daily schedule is shown as not set in brackets, while a monthly
    // schedule with no Times key simply ends after its days.
    for (const TextCase &c : kSchedules)
        EXPECT_EQ(GetRaspisString_Display(QString::fromUtf8(c.json)), expected(c)) << c.json;
}

TEST_P(ScheduleTexts, EveryItemKindLongAndShort)
{
    DisplayLanguage language(QString::fromLatin1(GetParam()));
    // Passing false asks for the long form. It adds the pause only when it is above zero: 30 gives
    // ". pause 30 sec.", 0 adds nothing. An unknown or absent EvType gives an empty text instead
    // of throwing.
    for (const TextCase &c : kLongItems)
        EXPECT_EQ(JSONItem_toStr(ParseScheduleItem(QString::fromUtf8(c.json)), false), expected(c)) << c.json;
    // The short form leaves out the pause.
    const TScheduleItem on = ParseScheduleItem(QStringLiteral(R"({"EvType": 1, "PauseBefore": 30})"));
    // Looking for the number rather than a whole sentence lets one check serve both languages.
    EXPECT_FALSE(JSONItem_toStr(on, true).contains(QLatin1String("30")));
}

INSTANTIATE_TEST_SUITE_P(Languages, ScheduleTexts, ::testing::Values("ru", "en"));

TEST(ScheduleDisplay, BrokenSchedulesRaise)
{
    FixedFormats formats;
    struct Broken {
        const char *json;
        int kind; // 0 QKError, 1 EAssertionFailed, 2 EConversionFailed
    };
    // Neighbouring inputs fail differently. ScheduleType 0 or a missing one fails an assertion,
    // though 9 is displayed as not set. A daily schedule without Times raises QKError, while an
    // empty Times array is an assertion failure for weekly and monthly schedules. An interval with
    // TimeStart but no TimeEnd fails when the absent time is converted.
    const Broken cases[] = {
        {R"({"ByTime": {"ScheduleType": 0}})", 1},
        {R"({"ByTime": {}})", 1},
        {R"({"ByTime": {"ScheduleType": 2, "NDays": 0, "Times": [{"EvType": 2, "Time": "10:00"}]}})", 1},
        {R"({"ByTime": {"ScheduleType": 2, "NDays": 1}})", 0},
        {R"({"ByTime": {"ScheduleType": 3, "NWeeks": 0, "Groups": []}})", 1},
        {R"({"ByTime": {"ScheduleType": 3, "NWeeks": 1, "Groups": [{"Days": "1", "Times": []}]}})", 1},
        {R"({"ByTime": {"ScheduleType": 3, "NWeeks": 1, "Groups": [{"Days": "", "Times": [{"EvType": 2, "Time": "10:00"}]}]}})", 1},
        {R"({"ByTime": {"ScheduleType": 4, "NMonths": 1, "NumDays": ""}})", 1},
        {R"({"ByTime": {"ScheduleType": 4, "NMonths": 1, "NumDays": "1", "Times": []}})", 1},
        {R"({"ByEvent": {"Events": []}})", 1},
        {R"({"ByTime": {"ScheduleType": 1, "Day": "32.13.2025", "Time": "07:30"}})", 2},
        {R"({"ByTime": {"ScheduleType": 1, "Day": "", "Time": ""}})", 2},
        {R"({"ByTime": {"ScheduleType": 1, "Day": "05.03.2025"}})", 2},
        {R"({"ByTime": {"ScheduleType": 2, "NDays": 1, "Times": [{"EvType": 3, "Interval": "5m", "TimeStart": "08:00"}]}})", 2},
        {R"({"ByTime": {"ScheduleType": "two"}})", 0},
        {R"({"ByTime": {"ScheduleType": 2, "NDays": 1, "Times": {"EvType": 2}}})", 0},
    };
    for (const Broken &b : cases) {
        const QString json = QString::fromUtf8(b.json);
        // EXPECT_THROW needs the exception type at compile time, so the table holds a number and
        // the switch maps it to a type.
        switch (b.kind) {
        case 1: EXPECT_THROW(GetRaspisString_Display(json), EAssertionFailed) << b.json; break;
        case 2: EXPECT_THROW(GetRaspisString_Display(json), EConversionFailed) << b.json; break;
        default: EXPECT_THROW(GetRaspisString_Display(json), QKError) << b.json;
        }
    }
}

TEST(ScheduleDisplay, BadTimeOfAnItemNamesTheListInTheContext)
{
    const QString json = QStringLiteral(R"({"ByTime": {"ScheduleType": 2, "NDays": 1, "Times": [{"EvType": 2, "Time": "xx:yy"}]}})");
    EXPECT_THROW(GetRaspisString_Display(json), EConversionFailed);
    // HiddenText is filled while the exception passes through, so it can only be read after the
    // throw. For an item inside a list the context shows the whole array, which is why the bad
    // value is searched for separately.
    EXPECT_TRUE(CriticalError.HiddenText.startsWith(QLatin1String("GetTimeString_Display: JArray.Format=[")))
        << CriticalError.HiddenText.toStdString();
    EXPECT_TRUE(CriticalError.HiddenText.contains(QLatin1String("xx:yy")));

    // Called directly on one item, the failure is reported by JSONItem_toStr itself. "8" and "9"
    // are not accepted as times; they need the form of "08:00".
    EXPECT_THROW(JSONItem_toStr(ParseScheduleItem(QStringLiteral(R"({"EvType": 3, "Interval": "2h", "TimeStart": "8", "TimeEnd": "9"})")), true),
                 EConversionFailed);
    // Checking both the start and the end also shows that the context of the earlier failure
    // neither precedes nor follows this one.
    EXPECT_TRUE(CriticalError.HiddenText.startsWith(QLatin1String("JSONItem_toStr: JSONItem.Format={")));
    EXPECT_TRUE(CriticalError.HiddenText.endsWith(QLatin1String(", IsShortResult=1")));
}

TEST(ScheduleDisplay, IsByTime)
{
    // The type alone is enough: the answer does not depend on Day or Time being there.
    EXPECT_TRUE(IsByTime(QStringLiteral(R"({"ByTime": {"ScheduleType": 1}})")));
    EXPECT_FALSE(IsByTime(QStringLiteral(R"({"ByEvent": {"Events": [{"EvType": 1}]}})")));
    EXPECT_FALSE(IsByTime(QString()));
    // The bare word is not JSON. Only a ByTime key in a parsed object counts, so a plain text
    // search would give the wrong answer here.
    EXPECT_FALSE(IsByTime(QStringLiteral("ByTime")));
}
