/*
 * Renders partials 0..7 of the bank as detuned pairs, even index above the base frequency and odd
 * index below, and mixes them over the owner's output. setUp draws the note's random offsets and
 * marks the phases as pending; the first render restarts phases and jumps to the voice count,
 * while later blocks move the count and the pitch drift by one smoother step each. The owner must
 * fill the block before render, since its content is scaled first.
 */
#include "UnisonStack.h"

#include "PartialBank.h"
#include "PartialSet.h"
#include "RandomNumbers.h"
#include "SoundGenerator.h"

#include <cmath>

namespace {

// Moves a smoother one step towards its target, stopping there.
void stepTowards(WavetableOscillator::Smoother& s) {
    if (s.current < s.target)
        s.current = s.current + std::fabs(s.step) > s.target ? s.target : s.current + std::fabs(s.step);
    else if (s.current > s.target)
        s.current = s.current - std::fabs(s.step) < s.target ? s.target : s.current - std::fabs(s.step);
}

inline float cube(float x) {
    return x * x * x;
}

} // namespace

void UnisonStack::setUp(float driftValue, float driftDepth, float newCoherence) {
    driftAmount = driftDepth * driftValue;
    // Drift values up to 0.5 give no static offset; at 1.0 the random draw is used at full size.
    for (float& o : offsets)
        o = randomBipolar() * 2.0f * clamp01(driftValue - 0.5f);
    coherence = newCoherence;
    phasesPending = -1;
    voiceCount.stepSize = 0.01f;
}

// Crossfades between even voice counts: evenCount voices play at main and the next pair fades in
// at extra. For w = 5 and wholeCount = 5, evenCount is 4 and frac 0.5, so main is about 0.71 and
// extra about 0.32. As w nears 6 both approach e, which is the d of the next even count, so the
// gains do not jump there.
void UnisonStack::voiceGains(float w, int wholeCount, int& evenCount, float& main, float& extra) {
    evenCount = wholeCount & ~1;
    const float frac = (w - static_cast<float>(evenCount)) * 0.5f;
    const float d = 1.0f - cube(1.0f - clamp01(2.0f / static_cast<float>(evenCount + 1)));
    const float e = 1.0f - cube(1.0f - clamp01(2.0f / static_cast<float>(evenCount + 3)));
    main = d + (e - d) * frac;
    extra = e * frac;
}

