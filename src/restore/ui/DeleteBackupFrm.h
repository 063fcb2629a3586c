#pragma once
#include "mainlists/TaskOperations.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class TDeleteBackupClass;
class TSQLiteQuery;

// The delete-backups dialog: asks, then deletes each row's storage place
// of a backup from the catalogue (and from its storage when the check box
// says so), showing each row's state and result, with Stop. Filled by the
// catalogue's task commands (TTaskOperations::DeleteBackup).
class TDeleteBackupForm : public QDialog, public IDeleteBackupForm {
    Q_OBJECT
public:
    explicit TDeleteBackupForm(QWidget *parent = nullptr);
    ~TDeleteBackupForm() override;

    void ShowModal() override;

    QTreeWidget *vtDeleteBackup;
    QLabel *lblQuestion;
    QLabel *lblProgress;
    QCheckBox *chkDeleteFromDisk; // shows chkDeleteBackupsFromDisk
    QPushButton *btnYes;
    QPushButton *btnNo;
    QPushButton *btnStop;
    QPushButton *btnClose;

    void btnYesClick();
    void btnStopClick();
    // Whether a row's deletion runs now.
    bool Deleting() const { return current_ != nullptr; }
    // The row the deletion works on (-1 none).
    int CurrentRow() const { return currentRow_; }

    // The wait before the automatic start.
    static int AutoStartMs;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void DeleteBackup_PROGRESS(qintptr value);
    void fillRow(int row);
    void finishRun(bool cancelled);
    QStringList columnTitles() const;

    std::unique_ptr<TSQLiteQuery> qrBackup;
    TDeleteBackupClass *current_ = nullptr;
    int currentRow_ = -1;
    bool running_ = false;
    bool started_ = false;
    QTimer *autoTimer_;
};

// Lets the catalogue's task commands open this dialog.
void RegisterDeleteBackupForm();
