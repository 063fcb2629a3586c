/*
 * Rounds the start up and the end down to 2 MB, so that the advice never reaches memory outside
 * the array.
 */
#include "platform/HugePages.h"

#include <cstdint>
#include <sys/mman.h>

namespace platform {

void AdviseHugePages(void *address, size_t bytes)
{
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    // Address 0x300000 with 0x500000 bytes gives 0x400000 to 0x800000, two pages.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(address) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(address) + bytes) & ~(kHugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace platform
