// What setting a matrix row's place tells the routing listeners at once, the
// tune/hard-sync switch that moves rows between the two places, and the tune
// text through the part's tuning table.
#include "BlockKernel.h"
#include "EngineObservers.h"
#include "ModSourceTable.h"
#include "PartEngineUnderTest.h"
#include "PartParameterLayout.h"
#include "SynthLayer.h"
#include "TuningTable.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

class Notices : public ParameterListener {
public:
    float parameterChanged(int, intptr_t, float value) override { return value; }
    void routingChanged(int added, int removed) override { notes.emplace_back(added, removed); }
    std::vector<std::pair<int, int>> notes;
};

int rowPlace(int row, int place)
{
    return PartLayout::kMatrixFirst + PartLayout::kMatrixRowSize * row + place;
}

// Routes row r from the velocity source to the target with that id.
void route(SynthEngine& engine, int r, int id)
{
    ModSourceTable& table = engine.modulationTable();
    const int velocity = table.indexOfModulator(&engine.groupA(SynthEngine::kVelocity));
    engine.setParameter(rowPlace(r, 0), 0, 0, indexToParameterValue(velocity + 1));
    engine.setParameter(rowPlace(r, 1), 0, 0, indexToParameterValue(table.findEntryById(id) + 1));
}

int rowTargetId(SynthEngine& engine, int r)
{
    const int entry = parameterValueToIndex(engine.getParameterValue(rowPlace(r, 1))) - 1;
    return entry >= 0 ? engine.modulationTable().getEntryId(entry) : -1;
}

TEST(ParameterSettingRows, ANewTargetTellsOfTargetsNoOtherActiveRowKeeps)
{
    PartEngineUnderTest engine;
    Notices notices;
    route(engine, 0, 440);
    route(engine, 1, 440);
    engine.addParameterListener(&notices, 0, 0);
    const ModSourceTable& table = engine.modulationTable();

    // Row 1 still routes to 440: moving row 0 tells nothing.
    engine.setParameter(rowPlace(0, 1), 0, 0, indexToParameterValue(table.findEntryById(13) + 1));
    EXPECT_TRUE(notices.notes.empty());
    EXPECT_EQ(rowTargetId(engine, 0), 13);
    // The same target again is no change.
    engine.setParameter(rowPlace(0, 1), 0, 0, indexToParameterValue(table.findEntryById(13) + 1));
    EXPECT_TRUE(notices.notes.empty());
    // Row 1 was the last on 440.
    engine.setParameter(rowPlace(1, 1), 0, 0, 0.0f);
    EXPECT_EQ(notices.notes, (std::vector<std::pair<int, int>>{{-1, 440}}));
    EXPECT_EQ(rowTargetId(engine, 1), -1);

    // A row without a source keeps nothing modulated: moving another row
    // off 13 tells of it although the sourceless row names it too.
    notices.notes.clear();
    engine.setParameter(rowPlace(2, 1), 0, 0, indexToParameterValue(table.findEntryById(13) + 1));
    EXPECT_TRUE(notices.notes.empty());
    engine.setParameter(rowPlace(0, 1), 0, 0, indexToParameterValue(table.findEntryById(440) + 1));
    EXPECT_EQ(notices.notes, (std::vector<std::pair<int, int>>{{-1, 13}}));

    engine.removeParameterListener(&notices, 0);
}

TEST(ParameterSettingRows, AllLayersSwitchTellsOfEveryPlaceTheRowReaches)
{
    PartEngineUnderTest engine;
    Notices notices;
    const int pan0 = PartLayout::layerPlaceIndex(0, 11);
    const int pan1 = PartLayout::layerPlaceIndex(1, 11);
    route(engine, 4, pan0);
    engine.addParameterListener(&notices, 0, 0);
    engine.setParameter(rowPlace(4, 6), 0, 0, 1.0f);
    EXPECT_EQ(notices.notes, (std::vector<std::pair<int, int>>{{-1, pan0}}));
    notices.notes.clear();
    // Switched on, the row reaches layer 2's pan too.
    engine.setParameter(rowPlace(4, 6), 0, 0, 0.0f);
    EXPECT_EQ(notices.notes, (std::vector<std::pair<int, int>>{{-1, pan0}, {-1, pan1}}));
    // Another active row on layer 1's pan keeps it.
    route(engine, 5, pan0);
    notices.notes.clear();
    engine.setParameter(rowPlace(4, 6), 0, 0, 1.0f);
    EXPECT_TRUE(notices.notes.empty());
    engine.removeParameterListener(&notices, 0);
}

