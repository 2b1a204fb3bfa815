#pragma once
// TapHeadBlocks: the small sample buffers of the taps (short heads, short
// whole files), carved from page-locked chunks. Locking the pages of a range
// is a system call that splits the process's memory map; a chunk is locked
// once for the blocks of many taps, and given back when its last block goes.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

struct PageAlignedBuffer;

class TapHeadBlocks {
public:
    // Blocks of up to this many pages are served; larger buffers are locked
    // on their own, for whom one call is small beside filling the buffer.
    static constexpr int kMaxBlockPages = 8;
    // The pages of one chunk: a chunk holds at least two blocks of any size served.
    static constexpr int kChunkPages = 16;

    static TapHeadBlocks& shared();

    TapHeadBlocks() = default;
    ~TapHeadBlocks();
    TapHeadBlocks(const TapHeadBlocks&) = delete;
    TapHeadBlocks& operator=(const TapHeadBlocks&) = delete;

    // Sets the buffer to a page-aligned block of at least bytes (size and data
    // as PageAlignedBuffer::allocate sets them, owned by these blocks). False,
    // the buffer untouched, for a size not served or when no chunk can be had.
    bool allocate(PageAlignedBuffer* buffer, std::int32_t bytes);
    // Takes a block of allocate back (data cleared); false for any other buffer.
    bool release(PageAlignedBuffer* buffer);

    // Chunks held, and blocks handed out.
    std::size_t chunkCount() const;
    std::size_t blocksInUse() const;

private:
    struct Chunk;
    Chunk* chunkHolding(const void* address) const;

    mutable std::mutex mutex_;
    // Every chunk by the address of its first page.
    std::map<const char*, Chunk*> chunks_;
    // Chunks with a free block, by block pages (index 1 to kMaxBlockPages).
    std::vector<Chunk*> withRoom_[kMaxBlockPages + 1];
    std::size_t blocksInUse_ = 0;
};
