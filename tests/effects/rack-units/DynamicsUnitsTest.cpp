// The plain rack unit frame and the dynamics units: programs and texts, the
// units against the type table, the read-back rule, the soft limiter, the
// three gain laws against a numpy model, the saturator, the gate, the sample
// rate, sox signals, and processing without allocation.
#include "DynamicsUnits.h"
#include "EffectsRack.h"
#include "RackUnitRegistry.h"
#include "RackUnitTestKit.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

namespace {

std::unique_ptr<RackUnit> makeUnit(int type)
{
    registerRackUnits();
    return std::unique_ptr<RackUnit>(static_cast<RackUnit*>(EffectsRack::createUnit(type)));
}

std::string display(EffectUnit& u, int index)
{
    char text[kEffectTextSize];
    u.getParameterDisplay(index, text, EffectsRack::kCurrentValue);
    return text;
}

// Runs a constant (or any) signal through a core, both channels alike; the
// last output of channel 0.
float settle(DynamicsSettings& core, float x, int samples, float mode = 0.0f)
{
    float y = 0.0f;
    core.beginBlock();
    for (int i = 0; i < samples; ++i) {
        float right;
        core.processSample(0, &y, mode, x);
        core.processSample(1, &right, mode, x);
    }
    return y;
}

std::vector<std::string> pythonLines(const std::string& jobs) { return rackkit::pythonLines("dynamics_laws.py", jobs); }

void runUnit(RackUnit& u, std::vector<float>& left, std::vector<float>& right)
{
    for (size_t at = 0; at < left.size(); at += 128) {
        const int n = static_cast<int>(std::min<size_t>(128, left.size() - at));
        float* channels[2] = {left.data() + at, right.data() + at};
        u.processChannels(channels, channels, n);
    }
}

} // namespace

TEST(RackUnitFrame, NoEffectAndTheTypeTable)
{
    registerRackUnits();
    SimpleString name;
    EffectsRack::getTypeName(0, name);
    EXPECT_STREQ(name.text(), "No Effect");
    EXPECT_EQ(EffectsRack::getParameterCount(0), 0);
    EXPECT_EQ(EffectsRack::keepsFirstParameterOnLoad(0), 1);
    EXPECT_EQ(EffectsRack::createUnit(0), nullptr);

    // Every registered unit answers as its row in the table: name, counts,
    // choice texts, and no keep flag.
    for (int type = 1; type <= 5; ++type) {
        auto u = makeUnit(type);
        ASSERT_NE(u, nullptr) << type;
        EffectsRack::getTypeName(type, name);
        char text[kEffectTextSize];
        u->getEffectName(text);
        EXPECT_STREQ(text, name.text());
        ASSERT_TRUE(u->getProductString(text));
        if (type != 5) {
            EXPECT_STREQ(text, name.text());
        }
        EXPECT_EQ(u->numParams, EffectsRack::getParameterCount(type));
        EXPECT_EQ(EffectsRack::keepsFirstParameterOnLoad(type), 0);
        for (int i = 0; i < u->numParams; ++i) {
            if (EffectsRack::getParameterKind(type, i) != 1)
                continue;
            for (int choice = 0;; ++choice) {
                SimpleString wanted;
                EffectsRack::getValueText(type, i, choice, wanted);
                if (wanted.isEmpty())
                    break;
                u->setParameter(i, indexToParameterValue(choice));
                EXPECT_EQ(display(*u, i), wanted.text()) << type << " " << i;
            }
        }
        u->getVendorString(text);
        EXPECT_STREQ(text, "Quillmont");
        EXPECT_EQ(u->getVendorVersion(), 1000);
    }
}

