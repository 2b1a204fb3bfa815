/*
 * Plays a note from several sample sublayers at once, with at most one generator on top: organ,
 * harmony partials, unison or grains. start picks the taps, attaches the readers and calls
 * prepare; render then mixes the readers, runs the generator, fades the sound after a release and
 * adds release samples. The generators call back into the voice through the partial bank
 * functions, which play extra readers on the same taps. Partials and grain ensembles are built
 * separately from the voice, so the code that uses them first checks that they exist.
 */
#include "SampleVoice.h"

#include "HugePageArena.h"
#include "KnobCurves.h"
#include "LayerZoneFinder.h"
#include "MemoryUtilities.h"
#include "ModOutput.h"
#include "RandomNumbers.h"
#include "SampleChoiceList.h"
#include "SampleWaveform.h"
#include "TSSC.h"
#include "ValueConversions.h"
#include "ValueText.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <unistd.h>

namespace {

// 12 frames lie before the loop and 27 after it (10001..10027). The constructor fills them with
// the same periodic tone, so a read just outside the loop meets matching samples.
constexpr int32_t kRoughFrames = 10028;
constexpr int32_t kRoughLoopStart = 12;
constexpr int32_t kRoughLoopEnd = 10000;

// The built-in source: a band-limited, slightly uneven harmonic tone whose
// loop (12..10000, 9989 frames) holds exactly 220 periods, so that it loops
// without a click. It is built, with its tap, before any voice exists.
struct RoughSource {
    float samples[kRoughFrames];
    SampleFileSpigot spigot;
    BuiltInSampleSource record;

    RoughSource() {
        // Periods per frame: 220 / 9989, so one period takes about 45.4 frames. The divisor counts
        // both loop ends, hence the + 1.
        const double cycle = 220.0 / static_cast<double>(kRoughLoopEnd - kRoughLoopStart + 1);
        static const double amplitudes[8] = {1.0, 0.62, 0.41, 0.33, 0.21, 0.17, 0.11, 0.08};
        for (int32_t k = 0; k < kRoughFrames; ++k) {
            double v = 0.0;
            for (int h = 0; h < 8; ++h)
                v += amplitudes[h] * std::sin(2.0 * M_PI * (h + 1) * cycle * (k - kRoughLoopStart) + 0.3 * h);
            // The eight amplitudes sum to 2.93, so the factor 0.3 keeps the peak within 0.879,
            // below full scale.
            samples[k] = static_cast<float>(0.3 * v);
        }
        spigot.setFromFloats(samples, 0, kRoughFrames, kRoughLoopStart, kRoughLoopEnd, 866.8f, 44100.0f, 71);
        record = {kRoughLoopStart, kRoughLoopEnd, 71, kRoughFrames, 866.8f, "Rough", samples, 44100.0f, &spigot};
    }
};

// A function-local static is constructed once even when several threads arrive together. The first
// voice's constructor calls this, so the table is not computed during a render.
RoughSource& roughSource() {
    static RoughSource source;
    return source;
}

std::atomic<bool> gBuiltInLocked{false};
// Sample voices alive in the process; the built-in data stays locked while any
// of them may play it.
std::atomic<int> gLiveVoices{0};

// Touches every page of the built-in data once, then locks it, so that the
// audio thread never takes a page fault on it. Locking is best effort. It
// runs where voices are built, never in a note start: the lock's admission
// reads the system's memory figures from a file.
void lockBuiltInData() {
    if (gBuiltInLocked.load())
        return;
    const RoughSource& rough = roughSource();
    const long page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
    // Floats per page: 4096 bytes give a stride of 1024 samples. The volatile sum keeps the
    // compiler from dropping the reads.
    const int32_t stride = static_cast<int32_t>(page / 4);
    volatile float sum = 0.0f;
    for (int32_t k = 0; k < kRoughFrames; k += stride)
        sum = sum + rough.samples[k];
    // Several threads may pass the check at the top; the exchange lets just one of them take the
    // lock.
    if (!gBuiltInLocked.exchange(true))
        lockSampleMemory(const_cast<float*>(rough.samples), static_cast<long long>(sizeof rough.samples));
}
std::atomic<uint64_t> gEightGrainState{123456};

float clampFrequency(float hz) {
    return hz < 10.0f ? 10.0f : (hz > 20000.0f ? 20000.0f : hz);
}

// The speed of an attached reader for a frequency: 1.0 for a sample without
// root note, else the clamped frequency times the reader's ratio.
double speedFor(const SpigotReader& reader, float hz) {
    const SampleFileSpigot* tap = reader.getTap();
    if (!tap || tap->rootNote < 0)
        return 1.0;
    return static_cast<double>(clampFrequency(hz)) * reader.getRatio();
}

// A stereo block over two caller buffers, copied back on request.
struct BufferView {
    // The block is borrowed, not owned. What is rendered into it reaches the caller's buffers only
    // through copyBack, so a path that leaves it out changes nothing there.
    AudioBlock& block;
    float* out[2];
    BufferView(AudioBlock& b, float* left, float* right, int frames) : block(b), out{left, right} {
        const float* in[2] = {left, right};
        block.setFromChannels(in, 2, static_cast<unsigned>(frames));
    }
    void copyBack() {
        unsigned channels = 0, frames = 0;
        block.copyToChannels(out, channels, frames);
    }
};

float eightGrainUnipolar() {
    return 0.5f * (SampleVoice::eightGrainRandom() + 1.0f);
}

} // namespace

// ---------------------------------------------------------------- life cycle

SampleVoice::SampleVoice() {
    construct(440.0f);
}

SampleVoice::SampleVoice(float hz) {
    construct(hz);
}

void SampleVoice::construct(float hz) {
    roughSource(); // the built-in source exists before any voice plays
    // Paired with the fetch_sub in the destructor, where the last voice to go unlocks the built-in
    // data.
    gLiveVoices.fetch_add(1);
    lockBuiltInData();
    // The qualified names are needed because the PartialBank base has functions called
    // baseFrequency and sampleRate.
    frequency = SoundGenerator::baseFrequency = hz;
    SoundGenerator::sampleRate = 44100.0f;
    period = 44100.0f / hz;
    std::memset(retry, 0, sizeof retry);
    std::memset(eightGrains, 0, sizeof eightGrains);
    for (int i = 0; i < 20; ++i)
        drawbarKeys[i] = i;
    view.initStereo();
    std::memset(grainScratch, 0, sizeof grainScratch);
}

// Constructs the partials in place in room the voice already holds, so no heap block is needed for
// the array. Call it from one thread at a time: the check and the store are not one atomic step.
void SampleVoice::buildPartials() {
    if (partialsBuilt())
        return;
    for (int p = 0; p < kPartials; ++p)
        new (&room()[p]) Partial();
    // The flag is stored last, with release order, so a thread that reads it with acquire order
    // finds finished partials.
    partialsBuilt_.store(1, std::memory_order_release);
}

