// Every page of parts 1 and 8 and of their two layers as a musician meets it: the product's
// editor opened through the plug-in's entry point on a window of the test's under
// Xvfb, as a host opens it, each page reached by clicks xdotool makes on the X server
// at the places where the page's tabs and switches are drawn. On each page the
// window's top strip shows on the server as on the Multi page, every control the
// part's pages place lies inside the window, the window's layout check finds nothing
// to fault, and the strip's browse button still takes its click.
// BRASTEL_LAYOUT_REPORT=1 prints every fault the window's layout check finds on each
// page; BRASTEL_LAYOUT_SHOTS=DIR writes each page as the window draws it.
#include "ArpeggiatorPane.h"
#include "ArtStyle.h"
#include "ControlNames.h"
#include "CustomControlPane.h"
#include "DrawContext.h"
#include "EnvelopeEditPane.h"
#include "EnvelopePresetsPane.h"
#include "FilterPane.h"
#include "HintLabel.h"
#include "KnobCurves.h"
#include "HorizSlider.h"
#include "ImageControl.h"
#include "LabelledComposites.h"
#include "KnobsAndFaders.h"
#include "LayerEditPage.h"
#include "LayerEditPane.h"
#include "LayerModMatrixPane.h"
#include "LayerSidePanes.h"
#include "LayoutCheck.h"
#include "MenuSelectors.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PartEditorPaneFaces.h"
#include "PartSettingsPane.h"
#include "SimpleString.h"
#include "ProductEditorSupport.h"
#include "StepEnvelopePane.h"
#include "SteppersAndContextMenus.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "SynthEngine.h"
#include "TuningAndNumberMenus.h"
#include "ValueConversions.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "EditorOnScreen.h"
#include "XvfbTestSupport.h"
#include <X11/Xutil.h>

