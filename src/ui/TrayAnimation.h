#pragma once
#include <QIcon>
#include <QList>
#include <QObject>

class QSystemTrayIcon;
class QTimer;

// The tray icon while the service runs a task: the animation frames cycled
// on a timer, the paused picture while the run is paused, and the idle
// picture between runs.
class TTrayAnimation : public QObject {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 120;

    TTrayAnimation(QSystemTrayIcon *tray, QIcon idle, QList<QIcon> frames, QIcon paused, QObject *parent = nullptr);

    bool Animating() const;
    void SetAnimating(bool on);
    // The paused picture stands in place of the animation.
    void ShowPaused(bool paused);
    void ShowIdle();
    int Frame() const { return frame_; }

private:
    void next();

    QSystemTrayIcon *tray_;
    QIcon idle_;
    QList<QIcon> frames_;
    QIcon paused_;
    QTimer *timer_;
    int frame_ = 0;
};
