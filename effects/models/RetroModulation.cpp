/*
 * Turns knob values into what the sample loops need and drives a DSP through a table of
 * parameters. A parameter change is stored in the unit's field and, except for the level, in an
 * atomic setting of the DSP. processSamples passes the tempo, has the DSP copy its settings into
 * working values, then runs left and right for each frame and applies the level gain. A setting
 * changed during a call is therefore heard from the next call on.
 */
#include "RetroModulation.h"

#include "Imager.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>

namespace {

// The quarter-cycle shift starts the sine at its lowest point: entry 0 is 0, entry 2048 is 0.5 and
// entry 4096 is 1.
struct LfoTable {
    float values[kRetroLfoTableSize];
    LfoTable()
    {
        for (int n = 0; n < kRetroLfoTableSize; ++n)
            values[n] = float((std::sin(2.0 * M_PI * (double(n) / kRetroLfoTableSize - 0.25)) + 1.0) / 2.0);
    }
};

// Cycles per beat, as single-precision fractions (the note values' names are
// the auto-pan LFO's, in the same order).
const float kCyclesPerBeat[kRetroNoteValueCount] = {
    1.0f / 64.0f, 1.0f / 32.0f, 1.0f / 28.0f, 1.0f / 24.0f, 1.0f / 20.0f, 1.0f / 16.0f,
    1.0f / 12.0f, 1.0f / 8.0f,  1.0f / 4.0f,  1.0f / 2.0f,  1.0f,         2.0f,
    4.0f,         8.0f,         16.0f,        1.0f / 3.0f,  2.0f / 3.0f,  4.0f / 3.0f,
    8.0f / 3.0f,  3.0f / 4.0f,  3.0f / 2.0f,  3.0f,         6.0f,
};

int heldNoteValue(int n) { return n < 0 ? 0 : (n >= kRetroNoteValueCount ? kRetroNoteValueCount - 1 : n); }

// A NaN fails the first comparison and comes out as 0, so set never stores one.
float clamp01(float v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; }

const char* const kStageTexts[4] = {"4", "6", "8", "12"};

} // namespace

const float* retroLfoTable()
{
    static const LfoTable table;
    return table.values;
}

// Truncation gives each note value a band 1/22 wide, with the last one reached only at the top of
// the knob. A rate of 0.5 gives index 11, two cycles per beat.
int retroNoteValueIndex(float rate) { return heldNoteValue(int(rate * 22.0f)); }

double retroCyclesPerBeat(int n) { return double(kCyclesPerBeat[heldNoteValue(n)]); }

const char* retroNoteValueText(int n) { return AutoPanLfo::divisionName(heldNoteValue(n)); }

float retroFreeRateHz(float rate) { return 0.2f * 44.0f * rate * rate; }

float retroDelayScale(float delay) { return 0.99f * delay * delay + 0.01f; }

float retroLevelGain(float level)
{
    if (level <= 0.5f)
        return 2.0f * level;
    return 1.0f + (level - 0.5f) * 24.0f * level * level;
}

// ---------------------------------------------------------------- settings

RetroSettings::RetroSettings()
{
    for (std::atomic<float>& v : values)
        v.store(0.0f, std::memory_order_relaxed);
}

void RetroSettings::set(int setting, float value)
{
    if (setting >= 0 && setting < kRetroSettingCount)
        values[setting].store(clamp01(value), std::memory_order_relaxed);
}

float RetroSettings::feedback(float scale) const
{
    const float f = scale * get(kRetroFeedback);
    return get(kRetroInvert) >= 0.5f ? -f : f;
}

float RetroSettings::rateAnswer() const
{
    const float rate = get(kRetroRate);
    return synced() ? rate : retroFreeRateHz(rate);
}

// Settings without a case of their own are answered as stored, and an index outside the enum gives
// 0 without touching the array.
float RetroSettings::answer(int setting, float feedbackScale) const
{
    switch (setting) {
    case kRetroSync:
    case kRetroInvert:
    case kRetroToneOnWet: return get(setting) >= 0.5f ? 1.0f : 0.0f;
    case kRetroRate: return rateAnswer();
    case kRetroFeedback: return feedback(feedbackScale);
    case kRetroDelay: return retroDelayScale(get(kRetroDelay)) * 0.5f;
    default: return setting >= 0 && setting < kRetroSettingCount ? get(setting) : 0.0f;
    }
}

