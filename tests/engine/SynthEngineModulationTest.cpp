/*
 * Exercises the engine's modulation matrix: finding a free row and a free source for a target,
 * describing and clearing routings, and announcing them to listeners. A row is seven consecutive
 * parameters, of which the first holds the source and the second the target, each as a step where
 * 0 means none and n means list position n - 1. The tests mostly route through assignModulation or
 * write the two steps directly, then read the parameters back and compare them with positions
 * looked up in the ModSourceTable. Routings pile up within one test, so the expected row numbers
 * depend on the calls made before.
 */
#include "ControllerSources.h"
#include "ImpulseIndex.h"
#include "EngineObservers.h"
#include "ModSourceTable.h"
#include "PartEngineUnderTest.h"
#include "PartLfo.h"
#include "StoredEnvelope.h"
#include "StringList.h"
#include "SynthLayer.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The matrix covers 1695 to 1695 + 7 * 48 - 1 = 2030, so 2031 is the first parameter behind it.
constexpr int kMatrixFirst = 1695;
constexpr int kRows = 48;
// LFO k has its parameters from 2169 + 16 * k on; the second LFO therefore starts at 2185.
constexpr int kLfoFirst = 2169;

// Turns the stored 0..1 value back into its step. The result is one more than the list position,
// and 0 for an empty place.
int rowSourceStep(SynthEngine& engine, int r)
{
    return parameterValueToIndex(engine.getParameterValue(kMatrixFirst + 7 * r));
}

int rowTargetStep(SynthEngine& engine, int r)
{
    return parameterValueToIndex(engine.getParameterValue(kMatrixFirst + 7 * r + 1));
}

int positionOf(SynthEngine& engine, const ModOutput& source)
{
    // The lookup is also made the other way round, so a source that is not in the table fails here
    // and not later as a puzzling step number.
    const int position = engine.modulationTable().indexOfModulator(&source);
    EXPECT_EQ(engine.modulationTable().modulatorAt(position), &source);
    return position;
}

int entryOf(SynthEngine& engine, int id)
{
    // The callers take a result below 0 to mean that the id is not registered as a target.
    return engine.modulationTable().findEntryById(id);
}

// Fills row r as the editor would have: source step, target step.
void writeRow(SynthEngine& engine, int r, int sourcePosition, int targetId)
{
    // Both steps are written one higher than the list index, because step 0 is kept for an empty
    // place.
    engine.setParameter(kMatrixFirst + 7 * r, 0, 0, indexToParameterValue(sourcePosition + 1));
    engine.setParameter(kMatrixFirst + 7 * r + 1, 0, 0, indexToParameterValue(entryOf(engine, targetId) + 1));
}

// Records what passes through the value hooks. It hands the value back unchanged, so listening
// does not alter what the engine stores.
class CountingHook : public ValueHook {
public:
    float hookValue(int index, RhEngine*, float value) override
    {
        calls.emplace_back(index, value);
        return value;
    }
    std::vector<std::pair<int, float>> calls;
};

// Collects routing announcements as pairs of added and removed parameter; -1 fills the side that
// does not apply.
class RoutingRecorder : public ParameterListener {
public:
    float parameterChanged(int, intptr_t, float value) override { return value; }
    void routingChanged(int added, int removed) override { routings.emplace_back(added, removed); }
    std::vector<std::pair<int, int>> routings;
};

} // namespace

