// The main window on a real catalogue, with the service stand-in for the
// shared buffers and the systemd stand-in for the service's state: the
// panel follows the service, the link opens once per start, a run is
// followed and orders are taken; closing and the end of the session.
#include "MainWindowFixture.h"

#include "catalogue/engine/RunSQLite.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "support/ScheduleCodes.h"

namespace {

class MainWindowLifeTest : public MainWindowFixture {
protected:
    void expectManagerUnreachable(TMainFormSmt &w, const QString &errorWords);
};

} // namespace

TEST_F(MainWindowLifeTest, PanelFollowsTheServiceAndARunIsFollowed)
{
    TMainFormSmt &w = open();
    for (int i = 1; i <= 12; ++i)
        EXPECT_TRUE(trace().contains(QStringLiteral("InitMF(%1)\r\n").arg(i))) << i;
    EXPECT_EQ(w.Lists()->tasks->TopCount(), 2);
    EXPECT_EQ(w.LastServiceState(), 1);
    EXPECT_TRUE(w.lblWarningService->text().contains(QStringLiteral("\"Varnok Backup Summit\""))) << w.lblWarningService->text().toStdString();
    EXPECT_TRUE(w.btnStartService->isEnabled());
    EXPECT_FALSE(w.btnStopService->isEnabled());
    EXPECT_FALSE(w.ImageStateStopped->isHidden());
    EXPECT_FALSE(w.CheckIsSharedMemoryOpened(true));
    w.show();
    QTest::qWait(100); // the first tick starts the other timers
    SaveTestShot(&w, QStringLiteral("MainFormSmt-stopped"));

    // Started from the panel: "starting" without an image, then running
    // with the link open and the missed runs offered once.
    service_->create();
    w.btnStartServiceClick();
    EXPECT_EQ(w.LastServiceState(), 2);
    EXPECT_FALSE(w.btnStartService->isEnabled());
    EXPECT_TRUE(w.ImageStateStopped->isHidden() && w.ImageStateRunning->isHidden());
    ASSERT_TRUE(reaches(4));
    EXPECT_TRUE(IsSharedMemoryOpen());
    EXPECT_TRUE(w.CheckIsSharedMemoryOpened(true));
    EXPECT_TRUE(w.btnStopService->isEnabled());
    EXPECT_FALSE(w.ImageStateRunning->isHidden());
    w.ServiceStateTimerTimer();
    EXPECT_EQ(trace().count(QStringLiteral("ShowExpiredTasks - begin")), 1);
    EXPECT_TRUE(w.MissedRunsShown());
    SaveTestShot(&w, QStringLiteral("MainFormSmt-running"));

    // The run button follows the focused task.
    w.Lists()->tasks->SetFocusedNode(FindTaskNodeById(*w.Lists()->tasks, task_), true);
    // A handed-over run is queued (the disabled task is not), played and followed.
    EXPECT_EQ(w.WMCopyData(platform::CopyDataFromText(QStringLiteral("-run=%1;%2#").arg(task_).arg(disabled_))), 1);
    EXPECT_TRUE(trace().contains(QStringLiteral("WMCopyData TaskName = Old, IsEnabled = 0. Skipping ...")));
    EXPECT_EQ(service_->take(), task_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Lists()->RunButtonLook.cancelState; }, 5000));
    EXPECT_EQ(service_->finish(), task_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Lists()->RunButtonLook.cancelState; }, 5000));
    // The order the run left is taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service_->text(QStringLiteral("Poruchenia_")).isEmpty(); }, 5000));

    // The service stops under a running display: the window writes "ENDED".
    EXPECT_EQ(w.WMCopyData(platform::CopyDataFromText(QStringLiteral("-run=%1#").arg(task_))), 1);
    EXPECT_EQ(service_->take(), task_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Lists()->RunButtonLook.cancelState; }, 5000));
    answers_ << kBoxResultYes; // stop although a task runs
    w.btnStopServiceClick();
    EXPECT_TRUE(boxes_.last().startsWith(QStringLiteral("question|"))) << boxes_.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(reaches(1));
    EXPECT_FALSE(w.MissedRunsShown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Lists()->RunButtonLook.cancelState; }, 5000));
    EXPECT_EQ(statusLine(1), QStringLiteral("ENDED"));
    EXPECT_TRUE(trace().contains(QStringLiteral("Service state: SERVICE_STOPPED")));

    // Started again: the missed runs are offered again.
    w.btnStartServiceClick();
    ASSERT_TRUE(reaches(4));
    EXPECT_EQ(trace().count(QStringLiteral("ShowExpiredTasks - begin")), 2);
}

