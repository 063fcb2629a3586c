#pragma once
#include <QtGlobal>
#include <limits>

#include "foundation/text/DateTime.h"

// File times (UTC nanoseconds since 1970) as local date-times, with the
// same result as FileTime_to_DateTime. The zone's offset is looked up once
// per quarter hour of UTC time (zone changes fall on quarter hours), so a
// walk of many files of similar times does not ask the zone for each one.
class TFileTimeConverter {
public:
    TDateTime operator()(qint64 utcNanoseconds);

private:
    qint64 bucket_ = std::numeric_limits<qint64>::min();
    qint64 offsetMs_ = 0;
    bool valid_ = false;
};
