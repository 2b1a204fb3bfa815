/*
 * Designs equaliser biquads from frequency, gain and width, and runs them in a chain, sample by
 * sample. A bank's setter writes raw coefficients into a design record and normalises them;
 * publish() then copies the whole set over, and processSample picks it up and filters through the
 * sections in order. No setter publishes by itself, so a change stays unheard until publish() is
 * called. Frequency setters of the vintage two-band filter only store their value, so the matching
 * gain setter has to run after them.
 */
#include "EqSections.h"

#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Half the natural logarithm of 2, which converts a bandwidth in octaves. With one octave at a low
// frequency, sinh(0.3466) is 0.3536, so alpha is about that of a Q of 1.414.
constexpr double kHalfLn2 = 0.34657359027997264;

// Negative rates fall back too, so the division in anglesFor never meets zero.
int64_t designRate(int64_t rate) { return rate > 0 ? rate : 44100; }

// Dividing by a0 once here spares the audio step a division. The raw values stay as they were, so
// normalising again gives the same result; a0 must not be zero.
void normalise(EqSection& s)
{
    s.nb0 = s.b0 / s.a0;
    s.nb1 = s.b1 / s.a0;
    s.nb2 = s.b2 / s.a0;
    s.na1 = s.a1 / s.a0;
    s.na2 = s.a2 / s.a0;
}

void setRaw(EqSection& s, double b0, double b1, double b2, double a0, double a1, double a2)
{
    s.b0 = b0;
    s.b1 = b1;
    s.b2 = b2;
    s.a0 = a0;
    s.a1 = a1;
    s.a2 = a2;
}

struct Angles {
    double A, w, s, c;
};

Angles anglesFor(float frequency, float gainDb, int64_t sampleRate)
{
    Angles g;
    // The divisor is 40, not 20, because A is the square root of the linear gain: the peak and
    // shelf formulas apply it twice. At 20 dB A is 3.162, and A * A gives the factor 10.
    g.A = std::pow(10.0, static_cast<double>(gainDb) / 40.0);
    g.w = kTwoPi * static_cast<double>(frequency) / static_cast<double>(designRate(sampleRate));
    g.s = std::sin(g.w);
    g.c = std::cos(g.w);
    return g;
}

// The cookbook shelves of slope 1.
void lowShelf(EqSection& s, const Angles& g)
{
    const double A = g.A, c = g.c;
    // The radicand simplifies to 2A, so gamma is sin(w) * sqrt(2A).
    const double gamma = g.s * std::sqrt(A * A + 1.0 - (A - 1.0) * (A - 1.0));
    setRaw(s, A * ((A + 1) - (A - 1) * c + gamma), 2 * A * ((A - 1) - (A + 1) * c),
           A * ((A + 1) - (A - 1) * c - gamma), (A + 1) + (A - 1) * c + gamma, -2 * ((A - 1) + (A + 1) * c),
           (A + 1) + (A - 1) * c - gamma);
}

// The low shelf with the sign of every cosine term turned and the middle coefficients negated to
// match. Low frequencies pass at unity and the top of the band reaches A * A.
void highShelf(EqSection& s, const Angles& g)
{
    const double A = g.A, c = g.c;
    const double gamma = g.s * std::sqrt(A * A + 1.0 - (A - 1.0) * (A - 1.0));
    setRaw(s, A * ((A + 1) + (A - 1) * c + gamma), -2 * A * ((A - 1) + (A + 1) * c),
           A * ((A + 1) + (A - 1) * c - gamma), (A + 1) - (A - 1) * c + gamma, 2 * ((A - 1) - (A + 1) * c),
           (A + 1) - (A - 1) * c - gamma);
}

// At the centre frequency the response is (alpha * A) / (alpha / A), which is A * A. At 0 dB A is
// 1, numerator and denominator are equal, and the section passes its input unchanged.
void peak(EqSection& s, const Angles& g, double alpha)
{
    setRaw(s, 1 + alpha * g.A, -2 * g.c, 1 - alpha * g.A, 1 + alpha / g.A, -2 * g.c, 1 - alpha / g.A);
}

} // namespace

void EqSection::clearHistory()
{
    for (int c = 0; c < 2; ++c)
        x[c] = x1[c] = x2[c] = y[c] = y1[c] = y2[c] = 0.0;
}

