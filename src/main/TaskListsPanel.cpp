/*
 * Builds a vertical splitter with the task tree above and the timetable, backups and log pages
 * below, and carries out what the list logic asks of these widgets. The constructor creates the
 * models first, then the views bound to them, then the column setup, and connects the signals
 * last, because each stage uses pointers set by the one before. Focus changes and page commands
 * run inside guarded(), which calls free functions with the models and often the panel itself;
 * those functions reach the widgets again through the overridden host methods. Look and menu
 * states are stored in fields and announced by signals without arguments.
 */
#include "main/TaskListsPanel.h"
#include "mainlists/ListCommands.h"
#include "ui/ControlHelpers.h"
#include "ui/HeaderPopup.h"
#include "catalogue/startup/DataModule.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/ExceptionHandler.h"
#include "foundation/text/Translate.h"
#include "ui/LogView.h"
#include "ui/TreeColumns.h"
#include "ui/TranslateForm.h"
#include "ui/TreeHelpers.h"
#include "ui/VTView.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Plain text format makes markup characters in a task's texts appear as typed; applyTimeTablePage
// therefore has to turn "<br>" into line breaks itself. Wrapping is the default here, and the two
// count labels switch it off.
QLabel *namedLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Gives the tree no model: the caller has to bind one with BindTreeView before using the selection
// model or the columns.
QTreeView *namedTree(const char *name, QWidget *parent)
{
    auto *tree = new QTreeView(parent);
    tree->setObjectName(QString::fromLatin1(name));
    tree->setAllColumnsShowFocus(true);
    return tree;
}

QWidget *namedPage(const char *name, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QString::fromLatin1(name));
    return page;
}

QToolButton *namedToolButton(const char *name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

// A page's bottom panel: its count panel above a row of its command buttons.
QWidget *bottomPanel(const char *name, QWidget *parent, QLabel *count, const QList<QToolButton *> &buttons,
                     QToolButton *atRight = nullptr)
{
    QWidget *panel = namedPage(name, parent);
    auto *column = new QVBoxLayout(panel);
    // Margins and spacing make up the 7 pixels the panel's height adds to its rows.
    column->setContentsMargins(2, 2, 2, 2);
    // The top margin of 2, this gap of 3 and the bottom margin of 2 add up to the 7 pixels.
    column->setSpacing(3);
    column->addWidget(count);
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    for (QToolButton *b : buttons)
        row->addWidget(b);
    // The stretch keeps the command buttons at the left and pushes atRight, when there is one, to
    // the right edge.
    row->addStretch(1);
    if (atRight)
        row->addWidget(atRight);
    // Until this call the row has no parent widget. Adding it makes the buttons, created as
    // children of the tab page, children of the panel.
    column->addLayout(row);
    return panel;
}

} // namespace

