/*
 * Runs the reverb in fixed blocks of 32 samples. apply() stores a parameter and at once recomputes
 * what depends on it, and process() uses the result from its next block on. The input passes
 * predelay, high-pass and diffusers into two tank halves, each fed with the other's previous block
 * through tankOut1_ and tankOut2_. Delay lengths must not jump while they sound, so a new size
 * takes fadeState_ from 0 through 1 (fading out), 2 (silent, rebuild due) and 3 (fading in) back
 * to 0.
 */
#include "PlateReverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const ParamEntry kPlateParams[PlateReverb::kParamCount] = {
    {{1, 0.5f, 20.0f}, "Time", "Sec"},
    {{0, 0.0f, 100.0f}, "Size", "%"},
    {{0, 0.0f, 100.0f}, "Diffusion", "%"},
    {{0, 0.0f, 100.0f}, "Shape", "%"},
    {{1, 0.25f, 4.0f}, "High", "x"},
    {{0, 0.0f, 100.0f}, "Wet", nullptr},
    {{1, 0.25f, 4.0f}, "Low", "x"},
    {{1, 30.0f, 960.0f}, "Low Freq", "Hz"},
    {{1, 1100.0f, 18000.0f}, "High Freq", "Hz"},
    {{0, 0.0f, 100.0f}, "Motion", "%"},
    {{1, 3000.0f, 18000.0f}, "RtHC", "Hz"},
    {{0, 0.0f, 100.0f}, "Dry", "%"},
    {{0, 0.0f, 0.5f}, "Predelay", "S"},
    {{0, 0.0f, 100.0f}, "Regen", "%"},
    {{2, 0.0f, 1.0f}, "Predelay Sync", nullptr},
    {{2, 0.0f, 8.0f}, "Predelay BPM", nullptr},
    {{0, -1.0f, 1.0f}, "Mix Offset", nullptr},
};

// Predelay in beats, picked by the whole part of "Predelay BPM", 0 to 8: entry 4 is half a beat,
// 0.25 s at 120 bpm.
const float kSyncBeats[9] = {0.125f, 0.1875f, 0.25f, 0.375f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f};

constexpr int kPredelayCapacity = 131072;
constexpr int kSmallCapacity = 16384;
constexpr int kTankCapacity = 32768;

// Element lengths at 29800 Hz.
constexpr int kDiffuserLengths[4] = {142, 107, 379, 277};
constexpr int kModAllpass1 = 908, kDelay1 = 4217, kAllpass1 = 2656, kDelay2 = 3163;
constexpr int kModAllpass2 = 670, kDelay3 = 4453, kAllpass2 = 1800, kDelay4 = 3720;

// x = x + (target - x) 0.08, flushed to 0 below 1e-6.
float smooth(float x, float target) {
    // Called once per block, so the speed follows the block rate: from 0 towards 1 it gives 0.08,
    // then 0.1536. The flush lets a gain that fades out reach 0 instead of shrinking into
    // denormals.
    x += (target - x) * 0.08f;
    return std::fabs(x) < 1e-6f ? 0.0f : x;
}

} // namespace

PlateReverb::PlateReverb(int mixMode)
    : TableDspProcessor(kPlateParams, kParamCount, 0, 0), mixMode_(mixMode), predelay_(kPredelayCapacity),
      diffuser_{DelayLine(kSmallCapacity), DelayLine(kSmallCapacity), DelayLine(kSmallCapacity),
                DelayLine(kSmallCapacity)},
      tankModAllpass1_(kSmallCapacity), tankDelay1_(kTankCapacity), tankAllpass1_(kTankCapacity),
      tankDelay2_(kTankCapacity), tankModAllpass2_(kSmallCapacity), tankDelay3_(kTankCapacity),
      tankAllpass2_(kTankCapacity), tankDelay4_(kTankCapacity) {
    tankModAllpass1_.feedback = 0.7f;
    tankModAllpass2_.feedback = 0.7f;
    tankAllpass1_.feedback = -0.5f;
    tankAllpass2_.feedback = -0.5f;
    for (DelayLine* d : {&predelay_, &diffuser_[0], &diffuser_[1], &diffuser_[2], &diffuser_[3], &tankDelay1_,
                         &tankAllpass1_, &tankDelay2_, &tankDelay3_, &tankAllpass2_, &tankDelay4_})
        d->clear();
    tankModAllpass1_.clear();
    tankModAllpass2_.clear();
    updateMix();
    // sampleRate_ is still 0 here, so this call passes setup()'s test for a changed rate and
    // computes the lengths and coefficients for the first time.
    setup(2, 2, 44100.0f);
    reset();
}

