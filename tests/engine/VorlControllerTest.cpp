// The Vorl controller: morph groups, the dice, the motion recorder and the
// conversion of a recording into modulation envelopes 5 and 6. Morph values,
// the recorder's answers and closed paths and the dice's changes are checked
// against tests/engine/scripts/vorl_reference.py, which computes them in
// float32 from the controller's rules without calling the engine.
#include "ControllerSources.h"
#include "DepthEnvelope.h"
#include "ModSourceTable.h"
#include "MorphGroupSet.h"
#include "MotionRecorder.h"
#include "PartEngineUnderTest.h"
#include "StoredEnvelope.h"
#include "SynthLayer.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace brastel::test;

// These numbers serve twice: recordValue takes kAngle and kRadius to tell the axes apart, and the
// same ids name parameter places that the modulation rows can target.
constexpr int kAngle = 2536;
constexpr int kRadius = 2537;
constexpr int kAnimated = 2544;
// Place 838. Dice number 4 switches it on and puts step 12 into the place after it, which the
// tests below use as the visible sign that a dice has varied something.
constexpr int kLayer2WaveshaperAct = 429 + 409;

const std::string& referenceOutput()
{
    // The script runs once per process, at the first call; every later test reads the stored text.
    // An empty string stands for a failed run, and the fixture turns that into a skip.
    static const std::string output = [] {
        std::string out;
        const std::string command =
            systemPython() + " '" + brastel::test::sourcePath("tests/engine/scripts/vorl_reference.py") + "'";
        // Output of a run that exits with an error is thrown away whole, so a table cut short is
        // never compared.
        if (runCommand(command, &out) != 0)
            out.clear();
        return out;
    }();
    return output;
}

// Returns the matching lines complete, in output order, with the kind still in front. A caller has
// to step over it, as the morph test does with substr(6) for "morph ".
std::vector<std::string> referenceLines(const char* kind)
{
    std::vector<std::string> lines;
    std::istringstream in(referenceOutput());
    std::string line;
    // The blank belongs to the prefix, so that a kind does not also match a longer word that
    // begins with the same letters.
    const std::string prefix = std::string(kind) + " ";
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
    return lines;
}

// The blocks of the reference output that start with kind and end with "end".
std::vector<std::vector<std::string>> referenceBlocks(const char* kind)
{
    // Entry 0 of each block is its header line, so readers start at entry 1. The closing "end"
    // line is stored as well, and readers pass over it because it matches none of their words.
    std::vector<std::vector<std::string>> blocks;
    std::istringstream in(referenceOutput());
    std::string line;
    const std::string prefix = std::string(kind) + " ";
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            blocks.emplace_back();
            inside = true;
        }
        if (inside)
            blocks.back().push_back(line);
        // Tested after the push above, which is why "end" is still part of its block. Lines
        // between two blocks are dropped.
        if (line == "end")
            inside = false;
    }
    return blocks;
}

// The script writes stepped values as "step" and an index: "step12" becomes
// indexToParameterValue(12), while "0.5" is read as the number itself.
float stepOrNumber(const std::string& text)
{
    if (text.compare(0, 4, "step") == 0)
        return indexToParameterValue(std::stoi(text.substr(4)));
    return std::stof(text);
}

class VorlTest : public ::testing::Test {
protected:
    // A skip here returns before the engine is built and keeps the test body from running, so no
    // test meets a null engine.
    void SetUp() override
    {
        if (referenceOutput().empty())
            GTEST_SKIP() << "python3 with numpy is not available";
        // Each test gets its own engine, so parameters, groups and recordings of one test cannot
        // reach the next.
        engine = std::make_unique<PartEngineUnderTest>();
    }
    // Reads the feed's base, which is where the morph groups write. It differs from getParameter,
    // which gives the stored parameter. The id must have a feed in the table, because the pointer
    // is used directly.
    float base(int id) { return engine->modulationTable().feedById(id)->base; }

    std::unique_ptr<PartEngineUnderTest> engine;
};

// ---- morph groups

TEST_F(VorlTest, MorphValuesFollowTheReferenceForATableOfAnglesDepthsAndPoints)
{
    MorphGroupSet& groups = *engine->morphGroups();
    ModOutput& selector = engine->groupA(SynthEngine::kSceneSelector);
    const auto lines = referenceLines("morph");
    // The exact count keeps the test from passing on an empty or shortened table, where the loop
    // below would check little or nothing.
    ASSERT_EQ(lines.size(), 264u);
    for (const std::string& line : lines) {
        std::istringstream in(line.substr(6));
        // b is the angle, d the depth and o the parameter's own value. The two expected numbers
        // belong to the parameter target and the source target in turn.
        float b, d, o, expected, expectedSource;
        float points[8];
        in >> b >> d >> o >> points[0] >> points[1] >> points[2] >> points[3] >> expected >> expectedSource;
        // fill takes four points per target, one target after the other. Both targets get the same
        // four here, so one line checks the two ways of writing a result.
        for (int k = 0; k < 4; ++k)
            points[4 + k] = points[k];
        const int32_t targets[2] = {18, MorphGroupSet::kSourceTarget};
        groups.clear();
        groups.fill(0, 0, 2, targets, points, &selector);
        groups.setGroupActive(0, 1);
        // The own value has to be in place before apply, since the result at a given depth depends
        // on it as well as on the points.
        engine->setParameter(18, 0, 0, o);
        groups.apply(0, b, d);
        EXPECT_NEAR(base(18), expected, 1e-6f) << line;
        // The source target has no feed: its result arrives in the value of the ModOutput whose
        // address was handed to fill.
        EXPECT_NEAR(selector.value, expectedSource, 1e-6f) << line;
    }
}

TEST_F(VorlTest, AngleThreeQuartersGivesTheFourthPointAndAPointBelowZeroTheOwnValue)
{
    MorphGroupSet& groups = *engine->morphGroups();
    groups.clear();
    const int32_t targets[3] = {18, 440, 24};
    // Four points per target in the order of the targets: 18 gets 0.1, 0.2, 0.3, 0.8, then 440 its
    // four, then 24 three times 0.9 and a -1. They stand at the angles 0, 0.25, 0.5 and 0.75.
    const float points[12] = {0.1f, 0.2f, 0.3f, 0.8f, 0.5f, 0.6f, 0.7f, 0.2f, 0.9f, 0.9f, 0.9f, -1.0f};
    groups.fill(1, 0, 3, targets, points, nullptr);
    groups.setGroupActive(1, 1);
    for (int id : targets)
        engine->setParameter(id, 0, 0, 0.4f);

    // The angle lies exactly on the fourth point and the depth is full, so the points replace the
    // own value 0.4 without any mixture.
    groups.apply(0, 0.75f, 1.0f);
    EXPECT_FLOAT_EQ(base(18), 0.8f);
    EXPECT_FLOAT_EQ(base(440), 0.2f);
    EXPECT_FLOAT_EQ(base(24), 0.4f); // -1 there: its own value

    // 0.875 is halfway from the fourth point to angle 1, which is the first point again: (0.8 +
    // 0.1) / 2 = 0.45. For target 24 the own value 0.4 takes the place of the -1 before blending,
    // so the result is 0.65 and not a mixture with -1.
    groups.apply(0, 0.875f, 1.0f);
    EXPECT_FLOAT_EQ(base(18), (0.8f + 0.1f) / 2.0f);
    EXPECT_FLOAT_EQ(base(440), (0.2f + 0.5f) / 2.0f);
    EXPECT_FLOAT_EQ(base(24), (0.4f + 0.9f) / 2.0f);

    // An inactive group moves only when forced, and then to its own values.
    groups.setGroupActive(1, 0);
    // The new own value does not move the base by itself, which stays at 0.45 from the apply
    // before. Being different from 0.45, it shows whether the next calls write anything.
    engine->setParameter(18, 0, 0, 0.3f);
    groups.apply(0, 0.25f, 1.0f);
    EXPECT_FLOAT_EQ(base(18), 0.45f);
    groups.apply(1, 0.25f, 1.0f);
    EXPECT_FLOAT_EQ(base(18), 0.3f);
}

