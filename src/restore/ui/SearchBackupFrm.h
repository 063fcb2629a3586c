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

// What the remote folder browser answered: the folder and the connection
// it ended on.
struct TSearchFolderChoice {
    QString Path;
    QString Connection;
};

// The two choosers of the search place, each behind a replaceable function
// so that tests answer them. An empty result is Cancel.
struct TSearchPlaceChoosers {
    // The folder dialog with credentials, started at the current place.
    std::function<std::optional<TStoragePath>(QWidget *parent, const TStoragePath &current)> LocalFolder;
    // The remote folder browser of one kind, started at the current place.
    std::function<std::optional<TSearchFolderChoice>(QWidget *parent, int kind, const TStoragePath &current)>
        RemoteFolder;
};
// The program's choosers; tests swap in their own and put these back.
TSearchPlaceChoosers &SearchPlaceChoosers();

// The search for moved backups: lists the inaccessible backup places of a
// task (set with SetRows before showing), lets the user choose a folder on
// a local or network disk or on a remote kind, looks there for every
// checked row by name and marks it found, with its new place, or not found.
// The search writes nothing; after OK its caller re-points the found rows.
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

// Runs the window modally over the rows with the caption and size; true
// when it was closed with OK, the rows then telling what was found where.
bool RunSearchBackupForm(QList<TSearchBackup> &rows, const QString &caption, const QSize &size,
                         QWidget *parent = nullptr);
// Lets the backups page's button for unreachable places open this window.
void RegisterSearchBackupForm();
