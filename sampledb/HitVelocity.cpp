/*
 * Picks which of several waveforms plays next for one velocity range, and loads, saves and copies
 * that set. A pick looks up the voice context's record, derives a wanted sequence number from the
 * mode, resolves it to a waveform and stores the number that was really chosen. Records live in
 * inline slots and then in a chain of blocks, which must be reserved ahead because picking never
 * allocates. The shuffle table and the random generator are shared by all objects; the place in
 * the table belongs to each object.
 */
#include "HitVelocity.h"

#include "SampleWaveform.h"
#include "XmlDocument.h"

#include <cstdint>
#include <cstring>
#include <cstdlib>

// Below 0 it has no effect; from 0 up it replaces the position that the mode would give on every
// advancing pick.
std::atomic<int32_t> forcedRoundRobin{-1};

namespace {

constexpr int kShuffleRows = 40;
constexpr int kShuffleColumns = 16;
constexpr int kStatesPerBlock = 16;

int32_t shuffleTable[kShuffleRows][kShuffleColumns];
std::once_flag shuffleTableBuilt;

// The seed must not be zero, since xorshift maps zero to itself; from any other value it never
// reaches zero.
std::atomic<uint32_t> randomState{0x9E3779B9u};

// Each row: for every position, the (random mod free)-th number not taken yet.
void buildShuffleTable()
{
    for (int row = 0; row < kShuffleRows; ++row) {
        bool taken[kShuffleColumns] = {};
        for (int position = 0; position < kShuffleColumns; ++position) {
            int free = kShuffleColumns - position;
            // With 0 and 3 taken, 14 numbers are free; a random 31 gives 31 % 14 = 3, and counting
            // 1, 2, 4, 5 from zero picks 5. Each row thus ends up a permutation of 0 to 15.
            int wanted = roundRobinRandom() % free;
            for (int number = 0; number < kShuffleColumns; ++number) {
                if (taken[number])
                    continue;
                if (wanted-- == 0) {
                    taken[number] = true;
                    shuffleTable[row][position] = number;
                    break;
                }
            }
        }
    }
}

} // namespace

const int32_t (*roundRobinShuffleTable())[16]
{
    // The table is written once and only read afterwards, so readers need no lock.
    std::call_once(shuffleTableBuilt, buildShuffleTable);
    return shuffleTable;
}

int32_t roundRobinRandom()
{
    // xorshift32 advanced with compare-exchange: lock-free, never blocks.
    uint32_t old = randomState.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        // A failed exchange reloads old with the current value, so the step is worked out again
        // from there.
        next = old;
        next ^= next << 13;
        next ^= next >> 17;
        next ^= next << 5;
    } while (!randomState.compare_exchange_weak(old, next, std::memory_order_relaxed));
    // Dropping one bit keeps the result non-negative, so callers can use it with % as an index.
    return static_cast<int32_t>(next >> 1);
}

struct HitVelocity::StateBlock {
    RoundRobinState states[kStatesPerBlock];
    std::atomic<StateBlock*> next{nullptr};
};

HitVelocity::HitVelocity()
{
    // Building the table here keeps that work out of the first pick.
    roundRobinShuffleTable();
}

HitVelocity::~HitVelocity()
{
    // Blocks are freed only here, so record pointers handed out stay valid for the object's
    // lifetime. No pick may still be running.
    StateBlock* block = moreStates_.load();
    while (block) {
        StateBlock* next = block->next.load();
        delete block;
        block = next;
    }
}

SampleWaveform* HitVelocity::getWaveform(int index) const
{
    return waveforms.at<SampleWaveform>(index);
}

void HitVelocity::addWaveform(SampleWaveform* waveform)
{
    waveforms.addObject(waveform, 0);
}

void HitVelocity::removeWaveform(SampleWaveform* waveform)
{
    if (!waveform)
        return;
    bool deleted = false;
    // The same waveform may sit in the list more than once: it is deleted once, but every slot
    // goes. Walking backwards keeps the indexes still to visit unchanged by a removal.
    for (int i = waveforms.count() - 1; i >= 0; --i) {
        if (waveforms.getAt(i) != waveform)
            continue;
        if (!deleted) {
            delete waveform;
            deleted = true;
        }
        waveforms.removeAt(i);
    }
}

