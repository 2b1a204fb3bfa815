// The equaliser sections, banks and units: the designers against numpy's
// cookbook coefficients and scipy's responses, the 0 dB skip rule, the units'
// mappings and texts, their impulse responses against a scipy cascade, the
// sample rate, and processing without allocation.
#include "EqUnits.h"
#include "RackUnitTestKit.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <sstream>

using rackkit::display;
using rackkit::label;
using rackkit::make;
using rackkit::numbers;
using rackkit::pythonLines;

namespace {

// Reads one job per line and answers one line per job. The jobs sent from here are "design"
// (coefficients and response checks), "impulse" (a cascade's samples) and "peak" (the frequency of
// the highest response).
const char* kScript = "eq_reference.py";

// |H| in dB of a normalised section at f.
double responseDb(const EqSection& s, double f, double rate)
{
    // One sample of delay on the unit circle: 1 at 0 Hz and -1 at half the rate, so both ends of
    // the spectrum can be evaluated directly.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / rate);
    const std::complex<double> z2 = z1 * z1;
    // The coefficients are already divided by a0, hence the plain 1.0. The feedback terms are
    // added here because they stand in the denominator; in the difference equation they are
    // subtracted.
    return 20.0 * std::log10(std::abs((s.nb0 + s.nb1 * z1 + s.nb2 * z2) / (1.0 + s.na1 * z1 + s.na2 * z2)));
}

// Compares bit for bit, which works because equal inputs to the same designer give equal doubles.
// History and the unnormalised coefficients are left out, so a running section can be compared
// with a fresh design.
bool sameCoefficients(const EqSection& a, const EqSection& b)
{
    return a.nb0 == b.nb0 && a.nb1 == b.nb1 && a.nb2 == b.nb2 && a.na1 == b.na1 && a.na2 == b.na2;
}

// Type 0 is a peak, 1 a low shelf and 2 a high shelf. The section comes back with empty history,
// which the tests that tick it as a reference depend on.
EqSection shelfPeak(int type, float f, float gain, float q, int64_t rate = 44100)
{
    EqSection s;
    designShelfPeak(s, type, f, gain, q, rate);
    return s;
}

// Types run from 1 to 8, with 6 the peak, 7 the low shelf and 8 the high shelf. With bandwidth
// true, q is a width in octaves, otherwise a Q. The flag stands before the rate here but after it
// in designMultiType.
EqSection multi(int type, float f, float gain, float q, bool bandwidth, int64_t rate = 44100)
{
    EqSection s;
    designMultiType(s, type, f, gain, q, rate, bandwidth);
    return s;
}

// The values as the unit's floats hold them.
std::string section(const char* form, int type, float f, float gain, float q)
{
    std::ostringstream out;
    // 17 digits carry the exact value of the float: 0.1f goes out as 0.10000000149011612. Rounded
    // to 0.1, the script would design from a different number and miss the 1e-12 tolerance.
    out.precision(17);
    out << form << ":" << type << ":" << f << ":" << gain << ":" << q;
    return out.str();
}

// Feeds the same unit impulse to both channels and returns the left one. The unit is not reset
// first, so history from earlier processing shows up in the result; n must be at least 1.
std::vector<float> impulseResponse(RackUnit& u, size_t n)
{
    std::vector<float> left(n, 0.0f), right(n, 0.0f);
    left[0] = right[0] = 1.0f;
    rackkit::run(u, left, right);
    return left;
}

} // namespace