TEST(RackUnitFrame, ProgramsWriteThroughAndTexts)
{
    auto u = makeUnit(4);
    char text[64];
    EXPECT_EQ(u->curProgram, 0);
    u->getProgramName(text);
    EXPECT_STREQ(text, "Hard RMS Compressor");
    EXPECT_FLOAT_EQ(u->getParameter(0), 0.389444f);

    u->setParameter(0, 0.7f);
    u->setProgram(3);
    EXPECT_FLOAT_EQ(u->getParameter(0), 0.516398f);
    u->setProgram(0);
    EXPECT_FLOAT_EQ(u->getParameter(0), 0.7f);
    u->setProgram(u->numPrograms);
    EXPECT_EQ(u->curProgram, 0);
    EXPECT_FLOAT_EQ(u->getParameter(0), 0.7f);
    EXPECT_TRUE(u->getProgramNameIndexed(0, 6, text));
    EXPECT_STREQ(text, "Fast Attack Compressor");
    std::strcpy(text, "untouched");
    EXPECT_FALSE(u->getProgramNameIndexed(0, 7, text));
    EXPECT_STREQ(text, "untouched");
    u->setProgramName("A program name that is far longer than thirty-one");
    u->getProgramName(text);
    EXPECT_EQ(std::strlen(text), 31u);

    EXPECT_TRUE(u->setParameterFromText(1, "1.7"));
    EXPECT_EQ(u->getParameter(1), 1.0f);
    EXPECT_TRUE(u->setParameterFromText(1, "-3"));
    EXPECT_EQ(u->getParameter(1), 0.0f);
    EXPECT_EQ(u->program(0).values[1].load(), 0.0f);
    u->setParameter(1, 0.25f);
    EXPECT_TRUE(u->setParameterFromText(1, nullptr));
    EXPECT_FALSE(u->setParameterFromText(1, "abc"));
    EXPECT_EQ(u->getParameter(1), 0.25f);
    EXPECT_FALSE(u->setParameterFromText(7, "0.5"));
    EXPECT_FALSE(u->setParameterFromText(-1, "0.5"));
    // Outside the table nothing is stored.
    u->setParameter(9, 0.5f);
    EXPECT_EQ(u->getParameter(9), 0.0f);
    EXPECT_FALSE(makeUnit(3)->setParameterFromText(0, "0.5"));
    EXPECT_FALSE(makeUnit(2)->setParameterFromText(6, "0.5"));

    // Accumulating adds; 0 frames touch nothing.
    std::vector<float> in(64, 0.1f), out(64, 1.0f);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out.data(), out.data()};
    u->setParameter(0, 0.0f); // no compression
    u->setParameter(2, 0.0f); // no make-up
    u->setParameter(6, 0.0f); // no limiter
    std::vector<float> separate(64, 1.0f);
    float* outs2[2] = {out.data(), separate.data()};
    u->processSamples(ins, outs2, 0, 0);
    EXPECT_EQ(out[0], 1.0f);
    u->processAccumulating(ins, outs2, 64);
    EXPECT_FLOAT_EQ(out[10], 1.1f);
    EXPECT_FLOAT_EQ(separate[10], 1.1f);
    (void)outs;
}

// Whatever is set, reading it back and setting that again changes nothing.
TEST(RackUnitFrame, SettingWhatIsReadChangesNothing)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> any(0.0f, 1.0f);
    for (int type = 1; type <= 5; ++type) {
        auto u = makeUnit(type);
        for (int i = 0; i < u->numParams; ++i)
            for (int trial = 0; trial < 6; ++trial) {
                const float v = trial == 0 ? 0.0f : trial == 1 ? 1.0f : any(random);
                u->setParameter(i, v);
                const float read = u->getParameter(i);
                const std::string shown = display(*u, i);
                const float stored = u->program(u->curProgram).values[i].load();
                u->setParameter(i, read);
                EXPECT_EQ(u->getParameter(i), read) << type << " " << i;
                EXPECT_EQ(display(*u, i), shown) << type << " " << i;
                // A choice keeps its selection (peak or RMS).
                if (EffectsRack::getParameterKind(type, i) == 1)
                    EXPECT_EQ(parameterValueToIndex(u->program(u->curProgram).values[i].load()) >= 1,
                              parameterValueToIndex(stored) >= 1);
                else
                    EXPECT_EQ(u->program(u->curProgram).values[i].load(), stored) << type << " " << i;
            }
    }
    // RMS reads back as the value that selects it.
    auto modern = makeUnit(3);
    modern->setParameter(3, 1.0f);
    EXPECT_FLOAT_EQ(modern->getParameter(3), 0.02f);
}

