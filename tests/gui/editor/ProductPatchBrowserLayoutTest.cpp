// The patch browser beside a part's pages, in the product's own editor: the plug-in
// started by the test host through its entry point, the editor opened headless and driven
// by injected clicks. On every page but the browser page the browser keeps to its compact
// column at the window's left, so the layer page's synth switch and lamps and the layer
// information pane's thinning page take their clicks while the browser is on show, and
// the rendered part page shows no browser beside that column; on the browser page it is
// the full browser again.
#include "BitmapButtons.h"
#include "StripSwitches.h"
#include "../main/FirstInfoPane.h"
#include "BrowserPane.h"
#include "KitTestSupport.h"
#include "LayerEditPane.h"
#include "ModalResponder.h"
#include "NestedPopupMenu.h"
#include "PagePanes.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PatchInfoPane.h"
#include "ProductEditorSupport.h"
#include "ProductLayerSupport.h"
#include "ProductPaneSupport.h"
#include "RhLayeredSynth.h"
#include "SampleThinningPane.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "ThinRule.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace productpatchbrowserlayout {

using productlayer::kX;
using productlayer::layerPane;
using productlayer::showLayerA;

// The compact column's right edge in the window: every compact element lies left of it.
constexpr int kCompactRight = 280;
constexpr std::int32_t kP = 756;
constexpr std::int32_t kVmt = kP + 7 + 25;
constexpr std::int32_t kVma = kP + 7 + 26;

BrowserPane* patchBrowserOf(PartEditor* editor)
{
    return dynamic_cast<BrowserPane*>(editor->browserSwitch()->pageAt(PartEditor::kPatchBrowserPage));
}

// The shown views of the tree under the view that start right of x, but for the kept ones.
void shownViewsRightOf(kit::View* view, kit::Frame* frame, int x, const std::vector<kit::View*>& kept,
                       std::vector<std::string>& out)
{
    if (!view || !view->isVisible())
        return;
    for (kit::View* k : kept)
        if (view == k)
            return;
    if (auto* container = dynamic_cast<kit::Container*>(view)) {
        for (kit::View* child : container->getChildren())
            shownViewsRightOf(child, frame, x, kept, out);
        return;
    }
    const kit::Rect r = view->frameRect();
    if (r.right > r.left && r.bottom > r.top && frame->frameToWindow(kit::Point(r.left, r.top)).x > x)
        out.push_back(std::string(view->getTypeName()) + " at " + std::to_string(int(r.left)) + "," +
                      std::to_string(int(r.top)));
}

class ProductPatchBrowserLayout : public ::testing::Test {
protected:
    PartEditorInstalled installed;
    producteditor::Session s;
};

TEST_F(ProductPatchBrowserLayout, BesideThePartPagesTheBrowserIsCompactAndFullOnlyOnTheBrowserPage)
{
    ASSERT_TRUE(s.open());
    PartEditor* editor = showLayerA(s, 0);
    ASSERT_NE(editor, nullptr);
    BrowserPane* browser = patchBrowserOf(editor);
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(editor->browserSwitch()->getCurrentPage(), PartEditor::kPatchBrowserPage);
    ASSERT_TRUE(browser->isVisible());

    struct Case {
        std::int32_t page;
        bool compact;
    };
    const Case cases[] = {{PartEditor::kLayerAPage, true}, {PartEditor::kMainPage, true},
                          {PartEditor::kBrowserPartPage, false}, {PartEditor::kLayerBPage, true},
                          {PartEditor::kVorlPage, true}};
    for (const Case& c : cases) {
        editor->showPage(c.page, false);
        s.idle(1);
        EXPECT_EQ(browser->compactMode(), c.compact) << "page " << c.page;
        // The compact layout leaves three small controls where the full browser has them:
        // the search switch, the auto-play toggle and the second list display toggle.
        const std::vector<kit::View*> kept = {browser->searchSwitch(), browser->autoPlayButton(),
                                              browser->listDisplayToggle(1)};
        std::vector<std::string> outside;
        shownViewsRightOf(browser, s.frame(), kCompactRight, kept, outside);
        if (c.compact)
            for (const std::string& view : outside)
                ADD_FAILURE() << "page " << c.page << ": the compact browser's " << view;
        else
            EXPECT_FALSE(outside.empty()) << "the full browser reaches over the page";
        // The project menu and the share button go with the full browser.
        EXPECT_EQ(browser->shareButton()->isVisible(), !c.compact) << "page " << c.page;
        EXPECT_EQ(browser->projectMenu()->isVisible(), !c.compact) << "page " << c.page;
    }
}

