#pragma once
// One zone read from a converter link name: the key and velocity range it
// covers, the sample's base note, round robin, tuning and level, the sample
// file and the layer it belongs to. The conversion job's zone table holds
// these by articulation group, layer and round robin.
#include "SimpleString.h"

#include <cstdint>

struct ZoneRecord {
    std::int32_t minKey = 0;
    std::int32_t maxKey = 127;
    std::int32_t minVelocity = 0;
    std::int32_t maxVelocity = 127;
    std::int32_t baseNote = 60;
    std::int32_t roundRobin = 0;  // counted from 0
    float a440 = 1.0f;
    float level = 1.0f;
    SimpleString samplePath;  // set by the link reader, never by the name
    SimpleString layerName;   // set by the caller; a "ly" piece replaces it
};
