#pragma once
#include <QDialog>
#include <QList>
#include <QSize>
#include <functional>
#include <optional>

#include "foundation/stored/StoredTexts.h"
#include "restore/MovedBackupSearch.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TBackupsModel;
class TBackupsPage;
struct TTask;

// What the remote folder browser answered: the folder and the connection
// it ended on.
struct TRemoteFolderChoice {
    QString Path;
    QString Connection;
};

// The two choosers of the search place, each behind a replaceable function
// so that tests answer them. An empty result is Cancel.
struct TSearchPlaceChoosers {
    // The folder dialog with credentials, started at the current place.
    std::function<std::optional<TStoragePath>(QWidget *parent, const TStoragePath &current)> LocalFolder;
    // The remote folder browser of one kind, started at the current place.
    std::function<std::optional<TRemoteFolderChoice>(QWidget *parent, int kind, const TStoragePath &current)>
        RemoteFolder;
};
// The program's choosers; tests swap in their own and put these back.
TSearchPlaceChoosers &SearchPlaceChoosers();

// The search for moved backups: lists the inaccessible backup places of a
// task (set with SetRows before showing), lets the user choose a folder on
// a local or network disk or on a remote kind, looks there for every
// checked row by name and marks it found, with its new place, or not found.
// The search writes nothing; after OK the opener re-points the found rows.
class TSearchBackupForm : public QDialog {
    Q_OBJECT
public:
    explicit TSearchBackupForm(QWidget *parent = nullptr);
    ~TSearchBackupForm() override;

    // The pause before the choice button acts.
    static inline int ChoiceDelayMs = 50;

    QTreeWidget *vt;
    QLabel *lblSearchPath;
    QLineEdit *edSearchPath;
    QPushButton *btnBrowseSearchPath;
    QPushButton *btnDelSearchPath;
    QLabel *lblAccess;
    QFrame *pnlResult;
    QLabel *lblResult;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QMenu *pmSearchPlace;

    void SetRows(const QList<TSearchBackup> &rows);
    const QList<TSearchBackup> &Rows() const { return rows_; }
    const TStoragePath &SearchPlace() const { return place_; }
    // The choice menu's item of a kind (nullptr when the menu has none).
    QAction *ChoiceItem(int kind) const;

    void btnBrowseSearchPathClick();
    void btnDelSearchPathClick();
    void ItemSelectLocalFolderClick();
    void ItemStorageNetFolder(int kind);
    void StartSearch();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void choose();
    void fillRow(int row);
    void showPlace();

    QList<TSearchBackup> rows_;
    TStoragePath place_;
    QList<QAction *> choiceItems_;
    bool shown_ = false;
    bool filling_ = false;
};

// Opens the search for the inaccessible rows of the task's backups list,
// 90 % as wide and 80 % as high as `within`. After OK every found place is
// re-pointed in the catalogue and in the list, and the check panel shows
// its first page when no row is inaccessible any more. Returns whether the
// window was closed with OK; nothing opens for an empty list.
bool ShowSearchBackupForm(QWidget *parent, const QSize &within, TBackupsModel &list, const TTask &task,
                          TBackupsPage &page);
