/*
 * Runs a tape echo of three decks, each a delay line read by four heads, in blocks of 32 frames.
 * The input passes a compressor and enters the decks; deck 0 makes the first output, and deck 1 or
 * deck 2 the second. What the recording heads read is left in a feedback block per channel and
 * goes back onto the tape one call later. After the decks come the tone shelf, two EQ bands and
 * the dry mix. apply() sets targets, and the gains and head positions glide there during
 * processing.
 */
#include "TapeEchoProcessor.h"

#include "ModelData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Whole notes per "sync_speed" step.
const float kNoteValues[11] = {1.0f / 16.0f, 3.0f / 32.0f, 1.0f / 12.0f, 1.0f / 8.0f, 3.0f / 16.0f, 1.0f / 6.0f,
                               1.0f / 4.0f,  3.0f / 8.0f,  1.0f / 3.0f,  1.0f / 2.0f, 3.0f / 4.0f};
// Feedback normalisation by the number of record heads.
const float kRecordNormalisation[5] = {1.0f, 1.0f, 0.55f, 0.4f, 0.3f};
// Share of the second, faster wow in each head's movement, largest at the nearest head.
const float kWowShares[4] = {0.006f, 0.0045f, 0.0038f, 0.003f};

// Moves 8 percent of the way per 32-frame block: from 1 toward 0 it gives 0.92, then 0.8464.
// Snapping tiny values to zero lets a fade really end.
float smooth(float x, float target) {
    x += (target - x) * 0.08f;
    return std::fabs(x) < 0.000001f ? 0.0f : x;
}

// Looks at the four head bits only, so the result stays within 0 to 4 and can index
// kRecordNormalisation: mask 1011 gives 3 and thus 0.4.
int bitCount(int mask) {
    int n = 0;
    for (int j = 0; j < 4; ++j)
        n += (mask >> j) & 1;
    return n;
}

// Clears the history and leaves the coefficients, so the filter keeps its setting.
void clearFirstOrder(FirstOrder& f) {
    f.x1 = f.y1 = 0.0f;
}

void clearBiquad(Biquad& b) {
    b.x1 = b.x2 = b.y1 = b.y2 = 0.0f;
}

} // namespace

// Before C++17 a static constexpr array that is indexed at run time needs this definition outside
// the class.
constexpr float TapeEchoDeck::kHeadGains[4];

TapeEchoDeck::TapeEchoDeck() : tape(kTapeLength) {
    tape.clear();
    shaper.setCurve(1, 0.85f, -0.8f, 0.5f, -0.35f);
    detector.setMode(1);
    // This amplitude is -14 dB.
    detector.setThresholdDb(20.0f * std::log10(0.19952623f));
    detector.setCeilingDb(0.0f);
    for (PhaseLfo* lfo : {&wow1, &wow2}) {
        lfo->waveform = 3;
        lfo->phase = kLfoStartPhase;
    }
}

void TapeEchoDeck::setSampleRate(float rate) {
    sampleRate = rate;
    // The rates are stored in the LFOs before setBlockRate() is called.
    wow1.rate = wowRate1;
    wow2.rate = wowRate2;
    wow1.setBlockRate(rate);
    wow2.setBlockRate(rate);
    feedbackFilter.sampleRate = rate;
    feedbackFilter.setFromFirstOrderPair(0.0f, 14450.9f, 1.0f, 14450.9f, 0.5f, 3141.5f, 1.0f, 3141.5f);
    for (FirstOrder* f : {&highpass132, &preEmphasis, &highpass170, &deEmphasis})
        f->sampleRate = rate;
    highpass132.setHighpass(132.0f);
    // The highs are doubled before the shaper and halved after it, so they are driven harder into
    // the curve while the overall tone stays nearly level. The two gains must remain reciprocal.
    preEmphasis.setHighShelf(3000.0f, 2.0f);
    highpass170.setHighpass(170.0f);
    deEmphasis.setHighShelf(3000.0f, 0.5f);
    detector.setSampleRate(rate);
    // The head smoother runs once per block, so its sample rate is the block rate.
    headSmoother.sampleRate = rate / 32.0f;
    headSmoother.setCutoff(2.0f);
    // Head delays are in seconds, and these limit the change per block. A delay may grow by one
    // second per second and shrink three times as fast: 0.3 s to 1.0 s takes about 0.7 s, the way
    // back about 0.23 s.
    slewUp = 32.0f / rate;
    slewDown = 96.0f / rate;
    // The hiss loop is read as 44.1 kHz material: at 96 kHz the step is about 0.46 source samples
    // per output sample.
    noiseResampler.step = 44100.0f / rate;
    if (noiseResampler.step == 1.0f)
        noiseResampler.frac = 0.0f;
}

