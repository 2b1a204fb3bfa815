/*
 * Hands out small page-aligned buffers by cutting 16-page chunks into equal blocks, each chunk
 * serving one block size. allocate takes from the last chunk listed for that size and makes a new
 * one when none has room; release finds the chunk by address and frees it once all its blocks are
 * back. A chunk is listed in withRoom_ just while it has a free block, and its roomIndex must
 * match its place there. One mutex guards the lists, the map and the count.
 */
#include "TapHeadBlocks.h"

#include "MemoryUtilities.h"

struct TapHeadBlocks::Chunk {
    PageAlignedBuffer memory;
    int blockPages = 0;
    int blockCount = 0;
    // Free block indexes; the lowest is handed out first.
    std::vector<int> freeBlocks;
    // Position in withRoom_[blockPages], -1 while every block is out.
    int roomIndex = -1;
};

TapHeadBlocks& TapHeadBlocks::shared()
{
    // Never destroyed: taps of databases that outlive every other static give
    // their blocks back at exit too.
    static TapHeadBlocks* blocks = new TapHeadBlocks();
    return *blocks;
}

TapHeadBlocks::~TapHeadBlocks()
{
    // Chunks go even if blocks are still handed out, so buffers from allocate must no longer be
    // used by then.
    for (auto& entry : chunks_) {
        PageAlignedBuffer::release(&entry.second->memory);
        delete entry.second;
    }
}

bool TapHeadBlocks::allocate(PageAlignedBuffer* buffer, std::int32_t bytes)
{
    if (!buffer || bytes <= 0)
        return false;
    const std::size_t page = pageSize();
    // Rounds up to whole pages: with 4096-byte pages, 5000 bytes take (5000 + 4095) / 4096 = 2
    // pages.
    const std::size_t pages = (static_cast<std::size_t>(bytes) + page - 1) / page;
    if (pages > static_cast<std::size_t>(kMaxBlockPages))
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Chunk*>& room = withRoom_[pages];
    if (room.empty()) {
        auto* chunk = new Chunk();
        PageAlignedBuffer::allocate(&chunk->memory, static_cast<std::int32_t>(kChunkPages * page), 0);
        if (!chunk->memory.data) {
            delete chunk;
            return false;
        }
        chunk->blockPages = static_cast<int>(pages);
        chunk->blockCount = kChunkPages / chunk->blockPages;
        // Pushed from high to low so that a new chunk gives out block 0 first. Blocks of 3 pages
        // make 16 / 3 = 5 blocks and leave one page unused.
        for (int b = chunk->blockCount - 1; b >= 0; --b)
            chunk->freeBlocks.push_back(b);
        chunk->roomIndex = static_cast<int>(room.size());
        room.push_back(chunk);
        chunks_[static_cast<const char*>(chunk->memory.data)] = chunk;
    }
    Chunk* chunk = room.back();
    const int block = chunk->freeBlocks.back();
    chunk->freeBlocks.pop_back();
    // The chunk came from the back of the list, so pop_back removes exactly this one.
    if (chunk->freeBlocks.empty()) {
        room.pop_back();
        chunk->roomIndex = -1;
    }
    ++blocksInUse_;
    buffer->size = bytes;
    // release looks at this mark first and turns away buffers that own their memory.
    buffer->notOwned = 1;
    buffer->raw = nullptr;
    buffer->data = static_cast<char*>(chunk->memory.data) + static_cast<std::size_t>(block) * pages * page;
    return true;
}

bool TapHeadBlocks::release(PageAlignedBuffer* buffer)
{
    if (!buffer || !buffer->data || !buffer->notOwned)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    Chunk* chunk = chunkHolding(buffer->data);
    if (!chunk)
        return false;
    const std::size_t blockBytes = static_cast<std::size_t>(chunk->blockPages) * pageSize();
    const auto offset = static_cast<std::size_t>(static_cast<const char*>(buffer->data)
                                                 - static_cast<const char*>(chunk->memory.data));
    chunk->freeBlocks.push_back(static_cast<int>(offset / blockBytes));
    buffer->data = nullptr;
    --blocksInUse_;
    std::vector<Chunk*>& room = withRoom_[chunk->blockPages];
    if (static_cast<int>(chunk->freeBlocks.size()) < chunk->blockCount) {
        // Every block was out, so the chunk had left the list and has to rejoin it to be found by
        // allocate.
        if (chunk->roomIndex < 0) {
            chunk->roomIndex = static_cast<int>(room.size());
            room.push_back(chunk);
        }
        return true;
    }
    // The last block came back: the chunk's pages are unlocked and freed.
    if (chunk->roomIndex >= 0) {
        // The last chunk in the list fills the gap and learns its new index, which avoids shifting
        // the others. If this chunk is itself the last, it is written onto itself and then
        // dropped.
        Chunk* moved = room.back();
        room[static_cast<std::size_t>(chunk->roomIndex)] = moved;
        moved->roomIndex = chunk->roomIndex;
        room.pop_back();
    }
    // The map key is read from the chunk's memory, so the entry is erased before that memory is
    // released.
    chunks_.erase(static_cast<const char*>(chunk->memory.data));
    PageAlignedBuffer::release(&chunk->memory);
    delete chunk;
    return true;
}

TapHeadBlocks::Chunk* TapHeadBlocks::chunkHolding(const void* address) const
{
    const auto* at = static_cast<const char*>(address);
    // upper_bound gives the first chunk starting beyond the address, so the one before it is the
    // sole candidate. The offset check then rejects addresses past its end.
    auto after = chunks_.upper_bound(at);
    if (after == chunks_.begin())
        return nullptr;
    --after;
    const std::size_t chunkBytes = static_cast<std::size_t>(kChunkPages) * pageSize();
    const auto offset = reinterpret_cast<std::uintptr_t>(at) - reinterpret_cast<std::uintptr_t>(after->first);
    return offset < chunkBytes ? after->second : nullptr;
}

std::size_t TapHeadBlocks::chunkCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return chunks_.size();
}

std::size_t TapHeadBlocks::blocksInUse() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return blocksInUse_;
}