TEST_F(MainWindowLifeTest, RefusedStartGoesToTheServiceManagerProgram)
{
    bus_.control(QStringLiteral("SetRefuseExceptSvcwarden"), {true});
    QList<QStringList> started;
    int code = platform::kErrorCancelled;
    SetElevatedStarter([&](const QString &program, const QStringList &args) {
        started << QStringList{program.endsWith(QLatin1String("Svcwarden")) ? QStringLiteral("Svcwarden") : program} + args;
        return code;
    });
    TMainFormSmt &w = open();
    w.btnStartServiceClick();
    EXPECT_EQ(started, (QList<QStringList>{{QStringLiteral("Svcwarden"), QStringLiteral("-start"), QStringLiteral("-RunFromQK")}}));
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(QLatin1Char('\n')).toStdString(); // the user's refusal is silent

    code = 2;
    w.btnStartServiceClick();
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].startsWith(QStringLiteral("error|"))) << boxes_[0].toStdString();

    // Stopping without the right: the service is asked to stop itself.
    bus_.control(QStringLiteral("SetRefuseExceptSvcwarden"), {false});
    service_->create();
    w.btnStartServiceClick();
    ASSERT_TRUE(reaches(4));
    bus_.control(QStringLiteral("SetRefuseExceptSvcwarden"), {true});
    w.btnStopServiceClick();
    EXPECT_EQ(service_->takeCommand(), QStringLiteral("stop"));
}

TEST_F(MainWindowLifeTest, StartUnderTheSystemAccountAsksFirst)
{
    service_->create();
    QString error;
    SetParam(QStringLiteral("AskLocalSystemService"), QStringLiteral("1"), error);
    QList<BoxRequest> asked;
    SetMessageBoxHandler([&](const BoxRequest &r) {
        asked << r;
        BoxAnswer a;
        a.result = kRequestCancelled;
        a.checkState = true;
        return a;
    });
    TMainFormSmt &w = open();
    ASSERT_EQ(w.LastServiceState(), 1);
    // Cancelled, with the box not to ask again ticked: nothing starts.
    w.btnStartServiceClick();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].kind, BoxKind::Request);
    EXPECT_TRUE(asked[0].text.contains(QStringLiteral("root"))) << asked[0].text.toStdString();
    EXPECT_EQ(asked[0].height, 0) << "the question fits its text";
    EXPECT_EQ(GetParam(QStringLiteral("AskLocalSystemService"), QString()), QStringLiteral("0"));
    EXPECT_EQ(w.LastServiceState(), 1);
    // Not asked again: the service starts.
    w.btnStartServiceClick();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(reaches(4));
}

