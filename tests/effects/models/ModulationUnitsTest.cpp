// The modulation model units: their answers against the type table, the
// chorus's warming equaliser (attachment, models, rate, reset and its sound
// against the equaliser alone on sox noise), the flanger's own mix (also on
// a python-made WAV file), the note-value lists of the vibrato and phaser
// (their synced periods measured with scipy on a sox sine), the ensemble,
// the tempo each synced processor receives, long calls and allocation.
#include "ModelTestKit.h"
#include "ModulationUnits.h"

#include "DspProcessorHost.h"
#include "EqUnits.h"
#include "ImpulseFile.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

namespace {

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

// Records the tempo handed to the processor it wraps.
class TempoProbe : public ProbeProcessor {
public:
    using ProbeProcessor::ProbeProcessor;
    void setTempo(float bpm) override
    {
        ++tempoCalls;
        lastTempo = bpm;
        inner->setTempo(bpm);
    }
    // Each 32-sample block notes how many tempo calls came before it.
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override
    {
        tempoCallsAtBlock.push_back(tempoCalls);
        ProbeProcessor::process(outputs, inputs, sideChainCount);
    }
    int tempoCalls = 0;
    std::vector<int> tempoCallsAtBlock;
    float lastTempo = 0.0f;
};

std::vector<TempoProbe*> wrapHosts(ModelEffectUnit& unit)
{
    std::vector<TempoProbe*> probes;
    for (DspProcessorHost* host : unit.hosts) {
        if (!host)
            break;
        auto* probe = new TempoProbe(host->processor);
        probe->insertUnit = host->processor->insertUnit;
        host->processor = probe;
        probes.push_back(probe);
    }
    return probes;
}

template <class Unit>
std::unique_ptr<Unit> make(int type)
{
    registerModelUnits();
    return std::unique_ptr<Unit>(dynamic_cast<Unit*>(EffectsRack::createUnit(type)));
}

// Every parameter at the type table's default, as a rack sets a new slot.
void setDefaults(EffectUnit& unit, int type)
{
    for (int i = 0; i < unit.numParams; ++i)
        unit.setParameter(i, EffectsRack::getDefaultValue(type, i));
}

std::string processorParameterName(DspProcessorHost& host, int index)
{
    ProcessorInfo info;
    host.describe(info);
    return index >= 0 && index < info.paramCount ? info.params[index].name : "";
}

bool haveScipy() { return runCommand(systemPython() + " -c 'import scipy.signal' >/dev/null 2>&1") == 0; }

} // namespace

// Names, kinds, value texts and counts equal the type table's rows; P0 is
// kept on preset load for 37, 38, 42 and 44, not for 43.
TEST(ModulationUnits, AnswersEqualTheTypeTable)
{
    const struct {
        int type;
        std::vector<std::string> names;
        int mono;
        int keepsFirst;
    } cases[] = {
        {37, {"Mix", "Rate ", "Depth", "Mono"}, 3, 1},
        {38, {"Mix", "Rate", "Depth", "Warmth", "Select model", "", "Mono"}, 6, 1},
        {42, {"Mix", "Rate", "Depth", "Sync", "Color", "Enhance", "Mono"}, 6, 1},
        {43, {"Rate", "Depth", "Sync", "Model", "Mono", "Level"}, 4, 0},
        {44, {"Mix", "Rate", "Depth", "Sync", "Model", "", "Mono"}, 6, 1},
    };
    registerModelUnits();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<EffectUnit> created(EffectsRack::createUnit(c.type));
        auto& unit = dynamic_cast<ModelEffectUnit&>(*created);
        SimpleString typeName;
        EffectsRack::getTypeName(c.type, typeName);
        EXPECT_EQ(unitText(&EffectUnit::getEffectName, unit), typeName.text());
        EXPECT_EQ(unit.numParams, EffectsRack::getParameterCount(c.type));
        EXPECT_EQ(int(c.names.size()), unit.numParams);
        EXPECT_EQ(unit.getChannelLinkParameter(), c.mono);
        EXPECT_EQ(EffectsRack::keepsFirstParameterOnLoad(c.type), c.keepsFirst);
        for (int i = 0; i < unit.numParams; ++i) {
            EXPECT_EQ(parameterName(unit, i), c.names[i]) << i;
            EXPECT_EQ(unit.isChoiceParameter(i), EffectsRack::getParameterKind(c.type, i)) << i;
            for (int k = 0; k < 5; ++k) {
                SimpleString mine, table;
                unit.getChoiceText(i, k, mine);
                EffectsRack::getValueText(c.type, i, k, table);
                EXPECT_STREQ(mine.text(), table.text()) << i << "/" << k;
            }
        }
    }
}

