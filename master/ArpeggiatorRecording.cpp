// Recording what the arpeggiator plays into a Standard MIDI file.
//
// Notes and bends arrive on the audio thread (inside the part's processing,
// which holds the part's lock): they go into an event buffer sized when the
// recording is armed (events beyond it are dropped and counted). Messages
// raised there wait in a bit set; the editor's poll on the main thread takes
// them under the lock, then builds the file, sorts it and writes it. Arming
// and reset change the recording under the lock too.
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

// Shared by all arpeggiators in the process, so recordings made by different instances get
// different numbers.
std::atomic<int> gRecordingCounter{0};

// Separate bits, so several messages can wait together until pollRecording takes them in one
// exchange.
enum : int {
    kPostRunning = 1,
    kPostNoNotes = 2,
    kPostFinished = 4,
    kPostBendTooLarge = 8,
};

// Ticks are whole: a time is truncated, so a note cut just before the end stays before it.
int toTick(double value) { return static_cast<int>(Arpeggiator::bounded(value, 0.0, 2.0e9)); }

// Maps -1 to 0, 0 to 8192 and +1 to 16383, the top 14-bit value. NaN passes both comparisons and
// would reach the cast, so recordBend turns it away beforehand.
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

// Note times and the file's header both use this whole number; a fraction would make the two drift
// apart.
float Arpeggiator::ticksPerQuarterRounded() { return std::floor(getTicksPerQuarter() + 0.5f); }

// Arms a recording that begins with the first note. When the arpeggiator is off it reports that
// and returns, leaving the listener and any earlier recording as they were.
void Arpeggiator::startRecording(ArpRecordingListener* listener, int bars)
{
    if (!(host_->arpParameter(kArpOnOff) > 0.01f)) {
        if (listener)
            listener->recordingMessage("Cannot record: Arp is Off.");
        return;
    }
    listener_ = listener;
    ++gRecordingCounter;
    SimpleString name;
    buildRecordingName(name);
    const int barCount = std::clamp(bars, 1, 10000);

    // Room for the events: every step of the recording may start a chord of
    // 14 notes divided in 4 (two events each), and slides add ramps.
    const float stepBeats = std::max(getClockBeats(), 1.0f / 64.0f);
    // Counts steps from bars of four beats: 4 bars at 0.25 beat give 66 with the margin, so 66 *
    // 160 = 10560 events are wanted.
    const double steps = barCount * 4.0 / stepBeats + 2.0;
    const int wanted = static_cast<int>(bounded(steps * 160.0, 1024.0, 1 << 22));
    // Allocated before the lock is taken, so the audio thread does not wait for it. A buffer that
    // is already large enough is reused.
    RecordedEvent* fresh = wanted > recordCapacity_ ? new RecordedEvent[static_cast<size_t>(wanted)] : nullptr;
    const float ticks = ticksPerQuarterRounded();
    const float tempoValue = host_->arpTempo();

    // The audio thread records under the part's lock: whatever was armed
    // before is replaced whole while it cannot look.
    host_->lockEngine();
    RecordedEvent* old = nullptr;
    if (fresh) {
        old = recordEvents_;
        recordEvents_ = fresh;
        recordCapacity_ = wanted;
    }
    recordName_.assign(name.text());
    bars_ = barCount;
    recordCount_.store(0);
    droppedEvents_ = 0;
    noteCount_ = 0;
    lastBend_ = 0.0;
    lastBendTick_ = 0;
    recordTicksPerQuarter_ = ticks;
    recordTempo_ = tempoValue;
    // A negative start means no note has arrived yet; recordBend relies on this to ignore earlier
    // bends.
    startBeat_ = -1.0f;
    endBeat_ = -1.0f;
    // Drops messages still waiting from the previous recording, which the next poll would
    // otherwise report for this one.
    writePending_.store(0);
    recordState_.store(kRecordWaiting);
    host_->unlockEngine();
    // Freed after the unlock, when recordEvents_ no longer points to it.
    delete[] old;
    recordPath_.assign("");
    if (listener_) {
        listener_->recordingMessage("Waiting for notes ...");
        listener_->recordingFileName(recordName_.text());
        listener_->recordingStateChanged(kRecordWaiting);
    }
}

