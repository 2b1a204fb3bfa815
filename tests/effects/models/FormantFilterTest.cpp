// The formant filter unit: programs, vowel tables, formant mapping, the
// crossover and resonators against scipy, the mix ramp, the dither, the soft
// clippers, the LFO rules, texts, chunked and early processing, the dual
// kernel's formant type, and a sox sawtooth whose spectral envelope numpy
// measures.
#include "BlockKernel.h"
#include "EmbeddedFilterUnits.h"
#include "FormantFilter.h"
#include "KernelUnit.h"
#include "ModelTestKit.h"
#include "OutsideTools.h"
#include "ValueText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <vector>

namespace {

using outside::numbersOf;

// Asked once: every reference below needs numpy and scipy.
bool haveScipy()
{
    // The static local runs the probe on the first call and keeps its answer, so the skip checks
    // of later tests in the same run cost nothing.
    static const bool ready = outside::haveScipy();
    return ready;
}

// A unit as a rack slot prepares it (tempo, rate, first reset), its noise pinned.
std::unique_ptr<FormantFilter> makeFormant(float rate = 44100.0f)
{
    // The cast confirms that type 15 really makes a FormantFilter. On a mismatch the original
    // pointer still owns the unit and frees it, and the caller gets null, which is why tests
    // assert on the result before using it.
    auto unit = makeUnit(15);
    auto* formant = dynamic_cast<FormantFilter*>(unit.get());
    if (formant == nullptr)
        return nullptr;
    // Ownership moves from the base pointer to the typed one. Without the release both would
    // delete the same object.
    unit.release();
    std::unique_ptr<FormantFilter> u(formant);
    u->setTempo(120.0f);
    u->setSampleRate(rate);
    u->reset();
    // The tests' Dither copies start from this same constant. Processing advances the state, so it
    // has to be set before the first frame for the two sequences to line up.
    u->setNoiseState(0x0123456789abcdefull);
    return u;
}

// The numbers formant_reference.py prints for a job.
std::vector<double> reference(const std::string& arguments)
{
    // The arguments go into the command line as they are. Lists made by args() begin with a space,
    // so callers can join them to a job name without adding one.
    return numbersOf(brastel::test::systemPython() + " " +
                     brastel::test::sourcePath("tools/fixtures/formant_reference.py") + " " + arguments);
}

std::string args(std::initializer_list<double> values)
{
    std::ostringstream out;
    // Seventeen significant digits let a double survive the trip through text unchanged, so the
    // reference works from exactly the value the test holds.
    out.precision(17);
    for (double v : values)
        out << ' ' << v;
    return out.str();
}

// Frames of silence that let the mix ramp of a new unit reach 1.
void settle(FormantFilter& u)
{
    // A new unit's ramp climbs 0.001 a frame and needs about 1000 frames, so 1100 leave some to
    // spare. The run also draws dither and leaves traces in the filters; a caller that needs empty
    // filters resets afterwards.
    std::vector<float> l(1100), r(1100);
    runUnit(u, l, r);
}

std::string display(FormantFilter& u, int index) { return parameterDisplay(u, index); }

// The dither the unit adds, from the same generator and starting state.
struct Dither {
    uint64_t state;
    float next()
    {
        // The product wraps modulo 2^64, which is well defined for unsigned arithmetic and is the
        // generator's modulus. Reading the result as signed gives values on both sides of zero.
        // One state serves both channels, so callers must draw left, then right, for each frame.
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int64_t>(state)) * FormantFilter::kNoiseScale;
    }
};

} // namespace

// Values are compared in both their forms: as a program stores them and as the knobs read them.
// The two differ for Resonance, stored as a damping of 0.3 and read as 0.7, and for Blend, stored
// as an amount behind a curve.
TEST(FormantFilter, EveryProgramIsBasicAndTheUnitStartsFromIt)
{
    FormantFilter u;
    ASSERT_EQ(u.numPrograms, 32);
    ASSERT_EQ(u.numParams, 14);
    for (int p = 0; p < 32; ++p) {
        const FormantProgram fp = u.formantProgram(p);
        const float stored[6] = {fp.mix, fp.vowel, fp.blendAmount, fp.level, fp.headSize, fp.damping};
        const float wanted[6] = {1.0f, 0.5f, 0.2f, 0.6f, 0.5f, 0.3f};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(stored[i], wanted[i]) << p << " " << i;
        EXPECT_STREQ(fp.name, "Basic") << p;
    }
    // The -1 only fills Blend's place in the list. The loop skips that index, because its reading
    // comes from inverting a curve and is compared with a tolerance below.
    const float read[14] = {1.0f, 0.5f, 0.5f, 0.7f, -1.0f, 0.6f, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 14; ++i)
        if (i != FormantFilter::kBlend)
            EXPECT_EQ(u.getParameter(i), read[i]) << i;
    // Blend reads as the value whose curve gives the program's amount; the DSP has the amount itself.
    EXPECT_EQ(u.blendAmount(), 0.2f);
    EXPECT_NEAR(FormantFilter::blendCurve(u.getParameter(FormantFilter::kBlend)), 0.2f, 1e-6f);
    EXPECT_EQ(display(u, FormantFilter::kBlend), "0.200");
    EXPECT_EQ(display(u, FormantFilter::kResonance), "0.700");
    // Construction leaves the clippers at their first setting (a Resonance of 0.6).
    const SaturatingSection& c = u.clipper(0);
    // A Resonance of 0.6 gives a ceiling of 1 + 0.4 * 0.5 = 1.2, a knee end of 1.2 + 0.2 = 1.4 and
    // a curve of 1 / (1.4 - 1.0) = 2.5. The program's 0.7 would have given a ceiling of 1.15, so
    // these values tell the two apart.
    EXPECT_EQ(c.ceiling, 1.2f);
    EXPECT_EQ(c.kneeEnd, 1.4f);
    EXPECT_EQ(c.curve, 2.5f);
    EXPECT_EQ(c.upper, 1.0f);
    EXPECT_EQ(c.lower, -1.0f);
    // The ramp starts at zero with a step of 0.001, so a new unit at full mix takes a thousand
    // frames to get there.
    EXPECT_EQ(u.mixRamp().current, 0.0f);
    EXPECT_EQ(u.mixRamp().step, 0.001f);
}

