/*
 * Tests an effect unit that holds several interchangeable models, using test units whose
 * processors record what reaches them. Selecting a model through parameter 0 only files a request,
 * which the next processing call takes up. If the unit was heard since its last reset it fades
 * out, exchanges the model at zero gain and fades back in; otherwise it exchanges at once. Further
 * tests follow stored parameter values to the processors, the display texts and the labels, and
 * cover a tempo-synced variant that shows note values. The fade is checked through the unit's ramp
 * fields and also by a script that measures a processed sine.
 */
#include "TestSignals.h"
#include "TestUnits.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr int kSelects = ModelEffectUnit::kSelectsModel;

// The tests address entries by position, so an entry inserted in the middle would shift the
// indices they use. The number is the processor parameter to drive or one of the flag constants;
// two entries may drive the same one, as Mix and Level do.
std::vector<TestParameter> standardTable()
{
    return {
        {"Model", kSelects, {}},           // 0
        {"Mix", 0, {}},                    // 1 -> Gain
        {"Mode", 2, {"A", "B", "C"}},      // 2 -> Mode, a choice
        {"Tone", 1, {}},                   // 3 -> Tone (Hz)
        {"Depth", 3, {}},                  // 4 -> Depth (%)
        {"Time", 4, {}},                   // 5 -> Time (s)
        {"Level", 0, {}},                  // 6 -> Gain, no unit text
        {"Amount", ModelEffectUnit::kShownAsValue, {}},  // 7
        {"ratio", ModelEffectUnit::kNotPassed, {}},       // 8
        {"Single", 2, {"Only"}},           // 9: one choice passes unchanged
        {"Link", ModelEffectUnit::kNotPassed, {}},        // 10
    };
}

struct Io {
    std::vector<float> left, right;
    explicit Io(int n, float value = 1.0f) : left(n, value), right(n, value) {}
    // Sets the pointers anew on each call and returns the object's own array, so the result is
    // valid only while this Io lives.
    float* const* channels()
    {
        pointers[0] = left.data();
        pointers[1] = right.data();
        return pointers;
    }
    float* pointers[2];
};

// One in-place call of 128 frames of 1.0; returns the last output sample.
float processBlock(ModelEffectUnit& unit)
{
    // With an input of 1.0 the last output sample shows the gain reached at the end of the block.
    Io io(128);
    unit.processChannels(io.channels(), io.channels(), 128);
    return io.left[127];
}

void requestModel(ModelEffectUnit& unit, int model)
{
    unit.setParameter(0, indexToParameterValue(model));
}

} // namespace

TEST(ModelEffectUnit, AModelChangeFadesOutExchangesAndFadesIn)
{
    TestModelUnit unit(standardTable(), 2);
    unit.setSampleRate(44100.0f);
    processBlock(unit);  // heard: a change must not click
    const int resetsBefore = unit.processors[1]->resets;
    requestModel(unit, 1);
    EXPECT_TRUE(unit.switchPending());
    EXPECT_EQ(unit.currentModel.load(), 0);
    // A block lowers the gain by 128 x 0.0003 = 0.0384. After 26 blocks 1 - 0.9984 = 0.0016 is
    // left, so the ramp ends inside block 27 and stops at exactly 0.
    for (int block = 1; block <= 26; ++block) {
        processBlock(unit);
        EXPECT_NEAR(unit.rampGain, 1.0f - 0.0384f * block, 1e-5f) << block;
        EXPECT_EQ(unit.currentModel.load(), 0);
    }
    // The new model does not run during the fade-out; only the old one is heard until the gain is
    // zero.
    EXPECT_EQ(unit.processors[1]->calls, 0);
    processBlock(unit);  // block 27 reaches the bottom
    EXPECT_EQ(unit.rampGain, 0.0f);
    EXPECT_EQ(unit.currentModel.load(), 1);
    // The exchange resets the old processor as well as the new one, exactly once each.
    EXPECT_EQ(unit.processors[0]->resets, unit.processors[1]->resets);
    EXPECT_EQ(unit.processors[1]->resets, resetsBefore + 1);
    EXPECT_EQ(unit.rampTarget, 1.0f);
    EXPECT_GT(unit.rampStep, 0.0f);
    // The way up takes as long as the way down: 26 blocks reach 0.9984, and the next one stops at
    // exactly 1 and ends the fade.
    for (int block = 1; block <= 26; ++block) {
        processBlock(unit);
        EXPECT_TRUE(unit.fading);
    }
    processBlock(unit);
    EXPECT_FALSE(unit.fading);
    EXPECT_EQ(unit.rampGain, 1.0f);
    EXPECT_EQ(processBlock(unit), 1.0f);  // no ramp any more; only the guard noise differs
}

