#pragma once
// The main window's task commands: the actions shared by the toolbar and
// the menus, the toolbar, the main menu (tasks, service, help), the task
// tree's pop-up menu and the create button's menu.
#include <QObject>
#include <functional>

#include "main/TaskActionsRules.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QProxyStyle;
class QToolBar;
class QToolButton;
class TMainFormSmt;

class TMainTaskMenus : public QObject {
    Q_OBJECT
public:
    // The smallest width of the settings and backups-page buttons, and the
    // toolbar's height beyond the run button's, pixels at 96 dpi.
    static constexpr int kMinToolButtonWidth = 64;
    static constexpr int kToolBarExtraHeight = 7;

    explicit TMainTaskMenus(TMainFormSmt *window);
    ~TMainTaskMenus() override;

    // The actions, children of the window named as here.
    QAction *actRun;
    QAction *actEdit;
    QAction *actDel;
    QAction *actDuplicate;
    QAction *actScan;
    QAction *actSettings;
    QAction *actMoveUp;
    QAction *actMoveDown;
    QAction *actMoveToGroup; // its data is the group id of the item clicked
    QAction *actExcludeFromGroup;
    // Items without an action of the action list (shared by both menus).
    QAction *ItemNewTask;
    QAction *ItemNewGroup;
    QAction *ItemEnable;
    QAction *ItemPause;
    QAction *ItemSearch;
    QAction *ItemMinimize;
    QAction *ItemClose;
    QAction *ItemOpenSettingsFolder;
    QAction *ItemGarbage;
    QAction *ItemUserGuide;
    QAction *ItemSite;
    QAction *ItemFAQ;
    QAction *ItemLicense;
    QAction *ItemFeedBack;
    QAction *ItemCheckUpdates;
    QAction *ItemHistory;
    QAction *ItemAbout;
    QAction *ItemColumns;

    QToolBar *ToolBar;
    QToolButton *bToolRun;
    QToolButton *bToolCreate;
    QToolButton *bToolEdit;
    QToolButton *bToolDel;
    QToolButton *bToolDuplicate;
    QToolButton *bToolScan;
    QToolButton *bToolSettings;
    QToolButton *bToolQueue;

    QMenuBar *JvMainMenu;
    QMenu *mnuTasks;
    QMenu *mnuCreate;
    QMenu *mnuMoveToGroup;
    QMenu *mnuService;
    QMenu *mnuLanguage;
    QMenu *mnuHelp;
    QMenu *JvPopupMenu;
    QMenu *popMoveToGroup;
    QMenu *JvPopupCreate;

    // Enables the task commands for the focused node and rebuilds the
    // move-to-group submenus.
    void SetTaskActions();

    // Steps of the window's initialisation.
    void AfterTranslation(); // menu font, language caption, preview hint, button widths
    void InitTaskItems();    // enable and pause items off, search captions, pause captions followed
    void InitLanguages();    // one item per language, the current one marked
    void InitPopupCaptions(); // the pop-up's captions from the main menu's, run captions
    // The toolbar's height follows the run button's.
    void ResizeToolbar();

    // The run command's checks: the service installed and readable, the
    // link to it open (offering to start it). True when the run may go on.
    bool RunAllowed();

private:
    QAction *newAction(const char *name, const QString &caption, void (TMainTaskMenus::*handler)());
    QToolButton *newToolButton(const char *name, const QString &caption, QAction *action);
    void buildToolBar();
    void buildMainMenu();
    void buildPopups();
    void fillMoveTargets(QMenu *menu, const char *prefix, const QList<TMoveTarget> &targets, bool withImage);
    void followRunButton();
    void followTaskMenuState();
    void padToolButton(QToolButton *button);
    void openEditorOnFocused(const QString &page);
    void reloadTreeKeepingFocus();
    void guarded(const std::function<void()> &handler);

    // handlers
    void runExecute();
    void editExecute();
    void delExecute();
    void duplicateExecute();
    void scanExecute();
    void settingsExecute();
    void moveUpExecute();
    void moveDownExecute();
    void moveToGroupExecute();
    void excludeFromGroupExecute();
    void newTaskClick();
    void newGroupClick();
    void enableClick();
    void pauseClick();
    void searchClick();
    void minimizeClick();
    void closeClick();
    void openSettingsFolderClick();
    void garbageClick();
    void userGuideClick();
    void siteClick();
    void faqClick();
    void licenseClick();
    void feedBackClick();
    void checkUpdatesClick();
    void historyClick();
    void aboutClick();
    void columnsClick();
    void queueClick();

    bool eventFilter(QObject *watched, QEvent *event) override;

    TMainFormSmt *window_;
    QProxyStyle *menuStyle_;
    QList<QLabel *> scheduleLabels_;
};
