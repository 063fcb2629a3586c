// trace_writer <trace file> <tag> <count>: appends count trace lines
// "<tag> <n> " followed by a fixed tail, for the two-process trace test.
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    GV.TraceLogFileName = QString::fromLocal8Bit(argv[1]);
    const QString tag = QString::fromLocal8Bit(argv[2]);
    const int count = QString::fromLocal8Bit(argv[3]).toInt();
    const QString tail(200, QLatin1Char('x'));
    for (int i = 0; i < count; ++i)
        TraceLog(QStringLiteral("Updater: %1 %2 ").arg(tag).arg(i) + tail);
    return 0;
}
