/*
 * Turns 32-frame blocks into a spring-like wet signal through drive, clipping, pre-delay,
 * convolution, echo taps, a plate and a shelf, then adds the dry signal and applies the output
 * level. apply() stores gain targets or redesigns filters and delays at once, and process() glides
 * the gains toward their targets block by block. A new impulse takes a longer way: apply() raises
 * loadPending_, update() fills the standby convolvers, and fadeState_ hands them to process(),
 * which swaps them in while the wet gain is zero. A model or tension change therefore reaches the
 * convolution only if update() is called too.
 */
#include "SpringReverbProcessor.h"

#include "ModelData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const ParamEntry kSpringParams[SpringReverbProcessor::kParamCount] = {
    {{2, 0.0f, 3.0f}, "Model", nullptr},
    {{1, 2.0f, 6.0f}, "Time", "Sec"},
    {{0, 0.0f, 100.0f}, "Boingy", "%"},
    {{0, 0.0f, 100.0f}, "Bright", "%"},
    {{0, 0.0f, 100.0f}, "Mix", "%"},
    {{1, 0.8f, 1.25f}, "Tension", nullptr},
    {{0, 0.0f, 100.0f}, "Drive", nullptr},
    {{0, -15.0f, 15.0f}, "Level", "dB"},
    {{0, 0.0f, 100.0f}, "Dry", nullptr},
    {{0, 0.0f, 0.5f}, "Predelay", nullptr},
    {{0, 0.0f, 100.0f}, "Level perc", nullptr},
    {{0, -1.0f, 1.0f}, "Mix offset", nullptr},
};

constexpr int kKernelLength = 8192;
// One 32-frame block short of kLineLength (131072 - 32).
constexpr int kLongestTap = 131040;

// Closes 8 percent of the gap per call, and process() calls it once per block: from 0 toward 1 it
// gives 0.08, then 0.1536. Tiny results become exact zero, so a fade to zero ends instead of
// lingering in denormal numbers.
float smooth(float x, float target) {
    x += (target - x) * 0.08f;
    return std::fabs(x) < 0.000001f ? 0.0f : x;
}

struct Tap {
    float seconds;
    float gain;
};

} // namespace

SpringReverbProcessor::SpringReverbProcessor(int dryMode)
    : TableDspProcessor(kSpringParams, kParamCount, 0, 0), dryMode_(dryMode) {
    for (Channel& c : channels_) {
        c.active = std::make_unique<ResamplingConvolver>();
        c.standby = std::make_unique<ResamplingConvolver>();
        c.plate = std::make_unique<PlateReverb>(0);
        c.taps.allocate(kLineLength);
        c.predelay.feedback = 0.0f;
    }
    // Only the active pair is loaded here. The standby pair gets its first impulse when update()
    // serves a model or tension change.
    loadModel(*channels_[0].active, *channels_[1].active);
    testPulse_.setSampleRate(44100.0f);
    testPulse_.setChannelCount(1);
    // sampleRate_ is still 0, so this call cannot take the early return in setup() and configures
    // every stage.
    setup(1, 1, 44100.0f);
    shaper_.setCurve(1, 1.1f, -1.6f, 0.75f, -0.6f);
    reset();
}

SpringReverbProcessor::~SpringReverbProcessor() = default;

int SpringReverbProcessor::describe(ProcessorInfo& info) {
    TableDspProcessor::describe(info);
    ProcessorInfo plateInfo;
    plateInfo.footprint = 0;
    // One plate is measured and counted twice, since each channel owns one.
    channels_[0].plate->describe(plateInfo);
    info.footprint += 3244032 + 2 * plateInfo.footprint;
    return 1;
}

