// The TimeTable text of planned runs: written and read back, older and
// broken texts.
#include "foundation/stored/TimeTable.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/QKError.h"

#include "support/PlannedRun.h"

#include <gtest/gtest.h>

TEST(TimeTable, RunsPackToFiveLinesEachAndReadBack)
{
    // The 59 seconds of the first run are cut off, not rounded: it is stored as 07:30.
    TMassTimeTable mass = {
        PlannedRun(EncodeDateTime(2025, 3, 5, 7, 30, 59), 3, 2, QString(), 1),
        PlannedRun(EncodeDateTime(2025, 12, 31, 23, 0), 3, 3, QStringLiteral("-")),
        PlannedRun(EncodeDateTime(2026, 1, 1, 0, 5), 4, 2, QStringLiteral("01.01.2026 00:05:03"), 3),
    };
    mass[0].Weekday_st = QStringLiteral("Wednesday"); // not stored
    // The old entry shows that PackTimeTable replaces the list instead of adding to it.
    QStringList lines{"old"};
    PackTimeTable(mass.mid(0, 1), lines);
    EXPECT_EQ(lines, QStringList({"dt=05.03.2025 07:30", "Weekday=3", "EvType=2", "Started=", "ThisBackupType=1"}));

    PackTimeTable(mass, lines);
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(lines[5], QString());
    EXPECT_EQ(lines[6], QStringLiteral("dt=31.12.2025 23:00"));
    EXPECT_EQ(lines[15], QStringLiteral("Started=01.01.2026 00:05:03"));

    TMassTimeTable back;
    ParseTimeTable(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), back);
    ASSERT_EQ(back.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Compared as text without seconds, because the stored time has none.
        EXPECT_EQ(MyDateTimeToStr(back[i].dt, false), MyDateTimeToStr(mass[i].dt, false)) << i;
        EXPECT_EQ(back[i].Weekday, mass[i].Weekday);
        EXPECT_EQ(back[i].EvType, mass[i].EvType);
        EXPECT_EQ(back[i].Started, mass[i].Started);
        EXPECT_EQ(back[i].ThisBackupType, mass[i].ThisBackupType);
        EXPECT_TRUE(back[i].Weekday_st.isEmpty());
    }
    EXPECT_DOUBLE_EQ(back[0].dt, EncodeDateTime(2025, 3, 5, 7, 30)); // to the minute

    PackTimeTable({}, lines);
    EXPECT_TRUE(lines.isEmpty());
    // The list still holds three runs here, so an empty text has to clear it.
    ParseTimeTable(QString(), back);
    EXPECT_TRUE(back.isEmpty());
}

TEST(TimeTable, DayNumbersOlderRunsAndWhatEndsTheList)
{
    TMassTimeTable mass;
    // A day number (either decimal mark), a run whose fifth line is no
    // backup-type line, and reading stops at the first line that is no run.
    ParseTimeTable(QStringLiteral("dt=45721.3125\nWeekday=3\nEvType=3\nStarted=\nThisBackupType=2\n\n"
                                  "dt=45722,5\r\nWeekday=4\r\nEvType=2\r\nStarted=-\r\nnothing\r\n\r\n"
                                  "junk\r\n\r\ndt=01.01.2030 10:00\r\nWeekday=1\r\nEvType=2\r\nStarted=\r\nThisBackupType=1"),
                   mass);
    // The run of 2030 is well formed but stands behind "junk", so it is not read.
    ASSERT_EQ(mass.size(), 2);
    // The fraction is the time of day: 0.3125 of 24 hours is 7.5 hours, or 07:30. The first run
    // also shows that bare line feeds are accepted.
    EXPECT_DOUBLE_EQ(mass[0].dt, 45721.3125);
    EXPECT_EQ(mass[0].ThisBackupType, 2);
    EXPECT_DOUBLE_EQ(mass[1].dt, 45722.5);
    EXPECT_EQ(mass[1].Started, QStringLiteral("-"));
    // The fifth line "nothing" is tolerated and leaves the type at 0.
    EXPECT_EQ(mass[1].ThisBackupType, 0);
}

TEST(TimeTable, BrokenRunsRaiseWithTheText)
{
    // Once a dt line has begun a run, the rest must hold: numbers that can be read, and five
    // lines. A missing fifth line is an error, although one with other content is accepted in the
    // test above.
    for (const char *text : {"dt=05.03.2025 07:30\r\nWeekday=x\r\nEvType=2\r\nStarted=\r\nThisBackupType=1",
                             "dt=05.03.2025 07:30\r\nWeekday=3\r\nEvType=2",
                             "dt=05.03.2025 07:30\r\nWeekday=3\r\nEvType=2\r\nStarted=",
                             "dt=tomorrow\r\nWeekday=3\r\nEvType=2\r\nStarted=\r\nThisBackupType=1",
                             "dt=05.03.2025 07:30\r\nWeekday=3\r\nEvType=2\r\nStarted=\r\nThisBackupType=full"}) {
        TMassTimeTable mass;
        EXPECT_THROW(ParseTimeTable(QString::fromLatin1(text), mass), QKError) << text;
        // The context has the whole text, and exact equality over five rounds shows that it is set
        // anew for each error rather than collected.
        EXPECT_EQ(CriticalError.HiddenText, QStringLiteral("ParseTimeTable: st=") + QString::fromLatin1(text));
    }
}
