#pragma once
// A rack whose slots take turns by a step pattern that follows the song
// position: the slots the current step names process the signal; the other
// active slots process silence, so that their tails ring on, and that is
// added. (Its stored state is RackSequencerState.)
#include "EffectsRack.h"
#include "RackSequencerState.h"

class AudioBlockList;

class SequencedEffectsRack : public EffectsRack, public RackSequencerState {
public:
    static constexpr int kPatternSteps = 33;

    SequencedEffectsRack(int slots);
    ~SequencedEffectsRack() override;

    // As the rack's, and recorded in the state.
    void setTempo(float bpm) override;
    // Empties every slot and the pattern.
    void clearAll();
    // position in beats. Allocates when the silent list has to grow.
    void processSequenced(AudioBlockList& blocks, float position, float bpm);
    // The slots the step at the position enables (entries 0 or 1).
    void enabledSlots(float position, int enabled[kMaxSlots]) const;

private:
    AudioBlockList* silent_;
};