TEST_F(MainWindowLifeTest, RunningServiceWithoutBuffersEndsTheProgram)
{
    bus_.control(QStringLiteral("SetActiveState"), {kUnit, QStringLiteral("active")});
    int exitCode = -1;
    CriticalErrorStepsRef().exit = [&](int c) { exitCode = c; };
    window_ = std::make_unique<TMainFormSmt>();
    window_->Init();
    CriticalErrorStepsRef().exit = nullptr;
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(GV.IsCriticalError);
    EXPECT_TRUE(GV.IsMyCleanedUpAlready);
    ASSERT_EQ(boxes_.size(), 1);
    // The trace keeps the missing object's name; the box says what to do.
    EXPECT_TRUE(boxes_[0].contains(SvcwardenPath() + QStringLiteral(" -install"))) << boxes_[0].toStdString();
    EXPECT_FALSE(boxes_[0].contains(QStringLiteral("OpenFileMapping"))) << boxes_[0].toStdString();
    EXPECT_TRUE(trace().contains(QStringLiteral("OpenFileMapping (ErrorCode=2)")));
    EXPECT_TRUE(trace().contains(QStringLiteral("MyCleanUp (end)")));
}

TEST_F(MainWindowLifeTest, CloseRequestsAskOrNotByTheRememberedAction)
{
    TMainFormSmt &w = open();
    w.show();
    QString error;
    // "2": the close box hides to the tray without asking; the exit command still asks.
    SetParam(QStringLiteral("RememberedActionOnClose"), QStringLiteral("2"), error);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isHidden());
    EXPECT_TRUE(boxes_.isEmpty());
    EXPECT_TRUE(trace().contains(QStringLiteral("FormCloseQuery: GV.IsCriticalError=0, IsQueryEndSession=0, "
                                                "CommandLineExiting=0, ExitingFromTray=0, RememberedActionOnClose=2, "
                                                "NeedClose=0")));
    w.ExitFromTray = true;
    EXPECT_FALSE(w.FormCloseQuery()); // No
    EXPECT_EQ(boxes_.size(), 1);
    EXPECT_FALSE(w.ExitFromTray);

    // "0" with the link closed: the yes/no question; Yes closes and cleans up,
    // stopping a backup-location check while the catalogue is still open.
    SetParam(QStringLiteral("RememberedActionOnClose"), QStringLiteral("0"), error);
    answers_ << kBoxResultYes;
    int checkStops = 0;
    w.StopBackupLocationCheck = [&] { checkStops += GV.cnSQLite ? 1 : 100; };
    w.show();
    EXPECT_TRUE(w.close());
    EXPECT_EQ(checkStops, 1);
    EXPECT_EQ(boxes_.size(), 2);
    EXPECT_TRUE(boxes_[1].startsWith(QStringLiteral("question|"))) << boxes_[1].toStdString();
    EXPECT_TRUE(GV.IsMyCleanedUpAlready);
    const QString t = trace();
    EXPECT_TRUE(t.contains(QStringLiteral("FormClose\r\n")));
    for (const char *line : {"MyCleanUp (begin)", "waiting DeepIconThread ...", "waiting BitLocker_DiskWaitThread ...",
                             "--- waiting threads: end", "--- 1--", "--- 2--", "MyCleanUp (end), time: "})
        EXPECT_TRUE(t.contains(QString::fromLatin1(line))) << line;
    EXPECT_EQ(GV.cnSQLite, nullptr);
}

TEST_F(MainWindowLifeTest, RequestFormRemembersItsTickedAnswer)
{
    service_->create();
    bus_.control(QStringLiteral("SetActiveState"), {kUnit, QStringLiteral("active")});
    TMainFormSmt &w = open();
    ASSERT_TRUE(w.CheckIsSharedMemoryOpened(true));
    w.show();
    SetMessageBoxHandler([this](const BoxRequest &r) {
        boxes_ << BoxKindName(r.kind) + QLatin1Char('|') + r.text;
        BoxAnswer a;
        a.result = kRequestSecond;
        a.checkState = true;
        return a;
    });
    EXPECT_FALSE(w.close());
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].startsWith(QStringLiteral("request|"))) << boxes_[0].toStdString();
    EXPECT_TRUE(w.isHidden());
    EXPECT_EQ(GetParam(QStringLiteral("RememberedActionOnClose"), QString()), QStringLiteral("2"));
}

