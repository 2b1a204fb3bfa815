#pragma once
// Large per-instance blocks (voices, effect-rack FIFOs) from regions that ask
// the system for 2-MB pages. A new instance touches tens of megabytes; on
// 4-KB pages every one of them is a page fault, on huge pages one fault brings
// in 2 MB. A block given back is kept for the next block of the same size
// (instances are alike, so a later instance reuses what a closed one left);
// the regions stay with the process.
//
// Where the system gives no huge pages to a region (transparent huge pages
// set to "never"), the regions fault in 4-KB pages like the heap does.
//
// Main-thread and loader-thread use only: a mutex guards the arena. The audio
// thread never takes or gives back a block.
#include <cstddef>

namespace hugepages {

// At least `bytes` (at least 1), 64-byte aligned; nullptr when the system has
// no memory. A block fresh from a region reads as zero; a reused one holds
// what it held before.
void* take(std::size_t bytes);
// Gives back a block that take(bytes) returned, with the same `bytes`
// (nullptr does nothing). A block take() made on the heap goes back there.
void give(void* block, std::size_t bytes);
// Whether the block lies in one of the arena's regions.
bool owns(const void* block);

// A base whose objects come from the arena, and so do those of every class derived
// from it: `new` throws std::bad_alloc when the system has no memory, and `delete`
// (through a virtual destructor too) gives back the block by the size of the object's
// own class, so a derived class wider than its base returns the block it took. Main
// and loader threads only, like take and give.
struct FromArena {
    static void* operator new(std::size_t bytes);
    static void operator delete(void* block, std::size_t bytes) noexcept;
};

} // namespace hugepages

// A test binary's allocation counter defines these to see the arena's blocks
// as it sees the heap's: each take is asked first (false: the take fails as
// one that found no memory) and each block given back is told. The module
// defines neither.
extern "C" {
bool brastelArenaTakeAllowed(std::size_t bytes) __attribute__((weak, visibility("hidden")));
void brastelArenaBlockGiven() __attribute__((weak, visibility("hidden")));
}