// Touches only the convolvers it is given. update() passes the standby pair and does so only at
// fade state 0, because during a fade process() may swap the pointers. Clearing after the load
// lets the new impulse start without old audio.
void SpringReverbProcessor::loadModel(ResamplingConvolver& left, ResamplingConvolver& right) {
    for (ResamplingConvolver* c : {&left, &right}) {
        c->setImpulse(springImpulses[model_], kSpringImpulseLength, kKernelLength, tension_);
        c->clear();
    }
}

void SpringReverbProcessor::setPlates(int index, float value) {
    for (Channel& c : channels_)
        c.plate->setValue(index, 0, value);
}

// Model 3 shortens the plate time to 85 percent and raises the wet level evenly from 20 to 60 over
// the knob. The other models hold it at 30 up to knob position 0.7 and then rise gently: 0.9 gives
// 36 and 1.0 gives 39.
void SpringReverbProcessor::updatePlateTime() {
    if (model_ == 3) {
        setPlates(PlateReverb::kTime, 0.85f * time_);
        setPlates(PlateReverb::kWet, 20.0f + 40.0f * timeNorm_);
    } else {
        setPlates(PlateReverb::kTime, time_);
        setPlates(PlateReverb::kWet, timeNorm_ < 0.7f ? 30.0f : 30.0f + 30.0f * (timeNorm_ - 0.7f));
    }
}

void SpringReverbProcessor::updateTaps() {
    const float b = boingy_;
    const float d = 2.0f * (b - 0.5f);
    const float e = 0.05f * d;
    const float f = 0.06f * d;
    const float h = b > 0.6f ? b + (b - 0.6f) : b;
    const float m = b >= 0.8f ? (b - 0.8f) / 0.2f : 0.0f;
    Tap taps[10];
    int count = 10;
    switch (model_) {
    case 0:
        taps[0] = {0.0994f, 0.33f + e}, taps[1] = {0.15585f, 0.30f + e}, taps[2] = {0.18916f, 0.22f + f},
        taps[3] = {0.2323f, 0.15f + f}, taps[4] = {0.3323f, 0.14f * h}, taps[5] = {0.4323f, 0.11f * h},
        taps[6] = {0.5323f, 0.07f * h}, taps[7] = {0.6223f, 0.06f * m}, taps[8] = {0.7123f, 0.05f * m},
        taps[9] = {0.8023f, 0.05f * m};
        break;
    case 1:
        taps[0] = {0.1225f, 0.33f + e}, taps[1] = {0.17234f, 0.27f + e}, taps[2] = {0.1883f, 0.17f + f},
        taps[3] = {0.2822f, 0.10f + e}, taps[4] = {0.3883f, 0.10f * h}, taps[5] = {0.4883f, 0.06f * h},
        taps[6] = {0.5883f, 0.04f * h}, taps[7] = {0.6583f, 0.06f * m}, taps[8] = {0.7483f, 0.05f * m},
        taps[9] = {0.8283f, 0.05f * m};
        break;
    case 2:
        taps[0] = {0.1217f, 0.33f + e}, taps[1] = {0.1627f, 0.30f + e}, taps[2] = {0.2397f, 0.22f + f},
        taps[3] = {0.3156f, 0.15f + f}, taps[4] = {0.4156f, 0.14f * h}, taps[5] = {0.5156f, 0.11f * h},
        taps[6] = {0.6156f, 0.07f * h}, taps[7] = {0.7023f, 0.06f * m}, taps[8] = {0.7923f, 0.05f * m},
        taps[9] = {0.8723f, 0.05f * m};
        break;
    // Model 3 has eight taps, the third with inverted polarity. Its later taps keep a base gain
    // even with the knob at zero.
    default:
        count = 8;
        taps[0] = {0.18077f, 0.23f + e}, taps[1] = {0.24941f, 0.23f + e}, taps[2] = {0.36245f, -0.1f - 0.08f * d},
        taps[3] = {0.45837f, 0.06f + 0.05f * h}, taps[4] = {0.54546f, 0.054f + 0.042f * h},
        taps[5] = {0.63541f, 0.047f + 0.035f * m}, taps[6] = {0.72191f, 0.04f + 0.033f * m},
        taps[7] = {0.81232f, 0.033f + 0.028f * m};
        break;
    }
    int32_t delays[10];
    float gains[10];
    for (int i = 0; i < count; ++i) {
        delays[i] = static_cast<int32_t>(taps[i].seconds * sampleRate_);
        gains[i] = taps[i].gain;
        // A tap beyond the line is muted rather than moved to a wrong time. At 192 kHz a tap at
        // 0.8723 s would need 167481 samples, so its gain becomes 0.
        if (delays[i] >= kLongestTap + 1) {
            delays[i] = kLongestTap;
            gains[i] = 0.0f;
        }
    }
    for (Channel& c : channels_)
        c.taps.setTaps(count, delays, gains);
    // These plate settings are rewritten with each tap update; only kDiffusion and kRtHC depend on
    // the model. Time and wet level belong to updatePlateTime().
    setPlates(PlateReverb::kSize, 100.0f);
    setPlates(PlateReverb::kDiffusion, model_ == 3 ? 0.5f : 0.0f);
    setPlates(PlateReverb::kShape, 77.8f);
    setPlates(PlateReverb::kHigh, 0.65f);
    setPlates(PlateReverb::kLow, 1.0f);
    setPlates(PlateReverb::kLowFreq, 120.0f);
    setPlates(PlateReverb::kHighFreq, 3160.0f);
    setPlates(PlateReverb::kMotion, 30.0f);
    setPlates(PlateReverb::kRtHC, model_ == 3 ? 2600.0f : 3400.0f);
    setPlates(PlateReverb::kDry, 100.0f);
    setPlates(PlateReverb::kPredelay, 0.001f);
    setPlates(PlateReverb::kRegen, 0.0f);
    setPlates(PlateReverb::kPredelaySync, 0.0f);
    setPlates(PlateReverb::kPredelayBpm, 0.0f);
    setPlates(PlateReverb::kMixOffset, 0.0f);
}

