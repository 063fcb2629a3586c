#pragma once
// Test drives: the program-wide drive list built from a VARNOK_DRIVES table
// in which "@D", "@E" and "@F" stand for folders of the test directory
// ("@C" too: a test that must not touch the host's root maps C: away).
#include "foundation/files/DriveList.h"
#include "platform/DriveTable.h"
#include "support/TempDir.h"

#include <QDir>

class DrivesFromTable {
public:
    DrivesFromTable(const TestDir &dir, const QString &table)
    {
        QString text = table;
        for (const QString &letter : {QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F")}) {
            if (letter == QLatin1String("C") && !table.contains(QStringLiteral("@C")))
                continue;
            QDir().mkpath(dir.file(letter));
            text.replace(QLatin1Char('@') + letter, dir.file(letter));
        }
        DriveListTimingSettings().minRefreshGapSec = 0;
        qputenv("VARNOK_DRIVES", text.toUtf8());
        platform::RefreshDriveMappings();
        ClearDrives();
        RefreshDrives_StartThread(true, false, nullptr);
    }
    ~DrivesFromTable()
    {
        qunsetenv("VARNOK_DRIVES");
        platform::RefreshDriveMappings();
        ClearDrives();
        DriveListTimingSettings() = DriveListTimings();
    }
};
