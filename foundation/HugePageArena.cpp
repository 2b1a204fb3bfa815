#include "HugePageArena.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include <sys/mman.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRASTEL_ARENA_POISONS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(BRASTEL_ARENA_POISONS)
#define BRASTEL_ARENA_POISONS 1
#endif
#ifdef BRASTEL_ARENA_POISONS
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace hugepages {
namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kRegionBytes = std::size_t(64) << 20;
constexpr std::size_t kAlignment = 64;
constexpr int kMaxRegions = 64;
constexpr int kMaxSizes = 256;

// Under the address checker the region is poisoned except for the blocks in
// use, and a poisoned gap follows each block: a write past a voice's end or
// into a voice given back is caught as it is on the heap.
#ifdef BRASTEL_ARENA_POISONS
constexpr std::size_t kGap = kAlignment;
void poison(void* p, std::size_t bytes) { ASAN_POISON_MEMORY_REGION(p, bytes); }
void unpoison(void* p, std::size_t bytes) { ASAN_UNPOISON_MEMORY_REGION(p, bytes); }
// The leak checker scans the heap, stacks and globals for pointers, not mapped
// memory: a region is one of its roots, or every array a voice in it holds
// would count as leaked while the voice lives.
void holdAsRoot(void* p, std::size_t bytes) { __lsan_register_root_region(p, bytes); }
#else
constexpr std::size_t kGap = 0;
void poison(void*, std::size_t) {}
void unpoison(void*, std::size_t) {}
void holdAsRoot(void*, std::size_t) {}
#endif

struct FreeBlock {
    FreeBlock* next;
};

struct Region {
    char* start;
    char* end;
};

// Fixed tables: taking a block allocates nothing beyond the regions.
struct Arena {
    std::mutex mutex;
    Region regions[kMaxRegions] = {};
    int regionCount = 0;
    char* cursor = nullptr;
    char* end = nullptr;
    std::size_t sizes[kMaxSizes] = {};
    FreeBlock* freed[kMaxSizes] = {};
    int sizeCount = 0;
};

// Never destroyed: instances of a host may be closed during the process's
// static destruction and give their blocks back then.
Arena& arena()
{
    static Arena* a = new Arena;
    return *a;
}

std::size_t roundUp(std::size_t bytes, std::size_t step)
{
    return (bytes + step - 1) / step * step;
}

// A region on 2-MB boundaries, marked for huge pages. Its pages are only
// reserved until touched.
bool addRegion(Arena& a, std::size_t atLeast)
{
    if (a.regionCount == kMaxRegions)
        return false;
    const std::size_t bytes = roundUp(atLeast > kRegionBytes ? atLeast : kRegionBytes, kHugePage);
    void* area = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                      -1, 0);
    if (area == MAP_FAILED)
        return false;
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = roundUp(start, kHugePage);
    if (aligned > start)
        munmap(area, aligned - start);
    const std::uintptr_t tail = start + bytes + kHugePage;
    if (aligned + bytes < tail)
        munmap(reinterpret_cast<void*>(aligned + bytes), tail - (aligned + bytes));
    char* block = reinterpret_cast<char*>(aligned);
    madvise(block, bytes, MADV_HUGEPAGE);
    poison(block, bytes);
    holdAsRoot(block, bytes);
    a.regions[a.regionCount++] = Region{block, block + bytes};
    a.cursor = block;
    a.end = block + bytes;
    return true;
}

int sizeSlot(Arena& a, std::size_t bytes, bool add)
{
    for (int i = 0; i < a.sizeCount; ++i)
        if (a.sizes[i] == bytes)
            return i;
    if (!add || a.sizeCount == kMaxSizes)
        return -1;
    a.sizes[a.sizeCount] = bytes;
    a.freed[a.sizeCount] = nullptr;
    return a.sizeCount++;
}

bool ownedBy(const Arena& a, const void* block)
{
    const char* p = static_cast<const char*>(block);
    for (int i = 0; i < a.regionCount; ++i)
        if (p >= a.regions[i].start && p < a.regions[i].end)
            return true;
    return false;
}

void* fromHeap(std::size_t bytes)
{
    void* p = nullptr;
    return posix_memalign(&p, kAlignment, bytes) == 0 ? p : nullptr;
}

} // namespace

void* take(std::size_t bytes)
{
    if (brastelArenaTakeAllowed != nullptr && !brastelArenaTakeAllowed(bytes))
        return nullptr;
    bytes = roundUp(bytes == 0 ? 1 : bytes, kAlignment);
    Arena& a = arena();
    std::lock_guard<std::mutex> guard(a.mutex);
    // A size the table cannot keep could never be given back for reuse.
    const int slot = sizeSlot(a, bytes, true);
    if (slot < 0)
        return fromHeap(bytes);
    if (FreeBlock* block = a.freed[slot]) {
        unpoison(block, bytes);
        a.freed[slot] = block->next;
        return block;
    }
    if (a.cursor == nullptr || static_cast<std::size_t>(a.end - a.cursor) < bytes + kGap)
        if (!addRegion(a, bytes + kGap))
            return fromHeap(bytes);
    char* block = a.cursor;
    a.cursor += bytes + kGap;
    unpoison(block, bytes);
    // Each huge page the block reaches is brought in here, on the thread that
    // builds the instance: a part of a large block its constructor leaves
    // untouched would otherwise fault a whole 2-MB page in on the audio
    // thread at the first note. Zero written over zero keeps a fresh block
    // reading as zero.
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(block);
    for (std::uintptr_t page = roundUp(first, kHugePage); page < first + bytes; page += kHugePage)
        *reinterpret_cast<volatile char*>(page) = 0;
    *reinterpret_cast<volatile char*>(block) = 0;
    return block;
}

void give(void* block, std::size_t bytes)
{
    if (block == nullptr)
        return;
    if (brastelArenaBlockGiven != nullptr)
        brastelArenaBlockGiven();
    bytes = roundUp(bytes == 0 ? 1 : bytes, kAlignment);
    Arena& a = arena();
    std::lock_guard<std::mutex> guard(a.mutex);
    const int slot = ownedBy(a, block) ? sizeSlot(a, bytes, false) : -1;
    if (slot < 0) {
        // take() gave a block of the arena only for a size it keeps.
        if (!ownedBy(a, block))
            std::free(block);
        return;
    }
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = a.freed[slot];
    a.freed[slot] = freed;
    poison(block, bytes);
}

bool owns(const void* block)
{
    Arena& a = arena();
    std::lock_guard<std::mutex> guard(a.mutex);
    return ownedBy(a, block);
}

void* FromArena::operator new(std::size_t bytes)
{
    void* block = take(bytes);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void FromArena::operator delete(void* block, std::size_t bytes) noexcept { give(block, bytes); }

} // namespace hugepages
