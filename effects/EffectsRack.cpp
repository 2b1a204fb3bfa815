/*
 * Runs audio through a chain of slots in order, each unit working in place on the result of the
 * one before, while other threads may swap units and flip switches. A busy flag keeps type changes
 * apart from each other and from resets. Processing takes no lock: it marks its passes, and a type
 * change empties the slot's pointer and waits for a running pass before it deletes a unit or
 * brings back the spare. Switches merely set up a fade; directPath advances it block by block and
 * finally turns the slot off.
 */
#include "EffectsRack.h"

#include "EffectUnit.h"
#include "MemoryUtilities.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Fraction of the remaining distance covered per sample. The distance shrinks as 0.999^n and falls
// below kFadeEnd after about 6905 samples, some 0.16 s at 44100 Hz.
constexpr float kFadeCoefficient = 0.001f;
constexpr float kFadeEnd = 0.001f;
constexpr int kChannelPiece = 128;

// "<first> <second>" into a text of kEffectTextSize bytes, cut to fit.
void joinTexts(char* out, const char* first, const char* second)
{
    // The bound keeps one byte for the terminator, so at most 63 characters are written. The blank
    // is added even when a part is empty.
    size_t n = 0;
    for (const char* part : {first, " ", second})
        for (; *part && n + 1 < size_t(kEffectTextSize); ++part)
            out[n++] = *part;
    out[n] = '\0';
}

} // namespace

const float EffectsRack::kCurrentValue = FLT_MIN;

EffectsRack::EffectsRack(int slots) : slotCount_(std::clamp(slots, 0, kMaxSlots))
{
    workBlock_.init(2);
    workBlock_.frameCount = 32;
    dryBlock_.init(2);
    dryBlock_.frameCount = 32;
    channelBlock_.init(2);
    blockStream.init();
    blockStream.channels = 2;
    // Covers all 8 places, not just slotCount_: these atomics have no initialisers in the class,
    // and before C++20 a default-constructed atomic holds no defined value.
    for (int s = 0; s < kMaxSlots; ++s) {
        units_[s].store(nullptr);
        types_[s].store(0);
        active_[s].store(0);
        fadeTarget_[s].store(0.0f);
        fadeGain_[s].store(0.0f);
        fadeState_[s].store(0);
    }
}

EffectsRack::~EffectsRack()
{
    // Neither takes the busy flag nor waits for a pass, so processing and type changes must have
    // ended before the rack is destroyed.
    for (int s = 0; s < kMaxSlots; ++s) {
        delete units_[s].exchange(nullptr);
        delete spareUnits_[s];
        spareUnits_[s] = nullptr;
    }
    blockStream.release();
}

// ---- type changes

void EffectsRack::acquireBusy()
{
    // The mutex guards just the attempt and is let go during the sleep; on return the caller holds
    // the flag, not the mutex. The flag is not recursive: a holder calling this again would wait
    // forever.
    std::unique_lock<std::mutex> lock(mutex_);
    // An exchange, not a test then a store: the audio thread's reset takes
    // the flag without the mutex.
    while (busy_.exchange(true)) {
        lock.unlock();
        sleepMicroseconds(1000);
        lock.lock();
    }
}

void EffectsRack::releaseBusy() { busy_.store(false); }

// Must come before the first load of a slot pointer and be paired with leaveProcessing on every
// way out, or a waiting type change would never finish. The mark is a flag and not a count, so one
// thread at a time may process.
void EffectsRack::enterProcessing() { inProcess_.store(1); }

void EffectsRack::leaveProcessing()
{
    passes_.fetch_add(1);
    inProcess_.store(0);
}

void EffectsRack::waitForProcessingPass()
{
    // The slot pointer was replaced before this call (sequentially consistent
    // stores and loads on both sides): a pass that starts now sees the new
    // pointer, so only a pass running now may still hold the old one.
    if (!inProcess_.load())
        return;
    // The count ends the wait when the audio thread leaves and enters again between two polls,
    // which would look like one long pass by the flag alone. Called from inside a pass, this would
    // never return.
    const uint32_t pass = passes_.load();
    while (inProcess_.load() && passes_.load() == pass)
        sleepMicroseconds(1000);
}

void EffectsRack::prepareUnit(EffectUnit* unit)
{
    // Tempo and rate come before the reset, so the unit resets with its final settings. A
    // returning spare needs them too, as changes made while it was parked did not reach it.
    unit->setTempo(tempo_.load());
    unit->setSampleRate(sampleRate_);
    unit->reset();
}

