#pragma once
#include <QFrame>
#include <functional>

#include "foundation/stored/FilesList.h"
#include "foundation/stored/StoredTexts.h"
#include "scan/FilesListTree.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeView;
class TFilesListItemModel;

// The frame that shows one files list as a tree or as a filtered flat list,
// with status buttons, a name filter, counters, colours by status, icons and
// a context menu whose commands go to the window that embeds it (signals
// MESS_Checked and MESS_PopupMenuAction). The preview and the backup-contents
// window embed it; the mode given to Init says which.
class TFilesListFrame : public QFrame {
    Q_OBJECT
public:
    explicit TFilesListFrame(QWidget *parent = nullptr);
    ~TFilesListFrame() override;

    // Read by the parents for their commands and paths.
    quint8 SourceData_Type = ckLocal;
    QString SourceSlesh = QStringLiteral("\\");
    QString StoragePref;
    PMassSourceFiles *FilesList = nullptr; // shared with the parent, not owned
    // Set by the parent before Init.
    QString ExtraFiles_File;
    QString StorageSlesh = QStringLiteral("\\");

    // nFilesCountOnly -1: the frame counts the files and their size itself.
    // "All files" is checked afterwards without its handler; the parent then
    // calls rbAllFilesClick to build the tree.
    void Init(QWidget *ParentForm, PMassSourceFiles *FilesList, qint64 nFilesCountOnly, qint64 TotalSize,
              const QString &WhatDisplay, const QString &SourceData, const TStoragePath &DestinationFolder,
              const QString &ExtraFiles_File);
    // Repaints the tree (an icon result arrived).
    void RepaintVT();
    // The check mark of the node changed (by the user, or by a parent that
    // set marks itself): its ancestors and the nodes below lose theirs as
    // the rules want, and MESS_Checked goes out.
    void vtFilesListChecked(const QModelIndex &node);
    // Shows one status button ("new", "modified", "deleted", "skipped") once.
    void rbShow(const QString &rbName, const QString &lblCaption, qint64 Count, const QString &HintSt);

    // Opens a file with its associated program; 0 on success (tests replace it).
    static std::function<int(const QString &file)> &FileOpener();

    // The controls, named as in the form.
    QWidget *pnlTop = nullptr;
    QWidget *pnlRadioButtons = nullptr;
    QRadioButton *rbAllFiles = nullptr, *rbNew = nullptr, *rbModified = nullptr, *rbDeleted = nullptr, *rbSkipped = nullptr;
    QLabel *lblNew = nullptr, *lblModified = nullptr, *lblDeleted = nullptr, *lblSkipped = nullptr;
    QWidget *pnlFilter = nullptr;
    QLabel *lblFilter = nullptr, *lblFilterWait = nullptr;
    QLineEdit *edFilter = nullptr;
    QTreeView *vtFilesList = nullptr;
    QLabel *lblCountInTree = nullptr;
    QWidget *pnlExtraFiles = nullptr;
    QLabel *imgExtraFiles = nullptr, *lblExtraFiles = nullptr;
    QMenu *PopupFilesList = nullptr;
    QAction *ItemOpen = nullptr, *ItemOpenNotepad = nullptr, *ItemBrowse = nullptr, *ItemRestLine = nullptr;
    QMenu *ItemRestoreAll = nullptr, *ItemRestoreSpecified = nullptr;
    QAction *ItemRestoreAllToSpecifiedFolder = nullptr, *ItemRestoreAllToSource = nullptr;
    QAction *ItemRestoreToSpecifiedFolder = nullptr, *ItemRestoreToSource = nullptr;
    QTimer *TimerFilter = nullptr;
    QPushButton *Button1 = nullptr;

    // The model behind the tree (tests look at it).
    TFilesListTree &Tree() { return tree_; }
    TFilesListItemModel *Model() const { return model_; }
    // The entry index of the focused node, -1 when none.
    qint64 FocusedIx() const;
    // Whether the tree offers a context menu.
    bool HasPopupMenu() const { return hasMenu_; }
    QString WhatDisplay() const { return WhatDisplay_; }

signals:
    // The user changed the check mark of the entry.
    void MESS_Checked(qint64 ix, int checked);
    // action 1 open, 2 open with Notepad, 3 show in its folder, 4 restore to
    // the source location, 5 restore to a chosen folder; scope 0 the focused
    // node, 1 all, 2 the checked nodes.
    void MESS_PopupMenuAction(int action, int scope);

public slots:
    void rbAllFilesClick();
    void rbNewClick();
    void TimerFilterTimer();
    void rbModifiedClick();
    void rbDeletedClick();
    void rbSkippedClick();
    void lblNewClick();
    void lblModifiedClick();
    void lblDeletedClick();
    void lblSkippedClick();
    void edFilterInvokeSearch();
    void lblExtraFilesClick();
    void vtFilesListNodeDblClick(const QModelIndex &index);
    void PopupFilesListPopup();
    void Button1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Filter();
    void layoutButtons();
    void showHintAt(const QPoint &viewportPos, const QPoint &globalPos);

    QWidget *ParentForm_ = nullptr;
    bool IsSync_ = false;
    QString WhatDisplay_;
    qint64 nFilesCountOnly_ = 0;
    qint64 TotalSize_ = 0;
    int Sign_ = 0, deltaHour_ = 0, deltaMinute_ = 0;
    bool hasMenu_ = true;
    TFilesListTree tree_;
    TFilesListItemModel *model_ = nullptr;
    QTimer *extraAnimation_ = nullptr;
};
