// The curve distortion engine and the Rerar Ivovozuzer unit: texts, the
// transfer curves against a scipy B-spline evaluation, the morph filter
// against scipy's all-pass responses, the cutoff glide, the oversampling
// stages, the ramps, the unit's index map and shape choices, harmonics of
// sox-made sines, and processing without allocation.
#include "FlameDistortion.h"
#include "RackUnitTestKit.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

using rackkit::display;
using rackkit::numbers;
using rackkit::pythonLines;

namespace {

const char* kScript = "shaper_reference.py";

std::string engineText(const CurveDistortion& e, int index)
{
    char text[kEffectTextSize];
    e.getParameterDisplay(index, text);
    return text;
}

float shape(int curve, float x)
{
    float y;
    factoryShapeCurve(curve).shapeBlock(&x, &y, 1);
    return y;
}

// A resumed engine with the filters wide open (pre and post low-pass at the
// top entry), unity gains and the given shape, mix and quality.
std::unique_ptr<CurveDistortion> openEngine(int shapeIndex, float mix, float quality)
{
    auto e = std::make_unique<CurveDistortion>();
    e->resume();
    e->setParameter(CurveDistortion::Shaper, shapeIndex / 21.0f);
    e->setParameter(CurveDistortion::PreGain, 0.76f);   // 0 dB
    e->setParameter(CurveDistortion::PostGain, 0.76f);
    e->setParameter(CurveDistortion::PreFilter, 1.0f);
    e->setParameter(CurveDistortion::PostFilter, 1.0f);
    e->setParameter(CurveDistortion::Mix, mix);
    e->setParameter(CurveDistortion::Quality, quality);
    return e;
}

void runEngine(CurveDistortion& e, std::vector<float>& left, std::vector<float>& right, size_t block = 128)
{
    for (size_t at = 0; at < left.size(); at += block) {
        const size_t n = std::min(block, left.size() - at);
        float* channels[2] = {left.data() + at, right.data() + at};
        e.processReplacing(channels, channels, static_cast<int64_t>(n));
    }
}

} // namespace

TEST(CurveDistortion, EightCharacterTextsAndChunks)
{
    char text[kEffectTextSize];
    formatEightCharacters(text, 10.0);
    EXPECT_STREQ(text, "10.00000");
    formatEightCharacters(text, -0.4166665);
    EXPECT_STREQ(text, "-0.41666");
    formatEightCharacters(text, 1234567.9);
    EXPECT_STREQ(text, "1234567.");
    formatEightCharacters(text, 0.99999999);
    EXPECT_STREQ(text, "0.999999");

    CurveDistortion e;
    e.resume();
    const struct {
        int index;
        float value;
        const char* text;
    } cases[] = {
        {CurveDistortion::PreGain, 0.75f, "-0.41666"},   {CurveDistortion::PreGain, 1.0f, "10.00000"},
        {CurveDistortion::PostGain, 0.0f, "-200.000"},   {CurveDistortion::PreFilter, 0.75f, "5690.106"},
        {CurveDistortion::PostFilter, 0.5f, "1476.785"}, {CurveDistortion::PreFilter, 1.0f, "22040.00"},
        {CurveDistortion::PreType, 0.25f, "LP 75% | HP 25%"}, {CurveDistortion::Mix, 0.5f, "     50"},
        {CurveDistortion::Quality, 0.51f, "High"},       {CurveDistortion::Quality, 0.5f, "Normal"},
        {CurveDistortion::Shaper, 17.0f / 21.0f, "Smoke"},
    };
    for (const auto& c : cases) {
        e.setParameter(c.index, c.value);
        EXPECT_EQ(engineText(e, c.index), c.text) << c.index << " " << c.value;
    }
    e.getParameterLabel(CurveDistortion::Mix, text);
    EXPECT_STREQ(text, "% wet");
    e.getParameterName(CurveDistortion::PostFilter, text);
    EXPECT_STREQ(text, "PostFilter");
    EXPECT_EQ(engineText(e, 9), "");

    // The gain law's corners.
    EXPECT_FLOAT_EQ(curveGainDb(1.0f), 10.0f);
    EXPECT_NEAR(curveGainDb(0.52f), -10.0f, 1e-4f);
    EXPECT_NEAR(curveGainDb(0.16f), -40.0f, 1e-4f);
    EXPECT_NEAR(curveGainDb(0.04f), -60.0f, 1e-4f);
    EXPECT_FLOAT_EQ(curveGainDb(0.0f), -200.0f);

    // 100 frames: a chunk of 64 and one of 36.
    std::vector<float> left(128, 0.1f), right(128, 0.1f);
    float* channels[2] = {left.data(), right.data()};
    e.processReplacing(channels, channels, 100);
    EXPECT_EQ(e.chunksInLastCall(), 2);
    EXPECT_EQ(e.lastChunkFrames(), 36);
    e.processReplacing(channels, channels, 128);
    EXPECT_EQ(e.chunksInLastCall(), 2);
    EXPECT_EQ(e.lastChunkFrames(), 64);
}

