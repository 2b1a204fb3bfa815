// The audio side of parameter changes: what one changed parameter does to
// the part's module objects when the deferred pass hands it over.
#include "BipolarFilterUnit.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "EngineObservers.h"
#include "FilterModuleParamBlock.h"
#include "HarmonicsParamBlock.h"
#include "ModSourceTable.h"
#include "PartLfo.h"
#include "PartParameterLayout.h"
#include "RackTestUnits.h"
#include "StoredEnvelope.h"
#include "SynthEngine.h"
#include "SynthLayer.h"
#include "LayerEnvelope.h"
#include "SynthVoice.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A part engine whose deferred pass is the real one; it can note the calls
// the pass makes (its own retriggers among them).
class ApplyEngine : public SynthEngine {
public:
    // The engine gets no outside objects: its first and last arguments are null, and the overrides
    // below return constants. What a test sees therefore comes from the parameter path and not
    // from rendering or loading.
    ApplyEngine()
        : SynthEngine(nullptr, 1, 0, 0, PartLayout::kParameterCount, 1, PartLayout::kModEnvelopeBase, 0, 4, nullptr)
    {
    }
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    int resolveItemPath(const SimpleString&, LibraryItemRef*, SimpleString&) override { return 0; }
    int loadQueuedJob(SoundSourceLoadJob*, int) override { return 0; }
    // The call is noted before it is handed on, so a change that the base class applies from
    // inside this one lands after it in the list. The chaos trigger test relies on that order:
    // entry 0 is the trigger, entry 1 the retrigger.
    void applyParameterChange(int index, float value) override
    {
        // Off by default, so that setup changes stay out of the list. The allocation test must
        // leave it off, because growing the vector would allocate during the pass.
        if (recording)
            applied.push_back({index, value});
        SynthEngine::applyParameterChange(index, value);
    }
    // Opens the engine's own filter objects to the tests. The index is not checked; the tests use
    // 0 and 1.
    BipolarFilterUnit& masterFilter(int i) { return *bipolarFilters_[i]; }

    bool recording = false;
    std::vector<std::pair<int, float>> applied;
};

// Parameter index of one place in a matrix row. As the tests below show, place 0 is the source, 1
// the target, 2 the invert value, 3 the depth, 4 the mute and 6 the all-layers switch.
int rowPlace(int row, int place)
{
    return PartLayout::kMatrixFirst + PartLayout::kMatrixRowSize * row + place;
}

// A source or target place keeps 0 for nothing set, so table position 0 goes in as index 1. A
// position of -1 would turn into index 0, which is why the first matrix test checks its looked-up
// positions before using them.
float positionValue(int position)
{
    return indexToParameterValue(position + 1);
}

// Routing notices with the state of a watched row at the time of each one.
class RoutingNotes : public ParameterListener {
public:
    // Holds a reference to the table, so the engine that owns the table must outlive the listener.
    RoutingNotes(ModSourceTable& table, int row) : table_(table), row_(row) {}
    // Hands the value back unchanged, so that listening does not alter a parameter.
    float parameterChanged(int, intptr_t, float value) override { return value; }
    // The pair is (id added, id removed), with -1 for the side that does not apply: (440, -1)
    // tells of a target in use, (-1, 440) of one let go.
    void routingChanged(int added, int removed) override
    {
        notes.push_back({added, removed});
        // Reads the row during the notice itself. This is what lets a test tell a notice sent
        // before the row is cleared from one sent after it.
        rowStillSet.push_back(table_.slotSource(row_) != nullptr);
    }
    // Changes the row looked at from the next notice on. Notes already taken stay, so the tests
    // clear the lists themselves.
    void watch(int row) { row_ = row; }
    // Grows in step with rowStillSet, one entry each per notice. A test that compares both clears
    // both first.
    std::vector<std::pair<int, int>> notes;
    std::vector<bool> rowStillSet;

private:
    ModSourceTable& table_;
    int row_;
};

// ---- matrix rows

