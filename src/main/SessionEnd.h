#pragma once
#include <QtGlobal>
#include <functional>

class QObject;

// The end of the user's session as the main window sees it: the session
// manager's request to save its state (LParam: logging off) and SIGTERM
// (LParam 0: the system shuts down). The handler runs on the main thread,
// for as long as context lives; after SIGTERM the event loop then ends.
void WatchSessionEnd(QObject *context, std::function<qint64(qintptr lParam)> handler);
