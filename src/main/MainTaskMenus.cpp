/*
 * Builds the main window's tool bar, menu bar and pop-up menus over one shared set of actions and
 * carries out the commands behind them. The constructor makes the actions first, then the bars and
 * menus that use them, and last connects the task tree, the schedule labels and the window's
 * messages. The state of the lists panel flows back into the actions, so a menu item and its tool
 * button agree. Handlers mostly pass the work on to the window's command operations, to the tree
 * functions or to a modal form. The caption steps that follow construction change texts already
 * set here, so the actions and menus must exist first.
 */
#include "main/MainTaskMenus.h"
#include "catalogue/startup/DataModule.h"
#include "mainlists/MainWindowMessages.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "catalogue/engine/DatasetSearch.h"
#include "mainlists/TaskTree.h"
#include "foundation/diagnostics/ExceptionHandler.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/files/FileManager.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/net/NetSettings.h"
#include "foundation/system/Launch.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/StrUtils.h"
#include "foundation/text/Translate.h"
#include "main/AboutFrm.h"
#include "main/DMCommands.h"
#include "main/MainFrm.h"
#include "main/TaskCommandsBinding.h"
#include "main/TaskListsPanel.h"
#include "restore/ui/GarbageFrm.h"
#include "restore/ui/ScanSourceOpener.h"
#include "ui/Balloon.h"
#include "ui/ColumnsFrm.h"
#include "ui/ControlHelpers.h"
#include "ui/ImgListSmall.h"
#include "ui/MenuItemStyle.h"
#include "ui/SettingsFrm.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <QTreeView>

namespace {

// The editor's page of the schedule, opened by a click on the planned-runs texts.
constexpr char kEditorSchedulePage[] = "JvPageSchedule";

// Gives the task's name for a message, looked up by id in the tasks query. Without a data module
// the lookup is skipped and the name stays empty, so the caller's text must still make sense with
// empty quotes.
QString runningTaskName(int taskId)
{
    QString name;
    if (const TSQLiteQuery *tasks = DM() ? DM()->qrTasks() : nullptr)
        qrLookup(tasks, QStringLiteral("id"), {taskId}, QStringLiteral("name"), name);
    return name;
}

// Removes the menu's items; they are freed once the event that may have
// come from one of them is over.
void dropItems(QMenu *menu)
{
    // actions() returns a list of its own, so removing items from the menu does not disturb the
    // loop. removeAction alone would leave the item alive, hence the deleteLater.
    for (QAction *item : menu->actions()) {
        menu->removeAction(item);
        item->deleteLater();
    }
}

// The language's own name, as the language menu shows it ("Русский").
QString languageCaption(const QString &langId)
{
    // Qt gives some native names in lower case: "ru" gives "русский", and the step below turns it
    // into "Русский".
    QString name = QLocale(langId).nativeLanguageName();
    // This return also protects name[0], which must not be touched in an empty string. The menu
    // then shows the bare id.
    if (name.isEmpty())
        return langId;
    name[0] = name[0].toUpper();
    return name;
}

} // namespace

