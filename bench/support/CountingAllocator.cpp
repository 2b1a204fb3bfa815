/*
 * Counts heap allocations by replacing the allocation functions and forwarding to the real
 * allocator. In the plain build one operator new raises benchAllocations, then calls malloc, which
 * resolves to the replacement here and raises threadAllocations if the calling thread has set its
 * flag. A direct malloc therefore reaches only the thread counter, while in the sanitizer build
 * the hook raises both. Frees are never subtracted, so callers compare readings taken before and
 * after.
 */
#include "CountingAllocator.h"

#include <cstddef>
#include <cstdlib>
#include <new>

std::atomic<long> benchAllocations{0};
std::atomic<long> threadAllocations{0};
thread_local bool countingThisThread = false;

namespace {

void noteThreadAllocation()
{
    if (countingThisThread)
        threadAllocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

#if defined(BRASTEL_ASAN)
// The sanitizer owns the allocator here; its allocation hook counts instead.
#include <sanitizer/allocator_interface.h>
namespace {
void countMalloc(const volatile void*, size_t)
{
    benchAllocations.fetch_add(1, std::memory_order_relaxed);
    noteThreadAllocation();
}
void ignoreFree(const volatile void*) {}
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(countMalloc, ignoreFree);
} // namespace
#else
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* malloc(size_t n)
{
    noteThreadAllocation();
    return __libc_malloc(n);
}
void* calloc(size_t a, size_t b)
{
    noteThreadAllocation();
    return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n)
{
    noteThreadAllocation();
    return __libc_realloc(p, n);
}
void free(void* p)
{
    __libc_free(p);
}
}

void* operator new(std::size_t size)
{
    benchAllocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-size new must still return a non-null pointer, but malloc(0) may return null, which
    // would throw here.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif
