// The keymap pane over a part's keymap: the note and slot grids show the mappings in
// the keymap's order with red and green controller conditions and hide the menus after
// the first unmapped one; menu choices (through the menus' own mouse path) remove and
// add mappings; the pane hands the whole keymap back to its holder; keymap presets are
// written in the writer's fixed text (compared with python3's and checked by xmllint)
// and read back from files python3 wrote, with one undo step per load.
#include "KeymapPresetsPane.h"

#include "../../engine/PartEngineUnderTest.h"
#include "KitTestSupport.h"
#include "ModalResponder.h"
#include "PresetMenus.h"
#include "SimpleString.h"
#include "StringList.h"
#include "TestSupport.h"
#include "TextLabel.h"
#include "UndoManager.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace keymappanetest {

using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;
using Entry = std::tuple<int, int, int, int, int>;  // note, slot, controller, min, max

// Completion is emptied, so what the tests read back is the number of recorded steps and their
// labels.
class CountingUndo : public UndoManager {
public:
    void completeLastStep(const char*) override {}
};

class Controllers : public ControllerValueTable {
public:
    // The mask keeps the index within the 128 values: controller 64 reads values[64], and -1, the
    // number of an entry without a condition, would read values[127].
    int controllerValue(int controller) const override { return values[controller & 127]; }
    int values[128] = {};
};

// The part's side: its keymap, the names of its slots, and a count of hand-backs.
class Holder : public DrumKeymapOwner {
public:
    // names is the number of slots that have a name: with the default 10, slots 0 to 9 are named
    // and slot 10 is the first without one. The keymap is given a pointer to this object's own
    // controllers, so a Holder must stay where it was built.
    explicit Holder(int names = 10)
    {
        for (int i = 0; i < names; ++i)
            slotNames.push_back(std::to_string(i) + ". Piece " + std::to_string(i));
        keymap.attachControllerTable(&controllers);
    }
    void copyDrumKeymap(DrumKitKeymap& out) override
    {
        // The controller table is attached in a step of its own, so that the receiving keymap
        // judges its conditions by the same live values as the part's.
        out.copyFrom(keymap);
        out.attachControllerTable(keymap.controllerTable);
    }
    void setDrumKeymap(const DrumKitKeymap& k) override
    {
        // The step count is taken at the moment of the hand-back, which lets a test tell whether
        // the undo step was recorded before or after the keymap changed. Without an undo manager
        // the recorded count stays -1.
        keymap.copyFrom(k);
        ++handBacks;
        if (undo)
            stepsAtHandBack = undo->stepCount();
    }
    void getKeymapSlotNames(StringList& names) override
    {
        for (const std::string& n : slotNames)
            names.addCString(n.c_str());
    }
    std::vector<Entry> entries() const { return entriesOf(keymap); }
    // The entries keep the keymap's order, and the tests compare whole vectors, so an entry in the
    // wrong place fails just as a wrong value does.
    static std::vector<Entry> entriesOf(const DrumKitKeymap& k)
    {
        std::vector<Entry> out;
        for (int i = 0; i < k.getEntryCount(); ++i) {
            const MapEntry* e = k.getEntry(i);
            out.emplace_back(e->note, e->slot, e->controller, e->controllerMinimum, e->controllerMaximum);
        }
        return out;
    }
    DrumKitKeymap keymap{"part"};
    Controllers controllers;
    std::vector<std::string> slotNames;
    int handBacks = 0;
    UndoManager* undo = nullptr;
    int stepsAtHandBack = -1;
};

// Keeps the bare pointers of the senders in the order of their notices. They are only compared,
// never released, and are of use only while the pane that owns the controls lives.
class Listener : public GOControlListener {
public:
    void valueChanged(kit::DrawContext*, kit::Control* control) override { senders.push_back(control); }
    std::vector<kit::Control*> senders;
};

