// Every control of the product's window does what it shows, on the product's own
// plug-in started by the test host with its editor open: a walk over every page
// clicks each clickable view at its place and lists those whose click changes
// nothing a musician could notice (no engine value, page, menu, panel or pixel).
// Beside the walk, what used to be dead: the previous and next multi buttons load
// the neighbouring multi of the browser's list, a part's layer switches take a
// layer's sound out of the render (numpy), a part pane's mute and solo act on the
// part's output and follow the mixer's, the Live page's browse icons and the Stack
// bar menu open the part's browser and its back button returns to the multi page,
// and a full refresh tells the part's routing listeners of its routings again.
#include "BitmapButtons.h"
#include "BrowserPanels.h"
#include "StyledLabels.h"
#include "CompositeControl.h"
#include "EffectsRackPane.h"
#include "FilmKnob.h"
#include "Slider.h"
#include "LabelledComposites.h"
#include "LivePane.h"
#include "LiveStackPane.h"
#include "MainPageSwitcher.h"
#include "LivePartListView.h"
#include "MixerPane.h"
#include "ModalResponder.h"
#include "MultiBrowserPane.h"
#include "MuteSoloButtons.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PartEditorInterface.h"
#include "PatchBrowserPane.h"
#include "PopupMenu.h"
#include "ProductBrowserRows.h"
#include "ProductSoundSupport.h"
#include "ImageControl.h"
#include "ListPane.h"
#include "StackPane.h"
#include "SteppersAndContextMenus.h"
#include "SynthEngine.h"
#include "TextLabel.h"
#include "VexoEngine.h"

#include <cairo.h>
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace productcontrolswalk {

using producteditor::Session;

// A click at a place of the frame, where the window shows it (its magnification
// and the narrow window's shift applied).
std::int32_t clickAt(Session& s, const kit::Point& p, std::int32_t buttons = kit::kLButton)
{
    const kit::Point w = s.frame()->frameToWindow(p);
    return s.driver->click(w.x, w.y, buttons);
}

void dragFrom(Session& s, const kit::Point& from, double dx, double dy)
{
    const kit::Point a = s.frame()->frameToWindow(from);
    const kit::Point b = s.frame()->frameToWindow(kit::Point(from.x + dx, from.y + dy));
    s.driver->drag(a.x, a.y, b.x, b.y, 6);
}

kit::Point areaCentre(const kit::View* view)
{
    const kit::Rect r = view->getMouseableArea();
    return view->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

// ---------------------------------------------------------------------------
// What a click may change

// The frame's surface as the last idle left it, reduced to one number. Hashed by the
// standard library's own (optimised) byte hash: a byte loop in this unoptimised,
// instrumented test code, or a copy of the surface, cost more than the clicks.
std::uint64_t surfaceHash(Session& s)
{
    kit::DrawContext* context = s.frame()->getBackingContext();
    cairo_surface_t* surface = context->surface();
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const std::size_t bytes = std::size_t(cairo_image_surface_get_stride(surface)) *
                              std::size_t(cairo_image_surface_get_height(surface));
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(data), bytes));
}

struct Observed {
    std::vector<float> values;
    std::vector<int> pages;
    std::size_t requests = 0;
    std::uint64_t pixels = 0;
};

// Every master and part parameter, the pages shown (main page, multi sub-page, each
// built part pane's page and layer tabs), the menus, panels and file choosers asked,
// and the drawn window.
Observed observe(Session& s, ProductMasterPane* window, const kit::ScriptedResponder& user)
{
    Observed o;
    const int count = DadudOzuduv::kFirstPartParameter + DadudOzuduv::kPartParameterCount * s.master->getPartCount();
    // Sized once and filled in place: a push per value, unoptimised and instrumented,
    // cost a quarter of the reads.
    o.values.resize(std::size_t(count));
    float* values = o.values.data();
    for (int i = 0; i < count; ++i)
        values[i] = s.master->getParameter(i);
    o.pages.push_back(window->pageSwitcher()->getCurrentPage());
    o.pages.push_back(window->multiPage()->getCurrentPage());
    for (int p = 0; p < ProductMasterPane::kParts; ++p)
        if (PartEditorInterface* pane = window->getPartPane(p)) {
            o.pages.push_back(pane->currentPartPage());
            o.pages.push_back(pane->layerTab(0));
            o.pages.push_back(pane->layerTab(1));
        }
    if (LiveStackPane* live = window->liveStackPane())
        o.pages.push_back(live->livePane()->getCurrentPage());
    o.requests = user.requests().size();
    o.pixels = surfaceHash(s);
    return o;
}

bool changed(const Observed& a, const Observed& b, std::string& what)
{
    if (a.values != b.values)
        what = "value";
    else if (a.pages != b.pages)
        what = "page";
    else if (a.requests != b.requests)
        what = "menu or panel";
    else if (a.pixels != b.pixels)
        what = "pixels";
    else
        return false;
    return true;
}

// ---------------------------------------------------------------------------
// Where a click goes

// The view a mouse down at p (frame coordinates) reaches first: the topmost
// visible, mouse-enabled view hit, inside panes the topmost child hit.
kit::View* viewAt(kit::Container* container, const kit::Point& p)
{
    const auto& children = container->getChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        kit::View* child = *it;
        const kit::Point at = child->frameToLocal(p);
        if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(at))
            continue;
        // A pane whose views the point misses lets the click go on to what lies below.
        if (auto* inner = dynamic_cast<kit::Container*>(child)) {
            if (kit::View* deeper = viewAt(inner, p))
                return deeper;
            continue;
        }
        return child;
    }
    return nullptr;
}

void collectControls(kit::Container* container, std::vector<kit::Control*>& out)
{
    for (kit::View* child : container->getChildren()) {
        if (!child->isVisible())
            continue;
        if (auto* inner = dynamic_cast<kit::Container*>(child)) {
            collectControls(inner, out);
            continue;
        }
        auto* control = dynamic_cast<kit::Control*>(child);
        if (!control || !control->getMouseEnabled() || control->getMouseableArea().width() <= 0 ||
            control->getMouseableArea().height() <= 0)
            continue;
        out.push_back(control);
    }
}

