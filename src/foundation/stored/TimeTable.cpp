#include "foundation/stored/TimeTable.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/QKError.h"

#include <QRegularExpression>

namespace {

TDateTime readRunTime(const QString &text)
{
    try {
        return MyStrToDateTime(text);
    } catch (const EConversionFailed &) {
        return MyStrToFloat(text); // any one non-digit is taken for the decimal separator
    }
}

const QString &lineAt(const QStringList &lines, qsizetype i)
{
    if (i >= lines.size())
        throw QKError(QStringLiteral("The timetable ends inside a run (line %1)").arg(i + 1));
    return lines.at(i);
}

} // namespace

void ParseTimeTable(const QString &text, TMassTimeTable &mass)
{
    mass.clear();
    if (text.isEmpty())
        return;
    try {
        static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
        const QStringList lines = text.split(breaks);
        for (qsizetype i = 0; i < lines.size() && lines.at(i).startsWith(QLatin1String("dt=")); i += 6) {
            TTimeTable run;
            run.dt = readRunTime(lines.at(i).mid(3));
            run.Weekday = MyStrToInt(lineAt(lines, i + 1).mid(8));
            run.EvType = MyStrToInt(lineAt(lines, i + 2).mid(7));
            run.Started = lineAt(lines, i + 3).mid(8);
            const QString &type = lineAt(lines, i + 4);
            if (type.startsWith(QLatin1String("ThisBackupType=")))
                run.ThisBackupType = quint8(MyStrToInt(type.mid(15)));
            mass.append(run);
        }
    } catch (...) {
        SetHiddenText(QStringLiteral("ParseTimeTable: st=") + text);
        throw;
    }
}

void PackTimeTable(const TMassTimeTable &mass, QStringList &lines)
{
    try {
        lines.clear();
        for (const TTimeTable &run : mass) {
            if (!lines.isEmpty())
                lines << QString();
            lines << QStringLiteral("dt=") + MyDateTimeToStr(run.dt, false)
                  << QStringLiteral("Weekday=") + QString::number(run.Weekday)
                  << QStringLiteral("EvType=") + QString::number(run.EvType)
                  << QStringLiteral("Started=") + run.Started
                  << QStringLiteral("ThisBackupType=") + QString::number(run.ThisBackupType);
        }
    } catch (...) {
        SetHiddenText(QStringLiteral("PackTimeTable: length(mass)=") + QString::number(mass.size()));
        throw;
    }
}
