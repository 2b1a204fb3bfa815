#pragma once
// Fixtures of the voice tests: taps made from float data, a fake of the
// layer's sound sources, and small signal measurements.
#include "LayerZoneFinder.h"
#include "SampleChoiceList.h"
#include "SampleFileSpigot.h"
#include "SampleWaveform.h"
#include "SimpleString.h"
#include "StoredEnvelope.h"
#include "SynthVoice.h"
#include "WavetableSets.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace voice_test {

// A tap over one channel of samples, ready to attach.
inline std::unique_ptr<SampleFileSpigot> makeTap(const std::vector<float>& samples, int loopStart, int loopEnd,
                                                 int rootNote, float rate = 44100.0f) {
    auto tap = std::make_unique<SampleFileSpigot>();
    tap->setFromFloats(samples.data(), 0, static_cast<int32_t>(samples.size()), loopStart, loopEnd, 440.0f, rate,
                       rootNote);
    return tap;
}

// An amp envelope that rises to 1 at once, holds there and releases over
// releaseLength samples.
inline void holdingEnvelope(StoredEnvelope& e, int releaseLength = 2000) {
    e.resetToDefault(3);
    const int lengths[3] = {1, 1, releaseLength};
    const float levels[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        e.setLength(i, lengths[i]);
        e.setShape(i, 0);
    }
    for (int i = 0; i <= 3; ++i)
        e.setLevel(i, levels[i]);
}

// A sine of hz (sounding) over frames frames.
inline std::vector<float> sine(float hz, int frames, float rate = 44100.0f, float amplitude = 0.5f) {
    std::vector<float> v(static_cast<size_t>(frames));
    for (int k = 0; k < frames; ++k)
        v[static_cast<size_t>(k)] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * k / rate));
    return v;
}

// A looped tap: a sine whose loop holds whole periods, so it plays for ever.
inline std::unique_ptr<SampleFileSpigot> loopedSineTap(int rootNote, int periods = 100, int periodFrames = 100) {
    const int frames = periods * periodFrames;
    std::vector<float> v(static_cast<size_t>(frames));
    for (int k = 0; k < frames; ++k)
        v[static_cast<size_t>(k)] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * k / periodFrames));
    return makeTap(v, 0, frames - 1, rootNote);
}

// The frequency of a signal from its rising zero crossings (interpolated).
inline double zeroCrossingFrequency(const float* x, int n, double rate) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int k = 1; k < n; ++k) {
        if (x[k - 1] < 0.0f && x[k] >= 0.0f) {
            const double t = (k - 1) + x[k - 1] / (x[k - 1] - x[k]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    return rate * (crossings - 1) / (last - first);
}

inline double rms(const float* x, int n) {
    double s = 0.0;
    for (int k = 0; k < n; ++k)
        s += static_cast<double>(x[k]) * x[k];
    return n > 0 ? std::sqrt(s / n) : 0.0;
}

// The layer's sound sources: a tap per key in the main slot and up to four
// release samples, with a record of what was asked. findZones can be made to
// wait (a loader held inside it) until released.
class FakeZoneFinder : public LayerZoneFinder {
public:
    explicit FakeZoneFinder(const char* sourceName = "Wheels") : name_(sourceName) {
        for (auto& t : keyTaps)
            t = nullptr;
    }

    SampleFileSpigot* findZones(int key, int velocity, int, int*, SampleChoiceList* list, int slot, int, int,
                                int) override {
        calls.fetch_add(1);
        lastKey = key;
        lastVelocity = velocity;
        lastSlot = slot;
        if (holdInside.load()) {
            std::unique_lock<std::mutex> lock(mutex_);
            inside = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !holdInside.load(); });
        }
        if (list) {
            list->resetForChoices();
            if (slot == 1) {
                for (int k = 0; k < releaseCount; ++k) {
                    SampleChoiceEntry entry;
                    entry.best.waveform = &releaseWaveforms[k];
                    list->addEntry(entry);
                }
            }
            return nullptr;
        }
        return key >= 0 && key < 128 ? keyTaps[key] : nullptr;
    }
    const SimpleString& sourceName() const override { return name_; }

    void setReleaseTap(int k, SampleFileSpigot* tap) {
        releaseWaveforms[k].setTap(tap);
        if (k + 1 > releaseCount)
            releaseCount = k + 1;
    }
    // Blocks the next findZones until release() (another thread calls it).
    void waitUntilInside() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return inside; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        holdInside.store(false);
        changed_.notify_all();
    }

    SampleFileSpigot* keyTaps[128];
    SampleWaveform releaseWaveforms[4];
    int releaseCount = 0;
    std::atomic<int> calls{0};
    int lastKey = -1, lastVelocity = -1, lastSlot = -1;
    std::atomic<bool> holdInside{false};

private:
    SimpleString name_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool inside = false;
};

// The feeds of one element playing the voice's own layer oscillator: a sine
// at the value 880 (440 Hz sounding), every feed centred unless a test moves
// it, and an amplitude envelope that holds.
struct OscillatorFeeds {
    ModSource level, pan, coarse, fine, bend, fmFrequency, fmDepth;
    ModSource sync; // control 2 of the oscillator at 1: no hard sync
    StoredEnvelope amp{3};
    int fmKind = 0;

    OscillatorFeeds() {
        for (ModSource* f : {&level, &pan, &coarse, &fine, &bend})
            f->base = 0.5f;
        holdingEnvelope(amp);
    }
};

// Starts the voice (key 69) with its first element playing the sine of the feeds.
inline void startSineOscillator(SynthVoice& voice, OscillatorFeeds& f, float rate = 44100.0f) {
    voice.reset();
    voice.setKey(69, 0);
    int32_t flags[1] = {1};
    SoundGenerator* sources[1] = {&voice.layerOscillator(0)};
    ModSource* coarseFeeds[1] = {&f.coarse};
    ModSource* panFeeds[1] = {&f.pan};
    float gains[1] = {1.0f};
    SynthVoiceStart s;
    s.elementCount = 1;
    s.sources = sources;
    s.gains = gains;
    s.coarseSources = coarseFeeds;
    s.panSources = panFeeds;
    voice.start(flags, 69, nullptr, 1.0f, rate, s);
    StoredEnvelope* envelopes[1] = {&f.amp};
    float ranges[1] = {12.0f};
    SynthVoiceModulators m;
    m.ampEnvelopes = envelopes;
    m.fineRanges = ranges;
    m.sampleRate = rate;
    voice.startModulators(m);
    SynthElementSource e;
    e.kind = 1;
    e.layerKind = kSineTable;
    e.fadeMode = 0;
    e.baseFrequency = 880.0f;
    e.level = &f.level;
    e.fine = &f.fine;
    e.control2 = &f.sync;
    e.fmKind = f.fmKind;
    e.fmFrequency = &f.fmFrequency;
    e.fmDepth = &f.fmDepth;
    voice.startSources(1, &e, rate, &f.bend, nullptr);
}

} // namespace voice_test
