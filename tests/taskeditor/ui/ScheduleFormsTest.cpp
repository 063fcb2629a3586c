// The schedule dialogs opened with stored texts, changed through their
// widgets and confirmed or cancelled.
#include "foundation/display/ScheduleDisplay.h"
#include "foundation/system/Launch.h"
#include "support/BoxRecorder.h"
#include "support/BrowserRecorder.h"
#include "support/DisplayLanguage.h"
#include "support/ModalDriver.h"
#include "support/QtPrinters.h"
#include "support/RecordedCalls.h"
#include "support/ScheduleCodes.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "support/TestShots.h"
#include "support/WindowFit.h"
#include "taskeditor/ui/ScheduleFrm.h"
#include "taskeditor/ui/ScheduleTimeFrm.h"
#include "taskeditor/ui/TimeFrm.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Feeds stored schedule texts into the dialogs through their _in fields, works the widgets while
// the dialog runs modally, and compares the _out fields after it closes. run() registers the
// actions and then blocks in exec() until those actions close the dialog. A dialog opened from
// within another one blocks in the same way, so its actions must be registered with WhenModalShown
// before the click that opens it. The english_ member keeps the interface language fixed, because
// the tests compare English captions and messages.
class ScheduleForms : public ::testing::Test {
protected:
    // Static, so that the lambdas without captures can call it without a fixture object.
    static void click(QAbstractButton *button) { button->click(); }
    // Shows a form as its caller does (modal) and acts on it.
    template <class Form>
    static int run(Form &form, std::function<void(Form *)> act)
    {
        // Has to come before exec(), which does not return until something closes the form; act is
        // what does that.
        WhenModalShown<Form>(act);
        return form.exec();
    }
    // In the entry dialog opened from the add menu: a fixed time, confirmed.
    static void addFixedTime(TScheduleTimeForm *list, const QTime &time)
    {
        WhenModalShown<TTimeForm>([time](TTimeForm *entry) {
            entry->teTime->setTime(time);
            click(entry->btnOK);
        });
        // Blocks until the entry dialog closes, so when addFixedTime returns the list already
        // shows the outcome.
        list->AddAction(ekFixedTime)->trigger();
    }

    DisplayLanguage english_{QStringLiteral("en")};
};

} // namespace

TEST_F(ScheduleForms, EntryDialogBuildsAPeriodicEntryAndRefusesAnEmptyWindow)
{
    TTimeForm form;
    form.setWindowTitle(QStringLiteral("Periodically"));
    form.EvType_in = ekInterval;
    form.Code_in = PackScheduleItem(IntervalItem("2h"));
    BoxRecorder boxes;
    const int result = run<TTimeForm>(form, [](TTimeForm *f) {
        // The page for an entry kind sits one below the kind's own number, as the kinds handled
        // here count from 1.
        EXPECT_EQ(f->pages->currentIndex(), ekInterval - 1);
        EXPECT_EQ(f->seCount->value(), 2);
        EXPECT_FALSE(f->teStart->isEnabled());
        f->seCount->setValue(90);
        // Unit 0 is minutes: with the count of 90 it gives the "90m" expected at the end.
        f->cbUnit->setCurrentIndex(0);
        click(f->chkWindow);
        EXPECT_TRUE(f->teStart->isEnabled());
        f->teStart->setTime(QTime(12, 0));
        // Start and end are both 12:00, a window of no length. The first OK must be refused, with
        // the dialog left open and the focus on the start time.
        f->teEnd->setTime(QTime(12, 0));
        click(f->btnOK);
        EXPECT_TRUE(f->isVisible());
        EXPECT_TRUE(f->teStart->hasFocus());
        // Only the start is changed; the end keeps 12:00, so the second OK stores the window 08:00
        // to 12:00.
        f->teStart->setTime(QTime(8, 0));
        const QStringList faults = WindowFitFaults(f);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        // The dialog fits its one page: no room left for the largest of the others.
        EXPECT_LE(f->height(), f->sizeHint().height());
        EXPECT_TRUE(SaveTestShot(f, QStringLiteral("TTimeForm")));
        click(f->btnOK);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // One text in all: the first OK was refused with it, and the second passed without a box.
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("The time interval is set incorrectly.")});
    EXPECT_EQ(form.Code_out, PackScheduleItem(IntervalItem("90m", "08:00", "12:00")));
}

