/*
 * Exercises the drive list, the conversion between volume labels and drive letters, the access
 * checks for disks and shares, and the wait for a locked disk, with plain folders standing in for
 * drives. The fixture maps letters and shares to folders through environment variables, so making
 * or deleting a folder plugs a disk in or out. Tests refresh the list, read it back through
 * snapshots, and count texts in the trace log to learn how many refreshes ran. The list, its
 * timings and the log name are global, so SetUp and TearDown bracket every test.
 */
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/files/BitLockerWait.h"
#include "foundation/files/DiskAccess.h"
#include "foundation/files/DriveList.h"
#include "foundation/files/NetShares.h"
#include "foundation/files/VolumePaths.h"
#include "platform/MountWatch.h"
#include "platform/WindowMessages.h"
#include "support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Drives given through VARNOK_DRIVES: D is a labelled removable disk that a
// test plugs in by creating its folder, E a fixed disk without a label, N a
// network drive, B a network drive whose letter sorts before C.
class DriveListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedTrace_ = GV.TraceLogFileName;
        GV.TraceLogFileName = dir_.file(QStringLiteral("trace.log"));
        // With a gap of 3 a second refresh right after the first is skipped; 0 lets the tests
        // refresh back to back.
        DriveListTimingSettings().minRefreshGapSec = 0;
        // The folder usb() is not made here, so D is configured but absent until a test creates
        // it.
        QDir().mkpath(data());
        QDir().mkpath(share());
        // N and B stand on the same folder through the repeated %3, so only letter, label and
        // network path tell them apart.
        qputenv("VARNOK_DRIVES", QStringLiteral("D=%1|BACKUP|removable;E=%2;N=%3|NAS|network|\\\\nas\\data;"
                                                "B=%3|OLDNAS|network|\\\\old\\data")
                                     .arg(usb(), data(), share())
                                     .toUtf8());
        qputenv("VARNOK_SHARES", QStringLiteral("\\\\srv\\docs=%1").arg(share()).toUtf8());
        // The variables must be set before this call, and the list is emptied after it so that
        // each test starts without drives from an earlier one.
        platform::RefreshDriveMappings();
        ClearDrives();
    }
    void TearDown() override
    {
        // The variables go first, so that refreshing the mappings no longer finds this test's
        // folders.
        qunsetenv("VARNOK_DRIVES");
        qunsetenv("VARNOK_SHARES");
        platform::RefreshDriveMappings();
        ClearDrives();
        DriveListTimingSettings() = DriveListTimings();
        GV.TraceLogFileName = savedTrace_;
    }
    QString usb() const { return dir_.file(QStringLiteral("usb")); }
    QString data() const { return dir_.file(QStringLiteral("data")); }
    QString share() const { return dir_.file(QStringLiteral("share")); }
    QString letters() const
    {
        // Letters are joined in list order, so a comparison checks the order of the drives as well
        // as which ones are there.
        QString s;
        for (const TDrive &d : DrivesSnapshot())
            s += d.DriveLetter;
        return s;
    }
    int traced(const QString &text) const
    {
        // This counts substrings over the whole log: a count of "RefreshDrivesThread - begin" also
        // includes the lines that go on with "(Only local drives)".
        return int(QString::fromUtf8(dir_.read(QStringLiteral("trace.log"))).count(text));
    }

    TestDir dir_;
    QString savedTrace_;
};

// Records the private window messages it receives.
class MessageSink : public QObject {
public:
    QList<std::pair<int, qintptr>> got;
    bool event(QEvent *e) override
    {
        // Other events keep their normal QObject handling; only the private messages are recorded,
        // in order of arrival, and marked as handled.
        if (e->type() != platform::WindowMessageEvent::eventType())
            return QObject::event(e);
        const auto *m = static_cast<platform::WindowMessageEvent *>(e);
        got.append({m->msg, m->wParam});
        return true;
    }
};

} // namespace

