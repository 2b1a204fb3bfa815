// The multi page's "Effects" tab in the product's own editor: the plug-in started by
// the test host through its entry point, with the editor library registered as the
// module registers it, opened headless and driven by clicks at window positions. The
// tab shows the aux and master effects pane; with Flanger in the second aux rack's
// first slot, a drag of the slot's first knob changes the master parameter of the
// knob's tag (from c + 464 on) in the engine, and the position "Master" shows the
// master rack.
#include "AuxMasterEffectsPane.h"
#include "Container.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "EffectsRackPane.h"
#include "KnobsAndFaders.h"
#include "MainPageSwitcher.h"
#include "MasterParamBlocks.h"
#include "MenuSelectors.h"
#include "PopupMenu.h"
#include "PartEditorInstalled.h"
#include "ProductEditorSupport.h"
#include "StripSwitches.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace productauxmaster {

constexpr int kFlanger = 24;
constexpr int kPageStripStateWidth = 33;
constexpr int kWideStateWidth = 67;

kit::Point centreOf(const kit::View* view)
{
    const kit::Rect r = view->getViewSize();
    return kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The view a left click at a frame point reaches: as the frame hands a press on, the
// last view added comes first, and a container's children take its local points.
kit::View* pressedAt(kit::Container* container, const kit::Point& where)
{
    const std::vector<kit::View*>& children = container->getChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        kit::View* view = *it;
        if (!view->isVisible() || !view->getMouseEnabled())
            continue;
        if (view->notify(nullptr, kit::kMsgCheckIfViewContainer) == 1) {
            if (!view->hitTest(where, kit::kLButton))
                continue;
            const kit::Rect& r = view->getViewSize();
            if (kit::View* found = pressedAt(static_cast<kit::Container*>(view), kit::Point(where.x - r.left, where.y - r.top)))
                return found;
            continue;
        }
        if (view->hitTest(where, kit::kLButton))
            return view;
    }
    return nullptr;
}

// At scale 1 window and frame points agree.
kit::View* viewAt(producteditor::Session& s, const kit::Point& where) { return pressedAt(s.frame(), where); }

void click(producteditor::Session& s, const kit::Point& where)
{
    s.driver->mouseDown(where.x, where.y);
    s.driver->mouseUp(where.x, where.y);
    s.idle(1);
}

// State k of a strip of equal states: its centre.
kit::Point stateCentre(StripSwitch* strip, int k, int width)
{
    const kit::Rect r = strip->getViewSize();
    return kit::Point(r.left + width * k + width / 2.0, (r.top + r.bottom) / 2);
}

