// A layer's harmony voices: while "vma" is on with "vmt" step 1, each voice
// of the layer adds up to four more voices of its own sound at their own
// intervals, levels and places, crossfaded against it by the layer's harmony
// mix. A synthesis layer plays them on its layer oscillator's bank, a
// sampled one on its sample voice's.
//
// The layer keeps one harmonics record, and the note start writes the
// intervals of the note being started into it; in a scale mode those differ
// from note to note. So every voice takes a configuration of its own at its
// start; only the values that modulation moves are copied in again before
// each block (LayeredSynthVoice::refreshHarmonyRecords).
//
// Audio thread, inside the note start: no allocation, no lock.
#include "RhLayeredSynth.h"

#include "HarmonicsParamBlock.h"
#include "LayeredSynthVoice.h"
#include "PartialSet.h"
#include "SynthLayer.h"
#include "SynthVoice.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kHarmonyMultiplier = 1;
constexpr int kPhaseSyncPlace = 101;  // "uvps"
constexpr int kMixFeed = 0;           // the target of place 148, "mix"

}  // namespace

void RhLayeredSynth::setHarmonyElement(int layer, SynthLayer* owner, LayeredSynthVoice& voice,
                                       SynthElementSource& element)
{
    const int j = layer & 1;
    voice.setHarmonySource(j, nullptr);
    if (owner == nullptr || owner->harmonics == nullptr || layerMultiplier(j) != kHarmonyMultiplier ||
        !isLayerEnabled(j))
        return;
    const HarmonicsSettings& h = *owner->harmonics;
    const VoiceStartRecord& start = voiceStartRecord();
    // The note start has just written this note's intervals into the record.
    const bool ratiosSet = start.harmonyRatiosSet[j] != 0;
    float* record = voice.harmonyRecord(j);
    std::memset(record, 0, sizeof(float) * kPartialSetConfigSize);
    for (int i = 0; i < PartialSet::kVoices; ++i) {
        record[i] = h.active[i] ? 1.0f : 0.0f;
        record[20 + i] = ratiosSet ? h.ratio[i] : 1.0f;
        record[36 + i] = static_cast<float>(h.wave[i]);
    }
    voice.setHarmonySource(j, &h);
    voice.refreshHarmonyRecords();
    element.settings = record;
    element.mix = owner->harmonicsTargets[kMixFeed].get();
    // The phase switch: 1 starts the voices together, lower values scatter
    // their start phases further.
    element.coherence = std::clamp(stored(layerParameter(j, kPhaseSyncPlace)), 0.0f, 1.0f);
}