TEST(ShapeCurves, BeyondMagnitudeOne)
{
    buildFactoryShapeCurves();
    // "Smoke" ends at 0 with the slope held at -2: larger inputs come out inverted.
    EXPECT_FLOAT_EQ(factoryShapeCurve(17).endSlope(), -2.0f);
    EXPECT_NEAR(shape(17, 1.5f), -1.0f, 1e-6f);
    EXPECT_NEAR(shape(17, -1.5f), 1.0f, 1e-6f);
    // "TopKill" stays at 1.
    for (float x : {1.0f, 1.5f, 4.0f})
        EXPECT_FLOAT_EQ(shape(19, x), 1.0f) << x;
    // "Warm" runs almost flat near 0.514, falling very slowly.
    EXPECT_NEAR(shape(0, 1.0f), 0.514f, 0.001f);
    EXPECT_LT(shape(0, 3.0f), shape(0, 1.0f));
    EXPECT_GT(shape(0, 3.0f), 0.49f);
    // "Toast" turns every input above 1/1024 into about +-0.25.
    for (float x : {0.002f, 0.1f, 0.7f, 0.999f}) {
        EXPECT_NEAR(shape(8, x), 0.25f, 0.01f) << x;
        EXPECT_NEAR(shape(8, -x), -0.25f, 0.01f) << x;
    }
    EXPECT_LT(shape(8, 0.0005f), 0.2f);
    // Odd symmetry everywhere, and the identity of a new curve.
    for (int c = 0; c < kFactoryShapeCount; ++c)
        for (float x : {0.01f, 0.3f, 0.77f, 1.3f})
            EXPECT_EQ(shape(c, -x), -shape(c, x)) << c;
    ShapeCurve identity;
    for (float x : {0.0f, 0.25f, 0.6f, 1.0f, 2.5f}) {
        float y;
        identity.shapeBlock(&x, &y, 1);
        EXPECT_NEAR(y, x, 1e-6f) << x;
    }
}

