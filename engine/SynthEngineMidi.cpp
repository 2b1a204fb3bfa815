// How a part answers the MIDI events its queue hands it inside render: notes
// (with latch, glide and legato on release), polyphonic pressure, the level,
// sustain and all-notes-off controllers, program changes and pitch bend; and
// the audition note, which only queues events.
#include "SynthEngine.h"

#include "ControllerSources.h"
#include "EngineEventQueue.h"
#include "ModControllerMap.h"
#include "PartParameterLayout.h"
#include "SynthVoice.h"
#include "TuningTable.h"
#include "ValueConversions.h"
#include "VoiceBase.h"
#include "VstEventRecords.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float kSwitchThreshold = 0.01f;
constexpr int kSustainOutput = 6;
constexpr int kRetriggerParameter = 2521;
constexpr int kBendUpParameter = 2508;
constexpr int kBendDownParameter = 2509;
// Offset of reserved2, the last byte of a VstMidiEvent, where playPreviewNote puts its tag.
constexpr int kTagByte = 31;

bool isPlayedOrPreview(int tag)
{
    return tag == SynthEngine::kPlayedTag || tag == SynthEngine::kPreviewTag;
}

} // namespace

int SynthEngine::handleEvent(VstEvent* event, int lateness)
{
    if (event == nullptr)
        return 0;
    return processMidiEvent(event, lateness, std::max(event->deltaFrames, 0));
}

int SynthEngine::processMidiEvent(VstEvent* event, int lateness, int offset)
{
    (void)lateness;
    if (event == nullptr || event->type != kVstMidiEventType)
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(event);
    const int s = bytes[24] & 0xF0;
    const int k = bytes[25] & 0x7F;
    int v = bytes[26] & 0x7F;
    const int tag = bytes[kTagByte];
    // A note-off drops its release velocity, so 0x80 and a 0x90 with velocity 0 take the same path
    // below.
    if (s == 0x80)
        v = 0;
    // Runs ahead of the switch, so the controller sources also hear the key-ups that the latch
    // swallows.
    controllerSources_->applyMidi(*controllerMap_, s, k, v, -1);
    VoiceBase* head = activeVoiceHead_.get();

    switch (s) {
    case 0x80:
    case 0x90: {
        bool release = false;
        // With latch on, key-ups of played and preview notes do nothing, and a second press ends
        // the note. Press 60 while no voice holds it and a voice starts; let go and the call
        // returns at once; press 60 again and release becomes true, so no voice starts and control
        // drops to the release loop below although v is above 0.
        if (latch_) {
            if (v == 0 && isPlayedOrPreview(tag))
                return 1;
            if (isPlayedOrPreview(tag)) {
                for (VoiceBase* voice = head->next; voice != head && !release; voice = voice->next) {
                    if (!isPlayedOrPreview(voiceTag(voice)))
                        continue;
                    if (voice->note == k && !voice->releaseOffsetSet) {
                        setVoiceDamperMode(voice, 0);
                        release = true;
                    } else if (releaseVoiceKey(voice, k, nullptr, 0)) {
                        release = true;
                    }
                }
            }
        }
        if (!release && v > 0) {
            noteActivity_.store(1, std::memory_order_release);
            // A fixed velocity counts only from 1 to 127; another value, such as 0, leaves the
            // played one. The controller sources have already received the played velocity.
            const int fixed = fixedVelocity_.load(std::memory_order_relaxed);
            const int velocity = fixed >= 1 && fixed <= 127 ? fixed : v;
            startVoice(k, velocity, offset, tag);
            return 1;
        }
        int32_t glide[2] = {};
        for (int o = 0; o < kLayerCount; ++o)
            glide[o] = layerGlideFrames(std::clamp(layerOfVoiceOutput(k, o), 0, kLayerCount - 1));
        const bool mono = isMono();
        const int legato = mono && stored(kRetriggerParameter) <= kSwitchThreshold ? 1 : 0;
        for (VoiceBase* voice = head->next; voice != head;) {
            // Read before a release, so the walk can go on if this voice leaves the ring.
            VoiceBase* next = voice->next;
            // In mono mode each voice is told of the key-up, since its current note may not be the
            // key let go.
            if (tag == kPlayedTag && (mono || voice->note == k))
                releaseVoiceKey(voice, k, glide, legato);
            const int voiceSource = voiceTag(voice);
            if (voiceSource == kPlayedTag) {
                // A played voice ends when no key holds it any more, whatever its note. A voice
                // with another tag must match both the note and the tag of the event.
                if (voiceHasNoHeldKeys(voice))
                    releaseVoice(voice, offset);
            } else if (voice->note == k && voiceSource == tag) {
                releaseVoice(voice, offset);
            }
            voice = next;
        }
        publishActiveVoices();
        return 1;
    }
    case 0xA0:
        // Polyphonic pressure is passed on as channel pressure (0xD0), aimed at the slot of each
        // voice on this note.
        for (VoiceBase* voice = head->next; voice != head; voice = voice->next)
            if (voice->note == k)
                controllerSources_->applyMidi(*controllerMap_, 0xD0, v, 0, voiceSlot(voice));
        return 1;
    case 0xB0:
        if (k == 11) {
            outputLevel_ = static_cast<float>(v) / 127.0f;
        } else if (k == 64) {
            controllerSources_->outputs[kSustainOutput].setValue(-1, static_cast<float>(v) / 127.0f);
            if (sustainEnabled()) {
                // Down starts at 64. Only a change of state reaches onSustainPedal: the values 80,
                // 100, 20 give one press and one release.
                const bool down = v > 63;
                if (!down && sustainPedalDown_) {
                    sustainPedalDown_ = 0;
                    onSustainPedal(0, offset);
                } else if (down && !sustainPedalDown_) {
                    sustainPedalDown_ = 1;
                    onSustainPedal(1, offset);
                }
            }
        } else if (k == 120 || k == 123) {
            // All notes off leaves what the pedal holds; all sound off
            // releases those notes too, quickly.
            for (VoiceBase* voice = head->next; voice != head; voice = voice->next) {
                if (k == 120)
                    voice->released = 1;
                voice->noteOff(offset);
            }
        }
        return 1;
    case 0xC0:
        if (k < getProgramCount())
            selectProgramByEvent(k);
        notifyHost();
        return 1;
    case 0xE0:
        setPitchBend(k, v);
        return 1;
    default:
        return 1;
    }
}

