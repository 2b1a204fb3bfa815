/*
 * Renders up to four extra voices by asking a PartialBank for one partial at a time into a scratch
 * block, then panning, ramping and adding the result to the caller's block. setUp comes before
 * setConfig, because it marks the phases as done and would cancel a pending random start. The
 * levels of the previous block are kept, so each gain ramps from its old value to its new one.
 */
#include "PartialSet.h"

#include "KnobCurves.h"
#include "PartialBank.h"
#include "RandomNumbers.h"
#include "SoundGenerator.h"

const float* scaledFrequencies(const float* fm, int count, float factor, float* out) {
    for (int i = 0; i < count; ++i)
        out[i] = fm[i] * factor;
    return out;
}

void PartialSet::setUp(PartialBank* owner) {
    bank = owner;
    phasesDone = 1;
    lastLevel = -1.0f;
    // A negative level means no previous block: the first ramp then starts at its target.
    for (float& v : voiceLevels)
        v = -1.0f;
    scratch.initStereo();
}

void PartialSet::setConfig(const float* configuration, float newCoherence) {
    config = configuration;
    if (!(newCoherence > 0.999f && newCoherence < 1.001f)) {
        coherence = newCoherence;
        phasesDone = 0;
    }
}

int PartialSet::render(AudioBlock* block, int useFm, const float* fm, float mix, int layer) {
    if (!config || !bank)
        return 0;
    const int n = static_cast<int>(block->frameCount < kAudioBlockFrames ? block->frameCount : kAudioBlockFrames);
    if (!phasesDone) {
        // A coherence of 0.25 spreads the starts over the first 0.75 of the sound.
        for (int i = 0; i < kVoices; ++i)
            bank->restartPartial(i, 2, 0, layer, randomUnipolar() * (1.0f - coherence));
        phasesDone = 1;
    }
    const float c = clamp01(mix);
    // A mix of 0.5 gives 0.75 here.
    const float level = 1.0f - (1.0f - c) * (1.0f - c);
    const float previousLevel = lastLevel < 0.0f ? level : lastLevel;
    lastLevel = level;

    const float base = bank->baseFrequency();
    int finished = 1;
    for (int i = 0; i < kVoices; ++i) {
        if (config[i] == 0.0f)
            continue;
        const float ratio = config[20 + i] * config[12 + i];
        bank->setPartialFrequency(i, ratio * base);
        // Each voice hears the FM input at its own ratio; the caller's buffer
        // stays as it was (callers render several sublayers from it).
        const float* voiceFm = useFm && fm ? scaledFrequencies(fm, n, ratio, fmScratch) : nullptr;
        scratch.frameCount = static_cast<uint32_t>(n);
        if (!bank->renderPartial(i, &scratch, n, useFm && fm, voiceFm, 0, layer))
            finished = 0;
        const float voiceLevel = config[4 + i];
        const float g0 = knobToGain(voiceLevels[i] < 0.0f ? voiceLevel : voiceLevels[i]);
        const float g1 = knobToGain(voiceLevel);
        const float p = clamp01(config[8 + i]);
        // Centre pan (0.5) gives 0.75 on both sides; 0 is left only, 1 right only.
        const float lf = 1.0f - p * p, rf = 1.0f - (1.0f - p) * (1.0f - p);
        // Set again because renderPartial may have changed the block's frame count.
        scratch.frameCount = static_cast<uint32_t>(n);
        scratch.rampGainSeparately(g0 * previousLevel * lf, g1 * level * lf, g0 * previousLevel * rf,
                                   g1 * level * rf);
        block->add(scratch);
        voiceLevels[i] = voiceLevel;
    }
    return finished;
}