TTaskListsPanel::TTaskListsPanel(QWidget *parent) : QSplitter(Qt::Vertical, parent)
{
    setObjectName(QStringLiteral("pnlTaskLists"));
    // The models are children of the panel, so Qt deletes them with it and no delete is needed.
    tasks = new TTasksModel(this);
    backups = new TBackupsModel(this);
    log = new TLogModel(this);
    timeTable = new TTimeTableModel(this);

    vtTasks = namedTree("vtTasks", this);
    BindTreeView(vtTasks, tasks);
    vtTasks->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows can be dragged only within this tree; nothing is exchanged with other widgets.
    vtTasks->setDragDropMode(QAbstractItemView::InternalMove);
    vtTasks->setDragEnabled(true);
    vtTasks->setAcceptDrops(true);
    vtTasks->setDropIndicatorShown(true);
    addWidget(vtTasks);

    pnlEmpty = new QWidget(this);
    pnlEmpty->setObjectName(QStringLiteral("pnlEmpty"));
    // Shows one of two widgets at a time. The first one added becomes current, so the panel starts
    // with the caption until ShowPageControl(true) brings up the pages.
    details_ = new QStackedLayout(pnlEmpty);
    lblEmpty = namedLabel("lblEmpty", pnlEmpty);
    lblEmpty->setAlignment(Qt::AlignCenter);
    lblEmpty->setText(Tr(QStringLiteral("[71]Задание не выбрано")));
    details_->addWidget(lblEmpty);
    pg = new QTabWidget(pnlEmpty);
    pg->setObjectName(QStringLiteral("pg"));
    tsTimeTable = namedPage("tsTimeTable", pg);
    tsBackups = namedPage("tsBackups", pg);
    tsLog = namedPage("tsLog", pg);
    pg->addTab(tsTimeTable, Tr(QStringLiteral("[589]Расписание")));
    pg->addTab(tsBackups, Tr(QStringLiteral("[9371]Резервные копии")));
    pg->addTab(tsLog, Tr(QStringLiteral("[9372]Журнал")));
    buildTimeTablePage();
    buildBackupsPage();
    buildLogPage();
    details_->addWidget(pg);
    addWidget(pnlEmpty);

    // This and the next two calls take all four trees, so they have to follow the three build
    // methods, which set vtTimeTable, vtBackups and vtLog.
    SetupVT(vtTasks, vtBackups, vtLog, vtTimeTable, this);
    TranslateVTcolumns(vtTasks, vtBackups, vtTimeTable, vtLog);
    SetDefaultVTcolumns(vtTasks, vtBackups, vtTimeTable, vtLog, this);
    // The comment column is shown through the column chooser.
    vtTasks->setColumnHidden(tcComment, true);
    // Dragging the splitter handle cannot shrink either part to nothing, so the minimum height set
    // below holds for the details.
    setChildrenCollapsible(false);
    setStretchFactor(0, 3);
    setStretchFactor(1, 2);
    // However small the window, the details show their tabs, a list's
    // header with a few rows and the buttons below it.
    pnlEmpty->setMinimumHeight(pg->tabBar()->sizeHint().height() + vtBackups->header()->sizeHint().height()
                               + 4 * MyScale(kTreeNodeHeight, this) + pnlBackupsBottom->sizeHint().height()
                               + MyScale(12, this));

    connect(tasks, &TVTModel::focusChanged, this, [this] { guarded([this] { vtTasksFocusChanged(*tasks, *this); }); });
    // A selection the user clears in the tree takes the task's details with it.
    connect(vtTasks->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // The focus test leaves out selections lost while the keyboard focus is elsewhere, and
        // without a focused node there is nothing to clear.
        if (vtTasks->hasFocus() && !vtTasks->selectionModel()->hasSelection() && tasks->FocusedNode())
            tasks->SetFocusedNode(nullptr);
    });
    connect(tasks, &TVTModel::expandedByUser, this, [this] {
        // The signal below stands outside the guard, so listeners hear of the change even when
        // saving raised an exception.
        guarded([this] { Save_ExpandedGroups(*tasks); });
        emit expandedGroupsChanged();
    });
    connect(log, &TVTModel::focusChanged, this, [this] { LogFocusChanged(); });
    // The model's logic cannot emit the panel's signal itself, so it gets a callback. The captured
    // pointer stays valid because the model belongs to the panel.
    tasks->Env.traySubmenuChanged = [this] { emit traySubmenuChanged(); };
    log->DeleteRecords = [this] { DeleteLogRecords(); };
    // A page chosen by the user: remembered for the focused kind, its list focused.
    connect(pg, &QTabWidget::currentChanged, this, [this] {
        // The connection is made only after the tabs were added, because adding the first tab
        // already emits currentChanged and would count as a choice by the user. The timetable page
        // takes no focus here.
        guarded([this] {
            const TaskPage page = CurrentPage();
            pgChange(page, *tasks, *log, LastPageForTasks, LastPageForGroups);
            if (page == TaskPage::Backups)
                vtBackups->setFocus();
            else if (page == TaskPage::Log)
                vtLog->setFocus();
        });
    });
    // Of the four lists only this one gets the header menu; SetHeaderMenu later changes the
    // header's context menu policy as the kind of task changes.
    InstallVTHeaderPopupMenu(vtBackups);
}

TTaskListsPanel::~TTaskListsPanel() = default;