PlateReverb::~PlateReverb() = default;

int PlateReverb::describe(ProcessorInfo& info) {
    TableDspProcessor::describe(info);
    info.footprint += static_cast<int32_t>(sizeof(float) *
                                           (kPredelayCapacity + 6 * kSmallCapacity + 6 * kTankCapacity));
    return 1;
}

int PlateReverb::scaled(int length, int capacity) const {
    // At size factor 0.8 and 44100 Hz the factor is about 1.1839, so a length of 4217 becomes 4992
    // samples after the cut to a whole number.
    const double factor = static_cast<double>(sizeFactor_) * sampleRate_ / 29800.0;
    const int n = static_cast<int>(length * factor);
    // Above about 192 kHz the fixed capacities would be overrun.
    return std::max(1, std::min(n, capacity - 64));
}

int PlateReverb::tankDelayLength(int which) const {
    const DelayLine* lines[4] = {&tankDelay1_, &tankDelay2_, &tankDelay3_, &tankDelay4_};
    return lines[std::min(3, std::max(0, which))]->delay;
}

void PlateReverb::updateLengths() {
    for (int i = 0; i < 4; ++i)
        diffuser_[i].setDelay(scaled(kDiffuserLengths[i], kSmallCapacity));
    // Room for the modulation depth on either side of the nominal length.
    tankModAllpass1_.setDelay(scaled(kModAllpass1, kSmallCapacity - 256));
    tankDelay1_.setDelay(scaled(kDelay1, kTankCapacity));
    tankAllpass1_.setDelay(scaled(kAllpass1, kTankCapacity));
    tankDelay2_.setDelay(scaled(kDelay2, kTankCapacity));
    tankModAllpass2_.setDelay(scaled(kModAllpass2, kSmallCapacity - 256));
    tankDelay3_.setDelay(scaled(kDelay3, kTankCapacity));
    tankAllpass2_.setDelay(scaled(kAllpass2, kTankCapacity));
    tankDelay4_.setDelay(scaled(kDelay4, kTankCapacity));
}

void PlateReverb::updateDecay() {
    // The exponent 0.3 / t equals 0.375 * size / time, close to the seconds the first tank half
    // delays the signal (10944 samples at 29800 Hz, 0.367 s, times the size). The decay time
    // therefore hardly moves with the size. At time 1.5 and size 0.8, t is 1.5 and g_ is 0.001 to
    // the power 0.2, about 0.25.
    const float t = std::min(20.0f, time_) * 0.8f / sizeFactor_;
    g_ = std::pow(0.001f, 0.3f / t);
    const float gLow = std::pow(0.001f, 0.3f / (lowMultiplier_ * t));
    const float gHigh = std::pow(0.001f, 0.3f / (highMultiplier_ * t));
    const double pi = 3.141592653589793;
    const float fLow = static_cast<float>(sampleRate_ / pi * std::tan(pi * lowFreq_ / sampleRate_));
    const float fHigh = static_cast<float>(sampleRate_ / pi * std::tan(pi * highFreq_ / sampleRate_));
    decayShelf1_.sampleRate = sampleRate_;
    // process() already multiplies the feedback by g_, so the shelf carries only ratios: with a
    // low multiplier of 0.9 and t of 1.5, gLow is about 0.215 and its ratio 0.86.
    decayShelf1_.setPoleZeroPair(fLow, gLow / g_, fHigh, gHigh / g_);
    // Only the coefficients are shared; each shelf keeps its own history, since the halves carry
    // different signals.
    decayShelf2_.b0 = decayShelf1_.b0;
    decayShelf2_.b1 = decayShelf1_.b1;
    decayShelf2_.b2 = decayShelf1_.b2;
    decayShelf2_.a1 = decayShelf1_.a1;
    decayShelf2_.a2 = decayShelf1_.a2;
    decayShelf2_.sampleRate = sampleRate_;
}

void PlateReverb::updateDampers() {
    inputHighpass_.sampleRate = sampleRate_;
    inputHighpass_.setHighpass(80.0f);
    for (FirstOrder* d : {&damper1_, &damper2_}) {
        d->sampleRate = sampleRate_;
        if (rtHC_ >= 17999.0f) {
            d->setFlat();
        } else {
            const float w = 6.283f * rtHC_;
            d->setAnalog(0.0f, w, 1.0f, w);
        }
    }
}

void PlateReverb::updateDiffusion() {
    // d runs from 0.2 to 1, so zero diffusion still leaves some feedback. At 0.5, d is 0.6 and the
    // two pairs get -0.45 and -0.375.
    const float d = 0.8f * diffusion_ + 0.2f;
    diffuser_[0].feedback = -0.75f * d;
    diffuser_[1].feedback = -0.75f * d;
    diffuser_[2].feedback = -0.625f * d;
    diffuser_[3].feedback = -0.625f * d;
}

void PlateReverb::updateMotion() {
    const float m = 0.7f * motion_ + 0.3f;
    tankModAllpass1_.setRate(static_cast<float>(static_cast<int>(16.0f * m)), 1.2f * m);
    tankModAllpass2_.setRate(static_cast<float>(static_cast<int>(20.0f * m)), m);
}

void PlateReverb::updatePredelay() {
    const float seconds = sync_ ? syncBeats_ * 60.0f / tempo_ : predelaySeconds_;
    int length = static_cast<int>(seconds * sampleRate_);
    // Halving, unlike a clamp, keeps a synced delay on a note value: 2 beats at 30 bpm are 176400
    // samples at 44100 Hz and become 88200, one beat.
    while (length > kPredelayCapacity - 1)
        length /= 2;
    predelay_.setDelay(std::max(length, 32));
    predelay_.feedback = regen_;
}

void PlateReverb::updateMix() {
    // Position 0.8 with offset 0.3 is held at 1, which at an overall level of 0.5 gives wet 0.5
    // and dry 0. In mode 0 apply() has already stored both amounts. Only the targets change here;
    // process() glides to them.
    if (mixMode_ == 1) {
        const float mix = std::min(1.0f, std::max(0.0f, mixPosition_ + mixOffset_));
        wetAmount_ = mix * overallLevel_;
        dryAmount_ = (1.0f - mix) * overallLevel_;
    }
    wetTarget_ = wetAmount_;
    dryTarget_ = dryAmount_;
}

void PlateReverb::setup(int numInputs, int numOutputs, float sampleRate) {
    if (std::fabs(sampleRate - sampleRate_) > 1.0f) {
        sampleRate_ = sampleRate;
        tankModAllpass1_.setSampleRate(sampleRate);
        tankModAllpass2_.setSampleRate(sampleRate);
        updateLengths();
        updateDecay();
        updateDampers();
        updateDiffusion();
        updateMotion();
        updatePredelay();
        // One step per block makes a full fade last 0.07 s: at 44100 Hz the step is about 0.0104,
        // or some 97 blocks.
        fadeStep_ = 32.0f / (0.07f * sampleRate);
    }
    numInputs_ = numInputs;
    numOutputs_ = numOutputs;
}

void PlateReverb::setTempo(float bpm) {
    // updatePredelay() divides by the tempo, so zero, negative and NaN values are turned away
    // here.
    if (bpm > 0.0f && bpm != tempo_) {
        tempo_ = bpm;
        updatePredelay();
    }
}

void PlateReverb::reset() {
    // These two blocks carry the tank's feedback from one call to the next; left uncleared, they
    // would start the old tail again.
    std::memset(tankOut1_.data, 0, sizeof(float) * 32);
    std::memset(tankOut2_.data, 0, sizeof(float) * 32);
    predelay_.clear();
    for (DelayLine& d : diffuser_)
        d.clear();
    for (DelayLine* d : {&tankDelay1_, &tankAllpass1_, &tankDelay2_, &tankDelay3_, &tankAllpass2_, &tankDelay4_})
        d->clear();
    tankModAllpass1_.reset(0.0f);
    tankModAllpass2_.reset(0.25f);
    for (FirstOrder* f : {&inputHighpass_, &damper1_, &damper2_})
        f->x1 = f->y1 = 0.0f;
    for (Biquad* b : {&decayShelf1_, &decayShelf2_})
        b->x1 = b->x2 = b->y1 = b->y2 = 0.0f;
}