TEST_F(ScheduleForms, EntryDialogOfADriveAndItsCancel)
{
    TTimeForm form;
    form.EvType_in = ekDeviceInserted;
    // The stored 7 is the pause and false selects "every" rather than the other choice, as the
    // checks on sePause and rbEvery show. The label CONNECTED_DRIVE is shown as the "any removable
    // disk" text.
    form.Code_in = PackScheduleItem(EventItem(ekDeviceInserted, 7, false, "CONNECTED_DRIVE"));
    const int result = run<TTimeForm>(form, [](TTimeForm *f) {
        EXPECT_EQ(f->cbLabel->currentText(), QStringLiteral("<Any removable disk>"));
        EXPECT_TRUE(f->lblAnyDriveHint->isVisible());
        EXPECT_TRUE(f->device.rbEvery->isChecked());
        EXPECT_EQ(f->device.sePause->value(), 7);
        // A label typed by hand names one particular drive, so the hint about any drive has to go.
        f->cbLabel->setEditText(QStringLiteral("BACKUP"));
        EXPECT_FALSE(f->lblAnyDriveHint->isVisible());
        EXPECT_TRUE(SaveTestShot(f, QStringLiteral("TTimeForm_drive")));
        QTest::keyClick(f, Qt::Key_Escape);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    // The label was changed before Escape, so an empty result shows that the edit was dropped and
    // not merely absent.
    EXPECT_TRUE(form.Code_out.isEmpty());
}

TEST_F(ScheduleForms, EventListReplacesAnEventAndDeletesTheShutdownEntry)
{
    TScheduleTimeForm form;
    form.IsTime_in = false;
    form.JArray_in = PackScheduleItems({EventItem(ekPCOff, 0, true), EventItem(ekPCOn, 15, true)});
    const int result = run<TScheduleTimeForm>(form, [](TScheduleTimeForm *f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Events"));
        ASSERT_EQ(f->vtTime->topLevelItemCount(), 2);
        // The list already holds a shutdown entry, so adding another is not offered. The start
        // event stays on offer although it is there too, because adding it replaces the old one.
        EXPECT_FALSE(f->AddAction(ekPCOff)->isVisible());
        EXPECT_TRUE(f->AddAction(ekPCOn)->isVisible() && f->AddAction(ekDeviceInserted)->isVisible());
        // Nothing is selected yet, so there is no entry for either button to work on.
        EXPECT_FALSE(f->btnEdit->isEnabled() || f->btnDelete->isEnabled());

        // A second Windows-start event replaces the first.
        WhenModalShown<TTimeForm>([](TTimeForm *entry) {
            EXPECT_EQ(entry->windowTitle(), QStringLiteral("When the computer starts"));
            entry->pcOn.sePause->setValue(60);
            click(entry->pcOn.rbEvery);
            click(entry->btnOK);
        });
        f->AddAction(ekPCOn)->trigger();
        ASSERT_EQ(f->vtTime->topLevelItemCount(), 2);
        // The stored text has the shutdown event first, yet the start event is in row 0: rows
        // follow the dialog's own order, not the order of the input. The replaced entry also
        // becomes the current one.
        EXPECT_EQ(f->vtTime->currentIndex().row(), 0);

        // The shutdown entry: deletable, not editable.
        f->vtTime->setFocus();
        f->vtTime->setCurrentItem(f->vtTime->topLevelItem(1));
        EXPECT_FALSE(f->btnEdit->isEnabled());
        EXPECT_TRUE(f->btnDelete->isEnabled());
        // The key goes to the tree itself, which was given the focus above; this is deletion by
        // keyboard, without the button.
        QTest::keyClick(f->vtTime, Qt::Key_Delete);
        EXPECT_EQ(f->vtTime->topLevelItemCount(), 1);
        EXPECT_TRUE(SaveTestShot(f, QStringLiteral("TScheduleTimeForm")));
        click(f->btnOK);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // One entry is left, with the new pause of 60, and "every" has turned the stored flag from
    // true to false.
    EXPECT_EQ(form.JArray_out, PackScheduleItems({EventItem(ekPCOn, 60, false)}));
}

TEST_F(ScheduleForms, TimeListShowsTheRunsOfAPeriodicEntryAndCancelKeepsNothing)
{
    TScheduleTimeForm form;
    form.IsTime_in = true;
    form.JArray_in = PackScheduleItems({IntervalItem("90m", "08:00", "12:00"), FixedTimeItem("07:30")});
    const int result = run<TScheduleTimeForm>(form, [](TScheduleTimeForm *f) {
        EXPECT_EQ(f->vtTime->headerItem()->text(0), QStringLiteral("Time"));
        EXPECT_FALSE(f->lbDetails->isVisible());
        // The rows are ordered by time: 07:30 comes to row 0 although it was stored last, and the
        // periodic entry to row 1.
        f->vtTime->setCurrentItem(f->vtTime->topLevelItem(1));
        EXPECT_TRUE(f->lbDetails->isVisible());
        // Every 90 minutes from 08:00 gives 08:00, 09:30 and 11:00; the next run, 12:30, would
        // fall after the end at 12:00.
        EXPECT_EQ(f->lbDetails->count(), 3);
        addFixedTime(f, QTime(7, 30)); // already there: focused, not added
        EXPECT_EQ(f->vtTime->topLevelItemCount(), 2);
        EXPECT_EQ(f->vtTime->currentIndex().row(), 0);
        // The selection has moved to the fixed time, which has no series of runs to list.
        EXPECT_FALSE(f->lbDetails->isVisible());
        click(f->btnDelete);
        // Selects the remaining entry explicitly, so the second deletion does not depend on where
        // the selection went after the first.
        f->vtTime->setCurrentItem(f->vtTime->topLevelItem(0));
        click(f->btnDelete);
        EXPECT_EQ(f->listOrHint->currentWidget(), f->lblEmpty);
        EXPECT_EQ(f->lblEmpty->text(), QStringLiteral("No time set.<br>Click &quot;Add&quot; and set the time."));
        EXPECT_TRUE(SaveTestShot(f, QStringLiteral("TScheduleTimeForm_empty")));
        click(f->btnCancel);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(form.JArray_out.isEmpty());
}

TEST_F(ScheduleForms, ScheduleDialogAddsAWeekdayWithItsOwnTimes)
{
    TScheduleByTime weekly;
    weekly.ScheduleType = stEveryNWeeks;
    weekly.NWeeks = 2;
    weekly.Groups = {{QStringLiteral("1,2,3,4,5"), {FixedTimeItem("08:00")}}};
    TScheduleForm form;
    form.setWindowTitle(QStringLiteral("Schedule"));
    form.RaspisCode_in = ByTimeCode(weekly, eaRunAtOnce, 45);
    const int result = run<TScheduleForm>(form, [](TScheduleForm *f) {
        EXPECT_EQ(f->cbScheduleType->currentIndex(), stEveryNWeeks);
        EXPECT_EQ(f->tabs->currentIndex(), 0);
        EXPECT_TRUE(f->gbExpired->isVisible());
        EXPECT_TRUE(f->rbExpiredRun->isChecked() && f->sePause->isVisible());
        EXPECT_EQ(f->sePause->value(), 45);
        // The check boxes count from 0 and the stored days from 1, so chk[5] is day 6, the first
        // one outside the stored group 1 to 5. A day without times has neither an active button
        // nor a visible list.
        EXPECT_FALSE(f->chk[5]->isChecked() || f->btnWeekTime[5]->isEnabled() || f->lblWeekList[5]->isVisible());
        EXPECT_TRUE(f->lblWeekList[0]->styleSheet().contains(QLatin1String("navy")));

        click(f->chk[5]);
        EXPECT_TRUE(f->btnWeekTime[5]->isEnabled());
        // Registered before btnWeekTime[5] is clicked, since that click returns only after the
        // list dialog has closed.
        WhenModalShown<TScheduleTimeForm>([](TScheduleTimeForm *list) {
            EXPECT_TRUE(list->chkApplyToAll->isVisible());
            EXPECT_FALSE(list->chkApplyToAll->isChecked()); // other days have times already
            addFixedTime(list, QTime(10, 0));
            click(list->btnOK);
        });
        click(f->btnWeekTime[5]);
        EXPECT_EQ(f->lblWeekList[5]->text(), GetTimeString_Display({FixedTimeItem("10:00")}));
        click(f->rbExpiredOffer);
        EXPECT_FALSE(f->sePause->isVisible());
        EXPECT_TRUE(SaveTestShot(f, QStringLiteral("TScheduleForm")));
        click(f->btnOK);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // Day 6 has times of its own, so it is expected as a second group and the group of days 1 to 5
    // stays as it was.
    weekly.Groups << TWeekdayGroup{QStringLiteral("6"), {FixedTimeItem("10:00")}};
    // The pause of 45 is expected in the result although its field is hidden under the "offer"
    // choice: hiding it does not reset the value.
    EXPECT_EQ(form.RaspisCode_out, ByTimeCode(weekly, eaOffer, 45));
}

TEST_F(ScheduleForms, ScheduleDialogTicksDaysOfTheMonthInItsDropDown)
{
    TScheduleByTime monthly;
    monthly.ScheduleType = stEveryNMonths;
    monthly.NMonths = 1;
    monthly.NumDays = QStringLiteral("1");
    monthly.Times = {FixedTimeItem("08:00")};
    TScheduleForm form;
    form.RaspisCode_in = ByTimeCode(monthly);
    const int result = run<TScheduleForm>(form, [](TScheduleForm *f) {
        EXPECT_EQ(f->cbScheduleType->currentIndex(), stEveryNMonths);
        EXPECT_EQ(f->cbNumDays->currentText(), QStringLiteral("1"));
        EXPECT_TRUE(f->rbExpiredNothing->isChecked());
        f->cbNumDays->showPopup();
        QAbstractItemView *view = f->cbNumDays->view();
        // A row holds the day one above its number. Row 0 clears day 1, which was ticked on
        // opening, row 30 ticks day 31, and kLast ticks the last day of the month, leaving "31,
        // Last".
        for (int row : {0, 30, TScheduleEditor::kLast}) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(view->model()->index(row, 0)).center());
            EXPECT_TRUE(view->isVisible()) << row; // the list stays open while ticking
        }
        f->cbNumDays->hidePopup();
        EXPECT_EQ(f->cbNumDays->currentText(), QStringLiteral("31, Last"));
        f->seNMonths->setValue(3);
        click(f->btnOK);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    monthly.NMonths = 3;
    // The stored form differs from the text on screen: no space after the comma and a lower-case
    // word that does not depend on the language.
    monthly.NumDays = QStringLiteral("31,last");
    EXPECT_EQ(form.RaspisCode_out, ByTimeCode(monthly));
}

TEST_F(ScheduleForms, ScheduleDialogWarnsCancelsAndOpensEventsFirst)
{
    // Monthly without days: the warning, and the dialog stays on the time tab.
    TScheduleForm monthly;
    monthly.IsSmall = true;
    BoxRecorder boxes;
    int result = run<TScheduleForm>(monthly, [](TScheduleForm *f) {
        EXPECT_EQ(f->cbScheduleType->currentIndex(), stNone);
        f->cbScheduleType->setCurrentIndex(stEveryNMonths);
        EXPECT_FALSE(f->gbExpired->isVisible()); // never for a second schedule
        f->cbNumDays->setCurrentIndex(0);
        QStandardItemModel *days = static_cast<QStandardItemModel *>(f->cbNumDays->model());
        // Unticks the first day directly in the model, so that no day is left and OK has something
        // to refuse.
        days->item(0)->setCheckState(Qt::Unchecked);
        // Moves to the event tab first; otherwise the check for tab 0 after the refusal would hold
        // without the dialog having switched back.
        f->tabs->setCurrentIndex(1);
        click(f->btnOK);
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->tabs->currentIndex(), 0);
        click(f->btnCancel);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(monthly.RaspisCode_out.isEmpty());
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Days of the month must be selected.")});

    // Only events: the event tab comes first; the event list is edited there.
    TScheduleForm events;
    events.TaskType_in = 0;
    events.RaspisCode_in = EventsCode({EventItem(ekPCOn, 15, true)});
    result = run<TScheduleForm>(events, [](TScheduleForm *f) {
        // The code has events and no times, so the dialog opens on the second tab.
        EXPECT_EQ(f->tabs->currentIndex(), 1);
        EXPECT_EQ(f->gbExpired->title(), QStringLiteral(" Missed group "));
        WhenModalShown<TScheduleTimeForm>([](TScheduleTimeForm *list) {
            EXPECT_FALSE(list->chkApplyToAll->isVisible());
            list->vtTime->setCurrentItem(list->vtTime->topLevelItem(0));
            // Removes the only event. The schedule is then empty, which the outer dialog still
            // accepts, returning an empty code.
            click(list->btnDelete);
            click(list->btnOK);
        });
        click(f->btnEvents);
        EXPECT_TRUE(SaveTestShot(f, QStringLiteral("TScheduleForm_events")));
        click(f->btnOK);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(events.RaspisCode_out.isEmpty());
}

TEST_F(ScheduleForms, F1OpensTheScheduleHelpPage)
{
    // The fixture has no directory or installation of its own, so this test makes them for the
    // record of browser calls.
    TestDir dir;
    TestInstallation install(dir);
    const QString record = dir.file(QStringLiteral("calls"));
    BrowserRecorder browser(record);
    const QStringList help{QStringLiteral("https://varnok.example/en/backup-help-smt.html#schedule")};
    TScheduleForm schedule;
    TScheduleTimeForm list;
    TTimeForm entry;
    entry.EvType_in = ekFixedTime;
    int calls = 0;
    // The explicit list of QDialog pointers lets three unrelated form classes go through one loop.
    for (QDialog *form : std::initializer_list<QDialog *>{&schedule, &list, &entry}) {
        form->show();
        QTest::keyClick(form, Qt::Key_F1);
        ++calls;
        // The three dialogs write to one record, so the newest call is at calls - 1. If it is
        // missing, value() returns an empty list and the comparison fails instead of reading out
        // of range.
        EXPECT_EQ(WaitForRecordedCalls(record, calls).value(calls - 1), help) << form->objectName().toStdString();
        EXPECT_TRUE(form->isVisible());
    }
}
