#pragma once
#include <QEvent>
#include <QObject>
#include <QString>
#include <functional>

namespace platform {

// Private window messages become Qt events that carry the same message
// numbers. A window handles them in event() by checking IsWindowMessage().
constexpr int WM_USER = 0x0400;

class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(int msg, qintptr wParam, qintptr lParam);
    static QEvent::Type eventType();

    int msg;
    qintptr wParam;
    qintptr lParam;
    qintptr result = 0;
};

// Delivers the message now, on the calling (main) thread, and returns the handler's result.
qintptr SendWindowMessage(QObject *window, int msg, qintptr wParam = 0, qintptr lParam = 0);
// Queues the message; safe from any thread.
void PostWindowMessage(QObject *window, int msg, qintptr wParam = 0, qintptr lParam = 0);

// Top-level windows found by their class name ("TGarbageForm"). The
// windowed program installs the lookup over its windows; without one
// nothing is found.
using WindowFinder = std::function<QObject *(const QString &className)>;
void SetWindowFinder(WindowFinder finder);
QObject *FindWindowByClassName(const QString &className);

} // namespace platform