TEST(SynthEngineModulation, RowsAndParametersMapOntoEachOther)
{
    PartEngineUnderTest engine;
    // The row is (parameter - 1695) / 7 held within 0..47: 1708 gives 13 / 7 = 1 and 2024 gives
    // 329 / 7 = 47. Parameters on either side of the matrix fall to the nearest end, so a caller
    // that must not touch them has to check the range itself.
    const std::pair<int, int> rows[] = {{1695, 0}, {1701, 0}, {1702, 1}, {2030, 47}, {2031, 47}, {100, 0},
                                        {1688, 0}, {1689, 0}, {1694, 0}, {1708, 1}, {1709, 2}, {2024, 47},
                                        {5000, 47}, {-4, 0}};
    for (const auto& c : rows)
        EXPECT_EQ(engine.modRowOfParameter(c.first), c.second) << c.first;
    // The way back gives the first parameter of the row, 1695 + 7 * row, with the row limited
    // first: 60 is treated as 47 and yields 2024.
    const std::pair<int, int> firsts[] = {{-5, 1695}, {0, 1695}, {1, 1702}, {46, 2017}, {47, 2024}, {60, 2024}};
    for (const auto& c : firsts)
        EXPECT_EQ(engine.parameterOfModRow(c.first), c.second) << c.first;

    int first = 0, second = 0;
    // -1000 and -999 are not parameters but stand for fixed pairs, one per layer: 308 + 422 = 730,
    // the same distance as between the layers' other parameters here. An ordinary parameter such
    // as 500 gives the ones two and three places on.
    EXPECT_EQ(engine.getControllerParameterPair(-1000, first, second), 1);
    EXPECT_EQ(first, 308);
    EXPECT_EQ(second, 309);
    EXPECT_EQ(engine.getControllerParameterPair(-999, first, second), 1);
    EXPECT_EQ(first, 730);
    EXPECT_EQ(second, 731);
    EXPECT_EQ(engine.getControllerParameterPair(500, first, second), 1);
    EXPECT_EQ(first, 502);
    EXPECT_EQ(second, 503);
}

TEST(SynthEngineModulation, AnUnroutedTargetReportsNoRoutingAndDisabledTargetsAreNoTargets)
{
    PartEngineUnderTest engine;
    // Both start at 7, a value no answer uses, so a flag that is left unwritten is noticed.
    int isTarget = 7, isModulated = 7;
    // Registered but disabled: its value, but no target.
    engine.modulationTable().feedById(2536)->base = 0.375f;
    EXPECT_EQ(engine.getModulationInfo(2536, isTarget, isModulated), 0.375f);
    EXPECT_EQ(isTarget, 0);
    EXPECT_EQ(isModulated, 0);
    EXPECT_EQ(engine.getModulationInfo(3, isTarget, isModulated), 0.0f); // not registered
    EXPECT_EQ(isTarget, 0);

    // Registered and routable: its modulated value, limited to 0..1.
    ModSource& pan = *engine.modulationTable().feedById(440);
    pan.base = 0.25f;
    pan.globalSum = 0.5f;
    // Base and sum are added, 0.25 + 0.5 = 0.75, and the later 0.25 + 2.0 is cut to 1. The sum was
    // written straight into the feed without a matrix row, hence isModulated stays 0.
    EXPECT_FLOAT_EQ(engine.getModulationInfo(440, isTarget, isModulated), 0.75f);
    EXPECT_EQ(isTarget, 1);
    EXPECT_EQ(isModulated, 0);
    pan.globalSum = 2.0f;
    EXPECT_FLOAT_EQ(engine.getModulationInfo(440, isTarget, isModulated), 1.0f);

    int kind = 0, sourceFirst = 0, rowFirst = -77, count = 9;
    // Without a routing the call still fills in kind 11, the first LFO parameter and a count of 0,
    // but leaves rowFirst as it was. The caller must go by the return value before using the row.
    EXPECT_EQ(engine.describeTargetModulation(440, kind, sourceFirst, rowFirst, 0, count, nullptr), 0);
    EXPECT_EQ(kind, 11);
    EXPECT_EQ(sourceFirst, kLfoFirst);
    EXPECT_EQ(rowFirst, -77);
    EXPECT_EQ(count, 0);
}

