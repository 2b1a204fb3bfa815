// The huge-page arena: aligned, distinct, zeroed fresh blocks; a block given
// back serves the next block of its size only; regions on 2-MB boundaries
// marked for huge pages; heap blocks told apart; threads taking at once.
#include "HugePageArena.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARENA_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ARENA_TEST_ASAN)
#define ARENA_TEST_ASAN 1
#endif
#ifdef ARENA_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// The mapping of /proc/self/smaps that holds the address: its start and its
// VmFlags line.
bool mappingOf(const void* p, std::uintptr_t& start, std::string& flags)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
            inside = address(p) >= from && address(p) < to;
            if (inside)
                start = from;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) {
            flags = line.substr(8);
            return true;
        }
    }
    return false;
}

TEST(HugePageArena, FreshBlocksAreAlignedDistinctZeroedAndOwned)
{
    // Sizes of the kinds the module takes, odd ones among them.
    const std::size_t sizes[] = {1, 63, 64, 1000, 69440, 98304, 290624, std::size_t(3) << 20};
    std::vector<std::pair<char*, std::size_t>> taken;
    for (std::size_t bytes : sizes) {
        auto* p = static_cast<char*>(hugepages::take(bytes));
        ASSERT_NE(p, nullptr) << bytes;
        EXPECT_EQ(address(p) % 64, 0u) << bytes;
        EXPECT_TRUE(hugepages::owns(p)) << bytes;
        EXPECT_TRUE(hugepages::owns(p + bytes - 1)) << bytes;
        EXPECT_TRUE(std::all_of(p, p + bytes, [](char c) { return c == 0; })) << bytes;
        std::memset(p, 0x5a, bytes);
        taken.emplace_back(p, bytes);
    }
    // No two blocks overlap: writing one left the others as written.
    std::sort(taken.begin(), taken.end());
    for (std::size_t i = 1; i < taken.size(); ++i)
        EXPECT_GE(address(taken[i].first), address(taken[i - 1].first) + taken[i - 1].second);
    for (auto& [p, bytes] : taken) {
        EXPECT_TRUE(std::all_of(p, p + bytes, [](char c) { return c == 0x5a; }));
        hugepages::give(p, bytes);
    }
}

TEST(HugePageArena, AGivenBackBlockServesTheNextBlockOfItsSizeOnly)
{
    constexpr std::size_t kVoice = 69440;
    constexpr std::size_t kOther = 12096;
    void* first = hugepages::take(kVoice);
    ASSERT_NE(first, nullptr);
    hugepages::give(first, kVoice);
    // Another size does not take it.
    void* other = hugepages::take(kOther);
    EXPECT_NE(other, first);
    // The same size (rounded alike) does, and keeps what was written there.
    std::memset(other, 1, kOther);
    void* again = hugepages::take(kVoice - 10);
    EXPECT_EQ(again, first);
    void* next = hugepages::take(kVoice);
    EXPECT_NE(next, first);
    hugepages::give(next, kVoice);
    hugepages::give(again, kVoice - 10);
    hugepages::give(other, kOther);
    // Last given back, first taken again.
    EXPECT_EQ(hugepages::take(kVoice), again);
    EXPECT_EQ(hugepages::take(kVoice), next);
    hugepages::give(again, kVoice);
    hugepages::give(next, kVoice);
}

TEST(HugePageArena, RegionsLieOnHugePageBoundariesAndAskForHugePages)
{
    void* p = hugepages::take(4096);
    ASSERT_NE(p, nullptr);
    std::uintptr_t start = 0;
    std::string flags;
    ASSERT_TRUE(mappingOf(p, start, flags));
    EXPECT_EQ(start % (std::uintptr_t(2) << 20), 0u);
    // "hg": the mapping was advised for huge pages (whether the system gives
    // them depends on its transparent huge page setting).
    EXPECT_NE((" " + flags + " ").find(" hg "), std::string::npos) << flags;
    hugepages::give(p, 4096);
}

TEST(HugePageArena, HeapBlocksAndNullAreToldApart)
{
    void* heap = std::malloc(256);
    ASSERT_NE(heap, nullptr);
    EXPECT_FALSE(hugepages::owns(heap));
    EXPECT_FALSE(hugepages::owns(nullptr));
    std::free(heap);
    hugepages::give(nullptr, 128); // does nothing
    void* p = hugepages::take(128);
    EXPECT_TRUE(hugepages::owns(p));
    hugepages::give(p, 128);
}

