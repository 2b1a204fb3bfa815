// The impulse reverb and the speaker unit with the rack's own Graphic 7-Band
// EQ and Imager, registered by registerRackUnits(): the equaliser shapes what
// the convolvers hear (and what a loading slot carries), its names, labels
// and texts are the reverb's, it follows the reverb's rate, and the imager
// folds the speaker to mono.
#include "ImpulseTestKit.h"

#include "Imager.h"
#include "ImpulseConvolver.h"
#include "ImpulseReverb.h"
#include "KnobCurves.h"
#include "RackUnitRegistry.h"
#include "SpeakerUnit.h"
#include "ValueConversions.h"

#include <cmath>

namespace {

// The same fixture with the real units in the registry.
class RackImpulseUnitTest : public ImpulseUnitTest {
protected:
    void SetUp() override
    {
        ImpulseUnitTest::SetUp();
        registerRackUnits();
    }
};

int reloads(DspProcessorHost* host) { return dynamic_cast<ImpulseConvolver&>(*host->processor).reloadCount(); }

// A Graphic 7-Band EQ of its own, as the reverb sets up its embedded one, with
// one band moved; run over `frames` of silence first when asked.
std::unique_ptr<EffectUnit> referenceEqualiser(int band, float value, float rate)
{
    std::unique_ptr<EffectUnit> eq(EffectsRack::createUnit(9));
    eq->setParameter(7, 0.5f);
    eq->setParameter(8, 0.5f);
    eq->setParameter(band, value);
    eq->setSampleRate(rate);
    eq->reset();
    return eq;
}

// The 500 Hz band (reverb parameter 10, equaliser parameter 2) at +18 dB.
constexpr int kBoostedReverbParameter = 10;
constexpr int kBoostedBand = 2;

// A reverb at mix 1, unity output, balance 0 and the 500 Hz band boosted,
// whose slot A has taken choice k (and loaded `file`, when one is named).
std::unique_ptr<EffectUnit> boostedWetReverb(int choice, const std::string& file)
{
    return wetReverb(choice, file, kBoostedReverbParameter);
}

} // namespace

TEST_F(RackImpulseUnitTest, ReverbEmbedsTheGraphicEqualiserAndForwardsItsTexts)
{
    auto unit = makeUnit(53);
    auto& reverb = asReverb(*unit);
    ASSERT_NE(reverb.equaliser, nullptr);
    EXPECT_EQ(unitText(&EffectUnit::getEffectName, *reverb.equaliser), "Graphic 7-Band EQ");
    // Construction leaves Q (equaliser parameter 7) at 0.5 and the unexposed
    // 15 kHz band at the equaliser's own 0.5.
    EXPECT_EQ(reverb.equaliser->getParameter(7), 0.5f);
    EXPECT_EQ(reverb.equaliser->getParameter(6), 0.5f);

    const std::vector<std::string> names = {"Mix",  "Input",  "",      "",     "Balance", "",     "",  "Output",
                                            "50Hz", "100Hz", "500Hz", "1Khz", "5Khz",    "10Khz", "Q"};
    const std::vector<std::string> labels = {"", "dB", "", "", "", "", "", "", "dB", "dB", "dB", "dB", "dB", "dB", " "};
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parameterName(*unit, i), names[i]);
        EXPECT_EQ(parameterLabel(*unit, i), labels[i]);
    }
    // Band values read as 36 x - 18 dB, Input as the equaliser's output factor.
    unit->setParameter(8, 0.25f);
    unit->setParameter(13, 1.0f);
    unit->setParameter(ImpulseReverb::kInput, 0.25f);
    unit->setParameter(ImpulseReverb::kQ, 0.0f);
    EXPECT_EQ(parameterDisplay(*unit, 8), "-9.0");
    EXPECT_EQ(parameterDisplay(*unit, 13), "18.0");
    EXPECT_EQ(parameterDisplay(*unit, ImpulseReverb::kInput), "0.5");
    EXPECT_EQ(parameterDisplay(*unit, ImpulseReverb::kQ), "0.1");
    EXPECT_EQ(reverb.equaliser->getParameter(0), 0.25f);
    EXPECT_EQ(reverb.equaliser->getParameter(5), 1.0f);
    EXPECT_EQ(reverb.equaliser->getParameter(8), 0.25f);
    EXPECT_EQ(reverb.equaliser->getParameter(7), 0.0f);
}

