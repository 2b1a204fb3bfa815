// The counting allocator of the engine benchmarks.
#include "AllocationCount.h"

#include <cstdlib>
#include <new>

// Keeps one process-wide allocation count, fed by a sanitizer malloc hook or by replaced operators
// new that draw on malloc, so each delete can simply call free.
std::atomic<long> benchAllocations{0};

#if defined(BRASTEL_ASAN)
// The sanitizer owns operator new here; its allocation hook counts instead.
#include <sanitizer/allocator_interface.h>
namespace {
void countMalloc(const volatile void*, size_t) { benchAllocations.fetch_add(1, std::memory_order_relaxed); }
void ignoreFree(const volatile void*) {}
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(countMalloc, ignoreFree);
} // namespace
#else
void* operator new(std::size_t size)
{
    benchAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for exhaustion and throw, so a zero size
    // asks for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Forwards to the scalar form, so an array allocation is counted once.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif
