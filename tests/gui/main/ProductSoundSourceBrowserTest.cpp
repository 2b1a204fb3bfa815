// A layer's sound-source browser as a musician meets it after an install: the product's
// editor opened through the plug-in's entry point on a window of the test's under
// Xvfb; part 1's page, layer A's Edit page, its "Sample" switch and its sound-source
// picture clicked, each click made by xdotool on the X server. The browser lies in the
// window below its top strip, lists the sources of the factory library, titles its
// columns, names its search, sort and lock, and passes the window's layout check (in the
// sound designer's mode too); a source clicked in its list goes into the layer and the
// part sounds it, as numpy measures the renders. Its "Back" leads to the page it was
// opened from.
// BRASTEL_LAYOUT_REPORT=1 prints every fault of every step; BRASTEL_LAYOUT_SHOTS=DIR
// writes each step as the window draws it.
#include "ArtStyle.h"
#include "BitmapButtons.h"
#include "BrowserPane.h"
#include "KnobCurves.h"
#include "LayerEditPane.h"
#include "LayerSourcePane.h"
#include "LayoutCheck.h"
#include "ListPane.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PartEditorPaneFaces.h"
#include "PartSettingsPane.h"
#include "PagePanes.h"
#include "PatchBrowserPane.h"
#include "PopupMenu.h"
#include "ProductEditorSupport.h"
#include "ProductSoundSupport.h"
#include "SoundSourceBrowserPane.h"
#include "StripSwitches.h"
#include "TestSupport.h"
#include "TextEditField.h"
#include "TextLabel.h"
#include "TextList.h"
#include "RhLayeredSynth.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "EditorOnScreen.h"
#include "XvfbTestSupport.h"

namespace soundsourcebrowser {

// The window's top strip (volume, multi name, page strip) ends here; a page lies below.
constexpr double kBelowTopStrip = 70;
// The factory bells' first key (their recordings take keys 37 to 40).
constexpr int kBellKey = 37;

bool shownOnScreen(const kit::View* v)
{
    for (; v; v = v->getParentView())
        if (!v->isVisible())
            return false;
    return true;
}

// The faults that name one of the browser's views, first or second.
std::vector<layoutcheck::Fault> browserFaults(const std::vector<layoutcheck::Fault>& faults, const kit::View* browser)
{
    return layoutcheck::faultsOf(faults, browser, layoutcheck::Naming::Either);
}

// The shown views of the browser that a person sees or clicks: every shown view but
// the panes that only group others.
void shownViews(const kit::View* v, std::vector<const kit::View*>& out)
{
    if (!v->isVisible() || v->getWidth() <= 0 || v->getHeight() <= 0)
        return;
    auto* group = dynamic_cast<const kit::Container*>(v);
    if (!group || v->getBackground() || layoutcheck::clickable(v))
        out.push_back(v);
    if (group && !dynamic_cast<const ListPane*>(v))
        for (const kit::View* child : group->getChildren())
            shownViews(child, out);
}

// The shown text of the browser, not itself clickable, that reads `text` and lies within
// the caption reach of `view` or heads it; null when there is none.
const kit::View* captionOf(const kit::View* browser, const kit::View* view, const std::string& text)
{
    const kit::Rect r = view->frameRect();
    const kit::View* found = nullptr;
    std::function<void(const kit::View*)> walk = [&](const kit::View* v) {
        if (!shownOnScreen(v))
            return;
        if (!layoutcheck::clickable(v) && layoutcheck::textOf(v) == text) {
            const kit::Rect t = v->frameRect();
            const bool above = t.bottom <= r.top + 0.5 && t.left < r.right && r.left < t.right;
            if (layoutcheck::gap(r, t) <= layoutcheck::kCaptionReach || (above && r.top - t.bottom <= 2 * layoutcheck::kCaptionReach))
                found = v;
        }
        if (auto* c = dynamic_cast<const kit::Container*>(v))
            for (const kit::View* child : c->getChildren())
                walk(child);
    };
    walk(browser);
    return found;
}

std::vector<std::string> rowsOf(ListPane* list)
{
    std::vector<std::string> out;
    SimpleString text;
    for (int r = 0; list && r < list->lineCount(); ++r)
        if (list->getLineText(r, text))
            out.push_back(text.text());
    return out;
}

// The middle of a row's name, at its window position.
kit::Point rowPoint(ListPane* pane, int row)
{
    TextList* list = pane->getList();
    const kit::Rect r = list->getViewSize();
    const double y = r.top + 2 + (row - list->getTopLine() + 0.5) * list->getLineHeight();
    return list->localToFrame(kit::Point(r.left + 30, y));
}

kit::Point stateCentre(const StripSwitch* strip, int state, int states)
{
    const kit::Rect r = strip->getViewSize();
    const double w = r.width() / states;
    return strip->getParentView()->localToFrame(kit::Point(r.left + w * state + w / 2, (r.top + r.bottom) / 2));
}

// The browser as a musician meets it, and as the sound designer does: the master's
// "designer" switch on adds the designer's scroll labels over the level columns.
class ProductSoundSourceBrowser : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Modes, ProductSoundSourceBrowser, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "SoundDesigner" : "Musician";
                         });