TEST(ParameterApply, ClearingARowSourceTellsOfTargetsNoOtherActiveRowUses)
{
    ApplyEngine engine;
    ModSourceTable& table = engine.modulationTable();
    const int velocity = table.indexOfModulator(&engine.groupA(SynthEngine::kVelocity));
    const int key = table.indexOfModulator(&engine.groupA(SynthEngine::kKey));
    // Notices and slotDestinationId carry the entry id, such as 440, while a place stores the
    // entry's position in the table. Hence the lookup here and the plain ids in the expectations.
    const int pan = table.findEntryById(440);
    const int other = table.findEntryById(13);
    ASSERT_GE(velocity, 0);
    ASSERT_GE(pan, 0);
    ASSERT_GE(other, 0);
    RoutingNotes notes(table, 2);
    engine.addParameterListener(&notes, 0, 0);

    // Rows 0 and 1 route to 440, row 2 to 13. Setting a place tells
    // (id, -1) for the row's targets.
    engine.applyParameterChange(rowPlace(0, 1), positionValue(pan));
    // Six places are set but four notices come. Row 0 has its target first, so its target and then
    // its source each give (440, -1). Rows 1 and 2 have their source first, which gives nothing,
    // and then their target, which gives one notice each.
    engine.applyParameterChange(rowPlace(0, 0), positionValue(velocity));
    engine.applyParameterChange(rowPlace(1, 0), positionValue(key));
    engine.applyParameterChange(rowPlace(1, 1), positionValue(pan));
    engine.applyParameterChange(rowPlace(2, 0), positionValue(velocity));
    engine.applyParameterChange(rowPlace(2, 1), positionValue(other));
    EXPECT_EQ(table.slotSource(0), &engine.groupA(SynthEngine::kVelocity));
    EXPECT_EQ(table.slotSource(1), &engine.groupA(SynthEngine::kKey));
    EXPECT_EQ(table.slotDestinationId(2), 13);
    // Row 1's source came before its target: it had nothing to tell of yet.
    EXPECT_EQ(notes.notes, (std::vector<std::pair<int, int>>{{440, -1}, {440, -1}, {440, -1}, {13, -1}}));
    int row = -1;
    // Filling rows leaves no cleared-row record, so the records taken further down come from the
    // clears alone.
    EXPECT_EQ(engine.takeClearedRow(row), 0);

    // Row 2 alone routes to 13: told while the row still holds its source.
    notes.notes.clear();
    notes.rowStillSet.clear();
    engine.applyParameterChange(rowPlace(2, 0), 0.0f);
    EXPECT_EQ(notes.notes, (std::vector<std::pair<int, int>>{{-1, 13}}));
    EXPECT_EQ(notes.rowStillSet, std::vector<bool>{true});
    EXPECT_EQ(table.slotSource(2), nullptr);
    // The record is handed out once: this call returns 1 and writes the row number, and the next
    // call returns 0.
    ASSERT_EQ(engine.takeClearedRow(row), 1);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(engine.takeClearedRow(row), 0);

    // Row 0 is the first of two active rows on 440: nothing to tell.
    notes.notes.clear();
    notes.watch(0);
    // Row 1 still routes to 440 with a source of its own, so the target is not lost and a removal
    // notice would be wrong. The cleared-row record is left all the same.
    engine.applyParameterChange(rowPlace(0, 0), 0.0f);
    EXPECT_TRUE(notes.notes.empty());
    EXPECT_EQ(table.slotSource(0), nullptr);
    ASSERT_EQ(engine.takeClearedRow(row), 1);
    EXPECT_EQ(row, 0);

    // Row 1 was the last active one.
    notes.notes.clear();
    notes.rowStillSet.clear();
    notes.watch(1);
    // With row 0 cleared, no active row is left on 440, so the same action that was silent a
    // moment ago now tells of the removal.
    engine.applyParameterChange(rowPlace(1, 0), 0.0f);
    EXPECT_EQ(notes.notes, (std::vector<std::pair<int, int>>{{-1, 440}}));
    EXPECT_EQ(notes.rowStillSet, std::vector<bool>{true});

    ASSERT_EQ(engine.takeClearedRow(row), 1);
    EXPECT_EQ(row, 1);

    // A row without a source has let go of its targets: clearing its target
    // tells nothing.
    notes.notes.clear();
    engine.applyParameterChange(rowPlace(1, 1), 0.0f);
    EXPECT_EQ(table.slotDestination(1), nullptr);
    EXPECT_TRUE(notes.notes.empty());

    // Clearing the target of an active row tells of it and leaves no
    // cleared-row record.
    engine.applyParameterChange(rowPlace(3, 0), positionValue(key));
    engine.applyParameterChange(rowPlace(3, 1), positionValue(other));
    notes.notes.clear();
    notes.rowStillSet.clear();
    notes.watch(3);
    engine.applyParameterChange(rowPlace(3, 1), 0.0f);
    EXPECT_EQ(notes.notes, (std::vector<std::pair<int, int>>{{-1, 13}}));
    EXPECT_EQ(notes.rowStillSet, std::vector<bool>{true});
    EXPECT_EQ(table.slotDestination(3), nullptr);
    EXPECT_EQ(engine.takeClearedRow(row), 0);
    // The notes object is declared after the engine and so is destroyed before it; the engine has
    // to let go of the pointer first.
    engine.removeParameterListener(&notes, 0);
}

TEST(ParameterApply, RowSettingsReachTheTable)
{
    ApplyEngine engine;
    ModSourceTable& table = engine.modulationTable();
    const int velocity = table.indexOfModulator(&engine.groupA(SynthEngine::kVelocity));
    engine.applyParameterChange(rowPlace(5, 0), positionValue(velocity));
    engine.applyParameterChange(rowPlace(5, 1), positionValue(table.findEntryById(440)));
    // The listener joins after the row is routed, so the notices of the routing itself do not get
    // into the list.
    RoutingNotes notes(table, 5);
    engine.addParameterListener(&notes, 0, 0);

    engine.applyParameterChange(rowPlace(5, 2), 0.8f);
    engine.applyParameterChange(rowPlace(5, 3), 1.7f);
    // The mute needs more than one half: 0.6 mutes here, and exactly 0.5 further down does not.
    engine.applyParameterChange(rowPlace(5, 4), 0.6f);
    int muted = 0, damped = 0, all = 0;
    float invert = 0.0f, amount = 0.0f;
    table.getSlotSettings(5, muted, damped, invert, amount, all);
    EXPECT_EQ(invert, 0.8f);
    EXPECT_EQ(amount, 1.0f);  // depth held to 0..1
    EXPECT_EQ(muted, 1);
    engine.applyParameterChange(rowPlace(5, 4), 0.5f);
    // The lower end of the depth range: -0.2 is held to 0, just as 1.7 was held to 1.
    engine.applyParameterChange(rowPlace(5, 3), -0.2f);
    table.getSlotSettings(5, muted, damped, invert, amount, all);
    EXPECT_EQ(muted, 0);
    EXPECT_EQ(amount, 0.0f);
    // Invert, depth and mute change how a row acts but not where it leads, so none of the five
    // changes above sends a routing notice.
    EXPECT_TRUE(notes.notes.empty());

    // The all-layers switch tells of every target the row reaches.
    engine.applyParameterChange(rowPlace(5, 6), 0.02f);
    table.getSlotSettings(5, muted, damped, invert, amount, all);
    EXPECT_EQ(all, 1);
    ASSERT_FALSE(notes.notes.empty());
    // The row may reach further targets besides 440, so the first notice is pinned exactly and the
    // rest are checked for being additions.
    EXPECT_EQ(notes.notes[0], (std::pair<int, int>{440, -1}));
    for (const auto& note : notes.notes)
        EXPECT_EQ(note.second, -1);
    notes.notes.clear();
    // This switch turns between 0.01 and 0.02, far below the one half that the mute place uses.
    // Switching off again tells of 440 as (440, -1), not as a removal.
    engine.applyParameterChange(rowPlace(5, 6), 0.01f);
    table.getSlotSettings(5, muted, damped, invert, amount, all);
    EXPECT_EQ(all, 0);
    EXPECT_EQ(notes.notes, (std::vector<std::pair<int, int>>{{440, -1}}));
    engine.removeParameterListener(&notes, 0);
}