// ---------------------------------------------------------------- chorus

TEST(ModulationUnits, ChorusWarmthAttachesOneEqualiserToEveryModel)
{
    auto chorus = make<AnalogChorus>(38);
    EffectUnit* eq = &chorus->warmthEqualiser();
    EXPECT_EQ(unitText(&EffectUnit::getEffectName, *eq), "Vintage 2-Band EQ");
    const float settings[8] = {0.24f, 0.06f, 0.0f, 0.0f, 0.5f, 0.12f, 1.0f, 0.53f};
    // Its frequency choices read back as the values that select them.
    for (int i : {0, 2, 3, 4, 6, 7})
        EXPECT_EQ(eq->getParameter(i), settings[i]) << i;
    // It starts attached to all three processors.
    EXPECT_TRUE(chorus->warmthAttached());
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(chorus->hosts[k]->processor->insertUnit, eq) << k;
    EXPECT_EQ(chorus->hosts[3], nullptr);
    // The processors' own sync switches are off: the tempo a processor is
    // handed changes nothing, while with its switch turned on it does.
    const int syncSwitch[3] = {4, 6, 4};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(processorParameterName(*chorus->hosts[k], syncSwitch[k]), "sync_speed");
        std::vector<float> runs[2][2];
        for (int switched = 0; switched < 2; ++switched)
            for (int t = 0; t < 2; ++t) {
                auto fresh = make<AnalogChorus>(38);
                DspProcessorHost& host = *fresh->hosts[k];
                const int mixCode[3] = {2, 4, 2};
                host.setParameter(1, 0, 1.0f);
                host.setParameter(mixCode[k], 0, 1.0f);
                if (switched) {
                    host.setParameter(syncSwitch[k], 0, 1.0f);
                    host.setParameter(syncSwitch[k] - 1, 0, 0.5f);
                }
                host.setTempo(t == 0 ? 60.0f : 200.0f);
                std::vector<float> l = noiseOf(22050, 7, 0.3f), r = noiseOf(22050, 8, 0.3f);
                runHost(host, l, r);
                runs[switched][t] = l;
            }
        EXPECT_EQ(runs[0][0], runs[0][1]);
        EXPECT_GT(worstDifference(runs[1][0], runs[1][1]), 1e-3f);
    }
    // Warmth at its default (0.5) detaches; above 0.5 attaches; a model
    // switch keeps it.
    chorus->setParameter(AnalogChorus::kWarmth, 0.5f);
    EXPECT_FALSE(chorus->warmthAttached());
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(chorus->hosts[k]->processor->insertUnit, nullptr) << k;
    chorus->setParameter(AnalogChorus::kWarmth, 0.51f);
    chorus->setParameter(AnalogChorus::kModel, indexToParameterValue(2));
    std::vector<float> l = noiseOf(8192, 1, 0.3f), r = noiseOf(8192, 2, 0.3f);
    runUnit(*chorus, l, r);
    EXPECT_EQ(chorus->currentModel.load(), 2);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(chorus->hosts[k]->processor->insertUnit, eq) << k;
    // Warmth and Mono show no text; model 1 takes Mix as its parameter 4.
    for (int i : {AnalogChorus::kWarmth, AnalogChorus::kMono}) {
        char text[kEffectTextSize] = "";
        chorus->getParameterDisplay(i, text, EffectsRack::kCurrentValue);
        EXPECT_STREQ(text, "") << i;
    }
    EXPECT_EQ(chorus->getProcessorParameter(AnalogChorus::kMix, 0), 2);
    EXPECT_EQ(chorus->getProcessorParameter(AnalogChorus::kMix, 1), 4);
    EXPECT_EQ(chorus->getProcessorParameter(AnalogChorus::kMix, 2), 2);
    EXPECT_EQ(processorParameterName(*chorus->hosts[1], 4), "Effect");
    auto probes = probeHosts(*chorus);
    chorus->setParameter(AnalogChorus::kMix, 0.3f);
    EXPECT_FLOAT_EQ(probes[1]->received.at(4), 0.3f);
    EXPECT_FLOAT_EQ(probes[0]->received.at(2), 0.3f);
    EXPECT_EQ(probes[1]->received.count(2), 0u);
}

