// The impulse reverb and the speaker unit: their gains, slots, loads and
// menus, convolution against numpy, long calls in pieces, the rate given to
// what they embed, and no allocation while processing.
#include "ImpulseTestKit.h"

#include "ImpulseConvolver.h"
#include "ImpulseReverb.h"
#include "KnobCurves.h"
#include "SpeakerUnit.h"
#include "StringList.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <tinyxml.h>

#include <cmath>

namespace {

using brastel::test::makeTempDir;
using brastel::test::runCommand;

} // namespace

// ---------------------------------------------------------------- reverb

TEST_F(ImpulseUnitTest, NewReverbIsBypassedAndPassesTheInputAtTheDryGain)
{
    auto unit = makeUnit(53);
    auto& reverb = asReverb(*unit);
    EXPECT_EQ(reverb.enabled[0].load(), 0);
    EXPECT_EQ(reverb.enabled[1].load(), 0);
    EXPECT_EQ(reverb.slots[0].selectedIndex.load(), -1);
    EXPECT_EQ(reverb.slots[1].selectedIndex.load(), -1);
    EXPECT_EQ(reverb.getTailKind(), 1);
    EXPECT_EQ(unitText(&EffectUnit::getEffectName, *unit), "Quessaly");
    char text[kEffectTextSize];
    reverb.getProductString(text);
    EXPECT_STREQ(text, "Quessaly");
    EXPECT_EQ(reverb.getVendorVersion(), 1000);
    unit->setSampleRate(44100.0f);
    std::vector<float> l = noiseOf(2048, 4, 0.5f), r = noiseOf(2048, 5, 0.5f);
    const std::vector<float> inL = l, inR = r;
    runUnit(*unit, l, r);
    // Mix 0.5 and Output 0.5 as constructed: d = g (1 - m^2), reached by
    // 0.001 per frame from 0.
    const float d = knobToGain(0.5f) * 0.75f;
    // While the gain climbs, frame i is scaled by 0.001 (i + 1), so 0.001 at frame 0 and 0.1 at
    // frame 99, until min() holds it at d. The tolerance leaves room for rounding in the ramp's
    // steps.
    for (int i = 0; i < 2048; ++i) {
        const float ramp = std::min(d, 0.001f * float(i + 1));
        ASSERT_NEAR(l[i], inL[i] * ramp, 2e-6f) << i;
        ASSERT_NEAR(r[i], inR[i] * ramp, 2e-6f) << i;
    }
    // Past the ramp the gain must sit exactly on d, hence the comparison without tolerance. At
    // frame 600 the ramp line stands at 0.601, so this start index only works while d is no larger
    // than that.
    for (int i = 600; i < 2048; ++i)
        ASSERT_EQ(l[i], inL[i] * d) << i;
}

// Both controls use squared fades: the side being faded out gets 1 - x² and the other 1 - (1 -
// x)². At 0.5 that is 1 - 0.25 = 0.75 for both sides, while at 0 and 1 one side is full and the
// other silent. The wet path carries a further factor of 0.4, and Output's gain g scales wet and
// dry but not the slot levels.
TEST_F(ImpulseUnitTest, MixAndBalanceSetTheGainTargets)
{
    auto unit = makeUnit(53);
    auto& reverb = asReverb(*unit);
    const float g = knobToGain(0.9f);
    unit->setParameter(ImpulseReverb::kOutput, 0.9f);
    const struct {
        float mix, balance, wet, dry, levelA, levelB;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, g, 1.0f, 0.0f},
        {1.0f, 1.0f, 0.4f * g, 0.0f, 0.0f, 1.0f},
        {0.5f, 0.5f, 0.4f * g * 0.75f, g * 0.75f, 0.75f, 0.75f},
        {1.5f, -1.0f, 0.4f * g, 0.0f, 1.0f, 0.0f},  // clamped to 0..1
    };
    std::vector<float> l(64, 0.0f), r(64, 0.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mix << "/" << c.balance);
        unit->setParameter(ImpulseReverb::kMix, c.mix);
        unit->setParameter(ImpulseReverb::kBalance, c.balance);
        unit->reset();  // level gains jump to their targets after a reset
        // The targets are read after a processing call on silence, so the check holds whether the
        // setter or the processing puts them in place. The 64 frames are too few for a ramp from 0
        // to finish, which is why targets and not current gains are compared.
        runUnit(*unit, l, r);
        EXPECT_FLOAT_EQ(reverb.wetRamp.target, c.wet);
        EXPECT_FLOAT_EQ(reverb.dryRamp.target, c.dry);
        EXPECT_FLOAT_EQ(reverb.levelRamps[0].target, c.levelA);
        EXPECT_FLOAT_EQ(reverb.levelRamps[1].target, c.levelB);
    }
}

