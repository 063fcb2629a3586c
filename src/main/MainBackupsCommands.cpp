/*
 * Connects the buttons, popup menus and window messages of the backups list and the run log with
 * the operations behind them. The actions are built first and shared by tool buttons and popups,
 * so one enabled state serves both places. SetBackupsActions and SetLogButtons gather the state of
 * a list into a plain input, let a rule function decide and spread its answer over the actions.
 * Restoring goes through restoreChoice, which settles whether the content opens at once or a menu
 * offers two modes first.
 */
#include "main/MainBackupsCommands.h"

#include "mainlists/BackupsList.h"
#include "mainlists/ListCommands.h"
#include "mainlists/MainWindowMessages.h"
#include "mainlists/RunLogList.h"
#include "mainlists/TaskOperations.h"
#include "foundation/text/Translate.h"
#include "main/BackupsCommandsRules.h"
#include "main/MainFrm.h"
#include "main/TaskCommandsBinding.h"
#include "main/TaskListsPanel.h"
#include "platform/WindowMessages.h"
#include "restore/BackupComment.h"
#include "restore/BackupPlacesCheckRun.h"
#include "restore/RelocatedPlaces.h"
#include "restore/ui/BackupContentOpener.h"
#include "ui/ColumnsFrm.h"
#include "ui/ControlHelpers.h"
#include "ui/MenuItemStyle.h"
#include "ui/TreeColumns.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>

namespace {

// What a bottom panel adds to its count panel and button row (pixels at 96 dpi).
constexpr int kBottomPanelExtra = 7;

QMenu *backupsMenu(const char *name, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QString::fromLatin1(name));
    SetMenuItemStyle(menu);
    return menu;
}

// The larger of the wanted and the minimum height: a hint of 22 with a minimum of 26 gives 26.
int rowHeight(const QWidget *w) { return qMax(w->sizeHint().height(), w->minimumHeight()); }

} // namespace

// The window's lists have to exist already, as they are read here and used throughout. The order
// of the calls matters: the popups include actions from buildActions, and the two state updates at
// the end reach into both.
TMainBackupsCommands::TMainBackupsCommands(TMainFormSmt *window)
    : QObject(window), window_(window), lists_(window->Lists())
{
    setObjectName(QStringLiteral("BackupsCommands"));
    // Kept as a replaceable function; when it is empty, showContent does nothing.
    OpenContent = [](const TBackupsModel &list, TContentMode mode, const QString &columns, const QString &caption,
                     QWidget *parent) { ShowBackupContent(list, mode, columns, caption, parent); };
    buildActions();
    buildPopups();
    connectLists();
    registerMessages();
    SetBackupsActions();
    SetLogButtons();
}

void TMainBackupsCommands::buildActions()
{
    // The false tells BackupContent that the call did not come from the list, so the mode menu
    // opens above the tool button and not at the mouse.
    actBackupContent = NamedAction(window_, "actBackupContent", Tr(QStringLiteral("[120]Восстановить")),
                                    [this] { BackupContent(false); });
    actDeleteBackup = NamedAction(window_, "actDeleteBackup", Tr(QStringLiteral("[23]Удалить")), [this] { deleteBackup(); });
    actCheckBackupLocation = NamedAction(window_, "actCheckBackupLocation", Tr(QStringLiteral("[9900]Проверить доступность")),
                                          [this] { checkBackupLocation(); });
    actGotoLog = NamedAction(window_, "actGotoLog", Tr(QStringLiteral("[403]Перейти к журналу")),
                              [this] { lists_->GotoRunOfBackup(); });
    actGotoBackup = NamedAction(window_, "actGotoBackup", Tr(QStringLiteral("[9901]Перейти к резервной копии")),
                                 [this] { lists_->GotoBackupOfRun(); });
    actDeleteLogRecord = NamedAction(window_, "actDeleteLogRecord", Tr(QStringLiteral("[23]Удалить")),
                                      [this] { lists_->DeleteLogRecords(); });
    actSaveLogRecord = NamedAction(window_, "actSaveLogRecord", Tr(QStringLiteral("[9902]Сохранить в файл")),
                                    [this] { lists_->SaveLogRecords(); });

    // A tool button takes its text and enabled state from its default action, so the state updates
    // only have to touch the actions.
    lists_->bToolBackupContent->setDefaultAction(actBackupContent);
    lists_->bToolDeleteBackup->setDefaultAction(actDeleteBackup);
    lists_->bToolGotoLog->setDefaultAction(actGotoLog);
    lists_->bToolCheckBackupLocation->setDefaultAction(actCheckBackupLocation);
    lists_->bToolGotoBackup->setDefaultAction(actGotoBackup);
    lists_->bToolDeleteLogRecord->setDefaultAction(actDeleteLogRecord);
    lists_->bToolSaveLogRecord->setDefaultAction(actSaveLogRecord);
    // Plain push buttons have no default action, so these two are connected by hand. Each calls
    // the same method as its item in PopupBackup.
    connect(lists_->btnDelFromList, &QPushButton::clicked, this,
            [this] { lists_->guarded([this] { deleteInaccessibleFromList(); }); });
    connect(lists_->btnSpecifyLocations, &QPushButton::clicked, this,
            [this] { lists_->guarded([this] { specifyLocations(); }); });
}

