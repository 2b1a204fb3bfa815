// The part's "Custom" page as a musician meets it: the product's plug-in started by the
// test host through its entry point, its editor opened on a window of the test's under
// Xvfb and every page reached by xdotool clicks where the page's tabs and controls are
// drawn. On a page of a patch with controls of every kind a musician meets, on the page
// of a patch without custom controls and in the sound designer's mode with the designer
// panel and the properties panel open, the window's layout check finds nothing to
// fault: every control lies inside the window, over no other, and has a caption; and a
// control whose caption is emptied is the one fault it names.
// BRASTEL_LAYOUT_REPORT=1 prints every fault; BRASTEL_LAYOUT_SHOTS=DIR writes each
// page as the window draws it.
#include "ControlProperties.h"
#include "CustomControl.h"
#include "CustomControlPane.h"
#include "CustomControlsEngine.h"
#include "DesignerPanel.h"
#include "DrawContext.h"
#include "KnobsAndFaders.h"
#include "LabelledComposites.h"
#include "LayoutCheck.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "ProductCustomPageSupport.h"
#include "ProductEditorSupport.h"
#include "ProductMasterPane.h"
#include "SoundDesignerMode.h"
#include "TestSupport.h"
#include "TextEditField.h"
#include "TextLabel.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "../XvfbTestSupport.h"
#include "EditorOnScreen.h"

namespace customlayout {

constexpr int kX = ProductMasterPane::kStripOffsetX;
// Part 1's state of the window's page strip, and the part's "Custom" tab.
const kit::Point kPartOne(kX + 245 + 16, 55);
const kit::Point kCustomTab(kX + 231 + 30, 127);

// One control of the patch: its kind, place (from the page's origin), width, label and
// choice texts ("/" between them).
struct Placed {
    int kind;
    int x, y, width;
    const char* label;
    const char* texts;
};

// A control of each kind a musician meets on a page, each with its own label, in rows
// clear of the patch picture and the information panes at the top of the part area.
const Placed kEveryKind[] = {
    {7, 20, 350, 40, "Cutoff", ""},
    {34, 110, 350, 40, "Level", ""},
    {4, 200, 350, 40, "Hold", ""},
    {6, 280, 360, 70, "Mono", ""},
    {5, 380, 360, 90, "Tone", ""},
    {14, 500, 360, 99, "Output", ""},
    {21, 20, 440, 40, "Shape", "Sine/Saw/Square"},
    {8, 200, 450, 130, "Drive", ""},
    {9, 360, 430, 80, "Depth", ""},
    {10, 440, 450, 0, "Mode", "One/Two/Three"},
    {13, 560, 450, 110, "Range", "Low/Mid/High"},
    {15, 700, 450, 110, "Octave", "Low/Mid/High"},
    {17, 450, 575, 860, "", ""},
    {19, 200, 580, 0, "Scenes", "A/B/C/D"},
    {16, 320, 590, 130, "Volume", ""},
    {12, 500, 590, 40, "Logo", ""},
};

// The properties panel opens over the page's upper part, down to this far below the
// page's origin: a designer keeps the controls being edited below it.
constexpr int kBelowProperties = 430;

std::vector<Placed> everyKind(int top = 0)
{
    std::vector<Placed> out;
    for (const Placed& c : kEveryKind)
        if (c.y >= top)
            out.push_back(c);
    return out;
}

std::string controlArguments(const std::vector<Placed>& controls)
{
    std::string out;
    for (const Placed& c : controls) {
        out += " '" + std::to_string(c.kind) + ":" + std::to_string(c.x) + ":" + std::to_string(c.y) + ":1:1:" +
               std::to_string(c.width) + ":0:" + c.label + ":" + c.texts + "'";
    }
    return out;
}

// The faults of the window's layout check on the custom page, but for those of the
// browsers' own views and of the window's logo area, which a part page lays its own
// views over. The window's part and hardware-profile menus lie over the multi name,
// which names them.
std::vector<layoutcheck::Fault> pageFaults(ProductMasterPane* window, const kit::View* editor)
{
    std::set<std::string> skipped;
    layoutcheck::shownBrowserNames(editor, skipped);
    layoutcheck::logoNames(window, skipped);
    std::vector<layoutcheck::Fault> out;
    for (const layoutcheck::Fault& f : layoutcheck::check(window->getFrame(), {}, layoutcheck::windowCaptions(window)))
        if (!layoutcheck::naming(f, skipped, layoutcheck::Naming::Either))
            out.push_back(f);
    return out;
}

// An on-screen session of the product with the custom pages installed; `designer` is
// the sound designer's stored switch.
struct OnScreen {
    explicit OnScreen(bool designer)
    {
        setSoundDesignerMode(designer);
    }
    PartEditorInstalled installed;
    productcustompage::CustomPagesInstalled custom;
    producteditor::EditorOnScreen screen;
    ProductMasterPane* window = nullptr;
    PartEditor* editor = nullptr;
    CustomControlPane* pane = nullptr;

