#pragma once
#include "foundation/text/DateTime.h"

#include <optional>
#include <unordered_map>

// Local wall-clock times to instants, for many times in a row (the times of
// the files of a restore). The zone's offset is found once for each local
// day and kept, so a time costs no look-up of the zone's file (each
// conversion through QDateTime makes the C library check it). Days next to a
// change of offset, and times outside the years 1900 to 9999, take the way
// through QDateTime: the results are those of ToQDateTime.
class TLocalTimes {
public:
    TLocalTimes(); // reads the zone as it is now
    // The instant as milliseconds since 1970 (UTC).
    qint64 EpochMs(TDateTime dt);

private:
    std::optional<long> steadyOffset(qint64 day);

    // days since 1970 -> the offset in seconds east of UTC, none near a change
    std::unordered_map<qint64, std::optional<long>> days_;
    long guess_ = 0;
};