void TMainBackupsCommands::buildPopups()
{
    // The menu of the two restore modes that BackupContent opens from the button or a double
    // click. PopupBackup offers the same two modes in its submenu mnuRestore.
    JvPopupRestore = backupsMenu("JvPopupRestore", window_);
    itemView = NamedAction(JvPopupRestore, "itemView", Tr(QStringLiteral("[190]Просмотр резервной копии")),
                        [this] { showContent(TContentMode::View, QString()); });
    // The caption is read at the click and not when the item is made, because captionRestoreItems
    // changes it before the menu opens.
    itemCombine = NamedAction(JvPopupRestore, "itemCombine", Tr(QStringLiteral("[113]Режим суммирования")),
                           [this] { showContent(TContentMode::Summary, itemCombine->text()); });

    PopupBackup = backupsMenu("PopupBackup", window_);
    // The single item and the submenu after it carry the same caption; preparePopupBackup shows
    // exactly one of them.
    itemRestore = NamedAction(PopupBackup, "itemRestore", Tr(QStringLiteral("[120]Восстановить")),
                           [this] { showContent(TContentMode::View, QString()); });
    mnuRestore = backupsMenu("mnuRestore", PopupBackup);
    mnuRestore->setTitle(Tr(QStringLiteral("[120]Восстановить")));
    PopupBackup->addMenu(mnuRestore);
    // Takes its first caption from itemView, so the items of JvPopupRestore have to be made before
    // this submenu.
    itemRestoreView = NamedAction(mnuRestore, "itemRestoreView", itemView->text(),
                               [this] { showContent(TContentMode::View, QString()); });
    itemRestoreSummary = NamedAction(mnuRestore, "itemRestoreSummary", itemCombine->text(),
                                  [this] { showContent(TContentMode::Summary, itemRestoreSummary->text()); });
    ItemOpenFolderBackup = NamedAction(PopupBackup, "ItemOpenFolderBackup",
                                    Tr(QStringLiteral("[836]Открыть папку с резервной копией")),
                                    [this] { lists_->OpenBackupFolder(); });
    itemBackupComment = NamedAction(PopupBackup, "itemBackupComment", Tr(QStringLiteral("[1086]Примечание")),
                                 [this] { EditBackupComment(*lists_->backups); });
    PopupBackup->addSeparator();
    // The same action object as on the tool button, so disabling it there disables it here as
    // well.
    PopupBackup->addAction(actDeleteBackup);
    PopupBackup->addSeparator();
    PopupBackup->addAction(actCheckBackupLocation);
    itemSpecifyLocations = NamedAction(PopupBackup, "itemSpecifyLocations",
                                    Tr(QStringLiteral("[757]Указать расположение на диске")),
                                    [this] { specifyLocations(); });
    itemDelFromList = NamedAction(PopupBackup, "itemDelFromList", Tr(QStringLiteral("[756]Удалить из списка")),
                               [this] { deleteInaccessibleFromList(); });
    PopupBackup->addSeparator();
    PopupBackup->addAction(actGotoLog);
    PopupBackup->addSeparator();
    itemBackupColumns = NamedAction(PopupBackup, "itemBackupColumns", Tr(QStringLiteral("[1124]Настройка колонок ...")),
                                 [this] { showColumnsForm(); });
    // aboutToShow comes before the menu appears, so the visibility and captions set now already
    // hold for this opening.
    connect(PopupBackup, &QMenu::aboutToShow, this, [this] { lists_->guarded([this] { preparePopupBackup(); }); });

    PopupLog = backupsMenu("PopupLog", window_);
    PopupLog->addAction(actGotoBackup);
    PopupLog->addSeparator();
    PopupLog->addAction(actDeleteLogRecord);
    PopupLog->addAction(actSaveLogRecord);
}