bool EffectsRack::setSlotType(int slot, int type)
{
    acquireBusy();
    if (slot < 0 || slot >= slotCount_) {
        releaseBusy();
        return false;
    }
    // A type that needs recreation gets a new unit even if the slot or its spare already has that
    // type.
    const bool recreate = needsRecreate(type) != 0;
    EffectUnit* current = units_[slot].load();
    if (!recreate && type == types_[slot].load()) {
        if (current)
            current->reset();
        releaseBusy();
        return false;
    }
    const int32_t wasActive = active_[slot].load();
    if (!recreate && spareTypes_[slot] == type) {
        // Switching back: the spare returns, the current unit waits in its place.
        EffectUnit* returning = spareUnits_[slot];
        // For types without recreation, setting 5, 7, 5, 9 on an empty slot creates 5, creates 7
        // and parks 5, swaps the two back, then deletes 7, parks 5 and creates 9.
        spareUnits_[slot] = current;
        spareTypes_[slot] = types_[slot].load();
        units_[slot].store(nullptr);
        // The returning unit may have been parked without a wait and still be in use by a running
        // pass, so it must not be configured before that pass ends.
        waitForProcessingPass();
        if (returning)
            prepareUnit(returning);
        types_[slot].store(type);
        // The pointer is published last, when the unit is fully prepared. It is null when the
        // spare stands for type 0.
        units_[slot].store(returning);
    } else {
        EffectUnit* pushedOut = spareUnits_[slot];
        spareUnits_[slot] = current;
        spareTypes_[slot] = types_[slot].load();
        fadeState_[slot].store(0);
        active_[slot].store(0);
        units_[slot].store(nullptr);
        // The unit just parked stays alive, so a running pass may finish with it; the wait is
        // needed only when an older spare is to be deleted.
        if (pushedOut) {
            waitForProcessingPass();
            delete pushedOut;
        }
        EffectUnit* created = createUnit(type);
        if (created)
            prepareUnit(created);
        types_[slot].store(type);
        units_[slot].store(created);
    }
    // The switch survives the change even if the slot is now empty, which is why other methods
    // test the pointer as well as the active flag.
    active_[slot].store(wasActive);
    releaseBusy();
    return true;
}

bool EffectsRack::resume()
{
    {
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        // If the mutex is not obtained, the flag is left untouched. The mutex ends with this
        // scope, while the busy flag stays held for the reset.
        if (!lock.owns_lock() || busy_.exchange(true))
            return false;
    }
    resetUnitsInUse();
    blockStream.fifo.direct = 1;
    releaseBusy();
    return true;
}

bool EffectsRack::resetActiveUnits()
{
    const bool taken = !busy_.exchange(true);
    if (taken) {
        resetUnitsInUse();
        releaseBusy();
    }
    pendingReset.store(1);
    return taken;
}

bool EffectsRack::trySetSlotActive(int slot, bool on)
{
    if (busy_.exchange(true))
        return false;
    // The answer true means the flag was free, not that anything changed: the call may still
    // ignore a bad slot or a switch already in that position.
    setSlotActive(slot, on);
    releaseBusy();
    return true;
}

void EffectsRack::resetUnitsInUse()
{
    for (int s = 0; s < slotCount_; ++s) {
        EffectUnit* unit = units_[s].load();
        if (unit && active_[s].load())
            unit->reset();
    }
}

// ---- switches, tempo, rate, parameters

void EffectsRack::setSlotActive(int slot, bool on)
{
    if (slot < 0 || slot >= slotCount_)
        return;
    EffectUnit* unit = units_[slot].load();
    if (!unit) {
        fadeState_[slot].store(0);
        active_[slot].store(0);
        return;
    }
    if (on) {
        // Already on or fading in, so the fade is not restarted. Fade state 1 is fading out, 2
        // fading in and 0 no fade.
        if (active_[slot].load() && fadeState_[slot].load() != 1)
            return;
        active_[slot].store(1);
        fadeTarget_[slot].store(1.0f);
        fadeGain_[slot].store(0.0f);
        fadeState_[slot].store(2);
        // setTempo skips inactive units, so the unit catches up here.
        unit->setTempo(tempo_.load());
    } else {
        if (!active_[slot].load()) {
            fadeState_[slot].store(0);
            return;
        }
        if (fadeState_[slot].load() == 1)
            return;
        // Target and gain are stored before the state because directPath looks at the state first
        // and then reads both. The slot stays active, so the unit keeps sounding until directPath
        // ends the fade.
        fadeTarget_[slot].store(0.0f);
        fadeGain_[slot].store(1.0f);
        fadeState_[slot].store(1);
    }
}

