#pragma once
#include <QObject>
#include <QPoint>
#include <functional>

#include "restore/BackupContentChain.h"

class QAction;
class QMenu;
class TBackupsModel;
class TMainFormSmt;
class TTaskListsPanel;
struct TRestoreChoice;

// The commands of the main window's backups and run-log pages: their
// actions (children of the window, named by their code names), shared by
// the buttons of the pages' bottom panels and by the popup menus of the
// two lists and of the restore button; the enabling of those commands;
// the private messages about them; the lists' events that lead to them.
class TMainBackupsCommands : public QObject {
    Q_OBJECT
public:
    // Made by the window's constructor, after its lists.
    explicit TMainBackupsCommands(TMainFormSmt *window);

    QAction *actBackupContent;
    QAction *actDeleteBackup;
    QAction *actCheckBackupLocation;
    QAction *actGotoLog;
    QAction *actGotoBackup;
    QAction *actDeleteLogRecord;
    QAction *actSaveLogRecord;

    // The popup of the backups list: the single restore item or the restore
    // submenu (view, combine), open folder, note, delete, check, the two
    // commands of unreachable places, go to the run, columns.
    QMenu *PopupBackup;
    QAction *itemRestore;
    QMenu *mnuRestore;
    QAction *itemRestoreView;
    QAction *itemRestoreSummary;
    QAction *ItemOpenFolderBackup;
    QAction *itemBackupComment;
    QAction *itemSpecifyLocations;
    QAction *itemDelFromList;
    QAction *itemBackupColumns;
    // The popup of the run-log list: go to the backup, delete, save.
    QMenu *PopupLog;
    // The restore menu of the restore command: view, combine.
    QMenu *JvPopupRestore;
    QAction *itemView;
    QAction *itemCombine;

    // Enable the commands by the state of the lists.
    void SetBackupsActions();
    void SetLogButtons();
    // The heights of the two bottom panels (from the window's resize).
    void ResizeBottomPanels();

    // The restore command: the view at once, or the restore menu, under the
    // mouse for a double click on the list (fromList), else above the
    // restore button.
    void BackupContent(bool fromList);
    // Shows the popup of the backups list at the point (global).
    void ShowPopupBackup(const QPoint &at);
    void ShowPopupLog(const QPoint &at);

    // Opens the contents window; ShowBackupContent unless replaced (tests
    // record the calls instead of the modal window).
    using ContentOpener = std::function<void(const TBackupsModel &list, TContentMode mode, const QString &columns,
                                             const QString &summaryCaption, QWidget *parent)>;
    ContentOpener OpenContent;

    // How far the restore menu opens below the mouse, and above the
    // restore button (pixels at 96 dpi).
    static constexpr int kRestoreMenuBelowMouse = 5;
    static constexpr int kRestoreMenuAboveButton = 24;
    // Where the restore menu was last asked to open (it may move to fit the screen).
    QPoint RestoreMenuAt;

private:
    void buildActions();
    void buildPopups();
    void connectLists();
    void registerMessages();
    void showContent(TContentMode mode, const QString &summaryCaption);
    TRestoreChoice restoreChoice() const;
    void captionRestoreItems(const TRestoreChoice &choice);
    void preparePopupBackup();
    void deleteBackup();
    void checkBackupLocation();
    void specifyLocations();
    void deleteInaccessibleFromList();
    void showColumnsForm();

    TMainFormSmt *window_;
    TTaskListsPanel *lists_;
};