// The six stored values belong to a program, while the modulation settings do not: a program
// change sets those to zero instead of loading them. The clippers follow neither rule and are
// checked on their own.
TEST(FormantFilter, ProgramChangeCopiesStoredValuesAndClearsModulation)
{
    auto u = makeFormant();
    ASSERT_NE(u, nullptr);
    u->setParameter(FormantFilter::kResonance, 0.2f);
    u->setParameter(FormantFilter::kBlend, 0.9f);
    u->setParameter(FormantFilter::kMix, 0.4f);
    u->setParameter(FormantFilter::kHeadDepth, 0.5f);
    u->setParameter(FormantFilter::kVowelSync, 1.0f);
    // Program 0 now holds the stored forms of what was set.
    FormantProgram p0 = u->formantProgram(0);
    // The expected value is written as a subtraction because the stored damping is the float
    // result of 1 - 0.2, which need not be the same float as 0.8.
    EXPECT_EQ(p0.damping, 1.0f - 0.2f);
    EXPECT_EQ(p0.blendAmount, FormantFilter::blendCurve(0.9f));
    EXPECT_EQ(p0.mix, 0.4f);
    std::vector<float> l(64, 0.1f), r = l;
    // The clippers are copied only after a run, so that the Resonance of 0.2 has reached them.
    // Their ceiling is then 1 + 0.8 * 0.5 = 1.4.
    runUnit(*u, l, r);
    const SaturatingSection before = u->clipper(1);
    u->setProgram(3);
    EXPECT_EQ(u->curProgram, 3);
    EXPECT_EQ(u->getParameter(FormantFilter::kMix), 1.0f);
    EXPECT_EQ(u->getParameter(FormantFilter::kResonance), 0.7f);
    EXPECT_EQ(u->blendAmount(), 0.2f);
    for (int i = FormantFilter::kHeadRate; i <= FormantFilter::kVowelSync; ++i)
        EXPECT_EQ(u->getParameter(i), 0.0f) << i;
    // A second run gives the clippers the chance to pick up a new setting. Had the program's
    // Resonance of 0.7 reached them, the ceiling would now be 1.15.
    runUnit(*u, l, r);
    // The clippers keep the last Resonance set, not the program's.
    EXPECT_EQ(u->clipper(1).ceiling, before.ceiling);
    EXPECT_EQ(u->clipper(1).kneeEnd, before.kneeEnd);
    // Program 0 kept its values; an index outside the bank changes nothing.
    u->setProgram(0);
    EXPECT_EQ(u->getParameter(FormantFilter::kMix), 0.4f);
    // 32 is one past the last program and -1 one before the first, so the pair covers both ends of
    // the range check.
    u->setProgram(32);
    u->setProgram(-1);
    EXPECT_EQ(u->curProgram, 0);
}

// A table has 128 entries for five control points, so each of the four segments spans 32 entries.
// Entries 0, 32, 64 and 96 fall exactly on the first four points; the fifth would be entry 128,
// which does not exist.
TEST(FormantFilter, VowelTablesPassTheControlPoints)
{
    FormantFilter u;
    EXPECT_EQ(FormantFilter::kControlPoints[FormantFilter::kF1][0], 280.0f);
    const float f1[5] = {280.0f, 450.0f, 800.0f, 350.0f, 270.0f};
    for (int t = 0; t < FormantFilter::kTableCount; ++t) {
        const float* p = FormantFilter::kControlPoints[t];
        const float* table = u.vowelTable(t);
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(table[32 * s], p[s]) << t << " " << s;
        // Entry 127: 31/32 of the way along the last segment (p2, p3, p4, p4).
        const double x = 31.0 / 32.0;
        const double p0 = p[2], p1 = p[3], p2 = p[4], p3 = p[4];
        // This is the Catmull-Rom polynomial with the last point repeated as the missing outer
        // neighbour. For the first formant the points 800, 350, 270, 270 at x = 0.96875 give 350 -
        // 256.72 + 309.70 - 131.83 = 271.15, just above the fifth point's 270.
        const double want = p1 + x * (p2 - p0) / 2 + x * x * (2 * p0 - 5 * p1 + 4 * p2 - p3) / 2 +
                            x * x * x * (-p0 + 3 * p1 - 3 * p2 + p3) / 2;
        EXPECT_NEAR(table[127], want, 1e-4 * std::fabs(want)) << t;
        if (p[3] != p[4])
            EXPECT_NE(table[127], p[4]) << t;
    }
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(u.vowelTable(FormantFilter::kF1)[32 * s], f1[s]);
}

TEST(FormantFilter, VowelTablesMatchANumpyCatmullRom)
{
    if (!haveScipy())
        GTEST_SKIP() << "python3 with numpy is not available";
    std::ostringstream points;
    for (const auto& row : FormantFilter::kControlPoints)
        for (float v : row)
            points << ' ' << v;
    // The reply is one flat list with the tables one after another, so entry i of table t stands
    // at t * kVowelTableSize + i. The order of rows sent must match the order of the tables.
    const std::vector<double> ref = reference("tables" + points.str());
    ASSERT_EQ(ref.size(), size_t(FormantFilter::kTableCount * kVowelTableSize));
    FormantFilter u;
    for (int t = 0; t < FormantFilter::kTableCount; ++t)
        for (int i = 0; i < kVowelTableSize; ++i) {
            const double want = ref[size_t(t * kVowelTableSize + i)];
            // The tolerance is relative because the tables hold quantities of different sizes;
            // 2e-6 is a few float roundings.
            EXPECT_NEAR(u.vowelTable(t)[i], want, 2e-6 * std::fabs(want)) << t << " " << i;
        }
}

TEST(FormantFilter, EveryUnitReadsTheOneSetOfVowelTables)
{
    // A voice's kernels hold many units: the tables are built once, not per unit.
    FormantFilter a;
    auto b = std::make_unique<FormantFilter>();
    for (int t = 0; t < FormantFilter::kTableCount; ++t) {
        // These compare addresses, not contents. Equal values in separate copies would fail here,
        // which is the point of the test.
        EXPECT_EQ(a.vowelTable(t), b->vowelTable(t)) << t;
        EXPECT_EQ(a.vowelTable(t), FormantFilter::sharedVowelTables()[t]) << t;
    }
    float fresh[kVowelTableSize];
    // The shared table must also equal a fresh fill from the same control points, bit for bit, so
    // that no unit has altered it.
    fillVowelSplineTable(FormantFilter::kControlPoints[FormantFilter::kF2], fresh);
    for (int i = 0; i < kVowelTableSize; ++i)
        EXPECT_EQ(b->vowelTable(FormantFilter::kF2)[i], fresh[i]) << i;
}