float tickSection(int channel, EqSection& s, float input)
{
    const int c = channel;
    s.x[c] = input;
    const double sum = s.nb0 * s.x[c] + s.nb1 * s.x1[c] + s.nb2 * s.x2[c] - s.na1 * s.y1[c] - s.na2 * s.y2[c];
    const float out = static_cast<float>(sum);
    s.y[c] = out;
    // The older slot is filled first in both delays; the other way round, both slots would end up
    // holding the newest value.
    s.y2[c] = s.y1[c];
    s.y1[c] = out;
    s.x2[c] = s.x1[c];
    s.x1[c] = s.x[c];
    return out;
}

void designShelfPeak(EqSection& s, int type, float frequency, float gainDb, float q, int64_t sampleRate)
{
    const Angles g = anglesFor(frequency, gainDb, sampleRate);
    switch (type) {
    case 0: peak(s, g, g.s / (2.0 * q)); break;
    case 1: lowShelf(s, g); break;
    case 2: highShelf(s, g); break;
    default: break;
    }
    normalise(s);
}

void designMultiType(EqSection& s, int type, float frequency, float gainDb, float q, int64_t sampleRate,
                     bool bandwidthForm)
{
    const Angles g = anglesFor(frequency, gainDb, sampleRate);
    double alpha;
    if (bandwidthForm)
        // At 0 Hz w/s is 0/0; its limit makes alpha 0 (a unity section).
        alpha = g.s == 0.0 ? 0.0 : g.s * std::sinh(kHalfLn2 * q * g.w / g.s);
    else
        alpha = g.s / (2.0 * q);
    const double c = g.c;
    switch (type) {
    // Cases 1 to 5 never read g.A, so the gain argument does not affect them.
    case 1: setRaw(s, (1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha); break;
    case 2: setRaw(s, (1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha); break;
    case 3: setRaw(s, alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha); break;
    // The numerator is the denominator in reverse order, which leaves every level alone and
    // changes only the phase.
    case 4: setRaw(s, 1 - alpha, -2 * c, 1 + alpha, 1 + alpha, -2 * c, 1 - alpha); break;
    case 5: setRaw(s, 1, -2 * c, 1, 1 + alpha, -2 * c, 1 - alpha); break;
    case 6: peak(s, g, alpha); break;
    case 7: lowShelf(s, g); break;
    case 8: highShelf(s, g); break;
    default: break;
    }
    normalise(s);
}

float outputLevelCurve(float x)
{
    if (x < 0.5f)
        return 2.0f * x;
    // Both branches meet at 1 when x is 0.5, so the level does not jump there. At 0.75 this gives
    // 1 + 0.25 * 24 * 0.5625 = 4.375.
    if (x > 0.5f)
        return 1.0f + (x - 0.5f) * 24.0f * (x * x);
    return 1.0f;
}

// --- the section chain -------------------------------------------------------

EqSectionChain::EqSectionChain(int sections, int64_t sampleRate)
    : sections_(sections), sampleRate_(designRate(sampleRate))
{
    // An unset section is unity; gains 0 dB skip it anyway.
    for (EqSection& s : design_) {
        setRaw(s, 1, 0, 0, 1, 0, 0);
        normalise(s);
    }
    // Publishing and taking at once gives the live sections valid unity coefficients before the
    // first sample.
    publish();
    take();
}

// Processing reads the order directly, not through the published set, so the banks call this only
// while being constructed. Count must not exceed kMaxSections, and each entry must be below the
// chain's section count, since publish() copies no further.
void EqSectionChain::setOrder(const int* sections, int count)
{
    orderCount_ = count;
    for (int i = 0; i < count; ++i)
        order_[i] = sections[i];
}

// Every section is written, not just the changed one, so the set is complete whatever it held
// before. The gain travels with its coefficients because it decides whether they are used.
void EqSectionChain::publish()
{
    Set& set = published_.back();
    for (int i = 0; i < sections_; ++i) {
        const EqSection& s = design_[i];
        set.sections[i] = {s.nb0, s.nb1, s.nb2, s.na1, s.na2, gain_[i]};
    }
    published_.publish();
}

// Only normalised coefficients and gains are copied; the histories in live_ stay, so the filters
// run on without a restart.
void EqSectionChain::take()
{
    if (!published_.fetch())
        return;
    const Set& set = published_.front();
    for (int i = 0; i < sections_; ++i) {
        const EqCoefficients& k = set.sections[i];
        EqSection& s = live_[i];
        s.nb0 = k.nb0;
        s.nb1 = k.nb1;
        s.nb2 = k.nb2;
        s.na1 = k.na1;
        s.na2 = k.na2;
        liveGain_[i] = k.gainDb;
    }
}

void EqSectionChain::processSample(int channel, float* output, float input)
{
    take();
    // The tiny offset keeps silent input from letting the recursion decay into very slow denormal
    // numbers. It vanishes in rounding at ordinary signal levels.
    float x = input + 1e-24f;
    for (int k = 0; k < orderCount_; ++k) {
        const int i = order_[k];
        // A skipped section's history stands still, so it resumes from its old samples once its
        // gain leaves 0 dB.
        if (liveGain_[i] != 0.0f)
            x = tickSection(channel, live_[i], x);
    }
    *output = x;
}

void EqSectionChain::clearHistory()
{
    for (EqSection& s : live_)
        s.clearHistory();
}

// --- graphic -----------------------------------------------------------------

namespace {

const float kSevenBands[7] = {50, 100, 500, 1000, 5000, 10000, 15000};
const float kTwelveBands[12] = {63, 125, 250, 400, 630, 1000, 1600, 2500, 4000, 6300, 10000, 16000};
const int kInOrder[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

} // namespace

// Any count other than 12 becomes 7. Only frequencies are stored here; a band stays at unity until
// its gain is set.
GraphicEqBank::GraphicEqBank(int bands, int64_t sampleRate)
    : EqSectionChain(bands == 12 ? 12 : 7, sampleRate), bands_(bands == 12 ? 12 : 7)
{
    const float* frequencies = bands_ == 12 ? kTwelveBands : kSevenBands;
    for (int i = 0; i < bands_; ++i)
        design(i).frequency = frequencies[i];
    setOrder(kInOrder, bands_);
}

void GraphicEqBank::designSection(int type, int band, float frequency, float gainDb, float q)
{
    designShelfPeak(design(band), type, frequency, gainDb, q, sampleRate());
}

void GraphicEqBank::setLowShelfGain(float gainDb)
{
    setGain(0, gainDb);
    designSection(1, 0, static_cast<float>(designed(0).frequency), gainDb, q_);
}

void GraphicEqBank::setHighShelfGain(float gainDb)
{
    const int last = bands_ - 1;
    setGain(last, gainDb);
    designSection(2, last, static_cast<float>(designed(last).frequency), gainDb, q_);
}

void GraphicEqBank::setBandGain(int band, float gainDb)
{
    // This guards the array only. Callers keep to the inner bands, as a peak designed on either
    // end would replace its shelf.
    if (band < 0 || band >= bands_)
        return;
    setGain(band, gainDb);
    designSection(0, band, static_cast<float>(designed(band).frequency), gainDb, q_);
}

// --- parametric --------------------------------------------------------------

ParametricEqBank::ParametricEqBank(Variant variant, int64_t sampleRate)
    : EqSectionChain(10, sampleRate), variant_(variant)
{
    for (int i = 0; i < 10; ++i)
        design(i).frequency = 0.0;
    static const int kThree[] = {Peak0, Peak1, Peak2};
    static const int kTwo[] = {Peak0, Peak2};
    static const int kVintage[] = {LowShelf, Peak0, HighShelf};
    // The order alone decides which of the ten sections a variant runs: TwoBand goes from Peak0
    // straight to Peak2.
    switch (variant_) {
    case ThreeBand: setOrder(kThree, 3); break;
    case TwoBand: setOrder(kTwo, 2); break;
    case Vintage: setOrder(kVintage, 3); break;
    }
}

void ParametricEqBank::designSection(int type, int section, float frequency, float gainDb, float q)
{
    designMultiType(design(section), type, frequency, gainDb, q, sampleRate(), variant_ != Vintage);
}

void ParametricEqBank::setBand(int kind, int index, float gainDb, float frequency, float q)
{
    // Maps a kind to its section, because kinds 3 and 4 are band-pass then all-pass while the
    // Section enum lists them the other way round.
    static const int kFilterSections[6] = {0, LowPass, HighPass, BandPass, AllPass, Notch};
    if (kind == 0) {
        // For this kind gainDb carries the mix, which must lie in 0..1 for both roots to exist.
        // The squares of dry and wet add up to 1: a mix of 0.5 gives about 0.707 for each.
        mix_ = gainDb;
        dry_ = std::sqrt(1.0f - mix_);
        wet_ = std::sqrt(mix_);
    } else if (kind >= 1 && kind <= 5) {
        if (variant_ == Vintage)
            return;
        const int section = kFilterSections[kind];
        design(section).frequency = frequency;
        designSection(kind, section, frequency, 0.0f, q);
    } else if (kind == 6) {
        if (index < 0 || index > 2)
            return;
        const int section = Peak0 + index;
        setGain(section, gainDb);
        design(section).frequency = frequency;
        designSection(6, section, frequency, gainDb, variant_ == Vintage ? 1.0f : q);
    } else if (kind == 7 || kind == 8) {
        const int section = kind == 7 ? LowShelf : HighShelf;
        setGain(section, gainDb);
        design(section).frequency = frequency;
        designSection(kind, section, frequency, gainDb, 1.0f);
    }
}

// --- vintage two-band ----------------------------------------------------------

namespace {

const float kLowTable[7] = {20, 30, 50, 60, 75, 100, 200};
const float kHighTable[10] = {2000, 3000, 4000, 5000, 8000, 10000, 12000, 14000, 16000, 18000};

} // namespace

VintageEq2BandFilter::VintageEq2BandFilter(int64_t sampleRate) : EqSectionChain(4, sampleRate)
{
    static const int kOrder[] = {LowBoost, LowAtten, HighBoost, HighAtten};
    setOrder(kOrder, 4);
    for (int i = 0; i < 4; ++i)
        design(i).frequency = 0.0;
}

float VintageEq2BandFilter::lowFrequencyOf(int choice, float otherwise)
{
    return choice >= 0 && choice < 7 ? kLowTable[choice] : otherwise;
}

float VintageEq2BandFilter::highFrequencyOf(int choice, float otherwise)
{
    return choice >= 0 && choice < 10 ? kHighTable[choice] : otherwise;
}

float VintageEq2BandFilter::lowGainRange(double frequency)
{
    // Exact comparison works because 20 and 30 come straight from kLowTable and are represented
    // exactly.
    if (frequency == 20.0)
        return 40.0f;
    if (frequency == 30.0)
        return 30.0f;
    return 20.0f;
}

void VintageEq2BandFilter::designSection(int type, int section, float frequency, float gainDb, float q)
{
    designShelfPeak(design(section), type, frequency, gainDb, q, sampleRate());
}

void VintageEq2BandFilter::setLowFrequency(float x)
{
    const int i = static_cast<int>(7.0f * x);
    // The separate test of x is needed because the cast truncates towards zero: -0.1 would give
    // index 0. An x of 0.5 gives 3, or 60 Hz, while 1.0 gives 7 and is rejected.
    if (i < 0 || i > 6 || !(x >= 0.0f))
        return;
    design(LowBoost).frequency = kLowTable[i];
    design(LowAtten).frequency = kLowTable[i];
    lowFrequency_.store(kLowTable[i], std::memory_order_relaxed);
}

void VintageEq2BandFilter::setHighFrequency(float x)
{
    const int i = static_cast<int>(10.0f * x);
    if (i < 0 || i > 9 || !(x >= 0.0f))
        return;
    design(HighBoost).frequency = kHighTable[i];
    highFrequency_.store(kHighTable[i], std::memory_order_relaxed);
}

// Call after setLowFrequency, since the frequency sets both the centre and the gain range: at 30
// Hz an x of 0.5 means 15 dB, at 60 Hz only 10 dB.
void VintageEq2BandFilter::setLowBoost(float x)
{
    const double f = designed(LowBoost).frequency;
    const float gain = lowGainRange(f) * x;
    setGain(LowBoost, gain);
    designSection(0, LowBoost, static_cast<float>(f), gain, 1.0f);
}

void VintageEq2BandFilter::setLowAtten(float x)
{
    const double f = designed(LowAtten).frequency;
    const float gain = -lowGainRange(f) * x;
    setGain(LowAtten, gain);
    designSection(1, LowAtten, static_cast<float>(f), gain, 1.0f);
}

// Uses the stored frequency and Q, so setHighFrequency and setBandwidth take effect only when this
// runs after them.
void VintageEq2BandFilter::setHighBoost(float x)
{
    const float gain = 20.0f * x;
    setGain(HighBoost, gain);
    designSection(0, HighBoost, static_cast<float>(designed(HighBoost).frequency), gain, highBoostQ_);
}

void VintageEq2BandFilter::setBandwidth(float x) { highBoostQ_ = 0.9f * x + 0.1f; }

void VintageEq2BandFilter::setHighAtten(float x)
{
    const float gain = -20.0f * x;
    setGain(HighAtten, gain);
    designSection(2, HighAtten, static_cast<float>(designed(HighAtten).frequency), gain, 1.0f);
}

void VintageEq2BandFilter::setHighAttenFrequency(float x)
{
    const float f = 13000.0f * x + 5000.0f;
    design(HighAtten).frequency = f;
    highAttenFrequency_.store(f, std::memory_order_relaxed);
}