namespace partlayout {

constexpr int kX = ProductMasterPane::kStripOffsetX;

// The part's "Custom" page maker the module registers at its start, as a test that meets the page as a musician does needs it.
struct CustomPagesInstalled {
    CustomPagesInstalled() : previous(registeredPartPaneMaker(PartPaneKind::CustomControls))
    {
        installCustomControlPages();
    }
    ~CustomPagesInstalled() { registerPartPaneMaker(PartPaneKind::CustomControls, previous); }
    CustomPagesInstalled(const CustomPagesInstalled&) = delete;
    CustomPagesInstalled& operator=(const CustomPagesInstalled&) = delete;
    PartPaneMakerFunction previous;
};

// Where a state of a strip of equal states is drawn, in the window.
kit::Point stateCentre(const StripSwitch* strip, int state, int states)
{
    const kit::Rect r = strip->getViewSize();
    const double w = r.width() / states;
    return strip->getParentView()->localToFrame(kit::Point(r.left + w * state + w / 2, (r.top + r.bottom) / 2));
}

struct Page {
    std::string name;
    // Where the click that reaches it lands, from the page before.
    std::function<kit::Point(PartEditor*)> click;
    // Whether the page was reached.
    std::function<bool(PartEditor*)> shown;
    // A step on the way to a page, not a page of its own.
    bool passing = false;
};

LayerEditPane* layerOf(PartEditor* e, int layer) { return dynamic_cast<LayerEditPane*>(e->layerEditPane(layer)); }

// The pages of a part and of each of its layers, in the order the clicks reach them.
std::vector<Page> partPages()
{
    std::vector<Page> out;
    auto tab = [](int state) {
        return [state](PartEditor* e) { return stateCentre(e->tabStrip(), state, 6); };
    };
    out.push_back({"Custom", tab(0), [](PartEditor* e) { return e->getCurrentPage() == PartEditor::kCustomPage; }});
    out.push_back({"Main", tab(1), [](PartEditor* e) { return e->getCurrentPage() == PartEditor::kMainPage; }});
    out.push_back({"Vel",
                   [](PartEditor* e) { return producteditor::centreInWindow(dynamic_cast<PartMainPageFace*>(e->partSettingsPane())->velocityButton()); },
                   [](PartEditor* e) { return e->getCurrentPage() == PartEditor::kVelocityPage; }});
    for (int layer = 0; layer < 2; ++layer) {
        const std::string letter = layer ? "B" : "A";
        auto onLayer = [layer](int sub) {
            return [layer, sub](PartEditor* e) {
                return e->getCurrentPage() == PartEditor::kLayerAPage + layer && e->layerTab(layer) == sub;
            };
        };
        // The layer's tab shows the layer on the page its pages last showed; the tab
        // clicked again brings its Edit page.
        out.push_back({"Layer " + letter, tab(2 + layer),
                       [layer](PartEditor* e) { return e->getCurrentPage() == PartEditor::kLayerAPage + layer; },
                       true});
        out.push_back({"Layer " + letter + ": Edit", tab(2 + layer), onLayer(LayerEditPane::kEdit)});
        auto area = [layer](int a) {
            return [layer, a](PartEditor* e) { return producteditor::centreInWindow(layerOf(e, layer)->area(a)); };
        };
        auto back = [layer](int a) {
            return [layer, a](PartEditor* e) { return producteditor::centreInWindow(layerOf(e, layer)->area(a)); };
        };
        out.push_back({"Layer " + letter + ": Env", area(LayerEditPane::kA1), onLayer(LayerEditPane::kEnv)});
        out.push_back(
            {"Layer " + letter + ": Edit again", back(LayerEditPane::kB1), onLayer(LayerEditPane::kEdit), true});
        out.push_back({"Layer " + letter + ": Filter", area(LayerEditPane::kA2), onLayer(LayerEditPane::kFilter)});
        out.push_back(
            {"Layer " + letter + ": Edit again", back(LayerEditPane::kB2), onLayer(LayerEditPane::kEdit), true});
        out.push_back(
            {"Layer " + letter + ": Mod Matrix", area(LayerEditPane::kA3), onLayer(LayerEditPane::kModMatrix)});
        out.push_back(
            {"Layer " + letter + ": Edit again", back(LayerEditPane::kB3), onLayer(LayerEditPane::kEdit), true});
        out.push_back({"Layer " + letter + ": Synth MAIN", area(LayerEditPane::kA4), onLayer(LayerEditPane::kSynth)});
        static const char* const kSynth[] = {"FM", "RING", "WS", "HARM"};
        for (int k = 1; k < 5; ++k)
            out.push_back({"Layer " + letter + ": Synth " + kSynth[k - 1],
                           [layer, k](PartEditor* e) {
                               return stateCentre(dynamic_cast<SwitchedPagePane*>(layerOf(e, layer)->modePageSwitch())->pageSwitch(), k,
                                                  5);
                           },
                           [layer, k](PartEditor* e) {
                               return e->layerTab(layer) == LayerEditPane::kSynth &&
                                      layerOf(e, layer)->modePageSwitch()->getCurrentPage() == k;
                           }});
    }
    out.push_back(
        {"Effects", tab(4), [](PartEditor* e) { return e->getCurrentPage() == PartEditor::kEffectsPage; }, true});
    static const char* const kRacks[] = {"Aux", "A", "B", "Comm"};
    for (int r = 0; r < 4; ++r)
        out.push_back({std::string("Effects ") + kRacks[r],
                       [r](PartEditor* e) { return stateCentre(dynamic_cast<SwitchedPagePane*>(e->effectsSwitch())->pageSwitch(), r, 4); },
                       [r](PartEditor* e) {
                           return e->getCurrentPage() == PartEditor::kEffectsPage &&
                                  e->effectsSwitch()->getCurrentPage() == r;
                       }});
    out.push_back({"Arp", tab(5), [](PartEditor* e) { return e->getCurrentPage() == PartEditor::kArpPage; }});
    return out;
}

// The window's top strip as the X server shows it: master volume, multi name, browse
// button and page strip, right of the part's browser column and above the part's own
// name bar.
const kit::Rect kTopStrip(ProductMasterPane::kStripOffsetX, 0, 1160, 76);

std::vector<unsigned long> topStripPixels(Display* display, Window window)
{
    std::vector<unsigned long> out;
    XSync(display, False);
    const int w = int(kTopStrip.width()), h = int(kTopStrip.height());
    XImage* image = XGetImage(display, window, int(kTopStrip.left), int(kTopStrip.top), unsigned(w), unsigned(h),
                              AllPlanes, ZPixmap);
    if (!image)
        return out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(XGetPixel(image, x, y) & 0xffffffu);
    XDestroyImage(image);
    return out;
}

// The page strip's part states differ by which one is lit: the strip's own pixels are
// left out of the comparison, the rest of the top strip must be the Multi page's.
bool inPageStrip(int x, int y)
{
    const int left = ProductMasterPane::kStripOffsetX + 245, top = 45;
    return x >= left && x < left + 398 && y >= top && y < top + 20;
}

int differingPixels(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b)
{
    if (a.size() != b.size() || a.empty())
        return -1;
    int out = 0;
    const int w = int(kTopStrip.width());
    for (size_t i = 0; i < a.size(); ++i) {
        const int x = int(kTopStrip.left) + int(i % size_t(w)), y = int(kTopStrip.top) + int(i / size_t(w));
        if (a[i] != b[i] && !inPageStrip(x, y))
            ++out;
    }
    return out;
}

// The shown clickable controls of the part's own pages (its browsers left out) that lie
// outside the window, each named.
void controlsOutside(const kit::View* v, const kit::Rect& window, std::vector<std::string>& out)
{
    if (!v->isVisible() || std::string(v->getTypeName()).find("Browser") != std::string::npos)
        return;
    if (layoutcheck::clickable(v) && std::string(v->getTypeName()) != "HiddenControl" &&
        !layoutcheck::inside(v->frameRect(), window))
        out.push_back(layoutcheck::nameOf(v));
    if (auto* c = dynamic_cast<const kit::Container*>(v))
        for (const kit::View* child : c->getChildren())
            controlsOutside(child, window, out);
}

struct Declared {
    std::vector<const kit::View*> overlays;
    std::vector<std::pair<const kit::View*, const kit::View*>> captions;
    // The views of the small steppers beside the waveform pictures: each needs a text of
    // its own, since neither its arrows nor the waveform menu's caption say what it steps.
    std::vector<const kit::View*> ownText;
};

// What the part's pages lay over other views on purpose, as the main window's check
// declares it: the stepped menus (and the tempo menus, stepped alike), whose arrows lie at their right end, and each menu
// with a stepper laid over its right end, the stepper named by the choice the menu
// shows; the window's part and hardware-profile menus lie over the multi name, which
// names them.
Declared declared(ProductMasterPane* window, const kit::View* editor)
{
    Declared out;
    for (const char* stepped :
         {"SteppedPopupMenu", "TempoSyncMenu", "SemitoneMenu", "OctaveMenu", "NumberMenu", "DecibelStepMenu"})
        layoutcheck::shownOfType(editor, stepped, out.overlays);
    std::vector<const kit::View*> steppers;
    layoutcheck::shownOfType(editor, "UpDownSwitch", steppers);
    std::vector<const kit::View*> menus;
    for (const char* type : {"PopupMenu", "SteppedPopupMenu", "OctaveMenu", "NumberMenu", "SemitoneMenu", "DecibelStepMenu"})
        layoutcheck::shownOfType(editor, type, menus);
    for (const kit::View* stepper : steppers)
        for (const kit::View* menu : menus)
            if (layoutcheck::gap(stepper->frameRect(), menu->frameRect()) == 0 &&
                layoutcheck::inside(kit::Rect(stepper->frameRect()).offset(-2, 0), menu->frameRect())) {
                out.overlays.push_back(menu);
                out.captions.push_back({stepper, menu});
            }
    // A stepped menu's own stepper buttons, whatever their kind, are named by the choice
    // the menu shows beside them.
    std::function<void(const kit::View*)> steppedMenus = [&](const kit::View* v) {
        if (!v->isVisible())
            return;
        if (auto* menu = dynamic_cast<const SteppedPopupMenu*>(v); menu && menu->getStepper())
            for (int k = 0; k < menu->getStepper()->controlCount(); ++k)
                if (const kit::View* button = menu->getStepper()->controlAt(k))
                    out.captions.push_back({button, menu});
        if (auto* c = dynamic_cast<const kit::Container*>(v))
            for (const kit::View* child : c->getChildren())
                steppedMenus(child);
    };
    steppedMenus(editor);
    std::vector<const kit::View*> waveformSelectors;
    layoutcheck::shownOfType(editor, "WaveformBundleSelector", waveformSelectors);
    for (const kit::View* v : waveformSelectors) {
        // The selector takes the clicks over its picture, its stepper lying over it.
        out.overlays.push_back(v);
        if (StepperControl* stepper = static_cast<const MenuSelector*>(v)->getStepper())
            for (int k = 0; k < stepper->controlCount(); ++k)
                if (const kit::View* button = stepper->controlAt(k))
                    out.ownText.push_back(button);
    }
    for (const kit::View* button : layoutcheck::rackPresetSteppers(editor))
        out.ownText.push_back(button);
    for (const auto& caption : layoutcheck::windowCaptions(window))
        out.captions.push_back(caption);
    return out;
}

// A stepped menu's stepper is its own: it lies at the menu's right end, its right edge
// 3 inside the width the menu was given, one unit right of the menu's own face. The pairs
// of a menu and each view of its stepper, by the names the check gives them.
std::set<std::pair<std::string, std::string>> menuSteppers(const kit::View* v)
{
    std::set<std::pair<std::string, std::string>> out;
    if (!v->isVisible())
        return out;
    if (auto* menu = dynamic_cast<const SteppedPopupMenu*>(v))
        if (menu->getStepper()) {
            StepperControl* stepper = menu->getStepper();
            for (int k = 0; k < stepper->controlCount(); ++k)
                if (const kit::View* p = stepper->controlAt(k))
                    out.insert({layoutcheck::nameOf(v), layoutcheck::nameOf(p)});
        }
    if (auto* c = dynamic_cast<const kit::Container*>(v))
        for (const kit::View* child : c->getChildren()) {
            auto more = menuSteppers(child);
            out.insert(more.begin(), more.end());
        }
    return out;
}

// The faults of the window's layout check on a part page, but for those of the
// browsers' own views (among them a list-display switch the compact browser column
// leaves shown at 1105, 366, over the part's pages), a stepped menu against its own
// stepper, and the window's logo area, which its place on a part page (707, 147 to 820,
// 200 from the window's left edge) puts under the part's pages: their controls, laid
// over it, take the clicks there.
std::vector<layoutcheck::Fault> partPageFaults(ProductMasterPane* window, const kit::View* editor)
{
    // The views of the part's browser column and of the layers' sound-source browsers,
    // and the logo area.
    std::set<std::string> browser;
    layoutcheck::shownBrowserNames(editor, browser);
    layoutcheck::logoNames(window, browser);
    const auto steppers = menuSteppers(editor);
    auto ownStepper = [&](const layoutcheck::Fault& f) {
        for (const auto& p : steppers)
            if (f.view == p.first + " and " + p.second || f.view == p.second + " and " + p.first)
                return true;
        return false;
    };
    const Declared d = declared(window, editor);
    std::vector<layoutcheck::Fault> out;
    for (const layoutcheck::Fault& f : layoutcheck::check(window->getFrame(), d.overlays, d.captions, true, d.ownText))
        if (!layoutcheck::naming(f, browser, layoutcheck::Naming::Either) && !(f.rule == "overlap" && ownStepper(f)))
            out.push_back(f);
    return out;
}

TEST(ProductPartLayoutCheck, EveryPageOfPartsOneAndEightAndTheirLayersKeepsTheTopStripAndPassesTheLayoutCheck)
{
    if (producteditor::ProductOnScreen::ranUnderXvfbElsewhere())
        return;
    // The Custom page as the module shows it, not the blank one a bare program gets.
    CustomPagesInstalled custom;
    producteditor::ProductOnScreen screen;
    ASSERT_TRUE(screen.openOnData());
    producteditor::Session& s = screen.s;
    xvfbtest::HostWindow& host = screen.host;
    ProductMasterPane* window = screen.window;
    const std::string& editorWindow = screen.editorWindow;
    const Window children0 = screen.editor;
    auto click = [&](kit::Point p) {
        return brastel::test::runCommand("xdotool mousemove --window " + editorWindow + " " +
                                         std::to_string(int(p.x)) + " " + std::to_string(int(p.y)) + " click 1");
    };

    const char* shots = std::getenv("BRASTEL_LAYOUT_SHOTS");
    auto shoot = [&](std::string file) {
        if (!shots)
            return;
        s.frame()->drawAll();
        for (char& c : file)
            if (c == ' ' || c == ':')
                c = '-';
        s.frame()->getBackingContext()->writePng(std::string(shots) + "/" + file + ".png");
    };
    ASSERT_EQ(click(kit::Point(kX + 245 + 297, 55)), 0);
    ASSERT_TRUE(brastel::test::eventually([&] { return window->shownMainPage() == ProductMasterPane::kMultiPage; },
                                          [&] { s.idle(1); }));
    s.idle(1);
    shoot("Multi");
    // The Multi page's top strip, once the server shows the page drawn.
    std::vector<unsigned long> multiStrip, last;
    ASSERT_TRUE(brastel::test::eventually(
        [&] {
            multiStrip = topStripPixels(host.display, children0);
            const bool same = !multiStrip.empty() && multiStrip == last;
            last = multiStrip;
            return same;
        },
        [&] { s.idle(1); }));

    // A part's state of the window's page strip (eight of 33), and every page of the
    // part and its layers.
    PartEditor* editor = nullptr;
    auto walkPart = [&](int part) {
        ASSERT_EQ(click(kit::Point(kX + 245 + 33 * part + 16, 55)), 0);
        editor = nullptr;
        brastel::test::eventually(
            [&] {
                editor = dynamic_cast<PartEditor*>(window->getPartPane(part));
                return editor && editor->isVisible() && window->shownMainPage() == part;
            },
            [&] { s.idle(1); });
        ASSERT_NE(editor, nullptr);
        const std::string prefix = part ? "Part " + std::to_string(part + 1) + ": " : std::string();
        for (const Page& way : partPages()) {
            const std::string name = prefix + way.name;
            ASSERT_EQ(click(way.click(editor)), 0) << name;
            ASSERT_TRUE(brastel::test::eventually([&] { return way.shown(editor); }, [&] { s.idle(1); })) << name;
            s.idle(1);
            if (way.passing)
                continue;
            // The top strip as on the Multi page, once the server shows the page drawn.
            int differing = -1;
            brastel::test::eventually(
                [&] { return (differing = differingPixels(multiStrip, topStripPixels(host.display, children0))) == 0; },
                [&] { s.idle(1); }, 20);
            EXPECT_EQ(differing, 0) << name << ": pixels of the top strip unlike the Multi page's";
            // Every control the page places lies inside the window.
            std::vector<std::string> outside;
            controlsOutside(editor, s.frame()->frameRect(), outside);
            EXPECT_TRUE(outside.empty()) << name << ": " << ::testing::PrintToString(outside);
            // The window's layout check: inside, overlap, caption, fits and mouse.
            const auto faults = partPageFaults(window, editor);
            EXPECT_TRUE(faults.empty()) << layoutcheck::describe(name, faults);
            if (std::getenv("BRASTEL_LAYOUT_REPORT"))
                std::printf("%s", layoutcheck::describe(name, faults).c_str());
            shoot(name);
        }
    };
    walkPart(7);
    walkPart(0);
    // The browse button of the top strip takes its click on a part page.
    ASSERT_EQ(window->shownMainPage(), 0);
    const kit::Rect browse = window->browseButton()->frameRect();
    ASSERT_EQ(click(kit::Point((browse.left + browse.right) / 2, (browse.top + browse.bottom) / 2)), 0);
    // On a part page it opens the part's own browser page.
    EXPECT_TRUE(brastel::test::eventually(
        [&] {
            return window->shownMainPage() == ProductMasterPane::kMultiBrowserPage ||
                   editor->getCurrentPage() == PartEditor::kBrowserPartPage;
        },
        [&] { s.idle(1); }, 30));
}

} // namespace partlayout

