// Time differences of remote places: reading them and moving file times.
#include "foundation/text/LDateTime.h"
#include "foundation/text/QKError.h"
#include "foundation/text/TimeDifference.h"

#include <climits>
#include <gtest/gtest.h>

TEST(TimeDifference, ReadHoursAndOffsets)
{
    // The sign is returned apart from the hours and minutes, which stay positive: "-1:30" gives
    // -1, 1 and 30. Empty text means no difference, with sign 0.
    const struct {
        const char *text;
        int sign, hours, minutes;
    } parsed[] = {{"", 0, 0, 0}, {"-1:30", -1, 1, 30}, {"02:00", 1, 2, 0}, {"-11:45", -1, 11, 45}, {"3:05", 1, 3, 5}};
    for (const auto &c : parsed) {
        // Starting from 9 exposes an output the parser fails to write, above all for the empty
        // text.
        int sign = 9, hours = 9, minutes = 9;
        ParseTimeDifference(QString::fromLatin1(c.text), sign, hours, minutes);
        EXPECT_EQ(sign, c.sign) << c.text;
        EXPECT_EQ(hours, c.hours) << c.text;
        EXPECT_EQ(minutes, c.minutes) << c.text;
    }
    int sign = 0, hours = 0, minutes = 0;
    // Minutes need two digits; "1:3" is refused, not read as 3 or 30.
    EXPECT_THROW(ParseTimeDifference(QStringLiteral("1:3"), sign, hours, minutes), EAssertionFailed);

    const TDateTime ref = EncodeDateTime(2026, 3, 17, 12, 0);
    // Differences are taken to whole hours: 176 minutes count as 3, but 174 as 2, and 4 minutes as
    // none. Dividing by 1440 turns minutes into a fraction of a day.
    const struct {
        TDateTime other;
        int sign, hours;
    } apart[] = {
        {ref + (2 * 60 + 56) / 1440.0, 1, 3}, {ref - (2 * 60 + 54) / 1440.0, -1, 2},
        {ref + 4 / 1440.0, 0, 0},            {ref, 0, 0},
    };
    for (const auto &c : apart) {
        HoursDifference(ref, c.other, sign, hours);
        EXPECT_EQ(sign, c.sign) << MyDateTimeToStr(c.other, false).toStdString();
        EXPECT_EQ(hours, c.hours) << MyDateTimeToStr(c.other, false).toStdString();
    }

    // The second argument is the sign of the difference and the first the direction to apply it:
    // -1:30 moves noon to 10:30, and the opposite direction to 13:30.
    EXPECT_EQ(MyDateTimeToStr(OffsetDateTime(1, -1, 1, ref, 30), false), QStringLiteral("17.03.2026 10:30"));
    EXPECT_EQ(MyDateTimeToStr(OffsetDateTime(-1, -1, 1, ref, 30), false), QStringLiteral("17.03.2026 13:30"));
    // With sign 0 the hours and minutes are ignored and the time comes back exactly.
    EXPECT_EQ(OffsetDateTime(1, 0, 5, ref, 5), ref);
    // INT_MIN has no positive counterpart in an int, so reversing it must end in an error.
    EXPECT_THROW(OffsetDateTime(-1, 1, INT_MIN, ref, 0), QKError);
}