TEST(SynthEngineModulation, AssignedRowsAreDescribedWithTheirSourceKind)
{
    PartEngineUnderTest engine;
    // A modulation envelope with four points is reported as kind 211 and not 1. Shape 2 belongs to
    // the third envelope, which the last case reaches.
    engine.modEnvelopeShape(2).setPointCount(4);
    ControllerSources& controllers = engine.controllerSources();
    struct Case {
        int kind;           // given to assignModulation
        const ModOutput* source;
        int reported;       // by describeTargetModulation
        int sourceFirst;
    };
    const int env1 = engine.modEnvelopeBaseParameter(0);
    // The order matters, since each request takes the first source of its group that is still
    // free: the second kind 0 gets LFO 1, and the two envelope cases at the end get envelopes 1
    // and 2 because the third case holds envelope 0. Sources without parameters of their own
    // report the first LFO's.
    const Case cases[] = {
        {0, &engine.lfo(0)->output, 0, kLfoFirst},
        {0, &engine.lfo(1)->output, 0, kLfoFirst + 16},
        {1, &engine.groupA(SynthEngine::kModEnvelope1), 1, env1},
        {2, &engine.groupA(SynthEngine::kVelocity), 2, kLfoFirst},
        {3, &controllers.outputs[0], 11, kLfoFirst},
        {4, &engine.groupA(SynthEngine::kKey), 4, kLfoFirst},
        {5, &engine.groupB(SynthEngine::kRandom), 5, kLfoFirst},
        {5, &engine.groupB(SynthEngine::kRandom2), 5, kLfoFirst},
        {6, &engine.groupB(SynthEngine::kAlternate), 6, kLfoFirst},
        {7, &engine.groupA(SynthEngine::kThreeStep), 7, kLfoFirst},
        {8, &engine.groupA(SynthEngine::kConstant), 8, kLfoFirst},
        {9, &engine.groupB(SynthEngine::kBias1), 9, kLfoFirst},
        {9, &engine.groupB(SynthEngine::kBias1 + 1), 9, kLfoFirst},
        {12, &controllers.outputs[1], 12, kLfoFirst},
        {13, &controllers.outputs[2], 13, kLfoFirst},
        {20, &controllers.outputs[9], 20, kLfoFirst},
        {21, &controllers.outputs[10], 11, kLfoFirst},       // the free controller is reported as 11
        {1, &engine.groupA(SynthEngine::kModEnvelope1 + 1), 1, engine.modEnvelopeBaseParameter(1)},
        {1, &engine.groupA(SynthEngine::kModEnvelope1 + 2), 211, engine.modEnvelopeBaseParameter(2)},
    };
    // Targets: pans, tunes and LFO rates, one per case.
    std::vector<int> targets;
    // Every case has its own target, so that each description finds exactly one routing and a
    // count of 1.
    for (int id : {18, 440, 13, 435, 2172, 2188, 2204, 2220, 2236, 2252, 2268, 2284, 2171, 2187, 2203, 2219, 2235,
                   2251, 2267})
        targets.push_back(id);
    ASSERT_EQ(targets.size(), sizeof cases / sizeof cases[0]);

    for (std::size_t i = 0; i < targets.size(); ++i) {
        const Case& c = cases[i];
        const int p = targets[i];
        ASSERT_GE(entryOf(engine, p), 0) << p;
        int sourceFirst = -1, rowFirst = -1;
        EXPECT_EQ(engine.assignModulation(p, c.kind, sourceFirst, rowFirst), 1) << i;
        // Nothing is cleared in between, so case i lands in row i: case 3 starts at 1695 + 21 =
        // 1716.
        EXPECT_EQ(rowFirst, kMatrixFirst + 7 * static_cast<int>(i)) << i;
        EXPECT_EQ(sourceFirst, c.sourceFirst) << i;
        EXPECT_EQ(rowSourceStep(engine, static_cast<int>(i)), positionOf(engine, *c.source) + 1) << i;
        EXPECT_EQ(rowTargetStep(engine, static_cast<int>(i)), entryOf(engine, p) + 1) << i;
        // The rest of the row is left alone.
        for (int place = 2; place < 7; ++place)
            EXPECT_EQ(engine.getParameterValue(rowFirst + place), 0.0f);

        int kind = -1, described = -1, describedRow = -1, count = -1;
        SimpleString name;
        EXPECT_EQ(engine.describeTargetModulation(p, kind, described, describedRow, 0, count, &name), 1) << i;
        EXPECT_EQ(kind, c.reported) << i;
        EXPECT_EQ(described, c.sourceFirst) << i;
        EXPECT_EQ(describedRow, rowFirst) << i;
        EXPECT_EQ(count, 1);
        EXPECT_STREQ(name.text(), engine.modulationTable().getSourceName(positionOf(engine, *c.source)));
        int isTarget = 0, isModulated = 0;
        engine.getModulationInfo(p, isTarget, isModulated);
        EXPECT_EQ(isTarget, 1);
        EXPECT_EQ(isModulated, 1);
    }

    // A source given by its list position.
    const int position = positionOf(engine, engine.groupB(SynthEngine::kRandomUnipolar));
    int sourceFirst = 0, rowFirst = 0;
    // Kinds from 10001 up name a source directly, 10001 being list position 0. The 19 cases filled
    // rows 0 to 18, so this routing goes to row 19.
    EXPECT_EQ(engine.assignModulation(440, 10001 + position, sourceFirst, rowFirst), 1);
    EXPECT_EQ(rowSourceStep(engine, 19), position + 1);
    int kind = 0, described = 0, describedRow = 0, count = 0;
    // The fifth argument picks one of the target's routings, counted from 0. Parameter 440 already
    // has one in row 1, so index 1 finds the new one in row 19.
    EXPECT_EQ(engine.describeTargetModulation(440, kind, described, describedRow, 1, count, nullptr), 1);
    EXPECT_EQ(kind, 5);
    EXPECT_EQ(describedRow, rowFirst);
    EXPECT_EQ(count, 2);
    // A position past the list makes no routing.
    EXPECT_EQ(engine.assignModulation(440, 10001 + engine.modulationTable().modulatorCount(), sourceFirst, rowFirst),
              0);
    EXPECT_EQ(rowSourceStep(engine, 20), 0);
    EXPECT_EQ(rowTargetStep(engine, 20), 0);
}

