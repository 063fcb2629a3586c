/*
 * Turns UTC file times into local date-times by integer arithmetic, keeping the last quarter
 * hour's zone offset between calls, so calls on one converter must not overlap.
 */
#include "scan/FileTimeConverter.h"

#include "foundation/files/FileTimes.h"

#include <QDateTime>

namespace {

constexpr qint64 kQuarterHourMs = 900000;
constexpr qint64 kDaysFrom1899To1970 = 25569;

// Rounds toward minus infinity, where C++ division rounds toward zero: -1 ms gives bucket -1, not
// 0, so quarter hours before 1970 keep their full width.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

} // namespace

TDateTime TFileTimeConverter::operator()(qint64 utcNanoseconds)
{
    const qint64 ms = utcNanoseconds / 1000000; // as FileTime_to_DateTime: toward zero
    const qint64 bucket = floorDiv(ms, kQuarterHourMs);
    if (bucket != bucket_) {
        bucket_ = bucket;
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(bucket * kQuarterHourMs, Qt::UTC).toLocalTime();
        valid_ = start.isValid();
        offsetMs_ = valid_ ? qint64(start.offsetFromUtc()) * 1000 : 0;
    }
    if (!valid_)
        return FileTime_to_DateTime(utcNanoseconds);
    const qint64 local = ms + offsetMs_;
    const qint64 days = floorDiv(local, kMsPerDay) + kDaysFrom1899To1970;
    const qint64 msOfDay = local - floorDiv(local, kMsPerDay) * kMsPerDay;
    // The same arithmetic as EncodeDateTime, so that both give the same bits.
    const int hour = int(msOfDay / 3600000), minute = int(msOfDay / 60000 % 60), second = int(msOfDay / 1000 % 60),
              msec = int(msOfDay % 1000);
    const double time = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / double(kMsPerDay);
    // The day number carries the sign and the fraction counts away from zero, so day -1 at 06:00
    // is -1.25.
    return days >= 0 ? double(days) + time : double(days) - time;
}
