/*
 * Shows the run queue as a table and lets the user reorder, delete and cancel its tasks. While the
 * form is visible a timer polls the queue text, and the table is rebuilt only when the text or the
 * running task has changed. Row i of the tree always stands for rows_[i], which is how the buttons
 * get from the focused row to a task id. Deleting, moving and cancelling all go through
 * changeQueue, which pauses the polling, makes the change and refreshes at once. Row 0 is treated
 * as the place of the running task.
 */
#include "main/QueueFrm.h"

#include "mainlists/MainWindowMessages.h"
#include "catalogue/stores/RunQueue.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/net/NetSettings.h"
#include "foundation/service/ServiceLink.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/Translate.h"
#include "platform/WindowMessages.h"
#include "ui/ControlHelpers.h"
#include "ui/ImgListSmall.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// The controls are children of the dialog, which deletes them. The timer only gets its interval
// here and starts in showEvent, so a form that was never shown does not poll. mainWindow is kept
// apart from parent: it is just the target of the go-to-log message.
TQueueForm::TQueueForm(QObject *mainWindow, QWidget *parent)
    : QDialog(parent), vtQueue(new QTreeWidget(this)), lblTasksInQueue(new QLabel(this)),
      lblActionAfterAllTasks(new QLabel(this)), bToolUp(new QToolButton(this)), bToolDown(new QToolButton(this)),
      btnDel(new QPushButton(this)), btnCancelCurrentTask(new QPushButton(this)),
      btnCancelAllTasks(new QPushButton(this)), btnGotoLog(new QPushButton(this)), btnClose(new QPushButton(this)),
      RefreshQueueTimer(new QTimer(this)), mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("TQueueForm"));
    for (auto [w, name] : std::initializer_list<std::pair<QObject *, const char *>>{
             {vtQueue, "vtQueue"}, {lblTasksInQueue, "lblTasksInQueue"},
             {lblActionAfterAllTasks, "lblActionAfterAllTasks"}, {bToolUp, "bToolUp"}, {bToolDown, "bToolDown"},
             {btnDel, "btnDel"}, {btnCancelCurrentTask, "btnCancelCurrentTask"},
             {btnCancelAllTasks, "btnCancelAllTasks"}, {btnGotoLog, "btnGotoLog"}, {btnClose, "btnClose"},
             {RefreshQueueTimer, "RefreshQueueTimer"}})
        w->setObjectName(QLatin1String(name));
    setWindowTitle(GV.AppNameVer + QStringLiteral(".   ") + Tr(QStringLiteral("[956]Очередь заданий")));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    vtQueue->setColumnCount(qcColumnCount);
    // The labels must keep the order of the qc column constants, by which cells and widths are
    // set. The colon of the way-of-start text is dropped to make it a heading.
    vtQueue->setHeaderLabels({Tr(QStringLiteral("[466]Состояние")), Tr(QStringLiteral("[200]Порядок")),
                              Tr(QStringLiteral("[12]Задание")),
                              Tr(QStringLiteral("[628]Способ запуска:")).remove(QLatin1Char(':')),
                              Tr(QStringLiteral("[201]Время добавления"))});
    vtQueue->headerItem()->setTextAlignment(qcOrder, Qt::AlignCenter);
    vtQueue->setRootIsDecorated(false);
    vtQueue->setUniformRowHeights(true);
    vtQueue->setSelectionMode(QAbstractItemView::SingleSelection);
    // The last column takes the remaining width, so it gets none of its own below.
    vtQueue->header()->setStretchLastSection(true);
    vtQueue->setColumnWidth(qcState, 130);
    vtQueue->setColumnWidth(qcOrder, 70);
    vtQueue->setColumnWidth(qcTask, 220);
    vtQueue->setColumnWidth(qcWayOfStart, 200);

    QFont bold = lblTasksInQueue->font();
    bold.setBold(true);
    lblTasksInQueue->setFont(bold);
    QFont action = bold;
    action.setPointSizeF(bold.pointSizeF() + 1);
    lblActionAfterAllTasks->setFont(action);
    lblActionAfterAllTasks->setStyleSheet(QStringLiteral("color: maroon"));
    lblActionAfterAllTasks->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblActionAfterAllTasks->hide();

    bToolUp->setText(Tr(QStringLiteral("[837]Переместить выше")));
    bToolUp->setArrowType(Qt::UpArrow);
    bToolUp->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bToolDown->setText(Tr(QStringLiteral("[838]Переместить ниже")));
    bToolDown->setArrowType(Qt::DownArrow);
    bToolDown->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnDel->setText(Tr(QStringLiteral("[23]Удалить")));
    btnDel->setToolTip(Tr(QStringLiteral("[203]Удалить задание из очереди")));
    btnDel->setEnabled(false);
    btnCancelCurrentTask->setText(Tr(QStringLiteral("[813]Отменить текущее задание")));
    btnCancelAllTasks->setText(Tr(QStringLiteral("[211]Отменить все задания")));
    btnGotoLog->setText(Tr(QStringLiteral("[403]Перейти к журналу")));
    btnGotoLog->setEnabled(false);
    btnClose->setText(Tr(QStringLiteral("[50]Закрыть")));
    RefreshQueueTimer->setInterval(kRefreshMs);

    auto *top = new QHBoxLayout;
    top->addWidget(lblTasksInQueue);
    top->addStretch(1);
    top->addWidget(lblActionAfterAllTasks);
    auto *tools = new QHBoxLayout;
    tools->addWidget(bToolUp);
    tools->addWidget(bToolDown);
    tools->addWidget(btnDel);
    tools->addStretch(1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(btnCancelCurrentTask);
    bottom->addWidget(btnCancelAllTasks);
    bottom->addWidget(btnGotoLog);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(tools);
    layout->addWidget(vtQueue, 1);
    layout->addLayout(bottom);
    resize(820, 420);

    connect(RefreshQueueTimer, &QTimer::timeout, this, &TQueueForm::RefreshQueueTimerTimer);
    connect(btnDel, &QPushButton::clicked, this, &TQueueForm::btnDelClick);
    connect(bToolUp, &QToolButton::clicked, this, &TQueueForm::bToolUpClick);
    connect(bToolDown, &QToolButton::clicked, this, &TQueueForm::bToolDownClick);
    connect(btnCancelCurrentTask, &QPushButton::clicked, this, &TQueueForm::btnCancelCurrentTaskClick);
    connect(btnCancelAllTasks, &QPushButton::clicked, this, &TQueueForm::btnCancelAllTasksClick);
    connect(btnGotoLog, &QPushButton::clicked, this, &TQueueForm::btnGotoLogClick);
    connect(btnClose, &QPushButton::clicked, this, &TQueueForm::btnCloseClick);
    connect(vtQueue, &QTreeWidget::currentItemChanged, this, &TQueueForm::vtQueueFocusChanged);

    if (GV.Translator)
        GV.Translator->TranslateForm(this);
}