// The order of the members matters, as they are destroyed from the last to the first: the pane
// goes while its holder, engine, undo manager and listener still exist, and the kit scope goes
// last. Only one Rig may live at a time, because the end of any one clears the global modal
// responder.
struct Rig {
    explicit Rig(const std::vector<Entry>& start = {}, int names = 10) : holder(names)
    {
        // The starting entries go straight into the holder's keymap before the pane is built. They
        // are therefore not counted as hand-backs and do not pass the limits of addMapping, so a
        // start may hold note 0 or a controller condition.
        for (const Entry& e : start)
            holder.keymap.addMapEntry(std::get<0>(e), std::get<1>(e), std::get<2>(e), std::get<3>(e), std::get<4>(e));
        engine.setUndoManager(&undo);
        engine.setPartNumber(0);
        pane.reset(new KeymapPresetsPane(20, 40, &listener, &engine, &holder));
    }
    // The user's choice of entry `entry` in a menu, through the menu's mouse path.
    void choose(PopupMenu* menu, int entry)
    {
        // The answer has to be queued before the press, since the menu asks the responder while it
        // handles the mouse. The press lands 2 pixels inside the menu's top left corner.
        responder.queueMenuEntry(entry);
        kit::Point where(menu->getViewSize().left + 2, menu->getViewSize().top + 2);
        menu->onMouseDown(where, kit::kLButton);
    }
    kittest::KitScope scope;
    kit::ScriptedResponder responder;
    // Installed after the responder is built and taken out before it is destroyed, so the global
    // pointer does not outlive the object it points to.
    struct ResponderScope {
        explicit ResponderScope(kit::ScriptedResponder* r) { kit::setModalResponder(r); }
        ~ResponderScope() { kit::setModalResponder(nullptr); }
    } responderScope{&responder};
    Holder holder;
    CountingUndo undo;
    PartEngineUnderTest engine;
    Listener listener;
    // The pane is reference counted, so the deleter gives up the reference with forget instead of
    // calling delete.
    std::unique_ptr<KeymapPresetsPane, void (*)(KeymapPresetsPane*)> pane{nullptr,
                                                                          [](KeymapPresetsPane* p) { p->forget(); }};
};

// The entry each menu of a row shows, -1 for a menu shrunk to width 0.
std::vector<int> rowOf(KeymapGrid* grid, int row)
{
    // The indexes are one higher than the slot or note they stand for, because entry 0 is the
    // unassigned one: slot 5 reads as 6 and note 40 as 41.
    std::vector<int> out;
    for (int c = 0; c < grid->menusPerRow(); ++c) {
        PopupMenu* m = grid->menuAt(row, c);
        out.push_back(m->getWidth() > 0 ? m->getSelectedIndex() : -1);
    }
    return out;
}

std::string textOf(PopupMenu* menu)
{
    SimpleString s;
    menu->getSelectedText(s);
    return s.text();
}