TEST(ParameterSettingRows, AFilterVariantThatLosesItsLastRowGoesBackToItsModule)
{
    PartEngineUnderTest engine;
    const int variant = PartLayout::layerPlaceIndex(1, PartLayout::kFilterModuleOffset + 11);
    SynthLayer& layer = *engine.layer(1);
    route(engine, 0, variant);
    route(engine, 1, variant);
    layer.filterModuleTargets[7]->base = 0.37f;
    layer.blockKernel->spread = 0.9f;
    layer.blockKernel->changed = 0;
    // Row 1 still routes to the variant.
    engine.setParameter(rowPlace(0, 1), 0, 0, 0.0f);
    EXPECT_EQ(layer.blockKernel->spread, 0.9f);
    EXPECT_EQ(layer.blockKernel->changed, 0);
    engine.setParameter(rowPlace(1, 1), 0, 0, 0.0f);
    EXPECT_EQ(layer.blockKernel->spread, 0.37f);
    EXPECT_EQ(layer.blockKernel->changed, 1);
}

TEST(ParameterSettingRows, TuneSyncSwitchMovesRowsBetweenTuneAndHardSync)
{
    PartEngineUnderTest engine;
    for (int l = 0; l < 2; ++l) {
        SCOPED_TRACE(l);
        const int first = PartLayout::layerFirstIndex(l);
        const int tune = first + 6, sync = first + 18, tps = first + 31;
        ASSERT_GE(engine.modulationTable().findEntryById(tune), 0);
        ASSERT_GE(engine.modulationTable().findEntryById(sync), 0);
        route(engine, 0, tune);
        route(engine, 3, 440);
        route(engine, 7, tune);
        route(engine, 9, PartLayout::layerFirstIndex(1 - l) + 6);
        engine.setParameter(tps, 0, 0, 1.0f);
        EXPECT_EQ(rowTargetId(engine, 0), sync);
        EXPECT_EQ(rowTargetId(engine, 7), sync);
        EXPECT_EQ(rowTargetId(engine, 3), 440);
        EXPECT_EQ(rowTargetId(engine, 9), PartLayout::layerFirstIndex(1 - l) + 6);
        EXPECT_EQ(engine.getParameterValue(tps), 1.0f);
        engine.setParameter(tps, 0, 0, 0.0f);
        EXPECT_EQ(rowTargetId(engine, 0), tune);
        EXPECT_EQ(rowTargetId(engine, 7), tune);
        for (int r : {0, 3, 7, 9})
            engine.setParameter(rowPlace(r, 1), 0, 0, 0.0f);
    }
}

TEST(ParameterSettingRows, TuneTextFollowsTheTuningTable)
{
    PartEngineUnderTest engine;
    char text[64];
    const int tune = PartLayout::layerFirstIndex(1) + 6;
    // 16^(2 x 0.625 - 1) = 2: an octave up.
    engine.getParameterDisplay(tune, text, int(sizeof text), 0.625f);
    EXPECT_STREQ(text, "1200 cents");
    // A table of quarter tones: the octave is 24 of its notes.
    for (int n = 0; n < 128; ++n)
        engine.tuning().frequency[n] = 440.0f * std::pow(2.0f, float(n - 69) / 24.0f);
    engine.getParameterDisplay(tune, text, int(sizeof text), 0.625f);
    EXPECT_STREQ(text, "2400 cents");
    engine.getParameterDisplay(tune, text, int(sizeof text), 0.5f);
    EXPECT_STREQ(text, "0 cents");
}

} // namespace