namespace partlayout {

// The caption that names a control: the text of its pane nearest beside it, as the check
// finds it.
TextLabel* captionOf(const kit::View* control)
{
    auto* pane = dynamic_cast<const kit::Container*>(control->getParentView());
    if (!pane)
        return nullptr;
    TextLabel* best = nullptr;
    double bestGap = layoutcheck::kCaptionReach + 1;
    for (kit::View* v : pane->getChildren()) {
        auto* label = dynamic_cast<TextLabel*>(v);
        const double gap = layoutcheck::gap(v->frameRect(), control->frameRect());
        if (label && v->isVisible() && !layoutcheck::clickable(v) && !layoutcheck::textOf(v).empty() &&
            gap < bestGap) {
            best = label;
            bestGap = gap;
        }
    }
    return best;
}

// The faults naming the view that were not there before.
std::vector<std::string> newFaultsOf(const std::vector<layoutcheck::Fault>& before,
                                     const std::vector<layoutcheck::Fault>& after, const kit::View* view)
{
    std::vector<std::string> out;
    const std::string name = layoutcheck::nameOf(view);
    for (const layoutcheck::Fault& f : after) {
        bool old = false;
        for (const layoutcheck::Fault& b : before)
            old = old || (b.rule == f.rule && b.view == f.view);
        if (!old && f.view.compare(0, name.size(), name) == 0)
            out.push_back(f.rule + ": " + f.view);
    }
    return out;
}

TEST(ProductPartLayoutCheck, APartPageWithOneCaptionTakenAwayFailsTheCheckNamingItsControl)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    auto click = [&](kit::Point p) { s.driver->click(p.x, p.y); };
    click(kit::Point(kX + 245 + 16, 55));
    PartEditor* editor = nullptr;
    ASSERT_TRUE(brastel::test::eventually(
        [&] {
            editor = dynamic_cast<PartEditor*>(window->getPartPane(0));
            return editor && editor->isVisible() && window->shownMainPage() == 0;
        },
        [&] { s.idle(1); }));

    struct Case {
        const char* page;
        // The clicks that reach the page, from the one before.
        std::function<void()> reach;
        // The control whose caption goes.
        std::function<kit::View*()> control;
        // The caption's text, where the case names it.
        const char* caption = nullptr;
    };
    const Case cases[] = {
        // A caption from the pane's table: the Filter page's cutoff knob.
        {"Layer A: Filter",
         [&] {
             click(stateCentre(editor->tabStrip(), 2, 6));
             click(stateCentre(editor->tabStrip(), 2, 6));
             click(producteditor::centreInWindow(layerOf(editor, 0)->area(LayerEditPane::kA2)));
         },
         [&]() -> kit::View* {
             auto* filter = dynamic_cast<FilterPane*>(layerOf(editor, 0)->filterPage());
             return filter ? filter->knob(FilterPane::kCutoffOffset) : nullptr;
         }},
        // A caption among a cluster of alike controls: the Edit page's envelope Decay
        // slider, whose neighbours' captions lie within reach of it.
        {"Layer A: Edit",
         [&] { click(producteditor::centreInWindow(layerOf(editor, 0)->area(LayerEditPane::kB2))); },
         [&]() -> kit::View* {
             auto* selector = dynamic_cast<EnvelopeSelectorPane*>(editor->envelopeSelectorPane(0));
             EnvelopePresetsPane* presets = selector ? selector->presetsPane(selector->currentEnvelope()) : nullptr;
             return presets ? presets->slider(1) : nullptr;
         },
         "Decay"},
        // A caption the page placed by the parameter's name: the arpeggiator's speed knob.
        {"Arp", [&] { click(stateCentre(editor->tabStrip(), 5, 6)); },
         [&]() -> kit::View* {
             auto* arp = dynamic_cast<ArpeggiatorPane*>(editor->arpeggiatorPane());
             return arp ? arp->speedKnob() : nullptr;
         }},
        // A stepper's own caption: the shown rack's first slot's preset steppers, whose
        // buttons carry names ("Previous") that no text on the page shows.
        {"Effects", [&] { click(stateCentre(editor->tabStrip(), 4, 6)); },
         [&]() -> kit::View* {
             for (int r = 0; r < 4; ++r)
                 if (auto* rack = dynamic_cast<EffectsRackPane*>(editor->rackPane(r));
                     rack && GOPane::isShownInFrame(rack->presetButton(0, 0)))
                     return rack->presetButton(0, 0);
             return nullptr;
         },
         "Preset"},
    };
    for (const Case& c : cases) {
        c.reach();
        s.idle(1);
        kit::View* control = c.control();
        ASSERT_NE(control, nullptr) << c.page;
        ASSERT_TRUE(control->isVisible() && GOPane::isShownInFrame(control)) << c.page;
        const auto before = partPageFaults(window, editor);
        EXPECT_TRUE(before.empty()) << layoutcheck::describe(c.page, before);
        TextLabel* caption = captionOf(control);
        ASSERT_NE(caption, nullptr) << c.page;
        const std::string text = caption->text();
        if (c.caption)
            EXPECT_EQ(text, c.caption) << c.page;
        caption->setText("");
        const auto broken = newFaultsOf(before, partPageFaults(window, editor), control);
        ASSERT_EQ(broken.size(), 1u) << c.page << ": " << ::testing::PrintToString(broken);
        EXPECT_EQ(broken[0].compare(0, 9, "caption: "), 0) << broken[0];
        caption->setText(text.c_str());
        EXPECT_TRUE(partPageFaults(window, editor).empty()) << c.page;
    }
}

} // namespace partlayout

namespace partlayout {

// A caption that reads as an engine's key rather than words a musician reads: a word with
// a capital after small letters ("ArpSpeed"), small letters run into a number ("MDpth1"),
// or a short form the engine's keys use ("Filt", "Inv").
bool readsAsEngineKey(const std::string& caption)
{
    static const std::set<std::string> shortForms = {"Filt", "Inv", "Invt", "Dpth", "Src",  "Trgt", "Smth",
                                                     "Trig", "Mast", "Mastr", "Spd", "Ply",  "Len"};
    std::string word;
    auto wordIsKey = [&](const std::string& w) {
        if (w.empty())
            return false;
        if (shortForms.count(w))
            return true;
        bool lower = false, letters = false;
        for (size_t i = 0; i < w.size(); ++i) {
            const char c = w[i];
            if (std::isupper(static_cast<unsigned char>(c)) && lower)
                return true;
            if (std::isdigit(static_cast<unsigned char>(c)) && letters && lower)
                return true;
            lower = std::islower(static_cast<unsigned char>(c)) != 0;
            letters = letters || std::isalpha(static_cast<unsigned char>(c));
        }
        return false;
    };
    for (char c : caption + " ") {
        if (c == ' ' || c == '/' || c == '-' || c == '(' || c == ')') {
            if (wordIsKey(word))
                return true;
            word.clear();
        } else {
            word += c;
        }
    }
    return false;
}

// Shows a part (0 for part 1) by a click on its tab in the top strip of the open editor:
// the part's editor once it shows, or null.
PartEditor* showPart(producteditor::Session& s, int part)
{
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    if (!window)
        return nullptr;
    s.driver->click(kX + 245 + 33 * part + 16, 55);
    PartEditor* editor = nullptr;
    const bool shown = brastel::test::eventually(
        [&] {
            editor = dynamic_cast<PartEditor*>(window->getPartPane(part));
            return editor && editor->isVisible() && window->shownMainPage() == part;
        },
        [&] { s.idle(1); });
    return shown ? editor : nullptr;
}

// Opens the editor and shows part 1.
PartEditor* showPartOne(producteditor::Session& s) { return s.open() ? showPart(s, 0) : nullptr; }

// The parts whose pages the checks walk: part 1, which the editor builds as it opens,
// and part 8, an empty part built when first shown.
constexpr int kWalkedParts[] = {0, 7};

std::string partPrefix(int part) { return "Part " + std::to_string(part + 1) + ": "; }

// Clicks the way to a page from the page before and idles until the page shows.
::testing::AssertionResult reachPage(producteditor::Session& s, PartEditor* editor, const Page& way,
                                     const std::string& name)
{
    const kit::Point p = way.click(editor);
    s.driver->click(p.x, p.y);
    if (!brastel::test::eventually([&] { return way.shown(editor); }, [&] { s.idle(1); }))
        return ::testing::AssertionFailure() << name << " did not show";
    s.idle(1);
    return ::testing::AssertionSuccess();
}

// Reaches every page of parts 1 and 8 and of their layers by clicks, as a musician does,
// and hands each page reached (not a step on the way) to `check` with its name.
void everyWalkedPage(producteditor::Session& s, const std::function<void(const std::string&, PartEditor*)>& check)
{
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    for (int part : kWalkedParts) {
        PartEditor* editor = showPart(s, part);
        ASSERT_NE(editor, nullptr) << part;
        for (const Page& way : partPages()) {
            const std::string name = partPrefix(part) + way.name;
            ASSERT_TRUE(reachPage(s, editor, way, name));
            if (!way.passing)
                check(name, editor);
        }
    }
}

// Shows a layer's Edit page by clicks: the layer's tab shows the layer; clicked again it
// brings the Edit page. `page` names it in a failure.
::testing::AssertionResult showLayerEditPage(producteditor::Session& s, PartEditor* editor, int layer,
                                             const std::string& page)
{
    for (int k = 0; k < 2; ++k) {
        const kit::Point tab = stateCentre(editor->tabStrip(), 2 + layer, 6);
        s.driver->click(tab.x, tab.y);
        s.idle(1);
    }
    if (!brastel::test::eventually(
            [&] {
                return editor->getCurrentPage() == PartEditor::kLayerAPage + layer &&
                       editor->layerTab(layer) == LayerEditPane::kEdit;
            },
            [&] { s.idle(1); }))
        return ::testing::AssertionFailure() << page << " did not show";
    s.idle(1);
    return ::testing::AssertionSuccess();
}

// The shown views under `v` that draw the text (a caption, or a menu showing it).
int drawnCopies(const kit::View* v, const std::string& text)
{
    if (!v->isVisible())
        return 0;
    int n = 0;
    if (auto* d = dynamic_cast<const kit::ParamDisplay*>(v); d && !d->getFontColor().isNoColor() &&
                                                            !(d->getStyle() & kit::kNoTextStyle) &&
                                                            layoutcheck::textOf(v) == text)
        ++n;
    if (auto* c = dynamic_cast<const kit::Container*>(v))
        for (const kit::View* child : c->getChildren())
            n += drawnCopies(child, text);
    if (auto* composite = dynamic_cast<const CompositeControl*>(v))
        for (int i = 0; i < composite->getChildCount(); ++i)
            if (const kit::View* child = composite->getChild(i))
                n += drawnCopies(child, text);
    return n;
}

// The filter's preset selector on a layer's Edit page names itself: "Filter Presets"
// reads once there, in the selector, before and after a patch load sets it back to its
// prompt (a caption over it would read a second time).
TEST(ProductPartCaptions, TheEditPagesFilterPresetSelectorReadsItsNameOnce)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    PartEditor* editor = showPart(s, 0);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(showLayerEditPage(s, editor, 0, "Layer A: Edit"));
    auto* filter = dynamic_cast<FilterPane*>(layerOf(editor, 0)->filterPage());
    ASSERT_NE(filter, nullptr);
    const kit::View* page = filter->selector()->getParentView();
    ASSERT_TRUE(page && page->isVisible());
    for (const char* when : {"as opened", "after a patch load"}) {
        EXPECT_EQ(drawnCopies(editor, "Filter Presets"), 1) << when;
        EXPECT_EQ(drawnCopies(filter->selector(), "Filter Presets"), 1) << when;
        // What a patch load does to the layer's panes.
        filter->notifySubPanes(0);
        s.idle(1);
    }
}