// Works like buildPartials, but each ensemble also builds its own room before the flag is
// published.
void SampleVoice::buildGrainRoom() {
    if (grainRoomBuilt())
        return;
    auto* ensembles = reinterpret_cast<GrainEnsembleRenderer*>(ensembleRoom_);
    for (int i = 0; i < kSublayers; ++i) {
        new (&ensembles[i]) GrainEnsembleRenderer();
        ensembles[i].buildRoom();
    }
    grainRoomBuilt_.store(1, std::memory_order_release);
}

// Objects made by placement new are not destroyed by the compiler, so the destructors are called
// by hand, in reverse order and only for what was built.
SampleVoice::~SampleVoice() {
    if (GrainEnsembleRenderer* ensembles = builtEnsembles())
        for (int i = kSublayers - 1; i >= 0; --i)
            ensembles[i].~GrainEnsembleRenderer();
    if (partialsBuilt())
        for (int p = kPartials - 1; p >= 0; --p)
            room()[p].~Partial();
    const RoughSource& rough = roughSource();
    // The exchange makes sure that unlocking happens only if the lock step had run, and only once.
    if (gLiveVoices.fetch_sub(1) == 1 && gBuiltInLocked.exchange(false))
        unlockSampleMemory(const_cast<float*>(rough.samples), static_cast<long long>(sizeof rough.samples));
}

// Index 0 is the one valid source. Other indexes give null, which startFromSource answers by doing
// nothing.
const BuiltInSampleSource* SampleVoice::builtInSource(int index) {
    return index == 0 ? &roughSource().record : nullptr;
}

bool SampleVoice::builtInDataLocked() {
    return gBuiltInLocked.load();
}

// A 64-bit linear congruential step that wraps modulo 2^64. The state belongs to the process, not
// to the voice, so the numbers one voice gets depend on how many the others have drawn.
float SampleVoice::eightGrainRandom() {
    const uint64_t x = gEightGrainState.load(std::memory_order_relaxed) * 196314165ull + 907633515ull;
    gEightGrainState.store(x, std::memory_order_relaxed);
    return bipolarFromState(x);
}

void SampleVoice::resetEightGrainRandom(uint64_t state) {
    gEightGrainState.store(state, std::memory_order_relaxed);
}

float SampleVoice::inputValue(const ModSource* input) const {
    return modFeedValueForVoice(input, grainVoice);
}

// ---------------------------------------------------------------- starting

void SampleVoice::prepare(float hz) {
    ensembleActive = 0;
    finished = 0;
    // Gives their speed to the readers attached so far; those without a tap are skipped.
    setFrequency(hz);
    resetEightGrains();
    for (int i = 0; i < kSublayers; ++i) {
        if (GrainEnsembleRenderer* ensembles = builtEnsembles())
            ensembles[i].setup(this);
        else
            GrainEnsembleRenderer::takeSetupDraws();
        partialSets[i].setUp(this);
        unisonStacks[i].bank = this;
    }
    // A provisional value: setGrainParameters sets it to 0 when neither grains nor unison are
    // connected, and until then readSample writes nothing.
    grainMode = sublayerData ? 2 : 1;
}

// The floor of 10 Hz keeps the period finite, at most a tenth of a second. There is no upper limit
// here; speedFor applies 20000 Hz when it computes a reader's speed.
void SampleVoice::resetNoteState(float hz, float rate, const float* partialSetConfig) {
    // The base state; the controls the owner attached stay.
    frequency = SoundGenerator::baseFrequency = hz > 10.0f ? hz : 10.0f;
    SoundGenerator::sampleRate = rate;
    period = rate / frequency;
    lastLeft = lastRight = 0.0f;
    mixValue = 0.5f;
    settings = partialSetConfig;
    // Entries 20..23 are the second ratio factors in PartialSet's layout; without a configuration
    // they are 1.
    for (int k = 0; k < 4; ++k)
        factors[k] = partialSetConfig ? partialSetConfig[20 + k] : 1.0f;
    // 0 means no release under way, 1 that release samples were found in this block, 2 that the
    // fade runs.
    releaseState = 0;
    releaseGain = 1.0f;
    releasePosition = 0;
    releaseLookupDone = 0;
    samplesPlayed = 0;
}

// A given sample takes precedence over entry and plays alone in sublayer 0; otherwise entry's
// slots fill the sublayers. With neither, no reader is attached and render delivers silence. Note
// state is reset before the readers are attached, and the generators are prepared before their
// start values are set.
void SampleVoice::start(SampleFileSpigot* sample, const void* data, int octaveMode, int variant, int mode, float hz,
                        float rate, int alternateData, const VoiceSampleChoice* entry, int followsPitch,
                        const float* partialSetConfig, LayerZoneFinder* sources, int newNote, int newVelocity,
                        int generators, const float* organValues, int retrigger, TSSC* streamSet) {
    organSettings = organValues;
    wheels = streamSet;
    // Runs before the root-note override below, so the stream set marks its keys for the frequency
    // the caller asked for.
    if (organValues) {
        organ.setUp(this, retrigger, organValues, streamSet ? streamSet->tuningTable() : nullptr);
        if (streamSet)
            streamSet->markKeysForNote(hz);
    }

    generatorsOn = generators;
    releaseSources = sources;
    note = newNote;
    velocity = newVelocity;
    mixGainMemory = -1.0f;
    releaseKind = entry ? entry->releaseKind : 0;

    // A retry left over from the previous note would otherwise attach that note's sample in the
    // next render.
    for (int i = 0; i < kSublayers; ++i) {
        sublayerTaps[i] = nullptr;
        sublayerAlternate[i] = 0;
        retry[i].pending = 0;
        retry[i].sample = nullptr;
    }
    if (sample) {
        sublayerTaps[0] = sample;
    } else if (entry) {
        for (int i = 0; i < kSublayers; ++i) {
            sublayerTaps[i] = entry->slots[i].tap;
            sublayerAlternate[i] = alternateData;
        }
    }

    // Modes 0 and 1 play a sample at its own pitch. The first sublayer with a tap decides for the
    // whole voice; if that tap has no root note, the caller's frequency stays.
    if (mode == 0 || mode == 1) {
        for (SampleFileSpigot* tap : sublayerTaps) {
            if (tap) {
                if (tap->rootNote >= 0)
                    hz = noteToFrequencyAt(tap->rootNote, 440.0f);
                break;
            }
        }
    }

    resetNoteState(hz, rate, partialSetConfig);
    ensembleActive = 0;
    // Values outside 0..3 fall back to 2, the mode whose direction is drawn at random.
    octaveJumpMode = octaveMode >= 0 && octaveMode < 4 ? octaveMode : 2;
    sublayerData = data;
    grainVariant = variant;

    for (int i = 0; i < kSublayers; ++i) {
        readers[i].detach();
        releaseReaders[i].detach();
        // An index at the block's end marks the own buffers as used up, so the first single-sample
        // read fills them.
        ownIndex[i] = SpigotReader::kBlockFrames;
        ownEnd[i] = 0;
    }
    // Attached before prepare, whose setFrequency call then sets this reader's speed.
    if (sample)
        readers[0].attach(sample, 6, 0, 0, 440.0f, rate);

    prepare(frequency);

    pitchMode = mode;
    releaseFollowsPitch = followsPitch;
    // Drawn once per note: in octave mode 2 the grains of a note jump either up or down, not both.
    randomDirection = randomBipolar() > 0.0f ? 1 : 0;
    releaseGainKnob = unityGainKnob();
    for (int i = 0; i < kSublayers; ++i) {
        if (GrainEnsembleRenderer* ensembles = builtEnsembles())
            ensembles[i].start(octaveJumpMode, variant);
        else
            GrainEnsembleRenderer::takeStartDraw();
        unisonStacks[i].setUp(0.0f, 0.0f, 1.0f);
        levels[i] = 1.0f;
    }
    // Without an entry the defaults set above stand: level 1 and a release gain of unity.
    if (sample || !entry)
        return;

    releaseKnob = entry->releaseKnob;
    for (int i = 0; i < kSublayers; ++i) {
        const VoiceSampleSlot& slot = entry->slots[i];
        if (!slot.tap) {
            levels[i] = 0.0f;
            continue;
        }
        levels[i] = slot.level;
        if (i == 0 || !entry->slots[0].tap)
            releaseGainKnob = slot.gainKnob; // the last present one stands in for an empty first sublayer
        // attach can fail. render tests pending only for zero or not, and tries again at the start
        // of each block until a reader is obtained.
        if (!readers[i].attach(slot.tap, 6, alternateData, 0, 440.0f, rate)) {
            retry[i].pending = 9;
            retry[i].sample = slot.tap;
            retry[i].alternateData = alternateData;
        }
    }
}