// Slot A with each impulse file, slot B with another at balance 0 (and the
// other way round at balance 1), mix 1: after the wet ramp the output is
// numpy.convolve(input, impulse) x 10^(-8/20) x 0.4 x knobToGain(Output).
TEST_F(ImpulseUnitTest, ReverbConvolvesLikeNumpy)
{
    // The tool check comes first because impulseFixtureFolder() runs the Python script on its
    // first call. That function answers an empty string when the script fails, which also skips
    // the test.
    if (!haveImpulseTools() || impulseFixtureFolder().empty())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    // The folder is filled before a unit exists, so that the choice numbers used below find their
    // files in the listing.
    fillFolder("Quessaly");
    const std::string dir = makeTempDir("reverb-reference");
    const std::vector<float> inL = noiseOf(6144, 21, 0.5f), inR = noiseOf(6144, 22, 0.5f);
    // The script gets both channels in one raw file, left then right: 6144 floats of inL followed
    // by 6144 of inR. Its answer has the same layout, so the right channel of frame i is found at
    // e[inL.size() + i].
    std::vector<float> both = inL;
    both.insert(both.end(), inR.begin(), inR.end());
    writeFloats(dir + "/input.f32", both);
    const float output = 0.8f;
    // The -8 dB and the 0.4 are the fixed factors of the wet path. The number reaches the script
    // through std::to_string, which keeps six decimals and so is at most 5e-7 off, well inside the
    // tolerance of 2e-5 below.
    const double scale = std::pow(10.0, -8.0 / 20.0) * 0.4 * double(knobToGain(output));
    const std::vector<std::string> files = {"a_dirac16.wav", "b_noise16.wav", "c_mono16.wav",
                                            "d_three16.wav", "e_noise24.wav", "f_float.wav"};
    for (int k = 0; k < int(files.size()); ++k)
        for (int slot = 0; slot < 2; ++slot) {
            SCOPED_TRACE(testing::Message() << files[k] << " in slot " << slot);
            auto unit = makeUnit(53);
            auto& reverb = asReverb(*unit);
            unit->setSampleRate(44100.0f);
            unit->setParameter(ImpulseReverb::kMix, 1.0f);
            unit->setParameter(ImpulseReverb::kOutput, output);
            unit->setParameter(ImpulseReverb::kBalance, slot == 0 ? 0.0f : 1.0f);
            // The next file in the list, wrapping round, goes into the other slot: for k = 5 this
            // is (5 + 1) % 6 = 0, the Dirac pair. It differs from files[k] each time, so sound
            // leaking from the slot that balance silences would show up in the comparison.
            const int other = (k + 1) % int(files.size());
            // Entry 0 is "Bypass", so files[k] is entry k + 1. This relies on `files` being in the
            // order of the listing; the long file, also copied by fillFolder(), comes after these
            // six and shifts none of them.
            unit->setParameter(slot == 0 ? ImpulseReverb::kChoiceA : ImpulseReverb::kChoiceB, indexToParameterValue(k + 1));
            unit->setParameter(slot == 0 ? ImpulseReverb::kChoiceB : ImpulseReverb::kChoiceA,
                               indexToParameterValue(other + 1));
            // Both loads must be over before sound is run, because a slot that is still loading
            // carries the equalised input in place of the convolution.
            ASSERT_TRUE(waitForLoad(reverb.slots[slot], files[k]));
            ASSERT_TRUE(waitForLoad(reverb.slots[1 - slot], files[other]));
            std::vector<float> l = inL, r = inR;
            runUnit(*unit, l, r);

            const std::string expected = dir + "/expected.f32";
            ASSERT_EQ(runCommand(brastel::test::systemPython() + " " +
                                 brastel::test::sourcePath("tools/fixtures/impulse_files.py") + " expect " +
                                 impulseFixtureFolder() + "/" + files[k] + " " + dir + "/input.f32 " +
                                 std::to_string(scale) + " " + expected),
                      0);
            const std::vector<float> e = readFloats(expected);
            // The expected signal is as long as the input, two channels of 6144 frames; the tail
            // that a full convolution would add is not part of it.
            ASSERT_EQ(e.size(), 2 * inL.size());
            // The first 512 frames are skipped because the wet gain is still climbing from 0
            // there, while the reference has the full scale from its first frame.
            for (size_t i = 512; i < inL.size(); ++i) {
                ASSERT_NEAR(l[i], e[i], 2e-5f) << i;
                ASSERT_NEAR(r[i], e[inL.size() + i], 2e-5f) << i;
            }
        }
}