TEST(KeymapGrids, RowsShowTheMappedSlotsAndNotesInKeymapOrderWithOneUnassignedMenu)
{
    // Note 40 has the slots 5, 2 and 7 with an entry of note 41 in between. The row must read 6,
    // 3, 8, which is neither sorted nor disturbed by the other note.
    Rig r({{40, 5, -1, 0, 127}, {40, 2, -1, 0, 127}, {41, 2, -1, 0, 127}, {40, 7, -1, 0, 127}});
    KeymapNoteGrid* notes = r.pane->noteGrid();
    // Three slots: three menus with them, a fourth "(unassigned)", no fifth.
    EXPECT_EQ(rowOf(notes, 40), (std::vector<int>{6, 3, 8, 0, -1}));
    EXPECT_EQ(textOf(notes->menuAt(40, 1)), "2. Piece 2");
    EXPECT_EQ(textOf(notes->menuAt(40, 3)), "(unassigned)");
    // None: exactly one "(unassigned)".
    EXPECT_EQ(rowOf(notes, 39), (std::vector<int>{0, -1, -1, -1, -1}));
    EXPECT_EQ(notes->menuAt(39, 0)->getWidth(), 110);
    // The slot grid: slot 2 is played by notes 40 and 41.
    KeymapSlotGrid* slots = r.pane->slotGrid();
    EXPECT_EQ(rowOf(slots, 2), (std::vector<int>{41, 42, 0, -1, -1, -1, -1}));
    EXPECT_EQ(slots->menuAt(2, 0)->getWidth(), 36);
    // Note 41 is 3 * 12 + 5, the F of the fourth octave from the bottom. The lowest octave is
    // numbered -2, so this one is 1.
    EXPECT_EQ(textOf(slots->menuAt(2, 1)), "F1");
    EXPECT_EQ(rowOf(slots, 9), (std::vector<int>{0, -1, -1, -1, -1, -1, -1}));

    // Names: offset 3, sharps but Eb and Bb; labels of slots past the names are numbers.
    const std::vector<std::pair<int, std::string>> names = {{0, "C-2"}, {60, "C3"}, {61, "C#3"}, {63, "Eb3"},
                                                            {70, "Bb3"}, {66, "F#3"}, {127, "G8"}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.first);
        EXPECT_EQ(std::string(notes->labelAt(n.first)->text()), n.second);
        SimpleString entry;
        // Entry 0 is the unassigned one, so the name of note n stands at entry n + 1: C3, note 60,
        // is entry 61.
        slots->menuAt(0, 0)->getEntryText(n.first + 1, entry, true);
        EXPECT_EQ(std::string(entry.text()), n.second);
    }
    EXPECT_EQ(std::string(slots->labelAt(3)->text()), "3. Piece 3");
    // The rig names slots 0 to 9, so slot 10 is the first one whose label falls back to its bare
    // number, on a grey ground.
    EXPECT_EQ(std::string(slots->labelAt(10)->text()), "10");
    EXPECT_EQ(slots->labelAt(10)->getBackColor(), kit::Color(127, 127, 127, 255));
    // Menus and rows where the layout puts them.
    EXPECT_EQ(notes->menuAt(40, 3)->getViewSize(), kit::Rect::ofSize(530, 630, 110, 15));
    // A hidden menu keeps its left edge and its height and loses only its width. The tops follow
    // 30 + 15 * row: 60 for row 2 and 630 for row 40.
    EXPECT_EQ(notes->menuAt(2, 3)->getViewSize(), kit::Rect::ofSize(530, 60, 0, 15));
    EXPECT_EQ(slots->menuAt(1, 6)->getViewSize().left, 640);
    // The ten slot names and the unassigned entry make 11; the 128 notes and the unassigned entry
    // make 129.
    EXPECT_EQ(notes->menuAt(0, 0)->countEntries(), 11);
    EXPECT_EQ(slots->menuAt(0, 0)->countEntries(), 129);
}

TEST(KeymapGrids, BlackKeysAreWhiteOnBlackInLabelsAndSlotMenus)
{
    // Slot 0 gets one black key and one white key, so its first three menus cover a black key, a
    // white key and the unassigned case in a single row.
    Rig r({{61, 0, -1, 0, 127}, {62, 0, -1, 0, 127}});
    KeymapNoteGrid* notes = r.pane->noteGrid();
    const kit::Color white(255, 255, 255, 255), black(0, 0, 0, 255);
    // The black keys are 1, 3, 6, 8 and 10 within an octave; 61 is 5 * 12 + 1 and shows that the
    // pattern repeats in higher octaves.
    for (int note : {1, 3, 6, 8, 10, 61}) {
        EXPECT_EQ(notes->labelAt(note)->getFontColor(), white) << note;
        EXPECT_EQ(notes->labelAt(note)->getBackColor(), black) << note;
    }
    for (int note : {0, 2, 4, 5, 7, 9, 11, 60}) {
        EXPECT_EQ(notes->labelAt(note)->getFontColor(), black) << note;
        EXPECT_EQ(notes->labelAt(note)->getBackColor(), white) << note;
    }
    KeymapSlotGrid* slots = r.pane->slotGrid();
    PopupMenu* blackKey = slots->menuAt(0, 0);   // C#3
    PopupMenu* whiteKey = slots->menuAt(0, 1);   // D3
    PopupMenu* unmapped = slots->menuAt(0, 2);   // ----
    EXPECT_EQ(textOf(blackKey), "C#3");
    EXPECT_EQ(blackKey->getFontColor(), white);
    EXPECT_EQ(blackKey->getBackColor(), black);
    EXPECT_EQ(whiteKey->getFontColor(), black);
    EXPECT_EQ(whiteKey->getBackColor(), white);
    EXPECT_EQ(textOf(unmapped), "----");
    EXPECT_EQ(unmapped->getFontColor(), black);
    EXPECT_EQ(unmapped->getBackColor(), white);
}