// Every designer form against numpy's independent cookbook coefficients; the
// responses against scipy: centre gain, shelf ends.
TEST(EqSections, DesignersMatchTheCookbookAndItsResponses)
{
    // The type codes belong to the form: 1 is a low shelf for "shelfpeak" but not for the other
    // two, which share one numbering and differ only in how q is read.
    struct Case {
        const char* form;
        int type;
        float f, gain, q;
        int64_t rate;
    } cases[] = {
        {"shelfpeak", 0, 1000, 6, 1.05f, 44100},   {"shelfpeak", 0, 100, -18, 2.0f, 44100},
        {"shelfpeak", 0, 5000, 12, 0.1f, 48000},   {"shelfpeak", 1, 50, 12, 1, 44100},
        {"shelfpeak", 1, 63, -16, 1, 96000},       {"shelfpeak", 2, 15000, 12, 1, 44100},
        {"shelfpeak", 2, 4000, -7.5f, 1, 44100},   {"bandwidth", 6, 315, 20, 1.9f, 44100},
        {"bandwidth", 6, 8450, -20, 0.1f, 44100},  {"bandwidth", 6, 3050, 9, 1.0f, 96000},
        {"bandwidth", 1, 2000, 0, 1.0f, 44100},    {"bandwidth", 2, 300, 0, 0.5f, 44100},
        {"bandwidth", 3, 1000, 0, 2.0f, 44100},    {"bandwidth", 4, 700, 0, 1.0f, 44100},
        {"bandwidth", 5, 50, 0, 0.3f, 44100},      {"bandwidth", 7, 200, 10, 1.0f, 44100},
        {"bandwidth", 8, 9000, -10, 1.0f, 44100},  {"q", 6, 1200, 8, 1.0f, 44100},
        {"q", 1, 12000, 0, 0.707f, 44100},         {"q", 2, 80, 0, 0.707f, 48000},
        {"q", 3, 500, 0, 4.0f, 44100},             {"q", 4, 2500, 0, 0.9f, 44100},
        {"q", 5, 60, 0, 10.0f, 44100},             {"q", 7, 120, -6, 1.0f, 44100},
        {"q", 8, 6000, 6, 1.0f, 44100},
    };
    std::ostringstream jobs;
    for (const Case& c : cases)
        jobs << "design " << c.rate << " " << section(c.form, c.type, c.f, c.gain, c.q) << "\n";
    // The skip leaves the whole test, so the shelf checks at the end, which need no python, do not
    // run either.
    if (!rackkit::haveScipy())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    const std::vector<std::string> want = pythonLines(kScript, jobs.str());
    // Fatal, because the loop indexes want by case and a failed script would leave it short.
    ASSERT_EQ(want.size(), std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        const EqSection s = std::strcmp(c.form, "shelfpeak") == 0
                                ? shelfPeak(c.type, c.f, c.gain, c.q, c.rate)
                                : multi(c.type, c.f, c.gain, c.q, std::strcmp(c.form, "bandwidth") == 0, c.rate);
        // Five coefficients in the order of ours, then the gain at the set frequency, at 0 Hz and
        // at the Nyquist frequency.
        const std::vector<double> w = numbers(want[k]);
        ASSERT_EQ(w.size(), 8u);
        const double ours[5] = {s.nb0, s.nb1, s.nb2, s.na1, s.na2};
        // The tolerance is absolute near zero and grows with the coefficient: for -1.9 it is
        // 2.9e-12.
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(ours[i], w[i], 1e-12 * (1.0 + std::fabs(w[i]))) << k << " coefficient " << i;
        // Codes 6, 7 and 8 need no look at the form, since "shelfpeak" stops at 2. Codes 0 to 2 do
        // need it.
        const bool isPeak = (std::strcmp(c.form, "shelfpeak") == 0 && c.type == 0) || c.type == 6;
        if (isPeak) {
            EXPECT_NEAR(w[5], c.gain, 0.01) << k;  // scipy: the centre gain is the set gain
            EXPECT_NEAR(responseDb(s, c.f, c.rate), c.gain, 0.01) << k;
        }
        const bool low = (std::strcmp(c.form, "shelfpeak") == 0 && c.type == 1) || c.type == 7;
        const bool high = (std::strcmp(c.form, "shelfpeak") == 0 && c.type == 2) || c.type == 8;
        if (low || high) {
            // A shelf reads its gain at one end and 0 dB at the other.
            EXPECT_NEAR(w[low ? 6 : 7], c.gain, 1e-6) << k;
            EXPECT_NEAR(w[low ? 7 : 6], 0.0, 1e-6) << k;
        }
    }
    // A +12 dB low shelf: 12 dB at 0 Hz, 0 dB at the Nyquist frequency; the
    // high shelf the reverse.
    EXPECT_NEAR(responseDb(shelfPeak(1, 50, 12, 1), 0.0, 44100), 12.0, 1e-9);
    // At 22050 Hz the delay term is exactly -1 apart from rounding, so this reads the far end of
    // the shelf rather than a point close to it.
    EXPECT_NEAR(responseDb(shelfPeak(1, 50, 12, 1), 22050.0, 44100), 0.0, 1e-9);
    EXPECT_NEAR(responseDb(shelfPeak(2, 15000, 12, 1), 0.0, 44100), 0.0, 1e-9);
    EXPECT_NEAR(responseDb(shelfPeak(2, 15000, 12, 1), 22050.0, 44100), 12.0, 1e-9);
}

TEST(EqSections, UnknownTypesKeepCoefficientsAndZeroHertzStaysFinite)
{
    // A design with real gain, so that a rejected type that still wrote something would show.
    EqSection s = shelfPeak(0, 1000, 6, 1);
    const EqSection before = s;
    // 3 and -1 lie just outside the accepted 0 to 2; for the other designer 0 and 9 lie just
    // outside 1 to 8. A rejected call must also leave the frequency, gain and rate arguments
    // without effect on the section.
    designShelfPeak(s, 3, 500, 12, 2, 44100);
    designShelfPeak(s, -1, 500, 12, 2, 44100);
    designMultiType(s, 0, 500, 12, 2, 44100, true);
    designMultiType(s, 9, 500, 12, 2, 44100, false);
    EXPECT_TRUE(sameCoefficients(s, before));
    // sameCoefficients sees only the normalised values, so two of the raw ones are checked
    // separately.
    EXPECT_EQ(s.a0, before.a0);
    EXPECT_EQ(s.b2, before.b2);

    // A 0 dB design is unity: nb0 1, nb1 = na1, nb2 = na2.
    const EqSection unity = shelfPeak(0, 1000, 0, 1);
    // Numerator and denominator are then the same polynomial and cancel. The comparison allows a
    // few units in the last place because both sides are rounded separately.
    EXPECT_DOUBLE_EQ(unity.nb0, 1.0);
    EXPECT_DOUBLE_EQ(unity.nb1, unity.na1);
    EXPECT_DOUBLE_EQ(unity.nb2, unity.na2);

    // The bandwidth form at 0 Hz has no 0/0 in it, and a later design is as
    // a fresh one.
    for (int type = 1; type <= 8; ++type) {
        EqSection z = multi(type, 0.0f, 12, 1.0f, true);
        for (double v : {z.nb0, z.nb1, z.nb2, z.na1, z.na2})
            EXPECT_TRUE(std::isfinite(v)) << type;
        designMultiType(z, type, 1000, 12, 1.0f, 44100, true);
        EXPECT_TRUE(sameCoefficients(z, multi(type, 1000, 12, 1.0f, true))) << type;
    }
}

TEST(EqSections, TickSectionRunsInDoublesAndRemembersTheRoundedOutput)
{
    EqSection s = shelfPeak(0, 3000, 9, 0.7f);
    // A reference in direct form I: two past inputs and two past outputs, all held as doubles.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int n = 0; n < 64; ++n) {
        // At n = 0 the sine is 0 and the input is the added 1, so the run starts with an impulse
        // and continues as a steady tone.
        const float x = std::sin(0.3f * n) + (n == 0 ? 1.0f : 0.0f);
        // Keep this order of terms: the comparison below is exact, and another order can round
        // differently.
        const double sum = s.nb0 * x + s.nb1 * x1 + s.nb2 * x2 - s.na1 * y1 - s.na2 * y2;
        const float want = static_cast<float>(sum);
        ASSERT_EQ(tickSection(1, s, x), want) << n;
        // The older values move first; assigning x1 before x2 would lose the sample from two steps
        // back.
        x2 = x1;
        x1 = x;
        y2 = y1;
        // Feeds back the float, not the double sum. With the unrounded sum the two recursions
        // would slowly part and the exact comparison could fail.
        y1 = want;
    }
    // Channel 0 was not touched.
    EXPECT_EQ(s.x1[0], 0.0);
    EXPECT_EQ(s.y1[0], 0.0);
    EXPECT_EQ(s.y[1], y1);
}