// Where a drag grips the control: a slider's handle (the composite's own slider for
// a captioned one), else the given point.
kit::Point handleCentre(kit::Control* control, const kit::Point& otherwise)
{
    kit::Control* inner = control;
    if (auto* composite = dynamic_cast<CompositeControl*>(control))
        if (composite->getValueControl())
            inner = composite->getValueControl();
    auto* slider = dynamic_cast<kit::Slider*>(inner);
    if (!slider)
        return otherwise;
    const kit::Rect h = slider->handleRect();
    return slider->localToFrame(kit::Point((h.left + h.right) / 2, (h.top + h.bottom) / 2));
}

std::string describe(const std::string& page, kit::Control* control)
{
    std::ostringstream out;
    const kit::Point c = areaCentre(control);
    out << page << ": " << control->getTypeName() << " tag " << control->getTag() << " at " << int(c.x) << ","
        << int(c.y);
    if (auto* label = dynamic_cast<TextLabel*>(control))
        if (label->text() && *label->text())
            out << " \"" << label->text() << "\"";
    return out.str();
}

bool hasNumpy() { return brastel::test::runCommand(brastel::test::systemPython() + " -c 'import numpy'") == 0; }

// Three multis the product's master writes into the user library "Stepped", each
// with part 1 named after it.
bool writeSteppedMultis(const std::vector<std::string>& names)
{
    Session writer;
    if (!writer.open())
        return false;
    SimpleString data;
    writer.master->getDataFolder(data);
    const std::string folder = std::string(data.text()) + "/Settings Library/Multis/Stepped";
    brastel::test::runCommand("rm -rf '" + folder + "'");
    brastel::test::makeFolders(folder);
    auto* part = dynamic_cast<VexoEngine*>(writer.master->getPartEngine(0));
    if (!part)
        return false;
    for (const std::string& name : names) {
        part->currentPatch().setName((name + " Lead").c_str());
        if (!writer.master->saveMulti((folder + "/" + name + ".mlt_brs").c_str(), nullptr, 0))
            return false;
    }
    return true;
}

void waitForMultiLoad(Session& s, MultiBrowserPane* browser)
{
    brastel::test::eventually([&] { return !browser->loadQueued(); }, [&] { s.idle(1); });
    ASSERT_FALSE(browser->loadQueued());
    s.idle(2);
}

// The multi browser's list narrowed to a library, chosen in its first column's
// menu where the user libraries lie in the "User Directories" submenu.
void chooseMultiLibrary(Session& s, ProductMasterPane* window, kit::ScriptedResponder& user, const char* library)
{
    window->showMainPage(ProductMasterPane::kMultiBrowserPage);
    s.idle(2);
    MultiBrowserPane* browser = window->multiBrowser();
    ASSERT_NE(browser, nullptr);
    auto* directory = dynamic_cast<PopupMenu*>(browser->levelColumn(0));
    ASSERT_NE(directory, nullptr);
    const int usersAt = directory->getNbEntries() - 1;
    const kit::OptionMenu* users = directory->getEntry(usersAt)->getSubmenu();
    ASSERT_NE(users, nullptr);
    int chosen = -1;
    for (int j = 0; j < users->getNbEntries(); ++j)
        if (users->getEntry(j)->getTitle() == library)
            chosen = j;
    ASSERT_GE(chosen, 0);
    user.queueMenuEntry(usersAt);
    user.queueMenuEntry(chosen);
    clickAt(s, areaCentre(directory));
    s.idle(1);
}

// An installed product with the library "Stepped" of the musician's multis, which
// the multi browser lists and shows: the previous and next buttons have neighbours
// to step to. Questions go to `user`.
struct SteppedMultisSession {
    PartEditorInstalled installed;
    kit::ScriptedResponder user;
    std::unique_ptr<producteditor::ResponderScope> scope;
    Session s;
    ProductMasterPane* window = nullptr;

    void open()
    {
        ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE));
        ASSERT_TRUE(writeSteppedMultis({"Dawn", "Noon", "Dusk"}));
        DadudOzuduv::releaseSearchIndexes();
        kit::connectPlatformPanels();
        scope = std::make_unique<producteditor::ResponderScope>(&user);
        ASSERT_TRUE(s.open());
        window = dynamic_cast<ProductMasterPane*>(s.window());
        ASSERT_NE(window, nullptr);
        ASSERT_NO_FATAL_FAILURE(chooseMultiLibrary(s, window, user, "Stepped"));
    }
};

// Views whose click the walk finds changing nothing, with why. The kinds first: a
// plain text label shows text and takes no click; a scroll bar has nothing to move
// while its list fits; a click below a list's rows selects nothing.
bool inertKind(kit::Control* control)
{
    const std::string type = control->getTypeName();
    return type == "TextLabel" || type == "ScrollBar" || type == "TextList" || type == "WrappedTextList";
}

void collectViews(kit::Container* container, std::vector<kit::View*>& out)
{
    for (kit::View* child : container->getChildren()) {
        out.push_back(child);
        if (auto* inner = dynamic_cast<kit::Container*>(child))
            collectViews(inner, out);
    }
}

