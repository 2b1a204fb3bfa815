// The six amplifier simulators: the gate, the cabinet (its impulses made by
// python's wave module and sox, checked against numpy), the model switches,
// the routing of every parameter to every model, the texts, the saved cabinet
// choice (read back with xmllint) and the menus against the slot's listing.
#include "ImpulseTestKit.h"

#include "AmpSimulatorUnit.h"
#include "DeruvivEze.h"
#include "ImpulseConvolver.h"
#include "KnobCurves.h"
#include "ProcessorFactory.h"
#include "StringList.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <tinyxml.h>

#include <chrono>
#include <cmath>
#include <future>

namespace {

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

AmpSimulatorUnit& asAmp(EffectUnit& unit) { return dynamic_cast<AmpSimulatorUnit&>(unit); }
ImpulseConvolver& convolverOf(AmpSimulatorUnit& amp) { return dynamic_cast<ImpulseConvolver&>(*amp.cabinet->processor); }

// The cabinet's "Level" 0.2 on the convolver's -20..+20 dB.
const float kCabinetGain = float(std::pow(10.0, -12.0 / 20.0));

// What the tables say of each amplifier, written out here on their own.
struct AmpCase {
    int type;
    const char* folder;
    int gate, cabinet;
    std::vector<int> processorTypes;
    // Processor parameter of each place (-1: none).
    std::vector<int> codes;
    int gainKnobs[2];
    bool showsPassedValue;
};

const AmpCase kAmps[] = {
    {54, "Brit-Vox", 9, 11, {32, 33}, {1, 2, 3, 4, 5, 8, -1, 9, 0, -1, -1, -1, -1}, {4, 5}, true},
    {55, "Rock Stack", 9, 10, {34}, {1, 2, 3, 4, 5, 8, -1, 9, 0, -1, -1, -1, -1}, {4, 5}, false},
    {56, "Bassman", 9, 10, {30}, {1, 2, 3, 4, 5, 8, -1, 9, 0, -1, -1, -1}, {4, 5}, false},
    {57, "Classic Twin", 10, 11, {31}, {1, 2, 3, 4, 5, 8, -1, 9, 0, 6, -1, -1, -1}, {4, 5}, true},
    {58, "Hiwattage", 9, 10, {36, 37}, {1, 2, 3, 4, 0, 5, 8, 9, -1, -1, -1, -1}, {5, 6}, false},
    {59, "Boutique", 1, 11, {35}, {9, -1, 5, 0, 6, 8, -1, 1, 2, 3, 4, -1, -1}, {2, 5}, true},
};

// The spike impulses of tools/fixtures/cabinet_impulses.py; in name order
// they are choices 1 "left_only", 2 "unit" (1, 0, 0, ...), 3 "unit_delay".
constexpr int kLeftOnly = 1, kUnit = 2, kUnitDelay = 3;

bool writeSpikes(const std::string& folder)
{
    ::mkdir(folder.c_str(), 0700);
    return runCommand(systemPython() + " " + sourcePath("tools/fixtures/cabinet_impulses.py") + " spikes '" + folder +
                      "'") == 0;
}

class AmpSimulatorTest : public ImpulseUnitTest {
protected:
    // An amplifier at 44.1 kHz whose cabinet has loaded `choice` of the spikes.
    std::unique_ptr<EffectUnit> ampWithSpike(const AmpCase& c, int choice, const char* file)
    {
        auto unit = makeUnit(c.type);
        unit->setSampleRate(44100.0f);
        unit->setParameter(c.cabinet, indexToParameterValue(choice));
        EXPECT_TRUE(waitForLoad(asAmp(*unit).loader, file));
        return unit;
    }
};

} // namespace

// ---------------------------------------------------------------- the cabinet

