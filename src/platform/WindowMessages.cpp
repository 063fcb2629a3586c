/*
 * Carries numbered window messages through Qt's event system, either delivered at once with a
 * result or queued without one, and keeps one replaceable function that looks windows up by class
 * name.
 */
#include "platform/WindowMessages.h"

#include <QCoreApplication>

namespace platform {

WindowMessageEvent::WindowMessageEvent(int msg_, qintptr wParam_, qintptr lParam_)
    : QEvent(eventType()), msg(msg_), wParam(wParam_), lParam(lParam_)
{
}

QEvent::Type WindowMessageEvent::eventType()
{
    // Registered once per process, so that senders and receivers compare the same number.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

qintptr SendWindowMessage(QObject *window, int msg, qintptr wParam, qintptr lParam)
{
    if (!window)
        return 0;
    // The handler leaves its result in this event, which lives until the return.
    WindowMessageEvent ev(msg, wParam, lParam);
    QCoreApplication::sendEvent(window, &ev);
    return ev.result;
}

void PostWindowMessage(QObject *window, int msg, qintptr wParam, qintptr lParam)
{
    // Qt deletes a posted event after delivery, hence the heap.
    if (window)
        QCoreApplication::postEvent(window, new WindowMessageEvent(msg, wParam, lParam));
}

namespace {
WindowFinder &windowFinder()
{
    static WindowFinder finder;
    return finder;
}
} // namespace

void SetWindowFinder(WindowFinder finder) { windowFinder() = std::move(finder); }

QObject *FindWindowByClassName(const QString &className)
{
    return windowFinder() ? windowFinder()(className) : nullptr;
}

} // namespace platform
