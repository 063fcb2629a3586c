#pragma once
#include <QString>
#include <functional>

// Runs work on a worker thread while the calling (main) thread waits behind
// the busy panel: the windows stay painted, user input is dropped, and Esc
// gives the wait up. True when the work ended; false when Esc ended the
// wait first. The work may then outlive the call: it must hold its data by
// value and leave its result in state it shares (a shared pointer), never in
// the caller's frame. An exception of the work is swallowed on its thread.
bool RunAsideWithBusyPanel(const QString &caption, std::function<void()> work);
