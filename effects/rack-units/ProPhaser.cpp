/*
 * Sweeps a chain of all-pass stages over one or two channels, taking the settings at the start of
 * a call and carrying the filter memory from call to call. The stage place has two forms: hosts
 * see a menu value, while fields and programs hold index / 20, so the paths between them convert
 * it. Processing reads a noise array through an atomic pointer; setBlockSize fills and publishes
 * it, which is why the constructor calls that first.
 */
#include "ProPhaser.h"

#include "RandomNumbers.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The name, percent and value tables follow this order, so a place moved here has to move in all
// of them.
enum Place {
    kMix, kSweep, kMinDepth, kMaxDepth, kStages, kSync, kStereo, kFeedback, kEnvMix, kAttack, kRelease, kMinEnv,
    kMaxEnv, kDistortion, kOutGain, kRange, kInvert
};

const char* const kNames[ProPhaser::kPlaces] = {
    "Mix",      "sweep freq.", "min. depth", "max. depth", "nr. stages", "sync",       "stereo",   "feedback", "env-lfo mixture",
    "attack",   "release",     "min env",    "max env",    "distortion", "out gain",   "freq. range", "invert"};
const bool kPercent[ProPhaser::kPlaces] = {true, false, true, true, false, false, false, true, true,
                                           false, false, true, true, false, false, false, false};
const char* const kInvertTexts[4] = {"wet 0 / feed 0", "wet 0 / feed 1", "wet 1 / feed 0", "wet 1 / feed 1"};

// Factory values as the rack sends them (the stage place as menu index / 50).
const float kProgram0[ProPhaser::kPlaces] = {0.5f, 0.5f, 0.1f, 0.8f, 0.24f, 0, 0.5f, 0.4f, 0,
                                             0,    0.2f, 0,    1,    0,     0.76f, 0, 0};
const float kInitProgram[ProPhaser::kPlaces] = {0.5f, 0.5f, 0.1f, 0.8f, 0.3478f, 0, 0.5f, 0.4f, 0,
                                                0,    0.2f, 0,    1,    0,       0,     0, 0};
const float kZeroProgram[ProPhaser::kPlaces] = {};

struct NamedProgram {
    const char* name;
    float values[ProPhaser::kPlaces];
};

const NamedProgram kPresets[47] = {
#include "ProPhaserPrograms.inc"
};

void copyText(char* to, const char* from)
{
    std::strncpy(to, from, kEffectTextSize - 1);
    to[kEffectTextSize - 1] = '\0';
}

// The stored form of a stage value: its menu index / 20.
float stageStored(float menuValue) { return static_cast<float>(parameterValueToIndex(menuValue)) / 20.0f; }

// Rounds instead of truncating, because index / 20 is seldom exact in a float and could land just
// under the whole number.
int stageIndex(float stored) { return static_cast<int>(std::lround(stored * 20.0f)); }

void fillPin(int index, const char* direction, PinProperties& properties)
{
    std::snprintf(properties.label, sizeof properties.label, "Draskel %1ld %s", static_cast<long>(index + 1),
                  direction);
    properties.flags = 3;
}

} // namespace

// --- oscillator -------------------------------------------------------------------

TableOscillator::TableOscillator()
    : values(new float[kSize]), slopes(new float[kSize]), fractions(new float[kSize])
{
    for (int i = 0; i < kSize; ++i) {
        values[i] = static_cast<float>((std::sin(2.0 * M_PI * i / kSize) + 1.0) / 2.0);
        fractions[i] = static_cast<float>(i) / static_cast<float>(kSize);
    }
    for (int i = 0; i + 1 < kSize; ++i)
        slopes[i] = values[i + 1] - values[i];
    // The last slope leads back to entry 0, so interpolation has no jump where the phase wraps.
    slopes[kSize - 1] = values[0] - values[kSize - 1];
}

TableOscillator::~TableOscillator() = default;

// --- unit -------------------------------------------------------------------------

ProPhaser::ProPhaser() : RackUnit(21, 64, kPlaces)
{
    setBlockSize(blockSize);
    float program0[kPlaces];
    std::copy(kProgram0, kProgram0 + kPlaces, program0);
    // 0.24 is menu index 12 of 50, stored as 12 / 20 = 0.6, which runs 15 stages.
    program0[kStages] = stageStored(program0[kStages]);
    finishConstruction(program0, "15 St Mid Lo Fb");
    clearState();
}