// The order matters: the builders put the actions into bars and menus, buildPopups hangs a menu on
// the button that buildToolBar made, and the connections below need the finished menus. The
// window's lists panel must already exist, because its members are used here without a check.
TMainTaskMenus::TMainTaskMenus(TMainFormSmt *window)
    : QObject(window), window_(window), menuStyle_(new TMenuItemStyle)
{
    setObjectName(QStringLiteral("TaskMenus"));
    // QWidget::setStyle does not take ownership, so the style is given to this object, which frees
    // it together with itself.
    menuStyle_->setParent(this);
    actRun = newAction("actRun", Run_st, &TMainTaskMenus::runExecute);
    actEdit = newAction("actEdit", Tr(QStringLiteral("[9881]Изменить")), &TMainTaskMenus::editExecute);
    actDel = newAction("actDel", Tr(QStringLiteral("[23]Удалить")), &TMainTaskMenus::delExecute);
    actDuplicate = newAction("actDuplicate", Tr(QStringLiteral("[9882]Дублировать")), &TMainTaskMenus::duplicateExecute);
    actScan = newAction("actScan", Tr(QStringLiteral("[1188]Предпросмотр")), &TMainTaskMenus::scanExecute);
    actSettings = newAction("actSettings", Tr(QStringLiteral("[111]Настройки")), &TMainTaskMenus::settingsExecute);
    actMoveUp = newAction("actMoveUp", Tr(QStringLiteral("[837]Переместить выше")), &TMainTaskMenus::moveUpExecute);
    actMoveDown = newAction("actMoveDown", Tr(QStringLiteral("[838]Переместить ниже")), &TMainTaskMenus::moveDownExecute);
    actMoveToGroup = newAction("actMoveToGroup", Tr(QStringLiteral("[9883]Переместить в группу")),
                               &TMainTaskMenus::moveToGroupExecute);
    actExcludeFromGroup = newAction("actExcludeFromGroup", Tr(QStringLiteral("[9884]Исключить из группы")),
                                    &TMainTaskMenus::excludeFromGroupExecute);
    ItemNewTask = newAction("ItemNewTask", Tr(QStringLiteral("[848]Новое задание")), &TMainTaskMenus::newTaskClick);
    ItemNewGroup = newAction("ItemNewGroup", Tr(QStringLiteral("[849]Группу заданий")), &TMainTaskMenus::newGroupClick);
    ItemEnable = newAction("ItemEnable", Tr(QStringLiteral("[54]Активно")), &TMainTaskMenus::enableClick);
    // Triggering a checkable action flips its mark at once; followTaskMenuState later sets the
    // mark from the task's real state.
    ItemEnable->setCheckable(true);
    // The shared word is lower-case in the language file (it also ends a schedule's text).
    ItemPause = newAction("ItemPause", FirstLetterCase(Tr(QStringLiteral("[673]Пауза")), QStringLiteral("UPPER")),
                          &TMainTaskMenus::pauseClick);
    ItemSearch = newAction("ItemSearch", Tr(QStringLiteral("[833]Поиск задания")), &TMainTaskMenus::searchClick);
    ItemMinimize = newAction("ItemMinimize", Tr(QStringLiteral("[417]Свернуть в трей")), &TMainTaskMenus::minimizeClick);
    ItemClose = newAction("ItemClose", Tr(QStringLiteral("[50]Закрыть")), &TMainTaskMenus::closeClick);
    ItemOpenSettingsFolder = newAction("ItemOpenSettingsFolder", Tr(QStringLiteral("[482]Открыть папку с настройками заданий")),
                                       &TMainTaskMenus::openSettingsFolderClick);
    ItemGarbage = newAction("ItemGarbage", Tr(QStringLiteral("[315]Мусор (ненужные файлы)")), &TMainTaskMenus::garbageClick);
    ItemUserGuide = newAction("ItemUserGuide", Tr(QStringLiteral("[585]Руководство пользователя")),
                              &TMainTaskMenus::userGuideClick);
    ItemSite = newAction("ItemSite", Tr(QStringLiteral("[808]Сайт программы")), &TMainTaskMenus::siteClick);
    ItemFAQ = newAction("ItemFAQ", Tr(QStringLiteral("[139]FAQ Online - Часто задаваемые вопросы")), &TMainTaskMenus::faqClick);
    ItemLicense = newAction("ItemLicense", Tr(QStringLiteral("[499]Лицензионное соглашение")), &TMainTaskMenus::licenseClick);
    ItemFeedBack = newAction("ItemFeedBack", Tr(QStringLiteral("[1192]Обратная связь")), &TMainTaskMenus::feedBackClick);
    ItemCheckUpdates = newAction("ItemCheckUpdates", Tr(QStringLiteral("[1057]Проверить обновления")),
                                 &TMainTaskMenus::checkUpdatesClick);
    ItemHistory = newAction("ItemHistory", Tr(QStringLiteral("[800]История версий")), &TMainTaskMenus::historyClick);
    ItemAbout = newAction("ItemAbout", Tr(QStringLiteral("[140]О программе ...")), &TMainTaskMenus::aboutClick);
    ItemColumns = newAction("ItemColumns", Tr(QStringLiteral("[1124]Настройка колонок ...")), &TMainTaskMenus::columnsClick);

    // The tool bar copies captions and enabled states from the actions, so it can be built only
    // after all of them are made.
    buildToolBar();
    buildMainMenu();
    buildPopups();

    TTaskListsPanel *lists = window_->Lists();
    connect(lists, &TTaskListsPanel::runButtonChanged, this, &TMainTaskMenus::followRunButton);
    connect(lists, &TTaskListsPanel::taskMenuStateChanged, this, &TMainTaskMenus::followTaskMenuState);
    // The tree's keys: Del deletes, Enter edits, while those commands are enabled.
    lists->tasks->KeyActions.deleteTask = [this] { actDel->trigger(); };
    lists->tasks->KeyActions.editTask = [this] { actEdit->trigger(); };
    connect(lists->vtTasks, &QAbstractItemView::doubleClicked, this, [this] { actEdit->trigger(); });
    lists->vtTasks->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lists->vtTasks, &QWidget::customContextMenuRequested, this, [this, lists](const QPoint &at) {
        // The state is worked out before the menu is shown, since ItemEnable and ItemPause take
        // their look from it. The position comes in the viewport's coordinates, so the viewport,
        // not the tree, maps it to the screen.
        lists->SetTaskMenuState(JvPopupMenuPopup(*lists->tasks));
        JvPopupMenu->popup(lists->vtTasks->viewport()->mapToGlobal(at));
    });
    // The main menu shares ItemEnable and ItemPause with the tree's pop-up, so it needs the same
    // refresh each time it opens.
    connect(mnuTasks, &QMenu::aboutToShow, this,
            [lists] { lists->SetTaskMenuState(JvPopupMenuPopup(*lists->tasks)); });
    scheduleLabels_ = {lists->lblTimeTableTitle, lists->lblTimeTableText, lists->lblTimeTableTitle2,
                       lists->lblTimeTableText2};
    // Labels have no click signal, so eventFilter catches the mouse on them. The hand cursor shows
    // that they can be clicked.
    for (QLabel *label : scheduleLabels_) {
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
    }
    // The settings form asks this function what the tree has focused at that moment. It holds a
    // pointer to the lists panel, which is why the destructor clears it.
    TSettingsForm::MainWindowShowsSyncTask() = [lists] { return lists->tasks->FocusedBackupType == 4; };

    // The window gets its own copies of the button and captions. The captions are copied again in
    // AfterTranslation, because a copy does not follow later changes.
    window_->bToolCreate = bToolCreate;
    window_->HelpMenuCaption = mnuHelp->title();
    window_->CheckUpdatesCaption = ItemCheckUpdates->text();
    // The one route to the update check: the menu item and the click on the outdated-version panel
    // both end here through checkUpdatesClick. DM() is asked at every call, so a data module that
    // appears later is still found.
    window_->CheckUpdatesClick = [] {
        if (DM())
            DM()->CheckForUpdates();
    };
    window_->pnlIsVerOutdated->setCursor(Qt::PointingHandCursor);
    window_->pnlIsVerOutdated->installEventFilter(this);

    // The message takes the same path as the menu item and the tool button, so RunAllowed is
    // applied to it too.
    window_->OnMessage(MESS_RunTaskManually, [this](qintptr, qintptr) { actRun->trigger(); });
    window_->OnMessage(MESS_SetTaskActions, [this](qintptr, qintptr) { SetTaskActions(); });
}