// ---- rack units that count their resets

constexpr int kCountingType = 13;
// Putting a unit of this type into a slot stops inside setSlotType until the test opens the gate,
// which keeps the rack busy for as long as a test needs.
constexpr int kHoldingType = 14;

// Each test that uses these types declares this ahead of its engine, so that the registration is
// still there while the engine and its units are destroyed.
struct Registered : RegisteredRackUnits {
    Registered() : RegisteredRackUnits(kCountingType, kHoldingType) {}
};

// ---- LFOs, switches, sustain mode

TEST(ParameterApply, LfoUnidirectionalPlaceSetsThePolarityThenTheUnit)
{
    ApplyEngine engine;
    const int place = PartLayout::lfoPlaceIndex(2, LFOModule::kUnidirectional);
    PartLfo& lfo = *engine.lfo(2);
    engine.applyParameterChange(place, 0.3f);
    // The two flags run opposite to each other: 0.3 gives polarity 1 and unipolar 0, while 0.7
    // gives polarity 0 and unipolar 1.
    EXPECT_EQ(lfo.output.polarity, 1);
    EXPECT_EQ(lfo.unit.main.unipolar, 0);
    engine.applyParameterChange(place, 0.7f);
    EXPECT_EQ(lfo.output.polarity, 0);
    EXPECT_EQ(lfo.unit.main.unipolar, 1);
    // The rate follows the stored sync switch and rate value: free, 48 r^3 Hz.
    engine.RhEngine::setParameter(PartLayout::lfoPlaceIndex(2, LFOModule::kSync), 0, 0, 0.0f);
    // The qualified call only puts the value in the store. Applying either the rate or the sync
    // place then works from both stored values, so they must be stored before the apply. Free
    // running at 0.5 gives 48 x 0.125 = 6 Hz.
    engine.RhEngine::setParameter(PartLayout::lfoPlaceIndex(2, LFOModule::kRate), 0, 0, 0.5f);
    engine.applyParameterChange(PartLayout::lfoPlaceIndex(2, LFOModule::kRate), 0.5f);
    EXPECT_NEAR(lfo.unit.main.getFrequency(), LFOModule::rateToHertz(false, 0.5f, engine.getTempo()), 1e-4f);
    // Synced at the part's tempo.
    engine.RhEngine::setParameter(PartLayout::lfoPlaceIndex(2, LFOModule::kSync), 0, 0, 1.0f);
    // Applying the sync place alone must bring the new rate: the rate place is not applied again,
    // and its stored 0.5 is used.
    engine.applyParameterChange(PartLayout::lfoPlaceIndex(2, LFOModule::kSync), 1.0f);
    EXPECT_NEAR(lfo.unit.main.getFrequency(), LFOModule::rateToHertz(true, 0.5f, engine.getTempo()), 1e-4f);
}

TEST(ParameterApply, SceneSustainAndRackSwitchPlaces)
{
    Registered registered;
    ApplyEngine engine;
    engine.applyParameterChange(2510, indexToParameterValue(2));
    EXPECT_EQ(engine.sustainMode(), 2);
    // The sustain place leaves the scene flag down, so the flag seen after the next change comes
    // from place 2540.
    EXPECT_EQ(engine.sceneUpdatePending(), 0);
    engine.applyParameterChange(2540, 0.4f);
    EXPECT_EQ(engine.sceneUpdatePending(), 1);

    // A slot's active switch (place 1 of its 17) in a part rack and in a
    // layer rack; the unit's own places do not switch it.
    struct Case {
        EffectsRack* rack;
        // Index of place 0 of slot 0. Slot 2 starts 2 x 17 = 34 places on, which puts its active
        // switch at first + 35.
        int first;
    } cases[] = {{engine.partRack(0), PartLayout::partRackFirstIndex(0)},
                 {engine.partRack(1), PartLayout::partRackFirstIndex(1)},
                 {engine.layerRack(1), PartLayout::layerPlaceIndex(1, PartLayout::kLayerRackOffset)}};
    for (const Case& c : cases) {
        c.rack->setSlotType(2, kCountingType);
        ASSERT_NE(c.rack->getUnit(2), nullptr);
        // Even the full value 1.0 at place 2 must leave the slot switched off.
        engine.applyParameterChange(c.first + 2 * 17 + 2, 1.0f);
        EXPECT_FALSE(c.rack->isActive(2));
        // As with the all-layers switch of a row, 0.02 counts as on and 0.01 as off.
        engine.applyParameterChange(c.first + 2 * 17 + 1, 0.02f);
        EXPECT_TRUE(c.rack->isActive(2));
        engine.applyParameterChange(c.first + 2 * 17 + 1, 0.01f);
        // Switching off may leave the slot in fade state 0 or 1; the test accepts both and does
        // not pin which one follows.
        EXPECT_EQ(c.rack->fadeState(2) == 0 || c.rack->fadeState(2) == 1, true);
    }
}

// ---- the bypass reset

