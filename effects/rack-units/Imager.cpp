/*
 * Shapes a stereo signal frame by frame: a mid/side core sets image, polarity and balance, an LFO
 * moves the balance further, and a ramp applies the level. Parameter changes pass through
 * applyParameter, which keeps the raw value and hands a converted one to the core, the LFO or the
 * level target as an atomic. On the audio side processSamples takes the core's settings once per
 * block, then runs core, panning and level in that order for each frame. beginBlock has to run
 * before processFrame, which works from the copies it makes.
 */
#include "Imager.h"

#include "EqSections.h"
#include "ValueConversions.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

float unit(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// The LFO is built with this rate and keeps it until setSampleRate or reset hands over another.
constexpr int64_t kBuildRate = 44100;

} // namespace

// --- the core --------------------------------------------------------------------

ImagerCore::ImagerCore() { beginBlock(); }

void ImagerCore::setParameter(int index, float value)
{
    const float v = unit(value);
    switch (index) {
    case 0: balance_.store(v, std::memory_order_relaxed); break;
    case 1: image_.store(v, std::memory_order_relaxed); break;
    case 2: swap_.store(v, std::memory_order_relaxed); break;
    // Truncation makes four equal modes, and 3.99 rather than 4 keeps a full value at mode 3: 0.5
    // gives 1.995 and so mode 1, 1.0 gives 3.99 and so mode 3.
    case 3: phase_.store(static_cast<float>(static_cast<int>(3.99f * v)), std::memory_order_relaxed); break;
    default: break;
    }
}

float ImagerCore::getParameter(int index) const
{
    switch (index) {
    case 0: return balance_.load(std::memory_order_relaxed);
    case 1: return static_cast<float>(static_cast<int>(220.0f * image_.load(std::memory_order_relaxed)));
    case 2: return swap_.load(std::memory_order_relaxed);
    case 3: return phase_.load(std::memory_order_relaxed);
    default: return 0.0f;
    }
}

// The two gains trade places around step 128, where both are 0.7071. Step 0 has e = -0.5 and f =
// 0.5, so mid is 1 and side 0, which is mono. Step 110, the centre setting, gives about 0.7733 and
// 0.6327, the values the members start with.
void ImagerCore::computeMidSide(int step, float& midGain, float& sideGain)
{
    const float d = static_cast<float>(step) / 256.0f;
    const float e = d - 0.5f;
    const float f = 0.70710677f - 0.8284271f * e * e;
    midGain = f - e;
    sideGain = f + e;
}

// The curve runs from 1.0 at v = 0 to 1.2 just below the centre and from there to 2.2 at v = 1.
// The branch is chosen by the truncated step, so the whole of step 110 shares the flat 1.2.
float ImagerCore::makeupGain(float v)
{
    const int step = static_cast<int>(220.0f * v);
    if (step == 110)
        return 1.2f;
    if (step > 110)
        return 1.2f + 4.0f * (v - 0.5f) * (v - 0.5f);
    return 1.0f + 0.8f * v * v;
}

// Copies the atomics into plain members, so a change made during a block is heard from the next
// one and all frames of a block use the same settings.
void ImagerCore::beginBlock()
{
    const float image = image_.load(std::memory_order_relaxed);
    // The gains are worked out again only when the image moved. takenImage_ and image_ both start
    // at 0.5, so the constructor's call leaves the initial targets and make-up gain in place.
    if (image != takenImage_) {
        takenImage_ = image;
        computeMidSide(static_cast<int>(220.0f * image), midTarget, sideTarget);
        makeup = makeupGain(image);
    }
    blockBalance_ = balance_.load(std::memory_order_relaxed);
    blockSwap_ = swap_.load(std::memory_order_relaxed);
    blockPhase_ = static_cast<int>(phase_.load(std::memory_order_relaxed));
}

// One side fades while its lost part is added to the other: b = 0.75 gives left 0.5 l and right r
// + 0.5 l, and b = 0.5 changes nothing. The inputs are taken by value, so the outputs may be the
// caller's same variables, as in processSamples.
void ImagerCore::applyBalance(float b, float l, float r, float& outLeft, float& outRight)
{
    if (b > 0.5f) {
        outLeft = 2.0f * (1.0f - b) * l;
        outRight = r + 2.0f * (b - 0.5f) * l;
    } else {
        outLeft = l + 2.0f * (0.5f - b) * r;
        outRight = 2.0f * b * r;
    }
}