void RetroWorking::take(const RetroSettings& settings, float feedbackScale, float beatsPerSecond)
{
    const float mix = settings.get(kRetroMix);
    // The squares of the two gains add up to 1: a mix of 0.5 gives about 0.707 for each, and mix 1
    // removes the dry signal entirely.
    dryGain = std::sqrt(1.0f - mix);
    wetGain = std::sqrt(mix);
    feedback = settings.feedback(feedbackScale);
    depth = settings.get(kRetroDepth);
    width = settings.get(kRetroWidth);
    processing = settings.get(kRetroProcessing);
    dirty = processing > 0.5f;
    toneW = settings.get(kRetroTone) * 0.49f + 0.5f;
    toneOnWetOnly = settings.get(kRetroToneOnWet) >= 0.5f;
    sampleRate = double(settings.sampleRate.load(std::memory_order_relaxed));
    const float rate = settings.get(kRetroRate);
    // Beats per second over samples per second, times cycles per beat, gives cycles per sample. At
    // 2 beats per second, 44100 Hz and 1/8 cycle per beat, the LFO runs at 0.25 Hz and one cycle
    // lasts about 176400 samples.
    if (settings.synced())
        increment = double(beatsPerSecond / float(sampleRate)) * retroCyclesPerBeat(retroNoteValueIndex(rate));
    else
        increment = double(retroFreeRateHz(rate) / float(sampleRate));
}

float RetroWorking::nextLfo(int channel)
{
    double& p = phase[channel];
    p += increment;
    // Keeping the phase below 1 keeps the table index at 8191 or less. The remainder is dropped,
    // so a cycle always spans a whole number of samples.
    if (p >= 1.0)
        p = 0.0;
    // Depth shrinks the swing around 0.5: depth 0 holds the LFO at 0.5, depth 0.5 sweeps 0.25 to
    // 0.75, and depth 1 sweeps 0 to 1.
    return (1.0f - depth) * 0.5f + retroLfoTable()[int(p * kRetroLfoTableSize)] * depth;
}

// Only the pointer to the index table is kept, so the table must outlive the DSP.
RetroDsp::RetroDsp(const int* settingOfIndex, int parameterCount, float feedbackScale, int64_t sampleRate)
    : settingOfIndex_(settingOfIndex), parameterCount_(parameterCount), feedbackScale_(feedbackScale)
{
    settings.sampleRate.store(sampleRate > 0 ? sampleRate : 44100, std::memory_order_relaxed);
}

void RetroDsp::setParameter(int index, float value)
{
    if (index >= 0 && index < parameterCount_)
        settings.set(settingOfIndex_[index], value);
}

float RetroDsp::getParameter(int index) const
{
    return index >= 0 && index < parameterCount_ ? settings.answer(settingOfIndex_[index], feedbackScale_) : 0.0f;
}