void SampleVoice::startBuiltIn(const float* data, float hz, float rate) {
    ensembleActive = 0;
    startFromSource(builtInSource(0), data, hz, rate);
    finished = 0;
}

void SampleVoice::startFromSource(const BuiltInSampleSource* record, const float*, float hz, float rate) {
    // Returning here leaves the voice as it was, with the readers of an earlier note still
    // attached.
    if (!record || !record->spigot)
        return;
    resetNoteState(hz, rate, nullptr);
    organSettings = nullptr;
    generatorsOn = 0;
    releaseSources = nullptr;
    sublayerData = nullptr;
    // Slot 1 is the on switch of the grains and of the unison. The code that decides whether they
    // run tests this slot, so the other inputs can stay.
    grainInputs[1] = nullptr;
    unisonInputs[1] = nullptr;
    for (int i = 0; i < kSublayers; ++i) {
        sublayerTaps[i] = nullptr;
        retry[i].pending = 0;
        readers[i].detach();
        releaseReaders[i].detach();
        levels[i] = i == 0 ? 1.0f : 0.0f;
        ownIndex[i] = SpigotReader::kBlockFrames;
        ownEnd[i] = 0;
    }
    sublayerTaps[0] = record->spigot;
    readers[0].attach(record->spigot, 6, 0, 0, 440.0f, rate);
    // A built-in source plays its one reader: its generators stay off, so
    // no partial would sound, and every reader it attached would take one of
    // the shared tap's places from the other voices that play the source.
    prepare(frequency);
}

void SampleVoice::setStartOffset(int fadeType, float fraction) {
    // Kept as well as applied, because partials attached later in the note start from the same
    // fraction.
    startFraction = fraction;
    for (SpigotReader& r : readers)
        r.resetPosition(fadeType, 0, fraction);
}

void SampleVoice::setGrainParameters(ModSource* const* e, int mode, ModSource* const* u, int voice, int variant) {
    // The stored arrays count from 1: e[0..10] go to grainInputs[1..11] and u[0..4] to
    // unisonInputs[1..5]. A null array disconnects its whole group.
    for (int k = 0; k < 11; ++k)
        grainInputs[k + 1] = e ? e[k] : nullptr;
    for (int k = 0; k < 5; ++k)
        unisonInputs[k + 1] = u ? u[k] : nullptr;
    positionMode = mode;
    // Must be set before the inputValue call below, which reads the input for this voice number.
    grainVoice = voice;
    grainVariant = variant;
    ModSource* const* g = grainInputs;
    GrainEnsembleRenderer* ensembles = builtEnsembles();
    for (int i = 0; ensembles && i < kSublayers; ++i)
        ensembles[i].setParameters(g[1], g[2], g[3], g[4], g[5], 0.0f, g[6], g[7], g[8], g[9], g[10], g[11], mode,
                                   voice);
    eightGrainInterval = g[8] ? inputValue(g[8]) : 1.0f;
    // The || binds more tightly than the ?:, so the mode is non-zero as soon as either grains or
    // unison are connected, and 0 only without both.
    grainMode = g[1] || unisonInputs[1] ? (sublayerData ? 2 : 1) : 0;
}

// Detaches the partials' readers as well as the voice's own, since each attached reader occupies a
// place on its tap.
void SampleVoice::stop() {
    for (int i = 0; i < kSublayers; ++i) {
        readers[i].detach();
        releaseReaders[i].detach();
    }
    if (Partial* partials = builtPartials())
        for (int p = 0; p < kPartials; ++p)
            for (SpigotReader& r : partials[p].readers)
                r.detach();
    grainInputs[1] = nullptr;
    unisonInputs[1] = nullptr;
}

// ---------------------------------------------------------------- queries and tuning

bool SampleVoice::isSustaining() {
    // Equal loop points mean a sample without a loop, and one such reader is enough to say no. A
    // voice with no reader attached answers true.
    for (const SpigotReader& r : readers)
        if (r.getTap() && r.getLoopStart() == r.getLoopEnd())
            return false;
    return true;
}

// Retunes the sublayers' own readers only. Partials get their pitch when they are attached or
// through setPartialFrequency.
void SampleVoice::setFrequency(float hz) {
    SoundGenerator::setFrequency(hz);
    for (SpigotReader& r : readers)
        if (r.getTap())
            r.setSpeed(speedFor(r, hz));
}

// ---------------------------------------------------------------- single samples

int SampleVoice::readOwnBuffers(int i, float* left, float* right) {
    BufferedSpigotReader& r = readers[i];
    if (ownIndex[i] >= SpigotReader::kBlockFrames) {
        const double speed = r.getSpeed();
        // The own buffers are filled at speed 1, that is one source frame per output frame. The
        // note's speed is put back afterwards so that block rendering is unaffected.
        r.setSpeed(1.0);
        ownEnd[i] = r.renderOwnBuffers();
        r.setSpeed(speed);
        ownIndex[i] = 0;
    }
    *left = r.ownLeftBuffer()[ownIndex[i]];
    *right = r.ownRightBuffer()[ownIndex[i]];
    ++ownIndex[i];
    // The end flag belongs to the whole buffered block, so it is reported from that block's first
    // frame on, not just at its last.
    return ownEnd[i];
}