// Gate at 0.01 or less: the input reaches the cabinet unchanged, so the
// 1, 0, 0, ... impulse gives the input times -12 dB and 0, 1, 0, ... the
// same one frame later; above 0.01 the amplifier works on it.
TEST_F(AmpSimulatorTest, GateOffPassesTheInputToTheCabinetUnchanged)
{
    if (!haveImpulseTools())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    const std::vector<float> inL = noiseOf(1024, 3, 0.4f), inR = noiseOf(1024, 4, 0.4f);
    for (const AmpCase& c : kAmps) {
        SCOPED_TRACE(c.folder);
        ASSERT_TRUE(writeSpikes(impulseRoot + "/" + c.folder));
        for (int delay = 0; delay < 2; ++delay) {
            auto unit = ampWithSpike(c, delay ? kUnitDelay : kUnit, delay ? "unit_delay.wav" : "unit.wav");
            for (float gate : {0.0f, 0.01f}) {
                unit->setParameter(c.gate, gate);
                unit->reset();
                std::vector<float> l = inL, r = inR;
                runUnit(*unit, l, r);
                for (size_t i = 0; i < l.size(); ++i) {
                    const float wantL = i >= size_t(delay) ? inL[i - delay] * kCabinetGain : 0.0f;
                    const float wantR = i >= size_t(delay) ? inR[i - delay] * kCabinetGain : 0.0f;
                    ASSERT_NEAR(l[i], wantL, 2e-6f) << "gate " << gate << " frame " << i;
                    ASSERT_NEAR(r[i], wantR, 2e-6f) << "gate " << gate << " frame " << i;
                }
            }
            unit->setParameter(c.gate, 0.02f);
            unit->reset();
            std::vector<float> l = inL, r = inR;
            runUnit(*unit, l, r);
            std::vector<float> passed(inL.size(), 0.0f);
            for (size_t i = size_t(delay); i < inL.size(); ++i)
                passed[i] = inL[i - delay] * kCabinetGain;
            EXPECT_GT(worstDifference(l, passed), 0.01f);
        }
        // Bypassed cabinet and gate off: the unit hands the input on untouched.
        auto bypassed = makeUnit(c.type);
        bypassed->setParameter(c.gate, 0.0f);
        std::vector<float> l = inL, r = inR;
        std::vector<float> outL(l.size()), outR(r.size());
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {outL.data(), outR.data()};
        bypassed->processChannels(in, out, int(l.size()));
        EXPECT_EQ(outL, inL);
        EXPECT_EQ(outR, inR);
    }
}

TEST_F(AmpSimulatorTest, LeftOnlyImpulseReachesTheLeftOutputOnly)
{
    if (!haveImpulseTools())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    const AmpCase& c = kAmps[4];
    ASSERT_TRUE(writeSpikes(impulseRoot + "/" + c.folder));
    auto unit = ampWithSpike(c, kLeftOnly, "left_only.wav");
    unit->setParameter(c.gate, 0.0f);
    const std::vector<float> inL = noiseOf(640, 5, 0.5f), inR = noiseOf(640, 6, 0.5f);
    std::vector<float> l = inL, r = inR;
    runUnit(*unit, l, r);
    for (size_t i = 0; i < l.size(); ++i) {
        ASSERT_NEAR(l[i], 0.5f * kCabinetGain * inL[i], 2e-6f) << i;
        ASSERT_NEAR(r[i], 0.0f, 2e-6f) << i;
    }
}

// Decaying noise impulses (stereo, mono, three channels) against
// numpy.convolve: a mono or three-channel file reaches both sides as channel 0.
TEST_F(AmpSimulatorTest, CabinetConvolvesLikeNumpy)
{
    if (!haveImpulseTools() || impulseFixtureFolder().empty())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    const AmpCase& c = kAmps[1];
    fillFolder(c.folder, {"b_noise16.wav", "c_mono16.wav", "d_three16.wav"});
    const std::string dir = makeTempDir("cabinet-reference");
    const std::vector<float> inL = noiseOf(4096, 31, 0.5f), inR = noiseOf(4096, 32, 0.5f);
    std::vector<float> both = inL;
    both.insert(both.end(), inR.begin(), inR.end());
    writeFloats(dir + "/input.f32", both);
    const char* files[] = {"b_noise16.wav", "c_mono16.wav", "d_three16.wav"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(files[k]);
        auto unit = makeUnit(c.type);
        unit->setSampleRate(44100.0f);
        unit->setParameter(c.gate, 0.0f);
        unit->setParameter(c.cabinet, indexToParameterValue(k + 1));
        ASSERT_TRUE(waitForLoad(asAmp(*unit).loader, files[k]));
        std::vector<float> l = inL, r = inR;
        runUnit(*unit, l, r, 96);
        const std::string expected = dir + "/expected.f32";
        ASSERT_EQ(runCommand(systemPython() + " " + sourcePath("tools/fixtures/impulse_files.py") + " expect " +
                             impulseFixtureFolder() + "/" + files[k] + " " + dir + "/input.f32 " +
                             std::to_string(double(kCabinetGain)) + " " + expected),
                  0);
        const std::vector<float> e = readFloats(expected);
        ASSERT_EQ(e.size(), 2 * inL.size());
        for (size_t i = 0; i < inL.size(); ++i) {
            ASSERT_NEAR(l[i], e[i], 2e-5f) << i;
            ASSERT_NEAR(r[i], e[inL.size() + i], 2e-5f) << i;
        }
    }
}

