// The keymap pane in the product's own editor: the plug-in started by the test host
// through its entry point, its editor opened headless, a patch the product wrote loaded
// into part 1, and the keymap pane over part 1's engine held by part 1's pane (the
// window gives its part editors no pattern host, so they have no keymap page of their
// own). A slot chosen for a note with injected events reaches the part engine's keymap;
// a keymap preset that python3 wrote, chosen in the pane's preset menu, gives the
// engine its entries and records one "Keymap" step, which the window's undo and redo
// take back and forth; a saved patch stores the keymap.
#include "KeymapPresetsPane.h"
#include "KeymapProductSupport.h"

#include "ModalResponder.h"
#include "PartEditorInterface.h"
#include "PresetMenus.h"
#include "ProductEditorSupport.h"
#include "RhLayeredSynth.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "TextLabel.h"
#include "UndoManager.h"
#include "VexoEngine.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace productkeymaptest {

using brastel::test::runCommand;
using Entry = keymapproduct::KeymapRow;
using keymapproduct::menusAsked;

std::vector<Entry> engineEntries(RhLayeredSynth* part) { return keymapproduct::partKeymapRows(part); }

struct ResponderScope {
    explicit ResponderScope(kit::ModalResponder* r) { kit::setModalResponder(r); }
    ~ResponderScope() { kit::setModalResponder(nullptr); }
};

// A click on the view's middle at window coordinates.
void click(producteditor::Session& s, kit::View* view)
{
    const kit::Rect r = view->getViewSize();
    const kit::Point centre = view->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    s.driver->mouseDown(centre.x, centre.y);
    s.driver->mouseUp(centre.x, centre.y);
}

