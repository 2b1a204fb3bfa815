// The part editor's modulation panes in the product's editor: the plug-in started by
// the test host through its entry point, the editor opened headless with the part
// editor's makers registered, part 0 shown. Each layer's "Mod Matrix" page is the
// matrix its edit pane builds, reached through the click area of the layer's Edit
// page; a routing pane is built as its holder builds it, under part 0's editor. Menu
// choices are injected clicks answered by a scripted responder; values
// reach the master and come back to the panes as the window hands them out.
#include "BitmapButtons.h"
#include "HorizSlider.h"
#include "LayerEditPane.h"
#include "LayerModMatrixPane.h"
#include "ModRoutingPane.h"
#include "ModSourceMenu.h"
#include "ModSourceTable.h"
#include "ModTargetMenu.h"
#include "ModalResponder.h"
#include "NestedPopupMenu.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PartParameterLayout.h"
#include "PopupMenu.h"
#include "ProductEditorSupport.h"
#include "SimpleString.h"
#include "StyledLabels.h"
#include "SynthEngine.h"
#include "TestSupport.h"
#include "UndoManager.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace modpanes {

constexpr int kRow0 = 1695;
// The seven-band graphic equaliser, an effect with parameters to modulate.
constexpr int kGraphicEqType = 9;

std::string titleAt(NestedPopupMenu* menu, int flat)
{
    SimpleString title;
    menu->getEntryTitle(flat, title);
    return title.text();
}

// The first part of the product's editor, with its layer pages and their matrices.
struct Scene {
    bool open()
    {
        if (!s.open())
            return false;
        engine = dynamic_cast<SynthEngine*>(s.master->part(0));
        base = s.master->partParameterBase(0);
        s.window()->showMainPage(0);
        s.idle(1);
        editor = dynamic_cast<PartEditor*>(s.window()->getPartPane(0));
        if (!engine || !editor)
            return false;
        for (int l = 0; l < 2; ++l) {
            layers[l] = dynamic_cast<LayerEditPane*>(editor->layerEditPane(l));
            matrix[l] = layers[l] ? dynamic_cast<LayerModMatrixPane*>(layers[l]->modMatrixPage()) : nullptr;
        }
        return matrix[0] && matrix[1];
    }
    // A parameter of part 0 set as the host sets it; the panes hear of it at idle.
    void set(int place, float value)
    {
        s.master->setParameterAndNotifyHooks(base + place, 0, 0, value);
        s.idle(1);
    }
    void setIndex(int place, int n) { set(place, indexToParameterValue(n)); }
    int indexAt(int place) const { return parameterValueToIndex(engine->getParameter(place)); }
    int entryOf(const char* key) const { return engine->modulationTable().findEntryByName(key, 0); }
    void clickLayerTab(int l)
    {
        const kit::Rect strip = editor->tabStrip()->getViewSize();
        s.driver->click(strip.left + 60 * (PartEditor::kLayerAPage + l) + 30, strip.top + 10);
        s.idle(1);
    }
    // Shows layer l's matrix where the layer's edit pane places it: the layer's page
    // by its tab (a second click on it brings its Edit page back), the Edit page's
    // click area to the "Mod Matrix" page, and the patch browser beside it on its
    // blank page so that clicks reach the whole layer page.
    void showMatrix(int l)
    {
        clickLayerTab(l);
        if (layers[l]->getCurrentPage() != LayerEditPane::kModMatrix) {
            if (layers[l]->getCurrentPage() != LayerEditPane::kEdit)
                clickLayerTab(l);
            editor->browserSwitch()->showPage(PartEditor::kBlankSwitchPage, false);
            s.idle(1);
            clickOn(layers[l]->area(LayerEditPane::kA3));
        }
        editor->browserSwitch()->showPage(PartEditor::kBlankSwitchPage, false);
        s.idle(1);
    }
    // Layer A's matrix on show, row k targeting "A tune"; the row's target menu.
    ModTargetMenu* rowOnTune(int k)
    {
        showMatrix(0);
        setIndex(kRow0 + 7 * k + 1, entryOf("A tune") + 1);
        return matrix[0]->targetMenu(k);
    }
    void clickOn(kit::View* view)
    {
        const kit::Point c = producteditor::centreInWindow(view);
        s.driver->click(c.x, c.y);
        s.idle(1);
    }

