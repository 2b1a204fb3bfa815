// Recording what the arpeggiator plays into a Standard MIDI file.
//
// Notes and bends arrive on the audio thread: they go into an event buffer
// sized when the recording is armed (events beyond it are dropped and
// counted). Messages raised there wait in a bit set; the editor's poll on the
// main thread delivers them, builds the file, sorts it and writes it.
#include "Arpeggiator.h"

#include "Midi_NEW_File.h"
#include "Timers.h"
#include "ValueConversions.h"
#include "WellKnownFolders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

std::atomic<int> gRecordingCounter{0};

enum : int {
    kPostRunning = 1,
    kPostNoNotes = 2,
    kPostFinished = 4,
    kPostBendTooLarge = 8,
};

int toTick(double value) { return value <= 0.0 ? 0 : static_cast<int>(value + 0.5); }

int bendTo14Bits(double b)
{
    const double scaled = (b + 1.0) * 8192.0 + 0.5;
    return scaled <= 0.0 ? 0 : (scaled >= 16383.0 ? 16383 : static_cast<int>(scaled));
}

} // namespace

int Arpeggiator::recordingCounter() { return gRecordingCounter.load(); }

void Arpeggiator::buildRecordingName(SimpleString& out)
{
    SimpleString patch;
    host_->patchName(patch);
    SimpleString date;
    currentTimestamp(date, 0);
    out.assign("Arp_");
    out.append(patch);
    out.appendFormat("_%s_%03d", date.text(), gRecordingCounter.load());
}

float Arpeggiator::ticksPerQuarterRounded() { return std::floor(getTicksPerQuarter() + 0.5f); }

void Arpeggiator::startRecording(ArpRecordingListener* listener, int bars)
{
    if (!(host_->arpParameter(kArpOnOff) > 0.01f)) {
        if (listener)
            listener->recordingMessage("Cannot record: Arp is Off.");
        return;
    }
    // Whatever was armed before is given up first, so the audio thread
    // appends nothing while the buffer is replaced.
    recordState_.store(kRecordIdle);
    writePending_.store(0);
    listener_ = listener;
    ++gRecordingCounter;
    buildRecordingName(recordName_);
    bars_ = std::max(1, bars);

    // Room for the events: every step of the recording may start a chord of
    // 14 notes divided in 4 (two events each), and slides add ramps.
    const float stepBeats = std::max(getClockBeats(), 1.0f / 64.0f);
    const int steps = static_cast<int>(static_cast<float>(bars_) * 4.0f / stepBeats) + 2;
    const int wanted = std::clamp(steps * 160, 1024, 1 << 22);
    if (wanted > recordCapacity_) {
        RecordedEvent* fresh = new RecordedEvent[static_cast<size_t>(wanted)];
        host_->lockEngine();
        RecordedEvent* old = recordEvents_;
        recordEvents_ = fresh;
        recordCapacity_ = wanted;
        host_->unlockEngine();
        delete[] old;
    }
    recordCount_.store(0);
    droppedEvents_ = 0;
    noteCount_ = 0;
    lastBend_ = 0.0;
    lastBendTick_ = 0;
    recordTicksPerQuarter_ = ticksPerQuarterRounded();
    recordTempo_ = host_->arpTempo();
    startBeat_ = -1.0f;
    endBeat_ = -1.0f;
    recordPath_.assign("");
    recordState_.store(kRecordWaiting);
    if (listener_) {
        listener_->recordingMessage("Waiting for notes ...");
        listener_->recordingFileName(recordName_.text());
        listener_->recordingStateChanged(kRecordWaiting);
    }
}

void Arpeggiator::updateRecording(int firstNote, float positionBeats)
{
    const int state = recordState_.load();
    if (firstNote && state == kRecordWaiting) {
        startBeat_ = positionBeats;
        endBeat_ = positionBeats + static_cast<float>(bars_) * 4.0f;
        recordState_.store(kRecordRunning);
        writePending_.fetch_or(kPostRunning);
        return;
    }
    if (state == kRecordRunning && positionBeats > endBeat_) {
        if (noteCount_ == 0) {
            recordState_.store(kRecordIdle);
            writePending_.fetch_or(kPostNoNotes);
        } else {
            recordState_.store(kRecordFinished);
            writePending_.fetch_or(kPostFinished);
        }
    }
}

bool Arpeggiator::appendRecordEvent(int tick, int kind, int key, int value)
{
    const int index = recordCount_.load(std::memory_order_relaxed);
    if (recordEvents_ == nullptr || index >= recordCapacity_) {
        ++droppedEvents_;
        return false;
    }
    recordEvents_[index] = RecordedEvent{tick, kind, key, value};
    recordCount_.store(index + 1, std::memory_order_release);
    return true;
}

