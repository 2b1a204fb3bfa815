/*
 * Turns the rack equalisers' parameter values into filter designs and runs stereo audio through
 * them. A parameter change stores its field, lets deriveFrom update the output gain where the unit
 * has one, and then asks the design gate for a redesign, which reads the fields afresh and ends
 * with publish. A new sample rate takes the same route through the gate. Processing touches only
 * the bank and the atomic output gain, so sound and design meet at those two points.
 */
#include "EqUnits.h"

#include "ValueConversions.h"

#include <cstring>

namespace {

// Every unit is built at the rate a new unit has.
constexpr int64_t kBuildRate = 44100;

// Runs both channels of a block through one bank, which is told the channel with each sample. The
// gain is fixed for the whole block because callers load it once. A non-zero replace overwrites
// the output and 0 adds to it. Each input sample is read before the same channel's output is
// written, so a channel may be processed in place.
void runBank(EqSectionChain& bank, float gain, float* const* inputs, float* const* outputs, int64_t frames,
             int replace)
{
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            float y;
            bank.processSample(c, &y, inputs[c][i]);
            y *= gain;
            if (replace)
                outputs[c][i] = y;
            else
                outputs[c][i] += y;
        }
}

const char* const kSevenNames[] = {"50Hz", "100Hz", "500Hz", "1Khz", "5Khz", "10Khz", "15Khz", "Q", "Output"};
const char* const kSevenLabels[] = {"dB", "dB", "dB", "dB", "dB", "dB", "dB", " ", "dB"};
const char* const kTwelveNames[] = {"63Hz",   "125Hz",  "250Hz", "400Hz", "630Hz", "1Khz", "1.6Khz",
                                    "2.5Khz", "4Khz",   "6.3Khz", "10Khz", "16Khz", "Q",    "Output"};
const char* const kTwelveLabels[] = {"dB", "dB", "dB", "dB", "dB", "dB", "dB", "dB", "dB", "dB", "dB", "dB", " ", "dB"};

} // namespace

// Negative zero compares equal to 0.0f and is swapped for plain 0.0. Without that, an attenuation
// computed as -20 * 0 would print as "-0.0".
void formatSignedTenths(char* text, float value) { formatUnitText(text, "%.1f", value == 0.0f ? 0.0 : value); }

// --- the common part ---------------------------------------------------------

EqUnit::EqUnit(int type, int numPrograms, const char* const* names, const char* const* labels, const char* product)
    : RackUnit(type, numPrograms), names_(names), labels_(labels), product_(product)
{
}

void EqUnit::setSampleRate(float rate)
{
    EffectUnit::setSampleRate(rate);
    const int64_t r = static_cast<int64_t>(rate);
    // The fraction of the rate is cut off, so 22050.5 designs for 22050, and a rate that ends up
    // at 0 or below falls back to 44100. The store must precede the request, since redesign takes
    // its rate from here.
    designRate_.store(r > 0 ? r : kBuildRate, std::memory_order_relaxed);
    gate_.request([this] { redesign(); });
}

void EqUnit::applyParameter(int index, float value)
{
    // The field has to be stored before the request, because redesign gets no arguments and reads
    // the fields again. The output gain set by deriveFrom reaches processing directly through its
    // atomic, without waiting for a publish.
    storeField(index, value);
    deriveFrom(index, value);
    gate_.request([this] { redesign(); });
}

void EqUnit::getParameterLabel(int index, char* text)
{
    // The tables are held as bare pointers, so they must outlive the unit and have an entry for
    // each index below numParams. Other indices give an empty text.
    copyUnitText(text, index >= 0 && index < numParams ? labels_[index] : "");
}

void EqUnit::getParameterName(int index, char* text)
{
    copyUnitText(text, index >= 0 && index < numParams ? names_[index] : "");
}

bool EqUnit::getProductString(char* text)
{
    copyUnitText(text, product_);
    return true;
}

// --- graphic -----------------------------------------------------------------

