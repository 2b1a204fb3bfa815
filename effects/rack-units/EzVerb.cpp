/*
 * A stereo reverb in which each channel passes through its own pre-delay, a tank of combs and
 * allpasses, a lowpass and a highpass, and is then mixed with the dry signal. Setting a parameter
 * only stores the value and marks it pending. The marks are worked off at the start of a block or
 * in a reset, and that is where feedback, delay and filter corners follow the new values. A
 * changed sample rate replaces both tanks, whose delay lengths depend on it.
 */
#include "EzVerb.h"

#include "ValueText.h"

#include "EchoReverbParts.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

using echoparts::clampUnit;
using echoparts::copyText;

namespace {

// Delay lengths in samples at 44100 Hz. Each right length is its left counterpart plus 23, so the
// two tails differ even when both channels carry the same input.
const int kLeftCombs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
const int kLeftAllpasses[4] = {225, 341, 441, 556};
const int kRightCombs[8] = {1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640};
const int kRightAllpasses[4] = {248, 364, 464, 579};

const char* const kNames[6] = {"Mix", "Time", "Predelay", "Hi Freq Damp", "Low Freq Damp", "Level"};
const float kConstructionValues[6] = {0.7f, 0.2f, 0.2f, 0.2f, 0.1f, 0.75f};

// Values this small are flushed because arithmetic on denormals is very slow on many processors,
// and a decaying tail would otherwise run into them.
bool zeroOrDenormal(float v) { return std::fabs(v) < FLT_MIN; }

// At 88200 Hz a length of 1116 becomes 2232. The floor of 1 keeps every buffer non-empty, as
// process reads an element before it checks the index.
int scaled(int length, float rate) { return std::max(1, static_cast<int>(std::lround(length * (rate / 44100.0)))); }

// Both cubes are scaled by 20000 and raised by 10 to give a corner in Hz. High damping moves the
// lowpass from 20010 Hz at 0 down to about 286 Hz at 1, and low damping moves the highpass from 10
// Hz up to about 6580 Hz.
double highDampCube(float v) { return std::pow(1.0 - 0.76 * v, 3.0); }
double lowDampCube(float v) { return std::pow(0.69 * v, 3.0); }

} // namespace

// --- the tank ---------------------------------------------------------------------------

EzVerbTank::EzVerbTank(const int* combLengths, const int* allpassLengths, float rate)
{
    for (int i = 0; i < 8; ++i) {
        combs_[i].length = scaled(combLengths[i], rate);
        combs_[i].buffer.reset(new float[combs_[i].length]());
    }
    for (int i = 0; i < 4; ++i) {
        allpasses_[i].length = scaled(allpassLengths[i], rate);
        allpasses_[i].buffer.reset(new float[allpasses_[i].length]());
    }
}

void EzVerbTank::setFeedback(float feedback)
{
    for (Comb& c : combs_)
        c.feedback = feedback;
}

// The combs run in parallel on the same input and their delayed samples are summed, then the sum
// goes through the allpasses in series. Input therefore reaches the output only after a comb's
// full length.
float EzVerbTank::process(float x)
{
    float sum = 0.0f;
    for (Comb& c : combs_) {
        float a = c.buffer[c.index];
        if (zeroOrDenormal(a))
            a = 0.0f;
        if (zeroOrDenormal(c.store))
            c.store = 0.0f;
        // A one-pole lowpass inside the loop, so each pass around the comb loses more treble. The
        // sum takes the unfiltered sample a.
        c.store = c.damp2 * a + c.damp1 * c.store;
        c.buffer[c.index] = c.feedback * c.store + c.inputGain * x;
        if (++c.index >= c.length)
            c.index = 0;
        sum += a;
    }
    float u = sum;
    for (Allpass& p : allpasses_) {
        float a = p.buffer[p.index];
        if (zeroOrDenormal(a))
            a = 0.0f;
        // The buffer must take the incoming u before the next line overwrites u with this stage's
        // output.
        p.buffer[p.index] = p.g * a + u;
        u = p.oneMinusGSquared * a - p.g * u;
        if (++p.index >= p.length)
            p.index = 0;
    }
    return u;
}

// The indices stay where they are, since a buffer of zeros reads the same from any position.
void EzVerbTank::clear()
{
    for (Comb& c : combs_) {
        std::fill(c.buffer.get(), c.buffer.get() + c.length, 0.0f);
        c.store = 0.0f;
    }
    for (Allpass& p : allpasses_)
        std::fill(p.buffer.get(), p.buffer.get() + p.length, 0.0f);
}

// --- the filters and glides ----------------------------------------------------------

void EzVerb::DampingFilter::tune(float hz)
{
    // The corner is kept so that a new sample rate can tune the filter again. The rate must be set
    // before this call because the formula divides by it. The cap on f takes hold at high corners:
    // 20010 Hz at 44100 would give about 1.31 and is held at 0.9.
    corner = hz;
    f = std::min(0.9, 2.0 * std::sin(M_PI * hz / (2.0 * rate)));
    k = std::min(0.90455484, 2.0 / f - f / 2.0);
}