void ImagerCore::processFrame(float left, float right, float& outLeft, float& outRight)
{
    float l = left * makeup;
    float r = right * makeup;
    // The swap comes before the inversion, so modes 2 and 3 invert what is then on the left or
    // right, not the original input channel.
    if (blockSwap_ > 0.5f) {
        const float t = l;
        l = r;
        r = t;
    }
    if (blockPhase_ == 1) {
        l = -l;
        r = -r;
    } else if (blockPhase_ == 2) {
        l = -l;
    } else if (blockPhase_ == 3) {
        r = -r;
    }
    // Settles at the targets divided by 0.9; the make-up gains allow for it.
    mid = 0.1f * mid + midTarget;
    side = 0.1f * side + sideTarget;
    // Half sum and half difference are scaled apart and joined again as m + s and m - s. With both
    // gains at 1 this would return l and r unchanged.
    const float m = (l + r) / 2.0f * mid;
    const float s = (l - r) / 2.0f * side;
    applyBalance(blockBalance_, m + s, m - s, outLeft, outRight);
}

// --- the LFO -----------------------------------------------------------------------

namespace {

struct Division {
    const char* name;
    double cyclesPerBar;
};

// The index is the division number that divisionOf produces, so the order fixes which rate value
// selects which entry. Dotted entries last half as long again and triplets two thirds as long:
// "1/4 D" has 8/3 cycles per bar where "1/4" has 4.
const Division kDivisionTable[AutoPanLfo::kDivisions] = {
    {"16x", 1.0 / 16},  {"8x", 1.0 / 8},     {"7x", 1.0 / 7},      {"6x", 1.0 / 6},       {"5x", 1.0 / 5},
    {"4x", 1.0 / 4},    {"3x", 1.0 / 3},     {"2x", 1.0 / 2},      {"1/1", 1},            {"1/2", 2},
    {"1/4", 4},         {"1/8", 8},          {"1/16", 16},         {"1/32", 32},          {"1/64", 64},
    {"1/2 D", 4.0 / 3}, {"1/4 D", 8.0 / 3},  {"1/8 D", 16.0 / 3},  {"1/16 D", 32.0 / 3},  {"1/2 T", 3},
    {"1/4 T", 6},       {"1/8 T", 12},       {"1/16 T", 24},
};

} // namespace

// The five waves lie end to end in one allocation, in the order of the shape numbers, because
// table() finds an entry at shape * kTableSize + i.
AutoPanLfo::AutoPanLfo(int64_t sampleRate)
    : sampleRate_(sampleRate > 0 ? sampleRate : 44100), tables_(new float[5 * kTableSize])
{
    float* sine = tables_.get();
    float* triangle = sine + kTableSize;
    float* square = triangle + kTableSize;
    float* falling = square + kTableSize;
    float* rising = falling + kTableSize;
    for (int i = 0; i < kTableSize; ++i) {
        // The quarter-cycle offset starts the sine at its lowest point, so it rises from 0 to 1 at
        // entry 4096 as the triangle does.
        sine[i] = static_cast<float>((std::sin(2.0 * M_PI * (i / 8192.0 - 0.25)) + 1.0) / 2.0);
        triangle[i] = i < 4096 ? i / 4096.0f : 1.0f - (i - 4096) / 4096.0f;
        if (i < 3840)
            square[i] = 1.0f;
        else if (i < 4096)
            square[i] = 1.0f - (i - 3840) / 256.0f;
        else if (i < 7936)
            square[i] = 0.0f;
        else
            square[i] = (i - 7936) / 256.0f;
        // The first 256 entries lie slightly above 1, starting at 8191 / 7935 or about 1.032; tick
        // holds its result to 0..1. The last 256 entries of both ramps lead back to the start
        // level instead of jumping there.
        falling[i] = i < 7936 ? (8191 - i) / 7935.0f : (i - 7936) / 255.0f;
        rising[i] = i < 7936 ? i / 8191.0f : 1.0f - (i - 7936) / 255.0f;
    }
}

void AutoPanLfo::setFreeRate(float value)
{
    rate_.store(8.8f * value * value, std::memory_order_relaxed);
    sync_.store(false, std::memory_order_relaxed);
}

// The stored rate counts beats, and tick multiplies it by the cycles per beat: 120 bpm is 2 beats
// per second, which with "1/8" (2 cycles per beat) makes 4 Hz.
void AutoPanLfo::setTempo(float bpm)
{
    rate_.store(bpm / 60.0f, std::memory_order_relaxed);
    sync_.store(true, std::memory_order_relaxed);
}