TEST(ProductAuxMasterEffects, TheEffectsTabShowsTheRacksAndItsKnobsReachTheMaster)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    auto* pane = dynamic_cast<AuxMasterEffectsPane*>(window->effectsPage());
    ASSERT_NE(pane, nullptr) << "no aux and master effects pane on the Effects tab";
    const std::int32_t c = s.master->masterBlock()->getBaseIndex();
    ASSERT_EQ(c, 86);

    // The page strip's "Multi" state (after eight part states), then the multi strip's
    // "Effects" state, clicked where the window shows them.
    StripSwitch* pages = window->pageSwitcher()->pageSwitch();
    ASSERT_NE(pages, nullptr);
    const kit::Rect strip = pages->getViewSize();
    click(s, kit::Point(strip.left + 8 * kPageStripStateWidth + kWideStateWidth / 2.0, (strip.top + strip.bottom) / 2));
    ASSERT_EQ(window->shownMainPage(), ProductMasterPane::kMultiPage);
    click(s, stateCentre(window->multiPage()->pageSwitch(), ProductMasterPane::kEffectsSubPage, kWideStateWidth));
    ASSERT_EQ(window->multiSubPage(), ProductMasterPane::kEffectsSubPage);
    EXPECT_EQ(window->effectsRackTab(), 0);
    // Aux 1's first kind menu is what a click there reaches.
    EffectsRackPane* aux1 = pane->rackPage(0);
    ASSERT_NE(aux1, nullptr);
    EXPECT_EQ(viewAt(s, centreOf(aux1->kindMenu(0))), aux1->kindMenu(0));

    // "Aux 2", the switch's second state.
    click(s, stateCentre(pane->pageSwitch(), 1, kWideStateWidth));
    ASSERT_EQ(window->effectsRackTab(), 1);
    EffectsRackPane* aux2 = pane->rackPage(1);
    ASSERT_NE(aux2, nullptr);
    EXPECT_EQ(aux2->firstParameter(), c + 464);
    EXPECT_EQ(viewAt(s, centreOf(aux2->kindMenu(0))), aux2->kindMenu(0));

    // Flanger in its first slot, set in the engine: the pane follows at the next tick.
    const std::int32_t slot = c + 464;
    s.master->setParameterAndNotifyHooks(slot, 0, 0, indexToParameterValue(kFlanger));
    s.idle(2);
    ASSERT_EQ(s.master->rack(2).getType(0), kFlanger);
    ASSERT_EQ(aux2->kindMenu(0)->currentType(), kFlanger);
    const EffectsRackPane::SlotPage& page = aux2->slotPage(0, kFlanger);
    ASSERT_TRUE(page.built);
    // The first knob of the slot (the mix is a slider).
    BitmapKnob* knob = nullptr;
    for (const EffectsRackPane::SlotControl& control : page.controls)
        if ((knob = dynamic_cast<BitmapKnob*>(control.control)) != nullptr)
            break;
    ASSERT_NE(knob, nullptr);
    const std::int32_t tag = knob->getTag();
    EXPECT_GE(tag, c + 464 + 2);
    EXPECT_LT(tag, c + 464 + EffectsRackPane::kParametersPerSlot);

    // The knob dragged up 30 units at window positions.
    kit::setKnobMode(kit::KnobMode::Linear);
    s.master->setParameterAndNotifyHooks(tag, 0, 0, 0.25f);
    s.idle(2);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.25f);
    const kit::Point at = centreOf(knob);
    ASSERT_EQ(viewAt(s, at), knob) << "another view covers the knob: " << viewAt(s, at)->getTypeName();
    ASSERT_EQ(s.driver->mouseDown(at.x, at.y), kit::kMouseHandled);
    for (int k = 1; k <= 30; ++k)
        s.driver->mouseMoved(at.x, at.y - k);
    s.driver->mouseUp(at.x, at.y - 30);
    s.idle(2);
    kit::setKnobMode(kit::KnobMode::Circular);
    const float moved = s.master->getParameter(tag);
    EXPECT_GT(moved, 0.3f);
    EXPECT_FLOAT_EQ(moved, knob->getValue());
    // The slot's unit plays with it.
    EXPECT_EQ(s.master->rack(2).getType(0), kFlanger);

    // "Master", the fifth state: the master rack, tags from c + 327.
    click(s, stateCentre(pane->pageSwitch(), 4, kWideStateWidth));
    EXPECT_EQ(window->effectsRackTab(), EffectsPageFace::kMasterRackPage);
    EffectsRackPane* master = pane->rackPage(4);
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->firstParameter(), c + 327);
    EXPECT_EQ(viewAt(s, centreOf(master->kindMenu(0))), master->kindMenu(0));
    EXPECT_NE(viewAt(s, centreOf(aux2->kindMenu(0))), aux2->kindMenu(0));
    // A type set in the master rack's second slot reaches the pane shown.
    s.master->setParameterAndNotifyHooks(c + 327 + 17, 0, 0, indexToParameterValue(kFlanger));
    s.idle(2);
    EXPECT_EQ(master->kindMenu(1)->currentType(), kFlanger);
    EXPECT_EQ(s.master->rack(0).getType(1), kFlanger);

    // The window's own way to a rack (GUI links): the third aux rack.
    window->showEffectsRackTab(2);
    EXPECT_EQ(window->effectsRackTab(), 2);
    EXPECT_EQ(pane->getCurrentPage(), 2);
}

} // namespace productauxmaster