TEST(SoftLimiter, ShapesHoldsAndRecovers)
{
    SoftLimiter l;
    l.reset();
    EXPECT_FLOAT_EQ(l.limitSample(0.5f), 0.47916666f);
    // Hot input stays bounded and keeps its sign; below sqrt(2) nothing changes.
    for (float x : {1.5f, 3.0f, 100.0f, -7.0f}) {
        const float y = l.limitSample(x);
        EXPECT_GT(y * x, 0.0f) << x;
        EXPECT_LE(std::fabs(y), 0.9429f) << x;
    }
    // From a lowered gain it recovers 99.9 % in 75 ms.
    l.gain = 0.5f;
    const int n = static_cast<int>(std::ceil(44100 * 0.075));
    for (int i = 0; i < n - 2; ++i)
        l.limitSample(0.0f);
    EXPECT_LT(l.gain, 1.0f - 0.5f * 0.001f);
    l.limitSample(0.0f);
    l.limitSample(0.0f);
    EXPECT_GE(l.gain, 1.0f - 0.5f * 0.001f - 1e-6f);
}

// Constant inputs at -40 to 0 dBFS through the three laws against a numpy
// model, and the 99 % attack and release times to the sample.
TEST(DynamicsCores, StaticCurvesAndTimesAgainstNumpy)
{
    struct Case {
        const char* law;
        float thresholdKnob, ratioKnob;
    } cases[] = {{"ratio", 0.5f, 1.0f}, {"ratio", 0.3f, 0.4f}, {"limit", 0.5f, 0.0f}, {"decibel", 0.5f, 1.0f},
                 {"decibel", 0.4f, 0.5f}};
    std::ostringstream jobs;
    jobs.precision(9);
    std::vector<float> levels;
    for (int dB = -40; dB <= 0; dB += 5)
        levels.push_back(std::pow(10.0f, dB / 20.0f));
    for (const Case& c : cases) {
        const double t = 60.0 * c.thresholdKnob * c.thresholdKnob;
        const double ratio = std::string(c.law) == "decibel" ? 1.0 + 7.0 * c.ratioKnob * c.ratioKnob
                                                              : 1.0 + 9.0 * c.ratioKnob * c.ratioKnob;
        for (float level : levels)
            jobs << "static " << c.law << " " << t << " " << ratio << " " << level << "\n";
    }
    for (double rate : {44100.0, 96000.0})
        for (double ms : {1.0, 10.0, 100.0})
            jobs << "time " << rate << " " << ms << "\n";
    const std::vector<std::string> want = pythonLines(jobs.str());
    if (want.empty())
        GTEST_SKIP() << "python3 with numpy is not available";
    size_t k = 0;
    for (const Case& c : cases) {
        for (float level : levels) {
            std::unique_ptr<DynamicsSettings> core;
            if (std::string(c.law) == "decibel")
                core = std::make_unique<DecibelCompressorCore>(44100);
            else
                core = std::make_unique<DynamicsCore>(std::string(c.law) == "ratio" ? GainLaw::Ratio
                                                                                     : GainLaw::Limit, 44100);
            core->configure(1, 0, 1, c.thresholdKnob, 1);
            core->configure(2, 1, 8, c.ratioKnob, 2);
            core->configure(3, 0.1f, 400, 0.05f, 2);
            core->configure(4, 10, 5000, 0.05f, 2);
            const float out = settle(*core, level, 44100);
            const double expected = std::stod(want[k++]);
            EXPECT_NEAR(20 * std::log10(out), 20 * std::log10(expected), 0.1)
                << c.law << " at " << 20 * std::log10(level) << " dBFS";
        }
    }
    // The envelope of a unit step covers 99 % on the sample numpy gives.
    for (int64_t rate : {44100, 96000})
        for (double ms : {1.0, 10.0, 100.0}) {
            DynamicsCore core(GainLaw::Ratio, 44100);
            core.setSampleRate(rate);
            const float value = static_cast<float>(std::sqrt((ms - 0.1) / 399.9));
            core.configure(3, 0.1f, 400, value, 2);
            core.beginBlock();
            int n = 0;
            while (core.envelope[0] < 0.99 && n < 1000000) {
                float y;
                core.processSample(0, &y, 0.0f, 1.0f);
                ++n;
            }
            EXPECT_NEAR(n, std::stoi(want[k++]), 1) << rate << " Hz, " << ms << " ms";
        }
}

