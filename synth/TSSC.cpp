/*
 * Keeps one streaming reader and one stereo block per key and hands the blocks to voices. load
 * fills both arrays while holding the busy flag, advAll renders the marked keys, and fetchKeyBlock
 * or copyKeyBlock marks a key and passes its block on, so a newly marked key is first rendered by
 * the following advAll. Keys whose tap refused the reader wait in pendingTaps until attachPending
 * succeeds. Marks last until the set is cleared or rebuilt.
 */
#include "TSSC.h"

#include "AudioBlock.h"
#include "AudioLogQueue.h"
#include "LayerZoneFinder.h"
#include "MemoryUtilities.h"
#include "SpigotReader.h"
#include "TuningTable.h"

#include <cmath>

namespace {

const char kAdvanceFailure[] = "TSSC::advAll   FAILED To get lock";

// Loads retry the keys a busy tap refused this many times, 1 ms apart.
constexpr int kAttachAttempts = 20;

} // namespace

TSSC::TSSC() {
    equalTemperamentTable(); // built here, never first on the audio thread
    // The arrays have no initialisers of their own and clearHeld deletes whatever they point to,
    // so they must be null before the first load or clear.
    for (int k = 0; k < kKeys; ++k) {
        readers[k] = nullptr;
        blocks[k] = nullptr;
        pendingTaps[k] = nullptr;
        taps[k] = nullptr;
        pendingFrequencies[k] = 0.0f;
        used[k].store(0, std::memory_order_relaxed);
    }
}

TSSC::~TSSC() {
    clear();
}

// Not reentrant: a caller that already holds the flag would loop here forever. clearHeld exists
// apart from clear so that load can empty the set without taking the flag twice.
void TSSC::takeBusy() {
    while (!tryBusy())
        sleepMicroseconds(1000);
}

bool TSSC::isUsed(int index) const {
    return index >= 0 && index < kKeys && used[index].load(std::memory_order_relaxed) != 0;
}

int TSSC::pendingCount() const {
    return pending.load(std::memory_order_acquire);
}

// Tries each waiting key once. Frequency and rate come from members because advAll calls this with
// no table at hand. Nulling pendingTaps is what lets advAll render the key.
int TSSC::attachPending() {
    int left = 0;
    for (int k = 0; k < kKeys; ++k) {
        if (!pendingTaps[k] || !readers[k])
            continue;
        if (readers[k]->attach(pendingTaps[k], 6, 0, 0, pendingFrequencies[k], sampleRate))
            pendingTaps[k] = nullptr;
        else
            ++left;
    }
    pending.store(left, std::memory_order_release);
    return left;
}

// Null counts as a match when the source still finds nothing for a key that had no sample.
bool TSSC::sameTaps(LayerZoneFinder* sources) const {
    // A source is named before its load places it: a set built meanwhile
    // holds no taps and has to be built again once the source is there.
    for (int n = kFirstNote; n <= kLastNote; ++n)
        if (sources->findZones(n, 64, 0, nullptr, nullptr, 0, 1, 0, 0) != taps[n - kFirstNote])
            return false;
    return true;
}

int TSSC::load(LayerZoneFinder* sources, const TuningTable* table, float rate) {
    // Published before the wait for the flag, so voices fold notes by the new table while the old
    // streams still stand. The pointer is not owned and clear leaves it set, so the table has to
    // stay alive until another load replaces it.
    tuning.store(table, std::memory_order_release);
    takeBusy();
    if (loaded.load(std::memory_order_relaxed) && sources && sourceName.compare(sources->sourceName()) == 0 &&
        sameTaps(sources)) {
        // Nothing to rebuild; only keys a busy tap refused are tried again.
        attachPending();
        releaseBusy();
        // Drained after the release, so the audio thread is not shut out of the streams meanwhile.
        audiolog::drain();
        return 1;
    }
    clearHeld();
    if (!sources) {
        releaseBusy();
        audiolog::drain();
        return 0;
    }
    sourceName.assign(sources->sourceName().text());
    sampleRate = rate;
    const TuningTable& notes = table ? *table : equalTemperamentTable();
    int waiting = 0;
    for (int n = kFirstNote; n <= kLastNote; ++n) {
        SampleFileSpigot* tap = sources->findZones(n, 64, 0, nullptr, nullptr, 0, 1, 0, 0);
        if (!tap)
            continue;
        const int k = n - kFirstNote;
        taps[k] = tap;
        readers[k] = new SpigotReader();
        blocks[k] = new AudioBlock();
        blocks[k]->initStereo();
        pendingFrequencies[k] = notes.noteFrequency(n, 0.0f, 440.0f);
        if (!readers[k]->attach(tap, 6, 0, 0, pendingFrequencies[k], rate)) {
            pendingTaps[k] = tap;
            ++waiting;
        }
    }
    pending.store(waiting, std::memory_order_release);
    // The flag stays held through up to 20 sleeps, during which advAll returns 0. Keys still
    // waiting afterwards do not fail the load.
    for (int attempt = 0; attempt < kAttachAttempts && waiting > 0; ++attempt) {
        sleepMicroseconds(1000);
        waiting = attachPending();
    }
    // isLoaded reads this without the flag, so it turns 1 only once all keys are set up.
    loaded.store(1, std::memory_order_release);
    releaseBusy();
    audiolog::drain();
    return 1;
}