void AutoPanLfo::setSyncDivision(int division)
{
    if (division >= 0 && division < kDivisions)
        cyclesPerBeat_.store(kDivisionTable[division].cyclesPerBar / 4.0, std::memory_order_relaxed);
}

const char* AutoPanLfo::divisionName(int division)
{
    return division >= 0 && division < kDivisions ? kDivisionTable[division].name : "";
}

float AutoPanLfo::tick(int lane)
{
    const float depth = depth_.load(std::memory_order_relaxed);
    // At depth 0 the phase stands still as well, so a later depth change resumes the wave where it
    // stopped.
    if (depth == 0.0f)
        return 0.5f;
    double increment = rate_.load(std::memory_order_relaxed) /
                       static_cast<float>(sampleRate_.load(std::memory_order_relaxed));
    if (sync_.load(std::memory_order_relaxed))
        increment *= cyclesPerBeat_.load(std::memory_order_relaxed);
    double& phase = phase_[lane];
    phase += increment;
    // Restarting at zero keeps the phase below 1 and the table index at 8191 or less. The
    // overshoot is dropped, so at a steady rate a cycle lasts a whole number of ticks.
    if (phase >= 1.0)
        phase = 0.0;
    int shape = shape_.load(std::memory_order_relaxed);
    if (shape < 0 || shape > 4)
        shape = 0;
    // The swing is centred on 0.5, the neutral balance: depth 0.5 covers 0.25 to 0.75 and depth 1
    // covers 0 to 1.
    const float value = (1.0f - depth) * 0.5f + depth * table(shape, static_cast<int>(phase * kTableSize));
    last_ = unit(value);
    return last_;
}

// --- the unit ----------------------------------------------------------------------

namespace {

const char* const kNames[8] = {"Balance", "Stereo Image", "Swap L/R", "Phase", "AutoPan Rate",
                               "AutoPan Depth", "AutoPan Sync", "Level"};
const char* const kLabels[8] = {"%", "%", " ", " ", "", "%", " ", "dB"};

// Maps 0..1 to 0..22, with 22.99 keeping 1.0 on the last entry: 0.3636364 gives 8, which is "1/1",
// and 0.4545455 gives 10, which is "1/4".
int divisionOf(float rateValue) { return static_cast<int>(22.99f * rateValue); }

} // namespace

Imager::Imager() : RackUnit(6, 7), lfo_(kBuildRate), level_(0.001f)
{
    // A negative level marks a ramp that has not been set; processSamples looks for it and then
    // jumps to the target instead of fading in.
    level_.target = level_.current = -1.0f;
    lfo_.setShape(1);
    const float program0[8] = {0.5f, 0.5f, 0, 0, 0.3636364f, 0, 1.0f, 0.5f};
    finishConstruction(program0, "Reset Imager");
}

void Imager::initPrograms()
{
    const struct {
        const char* name;
        float values[8];
    } programs[] = {
        {"Sync Pan", {0.5f, 0.5f, 0, 0, 0.3636364f, 0.5f, 0, 0.5f}},
        {"Stereo Imager", {0.5f, 0.9f, 0, 0, 0.4545455f, 0, 1.0f, 0.5f}},
        {"Sync Pan-Imager", {0.5f, 1.0f, 0, 0, 0.4545455f, 1.0f, 1.0f, 0.5f}},
    };
    for (int p = 0; p < 3; ++p)
        setFactoryProgram(p + 1, programs[p].name, programs[p].values);
}

// One rate value has two readings, a frequency or a division. With sync on only the division is
// set here; the beat rate and the LFO's sync flag come from setTempo in processSamples.
void Imager::chooseRate(float rateValue, float syncValue)
{
    if (syncValue < 0.5f)
        lfo_.setFreeRate(rateValue);
    else
        lfo_.setSyncDivision(divisionOf(rateValue));
}

// The raw value is stored first because rate and sync each need the other's stored value, and
// displayText reads it back.
void Imager::applyParameter(int index, float value)
{
    storeField(index, value);
    switch (index) {
    case 0:
    case 1:
    case 2: core_.setParameter(index, value); break;
    // The core turns the value back into a mode with int(3.99 v), and 0.33 per choice survives
    // that: choice 1 gives 1.32 and so 1, choice 3 gives 3.95 and so 3.
    case 3: core_.setParameter(3, static_cast<float>(parameterValueToIndex(value)) * 0.33f); break;
    case 4: chooseRate(value, field(6)); break;
    case 5: lfo_.setDepth(value); break;
    case 6: chooseRate(field(4), value); break;
    case 7: levelTarget_.store(outputLevelCurve(value), std::memory_order_relaxed); break;
    default: break;
    }
}