// Slot A holds the Dirac pair (0.5 left at frame 0, -0.25 right at frame 3),
// mix 1: the output is the equalised input through the pair, so the boost
// the equaliser gives reaches the convolvers.
TEST_F(RackImpulseUnitTest, ConvolversHearTheEqualisedInput)
{
    if (!haveImpulseTools() || impulseFixtureFolder().empty())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    fillFolder("Quessaly", {"a_dirac16.wav"});
    auto unit = boostedWetReverb(1, "a_dirac16.wav");

    const std::vector<float> inL = noiseOf(4096, 31, 0.25f), inR = noiseOf(4096, 32, 0.25f);
    std::vector<float> l = inL, r = inR;
    runUnit(*unit, l, r);
    auto eq = referenceEqualiser(kBoostedBand, 1.0f, 44100.0f);
    std::vector<float> eqL = inL, eqR = inR;
    runUnit(*eq, eqL, eqR);
    ASSERT_GT(worstDifference(eqL, inL), 0.05f);  // the boost is audible

    const float scale = std::pow(10.0f, -8.0f / 20.0f) * 0.4f * knobToGain(0.75f);
    for (int i = 512; i < 4096; ++i) {
        ASSERT_NEAR(l[i], eqL[i] * 0.5f * scale, 2e-5f) << i;
        ASSERT_NEAR(r[i], eqR[i - 3] * -0.25f * scale, 2e-5f) << i;
    }
}

TEST_F(RackImpulseUnitTest, LoadingSlotCarriesTheEqualisedInputAndChoicesReloadOnlyWhenNew)
{
    if (!haveImpulseTools() || impulseFixtureFolder().empty())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    fillFolder("Quessaly");
    auto unit = boostedWetReverb(2, "b_noise16.wav");
    auto& reverb = asReverb(*unit);
    const int loaded = reloads(reverb.convolvers[0]);
    const float w = 0.4f * knobToGain(0.75f);
    std::vector<float> warm(1024, 0.0f), warmR(1024, 0.0f);
    runUnit(*unit, warm, warmR);  // the wet ramp settles

    // A load in progress (the flag held): the slot's wet path is the input
    // through the equaliser, exactly as the equaliser alone gives it.
    ASSERT_TRUE(reverb.slots[0].tryBeginProcessing());
    std::vector<float> l = noiseOf(512, 8, 0.5f), r = noiseOf(512, 9, 0.5f);
    const std::vector<float> inL = l, inR = r;
    runUnit(*unit, l, r);
    reverb.slots[0].endProcessing();
    auto eq = referenceEqualiser(kBoostedBand, 1.0f, 44100.0f);
    std::vector<float> eqL(1024, 0.0f), eqR(1024, 0.0f);
    runUnit(*eq, eqL, eqR);
    eqL = inL;
    eqR = inR;
    runUnit(*eq, eqL, eqR);
    ASSERT_GT(worstDifference(eqL, inL), 0.05f);
    for (int i = 0; i < 512; ++i) {
        ASSERT_FLOAT_EQ(l[i], eqL[i] * w) << i;
        ASSERT_FLOAT_EQ(r[i], eqR[i] * w) << i;
    }

    // "Bypass" and back: on again at once, nothing queued, nothing reloaded.
    unit->setParameter(ImpulseReverb::kChoiceA, 0.0f);
    EXPECT_EQ(reverb.enabled[0].load(), 0);
    unit->setParameter(ImpulseReverb::kChoiceA, indexToParameterValue(2));
    EXPECT_EQ(reverb.enabled[0].load(), 1);
    int pending = 0, threads = 0;
    EXPECT_EQ(ThreadPool::getSubPoolStatus(0, &pending, &threads), 0);
    EXPECT_EQ(pending, 0);
    l = inL;
    r = inR;
    runUnit(*unit, l, r);
    EXPECT_GT(worstDifference(l, eqL), 0.01f);  // convolved, not the equalised input
    ASSERT_TRUE(waitForLoad(reverb.slots[0], "b_noise16.wav"));
    EXPECT_EQ(reloads(reverb.convolvers[0]), loaded);
    // The same file again through another choice and back loads anew.
    unit->setParameter(ImpulseReverb::kChoiceA, indexToParameterValue(3));
    ASSERT_TRUE(waitForLoad(reverb.slots[0], "c_mono16.wav"));
    unit->setParameter(ImpulseReverb::kChoiceA, indexToParameterValue(2));
    ASSERT_TRUE(waitForLoad(reverb.slots[0], "b_noise16.wav"));
    EXPECT_EQ(reloads(reverb.convolvers[0]), loaded + 2);
}

