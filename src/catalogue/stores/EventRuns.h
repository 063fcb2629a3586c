#pragma once
#include <QString>
#include <memory>

#include "foundation/stored/MissedRuns.h"
#include "foundation/text/DateTime.h"

class TSQLiteConnection;
class TSQLiteQuery;

// Device events and missed planned runs on the catalogue GV.cnSQLite.

// The rows that run by their own schedule: enabled, scheduled tasks and
// groups at the top level or inside a group that is not scheduled itself
// (a missing parent or a NULL flag counts as not scheduled), in tree order.
// Columns: id, Name, TaskType, IsScheduled, RaspisCode, TimeTable,
// IsScheduledSmall, RaspisCodeSmall, EventsHistory. Raises after the retries.
std::unique_ptr<TSQLiteQuery> SelectScheduledTasks(TSQLiteConnection *cn);

// A removable disk with this label was connected: every selected task with
// a device event on the label (or on any removable disk) is postponed by
// the event's pause, at most once a day when the event says so. A group
// without tasks is skipped. Nothing without a label or an open catalogue.
void CheckRunTask_OnDeviceInsert(const QString &volumeName, TDateTime moment);
void CheckRunTask_OnDeviceInsert(const QString &volumeName);

// The device events of one schedule: postpones the task for each matching
// event and stores the events history (kept by the caller in history).
// True when an event matched.
bool ProcessRaspis(int taskId, const QString &taskName, quint8 taskType, bool isScheduleFull,
                   const QString &raspisCode, const QString &volumeName, QString &history, TDateTime moment);

// The missed planned runs of the selected rows whose main schedule handles
// missed runs with expiredAction (2: offer them): one item per row, the
// run of ExpiredRunIndex.
void GetExpiredItems(int expiredAction, TExpiredItems &items, TDateTime moment);
void GetExpiredItems(int expiredAction, TExpiredItems &items);