void PlateReverb::apply(int index, float value, float n) {
    switch (index) {
    case kTime: time_ = value; updateDecay(); break;
    case kSize: {
        const float size = 0.36f + 0.77f * n;
        // The same size again (a spring processor re-sends its plate settings)
        // needs no rebuild and no fade.
        const bool changed = size != sizeFactor_;
        // The decay follows the new size at once, the lengths only in silence, or directly before
        // the first process() call. A size arriving in state 1 or 2 needs no new fade, as the
        // pending rebuild reads sizeFactor_; one arriving in state 3 turns the fade round from its
        // present level.
        sizeFactor_ = size;
        updateDecay();
        if (firstSetup_)
            updateLengths();
        else if (changed && (fadeState_ == 0 || fadeState_ == 3))
            fadeState_ = 1;
        break;
    }
    case kDiffusion: diffusion_ = n; updateDiffusion(); break;
    case kShape: shapeTarget_ = n; break;
    case kHigh: highMultiplier_ = value; updateDecay(); break;
    case kWet:
        if (mixMode_ == 1)
            mixPosition_ = n;
        else
            wetAmount_ = n;
        updateMix();
        break;
    case kLow: lowMultiplier_ = value; updateDecay(); break;
    case kLowFreq: lowFreq_ = value; updateDecay(); break;
    case kHighFreq: highFreq_ = value; updateDecay(); break;
    case kMotion: motion_ = n; updateMotion(); break;
    case kRtHC: rtHC_ = value; updateDampers(); break;
    case kDry:
        if (mixMode_ == 1)
            overallLevel_ = n;
        else
            dryAmount_ = n;
        updateMix();
        break;
    case kPredelay: predelaySeconds_ = value; updatePredelay(); break;
    // The limit of 0.85 keeps the comb's feedback below 1, so the repeats die away.
    case kRegen: regen_ = 0.85f * n; updatePredelay(); break;
    case kPredelaySync: sync_ = value > 0.5f; updatePredelay(); break;
    case kPredelayBpm:
        syncBeats_ = kSyncBeats[std::min(8, std::max(0, static_cast<int>(value)))];
        updatePredelay();
        break;
    case kMixOffset: mixOffset_ = value; updateMix(); break;
    default: break;
    }
}

void PlateReverb::rebuild() {
    // Lengths first, then reset(), so that no old samples are heard at the new delays. fadeLevel_
    // is 0 by now and state 3 raises it again.
    updateLengths();
    reset();
    fadeState_ = 3;
}

void PlateReverb::update() {
    if (fadeState_ == 2)
        rebuild();
}

void PlateReverb::runFade() {
    // Moves at most one state per block. The block that rebuilds keeps level 0, so the reverb
    // returns one block later.
    if (fadeState_ == 1) {
        fadeLevel_ -= fadeStep_;
        if (fadeLevel_ < 0.0f) {
            fadeLevel_ = 0.0f;
            fadeState_ = 2;
        }
    } else if (fadeState_ == 2) {
        rebuild();
    } else if (fadeState_ == 3) {
        fadeLevel_ += fadeStep_;
        if (fadeLevel_ > 1.0f) {
            fadeLevel_ = 1.0f;
            fadeState_ = 0;
        }
    }
}