void HitVelocity::copyFrom(const HitVelocity& other)
{
    level = other.level;
    minimum = other.minimum;
    maximum = other.maximum;
    // Copies are added to the waveforms already held; round-robin positions are not taken over.
    for (int i = 0; i < other.getWaveformCount(); ++i) {
        SampleWaveform* copy = new SampleWaveform();
        copy->copyFrom(*other.getWaveform(i));
        addWaveform(copy);
    }
}

int HitVelocity::writeXml(XmlElement& element)
{
    return writeXmlWithBase(element, nullptr);
}

int HitVelocity::writeXmlWithBase(XmlElement& element, const char* baseFolder)
{
    element.openTag(className());
    element.writeFloatAttribute("Level", level);
    element.writeIntAttribute("Minimum", minimum);
    element.writeIntAttribute("Maximum", maximum);
    element.endAttributes();
    for (int i = 0; i < getWaveformCount(); ++i)
        getWaveform(i)->writeXmlWithBase(element, baseFolder);
    element.closeTag(className());
    return 1;
}

int HitVelocity::readXml(XmlElement& element)
{
    bool hasLevel = element.getFloatAttribute("Level", level);
    bool hasMinimum = element.getIntAttribute("Minimum", minimum);
    bool hasMaximum = element.getIntAttribute("Maximum", maximum);
    // All three attributes are required; without one the children are not read.
    if (!hasLevel || !hasMinimum || !hasMaximum)
        return 0;
    XmlElement child;
    while (element.nextChild(child)) {
        if (std::strcmp(child.name.text(), "SampleWaveform") != 0)
            continue;
        SampleWaveform* waveform = new SampleWaveform();
        waveform->readXml(child);
        addWaveform(waveform);
    }
    return 1;
}

SampleWaveform* HitVelocity::findWaveformBySequence(int sequence, int wrap) const
{
    int count = getWaveformCount();
    if (wrap && count > 0)
        sequence %= count;
    // The match is on the stored sequence number, not the list index. A gap in the numbering gives
    // null, and the first of two equal numbers wins.
    for (int i = 0; i < count; ++i) {
        SampleWaveform* waveform = getWaveform(i);
        if (waveform->roundRobinSequenceNum == sequence)
            return waveform;
    }
    return nullptr;
}

// ---- round-robin state records ------------------------------------------------

RoundRobinState* HitVelocity::stateAt(int index) const
{
    if (index < kInlineStates)
        return const_cast<RoundRobinState*>(&inlineStates_[index]);
    index -= kInlineStates;
    StateBlock* block = moreStates_.load(std::memory_order_acquire);
    // An index 20 past the inline slots skips one block of 16 and lands on slot 4 of the second.
    // Past the end of the chain the result is null.
    while (block && index >= kStatesPerBlock) {
        block = block->next.load(std::memory_order_acquire);
        index -= kStatesPerBlock;
    }
    return block ? &block->states[index] : nullptr;
}

int HitVelocity::roundRobinStateCapacity() const
{
    return stateCapacity_.load(std::memory_order_acquire);
}

void HitVelocity::reserveRoundRobinStates(int contexts)
{
    std::lock_guard<std::mutex> lock(reserveMutex_);
    // The record a context takes over plus one per context.
    int wanted = contexts + 1;
    // Growth comes in whole blocks: a capacity of 4 and 20 contexts want 21 records, so two blocks
    // bring it to 36. The mutex serves growers only; picks never wait for it.
    while (stateCapacity_.load(std::memory_order_relaxed) < wanted) {
        StateBlock* block = new StateBlock();
        std::atomic<StateBlock*>* link = &moreStates_;
        while (StateBlock* existing = link->load(std::memory_order_relaxed))
            link = &existing->next;
        // The block is linked before the capacity rises, so a thread that sees the new capacity
        // also finds the block.
        link->store(block, std::memory_order_release);
        stateCapacity_.fetch_add(kStatesPerBlock, std::memory_order_release);
    }
}