TEST(EqBanks, FlatBankPassesSkippedSectionsKeepTheirHistoryAndRateZeroIs44100)
{
    // Seven bands: 0 is the low shelf, 1 to 5 are peaks and 6 is the high shelf. The rate 0 stands
    // for the default.
    GraphicEqBank bank(7, 0);
    EXPECT_EQ(bank.sampleRate(), 44100);
    // The argument is a knob position, not a Q: 0.5 becomes 1.9 * 0.5 + 0.1 = 1.05, the value the
    // reference designs below use.
    bank.setQ(0.5f);
    bank.setLowShelfGain(0);
    bank.setHighShelfGain(0);
    for (int i = 1; i < 6; ++i)
        bank.setBandGain(i, 0);
    bank.publish();
    // Only 0 and 1e-30 make the added offset visible, both coming out near 1e-24. For 0.25 the sum
    // rounds back to 0.25, so ordinary samples pass bit for bit.
    for (float x : {0.0f, 0.25f, -1.0f, 1e-30f, 3.5f}) {
        float y;
        bank.processSample(0, &y, x);
        EXPECT_EQ(y, x + 1e-24f) << x;
    }
    // Designed for 44100 Hz.
    bank.setBandGain(3, 6.0f);
    // designed() shows the edited coefficients at once, before publish() hands them to processing.
    EXPECT_TRUE(sameCoefficients(bank.designed(3), shelfPeak(0, 1000, 6, 1.05f)));
    bank.publish();
    float y;
    for (int n = 0; n < 50; ++n)
        bank.processSample(0, &y, std::sin(0.1f * n));
    // Taken after 50 samples of sine, so the copy holds both the +6 dB coefficients and a history
    // that is not zero.
    const EqSection held = bank.running(3);
    bank.setBandGain(3, 0.0f);
    bank.publish();
    for (int n = 0; n < 50; ++n) {
        bank.processSample(0, &y, 0.3f);
        // The output is exact because the 0 dB section is stepped over. The frozen history below
        // proves that it did not merely run with unity coefficients.
        EXPECT_EQ(y, 0.3f + 1e-24f);
    }
    EXPECT_EQ(bank.running(3).x1[0], held.x1[0]);
    EXPECT_EQ(bank.running(3).y1[0], held.y1[0]);
    EXPECT_EQ(bank.running(3).y2[0], held.y2[0]);
    // Boosted again, it resumes from that history.
    bank.setBandGain(3, 6.0f);
    bank.publish();
    // The copy still has the +6 dB design, and the other bands are flat and skipped. One tick of
    // it on the offset input is therefore the whole bank's output.
    EqSection resumed = held;
    const float want = tickSection(0, resumed, 0.5f + 1e-24f);
    bank.processSample(0, &y, 0.5f);
    EXPECT_EQ(y, want);

    // A design is not seen by processing before it is published.
    bank.setBandGain(3, -12.0f);
    // One sample is processed before running() is read, so the check covers processing as well: it
    // must go on with the +6 dB section until the publish below.
    bank.processSample(0, &y, 0.5f);
    EXPECT_TRUE(sameCoefficients(bank.running(3), shelfPeak(0, 1000, 6, 1.05f)));
    bank.publish();
    bank.processSample(0, &y, 0.5f);
    EXPECT_TRUE(sameCoefficients(bank.running(3), shelfPeak(0, 1000, -12, 1.05f)));
}

TEST(EqBanks, ParametricVariantsRunTheirOwnSections)
{
    ParametricEqBank two(ParametricEqBank::TwoBand, 0);
    EXPECT_EQ(two.sampleRate(), 44100);
    // The arguments are kind, index among that kind, gain, frequency and q. Kind 6 is a peak.
    two.setBand(6, 1, 12.0f, 1000, 1.0f);  // peak 1 does not run in two bands
    two.publish();
    float y;
    two.processSample(0, &y, 0.5f);
    EXPECT_EQ(y, 0.5f + 1e-24f);
    two.setBand(6, 3, 12.0f, 1000, 1.0f);  // no fourth peak: nothing changes
    // Peak2 is the last peak there is, so a write with an index clamped to the end would show
    // here.
    EXPECT_EQ(two.gainOf(ParametricEqBank::Peak2), 0.0f);

    // The vintage variant designs its peak with Q 1 and ignores kinds 1..5.
    ParametricEqBank vintage(ParametricEqBank::Vintage, 44100);
    // The 3.0 is dropped: the expected design has Q 1 and the Q form, not the bandwidth form. The
    // same happens to the 9.0 given for the low shelf below.
    vintage.setBand(6, 0, 6.0f, 800, 3.0f);
    EXPECT_TRUE(sameCoefficients(vintage.designed(ParametricEqBank::Peak0), multi(6, 800, 6, 1.0f, false)));
    vintage.setBand(1, 0, 0, 800, 1.0f);
    // A frequency of 0 marks a section that was never designed.
    EXPECT_EQ(vintage.designed(ParametricEqBank::LowPass).frequency, 0.0);
    vintage.setBand(7, 0, -4.0f, 150, 9.0f);
    EXPECT_TRUE(sameCoefficients(vintage.designed(ParametricEqBank::LowShelf), multi(7, 150, -4, 1.0f, false)));

    ParametricEqBank three(ParametricEqBank::ThreeBand, 44100);
    three.setBand(2, 0, 0, 2000, 1.0f);
    EXPECT_TRUE(sameCoefficients(three.designed(ParametricEqBank::HighPass), multi(2, 2000, 0, 1.0f, true)));
    // Kind 0 is not a filter: its gain argument is the mix. 0.36 gives wet sqrt(0.36) = 0.6 and
    // dry sqrt(1 - 0.36) = 0.8, whose squares add up to 1.
    three.setBand(0, 0, 0.36f, 0, 0);
    EXPECT_FLOAT_EQ(three.getMix(0), 0.36f);
    EXPECT_EQ(three.getMix(1), 0.0f);
    EXPECT_FLOAT_EQ(three.dry(), 0.8f);
    EXPECT_FLOAT_EQ(three.wet(), 0.6f);
}

