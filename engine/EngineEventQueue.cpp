/*
 * Holds timed events in one fixed array, where the pending records are those from readIndex_ up to
 * writeCount_. Pushes append at the end under the busy flag; pop and popDue count elapsed samples
 * off the pending offsets and take out records that have reached 0 or less, in queue order rather
 * than by due time. Space freed at the front is won back by moving records down, as the array does
 * not wrap round. The private helpers makeRoom, matches and removeAt take no flag themselves, so
 * their callers must already hold it.
 */
#include "EngineEventQueue.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// How often a push on the audio thread retries the busy flag before it gives
// up; the holders keep the flag for a bounded walk over the records only.
constexpr int kAudioThreadSpins = 2000;

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The records cleared, and so in memory, from the start. A record is written
// before it is read, and the queue goes back to its front whenever it empties,
// so only a pile-up of this many pending events reaches further; clearing all
// of it would bring in 48 pages an engine, one fault each in a fresh process.
constexpr int kClearedRecords = 512;

} // namespace

EngineEventQueue::EngineEventQueue()
    : records_(new EngineEventRecord[kCapacity])
{
    static_assert(kClearedRecords <= kCapacity, "the cleared records lie inside the queue");
    std::memset(records_, 0, sizeof(EngineEventRecord) * kClearedRecords);
}

EngineEventQueue::~EngineEventQueue()
{
    delete[] records_;
}