TEST_F(MainWindowLifeTest, EndOfTheSessionCleansUpAndTellsTheService)
{
    service_->create();
    bus_.control(QStringLiteral("SetActiveState"), {kUnit, QStringLiteral("active")});
    TMainFormSmt &w = open();
    EXPECT_EQ(w.WMQueryEndSession(kEndSessionLogoff, 0), 1);
    EXPECT_EQ(service_->var(QStringLiteral("IsQueryEndSession")), QStringLiteral("1"));
    const QString t = trace();
    EXPECT_TRUE(t.contains(QStringLiteral("WMQueryEndSession - begin,  LParam = %1, WParam = 0").arg(kEndSessionLogoff)));
    EXPECT_TRUE(t.contains(QStringLiteral("   Logging off...")));
    EXPECT_TRUE(t.contains(QStringLiteral("MyCleanUp (end)")));
    EXPECT_LT(t.indexOf(QStringLiteral("MyCleanUp (end)")), t.indexOf(QStringLiteral("WMQueryEndSession - end")));
    EXPECT_TRUE(GV.IsMyCleanedUpAlready);
    // Closed afterwards without a question.
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(boxes_.isEmpty());
}

TEST_F(MainWindowLifeTest, EndOfAnEarlierSessionIsOverAtStart)
{
    // The service kept the flag that an earlier run set when its session ended.
    const QString daily = EveryNDaysCode(1, {FixedTimeItem("08:00")});
    QList<int> scheduled;
    for (int i = 0; i < 3; ++i)
        scheduled << AddTask(GV.cnSQLite, {{"IsScheduled", 1}, {"RaspisCode", daily}});
    service_->create();
    service_->setVar(QStringLiteral("IsQueryEndSession"), QStringLiteral("1"));
    bus_.control(QStringLiteral("SetActiveState"), {kUnit, QStringLiteral("active")});
    TMainFormSmt &w = open();
    w.FirstTimerTimer();
    EXPECT_EQ(service_->var(QStringLiteral("IsQueryEndSession")), QStringLiteral("0"));
    EXPECT_TRUE(trace().contains(QStringLiteral("IsQueryEndSession: the flag an earlier session's end left is cleared")));
    // Every scheduled task has its planned runs.
    for (int id : scheduled) {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(GV.cnSQLite, QStringLiteral("SELECT TimeTable IS NULL FROM Tasks WHERE id=%1").arg(id), true, qr, true, false);
        EXPECT_EQ(qr->Fields(0).AsInteger(), 0) << id;
    }
    // Closing asks as usual (declined here).
    boxes_.clear();
    w.show();
    EXPECT_FALSE(w.close());
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].startsWith(QStringLiteral("request|"))) << boxes_[0].toStdString();
    EXPECT_FALSE(GV.IsMyCleanedUpAlready);
}

TEST_F(MainWindowLifeTest, QuietSwitchClosesAtTheFirstIdleOrdersTick)
{
    service_->create();
    bus_.control(QStringLiteral("SetActiveState"), {kUnit, QStringLiteral("active")});
    gStart.quiet = true;
    TMainFormSmt &w = open();
    bool closed = false;
    QObject::connect(&w, &TMainFormSmt::closed, [&] { closed = true; });
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
    EXPECT_TRUE(gStart.quietCloseRequested);
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MainWindowLifeTest, LayoutRatioIsStoredAtTheCleanUp)
{
    QString error;
    SetParam(QStringLiteral("KoefMainFormAndPnlEmpty"), QStringLiteral("3,0"), error);
    TMainFormSmt &w = open();
    EXPECT_DOUBLE_EQ(w.KoefPnlEmpty(), 3.0);
    w.Lists()->tasks->SetFocusedNode(FindTaskNodeById(*w.Lists()->tasks, task_), true);
    QTest::qWait(20);
    w.show();
    w.FormResize();
    EXPECT_NEAR(w.pnlEmpty->height(), w.height() / 3, 10);
    // The splitter moved: the ratio follows and is stored at the clean-up.
    QTest::qWait(50);
    w.Lists()->setSizes({10, w.Lists()->height() - 10});
    QTest::qWait(50);
    const double moved = w.CalcKoefPnlEmpty();
    EXPECT_NEAR(moved, std::max(1.5, double(w.height()) / w.pnlEmpty->height()), 0.01);
    EXPECT_LT(moved, 2.5);
    w.MyCleanUp();
    ClearParams();
    auto cn = OpenTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")));
    EXPECT_NEAR(StoredIniValue(cn.get(), QStringLiteral("KoefMainFormAndPnlEmpty")).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(),
                moved, 0.01);
}