    ::testing::AssertionResult open()
    {
        if (!screen.open())
            return ::testing::AssertionFailure() << "the editor did not open";
        window = dynamic_cast<ProductMasterPane*>(screen.s.window());
        if (!window)
            return ::testing::AssertionFailure() << "no product window";
        return ::testing::AssertionSuccess();
    }

    // Part 0 loads the patch of the library through its engine, as the browser's load
    // does; the window hears of it in the part's refresh.
    ::testing::AssertionResult load(const std::string& patch, const char* library)
    {
        auto* part = dynamic_cast<VexoEngine*>(screen.s.master->getPartEngine(0));
        if (!part)
            return ::testing::AssertionFailure() << "part 0 is no part engine";
        const unsigned refreshes = window->partRefreshCount(0);
        if (part->loadPatchFile(patch.c_str(), library, part->patchLoadFlags()) != 0)
            return ::testing::AssertionFailure() << "part 0 did not load " << patch;
        if (!brastel::test::eventually([&] { return window->partRefreshCount(0) != refreshes; },
                                       [&] { screen.s.idle(1); }))
            return ::testing::AssertionFailure() << "the load never reached the window";
        return ::testing::AssertionSuccess();
    }

    // Part 1 on show by its state of the page strip, then its "Custom" tab, as a
    // musician clicks them.
    ::testing::AssertionResult showCustomPage()
    {
        if (!screen.clickUntil(kPartOne, [&] {
                editor = dynamic_cast<PartEditor*>(window->getPartPane(0));
                return editor && GOPane::isShownInFrame(editor);
            }))
            return ::testing::AssertionFailure() << "part 1's pages did not show";
        if (!screen.clickUntil(kCustomTab, [&] {
                pane = dynamic_cast<CustomControlPane*>(editor->customPane());
                return editor->getCurrentPage() == PartEditor::kCustomPage && pane &&
                       GOPane::isShownInFrame(pane);
            }))
            return ::testing::AssertionFailure() << "the Custom page did not show";
        screen.s.idle(1);
        return ::testing::AssertionSuccess();
    }

    // Expects the layout check to find nothing on the page shown.
    void expectNoFaults(const std::string& name)
    {
        const auto faults = pageFaults(window, editor);
        EXPECT_TRUE(faults.empty()) << layoutcheck::describe(name, faults);
        if (std::getenv("BRASTEL_LAYOUT_REPORT"))
            std::printf("%s", layoutcheck::describe(name, faults).c_str());
        if (const char* shots = std::getenv("BRASTEL_LAYOUT_SHOTS")) {
            screen.s.frame()->drawAll();
            std::string file = name;
            for (char& c : file)
                if (c == ' ' || c == ':' || c == '/' || c == ',')
                    c = '-';
            screen.s.frame()->getBackingContext()->writePng(std::string(shots) + "/" + file + ".png");
        }
    }
};

std::string patchWith(const char* libraryName, const std::vector<Placed>& controls)
{
    const std::string library = brastel::test::makeTempDir("customlayout") + "/" + libraryName;
    return productcustompage::makeSkinnedLibrary(library, libraryName, "--png Background:900x700:#336699", "Every Kind",
                                                 controlArguments(controls));
}

} // namespace customlayout

TEST(ProductCustomPageLayoutCheck, APageOfControlsOfEveryKindPassesTheLayoutCheck)
{
    using namespace customlayout;
    if (!xvfbtest::underXvfb()) {
        xvfbtest::rerunUnderXvfb();
        return;
    }
    ASSERT_TRUE(brastel::test::haveTool("xdotool"));
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE));
    const std::vector<Placed> controls = everyKind();
    const std::string patch = patchWith("Layout Set", controls);
    OnScreen on(false);
    ASSERT_TRUE(on.open());
    ASSERT_TRUE(on.load(patch, "Layout Set"));
    ASSERT_TRUE(on.showCustomPage());
    // Every control has its view, shown inside the window; no notice of their absence.
    for (size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(controls[i].label);
        kit::View* view = on.pane->controlView(int(i));
        ASSERT_NE(view, nullptr) << "kind " << controls[i].kind;
        EXPECT_TRUE(GOPane::isShownInFrame(view));
        EXPECT_TRUE(layoutcheck::inside(view->frameRect(), on.screen.s.frame()->frameRect()))
            << layoutcheck::nameOf(view);
    }
    EXPECT_FALSE(on.pane->noControlsLabel()->isVisible());
    on.expectNoFaults("Custom page with controls of every kind");
}