// The impulse reverb and a chorus unit build these units inside themselves
// and drive them through setParameter alone: no rate, tempo or reset.
TEST(EqUnits, EmbeddedUnitsWorkThroughSetParameterAlone)
{
    GraphicEq7Band graphic;
    VintageEq2Band vintage;
    // Band 3 is 1000 Hz and 1.0 gives 36 * 1.0 - 18 = +18 dB. Parameter 8 at 0.25 is an output
    // gain of 0.5.
    graphic.setParameter(3, 1.0f);
    graphic.setParameter(8, 0.25f);
    // Choice 0 is 20 Hz, the frequency with the 40 dB range, so the low boost at 1.0 below becomes
    // 40 dB.
    vintage.setParameter(1, indexToParameterValue(0));
    vintage.setParameter(0, 1.0f);
    // These two keep their own history over the loop, in step with the units. One section each is
    // enough because the units start flat and their 0 dB sections are skipped.
    EqSection g = shelfPeak(0, 1000, 18, 1.05f);
    EqSection v = shelfPeak(0, 20, 40, 1);
    for (int n = 0; n < 64; ++n) {
        const float x = n == 0 ? 1.0f : 0.1f * std::sin(0.4f * n);
        float inL = x, inR = x, outL = 0, outR = 0;
        float* ins[2] = {&inL, &inR};
        float* outs[2] = {&outL, &outR};
        graphic.processChannels(ins, outs, 1);
        // The order counts for an exact match: offset, section, rounding to float, then the output
        // gain.
        ASSERT_EQ(outL, tickSection(0, g, x + 1e-24f) * 0.5f) << n;
        vintage.processChannels(ins, outs, 1);
        ASSERT_EQ(outL, tickSection(0, v, x + 1e-24f)) << n;
    }
}

TEST(EqUnits, OutputLevelCurve)
{
    // The lower half is linear, twice the knob. Above 0.5 the curve climbs from 1 to 13, and the
    // value at 0.5001 checks that there is no jump where the halves meet.
    EXPECT_EQ(outputLevelCurve(0.0f), 0.0f);
    EXPECT_EQ(outputLevelCurve(0.25f), 0.5f);
    EXPECT_EQ(outputLevelCurve(0.5f), 1.0f);
    EXPECT_EQ(outputLevelCurve(1.0f), 13.0f);
    EXPECT_NEAR(outputLevelCurve(0.5001f), 1.0f, 1e-3f);
    EXPECT_LT(outputLevelCurve(0.75f), outputLevelCurve(0.9f));
}

TEST(GraphicEq7Band, BandsOutputQAndTexts)
{
    auto u = make<GraphicEq7Band>(9);
    char text[kEffectTextSize];
    ASSERT_TRUE(u->getProductString(text));
    EXPECT_STREQ(text, "7-Band Graphic EQ");
    u->getEffectName(text);
    EXPECT_STREQ(text, "Graphic 7-Band EQ");
    EXPECT_EQ(u->numPrograms, 7);
    ASSERT_TRUE(u->getProgramNameIndexed(0, 6, text));
    EXPECT_STREQ(text, "Equalizer Reset");
    EXPECT_FLOAT_EQ(u->bank().q(), 1.05f);

    // Flat: the signal passes with only the 1e-24 offset.
    std::vector<float> left(300), right(300);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = std::sin(0.02f * i);
    // run works in place, so the input is kept in left and right for the comparison.
    std::vector<float> l2 = left, r2 = right;
    rackkit::run(*u, l2, r2);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ(l2[i], left[i] + 1e-24f) << i;

    u->setParameter(0, 0.0f);
    // The gain is 36 * value - 18: 0 gives -18 dB, 0.5 gives 0 and 1 gives +18.
    EXPECT_EQ(u->bank().gainOf(0), -18.0f);
    EXPECT_EQ(display(*u, 0), "-18.0");
    u->setParameter(0, 1.0f);
    EXPECT_EQ(u->bank().gainOf(0), 18.0f);
    u->setParameter(6, 0.0f);
    EXPECT_EQ(u->bank().gainOf(6), -18.0f);
    // The reference has Q 1 although the bank's Q is 1.05; the last check of this test uses 2.0.
    // Both can hold only because q has no influence on a shelf.
    EXPECT_TRUE(sameCoefficients(u->bank().designed(6), shelfPeak(2, 15000, -18, 1)));
    // Both shelves go back to 0 dB so that the output gain below can be tested on a flat unit.
    u->setParameter(0, 0.5f);
    u->setParameter(6, 0.5f);
    EXPECT_EQ(display(*u, 0), "0.0");

    // Output 1.0 multiplies by 13 and shows 13.0 dB; 0 silences.
    u->setParameter(8, 1.0f);
    EXPECT_EQ(display(*u, 8), "13.0");
    EXPECT_EQ(label(*u, 8), "dB");
    EXPECT_EQ(label(*u, 7), " ");
    l2 = left;
    r2 = right;
    rackkit::run(*u, l2, r2);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ(l2[i], (left[i] + 1e-24f) * 13.0f) << i;
    u->setParameter(8, 0.0f);
    rackkit::run(*u, l2, r2);
    for (float v : l2)
        ASSERT_EQ(v, 0.0f);

    // Changing only Q redesigns every band with it.
    for (int i = 0; i < 7; ++i)
        u->setParameter(i, 0.1f * (i + 1));
    u->setParameter(7, 1.0f);
    EXPECT_EQ(display(*u, 7), "2.0");
    const float frequencies[7] = {50, 100, 500, 1000, 5000, 10000, 15000};
    for (int i = 0; i < 7; ++i) {
        // Written with the same float steps as the mapping, since a gain off by one rounding would
        // give other coefficients.
        const float gain = 36.0f * (0.1f * (i + 1)) - 18.0f;
        const int type = i == 0 ? 1 : i == 6 ? 2 : 0;
        EXPECT_TRUE(sameCoefficients(u->bank().designed(i), shelfPeak(type, frequencies[i], gain, 2.0f))) << i;
    }
}

