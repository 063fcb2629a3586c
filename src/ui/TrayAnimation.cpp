/*
 * Cycles a tray icon through its frames on a timer that SetAnimating starts and stops;
 * ShowPaused(true) and ShowIdle stop it before they set their own picture, so no later tick can
 * overwrite it.
 */
#include "ui/TrayAnimation.h"

#include <QSystemTrayIcon>
#include <QTimer>

TTrayAnimation::TTrayAnimation(QSystemTrayIcon *tray, QIcon idle, QList<QIcon> frames, QIcon paused, QObject *parent)
    : QObject(parent), tray_(tray), idle_(std::move(idle)), frames_(std::move(frames)), paused_(std::move(paused)),
      timer_(new QTimer(this))
{
    timer_->setInterval(kFrameMs);
    connect(timer_, &QTimer::timeout, this, &TTrayAnimation::next);
}

bool TTrayAnimation::Animating() const { return timer_->isActive(); }

void TTrayAnimation::SetAnimating(bool on)
{
    if (on == Animating())
        return;
    if (on && !frames_.isEmpty()) {
        frame_ = 0;
        tray_->setIcon(frames_[0]);
        timer_->start();
    } else {
        timer_->stop();
    }
}

void TTrayAnimation::ShowPaused(bool paused)
{
    if (paused) {
        timer_->stop();
        tray_->setIcon(paused_);
    } else if (!frames_.isEmpty()) {
        // Puts back the frame it stopped at without starting the timer; SetAnimating(true) does
        // that, from frame 0.
        tray_->setIcon(frames_.value(frame_, frames_[0]));
    }
}

void TTrayAnimation::ShowIdle()
{
    timer_->stop();
    tray_->setIcon(idle_);
}

void TTrayAnimation::next()
{
    // The timer starts only when there are frames, so the divisor is not zero; with 4 frames, 3 is
    // followed by 0.
    frame_ = (frame_ + 1) % int(frames_.size());
    tray_->setIcon(frames_[frame_]);
}