// The chorus has no sync switch: its rate is always the processor's rate
// in Hz, and no processor is handed the tempo.
TEST(ModulationUnits, ChorusIsNeverSynced)
{
    auto chorus = make<AnalogChorus>(38);
    setDefaults(*chorus, 38);
    EXPECT_EQ(chorus->getSyncSwitchParameter(), -1);
    EXPECT_FALSE(chorus->isSyncOn());
    auto probes = wrapHosts(*chorus);
    for (float rate : {0.0f, 0.5f, 1.0f}) {
        chorus->setParameter(AnalogChorus::kRate, rate);
        char expected[kEffectTextSize];
        std::snprintf(expected, sizeof expected, "%.1f", double(chorus->hosts[0]->setParameter(0, 1, rate)));
        EXPECT_EQ(parameterDisplay(*chorus, AnalogChorus::kRate), expected);
    }
    EXPECT_EQ(parameterDisplay(*chorus, AnalogChorus::kRate), "3.7");
    std::vector<float> l(1024, 0.1f), r(1024, 0.1f);
    runUnit(*chorus, l, r);
    for (TempoProbe* p : probes)
        EXPECT_EQ(p->tempoCalls, 0);
    // The sync-rate processor parameters still receive the raw rate value.
    EXPECT_FLOAT_EQ(probes[0]->received.at(3), 1.0f);
    EXPECT_FLOAT_EQ(probes[1]->received.at(5), 1.0f);
    EXPECT_FLOAT_EQ(probes[2]->received.at(3), 1.0f);
}

// A new rate reaches the equaliser (redesigned there) and Mix, Rate and
// Depth are sent again; reset clears the equaliser while it is attached.
TEST(ModulationUnits, ChorusRateAndResetReachTheEqualiser)
{
    auto chorus = make<AnalogChorus>(38);
    setDefaults(*chorus, 38);
    chorus->setParameter(AnalogChorus::kWarmth, 1.0f);
    chorus->setParameter(AnalogChorus::kMix, 0.8f);
    // The equaliser rings on after loud input; reset silences it.
    EffectUnit& eq = chorus->warmthEqualiser();
    std::vector<float> l(256, 0.8f), r(256, 0.8f);
    float* io[2] = {l.data(), r.data()};
    eq.processChannels(io, io, 256);
    chorus->reset();
    std::vector<float> zl(64, 0.0f), zr(64, 0.0f);
    float* zero[2] = {zl.data(), zr.data()};
    eq.processChannels(zero, zero, 64);
    for (float v : zl)
        ASSERT_LT(std::fabs(v), 1e-12f);
    // Detached, a reset leaves it alone.
    chorus->setParameter(AnalogChorus::kWarmth, 0.0f);
    eq.processChannels(io, io, 256);
    chorus->reset();
    eq.processChannels(zero, zero, 64);
    EXPECT_GT(std::fabs(zl[0]), 0.01f);

    // A new rate: the equaliser takes it; Mix, Rate and Depth go out again.
    chorus->setParameter(AnalogChorus::kWarmth, 1.0f);
    auto probes = probeHosts(*chorus);
    chorus->setSampleRate(96000.0f);
    EXPECT_EQ(chorus->warmthEqualiser().getSampleRate(), 96000.0f);
    for (ProbeProcessor* p : probes) {
        EXPECT_EQ(p->setupRate, 96000.0f);
        EXPECT_EQ(p->received.count(0), 1u);
        EXPECT_EQ(p->received.count(1), 1u);
    }
    EXPECT_FLOAT_EQ(probes[0]->received.at(2), 0.8f);
    EXPECT_FLOAT_EQ(probes[1]->received.at(4), 0.8f);
}

