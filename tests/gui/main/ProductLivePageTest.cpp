// The multi page's Live sub-page on the product's own plug-in: the part buttons in
// order, a part button dragged onto another position reordering the input mapper's
// order map with its row controls and mute and solo buttons, the shortcut labels of
// learns read from a learn file, the colours of the dual view, the Live on/off
// switches, the step spacing, and the part triggers and row levels reaching the
// engine.
#include "ProductEditorSupport.h"

#include "BitmapButtons.h"
#include "HorizSlider.h"
#include "ImageControl.h"
#include "InputMapper.h"
#include "LivePane.h"
#include "LivePartListView.h"
#include "LiveStackPane.h"
#include "MuteSoloButtons.h"
#include "PagePanes.h"
#include "SenderControls.h"
#include "StripSwitches.h"
#include "TestSupport.h"
#include "TextButton.h"
#include "ToolkitResources.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The Live page's origin in the window.
constexpr int kLiveX = ProductMasterPane::kStripOffsetX;
constexpr int kLiveY = 80;
constexpr std::int32_t kLiveModeIndex = 4;
constexpr std::int32_t kSingleShortcutDisplay = 25;
constexpr std::int32_t kSingleNoteDisplay = 22;
constexpr std::int32_t kSingleProgramDisplay = 23;

struct LivePageSession {
    producteditor::Session s;
    LiveStackPane* live = nullptr;

    bool open()
    {
        if (!s.open())
            return false;
        auto* window = dynamic_cast<ProductMasterPane*>(s.window());
        if (!window || !window->liveStackPane()) {
            ADD_FAILURE() << "the window has no Live page";
            return false;
        }
        live = window->liveStackPane();
        window->showMainPage(ProductMasterPane::kMultiPage);
        window->showMultiSubPage(ProductMasterPane::kLiveSubPage);
        s.idle(2);
        return true;
    }
    LivePartListView* single() const { return live->view(0); }
    LivePartListView* dual() const { return live->view(1); }
    void setChoice(std::int32_t index, int choice)
    {
        s.master->setParameterAndNotifyHooks(index, 0, 0, indexToParameterValue(choice));
        s.idle(2);
    }
    void drag(const kit::Rect& from, const kit::Rect& to)
    {
        const double x0 = (from.left + from.right) / 2, y0 = (from.top + from.bottom) / 2;
        const double x1 = (to.left + to.right) / 2, y1 = (to.top + to.bottom) / 2;
        ASSERT_EQ(s.driver->mouseDown(x0, y0), kit::kMouseHandled);
        for (int k = 1; k <= 10; ++k)
            s.driver->mouseMoved(x0 + (x1 - x0) * k / 10, y0 + (y1 - y0) * k / 10);
        s.driver->mouseUp(x1, y1);
        s.idle(1);
    }
};

std::string livePython(const std::string& script)
{
    const std::string path = brastel::test::makeTempDir("live") + "/run.py";
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return std::string();
    std::fputs(script.c_str(), f);
    std::fclose(f);
    FILE* p = popen(("python3 " + path).c_str(), "r");
    if (!p)
        return std::string();
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p))
        out += buffer;
    pclose(p);
    return out;
}

std::string liveColourText(const kit::Color& c)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d %d %d", c.red, c.green, c.blue);
    return text;
}

TEST(ProductLivePage, AFreshMultiShowsPartsOneToEightUnnamedInBothViews)
{
    LivePageSession page;
    ASSERT_TRUE(page.open());
    for (int s = 0; s < 2; ++s)
        for (int p = 0; p < 8; ++p) {
            EXPECT_EQ(page.live->positionOfPart(s, p), p);
            EXPECT_STREQ(page.live->view(s)->button(p)->text(), "Unnamed");
        }
    page.setChoice(kSingleShortcutDisplay, 3);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(std::string(page.single()->label(k)->text()), std::to_string(k + 1));

    // A patch name reaches the window through the part's controls.
    MasterPart* part = page.s.master->part(2);
    ASSERT_NE(part, nullptr);
    part->currentPatch().setName("Bright Keys");
    page.s.window()->updatePartControls(2, 1,
                                        page.s.master->partParameterBase(1) - page.s.master->partParameterBase(0));
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 8; ++k) {
            const std::string text = page.live->view(s)->button(k)->text();
            if (k == 2)
                EXPECT_NE(text.find("Bright Keys"), std::string::npos);
            else
                EXPECT_EQ(text, "Unnamed");
        }
}