// The function lives in the settings form's static storage and outlasts this object. Left in
// place, it would go on using the lists panel's pointer after the window is gone.
TMainTaskMenus::~TMainTaskMenus() { TSettingsForm::MainWindowShowsSyncTask() = nullptr; }

// Ties a named action to a member function. The lambda keeps the member pointer with this, so a
// new command needs one call in the constructor and one method.
QAction *TMainTaskMenus::newAction(const char *name, const QString &caption, void (TMainTaskMenus::*handler)())
{
    return NamedAction(window_, name, caption, [this, handler] { (this->*handler)(); });
}

// Adds a button at the tool bar's end, so the order of calls is the order on screen. With a null
// action the button stays enabled and the caller connects the click itself, as for bToolCreate and
// bToolQueue.
QToolButton *TMainTaskMenus::newToolButton(const char *name, const QString &caption, QAction *action)
{
    auto *button = new QToolButton(ToolBar);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    if (action) {
        // The caption is the button's own (it may be padded); enabling follows the action.
        connect(button, &QToolButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
        // The changed signal tells only of later changes, so the present state is copied once by
        // hand.
        button->setEnabled(action->isEnabled());
    }
    ToolBar->addWidget(button);
    return button;
}

void TMainTaskMenus::buildToolBar()
{
    ToolBar = new QToolBar(window_);
    ToolBar->setObjectName(QStringLiteral("pnlToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    // The main window's own context menu lists this action for every tool bar; hidden, it gives
    // the user no way to switch the bar off.
    ToolBar->toggleViewAction()->setVisible(false);
    window_->addToolBar(Qt::TopToolBarArea, ToolBar);
    QStyle *style = window_->style();
    bToolRun = newToolButton("bToolRun", Run_st, actRun);
    bToolRun->setIcon(style->standardIcon(QStyle::SP_MediaPlay));
    bToolCreate = newToolButton("bToolCreate", Tr(QStringLiteral("[9880]Создать")), nullptr);
    bToolCreate->setIcon(style->standardIcon(QStyle::SP_FileIcon));
    // A click on the button proper starts a new task. The arrow beside it opens JvPopupCreate,
    // which buildPopups attaches.
    connect(bToolCreate, &QToolButton::clicked, ItemNewTask, &QAction::trigger);
    bToolEdit = newToolButton("bToolEdit", actEdit->text(), actEdit);
    bToolEdit->setIcon(style->standardIcon(QStyle::SP_FileDialogDetailedView));
    bToolDel = newToolButton("bToolDel", actDel->text(), actDel);
    bToolDel->setIcon(style->standardIcon(QStyle::SP_TrashIcon));
    bToolDuplicate = newToolButton("bToolDuplicate", actDuplicate->text(), actDuplicate);
    bToolDuplicate->setIcon(style->standardIcon(QStyle::SP_FileDialogNewFolder));
    bToolScan = newToolButton("bToolScan", actScan->text(), actScan);
    bToolScan->setIcon(style->standardIcon(QStyle::SP_FileDialogContentsView));
    bToolScan->setToolTip(Tr(QStringLiteral("[9885]Какие файлы будут скопированы при выполнении задания")));
    ToolBar->addSeparator();
    bToolSettings = newToolButton("bToolSettings", actSettings->text(), actSettings);
    bToolSettings->setIcon(style->standardIcon(QStyle::SP_FileDialogInfoView));
    bToolQueue = newToolButton("bToolQueue", Tr(QStringLiteral("[956]Очередь заданий")), nullptr);
    bToolQueue->setIcon(style->standardIcon(QStyle::SP_FileDialogListView));
    // No action stands behind this button, so the handler is wrapped in guarded right here.
    connect(bToolQueue, &QToolButton::clicked, this, [this] { guarded([this] { queueClick(); }); });
}

// Lays out the menu bar. A submenu is created with its parent menu as owner but shows up only
// where addMenu places it, so creation and position are separate steps.
void TMainTaskMenus::buildMainMenu()
{
    JvMainMenu = new QMenuBar(window_);
    JvMainMenu->setObjectName(QStringLiteral("JvMainMenu"));
    window_->setMenuBar(JvMainMenu);
    auto newMenu = [this](QWidget *parent, const char *name, const QString &title) {
        auto *menu = new QMenu(title, parent);
        menu->setObjectName(QString::fromLatin1(name));
        // A style set on a widget is not passed on to its children, so each menu, submenus
        // included, gets it separately.
        menu->setStyle(menuStyle_);
        return menu;
    };
    mnuTasks = newMenu(JvMainMenu, "mnuTasks", Tr(QStringLiteral("[12]Задания")));
    mnuCreate = newMenu(mnuTasks, "mnuCreate", Tr(QStringLiteral("[9880]Создать")));
    mnuCreate->addActions({ItemNewTask, ItemNewGroup});
    // Stays empty here; fillMoveTargets fills it when SetTaskActions reports new target groups.
    mnuMoveToGroup = newMenu(mnuTasks, "mnuMoveToGroup", actMoveToGroup->text());
    mnuTasks->addActions({actRun, ItemPause});
    mnuTasks->addSeparator();
    mnuTasks->addMenu(mnuCreate);
    mnuTasks->addActions({actEdit, actDel, ItemEnable, actScan, actDuplicate, ItemSearch});
    mnuTasks->addSeparator();
    mnuTasks->addMenu(mnuMoveToGroup);
    mnuTasks->addAction(actExcludeFromGroup);
    mnuTasks->addSeparator();
    mnuTasks->addActions({ItemMinimize, ItemClose});
    JvMainMenu->addMenu(mnuTasks);

    mnuService = newMenu(JvMainMenu, "mnuService", Tr(QStringLiteral("[130]Сервис")));
    mnuLanguage = newMenu(mnuService, "mnuLanguage", Tr(QStringLiteral("[1143]Язык")));
    mnuService->addMenu(mnuLanguage);
    mnuService->addAction(actSettings);
    mnuService->addSeparator();
    mnuService->addActions({ItemOpenSettingsFolder, ItemGarbage});
    JvMainMenu->addMenu(mnuService);

    mnuHelp = newMenu(JvMainMenu, "mnuHelp", Tr(QStringLiteral("[134]Справка")));
    mnuHelp->addActions({ItemUserGuide, ItemSite, ItemFeedBack});
    mnuHelp->addSeparator();
    mnuHelp->addActions({ItemCheckUpdates, ItemHistory});
    mnuHelp->addSeparator();
    mnuHelp->addActions({ItemLicense, ItemFAQ});
    mnuHelp->addSeparator();
    mnuHelp->addAction(ItemAbout);
    JvMainMenu->addMenu(mnuHelp);
}

// The pop-ups hold the same action objects as the menu bar, so enabling or renaming an action
// shows in both places. Only the move submenu exists twice, because its items are made separately
// for each menu.
void TMainTaskMenus::buildPopups()
{
    JvPopupCreate = new QMenu(window_);
    JvPopupCreate->setObjectName(QStringLiteral("JvPopupCreate"));
    JvPopupCreate->setStyle(menuStyle_);
    JvPopupCreate->addActions({ItemNewTask, ItemNewGroup});
    bToolCreate->setMenu(JvPopupCreate);
    // In this mode only the arrow part opens the menu, and the rest of the button keeps its own
    // click.
    bToolCreate->setPopupMode(QToolButton::MenuButtonPopup);

    JvPopupMenu = new QMenu(window_);
    JvPopupMenu->setObjectName(QStringLiteral("JvPopupMenu"));
    JvPopupMenu->setStyle(menuStyle_);
    // Made without a title; InitPopupCaptions copies it from the main menu's submenu.
    popMoveToGroup = new QMenu(JvPopupMenu);
    popMoveToGroup->setObjectName(QStringLiteral("popMoveToGroup"));
    popMoveToGroup->setStyle(menuStyle_);
    JvPopupMenu->addActions({actRun, ItemPause});
    JvPopupMenu->addSeparator();
    JvPopupMenu->addActions({ItemNewTask, ItemNewGroup});
    JvPopupMenu->addSeparator();
    JvPopupMenu->addActions({actEdit, actDel, ItemEnable, actScan, actDuplicate, ItemSearch});
    JvPopupMenu->addSeparator();
    JvPopupMenu->addActions({actMoveUp, actMoveDown});
    JvPopupMenu->addMenu(popMoveToGroup);
    JvPopupMenu->addAction(actExcludeFromGroup);
    JvPopupMenu->addSeparator();
    JvPopupMenu->addAction(ItemColumns);
}

// ---- enabling

void TMainTaskMenus::SetTaskActions()
{
    const TTaskActionsState s = TaskActionsFor(TaskActionsFactsOf(*window_->Lists()->tasks));
    actEdit->setEnabled(s.edit);
    actDel->setEnabled(s.del);
    actDuplicate->setEnabled(s.duplicate);
    actScan->setEnabled(s.scan);
    ItemEnable->setEnabled(s.enableItem);
    actMoveUp->setEnabled(s.moveUp);
    actMoveDown->setEnabled(s.moveDown);
    actExcludeFromGroup->setEnabled(s.excludeFromGroup);
    actRun->setEnabled(s.run);
    // The submenus are refilled only when the rules ask for it; otherwise the items from the last
    // filling stay. Both must be filled from the same list to offer the same groups.
    if (s.rebuildMoveTargets) {
        fillMoveTargets(mnuMoveToGroup, "task", s.moveTargets, false);
        fillMoveTargets(popMoveToGroup, "popTask", s.moveTargets, true);
    }
    mnuMoveToGroup->setEnabled(s.moveToGroup);
    popMoveToGroup->setEnabled(s.moveToGroup);
    actMoveToGroup->setEnabled(s.moveToGroup);
    // The tree handles Del and Enter itself and looks at these flags, so they must change together
    // with the actions or a key would disagree with its menu item.
    TTaskKeyActions &keys = window_->Lists()->tasks->KeyActions;
    keys.deleteEnabled = s.del;
    keys.editEnabled = s.edit;
}

// Replaces the submenu's items with one for each target group. The prefix keeps object names apart
// between the two menus: group 12 becomes "task12" in the main menu and "popTask12" in the pop-up.
void TMainTaskMenus::fillMoveTargets(QMenu *menu, const char *prefix, const QList<TMoveTarget> &targets, bool withImage)
{
    dropItems(menu);
    for (const TMoveTarget &group : targets) {
        QAction *item = menu->addAction(group.name);
        item->setObjectName(QString::fromLatin1(prefix) + QString::number(group.groupId));
        item->setData(group.groupId);
        if (withImage)
            item->setIcon(ImgListSmall().Icon(0));
        // The id is captured by value, since the loop variable is gone by the time of the click.
        // It travels as the data of actMoveToGroup, so it must be set before the trigger;
        // moveToGroupExecute reads it there.
        connect(item, &QAction::triggered, this, [this, id = group.groupId] {
            actMoveToGroup->setData(id);
            actMoveToGroup->trigger();
        });
    }
}

// Shows the lists panel's run state on the button and in the menus. The button and the menu item
// have separate captions, so both texts are set; the stop icon appears while the button serves to
// cancel.
void TMainTaskMenus::followRunButton()
{
    const TRunButtonLook &look = window_->Lists()->RunButtonLook;
    bToolRun->setText(look.buttonCaption);
    bToolRun->setIcon(window_->style()->standardIcon(look.cancelState ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
    actRun->setText(look.itemCaption);
}

// Brings the shared enable and pause items in line with the task the panel describes.
// SetTaskActions also sets ItemEnable's enabled state, so the later of the two calls decides it.
void TMainTaskMenus::followTaskMenuState()
{
    const TTaskMenuState &state = window_->Lists()->TaskMenuState;
    ItemEnable->setEnabled(state.enableItemEnabled);
    // setChecked does not emit triggered, so showing the state does not run the command.
    ItemEnable->setChecked(state.enableItemChecked);
    ItemPause->setEnabled(state.pauseItemEnabled);
}

// ---- initialisation

void TMainTaskMenus::AfterTranslation()
{
    const QFont font = window_->font();
    JvMainMenu->setFont(font);
    // The search goes through all levels of children, so submenus owned by other menus are reached
    // too.
    for (QMenu *menu : window_->findChildren<QMenu *>())
        menu->setFont(font);
    // The English word helps whoever cannot read the interface's language.
    if (!mnuLanguage->title().contains(QLatin1String("Language"), Qt::CaseInsensitive))
        mnuLanguage->setTitle(mnuLanguage->title() + QStringLiteral(" (Language)"));
    // The new tip is built from the one already there, so each call puts the prefix in front once
    // more; one call per window is meant.
    bToolScan->setToolTip(Tr(QStringLiteral("[1188]Предпросмотр")) + QStringLiteral(": ") + bToolScan->toolTip());
    // Looked up by name, so a button that the window does not have is simply passed over.
    for (const char *name : {"bToolSettings", "bToolCheckBackupLocation", "bToolGotoBackup"})
        if (auto *button = window_->findChild<QToolButton *>(QString::fromLatin1(name)))
            padToolButton(button);
    // The window is never so narrow that the tool bar hides buttons in its
    // overflow menu (the captions' length depends on the language).
    window_->setMinimumWidth(std::max(window_->minimumWidth(), ToolBar->sizeHint().width()));
    // Renews the copies made in the constructor.
    window_->HelpMenuCaption = mnuHelp->title();
    window_->CheckUpdatesCaption = ItemCheckUpdates->text();
}

void TMainTaskMenus::padToolButton(QToolButton *button)
{
    // A least width, not blanks around the caption: a button with an action
    // takes its caption from the action again at every change of the action.
    button->setMinimumWidth(std::max(button->minimumWidth(), MyScale(kMinToolButtonWidth, window_)));
}

void TMainTaskMenus::InitTaskItems()
{
    // Both items stay off until followTaskMenuState or SetTaskActions has a task's state to show.
    ItemEnable->setEnabled(false);
    ItemPause->setEnabled(false);
    // Added to the present caption, so this method should run once for each window.
    ItemSearch->setText(ItemSearch->text() + QStringLiteral(" (Ctrl + F3)"));
    // The pause items (task menu, tree pop-up, tray) say pause or resume as the run is.
    if (TTaskCommandsBinding *commands = window_->Commands())
        commands->Hooks.setPauseCaptions = [this](const QString &text) {
            const QString caption = FirstLetterCase(text, QStringLiteral("UPPER"));
            ItemPause->setText(caption);
            if (window_->ItemTrayPause)
                window_->ItemTrayPause->setText(caption);
        };
}

// Rebuilds the language menu from the translator's list. Old items go first, so a repeated call
// leaves no duplicates. Without a translator the menu ends up empty and nothing is selected.
void TMainTaskMenus::InitLanguages()
{
    dropItems(mnuLanguage);
    QStringList ids;
    if (GV.Translator)
        GV.Translator->GetLangIDs(&ids);
    for (const QString &id : ids) {
        QAction *item = mnuLanguage->addAction(languageCaption(id));
        // The id in capitals ends the object name: "ru" gives "ItemLangRU".
        item->setObjectName(QStringLiteral("ItemLang") + id.toUpper());
    }
    const QString current = GV.Translator ? GV.Translator->CurrentLangID() : QString();
    // Must come after the loop, since the item to be marked has to exist.
    if (!current.isEmpty())
        SelectLanguageInMenu(current, mnuLanguage, true);
}

void TMainTaskMenus::InitPopupCaptions()
{
    popMoveToGroup->setTitle(mnuMoveToGroup->title());
    // One action serves both menus: its caption is the main menu's already.
    actRun->setText(Tr(QStringLiteral("[105]Выполнить")));
}

// The height comes from the run button's present size hint, so call this after fonts and icons are
// set, and again if they change.
void TMainTaskMenus::ResizeToolbar()
{
    ToolBar->setFixedHeight(bToolRun->sizeHint().height() + MyScale(kToolBarExtraHeight, window_));
}

// ---- commands

void TMainTaskMenus::guarded(const std::function<void()> &handler) { RunGuarded(window_, handler); }

// Gives the user the reason for a refusal: a negative service state shows the text of the window's
// service warning. Zero and above go on to the shared memory check, whose answer is the result.
bool TMainTaskMenus::RunAllowed()
{
    if (window_->LastServiceState() < 0) {
        WarningBox(window_->lblWarningService->text());
        return false;
    }
    return window_->CheckIsSharedMemoryOpened(false);
}

void TMainTaskMenus::runExecute()
{
    // RunAllowed stands first, so its warning appears even when there is no commands object to run
    // the task.
    if (RunAllowed() && window_->Commands())
        window_->Commands()->Operations().actRunExecute();
}

// Opens the editor on the focused task at the given page; an empty page name asks for none in
// particular. Does nothing without a focused task or when the window has no editor function set.
void TMainTaskMenus::openEditorOnFocused(const QString &page)
{
    const PTask task = GetFocusedTask(*window_->Lists()->tasks);
    if (task && window_->OpenEditor)
        window_->OpenEditor(task->id, task->TaskType, page);
}

void TMainTaskMenus::editExecute() { openEditorOnFocused(QString()); }

void TMainTaskMenus::delExecute()
{
    // The focus is checked here, so the delete operation is not started with nothing selected.
    if (window_->Commands() && GetFocusedTask(*window_->Lists()->tasks))
        window_->Commands()->Operations().actDelExecute();
}

void TMainTaskMenus::duplicateExecute()
{
    if (window_->Commands())
        window_->Commands()->Operations().DuplicateTask();
}

// The preview is refused while a task runs. An id of -1 means that none does, and a missing
// commands object is treated the same way. With 7 running, the user sees the name of task 7 and no
// scan starts.
void TMainTaskMenus::scanExecute()
{
    const int running = window_->Commands() ? window_->Commands()->State().CurTask_inBSThread : -1;
    if (running != -1) {
        WarningBox(Format(Tr(QStringLiteral("[293]Сейчас выполняется задание \"%s\"")), runningTaskName(running))
                   + QStringLiteral(".\r\n") + Tr(QStringLiteral("[80]Пожалуйста, подождите ...")));
        return;
    }
    if (const PTask task = GetFocusedTask(*window_->Lists()->tasks))
        ScanSource(task->id, window_->width(), window_->height(), window_);
}

void TMainTaskMenus::reloadTreeKeepingFocus()
{
    TTaskListsPanel *lists = window_->Lists();
    // Read before the rebuild, which may change the focused id; afterwards the old one is needed
    // to find the node again.
    const int last = lists->tasks->LastFocusedId;
    lists->RebuildTree();
    if (window_->Commands())
        window_->Commands()->FocusNode(last);
    lists->FocusTree();
}

void TMainTaskMenus::settingsExecute()
{
    // Takes down a balloon hint before the modal form opens.
    DMBalloon().CancelHint();
    {
        // The inner block destroys the form before the flag is read and the tree rebuilt, so
        // nothing of the form is alive by then.
        TSettingsForm form(window_);
        form.exec();
    }
    // The costly rebuild is made only when the connections have changed; other settings leave the
    // tree alone.
    if (ConnectionsChanged)
        reloadTreeKeepingFocus();
}

void TMainTaskMenus::moveUpExecute() { MoveTaskUpDown(*window_->Lists()->tasks, true); }
void TMainTaskMenus::moveDownExecute() { MoveTaskUpDown(*window_->Lists()->tasks, false); }

void TMainTaskMenus::moveToGroupExecute()
{
    bool ok = false;
    // The id was put there by the clicked submenu item. If the action has no data yet, ok stays
    // false and no task is moved, rather than moving it to group 0.
    const int groupId = actMoveToGroup->data().toInt(&ok);
    if (ok)
        MoveTaskToGroup(*window_->Lists()->tasks, groupId);
}

void TMainTaskMenus::excludeFromGroupExecute() { ExcludeFromGroup(*window_->Lists()->tasks); }

void TMainTaskMenus::newTaskClick()
{
    // Id 0 stands where openEditorOnFocused passes an existing task's id. The type is 1 for a
    // task; newGroupClick passes 0 for a group.
    if (window_->OpenEditor)
        window_->OpenEditor(0, 1, QString());
}

void TMainTaskMenus::newGroupClick()
{
    if (window_->OpenEditor)
        window_->OpenEditor(0, 0, QString());
}

void TMainTaskMenus::enableClick()
{
    if (window_->Commands())
        window_->Commands()->Operations().ItemEnableClick();
}

void TMainTaskMenus::pauseClick()
{
    if (window_->Commands())
        window_->Commands()->Operations().ItemPauseClick();
}

void TMainTaskMenus::searchClick() { FindTaskInTree(*window_->Lists()->tasks, false); }

void TMainTaskMenus::minimizeClick()
{
    // Posted, as the system's minimise command would be: the menu closes first.
    QMetaObject::invokeMethod(window_, [w = window_] { w->ToTray(); }, Qt::QueuedConnection);
}

void TMainTaskMenus::closeClick()
{
    // close() delivers the close event before it returns, so the flag has to be set first for the
    // handler to see it.
    window_->ExitFromTray = true;
    window_->close();
}

void TMainTaskMenus::openSettingsFolderClick()
{
    // The file name is joined on without a separator, so WorkPath must already end in one.
    OpenFolderWithSelection(GV.WorkPath + QStringLiteral("VarnokBackup.tid"), true);
}

void TMainTaskMenus::garbageClick()
{
    // The menu caption serves as the form's title, without the ampersand that marks an access key
    // in menus.
    TGarbageForm form(DeleteAmpersand(ItemGarbage->text()), window_);
    form.exec();
}

void TMainTaskMenus::userGuideClick() { RunHelp(HelpAddress()); }
void TMainTaskMenus::siteClick() { OpenURLInBrowser(HelpPageAddress(QStringLiteral("[302]/ru/backup-service-smt.html"))); }
void TMainTaskMenus::faqClick() { OpenURLInBrowser(HelpPageAddress(QStringLiteral("[612]/ru/backup-faq.html"))); }
void TMainTaskMenus::licenseClick() { OpenURLInBrowser(HelpPageAddress(QStringLiteral("[288]/ru/backup-license-smt.html"))); }
void TMainTaskMenus::feedBackClick() { OpenFeedBackPage(); }

void TMainTaskMenus::checkUpdatesClick()
{
    if (window_->CheckUpdatesClick)
        window_->CheckUpdatesClick();
}

void TMainTaskMenus::historyClick()
{
    if (DM())
        DM()->ItemHistoryClick();
}

void TMainTaskMenus::aboutClick()
{
    TAboutForm form(window_);
    form.Init();
    form.exec();
}

void TMainTaskMenus::columnsClick()
{
    TColumnsForm form(window_);
    // Tells the form which tree's columns to edit; it must be set before exec.
    form.vtName_in = QStringLiteral("vtTasks");
    form.setWindowTitle(Tr(QStringLiteral("[1125]Список заданий")));
    form.exec();
}

void TMainTaskMenus::queueClick()
{
    if (window_->OpenQueue)
        window_->OpenQueue();
}

// Turns a released left button on the watched labels and panel into a command. True stops the
// event there, and everything else goes on to its widget.
bool TMainTaskMenus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == window_->pnlIsVerOutdated) {
            guarded([this] { checkUpdatesClick(); });
            return true;
        }
        // The cast gives null for an object that is not a label, and the list holds no null, so
        // such objects fall through.
        if (scheduleLabels_.contains(qobject_cast<QLabel *>(watched))) {
            guarded([this] { openEditorOnFocused(QString::fromLatin1(kEditorSchedulePage)); });
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- the window's side

void TMainFormSmt::SetTaskActions()
{
    // The window may be asked before its menus exist; the call is then dropped.
    if (TaskMenus)
        TaskMenus->SetTaskActions();
}