// Then views whose rule leaves a click without a job in the state the walk finds
// them, with the rule (the multi browser's, below). A stepped menu's arrow at the end of its menu it steps
// towards (menus whose wheel direction is not swapped): stepped menus do not wrap. An effect slot's preset arrows while the slot has no effect: they
// step the presets of the slot type's folder, and the empty type has none.
const char* inertByRule(Session& s, kit::Control* control)
{
    std::vector<kit::View*> views;
    collectViews(s.frame(), views);
    for (kit::View* view : views) {
        if (auto* menu = dynamic_cast<SteppedPopupMenu*>(view)) {
            StepperControl* stepper = menu->getStepper();
            if (!stepper)
                continue;
            for (int i = 0; i < stepper->controlCount(); ++i)
                if (stepper->controlAt(i) == control) {
                    // No choice on one side of the current entry: the menu stands at an end.
                    const int at = menu->getCurrent();
                    bool before = false, after = false;
                    for (int e = 0; e < menu->getNbEntries(); ++e)
                        if (const kit::MenuItem* item = menu->getEntry(e))
                            if (item->isChoosable()) {
                                before = before || e < at;
                                after = after || e > at;
                            }
                    // Of two buttons the upper steps back, the lower forward; a switch steps both ways.
                    const bool twoButtons = stepper->controlCount() == 2;
                    if ((twoButtons && i == 0 && !before) || (twoButtons && i == 1 && !after) ||
                        (!twoButtons && (!before || !after)))
                        return "a stepped menu's arrow at its menu's end: stepped menus do not wrap";
                }
        }
        // The multi browser's own "<" and ">": the browser's events step the item list
        // of every browser but the multi browser, whose selection the window's
        // previous and next multi buttons step (their own test).
        if (auto* multi = dynamic_cast<MultiBrowserPane*>(view))
            if (control == multi->previousButton() || control == multi->nextButton())
                return "the multi browser's own \"<\" and \">\": the browser steps the items of every browser but "
                       "the multi browser, which the window's previous and next multi buttons step";
        // A browser's shuffle switch only turns shuffling on: on already (the walk's
        // click in the same browser's compact column did it), a click leaves it so.
        if (auto* browser = dynamic_cast<BrowserPane*>(view))
            if (control == browser->shuffleToggle() && control->getValue() > 0.5f)
                return "the browsers' shuffle switch turns shuffling on and was on already";
        if (auto* rack = dynamic_cast<EffectsRackPane*>(view))
            for (int slot = 0; slot < 4; ++slot)
                for (int lower : {0, 1})
                    if (rack->presetButton(slot, lower) == control && rack->kindMenu(slot) &&
                        rack->kindMenu(slot)->currentType() == 0)
                        return "an empty effect slot's preset arrows: the empty type has no preset folder to step";
    }
    return nullptr;
}

// Then single views, by kind, tag and place (window units, centres of their areas).
struct KnownInert {
    const char* type;
    std::int32_t tag;
    int x, y;
    const char* why;
};
const KnownInert kKnownInert[] = {
    {"WhiteTextLabel", -1, 1032, 173, "the logo area on the part's browser page: the window stays there"},
    {"TriStateButton", 756 + 2507, 818, 146, "the part's effects bypass acts only while an effect is active"},
    {"PushButton", 364, 874, 84, "the part's patch stepper: the sandbox's patch list has no neighbour"},
    {"PushButton", 365, 874, 92, "the part's patch stepper: the sandbox's patch list has no neighbour"},
    {"MidiPatternDragView", -1, 1105, 542, "the arpeggiator's pattern is dragged out as a file, not clicked"},
    {"TextButton", -1, 694, 522, "the information page's bottom button: no rule of the window gives it a job"},
    {"ImageControl", -1, 570, 375,
     "the information page's background returns to the remembered page, which the walk's own click on the "
     "logo area made this page"},
    // Where the browsers and the layer panes give a click no job, or none that shows
    // in the sandbox.
    // The part's full browser and the multi browser's full view lie at the same place,
    // so one line stands for the view of both.
    {"WhiteTextLabel", -1, 27, 65, "the browsers' busy label: clicks on it are ignored"},
    {"ImageControl", -1, 855, 222,
     "the full browsers' item picture frame: no rule of the browser gives its click a job (it passes to the "
     "owner, which has none)"},
    {"ImageControl", -1, 243, 124, "the compact browsers' clear-search image: it clears the search, empty in the walk"},
    {"ToggleButton", -1, 998, 374,
     "the browser's rebuild-index switch: the rebuild runs, puts the switch back to 0 as it ends, and lists "
     "the sandbox's items as before"},
    {"ToggleButton", -1, 676, 98,
     "the multi browser's lock toggle shows the lock state, always on without a load-flags word; no rule gives "
     "its click a job"},
    {"StyledTextLabel", -1, 926, 375, "the part browser's \"<\": the sandbox's patch list has no neighbour"},
    {"StyledTextLabel", -1, 950, 375, "the part browser's \">\": the sandbox's patch list has no neighbour"},
    {"WaveformBundleSelector", 763, 717, 267,
     "layer A's waveform bundle selector: a preset menu over the product's bundle folders, none in the sandbox"},
    // The same selector under the tag it has in a window whose part pages no click has
    // touched yet (the walk's group that starts at this page finds it so).
    {"WaveformBundleSelector", 1185, 717, 267,
     "layer A's waveform bundle selector: a preset menu over the product's bundle folders, none in the sandbox"},
    {"WaveformBundleSelector", 1266, 414, 415,
     "layer B's waveform bundle selector: a preset menu over the product's bundle folders, none in the sandbox"},
    // Found by the walk and not wired here (their panes belong to the part editor
    // and the browsers): listed so that a new dead control fails the walk.
    {"TextButton", 3395, 1103, 490, "found: the arpeggiator page's button"},
    {"PushButton", 756 + 2651, 338, 186,
     "the arpeggiator's Reset: a momentary value (1 while pressed, 0 after) that restarts a running pattern; "
     "with no note held no pattern runs"},
    {"StyledTextLabel", -1, 547, 99,
     "found: the full browsers' \"...\": alone it opens the auto-play panel (its own test), in the walk's "
     "order on the part's browser page its click changes nothing"},
};

const KnownInert* knownInert(kit::Control* control)
{
    const kit::Point c = areaCentre(control);
    for (const KnownInert& k : kKnownInert)
        if (control->getTypeName() == std::string(k.type) && control->getTag() == k.tag &&
            std::abs(int(c.x) - k.x) <= 2 && std::abs(int(c.y) - k.y) <= 2)
            return &k;
    return nullptr;
}

