#include "ServiceCommandsFixture.h"
#include "catalogue/stores/RunQueue.h"
#include "catalogue/stores/TimeTableStore.h"
#include "foundation/service/ServiceLink.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/Scramble.h"
#include "platform/WindowMessages.h"

#include <QCoreApplication>
#include <QWidget>

namespace {

// Buffer kind of the order lines; it is expected to be empty after a pass, whether orders were
// carried out or skipped.
const QString kOrdersKind = QStringLiteral("Poruchenia_");

class FollowTest : public ServiceCommandsTest {
protected:
    void SetUp() override
    {
        // The base part opens the catalogue that addTask() and AddGroup() write to; readTasks()
        // comes last so that the query and the tree know the new task.
        ServiceCommandsTest::SetUp();
        taskId_ = addTask(QStringLiteral("Documents"));
        groupId_ = AddGroup(cn_.get(), QStringLiteral("Nightly"));
        readTasks();
    }
    void TearDown() override
    {
        // A test's hook may refer to its locals, which are gone by now, so it is dropped before
        // anything else is taken down.
        SetTakeOrdersHook(nullptr);
        ServiceCommandsTest::TearDown();
    }
    // The value decides on the alert: "0" keeps it away, "1" shows it with limit 0, "5" shows it
    // for five seconds.
    void setShowHint(const QString &value)
    {
        QString error;
        SetParam(QStringLiteral("ShowHint"), value, error);
    }
    // An order line whose time limit lies the given seconds from now.
    static QString orderLine(const QString &word, int taskId, double secondsLeft, const QString &pairs = QString())
    {
        // Extra pairs stand before the task id, as in
        // RefreshBackups#backup_id=x#isDeleted=0#task_id=1#TimeLimit=... Times count in days,
        // hence the division by 86400; a negative secondsLeft gives an order that is already
        // overdue.
        return word + pairs + QStringLiteral("#task_id=%1#TimeLimit=").arg(taskId) +
               OrderTimeLimitText(NowDT() + secondsLeft / 86400.0);
    }

    // Works on the window and state of the base fixture, which exist before it because base
    // members are built first.
    TServiceFollower follower_{window_, state_};
    int taskId_ = 0;
    int groupId_ = 0;
};

} // namespace

TEST(AlertTextsTest, CaptionsAreCutAtTheirLimits)
{
    // 26 lines, one more than the status that ShortStatusShowsNothing expects to be ignored.
    QStringList lines(26);
    // 61 and 63 characters are the longest captions left whole. The progress text is cut to 60
    // characters plus " .."; it is shown at all because the percent line is empty.
    lines[BSLine::Caption] = QString(61, QLatin1Char('a'));
    lines[BSLine::ProgressCaption] = QString(63, QLatin1Char('b'));
    lines[BSLine::ProgressText] = QString(70, QLatin1Char('c'));
    TAlertTexts t = AlertTextsFromStatus(lines);
    EXPECT_EQ(t.runCaption, QString(61, QLatin1Char('a')));
    EXPECT_EQ(t.progressCaption, QString(63, QLatin1Char('b')));
    EXPECT_EQ(t.progressText, QString(60, QLatin1Char('c')) + QStringLiteral(" .."));

    // One character over each limit: 62 becomes 60 plus " ..", and 64 becomes 62 plus " ..". The
    // cut goes below the limit before the suffix is added.
    lines[BSLine::Caption] = QString(62, QLatin1Char('a'));
    lines[BSLine::ProgressCaption] = QString(64, QLatin1Char('b'));
    t = AlertTextsFromStatus(lines);
    EXPECT_EQ(t.runCaption, QString(60, QLatin1Char('a')) + QStringLiteral(" .."));
    EXPECT_EQ(t.progressCaption, QString(62, QLatin1Char('b')) + QStringLiteral(" .."));
}

TEST(AlertTextsTest, GaugeAndItsValues)
{
    struct Case {
        QString percent, timeLeft, speed;
        bool gauge;
        int position;
        bool timeLeftShown, speedShown;
    };
    // Any percent text brings up the gauge, but "1000" and "abc" give no usable position and yield
    // -1. An empty percent hides the gauge and, with it, time left and speed even when both are
    // filled in. A "-" hides just its own value.
    const QList<Case> cases = {
        {QStringLiteral("100"), QStringLiteral("00:05"), QStringLiteral("-"), true, 100, true, false},
        {QStringLiteral("1000"), QStringLiteral("-"), QStringLiteral("3 MB/s"), true, -1, false, true},
        {QStringLiteral("abc"), QStringLiteral("1 min"), QStringLiteral("2 MB/s"), true, -1, true, true},
        {QString(), QStringLiteral("1 min"), QStringLiteral("2 MB/s"), false, -1, false, false},
    };
    for (const Case &c : cases) {
        QStringList lines(26);
        lines[BSLine::Percent] = c.percent;
        lines[BSLine::ProgressText] = QStringLiteral("copying");
        lines[BSLine::TimeLeft] = c.timeLeft;
        lines[BSLine::Speed] = c.speed;
        const TAlertTexts t = AlertTextsFromStatus(lines);
        SCOPED_TRACE(c.percent.toStdString());
        EXPECT_EQ(t.gaugeVisible, c.gauge);
        EXPECT_EQ(t.gaugePosition, c.position);
        // Gauge and progress text exclude each other: "copying" appears only when the gauge is
        // hidden.
        EXPECT_EQ(t.progressText, c.gauge ? QString() : QStringLiteral("copying"));
        EXPECT_EQ(t.timeLeftVisible, c.timeLeftShown);
        EXPECT_EQ(t.timeLeft, c.timeLeftShown ? c.timeLeft : QString());
        EXPECT_EQ(t.speedVisible, c.speedShown);
    }
}

TEST_F(FollowTest, StartedRunIsShownOnceAndFollowed)
{
    // The run button and the pause item follow the run because its own node is focused;
    // PausedRunChangesCaptionsAndTray shows the other case.
    window_.focused = taskId_;
    setShowHint(QStringLiteral("1"));
    setStatus({{0, QString::number(taskId_)}, {1, QStringLiteral("STARTED")}, {2, QStringLiteral("Copying")},
               {6, QStringLiteral("77")}, {9, QStringLiteral("0")}, {12, QStringLiteral("1")},
               {31, QStringLiteral("line one")}, {32, QStringLiteral("<b>line two</b>")}});
    follower_.ActivityBSTimerTimer();
    EXPECT_EQ(state_.CurTask_inBSThread, taskId_);
    EXPECT_EQ(state_.runningNode, taskId_);
    // Checks that each call happened, not in which order.
    for (const QString &call : {QStringLiteral("mark %1").arg(taskId_), QStringLiteral("animation 1"),
                                QStringLiteral("run button cancel 1"), QStringLiteral("pause item 1"),
                                QStringLiteral("tray animating 1"), QStringLiteral("show alert 0")})
        EXPECT_TRUE(window_.calls.contains(call)) << call.toStdString();
    ASSERT_EQ(window_.logRows_.size(), 1);
    const TLogRowUpdate row = window_.logRows_[0];
    EXPECT_EQ(row.rowId, 77);
    EXPECT_EQ(row.taskId, taskId_);
    EXPECT_EQ(row.backupId, -1); // "0" means none
    EXPECT_EQ(row.status, 1);
    // The log lines are joined with CR LF, and markup in them passes through unchanged.
    EXPECT_EQ(window_.logTexts[0], QStringLiteral("line one\r\n<b>line two</b>"));

    // The next tick neither marks the node again nor reopens an alert the user closed.
    window_.calls.clear();
    // Together these imitate an alert the user has closed while the run is still going.
    window_.alertShowing = false;
    window_.alertLimit = 0;
    state_.alertClosedByUser = true;
    follower_.ActivityBSTimerTimer();
    EXPECT_FALSE(window_.calls.contains(QStringLiteral("mark %1").arg(taskId_)));
    EXPECT_FALSE(window_.calls.contains(QStringLiteral("show alert 0")));
}

TEST_F(FollowTest, ShowHintDecidesTheAlert)
{
    setStatus({{0, QString::number(taskId_)}, {1, QStringLiteral("STARTED")}});
    setShowHint(QStringLiteral("0"));
    follower_.ActivityBSTimerTimer();
    EXPECT_FALSE(window_.alertShowing);

    // Shown for 5 seconds; once it has closed by itself its limit keeps it away.
    setShowHint(QStringLiteral("5"));
    // The alert is not decided once per run: the setting changed from "0" to "5" during the run,
    // and the next tick shows it.
    follower_.ActivityBSTimerTimer();
    EXPECT_TRUE(window_.calls.contains(QStringLiteral("show alert 5")));
    // Only the window's flag changes; alertClosedByUser is left alone, so this stands for the
    // alert timing out.
    window_.alertShowing = false;
    window_.calls.clear();
    follower_.ActivityBSTimerTimer();
    // Searching the joined text finds the call with any limit, whereas contains() on the list
    // matches whole entries only.
    EXPECT_FALSE(window_.calls.join(QLatin1Char('|')).contains(QStringLiteral("show alert")));
}

TEST_F(FollowTest, PausedRunChangesCaptionsAndTray)
{
    window_.focused = groupId_;
    setStatus({{0, QString::number(taskId_)}, {1, QStringLiteral("STARTED")}, {19, QStringLiteral("1")}});
    follower_.ActivityBSTimerTimer();
    EXPECT_TRUE(state_.pausedNow);
    EXPECT_TRUE(window_.calls.contains(QStringLiteral("pause captions Продолжить")));
    EXPECT_TRUE(window_.calls.contains(QStringLiteral("tray paused 1")));
    EXPECT_FALSE(window_.trayAnimating);
    // Another node focused: the run button stays, the pause item is off.
    EXPECT_FALSE(window_.calls.join(QLatin1Char('|')).contains(QStringLiteral("run button")));
    EXPECT_TRUE(window_.calls.contains(QStringLiteral("pause item 0")));

    window_.calls.clear();
    // Only the paused line is cleared, so the same run goes on: the caption returns to "пауза" and
    // the tray moves again.
    service().setStatusLine(BSLine::Paused, QString());
    follower_.ActivityBSTimerTimer();
    // Comparing the whole filtered list also proves that the captions were set just once in this
    // tick.
    EXPECT_EQ(window_.calls.filter(QStringLiteral("pause captions")), QStringList{QStringLiteral("pause captions пауза")});
    EXPECT_TRUE(window_.calls.contains(QStringLiteral("tray paused 0")));
    EXPECT_TRUE(window_.trayAnimating);
}

TEST_F(FollowTest, EndedRunShowsNoticesAndIsHandledOnce)
{
    const QString groupLog = QStringLiteral("Группа: готово");
    for (const bool taskNotice : {true, false}) {
        SCOPED_TRACE(taskNotice);
        window_.notices.clear();
        // The follower has to see the run start first, or there would be no marked node to unmark.
        setStatus({{0, QString::number(taskId_)}, {1, QStringLiteral("STARTED")}});
        follower_.ActivityBSTimerTimer();
        window_.alertShowing = true;
        window_.calls.clear();
        setStatus({{0, QString::number(taskId_)}, {1, QStringLiteral("ENDED")}, {7, QString::number(groupId_)},
                   {12, QStringLiteral("2")}, {13, QStringLiteral("x")},
                   {17, taskNotice ? QStringLiteral("Task done with errors") : QString()},
                   {18, QStringLiteral("Group done")}, {20, Base64Encode(groupLog)},
                   {31, QStringLiteral("log 1")}, {32, QStringLiteral("log 2")}});
        follower_.ActivityBSTimerTimer();

        EXPECT_EQ(state_.CurTask_inBSThread, -1);
        EXPECT_EQ(state_.runningNode, -1);
        // The -1 written back is what marks the run as handled.
        EXPECT_EQ(statusLines()[0], QStringLiteral("-1"));
        for (const QString &call : {QStringLiteral("tray idle"), QStringLiteral("unmark %1").arg(taskId_),
                                    QStringLiteral("animation 0"), QStringLiteral("run button cancel 0"),
                                    QStringLiteral("close alert 1")})
            EXPECT_TRUE(window_.calls.contains(call)) << call.toStdString();
        // Stops here when the count is wrong, since last() and first() need entries. The task's
        // notice comes before the group's.
        ASSERT_EQ(window_.notices.size(), taskNotice ? 2 : 1);
        const auto &group = window_.notices.last();
        EXPECT_EQ(group.name, QStringLiteral("Nightly"));
        // Kind 0 is the group notice, kind 1 the task notice.
        EXPECT_EQ(group.kind, 0);
        EXPECT_EQ(group.status, 0);
        EXPECT_EQ(group.details, groupLog);
        if (taskNotice) {
            const auto &task = window_.notices.first();
            EXPECT_EQ(task.name, QStringLiteral("Documents"));
            EXPECT_EQ(task.kind, 1);
            EXPECT_EQ(task.status, 2);
            EXPECT_EQ(task.text, QStringLiteral("Task done with errors"));
            EXPECT_EQ(task.details, QStringLiteral("log 1\r\nlog 2"));
        }
    }
    EXPECT_TRUE(trace().contains(QStringLiteral(
        "DM.ActivityBSTimer: One-time actions after completing previous task: SL[0]=task_id=%1").arg(taskId_)));
    EXPECT_TRUE(trace().contains(QStringLiteral("DM.ActivityBSTimer: set SL[0]:=-1 // task_id")));

    // Handled: the next tick does nothing more.
    window_.notices.clear();
    follower_.ActivityBSTimerTimer();
    EXPECT_TRUE(window_.notices.isEmpty());
}