void Arpeggiator::recordNote(int note, int stepVelocity, int playedVelocity, int lengthSamples, int delaySamples)
{
    const int state = recordState_.load();
    if (state != kRecordWaiting && state != kRecordRunning)
        return;
    const float sampleRate = host_->arpSampleRate();
    if (!(sampleRate > 0.0f))
        return;
    const float tempoValue = host_->arpTempo();
    const float beatsPerSample = tempoValue / 60.0f / sampleRate;
    const float l = host_->arpSongPosition() + static_cast<float>(delaySamples) * beatsPerSample;
    updateRecording(1, l);
    if (recordState_.load() != kRecordRunning)
        return;
    if (l >= endBeat_) {
        updateRecording(0, l);
        return;
    }
    float t = static_cast<float>(lengthSamples) * beatsPerSample;
    if (!(t > 0.0001f))
        return;
    float m = l - startBeat_;
    if (lateTrigger_) {
        const float earlier = previousNoteStart_ - startBeat_;
        t += m - earlier;
        m = earlier;
    } else {
        previousNoteStart_ = l;
    }
    const float gate = std::clamp(host_->arpModulatedGate(), 0.0f, 1.0f);
    float v = m + std::max(gate * t, 0.01f);
    const float length = static_cast<float>(bars_) * 4.0f;
    if (v >= length) {
        v = length - 0.0001f;
        if (v - m < 0.01f)
            return;
    }
    const float mix = host_->arpParameter(kArpVelMix);
    const int velocity = static_cast<int>(static_cast<float>(playedVelocity) * mix
                                          + static_cast<float>(stepVelocity) * (1.0f - mix));
    ++noteCount_;
    appendRecordEvent(toTick(static_cast<double>(m) * recordTicksPerQuarter_), 0, note, velocity);
    appendRecordEvent(toTick(static_cast<double>(v) * recordTicksPerQuarter_), 1, note, 0);
}

void Arpeggiator::recordBendValue(float tick, double bend)
{
    appendRecordEvent(toTick(tick), 2, 0, bendTo14Bits(bend));
}

void Arpeggiator::recordBend(int jump, float delaySamples, float value)
{
    const int state = recordState_.load();
    if ((state != kRecordWaiting && state != kRecordRunning) || startBeat_ < 0.0f)
        return;
    const float sampleRate = host_->arpSampleRate();
    if (!(sampleRate > 0.0f))
        return;
    const double tempoValue = host_->arpTempo();
    const double t = recordTicksPerQuarter_
        * (delaySamples / sampleRate * tempoValue / 60.0 + (host_->arpSongPosition() - startBeat_));
    double b = (static_cast<double>(value) - 8192.0) / 8192.0;
    if (std::fabs(b) > 1.0) {
        writePending_.fetch_or(kPostBendTooLarge);
        b = std::clamp(b, -1.0, 1.0);
    }
    const double difference = b - lastBend_;
    if (jump || lastBendTick_ >= t || std::fabs(difference) < 0.001) {
        recordBendValue(static_cast<float>(t), b);
    } else {
        const int n = std::clamp(static_cast<int>(std::fabs(difference) / 0.01), 1, 100);
        for (int k = 0; k <= n; ++k) {
            const double f = static_cast<double>(k) / n;
            recordBendValue(static_cast<float>(lastBendTick_ + (t - lastBendTick_) * f), lastBend_ + difference * f);
        }
    }
    lastBend_ = b;
    lastBendTick_ = toTick(t);
}

void Arpeggiator::finishRecording()
{
    ++gRecordingCounter;
    buildRecordingName(recordName_);
    temporaryPath(recordPath_, nullptr);
    recordPath_.append("/");
    recordPath_.append(recordName_);
    recordPath_.append(".mid");

    Midi_NEW_File file;
    file.convertToAbsoluteTicks();
    file.setTicksPerQuarter(static_cast<int>(recordTicksPerQuarter_));
    file.appendTempo(0, 0, recordTempo_);
    file.appendTimeSignature(0, 0, 4, 4, 24, 8);
    const int count = std::min(recordCount_.load(std::memory_order_acquire), recordCapacity_);
    for (int i = 0; i < count; ++i) {
        const RecordedEvent& e = recordEvents_[i];
        if (e.kind == 0)
            file.appendNoteOn(0, e.tick, 0, e.key, e.value);
        else if (e.kind == 1)
            file.appendNoteOff(0, e.tick, 0, e.key);
        else
            file.appendPitchBend(0, e.tick, 0, e.value / 8192.0 - 1.0);
    }
    file.sortTracks();
    if (!file.write(std::string(recordPath_.text())) && listener_)
        listener_->recordingMessage("Could not write the recording.");
    if (listener_) {
        listener_->recordingFileName(recordName_.text());
        listener_->recordingFilePath(recordPath_.text());
    }
    recordCount_.store(0);
}

bool Arpeggiator::pollRecording(int* currentStep)
{
    updateRecording(0, host_->arpSongPosition());
    const int posted = writePending_.exchange(0);
    if (listener_) {
        if (posted & kPostRunning) {
            listener_->recordingMessage("Recording in progress ...");
            listener_->recordingStateChanged(kRecordRunning);
        }
        if (posted & kPostBendTooLarge)
            listener_->recordingMessage(" Bend too large for MIDI file");
        if (posted & kPostNoNotes) {
            listener_->recordingMessage("Recording over. No notes received.");
            listener_->recordingStateChanged(kRecordIdle);
        }
    }
    if (posted & kPostFinished) {
        if (listener_)
            listener_->recordingMessage("Recording finished");
        finishRecording();
        if (listener_)
            listener_->recordingStateChanged(kRecordFinished);
    }
    if (currentStep) {
        const float stepBeats = getClockBeats();
        *currentStep = stepBeats > 0.0f ? static_cast<int>(std::floor(currentStep_ / stepBeats + 0.5f)) : 0;
    }
    return host_->arpParameter(kArpOnOff) > 0.01f;
}

void Arpeggiator::resetRecording()
{
    recordState_.store(kRecordIdle);
    writePending_.store(0);
    recordCount_.store(0);
    if (listener_) {
        listener_->recordingPosition(0, 0, 120.0f);
        listener_->recordingMessage("Reset done");
        listener_->recordingStateChanged(kRecordIdle);
    }
}