// Builds two stacked pages: one with up to two title and text blocks, the list and a comment, the
// other with a single text. applyTimeTablePage chooses between them and fills both.
void TTaskListsPanel::buildTimeTablePage()
{
    auto *layout = new QVBoxLayout(tsTimeTable);
    layout->setContentsMargins(0, 0, 0, 0);
    JvPagesTimeTable = new QStackedWidget(tsTimeTable);
    JvPagesTimeTable->setObjectName(QStringLiteral("JvPagesTimeTable"));
    layout->addWidget(JvPagesTimeTable);

    JvPageTimeTable = namedPage("JvPageTimeTable", JvPagesTimeTable);
    auto *tt = new QVBoxLayout(JvPageTimeTable);
    lblTimeTableTitle = namedLabel("lblTimeTableTitle", JvPageTimeTable);
    // The label's own font is copied, so family and size stay and only the weight changes; the
    // second title reuses it.
    QFont bold = lblTimeTableTitle->font();
    bold.setBold(true);
    lblTimeTableTitle->setFont(bold);
    lblTimeTableText = namedLabel("lblTimeTableText", JvPageTimeTable);
    // The second block has a container of its own so that one setVisible call hides title and text
    // together.
    pnlTimeTable2 = namedPage("pnlTimeTable2", JvPageTimeTable);
    auto *second = new QVBoxLayout(pnlTimeTable2);
    second->setContentsMargins(0, 0, 0, 0);
    lblTimeTableTitle2 = namedLabel("lblTimeTableTitle2", pnlTimeTable2);
    lblTimeTableTitle2->setFont(bold);
    lblTimeTableText2 = namedLabel("lblTimeTableText2", pnlTimeTable2);
    second->addWidget(lblTimeTableTitle2);
    second->addWidget(lblTimeTableText2);
    vtTimeTable = namedTree("vtTimeTable", JvPageTimeTable);
    BindTreeView(vtTimeTable, timeTable);
    lblTimeTableComment = namedLabel("lblTimeTableComment", JvPageTimeTable);
    tt->addWidget(lblTimeTableTitle);
    tt->addWidget(lblTimeTableText);
    tt->addWidget(pnlTimeTable2);
    tt->addWidget(vtTimeTable, 1);
    tt->addWidget(lblTimeTableComment);
    JvPagesTimeTable->addWidget(JvPageTimeTable);

    JvPageTaskInGroup = namedPage("JvPageTaskInGroup", JvPagesTimeTable);
    auto *group = new QVBoxLayout(JvPageTaskInGroup);
    lblTaskInGroup = namedLabel("lblTaskInGroup", JvPageTaskInGroup);
    group->addWidget(lblTaskInGroup);
    group->addStretch(1);
    JvPagesTimeTable->addWidget(JvPageTaskInGroup);
}

// From top to bottom the page holds the warning stack, the list and the bottom panel. The count
// label and the check button are created early but get their place only when bottomPanel lays them
// out.
void TTaskListsPanel::buildBackupsPage()
{
    auto *layout = new QVBoxLayout(tsBackups);
    layout->setContentsMargins(0, 0, 0, 0);
    pnlBackupsCount = namedLabel("pnlBackupsCount", tsBackups);
    // One line keeps the bottom panel's height independent of the window's width; the constructor
    // counts on that height for the minimum of the details.
    pnlBackupsCount->setWordWrap(false);
    bToolCheckBackupLocation = namedToolButton("bToolCheckBackupLocation", tsBackups);
    JvPagesCheckBackups = new QStackedWidget(tsBackups);
    JvPagesCheckBackups->setObjectName(QStringLiteral("JvPagesCheckBackups"));
    // The object names of these pages matter, since RequeryBackups asks for "JvCheckBackupPage0"
    // by that text through SetCheckPage.
    JvCheckBackupPage0 = namedPage("JvCheckBackupPage0", JvPagesCheckBackups);
    JvCheckBackupPage1 = namedPage("JvCheckBackupPage1", JvPagesCheckBackups);
    JvPagesCheckBackups->addWidget(JvCheckBackupPage0);
    JvPagesCheckBackups->addWidget(JvCheckBackupPage1);
    auto *unreachable = new QHBoxLayout(JvCheckBackupPage1);
    unreachable->setContentsMargins(0, 0, 0, 0);
    lblCheckBackupWarning = namedLabel("lblCheckBackupWarning", JvCheckBackupPage1);
    lblCheckBackupWarning->setText(Tr(QStringLiteral(
        "[754]Есть недоступные резервные копии. Если на диске их действительно нет, рекомендуется удалить их также из списка.")));
    lblCheckBackupWarning->setStyleSheet(QStringLiteral("color: #c00000"));
    btnDelFromList = new QPushButton(Tr(QStringLiteral("[756]Удалить из списка")), JvCheckBackupPage1);
    btnDelFromList->setObjectName(QStringLiteral("btnDelFromList"));
    btnSpecifyLocations = new QPushButton(Tr(QStringLiteral("[757]Указать расположение на диске")), JvCheckBackupPage1);
    btnSpecifyLocations->setObjectName(QStringLiteral("btnSpecifyLocations"));
    unreachable->addWidget(lblCheckBackupWarning, 1);
    unreachable->addWidget(btnDelFromList);
    unreachable->addWidget(btnSpecifyLocations);
    // The empty page 0 takes no room above the list.
    layout->addWidget(JvPagesCheckBackups);
    // Page 0 became current when it was added, before the connection below existed, so the stack
    // has to be hidden by hand once.
    JvPagesCheckBackups->setVisible(false);
    // Going to page 1 shows the stack and going back hides it. Choosing the page that is already
    // current emits nothing, and the visibility is then right already.
    connect(JvPagesCheckBackups, &QStackedWidget::currentChanged, this,
            [this] { JvPagesCheckBackups->setVisible(JvPagesCheckBackups->currentWidget() != JvCheckBackupPage0); });
    vtBackups = namedTree("vtBackups", tsBackups);
    BindTreeView(vtBackups, backups);
    // One row is selected at a time; several backups are marked through the check boxes that
    // RequeryBackups gives the rows.
    vtBackups->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(vtBackups, 1);
    bToolBackupContent = namedToolButton("bToolBackupContent", tsBackups);
    bToolDeleteBackup = namedToolButton("bToolDeleteBackup", tsBackups);
    bToolGotoLog = namedToolButton("bToolGotoLog", tsBackups);
    pnlBackupsBottom = bottomPanel("pnlBackupsBottom", tsBackups, pnlBackupsCount,
                                   {bToolBackupContent, bToolDeleteBackup, bToolGotoLog}, bToolCheckBackupLocation);
    layout->addWidget(pnlBackupsBottom);
}