    PartEditorInstalled installed;
    producteditor::Session s;
    SynthEngine* engine = nullptr;
    PartEditor* editor = nullptr;
    LayerEditPane* layers[2] = {};
    LayerModMatrixPane* matrix[2] = {};
    int base = 0;
};

// The top-level position of a submenu's entry and the position inside it of the flat
// index, as a scripted user answers the two lists.
struct MenuPath {
    int top = -1;
    int inner = -1;
};

MenuPath pathOf(NestedPopupMenu* menu, int flat)
{
    MenuPath path;
    path.top = menu->positionOfFlat(flat);
    for (int j = 0; j < menu->getSubmenuCount(); ++j)
        if (menu->getEntry(path.top)->getSubmenu() == menu->getSubmenu(j))
            path.inner = flat - menu->getSubmenuStart(j);
    return path;
}

// Opens the menu by a click and answers with the entry of the flat index.
void choose(Scene& sc, ModTargetMenu* target, int flat)
{
    kit::ScriptedResponder answers;
    producteditor::ResponderScope scope(&answers);
    const MenuPath path = pathOf(target->menu(), flat);
    answers.queueMenuEntry(path.top);
    if (path.inner >= 0)
        answers.queueMenuEntry(path.inner);
    sc.clickOn(target->menu());
    EXPECT_EQ(answers.pendingAnswers(), 0u);
}

TEST(ModulationPanes, TheProductsMatrixRowZeroChoosesFmFrequencyForLayerA)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    sc.showMatrix(0);
    LayerModMatrixPane* m = sc.matrix[0];
    ASSERT_TRUE(GOPane::isShownInFrame(m->targetMenu(0)->menu()));
    ModTargetMenu* target = m->targetMenu(0);
    ASSERT_TRUE(target->isMenuEnabled());
    EXPECT_EQ(titleAt(target->menu(), 3), "FM Frequency");

    kit::ScriptedResponder answers;
    {
        producteditor::ResponderScope scope(&answers);
        answers.queueMenuEntry(1);  // "Oscillator"
        answers.queueMenuEntry(2);  // its third entry
        sc.clickOn(target->menu());
    }
    ASSERT_EQ(answers.requests().size(), 2u);
    const std::vector<std::string>& top = answers.requests()[0].entries;
    ASSERT_GE(top.size(), 3u);
    EXPECT_EQ(top[1], "Oscillator");
    EXPECT_EQ(answers.requests()[1].entries[2], "FM Frequency");
    // Row 0 of part 0 now targets "A modint", read back through the engine's rows.
    const int entry = sc.entryOf("A modint");
    ASSERT_GE(entry, 0);
    const int first = sc.engine->parameterOfModRow(0);
    EXPECT_EQ(first, kRow0);
    EXPECT_EQ(sc.indexAt(first + 1), entry + 1);
    EXPECT_EQ(sc.engine->modRowOfParameter(first + 1), 0);
    EXPECT_EQ(target->menu()->getSelectedIndex(), 3);
    // What the learn and the read-outs take of the menu: the key, not the entry's text.
    char choice[256] = {};
    target->menu()->getChoiceCount(choice);
    EXPECT_STREQ(choice, "A modint");

    // The row's source menu, under the target menus of the page, takes its click too.
    {
        producteditor::ResponderScope scope(&answers);
        answers.queueMenuEntry(2);  // "LFO2"
        sc.clickOn(m->sourceMenu(0));
    }
    EXPECT_EQ(sc.indexAt(first), sc.engine->modulationTable().findModulatorByName("LFO2") + 1);
}