void EffectsRack::setTempo(float bpm)
{
    // Measured against the last accepted tempo, so small steps add up until they pass the
    // threshold.
    if (std::fabs(bpm - tempo_.load()) < 0.001f)
        return;
    tempo_.store(bpm);
    for (int s = 0; s < slotCount_; ++s) {
        EffectUnit* unit = units_[s].load();
        if (unit && active_[s].load())
            unit->setTempo(bpm);
    }
}

void EffectsRack::setSampleRate(float rate)
{
    for (int s = 0; s < slotCount_; ++s)
        if (EffectUnit* unit = units_[s].load())
            unit->setSampleRate(rate);
    sampleRate_ = rate;
}

void EffectsRack::setUnitParameter(int slot, int index, float value)
{
    EffectUnit* unit = getUnit(slot);
    if (unit && index >= 0 && index < unit->numParams)
        unit->setParameter(index, value);
}

// ---- queries and texts

EffectUnit* EffectsRack::getUnit(int slot) const
{
    return slot >= 0 && slot < slotCount_ ? units_[slot].load() : nullptr;
}

int EffectsRack::getType(int slot) const { return slot >= 0 && slot < slotCount_ ? types_[slot].load() : 0; }

int EffectsRack::getSpareType(int slot) const { return slot >= 0 && slot < slotCount_ ? spareTypes_[slot] : 0; }

EffectUnit* EffectsRack::getSpareUnit(int slot) const
{
    return slot >= 0 && slot < slotCount_ ? spareUnits_[slot] : nullptr;
}

bool EffectsRack::isActive(int slot) const { return slot >= 0 && slot < slotCount_ && active_[slot].load() != 0; }

int EffectsRack::fadeState(int slot) const { return slot >= 0 && slot < slotCount_ ? fadeState_[slot].load() : 0; }

float EffectsRack::fadeGain(int slot) const
{
    return slot >= 0 && slot < slotCount_ ? fadeGain_[slot].load() : 0.0f;
}

void EffectsRack::getParameterDisplay(int slot, int index, char* text, float value)
{
    text[0] = '\0';
    EffectUnit* unit = getUnit(slot);
    if (!unit)
        return;
    char display[kEffectTextSize] = "";
    if (value == kCurrentValue) {
        unit->getParameterDisplay(index, display, kCurrentValue);
    } else {
        // Read before the trial value goes in, so that the last call can put it back. The unit's
        // setParameter runs twice for such a text.
        const float saved = unit->getParameter(index);
        unit->setParameter(index, value);
        unit->getParameterDisplay(index, display, kCurrentValue);
        unit->setParameter(index, saved);
    }
    char label[kEffectTextSize] = "";
    unit->getParameterLabel(index, label);
    joinTexts(text, display, label);
}

void EffectsRack::getUnitOrParameterName(int slot, int index, char* text)
{
    text[0] = '\0';
    EffectUnit* unit = getUnit(slot);
    if (!unit)
        return;
    if (index < 0)
        unit->getEffectName(text);
    else
        unit->getParameterName(index, text);
}

void EffectsRack::getParameterText(int rackIndex, char* text, float value)
{
    const int k = rackIndex % kParametersPerSlot;
    // Leaves text untouched for the type and the switch. Index 19 is slot 1, k = 2, hence unit
    // parameter 0; index 17 has k = 0 and returns.
    if (rackIndex < 0 || k < 2)
        return;
    const int slot = rackIndex / kParametersPerSlot;
    char name[kEffectTextSize] = "";
    getUnitOrParameterName(slot, k - 2, name);
    char display[kEffectTextSize];
    getParameterDisplay(slot, k - 2, display, value);
    joinTexts(text, display, name);
}

int EffectsRack::getMaxTailKind() const
{
    int kind = 0;
    for (int s = 0; s < slotCount_; ++s) {
        EffectUnit* unit = units_[s].load();
        if (unit && active_[s].load())
            kind = std::max(kind, unit->getTailKind());
    }
    return kind;
}

