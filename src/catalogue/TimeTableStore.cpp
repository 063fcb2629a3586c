#include "catalogue/TimeTableStore.h"
#include "catalogue/BlobText.h"

void SaveTimeTable(TSQLiteConnection *cn, int taskId, const TMassTimeTable &mass)
{
    QStringList lines;
    PackTimeTable(mass, lines);
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    UpdateBlobText(cn, QStringLiteral("Tasks"), QStringLiteral("TimeTable"), QStringLiteral("id=") + QString::number(taskId),
                   text, true);
}