// Shows layer A's Mod Matrix page by clicks, from its Edit page: the page's pane once it
// shows, or null (with a test failure saying which step failed).
LayerModMatrixPane* showModMatrixPage(producteditor::Session& s, PartEditor* editor)
{
    if (::testing::AssertionResult edit = showLayerEditPage(s, editor, 0, "Layer A: Edit"); !edit) {
        ADD_FAILURE() << edit.message();
        return nullptr;
    }
    const kit::Point matrix = producteditor::centreInWindow(layerOf(editor, 0)->area(LayerEditPane::kA3));
    s.driver->click(matrix.x, matrix.y);
    if (!brastel::test::eventually([&] { return editor->layerTab(0) == LayerEditPane::kModMatrix; },
                                   [&] { s.idle(1); })) {
        ADD_FAILURE() << "the Mod Matrix page did not show";
        return nullptr;
    }
    s.idle(1);
    return dynamic_cast<LayerModMatrixPane*>(layerOf(editor, 0)->modMatrixPage());
}

TEST(ProductPartCaptions, NoCaptionThePartPagesPlaceReadsAsAnEngineKeyAndNamedControlsReadTheirLabels)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    PartEditor* editor = showPartOne(s);
    ASSERT_NE(editor, nullptr);
    // Controls the editor captions from their parameters' names, by the part's parameter
    // index, and the label each reads.
    struct Named {
        const char* page;
        int index;
        const char* label;
    };
    const Named named[] = {
        {"Main", 2520, "Mono"},                    // "SoloOn/Off"
        {"Main", 2524, "Resonance"},               // "MastRes"
        {"Main", 2551, "Glide Time"},              // "GlideTime"
        {"Main", 2496, "Voices"},                  // a menu showing "2"
        {"Main", 19, "Octave"},                    // a menu showing "0"
        {"Main", 2499, "Gain"},                    // a menu showing "-7 db"
        {"Main", 2509, "Bend Down"},               // a menu showing "12"
        {"Main", 2508, "Bend Up"},                 // a menu showing "12"
        {"Main", 17, "Glide A"},                   // layer A's glide, beside the both-layers one
        {"Main", 439, "Glide B"},                  // layer B's
        {"Layer A: Edit", 1695 + 3, "Mod Depth 1"}, // "MDpth1"
        {"Arp", 2637 + 15, "Speed"},               // "ArpSpeed"
        {"Arp", 2637 + 4, "Swing"},                // "ArpSwing"
        {"Arp", 2637 + 9, "Groove Lock"},          // "ArpGrooveLockStrength"
    };
    // The caption the editor placed nearest a control of the page, and its text.
    auto placedCaptionOf = [&](const kit::View* control) {
        const kit::View* best = nullptr;
        double bestGap = layoutcheck::kCaptionReach + 1;
        for (const kit::View* v : editor->placedCaptions()) {
            const double gap = layoutcheck::gap(v->frameRect(), control->frameRect());
            if (v->isVisible() && GOPane::isShownInFrame(v) && gap < bestGap) {
                best = v;
                bestGap = gap;
            }
        }
        return best ? layoutcheck::textOf(best) : std::string();
    };
    std::function<const kit::View*(const kit::View*, int)> shownWithTag = [&](const kit::View* v,
                                                                             int tag) -> const kit::View* {
        if (!v->isVisible())
            return nullptr;
        if (auto* c = dynamic_cast<const kit::Control*>(v); c && c->getTag() == tag && layoutcheck::clickable(v))
            return v;
        if (auto* pane = dynamic_cast<const kit::Container*>(v))
            for (const kit::View* child : pane->getChildren())
                if (const kit::View* found = shownWithTag(child, tag))
                    return found;
        return nullptr;
    };
    int checked = 0;
    const bool report = std::getenv("BRASTEL_CAPTION_REPORT") != nullptr;
    std::vector<std::string> keys;
    for (const Page& way : partPages()) {
        ASSERT_TRUE(reachPage(s, editor, way, way.name));
        for (const kit::View* v : editor->placedCaptions()) {
            if (!v->isVisible() || !GOPane::isShownInFrame(v))
                continue;
            const std::string text = layoutcheck::textOf(v);
            if (report)
                std::printf("%s: %s\n", way.name.c_str(), text.c_str());
            if (readsAsEngineKey(text))
                keys.push_back(way.name + ": " + text);
        }
        for (const Named& n : named) {
            if (way.name != n.page || !n.label)
                continue;
            const kit::View* control = shownWithTag(editor, editor->firstParameter() + n.index);
            ASSERT_NE(control, nullptr) << n.page << " " << n.label;
            EXPECT_EQ(placedCaptionOf(control), n.label) << n.page;
            ++checked;
        }
    }
    EXPECT_TRUE(keys.empty()) << ::testing::PrintToString(keys);
    EXPECT_EQ(checked, 14);
}

} // namespace partlayout

namespace partlayout {

// While a layer's level slider is dragged its value shows above it with its unit; once
// it is let go, the readouts its last change still brings do not open the hint at the
// label's home in the top strip.
TEST(ProductPartReadout, TheLayerLevelSliderShowsItsValueAboveItWhileDraggedAndLeavesNoHintAfterTheRelease)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    PartEditor* editor = showPartOne(s);
    ASSERT_NE(editor, nullptr);
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    const kit::Point tab = stateCentre(editor->tabStrip(), 2, 6);
    s.driver->click(tab.x, tab.y);
    ASSERT_TRUE(brastel::test::eventually([&] { return editor->getCurrentPage() == PartEditor::kLayerAPage; },
                                          [&] { s.idle(1); }));
    HorizSlider* slider = editor->mixSlider(0)->slider;
    ASSERT_TRUE(GOPane::isShownInFrame(slider));
    HintLabel* hint = window->hintLabel();
    ASSERT_NE(hint, nullptr);
    const kit::Rect r = slider->frameRect();
    const double y = (r.top + r.bottom) / 2, x = r.left + slider->handleLeft() + 4;
    s.driver->mouseDown(x, y);
    for (int k = 1; k <= 4; ++k) {
        s.driver->mouseMoved(x - 3 * k, y);
        s.idle(1);
        ASSERT_TRUE(hint->isVisible()) << k;
        EXPECT_LE(hint->frameRect().bottom, r.top) << "the value shows above the slider";
        EXPECT_NE(layoutcheck::textOf(hint).find("dB"), std::string::npos) << layoutcheck::textOf(hint);
    }
    s.driver->mouseUp(x - 12, y);
    // Through the idle calls that bring the last change's readouts, and one more.
    int shownAfter = 0;
    ASSERT_TRUE(brastel::test::eventually([&] { return s.editor->displayCountdown() == 0; },
                                          [&] {
                                              s.idle(1);
                                              shownAfter += hint->isVisible();
                                          }));
    s.idle(1);
    shownAfter += hint->isVisible();
    EXPECT_EQ(shownAfter, 0) << "at " << hint->frameRect().left << "," << hint->frameRect().top << ": "
                             << layoutcheck::textOf(hint);
}

} // namespace partlayout

