#pragma once
#include <QList>
#include <QString>

#include "foundation/stored/TimeTable.h"

class QObject;

// One missed planned run offered for execution by the missed-runs dialog.
struct TExpiredItem {
    int id = 0; // the task or group
    QString Name;
    quint8 TaskType = 0;
    TDateTime PlannedDT = 0;
    int PauseBeforeRunExpired = 0; // seconds to wait before running it
    int EvType = 0;
    quint8 ThisBackupType = 0;
    int ix_TimeTable = -1; // the run's index in the task's stored list
    QObject *ComboAction = nullptr; // the dialog's choice control, owned by the dialog
};
using TExpiredItems = QList<TExpiredItem>;

// The index of the run to offer from a stored list, -1 for none: the latest
// run before the moment that was neither started nor forgotten; for a
// differential or incremental run, the nearest full run at or before it
// instead when that one was missed too.
int ExpiredRunIndex(const TMassTimeTable &mass, TDateTime moment);

// Every run before the moment that has not started is marked forgotten ("-").
void ForgetExpired(TMassTimeTable &mass, TDateTime moment);