// sox noise through a fresh chorus at Mix 1, with Warmth on and off: the
// ratio of the Welch spectra is the equaliser's own response (its impulse
// response through a unit of its own with the same settings) within 0.5 dB.
TEST(ModulationUnits, WarmthSoundsAsTheEqualiserAlone)
{
    if (!haveScipy())
        GTEST_SKIP() << "python3 with scipy is needed";
    std::vector<float> noise;
    std::string why;
    if (!soxNoise(44100, 4.0, noise, why))
        GTEST_SKIP() << why;
    registerModelUnits();
    const std::string dir = makeTempDir("warmth");
    for (int model = 0; model < 3; ++model) {
        SCOPED_TRACE(model);
        std::vector<float> outputs[2];
        for (int warmth = 0; warmth < 2; ++warmth) {
            auto chorus = make<AnalogChorus>(38);
            setDefaults(*chorus, 38);
            chorus->setSampleRate(44100.0f);
            chorus->setParameter(AnalogChorus::kMix, 1.0f);
            chorus->setParameter(AnalogChorus::kModel, indexToParameterValue(model));
            chorus->setParameter(AnalogChorus::kWarmth, warmth ? 1.0f : 0.0f);
            std::vector<float> l = noise, r = noise;
            runUnit(*chorus, l, r);
            outputs[warmth] = l;
        }
        auto eq = std::make_unique<VintageEq2Band>();
        const float settings[8] = {0.24f, 0.06f, 0.0f, 0.0f, 0.5f, 0.12f, 1.0f, 0.53f};
        for (int i = 0; i < 8; ++i)
            eq->setParameter(i, settings[i]);
        std::vector<float> h(16384, 0.0f), hr(16384, 0.0f);
        h[0] = hr[0] = 1.0f;
        runUnit(*eq, h, hr);
        writeFloats(dir + "/off.f32", outputs[0]);
        writeFloats(dir + "/on.f32", outputs[1]);
        writeFloats(dir + "/eq.f32", h);
        std::string out;
        ASSERT_EQ(runCommand(systemPython() + " " + sourcePath("tools/fixtures/filter_gain_ratio.py") + " 44100 " + dir +
                                 "/off.f32 " + dir + "/on.f32 " + dir + "/eq.f32 60 8000",
                             &out),
                  0);
        std::istringstream in(out);
        double worst = 1e9;
        int bins = 0;
        in >> worst >> bins;
        EXPECT_GT(bins, 500);
        EXPECT_LT(worst, 0.5) << out;
        EXPECT_GT(worstDifference(outputs[0], outputs[1]), 0.01f);
    }
}

// A model change sounds the same whether the first call after it comes at
// once or after a pause: a chorus that has played fades to the new model, a
// fresh one (nothing heard since its reset) changes at once, with or without
// the equaliser, and neither depends on when the calls come.
TEST(ModulationUnits, ModelChangeSoundsTheSameAfterAPause)
{
    registerModelUnits();
    const std::vector<float> before = noiseOf(2048, 21, 0.5f), after = noiseOf(8192, 22, 0.5f);
    for (bool played : {false, true})
        for (float warmth : {0.0f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "played " << played << " warmth " << warmth);
            std::vector<float> outputs[2];
            for (int pause = 0; pause < 2; ++pause) {
                auto chorus = make<AnalogChorus>(38);
                setDefaults(*chorus, 38);
                chorus->setSampleRate(44100.0f);
                chorus->setParameter(AnalogChorus::kMix, 1.0f);
                chorus->setParameter(AnalogChorus::kWarmth, warmth);
                if (played) {
                    std::vector<float> l = before, r = before;
                    runUnit(*chorus, l, r);
                }
                chorus->setParameter(AnalogChorus::kModel, indexToParameterValue(2));
                if (pause)
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                std::vector<float> l = after, r = after;
                float* io[2] = {l.data(), r.data()};
                chorus->processChannels(io, io, 128);
                // The fade runs exactly when the chorus was heard before the change.
                EXPECT_EQ(chorus->fading, played);
                EXPECT_EQ(chorus->currentModel.load(), played ? 0 : 2);
                for (size_t at = 128; at < l.size(); at += 128) {
                    float* rest[2] = {l.data() + at, r.data() + at};
                    chorus->processChannels(rest, rest, 128);
                }
                EXPECT_FALSE(chorus->fading);
                EXPECT_EQ(chorus->currentModel.load(), 2);
                outputs[pause] = l;
            }
            ASSERT_EQ(outputs[0].size(), outputs[1].size());
            EXPECT_EQ(worstDifference(outputs[0], outputs[1]), 0.0f);
        }
}