TEST(GraphicEq12Band, RangeAndSingleProgram)
{
    auto u = make<GraphicEq12Band>(10);
    char text[kEffectTextSize];
    u->getProductString(text);
    EXPECT_STREQ(text, "12-Band Graphic EQ");
    u->setParameter(5, 0.0f);
    // This unit maps 32 * value - 16, so its range is 2 dB smaller at each end than that of the
    // 7-band unit.
    EXPECT_EQ(u->bank().gainOf(5), -16.0f);
    u->setParameter(5, 1.0f);
    EXPECT_EQ(u->bank().gainOf(5), 16.0f);
    EXPECT_EQ(display(*u, 5), "16.0");
    EXPECT_TRUE(sameCoefficients(u->bank().designed(5), shelfPeak(0, 1000, 16, 1.05f)));
    u->setParameter(11, 1.0f);
    EXPECT_TRUE(sameCoefficients(u->bank().designed(11), shelfPeak(2, 16000, 16, 1)));
    // Parameters 0 to 11 are the bands, 12 is Q and 13 the output.
    u->setParameter(13, 1.0f);
    EXPECT_EQ(u->outputGain(), 13.0f);

    // There is only program 0. A number outside must leave the selection, the stored values and
    // the designed gains alone.
    for (int p : {1, 2, 7, -1}) {
        u->setProgram(p);
        EXPECT_EQ(u->curProgram, 0);
        EXPECT_EQ(u->getParameter(5), 1.0f);
        EXPECT_EQ(u->bank().gainOf(5), 16.0f);
    }
    EXPECT_TRUE(u->getProgramNameIndexed(0, 0, text));
    EXPECT_STREQ(text, "Equalizer Reset");
    EXPECT_FALSE(u->getProgramNameIndexed(0, 1, text));
}