TEST(KeymapGrids, ConditionedEntriesAreRedWhileTheControllerIsInRangeAndGreenOtherwise)
{
    // The two conditions on controller 64 split its range at 63 and 64 without overlap, so exactly
    // one of them holds for any value from 0 to 127. The third entry has no condition and serves
    // as the control case.
    Rig r({{36, 0, 64, 0, 63}, {36, 1, 64, 64, 127}, {36, 2, -1, 0, 127}});
    r.holder.controllers.values[64] = 100;
    // The rig was built while the controller stood at 0, so the colours have to be worked out
    // again. At 100 the range 0 to 63 does not hold (green) and 64 to 127 does (red).
    r.pane->reloadKeymap();
    const kit::Color red(255, 0, 0, 255), green(0, 255, 0, 255), plain(70, 73, 86, 255), black(0, 0, 0, 255);
    KeymapNoteGrid* notes = r.pane->noteGrid();
    KeymapSlotGrid* slots = r.pane->slotGrid();
    EXPECT_EQ(notes->menuAt(36, 0)->getBackColor(), green);
    EXPECT_EQ(notes->menuAt(36, 1)->getBackColor(), red);
    EXPECT_EQ(notes->menuAt(36, 2)->getBackColor(), plain);
    EXPECT_EQ(notes->menuAt(36, 3)->getBackColor(), plain);
    // In the slot grid the condition colours the frame and not the background, which there tells
    // black keys from white ones.
    EXPECT_EQ(slots->menuAt(0, 0)->getFrameColor(), green);
    EXPECT_EQ(slots->menuAt(1, 0)->getFrameColor(), red);
    EXPECT_EQ(slots->menuAt(2, 0)->getFrameColor(), black);

    // The pedal goes down: the colours swap at the next refresh.
    r.holder.controllers.values[64] = 10;
    // At 10 the first range holds and the second does not. Changing the controller alone is not
    // expected to recolour anything; the test asks for the refresh itself.
    r.pane->reloadKeymap();
    EXPECT_EQ(notes->menuAt(36, 0)->getBackColor(), red);
    EXPECT_EQ(notes->menuAt(36, 1)->getBackColor(), green);
    EXPECT_EQ(slots->menuAt(0, 0)->getFrameColor(), red);
}

