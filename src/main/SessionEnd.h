#pragma once
#include <QtGlobal>
#include <functional>

class QObject;

// The end of the user's session as the main window sees it. SIGTERM (LParam
// 0: the system shuts down) runs the handler at once, then the event loop
// ends. The session manager's save request comes for checkpoints as well as
// before the session's end, so it cleans nothing up: the session really
// ends when the manager then has the application quit, and a quit the
// window did not ask for (it has not cleaned up) runs the handler with the
// LParam of logging off before any window is closed. Both set
// gStart.endRequested. The handler runs on the main thread, for as long as
// context lives.
void WatchSessionEnd(QObject *context, std::function<qint64(qintptr lParam)> handler);
