/*
 * Writes the planned runs into Tasks.TimeTable from three starting points: the table becomes text,
 * text goes to UpdateBlobText, and ready data goes to UpdateBlobData unchanged.
 */
#include "catalogue/stores/TimeTableStore.h"
#include "catalogue/engine/BlobText.h"

void SaveTimeTable(TSQLiteConnection *cn, int taskId, const TMassTimeTable &mass)
{
    StoreTimeTableText(cn, taskId, TimeTableText(mass));
}

void StoreTimeTableText(TSQLiteConnection *cn, int taskId, const QString &text)
{
    UpdateBlobText(cn, QStringLiteral("Tasks"), QStringLiteral("TimeTable"), taskId, text, true);
}

void StoreTimeTableData(TSQLiteConnection *cn, int taskId, const QByteArray &data)
{
    UpdateBlobData(cn, QStringLiteral("Tasks"), QStringLiteral("TimeTable"), taskId, data);
}