// One page of the walk: its name and how the window is brought to it.
struct Page {
    std::string name;
    std::function<void()> show;
};

// ---------------------------------------------------------------------------
// The walk

// The walk goes over the pages in groups, each group in a window of its own, so that
// the groups can run side by side (a walk of every page in one window took minutes):
// the pages of a group are walked in the order the whole walk takes them, and each
// group must click at least four fifths of the views its pages had when the groups
// were made (fewer means views went missing from its pages; together the groups ask
// for well over the five hundred the walk asked for when it was one).
struct PageGroup {
    const char* name;
    int first, last; // indices into the walk's list of pages, last included
    int leastClicked;
};

// The walk's pages: the part's eleven pages (0-10), the multi page's Mixer, Effects,
// Live and Stack sub-pages (11-14), then the System, full multi browser, bitmap and
// information pages (15-18). Each group takes about the same time.
const PageGroup kPageGroups[] = {
    {"PartPages0And1", 0, 1, 95},
    {"PartPages2And3", 2, 3, 75},
    {"PartPages4To6", 4, 6, 155},
    {"PartPages7To10", 7, 10, 120},
    {"MultiMixer", 11, 11, 85},
    {"MultiEffectsAndLive", 12, 13, 90},
    {"MultiStackAndSystemPage", 14, 15, 65},
    {"MultiBrowserBitmapAndInformationPages", 16, 18, 55},
};

void PrintTo(const PageGroup& group, std::ostream* out) { *out << group.name; }

class ProductControlsWalkPages : public ::testing::TestWithParam<PageGroup> {};

INSTANTIATE_TEST_SUITE_P(Groups, ProductControlsWalkPages, ::testing::ValuesIn(kPageGroups),
                         [](const ::testing::TestParamInfo<PageGroup>& info) { return std::string(info.param.name); });

TEST_P(ProductControlsWalkPages, EveryClickableViewOfEveryPageChangesSomethingAMusicianNotices)
{
    const PageGroup& group = GetParam();
    SteppedMultisSession stepped;
    ASSERT_NO_FATAL_FAILURE(stepped.open());
    Session& s = stepped.s;
    kit::ScriptedResponder& user = stepped.user;
    ProductMasterPane* window = stepped.window;
    window->showMainPage(0);
    s.idle(2);
    PartEditorInterface* part = window->getPartPane(0);
    ASSERT_NE(part, nullptr);

    std::vector<Page> pages;
    for (int p = 0; p < PartEditorInterface::kPageCount; ++p)
        pages.push_back({"part 1, page " + std::to_string(p), [&, p] {
                             window->showMainPage(0);
                             window->getPartPane(0)->showPartPage(p);
                         }});
    static const char* const kSubPages[] = {"Mixer", "Effects", "Live", "Stack"};
    for (int k = 0; k < 4; ++k)
        pages.push_back({std::string("multi, ") + kSubPages[k], [&, k] {
                             window->showMainPage(ProductMasterPane::kMultiPage);
                             window->showMultiSubPage(k);
                         }});
    for (int p : {int(ProductMasterPane::kSettingsPage), int(ProductMasterPane::kMultiBrowserPage),
                  int(ProductMasterPane::kBitmapPage), int(ProductMasterPane::kInformationPage)})
        pages.push_back({"page " + std::to_string(p), [&, p] { window->showMainPage(p); }});

    // Knobs follow a straight drag, as the musician may set them to.
    const kit::KnobMode knobs = kit::knobMode();
    kit::setKnobMode(kit::KnobMode::Linear);
    std::vector<std::string> inert;
    std::set<std::string> listed;
    int walked = 0;
    ASSERT_EQ(pages.size(), 19u) << "the page groups number the walk's pages";
    for (int index = group.first; index <= group.last; ++index) {
        const Page& page = pages[std::size_t(index)];
        SCOPED_TRACE(page.name);
        const auto pageStart = std::chrono::steady_clock::now();
        const int walkedBefore = walked;
        page.show();
        s.idle(2);
        const std::vector<int> shown = observe(s, window, user).pages;
        std::vector<kit::Control*> controls;
        collectControls(s.frame(), controls);
        std::set<kit::Control*> seen;
        for (kit::Control* control : controls) {
            // The page again, as the musician left it, when a click before moved on.
            if (observe(s, window, user).pages != shown) {
                page.show();
                s.idle(1);
            }
            if (!GOPane::isShownInFrame(control) || !seen.insert(control).second)
                continue;
            const kit::Point at = areaCentre(control);
            kit::View* hit = viewAt(s.frame(), at);
            // A view under another one is the layout check's concern: the click goes
            // to the view on top, which the walk visits itself.
            if (hit != control)
                continue;
            // A multi the last click began loading lands before this click, not after.
            if (window->multiBrowser()->loadQueued())
                waitForMultiLoad(s, window->multiBrowser());
            const Observed before = observe(s, window, user);
            const std::string name = describe(page.name, control);
            const bool widthToggle = control == window->widthToggleControl();
            clickAt(s, at);
            s.idle(1);
            std::string what;
            ++walked;
            bool acted = changed(before, observe(s, window, user), what);
            // A click on a knob's or slider's handle, or on the state a strip shows,
            // leaves it as it was: the musician drags it, or clicks its first state.
            const kit::Rect area = control->getMouseableArea();
            const kit::Point corner = control->localToFrame(kit::Point(area.left + 2, area.top + 2));
            if (!acted && GOPane::isShownInFrame(control) && viewAt(s.frame(), corner) == control) {
                clickAt(s, corner);
                s.idle(1);
                acted = changed(before, observe(s, window, user), what);
            }
            if (!acted && GOPane::isShownInFrame(control) && viewAt(s.frame(), at) == control) {
                // A slider moves when its handle is dragged.
                const kit::Point from = handleCentre(control, at);
                dragFrom(s, from, 25, -30);
                s.idle(1);
                acted = changed(before, observe(s, window, user), what);
                // One at the end of its travel moves the other way only.
                if (!acted && GOPane::isShownInFrame(control)) {
                    dragFrom(s, handleCentre(control, at), -25, 30);
                    s.idle(1);
                    acted = changed(before, observe(s, window, user), what);
                }
            }
            // The narrow window shifts every place: the wide one comes back.
            if (widthToggle && window->widthToggleControl()->getValue() > 0.5f) {
                clickAt(s, areaCentre(control));
                s.idle(1);
            }
            if (acted || inertKind(control))
                continue;
            const char* rule = inertByRule(s, control);
            const KnownInert* known = rule ? nullptr : knownInert(control);
            // What a click starts may show only once its work ends (the top strip's
            // next multi loads in the background), and a switch clicked twice above
            // is back where it was even when its first click's drawing came late: a
            // control no rule explains gets one more plain click, and is inert only
            // when nothing changes for as long as a loaded machine needs.
            if (!rule && !known && GOPane::isShownInFrame(control) && viewAt(s.frame(), at) == control) {
                clickAt(s, at);
                s.idle(1);
            }
            if (!rule && !known &&
                brastel::test::eventually([&] { return changed(before, observe(s, window, user), what); },
                                          [&] { s.idle(1); }, 20.0))
                continue;
            if (rule)
                listed.insert(std::string(control->getTypeName()) + " at " + std::to_string(int(at.x)) + "," +
                              std::to_string(int(at.y)) + ": " + rule);
            else if (known)
                listed.insert(std::string(known->type) + " at " + std::to_string(known->x) + "," +
                              std::to_string(known->y) + ": " + known->why);
            else
                inert.push_back(name);
        }
        // What each page takes, to keep the groups alike when pages grow.
        std::printf("%s: %d views, %.1f s\n", page.name.c_str(), walked - walkedBefore,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - pageStart).count());
    }
    kit::setKnobMode(knobs);
    std::printf("the walk clicked %d views; inert as listed:\n", walked);
    for (const std::string& line : listed)
        std::printf("  %s\n", line.c_str());
    EXPECT_GE(walked, group.leastClicked) << "views went missing from the group's pages";
    std::string list;
    for (const std::string& line : inert)
        list += "\n  " + line;
    EXPECT_TRUE(inert.empty()) << inert.size() << " of " << walked << " clicked views change nothing:" << list;
}