int SampleVoice::tickSample(float* outLeft, float* outRight) {
    EnvelopeGenerator& e = envelopes[0];
    int answer;
    // With the gate closed and the last segment reached, the envelope is no longer ticked, only
    // asked whether it has finished.
    if (e.currentSegment() >= e.lastSegmentIndex() && gate == 0) {
        answer = e.finished() ? 1 : 0;
    } else {
        float value;
        int running;
        answer = e.tick(gate, value, running) ? 1 : 0;
    }
    // The sample is read even when the envelope is over. Either one ending makes the answer 1.
    const int end = readOwnBuffers(0, outLeft, outRight);
    lastLeft = *outLeft;
    lastRight = *outRight;
    return end ? 1 : answer;
}

// Serves the plain sound only: with grains or unison connected, the caller's values stay
// unchanged.
void SampleVoice::readSample(float* outLeft, float* outRight) {
    if (grainMode != 0)
        return;
    for (int i = 0; i < kSublayers; ++i)
        if (readers[i].getTap())
            readOwnBuffers(i, outLeft, outRight);
}

// ---------------------------------------------------------------- block render

void SampleVoice::render(float* left, float* right, int frames, int perSampleFlag, const float* perSampleValues,
                         float, float, float) {
    // The scratch buffers hold one block, so a longer request is cut. Frames beyond the limit are
    // not written, and samplesPlayed does not count them.
    if (frames > static_cast<int>(kAudioBlockFrames))
        frames = kAudioBlockFrames;
    if (frames <= 0)
        return;
    const float releaseSampleKnobGain = knobToGain(releaseGainKnob);
    const float releaseFactor = releaseSampleGain;
    // Starts at 1 and is combined by AND, so a single reader with more to play resets it to 0.
    finished = 1;

    bool rendered = false;
    for (int i = 0; i < kSublayers; ++i) {
        // The attach runs only while a retry is pending, and a success clears it, so a sublayer
        // joins late rather than staying silent for the whole note.
        if (retry[i].pending &&
            readers[i].attach(retry[i].sample, 6, retry[i].alternateData, 0, 440.0f, SoundGenerator::sampleRate)) {
            retry[i].pending = 0;
            retry[i].sample = nullptr;
            readers[i].setSpeed(speedFor(readers[i], frequency)); // at the note's pitch from its first block
        }
        if (!readers[i].getTap())
            continue;
        // The first reader that plays replaces the buffers' contents and the later ones add. The
        // caller need not clear the buffers.
        const int end = readers[i].render(left, right, frames, perSampleFlag, perSampleValues, levels[i], levels[i],
                                          rendered ? 1 : 0);
        rendered = true;
        finished &= end;
    }

    // The order sets the precedence: organ settings win over a partial configuration, and that
    // wins over unison and grains.
    if (generatorsOn) {
        if (organSettings) {
            // The view is loaded with what the readers have just written. The organ does not
            // affect finished, which stays as the readers left it.
            BufferView v(view, left, right, frames);
            organ.render(&view, perSampleFlag, perSampleValues);
            v.copyBack();
        } else if (settings) {
            // Without built partials the harmony voices stay silent.
            if (Partial* partials = builtPartials()) {
                BufferView v(view, left, right, frames);
                // The voice's own sound falls as the harmony voices rise: a mix of 0.5 gives 1 -
                // 0.25 = 0.75 here and also 0.75 in PartialSet::render, and a mix of 1 leaves only
                // the harmony voices.
                const float m = clamp01(mixValue);
                const float g = 1.0f - m * m;
                view.rampGain(mixGainMemory < 0.0f ? g : mixGainMemory, g);
                mixGainMemory = g;
                for (int i = 0; i < kSublayers; ++i) {
                    if (!sublayerTaps[i])
                        continue;
                    // Readers are attached in the first block that needs them. Partial 0 stands
                    // for all four: while it has no tap, the next block tries again.
                    if (!partials[0].readers[i].getTap()) {
                        for (int p = 0; p < 4; ++p) {
                            SpigotReader& r = partials[p].readers[i];
                            if (r.attach(sublayerTaps[i], 6, sublayerAlternate[i], 0, frequency, SoundGenerator::sampleRate))
                                r.resetPosition(2, 0, startFraction);
                        }
                        // Coherence 1 asks for no random phases, so the four voices stay at
                        // startFraction.
                        partialSets[i].setConfig(settings, 1.0f);
                    }
                    finished &= partialSets[i].render(&view, perSampleFlag, perSampleValues, mixValue, i);
                }
                v.copyBack();
            }
        } else if (unisonInputs[1] || grainInputs[1]) {
            // Index 2 is the untransposed octave: 3 doubles the frequency and 0 divides it by
            // four. An index outside the table counts as 1.
            static const float octaves[5] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
            const int index = parameterValueToIndex(inputValue(unisonInputs[4]));
            const float octave = index >= 0 && index <= 4 ? octaves[index] : 1.0f;
            // The answer is 1 only when grains have taken over the buffers. Grains restart without
            // end, so the voice is then not finished; with unison the readers decide.
            if (renderGrains(left, right, frames, perSampleFlag, perSampleValues, octave, inputValue(unisonInputs[5]),
                             unisonInputs[1], unisonInputs[2], unisonInputs[3]))
                finished = 0;
        }
    }

    bool releaseRendered = false;
    if (releaseState == 2) {
        const int32_t p = releasePosition;
        const int32_t length = releaseLength;
        if (p < length) {
            const int32_t n = std::min<int32_t>(frames, length - p);
            // Share of the fade left at the end of this block. With a length of 1000 and 128
            // frames from position 0 it is 0.872, and the gain target is its square, 0.760.
            const float remaining = static_cast<float>(length - p - n) / static_cast<float>(length);
            const float target = remaining * remaining;
            // Divided by frames, not n: when the fade ends inside a block, its fall to 0 is spread
            // over the whole block.
            const float step = (target - releaseGain) / static_cast<float>(frames);
            float g = releaseGain;
            for (int k = 0; k < frames; ++k) {
                g += step;
                left[k] *= g;
                right[k] *= g;
            }
            releasePosition += frames;
            releaseGain = target;
        } else {
            std::memset(left, 0, sizeof(float) * frames);
            std::memset(right, 0, sizeof(float) * frames);
        }
        // Added after the fade so that it does not touch the release samples. A release sample
        // needs its sublayer's own reader to be attached and takes over that sublayer's level.
        for (int i = 0; i < kSublayers; ++i) {
            if (!readers[i].getTap() || !releaseReaders[i].getTap())
                continue;
            const float g = levels[i] * releaseSampleKnobGain * releaseFactor;
            releaseReaders[i].render(left, right, frames, 0, nullptr, g, g, 1);
            releaseRendered = true;
        }
    }

    // No reader wrote to the buffers, so they may still hold the caller's old data.
    if (!rendered && !releaseRendered) {
        std::memset(left, 0, sizeof(float) * frames);
        std::memset(right, 0, sizeof(float) * frames);
    }

    // A voice whose sample has already run out looks up nothing. The search comes after rendering,
    // so the fade begins with the next block.
    if (released && !finished)
        lookUpReleaseSamples();

    if (releaseState == 1) {
        const float r = SoundGenerator::sampleRate;
        const float k = releaseKnob;
        // At 44100 Hz a knob of 0.5 gives 11025 + 256 = 11281 frames, about a quarter of a second.
        // A knob of 1 adds a tail of 418950 for 441256 frames, about ten seconds. The constant 256
        // keeps the length above zero for the division in the fade.
        const float tail = k > 0.5f ? r * 38.0f * (k - 0.5f) * (k - 0.5f) : 0.0f;
        releaseGain = 1.0f;
        releasePosition = 0;
        releaseLength = static_cast<int32_t>(r * 0.5f * k + 256.0f + tail);
        releaseState = 2;
    }
    samplesPlayed += frames;
}