TEST_F(AmpSimulatorTest, BypassKeepsTheImpulseAndTheSameFileComesBackWithoutALoad)
{
    if (!haveImpulseTools())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    const AmpCase& c = kAmps[3];
    ASSERT_TRUE(writeSpikes(impulseRoot + "/" + c.folder));
    auto unit = ampWithSpike(c, kUnitDelay, "unit_delay.wav");
    auto& amp = asAmp(*unit);
    unit->setParameter(c.gate, 0.0f);
    const int loads = convolverOf(amp).reloadCount();
    const std::vector<float> inL = noiseOf(256, 7, 0.5f), inR = noiseOf(256, 8, 0.5f);

    unit->setParameter(c.cabinet, 0.0f);
    EXPECT_FALSE(amp.cabinetEnabled());
    EXPECT_EQ(amp.loader.selectedIndex.load(), kUnitDelay);
    std::vector<float> l = inL, r = inR;
    runUnit(*unit, l, r);
    EXPECT_EQ(l, inL);
    EXPECT_EQ(r, inR);

    // Held flag: a job queued now would wait for it and show in the pool.
    ASSERT_TRUE(amp.loader.tryBeginProcessing());
    unit->setParameter(c.cabinet, indexToParameterValue(kUnitDelay));
    EXPECT_TRUE(amp.cabinetEnabled());
    EXPECT_TRUE(loadPoolIdle());
    amp.loader.endProcessing();
    l = inL;
    r = inR;
    runUnit(*unit, l, r);
    for (size_t i = 1; i < l.size(); ++i)
        ASSERT_NEAR(l[i], inL[i - 1] * kCabinetGain, 2e-6f) << i;
    EXPECT_EQ(convolverOf(amp).reloadCount(), loads);
    SimpleString file;
    amp.loader.getCurrentFile(file);
    EXPECT_NE(std::string(file.text()).find("unit_delay.wav"), std::string::npos);
}

// While a load holds the flag the cabinet is skipped: the block is what a
// twin with its cabinet bypassed puts out, the amplifier's work alone.
TEST_F(AmpSimulatorTest, WhileALoadHoldsTheFlagTheBlockLeavesAsTheAmplifierLeftIt)
{
    if (!haveImpulseTools())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    for (const AmpCase& c : kAmps) {
        SCOPED_TRACE(c.folder);
        ASSERT_TRUE(writeSpikes(impulseRoot + "/" + c.folder));
        auto loading = ampWithSpike(c, kUnitDelay, "unit_delay.wav");
        auto twin = makeUnit(c.type);
        twin->setSampleRate(44100.0f);
        std::vector<float> l1 = noiseOf(512, 9, 0.3f), r1 = noiseOf(512, 10, 0.3f);
        std::vector<float> l2 = l1, r2 = r1;
        ASSERT_TRUE(asAmp(*loading).loader.tryBeginProcessing());
        runUnit(*loading, l1, r1);
        asAmp(*loading).loader.endProcessing();
        runUnit(*twin, l2, r2);
        EXPECT_EQ(l1, l2);
        EXPECT_EQ(r1, r2);
        EXPECT_GT(worstDifference(l1, noiseOf(512, 9, 0.3f)), 0.001f);  // the amplifier worked
        // Released, the cabinet runs again.
        runUnit(*loading, l1, r1);
        runUnit(*twin, l2, r2);
        EXPECT_GT(worstDifference(l1, l2), 0.001f);
    }
}

