#include "foundation/stored/PrefaultThread.h"

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr size_t kPrefaultFrom = 4u << 20;
// How far ahead of the filled bytes pages are made, and how many at a time.
constexpr size_t kAhead = 8u << 20;
constexpr size_t kStep = 2u << 20;

} // namespace

TPrefaultThread::TPrefaultThread(void *block, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    if (!block || bytes < kPrefaultFrom)
        return;
    // whole pages inside the block only: the pages around it may be another's
    const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
    start_ = static_cast<char *>(block);
    char *from = reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(block) + page - 1) / page * page);
    char *to = reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(block) + bytes) / page * page);
    try {
        thread_ = std::thread([this, from, to] { work(from, to); });
    } catch (const std::system_error &) {
        // no thread to spare: the caller makes its pages itself
    }
#else
    (void)block;
    (void)bytes;
#endif
}

TPrefaultThread::~TPrefaultThread()
{
    if (!thread_.joinable())
        return;
    stopping_.store(true);
    filled_.fetch_add(1); // wakes a wait for more filled bytes
    filled_.notify_all();
    thread_.join();
}

void TPrefaultThread::work(char *from, char *to)
{
#ifdef MADV_POPULATE_WRITE
    for (char *at = from; at < to && !stopping_.load();) {
        const size_t filled = filled_.load();
        char *until = std::min(to, start_ + filled + kAhead);
        if (at >= until) {
            filled_.wait(filled);
            continue;
        }
        char *stepEnd = std::min(until, at + kStep);
        // a kernel without it (before 5.14) refuses the advice: the caller's
        // thread makes the pages then, as it did
        if (::madvise(at, size_t(stepEnd - at), MADV_POPULATE_WRITE) != 0)
            return;
        at = stepEnd;
    }
#else
    (void)from;
    (void)to;
#endif
}
