#pragma once
#include <cstddef>

namespace platform {

// Asks the host to back the whole 2 MB pages inside [address, address +
// bytes) with huge pages when they are first touched: large arrays that a
// scan fills at once then take one page fault per 2 MB instead of 512.
// Only advice: nothing happens where the host does not support it.
void AdviseHugePages(void *address, size_t bytes);

} // namespace platform
