#pragma once
#include "foundation/stored/StoredTexts.h"
#include "taskeditor/BrowseState.h"

#include <QDialog>
#include <QIcon>
#include <QPointer>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class QTreeView;
class TExpandButtonsEvent;
class TRefreshExpandButtonsThread;
class TSourceTreeModel;

// The chooser of local and network (UNC) files and folders: a tree of the
// machine's disks on one page, a typed or picked UNC path with credentials
// opened into a tree on the other.
//
// Use: set the *_in fields and lblTitle's text (an exclusion-mode opener
// also shows pnlPathLocal / pnlPathNetwork with the root in edRootPathLocal /
// edRootPathNetwork and hides pnlButtons and pnlTop), call Init(), exec();
// after OK SourceDataMass_out holds the chosen objects.
class TBrowseForm : public QDialog {
    Q_OBJECT
public:
    // The pause of the counter's one-shot timer.
    static constexpr int kCounterDelayMs = 5;

    explicit TBrowseForm(QWidget *parent = nullptr);
    ~TBrowseForm() override;

    QString selectedPath_in;
    QString RootFolder_in; // set: only the tree under this root (subfolders and files to exclude)
    bool isShowFiles_in = false;
    bool CheckSupport_in = false;
    QString AccessParam_in; // login and scrambled password for a UNC path or root
    TMassSourceData SourceDataMass_out;

    QLabel *lblTitle;
    QFrame *pnlButtons; // the page buttons
    QPushButton *btnLocal;
    QPushButton *btnNetwork;
    QStackedWidget *pages;

    // Local page.
    QFrame *pnlPathLocal; // hidden unless an opener shows it
    QLineEdit *edRootPathLocal;
    QTreeView *vtLocal;
    QLabel *lblCheckedLocal;

    // Network page.
    QLabel *lblTitleNetwork;
    QFrame *pnlTop; // the path box, credentials and their buttons
    QComboBox *cbNetFolder;
    QPushButton *btnAreaNetwork;
    QPushButton *btnOpen;
    QLineEdit *edLogin;
    QLineEdit *edPassword;
    QToolButton *btnShowPwd;
    QLabel *lblTip;
    QFrame *pnlPathNetwork;
    QLineEdit *edRootPathNetwork;
    QTreeView *vtNetwork;
    QLabel *lblCheckedNetwork;

    QFrame *pnlBottom;
    QPushButton *btnOK;
    QPushButton *btnCancel;

    // After the opener set the fields, before showing.
    void Init();

    void btnOKClick();
    void btnOpenClick();
    void btnAreaNetworkClick();
    void btnLocalClick();
    void btnNetworkClick();
    // Recomputes the counter of the visible page and cleans the path box.
    void PrintCheckedCount();

    // The widget-free state (trees, credentials); tests look into it.
    TBrowseState &State() { return state_; }
    TSourceTreeModel *LocalModel() const { return localModel_; }
    TSourceTreeModel *NetworkModel() const { return networkModel_; }
    // The running expand-button refresh, if any.
    static TRefreshExpandButtonsThread *RunningRefresh();

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int r) override;

private:
    QWidget *makeLocalPage();
    QWidget *makeNetworkPage();
    void setupTree(QTreeView *view, TSourceTreeModel *model);
    void StartRefreshSourceDataTree(QTreeView *view, int node);
    void stopRefresh();
    void VT_Refresh(const TExpandButtonsEvent &result);
    void printCount(QTreeView *view, TSourceTreeModel *model, QLabel *label);
    void fromEdits();
    void toEdits();
    void fillNetBox();
    void activatePage(bool network);
    bool networkPageShown() const;
    QTreeView *visibleTree() const;
    void openFile(const QModelIndex &index);
    void selectPath(QTreeView *view, const QString &path);
    void moveButtonsToCounter();
    void restartCounterTimer();

    TBrowseState state_;
    TSourceTreeModel *localModel_;
    TSourceTreeModel *networkModel_;
    QTimer *counterTimer_;
    QIcon eyeOpen_, eyeClosed_;
    bool netBoxPicked_ = false;
};
