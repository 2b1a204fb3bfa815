// Wah-Wah: texts and programs, the sweep tables against numpy's FFT of the
// unit's impulse responses, the LFO (free, synced, depth, mode), the
// envelope source, the spare table set that a new design fills in slices,
// the rate that reaches tables and follower, and a sox noise sweep measured
// on a numpy spectrogram.
#include "ModelTestKit.h"
#include "ToxicSmasher.h"
#include "VintageEq3Band.h"
#include "WahWah.h"

#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

std::unique_ptr<WahWah> makeWah()
{
    registerModelUnits();
    return std::unique_ptr<WahWah>(dynamic_cast<WahWah*>(EffectsRack::createUnit(13)));
}

bool haveNumpy() { return runCommand(systemPython() + " -c 'import numpy' >/dev/null 2>&1") == 0; }

std::vector<double> wahMeasure(const std::string& args)
{
    std::string out;
    if (runCommand(systemPython() + " " + sourcePath("tools/fixtures/wah_response.py") + " " + args, &out) != 0)
        return {};
    std::istringstream in(out);
    std::vector<double> v;
    double x;
    while (in >> x)
        v.push_back(x);
    return v;
}

// Runs the unit until no design is pending.
void settleDesigns(WahWah& wah)
{
    std::vector<float> l(128, 0.0f), r(128, 0.0f);
    for (int i = 0; i < 1000 && wah.filter().designPending(); ++i)
        runUnit(wah, l, r);
    wah.reset();
}

// The five coefficient tables equal.
bool sameTables(const WahFilter::SweepTables& a, const WahFilter::SweepTables& b)
{
    for (int i = 0; i < WahFilter::kTableSize; ++i)
        if (a.b0[i] != b.b0[i] || a.b1[i] != b.b1[i] || a.b2[i] != b.b2[i] || a.a1[i] != b.a1[i] ||
            a.a2[i] != b.a2[i])
            return false;
    return true;
}

} // namespace