TEST_F(ProductPatchBrowserLayout, TheRenderedLayerPageRightOfTheColumnIsThePageAlone)
{
    ASSERT_TRUE(s.open());
    PartEditor* editor = showLayerA(s, 0);
    ASSERT_NE(editor, nullptr);
    BrowserPane* browser = patchBrowserOf(editor);
    ASSERT_NE(browser, nullptr);
    const std::string dir = brastel::test::makeTempDir("browserlayout");
    ASSERT_TRUE(s.driver->renderToPng(dir + "/with.png"));
    // The same page with the switch beside it on its blank page: no browser at all.
    editor->browserSwitch()->showPage(PartEditor::kBlankSwitchPage, false);
    s.idle(1);
    ASSERT_TRUE(s.driver->renderToPng(dir + "/without.png"));
    const int w = s.frame()->getViewSize().width();
    const int h = s.frame()->getViewSize().height();
    const auto with = kittest::imageMagickRgba(dir + "/with.png", w, h);
    const auto without = kittest::imageMagickRgba(dir + "/without.png", w, h);
    ASSERT_EQ(with.size(), std::size_t(w) * std::size_t(h) * 4);
    ASSERT_EQ(without.size(), with.size());
    // The second list display toggle, which the compact layout leaves in its place, and
    // the auto-play menu, whose compact place at the column's foot runs past its edge.
    std::vector<kit::Rect> kept;
    for (kit::View* view : {static_cast<kit::View*>(browser->listDisplayToggle(1)),
                            static_cast<kit::View*>(browser->autoPlayMenu())}) {
        const kit::Rect r = view->frameRect();
        const kit::Point a = s.frame()->frameToWindow(kit::Point(r.left, r.top));
        const kit::Point b = s.frame()->frameToWindow(kit::Point(r.right, r.bottom));
        kept.emplace_back(a.x - 1, a.y - 1, b.x + 1, b.y + 1);
    }
    const auto inKept = [&kept](int x, int y) {
        for (const kit::Rect& r : kept)
            if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)
                return true;
        return false;
    };
    int differing = 0;
    for (int y = 117 + 25; y < h; ++y)
        for (int x = kCompactRight; x < w; ++x) {
            if (inKept(x, y))
                continue;
            const std::size_t i = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
            if (with[i] != without[i] || with[i + 1] != without[i + 1] || with[i + 2] != without[i + 2])
                if (++differing < 4)
                    ADD_FAILURE() << "differs at " << x << "," << y;
        }
    EXPECT_EQ(differing, 0) << "pixels of the page drawn differently with the browser on show";
    brastel::test::runCommand("rm -rf '" + dir + "'");
}