// ---------------------------------------------------------------- flanger

TEST(ModulationUnits, FlangerMixesItsOwnDryCopy)
{
    const std::vector<float> inL = noiseOf(3000, 3, 0.5f), inR = noiseOf(3000, 4, 0.5f);
    // Mix 0: the dry input exactly, even with the processor's own mix at 1.
    auto flanger = make<AnalogFlanger>(42);
    setDefaults(*flanger, 42);
    flanger->setParameter(0, 0.0f);
    flanger->hosts[0]->setParameter(5, 0, 1.0f);
    std::vector<float> l = inL, r = inR;
    runUnit(*flanger, l, r, 1000);  // long calls run in pieces
    EXPECT_EQ(l, inL);
    EXPECT_EQ(r, inR);

    // Mix 1 and 0.5 against the processor's output alone (a twin's
    // processDirect with the same settings).
    for (float mix : {1.0f, 0.5f}) {
        SCOPED_TRACE(mix);
        auto unit = make<AnalogFlanger>(42);
        auto twin = make<AnalogFlanger>(42);
        for (auto* u : {unit.get(), twin.get()}) {
            setDefaults(*u, 42);
            u->setParameter(0, mix);
        }
        std::vector<float> ul = inL, ur = inR, wl = inL, wr = inR;
        runUnit(*unit, ul, ur);
        for (size_t at = 0; at < wl.size(); at += 128) {
            const int n = int(std::min<size_t>(128, wl.size() - at));
            float* io[2] = {wl.data() + at, wr.data() + at};
            twin->processDirect(io, io, n);
        }
        const float g = mix == 1.0f ? 1.0f : 0.75f;
        const float d = mix == 1.0f ? 0.0f : 0.75f;
        EXPECT_GT(worstDifference(wl, inL), 0.01f);
        for (size_t i = 0; i < inL.size(); ++i) {
            ASSERT_NEAR(ul[i], wl[i] * g + inL[i] * d, 1e-6f) << i;
            ASSERT_NEAR(ur[i], wr[i] * g + inR[i] * d, 1e-6f) << i;
        }
    }
}

// A 16-bit WAV made by python's wave module through the flanger at Mix 0:
// python reads the file back and finds the unit's output equal to it.
TEST(ModulationUnits, FlangerAtMixZeroReturnsAWavFileUnchanged)
{
    if (runCommand(systemPython() + " -c 'import wave, array' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is needed";
    const std::string dir = makeTempDir("flanger-wav");
    const std::string script = R"(
import array, random, sys, wave
random.seed(5)
frames = array.array('h', [random.randint(-30000, 30000) for _ in range(2 * 5000)])
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100); w.writeframes(frames.tobytes())
)";
    brastel::test::writeFileBytes(dir + "/make.py", script);
    ASSERT_EQ(runCommand(systemPython() + " " + dir + "/make.py " + dir + "/in.wav"), 0);
    ImpulseFileData data;
    SimpleString error;
    ASSERT_TRUE(readImpulseFile((dir + "/in.wav").c_str(), 1 << 20, data, error)) << error.text();
    ASSERT_EQ(data.frames, 5000);
    std::vector<float> l(size_t(data.frames)), r(size_t(data.frames));
    for (int i = 0; i < data.frames; ++i) {
        l[size_t(i)] = data.interleaved[2 * i];
        r[size_t(i)] = data.interleaved[2 * i + 1];
    }
    auto flanger = make<AnalogFlanger>(42);
    setDefaults(*flanger, 42);
    flanger->setParameter(0, 0.0f);
    runUnit(*flanger, l, r, 512);
    std::vector<float> both;
    for (size_t i = 0; i < l.size(); ++i) {
        both.push_back(l[i]);
        both.push_back(r[i]);
    }
    writeFloats(dir + "/out.f32", both);
    const std::string check = R"(
import array, sys, wave
with wave.open(sys.argv[1], 'rb') as w:
    pcm = array.array('h', w.readframes(w.getnframes()))
out = array.array('f'); out.frombytes(open(sys.argv[2], 'rb').read())
bad = sum(1 for a, b in zip(pcm, out) if a / 32768.0 != b)
print(len(pcm), len(out), bad)
)";
    brastel::test::writeFileBytes(dir + "/check.py", check);
    std::string result;
    ASSERT_EQ(runCommand(systemPython() + " " + dir + "/check.py " + dir + "/in.wav " + dir + "/out.f32", &result), 0);
    EXPECT_EQ(result, "10000 10000 0\n");
}