void SampleVoice::lookUpReleaseSamples() {
    if (releaseState != 0 || !releaseSources || releaseLookupDone)
        return;
    // Set before the search, so a note without release samples is not searched for again in each
    // block.
    releaseLookupDone = 1;
    // Seconds rendered before the current block, as samplesPlayed grows only at the end of render.
    const double held = static_cast<double>(samplesPlayed) / SoundGenerator::sampleRate;
    int v = velocity;
    static const double fadeStart[4] = {0.8, 0.3, 0.5, 0.3};
    static const double fadeEnd[4] = {4.2, 4.4, 2.9, 3.1};
    if (releaseKind >= 2 && releaseKind <= 5) {
        const double d = fadeStart[releaseKind - 2];
        const double e = fadeEnd[releaseKind - 2];
        // The velocity falls with the time held. For kind 2, velocity 101 and 2.5 s, the share is
        // 1.7 / 3.4 = 0.5 and v becomes 50. From 4.2 s on it stays at 1, so the search never gets
        // velocity 0.
        if (held > d) {
            const double share = e > d ? (held - d) / (e - d) : 0.0;
            v = std::clamp(static_cast<int>(v * (1.0 - share)), 1, 127);
        }
    }
    releaseLookupVelocity = v;
    ++releaseLookupCount;
    SampleChoiceList list;
    releaseSources->findZones(note, v, 0, nullptr, &list, 1, 1, 0, 0);
    int found = 0;
    // Entry k goes to sublayer k; entries beyond the last sublayer are ignored.
    for (int k = 0; k < list.count() && k < kSublayers; ++k) {
        const SampleChoiceEntry* entry = list.entryAt(k);
        SampleFileSpigot* tap = entry && entry->best.waveform ? entry->best.waveform->getTap() : nullptr;
        if (!tap)
            continue;
        // Counted before the attach, so the note still fades when its release sample exists but no
        // reader could be had.
        ++found;
        SpigotReader& r = releaseReaders[k];
        if (!r.attach(tap, 6, 0, 0, 440.0f, SoundGenerator::sampleRate))
            continue;
        // The release sample follows the note only when the pitch mode and the flag both ask for
        // it; otherwise it plays at its root pitch. For a tap without root note speedFor returns
        // 1, whatever frequency is passed.
        if (pitchMode >= 2 && releaseFollowsPitch)
            r.setSpeed(speedFor(r, SoundGenerator::baseFrequency));
        else
            r.setSpeed(speedFor(r, tap->rootNote >= 0 ? noteToFrequencyAt(tap->rootNote, 440.0f) : 440.0f));
    }
    // releaseState stays 0, so this voice applies no fade of its own.
    if (!found)
        return;
    // Seconds after which a held note's release sample is silent; 0 means that it does not weaken
    // with time.
    double decay;
    switch (releaseKind) {
    case 0: decay = 0.0; break;
    case 2: decay = 15.1; break;
    case 3:
    case 5: decay = 20.0; break;
    case 4: decay = 13.0; break;
    case 6: decay = 5.0; break;
    case 7: decay = 4.0; break;
    default: decay = 8.0; break;
    }
    if (decay == 0.0) {
        releaseSampleGain = 1.0f;
    } else {
        // Kind 4 held for 6.5 s gives 1 - 6.5 / 13 = 0.5, cubed 0.125. The lower clamp keeps the
        // gain at 0 beyond the decay time.
        const double f = std::clamp(1.0 - held / decay, 0.0, 1.0);
        releaseSampleGain = static_cast<float>(f * f * f);
    }
    releaseState = 1;
}

// ---------------------------------------------------------------- partial bank

float SampleVoice::partialFrequency(int p) const {
    // Odd partials are tuned up and even ones down, by 0.2 percent per index: at 440 Hz partial 5
    // gets 444.4 Hz. Partial 0 stays at the note's frequency.
    const float s = p % 2 ? 1.0f : -1.0f;
    return frequency * (1.0f + static_cast<float>(p) * s * 0.002f);
}

// True only while renderGrains is inside an ensemble's render call. The other generators attach
// their readers beforehand, so ensemble partials take a place on the tap only when a grain first
// uses them.
bool SampleVoice::partialAttachNeeded(int p, int layer) const {
    return ensembleActive && layer >= 0 && layer < kSublayers && sublayerTaps[layer] && partialsBuilt() &&
           !room()[p].readers[layer].getTap();
}

// The caller must have checked partialAttachNeeded, which ensures a valid layer, a tap and built
// partials. The new reader starts with a full fade-in.
bool SampleVoice::attachPartial(int p, int layer) {
    SpigotReader& r = room()[p].readers[layer];
    if (!r.attach(sublayerTaps[layer], 6, sublayerAlternate[layer], 0, partialFrequency(p), SoundGenerator::sampleRate))
        return false;
    r.resetPosition(2, 0, startFraction);
    return true;
}

void SampleVoice::restartPartial(int p, int fadeType, int flag, int layer, float fraction) {
    if (p < 0 || p >= kPartials || layer < 0 || layer >= kSublayers || !partialsBuilt())
        return;
    if (partialAttachNeeded(p, layer))
        attachPartial(p, layer);
    // Only grains and unison may move a partial. For the other generators the call ends without a
    // change of position.
    if (grainInputs[1] || unisonInputs[1])
        room()[p].readers[layer].resetPosition(fadeType, flag, fraction);
}

float SampleVoice::partialPosition(int p) {
    if (p < 0 || p >= kPartials || !partialsBuilt())
        return 0.0f;
    // The interface passes no layer here, so the one renderGrains last chose for the ensemble is
    // used.
    if (partialAttachNeeded(p, grainLayer))
        attachPartial(p, grainLayer);
    SpigotReader& r = room()[p].readers[grainLayer];
    return r.getTap() ? r.getProgress() : 0.0f;
}

