// The processor factory and its registry of outside types, the wrapper and
// composite processors, the compressors and the stereo tube limiter.
#include "AmpModelProcessor.h"
#include "AnalogPhaserProcessor.h"
#include "CompressorProcessors.h"
#include "ProcessorFactory.h"
#include "ProcessorTestKit.h"
#include "StereoTubeLimiterProcessor.h"
#include "TestSupport.h"
#include "WrapperProcessors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// A stand-in for a processor of the modelled units: a table of plain
// controls, the last settings it received, and a process that copies its
// input scaled by control 0.
class StandInProcessor : public TableDspProcessor {
public:
    static const ParamEntry kTable[39];
    explicit StandInProcessor(int count) : TableDspProcessor(kTable, count, 0, 0) {}
    void reset() override { ++resets; }
    void setup(int, int, float rate) override { setupRate = rate; }
    // Control 0 starts at 0, which makes the factor 1 and the output an exact copy; at 50 the
    // factor would be 51. The test of the joined processor relies on the exact copy.
    void process(SignalBlock* outputs, SignalBlock* inputs, int) override
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kSignalBlockSize; ++i)
                outputs[c].data[i] = inputs[c].data[i] * (1.0f + values[0]);
        ++blocks;
    }
    void setTempo(float bpm) override { tempo = bpm; }

    float values[39] = {};
    int lastIndex = -1;
    int resets = 0;
    int blocks = 0;
    float setupRate = 0.0f;
    float tempo = 0.0f;

protected:
    // The base class calls this once it has turned a set call into a plain value:
    // setNormalized(38, 0, 1.0f) arrives as index 38 and value 100, the top of the table's range.
    void apply(int index, float value, float) override
    {
        values[index] = value;
        lastIndex = index;
    }
};
const ParamEntry StandInProcessor::kTable[39] = {
#define STAND_IN_ENTRY {{0, -100.0f, 100.0f}, "Control", nullptr}
    STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY,
    STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY,
    STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY,
    STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY,
    STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY,
    STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY, STAND_IN_ENTRY,
#undef STAND_IN_ENTRY
};

// The pitch modulation stand-in adds 1 to every sample it is given.
class PitchStandIn : public StandInProcessor {
public:
    PitchStandIn() : StandInProcessor(8) {}
    // Each sample is read before its slot is written, so outputs and inputs may be the same
    // blocks. The added 1 marks a signal that has passed through here.
    void process(SignalBlock* outputs, SignalBlock* inputs, int) override
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kSignalBlockSize; ++i)
                outputs[c].data[i] = inputs[c].data[i] + 1.0f;
        ++blocks;
    }
};

class TapeEchoStandIn : public StandInProcessor, public TapeEchoFeedback {
public:
    TapeEchoStandIn() : StandInProcessor(39) {}
    SignalBlock* feedbackBlocks() override { return pair; }
    SignalBlock pair[2];
};

DspProcessor* makePitchStandIn() { return new PitchStandIn(); }
DspProcessor* makeEchoStandIn() { return new TapeEchoStandIn(); }
DspProcessor* makePlainStandIn() { return new StandInProcessor(5); }

// Registers stand-ins for the outside types for the length of a test.
struct StandIns {
    StandIns()
    {
        for (int t : kOutside)
            EXPECT_TRUE(registerDspProcessorType(t, t == 38 ? makePitchStandIn : t == 46 ? makeEchoStandIn
                                                                                      : makePlainStandIn));
    }
    // Registering a null maker clears the entry. The registry outlasts this object, so without
    // this step a later test would find outside types where it expects none.
    ~StandIns()
    {
        for (int t : kOutside)
            registerDspProcessorType(t, nullptr);
    }
    static constexpr int kOutside[14] = {38, 39, 40, 41, 42, 45, 46, 47, 48, 51, 52, 53, 54, 57};
};
// Before C++17 a static constexpr member needs this definition as well, because the range-based
// loops bind a reference to the array.
constexpr int StandIns::kOutside[14];