TEST(ParametricEq, BandwidthGainAndLabels)
{
    auto two = make<ParametricEq2Band>(11);
    EXPECT_EQ(label(*two, 0), "HZ");
    EXPECT_EQ(label(*two, 3), "HZ");
    char text[kEffectTextSize];
    two->getProductString(text);
    EXPECT_STREQ(text, "2-Band Parametric EQ");
    // 3515 is 6970 * 0.5 + 30 and 8450 is 15100 * 0.5 + 900: both knobs start in the middle.
    EXPECT_EQ(display(*two, 0), "3515.0");
    EXPECT_EQ(display(*two, 3), "8450.0");

    // This knob runs backwards: the width is (1 - value) * 1.8 + 0.1, so 0 gives 1.9 and 1 gives
    // 0.1. Reading the parameter still returns the knob position.
    two->setParameter(1, 0.0f);
    EXPECT_EQ(display(*two, 1), "1.9");
    two->setParameter(2, 1.0f);
    const EqSection& low = two->bank().designed(ParametricEqBank::Peak0);
    EXPECT_TRUE(sameCoefficients(low, multi(6, 3515, 20, 1.9f, true)));
    EXPECT_NEAR(responseDb(low, 3515, 44100), 20.0, 0.01);
    EXPECT_EQ(two->getParameter(1), 0.0f);
    two->setParameter(1, 1.0f);
    EXPECT_EQ(display(*two, 1), "0.1");
    EXPECT_TRUE(sameCoefficients(two->bank().designed(ParametricEqBank::Peak0), multi(6, 3515, 20, 0.1f, true)));
    // The two bands are Peak0 and Peak2; parameters 3 to 5 belong to the second one.
    two->setParameter(5, 0.0f);
    EXPECT_NEAR(responseDb(two->bank().designed(ParametricEqBank::Peak2), 8450, 44100), -20.0, 0.01);

    // "MLF Q" 0 makes the band 1.9 octaves wide between its half-gain points
    // (+10 dB of a +20 dB peak), 1 makes it 0.1 octave wide (at 30 Hz, and
    // at 3515 Hz up to the bilinear transform's warping).
    for (float knob : {0.0f, 1.0f}) {
        two->setParameter(1, knob);
        // 0 puts the centre at 30 Hz and 0.5 at 3515 Hz.
        for (float frequencyKnob : {0.0f, 0.5f}) {
            two->setParameter(0, frequencyKnob);
            const EqSection& band = two->bank().designed(ParametricEqBank::Peak0);
            const double centre = 6970.0f * frequencyKnob + 30.0f;
            // Needs exactly one 10 dB crossing between lo and hi, so it is called once for each
            // side of the centre.
            auto halfGainPoint = [&](double lo, double hi) {
                // Bisection in log frequency for the 10 dB point between lo and hi.
                const bool rising = responseDb(band, lo, 44100) < responseDb(band, hi, 44100);
                // Each step halves the interval in octaves, so 100 steps are more than a double
                // can resolve.
                for (int k = 0; k < 100; ++k) {
                    const double mid = std::sqrt(lo * hi);
                    // On the rising side a value under 10 dB means the crossing lies above mid; on
                    // the falling side it lies below. Comparing with rising covers both.
                    if ((responseDb(band, mid, 44100) < 10.0) == rising)
                        lo = mid;
                    else
                        hi = mid;
                }
                return std::sqrt(lo * hi);
            };
            // Three octaves are ample: the widest band reaches only about 0.95 octave to each
            // side.
            const double below = halfGainPoint(centre / 8.0, centre);
            // For 3515 Hz eight times the centre would be 28120 Hz, beyond the Nyquist frequency,
            // so the search stops just below 22050.
            const double above = halfGainPoint(centre, std::min(centre * 8.0, 22049.0));
            // Exact where the frequency warping is negligible, close at 3.5 kHz.
            EXPECT_NEAR(std::log2(above / below), knob == 0.0f ? 1.9 : 0.1, centre < 100 ? 0.005 : 0.03)
                << knob << " at " << centre;
        }
    }
    two->setParameter(0, 0.5f);
    two->setParameter(1, 1.0f);

    // The rack's probe of another "Q" value leaves the band as it was.
    EffectsRack rack(1);
    ASSERT_TRUE(rack.setSlotType(0, 11));
    EffectUnit* unit = rack.getUnit(0);
    unit->setParameter(2, 0.8f);
    unit->setParameter(1, 0.3f);
    auto* bank = &static_cast<ParametricEq2Band*>(unit)->bank();
    const EqSection before = bank->designed(ParametricEqBank::Peak0);
    // 0.9 would be a width of 0.1 * 1.8 + 0.1 = 0.28, shown as 0.3. The value in force, 0.3, would
    // read 1.4, so the text proves that the probed value was used.
    rack.getParameterDisplay(0, 1, text, 0.9f);
    EXPECT_STREQ(text, "0.3  ");
    EXPECT_TRUE(sameCoefficients(bank->designed(ParametricEqBank::Peak0), before));
    EXPECT_EQ(unit->getParameter(1), 0.3f);

    // Three bands: the mid band stays one octave wide.
    auto three = make<ParametricEq3Band>(12);
    three->getProductString(text);
    EXPECT_STREQ(text, "Parametric EQ3");
    EXPECT_EQ(label(*three, 3), "HZ");
    // Parameters 1 and 6 are the widths of the outer bands; the middle one has none. Its gain of
    // 0.9 is 40 * 0.9 - 20 = 16 dB, and 3050 Hz is its knob at 0.5.
    for (float q : {0.0f, 1.0f}) {
        three->setParameter(1, q);
        three->setParameter(6, q);
        three->setParameter(4, 0.9f);
        EXPECT_TRUE(sameCoefficients(three->bank().designed(ParametricEqBank::Peak1), multi(6, 3050, 16, 1.0f, true)));
    }
    three->setParameter(6, 1.0f);
    EXPECT_EQ(display(*three, 6), "0.1");
    EXPECT_EQ(three->getParameter(6), 1.0f);
}

TEST(VintageEq2Band, GainRangesChoicesAndFrequencies)
{
    auto u = make<VintageEq2Band>(7);
    VintageEq2BandFilter& f = u->filter();
    // The factory program selects 100 Hz and 12000 Hz, stored as the values
    // that select them.
    EXPECT_EQ(f.getLowFrequency(), 100.0f);
    EXPECT_EQ(f.getHighFrequency(), 12000.0f);
    // A choice is stored as its index times 0.02: 100 Hz is choice 5, hence 0.1, and 12000 Hz is
    // choice 6, hence 0.12.
    EXPECT_FLOAT_EQ(u->program(0).values[1].load(), 0.1f);
    EXPECT_FLOAT_EQ(u->program(3).values[5].load(), 0.12f);
    EXPECT_EQ(display(*u, 1), "100.0");
    EXPECT_EQ(display(*u, 5), "12000.0");

    // The two lowest frequencies have wider gain ranges than the others, so the dB reached at full
    // knob depends on the choice.
    struct Case {
        int choice;
        float range;
    } cases[] = {{0, 40}, {1, 30}, {2, 20}, {3, 20}, {4, 20}, {5, 20}, {6, 20}};
    const float lows[7] = {20, 30, 50, 60, 75, 100, 200};
    for (const Case& c : cases) {
        u->setParameter(1, indexToParameterValue(c.choice));
        u->setParameter(0, 1.0f);
        u->setParameter(2, 1.0f);
        EXPECT_EQ(f.gainOf(VintageEq2BandFilter::LowBoost), c.range) << c.choice;
        EXPECT_EQ(f.gainOf(VintageEq2BandFilter::LowAtten), -c.range) << c.choice;
        const float low = lows[c.choice];
        // One frequency choice drives both low sections, but the boost is a peak and the
        // attenuation a low shelf.
        EXPECT_TRUE(sameCoefficients(f.designed(VintageEq2BandFilter::LowBoost), shelfPeak(0, low, c.range, 1)));
        EXPECT_TRUE(sameCoefficients(f.designed(VintageEq2BandFilter::LowAtten), shelfPeak(1, low, -c.range, 1)));
        // The texts always run to 20, even where the section really gets 40 or 30 dB.
        EXPECT_EQ(display(*u, 0), "20.0");
        EXPECT_EQ(display(*u, 2), "-20.0");
    }
    u->setParameter(0, 0.0f);
    u->setParameter(2, 0.0f);
    // The attenuation shows negative numbers, yet zero must appear without a minus sign.
    EXPECT_EQ(display(*u, 2), "0.0");

    // Bandwidth 0 gives Q 0.1, 1 gives Q 1; the attenuation frequency spans
    // 5000 to 18000 Hz.
    u->setParameter(4, 0.0f);
    EXPECT_FLOAT_EQ(f.highBoostQ(), 0.1f);
    // Half the knob is 10 dB of the 20 dB range, and changing the gain must keep the Q set just
    // before.
    u->setParameter(3, 0.5f);
    EXPECT_TRUE(sameCoefficients(f.designed(VintageEq2BandFilter::HighBoost), shelfPeak(0, 12000, 10, 0.1f)));
    u->setParameter(4, 1.0f);
    EXPECT_FLOAT_EQ(f.highBoostQ(), 1.0f);
    // The frequency is 13000 * value + 5000, a continuous knob unlike the other two frequencies.
    u->setParameter(7, 0.0f);
    EXPECT_EQ(f.getHighAttenFrequency(), 5000.0f);
    u->setParameter(7, 1.0f);
    EXPECT_EQ(f.getHighAttenFrequency(), 18000.0f);
    EXPECT_EQ(display(*u, 7), "18000.0");
    u->setParameter(6, 0.5f);
    EXPECT_TRUE(sameCoefficients(f.designed(VintageEq2BandFilter::HighAtten), shelfPeak(2, 18000, -10, 1)));

    // Choice 2 reads back as the value that selects it; a choice beyond the
    // table leaves the frequency as it was, and the choice in force answers.
    u->setParameter(1, indexToParameterValue(2));
    EXPECT_FLOAT_EQ(u->getParameter(1), 0.04f);
    EXPECT_EQ(f.getLowFrequency(), 50.0f);
    // 1.0 is choice 50. The raw value stays in the program while getParameter answers for the
    // choice in force, so the two differ on purpose in the checks below.
    u->setParameter(1, 1.0f);
    EXPECT_EQ(f.getLowFrequency(), 50.0f);
    EXPECT_EQ(display(*u, 1), "50.0");
    EXPECT_FLOAT_EQ(u->getParameter(1), 0.04f);
    EXPECT_EQ(u->program(0).values[1].load(), 1.0f);
    u->setParameter(5, indexToParameterValue(9));
    EXPECT_EQ(f.getHighFrequency(), 18000.0f);
    u->setParameter(5, 0.5f);  // choice 25
    EXPECT_EQ(f.getHighFrequency(), 18000.0f);

    // With every gain 0 the output is the input.
    auto fresh = make<VintageEq2Band>(7);
    std::vector<float> left(200), right(200);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = std::cos(0.05f * i);
    std::vector<float> l2 = left, r2 = right;
    rackkit::run(*fresh, l2, r2);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ(l2[i], left[i] + 1e-24f);
}

