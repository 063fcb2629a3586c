/*
 * Picks the missed run to offer from a task's stored list, and marks missed runs so that they are
 * not offered again.
 */
#include "foundation/stored/MissedRuns.h"

namespace {

bool isMissed(const TTimeTable &run, TDateTime moment) { return run.dt < moment && run.Started.isEmpty(); }

} // namespace

int ExpiredRunIndex(const TMassTimeTable &mass, TDateTime moment)
{
    int taken = -1;
    // Searching from the end finds the latest run only if the list is in time order.
    for (int i = int(mass.size()) - 1; i >= 0; --i) {
        if (isMissed(mass[i], moment)) {
            taken = i;
            break;
        }
    }
    if (taken < 0 || (mass[taken].ThisBackupType != 2 && mass[taken].ThisBackupType != 3))
        return taken;
    // The first run of type 1 going back decides, even when it was started.
    for (int i = taken; i >= 0; --i) {
        if (mass[i].ThisBackupType == 1)
            return isMissed(mass[i], moment) ? i : taken;
    }
    return taken;
}

void ForgetExpired(TMassTimeTable &mass, TDateTime moment)
{
    for (TTimeTable &run : mass) {
        if (isMissed(run, moment))
            run.Started = QStringLiteral("-");
    }
}
