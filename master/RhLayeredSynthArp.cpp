// Where the layered synth's note path reaches the arpeggiator: its reset at a
// played note, the pattern its voice's groove player plays, the restart by
// "ArpReset", the modulated length and swing, and the notes it reads.
#include "RhLayeredSynth.h"

#include "Arpeggiator.h"
#include "GroovePlayer.h"
#include "LayeredSynthVoice.h"
#include "VoiceBase.h"

void RhLayeredSynth::resetArpeggiator()
{
    arpeggiator_->reset();
}

void RhLayeredSynth::startArpeggiatorPattern(GroovePlayer& player, int phaseOffset)
{
    // The voice joins the active list only after its start: until then the
    // clock is found through startingArpPlayer_.
    arpPhaseOffset_ = phaseOffset;
    startingArpPlayer_ = &player;
    arpeggiator_->start();
    startingArpPlayer_ = nullptr;
}

void RhLayeredSynth::restartArpeggiator()
{
    arpeggiator_->start();
}

void RhLayeredSynth::arpLengthChanged()
{
    // The gate is read at every step through the modulated value; the
    // clock is handed the pattern again so a step under way takes it.
    arpeggiator_->updateClock(false);
}

void RhLayeredSynth::arpSwingChanged()
{
    arpeggiator_->updateClock(false);
}

int RhLayeredSynth::samplesToNextArpStep()
{
    if (!(stored(kArpOnOff) > 0.01f))
        return -1;
    GroovePlayer* player = findArpVoicePlayer();
    return player != nullptr ? player->countdown() : -1;
}

int RhLayeredSynth::collectSoundingNotes(int32_t* pairs, int capacity)
{
    int n = 0;
    VoiceBase* head = activeVoiceHead_.get();
    for (VoiceBase* voice = head->next; voice != head && n < capacity; voice = voice->next) {
        if (isVoiceReleased(voice) || voice->note > 127)
            continue;
        pairs[2 * n] = voice->note;
        pairs[2 * n + 1] = voice->keyValue;
        ++n;
    }
    return n;
}

void RhLayeredSynth::clearBendCurve(float startValue)
{
    bendPoints_.clear();
    setBendPosition(startValue);
}