TEST(ProductLivePage, DroppingPositionSixOnTwoReordersTheMapperAndEverythingFollows)
{
    LivePageSession page;
    ASSERT_TRUE(page.open());
    for (int p = 0; p < 8; ++p)
        page.live->setPartName(p, ("P" + std::to_string(p + 1)).c_str());
    LivePartListView* v = page.single();
    const int stepsBefore = page.s.master->stepCount();
    const int noticesBefore = page.live->orderNotices();

    page.drag(v->buttonRect(6, 0), v->buttonRect(2, 0));

    const int expectedPositions[8] = {0, 1, 3, 4, 5, 6, 2, 7};
    for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(p);
        const int r = expectedPositions[p];
        EXPECT_EQ(page.s.master->inputMapper()->liveSlotOfPart(0, p), r);
        EXPECT_EQ(page.live->view(0)->button(r)->text(), "P" + std::to_string(p + 1));
        EXPECT_EQ(v->levelSlider(p)->getViewSize().top, kLiveY + 154 + 52 * r);
        EXPECT_EQ(v->latchSwitch(p)->getViewSize().top, kLiveY + 149 + 52 * r);
        EXPECT_EQ(v->triggerSwitch(p)->getViewSize().top, kLiveY + 152 + 52 * r);
        EXPECT_EQ(page.live->muteSolo()->getMuteButton(p)->getViewSize().top, kLiveY + 152 + 52 * r);
        EXPECT_EQ(page.live->muteSolo()->getSoloButton(p)->getViewSize().left, kLiveX + 817);
        // The dual view keeps its own order.
        EXPECT_EQ(page.s.master->inputMapper()->liveSlotOfPart(1, p), p);
    }
    // Every button stands at its place again, the dragged one too.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(v->button(k)->getViewSize().top, v->buttonRect(k, 0).top);
    EXPECT_EQ(page.live->orderNotices(), noticesBefore + 1);
    EXPECT_EQ(page.s.master->stepCount(), stepsBefore + 1);

    // Part numbers are those of the parts standing at the positions.
    page.setChoice(kSingleShortcutDisplay, 3);
    const char* numbers[8] = {"1", "2", "7", "3", "4", "5", "6", "8"};
    for (int k = 0; k < 8; ++k)
        EXPECT_STREQ(v->label(k)->text(), numbers[k]);

    // Released on nothing or on its own place: no change, no step, no notice.
    page.drag(v->buttonRect(1, 0), kit::Rect::ofSize(kLiveX + 600, kLiveY + 40, 4, 4));
    page.drag(v->buttonRect(4, 0), kit::Rect::ofSize(kLiveX + 110, kLiveY + 149 + 52 * 4 + 5, 4, 4));
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(page.s.master->inputMapper()->liveSlotOfPart(0, p), expectedPositions[p]);
    EXPECT_EQ(page.live->orderNotices(), noticesBefore + 1);
    EXPECT_EQ(page.s.master->stepCount(), stepsBefore + 1);
    EXPECT_EQ(v->button(1)->getViewSize().top, v->buttonRect(1, 0).top);

    // Part 3's level slider, now on row 3, sets master parameter 114.
    HorizSlider* level = v->levelSlider(2);
    const kit::Rect r = level->getViewSize();
    EXPECT_EQ(r.top, kLiveY + 154 + 52 * 3);
    // The handle's left edge is given from the slider's left.
    const double handleX = r.left + level->handleLeft() + 10;
    const double handleY = (r.top + r.bottom) / 2;
    ASSERT_EQ(page.s.driver->mouseDown(handleX, handleY), kit::kMouseHandled);
    for (int k = 1; k <= 30; ++k)
        page.s.driver->mouseMoved(handleX - k, handleY);
    page.s.driver->mouseUp(handleX - 30, handleY);
    page.s.idle(2);
    EXPECT_LT(level->getValue(), LivePartListView::kDefaultLevel);
    EXPECT_FLOAT_EQ(page.s.master->getParameter(114), level->getValue());
}