// At 96 kHz the embedded equaliser is designed for 96 kHz: the loading
// slot's equalised input is the 96 kHz equaliser's, not the 44.1 kHz one's.
TEST_F(RackImpulseUnitTest, EqualiserFollowsTheReverbsRate)
{
    // Slot A on with nothing to load (an empty folder): its flag is held
    // below so that its wet path is the equalised input.
    auto unit = boostedWetReverb(1, "");
    auto& reverb = asReverb(*unit);
    unit->setSampleRate(96000.0f);
    std::vector<float> warm(1024, 0.0f), warmR(1024, 0.0f);
    runUnit(*unit, warm, warmR);
    ASSERT_TRUE(reverb.slots[0].tryBeginProcessing());
    std::vector<float> l = noiseOf(2048, 41, 0.5f), r = noiseOf(2048, 42, 0.5f);
    const std::vector<float> inL = l, inR = r;
    runUnit(*unit, l, r);
    reverb.slots[0].endProcessing();

    const float w = 0.4f * knobToGain(0.75f);
    for (float rate : {96000.0f, 44100.0f}) {
        auto eq = referenceEqualiser(kBoostedBand, 1.0f, rate);
        std::vector<float> eqL(1024, 0.0f), eqR(1024, 0.0f);
        runUnit(*eq, eqL, eqR);
        eqL = inL;
        eqR = inR;
        runUnit(*eq, eqL, eqR);
        for (float& v : eqL)
            v *= w;
        if (rate == 96000.0f)
            EXPECT_LT(worstDifference(l, eqL), 1e-6f);
        else
            EXPECT_GT(worstDifference(l, eqL), 0.01f);
    }
}

// ---------------------------------------------------------------- speaker

TEST_F(RackImpulseUnitTest, SpeakerMonoSwitchFoldsTheImagerToMono)
{
    if (!haveImpulseTools() || impulseFixtureFolder().empty())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    fillFolder("Rorezidevu Reveziv", {"a_dirac16.wav"});
    const std::vector<float> inL = noiseOf(2048, 51, 0.5f), inR = noiseOf(2048, 52, 0.5f);
    std::vector<float> outputs[2][2];
    for (int mono = 0; mono < 2; ++mono) {
        auto unit = makeUnit(52);
        auto& speaker = asSpeaker(*unit);
        ASSERT_NE(speaker.monoImager, nullptr);
        EXPECT_EQ(unitText(&EffectUnit::getEffectName, *speaker.monoImager), "Imager");
        // Construction leaves "Stereo Image" at 0.5 (stereo).
        EXPECT_EQ(speaker.monoImager->getParameter(ThriftshopSpeaker::kImagerStereoImage), 0.5f);
        ASSERT_TRUE(waitForLoad(speaker.speakerSlot, "a_dirac16.wav"));
        unit->setSampleRate(44100.0f);
        unit->setParameter(ThriftshopSpeaker::kMix, 1.0f);
        unit->setParameter(ThriftshopSpeaker::kInputLevel, 0.75f);
        unit->setParameter(ThriftshopSpeaker::kGain, 0.75f);
        unit->setParameter(ThriftshopSpeaker::kMono, mono ? 0.02f : 0.01f);
        EXPECT_EQ(speaker.monoImager->getParameter(ThriftshopSpeaker::kImagerStereoImage), mono ? 0.0f : 0.5f);
        std::vector<float> l = inL, r = inR;
        runUnit(*unit, l, r);
        outputs[mono][0] = l;
        outputs[mono][1] = r;
    }
    // Without the fold the Dirac pair keeps the sides apart.
    EXPECT_GT(worstDifference(outputs[0][0], outputs[0][1]), 0.05f);
    // With it both sides carry one signal: what the Imager alone at "Stereo
    // Image" 0 makes of the stereo output.
    EXPECT_EQ(outputs[1][0], outputs[1][1]);
    std::unique_ptr<EffectUnit> imager(EffectsRack::createUnit(6));
    const float settings[8] = {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f};
    for (int i = 0; i < 8; ++i)
        imager->setParameter(i, settings[i]);
    std::vector<float> l = outputs[0][0], r = outputs[0][1];
    runUnit(*imager, l, r);
    EXPECT_LT(worstDifference(outputs[1][0], l), 1e-6f);
    EXPECT_LT(worstDifference(outputs[1][1], r), 1e-6f);
}

TEST_F(RackImpulseUnitTest, SpeakerGivesItsRateToTheImager)
{
    auto unit = makeUnit(52);
    auto& imager = dynamic_cast<Imager&>(*asSpeaker(*unit).monoImager);
    unit->setSampleRate(48000.0f);
    EXPECT_EQ(imager.getSampleRate(), 48000.0f);
    EXPECT_EQ(imager.lfo().sampleRate(), 48000);
}