// The shelf gain runs from -9 to 8 in model 1 and from -7 to 6 in the others. Only model 3 filters
// its echoes; elsewhere both tap filters are set flat.
void SpringReverbProcessor::updateTone() {
    Channel& c0 = channels_[0];
    const float r = brightness_;
    c0.bright.sampleRate = sampleRate_;
    if (model_ == 1)
        c0.bright.setHighShelf(r * 17.0f - 9.0f, 2000.0f, 1.7f, 1.7f);
    else
        c0.bright.setHighShelf(r * 13.0f - 7.0f, 2800.0f, 1.8f, 1.8f);
    c0.tapLowpass.sampleRate = c0.tapHighpass.sampleRate = sampleRate_;
    if (model_ == 3) {
        c0.tapLowpass.setCutoff(2400.0f);
        c0.tapHighpass.setHighpass(220.0f);
    } else {
        c0.tapLowpass.setFlat();
        c0.tapHighpass.setFlat();
    }
    // Channel 1 takes over the coefficients but keeps its own filter history, so a knob move does
    // not disturb the audio running through it.
    Channel& c1 = channels_[1];
    c1.bright.b0 = c0.bright.b0, c1.bright.b1 = c0.bright.b1, c1.bright.b2 = c0.bright.b2;
    c1.bright.a1 = c0.bright.a1, c1.bright.a2 = c0.bright.a2;
    c1.tapLowpass.b0 = c0.tapLowpass.b0, c1.tapLowpass.b1 = c0.tapLowpass.b1, c1.tapLowpass.a1 = c0.tapLowpass.a1;
    c1.tapHighpass.b0 = c0.tapHighpass.b0, c1.tapHighpass.b1 = c0.tapHighpass.b1;
    c1.tapHighpass.a1 = c0.tapHighpass.a1;
}