TEST_F(DriveListTest, LabelledDiskAppearsIsConvertedAndDisappears)
{
    // The mount watch stands for the device-change events: each arms a refresh.
    platform::MountWatch watch;
    QList<QString> events;
    QObject::connect(&watch, &platform::MountWatch::volumeArrived, [&](QChar l) {
        events << QStringLiteral("+") + l;
        RefreshDrives_StartThread(true, false, nullptr);
    });
    QObject::connect(&watch, &platform::MountWatch::volumeRemoved, [&](QChar l) {
        events << QStringLiteral("-") + l;
        RefreshDrives_StartThread(true, false, nullptr);
    });
    ASSERT_TRUE(watch.start(20));

    RefreshDrives_StartThread(true, false, nullptr);
    // C is listed although VARNOK_DRIVES does not name it. D is named there but has no folder yet,
    // so it is left out and traced as not ready.
    EXPECT_EQ(letters(), QStringLiteral("BCEN"));
    EXPECT_EQ(traced(QStringLiteral("    Drive: D, type 2: FreeDiskSize=-1 (Device is not ready!)")), 1);
    EXPECT_EQ(VolumeToNormal(QStringLiteral("<backup>:\\x")), QStringLiteral("<backup>:\\x"));

    // Plugged in.
    ASSERT_TRUE(QDir().mkpath(usb()));
    // qWaitFor keeps processing events while it polls, so the handlers connected above can run and
    // refresh the list. The 5000 ms are a limit, not a fixed delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return letters() == QStringLiteral("BCDEN"); }, 5000));
    EXPECT_EQ(events, QList<QString>({"+D"}));
    // Each input goes through both directions. Labels and letters match in any case, but text that
    // needs no conversion keeps its own: d:\Data stays lower-case towards normal and becomes
    // <BACKUP>:\Data towards volume. A bare letter without a label gives an empty string, while a
    // full path on that drive comes back unchanged. A label counts only at the start and before a
    // backslash, so <BACKUP>:/x is left alone.
    const struct {
        const char *in, *toNormal, *toVolume;
    } cases[] = {
        {"<backup>:\\Data\\x.zip", "D:\\Data\\x.zip", "<backup>:\\Data\\x.zip"},
        {"d:\\Data", "d:\\Data", "<BACKUP>:\\Data"},
        {"BACKUP", "D", "BACKUP"},
        {"d", "d", "BACKUP"},
        {"E", "E", ""},           // no label
        {"E:\\Data", "E:\\Data", "E:\\Data"},
        {"C:\\Data", "C:\\Data", "C:\\Data"},
        {"\\\\srv\\sh\\<BACKUP>:", "\\\\srv\\sh\\<BACKUP>:", "\\\\srv\\sh\\<BACKUP>:"},
        {"<BACKUP>:/x", "<BACKUP>:/x", "<BACKUP>:/x"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(VolumeToNormal(QString::fromUtf8(c.in)), QString::fromUtf8(c.toNormal)) << c.in;
        EXPECT_EQ(NormalToVolume(QString::fromUtf8(c.in)), QString::fromUtf8(c.toVolume)) << c.in;
    }

    // If D is not in the list, d keeps its default values and the label check below fails.
    TDrive d;
    for (const TDrive &each : DrivesSnapshot())
        if (each.DriveLetter == QLatin1String("D"))
            d = each;
    EXPECT_EQ(d.VolumeName, QStringLiteral("BACKUP"));
    EXPECT_EQ(d.DriveType_st, QStringLiteral("[865]Съемный диск"));
    EXPECT_FALSE(d.FileSystemName.isEmpty());
    EXPECT_EQ(GetDriveTypeByDriveLetter(QStringLiteral("d")), DRIVE_REMOVABLE);
    EXPECT_EQ(GetDriveTypeByDriveLetter(QStringLiteral("E")), DRIVE_FIXED);
    EXPECT_EQ(GetDriveTypeByDriveLetter(QStringLiteral("Q"), true), 0);
    EXPECT_EQ(GetDriveFSTypeByDriveLetter(QStringLiteral("Q")), QStringLiteral("Unknown"));
    // D and E are folders inside one temporary folder, so both must report the same file system.
    EXPECT_EQ(GetDriveFSTypeByDriveLetter(QStringLiteral("e")), d.FileSystemName);
    QString disk, error;
    EXPECT_TRUE(IsDiskAccessible(QStringLiteral("<backup>:\\x\\y"), disk, error));
    // The disk comes back as the caller wrote it, label and case included, not as the letter it
    // resolves to.
    EXPECT_EQ(disk, QStringLiteral("<backup>"));

    // Removed.
    ASSERT_TRUE(dir_.removeTree(usb()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !letters().contains(QLatin1Char('D')); }, 5000));
    EXPECT_EQ(events, QList<QString>({"+D", "-D"}));
    // The label went with the disk, so the letter has nothing to convert to and the path stays as
    // it is.
    EXPECT_EQ(NormalToVolume(QStringLiteral("D:\\x")), QStringLiteral("D:\\x"));
    EXPECT_FALSE(IsDiskAccessible(QStringLiteral("<backup>:\\x"), disk, error));

    // An unknown label costs exactly one refresh, of local drives only.
    const int before = traced(QStringLiteral("RefreshDrivesThread - begin"));
    const int local = traced(QStringLiteral("RefreshDrivesThread - begin (Only local drives), IsWaiting=1"));
    EXPECT_EQ(VolumeToNormal(QStringLiteral("<backup>:\\x")), QStringLiteral("<backup>:\\x"));
    // The longer text contains the shorter one, so a single new log line raises both counts by
    // one; a full refresh on top would raise only the first.
    EXPECT_EQ(traced(QStringLiteral("RefreshDrivesThread - begin")), before + 1);
    EXPECT_EQ(traced(QStringLiteral("RefreshDrivesThread - begin (Only local drives), IsWaiting=1")), local + 1);
}

