#pragma once
// The hand-over of MIDI from a unit's MIDI calls to its render call: a lock-free
// queue for one producer thread and one consumer thread. The producer pushes
// copies of events (a System Exclusive event's bytes are copied too, so the
// caller's buffer may go right after the call); the render thread drains what
// has come into a block of event records for the plug-in. Neither side waits or
// allocates; an event that finds the queue full (or System Exclusive bytes
// beyond a record's room) is dropped and counted.
#include "VstEventRecords.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A block of event records in the plug-in interface's list layout, with its own
// records and System Exclusive storage: made once, refilled every render.
class VstEventBlock {
public:
    VstEventBlock(std::uint32_t capacity, std::uint32_t maxSysExBytes);
    ~VstEventBlock();
    VstEventBlock(const VstEventBlock&) = delete;
    VstEventBlock& operator=(const VstEventBlock&) = delete;

    // The list to hand to the plug-in: numEvents records, each pointer into this block.
    VstEvents* events() { return header_; }
    std::int32_t count() const { return header_->numEvents; }
    std::uint32_t capacity() const { return capacity_; }
    std::uint32_t maxSysExBytes() const { return maxSysExBytes_; }
    void clear() { header_->numEvents = 0; }

    // Appends a copy; false when the block is full (or the bytes exceed the record's room).
    bool append(const VstMidiEvent& event);
    bool append(const VstSysExEventRecord& event);

private:
    union Record {
        VstEvent head;
        VstMidiEvent midi;
        VstSysExEventRecord sysex;
    };
    std::uint32_t capacity_;
    std::uint32_t maxSysExBytes_;
    std::unique_ptr<unsigned char[]> listStorage_;
    VstEvents* header_;
    std::vector<Record> records_;
    std::vector<char> sysexStorage_;
};

class AuMidiEventQueue {
public:
    // Room for `capacity` events, each System Exclusive event up to maxSysExBytes bytes.
    AuMidiEventQueue(std::uint32_t capacity, std::uint32_t maxSysExBytes);
    ~AuMidiEventQueue();
    AuMidiEventQueue(const AuMidiEventQueue&) = delete;
    AuMidiEventQueue& operator=(const AuMidiEventQueue&) = delete;

    // Producer side. False (and counted) when the event is dropped.
    bool push(const VstMidiEvent& event);
    // Copies event.dumpBytes bytes from event.sysexDump (a null dump with bytes is dropped).
    bool push(const VstSysExEventRecord& event);

    // Consumer side: clears the block, then moves as many waiting events as it
    // holds into it, oldest first; answers how many.
    std::uint32_t drainInto(VstEventBlock& block);
    // Consumer side: forgets every waiting event.
    void discard();

    std::uint32_t capacity() const { return capacity_; }
    std::uint32_t maxSysExBytes() const { return maxSysExBytes_; }
    // Events dropped since construction (any thread).
    std::uint64_t droppedCount() const { return dropped_.load(std::memory_order_relaxed); }

private:
    struct Slot {
        union {
            VstMidiEvent midi;
            VstSysExEventRecord sysex;
        };
        bool isSysEx;
    };
    bool reserve(std::uint64_t* position);

    std::uint32_t capacity_;
    std::uint32_t maxSysExBytes_;
    std::vector<Slot> slots_;
    std::vector<char> sysexStorage_;
    alignas(64) std::atomic<std::uint64_t> head_{0};  // next to read (consumer)
    alignas(64) std::atomic<std::uint64_t> tail_{0};  // next to write (producer)
    alignas(64) std::atomic<std::uint64_t> dropped_{0};
};