// Steps a state-variable filter twice for each input sample and returns the average of both steps.
// The tiny offset keeps the state from decaying into denormals during silence. Every call advances
// the state, so one instance can serve only one signal.
void EzVerb::DampingFilter::run(float x, float& low, float& high)
{
    const double in = static_cast<double>(x) + 1e-24;
    const double lp1 = lp + f * bp;
    const double hp1 = in - k * bp - lp1;
    const double bp1 = bp + f * hp1;
    const double lp2 = lp1 + f * bp1;
    const double hp2 = in - k * bp1 - lp2;
    lp = lp2;
    bp = bp1 + f * hp2;
    low = static_cast<float>((lp1 + lp2) / 2.0 + 1e-24);
    high = static_cast<float>((hp1 + hp2) / 2.0);
}

float EzVerb::DampingFilter::lowpass(float x)
{
    float low, high;
    run(x, low, high);
    return low;
}

float EzVerb::DampingFilter::highpass(float x)
{
    float low, high;
    run(x, low, high);
    return high;
}

void EzVerb::DampingFilter::resetIfInvalid()
{
    // isnormal is false for NaN, infinity and denormals, and also for zero, which is why zero is
    // let through first. Both states are cleared together because each feeds the other.
    if ((lp != 0.0 && !std::isnormal(lp)) || (bp != 0.0 && !std::isnormal(bp)))
        lp = bp = 0.0;
}

// --- the unit ---------------------------------------------------------------------------

EzVerb::EzVerb() : EffectUnit(1, 6)
{
    for (PreDelay& p : preDelays_)
        p.line.reset(new float[kPreDelayLength]());
    // The tanks must exist before settings are applied, as apply sets their feedback through these
    // pointers.
    buildTanks();
    setTailKind(1);
    for (int i = 0; i < 6; ++i)
        values_[i].store(0.0f, std::memory_order_relaxed);
    for (DampingFilter* f : {&lowPass_[0], &lowPass_[1], &highPass_[0], &highPass_[1]}) {
        f->rate = 44100.0f;
        f->tune(1000.0f);
        f->k = 2.0;
    }
    for (int i = 0; i < 6; ++i)
        setParameter(i, kConstructionValues[i]);
    applyPendingSettings();
    for (DampingFilter* f : {&lowPass_[0], &lowPass_[1], &highPass_[0], &highPass_[1]}) {
        f->rate = sampleRate;
        f->lp = f->bp = 0.0;
    }
}

EzVerb::~EzVerb() = default;

void EzVerb::buildTanks()
{
    left_ = std::make_unique<EzVerbTank>(kLeftCombs, kLeftAllpasses, sampleRate);
    right_ = std::make_unique<EzVerbTank>(kRightCombs, kRightAllpasses, sampleRate);
}

void EzVerb::setSampleRate(float rate)
{
    // Written as a negation so that NaN is turned away along with zero and negative rates.
    if (!(rate > 0.0f))
        return;
    const bool changed = rate != sampleRate;
    EffectUnit::setSampleRate(rate);
    if (changed) {
        // Both tanks always get the same feedback, so the left one's value is enough to carry over
        // to the new pair.
        const float feedback = left_->feedback();
        buildTanks();
        left_->setFeedback(feedback);
        right_->setFeedback(feedback);
        // The pre-delay and the damping corners follow the new rate.
        for (int c = 0; c < 2; ++c) {
            lowPass_[c].rate = highPass_[c].rate = rate;
            lowPass_[c].tune(lowPass_[c].corner);
            highPass_[c].tune(highPass_[c].corner);
        }
        // The pre-delay is held in samples, so parameter 2 is due again although its value is the
        // same: 0.2 means about 882 samples at 44100 Hz and 1764 at 88200. The reset below works
        // it off.
        pending_.forget(2);
        pending_.mark(2);
    }
    reset();
}

void EzVerb::setParameter(int index, float value)
{
    if (index < 0 || index > 5)
        return;
    // Values outside 0..1 (or not numbers) are taken at the nearest end.
    const float v = clampUnit(value);
    // Time stops at 0.98, which keeps the feedback at 0.8 + 0.2 * 0.98 = 0.996. Below 1 the tail
    // still dies away. The value is stored before it is marked, since the drain reads it back.
    values_[index].store(index == 1 ? std::min(0.98f, v) : v, std::memory_order_relaxed);
    pending_.mark(index);
}

float EzVerb::getParameter(int index)
{
    return index >= 0 && index <= 5 ? values_[index].load(std::memory_order_relaxed) : 0.0f;
}

