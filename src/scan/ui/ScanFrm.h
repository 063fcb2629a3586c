#pragma once
#include <QDialog>
#include <QTextCursor>
#include <memory>

#include "foundation/stored/FilesList.h"
#include "foundation/stored/StoredTexts.h"
#include "scan/ScanInputs.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QPlainTextEdit;
class QTimer;
class TFilesListFrame;
class TScanThread;
class TWaitIndicator;

// The preview window: scans a task's sources on a worker without running the
// task, prints what it found into the log page and shows the files a run
// would copy on the list page. The caller fills the inputs and the caller-set
// controls (task name, the second scan choice's caption, the previous backup)
// and shows it modally; closing waits for a running scan to end.
class TScanForm : public QDialog, public TScanInputs { // the inputs are set before showing
    Q_OBJECT
public:
    explicit TScanForm(QWidget *parent = nullptr);
    ~TScanForm() override;

    // The controls, named as in the form.
    QLabel *lblTaskName;
    QLabel *lblTitle;
    QWidget *pnlConditions;
    QRadioButton *rbFindAllFiles;
    QRadioButton *rbFindModifiedFiles;
    QLabel *lblPrevBackup;
    QPushButton *btnStart;
    QPushButton *btnStop;
    QWidget *pnlWait;
    QLabel *lblWait;
    QLabel *lblEsc;
    TWaitIndicator *WaitIndicator;
    QLabel *lblCount;
    QLabel *lblSize;
    QTabWidget *pg;
    QWidget *sheet1;
    QWidget *sheet2;
    QPlainTextEdit *memLog;
    TFilesListFrame *FilesListFrame;
    QWidget *pnlBottom;
    QPushButton *btnRunTask;
    QPushButton *btnSaveSource;
    QPushButton *btnSaveDest;
    QTimer *RefreshDeepIconsTimer;

    // Whether a scan runs now.
    bool Scanning() const { return worker_ != nullptr; }
    // The files list of the last scan (empty when none).
    const PMassSourceFiles &FilesList() const { return FilesList_; }
    // The mode given to the frame ("ScanBackup" or "ScanSync").
    QString WhatDisplay() const { return WhatDisplay_; }

public slots:
    void btnStartClick();
    void btnStopClick();
    void btnRunTaskClick();
    void btnSaveSourceClick();
    void btnSaveDestClick();
    void rbFindAllFilesClick();
    void rbFindModifiedFilesClick();
    void RefreshDeepIconsTimerTimer();
    // A command of the frame's menu for its focused node: 1 open, 2 open in
    // the text editor, 3 show in its folder; local sources only.
    void PopupMenuAction(int action, int scope);

    // The handlers of the worker's reports: a log line (kind 1 information,
    // 2 error, 3 detail, 0 plain; bold) and the counters (1 the source
    // counters, 2 the destination counter, other values empty them).
    void ShowMsg(int kind, int bold, const QString &text);
    void ShowProcess(int wParam, int lParam);
    void ScanEnd();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    // Cancels a running scan and serves its reports until it has ended.
    void cancelAndWait();
    void FormClose();
    void clearList();
    void scrollLogToEnd();
    void keyDown(QKeyEvent *key, bool &handled);

    std::unique_ptr<TScanThread> worker_;
    PMassSourceFiles FilesList_;
    quint8 SourceData_Type_ = ckLocal;
    QString WhatDisplay_;
    QString ExtraFiles_File_;
    qint64 FilesCount_ = 0, DestFilesCount_ = 0, TotalSize_ = 0;
    bool closed_ = false;
    bool closing_ = false;
    int logLines_ = 0;
    bool scrollPending_ = false;
    QTextCursor logCursor_; // the end of the log, where lines are added
};