void SampleVoice::setPartialFrequency(int p, float hz) {
    if (p < 0 || p >= kPartials)
        return;
    // In organ mode a partial is a key of the stream set and not a sample reader, so the frequency
    // is turned into a key for renderPartial and the readers give up their taps. Partials from 20
    // on have no key entry.
    if (organSettings) {
        if (p < 20)
            drawbarKeys[p] = wheels ? wheels->keyForFrequency(hz) : 0;
        if (Partial* partials = builtPartials())
            for (SpigotReader& r : partials[p].readers)
                r.detach();
        return;
    }
    Partial* partials = builtPartials();
    if (!partials)
        return;
    // The call names no layer, so the partial is retuned in each sublayer where it has a reader.
    for (int i = 0; i < kSublayers; ++i) {
        if (partialAttachNeeded(p, i))
            attachPartial(p, i);
        SpigotReader& r = partials[p].readers[i];
        if (r.getTap())
            r.setSpeed(speedFor(r, hz));
    }
}

int SampleVoice::renderPartial(int p, AudioBlock* block, int frames, int perSampleFlag, const float* values, int add,
                               int layer) {
    if (p < 0 || p >= kPartials || !block)
        return 1;
    if (frames > static_cast<int>(kAudioBlockFrames))
        frames = kAudioBlockFrames;
    if (organSettings) {
        // The clamp keeps the key within 0..90 whatever the lookup returned; partials from 20 on
        // use key 0.
        const int key = p < 20 ? std::clamp(drawbarKeys[p], 0, 90) : 0;
        // A busy or empty wheel gives this drawbar silence for the block (a
        // block left as it was would repeat the previous block's sound).
        if (!wheels || !wheels->copyKeyBlock(static_cast<unsigned>(key), block)) {
            std::memset(block->channel(0), 0, sizeof(float) * frames);
            std::memset(block->channel(1), 0, sizeof(float) * frames);
            block->frameCount = static_cast<uint32_t>(frames);
        }
        // An organ partial has no end of its own, and 1 is the bank's answer for such sounds. add
        // and layer play no part in this mode.
        return 1;
    }
    if (layer < 0 || layer >= kSublayers)
        return 1;
    if (partialAttachNeeded(p, layer))
        attachPartial(p, layer);
    SpigotReader* r = partialsBuilt() ? &room()[p].readers[layer] : nullptr;
    // Without a reader a replacing call must still deliver silence, while an adding call leaves
    // the mix alone.
    if (!r || !r->getTap()) {
        if (!add) {
            std::memset(block->channel(0), 0, sizeof(float) * frames);
            std::memset(block->channel(1), 0, sizeof(float) * frames);
        }
        return 1;
    }
    // Equal start and end gains: the partial plays at its sublayer's level, and any ramp is left
    // to the generator.
    return r->render(block->channel(0), block->channel(1), frames, perSampleFlag, values, levels[layer], levels[layer],
                    add);
}

// ---------------------------------------------------------------- grains

int SampleVoice::renderGrains(float* left, float* right, int frames, int perSampleFlag, const float* values,
                              float octave, float spreadRange, ModSource* u1, ModSource* u2, ModSource* u3) {
    // Returns 1 only when grains have replaced the buffers. After unison, or when nothing could be
    // played, the answer is 0.
    Partial* partials = builtPartials();
    if (!partials)
        return 0;
    // Unison needs both inputs and goes before grains. With u1 alone the call falls through to the
    // grain check.
    if (u1 && u2) {
        BufferView v(view, left, right, frames);
        for (int i = 0; i < kSublayers; ++i) {
            if (!sublayerTaps[i])
                continue;
            if (!partials[0].readers[i].getTap()) {
                for (int p = 0; p < UnisonStack::kVoices; ++p) {
                    SpigotReader& r = partials[p].readers[i];
                    if (r.attach(sublayerTaps[i], 6, sublayerAlternate[i], 0, frequency, SoundGenerator::sampleRate))
                        r.resetPosition(2, 0, startFraction);
                }
            }
            unisonStacks[i].render(&view, perSampleFlag, values, octave, spreadRange, u1, u2, u3, i);
        }
        v.copyBack();
        return 0;
    }
    if (!grainInputs[1])
        return 0;
    // Grains play one sublayer only, the one with the highest level.
    const int loudest = loudestSublayer();
    if (loudest < 0)
        return 0;
    const float spread = inputValue(grainInputs[7]);
    if (grainVariant) {
        for (int i = 0; i < kSublayers; ++i) {
            if (!sublayerTaps[i])
                continue;
            // Counts the readers missing in this pass. When none was attached before, n equals p,
            // and the detuning alternates as in partialFrequency: even down, odd up.
            int n = 0;
            for (int p = 0; p < kPartials; ++p) {
                SpigotReader& r = partials[p].readers[i];
                if (r.getTap())
                    continue;
                const float detune = 0.002f * static_cast<float>(p);
                const float hz = frequency * (n % 2 == 0 ? 1.0f - detune : 1.0f + detune);
                if (r.attach(sublayerTaps[i], 6, sublayerAlternate[i], 0, hz, SoundGenerator::sampleRate))
                    r.resetPosition(2, 0, startFraction);
                ++n;
            }
        }
        renderEightGrains(left, right, frames, perSampleFlag, values, spread, loudest);
    } else if (GrainEnsembleRenderer* ensembles = builtEnsembles()) {
        // The flag is raised just for this call, so that the ensemble's callbacks may attach
        // partials. grainLayer stays set afterwards for partialPosition and the grain pictures.
        ensembleActive = 1;
        grainLayer = loudest;
        ensembles[loudest].render(left, right, frames, perSampleFlag, values, spread, loudest, 0);
        ensembleActive = 0;
    } else {
        return 0; // no ensembles built: the plain sound stays
    }
    return 1;
}

void SampleVoice::resetEightGrains() {
    const float rate = SoundGenerator::sampleRate;
    const float r = rate / 44100.0f;
    for (int i = 0; i < kEightGrains; ++i) {
        GrainState& g = eightGrains[i];
        std::memset(&g, 0, sizeof g);
        // A grain's state is 2 when it waits for a trigger, 1 while it counts down and 0 while it
        // plays.
        g.state = 2;
        // Staggers the first starts: at 44100 Hz grain 1 waits 45 to 55 frames and grain 0 none.
        g.countdown = g.countdownBase =
            static_cast<int32_t>((1.0f + 0.1f * randomBipolar()) * r * static_cast<float>(i) * 50.0f);
        // Lengths differ from the outset so that the grains do not end together: at 44100 Hz grain
        // 0 gets 40000 frames and grain 1 gets 50000.
        g.length = static_cast<int64_t>(rate * 80000.0f / 44100.0f * (0.125f * static_cast<float>(i) + 0.5f));
        g.lengthDrift = i % 2 ? -0.2f : 0.2f;
        g.ratio = 1.0f;
        g.glideTarget = 1.0f;
        g.scatter = 1.0f;
        g.leftGain = g.rightGain = 1.0f;
        g.firstTrigger = 1;
    }
    eightGrainFresh = 1;
}