// Mix and level have no case here because processChannels reads them itself for each block.
void EzVerb::apply(int index)
{
    const float v = getParameter(index);
    switch (index) {
    case 1:
        left_->setFeedback(0.8f + 0.2f * v);
        right_->setFeedback(0.8f + 0.2f * v);
        break;
    case 2:
        // The full setting is a tenth of a second, and the upper limit is the oldest sample the
        // ring can still hold.
        preDelaySamples_ = std::min(kPreDelayLength - 1, std::max(0, static_cast<int>(sampleRate * 0.1f * v)));
        break;
    case 3:
        for (DampingFilter& f : lowPass_)
            f.tune(static_cast<float>(highDampCube(v) * 20000.0 + 10.0));
        break;
    case 4:
        for (DampingFilter& f : highPass_)
            f.tune(static_cast<float>(lowDampCube(v) * 20000.0 + 10.0));
        break;
    default: break;
    }
}

void EzVerb::applyPendingSettings()
{
    pending_.drain([this](int index) { return getParameter(index); }, [this](int index, float) { apply(index); });
}

void EzVerb::reset()
{
    // Pending settings come first, so that the cleared unit starts with the current ones.
    applyPendingSettings();
    left_->clear();
    right_->clear();
    for (DampingFilter* f : {&lowPass_[0], &lowPass_[1], &highPass_[0], &highPass_[1]}) {
        f->rate = sampleRate;
        f->lp = f->bp = 0.0;
    }
    // Setting the count to 0 silences the old contents without wiping the line.
    for (PreDelay& p : preDelays_)
        p.written = 0;
}

void EzVerb::processChannels(float* const* inputs, float* const* outputs, int frames)
{
    if (frames <= 0)
        return;
    applyPendingSettings();
    // The default level of 0.75 comes out as a gain of 1, and the full setting as about 1.33.
    const float level = getParameter(5) * 1.3333333333333333f;
    const float mix = getParameter(0);
    wet_.aim(mix);
    dry_.aim(1.0f - mix);
    EzVerbTank* tanks[2] = {left_.get(), right_.get()};
    for (int i = 0; i < frames; ++i) {
        wet_.advance();
        dry_.advance();
        // Both inputs are copied before either output is written, so the output buffers may be the
        // input buffers, even crosswise.
        float in[2] = {inputs[0][i], inputs[1][i]};
        for (int c = 0; c < 2; ++c) {
            PreDelay& p = preDelays_[c];
            if (++p.position >= kPreDelayLength)
                p.position = 0;
            p.line[p.position] = std::fabs(in[c]) <= 1.1754944e-38f ? 0.0f : in[c];
            if (p.written < kPreDelayLength)
                ++p.written;
            // A delay of 0 reads the sample just stored. At position 3 a delay of 5 gives -2,
            // which wraps round to the end of the ring.
            int from = p.position - preDelaySamples_;
            if (from < 0)
                from += kPreDelayLength;
            // A sample written before the last reset reads as silence.
            const float delayed = preDelaySamples_ < p.written ? p.line[from] : 0.0f;
            const float wet = highPass_[c].highpass(lowPass_[c].lowpass(tanks[c]->process(delayed)));
            outputs[c][i] = (in[c] * dry_.current + wet * wet_.current) * level;
        }
    }
    // A NaN in the recursive state would never leave by itself, so each block ends with this check
    // and the next one starts from a usable state.
    for (DampingFilter* f : {&lowPass_[0], &lowPass_[1], &highPass_[0], &highPass_[1]})
        f->resetIfInvalid();
}

void EzVerb::getParameterDisplay(int index, char* text, float)
{
    // Written before the index check so that a bad index leaves an empty text.
    text[0] = '\0';
    if (index < 0 || index > 5)
        return;
    const float v = getParameter(index);
    switch (index) {
    case 1: std::snprintf(text, kEffectTextSize, "%f ", v); break;
    case 2: std::snprintf(text, kEffectTextSize, "%.1f ms", v * 100.0); break;
    // Shows the cube itself, not the corner in Hz: a setting of 0.2 stands for about 0.610.
    case 3: formatFixedDecimals(text, 3, static_cast<float>(highDampCube(v))); break;
    case 4: formatFixedDecimals(text, 3, static_cast<float>(lowDampCube(v))); break;
    default: std::snprintf(text, kEffectTextSize, "%f", v); break;
    }
}

void EzVerb::getParameterLabel(int, char* text) { text[0] = '\0'; }

void EzVerb::getParameterName(int index, char* text) { copyText(text, index >= 0 && index <= 5 ? kNames[index] : ""); }

int EzVerb::getEffectName(char* text)
{
    copyText(text, "EZ-Verb");
    return 1;
}

void EzVerb::setProgramName(const char* text)
{
    if (!text)
        return;
    // strncpy leaves no terminator when the name fills the space, so the last byte is set by hand
    // and longer names are cut.
    std::strncpy(programName_, text, sizeof programName_ - 1);
    programName_[sizeof programName_ - 1] = '\0';
}

void EzVerb::getProgramName(char* text) { copyText(text, programName_); }

void EzVerb::getVendorString(char* text) { copyText(text, "Quillmont"); }

bool EzVerb::getProductString(char* text)
{
    copyText(text, "EZ-Verb");
    return true;
}
