// The layer's waveform pane, source pane and FM page over a part engine, with a handler
// that records what reaches the part editor: the tags each mode listens to, a menu
// that is not filled yet keeps every event from the handler, an archive waveform chosen
// while undo is suspended loads without a step, a change the engine refuses leaves the
// source pane's view, and the section buttons, click areas and lamps sit in their row
// with HARM in the hidden UNISON place.
#include "PagePanes.h"
#include "../../engine/PartEngineUnderTest.h"
#include "BitmapButtons.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "LayerSourcePane.h"
#include "MenuSelectors.h"
#include "OscillatorPages.h"
#include "PaneTestSupport.h"
#include "PartEditorFaces.h"
#include "PopupMenu.h"
#include "SenderControls.h"
#include "SteppersAndContextMenus.h"
#include "SimpleString.h"
#include "StringList.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "UndoManager.h"
#include "ValueConversions.h"
#include "WaveformPane.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace oscpagestest {

constexpr std::int32_t kP = 756;
constexpr std::int32_t kB = kP + 7;
constexpr std::int32_t kX = 269;
constexpr std::int32_t kY = 10;

class RecordingHandler : public WaveformMenuHandler {
public:
    int showWaveformName(float value, int layer, PopupMenu*, int table) override
    {
        calls.push_back("show " + std::to_string(parameterValueToIndex(value)) + " " + std::to_string(layer) + " " +
                        std::to_string(table));
        return 1;
    }
    int chooseWaveform(std::int32_t tag, PopupMenu*, int table) override
    {
        calls.push_back("choose " + std::to_string(tag) + " " + std::to_string(table));
        return 0;
    }
    int loadWaveformFile(const char* path, int layer, int table) override
    {
        calls.push_back(std::string("load ") + path + " " + std::to_string(layer) + " " + std::to_string(table));
        return 1;
    }
    std::vector<std::string> calls;
};

class CountingUndo : public UndoManager {
public:
    void completeLastStep(const char*) override {}
};

struct Rig {
    Rig()
    {
        engine.setUndoManager(&undo);
        engine.setPartNumber(0);
    }
    WaveformPane* makePane(int mode)
    {
        SimpleString folder;
        StringList names;
        fillWaveformNames(&engine, folder, names);
        return new WaveformPane(kX, kY, &owner, folder, kB, WaveformPaneLook(), 1, &engine, &handler, names, mode);
    }
    kittest::KitScope scope{1.0f};
    CountingUndo undo;
    PartEngineUnderTest engine;
    RecordingHandler handler;
    toolkittest::RecordingListener owner;
};