// Reset and a new rate never wait for the flag (the Bassman neither); the
// set-up they skipped is done by the next call that takes the flag.
TEST_F(AmpSimulatorTest, SkippedCabinetSetUpIsMadeUpByTheNextHolder)
{
    if (!haveImpulseTools())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    for (const AmpCase& c : kAmps) {
        SCOPED_TRACE(c.folder);
        ASSERT_TRUE(writeSpikes(impulseRoot + "/" + c.folder));
        auto unit = ampWithSpike(c, kUnit, "unit.wav");
        auto& amp = asAmp(*unit);
        ASSERT_TRUE(amp.loader.tryBeginProcessing());
        auto done = std::async(std::launch::async, [&] {
            unit->reset();
            unit->setSampleRate(48000.0f);
        });
        const bool returned = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        amp.loader.endProcessing();
        ASSERT_TRUE(returned) << "reset waited for the flag";
        done.get();
        EXPECT_TRUE(amp.loader.hostSetUpOwed());
        EXPECT_FLOAT_EQ(convolverOf(amp).sampleRate(), 44100.0f);
        std::vector<float> l(128, 0.1f), r(128, 0.1f);
        runUnit(*unit, l, r);
        EXPECT_FALSE(amp.loader.hostSetUpOwed());
        EXPECT_FLOAT_EQ(convolverOf(amp).sampleRate(), 48000.0f);
        // Free flag: a reset sets the cabinet up at once.
        unit->setSampleRate(44100.0f);
        EXPECT_FALSE(amp.loader.hostSetUpOwed());
        EXPECT_FLOAT_EQ(convolverOf(amp).sampleRate(), 44100.0f);
    }
}

// ---------------------------------------------------------------- the models

TEST_F(AmpSimulatorTest, ModelSwitchesChangeTheModelAtOnce)
{
    struct SwitchCase {
        int type, index;
    };
    for (const SwitchCase s : {SwitchCase{54, 10}, SwitchCase{58, 8}}) {
        SCOPED_TRACE(s.type);
        auto unit = makeUnit(s.type);
        auto& amp = asAmp(*unit);
        // Created with its defaults (0.5 counts as on).
        EXPECT_EQ(amp.currentModel.load(), 1);
        std::vector<float> l(256, 0.2f), r(256, 0.2f);
        for (float v : {0.0f, 0.01f, 0.011f, 0.5f, 0.0f}) {
            unit->setParameter(s.index, v);
            const int want = v > 0.01f ? 1 : 0;
            EXPECT_EQ(amp.currentModel.load(), want) << v;
            EXPECT_EQ(amp.pendingModel.load(), want) << v;
            EXPECT_FALSE(amp.switchPending());
            runUnit(*unit, l, r);
            EXPECT_FALSE(amp.fading);
            EXPECT_EQ(amp.currentModel.load(), want);
        }
    }
    // The others have one model, or switch nothing with their other places.
    for (int type : {55, 56, 57, 59}) {
        auto unit = makeUnit(type);
        for (int i = 0; i < unit->numParams; ++i)
            unit->setParameter(i, 1.0f);
        EXPECT_EQ(asAmp(*unit).currentModel.load(), 0) << type;
    }
}

// Every place reaches its processor parameter on every model, and only
// those places reach any; the Brit-Vox's tone-off model hears 1 - presence.
TEST_F(AmpSimulatorTest, ParametersReachEveryModelAsDeclared)
{
    for (const AmpCase& c : kAmps) {
        SCOPED_TRACE(c.folder);
        auto unit = makeUnit(c.type);
        auto& amp = asAmp(*unit);
        ASSERT_EQ(unit->numParams, int(c.codes.size()));
        std::vector<ProbeProcessor*> probes = probeHosts(amp);
        ASSERT_EQ(probes.size(), c.processorTypes.size());
        for (int i = 0; i < unit->numParams; ++i) {
            if (i == c.cabinet)
                continue;
            for (ProbeProcessor* p : probes)
                p->received.clear();
            const float v = c.type == 59 && i == 4 ? indexToParameterValue(1) : 0.3f + 0.01f * float(i);
            unit->setParameter(i, v);
            for (size_t k = 0; k < probes.size(); ++k) {
                if (c.codes[i] < 0) {
                    EXPECT_TRUE(probes[k]->received.empty()) << "place " << i;
                    continue;
                }
                ASSERT_EQ(probes[k]->received.size(), 1u) << "place " << i;
                ASSERT_EQ(probes[k]->received.count(c.codes[i]), 1u) << "place " << i;
                float want = v;
                if (c.type == 59 && i == 4)
                    want = 0.5f;
                if (c.type == 54 && i == 3 && k == 0)
                    want = 1.0f - v;
                EXPECT_FLOAT_EQ(probes[k]->received[c.codes[i]], want) << "place " << i << " model " << k;
            }
        }
    }
}

