#pragma once
#include <QDialog>
#include <functional>

#include "restore/BackupContentState.h"
#include "restore/RestoreDriver.h"
#include "restore/RestoreProgress.h"

class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTextEdit;
class QTimer;
class QTreeView;
class TContentBackupsModel;
class TFilesListFrame;
class TSQLiteConnection;

// The backup contents window: the chosen backups above, the files list of
// the focused one (or the summary of all of them) below, and the restore
// panel with its log, stop button and progress gauge. The caller fills
// State's inputs and the summary label's caption, calls Init and shows the
// window modally when Init gives no error. The restore commands work on
// State and on the services below (connects, progress, free space, log).
class TBackupContentForm : public QDialog {
    Q_OBJECT
public:
    explicit TBackupContentForm(TSQLiteConnection *cn, QWidget *parent = nullptr);
    ~TBackupContentForm() override;

    TBackupContentState State;
    TRestoreProgress Progress;

    // Prepares the window and reads the rows; the error text, empty on success.
    QString Init();

    // The controls, named as in the form.
    QWidget *pnlBackups = nullptr, *pnlUnderBackups = nullptr;
    QTreeView *vtBackups = nullptr;
    QSplitter *splitter = nullptr;
    QWidget *pnlCenter = nullptr, *pnlTop = nullptr, *pnlRed = nullptr, *pnlContent = nullptr;
    QLabel *lblFiles = nullptr, *lblSummary = nullptr;
    QCheckBox *chkSummary = nullptr;
    QPushButton *btnSaveSource = nullptr, *btnSaveDest = nullptr;
    TFilesListFrame *FilesListFrame = nullptr;
    QWidget *pnlRest = nullptr;
    QPushButton *btnStop = nullptr, *btnHide = nullptr;
    QTextEdit *RestLog = nullptr;
    QWidget *pnlBottom = nullptr;
    QPushButton *btnRestoreAll = nullptr, *btnRestoreSpecified = nullptr, *btnClose = nullptr;
    QStatusBar *sb = nullptr;
    QLabel *sbPanels[3] = {nullptr, nullptr, nullptr};
    QProgressBar *gg = nullptr;
    QMenu *popupDown = nullptr;
    QTimer *FirstTimer = nullptr, *RefreshDeepIconsTimer = nullptr;
    TContentBackupsModel *BackupsModel() const { return backups_; }

    void FirstTimerTimer();
    void chkSummaryClick();
    void lblSummaryClick();
    void vtBackupsFocusChanged();
    void ShowBackupFilesList();
    void GetCheckedIx_mass();
    void Checked();
    void ProcessChecked();
    void RefreshDeepIconsTimerTimer();
    // Cancels a running restore; false when none runs.
    bool InterruptProcess();
    void btnHideClick();
    void btnStopClick();
    void btnSaveSourceClick();
    void btnSaveDestClick();
    void FilesListFrameItemRestoreAllToSourceClick();

    // The restore's side of the window: BeginRestore shows the restore
    // panel, arms btnStop and locks the other controls; EndRestore undoes
    // that and closes the window when a close was asked for meanwhile.
    void BeginRestore();
    void EndRestore();
    void SizeRestoreLog();
    bool RestoreRunning() const { return restoreRunning_; }
    // Processes pending messages while a restore runs: only btnStop and Esc get through.
    void ProcessRestoreMessages();

    // A line of the restore log: red with "Error:", dark blue with
    // "Warning:" or "Info:"; scrolled to the end.
    void AddRestoreLogLine(const QString &text, bool bold = false);

    // --- The restore commands (BackupContentRestore.cpp) ---
    // 1 all entries, 2 the checked ones: set by the two restore buttons.
    int RestoreScope = 1;
    // What the restore opens entries with (tests record them instead).
    TRestoreOpeners Openers = TRestoreOpeners::System();
    // The folder dialog of a restore into a folder (tests answer it).
    std::function<QString(QWidget *owner, const QString &title)> ChooseFolder;
    // Totals of the last restore.
    qint64 LastRestored = 0, LastErrors = 0;
    void btnRestoreAllClick();
    void btnRestoreSpecifiedClick();
    void Restore_ShowPopup(QPushButton *button);
    void ToSourceLocationClick();
    void ToSpecifiedFolderClick();
    // The files list's commands: action 1 open, 2 text editor, 3 show in
    // its folder, 4 restore to the source, 5 into a folder; scope 1 all, 2 checked.
    void StartRestore(int action, int scope);
    void CheckAllNodes();
    // The driver over the selected backups; the error text that ended it.
    QString RestoreSelectedBackups(int mode, const QString &folder);
    void BindRestoreCommands();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    void FormClose();
    void placeSummaryControls();
    void setFocusChangeAttached(bool attached);
    QList<int> selectedRows() const;

    TSQLiteConnection *cn_;
    TContentBackupsModel *backups_ = nullptr;
    QMetaObject::Connection focusChanged_;
    bool restoreRunning_ = false;
    bool closePending_ = false;
    bool closed_ = false;
    bool loadFocusedRow_ = false;
};