void TMainBackupsCommands::connectLists()
{
    QTreeView *backups = lists_->vtBackups;
    backups->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the position in viewport coordinates, so the viewport has to map it;
    // mapping through the tree itself would be off by the header's height.
    connect(backups, &QWidget::customContextMenuRequested, this,
            [this, backups](const QPoint &pos) { ShowPopupBackup(backups->viewport()->mapToGlobal(pos)); });
    QTreeView *log = lists_->vtLog;
    log->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(log, &QWidget::customContextMenuRequested, this,
            [this, log](const QPoint &pos) { ShowPopupLog(log->viewport()->mapToGlobal(pos)); });

    connect(backups, &QAbstractItemView::doubleClicked, this, [this] {
        // BackupContent is called directly here, which would get past a disabled action, so the
        // state is tested by hand.
        if (actBackupContent->isEnabled())
            lists_->guarded([this] { BackupContent(true); });
    });
    connect(lists_->backups, &TVTModel::focusChanged, this, [this] {
        // Sent only when a node has the focus; losing the focus alone sends nothing.
        if (lists_->backups->FocusedNode())
            platform::SendWindowMessage(window_, MESS_SetBackupsActions);
    });
    // The Del key of the run log goes through the window's message, as the popup's item does.
    lists_->log->DeleteRecords = [this] { platform::SendWindowMessage(window_, MESS_DeleteLogRecord); };
}

void TMainBackupsCommands::registerMessages()
{
    window_->OnMessage(MESS_RefreshBackups, [this](qintptr wParam, qintptr lParam) {
        // The parameters change places on the way: lParam becomes the first argument and wParam
        // the second. Without a commands object the message is dropped.
        if (TTaskCommandsBinding *commands = window_->Commands())
            commands->Follower().RefreshBackups(int(lParam), int(wParam));
    });
    window_->OnMessage(MESS_SetBackupsActions, [this](qintptr, qintptr) { SetBackupsActions(); });
    window_->OnMessage(MESS_LogFocusChanged, [this](qintptr, qintptr) { lists_->LogFocusChanged(); });
    window_->OnMessage(MESS_SetLogButtons, [this](qintptr, qintptr) { SetLogButtons(); });
    // Triggering a disabled action does nothing, so a deletion asked for by message obeys the same
    // enabled state as the button.
    window_->OnMessage(MESS_DeleteLogRecord, [this](qintptr, qintptr) { actDeleteLogRecord->trigger(); });
    window_->OnMessage(MESS_DeleteBackup, [this](qintptr, qintptr) { actDeleteBackup->trigger(); });
}

// Builds the input anew each time from the rows, their check marks and the focus. Without a
// focused top row the fields about the focused backup keep their defaults, and the rule function
// decides from hasRows and anyChecked alone.
void TMainBackupsCommands::SetBackupsActions()
{
    const TBackupsModel &list = *lists_->backups;
    TBackupsActionsInput in;
    in.hasRows = list.TopCount() > 0;
    // One checked node anywhere in the list is enough.
    list.ForEach([&in](TVTNode *n) { in.anyChecked = in.anyChecked || n->IsChecked(); });
    if (const TBackupNode *top = TBackupsModel::TopRow(list.FocusedNode())) {
        in.hasFocused = true;
        in.logId = top->backup.log_id;
        in.isAccessible = top->backup.IsAccessible;
        in.fullpathSt = top->backup.fullpath_st;
    }
    const TBackupsActionsState s = BackupsActionsFor(in);
    // The button's action and both forms of the popup's restore command share one flag, so
    // whichever form is visible agrees with the button.
    actBackupContent->setEnabled(s.backupContent);
    itemRestore->setEnabled(s.backupContent);
    mnuRestore->setEnabled(s.backupContent);
    ItemOpenFolderBackup->setEnabled(s.openFolder);
    actGotoLog->setEnabled(s.gotoLog);
    actDeleteBackup->setEnabled(s.deleteBackup);
    itemBackupComment->setEnabled(s.note);
    actCheckBackupLocation->setEnabled(s.checkLocation);
}

