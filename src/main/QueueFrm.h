#pragma once
#include "mainlists/QueueView.h"

#include <QDialog>
#include <QIcon>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The run queue shared with the service: reorder or remove waiting tasks,
// cancel the running one or everything, jump to a task's run log. Keeps no
// copy of the queue: re-reads the buffer on a timer and writes every change
// straight back. Created once; closing hides it.
class TQueueForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 100;
    static constexpr int kCloseWaitMs = 200;

    // mainWindow receives the go-to-log message.
    TQueueForm(QObject *mainWindow, QWidget *parent = nullptr);

    // The running task (-1 none), the paused flag and the animation frame,
    // kept by whoever follows the service.
    std::function<int()> RunningTaskId = [] { return -1; };
    std::function<bool()> Paused = [] { return false; };
    std::function<int()> AnimationFrame = [] { return 0; };
    std::function<QIcon(int frame)> AnimationFrameIcon;
    // The name of a task by id from the catalogue; empty: the queue's name.
    std::function<QString(int id)> TaskNameOf;

    QTreeWidget *vtQueue;
    QLabel *lblTasksInQueue;
    QLabel *lblActionAfterAllTasks;
    QToolButton *bToolUp;
    QToolButton *bToolDown;
    QPushButton *btnDel;
    QPushButton *btnCancelCurrentTask;
    QPushButton *btnCancelAllTasks;
    QPushButton *btnGotoLog;
    QPushButton *btnClose;
    QTimer *RefreshQueueTimer;

    const QList<TQueueItem> &Rows() const { return rows_; }
    int FocusedRow() const;

    void RefreshQueueTimerTimer();
    void RefreshInfo();
    void RefreshVT();
    void btnDelClick();
    void bToolUpClick();
    void bToolDownClick();
    void btnCancelCurrentTaskClick();
    void btnCancelAllTasksClick();
    void btnGotoLogClick();
    void btnCloseClick();
    void vtQueueFocusChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool taskRuns() const { return RunningTaskId() != -1; }
    int pendingCount() const;
    void paintRowZeroIcon();
    // Stops the timer for one interval, runs the change, refreshes at once.
    void changeQueue(const std::function<void()> &change);

    QString countText_;
    TQueueWatch watch_;
    QList<TQueueItem> rows_;
    QObject *mainWindow_;
};