TEST(ParameterApply, BypassResetActsOnlyAtExactlyOneAndSparesABusyRack)
{
    Registered registered;
    ApplyEngine engine;
    // The order matters below: indices 0 and 1 are the layer racks, 2 and 3 the part racks, so
    // racks[2] is engine.partRack(0).
    EffectsRack* racks[] = {engine.layerRack(0), engine.layerRack(1), engine.partRack(0), engine.partRack(1)};
    for (EffectsRack* rack : racks) {
        rack->setSlotType(0, kCountingType);
        // Slot 0 holds an active unit and slot 1 an inactive one of the same type, to show that
        // the reset picks out the active units.
        rack->setSlotActive(0, true);
        rack->setSlotType(1, kCountingType);
        rack->setSlotActive(1, false);
    }
    // Puts a non-zero value in every sample of both delays and both channels, so that a sample the
    // reset missed would show.
    auto fillDelays = [&] {
        for (int d = 0; d < 2; ++d)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < ShortDelay::kMaxDelay; ++i)
                    engine.compensatingDelay(d).stored[c][i] = 0.5f;
    };
    // The cast holds for slots 0 and 1 only, since those are the ones given the counting type.
    auto resets = [&](int r, int slot) { return static_cast<CountingUnit*>(racks[r]->getUnit(slot))->resets.load(); };
    // Installing a unit already counts as a reset, so the tests compare against a starting count
    // and not against zero.
    int before[4];
    for (int r = 0; r < 4; ++r)
        before[r] = resets(r, 0);
    fillDelays();

    // The place is not a switch with a threshold: 0.99 must do nothing at all, neither to the
    // units nor to the flags nor to the delays.
    engine.applyParameterChange(2507, 0.99f);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(resets(r, 0), before[r]);
        EXPECT_EQ(racks[r]->pendingReset.load(), 0);
    }
    EXPECT_EQ(engine.compensatingDelay(0).stored[0][5], 0.5f);

    engine.applyParameterChange(2507, 1.0f);
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(resets(r, 0), before[r] + 1);
        EXPECT_EQ(resets(r, 1), 1);  // the inactive unit: only its installation
        // The flag goes up on a free rack too, in addition to the reset done directly.
        EXPECT_EQ(racks[r]->pendingReset.load(), 1);
    }
    // ASSERT is used here so that a failed reset stops at the first sample and does not report
    // every sample of the delays.
    for (int d = 0; d < 2; ++d)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < ShortDelay::kMaxDelay; ++i)
                ASSERT_EQ(engine.compensatingDelay(d).stored[c][i], 0.0f);

    // Part rack 1 is in the middle of a type change: its units keep going
    // and it is only flagged; the reset neither waits nor blocks.
    for (EffectsRack* rack : racks)
        rack->pendingReset.store(0);
    // The counts have moved since the first reset, so the second one needs fresh starting values.
    for (int r = 0; r < 4; ++r)
        before[r] = resets(r, 0);
    Gate gate;
    // The gate has to be in place before the thread starts, because the holding unit goes through
    // it while it is being installed.
    holdingGate() = &gate;
    std::thread changer([&] { racks[2]->setSlotType(3, kHoldingType); });
    {
        std::unique_lock<std::mutex> lock(gate.m);
        // Waiting on the inside flag covers both a wake-up without cause and a changer that got
        // there before this wait began.
        gate.cv.wait(lock, [&] { return gate.inside; });
    }
    fillDelays();
    // Runs while the changer is held inside the rack. The gate is opened only after this call
    // returns, so a reset that waited for the rack would hang the test here.
    engine.applyParameterChange(2507, 1.0f);
    {
        std::lock_guard<std::mutex> lock(gate.m);
        gate.open = true;
    }
    // The lock is released before the wake-up, so the changer can take the mutex at once when it
    // resumes.
    gate.cv.notify_all();
    changer.join();
    // Taken down only after the join, when the changer can no longer reach the gate, and before
    // the gate goes out of scope.
    holdingGate() = nullptr;
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        // The busy rack at index 2 keeps its count, while the other three rise by one.
        EXPECT_EQ(resets(r, 0), before[r] + (r == 2 ? 0 : 1));
        EXPECT_EQ(racks[r]->pendingReset.load(), 1);
    }
    // One busy rack does not hold back the delays: they were filled again before this reset and
    // are cleared by it.
    EXPECT_EQ(engine.compensatingDelay(1).stored[1][63], 0.0f);
    EXPECT_NE(racks[2]->getUnit(3), nullptr);
}

TEST(ParameterApply, SwitchOfABusyRackWaitsForALaterPass)
{
    Registered registered;
    ApplyEngine engine;
    EffectsRack& rack = *engine.partRack(1);
    rack.setSlotType(0, kCountingType);
    // Place 1 of slot 0, the slot's active switch.
    const int place = PartLayout::partRackFirstIndex(1) + 1;
    Gate gate;
    holdingGate() = &gate;
    std::thread changer([&] { rack.setSlotType(2, kHoldingType); });
    {
        std::unique_lock<std::mutex> lock(gate.m);
        gate.cv.wait(lock, [&] { return gate.inside; });
    }
    // Stores the value and marks the place as changed, which is what makes the next pass apply it.
    engine.RhEngine::setParameter(place, 0, 0, 1.0f);
    engine.recording = true;
    engine.flushParameterChanges();
    // The pass has called apply, but the rack was held by the type change, so the switch has not
    // taken effect yet.
    EXPECT_FALSE(rack.isActive(0));
    {
        std::lock_guard<std::mutex> lock(gate.m);
        gate.open = true;
    }
    gate.cv.notify_all();
    changer.join();
    holdingGate() = nullptr;
    // Nothing has been set since the first pass. The place is applied again because the refused
    // switch kept its changed mark.
    engine.flushParameterChanges();
    EXPECT_TRUE(rack.isActive(0));
    // Two equal entries show one refused try and one retry, both with the stored value 1.0.
    EXPECT_EQ(engine.applied, (std::vector<std::pair<int, float>>{{place, 1.0f}, {place, 1.0f}}));
}

// ---- the master filter

