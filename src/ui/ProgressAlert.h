#pragma once
#include <QWidget>

#include "mainlists/IFollowWindow.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QTimer;
class QToolButton;

// The progress alert above the tray: what the background service is doing
// now. It takes no focus, cannot be moved and does nothing when clicked;
// only its close button reacts. Texts from the service are shown as plain
// text. Sizes are for 96 dots per inch, scaled by the screen's density.
class TProgressAlert : public QWidget {
    Q_OBJECT
public:
    explicit TProgressAlert(QWidget *parent = nullptr);

    static constexpr int kWidth96 = 460;
    static constexpr int kHeight96 = 174;

    // Sets the labels that changed.
    void ApplyAlertTexts(const TAlertTexts &texts);
    // Selects the after-all-tasks entry of value without reporting it as a
    // choice (not while the list is open); "!" shows while one is chosen.
    void ShowActionAfterAllTasks(const QString &value);

    // Shows the alert above the tray, for seconds when greater than 0. The
    // limit stays set after the alert closed by itself.
    void ShowFor(int seconds);
    int DisplayLimit() const { return displayLimit_; }
    bool Showing() const { return isVisible(); }
    // Closes at once or fading out.
    void CloseAlert(bool animated);

    QLabel *lblHeader;
    QToolButton *btnClose;
    QLabel *lblRunCaption;
    QLabel *lblProgressCaption;
    QLabel *lblProgressText;
    QProgressBar *Gauge;
    QLabel *lblTimeLeft;
    QLabel *lblTimeLeftValue;
    QLabel *lblSpeed;
    QLabel *lblSpeedValue;
    QLabel *lblAfterAll;
    QLabel *lblActionMark;
    QComboBox *cbActionAfterAll;

signals:
    // The user closed the alert with its close button.
    void closedByUser();
    // The user chose an after-all-tasks action (its value).
    void actionChosen(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void layOut();
    int scaled(int value) const;

    QTimer *limitTimer_;
    QPropertyAnimation *fade_;
    int displayLimit_ = 0;
};

// Fills the list with the actions that may follow the last task: none,
// reboot, shutdown and sleep with their translated titles (values as data).
void FillCobmobox_ActionAfterTask(QComboBox *list);