namespace partlayout {

void shownClickables(const kit::View* v, std::vector<const kit::View*>& out)
{
    if (!v->isVisible())
        return;
    if (layoutcheck::clickable(v))
        out.push_back(v);
    if (auto* c = dynamic_cast<const kit::Container*>(v))
        for (const kit::View* child : c->getChildren())
            shownClickables(child, out);
}

// The pages that group controls of one kind carry their section title, in the art
// style's title colour, further from every control than a caption's reach (a title names
// no control).
TEST(ProductPartSectionTitles, EachPageOfOneKindOfControlsShowsItsTitleClearOfItsControls)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    PartEditor* editor = showPartOne(s);
    ASSERT_NE(editor, nullptr);
    const std::pair<const char*, const char*> titles[] = {
        {"Layer A: Env", "Envelopes"},       {"Layer A: Filter", "Filter"},   {"Layer A: Mod Matrix", "Modulation Matrix"},
        {"Layer A: Synth MAIN", "Synth"},    {"Layer A: Synth FM", "FM"},     {"Layer A: Synth RING", "Ring"},
        {"Layer A: Synth WS", "Wave Shaper"}, {"Layer A: Synth HARM", "Harmony"}, {"Layer B: Filter", "Filter"},
        {"Vel", "Velocity"},                 {"Effects Aux", "Effects"},      {"Arp", "Arpeggiator"},
    };
    int checked = 0;
    for (const Page& way : partPages()) {
        ASSERT_TRUE(reachPage(s, editor, way, way.name));
        for (const auto& [page, title] : titles) {
            if (way.name != page)
                continue;
            ++checked;
            const TextLabel* label = nullptr;
            for (kit::View* v : editor->placedCaptions())
                if (v->isVisible() && GOPane::isShownInFrame(v) && layoutcheck::textOf(v) == title)
                    label = dynamic_cast<const TextLabel*>(v);
            ASSERT_NE(label, nullptr) << page << ": no title " << title;
            EXPECT_TRUE(label->getFontColor() == kit::art::kTitle) << page;
            std::vector<const kit::View*> controls;
            shownClickables(editor, controls);
            for (const kit::View* c : controls)
                EXPECT_GT(layoutcheck::gap(label->frameRect(), c->frameRect()), layoutcheck::kCaptionReach)
                    << page << ": the title lies by " << layoutcheck::nameOf(c);
        }
    }
    EXPECT_EQ(checked, int(std::size(titles)));
}

// No caption the part places beside a control repeats the text that control draws
// itself (a preset menu showing its title, say): each text on a page says one thing.
TEST(ProductPartCaptions, NoCaptionRepeatsTheTextOfTheControlItNames)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    int pages = 0;
    everyWalkedPage(s, [&](const std::string& name, PartEditor* editor) {
        ++pages;
        std::vector<const kit::View*> controls;
        shownClickables(editor, controls);
        for (kit::View* caption : editor->placedCaptions()) {
            if (!caption->isVisible() || !GOPane::isShownInFrame(caption))
                continue;
            const std::string text = layoutcheck::textOf(caption);
            for (const kit::View* c : controls) {
                // A menu of no text style draws no text, whatever its label.
                auto* d = dynamic_cast<const kit::ParamDisplay*>(c);
                const bool drawsText = d && !(d->getStyle() & kit::kNoTextStyle);
                EXPECT_FALSE(!text.empty() && drawsText && layoutcheck::textOf(c) == text &&
                             layoutcheck::gap(caption->frameRect(), c->frameRect()) <= layoutcheck::kCaptionReach)
                    << name << ": \"" << text << "\" beside " << layoutcheck::nameOf(c);
            }
        }
    });
    EXPECT_GE(pages, 40);
}

// A layer's Edit page holds several groups of controls: each carries its section title
// inside its own region, in the title colour, further from every control than a
// caption's reach, and the page still passes the window's layout check.
TEST(ProductPartSectionTitles, TheLayerEditPageTitlesEachGroupInsideItsOwnRegion)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    PartEditor* editor = showPartOne(s);
    ASSERT_NE(editor, nullptr);
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    for (int layer = 0; layer < 2; ++layer) {
        const std::string page = layer ? "Layer B: Edit" : "Layer A: Edit";
        ASSERT_TRUE(showLayerEditPage(s, editor, layer, page));
        LayerEditPage* edit = layerOf(editor, layer)->layerEditPage();
        ASSERT_NE(edit, nullptr);
        std::vector<const kit::View*> controls;
        shownClickables(editor, controls);
        for (int k = 0; k < LayerEditPage::kSectionCount; ++k) {
            const LayerEditPage::SectionRegion group = edit->sectionRegion(k);
            const TextLabel* label = nullptr;
            for (kit::View* v : editor->placedCaptions())
                if (v->isVisible() && GOPane::isShownInFrame(v) && v->getParentView() == edit &&
                    layoutcheck::textOf(v) == group.title)
                    label = dynamic_cast<const TextLabel*>(v);
            ASSERT_NE(label, nullptr) << page << ": no title " << group.title;
            EXPECT_TRUE(label->getFontColor() == kit::art::kTitle) << page << ": " << group.title;
            EXPECT_TRUE(layoutcheck::inside(label->frameRect(), group.region))
                << page << ": " << group.title << " at " << label->frameRect().left << ","
                << label->frameRect().top;
            for (const kit::View* c : controls)
                EXPECT_GT(layoutcheck::gap(label->frameRect(), c->frameRect()), layoutcheck::kCaptionReach)
                    << page << ": " << group.title << " lies by " << layoutcheck::nameOf(c);
        }
        const auto faults = partPageFaults(window, editor);
        EXPECT_TRUE(faults.empty()) << layoutcheck::describe(page, faults);
    }
}

} // namespace partlayout

namespace partlayout {

// The Vorl page, which no tab of the part opens (the first tab opens the Custom page): shown
// through the part's page switch as a stored start-up page shows it, it keeps its
// controls inside the window and passes the window's layout check.
TEST(ProductPartLayoutCheck, TheVorlPageKeepsItsControlsInsideTheWindowAndPassesTheLayoutCheck)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    PartEditor* editor = showPartOne(s);
    ASSERT_NE(editor, nullptr);
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    editor->showPage(PartEditor::kVorlPage, true);
    s.idle(1);
    ASSERT_EQ(editor->getCurrentPage(), PartEditor::kVorlPage);
    std::vector<std::string> outside;
    controlsOutside(editor, s.frame()->frameRect(), outside);
    EXPECT_TRUE(outside.empty()) << ::testing::PrintToString(outside);
    const auto faults = partPageFaults(window, editor);
    EXPECT_TRUE(faults.empty()) << layoutcheck::describe("Vorl", faults);
}

} // namespace partlayout

namespace partlayout {

// The part's pages as the layout check walks them, with a text beside controls naming
// only the nearest of them.
layoutcheck::Walk walkOf(ProductMasterPane* window, const kit::View* editor)
{
    const Declared d = declared(window, editor);
    layoutcheck::Walk w;
    w.overlays = d.overlays;
    w.captionedBy = d.captions;
    w.ownTextNeeded = d.ownText;
    w.nearestOnly = true;
    w.window = window->getFrame()->frameRect();
    w.visit(window->getFrame(), nullptr);
    return w;
}

// The texts beside a control that name it: of its pane, within a caption's reach, and
// nearer to it than to any other control.
std::vector<const kit::View*> captionsNaming(const layoutcheck::Walk& w, const kit::View* control)
{
    std::vector<const kit::View*> out;
    for (const auto& [label, pane] : w.labels)
        if (pane == control->getParentView() &&
            layoutcheck::gap(label->frameRect(), control->frameRect()) <= layoutcheck::kCaptionReach &&
            w.nearestTo(label, control))
            out.push_back(label);
    return out;
}

void shownOfKinds(const kit::View* v, const std::set<std::string>& kinds, std::vector<const kit::View*>& out)
{
    if (!v->isVisible())
        return;
    if (kinds.count(v->getTypeName()) && layoutcheck::clickable(v))
        out.push_back(v);
    if (auto* c = dynamic_cast<const kit::Container*>(v))
        for (const kit::View* child : c->getChildren())
            shownOfKinds(child, kinds, out);
}

// On a layer's Edit page every knob, slider and switch has a caption that names it and no
// other control: a text of its own beside it, nearer to it than to any neighbour (the
// envelope's sliders, the filter's invert switches, the section lamps among them).
TEST(ProductPartCaptions, EveryKnobSliderAndSwitchOfTheLayerEditPageHasACaptionOfItsOwn)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    std::vector<std::pair<int, int>> walk;
    for (int part : kWalkedParts)
        for (int layer = 0; layer < 2; ++layer)
            walk.push_back({part, layer});
    PartEditor* editor = nullptr;
    for (const auto& step : walk) {
        const int part = step.first, layer = step.second;
        if (!editor || editor != window->getPartPane(part))
            editor = showPart(s, part);
        ASSERT_NE(editor, nullptr) << part;
        const std::string page = partPrefix(part) + (layer ? "Layer B: Edit" : "Layer A: Edit");
        ASSERT_TRUE(showLayerEditPage(s, editor, layer, page));
        LayerEditPane* pane = layerOf(editor, layer);
        ASSERT_NE(pane, nullptr);
        const layoutcheck::Walk w = walkOf(window, editor);
        std::vector<const kit::View*> controls;
        shownOfKinds(pane->editPage(),
                     {"BitmapKnob", "HorizSlider", "VertSlider", "ToggleButton", "TriStateButton", "StripSwitch"},
                     controls);
        ASSERT_GE(controls.size(), 30u) << page;
        std::set<const kit::View*> used;
        for (const kit::View* c : controls) {
            // A switch whose art names its states needs no caption.
            if (std::find(w.namedViews.begin(), w.namedViews.end(), c) != w.namedViews.end())
                continue;
            const auto naming = captionsNaming(w, c);
            EXPECT_FALSE(naming.empty()) << page << ": " << layoutcheck::nameOf(c);
            for (const kit::View* label : naming)
                EXPECT_TRUE(used.insert(label).second)
                    << page << ": " << layoutcheck::nameOf(label) << " names a second control, " << layoutcheck::nameOf(c);
        }
        // The captions of controls a musician looks for by name read as they should.
        auto captionText = [&](const kit::View* c) {
            const auto naming = c ? captionsNaming(w, c) : std::vector<const kit::View*>();
            return naming.size() == 1 ? layoutcheck::textOf(naming[0]) : std::string();
        };
        auto* selector = dynamic_cast<EnvelopeSelectorPane*>(editor->envelopeSelectorPane(layer));
        ASSERT_NE(selector, nullptr);
        EnvelopePresetsPane* envelope = selector->presetsPane(selector->currentEnvelope());
        ASSERT_NE(envelope, nullptr);
        LayerEditPage* edit = pane->layerEditPage();
        // The FM section's lamp on the source pane, by its section's parameter.
        std::vector<const kit::View*> lamps;
        shownOfKinds(edit->sourcePane(), {"TriStateButton"}, lamps);
        const kit::View* fmLamp = nullptr;
        for (const kit::View* l : lamps)
            if (static_cast<const kit::Control*>(l)->getTag() == pane->layerBase() + LayerEditPane::kFmOffset)
                fmLamp = l;
        const std::pair<const kit::View*, const char*> expected[] = {
            {envelope->slider(0), "Attack"},  {envelope->slider(1), "Decay"},
            {envelope->slider(2), "Sustain"}, {envelope->slider(3), "Release"},
            {edit->cutoff(), "Cutoff"},       {edit->resonance(), "Resonance"},
            {edit->keyInvert(), "Invert"},    {edit->envInvert(), "Invert"},
            {fmLamp, "On"},
        };
        for (const auto& [control, text] : expected)
            EXPECT_EQ(captionText(control), text) << page << ": " << (control ? layoutcheck::nameOf(control) : "none");
    }
}