void TapeEchoDeck::reset() {
    clearBiquad(feedbackFilter);
    for (FirstOrder* f : {&highpass132, &preEmphasis, &highpass170, &deEmphasis})
        clearFirstOrder(*f);
    upsampler = Upsampler2xCubic();
    downsampler.reset();
    tape.clear();
    detector.reset();
    for (PhaseLfo* lfo : {&wow1, &wow2}) {
        lfo->phase = kLfoStartPhase;
    }
    lastWow1 = lastWow2 = 0.0f;
    // The smoother restarts from where the slewed head stands, not from its target, so a move
    // under way continues after the reset.
    for (int j = 0; j < 4; ++j)
        headSmoothed[j] = headCurrent[j];
    std::memset(noiseWork, 0, sizeof noiseWork);
    std::memset(noiseResampler.tail, 0, sizeof noiseResampler.tail);
    noiseResampler.frac = 0.0f;
}

// The last head sits at the full time and the others at fixed fractions of it, so 1 s puts the
// heads at 0.261, 0.503, 0.745 and 1.0 s. The time must be above zero because it is divided by
// below; updateTimes() keeps it at 0.07 s or more.
void TapeEchoDeck::setTime(float seconds) {
    const float factors[4] = {0.261f, 0.503f, 0.745f, 1.0f};
    for (int j = 0; j < 4; ++j)
        headTarget[j] = factors[j] * seconds;
    // A pending jump places the heads at once instead of letting them slew, and is used up here.
    if (jump) {
        for (int j = 0; j < 4; ++j)
            headCurrent[j] = headSmoothed[j] = headTarget[j];
        jump = false;
    }
    // Longer times slow the wow, as a slower tape would: at 0.301 s the rates are 0.92 and 2.0, at
    // 1.204 s half of that.
    const float g = std::sqrt(0.301f / seconds);
    wowRate1 = 0.92f * g;
    wowRate2 = 2.0f * g;
    wow1.rate = wowRate1;
    wow2.rate = wowRate2;
    // The steps are worked out per block and wait for setSampleRate() while no rate is known.
    if (sampleRate > 0.0f) {
        wow1.step = lfoPhaseUnits(wowRate1 * (32.0f / sampleRate) * kLfoCycle);
        wow2.step = lfoPhaseUnits(wowRate2 * (32.0f / sampleRate) * kLfoCycle);
    }
}

void TapeEchoDeck::setPlayHead(int head, bool on) {
    if (head >= 0 && head < 4)
        playMask = on ? playMask | (1 << head) : playMask & ~(1 << head);
}

void TapeEchoDeck::setRecordHead(int head, bool on) {
    if (head >= 0 && head < 4)
        recordMask = on ? recordMask | (1 << head) : recordMask & ~(1 << head);
}

float TapeEchoDeck::level() const {
    return detector.output < 0.0001f ? -10000.0f : 20.0f * std::log10(detector.output);
}