// Every factory table against an independent scipy B-spline, inverted by
// bisection: within 1e-5; the end slope and value exactly.
TEST(ShapeCurves, TablesMatchAScipyBSpline)
{
    if (!rackkit::haveScipy())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    buildFactoryShapeCurves();
    std::ostringstream jobs;
    jobs.precision(9);
    for (int c = 0; c < kFactoryShapeCount; ++c) {
        const ShapeCurve& curve = factoryShapeCurve(c);
        jobs << "curve";
        for (int i = 0; i < curve.pointCount(); ++i)
            jobs << " " << curve.pointX(i) << " " << curve.pointY(i);
        jobs << "\n";
    }
    const std::vector<std::string> want = pythonLines(kScript, jobs.str());
    ASSERT_EQ(want.size(), static_cast<size_t>(kFactoryShapeCount));
    for (int c = 0; c < kFactoryShapeCount; ++c) {
        const ShapeCurve& curve = factoryShapeCurve(c);
        const std::vector<double> w = numbers(want[c]);
        ASSERT_EQ(w.size(), 1027u);
        int outside = 0;
        for (int i = 0; i < ShapeCurve::kTableSize; ++i)
            if (std::fabs(curve.tableValue(i) - w[i]) > 1e-5)
                ++outside;
        EXPECT_EQ(outside, 0) << "shape " << c;
        EXPECT_NEAR(curve.endSlope(), w[1025], 1e-6) << c;
        EXPECT_NEAR(curve.endValue(), w[1026], 1e-6) << c;
    }
    // The shape names come from the type table.
    char text[kEffectTextSize];
    CurveDistortion::getShapeName(21, text);
    EXPECT_STREQ(text, "Valve");
    CurveDistortion::getShapeName(22, text);
    EXPECT_STREQ(text, "");
}

// The all-pass pair of table entries at 44.1 and 96 kHz: the coefficients as
// numpy computes them, low and high outputs power-complementary, the low
// output a third-order Butterworth with its corner at the entry's frequency;
// the filter's impulse response at either end of the morph against scipy.
TEST(MorphFilter, AllPassPairIsAButterworthCrossover)
{
    if (!rackkit::haveScipy())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    const struct {
        float rate;
        int entry;
    } cases[] = {{44100, 0}, {44100, 300}, {44100, 767}, {44100, 1000}, {96000, 200}, {96000, 900}};
    std::ostringstream jobs;
    jobs.precision(17);
    std::vector<std::unique_ptr<MorphFilter>> filters;
    for (const auto& c : cases) {
        const MorphFilterTable* table = morphFilterTableFor(c.rate);
        jobs << "morph " << c.rate << " " << table->frequency[c.entry] << "\n";
        for (float type : {0.0f, 1.0f}) {
            auto f = std::make_unique<MorphFilter>();
            f->setSampleRate(c.rate);
            f->setType(type);
            std::vector<float> silence(4096, 0.0f);
            f->process(silence.data(), silence.data(), c.entry, 4096);
            ASSERT_EQ(f->position(), 4 * c.entry);
            jobs << "morphimpulse " << c.rate << " " << table->frequency[c.entry] << " " << f->weight1() << " "
                 << f->weight2() << " 256\n";
            filters.push_back(std::move(f));
        }
    }
    const std::vector<std::string> want = pythonLines(kScript, jobs.str());
    ASSERT_EQ(want.size(), 3 * std::size(cases));
    size_t line = 0, filter = 0;
    for (const auto& c : cases) {
        const MorphFilterTable* table = morphFilterTableFor(c.rate);
        const std::vector<double> w = numbers(want[line++]);
        ASSERT_EQ(w.size(), 6u);
        EXPECT_NEAR(table->T1[c.entry], w[0], 1e-9) << c.rate << " " << c.entry;
        EXPECT_NEAR(table->T2[c.entry], w[1], 1e-9);
        EXPECT_NEAR(table->T3[c.entry], w[2], 1e-9);
        EXPECT_NEAR(w[3], -3.0103, 0.01);  // the corner
        EXPECT_LT(w[4], 1e-9);             // power-complementary
        EXPECT_LT(w[5], 1e-9);             // third-order Butterworth
        for (int k = 0; k < 2; ++k) {
            MorphFilter& f = *filters[filter++];
            std::vector<float> h(256, 0.0f);
            h[0] = 1.0f;
            f.process(h.data(), h.data(), c.entry, 256);
            const std::vector<double> ref = numbers(want[line++]);
            ASSERT_EQ(ref.size(), 256u);
            for (int i = 0; i < 256; ++i)
                ASSERT_NEAR(h[i], ref[i], 1e-6) << c.rate << " " << c.entry << " type " << k << " sample " << i;
        }
    }
    // The two ends of the morph: 0.7 x low-pass and 0.7 x high-pass.
    MorphFilter f;
    f.setType(0.0f);
    EXPECT_NEAR(f.weight1(), 0.35f, 1e-6f);
    EXPECT_NEAR(f.weight2(), 0.35f, 1e-6f);
    f.setType(1.0f);
    EXPECT_NEAR(f.weight1(), 0.35f, 1e-6f);
    EXPECT_NEAR(f.weight2(), -0.35f, 1e-6f);
}