TEST(ProductLivePage, AClickSelectsThePartAndTheEnginesSwitchShowsAfterATick)
{
    LivePageSession page;
    ASSERT_TRUE(page.open());
    page.setChoice(kLiveModeIndex, InputMapper::kModeLive);
    LivePartListView* v = page.single();
    const kit::Rect r = v->buttonRect(3, 0);
    const double cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // A fresh multi has every slot on: the first click turns part 4's off, the
    // second selects it again.
    ASSERT_GT(v->button(3)->getValue(), 0.5f);
    page.s.driver->click(cx, cy);
    page.s.idle(2);
    EXPECT_EQ(page.s.master->getParameter(v->triggerParameter(3)), 0.0f);
    EXPECT_EQ(v->button(3)->getValue(), 0.0f);
    EXPECT_FALSE(v->buttonHighlight(3)->isVisible());
    page.s.driver->click(cx, cy);
    page.s.idle(2);
    EXPECT_GT(page.s.master->getParameter(v->triggerParameter(3)), 0.5f);
    EXPECT_EQ(page.live->currentLivePosition(), 3);
    EXPECT_GT(v->button(3)->getValue(), 0.5f);
    EXPECT_TRUE(v->buttonHighlight(3)->isVisible());

    // Switched in the engine from outside the window: the next tick shows it.
    page.s.master->controlParameterChanged(v->triggerParameter(5), v->triggerParameter(5), 1.0f);
    page.s.idle(2);
    EXPECT_GT(v->button(5)->getValue(), 0.5f);
    EXPECT_TRUE(v->buttonHighlight(5)->isVisible());
}

TEST(ProductLivePage, ShortcutLabelsShowTheLearnsOfALearnFile)
{
    LivePageSession page;
    ASSERT_TRUE(page.open());
    const std::string path = brastel::test::makeTempDir("live") + "/shortcuts.midiLrn";
    // Targets 26-31: programs 0, 63 and 64, note 60 on the main input, controller
    // 74 and note 62 on another input.
    const std::string script = "learns = [(26, 192, 0, 0), (27, 192, 63, 0), (28, 192, 64, 0),\n"
                               "          (29, 144, 60, 0), (30, 176, 74, 0), (31, 144, 62, 1)]\n"
                               "attrs = []\n"
                               "for t, kind, number, device in learns:\n"
                               "    p = 'p%d' % t\n"
                               "    attrs.append('%sMidiLearnDevice0=\"%d\"' % (p, kind))\n"
                               "    attrs.append('%sMidiLearnIDnum0=\"%d\"' % (p, number))\n"
                               "    attrs.append('%sMidiLearnChannel0=\"0\"' % p)\n"
                               "    if device:\n"
                               "        attrs.append('%sMidiLearnInverted0=\"%d\"' % (p, device))\n"
                               "with open('" + path + "', 'w', encoding='iso-8859-1') as f:\n"
                               "    f.write('<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\\n')\n"
                               "    f.write('<Learns ' + ' '.join(attrs) + '>\\n</Learns>\\n')\n"
                               "print('ok')\n";
    ASSERT_EQ(livePython(script), "ok\n");
    XmlDocument doc;
    doc.path.assign(path.c_str());
    XmlElement top;
    ASSERT_TRUE(doc.load(top));
    XmlElement element;
    ASSERT_TRUE(top.nextChild(element));
    for (int t = 26; t <= 31; ++t)
        page.s.master->readLearnAttributes(element, ("p" + std::to_string(t)).c_str(), t);
    page.s.idle(1);

    LivePartListView* v = page.single();
    page.setChoice(kSingleProgramDisplay, 0);
    page.setChoice(kSingleShortcutDisplay, 2);
    EXPECT_STREQ(v->label(0)->text(), "11");
    EXPECT_STREQ(v->label(1)->text(), "88");
    EXPECT_STREQ(v->label(2)->text(), "?64");
    EXPECT_STREQ(v->label(3)->text(), "");
    page.setChoice(kSingleProgramDisplay, 2);
    EXPECT_STREQ(v->label(0)->text(), "1");
    EXPECT_STREQ(v->label(2)->text(), "65");
    page.setChoice(kSingleProgramDisplay, 1);
    EXPECT_STREQ(v->label(1)->text(), "63");

    page.setChoice(kSingleShortcutDisplay, 0);
    page.setChoice(kSingleNoteDisplay, 0);
    EXPECT_STREQ(v->label(3)->text(), "C3");
    EXPECT_STREQ(v->label(5)->text(), "");
    EXPECT_STREQ(v->label(0)->text(), "");
    page.setChoice(kSingleNoteDisplay, 2);
    EXPECT_STREQ(v->label(3)->text(), "C5");
    page.setChoice(kSingleShortcutDisplay, 1);
    EXPECT_STREQ(v->label(4)->text(), "74");
    EXPECT_STREQ(v->label(3)->text(), "");
}