ProPhaser::~ProPhaser() = default;

void ProPhaser::initPrograms()
{
    auto write = [this](int index, const char* name, const float* values) {
        float stored[kPlaces];
        std::copy(values, values + kPlaces, stored);
        stored[kStages] = stageStored(values[kStages]);
        setFactoryProgram(index, name, stored);
    };
    for (int p = 0; p < 47; ++p)
        write(p + 1, kPresets[p].name, kPresets[p].values);
    for (int p = 48; p < 63; ++p)
        write(p, "init", kInitProgram);
    write(63, "init", kZeroProgram);
}

void ProPhaser::setProgram(int index)
{
    if (index < 0 || index >= numPrograms)
        return;
    curProgram = index;
    for (int i = 0; i < kPlaces; ++i) {
        float v = program(index).values[i].load(std::memory_order_relaxed);
        // setParameter expects the menu value and converts it again, so the stored stage is turned
        // back first.
        if (i == kStages)
            v = indexToParameterValue(stageIndex(v));
        setParameter(i, v);
    }
}

bool ProPhaser::copyProgram(int destination)
{
    if (destination < 0 || destination >= numPrograms)
        return false;
    float values[kPlaces];
    for (int i = 0; i < kPlaces; ++i)
        values[i] = program(curProgram).values[i].load(std::memory_order_relaxed);
    char name[kNameSize];
    getProgramName(name);
    setFactoryProgram(destination, name, values);
    return true;
}

// A NaN fails both comparisons and is refused as well.
bool ProPhaser::acceptsValue(int, float value) const { return value >= 0.0f && value <= 1.0f; }

void ProPhaser::applyParameter(int index, float value)
{
    storeField(index, index == kStages ? stageStored(value) : value);
}

float ProPhaser::programEntry(int index, float value) { return index == kStages ? field(kStages) : value; }

float ProPhaser::readParameter(int index)
{
    return index == kStages ? indexToParameterValue(stageIndex(field(kStages))) : field(index);
}

// The result stays within 3..23, the room in stageOutputs_: negative indices count as 0, index 12
// gives 15, and 20 or more gives 23.
int ProPhaser::stageCount() const
{
    const int m = stageIndex(field(kStages));
    return m <= 19 ? std::max(0, m) + 3 : kMaxStages;
}

// 53.59815 is e^4 - 1, so the sweep place runs from 0 to 2 Hz, or to 10 Hz in the large range.
// Half way it gives 6.389 / 53.598 * 2, about 0.24 Hz.
float ProPhaser::freeRateHz() const
{
    return (std::exp(4.0f * field(kSweep)) - 1.0f) / 53.59815f * (field(kRange) > 0.5f ? 10.0f : 2.0f);
}

// Turns the place into decibels over straight pieces that meet at b = 48, 84 and 96 (-10, -40 and
// -60 dB), then into a factor. Program 0's 0.76 gives b = 24 and 10 - 10 = 0 dB, a gain of 1;
// place 0 gives -200 dB.
float ProPhaser::outputGain(float value)
{
    const float b = 100.0f - 100.0f * value;
    float db;
    if (b <= 0.0f)
        db = 10.0f;
    else if (b < 48.0f)
        db = 10.0f - 0.41666666f * b;
    else if (b < 84.0f)
        db = -10.0f - 0.8333333f * (b - 48.0f);
    else if (b < 96.0f)
        db = -40.0f - 1.6666666f * (b - 84.0f);
    else if (b < 100.0f)
        db = -60.0f - 35.0f * (b - 96.0f);
    else
        db = -200.0f;
    return std::pow(10.0f, db / 20.0f);
}

void ProPhaser::getParameterName(int index, char* text)
{
    copyText(text, index >= 0 && index < kPlaces ? kNames[index] : "");
}

void ProPhaser::getParameterLabel(int index, char* text)
{
    copyText(text, index >= 0 && index < kPlaces && kPercent[index] ? "%" : "");
}

