#pragma once
#include <QDialog>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <functional>
#include <optional>

#include "foundation/stored/Records.h"
#include "foundation/stored/StoredTexts.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QTimer;
class QToolButton;
class QTreeView;
class TNetBrowseWorker;
class TNetFilesModel;
class TWaitIndicator;

// The modal chooser of objects on a remote server: the user picks a saved
// connection of one kind (2 FTP, 3 SFTP, 4 Yandex Disk, 5 WebDAV, 6 Cloud
// Mail), connects, browses the folders and checks several objects (sources,
// exclusions) or picks one folder (a destination, a search folder).
//
// The opener sets the inputs (and edPathManual, lblTitle, SetCheckBoxes as
// wished), calls exec(), and after OK reads CheckedObjects() (with check
// boxes) or ResultPath() / ResultObjectType() (without), and
// SelectedConnection.
class TNetBrowseForm : public QDialog {
    Q_OBJECT
public:
    explicit TNetBrowseForm(QWidget *parent = nullptr);
    ~TNetBrowseForm() override;

    quint8 DataType_in = 0;
    // 1 sources (and a remote object's properties), 2 a destination folder,
    // 3 a folder to search for backups, 12 exclusions under a root.
    quint8 ReferrerFrom_in = 1;
    // In: "@" + id + ";" of the connection to preselect, or empty; out: the one used.
    QString SelectedConnection;
    QString rootFolder_in; // listed first; empty for the kind's default
    quint8 rootType = otFolder;
    bool IsShowFiles_in = false;
    bool IsConnectionEditable_in = true;

    QLabel *lblTitle;
    QComboBox *cbConnections;
    QToolButton *btnConnectionEdit;
    QPushButton *btnConnect;
    QPushButton *btnHTTPproxySettings;
    QTreeView *vtNetFiles;
    QLabel *lblPleaseSelect;
    QCheckBox *chkManual;
    QLineEdit *edPathManual;
    QTextEdit *memLog;
    QLabel *lblEsc;
    TWaitIndicator *aniWait;
    QPushButton *btnNewFolder;
    QAction *actNewFolder;
    QPushButton *btnOK;
    QPushButton *btnCancel;

    // The tree's check boxes (on at first; referrers 2 and 3 switch them off).
    void SetCheckBoxes(bool on);
    bool CheckBoxes() const;

    // After OK with check boxes: every checked node whose parent is not checked.
    QList<TSourceData> CheckedObjects() const;
    // After OK without check boxes: the manual path when chkManual is
    // ticked, else the focused node's path and type (false without one).
    bool FocusedObject(TSourceData &data) const;
    QString ResultPath() const;
    quint8 ResultObjectType() const;

    // Whether a client call runs (connect, list, expand, new folder).
    bool Busy() const;

    void btnConnectClick();
    void btnConnectionEditClick();
    void cbConnectionsChange();
    void btnOKClick();
    void chkManualClick();
    void actNewFolderExecute();
    void btnHTTPproxySettingsClick();
    void AddWorkLog(const QString &text, bool isError);
    void PrintCheckedCount();

    int exec() override;
    void setVisible(bool visible) override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void StartProc();
    void FormClose();
    bool kindIsValid();
    void fillConnections();
    void updateEditButton();
    int selectedId() const;
    void FillTree(const QModelIndex &node, const QString &folder, const QList<TNetRec> &files);
    void expanding(const QModelIndex &index);
    void listed(const QString &folder, const QList<TNetRec> &files, bool ok, bool first);
    void folderMade(const QString &path, const QString &error);
    void focusChanged(const QModelIndex &current);
    // Runs one client call on the worker; meanwhile only Esc reaches the
    // dialog. Returns when it ended or the dialog closed.
    void runOperation(const std::function<bool()> &start);
    void operationEnded(bool cancelled);
    void animation(bool on);
    void makeWorker();

    TNetFilesModel *model_;
    TNetBrowseWorker *worker_ = nullptr;
    QTimer *startTimer_;
    QTimer *countTimer_;
    bool diagnostic_ = false;
    bool opDone_ = true;
    bool closing_ = false;
    bool connecting_ = false;
    bool folderMade_ = false;
    int waiting_ = 0; // runOperation waits on the stack
    std::optional<int> pendingResult_;
    QPersistentModelIndex expanding_;
};