// Moves the state from waiting to running at the first note, and from running to finished or idle
// once the position is past the end. It posts bits instead of calling the listener, since it also
// runs on the audio thread. Callers hold the part's lock.
void Arpeggiator::updateRecording(int firstNote, float positionBeats)
{
    const int state = recordState_.load();
    if (firstNote && state == kRecordWaiting) {
        startBeat_ = positionBeats;
        // A bar is four beats: starting at beat 8 with 2 bars, the recording ends at beat 16.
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
    // The count is raised after the entry is filled in; the release here pairs with the acquire in
    // finishRecording, so a counted event is a complete one.
    recordCount_.store(index + 1, std::memory_order_release);
    return true;
}

// Turns a played note into an on and an off event, timed from the start of the recording. The
// first note also starts the recording.
void Arpeggiator::recordNote(int note, int stepVelocity, int playedVelocity, int lengthSamples, int delaySamples)
{
    const int state = recordState_.load();
    if (state != kRecordWaiting && state != kRecordRunning)
        return;
    const float sampleRate = host_->arpSampleRate();
    if (!(sampleRate > 0.0f))
        return;
    const float tempoValue = host_->arpTempo();
    // At 120 beats per minute and 48000 samples per second, one beat is 24000 samples.
    const float beatsPerSample = tempoValue / 60.0f / sampleRate;
    const float l = host_->arpSongPosition() + static_cast<float>(delaySamples) * beatsPerSample;
    updateRecording(1, l);
    // The state is read again because the call above may have started the recording or ended it.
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
    // A late trigger is moved back to the start of the previous note and lengthened by the same
    // amount, so its end before gating stays where it was.
    if (lateTrigger_) {
        const float earlier = lastNoteStart_ - startBeat_;
        t += m - earlier;
        m = earlier;
    } else {
        lastNoteStart_ = l;
    }
    const float gate = static_cast<float>(bounded(host_->arpModulatedGate(), 0.0, 1.0));
    // However small the gate, the note lasts at least 0.01 beat.
    float v = m + std::max(gate * t, 0.01f);
    const float length = static_cast<float>(bars_) * 4.0f;
    if (v >= length) {
        // A note reaching the end is cut just before it: with 16 beats at 480 ticks, 15.9999 beats
        // truncates to tick 7679 and not 7680. If less than 0.01 beat remains, the note is left
        // out.
        v = length - 0.0001f;
        if (v - m < 0.01f)
            return;
    }
    const double mix = host_->arpParameter(kArpVelMix);
    // The mix weighs the played velocity against the step's: played 100, step 60 and mix 0.25 give
    // 25 + 45 = 70.
    const double mixed = playedVelocity * mix + stepVelocity * (1.0 - mix);
    const int velocity = static_cast<int>(bounded(mixed, 0.0, 127.0));
    ++noteCount_;
    appendRecordEvent(toTick(static_cast<double>(m) * recordTicksPerQuarter_), 0, note, velocity);
    appendRecordEvent(toTick(static_cast<double>(v) * recordTicksPerQuarter_), 1, note, 0);
}

void Arpeggiator::recordBendValue(float tick, double bend)
{
    appendRecordEvent(toTick(tick), 2, 0, bendTo14Bits(bend));
}

// Records a bend as a single event or, for a slide, as a ramp from the previous bend. The value is
// on the 14-bit scale with 8192 as centre.
void Arpeggiator::recordBend(int jump, float delaySamples, float value)
{
    const int state = recordState_.load();
    if ((state != kRecordWaiting && state != kRecordRunning) || startBeat_ < 0.0f)
        return;
    const float sampleRate = host_->arpSampleRate();
    if (!(sampleRate > 0.0f))
        return;
    const double tempoValue = host_->arpTempo();
    // The time in ticks since the first note, with the delay converted from samples to beats.
    const double t = recordTicksPerQuarter_
        * (delaySamples / sampleRate * tempoValue / 60.0 + (host_->arpSongPosition() - startBeat_));
    if (std::isnan(value))
        return;
    double b = (static_cast<double>(value) - 8192.0) / 8192.0;
    // The bend is limited to the range a file can hold, and the listener hears of it at the next
    // poll.
    if (std::fabs(b) > 1.0) {
        writePending_.fetch_or(kPostBendTooLarge);
        b = std::clamp(b, -1.0, 1.0);
    }
    const double difference = b - lastBend_;
    // One event is enough for a jump, for a change too small to matter, or when no time has passed
    // to spread a ramp over.
    if (jump || lastBendTick_ >= t || std::fabs(difference) < 0.001) {
        recordBendValue(static_cast<float>(t), b);
    } else {
        // About one part per 0.01 of change, 100 at most: a change of 0.255 gives 25 parts and so
        // 26 events, the first repeating the previous bend at its own tick.
        const int n = std::clamp(static_cast<int>(std::fabs(difference) / 0.01), 1, 100);
        for (int k = 0; k <= n; ++k) {
            const double f = static_cast<double>(k) / n;
            recordBendValue(static_cast<float>(lastBendTick_ + (t - lastBendTick_) * f), lastBend_ + difference * f);
        }
    }
    lastBend_ = b;
    lastBendTick_ = toTick(t);
}

// Builds and writes the file on the polling thread without the lock. The state is no longer
// waiting or running by then, so recordNote and recordBend return before they touch the buffer.
void Arpeggiator::finishRecording()
{
    // The file gets a new number and timestamp, so its name differs from the one announced at
    // arming; the listener is told the new name below.
    ++gRecordingCounter;
    buildRecordingName(recordName_);
    temporaryPath(recordPath_, nullptr);
    recordPath_.append("/");
    recordPath_.append(recordName_);
    recordPath_.append(".mid");

    Midi_NEW_File file;
    // The events carry ticks counted from the start of the recording, not distances from one event
    // to the next.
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
    // A note's off event is stored right after its on event, ahead of notes that begin before it
    // ends, so the buffer is not in time order.
    file.sortTracks();
    if (!file.write(std::string(recordPath_.text())) && listener_)
        listener_->recordingMessage("Could not write the recording.");
    if (listener_) {
        listener_->recordingFileName(recordName_.text());
        listener_->recordingFilePath(recordPath_.text());
    }
    recordCount_.store(0);
}

// Called by the editor to detect the end, deliver waiting messages and write a finished recording.
// Returns whether the arpeggiator is on, not whether it is recording.
bool Arpeggiator::pollRecording(int* currentStep)
{
    const float position = host_->arpSongPosition();
    // Only a running recording has an end to detect here; the window polls at every
    // tick, and holding the part's locks for an idle recorder would make the render,
    // which only tries them, drop its buffer each time the two meet.
    if (recordState_.load() == kRecordRunning) {
        host_->lockEngine();
        updateRecording(0, position);
        host_->unlockEngine();
    }
    // Reads and clears in one operation, so a bit posted meanwhile is kept for the next poll and
    // none is reported twice.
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
    // Kept outside the listener block above: the file is written even when nobody listens.
    if (posted & kPostFinished) {
        if (listener_)
            listener_->recordingMessage("Recording finished");
        finishRecording();
        if (listener_)
            listener_->recordingStateChanged(kRecordFinished);
    }
    if (currentStep) {
        // The position is held in beats and rounded to the nearest step: 0.75 at 0.25 beat is step
        // 3. A step length of zero gives 0 instead of a division by zero.
        const float stepBeats = getClockBeats();
        *currentStep = stepBeats > 0.0f
            ? static_cast<int>(bounded(std::floor(currentStep_ / stepBeats + 0.5f), -1.0e9, 1.0e9))
            : 0;
    }
    return host_->arpParameter(kArpOnOff) > 0.01f;
}

void Arpeggiator::resetRecording()
{
    host_->lockEngine();
    // With the state idle the audio thread stops appending, and clearing the posted bits cancels a
    // finished recording not yet written. The buffer is kept for the next arming.
    recordState_.store(kRecordIdle);
    writePending_.store(0);
    recordCount_.store(0);
    host_->unlockEngine();
    // The listener is called after the unlock, so its work does not hold up the audio thread.
    if (listener_) {
        listener_->recordingPosition(0, 0, 120.0f);
        listener_->recordingMessage("Reset done");
        listener_->recordingStateChanged(kRecordIdle);
    }
}