TEST(MorphFilter, TablesPerRateAndTheCutoffGlide)
{
    // "PreFilter" 1.0 selects the top entry, 0.5 fs - 10 Hz, at every rate.
    EXPECT_EQ(morphFilterTableFor(44100.0f)->frequency[1023], 22040.0f);
    EXPECT_EQ(morphFilterTableFor(96000.0f)->frequency[1023], 47990.0f);
    EXPECT_NEAR(morphFilterTableFor(96000.0f)->frequency[1022], 21800.0f, 100.0f);
    EXPECT_EQ(morphFilterTableFor(44100.0f)->frequency[0], 100.0f);
    // Each rate has its own table; a filter takes the one of its rate.
    MorphFilter a, b;
    b.setSampleRate(96000.0f);
    EXPECT_EQ(a.table().sampleRate, 44100.0f);
    EXPECT_EQ(b.table().sampleRate, 96000.0f);
    b.setSampleRate(96000.5f);  // within 1 Hz: no change
    EXPECT_EQ(b.table().sampleRate, 96000.0f);

    // A full sweep takes 4092 samples each way.
    std::vector<float> x(1, 0.0f);
    int samples = 0;
    while (a.position() != 0 && samples < 10000) {
        a.process(x.data(), x.data(), 0, 1);
        ++samples;
    }
    EXPECT_EQ(samples, 4092);
    samples = 0;
    while (a.position() != MorphFilter::kTopPosition && samples < 10000) {
        a.process(x.data(), x.data(), 1023, 1);
        ++samples;
    }
    EXPECT_EQ(samples, 4092);

    CurveDistortion e;
    e.setSampleRate(96000.0f);
    e.resume();
    e.setParameter(CurveDistortion::PreFilter, 1.0f);
    EXPECT_EQ(engineText(e, CurveDistortion::PreFilter), "47990.00");
}

TEST(CurveDistortion, QualitySwitchClearsTheHalfbandStages)
{
    auto e = openEngine(3, 1.0f, 0.8f);
    std::vector<float> left(64), right(64);
    for (int i = 0; i < 64; ++i)
        left[i] = right[i] = 0.5f * std::sin(0.2f * i);
    runEngine(*e, left, right);
    EXPECT_TRUE(e->highQuality());
    for (int s = 0; s < 16; ++s)
        EXPECT_FALSE(e->halfband(s).isClear()) << s;
    e->setParameter(CurveDistortion::Quality, 0.2f);
    runEngine(*e, left, right);
    EXPECT_FALSE(e->highQuality());
    for (int s = 0; s < 16; ++s)
        EXPECT_TRUE(e->halfband(s).isClear()) << s;
    e->setParameter(CurveDistortion::Quality, 0.8f);
    runEngine(*e, left, right);
    EXPECT_TRUE(e->highQuality());
    e->clearState();
    for (int s = 0; s < 16; ++s)
        EXPECT_TRUE(e->halfband(s).isClear()) << s;
}

