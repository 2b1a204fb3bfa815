// The part editor's "Keymap" page in the product: the plug-in started by the test
// host through its entry point, its editor opened headless, and the product's own
// part editor built for part 1 with a pattern host (the window builds its part panes
// without one, so they show the blank "NoKey" page). Choices injected into the page's
// menus reach part 1's engine keymap; a keymap preset that python3 wrote, chosen in
// the page's preset menu, gives the engine its entries and records one "Keymap" step;
// its controller condition shows the controller values that came in through the host.
#include "DrumKitKeymap.h"
#include "KeymapPresetsPane.h"
#include "KeymapProductSupport.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PartEditorInterface.h"
#include "PopupMenu.h"
#include "PresetMenus.h"
#include "ProductPaneSupport.h"
#include "ProductPartPane.h"
#include "RhLayeredSynth.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "TextLabel.h"
#include "UndoManager.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace productpartkeymappage {

using keymapproduct::KeymapRow;
using keymapproduct::menusAsked;
using keymapproduct::partKeymapRows;

// A press at the preset menu's right end: the rest of it lies under the part's page
// strip, as the part editor places the page.
void clickPresetMenuEnd(producteditor::Session& s, kit::View* menu)
{
    const kit::Rect r = menu->getViewSize();
    const kit::Point end = menu->localToFrame(kit::Point(r.right - 6, (r.top + r.bottom) / 2));
    s.driver->mouseDown(end.x, end.y);
    s.driver->mouseUp(end.x, end.y);
}

// The note grid's row: each menu's selection, -1 for a hidden (zero-width) menu.
std::vector<int> noteRow(KeymapPresetsPane* pane, int note)
{
    std::vector<int> out;
    for (int j = 0; j < KeymapNoteGrid::kMenusPerRow; ++j) {
        PopupMenu* menu = pane->noteGrid()->menuAt(note, j);
        out.push_back(menu->getWidth() > 0 ? int(menu->getSelectedIndex()) : -1);
    }
    return out;
}

