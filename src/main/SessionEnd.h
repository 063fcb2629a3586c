#pragma once
#include <QtGlobal>
#include <functional>

class QObject;

// The end of the program as the system asks it (SIGTERM), from the moment
// the program holds its single-instance lock: before the main window has
// taken it over (WatchSessionEnd), such an end is traced, sets
// gStart.endRequested and ends every event loop (an open question or
// password box among them), so that the start-up goes to its exit and lets
// go of the lock and the hand-over channel instead of being killed. Once
// is enough; later calls do nothing.
void InstallEndSignal();

// The end of the user's session as the main window sees it. SIGTERM (LParam
// 0: the system shuts down) runs the handler at once, then the event loop
// ends. The session manager's save request comes for checkpoints as well as
// before the session's end, so it cleans nothing up: the session really
// ends when the manager then has the application quit, and a quit the
// window did not ask for (it has not cleaned up) runs the handler with the
// LParam of logging off before any window is closed. Both set
// gStart.endRequested. The handler runs on the main thread, for as long as
// context lives. Installs the signal's handling when that was not done yet.
void WatchSessionEnd(QObject *context, std::function<qint64(qintptr lParam)> handler);