void UnisonStack::render(AudioBlock* block, int useFm, const float* fm, float octave, float spreadRange,
                         ModSource* voiceCountSource, ModSource* spreadSource, ModSource* widthSource, int layer) {
    if (!bank || !voiceCountSource || !spreadSource || !widthSource)
        return;
    const int n = static_cast<int>(block->frameCount < kAudioBlockFrames ? block->frameCount : kAudioBlockFrames);
    useFm = useFm && fm;

    float o = modFeedValue(voiceCountSource);
    if (o < 0.001f)
        o = 0.001f;
    // o = 0.5 gives 3.5 voices, o = 1 gives 8.
    const float count = 6.0f * o * o + 2.0f;
    const int wholeCount = static_cast<int>(count);

    const float m = modFeedValue(spreadSource);
    float f, up, down, gapFactor = 5.0f;
    if (std::fabs(spreadRange) < 0.001f) {
        f = 0.45f * 0.994f * m + 0.005f;
        up = 0.12246f * f;
        down = 0.1090997f * f;
    } else {
        f = 0.994f * m + 0.005f;
        // Up to f = 0.5 the spread grows to a whole tone; beyond it the rest leads towards an
        // octave: m = 1 gives f = 0.999 and up about 0.998.
        if (m > 0.5f) {
            const float t = f - 0.5f;
            up = 0.12246f + 2.0f * t * 0.87754f;
            down = 0.1090997f + 2.0f * t * 0.3909003f;
            gapFactor = 5.0f - 9.0f * t;
        } else {
            up = 2.0f * f * 0.12246f;
            down = 2.0f * f * 0.1090997f;
        }
    }

    const float base = bank->baseFrequency() * octave;
    const float u = 2.0f * (f - 0.5f);
    // The first pair is the outermost. Above f = 0.5 the second and fourth weights move towards
    // 0.5, so at full spread the inner three pairs nearly coincide.
    const float weights[4] = {1.0f, u > 0.0f ? 0.75f - 0.25f * u : 0.75f, 0.5f, u > 0.0f ? 0.25f + 0.25f * u : 0.25f};
    float ratios[kVoices], freqs[kVoices];
    for (int k = 0; k < 4; ++k) {
        ratios[2 * k] = 1.0f + up * weights[k];
        ratios[2 * k + 1] = 1.0f - down * weights[k];
    }
    for (int j = 0; j < kVoices; ++j)
        freqs[j] = base * ratios[j];

    const bool firstBlock = phasesPending < 0;
    if (firstBlock) {
        for (int i = 0; i < 6; ++i)
            bank->restartPartial(i, 2, 0, layer, randomUnipolar() * (1.0f - coherence));
        phasesPending = 0;
    }

    // Static offsets move voices 0..5 towards their outer neighbours, then the
    // slow drift targets.
    const float plain[kVoices] = {freqs[0], freqs[1], freqs[2], freqs[3], freqs[4], freqs[5], freqs[6], freqs[7]};
    const float rate = bank->sampleRate();
    for (int i = 0; i < 6; ++i) {
        if (std::fabs(offsets[i]) >= 0.001f) {
            // Gaps come from the plain copy, because freqs[i - 2] may already have been moved when
            // voices 2..5 are reached.
            const float gap = i < 2 ? plain[i + 2] - plain[i] : plain[i] - plain[i - 2];
            freqs[i] += offsets[i] * gapFactor * gap;
        }
        if (freqs[i] < 10.0f)
            freqs[i] = 10.0f;
        Smoother& d = drift[i];
        if (std::fabs(driftAmount - lastDriftAmount[i]) <= 0.001f) {
            // A new target is drawn only once the last one is reached; a changed drift amount
            // first returns the voice to zero drift.
            if (std::fabs(d.current - d.target) <= 0.001f) {
                d.target = randomBipolar() * 0.1f * driftAmount;
                const int ticks = static_cast<int>(1000.0f * 44100.0f / (rate > 0.0f ? rate : 44100.0f));
                float step = std::fabs(d.target - d.current) / static_cast<float>(ticks > 0 ? ticks : 1);
                if (step < 1e-6f)
                    step = 1e-6f;
                if (d.divide)
                    step /= d.divisor;
                d.step = d.target >= d.current ? step : -step;
            }
        } else {
            lastDriftAmount[i] = driftAmount;
            d.current = 0.0f;
            d.target = 0.0f;
        }
    }

    voiceCount.target = count;
    voiceCount.step = 0.01f;
    if (firstBlock)
        voiceCount.current = count; // a note starts at its voice count
    else
        stepTowards(voiceCount);

    int evenCount;
    float main, extra;
    voiceGains(voiceCount.current, wholeCount, evenCount, main, extra);
    block->scale(0.75f * main);
    if (std::fabs(main) < 0.001f)
        return;

    // A width value of 0 gives 0.75 on both sides; 1 puts even voices fully right and odd ones
    // fully left, -1 the reverse.
    const float inside = clamp01(0.5f + 0.5f * modFeedValue(widthSource));
    const float sideA = 1.0f - inside * inside, sideB = 1.0f - (1.0f - inside) * (1.0f - inside);
    for (int j = 0; j < kVoices; ++j) {
        const float gain = j < evenCount ? main : (j < evenCount + 2 ? extra : 0.0f);
        const float left = (j % 2 == 0 ? sideA : sideB) * gain;
        const float right = (j % 2 == 0 ? sideB : sideA) * gain;
        const float* voiceFm = useFm ? scaledFrequencies(fm, n, octave * ratios[j], fmScratch) : nullptr;
        stepTowards(drift[j]);
        lastFrequencies[j] = freqs[j] * (1.0f + drift[j].current);
        bank->setPartialFrequency(j, lastFrequencies[j]);
        scratch.frameCount = static_cast<uint32_t>(n);
        bank->renderPartial(j, &scratch, n, useFm, voiceFm, 0, layer);
        scratch.frameCount = static_cast<uint32_t>(n);
        scratch.scaleSeparately(left, right);
        block->add(scratch);
    }
}