TEST(WahWah, TextsProgramsAndTheUnusedParameter)
{
    auto wah = makeWah();
    EXPECT_EQ(unitText(&EffectUnit::getEffectName, *wah), "Wah-Wah");
    char text[kEffectTextSize];
    ASSERT_TRUE(wah->getProductString(text));
    EXPECT_STREQ(text, "Wah-Wah");
    EXPECT_EQ(wah->canDo("receiveVstTimeInfo"), 1);
    EXPECT_EQ(wah->canDo("sendVstEvents"), -1);
    EXPECT_EQ(wah->numParams, 13);
    EXPECT_EQ(wah->numPrograms, 7);
    for (int p = 0; p < 7; ++p) {
        ASSERT_TRUE(wah->getProgramNameIndexed(0, p, text));
        EXPECT_STREQ(text, p == 1 ? "Quarter Sweep 2" : "Quarter Sweep") << p;
        EXPECT_EQ(wah->program(p).values[6].load(), 0.0f);
        EXPECT_EQ(wah->program(p).values[0].load(), 5.0f / 11.0f);
    }
    const std::vector<std::string> names = {"Rate", "LFO Depth", "Sync", "Cutoff", "Q", "Mode", "",
                                            "Env Thre", "Env Attack", "Env Release", "Direction", "Source", "Level"};
    const std::vector<std::string> labels = {"", "%", " ", "%", "%", " ", "", "dB", "ms", "ms", " ", " ", "dB"};
    // The factory program: synced "1/4", depth 100, cutoff and Q 0.0, 70 dB
    // threshold, 600 ms attack, 200 ms release, LFO, level 0 dB.
    const std::vector<std::string> displays = {"1/4",   "100.0", "On",    "0.0",      "0.0", "Normal", "",
                                               "-70.0", "600.0", "200.0", "LOW/HIGH", "LFO", "1.0"};
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        if (i == WahWah::kUnused)
            continue;
        EXPECT_EQ(parameterName(*wah, i), names[i]);
        EXPECT_EQ(parameterLabel(*wah, i), labels[i]);
        EXPECT_EQ(parameterDisplay(*wah, i), displays[i]);
    }
    // Parameter 6: no texts (the caller's buffers stay as they were), reads
    // 0, refuses a text, and only its program value changes.
    for (auto op : {&EffectUnit::getParameterName, &EffectUnit::getParameterLabel}) {
        std::snprintf(text, sizeof text, "kept");
        (wah.get()->*op)(WahWah::kUnused, text);
        EXPECT_STREQ(text, "kept");
    }
    std::snprintf(text, sizeof text, "kept");
    wah->getParameterDisplay(WahWah::kUnused, text, EffectsRack::kCurrentValue);
    EXPECT_STREQ(text, "kept");
    wah->setParameter(WahWah::kUnused, 0.7f);
    EXPECT_EQ(wah->getParameter(WahWah::kUnused), 0.0f);
    EXPECT_EQ(wah->program(0).values[6].load(), 0.7f);
    EXPECT_FALSE(wah->setParameterFromText(WahWah::kUnused, "0.3"));
    EXPECT_TRUE(wah->setParameterFromText(WahWah::kCutoff, "0.3"));
    EXPECT_EQ(wah->getParameter(WahWah::kCutoff), 0.3f);

    // "Source" reads back as the value that selects its choice.
    wah->setParameter(WahWah::kSource, indexToParameterValue(1));
    EXPECT_EQ(wah->getParameter(WahWah::kSource), indexToParameterValue(1));
    EXPECT_EQ(parameterDisplay(*wah, WahWah::kSource), "AUTO");
    wah->setParameter(WahWah::kSource, 0.0f);
    EXPECT_EQ(wah->getParameter(WahWah::kSource), 0.0f);
    wah->setParameter(WahWah::kMode, 0.5f);
    EXPECT_EQ(parameterDisplay(*wah, WahWah::kMode), "Inverted");
    wah->setParameter(WahWah::kDirection, 0.5f);
    EXPECT_EQ(parameterDisplay(*wah, WahWah::kDirection), "HIGH/LOW");
    wah->setParameter(WahWah::kLevel, 0.0f);
    EXPECT_EQ(parameterDisplay(*wah, WahWah::kLevel), "0.0");
    wah->setParameter(WahWah::kLevel, 1.0f);
    EXPECT_EQ(parameterDisplay(*wah, WahWah::kLevel), "13.0");
}