TEST(ParameterApply, MasterFilterKnobFromFrequencyAndSide)
{
    ApplyEngine engine;
    // The knob values fit halving the frequency, holding it to 0.495 and doubling it, less 1 on
    // the low side. Frequency 0.5 gives 0.25 x 2 - 1 = -0.5 with mode 0, and 0.5 with mode 1. The
    // mode already counts as the upper side at 0.02.
    struct Case {
        float frequency, quality, mode;
        int changed;
        float knob;
    } cases[] = {
        {1.0f, 0.3f, 0.0f, 2523, -0.01f},  // 0.495 x 2 - 1
        {1.0f, 0.3f, 1.0f, 2523, 0.99f},
        {0.5f, 0.7f, 0.0f, 2523, -0.5f},
        {0.5f, 0.7f, 1.0f, 2525, 0.5f},
        {0.0f, 0.2f, 0.0f, 2524, -1.0f},
        {0.0f, 0.2f, 0.02f, 2525, 0.0f},
        // A stored frequency above the top gives the same knob whichever
        // place changed.
        {1.0f, 0.4f, 0.0f, 2524, -0.01f},
        {1.0f, 0.4f, 1.0f, 2525, 0.99f},
    };
    // One engine serves all the cases, so each one must fully replace the knob and quality that
    // the case before it left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changed);
        engine.RhEngine::setParameter(2523, 0, 0, c.frequency);
        engine.RhEngine::setParameter(2524, 0, 0, c.quality);
        engine.RhEngine::setParameter(2525, 0, 0, c.mode);
        // Just one of the three places is applied. The other two have to come from the store, so a
        // change to any one of them sets the whole knob.
        engine.applyParameterChange(c.changed, engine.getParameterValue(c.changed));
        // Both filters must get the same knob and quality from a single change.
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(engine.masterFilter(i).getParameter(0), c.knob, 1e-6f);
            EXPECT_EQ(engine.masterFilter(i).getParameter(1), c.quality);
        }
    }
}

// Noise made by sox through the part's master filter after its places
// changed; numpy measures each band's gain against the input.
TEST(ParameterApply, MasterFilterBandsOnSoxNoise)
{
    const std::string folder = brastel::test::makeTempDir("master_filter");
    const std::string input = folder + "/noise.f32";
    std::string out;
    // The -R option makes sox deal the same noise on each run, so the measured gains do not vary.
    // Two seconds of mono 32-bit floats at 44100 Hz are 88200 samples, or 352800 bytes.
    ASSERT_EQ(brastel::test::runCommand("sox -R -n -r 44100 -e floating-point -b 32 -c 1 -t raw '" + input +
                                            "' synth 2 whitenoise vol 0.5",
                                        &out),
              0)
        << out;
    const std::string bytes = brastel::test::readFileBytes(input);
    // Half the requested length is enough to go on; this catches a run that wrote an empty or
    // cut-off file.
    ASSERT_GE(bytes.size(), 4u * 44100);
    const size_t count = bytes.size() / 4;
    struct Case {
        float frequency;
        float mode;
        bool lowPass;
    } cases[] = {{0.3f, 0.0f, true}, {0.6f, 1.0f, false}};
    for (const Case& c : cases) {
        ApplyEngine engine;
        engine.RhEngine::setParameter(2524, 0, 0, 0.0f);
        engine.RhEngine::setParameter(2525, 0, 0, c.mode);
        engine.RhEngine::setParameter(2523, 0, 0, c.frequency);
        engine.flushParameterChanges();
        engine.flushParameterChanges();
        std::vector<float> signal(count);
        std::memcpy(signal.data(), bytes.data(), count * 4);
        // Filters in place, in blocks of 128. Of 88200 samples, 689 blocks cover 88192, and the
        // last 8 stay as they came.
        for (size_t at = 0; at + 128 <= count; at += 128)
            engine.masterFilter(0).process(signal.data() + at, 128);
        const std::string output = folder + (c.lowPass ? "/low.f32" : "/high.f32");
        ASSERT_TRUE(brastel::test::writeFileBytes(
            output, std::string(reinterpret_cast<const char*>(signal.data()), signal.size() * 4)));
        // The filter's corner for this knob, as a fraction of 22050 Hz.
        const float knob = engine.masterFilter(0).getParameter(0);
        // Traced for both cases: frequency 0.3 on the low side gives knob -0.7, x = 0.3 and a
        // corner near 2085 Hz; 0.6 on the high side gives knob 0.6 and a corner near 857 Hz.
        const float x = c.lowPass ? 1.0f + knob : knob;
        const double corner = 22050.0 * (c.lowPass ? 0.995 * x * x + 0.005 : 0.3 * x * x * x * x);
        char arguments[256];
        std::snprintf(arguments, sizeof arguments, " '%s' '%s' %.3f", input.c_str(), output.c_str(), corner);
        ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" +
                                                brastel::test::sourcePath("tests/engine/scripts/band_gains.py") +
                                                "'" + arguments,
                                            &out),
                  0)
            << out;
        double below = 0.0, above = 0.0;
        // The script's output must start with two numbers, the gain below the corner and then the
        // gain above it.
        ASSERT_EQ(std::sscanf(out.c_str(), "%lf %lf", &below, &above), 2) << out;
        SCOPED_TRACE(out);
        if (c.lowPass) {
            EXPECT_GT(below, -1.5);
            EXPECT_LT(above, -20.0);
        } else {
            EXPECT_LT(below, -20.0);
            EXPECT_GT(above, -1.5);
        }
    }
}

// ---- envelopes

