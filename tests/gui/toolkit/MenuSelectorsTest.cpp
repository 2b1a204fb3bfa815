// Menu selectors: arrows that skip separators and wrap forward (backward only when
// asked), steps of the wheel direction, the selector reported to the listener, the
// caption that widens the selector, the arrow layouts by stepper kind, XML and preset
// selectors, and the waveform curve checked in the drawn image.
#include "BitmapButtons.h"
#include "DrawContext.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "MenuSelectors.h"
#include "NestedPopupMenu.h"
#include "PopupMenu.h"
#include "PresetMenus.h"
#include "SimpleString.h"
#include "StepperTestSupport.h"
#include "SteppersAndContextMenus.h"
#include "StringList.h"
#include "TestSupport.h"
#include "TextLabel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace selectortest {

using kit::Point;
using kit::Rect;
using steppertest::MenuRecorder;

// A headless frame that lets go of its views without releasing them twice.
struct SelectorFrame {
    // The frame has to be declared before the driver, because members are built in that order and
    // the driver takes the frame.
    SelectorFrame() : frame(new kit::Frame(Rect(0, 0, 400, 300), nullptr, nullptr)), driver(frame) {}
    ~SelectorFrame() { frame->forget(); }
    kit::Frame* frame;
    kit::FrameDriver driver;
};

std::string shown(PopupMenu* menu)
{
    SimpleString s;
    menu->getSelectedText(s);
    return s.text();
}

