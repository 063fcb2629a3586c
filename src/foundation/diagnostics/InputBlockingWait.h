#pragma once
#include <QList>
#include <QPointer>
#include <functional>

class QEvent;
class QObject;

// Waiting on the main thread while the windows stay painted. User input
// that arrives meanwhile (clicks, keys, wheel, drops, closing a window) is
// dropped, so that no operation starts inside a running one; only what the
// allow list names gets through: input to the listed objects or their
// children (a stop button), and events the predicate accepts (Esc).
struct WaitInputAllowList {
    QList<QPointer<QObject>> objects;
    std::function<bool(const QEvent *)> accepts;
};

// Processes the pending events once.
void ProcessEventsBlockingInput(const WaitInputAllowList &allow = {});

// Runs the events until done() is true or timeoutMs passed (a negative
// timeout waits without end). True when done() became true.
bool WaitBlockingInput(const std::function<bool()> &done, int timeoutMs, const WaitInputAllowList &allow = {});

// Whether an event is user input of the kind the wait drops.
bool IsBlockedUserInput(const QEvent *event);