TEST(ParameterApply, ChaosTriggerDealsTheEnvelopeRetriggersAndSetsItselfBack)
{
    ApplyEngine engine;
    const int layerAmp = PartLayout::ampEnvelopeFirstIndex(1);
    // One layer envelope and one modulation envelope go through the same steps, since both kinds
    // keep these places at the same offsets from their base.
    for (const int b : {layerAmp, engine.modEnvelopeBaseParameter(1)}) {
        SCOPED_TRACE(b);
        // Applying the trigger uses these stored settings, so they have to be in place before it
        // fires.
        engine.RhEngine::setParameter(b + 17, 0, 0, 1.0f);
        engine.RhEngine::setParameter(b + 18, 0, 0, 1.0f);
        StoredEnvelope before;
        engine.getEnvelope(b, before);
        engine.recording = true;
        engine.applied.clear();

        // A value of 0.005 lies below the firing point: the envelope keeps its levels, no
        // retrigger follows, and the stored value is not set back.
        engine.RhEngine::setParameter(b + 16, 0, 0, 0.005f);
        engine.applyParameterChange(b + 16, 0.005f);
        StoredEnvelope after;
        engine.getEnvelope(b, after);
        for (int i = 0; i <= before.count(); ++i)
            EXPECT_EQ(after.getLevel(i), before.getLevel(i));
        EXPECT_EQ(engine.applied.size(), 1u);
        EXPECT_EQ(engine.getParameterValue(b + 16), 0.005f);

        engine.applied.clear();
        engine.applyParameterChange(b + 16, 0.5f);
        engine.getEnvelope(b, after);
        ASSERT_EQ(after.count(), before.count());
        int changed = 0;
        for (int i = 0; i < before.count(); ++i) {
            // Each comparison adds 0 or 1, so the sum is the number of levels that moved. The
            // check below allows one of them to stay.
            changed += after.getLevel(i) != before.getLevel(i);
            EXPECT_EQ(after.getShape(i), 14);  // every shape dealt at chance 1
        }
        EXPECT_GE(changed, before.count() - 1);
        // The last point keeps its time, so dealing changes the envelope's shape but not its total
        // length.
        EXPECT_EQ(after.getTime(before.count()), before.getTime(before.count()));
        ASSERT_EQ(engine.applied.size(), 2u);
        // The second entry is the engine's own call: place 0 of the same envelope with 1.0, made
        // from inside the trigger's apply.
        EXPECT_EQ(engine.applied[1], (std::pair<int, float>{b, 1.0f}));
        EXPECT_EQ(engine.getParameterValue(b + 16), 0.0f);
        engine.recording = false;
    }
}

TEST(ParameterApply, SimpleSwitchRebuildsFromTheStagesWithoutAChangedMark)
{
    ApplyEngine engine;
    // Gets the same stages by a direct call and never sees the switch, so it gives the envelope
    // that the switch has to produce.
    ApplyEngine reference;
    const float stages[] = {0.3f, 0.2f, 0.4f, 0.6f, 0.5f};
    const int bases[] = {PartLayout::ampEnvelopeFirstIndex(0), PartLayout::filterEnvelopeFirstIndex(1),
                         engine.modEnvelopeBaseParameter(0), engine.modEnvelopeBaseParameter(3)};
    for (const int b : bases) {
        SCOPED_TRACE(b);
        // A dealt envelope first, so that the work space holds other points.
        engine.RhEngine::setParameter(b + 17, 0, 0, 1.0f);
        engine.applyParameterChange(b + 16, 1.0f);
        for (int k = 0; k < 5; ++k)
            engine.RhEngine::setParameter(b + 19 + k, 0, 0, stages[k]);
        // Uses up the marks left by the stage places before recording starts; otherwise they would
        // show up next to the switch in the list below.
        engine.flushParameterChanges();
        engine.flushParameterChanges();
        engine.RhEngine::setParameter(b + 1, 0, 0, 0.9f);
        engine.recording = true;
        engine.applied.clear();
        engine.flushParameterChanges();
        EXPECT_EQ(engine.applied, (std::vector<std::pair<int, float>>{{b + 1, 0.9f}}));
        // The engine sets the switch back by itself once the envelope is rebuilt.
        EXPECT_EQ(engine.getParameterValue(b + 1), 0.0f);
        engine.applied.clear();
        // If setting the switch back had marked the place as changed, this pass would apply it
        // again and the list would not be empty.
        engine.flushParameterChanges();
        EXPECT_TRUE(engine.applied.empty());
        engine.recording = false;

        reference.setEnvelopeFromControls(b, 1, stages[0], stages[1], stages[2], stages[3], stages[4]);
        StoredEnvelope expected, got;
        reference.getEnvelope(b, expected);
        engine.getEnvelope(b, got);
        ASSERT_EQ(got.count(), expected.count());
        // The loop includes count() itself, because the envelope has one point more than its
        // count.
        for (int p = 0; p <= expected.count(); ++p) {
            EXPECT_EQ(got.getLevel(p), expected.getLevel(p)) << p;
            EXPECT_EQ(got.getTime(p), expected.getTime(p)) << p;
            EXPECT_EQ(got.getShape(p), expected.getShape(p)) << p;
            EXPECT_EQ(got.getCurvature(p), expected.getCurvature(p)) << p;
        }
        EXPECT_EQ(got.loop, expected.loop);
        EXPECT_EQ(got.sourceKind, expected.sourceKind);
    }
    // Modulation envelopes past the fourth have no simple mode: the switch
    // stays as it is.
    const int fifth = engine.modEnvelopeBaseParameter(4);
    engine.RhEngine::setParameter(fifth + 1, 0, 0, 0.9f);
    engine.applyParameterChange(fifth + 1, 0.9f);
    // The value staying at 0.9 is the sign that the switch was ignored; an envelope with a simple
    // mode would have set it back to 0.
    EXPECT_EQ(engine.getParameterValue(fifth + 1), 0.9f);
    // At 0.5 or below the switch does nothing.
    const int amp = PartLayout::ampEnvelopeFirstIndex(0);
    engine.RhEngine::setParameter(amp + 1, 0, 0, 0.5f);
    // Exactly 0.5 is still off, and because nothing is rebuilt the stored value is not set back
    // either.
    engine.applyParameterChange(amp + 1, 0.5f);
    EXPECT_EQ(engine.getParameterValue(amp + 1), 0.5f);
}