// Each unit's impulse response equals a scipy lfilter cascade of numpy
// designs of its active sections, in the unit's order.
TEST(EqUnits, ImpulseResponsesMatchAScipyCascade)
{
    // 512 samples are four blocks of 128, so the section state also has to survive block borders.
    const size_t n = 512;
    // The values are applied in order. The sections list only what then has a gain other than 0
    // dB, in processing order, and gain is the linear output factor.
    struct Setting {
        int type;
        std::vector<std::pair<int, float>> values;
        std::vector<std::string> sections;
        float gain;
    };
    // Example for type 9: band 0 at 0.8 is 36 * 0.8 - 18 = 10.8 dB, and Q 0.25 is 0.575. Bands not
    // named stay at 0 dB and are skipped, so they are missing from the cascade. For type 10 an
    // output of 0.25 is the factor 0.5.
    std::vector<Setting> settings = {
        {9,
         {{0, 0.8f}, {2, 0.3f}, {3, 0.75f}, {6, 0.2f}, {7, 0.25f}},
         {section("shelfpeak", 1, 50, 36 * 0.8f - 18, 1), section("shelfpeak", 0, 500, 36 * 0.3f - 18, 0.575f),
          section("shelfpeak", 0, 1000, 36 * 0.75f - 18, 0.575f), section("shelfpeak", 2, 15000, 36 * 0.2f - 18, 1)},
         1.0f},
        {10,
         {{1, 0.9f}, {9, 0.1f}, {11, 0.7f}, {12, 0.6f}, {13, 0.25f}},
         {section("shelfpeak", 0, 125, 32 * 0.9f - 16, 1.24f), section("shelfpeak", 0, 6300, 32 * 0.1f - 16, 1.24f),
          section("shelfpeak", 2, 16000, 32 * 0.7f - 16, 1)},
         0.5f},
        {11,
         {{0, 0.2f}, {1, 0.4f}, {2, 0.9f}, {3, 0.6f}, {4, 0.7f}, {5, 0.1f}},
         {section("bandwidth", 6, 6970 * 0.2f + 30, 40 * 0.9f - 20, 0.6 * 1.8 + 0.1),
          section("bandwidth", 6, 15100 * 0.6f + 900, 40 * 0.1f - 20, 0.3 * 1.8 + 0.1)},
         1.0f},
        {12,
         {{0, 0.3f}, {2, 0.2f}, {3, 0.4f}, {4, 0.85f}, {5, 0.9f}, {6, 0.2f}, {7, 0.6f}},
         {section("bandwidth", 6, 570 * 0.3f + 30, 40 * 0.2f - 20, 0.5 * 1.8 + 0.1),
          section("bandwidth", 6, 5900 * 0.4f + 100, 40 * 0.85f - 20, 1.0),
          section("bandwidth", 6, 15100 * 0.9f + 900, 40 * 0.6f - 20, 0.8 * 1.8 + 0.1)},
         1.0f},
        {7,
         {{1, indexToParameterValue(1)}, {0, 0.5f}, {2, 0.25f}, {5, indexToParameterValue(3)}, {3, 0.6f},
          {4, 0.3f}, {6, 0.4f}, {7, 0.2f}},
         {section("shelfpeak", 0, 30, 15, 1), section("shelfpeak", 1, 30, -7.5, 1),
          section("shelfpeak", 0, 5000, 12, 0.9f * 0.3f + 0.1f), section("shelfpeak", 2, 13000 * 0.2f + 5000, -8, 1)},
         1.0f},
    };
    std::ostringstream jobs;
    jobs.precision(9);
    for (const Setting& s : settings) {
        jobs << "impulse 44100 " << n;
        for (const std::string& sec : s.sections)
            jobs << " " << sec;
        jobs << "\n";
    }
    if (!rackkit::haveScipy())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    const std::vector<std::string> want = pythonLines(kScript, jobs.str());
    ASSERT_EQ(want.size(), settings.size());
    for (size_t k = 0; k < settings.size(); ++k) {
        auto u = rackkit::makeUnit(settings[k].type);
        for (auto [index, value] : settings[k].values)
            u->setParameter(index, value);
        const std::vector<float> got = impulseResponse(*u, n);
        const std::vector<double> ref = numbers(want[k]);
        ASSERT_EQ(ref.size(), n);
        // The tolerance scales with the largest reference sample, because the unit rounds to float
        // at every section while the reference runs in doubles.
        double peak = 0.0;
        for (double v : ref)
            peak = std::max(peak, std::fabs(v));
        for (size_t i = 0; i < n; ++i)
            ASSERT_NEAR(got[i], settings[k].gain * ref[i], 1e-5 * peak * std::max(1.0f, settings[k].gain))
                << "type " << settings[k].type << " sample " << i;
    }
}