GraphicEqUnit::GraphicEqUnit(int type, int bands, float range, int numPrograms, const char* const* names,
                             const char* product)
    : EqUnit(type, numPrograms, names, bands == 12 ? kTwelveLabels : kSevenLabels, product),
      bank_(bands, kBuildRate), range_(range)
{
    // At 0.5 the band formula gives 0 dB for either range, for example 2 * 18 * 0.5 - 18 = 0.
    float flat[kMaxEffectParameters];
    for (float& v : flat)
        v = 0.5f;
    // This stays in the derived constructor: while EqUnit's own constructor runs, bank_ and range_
    // do not exist yet and virtual calls cannot reach the graphic overrides.
    finishConstruction(flat, "Equalizer Reset");
}

GraphicEq7Band::GraphicEq7Band() : GraphicEqUnit(9, 7, 18.0f, 7, kSevenNames, "7-Band Graphic EQ") {}

GraphicEq12Band::GraphicEq12Band() : GraphicEqUnit(10, 12, 16.0f, 1, kTwelveNames, "12-Band Graphic EQ") {}

void GraphicEqUnit::deriveFrom(int index, float value)
{
    // The parameters are ordered bands, Q, output. With seven bands, Q is index 7 and the output
    // level is index 8.
    if (index == bank_.bandCount() + 1)
        outputGain_.store(outputLevelCurve(value), std::memory_order_relaxed);
}

// Rebuilds the whole bank from the fields. The outermost bands are shelves and the ones between
// are set by setBandGain. A field maps linearly onto -range_ .. +range_ dB, so 0.75 with a range
// of 18 gives 36 * 0.75 - 18 = 9 dB. Publishing comes last so that the set goes out with every
// gain in it.
void GraphicEqUnit::redesign()
{
    const int n = bank_.bandCount();
    const float twice = 2.0f * range_;
    auto gainOf = [&](int band) { return twice * field(band) - range_; };
    bank_.setSampleRate(designRate());
    bank_.setQ(field(n));
    bank_.setLowShelfGain(gainOf(0));
    bank_.setHighShelfGain(gainOf(n - 1));
    for (int i = 1; i < n - 1; ++i)
        bank_.setBandGain(i, gainOf(i));
    bank_.publish();
}

// The band formula repeats gainOf in redesign, and the two must change together or the text will
// no longer match the sound.
void GraphicEqUnit::displayText(int index, char* text)
{
    const int n = bank_.bandCount();
    const float x = field(index);
    if (index < n)
        formatSignedTenths(text, 2.0f * range_ * x - range_);
    else if (index == n)
        formatSignedTenths(text, 1.9f * x + 0.1f);
    else
        formatSignedTenths(text, outputGain());
}

void GraphicEqUnit::reset() { bank_.clearHistory(); }

void GraphicEqUnit::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace)
{
    if (frames > 0)
        runBank(bank_, outputGain(), inputs, outputs, frames, replace);
}

// --- parametric --------------------------------------------------------------

namespace {

const char* const kTwoBandNames[] = {"MLF Freq", "MLF Q", "MLF Gain", "MHF Freq", "MHF Q", "MHF Gain", "Output"};
const char* const kTwoBandLabels[] = {"HZ", " ", "dB", "HZ", " ", "dB", "dB"};
// The order must agree with the indices in kThreeBandTable. The middle band has no Q entry, and
// there is no output entry.
const char* const kThreeBandNames[] = {"MLF Freq", "MLF Q",    "MLF Gain", "MF Freq",
                                       "MF Gain",  "MHF Freq", "MHF Q",    "MHF Gain"};
const char* const kThreeBandLabels[] = {"HZ", " ", "dB", "HZ", "dB", "HZ", " ", "dB"};

// The bandwidth in octaves of a "Q" knob: 1.9 at 0, 0.1 at 1.
float bandwidthOf(float x) { return static_cast<float>((1.0 - static_cast<double>(x)) * 1.8 + 0.1); }

} // namespace

ParametricEqUnit::ParametricEqUnit(int type, ParametricEqBank::Variant variant, const Band* bands, int bandCount,
                                   int outputIndex, const char* const* names, const char* const* labels,
                                   const char* product)
    : EqUnit(type, 7, names, labels, product), bank_(variant, kBuildRate), bands_(bands), bandCount_(bandCount),
      outputIndex_(outputIndex)
{
    // At 0.5 every band has a gain of 40 * 0.5 - 20 = 0 dB.
    float flat[kMaxEffectParameters];
    for (float& v : flat)
        v = 0.5f;
    finishConstruction(flat, "3 Band EQ");
}

