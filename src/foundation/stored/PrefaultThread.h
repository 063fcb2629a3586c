#pragma once
#include <cstddef>
#include <thread>

// Makes the pages of a large fresh block on a thread of its own while the
// caller fills the block from its front: a page fault is costly (more so
// in a virtual machine) and the caller's thread then mostly finds the
// pages made. Blocks under a few megabytes are left alone. The thread is
// joined by the destructor, before the block may be moved or freed.
class TPrefaultThread {
public:
    TPrefaultThread(void *block, size_t bytes);
    ~TPrefaultThread();
    TPrefaultThread(const TPrefaultThread &) = delete;
    TPrefaultThread &operator=(const TPrefaultThread &) = delete;

private:
    std::thread thread_;
};
