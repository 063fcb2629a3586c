// Which missed run is offered, forgetting missed runs, and the once-a-day
// memory of events.
#include "foundation/stored/EventsHistory.h"
#include "foundation/stored/MissedRuns.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/QKError.h"

#include "support/PlannedRun.h"

#include <gtest/gtest.h>

namespace {

// The weekday is worked out from the date so that the two cannot disagree. The start text decides
// the state of a run behind the present moment: empty means missed, "-" forgotten, other text
// started.
TTimeTable MissedRun(int day, int hour, int type, const char *started = "")
{
    const TDateTime dt = EncodeDateTime(2026, 3, day, hour, 0);
    return PlannedRun(dt, DayOfTheWeek(dt), 2, QString::fromLatin1(started), type);
}

} // namespace

TEST(MissedRuns, TheLatestMissedRunAndItsFullRun)
{
    const TDateTime now = EncodeDateTime(2026, 3, 17, 12, 0);
    const struct {
        const char *name;
        TMassTimeTable runs;
        // Index into runs, or -1 when there is nothing to offer. In the differential case the
        // latest missed run is 9:00 at index 3, but the missed full run of 7:00 at index 1 is
        // offered in its place.
        int offered;
    } cases[] = {
        {"none stored", {}, -1},
        {"only runs ahead", {MissedRun(18, 8, 0)}, -1},
        {"the last one behind was started: the one before it",
         {MissedRun(15, 8, 0), MissedRun(16, 8, 0), MissedRun(17, 8, 0, "17.03.2026 08:00:02"), MissedRun(18, 8, 0)}, 1},
        {"forgotten runs are passed over", {MissedRun(16, 8, 0), MissedRun(17, 8, 0, "-")}, 0},
        {"a missed differential run whose full run was missed too",
         {MissedRun(16, 8, 2, "x"), MissedRun(17, 7, 1), MissedRun(17, 8, 2), MissedRun(17, 9, 2)}, 1},
        {"the full run before it was started: the differential run",
         {MissedRun(17, 7, 1, "17.03.2026 07:00:01"), MissedRun(17, 8, 2)}, 1},
        {"no full run before it", {MissedRun(17, 8, 3)}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExpiredRunIndex(c.runs, now), c.offered);
        TMassTimeTable forgotten = c.runs;
        ForgetExpired(forgotten, now);
        EXPECT_EQ(ExpiredRunIndex(forgotten, now), -1);
        for (qsizetype i = 0; i < forgotten.size(); ++i) {
            // c.runs still holds the texts from before, since the forgetting was done on a copy. A
            // run ahead keeps its empty text and a started one its time.
            const bool missed = c.runs[i].Started.isEmpty() && c.runs[i].dt < now;
            EXPECT_EQ(forgotten[i].Started, missed ? QStringLiteral("-") : c.runs[i].Started) << i;
        }
    }
}

TEST(EventsHistory, OneEntryPerEventTypeWithItsDay)
{
    const TDateTime day1 = EncodeDateTime(2026, 3, 17, 9, 30);
    QString history = WriteLastDate_Event(QString(), 4, day1);
    EXPECT_EQ(history, QStringLiteral("[\r\n    {\r\n        \"EvType\": 4,\r\n        \"LastDate\": \"17.03.2026\"\r\n"
                                      "    }\r\n]"));
    history = WriteLastDate_Event(history, 1, day1 + 1);
    history = WriteLastDate_Event(history, 4, day1 + 2);
    // Only the day is stored, so 9:30 is lost and midnight comes back: 17 March plus 2 days reads
    // as 19 March 0:00. An event type without an entry reads as 0.
    EXPECT_DOUBLE_EQ(ReadLastDate_Event(history, 4), EncodeDateTime(2026, 3, 19));
    EXPECT_DOUBLE_EQ(ReadLastDate_Event(history, 1), EncodeDateTime(2026, 3, 18));
    EXPECT_EQ(ReadLastDate_Event(history, 5), 0);
    EXPECT_EQ(history.count(QStringLiteral("\"EvType\": 4")), 1);
    // The second write of type 4 leaves one entry, and it stands after type 1 although 4 was
    // written first.
    EXPECT_LT(history.indexOf(QStringLiteral("\"EvType\": 1")), history.indexOf(QStringLiteral("\"EvType\": 4")));

    EXPECT_THROW(ReadLastDate_Event(QStringLiteral("{\"EvType\": 4}"), 4), QKError);
    EXPECT_THROW(ReadLastDate_Event(QStringLiteral("[{\"EvType\": 4, \"LastDate\": \"31.02.2026\"}]"), 4), QKError);
}
