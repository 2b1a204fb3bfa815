/*
 * Setters map 0..1 values to physical settings in atomics, then request a redesign that builds one
 * complete coefficient set and publishes it. The audio side takes the newest set at the start of a
 * block and runs on that copy, so a block never mixes old and new settings. Both channels have
 * their own filter histories but advance one gate gain and one envelope in turn. The unit class
 * translates its twelve parameters to the core's eight and blends the result with the dry input.
 */
#include "ValveRadio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int64_t kBuildRate = 44100;

float unit(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// Cookbook high-pass or low-pass, normalised.
void designPass(double* k, bool high, double frequency, double q, double rate)
{
    const double w = kTwoPi * frequency / rate;
    const double c = std::cos(w);
    // Q divides here and must not be zero; the core keeps it within 0.5 to 3.
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    const double b0 = high ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
    const double b1 = high ? -(1.0 + c) : 1.0 - c;
    k[0] = b0 / a0;
    k[1] = b1 / a0;
    // The third numerator coefficient equals the first for both filter shapes, so b0 serves twice.
    k[2] = b0 / a0;
    k[3] = -2.0 * c / a0;
    k[4] = (1.0 - alpha) / a0;
}

// h holds x1, x2, y1, y2. Each older slot is filled before the newer one is overwritten. The tiny
// offsets keep a silent input from letting the state decay into slow denormal numbers.
double runSection(const double* k, double* h, double x)
{
    const double y = k[0] * x + k[1] * h[0] + k[2] * h[1] - k[3] * h[2] - k[4] * h[3];
    h[1] = h[0] + 1e-24;
    h[0] = x + 1e-24;
    h[3] = h[2] + 1e-24;
    h[2] = y + 1e-24;
    return y;
}

} // namespace

ValveRadioCore::ValveRadioCore(int64_t sampleRate) : sampleRate_(sampleRate > 0 ? sampleRate : kBuildRate)
{
    // Designs directly, then fetches, so that the default settings can be in place before the
    // first block.
    redesign();
    beginBlock();
}

void ValveRadioCore::setParameter(int index, float value)
{
    const float v = unit(value);
    switch (index) {
    // The square gives finer steps at the low end: 0.5 yields 21900 x 0.25 + 100 = 5575 Hz.
    case 0: lowPassHz_.store(21900.0 * v * v + 100.0); break;
    case 1: highPassHz_.store(9980.0 * v * v + 20.0); break;
    case 2: q_.store(2.5 * v + 0.5); break;
    case 3:
        overdrive_.store(v);
        // One value sets three fields. At 0 the floor and the drive gain are both 1; at 1 the
        // floor is about 0.0003 and the gain 0.1.
        floorLevel_.store(std::pow(10.0f, -3.5f * v));
        driveGain_.store(0.9f * std::pow(1.0f - v, 10.0f) + 0.1f);
        break;
    case 4: threshold_.store(0.35f * v * v); break;
    case 5: attackMs_.store(399.0f * v * v + 1.0f); break;
    case 6: releaseMs_.store(3950.0f * v * v + 50.0f); break;
    // Two slopes meet at unity: 0.25 gives 0.5, 0.5 gives 1.0 and 0.75 gives 2.25.
    case 7: outputGain_.store(v < 0.5f ? 2.0f * v : 1.0f + 5.0f * (v - 0.5f)); break;
    default: return;
    }
    // Requested after the stores, so the redesign reads the new value. An unknown index has
    // already returned.
    gate_.request([this] { redesign(); });
}

float ValveRadioCore::getParameter(int index) const
{
    switch (index) {
    case 0: return static_cast<float>(lowPassHz_.load() / 100.0);
    case 1: return static_cast<float>(highPassHz_.load() / 100.0);
    case 2: return static_cast<float>(q_.load() / 100.0);
    case 3: return overdrive_.load();
    case 4: return threshold_.load();
    case 5: return attackMs_.load() / 100.0f;
    case 6: return releaseMs_.load() / 100.0f;
    case 7: return outputGain_.load();
    default: return 0.0f;
    }
}

void ValveRadioCore::setSampleRate(int64_t rate)
{
    sampleRate_.store(rate > 0 ? rate : kBuildRate);
    gate_.request([this] { redesign(); });
}

