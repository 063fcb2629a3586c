#pragma once
#include <atomic>
#include <cstddef>
#include <thread>

// Makes the pages of a large fresh block on a thread of its own while the
// caller fills the block from its front: a page fault is costly (more so
// in a virtual machine) and the caller's thread then mostly finds the
// pages made. The thread keeps at most a few megabytes ahead of what the
// caller says it filled, so that a block sized for more than comes costs
// no more memory than before. Blocks under a few megabytes are left alone.
// The destructor stops and joins the thread, before the block may be
// moved or freed.
class TPrefaultThread {
public:
    TPrefaultThread(void *block, size_t bytes);
    ~TPrefaultThread();
    TPrefaultThread(const TPrefaultThread &) = delete;
    TPrefaultThread &operator=(const TPrefaultThread &) = delete;

    // The caller has filled this many bytes from the block's start.
    void Filled(size_t bytes)
    {
        if (thread_.joinable()) {
            filled_.store(bytes, std::memory_order_relaxed);
            filled_.notify_all();
        }
    }

private:
    void work(char *from, char *to);

    std::atomic<size_t> filled_{0};
    std::atomic<bool> stopping_{false};
    char *start_ = nullptr;
    std::thread thread_;
};