void PlateReverb::process(SignalBlock* outputs, SignalBlock* inputs, int) {
    firstSetup_ = false;
    runFade();
    const float level = fadeLevel_;
    float* left = scratch1_.data;
    float* right = scratch2_.data;
    // The outputs may be the input blocks: keep the dry signal first.
    float dryLeft[32], dryRight[32];
    std::memcpy(dryLeft, inputs[0].data, sizeof dryLeft);
    std::memcpy(dryRight, numInputs_ > 1 ? inputs[1].data : inputs[0].data, sizeof dryRight);
    const float* in0 = dryLeft;
    const float* in1 = dryRight;
    if (level <= 0.0f) {
        std::memset(left, 0, sizeof(float) * 32);
        std::memset(right, 0, sizeof(float) * 32);
    } else {
        // The delay elements read and write sample by sample, so every stage
        // runs from one buffer into another.
        float* a = diffused_.data;
        float x[32], y[32];
        // Two inputs are averaged, so equal channels drive the tank no harder than a single one.
        // The level scales the tank's input here and its output again in wetGain.
        if (numInputs_ > 1)
            for (int i = 0; i < 32; ++i)
                x[i] = (in0[i] + in1[i]) * level * 0.5f;
        else
            for (int i = 0; i < 32; ++i)
                x[i] = in0[i] * level;
        predelay_.processComb(y, x);
        inputHighpass_.processInPlace(y);
        diffuser_[0].processAllpass(x, y);
        diffuser_[1].processAllpass(y, x);
        diffuser_[2].processAllpass(x, y);
        diffuser_[3].processAllpass(a, x);

        // First half, fed by the second half's previous output.
        float t[32], u[32], b[32];
        for (int i = 0; i < 32; ++i)
            t[i] = a[i] + tankOut2_.data[i] * g_;
        tankModAllpass1_.processAllpass(u, t);
        tankDelay1_.readWriteBlock(t, u);
        damper1_.processInPlace(t);
        tankAllpass1_.processAllpass(u, t);
        tankDelay2_.readWriteBlock(t, u);
        // Must run before the shelf below overwrites tankOut1_: the second half then also gets the
        // previous block, and both crossings carry the same extra delay of 32 samples.
        for (int i = 0; i < 32; ++i)
            b[i] = a[i] + tankOut1_.data[i] * g_;
        decayShelf1_.processBlock(tankOut1_.data, t);

        // Second half.
        tankModAllpass2_.processAllpass(u, b);
        tankDelay3_.readWriteBlock(b, u);
        damper2_.processInPlace(b);
        tankAllpass2_.processAllpass(u, b);
        tankDelay4_.readWriteBlock(b, u);
        decayShelf2_.processBlock(tankOut2_.data, b);

        shape_ = smooth(shape_, shapeTarget_);
        const float s = shape_;
        // Taps scale like the lengths, so each keeps its relative place in its line: 266 at size
        // factor 0.8 and 44100 Hz becomes 314.
        auto tap = [this](int length, int capacity) { return scaled(length, capacity); };
        const int cap = kTankCapacity - 32;
        std::memset(left, 0, sizeof(float) * 32);
        tankDelay1_.readTapAdd(left, tap(266, cap), 1.0f);
        tankDelay1_.readTapAdd(left, tap(2974, cap), 1.0f);
        tankAllpass1_.readTapAdd(left, tap(1913, cap), -1.0f);
        // Three of the seven taps on each side follow the shape; at 0 they drop out and leave
        // four.
        tankDelay2_.readTapAdd(left, tap(1996, cap), s);
        tankDelay3_.readTapAdd(left, tap(1990, cap), -1.0f);
        tankAllpass2_.readTapAdd(left, tap(187, cap), -s);
        tankDelay4_.readTapAdd(left, tap(1066, cap), -s);
        if (numOutputs_ > 1) {
            std::memset(right, 0, sizeof(float) * 32);
            tankDelay3_.readTapAdd(right, tap(353, cap), 1.0f);
            tankDelay3_.readTapAdd(right, tap(3627, cap), 1.0f);
            tankAllpass2_.readTapAdd(right, tap(1228, cap), -s);
            tankDelay4_.readTapAdd(right, tap(2673, cap), s);
            tankDelay1_.readTapAdd(right, tap(2111, cap), -1.0f);
            tankAllpass1_.readTapAdd(right, tap(335, cap), -s);
            tankDelay2_.readTapAdd(right, tap(121, cap), -1.0f);
        }
    }
    // These glide even while the tank is silent, so the dry level keeps following its knob during
    // a size change.
    wet_ = smooth(wet_, wetTarget_);
    dry_ = smooth(dry_, dryTarget_);
    const float wetGain = wet_ * 0.5f * level;
    for (int c = 0; c < numOutputs_ && c < 2; ++c) {
        const float* reverb = c == 0 ? left : right;
        const float* dryIn = c == 0 ? in0 : in1;
        float* out = outputs[c].data;
        for (int i = 0; i < 32; ++i)
            out[i] = reverb[i] * wetGain + dry_ * dryIn[i];
    }
}