TEST(SynthEngineModulation, DraggingAnEnvelopeOntoACutoffClearsTheFilterEnvelopeDepthFirst)
{
    PartEngineUnderTest engine;
    CountingHook hook;
    engine.addValueHook(&hook);
    // 315 and 737 are the filter envelope depths of the two layers, belonging to the cutoffs 310
    // and 732. Both are set so that clearing the wrong layer shows.
    for (int index : {315, 737})
        engine.setParameter(index, 0, 0, 0.8f);

    int sourceFirst = 0, rowFirst = 0;
    EXPECT_EQ(engine.assignModulation(732, 1, sourceFirst, rowFirst), 1);
    EXPECT_EQ(engine.getParameterValue(737), 0.0f);
    EXPECT_EQ(engine.getParameterValue(315), 0.8f);
    ASSERT_FALSE(hook.calls.empty());
    // The clearing goes through the value hooks, so a hook learns that the depth went to 0. Only
    // the last call is compared, as earlier ones do not matter here.
    EXPECT_EQ(hook.calls.back(), std::make_pair(737, 0.0f));

    // An LFO onto the cutoff, or an envelope elsewhere, leaves the depth alone.
    EXPECT_EQ(engine.assignModulation(310, 0, sourceFirst, rowFirst), 1);
    EXPECT_EQ(engine.assignModulation(18, 211, sourceFirst, rowFirst), 1);
    EXPECT_EQ(engine.getParameterValue(315), 0.8f);
    // Kind 211 counts as an envelope just as 1 does, and 310 is the other layer's cutoff, so now
    // 315 is cleared.
    EXPECT_EQ(engine.assignModulation(310, 211, sourceFirst, rowFirst), 1);
    EXPECT_EQ(engine.getParameterValue(315), 0.0f);
    // The hook is declared after the engine and is destroyed before it, so it has to be taken off
    // first.
    engine.removeValueHook(&hook);
}