// Gives null, without a setup call, where the factory has nothing. It does not call reset, so a
// test that needs a common starting point has to do so itself.
std::unique_ptr<DspProcessor> make(int type, float rate = 44100.0f)
{
    auto p = createDspProcessor(type);
    if (p)
        p->setup(2, 2, rate);
    return p;
}

// The phase comes from the absolute sample number, so consecutive blocks join without a jump:
// block 1 starts at sample 32. The literal 32 has to equal kSignalBlockSize. Both channels carry
// the same sine.
void fillSine(ProcessorRig& rig, long block, double freq, double rate, float amplitude)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kSignalBlockSize; ++i)
            rig.in[ch].data[i] = amplitude * static_cast<float>(std::sin(kTwoPi * freq * (block * 32 + i) / rate));
}

} // namespace

TEST(ProcessorFactory, TypesAndTheEmptyOnes)
{
    for (int t : {-1, 43, 44, 49, 55, 58, 1000})
        EXPECT_EQ(createDspProcessor(t), nullptr) << t;
    // Outside types give nothing until their library registers them.
    for (int t : StandIns::kOutside)
        EXPECT_EQ(createDspProcessor(t), nullptr) << t;
    // Type 56 joins an echo and a pitch processor from the registry, so it is empty as long as
    // they are. The position query answers -1 for a type that cannot be built.
    EXPECT_EQ(createDspProcessor(56), nullptr);
    EXPECT_EQ(processorParameterToNormalized(57, 0, 1.0f), -1.0f);
    EXPECT_EQ(processorParameterToNormalized(43, 0, 1.0f), -1.0f);

    // The position is the type and the entry its pedal variant, so type 2 must be variant 13. The
    // -1 at position 7 is a filler that is not compared: that type is a wrapper whose inner pedal
    // has variant 5.
    const int variants[13] = {1, 0, 13, 11, 2, 3, 4, -1, 8, 9, 6, 7, 10};
    for (int t = 0; t <= 12; ++t) {
        auto p = createDspProcessor(t);
        if (t == 7) {
            auto* w = dynamic_cast<RemappedPedalProcessor*>(p.get());
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->inner->variant, 5);
            continue;
        }
        auto* pedal = dynamic_cast<PedalCircuitProcessor*>(p.get());
        ASSERT_NE(pedal, nullptr) << t;
        EXPECT_EQ(pedal->variant, variants[t]) << t;
    }
    EXPECT_NE(dynamic_cast<InputGainCompressorProcessor*>(createDspProcessor(17).get()), nullptr);
    // The temporary owner lives to the end of the full expression, so the member may be read
    // within it; a raw pointer kept for a later line would dangle.
    EXPECT_FALSE(dynamic_cast<InputGainCompressorProcessor*>(createDspProcessor(17).get())->isRatio);
    EXPECT_TRUE(dynamic_cast<InputGainCompressorProcessor*>(createDspProcessor(18).get())->isRatio);
    EXPECT_NE(dynamic_cast<ChorusBlendProcessor*>(createDspProcessor(15).get()), nullptr);
    EXPECT_NE(dynamic_cast<FlangerVoiceProcessor*>(createDspProcessor(20).get()), nullptr);
    EXPECT_NE(dynamic_cast<StereoTubeLimiterProcessor*>(createDspProcessor(50).get()), nullptr);
    for (int t = 22; t <= 24; ++t)
        EXPECT_EQ(dynamic_cast<AnalogPhaserProcessor*>(createDspProcessor(t).get())->model, t - 21);
    for (int t = 13; t <= 37; ++t)
        EXPECT_NE(createDspProcessor(t), nullptr) << t;

    // The parameter position without a live processor: the query form of
    // setValue on a fresh processor of the type.
    auto eq = createDspProcessor(19);
    EXPECT_EQ(processorParameterToNormalized(19, 8, -14.0f), eq->setValue(8, 1, -14.0f));
    EXPECT_NEAR(processorParameterToNormalized(19, 8, -14.0f), 0.5f, 1e-6f);
}

