// The main window's hint label: its size and colours, the countdown that hides
// it, where a hint above a control goes, the connector line, hint requests that
// climb from a pane, and the parameter readout with the link state of the
// parameter set last.
#include "HintLabel.h"
#include "MainWindowTestSupport.h"
#include "PolyLineViews.h"
#include "SenderControls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A part that answers every layer edit with the link state it is given.
class LinkingPart : public mwtest::LoadingPart {
public:
    // The edit still goes to the base class, whose own return value is dropped. The caller gets
    // answer as a float, and small whole numbers such as -1 and 3 survive that conversion exactly.
    float setLayerParameter(int index, int source, float value) override
    {
        StandInPart::setLayerParameter(index, source, value);
        return float(answer);
    }
    int answer = 0;
};

class LinkingMaster : public mwtest::EightPartMaster {
public:
    // Making each part here is what entitles linking() to downcast without a check. A part of
    // another type in this master would make that cast invalid.
    MasterPart* createPartEngine(int, void*) override { return new LinkingPart; }
    LinkingPart* linking(int i) { return static_cast<LinkingPart*>(getPartEngine(i)); }
};

// A main window reduced to its hint views, in whose coordinates the tests place their controls.
class HintWindow : public MasterPane {
public:
    explicit HintWindow(DadudOzuduv* engine) : MasterPane(nullptr, 0, engine, nullptr, nullptr, 0, nullptr, 1, 1)
    {
        setViewSize(kit::Rect(0, 0, 1160, 670));
        createHintViews(kHomeX, kHomeY);
    }
    void setParameterValue(std::int32_t, float) override {}
    std::int32_t idle() override
    {
        // One idle call is exactly one countdown step, because the rest of the base class's idle
        // cycle is left out. The tests count on this when they expect a hint to go at a given
        // tick.
        tickHint();
        return 0;
    }
    // Null when the second hint view is missing or is no PolyLineView, so a test has to check the
    // result before relying on it.
    PolyLineView* connector() const { return dynamic_cast<PolyLineView*>(secondHint_); }
    static constexpr double kHomeX = 271;
    static constexpr double kHomeY = 2;
};

// A page of the window that owns its controls.
class Page : public GOPane {
public:
    Page(GOControlListener* owner, const kit::Rect& place) : GOPane(owner, 7) { setViewSize(place); }
    ~Page() override { deleteOwnedViews(); }
};

class HintLabelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window keeps working with this master through a raw pointer, so the master and its
        // parts are made first.
        master = std::make_unique<LinkingMaster>();
        master->constructPartEngines(nullptr);
        window = std::make_unique<HintWindow>(master.get());
        hint = window->hintLabel();
        // A fatal failure in SetUp skips the test body, so the tests can use hint without checking
        // it again.
        ASSERT_NE(hint, nullptr);
    }
    void TearDown() override
    {
        // The window goes before the master it points to. The hint pointer dangles from here on.
        window.reset();
        master.reset();
    }
    // A parameter control of the window at a place of the window.
    kit::Control* controlAt(const kit::Rect& place, std::int32_t tag)
    {
        auto* control = new HiddenControl(tag, 0.0f);
        control->setViewSize(place);
        window->addControl(control);
        return control;
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            window->idle();
    }

    // Declared first, so it is set up before the master and the window and outlives both.
    mwtest::ScopedStore store;
    std::unique_ptr<LinkingMaster> master;
    std::unique_ptr<HintWindow> window;
    // Borrowed from the window, never deleted here.
    HintLabel* hint = nullptr;
};

TEST(HintLabelAlone, StartsHiddenAtHomeInLightGreyOnBlackAndWidensSevenPixelsACharacter)
{
    HintLabel label(271, 2, nullptr);
    EXPECT_FALSE(label.isVisible());
    EXPECT_TRUE(label.isAtHome());
    EXPECT_EQ(label.getViewSize(), kit::Rect(271, 2, 431, 17));
    EXPECT_EQ(label.getFontColor(), kit::Color(225, 225, 225, 255));
    EXPECT_EQ(label.getBackColor(), kit::Color(0, 0, 0, 255));
    EXPECT_EQ(label.getFrameColor(), kit::Color(0, 0, 0, 255));
    EXPECT_EQ(label.getStyle(), 1);

    struct Case {
        const char* text;
        double width;
    };
    // 22 characters fit into 160 pixels, 23 need 161 and get 7 per character.
    const Case cases[] = {{"", 160}, {"Volume", 160}, {"0123456789012345678901", 160},
                          {"01234567890123456789012", 161}, {"A much longer hint text than usual here", 273}};
    // One label takes all the texts in turn. The last has 39 characters, and 39 * 7 = 273. The
    // left edge and the height must stay put, so a longer text moves just the right edge.
    for (const Case& c : cases) {
        label.setText(c.text);
        EXPECT_EQ(label.getViewSize().width(), c.width) << c.text;
        EXPECT_EQ(label.getViewSize().height(), 15) << c.text;
        EXPECT_EQ(label.getViewSize().left, 271) << c.text;
    }
}

