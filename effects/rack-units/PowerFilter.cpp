/*
 * Runs a stereo filter in place on the output buffers, with one LFO for the cutoff and one for the
 * width. Parameter changes only store fields and atomics; beginBlock later compares them with the
 * values last applied and passes on the differences, so after construction these settings reach
 * the filter and LFOs from the audio side. processSamples calls it first, then copies the input,
 * sets spread, cutoff and resonance for the block and filters.
 */
#include "PowerFilter.h"

#include "ValueConversions.h"

#include <algorithm>
#include <cstring>

namespace {

// The values are the parameter indices, and kNames and kStart are laid out in the same order, so a
// new entry has to go into all three at the same position.
enum Place {
    kCutoff, kRes, kWidth, kType, kDrive, kLevel, kNone, kCutoffRate, kCutoffDepth, kCutoffSync, kWidthRate,
    kWidthDepth, kWidthSync, kPlaces
};

const char* const kNames[kPlaces] = {"Cutoff",      "Res",          "Width",       "Type",       "Drive",
                                     "Level",       " ",            "Cutoff Rate", "Cutoff Depth", "Cutoff Sync",
                                     "Width Rate",  "Width Depth",  "Width Sync"};

// The values a unit starts with; "Type" is not set.
const float kStart[kPlaces] = {1.0f, 0.2f, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f};

void copyText(char* to, const char* from)
{
    // strncpy writes no terminator when the source fills the space, so the last byte is set by
    // hand.
    std::strncpy(to, from, kEffectTextSize - 1);
    to[kEffectTextSize - 1] = '\0';
}

} // namespace

PowerFilter::PowerFilter() : RackUnit(14, 1)
{
    filter_.allocateBuffers(kLongestBlock);
    filter_.reset(44100.0f);
    finishConstruction(kStart, "", false);
    // The start values go straight into the fields, past applyParameter, which is why the LFO
    // rates have to be worked out separately afterwards.
    for (int i = 0; i < kPlaces; ++i)
        if (i != kType && i != kNone)
            storeField(i, kStart[i]);
    workOutRates();
}

void PowerFilter::getParameterName(int index, char* text)
{
    copyText(text, index >= 0 && index < kPlaces ? kNames[index] : "");
}

// Publishes both LFO rates for beginBlock. They depend on the sync flags and the tempo as well as
// on the rate fields, so a change of either kind has to end here.
void PowerFilter::workOutRates()
{
    cutoffHz_.store(syncedRate(field(kCutoffSync) > 0.0f ? 1 : 0, field(kCutoffRate), tempo),
                    std::memory_order_relaxed);
    widthHz_.store(syncedRate(field(kWidthSync) > 0.0f ? 1 : 0, field(kWidthRate), tempo), std::memory_order_relaxed);
}

void PowerFilter::applyParameter(int index, float x)
{
    switch (index) {
    case kType: {
        // A choice below the first selects no filter (the value a unit with
        // no type reads back).
        const int n = parameterValueToIndex(x);
        // Filter numbers start at 5 for the first choice, so choice 2 is stored as 7, and
        // readParameter takes the 5 off again.
        typeNumber_.store(n < 0 ? 0 : n + 5, std::memory_order_relaxed);
        break;
    }
    case kNone: break;
    case kCutoffSync:
    case kWidthSync:
        // The value truncated: only 1.0 sets the flag.
        storeField(index, static_cast<float>(static_cast<int>(x)));
        workOutRates();
        break;
    case kCutoffRate:
    case kCutoffDepth:
    case kWidthRate:
    case kWidthDepth:
        storeField(index, x);
        workOutRates();
        break;
    default: storeField(index, x); break;
    }
}

float PowerFilter::readParameter(int index)
{
    if (index == kType)
        return indexToParameterValue(typeNumber() - 5);
    return field(index);
}

void PowerFilter::displayText(int index, char* text)
{
    switch (index) {
    case kCutoff: formatUnitText(text, "%.3f", filter_.cutoffHz(field(kCutoff))); break;
    case kType: formatUnitText(text, "%.3f", readParameter(kType)); break;
    case kCutoffRate: formatRate(field(kCutoffSync) > 0.0f ? 1 : 0, text, field(kCutoffRate)); break;
    case kWidthRate: formatRate(field(kWidthSync) > 0.0f ? 1 : 0, text, field(kWidthRate)); break;
    default: formatUnitText(text, "%.3f", field(index)); break;
    }
}