namespace productauxmaster {

// A type chosen in a slot of the Aux 1 rack through its kind menu: every choice menu
// and read-out of the slot's page shows what the slot's unit plays with, in the unit's
// own words, and every control holds the engine's value. Radio Delay's factory program
// delays "1/4" on the left and "1/8 dot" on the right (stored 0.2 and 0.34).
TEST(ProductAuxMasterEffects, AChosenTypesMenusShowTheUnitsOwnChoices)
{
    PartEditorInstalled installed;
    // With the factory files installed, as a musician's data folder holds them: a kind
    // choice loads the type's default preset from there.
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE));
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    auto* pane = dynamic_cast<AuxMasterEffectsPane*>(window->effectsPage());
    ASSERT_NE(pane, nullptr);
    StripSwitch* pages = window->pageSwitcher()->pageSwitch();
    ASSERT_NE(pages, nullptr);
    const kit::Rect strip = pages->getViewSize();
    click(s, kit::Point(strip.left + 8 * kPageStripStateWidth + kWideStateWidth / 2.0, (strip.top + strip.bottom) / 2));
    click(s, stateCentre(window->multiPage()->pageSwitch(), ProductMasterPane::kEffectsSubPage, kWideStateWidth));
    ASSERT_EQ(window->multiSubPage(), ProductMasterPane::kEffectsSubPage);
    EffectsRackPane* aux1 = pane->rackPage(0);
    ASSERT_NE(aux1, nullptr);
    const std::int32_t first = aux1->firstParameter();
    EffectsRack& rack = s.master->rack(1);

    const struct {
        int type;
        // Parameter and the text its menu must show; -1 for none.
        int parameter;
        const char* shown;
        int secondParameter;
        const char* secondShown;
    } cases[] = {
        {30, 4, "1/4", 6, "1/8 dot"},  // Radio Delay
        {29, -1, nullptr, -1, nullptr}, // Retroplex
        {26, -1, nullptr, -1, nullptr}, // RIZ Izave
        {8, -1, nullptr, -1, nullptr},  // Vintage 3-Band EQ
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.type);
        aux1->kindMenu(0)->showType(k.type);
        aux1->valueChanged(nullptr, aux1->kindMenu(0));
        ASSERT_TRUE(brastel::test::eventually(
            [&] { return rack.getType(0) == k.type && aux1->slotPage(0, k.type).built; }, [&] { s.idle(1); }, 60));
        s.idle(2);
        const EffectsRackPane::SlotPage& page = aux1->slotPage(0, k.type);
        EffectUnit* unit = rack.getUnit(0);
        ASSERT_NE(unit, nullptr);
        int menus = 0;
        for (int p = 0; p < 15; ++p) {
            kit::Control* control = page.controls[p].control;
            if (!control || page.controls[p].kind == 5 || page.controls[p].kind == 6 || page.controls[p].kind == 8)
                continue;
            const std::int32_t tag = first + 2 + p;
            EXPECT_FLOAT_EQ(control->getValue(), s.master->getParameter(tag)) << "parameter " << p;
            if (page.controls[p].kind != 1)
                continue;
            ++menus;
            auto* menu = dynamic_cast<MenuSelector*>(control);
            ASSERT_NE(menu, nullptr) << "parameter " << p;
            // The unit words its value as the menu's entry, a unit after it ("60.0 HZ"
            // for the entry "60"); a value naming no entry has no words.
            char display[256] = {};
            rack.getParameterDisplay(0, p, display, EffectsRack::kCurrentValue);
            std::string words(display);
            words.erase(0, words.find_first_not_of(' '));
            const std::string shown = menu->getMenu()->displayText();
            EXPECT_FALSE(shown.empty()) << "parameter " << p;
            EXPECT_EQ(words.compare(0, shown.size(), shown), 0)
                << "parameter " << p << ": the menu shows \"" << shown << "\", the unit plays \"" << display << "\"";
            if (p == k.parameter)
                EXPECT_EQ(menu->getMenu()->displayText(), k.shown);
            if (p == k.secondParameter)
                EXPECT_EQ(menu->getMenu()->displayText(), k.secondShown);
        }
        EXPECT_GT(menus, 0);
    }
}

} // namespace productauxmaster