// The run list stands at the left and the text of a run at the right, with the count and the
// commands below both.
void TTaskListsPanel::buildLogPage()
{
    auto *layout = new QVBoxLayout(tsLog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, tsLog);
    vtLog = namedTree("vtLog", split);
    BindTreeView(vtLog, log);
    // Several runs can be selected, as saving and deleting work on the selected records.
    vtLog->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vtLog->setRootIsDecorated(false);
    // A run's start shows its whole date and time, whatever the locale's forms.
    const auto fitStarts = [this] { WidenColumnToContents(vtLog, 0); };
    // The tree is the context object of these three connections, so they end with it and never
    // widen a destroyed view.
    connect(log, &QAbstractItemModel::rowsInserted, vtLog, fitStarts);
    connect(log, &QAbstractItemModel::modelReset, vtLog, fitStarts);
    connect(log, &QAbstractItemModel::dataChanged, vtLog, fitStarts);
    auto *right = new QWidget(split);
    auto *pane = new QVBoxLayout(right);
    pane->setContentsMargins(0, 0, 0, 0);
    pnlLog = namedLabel("pnlLog", right);
    memLog = new QTextEdit(right);
    memLog->setObjectName(QStringLiteral("memLog"));
    memLog->setReadOnly(true);
    // Log lines stay whole and scroll sideways instead of being broken at the pane's edge.
    memLog->setLineWrapMode(QTextEdit::NoWrap);
    pane->addWidget(pnlLog);
    pane->addWidget(memLog, 1);
    split->addWidget(vtLog);
    split->addWidget(right);
    // Only the text pane has a stretch factor, so it takes the width gained when the window grows.
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);
    pnlLogCount = namedLabel("pnlLogCount", tsLog);
    pnlLogCount->setWordWrap(false);
    bToolGotoBackup = namedToolButton("bToolGotoBackup", tsLog);
    bToolDeleteLogRecord = namedToolButton("bToolDeleteLogRecord", tsLog);
    bToolSaveLogRecord = namedToolButton("bToolSaveLogRecord", tsLog);
    pnlLogBottom = bottomPanel("pnlLogBottom", tsLog, pnlLogCount,
                               {bToolGotoBackup, bToolDeleteLogRecord, bToolSaveLogRecord});
    layout->addWidget(pnlLogBottom);
}

// Qt does not support exceptions that leave a slot and pass through its event loop, so handlers
// run through here. Control returns to the caller after a failure, and the lines behind the call
// still run.
void TTaskListsPanel::guarded(const std::function<void()> &handler) { RunGuarded(this, handler); }

