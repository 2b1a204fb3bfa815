#pragma once
// The stored state of a step-sequenced rack: the step count, the note value of
// one step, 8 x 17 stored values and the step pattern, written as one element
// with the attributes "FSCl", "FSSp", "p<row>_<column>" and a "FScPt" child
// that holds the pattern.
#include "SliceSequence.h"

#include <cstdint>

class XmlElement;

class RackSequencerState {
public:
    static constexpr int kValueRows = 8;
    static constexpr int kValueColumns = 17;
    static constexpr int kValueCount = kValueRows * kValueColumns;

    RackSequencerState();
    virtual ~RackSequencerState() = default;

    // Opens `name`, writes the attributes and the "FScPt" pattern, closes it.
    void writeSequencerState(XmlElement& out, const char* name) const;
    // Missing attributes take the defaults (note value 3, 32 steps, values 0);
    // without a first child "FScPt" the pattern is one empty bar.
    void readSequencerState(const XmlElement& element);

    int32_t steps = 32;
    int32_t clockIndex = 3;  // a note value of noteDivisionInBeats
    float values[kValueCount] = {};
    SliceSequence pattern;
    float lastTempo = 120.0f;
    float ticksPerBeat = 720.0f;
};