TEST(FormantFilter, AUnitBuiltOverLeftoverMemoryProcessesAsOneBuiltOverZeros)
{
    // The work buffers are not cleared at construction: every call must write
    // each frame it reads. The same unit made in room full of NaNs and in
    // zeroed room gives the same output, for short and chunk-spanning calls.
    const size_t room = sizeof(FormantFilter) + alignof(FormantFilter);
    std::vector<unsigned char> dirty(room), clean(room, 0);
    const float nan = std::nanf("");
    // The buffer is filled with whole float NaNs, so a work buffer frame read before it is written
    // turns the output into NaN instead of a plausible number.
    for (size_t i = 0; i + sizeof(float) <= room; i += sizeof(float))
        std::memcpy(&dirty[i], &nan, sizeof nan);
    auto place = [](std::vector<unsigned char>& bytes) {
        void* p = bytes.data();
        size_t space = bytes.size();
        // There are no parentheses after the type, so the object is default-initialised, and
        // members its constructor leaves alone keep the bytes already there. The vector must
        // outlive the unit, since the unit lives inside its storage.
        return new (std::align(alignof(FormantFilter), sizeof(FormantFilter), p, space)) FormantFilter;
    };
    FormantFilter* units[2] = {place(dirty), place(clean)};
    for (FormantFilter* u : units) {
        u->setTempo(120.0f);
        u->setSampleRate(44100.0f);
        u->reset();
        u->setNoiseState(0x0123456789abcdefull);
        u->setParameter(FormantFilter::kMix, 0.8f);
        u->setParameter(FormantFilter::kBlend, 0.6f);
    }
    std::vector<float> in(3000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.5f * std::sin(0.05f * static_cast<float>(i)) + 0.1f * std::sin(0.31f * static_cast<float>(i));
    // The units are not reset between lengths, so the 128-frame call runs after the long one has
    // filled the work buffers and shows whether a short call reads leftovers beyond what it wrote.
    for (int frames : {64, 1500, 128}) {
        std::vector<float> out[2][2];
        for (int k = 0; k < 2; ++k) {
            out[k][0].assign(size_t(frames), 0.0f);
            out[k][1].assign(size_t(frames), 0.0f);
            float* inputs[2] = {in.data(), in.data()};
            float* outputs[2] = {out[k][0].data(), out[k][1].data()};
            units[k]->processSamples(inputs, outputs, frames, 1);
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i) {
                ASSERT_TRUE(std::isfinite(out[0][c][size_t(i)])) << frames << " " << c << " " << i;
                ASSERT_EQ(out[0][c][size_t(i)], out[1][c][size_t(i)]) << frames << " " << c << " " << i;
            }
        float peak = 0.0f;
        for (float v : out[1][0])
            peak = std::max(peak, std::fabs(v));
        // Two silent units would also agree, so the output is required to carry signal.
        EXPECT_GT(peak, 1e-3f) << frames;
    }
    for (FormantFilter* u : units)
        u->~FormantFilter();
}

TEST(FormantFilter, VowelAndHeadSizePlaceTheFormants)
{
    // The index is the vowel times 127 with the fraction cut off: 0.5 gives 63.5 and so 63, and
    // 0.999 gives 126.87 and so 126. The scale is 0.75 + head / 2, so a head size of 0.3 gives
    // 0.9.
    const struct {
        float vowel, head;
        int index;
        float scale;
    } cases[] = {{0.0f, 0.5f, 0, 1.0f},   {1.0f, 0.5f, 127, 1.0f}, {0.0f, 0.0f, 0, 0.75f},
                 {0.0f, 1.0f, 0, 1.25f},  {0.5f, 0.3f, 63, 0.9f},  {0.999f, 1.0f, 126, 1.25f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vowel << " " << c.head);
        auto u = makeFormant();
        ASSERT_NE(u, nullptr);
        u->setParameter(FormantFilter::kVowel, c.vowel);
        u->setParameter(FormantFilter::kHeadSize, c.head);
        u->setParameter(FormantFilter::kResonance, 0.4f);
        std::vector<float> l(128), r(128);
        runUnit(*u, l, r);
        EXPECT_EQ(u->lastTableIndex(), c.index);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(u->formantFrequency(k), u->vowelTable(FormantFilter::kF1 + k)[c.index] * c.scale) << k;
        // The two upper formants stay at fixed frequencies whatever the vowel or head size; only
        // the first three follow the tables and the scale. All five bandwidths do come from the
        // tables.
        EXPECT_EQ(u->formantFrequency(3), 3500.0f);
        EXPECT_EQ(u->formantFrequency(4), 4950.0f);
        for (int k = 0; k < 5; ++k)
            EXPECT_FLOAT_EQ(u->formantBandwidth(k), u->vowelTable(FormantFilter::kB1 + k)[c.index] * 0.6f * 10.0f)
                << k;
    }
    // Vowel 0 is the first vowel exactly; vowel 1 lies just short of the fifth.
    auto u = makeFormant();
    u->setParameter(FormantFilter::kVowel, 0.0f);
    u->setParameter(FormantFilter::kHeadSize, 0.0f);
    std::vector<float> l(32), r(32);
    runUnit(*u, l, r);
    // The smallest head scales by 0.75, so the first vowel's 280, 600 and 2240 Hz become 210, 450
    // and 1680. These products come out exact in float, which allows an equality check.
    EXPECT_EQ(u->formantFrequency(0), 210.0f);
    EXPECT_EQ(u->formantFrequency(1), 450.0f);
    EXPECT_EQ(u->formantFrequency(2), 1680.0f);
    u->setParameter(FormantFilter::kVowel, 1.0f);
    u->setParameter(FormantFilter::kHeadSize, 1.0f);
    runUnit(*u, l, r);
    // The last table entry is 271.151886 and not the fifth control point's 270, because the table
    // ends one step before that point. The largest head then scales it by 1.25 to about 338.94 Hz.
    EXPECT_NEAR(u->formantFrequency(0), 271.151886f * 1.25f, 1e-3f);
}

TEST(FormantFilter, CrossoverDesignsMatchScipyButterworth)
{
    if (!haveScipy())
        GTEST_SKIP() << "python3 with scipy is not available";
    const struct {
        float vowel, head, blend, rate;
    } cases[] = {{0.0f, 0.5f, 0.6f, 44100.0f}, {0.7f, 1.0f, 1.0f, 96000.0f}, {0.3f, 0.0f, 0.3f, 48000.0f},
                 {0.5f, 0.5f, 0.0f, 44100.0f}};
    // The units' designs first, then all references from one scipy run.
    std::vector<std::unique_ptr<FormantFilter>> units;
    std::string designs;
    for (const auto& c : cases) {
        // The rate arrives after the first reset: the designs follow it.
        auto u = makeFormant();
        // makeFormant has already reset the unit at 44100 Hz and no second reset follows, so the
        // coefficients must be worked out again from the new rate on their own.
        u->setSampleRate(c.rate);
        u->setParameter(FormantFilter::kVowel, c.vowel);
        u->setParameter(FormantFilter::kHeadSize, c.head);
        u->setParameter(FormantFilter::kBlend, c.blend);
        std::vector<float> l(128), r(128);
        runUnit(*u, l, r);
        const double blend = u->blendAmount();
        // The cutoffs follow the formants after head scaling. For the first vowel at head size 0.5
        // and a blend amount of 1, the low one is 2 * 280 + 20 = 580 Hz and the high one 2240 / 4
        // + 20 = 580 Hz. The 20 Hz keeps both above zero when the blend is 0.
        const double low = 2.0 * u->formantFrequency(0) * blend + 20.0;
        const double high = 0.25 * u->formantFrequency(2) * blend + 20.0;
        if (c.blend == 0.0f) {
            EXPECT_EQ(low, 20.0);
            EXPECT_EQ(high, 20.0);
        }
        // The bilinear transform bends the frequency axis, so the design starts from the tangent
        // of the cutoff. Checking it apart from the coefficients separates a wrong cutoff from a
        // wrong filter formula.
        EXPECT_NEAR(u->lowpass().tanValue, std::tan(M_PI * low / c.rate), 1e-12);
        EXPECT_NEAR(u->highpass().tanValue, std::tan(M_PI * high / c.rate), 1e-12);
        designs += " low" + args({low, c.rate}) + " high" + args({high, c.rate});
        units.push_back(std::move(u));
    }
    const std::vector<double> ref = reference("butter" + designs);
    // Each unit has ten numbers, five for the low-pass and then five for the high-pass, in the
    // order the design string was built.
    ASSERT_EQ(ref.size(), 10 * units.size());
    for (size_t n = 0; n < units.size(); ++n) {
        const CrossoverBiquad* sections[2] = {&units[n]->lowpass(), &units[n]->highpass()};
        for (int d = 0; d < 2; ++d) {
            const CrossoverBiquad& b = *sections[d];
            const double got[5] = {b.b0, b.b1, b.b2, b.a1, b.a2};
            for (int i = 0; i < 5; ++i) {
                // For example, a1 of the second unit's high-pass is n = 1, d = 1, i = 3, at
                // position 10 + 5 + 3 = 18. The order of got above must stay the order the
                // reference prints.
                const double want = ref[10 * n + 5 * size_t(d) + size_t(i)];
                EXPECT_NEAR(got[i], want, 1e-7 * std::fabs(want) + 1e-12) << n << " " << d << " " << i;
            }
        }
    }
}

TEST(FormantFilter, OneFormantIsItsTwoPoleSectionRunTwice)
{
    if (!haveScipy())
        GTEST_SKIP() << "python3 with scipy is not available";
    const struct {
        float hz, width, gain;
        int32_t rate;
    } cases[] = {{280.0f, 180.0f, 0.025f, 44100}, {3500.0f, 1.0f, 0.02f, 48000}, {1150.0f, 270.0f, 0.025f, 96000}};
    std::string groups;
    for (const auto& c : cases)
        groups += args({c.hz, c.width, c.gain, double(c.rate)});
    const std::vector<double> ref = reference("resonator 2048" + groups);
    ASSERT_EQ(ref.size(), 2048u * 3u);
    size_t at = 0;
    for (const auto& c : cases) {
        FormantResonator res;
        res.design(c.hz, c.width, c.gain, c.rate);
        std::vector<float> y(2048, 0.0f);
        // A single 1 followed by zeros makes the output the section's impulse response, which
        // describes a linear filter completely.
        y[0] = 1.0f;
        // The two passes use the same coefficients but each needs its own memory. Sharing one
        // state array would feed the end of the first pass into the start of the second.
        double first[2] = {0, 0}, second[2] = {0, 0};
        res.run(y.data(), y.data(), int(y.size()), first);
        res.run(y.data(), y.data(), int(y.size()), second);
        double peak = 0.0, worst = 0.0;
        // The reference index keeps counting across the cases, because the 2048 samples of each
        // case follow one another in a single list.
        for (size_t i = 0; i < y.size(); ++i, ++at) {
            peak = std::max(peak, std::fabs(ref[at]));
            worst = std::max(worst, std::fabs(y[i] - ref[at]));
        }
        EXPECT_GT(peak, 1e-4) << c.hz;
        // The error is measured against the response's own peak, as the cases differ widely in
        // bandwidth. The peak check before it keeps a silent reference from passing.
        EXPECT_LT(worst, 1e-6 * peak) << c.hz;
    }
}

// The unit's impulse response at blend 0 is the five formants' sum: the
// crossover paths are gone. At a rate set after the first reset as well.
TEST(FormantFilter, ImpulseResponseIsTheFormantBankAtBlendZero)
{
    if (!haveScipy())
        GTEST_SKIP() << "python3 with scipy is not available";
    for (float rate : {44100.0f, 48000.0f}) {
        SCOPED_TRACE(rate);
        auto u = makeFormant();
        u->setParameter(FormantFilter::kBlend, 0.0f);
        u->setParameter(FormantFilter::kLevel, 1.0f);
        u->setParameter(FormantFilter::kVowel, 0.0f);
        u->setParameter(FormantFilter::kHeadSize, 0.5f);
        u->setParameter(FormantFilter::kResonance, 0.7f);
        // The mix has to be at 1 before the impulse, or its first samples would be scaled by the
        // ramp. The reset after this clears what the dither left in the filters, and the match
        // below needs the mix to stay at 1 through that reset.
        settle(*u);
        u->setSampleRate(rate);
        u->reset();
        std::vector<float> l(4096, 0.0f), r(4096, 0.0f);
        // The channels get impulses of different size and sign, so a state shared between them or
        // a swapped channel would show up in the comparison.
        l[0] = 0.5f;
        r[0] = -0.25f;
        runUnit(*u, l, r, 100);
        std::string triples;
        // The gains are read from the unit and handed to the reference, so this test checks how
        // the sections are built and summed, not the gain values themselves.
        for (int k = 0; k < 5; ++k)
            triples += args({u->formantFrequency(k), u->formantBandwidth(k), u->resonator(k).gain});
        EXPECT_EQ(u->formantFrequency(0), 280.0f);
        EXPECT_EQ(u->formantFrequency(1), 600.0f);
        EXPECT_EQ(u->formantBandwidth(0), 180.0f);
        const std::vector<double> ref = reference("bank" + args({rate, 4096}) + triples);
        ASSERT_EQ(ref.size(), l.size());
        double peak = 0.0, worstL = 0.0, worstR = 0.0;
        for (size_t i = 0; i < l.size(); ++i) {
            peak = std::max(peak, 0.5 * std::fabs(ref[i]));
            worstL = std::max(worstL, std::fabs(l[i] - 0.5 * ref[i]));
            // The right impulse is -0.25, so its expected output is -0.25 times the reference and
            // the difference turns into a sum.
            worstR = std::max(worstR, std::fabs(r[i] + 0.25 * ref[i]));
        }
        EXPECT_GT(peak, 1e-3);
        // The limit has to leave room for the dither the unit adds to its input, which the
        // reference knows nothing about.
        EXPECT_LT(worstL, 1e-4 * peak);
        EXPECT_LT(worstR, 1e-4 * peak);
    }
}

TEST(FormantFilter, MixZeroPassesTheDitheredInputTimesLevel)
{
    auto u = makeFormant();
    // The ramp of a new unit starts at 0, so a mix of 0 is in force from the first frame and no
    // settling run is needed.
    u->setParameter(FormantFilter::kMix, 0.0f);
    u->setParameter(FormantFilter::kLevel, 0.6f);
    std::vector<float> l(3000), r(3000);
    for (size_t i = 0; i < l.size(); ++i) {
        // At level 0.6 the left channel peaks at 1.9 * 0.6 = 1.14, past the point where the
        // clipper begins to bend. The right one peaks at 0.54 and has to come through unchanged.
        l[i] = 1.9f * std::sin(0.01f * float(i));
        r[i] = 0.9f * std::cos(0.003f * float(i));
    }
    const std::vector<float> inL = l, inR = r;
    runUnit(*u, l, r, 333);
    Dither dither{0x0123456789abcdefull};
    const SaturatingSection& clip = u->clipper(0);
    int clipped = 0;
    for (size_t i = 0; i < l.size(); ++i) {
        // Both draws happen for every frame, clipped or not. Leaving one out would shift the whole
        // sequence from there on and make each later comparison fail.
        const float dl = inL[i] + dither.next();
        const float dr = inR[i] + dither.next();
        const float wantL = dl * 0.6f, wantR = dr * 0.6f;
        // Inside -1 .. T the output is the dithered input scaled, untouched.
        if (wantL > -1.0f && wantL < clip.upper) {
            ASSERT_EQ(l[i], wantL) << i;
        } else {
            ++clipped;
            ASSERT_EQ(l[i], clip.limit(wantL)) << i;
            ASSERT_LE(std::fabs(l[i]), clip.ceiling);
        }
        ASSERT_EQ(r[i], wantR) << i;
    }
    // Without this the sine could stay below the knee and the clipping branch would never be
    // tested.
    EXPECT_GT(clipped, 0);
}

TEST(FormantFilter, NewUnitFadesInOverAThousandFrames)
{
    auto u = makeFormant();
    std::vector<float> l(999, 0.0f), r(999, 0.0f);
    runUnit(*u, l, r, 999);
    EXPECT_LT(u->mixRamp().current, 1.0f);
    // After 999 steps of 0.001 the ramp stands near 0.999. The comparison has a tolerance because
    // that many float additions gather rounding errors.
    EXPECT_NEAR(u->mixRamp().current, 0.999f, 1e-4f);
    std::vector<float> one(1, 0.0f), two(1, 0.0f);
    runUnit(*u, one, two);
    // One more frame lands on exactly 1, so the ramp settles on its target instead of keeping the
    // rounding error of its sum.
    EXPECT_EQ(u->mixRamp().current, 1.0f);
    // A lower mix is reached at the same pace.
    u->setParameter(FormantFilter::kMix, 0.5f);
    std::vector<float> m(500), n(500);
    // Going from 1 to 0.5 takes 500 steps. The run is cut into calls of 499 and 1 frames, so the
    // ramp has to carry over from one call to the next.
    runUnit(*u, m, n, 499);
    EXPECT_EQ(u->mixRamp().current, 0.5f);
}

TEST(FormantFilter, DitherIsTheLcgScaledBelowAThirdOfAMicro)
{
    auto u = makeFormant();
    u->setParameter(FormantFilter::kMix, 0.0f);
    u->setParameter(FormantFilter::kLevel, 1.0f);
    std::vector<float> l(4096, 0.0f), r(4096, 0.0f);
    runUnit(*u, l, r);
    Dither d{0x0123456789abcdefull};
    float largest = 0.0f;
    for (size_t i = 0; i < l.size(); ++i) {
        // With silent input, no mix and a level of 1, the output is the dither itself, and the
        // channels take alternate values of one sequence.
        ASSERT_EQ(l[i], d.next()) << i;
        ASSERT_EQ(r[i], d.next()) << i;
        largest = std::max({largest, std::fabs(l[i]), std::fabs(r[i])});
    }
    EXPECT_LE(largest, 3.14e-7f);
    // The lower bound shows that the generator reaches a good part of its range and the noise is
    // not merely tiny.
    EXPECT_GT(largest, 1e-7f);
}

TEST(FormantFilter, ResonanceSetsBothClippers)
{
    for (float v : {0.0f, 0.3f, 0.6f, 0.7f, 0.998f, 0.9995f, 1.0f}) {
        SCOPED_TRACE(v);
        auto u = makeFormant();
        u->setParameter(FormantFilter::kResonance, v);
        std::vector<float> l(32), r(32);
        runUnit(*u, l, r);
        // The ceiling runs from 1.5 at no Resonance down to 1.0 at full Resonance.
        const float h = (1.0f - v) * 0.5f + 1.0f;
        for (int c = 0; c < 2; ++c) {
            const SaturatingSection& cl = u->clipper(c);
            EXPECT_EQ(cl.ceiling, h);
            EXPECT_EQ(cl.lower, -1.0f);
            const float g = h - 1.0f;
            // The knee normally starts at 1 and ends as far above the ceiling as 1 lies below it:
            // a Resonance of 0.6 gives 1.0, 1.2 and 1.4. Close to full Resonance that width would
            // shrink to zero and the curve, its reciprocal, would blow up. The knee is then held
            // at 0.001 on either side, so 0.9995 gives a ceiling of 1.00025 and a knee from
            // 0.99925 to 1.00125.
            const float upper = g < 0.001f ? h - 0.001f : 1.0f;
            const float kneeEnd = h + (g < 0.001f ? 0.001f : g);
            EXPECT_EQ(cl.upper, upper);
            EXPECT_FLOAT_EQ(cl.kneeEnd, kneeEnd);
            // Near the ceiling the knee's width is a difference of close floats.
            EXPECT_NEAR(cl.curve, 1.0f / (kneeEnd - upper), 1e-4f * cl.curve);
            EXPECT_EQ(cl.unity, 1.0f);
            // The curve meets the ceiling with zero slope at kneeEnd and stays there.
            EXPECT_NEAR(cl.limit(cl.kneeEnd), h, 1e-6f);
            // Slopes are taken over a twentieth of the knee. If the slope falls evenly from 1 to
            // 0, the averages there are 0.025 at the end and 0.975 at the start, within the limits
            // of 0.05 and 0.9.
            const float e = 0.05f * (cl.kneeEnd - cl.upper);
            EXPECT_LT((cl.limit(cl.kneeEnd) - cl.limit(cl.kneeEnd - e)) / e, 0.05f);
            EXPECT_GT((cl.limit(cl.upper + e) - cl.limit(cl.upper)) / e, 0.9f);
            EXPECT_EQ(cl.limit(cl.kneeEnd + 0.5f), h);
            EXPECT_EQ(cl.limit(-cl.kneeEnd - 3.0f), -h);
            // At 0.75 of the knee end the point lies inside the knee for the lower settings (1.5
            // in a knee from 1 to 2 at Resonance 0) and on the straight part for the highest, so
            // the symmetry is checked in both.
            EXPECT_EQ(cl.limit(-0.75f * cl.kneeEnd), -cl.limit(0.75f * cl.kneeEnd));
            // Continuous with unit slope where the knee starts; rising throughout.
            EXPECT_NEAR(cl.limit(cl.upper), cl.upper, 1e-6f);
            float last = cl.limit(0.0f);
            // The scan walks from zero through both joins to just past the knee end, so a drop at
            // a join would be caught as well as one inside the curve.
            for (float s = 0.0f; s < cl.kneeEnd + 0.1f; s += 0.0005f) {
                const float y = cl.limit(s);
                EXPECT_GE(y, last) << s;
                last = y;
            }
        }
    }
}

TEST(FormantFilter, SyncCountsOnlyAtOne)
{
    auto u = makeFormant();
    for (int sync : {FormantFilter::kHeadSync, FormantFilter::kVowelSync}) {
        // In both groups the order is rate, depth, sync, so the rate stands two places before its
        // sync.
        const int rate = sync - 2;
        u->setParameter(rate, 0.5f);
        u->setParameter(sync, 0.999f);
        // 0.999 is stored as 0 and not as it was given, so the switch only ever reads as off or
        // on.
        EXPECT_EQ(u->getParameter(sync), 0.0f);
        EXPECT_EQ(display(*u, sync), "0.000");
        // Unsynced, the rate is the value times 15 Hz, so 0.5 gives 7.5 Hz. Once the sync is on,
        // the same value shows as a note length.
        EXPECT_EQ(display(*u, rate), "7.500 Hz");
        u->setParameter(sync, 1.0f);
        EXPECT_EQ(u->getParameter(sync), 1.0f);
        EXPECT_EQ(display(*u, sync), "1.000");
        char note[kEffectTextSize];
        EffectUnit::formatRate(1, note, 0.5f);
        EXPECT_EQ(display(*u, rate), note);
    }
    // The LFOs take the synced rate at the tempo of the setting.
    u->setParameter(FormantFilter::kHeadDepth, 0.4f);
    std::vector<float> l(64), r(64);
    runUnit(*u, l, r);
    EXPECT_FLOAT_EQ(u->headLfo().getFrequency(), EffectUnit::syncedRate(1, 0.5f, 120.0f));
    EXPECT_FLOAT_EQ(u->vowelLfo().getFrequency(), EffectUnit::syncedRate(1, 0.5f, 120.0f));
    // Offset and amplitude are each half the depth, so a head depth of 0.4 swings between 0 and
    // 0.4. The vowel LFO is centred on 0.5 even at depth 0.
    EXPECT_EQ(u->headLfo().offset, 0.2f);
    EXPECT_EQ(u->headLfo().amplitude, 0.2f);
    EXPECT_EQ(u->vowelLfo().offset, 0.5f);
    // A tempo change reaches them only when a modulation value is set again.
    u->setTempo(90.0f);
    runUnit(*u, l, r);
    EXPECT_FLOAT_EQ(u->headLfo().getFrequency(), EffectUnit::syncedRate(1, 0.5f, 120.0f));
    // Setting the value it already has is enough to take up the new tempo, and only for the LFO it
    // belongs to: the vowel LFO still runs at 120.
    u->setParameter(FormantFilter::kHeadRate, 0.5f);
    runUnit(*u, l, r);
    EXPECT_FLOAT_EQ(u->headLfo().getFrequency(), EffectUnit::syncedRate(1, 0.5f, 90.0f));
    EXPECT_FLOAT_EQ(u->vowelLfo().getFrequency(), EffectUnit::syncedRate(1, 0.5f, 120.0f));
}

TEST(FormantFilter, ShallowDepthFreezesAnLfoAndADeeperOneResumesIt)
{
    auto u = makeFormant(48000.0f);
    u->setParameter(FormantFilter::kVowel, 0.2f);
    u->setParameter(FormantFilter::kVowelRate, 0.2f);
    u->setParameter(FormantFilter::kVowelDepth, 0.6f);
    std::vector<float> l(700), r(700);
    runUnit(*u, l, r, 700);
    // The LFO runs at the unit's rate: 3 Hz at 48 kHz.
    EXPECT_EQ(u->vowelLfo().sampleRate, 48000.0f);
    // 0.2 * 15 is 3 Hz, which is about 0.000393 radians a frame at 48 kHz.
    EXPECT_NEAR(u->vowelLfo().radianStep, 2.0 * M_PI * 3.0 / 48000.0, 1e-7);
    const float moving = u->vowelLfo().phase;
    EXPECT_GT(moving, 0.0f);
    EXPECT_NE(u->lastVowel(), 0.2f);
    // A depth of 0.01 counts as none: the phase stands still over ten calls and the vowel is the
    // knob's value exactly, with no offset from the LFO.
    u->setParameter(FormantFilter::kVowelDepth, 0.01f);
    std::vector<float> m(5000), n(5000);
    runUnit(*u, m, n, 500);
    EXPECT_EQ(u->vowelLfo().phase, moving);
    EXPECT_EQ(u->lastVowel(), 0.2f);
    u->setParameter(FormantFilter::kVowelDepth, 0.5f);
    std::vector<float> a(100), b(100);
    runUnit(*u, a, b, 100);
    // The phase picks up where it stopped. A restart from zero, or a phase that had run on during
    // the frozen 5000 frames, would miss this value.
    EXPECT_NEAR(u->vowelLfo().phase, moving + 100.0f * u->vowelLfo().radianStep, 1e-5f);
    // The vowel LFO swings 0.5 +- depth / 2, added over what the knob leaves.
    const float swing = 0.5f + 0.25f * std::sin(u->vowelLfo().phase);
    // After 800 moving frames the phase is about 0.314, its sine 0.309 and the swing 0.577, so the
    // vowel is near 0.2 + 0.577 * 0.8 = 0.662. Scaling by what the knob leaves keeps the sum at or
    // below 1.
    EXPECT_NEAR(u->lastVowel(), 0.2f + swing * 0.8f, 2e-3f);
    // The head LFO has not moved at all: its depth stayed 0.
    EXPECT_EQ(u->headLfo().phase, 0.0f);
    EXPECT_EQ(u->lastHeadSize(), 0.5f);
}

TEST(FormantFilter, TextsLabelsAndTheUnusedPlaces)
{
    auto u = makeFormant();
    const char* names[14] = {"Mix",       "HeadSize",   "Vowel",     "Resonance",  "Blend",
                             "Level",     "",           "",          "Head Rate",  "Head Depth",
                             "Head Sync", "Vowel Rate", "Vowel Depth", "Vowel Sync"};
    const char* labels[14] = {" Units", " Cm", " Hz", "", " Amp", " dB", "", "", "", "", "", "", "", ""};
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(parameterName(*u, i), names[i]) << i;
        EXPECT_EQ(parameterLabel(*u, i), labels[i]) << i;
    }
    EXPECT_EQ(parameterName(*u, 14), "");
    EXPECT_EQ(unitText(&EffectUnit::getEffectName, *u), "Formant Filter");
    std::vector<float> before(14);
    for (int i = 0; i < 14; ++i)
        before[size_t(i)] = u->getParameter(i);
    // Places 6 and 7 keep the numbering of the 14 parameters but hold nothing: a value written
    // there is dropped and does not reach the program either.
    for (int i : {6, 7}) {
        u->setParameter(i, 0.7f);
        EXPECT_EQ(u->getParameter(i), 0.0f);
        EXPECT_EQ(display(*u, i), "0.000");
        EXPECT_EQ(u->program(0).values[i].load(), 0.0f);
    }
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(u->getParameter(i), before[size_t(i)]) << i;
    EXPECT_EQ(u->getParameter(15), 0.0f);
    u->setParameter(FormantFilter::kLevel, 0.5f);
    // The level shows in decibels: 20 * log10(0.5) = -6.021. Zero has no logarithm and gets its
    // own text.
    EXPECT_EQ(display(*u, FormantFilter::kLevel), "-6.021");
    u->setParameter(FormantFilter::kLevel, 0.0f);
    EXPECT_EQ(display(*u, FormantFilter::kLevel), "   -inf   ");
    u->setParameter(FormantFilter::kMix, 0.25f);
    EXPECT_EQ(display(*u, FormantFilter::kMix), "0.250");
    u->setParameter(FormantFilter::kHeadRate, 0.2f);
    EXPECT_EQ(display(*u, FormantFilter::kHeadRate), "3.000 Hz");
    u->setParameter(FormantFilter::kHeadDepth, 0.125f);
    EXPECT_EQ(display(*u, FormantFilter::kHeadDepth), "0.125");
}