TEST_P(ProductSoundSourceBrowser, ReachedByClicksItListsTheFactorySourcesPassesTheCheckAndAClickedSourceSounds)
{
    const bool designer = GetParam();
    if (producteditor::ProductOnScreen::ranUnderXvfbElsewhere())
        return;
    // The factory files before the first plug-in of the process starts: the sample
    // database finds its libraries once, as that plug-in starts.
    std::string said;
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE, &said)) << said;

    producteditor::ProductOnScreen screen;
    screen.s.designer = designer;
    ASSERT_TRUE(screen.openOnData());
    producteditor::Session& s = screen.s;
    ProductMasterPane* window = screen.window;
    auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);

    const char* shots = std::getenv("BRASTEL_LAYOUT_SHOTS");
    auto shoot = [&](const std::string& file) {
        if (!shots)
            return;
        s.frame()->drawAll();
        s.frame()->getBackingContext()->writePng(std::string(shots) + "/" + file + (designer ? "-designer" : "") +
                                                 ".png");
    };

    // Part 1's page from the window's page strip.
    PartEditor* editor = nullptr;
    ASSERT_TRUE(screen.clickUntil(kit::Point(ProductMasterPane::kStripOffsetX + 245 + 16, 55), [&] {
        editor = dynamic_cast<PartEditor*>(window->getPartPane(0));
        return editor && shownOnScreen(editor) && window->shownMainPage() == 0;
    }));
    // Layer A's tab, and again for its Edit page (the tab shows the page the layer last showed).
    const int editPage = LayerEditPane::kEdit;
    ASSERT_TRUE(screen.clickUntil(stateCentre(editor->tabStrip(), 2, 6),
                                  [&] { return editor->getCurrentPage() == PartEditor::kLayerAPage; }));
    if (editor->layerTab(0) != editPage)
        ASSERT_TRUE(screen.clickUntil(stateCentre(editor->tabStrip(), 2, 6),
                                      [&] { return editor->layerTab(0) == editPage; }));
    s.idle(1);
    // The Edit page's source switch to "Sample" shows the layer's sound-source picture.
    auto* edit = dynamic_cast<LayerEditPane*>(editor->layerEditPane(0));
    ASSERT_NE(edit, nullptr);
    auto* source = dynamic_cast<LayerSourcePane*>(edit->sourcePane());
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(screen.clickUntil(stateCentre(source->kindSwitch(), 0, 2),
                                  [&] { return source->shownKind() == 0 && shownOnScreen(source->pictureArea()); }));
    s.idle(1);
    shoot("layer-a-edit-sample");

    // The picture opens the layer's sound-source browser.
    auto* browser = dynamic_cast<SoundSourceBrowserPane*>(editor->layerBrowser(0));
    ASSERT_NE(browser, nullptr);
    const bool reached = screen.clickUntil(producteditor::centreInWindow(source->pictureArea()), [&] {
        return editor->getCurrentPage() == PartEditor::kLayerAPage &&
               editor->layerTab(0) == LayerEditFace::kSoundSourceBrowserPage && shownOnScreen(browser) &&
               browser->itemList() && browser->itemList()->lineCount() > 0;
    });
    s.idle(1);
    shoot("sound-source-browser");
    ASSERT_TRUE(reached) << "page " << editor->getCurrentPage() << ", layer tab " << editor->layerTab(0) << ", shown "
         << shownOnScreen(browser) << ", rows " << (browser->itemList() ? browser->itemList()->lineCount() : -1);
    // Neither the part's picture nor the layer's (both with frame lines along the part's
    // area) draws behind the browser's columns.
    for (const kit::View* page : {static_cast<const kit::View*>(editor), static_cast<const kit::View*>(edit)}) {
        const kit::Rect place = layoutcheck::picturePlace(page);
        ASSERT_GT(place.width(), 0) << layoutcheck::nameOf(page) << " draws a picture";
        const std::vector<std::string> marks = layoutcheck::linesBehind(s.frame(), browser, place, kit::art::kPanel);
        EXPECT_TRUE(marks.empty()) << marks.size() << " points of the lines of " << layoutcheck::nameOf(page)
                                   << "'s picture show behind the browser, the first at "
                                   << (marks.empty() ? "" : marks.front());
    }

    // The factory library's sources are listed.
    const std::vector<std::string> rows = rowsOf(browser->itemList());
    int bells = -1;
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r] == "Tone Bells")
            bells = int(r);
    ASSERT_GE(bells, 0) << ::testing::PrintToString(rows);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Tone Kit"), rows.end()) << ::testing::PrintToString(rows);

    auto checkPage = [&](const char* step) {
        SCOPED_TRACE(step);
        // Every view the browser shows lies in the window below its top strip.
        std::vector<const kit::View*> views;
        shownViews(browser, views);
        ASSERT_FALSE(views.empty());
        const kit::Rect frame = s.frame()->frameRect();
        for (const kit::View* v : views) {
            const kit::Rect r = v->frameRect();
            EXPECT_TRUE(r.top >= kBelowTopStrip - 0.5 && layoutcheck::inside(r, frame)) << layoutcheck::nameOf(v);
        }
        // The window's layout check on the browser's views.
        const auto faults = browserFaults(layoutcheck::check(s.frame(), {browser->itemPicture()}), browser);
        EXPECT_TRUE(faults.empty()) << layoutcheck::describe(step, faults);
        if (std::getenv("BRASTEL_LAYOUT_REPORT"))
            std::printf("%s", layoutcheck::describe(step, faults).c_str());
        // The search field is named once, by its placeholder (no caption says it again);
        // the sort menu (its choice on it) is named beside it; the lock menu reads its
        // name on its face, and its switch is named beside it.
        ASSERT_NE(browser->searchField(), nullptr);
        EXPECT_TRUE(shownOnScreen(browser->searchField()));
        EXPECT_EQ(browser->searchField()->displayText(), ColumnBrowserPane::kSearchPlaceholder);
        EXPECT_EQ(captionOf(browser, browser->searchField(), ColumnBrowserPane::kSearchPlaceholder), nullptr);
        for (const auto& [view, name] : {std::pair<const kit::View*, std::string>{browser->sortMenu(), "Sort"},
                                         {browser->lockToggle(), "Lock"}}) {
            ASSERT_NE(view, nullptr) << name;
            EXPECT_TRUE(shownOnScreen(view)) << name;
            EXPECT_NE(captionOf(browser, view, name), nullptr) << name;
        }
        ASSERT_NE(browser->lockMenu(), nullptr);
        EXPECT_TRUE(shownOnScreen(browser->lockMenu()));
        EXPECT_EQ(layoutcheck::drawnText(browser->lockMenu()), "Locks");
        // Each shown level column is titled above it.
        int columns = 0;
        for (int level = 0; level < ColumnBrowserPane::kLevels; ++level) {
            ListPane* list = browser->levelList(level);
            if (!list || !shownOnScreen(static_cast<GOPane*>(list)) || !list->getList()->isVisible())
                continue;
            ++columns;
            PopupMenu* header = browser->headerMenu(level);
            ASSERT_NE(header, nullptr) << level;
            EXPECT_TRUE(shownOnScreen(header)) << "level " << level;
            // The attribute it lists, or the caption that asks for one.
            EXPECT_TRUE(!layoutcheck::textOf(header).empty() || captionOf(browser, header, "Attribute"))
                << "level " << level;
            EXPECT_TRUE(list->lineCount() > 0 || *list->getList()->emptyNote()) << "level " << level;
        }
        EXPECT_GE(columns, 2);
        // The way back in the page's top left corner, its picture reading "Back".
        kit::Control* back = browser->backControl();
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(shownOnScreen(back));
        ASSERT_NE(back->getBackground(), nullptr);
        EXPECT_EQ(back->getBackground()->getResourceId(), PatchBrowserPane::kBackButtonId);
        // The designer's scroll labels show in the designer's mode only.
        for (int i = 0; i < 6; ++i) {
            TextLabel* label = browser->scrollLabel(i);
            EXPECT_EQ(label != nullptr && shownOnScreen(label), designer) << "scroll label " << i;
        }
    };
    checkPage("the layer's sound-source browser");

    // The layer's four sub-layers on at unity gain (a fresh layer has them off), so that
    // an instrument's recordings sound once one is loaded. What the part plays before:
    // layer A is switched on with no source in it.
    for (int i = 0; i < 4; ++i) {
        part->RhEngine::setParameter(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerActive + i), 0, 0,
                                     1.0f);
        part->RhEngine::setParameter(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerVolume + i), 0, 0,
                                     unityGainKnob());
    }
    s.host.startPlaying(productsound::kRate, productsound::kFrames);
    const std::vector<float> before = productsound::playKey(s, 0, kBellKey, 0.5f, 4, 1.0f);

    // A click on "Tone Bells" loads it into layer A.
    ASSERT_TRUE(screen.clickUntil(rowPoint(browser->itemList(), bells), [&] {
        s.master->runMainThreadTasks();
        LibraryItemRef now;
        part->getLayerSlotRef(0, 0, now);
        return part->layerSources(0).getSource(0) != nullptr && std::string(now.name.text()) == "Tone Bells" &&
               part->loadsQueued() == 0 && part->loadsUnfinished() == 0;
    }));
    // The load ends on the loader's thread: the layer finds the bells' sample for the key.
    ASSERT_TRUE(brastel::test::eventually(
        [&] { return part->layerSources(0).findZones(kBellKey, 120, 0, nullptr, nullptr, 0, 1, 0, 0) != nullptr; },
        [&] {
            s.master->runMainThreadTasks();
            s.idle(1);
        }));
    s.idle(2);
    shoot("sound-source-browser-bells-chosen");
    checkPage("a source chosen");
    EXPECT_EQ(browser->itemList()->getSelectedIndex(), bells);

    // The part now sounds the source: louder, and unlike before sample by sample.
    const std::vector<float> after = productsound::playKey(s, 0, kBellKey, 0.5f, 4, 1.0f);
    ASSERT_EQ(after.size(), before.size());
    std::vector<float> difference(after.size());
    for (size_t i = 0; i < after.size(); ++i)
        difference[i] = after[i] - before[i];
    const std::vector<double> levels = productsound::numpyLevels({before, after, difference}, "soundsource");
    ASSERT_EQ(levels.size(), 3u);
    std::printf("RMS before %.6f, after %.6f, of the difference %.6f\n", levels[0], levels[1], levels[2]);
    EXPECT_GT(levels[1], 1e-3) << "before " << levels[0] << ", after " << levels[1];
    EXPECT_GT(levels[2], 0.5 * levels[1]) << "before " << levels[0] << ", after " << levels[1];

    // "Back" leads to the layer's Edit page the browser was opened from, its source
    // picture in sight again.
    ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(browser->backControl()), [&] {
        return editor->getCurrentPage() == PartEditor::kLayerAPage && editor->layerTab(0) == editPage &&
               !GOPane::isShownInFrame(browser) && GOPane::isShownInFrame(source->pictureArea());
    })) << "page " << editor->getCurrentPage() << ", layer tab " << editor->layerTab(0) << ", browser shown "
         << GOPane::isShownInFrame(browser) << ", picture shown " << GOPane::isShownInFrame(source->pictureArea());
    shoot("sound-source-browser-back");

    // Opened by the Main page's picture of the layer, "Back" leads to the Main page, and
    // the layer's page shows its Edit page when next shown.
    ASSERT_TRUE(screen.clickUntil(stateCentre(editor->tabStrip(), 1, 6),
                                  [&] { return editor->getCurrentPage() == PartEditor::kMainPage; }));
    // The page's "Layers" switch shows the layers' pictures.
    auto* settings = dynamic_cast<PartSettingsPane*>(editor->mainPage());
    ASSERT_TRUE(settings && settings->pageSwitch() && settings->layerPicture(0));
    StripSwitch* layers = settings->pageSwitch()->pageSwitch();
    ASSERT_TRUE(screen.clickUntil(stateCentre(layers, 1, 2),
                                  [&] { return GOPane::isShownInFrame(settings->layerPicture(0)); }));
    auto* main = static_cast<PartMainPageFace*>(settings);
    ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(main->layerPicture(0)), [&] {
        return editor->getCurrentPage() == PartEditor::kLayerAPage &&
               editor->layerTab(0) == LayerEditFace::kSoundSourceBrowserPage && GOPane::isShownInFrame(browser);
    })) << "page " << editor->getCurrentPage() << ", layer tab " << editor->layerTab(0) << ", picture at "
         << producteditor::centreInWindow(main->layerPicture(0)).x << ","
         << producteditor::centreInWindow(main->layerPicture(0)).y << " shown "
         << GOPane::isShownInFrame(main->layerPicture(0));
    ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(browser->backControl()), [&] {
        return editor->getCurrentPage() == PartEditor::kMainPage && !GOPane::isShownInFrame(browser);
    })) << "page " << editor->getCurrentPage() << ", layer tab " << editor->layerTab(0);
    EXPECT_EQ(editor->layerTab(0), editPage);
}

} // namespace soundsourcebrowser
