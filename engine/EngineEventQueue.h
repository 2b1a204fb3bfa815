#pragma once
// An engine's queue of timed events. Each record holds a copy of a 32-byte
// VST event (a MIDI event carries its status and data bytes at 24..26 and the
// engine's tag at 31), the offset in samples after which it falls due, and the
// object that queued it. Host events arrive due at once; the engines queue
// notes of their own with a later offset.
//
// The records live in one buffer reserved at construction, so neither a push
// nor a pop ever allocates; a push beyond the buffer is refused and counted.
// A busy flag guards the records: readers (pop and the matching operations)
// give up at once when it is taken and try again at the next dispatch;
// writers on other threads wait for it in steps of 1 ms, while a push from
// the audio thread only retries briefly and never sleeps.
#include <atomic>
#include <cstdint>

struct VstEvent;

struct EngineEventRecord {
    unsigned char event[32];   // the VST event's bytes
    int32_t dueOffset;         // samples until due; due at 0 or less
    int32_t reserved;
    void* owner;
};
static_assert(sizeof(EngineEventRecord) == 48, "event records are 48 bytes");

class EngineEventQueue {
public:
    static constexpr int kCapacity = 4096;
    // Records taken from the front before the rest moves up (see pop).
    static constexpr int kCompactAfter = 100;

    EngineEventQueue();
    ~EngineEventQueue();
    EngineEventQueue(const EngineEventQueue&) = delete;
    EngineEventQueue& operator=(const EngineEventQueue&) = delete;

    // Queues a copy of the event's first 32 bytes. 1 when queued, 0 when the
    // queue is full or (audioThread) the busy flag stayed taken.
    int push(const void* event32, int dueOffset, void* owner, bool audioThread = false);
    // Queues a host's event list under one taking of the busy flag, without
    // waiting (the audio thread's form); MIDI events get their reserved bytes
    // 30 and 31 cleared in the copy (31 is the engine's tag), and every
    // copy's frame offset is held to 0..lastFrame. With passFrames each copy
    // falls due at the start of the pass of that many frames that holds its
    // frame, and its offset becomes the frame's place inside that pass: what
    // an event changes without a frame of its own (a bend, a pedal, a
    // controller) then changes at the same frame whatever the host's block.
    // Without it every copy is due at once. Answers how many were queued.
    int pushHostEvents(VstEvent* const* events, int count, int lastFrame, int passFrames = 0);
    // Counts elapsed samples off every pending record, then takes the first
    // due record: its bytes go to out32 and lateness is minus its offset.
    // 0 when nothing is due or the queue is busy.
    int pop(void* out32, int elapsed, int& lateness);
    // pop for up to max due records at once, in queue order, under one taking
    // of the busy flag: elapsed counts off first; the records go to out (their
    // lateness is minus their offset). Records not due keep their order.
    int popDue(EngineEventRecord* out, int max, int elapsed);
    // Pending MIDI records with this status and tag byte (and note as data
    // byte 1, any note when negative) become due at once. Nothing when busy.
    void makeDue(int note, int tag, int status);
    // The same match; the records are removed. Nothing when busy.
    void removeMatching(int note, int tag, int status);
    // Every pending record of the owner becomes due. With takeFlag the busy
    // flag is taken (0 when busy); without, the caller already holds it.
    int makeOwnerDue(void* owner, bool takeFlag);

    // Takes the busy flag without waiting; releaseBusy gives it back.
    bool tryTakeBusy();
    void releaseBusy();

    int pendingCount() const { return writeCount_ - readIndex_; }
    // Pushes refused because the buffer was full or the flag stayed busy.
    int refusedPushes() const { return refused_.load(std::memory_order_relaxed); }

private:
    bool takeBusyForPush(bool audioThread);
    bool makeRoom();
    bool matches(const EngineEventRecord& r, int note, int tag, int status) const;
    void removeAt(int index);

    EngineEventRecord* records_;
    int writeCount_ = 0;
    int readIndex_ = 0;
    std::atomic<int> busy_{0};
    std::atomic<int> refused_{0};
};