void SpringReverbProcessor::updatePredelay() {
    int n = static_cast<int>(predelaySeconds_ * sampleRate_);
    // Halving brings an overlong delay back into the line: at 384 kHz, 0.5 s is 192000 samples and
    // becomes 96000.
    while (n > kLineLength - 1)
        n /= 2;
    // The floor is one block, so a setting of zero still delays the wet signal by 32 samples.
    n = std::max(n, 32);
    for (Channel& c : channels_)
        c.predelay.setDelay(n);
}

void SpringReverbProcessor::setup(int numInputs, int, float sampleRate) {
    channelCount_ = std::max(1, std::min(numInputs, 2));
    testPulse_.setChannelCount(channelCount_);
    // The channel count is already updated, but the rest depends on the rate alone and is left as
    // it is when the rate has not changed.
    if (sampleRate == sampleRate_)
        return;
    sampleRate_ = sampleRate;
    for (Channel& c : channels_) {
        c.active->setSampleRate(sampleRate);
        c.standby->setSampleRate(sampleRate);
        c.plate->setup(1, 1, sampleRate);
        c.tapLowpass.sampleRate = c.tapHighpass.sampleRate = sampleRate;
    }
    updateTaps();
    updateTone();
    updatePlateTime();
    updatePredelay();
    testPulse_.setSampleRate(sampleRate);
}

// Clears audio and filter history only. Parameters, loaded impulses, gain glides and a fade in
// progress carry on.
void SpringReverbProcessor::reset() {
    for (Channel& c : channels_) {
        c.active->clear();
        c.taps.clear();
        c.plate->reset();
        c.bright.x1 = c.bright.x2 = c.bright.y1 = c.bright.y2 = 0.0f;
        c.tapLowpass.x1 = c.tapLowpass.y1 = 0.0f;
        c.tapHighpass.x1 = c.tapHighpass.y1 = 0.0f;
        c.peak = 0.0f;
        c.predelay.clear();
        c.standby->clear();
    }
    testPulse_.restart();
}

void SpringReverbProcessor::apply(int index, float value, float n) {
    switch (index) {
    case 0:
        // The clamp keeps model_ a valid index into the four impulses. Taps, tone and plate follow
        // at once, while the impulse waits for update().
        model_ = std::min(3, std::max(0, static_cast<int>(value)));
        loadPending_.store(true);
        updateTaps();
        updateTone();
        updatePlateTime();
        break;
    case 1: timeNorm_ = n; time_ = value; updatePlateTime(); break;
    case 2: boingy_ = n; updateTaps(); break;
    case 3: brightness_ = n; updateTone(); break;
    case 4: mixTarget_ = n; break;
    case 5: tension_ = value; loadPending_.store(true); break;
    // The full knob adds 14 dB, a factor of about 5.
    case 6: driveTarget_ = std::pow(10.0f, 14.0f * n / 20.0f); break;
    case 7: levelTarget_ = std::pow(10.0f, value / 20.0f); break;
    case 8: dryTarget_ = n; break;
    case 9: predelaySeconds_ = value; updatePredelay(); break;
    // Shares levelTarget_ with case 7, here as a plain factor from 0 to 1; whichever was set last
    // applies.
    case 10: levelTarget_ = n; break;
    case 11: mixOffset_ = value; break;
    default: break;
    }
}

void SpringReverbProcessor::update() {
    if (!loadPending_.load() || fadeState_.load(std::memory_order_acquire) != 0)
        return;
    // Cleared before loading, so a change that arrives during the load raises it again and is
    // served after this fade.
    loadPending_.store(false);
    loadModel(*channels_[0].standby, *channels_[1].standby);
    // The release store publishes the finished load to the acquire load in process(). From here
    // until the state returns to 0 the standby pair is left alone by update().
    fadeState_.store(1, std::memory_order_release);
}

float SpringReverbProcessor::getMeter(int index) {
    Channel& c = channels_[index == 0 ? 0 : 1];
    const float peak = c.peak;
    c.peak = 0.0f;
    return peak < 0.0001f ? -10000.0f : 20.0f * std::log10(peak);
}

void SpringReverbProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int) {
    mix_ = smooth(mix_, mixTarget_);
    const float b = std::min(1.0f, std::max(0.0f, mix_ + mixOffset_));
    drive_ = smooth(drive_, driveTarget_);
    dry_ = smooth(dry_, dryTarget_);
    level_ = smooth(level_, levelTarget_);
    const float c = drive_;
    // The wet gain falls with the square root of the drive, so more drive brings more clipping
    // without the full rise in loudness. At a drive of 4 it is halved.
    float g = c > 0.0f ? 0.15f * b / std::sqrt(c) : 0.0f;
    // The step per block scales with the rate, so each fade lasts about 73 ms at any rate: at 44.1
    // kHz it is 0.01, or 100 blocks of 32 samples.
    const float fadeStep = 441.0f / sampleRate_;
    const int state = fadeState_.load(std::memory_order_acquire);
    if (state == 1) {
        fadeGain_ -= fadeStep;
        // The swap falls in a block whose wet gain is exactly 0, so the change of impulse is not
        // heard as a click. Both channels swap together.
        if (fadeGain_ <= 0.0f) {
            for (Channel& ch : channels_)
                std::swap(ch.active, ch.standby);
            fadeGain_ = 0.0f;
            fadeState_.store(2, std::memory_order_release);
        }
        g *= fadeGain_;
    } else if (state == 2) {
        fadeGain_ += fadeStep;
        if (fadeGain_ >= 1.0f) {
            fadeGain_ = 1.0f;
            fadeState_.store(0, std::memory_order_release);
        }
        g *= fadeGain_;
    }

    for (int i = 0; i < channelCount_; ++i) {
        Channel& ch = channels_[i];
        float input[32];
        // The input is kept aside because the output block is the work buffer from here on and may
        // be the same memory.
        std::memcpy(input, inputs[i].data, sizeof input);
        float* out = outputs[i].data;
        float* t = temp_.data;
        for (int k = 0; k < 32; ++k)
            out[k] = input[k] * c;
        // The meter reads the level after the drive gain and before clipping.
        ch.peak = std::max(ch.peak, blockPeak(out));
        shaper_.process(out, 32);
        ch.predelay.readWriteBlock(t, out);

        // Each stage leaves its result where the next one expects it, so a switched-off stage
        // still has to copy the block across.
        if (convolutionOn)
            ch.active->processBlock(out, t);
        else
            std::memcpy(out, t, sizeof(float) * 32);

        if (tapsOn) {
            SignalBlock tapped;
            SignalBlock source;
            std::memcpy(source.data, out, sizeof(float) * 32);
            ch.taps.process(tapped, source);
            ch.tapLowpass.processInPlace(tapped.data);
            ch.tapHighpass.processInPlace(tapped.data);
            for (int k = 0; k < 32; ++k)
                t[k] = tapped.data[k] + out[k];
        } else {
            std::memcpy(t, out, sizeof(float) * 32);
        }

        if (plateOn) {
            ch.plate->process(&outputs[i], &temp_, 0);
        } else {
            std::memcpy(out, t, sizeof(float) * 32);
        }

        // The fade and mix gain is applied before the dry signal is added, so the dry signal stays
        // at full level during a swap.
        for (int k = 0; k < 32; ++k)
            out[k] *= g;
        ch.bright.processInPlace(out);
        if (dryMode_ == 2)
            for (int k = 0; k < 32; ++k)
                out[k] += input[k] * (1.0f - b);
        else if (dryMode_ == 0)
            for (int k = 0; k < 32; ++k)
                out[k] += input[k] * dry_;
        // The output level scales dry and wet alike.
        for (int k = 0; k < 32; ++k)
            out[k] *= level_;
    }
    testPulse_.process(outputs);
}
