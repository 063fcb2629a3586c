#pragma once
#include "foundation/stored/TimeTable.h"

// One planned run for tests of the timetable text.
inline TTimeTable PlannedRun(TDateTime dt, int weekday, int evType, const QString &started = QString(), int backupType = 0)
{
    TTimeTable r;
    r.dt = dt;
    r.Weekday = weekday;
    r.EvType = evType;
    r.Started = started;
    r.ThisBackupType = quint8(backupType);
    return r;
}