void SynthEngine::setPitchBend(int low, int high)
{
    // The 14-bit value is centred on 8192 and scaled to run from -1 to just under 1. With high 96
    // and low 0, b is 0.5; a range of 3 then gives x = 1.5, so n = 61 with the fraction 0.5. High
    // 32 mirrors this to n = 59 and -0.5.
    const double b = (static_cast<double>(low) + 128.0 * high - 8192.0) * 2.0 / 16384.0;
    playbackRatio_ = 1.0;
    int n = 60;
    float cents = 0.0f;
    if (b > 0.0) {
        const double x = b * parameterValueToIndex(stored(kBendUpParameter));
        n = 60 + static_cast<int>(x);
        cents = static_cast<float>(x - static_cast<int>(x));
    } else {
        const double x = -b * parameterValueToIndex(stored(kBendDownParameter));
        n = 60 - static_cast<int>(x);
        cents = -static_cast<float>(x - static_cast<int>(x));
    }
    // Both notes go through the tuning table, so the bend follows the scale's own steps around
    // note 60. At the centre they are the same note and the ratio is 1.
    playbackRatio_ = static_cast<double>(tuning_->noteFrequency(n, cents, 440.0f)) /
                     static_cast<double>(tuning_->noteFrequency(60, 0.0f, 440.0f));
    VoiceBase* head = activeVoiceHead_.get();
    for (VoiceBase* voice = head->next; voice != head; voice = voice->next)
        setVoicePlaybackRatioOf(voice, static_cast<float>(playbackRatio_));
}

void SynthEngine::playPreviewNote(int key, int mode, int length, int velocity)
{
    if (key < 0)
        key = defaultAuditionKey();
    key = std::min(key, 127);
    VstMidiEvent event;
    std::memset(&event, 0, sizeof event);
    event.type = kVstMidiEventType;
    event.byteSize = sizeof(VstMidiEvent);
    const int channel = midiChannel_ & 0x0F;
    event.midiData[0] = static_cast<char>(0x90 | channel);
    event.midiData[1] = static_cast<char>(key);
    event.midiData[2] = static_cast<char>(std::clamp(velocity, 0, 127));
    event.reserved2 = static_cast<char>(kPreviewTag);
    EngineEventQueue& queue = eventQueue();
    // Drops what an earlier audition of this key still has queued; its waiting note-off would
    // otherwise cut the new note short.
    queue.removeMatching(key, kPreviewTag, 0x90 | channel);
    queue.removeMatching(key, kPreviewTag, 0x80 | channel);
    // Copied from the note-on to keep its key and tag, which processMidiEvent compares before it
    // releases the voice.
    VstMidiEvent off = event;
    off.midiData[0] = static_cast<char>(0x80 | channel);
    if (mode == 2) {
        queue.push(&off, 0, this);
        return;
    }
    queue.push(&event, 0, this);
    if (mode == 1)
        return;
    // A length counts frames. A negative one selects the default, which is in seconds: 0.5 at
    // 48000 Hz would give 24000 frames.
    const int due = length >= 0 ? length : static_cast<int>(defaultAuditionLength() * getSampleRate());
    queue.push(&off, due, this);
}