// Gives -1 when no row is current, so callers must test before indexing rows_. The cast is there
// because indexOfTopLevelItem takes a non-const pointer; the item is not changed.
int TQueueForm::FocusedRow() const
{
    const QTreeWidgetItem *item = vtQueue->currentItem();
    return item ? vtQueue->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)) : -1;
}

// Rows in other states stay in the table but are not counted: one running, one waiting and one in
// another state give 2. The same number feeds the caption and the checks for moving and deleting.
int TQueueForm::pendingCount() const
{
    int count = 0;
    for (const TQueueItem &row : rows_)
        if (row.State == kQueueWaiting || row.State == kQueueRunning)
            ++count;
    return count;
}

void TQueueForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    countText_ = Tr(QStringLiteral("[199]Заданий в очереди: %d"));
    // The watch is reset before the timer starts, so the first tick does not depend on the
    // previous showing. That tick comes one interval later, not at once.
    watch_.Reset();
    RefreshQueueTimer->start();
}

void TQueueForm::RefreshQueueTimerTimer()
{
    // The form can be hidden without being closed, as btnGotoLogClick does, and the timer then
    // still ticks.
    if (!isVisible())
        return;
    QString text;
    // When the text can't be read the tick is dropped and the previous rows stay on screen.
    if (!ReadQueueTextOnce(text))
        return;
    // The running task's id is compared along with the text, so a change of either one rebuilds
    // the table.
    if (watch_.Changed(text, RunningTaskId()))
        RefreshInfo();
    QString action;
    try {
        action = GetGlobalVar(QStringLiteral("ActionAfterAllTasks"));
    } catch (...) {
        // On failure the label, the close button and row 0's icon stay as they are until a later
        // tick.
        return;
    }
    const QString label = AfterAllTasksText(action);
    if (label.isEmpty()) {
        lblActionAfterAllTasks->hide();
    } else {
        if (lblActionAfterAllTasks->text() != label)
            lblActionAfterAllTasks->setText(label);
        lblActionAfterAllTasks->show();
    }
    // Close is hidden for as long as an action after all tasks is announced.
    btnClose->setVisible(label.isEmpty());
    // Done on ticks without a change as well, since this is what moves the animation on.
    paintRowZeroIcon();
}