void ProPhaser::displayText(int index, char* text)
{
    const float x = field(index);
    switch (index) {
    case kSweep:
        if (field(kSync) > 0.5f) {
            formatRate(1, text, x);
        } else {
            formatUnitText(text, "%.3f", freeRateHz());
            text[5] = '\0';
        }
        break;
    case kStages: formatInteger(stageCount(), text); break;
    // The right oscillator leads by x half-cycles: 180 x degrees.
    case kStereo: formatInteger(static_cast<long>(180.0f * x), text); break;
    case kAttack: formatInteger(x < 0.0001f ? 0 : static_cast<long>(1000.0f * 0.4f * x), text); break;
    case kRelease: formatInteger(x < 0.0001f ? 0 : static_cast<long>(1000.0f * x), text); break;
    case kOutGain:
        formatDecibels(text, outputGain(x));
        text[4] = '\0';
        break;
    case kRange: copyText(text, x > 0.5f ? "large" : "small"); break;
    // Truncation gives 1 from a third, 2 from two thirds and 3 only at x = 1; processSamples
    // derives its flags the same way.
    case kInvert: copyText(text, kInvertTexts[std::clamp(static_cast<int>(3.0f * x), 0, 3)]); break;
    default: formatInteger(static_cast<long>(100.0f * x), text); break;
    }
}

bool ProPhaser::getProductString(char* text)
{
    copyText(text, "Draskel");
    return true;
}

int ProPhaser::canDo(const char* text) const
{
    if (!text)
        return -1;
    for (const char* no : {"receiveVstTimeInfo", "receiveVstMidiEvent"})
        if (std::strcmp(text, no) == 0)
            return 0;
    for (const char* yes : {"plugAsChannelInsert", "plugAsSend", "1in2out", "2in2out"})
        if (std::strcmp(text, yes) == 0)
            return 1;
    return -1;
}

bool ProPhaser::getInputProperties(int index, PinProperties& properties) const
{
    if (index < 0 || index > 1)
        return false;
    fillPin(index, "In", properties);
    return true;
}

bool ProPhaser::getOutputProperties(int index, PinProperties& properties) const
{
    if (index < 0 || index > 1)
        return false;
    fillPin(index, "Out", properties);
    return true;
}

void ProPhaser::setSampleRate(float rate)
{
    EffectUnit::setSampleRate(rate);
    rate_.store(rate, std::memory_order_relaxed);
}

void ProPhaser::setBlockSize(int size)
{
    EffectUnit::setBlockSize(size);
    auto fresh = std::make_unique<Noise>();
    // At least one value, so the modulo in the readers never divides by 0.
    fresh->length = std::max(1, size);
    fresh->values.reset(new float[fresh->length]);
    for (int i = 0; i < fresh->length; ++i) {
        noiseState_ = noiseState_ * 196314165u + 907633515u;
        // Uniform in [0, 2^-20).
        fresh->values[i] = (bipolarFromState(noiseState_) + 1.0f) * 0.5f * 9.5367431640625e-07f;
    }
    // Published only once filled; the release store pairs with the acquire loads, so a reader that
    // sees the pointer also sees the values.
    liveNoise_.store(fresh.get(), std::memory_order_release);
    // The array before stays until the next change, for a call still reading it.
    retiredNoise_ = std::move(noise_);
    noise_ = std::move(fresh);
}

float ProPhaser::noiseValue(int i) const
{
    const Noise* n = liveNoise_.load(std::memory_order_acquire);
    return n->values[i % n->length];
}

int ProPhaser::noiseLength() const { return liveNoise_.load(std::memory_order_acquire)->length; }

// The left phase is reset before the right one is derived from it. The mix ramp and the noise stay
// as they are.
void ProPhaser::clearState()
{
    std::memset(stageOutputs_, 0, sizeof stageOutputs_);
    previousInput_[0] = previousInput_[1] = 0.0f;
    chainOut_[0] = chainOut_[1] = 0.0f;
    env_[0] = env_[1] = 0.0f;
    lfoLeft_.resetPhase();
    lfoRight_.resetPhase();
    lfoRight_.setPhaseOffset(lfoLeft_.phase, field(kStereo));
}