// The feedback block is input and output at once: it arrives with the previous call's repeats,
// serves as scratch space for the hiss, and leaves with the new repeats. The caller has to keep it
// between calls. Wow values above -1000 replace the deck's own.
void TapeEchoDeck::processBlock(float* out, const float* in, float* feedback, bool active, float lfo1,
                                float lfo2) {
    float r[32];
    // During the countdown silence is recorded, but the tape and the heads already run.
    if (startupCountdown > 0) {
        startupCountdown -= 32;
        std::memset(r, 0, sizeof r);
    } else {
        feedbackGain = smooth(feedbackGain, feedbackTarget);
        // The offset gives the repeats a gain of 0.15 even at a target of zero, and 1.65 at full.
        // When the unit is not active the factor drops to a third, so the repeats die away sooner.
        const float g = (feedbackGain + 0.1f) * (active ? 1.5f : 0.5f);
        for (int i = 0; i < 32; ++i)
            r[i] = feedback[i] * g;
        feedbackFilter.processInPlace(r);
        inputGain = smooth(inputGain, inputTarget);
        for (int i = 0; i < 32; ++i)
            r[i] += in[i] * inputGain;
    }
    highpass132.processInPlace(r);
    // Measured before the hiss is added, so fresh hiss does not move the meter.
    detector.processBlock(r);

    // Source samples this block uses up, including the fraction carried over: at 48 kHz about
    // 29.4, so 29 or 30.
    const int needed = static_cast<int>(noiseResampler.step * 32.0f + noiseResampler.frac);
    // Rates below about 7 kHz would need more source samples than the work
    // buffer holds; the hiss is left out there.
    const bool noiseFits = needed + 7 <= static_cast<int>(sizeof noiseWork / sizeof noiseWork[0]);
    if (active && noiseGain > 0.0f && noiseFits) {
        noiseResampler.consumed = needed;
        const float scale = noiseGain / 32768.0f;
        // The new samples and three of look-ahead; only the new ones advance the loop.
        int index = noiseIndex;
        for (int i = 0; i < needed + 3; ++i) {
            // Writing starts at index 4 and covers three samples beyond the needed ones, hence the
            // room for needed + 7 checked above.
            noiseWork[4 + i] = tapeNoiseLoop[index] * scale;
            index = index == kTapeNoiseLoopLength - 1 ? 0 : index + 1;
            if (i + 1 == needed)
                noiseIndex = index;
        }
        // The old repeats are already in r, so their block is free to hold the resampled hiss.
        noiseResampler.process(feedback, noiseWork, 32);
        for (int i = 0; i < 32; ++i)
            r[i] += feedback[i];
    }

    preEmphasis.processInPlace(r);
    // The curve runs at twice the rate so that fewer of the harmonics it creates fold back into
    // the audible range.
    float up[64];
    upsampler.process(up, r, 32);
    shaper.process(up, 64);
    for (float& x : up) {
        const float x2 = x * x;
        // The even powers make the curve lopsided: 0.5 becomes about 0.573 and -0.5 about -0.447.
        // The constant offset this causes is taken out by highpass170 below.
        x = x + 0.25f * x2 + 0.08f * x2 * x + 0.01f * x2 * x2;
    }
    Downsampler2x::process(downsampler, r, up, 32);
    highpass170.processInPlace(r);
    deEmphasis.processInPlace(r);

    // The block goes onto the tape before the heads read. Both output blocks must be zeroed first
    // because the heads add into them.
    tape.writeBlock(r);
    std::memset(out, 0, sizeof(float) * 32);
    std::memset(feedback, 0, sizeof(float) * 32);

    // The LFOs advance even when their values are replaced, so their phase keeps moving.
    float s1 = wow1.tick();
    float s2 = wow2.tick();
    if (lfo1 > -1000.0f)
        s1 = lfo1;
    if (lfo2 > -1000.0f)
        s2 = lfo2;
    lastWow1 = s1;
    lastWow2 = s2;
    // Squaring makes the wow uneven while a wave value of 0 still means no shift. With both waves
    // at 1 and a depth of 1, head 0 moves by 0.0075 + 0.75 * 0.006 = 0.012, a delay 1.2 percent
    // longer.
    const float a = ((s1 * 0.5f + 0.5f) * (s1 * 0.5f + 0.5f) - 0.25f) * 0.01f;
    const float b = (s2 * 0.5f + 0.5f) * (s2 * 0.5f + 0.5f) - 0.25f;

    // Mode 2 plays all four heads whatever the mask says, and mode 0 records from none, so no
    // repeats are fed back.
    const int played = mode == 2 ? 15 : playMask;
    const int recorded = mode == 0 ? 0 : recordMask;
    const float normalisation = kRecordNormalisation[bitCount(recorded)];
    for (int j = 0; j < 4; ++j) {
        const float m = wowDepth * (a + b * kWowShares[j]);
        const float target = (1.0f + m) * headTarget[j];
        const float c = headCurrent[j];
        float next = target;
        if (target > c + slewUp)
            next = c + slewUp;
        else if (target < c - slewDown)
            next = c - slewDown;
        // A one-pole lowpass over the slewed position, which rounds the corners the slew limit
        // leaves. The previous slewed value serves as its input history.
        const float y = headSmoother.b0 * next + headSmoother.b1 * c + headSmoother.a1 * headSmoothed[j];
        headCurrent[j] = next;
        headSmoothed[j] = y;
        const bool play = (played >> j) & 1;
        const bool record = (recorded >> j) & 1;
        // Skipped only after the position is updated, so a head switched on later is already in
        // place.
        if (!play && !record)
            continue;
        float head[32];
        const float delay = std::min(std::max(y * sampleRate, 0.0f), kMaxDelaySamples);
        // The returned position is where the next block's read starts for this head.
        headPosition[j] = tape.readTapCubic(head, headPosition[j], delay, kHeadGains[j]);
        if (play)
            for (int i = 0; i < 32; ++i)
                out[i] += head[i];
        if (record)
            for (int i = 0; i < 32; ++i)
                feedback[i] += head[i] * normalisation;
    }
}