TEST(SynthEngineModulation, WithEveryRowUsedNothingIsWritten)
{
    PartEngineUnderTest engine;
    const int velocity = positionOf(engine, engine.groupA(SynthEngine::kVelocity));
    for (int r = 0; r < kRows; ++r)
        writeRow(engine, r, velocity, 18);
    // All 336 matrix values are kept, so a write to any place of any row would be seen, not just
    // one to a source or target.
    std::vector<float> before;
    for (int i = kMatrixFirst; i < kMatrixFirst + 7 * kRows; ++i)
        before.push_back(engine.getParameterValue(i));
    engine.setParameter(737, 0, 0, 0.5f);
    int sourceFirst = -3, rowFirst = -3;
    // The result 0 means that no row was free, and rowFirst keeps its -3.
    EXPECT_EQ(engine.assignModulation(732, 1, sourceFirst, rowFirst), 0);
    EXPECT_EQ(rowFirst, -3);
    for (int i = kMatrixFirst; i < kMatrixFirst + 7 * kRows; ++i)
        EXPECT_EQ(engine.getParameterValue(i), before[i - kMatrixFirst]) << i;
    // The depth is cleared all the same.
    EXPECT_EQ(engine.getParameterValue(737), 0.0f);

    // Clearing one row frees it for the next routing.
    EXPECT_EQ(engine.clearModulation(kMatrixFirst + 7 * 30 + 4), 1);
    EXPECT_EQ(rowSourceStep(engine, 30), 0);
    EXPECT_EQ(rowTargetStep(engine, 30), 0);
    EXPECT_EQ(engine.assignModulation(440, 4, sourceFirst, rowFirst), 1);
    EXPECT_EQ(rowFirst, kMatrixFirst + 7 * 30);
}

TEST(SynthEngineModulation, WhenAGroupIsUsedUpItsFirstSourceIsRoutedAgain)
{
    PartEngineUnderTest engine;
    int sourceFirst = 0, rowFirst = 0;
    // Eight LFOs fill rows 0 to 7 in step, one new target each. firstFreeLfo is asked before each
    // request to show that it foretells the LFO chosen.
    for (int k = 0; k < SynthEngine::kLfoCount; ++k) {
        EXPECT_EQ(engine.firstFreeLfo(), k);
        EXPECT_EQ(engine.assignModulation(2172 + 16 * k, 0, sourceFirst, rowFirst), 1) << k;
        EXPECT_EQ(sourceFirst, kLfoFirst + 16 * k);
        EXPECT_EQ(rowSourceStep(engine, k), positionOf(engine, engine.lfo(k)->output) + 1);
    }
    EXPECT_EQ(engine.firstFreeLfo(), -1);
    // A result of 2 says that the routing was made but its source was already in use. It still
    // takes a row of its own, row 8.
    EXPECT_EQ(engine.assignModulation(440, 0, sourceFirst, rowFirst), 2);
    EXPECT_EQ(sourceFirst, kLfoFirst);
    EXPECT_EQ(rowFirst, kMatrixFirst + 7 * 8);
    EXPECT_EQ(rowSourceStep(engine, 8), positionOf(engine, engine.lfo(0)->output) + 1);

    // Bias 1 to 8 the same; the random sources give 1 when used up.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(engine.assignModulation(440, 9, sourceFirst, rowFirst), 1) << k;
    EXPECT_EQ(engine.assignModulation(440, 9, sourceFirst, rowFirst), 2);
    // Row 8 took the repeated LFO and rows 9 to 16 the eight bias sources, so the repeat of bias 1
    // is in row 17. The random sources then fill 18 to 21 and their repeat 22.
    EXPECT_EQ(rowSourceStep(engine, 17), positionOf(engine, engine.groupB(SynthEngine::kBias1)) + 1);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(engine.firstFreeRandomSource(), k);
        EXPECT_EQ(engine.assignModulation(440, 5, sourceFirst, rowFirst), 1) << k;
    }
    EXPECT_EQ(engine.firstFreeRandomSource(), -1);
    EXPECT_EQ(engine.assignModulation(440, 5, sourceFirst, rowFirst), 1);
    EXPECT_EQ(rowSourceStep(engine, 22), positionOf(engine, engine.groupB(SynthEngine::kRandom)) + 1);

    // Four modulation envelopes in use: the fifth request takes envelope 1.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(engine.firstFreeModEnvelope(), k);
        EXPECT_EQ(engine.assignModulation(13, 1, sourceFirst, rowFirst), 1) << k;
        EXPECT_EQ(sourceFirst, engine.modEnvelopeBaseParameter(k));
    }
    EXPECT_EQ(engine.firstFreeModEnvelope(), -1);
    EXPECT_EQ(engine.assignModulation(13, 211, sourceFirst, rowFirst), 2);
    EXPECT_EQ(sourceFirst, engine.modEnvelopeBaseParameter(0));

    // A row with a source but no target does not hold its source.
    engine.clearModulation(kMatrixFirst + 7 * 3);
    engine.setParameter(kMatrixFirst + 7 * 3, 0, 0,
                        indexToParameterValue(positionOf(engine, engine.lfo(3)->output) + 1));
    EXPECT_EQ(engine.firstFreeLfo(), 3);
}