void TQueueForm::RefreshInfo()
{
    RefreshVT();
    // replace() works in place, so it is given a copy. Done on countText_ itself, the first count
    // would use up the %d and later counts would have nowhere to go.
    QString count = countText_;
    lblTasksInQueue->setText(count.replace(QStringLiteral("%d"), QString::number(pendingCount())));
    lblTasksInQueue->repaint();
}

void TQueueForm::RefreshVT()
{
    // The focus is remembered by task id because row numbers shift: a task at row 2 is at row 1
    // once the row above it leaves. It must be read before rows_ is replaced.
    const int focusedId = FocusedRow() >= 0 ? rows_[FocusedRow()].Data.task_id : -1;
    TMassQueue queue;
    // A failed read is not reported; the table is rebuilt from whatever the queue variable then
    // holds.
    try {
        ReadQueueFromBuffer(queue);
    } catch (...) {
    }
    rows_ = QueueRows(queue);
    // Asked once, so that the cells and the cancel button agree within one rebuild.
    const bool runs = taskRuns();
    vtQueue->setUpdatesEnabled(false);
    // Without the blocker, clear() and setCurrentItem() would call vtQueueFocusChanged while the
    // tree and rows_ do not match. It is called by hand once the rebuild is done.
    const QSignalBlocker blocker(vtQueue);
    vtQueue->clear();
    QTreeWidgetItem *focus = nullptr;
    for (int i = 0; i < rows_.size(); ++i) {
        auto *item = new QTreeWidgetItem(vtQueue);
        for (int c = 0; c < qcColumnCount; ++c)
            item->setText(c, QueueCellText(rows_[i], i, c, runs));
        item->setTextAlignment(qcOrder, Qt::AlignCenter);
        // Every row starts with the waiting image; paintRowZeroIcon then replaces the one in row
        // 0.
        item->setIcon(qcState, ImgListSmall().Icon(kQueueWaitingImage));
        // If the task stands in the queue twice, the first of its rows gets the focus.
        if (!focus && rows_[i].Data.task_id == focusedId)
            focus = item;
    }
    if (focus) {
        vtQueue->setCurrentItem(focus);
        focus->setSelected(true);
    }
    vtQueue->setUpdatesEnabled(true);
    paintRowZeroIcon();
    vtQueueFocusChanged();
    btnCancelCurrentTask->setEnabled(runs);
    // Counts all rows, not only the pending ones: a single row leaves this button off.
    btnCancelAllTasks->setEnabled(rows_.size() > 1);
}

// Only row 0 changes between rebuilds: the running task's animated icon.
void TQueueForm::paintRowZeroIcon()
{
    QTreeWidgetItem *item = vtQueue->topLevelItem(0);
    if (!item)
        return;
    bool frame = false;
    // frame is filled by the call and tells whether the index is an animation frame. Without the
    // AnimationFrameIcon hook the index is looked up in the small image list.
    const int index = QueueRowImage(0, taskRuns(), Paused(), AnimationFrame(), frame);
    item->setIcon(qcState, frame && AnimationFrameIcon ? AnimationFrameIcon(index) : ImgListSmall().Icon(index));
}

void TQueueForm::vtQueueFocusChanged()
{
    const int focused = FocusedRow();
    // Row 0 can't be deleted, but its log can be opened: focus on 0 turns Delete off and the log
    // button on, while -1 turns both off.
    btnDel->setEnabled(focused > 0);
    btnGotoLog->setEnabled(focused >= 0);
    // Moving is offered only where it can happen.
    bToolUp->setEnabled(QueueCanMoveUp(pendingCount(), focused));
    bToolDown->setEnabled(QueueCanMoveDown(pendingCount(), focused, int(rows_.size())));
}

// Blocks the window for one refresh interval before the change. An exception from the change is
// swallowed, and the refresh and the timer's restart follow in either case, so polling never stays
// off.
void TQueueForm::changeQueue(const std::function<void()> &change)
{
    RefreshQueueTimer->stop();
    QThread::msleep(kRefreshMs);
    try {
        change();
    } catch (...) {
    }
    // Called directly, so the result is shown without waiting for the next tick.
    RefreshQueueTimerTimer();
    RefreshQueueTimer->start();
    vtQueue->setFocus();
}