// An impulse longer than 131072 frames is cut: the convolver holds 131072
// frames, the first of them the silent lead frame the slot puts first.
TEST_F(ImpulseUnitTest, LongImpulsesAreCutAfter131072Frames)
{
    if (!haveImpulseTools() || impulseFixtureFolder().empty())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    fillFolder("Quessaly", {"g_long24.wav"});
    auto unit = wetReverb(1, "g_long24.wav");
    // A single 1 at frame 0 makes the output a scaled copy of the impulse itself. The buffer runs
    // 128 frames past the 131072 the convolver holds, so the cut lies inside it.
    std::vector<float> l(131200, 0.0f), r(131200, 0.0f);
    l[0] = r[0] = 1.0f;
    runUnit(*unit, l, r, 1024);
    // The sample expected at the cut is 0.5, taken through the wet path's fixed factors and the
    // Output of 0.75 that wetReverb() sets; a change there has to be made here too.
    const float spike = 0.5f * std::pow(10.0f, -8.0f / 20.0f) * 0.4f * knobToGain(0.75f);
    // The silent lead frame moves each file frame up by one place, so file frame 131070 takes
    // place 131071, the last one held. File frame 131071 would need place 131072 and is dropped,
    // which makes the next output frame silent.
    EXPECT_NEAR(l[131070], spike, 1e-4f);
    EXPECT_NEAR(r[131070], spike, 1e-4f);
    EXPECT_NEAR(l[131071], 0.0f, 1e-4f);
    EXPECT_NEAR(r[131071], 0.0f, 1e-4f);
}

