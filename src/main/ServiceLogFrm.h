#pragma once
#include "settings/ServiceLog.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QStatusBar;
class QTextEdit;
class QTimer;
class QToolButton;

// The service log window: the service's daily log of one day at a time,
// today's followed while it grows. Created once and kept: closing hides it.
class TServiceLogForm : public QDialog {
    Q_OBJECT
public:
    explicit TServiceLogForm(QWidget *parent = nullptr);

    int curDate = 0;              // the day shown (a day number); set by the caller before showing
    int Today = 0;                // today's day number, 0 until first set
    QString Today_LogFile;        // today's log path
    qint64 prev_Today_filesize = 0;

    QLabel *lblCurDate;
    QToolButton *btnLeft;
    QToolButton *btnRight;
    QTextEdit *memServiceLog;
    QStatusBar *sb;
    QLabel *sbPanel;
    QLabel *lblLogSize;
    QPushButton *btnCopyPathToClipboard;
    QPushButton *btnClose;
    QTimer *Timer;

    QString LogFileName_ForDay(int day) const;
    void ShowLog_curDate();
    void TimerTimer();
    void btnLeftClick();
    void btnRightClick();
    void btnCopyPathToClipboardClick();
    void btnCloseClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void appendLines(const QString &text);
    TServiceLogFollower follower_;
};