TEST_F(AmpSimulatorTest, BoutiqueVoicingReachesMode1AsThreeSteps)
{
    auto unit = makeUnit(59);
    auto& amp = asAmp(*unit);
    std::vector<ProbeProcessor*> probes = probeHosts(amp);
    const float want[3] = {0.0f, 0.5f, 1.0f};
    for (int choice = 0; choice < 3; ++choice) {
        unit->setParameter(4, indexToParameterValue(choice));
        EXPECT_EQ(probes[0]->received[6], want[choice]) << choice;
        EXPECT_EQ(unit->getParameter(4), indexToParameterValue(choice));
    }
    EXPECT_EQ(amp.isChoiceParameter(4), 1);
    EXPECT_EQ(amp.isChoiceParameter(11), 4);
    SimpleString text;
    amp.getChoiceText(4, 1, text);
    EXPECT_STREQ(text.text(), "BRITE");
    // The other five map nothing as a menu.
    for (int type : {54, 55, 56, 57, 58}) {
        auto other = makeUnit(type);
        for (int i = 0; i < other->numParams; ++i)
            EXPECT_EQ(asAmp(*other).isChoiceParameter(i), -1) << type << " " << i;
    }
}

// A new amplifier sounds as its model does with the values it shows: each
// model was in its slot before the values were set (the Bassman's too).
TEST_F(AmpSimulatorTest, NewAmplifiersRunTheirModelWithTheShownValues)
{
    const std::vector<float> inL = noiseOf(1024, 11, 0.3f), inR = noiseOf(1024, 12, 0.3f);
    for (const AmpCase& c : kAmps) {
        SCOPED_TRACE(c.folder);
        auto unit = makeUnit(c.type);
        const int model = asAmp(*unit).currentModel.load();
        auto reference = [&](bool withValues) {
            DspProcessorHost host(createDspProcessor(c.processorTypes[model]).release());
            host.setup(2, 2, 44100.0f);
            if (withValues)
                for (int i = 0; i < unit->numParams; ++i)
                    if (c.codes[i] >= 0) {
                        // The voicing menu's step k goes as k / 2.
                        const float v = unit->getParameter(i);
                        host.setParameter(c.codes[i], 0,
                                          c.type == 59 && i == 4 ? float(parameterValueToIndex(v)) / 2.0f : v);
                    }
            // As the unit's own: set up again at the rack's rate, then reset.
            host.setup(2, 2, 44100.0f);
            host.reset();
            std::vector<float> l = inL, r = inR;
            runHost(host, l, r);
            return std::make_pair(l, r);
        };
        unit->setSampleRate(44100.0f);
        std::vector<float> l = inL, r = inR;
        runUnit(*unit, l, r);
        const auto shown = reference(true);
        EXPECT_EQ(l, shown.first);
        EXPECT_EQ(r, shown.second);
        if (c.type == 56) {
            // The processor's own starting values sound different.
            EXPECT_GT(worstDifference(l, reference(false).first), 1e-4f);
        }
    }
}

// ---------------------------------------------------------------- texts

TEST_F(AmpSimulatorTest, TextsFollowEachAmplifiersTable)
{
    const char* const names[6][13] = {
        {"Bass", "Mid", "Treble", "Presence", "Level", "Master", "", "Gain On/Off", "Boost", "Amp On/Off",
         "Tone On/Off", "", ""},
        {"Bass", "Mid", "Treble", "Presence", "Volume", "Master", "", "Gain On/Off", "Boost", "Amp On/Off", "", "", ""},
        {"Bass", "Mid", "Treble", "Presence", "Volume", "Master", "", "Gain On/Off", "Boost", "Amp On/Off", "", ""},
        {"Bass", "Mid", "Treble", "Presence", "Volume", "Master", "", "Gain On/Off", "Boost", "Tone On/Off",
         "Amp On/Off", "", ""},
        {"Bass", "Mid", "Treble", "Presence", "Drive", "Volume", "Master", "Gain On/Off", "Bright On/Off",
         "Amp On/Off", "", ""},
        {"", "", "Level", "Preamp", "", "Master", "", "Bass", "Mid", "Treble", "Presence", "", ""},
    };
    for (int a = 0; a < 6; ++a) {
        const AmpCase& c = kAmps[a];
        SCOPED_TRACE(c.folder);
        auto unit = makeUnit(c.type);
        EXPECT_EQ(unitText(&EffectUnit::getEffectName, *unit), c.folder);
        for (int i = 0; i < unit->numParams; ++i) {
            EXPECT_EQ(parameterName(*unit, i), names[a][i]) << i;
            EXPECT_EQ(parameterLabel(*unit, i), "") << i;
            const float v = 0.3f + 0.02f * float(i);
            unit->setParameter(i == c.cabinet ? c.gate : i, v);  // no load queued
            if (i == c.cabinet)
                unit->EffectUnit::setParameter(i, v);
            const bool gainKnob = i == c.gainKnobs[0] || i == c.gainKnobs[1];
            char want[kEffectTextSize];
            if (gainKnob)
                formatGainKnobDecibels(want, v);
            else
                std::snprintf(want, sizeof want, "%.2f", double(v));
            EXPECT_EQ(parameterDisplay(*unit, i), want) << i;
            // A value passed to the display: formatted by three of them.
            char shown[kEffectTextSize] = "";
            unit->getParameterDisplay(i, shown, 0.125f);
            if (c.showsPassedValue) {
                if (gainKnob)
                    formatGainKnobDecibels(want, 0.125f);
                else
                    std::snprintf(want, sizeof want, "%.2f", 0.125);
            }
            EXPECT_STREQ(shown, want) << i;
        }
    }
    // Gain knobs at their default read as unity.
    auto unit = makeUnit(55);
    unit->setParameter(4, 0.75f);
    char unity[kEffectTextSize];
    formatGainKnobDecibels(unity, 0.75f);
    EXPECT_EQ(parameterDisplay(*unit, 4), unity);
    EXPECT_NE(std::string(unity).find("dB"), std::string::npos);
}