TEST(ProcessorFactory, OutsideTypesComeThroughTheRegistry)
{
    // Only the outside types take a registration.
    for (int t : {0, 29, 30, 43, 50, 56, 58, -1})
        EXPECT_FALSE(registerDspProcessorType(t, makePlainStandIn)) << t;
    {
        StandIns standIns;
        for (int t : StandIns::kOutside)
            EXPECT_NE(createDspProcessor(t), nullptr) << t;
        EXPECT_NE(processorParameterToNormalized(57, 0, 50.0f), -1.0f);
        auto joined = createDspProcessor(56);
        ASSERT_NE(joined, nullptr);
        EXPECT_NE(dynamic_cast<TapeEchoPitchProcessor*>(joined.get()), nullptr);
        // Without an echo that offers its feedback pair there is no type 56.
        registerDspProcessorType(46, makePlainStandIn);
        EXPECT_EQ(createDspProcessor(56), nullptr);
    }
    EXPECT_EQ(createDspProcessor(57), nullptr);
}

TEST(WrapperProcessors, RemappedPedalKeepsLowUpAndSendsIndexOneToHigh)
{
    auto p = createDspProcessor(7);
    auto* w = dynamic_cast<RemappedPedalProcessor*>(p.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->inner->controls[1], 1.0f); // "Low" at its maximum
    p->setNormalized(1, 0, 0.2f);
    EXPECT_FLOAT_EQ(w->inner->controls[3], 0.2f);
    EXPECT_EQ(w->inner->controls[1], 1.0f);
    EXPECT_EQ(p->setValue(1, 0, 5.0f), w->inner->setValue(3, 1, 5.0f));
    ProcessorInfo info;
    ASSERT_EQ(p->describe(info), 1);
    EXPECT_EQ(info.paramCount, 4); // the variant-5 table

    // The stage switches: all off leaves the level alone on the input.
    p->setup(2, 2, 44100.0f);
    const uint8_t off[3] = {0, 0, 0};
    w->setStageSwitches(off);
    ProcessorRig rig;
    // 80 blocks are 2560 samples, about 58 ms, in which the level must finish its glide: the check
    // below uses a single level for the whole last block.
    for (int b = 0; b < 80; ++b) {
        fillNoise(rig, b);
        p->process(rig.out, rig.in, 0);
    }
    const float level = w->inner->level.current;
    for (int i = 0; i < kSignalBlockSize; ++i)
        EXPECT_FLOAT_EQ(rig.out[0].data[i], rig.in[0].data[i] * level);
}

TEST(WrapperProcessors, ChorusBlendFixesLowAndHighAndBlendsWithItsEffectAmount)
{
    auto p = make(15);
    auto* w = dynamic_cast<ChorusBlendProcessor*>(p.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->chorus.low, 0.0f);
    EXPECT_EQ(w->chorus.high, 1.0f);
    for (int index : {2, 3}) {
        // The returned 0 does not tell whether a value got through to the chorus, so low and high
        // are read again after the loop.
        EXPECT_EQ(p->setNormalized(index, 0, 0.7f), 0.0f);
        EXPECT_EQ(p->setValue(index, 0, 3.0f), 0.0f);
    }
    EXPECT_EQ(w->chorus.low, 0.0f);
    EXPECT_EQ(w->chorus.high, 1.0f);

    // "Effect" 0: the dry input.
    ProcessorRig rig;
    for (int b = 0; b < 20; ++b) {
        fillNoise(rig, b);
        p->process(rig.out, rig.in, 0);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kSignalBlockSize; ++i)
                ASSERT_EQ(rig.out[c].data[i], rig.in[c].data[i]);
    }
    // 100 %: the amount 1.26 passes the scale 1.25, and the output is the
    // chorus alone.
    p->setNormalized(4, 0, 1.0f);
    auto twin = std::make_unique<FilteredChorusProcessor>();
    twin->setup(2, 2, 44100.0f);
    twin->setNormalized(2, 0, 0.0f);
    twin->setNormalized(3, 0, 1.0f);
    // The wrapper has already run 20 blocks and the twin none. Resetting both gives them the same
    // delay history and modulator phase, without which the exact comparison could not hold.
    p->reset();
    twin->reset();
    ProcessorRig wet;
    for (int b = 0; b < 300; ++b) {
        fillNoise(rig, b);
        fillNoise(wet, b);
        p->process(rig.out, rig.in, 0);
        twin->process(wet.out, wet.in, 0);
    }
    // Guards the comparison that follows: while the amount is still gliding below the scale, some
    // dry signal would remain in the output.
    EXPECT_GT(w->chorus.effect.current, 1.25f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kSignalBlockSize; ++i)
            EXPECT_EQ(rig.out[c].data[i], wet.out[c].data[i]);
}