TEST(FormantFilter, BlendReadsBackAsSetAndSurvivesASaveAndLoad)
{
    auto u = makeFormant();
    for (float v : {0.0f, 0.3f, 0.5f, 0.77f, 1.0f}) {
        u->setParameter(FormantFilter::kBlend, v);
        const float amount = FormantFilter::blendCurve(v);
        EXPECT_EQ(u->getParameter(FormantFilter::kBlend), v);
        EXPECT_EQ(u->blendAmount(), amount);
        char text[kFixedDecimalsTextSize];
        formatFixedDecimals(text, 3, amount);
        EXPECT_EQ(display(*u, FormantFilter::kBlend), text);
        // A save and load: the value read back set again.
        for (int round = 0; round < 3; ++round)
            u->setParameter(FormantFilter::kBlend, u->getParameter(FormantFilter::kBlend));
        EXPECT_EQ(u->getParameter(FormantFilter::kBlend), v);
        EXPECT_EQ(u->blendAmount(), amount);
        // The program keeps the amount after the curve, not the knob's value. Code that reads the
        // bank directly must not apply the curve again.
        EXPECT_EQ(u->program(0).values[FormantFilter::kBlend].load(), amount);
    }
    EXPECT_EQ(FormantFilter::blendCurve(1.0f), 1.0f);
    EXPECT_EQ(FormantFilter::blendCurve(0.0f), 0.0f);
    for (float a : {0.0f, 0.2f, 0.5f, 1.0f})
        EXPECT_NEAR(FormantFilter::blendCurve(FormantFilter::blendValueOf(a)), a, 1e-6f);
}