// The Brit-Vox keeps and shows the presence the user set, with the tone
// switch off too; reading it back and setting it again changes nothing.
TEST_F(AmpSimulatorTest, BritVoxKeepsThePresenceTheUserSet)
{
    auto unit = makeUnit(54);
    auto& amp = asAmp(*unit);
    std::vector<ProbeProcessor*> probes = probeHosts(amp);
    unit->setParameter(10, 0.0f);
    unit->setParameter(3, 0.3f);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(unit->getParameter(3), 0.3f);
        EXPECT_EQ(parameterDisplay(*unit, 3), "0.30");
        EXPECT_FLOAT_EQ(probes[0]->received[4], 0.7f);
        EXPECT_FLOAT_EQ(probes[1]->received[4], 0.3f);
        unit->setParameter(3, unit->getParameter(3));
        unit->setParameter(10, round % 2 ? 0.0f : 1.0f);
    }
}

// ---------------------------------------------------------------- state and menus

TEST_F(AmpSimulatorTest, StateNamesTheCabinetFileAndReadsItBackInItsOwnFolder)
{
    if (!haveImpulseTools() || !brastel::test::haveTool("xmllint"))
        GTEST_SKIP() << "sox, python3 with numpy and xmllint are needed";
    const AmpCase& bassman = kAmps[2];
    ASSERT_TRUE(writeSpikes(impulseRoot + "/Bassman"));
    // Another folder with other files: the Bassman must not look there.
    ASSERT_TRUE(writeSpikes(impulseRoot + "/Rock Stack"));
    ASSERT_EQ(runCommand("cp '" + impulseRoot + "/Bassman/unit.wav' '" + impulseRoot + "/Rock Stack/a_first.wav'"), 0);

    auto unit = ampWithSpike(bassman, kUnitDelay, "unit_delay.wav");
    int answer = 0;
    const std::string text = writtenExtraState(*unit, &answer);
    EXPECT_EQ(answer, 1);
    const std::string path = makeTempDir("amp-state") + "/state.xml";
    ASSERT_TRUE(brastel::test::writeFileBytes(path, text));
    std::string file0;
    ASSERT_EQ(runCommand("xmllint --xpath 'string(/EFFMODULE/Impulses/@File0)' '" + path + "'", &file0), 0) << text;
    EXPECT_EQ(file0.substr(0, file0.find_last_not_of('\n') + 1), "unit_delay");

    auto fresh = makeUnit(56);
    fresh->EffectUnit::setParameter(bassman.cabinet, 0.3f);
    EXPECT_EQ(readExtraState(*fresh, text), 1);
    EXPECT_EQ(fresh->getParameter(bassman.cabinet), indexToParameterValue(kUnitDelay));
    EXPECT_EQ(readExtraState(*fresh, "<EFFMODULE><Impulses File0=\"UNIT_Delay\"/></EFFMODULE>"), 1);
    EXPECT_EQ(fresh->getParameter(bassman.cabinet), indexToParameterValue(kUnitDelay));
    EXPECT_EQ(readExtraState(*fresh, "<EFFMODULE><Impulses File0=\"Left_Only\"/></EFFMODULE>"), 1);
    EXPECT_EQ(fresh->getParameter(bassman.cabinet), indexToParameterValue(kLeftOnly));
    EXPECT_EQ(readExtraState(*fresh, "<EFFMODULE><Impulses File0=\"a_first\"/></EFFMODULE>"), 1);
    EXPECT_EQ(fresh->getParameter(bassman.cabinet), 0.0f);
    // Reading stores the choice only: nothing loads until it is applied.
    EXPECT_EQ(asAmp(*fresh).loader.selectedIndex.load(), -1);

    // A bypassed cabinet names no file and reads back bypassed.
    unit->setParameter(bassman.cabinet, 0.0f);
    const std::string bypassed = writtenExtraState(*unit);
    EXPECT_EQ(bypassed.find("File0"), std::string::npos) << bypassed;
    fresh->EffectUnit::setParameter(bassman.cabinet, 0.3f);
    EXPECT_EQ(readExtraState(*fresh, bypassed), 1);
    EXPECT_EQ(fresh->getParameter(bassman.cabinet), 0.0f);
}

