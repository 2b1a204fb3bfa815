#pragma once
// Eight detuned copies of a layer around the owner's own output, spread up and
// down by up to a whole tone (narrow range) or an octave (wide range), with a
// smoothly variable voice count from 2 to 8, alternating stereo placement,
// static random detune offsets and a slow random pitch drift per voice. The
// copies are partials 0..7 of the owner's bank.
#include "AudioBlock.h"
#include "WavetableOscillator.h"

#include <cstdint>

class PartialBank;
struct ModSource;

class UnisonStack {
public:
    static constexpr int kVoices = 8;
    using Smoother = WavetableOscillator::Smoother;

    UnisonStack() { scratch.initStereo(); }

    // A new note: drift amount, static offsets, coherence; phases are
    // randomised at the next block.
    void setUp(float drift, float driftDepth, float coherence);
    // Scales the block (the owner's output) to its share and adds the voices.
    // Nothing without the voice-count and spread sources (the width source is
    // then required as well).
    void render(AudioBlock* block, int useFm, const float* fm, float octave, float spreadRange,
                ModSource* voiceCountSource, ModSource* spreadSource, ModSource* widthSource, int layer);

    // The gain of the owner's own output and of the full voices for a smoothed
    // voice count w (2..8) and the whole count it came from.
    static void voiceGains(float w, int wholeCount, int& evenCount, float& main, float& extra);

    PartialBank* bank = nullptr;
    float offsets[kVoices] = {};
    Smoother drift[kVoices];
    float lastDriftAmount[6] = {};
    int32_t phasesPending = -1;
    Smoother voiceCount;
    float driftAmount = 0.0f;
    float coherence = 1.0f;
    float lastFrequencies[kVoices] = {}; // the frequencies set in the last block

private:
    AudioBlock scratch;
    float fmScratch[kAudioBlockFrames];
};