TEST(PolyphaseHalfband, UpThenDownPassesTheBandAndStopsTheImage)
{
    // A 1 kHz sine up to 88.2 kHz and back keeps its level; the stage pair
    // adds only a delay.
    PolyphaseHalfband up, down;
    const int n = 4096;
    std::vector<float> x(n), twice(2 * n), back(n);
    for (int i = 0; i < n; ++i)
        x[i] = std::sin(2.0f * float(M_PI) * 1000.0f * i / 44100.0f);
    up.upsample(x.data(), twice.data(), n);
    down.downsample(twice.data(), back.data(), n);
    double in = 0, out = 0;
    for (int i = n / 2; i < n; ++i) {
        in += double(x[i]) * x[i];
        out += double(back[i]) * back[i];
    }
    EXPECT_NEAR(10 * std::log10(out / in), 0.0, 0.01);
    // The upsampled 1 kHz sine has no image at 87.2 kHz worth hearing: its
    // energy in every odd sample difference is tiny next to the signal.
    double image = 0;
    for (int i = n; i < 2 * n - 1; i += 2) {
        const float mid = 0.5f * (twice[i - 1] + twice[i + 1]);
        image += double(twice[i] - mid) * (twice[i] - mid);
    }
    EXPECT_LT(image / out, 1e-3);
}

TEST(CurveDistortion, ResumeRampsAndShapes)
{
    CurveDistortion e;
    // The noise keeps the recursions out of denormals: 0 .. 2^-20.
    bool different = false;
    for (int i = 0; i < CurveDistortion::kChunk; ++i) {
        EXPECT_GE(e.noise(i), 0.0f);
        EXPECT_LT(e.noise(i), 1.0f / 1048576.0f);
        different = different || e.noise(i) != e.noise(0);
    }
    EXPECT_TRUE(different);

    e.setParameter(CurveDistortion::Shaper, 5.0f / 21.0f);
    e.setParameter(CurveDistortion::PreGain, 0.3f);
    e.resume();  // the first: shape 0, parameters 0, dry 1, wet 0
    EXPECT_EQ(e.shapeIndex(), 0);
    EXPECT_EQ(e.getParameter(CurveDistortion::PreGain), 0.0f);
    EXPECT_EQ(e.dryRamp().current, 1.0f);
    EXPECT_EQ(e.wetRamp().current, 0.0f);

    // Until parameters arrive the output is the dry input.
    std::vector<float> left(256), right(256);
    for (int i = 0; i < 256; ++i)
        left[i] = right[i] = 0.3f * std::sin(0.1f * i);
    std::vector<float> l2 = left, r2 = right;
    runEngine(e, l2, r2);
    EXPECT_EQ(l2, left);

    // Mix 1: the dry ramp falls from 1 to nearly 0 over 5000 frames, two
    // steps per frame; the wet ramp rises to the output gain at that rate.
    e.setParameter(CurveDistortion::Mix, 1.0f);
    e.setParameter(CurveDistortion::PostGain, 0.52f);  // -10 dB
    int frames = 0;
    float x = 0.1f, y = 0.1f;
    float* one[2] = {&x, &y};
    do {  // the targets are taken at the start of each chunk
        e.processReplacing(one, one, 1);
        ++frames;
    } while (e.dryRamp().current != e.dryRamp().target && frames < 10000);
    // Steps of 0.0001 in floats: within a few frames of 5000.
    EXPECT_NEAR(frames, 5000, 5);
    EXPECT_NEAR(e.dryRamp().current, 0.0f, 1e-6f);
    EXPECT_NEAR(e.wetRamp().current, std::pow(10.0f, -0.5f), 1e-4f);

    // Later resumes keep the parameters; shapes beyond the list are ignored.
    e.setParameter(CurveDistortion::Shaper, 21.0f / 21.0f);
    EXPECT_EQ(e.shapeIndex(), 21);
    e.setParameter(CurveDistortion::Shaper, 1.5f);
    EXPECT_EQ(e.shapeIndex(), 21);
    EXPECT_EQ(engineText(e, CurveDistortion::Shaper), "Valve");
    e.resume();
    EXPECT_EQ(e.shapeIndex(), 21);
    EXPECT_EQ(e.getParameter(CurveDistortion::Mix), 1.0f);

    // Accumulating adds dry and wet without the ramps.
    std::vector<float> in(64, 0.0f), out(64, 0.25f);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out.data(), out.data()};
    const float dryBefore = e.dryRamp().current;
    e.processAccumulating(ins, outs, 64);
    EXPECT_EQ(e.dryRamp().current, dryBefore);
}