// The envelope page's five mode buttons stand in a column: each gets a caption of its
// own beside it, the first one's caption not taken for the heading of the others.
TEST(ProductPartCaptions, EachModeButtonOfEitherLayersEnvelopePageHasACaptionOfItsOwn)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    PartEditor* editor = showPartOne(s);
    ASSERT_NE(editor, nullptr);
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    int pages = 0;
    for (const Page& way : partPages()) {
        ASSERT_TRUE(reachPage(s, editor, way, way.name));
        if (way.name != "Layer A: Env" && way.name != "Layer B: Env")
            continue;
        ++pages;
        StepEnvelopePane* envelopes = layerOf(editor, way.name == "Layer B: Env" ? 1 : 0)->stepEnvelopePage();
        ASSERT_NE(envelopes, nullptr) << way.name;
        EnvelopeEditPane* pane = envelopes->editor(envelopes->getCurrentPage());
        ASSERT_NE(pane, nullptr) << way.name;
        const layoutcheck::Walk w = walkOf(window, editor);
        std::set<std::string> texts;
        for (int k = 0; k < EnvelopeEditPane::kModeButtons; ++k) {
            const kit::View* button = pane->modeButton(k);
            ASSERT_TRUE(button && GOPane::isShownInFrame(button)) << way.name << " " << k;
            const auto naming = captionsNaming(w, button);
            ASSERT_EQ(naming.size(), 1u) << way.name << ": " << layoutcheck::nameOf(button);
            EXPECT_TRUE(texts.insert(layoutcheck::textOf(naming[0])).second) << way.name << ": " << k;
        }
    }
    EXPECT_EQ(pages, 2);
}

// The Edit page's ways to the layer's other pages are each named by one caption of their
// own that reads nowhere else in the window (not as the title of the group beside it),
// and a click where that caption names it opens its page.
TEST(ProductPartCaptions, EachWayFromTheLayerEditPageReadsOnceAndOpensItsPage)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    PartEditor* editor = showPartOne(s);
    ASSERT_NE(editor, nullptr);
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    const std::pair<int, std::int32_t> ways[] = {
        {LayerEditPane::kA1, LayerEditPane::kEnv},
        {LayerEditPane::kA2, LayerEditPane::kFilter},
        {LayerEditPane::kA3, LayerEditPane::kModMatrix},
        {LayerEditPane::kA4, LayerEditPane::kSynth},
    };
    for (int layer = 0; layer < 2; ++layer) {
        for (const auto& way : ways) {
            const int area = way.first;
            const std::int32_t opens = way.second;
            const std::string page = std::string(layer ? "Layer B" : "Layer A") + ", way " + std::to_string(area);
            ASSERT_TRUE(showLayerEditPage(s, editor, layer, page));
            LayerEditPane* pane = layerOf(editor, layer);
            ASSERT_NE(pane, nullptr);
            const kit::View* link = pane->area(area);
            ASSERT_NE(link, nullptr) << page;
            ASSERT_TRUE(GOPane::isShownInFrame(link)) << page;
            const layoutcheck::Walk w = walkOf(window, editor);
            const auto naming = captionsNaming(w, link);
            ASSERT_EQ(naming.size(), 1u) << page << ": " << layoutcheck::nameOf(link);
            const std::string caption = layoutcheck::textOf(naming[0]);
            int reads = 0;
            for (const kit::View* t : w.texts)
                if (layoutcheck::textOf(t) == caption)
                    ++reads;
            EXPECT_EQ(reads, 1) << page << ": \"" << caption << "\" reads " << reads << " times";
            LayerEditPage* edit = pane->layerEditPage();
            for (int k = 0; k < LayerEditPage::kSectionCount; ++k)
                EXPECT_NE(caption, edit->sectionRegion(k).title) << page;
            // Drawn as a button, not a bare place on the page: its frame stands out.
            EXPECT_GE(layoutcheck::inkContrast(s.frame(), link), 2.0) << page << ": \"" << caption << "\" shows nothing";
            const kit::Point at = producteditor::centreInWindow(link);
            s.driver->click(at.x, at.y);
            s.idle(1);
            EXPECT_TRUE(brastel::test::eventually([&] { return editor->layerTab(layer) == opens; },
                                                  [&] { s.idle(1); }))
                << page << ": \"" << caption << "\" opens " << editor->layerTab(layer);
        }
    }
}

// The Mod Matrix page names its rows by the column headings alone: no text but the
// column's heading names any of a row's controls (no caption of a row's own), and each
// control's column heading names it.
TEST(ProductPartCaptions, TheModulationMatrixRowsAreNamedByTheirColumnHeadingsAlone)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    PartEditor* editor = showPartOne(s);
    ASSERT_NE(editor, nullptr);
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    LayerModMatrixPane* pane = showModMatrixPage(s, editor);
    ASSERT_NE(pane, nullptr);
    const layoutcheck::Walk w = walkOf(window, editor);
    const int first = LayerModMatrixPane::kRowsPerPage * pane->getCurrentPage();
    int checked = 0;
    for (int k = first; k < first + LayerModMatrixPane::kRowsPerPage; ++k) {
        const std::pair<const kit::View*, const char*> row[] = {
            {pane->smoothingSlider(k), "Smooth"}, {pane->muteToggle(k), "Mute"},  {pane->invertToggle(k), "Invert"},
            {pane->depthSlider(k), "Depth"},      {pane->valueSlider(k), "Value"},
        };
        for (const auto& [control, heading] : row) {
            ASSERT_NE(control, nullptr);
            ASSERT_TRUE(GOPane::isShownInFrame(control)) << k;
            // Only the heading, over the first row, lies beside a row control.
            for (const kit::View* label : captionsNaming(w, control))
                EXPECT_EQ(layoutcheck::textOf(label), heading) << "row " << k + 1 << ": " << layoutcheck::nameOf(label);
            // The heading above the column names it.
            const kit::View* named = nullptr;
            for (const auto& [label, parent] : w.labels)
                if (layoutcheck::textOf(label) == heading && w.headsColumnOf(label, control))
                    named = label;
            EXPECT_NE(named, nullptr) << "row " << k + 1 << ": " << heading;
            EXPECT_TRUE(w.captioned(control)) << "row " << k + 1 << ": " << heading;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 5 * LayerModMatrixPane::kRowsPerPage);
}

} // namespace partlayout

namespace partlayout {

// The names the manifest gives the states of a strip of kind "segments" (after the
// states' widths), or none.
std::vector<std::string> stateNamesOf(int id)
{
    std::ifstream in(brastel::test::sourcePath("tools/bitmaps/manifest"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line.substr(0, line.find('#')));
        int found = 0, w = 0, h = 0, n = 0;
        std::string kind, rest;
        std::string widths;
        if (!(f >> found >> w >> h >> n >> kind >> widths) || found != id || kind != "segments")
            continue;
        std::getline(f, rest);
        std::vector<std::string> out;
        std::istringstream parts(rest);
        std::string name;
        while (std::getline(parts, name, '|')) {
            const size_t first = name.find_first_not_of(" \t"), last = name.find_last_not_of(" \t");
            out.push_back(first == std::string::npos ? std::string() : name.substr(first, last - first + 1));
        }
        return out;
    }
    return {};
}

// The Mod Matrix page's switch between its pages of rows reads which rows it shows: one
// segment a page, each named by the rows of its page ("1-12" for the first twelve), and
// a click on a segment shows the rows it names.
TEST(ProductPartCaptions, TheModulationMatrixRowsSwitchNamesTheRowsEachOfItsStatesShows)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    PartEditor* editor = showPartOne(s);
    ASSERT_NE(editor, nullptr);
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    LayerModMatrixPane* pane = showModMatrixPage(s, editor);
    ASSERT_NE(pane, nullptr);
    StripSwitch* rows = pane->pageSwitch();
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(rows->getBackground(), nullptr);
    const layoutcheck::Walk w = walkOf(window, editor);
    EXPECT_NE(std::find(w.namedViews.begin(), w.namedViews.end(), rows), w.namedViews.end())
        << "the switch's art does not name its states";
    const std::vector<std::string> names = stateNamesOf(rows->getBackground()->getResourceId());
    ASSERT_EQ(names.size(), size_t(LayerModMatrixPane::kPages));
    for (int page = 0; page < LayerModMatrixPane::kPages; ++page) {
        const std::string expected = std::to_string(LayerModMatrixPane::kRowsPerPage * page + 1) + "-" +
                                     std::to_string(LayerModMatrixPane::kRowsPerPage * (page + 1));
        EXPECT_EQ(names[size_t(page)], expected) << page;
    }
    // A click on each segment shows the rows it names, the last page first.
    for (int page = LayerModMatrixPane::kPages - 1; page >= 0; --page) {
        const kit::Point p = stateCentre(rows, page, LayerModMatrixPane::kPages);
        s.driver->click(p.x, p.y);
        ASSERT_TRUE(brastel::test::eventually([&] { return pane->getCurrentPage() == page; }, [&] { s.idle(1); }))
            << page;
        EXPECT_TRUE(GOPane::isShownInFrame(pane->depthSlider(LayerModMatrixPane::kRowsPerPage * page))) << page;
    }
}

} // namespace partlayout