TEST(FormantFilter, FullResonanceStaysDampedAndFiniteStatesRecover)
{
    auto u = makeFormant();
    u->setParameter(FormantFilter::kResonance, 1.0f);
    u->setParameter(FormantFilter::kVowel, 0.0f);
    u->setParameter(FormantFilter::kHeadSize, 0.5f);
    u->setParameter(FormantFilter::kBlend, 0.0f);
    u->setParameter(FormantFilter::kLevel, 1.0f);
    // A faint tone on the first formant, then silence with the dither alone.
    std::vector<float> l(44100 * 5), r(l.size());
    // Two seconds of tone are followed by three of silence, in which the resonators are left to
    // ring down. The level is tiny because the narrowest bandwidth gives a very large gain.
    for (size_t i = 0; i < 44100 * 2; ++i)
        l[i] = r[i] = 2e-6f * std::sin(2.0f * float(M_PI) * 280.0f * float(i) / 44100.0f);
    runUnit(*u, l, r, 512);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(u->formantBandwidth(k), FormantFilter::kMinBandwidth) << k;
    EXPECT_LT(u->resonator(0).rSquared, 1.0);
    EXPECT_TRUE(allFinite(l));
    EXPECT_TRUE(allFinite(r));
    // The resonators ring down instead of ringing on or growing.
    auto peakOf = [&](size_t from) {
        float peak = 0.0f;
        for (size_t i = from; i < from + 4410; ++i)
            peak = std::max(peak, std::fabs(l[i]));
        return peak;
    };
    // The two windows of a tenth of a second lie half a second after the tone stops and at the
    // very end.
    const float ringing = peakOf(44100 * 5 / 2), later = peakOf(l.size() - 4410);
    EXPECT_GT(ringing, 0.1f);
    // At full Resonance the ceiling is 1.0, so a ring below it shows the resonators' own level and
    // not one held down by the clipper.
    EXPECT_LT(ringing, 1.0f);
    EXPECT_LT(later, 0.5f * ringing);
    // A state that becomes infinite is cleared: the next call is finite again.
    std::vector<float> bad(128, 0.0f), badR(128, 0.0f);
    bad[5] = INFINITY;
    badR[7] = NAN;
    // The output of this call is not checked, since bad input may well come out again. What counts
    // is that the filters do not hold on to it in the next call.
    runUnit(*u, bad, badR);
    std::vector<float> after(256, 0.1f), afterR(256, 0.1f);
    runUnit(*u, after, afterR);
    EXPECT_TRUE(allFinite(after));
    EXPECT_TRUE(allFinite(afterR));
}