// The focused record and the selected ones are reported separately, since a record can have the
// focus without being selected. The text of the count panel comes from the same answer as the
// button states.
void TMainBackupsCommands::SetLogButtons()
{
    const TLogModel &list = *lists_->log;
    TLogButtonsInput in;
    in.selectedCount = list.SelectedCount();
    in.topRows = list.TopCount();
    if (TVTNode *focused = list.FocusedNode()) {
        in.hasFocused = true;
        in.focusedSelected = focused->selected;
        in.focusedBackupId = TLogModel::LogNode(focused)->log.backup_id;
    }
    const TLogButtonsState s = LogButtonsFor(in);
    actGotoBackup->setEnabled(s.gotoBackup);
    actDeleteLogRecord->setEnabled(s.deleteRecord);
    actSaveLogRecord->setEnabled(s.saveRecord);
    lists_->pnlLogCount->setText(s.countText);
}

// Fixes each panel at the height of one button, its count panel and the scaled extra: unscaled, a
// button of 26 and a count panel of 20 give 26 + 20 + 7 = 53.
void TMainBackupsCommands::ResizeBottomPanels()
{
    const int extra = MyScale(kBottomPanelExtra, window_);
    lists_->pnlBackupsBottom->setFixedHeight(rowHeight(lists_->bToolBackupContent) + rowHeight(lists_->pnlBackupsCount)
                                             + extra);
    lists_->pnlLogBottom->setFixedHeight(rowHeight(lists_->bToolDeleteLogRecord) + rowHeight(lists_->pnlLogCount)
                                         + extra);
}

TRestoreChoice TMainBackupsCommands::restoreChoice() const
{
    const TBackupsModel &list = *lists_->backups;
    const auto *node = TBackupsModel::BackupNode(list.FocusedNode());
    // Without a focused backup there is nothing to choose between, so the answer is to view at
    // once, with both types left at 0.
    if (!node)
        return {true, 0, 0};
    QList<TRestoreRow> rows;
    for (int i = 0; i < list.TopCount(); ++i) {
        // Used without a null test, so each top row of the list has to be a backup node.
        const TBackup &b = TBackupsModel::BackupNode(list.Top(i))->backup;
        // The rule gets the id, the type and the id of the full backup of each top row, not just
        // those of the focused one, so it can relate the focused backup to others.
        rows << TRestoreRow{b.id, b.ThisBackupType, b.Backup_id_full};
    }
    return RestoreChoiceFor(node->backup.id, node->backup.ThisBackupType, rows);
}

void TMainBackupsCommands::captionRestoreItems(const TRestoreChoice &choice)
{
    // Starts from the plain captions each time, because SetRestorePopupCaptions works on these two
    // strings in place; starting from an item's present text would build on the result of the last
    // call.
    QString view = Tr(QStringLiteral("[190]Просмотр резервной копии"));
    QString summary = Tr(QStringLiteral("[113]Режим суммирования"));
    SetRestorePopupCaptions(choice.viewType, choice.secondType, view, summary);
    // Both menus get the same captions, so the choice reads alike from the button, a double click
    // and the popup.
    for (QAction *item : {itemView, itemRestoreView})
        item->setText(view);
    for (QAction *item : {itemCombine, itemRestoreSummary})
        item->setText(summary);
}