TEST_F(ImpulseUnitTest, ReverbTextsComeFromItsTableAndTheEqualiser)
{
    auto unit = makeUnit(53);
    auto& equaliser = dynamic_cast<RecordingRackUnit&>(*asReverb(*unit).equaliser);
    // Construction: Q 0.15 first, then every forwarded parameter at 0.5.
    EXPECT_EQ(equaliser.getParameter(7), 0.5f);
    EXPECT_EQ(equaliser.getParameter(8), 0.5f);
    EXPECT_EQ(equaliser.getParameter(6), 0.0f);  // the 15 kHz band is not the unit's
    const std::vector<std::string> names = {"Mix",   "Input", "",      "",      "Balance", "",      "",     "Output",
                                            "name0", "name1", "name2", "name3", "name4",   "name5", "name7"};
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parameterName(*unit, i), i == 1 ? "Input" : names[i]);
        // e is the equaliser parameter behind reverb parameter i, or -1 for one the reverb keeps
        // to itself. Input (1) goes to 8, Q (14) to 7, and the bands 8 to 13 to 0 to 5, so the 500
        // Hz band at 10 is equaliser parameter 2. Parameter 6 is skipped, hence "name7" after
        // "name5".
        const int e = i == 1 ? 8 : i == 14 ? 7 : i >= 8 ? i - 8 : -1;
        EXPECT_EQ(parameterLabel(*unit, i), e >= 0 ? "label" + std::to_string(e) : "");
        unit->setParameter(i, 0.25f);
        if (e >= 0) {
            EXPECT_EQ(equaliser.getParameter(e), 0.25f);
            char expected[kEffectTextSize];
            std::snprintf(expected, sizeof expected, "%d:%.3f", e, double(EffectsRack::kCurrentValue));
            EXPECT_EQ(parameterDisplay(*unit, i), expected);  // the value argument is passed on
        } else if (i == ImpulseReverb::kOutput) {
            char expected[kGainTextSize];
            formatGainKnobDecibels(expected, 0.25f);
            EXPECT_EQ(parameterDisplay(*unit, i), expected);
        } else {
            EXPECT_EQ(parameterDisplay(*unit, i), "0.25");
        }
    }
    // The rate reaches the equaliser and the convolvers, also one that a
    // load job (the choices set above) holds while the rate changes.
    unit->setSampleRate(96000.0f);
    EXPECT_EQ(equaliser.rates.back(), 96000.0f);
    // With no file name, waitForLoad() only waits for the jobs to end. The convolvers' rates are
    // read after that, since a convolver held by a job may get the new rate only when the job is
    // over.
    ASSERT_TRUE(waitForLoad(asReverb(*unit).slots[0]));
    ASSERT_TRUE(waitForLoad(asReverb(*unit).slots[1]));
    EXPECT_EQ(dynamic_cast<ImpulseConvolver&>(*asReverb(*unit).convolvers[0]->processor).sampleRate(), 96000.0f);
    EXPECT_EQ(dynamic_cast<ImpulseConvolver&>(*asReverb(*unit).convolvers[1]->processor).sampleRate(), 96000.0f);
}

// The type table's model menus list the folders as the slots do: "Bypass"
// first for the reverb, none for the speaker.
TEST_F(ImpulseUnitTest, ModelMenusListTheSlotsChoices)
{
    if (!haveImpulseTools() || impulseFixtureFolder().empty())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    fillFolder("Quessaly");
    fillFolder("Rorezidevu Reveziv", {"b_noise16.wav", "f_float.wav"});
    auto reverb = makeUnit(53);
    auto speaker = makeUnit(52);
    SimpleString menu;
    EffectsRack::getModelMenu(53, menu);
    // The menu's XML is flattened to its entries and compared with the slot's bare names, order
    // included. Order matters because a choice is stored as a position in this list.
    EXPECT_EQ(menuEntries(menu), listedBareNames(asReverb(*reverb).slots[0]));
    EXPECT_EQ(menuEntries(menu).front(), "Bypass");
    EffectsRack::getModelMenu(52, menu);
    EXPECT_EQ(menuEntries(menu), listedBareNames(asSpeaker(*speaker).speakerSlot));
    // Bare names have no ".wav", and there is no "Bypass" in front, so the speaker's entry 0 is
    // already a file.
    EXPECT_EQ(menuEntries(menu), (std::vector<std::string>{"b_noise16", "f_float"}));
}

// ---------------------------------------------------------------- speaker