namespace partlayout {

// Captions that read twice on a page on purpose: the same control of each layer side by
// side in the layer pages' common strip (each under its layer's letter), the filter's
// two invert switches (under the knob each inverts), and the preset steppers of each
// effects slot, beside their own slot; the source's section lamps, each "On" beside its
// section's name (FM, Ring, WS).
const std::set<std::string> kRepeatedOnPurpose = {"Level", "Layer On/Off", "Invert", "Previous", "Next", "On"};

// Whether a control's drawn text is a value, not a name: a bare number ("2", "-7 db",
// "+24", "1/1") says how much but not of what, a named menu's choice what is chosen.
bool showsOnlyAValue(const kit::View* v)
{
    // A menu of no text style or colour draws none.
    auto* d = dynamic_cast<const kit::ParamDisplay*>(v);
    if (!d || (d->getStyle() & kit::kNoTextStyle) || d->getFontColor().isNoColor())
        return false;
    const std::string t = layoutcheck::textOf(v);
    const size_t first = t.find_first_not_of(' ');
    if (first == std::string::npos)
        return false;
    const char c = t[first];
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.')
        return true;
    // A menu its pane names shows a choice ("Chord"), not what it chooses.
    auto* menu = dynamic_cast<const PopupMenu*>(v);
    const std::string name = controlnames::nameOf(v);
    return menu && !menu->getFixedLabel() && !name.empty() && name != t;
}

// On every page of part 1 and its layers: each text beside the part's controls names at
// most one of them (a caption or a column's heading, never two menus at once), no
// control is named by a text that names a control of another kind of the same text
// twice ("Glide" under three toggles, "Action" twice), and a menu showing only a number
// has a caption that says what the number is.
TEST(ProductPartCaptions, OnEveryPageEachCaptionNamesOneControlAndEveryBareNumberIsCaptioned)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    int pages = 0;
    std::vector<std::string> faults;
    // The part's pages start where its tab in the top strip shows it.
    everyWalkedPage(s, [&](const std::string& name, PartEditor* editor) {
        ++pages;
        const layoutcheck::Walk w = walkOf(window, editor);
        std::vector<const kit::View*> controls;
        shownClickables(editor, controls);
        // The part's own controls, not its browsers'.
        std::set<std::string> browser;
        layoutcheck::shownBrowserNames(editor, browser);
        controls.erase(std::remove_if(controls.begin(), controls.end(),
                                      [&](const kit::View* c) { return browser.count(layoutcheck::nameOf(c)) > 0; }),
                       controls.end());
        // A text names a control beside it, or heads the column of a control that has no
        // caption of its own.
        auto names = [&](const kit::View* label, const kit::View* c) {
            const auto naming = captionsNaming(w, c);
            return std::find(naming.begin(), naming.end(), label) != naming.end() ||
                   (naming.empty() && label->getParentView() == c->getParentView() && w.headsColumnOf(label, c));
        };
        // Each text the part placed names one control at most.
        for (const kit::View* label : editor->placedCaptions()) {
            if (!label->isVisible() || !GOPane::isShownInFrame(label))
                continue;
            std::vector<std::string> named;
            for (const kit::View* c : controls)
                if (names(label, c))
                    named.push_back(layoutcheck::nameOf(c));
            if (named.size() > 1)
                faults.push_back(name + ": \"" + layoutcheck::textOf(label) + "\" names " +
                                 ::testing::PrintToString(named));
        }
        // A caption the part placed reads once on its page: two controls of one name
        // leave a musician guessing which is which.
        std::map<std::string, int> reads;
        for (const kit::View* label : editor->placedCaptions())
            if (label->isVisible() && GOPane::isShownInFrame(label))
                for (const kit::View* c : controls)
                    if (names(label, c)) {
                        ++reads[layoutcheck::textOf(label)];
                        break;
                    }
        for (const auto& [text, count] : reads)
            if (count > 1 && kRepeatedOnPurpose.count(text) == 0)
                faults.push_back(name + ": \"" + text + "\" names " + std::to_string(count) + " controls");
        // A bare number, or a named menu's choice, has its caption.
        for (const kit::View* c : controls) {
            if (!showsOnlyAValue(c))
                continue;
            bool named = false;
            for (const auto& [label, pane] : w.labels)
                named = named || names(label, c);
            for (const auto& [stepper, menu] : w.captionedBy)
                named = named || (stepper == c && !showsOnlyAValue(menu));
            if (!named)
                faults.push_back(name + ": " + layoutcheck::nameOf(c) + " shows \"" + layoutcheck::textOf(c) +
                                 "\" without a caption");
        }
    });
    EXPECT_GE(pages, 40);
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

} // namespace partlayout

namespace partlayout {

// Shows a part's Main page by a click on its tab: the part's settings pane once shown.
PartSettingsPane* showMainPage(producteditor::Session& s, PartEditor* editor)
{
    const kit::Point tab = stateCentre(editor->tabStrip(), 1, 6);
    s.driver->click(tab.x, tab.y);
    if (!brastel::test::eventually([&] { return editor->getCurrentPage() == PartEditor::kMainPage; },
                                   [&] { s.idle(1); }))
        return nullptr;
    s.idle(1);
    return dynamic_cast<PartSettingsPane*>(editor->partSettingsPane());
}

// What the engine's value of a Main page menu's parameter means to a musician: the text
// the engine's own display of the value gives ("2 notes"), read to its number where the
// menu shows the number alone; where the engine displays only the stored number, the
// choice that number stands for in the parameter's own encoding (a choice's step, the
// gain's level step around 0 db), as the menu lists it.
std::string engineMeaning(producteditor::Session& s, const char* name, kit::Control* menu)
{
    char display[128] = {0};
    s.master->getParameterDisplay(menu->getTag(), display, sizeof display, SynthEngine::kCurrentValue);
    const std::string shown = display;
    if (std::string(name) == "Voices") {
        // The engine counts the voices in notes, as many as its voice pool holds at most
        // (a patch's 1.0 reads as "100051 notes"): the menu's last entry says the most.
        const size_t unit = shown.find(" notes");
        if (unit == std::string::npos || unit == 0)
            return "engine shows \"" + shown + "\"";
        const long notes = std::atol(shown.substr(0, unit).c_str());
        return std::to_string(std::min<long>(notes, static_cast<PopupMenu*>(menu)->countEntries()));
    }
    const float value = s.master->getParameter(menu->getTag());
    const std::int32_t entry =
        std::string(name) == "Gain" ? gainToLevelStep(value) + 24 : parameterValueToIndex(value);
    SimpleString text;
    if (!static_cast<PopupMenu*>(menu)->getEntryText(entry, text, true))
        return "no entry " + std::to_string(entry) + " for the engine's " + shown;
    return text.text();
}

std::string trimmedText(const std::string& t)
{
    const size_t first = t.find_first_not_of(' '), last = t.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : t.substr(first, last - first + 1);
}

// Each menu of the Main page of part 1 (its patch from the factory default multi) and of
// part 8 (an empty part first shown long after the editor opened) reads what its engine
// holds: the choice it shows means the engine's value of its parameter.
TEST(ProductPartValues, EachMainPageMenuOfPartsOneAndEightReadsWhatItsEngineValueMeans)
{
    PartEditorInstalled installed;
    // Part 1 holds the factory default multi's patch whatever ran before in this process:
    // a new instance loads the user's default multi, which the data folder of the whole
    // test program keeps between tests.
    ASSERT_TRUE(producteditor::freshInstall());
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.idleUntilLoaded());
    std::map<int, std::string> voices;
    for (int part : kWalkedParts) {
        PartEditor* editor = showPart(s, part);
        ASSERT_NE(editor, nullptr) << part;
        PartSettingsPane* main = showMainPage(s, editor);
        ASSERT_NE(main, nullptr) << part;
        const std::pair<const char*, kit::Control*> menus[] = {
            {"Voices", main->polyphonyMenu()},   {"Octave", main->octaveMenu()},
            {"Bend Down", main->bendDownMenu()}, {"Bend Up", main->bendUpMenu()},
            {"Gain", main->gainMenu()},          {"Time Scale", main->timeScaleMenu()},
        };
        for (const auto& named : menus) {
            const char* name = named.first;
            kit::Control* menu = named.second;
            ASSERT_NE(menu, nullptr) << name;
            const std::string where = partPrefix(part) + name;
            EXPECT_TRUE(GOPane::isShownInFrame(menu)) << where;
            auto shown = [&] { return trimmedText(static_cast<kit::ParamDisplay*>(menu)->displayText()); };
            // A patch read the engine finishes meanwhile reaches the pane with the
            // refresh its end reports: the menu reads the engine's value once it has.
            EXPECT_TRUE(brastel::test::eventually([&] { return shown() == trimmedText(engineMeaning(s, name, menu)); },
                                                  [&] { s.idle(1); }))
                << where << " reads \"" << shown() << "\", the engine's value means \""
                << engineMeaning(s, name, menu) << "\"";
            EXPECT_FALSE(shown().empty()) << where << " reads nothing";
            if (std::string(name) == "Voices")
                voices[part] = shown();
        }
    }
    // Part 1's patch is not the empty part's: the menus were compared on values that differ.
    EXPECT_NE(voices[0], voices[7]);
}

