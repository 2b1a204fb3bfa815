/*
 * Drives a lo-fi effect over whole audio blocks, with parameter setters and the audio thread
 * meeting only through atomics. A setter leaves the value in the base array and a copy for the
 * DSP, then raises a flag. At the start of a block, processBlock keeps a dry copy, moves pending
 * filter settings into the kernel's record, and runs the shaping stages and the filter in place,
 * in the order the position parameter picks. The dry copy is blended back in last. The remaining
 * methods format text for the host.
 */
#include "ToxicSmasher.h"

#include "KnobCurves.h"
#include "ValueConversions.h"
#include "ValueText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUnitName = "Zuzad Ezadavu";
// Indexed by parameter number, so the order has to follow the index constants in the header.
const char* const kNames[ToxicSmasher::kParameterCount] = {
    "Mix", "Crush", "Reduce", "", "Depth", "Gain", "", "", "Force", "Reducer Animation", "", "Cutoff", "Resonance", ""};

} // namespace

constexpr int ToxicSmasher::kFilterTypes[4];

ToxicSmasher::ToxicSmasher() : EffectUnit(1, kParameterCount)
{
    resetParameters(record_);
    filterType_.store(record_.typeA, std::memory_order_relaxed);
    cutoff_.store(record_.cutoff, std::memory_order_relaxed);
    resonance_.store(record_.resonance, std::memory_order_relaxed);
    kernel_.setSampleRate(sampleRate);
    for (BlockKernelStage* stage : {&stageLeft_, &stageRight_}) {
        stage->reset();
        stage->setSampleRate(sampleRate);
    }
    dryBlock_.initStereo();
    for (int i = 0; i < kParameterCount; ++i)
        setParameter(i, 0.5f);
    // The DSP starts fully driven; the values read 0.5 until they are set.
    shapeMode_.store(1, std::memory_order_relaxed);
    // These stores have to come after the loop, whose setParameter calls leave 0.5 in the copies.
    // No parameter writes wet_, so it keeps the 1.0 given here; the audible dry/wet balance is
    // made at the end of processBlock.
    for (std::atomic<float>* copy : {&depth_, &gain_, &wet_, &crush_, &reduce_, &animation_, &force_})
        copy->store(1.0f, std::memory_order_relaxed);
}

ToxicSmasher::~ToxicSmasher() = default;

// Mix and the filter position have no atomic copy here: processBlock reads them straight from
// params.
void ToxicSmasher::setParameter(int index, float value)
{
    EffectUnit::setParameter(index, value);
    switch (index) {
    case kCrush: crush_.store(value, std::memory_order_relaxed); break;
    case kReduce: reduce_.store(value, std::memory_order_relaxed); break;
    case kDepth: depth_.store(value, std::memory_order_relaxed); break;
    case kGain: gain_.store(value, std::memory_order_relaxed); break;
    case kForce: force_.store(value, std::memory_order_relaxed); break;
    case kAnimation: animation_.store(value, std::memory_order_relaxed); break;
    case kShape: shapeMode_.store(parameterValueToIndex(value), std::memory_order_relaxed); break;
    case kFilter: {
        const int n = parameterValueToIndex(value);
        filterOn_.store(n != 0 ? 1 : 0, std::memory_order_relaxed);
        // A choice outside 0..3 keeps the type already in force, which also keeps the table lookup
        // within its four entries. Choice 2, for example, stores 29.
        if (n >= 0 && n <= 3)
            filterType_.store(kFilterTypes[n], std::memory_order_relaxed);
        break;
    }
    case kCutoff: cutoff_.store(value, std::memory_order_relaxed); break;
    case kResonance: resonance_.store(value, std::memory_order_relaxed); break;
    default: break;
    }
    // The release store comes after the copies are written and pairs with the exchange in
    // processBlock, so a block that sees the flag also sees the new cutoff, resonance and type.
    if (index >= 0 && index < kParameterCount)
        recordChanged_.store(true, std::memory_order_release);
}

// For choices 1 to 6 the family alternates 2, 1 while the variant counts down from 6 to 1. Choice
// 4 gives family 4 % 2 + 1 = 1 and variant 20 % 6 + 1 = 3.
void ToxicSmasher::shapeOf(int s, int& family, int& variant)
{
    if (s <= 0) {
        family = variant = 0;
        return;
    }
    family = s % 2 + 1;
    variant = (5 * s) % 6 + 1;
}