TEST(FlameDistortion, IndexMapShapesAndTexts)
{
    auto u = rackkit::make<FlameDistortion>(17);
    EXPECT_EQ(u->numParams, 8);
    char text[kEffectTextSize];
    u->getEffectName(text);
    EXPECT_STREQ(text, "Rerar Ivovozuzer");
    u->getProgramName(text);
    EXPECT_STREQ(text, "init");
    EXPECT_EQ(u->getParameter(4), 0.02f);
    EXPECT_EQ(u->getParameter(0), 1.0f);
    EXPECT_EQ(u->canDo("plugAsSend"), 1);
    EXPECT_EQ(u->canDo("plugAsChannelInsert"), 1);
    EXPECT_EQ(u->canDo("receiveVstTimeInfo"), -1);
    EXPECT_EQ(u->canDo("receiveVstEvents"), -1);

    // The rack's first reset resumes the engine and hands it the program
    // again, so the engine runs what the unit answers.
    EXPECT_EQ(u->engine().resumed(), false);
    u->reset();
    EXPECT_EQ(u->engine().resumed(), true);
    EXPECT_EQ(u->engine().shapeIndex(), 1);
    EXPECT_EQ(display(*u, 4), "Heat");
    EXPECT_EQ(display(*u, 0), "    100");
    EXPECT_EQ(u->engine().getParameter(CurveDistortion::PreFilter), 0.75f);
    // A later reset keeps the engine's parameters.
    u->engine().setParameter(CurveDistortion::PreGain, 0.1f);
    u->reset();
    EXPECT_EQ(u->engine().getParameter(CurveDistortion::PreGain), 0.1f);

    // Unit index -> engine index.
    const int map[8] = {7, 1, 5, 2, 0, 3, 6, 4};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(FlameDistortion::engineIndex(i), map[i]);
        char engineName[kEffectTextSize];
        u->engine().getParameterName(map[i], engineName);
        EXPECT_EQ(rackkit::name(*u, i), engineName) << i;
        if (i != 4) {
            u->setParameter(i, 0.3f + 0.05f * i);
            EXPECT_EQ(u->engine().getParameter(map[i]), 0.3f + 0.05f * i) << i;
        }
    }
    EXPECT_EQ(rackkit::label(*u, 0), "% wet");
    EXPECT_EQ(rackkit::label(*u, 3), "Hz");

    // Shape choices: 0.02 "Heat", 0.42 "Valve", 0.5 (step 25) keeps it.
    u->setParameter(4, 0.02f);
    EXPECT_EQ(display(*u, 4), "Heat");
    u->setParameter(4, 0.42f);
    EXPECT_EQ(display(*u, 4), "Valve");
    u->setParameter(4, 0.5f);
    EXPECT_EQ(display(*u, 4), "Valve");
    EXPECT_EQ(u->program(0).values[4].load(), 0.5f);
    EXPECT_FLOAT_EQ(u->getParameter(4), 0.42f);  // the choice in force

    // "Mix" 0.5 shows 50 in seven characters and mixes with cos and sin of
    // a quarter turn, the wet part times the output gain.
    u->setParameter(0, 0.5f);
    EXPECT_EQ(display(*u, 0), "     50");
    u->setParameter(5, 1.0f);  // +10 dB
    std::vector<float> left(16000, 0.2f), right(16000, 0.2f);
    rackkit::run(*u, left, right);
    EXPECT_NEAR(u->engine().dryRamp().current, std::cos(3.141592f / 4), 1e-6f);
    EXPECT_NEAR(u->engine().wetRamp().current, std::pow(10.0f, 0.5f) * std::sin(3.141592f / 4), 1e-5f);

    // "Quality" reaches the engine through the program only.
    EXPECT_EQ(u->engine().getParameter(CurveDistortion::Quality), 0.0f);
    u->setParameter(8, 1.0f);
    EXPECT_EQ(u->engine().getParameter(CurveDistortion::Quality), 0.0f);
    u->setProgramQuality(1.0f);
    EXPECT_EQ(u->engine().getParameter(CurveDistortion::Quality), 1.0f);
    u->setProgram(0);
    EXPECT_EQ(u->engine().getParameter(CurveDistortion::Quality), 1.0f);
    u->setProgram(1);
    EXPECT_EQ(u->curProgram, 0);
    EXPECT_FALSE(u->getProgramNameIndexed(0, 1, text));
    u->setProgramName("a name that runs well past twenty-three characters");
    u->getProgramName(text);
    EXPECT_EQ(std::strlen(text), 23u);

    // The sample rate reaches the four filters.
    u->setSampleRate(48000.0f);
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(u->engine().filter(f).table().sampleRate, 48000.0f);
}

