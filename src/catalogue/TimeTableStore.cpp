/*
 * Turns a task's timetable into text and stores it in that task's Tasks row.
 */
#include "catalogue/TimeTableStore.h"
#include "catalogue/BlobText.h"

void SaveTimeTable(TSQLiteConnection *cn, int taskId, const TMassTimeTable &mass)
{
    UpdateBlobText(cn, QStringLiteral("Tasks"), QStringLiteral("TimeTable"), QStringLiteral("id=") + QString::number(taskId),
                   TimeTableText(mass), true);
}
