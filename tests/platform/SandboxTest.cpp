// The test harness must keep every test away from the real home folder.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using brastel::test::sandboxDir;

TEST(Sandbox, HomeDataCacheAndTemporaryFoldersPointIntoTheSandbox)
{
    ASSERT_FALSE(sandboxDir().empty());
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
        const char* value = std::getenv(name);
        ASSERT_NE(value, nullptr) << name;
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the value begins with the sandbox path; a match further in gives npos.
        EXPECT_EQ(std::string(value).rfind(sandboxDir(), 0), 0u) << name << "=" << value;
    }
}

TEST(Sandbox, AllocationCounterCountsOnlyInsideItsScope)
{
    std::size_t inside = 0;
    {
        brastel::test::AllocationCounter counter;
        EXPECT_EQ(counter.count(), 0u);
        // Kept in a volatile so that the optimiser cannot drop the pair.
        int* volatile p = new int(3);
        delete p;
        // The count is copied out while the counter still lives. One new gives 1, and the delete
        // adds nothing.
        inside = counter.count();
    }
    EXPECT_EQ(inside, 1u);
}

TEST(Sandbox, HeapCounterSeesMallocAsWellAsNew)
{
#if defined(BRASTEL_ASAN) || defined(BRASTEL_TSAN_RUNTIME)
    brastel::test::AllocationCounter counter;
    void* volatile block = std::malloc(24);
    std::free(block);
    EXPECT_EQ(counter.count(), 0u) << "operator new was not called";
    // The malloc moves this count but not count(). The later new raises it to 2, and neither free
    // nor delete is counted.
    EXPECT_EQ(counter.heapAllocations(), 1u);
    auto* p = new int(3);
    delete p;
    EXPECT_EQ(counter.heapAllocations(), 2u);
#else
    GTEST_SKIP() << "only the sanitizer runtimes report malloc calls";
#endif
}