namespace {

// ---- stage places read from their envelopes

TEST(ParameterSettingStages, StagePlacesShowTheirEnvelopesShape)
{
    PartEngineUnderTest engine;
    const int bases[] = {PartLayout::ampEnvelopeFirstIndex(0), PartLayout::ampEnvelopeFirstIndex(1),
                         PartLayout::filterEnvelopeFirstIndex(0), PartLayout::filterEnvelopeFirstIndex(1),
                         engine.modEnvelopeId(0), engine.modEnvelopeId(1), engine.modEnvelopeId(2),
                         engine.modEnvelopeId(3)};
    for (const int b : bases) {
        SCOPED_TRACE(b);
        // The stored value is not what is shown: the shape is.
        engine.setParameter(b + 19, 0, 0, 0.9f);
        float controls[5];
        engine.getEnvelopeControls(b, controls[0], controls[1], controls[2], controls[3], controls[4]);
        for (int k = 0; k < 5; ++k)
            EXPECT_FLOAT_EQ(engine.getParameter(b + 19 + k), controls[k]) << k;
        // An edit of the shape shows at once, in the order attack, hold,
        // decay, sustain, release.
        engine.setEnvelopeFromControls(b, 2, 0.3f, 0.2f, 0.4f, 0.6f, 0.5f);
        const float expected[5] = {0.3f, 0.2f, 0.4f, 0.6f, 0.5f};
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(engine.getParameter(b + 19 + k), expected[k], 1e-5f) << k;
        EXPECT_NEAR(engine.getParameterValue(b + 19, false), 0.3f, 1e-5f);
        // The places beside the stages keep their stored values.
        engine.setParameter(b + 18, 0, 0, 0.45f);
        EXPECT_EQ(engine.getParameter(b + 18), 0.45f);
        engine.setParameter(b + 24, 0, 0, 0.55f);
        EXPECT_EQ(engine.getParameter(b + 24), 0.55f);
    }
    // A modulation envelope the part does not use (the first past its four, and the
    // last) shows the stored value.
    for (const int e : {4, 5}) {
        const int unused = engine.modEnvelopeId(e);
        engine.setParameter(unused + 20, 0, 0, 0.65f);
        EXPECT_EQ(engine.getParameter(unused + 20), 0.65f) << e;
    }
}

} // namespace

namespace {

TEST(ParameterSettingStages, ModEnvelopeFirstPlaceShowsItsRoutingsValue)
{
    PartEngineUnderTest engine;
    ModSourceTable& table = engine.modulationTable();
    char text[64];
    for (int e : {0, 2}) {
        SCOPED_TRACE(e);
        const int first = engine.modEnvelopeId(e);
        // Not routed: the default text.
        engine.getParameterDisplay(first, text, int(sizeof text), 0.25f);
        EXPECT_STREQ(text, "0.250");

        // Row 6 routes the envelope to layer 2's pan, inverted at 0.4; the
        // table gets the same routing, as the audio side's pass gives it.
        const int source = table.indexOfModulator(engine.getModEnvelopeSource(e));
        const int entry = table.findEntryById(440);
        engine.setParameter(440, 0, 0, 0.7f);
        engine.setParameter(rowPlace(6, 0), 0, 0, indexToParameterValue(source + 1));
        engine.setParameter(rowPlace(6, 1), 0, 0, indexToParameterValue(entry + 1));
        engine.setParameter(rowPlace(6, 2), 0, 0, 1.0f);
        engine.setParameter(rowPlace(6, 3), 0, 0, 0.4f);
        table.setSlotSource(source, 6);
        table.setSlotDestination(entry, 6);
        table.setSlotInvert(6, 1.0f);
        table.setSlotAmount(6, 0.4f);
        table.setBaseById(440, 0.7f);
        for (float v : {0.0f, 0.25f, 1.0f}) {
            char expected[256] = {};
            table.describeSlotValue(6, expected, v);
            ASSERT_NE(expected[0], '\0');
            engine.getParameterDisplay(first, text, int(sizeof text), v);
            EXPECT_STREQ(text, expected) << v;
        }
        table.clearSlotSource(6);
        table.clearSlotDestination(6);
        engine.setParameter(rowPlace(6, 0), 0, 0, 0.0f);
    }
}

} // namespace
