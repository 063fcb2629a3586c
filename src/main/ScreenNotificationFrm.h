#pragma once
#include <QDialog>

class QMenu;
class QAction;
class QPushButton;
class QTabWidget;

// The on-screen notice: one tab per finished task or group whose notice
// settings ask for it, with the result line and the run's log. Created once;
// closing frees the tabs and hides it.
class TScreenNotificationForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTabCaptionWidth = 16;

    explicit TScreenNotificationForm(QWidget *parent = nullptr);

    QTabWidget *pg;
    QPushButton *btnClose;
    QMenu *Pop;
    QAction *ItemExitTray;

    void AddReport(const QString &TaskName, quint8 TaskType, const QString &rep, const QString &result_st,
                   quint8 status);
    void ScreenNotificationShow();
    void ItemExitTrayClick();
    void btnCloseClick();
    void memLogURLClick(const QString &url);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void freeTabs();
};