TapeEchoProcessor::TapeEchoProcessor() : TableDspProcessor(tapeEchoPitchParams, kParamCount, 0, 0) {
    setup(2, 2, 44100.0f);
    reset();
    sustain_.setValue(0, 0, 9.0f);
    sustain_.setValue(1, 0, 1.0f);
    sustain_.setValue(2, 0, 3.0f);
    sustain_.setValue(3, 0, -4.0f);
}

TapeEchoProcessor::~TapeEchoProcessor() = default;

void TapeEchoProcessor::setup(int numInputs, int numOutputs, float sampleRate) {
    numInputs_ = std::max(1, std::min(numInputs, 2));
    numOutputs_ = std::max(1, std::min(numOutputs, 2));
    // The rate must reach the filters and decks before updateTimes() and updateEq() derive
    // anything from it.
    sampleRate_ = sampleRate;
    sustain_.setup(numInputs_, numInputs_, sampleRate);
    for (int c = 0; c < 2; ++c) {
        tone_[c].sampleRate = sampleRate;
        // The shelf above 700 Hz runs from -15 to -3 dB; apply() uses the same formula for index
        // 27, and the two must agree.
        tone_[c].setHighShelf(700.0f, std::pow(10.0f, (12.0f * toneNorm_ - 15.0f) / 20.0f));
        eq_[c][0].sampleRate = eq_[c][1].sampleRate = sampleRate;
    }
    for (TapeEchoDeck& d : decks_)
        d.setSampleRate(sampleRate);
    updateTimes();
    updateEq();
}

void TapeEchoProcessor::reset() {
    sustain_.reset();
    for (int c = 0; c < 2; ++c) {
        clearFirstOrder(tone_[c]);
        clearBiquad(eq_[c][0]);
        clearBiquad(eq_[c][1]);
        // Without this the last repeats from before the reset would be recorded onto the cleared
        // tape.
        std::memset(feedback_[c].data, 0, sizeof(float) * 32);
    }
    for (TapeEchoDeck& d : decks_)
        d.reset();
}

void TapeEchoProcessor::setTempo(float bpm) {
    // The tempo is a divisor in updateTimes(), so zero and negative values are ignored.
    if (bpm > 0.0f) {
        tempo_ = bpm;
        updateTimes();
    }
}

// A whole note lasts 240 / tempo seconds, so an eighth at 120 is 0.25 s. The first time or sync
// value set through apply() makes the heads jump, and later ones let them glide. The second time
// is limited to 1.35 s: a time of 1 s with a multiplier of 1.5 gives 1.35.
void TapeEchoProcessor::updateTimes() {
    const float t = sync_ ? noteValue_ * 240.0f / tempo_ : time_;
    bool jump = false;
    if (timeFirstSet_ == 1) {
        timeFirstSet_ = 0;
        jump = true;
    }
    if (syncFirstSet_ == 1) {
        syncFirstSet_ = 0;
        jump = true;
    }
    if (jump)
        for (TapeEchoDeck& d : decks_)
            d.jump = true;
    const float top = std::min(1.36f, std::max(0.07f, t));
    const float bottom = std::min(1.36f, std::max(0.07f, std::min(1.35f, secondTimeMultiplier_ * t)));
    decks_[0].setTime(top);
    decks_[1].setTime(top);
    decks_[2].setTime(bottom);
}