TEST(ParameterApply, StageValuesChangeOneStageOfTheEnvelope)
{
    ApplyEngine engine;
    ApplyEngine reference;
    const int bases[] = {PartLayout::ampEnvelopeFirstIndex(1), PartLayout::filterEnvelopeFirstIndex(0),
                         engine.modEnvelopeBaseParameter(2)};
    for (const int b : bases)
        for (int stage = 0; stage < 5; ++stage) {
            // The last digit of the trace is the stage and the rest is the envelope's base index.
            SCOPED_TRACE(b * 10 + stage);
            // Runs from 0.15 to 0.55 in steps of 0.1, so that no two stages share a value and a
            // mix-up between them would show.
            const float v = 0.15f + 0.1f * float(stage);
            engine.applyParameterChange(b + 19 + stage, v);
            // Both engines take the same changes in the same order, so each comparison also covers
            // the stages set before this one.
            reference.setEnvelopeControl(b, stage, v);
            StoredEnvelope expected, got;
            reference.getEnvelope(b, expected);
            engine.getEnvelope(b, got);
            ASSERT_EQ(got.count(), expected.count());
            for (int p = 0; p <= expected.count(); ++p) {
                EXPECT_EQ(got.getLevel(p), expected.getLevel(p));
                EXPECT_EQ(got.getTime(p), expected.getTime(p));
            }
            float controls[5];
            engine.getEnvelopeControls(b, controls[0], controls[1], controls[2], controls[3], controls[4]);
            // Reading the stage back goes through the envelope's points, hence a small tolerance
            // and not an exact match.
            EXPECT_NEAR(controls[stage], v, 1e-4f);
        }
}

// The values a layer envelope gives over the next 16000 samples, past the
// decay of the stages below.
std::vector<float> rendered(LayerEnvelope& envelope)
{
    std::vector<float> values(16000);
    std::vector<int> finished(500);
    // Makes 32 blocks of 500 samples. Rendering moves the envelope on, so two envelopes compare
    // fairly only if neither has been rendered before.
    for (int at = 0; at < 16000; at += 500)
        envelope.renderBlock(500, 0, values.data() + at, finished.data());
    return values;
}

TEST(ParameterApply, LastModulationEnvelopeReachesTheVoicesWhenItPlaysPerVoice)
{
    for (const bool perVoice : {false, true}) {
        SCOPED_TRACE(perVoice);
        ApplyEngine engine;
        const int b = engine.modEnvelopeBaseParameter(3);
        engine.setEnvelopeFromControls(b, 2, 0.05f, 0.05f, 0.05f, 0.5f, 0.05f);
        // The shape as the voices are given it: described for playing, with
        // the stages' lengths at 60 beats a minute (sync off).
        StoredEnvelope start;
        engine.getEnvelopeForGroup(start, b, b + 11, 0, 60.0f, 1.0f);
        SynthVoice first(2), second(5);
        LayerEnvelope unchanged, updated;
        // All four envelopes start from the same shape with the same settings, so any difference
        // between them later comes from an update alone.
        for (LayerEnvelope* envelope : {&first.modEnvelope, &second.modEnvelope, &unchanged, &updated})
            envelope->envelope().init(start, true, 0, 0.0f, 44100.0f, 120.0f, false, 0);
        engine.linkActiveVoice(&first);
        engine.linkActiveVoice(&second);
        // This place decides whether the voices are updated. It is only stored here, and is looked
        // at when an envelope place is applied.
        engine.RhEngine::setParameter(2504, 0, 0, perVoice ? 1.0f : 0.0f);
        // A place of another envelope reaches no voice.
        engine.applyParameterChange(engine.modEnvelopeBaseParameter(2) + 19, 0.1f);
        engine.applyParameterChange(b + 22, 0.9f);  // the sustain level
        StoredEnvelope shape;
        engine.getEnvelopeForGroup(shape, b, b + 11, 0, 60.0f, 1.0f);
        // This envelope is given the new shape by hand and so shows what an updated voice has to
        // play.
        updated.update(shape);
        const std::vector<float> before = rendered(unchanged);
        const std::vector<float> after = rendered(updated);
        // Without a real difference between the two renderings, the comparisons below would hold
        // whether or not the voices were updated.
        ASSERT_NE(before, after);
        const std::vector<float>& expected = perVoice ? after : before;
        EXPECT_EQ(rendered(first.modEnvelope), expected);
        EXPECT_EQ(rendered(second.modEnvelope), expected);
        // The voices are declared after the engine and are destroyed first, so they have to leave
        // its list of active voices before that.
        engine.unlinkActiveVoice(&first);
        engine.unlinkActiveVoice(&second);
    }
}

// ---- the layers' records

TEST(ParameterApply, WaveshaperRecordKeepsPlaceEightBeforeSeven)
{
    ApplyEngine engine;
    const int first = PartLayout::layerPlaceIndex(1, PartLayout::kWaveshaperOffset);
    engine.applyParameterChange(first + 0, 0.02f);
    engine.applyParameterChange(first + 1, indexToParameterValue(3));
    engine.applyParameterChange(first + 2, indexToParameterValue(2));
    // Each place gets its own value, 0.05 times its number, so that the value found in a field
    // tells which place wrote it.
    for (int p = 3; p <= 10; ++p)
        engine.applyParameterChange(first + p, 0.05f * float(p));
    const WaveshaperState& record = *engine.layer(1)->waveshaper;
    EXPECT_EQ(record.active, 1);
    EXPECT_EQ(record.type, 3);
    EXPECT_EQ(record.position, 2);
    float fields[8];
    // Guards the copy below: padding or an added field would shift the floats, and the build then
    // stops here.
    static_assert(sizeof(WaveshaperState) == 3 * 4 + sizeof fields, "record layout");
    std::memcpy(fields, reinterpret_cast<const char*>(&record) + 3 * 4, sizeof fields);
    // Fields 4 and 5 are crossed: field 4 holds place 8's value, 0.4, and field 5 holds place 7's,
    // 0.35.
    const int order[8] = {3, 4, 5, 6, 8, 7, 9, 10};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(fields[i], 0.05f * float(order[i])) << i;
    // Layer 0's record is untouched.
    EXPECT_EQ(engine.layer(0)->waveshaper->depth, 0.0f);
}