TEST_F(VorlTest, FillKeepsWithinThirtyEntriesAndAppends)
{
    MorphGroupSet& groups = *engine->morphGroups();
    groups.clear();
    // Target i is 100 + i and its point k is 0.01 * i + 0.1 * k, so a target or value found in a
    // slot tells which input it came from.
    std::vector<int32_t> targets(40);
    std::vector<float> points(160);
    for (int i = 0; i < 40; ++i) {
        targets[i] = 100 + i;
        for (int k = 0; k < 4; ++k)
            points[4 * i + k] = 0.01f * i + 0.1f * k;
    }
    // Filling group 2 alone raises the group count to 3: the count follows the highest group in
    // use, even though groups 0 and 1 hold nothing.
    groups.fill(2, 0, 20, targets.data(), points.data(), nullptr);
    EXPECT_EQ(groups.entries[2], 20);
    EXPECT_EQ(groups.groupCount, 3);
    // With 1 as second argument the new entries go behind the 20 already there. Only ten of the
    // next 20 fit, so the last slot, 29, holds input 29: target 129 with the fourth point 0.29 +
    // 0.3.
    groups.fill(2, 1, 20, targets.data() + 20, points.data() + 80, nullptr);
    EXPECT_EQ(groups.entries[2], 30);
    EXPECT_EQ(groups.targets[2][29], 129);
    EXPECT_FLOAT_EQ(groups.values[3][2][29], 0.29f + 0.3f);
    EXPECT_EQ(groups.points[2], 4);
    groups.fill(4, 0, 1, targets.data(), points.data(), nullptr); // no fifth group
    EXPECT_EQ(groups.groupCount, 3);
}

TEST_F(VorlTest, ResetNumberLeavesOneSceneSelectorGroup)
{
    MorphGroupSet& groups = *engine->morphGroups();
    // Construction leaves the reset group too.
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass looks at the state after construction, the second at the state after four
        // groups were built and the reset number was used. Leftovers of the four groups would show
        // in the second.
        EXPECT_EQ(groups.groupCount, 1);
        EXPECT_EQ(groups.entries[0], 1);
        EXPECT_EQ(groups.active[0], 1);
        EXPECT_EQ(groups.targets[0][0], MorphGroupSet::kSourceTarget);
        // Compared by address: the group must write to the engine's own selector output, not to a
        // copy of it.
        EXPECT_EQ(groups.source, &engine->groupA(SynthEngine::kSceneSelector));
        const float expected[4] = {1.0f, 0.0f, 0.5f, 0.25f};
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(groups.values[k][0][0], expected[k]);
        // Any number other than the reset number would do here; it only has to leave four groups
        // behind for the reset to remove.
        engine->buildMorphGroups(1234, 1);
        EXPECT_EQ(groups.groupCount, 4);
        engine->buildMorphGroups(SynthEngine::kDiceResetNumber, 0);
    }
}