void TapeEchoProcessor::updateEq() {
    Biquad& eq1 = eq_[0][0];
    Biquad& eq2 = eq_[0][1];
    // An EQ1 frequency of 41 or less switches off both bands.
    if (!(eq1Freq_ > 41.0f)) {
        eq1.setFlat();
        eq2.setFlat();
    } else {
        if (eq1Q_ < 0.20001f) {
            eq1.setLowShelf(eq1Gain_, eq1Freq_, 0.7f, 0.7f);
        } else if (eq1Q_ > 19.99999f) {
            // At the ends of the Q range the band changes its shape, and here the gain setting
            // controls the resonance argument instead: 0 gives 0.707 and 30 gives 0.0707.
            eq1.setHighpass(eq1Freq_, std::pow(0.1f, eq1Gain_ / 30.0f) * 0.707f);
            // Makes up level as the highpass moves higher, up to 9 dB at 5 kHz; about 447 Hz is
            // halfway on the log scale and gets 4.5 dB. Scaling only the b coefficients changes
            // the gain and not the shape.
            const float p = std::log(eq1Freq_ / 40.0f) / std::log(5000.0f / 40.0f);
            const float scale = std::pow(10.0f, 9.0f * p / 20.0f);
            eq1.b0 *= scale;
            eq1.b1 *= scale;
            eq1.b2 *= scale;
        } else {
            eq1.setPeak(eq1Gain_, eq1Freq_, eq1Q_);
        }
        if (eq2Q_ < 0.20001f)
            eq2.setHighShelf(eq2Gain_, eq2Freq_, 0.7f, 0.7f);
        else if (eq2Q_ > 19.99999f)
            eq2.setLowpass(eq2Freq_, std::pow(0.1f, eq2Gain_ / 30.0f) * 0.707f);
        else
            eq2.setPeak(eq2Gain_, eq2Freq_, eq2Q_);
    }
    // The second channel gets the coefficients only, so its running history is undisturbed.
    for (int s = 0; s < 2; ++s) {
        Biquad& to = eq_[1][s];
        const Biquad& from = eq_[0][s];
        to.b0 = from.b0;
        to.b1 = from.b1;
        to.b2 = from.b2;
        to.a1 = from.a1;
        to.a2 = from.a2;
    }
}

void TapeEchoProcessor::apply(int index, float value, float n) {
    const bool on = value > 0.5f;
    auto topDecks = [this](auto&& f) {
        f(decks_[0]);
        f(decks_[1]);
    };
    // Feedback under 0.01 stops recording from the heads altogether. Mode 2 is left alone, since
    // only the selector enters or leaves it.
    auto feedbackOf = [n](TapeEchoDeck& d) {
        d.feedbackTarget = n;
        if (d.mode != 2)
            d.mode = n >= 0.01f ? 1 : 0;
    };
    auto selectorOf = [value](TapeEchoDeck& d) {
        const int choice = static_cast<int>(value);
        // Choice 1 with feedback under 0.01 yields mode 0, and raising the feedback later turns it
        // into 1.
        d.mode = choice == 2 ? 2 : (choice == 1 && d.feedbackTarget >= 0.01f ? 1 : 0);
    };
    if (index >= 8 && index <= 11) {
        topDecks([&](TapeEchoDeck& d) { d.setPlayHead(index - 8, on); });
        return;
    }
    if (index >= 12 && index <= 15) {
        topDecks([&](TapeEchoDeck& d) { d.setRecordHead(index - 12, on); });
        return;
    }
    if (index >= 19 && index <= 22) {
        decks_[2].setPlayHead(index - 19, on);
        return;
    }
    if (index >= 23 && index <= 26) {
        decks_[2].setRecordHead(index - 23, on);
        return;
    }
    switch (index) {
    case 0:
        for (TapeEchoDeck& d : decks_)
            d.inputTarget = std::pow(10.0f, value / 20.0f);
        break;
    case 1: mixTarget_ = n; break;
    case 2: outputTarget_ = std::pow(10.0f, value / 20.0f); break;
    case 3:
        time_ = value;
        // -1 means never set; the first value arms the jump that updateTimes() uses up.
        if (timeFirstSet_ == -1)
            timeFirstSet_ = 1;
        updateTimes();
        break;
    case 4:
        noteValue_ = kNoteValues[std::min(10, std::max(0, static_cast<int>(value)))];
        updateTimes();
        break;
    case 5:
        sync_ = on;
        if (syncFirstSet_ == -1)
            syncFirstSet_ = 1;
        updateTimes();
        break;
    case 6: topDecks(feedbackOf); break;
    case 7: topDecks(selectorOf); break;
    case 16: secondTimeMultiplier_ = value; updateTimes(); break;
    case 17: feedbackOf(decks_[2]); break;
    case 18: selectorOf(decks_[2]); break;
    case 27:
        toneNorm_ = n;
        for (FirstOrder& t : tone_)
            t.setHighShelf(700.0f, std::pow(10.0f, (12.0f * n - 15.0f) / 20.0f));
        break;
    case 28: stereoMode_ = static_cast<int>(value); break;
    case 29:
        for (TapeEchoDeck& d : decks_)
            d.wowDepth = 0.9f * n * n + 0.1f;
        break;
    case 30: eqOn_ = value; updateEq(); break; // stored; the EQ follows the EQ1 frequency alone
    case 31: eq1Gain_ = value; updateEq(); break;
    case 32: eq1Freq_ = value; updateEq(); break;
    case 33: eq1Q_ = value; updateEq(); break;
    case 34: eq2Gain_ = value; updateEq(); break;
    case 35: eq2Freq_ = value; updateEq(); break;
    case 36: eq2Q_ = value; updateEq(); break;
    case 37:
        if ((on ? 1 : 0) != deck3Plays_) {
            // The deck about to take over was not running, so its tape still holds old sound and
            // is cleared before it is heard.
            decks_[on ? 2 : 1].reset();
            deck3Plays_ = on ? 1 : 0;
        }
        break;
    case 38: {
        // Zero is an exact off, which makes the decks skip the hiss; above it the gain runs from
        // -64 to -28 dB.
        const float gain = n == 0.0f ? 0.0f : std::pow(10.0f, (36.0f * n - 64.0f) / 20.0f);
        for (TapeEchoDeck& d : decks_)
            d.noiseGain = gain;
        break;
    }
    default: break;
    }
}