void ProPhaser::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace)
{
    if (frames <= 0)
        return;
    float v[kPlaces];
    for (int i = 0; i < kPlaces; ++i)
        v[i] = field(i);
    const float sr = rate_.load(std::memory_order_relaxed);
    // The rate goes in before setFrequency, which computes the phase step from it.
    if (sr != appliedRate_) {
        appliedRate_ = sr;
        lfoLeft_.setSampleRate(sr);
        lfoRight_.setSampleRate(sr);
    }
    const float gain = outputGain(v[kOutGain]);
    const float hz = v[kSync] > 0.5f ? syncedRate(1, v[kSweep], tempo) : freeRateHz();
    lfoLeft_.setFrequency(hz);
    lfoRight_.setFrequency(hz);
    lfoRight_.setPhaseOffset(lfoLeft_.phase, v[kStereo]);
    const int n = stageCount();
    // One-pole factors: the envelope's distance to its target falls to 1/e in the set time. A
    // release of 0.2 s at 44100 Hz gives exp(-1 / 8820), about 0.99989. The 0.0001 floor keeps the
    // divisor above 0.
    const float attack = std::exp(-1.0f / (sr * (v[kAttack] < 0.0001f ? 0.0001f : 0.4f * v[kAttack])));
    const float release = std::exp(-1.0f / (sr * (v[kRelease] < 0.0001f ? 0.0001f : v[kRelease])));
    mixRamp_.retarget(1.0f - v[kMix]);
    // Sets the curve of the soft clip d = q * x / (g2 * |x| + 1). Distortion 0 gives g2 = 0 and q
    // = 1, which leaves the input as it is; the factor 1 + g2 makes an input of 1 come out at 1 -
    // 0.8 * distortion, so 0.2 at full distortion.
    const float g = 0.95f * std::sqrt(v[kDistortion]);
    const float g2 = 1.98f * g / (1.0f - 0.99f * g);
    const float q = (1.0f - 0.8f * v[kDistortion]) * (1.0f + g2);
    // Staying below 1 keeps the root in the next line above 0. That root lowers the output as
    // feedback rises, to about 0.14 at full feedback.
    const float fb = 0.99f * v[kFeedback];
    const float k = std::sqrt(1.0f - fb * fb) * gain;
    // Fixed part and swing of the coefficient. With depths 0.1 and 0.8 and no envelope share, s =
    // 0.45 and w = 0.35, so an oscillator value of 0..1 moves the coefficient from -0.45 to -0.8.
    const float s = (v[kMaxDepth] + v[kMinDepth]) * (1.0f - v[kEnvMix]) / 2.0f;
    const float w = (v[kMaxDepth] - v[kMinDepth]) * (1.0f - v[kEnvMix]) / 2.0f;
    // Envelope 0 maps to 1.5 * min and envelope 1 to 2.5 * max; the loop caps the result at 1.
    const float u = 1.5f * v[kMinEnv];
    const float envScale = 2.5f * v[kMaxEnv] - u;
    const int flags = static_cast<int>(3.0f * v[kInvert]);
    const float wetSign = flags >= 2 ? -1.0f : 1.0f;
    const Noise* noise = liveNoise_.load(std::memory_order_acquire);
    const bool right = inputs[1] != nullptr && outputs[1] != nullptr;
    TableOscillator* oscillators[2] = {&lfoLeft_, &lfoRight_};
    for (int64_t i = 0; i < frames; ++i) {
        const float e = mixRamp_.advance();
        // The index wraps, so calls longer than the array work. The faint offset keeps the
        // recursive memory from sinking into denormal numbers during silence.
        const float added = noise->values[i % noise->length];
        for (int c = 0; c < (right ? 2 : 1); ++c) {
            const float x = inputs[c][i] + added;
            const float l = oscillators[c]->next();
            const float a = std::fabs(x);
            env_[c] = (env_[c] < a ? attack : release) * (env_[c] - a) + a;
            const float d = q * x / (g2 * std::fabs(x) + 1.0f);
            const float coefficient = -s - std::min(1.0f, env_[c] * envScale + u) * v[kEnvMix] - l * w;
            // chainOut_ still holds the frame before, which gives the feedback loop its one-sample
            // delay.
            float in = chainOut_[c] * fb + d;
            float previous = previousInput_[c];
            previousInput_[c] = in;
            float* stages = stageOutputs_[c];
            // Each stage computes coefficient * (input - own last output) + last input. A stage's
            // last output is the last input of the one after it, so one array per channel holds
            // the memory of the chain.
            for (int stage = 0; stage < n; ++stage) {
                const float old = stages[stage];
                const float y = coefficient * (in - old) + previous;
                previous = old;
                stages[stage] = y;
                in = y;
            }
            chainOut_[c] = in;
            const float out = (d * e + wetSign * in * (1.0f - e)) * k;
            outputs[c][i] = replace ? out : outputs[c][i] + out;
            // Flipped after the output is formed, so this inverts the next frame's feedback and
            // not the wet signal.
            if (flags & 1)
                chainOut_[c] = -chainOut_[c];
        }
        if (!right)
            oscillators[1]->next();
    }
}