// Clicks through the frame, so the event takes the route of a real one. The button's rectangle is
// already in frame coordinates and needs no offset. A selector without a pair of arrows fails here
// and gets no click.
void clickArrow(SelectorFrame& f, MenuSelector* selector, bool upper)
{
    auto* buttons = dynamic_cast<StepperButtons*>(selector->getStepper());
    ASSERT_NE(buttons, nullptr);
    const Rect r = (upper ? buttons->upperButton() : buttons->lowerButton())->getViewSize();
    f.driver.click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

MenuSelector* plainSelector(MenuRecorder* listener, bool wrapBackwards, std::int32_t wheelDirection,
                            std::initializer_list<const char*> entries)
{
    SelectorLook look;
    look.wrapBackwards = wrapBackwards;
    look.wheelDirection = wheelDirection;
    auto* selector = new MenuSelector(50, 40, listener, 12, look);
    for (const char* e : entries)
        selector->getMenu()->addEntry(e);
    // Each case starts from the first entry, which its expected texts rely on. The selector
    // belongs to the caller until a frame takes it.
    selector->getMenu()->selectIndex(0);
    return selector;
}

TEST(MenuSelector, ArrowsSkipSeparatorsWrapForwardAndBackOnlyWhenAsked)
{
    kittest::KitScope scope;
    steppertest::ensureStepperPictures();
    // wrap backwards, wheel direction, the arrows clicked (u upper, l lower), the
    // entries shown after each click
    const struct {
        // Traced for "llu" on A, -, B: the lower arrow skips the separator to B, the next one
        // wraps to A, and the upper one stays on A because wrapping back is off. A direction of -1
        // swaps the arrows, so the upper one goes forward to B.
        bool wrapBackwards;
        std::int32_t wheelDirection;
        const char* clicks;
        // One text for each click. With steps of 2 over A to E the wraps land on the ends and do
        // not carry the remainder over: forward from E gives A, not B, and back from A gives E,
        // not D.
        std::vector<std::string> shown;
        std::initializer_list<const char*> entries;
    } cases[] = {
        {false, 1, "llu", {"B", "A", "A"}, {"A", "-", "B"}},
        {true, 1, "u", {"B"}, {"A", "-", "B"}},
        {false, -1, "u", {"B"}, {"A", "-", "B"}},
        {false, 2, "lllu", {"C", "E", "A", "A"}, {"A", "B", "C", "D", "E"}},
        {true, 2, "uu", {"E", "C"}, {"A", "B", "C", "D", "E"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clicks) + " wrap " + std::to_string(c.wrapBackwards) + " step " +
                     std::to_string(c.wheelDirection));
        SelectorFrame f;
        MenuRecorder listener;
        MenuSelector* selector = plainSelector(&listener, c.wrapBackwards, c.wheelDirection, c.entries);
        f.frame->addView(selector);
        for (std::size_t i = 0; c.clicks[i]; ++i) {
            clickArrow(f, selector, c.clicks[i] == 'u');
            EXPECT_EQ(shown(selector->getMenu()), c.shown[i]) << i;
            // Every click reports the selector, whose value is the menu's.
            ASSERT_EQ(listener.calls.size(), i + 1);
            EXPECT_EQ(listener.calls[i].view, selector);
            EXPECT_FLOAT_EQ(listener.calls[i].value, selector->getMenu()->getValue());
            EXPECT_FLOAT_EQ(selector->getValue(), selector->getMenu()->getValue());
        }
    }
}

TEST(MenuSelector, LayoutByStepperKindAndTheCaptionThatWidensIt)
{
    kittest::KitScope scope;
    steppertest::ensureStepperPictures();
    MenuRecorder listener;
    // Each strip holds two pictures of 8 x 5, so an arrow made from it is 8 x 5 itself. That size
    // gives the rectangles expected for kind -1.
    kit::Bitmap* upper = steppertest::stackedStrip(8, 5, {steppertest::kRedPicture, steppertest::kGreenPicture});
    kit::Bitmap* lower = steppertest::stackedStrip(8, 5, {steppertest::kBluePicture, kit::kBlack});
    // kind, the selector's rectangle, the rectangle of the first stepper control
    const struct {
        // Kind -1 uses the given strips: two arrows 5 high are centred in the height of 20 and
        // start at 45, flush with the right edge at 150. Kinds 1 and 2 begin with a 14 x 14
        // control. Kind -3 has no stepper, so its last rectangle is not used.
        std::int32_t kind;
        Rect selector;
        Rect firstControl;
    } cases[] = {
        {0, Rect(50, 40, 150, 60), Rect(136, 40, 148, 48)},
        {-1, Rect(50, 40, 150, 60), Rect(142, 45, 150, 50)},
        {1, Rect(50, 40, 150, 60), Rect(136, 40, 150, 54)},
        {2, Rect(50, 40, 150, 60), Rect(136, 40, 150, 54)},
        {-3, Rect(50, 40, 150, 60), Rect()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        SelectorLook look;
        look.stepperKind = c.kind;
        look.upperBitmap = upper;
        look.lowerBitmap = lower;
        MenuSelector selector(50, 40, &listener, 3, look);
        EXPECT_EQ(selector.getViewSize(), c.selector);
        EXPECT_EQ(selector.getMenu()->getViewSize(), Rect(50, 40, 150, 60));
        EXPECT_EQ(selector.viewKind, 5);
        // Without a stepper there is no control to measure, so the case ends here.
        if (c.kind == -3) {
            EXPECT_EQ(selector.getStepper(), nullptr);
            continue;
        }
        ASSERT_NE(selector.getStepper(), nullptr);
        EXPECT_EQ(selector.getStepper()->controlAt(0)->getViewSize(), c.firstControl);
    }
    // Small given arrows get larger mouse areas, and so does the selector.
    SelectorLook small;
    small.stepperKind = -1;
    small.upperBitmap = upper;
    small.lowerBitmap = lower;
    MenuSelector arrows(50, 40, &listener, 3, small);
    auto* buttons = static_cast<StepperButtons*>(arrows.getStepper());
    // The mouse areas are 18 x 15 for arrows of 8 x 5. They overlap between y 53 and 59, and they
    // reach 5 units past the selector's right edge, as the selector's own area does.
    EXPECT_EQ(buttons->upperButton()->getMouseableArea(), Rect(137, 44, 155, 59));
    EXPECT_EQ(buttons->lowerButton()->getMouseableArea(), Rect(137, 53, 155, 68));
    EXPECT_EQ(arrows.getMouseableArea(), Rect(45, 35, 155, 65));

    // A 120-wide caption under a 100-wide selector: 120 wide, centred on the menu.
    SelectorLook captioned;
    captioned.captionWidth = 120;
    captioned.captionHeight = 14;
    captioned.captionText = "Waveform";
    captioned.captionGap = 3;
    MenuSelector withCaption(50, 40, &listener, 3, captioned);
    // The menu's middle is at 100, so the caption runs from 40 to 160. It starts at 60 + 3 = 63
    // and ends at 77. The selector's rectangle encloses both, while the menu keeps the place it
    // was given.
    EXPECT_EQ(withCaption.getViewSize(), Rect(40, 40, 160, 77));
    EXPECT_EQ(withCaption.getMenu()->getViewSize(), Rect(50, 40, 150, 60));
    ASSERT_NE(withCaption.getCaption(), nullptr);
    EXPECT_EQ(withCaption.getCaption()->getViewSize(), Rect(40, 63, 160, 77));
    EXPECT_STREQ(withCaption.getCaption()->text(), "Waveform");
    EXPECT_FALSE(withCaption.getCaption()->getMouseEnabled());
    // The selector passes the question on to its menu, so both give the same count.
    EXPECT_EQ(withCaption.getChoiceCount(nullptr), withCaption.getMenu()->getChoiceCount(nullptr));
    upper->forget();
    lower->forget();
}

TEST(XmlMenuSelector, ArrowsCountFlatIndexesAndTheOwnerHearsTheMenusOwnChoices)
{
    kittest::KitScope scope;
    steppertest::ensureStepperPictures();
    SelectorFrame f;
    MenuRecorder listener;
    // An entry A, a separator, and a submenu with B and C. The arrows walk through all of it as
    // one run: from A over the separator and the submenu's title to B, then C, then round to A.
    const SimpleString xml("<r><m a0=\"A\" a1=\"-\"><s name=\"More\" a0=\"B\" a1=\"C\"/></m></r>");
    auto* selector = new XmlMenuSelector(xml, 20, 20, &listener, 9, SelectorLook());
    f.frame->addView(selector);
    auto* menu = static_cast<XmlMenu*>(selector->getMenu());
    EXPECT_EQ(selector->viewKind, 4);
    // The menu knows the listener directly. That gives two routes: an arrow click reports the
    // selector, and a choice made in the menu itself reports the menu.
    EXPECT_EQ(menu->getOwner(), &listener);
    menu->selectIndex(0);
    const std::vector<std::string> expected = {"B", "C", "A"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        clickArrow(f, selector, false);
        SimpleString title;
        menu->getEntryText(menu->getSelectedIndex(), title, false);
        EXPECT_STREQ(title.text(), expected[i].c_str()) << i;
        EXPECT_EQ(listener.calls.back().view, selector);
    }
    // The menu's own choice goes straight to the owner with the menu as the control.
    kit::ScriptedResponder user;
    steppertest::ResponderScope responder(&user);
    // The answer has to be queued before the press, because the menu opens and takes its choice
    // inside onMouseDown.
    user.queueMenuEntry(0);
    Point p(25, 25);
    menu->onMouseDown(p, kit::kLButton);
    EXPECT_EQ(listener.calls.back().view, menu);
}

TEST(PresetSelector, TheLowerArrowOnTheLastPresetLoadsTheFirstAndTheWheelSteps)
{
    kittest::KitScope scope;
    steppertest::ensureStepperPictures();
    const std::string dir = brastel::test::makeTempDir("selector");
    // Each stream is a temporary that is closed at the end of the statement, so the files are
    // complete before the selector looks for them.
    for (const char* name : {"Alpha.env", "Beta.env", "Gamma.env"})
        std::ofstream(dir + "/" + name) << "preset";
    struct Loads : PresetMenuOwner {
        bool savePreset(const SimpleString&, std::int32_t) override { return true; }
        void loadPreset(const SimpleString& path, std::int32_t kind) override
        {
            // Only the file name is kept, since the temporary folder is part of the path and would
            // not fit a fixed expectation.
            loaded.push_back(std::filesystem::path(path.text()).filename().string());
            kinds.push_back(kind);
        }
        std::vector<std::string> loaded;
        std::vector<std::int32_t> kinds;
    } owner;
    MenuRecorder listener;
    PresetSelectorMenu presets;
    presets.owner = &owner;
    presets.folder = dir.c_str();
    presets.extension = "env";
    presets.kindName = "Envelope";
    presets.kind = 4;
    SelectorFrame f;
    auto* selector = new PresetSelector(presets, 20, 20, &listener, -1, SelectorLook());
    f.frame->addView(selector);
    EXPECT_EQ(selector->getPresetMenu()->getPresetListener(), &listener);
    selector->getPresetMenu()->selectLastPreset();
    // Clears whatever selecting the last preset may have loaded, so that the list below holds only
    // the results of the arrows and the wheel.
    owner.loaded.clear();
    clickArrow(f, selector, false);
    clickArrow(f, selector, true);
    f.driver.wheel(30, 25, -1.0f);
    // From Gamma the lower arrow wraps to Alpha, the upper one wraps back to Gamma, and a wheel
    // turn of -1 goes forward and round to Alpha again.
    EXPECT_EQ(owner.loaded, (std::vector<std::string>{"Alpha.env", "Gamma.env", "Alpha.env"}));
    EXPECT_EQ(owner.kinds.back(), 4);
    // The listener gets the preset menu here, not the selector around it as with a plain
    // MenuSelector.
    EXPECT_EQ(listener.calls.back().view, selector->getPresetMenu());
}

// Fills the first half with 0.5 and the second with -0.25 before each drawing.
struct HalfAndHalf : WaveformSource {
    void refillSamples(WaveformBundleSelector* selector) override
    {
        ++calls;
        const std::size_t n = selector->samples.size();
        for (std::size_t i = 0; i < n; ++i)
            selector->samples[i] = i < n / 2 ? 0.5f : -0.25f;
    }
    int calls = 0;
};

// The centre of the line colour's ink in one pixel column between two rows.
double inkCentre(const kit::DrawContext& context, int x, int fromY, int toY)
{
    double sum = 0, weight = 0;
    for (int y = fromY; y < toY; ++y) {
        const kit::Color c = context.pixelAt(x, y);
        if (c.red < 128 || c.green > 64)
            continue;
        sum += (y + 0.5) * c.alpha;
        weight += c.alpha;
    }
    return weight > 0 ? sum / weight : -1;
}

TEST(WaveformBundleSelector, SamplesAreDrawnScaledByTheirPeakInsideHalfTheCurveHeight)
{
    kittest::KitScope scope;
    steppertest::ensureStepperPictures();
    const std::string dir = brastel::test::makeTempDir("bundles");
    // Height 125 with 0.8 for the curve: half the curve height is 50. A point's row is
    // 50 - gain x 50 x (0.9 / peak) x sample + 2.
    const struct {
        // With a peak of -1 the largest sample is used, so the factor is 0.9 / 0.5 = 1.8 and the
        // rows are 7 and 74.5. A peak of 1 gives 0.9 and rows 29.5 and 63.25. The last case
        // reaches the same rows by halving the gain.
        float peak;
        float gain;
        double highRow, lowRow;
    } cases[] = {
        {-1, 1, 50 - 50 * 1.8 * 0.5 + 2, 50 + 50 * 1.8 * 0.25 + 2},
        {1, 1, 50 - 50 * 0.9 * 0.5 + 2, 50 + 50 * 0.9 * 0.25 + 2},
        {-1, 0.5f, 50 - 25 * 1.8 * 0.5 + 2, 50 + 25 * 1.8 * 0.25 + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.peak) + " " + std::to_string(c.gain));
        MenuRecorder listener;
        HalfAndHalf source;
        WaveformBundleSelector selector(0, 0, &listener, nullptr, SimpleString(dir.c_str()), 0.8f, c.gain, 21, 60, 5,
                                        125, nullptr, &source, nullptr, steppertest::kRedPicture, kit::kNoColor, 2, 1);
        // The curve's 60 units get a margin of 5 on both sides, which makes 70.
        EXPECT_EQ(selector.getViewSize(), Rect(0, 0, 70, 125));
        EXPECT_EQ(selector.getTag(), 21);
        EXPECT_EQ(selector.viewKind, 6);
        // The menu begins below the curve's share, 125 x 0.8 = 100. The tolerance is needed
        // because 0.8f is not exactly 0.8.
        EXPECT_NEAR(selector.getMenu()->getViewSize().top, 100, 1e-4);
        // One sample for each unit of the curve's width.
        EXPECT_EQ(selector.samples.size(), 60u);
        selector.peak = c.peak;
        kit::DrawContext context(70, 125);
        selector.draw(&context);
        // A draw asks the source for samples exactly once.
        EXPECT_EQ(source.calls, 1);
        // Point i is at x = 5 + i + 1: columns inside each half of the samples. A
        // one-unit line at y covers pixel row y, whose centre is y + 0.5.
        EXPECT_NEAR(inkCentre(context, 16, 0, 100), c.highRow + 0.5, 0.3);
        EXPECT_NEAR(inkCentre(context, 46, 0, 100), c.lowRow + 0.5, 0.3);
        // Drawing the curve must leave the context's line width at 1 for whatever is drawn next.
        EXPECT_EQ(context.getLineWidth(), 1.0);
    }
}

} // namespace selectortest