void SampleVoice::triggerGrain(GrainState& g, SpigotReader& reader, float density) {
    // In about one trigger out of five the walk changes, by at most one frame. It is added to the
    // base at each trigger, so the gap drifts slowly; a gap of zero or less starts the grain at
    // once.
    if (randomUnipolar() > 0.8f)
        g.timingWalk += eightGrainRandom();
    g.countdownBase = g.countdown = static_cast<int32_t>(static_cast<float>(g.countdownBase) + g.timingWalk);
    const float p = reader.getTap() ? reader.getProgress() : 0.0f;
    // The initial stagger is used once. The base then returns to 0, and later gaps come from the
    // walk alone.
    if (g.firstTrigger) {
        g.countdownBase = 0;
        g.startFraction = p;
        g.firstTrigger = 0;
    }
    const float v = inputValue(grainInputs[9]);
    const bool held = grainInputs[9] && grainInputs[9]->kind != 0;
    // An input at its centre with kind 0 draws a random start up to density. Negative draws become
    // 0, so about half of the grains begin at the start of the sample.
    if (v > 0.499f && v < 0.501f && !held && !positionMode) {
        float start = eightGrainRandom() * density;
        if (start < 0.0f)
            start = 0.0f;
        g.startFraction = start;
        reader.resetPosition(2, 1, start);
    } else if (!(v > -0.001f && v < 0.001f && !positionMode)) {
        // In position mode the input is the start itself. Otherwise it pulls the reader back
        // towards the last start: from 0.6 with last start 0.2, an input of 0.25 gives 0.6 - 0.4 ×
        // 0.5 = 0.4. An input near 0 never gets here, and the reader plays on.
        const float start = positionMode ? v : p + (g.startFraction - p) * 2.0f * v;
        g.startFraction = start;
        reader.resetPosition(0, 1, start);
    }
}

void SampleVoice::beginGrain(GrainState& g, int, float h, float spread) {
    const float rate = SoundGenerator::sampleRate;
    const float l = inputValue(grainInputs[4]);
    const float jump = 0.1f * inputValue(grainInputs[3]);
    const float fadeShape = inputValue(grainInputs[6]);
    g.state = 0;
    g.position = 0;
    // A glide cut short by the end of the last grain is completed here.
    g.ratio = g.glideTarget;
    // A random walk of the detuning whose step and range both grow with l: at 1 the range is
    // 0.9..1.1, at 0.5 it is 0.975..1.025.
    const float scatter = g.scatter + eightGrainRandom() * 0.1f * l * l * l;
    g.scatter = std::clamp(scatter, 1.0f - 0.1f * l * l, 1.0f + 0.1f * l * l);

    float drift = g.lengthDrift + eightGrainRandom() * (1.0f - h) * 0.1f;
    g.lengthDrift = std::clamp(drift, -0.4f, 0.4f);
    double length = static_cast<double>(g.length) * (1.0 + g.lengthDrift);
    // At 44100 Hz and h = 0.5 the limits are 15000 and 400000 frames. A length of 12000 is
    // mirrored to 18000 and its drift reversed; a length above the upper limit only has its drift
    // reversed.
    const double shortest = 10000.0 / 44100.0 * rate * (1.0 + (1.0 - h));
    const double longest = 80000.0 / 44100.0 * rate * 10.0 * (1.0 - h);
    if (length < shortest) {
        length = 2.0 * shortest - length;
        g.lengthDrift = -g.lengthDrift;
    } else if (length > longest) {
        g.lengthDrift = -g.lengthDrift;
    }
    g.length = static_cast<int64_t>(length);
    // The grain plays length × (1 - h²) frames, but never fewer than c, which is 0.3 s at h = 0
    // and shrinks as h grows.
    const double c = 0.3 * (1.0 - 0.9 * h) * rate;
    const double played = std::max(static_cast<double>(g.length) * (1.0 - h * h + 0.0001) - c, 0.0) + c;
    // Half to one percent of the grain, plus up to 49 percent by the fade shape. The 5 extra
    // frames keep the fade clear of zero for the division below.
    double fade = (0.5 + 0.5 * eightGrainUnipolar()) * 0.01 * played + 0.49 * played * fadeShape + 5.0;
    // The first grain of a note starts at full level, so the note keeps its attack. The one-frame
    // fade also applies at that grain's end.
    if (eightGrainFresh) {
        fade = 1.0;
        g.envelope = 1.0f;
        eightGrainFresh = 0;
    } else {
        g.envelope = 0.0f;
    }
    g.end = static_cast<int64_t>(played);
    g.fadeInEnd = static_cast<int64_t>(fade);
    g.fadeOutStart = static_cast<int64_t>(played - fade);
    g.envelopeStep = static_cast<float>(1.0 / fade);

    // Limits for the number of intervals a grain may be away from the note: mode 1 allows down, 3
    // both ways, 0 up, and 2 the direction drawn at the note's start.
    int low, high;
    switch (octaveJumpMode) {
    case 1: low = -1, high = 0; break;
    case 2: low = randomDirection ? 0 : -1, high = randomDirection ? 1 : 0; break;
    case 3: low = -1, high = 1; break;
    default: low = 0, high = 1; break;
    }
    float level = 1.0f;
    // One draw decides both ways: with the input at 1, jump is 0.1, so a tenth of the draws ask
    // for a step down and a tenth for a step up.
    const float u = eightGrainUnipolar();
    int direction = 0;
    if (u < jump && g.intervalCount > low) {
        --g.intervalCount;
        direction = 1;
    } else if (u > 1.0f - jump && g.intervalCount < high) {
        ++g.intervalCount;
        direction = 2;
    }
    if (direction) {
        // The frequency factor of one interval, applied once per interval away. With a factor of
        // 2, a count of -1 gives 0.5, and a count of 0 leads back to the note.
        const float step = noteToFrequencyAt(57 + grainIntervalSteps(eightGrainInterval), 1.0f);
        float target = 1.0f;
        for (int c2 = 0; c2 < std::abs(g.intervalCount); ++c2)
            target *= step;
        if (g.intervalCount < 0)
            target = 1.0f / target;
        g.glideTarget = target;
        const float z = eightGrainUnipolar();
        // Steps down may glide longer than steps up: at most 260000 against 60000 frames at 44100
        // Hz. The floor of 5 frames below keeps the division finite.
        const float reach = direction == 1 ? 250000.0f : 50000.0f;
        float glide = (rate * 10000.0f / 44100.0f + rate * reach / 44100.0f * z) * (1.0f - inputValue(grainInputs[5]));
        if (glide < 5.0f)
            glide = 5.0f;
        g.glideStep = (target - g.ratio) / glide;
        // 2 is a rising glide and 1 a falling one. The frame loop uses it to tell on which side
        // the target is passed.
        g.glideDirection = g.glideStep > 0.0f ? 2 : 1;
        // Only the grain that jumps away is lowered; the next one starts from level 1 again.
        level = g.intervalCount == 0 ? 1.0f : 0.7f;
    }
    level *= 0.5f + 0.5f * eightGrainUnipolar();
    // A spread of 0 keeps the grain in the centre, with 0.75 on both sides. A pan of 1 is left
    // here, the reverse of PartialSet.
    const float pan = clamp01(0.5f + (0.5f - randomUnipolar()) * spread);
    g.leftGain = (1.0f - (1.0f - pan) * (1.0f - pan)) * level;
    g.rightGain = (1.0f - pan * pan) * level;
}