TEST(KeymapGrids, MenuChoicesRemoveAndAddMappingsAndTheRowFollowsTheKeymapOrder)
{
    Rig r({{50, 1, -1, 0, 127}, {50, 2, -1, 0, 127}, {50, 4, -1, 0, 127}});
    KeymapNoteGrid* notes = r.pane->noteGrid();
    const int backsBefore = r.holder.handBacks;

    // "(unassigned)" in the menu that showed slot 2 removes that mapping only.
    r.choose(notes->menuAt(50, 1), 0);
    // The previous index is what the menu showed before the choice: slot 2 at entry 3. It names
    // the mapping that has to be removed, as the menu itself already shows the new choice.
    EXPECT_EQ(notes->getPreviousIndex(), 3);
    EXPECT_EQ(r.holder.entries(), (std::vector<Entry>{{50, 1, -1, 0, 127}, {50, 4, -1, 0, 127}}));
    EXPECT_EQ(rowOf(notes, 50), (std::vector<int>{2, 5, 0, -1, -1}));
    EXPECT_EQ(r.listener.senders.back(), notes->changeSender()) << "the change notice goes on to the listener";

    // Slot 3 in place of slot 1: the old mapping goes, the new one comes last.
    r.choose(notes->menuAt(50, 0), 4);
    // Entry 4 is slot 3. The change is a removal followed by an addition at the end, so the menu
    // that was used now shows slot 4 and the chosen slot appears one menu further on.
    EXPECT_EQ(r.holder.entries(), (std::vector<Entry>{{50, 4, -1, 0, 127}, {50, 3, -1, 0, 127}}));
    EXPECT_EQ(rowOf(notes, 50), (std::vector<int>{5, 4, 0, -1, -1}));
    // The other grid has to follow as well: slot 3 is now played by note 50, which is entry 51.
    EXPECT_EQ(rowOf(r.pane->slotGrid(), 3), (std::vector<int>{51, 0, -1, -1, -1, -1, -1}));

    // The unassigned menu takes a new slot; choosing what a menu shows changes nothing.
    r.choose(notes->menuAt(50, 2), 8);
    EXPECT_EQ(r.holder.entries().size(), 3u);
    const std::vector<Entry> before = r.holder.entries();
    // After the first choice this menu shows slot 7 at entry 8. Choosing it again must not remove
    // the mapping and append it anew, which would count as a change of order.
    r.choose(notes->menuAt(50, 2), 8);
    EXPECT_EQ(r.holder.entries(), before);

    // A wheel turn over a menu changes nothing.
    const std::vector<Entry> beforeWheel = r.holder.entries();
    // Row 50 starts at 30 + 15 * 50 = 780, which gives the height of both points. The two turns go
    // in opposite directions.
    notes->menuAt(50, 0)->onWheel(kit::Point(60, 780), 1.0f, 0);
    notes->menuAt(50, 1)->onWheel(kit::Point(220, 780), -1.0f, 0);
    EXPECT_EQ(r.holder.entries(), beforeWheel);
    EXPECT_EQ(rowOf(notes, 50), (std::vector<int>{5, 4, 8, 0, -1}));

    // In the slot grid: note 52 in place of note 50 for slot 4.
    KeymapSlotGrid* slots = r.pane->slotGrid();
    r.choose(slots->menuAt(4, 0), 53);
    // Slot 4 was played by note 50, and entry 53 is note 52. The pair 50/4 leaves the head of the
    // list and 52/4 joins at the end, while the mappings of note 50 to slots 3 and 7 keep their
    // order.
    EXPECT_EQ(r.holder.entries(), (std::vector<Entry>{{50, 3, -1, 0, 127}, {50, 7, -1, 0, 127}, {52, 4, -1, 0, 127}}));
    EXPECT_EQ(rowOf(slots, 4), (std::vector<int>{53, 0, -1, -1, -1, -1, -1}));
    EXPECT_GT(r.holder.handBacks, backsBefore);
}

TEST(KeymapGrids, NoteZeroIsRefusedAndTheMenuShowsTheKeymapAgain)
{
    Rig r;
    KeymapNoteGrid* notes = r.pane->noteGrid();
    r.choose(notes->menuAt(0, 0), 3);
    // Entry 3 asked for slot 2 on note 0. The refusal leaves the keymap empty, and the row must
    // fall back to what the keymap holds instead of keeping the entry the user picked.
    EXPECT_TRUE(r.holder.entries().empty());
    EXPECT_EQ(rowOf(notes, 0), (std::vector<int>{0, -1, -1, -1, -1}));
    KeymapSlotGrid* slots = r.pane->slotGrid();
    // The same refusal from the other grid, where the note is the choice and the slot is the row:
    // entry 1 is note 0.
    r.choose(slots->menuAt(5, 0), 1);  // C-2
    EXPECT_TRUE(r.holder.entries().empty());
    EXPECT_EQ(rowOf(slots, 5), (std::vector<int>{0, -1, -1, -1, -1, -1, -1}));
}

