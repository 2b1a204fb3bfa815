// Sample-memory locking rules, page-aligned buffers, the memory budget and
// the small wrappers.
#include "MemoryUtilities.h"
#include "PlatformStandIn.h"
#include "SimpleString.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <malloc.h>
#include <sys/stat.h>

namespace {

// A fake machine: counts measurements and records the ranges locked.
struct FakeMachine {
    // Raised by fakeWired alone, so it tells how often the code under test really asked for the
    // wired memory.
    int measurements = 0;
    double wired = 1.0e9;
    double physical = 16.0e9;
    // Address and byte count of each call, in call order.
    std::vector<std::pair<const void*, std::size_t>> locked;
    std::vector<std::pair<const void*, std::size_t>> unlocked;
};
// The fakes are plain functions without a context argument, so they reach the running test's
// machine through this pointer. It must be set while they are installed, as they use it without a
// null check.
FakeMachine* fakeMachine = nullptr;

bool fakeWired(double* bytes)
{
    ++fakeMachine->measurements;
    *bytes = fakeMachine->wired;
    return true;
}
double fakePhysical()
{
    return fakeMachine->physical;
}
int fakeLock(const void* a, std::size_t n)
{
    // The range is recorded but not locked; 0 reports success, as mlock does.
    fakeMachine->locked.emplace_back(a, n);
    return 0;
}
int fakeUnlock(const void* a, std::size_t n)
{
    fakeMachine->unlocked.emplace_back(a, n);
    return 0;
}

// Puts the fakes in place around each test. Every test gets its own FakeMachine, so counts and
// recorded ranges start empty.
class MemoryLocking : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakeMachine = &machine;
        MemoryLockingSystem calls;
        calls.wiredBytes = fakeWired;
        calls.physicalBytes = fakePhysical;
        calls.lock = fakeLock;
        calls.unlock = fakeUnlock;
        setMemoryLockingSystem(&calls);
    }
    // The fakes are taken out before the pointer is cleared; the other way round, a call between
    // the two would go through null.
    void TearDown() override
    {
        platformSetProcessNameOverride("");
        setMemoryLockingSystem(nullptr);
        fakeMachine = nullptr;
    }
    FakeMachine machine;
};

} // namespace

TEST_F(MemoryLocking, HostsNamedToolsNeverLock)
{
    platformSetProcessNameOverride("Pro Tools");
    setMemoryLockingSystem(nullptr);  // forget the permission decided before
    MemoryLockingSystem calls;
    calls.wiredBytes = fakeWired;
    calls.physicalBytes = fakePhysical;
    calls.lock = fakeLock;
    calls.unlock = fakeUnlock;
    setMemoryLockingSystem(&calls);
    EXPECT_FALSE(isMemoryLockingAllowed());
    EXPECT_FALSE(mayLockMoreMemory(10));
    std::vector<char> block(8192);
    // The refusal has to come before any system call: neither list grows, not even for the unlock,
    // and the measurement count stays 0.
    lockSampleMemory(block.data(), 8192);
    unlockSampleMemory(block.data(), 8192);
    EXPECT_TRUE(machine.locked.empty());
    EXPECT_TRUE(machine.unlocked.empty());
    EXPECT_EQ(machine.measurements, 0);
}

TEST_F(MemoryLocking, OtherHostsLock)
{
    // The small "t" in "tools" keeps this name from matching, unlike "Pro Tools" above.
    platformSetProcessNameOverride("Some tools host");  // case-sensitive test
    EXPECT_TRUE(isMemoryLockingAllowed());
}

TEST_F(MemoryLocking, SmallRequestsAfterAYesSkipTenMeasurements)
{
    // The count goes 1 for the first request, still 1 after ten small ones, 2 for the next small
    // one, then 4 after two large ones.
    EXPECT_TRUE(mayLockMoreMemory(4096));  // the first request always measures
    EXPECT_EQ(machine.measurements, 1);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(mayLockMoreMemory(4096));
    EXPECT_EQ(machine.measurements, 1);
    EXPECT_TRUE(mayLockMoreMemory(4096));  // the eleventh measures
    EXPECT_EQ(machine.measurements, 2);
    EXPECT_TRUE(mayLockMoreMemory(1000000));  // large requests always measure
    EXPECT_TRUE(mayLockMoreMemory(1000000));
    EXPECT_EQ(machine.measurements, 4);
}