TEST_F(DriveListTest, NetworkDrivesSharesAndLocalRefresh)
{
    RefreshDrives_StartThread(true, false, nullptr);
    // This has to be an ASSERT: the lines below read index 3, which is N only while the list is
    // exactly BCEN.
    ASSERT_EQ(letters(), QStringLiteral("BCEN"));
    EXPECT_EQ(DrivesSnapshot()[3].UNCPath, QStringLiteral("\\\\nas\\data"));
    EXPECT_EQ(DrivesSnapshot()[3].DriveType_st, QStringLiteral("[866]Сетевой диск"));
    // The drive part is replaced by the share and the rest kept: n:\dir\f becomes
    // \\nas\data\dir\f. A local drive, or a path that is already a network path, gives an empty
    // string.
    EXPECT_EQ(GetUNCPath(QStringLiteral("n:\\dir\\f")), QStringLiteral("\\\\nas\\data\\dir\\f"));
    EXPECT_EQ(GetUNCPath(QStringLiteral("E:\\dir")), QString());
    EXPECT_EQ(GetUNCPath(QStringLiteral("\\\\nas\\data")), QString());
    EXPECT_TRUE(GetIsUsingLAN(QStringLiteral("N:\\x")));
    EXPECT_TRUE(GetIsUsingLAN(QStringLiteral("\\\\srv\\docs\\x")));
    EXPECT_FALSE(GetIsUsingLAN(QStringLiteral("E:\\x")));

    // A refresh of local drives only keeps the network drives, behind the local ones.
    RefreshDrives_StartThread(true, true, nullptr);
    // B moves from index 0 to index 2, so a position in one snapshot does not hold for the next.
    EXPECT_EQ(letters(), QStringLiteral("CEBN"));

    QString disk, error;
    // The long-path prefix is removed before the share is cut out, so the disk reported is server
    // and share in the ordinary form.
    EXPECT_TRUE(IsDiskAccessible(QStringLiteral("\\\\?\\UNC\\srv\\docs\\a\\b"), disk, error));
    EXPECT_EQ(disk, QStringLiteral("\\\\srv\\docs"));
    EXPECT_FALSE(IsDiskAccessible(QStringLiteral("\\\\nowhere\\docs\\a"), disk, error));
    // This share is not in VARNOK_SHARES; it is known only as the network path of drive N.
    EXPECT_TRUE(IsDiskAccessible(QStringLiteral("\\\\nas\\data\\x"), disk, error));
    EXPECT_GT(GetFreeDiskSize(QStringLiteral("\\\\nas\\data")), 0);
}

TEST_F(DriveListTest, RefreshRulesAndAnEmptyList)
{
    RefreshDrives_StartThread(true, false, nullptr);
    DriveListTimingSettings().minRefreshGapSec = 3;
    RefreshDrives_StartThread(true, false, nullptr);
    // One skipped line and one end line together show that only the first of the two refreshes
    // ran.
    EXPECT_EQ(traced(QStringLiteral("RefreshDrives - skipped")), 1);
    EXPECT_EQ(traced(QStringLiteral("RefreshDrivesThread - end")), 1);

    // Not even C is there: an error text, and the path comes back unchanged.
    DriveListTimingSettings().minRefreshGapSec = 0;
    qputenv("VARNOK_DRIVES", QStringLiteral("C=%1").arg(dir_.file(QStringLiteral("none"))).toUtf8());
    RefreshDrives_StartThread(true, false, nullptr);
    // Naming C in the variable puts a missing folder behind it, and no other drive is configured
    // any more, so nothing is left to list.
    EXPECT_EQ(DrivesCount(), 0);
    QString error;
    EXPECT_EQ(VolumeToNormal(QStringLiteral("<BACKUP>:\\x"), &error), QStringLiteral("<BACKUP>:\\x"));
    EXPECT_EQ(error, QStringLiteral("The drive list is empty"));
    EXPECT_EQ(NormalToVolume(QStringLiteral("C:\\x"), &error), QStringLiteral("C:\\x"));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(DriveListTest, WaitingKeepsEventsFlowingAndIsBounded)
{
    // A "refresh" that a queued event ends: the wait must process it.
    RefreshDrivesRunning = true;
    // The timer fires only if the wait runs the event loop; a wait that merely slept would leave
    // the flag set.
    QTimer::singleShot(30, [] { RefreshDrivesRunning = false; });
    QElapsedTimer t;
    t.start();
    WaitWhileDrivesRefresh();
    EXPECT_FALSE(RefreshDrivesRunning);
    EXPECT_LT(t.elapsed(), 5000);

    // One that never ends: the wait gives up.
    DriveListTimingSettings().maxWaitMs = 100;
    RefreshDrivesRunning = true;
    t.restart();
    WaitWhileDrivesRefresh();
    // The lower bound shows that the full 100 ms were waited out; the upper one is wide to allow
    // for a slow machine.
    EXPECT_GE(t.elapsed(), 100);
    EXPECT_LT(t.elapsed(), 5000);
    // No refresh is really running, so nothing else would clear this global flag.
    RefreshDrivesRunning = false;
}

TEST_F(DriveListTest, LockedDiskWaitReportsToTheWindow)
{
    BitLockerWaitTimingSettings() = {50, 10};
    MessageSink window;
    StartBitLockerDiskWait(QStringLiteral("d:\\"), &window);
    const auto first = BitLockerDiskWaitThread();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Disk, QStringLiteral("D:\\"));
    StartBitLockerDiskWait(QStringLiteral("e:\\"), &window); // one at a time
    // The second start, for another disk, must leave the running wait in place, so the same object
    // is expected.
    EXPECT_EQ(BitLockerDiskWaitThread(), first);

    ASSERT_TRUE(QDir().mkpath(usb())); // the disk opens
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.got.isEmpty(); }, 5000));
    // The second value is the outcome: 1 when the disk opened, 0 when the wait ended without that.
    EXPECT_EQ(window.got[0], std::make_pair(MESS_BitLocker_Disk_END, qintptr(1)));
    EXPECT_EQ(traced(QStringLiteral("The disk \"D:\\\" has been unlocked successfully")), 1);
    // Each wait here keeps one order: start, END message, then this call before the next start.
    BitLockerDiskWaitEnded();

    // Without a window the report goes to the main window; shutdown ends the wait unsuccessfully.
    ASSERT_TRUE(dir_.removeTree(usb()));
    MessageSink mainWindow;
    GV.MainForm_handle = &mainWindow;
    BitLockerWaitTimingSettings() = {100000, 10};
    StartBitLockerDiskWait(QStringLiteral("D:\\"), nullptr);
    // The folder of D is gone again, so the wait can end only through this flag.
    BitLockerDiskWaitThread()->NeedThreadFinish = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mainWindow.got.isEmpty(); }, 5000));
    EXPECT_EQ(mainWindow.got[0], std::make_pair(MESS_BitLocker_Disk_END, qintptr(0)));
    BitLockerDiskWaitEnded();
    // mainWindow is a local object, so the global pointer to it must be cleared before the test
    // returns.
    GV.MainForm_handle = nullptr;
    BitLockerWaitTimingSettings() = BitLockerWaitTimings();
}