TEST(ModulationPanes, TheTargetMenuLeavesOutExtendedRowsAndStoresTheLayersKey)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    ASSERT_EQ(extendedModulation, 0);
    for (int l = 0; l < 2; ++l) {
        ModTargetMenu* target = sc.matrix[l]->targetMenu(1);
        NestedPopupMenu* menu = target->menu();
        EXPECT_EQ(target->shownRows(), 77);
        for (int i = 0; i < menu->flatCount(); ++i)
            EXPECT_NE(titleAt(menu, i), "Unison Detune") << i;
        EXPECT_EQ(titleAt(menu, 3), "FM Frequency");
        SimpleString key;
        target->valueText(3, key);
        EXPECT_STREQ(key.text(), l == 0 ? "A modint" : "B modint");
        target->valueText(0, key);
        EXPECT_STREQ(key.text(), "OFF");
        EXPECT_EQ(titleAt(menu, target->allLayersIndex()), "Modulate All Layers");
    }
    // Layer B's row 1 chooses index 3: the engine's index of "B modint".
    sc.showMatrix(1);
    choose(sc, sc.matrix[1]->targetMenu(1), 3);
    EXPECT_EQ(sc.indexAt(kRow0 + 7 + 1), sc.entryOf("B modint") + 1);
}

TEST(ModulationPanes, AnotherLayersTargetShowsGreyedAndDisablesBothMenusOfTheRow)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    const int tune = sc.entryOf("A tune");
    ASSERT_GE(tune, 0);
    sc.setIndex(kRow0 + 7 * 5 + 1, tune + 1);
    ModTargetMenu* inB = sc.matrix[1]->targetMenu(5);
    EXPECT_FALSE(inB->isMenuEnabled());
    EXPECT_STREQ(inB->menu()->getFixedLabel(), "Pitch Coarse");
    EXPECT_EQ(inB->menu()->getFontColor(), sc.matrix[1]->greyColour());
    EXPECT_FALSE(sc.matrix[1]->sourceMenu(5)->getMouseEnabled());
    EXPECT_EQ(sc.matrix[1]->sourceMenu(5)->getFontColor(), sc.matrix[1]->greyColour());
    // Layer A's page shows its own target, both menus open to the mouse.
    ModTargetMenu* inA = sc.matrix[0]->targetMenu(5);
    EXPECT_TRUE(inA->isMenuEnabled());
    EXPECT_TRUE(sc.matrix[0]->sourceMenu(5)->getMouseEnabled());
    EXPECT_EQ(titleAt(inA->menu(), inA->menu()->getSelectedIndex()), "Pitch Coarse");
    // The row's value slider shows "A tune" on both pages.
    EXPECT_EQ(sc.matrix[1]->valueSlider(5)->getTag(), sc.base + sc.engine->modulationTable().getEntryId(tune));
}

TEST(ModulationPanes, ModulateAllLayersFlipsTheSwitchAndIsOnlyForLayerTargets)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    // Row 3: on the layer page row 2's target menu lies under the layer information
    // pane's source menu, which takes the click.
    ModTargetMenu* target = sc.rowOnTune(3);
    const int row = kRow0 + 7 * 3;
    const int tune = sc.entryOf("A tune");
    sc.set(row + 6, 0.02f);
    target->menuWillOpen(0);
    kit::MenuItem* all = target->menu()->getEntry(target->menu()->getNbEntries() - 1);
    EXPECT_TRUE(all->isChecked());
    EXPECT_TRUE(all->isEnabled());

    choose(sc, target, target->allLayersIndex());
    EXPECT_FLOAT_EQ(sc.engine->getParameter(row + 6), 0.0f);
    EXPECT_EQ(sc.indexAt(row + 1), tune + 1);
    choose(sc, target, target->allLayersIndex());
    EXPECT_FLOAT_EQ(sc.engine->getParameter(row + 6), 1.0f);
    EXPECT_EQ(sc.indexAt(row + 1), tune + 1);
    EXPECT_EQ(titleAt(target->menu(), target->menu()->getSelectedIndex()), "Pitch Coarse");

    // A part target: the entry is there but not to be chosen.
    sc.setIndex(row + 1, sc.entryOf("LFO1 rate") + 1);
    target->menuWillOpen(0);
    EXPECT_EQ(titleAt(target->menu(), target->menu()->getSelectedIndex()), "LFO1 Rate");
    all = target->menu()->getEntry(target->menu()->getNbEntries() - 1);
    EXPECT_FALSE(all->isEnabled());
}