TEST_F(MemoryLocking, AdmissionIsBelowSeventyFivePercentOfPhysicalMemory)
{
    // wired 1e9 + 250e6 allowance; 75 % of 16e9 is 12e9.
    EXPECT_TRUE(mayLockMoreMemory(10000000000LL));
    // 1e9 + 0.25e9 + 10.75e9 is 12e9, equal to the limit, and the comparison is strict. The
    // request before came to 11.25e9 and passed.
    EXPECT_FALSE(mayLockMoreMemory(10750000000LL));  // exactly 75 %: refused
    // After a no, small requests measure every time.
    machine.wired = 12.0e9;
    // Wired memory alone is at the limit now, so with the allowance on top even 10 bytes are too
    // many.
    EXPECT_FALSE(mayLockMoreMemory(10));
    int before = machine.measurements;
    EXPECT_FALSE(mayLockMoreMemory(10));
    EXPECT_EQ(machine.measurements, before + 1);
}

TEST_F(MemoryLocking, NegativeSizeLocksTheAllocatedSizeRoundedDownToFour)
{
    // malloc may hand out more than the 1001 bytes asked for, so the expected sizes come from
    // malloc_usable_size.
    void* block = std::malloc(1001);
    std::size_t usable = malloc_usable_size(block);
    lockSampleMemory(block, -1);
    ASSERT_EQ(machine.locked.size(), 1u);
    EXPECT_EQ(machine.locked[0].first, block);
    // The mask clears the two lowest bits: 1003 would become 1000. The unlock further down gets
    // the size unrounded.
    EXPECT_EQ(machine.locked[0].second, usable & ~std::size_t(3));
    EXPECT_EQ(allocatedSize(block), usable);
    EXPECT_EQ(allocatedSize(nullptr), 0u);
    unlockSampleMemory(block, -1);
    ASSERT_EQ(machine.unlocked.size(), 1u);
    EXPECT_EQ(machine.unlocked[0].second, usable);
    std::free(block);

    machine.locked.clear();
    char tiny[3] = {0, 0, 0};
    lockSampleMemory(tiny, 3);  // rounds down to nothing
    EXPECT_TRUE(machine.locked.empty());
}

TEST_F(MemoryLocking, PageAlignedBuffersLockTheirRangeAndReleaseOnlyWhenOwned)
{
    PageAlignedBuffer buffer;
    // With 0 as the last argument, release unlocks the range. With 1, as for the borrowed buffer
    // below, it leaves the block to the caller.
    PageAlignedBuffer::allocate(&buffer, 10000, 0);
    ASSERT_NE(buffer.data, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data) % pageSize(), 0u);
    // Moving up to the next page boundary skips at most pageSize() - 1 bytes, so data lies less
    // than a page past raw. That is why the block needs a page on top of the 10000 bytes.
    EXPECT_GE(static_cast<char*>(buffer.data), static_cast<char*>(buffer.raw));
    EXPECT_LT(static_cast<char*>(buffer.data), static_cast<char*>(buffer.raw) + pageSize());
    EXPECT_GE(allocatedSize(buffer.raw), pageSize() + 10000);
    static_cast<char*>(buffer.data)[9999] = 1;  // the whole size is usable
    ASSERT_EQ(machine.locked.size(), 1u);
    EXPECT_EQ(machine.locked[0], std::make_pair(static_cast<const void*>(buffer.data), std::size_t(10000)));
    PageAlignedBuffer::release(&buffer);
    EXPECT_EQ(machine.unlocked.size(), 1u);
    EXPECT_NE(buffer.data, nullptr);  // fields are not cleared

    PageAlignedBuffer borrowed;
    PageAlignedBuffer::allocate(&borrowed, 100, 1);
    ASSERT_NE(borrowed.data, nullptr);
    PageAlignedBuffer::release(&borrowed);
    // Still the one unlock from the first buffer: releasing the borrowed one made no call.
    EXPECT_EQ(machine.unlocked.size(), 1u);
    std::free(borrowed.raw);  // still ours: a double free here would abort under ASan

    PageAlignedBuffer failed;
    // A negative size leaves data null, and release must accept a buffer whose allocation failed.
    PageAlignedBuffer::allocate(&failed, -5, 0);
    EXPECT_EQ(failed.data, nullptr);
    PageAlignedBuffer::release(&failed);
    // Starts as a non-null value so that the check below shows the failed call cleared it.
    // SIZE_MAX - 10 plus a page would wrap round to a small size, so the request has to be refused
    // rather than served short.
    void* raw = reinterpret_cast<void*>(1);
    EXPECT_EQ(allocatePageAligned(SIZE_MAX - 10, &raw), nullptr);
    EXPECT_EQ(raw, nullptr);
}

