#pragma once
// The envelope groups of a part: every envelope (a layer's amplitude, filter
// and pitch envelopes, the six modulation envelopes) has 29 places with the
// same keys - trigger, loop, depth and speed, sync, chaos, the five stage
// values (19 to 23, attack to release; place 11 switches their unit between
// seconds and beats) and the stage trims.
#include "GroupParamBlock.h"

class EnvParamBlock : public GroupParamBlock {
public:
    static constexpr int kParameterCount = 29;
    enum { kTrigger = 0, kSpeed = 8, kSync = 11, kAttack = 19, kHold, kDecay, kSustain, kRelease };

    explicit EnvParamBlock(int parameterCount = kParameterCount);
    static GroupNameLists& lists();
};

// A layer's amplitude envelope.
class AmpEnvParamBlock : public EnvParamBlock {
public:
    AmpEnvParamBlock();
};

// A layer's filter envelope; always 29 places.
class FilterEnvParamBlock : public EnvParamBlock {
public:
    FilterEnvParamBlock();
};