// At 48 and 96 kHz the "1Khz" band of the 7-band unit peaks at 1 kHz (scipy
// freqz of the unit's impulse response); at 44100 Hz a redesign is the
// original design.
TEST(EqUnits, BandsFollowTheSampleRate)
{
    std::ostringstream jobs;
    // Nine digits are enough to carry a float exactly, so the script analyses the very samples the
    // unit produced.
    jobs.precision(9);
    const float rates[] = {44100.0f, 48000.0f, 96000.0f};
    for (float rate : rates) {
        auto u = make<GraphicEq7Band>(9);
        u->setSampleRate(rate);
        u->setParameter(7, 1.0f);  // Q 2
        u->setParameter(3, 1.0f);  // +18 dB at 1 kHz
        EXPECT_TRUE(sameCoefficients(u->bank().designed(3), shelfPeak(0, 1000, 18, 2.0f, static_cast<int64_t>(rate))));
        // At 96 kHz this is 85 ms, long enough for the ringing of a 1 kHz band at Q 2 to die away
        // before the cut.
        const std::vector<float> h = impulseResponse(*u, 8192);
        jobs << "peak " << rate;
        for (float v : h)
            jobs << " " << v;
        jobs << "\n";
    }
    // Every unit designs at the rate it is given, and back at 44100 Hz.
    for (int type : {7, 10, 11, 12}) {
        // The parameters are set before the rate changes, so the change itself has to redesign
        // sections that already exist.
        auto unitAt = [&](std::initializer_list<float> rateChanges) {
            auto u = rackkit::makeUnit(type);
            for (int i = 0; i < u->numParams; ++i)
                u->setParameter(i, 0.3f + 0.05f * i);
            for (float rate : rateChanges)
                u->setSampleRate(rate);
            return impulseResponse(*u, 256);
        };
        const std::vector<float> at44 = unitAt({});
        EXPECT_NE(unitAt({96000.0f}), at44) << type;
        // Exact equality after the way there and back shows that the design starts from the
        // parameters again, not from the previous coefficients.
        EXPECT_EQ(unitAt({96000.0f, 44100.0f}), at44) << type;
    }
    // Checked only now, so that the comparisons above run without python.
    if (!rackkit::haveScipy())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    const std::vector<std::string> want = pythonLines(kScript, jobs.str());
    ASSERT_EQ(want.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(std::stod(want[k]), 1000.0, 1.0) << rates[k];
}

TEST(EqUnits, ResetClearsHistoryWhereTheUnitSaysSo)
{
    // The graphic and vintage units clear their sections; the parametric
    // units keep theirs.
    for (int type : {7, 9, 10, 11, 12}) {
        auto u = rackkit::makeUnit(type);
        // 0.3 is away from 0 dB for every gain. At 0.5 the graphic and parametric sections would
        // be skipped and collect no history to test.
        for (int i = 0; i < u->numParams; ++i)
            u->setParameter(i, 0.3f);
        std::vector<float> left(64, 0.5f), right(64, 0.5f);
        rackkit::run(*u, left, right);
        u->reset();
        const std::vector<float> after = impulseResponse(*u, 64);
        // The reference has the same parameters but has processed nothing. A match therefore shows
        // both that the history is gone and that reset kept the parameters.
        auto fresh = rackkit::makeUnit(type);
        for (int i = 0; i < fresh->numParams; ++i)
            fresh->setParameter(i, 0.3f);
        const std::vector<float> clean = impulseResponse(*fresh, 64);
        if (type == 11 || type == 12)
            EXPECT_NE(after, clean) << type;
        else
            EXPECT_EQ(after, clean) << type;
    }
}

TEST(EqUnits, ProcessingDesignsAndResetAllocateNothing)
{
    for (int type : {7, 9, 10, 11, 12}) {
        auto u = rackkit::makeUnit(type);
        std::vector<float> left(1024), right(1024);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = std::sin(0.01f * i);
        // Created after the unit and the buffers, so their allocations are not counted.
        brastel::test::AllocationCounter counter;
        rackkit::run(*u, left, right);
        // Inside the counted stretch on purpose: setting a parameter designs sections, and that
        // must not allocate either.
        for (int i = 0; i < u->numParams; ++i)
            u->setParameter(i, 0.2f + 0.04f * i);
        u->reset();
        rackkit::run(*u, left, right);
        EXPECT_EQ(counter.heapAllocations(), 0u) << type;
        for (float v : left)
            ASSERT_TRUE(std::isfinite(v)) << type;
    }
}
