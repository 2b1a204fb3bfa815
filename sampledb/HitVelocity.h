#pragma once
// HitVelocity: one velocity layer (Minimum..Maximum inclusive) of a layer hit
// stack, holding its round robins, and the round-robin picking.
//
// Round-robin modes: 0 always the first; 1 random; 2 shuffled (through a
// process-wide table of 40 random orders of 0..15); 3 cycle; 1000 + k always
// number k (at most 100). A forced round robin (>= 0) overrides every mode.
// Each voice context (the caller that picks, for example one sound-source
// slot of a layer) keeps its own position; without one nothing is remembered.
//
// Picks run on the audio thread. They never allocate and never wait: a
// layer's records of voice contexts are reserved in advance (reserve...), a
// context that finds no room picks as if it had none, and a caller that finds
// another one working on the records uses the last record without claiming it.
#include "SampleDbObject.h"
#include "SampleDbObjectList.h"

#include <atomic>
#include <mutex>

class SampleWaveform;

// The remembered round-robin position of one voice context.
struct RoundRobinState {
    std::atomic<const void*> context{nullptr};
    std::atomic<int32_t> position{0};
};

// The process-wide forced round robin (-1: none).
extern std::atomic<int32_t> forcedRoundRobin;

class HitVelocity : public SampleDbObject {
public:
    HitVelocity();
    ~HitVelocity() override;

    // <HitVelocity Level Minimum Maximum> with one SampleWaveform per round robin.
    int writeXml(XmlElement& element) override;
    // 0 (children not read) unless Level, Minimum and Maximum are all present.
    int readXml(XmlElement& element) override;
    const char* className() const override { return "HitVelocity"; }
    SampleDbObject* createEmpty() const override { return new HitVelocity(); }
    int writeXmlWithBase(XmlElement& element, const char* baseFolder);

    int getWaveformCount() const { return waveforms.count(); }
    SampleWaveform* getWaveform(int index) const;
    void addWaveform(SampleWaveform* waveform);
    // Removes and deletes every entry that is this waveform.
    void removeWaveform(SampleWaveform* waveform);
    // Level, range and a copy of every waveform.
    void copyFrom(const HitVelocity& other);
    bool covers(int velocity) const { return minimum <= velocity && velocity <= maximum; }

    // The first waveform with that sequence number (modulo the count with wrap).
    SampleWaveform* findWaveformBySequence(int sequence, int wrap) const;
    SampleWaveform* sampleForRoundRobin(int sequence, int wrap) const { return findWaveformBySequence(sequence, wrap); }

    // The position of the context (its record in *outState); without one the
    // first record's position and no record. Never allocates.
    int getRoundRobinState(const void* voiceContext, RoundRobinState** outState);
    SampleWaveform* pickWaveform(int mode, int loadedOnly, int advance, int mode3Only, const void* voiceContext);
    SampleWaveform* getWaveformForSequence(int sequence, int loadedOnly, int mode3Only) const;
    SampleWaveform* pickShuffledWaveform(int count, int mode3Only);

    // Room for records of `contexts` voice contexts (off the audio thread).
    void reserveRoundRobinStates(int contexts);
    int roundRobinStateCapacity() const;

    float level = 1.0f;
    int32_t minimum = 0;
    int32_t maximum = 0;
    // The zone editor's marks: 1 the lower velocity boundary moved, 2 the upper one.
    std::atomic<int32_t> editFlags{0};
    SampleDbObjectList waveforms;

private:
    struct StateBlock;
    RoundRobinState* stateAt(int index) const;
    int countPlayable(int mode3Only) const;
    SampleWaveform* playableAt(int n, int mode3Only) const;

    static constexpr int kInlineStates = 4;
    RoundRobinState inlineStates_[kInlineStates];
    std::atomic<StateBlock*> moreStates_{nullptr};
    std::atomic<int32_t> stateCount_{1};
    std::atomic<int32_t> stateCapacity_{kInlineStates};
    std::mutex reserveMutex_;                 // reservations only, never the audio thread
    std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
    std::atomic<int32_t> shuffleState_{0};    // row * 16 + position
};

// The shuffle table: 40 rows, each a random order of 0..15.
const int32_t (*roundRobinShuffleTable())[16];
// A lock-free pseudo-random number (0 .. 2^31 - 1) for picks on the audio thread.
int32_t roundRobinRandom();
