#pragma once
#include <functional>

// Runs a network transfer so that the window does not freeze: called on
// the application's main thread, the work runs on a thread of its own while
// the caller waits in a local event loop that repaints but takes no user
// input; called elsewhere (or without an application), it runs in place.
void RunWithoutFreezing(const std::function<void()> &work);