int HitVelocity::getRoundRobinState(const void* voiceContext, RoundRobinState** outState)
{
    if (outState)
        *outState = nullptr;
    // The flag is tried, not waited for, so a pick cannot stall here. This branch must leave it
    // set, since its holder clears it.
    if (busy_.test_and_set(std::memory_order_acquire)) {
        // Someone else works on the records: use the last one, unclaimed.
        int last = stateCount_.load(std::memory_order_acquire) - 1;
        RoundRobinState* state = stateAt(last);
        if (outState)
            *outState = state;
        return state ? state->position.load(std::memory_order_relaxed) : 0;
    }
    int result = 0;
    if (voiceContext) {
        int count = stateCount_.load(std::memory_order_relaxed);
        RoundRobinState* found = nullptr;
        // The scan stops at the first record that is the context's own or has no owner. An
        // ownerless one is taken over with the position it holds.
        for (int i = 0; i < count && !found; ++i) {
            RoundRobinState* state = stateAt(i);
            const void* owner = state->context.load(std::memory_order_relaxed);
            if (owner == voiceContext) {
                found = state;
            } else if (!owner) {
                state->context.store(voiceContext, std::memory_order_relaxed);
                found = state;
            }
        }
        if (!found && count < roundRobinStateCapacity()) {
            found = stateAt(count);
            found->context.store(voiceContext, std::memory_order_relaxed);
            found->position.store(0, std::memory_order_relaxed);
            // The count is published last, so a thread on the busy branch finds the new record
            // already filled in.
            stateCount_.store(count + 1, std::memory_order_release);
        }
        if (found) {
            if (outState)
                *outState = found;
            result = found->position.load(std::memory_order_relaxed);
        }
        // No room: the context picks as one without a record.
    } else {
        result = stateAt(0)->position.load(std::memory_order_relaxed);
    }
    busy_.clear(std::memory_order_release);
    return result;
}

// ---- picking ----------------------------------------------------------------------

int HitVelocity::countPlayable(int mode3Only) const
{
    int playable = 0;
    for (int i = 0; i < getWaveformCount(); ++i)
        playable += getWaveform(i)->isPlayable(mode3Only) ? 1 : 0;
    return playable;
}

SampleWaveform* HitVelocity::playableAt(int n, int mode3Only) const
{
    for (int i = 0; i < getWaveformCount(); ++i) {
        SampleWaveform* waveform = getWaveform(i);
        // n drops only at playable waveforms: with the first and third of three playable, n = 1
        // gives the third.
        if (waveform->isPlayable(mode3Only) && n-- == 0)
            return waveform;
    }
    return nullptr;
}

SampleWaveform* HitVelocity::getWaveformForSequence(int sequence, int loadedOnly, int mode3Only) const
{
    int count = getWaveformCount();
    if (count == 0)
        return nullptr;
    if (sequence < 0)
        sequence = 0;
    // Sequence numbers come from files: reduced first, so that adding the
    // step cannot overflow.
    sequence %= count;
    if (!loadedOnly)
        return findWaveformBySequence(sequence, 0);
    // With 4 waveforms and sequence 6, the search starts at 2 and tries 2, 3, 0, 1, so a playable
    // waveform numbered in that range is found wherever it lies.
    for (int i = 0; i < count; ++i) {
        SampleWaveform* waveform = findWaveformBySequence((sequence + i) % count, 0);
        if (waveform && waveform->isPlayable(mode3Only))
            return waveform;
    }
    return nullptr;
}