TEST(WrapperProcessors, FlangerVoiceRunsAtTheFixedDelay)
{
    auto p = make(20);
    auto* w = dynamic_cast<FlangerVoiceProcessor*>(p.get());
    ASSERT_NE(w, nullptr);
    // This flanger is not set up, unlike the wrapped one, so the equality also needs a delay
    // target that setup at 44.1 kHz leaves alone. Index 2 at 0.5 is the position the wrapper pins.
    FlangerProcessor reference;
    reference.setNormalized(2, 0, 0.5f);
    EXPECT_EQ(w->flanger.voice.baseDelay.target, reference.voice.baseDelay.target);
    for (int index : {2, 6, 7, 8}) {
        EXPECT_EQ(p->setNormalized(index, 0, 0.9f), 0.0f);
        EXPECT_EQ(p->setValue(index, 0, 1.0f), 0.0f);
    }
    EXPECT_EQ(w->flanger.voice.baseDelay.target, reference.voice.baseDelay.target);
    p->setNormalized(0, 0, 0.9f);
    EXPECT_NE(w->flanger.voice.lfoBaseRate, reference.voice.lfoBaseRate);
    ProcessorInfo info;
    ASSERT_EQ(p->describe(info), 1);
    EXPECT_EQ(info.paramCount, 9);
}

TEST(WrapperProcessors, TapeEchoPitchJoinsTwoProcessors)
{
    StandIns standIns;
    auto p = make(56, 48000.0f);
    auto* joined = dynamic_cast<TapeEchoPitchProcessor*>(p.get());
    ASSERT_NE(joined, nullptr);
    auto* pitch = static_cast<PitchStandIn*>(joined->pitch.get());
    auto* echo = static_cast<TapeEchoStandIn*>(joined->echo.get());
    EXPECT_EQ(pitch->setupRate, 48000.0f);
    EXPECT_EQ(echo->setupRate, 48000.0f);

    // The echo takes indices 0 to 38 and the pitch processor 39 to 46, so 40 becomes 40 - 39 = 1
    // there. 47 is one past the end and is refused with -1.
    p->setValue(40, 0, 50.0f);
    EXPECT_EQ(pitch->lastIndex, 1);
    EXPECT_EQ(pitch->values[1], 50.0f); // "Pitch Fine", 50 cents
    EXPECT_EQ(echo->lastIndex, -1);
    p->setNormalized(38, 0, 1.0f);
    EXPECT_EQ(echo->lastIndex, 38);
    EXPECT_EQ(echo->values[38], 100.0f);
    EXPECT_EQ(p->setValue(47, 0, 1.0f), -1.0f);
    p->setTempo(99.0f);
    EXPECT_EQ(echo->tempo, 99.0f);
    EXPECT_EQ(pitch->tempo, 0.0f);

    ProcessorInfo info;
    ASSERT_EQ(p->describe(info), 1);
    EXPECT_EQ(info.paramCount, 47);
    EXPECT_EQ(info.tag, 6);
    EXPECT_STREQ(info.params[40].name, "Pitch Fine");
    EXPECT_STREQ(info.params[40].unit, "Cent");
    EXPECT_STREQ(info.params[38].name, "Noise");

    // Each block the pitch modulation rewrites the echo's feedback pair, then
    // the echo processes the input.
    for (int i = 0; i < kSignalBlockSize; ++i)
        echo->pair[0].data[i] = echo->pair[1].data[i] = 0.25f;
    ProcessorRig rig;
    fillNoise(rig, 3);
    p->process(rig.out, rig.in, 0);
    EXPECT_EQ(pitch->blocks, 1);
    EXPECT_EQ(echo->pair[0].data[7], 1.25f);
    EXPECT_EQ(echo->pair[1].data[31], 1.25f);
    EXPECT_EQ(echo->blocks, 1);
    EXPECT_EQ(rig.out[0].data[5], rig.in[0].data[5]);
    p->reset();
    EXPECT_EQ(pitch->resets, 1);
    EXPECT_EQ(echo->resets, 1);
}