TEST(ModulationPanes, EffectSubmenusFollowTheLoadedEffectsAndAreNeverRebuiltWhileOpen)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    ModTargetMenu* target = sc.matrix[0]->targetMenu(3);
    auto hasTitle = [&](const char* title) {
        for (int p = 0; p < target->menu()->getNbEntries(); ++p)
            if (target->menu()->getEntry(p)->getTitle() == title)
                return true;
        return false;
    };
    target->menuWillOpen(0);
    EXPECT_FALSE(hasTitle("Part Aux Effects"));
    EXPECT_EQ(target->effectCount(), 0);

    // An effect in the aux rack's first slot: its parameters join at the next opening.
    sc.set(PartLayout::partRackFirstIndex(1), indexToParameterValue(kGraphicEqType));
    target->menuWillOpen(0);
    ASSERT_TRUE(hasTitle("Part Aux Effects")) << "no effect parameters listed";
    ASSERT_GT(target->effectCount(), 0);
    const int first = target->shownRows() + 1;
    SimpleString key;
    target->valueText(first, key);
    const int entry = sc.entryOf(key.text());
    ASSERT_GE(entry, 0) << key.text();
    EXPECT_EQ(target->findMenuIndex(key.text(), 0, nullptr), first);
    // An effect parameter is a part target: "Modulate All Layers" stays unavailable.
    sc.setIndex(kRow0 + 7 * 3 + 1, entry + 1);
    EXPECT_EQ(target->menu()->getSelectedIndex(), first);
    EXPECT_FALSE(target->menu()->getEntry(target->menu()->getNbEntries() - 1)->isEnabled());
    // Taken out again, the effect leaves the menu at the next opening.
    sc.set(PartLayout::partRackFirstIndex(1), indexToParameterValue(0));
    target->menuWillOpen(0);
    EXPECT_FALSE(hasTitle("Part Aux Effects"));
    EXPECT_EQ(target->effectCount(), 0);
    EXPECT_EQ(titleAt(target->menu(), target->allLayersIndex()), "Modulate All Layers");

    // While a user holds the menu open, a value arriving leaves its entries alone.
    struct HoldingResponder : kit::ModalResponder {
        std::int32_t chooseMenuEntry(kit::OptionMenu& menu) override
        {
            openDuring = kit::isMenuOpen(menu);
            before = t->rebuildCount();
            entries = menu.getNbEntries();
            t->setParameter(t->targetTag(), indexToParameterValue(0));
            after = t->rebuildCount();
            same = menu.getNbEntries() == entries;
            return kit::kModalCancel;
        }
        ModTargetMenu* t = nullptr;
        bool openDuring = false, same = false;
        int before = 0, after = 0, entries = 0;
    } holding;
    holding.t = target;
    {
        producteditor::ResponderScope scope(&holding);
        sc.showMatrix(0);
        sc.clickOn(target->menu());
    }
    EXPECT_TRUE(holding.openDuring);
    EXPECT_EQ(holding.after, holding.before);
    EXPECT_TRUE(holding.same);
    EXPECT_FALSE(kit::isMenuOpen(*target->menu()));
    target->setParameter(target->targetTag(), indexToParameterValue(0));
    EXPECT_GT(target->rebuildCount(), holding.after);
}

TEST(ModulationPanes, AKeyTheEngineNeverRegisteredSendsNothing)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    ModTargetMenu* target = sc.rowOnTune(4);
    const int row = kRow0 + 7 * 4;
    const int tune = sc.entryOf("A tune");
    int unknown = -1;
    SimpleString key;
    for (int i = 1; i <= target->shownRows() && unknown < 0; ++i) {
        target->valueText(i, key);
        if (sc.entryOf(key.text()) < 0)
            unknown = i;
    }
    ASSERT_GT(unknown, 0) << "every key of the menu is registered";
    target->valueText(unknown, key);
    choose(sc, target, unknown);
    EXPECT_EQ(sc.indexAt(row + 1), tune + 1) << key.text();
    EXPECT_EQ(titleAt(target->menu(), target->menu()->getSelectedIndex()), "Pitch Coarse");
}

