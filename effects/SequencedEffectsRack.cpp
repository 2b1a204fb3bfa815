/*
 * Runs a signal through the rack's slots while a step pattern decides which of them hear it. The
 * constructor fills the pattern, enabledSlots turns a song position into one flag per slot, and
 * processSequenced uses the flags to send each active unit either the real blocks or the silent
 * list. Within each list the units work in series, in slot order.
 */
#include "SequencedEffectsRack.h"

#include "AudioBlock.h"
#include "EffectUnit.h"
#include "NoteNames.h"

#include <algorithm>
#include <cmath>

SequencedEffectsRack::SequencedEffectsRack(int slots) : EffectsRack(slots), silent_(new AudioBlockList)
{
    pattern.reset(1);
    pattern.removeStep(0);
    const int ticks = int(ticksPerBeat);
    for (int n = 0; n < kPatternSteps; ++n) {
        SliceSequenceStep step;
        const int begin = n * ticks;
        // Each step lasts one beat and the slots follow in rotation. The last step ends at 0, so
        // no tick falls inside it.
        step.init(begin, n == kPatternSteps - 1 ? 0 : begin + ticks, n % kMaxSlots, 127, -1);
        pattern.appendStep(&step);
    }
}

SequencedEffectsRack::~SequencedEffectsRack() { delete silent_; }

void SequencedEffectsRack::setTempo(float bpm)
{
    EffectsRack::setTempo(bpm);
    lastTempo = bpm;
}

void SequencedEffectsRack::clearAll()
{
    for (int s = 0; s < kMaxSlots; ++s)
        setSlotType(s, 0);
    pattern.reset(1);
    pattern.removeStep(0);
}

void SequencedEffectsRack::enabledSlots(float position, int enabled[kMaxSlots]) const
{
    std::fill(enabled, enabled + kMaxSlots, 0);
    const double length = double(steps) * double(noteDivisionInBeats(clockIndex));
    // Wraps the position into the pattern; a negative one stays negative after fmod and matches no
    // step that begins at 0 or later.
    const double p = length > 0.0 ? std::fmod(double(position), length) : 0.0;
    const int tick = int(p * double(ticksPerBeat));
    for (int i = 0; i < pattern.count(); ++i) {
        const SliceSequenceStep* step = pattern.stepAt(i);
        if (step->begin <= tick && tick < step->end)
            enabled[std::clamp(step->sliceIndex, 0, kMaxSlots - 1)] = 1;
    }
}

void SequencedEffectsRack::processSequenced(AudioBlockList& blocks, float position, float bpm)
{
    setTempo(bpm);
    int enabled[kMaxSlots];
    enabledSlots(position, enabled);
    enterProcessing();
    const int count = blocks.activeBlockCount();
    silent_->setLength(unsigned(count) * kAudioBlockFrames);
    for (int s = 0; s < slotCount(); ++s) {
        EffectUnit* unit = getUnit(s);
        if (!unit || !isActive(s))
            continue;
        AudioBlockList& target = enabled[s] ? blocks : *silent_;
        for (int b = 0; b < count; ++b)
            if (AudioBlock* block = target.blockAt(b))
                unit->processBlock(*block);
    }
    // Added after the loop, so the ringing tails do not pass through the enabled units.
    blocks.addFrom(*silent_);
    leaveProcessing();
}