TEST(HugePageArena, ThreadsTakingAtOnceGetDistinctBlocks)
{
    constexpr int kThreads = 4;
    constexpr int kBlocks = 200;
    constexpr std::size_t kBytes = 4160;
    std::vector<std::vector<void*>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&got, t] {
            for (int i = 0; i < kBlocks; ++i) {
                void* p = hugepages::take(kBytes);
                // Each block marked with its owner: a block handed to two
                // threads shows the other's mark.
                std::memset(p, t + 1, kBytes);
                got[static_cast<std::size_t>(t)].push_back(p);
                if (i % 3 == 2) {
                    hugepages::give(got[static_cast<std::size_t>(t)].back(), kBytes);
                    got[static_cast<std::size_t>(t)].pop_back();
                }
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::set<void*> all;
    for (int t = 0; t < kThreads; ++t)
        for (void* p : got[static_cast<std::size_t>(t)]) {
            EXPECT_TRUE(all.insert(p).second);
            const char* c = static_cast<const char*>(p);
            EXPECT_TRUE(std::all_of(c, c + kBytes, [t](char v) { return v == t + 1; }));
        }
    for (auto& list : got)
        for (void* p : list)
            hugepages::give(p, kBytes);
}

// The tests' allocation counter sees the arena as it sees the heap: a take
// counts, fails on cue (null, as with no memory left) and stays live until
// given back.
TEST(HugePageArena, TheTestsAllocationCounterSeesItsBlocks)
{
    {
        brastel::test::AllocationCounter counter;
        void* p = hugepages::take(2048);
        EXPECT_EQ(counter.count(), 1u);
        hugepages::give(p, 2048);
    }
    brastel::test::AllocationFailure failure(2);
    void* first = hugepages::take(2048);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(hugepages::take(2048), nullptr);
    EXPECT_TRUE(failure.fired());
    EXPECT_EQ(failure.liveBlocks(), 1);
    hugepages::give(first, 2048);
    EXPECT_EQ(failure.liveBlocks(), 0);
}

// A class built on FromArena (the voices are; their tests show a voice going
// back with its own size), and one whose constructor throws.
struct ArenaBuilt : hugepages::FromArena {
    virtual ~ArenaBuilt() = default;
    char bytes[3000] = {};
};
struct ArenaBuiltThrowing : hugepages::FromArena {
    ArenaBuiltThrowing() { throw 7; }
    char bytes[7000] = {};
};

// With no memory left `new` throws std::bad_alloc, and a constructor that
// throws gives its block back.
TEST(HugePageArena, AClassBuiltOnItThrowsWithoutMemoryAndLosesNoBlockToAThrowingConstructor)
{
    {
        brastel::test::AllocationFailure failure(1);
        EXPECT_THROW(static_cast<void>(new ArenaBuilt), std::bad_alloc);
        EXPECT_TRUE(failure.fired());
        EXPECT_EQ(failure.liveBlocks(), 0);
    }
    // A failure far past anything this takes: it only counts the blocks.
    brastel::test::AllocationFailure counting(1000000);
    EXPECT_THROW(static_cast<void>(new ArenaBuiltThrowing), int);
    EXPECT_FALSE(counting.fired());
    EXPECT_EQ(counting.liveBlocks(), 0);
}

// Under the address checker a voice in the arena is watched as one on the
// heap: the bytes past its end and a block given back are poisoned.
TEST(HugePageArena, TheAddressCheckerSeesPastTheEndAndGivenBackBlocks)
{
#ifdef ARENA_TEST_ASAN
    constexpr std::size_t kBytes = 1000; // rounded to 1024
    auto* p = static_cast<char*>(hugepages::take(kBytes));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(__asan_region_is_poisoned(p, 1024), nullptr);
    EXPECT_TRUE(__asan_address_is_poisoned(p + 1024));
    hugepages::give(p, kBytes);
    EXPECT_TRUE(__asan_address_is_poisoned(p));
    EXPECT_TRUE(__asan_address_is_poisoned(p + 512));
    auto* again = static_cast<char*>(hugepages::take(kBytes));
    EXPECT_EQ(again, p);
    EXPECT_EQ(__asan_region_is_poisoned(again, 1024), nullptr);
    hugepages::give(again, kBytes);
#else
    GTEST_SKIP() << "built without the address checker";
#endif
}

} // namespace