TEST(ProductLivePage, TheDualViewsRightHandIsWhiteAndHalvedWhileSingleLiveIsOn)
{
    LivePageSession page;
    ASSERT_TRUE(page.open());
    page.setChoice(kLiveModeIndex, InputMapper::kModeLive);
    LivePartListView* dual = page.dual();
    // Every dual position lit, so the second colour fills the buttons.
    for (int k = 0; k < 8; ++k)
        dual->button(k)->setValue(1.0f);
    page.live->livePane()->showPage(1, false);
    dual->setDisplayMode(LivePartListView::kList);
    for (int k = 0; k < 8; ++k)
        dual->button(k)->setValue(1.0f);
    page.s.idle(1);

    const std::string expected =
        livePython("t = [int(x) for x in '" + liveColourText(themeColors[0]) + "'.split()]\n"
                     "w = [255, 255, 255]\n"
                     "for c in (t, w, [int(x * 0.5) for x in t], [int(x * 0.5) for x in w]):\n"
                     "    print(' '.join(str(x) for x in c))\n");
    std::vector<std::string> rows;
    size_t start = 0;
    for (size_t at; (at = expected.find('\n', start)) != std::string::npos; start = at + 1)
        rows.push_back(expected.substr(start, at - start));
    ASSERT_EQ(rows.size(), 4u) << expected;

    auto shown = [&](int k) {
        const kit::Rect r = dual->buttonRect(k, 0);
        return liveColourText(page.s.driver->pixelAt(int(r.left + 6), int(r.top + 6)));
    };
    // The mode reaches the window through the master's change queue and the page
    // redraws at a later tick on a busy machine: the frame is read once it shows
    // the buttons drawn (or the wait gives up, and the pixels below say what shows).
    auto drawnAs = [&](int whole, int halved) {
        brastel::test::eventually(
            [&] {
                for (int k = 0; k < 8; ++k)
                    if (shown(k) != rows[k < 4 ? whole : halved])
                        return false;
                return true;
            },
            [&] { page.s.idle(1); }, 30.0);
    };
    drawnAs(2, 3);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(shown(k), rows[k < 4 ? 2 : 3]);
    }
    EXPECT_EQ(liveColourText(dual->button(5)->onBackColor), rows[3]);

    // Dual Live on: the dual view shows its colours whole.
    page.setChoice(kLiveModeIndex, InputMapper::kModeDualLive);
    EXPECT_EQ(page.live->livePane()->getCurrentPage(), 1);
    for (int k = 0; k < 8; ++k)
        dual->button(k)->setValue(1.0f);
    page.s.idle(1);
    drawnAs(0, 1);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(shown(k), rows[k < 4 ? 0 : 1]);
    }
}

TEST(ProductLivePage, RowsAreFiftyTwoApartAndTheGridHasTwoColumnsOfFour)
{
    LivePageSession page;
    ASSERT_TRUE(page.open());
    page.setChoice(kLiveModeIndex, InputMapper::kModeLive);
    LivePartListView* v = page.single();
    for (int k = 0; k < 8; ++k)
        v->button(k)->setValue(1.0f);
    page.s.idle(1);
    const std::string lit = liveColourText(themeColors[0]);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(liveColourText(page.s.driver->pixelAt(kLiveX + 98 + 6, kLiveY + 149 + 52 * k + 6)), lit);
        // The two pixels between the rows belong to no button.
        EXPECT_NE(liveColourText(page.s.driver->pixelAt(kLiveX + 98 + 6, kLiveY + 149 + 52 * k + 49)), lit);
    }

    // The layout switch's second state: the grid.
    StripSwitch* layout = page.live->livePane()->layoutSwitch();
    const kit::Rect sw = layout->getViewSize();
    page.s.driver->click(sw.right - 5, (sw.top + sw.bottom) / 2);
    page.s.idle(1);
    ASSERT_EQ(v->displayMode(), LivePartListView::kGrid);
    EXPECT_FALSE(page.live->livePane()->latchPanic()->isVisible());
    for (int k = 0; k < 8; ++k)
        v->button(k)->setValue(1.0f);
    page.s.idle(1);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const int left = kLiveX + 82 + 417 * (k / 4);
        const int top = kLiveY + 195 + 92 * (k % 4);
        EXPECT_EQ(liveColourText(page.s.driver->pixelAt(left + 6, top + 6)), lit);
        EXPECT_EQ(liveColourText(page.s.driver->pixelAt(left + 354, top + 78)), lit);
        EXPECT_EQ(v->label(k)->getViewSize().left, left - 49);
    }
}