// Compares widgets rather than tab indexes, so the result does not depend on the order of the
// tabs. No current widget counts as the timetable.
TaskPage TTaskListsPanel::CurrentPage() const
{
    QWidget *current = pg->currentWidget();
    if (current == tsBackups)
        return TaskPage::Backups;
    if (current == tsLog)
        return TaskPage::Log;
    return TaskPage::TimeTable;
}

// The reverse of CurrentPage; a value outside the named pages falls back to the timetable, so the
// result is always one of the three tabs.
QWidget *TTaskListsPanel::PageTab(TaskPage page) const
{
    switch (page) {
    case TaskPage::Backups:
        return tsBackups;
    case TaskPage::Log:
        return tsLog;
    default:
        return tsTimeTable;
    }
}

void TTaskListsPanel::RebuildTree()
{
    guarded([this] { RebuildTasksTree(*tasks); });
    // Emitted even when the rebuild failed, since the tree may have changed before the exception.
    emit traySubmenuChanged();
}

void TTaskListsPanel::TaskFocusChanged()
{
    // The remembered id is cleared before the handler runs, so the pages are read again although
    // the focus has not moved.
    tasks->LastFocusedId = 0;
    guarded([this] { vtTasksFocusChanged(*tasks, *this); });
}

void TTaskListsPanel::LogFocusChanged()
{
    guarded([this] { vtLogFocusChanged(*log, *this); });
}

void TTaskListsPanel::SaveLogRecords()
{
    guarded([this] {
        // The file name is asked through a callback, so the dialog opens only when
        // actSaveLogRecordExecute calls for it.
        actSaveLogRecordExecute(*log, [this] {
            if (AskLogFileName)
                return AskLogFileName();
            return QFileDialog::getSaveFileName(this, QString(), QString(), QStringLiteral("Text Document (*.txt)"));
        });
    });
}

// Also reached from the log list itself through the model's DeleteRecords callback, so button and
// list take the same path.
void TTaskListsPanel::DeleteLogRecords()
{
    guarded([this] { actDeleteLogRecordExecute(*log, *tasks, *this, *backups); });
}

void TTaskListsPanel::GotoBackupOfRun()
{
    // The tab is switched without blocking signals, unlike in ActivatePage: the jump counts as a
    // chosen page, is remembered and moves the keyboard focus to the backups list.
    guarded([this] { GotoBackup(*log, *backups, [this] { pg->setCurrentWidget(tsBackups); }); });
}

void TTaskListsPanel::GotoRunOfBackup()
{
    guarded([this] { GotoLog(*log, *backups, [this] { pg->setCurrentWidget(tsLog); }); });
}

void TTaskListsPanel::OpenBackupFolder()
{
    guarded([this] { ItemOpenFolderBackup(*backups); });
}

void TTaskListsPanel::SetRunButton(const TRunButtonLook &look)
{
    // Stored before the signal goes out, because the signal carries no data and its receivers read
    // the field.
    RunButtonLook = look;
    emit runButtonChanged();
}

void TTaskListsPanel::SetTaskMenuState(const TTaskMenuState &state)
{
    // The same order as in SetRunButton: the field first, then the signal.
    TaskMenuState = state;
    emit taskMenuStateChanged();
}

void TTaskListsPanel::ShowPageControl(bool visible)
{
    // The cast gives both branches the common type QWidget; QTabWidget and QLabel pointers do not
    // convert to each other.
    details_->setCurrentWidget(visible ? static_cast<QWidget *>(pg) : lblEmpty);
}

// The tab is hidden rather than removed, so indexOf keeps finding it and its position stays.
void TTaskListsPanel::ShowBackupsTab(bool visible) { pg->setTabVisible(pg->indexOf(tsBackups), visible); }

TaskPage TTaskListsPanel::LastChosenPage(bool forGroup) const
{
    return forGroup ? LastPageForGroups : LastPageForTasks;
}

void TTaskListsPanel::ActivatePage(TaskPage page)
{
    // The logic chose the page: the remembered choices stay as they are.
    const QSignalBlocker block(pg);
    // The page still switches while pg is blocked, because the tab bar inside it has signals of
    // its own; only the currentChanged of pg is held back.
    pg->setCurrentWidget(PageTab(page));
}

