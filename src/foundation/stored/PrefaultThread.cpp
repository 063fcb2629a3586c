#include "foundation/stored/PrefaultThread.h"

#include <cstdint>
#include <system_error>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t kPrefaultFrom = 4u << 20;

} // namespace

TPrefaultThread::TPrefaultThread(void *block, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    if (!block || bytes < kPrefaultFrom)
        return;
    // whole pages inside the block only: the pages around it may be another's
    const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + page - 1) / page * page;
    const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + bytes) / page * page;
    try {
        // a kernel without it (before 5.14) refuses the advice: nothing is lost
        thread_ = std::thread([from, to] { ::madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE); });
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
    if (thread_.joinable())
        thread_.join();
}
