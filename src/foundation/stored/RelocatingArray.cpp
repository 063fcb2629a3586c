#include "foundation/stored/RelocatingArray.h"

#include <cstdlib>
#include <sys/mman.h>

namespace {

// Blocks from this size on are mapped on their own, in whole huge pages.
constexpr size_t kMappedFrom = 4u << 20;
constexpr size_t kHugePage = 2u << 20;

bool isMapped(size_t bytes) { return bytes >= kMappedFrom; }

size_t mappedSize(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// A block aligned to a huge page, so that the kernel can back it with them.
void *mapBlock(size_t bytes)
{
    const size_t size = mappedSize(bytes);
    void *raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        ::munmap(raw, aligned - start);
    if (const size_t tail = start + size + kHugePage - (aligned + size))
        ::munmap(reinterpret_cast<void *>(aligned + size), tail);
    ::madvise(reinterpret_cast<void *>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void *>(aligned);
}

} // namespace

namespace relocating_detail {

void *Allocate(size_t bytes)
{
    if (isMapped(bytes))
        return mapBlock(bytes);
    void *block = std::malloc(bytes);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void *Reallocate(void *block, size_t oldBytes, size_t newBytes)
{
    const bool wasMapped = isMapped(oldBytes), mapped = isMapped(newBytes);
    if (!wasMapped && !mapped) {
        void *moved = std::realloc(block, newBytes);
        if (!moved)
            throw std::bad_alloc();
        return moved;
    }
    if (wasMapped && mapped) {
        const size_t oldSize = mappedSize(oldBytes), newSize = mappedSize(newBytes);
        if (oldSize == newSize)
            return block;
        if (newSize < oldSize) {
            ::munmap(static_cast<char *>(block) + newSize, oldSize - newSize);
            return block;
        }
        // grows in place when the addresses after it are free, else the
        // kernel moves the pages (a move may give up the huge-page alignment
        // of what comes after; the pages already made stay as they are)
        void *moved = ::mremap(block, oldSize, newSize, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED)
            throw std::bad_alloc();
        ::madvise(moved, newSize, MADV_HUGEPAGE);
        return moved;
    }
    void *other = Allocate(newBytes);
    std::memcpy(other, block, std::min(oldBytes, newBytes));
    Release(block, oldBytes);
    return other;
}

void Release(void *block, size_t bytes) noexcept
{
    if (isMapped(bytes))
        ::munmap(block, mappedSize(bytes));
    else
        std::free(block);
}

} // namespace relocating_detail