TEST(ProductKeymapPane, ASlotChosenForANoteAndAChosenPresetReachThePartEnginesKeymap)
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    const std::string folder = std::string(data.text()) + "/Settings Library/Presets/Factory/Keymap";
    ASSERT_EQ(runCommand("mkdir -p '" + folder + "'"), 0);
    ASSERT_EQ(runCommand(brastel::test::systemPython() + " " +
                         brastel::test::sourcePath("tests/gui/main/scripts/keymap_presets.py") + " expected '" +
                         folder + "/Python Kit.kymp' '36,0,64,0,63;38,1,-1,0,127;36,1,64,64,127;'"),
              0);
    const std::string staging = brastel::test::makeTempDir("kitpatch");

    producteditor::Session s;
    ASSERT_TRUE(s.open());
    kit::ScriptedResponder user;
    ResponderScope scope(&user);
    auto* part = dynamic_cast<RhLayeredSynth*>(s.master->part(0));
    ASSERT_NE(part, nullptr);

    // Part 1 plays a patch the product wrote: no sampled source, so its two keymap
    // slots carry the kit's drum piece names.
    auto* vexo = static_cast<VexoEngine*>(s.master->part(0));
    vexo->currentPatch().setName("Kit");
    const std::string patch = staging + "/Kit.prt_brs";
    ASSERT_EQ(vexo->savePatchFile(patch.c_str(), nullptr, "prt_", 0), 1);
    ASSERT_EQ(vexo->loadPatchFile(patch.c_str(), "", vexo->patchLoadFlags()), 0);
    s.window()->showMainPage(0);
    s.idle(1);
    PartEditorInterface* partPane = s.window()->getPartPane(0);
    ASSERT_NE(partPane, nullptr);
    ASSERT_TRUE(engineEntries(part).empty());

    auto* pane = new KeymapPresetsPane(30, 160, partPane, part, part);
    partPane->addSubPane(pane);
    s.idle(2);
    StringList names;
    part->getKeymapSlotNames(names);
    ASSERT_EQ(names.count(), 2);
    EXPECT_EQ(std::string(pane->slotGrid()->labelAt(1)->text()), names.textAt(1));

    // The "Sounds" tab, then note 60 (C3, entry 61) in slot 3's first menu.
    click(s, pane->tabAt(1));
    s.idle(1);
    ASSERT_EQ(pane->getCurrentPage(), 1);
    user.queueMenuEntry(61);
    click(s, pane->slotGrid()->menuAt(3, 0));
    s.idle(2);
    ASSERT_EQ(menusAsked(user).size(), 1u) << "the press reached the slot menu";
    EXPECT_EQ(menusAsked(user).back().entries.size(), 129u);
    DrumKitKeymap keymap;
    part->copyDrumKeymap(keymap);
    EXPECT_EQ(keymap.findSlotForNote(60, 0), 3);
    EXPECT_EQ(engineEntries(part), (std::vector<Entry>{{60, 3, -1, 0, 127}}));
    EXPECT_EQ(pane->slotGrid()->menuAt(3, 0)->getSelectedIndex(), 61);
    // The note grid shows the mapping too (slot 3 has no name of its own there).
    EXPECT_EQ(pane->noteGrid()->menuAt(60, 0)->getSelectedIndex(), 4);
    EXPECT_GT(pane->noteGrid()->menuAt(60, 1)->getWidth(), 0);

    // The preset menu lists python's preset; choosing it gives the engine its entries.
    UndoManager* undo = s.master->getUndoManager();
    ASSERT_NE(undo, nullptr);
    const int steps = undo->stepCount();
    user.queueMenuCancel();
    click(s, pane->presetMenu());
    ASSERT_EQ(menusAsked(user).size(), 2u) << "the press reached the preset menu";
    const int at = keymapproduct::entryPosition(menusAsked(user).back(), "Python Kit");
    ASSERT_GE(at, 0) << "no keymap preset entry";
    user.queueMenuEntry(at);
    click(s, pane->presetMenu());
    s.idle(2);
    EXPECT_EQ(engineEntries(part),
              (std::vector<Entry>{{36, 0, 64, 0, 63}, {38, 1, -1, 0, 127}, {36, 1, 64, 64, 127}}));
    ASSERT_EQ(undo->stepCount(), steps + 1);
    EXPECT_EQ(std::string(undo->getStep(undo->stepCount() - 1)->label.text()), "Keymap");
    EXPECT_EQ(undo->getStep(undo->stepCount() - 1)->part, 0);
    EXPECT_FALSE(undo->isSuspended());
    EXPECT_EQ(pane->slotGrid()->menuAt(1, 0)->getSelectedIndex(), 39);
    EXPECT_EQ(pane->slotGrid()->menuAt(1, 1)->getSelectedIndex(), 37);

    // The part's state holds its keymap: the window's undo of the "Keymap" step
    // brings back the mapping from before the preset, its redo the preset's entries.
    const std::vector<Entry> preset = engineEntries(part);
    s.window()->undo(0);
    s.idle(2);
    EXPECT_EQ(engineEntries(part), (std::vector<Entry>{{60, 3, -1, 0, 127}}));
    s.window()->redo();
    s.idle(2);
    EXPECT_EQ(engineEntries(part), preset);

    // A saved patch stores the keymap (read back by python3) and gives it to the
    // part that loads it.
    const std::string stored = staging + "/Stored.prt_brs";
    ASSERT_EQ(vexo->savePatchFile(stored.c_str(), nullptr, "prt_", 0), 1);
    std::string read;
    ASSERT_EQ(runCommand(brastel::test::systemPython() +
                             " -c \"import sys, xml.etree.ElementTree as E\n"
                             "r = E.parse(sys.argv[1]).getroot()\n"
                             "print(';'.join(','.join(m.get(k) for k in ('Note', 'SK', 'CCid', 'CCmin', 'CCmax'))"
                             " for k in r.iter('Keymap') for m in k.findall('MapEntry')))\" '" +
                             stored + "'",
                         &read),
              0);
    EXPECT_EQ(read, "36,0,64,0,63;38,1,-1,0,127;36,1,64,64,127\n");
    auto* second = static_cast<VexoEngine*>(s.master->part(1));
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->loadPatchFile(stored.c_str(), "", second->patchLoadFlags()), 0);
    EXPECT_EQ(engineEntries(second), preset);
    // A patch without a keymap leaves the part none.
    ASSERT_EQ(second->loadPatchFile(patch.c_str(), "", second->patchLoadFlags()), 0);
    EXPECT_TRUE(engineEntries(second).empty());

    partPane->removeSubPane(pane, true);
    pane->forget();
    runCommand("rm -rf '" + folder + "' '" + staging + "'");
}

} // namespace productkeymaptest