void TTaskListsPanel::applyTimeTablePage(const TTimeTablePage &page)
{
    SetActivePage(JvPagesTimeTable, page.activePage);
    // The label shows plain text, so "a<br>b" becomes two lines here instead of showing the tag.
    lblTaskInGroup->setText(QString(page.taskInGroupText).replace(QStringLiteral("<br>"), QStringLiteral("\n")));
    lblTimeTableTitle->setText(page.title);
    lblTimeTableText->setText(page.text);
    pnlTimeTable2->setVisible(page.secondVisible);
    lblTimeTableTitle2->setText(page.secondTitle);
    lblTimeTableText2->setText(page.secondText);
    vtTimeTable->setVisible(page.listVisible);
    vtTimeTable->setColumnHidden(ttcType, !page.typeColumnVisible);
    lblTimeTableComment->setVisible(page.commentVisible);
    lblTimeTableComment->setText(page.comment);
}

void TTaskListsPanel::RefreshPage(TaskPage page, const TTask &task)
{
    switch (page) {
    case TaskPage::TimeTable:
        // Without a task query the page is left as it is.
        if (const TSQLiteQuery *qr = TaskQueryOf(*tasks)) {
            // A fresh structure for each refresh keeps texts and flags of the task shown before
            // from carrying over.
            TTimeTablePage p;
            RequeryTimeTable(*timeTable, task.id, p, *qr);
            applyTimeTablePage(p);
        }
        break;
    case TaskPage::Backups:
        // Id 0 asks for all backups of the task, which clears the list and may switch its columns.
        RequeryBackups(*backups, task, 0, *this);
        break;
    case TaskPage::Log:
        RequeryLog(*log, task.id, QStringLiteral("0"), *this, *tasks);
        break;
    }
}

void TTaskListsPanel::ShowCheckLocationButton(bool visible) { bToolCheckBackupLocation->setVisible(visible); }

void TTaskListsPanel::FocusTree() { vtTasks->setFocus(); }

void TTaskListsPanel::SaveColumns() { SaveVTColumns_IfNeeded(vtBackups, QStringLiteral("vtBackups")); }

void TTaskListsPanel::ShowSyncColumns()
{
    // Each column is set, not just hidden ones, so columns the user had hidden come back as well.
    // RequeryBackups therefore saves the layout before calling this.
    for (int c = 0; c < bcBackupColumnCount; ++c)
        vtBackups->setColumnHidden(c, IsCopyOnlyBackupColumn(c));
}

void TTaskListsPanel::ApplyStoredColumns(const QString &layoutText)
{
    // Undoes ShowSyncColumns first, so that no column stays hidden merely because a
    // synchronisation task was shown before.
    for (int c = 0; c < bcBackupColumnCount; ++c)
        vtBackups->setColumnHidden(c, false);
    ParseVTColumns_apply(layoutText, vtBackups, QStringLiteral("vtBackups"));
}

void TTaskListsPanel::SetHeaderMenu(bool columnChooser)
{
    BackupsHeaderMenu = columnChooser;
    // With CustomContextMenu the header emits a request signal for its menu; with NoContextMenu it
    // leaves the event to its parent.
    vtBackups->header()->setContextMenuPolicy(columnChooser ? Qt::CustomContextMenu : Qt::NoContextMenu);
}

void TTaskListsPanel::SetCountText(const QString &text) { pnlBackupsCount->setText(text); }

void TTaskListsPanel::SetCheckButtonHint(const QString &hint)
{
    // A button bound to an action shows the action's hint.
    if (QAction *action = bToolCheckBackupLocation->defaultAction())
        action->setToolTip(hint);
    else
        bToolCheckBackupLocation->setToolTip(hint);
}

void TTaskListsPanel::SetCheckPage(const QString &pageName) { SetActivePage(JvPagesCheckBackups, pageName); }

void TTaskListsPanel::SetPanelText(const QString &text) { pnlLog->setText(text); }

// Only the text is hidden; the label pnlLog above it stays.
void TTaskListsPanel::ShowPane(bool visible) { memLog->setVisible(visible); }

void TTaskListsPanel::ClearPane() { memLog->clear(); }

// The leading :: picks the free function; without it the name would find this member instead.
void TTaskListsPanel::PutLog(const QString &text) { ::PutLog(memLog, text, true); }
