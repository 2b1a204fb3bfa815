/*
 * Carries MIDI events from a producer thread to a consumer thread through a ring of slots, and
 * repacks them as a contiguous list of record pointers. A push fills the slot at the tail and then
 * publishes it; drainInto copies published slots into a block and then gives them back by moving
 * the head. Each thread stores only its own position, which is what lets the ring work without a
 * lock, so a second producer or consumer would break it. System Exclusive bytes are copied at both
 * steps, into storage set aside per slot or record.
 */
#include "AuMidiQueue.h"

#include <algorithm>
#include <cstring>

namespace {

// The list record declares two pointers; a block holds `capacity` of them.
VstEvent** pointerSlots(VstEvents* list)
{
    return reinterpret_cast<VstEvent**>(reinterpret_cast<char*>(list) + offsetof(VstEvents, events));
}

}  // namespace

VstEventBlock::VstEventBlock(std::uint32_t capacity, std::uint32_t maxSysExBytes)
    : capacity_(capacity), maxSysExBytes_(maxSysExBytes), records_(capacity),
      sysexStorage_(static_cast<std::size_t>(capacity) * maxSysExBytes)
{
    // Capacities 0 and 1 need less than the declared two-pointer struct, so its full size is the
    // minimum; larger ones extend the pointer array past the declared end.
    const std::size_t bytes =
        std::max(sizeof(VstEvents), offsetof(VstEvents, events) + static_cast<std::size_t>(capacity) * sizeof(VstEvent*));
    listStorage_.reset(new unsigned char[bytes]());
    header_ = reinterpret_cast<VstEvents*>(listStorage_.get());
    header_->numEvents = 0;
    header_->reserved = 0;
    VstEvent** slots = pointerSlots(header_);
    for (std::uint32_t i = 0; i < capacity; ++i) {
        std::memset(&records_[i], 0, sizeof(Record));
        // The pointers are set once and stay right because records_ is never resized; an append
        // only fills the record and raises the count.
        slots[i] = &records_[i].head;
    }
}

VstEventBlock::~VstEventBlock() = default;

bool VstEventBlock::append(const VstMidiEvent& event)
{
    const auto index = static_cast<std::uint32_t>(header_->numEvents);
    if (index >= capacity_)
        return false;
    records_[index].midi = event;
    header_->numEvents = static_cast<std::int32_t>(index + 1);
    return true;
}

bool VstEventBlock::append(const VstSysExEventRecord& event)
{
    const auto index = static_cast<std::uint32_t>(header_->numEvents);
    if (index >= capacity_ || event.dumpBytes < 0 || static_cast<std::uint32_t>(event.dumpBytes) > maxSysExBytes_)
        return false;
    if (event.dumpBytes > 0 && event.sysexDump == nullptr)
        return false;
    // Each record owns a fixed stretch of maxSysExBytes_: with 256 bytes per record, record 3
    // starts at byte 768.
    char* storage = sysexStorage_.data() + static_cast<std::size_t>(index) * maxSysExBytes_;
    if (event.dumpBytes > 0)
        std::memcpy(storage, event.sysexDump, static_cast<std::size_t>(event.dumpBytes));
    records_[index].sysex = event;
    // The record copy brought the caller's pointer with it; it must point at the block's own
    // bytes, which last until the record is refilled.
    records_[index].sysex.sysexDump = storage;
    header_->numEvents = static_cast<std::int32_t>(index + 1);
    return true;
}

// At least one slot is made even for a capacity of 0, since positions are taken modulo capacity_.
AuMidiEventQueue::AuMidiEventQueue(std::uint32_t capacity, std::uint32_t maxSysExBytes)
    : capacity_(std::max<std::uint32_t>(capacity, 1)), maxSysExBytes_(maxSysExBytes), slots_(capacity_),
      sysexStorage_(static_cast<std::size_t>(capacity_) * maxSysExBytes)
{
}

AuMidiEventQueue::~AuMidiEventQueue() = default;

bool AuMidiEventQueue::reserve(std::uint64_t* position)
{
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    // Positions count up without wrapping to the ring, so their difference is the number waiting.
    // With capacity 4, tail 6 and head 2 the ring is full; with head 3 there is room, and position
    // 6 uses slot 2. The acquire pairs with the consumer's release of head_, so a slot is reused
    // only after it has been read.
    if (tail - head_.load(std::memory_order_acquire) >= capacity_) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    *position = tail;
    return true;
}

bool AuMidiEventQueue::push(const VstMidiEvent& event)
{
    std::uint64_t position = 0;
    if (!reserve(&position))
        return false;
    Slot& slot = slots_[position % capacity_];
    slot.midi = event;
    slot.isSysEx = false;
    // Publishing comes last: the release store makes the finished slot visible to a consumer that
    // acquires tail_. Storing it earlier would expose a half-written event.
    tail_.store(position + 1, std::memory_order_release);
    return true;
}

bool AuMidiEventQueue::push(const VstSysExEventRecord& event)
{
    // The sign is tested before the cast, as a negative length would turn into a huge unsigned
    // one.
    const bool fits = event.dumpBytes >= 0 && static_cast<std::uint32_t>(event.dumpBytes) <= maxSysExBytes_ &&
                      (event.dumpBytes == 0 || event.sysexDump != nullptr);
    if (!fits) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    std::uint64_t position = 0;
    if (!reserve(&position))
        return false;
    const std::size_t index = static_cast<std::size_t>(position % capacity_);
    char* storage = sysexStorage_.data() + index * maxSysExBytes_;
    if (event.dumpBytes > 0)
        std::memcpy(storage, event.sysexDump, static_cast<std::size_t>(event.dumpBytes));
    Slot& slot = slots_[index];
    slot.sysex = event;
    slot.sysex.sysexDump = storage;
    slot.isSysEx = true;
    tail_.store(position + 1, std::memory_order_release);
    return true;
}

std::uint32_t AuMidiEventQueue::drainInto(VstEventBlock& block)
{
    block.clear();
    std::uint64_t head = head_.load(std::memory_order_relaxed);
    const std::uint64_t tail = tail_.load(std::memory_order_acquire);
    std::uint32_t moved = 0;
    // Events that arrive after tail was read, or that exceed the block's count, stay queued for
    // the next drain.
    while (head < tail && static_cast<std::uint32_t>(block.count()) < block.capacity()) {
        const Slot& slot = slots_[head % capacity_];
        // A record the block cannot hold (its System Exclusive room is smaller
        // than the queue's) is dropped rather than left to block the queue.
        const bool kept = slot.isSysEx ? block.append(slot.sysex) : block.append(slot.midi);
        if (kept)
            ++moved;
        else
            dropped_.fetch_add(1, std::memory_order_relaxed);
        ++head;
    }
    // Slots go back to the producer only now, after the block has copied their records and bytes.
    head_.store(head, std::memory_order_release);
    return moved;
}

void AuMidiEventQueue::discard()
{
    head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release);
}
