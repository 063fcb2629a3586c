#include "foundation/text/LocalTimes.h"

#include <ctime>

namespace {

constexpr qint64 kSecondsPerDay = 86400;
// The probes around a day: from two days before to two days after, every six
// hours. An offset that is the same at all of them is taken to hold over the
// whole span (zones do not change it twice within six hours).
constexpr qint64 kProbeDays = 2;
constexpr qint64 kProbeStep = 6 * 3600;

} // namespace

TLocalTimes::TLocalTimes()
{
    ::tzset();
}

qint64 TLocalTimes::EpochMs(TDateTime dt)
{
    const DateTimeParts p = DecodeDateTime(dt);
    if (p.year >= 1900 && p.year <= 9999) {
        const qint64 day = QDate(p.year, p.month, p.day).toJulianDay() - QDate(1970, 1, 1).toJulianDay();
        auto known = days_.find(day);
        if (known == days_.end())
            known = days_.emplace(day, steadyOffset(day)).first;
        if (known->second) {
            const qint64 msOfDay = ((p.hour * 60 + p.minute) * 60 + p.second) * qint64(1000) + p.msec;
            return day * kMsPerDay + msOfDay - qint64(*known->second) * 1000;
        }
    }
    return ToQDateTime(dt).toMSecsSinceEpoch();
}

// The offset that holds from two days before the local day to two days
// after it: every local time of the day then has one instant, its time less
// the offset (no other offset, differing by less than two days, could reach it).
std::optional<long> TLocalTimes::steadyOffset(qint64 day)
{
    const qint64 start = day * kSecondsPerDay;
    struct tm parts {};
    time_t probe = time_t(start - guess_);
    if (!::localtime_r(&probe, &parts))
        return std::nullopt;
    const long offset = parts.tm_gmtoff;
    for (qint64 local = start - kProbeDays * kSecondsPerDay; local <= start + (kProbeDays + 1) * kSecondsPerDay;
         local += kProbeStep) {
        probe = time_t(local - offset);
        if (!::localtime_r(&probe, &parts) || parts.tm_gmtoff != offset)
            return std::nullopt;
    }
    guess_ = offset;
    return offset;
}
