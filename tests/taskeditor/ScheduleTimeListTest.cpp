// The state of the dialog of one list of times or events.
#include "foundation/display/ScheduleDisplay.h"
#include "support/DisplayLanguage.h"
#include "support/QtPrinters.h"
#include "support/ScheduleItems.h"
#include "taskeditor/ScheduleTimeList.h"

#include <gtest/gtest.h>

namespace {

// Drives the state object of the list dialog without a window. A list of items is packed into
// JArray_in, FormShow turns it into the sorted Items, and the tests then change it through
// AddEntry, EditFocused and Delete before JArray_out packs it again. Focused is an index into
// Items, or -1 for no row, and a change can move the rows, so the tests read it again after each
// step.
TScheduleTimeList openedList(bool isTime, const TScheduleItems &items)
{
    TScheduleTimeList l;
    l.IsTime_in = isTime;
    l.JArray_in = PackScheduleItems(items);
    l.FormShow();
    return l;
}

} // namespace

TEST(ScheduleTimeList, OpensSortedByKindThenText)
{
    // Passed in the order 2h, 18:00, 07:30; fixed times come before intervals, so the interval
    // lands at index 2 and 07:30 at index 0.
    const TScheduleTimeList l = openedList(true, {IntervalItem("2h"), FixedTimeItem("18:00"), FixedTimeItem("07:30")});
    ASSERT_EQ(l.Items.size(), 3);
    EXPECT_EQ(l.Items[0].JSONValue_st, PackScheduleItem(FixedTimeItem("07:30")));
    EXPECT_EQ(l.Items[2].EvType, ekInterval);
    EXPECT_EQ(l.Items[2].Caption, JSONItem_toStr(IntervalItem("2h"), false));
    EXPECT_EQ(l.Focused, -1);
    // The || makes this fail if either action is allowed while no row is focused.
    EXPECT_FALSE(l.CanEdit() || l.CanDelete());
    EXPECT_EQ(l.JArray_out(),
              PackScheduleItems({FixedTimeItem("07:30"), FixedTimeItem("18:00"), IntervalItem("2h")}));

    EXPECT_EQ(openedList(true, {}).Items.size(), 0);
    EXPECT_EQ(openedList(true, {}).AddMenuKinds(), (QList<int>{ekFixedTime, ekInterval}));
    EXPECT_EQ(openedList(false, {}).AddMenuKinds(), (QList<int>{ekDeviceInserted, ekPCOn}));
}

TEST(ScheduleTimeList, AddingReplacesEventsAndNeverDuplicates)
{
    TScheduleTimeList events = openedList(false, {EventItem(ekPCOn, 15, true), EventItem(ekDeviceInserted, 3, true, "USB")});
    // A second ekPCOn entry takes the place of the first: the value 15 gives way to 60 and the
    // count stays at 2.
    events.AddEntry(PackScheduleItem(EventItem(ekPCOn, 60, false)));
    ASSERT_EQ(events.Items.size(), 2);
    EXPECT_EQ(events.Items[events.Focused].JSONValue_st, PackScheduleItem(EventItem(ekPCOn, 60, false)));
    EXPECT_EQ(events.Items[0].EvType, ekPCOn);

    TScheduleTimeList times = openedList(true, {FixedTimeItem("07:30"), FixedTimeItem("18:00")});
    // The time is already listed, so nothing is added and the focus moves to the existing row 1.
    times.AddEntry(PackScheduleItem(FixedTimeItem("18:00")));
    EXPECT_EQ(times.Items.size(), 2);
    EXPECT_EQ(times.Focused, 1);
    // 12:00 sorts between 07:30 and 18:00, so index 1 is now the new row, not the one focused
    // before.
    times.AddEntry(PackScheduleItem(FixedTimeItem("12:00")));
    EXPECT_EQ(times.Items.size(), 3);
    EXPECT_EQ(times.Focused, 1);

    // Editing re-sorts and keeps the edited item focused.
    times.Focused = 0;
    // Row 0 was 07:30; as 23:00 it follows 12:00 and 18:00, hence index 2.
    times.EditFocused(PackScheduleItem(FixedTimeItem("23:00")));
    EXPECT_EQ(times.Items[times.Focused].JSONValue_st, PackScheduleItem(FixedTimeItem("23:00")));
    EXPECT_EQ(times.Focused, 2);
}

TEST(ScheduleTimeList, ShutdownEntryIsListedDeletableNotEditable)
{
    TScheduleTimeList l = openedList(false, {EventItem(ekPCOff, 0, true), EventItem(ekPCOn, 15, true)});
    ASSERT_EQ(l.Items.size(), 2);
    EXPECT_FALSE(l.AddMenuKinds().contains(ekPCOff));
    l.Focused = 1;
    EXPECT_EQ(l.Items[1].EvType, ekPCOff);
    EXPECT_TRUE(l.CanDelete());
    EXPECT_FALSE(l.CanEdit());
    l.Focused = 0;
    EXPECT_TRUE(l.CanEdit());
    // Both indexes refer to the list as it stood before the call.
    l.Delete({1, 0});
    EXPECT_TRUE(l.Items.isEmpty());
    EXPECT_EQ(l.Focused, -1);
    EXPECT_TRUE(l.JArray_out().isEmpty());
}

TEST(ScheduleTimeList, HintsAndDetails)
{
    DisplayLanguage english(QStringLiteral("en"));
    FixedFormats formats;
    EXPECT_EQ(openedList(true, {}).EmptyHint(QStringLiteral("Add")), QStringLiteral("No time set.\r\nClick \"Add\" and set the time."));
    EXPECT_EQ(openedList(false, {}).EmptyHint(QStringLiteral("Add")),
              QStringLiteral("No events set.\r\nClick \"Add\" and choose an event."));

    TScheduleTimeList l = openedList(true, {FixedTimeItem("07:30"), IntervalItem("90m", "08:00", "12:00"), IntervalItem("6h")});
    l.Focused = 0;
    EXPECT_TRUE(l.FocusedDetails().isEmpty());
    // The order of the two intervals is not assumed: the one with TimeStart is looked up, and 3 -
    // windowed gives the other, 2 for 1 and 1 for 2.
    const int windowed = l.Items[1].JSONValue_st.contains(QLatin1String("TimeStart")) ? 1 : 2;
    l.Focused = windowed;
    // Steps of 90 minutes from 08:00; the next one, 12:30, would fall after the end of the window.
    EXPECT_EQ(l.FocusedDetails(), (QStringList{"08:00:00", "09:30:00", "11:00:00"}));
    l.Focused = 3 - windowed;
    EXPECT_EQ(l.FocusedDetails(), (QStringList{"00:00:00", "06:00:00", "12:00:00", "18:00:00", "..", ".."}));
}