TEST_F(MemoryLocking, WiredEstimateAddsTheAllowance)
{
    std::size_t page = 0;
    // 1.0e9 measured plus 250e6 allowance; the page size comes back through the argument.
    EXPECT_FLOAT_EQ(hostWiredMemoryEstimate(&page), 1.25e9f);
    EXPECT_EQ(page, pageSize());
    EXPECT_FLOAT_EQ(physicalMemoryFloat(), 16.0e9f);
}

TEST(MemoryBudget, UsageFraction)
{
    // 299,999,232 below the 2^36 seen without the reserve. Both values are exact as floats, so
    // EXPECT_EQ will do.
    EXPECT_EQ(memoryBudget(), 68419477504.0f);
    // The fraction is used / (used + free). A limit of 0 means none, and the budget counts as
    // free; with limit 2e9 and 1e9 used, 1e9 is free and the fraction 0.5. Use above the limit
    // gives free 0, not a negative number, and fraction 1.
    struct Case {
        float used, limit, fraction, freeBytes;
    } cases[] = {
        {1e9f, 0.0f, 1e9f / (1e9f + 68419477504.0f), 68419477504.0f},
        {1e9f, 2e9f, 0.5f, 1e9f},
        {3e9f, 2e9f, 1.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 68419477504.0f},
    };
    for (const Case& c : cases) {
        float freeBytes = -1, limit = -1;
        EXPECT_FLOAT_EQ(memoryUsageFraction(c.used, c.limit, &freeBytes, &limit), c.fraction);
        EXPECT_FLOAT_EQ(freeBytes, c.freeBytes);
    }
    EXPECT_NEAR(memoryUsageFraction(1e9f, 0.0f, nullptr, nullptr), 0.0144f, 0.0001f);
    // The setting outlives this test, so it is switched back to 1 below for whatever runs later.
    setMemoryBudgetReserve(0);
    EXPECT_EQ(memoryBudget(), 68719476736.0f);
    setMemoryBudgetReserve(1);
    EXPECT_EQ(memoryBudget(), 68419477504.0f);
}

TEST(MemoryUtilities, OutOfMemoryFlagAndWrappers)
{
    EXPECT_EQ(outOfMemoryFlag(), 0);
    setOutOfMemoryFlag(1);
    EXPECT_EQ(outOfMemoryFlag(), 1);
    // The flag is shared state too and must be left at 0 for other tests.
    setOutOfMemoryFlag(0);

    std::string dir = brastel::test::makeTempDir("mem");
    std::string file = dir + "/f.txt";
    FILE* f = openFile(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    EXPECT_EQ(openFile((dir + "/missing/x").c_str(), "r"), nullptr);
    deleteFile(file.c_str());
    deleteFile(file.c_str());  // errors ignored
    EXPECT_EQ(openFile(file.c_str(), "r"), nullptr);
    std::string sub = dir + "/sub";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    EXPECT_EQ(removeFolder(sub.c_str()), 0);
    // The folder is gone after the first removal, so unlike deleteFile this call reports the
    // failure.
    EXPECT_NE(removeFolder(sub.c_str()), 0);

    void* p = allocateMemory(64);
    ASSERT_NE(p, nullptr);
    EXPECT_GE(allocatedSize(p), 64u);
    freeMemory(p);

    // Only a lower bound is checked, because a sleep may run longer than asked. The negative time
    // must return at once: read as unsigned it would hang here.
    auto before = std::chrono::steady_clock::now();
    sleepMicroseconds(20000);
    sleepMicroseconds(-5);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::microseconds(20000));

    // Begins with text so that the checks show the name is replaced, not appended to.
    SimpleString name("old");
    hostProcessName(name);
    // rfind from position 0 is a prefix test, so the test binary's name may carry a suffix.
    EXPECT_EQ(std::string(name.text()).rfind("test_foundation", 0), 0u) << name.text();
    platformSetProcessNameOverride("Host Tools");
    hostProcessName(name);
    EXPECT_STREQ(name.text(), "Host Tools");
    // The string still holds "Host Tools", so an overlong name must empty it rather than leave the
    // old one.
    platformSetProcessNameOverride(std::string(2000, 'n'));
    hostProcessName(name);  // longer than 1023 bytes: no name
    EXPECT_STREQ(name.text(), "");
    platformSetProcessNameOverride("");
}
