#pragma once
// SliceSequence: in which order and at which times the slices of a loop are
// played: steps that each name a slice and the span of ticks over which it
// sounds, with the tempo, ticks per quarter and time signature the ticks were
// written in. The sequence always ends with its end marker, a step with slice
// index -1 whose begin is the sequence's length in ticks.
//
// A plain value type without locking: its owner serialises all access.
// Times come as ticks (counted at the sequence's own ticks per quarter),
// quarters (ticks / ticks per quarter) and seconds at a tempo.
#include "GrowableArray.h"

#include <cstdint>

class SimpleString;
class TimeSignatureChoice;
class XmlElement;

struct SliceSequenceStep {
    std::int32_t begin = 0;
    std::int32_t end = -1;
    std::int32_t merge = 0;       // non-zero: continues into the next step of its channel
    std::int32_t velocity = 127;
    std::int32_t channel = -1;
    std::int32_t sliceIndex = -1; // -1: the end marker
    float speed = -1.0f;          // -1: not set

    // The five fields, merge 0 and speed 0.
    void init(int beginTick, int endTick, int slice, int vel, int chan);
    // Moves the step by delta ticks inside a loop of the given length,
    // wrapping once, and keeps its duration.
    void wrapShift(int delta, int length);
    // One "SLICESEQSTEP" element; "START" (seconds) stands in for a missing "BEGIN".
    void readFromXml(const XmlElement& element, int ticksPerQuarter, float tempo);
};

// By begin, ties by end.
int compareSteps(const void* a, const void* b);

// The class number of a loop's slices (the loop records implement it).
class SliceClassLookup {
public:
    virtual ~SliceClassLookup() = default;
    // False when the loop has no slice of that index.
    virtual bool sliceClass(int sliceIndex, int* classNumber) const = 0;
};

struct SliceClassOffset {
    std::int32_t classNumber;
    float quarters;
};

// The step array of a sequence: GrowableArray of SliceSequenceStep records.
class SliceStepArray : public GrowableArray {
public:
    SliceStepArray() : GrowableArray(static_cast<int>(sizeof(SliceSequenceStep))) {}
    SliceSequenceStep* at(int i) const { return static_cast<SliceSequenceStep*>(elementAt(i)); }
    SliceSequenceStep* last() const { return at(count_ - 1); }
    // Room for n steps without growing.
    void reserve(int n);
    // Keeps the first n steps.
    void truncate(int n)
    {
        if (n >= 0 && n < count_)
            count_ = n;
    }
    void swapContents(SliceStepArray& other);
};

class SliceSequence {
public:
    explicit SliceSequence(int bars = 1);
    // Steps i < count from the arrays (velocities 127 and channels -1 when the
    // arrays are null), then the end marker at begins[count] (rounded up to a
    // whole bar with barAlign). A negative count gives no steps at all.
    SliceSequence(bool barAlign, const int* begins, const int* ends, const int* sliceIndexes, int count,
                  float tempo, int ticksPerQuarter, int numerator, int denominator, const int* velocities,
                  const int* channels);
    SliceSequence(const SliceSequence& other);
    SliceSequence& operator=(const SliceSequence& other);
    ~SliceSequence();

    // Copies steps, tempo, ticks per quarter and signature; null gives one
    // bar of the current settings.
    void assign(const SliceSequence* source);
    void reset(int bars);
    void setLengthInBars(int bars);
    float getLengthInQuarters() const;
    int getLengthInBars(int* outBeats) const;
    int getLengthInSamples(float sampleRate, float tempo) const;
    int lengthInTicks() const { return steps.count() > 0 ? steps.last()->begin : 0; }
    int barLengthInTicks() const;

    // ---- XML
    // A new sequence from a "SLICESEQ" element (caller deletes).
    static SliceSequence* readFromXml(bool barAlign, const XmlElement& element, float defaultTempo);
    // Attributes and "SLICESEQSTEP" children of the element the caller opened.
    void writeToXml(XmlElement& element) const;
    void serialize(XmlElement& element, bool writing);
    // A new sequence from the notes of a Standard MIDI file (caller deletes);
    // null when the file cannot be read or holds no playable note.
    static SliceSequence* fromMidiFile(const SimpleString& path);
    void dump(const char* label) const;

    // ---- steps
    int count() const { return steps.count(); }
    SliceSequenceStep* stepAt(int index) const { return steps.at(index); }
    void appendStep(const SliceSequenceStep* step);
    void removeStep(int index);
    void insertStepBefore(const SliceSequenceStep* step, int index);
    void insertStepAfter(const SliceSequenceStep* step, int index);
    void insertStepAt(const SliceSequenceStep* step, float quarters);
    void sortSteps(bool includeEndMarker);
    int firstStepIndexAt(float quarters) const;
    int lastStepIndexAt(float quarters) const;
    void stepRangeIn(float startQuarters, float endQuarters, int* outFirst, int* outLast) const;
    float stepBeginSeconds(int index, float tempo) const;
    float stepEndSeconds(int index, const SliceSequenceStep** outLastStep, float tempo) const;
    const SliceSequenceStep* findMergeNeighbour(const SliceSequenceStep* step, bool backwards) const;
    int getBarOfSlice(int sliceIndex, float* outQuarters) const;

    // ---- editing
    void extendStepEnds();
    void removeCloseSteps();
    void closeAtLastStepEnd();
    void truncateToQuarters(float quarters);
    void shiftStepsFrom(float quarters, float deltaQuarters);
    void appendSequence(const SliceSequence& other);
    void mergeSequence(const SliceSequence* other, int offsetTicks);
    void merge(const SliceSequence* other) { mergeSequence(other, 0); }
    void insertRegion(const SliceSequence* source, float lengthQuarters, float sourceStartQuarters,
                      float destStartQuarters);
    SliceSequence* insertRegions(const SliceSequence* source, int count, const float* lengths,
                                 const float* sourceStarts, const float* destStarts, float sourceOffset,
                                 float destOffset);
    void rotateToOnset(int n);
    void shiftByClass(const SliceClassOffset* classOffsets, int offsetCount, const SliceClassLookup* loop);

    // ---- time signatures
    // The choice of the own signature (0 when it has none), its signature and
    // bar length in quarters (4 for choice 0).
    int getTimeSignatureChoice(int* outNumerator, int* outDenominator, float* outBarQuarters) const;
    // Rebuilds the sequence bar by bar in the chosen signature. 0 done; -1
    // nothing to do; -2 no choice; -3 no spare sequence at hand, or a sequence
    // of more than 4096 bars or 2^30 ticks (unchanged);
    // -4 "Host" or a target outside the table (unchanged).
    int retime(const TimeSignatureChoice* choice);

    SliceStepArray steps;
    float tempo = 120.0f;
    float ticksPerQuarter = 4608.0f;
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;

private:
    friend class SliceSequencePool;
    void sortRange(int count);
    // The source steps [first, last] a region takes; false when it takes none.
    bool regionSteps(float lengthQuarters, float* sourceStartQuarters, int* first, int* last) const;
    bool isMergeSuccessor(const SliceSequenceStep& step, int candidate) const;
};