TEST(FormantFilter, CallsOfAnyLengthAndBeforeTheFirstReset)
{
    // Settings and processing reach only buffers that exist from construction.
    FormantFilter early;
    early.setNoiseState(7);
    for (int i = 0; i < 14; ++i)
        early.setParameter(i, 0.4f);
    std::vector<float> l = noiseOf(20000, 3, 0.4f), r = noiseOf(20000, 4, 0.4f);
    std::vector<float> l2 = l, r2 = r;
    runUnit(early, l, r, 20000);
    EXPECT_TRUE(allFinite(l));
    // One long call gives what calls of the chunk size give (no LFO moves).
    FormantFilter chunked, whole;
    for (FormantFilter* u : {&chunked, &whole}) {
        u->setNoiseState(7);
        for (int i = 0; i < 14; ++i)
            u->setParameter(i, 0.4f);
        u->setParameter(FormantFilter::kHeadDepth, 0.0f);
        u->setParameter(FormantFilter::kVowelDepth, 0.0f);
    }
    std::vector<float> l3 = l2, r3 = r2;
    runUnit(whole, l2, r2, 20000);
    runUnit(chunked, l3, r3, FormantFilter::kChunk);
    // Exact equality means the cut between calls leaves no mark on the filter states, the mix ramp
    // or the dither sequence.
    EXPECT_EQ(l2, l3);
    EXPECT_EQ(r2, r3);
    // Accumulating adds to what the outputs hold.
    FormantFilter adding, replacing;
    adding.setNoiseState(9);
    replacing.setNoiseState(9);
    std::vector<float> in = noiseOf(300, 5, 0.3f), out(300, 0.25f), ref(300, 0.0f);
    float* ins[2] = {in.data(), in.data()};
    // The right output is null in both calls, so a single output channel is covered too.
    float* outs[2] = {out.data(), nullptr};
    float* refs[2] = {ref.data(), nullptr};
    adding.processAccumulating(ins, outs, 300);
    replacing.processSamples(ins, refs, 300, 1);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.25f + ref[i]) << i;
}

