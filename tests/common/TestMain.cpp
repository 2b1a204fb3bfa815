// main() of every test binary: points the home, data, cache and temporary
// folders at a fresh sandbox so that no test touches the real home folder.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// The module's huge-page arena asks before each block and tells each one
// given back: its blocks count, fail and stay live like the heap's.
extern "C" bool brastelArenaTakeAllowed(std::size_t size)
{
    namespace d = brastel::test::detail;
    if (d::countingDepth > 0) {
        ++d::allocationCount;
        ++d::heapAllocationCount;
        d::largestHeapBlock = std::max(d::largestHeapBlock, size);
    }
    if (d::failCountdown > 0 && --d::failCountdown == 0) {
        d::failFired = true;
        return false;
    }
    if (d::trackingBlocks)
        ++d::liveBlocks;
    return true;
}

extern "C" void brastelArenaBlockGiven()
{
    namespace d = brastel::test::detail;
    if (d::trackingBlocks)
        --d::liveBlocks;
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

// A shard chosen by measured seconds: with BRASTEL_SHARD_SECONDS (the table of
// tools/shard-seconds: binary, seconds, test, tab-separated), BRASTEL_SHARD_BINARY,
// BRASTEL_SHARD_INDEX and BRASTEL_SHARD_COUNT set, the process runs its share of the
// binary's tests. Every shard of the binary reads the same table and list of tests and
// makes the same split: the longest test first, each to the shard with the fewest
// seconds so far, so that no shard is a long tail. A test the table does not know yet
// counts as the median of those it knows. Returns false when the table cannot be read.
bool chooseTestsBySeconds()
{
    const char* table = std::getenv("BRASTEL_SHARD_SECONDS");
    const char* binary = std::getenv("BRASTEL_SHARD_BINARY");
    const char* indexText = std::getenv("BRASTEL_SHARD_INDEX");
    const char* countText = std::getenv("BRASTEL_SHARD_COUNT");
    if (!table || !binary || !indexText || !countText)
        return true;
    const int index = std::atoi(indexText);
    const int count = std::atoi(countText);
    std::ifstream in(table);
    if (!in || count < 1 || index < 0 || index >= count) {
        std::fprintf(stderr, "test shard %s of %s: cannot read the table %s\n", indexText, countText, table);
        return false;
    }
    std::map<std::string, double> measured;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name, seconds, test;
        if (std::getline(fields, name, '\t') && std::getline(fields, seconds, '\t') &&
            std::getline(fields, test) && name == binary)
            measured[test] = std::atof(seconds.c_str());
    }
    // A few slow tests would pull a mean far above what a typical new test takes.
    std::vector<double> known;
    for (const auto& m : measured)
        known.push_back(m.second);
    std::sort(known.begin(), known.end());
    const double unknown = known.empty() ? 1.0 : known[known.size() / 2];

    std::vector<std::pair<double, std::string>> tests;
    const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit->total_test_suite_count(); ++s) {
        const ::testing::TestSuite* suite = unit->GetTestSuite(s);
        for (int t = 0; t < suite->total_test_count(); ++t) {
            const std::string name = std::string(suite->name()) + "." + suite->GetTestInfo(t)->name();
            const auto it = measured.find(name);
            tests.push_back({it == measured.end() ? unknown : it->second, name});
        }
    }
    std::sort(tests.begin(), tests.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<double> load(static_cast<std::size_t>(count), 0.0);
    std::string filter;
    for (const auto& test : tests) {
        const auto least = std::min_element(load.begin(), load.end()) - load.begin();
        load[static_cast<std::size_t>(least)] += test.first;
        if (least == index)
            filter += (filter.empty() ? "" : ":") + test.second;
    }
    // A shard left without tests (more shards than tests) runs none.
    GTEST_FLAG_SET(filter, filter.empty() ? std::string("-*") : filter);
    return true;
}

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
    const bool chosen = chooseTestsBySeconds();
    // The processes the tests start (the binary again for one test) run what they are asked.
    for (const char* name : {"BRASTEL_SHARD_SECONDS", "BRASTEL_SHARD_BINARY", "BRASTEL_SHARD_INDEX", "BRASTEL_SHARD_COUNT"})
        unsetenv(name);
    ::testing::AddGlobalTestEnvironment(new ShardVariablesEnd);
    const int result = chosen ? RUN_ALL_TESTS() : 2;
    if (!std::getenv("BRASTEL_KEEP_SANDBOX"))
        brastel::test::runCommand("rm -rf '" + tmpl + "'");
    return result;
}