TEST_F(FollowTest, RunStartedMeanwhileKeepsItsId)
{
    // No STARTED tick comes before: a run that began and ended between two ticks still gets its
    // notice.
    setStatus({{0, QString::number(taskId_)}, {1, QStringLiteral("ENDED")},
               {17, QStringLiteral("done")}});
    // The service starts the next run while the notice is being added.
    window_.onNotice = [&] {
        service().setStatusLine(0, QStringLiteral("55"));
        service().setStatusLine(1, QStringLiteral("STARTED"));
    };
    follower_.ActivityBSTimerTimer();
    EXPECT_EQ(statusLines()[0], QStringLiteral("55"));
}

TEST_F(FollowTest, UnreadableTaskIdIsReset)
{
    QString error;
    // Gives the parameter a known value, because the trace message quotes it next to the bad
    // status.
    SetParam(QStringLiteral("CurTaskId"), QStringLiteral("12"), error);
    setStatus({{0, QStringLiteral("abc")}, {1, QStringLiteral("STARTED")}});
    follower_.ActivityBSTimerTimer();
    EXPECT_EQ(state_.CurTask_inBSThread, -1);
    EXPECT_EQ(statusLines()[0], QStringLiteral("-1"));
    EXPECT_TRUE(trace().contains(QStringLiteral("<<< SL[0] problem: SL.Text=\"abc STARTED ")));
    EXPECT_TRUE(trace().contains(QStringLiteral("param CurTaskId in DB=12")));
    // The bare word also matches "unmark", so the check covers both calls.
    EXPECT_FALSE(window_.calls.join(QLatin1Char('|')).contains(QStringLiteral("mark")));
}

TEST_F(FollowTest, ShortStatusShowsNothing)
{
    // An incomplete buffer is passed over as a whole: not even a single window call is made from
    // the lines that are there.
    service().setText(QStringLiteral("BSThread_file_"), JoinTextLines(QStringList(25, QStringLiteral("1"))));
    follower_.ActivityBSTimerTimer();
    EXPECT_TRUE(window_.calls.isEmpty());
}

TEST_F(FollowTest, OrdersPastTheirLimitAreSkipped)
{
    // An order lives six seconds from the moment it is written, so a limit one second in the past
    // means it is seven seconds old.
    const QString stale = orderLine(QStringLiteral("RefreshTask"), taskId_, -1); // written 7 s ago
    const QString fresh = orderLine(QStringLiteral("RefreshTask"), taskId_, 1);  // written 5 s ago
    // The fresh order is there twice, and both copies are carried out: equal orders are not
    // merged, and a skipped one does not stop those after it.
    service().setText(kOrdersKind, JoinTextLines({stale, fresh, fresh}));
    follower_.CheckPoruchenia();
    EXPECT_EQ(window_.calls.filter(QStringLiteral("refresh node")).size(), 2); // both fresh orders
    EXPECT_TRUE(trace().contains(QStringLiteral("DM.CheckPoruch: SL[0]=") + stale + QStringLiteral(", timeout! Skipped ..")));
    EXPECT_TRUE(trace().contains(QStringLiteral("DM.CheckPoruch: RefreshTask i=1, = OK")));
    // The overdue order leaves the buffer too, so it is not met again on the next pass.
    EXPECT_EQ(service().text(kOrdersKind), QString());
}

TEST_F(FollowTest, OrderAppendedWhileTakingIsCarriedOut)
{
    const int other = addTask(QStringLiteral("Photos"));
    // Without this the follower would not find the new task, whose name appears in the expected
    // call.
    readTasks();
    service().addOrder(QStringLiteral("RefreshTask"), taskId_);
    // Adds a second order while the first is being taken. Clearing the buffer blindly would lose
    // it; instead both are carried out in one pass, in the order written.
    SetTakeOrdersHook([&] { service().addOrder(QStringLiteral("RefreshTask"), other); });
    follower_.CheckPoruchenia();
    EXPECT_EQ(window_.calls.filter(QStringLiteral("refresh node")),
              QStringList({QStringLiteral("refresh node %1 Documents").arg(taskId_),
                           QStringLiteral("refresh node %1 Photos").arg(other)}));
    EXPECT_EQ(service().text(kOrdersKind), QString());
}