TEST(ProductLivePage, StackModeKeepsThePageAndTheLiveSwitchNeverStaysOff)
{
    LivePageSession page;
    ASSERT_TRUE(page.open());
    page.setChoice(kLiveModeIndex, InputMapper::kModeDualLive);
    LivePane* pane = page.live->livePane();
    EXPECT_EQ(pane->getCurrentPage(), 1);
    EXPECT_EQ(page.dual()->liveSwitch()->getValue(), 1.0f);
    EXPECT_EQ(pane->dualSwitch()->getValue(), 1.0f);
    page.setChoice(kLiveModeIndex, InputMapper::kModeStack);
    EXPECT_EQ(pane->getCurrentPage(), 1);
    EXPECT_EQ(page.single()->liveSwitch()->getValue(), 0.0f);
    EXPECT_EQ(page.dual()->liveSwitch()->getValue(), 0.0f);

    ToggleButton* sw = page.dual()->liveSwitch();
    const kit::Rect r = sw->getViewSize();
    for (int n = 0; n < 3; ++n) {
        page.s.driver->click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        page.s.idle(2);
        EXPECT_EQ(sw->getValue(), 1.0f) << n;
    }
}

// The spacing's clock, moved by the test alone.
std::int64_t gStepMicros = 0;
std::int64_t stepMicros() { return gStepMicros; }

TEST(ProductLivePage, StepsCloserThanTheSpacingWaitForTheIdleCycleWithoutBlocking)
{
    LivePageSession page;
    ASSERT_TRUE(page.open());
    gStepMicros = 1000000000;
    page.live->setStepClock(&stepMicros);
    constexpr std::int64_t kSpacing = LiveStackPane::kStepSpacingMicroseconds;
    LivePartListView* v = page.single();
    PushButton* next = v->stepButton(1);
    ASSERT_NE(next, nullptr);
    next->setValue(1.0f);
    page.live->passStepChange(next);
    EXPECT_EQ(page.live->waitingSteps(), 0);
    // Two more at once: kept for the idle cycle, not waited for here (the clock stands
    // still, so a wait would never end).
    page.live->passStepChange(next);
    page.live->passStepChange(next);
    EXPECT_EQ(page.live->waitingSteps(), 2);
    gStepMicros += kSpacing - 1;
    page.live->runWaitingSteps();
    EXPECT_EQ(page.live->waitingSteps(), 2);
    // Due one spacing after the last: one step a spacing, each by the idle cycle.
    gStepMicros += 1;
    page.s.idle(int(MasterPane::kIdleClientTicks));
    EXPECT_EQ(page.live->waitingSteps(), 1);
    page.s.idle(int(MasterPane::kIdleClientTicks));
    EXPECT_EQ(page.live->waitingSteps(), 1);
    gStepMicros += kSpacing;
    page.s.idle(int(MasterPane::kIdleClientTicks));
    EXPECT_EQ(page.live->waitingSteps(), 0);
}

} // namespace