TEST(CompressorProcessors, InputGainIndexAndDescription)
{
    for (bool ratio : {true, false}) {
        auto p = createDspProcessor(ratio ? 18 : 17);
        auto* c = dynamic_cast<InputGainCompressorProcessor*>(p.get());
        // The input gain sits one past the described entries: index 4 where 4 are described, 3
        // where 3 are. It can be set, but describe does not list it.
        const int index = ratio ? 4 : 3;
        EXPECT_EQ(c->inputGainIndex(), index);
        // setNormalized answers with the plain value, setValue with the normalized one. The range
        // is -12 to 12 dB: 0.5 gives 0 dB and a gain of 1, while 1.0 gives 12 dB and 10^(12/20),
        // about 3.98.
        EXPECT_FLOAT_EQ(p->setNormalized(index, 0, 0.5f), 0.0f);
        EXPECT_NEAR(c->inputGain.target, 1.0f, 1e-6f);
        EXPECT_FLOAT_EQ(p->setNormalized(index, 0, 1.0f), 12.0f);
        EXPECT_NEAR(c->inputGain.target, std::pow(10.0f, 0.6f), 1e-5f);
        EXPECT_FLOAT_EQ(p->setValue(index, 0, -12.0f), 0.0f);
        ProcessorInfo info;
        ASSERT_EQ(p->describe(info), 1);
        EXPECT_EQ(info.paramCount, ratio ? 4 : 3);
        EXPECT_EQ(info.tag, 6);
        EXPECT_STREQ(info.params[info.paramCount - 1].name, "Level");
        // The other indices reach the inner table.
        EXPECT_FLOAT_EQ(p->setValue(0, 0, 18.0f), 0.5f);
        EXPECT_NEAR(c->core->inputGain.target, std::pow(10.0f, 18.0f / 20.0f), 1e-4f);
    }
    auto ratio = createDspProcessor(18);
    auto* c = dynamic_cast<InputGainCompressorProcessor*>(ratio.get());
    ratio->setNormalized(2, 0, 1.0f);
    EXPECT_FLOAT_EQ(c->core->ratioFactor, -5.0f);
    ratio->setNormalized(2, 0, 0.0f);
    EXPECT_FLOAT_EQ(c->core->ratioFactor, -1.0f);
}

TEST(CompressorProcessors, SustainRisesTowardUnityBelowTheThreshold)
{
    auto p = make(17);
    auto* c = dynamic_cast<InputGainCompressorProcessor*>(p.get());
    p->setValue(1, 0, 0.5f); // "Release"
    ProcessorRig rig;
    long block = 0;
    // A loud signal pulls the gain down...
    for (; block < 50; ++block) {
        fillSine(rig, block, 440.0, 44100.0, 0.9f);
        p->process(rig.out, rig.in, 0);
    }
    EXPECT_LT(c->core->gain, 0.7f);
    // ... and below the threshold it rises back toward 1, never falling.
    float previous = c->core->gain;
    // block runs on from the first loop, so the sine continues in phase and just its amplitude
    // drops. The first three blocks are exempt from the comparison because the loud signal may
    // still act there. 3000 blocks last about 2.2 s.
    for (int k = 0; k < 3000; ++k, ++block) {
        fillSine(rig, block, 440.0, 44100.0, 0.01f);
        p->process(rig.out, rig.in, 0);
        if (k > 2)
            ASSERT_GE(c->core->gain, previous) << k;
        previous = c->core->gain;
    }
    EXPECT_GT(c->core->gain, 0.95f);
    EXPECT_LE(c->core->gain, 1.0f);
}