TEST(ParameterApply, FilterModuleAndHarmonicsRecordsOfEachLayer)
{
    ApplyEngine engine;
    for (int l = 0; l < 2; ++l) {
        SCOPED_TRACE(l);
        const int module = PartLayout::layerPlaceIndex(l, PartLayout::kFilterModuleOffset);
        // Layer 0 gets 0.25 and layer 1 gets 0.75, so a write to the wrong layer would show in the
        // check after the loop.
        engine.applyParameterChange(module + 3, 0.25f + 0.5f * float(l));
        engine.applyParameterChange(module + 13, indexToParameterValue(7));
        engine.applyParameterChange(module + 44, 0.125f);
        const FilterModuleRecord& record = *engine.layer(l)->filterModule;
        EXPECT_EQ(record.cutoff, 0.25f + 0.5f * float(l));
        EXPECT_EQ(record.filterType[0], 7);
        EXPECT_EQ(record.effects[FilterModuleRecord::kEq12Offset + 2], 0.125f);
        // The equaliser change raises a flag of its own besides the record's general one.
        EXPECT_EQ(record.equalisersChanged, 1);
        EXPECT_EQ(record.changed, 1);

        const int harmonics = PartLayout::layerPlaceIndex(l, PartLayout::kHarmonicsOffsetInOsc);
        // Starts from a copy of the layer's present record and changes it through the same helper.
        // Comparing the whole record then also catches a stray write to another field.
        HarmonicsSettings expected = *engine.layer(l)->harmonics;
        applyHarmonicsParameter(5 + 1, expected, 0.4f);
        engine.applyParameterChange(harmonics + 5 + 1, 0.4f);
        EXPECT_EQ(std::memcmp(&expected, engine.layer(l)->harmonics.get(), sizeof expected), 0);
    }
    // The other layer's record stays as it was.
    EXPECT_EQ(engine.layer(0)->filterModule->cutoff, 0.25f);
}

// ---- the whole pass

TEST(ParameterApply, PassOfMixedChangesAllocatesNothing)
{
    Registered registered;
    ApplyEngine engine;
    for (EffectsRack* rack : {engine.layerRack(0), engine.layerRack(1), engine.partRack(0), engine.partRack(1)}) {
        rack->setSlotType(0, kCountingType);
        rack->setSlotActive(0, true);
    }
    ModSourceTable& table = engine.modulationTable();
    const int velocity = table.indexOfModulator(&engine.groupA(SynthEngine::kVelocity));
    // Eight rows routed before the pass; the pass moves them to other
    // targets and switches them to all layers.
    for (int r = 0; r < 8; ++r) {
        // The target goes in before the source, the order in which the first matrix test sees two
        // notices per row.
        engine.applyParameterChange(rowPlace(r, 1), positionValue(table.findEntryById(440)));
        engine.applyParameterChange(rowPlace(r, 0), positionValue(velocity));
    }
    // The list comes to 56 matrix places, 32 LFO places, 29 for each of the two layers, 5 of the
    // modulation envelope and 7 single ones: 158 in all, within the limit asserted below.
    std::vector<int> indices;
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 7; ++k)
            indices.push_back(rowPlace(r, k));
    for (int j = 0; j < 32; ++j)
        indices.push_back(PartLayout::kLfoFirst + j);
    for (int l = 0; l < 2; ++l) {
        const int amp = PartLayout::ampEnvelopeFirstIndex(l);
        for (int p : {16, 19, 20, 21, 22, 23})
            indices.push_back(amp + p);
        for (int p = 0; p < 11; ++p)
            indices.push_back(PartLayout::layerPlaceIndex(l, PartLayout::kWaveshaperOffset + p));
        for (int p = 0; p < 10; ++p)
            indices.push_back(PartLayout::layerPlaceIndex(l, PartLayout::kFilterModuleOffset + p));
        indices.push_back(PartLayout::layerPlaceIndex(l, PartLayout::kHarmonicsOffsetInOsc + 5));
        indices.push_back(PartLayout::layerPlaceIndex(l, PartLayout::kLayerRackOffset + 1));
    }
    for (int p : {1, 16, 19, 20, 21})
        indices.push_back(engine.modEnvelopeBaseParameter(3) + p);
    for (int p : {2507, 2510, 2523, 2524, 2525, 2538, PartLayout::partRackFirstIndex(1) + 1})
        indices.push_back(p);
    // Turns on per-voice playing, so that the envelope changes in the pass take the path that
    // looks for voices.
    engine.RhEngine::setParameter(2504, 0, 0, 1.0f);
    // Every third place gets 1.0 and the others a value that rises with the position, from 0.301
    // up to 0.457 at the end of the list.
    for (size_t i = 0; i < indices.size(); ++i)
        engine.RhEngine::setParameter(indices[i], 0, 0, i % 3 == 0 ? 1.0f : 0.3f + 0.001f * float(i));
    // The chaos triggers deal their envelopes in the pass.
    engine.RhEngine::setParameter(PartLayout::ampEnvelopeFirstIndex(0) + 17, 0, 0, 1.0f);
    ASSERT_LE(indices.size(), 160u);
    // Set up after the lists are filled, right before the pass, so that what it counts is the pass
    // and not the preparation.
    brastel::test::AllocationCounter counter;
    engine.flushParameterChanges();
    EXPECT_EQ(counter.heapAllocations(), 0u);
    // Shows that the pass did reach place 2510; a pass that did nothing would also allocate
    // nothing.
    EXPECT_EQ(engine.sustainMode(), parameterValueToIndex(engine.getParameterValue(2510)));
}

} // namespace