TEST(WaveformPane, EachModeListensToItsOscillatorsWaveformAndShapeTags)
{
    Rig rig;
    const struct {
        int mode;
        std::int32_t waveform;
        std::int32_t shapes[3];
    } cases[] = {{-1, 0, {14, 15, 18}}, {-2, 81, {83, 84, 85}}, {-3, 93, {87, 88, 89}}, {5, 0, {-1, -1, -1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        WaveformPane* pane = rig.makePane(c.mode);
        EXPECT_EQ(pane->selector()->getTag(), kB + c.waveform);
        EXPECT_EQ(pane->selector()->viewKind, WaveformPane::kLearnKind);
        for (int k = 0; k < 3; ++k) {
            WhiteTextLabel* holder = pane->tagHolder(k);
            if (c.shapes[k] < 0) {
                EXPECT_EQ(holder, nullptr);
                continue;
            }
            ASSERT_NE(holder, nullptr);
            EXPECT_EQ(holder->getTag(), kB + c.shapes[k]);
            EXPECT_EQ(holder->getViewSize().left, -99);
            EXPECT_EQ(holder->getViewSize().top, -99);
            // A shape change alone makes the picture stale.
            pane->idle();
            pane->setParameter(kB + c.shapes[k], 0.5f);
            EXPECT_TRUE(pane->outlineStale());
        }
        pane->forget();
    }
}

TEST(WaveformPane, BeforeTheMenuIsFilledNeitherValuesNorMenuEventsReachTheHandler)
{
    Rig rig;
    WaveformPane* pane = rig.makePane(WaveformPane::kFm);
    ASSERT_FALSE(pane->menuFilled());
    pane->setParameter(kB + 81, indexToParameterValue(2));
    pane->valueChanged(nullptr, pane->menu());
    pane->valueChanged(nullptr, pane->selector());
    EXPECT_TRUE(rig.handler.calls.empty());
    EXPECT_TRUE(pane->outlineStale());

    // Counting the entries lists the lazy menu.
    EXPECT_GT(pane->menu()->getChoiceCount(nullptr), 0);
    ASSERT_TRUE(pane->menuFilled());
    pane->setParameter(kB + 81, indexToParameterValue(2));
    pane->valueChanged(nullptr, pane->menu());
    const std::vector<std::string> expected = {"show 2 1 -2", "choose " + std::to_string(kB + 81) + " -2"};
    EXPECT_EQ(rig.handler.calls, expected);
    // Other controls go to the owner.
    HiddenControl other(kB + 5, 1.0f);
    pane->valueChanged(nullptr, &other);
    EXPECT_EQ(rig.owner.calls.size(), 1u);
    pane->forget();
}

TEST(WaveformPane, AnArchiveWaveformChosenWhileUndoIsSuspendedLoadsWithoutAStep)
{
    Rig rig;
    WaveformPane* pane = rig.makePane(WaveformPane::kRing);
    rig.undo.suspend(99);
    pane->loadPreset(SimpleString("~BundleArchives/Soft/Soft 0.mrvwf"), 0);
    EXPECT_EQ(rig.handler.calls, std::vector<std::string>{"load ~BundleArchives/Soft/Soft 0.mrvwf 1 -3"});
    EXPECT_EQ(rig.undo.stepCount(), 0);
    // The other suspension is still in force.
    EXPECT_TRUE(rig.undo.isSuspended());
    rig.undo.resume(99);

    pane->loadPreset(SimpleString("~BundleArchives/Soft/Soft 1.mrvwf"), 0);
    ASSERT_EQ(rig.undo.stepCount(), 1);
    EXPECT_STREQ(rig.undo.getStep(0)->label.text(), WaveformPane::kUndoLabel);
    EXPECT_EQ(rig.undo.getStep(0)->changeId, kB + 93);
    EXPECT_FALSE(rig.undo.isSuspended());
    EXPECT_EQ(rig.handler.calls.size(), 2u);
    pane->forget();
}

// The source pane over the engine, its owner a listener that applies nothing: the
// engine refuses every change.
struct SourceRig : Rig {
    SourceRig()
    {
        pane = new LayerSourcePane(kX, kY, kP, kB, kB + 409, &owner, &engine, &handler, 1, nullptr);
        frame.reset(new kit::Frame(kit::Rect(0, 0, 1160, 670), nullptr, nullptr));
        frame->addView(pane);
        driver.reset(new kit::FrameDriver(frame.get()));
    }
    ~SourceRig()
    {
        frame->removeView(pane, false);
        pane->forget();
    }
    LayerSourcePane* pane;
    std::unique_ptr<kit::Frame> frame;
    std::unique_ptr<kit::FrameDriver> driver;
};

TEST(LayerSourcePane, ARefusedChangeLeavesTheViewAndOnlyTheEchoSwitchesIt)
{
    SourceRig rig;
    rig.engine.setParameter(kB - kP, 0, 0, indexToParameterValue(10000));
    rig.pane->setParameter(kB, indexToParameterValue(10000));
    ASSERT_EQ(rig.pane->shownKind(), 0);
    StripSwitch* strip = rig.pane->kindSwitch();
    const kit::Rect r = strip->getViewSize();
    rig.driver->click(r.right - 5, (r.top + r.bottom) / 2);
    // Waveform 0 went up once, with undo suspended while it did.
    ASSERT_EQ(rig.owner.calls.size(), 1u);
    EXPECT_EQ(rig.owner.calls[0].tag, kB);
    EXPECT_EQ(rig.owner.calls[0].value, indexToParameterValue(0));
    EXPECT_EQ(rig.undo.stepCount(), 1);
    EXPECT_FALSE(rig.undo.isSuspended());
    // Nothing came back: the view and the switch stay on the sample.
    EXPECT_EQ(rig.pane->shownKind(), 0);
    EXPECT_EQ(strip->getIndex(), 0);
    EXPECT_EQ(rig.pane->optionsSwitch()->getCurrentPage(), 0);

    // The echo switches view, options and switch.
    rig.pane->setParameter(kB, indexToParameterValue(4));
    EXPECT_EQ(rig.pane->shownKind(), 1);
    EXPECT_EQ(rig.pane->optionsSwitch()->getCurrentPage(), 1);
    EXPECT_EQ(strip->getIndex(), 1);
}

TEST(LayerSourcePane, SectionButtonsAreasAndLampsSitInARowWithHarmonicsInTheUnisonPlace)
{
    SourceRig rig;
    const struct {
        int section;
        double button;
        double lamp;
        bool shown;
        std::int32_t tag;
    } cases[] = {{LayerSubPage::kFm, 345, 325, true, kB + 79},         {LayerSubPage::kRing, 406, 386, true, kB + 86},
                 {LayerSubPage::kWaveShaper, 467, 447, true, kB + 409}, {LayerSubPage::kUnison, 528, 508, false, -1},
                 {LayerSubPage::kHarmonics, 528, 508, true, -1},        {LayerSubPage::kGranular, 650, 630, false, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        kit::Control* button = rig.pane->sectionButton(c.section);
        kit::Control* area = rig.pane->sectionArea(c.section);
        kit::Control* lamp = rig.pane->sectionLamp(c.section);
        ASSERT_TRUE(button && area && lamp);
        EXPECT_EQ(button->getViewSize().left, kX + c.button);
        EXPECT_EQ(button->getViewSize().top, kY + 310);
        // The click area a little wider than its button, clear of its neighbours; the
        // lamp above the row, clear of the areas and the sliders below.
        EXPECT_EQ(area->getViewSize().left, kX + c.button - 2);
        EXPECT_EQ(area->getViewSize().width(), button->getViewSize().width() + 4);
        EXPECT_EQ(area->getViewSize().height(), button->getViewSize().height());
        EXPECT_EQ(lamp->getViewSize().left, kX + c.lamp);
        EXPECT_EQ(lamp->getViewSize().top, kY + 295);
        EXPECT_EQ(lamp->getMouseableArea().top, kY + 293);
        EXPECT_EQ(lamp->getMouseableArea().bottom, lamp->getViewSize().bottom + 6);
        EXPECT_EQ(button->getTag(), c.tag);
        EXPECT_EQ(lamp->getTag(), c.tag);
        EXPECT_FALSE(button->getMouseEnabled());
        for (kit::Control* view : {button, area, lamp})
            EXPECT_EQ(view->getParentView() == rig.pane, c.shown);
    }
}

TEST(LayerSourcePane, TheSynthViewsArrowsAndNameTakeTheSampleViewsPlaces)
{
    SourceRig rig;
    WaveformBundleSelector* selector = rig.pane->waveform()->selector();
    auto* arrows = dynamic_cast<StepperButtons*>(selector->getStepper());
    ASSERT_NE(arrows, nullptr);
    EXPECT_EQ(arrows->upperButton()->getViewSize(), rig.pane->previousButton()->getViewSize());
    EXPECT_EQ(arrows->lowerButton()->getViewSize(), rig.pane->nextButton()->getViewSize());
    kit::Rect name = rig.pane->nameLabel()->getViewSize();
    name.bottom += 14;
    EXPECT_EQ(selector->getMenu()->getViewSize(), name);
    EXPECT_EQ(selector->getMenu()->getMouseableArea(), name);
}

} // namespace oscpagestest