// ---------------------------------------------------------------------------
// The previous and next multi buttons

TEST(ProductControlsWalk, PreviousAndNextMultiLoadTheNeighbouringMultisOfTheBrowsersList)
{
    SteppedMultisSession stepped;
    ASSERT_NO_FATAL_FAILURE(stepped.open());
    Session& s = stepped.s;
    kit::ScriptedResponder& user = stepped.user;
    ProductMasterPane* window = stepped.window;
    MultiBrowserPane* browser = window->multiBrowser();
    ListPane* list = browser->itemList();
    ASSERT_EQ(list->lineCount(), 3);
    // The list's own order, which the buttons step through.
    std::vector<std::string> order(3);
    for (const char* name : {"Dawn", "Noon", "Dusk"}) {
        const int row = list->getList()->indexOf(name);
        ASSERT_GE(row, 0) << name;
        order[std::size_t(row)] = name;
    }
    user.queueButton(0); // OK to the confirmation
    producteditor::clickBrowserRow(s, browser, 1);
    waitForMultiLoad(s, browser);

    auto readBack = [&] {
        auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
        return std::string(window->multiNameLabel()->text()) + " / " +
               (part ? part->currentPatch().name.text() : "no part");
    };
    auto expected = [&](int row) {
        const std::string& name = order[std::size_t(row)];
        return name + " / " + name + " Lead";
    };
    ASSERT_EQ(readBack(), expected(1));
    // From a part's page, where the top strip shows the buttons too.
    window->showMainPage(0);
    s.idle(2);
    struct Step {
        PushButton* button;
        int row;
    };
    for (const Step& step : {Step{window->nextMultiButton(), 2}, Step{window->previousMultiButton(), 1},
                             Step{window->previousMultiButton(), 0}, Step{window->previousMultiButton(), 2}}) {
        SCOPED_TRACE(step.row);
        ASSERT_TRUE(GOPane::isShownInFrame(step.button));
        clickAt(s, areaCentre(step.button));
        waitForMultiLoad(s, browser);
        EXPECT_EQ(readBack(), expected(step.row));
    }
    // One confirmation for the whole visit of the browser.
    int cautions = 0;
    for (const auto& r : user.requests())
        cautions += r.title == "Caution";
    EXPECT_EQ(cautions, 1);
}

// ---------------------------------------------------------------------------
// Sound: the layer switches and the part pane's mute and solo

// Part 1 plays the bundle's built-in synth patch, whose two layers both sound.
bool loadTwoLayerPatch(Session& s)
{
    auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
    if (!part)
        return false;
    const std::string module = BRASTEL_MODULE;
    const std::string patch =
        module.substr(0, module.rfind("/Contents/")) + "/Contents/Resources/Patches/Built-in Synth.prt_brs";
    if (part->loadPatchFile(patch.c_str(), "", part->patchLoadFlags()) != 0)
        return false;
    s.idle(2);
    return true;
}

std::vector<float> playPartOne(Session& s) { return productsound::playKey(s, 0, 60, 0.5f, 4, 0.6f); }

