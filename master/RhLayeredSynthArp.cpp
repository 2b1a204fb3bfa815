// Where the layered synth's note path reaches the arpeggiator: its reset at a
// played note, the pattern its voice's groove player plays, the restart by
// "ArpReset", the modulated length and swing, and the notes it reads.
#include "RhLayeredSynth.h"

#include "Arpeggiator.h"
#include "EngineEventQueue.h"
#include "GroovePlayer.h"
#include "LayeredSynthVoice.h"
#include "VoiceBase.h"
#include "VoicePool.h"
#include "VstEventRecords.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kSynthVoicePoolIndex = 1;

} // namespace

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

// ---- the clock and its notes, frame by frame

void RhLayeredSynth::scheduleArpNote(int note, int velocityA, int velocityB, int length, int delay)
{
    const float mix = stored(kArpVelocityMix);
    const int velocity = static_cast<int>(static_cast<float>(velocityB) * mix + (1.0f - mix) * velocityA);
    const int channel = midiChannel() & 0x0F;
    const int frame = std::max(arpClockFrame_, 0) + std::max(delay, 0);
    if (!arpSchedule_.add(frame, 0x90 | channel, note, std::clamp(velocity, 0, 127)))
        return;
    const float gate = clampedValue(arpValues_[0]);
    arpSchedule_.add(frame + static_cast<int>(gate * static_cast<float>(std::max(length, 0))), 0x80 | channel, note,
                     0);
}

void RhLayeredSynth::runArpClocks(int frames)
{
    if (arpVoiceMayRun_) {
        bool found = false;
        VoiceBase* head = activeVoiceHead_.get();
        for (VoiceBase* voice = head->next; voice != head; voice = voice->next) {
            LayeredSynthVoice* lv = layeredVoice(voice);
            if (lv != nullptr && lv->mode() == LayeredSynthVoice::kArpeggiator) {
                lv->runClock(frames, &arpClockFrame_);
                found = true;
            }
        }
        arpVoiceMayRun_ = found;
    }
    arpClockFrame_ = -1;
}

void RhLayeredSynth::playDueArpNotes(int frames)
{
    // Switched off, the arpeggiator starts nothing more; its notes still end.
    const bool on = stored(kArpOnOff) > 0.01f;
    bool started = false;
    ArpScheduledNote due;
    while (arpSchedule_.takeDue(frames, due)) {
        const bool noteOn = (due.status & 0xF0) == 0x90 && due.velocity > 0;
        if (noteOn && !on)
            continue;
        VstMidiEvent event;
        std::memset(&event, 0, sizeof event);
        event.type = kVstMidiEventType;
        event.byteSize = sizeof(VstMidiEvent);
        event.deltaFrames = due.frame;
        event.midiData[0] = static_cast<char>(due.status);
        event.midiData[1] = static_cast<char>(due.note);
        event.midiData[2] = static_cast<char>(due.velocity);
        event.reserved2 = static_cast<char>(kArpeggiatorTag);
        if (handleEvent(reinterpret_cast<VstEvent*>(&event), 0) && noteOn)
            started = true;
    }
    arpSchedule_.advance(frames);
    if (started)
        notesStarted(-1);
}

void RhLayeredSynth::prepareArpPlayers(const Loop& pattern)
{
    VoicePool& pool = voicePool(kSynthVoicePoolIndex);
    for (int p = 0; p < VoicePool::kPlaces; ++p) {
        auto* lv = dynamic_cast<LayeredSynthVoice*>(static_cast<VoiceBase*>(pool.objectAt(p)));
        if (lv != nullptr && lv->groovePlayerBuilt())
            lv->groovePlayer()->prepareLoop(pattern);
    }
}