TEST(CompressorProcessors, RatioModeRestsAtUnityAndReducesMoreWithAHigherRatio)
{
    auto settle = [](float ratioKnob, float amplitude, float& reduction) {
        auto p = make(18);
        auto* c = dynamic_cast<InputGainCompressorProcessor*>(p.get());
        p->setValue(1, 0, 0.4f);
        p->setNormalized(2, 0, ratioKnob);
        p->reset();
        // In ratio mode gain holds an amount of reduction that enters as an exponent: 0 stands for
        // unity and a larger value for more reduction, the reverse of the gain in the sustain
        // test.
        EXPECT_EQ(c->core->gain, 0.0f);
        ProcessorRig rig;
        for (long b = 0; b < 600; ++b) {
            fillSine(rig, b, 440.0, 44100.0, amplitude);
            p->process(rig.out, rig.in, 0);
        }
        reduction = c->core->gain;
    };
    float quiet, small, large;
    settle(1.0f, 0.05f, quiet);
    EXPECT_LE(quiet, 1e-5f); // below the threshold: e^0 = 1 throughout
    settle(0.0f, 0.9f, small);
    settle(1.0f, 0.9f, large);
    EXPECT_GT(small, 0.01f);
    EXPECT_GT(large, small);
}

// Tones made by sox at -40 to 0 dBFS through the ratio compressor, their
// output level measured with numpy after settling: the curve rises 1:1 below
// the threshold and flattens above it, more with the higher ratio.
TEST(CompressorProcessors, StaticCurvesOfSoxTones)
{
    const std::string python = brastel::test::systemPython();
    if (brastel::test::runCommand(python + " -c 'import numpy' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with numpy is not available";
    std::vector<float> tone;
    std::string why;
    if (!soxSine(44100, 1000.0, 1.0, tone, why))
        GTEST_SKIP() << why;
    for (float& s : tone)
        s *= 2.0f; // sox made it at 0.5: now full scale
    const std::string dir = brastel::test::makeTempDir("compressor");
    const std::vector<double> levels = {-40, -30, -20, -10, -5, 0};
    std::string files;
    // Files are written with the ratio outermost and the level innermost, six per ratio. The
    // script prints one figure per file in that order, and rms is filled the same way, so the
    // loops must stay in step. A new processor for each tone keeps earlier gain reduction out of
    // the next.
    for (float ratio : {0.0f, 1.0f})
        for (double dB : levels) {
            auto p = make(18);
            p->setValue(1, 0, 0.4f);
            p->setNormalized(2, 0, ratio);
            std::vector<float> in(tone), left, right;
            for (float& s : in)
                s *= static_cast<float>(std::pow(10.0, dB / 20.0));
            ProcessorRig rig;
            rig.run(*p, in, in, left, right);
            const std::string path = dir + "/r" + std::to_string(int(ratio)) + "_" + std::to_string(int(-dB)) + ".f32";
            writeFloats(path, left);
            files += " " + path;
        }
    std::string out;
    // The script drops the first 22050 samples, half of the one-second tone, and prints the RMS of
    // the rest in decibels, so the settling does not count.
    ASSERT_EQ(brastel::test::runCommand(python +
                                            " -c \"import sys,numpy as n\n"
                                            "for p in sys.argv[1:]:\n"
                                            "    x=n.fromfile(p,dtype=n.float32)[22050:].astype(float)\n"
                                            "    print(20*n.log10(n.sqrt(n.mean(x*x))))\"" +
                                            files,
                                        &out),
              0);
    std::istringstream in(out);
    double rms[2][6];
    for (auto& row : rms)
        for (double& v : row)
            ASSERT_TRUE(in >> v);
    for (int r = 0; r < 2; ++r) {
        // -40 to -20 dBFS stay below the threshold: 1:1.
        EXPECT_NEAR(rms[r][1] - rms[r][0], 10.0, 0.3) << r;
        EXPECT_NEAR(rms[r][2] - rms[r][1], 10.0, 0.3) << r;
        // From -10 dBFS up the curve flattens and never falls.
        for (int k = 3; k < 6; ++k)
            EXPECT_GT(rms[r][k], rms[r][k - 1] - 0.1) << r << " " << k;
        EXPECT_LT(rms[r][5] - rms[r][3], 10.0 - 1.0) << r;
    }
    // The higher ratio holds loud tones lower.
    EXPECT_LT(rms[1][5], rms[0][5] - 0.5);
}

TEST(StereoTubeLimiter, ThresholdSwitchesAndSideChainCorners)
{
    auto p = make(50);
    auto* l = dynamic_cast<StereoTubeLimiterProcessor*>(p.get());
    ASSERT_NE(l, nullptr);
    ProcessorInfo info;
    ASSERT_EQ(p->describe(info), 1);
    EXPECT_EQ(info.paramCount, 21);
    EXPECT_EQ(info.tag, 6);
    EXPECT_EQ(info.latency, 0);
    p->setValue(StereoTubeLimiterProcessor::kOversampling, 0, 1.0f);
    p->describe(info);
    EXPECT_EQ(info.latency, 3);
    // Oversampling at 1 doubles the rate of the section from 44100 to 88200. Its filters are
    // designed for that rate, which is why the reference filter below takes its sampleRate from
    // the section.
    EXPECT_EQ(l->left.sampleRate, 88200.0f);

    p->setValue(StereoTubeLimiterProcessor::kLeftDcThreshold, 0, 10.0f);
    // Moving the left DC threshold alone changes neither section; moving the right one afterwards
    // sets both to 0.45. The two sections hold the same value in either state.
    EXPECT_EQ(l->left.dcThreshold, 0.2f);
    EXPECT_EQ(l->right.dcThreshold, 0.2f);
    p->setValue(StereoTubeLimiterProcessor::kRightDcThreshold, 0, 10.0f);
    EXPECT_FLOAT_EQ(l->left.dcThreshold, 0.45f);
    EXPECT_FLOAT_EQ(l->right.dcThreshold, 0.45f);

    p->setValue(StereoTubeLimiterProcessor::kSideChainLeft, 0, 31.0f);
    EXPECT_EQ(l->left.sideChainHighpass.b0, 1.0f);
    EXPECT_EQ(l->left.sideChainHighpass.b1, 0.0f);
    EXPECT_EQ(l->left.sideChainHighpass.a1, 0.0f);
    p->setValue(StereoTubeLimiterProcessor::kSideChainLeft, 0, 120.0f);
    FirstOrder want;
    want.sampleRate = l->left.sampleRate;
    want.setHighpass(120.0f);
    EXPECT_EQ(l->left.sideChainHighpass.b0, want.b0);
    EXPECT_EQ(l->left.sideChainHighpass.a1, want.a1);
    // The corner survives a change of rate.
    p->setup(2, 2, 48000.0f);
    // The coefficients depend on the rate, so a kept corner must give a new b0. The second check
    // shows that setup has not put the pass-through filter back.
    EXPECT_NE(l->left.sideChainHighpass.b0, want.b0);
    EXPECT_NE(l->left.sideChainHighpass.b0, 1.0f);
}

TEST(StereoTubeLimiter, MixBlendsDryAndLimited)
{
    auto dry = make(50);
    dry->setValue(StereoTubeLimiterProcessor::kParallelMix, 0, 0.0f);
    auto quiet = make(50);
    auto loud = make(50);
    // -6 dB is 10^(-6/20) = 10^-0.3, about 0.50. The outputs keep this plain ratio only if the
    // level acts after the limiting; ahead of it, it would change the gain reduction too.
    quiet->setValue(StereoTubeLimiterProcessor::kLevel, 0, -6.0f);
    for (auto* p : {quiet.get(), loud.get()})
        p->setValue(StereoTubeLimiterProcessor::kRightThreshold, 0, 8.0f);
    ProcessorRig a, b, c;
    for (int block = 0; block < 400; ++block) {
        fillNoise(a, block);
        fillNoise(b, block);
        fillNoise(c, block);
        dry->process(a.out, a.in, 0);
        quiet->process(b.out, b.in, 0);
        loud->process(c.out, c.in, 0);
    }
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kSignalBlockSize; ++i) {
            ASSERT_EQ(a.out[ch].data[i], a.in[ch].data[i]);
            EXPECT_NEAR(b.out[ch].data[i], c.out[ch].data[i] * std::pow(10.0f, -0.3f),
                        1e-5f * std::fabs(c.out[ch].data[i]) + 1e-7f);
        }
    // Loud noise drives the right cell's gain down.
    EXPECT_LT(dynamic_cast<StereoTubeLimiterProcessor*>(loud.get())->getMeter(0), -1.0f);
}

TEST(StereoTubeLimiter, ControlVoltageAboveATenthHoldsTheCellAtItsFloor)
{
    StereoTubeLimiterProcessor p;
    p.setValue(StereoTubeLimiterProcessor::kModel, 0, 2.0f); // the left section has no shelf
    LimiterChannel& c = p.left;
    // The first value lies right on the limit, so just its first sample is checked; 0.15 and 0.4
    // have to hold the floor for the whole block.
    for (double v1 : {0.1, 0.15, 0.4}) {
        c.V1 = v1;
        // Both gains are put at 1 with no glide left, so y / x is the cell's own gain. Its floor
        // of 0.001 is -60 dB.
        c.outputLevel.current = c.outputLevel.target = 1.0f;
        c.inputGain.current = c.inputGain.target = 1.0f;
        float x[32], y[32], silence[32] = {};
        for (int i = 0; i < 32; ++i)
            x[i] = 0.5f * std::sin(0.3f * i);
        c.gainCell(y, x, silence);
        // The control voltage decays during the block; while it is at 0.1
        // or more, the cell sits at its floor.
        for (int i = 0; i < (v1 > 0.1 ? 32 : 1); ++i)
            EXPECT_FLOAT_EQ(y[i], 0.001f * x[i]) << v1;
        if (v1 > 0.1)
            EXPECT_NEAR(c.gainReductionDb, -60.0f, 1e-3f);
    }
}

// Mid/side on sox noise: a mono input has no side, so both outputs agree, and
// the louder the noise, the deeper the gain reduction.
TEST(StereoTubeLimiter, MidSidePathOnSoxNoise)
{
    std::vector<float> noiseSignal;
    std::string why;
    if (!soxNoise(44100, 1.0, noiseSignal, why))
        GTEST_SKIP() << why;
    float reductions[2];
    // The first pass runs at a tenth of the level, 20 dB below the second. Reduction is counted in
    // negative decibels, so the louder pass must end more than 1 dB lower.
    for (int k = 0; k < 2; ++k) {
        auto p = make(50);
        auto* l = dynamic_cast<StereoTubeLimiterProcessor*>(p.get());
        p->setValue(StereoTubeLimiterProcessor::kLatVert, 0, 1.0f);
        p->setValue(StereoTubeLimiterProcessor::kLeftThreshold, 0, 8.0f);
        std::vector<float> in(noiseSignal), left, right;
        for (float& s : in)
            s *= k == 0 ? 0.1f : 1.0f;
        ProcessorRig rig;
        rig.run(*p, in, in, left, right);
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_EQ(left[i], right[i]);
        reductions[k] = l->left.gainReductionDb;
        EXPECT_GT(l->getMeter(3), -200.0f);
    }
    EXPECT_LT(reductions[1], reductions[0] - 1.0f);
}

// Every processor the factory builds (outside types by stand-ins) at 44.1 to
// 96 kHz: finite output on noise and full-scale sines, no allocation.
TEST(ProcessorFactory, EveryTypeStaysFiniteAndProcessesWithoutAllocating)
{
    StandIns standIns;
    for (int type = 0; type < 58; ++type)
        for (float rate : {44100.0f, 96000.0f}) {
            auto p = make(type, rate);
            if (!p)
                continue;
            ProcessorRig rig;
            // Created after the processor and the rig, so setup may allocate and just the 60
            // blocks are counted.
            brastel::test::AllocationCounter counter;
            for (long block = 0; block < 60; ++block) {
                if (block < 30)
                    fillNoise(rig, static_cast<unsigned>(block));
                else
                    fillSine(rig, block, 997.0, rate, 1.0f);
                p->process(rig.out, rig.in, 0);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < kSignalBlockSize; ++i)
                        ASSERT_TRUE(std::isfinite(rig.out[ch].data[i])) << "type " << type << " at " << rate;
            }
            EXPECT_EQ(counter.heapAllocations(), 0u) << type;
        }
}