TEST_F(FollowTest, OrdersWithForeignIdsOrLimitsAreSkipped)
{
    // Each line has one fault. The first limit lies 0.0001 day, about 8.6 seconds, ahead, so only
    // the task id can be the reason for skipping it; the third has a good id and limit but a
    // backup id of "x".
    service().setText(kOrdersKind,
                      JoinTextLines({QStringLiteral("RefreshTask#task_id=1 OR 1=1#TimeLimit=") +
                                         OrderTimeLimitText(NowDT() + 0.0001),
                                     QStringLiteral("RefreshTask#task_id=1#TimeLimit=soon"),
                                     orderLine(QStringLiteral("RefreshBackups"), taskId_, 1,
                                               QStringLiteral("#backup_id=x#isDeleted=0"))}));
    follower_.CheckPoruchenia();
    EXPECT_TRUE(window_.calls.filter(QStringLiteral("refresh node")).isEmpty());
    EXPECT_TRUE(window_.calls.filter(QStringLiteral("requery")).isEmpty());
    const QString t = trace();
    // The index after SL is the position of the line among the orders taken, so each message can
    // be traced to its order.
    EXPECT_TRUE(t.contains(QStringLiteral("<<< DM.CheckPoruchenia. task_id is no number, SL[0]=RefreshTask#task_id=1 OR 1=1")));
    EXPECT_TRUE(t.contains(QStringLiteral(
        "<<< DM.CheckPoruchenia. Not IsFloatNumeric(soon), SL[1]=RefreshTask#task_id=1#TimeLimit=soon, st_float=soon")));
    EXPECT_TRUE(t.contains(QStringLiteral("<<< DM.CheckPoruchenia. backup_id is no number, SL[2]=")));
}

TEST_F(FollowTest, RefreshBackupsAndStartedOrders)
{
    window_.focused = taskId_;
    window_.requeryBackupsResult = 0; // the deleted backup is gone from the list
    service().addOrder(QStringLiteral("RefreshBackups"), taskId_, QStringLiteral("#backup_id=41#isDeleted=1"));
    // The group is not the focused node, so this order is expected to be skipped with a trace
    // entry.
    service().addOrder(QStringLiteral("RefreshStarted"), groupId_);
    follower_.CheckPoruchenia();
    EXPECT_TRUE(window_.calls.contains(QStringLiteral("requery tasks")));
    EXPECT_TRUE(window_.calls.contains(QStringLiteral("requery backups 41")));
    EXPECT_TRUE(trace().contains(QStringLiteral("DM.CheckPoruch: i=0, = OK (isDeleted)")));
    EXPECT_TRUE(trace().contains(QStringLiteral("DM.CheckPoruch:  RefreshStarted, i=1, Current task is not selected. Skipped..")));

    // A started planned run of the focused task reaches its row.
    const TDateTime planned = EncodeDateTime(2026, 12, 17, 10, 30);
    // The order itself carries only the task id; the follower gets the Started text from the
    // stored timetable, which is why the run is saved first.
    TTimeTable run;
    run.dt = planned;
    run.EvType = 2;
    run.Started = QStringLiteral("17.12.2026 10:30");
    SaveTimeTable(cn_.get(), taskId_, {run});
    window_.plannedTab = true;
    // Both rows have the same time and differ in the event type. Only the second matches the saved
    // EvType 2, so time alone is not enough to pick the row.
    window_.planned = {{3, planned, QString()}, {2, planned, QString()}};
    service().addOrder(QStringLiteral("RefreshStarted"), taskId_);
    follower_.CheckPoruchenia();
    EXPECT_EQ(window_.planned[1].Started, run.Started);
    EXPECT_EQ(window_.planned[0].Started, QString());
    EXPECT_TRUE(trace().contains(QStringLiteral("DM.CheckPoruch: RefreshStarted, i=0, = OK")));
}

TEST_F(FollowTest, AfterAllTasksQuestionClosesWhenTheQueueIsEmpty)
{
    QWidget question;
    question.show();
    // Answers the lookup with the test's widget for that one class name and with null for others.
    platform::SetWindowFinder([&](const QString &className) -> QObject * {
        return className == QLatin1String("TCustomBoxForm") ? &question : nullptr;
    });
    window_.questionOpen = true;
    // The queued round has to come first: once the question is closed it stays hidden, and its
    // staying open could no longer be checked.
    for (const bool queued : {true, false}) {
        if (queued)
            PutOneTask(taskId_, QStringLiteral("Documents"), QStringLiteral("{}"));
        else
            ClearQueue({kQueueWaiting});
        // Written again in each round, because the tick before set the task id to -1 and would
        // leave nothing to handle.
        setStatus({{0, QString::number(taskId_)}, {1, QStringLiteral("ENDED")}});
        follower_.ActivityBSTimerTimer();
        // Lets a posted close request arrive before the visibility is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(question.isVisible(), queued);
    }
    // The finder refers to the local widget and must not outlive it.
    platform::SetWindowFinder(nullptr);
}