TEST(ProductCustomPageLayoutCheck, APatchWithoutCustomControlsShowsThePageThatSaysSoAndPassesTheLayoutCheck)
{
    using namespace customlayout;
    if (!xvfbtest::underXvfb()) {
        xvfbtest::rerunUnderXvfb();
        return;
    }
    ASSERT_TRUE(brastel::test::haveTool("xdotool"));
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE));
    OnScreen on(false);
    ASSERT_TRUE(on.open());
    // The factory multi's part 1 has no custom control.
    ASSERT_TRUE(on.showCustomPage());
    for (int i = 0; i < CustomControlPane::kControlCount; ++i)
        ASSERT_EQ(on.pane->controlView(i), nullptr) << i;
    const TextLabel* notice = on.pane->noControlsLabel();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(GOPane::isShownInFrame(const_cast<TextLabel*>(notice)));
    EXPECT_STREQ(notice->text(), CustomControlPane::kNoControlsText);
    on.expectNoFaults("Custom page of a patch without custom controls");
}

TEST(ProductCustomPageLayoutCheck, TheDesignerPanelAndThePropertiesPanelOpenOnAPageOfControlsPassTheLayoutCheck)
{
    using namespace customlayout;
    if (!xvfbtest::underXvfb()) {
        xvfbtest::rerunUnderXvfb();
        return;
    }
    ASSERT_TRUE(brastel::test::haveTool("xdotool"));
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE));
    // The controls below where the properties panel opens.
    const std::vector<Placed> controls = everyKind(kBelowProperties);
    ASSERT_GT(controls.size(), size_t(8));
    const std::string patch = patchWith("Designer Set", controls);
    // The switch is the musician's stored choice: on from an earlier session.
    OnScreen on(true);
    ASSERT_TRUE(on.open());
    ASSERT_TRUE(on.load(patch, "Designer Set"));
    ASSERT_TRUE(on.showCustomPage());
    ASSERT_TRUE(brastel::test::eventually(
        [&] { return on.pane->designer() && GOPane::isShownInFrame(on.pane->designer()); },
        [&] { on.screen.s.idle(1); }));
    on.expectNoFaults("Custom page with the designer panel");

    // The first control chosen with the edit modifier, then opened by a double click with
    // it, as the designer does: the properties panel shows its properties.
    kit::View* knob = on.pane->controlView(0);
    ASSERT_NE(knob, nullptr);
    const kit::Point at = producteditor::centreInWindow(knob);
    ASSERT_EQ(brastel::test::runCommand("xdotool mousemove --window " + on.screen.editorWindow + " " +
                                        std::to_string(int(at.x)) + " " + std::to_string(int(at.y)) +
                                        " keydown alt click --repeat 2 --delay 80 1 keyup alt"),
              0);
    ControlPropertiesPanel* properties = on.pane->propertiesPanel();
    ASSERT_NE(properties, nullptr);
    ASSERT_TRUE(brastel::test::eventually([&] { return GOPane::isShownInFrame(properties); },
                                          [&] { on.screen.s.idle(1); }));
    EXPECT_EQ(on.pane->firstSelected(), 0);
    EXPECT_EQ(properties->labelField->displayText(), std::string(controls[0].label));
    on.screen.s.idle(1);
    on.expectNoFaults("Custom page with the designer panel and the properties panel");
}

// The check sees what a musician would miss: a control of the page whose own caption
// is emptied is named by it, and only that one.
TEST(ProductCustomPageLayoutCheck, AControlWhoseCaptionIsEmptiedFailsTheCheckNamingIt)
{
    using namespace customlayout;
    const std::vector<Placed> controls = everyKind();
    const std::string patch = patchWith("Caption Set", controls);
    PartEditorInstalled installed;
    productcustompage::CustomPagesInstalled custom;
    producteditor::Session s;
    CustomControlPane* pane = productcustompage::openCustomPage(s, patch, "Caption Set");
    ASSERT_NE(pane, nullptr);
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    const kit::View* editor = window->getPartPane(0);
    ASSERT_NE(editor, nullptr);
    const auto before = pageFaults(window, editor);
    EXPECT_TRUE(before.empty()) << layoutcheck::describe("before", before);

    auto* knob = dynamic_cast<LabelledKnob*>(pane->controlView(0));
    ASSERT_NE(knob, nullptr);
    knob->caption->setText("");
    const auto after = pageFaults(window, editor);
    ASSERT_EQ(after.size(), 1u) << layoutcheck::describe("after", after);
    EXPECT_EQ(after[0].rule, "caption");
    EXPECT_EQ(after[0].view, layoutcheck::nameOf(knob));
}