void TSSC::clearHeld() {
    loaded.store(0, std::memory_order_release);
    sourceName.assign("");
    for (int k = 0; k < kKeys; ++k) {
        delete readers[k]; // detaches (off the audio thread a busy tap is a matter of microseconds)
        readers[k] = nullptr;
        delete blocks[k];
        blocks[k] = nullptr;
        pendingTaps[k] = nullptr;
        taps[k] = nullptr;
        used[k].store(0, std::memory_order_relaxed);
    }
    pending.store(0, std::memory_order_release);
}

void TSSC::clear() {
    takeBusy();
    clearHeld();
    releaseBusy();
    audiolog::drain();
}

int TSSC::advAll(int frames) {
    if (!tryBusy()) {
        audiolog::post(kAdvanceFailure);
        return 0;
    }
    int result = 0;
    if (loaded.load(std::memory_order_relaxed)) {
        if (pending.load(std::memory_order_relaxed) > 0)
            attachPending();
        if (frames > static_cast<int>(kAudioBlockFrames))
            frames = kAudioBlockFrames;
        for (int k = 0; k < kKeys; ++k) {
            // A key still waiting for its tap is skipped even when marked, and its block keeps its
            // previous content.
            if (!used[k].load(std::memory_order_relaxed) || !readers[k] || !blocks[k] || pendingTaps[k])
                continue;
            AudioBlock* b = blocks[k];
            float* left = b->channel(0);
            // With a single channel both outputs point at the same samples.
            float* right = b->channelCount > 1 ? b->channel(1) : left;
            result = readers[k]->render(left, right, frames, 0, nullptr, 1.0f, 1.0f, 0);
            b->frameCount = static_cast<uint32_t>(frames);
        }
    }
    releaseBusy();
    return result;
}

AudioBlock* TSSC::fetchKeyBlock(unsigned index) {
    if (!tryBusy())
        return nullptr;
    AudioBlock* block = nullptr;
    if (loaded.load(std::memory_order_relaxed)) {
        // A negative number converted to unsigned becomes huge, so it also ends at key 90.
        const unsigned k = index < 90u ? index : 90u;
        block = blocks[k];
        used[k].store(1, std::memory_order_relaxed);
    }
    releaseBusy();
    return block;
}

bool TSSC::copyKeyBlock(unsigned index, AudioBlock* out) {
    if (!tryBusy())
        return false;
    bool copied = false;
    if (loaded.load(std::memory_order_relaxed)) {
        const unsigned k = index < 90u ? index : 90u;
        used[k].store(1, std::memory_order_relaxed);
        if (blocks[k] && out) {
            out->copyFrom(*blocks[k]);
            copied = true;
        }
    }
    releaseBusy();
    return copied;
}

int TSSC::foldedNote(float hz) const {
    const TuningTable* table = tuning.load(std::memory_order_acquire);
    const TuningTable& notes = table ? *table : equalTemperamentTable();
    // floor after adding 0.5 rounds to the nearest note below zero too, where the cast alone would
    // cut towards zero.
    int n = static_cast<int>(std::floor(notes.notePositionOfFrequency(hz) + 0.5f));
    // Adds just enough octaves to reach 24..35: note 23 gives 12 * (12 / 12) and becomes 35, note
    // 11 gives 12 * (24 / 12) and also becomes 35. The upper fold mirrors this into 103..114, so
    // 115 becomes 103.
    if (n < kFirstNote)
        n += 12 * ((35 - n) / 12);
    if (n > kLastNote)
        n -= 12 * ((n - kLastNote + 11) / 12);
    return n;
}

int TSSC::keyForFrequency(float hz) const {
    return foldedNote(hz) - kFirstNote;
}

float TSSC::markKeysForNote(float hz) {
    const int n = foldedNote(hz);
    // i is the key index of the note an octave above n, and the offsets count from there. For n =
    // 60, i is 48 and the keys run from 24 (note 48) to 72 (note 96). For n = 114 only keys 78 and
    // 90 are in range; the rest are dropped, not folded.
    const int i = n - 12;
    const int offsets[9] = {-24, -12, -5, 0, 7, 12, 16, 19, 24};
    for (int o = 0; o < 9; ++o) {
        if ((o == 0 && i <= 23) || (o == 1 && i <= 11))
            continue;
        const int k = i + offsets[o];
        if (k >= 0 && k < kKeys)
            used[k].store(1, std::memory_order_relaxed);
    }
    return static_cast<float>(n);
}