TEST(FormantFilter, ProcessingAndSettingsAllocateNothing)
{
    auto u = makeFormant();
    std::vector<float> l = noiseOf(8192, 1, 0.5f), r = l;
    // The counter starts after the buffers and the unit exist, so only processing and settings are
    // counted.
    brastel::test::AllocationCounter counter;
    runUnit(*u, l, r, 128);
    for (int i = 0; i < 14; ++i)
        u->setParameter(i, 0.3f);
    u->setParameter(FormantFilter::kHeadSync, 1.0f);
    u->setSampleRate(48000.0f);
    u->reset();
    u->setProgram(2);
    // This longer call comes after the sync, rate, reset and program changes, so work they put off
    // until the next run is counted as well.
    runUnit(*u, l, r, 4000);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(counter.heapAllocations(), 0u);
}

// The dual kernel's formant type renders with this unit, which then plays
// exactly what a unit given the same values plays.
TEST(FormantFilter, KernelFormantTypeRendersWithTheUnit)
{
    registerModelUnits();
    BlockKernelParams p;
    resetParameters(p);
    // The kernel numbers its types on its own: 19 here is the unit the rack knows as type 15.
    p.typeA = 19;
    p.cutoff = 0.45f;
    p.resonance = 0.6f;
    p.spread = 0.3f;
    p.gainFlag = 1.0f;
    BlockKernel kernel;
    kernel.gainOff = 1;
    kernel.setSampleRate(44100.0f);
    kernel.process(p, 0);
    using Embedded = KernelUnit<FormantFilter, EmbeddedFilterUnit>;
    auto* a = dynamic_cast<Embedded*>(kernel.slots[0].formantFilter);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(dynamic_cast<Embedded*>(kernel.slots[1].formantFilter), nullptr);
    FormantFilter& unit = a->unit;
    EXPECT_EQ(unit.getParameter(FormantFilter::kMix), 1.0f);
    // The kernel sets the Blend knob to 0.2, which goes through the curve. A program's 0.2 is the
    // amount behind the curve, so the two do not sound alike.
    EXPECT_EQ(unit.getParameter(FormantFilter::kBlend), 0.2f);
    EXPECT_EQ(unit.getParameter(FormantFilter::kLevel), 1.0f);
    FormantFilter twin;
    twin.setSampleRate(44100.0f);
    twin.reset();
    // The first six parameters carry the sound. The modulation values are left at the new unit's
    // zeros, so equal output also means the kernel leaves its LFOs still.
    for (int i = 0; i < 6; ++i)
        twin.setParameter(i, unit.getParameter(i));
    std::vector<float> l = noiseOf(4096, 11, 0.3f), r = noiseOf(4096, 12, 0.3f);
    std::vector<float> tl = l, tr = r;
    const std::vector<float> in = l;
    for (size_t at = 0; at < l.size(); at += 128) {
        kernel.render(l.data() + at, r.data() + at, 128);
        float* io[2] = {tl.data() + at, tr.data() + at};
        twin.processSamples(io, io, 128, 1);
    }
    // The buffers must match to the last bit, which also requires both units to start with the
    // same dither and mix ramp.
    EXPECT_EQ(l, tl);
    EXPECT_EQ(r, tr);
    double change = 0.0;
    // Counting starts at frame 2048, well after the thousand-frame fade, so the difference comes
    // from the filtering. It rules out a kernel and twin that agree by passing the input through.
    for (size_t i = 2048; i < l.size(); ++i)
        change += std::fabs(l[i] - in[i]);
    EXPECT_GT(change / 2048.0, 0.01);
}

