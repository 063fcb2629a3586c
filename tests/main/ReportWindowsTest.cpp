// The missed-runs dialog on a real catalogue and the on-screen notice.
#include "support/LinkedCatalogue.h"
#include "support/PlannedRun.h"
#include "support/ScheduleCodes.h"
#include "support/ServiceLinkFixture.h"
#include "support/TestInstallation.h"
#include "support/TestShots.h"

#include "catalogue/stores/RunQueue.h"
#include "catalogue/stores/TimeTableStore.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/text/CommonStrings.h"
#include "main/ExpiredTaskFrm.h"
#include "main/ScreenNotificationFrm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QPlainTextEdit>

#include <QCoreApplication>

namespace {

// Covers two windows that report on runs. The notice window gets one tab per report, shows itself
// when a report arrives and hides once its tabs are gone. The missed-runs dialog is filled from a
// catalogue in which each task has one planned run in the past; pressing OK queues the chosen
// tasks and leaves the postponed ones to be offered again. Both are driven through their public
// methods, without a modal loop.
TEST(ScreenNotificationFrm, ReportsMakeTabsAndTheLastClosedTabClosesTheWindow)
{
    TScreenNotificationForm form;
    form.AddReport(QStringLiteral("Docs"), 1, QStringLiteral("line one\r\nline two\r\n"), QStringLiteral("OK"), 1);
    form.AddReport(QStringLiteral("Photos"), 0, QStringLiteral("x\r\n"), QStringLiteral("Errors"), 2);
    ASSERT_TRUE(form.isVisible());
    ASSERT_EQ(form.pg->count(), 2);
    EXPECT_EQ(form.pg->tabText(0), QStringLiteral(" Docs           "));
    const auto *log = form.pg->widget(0)->findChild<QPlainTextEdit *>(QStringLiteral("memLog"));
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->toPlainText().startsWith(QStringLiteral("line one\nline two")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(SaveTestShot(&form, QStringLiteral("TScreenNotificationForm")));

    // Close drops both tabs together with the window, so the next report does not bring old ones
    // back.
    form.btnCloseClick();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.pg->count(), 0);
    form.AddReport(QStringLiteral("Docs"), 1, QString(), QStringLiteral("OK"), 1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.pg->count(), 1) << "a report after closing starts with one tab";
    form.ItemExitTrayClick();
    EXPECT_FALSE(form.isVisible()) << "closing the last tab closes the window";
}

// Adds to the linked catalogue a way to make tasks whose start time has passed.
class ExpiredTaskFrmTest : public LinkedCatalogueTest {
protected:
    int missedTask(const QString &name)
    {
        // The task runs daily at 08:00 and has the offer action for missed runs. Its planned run
        // is 16 March 2026 at 08:00, and the test opens the dialog for 17 March at 12:00, so the
        // run is 28 hours late.
        const int id = AddTask(cn_.get(), {{"name", name}, {"IsScheduled", 1},
                                           {"RaspisCode", EveryNDaysCode(1, {FixedTimeItem("08:00")}, eaOffer)}});
        SaveTimeTable(cn_.get(), id, {PlannedRun(EncodeDateTime(2026, 3, 16, 8, 0), 1, 2, QString(), 1)});
        return id;
    }
};

TEST_F(ExpiredTaskFrmTest, RowsShowTheMissedRunsAndOkQueuesTheChosenOnes)
{
    const int first = missedTask(QStringLiteral("First"));
    missedTask(QStringLiteral("Second"));
    TExpiredTaskForm form;
    ASSERT_TRUE(form.Init(EncodeDateTime(2026, 3, 17, 12, 0)));
    form.show();
    ASSERT_EQ(form.ExpiredTasks.size(), 2);
    // Row controls are found by object name with a zero-based row suffix, so edName1 belongs to
    // the second task.
    const auto *name = form.findChild<QLineEdit *>(QStringLiteral("edName1"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Second"));
    EXPECT_TRUE(form.findChild<QLineEdit *>(QStringLiteral("edTime0"))->text().endsWith(QStringLiteral(" (Full)")));
    EXPECT_EQ(form.ComboAction(0)->count(), 3);
    QCoreApplication::processEvents();
    EXPECT_TRUE(SaveTestShot(&form, QStringLiteral("TExpiredTaskForm")));

    // Row 0 keeps its preset action, which queues the task; row 1 is postponed. That is why the
    // queue holds the first id alone.
    form.ComboAction(1)->setCurrentIndex(ecAskLater);
    form.btnOKClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(form.ExpiredTasks.isEmpty());
    EXPECT_EQ(QueuedTaskIds(), QList<int>({first}));

    // A fresh form with the same clock must read the state from the catalogue: the queued run is
    // no longer missed, the postponed one still is.
    TExpiredTaskForm again;
    ASSERT_TRUE(again.Init(EncodeDateTime(2026, 3, 17, 12, 0)));
    EXPECT_EQ(again.ExpiredTasks.size(), 1) << "the run left for later is offered again";
}

} // namespace
