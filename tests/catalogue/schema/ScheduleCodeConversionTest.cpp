// Schedule codes of old catalogues turned into schedule JSON.
#include "catalogue/schema/ScheduleCodeConversion.h"
#include "foundation/stored/ScheduleCode.h"
#include "support/PythonJson.h"

#include <gtest/gtest.h>

namespace {

// Thirteen characters before the kind, one after it.
QString scheduleCode(int kind, const QString &part)
{
    // The prefix fills positions 0 to 12, so a one-digit kind stands at 13, the blank at 14, and
    // the part starts at 15.
    return QStringLiteral("RaspisCode_v=") + QString::number(kind) + QLatin1Char(' ') + part;
}

} // namespace

// Each code is checked three ways: by content, by layout and by the parser that reads the result.
// Entries of types 2 and 3 end up under "ByTime", those of types 1, 4 and 5 under "ByEvent".
TEST(ScheduleCodeConversion, CodesBecomeScheduleJson)
{
    // The cases also fix what is dropped or merged. An event repeated in two groups is written
    // once, a group left without times disappears, and a day count with only events is omitted.
    // Unknown entry types and empty entries are skipped, and an unknown schedule kind gives an
    // empty object.
    const struct {
        const char *name;
        QString code;
        const char *json; // compact; members in their order
    } cases[] = {
        {"once", scheduleCode(1, QStringLiteral("Day=05.03.2021 Time=10:30")),
         R"({"ByTime":{"ScheduleType":1,"Day":"05.03.2021","Time":"10:30"}})"},
        {"days, events only", scheduleCode(2, QStringLiteral("NDays=2 Time=(evType=1#PKon=30;evType=5#PKoff=15)")),
         R"({"ByEvent":{"Events":[{"EvType":1,"PauseBefore":30,"OnlyOneTime":false},)"
         R"({"EvType":5,"PauseBefore":15,"OnlyOneTime":true}]}})"},
        {"weeks, one event in two groups",
         scheduleCode(3, QStringLiteral("NWeeks=1 Days=1,2,3(evType=2#time=10:00;evType=1#PKon=5#onlyOneTime=1);"
                                        "6,7(evType=2#time=12:00;evType=1#PKon=5#onlyOneTime=1)")),
         R"({"ByTime":{"ScheduleType":3,"NWeeks":1,"Groups":[{"Days":"1,2,3","Times":[{"EvType":2,"Time":"10:00"}]},)"
         R"({"Days":"6,7","Times":[{"EvType":2,"Time":"12:00"}]}]},)"
         R"("ByEvent":{"Events":[{"EvType":1,"PauseBefore":5,"OnlyOneTime":true}]}})"},
        {"weeks, a group without times",
         scheduleCode(3, QStringLiteral("NWeeks=2 Days=1(evType=4#DeviceInsertOn=BACKUP#pauseAfterInsert=10);"
                                        "5(evType=3#interval=30m#timestart=08:00#timeend=18:00)")),
         R"({"ByTime":{"ScheduleType":3,"NWeeks":2,"Groups":[{"Days":"5","Times":[)"
         R"({"EvType":3,"Interval":"30m","TimeStart":"08:00","TimeEnd":"18:00"}]}]},)"
         R"("ByEvent":{"Events":[{"EvType":4,"DeviceInsertOn":"BACKUP","PauseBefore":10,"OnlyOneTime":false}]}})"},
        {"months", scheduleCode(4, QStringLiteral("NMonths=1 NumDays=(1, 15, 28) Time=(evType=2#time=09:00)")),
         R"({"ByTime":{"ScheduleType":4,"NMonths":1,"NumDays":"1,15,28","Times":[{"EvType":2,"Time":"09:00"}]}})"},
        {"unknown entry kinds", scheduleCode(2, QStringLiteral("NDays=1 Time=(evType=7#time=1;evType=0#x=1;;evType=2#time=08:00)")),
         R"({"ByTime":{"ScheduleType":2,"NDays":1,"Times":[{"EvType":2,"Time":"08:00"}]}})"},
        {"unknown schedule kind", scheduleCode(9, QStringLiteral("whatever")), R"({})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString json = ConvertRaspisCode_ToJSON(c.code);
        // Parsing and dumping again removes the blanks and line breaks, so the expected texts can
        // stay compact while the order of the members still counts.
        EXPECT_EQ(TJSON::parse(JSONText(json)).dump(), std::string(c.json));
        // This check is about the raw text: the converter's output must match what Python's json
        // module writes for the same data, apart from the line endings that WithLF() evens out.
        EXPECT_EQ(PythonJsonRedump(json), WithLF(json));
        // The result must also be accepted by the reader of current schedules, including the empty
        // object of the unknown kind.
        EXPECT_NO_THROW(ParseScheduleCode(json));
    }
}

TEST(ScheduleCodeConversion, MalformedCodesGiveTheConversionError)
{
    // The codes fail at different stages: a text too short for a kind, a kind or count that is no
    // number, a cut date, a missing "Time=" part, an entry without '=', and brackets left open.
    // Each must end in the conversion error, not in a partial schedule or an exception of another
    // type.
    const QString malformed[] = {
        QStringLiteral("short"),
        scheduleCode(1, QStringLiteral("Day=05.03")),
        scheduleCode(1, QStringLiteral("Day=05.03.2021 at 10:30")),
        scheduleCode(2, QStringLiteral("NDays=2")),
        scheduleCode(2, QStringLiteral("NDays=x Time=(evType=2#time=10:00)")),
        scheduleCode(2, QStringLiteral("NDays=2 Time=(evType=2#time=10:00")),
        scheduleCode(2, QStringLiteral("NDays=2 Time=(evType=1#PKon=soon)")),
        scheduleCode(2, QStringLiteral("NDays=2 Time=(evTyp)")),
        scheduleCode(3, QStringLiteral("NWeeks=1 Days=1(evType=2#time=10:00")),
        scheduleCode(4, QStringLiteral("NMonths=1 NumDays=(1, 2 Time=(evType=2#time=10:00)")),
        QStringLiteral("RaspisCode_v=x abc"),
    };
    for (const QString &code : malformed)
        EXPECT_THROW(ConvertRaspisCode_ToJSON(code), EScheduleCodeConversion) << code.toStdString();
    // Groups run together without ");" end the list instead of looping.
    EXPECT_NO_THROW(ConvertRaspisCode_ToJSON(scheduleCode(3, QStringLiteral("NWeeks=1 Days=1(evType=2#time=1)2(x"))));
}
