#include "foundation/text/LocalTimes.h"

#include <QByteArray>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// Runs with the process's zone set to zone, then puts the old one back.
class ZoneScope {
public:
    explicit ZoneScope(const char *zone) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ZoneScope()
    {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    bool had_;
    QByteArray old_;
};

} // namespace

// Every result equals the way through QDateTime, in zones with and without
// summer time and one that skipped a whole day, over the days around their
// changes (gaps and repeated hours) and plain days, in any order.
TEST(LocalTimes, SameInstantsAsQDateTime)
{
    struct Span {
        int year, month, day, days;
    };
    const struct {
        const char *zone;
        std::vector<Span> spans;
    } cases[] = {
        {"Europe/Berlin", {{2024, 3, 28, 5}, {2024, 10, 25, 5}, {1980, 4, 4, 3}, {1901, 1, 1, 1}, {2090, 7, 1, 1}}},
        {"Australia/Lord_Howe", {{2023, 4, 1, 3}, {2023, 9, 30, 3}}}, // half-hour changes
        {"Pacific/Apia", {{2011, 12, 28, 4}}},                         // 30 December 2011 skipped
        {"Asia/Kolkata", {{2020, 6, 1, 2}}},
        {"UTC", {{2000, 2, 28, 3}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zone);
        ZoneScope zone(c.zone);
        TLocalTimes times;
        for (const Span &s : c.spans) {
            const TDateTime first = EncodeDateTime(s.year, s.month, s.day);
            // every 7 minutes 13.25 seconds over the span, then backwards
            const double step = (7 * 60 + 13.25) / 86400.0;
            for (int pass = 0; pass < 2; ++pass)
                for (TDateTime dt = first; dt < first + s.days; dt += step) {
                    const TDateTime t = pass == 0 ? dt : 2 * first + s.days - dt;
                    ASSERT_EQ(times.EpochMs(t), ToQDateTime(t).toMSecsSinceEpoch())
                        << ToQDateTime(t).toString(Qt::ISODateWithMs).toStdString();
                }
        }
    }
}