TEST(KeymapPane, AddAndRemoveKeepTheirLimits)
{
    Rig r({{60, 1, -1, 0, 127}, {61, 1, 3, 0, 10}, {62, 1, -1, 0, 127}});
    // An existing pair added again stays one entry, moved to the end, its condition gone.
    r.pane->addMapping(61, 1);
    // The pair 61/1 started with controller 3 and the range 0 to 10. It comes back as -1, 0, 127
    // at the end, so adding a pair replaces it and does not duplicate it.
    EXPECT_EQ(r.holder.entries(), (std::vector<Entry>{{60, 1, -1, 0, 127}, {62, 1, -1, 0, 127}, {61, 1, -1, 0, 127}}));
    const std::vector<Entry> before = r.holder.entries();
    struct Case {
        int note, slot;
    };
    // These values lie just outside what addMapping takes: notes must be 1 to 127 and slots 0 to
    // 127. Note 0 is refused here although a keymap can hold it, as the preset round trip below
    // shows.
    for (const Case c : {Case{0, 1}, Case{-1, 1}, Case{60, -1}, Case{128, 1}, Case{60, 128}}) {
        SCOPED_TRACE(std::to_string(c.note) + "/" + std::to_string(c.slot));
        r.pane->addMapping(c.note, c.slot);
        EXPECT_EQ(r.holder.entries(), before);
    }
    // Neither pair is in the keymap, so both calls must leave it as it is.
    r.pane->removeMapping(0, 1);
    r.pane->removeMapping(60, -1);
    EXPECT_EQ(r.holder.entries(), before);
    r.pane->removeMapping(62, 1);
    // The removal closes the gap and leaves the order of the remaining entries alone.
    EXPECT_EQ(r.holder.entries(), (std::vector<Entry>{{60, 1, -1, 0, 127}, {61, 1, -1, 0, 127}}));
}

TEST(KeymapPane, TabsAndPresetMenuAreBuiltAsTheKeymapPageShowsThem)
{
    Rig r;
    ASSERT_NE(r.pane->tabAt(0), nullptr);
    EXPECT_EQ(std::string(r.pane->tabAt(0)->text()), "Keybaord Notes");
    EXPECT_EQ(std::string(r.pane->tabAt(1)->text()), "Sounds");
    EXPECT_EQ(r.pane->tabAt(1)->getViewSize(), kit::Rect::ofSize(140, 40, 120, 18));
    EXPECT_EQ(r.pane->getCurrentPage(), 0);
    EXPECT_EQ(r.pane->noteGrid()->getViewSize(), kit::Rect::ofSize(20, 40, 800, 390));
    ProtectedPresetMenu* menu = r.pane->presetMenu();
    EXPECT_EQ(menu->getViewSize(), kit::Rect::ofSize(420, 40, 210, 20));
    EXPECT_EQ(std::string(menu->getFixedLabel()), "Keymap Presets");
    const std::string folder = menu->getRootFolder().text();
    // The folder is searched for this part of the path only, as what stands before it depends on
    // the machine.
    EXPECT_NE(folder.find("/Settings Library/Presets/Factory/Keymap"), std::string::npos) << folder;
    EXPECT_EQ(r.pane->getFirstNote(), 0);
    // An offset of 3 is what makes note 60 read C3 in both grids.
    EXPECT_EQ(r.pane->gridOctaveOffset(), 3);

    // A tab click shows its page.
    r.pane->valueChanged(nullptr, r.pane->tabAt(1));
    // The click is stood in for by the notice that the tab would send; the mouse path is not used
    // here.
    EXPECT_EQ(r.pane->getCurrentPage(), 1);
}

// Writes each entry as five numbers with commas and a closing semicolon, such as 60,2,-1,0,127;
// and gives an empty string for no entries. The caller has to put it in quotes, as the shell would
// end the command at a semicolon.
std::string entriesArgument(const std::vector<Entry>& entries)
{
    std::string out;
    for (const Entry& e : entries)
        out += std::to_string(std::get<0>(e)) + "," + std::to_string(std::get<1>(e)) + "," +
               std::to_string(std::get<2>(e)) + "," + std::to_string(std::get<3>(e)) + "," +
               std::to_string(std::get<4>(e)) + ";";
    return out;
}

std::string script() { return systemPython() + " " + sourcePath("tests/gui/main/scripts/keymap_presets.py"); }

