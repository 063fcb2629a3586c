#include "catalogue/stores/TimeTableStore.h"
#include "catalogue/engine/BlobText.h"

void SaveTimeTable(TSQLiteConnection *cn, int taskId, const TMassTimeTable &mass)
{
    UpdateBlobText(cn, QStringLiteral("Tasks"), QStringLiteral("TimeTable"), QStringLiteral("id=") + QString::number(taskId),
                   TimeTableText(mass), true);
}