TEST_F(ProductPatchBrowserLayout, TheLayerPagesSynthSwitchAndLampsTakeClicksWithTheBrowserOnShow)
{
    ASSERT_TRUE(s.open());
    PartEditor* editor = showLayerA(s, 0);
    ASSERT_NE(editor, nullptr);
    LayerEditPane* pane = layerPane(editor, 0);
    ASSERT_NE(pane, nullptr);
    // The synth area of the Edit page, clicked where it lies, opens the synth page.
    productpane::click(s, pane->area(LayerEditPane::kA4));
    s.idle(1);
    ASSERT_EQ(pane->getCurrentPage(), LayerEditPane::kSynth);
    ASSERT_EQ(editor->browserSwitch()->getCurrentPage(), PartEditor::kPatchBrowserPage);

    // The synth switch's RING segment, the browser left on show.
    s.driver->click(kX + 275 + 68 * LayerEditPane::kRingPage + 34, 196 + 10);
    s.idle(1);
    EXPECT_EQ(pane->synthPages()->getCurrentPage(), LayerEditPane::kRingPage);
    EXPECT_STREQ(pane->shownSynthPage(), "RING");
    EXPECT_EQ(editor->browserSwitch()->getCurrentPage(), PartEditor::kPatchBrowserPage);

    // The dim HARM lamp turns the layer's multiplier on with the harmonics type.
    s.master->setParameterAndNotifyHooks(kVmt, 0, 0, indexToParameterValue(0));
    s.master->setParameterAndNotifyHooks(kVma, 0, 0, 1.0f);
    s.idle(2);
    TriStateButton* harmonics = pane->lamp(LayerSubPage::kHarmonics);
    ASSERT_FLOAT_EQ(harmonics->getValue(), LayerEditPane::kDimLamp);
    productpane::click(s, harmonics);
    s.idle(1);
    EXPECT_GT(s.master->getParameter(kVma), LayerEditPane::kMultiplierOnThreshold);
    EXPECT_EQ(s.master->getParameter(kVmt), indexToParameterValue(1));
    EXPECT_EQ(editor->browserSwitch()->getCurrentPage(), PartEditor::kPatchBrowserPage);
}

struct ResponderScope {
    explicit ResponderScope(kit::ModalResponder* r) { kit::setModalResponder(r); }
    ~ResponderScope() { kit::setModalResponder(nullptr); }
};

TEST_F(ProductPatchBrowserLayout, TheThinningPagesKeyMenuAndReleaseButtonTakeClicksWithTheBrowserOnShow)
{
    ASSERT_TRUE(s.open());
    auto* part = dynamic_cast<RhLayeredSynth*>(s.master->part(0));
    ASSERT_NE(part, nullptr);
    ThinRule& rule = part->thinRule(0);
    kit::ScriptedResponder user;
    ResponderScope responder(&user);
    PartEditor* editor = showLayerA(s, 0);
    ASSERT_NE(editor, nullptr);
    SampleThinningPane* pane = producteditor::openLayerAThinningPage(s, editor);
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->rule(), &rule);
    ASSERT_EQ(editor->browserSwitch()->getCurrentPage(), PartEditor::kPatchBrowserPage);

    // "Major Scales ..." then "D Major", clicked near the menu's left edge.
    user.queueMenuEntry(2);
    user.queueMenuEntry(2);
    const kit::Rect m = pane->keyMenu()->frameRect();
    kit::Point at = s.frame()->frameToWindow(kit::Point(m.left + 8, (m.top + m.bottom) / 2));
    s.driver->click(at.x, at.y);
    s.idle(1);
    EXPECT_EQ(user.pendingAnswers(), 0u) << "the key menu did not open";
    EXPECT_EQ(rule.pitchChoice, 4);
    SimpleString shown;
    pane->keyMenu()->getSelectedText(shown);
    EXPECT_STREQ(shown.text(), "D Major");

    // The release button on: no release round robins.
    ASSERT_NE(pane->releaseButton(), nullptr);
    ASSERT_EQ(rule.releaseRoundRobins, 1);
    const kit::Rect b = pane->releaseButton()->frameRect();
    at = s.frame()->frameToWindow(kit::Point((b.left + b.right) / 2, (b.top + b.bottom) / 2));
    s.driver->click(at.x, at.y);
    s.idle(1);
    EXPECT_EQ(rule.releaseRoundRobins, 0);
}

} // namespace productpatchbrowserlayout