TEST(ModulationPanes, ThePartEditorsSourceMenuIsTheShownLayersWithoutOff)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    // What the parameter context menu asks the part editor for: the same sources as
    // the matrix's menu of the layer on show, without its "OFF".
    PopupMenu menu(0, 0, nullptr, -1);
    sc.editor->fillModSourceMenu(&menu);
    ModSourceMenu* matrixMenu = sc.matrix[0]->sourceMenu(0);
    ASSERT_EQ(menu.getNbEntries(), matrixMenu->getNbEntries() - 1);
    for (int i = 0; i < menu.getNbEntries(); ++i)
        EXPECT_EQ(menu.getEntry(i)->getTitle(), matrixMenu->getEntry(i + 1)->getTitle()) << i;
}

TEST(ModulationPanes, SourceMenusListTheLayersOwnSources)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    const std::vector<std::string> expected = {
        "OFF", "LFO1", "LFO2", "LFO3", "LFO4", "LFO5", "LFO6", "Alternate", "Alternate Unipolar", "3-Step", "4-Step",
        "Random 1", "Random 2", "Random 3", "Random 4", "Random Unipolar", "Bias 1", "Bias 2", "Bias 3", "Bias 4",
        "Bias 5", "Bias 6", "Bias 7", "Bias 8", "Constant", "Constant Bipolar", "Velocity", "Key Tracking",
        "Filter Envelope", "Amp Envelope", "Mod Envelope1", "Mod Envelope2", "Wheel", "Aftertouch", "Pitch Bender",
        "Breath Controller", "Foot Controller", "Expression", "Sustain", "Sostenuto", "Soft Pedal", "Legato",
        "User CC", "Morphing Source"};
    ModSourceMenu* a = sc.matrix[0]->sourceMenu(0);
    ASSERT_EQ(a->getNbEntries(), int(expected.size()));
    for (int i = 0; i < a->getNbEntries(); ++i)
        EXPECT_EQ(a->getEntry(i)->getTitle(), expected[size_t(i)]) << i;
    const ModSourceTable& table = sc.engine->modulationTable();
    const int bFilter = table.findModulatorByName("Layer B FENV");
    const int aFilter = table.findModulatorByName("Layer A FENV");
    const int lfo7 = table.findModulatorByName("LFO7");
    ASSERT_GE(bFilter, 0);
    ASSERT_GE(aFilter, 0);
    ASSERT_GE(lfo7, 0);
    ModSourceMenu* b = sc.matrix[1]->sourceMenu(0);
    SimpleString text;
    b->textForCode(bFilter + 1, text);
    EXPECT_STREQ(text.text(), "Filter Envelope");
    b->textForCode(aFilter + 1, text);
    EXPECT_STREQ(text.text(), "Other layer");
    a->textForCode(lfo7 + 1, text);
    EXPECT_STREQ(text.text(), "Other layer");
    // Stored through the engine, the row's menus show them so.
    sc.setIndex(kRow0 + 7 * 6, aFilter + 1);
    sc.matrix[1]->sourceMenu(6)->getSelectedText(text);
    EXPECT_STREQ(text.text(), "Other layer");
    sc.setIndex(kRow0 + 7 * 6, bFilter + 1);
    sc.matrix[1]->sourceMenu(6)->getSelectedText(text);
    EXPECT_STREQ(text.text(), "Filter Envelope");
    sc.matrix[1]->sourceMenu(6)->valueText(text);
    EXPECT_STREQ(text.text(), "Layer B FENV");
}

