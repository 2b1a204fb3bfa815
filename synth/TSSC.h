#pragma once
// The tonewheel stream set of one layer: for every key from note 24 to note
// 114 one streaming reader on the sample that the layer's tonewheel source
// maps to that key, rendered once per audio block into a stereo block that
// every organ voice of the layer copies from, so that all voices hear the same
// turning wheel. Voices mark the keys they need; only marked keys render.
//
// Threads: load and clear run on a loading thread, advAll and the block
// fetches on the audio thread. One busy flag guards the streams: writers wait
// for it in steps of 1 ms, the audio thread takes it with one atomic exchange
// and skips its work when it is taken.
#include "SimpleString.h"

#include <atomic>
#include <cstdint>

class LayerZoneFinder;
class SampleFileSpigot;
class SpigotReader;
class TuningTable;
struct AudioBlock;

class TSSC {
public:
    static constexpr int kKeys = 91;
    static constexpr int kFirstNote = 24;
    static constexpr int kLastNote = 114;

    TSSC();
    ~TSSC();
    TSSC(const TSSC&) = delete;
    TSSC& operator=(const TSSC&) = delete;

    // Builds the streams of a sound source: one reader per key that has a
    // sample (velocity 64, slot 0 with fallback, no key-range check), tuned to
    // the key's frequency in the table. The same source loaded again, with
    // the same taps for every key, rebuilds nothing; keys whose tap could not
    // be attached are attached later (by another load of the same source or
    // by advAll). 1 when the set is loaded.
    int load(LayerZoneFinder* sources, const TuningTable* tuning, float sampleRate);
    // Releases every stream and block, the used flags and the name.
    void clear();
    // Audio thread: renders one block of every used key; the result of the
    // last render (0 when nothing rendered, or when the set was busy).
    int advAll(int frames);
    // Audio thread: the current block of a key (index clamped to 90), marking
    // the key used; null when the set is busy or not loaded. The block may be
    // rewritten by the next advAll: voices use copyKeyBlock.
    AudioBlock* fetchKeyBlock(unsigned index);
    // Audio thread: the same sequence with the copy made while the flag is
    // held. False (out untouched) when busy, not loaded or the key is empty.
    bool copyKeyBlock(unsigned index, AudioBlock* out);
    // Marks the nine drawbar keys of the note nearest to hz; the rounded note.
    float markKeysForNote(float hz);
    // The key index 0..90 of a frequency, folded by octaves into notes 24..114.
    int keyForFrequency(float hz) const;

    bool isLoaded() const { return loaded.load(std::memory_order_acquire) != 0; }
    bool isUsed(int index) const;
    bool hasReader(int index) const { return index >= 0 && index < kKeys && readers[index]; }
    // Keys whose reader exists but could not attach yet.
    int pendingCount() const;
    const SimpleString& name() const { return sourceName; }
    const TuningTable* tuningTable() const { return tuning.load(std::memory_order_acquire); }

private:
    void takeBusy();
    bool tryBusy() { return busy.exchange(1, std::memory_order_acquire) == 0; }
    void releaseBusy() { busy.store(0, std::memory_order_release); }
    // Flag held: retries the keys whose attach failed; the count still pending.
    int attachPending();
    void clearHeld();
    // Whether the source finds, for every key, the tap the set was built on.
    bool sameTaps(LayerZoneFinder* sources) const;
    // The note (24..114) of a frequency: nearest note folded by octaves.
    int foldedNote(float hz) const;

    std::atomic<int32_t> busy{0};
    std::atomic<int32_t> loaded{0};
    SpigotReader* readers[kKeys];
    AudioBlock* blocks[kKeys];
    // The tap each key's reader was made for (null for a key without one).
    SampleFileSpigot* taps[kKeys];
    // The tap a key's reader still has to attach to (null once attached).
    SampleFileSpigot* pendingTaps[kKeys];
    float pendingFrequencies[kKeys];
    std::atomic<int32_t> used[kKeys];
    std::atomic<int32_t> pending{0};
    SimpleString sourceName;
    // Read by voices on the audio thread while a load may set it.
    std::atomic<const TuningTable*> tuning{nullptr};
    float sampleRate = 44100.0f;
};