// The model menu the type table answers and the slot's listing give one
// order: mixed-case names, a subfolder, files that are no WAV.
TEST_F(AmpSimulatorTest, MenuAndSlotListingGiveOneOrder)
{
    const std::string folder = impulseRoot + "/Classic Twin";
    ASSERT_EQ(runCommand("mkdir -p '" + folder + "/sub A' '" + folder + "/Sub b' && cd '" + folder +
                         "' && touch b_cab.wav A_cab.wav 'C cab.wav' d.WAV notes.txt 'sub A/Z.wav' 'sub A/y.wav'"
                         " 'Sub b/x.wav' .hidden.wav"),
              0);
    auto unit = makeUnit(57);
    SimpleString menu;
    EffectsRack::getModelMenu(57, menu);
    TiXmlDocument doc;
    doc.Parse(menu.text());
    ASSERT_NE(doc.RootElement(), nullptr) << menu.text();
    const std::vector<std::string> listed = listedBareNames(asAmp(*unit).loader);
    EXPECT_EQ(menuEntries(doc.RootElement()), listed);
    EXPECT_EQ(listed, (std::vector<std::string>{"Bypass", "A_cab", "b_cab", "C cab", "y", "Z", "x"}));
}

// ---------------------------------------------------------------- the development reverb

namespace {

// The development folder, emptied; optionally given the spike impulses.
std::string freshDevelopmentFolder(bool withSpikes)
{
    SimpleString folder;
    EffectsRack::developmentImpulseFolder(folder);
    const std::string path = folder.text();
    EXPECT_EQ(runCommand("rm -rf '" + path + "' && mkdir -p '" + path + "'"), 0);
    if (withSpikes) {
        EXPECT_TRUE(writeSpikes(path));
    }
    return path;
}

} // namespace

TEST_F(AmpSimulatorTest, DevelopmentReverbWithAnEmptyFolderOffersBypassOnly)
{
    freshDevelopmentFolder(false);
    auto unit = makeUnit(46);
    EXPECT_EQ(unitText(&EffectUnit::getEffectName, *unit), "Varozoz Ivoz");
    SimpleString menu;
    EffectsRack::getModelMenu(46, menu);
    TiXmlDocument doc;
    doc.Parse(menu.text());
    ASSERT_NE(doc.RootElement(), nullptr) << menu.text();
    EXPECT_EQ(menuEntries(doc.RootElement()), std::vector<std::string>{"Bypass"});
    for (ImpulseLoader& slot : asReverb(*unit).slots) {
        EXPECT_STREQ(slot.folderName.text(), "DeruvivEze");
        EXPECT_EQ(listedBareNames(slot), std::vector<std::string>{"Bypass"});
    }
    EXPECT_EQ(findImpulseIndex("DeruvivEze", "Bypass"), 0);
}