void ToxicSmasher::processBlock(AudioBlock& block)
{
    const int frames = int(std::min<uint32_t>(block.frameCount, kAudioBlockFrames));
    if (frames <= 0)
        return;
    // Taken before anything else because the stages and the filter overwrite the block in place.
    dryBlock_.copyFrom(block);

    // The flag is cleared before the copies are read, so a setter that arrives in between raises
    // it again and the next block picks up its value.
    if (recordChanged_.exchange(false, std::memory_order_acq_rel)) {
        record_.typeA = filterType_.load(std::memory_order_relaxed);
        record_.cutoff = cutoff_.load(std::memory_order_relaxed);
        record_.resonance = resonance_.load(std::memory_order_relaxed);
        record_.changed = record_.changed2 = 1;
    }
    const bool mono = block.channelCount < 2;
    float* left = block.channel(0);
    float* right = block.channel(1);
    const bool post = parameterValueToIndex(params[kPosition]) != 0;

    auto stages = [&] {
        int family, variant;
        shapeOf(shapeMode_.load(std::memory_order_relaxed), family, variant);
        // Loaded once per block, so both channels are shaped with the same values even if a setter
        // runs between them.
        const float gain = gain_.load(), depth = depth_.load(), wet = wet_.load(), crush = crush_.load(),
                    reduce = reduce_.load(), animation = animation_.load(), force = force_.load();
        stageLeft_.process(left, frames, family, variant, gain, depth, wet, crush, reduce, animation, force);
        // With one channel, right is the same buffer as left, and a second stage would shape the
        // samples twice.
        if (!mono)
            stageRight_.process(right, frames, family, variant, gain, depth, wet, crush, reduce, animation, force);
    };
    auto filter = [&] {
        if (!filterOn_.load(std::memory_order_relaxed))
            return;
        kernel_.process(record_, 0);
        kernel_.render(left, right, frames);
    };
    if (post) {
        stages();
        filter();
    } else {
        filter();
        stages();
    }
    block.crossfadeOwn(dryBlock_, std::clamp(params[kMix], 0.0f, 1.0f));
}

void ToxicSmasher::setSampleRate(float rate)
{
    sampleRate = rate;
    kernel_.setSampleRate(rate);
    stageLeft_.setSampleRate(rate);
    stageRight_.setSampleRate(rate);
    reset();
}

void ToxicSmasher::reset() {}

// The text comes from the stored parameter; the value passed in is ignored.
void ToxicSmasher::getParameterDisplay(int index, char* text, float)
{
    const float v = getParameter(index);
    if (index == kGain) {
        formatGainKnobDecibels(text, unityGainKnob() * v);
    } else if (index == kCutoff) {
        char number[kFixedDecimalsTextSize];
        formatFixedDecimals(number, 3, knobToCutoffHz(v) / 1000.0f);
        std::snprintf(text, kEffectTextSize, "%s kHz", number);
    } else {
        std::snprintf(text, kEffectTextSize, "%.2f", double(v));
    }
}

void ToxicSmasher::getParameterLabel(int, char* text) { text[0] = 0; }

void ToxicSmasher::getParameterName(int index, char* text)
{
    std::snprintf(text, kEffectTextSize, "%s", index >= 0 && index < kParameterCount ? kNames[index] : "");
}

int ToxicSmasher::getEffectName(char* text)
{
    std::snprintf(text, kEffectTextSize, "%s", kUnitName);
    return 1;
}

void ToxicSmasher::setProgram(int) {}

// A null name is stored as an empty one, and a longer name is cut to 63 characters plus the
// terminator.
void ToxicSmasher::setProgramName(const char* text)
{
    std::snprintf(programName_, sizeof programName_, "%s", text ? text : "");
}

// The limit is the size of programName_, so the caller's buffer needs room for up to 64 bytes.
void ToxicSmasher::getProgramName(char* text) { std::snprintf(text, sizeof programName_, "%s", programName_); }

int ToxicSmasher::getProductString(char* text) { return getEffectName(text); }

int ToxicSmasher::getVendorVersion() { return 1000; }
