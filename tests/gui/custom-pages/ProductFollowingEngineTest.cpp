// Part 0's custom controls follow the part in the product's own editor: a knob routed
// to a layer's level moves the level when dragged and moves itself when the host
// automates the level; scenes chosen on the scene control reach the host between a
// begin and an end edit; the built-in filter switch sends exactly 0 or 1; a learn takes
// the next change; a part busy loading is waited for a little, then left to the idle
// call; patch loads keep or reload the skin by library. Values are read back from the
// master and from the host's record of edits.
#include "CustomControl.h"
#include "CustomControlPane.h"
#include "CustomControlsEngine.h"
#include "Frame.h"
#include "KnobsAndFaders.h"
#include "LabelledComposites.h"
#include "ModalResponder.h"
#include "PartEditorInstalled.h"
#include "ProductCustomPageSupport.h"
#include "ProductEditorSupport.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace productcustompage {

namespace {

constexpr std::int32_t kEditClickFollowing = kit::kLButton | kit::kAlt;
constexpr int kFirstOfPartZero = 756;
constexpr int kLayerALevel = 8;
constexpr int kSceneOffset = 2625;
constexpr int kFilterSwitch = 2525;

kit::Point centreOf(kit::View* view)
{
    const kit::Rect r = view->getViewSize();
    return view->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

// Records the gestures at the frame's edit hook and passes them on to the editor; at
// each end it notes the master's value of the edited parameter.
struct RecordedGestures : kit::EditGestureListener {
    void beginEdit(std::int32_t tag) override
    {
        log.push_back("begin " + std::to_string(tag));
        if (next)
            next->beginEdit(tag);
    }
    void endEdit(std::int32_t tag) override
    {
        ends.push_back(master->getParameter(tag));
        log.push_back("end " + std::to_string(tag));
        if (next)
            next->endEdit(tag);
    }
    kit::EditGestureListener* next = nullptr;
    DadudOzuduv* master = nullptr;
    std::vector<std::string> log;
    std::vector<float> ends;
};

double fixedRandom = 0.0;
double scriptedRandom() { return fixedRandom; }

class ProductFollowingEngine : public ProductCustomPageFixture {
protected:
    ~ProductFollowingEngine() override
    {
        CustomControlPane::setSceneRandomSource(nullptr);
        kit::setModalResponder(nullptr);
    }

    // Controls: 0 a knob, 1 a menu, 2 the filter switch, 3 the scene control.
    void open(const char* libraryName = "Follow Set")
    {
        library = brastel::test::makeTempDir("followlib") + "/" + libraryName;
        patch = makeSkinnedLibrary(library, libraryName, "--png Background:900x700:#336699", "Follow",
                                   "7:20:520:1:1 13:300:560:1:1:130 23:20:640:1:1:130 19:420:600:1:1:300");
        name = libraryName;
        pane = openCustomPage(s, patch, libraryName);
        kit::connectPlatformPanels();
        kit::setModalResponder(&responder);
    }

    CustomControlsEngine* controls() { return dynamic_cast<CustomControlsEngine*>(s.master->getPartEngine(0)); }

    void routeKnobToLevel()
    {
        CustomControl knob;
        ASSERT_EQ(controls()->getCustomControl(0, knob), 1);
        knob.addRoutingTo(kLayerALevel, 0);
        ASSERT_EQ(controls()->setCustomControl(0, knob), 1);
        pane->rebuildControls(0);
        s.idle(1);
    }

    // What the host automation does: the master's value, told to the editor.
    void automate(int parameter, float value)
    {
        s.master->setParameterAndNotifyHooks(parameter, 0, 0, value);
        s.idle(2);
    }

    void reload()
    {
        auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
        ASSERT_NE(part, nullptr);
        ASSERT_EQ(part->loadPatchFile(patch.c_str(), name.c_str(), part->patchLoadFlags()), 0);
        s.idle(3);
    }

    float viewValue(int i)
    {
        auto* view = dynamic_cast<kit::Control*>(pane->controlView(i));
        EXPECT_NE(view, nullptr) << i;
        return view ? view->getValue() : -1.0f;
    }

    std::string name;
    kit::ScriptedResponder responder;
};

} // namespace

TEST_F(ProductFollowingEngine, AKnobRoutedToTheLayersLevelMovesItWhenDraggedAndFollowsItsAutomation)
{
    open();
    ASSERT_NE(pane, nullptr);
    routeKnobToLevel();
    const int level = kFirstOfPartZero + kLayerALevel;
    // The knob's frame carries the level's tag; a control without routings has none.
    EXPECT_EQ(pane->controlFrame(0)->getTag(), level);
    EXPECT_EQ(pane->controlFrame(1)->getTag(), -1);

    // The knob follows the mouse round its centre: straight up is the middle, round
    // past its right end below the centre is the top of its range.
    auto* labelled = dynamic_cast<LabelledKnob*>(pane->controlView(0));
    ASSERT_NE(labelled, nullptr);
    const kit::Point p = centreOf(labelled->knob);
    s.driver->drag(p.x, p.y, p.x, p.y - 60, 10);
    s.idle(2);
    EXPECT_NEAR(s.master->getParameter(level), 0.5f, 1e-3);
    s.driver->drag(p.x, p.y, p.x + 60, p.y + 60, 10);
    s.idle(2);
    EXPECT_NEAR(viewValue(0), 1.0f, 1e-4);
    EXPECT_NEAR(s.master->getParameter(level), 1.0f, 1e-4);

    automate(level, 0.25f);
    EXPECT_NEAR(viewValue(0), 0.25f, 1e-4);
    automate(level, 0.6f);
    EXPECT_NEAR(viewValue(0), 0.6f, 1e-4);
}

TEST_F(ProductFollowingEngine, AfterALearnIsArmedTheNextChangeOfATargetIsTheLearnsNotTheViews)
{
    open();
    ASSERT_NE(pane, nullptr);
    routeKnobToLevel();
    const int level = kFirstOfPartZero + kLayerALevel;
    automate(level, 0.3f);
    ASSERT_NEAR(viewValue(0), 0.3f, 1e-4);
    pane->setLearnPending(1);
    // Another parameter of the part changes: the editor passes the whole part on, the
    // level among it, unchanged; the learn still waits.
    automate(kFirstOfPartZero + kLayerALevel + 1, 0.1f);
    EXPECT_EQ(pane->learnPending(), 1);
    EXPECT_EQ(pane->learned(), 0);
    automate(level, 0.7f);
    EXPECT_EQ(pane->learned(), 1);
    EXPECT_EQ(pane->learnPending(), 0);
    // The learn is spent: the next change moves the view.
    automate(level, 0.5f);
    EXPECT_NEAR(viewValue(0), 0.5f, 1e-4);
}

TEST_F(ProductFollowingEngine, TheFilterSwitchSendsExactlyZeroOrOne)
{
    open();
    ASSERT_NE(pane, nullptr);
    auto* view = dynamic_cast<kit::Control*>(pane->controlView(2));
    ASSERT_NE(view, nullptr);
    const int filter = kFirstOfPartZero + kFilterSwitch;
    for (float value : {1.0f / 3.0f, 0.0f, 0.9f, 0.0f}) {
        view->setValue(value);
        pane->valueChanged(nullptr, view);
        s.idle(1);
        EXPECT_EQ(s.master->getParameter(filter), value > 0.0f ? 1.0f : 0.0f) << value;
    }
    // The switch shows the part's value as its second position.
    automate(filter, 1.0f);
    EXPECT_GT(viewValue(2), 0.0f);
    automate(filter, 0.0f);
    EXPECT_EQ(viewValue(2), 0.0f);
}

TEST_F(ProductFollowingEngine, ChoosingASceneTwiceSendsAFreshValueEachTimeInsideAnEdit)
{
    open();
    ASSERT_NE(pane, nullptr);
    CustomControlPane::setSceneRandomSource(scriptedRandom);
    auto* scenes = dynamic_cast<kit::Control*>(pane->controlView(3));
    ASSERT_NE(scenes, nullptr);
    const int sceneTwo = kFirstOfPartZero + kSceneOffset + 2;
    kit::Frame* frame = s.editor->frame();
    RecordedGestures gestures;
    gestures.next = frame->getEditListener();
    gestures.master = s.master;
    frame->setEditListener(&gestures);
    float previous = -1.0f;
    for (double r : {0.25, 0.999999}) {
        fixedRandom = r;
        gestures.log.clear();
        gestures.ends.clear();
        scenes->setValue(indexToParameterValue(2));
        pane->valueChanged(nullptr, scenes);
        s.idle(1);
        const float sent = s.master->getParameter(sceneTwo);
        EXPECT_GE(sent, 0.8f);
        EXPECT_LT(sent, 0.95f);
        EXPECT_NE(sent, previous);
        previous = sent;
        // One gesture around the change: the value was in the part before its end.
        const std::vector<std::string> expected = {"begin " + std::to_string(sceneTwo),
                                                   "end " + std::to_string(sceneTwo)};
        EXPECT_EQ(gestures.log, expected);
        ASSERT_EQ(gestures.ends.size(), 1u);
        EXPECT_EQ(gestures.ends[0], sent);
        EXPECT_EQ(pane->currentScene(), 2);
    }
    frame->setEditListener(gestures.next);
}

TEST_F(ProductFollowingEngine, AClickOnASceneButtonRecallsThatSceneThroughItsParameter)
{
    open();
    ASSERT_NE(pane, nullptr);
    routeKnobToLevel();
    const int level = kFirstOfPartZero + kLayerALevel;
    // Scene 2 holds the level at 0.2.
    automate(level, 0.2f);
    controls()->captureScene(2);
    automate(level, 0.9f);
    // Four scene buttons, named as a designer names them.
    CustomControl sceneControl;
    ASSERT_EQ(controls()->getCustomControl(3, sceneControl), 1);
    for (int k = 0; k < 4; ++k)
        sceneControl.setChoiceText(k, ("S" + std::to_string(k + 1)).c_str());
    ASSERT_EQ(controls()->setCustomControl(3, sceneControl), 1);
    pane->rebuildControls(0);
    s.idle(1);
    auto* scenes = dynamic_cast<LabelledTextChoice*>(pane->controlView(3));
    ASSERT_NE(scenes, nullptr);
    const int count = 4;
    const kit::Rect r = scenes->choice->getViewSize();
    const double w = (r.right - r.left) / count;
    const kit::Point p =
        scenes->choice->localToFrame(kit::Point(r.left + w * 2 + w / 2, (r.top + r.bottom) / 2));
    s.driver->click(p.x, p.y);
    s.idle(2);
    const float sent = s.master->getParameter(kFirstOfPartZero + kSceneOffset + 2);
    EXPECT_GE(sent, 0.8f);
    EXPECT_LT(sent, 0.95f);
    EXPECT_EQ(pane->currentScene(), 2);
    EXPECT_NEAR(s.master->getParameter(level), 0.2f, 1e-3);
    EXPECT_NEAR(viewValue(0), 0.2f, 1e-3);
}

TEST_F(ProductFollowingEngine, APatchLoadRightAfterASceneChoiceKeepsTheSelectionAndOtherwiseClearsIt)
{
    open();
    ASSERT_NE(pane, nullptr);
    auto* scenes = dynamic_cast<kit::Control*>(pane->controlView(3));
    ASSERT_NE(scenes, nullptr);
    pane->setSlotSelected(3, true);
    scenes->setValue(indexToParameterValue(1));
    pane->valueChanged(nullptr, scenes);
    EXPECT_EQ(pane->selectionKeeping(), 20);
    reload();
    EXPECT_EQ(pane->isSlotSelected(3), 1);
    // Twenty idle calls later a load clears it.
    s.idle(20);
    EXPECT_LT(pane->selectionKeeping(), 0);
    reload();
    EXPECT_EQ(pane->countSelected(), 0);
}

TEST_F(ProductFollowingEngine, ABusyPartIsAskedTwentyTimesThenLeftToTheNextIdle)
{
    open();
    ASSERT_NE(pane, nullptr);
    routeKnobToLevel();
    controls()->setLoading(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(pane->refreshControlValues(1), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(pane->refreshPending(), 1);
    EXPECT_NE(out.find("CP3:  waiting for engine data ..0\n"), std::string::npos) << out;
    controls()->setLoading(0);
    s.master->setParameter(kFirstOfPartZero + kLayerALevel, 0, 0, 0.4f);
    s.idle(2);
    EXPECT_EQ(pane->refreshPending(), 0);
    EXPECT_NEAR(viewValue(0), 0.4f, 1e-4);
}

TEST_F(ProductFollowingEngine, APatchOfTheSameLibraryKeepsTheSkinAndAUserLibraryAlwaysReloadsIt)
{
    open();
    ASSERT_NE(pane, nullptr);
    reload();
    const int afterFirst = pane->skinReloads();
    reload();
    EXPECT_EQ(pane->skinReloads(), afterFirst);
    EXPECT_EQ(pane->currentScene(), 0);
}

TEST_F(ProductFollowingEngine, AUserLibrarysPatchReloadsTheSkinEachTime)
{
    open("User Sounds");
    ASSERT_NE(pane, nullptr);
    reload();
    const int afterFirst = pane->skinReloads();
    reload();
    EXPECT_EQ(pane->skinReloads(), afterFirst + 1);
}

} // namespace productcustompage