TEST(FormantFilter, TypeTableRowAndRegistry)
{
    auto unit = makeUnit(15);
    ASSERT_NE(dynamic_cast<FormantFilter*>(unit.get()), nullptr);
    EXPECT_EQ(EffectsRack::keepsFirstParameterOnLoad(15), 1);
    EXPECT_EQ(EffectsRack::needsRecreate(15), 0);
    EXPECT_EQ(EffectsRack::getParameterCount(15), 14);
    // Kind 3 marks the two unused places, 6 and 7, and kind 2 the two sync switches, 10 and 13.
    const int kinds[14] = {0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 2, 0, 0, 2};
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(EffectsRack::getParameterKind(15, i), kinds[i]) << i;
        EXPECT_EQ(EffectsRack::getDefaultValue(15, i), 0.5f) << i;
        SimpleString text;
        EffectsRack::getValueText(15, i, 0, text);
        EXPECT_TRUE(text.isEmpty()) << i;
    }
}

// A sox sawtooth at 100 Hz through the first vowel at head size 0.5 (blend
// 0): the spectral envelope numpy finds peaks at the first two formants.
TEST(FormantFilter, SawtoothEnvelopePeaksAtTheFirstVowelsFormants)
{
    if (!haveScipy())
        GTEST_SKIP() << "python3 with numpy is not available";
    std::vector<float> saw;
    if (!outside::sox("sawtooth 100 vol 0.05", 2.0, saw))
        GTEST_SKIP() << "sox is not available";
    auto u = makeFormant();
    u->setParameter(FormantFilter::kVowel, 0.0f);
    u->setParameter(FormantFilter::kHeadSize, 0.5f);
    u->setParameter(FormantFilter::kBlend, 0.0f);
    u->setParameter(FormantFilter::kLevel, 1.0f);
    std::vector<float> l = saw, r = saw;
    runUnit(*u, l, r);
    // The output has to stay under the clipper's knee on its positive side, because clipping would
    // add harmonics and distort the envelope.
    EXPECT_LT(*std::max_element(l.begin(), l.end()), 1.0f);
    const std::string dir = brastel::test::makeTempDir("formant");
    // The first 22050 samples, half a second at 44.1 kHz, are left out so that the fade-in and the
    // filters' onset do not colour the spectrum.
    const std::vector<float> tailIn(saw.begin() + 22050, saw.end()), tailOut(l.begin() + 22050, l.end());
    // The samples are written as raw 4-byte floats with no header, so the rate and the 100 Hz
    // pitch have to be given in the command.
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/in.f32", std::string(reinterpret_cast<const char*>(tailIn.data()), tailIn.size() * 4)));
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/out.f32", std::string(reinterpret_cast<const char*>(tailOut.data()), tailOut.size() * 4)));
    const std::vector<double> peaks = reference("envelope 44100 100 " + dir + "/in.f32 " + dir + "/out.f32");
    ASSERT_GE(peaks.size(), 2u);
    RecordProperty("first_peak_hz", std::to_string(peaks[0]));
    RecordProperty("second_peak_hz", std::to_string(peaks[1]));
    // The sawtooth has energy only at multiples of 100 Hz, so the envelope between them is an
    // estimate. 25 Hz is a quarter of that spacing, close enough to tell 280 from a neighbouring
    // harmonic at 200.
    EXPECT_NEAR(peaks[0], 280.0, 25.0);
    EXPECT_NEAR(peaks[1], 600.0, 25.0);
}
