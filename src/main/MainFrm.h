#pragma once
#include <QMainWindow>
#include <memory>

#include "platform/CopyData.h"

class TQueueForm;
class TScreenNotificationForm;
class TTaskCommandsBinding;
class TTaskListsPanel;

// The main window. Other programs find it by its class name.
constexpr const char *kMainWindowClass = "TMainFormSmt";

class TMainFormSmt : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainFormSmt(QWidget *parent = nullptr);
    ~TMainFormSmt() override;

    // Starts listening for hand-overs and marks the window ready.
    bool Init();
    void ToTray();
    void ShowProg();

    // The hand-over handler; returns the message result.
    qint64 WMCopyData(const platform::CopyDataBlock &block);

    // The task tree and the focused task's pages.
    TTaskListsPanel *Lists() const { return lists_; }
    // The task commands and the following of the service (after Init).
    TTaskCommandsBinding *Commands() const { return commands_; }

    // The queue window, made on first use and kept; shown without blocking.
    TQueueForm *ShowQueueForm();
    TQueueForm *QueueForm() const { return queueForm_.get(); }
    // The on-screen notice window (after Init).
    TScreenNotificationForm *NoticeForm() const { return noticeForm_.get(); }
    // Offers the missed runs that ask the user, when there are any; the
    // result of the dialog, or -1 when it was not shown.
    int ShowExpiredTasks();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void queueFromCommandLine(int taskId);

    platform::CopyDataReceiver receiver_;
    TTaskListsPanel *lists_;
    TTaskCommandsBinding *commands_ = nullptr;
    std::unique_ptr<TQueueForm> queueForm_;
    std::unique_ptr<TScreenNotificationForm> noticeForm_;
};