void ValveRadioCore::redesign()
{
    const double fs = static_cast<double>(sampleRate_.load());
    Design& d = published_.back();
    designPass(d.highPass, true, highPassHz_.load(), q_.load(), fs);
    designPass(d.lowPass, false, lowPassHz_.load(), q_.load(), fs);
    d.outputGain = outputGain_.load();
    d.overdrive = overdrive_.load();
    d.floorLevel = floorLevel_.load();
    d.driveGain = driveGain_.load();
    d.threshold = threshold_.load();
    // The gain changes tenfold over the set time, counted in gateGain calls: 1 ms at 44100 is 44.1
    // calls, a factor of about 1.054 each. Release uses the reciprocal.
    d.attackFactor = std::pow(10.0, 1.0 / (fs * attackMs_.load() / 1000.0));
    d.releaseFactor = 1.0 / std::pow(10.0, 1.0 / (fs * releaseMs_.load() / 1000.0));
    published_.publish();
}

void ValveRadioCore::reset()
{
    // The gate gain and the running design are left as they are.
    for (auto& h : history_)
        for (double& v : h)
            v = 0.0;
    envelope_ = 0.0f;
}

void ValveRadioCore::beginBlock()
{
    if (published_.fetch())
        running_ = published_.front();
}

float ValveRadioCore::gateGain(float x)
{
    const Design& d = running_;
    // The gate stays fully open for settings up to about 0.169: 0.18 gives a threshold of 0.0113
    // and gates, while 0.09 gives 0.0028 and does not.
    if (d.threshold <= 0.01f) {
        gain_ = 1.0f;
        return gain_;
    }
    if (x >= d.threshold) {
        // Opening: up by the attack factor, never past fully open.
        if (gain_ < 1.0f)
            gain_ = std::min(1.0f, static_cast<float>(gain_ * d.attackFactor));
    } else {
        const float closed = static_cast<float>(gain_ * d.releaseFactor);
        // A step to 0.001 or lower is refused, because opening multiplies the gain and could never
        // leave zero.
        if (closed > 0.001f)
            gain_ = closed;
    }
    return gain_;
}

float ValveRadioCore::drive(float x)
{
    const Design& d = running_;
    if (!(d.overdrive > 0.01f))
        return x;
    // The envelope follows the magnitude almost at once, so the output is
    // close to a square of the drive gain's amplitude above the floor.
    const float a = std::fabs(x);
    // A louder sample takes over at once; otherwise one percent of the old envelope is added to
    // the new magnitude, so 1.0 followed by 0.5 gives 0.51.
    envelope_ = a > envelope_ ? a + 1e-24f : 0.01f * envelope_ + a + 1e-24f;
    // The floor bounds the division for quiet input. With overdrive 0.2 the floor is about 0.2 and
    // the drive gain 0.197, so a settled 0.1 comes out near 0.099 and 0.5 near 0.196.
    const float level = std::max(envelope_, d.floorLevel);
    return (x * d.driveGain + 1e-24f) / level;
}

float ValveRadioCore::processSample(int channel, float x)
{
    const Design& d = running_;
    // The gate judges the input before the overdrive, so drive settings do not shift its opening
    // point. Call once per sample, as gate, envelope and histories all advance.
    const float g = gateGain(x) + 1e-24f;
    const float y = drive(x);
    const double s = y * g + 1e-24f;
    const double high = runSection(d.highPass, history_[channel], s);
    // Rows 0 and 1 belong to the high-pass and 2 and 3 to the low-pass, so channel must be 0 or 1.
    const double low = runSection(d.lowPass, history_[2 + channel], high);
    return static_cast<float>(low) * d.outputGain;
}

// --- the unit ----------------------------------------------------------------

namespace {

const char* const kNames[12] = {"Mix", "LoPass", "HiPass", "Q", "Overdrive", "", "", "",
                                "Gate Threshold", "Gate Attack", "Gate Release", "Gain"};
const char* const kLabels[12] = {"%", "Hz", "Hz", "", "%", "", "", "", "dB", "ms", "ms", ""};
// Unit parameter -> core index (-1: the mix, -2: no effect).
const int kCoreIndex[12] = {-1, 0, 1, 2, 3, -2, -2, -2, 4, 5, 6, 7};

// The range test comes first, so the table is never read out of bounds.
bool working(int index) { return index >= 0 && index < 12 && kCoreIndex[index] != -2; }

} // namespace

ValveRadio::ValveRadio() : RackUnit(16, 7), core_(kBuildRate), dry_(0.001f), wet_(0.001f)
{
    const float program0[12] = {0.5f, 1.0f, 0, 0.1f, 0, 0, 0, 0, 0, 0, 0, 0.5f};
    finishConstruction(program0, "Reset Driver");
}