bool EffectsRack::isEmpty() const
{
    for (int s = 0; s < slotCount_; ++s)
        if (units_[s].load())
            return false;
    return true;
}

bool EffectsRack::hasActiveUnit() const
{
    for (int s = 0; s < slotCount_; ++s)
        if (units_[s].load() && active_[s].load())
            return true;
    return false;
}

// ---- processing

bool EffectsRack::unitsRun(int mode) const
{
    // The largest tail decides for the whole chain: one active unit with tail kind 2 keeps all
    // active units running in any mode, while kind 1 does so just in mode 0.
    const int tail = getMaxTailKind();
    return mode == 1 || tail == 2 || (mode == 0 && tail == 1);
}

void EffectsRack::directPath(AudioBlock& block, int mode, bool fades, const int* enabled)
{
    const bool run = unitsRun(mode);
    for (int s = 0; s < slotCount_; ++s) {
        EffectUnit* unit = units_[s].load();
        if (!unit || (enabled && !enabled[s]))
            continue;
        // One local copy serves both halves of the loop, so the mix below runs only if the dry
        // copy was taken, even if another thread changes the state in between.
        int state = fades ? fadeState_[s].load() : 0;
        if (state != 0) {
            const float target = fadeTarget_[s].load();
            if (std::fabs(target - fadeGain_[s].load()) < kFadeEnd) {
                // A finished fade-out is what really switches the slot off; the active test below
                // then skips it. The reset clears the unit for its next use.
                if (target == 0.0f) {
                    active_[s].store(0);
                    unit->reset();
                }
                fadeState_[s].store(0);
                state = 0;
            } else {
                // Must precede processBlock, which overwrites the block in place.
                dryBlock_.copyFrom(block);
            }
        }
        if (!active_[s].load())
            continue;
        if (run)
            unit->processBlock(block);
        if (state != 0) {
            const float target = fadeTarget_[s].load();
            const float g0 = fadeGain_[s].load();
            float g1 = g0;
            // Steps the gain sample by sample to find where this block ends: a fade-in from 0
            // reaches about 0.0315 after 32 frames. Wet and dry gains add up to 1, so the block
            // passes at its own level if the units did not run.
            for (uint32_t i = 0; i < block.frameCount; ++i)
                g1 += (target - g1) * kFadeCoefficient;
            block.rampGain(g0, g1);
            dryBlock_.rampGain(1.0f - g0, 1.0f - g1);
            block.add(dryBlock_);
            fadeGain_[s].store(g1);
        }
    }
}

void EffectsRack::process(AudioBlock& block, int mode)
{
    enterProcessing();
    if (!bufferedPath) {
        directPath(block, mode, true, nullptr);
    } else {
        float* channels[2] = {block.channel(0), block.channel(1)};
        // The same arrays serve as input and output. Each turn handles one block of 32 samples,
        // the size both copies below rely on.
        for (bool ready = blockStream.begin(channels, channels, int(block.frameCount)); ready;
             ready = blockStream.next()) {
            for (int c = 0; c < 2; ++c)
                std::memcpy(workBlock_.channels[c], blockStream.inputBlock(c), 32 * sizeof(float));
            workBlock_.frameCount = 32;
            directPath(workBlock_, mode, true, nullptr);
            for (int c = 0; c < 2; ++c)
                std::memcpy(blockStream.outputBlock(c), workBlock_.channels[c], 32 * sizeof(float));
        }
    }
    leaveProcessing();
}

void EffectsRack::processChannels(float* left, float* right, int frames, int mode)
{
    enterProcessing();
    for (int done = 0; done < frames; done += kChannelPiece) {
        const int n = std::min(kChannelPiece, frames - done);
        const float* sources[2] = {left + done, right + done};
        channelBlock_.setFromChannels(sources, 2, unsigned(n));
        // Without fades the fade state is neither read nor advanced, so a slot fading out still
        // counts as active at full level.
        directPath(channelBlock_, mode, false, nullptr);
        std::memcpy(left + done, channelBlock_.channels[0], sizeof(float) * size_t(n));
        std::memcpy(right + done, channelBlock_.channels[1], sizeof(float) * size_t(n));
    }
    leaveProcessing();
}

void EffectsRack::processSelected(const int* enabled, AudioBlock& block, int mode)
{
    enterProcessing();
    // enabled needs slotCount_ entries, and a slot must also be active to run; a null pointer
    // would select all slots.
    directPath(block, mode, false, enabled);
    leaveProcessing();
}