void Imager::displayText(int index, char* text)
{
    const float v = field(index);
    switch (index) {
    case 0: {
        // Truncation toward zero shows anything less than one percent off centre as "<C>". A
        // negative number brings its own minus sign, so 0.25 reads "L-50" and 0.75 reads "R-50".
        const int e = static_cast<int>(200.0f * core_.getParameter(0) - 100.0f);
        if (e == 0)
            copyUnitText(text, "<C>");
        else if (e == 100)
            copyUnitText(text, "<R>");
        else if (e == -100)
            copyUnitText(text, "<L>");
        else
            std::snprintf(text, kEffectTextSize, e > 0 ? "R-%d" : "L%d", e);
        break;
    }
    case 1: {
        const int e = static_cast<int>(200.0f * v - 100.0f);
        if (e == 0)
            copyUnitText(text, "<STEREO>");
        else if (e == -100)
            copyUnitText(text, "<MONO>");
        else
            std::snprintf(text, kEffectTextSize, e > 0 ? "ST+%d" : "ST%d", e);
        break;
    }
    case 2: copyUnitText(text, core_.getParameter(2) > 0.5f ? "R/L" : "L/R"); break;
    case 3: choiceText(3, static_cast<int>(core_.getParameter(3)), text); break;
    case 4:
        if (field(6) >= 0.5f)
            copyUnitText(text, AutoPanLfo::divisionName(divisionOf(v)));
        else
            formatUnitText(text, "%.2fHz", lfo_.getRate());
        break;
    case 5:
        if (v == 0.0f)
            copyUnitText(text, "OFF");
        else
            formatUnitText(text, "%.1f", 100.0 * v);
        break;
    case 6: copyUnitText(text, v >= 0.5f ? "ON" : "OFF"); break;
    case 7: {
        const float gain = outputLevelCurve(v);
        if (gain == 1.0f)
            copyUnitText(text, "0.0");
        else
            formatUnitText(text, "%.2f", 20.0 * std::log10(gain));
        break;
    }
    default: text[0] = '\0'; break;
    }
}

void Imager::getParameterLabel(int index, char* text)
{
    copyUnitText(text, index >= 0 && index < 8 ? kLabels[index] : "");
}

void Imager::getParameterName(int index, char* text)
{
    copyUnitText(text, index >= 0 && index < 8 ? kNames[index] : "");
}

bool Imager::getProductString(char* text)
{
    copyUnitText(text, "Imager");
    return true;
}

// A null capability is answered with -1 like an unknown one.
int Imager::canDo(const char* capability) const
{
    return capability && std::strcmp(capability, "receiveVstTimeInfo") == 0 ? 1 : -1;
}

void Imager::setSampleRate(float rate)
{
    EffectUnit::setSampleRate(rate);
    lfo_.setSampleRate(static_cast<int64_t>(rate));
    core_.sampleRate.store(rate, std::memory_order_relaxed);
}

// Only the rate is handed over again; the LFO phase, the mid and side gains and the level ramp
// carry on from where they are.
void Imager::reset() { lfo_.setSampleRate(static_cast<int64_t>(sampleRate)); }

void Imager::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int)
{
    if (frames <= 0)
        return;
    // Repeated for each block so that the panning follows a change of tempo.
    if (field(6) > 0.5f)
        lfo_.setTempo(tempo);
    core_.beginBlock();
    const float target = levelTarget_.load(std::memory_order_relaxed);
    // After the first block setTarget is called only when the wanted level differs, so a ramp
    // under way is not started afresh with each block.
    if (level_.current < 0.0f)
        level_.current = level_.target = target;  // the first level set is taken at once
    else if (target != level_.target)
        level_.setTarget(target);
    const bool panning = field(5) > 0.0f;
    for (int64_t i = 0; i < frames; ++i) {
        float l, r;
        // Both inputs are read before either output of the frame is written, so each channel may
        // be processed in place.
        core_.processFrame(inputs[0][i], inputs[1][i], l, r);
        if (panning) {
            const float p = lfo_.tick(0);
            ImagerCore::applyBalance(p, l, r, l, r);
        }
        const float g = level_.advance();
        outputs[0][i] = l * g;
        outputs[1][i] = r * g;
    }
}
