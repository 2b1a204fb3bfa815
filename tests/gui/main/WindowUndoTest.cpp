// Undo and redo of the window over the master's undo ring, on a master whose parts
// name their parameters and keep a state text: which step an undo or a redo takes,
// the after-value an edit did not know yet, the labels the steps are shown with,
// and a part's state reloaded without a step of its own until the part's refresh.
#include "MainWindowTestSupport.h"
#include "UndoManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace windowundo {

// A part that names parameter 95 "Pan" and parameter 2000 nothing, and whose state
// is a counter the undo ring writes and reads back.
class StatePart : public StandInPart {
public:
    void copyParameterDisplayName(int q, char* buffer, int size) override
    {
        std::snprintf(buffer, size_t(size), "%s", q == 95 ? "Pan" : q == 2000 ? "" : "Other");
    }
    int getStateText(SimpleString& out) override
    {
        out.assign(("state " + std::to_string(state)).c_str());
        return 1;
    }
    int loadStateText(const SimpleString& text, uint32_t flags) override
    {
        loads.push_back(text.text());
        loadFlags.push_back(flags);
        flagsDuringLoad.push_back(getLoadFlags());
        std::sscanf(text.text(), "state %d", &state);
        return 1;
    }
    int state = 0;
    std::vector<std::string> loads;
    std::vector<uint32_t> loadFlags;
    std::vector<uint32_t> flagsDuringLoad;
};

class StateMaster : public mwtest::EightPartMaster {
public:
    MasterPart* createPartEngine(int, void*) override { return new StatePart; }
    StatePart* statePart(int p) { return static_cast<StatePart*>(part(p)); }
};

class UndoWindow : public MasterPane {
public:
    explicit UndoWindow(DadudOzuduv* engine) : MasterPane(nullptr, 0, engine, nullptr, nullptr, 0, nullptr, 1, 1) {}
    void setParameterValue(std::int32_t, float) override {}
    std::int32_t idle() override { return 0; }
};

int partParameter(int part, int q) { return DadudOzuduv::kFirstPartParameter + 2974 * part + q; }

class WindowUndo : public ::testing::Test {
protected:
    void SetUp() override
    {
        master = std::make_unique<StateMaster>();
        master->constructPartEngines(nullptr);
        window = std::make_unique<UndoWindow>(master.get());
    }
    void TearDown() override
    {
        window.reset();
        master.reset();
    }
    // A value edit as the plug-in records it: the step first, then the value.
    UndoStep* edit(int index, float value, bool afterKnown = false)
    {
        auto* step = new UndoStep;
        step->kind = 0;
        int q = -1, p = -1;
        master->splitParameterIndex(index, &q, &p, nullptr, nullptr);
        step->part = p;
        step->changeId = index;
        step->valueBefore = master->getParameter(index);
        if (afterKnown)
            step->valueAfter = value;
        master->addStep(step, 0);
        master->setParameter(index, 0, 1, value);
        return master->getStep(master->stepCount() - 1);
    }
    mwtest::ScopedStore store;
    std::unique_ptr<StateMaster> master;
    std::unique_ptr<UndoWindow> window;
};

TEST_F(WindowUndo, TheLastUndoAfterUndoUndoRedoUndoesTheReappliedStep)
{
    const int pan = partParameter(1, 95);
    master->setParameter(pan, 0, 1, 0.1f);
    UndoStep* first = edit(pan, 0.2f);
    UndoStep* second = edit(pan, 0.3f);
    ASSERT_NE(first, second);

    window->undo(0);
    EXPECT_FLOAT_EQ(master->getParameter(pan), 0.2f);
    EXPECT_EQ(master->currentStep(), second);
    window->undo(0);
    EXPECT_FLOAT_EQ(master->getParameter(pan), 0.1f);
    EXPECT_EQ(master->currentStep(), first);
    EXPECT_EQ(master->lastAction(), 0);

    window->redo();
    EXPECT_FLOAT_EQ(master->getParameter(pan), 0.2f);
    EXPECT_EQ(master->currentStep(), first);
    EXPECT_EQ(master->lastAction(), 1);
    EXPECT_EQ(window->stepToUndo(), first);
    EXPECT_EQ(window->stepToRedo(), second);

    window->undo(0);
    EXPECT_FLOAT_EQ(master->getParameter(pan), 0.1f);
    EXPECT_EQ(master->currentStep(), first);
    EXPECT_EQ(master->lastAction(), 0);
    // Nothing before the oldest: a further undo changes nothing.
    window->undo(0);
    EXPECT_FLOAT_EQ(master->getParameter(pan), 0.1f);
    // No step was recorded by the undos and redos themselves.
    EXPECT_EQ(master->stepCount(), 2);
}

