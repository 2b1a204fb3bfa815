#pragma once
// Routings made for a product test: a parameter of a part that its modulation can
// target and nothing routes to yet, routed from LFOs a given number of times.
#include "SynthEngine.h"

namespace productroutings {

// The part-relative parameter; -1 when the part has none or a routing failed.
inline int routeFreeTarget(SynthEngine* part, int routings)
{
    if (!part)
        return -1;
    for (int p = 0; p < 2974; ++p) {
        int isTarget = 0, isModulated = 0;
        part->getModulationInfo(p, isTarget, isModulated);
        if (!isTarget || isModulated)
            continue;
        for (int r = 0; r < routings; ++r) {
            int sourceFirst = 0, rowFirst = 0;
            if (!part->assignModulation(p, 0, sourceFirst, rowFirst))
                return -1;
        }
        return p;
    }
    return -1;
}

} // namespace productroutings