// Only notes the rate; the filter and the LFOs receive it in the next beginBlock.
void PowerFilter::setSampleRate(float rate)
{
    EffectUnit::setSampleRate(rate);
    rate_.store(rate, std::memory_order_relaxed);
}

// Each setting is passed on only when it differs from the one last applied. The sample rate goes
// first, and a new one also makes both LFOs take their settings again even if depth and frequency
// stayed the same.
void PowerFilter::beginBlock()
{
    const float rate = rate_.load(std::memory_order_relaxed);
    bool rateChanged = false;
    if (rate != appliedRate_) {
        appliedRate_ = rate;
        filter_.setSampleRate(rate);
        cutoffLfo_.setSampleRate(rate);
        widthLfo_.setSampleRate(rate);
        rateChanged = true;
    }
    const int type = typeNumber();
    if (type != appliedType_) {
        appliedType_ = type;
        filter_.setFilterType(type, kLongestBlock);
    }
    const float drive = field(kDrive);
    if (drive != appliedDrive_) {
        appliedDrive_ = drive;
        filter_.setDrive(drive);
    }
    const float level = field(kLevel);
    if (level != appliedLevel_) {
        appliedLevel_ = level;
        // The qualified name calls the base class's setLevel directly, whatever a derived class
        // declares under that name.
        filter_.SynthFilterBase::setLevel(level);
    }
    const float cutoffDepth = field(kCutoffDepth), cutoffHz = cutoffHz_.load(std::memory_order_relaxed);
    if (rateChanged || cutoffDepth != appliedCutoffLfo_[0] || cutoffHz != appliedCutoffLfo_[1]) {
        appliedCutoffLfo_[0] = cutoffDepth;
        appliedCutoffLfo_[1] = cutoffHz;
        // Offset and amplitude are equal here, so a wave between -1 and 1 gives 0 to depth and
        // only raises the cutoff. The width LFO below swings around 0.5 instead.
        cutoffLfo_.setOffsetAmplitudeRate(cutoffDepth / 2.0f, cutoffDepth / 2.0f, cutoffHz);
    }
    const float widthDepth = field(kWidthDepth), widthHz = widthHz_.load(std::memory_order_relaxed);
    if (rateChanged || widthDepth != appliedWidthLfo_[0] || widthHz != appliedWidthLfo_[1]) {
        appliedWidthLfo_[0] = widthDepth;
        appliedWidthLfo_[1] = widthHz;
        widthLfo_.setOffsetAmplitudeRate(0.5f, widthDepth / 2.0f, widthHz);
    }
}

void PowerFilter::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace)
{
    // Without replace the outputs are left untouched.
    if (frames <= 0 || !replace)
        return;
    beginBlock();
    const int n = static_cast<int>(std::min<int64_t>(frames, 1 << 30));
    // A missing right channel is replaced by the left one, so a mono input feeds both outputs and
    // the filter still gets two pointers.
    float* right = outputs[1] != nullptr ? outputs[1] : outputs[0];
    const float* inRight = inputs[1] != nullptr ? inputs[1] : inputs[0];
    if (outputs[0] != inputs[0])
        std::memmove(outputs[0], inputs[0], sizeof(float) * static_cast<size_t>(n));
    if (right != inRight)
        std::memmove(right, inRight, sizeof(float) * static_cast<size_t>(n));
    float c = field(kCutoff);
    if (field(kCutoffDepth) > 0.01f) {
        // The LFO covers only the room left above the knob: cutoff 0.4 with an LFO value of 0.5
        // gives 0.7, and a value of 1 gives exactly 1. At the starting cutoff of 1.0 there is no
        // room and the LFO changes nothing. It advances once per block by n frames, so the cutoff
        // is constant within a block.
        c = c + cutoffLfo_.tick(n) * (1.0f - c);
        ++cutoffTicks_;
    }
    if (field(kWidthDepth) > 0.01f) {
        // Above this small depth the LFO takes the place of the width knob rather than adding to
        // it.
        filter_.setSpread(widthLfo_.tick(n));
        ++widthTicks_;
    } else {
        filter_.setSpread(field(kWidth));
    }
    filter_.setCutoffResonance(c, field(kRes));
    filter_.process(outputs[0], right, n);
}