// The rate is rounded to whole Hz; a rate below 1 or a NaN falls back to 44100, which keeps the
// divisions by the rate finite.
void RetroDsp::setSampleRate(float rate)
{
    settings.sampleRate.store(rate >= 1.0f ? int64_t(std::llround(rate)) : 44100, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- unit frame

RetroUnit::RetroUnit(int type, const RetroParameter* table, const char* product)
    : RackUnit(type, 7), table_(table), product_(product)
{
}

// Callers pass the result straight to field, so a unit's table needs an entry for Rate, Feedback,
// Level and Sync; -1 is not checked for there.
int RetroUnit::indexOf(RetroRole role) const
{
    for (int i = 0; i < numParams; ++i)
        if (table_[i].role == role)
            return i;
    return -1;
}

void RetroUnit::applyParameter(int index, float value)
{
    const RetroParameter& p = table_[index];
    switch (p.role) {
    case RetroRole::Stage: {
        // The choice is kept as a fraction of the last index: index 1 is stored as 1/3, and
        // multiplying by 3 later gives 1 again. Negative indices are held at 0.
        const int k = std::max(0, int(parameterValueToIndex(value)));
        const float fraction = float(k) / 3.0f;
        storeField(index, fraction);
        dsp_->setSetting(p.setting, fraction);
        break;
    }
    case RetroRole::ToneFx: {
        const float choice = float(parameterValueToIndex(value));
        storeField(index, choice);
        dsp_->setSetting(p.setting, choice);
        break;
    }
    case RetroRole::Level:
        storeField(index, value);
        break;
    case RetroRole::Sync:
        storeField(index, value);
        dsp_->setSetting(p.setting, value);
        dsp_->setSetting(kRetroRate, field(indexOf(RetroRole::Rate)));
        break;
    case RetroRole::Polarity:
        storeField(index, value);
        dsp_->setSetting(p.setting, value);
        dsp_->setSetting(kRetroFeedback, field(indexOf(RetroRole::Feedback)));
        break;
    default:
        storeField(index, value);
        dsp_->setSetting(p.setting, value);
        break;
    }
}

// Undoes the encoding of applyParameter for the two choice roles. Adding 0.5 before floor rounds
// to the nearest index, so a stored 1/3 reads back as index 1 despite float error.
float RetroUnit::readParameter(int index)
{
    const float v = field(index);
    switch (table_[index].role) {
    case RetroRole::Stage: return indexToParameterValue(int32_t(std::floor(double(v) * 3.0 + 0.5)));
    case RetroRole::ToneFx: return indexToParameterValue(int32_t(std::floor(double(v) + 0.5)));
    default: return v;
    }
}

float RetroUnit::levelGain() const { return retroLevelGain(field(indexOf(RetroRole::Level))); }

void RetroUnit::displayText(int index, char* text)
{
    const float v = field(index);
    const RetroSettings& s = dsp_->settings;
    switch (table_[index].role) {
    case RetroRole::Rate:
        if (s.synced())
            copyUnitText(text, retroNoteValueText(retroNoteValueIndex(v)));
        else
            formatUnitText(text, "%.2fHz", s.rateAnswer());
        break;
    case RetroRole::Sync: copyUnitText(text, s.synced() ? "On" : "Off"); break;
    case RetroRole::Delay:
        // The longest delay in ms: 50 c.
        formatUnitText(text, "%.1f", 50.0 * double(retroDelayScale(s.get(kRetroDelay))));
        break;
    case RetroRole::Polarity: copyUnitText(text, v < 0.5f ? "Norm" : "Inverted"); break;
    case RetroRole::Level: formatUnitText(text, "%.1f", retroLevelGain(v)); break;
    case RetroRole::Processing: copyUnitText(text, v < 0.5f ? "CLEAN" : "DIRTY"); break;
    case RetroRole::Tone:
        // Only the exact end values get a word; anything between them is shown as a percentage.
        if (v == 0.0f)
            copyUnitText(text, "Dark");
        else if (v == 1.0f)
            copyUnitText(text, "Bright");
        else
            formatUnitText(text, "%.1f", 100.0 * double(v));
        break;
    case RetroRole::ToneFx: copyUnitText(text, v < 0.5f ? "DRY/WET" : "WET"); break;
    case RetroRole::Stage: {
        const int k = int(v * 3.0f);
        copyUnitText(text, kStageTexts[k < 0 ? 0 : (k > 3 ? 3 : k)]);
        break;
    }
    default: formatUnitText(text, "%.1f", 100.0 * double(v)); break;
    }
}

void RetroUnit::getParameterName(int index, char* text)
{
    copyUnitText(text, index >= 0 && index < numParams ? table_[index].name : "");
}

void RetroUnit::getParameterLabel(int index, char* text)
{
    copyUnitText(text, index >= 0 && index < numParams ? table_[index].label : "");
}

bool RetroUnit::getProductString(char* text)
{
    copyUnitText(text, product_);
    return true;
}

void RetroUnit::setSampleRate(float rate)
{
    // The unit and the DSP each hold a rate of their own, so both must be told.
    EffectUnit::setSampleRate(rate);
    dsp_->setSampleRate(rate);
}

void RetroUnit::reset() { dsp_->reset(); }

void RetroUnit::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace)
{
    if (frames <= 0)
        return;
    const int sync = indexOf(RetroRole::Sync);
    // The tempo has to arrive before beginBlock, which computes the LFO step from it. With Sync
    // off, the DSP keeps the tempo it was last given, at first 2 beats per second. A tempo of 120
    // is passed as 2.
    if (field(sync) > 0.5f)
        dsp_->setTempo(tempo / 60.0f);
    dsp_->beginBlock();
    const float gain = levelGain();
    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    for (int64_t i = 0; i < frames; ++i) {
        // The left output slot is the right channel's view of the left output.
        float slots[2];
        // Both inputs are read before either output is written, so the outputs may share the input
        // buffers.
        const float l = inL[i], r = inR[i];
        dsp_->processSample(0, &slots[0], slots, l);
        dsp_->processSample(1, &slots[1], slots, r);
        if (replace) {
            outL[i] = slots[0] * gain;
            outR[i] = slots[1] * gain;
        } else {
            outL[i] += slots[0] * gain;
            outR[i] += slots[1] * gain;
        }
    }
}
