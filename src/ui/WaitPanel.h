#pragma once
#include <QFrame>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

// The activity indicator of the busy panel: a sector that turns one step
// every 100 ms while it runs.
class TWaitIndicator : public QWidget {
public:
    explicit TWaitIndicator(QWidget *parent = nullptr);
    void Start();
    void Stop();
    bool IsRunning() const;
    int Step() const { return step_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *timer_;
    int step_ = 0;
};

// The modeless busy panel shown while long work runs on the main thread:
// a borderless window with a caption, a footer for progress and the
// indicator. It processes pending events while it is shown and hidden, so
// the windows stay painted; user input meanwhile is dropped.
class TWaitPanelForm : public QWidget {
public:
    explicit TWaitPanelForm(QWidget *parent = nullptr);
    ~TWaitPanelForm() override;

    void WaitON(bool withAnimation, const QString &caption);
    void WaitOFF();
    void PrintLblFooter(const QString &text);

    QFrame *panel;
    QLabel *lblCaption;
    QLabel *lblFooter;
    TWaitIndicator *indicator;

private:
    bool cursorSet_ = false;
};

// Where WaitPanelON puts the panel vertically (it is always centred
// horizontally): the middle of the screen, the middle of the parent, or
// where it was designed.
enum class TWaitPanelPosition { ScreenCenter, ParentCenter, Designed };

inline constexpr const char *kWaitPanelDefaultCaption = "Please wait ...";

// Shows the one busy panel; does nothing while it is shown already, so an
// operation started inside another keeps the outer caption. With a parent
// the panel is put inside that window.
void WaitPanelON(bool withAnimation, QWidget *parent = nullptr,
                 TWaitPanelPosition position = TWaitPanelPosition::ScreenCenter,
                 const QString &caption = QString::fromLatin1(kWaitPanelDefaultCaption));
// Hides and frees the panel.
void WaitPanelOFF();
// Writes a progress line below the caption of the shown panel.
void PrintLblFooter(const QString &text);
// The panel while it exists, else nullptr.
TWaitPanelForm *WaitPanelForm();

// Lets the logic's BusyPanelOn/Footer/Off show this panel.
void InstallBusyPanelUi();
