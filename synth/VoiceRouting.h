#pragma once
// The per-output values a part hands each voice before it renders a block,
// one entry per voice output (two).
#include <cstdint>

struct VoiceRouting {
    int32_t pedalEffects[2];
    float filterEnvelope[2];
    float ampLoop[2];
    float filterLoop[2];
    float ampTempo[2];
    float filterTempo[2];
    float pitchLoop[2];
};