TEST(ModelEffectUnit, ARequestDuringAFadeRestartsTheFadeOut)
{
    TestModelUnit unit(standardTable(), 3);
    unit.setSampleRate(44100.0f);
    processBlock(unit);
    requestModel(unit, 1);
    for (int i = 0; i < 10; ++i)
        processBlock(unit);
    // The gain is 1 - 10 x 0.0384 = 0.616 at this point. Going on from there would give 0.5776
    // after the next block, but 0.9616 is expected.
    requestModel(unit, 2);
    processBlock(unit);
    EXPECT_NEAR(unit.rampGain, 1.0f - 0.0384f, 1e-5f);  // from the top again
    EXPECT_EQ(unit.pendingModel.load(), 2);
    // Together with the block above these make 27, the full length of a fade-out counted from the
    // second request.
    for (int i = 0; i < 26; ++i)
        processBlock(unit);
    EXPECT_EQ(unit.currentModel.load(), 2);
    EXPECT_EQ(unit.processors[1]->calls, 0);  // model 1 never played
}

// Whether a change fades depends on what the unit processed since its last
// reset, never on the time between the request and the next call.
TEST(ModelEffectUnit, AChangeFadesExactlyWhenTheUnitWasHeardSinceItsReset)
{
    enum Before { kNothing, kPlayed, kPlayedThenReset, kPlayedThenNewRate };
    const struct {
        Before before;
        bool fades;
    } cases[] = {{kNothing, false}, {kPlayed, true}, {kPlayedThenReset, false}, {kPlayedThenNewRate, false}};
    // Each history runs with and without a pause, on a new unit, so that nothing carries over from
    // one combination to the next.
    for (const auto& c : cases)
        for (int pauseMs : {0, 150}) {
            SCOPED_TRACE(testing::Message() << "case " << int(c.before) << " pause " << pauseMs);
            TestModelUnit unit(standardTable(), 2);
            unit.setSampleRate(44100.0f);
            if (c.before != kNothing)
                processBlock(unit);
            if (c.before == kPlayedThenReset)
                unit.reset();
            // A new sample rate resets the processors, so it counts as a reset here too.
            if (c.before == kPlayedThenNewRate)
                unit.setSampleRate(48000.0f);
            requestModel(unit, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            const float last = processBlock(unit);
            // The first call takes up the request in both cases. During a fade nothing is pending
            // any more although the old model is still the current one.
            EXPECT_FALSE(unit.switchPending());
            EXPECT_EQ(unit.fading, c.fades);
            if (c.fades) {
                EXPECT_EQ(unit.currentModel.load(), 0);
                EXPECT_NEAR(unit.rampGain, 1.0f - 0.0384f, 1e-5f);
                EXPECT_EQ(unit.processors[1]->calls, 0);
                // The gain at the end of the first faded block is 0.9616, just below this limit.
                EXPECT_LT(last, 0.97f);  // the block is faded
            } else {
                EXPECT_EQ(unit.currentModel.load(), 1);
                EXPECT_EQ(unit.rampGain, 1.0f);
                // The 128 frames reach the processor as four calls, and the new model already gets
                // all of them.
                EXPECT_EQ(unit.processors[1]->calls, 4);
                EXPECT_EQ(last, 1.0f);
            }
        }
}

TEST(ModelEffectUnit, RequestsThatChangeNothing)
{
    TestModelUnit unit(standardTable(), 3);
    const uint32_t before = unit.switchRequests.load();
    requestModel(unit, 0);  // the current model, nothing pending
    // With three hosts only the models 0 to 2 exist, so these two are refused just like the 5
    // below.
    unit.setParameter(0, indexToParameterValue(13));
    unit.setParameter(0, indexToParameterValue(40));
    requestModel(unit, 5);  // no such host
    EXPECT_EQ(unit.switchRequests.load(), before);
    processBlock(unit);
    EXPECT_FALSE(unit.fading);
    // A refused request still changes the parameter, so the stored value can name a model other
    // than the one that plays.
    EXPECT_EQ(unit.getParameter(0), indexToParameterValue(5));  // the value is still stored

    requestModel(unit, 1);
    EXPECT_EQ(unit.switchRequests.load(), before + 1);
    EXPECT_STREQ(unit.switchText, "");
    EXPECT_EQ(unit.switchCounter, 1);
}

TEST(ModelEffectUnit, ChoicesReachTheProcessorAsTheirShareOfTheList)
{
    TestModelUnit unit(standardTable(), 2);
    // A choice is stored as its index / 50 and passed on as index / (count - 1). With three
    // choices, index 2 becomes 2 / 2 = 1.0 and index 1 becomes 0.5.
    unit.setParameter(2, 2.0f / 50.0f);
    EXPECT_EQ(unit.processors[0]->lastIndex, 2);
    EXPECT_EQ(unit.processors[0]->lastValue, 1.0f);
    // The model that is not playing gets the value as well, so it is up to date when it is
    // switched in.
    EXPECT_EQ(unit.processors[1]->lastValue, 1.0f);
    unit.setParameter(2, 1.0f / 50.0f);
    EXPECT_EQ(unit.processors[0]->lastValue, 0.5f);
    EXPECT_EQ(unit.mapValue(9, 0.3f), 0.3f);   // one choice: unchanged
    EXPECT_EQ(unit.mapValue(1, 0.04f), 0.04f); // not a choice
    unit.setParameter(1, 0.25f);
    EXPECT_EQ(unit.processors[1]->gain, 0.25f);
    unit.setParameter(8, 0.9f);  // not passed on
    // The 0 is left over from parameter 1, which drives processor parameter 0; setting parameter 8
    // did not replace it.
    EXPECT_EQ(unit.processors[0]->lastIndex, 0);
}

TEST(ModelEffectUnit, DisplaysAndLabelsFollowTheProcessorTable)
{
    TestModelUnit unit(standardTable(), 2);
    struct Case {
        int index;
        float stored;
        const char* display;
        const char* label;
    };
    // Both Tone texts fit 20000^stored: 20000^0.1 is 2.69, shown as 2.7, and 20000^0.5 is 141.4,
    // shown as 141.
    const Case cases[] = {
        {1, 0.7f, "1", ""},          // "Mix": whole number
        {4, 0.25f, "25", "%"},      // label "%"
        {5, 0.5f, "0.141", "s"},    // label "s": 0.01 * 200^0.5
        {3, 0.1f, "2.7", "Hz"},     // up to 12 Hz with one decimal
        {3, 0.5f, "141", "Hz"},
        {6, 0.5f, "0.50", ""},      // other labels: two decimals ...
        {6, 0.0005f, "0", ""},      // ... except near 0 and 1
        {6, 0.9995f, "1", ""},
        {7, 1.0f / 3.0f, "0.33", ""},  // shown as the stored value
        {8, 0.5f, "unchanged", ": 1"},  // "ratio" is labelled ": 1", not displayed
        {0, 0.5f, "unchanged", ""},     // the model selector writes nothing
        {2, 2.0f / 50.0f, "2.00", ""},  // the choice maps to the top of the mode range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // The selector is left alone because setting it could file a model request.
        if (c.index != 0)
            unit.setParameter(c.index, c.stored);
        // The text is filled in beforehand so that a call that writes nothing can be told from one
        // that writes an empty text.
        char display[kEffectTextSize] = "unchanged";
        // The last argument equals none of the stored values, and the expected texts follow the
        // stored ones.
        unit.getParameterDisplay(c.index, display, 0.123f);
        EXPECT_STREQ(display, c.display);
        char label[kEffectTextSize] = "x";
        unit.getParameterLabel(c.index, label);
        EXPECT_STREQ(label, c.label);
    }
}

TEST(ModelEffectUnit, ChannelLinkSideChainsMeterAndTexts)
{
    TestModelUnit unit(standardTable(), 3);
    unit.channelLinkParameter = 10;
    // The link is a switch: 0.99 still counts as off and 1.0 as on. The table marks this entry as
    // not passed, so the processors get it only through channelLinkParameter.
    unit.setParameter(10, 0.99f);
    for (auto* p : unit.processors)
        EXPECT_EQ(p->channelLink, 0);
    unit.setParameter(10, 1.0f);
    for (auto* p : unit.processors)
        EXPECT_EQ(p->channelLink, 1);

    unit.setProcessingMode(5);
    EXPECT_EQ(unit.processingMode, 5);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(unit.hosts[k]->numSideInputs, 2);
    unit.setProcessingMode(1);
    EXPECT_EQ(unit.hosts[2]->numSideInputs, 1);

    EXPECT_EQ(unit.getMeterValue(), 0.25f);
    EXPECT_EQ(unit.findModelParameter(), 0);
    EXPECT_EQ(unit.getVendorVersion(), 1000);
    char text[kEffectTextSize];
    EXPECT_TRUE(unit.getVendorText(text));
    EXPECT_STRNE(text, "");
    unit.setProgramName("Warm Room");
    unit.getProgramName(text);
    EXPECT_STREQ(text, "Warm Room");

    // Sets up and resets the processors of all three models, not just the current one. The count
    // of exactly 1 also shows that the link and mode changes above caused no reset.
    unit.setSampleRate(48000.0f);
    for (auto* p : unit.processors) {
        EXPECT_EQ(p->setupRate, 48000.0f);
        EXPECT_EQ(p->resets, 1);
    }
}

TEST(ModelEffectUnit, ProcessingAllocatesNothingEvenDuringAFade)
{
    TestModelUnit unit(standardTable(), 2);
    Io io(256);
    requestModel(unit, 1);
    brastel::test::AllocationCounter counter;
    // The lengths run from 100 to 159 frames, so most calls do not end on a 32-frame boundary; the
    // buffers of 256 frames hold the longest one.
    for (int i = 0; i < 60; ++i)
        unit.processChannels(io.channels(), io.channels(), 100 + i);
    unit.processDirect(io.channels(), io.channels(), 128);
    EXPECT_EQ(counter.count(), 0u);
}

TEST(TempoSyncEffectUnit, SyncedTimeShowsNoteValuesAndHostsFollowTheTempo)
{
    std::vector<TestParameter> table = {{"Time", 1, {}}, {"Sync", ModelEffectUnit::kNotPassed, {}}};
    TestSyncUnit unit(table, 2);
    unit.tempo = 133.0f;

    // Sync off: the processor's own value with one decimal, its unit as label.
    unit.setParameter(0, 0.1f);
    // The 0.1 just set is not taken over, because sync is still off.
    EXPECT_EQ(unit.syncValue, 0.5f);  // taken only while sync is on
    char text[kEffectTextSize];
    unit.getParameterDisplay(0, text, 0.0f);
    EXPECT_STREQ(text, "2.7");
    unit.getParameterLabel(0, text);
    EXPECT_STREQ(text, "Hz");
    processBlock(unit);
    // While sync is off the processors are given a tempo of 0 instead of the unit's 133.
    EXPECT_EQ(unit.processors[0]->tempo, 0.0f);
    // The synced processor parameter gets the unmapped value.
    EXPECT_EQ(unit.processors[1]->values[2], 0.0f);

    unit.setParameter(1, 1.0f);
    EXPECT_TRUE(unit.isSyncOn());
    struct Case {
        int list;
        float value;
        const char* text;
    };
    const Case cases[] = {{3, 0.5f, "1/4 T"}, {3, 0.0f, "4x"}, {3, 1.0f, "1/32 T"}, {0, 0.5f, "1/4 T"},
                          {1, 0.5f, "1/4 T"}, {2, 0.5f, "1/8"},  {2, 1.0f, "1/32 T"}, {0, 0.04f, "1/16"}};
    for (const Case& c : cases) {
        // The list is chosen before the value is set and shown, since the same value can name
        // different notes: 0.5 is 1/4 T in list 3 but 1/8 in list 2.
        unit.list = c.list;
        unit.setParameter(0, c.value);
        EXPECT_EQ(unit.syncValue, c.value);
        unit.getParameterDisplay(0, text, 0.0f);
        EXPECT_STREQ(text, c.text) << c.list << " " << c.value;
        std::strcpy(text, "x");
        unit.getParameterLabel(0, text);
        EXPECT_STREQ(text, "");
    }
    // The last case stored 0.04, and it arrives unchanged at processor parameter 2, not at
    // parameter 1 where the table sends Time.
    EXPECT_EQ(unit.processors[1]->lastIndex, 2);
    EXPECT_EQ(unit.processors[1]->lastValue, 0.04f);
    // The tempo reaches the processors with a processing call, and the model that is not playing
    // gets it too.
    processBlock(unit);
    EXPECT_EQ(unit.processors[0]->tempo, 133.0f);
    EXPECT_EQ(unit.processors[1]->tempo, 133.0f);
    // With no switch parameter assigned, sync is off even though parameter 1 still holds 1.0.
    unit.syncSwitch = -1;
    EXPECT_FALSE(unit.isSyncOn());
}

TEST(ModelEffectUnit, FadeEnvelopeOfASineMeasuredOutside)
{
    if (!brastel::test::haveTool("sox"))
        GTEST_SKIP() << "sox is not installed";
    if (brastel::test::runCommand(brastel::test::systemPython() + " -c 'import numpy' 2>/dev/null") != 0)
        GTEST_SKIP() << "numpy is not available";
    const std::string dir = brastel::test::makeTempDir("fade");
    const std::string sinePath = dir + "/sine.f32";
    ASSERT_EQ(brastel::test::runCommand("sox -n -r 44100 -c 1 -b 32 -e floating-point -t raw '" + sinePath +
                                        "' synth 0.2 sine 441 vol 0.8"),
              0);
    std::vector<float> sine = readFloats(sinePath);
    // 64 blocks are 8192 of the 8820 samples that 0.2 s give. Fading out and in takes 2 x 27 = 54
    // blocks, which leaves ten at full gain for the check at the end.
    const int blocks = 64;
    ASSERT_GE(sine.size(), size_t(blocks * 128));
    sine.resize(blocks * 128);

    TestModelUnit unit(standardTable(), 2);
    unit.setSampleRate(44100.0f);
    processBlock(unit);  // heard: the change fades
    requestModel(unit, 1);
    // Processing in place overwrites these copies, while sine stays intact as the reference for
    // the script.
    std::vector<float> left = sine, right = sine;
    for (int b = 0; b < blocks; ++b) {
        float* io[2] = {left.data() + b * 128, right.data() + b * 128};
        unit.processChannels(io, io, 128);  // in place, as in the rack
    }
    writeFloats(dir + "/in.f32", sine);
    writeFloats(dir + "/out.f32", left);
    std::string output;
    // The script gets the block length and the gain step per sample, 128 and 0.0003, the same ramp
    // as the 0.0384 per block expected above.
    const std::string command = brastel::test::systemPython() + " '" +
                                brastel::test::sourcePath("tools/fixtures/fade_envelope.py") + "' '" + dir +
                                "/in.f32' '" + dir + "/out.f32' 128 0.0003";
    ASSERT_EQ(brastel::test::runCommand(command, &output), 0) << command;
    std::istringstream parse(output);
    // The start values fail the checks below, so an empty script output cannot pass.
    double worst = 1.0, atSwitch = 1.0, atEnd = 0.0;
    parse >> worst >> atSwitch >> atEnd;
    EXPECT_LT(worst, 1e-4) << output;
    EXPECT_LT(atSwitch, 1e-4) << output;
    EXPECT_NEAR(atEnd, 1.0, 1e-4) << output;
}