namespace {

const ParametricEqUnit::Band kTwoBandTable[] = {{0, 1, 2, 30.0f, 6970.0f}, {3, 4, 5, 900.0f, 15100.0f}};
// The last two numbers are lowest and span, so the top frequency is their sum: 30 to 600 Hz, 100
// to 6000 Hz and 900 to 16000 Hz. The -1 gives the middle band its fixed bandwidth.
const ParametricEqUnit::Band kThreeBandTable[] = {
    {0, 1, 2, 30.0f, 570.0f}, {3, -1, 4, 100.0f, 5900.0f}, {5, 6, 7, 900.0f, 15100.0f}};

} // namespace

ParametricEq2Band::ParametricEq2Band()
    : ParametricEqUnit(11, ParametricEqBank::TwoBand, kTwoBandTable, 2, 6, kTwoBandNames, kTwoBandLabels,
                       "2-Band Parametric EQ")
{
}

ParametricEq3Band::ParametricEq3Band()
    : ParametricEqUnit(12, ParametricEqBank::ThreeBand, kThreeBandTable, 3, -1, kThreeBandNames, kThreeBandLabels,
                       "Parametric EQ3")
{
}

void ParametricEqUnit::deriveFrom(int index, float value)
{
    // The three-band unit passes -1 as outputIndex_, which matches no parameter, so its
    // outputGain_ is not set here.
    if (index == outputIndex_)
        outputGain_.store(outputLevelCurve(value), std::memory_order_relaxed);
}

// Maps each band's fields to Hz, octaves and dB through its table row. With fields of 0.5, the
// first of two bands gets 6970 * 0.5 + 30 = 3515 Hz, a bandwidth of 1.0 octave and 0 dB.
void ParametricEqUnit::redesign()
{
    bank_.setSampleRate(designRate());
    // Two bands run as peaks 0 and 2, three as peaks 0, 1 and 2.
    for (int b = 0; b < bandCount_; ++b) {
        const Band& band = bands_[b];
        const float frequency = band.span * field(band.frequencyIndex) + band.lowest;
        const float bandwidth = band.bandwidthIndex >= 0 ? bandwidthOf(field(band.bandwidthIndex)) : 1.0f;
        const float gain = 40.0f * field(band.gainIndex) - 20.0f;
        const int peak = bandCount_ == 2 ? 2 * b : b;
        bank_.setBand(6, peak, gain, frequency, bandwidth);
    }
    bank_.publish();
}

void ParametricEqUnit::displayText(int index, char* text)
{
    const float x = field(index);
    if (index == outputIndex_) {
        formatUnitText(text, "%.1f", outputGain_.load(std::memory_order_relaxed));
        return;
    }
    // These formulas mirror redesign and have to follow any change there. A bandwidthIndex of -1
    // equals no real index, so the fixed bandwidth is never shown.
    for (int b = 0; b < bandCount_; ++b) {
        const Band& band = bands_[b];
        if (index == band.frequencyIndex)
            formatUnitText(text, "%.1f", band.span * x + band.lowest);
        else if (index == band.bandwidthIndex)
            formatUnitText(text, "%.1f", 1.8f * (1.0f - x) + 0.1f);
        else if (index == band.gainIndex)
            formatUnitText(text, "%.1f", 40.0f * x - 20.0f);
    }
}

void ParametricEqUnit::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace)
{
    // Without an output parameter the gain is 1, because outputGain_ still holds its initial 0
    // there and would silence the unit.
    if (frames > 0)
        runBank(bank_, outputIndex_ >= 0 ? outputGain_.load(std::memory_order_relaxed) : 1.0f, inputs, outputs,
                frames, replace);
}

// --- vintage two-band ----------------------------------------------------------

namespace {

const char* const kVintageNames[] = {"Lo Boost",  "Lo Freq", "LoAtten",  "Hi Boost",
                                     "Bandwidth", "Hi Freq", "Hi Atten", "Hi Atten Freq"};
const char* const kVintageLabels[] = {"dB", "Hz", "dB", "dB", " ", "Hz", "dB", "Hz"};

} // namespace