TEST(ProductControlsWalk, ALayerSwitchClickedOnThePartsPageTakesThatLayersSoundOutOfTheRender)
{
    PartEditorInstalled installed;
    if (!hasNumpy())
        GTEST_SKIP() << "python3-numpy missing";
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE));
    Session s;
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(loadTwoLayerPatch(s));
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    window->showMainPage(0);
    auto* editor = dynamic_cast<PartEditor*>(window->getPartPane(0));
    ASSERT_NE(editor, nullptr);
    editor->showPartPage(PartEditorInterface::kLayerPageFirst);
    s.idle(2);
    const int layerOn[2] = {DadudOzuduv::kFirstPartParameter + PartEditor::kLayerOnOffset[0],
                            DadudOzuduv::kFirstPartParameter + PartEditor::kLayerOnOffset[1]};
    ASSERT_GT(s.master->getParameter(layerOn[0]), 0.5f);
    s.host.startPlaying(productsound::kRate, productsound::kFrames);
    auto clickLayer = [&](int layer) {
        LabelledToggleButton* button = editor->layerButton(layer);
        ASSERT_TRUE(GOPane::isShownInFrame(button));
        clickAt(s, areaCentre(button));
        s.idle(2);
    };
    // The patch leaves layer B empty and off: B takes layer A's settings, so that
    // it sounds too, and its switch puts it in.
    constexpr int kLayerFirst = 7;
    constexpr int kLayerSize = PartEditor::kLayerOnOffset[1] - PartEditor::kLayerOnOffset[0];
    for (int j = 0; j < kLayerSize; ++j) {
        const int a = DadudOzuduv::kFirstPartParameter + kLayerFirst + j;
        if (a != layerOn[0])
            s.master->setParameterAndNotifyHooks(a + kLayerSize, 0, 0, s.master->getParameter(a));
    }
    s.idle(2);
    if (s.master->getParameter(layerOn[1]) < 0.5f)
        clickLayer(1);
    ASSERT_GT(s.master->getParameter(layerOn[1]), 0.5f);
    std::vector<std::vector<float>> renders;
    renders.push_back(playPartOne(s)); // both layers
    clickLayer(1);
    EXPECT_LT(s.master->getParameter(layerOn[1]), 0.5f);
    renders.push_back(playPartOne(s)); // A alone
    clickLayer(0);
    EXPECT_LT(s.master->getParameter(layerOn[0]), 0.5f);
    renders.push_back(playPartOne(s)); // neither
    clickLayer(1);
    EXPECT_GT(s.master->getParameter(layerOn[1]), 0.5f);
    renders.push_back(playPartOne(s)); // B alone
    const std::vector<double> levels = productsound::numpyLevels(renders, "layers");
    ASSERT_EQ(levels.size(), 4u);
    std::printf("layer levels: both %.5f, A %.5f, none %.6f, B %.5f\n", levels[0], levels[1], levels[2], levels[3]);
    EXPECT_LT(levels[2], 1e-4) << "both layers off: silence";
    EXPECT_GT(levels[1], 10 * levels[2]) << "layer A sounds alone";
    EXPECT_GT(levels[3], 10 * levels[2]) << "layer B sounds alone";
    EXPECT_LT(levels[1], 0.9 * levels[0]) << "switching B off took B's sound away";
    EXPECT_LT(levels[3], 0.9 * levels[0]) << "with A off only B's sound is left";
}

TEST(ProductControlsWalk, APartPanesMuteAndSoloActOnThePartsOutputAndFollowTheMixers)
{
    PartEditorInstalled installed;
    if (!hasNumpy())
        GTEST_SKIP() << "python3-numpy missing";
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE));
    Session s;
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(loadTwoLayerPatch(s));
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    MuteSoloButtons* pane = window->partMuteSolo();
    ASSERT_NE(pane, nullptr);
    MixerPane* mixer = window->mixerPane();
    ASSERT_NE(mixer, nullptr);
    MuteSoloButtons* strips = mixer->muteSolo();
    const std::int32_t mute0 = MasterEngineBase::kBlockBase + MixerPane::kMuteOffset;
    const std::int32_t solo0 = MasterEngineBase::kBlockBase + MixerPane::kSoloOffset;
    s.host.startPlaying(productsound::kRate, productsound::kFrames);

    auto showPartPage = [&] {
        window->showMainPage(0);
        window->getPartPane(0)->showPartPage(PartEditor::kMainPage);
        s.idle(2);
    };
    auto showMixer = [&] {
        window->showMainPage(ProductMasterPane::kMultiPage);
        window->showMultiSubPage(ProductMasterPane::kMixerSubPage);
        s.idle(2);
    };
    auto click = [&](kit::View* button) {
        ASSERT_TRUE(GOPane::isShownInFrame(button));
        clickAt(s, areaCentre(button));
        s.idle(2);
    };
    std::vector<std::vector<float>> renders;
    showPartPage();
    renders.push_back(playPartOne(s)); // 0: open
    // The pane's mute mutes the part; the mixer's button shows it.
    click(pane->getMuteButton(0));
    EXPECT_EQ(s.master->getParameter(mute0), 1.0f);
    EXPECT_EQ(strips->getMuteButton(0)->getValue(), 1.0f);
    renders.push_back(playPartOne(s)); // 1: muted from the pane
    // The mixer's mute lets it out again; the pane's button follows.
    showMixer();
    click(strips->getMuteButton(0));
    EXPECT_EQ(s.master->getParameter(mute0), 0.0f);
    showPartPage();
    EXPECT_EQ(pane->getMuteButton(0)->getValue(), 0.0f);
    // The pane's solo solos the part: the mixer shows the others muted by it.
    click(pane->getSoloButton(0));
    EXPECT_EQ(s.master->getParameter(solo0), 1.0f);
    EXPECT_EQ(strips->getSoloButton(0)->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(strips->getMuteButton(1)->getValue(), MuteSoloButtons::kImpliedMute);
    renders.push_back(playPartOne(s)); // 2: soloed from the pane
    // The mixer takes the solo off part 1 and puts it on part 2: the pane shows
    // part 1 dark and muted by the other solo, and part 1 is silent.
    showMixer();
    click(strips->getSoloButton(0));
    click(strips->getSoloButton(1));
    EXPECT_EQ(s.master->getParameter(solo0), 0.0f);
    EXPECT_EQ(s.master->getParameter(solo0 + 1), 1.0f);
    showPartPage();
    EXPECT_EQ(pane->getSoloButton(0)->getValue(), 0.0f);
    EXPECT_FLOAT_EQ(pane->getMuteButton(0)->getValue(), MuteSoloButtons::kImpliedMute);
    renders.push_back(playPartOne(s)); // 3: another part soloed
    const std::vector<double> levels = productsound::numpyLevels(renders, "mutesolo");
    ASSERT_EQ(levels.size(), 4u);
    std::printf("mute/solo levels: open %.5f, muted %.6f, soloed %.5f, other soloed %.6f\n", levels[0], levels[1],
                levels[2], levels[3]);
    EXPECT_GT(levels[0], 1e-3);
    EXPECT_LT(levels[1], 1e-4);
    EXPECT_GT(levels[2], 0.5 * levels[0]);
    EXPECT_LT(levels[3], 1e-4);
}