TEST(KeymapPresets, TheWrittenFileIsTheWritersFixedTextByteForByte)
{
    const std::string dir = makeTempDir("kymp");
    {
        Rig r({{60, 2, -1, 0, 127}});
        ASSERT_TRUE(r.pane->savePreset((dir + "/one.kymp").c_str()));
    }
    // The literal pins the spacing and the line breaks of the writer, including the blank after
    // the last newline, without relying on the script used further down.
    EXPECT_EQ(readFileBytes(dir + "/one.kymp"),
              "<Keymap >\n<MapEntry  Note=\"60\"  SK=\"2\"  CCid=\"-1\"  CCmin=\"0\"  CCmax=\"127\" >\n</MapEntry>\n "
              "</Keymap>\n ");

    // An empty keymap, a single plain entry, and a list with conditions, values at 127 and a
    // minimum above its maximum, which has to be written as it stands.
    const std::vector<std::vector<Entry>> cases = {
        {},
        {{60, 2, -1, 0, 127}},
        {{36, 0, 64, 0, 63}, {36, 1, 64, 64, 127}, {127, 127, 127, 127, 0}, {1, 53, 1, 10, 20}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string mine = dir + "/mine" + std::to_string(i) + ".kymp";
        const std::string theirs = dir + "/theirs" + std::to_string(i) + ".kymp";
        {
            // The rig is closed before the comparison starts, and with it the responder, so the
            // next round can build its own.
            Rig r(cases[i]);
            ASSERT_TRUE(r.pane->savePreset(mine.c_str()));
        }
        ASSERT_EQ(runCommand(script() + " expected " + theirs + " '" + entriesArgument(cases[i]) + "'"), 0);
        EXPECT_EQ(readFileBytes(mine), readFileBytes(theirs));
        // The check for well-formed XML is skipped on machines without xmllint; the comparison by
        // bytes still runs there.
        if (brastel::test::haveTool("xmllint"))
            EXPECT_EQ(runCommand("xmllint --noout " + mine), 0);
    }
    // A failed ASSERT returns before this line, so the files of a failed run are still there to
    // look at.
    runCommand("rm -rf '" + dir + "'");
}

TEST(KeymapPresets, SaveThenLoadGivesTheSameEntriesWithOneUndoStepBeforeTheChange)
{
    const std::string dir = makeTempDir("kymp");
    // The notes are not sorted, note 36 occurs twice with another note in between, and note 0 is
    // one that addMapping would refuse. A load has to restore all of this unchanged.
    const std::vector<Entry> saved = {{36, 0, 64, 0, 63}, {40, 5, -1, 0, 127}, {36, 1, 64, 64, 127}, {0, 3, -1, 0, 127}};
    {
        Rig r(saved);
        ASSERT_TRUE(r.pane->savePreset((dir + "/saved.kymp").c_str()));
    }
    // The entry 90/9 is in no saved file, so it must be gone after the load: a preset replaces the
    // keymap and is not merged into it.
    Rig r({{90, 9, -1, 0, 127}});
    // A baseline, so that the checks below do not depend on steps recorded while the rig was
    // built.
    const int steps = r.undo.stepCount();
    r.holder.undo = &r.undo;
    r.pane->loadPreset((dir + "/saved.kymp").c_str());
    EXPECT_EQ(r.holder.entries(), saved);
    ASSERT_EQ(r.undo.stepCount(), steps + 1);
    EXPECT_EQ(r.holder.stepsAtHandBack, steps + 1) << "the step comes before the part's keymap changes";
    EXPECT_EQ(std::string(r.undo.getStep(r.undo.stepCount() - 1)->label.text()), "Keymap");
    EXPECT_FALSE(r.undo.isSuspended());
    // Note 36 plays slots 0 and 1, shown at entries 1 and 2: the grids were refreshed by the load
    // itself, as no reload is called here.
    EXPECT_EQ(rowOf(r.pane->noteGrid(), 36), (std::vector<int>{1, 2, 0, -1, -1}));

    // A suspension someone else holds records nothing and stays.
    r.undo.suspend(77);
    r.pane->loadPreset((dir + "/saved.kymp").c_str());
    // The keymap is loaded once more, but the count must not move while the manager is suspended,
    // and the load must not lift a suspension that it did not set.
    EXPECT_EQ(r.undo.stepCount(), steps + 1);
    EXPECT_TRUE(r.undo.isSuspended());
    // Resumed with the number it was suspended with, so that the next load can record its step
    // again.
    r.undo.resume(77);

    // A file that cannot be read still costs its step and changes nothing.
    r.pane->loadPreset((dir + "/missing.kymp").c_str());
    EXPECT_EQ(r.holder.entries(), saved);
    // One step from the first load and one from this one; the load under suspension added none.
    EXPECT_EQ(r.undo.stepCount(), steps + 2);
    runCommand("rm -rf '" + dir + "'");
}

std::vector<Entry> parseExpect(const std::string& text)
{
    std::vector<Entry> out;
    std::stringstream all(text);
    std::string item;
    while (std::getline(all, item, ';')) {
        // Skips empty items. A line break after the last semicolon is not empty and would make
        // std::stoi throw, so the text must end with the semicolon or with a number.
        if (item.empty())
            continue;
        int v[5];
        std::stringstream one(item);
        std::string number;
        for (int& x : v) {
            std::getline(one, number, ',');
            x = std::stoi(number);
        }
        out.emplace_back(v[0], v[1], v[2], v[3], v[4]);
    }
    return out;
}

TEST(KeymapPresets, PresetsWrittenByPythonAreReadWithTheirConditionsAndBounds)
{
    const std::string dir = makeTempDir("kymp");
    ASSERT_EQ(runCommand(script() + " fixtures " + dir), 0);
    const std::vector<Entry> start = {{90, 9, -1, 0, 127}};
    for (const char* name : {"conditions", "duplicates", "many", "damaged"}) {
        SCOPED_TRACE(name);
        // A new rig for each file, so that every load starts from the same single entry and
        // nothing is carried over from the file before.
        Rig r(start);
        r.pane->loadPreset((dir + "/" + name + ".kymp").c_str());
        const std::vector<Entry> expected = parseExpect(readFileBytes(dir + "/" + name + ".expect"));
        // An expectation file that is missing or empty would parse to no entries; it is caught
        // here before the comparison.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(r.holder.entries(), expected);
    }
    {
        SCOPED_TRACE("foreign");
        Rig r(start);
        const int steps = r.undo.stepCount();
        r.pane->loadPreset((dir + "/foreign.kymp").c_str());
        // Like a file that cannot be read, a foreign one leaves the keymap alone but still records
        // its undo step.
        EXPECT_EQ(r.holder.entries(), start);
        EXPECT_EQ(r.undo.stepCount(), steps + 1);
    }
    runCommand("rm -rf '" + dir + "'");
}

TEST(KeymapPresets, TheReaderTakesNoMoreThanItsBound)
{
    std::string text = "<Keymap>";
    const int over = KeymapPresetsPane::kMaxPresetEntries + 100;
    // Counts through the notes first and the slots second, so pairs repeat only after 128 * 128 =
    // 16384 entries. For i = 300 this gives note 44 and slot 2.
    for (int i = 0; i < over; ++i)
        text += "<MapEntry Note=\"" + std::to_string(i % 128) + "\" SK=\"" + std::to_string((i / 128) % 128) + "\"/>";
    text += "</Keymap>";
    // The document is given a pointer to this text, so the text is declared first and outlives it.
    SimpleString copy(text.c_str());
    XmlDocument document(&copy);
    XmlElement top, root;
    ASSERT_TRUE(document.load(top));
    // The loaded element is the one above the Keymap element; its first child is what the reader
    // expects as its root.
    ASSERT_TRUE(top.nextChild(root));
    DrumKitKeymap keymap;
    EXPECT_EQ(readKeymapEntries(root, keymap, KeymapPresetsPane::kMaxPresetEntries),
              KeymapPresetsPane::kMaxPresetEntries);
    EXPECT_EQ(keymap.getEntryCount(), KeymapPresetsPane::kMaxPresetEntries);
    // The last entry taken has the index bound - 1. With a bound of 16384, for example, 16383 /
    // 128 gives slot 127, so the reader has kept the first entries and left out the ones after the
    // bound.
    EXPECT_EQ(keymap.getEntry(KeymapPresetsPane::kMaxPresetEntries - 1)->slot, 127);
}

} // namespace keymappanetest