TEST_F(ImpulseUnitTest, SpeakerPedalChoicesSelectTheirHost)
{
    auto unit = makeUnit(52);
    auto& speaker = asSpeaker(*unit);
    EXPECT_EQ(speaker.currentModel.load(), -1);  // 0.5 is entry 25: no pedal
    for (int k = 0; k < 11; ++k)
        EXPECT_NE(speaker.hosts[k], nullptr) << k;
    EXPECT_EQ(speaker.hosts[11], nullptr);
    EXPECT_EQ(speaker.hosts[12], nullptr);
    std::vector<float> l(128, 0.1f), r(128, 0.1f);
    // Entries 1 to 11 select hosts 0 to 10, and 0 selects none. The rows run on one unit, so their
    // order counts: entry 12 has no pedal and expects the 4 left by entry 5, and 40 follows the -1
    // left by entry 0.
    const struct {
        int entry, model;
    } cases[] = {{1, 0}, {11, 10}, {5, 4}, {12, 4}, {0, -1}, {40, -1}, {7, 6}};
    for (const auto& c : cases) {
        unit->setParameter(ThriftshopSpeaker::kPedal, indexToParameterValue(c.entry));
        runUnit(*unit, l, r);
        EXPECT_EQ(speaker.currentModel.load(), c.model) << c.entry;
    }
    // Every entry's text, "OFF" first, and nothing past "FX69".
    const std::vector<std::string> texts = {"OFF", "BLUES", "TUBE", "SD-1", "DOD", "FUZZ",
                                            "SOLA", "MXR", "RAT",  "MUFF", "DS-1", "FX69"};
    // The loop goes one past the table of 12 texts on purpose, and the condition keeps texts[12]
    // from being read.
    for (int k = 0; k <= 12; ++k) {
        SimpleString text;
        speaker.getChoiceText(ThriftshopSpeaker::kPedal, k, text);
        EXPECT_EQ(std::string(text.text()), k < 12 ? texts[k] : "") << k;
    }
}

TEST_F(ImpulseUnitTest, SpeakerToneReachesEveryPedalAndMonoFoldsTheImager)
{
    auto unit = makeUnit(52);
    auto& speaker = asSpeaker(*unit);
    auto probes = probeHosts(speaker);
    // One probe for each of the eleven hosts that exist; hosts 11 and 12 are null.
    ASSERT_EQ(probes.size(), 11u);
    unit->setParameter(ThriftshopSpeaker::kTone, 0.85f);
    // Tone is parameter 1 of each pedal. No pedal is selected here, so the value has to reach
    // pedals that are not in use, and at() throws if one never received it.
    for (ProbeProcessor* p : probes)
        EXPECT_FLOAT_EQ(p->received.at(1), 0.85f);

    auto& imager = dynamic_cast<RecordingRackUnit&>(*speaker.monoImager);
    // Construction leaves "Stereo Image" at 0.5, whatever Mono was set to first.
    EXPECT_EQ(imager.getParameter(ThriftshopSpeaker::kImagerStereoImage), 0.5f);
    EXPECT_EQ(imager.getParameter(0), 0.5f);
    EXPECT_EQ(imager.getParameter(7), 0.5f);
    // The switch turns on somewhere above 0.01 and no later than 0.02. On means "Stereo Image" at
    // 0, which is mono; off puts it back to 0.5.
    unit->setParameter(ThriftshopSpeaker::kMono, 0.02f);
    EXPECT_EQ(imager.getParameter(ThriftshopSpeaker::kImagerStereoImage), 0.0f);
    unit->setParameter(ThriftshopSpeaker::kMono, 0.01f);
    EXPECT_EQ(imager.getParameter(ThriftshopSpeaker::kImagerStereoImage), 0.5f);
    std::vector<float> l(256, 0.1f), r(256, 0.1f);
    const int calls = imager.calls;
    runUnit(*unit, l, r);
    EXPECT_EQ(imager.calls, calls);  // Mono at 0.01 leaves the imager out
    unit->setParameter(ThriftshopSpeaker::kMono, 1.0f);
    runUnit(*unit, l, r);
    // The 256 frames are processed in pieces of at most 128, and the imager is called once for
    // each piece, so one run adds two calls.
    EXPECT_EQ(imager.calls, calls + 2);

    unit->setSampleRate(48000.0f);
    EXPECT_EQ(imager.rates.back(), 48000.0f);
}

