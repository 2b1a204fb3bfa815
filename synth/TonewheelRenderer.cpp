/*
 * Additive organ voice: setUp latches the switches for one note, and each render call turns the
 * settings and the bank's base frequency into up to ten tuned partials summed into the block. The
 * drawbar values are read through the settings pointer on each block, so that array and the bank
 * must stay alive while the note plays. setUp has to run first, because levels has no initial
 * value and render relies on its negative marks.
 */
#include "TonewheelRenderer.h"

#include "KnobCurves.h"
#include "OrganSettings.h"
#include "PartialBank.h"
#include "PartialSet.h"
#include "TuningTable.h"

#include <cmath>

namespace {

const float kManualRatios[9] = {0.5f, 1.5f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 8.0f};
const float kPedalRatios[TonewheelRenderer::kComponents] = {1.0f, 3.0f, 2.0f, 4.0f, 6.0f,
                                                             8.0f, 10.0f, 12.0f, 0.0f, 0.0f};
constexpr float kComponentGain = 0.25f * 0.75f;

} // namespace

void TonewheelRenderer::setUp(PartialBank* owner, int retriggerValue, const float* settingsValues,
                              const TuningTable* table) {
    equalTemperamentTable(); // built here, off the audio thread
    bank = owner;
    retrigger = retriggerValue;
    settings = settingsValues;
    tuning = table;
    elapsed = 0.0f;
    // A negative level means no history, so a component's first ramp starts and ends at its own
    // level instead of rising from zero.
    for (float& l : levels)
        l = -1.0f;
    auto on = [this](int index) { return settings && settings[index] != 0.0f ? 1 : 0; };
    percussionOn = on(OrganSettings::kPercussionOn);
    percussionSoft = on(OrganSettings::kPercussionSoft);
    percussionFast = on(OrganSettings::kPercussionFast);
    percussionThird = on(OrganSettings::kPercussionThird);
    foldback = on(OrganSettings::kFoldback);
    mutesDrawbar9 = on(OrganSettings::kMutesDrawbar9);
    legato = on(OrganSettings::kLegato);
    damp = on(OrganSettings::kDamp);
}

float TonewheelRenderer::componentFrequency(float ratio, float hz, bool fold, bool pedal) {
    float f = ratio * hz;
    // Zero, negative or infinite values would never leave the loops below. With ratio 8 and hz
    // 3000, 24000 is halved twice to 6000.
    if (fold && f > 0.0f && std::isfinite(f)) {
        while (f > 11842.0f)
            f *= 0.5f;
        const float lower = pedal ? 62.0f : 126.0f;
        while (f < lower)
            f *= 2.0f;
    }
    return f;
}

void TonewheelRenderer::render(AudioBlock* block, int useFm, const float* fm) {
    const unsigned n = block->frameCount < kAudioBlockFrames ? block->frameCount : kAudioBlockFrames;
    block->clear(n);
    if (!bank || !settings)
        return;
    useFm = useFm && fm;
    frequency = bank->baseFrequency();
    const TuningTable& table = tuning ? *tuning : equalTemperamentTable();
    note = static_cast<int>(std::floor(table.notePositionOfFrequency(frequency) + 0.5f));
    pedalMode = note < 36 ? 1 : 0;
    const float rate = bank->sampleRate();
    elapsed += static_cast<float>(n);

    for (int i = 0; i < kComponents; ++i) {
        componentFrequencies[i] = 0.0f;
        float ratio = 0.0f, level = 0.0f;
        if (i == 9 && !pedalMode) {
            if (!percussionOn || (legato && retrigger == 0))
                continue;
            const float decay = percussionFast ? 0.5f : 2.0f;
            // elapsed already includes this block. With the fast decay, 0.25 s gives l = 0.5 and a
            // cubed level of 0.125; past 0.5 s the component is skipped.
            const float l = 1.0f - elapsed / rate / decay;
            if (l < 0.0f)
                continue;
            ratio = percussionThird ? 3.0f : 2.0f;
            level = l * l * l * (percussionSoft ? 0.5f : 1.0f);
        } else if (pedalMode) {
            level = settings[i <= 3 ? OrganSettings::kPedal1 : OrganSettings::kPedal2];
            ratio = kPedalRatios[i];
        } else {
            if (i == 8 && percussionOn && mutesDrawbar9)
                continue;
            level = settings[OrganSettings::kDrawbar1 + i];
            ratio = kManualRatios[i];
            if (percussionOn && !percussionSoft && damp)
                level *= 0.7f;
        }
        // Written as a negation so that a NaN level is skipped too; it also drops pedal components
        // 8 and 9, whose ratio is 0.
        if (!(ratio > 0.0f && level > 0.0f))
            continue;
        const float f = componentFrequency(ratio, frequency, foldback != 0, pedalMode != 0);
        componentFrequencies[i] = f;
        bank->setPartialFrequency(i, f);
        // The FM input follows each component at its own ratio, on a copy.
        const float* componentFm = useFm ? scaledFrequencies(fm, static_cast<int>(n), frequency > 0.0f ? f / frequency : ratio, fmScratch) : nullptr;
        scratch.frameCount = n;
        bank->renderPartial(i, &scratch, static_cast<int>(n), useFm, componentFm, 0, 0);
        // Set again so that the ramp and the mix cover n frames whatever renderPartial left in the
        // count.
        scratch.frameCount = n;
        const float previous = levels[i] < 0.0f ? level : levels[i];
        scratch.rampGain(knobToGain(previous) * kComponentGain, knobToGain(level) * kComponentGain);
        levels[i] = level;
        block->add(scratch);
    }
}