TEST_F(HintLabelTest, AHintAboveAControlIsCentredThreePixelsAboveItAndGoesAfterFiftyTicks)
{
    kit::Control* control = controlAt(kit::Rect(500, 300, 540, 320), 88);
    // The second argument keeps the hint up without a countdown and the last asks for the
    // connector line; both are off here.
    window->showHint(control, false, "Master Volume", false);
    ASSERT_TRUE(hint->isVisible());
    EXPECT_EQ(std::string(hint->text()), "Master Volume");
    // The control's centre is x = 520, so a label 160 wide spans 440 to 600. Its bottom is 300 - 3
    // = 297 and its top 15 higher, at 282.
    EXPECT_EQ(hint->getViewSize(), kit::Rect(440, 282, 600, 297));
    EXPECT_FALSE(hint->isAtHome());

    // The hint must survive tick 49 and go at tick 50, which pins the countdown from both sides.
    ticks(49);
    EXPECT_TRUE(hint->isVisible());
    ticks(1);
    EXPECT_FALSE(hint->isVisible());
    EXPECT_EQ(hint->getViewSize().width(), 160);
}

TEST_F(HintLabelTest, APersistentHintStaysAndNoControlHidesItWithTheNormalWidth)
{
    kit::Control* control = controlAt(kit::Rect(20, 600, 60, 620), 900);
    // 47 characters at 7 pixels make 329, well over the normal 160.
    window->showHint(control, true, "A hint that is a good deal wider than the label", false);
    EXPECT_GT(hint->getViewSize().width(), 160);
    ticks(500);
    EXPECT_TRUE(hint->isVisible());
    // A null control takes down even a persistent hint. The width has to return to 160 as well, or
    // the next short text could start from the wide box.
    window->showHint(nullptr, false, nullptr, false);
    EXPECT_FALSE(hint->isVisible());
    EXPECT_EQ(hint->getViewSize().width(), 160);
}

TEST_F(HintLabelTest, AWindowCodeControlWithoutTextShowsNothing)
{
    kit::Control* code = controlAt(kit::Rect(100, 100, 120, 120), -12);
    window->showHint(code, false, nullptr, false);
    EXPECT_FALSE(hint->isVisible());
    // With a text it does.
    window->showHint(code, false, "Saved", false);
    EXPECT_TRUE(hint->isVisible());
}

TEST_F(HintLabelTest, TheConnectorRunsFromTheLabelsBottomToTheControlsTopCentre)
{
    PolyLineView* line = window->connector();
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isVisible());
    kit::Control* control = controlAt(kit::Rect(700, 400, 760, 430), 1200);
    window->showHint(control, true, "Move a MIDI control to learn", true);
    ASSERT_TRUE(line->isVisible());
    // The count is asserted before the points are read, since pointAt's result is dereferenced
    // unchecked.
    ASSERT_EQ(line->pointCount(), 2);
    // The control spans 700 to 760, so both ends lie at x = 730. The line bridges the 3 pixels
    // from the label's bottom at 397 to the control's top at 400.
    EXPECT_EQ(line->pointAt(0)->x, 730);
    EXPECT_EQ(line->pointAt(0)->y, 397);
    EXPECT_EQ(line->pointAt(1)->x, 730);
    EXPECT_EQ(line->pointAt(1)->y, 400);
    EXPECT_EQ(hint->getViewSize().bottom, 397);
    EXPECT_EQ(line->getFrameColor(), kit::Color(255, 255, 255, 255));
}

TEST_F(HintLabelTest, APanesHintRequestReachesTheWindowWithoutItsConnector)
{
    auto* page = new Page(window.get(), kit::Rect(100, 200, 500, 500));
    window->addView(page);
    auto* knob = new HiddenControl(4000, 0.0f);
    knob->setViewSize(kit::Rect(10, 20, 50, 40));
    page->addControl(knob);

    // The page is asked for a connector, but the request passes through its owner, the window, and
    // arrives without one.
    page->showControlHint(knob, false, "Cutoff", true);
    ASSERT_TRUE(hint->isVisible());
    EXPECT_EQ(std::string(hint->text()), "Cutoff");
    // The knob lies at 110, 220 .. 150, 240 in the window.
    EXPECT_EQ(hint->getViewSize(), kit::Rect(50, 202, 210, 217));
    EXPECT_FALSE(window->connector()->isVisible());
}