VintageEq2Band::VintageEq2Band()
    : EqUnit(7, 7, kVintageNames, kVintageLabels, "Vintage 2-Band EQ"), filter_(kBuildRate)
{
    // The frequency choices are stored as the values that select them:
    // 100 Hz (choice 5) and 12000 Hz (choice 6).
    const float program0[] = {0, indexToParameterValue(5), 0, 0, 0.5f, indexToParameterValue(6), 0, 0.5f};
    finishConstruction(program0, "Equalizer Reset");
}

// Replaces a frequency value by the centre of its slot before the common path stores it and
// redesigns. Other parameters pass through unchanged.
void VintageEq2Band::applyParameter(int index, float value)
{
    if (index == 1 || index == 5) {
        // The field holds the centre of the chosen slot, from which the
        // filter takes the choice back.
        // A choice beyond the table leaves the frequency as it was, and the
        // choice in force is what the parameter answers.
        const int i = parameterValueToIndex(value);
        std::atomic<int>& choice = index == 1 ? lowChoice_ : highChoice_;
        const int entries = index == 1 ? 7 : 10;
        const int current = choice.load(std::memory_order_relaxed);
        // A choice outside the table is refused only while a valid one is in force. With none yet,
        // as at -1, whatever index arrives is stored.
        if ((i >= 0 && i < entries) || current < 0 || current >= entries)
            choice.store(i, std::memory_order_relaxed);
        // The centre lies half a slot from either edge, which leaves room for rounding. Low choice
        // 5 of seven gives 5/7 + 1/14, about 0.786, and high choice 6 of ten gives 0.65.
        value = index == 1 ? static_cast<float>(i * (1.0 / 7.0) + 1.0 / 14.0) : static_cast<float>(i * 0.1 + 0.05);
    }
    EqUnit::applyParameter(index, value);
}

// After applyParameter, fields 1 and 5 hold slot centres rather than the values that were set, so
// these two are answered from the stored choices.
float VintageEq2Band::readParameter(int index)
{
    if (index == 1)
        return indexToParameterValue(lowChoice_.load(std::memory_order_relaxed));
    if (index == 5)
        return indexToParameterValue(highChoice_.load(std::memory_order_relaxed));
    return field(index);
}

// The filter receives the fields unscaled, with slot centres for the two chosen frequencies. Each
// frequency is set before the boost or cut that belongs to it, and publish follows the last
// setter.
void VintageEq2Band::redesign()
{
    filter_.setSampleRate(designRate());
    filter_.setLowFrequency(field(1));
    filter_.setLowBoost(field(0));
    filter_.setLowAtten(field(2));
    filter_.setHighFrequency(field(5));
    filter_.setBandwidth(field(4));
    filter_.setHighBoost(field(3));
    filter_.setHighAttenFrequency(field(7));
    filter_.setHighAtten(field(6));
    filter_.publish();
}

void VintageEq2Band::displayText(int index, char* text)
{
    const float x = field(index);
    switch (index) {
    case 0:
    case 3: formatSignedTenths(text, 20.0f * x); break;
    case 2:
    case 6: formatSignedTenths(text, -20.0f * x); break;
    case 1:
        // The text starts from the choice in force, not from the field, and also hands over the
        // filter's present frequency.
        formatSignedTenths(text, VintageEq2BandFilter::lowFrequencyOf(lowChoice_.load(), filter_.getLowFrequency()));
        break;
    case 4: formatSignedTenths(text, x); break;
    case 5:
        formatSignedTenths(text, VintageEq2BandFilter::highFrequencyOf(highChoice_.load(), filter_.getHighFrequency()));
        break;
    // Spans 5000 to 18000 Hz; a field of 0.5 reads 11500.0.
    case 7: formatSignedTenths(text, 13000.0f * x + 5000.0f); break;
    default: text[0] = '\0'; break;
    }
}

void VintageEq2Band::reset() { filter_.clearHistory(); }

// This unit has no output level, so the bank runs at a gain of 1.
void VintageEq2Band::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace)
{
    if (frames > 0)
        runBank(filter_, 1.0f, inputs, outputs, frames, replace);
}