// The Main page's menus that show their choice (the tuning's "Equal Temperament", the
// time scale's "Normal") are named by a caption of their own on every part.
TEST(ProductPartCaptions, TheMainPagesTuningAndTimeScaleMenusHaveTheirCaptions)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    for (int part : kWalkedParts) {
        PartEditor* editor = showPart(s, part);
        ASSERT_NE(editor, nullptr) << part;
        PartSettingsPane* main = showMainPage(s, editor);
        ASSERT_NE(main, nullptr) << part;
        const layoutcheck::Walk w = walkOf(window, editor);
        const std::pair<const kit::View*, const char*> expected[] = {
            {main->tuningMenu(), "Tuning"},
            {main->timeScaleMenu(), "Time Scale"},
        };
        for (const auto& [menu, caption] : expected) {
            ASSERT_NE(menu, nullptr) << caption;
            const auto naming = captionsNaming(w, menu);
            ASSERT_EQ(naming.size(), 1u) << partPrefix(part) << caption;
            EXPECT_EQ(layoutcheck::textOf(naming[0]), caption) << partPrefix(part) << caption;
        }
    }
}

} // namespace partlayout

namespace partlayout {

void shownSteppedMenus(kit::View* v, std::vector<SteppedPopupMenu*>& out)
{
    if (!v->isVisible())
        return;
    if (auto* menu = dynamic_cast<SteppedPopupMenu*>(v); menu && menu->getStepper())
        out.push_back(menu);
    if (auto* c = dynamic_cast<kit::Container*>(v))
        for (kit::View* child : c->getChildren())
            shownSteppedMenus(child, out);
}

// A stepped menu's stepper lies over its right end: each choice the menu can show, drawn
// centred in the menu, ends left of the stepper, so that "-24 db" reads whole.
TEST(ProductPartLayoutCheck, EveryChoiceOfAPartPagesSteppedMenuReadsWholeLeftOfItsStepper)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    std::vector<std::string> faults;
    int menus = 0;
    everyWalkedPage(s, [&](const std::string& name, PartEditor* editor) {
        std::vector<SteppedPopupMenu*> shown;
        shownSteppedMenus(editor, shown);
        for (SteppedPopupMenu* menu : shown) {
            if (!GOPane::isShownInFrame(menu) || menu->getFontColor().isNoColor() ||
                (menu->getStyle() & kit::kNoTextStyle) || !menu->getFont())
                continue;
            double stepperLeft = 1e9;
            StepperControl* stepper = menu->getStepper();
            for (int k = 0; k < stepper->controlCount(); ++k)
                if (const kit::View* v = stepper->controlAt(k); v && v->isVisible())
                    stepperLeft = std::min(stepperLeft, v->frameRect().left);
            if (stepperLeft > 1e8)
                continue;
            ++menus;
            kit::DrawContext measure(4, 4);
            measure.setFont(menu->getFont());
            const kit::Rect r = menu->frameRect();
            std::vector<std::string> texts = {menu->displayText()};
            for (std::int32_t k = 0; k < menu->countEntries(); ++k) {
                SimpleString entry;
                if (menu->getEntryText(k, entry, true))
                    texts.push_back(entry.text());
            }
            for (const std::string& text : texts) {
                const double end = (r.left + r.right + measure.getStringWidth(text.c_str())) / 2;
                if (end > stepperLeft + 0.5)
                    faults.push_back(name + ": " + layoutcheck::nameOf(menu) + " \"" + text + "\" ends at " +
                                     std::to_string(int(end)) + ", its stepper starts at " +
                                     std::to_string(int(stepperLeft)));
            }
        }
    });
    EXPECT_GT(menus, 0);
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

} // namespace partlayout

namespace partlayout {

// The pictures a page shows (an image of its own, taking no click), in the window.
void shownPictures(const kit::View* v, std::vector<const kit::View*>& out)
{
    if (!v->isVisible() || std::string(v->getTypeName()).find("Browser") != std::string::npos)
        return;
    if (auto* image = dynamic_cast<const ImageControl*>(v);
        image && image->getBitmap() && image->getBitmap()->getWidth() > 0 && !layoutcheck::clickable(v))
        out.push_back(v);
    if (auto* c = dynamic_cast<const kit::Container*>(v))
        for (const kit::View* child : c->getChildren())
            shownPictures(child, out);
}

// No caption the part placed lies across the edge of a picture of its page (the Ring
// page's frame among them): a caption with a picture's line through it cannot be read.
TEST(ProductPartLayoutCheck, NoCaptionOfAPartPageCrossesTheEdgeOfAPictureOfItsPage)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    std::vector<std::string> faults;
    int pictures = 0;
    everyWalkedPage(s, [&](const std::string& name, PartEditor* editor) {
        std::vector<const kit::View*> shown;
        shownPictures(editor, shown);
        for (const kit::View* picture : shown) {
            if (!GOPane::isShownInFrame(picture))
                continue;
            ++pictures;
            const kit::Rect p = picture->frameRect();
            for (const kit::View* caption : editor->placedCaptions()) {
                if (!caption->isVisible() || !GOPane::isShownInFrame(caption))
                    continue;
                const kit::Rect c = caption->frameRect();
                // One inside a picture reads on it as on a backdrop; one across its edge
                // has the edge's line through its letters.
                if (std::min(c.right, p.right) > std::max(c.left, p.left) &&
                    std::min(c.bottom, p.bottom) > std::max(c.top, p.top) && !layoutcheck::inside(c, p))
                    faults.push_back(name + ": \"" + layoutcheck::textOf(caption) + "\" over " +
                                     layoutcheck::nameOf(picture));
            }
        }
    });
    EXPECT_GT(pictures, 0);
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

} // namespace partlayout

namespace partlayout {

// The contrast (1 to 21) between the colour most of a rectangle of the X server's picture
// of a window shows and the one furthest from it: a text drawn there reads at about 3
// or more, a blank place gives 1.
double shownInkContrast(Display* display, Window window, const kit::Rect& r)
{
    XSync(display, False);
    XImage* image = XGetImage(display, window, int(r.left), int(r.top), unsigned(r.width()), unsigned(r.height()),
                              AllPlanes, ZPixmap);
    if (!image)
        return 1;
    auto luminance = [](unsigned long pixel) {
        const auto channel = [](unsigned long v) {
            const double x = double(v & 0xff) / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(pixel >> 16) + 0.7152 * channel(pixel >> 8) + 0.0722 * channel(pixel);
    };
    std::map<double, int> counts;
    for (int y = 0; y < int(r.height()); ++y)
        for (int x = 0; x < int(r.width()); ++x)
            ++counts[luminance(XGetPixel(image, x, y))];
    XDestroyImage(image);
    double face = 0, ink = 0;
    int most = -1;
    for (const auto& [l, n] : counts)
        if (n > most) {
            most = n;
            face = l;
        }
    ink = face;
    for (const auto& entry : counts)
        if (std::abs(entry.first - face) > std::abs(ink - face))
            ink = entry.first;
    return (std::max(face, ink) + 0.05) / (std::min(face, ink) + 0.05);
}

// The Custom page of a part no patch has reached says, as the page of a patch without
// custom controls does, that there are none: the X server shows the line drawn on the
// page, clear of every other text, where a musician clicking the part's "Custom" tab
// would otherwise meet a blank page.
TEST(ProductPartCustomPage, AnEmptyPartsCustomPageSaysOnScreenThatItHasNoCustomControls)
{
    if (!xvfbtest::underXvfb()) {
        xvfbtest::rerunUnderXvfb();
        return;
    }
    ASSERT_TRUE(brastel::test::haveTool("xdotool"));
    PartEditorInstalled installed;
    CustomPagesInstalled custom;
    producteditor::EditorOnScreen screen;
    ASSERT_TRUE(screen.open());
    producteditor::Session& s = screen.s;
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    // Part 8, never loaded, by its state of the window's page strip.
    ASSERT_TRUE(screen.clickUntil(kit::Point(kX + 245 + 33 * 7 + 16, 55), [&] {
        auto* e = dynamic_cast<PartEditor*>(window->getPartPane(7));
        return e && e->isVisible() && window->shownMainPage() == 7;
    }));
    auto* editor = dynamic_cast<PartEditor*>(window->getPartPane(7));
    ASSERT_NE(editor, nullptr);
    // Its Main page first, then the Custom tab, as a musician comes back to it.
    ASSERT_TRUE(screen.clickUntil(stateCentre(editor->tabStrip(), 1, 6),
                                  [&] { return editor->getCurrentPage() == PartEditor::kMainPage; }));
    ASSERT_TRUE(screen.clickUntil(stateCentre(editor->tabStrip(), 0, 6),
                                  [&] { return editor->getCurrentPage() == PartEditor::kCustomPage; }));
    auto* pane = dynamic_cast<CustomControlPane*>(editor->customPane());
    ASSERT_NE(pane, nullptr);
    const TextLabel* notice = pane->noControlsLabel();
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(brastel::test::eventually([&] { return GOPane::isShownInFrame(const_cast<TextLabel*>(notice)); },
                                          [&] { s.idle(1); }));
    EXPECT_STREQ(notice->text(), CustomControlPane::kNoControlsText);
    // Inside the part's area, below the window's top strip and the part's tabs.
    const kit::Rect r = notice->frameRect();
    EXPECT_GE(r.top, editor->tabStrip()->frameRect().bottom);
    EXPECT_LE(r.right, s.frame()->frameRect().right);
    // Drawn: the X server shows the line's ink on the page, once it shows the page drawn.
    const kit::Rect ink = layoutcheck::drawnTextBox(notice);
    ASSERT_GT(ink.width(), 0);
    double contrast = 1;
    EXPECT_TRUE(brastel::test::eventually(
        [&] { return (contrast = shownInkContrast(screen.host.display, screen.editor, ink)) >= 3; },
        [&] { s.idle(1); }))
        << contrast;
    // Clear of every other text of the window.
    std::vector<layoutcheck::Fault> touching;
    for (const layoutcheck::Fault& f : layoutcheck::touchingTexts(s.frame(), editor))
        if (f.view.find(CustomControlPane::kNoControlsText) != std::string::npos)
            touching.push_back(f);
    EXPECT_TRUE(touching.empty()) << layoutcheck::describe("Part 8: Custom", touching);
}

} // namespace partlayout