TEST_F(WindowUndo, TheFirstUndoReadsTheValueAfterAnEditThatDidNotKnowIt)
{
    const int volume = 88;
    master->setParameter(volume, 0, 1, 0.75f);
    UndoStep* step = edit(volume, 0.4f);
    EXPECT_EQ(step->valueAfter, -1.0f);
    // The value moved on after the step was recorded (the rest of a drag).
    master->setParameter(volume, 0, 1, 0.25f);

    window->undo(0);
    EXPECT_FLOAT_EQ(step->valueAfter, 0.25f);
    EXPECT_FLOAT_EQ(master->getParameter(volume), 0.75f);
    window->redo();
    EXPECT_FLOAT_EQ(master->getParameter(volume), 0.25f);
    // With nothing to redo, a redo changes nothing.
    window->redo();
    EXPECT_FLOAT_EQ(master->getParameter(volume), 0.25f);
}

TEST_F(WindowUndo, StepsAreLabelledWithTheParametersNameAndTheirPart)
{
    struct Case {
        int index;
        const char* label;
    };
    SimpleString volumeName;
    master->getMasterParameterName(88, volumeName, false, nullptr);
    ASSERT_FALSE(volumeName.isEmpty());
    const std::string volume = volumeName.text();
    const Case cases[] = {
        {partParameter(2, 95), "Pan (part 3)"},
        {partParameter(0, 95), "Pan"},
        {partParameter(7, 95), "Pan (part 8)"},
        {partParameter(2, 2000), "last edit"},
        {88, volume.c_str()},
    };
    for (const Case& c : cases) {
        UndoStep* step = edit(c.index, 0.5f, true);
        step->label.assign("stale");
        window->describeUndoStep(step);
        EXPECT_STREQ(step->label.text(), c.label) << c.index;
    }
}

TEST_F(WindowUndo, APartStateStepIsLabelledOnceWithItsParameterAndPart)
{
    StatePart* three = master->statePart(2);
    master->recordStep("Preset", three, 2, partParameter(2, 95), 1, 0);
    UndoStep* step = master->getStep(master->stepCount() - 1);
    ASSERT_NE(step, nullptr);
    ASSERT_EQ(step->kind, 2);
    window->describeUndoStep(step);
    EXPECT_STREQ(step->label.text(), "Preset [Pan] (part 3)");
    window->describeUndoStep(step);
    EXPECT_STREQ(step->label.text(), "Preset [Pan] (part 3)");

    master->recordStep("Keymap", master->statePart(0), 0, partParameter(0, 2000), 1, 1);
    step = master->getStep(master->stepCount() - 1);
    window->describeUndoStep(step);
    EXPECT_STREQ(step->label.text(), "Keymap");
}

TEST_F(WindowUndo, UndoingAPartStateReloadsItWithoutAStepUntilThePartsRefresh)
{
    StatePart* two = master->statePart(1);
    two->state = 5;
    master->recordStep("Preset", two, 1, partParameter(1, 95), 1, 0);
    two->state = 9;
    ASSERT_EQ(master->stepCount(), 1);

    window->undo(0);
    ASSERT_EQ(two->loads.size(), 1u);
    EXPECT_EQ(two->loads[0], "state 5");
    EXPECT_EQ(two->loadFlags[0], 0xffff7fffu);
    EXPECT_EQ(two->flagsDuringLoad[0], 0xffff7fffu);
    EXPECT_EQ(two->getLoadFlags(), 0xffffffffu);
    EXPECT_EQ(two->state, 5);
    EXPECT_EQ(two->patchLoadedMark, 0);
    EXPECT_TRUE(master->isSuspended());
    EXPECT_EQ(master->suspensionToken(), MasterPane::kStateUndoToken);

    // The engine's own change while the part's editor has not refreshed yet: no step.
    master->recordStep("Other", two, 1, partParameter(1, 96), 1, 0);
    EXPECT_EQ(master->stepCount(), 1);

    // The part's refresh after the load resumes recording.
    window->updatePartControls(1, 1, 2974);
    EXPECT_FALSE(master->isSuspended());
    EXPECT_EQ(two->patchLoadedMark, 1);

    // Redo reloads the state after the change, whole for a whole-part step.
    window->redo();
    ASSERT_EQ(two->loads.size(), 2u);
    EXPECT_EQ(two->loads[1], "state 9");
    window->updatePartControls(1, 1, 2974);
    master->recordStep("Other", two, 1, partParameter(1, 96), 1, 1);
    EXPECT_EQ(master->stepCount(), 2);
    UndoStep* whole = master->getStep(1);
    two->state = 11;
    window->undo(0);
    EXPECT_EQ(two->loadFlags.back(), 0xffffffffu);
    EXPECT_EQ(whole->restoreAll, 1);
    window->updatePartControls(1, 1, 2974);

    // A refresh after an ordinary load leaves a suspension it did not make alone.
    UndoManager* ring = master.get();
    ring->suspend(777);
    window->updatePartControls(1, 1, 2974);
    EXPECT_TRUE(master->isSuspended());
    ring->resume(777);
}

} // namespace
