// The taps' small buffers from page-locked chunks: one lock per chunk, blocks
// that never overlap, chunks unlocked and freed with their last block.
#include "MemoryUtilities.h"
#include "TapHeadBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The address and size of each range passed to the lock and unlock calls, in call order.
struct HeadBlockLocks {
    std::vector<std::pair<const void*, std::size_t>> locked;
    std::vector<std::pair<const void*, std::size_t>> unlocked;
};
// The lambdas in SetUp capture nothing, so they reach the running test's record through this
// pointer.
HeadBlockLocks* headBlockLocks = nullptr;

class TapHeadBlocksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        headBlockLocks = &locks;
        MemoryLockingSystem calls;
        // Fixed memory figures, so the outcome does not depend on the machine the test runs on.
        calls.wiredBytes = [](double* bytes) {
            *bytes = 0.0;
            return true;
        };
        calls.physicalBytes = [] { return 64.0e9; };
        // Reports success without locking real memory, so the test needs no privileges and meets
        // no system limit.
        calls.lock = [](const void* a, std::size_t n) {
            headBlockLocks->locked.emplace_back(a, n);
            return 0;
        };
        calls.unlock = [](const void* a, std::size_t n) {
            headBlockLocks->unlocked.emplace_back(a, n);
            return 0;
        };
        setMemoryLockingSystem(&calls);
    }
    void TearDown() override
    {
        // The replacement calls go first, because their lambdas dereference the pointer that is
        // cleared next. The blocks are locals of a test body and are already gone by now.
        setMemoryLockingSystem(nullptr);
        headBlockLocks = nullptr;
    }
    HeadBlockLocks locks;
};

} // namespace

TEST_F(TapHeadBlocksTest, ManyBlocksShareAChunkLockedOnce)
{
    const std::size_t page = pageSize();
    const std::size_t chunkBytes = TapHeadBlocks::kChunkPages * page;
    TapHeadBlocks blocks;
    // Two pages a block: eight to a chunk, so twenty take three chunks.
    const std::int32_t bytes = std::int32_t(page + 100);
    std::vector<PageAlignedBuffer> buffers(20);
    for (PageAlignedBuffer& buffer : buffers) {
        ASSERT_TRUE(blocks.allocate(&buffer, bytes));
        EXPECT_EQ(buffer.size, bytes);
        ASSERT_NE(buffer.data, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data) % page, 0u);
    }
    // Twenty blocks at eight to a chunk fill two chunks and put four in a third. Locking happens
    // per chunk, hence three ranges and not twenty.
    EXPECT_EQ(blocks.chunkCount(), 3u);
    EXPECT_EQ(blocks.blocksInUse(), 20u);
    ASSERT_EQ(locks.locked.size(), 3u);
    for (const auto& range : locks.locked)
        EXPECT_EQ(range.second, chunkBytes);

    // Every block whole to itself: each filled with its own byte, none changed by another.
    for (std::size_t i = 0; i < buffers.size(); ++i)
        std::memset(buffers[i].data, int(i + 1), std::size_t(bytes));
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        const auto* data = static_cast<const unsigned char*>(buffers[i].data);
        // The fill values run from 1 to 20, so memory that is still zero cannot pass for a filled
        // block.
        EXPECT_TRUE(std::all_of(data, data + bytes, [&](unsigned char c) { return c == i + 1; })) << i;
    }

    // A freed block serves the next buffer of its size without a new chunk.
    void* freed = buffers[5].data;
    ASSERT_TRUE(blocks.release(&buffers[5]));
    EXPECT_EQ(buffers[5].data, nullptr);
    // Seven bytes fewer still need two pages, so the size matches. The third chunk has room as
    // well, yet the freed address is the one expected back.
    ASSERT_TRUE(blocks.allocate(&buffers[5], bytes - 7));
    EXPECT_EQ(buffers[5].data, freed);
    EXPECT_EQ(locks.locked.size(), 3u);

    // Given back in a scattered order, each chunk goes with its last block.
    for (std::size_t i = 0; i < buffers.size(); i += 2)
        ASSERT_TRUE(blocks.release(&buffers[i]));
    EXPECT_EQ(blocks.chunkCount(), 3u);
    EXPECT_TRUE(locks.unlocked.empty());
    for (std::size_t i = 1; i < buffers.size(); i += 2)
        ASSERT_TRUE(blocks.release(&buffers[i]));
    EXPECT_EQ(blocks.chunkCount(), 0u);
    EXPECT_EQ(blocks.blocksInUse(), 0u);
    ASSERT_EQ(locks.unlocked.size(), 3u);
    // Chunks may be unlocked in another order than they were locked, so both address lists are
    // sorted before they are compared.
    std::vector<const void*> lockedAt, unlockedAt;
    for (std::size_t i = 0; i < 3; ++i) {
        lockedAt.push_back(locks.locked[i].first);
        unlockedAt.push_back(locks.unlocked[i].first);
    }
    std::sort(lockedAt.begin(), lockedAt.end());
    std::sort(unlockedAt.begin(), unlockedAt.end());
    EXPECT_EQ(lockedAt, unlockedAt);
}

TEST_F(TapHeadBlocksTest, SizesServedAndBuffersNotTheirs)
{
    const std::int32_t page = std::int32_t(pageSize());
    TapHeadBlocks blocks;
    struct Case {
        std::int32_t bytes;
        bool served;
    };
    // The cases sit on both sides of each limit: one byte past a page, exactly the largest block,
    // one byte past that, and sizes of zero or less.
    const Case cases[] = {
        {1, true},
        {page, true},
        {page + 1, true},
        {TapHeadBlocks::kMaxBlockPages * page, true},
        {TapHeadBlocks::kMaxBlockPages * page + 1, false},
        {0, false},
        {-4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        PageAlignedBuffer buffer;
        EXPECT_EQ(blocks.allocate(&buffer, c.bytes), c.served);
        // A refused request must leave the buffer without a pointer.
        EXPECT_EQ(buffer.data != nullptr, c.served);
        if (c.served) {
            std::memset(buffer.data, 0x5a, std::size_t(c.bytes));
            EXPECT_TRUE(blocks.release(&buffer));
        }
        // Releasing the only block also frees its chunk; no empty chunk is kept for later.
        EXPECT_EQ(blocks.chunkCount(), 0u);
    }
    EXPECT_FALSE(blocks.allocate(nullptr, 100));

    // A buffer of its own memory, or one pointing elsewhere, is not taken.
    PageAlignedBuffer own;
    // This buffer owns its memory, so release by the blocks must refuse it and leave its pointer
    // in place for its own release.
    PageAlignedBuffer::allocate(&own, 100, 0);
    ASSERT_NE(own.data, nullptr);
    EXPECT_FALSE(blocks.release(&own));
    EXPECT_NE(own.data, nullptr);
    PageAlignedBuffer::release(&own);
    PageAlignedBuffer kept;
    // Keeps one chunk alive, so the foreign address is refused with a real chunk to compare
    // against.
    ASSERT_TRUE(blocks.allocate(&kept, 100));
    char elsewhere[16];
    PageAlignedBuffer foreign;
    foreign.data = elsewhere;
    // Marked as not owning its memory, as a served block would be, so the address alone has to
    // give it away.
    foreign.notOwned = 1;
    EXPECT_FALSE(blocks.release(&foreign));
    EXPECT_FALSE(blocks.release(nullptr));
    EXPECT_EQ(blocks.blocksInUse(), 1u);
    EXPECT_TRUE(blocks.release(&kept));
}