TEST(ProductPartKeymapPage, ThePartEditorsKeymapPageEditsPartOnesKeymapByMenuChoicesAndPresets)
{
    PartEditorInstalled installed;
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    const std::string folder = std::string(data.text()) + "/Settings Library/Presets/Factory/Keymap";
    ASSERT_EQ(brastel::test::runCommand("mkdir -p '" + folder + "'"), 0);
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " " +
                                        brastel::test::sourcePath("tests/gui/main/scripts/keymap_presets.py") +
                                        " expected '" + folder + "/Page Kit.kymp' '36,0,64,0,63;38,1,-1,0,127;36,1,-1,0,127;36,5,-1,0,127;'"),
              0);

    producteditor::Session s;
    ASSERT_TRUE(s.open());
    kit::ScriptedResponder user;
    productpane::ResponderScope scope(&user);
    auto* part = dynamic_cast<RhLayeredSynth*>(s.master->part(0));
    ASSERT_NE(part, nullptr);
    s.window()->showMainPage(0);
    s.idle(1);
    auto* windowEditor = dynamic_cast<PartEditor*>(s.window()->getPartPane(0));
    ASSERT_NE(windowEditor, nullptr) << "part 1's pane is not the product's part editor";
    EXPECT_EQ(std::string(windowEditor->pageTitle(PartEditor::kKeymapPage)), "NoKey");

    // The product's part editor over part 1, given a pattern host; it links no page
    // switch into the window's group, which belongs to the window's own part panes.
    PartEditorSetup setup = windowEditor->setup();
    setup.pageGroup = nullptr;
    int patternHost = 0;
    auto* editor = new ProductPartPane(setup.x, setup.y, s.window(), setup, &patternHost);
    ASSERT_TRUE(editor->isBuilt());
    s.window()->addSubPane(editor);
    editor->showPage(PartEditor::kKeymapPage, false);
    s.idle(2);
    EXPECT_EQ(std::string(editor->pageTitle(PartEditor::kKeymapPage)), "Keymap");
    auto* pane = dynamic_cast<KeymapPresetsPane*>(editor->pageAt(PartEditor::kKeymapPage));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->presetMenu()->getViewSize().left, setup.x + 400);
    EXPECT_EQ(pane->presetMenu()->getViewSize().top, setup.y + 120);
    StringList names;
    part->getKeymapSlotNames(names);
    ASSERT_EQ(names.count(), 2);
    EXPECT_EQ(std::string(pane->slotGrid()->labelAt(1)->text()), names.textAt(1));
    ASSERT_TRUE(partKeymapRows(part).empty());

    // The "Sounds" tab, then note 60 (entry 61) in slot 3's first menu.
    productpane::click(s, pane->tabAt(1));
    s.idle(1);
    ASSERT_EQ(pane->getCurrentPage(), 1);
    user.queueMenuEntry(61);
    productpane::click(s, pane->slotGrid()->menuAt(3, 0));
    s.idle(2);
    ASSERT_EQ(menusAsked(user).size(), 1u) << "the press reached the slot menu";
    DrumKitKeymap keymap;
    part->copyDrumKeymap(keymap);
    EXPECT_EQ(keymap.findSlotForNote(60, 0), 3);
    EXPECT_EQ(partKeymapRows(part), (std::vector<KeymapRow>{{60, 3, -1, 0, 127}}));

    // Slot 2 for note 61 in the same grid, then "----" there again: only that mapping goes.
    user.queueMenuEntry(62);
    productpane::click(s, pane->slotGrid()->menuAt(2, 0));
    s.idle(1);
    EXPECT_EQ(partKeymapRows(part), (std::vector<KeymapRow>{{60, 3, -1, 0, 127}, {61, 2, -1, 0, 127}}));
    // A black key (C#3) shows white on black, a white key (C3) and "----" black on white.
    const kit::Color white(255, 255, 255, 255), black(0, 0, 0, 255);
    EXPECT_EQ(pane->slotGrid()->menuAt(2, 0)->getFontColor(), white);
    EXPECT_EQ(pane->slotGrid()->menuAt(2, 0)->getBackColor(), black);
    for (PopupMenu* whiteOnes : {pane->slotGrid()->menuAt(3, 0), pane->slotGrid()->menuAt(3, 1)}) {
        EXPECT_EQ(whiteOnes->getFontColor(), black);
        EXPECT_EQ(whiteOnes->getBackColor(), white);
    }
    user.queueMenuEntry(0);
    productpane::click(s, pane->slotGrid()->menuAt(2, 0));
    s.idle(1);
    EXPECT_EQ(partKeymapRows(part), (std::vector<KeymapRow>{{60, 3, -1, 0, 127}}));
    EXPECT_EQ(pane->slotGrid()->menuAt(2, 0)->getFontColor(), black);
    EXPECT_EQ(pane->slotGrid()->menuAt(2, 0)->getBackColor(), white);
    // Note 0 (C-2, entry 1) is refused: the keymap and the menu stay as they were.
    user.queueMenuEntry(1);
    productpane::click(s, pane->slotGrid()->menuAt(2, 0));
    s.idle(1);
    EXPECT_EQ(partKeymapRows(part), (std::vector<KeymapRow>{{60, 3, -1, 0, 127}}));
    EXPECT_EQ(pane->slotGrid()->menuAt(2, 0)->getSelectedIndex(), 0);

    // The "Keybaord Notes" tab: note 12 (C-1) gets slot 1, then slot 0 in the menu
    // that appears beside it; "(unassigned)" where slot 1 showed removes that mapping
    // only; slot 1 chosen where slot 0 showed replaces it.
    productpane::click(s, pane->tabAt(0));
    s.idle(1);
    ASSERT_EQ(pane->getCurrentPage(), 0);
    EXPECT_EQ(noteRow(pane, 12), (std::vector<int>{0, -1, -1, -1, -1}));
    const std::vector<std::pair<int, int>> noteChoices = {{0, 2}, {1, 1}, {0, 0}, {0, 2}};
    const std::vector<std::vector<KeymapRow>> rowsAfter = {
        {{60, 3, -1, 0, 127}, {12, 1, -1, 0, 127}},
        {{60, 3, -1, 0, 127}, {12, 1, -1, 0, 127}, {12, 0, -1, 0, 127}},
        {{60, 3, -1, 0, 127}, {12, 0, -1, 0, 127}},
        {{60, 3, -1, 0, 127}, {12, 1, -1, 0, 127}}};
    const std::vector<std::vector<int>> menusAfter = {
        {2, 0, -1, -1, -1}, {2, 1, 0, -1, -1}, {1, 0, -1, -1, -1}, {2, 0, -1, -1, -1}};
    for (size_t i = 0; i < noteChoices.size(); ++i) {
        SCOPED_TRACE(i);
        user.queueMenuEntry(noteChoices[i].second);
        productpane::click(s, pane->noteGrid()->menuAt(12, noteChoices[i].first));
        s.idle(1);
        EXPECT_EQ(partKeymapRows(part), rowsAfter[i]);
        EXPECT_EQ(noteRow(pane, 12), menusAfter[i]);
    }
    user.queueMenuEntry(0);
    productpane::click(s, pane->noteGrid()->menuAt(12, 0));
    s.idle(1);
    ASSERT_EQ(partKeymapRows(part), (std::vector<KeymapRow>{{60, 3, -1, 0, 127}}));

    // The page's preset menu lists python's preset; choosing it gives the engine its
    // entries after one "Keymap" step.
    UndoManager* undo = s.master->getUndoManager();
    ASSERT_NE(undo, nullptr);
    const int steps = undo->stepCount();
    user.queueMenuCancel();
    clickPresetMenuEnd(s, pane->presetMenu());
    const size_t asked = menusAsked(user).size();
    const int at = keymapproduct::entryPosition(menusAsked(user).back(), "Page Kit");
    ASSERT_GE(at, 0) << "no keymap preset entry";
    user.queueMenuEntry(at);
    clickPresetMenuEnd(s, pane->presetMenu());
    s.idle(2);
    ASSERT_EQ(menusAsked(user).size(), asked + 1);
    EXPECT_EQ(partKeymapRows(part), (std::vector<KeymapRow>{{36, 0, 64, 0, 63},
                                                            {38, 1, -1, 0, 127},
                                                            {36, 1, -1, 0, 127},
                                                            {36, 5, -1, 0, 127}}));
    // Note 36 plays three slots: three menus with them, a fourth unassigned, no fifth.
    EXPECT_EQ(noteRow(pane, 36), (std::vector<int>{1, 2, 6, 0, -1}));
    EXPECT_EQ(noteRow(pane, 37), (std::vector<int>{0, -1, -1, -1, -1}));
    ASSERT_EQ(undo->stepCount(), steps + 1);
    EXPECT_EQ(std::string(undo->getStep(undo->stepCount() - 1)->label.text()), "Keymap");
    EXPECT_EQ(undo->getStep(undo->stepCount() - 1)->part, 0);
    EXPECT_EQ(pane->slotGrid()->menuAt(0, 0)->getSelectedIndex(), 37);

    // The condition of note 36's entry (controller 64 in 0..63) is read from the
    // controller values the product received: 0 at first, so it holds (red); after
    // controller 64 at 100 has come in through the host, the next edit's refresh
    // shows it failing (green). The entry without a condition keeps the plain colours.
    const kit::Color red(255, 0, 0, 255), green(0, 255, 0, 255), plain(70, 73, 86, 255);
    EXPECT_EQ(pane->slotGrid()->menuAt(0, 0)->getFrameColor(), red);
    EXPECT_EQ(pane->slotGrid()->menuAt(1, 0)->getFrameColor(), black);
    EXPECT_EQ(pane->noteGrid()->menuAt(36, 0)->getBackColor(), red);
    EXPECT_EQ(pane->noteGrid()->menuAt(38, 0)->getBackColor(), plain);
    producteditor::playController(s, 64, 100);
    s.idle(1);
    productpane::click(s, pane->tabAt(1));
    s.idle(1);
    user.queueMenuEntry(61);
    productpane::click(s, pane->slotGrid()->menuAt(2, 0));
    s.idle(1);
    EXPECT_EQ(partKeymapRows(part),
              (std::vector<KeymapRow>{{36, 0, 64, 0, 63},
                                      {38, 1, -1, 0, 127},
                                      {36, 1, -1, 0, 127},
                                      {36, 5, -1, 0, 127},
                                      {60, 2, -1, 0, 127}}));
    EXPECT_EQ(pane->slotGrid()->menuAt(0, 0)->getFrameColor(), green);
    EXPECT_EQ(pane->noteGrid()->menuAt(36, 0)->getBackColor(), green);
    EXPECT_EQ(pane->slotGrid()->menuAt(2, 0)->getFrameColor(), black);

    s.window()->removeSubPane(editor, true);
    editor->forget();
    s.idle(1);
    brastel::test::runCommand("rm -rf '" + folder + "'");
}

} // namespace productpartkeymappage
