// The state of the dialog of one schedule entry.
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/files/DriveList.h"
#include "foundation/service/ServiceControl.h"
#include "foundation/text/QKError.h"
#include "platform/DriveTable.h"
#include "support/BoxRecorder.h"
#include "support/DrivesFromTable.h"
#include "support/QtPrinters.h"
#include "support/ScheduleItems.h"
#include "support/SystemdStandIn.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "taskeditor/TimeEntry.h"

#include <gtest/gtest.h>

namespace {

// Exercises the state object behind the dialog of one schedule entry without any window. The kind
// and an optional packed code go in first, FormShow then turns them into editable fields, and
// Confirm packs the fields into Code_out or refuses with a warning box and the field to focus. The
// tests go through that path with stored and new entries, refused input, the labels offered from a
// drive table, and the warning that depends on the configured service. The order matters: FormShow
// replaces defaults, so the tests change fields only after it has run.
TTimeEntry openedEntry(int kind, const QString &code = QString())
{
    TTimeEntry e;
    e.EvType_in = quint8(kind);
    e.Code_in = code;
    e.FormShow();
    return e;
}


} // namespace

// Kinds are opened with and without a code, because a new entry gets defaults that a stored one
// must not show: a new PC-on entry starts with a pause of 15 and the one-time flag set.
TEST(TimeEntry, OpensStoredAndNewEntries)
{
    // The stored pause is 0 but the entry opens with 5, which is neither the stored value nor the
    // default of 15. The shutdown entry below keeps its stored 40.
    const TTimeEntry pcOn = openedEntry(ekPCOn, PackScheduleItem(EventItem(ekPCOn, 0, false)));
    EXPECT_EQ(pcOn.PauseBefore, 5);
    EXPECT_FALSE(pcOn.OnlyOneTime);
    EXPECT_EQ(openedEntry(ekPCOn).PauseBefore, 15);
    EXPECT_TRUE(openedEntry(ekPCOn).OnlyOneTime);
    EXPECT_EQ(openedEntry(ekDeviceInserted).PauseBefore, 3);
    EXPECT_EQ(openedEntry(ekPCOff).PauseBefore, 0);
    EXPECT_EQ(openedEntry(ekPCOff, PackScheduleItem(EventItem(ekPCOff, 40, true))).PauseBefore, 40);
    // Times of day are held as minutes since midnight, so "07:05" becomes 7 * 60 + 5 = 425.
    EXPECT_EQ(openedEntry(ekFixedTime, PackScheduleItem(FixedTimeItem("07:05"))).TimeMinutes, 7 * 60 + 5);
    EXPECT_EQ(openedEntry(ekFixedTime).TimeMinutes, 0);

    const TTimeEntry windowed = openedEntry(ekInterval, PackScheduleItem(IntervalItem("90m", "08:00", "12:00")));
    EXPECT_EQ(windowed.Count, 90);
    EXPECT_TRUE(windowed.UnitMinutes);
    EXPECT_TRUE(windowed.WindowOn);
    EXPECT_EQ(windowed.WindowStart, 8 * 60);
    EXPECT_EQ(windowed.WindowEnd, 12 * 60);
    // Without a window in the code WindowOn stays false, yet WindowEnd still holds 23 * 60 = 1380.
    const TTimeEntry allDay = openedEntry(ekInterval, PackScheduleItem(IntervalItem("2h")));
    EXPECT_EQ(allDay.Count, 2);
    EXPECT_FALSE(allDay.UnitMinutes || allDay.WindowOn);
    EXPECT_EQ(allDay.WindowEnd, 23 * 60);
    const TTimeEntry fresh = openedEntry(ekInterval);
    EXPECT_EQ(fresh.Count, 1);
    EXPECT_FALSE(fresh.UnitMinutes);

    // The stored word CONNECTED_DRIVE is not shown as a label; it maps to the any-drive entry,
    // which stands last in the list.
    const TTimeEntry anyDrive = openedEntry(ekDeviceInserted, PackScheduleItem(EventItem(ekDeviceInserted, 7, false, "CONNECTED_DRIVE")));
    EXPECT_TRUE(anyDrive.IsAnyDrive());
    EXPECT_EQ(anyDrive.DriveLabels.last(), TTimeEntry::AnyDriveEntry());
    EXPECT_EQ(openedEntry(ekDeviceInserted, PackScheduleItem(EventItem(ekDeviceInserted, 7, false, "МОЙ ДИСК"))).DeviceText,
              QStringLiteral("МОЙ ДИСК"));

    // FormShow and Confirm both reject these kinds by throwing, and the message names the place
    // and the kind, as in "TimeForm.FormShow, EvType_in=6".
    for (int kind : {0, 6}) {
        try {
            openedEntry(kind);
            // Reached only when nothing was thrown; it records the failure and lets the loop go
            // on.
            ADD_FAILURE() << kind;
        } catch (const QKError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("TimeForm.FormShow, EvType_in=%1").arg(kind));
        }
        // Built by hand, since openedEntry would already throw in FormShow and Confirm's own check
        // would never be reached.
        TTimeEntry e;
        e.EvType_in = quint8(kind);
        TTimeEntry::Focus focus;
        try {
            e.Confirm(focus);
            ADD_FAILURE() << kind;
        } catch (const QKError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("TimeForm.btnOKClick, EvType_in=%1").arg(kind));
        }
    }
}

