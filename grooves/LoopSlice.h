#pragma once
// The records of a loop's slices: the slice itself (27 fields of 32 bits,
// copied, sorted and moved as plain memory), the two settings blocks it
// embeds, and the loop's own parameter set.
#include <cstdint>

class XmlElement;

// How the slice voice plays a slice.
struct SliceVoiceSettings {
    float st;
    float gain;   // the fraction of the slice the voice plays (not stored)
    float pt;
    float lv;     // 0.75: the gain-knob position of unity gain
    float pn;
    int32_t ch;
    float ak;
    float dc;

    void reset();
};

// The slice's analyser block ("TSP" element): eight parameters and the
// analyser identifier; a block whose ts is 0 counts as absent.
struct SliceTspSettings {
    float p[8];
    int32_t ts;
    float scale;  // not stored

    void reset();
    void readXml(const XmlElement& element);
    void writeXml(XmlElement& element) const;
    // 1 when ts or any parameter differs (an unordered comparison counts as different).
    int differs(const SliceTspSettings& other) const;
};

// The loop's parameter set: P1 to P8 and the analyser identifier S.
struct LoopParamSet {
    float p[8];
    int32_t s;

    LoopParamSet() { reset(); }
    void reset();
    void readXml(const XmlElement& element);
    void writeXml(XmlElement& element) const;
};

struct LoopSlice {
    int32_t begin;
    int32_t end;
    int32_t sliceClass;
    int32_t lk;
    int32_t ac;
    SliceVoiceSettings voice;
    float sz;
    int32_t altBegin;
    int32_t altEnd;
    SliceTspSettings tsp;
    int32_t mod;

    // The constructor values (a plain record: no C++ constructor, so arrays
    // of slices stay memcpy-able).
    void init(int32_t beginFrame = 0, int32_t endFrame = 0);
    static LoopSlice make(int32_t beginFrame = 0, int32_t endFrame = 0);

    // 1 with altBegin/altEnd when altBegin is 0 or more, else 0 with begin/end.
    int getPlayRange(int32_t* outBegin, int32_t* outEnd) const;

    // A record read from a SLICE element (unset keys take the defaults).
    static LoopSlice readXml(const XmlElement& element);
    // The SLICE attributes (classOverride -1: the slice's own class) and the
    // TSP child when ts is not 0; the caller opens and closes the tag.
    void writeXml(XmlElement& element, int classOverride) const;
};

static_assert(sizeof(LoopSlice) == 27 * 4, "a slice is 27 fields of 32 bits");