TEST(SynthEngineModulation, IdentifySourceNamesLfosAndEnvelopes)
{
    PartEngineUnderTest engine;
    struct Case {
        const ModOutput* source;
        int kind, number;
    };
    std::vector<Case> cases;
    for (int k = 0; k < SynthEngine::kLfoCount; ++k)
        cases.push_back({&engine.lfo(k)->output, 0, k});
    // The two layers share their numbers: either filter envelope is number 0 and either layer
    // envelope number 1. The modulation envelopes follow as 2 to 5.
    for (int l = 0; l < 2; ++l) {
        cases.push_back({engine.layer(l)->filterEnvelopeSource.get(), 1, 0});
        cases.push_back({&engine.layer(l)->envelopeSource, 1, 1});
    }
    for (int e = 0; e < 4; ++e)
        cases.push_back({&engine.groupA(SynthEngine::kModEnvelope1 + e), 1, e + 2});
    for (const Case& c : cases) {
        int kind = -1, number = -1;
        // identifySource takes the step as a row stores it, so the list position goes in plus one.
        EXPECT_EQ(engine.identifySource(positionOf(engine, *c.source) + 1, kind, number), 1);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(number, c.number);
    }
    int kind = -1, number = -1;
    EXPECT_EQ(engine.identifySource(positionOf(engine, engine.groupA(SynthEngine::kVelocity)) + 1, kind, number), 0);
    EXPECT_EQ(number, -1);
    kind = number = -1;
    // Step 0 is an empty row and the other one lies just past the last source. Both are refused
    // without touching the outputs.
    EXPECT_EQ(engine.identifySource(0, kind, number), 0);
    EXPECT_EQ(engine.identifySource(engine.modulationTable().modulatorCount() + 1, kind, number), 0);
    EXPECT_EQ(kind, -1);
}