TEST(ModulationPanes, MatrixRowsCarryTheirTagsAndTheValueSliderFollowsTheTarget)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    LayerModMatrixPane* m = sc.matrix[0];
    for (int k = 0; k < LayerModMatrixPane::kRows; ++k) {
        const int row = sc.base + 1695 + 7 * k;
        EXPECT_EQ(m->sourceMenu(k)->getTag(), row) << k;
        EXPECT_EQ(m->targetMenu(k)->targetTag(), row + 1) << k;
        EXPECT_EQ(m->invertToggle(k)->getTag(), row + 2) << k;
        EXPECT_EQ(m->depthSlider(k)->getTag(), row + 3) << k;
        EXPECT_EQ(m->muteToggle(k)->getTag(), row + 4) << k;
        EXPECT_EQ(m->smoothingSlider(k)->getTag(), row + 5) << k;
        EXPECT_EQ(m->allSwitch(k)->getTag(), row + 6) << k;
    }
    sc.showMatrix(0);
    const int cutoff = sc.entryOf("A freq");
    ASSERT_GE(cutoff, 0);
    const int id = sc.engine->modulationTable().getEntryId(cutoff);
    sc.set(id, 0.3f);
    const int cutoffIndex = m->targetMenu(3)->findMenuIndex("A freq", 0, nullptr);
    ASSERT_GT(cutoffIndex, 0);
    choose(sc, m->targetMenu(3), cutoffIndex);
    EXPECT_EQ(m->valueSlider(3)->getTag(), sc.base + id);
    EXPECT_NEAR(m->valueSlider(3)->getValue(), 0.3f, 1e-6);
    // The target's later changes reach the slider under its new tag.
    sc.set(id, 0.7f);
    EXPECT_NEAR(m->valueSlider(3)->getValue(), 0.7f, 1e-6);
    choose(sc, m->targetMenu(3), 0);
    EXPECT_EQ(sc.indexAt(kRow0 + 7 * 3 + 1), 0);
    EXPECT_EQ(m->valueSlider(3)->getTag(), -1);
    EXPECT_FLOAT_EQ(m->valueSlider(3)->getValue(), 0.5f);
}

TEST(ModulationPanes, TheLiveReadOutRunsOnOneCallInSix)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    sc.showMatrix(0);
    int worked = 0;
    for (int i = 0; i < 12; ++i)
        worked += sc.matrix[0]->refreshModulationDisplay();
    EXPECT_EQ(worked, 2);
    // Off screen (layer B's page is not in the frame) nothing runs.
    EXPECT_EQ(sc.matrix[1]->getFrame(), nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sc.matrix[1]->refreshModulationDisplay(), 0);
}

// A routing pane of layer A, placed under part 0's editor as its holder places it.
struct RoutingScene : Scene {
    bool open()
    {
        if (!Scene::open())
            return false;
        pane = new ModRoutingPane(0, 0, base, editor, engine, 0, 0, 189, kit::kBlack, kit::Color(0x46, 0x49, 0x56),
                                  70, -1, -1, -1, -1);
        editor->addSubPane(pane);
        editor->rebuildParameterIndex(nullptr, nullptr, true, nullptr, nullptr);
        s.idle(1);
        return true;
    }
    ~RoutingScene()
    {
        if (pane) {
            editor->removeSubPane(pane, true);
            pane->forget();
        }
    }
    // Row r routes source key to target key.
    void route(int r, const char* source, const char* target)
    {
        setIndex(kRow0 + 7 * r, engine->modulationTable().findModulatorByName(source) + 1);
        setIndex(kRow0 + 7 * r + 1, entryOf(target) + 1);
    }
    std::vector<std::string> listed()
    {
        pane->rebuildRoutingMenu();
        std::vector<std::string> out;
        for (int p = 0; p < pane->routingMenu()->getNbEntries(); ++p)
            out.push_back(pane->routingMenu()->getEntry(p)->getTitle());
        return out;
    }
    void chooseRouting(int position)
    {
        kit::ScriptedResponder answers;
        producteditor::ResponderScope scope(&answers);
        answers.queueMenuEntry(position);
        clickOn(pane->routingMenu());
    }
    ModRoutingPane* pane = nullptr;
};