TEST_F(ImpulseUnitTest, SpeakerLoadsTheFirstFileAndMixesDryAndWet)
{
    if (!haveImpulseTools() || impulseFixtureFolder().empty())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    fillFolder("Rorezidevu Reveziv", {"a_dirac16.wav", "b_noise16.wav"});
    auto unit = makeUnit(52);
    auto& speaker = asSpeaker(*unit);
    EXPECT_EQ(speaker.speakerSlot.hasBypassEntry, 0);
    EXPECT_EQ(speaker.speakerSlot.selectedIndex.load(), 0);  // the first file, no "Bypass"
    ASSERT_TRUE(waitForLoad(speaker.speakerSlot, "a_dirac16.wav"));
    unit->setSampleRate(44100.0f);
    unit->setParameter(ThriftshopSpeaker::kMono, 0.0f);

    // Mix 0: the dry input alone.
    unit->setParameter(ThriftshopSpeaker::kMix, 0.0f);
    std::vector<float> l = noiseOf(1024, 3, 0.5f), r = noiseOf(1024, 4, 0.5f);
    const std::vector<float> inL = l, inR = r;
    // At Mix 0 the dry path has no ramp and no rounding: the output must equal the input bit for
    // bit from frame 0.
    runUnit(*unit, l, r);
    EXPECT_EQ(l, inL);
    EXPECT_EQ(r, inR);
    // Mix 1: the speaker's output (the Dirac pair: 0.5 left, -0.25 three
    // frames late right, at -8 dB) times the gain knob, input level unity.
    unit->setParameter(ThriftshopSpeaker::kMix, 1.0f);
    unit->setParameter(ThriftshopSpeaker::kInputLevel, 0.75f);
    unit->setParameter(ThriftshopSpeaker::kGain, 0.9f);
    runUnit(*unit, l, r);  // the input ramp settles
    l = inL;
    r = inR;
    // The reset must leave the settled input gain alone. If its ramp started again from 0, the
    // comparison from frame 3 on would fail.
    unit->reset();
    runUnit(*unit, l, r);
    const float level = std::pow(10.0f, -8.0f / 20.0f) * knobToGain(0.9f) * knobToGain(0.75f);
    // The right side of the pair is three frames late, so frame 3 is the first that has an input
    // frame, inR[0], to be compared with.
    for (int i = 3; i < 1024; ++i) {
        ASSERT_NEAR(l[i], inL[i] * 0.5f * level, 2e-5f) << i;
        ASSERT_NEAR(r[i], inR[i - 3] * -0.25f * level, 2e-5f) << i;
    }

    int answer = 0;
    // The saved state names the file by its bare name, without folder or extension, in an
    // "Impulses" element below the root.
    const std::string text = writtenExtraState(*unit, &answer);
    EXPECT_EQ(answer, 1);
    TiXmlDocument parsed;
    parsed.Parse(text.c_str());
    ASSERT_NE(parsed.RootElement(), nullptr);
    const TiXmlElement* impulses = parsed.RootElement()->FirstChildElement("Impulses");
    ASSERT_NE(impulses, nullptr);
    EXPECT_STREQ(impulses->Attribute("File0"), "a_dirac16");
}