TEST(SynthEngineModulation, ClearingRowsControllersAndLayerTargets)
{
    PartEngineUnderTest engine;
    engine.setParameter(311, 0, 0, 0.6f);
    engine.setParameter(733, 0, 0, 0.7f);
    // -1000 clears 311 and leaves 733 alone, while -999 clears 733: each of these ids reaches the
    // controller depth of one layer only.
    EXPECT_EQ(engine.clearModulation(-1000), 1);
    EXPECT_EQ(engine.getParameterValue(311), 0.0f);
    EXPECT_EQ(engine.getParameterValue(733), 0.7f);
    EXPECT_EQ(engine.clearModulation(-999), 1);
    EXPECT_EQ(engine.getParameterValue(733), 0.0f);

    const int key = positionOf(engine, engine.groupA(SynthEngine::kKey));
    // Layer 1 (A) targets in rows 0 and 2, layer 2 (B) in rows 1 and 3, an
    // engine target (LFO 1 rate) in row 4.
    const int ids[] = {18, 440, 13, 435, 2172};
    for (int r = 0; r < 5; ++r)
        writeRow(engine, r, key, ids[r]);
    // The layer is counted from 0 here, so 1 means layer B: rows 1 and 3 lose their routing while
    // the LFO rate in row 4, which belongs to no layer, keeps it. The call returns 0 even though
    // rows were cleared.
    EXPECT_EQ(engine.clearLayerTargets(1), 0);
    const int expectedTargets[] = {1, 0, 1, 0, 1};
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(rowTargetStep(engine, r) != 0, expectedTargets[r] != 0) << r;
    EXPECT_EQ(rowSourceStep(engine, 1), 0);
    EXPECT_EQ(rowSourceStep(engine, 0), key + 1);
    EXPECT_EQ(engine.clearLayerTargets(0), 0);
    EXPECT_EQ(rowTargetStep(engine, 0), 0);
    EXPECT_EQ(rowTargetStep(engine, 2), 0);
    EXPECT_NE(rowTargetStep(engine, 4), 0);

    // A parameter below the matrix clears nothing; 1689 .. 1694 name row 0;
    // past the last row nothing is touched.
    writeRow(engine, 0, key, 18);
    engine.setParameter(2031, 0, 0, 0.3f);
    EXPECT_EQ(engine.clearModulation(100), 1);
    EXPECT_NE(rowTargetStep(engine, 0), 0);
    // modRowOfParameter would turn 2031 into row 47, yet the parameters behind the matrix must
    // keep their values.
    EXPECT_EQ(engine.clearModulation(2031), 1);
    EXPECT_EQ(engine.getParameterValue(2031), 0.3f);
    EXPECT_EQ(engine.getParameterValue(2032), 0.0f);
    EXPECT_EQ(engine.clearModulation(1690), 1);
    EXPECT_EQ(rowTargetStep(engine, 0), 0);
}

TEST(SynthEngineModulation, AnnouncementsNameTheSlotsTargets)
{
    PartEngineUnderTest engine;
    ModSourceTable& table = engine.modulationTable();
    RoutingRecorder all;
    engine.addParameterListener(&all, 0, 0);
    const int velocity = positionOf(engine, engine.groupA(SynthEngine::kVelocity));
    // The slots are filled in the table directly and not through parameters, so the recorder holds
    // nothing but the announcements asked for below.
    table.setSlotSource(velocity, 2);
    table.setSlotDestination(entryOf(engine, 440), 2);
    table.setSlotSource(velocity, 5);
    table.setSlotDestination(entryOf(engine, 440), 5);
    table.setSlotSource(velocity, 7);
    table.setSlotDestination(entryOf(engine, 13), 7);

    engine.announceModulatedParameters(nullptr);
    // One announcement per filled slot, in slot order and with repeats: 440 comes twice because
    // slots 2 and 5 both drive it.
    EXPECT_EQ(all.routings, (std::vector<std::pair<int, int>>{{440, -1}, {440, -1}, {13, -1}}));

    RoutingRecorder one;
    all.routings.clear();
    // With a listener given, that one alone is told; null reaches the registered ones. A newcomer
    // can thus catch up without disturbing the others.
    engine.announceModulatedParameters(&one);
    EXPECT_EQ(one.routings, (std::vector<std::pair<int, int>>{{440, -1}, {440, -1}, {13, -1}}));
    EXPECT_TRUE(all.routings.empty());

    // Slot 5 is not the first routing of 440: announced added only when it is.
    engine.announceSlotTargets(5, 0);
    EXPECT_TRUE(all.routings.empty());
    // Flag 0 reports a removal. Slot 2 is the first routing of 440 and reports it, while slot 5
    // above stayed silent; with flag 1 slot 5 does report 440 as added.
    engine.announceSlotTargets(2, 0);
    EXPECT_EQ(all.routings, (std::vector<std::pair<int, int>>{{-1, 440}}));
    all.routings.clear();
    engine.announceSlotTargets(5, 1);
    EXPECT_EQ(all.routings, (std::vector<std::pair<int, int>>{{440, -1}}));
    all.routings.clear();
    engine.announceSlotTargets(11, 0);
    EXPECT_TRUE(all.routings.empty());
    engine.removeParameterListener(&all, 0);
}