TEST(DynamicsCores, RatioTenHoldsTheThresholdAndTheLimitLawHalves)
{
    DynamicsCore ratio(GainLaw::Ratio, 44100);
    ratio.configure(1, 0, 1, 0.5f, 1); // t = 15
    ratio.configure(2, 0, 1, 1.0f, 1); // ratio 10
    // Equal attack and release (100 ms): the detector follows the mean square.
    ratio.configure(3, 0.1f, 400, std::sqrt((100.0f - 0.1f) / 399.9f), 2);
    ratio.configure(4, 10, 5000, std::sqrt((100.0f - 10.0f) / 4990.0f), 2);
    // A steady sine in RMS mode comes out at the threshold.
    ratio.beginBlock();
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < 441000; ++i) {
        const float x = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * i / 44100.0f);
        float y;
        ratio.processSample(0, &y, 1.0f, x);
        if (i > 300000) {
            sum += double(y) * y;
            ++count;
        }
    }
    EXPECT_NEAR(std::sqrt(sum / count), 1.0 / 15.0, 0.01 / 15.0);

    DynamicsCore limit(GainLaw::Limit, 44100);
    limit.configure(1, 0, 1, 0.5f, 1);
    limit.configure(3, 0.1f, 400, 0.1f, 2);
    EXPECT_NEAR(settle(limit, 2.0f / 15.0f, 20000), 1.0f / 15.0f, 1e-6f);

    // The dB core: 8 dB over the threshold at ratio 8 comes out 1 dB over,
    // and its gain changes only every fourth sample of a channel.
    DecibelCompressorCore db(44100);
    db.configure(1, 0, 1, 0.5f, 1);
    db.configure(2, 1, 8, 1.0f, 2);
    db.configure(3, 0.1f, 400, 0.05f, 2);
    db.configure(4, 10, 5000, 0.05f, 2);
    const float x = std::pow(10.0f, (-15.0f + 8.0f) / 20.0f);
    const float y = settle(db, x, 44100);
    EXPECT_NEAR(20 * std::log10(y), -15.0 + 1.0, 1e-3);
    DecibelCompressorCore steps(44100);
    steps.configure(1, 0, 1, 0.3f, 1);
    steps.configure(2, 1, 8, 1.0f, 2);
    steps.configure(3, 0.1f, 400, 0.0f, 2);
    steps.beginBlock();
    float gains[16];
    for (int i = 0; i < 16; ++i) {
        float out;
        gains[i] = steps.processSample(0, &out, 0.0f, 0.9f);
    }
    for (int i = 0; i < 16; ++i)
        if (i % 4 != 3 && i > 0) {
            EXPECT_EQ(gains[i], gains[i - 1]) << i;
        }
    EXPECT_LT(gains[7], gains[3]);
}

TEST(VoviZevazud, SaturatesAndShowsAge)
{
    auto u = makeUnit(2);
    auto* unit = static_cast<TapeSlammer*>(u.get());
    u->setParameter(0, 1.0f);  // Saturate
    u->setParameter(1, 0.0f);  // Age 0: bright
    u->setParameter(2, 0.0f);  // no limiting
    u->setParameter(5, 0.0f);  // no make-up
    u->setParameter(7, 0.0f);  // no soft limiter
    for (float x : {0.1f, -0.15f, 0.5f, -2.0f}) {
        std::vector<float> left(4096, x), right(4096, x);
        runUnit(*u, left, right);
        const float want = std::fabs(x) < 0.158489f ? x * 1.2407f : (x > 0 ? 0.19664f : -0.19664f);
        EXPECT_NEAR(left.back(), want, 2e-4f) << x;
    }
    EXPECT_NE(unit->saturator(), nullptr);
    u->setParameter(1, 1.0f);
    EXPECT_EQ(display(*u, 1), "Dark");
    EXPECT_EQ(u->getParameter(1), 1.0f);
    u->setParameter(1, 0.0f);
    EXPECT_EQ(display(*u, 1), "Bright");
    // Parameter 6 is stored and does nothing else.
    u->setParameter(6, 0.7f);
    EXPECT_EQ(u->program(0).values[6].load(), 0.7f);
    EXPECT_EQ(display(*u, 6), "");
    char name[64];
    u->getParameterName(6, name);
    EXPECT_STREQ(name, "");
}