bool EngineEventQueue::tryTakeBusy()
{
    // A failed exchange overwrites expected, so each try needs a fresh 0. The acquire pairs with
    // the release store in releaseBusy: whoever gets the flag sees the records and both indices as
    // the last holder left them.
    int expected = 0;
    return busy_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

void EngineEventQueue::releaseBusy()
{
    busy_.store(0, std::memory_order_release);
}

// The audio form gives up after 2000 pauses and answers false, in which case the flag is not held
// and must not be released. The other form sleeps between tries and returns only once it holds the
// flag.
bool EngineEventQueue::takeBusyForPush(bool audioThread)
{
    if (audioThread) {
        for (int spins = 0; !tryTakeBusy(); ++spins) {
            if (spins >= kAudioThreadSpins)
                return false;
            cpuRelax();
        }
        return true;
    }
    while (!tryTakeBusy())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

bool EngineEventQueue::makeRoom()
{
    // Moving happens only when the end of the array is reached. With writeCount_ 4096 and
    // readIndex_ 10, 4086 records move to the front and ten places come free; with readIndex_ 0
    // all 4096 are pending and the answer is false.
    if (writeCount_ >= kCapacity && readIndex_ > 0) {
        // Consumed records still hold the front: move the pending ones up.
        std::memmove(records_, records_ + readIndex_, sizeof(EngineEventRecord) * (writeCount_ - readIndex_));
        writeCount_ -= readIndex_;
        readIndex_ = 0;
    }
    return writeCount_ < kCapacity;
}

int EngineEventQueue::push(const void* event32, int dueOffset, void* owner, bool audioThread)
{
    if (!takeBusyForPush(audioThread)) {
        refused_.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    if (!makeRoom()) {
        releaseBusy();
        refused_.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    EngineEventRecord& r = records_[writeCount_];
    // Always copies 32 bytes whatever the event's type, so the source must be at least that long.
    std::memcpy(r.event, event32, sizeof(r.event));
    r.dueOffset = dueOffset;
    r.reserved = 0;
    r.owner = owner;
    ++writeCount_;
    releaseBusy();
    return 1;
}

int EngineEventQueue::pushHostEvents(VstEvent* const* events, int count, int lastFrame, int passFrames)
{
    if (count <= 0)
        return 0;
    if (!takeBusyForPush(true)) {
        // The whole list counts as refused here, null entries included, whereas the loop below
        // skips nulls without counting them.
        refused_.fetch_add(count, std::memory_order_relaxed);
        return 0;
    }
    int queued = 0;
    for (int i = 0; i < count; ++i) {
        if (events[i] == nullptr)
            continue;
        if (!makeRoom()) {
            refused_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        EngineEventRecord& r = records_[writeCount_];
        std::memcpy(r.event, events[i], sizeof(r.event));
        int32_t type;
        std::memcpy(&type, r.event, sizeof(type));
        // In a MIDI event byte 31 is what matches compares with the tag, so clearing it keeps
        // whatever the host left there from being read as one.
        if (type == 1) {
            r.event[30] = 0;
            r.event[31] = 0;
        }
        // The host's frame offset (bytes 8..11) may be anything an int holds.
        int32_t offset;
        std::memcpy(&offset, r.event + 8, sizeof(offset));
        offset = offset < 0 ? 0 : (offset > lastFrame ? (lastFrame > 0 ? lastFrame : 0) : offset);
        // With passFrames 256, frame 700 becomes place 188 in the pass that starts at 512, so
        // dueOffset is 512. Without passes the offset stays whole and dueOffset is 0.
        const int32_t inPass = passFrames > 0 ? offset % passFrames : offset;
        std::memcpy(r.event + 8, &inPass, sizeof(inPass));
        r.dueOffset = offset - inPass;
        r.reserved = 0;
        r.owner = nullptr;
        ++writeCount_;
        ++queued;
    }
    releaseBusy();
    return queued;
}

void EngineEventQueue::removeAt(int index)
{
    std::memmove(records_ + index, records_ + index + 1, sizeof(EngineEventRecord) * (writeCount_ - index - 1));
    --writeCount_;
}

int EngineEventQueue::pop(void* out32, int elapsed, int& lateness)
{
    if (!tryTakeBusy())
        return 0;
    // Each call that gets the flag counts elapsed off again, so a caller popping several records
    // for the same stretch of time passes it once and 0 after that.
    if (elapsed > 0)
        for (int i = readIndex_; i < writeCount_; ++i)
            records_[i].dueOffset -= elapsed;
    int found = -1;
    for (int i = readIndex_; i < writeCount_; ++i) {
        if (records_[i].dueOffset <= 0) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        releaseBusy();
        return 0;
    }
    std::memcpy(out32, records_[found].event, sizeof(records_[found].event));
    lateness = -records_[found].dueOffset;
    if (found == readIndex_) {
        ++readIndex_;
        if (readIndex_ >= writeCount_) {
            readIndex_ = 0;
            writeCount_ = 0;
        } else if (found >= kCompactAfter && found >= writeCount_ - found - 1) {
            std::memmove(records_, records_ + readIndex_, sizeof(EngineEventRecord) * (writeCount_ - readIndex_));
            writeCount_ -= readIndex_;
            readIndex_ = 0;
        }
    } else {
        // Behind records not yet due: those keep their places.
        removeAt(found);
    }
    releaseBusy();
    return 1;
}

int EngineEventQueue::popDue(EngineEventRecord* out, int max, int elapsed)
{
    if (!tryTakeBusy())
        return 0;
    if (elapsed > 0)
        for (int i = readIndex_; i < writeCount_; ++i)
            records_[i].dueOffset -= elapsed;
    int taken = 0;
    int kept = readIndex_;
    int i = readIndex_;
    // Compacts in place: kept is where the next record not yet due goes, i the next one to look
    // at. For due, waiting, due, due with max 2, the loop stops at i = 3 with kept = 1; the fourth
    // record then moves to place 1 and writeCount_ drops by 2.
    for (; i < writeCount_ && taken < max; ++i) {
        if (records_[i].dueOffset <= 0) {
            out[taken++] = records_[i];
        } else {
            if (kept != i)
                records_[kept] = records_[i];
            ++kept;
        }
    }
    if (kept != i) {
        std::memmove(records_ + kept, records_ + i, sizeof(EngineEventRecord) * (writeCount_ - i));
        writeCount_ -= i - kept;
    }
    if (readIndex_ >= writeCount_)
        readIndex_ = writeCount_ = 0;
    releaseBusy();
    return taken;
}

bool EngineEventQueue::matches(const EngineEventRecord& r, int note, int tag, int status) const
{
    int32_t type;
    std::memcpy(&type, r.event, sizeof(type));
    return type == 1 && r.event[24] == static_cast<unsigned char>(status) &&
           r.event[31] == static_cast<unsigned char>(tag) &&
           (note < 0 || r.event[25] == static_cast<unsigned char>(note));
}

void EngineEventQueue::makeDue(int note, int tag, int status)
{
    if (!tryTakeBusy())
        return;
    for (int i = writeCount_ - 1; i >= readIndex_; --i)
        if (matches(records_[i], note, tag, status))
            records_[i].dueOffset = 0;
    releaseBusy();
}

void EngineEventQueue::removeMatching(int note, int tag, int status)
{
    if (!tryTakeBusy())
        return;
    // Runs backwards because removeAt shifts the later records down by one; those have been
    // checked already, so none is skipped.
    for (int i = writeCount_ - 1; i >= readIndex_; --i)
        if (matches(records_[i], note, tag, status))
            removeAt(i);
    if (readIndex_ >= writeCount_)
        readIndex_ = writeCount_ = 0;
    releaseBusy();
}

int EngineEventQueue::makeOwnerDue(void* owner, bool takeFlag)
{
    // The flag is not recursive: a caller that already holds it and passes takeFlag true would
    // find it taken and get 0.
    if (takeFlag && !tryTakeBusy())
        return 0;
    for (int i = readIndex_; i < writeCount_; ++i)
        if (records_[i].owner == owner)
            records_[i].dueOffset = 0;
    if (takeFlag)
        releaseBusy();
    return 1;
}