// ---------------------------------------------------------------- vibrato, phaser, ensemble

TEST(ModulationUnits, VibratoAndPhaserRateTextsFollowTheirLists)
{
    auto vibrato = make<AnalogVibrato>(43);
    setDefaults(*vibrato, 43);
    EXPECT_EQ(vibrato->getSyncList(), 2);
    EXPECT_EQ(vibrato->syncLists[2].count(), 16);
    vibrato->setParameter(2, 1.0f);  // Sync on
    const struct {
        float value;
        const char* text;
    } vibratoCases[] = {{1.0f, "1/32 T"}, {0.0f, "1x"}, {5.0f / 15.0f, "1/4"}};
    for (const auto& c : vibratoCases) {
        vibrato->setParameter(0, c.value);
        EXPECT_EQ(parameterDisplay(*vibrato, 0), c.text);
        EXPECT_EQ(parameterLabel(*vibrato, 0), "");
    }
    vibrato->setParameter(2, 0.0f);
    vibrato->setParameter(0, 1.0f);
    EXPECT_EQ(parameterDisplay(*vibrato, 0), "20.0");  // JC-120: 0.9 .. 20 Hz
    EXPECT_EQ(parameterLabel(*vibrato, 0), "Hz");
    EXPECT_EQ(parameterLabel(*vibrato, AnalogVibrato::kLevel), "%");
    EXPECT_EQ(parameterLabel(*vibrato, 1), "%");

    auto phaser = make<AnalogPhaser>(44);
    setDefaults(*phaser, 44);
    EXPECT_EQ(phaser->getSyncList(), 3);
    EXPECT_EQ(phaser->syncLists[3].count(), 19);
    phaser->setParameter(3, 1.0f);
    phaser->setParameter(1, 0.0f);
    EXPECT_EQ(parameterDisplay(*phaser, 1), "4x");
    phaser->setParameter(1, 1.0f);
    EXPECT_EQ(parameterDisplay(*phaser, 1), "1/32 T");
    phaser->setParameter(3, 0.0f);
    EXPECT_EQ(parameterDisplay(*phaser, 1), "10.8");
    // Depth drives "Depth" under models 0 and 1, "Resonance" under model 2.
    const char* expected[3] = {"Depth", "Depth", "Resonance"};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(processorParameterName(*phaser->hosts[k], phaser->getProcessorParameter(2, k)), expected[k]) << k;
    auto probes = probeHosts(*phaser);
    phaser->setParameter(2, 0.35f);
    for (ProbeProcessor* p : probes)
        EXPECT_FLOAT_EQ(p->received.at(1), 0.35f);
}

TEST(ModulationUnits, EnsembleIsNeverSynced)
{
    registerModelUnits();
    std::unique_ptr<EffectUnit> created(EffectsRack::createUnit(37));
    ASSERT_NE(dynamic_cast<SolinaEnsemble*>(created.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TempoSyncEffectUnit*>(created.get()), nullptr);
    auto& ensemble = dynamic_cast<SolinaEnsemble&>(*created);
    setDefaults(ensemble, 37);
    EXPECT_EQ(parameterName(ensemble, 1), "Rate ");
    ensemble.setParameter(1, 0.4f);
    EXPECT_EQ(parameterDisplay(ensemble, 1), "4.00");  // "Speed" 0..10
    auto probes = wrapHosts(ensemble);
    std::vector<float> l(512, 0.1f), r(512, 0.1f);
    ensemble.setTempo(90.0f);
    runUnit(ensemble, l, r);
    EXPECT_EQ(probes[0]->tempoCalls, 0);
}

// Every synced unit hands every processor its tempo before each call.
TEST(ModulationUnits, SyncedUnitsGiveEveryProcessorTheTempo)
{
    const struct {
        int type, syncParameter;
    } cases[] = {{42, 3}, {43, 2}, {44, 3}};
    registerModelUnits();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<EffectUnit> created(EffectsRack::createUnit(c.type));
        auto& unit = dynamic_cast<TempoSyncEffectUnit&>(*created);
        setDefaults(unit, c.type);
        auto probes = wrapHosts(unit);
        unit.setParameter(c.syncParameter, 0.0f);
        std::vector<float> l(256, 0.1f), r(256, 0.1f);
        runUnit(unit, l, r);
        for (TempoProbe* p : probes)
            EXPECT_EQ(p->tempoCalls, 0);
        unit.setParameter(c.syncParameter, 1.0f);
        unit.setTempo(137.0f);
        probes[0]->tempoCallsAtBlock.clear();
        runUnit(unit, l, r);
        for (TempoProbe* p : probes) {
            EXPECT_EQ(p->tempoCalls, 2);  // one per call of 128 frames
            EXPECT_EQ(p->lastTempo, 137.0f);
        }
        // The current model's four blocks of each call come after that
        // call's tempo: 1, 1, 1, 1, then 2, 2, 2, 2.
        EXPECT_EQ(probes[0]->tempoCallsAtBlock, (std::vector<int>{1, 1, 1, 1, 2, 2, 2, 2}));
    }
}