TEST(GateExpander, HoldRangeAndRamps)
{
    auto u = makeUnit(5);
    auto* gate = static_cast<GateExpander*>(u.get());
    u->setParameter(0, 1.0f);  // threshold 0.35
    u->setParameter(2, 0.0f);  // no hold
    u->setParameter(1, 0.0f);  // attack 0.1 ms: 4.41 samples
    u->setParameter(3, 0.05f); // release 10.1 ms
    u->setParameter(4, 1.0f);  // range 0 dB
    // Open, with the envelope above the threshold.
    GateCore& core = gate->core;
    core.envelope[0] = core.envelope[1] = 0.0f;
    core.beginBlock();
    float y;
    core.processSample(0, &y, 0.0f);  // first sample below: starts closing
    EXPECT_EQ(core.gating[0], 1);
    EXPECT_EQ(core.gain[0], 1.0f);
    core.processSample(0, &y, 0.0f);  // second: the gain falls
    EXPECT_LT(core.gain[0], 1.0f);

    // Range 1 passes a closed gate's signal unchanged; range 0 silences it.
    for (float range : {1.0f, 0.0f}) {
        auto fresh = makeUnit(5);
        fresh->setParameter(0, 1.0f);
        fresh->setParameter(2, 0.0f);
        fresh->setParameter(3, 0.0f);
        fresh->setParameter(4, range);
        std::vector<float> left(8192, 0.05f), right(8192, 0.05f);
        runUnit(*fresh, left, right);
        EXPECT_EQ(static_cast<GateExpander*>(fresh.get())->core.gain[0], 0.0f);
        EXPECT_FLOAT_EQ(left.back(), range == 1.0f ? 0.05f : 0.0f);
    }

    // After an opening ramp the gain is exactly 1.
    core.beginBlock();
    for (int i = 0; i < 2000; ++i)
        core.processSample(0, &y, 0.0f);
    EXPECT_EQ(core.gain[0], 0.0f);
    for (int i = 0; i < 2000; ++i)
        core.processSample(0, &y, 1.0f);
    EXPECT_EQ(core.gating[0], 0);
    EXPECT_EQ(core.gain[0], 1.0f);
    u->setParameter(4, 0.3f);
    EXPECT_EQ(u->getParameter(4), 0.3f);
}

// Every unit redesigns at a new rate: the 99 % attack time in milliseconds
// stays, and at 44100 Hz the values are the original ones.
TEST(DynamicsUnits, TimesFollowTheSampleRate)
{
    for (float rate : {44100.0f, 96000.0f}) {
        auto u = makeUnit(1);
        u->setSampleRate(rate);
        u->setParameter(0, 0.0f);  // no soft limiter
        u->setParameter(1, 0.0f);  // no threshold
        auto& core = static_cast<DynamicsCore&>(static_cast<TubeLimiter*>(u.get())->core());
        const float value = std::sqrt((10.0f - 0.1f) / 399.9f);  // 10 ms
        u->setParameter(4, value);
        core.beginBlock();
        int n = 0;
        while (core.envelope[0] < 0.99) {
            float y;
            core.processSample(0, &y, 0.0f, 1.0f);
            ++n;
        }
        EXPECT_NEAR(n / rate * 1000.0f, 10.0f, 0.05f) << rate;
    }
}

