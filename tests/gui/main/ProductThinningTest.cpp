// The thinning pane on the product's own plug-in with its editor opened headless,
// over part 1's layer A rule, the one the part's loader hands to every load of that
// layer: choices clicked in its menus (submenus included) and its release button
// are what the rule holds, and a rule changed from outside shows when the pane is
// told. The page the part editor places in layer A's information pane, opened as
// the main page's layer information button opens it, writes the same rule.
#include "BitmapCache.h"
#include "FirstInfoPane.h"
#include "ModalResponder.h"
#include "NestedPopupMenu.h"
#include "PagePanes.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PatchInfoPane.h"
#include "ProductEditorSupport.h"
#include "RhLayeredSynth.h"
#include "SampleThinningPane.h"
#include "SimpleString.h"
#include "ThinRule.h"
#include "BitmapButtons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace productthinning {

struct Responder {
    explicit Responder(kit::ModalResponder* r) { kit::setModalResponder(r); }
    ~Responder() { kit::setModalResponder(nullptr); }
};

// A click near the view's left edge answered with the entries, one menu level each.
void clickMenu(producteditor::Session& s, kit::ScriptedResponder& user, kit::View* view,
               const std::vector<int>& entries)
{
    for (int e : entries)
        user.queueMenuEntry(e);
    const kit::Rect r = view->frameRect();
    const kit::Point at = s.frame()->frameToWindow(kit::Point(r.left + 8, (r.top + r.bottom) / 2));
    s.driver->click(at.x, at.y);
    EXPECT_EQ(user.pendingAnswers(), 0u) << "the menu did not take every answer";
    s.idle(1);
}

std::string shown(PopupMenu* menu)
{
    SimpleString text;
    menu->getSelectedText(text);
    return text.text();
}

TEST(ProductThinning, ClickedChoicesAreTheRuleThePartsLoaderUsesForTheLayer)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* part = dynamic_cast<RhLayeredSynth*>(s.master->part(0));
    ASSERT_NE(part, nullptr);
    ThinRule& rule = part->thinRule(0);
    kit::ScriptedResponder user;
    Responder responder(&user);

    auto* pane = new SampleThinningPane(328, 40, s.window(), true, nullptr, -1, -1, &rule, false,
                                        BitmapCache::getBitmap(SampleThinningPane::kMainWindowBackground),
                                        SampleThinningPane::mainWindowLayout(), nullptr);
    s.window()->addSubPane(pane);
    s.idle(1);
    EXPECT_EQ(pane->getViewSize().width(), 380);

    auto click = [&](kit::View* view, std::vector<int> entries) { clickMenu(s, user, view, entries); };
    // "Velocities below ... " then "Vel below 40".
    click(pane->velocityMenu(), {6, 40});
    EXPECT_EQ(rule.velocityChoice, 6);
    EXPECT_EQ(rule.velocityRange, 40);
    EXPECT_EQ(pane->velocityMenu()->getSelectedIndex(), 173);
    EXPECT_EQ(shown(pane->velocityMenu()), "Vel below 40");
    // "At most 16 RRs", then "No RR".
    click(pane->roundRobinMenu(), {16});
    EXPECT_EQ(rule.roundRobins, 16);
    click(pane->roundRobinMenu(), {1});
    EXPECT_EQ(rule.roundRobins, 1);
    // Legato "None": legato samples thinned away.
    click(pane->legatoMenu(), {1});
    EXPECT_EQ(rule.legato, 1);
    // "Major Scales ..." then "D Major": the set of its keys.
    click(pane->keyMenu(), {2, 2});
    EXPECT_EQ(rule.pitchChoice, 4);
    EXPECT_EQ(shown(pane->keyMenu()), "D Major");
    EXPECT_GT(rule.pitchSet.count(), 0);
    EXPECT_EQ(rule.velocityChoice, 6);
    EXPECT_EQ(rule.velocityRange, 40);
    // The release button on: no release round robins.
    ASSERT_NE(pane->releaseButton(), nullptr);
    EXPECT_EQ(rule.releaseRoundRobins, 1);
    const kit::Rect b = pane->releaseButton()->frameRect();
    const kit::Point at = s.frame()->frameToWindow(kit::Point((b.left + b.right) / 2, (b.top + b.bottom) / 2));
    s.driver->click(at.x, at.y);
    s.idle(1);
    EXPECT_EQ(rule.releaseRoundRobins, 0);

    // A rule changed elsewhere (another pane, a loaded patch) shows when the pane is told.
    rule.set(1, 0, 0, 0);
    pane->setParameter(pane->getPaneId(), 0.0f);
    EXPECT_EQ(shown(pane->velocityMenu()), "Every other");
    EXPECT_EQ(shown(pane->roundRobinMenu()), "No limit");

    s.window()->removeSubPane(pane, true);
    pane->forget();
}

TEST(ProductThinning, ThePlacedPageOfLayerAsInformationPaneWritesThePartsRule)
{
    // The module's start-up registration of the part editor.
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* part = dynamic_cast<RhLayeredSynth*>(s.master->part(0));
    ASSERT_NE(part, nullptr);
    ThinRule& rule = part->thinRule(0);
    kit::ScriptedResponder user;
    Responder responder(&user);

    // Layer A's page of part 1; its information pane opened as the main page's layer
    // information button opens it, then on the view switch's thinning position.
    s.window()->showMainPage(0);
    PartEditorInterface* partPane = s.window()->getPartPane(0);
    ASSERT_NE(partPane, nullptr);
    partPane->showPartPage(PartEditorInterface::kLayerPageFirst);
    s.idle(1);
    auto* editor = dynamic_cast<PartEditor*>(partPane);
    ASSERT_NE(editor, nullptr);
    SampleThinningPane* pane = producteditor::openLayerAThinningPage(s, editor);
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->rule(), &rule);
    for (kit::View* v = pane->velocityMenu(); v; v = v->getParentView())
        ASSERT_TRUE(v->isVisible()) << v->getTypeName() << " is hidden";

    auto click = [&](kit::View* view, std::vector<int> entries) { clickMenu(s, user, view, entries); };
    click(pane->velocityMenu(), {6, 40});
    EXPECT_EQ(rule.velocityChoice, 6);
    EXPECT_EQ(rule.velocityRange, 40);
    EXPECT_EQ(pane->velocityMenu()->getSelectedIndex(), 173);
    click(pane->roundRobinMenu(), {16});
    EXPECT_EQ(rule.roundRobins, 16);
    click(pane->roundRobinMenu(), {1});
    EXPECT_EQ(rule.roundRobins, 1);
    click(pane->legatoMenu(), {1});
    EXPECT_EQ(rule.legato, 1);
    // The first menu carries the layer's "ssthin" parameter, T + 25.
    EXPECT_EQ(pane->velocityMenu()->getTag(), producteditor::firstInfoPane(editor)->settingsPane()->groupBase() + 25);
}

} // namespace productthinning