TEST(ModulationPanes, TheRoutingListShowsTheRowsInUseWithTheirValues)
{
    RoutingScene sc;
    ASSERT_TRUE(sc.open());
    const std::vector<std::string> fixed = {"New Modulation Routing", "Remove Modulation Routing", "---------"};
    EXPECT_EQ(sc.listed(), fixed);

    sc.route(0, "LFO1", "A tune");
    sc.route(2, "Layer B FENV", "A freq");
    const std::vector<std::string> two = {fixed[0], fixed[1], fixed[2], "LFO1 -> Pitch Coarse",
                                          "Other layer -> Cutoff"};
    EXPECT_EQ(sc.listed(), two);
    EXPECT_EQ(sc.pane->routingMenu()->codeAt(3), 3);
    EXPECT_EQ(sc.pane->routingMenu()->codeAt(4), 5);

    // The second routing chosen through the list: row 2's controls.
    sc.chooseRouting(4);
    EXPECT_EQ(sc.pane->currentRowParameter(), kRow0 + 14);
    EXPECT_EQ(sc.pane->targetMenu()->targetTag(), sc.base + kRow0 + 15);
    EXPECT_EQ(sc.pane->depthSlider()->getTag(), sc.base + kRow0 + 17);
    EXPECT_EQ(sc.pane->sourceMenu()->getTag(), sc.base + kRow0 + 14);
    EXPECT_EQ(sc.pane->muteSwitch()->getTag(), sc.base + kRow0 + 18);
    EXPECT_EQ(sc.pane->invertSwitch()->getTag(), sc.base + kRow0 + 16);
    EXPECT_EQ(sc.pane->routingMenu()->getSelectedIndex(), 5);
    SimpleString text;
    sc.pane->sourceMenu()->getSelectedText(text);
    EXPECT_STREQ(text.text(), "Other layer");
    EXPECT_EQ(titleAt(sc.pane->targetMenu()->menu(), sc.pane->targetMenu()->menu()->getSelectedIndex()), "Cutoff");
}