// A sox-made 1 kHz sine stepped from -30 to -6 dBFS through the RMS
// compressors and limiters: the settled loud part has the level that a numpy
// model of the detector and the law gives for that sine, within 0.1 dB.
TEST(DynamicsUnits, SoxSteppedSineFollowsTheLaws)
{
    if (!brastel::test::haveTool("sox"))
        GTEST_SKIP() << "sox is not available";
    const std::string dir = brastel::test::makeTempDir("stepped");
    const std::string path = dir + "/step.f32";
    ASSERT_EQ(runCommand("sox -n -r 44100 -e floating-point -b 32 -c 1 -t raw " + dir +
                         "/quiet.f32 synth 0.5 sine 1000 vol 0.0316228 && sox -n -r 44100 -e floating-point -b 32 "
                         "-c 1 -t raw " + dir + "/loud.f32 synth 2.5 sine 1000 vol 0.501187 && sox -t raw -r 44100 "
                         "-e floating-point -b 32 -c 1 " + dir + "/quiet.f32 -t raw -r 44100 -e floating-point -b "
                         "32 -c 1 " + dir + "/loud.f32 -t raw " + path),
              0);
    const std::string bytes = brastel::test::readFileBytes(path);
    std::vector<float> signal(bytes.size() / 4);
    std::memcpy(signal.data(), bytes.data(), signal.size() * 4);
    ASSERT_GT(signal.size(), 100000u);

    struct Case {
        int type;
        const char* law;
        float threshold, ratio;  // knobs
        int thresholdIndex, ratioIndex;
    } cases[] = {{1, "limit", 0.5f, 0, 1, -1}, {4, "ratio", 0.5f, 1.0f, 0, 1}, {4, "ratio", 0.4f, 0.5f, 0, 1}};
    std::ostringstream jobs;
    jobs.precision(9);
    for (const Case& c : cases)
        jobs << "sine " << c.law << " " << 60.0 * c.threshold * c.threshold << " " << 1.0 + 9.0 * c.ratio * c.ratio
             << " 0.501187 " << 0.1 + 399.9 * 0.15 * 0.15 << " " << 10.0 + 4990.0 * 0.3 * 0.3 << "\n";
    const std::vector<std::string> want = pythonLines(jobs.str());
    if (want.empty())
        GTEST_SKIP() << "python3 with numpy is not available";
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        auto u = makeUnit(c.type);
        u->setParameter(c.thresholdIndex, c.threshold);
        if (c.ratioIndex >= 0)
            u->setParameter(c.ratioIndex, c.ratio);
        u->setParameter(c.type == 1 ? 2 : 2, 0.0f);  // no make-up
        u->setParameter(c.type == 1 ? 0 : 6, 0.0f);  // no soft limiter
        u->setParameter(3, 1.0f);                    // RMS
        u->setParameter(4, 0.15f);                   // attack 9.1 ms
        u->setParameter(5, 0.3f);                    // release 459 ms
        std::vector<float> left(signal), right(signal);
        runUnit(*u, left, right);
        double sum = 0.0;
        const size_t from = signal.size() - 44100;
        for (size_t i = from; i < signal.size(); ++i)
            sum += double(left[i]) * left[i];
        const double out = std::sqrt(sum / 44100.0);
        EXPECT_NEAR(20 * std::log10(out), 20 * std::log10(std::stod(want[k])), 0.1) << "type " << c.type;
        // The quiet part is below every threshold: it passes unchanged.
        EXPECT_NEAR(left[10000], signal[10000], 1e-6f);
    }
}

TEST(DynamicsUnits, ProcessingAndResetAllocateNothing)
{
    for (int type = 1; type <= 5; ++type) {
        auto u = makeUnit(type);
        std::vector<float> left(1024), right(1024);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = std::sin(0.01f * i);
        brastel::test::AllocationCounter counter;
        runUnit(*u, left, right);
        u->reset();
        for (int i = 0; i < u->numParams; ++i)
            u->setParameter(i, 0.5f);
        runUnit(*u, left, right);
        EXPECT_EQ(counter.heapAllocations(), 0u) << type;
        for (float v : left)
            ASSERT_TRUE(std::isfinite(v)) << type;
    }
}