// sox-made sines through chosen shapes, at both qualities: the curves are
// odd-symmetric, so the even harmonics stay 60 dB below the odd ones.
TEST(CurveDistortion, SoxSinesKeepEvenHarmonicsDown)
{
    if (!brastel::test::haveTool("sox"))
        GTEST_SKIP() << "sox is not available";
    if (!rackkit::haveScipy())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    const std::string dir = brastel::test::makeTempDir("shaper");
    ASSERT_EQ(brastel::test::runCommand("sox -n -r 44100 -e floating-point -b 32 -c 1 -t raw " + dir +
                                        "/sine.f32 synth 1 sine 441 vol 0.5"),
              0);
    const std::string bytes = brastel::test::readFileBytes(dir + "/sine.f32");
    std::vector<float> sine(bytes.size() / 4);
    std::memcpy(sine.data(), bytes.data(), sine.size() * 4);
    ASSERT_EQ(sine.size(), 44100u);
    const struct {
        int shape;
        float quality;
    } cases[] = {{0, 0.0f}, {3, 0.0f}, {11, 1.0f}, {20, 1.0f}, {13, 0.0f}};
    std::ostringstream jobs;
    for (size_t k = 0; k < std::size(cases); ++k) {
        auto e = openEngine(cases[k].shape, 1.0f, cases[k].quality);
        std::vector<float> left = sine, right = sine;
        runEngine(*e, left, right);
        const std::string path = dir + "/out" + std::to_string(k) + ".f32";
        brastel::test::writeFileBytes(path, std::string(reinterpret_cast<const char*>(left.data()), left.size() * 4));
        jobs << "harmonics 44100 441 " << path << "\n";
    }
    const std::vector<std::string> want = pythonLines(kScript, jobs.str());
    ASSERT_EQ(want.size(), std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        const std::vector<double> w = numbers(want[k]);
        ASSERT_EQ(w.size(), 2u);
        EXPECT_GT(w[0], -40.0) << "shape " << cases[k].shape << ": the curve distorts";
        EXPECT_LT(w[1], w[0] - 60.0) << "shape " << cases[k].shape;
    }
}

TEST(CurveDistortion, ProcessingAndResetAllocateNothing)
{
    auto u = rackkit::makeUnit(17);
    u->reset();
    for (int i = 0; i < 8; ++i)
        u->setParameter(i, 0.6f);
    static_cast<FlameDistortion*>(u.get())->setProgramQuality(1.0f);
    std::vector<float> left(1000), right(1000);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = std::sin(0.01f * i);
    brastel::test::AllocationCounter counter;
    rackkit::run(*u, left, right, 100);
    u->reset();
    u->setParameter(4, 0.1f);
    rackkit::run(*u, left, right, 128);
    EXPECT_EQ(counter.heapAllocations(), 0u);
    for (float v : left)
        ASSERT_TRUE(std::isfinite(v));
}