void TQueueForm::btnDelClick()
{
    const int focused = FocusedRow();
    // Checked again, as the button's state dates from the last focus change or rebuild.
    if (!QueueCanDelete(pendingCount(), focused))
        return;
    // The id is copied out because the change runs later and the refresh replaces rows_; a row
    // number could by then mean another task.
    const qint32 id = rows_[focused].Data.task_id;
    changeQueue([id] { RemoveTaskFromQueue(id); });
}

void TQueueForm::bToolUpClick()
{
    // Comes before the check, so the table gets the keyboard back even when the move is refused.
    vtQueue->setFocus();
    const int focused = FocusedRow();
    if (!QueueCanMoveUp(pendingCount(), focused))
        return;
    const qint32 id = rows_[focused].Data.task_id;
    changeQueue([id] { MoveTaskInQueue(id, -1); });
}

void TQueueForm::bToolDownClick()
{
    vtQueue->setFocus();
    const int focused = FocusedRow();
    if (!QueueCanMoveDown(pendingCount(), focused, rows_.size()))
        return;
    const qint32 id = rows_[focused].Data.task_id;
    // The step is relative: +1 is one place later, and bToolUpClick passes -1 for one place
    // earlier.
    changeQueue([id] { MoveTaskInQueue(id, +1); });
}

void TQueueForm::btnCancelCurrentTaskClick()
{
    // Asked afresh rather than taken from the table; -1 means nothing is running and no question
    // is shown.
    const int running = RunningTaskId();
    if (running == -1)
        return;
    QString name = TaskNameOf ? TaskNameOf(running) : QString();
    // If the hook is unset or knows no name, the name in row 0 is used.
    if (name.isEmpty() && !rows_.isEmpty())
        name = rows_[0].Data.task_name;
    QString question = Tr(QStringLiteral("[664]Отменить выполнение задания \"%s\"?"));
    // taskRuns() is called only after the answer, as the task may have ended while the question
    // was open. The table follows on a later tick.
    if (QuestBox(question.replace(QStringLiteral("%s"), name), Tr(QStringLiteral("[13]Отмена")), 2) == kBoxResultYes)
        CancelCurrentQueuedTask(taskRuns());
}

void TQueueForm::btnCancelAllTasksClick()
{
    if (rows_.isEmpty())
        return;
    QString chosen = Tr(QStringLiteral("[204]Вы выбрали следующее действие:<br><br>%s"));
    QString confirm = Tr(QStringLiteral("[897]Для подтверждения выбора нажмите \"%s\"."));
    const QString text = chosen.replace(QStringLiteral("%s"), btnCancelAllTasks->text()) + QStringLiteral("\r\n\r\n") +
                         confirm.replace(QStringLiteral("%s"), Tr(QStringLiteral("[719]Да")));
    // rows_ is tested a second time because ticks during the question may have emptied it.
    if (QuestBox(text, Attention_st, 1) != kBoxResultYes || rows_.isEmpty())
        return;
    changeQueue([this] { CancelAllQueuedTasks(taskRuns()); });
}

void TQueueForm::btnGotoLogClick()
{
    const int focused = FocusedRow();
    if (focused < 0)
        return;
    // Hides rather than closes, so closeEvent with its wait does not run.
    hide();
    // Posted, not sent: this handler finishes before the main window deals with the message.
    if (mainWindow_)
        platform::PostWindowMessage(mainWindow_, MESS_GotoExecutionLog, rows_[focused].Data.task_id);
}

void TQueueForm::btnCloseClick() { close(); }

void TQueueForm::closeEvent(QCloseEvent *event)
{
    // The timer is stopped before the wait, which blocks the window for kCloseWaitMs. Showing the
    // form again restarts it in showEvent.
    RefreshQueueTimer->stop();
    QThread::msleep(kCloseWaitMs);
    QDialog::closeEvent(event);
}

void TQueueForm::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_F1:
        RunHelp(HelpTopicAddress(207));
        return;
    case Qt::Key_Delete:
        // The key obeys the button's state, so it does nothing on row 0 or without a focused row.
        if (btnDel->isEnabled())
            btnDelClick();
        return;
    case Qt::Key_Escape:
        // Goes through close(), so closeEvent stops the timer just as it does for the button.
        close();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