void SampleVoice::renderEightGrains(float* left, float* right, int frames, int perSampleFlag, const float* values,
                                    float spread, int layer) {
    const float e2 = inputValue(grainInputs[2]);
    // The cap keeps 1 - h above zero, on which the length limits depend.
    const float h = std::min(inputValue(grainInputs[1]), 0.99f);
    // An input of 0 gives 2 grains, 0.5 gives 5 and 1 asks for 8. The common gain falls with it
    // from 0.625 to 0.497 to make up for the added grains.
    int count = static_cast<int>(6.0f * e2 + 2.0f);
    count = std::clamp(count, 2, kEightGrains);
    const float gain = 0.625f - 0.128f * e2;
    // Grains replace the readers' sound, which render has already written into these buffers.
    std::memset(left, 0, sizeof(float) * frames);
    std::memset(right, 0, sizeof(float) * frames);
    for (int index = 0; index < count; ++index) {
        GrainState& g = eightGrains[index];
        SpigotReader& reader = room()[index].readers[layer];
        int s = 0;
        // Cuts the block wherever a grain ends or begins. Each pass either moves s on by at least
        // one frame or leaves the loop, so it ends.
        while (s < frames) {
            if (g.state == 2) {
                triggerGrain(g, reader, h);
                g.state = 1;
            }
            if (g.state == 1) {
                // The countdown runs one step per sample; the grain begins at
                // the sample where it had run out, and plays from the next.
                if (g.countdown > 0) {
                    const int skip = std::min(g.countdown, frames - s);
                    g.countdown -= skip;
                    s += skip;
                    if (s >= frames)
                        break;
                }
                --g.countdown;
                beginGrain(g, index, h, spread);
                ++s;
                continue;
            }
            int chunk = frames - s;
            if (g.end - g.position < chunk)
                chunk = static_cast<int>(std::max<int64_t>(g.end - g.position, 1));
            for (int k = 0; k < chunk; ++k) {
                if (g.glideDirection) {
                    g.ratio += g.glideStep;
                    // Stops exactly on the target, so a step that overshoots leaves no error in
                    // the pitch.
                    if ((g.glideDirection == 2 && g.ratio >= g.glideTarget) ||
                        (g.glideDirection == 1 && g.ratio <= g.glideTarget)) {
                        g.ratio = g.glideTarget;
                        g.glideDirection = 0;
                    }
                }
                const float base = perSampleFlag && values ? values[s + k] : frequency;
                grainFrequencies[k] = base * g.scatter * g.ratio;
            }
            // Without a reader the grain still runs its envelope in silence, so its timing carries
            // on.
            if (reader.getTap()) {
                reader.render(grainScratch[0], grainScratch[1], chunk, 1, grainFrequencies, 1.0f, 1.0f, 0);
            } else {
                std::memset(grainScratch[0], 0, sizeof(float) * chunk);
                std::memset(grainScratch[1], 0, sizeof(float) * chunk);
            }
            for (int k = 0; k < chunk; ++k) {
                // The fade-out is tested first, so it wins when a short grain's two fades overlap.
                if (g.position >= g.fadeOutStart)
                    g.envelope -= g.envelopeStep;
                else if (g.position < g.fadeInEnd)
                    g.envelope += g.envelopeStep;
                g.envelope = clamp01(g.envelope);
                const float w = g.envelope * g.envelope;
                left[s + k] += grainScratch[0][k] * w * g.leftGain;
                right[s + k] += grainScratch[1][k] * w * g.rightGain;
                ++g.position;
            }
            s += chunk;
            // The next pass, in this block or the next, triggers the grain again.
            if (g.position >= g.end)
                g.state = 2;
        }
    }
    for (int k = 0; k < frames; ++k) {
        left[k] *= gain;
        right[k] *= gain;
    }
}

// Gives -1 when no sublayer has a tap; among equal levels the lowest index wins.
int SampleVoice::loudestSublayer() const {
    int loudest = -1;
    for (int i = 0; i < kSublayers; ++i)
        if (sublayerTaps[i] && (loudest < 0 || levels[i] > levels[loudest]))
            loudest = i;
    return loudest;
}

// The partials must be built, which copyGrainPictures checks before it calls this.
float SampleVoice::readerProgress(int partial, int layer) const {
    if (partial < 0 || partial >= kPartials || layer < 0 || layer >= kSublayers)
        return 0.0f;
    // getProgress only reads; the reader is not the caller's to change.
    SpigotReader& r = const_cast<SpigotReader&>(room()[partial].readers[layer]);
    return r.getTap() ? r.getProgress() : 0.0f;
}

// Both pictures are switched off first, so an early return leaves nothing shown from an earlier
// call.
void SampleVoice::copyGrainPictures(GrainPicture& state, GrainPicture& set) const {
    state.active = 0;
    set.active = 0;
    const int loudest = loudestSublayer();
    if (grainMode == 0 || !grainInputs[1] || loudest < 0 || !partialsBuilt())
        return;
    if (grainVariant) {
        for (int k = 0; k < GrainPicture::kGrains; ++k) {
            const bool playing = k < kEightGrains && eightGrains[k].state == 0;
            set.idle[k] = playing ? 0 : 1;
            set.position[k] = playing ? readerProgress(k, loudest) : 0.0f;
        }
        set.active = 1;
        // The voice plays grains, none of them the ensemble's.
        for (int k = 0; k < GrainPicture::kGrains; ++k)
            state.idle[k] = 1;
        state.active = 1;
    } else if (grainRoomBuilt()) {
        // Reads the sublayer the ensemble last rendered, which can differ from the one that is
        // loudest now.
        const GrainEnsembleRenderer& grains = reinterpret_cast<const GrainEnsembleRenderer*>(ensembleRoom_)[grainLayer];
        int32_t partials[GrainPicture::kGrains];
        grains.copyGrainStates(state, partials);
        // A partial number outside the valid range gives position 0 through the check in
        // readerProgress.
        for (int k = 0; k < GrainPicture::kGrains; ++k)
            state.position[k] = readerProgress(partials[k], grainLayer);
        state.active = 1;
    }
}