// Calls longer than 128 frames give what the same signal gives in short calls.
TEST_F(ImpulseUnitTest, LongCallsRunInPiecesOf128Frames)
{
    if (!haveImpulseTools() || impulseFixtureFolder().empty())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    fillFolder("Quessaly", {"b_noise16.wav"});
    fillFolder("Rorezidevu Reveziv", {"b_noise16.wav"});
    for (int type : {52, 53}) {
        SCOPED_TRACE(type);
        std::vector<float> outputs[2][2];
        for (int run = 0; run < 2; ++run) {
            auto unit = makeUnit(type);
            unit->setSampleRate(44100.0f);
            unit->setParameter(0, 0.7f);
            // A new reverb is bypassed and needs a choice before it loads anything, while the
            // speaker takes the first file by itself.
            if (type == 53)
                unit->setParameter(ImpulseReverb::kChoiceA, indexToParameterValue(1));
            ImpulseLoader& slot = type == 53 ? asReverb(*unit).slots[0] : asSpeaker(*unit).speakerSlot;
            // Processing starts after the load in both runs. A load that finished at a different
            // frame in each run would make the outputs differ for a reason that has nothing to do
            // with the pieces.
            ASSERT_TRUE(waitForLoad(slot, "b_noise16.wav"));
            std::vector<float> l = noiseOf(3000, 12, 0.5f), r = noiseOf(3000, 13, 0.5f);
            for (int at = 0; at < 3000; at += 1000) {
                if (run == 0) {
                    float* io[2] = {l.data() + at, r.data() + at};
                    unit->processChannels(io, io, 1000);
                    continue;
                }
                // The same pieces by hand: 128 frames at a time, then the rest.
                for (int piece = at; piece < at + 1000; piece += 128) {
                    float* io[2] = {l.data() + piece, r.data() + piece};
                    unit->processChannels(io, io, std::min(128, at + 1000 - piece));
                }
            }
            outputs[run][0] = l;
            outputs[run][1] = r;
        }
        // The comparison is exact: the same pieces must go through the same arithmetic, so a mere
        // tolerance would hide a different split.
        EXPECT_EQ(outputs[0][0], outputs[1][0]);
        EXPECT_EQ(outputs[0][1], outputs[1][1]);
    }
}

TEST_F(ImpulseUnitTest, ProcessingDoesNotAllocate)
{
    if (!haveImpulseTools() || impulseFixtureFolder().empty())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    fillFolder("Quessaly", {"b_noise16.wav", "e_noise24.wav"});
    fillFolder("Rorezidevu Reveziv", {"b_noise16.wav"});
    auto reverb = makeUnit(53);
    reverb->setParameter(ImpulseReverb::kChoiceA, indexToParameterValue(1));
    reverb->setParameter(ImpulseReverb::kChoiceB, indexToParameterValue(2));
    auto speaker = makeUnit(52);
    speaker->setParameter(ThriftshopSpeaker::kPedal, indexToParameterValue(3));
    // waitForLoad() also waits for the pool to be idle, so waiting for slot B covers the load of
    // slot A.
    ASSERT_TRUE(waitForLoad(asReverb(*reverb).slots[1], "e_noise24.wav"));
    ASSERT_TRUE(waitForLoad(asSpeaker(*speaker).speakerSlot, "b_noise16.wav"));
    std::vector<float> l = noiseOf(128, 1, 0.5f), r = l;
    float* io[2] = {l.data(), r.data()};
    // One block runs through each unit before the counter exists, so work done only on a first
    // call is not counted.
    reverb->processChannels(io, io, 128);
    speaker->processChannels(io, io, 128);
    brastel::test::AllocationCounter counter;
    // The setters run inside the counted stretch too and must not allocate either. In 40 blocks
    // the pedal goes through OFF and all eleven pedals three times, while Mix, Balance and Tone
    // climb from 0 to 0.78. The impulse choices stay as they are, so no new load is asked for.
    for (int block = 0; block < 40; ++block) {
        reverb->setParameter(ImpulseReverb::kMix, 0.02f * float(block % 50));
        reverb->setParameter(ImpulseReverb::kBalance, 0.02f * float(block % 50));
        speaker->setParameter(ThriftshopSpeaker::kTone, 0.02f * float(block % 50));
        speaker->setParameter(ThriftshopSpeaker::kPedal, indexToParameterValue(block % 12));
        reverb->processChannels(io, io, 128);
        speaker->processChannels(io, io, 128);
    }
    EXPECT_EQ(counter.heapAllocations(), 0u);
}