// Either opens the content at once or shows the mode menu, whose items call showContent later. The
// captions have to be set before the menu is shown, as they depend on the focused backup.
void TMainBackupsCommands::BackupContent(bool fromList)
{
    if (!lists_->backups->FocusedNode())
        return;
    const TRestoreChoice choice = restoreChoice();
    if (choice.viewAtOnce) {
        showContent(TContentMode::View, QString());
        return;
    }
    captionRestoreItems(choice);
    // From the list the menu opens a scaled distance below the mouse; otherwise its corner lies a
    // scaled distance above the top left corner of the tool button.
    const QPoint at = fromList ? QCursor::pos() + QPoint(0, MyScale(kRestoreMenuBelowMouse, window_))
                               : lists_->bToolBackupContent->mapToGlobal(QPoint(0, 0))
                                     - QPoint(0, MyScale(kRestoreMenuAboveButton, window_));
    RestoreMenuAt = at;
    // popup returns at once and does not wait for a choice, so nothing after it could rely on one.
    JvPopupRestore->popup(at);
}

void TMainBackupsCommands::showContent(TContentMode mode, const QString &summaryCaption)
{
    // The focus is tested again, since the menu items call this directly and the focus may have
    // changed while the menu was open.
    if (!lists_->backups->FocusedNode() || !OpenContent)
        return;
    // The viewer receives the list's present column layout, packed together with the window's dpi,
    // as it stands at this click.
    const QString columns = GetPackedVTColumns(lists_->vtBackups, QStringLiteral("vtBackups"), window_->logicalDpiY());
    OpenContent(*lists_->backups, mode, columns, summaryCaption, window_);
}

// Runs before each opening of PopupBackup, so the menu follows the backup that has the focus at
// that time.
void TMainBackupsCommands::preparePopupBackup()
{
    const TRestoreChoice choice = restoreChoice();
    itemRestore->setVisible(choice.viewAtOnce);
    // A submenu is hidden through its menuAction; setVisible on the menu itself would try to open
    // or close it as a window.
    mnuRestore->menuAction()->setVisible(!choice.viewAtOnce);
    if (!choice.viewAtOnce)
        captionRestoreItems(choice);
    // The commands of unreachable places, while the check shows them.
    const bool unreachable = lists_->JvPagesCheckBackups->currentWidget() == lists_->JvCheckBackupPage1;
    itemSpecifyLocations->setVisible(unreachable);
    itemDelFromList->setVisible(unreachable);
}

void TMainBackupsCommands::ShowPopupBackup(const QPoint &at) { PopupBackup->popup(at); }

void TMainBackupsCommands::ShowPopupLog(const QPoint &at) { PopupLog->popup(at); }

void TMainBackupsCommands::deleteBackup()
{
    if (TTaskCommandsBinding *commands = window_->Commands())
        commands->Operations().DeleteBackup(true, false, false);
}

void TMainBackupsCommands::checkBackupLocation()
{
    // Without a focused task nothing is checked. The function passed along lets the check switch
    // its own action off and on.
    if (const PTask task = GetFocusedTask(*lists_->tasks))
        CheckBackupLocations(*lists_->backups, *task, *lists_,
                             [this](bool on) { actCheckBackupLocation->setEnabled(on); });
}

void TMainBackupsCommands::specifyLocations()
{
    // The height goes before the width here; both are plain numbers, so swapping them would still
    // compile.
    btnSpecifyLocationsClick(*lists_->backups, GetFocusedTask(*lists_->tasks), *lists_, window_->height(),
                             window_->width());
}

void TMainBackupsCommands::deleteInaccessibleFromList()
{
    if (TTaskCommandsBinding *commands = window_->Commands())
        commands->Operations().DeleteInAccessibleBackupsFromList();
}

void TMainBackupsCommands::showColumnsForm()
{
    TColumnsForm form(window_);
    // The same list name that showContent passes to GetPackedVTColumns; it has to be set before
    // exec opens the form.
    form.vtName_in = QStringLiteral("vtBackups");
    form.setWindowTitle(Tr(QStringLiteral("[1126]Список резервных копий")));
    form.exec();
}

// ---- the window's side

void TMainFormSmt::SetBackupsActions() { backupsCommands_->SetBackupsActions(); }

// Forwards to the commands object, as the method above does, so that object has to exist by then.
// Its constructor calls its own methods directly, because the window's pointer is not set until it
// returns.
void TMainFormSmt::SetLogButtons() { backupsCommands_->SetLogButtons(); }