void ValveRadio::initPrograms()
{
    const struct {
        const char* name;
        float mix, loPass, hiPass, q, overdrive, threshold, attack, release, gain;
    } programs[] = {
        {"Basic Driver", 0.5f, 0.8f, 0, 0.1f, 0.2f, 0, 0, 0, 0.5f},
        {"Vocal", 0.5f, 0.95f, 0.1f, 0.1f, 0.08f, 0.18f, 0, 0.28f, 0.5f},
        {"Gramophone", 0.5f, 0.44f, 0.26f, 0.15f, 0.2f, 0, 0, 0, 0.5f},
        {"Phone Voice", 0.5f, 0.4f, 0.26f, 0.6f, 0, 0.23f, 0, 0.47f, 0.5f},
        {"El Gtr Warm", 0.5f, 0.74f, 0.17f, 0.1f, 0.1f, 0.09f, 0, 0.5f, 0.5f},
        {"Bass Guitar Drive", 0.5f, 0.56f, 0, 0.1f, 0.4f, 0.19f, 0, 0.49f, 0.5f},
    };
    for (int p = 0; p < 6; ++p) {
        const auto& q = programs[p];
        // The three zeros fill parameters 5 to 7, which have no effect.
        const float values[12] = {q.mix, q.loPass, q.hiPass, q.q, q.overdrive, 0, 0, 0,
                                  q.threshold, q.attack, q.release, q.gain};
        setFactoryProgram(p + 1, q.name, values);
    }
}

void ValveRadio::applyParameter(int index, float value)
{
    // The raw value is stored for unused parameters too. The index must be 0 to 11, as the table
    // lookup below is unchecked.
    storeField(index, value);
    if (index == 0)
        mix_.store(value, std::memory_order_relaxed);
    else if (kCoreIndex[index] >= 0)
        core_.setParameter(kCoreIndex[index], value);
}

void ValveRadio::displayText(int index, char* text)
{
    switch (index) {
    case 0:
    case 4: formatUnitText(text, "%.2f", 100.0 * field(index)); break;
    case 1:
    case 2:
    case 3:
    case 9:
    // Undoes the core's division by 100: a low-pass setting of 0.5 reads back as 55.75 and shows
    // 5575.00.
    case 10: formatUnitText(text, "%.2f", 100.0 * core_.getParameter(kCoreIndex[index])); break;
    case 8: formatUnitText(text, "%.2f", 100.0 * core_.getParameter(4)); break;
    case 11: formatUnitText(text, "%.2f", core_.getParameter(7)); break;
    default: text[0] = '\0'; break;
    }
}

void ValveRadio::getParameterLabel(int index, char* text) { copyUnitText(text, working(index) ? kLabels[index] : ""); }

void ValveRadio::getParameterName(int index, char* text) { copyUnitText(text, working(index) ? kNames[index] : ""); }

bool ValveRadio::setParameterFromText(int index, const char* text)
{
    if (!working(index))
        return false;
    return RackUnit::setParameterFromText(index, text);
}

bool ValveRadio::getProductString(char* text)
{
    copyUnitText(text, "Valve Radio");
    return true;
}

void ValveRadio::setSampleRate(float rate)
{
    EffectUnit::setSampleRate(rate);
    // The fraction is dropped, and a result of zero or less makes the core use 44100.
    core_.setSampleRate(static_cast<int64_t>(rate));
}

void ValveRadio::reset() { core_.reset(); }

void ValveRadio::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace)
{
    if (frames <= 0)
        return;
    core_.beginBlock();
    const float mix = unit(mix_.load(std::memory_order_relaxed));
    // The squares of the two gains add up to 1; a mix of 0.5 gives about 0.707 for each.
    const float dryTarget = std::sqrt(1.0f - mix);
    const float wetTarget = std::sqrt(mix);
    if (dry_.target != dryTarget)
        dry_.setTarget(dryTarget);
    if (wet_.target != wetTarget)
        wet_.setTarget(wetTarget);
    // Channels alternate within each frame because they share the gate, the envelope and both
    // ramps, which therefore advance twice per frame.
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            // Read before the output is written, so a channel may be processed in place.
            const float x = inputs[c][i];
            const float w = core_.processSample(c, x);
            const float d = dry_.advance();
            const float g = wet_.advance();
            const float y = x * d + w * g;
            if (replace)
                outputs[c][i] = y;
            else
                outputs[c][i] += y;
        }
}