// ---------------------------------------------------------------------------
// The Live page's browse icons, the Stack bar menu and the part browser's back

TEST(ProductControlsWalk, ALiveRowsIconAndTheStackBarMenuOpenThePartsBrowserWhoseBackReturnsToTheMultiPage)
{
    PartEditorInstalled installed;
    kit::ScriptedResponder user;
    producteditor::ResponderScope scope(&user);
    Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    LiveStackPane* live = producteditor::showLiveStackSubPage(s, ProductMasterPane::kLiveSubPage);
    ASSERT_NE(live, nullptr);
    auto back = [&](int part) {
        auto* browser = dynamic_cast<PatchBrowserPane*>(window->getPartPane(part)->patchBrowser());
        ASSERT_NE(browser, nullptr);
        ASSERT_TRUE(GOPane::isShownInFrame(browser->backControl()));
        clickAt(s, areaCentre(browser->backControl()));
        s.idle(2);
        EXPECT_EQ(window->pageSwitcher()->getCurrentPage(), ProductMasterPane::kMultiPage);
    };
    // Row 3's icon stands for the part at row 3.
    ImageControl* icon = live->view(0)->browseIcon(2);
    ASSERT_TRUE(GOPane::isShownInFrame(icon));
    clickAt(s, areaCentre(icon));
    s.idle(2);
    const int part = live->partAtPosition(0, 2);
    EXPECT_EQ(window->pageSwitcher()->getCurrentPage(), part);
    ASSERT_NE(window->getPartPane(part), nullptr);
    EXPECT_EQ(window->getPartPane(part)->currentPartPage(), PartEditorInterface::kBrowserPage);
    EXPECT_EQ(window->returnMode(), MasterPane::kPageReturnMode);
    EXPECT_EQ(window->returnPage(), ProductMasterPane::kMultiPage);
    back(part);

    // "Popup browser to choose new patch" on the part a Stack bar holds.
    live = producteditor::showLiveStackSubPage(s, ProductMasterPane::kStackSubPage);
    StackPane* stack = live->stackPane();
    const kit::Rect r = stack->bar(0)->getViewSize();
    const kit::Point at = stack->bar(0)->localToFrame(kit::Point(stackAxisToX(64), r.bottom - 5));
    auto rightClick = [&] {
        clickAt(s, at, kit::kRButton);
        s.idle(2);
    };
    user.queueMenuEntry(StackPane::kFirstAddPartEntry + 5); // part 6 onto the bar
    rightClick();
    user.queueMenuEntry(1);
    rightClick();
    EXPECT_EQ(user.pendingAnswers(), 0u);
    EXPECT_EQ(window->pageSwitcher()->getCurrentPage(), 5);
    ASSERT_NE(window->getPartPane(5), nullptr);
    EXPECT_EQ(window->getPartPane(5)->currentPartPage(), PartEditorInterface::kBrowserPage);
    back(5);
}

// ---------------------------------------------------------------------------
// A full refresh and the part engines' routings

// Hears the routing announcements of a part engine.
struct RoutingEar : ParameterListener {
    float parameterChanged(int, intptr_t, float value) override { return value; }
    void routingChanged(int added, int removed) override
    {
        if (added >= 0) {
            announced.insert(added);
            ++calls;
        }
        (void)removed;
    }
    std::set<int> announced;
    int calls = 0;
};

TEST(ProductControlsWalk, AFullRefreshOfTheEditorTellsThePartsRoutingListenersOfEveryRoutedTarget)
{
    PartEditorInstalled installed;
    Session s;
    ASSERT_TRUE(s.open());
    auto* part = dynamic_cast<SynthEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);
    // A routable parameter past the first, so that its number tells it apart.
    int target = -1;
    for (int p = 1; p < DadudOzuduv::kPartParameterCount && target < 0; ++p) {
        int isTarget = 0, isModulated = 0;
        part->getModulationInfo(p, isTarget, isModulated);
        int sourceFirst = 0, rowFirst = 0;
        if (isTarget && !isModulated && part->assignModulation(p, 0, sourceFirst, rowFirst))
            target = p;
    }
    ASSERT_GT(target, 0);
    // The part takes its new rows as it plays.
    s.host.startPlaying(productsound::kRate, productsound::kFrames);
    static float buffers[16][productsound::kFrames];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = buffers[i];
    for (int b = 0; b < 8; ++b)
        s.host.processReplacing(nullptr, outputs, productsound::kFrames);
    int isTarget = 0, isModulated = 0;
    part->getModulationInfo(target, isTarget, isModulated);
    ASSERT_TRUE(isModulated);
    RoutingEar ear;
    part->addParameterListener(&ear, 0, 0);
    // A whole new multi stands behind a change of the multi parameter: the editor
    // refreshes every control, and the part re-announces what its routings drive.
    s.editor->showParameter(ProductMasterPane::kWholeMultiParameter, 0.0f);
    EXPECT_EQ(ear.announced.count(target), 1u) << target;
    // Once, however many rows drive it: a second row on the same parameter.
    int sourceFirst = 0, rowFirst = 0;
    ASSERT_TRUE(part->assignModulation(target, 0, sourceFirst, rowFirst));
    for (int b = 0; b < 8; ++b)
        s.host.processReplacing(nullptr, outputs, productsound::kFrames);
    ear.announced.clear();
    ear.calls = 0;
    s.editor->updateAll_PC(-1, 1, -1);
    EXPECT_EQ(ear.announced.count(target), 1u);
    EXPECT_EQ(ear.calls, int(ear.announced.size()));
    part->removeParameterListener(&ear, 0);
}

