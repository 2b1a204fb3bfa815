#pragma once
// A layer's sample-playback group (34 places): level, active, mute and phase
// flip of the four sample layers, then the release, pedal, thinning, range,
// reverse, timbre and start settings of the sampled sound.
#include "GroupParamBlock.h"

class MultisampleParamBlock : public GroupParamBlock {
public:
    static constexpr int kParameterCount = 34;

    MultisampleParamBlock();
    static GroupNameLists& lists();
};