TEST(SynthEngineModulation, SlotInfoTargetNamesAndFourPointEnvelopes)
{
    PartEngineUnderTest engine;
    ModSourceTable& table = engine.modulationTable();
    table.setSlotAmount(4, 0.75f);
    float a = -1, b = -1, c = -1, x = -1, y = -1, z = -1;
    // The slot's three values must match the table's own range, so no numbers are fixed here. The
    // outputs start at -1 to show that they are written.
    EXPECT_EQ(engine.getModSlotInfo(4, a, b, c), table.getSlotRange(4, x, y, z));
    EXPECT_EQ(a, x);
    EXPECT_EQ(b, y);
    EXPECT_EQ(c, z);

    StringList keys, display;
    engine.listTargetNames(table, keys, 0);
    engine.listTargetNames(table, display, 1);
    ASSERT_EQ(keys.count(), table.entryCount());
    ASSERT_EQ(display.count(), table.entryCount());
    for (int i = 0; i < table.entryCount(); ++i) {
        EXPECT_STREQ(keys.textAt(i), table.getEntryName(i));
        SimpleString name(SimpleString::reserve256);
        const int id = table.getEntryId(i);
        // An entry without a positive id has no parameter to take a display name from, so it keeps
        // its table name in both lists.
        if (id > 0) {
            engine.getParameterNameText(id, name, false, true);
            EXPECT_STREQ(display.textAt(i), name.text()) << id;
        } else {
            EXPECT_STREQ(display.textAt(i), table.getEntryName(i));
        }
    }
    // Guards the loop above: at least this target must read differently in the two lists.
    EXPECT_STRNE(display.textAt(entryOf(engine, 440)), keys.textAt(entryOf(engine, 440)));

    engine.modEnvelopeShape(1).setPointCount(4);
    EXPECT_EQ(engine.isFourPointEnvelope(engine.modEnvelopeBaseParameter(1)), 1);
    EXPECT_EQ(engine.isFourPointEnvelope(engine.modEnvelopeBaseParameter(0)), 0);
    EXPECT_EQ(engine.isFourPointEnvelope(5), 0);
}

TEST(SynthEngineModulation, ARoutedEffectParameterIgnoresATypeChangeRequest)
{
    PartEngineUnderTest engine;
    // Part rack 1, slot 0: type at 2335, unit parameters from 2337.
    const int slot = 2335;
    engine.setParameter(slot, 0, 0, indexToParameterValue(26));
    registerImpulseIndexLookup([](const SimpleString&, const char* name) {
        return std::strcmp(name, "Plate") == 0 ? 4 : -1;
    });
    ASSERT_GE(entryOf(engine, slot + 3), 0);
    writeRow(engine, 0, positionOf(engine, engine.groupA(SynthEngine::kKey)), slot + 3);
    for (int k : {3, 4}) {
        engine.setParameter(slot + k, 0, 0, 0.125f);
        float value = 0.625f;
        // Both calls return 1, so the result does not tell whether the name was used. For k = 4
        // the caller's value and the parameter both become index 4; for k = 3 they keep 0.625 and
        // 0.125.
        EXPECT_EQ(engine.applyEffectTypeChange(nullptr, 0, "Plate", slot + k, &value, k), 1);
        // Routed (k = 3): left alone. Not routed: the name became its index.
        const float expected = k == 3 ? 0.625f : indexToParameterValue(4);
        EXPECT_EQ(value, expected) << k;
        EXPECT_EQ(engine.getParameterValue(slot + k), k == 3 ? 0.125f : expected) << k;
    }
    registerImpulseIndexLookup(nullptr);
}