TEST_F(VorlTest, OtherNumbersBuildFourGroupsThatTheVariantChanges)
{
    MorphGroupSet& groups = *engine->morphGroups();
    ModOutput* wheel = &engine->controllerSources().outputs[ControllerSources::kWheel];
    // One row per combination of variant and oscillator setting. The fields hold what is expected
    // at entry 4 and entry 10 of group 0, entry 0 of group 1, entry 2 of group 2 and entry 0 of
    // group 3.
    struct Case {
        int variant;
        bool freeOscillator;
        int fifthTarget;
        float eleventh[4];
        float firstCutoff[4];
        int thirdRackTarget;
        float wheelPoints[4];
    };
    // The variants rework the points of variant 0. Variant 1 takes a quarter of the eleventh entry
    // (0.5 becomes 0.125), variant 2 turns the first cutoff points by one place, and variant 3
    // turns the eleventh entry's points the same way. Variant 7 has the points of variant 0, but
    // its fifth target is 2061 even without the free oscillator.
    const Case cases[] = {
        {0, false, 25, {0, 0.5f, 0.9f, 0.7f}, {0.9f, 0.01f, 0.02f, 0.5f}, 241, {1, 0, 0.5f, 0.25f}},
        {0, true, 2061, {0, 0.5f, 0.9f, 0.7f}, {0.9f, 0.01f, 0.02f, 0.5f}, 241, {1, 0, 0.5f, 0.25f}},
        {1, false, 2061, {0, 0.125f, 0.225f, 0.175f}, {0.7f, 0.25f, 0.02f, 0.5f}, 241, {1, 0, 0.5f, 0.25f}},
        {2, false, 22, {0, 0.5f, 0.9f, 0.7f}, {0.5f, 0.9f, 0.01f, 0.02f}, 241, {1, 0, 0.5f, 0.25f}},
        {2, true, 2061, {0, 0.5f, 0.9f, 0.7f}, {0.5f, 0.9f, 0.01f, 0.02f}, 241, {1, 0, 0.5f, 0.25f}},
        {3, false, 2061, {0.7f, 0, 0.5f, 0.9f}, {0.01f, 0.9f, 0.02f, 0.5f}, 259, {0.2f, 0.5f, 0.8f, 0.25f}},
        {7, false, 2061, {0, 0.5f, 0.9f, 0.7f}, {0.9f, 0.01f, 0.02f, 0.5f}, 241, {1, 0, 0.5f, 0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        // Set before the groups are built, because the build reads this parameter to choose the
        // fifth target: in variant 0 it turns 25 into 2061.
        engine->setParameter(7, 0, 0, c.freeOscillator ? indexToParameterValue(10000) : 0.0f);
        // The number stays the same for all cases, so differences come from the variant and the
        // oscillator setting alone.
        engine->buildMorphGroups(77, c.variant);
        EXPECT_EQ(groups.groupCount, 4);
        EXPECT_EQ(groups.entries[0], 12);
        EXPECT_EQ(groups.entries[1], 6);
        EXPECT_EQ(groups.entries[2], 8);
        // 13 entries: the wheel itself, one place in each of four modulation envelopes, and one in
        // each of eight LFOs.
        EXPECT_EQ(groups.entries[3], 13);
        EXPECT_EQ(groups.targets[0][0], 18);
        EXPECT_EQ(groups.targets[0][4], c.fifthTarget);
        EXPECT_EQ(groups.targets[0][11], 845);
        for (int k = 0; k < 4; ++k) {
            // values is indexed by point, then group, then entry, unlike the list given to fill,
            // where the four points of an entry lie side by side.
            EXPECT_FLOAT_EQ(groups.values[k][0][10], c.eleventh[k]);
            EXPECT_FLOAT_EQ(groups.values[k][1][0], c.firstCutoff[k]);
            EXPECT_FLOAT_EQ(groups.values[k][3][0], c.wheelPoints[k]);
            EXPECT_FLOAT_EQ(groups.values[k][3][11], 0.0f); // LFO 7
            EXPECT_FLOAT_EQ(groups.values[k][3][12], 0.0f); // LFO 8
        }
        // Three pairs, each with its second place 422 after the first, so both places of a pair
        // move together.
        const int group1[6] = {310, 732, 311, 733, 318, 740};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(groups.targets[1][i], group1[i]);
        EXPECT_EQ(groups.targets[2][2], c.thirdRackTarget);
        EXPECT_EQ(groups.targets[2][7], 680);
        EXPECT_FLOAT_EQ(groups.values[0][2][3], 0.9f);
        EXPECT_FLOAT_EQ(groups.values[0][2][7], 0.9f);
        EXPECT_EQ(groups.targets[3][0], MorphGroupSet::kSourceTarget);
        // The whole set has one source pointer. Building these groups moves it from the scene
        // selector to the wheel, and entry 0 of group 3 writes through it.
        EXPECT_EQ(groups.source, wheel);
        for (int e = 0; e < 4; ++e)
            EXPECT_EQ(groups.targets[3][1 + e], engine->modEnvelopeId(e) + 7);
        for (int l = 0; l < 8; ++l)
            EXPECT_EQ(groups.targets[3][5 + l], 2171 + 16 * l);
        EXPECT_FLOAT_EQ(groups.values[0][3][5], 0.9f);
        EXPECT_FLOAT_EQ(groups.values[0][3][6], 0.1f);
        EXPECT_FLOAT_EQ(groups.values[0][3][10], 0.1f);
    }
}

// ---- the recorder

TEST_F(VorlTest, RecordingsFinishAndCloseAsTheReferenceDoes)
{
    const auto blocks = referenceBlocks("path");
    ASSERT_EQ(blocks.size(), 9u);
    std::map<std::string, int> finishedAt; // index of the line that finished
    for (const auto& block : blocks) {
        std::istringstream head(block[0]);
        std::string word, name;
        int mode = 0;
        head >> word >> name >> mode;
        SCOPED_TRACE(name);
        // A recorder of its own for each path, so that no state or entry carries over from the
        // path before.
        MotionRecorder recorder;
        recorder.arm(mode);
        int finishedLine = -1;
        std::vector<float> xs, ys;
        int state = -1, length = -1, rough = -1;
        for (size_t i = 1; i < block.size(); ++i) {
            std::istringstream in(block[i]);
            in >> word;
            if (word == "ev") {
                int u, answer;
                float position, value;
                in >> u >> position >> value >> answer;
                const int got = recorder.recordValue(u, position, value);
                // Stops at the first difference: later answers depend on the state the recorder is
                // in, so they would only repeat the same error.
                ASSERT_EQ(got, answer) << block[i];
                // recordValue answers 3 when a value ends the recording. Only the first such line
                // is kept, as values may keep coming after the end.
                if (got == 3 && finishedLine < 0)
                    finishedLine = static_cast<int>(i);
            } else if (word == "check") {
                float position;
                int answer;
                in >> position >> answer;
                // A recording can also end without a new value, when time alone passes its end.
                // This call reports that with 1, where recordValue uses 3.
                const int got = recorder.checkFinished(position);
                ASSERT_EQ(got, answer) << block[i];
                if (got == 1 && finishedLine < 0)
                    finishedLine = static_cast<int>(i);
            } else if (word == "result") {
                in >> state >> length >> rough;
            } else if (word == "xy") {
                int index;
                float x, y;
                in >> index >> x >> y;
                xs.push_back(x);
                ys.push_back(y);
            }
        }
        EXPECT_EQ(recorder.state, state);
        const float* x = nullptr;
        const float* y = nullptr;
        int count = 0;
        float step = 0.0f;
        const int available = recorder.finishRecording(x, y, count, step);
        EXPECT_EQ(available, state == MotionRecorder::kFinished ? 1 : 0);
        // A path that has not finished offers no lists, so there is nothing more to compare. One
        // of the nine paths ends here, which is why finishedAt holds eight names at the end.
        if (!available)
            continue;
        EXPECT_EQ(count, length);
        EXPECT_EQ(recorder.roughClosing, rough);
        // One entry covers an eighth of a beat, so a loop of 32 entries lasts four beats.
        EXPECT_FLOAT_EQ(step, 0.125f);
        // Must hold before the loop, which reads both the recorder's lists and the expected ones
        // up to count.
        ASSERT_EQ(static_cast<int>(xs.size()), count);
        for (int i = 0; i < count; ++i) {
            ASSERT_NEAR(x[i], xs[i], 1e-6f) << "entry " << i;
            ASSERT_NEAR(y[i], ys[i], 1e-6f) << "entry " << i;
        }
        // Asking again gives the same lists: the path is closed once.
        int again = 0;
        recorder.finishRecording(x, y, again, step);
        EXPECT_EQ(again, count);
        finishedAt[name] = finishedLine;
        // The positions at which the recordings ended.
        std::istringstream end(block[finishedLine]);
        std::string kind;
        end >> kind;
        float position;
        // The two line kinds differ in layout: "ev" has the parameter in front of the position,
        // "check" has the position at once.
        if (kind == "ev") {
            int u;
            end >> u >> position;
        } else {
            end >> position;
        }
        if (name == "circle") // back within 0.05 after two beats: at once
            EXPECT_FLOAT_EQ(position, 12.0f);
        if (name == "drift") // never back: three beats after its start
            EXPECT_FLOAT_EQ(position, 6.0625f);
        if (name == "loop1") { // starts at the boundary 8, ends past 12
            EXPECT_FLOAT_EQ(recorder.startPosition, 8.0f);
            EXPECT_GT(position, 12.0f); // the first block past the loop
            // Going back a quarter of a beat from the finishing position must land on or before
            // 12, so the recorder did not let the end of the loop pass unnoticed.
            EXPECT_LE(position - 0.25f, 12.0f);
            EXPECT_EQ(count, 32);
        }
        // Two loops make 64 entries, but movement stops at entry 48. The remaining 15 entries
        // repeat the last values instead of staying unset.
        if (name == "loop2") { // the last values held to the end
            EXPECT_EQ(count, 64);
            for (int i = 49; i < 64; ++i) {
                EXPECT_FLOAT_EQ(x[i], x[48]);
                EXPECT_FLOAT_EQ(y[i], 0.25f);
            }
        }
    }
    EXPECT_EQ(finishedAt.size(), 8u);
}

TEST_F(VorlTest, ListsNeverGrowPastTheirCapacity)
{
    MotionRecorder recorder;
    // Kept to compare after the run: if the list had moved to a larger block, the address of its
    // first item would be different.
    const float* before = recorder.xValues.itemPtr(0);
    recorder.arm(40); // 40 loops of 32 entries: more than the lists hold
    // Positions run from 0 to 174.875, one entry apart. Loop recording waits for the boundary at
    // 4, so the end at 4 + 160 = 164 is reached, long after entry 1024 would have been passed.
    for (int i = 0; i < 1400; ++i) {
        const float position = 0.125f * static_cast<float>(i);
        recorder.recordValue(kAngle, position, 0.5f);
        recorder.recordValue(kRadius, position, 0.25f);
    }
    EXPECT_LE(recorder.lastXIndex, MotionRecorder::kLastIndex);
    EXPECT_EQ(recorder.xValues.count(), MotionRecorder::kListCapacity);
    EXPECT_EQ(recorder.xValues.itemPtr(0), before);
    // Finished past start + 160 beats, its lists full at 1024 entries.
    EXPECT_EQ(recorder.state, MotionRecorder::kFinished);
    EXPECT_FLOAT_EQ(recorder.startPosition, 4.0f);
    // The 40 loops would need 1280 entries; the length stops at the capacity while the recording
    // still ends at its proper time.
    EXPECT_EQ(recorder.recordedLength(), MotionRecorder::kListCapacity);
}

// ---- the engine's recording and conversion

// Records a quarter turn of the angle with the radius rising, 3 beats long,
// until it finishes (free mode).
void recordQuarterTurn(PartEngineUnderTest& engine)
{
    MotionRecorder& recorder = engine.recorder();
    // Steps of a sixteenth of a beat, two to an entry, for at most four beats. The limit ends the
    // loop even if the recorder never finishes; callers check the state themselves where it
    // matters.
    for (int i = 0; i <= 64 && recorder.state != MotionRecorder::kFinished; ++i) {
        const float t = 0.0625f * static_cast<float>(i);
        // The angle starts at 0.9 and gains 0.05 a beat, so it passes 1 and starts again near 0
        // after two beats. The conversion test needs that wrap inside the recording.
        recorder.recordValue(kAngle, 1.0f + t, std::fmod(0.9f + 0.05f * t, 1.0f));
        recorder.recordValue(kRadius, 1.0f + t, 0.2f + 0.1f * t);
    }
}

// The modulation rows start at place 1695 with seven places each: place 0 holds the source and
// place 1 the target. Both store the table index plus one, so 0 means none. Row 3, for example,
// begins at 1716.
int rowStep(PartEngineUnderTest& engine, int row, int place)
{
    return parameterValueToIndex(engine.getParameter(1695 + 7 * row + place));
}

TEST_F(VorlTest, ArmingClearsTheAxisRowsAndTheAnimatedSwitch)
{
    ModSourceTable& table = engine->modulationTable();
    // Row 3 is given a source and is routed to the angle, and the animated switch is turned on, so
    // each thing that arming has to undo is really there.
    engine->setParameter(1695 + 7 * 3, 0, 0, indexToParameterValue(5));
    engine->setParameter(1695 + 7 * 3 + 1, 0, 0, indexToParameterValue(table.findEntryById(kAngle) + 1));
    engine->setParameter(kAnimated, 0, 0, 1.0f);
    engine->armVorlRecording(0, 1);
    EXPECT_EQ(rowStep(*engine, 3, 0), 0);
    EXPECT_EQ(engine->getParameter(kAnimated), 0.0f);
    // The engine's mode is one higher than the number given to arm, leaving 0 free: arming with 0
    // reads 1 here, arming with 1 reads 2 below, while the recorder itself keeps the 1.
    EXPECT_EQ(engine->vorlRecordingMode(), 1);
    EXPECT_EQ(engine->recorder().state, MotionRecorder::kArmed);
    EXPECT_EQ(engine->getRecorderDisplayState(), 1);
    // In free mode the first value starts the recording at whatever position it arrives, so the
    // display goes from 1, armed, to 2, recording.
    engine->recorder().recordValue(kAngle, 2.0f, 0.5f);
    EXPECT_EQ(engine->getRecorderDisplayState(), 2);
    engine->armVorlRecording(1, 0);
    EXPECT_EQ(engine->recorder().recordValue(kAngle, 2.0f, 0.5f), 1); // waits for beat 4
    EXPECT_EQ(engine->getRecorderDisplayState(), 1);
    EXPECT_EQ(engine->vorlRecordingMode(), 2);
    EXPECT_EQ(engine->recorder().mode, 1);
}

// Keeps the "Record" indexes the engine reports, in order.
struct RecordReportsHeard : ParameterListener {
    // The listener receives parameter values; they are turned back into step indexes so that they
    // compare exactly.
    std::vector<int> indexes;
    float parameterChanged(int, intptr_t, float value) override
    {
        indexes.push_back(parameterValueToIndex(value));
        return value;
    }
};

TEST_F(VorlTest, TheRecorderReportsArmedBlinkRecordingAndPlayingAtEveryCallAndStopOnce)
{
    RecordReportsHeard heard;
    // The listener lives on this test's stack and the engine outlives it, so it has to be removed
    // again before the test ends.
    engine->addParameterListener(&heard, 2549, 0);
    engine->reportVorlRecorder(); // at rest from the start: nothing to tell
    EXPECT_TRUE(heard.indexes.empty());

    engine->armVorlRecording(0, 1);
    std::vector<int> perCall;
    // 64 calls cover the blink twice. The period is 32 calls, lit for the first 15: calls 0 to 14
    // give 1025, calls 15 to 31 give 1024, and call 32 is lit again.
    for (int call = 0; call < 64; ++call) {
        engine->reportVorlRecorder();
        perCall.push_back(engine->reportedVorlRecorder());
    }
    for (int call = 0; call < 64; ++call)
        EXPECT_EQ(perCall[call], call % 32 < 15 ? 1025 : 1024) << "call " << call;
    // The listener hears each call, including those that repeat the value before. Only the resting
    // state is not repeated.
    EXPECT_EQ(heard.indexes, perCall);

    heard.indexes.clear();
    engine->recorder().recordValue(kAngle, 2.0f, 0.5f); // the first value starts a free recording
    engine->reportVorlRecorder();
    engine->reportVorlRecorder();
    // Armed again: the blink starts from its lit phase.
    engine->armVorlRecording(0, 1);
    engine->reportVorlRecorder();
    // The values go straight to the recorder, so nothing is reported between the armed report
    // above and the playing one below.
    recordQuarterTurn(*engine);
    ASSERT_EQ(engine->recorder().state, MotionRecorder::kFinished);
    engine->convertVorlRecording(1); // the converted recording plays
    engine->reportVorlRecorder();
    engine->reportVorlRecorder();
    engine->convertVorlRecording(0); // discarded
    engine->reportVorlRecorder();
    engine->reportVorlRecorder();
    // Read in order: recording twice, armed again and lit, playing twice, then stop. The last two
    // calls both find the recorder at rest, yet only the first of them reports it.
    EXPECT_EQ(heard.indexes, (std::vector<int>{256, 256, 1025, 128, 128, 1}));
    engine->removeParameterListener(&heard, 2549);
}

TEST_F(VorlTest, StopEndsARecordingUnderWaySoThatItNeverFinishesLater)
{
    engine->setParameter(2549, 0, 0, indexToParameterValue(2)); // a free recording
    engine->recorder().recordValue(kAngle, 2.0f, 0.5f);
    ASSERT_EQ(engine->getRecorderDisplayState(), 2);
    // Index 1 of the same parameter is the stop. It takes the recorder to idle, not to finished,
    // so the values recorded so far are not offered for conversion.
    engine->setParameter(2549, 0, 0, indexToParameterValue(1));
    EXPECT_EQ(engine->recorder().state, MotionRecorder::kIdle);
    EXPECT_EQ(engine->getRecorderDisplayState(), 0);
    // The position lies far beyond the end a free recording could have. An idle recorder still
    // answers 0, so a stopped recording cannot come back as finished.
    EXPECT_EQ(engine->recorder().checkFinished(1000.0f), 0);
    EXPECT_FALSE(engine->isVorlAnimated());
}

TEST_F(VorlTest, AConvertedRecordingPlaysAsEnvelopesFiveAndSix)
{
    ModSourceTable& table = engine->modulationTable();
    // A row already on the radius: it is the one that carries envelope 6.
    engine->armVorlRecording(0, 1);
    // Set after arming, because arming takes the source away from rows that target an axis and
    // would leave this one free.
    engine->setParameter(1695 + 7 * 6, 0, 0, indexToParameterValue(2));
    engine->setParameter(1695 + 7 * 6 + 1, 0, 0, indexToParameterValue(table.findEntryById(kRadius) + 1));
    // Any source makes row 0 count as used, so the search for the angle's row has to go on to row
    // 1.
    engine->setParameter(1695 + 7 * 0, 0, 0, indexToParameterValue(3)); // row 0 in use
    recordQuarterTurn(*engine);
    ASSERT_EQ(engine->recorder().state, MotionRecorder::kFinished);
    EXPECT_EQ(engine->getRecorderDisplayState(), 0);
    // Runs 0 and 6 belong to the first converted envelope, 1 and 7 to the second. They start with
    // values the conversion does not write, so each write shows.
    for (int i : {0, 1, 6, 7}) {
        engine->runOfEight(i).base = 0.2f;
        engine->runOfEight(i).changed = 0;
    }
    // Bases other than 0 make it visible that the conversion clears them; otherwise the envelopes
    // would be added on top of the handle's last position.
    engine->runOfSeven(SynthEngine::kVorlAngle).base = 0.6f;
    engine->runOfSeven(SynthEngine::kVorlRadius).base = 0.3f;
    engine->runOfSeven(SynthEngine::kVorlAngle).changed = 0;

    engine->convertVorlRecording(1);

    const float* x = nullptr;
    const float* y = nullptr;
    int count = 0;
    float step = 0.0f;
    // The recorder still hands out its lists after the conversion, so the envelope shapes can be
    // compared with them entry by entry.
    ASSERT_EQ(engine->recorder().finishRecording(x, y, count, step), 1);
    EXPECT_EQ(engine->getParameter(kAnimated), 1.0f);
    EXPECT_TRUE(engine->isVorlAnimated());
    for (int axis = SynthEngine::kVorlAngle; axis <= SynthEngine::kVorlRadius; ++axis) {
        EXPECT_EQ(engine->runOfSeven(axis).base, 0.0f);
        EXPECT_EQ(engine->runOfSeven(axis).changed, 1);
    }
    struct Axis {
        int envelope, parameter, row;
        const float* values;
    };
    // Envelope indexes count from 0, so 4 and 5 are envelopes 5 and 6. The angle is expected in
    // row 1, the first one free, and the radius in row 6, which already targets it.
    const Axis axes[2] = {{4, kAngle, 1, x}, {5, kRadius, 6, y}};
    for (const Axis& a : axes) {
        SCOPED_TRACE(a.envelope);
        EXPECT_EQ(rowStep(*engine, a.row, 0), table.indexOfModulator(engine->getModEnvelopeSource(a.envelope)) + 1);
        EXPECT_EQ(rowStep(*engine, a.row, 1), table.findEntryById(a.parameter) + 1);
        EXPECT_EQ(engine->getParameter(1695 + 7 * a.row + 2), 0.0f);
        EXPECT_EQ(engine->getParameter(1695 + 7 * a.row + 3), 1.0f);
        EXPECT_EQ(engine->getParameter(a.parameter), 0.0f);
        const int pair = a.envelope - 4;
        EXPECT_EQ(engine->runOfEight(pair).base, 1.0f);
        EXPECT_EQ(engine->runOfEight(6 + pair).base, 0.5f);
        EXPECT_EQ(engine->runOfEight(6 + pair).changed, 1);
        const int first = engine->modEnvelopeId(a.envelope);
        // Index 1 follows from this setup, armed with (0, 1). The test below, which arms with (0,
        // 0), finds index 2 at the same place.
        EXPECT_EQ(parameterValueToIndex(engine->getParameter(first + 12)), 1);
        EXPECT_EQ(engine->getParameter(first + 1), 0.0f);
        EXPECT_EQ(engine->getParameter(first + 3), 1.0f);
        EXPECT_EQ(engine->getParameter(first + 7), 1.0f);
        EXPECT_EQ(engine->getParameter(first + 8), 0.5f);
        EXPECT_EQ(engine->getParameter(first + 11), 1.0f);
        // One point per entry, two more where the angle wraps, and the way
        // back to the first level.
        int wraps = 0;
        // A change of more than half the range between neighbours counts as a wrap: from 0.99 to
        // 0.02 the short way leads over the edge, not back through the middle.
        for (int i = 1; i < count; ++i)
            wraps += std::fabs(a.values[i] - a.values[i - 1]) > 0.5f ? 1 : 0;
        if (a.envelope == 4)
            EXPECT_GE(wraps, 1);
        const StoredEnvelope& shape = engine->modEnvelopeShape(a.envelope);
        // count() gives the stages, one less than the points. With 24 entries and one wrap the
        // angle would have 24 + 1 + 2 = 27 points and a count of 26. The radius does not turn, so
        // it gets no edge points.
        EXPECT_EQ(shape.count() + 1, count + 1 + (a.envelope == 4 ? 2 * wraps : 0));
        EXPECT_FLOAT_EQ(shape.getLevel(0), a.values[0]);
        EXPECT_FLOAT_EQ(shape.getLevel(shape.count()), a.values[0]);
        // p walks the envelope's points and i the recorded entries; after each wrap p is two
        // further ahead.
        int p = 0;
        for (int i = 0; i < count; ++i) {
            if (a.envelope == 4 && i > 0 && std::fabs(a.values[i] - a.values[i - 1]) > 0.5f) {
                EXPECT_FLOAT_EQ(shape.getLevel(p), 1.0f);     // up to the edge
                EXPECT_FLOAT_EQ(shape.getLevel(p + 1), 0.0f); // on from the other one
                // Both edge points share one time, so the level jumps from 1 to 0 at once and does
                // not sweep through the whole circle.
                EXPECT_FLOAT_EQ(shape.getTime(p), shape.getTime(p + 1));
                p += 2;
            }
            ASSERT_FLOAT_EQ(shape.getLevel(p), a.values[i]) << i;
            // Times are stored in hundredths of the beat count: entry 8 at a step of 0.125 is beat
            // 1 and is stored as 0.01.
            EXPECT_FLOAT_EQ(shape.getTime(p), i * step / 100.0f);
            ++p;
        }
        // The generator plays the recorded shape.
        EXPECT_EQ(engine->modEnvelopeGenerator(a.envelope)->envelope().count(), shape.count());
    }
    // Row 0 kept its source; the angle went to the first free row.
    EXPECT_EQ(rowStep(*engine, 0, 0), 3);
}

TEST_F(VorlTest, AnAxisWithoutAFreeRowIsSkipped)
{
    ModSourceTable& table = engine->modulationTable();
    // A source in each of the 48 rows leaves no free one for either axis.
    for (int r = 0; r < 48; ++r)
        engine->setParameter(1695 + 7 * r, 0, 0, indexToParameterValue(1));
    // The last row routes to the radius; arming takes its source away, so it
    // is set again afterwards.
    engine->armVorlRecording(0, 0);
    engine->setParameter(1695 + 7 * 47, 0, 0, indexToParameterValue(1));
    engine->setParameter(1695 + 7 * 47 + 1, 0, 0, indexToParameterValue(table.findEntryById(kRadius) + 1));
    const int angleFirst = engine->modEnvelopeId(4);
    // The old value is the proof of skipping: a converted envelope has this place rewritten, as
    // the check on envelope 6 below shows.
    const float modeBefore = engine->getParameter(angleFirst + 12);
    recordQuarterTurn(*engine);
    engine->convertVorlRecording(1);
    EXPECT_EQ(engine->getParameter(angleFirst + 12), modeBefore); // skipped
    EXPECT_EQ(parameterValueToIndex(engine->getParameter(engine->modEnvelopeId(5) + 12)), 2);
    EXPECT_EQ(rowStep(*engine, 47, 0), table.indexOfModulator(engine->getModEnvelopeSource(5)) + 1);
    // One converted axis is enough to leave the animated switch on.
    EXPECT_EQ(engine->getParameter(kAnimated), 1.0f);

    // With no row at all, nothing is converted and the switch goes off.
    PartEngineUnderTest full;
    for (int r = 0; r < 48; ++r)
        full.setParameter(1695 + 7 * r, 0, 0, indexToParameterValue(1));
    full.armVorlRecording(0, 0);
    // Filled a second time because arming releases rows that target an axis; only now is it
    // certain that no row is free.
    for (int r = 0; r < 48; ++r)
        full.setParameter(1695 + 7 * r, 0, 0, indexToParameterValue(1));
    recordQuarterTurn(full);
    // Turned on by hand, so that the 0 after the conversion is a real change and not just the
    // starting state.
    full.setParameter(kAnimated, 0, 0, 1.0f);
    full.convertVorlRecording(1);
    EXPECT_EQ(full.getParameter(kAnimated), 0.0f);
}

TEST_F(VorlTest, DiscardingARecordingReleasesTheAxisRows)
{
    ModSourceTable& table = engine->modulationTable();
    engine->setParameter(1695 + 7 * 9, 0, 0, indexToParameterValue(4));
    engine->setParameter(1695 + 7 * 9 + 1, 0, 0, indexToParameterValue(table.findEntryById(kAngle) + 1));
    engine->setParameter(kAnimated, 0, 0, 1.0f);
    // The argument 0 discards. Nothing was recorded in this test, so the rows and the switch are
    // released whether or not a recording exists.
    engine->convertVorlRecording(0);
    EXPECT_EQ(rowStep(*engine, 9, 0), 0);
    EXPECT_EQ(engine->getParameter(kAnimated), 0.0f);
    EXPECT_FALSE(engine->isVorlAnimated());
}

TEST_F(VorlTest, UpdateMovesTheGroupsOnlyWhileThePlaybackCounterRuns)
{
    MorphGroupSet& groups = *engine->morphGroups();
    groups.clear();
    const int32_t target = 18;
    // Points at the angles 0, 0.25, 0.5 and 0.75; the expected values below are read from them,
    // with the radius at full depth.
    const float points[4] = {0.0f, 1.0f, 0.5f, 0.25f};
    groups.fill(0, 0, 1, &target, points, nullptr);
    groups.setGroupActive(0, 1);
    engine->setParameter(18, 0, 0, 0.5f);
    engine->setParameter(2538, 0, 0, 1.0f);
    ModSource& angle = engine->runOfSeven(SynthEngine::kVorlAngle);
    ModSource& radius = engine->runOfSeven(SynthEngine::kVorlRadius);
    angle.base = 0.125f;
    radius.base = 1.0f;
    // 0.9 is none of the results expected below. It is written again before each call that should
    // do nothing, so any write by the update shows up.
    engine->modulationTable().feedById(18)->base = 0.9f;

    engine->updateVorl(0); // counter 0: nothing
    EXPECT_FLOAT_EQ(base(18), 0.9f);

    engine->setVorlPlaybackCounter(-1); // first block: forced, counter 0 after
    // Angle 0.125 is halfway between the first two points, 0.0 and 1.0, which gives 0.5. The
    // handle had not moved since the last call, so without the forcing nothing would be written.
    engine->updateVorl(0);
    EXPECT_EQ(engine->vorlPlaybackCounter(), 0);
    EXPECT_FLOAT_EQ(base(18), 0.5f);

    engine->setVorlPlaybackCounter(1);
    // The effective angle is base plus modulation, 0.125 + 0.125 = 0.25, exactly on the second
    // point.
    angle.globalSum = 0.125f; // the modulation moves the angle to 0.25
    engine->updateVorl(0);
    EXPECT_FLOAT_EQ(base(18), 1.0f);
    engine->modulationTable().feedById(18)->base = 0.9f;
    engine->updateVorl(0); // nothing moved
    EXPECT_FLOAT_EQ(base(18), 0.9f);
    engine->updateVorl(1); // forced
    EXPECT_FLOAT_EQ(base(18), 1.0f);
    // 0.125 + 2.0 is limited to 1 and not wrapped to 0.125, which would have given 0.5.
    angle.globalSum = 2.0f; // clamped at 1: the first point again
    engine->updateVorl(0);
    EXPECT_FLOAT_EQ(base(18), 0.0f);

    // Animated: the axes' own values go back to 0 and only the recording
    // (the modulation) moves them.
    engine->setParameter(kAnimated, 0, 0, 1.0f);
    angle.globalSum = 0.25f;
    // Cleared first, so that the 1 checked below can only come from this update.
    radius.changed = 0;
    engine->updateVorl(0);
    EXPECT_EQ(angle.base, 0.0f);
    EXPECT_EQ(radius.base, 0.0f);
    EXPECT_EQ(radius.changed, 1);
}

TEST_F(VorlTest, TheVorlSwitchRunsThePlaybackAndItsSwitchOffPutsTheSoundBackOnce)
{
    constexpr int kVorlOn = 2546;
    engine->setParameter(kVorlOn, 0, 0, 1.0f);
    // The activity count, not the parameter, is what keeps the playback going; it has to be up
    // before the updates below mean anything.
    ASSERT_EQ(engine->vorlActivityCount(), 1);
    // The switch-on dice built its own groups; one known group replaces them.
    MorphGroupSet& groups = *engine->morphGroups();
    // Without this the expected values would depend on the groups built by the dice at switch-on.
    groups.clear();
    const int32_t target = 18;
    const float points[4] = {0.0f, 1.0f, 0.5f, 0.25f};
    groups.fill(0, 0, 1, &target, points, nullptr);
    groups.setGroupActive(0, 1);
    engine->setParameter(18, 0, 0, 0.5f);
    engine->setParameter(2538, 0, 0, 1.0f);
    engine->runOfSeven(SynthEngine::kVorlAngle).base = 0.25f;
    engine->runOfSeven(SynthEngine::kVorlRadius).base = 1.0f;

    engine->updateVorl(0);
    // While the switch is on, the update raises the counter by itself; the test above had to set
    // it by hand.
    EXPECT_EQ(engine->vorlPlaybackCounter(), 1);
    EXPECT_FLOAT_EQ(base(18), 1.0f);

    // Off again (this part has no voice pool, so the count goes straight to 0):
    // the handle moves nothing any more.
    engine->setParameter(kVorlOn, 0, 0, 0.0f);
    EXPECT_EQ(engine->vorlActivityCount(), 0);
    // Angle 0.5 would give 0.5 if the groups still moved, so the untouched 0.9 shows that they do
    // not.
    engine->runOfSeven(SynthEngine::kVorlAngle).base = 0.5f;
    engine->modulationTable().feedById(18)->base = 0.9f;
    engine->updateVorl(0);
    EXPECT_EQ(engine->vorlPlaybackCounter(), 0);
    EXPECT_FLOAT_EQ(base(18), 0.9f);

    // A converted recording plays on without the switch: only its modulation
    // moves the axes.
    engine->setParameter(kAnimated, 0, 0, 1.0f);
    engine->runOfSeven(SynthEngine::kVorlAngle).globalSum = 0.0f; // the first point
    // The base of 1.0 set earlier no longer counts once the axes are animated, so full depth has
    // to come from the modulation.
    engine->runOfSeven(SynthEngine::kVorlRadius).globalSum = 1.0f;
    engine->updateVorl(0);
    EXPECT_EQ(engine->vorlPlaybackCounter(), 1);
    EXPECT_FLOAT_EQ(base(18), 0.0f);
}

// ---- the dice

TEST_F(VorlTest, DiceChangesThePlacesItsNumberSelects)
{
    const auto blocks = referenceBlocks("dice");
    ASSERT_EQ(blocks.size(), 11u);
    for (const auto& block : blocks) {
        SCOPED_TRACE(block[0]);
        std::istringstream head(block[0]);
        std::string word;
        int a, variant;
        head >> word >> a >> variant;
        // An engine for each block, so that parameters and listed places of one dice do not enter
        // the comparison for the next.
        PartEngineUnderTest e;
        // A dice varies parameters only while the controller plays or is animated; with the
        // counter at 0 every comparison below would fail.
        e.setVorlPlaybackCounter(1);
        std::map<int, float> expected;
        std::vector<int> listed;
        for (size_t i = 1; i < block.size(); ++i) {
            std::istringstream in(block[i]);
            in >> word;
            int place;
            std::string value;
            if (word == "init") {
                in >> place >> value;
                e.setParameter(place, 0, 0, stepOrNumber(value));
            } else if (word == "expect") {
                in >> place >> value;
                expected[place] = stepOrNumber(value);
            } else if (word == "list") {
                while (in >> place)
                    listed.push_back(place);
            }
        }
        // Taken after the "init" lines and before the dice, so the difference between the two
        // readings is the work of the dice alone.
        std::vector<float> before(PartLayout::kParameterCount);
        for (int p = 0; p < PartLayout::kParameterCount; ++p)
            before[p] = e.getParameter(p);

        EXPECT_EQ(e.diceVariation(a, 1), a);

        // Goes over the whole layout, not just the expected places: a place the reference does not
        // name must have kept its value.
        for (int p = 0; p < PartLayout::kParameterCount; ++p) {
            const auto it = expected.find(p);
            const float want = it != expected.end() ? it->second : before[p];
            EXPECT_NEAR(e.getParameter(p), want, 1e-6f) << "place " << p;
        }
        // Order matters as well as content: the places are compared one by one in the order in
        // which the dice listed them.
        ASSERT_EQ(e.variationCount(), static_cast<int>(listed.size()));
        for (size_t i = 0; i < listed.size(); ++i)
            EXPECT_EQ(e.variationPlace(static_cast<int>(i)), listed[i]);
        EXPECT_EQ(e.morphGroups()->groupCount, 4);
        for (int g = 0; g < 4; ++g)
            EXPECT_EQ(e.morphGroups()->active[g], 1);
        EXPECT_EQ(e.morphGroups()->targets[2][2], variant == 3 ? 259 : 241);

        // The next dice sets the listed places back to 0.0.
        e.diceVariation(SynthEngine::kDiceResetNumber, 1);
        for (int place : listed)
            EXPECT_EQ(e.getParameter(place), 0.0f) << place;
        EXPECT_EQ(e.variationCount(), 0);
    }
}

TEST_F(VorlTest, ResetDiceBuildsOnlyTheResetGroupAndChangesNothing)
{
    // The counter runs, so a dice would be allowed to vary here. That nothing changes is due to
    // the reset number alone.
    engine->setVorlPlaybackCounter(1);
    std::vector<float> before(PartLayout::kParameterCount);
    for (int p = 0; p < PartLayout::kParameterCount; ++p)
        before[p] = engine->getParameter(p);
    EXPECT_EQ(engine->diceVariation(SynthEngine::kDiceResetNumber, 1), SynthEngine::kDiceResetNumber);
    for (int p = 0; p < PartLayout::kParameterCount; ++p)
        ASSERT_EQ(engine->getParameter(p), before[p]) << p;
    EXPECT_EQ(engine->variationCount(), 0);
    EXPECT_EQ(engine->morphGroups()->groupCount, 1);
    EXPECT_EQ(engine->morphGroups()->targets[0][0], MorphGroupSet::kSourceTarget);
    EXPECT_EQ(engine->vorlPlaybackDone(), 1);
}

TEST_F(VorlTest, DiceOnlyVariesWhileTheControllerPlaysOrIsAnimated)
{
    engine->setVorlPlaybackCounter(0);
    // The number comes back unchanged even though the dice did nothing: neither the parameter nor
    // the groups have moved.
    EXPECT_EQ(engine->diceVariation(4, 1), 4);
    EXPECT_EQ(engine->getParameter(kLayer2WaveshaperAct), 0.0f);
    EXPECT_EQ(engine->morphGroups()->groupCount, 1);
    engine->setParameter(kAnimated, 0, 0, 1.0f);
    // Being animated is not enough on its own; the second argument must be set too, as the pair of
    // calls here shows.
    engine->diceVariation(4, 0); // apply clear
    EXPECT_EQ(engine->getParameter(kLayer2WaveshaperAct), 0.0f);
    engine->diceVariation(4, 1);
    EXPECT_EQ(engine->getParameter(kLayer2WaveshaperAct), 1.0f);
    EXPECT_EQ(parameterValueToIndex(engine->getParameter(kLayer2WaveshaperAct + 1)), 12);
    // A dice that does not move it still sets the listed place back.
    engine->setVorlPlaybackCounter(0);
    // Both conditions are off again, so this dice may only clean up: the place it turned on before
    // goes back to 0.
    engine->setParameter(kAnimated, 0, 0, 0.0f);
    engine->diceVariation(4, 1);
    EXPECT_EQ(engine->getParameter(kLayer2WaveshaperAct), 0.0f);
    // A drawn number stays within 13 bits.
    engine->setVorlPlaybackCounter(1);
    for (int i = 0; i < 20; ++i) {
        // Number 0 asks the engine to draw one itself, so the result is not known and only its
        // range, 0 to 8191, can be checked.
        const int drawn = engine->diceVariation(0, 1);
        EXPECT_GE(drawn, 0);
        EXPECT_LT(drawn, 8192);
    }
}

TEST_F(VorlTest, AFourthSlotThatHoldsAnEffectKeepsItThroughEveryDice)
{
    engine->setVorlPlaybackCounter(1);
    // Place 256 holds the effect of the fourth slot and place 262 one of its values. Step 16 marks
    // the slot as taken before the first dice is thrown.
    const float held = indexToParameterValue(16);
    engine->setParameter(7 + 249, 0, 0, held);
    engine->setParameter(7 + 251 + 4, 0, 0, 0.33f);
    // Stepping by 41 tries 200 numbers spread over the 13 bits. As 41 is odd, the low bits change
    // from one number to the next; the first, 0, is a drawn one.
    for (int a = 0; a < 8192; a += 41) {
        engine->diceVariation(a, 1);
        // Compared exactly: the places must not be written at all, not even with a value that is
        // nearly the same.
        ASSERT_EQ(engine->getParameter(7 + 249), held) << a;
        ASSERT_EQ(engine->getParameter(7 + 251 + 4), 0.33f) << a;
    }
}

// ---- envelope descriptions

TEST_F(VorlTest, EnvelopeOfAGroupCopiesShapesOrBuildsEightStagesFromItsParameters)
{
    // The same object receives envelopes of 5, 6 and 8 stages in turn, so each call must also
    // replace the stage count left by the one before.
    StoredEnvelope out(8);
    // A modulation envelope's shape, also for envelopes 5 and 6.
    for (int g : {0, 5}) {
        StoredEnvelope& shape = engine->modEnvelopeShape(g);
        shape.resetToDefault(5);
        // A level that depends on the group, 0.125 for group 0 and 0.625 for group 5, shows that
        // the right shape was copied.
        shape.setLevel(2, 0.125f + 0.1f * g);
        engine->getEnvelopeForGroup(out, engine->modEnvelopeId(g), 0, 0, 120.0f, 1.0f);
        EXPECT_EQ(out.count(), 5);
        EXPECT_FLOAT_EQ(out.getLevel(2), 0.125f + 0.1f * g);
    }
    // A layer's amplitude envelope.
    engine->layer(1)->layerEnvelope.resetToDefault(6);
    engine->layer(1)->layerEnvelope.setLevel(3, 0.3f);
    // 595 selects the amplitude envelope of layer(1); its stored shape is copied, so no parameters
    // have to be set for it.
    engine->getEnvelopeForGroup(out, 595, 0, 0, 120.0f, 1.0f);
    EXPECT_EQ(out.count(), 6);
    EXPECT_FLOAT_EQ(out.getLevel(3), 0.3f);

    // Any other group: nine levels times the scale, eight times from
    // tempo-relative values (value x 100 beats), shapes from place 18 on.
    const int first = 1000;
    const float levels[9] = {0.0f, 0.9f, 0.5f, 0.6f, 0.2f, 1.0f, 0.4f, 0.3f, 0.1f};
    const float times[8] = {0.01f, 0.02f, 0.005f, 0.0f, 0.04f, 0.01f, 0.03f, 0.015f};
    // Levels and times alternate: levels at 1000, 1002 up to 1016, times at 1001 up to 1015, and
    // the shapes follow at 1018 to 1025.
    for (int i = 0; i < 9; ++i)
        engine->setParameter(first + 2 * i, 0, 0, levels[i]);
    for (int i = 0; i < 8; ++i) {
        engine->setParameter(first + 2 * i + 1, 0, 0, times[i]);
        engine->setParameter(first + 18 + i, 0, 0, indexToParameterValue(i % 3));
    }
    engine->getEnvelopeForGroup(out, first, 0, 0, 90.0f, 0.5f);
    ASSERT_EQ(out.count(), 8);
    // The stored times are fractions of the whole, so the sum, 0.13 here, is needed first. Point 2
    // comes after 0.01 + 0.02 and lies at 0.03 / 0.13, about 0.23. The stage with time 0 puts
    // points 3 and 4 at the same place.
    float total = 0.0f;
    for (float t : times)
        total += t;
    float elapsed = 0.0f;
    for (int i = 0; i < 9; ++i) {
        EXPECT_FLOAT_EQ(out.getLevel(i), levels[i] * 0.5f) << i;
        EXPECT_NEAR(out.getTime(i), elapsed / total, 1e-6f) << i;
        // Nine points bound eight stages, so the last point has no length and no shape. The first
        // stage, at 90 beats a minute: 0.01 is one beat, 666.7 ms, or 29400 samples.
        if (i < 8) {
            // 44100 Hz while the engine has no rate.
            EXPECT_NEAR(out.getLength(i), times[i] * 100.0f * 60000.0f / 90.0f * 44.1f, 1.0f) << i;
            EXPECT_EQ(out.getShape(i), i % 3);
            elapsed += times[i];
        }
    }
}

// ---- the audio thread

TEST_F(VorlTest, UpdateAndConversionDoNotAllocate)
{
    engine->buildMorphGroups(1234, 0);
    engine->setVorlPlaybackCounter(1);
    engine->setParameter(2538, 0, 0, 1.0f);
    engine->armVorlRecording(0, 1);
    MotionRecorder& recorder = engine->recorder();
    // Created after the groups are built and the recorder is armed, so that it counts only what
    // runs per block and the conversion.
    AllocationCounter counter;
    // 200 blocks make 12.5 beats, well past the end of a free recording, so the loop covers armed,
    // recording and finished states.
    for (int block = 0; block < 200; ++block) {
        const float t = 0.0625f * block;
        engine->runOfSeven(SynthEngine::kVorlAngle).base = std::fmod(0.3f + 0.11f * t, 1.0f);
        engine->runOfSeven(SynthEngine::kVorlRadius).base = 0.5f;
        recorder.recordValue(kAngle, t, std::fmod(0.3f + 0.11f * t, 1.0f));
        recorder.recordValue(kRadius, t, 0.5f);
        // Every third update is forced, so both ways through the update are covered.
        engine->updateVorl(block % 3 == 0);
    }
    ASSERT_EQ(recorder.state, MotionRecorder::kFinished);
    engine->convertVorlRecording(1);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(counter.heapAllocations(), 0u);
    EXPECT_TRUE(engine->isVorlAnimated());
}

TEST_F(VorlTest, AFullRecordingThatWrapsAtEveryEntryConvertsWithoutAllocating)
{
    // 32 loops of 32 entries, the angle crossing 0 between every two.
    engine->armVorlRecording(32, 1);
    MotionRecorder& recorder = engine->recorder();
    for (int i = 0; i <= 1100 && recorder.state != MotionRecorder::kFinished; ++i) {
        // Starts on the boundary at 4, so that recording begins with the first value, and moves on
        // by exactly one entry each time.
        const float position = 4.0f + 0.125f * static_cast<float>(i);
        AllocationCounter counter;
        // Neighbours differ by 0.9, more than half the range, so each step from one entry to the
        // next counts as a wrap. That asks for far more edge points than the envelope has room
        // for.
        recorder.recordValue(kAngle, position, i % 2 ? 0.95f : 0.05f);
        recorder.recordValue(kRadius, position, 0.5f);
        ASSERT_EQ(counter.heapAllocations(), 0u);
    }
    // The lists must be full, or the conversion below would not be tried at its largest size.
    ASSERT_EQ(recorder.recordedLength(), MotionRecorder::kListCapacity);
    AllocationCounter counter;
    engine->convertVorlRecording(1);
    EXPECT_EQ(counter.heapAllocations(), 0u);
    // Every entry, the closing point, and the edge points of the wraps that
    // have room (the rest go on without them).
    const StoredEnvelope& shape = engine->modEnvelopeShape(4);
    EXPECT_GT(shape.count() + 1, MotionRecorder::kListCapacity + 1);
    // At most 128 wraps get their two edge points. With 1024 entries and the closing point that
    // limits the shape to 1025 + 256 = 1281 points.
    EXPECT_LE(shape.count() + 1, MotionRecorder::kListCapacity + 1 + 2 * 128);
    // The closing point goes back to the first recorded level even though room for edge points ran
    // out before it.
    EXPECT_FLOAT_EQ(shape.getLevel(shape.count()), 0.05f);
    // The radius stays at 0.5 and never wraps, so its envelope has exactly one point per entry and
    // the closing one.
    EXPECT_EQ(engine->modEnvelopeShape(5).count() + 1, MotionRecorder::kListCapacity + 1);
}

} // namespace
