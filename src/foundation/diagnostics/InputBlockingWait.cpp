/*
 * Keeps events running during a wait while an application-wide event filter drops user input. Both
 * entry points create an InputBlocker for their own duration, and its filter asks
 * IsBlockedUserInput first and then looks for exceptions in the allow list. Events are processed
 * on the main thread only; on another thread WaitBlockingInput just polls its condition and
 * ProcessEventsBlockingInput does nothing.
 */
#include "foundation/diagnostics/InputBlockingWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>

namespace {

// The pause between two rounds of a wait, so that it does not spin.
constexpr int kWaitRoundMs = 5;

// Drops user input to everything but the allow list while it exists.
class InputBlocker : public QObject {
public:
    explicit InputBlocker(const WaitInputAllowList &allow)
        : allow_(allow), loopLevel_(QThread::currentThread()->loopLevel())
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputBlocker() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!IsBlockedUserInput(event))
            return false;
        // A modal dialog opened meanwhile runs an event loop of its own and
        // takes its input as usual.
        if (QThread::currentThread()->loopLevel() > loopLevel_)
            return false;
        if (allow_.accepts && allow_.accepts(event))
            return false;
        // Climbs from the receiver through its parents, so a child of a listed object passes too.
        // A listed object that was destroyed has become a null QPointer and matches nothing.
        for (QObject *o = watched; o; o = o->parent())
            for (const QPointer<QObject> &allowed : allow_.objects)
                if (allowed && allowed.data() == o)
                    return false;
        return true;
    }

private:
    // Held by reference, so the list must outlive the blocker.
    const WaitInputAllowList &allow_;
    const int loopLevel_;
};

bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

bool IsBlockedUserInput(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    // A key stroke can also arrive as one of these two, so blocking KeyPress alone would leave
    // shortcuts working.
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    case QEvent::Close:
        // A window closed by the user; the program's own closing passes.
        return event->spontaneous();
    default:
        return false;
    }
}

void ProcessEventsBlockingInput(const WaitInputAllowList &allow)
{
    if (!onMainThread())
        return;
    const InputBlocker blocker(allow);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool WaitBlockingInput(const std::function<bool()> &done, int timeoutMs, const WaitInputAllowList &allow)
{
    const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
    const bool events = onMainThread();
    std::optional<InputBlocker> blocker;
    if (events)
        blocker.emplace(allow);
    for (;;) {
        // Tested before the deadline: a timeout of 0 still checks once, and a condition met during
        // the last round counts as success.
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        // Processes events for up to about 5 ms, then sleeps 5 ms, so done() is called repeatedly
        // and should be quick.
        if (events)
            QCoreApplication::processEvents(QEventLoop::AllEvents, kWaitRoundMs);
        QThread::msleep(kWaitRoundMs);
    }
}