// The panel and the trace while the service manager cannot be reached,
// for the reason whose words the error holds.
void MainWindowLifeTest::expectManagerUnreachable(TMainFormSmt &w, const QString &errorWords)
{
    w.show();
    for (int i = 0; i < 3; ++i)
        w.ServiceStateTimerTimer();
    QCoreApplication::processEvents();
    EXPECT_FALSE(GV.IsCriticalError);
    EXPECT_EQ(w.Lists()->tasks->TopCount(), 2);
    const QString panel = w.lblWarningService->text();
    const QString reason = Format(Tr(QStringLiteral("[10300]ВНИМАНИЕ! Диспетчер служб недоступен, поэтому службой \"%s\" "
                                                     "нельзя управлять: %s")),
                                  QStringLiteral("Varnok Backup Summit"), QString());
    EXPECT_TRUE(panel.startsWith(reason)) << panel.toStdString();
    EXPECT_TRUE(panel.contains(errorWords)) << panel.toStdString(); // the bus's own error text
    for (QPushButton *b : {w.btnStartService, w.btnStopService, w.btnConfigService}) {
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_EQ(b->toolTip(), panel) << b->objectName().toStdString();
    }
    EXPECT_TRUE(w.btnLogService->isEnabled());
    // Traced once, not every tick.
    const QString t = trace();
    const QString line = QStringLiteral("<<< ServiceState: the service manager cannot be reached: ");
    EXPECT_EQ(t.count(line), 1) << t.toStdString();
    EXPECT_TRUE(t.mid(t.indexOf(line)).section(QLatin1Char('\n'), 0, 0).contains(errorWords)) << t.toStdString();
    // A command that needs the service says why it cannot, and offers no start.
    boxes_.clear();
    EXPECT_FALSE(w.CheckIsSharedMemoryOpened(false));
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].endsWith(QLatin1Char('|') + panel)) << boxes_[0].toStdString();
}

TEST_F(MainWindowLifeTest, WithoutASystemBusTheServiceIsUnreachableAndTheRestWorks)
{
    // A host without a system bus: the address leads nowhere.
    const QByteArray busAddress = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir_.file(QStringLiteral("no-bus")).toUtf8());
    TMainFormSmt &w = open();
    expectManagerUnreachable(w, QStringLiteral("no-bus"));
    SaveTestShot(&w, QStringLiteral("MainFormSmt-no-system-bus"));

    // The bus comes back: the service's state shows again.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress);
    ASSERT_TRUE(reaches(1));
    EXPECT_TRUE(w.btnStartService->isEnabled());
    EXPECT_TRUE(w.btnStartService->toolTip().isEmpty());
    EXPECT_TRUE(trace().contains(QStringLiteral("ServiceState: the service manager can be reached again")));
}

TEST_F(MainWindowLifeTest, ABusWithoutTheServiceManagerIsNoManager)
{
    // A system bus on a host with another init: nobody owns the manager's name.
    bus_.stopManager();
    TMainFormSmt &w = open();
    expectManagerUnreachable(w, QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"));
    ASSERT_EQ(bus_.startManager(), QString());
    ASSERT_TRUE(reaches(1));
    EXPECT_TRUE(trace().contains(QStringLiteral("ServiceState: the service manager can be reached again")));
}
