#include "main/MainFrm.h"
#include "catalogue/DataModule.h"
#include "catalogue/DatasetSearch.h"
#include "catalogue/RunQueue.h"
#include "foundation/diagnostics/ExceptionHandler.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/service/QueueText.h"
#include "foundation/service/SharedBuffers.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"
#include "main/DMCommands.h"
#include "main/ExpiredTaskFrm.h"
#include "main/QueueFrm.h"
#include "main/ScreenNotificationFrm.h"
#include "main/HandOver.h"
#include "main/StartFlags.h"
#include "main/TaskCommandsBinding.h"
#include "main/TaskListsPanel.h"
#include "ui/WindowFinder.h"
#include "catalogue/MainWindowMessages.h"
#include "platform/WindowMessages.h"

#include <QApplication>
#include <QCloseEvent>

namespace {
// Frames of the running task's icon in the tree.
constexpr int kTaskAnimationFrames = 8;
} // namespace

TMainFormSmt::TMainFormSmt(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainFormSmt"));
    setWindowTitle(GV.AppNameVer);
    resize(900, 600);
    lists_ = new TTaskListsPanel(this);
    setCentralWidget(lists_);
}

TMainFormSmt::~TMainFormSmt() = default;

TQueueForm *TMainFormSmt::ShowQueueForm()
{
    if (!queueForm_) {
        queueForm_ = std::make_unique<TQueueForm>(this);
        if (commands_) {
            TRunFollowState &state = commands_->State();
            queueForm_->RunningTaskId = [&state] { return state.CurTask_inBSThread; };
            queueForm_->Paused = [&state] { return state.pausedNow; };
            queueForm_->AnimationFrame = [&state] { return state.animationFrame; };
        }
        queueForm_->TaskNameOf = [](int id) {
            QString name;
            if (const TSQLiteQuery *tasks = DM() ? DM()->qrTasks() : nullptr)
                qrLookup(tasks, QStringLiteral("id"), {id}, QStringLiteral("name"), name);
            return name;
        };
    }
    queueForm_->show();
    queueForm_->raise();
    return queueForm_.get();
}

int TMainFormSmt::ShowExpiredTasks()
{
    TExpiredTaskForm form(this);
    if (!form.Init())
        return -1;
    return form.exec();
}

bool TMainFormSmt::Init()
{
    const QString err = receiver_.listen(QString::fromLatin1(kMainWindowClass),
                                         [this](const platform::CopyDataBlock &b) { return WMCopyData(b); });
    if (!err.isEmpty())
        TraceLog(QStringLiteral("<<< Init: hand-over channel: ") + err);
    InstallWindowFinder();
    if (DM()) {
        lists_->RebuildTree();
        commands_ = new TTaskCommandsBinding(lists_, *DM(), kTaskAnimationFrames, this);
        noticeForm_ = std::make_unique<TScreenNotificationForm>();
        commands_->Hooks.addNotice = [this](const QString &name, int kind, int status, const QString &text,
                                            const QString &details) {
            noticeForm_->AddReport(name, quint8(kind), details, text, quint8(status));
        };
        commands_->Hooks.showNotices = [this] { noticeForm_->ScreenNotificationShow(); };
        commands_->StartFollowing();
    }
    if (GV.cnSQLite)
        MainFormRestorePos(this);
    WatchDisplayChanges(this, {});
    gStart.mainFormReady = true;
    return true;
}

void TMainFormSmt::ToTray() { hide(); }

void TMainFormSmt::ShowProg()
{
    show();
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

qint64 TMainFormSmt::WMCopyData(const platform::CopyDataBlock &block)
{
    if (!gStart.mainFormReady) {
        raise();
        activateWindow();
        return 0;
    }
    TraceLog(QStringLiteral("WMCopyData - begin"));
    const QString text = platform::CopyDataText(block);
    TraceLog(QStringLiteral("  st: ") + HandOverTraceText(text));
    const HandOverCommands c = ParseHandOverText(text, int(block.data.size()));
    if (c.needClose)
        gStart.needClose = true;
    if (c.showProgram)
        ShowProg();
    if (c.minimize)
        ToTray();
    if (c.quiet)
        gStart.quiet = true;
    for (const QString &id : c.refusedIds)
        TraceLog(QStringLiteral("<<< WMCopyData: -run=%1 refused: no task id").arg(id));
    for (int id : c.runTaskIds)
        queueFromCommandLine(id);
    TraceLog(QStringLiteral("WMCopyData - end"));
    // Closed after the answer has gone back to the sender.
    if (gStart.needClose)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return 1;
}

void TMainFormSmt::queueFromCommandLine(int taskId)
{
    try {
        const TSQLiteQuery *tasks = DM() ? DM()->qrTasks() : nullptr;
        if (!tasks)
            throw QKError(QStringLiteral("the task list is not open"));
        QString type, name;
        qrLookup(tasks, QStringLiteral("id"), {taskId}, QStringLiteral("TaskType"), type);
        bool isNumber = false;
        const int taskType = type.toInt(&isNumber);
        if (!isNumber)
            throw QKError(QStringLiteral("no such task"));
        qrLookup(tasks, QStringLiteral("id"), {taskId}, QStringLiteral("name"), name);
        if (!IsSharedMemoryOpen()) {
            TraceLog(QStringLiteral("WMCopyData: -run task %1 skipped: the link to the service is not open").arg(taskId));
            return;
        }
        const QString startInfo = Pack_StartInfoJSON(9, Tr(QStringLiteral("[543]Запуск из командной строки")), false,
                                                      false, QString(), 0, QString());
        PutToQueue(GV.cnSQLite, taskId, name, startInfo, taskType);
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("WMCopyData: -run task %1 skipped: ").arg(taskId) + QString::fromUtf8(e.what()));
    }
}

bool TMainFormSmt::event(QEvent *event)
{
    if (event->type() == platform::WindowMessageEvent::eventType()) {
        auto *m = static_cast<platform::WindowMessageEvent *>(event);
        if (m->msg == MESS_TaskFocusChanged) {
            lists_->TaskFocusChanged();
            return true;
        }
        if (m->msg == TQueueForm::kMainWindowMessageGotoLog && commands_) {
            ShowProg();
            if (commands_->FocusNode(int(m->wParam)))
                commands_->ShowLogTab();
            return true;
        }
        if (m->msg == MESS_BS_CriticalError && DM()) {
            const PTask task = GetFocusedTask(*lists_->tasks);
            DM()->ShowCriticalError(windowTitle(), task ? task->name : QString(), task ? task->TaskType : 1);
            return true;
        }
    }
    return QMainWindow::event(event);
}

void TMainFormSmt::closeEvent(QCloseEvent *event)
{
    if (GV.cnSQLite) {
        try {
            Save_ExpandedGroups(*lists_->tasks);
        } catch (const std::exception &e) {
            TraceLog(QStringLiteral("<<< Save_ExpandedGroups: ") + QString::fromUtf8(e.what()));
        }
    }
    if (GV.cnSQLite)
        MainFormSavePos(this);
    if (commands_)
        commands_->StopFollowing();
    receiver_.close();
    event->accept();
}