// The menus, the loads and the saved choices all go by the development
// folder, even with a folder "DeruvivEze" of other files in the impulse folder.
TEST_F(AmpSimulatorTest, DevelopmentReverbMenusLoadsAndStateShareOneFolder)
{
    if (!haveImpulseTools())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    const std::string development = freshDevelopmentFolder(true);
    ASSERT_TRUE(writeSpikes(impulseRoot + "/DeruvivEze"));
    ASSERT_EQ(runCommand("cd '" + impulseRoot + "/DeruvivEze' && rm left_only.wav unit.wav"), 0);

    auto unit = makeUnit(46);
    auto& reverb = asReverb(*unit);
    SimpleString menu;
    EffectsRack::getModelMenu(46, menu);
    TiXmlDocument doc;
    doc.Parse(menu.text());
    ASSERT_NE(doc.RootElement(), nullptr);
    const std::vector<std::string> entries = menuEntries(doc.RootElement());
    EXPECT_EQ(entries, (std::vector<std::string>{"Bypass", "left_only", "unit", "unit_delay"}));
    EXPECT_EQ(listedBareNames(reverb.slots[0]), entries);
    EXPECT_EQ(listedBareNames(reverb.slots[1]), entries);

    unit->setParameter(ImpulseReverb::kChoiceA, indexToParameterValue(kUnit));
    unit->setParameter(ImpulseReverb::kChoiceB, indexToParameterValue(kLeftOnly));
    ASSERT_TRUE(waitForLoad(reverb.slots[0], "/unit.wav"));
    ASSERT_TRUE(waitForLoad(reverb.slots[1], "left_only.wav"));
    SimpleString file;
    reverb.slots[0].getCurrentFile(file);
    EXPECT_EQ(std::string(file.text()), development + "/unit.wav");
    EXPECT_EQ(reverb.enabled[0].load(), 1);

    const std::string text = writtenExtraState(*unit);
    TiXmlDocument parsed;
    parsed.Parse(text.c_str());
    const TiXmlElement* impulses = parsed.RootElement()->FirstChildElement("Impulses");
    ASSERT_NE(impulses, nullptr) << text;
    EXPECT_STREQ(impulses->Attribute("File0"), "unit");
    EXPECT_STREQ(impulses->Attribute("File1"), "left_only");
    auto fresh = makeUnit(46);
    EXPECT_EQ(readExtraState(*fresh, text), 1);
    EXPECT_EQ(fresh->getParameter(ImpulseReverb::kChoiceA), indexToParameterValue(kUnit));
    EXPECT_EQ(fresh->getParameter(ImpulseReverb::kChoiceB), indexToParameterValue(kLeftOnly));

    // "Bypass" on either menu turns that impulse off and loads nothing.
    ASSERT_TRUE(reverb.slots[0].tryBeginProcessing());
    ASSERT_TRUE(reverb.slots[1].tryBeginProcessing());
    unit->setParameter(ImpulseReverb::kChoiceA, 0.0f);
    unit->setParameter(ImpulseReverb::kChoiceB, 0.0f);
    EXPECT_EQ(reverb.enabled[0].load(), 0);
    EXPECT_EQ(reverb.enabled[1].load(), 0);
    EXPECT_TRUE(loadPoolIdle());
    EXPECT_EQ(reverb.slots[0].selectedIndex.load(), kUnit);
    reverb.slots[0].endProcessing();
    reverb.slots[1].endProcessing();
    // Other places are the reverb's own.
    unit->setParameter(ImpulseReverb::kMix, 0.25f);
    EXPECT_EQ(unit->getParameter(ImpulseReverb::kMix), 0.25f);
    EXPECT_EQ(parameterName(*unit, ImpulseReverb::kMix), "Mix");
}

// Processing with the cabinet loaded allocates nothing, knobs moving.
TEST_F(AmpSimulatorTest, ProcessingDoesNotAllocate)
{
    if (!haveImpulseTools())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    std::vector<std::unique_ptr<EffectUnit>> units;
    for (const AmpCase& c : kAmps) {
        ASSERT_TRUE(writeSpikes(impulseRoot + "/" + c.folder));
        units.push_back(ampWithSpike(c, kUnit, "unit.wav"));
    }
    std::vector<float> l = noiseOf(128, 1, 0.5f), r = l;
    float* io[2] = {l.data(), r.data()};
    for (auto& unit : units)
        unit->processChannels(io, io, 128);
    brastel::test::AllocationCounter counter;
    for (int block = 0; block < 40; ++block)
        for (size_t a = 0; a < units.size(); ++a) {
            units[a]->setParameter(0, 0.02f * float(block));
            units[a]->setParameter(kAmps[a].gate, block % 3 ? 1.0f : 0.0f);
            units[a]->processChannels(io, io, 128);
        }
    EXPECT_EQ(counter.heapAllocations(), 0u);
}
