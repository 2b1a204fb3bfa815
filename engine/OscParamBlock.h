#pragma once
// A layer's oscillator group (165 places from the layer's first index): the
// core oscillator (0 to 31), the drawbar organ (32 to 60, keys of the organ's
// own block, named with the extra prefix "Tone"), FM, ring modulation and
// unison (79 to 101), the harmonics (102 to 148, extra prefix "Harm") and
// granular synthesis (150 to 164). With a zero feature word the FM, ring,
// unison, harmonics and granular places stay unnamed.
#include "GroupParamBlock.h"

#include <cstdint>

class OscParamBlock : public GroupParamBlock {
public:
    static constexpr int kParameterCount = 165;
    static constexpr int kToneFirst = 32;
    static constexpr int kToneLast = 60;
    static constexpr int kHarmonicsFirst = 102;
    static constexpr int kHarmonicsLast = 148;

    explicit OscParamBlock(uint32_t featureWord = 0);
    static GroupNameLists& lists();

    // Harmonics and organ places are answered by their own groups; a null
    // prefix gives them none either.
    const char* getParameterName(int index, SimpleString& out, bool useShortKey, const char* prefix) override;

    uint32_t featureWord;
};
