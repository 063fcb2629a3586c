// The service logs of an error report and their folder.
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/files/ServiceLogs.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(ServiceLogs, TheNewestFiveLogsOldestFirstInAnyCase)
{
    TestDir dir;
    TestInstallation installation(dir);
    // A folder whose name ends in ".log" must not be taken for a log file.
    QDir().mkpath(dir.file(QStringLiteral("BackupService/Logs/sub.log")));
    // Seven logs are two more than the limit, so days 1 and 2 must drop out. Day 7 has an
    // upper-case extension, which would lose the newest log if the match minded case.
    for (int day = 1; day <= 7; ++day)
        dir.write(QStringLiteral("BackupService/Logs/BackupService_2026-01-0%1.%2").arg(day).arg(day == 7 ? "LOG" : "log"),
                  "x");
    dir.write(QStringLiteral("BackupService/Logs/notes.txt"), "x");

    // An existing folder of another case is used.
    const QString folder = ServiceLogsFolder();
    EXPECT_EQ(folder, GV.CurPath + QStringLiteral("BackupService/Logs"));
    // The old entry must be gone afterwards, as the list is replaced and not extended.
    QStringList list{QStringLiteral("stale")};
    PrepareServiceLogs(folder, list);
    QStringList names;
    for (const QString &p : list)
        names << p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
    EXPECT_EQ(names, QStringList({QStringLiteral("BackupService_2026-01-03.log"),
                                  QStringLiteral("BackupService_2026-01-04.log"),
                                  QStringLiteral("BackupService_2026-01-05.log"),
                                  QStringLiteral("BackupService_2026-01-06.log"),
                                  QStringLiteral("BackupService_2026-01-07.LOG")}));

    // Without the folder: the lower-case name, and no logs.
    TestDir empty;
    // From here on GV.CurPath belongs to the second installation, which has no log folder in
    // either case.
    TestInstallation other(empty);
    EXPECT_EQ(ServiceLogsFolder(), GV.CurPath + QStringLiteral("BackupService/logs"));
    // The list still holds the five logs from above, so an empty result shows that a missing
    // folder clears it.
    PrepareServiceLogs(ServiceLogsFolder(), list);
    EXPECT_TRUE(list.isEmpty());
}