TEST_F(HintLabelTest, AReadoutShowsAtHomeAndLeavesAHintUpElsewhereAlone)
{
    window->showParameterReadout(88, "-3.0 dB", false, false);
    ASSERT_TRUE(hint->isVisible());
    EXPECT_TRUE(hint->isAtHome());
    EXPECT_EQ(std::string(hint->text()), "-3.0 dB");
    EXPECT_EQ(hint->countdown(), 50);

    // At home a later readout starts the countdown again.
    ticks(30);
    // After 30 ticks 20 are left; the new readout puts the count back to 50.
    window->showParameterReadout(88, "-2.0 dB", false, false);
    EXPECT_EQ(hint->countdown(), 50);
    EXPECT_EQ(std::string(hint->text()), "-2.0 dB");

    // A feedback hint up at a control keeps its text and place.
    kit::Control* control = controlAt(kit::Rect(500, 300, 540, 320), 1200);
    window->showHint(control, false, "Learn armed", false);
    ticks(10);
    window->showParameterReadout(88, "-1.0 dB", false, false);
    EXPECT_EQ(std::string(hint->text()), "Learn armed");
    EXPECT_EQ(hint->getViewSize().left, 440);
    // Showing the hint set 50 and ten ticks took it to 40. A readout that restarted the countdown
    // would give 50 here.
    EXPECT_EQ(hint->countdown(), 40);
}

TEST_F(HintLabelTest, AReadoutWithoutTextLeavesNoEmptyBoxAndSparesAHintsOwnText)
{
    // Up at home with a value, then a parameter that has no value text: the box goes.
    window->showParameterReadout(88, "-3.0 dB", false, false);
    ASSERT_TRUE(hint->isVisible());
    window->showParameterReadout(88, "", false, false);
    EXPECT_FALSE(hint->isVisible());
    // The label is already hidden, so this and the next call check that a null or empty text does
    // not bring it back.
    window->showParameterReadout(88, nullptr, false, false);
    EXPECT_FALSE(hint->isVisible());
    window->showHintAtHome("");
    EXPECT_FALSE(hint->isVisible());

    // A hint with its own text stays as it was.
    kit::Control* control = controlAt(kit::Rect(500, 300, 540, 320), 1200);
    window->showHint(control, false, "Learn armed", false);
    window->showParameterReadout(88, "", false, false);
    ASSERT_TRUE(hint->isVisible());
    EXPECT_EQ(std::string(hint->text()), "Learn armed");
}

TEST_F(HintLabelTest, AControlsOwnHintWithoutTextTakesTheReadoutInItsPlace)
{
    kit::Control* slider = controlAt(kit::Rect(992, 20, 1092, 34), 88);
    window->showHint(slider, true, nullptr, false);
    window->showParameterReadout(88, "0.0 dB", false, false);
    ASSERT_TRUE(hint->isVisible());
    EXPECT_EQ(std::string(hint->text()), "0.0 dB");
    // The slider's centre is x = 1042, giving 962 to 1122, and its top at 20 gives a bottom of 17.
    // The readout fills the label where it stands instead of moving it home to x = 271.
    EXPECT_EQ(hint->getViewSize(), kit::Rect(962, 2, 1122, 17));
}

TEST_F(HintLabelTest, AReadoutNamesTheLayersTheLastEditReached)
{
    struct Case {
        int state;
        const char* shown;
    };
    // The states combine like bits: 1 is A, 2 is B and 3 is both. 0 adds nothing to the text, and
    // -1 stands apart as shared.
    const Case cases[] = {{0, "50%"}, {1, "50% Link A"}, {2, "50% Link B"}, {3, "50% Link A,B"}, {-1, "50% Shared"}};
    // Two strides of 2974 past the first part parameter lead to part 2, the same part whose answer
    // the loop sets. Both have to change together.
    const int layerParameter = DadudOzuduv::kFirstPartParameter + 2974 * 2 + 40;
    for (const Case& c : cases) {
        master->linking(2)->answer = c.state;
        // The link state comes back during this edit, so the answer is set before it and the
        // readout is asked for after it.
        master->setParameter(layerParameter, 0, 0, 0.5f);
        window->showParameterReadout(layerParameter, "50%", false, false);
        EXPECT_EQ(std::string(hint->text()), c.shown) << c.state;
    }
}

} // namespace