// Rate: synced note values by int(22 x), free 0 .. 8.82 Hz.
TEST(WahWah, RateTextsAndLfoSpeed)
{
    auto wah = makeWah();
    const struct {
        float rate, sync;
        const char* text;
        double cyclesPerBeat;
    } cases[] = {
        {5.0f / 11.0f, 1.0f, "1/4", 1.0},
        {0.4545454f, 1.0f, "1/2", 0.5},  // the literal truncates to index 9
        {0.0f, 1.0f, "16x", 1.0 / 64},
        {1.0f, 1.0f, "1/16 T", 6.0},
        {0.999f, 1.0f, "1/8 T", 3.0},
        {2.0f / 22.0f + 1e-6f, 1.0f, "7x", double(1.0f / 28)},
        {5.0f / 11.0f, 0.0f, "4.0Hz", 0.0},
        {1.0f, 0.0f, "8.8Hz", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        wah->setParameter(WahWah::kRate, c.rate);
        wah->setParameter(WahWah::kSync, c.sync);
        EXPECT_EQ(parameterDisplay(*wah, WahWah::kRate), c.text);
        if (c.sync > 0.5f) {
            EXPECT_EQ(wah->filter().cyclesPerBeat(), c.cyclesPerBeat);
        }
    }
    EXPECT_FLOAT_EQ(wah->filter().freeRateHz(), 8.82f);

    // Synced "1/4" at 120 bpm: one cycle per beat, 22050 frames.
    wah->setParameter(WahWah::kRate, 5.0f / 11.0f);
    wah->setParameter(WahWah::kSync, 1.0f);
    wah->setTempo(120.0f);
    std::vector<float> l(11025, 0.0f), r(11025, 0.0f);
    runUnit(*wah, l, r);
    EXPECT_NEAR(wah->filter().phase(0), 0.5, 1e-4);
    // Free at "Rate" 1: 8.82 Hz, the phase restarting at exactly 0 after
    // about 5000 frames.
    auto free = makeWah();
    free->setParameter(WahWah::kSync, 0.0f);
    free->setParameter(WahWah::kRate, 1.0f);
    WahFilter& f = free->filter();
    float y;
    int frames = 0;
    double before = 0.0;
    do {
        before = f.phase(0);
        f.processSample(0, &y, 0.0f);
        ++frames;
    } while (f.phase(0) != 0.0 && frames < 10000);
    EXPECT_EQ(f.phase(0), 0.0);
    EXPECT_NEAR(frames, 44100.0 / 8.82, 2.0);
    EXPECT_GT(before, 0.99);
}

TEST(WahWah, DepthZeroHoldsTheMiddleAndModeSweepsLeftAgainstRight)
{
    auto wah = makeWah();
    wah->setParameter(WahWah::kSync, 0.0f);
    wah->setParameter(WahWah::kRate, 0.5f);
    wah->setParameter(WahWah::kDepth, 0.0f);
    EXPECT_EQ(parameterDisplay(*wah, WahWah::kDepth), "OFF");
    WahFilter& f = wah->filter();
    float y;
    for (int i = 0; i < 3000; ++i) {
        f.processSample(i % 2, &y, 0.1f);
        ASSERT_EQ(f.tableIndex(), 2048) << i;
    }
    // Mode on, depth 1: the left index is the right one mirrored, falling
    // from 4096 while the right rises from 0 over the first half cycle.
    auto mode = makeWah();
    mode->setParameter(WahWah::kSync, 0.0f);
    mode->setParameter(WahWah::kRate, 1.0f);
    mode->setParameter(WahWah::kDepth, 1.0f);
    mode->setParameter(WahWah::kMode, 1.0f);
    WahFilter& m = mode->filter();
    int64_t lastRight = -1;
    for (int i = 0; i < 2400; ++i) {
        m.processSample(0, &y, 0.1f);
        const int64_t left = m.tableIndex();
        m.processSample(1, &y, 0.1f);
        const int64_t right = m.tableIndex();
        ASSERT_NEAR(double(left + right), 4096.0, 1.0) << i;
        ASSERT_GE(right, lastRight) << i;
        lastRight = right;
    }
    EXPECT_GT(lastRight, 4000);
}

// "AUTO" with "Env Thre" 0: the inverse threshold is infinite, the gain
// always 1, so the position stays at 0 (LOW/HIGH) or 1 (HIGH/LOW).
TEST(WahWah, EnvelopeWithZeroThresholdPinsThePosition)
{
    for (float direction : {0.0f, 1.0f}) {
        auto wah = makeWah();
        wah->setParameter(WahWah::kSource, indexToParameterValue(1));
        wah->setParameter(WahWah::kThreshold, 0.0f);
        wah->setParameter(WahWah::kDirection, direction);
        EXPECT_EQ(parameterDisplay(*wah, WahWah::kThreshold), "-0.0");
        std::vector<float> l = noiseOf(4096, 5, 0.9f), r = noiseOf(4096, 6, 0.9f);
        runUnit(*wah, l, r);
        EXPECT_EQ(wah->filter().envelopeGain(0), 1.0);
        EXPECT_EQ(wah->filter().position(0), direction);
        EXPECT_EQ(wah->filter().position(1), direction);
        EXPECT_EQ(wah->filter().tableIndex(), direction == 0.0f ? 0 : 4096);
    }
    // The factory threshold (70, an inverse of 1/70): an input whose RMS
    // lies above 1/70 moves the position up (LOW/HIGH), to 1 - (1/70) / RMS.
    auto wah = makeWah();
    wah->setParameter(WahWah::kSource, indexToParameterValue(1));
    std::vector<float> l(44100, 0.25f), r = l;
    runUnit(*wah, l, r);
    EXPECT_NEAR(wah->filter().envelopeGain(0), (1.0 / 70.0) / 0.25, 1e-4);
    EXPECT_NEAR(wah->filter().position(0), 1.0 - (1.0 / 70.0) / 0.25, 1e-4);
}

// Impulse responses at table indices 0 (AUTO, LOW/HIGH), 2048 (depth 0) and
// 4096 (AUTO, HIGH/LOW): numpy finds the centre at low + span p and the
// -3 dB band of bwLow + p bwSpan octaves; the peak is 7 (1.5 - 0.65 (1 - q)).
TEST(WahWah, SweepTablesSpanTheirBandsInNumpy)
{
    if (!haveNumpy())
        GTEST_SKIP() << "python3 with numpy is needed";
    const std::string dir = makeTempDir("wah-band");
    for (float cutoff : {0.0f, 1.0f})
        for (float q : {0.0f, 1.0f})
            for (int index : {0, 2048, 4096}) {
                SCOPED_TRACE(testing::Message() << "cutoff " << cutoff << " q " << q << " index " << index);
                auto wah = makeWah();
                wah->setParameter(WahWah::kCutoff, cutoff);
                wah->setParameter(WahWah::kQ, q);
                if (index == 2048) {
                    wah->setParameter(WahWah::kDepth, 0.0f);
                } else {
                    wah->setParameter(WahWah::kSource, indexToParameterValue(1));
                    wah->setParameter(WahWah::kThreshold, 0.0f);
                    wah->setParameter(WahWah::kDirection, index == 0 ? 0.0f : 1.0f);
                }
                settleDesigns(*wah);
                std::vector<float> l(32768, 0.0f), r(32768, 0.0f);
                const float amplitude = 0.01f;
                l[0] = r[0] = amplitude;
                runUnit(*wah, l, r);
                ASSERT_EQ(wah->filter().tableIndex(), index);
                writeFloats(dir + "/h.f32", l);
                const std::vector<double> m = wahMeasure("band " + dir + "/h.f32 44100 " + std::to_string(amplitude));
                ASSERT_EQ(m.size(), 4u);
                const double p = index / 4096.0;
                const double low = 360.0 * cutoff + 180.0, high = 2200.0 * cutoff + 1100.0;
                const double centre = (high - low) * p + low;
                const double octaves = (0.15 - 0.1 * q) + p * ((0.9 - 0.6 * q) - (0.15 - 0.1 * q));
                EXPECT_NEAR(m[0], centre, centre * 0.002);
                EXPECT_NEAR(m[1], WahFilter::fixedGain(q), 1e-3 * WahFilter::fixedGain(q));
                EXPECT_NEAR(std::log2(m[3] / m[2]), octaves, 0.01 + 0.01 * octaves);
                EXPECT_NEAR(std::sqrt(m[2] * m[3]), centre, centre * 0.01);
            }
    EXPECT_FLOAT_EQ(WahFilter::fixedGain(0.0f), 5.95f);
    EXPECT_FLOAT_EQ(WahFilter::fixedGain(1.0f), 10.5f);
}

// A "Cutoff" change designs the spare set a slice per block; the set in use
// is never written, and the new one takes over whole.
TEST(WahWah, NewTablesTakeOverWholeAfterBoundedSlices)
{
    auto wah = makeWah();
    WahFilter& f = wah->filter();
    EXPECT_FALSE(f.designPending());
    const WahFilter::SweepTables* before = &f.tables();
    auto snapshot = std::make_unique<WahFilter::SweepTables>(*before);
    wah->setParameter(WahWah::kCutoff, 0.9f);
    EXPECT_TRUE(f.designPending());
    std::vector<float> l = noiseOf(128, 1, 0.3f), r = noiseOf(128, 2, 0.3f);
    int blocks = 0;
    while (f.designPending() && blocks < 1000) {
        runUnit(*wah, l, r);
        ++blocks;
        if (f.designPending()) {
            ASSERT_EQ(&f.tables(), before);
            ASSERT_TRUE(sameTables(f.tables(), *snapshot));
        }
    }
    // 4097 designs at 256 a block, then the copies.
    EXPECT_GE(blocks, 16);
    EXPECT_LE(blocks, 20);
    EXPECT_NE(&f.tables(), before);
    auto fresh = std::make_unique<WahFilter::SweepTables>();
    WahFilter::buildSweepTables(*fresh, 0.9f, 0.5f, 44100, 0, WahFilter::kTableSize);
    EXPECT_TRUE(sameTables(f.tables(), *fresh));
    EXPECT_EQ(f.tables().cutoff, 0.9f);
    // Entries past the middle all hold the top of the sweep.
    EXPECT_EQ(f.tables().b0[8191], f.tables().b0[4096]);
    EXPECT_EQ(f.tables().a1[5000], f.tables().a1[4096]);
    EXPECT_NE(f.tables().a1[4095], f.tables().a1[4096]);
}

// A new rate reaches the tables and the follower (attack 600 ms at 96 kHz).
TEST(WahWah, SampleRateReachesTablesAndFollower)
{
    auto wah = makeWah();
    wah->setSampleRate(44100.0f);
    EXPECT_FALSE(wah->filter().designPending());  // the rate it has: nothing to design
    wah->setSampleRate(96000.0f);
    EXPECT_TRUE(wah->filter().designPending());
    settleDesigns(*wah);
    EXPECT_EQ(wah->filter().tables().sampleRate, 96000);
    auto expected = std::make_unique<WahFilter::SweepTables>();
    WahFilter::buildSweepTables(*expected, 0.5f, 0.5f, 96000, 0, WahFilter::kTableSize);
    EXPECT_TRUE(sameTables(wah->filter().tables(), *expected));
    // The times are floats (600.0000x and 200.0000x ms).
    EXPECT_NEAR(wah->filter().attackCoefficient(), std::exp(-4.605170185988091 / (96000.0 * 600.0 * 0.001)), 1e-9);
    EXPECT_NEAR(wah->filter().releaseCoefficient(), std::exp(-4.605170185988091 / (96000.0 * 200.0 * 0.001)), 1e-9);
    EXPECT_GT(std::fabs(wah->filter().releaseCoefficient() - std::exp(-4.605170185988091 / (44100.0 * 0.2))), 1e-6);
}

// sox noise through the synced wah ("1/4") at 120 bpm: the spectral centroid
// of a numpy spectrogram moves with a period of one beat, 0.5 s.
TEST(WahWah, SyncedSweepFollowsTheBeatOnNoise)
{
    if (!haveNumpy())
        GTEST_SKIP() << "python3 with numpy is needed";
    std::vector<float> noise;
    std::string why;
    if (!soxNoise(44100, 6.0, noise, why))
        GTEST_SKIP() << why;
    auto wah = makeWah();
    wah->setTempo(120.0f);
    std::vector<float> l = noise, r = noise;
    runUnit(*wah, l, r);
    const std::string path = makeTempDir("wah-sweep") + "/out.f32";
    writeFloats(path, l);
    const std::vector<double> m = wahMeasure("sweep " + path + " 44100");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NEAR(m[0], 0.5, 0.5 * 0.03);
}

// The wah (through a whole table design), the vintage equaliser and the
// lo-fi unit process and take parameter changes without touching the heap.
TEST(WahWah, StudioUnitsProcessWithoutAllocating)
{
    registerModelUnits();
    std::unique_ptr<EffectUnit> units[3] = {std::unique_ptr<EffectUnit>(EffectsRack::createUnit(13)),
                                            std::unique_ptr<EffectUnit>(EffectsRack::createUnit(8)),
                                            std::unique_ptr<EffectUnit>(EffectsRack::createUnit(51))};
    std::vector<float> l = noiseOf(128, 1, 0.5f), r = noiseOf(128, 2, 0.5f);
    float* io[2] = {l.data(), r.data()};
    for (auto& u : units)
        u->processChannels(io, io, 128);
    brastel::test::AllocationCounter counter;
    for (int block = 0; block < 60; ++block) {
        const float v = 0.015f * float(block);
        units[0]->setParameter(WahWah::kCutoff, v);
        units[0]->setParameter(WahWah::kSource, block % 2 ? 0.02f : 0.0f);
        units[0]->setParameter(WahWah::kAttack, v);
        units[1]->setParameter(block % 7, v);
        units[2]->setParameter(block % ToxicSmasher::kParameterCount, v);
        for (auto& u : units)
            u->processChannels(io, io, 128);
    }
    EXPECT_EQ(counter.heapAllocations(), 0u);
    EXPECT_TRUE(allFinite(l));
}
