#pragma once
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

// Work run on a thread of its own while the window waits for it. Each work
// gets a cancel flag to hand to its clients; a work given up (Esc) is told
// to stop through it and kept here until it has ended, so that none is
// left behind a closed window or outlives the program's clean-up.
struct TAsideWork {
    std::atomic<bool> Cancel{false};
    std::atomic<bool> Done{false};
};
using TAsideWorkFn = std::function<void(const std::atomic<bool> &cancel)>;

// Starts the work on a new thread. An exception of the work is traced
// ("<<< " + name + ": " + its message). When no thread can be made the
// work runs here, on the calling thread, before the call returns.
std::shared_ptr<TAsideWork> StartAsideWork(const QString &name, TAsideWorkFn work);

// Sets every running work's cancel flag and waits up to limitMs until all
// have ended. False when some still run (the program's end joins them).
bool WaitAsideWorks(int limitMs);