TEST(ModulationPanes, RemoveClearsOnlySourceAndTargetAndNeedsARoutingShown)
{
    RoutingScene sc;
    ASSERT_TRUE(sc.open());
    // Nothing shown yet: Remove leaves the part's first parameters alone.
    sc.set(0, 0.25f);
    sc.set(1, 0.75f);
    ASSERT_EQ(sc.pane->currentRowParameter(), 0);
    sc.chooseRouting(1);
    EXPECT_FLOAT_EQ(sc.engine->getParameter(0), 0.25f);
    EXPECT_FLOAT_EQ(sc.engine->getParameter(1), 0.75f);

    sc.route(2, "LFO2", "A res");
    const float kept[5] = {1.0f, 0.6f, 1.0f, 0.4f, 1.0f};  // invert, depth, mute, smoothing, all
    for (int k = 0; k < 5; ++k)
        sc.set(kRow0 + 14 + 2 + k, kept[k]);
    sc.pane->selectRouting(kRow0 + 14);
    sc.chooseRouting(1);
    EXPECT_EQ(sc.indexAt(kRow0 + 14), 0);
    EXPECT_EQ(sc.indexAt(kRow0 + 15), 0);
    for (int k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ(sc.engine->getParameter(kRow0 + 14 + 2 + k), kept[k]) << k;
}

TEST(ModulationPanes, StateCodesShowTheFirstFreeRowWithUndoHeld)
{
    RoutingScene sc;
    ASSERT_TRUE(sc.open());
    sc.route(0, "LFO1", "A tune");
    sc.route(1, "LFO2", "A res");
    // A row with only a source is not free.
    sc.setIndex(kRow0 + 14, 3);
    UndoManager* undo = sc.engine->getUndoManager();
    ASSERT_NE(undo, nullptr);
    for (int code : {0, 1, 2, 5}) {
        sc.pane->selectRouting(kRow0);
        sc.pane->notifySubPanes(code);
        EXPECT_EQ(sc.pane->currentRowParameter(), kRow0 + 21) << code;
        EXPECT_EQ(sc.pane->routingMenu()->getSelectedIndex(), 3 + 3) << code;
        EXPECT_FALSE(undo->isSuspended()) << code;
    }
    sc.pane->selectRouting(kRow0);
    sc.pane->notifySubPanes(GOPane::kEditorOpening);
    EXPECT_EQ(sc.pane->currentRowParameter(), kRow0);
}

TEST(ModulationPanes, TheRoutingPanesReadOutDrawsAtIdleForARoutingShown)
{
    RoutingScene sc;
    ASSERT_TRUE(sc.open());
    EXPECT_EQ(sc.pane->idle(), 0);
    sc.route(0, "LFO1", "A tune");
    sc.set(kRow0 + 3, 1.0f);
    sc.pane->selectRouting(kRow0);
    EXPECT_EQ(sc.pane->idle(), 1);
    EXPECT_TRUE(sc.pane->valueSlider()->rangeDisplayOn());
    EXPECT_EQ(sc.pane->valueSlider()->getTag(), sc.base + sc.engine->modulationTable().getEntryId(sc.entryOf("A tune")));
}

// Rows written by python3 as the engine's matrix element, read by the engine; the
// menus' texts against the tables python3 derives from the engine's own target names.
TEST(ModulationPanes, RowsReadFromOutsideShowAsTheNameDumpSays)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    const std::string dir = brastel::test::makeTempDir("modrows");
    {
        std::ofstream dump(dir + "/targets.txt");
        const ModSourceTable& table = sc.engine->modulationTable();
        for (int i = 0; i < table.entryCount(); ++i)
            dump << i << '\t' << table.getEntryName(i) << '\n';
        std::ofstream sources(dir + "/sources.txt");
        for (int i = 0; i < table.modulatorCount(); ++i)
            sources << i << '\t' << table.getSourceName(i) << '\n';
    }
    const std::string script = brastel::test::sourcePath("tests/gui/editor/scripts/modulation_rows.py");
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" + script + "' '" + dir + "'"), 0);
    for (const char* kind : {"full", "sparse", "cross"}) {
        SimpleString path((dir + "/" + kind + ".xml").c_str());
        XmlDocument doc;
        doc.path.assign(path.text());
        XmlElement top, root;
        ASSERT_TRUE(doc.load(top) && top.nextChild(root)) << kind;
        // Read as a patch load reads it: with the values taken.
        sc.engine->setLoadFlags(kLoadValues);
        sc.engine->modulationMatrixXml(root, kRow0, 0, -1, SynthEngine::kPatchDataVersion);
        sc.engine->setLoadFlags(0);
        // Each row's expected texts: layer A's target, layer B's target, layer B's source.
        std::ifstream expected(dir + "/" + kind + ".expected");
        std::string line;
        int rows = 0;
        while (std::getline(expected, line)) {
            std::istringstream fields(line);
            int r = 0;
            std::string a, b, source;
            fields >> r;
            fields.ignore(1);
            std::getline(fields, a, '\t');
            std::getline(fields, b, '\t');
            std::getline(fields, source);
            const int place = kRow0 + 7 * r;
            ASSERT_GT(sc.indexAt(place + 1), 0) << kind << " row " << r << " not read";
            sc.s.master->setParameterAndNotifyHooks(sc.base + place + 1, 0, 0, sc.engine->getParameter(place + 1));
            sc.s.master->setParameterAndNotifyHooks(sc.base + place, 0, 0, sc.engine->getParameter(place));
            sc.s.idle(1);
            for (int l = 0; l < 2; ++l) {
                ModTargetMenu* t = sc.matrix[l]->targetMenu(r);
                const std::string shown = t->isMenuEnabled()
                                              ? titleAt(t->menu(), t->menu()->getSelectedIndex())
                                              : std::string("grey:") + t->menu()->getFixedLabel();
                EXPECT_EQ(shown, l == 0 ? a : b) << kind << " row " << r << " layer " << l;
            }
            SimpleString text;
            sc.matrix[1]->sourceMenu(r)->getSelectedText(text);
            EXPECT_EQ(text.text(), source) << kind << " row " << r;
            ++rows;
        }
        EXPECT_GT(rows, 0) << kind;
    }
}

} // namespace modpanes
