// main() of every test binary: points the home, data, cache and temporary
// folders at a fresh sandbox so that no test touches the real home folder.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

namespace brastel::test::detail {
extern thread_local std::size_t allocationCount;
extern thread_local int countingDepth;
extern thread_local std::size_t failCountdown;
extern thread_local bool failFired;
extern thread_local long liveBlocks;
extern thread_local bool trackingBlocks;
extern thread_local std::size_t heapAllocationCount;
extern thread_local std::size_t largestHeapBlock;
extern bool heapHookInstalled;
std::string& sandbox();
}

// Counting operator new: every allocation made while an AllocationCounter is
// alive on this thread is counted.
static void* countedAllocation(std::size_t size)
{
    namespace d = brastel::test::detail;
    if (d::countingDepth > 0)
        ++d::allocationCount;
    if (d::failCountdown > 0 && --d::failCountdown == 0) {
        d::failFired = true;
        throw std::bad_alloc();
    }
    if (size == 0)
        size = 1;
    void* p = std::malloc(size);
    if (!p)
        throw std::bad_alloc();
    if (d::trackingBlocks)
        ++d::liveBlocks;
    return p;
}

static void countedRelease(void* p) noexcept
{
    namespace d = brastel::test::detail;
    if (p && d::trackingBlocks)
        --d::liveBlocks;
    std::free(p);
}

void* operator new(std::size_t size) { return countedAllocation(size); }
void* operator new[](std::size_t size) { return countedAllocation(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocation(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocation(size); } catch (...) { return nullptr; }
}
void operator delete(void* p) noexcept { countedRelease(p); }
void operator delete[](void* p) noexcept { countedRelease(p); }
void operator delete(void* p, std::size_t) noexcept { countedRelease(p); }
void operator delete[](void* p, std::size_t) noexcept { countedRelease(p); }

#if defined(BRASTEL_ASAN) || defined(BRASTEL_TSAN_RUNTIME)
// The sanitizer runtimes' allocation hook (declared here: GCC ships no
// header for it everywhere).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
#define BRASTEL_HEAP_HOOK 1
// Sees every heap allocation the sanitizer runtime serves, malloc included.
static void countHeapAllocation(const volatile void*, std::size_t size)
{
    namespace d = brastel::test::detail;
    if (d::countingDepth > 0) {
        ++d::heapAllocationCount;
        if (size > d::largestHeapBlock)
            d::largestHeapBlock = size;
    }
}
static void ignoreHeapRelease(const volatile void*) {}
#endif

namespace {

// A shard's process has chosen its tests by the time environments are set up;
// the processes its tests start (the binary again, filtered to one child test)
// must not shard what they are asked to run.
struct ShardVariablesEnd : ::testing::Environment {
    void SetUp() override
    {
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
        unsetenv("GTEST_SHARD_STATUS_FILE");
    }
};

} // namespace

int main(int argc, char** argv)
{
#ifdef BRASTEL_HEAP_HOOK
    brastel::test::detail::heapHookInstalled =
        __sanitizer_install_malloc_and_free_hooks(&countHeapAllocation, &ignoreHeapRelease) != 0;
#endif
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/brastel-test-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    brastel::test::detail::sandbox() = tmpl;
    for (const char* sub : {"home", "data", "cache", "tmp"})
        brastel::test::runCommand("mkdir -p '" + tmpl + "/" + sub + "'");
    setenv("HOME", (tmpl + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (tmpl + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (tmpl + "/cache").c_str(), 1);
    setenv("TMPDIR", (tmpl + "/tmp").c_str(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ShardVariablesEnd);
    int result = RUN_ALL_TESTS();
    if (!std::getenv("BRASTEL_KEEP_SANDBOX"))
        brastel::test::runCommand("rm -rf '" + tmpl + "'");
    return result;
}