TEST(TimeEntry, ConfirmBuildsTheEntryOrRefusesIt)
{
    struct Case {
        const char *name;
        int kind;
        // Runs after FormShow, so fields it leaves alone keep their defaults: "any drive" sets no
        // pause and expects the 3 of a new device entry.
        std::function<void(TTimeEntry &)> set;
        QString out;          // empty: refused
        const char *box;      // the refusal's message number
        TTimeEntry::Focus focus;
    } cases[] = {
        {"90 minutes from 08:00 to 12:00", ekInterval,
         [](TTimeEntry &e) { e.Count = 90; e.UnitMinutes = true; e.WindowOn = true; e.WindowStart = 480; e.WindowEnd = 720; },
         PackScheduleItem(IntervalItem("90m", "08:00", "12:00")), "", TTimeEntry::Focus::None},
        {"12:00 to 12:00", ekInterval,
         [](TTimeEntry &e) { e.WindowOn = true; e.WindowStart = e.WindowEnd = 720; }, QString(), "[2]", TTimeEntry::Focus::WindowStart},
        {"a window switched off is not checked", ekInterval,
         [](TTimeEntry &e) { e.Count = 3; e.WindowStart = e.WindowEnd = 720; }, PackScheduleItem(IntervalItem("3h")), "", TTimeEntry::Focus::None},
        {"fixed time", ekFixedTime, [](TTimeEntry &e) { e.TimeMinutes = 23 * 60 + 59; }, PackScheduleItem(FixedTimeItem("23:59")), "", TTimeEntry::Focus::None},
        {"label with a bad character", ekDeviceInserted, [](TTimeEntry &e) { e.DeviceText = QStringLiteral("A*B"); }, QString(), "[37]", TTimeEntry::Focus::Label},
        {"blank label", ekDeviceInserted, [](TTimeEntry &e) { e.DeviceText = QStringLiteral("  "); }, QString(), "[996]", TTimeEntry::Focus::Label},
        {"a label", ekDeviceInserted, [](TTimeEntry &e) { e.DeviceText = QStringLiteral("USB"); e.PauseBefore = 9; },
         PackScheduleItem(EventItem(ekDeviceInserted, 9, true, "USB")), "", TTimeEntry::Focus::None},
        {"any drive", ekDeviceInserted, [](TTimeEntry &e) { e.DeviceText = TTimeEntry::AnyDriveEntry(); e.OnlyOneTime = false; },
         PackScheduleItem(EventItem(ekDeviceInserted, 3, false, "CONNECTED_DRIVE")), "", TTimeEntry::Focus::None},
        {"shutdown", ekPCOff, [](TTimeEntry &e) { e.PauseBefore = 30; }, PackScheduleItem(EventItem(ekPCOff, 30, true)), "", TTimeEntry::Focus::None},
    };
    for (const Case &c : cases) {
        TTimeEntry e = openedEntry(c.kind);
        c.set(e);
        // Created after the entry was opened and anew for each case, so the count covers only the
        // boxes that Confirm raises.
        BoxRecorder boxes;
        TTimeEntry::Focus focus;
        // One column drives two checks: an empty out means that Confirm returns false and that
        // Code_out stays empty.
        EXPECT_EQ(e.Confirm(focus), !c.out.isEmpty()) << c.name;
        EXPECT_EQ(e.Code_out, c.out) << c.name;
        EXPECT_EQ(focus, c.focus) << c.name;
        // An empty string starts with the terminating zero, so this branch is taken only for cases
        // that name a message.
        if (*c.box) {
            // The assertion guards the index below, and its failure ends the whole test, not just
            // this case.
            ASSERT_EQ(boxes.boxes.size(), 1) << c.name;
            EXPECT_TRUE(boxes.boxes[0].text.startsWith(QLatin1String(c.box))) << c.name;
            EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Warning) << c.name;
        } else {
            EXPECT_TRUE(boxes.boxes.isEmpty()) << c.name;
        }
    }
}

TEST(TimeEntry, LabelsOfTheDriveList)
{
    TestDir dir;
    {
        // D is removable but has no label, so there is nothing to offer for it and only the
        // any-drive entry remains.
        DrivesFromTable table(dir, QStringLiteral("C=/|SYSTEM|fixed;D=@D||removable"));
        EXPECT_EQ(openedEntry(ekDeviceInserted).DriveLabels, QStringList{TTimeEntry::AnyDriveEntry()});
        EXPECT_TRUE(openedEntry(ekDeviceInserted).DeviceText.isEmpty());
    }
    // The block above has already ended the first table, so the two are not active together.
    DrivesFromTable table(dir, QStringLiteral("C=/|SYSTEM|fixed;D=@D|USB STICK|removable;E=@E|DATA|fixed;F=@F|NAS|network"));
    const TTimeEntry e = openedEntry(ekDeviceInserted);
    // Network drive F is left out, and so is C although it is fixed and labelled like E. The rest
    // keep the order of the table.
    EXPECT_EQ(e.DriveLabels, (QStringList{"USB STICK", "DATA", TTimeEntry::AnyDriveEntry()}));
    // A new entry starts with the first label offered.
    EXPECT_EQ(e.DeviceText, QStringLiteral("USB STICK"));
}

TEST(TimeEntry, WarnsWhenTheServiceDoesNotStartAutomatically)
{
    TestDir dir;
    TestInstallation install(dir);
    const QString unitName = QStringLiteral("VarnokBackupSummit");
    dir.write(QStringLiteral("units/") + unitName + QStringLiteral(".service"),
              SystemdStandIn::UnitFile(QStringLiteral("Varnok Backup Summit")));
    dir.write(QStringLiteral("VarnokBackup.conf"),
              "[Settings]\nServiceUnitFolder=" + dir.file(QStringLiteral("units")).toUtf8() + "\n");
    SystemdStandIn bus(dir.file(QStringLiteral("units")));
    ASSERT_TRUE(bus.startError().isEmpty()) << qPrintable(bus.startError());
    // The service name is global and outlives this test, so the old value is kept to be put back
    // at the end.
    const QString savedName = GV.SrvNameInternal;
    GV.SrvNameInternal = unitName;

    const QString warning = openedEntry(ekPCOn).ServiceWarning;
    EXPECT_TRUE(warning.startsWith(QLatin1String("[1087]"))) << qPrintable(warning);
    EXPECT_TRUE(warning.contains(QLatin1String("\"Varnok Backup Summit\""))) << qPrintable(warning);
    EXPECT_TRUE(warning.contains(QLatin1String("[1155]"))) << qPrintable(warning);
    // The same service gives no warning for a shutdown entry; the warning depends on the kind as
    // well.
    EXPECT_TRUE(openedEntry(ekPCOff).ServiceWarning.isEmpty());

    QString error;
    ChangeServiceConfiguration(QString(), unitName, QStringLiteral("tester"), QString(), QString(), 2, true, error);
    // Without this check a failed change would show up below only as a leftover warning, hiding
    // its cause.
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    EXPECT_TRUE(openedEntry(ekPCOn).ServiceWarning.isEmpty());
    GV.SrvNameInternal = savedName;
}