SampleWaveform* HitVelocity::pickShuffledWaveform(int count, int mode3Only)
{
    if (count <= 1) {
        for (int sequence = 0; sequence < getWaveformCount(); ++sequence) {
            SampleWaveform* waveform = findWaveformBySequence(sequence, 0);
            if (waveform && waveform->isPlayable(0))
                return waveform;
        }
        return nullptr;
    }
    const int32_t (*table)[16] = roundRobinShuffleTable();
    // Beyond 16 waveforms only the first 16 playable ones can be drawn by shuffling.
    int limit = count < kShuffleColumns ? count : kShuffleColumns;
    int32_t state = shuffleState_.load(std::memory_order_relaxed);
    int row = state / kShuffleColumns;
    int position = state % kShuffleColumns;
    // Row and position share one atomic so they are read as a pair: 37 means row 2, position 5. A
    // value of -5 gives row 0 but position -5, hence the separate position test.
    if (row < 0 || row >= kShuffleRows || position < 0) {
        row = 0;
        position = 0;
    }
    int accepted = 0;
    // Every row holds 0 and 1, so an entry below the limit comes within two rows.
    for (int step = 0; step < 2 * kShuffleColumns + 1; ++step) {
        if (position > 14) {
            row = roundRobinRandom() % kShuffleRows;
            position = 0;
        } else {
            ++position;
        }
        // Entries at or above the limit are skipped: with a limit of 3, a row starting 7, 2, 9, 0
        // yields 2 and then 0. While the limit stays the same, a whole row yields each number
        // below it once.
        if (table[row][position] < limit) {
            accepted = table[row][position];
            break;
        }
    }
    shuffleState_.store(row * kShuffleColumns + position, std::memory_order_relaxed);
    SampleWaveform* chosen = playableAt(accepted, 0);
    // The accepted number counts playable waveforms in list order, so it is turned into a sequence
    // number first. If fewer are playable than count said, the search starts from 0.
    return getWaveformForSequence(chosen ? chosen->roundRobinSequenceNum : 0, 1, mode3Only);
}

SampleWaveform* HitVelocity::pickWaveform(int mode, int loadedOnly, int advance, int mode3Only,
                                          const void* voiceContext)
{
    int count = getWaveformCount();
    if (count == 0)
        return nullptr;
    RoundRobinState* state = nullptr;
    if (voiceContext)
        getRoundRobinState(voiceContext, &state);
    int position = state ? state->position.load(std::memory_order_relaxed) : 0;
    // Without advance this only reports the current waveform: it may be one that is not playable,
    // and the record stays unchanged.
    if (!advance)
        return findWaveformBySequence(position % count, 0);

    int forced = forcedRoundRobin.load(std::memory_order_relaxed);
    if (forced >= 0) {
        position = forced;
    } else if (mode == 1 || mode == 2) {
        int n = loadedOnly ? countPlayable(mode3Only) : count;
        if (n == 0)
            return nullptr;
        if (n == 1) {
            position = 0;
        } else if (n == 2) {
            // Adding one is enough to alternate. If only 1 and 3 of four are playable, 1 leads to
            // 2 and on to 3, and 3 leads to 4, which wraps to 0 and on to 1.
            position = position + 1;
        } else if (mode == 1 && !loadedOnly) {
            int old = position;
            // A bounded number of draws; the odds of needing the last are nil.
            for (int draw = 0; draw < 64 && position == old; ++draw)
                position = roundRobinRandom() % n;
            if (position == old)
                position = (old + 1) % n;
        } else {
            int old = position;
            // A new row can begin with the number that ended the last one, so a repeat is drawn
            // again. After 17 tries the repeat is accepted.
            for (int draw = 0; draw < 17; ++draw) {
                if (SampleWaveform* shuffled = pickShuffledWaveform(n, mode3Only))
                    position = shuffled->roundRobinSequenceNum;
                if (position != old)
                    break;
            }
        }
    } else if (mode == 3) {
        position = position + 1;
    } else if (mode >= 1000) {
        // The mode itself names the sequence number, capped at 100: 1007 asks for 7, and 1250 asks
        // for 100, which among 12 waveforms becomes 4.
        position = mode - 1000 < 100 ? mode - 1000 : 100;
    } else {
        position = 0;
    }
    SampleWaveform* result = getWaveformForSequence(position, loadedOnly, mode3Only);
    // The number that was found is stored, not the one asked for, so the next pick goes on from
    // what was chosen even when unplayable ones were skipped.
    if (result && state)
        state->position.store(result->roundRobinSequenceNum, std::memory_order_relaxed);
    return result;
}
