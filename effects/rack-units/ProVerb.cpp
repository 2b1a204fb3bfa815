/*
 * Runs a stereo reverb: the input feeds a tap network, whose output passes a pre-delay and two
 * shelves and is then mixed with the input through smoothed dry, direct and cross gains. Setting a
 * parameter only stores and marks it; the marks become network settings, ramps and target gains
 * when the next block starts. Output is silence until reset has run, since that applies the
 * settings and clears the state. Two counters follow how much of the tail remains once the input
 * falls silent, so finished parts can be skipped.
 */
#include "ProVerb.h"

#include "EchoReverbParts.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

using echoparts::clampUnit;
using echoparts::copyText;

namespace {

// c1 and c2 are ramped as their distance from this value, which keeps the ramped numbers positive
// and clear of 0 as long as both stay within -1..1.
constexpr float kJustAboveOne = 1.000002f;

int32_t bitsOf(float v)
{
    int32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

float floatOf(int32_t b)
{
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// Turns NaN, infinity and denormals into 0, so none of them can settle in a filter's memory.
float sanitised(float v) { return std::isfinite(v) && (v == 0.0f || std::fabs(v) >= FLT_MIN) ? v : 0.0f; }

// The negated comparison also catches NaN, which a plain > 4 would let pass.
bool blowsUp(float v) { return !(std::fabs(v) <= 4.0f) || (v != 0.0f && std::fabs(v) < FLT_MIN); }

float tiny(float v) { return std::fabs(v) < 1e-20f ? 0.0f : v; }

// "%ld" of a number rounded half up, with an optional suffix.
void roundedText(char* text, double x, const char* suffix = "")
{
    std::snprintf(text, kEffectTextSize, "%ld%s", static_cast<long>(std::floor(x + 0.5)), suffix);
}

const char* const kNames[20] = {"Mix",           "Room Size",      "Time",          "Pre-delay",
                                "Quality/Cpu",   "Seed/Variation", "Lowshelf Cut",  "Highshelf Cut",
                                "Low X-Over",    "Low Time Mult",  "High X-Over",   "High Time Mult",
                                "Width",         "Diffusion",      "Hold",          "Lowshelf Freq",
                                "Highshelf Freq", "Gating Amount", "Gating Attack Time", "Gating Release Time"};
const char* const kLabels[20] = {"", "", "ms", "ms", "", "", "dB", "dB", "Hz", "", "Hz", "", "", "", "", "Hz", "Hz",
                                 "", "ms", "ms"};

const float kProgram0[20] = {0.1f,  0.69f,  0.505f, 0.17f, 0.225f, 0.48f, 0.75f, 0.75f, 0.35f, 0.565f,
                             0.865f, 0.18f, 1.0f,   0.6f,  0.0f,   0.94f, 0.87f, 0.5f,  0.5f,  0.5f};
const float kProgramOthers[20] = {0.2f, 0.75f, 0.0f, 0.0f, 0.5f, 0.2f, 0.0f, 1.0f, 1.0f, 0.0f,
                                  0.2f, 0.6f,  0.8f, 0.7f, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f};

// The laws from here on are made for 0..1. This one runs from 12 to 192 ms, with 48 ms half way.
float roomSizeMs(float v) { return 12.0f * std::pow(16.0f, v); }
float timeMs(float v) { return 100.0f * std::pow(200.0f, v); }
float preDelayMs(float v) { return (22.36068f * v) * (22.36068f * v); }
// Gives 1 to 64 pairs, rounded: 0.225 makes 14.4 + 0.775 + 0.5 = 15.675, cut to 15.
int64_t tapPairs(float v) { return static_cast<int64_t>(64.0f * v + (1.0f - v) + 0.5f); }
int64_t seedOf(float v) { return static_cast<int64_t>((1.0f - v) * 3966889.0f + v * 8334647.0f); }
float shelfDb(float v) { return 6.0f * v - 18.0f * (1.0f - v); }
float lowCrossoverHz(float v) { return 25.0f * std::pow(40.0f, v); }
float highCrossoverHz(float v) { return 500.0f * std::pow(44.0f, v); }
float timeMultiplier(float v) { return 0.1f * std::pow(40.0f, v); }
float diffusionHz(float v) { return 10.0f * std::pow(2000.0f, v); }

} // namespace

// --- shelves ---------------------------------------------------------------------

namespace {

// The flat shelf when g is 0 or 1 (its square root in single precision
// equals it); otherwise the corner gain is sqrt(g).
ShelfCoefficients shelfOf(float g, double f, bool low)
{
    ShelfCoefficients c;
    const float s = std::sqrt(g);
    if (g == s)
        return c;
    const ShelfDesign d = low ? designShelf(g, f, s, 1.0) : designShelf(1.0, f, s, g);
    c.b0 = static_cast<float>(d.b0);
    c.c1 = static_cast<float>(d.c1);
    c.c2 = static_cast<float>(d.c2);
    return c;
}

} // namespace

ShelfCoefficients designLowShelf(double f, float g) { return shelfOf(g, f, true); }

ShelfCoefficients designHighShelf(double f, float g) { return shelfOf(g, f, false); }

ShelfCoefficientRamp::ShelfCoefficientRamp() { pattern_[0] = pattern_[1] = pattern_[2] = bitsOf(1.0f); }

// Moves the bit patterns of the floats in equal integer steps, which for positive numbers changes
// the value by roughly equal ratios. It starts from the current pattern, so a new target during a
// ramp causes no jump. The division truncates, so a ramp may stop fewer than n patterns short of
// its target, while a single step reaches it exactly.
void ShelfCoefficientRamp::start(const ShelfCoefficients& target, int64_t steps)
{
    const int64_t n = std::max<int64_t>(steps, 1);
    const int32_t want[3] = {bitsOf(target.b0), bitsOf(kJustAboveOne - target.c1), bitsOf(kJustAboveOne + target.c2)};
    for (int i = 0; i < 3; ++i)
        increment_[i] = (static_cast<int64_t>(want[i]) - pattern_[i]) / n;
    count_ = n;
}

void ShelfCoefficientRamp::read(ShelfCoefficients& inUse) const
{
    inUse.b0 = floatOf(pattern_[0]);
    inUse.c1 = kJustAboveOne - floatOf(pattern_[1]);
    inUse.c2 = floatOf(pattern_[2]) - kJustAboveOne;
}

void ShelfCoefficientRamp::step(ShelfCoefficients& inUse) { advance(1, inUse); }

void ShelfCoefficientRamp::advance(int64_t m, ShelfCoefficients& inUse)
{
    // Once the count is used up the call changes nothing, so the coefficients hold. One call with
    // m gives the same patterns as m single steps, which lets a silent chunk catch up at once.
    m = std::min(count_, m);
    if (m <= 0)
        return;
    count_ -= m;
    for (int i = 0; i < 3; ++i)
        pattern_[i] = static_cast<int32_t>(static_cast<uint32_t>(pattern_[i]) +
                                           static_cast<uint32_t>(increment_[i] * m));
    read(inUse);
}

// --- the pre-delay -------------------------------------------------------------------

CrossfadeDelayLine::CrossfadeDelayLine(float rate) : rate_(rate), buffer_(new float[kBufferLength]()) {}

// During a fade only the new time is stored; process starts the next fade from it when the current
// one ends.
void CrossfadeDelayLine::setDelay(float ms)
{
    if (ms == delayMs_)
        return;
    delayMs_ = ms;
    if (fadeLeft_ <= 0)
        retarget();
}

namespace {

// Frames of a delay in milliseconds, within the buffer.
int64_t delayFrames(float ms, float rate)
{
    const float frames = ms * rate / 1000.0f;
    if (!(frames >= 0.0f))
        return 0;
    // Capped at 1e9 before the cast so that it cannot overflow, then at half the buffer less one,
    // as a frame takes two floats.
    return std::min<int64_t>(static_cast<int64_t>(std::min(frames, 1e9f)), CrossfadeDelayLine::kBufferLength / 2 - 1);
}

} // namespace

// Indices count floats with left and right interleaved, hence 2 * d, and the mask needs a
// power-of-two buffer length. The old read position keeps playing while the new one fades in. The
// extra frame keeps fadeLeft_ above 0 for the division.
void CrossfadeDelayLine::retarget()
{
    const int64_t d = delayFrames(delayMs_, rate_);
    const int64_t target = (writeIndex_ - 2 * d) & (kBufferLength - 1);
    if (target == readIndex_)
        return;
    oldReadIndex_ = readIndex_;
    readIndex_ = target;
    fadeLeft_ = static_cast<int64_t>(rate_ * fadeMs_ / 1000.0f) + 1;
    fadePosition_ = 0.0f;
    fadeStep_ = 1.0f / static_cast<float>(fadeLeft_);
}

float CrossfadeDelayLine::read(int64_t index) const
{
    // Frames back from the newest one; older than the last clear reads silence.
    const int64_t back = ((writeIndex_ - 2 - (index & ~int64_t{1})) & (kBufferLength - 1)) / 2;
    return back < written_ ? buffer_[index] : 0.0f;
}

void CrossfadeDelayLine::process(float& left, float& right)
{
    buffer_[writeIndex_] = left;
    buffer_[writeIndex_ + 1] = right;
    writeIndex_ = (writeIndex_ + 2) & (kBufferLength - 1);
    if (written_ < kBufferLength / 2)
        ++written_;
    float l = read(readIndex_), r = read(readIndex_ + 1);
    readIndex_ = (readIndex_ + 2) & (kBufferLength - 1);
    if (fadeLeft_ > 0) {
        const float x = fadePosition_;
        fadePosition_ += fadeStep_;
        const float ol = read(oldReadIndex_), orr = read(oldReadIndex_ + 1);
        oldReadIndex_ = (oldReadIndex_ + 2) & (kBufferLength - 1);
        // Square-root gains keep a * a + b * b at 1; a quarter of the way in they are 0.5 and
        // 0.87. The max guards against x rounding past 1.
        const float a = std::sqrt(x), b = std::sqrt(std::max(0.0f, 1.0f - x));
        l = a * l + b * ol;
        r = a * r + b * orr;
        if (--fadeLeft_ == 0)
            retarget();
    }
    left = l;
    right = r;
}

void CrossfadeDelayLine::finishFade()
{
    if (fadeLeft_ <= 0)
        return;
    fadeLeft_ = 0;
    const int64_t d = delayFrames(delayMs_, rate_);
    readIndex_ = (writeIndex_ - 2 * d) & (kBufferLength - 1);
}

// A frame count of 0 silences old content without wiping the buffer. A fade count of 1 gets
// finishFade past its early return, so the read position is recomputed.
void CrossfadeDelayLine::clear()
{
    written_ = 0;
    fadeLeft_ = 1;
    finishFade();
}

// --- the unit ------------------------------------------------------------------------

ProVerb::ProVerb() : EffectUnit(kNumPrograms, 15)
{
    for (int p = 0; p < kNumPrograms; ++p) {
        std::strcpy(programs_[p].name, "Default");
        for (int i = 0; i < 20; ++i)
            programs_[p].values[i].store(p == 0 ? kProgram0[i] : kProgramOthers[i], std::memory_order_relaxed);
    }
    curProgram = 0;
    setTailKind(1);
    buildEngine();
}

ProVerb::~ProVerb() = default;

void ProVerb::buildEngine()
{
    rate_ = sampleRate;
    if (!kernel_)
        kernel_ = std::make_unique<PairedTapNetworkKernel>();
    network_.reset();
    network_ = std::make_unique<TapNetworkReverbWithFade>(kernel_.get(), rate_);
    preDelay_ = std::make_unique<CrossfadeDelayLine>(rate_);
    // A gain's distance to its target shrinks to 1 % in 10 ms: 441 samples at 44100 Hz, a step of
    // about 0.0104.
    smooth_ = 1.0f - std::pow(0.01f, 1000.0f / (rate_ * 10.0f));
}

void ProVerb::setSampleRate(float rate)
{
    if (!(rate > 0.0f) || rate == sampleRate)
        return;
    EffectUnit::setSampleRate(rate);
    buildEngine();
    // The new network has none of the settings yet; reset applies them all again.
    if (started_)
        reset();
}

void ProVerb::setParameter(int index, float value)
{
    if (index < 0 || index > 14)
        return;
    // Stored before it is marked, so draining the mark finds the new value.
    programs_[curProgram].values[index].store(value, std::memory_order_relaxed);
    pending_.mark(index);
}

float ProVerb::getParameter(int index)
{
    return index >= 0 && index <= 14 ? programs_[curProgram].values[index].load(std::memory_order_relaxed) : 0.0f;
}

void ProVerb::applyPendingSettings()
{
    if (!started_)
        return;
    pending_.drain([this](int index) { return getParameter(index); },
                   [this](int index, float v) {
                       if (index <= 14)
                           apply(index, v);
                   });
}

// Splits the wet gain so that the squares of direct and cross add up to its square: width 1 is all
// direct, width 0 gives both 0.707 of it.
void ProVerb::widthStep()
{
    targetDirect_ = tiny(wetGain_ * std::sqrt(0.5f + width_ / 2.0f));
    targetCross_ = tiny(wetGain_ * std::sqrt(std::max(0.0f, 0.5f - width_ / 2.0f)));
}

// The time is scaled by the larger band multiplier, but never by less than 1: 1000 ms with
// multipliers 0.8 and 2 counts as 2000 ms, plus the pre-delay. It has to follow the setters, since
// it reads back what they stored.
void ProVerb::tailStep()
{
    const float d = std::max({1.0f, network_->getLowTimeMultiplier(), network_->getHighTimeMultiplier()});
    tailNetworkMs_ = network_->getTime() * d;
    tailTotalMs_ = preDelay_->delayMs() + tailNetworkMs_;
}

void ProVerb::apply(int index, float value)
{
    // The laws are made for 0..1; a host's value outside it (or not a number) is taken at the nearest end.
    const float v = clampUnit(value);
    switch (index) {
    case 0:
        // Both gains are square roots, so their squares add up to 1; a mix of 0.1 gives 0.949 dry
        // and 0.316 wet.
        targetDry_ = tiny(std::sqrt(std::max(0.0f, 1.0f - v)));
        wetGain_ = std::sqrt(std::max(0.0f, v));
        widthStep();
        break;
    case 12:
        width_ = v;
        widthStep();
        break;
    case 1: network_->setRoomSize(roomSizeMs(v)); break;
    case 2:
        network_->setTime(timeMs(v));
        tailStep();
        break;
    case 3:
        preDelay_->setDelay(preDelayMs(v));
        tailStep();
        break;
    case 4: network_->setQuality(tapPairs(v)); break;
    case 5: network_->setSeed(seedOf(v)); break;
    case 6:
    case 7: {
        const bool low = index == 6;
        const float db = shelfDb(v);
        const float gain = std::pow(10.0f, db / 20.0f);
        if (low) {
            lowShelfDb_ = db;
            lowTarget_ = designLowShelf(387.29834f / rate_, gain);
            lowRamp_.start(lowTarget_, static_cast<int64_t>(rate_ * 0.023f));
        } else {
            highShelfDb_ = db;
            highTarget_ = designHighShelf(7855.8223f / rate_, gain);
            highRamp_.start(highTarget_, static_cast<int64_t>(rate_ * 0.023f));
        }
        break;
    }
    case 8: network_->setLowCrossover(lowCrossoverHz(v)); break;
    case 9:
        network_->setLowTimeMultiplier(timeMultiplier(v));
        tailStep();
        break;
    case 10: network_->setHighCrossover(highCrossoverHz(v)); break;
    case 11:
        network_->setHighTimeMultiplier(timeMultiplier(v));
        tailStep();
        break;
    case 13: network_->setDiffusion(diffusionHz(v)); break;
    case 14: {
        const bool on = v >= 0.5f;
        network_->setHold(on);
        hold_ = on;
        setTailKind(on ? 2 : 1);
        break;
    }
    default: break;
    }
}

// started_ comes first because settings are not applied without it. One-step ramps then bring the
// shelves straight to their targets and the gains are copied, so neither glides after a reset. The
// negative tail counts let silent input be skipped until the first audible chunk.
void ProVerb::reset()
{
    started_ = true;
    // Every parameter, in order.
    pending_.markAllAfresh(15);
    applyPendingSettings();
    lowRamp_.start(lowTarget_, 1);
    lowRamp_.step(lowShelf_);
    highRamp_.start(highTarget_, 1);
    highRamp_.step(highShelf_);
    network_->finishPendingRebuild();
    network_->clear();
    preDelay_->clear();
    std::fill(std::begin(shelfState_), std::end(shelfState_), 0.0f);
    currentDry_ = targetDry_;
    currentDirect_ = targetDirect_;
    currentCross_ = targetCross_;
    tailLeftTotal_ = tailLeftNetwork_ = -1;
}

void ProVerb::processChannels(float* const* inputs, float* const* outputs, int frames)
{
    if (frames <= 0)
        return;
    if (!started_) {
        std::memset(outputs[0], 0, sizeof(float) * frames);
        std::memset(outputs[1], 0, sizeof(float) * frames);
        return;
    }
    applyPendingSettings();
    bool blown = false;
    for (int at = 0; at < frames; at += 64) {
        const int n = std::min(64, frames - at);
        processChunk(inputs[0] + at, inputs[1] + at, outputs[0] + at, outputs[1] + at, n, blown);
    }
    // The rest of the block still runs; the reset waits until its end and then clears the state.
    if (blown) {
        ++guardResets_;
        reset();
    }
}

void ProVerb::processChunk(const float* inL, const float* inR, float* outL, float* outR, int64_t n, bool& blown)
{
    float* netL = scratch_[0];
    float* netR = scratch_[1];
    float* il = scratch_[2];
    float* ir = scratch_[3];
    uint32_t bits = 0;
    for (int64_t i = 0; i < n; ++i) {
        il[i] = sanitised(inL[i]);
        ir[i] = sanitised(inR[i]);
        // With the sign bit gone, a larger pattern means a larger magnitude, so the OR is at least
        // that of the loudest sample and one comparison judges the whole chunk.
        bits |= (static_cast<uint32_t>(bitsOf(il[i])) | static_cast<uint32_t>(bitsOf(ir[i]))) & 0x7fffffffu;
    }
    // The counters hold the share of the tail left. At 44100 Hz 64 frames last 1.45 ms, so a tail
    // of 1450 ms loses about 0.001 per chunk; an audible chunk sets them back to 1. While hold is
    // on the count stands still.
    if (!hold_) {
        tailLeftTotal_ -= n * 1000.0 / static_cast<double>(rate_ * tailTotalMs_);
        tailLeftNetwork_ -= n * 1000.0 / static_cast<double>(rate_ * tailNetworkMs_);
    }
    const bool silent = bits < 841731191u;
    if (!silent)
        tailLeftTotal_ = tailLeftNetwork_ = 1.0;
    // The ramps and the network still move on by n frames, and a running delay fade is finished at
    // once.
    if (silent && !(tailLeftTotal_ > 0.0)) {
        kernel_->skip(n);
        network_->advance(n);
        preDelay_->finishFade();
        lowRamp_.advance(n, lowShelf_);
        highRamp_.advance(n, highShelf_);
        std::memset(outL, 0, sizeof(float) * n);
        std::memset(outR, 0, sizeof(float) * n);
        return;
    }
    // The network's tail has run out but the pre-delay can still hold sound, so it is fed zeros
    // and played to its end.
    if (tailLeftNetwork_ <= 0.0) {
        kernel_->skip(n);
        std::memset(netL, 0, sizeof(float) * n);
        std::memset(netR, 0, sizeof(float) * n);
    } else {
        kernel_->process(n, il, ir, netL, netR);
    }
    network_->advance(n);
    for (int64_t i = 0; i < n; ++i) {
        float wl = netL[i], wr = netR[i];
        if (blowsUp(wl) || blowsUp(wr))
            blown = true;
        preDelay_->process(wl, wr);
        lowRamp_.step(lowShelf_);
        highRamp_.step(highShelf_);
        float s[2] = {wl, wr};
        for (int c = 0; c < 2; ++c) {
            float& low = shelfState_[c];
            // Each channel has one memory per shelf. The output adds c2 times the old state to the
            // new one, so the old state must last until y is formed.
            const float newLow = sanitised(lowShelf_.c1 * low + lowShelf_.b0 * s[c]);
            const float y = newLow + lowShelf_.c2 * low;
            low = newLow;
            if (blowsUp(y))
                blown = true;
            float& high = shelfState_[2 + c];
            const float newHigh = sanitised(highShelf_.c1 * high + highShelf_.b0 * y);
            s[c] = sanitised(newHigh + highShelf_.c2 * high);
            high = newHigh;
        }
        // tiny makes a gain heading for 0 land there exactly instead of creeping through
        // denormals.
        currentDirect_ = tiny(currentDirect_ + smooth_ * (targetDirect_ - currentDirect_));
        currentDry_ = tiny(currentDry_ + smooth_ * (targetDry_ - currentDry_));
        currentCross_ = tiny(currentCross_ + smooth_ * (targetCross_ - currentCross_));
        const float left = s[0] * currentDirect_ + il[i] * currentDry_ + s[1] * currentCross_;
        const float right = ir[i] * currentDry_ + s[0] * currentCross_ + s[1] * currentDirect_;
        if (blowsUp(left) || blowsUp(right))
            blown = true;
        outL[i] = left;
        outR[i] = right;
    }
}

void ProVerb::getParameterDisplay(int index, char* text, float)
{
    text[0] = '\0';
    if (index < 0 || index > 14)
        return;
    const float v = getParameter(index);
    switch (index) {
    case 2: roundedText(text, std::fabs(timeMs(v))); break;
    case 3: roundedText(text, preDelayMs(v)); break;
    case 4: roundedText(text, v * 100.0, " %"); break;
    case 5: roundedText(text, v * 1000.0); break;
    case 6:
    case 7: std::snprintf(text, kEffectTextSize, "%.1f", shelfDb(v)); break;
    case 8: roundedText(text, lowCrossoverHz(v)); break;
    // Multipliers are shown in percent: a value of 0.565 means 0.804 and reads 80.
    case 9:
    case 11: roundedText(text, timeMultiplier(v) * 100.0); break;
    case 10: roundedText(text, highCrossoverHz(v)); break;
    case 12: roundedText(text, v * 100.0, " %"); break;
    case 14: copyText(text, v >= 0.5f ? "on" : "off"); break;
    default: roundedText(text, v * 100.0); break;
    }
}

void ProVerb::getParameterLabel(int index, char* text) { copyText(text, index >= 0 && index < 20 ? kLabels[index] : ""); }

void ProVerb::getParameterName(int index, char* text)
{
    copyText(text, index >= 0 && index < 20 ? kNames[index] : "no name");
}

int ProVerb::getEffectName(char* text)
{
    copyText(text, "ZED-Urid");
    return 1;
}