namespace {

// One block of the host's playing, so that the MIDI it sent reaches the engine.
void liveRenderBlock(producteditor::Session& s)
{
    std::vector<float> buffers(16 * 128, 0.0f);
    std::vector<float*> outputs(16);
    for (int c = 0; c < 16; ++c)
        outputs[size_t(c)] = buffers.data() + 128 * c;
    std::vector<float> input(128, 0.0f);
    float* inputs[2] = {input.data(), input.data()};
    s.host.processReplacing(inputs, outputs.data(), 128);
}

TEST(ProductLivePage, LearnedNoteControllerAndProgramSwitchTheShownPartAfterATick)
{
    LivePageSession page;
    ASSERT_TRUE(page.open());
    page.s.host.startPlaying(44100.0f, 128);
    page.setChoice(kLiveModeIndex, InputMapper::kModeLive);
    // Notes, controllers and program changes may switch the single view's slots.
    for (std::int32_t index : {12, 13, 14})
        page.s.master->setParameterAndNotifyHooks(index, 0, 0, 1.0f);
    page.s.master->addLearn(27, 0x90, 48, -1, 0, 0, 1, 0, nullptr, 0, 0);
    page.s.master->addLearn(29, 0xB0, 20, -1, 0, 0, 1, 0, nullptr, 0, 0);
    page.s.master->addLearn(30, 0xC0, 5, -1, 0, 0, 1, 0, nullptr, 0, 0);
    page.s.idle(2);
    LivePartListView* v = page.single();

    struct Case {
        int status, data1, data2, position;
    };
    const Case cases[] = {{0x90, 48, 100, 1}, {0xB0, 20, 127, 3}, {0xC0, 5, 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // The slot off first, so that the switch shows.
        const std::int32_t t = v->triggerParameter(c.position);
        page.s.master->controlParameterChanged(t, t, 0.0f);
        page.s.idle(2);
        ASSERT_EQ(page.s.master->getParameter(t), 0.0f);
        ASSERT_LT(v->button(c.position)->getValue(), 0.5f);
        page.s.host.sendMidi(c.status, c.data1, c.data2);
        liveRenderBlock(page.s);
        page.s.idle(3);
        EXPECT_GT(page.s.master->getParameter(v->triggerParameter(c.position)), 0.5f);
        for (int k = 0; k < 8; ++k) {
            const bool on = page.s.master->getParameter(v->triggerParameter(k)) > 0.5f;
            EXPECT_EQ(v->button(k)->getValue() > 0.5f, on) << k;
            EXPECT_EQ(v->buttonHighlight(k)->isVisible(), on) << k;
        }
        if (c.status == 0x90) {
            page.s.host.sendMidi(0x80, c.data1, 0);
            liveRenderBlock(page.s);
        }
    }
}

} // namespace

namespace {

void liveClickCentre(producteditor::Session& s, kit::View* view)
{
    const kit::Rect r = view->getViewSize();
    s.driver->click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    s.idle(2);
}

TEST(ProductLivePage, TheSettingsSwitchShowsTheSettingsAndTheDualSwitchChoosesTheLiveMode)
{
    LivePageSession page;
    ASSERT_TRUE(page.open());
    page.setChoice(kLiveModeIndex, InputMapper::kModeLive);
    LivePane* pane = page.live->livePane();
    EXPECT_EQ(pane->latchPanic()->getTag(), 91);
    EXPECT_TRUE(pane->latchPanic()->isVisible());
    EXPECT_FALSE(pane->dualSwitch()->isVisible());

    liveClickCentre(page.s, pane->settingsSwitch());
    EXPECT_EQ(page.single()->displayMode(), LivePartListView::kSettings);
    EXPECT_EQ(page.dual()->displayMode(), LivePartListView::kSettings);
    EXPECT_FALSE(pane->latchPanic()->isVisible());
    EXPECT_FALSE(pane->layoutSwitch()->isVisible());
    EXPECT_TRUE(pane->dualSwitch()->isVisible());
    EXPECT_FALSE(page.single()->button(0)->isVisible());
    EXPECT_TRUE(page.single()->liveSwitch()->isVisible());

    // With Live on, the Dual switch sets the engine's Live mode to Dual Live.
    liveClickCentre(page.s, pane->dualSwitch());
    EXPECT_EQ(pane->getCurrentPage(), 1);
    EXPECT_EQ(parameterValueToIndex(page.s.master->getParameter(kLiveModeIndex)), InputMapper::kModeDualLive);
    EXPECT_EQ(page.dual()->liveSwitch()->getValue(), 1.0f);
    EXPECT_EQ(page.single()->liveSwitch()->getValue(), 0.0f);
    liveClickCentre(page.s, pane->dualSwitch());
    EXPECT_EQ(pane->getCurrentPage(), 0);
    EXPECT_EQ(parameterValueToIndex(page.s.master->getParameter(kLiveModeIndex)), InputMapper::kModeLive);

    // Settings off: back to the layout the layout switch shows (the list).
    liveClickCentre(page.s, pane->settingsSwitch());
    EXPECT_EQ(page.single()->displayMode(), LivePartListView::kList);
    EXPECT_TRUE(pane->latchPanic()->isVisible());
    EXPECT_TRUE(pane->layoutSwitch()->isVisible());
    EXPECT_FALSE(pane->dualSwitch()->isVisible());
    EXPECT_TRUE(page.single()->button(0)->isVisible());

    // The Dual and Stack on/off values do not reach the pane's controls.
    pane->setParameter(LivePane::kDualOnOffParameter, 1.0f);
    EXPECT_EQ(page.single()->liveSwitch()->getValue(), 1.0f);
    EXPECT_EQ(page.dual()->liveSwitch()->getValue(), 0.0f);
}

} // namespace

namespace {

TEST(ProductLivePage, RowControlsFollowTheEnginesPartValuesInBothViews)
{
    LivePageSession page;
    ASSERT_TRUE(page.open());
    page.s.master->setParameterAndNotifyHooks(LivePartListView::kFirstLevel + 1, 0, 0, 0.2f);
    page.s.master->setParameterAndNotifyHooks(LivePartListView::kFirstLatch + 6, 0, 0, 1.0f);
    page.s.idle(2);
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        EXPECT_FLOAT_EQ(page.live->view(s)->levelSlider(1)->getValue(), 0.2f);
        EXPECT_EQ(page.live->view(s)->latchSwitch(6)->getValue(), 1.0f);
        EXPECT_EQ(page.live->view(s)->latchSwitch(5)->getValue(), 0.0f);
    }
    // Part 8's solo: the other parts' mute buttons show the implied mute.
    page.s.master->setParameterAndNotifyHooks(LiveStackPane::kFirstSoloTag + 7, 0, 0, 1.0f);
    page.s.idle(2);
    EXPECT_EQ(page.live->muteSolo()->getSoloButton(7)->getValue(), 1.0f);
    EXPECT_EQ(page.live->muteSolo()->getMuteButton(0)->getValue(), MuteSoloButtons::kImpliedMute);
    EXPECT_EQ(page.live->muteSolo()->getMuteButton(7)->getValue(), 0.0f);
}

} // namespace

namespace {

// Undo and redo of a reorder through the window's own undo: the order map, the
// texts, the row controls and the mute and solo buttons go back and forth, and a
// stored step that holds no whole order changes nothing.
TEST(ProductLivePage, UndoAndRedoOfADropRestoreTheOrderAndEverythingFollows)
{
    LivePageSession page;
    ASSERT_TRUE(page.open());
    for (int p = 0; p < 8; ++p)
        page.live->setPartName(p, ("P" + std::to_string(p + 1)).c_str());
    LivePartListView* v = page.single();
    InputMapper* mapper = page.s.master->inputMapper();
    const int stepsBefore = page.s.master->stepCount();

    page.drag(v->buttonRect(6, 0), v->buttonRect(2, 0));
    ASSERT_EQ(page.s.master->stepCount(), stepsBefore + 1);
    ASSERT_EQ(mapper->liveSlotOfPart(0, 6), 2);

    const int moved[8] = {0, 1, 3, 4, 5, 6, 2, 7};
    const int fresh[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    auto expectOrder = [&](const int* positions) {
        for (int p = 0; p < 8; ++p) {
            SCOPED_TRACE(p);
            const int r = positions[p];
            EXPECT_EQ(mapper->liveSlotOfPart(0, p), r);
            EXPECT_EQ(page.live->view(0)->button(r)->text(), "P" + std::to_string(p + 1));
            EXPECT_EQ(v->levelSlider(p)->getViewSize().top, kLiveY + 154 + 52 * r);
            EXPECT_EQ(v->latchSwitch(p)->getViewSize().top, kLiveY + 149 + 52 * r);
            EXPECT_EQ(page.live->muteSolo()->getMuteButton(p)->getViewSize().top, kLiveY + 152 + 52 * r);
            EXPECT_EQ(mapper->liveSlotOfPart(1, p), p);
        }
    };
    const int notices = page.live->orderNotices();
    page.s.window()->undo(0);
    page.s.idle(1);
    expectOrder(fresh);
    EXPECT_EQ(page.live->orderNotices(), notices + 1);
    // The undo itself is no new step.
    EXPECT_EQ(page.s.master->stepCount(), stepsBefore + 1);

    page.s.window()->redo();
    page.s.idle(1);
    expectOrder(moved);
    EXPECT_EQ(page.s.master->stepCount(), stepsBefore + 1);

    // A value that is no whole order (two parts on one position) is refused.
    EXPECT_FALSE(page.live->applyOrderStep(0, 0.0f));
    EXPECT_FALSE(page.live->applyOrderStep(0, -1.0f));
    EXPECT_FALSE(page.live->applyOrderStep(2, float(page.live->orderWord(0))));
    expectOrder(moved);
}

} // namespace
