/*
 * Checks what a drive rescan writes to the trace log when disks come and go, and that two rescans
 * do not overlap. The fixture describes two disks in an environment variable, and the tests create
 * or remove their folders to plug them in or out. DeviceChange_RefreshDrives then compares the new
 * state with the known drive list, and the tests read the result back from the log through
 * traceLines. The variable, the drive list, its timing and the log name are shared by the whole
 * process, so TearDown resets them.
 */
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/files/DriveList.h"
#include "foundation/service/DeviceChange.h"
#include "platform/DriveTable.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Two removable disks given through VARNOK_DRIVES; a disk is plugged in
// while its folder exists.
class DeviceChangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedTrace_ = GV.TraceLogFileName;
        GV.TraceLogFileName = dir_.file(QStringLiteral("trace.log"));
        // With no minimum gap, a refresh that directly follows another is still carried out.
        DriveListTimingSettings().minRefreshGapSec = 0;
        qputenv("VARNOK_DRIVES", QStringLiteral("E=%1|USB|removable;F=%2|OLD|removable")
                                     .arg(dir_.file(QStringLiteral("e")), dir_.file(QStringLiteral("f")))
                                     .toUtf8());
        // Must follow the change of the variable, so that the mappings are built from the two test
        // disks. TearDown keeps the same order.
        platform::RefreshDriveMappings();
        ClearDrives();
    }
    void TearDown() override
    {
        qunsetenv("VARNOK_DRIVES");
        platform::RefreshDriveMappings();
        ClearDrives();
        DriveListTimingSettings() = DriveListTimings();
        GV.TraceLogFileName = savedTrace_;
    }
    QStringList traceLines() const
    {
        QStringList lines;
        // The text after "]  " starts three characters past the bracket; what stands before it
        // varies from run to run and would spoil the comparison.
        for (const QString &line : QString::fromUtf8(dir_.read(QStringLiteral("trace.log"))).split(QStringLiteral("\r\n")))
            if (!line.isEmpty())
                lines << line.mid(line.indexOf(QStringLiteral("]  ")) + 3);
        return lines;
    }

    TestDir dir_;
    QString savedTrace_;
};

} // namespace

TEST_F(DeviceChangeTest, RemovedThenConnectedDrivesAreTraced)
{
    QDir().mkpath(dir_.file(QStringLiteral("f")));
    // Makes F: the known state. The log is deleted afterwards, so that only the events of the
    // second refresh are compared.
    RefreshDrives_StartThread(true, false, nullptr);
    QFile::remove(dir_.file(QStringLiteral("trace.log")));

    QDir().mkpath(dir_.file(QStringLiteral("e")));
    dir_.removeTree(QStringLiteral("f"));
    DeviceChange_RefreshDrives(nullptr);

    QStringList events;
    for (const QString &line : traceLines())
        if (line.startsWith(QLatin1String("Event")) || line.startsWith(QLatin1String("NeedCheck")) ||
            line.startsWith(QLatin1String("DeviceChange")))
            events << line;
    // Both changes are found by one refresh, and removals are reported before new drives.
    EXPECT_EQ(events, QStringList({"DeviceChange_RefreshDrives - begin", "Event < device removed (drive F:)",
                                   "Event > device connected (drive E:)", "NeedCheckRunTask_OnDeviceInsert: 0",
                                   "DeviceChange_RefreshDrives - end"}));
}

TEST_F(DeviceChangeTest, TwoEventsNeverRebuildAtTheSameTime)
{
    std::thread other([] { DeviceChange_RefreshDrives(nullptr); });
    DeviceChange_RefreshDrives(nullptr);
    // The log is complete only when both threads are done.
    other.join();
    QStringList marks;
    // "DeviceChange_RefreshDrives - " has 29 characters, so "begin" or "end" is left. Overlapping
    // calls would give begin, begin; which thread goes first does not matter.
    for (const QString &line : traceLines())
        if (line.startsWith(QLatin1String("DeviceChange_RefreshDrives")))
            marks << line.mid(29);
    EXPECT_EQ(marks, QStringList({"begin", "end", "begin", "end"}));
}