// A sox sine through the synced vibrato (its "1/4" and "1/8") and phaser
// ("1/4") at 120 bpm: scipy's analytic signal tracks the phase the
// unit adds, which moves at the note value's rate. (The first phaser model's
// notches cross the sine so deeply that its phase track jumps; the other
// two models share its sync path.)
TEST(ModulationUnits, SyncedRatesFollowTheNoteValuesOnASine)
{
    std::vector<float> sine;
    std::string why;
    if (!soxSine(44100, 1000, 4.0, sine, why))
        GTEST_SKIP() << why;
    const struct {
        int type, rateParameter, syncParameter, model;
        float rate;
        double hz;
    } cases[] = {
        {43, 0, 2, 0, 5.0f / 15.0f, 2.0},  // JC-120 "1/4": one cycle per beat
        {43, 0, 2, 1, 8.0f / 15.0f, 4.0},  // Univibe "1/8"
        {44, 1, 3, 1, 8.0f / 18.0f, 2.0},  // phaser "1/4"
        {44, 1, 3, 2, 8.0f / 18.0f, 2.0},  // phaser "1/4"
    };
    registerModelUnits();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " model " << c.model);
        std::unique_ptr<EffectUnit> created(EffectsRack::createUnit(c.type));
        auto& unit = dynamic_cast<TempoSyncEffectUnit&>(*created);
        setDefaults(unit, c.type);
        unit.setSampleRate(44100.0f);
        unit.setParameter(c.type == 43 ? 3 : 4, indexToParameterValue(c.model));
        unit.setParameter(c.syncParameter, 1.0f);
        unit.setParameter(c.rateParameter, c.rate);
        unit.setParameter(c.type == 43 ? 1 : 2, 1.0f);  // full depth
        unit.setTempo(120.0f);
        std::vector<float> l = sine, r = sine;
        runUnit(unit, l, r);
        ASSERT_EQ(unit.currentModel.load(), c.model);
        std::vector<double> m;
        if (!measure("delay", {"44100", "1000", "@", "@", "1.0"}, {&sine, &l}, m, why))
            GTEST_SKIP() << why;
        ASSERT_EQ(m.size(), 3u);
        EXPECT_NEAR(m[2], c.hz, c.hz * 0.03);
    }
}

TEST(ModulationUnits, ProcessingAndSettingDoNotAllocate)
{
    registerModelUnits();
    std::vector<std::unique_ptr<EffectUnit>> units;
    for (int type : {37, 38, 42, 43, 44}) {
        units.emplace_back(EffectsRack::createUnit(type));
        setDefaults(*units.back(), type);
    }
    units[1]->setParameter(AnalogChorus::kWarmth, 1.0f);
    std::vector<float> l = noiseOf(128, 1, 0.5f), r = noiseOf(128, 2, 0.5f);
    float* io[2] = {l.data(), r.data()};
    for (auto& u : units)
        u->processChannels(io, io, 128);
    brastel::test::AllocationCounter counter;
    for (int block = 0; block < 40; ++block) {
        for (auto& u : units) {
            u->setParameter(block % u->numParams, 0.025f * float(block));
            u->setTempo(100.0f + float(block));
            u->processChannels(io, io, 128);
        }
    }
    EXPECT_EQ(counter.heapAllocations(), 0u);
    EXPECT_TRUE(allFinite(l));
}