float TapeEchoProcessor::getMeter(int index) {
    // While deck 2 plays, deck 1 stands still and its level would be out of date.
    if (index == 0)
        return deck3Plays_ ? decks_[0].level() : std::max(decks_[0].level(), decks_[1].level());
    if (index == 1)
        return decks_[2].level();
    return -1000.0f;
}

void TapeEchoProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int) {
    mix_ = smooth(mix_, mixTarget_);
    outputGain_ = smooth(outputGain_, outputTarget_);
    // The outputs may be the input blocks: keep the dry signal first.
    float dry[2][32];
    for (int c = 0; c < numInputs_; ++c)
        std::memcpy(dry[c], inputs[c].data, sizeof dry[c]);
    sustain_.process(compressed_, inputs, 0);
    const bool isActive = active != 0;
    // An inactive unit feeds the decks silence but keeps running them, so the echoes ring out.
    const float* in0 = isActive ? compressed_[0].data : silence_.data;
    if (numOutputs_ == 1) {
        decks_[0].processBlock(outputs[0].data, in0, feedback_[0].data, isActive);
    } else {
        float* f1 = feedback_[0].data;
        float* f2 = feedback_[1].data;
        // Mode 1 exchanges the repeats so that they bounce between the sides. Mode 2 gives both
        // the same sum, scaled by 0.55 to hold it near the level of one side.
        if (stereoMode_ == 1) {
            for (int i = 0; i < 32; ++i)
                std::swap(f1[i], f2[i]);
        } else if (stereoMode_ == 2) {
            for (int i = 0; i < 32; ++i)
                f1[i] = f2[i] = 0.55f * (f1[i] + f2[i]);
        }
        decks_[0].processBlock(outputs[0].data, in0, f1, isActive);
        const float* in1 = !isActive ? silence_.data : numInputs_ > 1 ? compressed_[1].data : compressed_[0].data;
        if (deck3Plays_)
            decks_[2].processBlock(outputs[1].data, in1, f2, isActive);
        else
            decks_[1].processBlock(outputs[1].data, in1, f2, isActive, decks_[0].lastWow1, decks_[0].lastWow2);
    }
    // The output gain affects only the echoes. With a mix of 0.5 and unity gain the echoes get
    // about 0.354 and the dry signal 0.5.
    const float wetGain = outputGain_ * mix_ * 0.707f;
    for (int c = 0; c < numOutputs_; ++c) {
        float* out = outputs[c].data;
        tone_[c].processInPlace(out);
        eq_[c][0].processInPlace(out);
        eq_[c][1].processInPlace(out);
        // With a single input, both outputs take their dry signal from it.
        const float* raw = dry[std::min(c, numInputs_ - 1)];
        for (int i = 0; i < 32; ++i)
            out[i] = out[i] * wetGain + raw[i] * (1.0f - mix_);
    }
}