// ---------------------------------------------------------------------------
// The multi-level holder

// Whether a click at the view's place reaches the view (nothing lies over it).
bool reachable(Session& s, kit::View* view)
{
    return view && GOPane::isShownInFrame(view) && viewAt(s.frame(), areaCentre(view)) == view;
}

TEST(ProductControlsWalk, TheMultiBrowserStandsInTheLeftColumnOfTheMultiPagesOpensFullAndTakesAPartsBrowserPlace)
{
    PartEditorInstalled installed;
    kit::ScriptedResponder user;
    kit::connectPlatformPanels();
    producteditor::ResponderScope scope(&user);
    Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    MultiBrowserPane* multi = window->multiBrowser();
    ASSERT_NE(multi, nullptr);

    // The Multi and System pages: the compact column in the window's left edge, with
    // its open button and without a way to a part; the mixer beside it takes clicks.
    for (int page : {int(ProductMasterPane::kMultiPage), int(ProductMasterPane::kSettingsPage)}) {
        SCOPED_TRACE(page);
        window->showMainPage(page);
        s.idle(2);
        EXPECT_EQ(window->multiLevelHolder()->getCurrentPage(), 1);
        EXPECT_TRUE(multi->compactMode());
        EXPECT_TRUE(reachable(s, multi->openControl()));
        EXPECT_FALSE(GOPane::isShownInFrame(multi->partSwitch()));
        EXPECT_TRUE(GOPane::isShownInFrame(multi->sortMenu()));
        EXPECT_LT(areaCentre(multi->sortMenu()).x, ProductMasterPane::kStripOffsetX);
        if (page == ProductMasterPane::kMultiPage)
            EXPECT_TRUE(reachable(s, window->mixerPane()->muteSolo()->getMuteButton(0)));
    }

    // Its open button shows the full browser on page 10; the close button returns.
    clickAt(s, areaCentre(multi->openControl()));
    s.idle(2);
    EXPECT_EQ(window->shownMainPage(), int(ProductMasterPane::kMultiBrowserPage));
    EXPECT_FALSE(multi->compactMode());
    EXPECT_FALSE(GOPane::isShownInFrame(multi->openControl()));
    ASSERT_TRUE(reachable(s, window->multiBrowserCloseControl()));
    clickAt(s, areaCentre(window->multiBrowserCloseControl()));
    s.idle(2);
    EXPECT_EQ(window->shownMainPage(), int(ProductMasterPane::kSettingsPage));
    EXPECT_TRUE(multi->compactMode());
    EXPECT_EQ(window->multiLevelHolder()->getCurrentPage(), 1);

    // A part page: the part's own compact browser, whose "Switch To Multi" puts the
    // multi browser's column in its place, with "Switch To Part" to come back.
    window->showMainPage(0);
    s.idle(2);
    EXPECT_EQ(window->multiLevelHolder()->getCurrentPage(), 0);
    auto* patches = dynamic_cast<PatchBrowserPane*>(window->getPartPane(0)->patchBrowser());
    ASSERT_NE(patches, nullptr);
    ASSERT_TRUE(reachable(s, patches->multiSwitch()));
    user.queueMenuEntry(0);
    clickAt(s, areaCentre(patches->multiSwitch()));
    s.idle(2);
    EXPECT_EQ(user.pendingAnswers(), 0u);
    EXPECT_EQ(window->shownMainPage(), 0);
    EXPECT_EQ(window->multiLevelHolder()->getCurrentPage(), 1);
    EXPECT_TRUE(multi->compactMode());
    ASSERT_TRUE(reachable(s, multi->partSwitch()));
    EXPECT_FALSE(reachable(s, patches->multiSwitch()));

    // From there the full browser, and back to the part with the column kept.
    clickAt(s, areaCentre(multi->openControl()));
    s.idle(2);
    EXPECT_EQ(window->shownMainPage(), int(ProductMasterPane::kMultiBrowserPage));
    EXPECT_FALSE(GOPane::isShownInFrame(multi->partSwitch()));
    clickAt(s, areaCentre(window->multiBrowserCloseControl()));
    s.idle(2);
    EXPECT_EQ(window->shownMainPage(), 0);
    EXPECT_EQ(window->multiLevelHolder()->getCurrentPage(), 1);
    ASSERT_TRUE(reachable(s, multi->partSwitch()));

    // "Switch To Part": the part's own browser again.
    user.queueMenuEntry(0);
    clickAt(s, areaCentre(multi->partSwitch()));
    s.idle(2);
    EXPECT_EQ(user.pendingAnswers(), 0u);
    EXPECT_EQ(window->multiLevelHolder()->getCurrentPage(), 0);
    EXPECT_TRUE(reachable(s, patches->multiSwitch()));
    EXPECT_TRUE(reachable(s, patches->layoutControl()));
}

TEST(ProductControlsWalk, TheFullBrowsersDotsButtonOpensTheAutoPlayPanel)
{
    PartEditorInstalled installed;
    Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    window->showMainPage(0);
    window->getPartPane(0)->showPartPage(PartEditorInterface::kBrowserPage);
    s.idle(2);
    auto* browser = dynamic_cast<PatchBrowserPane*>(window->getPartPane(0)->patchBrowser());
    ASSERT_NE(browser, nullptr);
    AutoPlayPanel* panel = browser->autoPlayPanel();
    ASSERT_NE(panel, nullptr);
    StyledTextLabel* dots = browser->autoPlayPanelButton();
    ASSERT_TRUE(reachable(s, dots));
    EXPECT_EQ(panel->getCurrentPage(), 0);
    const std::uint64_t closed = surfaceHash(s);
    clickAt(s, areaCentre(dots));
    s.idle(1);
    EXPECT_EQ(panel->getCurrentPage(), 1);
    EXPECT_NE(surfaceHash(s), closed);
}

} // namespace productcontrolswalk
