/*
 * Checks the drum kit object model from the bottom up: slot naming, pieces grouped into modules,
 * modules placed into kits, sample selection for a slot, sessions, and note-to-slot keymaps. The
 * Module fixture builds a module over freshly made pieces of one kind, and its entry() makes the
 * link object that a kit takes. Links accepted by a kit or module are handed over, while refused
 * ones stay with the test and are therefore held in a unique_ptr. The XML tests write an object,
 * inspect its attribute names and read it into a fresh object. Modules are declared before the
 * kits that point to them, so they outlive those kits.
 */
#include "ADrumKitModule.h"
#include "BDrumKit.h"
#include "DrumKitKeymap.h"
#include "DrumKitModuleWithNames.h"
#include "DrumKitSession.h"
#include "DrumKitSessionPiece.h"
#include "DrumKitSessionPieceWithNames.h"
#include "DrumKitSlots.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "LayerHitStack.h"
#include "ObjectFiles.h"
#include "ObjectXmlSupport.h"
#include "SampleChoiceList.h"
#include "SampleFileSpigot.h"
#include "SampleWaveform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace objecttest;
using brastel::test::makeTempDir;

namespace {

// drumPieceName writes into a SimpleString; returning a std::string copies the text out before
// that local goes away.
std::string slotName(int slot)
{
    SimpleString out("");
    drumPieceName(slot, out);
    return out.text();
}

std::string typeName(int type, int subKind)
{
    SimpleString out("");
    pieceTypeName(type, out, subKind);
    return out.text();
}

// A module of `kind` over pieces of the given piece kinds (resolved).
struct Module {
    // Pieces are named p0, p1 and so on, from the vector size before the piece is stored, so names
    // are unique within one module but repeat between modules. The shared moduleKind is what lets
    // addPieceEntry accept them one after another.
    Module(int kind, const std::vector<int>& pieceKinds, const char* moduleName = "M") : module(moduleName)
    {
        for (int pieceKind : pieceKinds) {
            auto* piece = new DrumKitSessionPiece(("p" + std::to_string(pieces.size())).c_str());
            piece->moduleKind = kind;
            piece->pieceKind = pieceKind;
            pieces.emplace_back(piece);
            auto* entry = new DrumKitSessionPieceWithNames();
            entry->piece = piece;
            entry->pieceName.assign(piece->name.text());
            EXPECT_EQ(module.addPieceEntry(entry), 1);
        }
    }
    // Makes a new link on each call. The caller owns it until a kit accepts it, and the link
    // points into this fixture, so the fixture must outlive the kit.
    DrumKitModuleWithNames* entry()
    {
        auto* e = new DrumKitModuleWithNames();
        e->module = &module;
        e->moduleName.assign(module.name.text());
        return e;
    }
    // Declared before module because members are destroyed in reverse order: the module and its
    // piece entries go first, while the pieces they point to still exist.
    std::vector<std::unique_ptr<DrumKitSessionPiece>> pieces;
    ADrumKitModule module;
};

class Controllers : public ControllerValueTable {
public:
    // Counts the request before checking the range, so even a request for a number outside 0..127
    // shows up in reads.
    int controllerValue(int controller) const override
    {
        ++reads;
        return controller >= 0 && controller < 128 ? values[controller] : -999;
    }
    int values[128] = {};
    // Mutable because the overridden method is const and still has to count.
    mutable int reads = 0;
};

} // namespace

TEST(DrumKitSlots, NamesAndTypesOfTheSlots)
{
    // 54 is the first number past the last slot and -1 lies below the first; both give the
    // placeholder name instead of reading outside the table.
    const std::pair<int, const char*> names[] = {{0, "Side-A"},        {6, "Snare-Other"}, {8, "Kick-B"},
                                                 {11, "Tom-1-Rimshot"}, {24, "Tom-4-Other"}, {26, "Cym-1-Bell"},
                                                 {46, "HiHat-Open 75%"}, {53, "HiHat-Other"}, {54, "(Unnamed)"},
                                                 {-1, "(Unnamed)"}};
    for (const auto& n : names)
        EXPECT_EQ(slotName(n.first), n.second) << n.first;
    EXPECT_EQ(pieceTypeForSlot(8), 2);
    EXPECT_EQ(pieceTypeForSlot(40), 4);
    EXPECT_EQ(pieceTypeForSlot(54), -1);
    // Type 5 begins at slot 41; there is no type 6, so the answer is -1 and not a slot.
    EXPECT_EQ(firstSlotOfPieceType(5), 41);
    EXPECT_EQ(firstSlotOfPieceType(6), -1);
    int articulation = -1;
    int tom = -1;
    EXPECT_EQ(tomSlotInfo(22, &articulation, &tom), 1);
    EXPECT_EQ(articulation, 1);
    EXPECT_EQ(tom, 3);
    // 22 is a tom slot, so the cymbal lookup answers 0. The second out pointer may be null here.
    EXPECT_EQ(cymbalSlotInfo(22, &articulation, nullptr), 0);
    // Sub kinds count from 0, so sub kind 1 is the second tom. A sub kind without a name of its
    // own, such as 7 for cymbals, falls back to the plain type name.
    EXPECT_EQ(typeName(3, 1), "Tom 2");
    EXPECT_EQ(typeName(4, 3), "Cymbal Splash");
    EXPECT_EQ(typeName(4, 7), "Cymbal");
    EXPECT_EQ(typeName(9, 0), "");
}

TEST(BDrumKit, ModulesArePlacedAfterTheirKindAndOverlapsRefusedOrReplaced)
{
    Module first(3, {0, 0, 0});
    Module second(3, {0, 0}, "Second");
    Module snares(1, {0, 1});
    BDrumKit kit("Rock");
    EXPECT_EQ(kit.addModule(first.entry(), 0, 0), 1);
    // A start of -1 asks for the first position after the modules of the same kind. Kind 3 already
    // fills 0..2, but kind 1 has nothing yet, so the snares start at 0.
    EXPECT_EQ(kit.addModule(snares.entry(), -1, 0), 1);
    EXPECT_EQ(kit.getModuleEntry(1)->pieceStartingSlot, 0); // other kinds do not count

    // The raw pointer is kept to read the start that addModule writes into the link: the first
    // module has three pieces from 0, so the next free position is 3.
    DrumKitModuleWithNames* appended = second.entry();
    EXPECT_EQ(kit.addModule(appended, -1, 1), 1);
    EXPECT_EQ(appended->pieceStartingSlot, 3);
    // Takes out the link, not the module, which belongs to the fixture and is offered again below
    // through new links.
    kit.removeModule(&second.module);

    // Start 2 collides with the last piece of the first module, which covers 0..2. With 0 as the
    // last argument the kit refuses and leaves its entries as they were, so the link stays ours.
    std::unique_ptr<DrumKitModuleWithNames> refused(second.entry());
    EXPECT_EQ(kit.addModule(refused.get(), 2, 0), 0);
    EXPECT_EQ(kit.getModuleEntryCount(), 2);
    // With 1 as the last argument the overlapped module is removed before the new one goes in. The
    // kit then holds the snares and the second module: two entries and 2 + 2 pieces.
    DrumKitModuleWithNames* replacing = second.entry();
    EXPECT_EQ(kit.addModule(replacing, 2, 1), 1);
    EXPECT_EQ(kit.getModuleEntryCount(), 2);
    EXPECT_EQ(kit.countModules(3), 1);
    EXPECT_EQ(kit.getModule(0, 3), &second.module);
    EXPECT_EQ(kit.countPieces(), 4);
    EXPECT_EQ(kit.getPiece(2), second.pieces[0].get());
    // A link without a module has no kind or piece count to place by, so it is refused even when
    // replacing is allowed.
    std::unique_ptr<DrumKitModuleWithNames> unresolved(new DrumKitModuleWithNames());
    EXPECT_EQ(kit.addModule(unresolved.get(), 0, 1), 0);
}

TEST(BDrumKit, FindPieceAtAPositionWithFallbacks)
{
    // Positions 0, 1 and 2 hold the piece kinds 0, 2 and 3; kind 1 is left out so that the
    // nearest-kind fallback can be reached.
    Module toms(3, {0, 2, 3});
    BDrumKit kit("Kit");
    kit.addModule(toms.entry(), 0, 0);
    struct Case {
        int position;
        int pieceKind;
        int expected; // piece index, -1 none
    };
    const Case cases[] = {
        {1, -1, 1}, {7, -1, 0},  // at the position, else the first met
        {2, 3, 2}, {0, 3, 2},    // the kind at the position, else the first of the kind
        {4, 1, 0},               // none of kind 1: nearest kind (0 before 2)
    };
    for (const Case& c : cases) {
        ADrumKitModule* module = nullptr;
        DrumKitSessionPiece* piece = kit.findPiece(c.position, c.pieceKind, 3, &module);
        // Each row expects an existing piece, because -1 could not index the vector; the lookup
        // that finds nothing is checked after the loop.
        EXPECT_EQ(piece, toms.pieces[(size_t)c.expected].get()) << c.position << " " << c.pieceKind;
        EXPECT_EQ(module, &toms.module);
    }
    // Starts out non-null, so the check below proves that a failed lookup resets the out
    // parameter.
    ADrumKitModule* module = &toms.module;
    EXPECT_EQ(kit.findPiece(0, -1, 4, &module), nullptr);
    EXPECT_EQ(module, nullptr);
}

TEST(BDrumKit, SamplesForASlotComeFromThePieceBundleOrTheFirstBundle)
{
    SampleFileSpigot tap;
    Module kicks(2, {0});
    DrumKitSessionPiece* piece = kicks.pieces[0].get();
    // The chain is bundle, stack, velocity layer, waveform. Each object is handed to the one above
    // it, and the piece takes the bundle, so nothing here is deleted by the test.
    auto* bundle = new HitBundle("Kick-A");
    // Matches slot 7, asked for first below; slot 8 is also a kick slot but has no bundle of its
    // own.
    bundle->bundleKind = 7;
    auto* stack = new LayerHitStack("Mic");
    auto* layer = new HitVelocity();
    layer->minimum = 1;
    layer->maximum = 127;
    auto* w = new SampleWaveform();
    w->setTap(&tap);
    layer->addWaveform(w);
    stack->addHitVelocity(layer);
    bundle->addLayerHitStack(stack);
    piece->bundles.addObject(bundle, 0);
    BDrumKit kit("Kit");
    kit.addModule(kicks.entry(), 0, 0);

    SampleChoiceList list;
    DrumKitSessionPiece* found = nullptr;
    // 300 is above the layer's maximum of 127, and the layer must still be found.
    kit.selectSamplesForSlot(7, -1, 0, 300, &list, &found, 1);
    EXPECT_EQ(found, piece);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.entryAt(0)->best.waveform, w);
    // The list still holds the entry of the previous call, so a count of 0 shows that each
    // selection starts from an emptied list.
    kit.selectSamplesForSlot(8, -1, 0, 100, &list, &found, 1); // no bundle for Kick-B
    EXPECT_EQ(list.count(), 0);
    kit.firstBundleFallback = 1;
    kit.selectSamplesForSlot(8, -1, 0, 100, &list, &found, 1);
    EXPECT_EQ(list.count(), 1);
    // found still points to the kick piece from the call before; it must be reset when the kit has
    // no module for the slot.
    kit.selectSamplesForSlot(2, -1, 0, 100, &list, &found, 1); // no snare module
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(list.count(), 0);
    // A null list must be tolerated; getting past the call is the whole check.
    kit.selectSamplesForSlot(7, -1, 0, 100, nullptr, &found, 1);
}

TEST(ADrumKitModule, PiecesMustShareTheModuleKind)
{
    Module snares(1, {0, 1});
    DrumKitSessionPiece tom("Tom");
    tom.moduleKind = 3;
    // Refused twice, here and by the unresolved module below, so it stays owned by the test
    // throughout.
    std::unique_ptr<DrumKitSessionPieceWithNames> wrongKind(new DrumKitSessionPieceWithNames());
    wrongKind->piece = &tom;
    EXPECT_EQ(snares.module.addPieceEntry(wrongKind.get()), 0);
    EXPECT_EQ(snares.module.addPieceEntry(nullptr), 0);
    EXPECT_EQ(snares.module.getModuleKind(), 1);
    EXPECT_EQ(snares.module.countPieces(), 2);

    // A module whose entries are all unresolved takes unresolved entries only.
    ADrumKitModule named("Named");
    EXPECT_EQ(named.addPieceEntry(new DrumKitSessionPieceWithNames()), 1);
    EXPECT_EQ(named.getModuleKind(), -1);
    EXPECT_EQ(named.addPieceEntry(wrongKind.get()), 0);

    ADrumKitModule copy("Copy");
    // The copy gets entries of its own that point to the same pieces, as the pointer comparison
    // shows; pieces are shared, not duplicated.
    copy.copyFrom(snares.module);
    EXPECT_EQ(copy.countPieces(), 2);
    EXPECT_EQ(copy.getPiece(1), snares.pieces[1].get());
    copy.removePiece(snares.pieces[0].get());
    EXPECT_EQ(copy.getPieceEntryCount(), 1);
    copy.clearPieces();
    EXPECT_EQ(copy.getPieceEntryCount(), 0);
    EXPECT_EQ(copy.modified, 1);
}

TEST(ADrumKitModule, LevelReadsBackAsWrittenAndFromTheOlderName)
{
    ADrumKitModule module("Snares");
    module.level = 0.5f;
    module.moduleAttributeText.assign("Type=Snare;");
    // The entry has names but no piece: the three names are what must survive the round trip.
    auto* entry = new DrumKitSessionPieceWithNames();
    entry->pieceName.assign("Snare 1");
    entry->sessionName.assign("Studio");
    entry->libraryName.assign("Rock");
    module.addPieceEntry(entry);
    std::string xml = xmlOf(module);
    ParsedElement parsed = parseFirstElement(xml);
    // Comparing whole vectors fixes the order of the attributes as well as their names.
    EXPECT_EQ(parsed.names, (std::vector<std::string>{"ATTRIB_VALUE_DATA", "Level"}));
    ADrumKitModule back;
    ASSERT_EQ(readInto(back, xml), 1);
    EXPECT_FLOAT_EQ(back.level, 0.5f);
    EXPECT_STREQ(back.moduleAttributeText.text(), "Type=Snare;");
    // The text must come back in moduleAttributeText and not spill into the general attributeText.
    EXPECT_STREQ(back.attributeText.text(), "");
    ASSERT_EQ(back.getPieceEntryCount(), 1);
    EXPECT_STREQ(back.getPieceEntry(0)->sessionName.text(), "Studio");
    ADrumKitModule older;
    ASSERT_EQ(readInto(older, "<DrumKitModule VolumeLevel=\"0.25\"/>"), 1);
    EXPECT_FLOAT_EQ(older.level, 0.25f);
}

TEST(BDrumKit, KitFilesRoundTripAndCopiesKeepOnlyPlaceableEntries)
{
    std::string dir = makeTempDir("kits");
    Module toms(3, {0, 1});
    BDrumKit kit("Rock");
    kit.attributeText.assign("Style=Rock;");
    kit.setPreferredModule(4, 2);
    kit.roundRobinMode = 3;
    kit.addModule(toms.entry(), 1, 0);
    auto* unresolved = new DrumKitModuleWithNames();
    unresolved->moduleName.assign("Missing");
    // Put straight into the list because addModule refuses a link without a module, as the
    // placement test shows.
    kit.moduleEntries.addObject(unresolved, 0);
    SampleDbObjectList kits;
    kits.addObject(&kit, 0);
    saveObjects(kits, dir.c_str(), "DrumKit", -1, 0, 0, nullptr);
    // The list must let go of the kit without deleting it: the kit is a local object and is used
    // again below.
    kits.clear();
    expectWellFormedFile(dir + "/DrumKits/Rock.xml");
    ParsedElement parsed = parseFirstElement(xmlOf(kit));
    // One preference is written for each piece type 0..5, although only number 4 was set.
    EXPECT_EQ(parsed.names, (std::vector<std::string>{"ATTRIB_VALUE_DATA", "PreferredModule-0", "PreferredModule-1",
                                                      "PreferredModule-2", "PreferredModule-3", "PreferredModule-4",
                                                      "PreferredModule-5"}));

    BDrumKit prototype;
    SampleDbObjectList loaded;
    loadObjectsFromFolder(loaded, dir.c_str(), "DrumKit", prototype, 1, 0, nullptr);
    ASSERT_EQ(loaded.count(), 1);
    auto* back = loaded.at<BDrumKit>(0);
    EXPECT_STREQ(back->attributeText.text(), "Style=Rock;");
    EXPECT_EQ(back->getPreferredModule(4), 2);
    // Entries are restored by name, so the one that never had a module is kept too, and the saved
    // start of 1 is unchanged.
    ASSERT_EQ(back->getModuleEntryCount(), 2);
    EXPECT_EQ(back->getModuleEntry(0)->pieceStartingSlot, 1);
    EXPECT_STREQ(back->getModuleEntry(1)->moduleName.text(), "Missing");
    EXPECT_EQ(back->modified, 1);

    BDrumKit copy("Copy");
    copy.copyFrom(kit);
    EXPECT_STREQ(copy.name.text(), "Copy");
    EXPECT_EQ(copy.roundRobinMode, 3);
    EXPECT_EQ(copy.getPreferredModule(4), 2);
    ASSERT_EQ(copy.getModuleEntryCount(), 1); // the unresolved entry cannot be placed
    EXPECT_EQ(copy.getModuleEntry(0)->module, &toms.module);
    // Copying places the module anew instead of taking over its start: the copy is empty, so what
    // began at 1 now begins at 0.
    EXPECT_EQ(copy.getModuleEntry(0)->pieceStartingSlot, 0);
}

TEST(DrumKitSession, PiecesByNameAndKind)
{
    DrumKitSession session("Studio");
    auto* snare = new DrumKitSessionPiece("Snare");
    snare->moduleKind = 1;
    auto* tom1 = new DrumKitSessionPiece("Tom 1");
    tom1->moduleKind = 3;
    auto* tom2 = new DrumKitSessionPiece("Tom 2");
    tom2->moduleKind = 3;
    for (DrumKitSessionPiece* piece : {snare, tom1, tom2})
        EXPECT_EQ(session.addPiece(piece), 1);
    // The name is already taken, so the session refuses the piece; it can live on the stack
    // because ownership does not pass.
    DrumKitSessionPiece twin("Snare");
    EXPECT_EQ(session.addPiece(&twin), 0);
    // The index counts pieces of the given kind alone: the snare is skipped, Tom 1 is 0 and Tom 2
    // is 1, which leaves nothing at 2.
    EXPECT_EQ(session.findPieceOfModuleKind(1, 3), tom2);
    EXPECT_EQ(session.findPieceOfModuleKind(2, 3), nullptr);
    session.removePiece(tom1);
    EXPECT_EQ(session.getPieceCount(), 2);
    ParsedElement parsed = parseFirstElement(xmlOf(*tom2));
    EXPECT_EQ(parsed.names, (std::vector<std::string>{"ModuleKind", "PieceKind", "Level"}));
    DrumKitSessionPiece back;
    ASSERT_EQ(readInto(back, xmlOf(*tom2)), 1);
    EXPECT_EQ(back.moduleKind, 3);
    // The piece kind was not set, and that state is written and read back as -1.
    EXPECT_EQ(back.pieceKind, -1);
    EXPECT_EQ(parseFirstElement(xmlOf(session)).names.size(), 0u);
}

TEST(DrumKitKeymap, NotesSlotsAndControllerConditions)
{
    DrumKitKeymap keymap("GM");
    // The arguments are note, slot, controller and the controller's lowest and highest value;
    // controller -1 means no condition. One note may lead to several slots.
    EXPECT_EQ(keymap.addMapEntry(36, 7, -1, 0, 127), 1);
    EXPECT_EQ(keymap.addMapEntry(36, 8, -1, 0, 127), 1);
    // A note past 127 and a negative slot are refused and take up no index, so the entry for note
    // 40 added below becomes entry 3.
    EXPECT_EQ(keymap.addMapEntry(128, 5, -1, 0, 127), 0);
    EXPECT_EQ(keymap.addMapEntry(60, -1, -1, 0, 127), 0);
    // The second argument picks among the matches for the note: 0 gives slot 7, 1 gives slot 8.
    EXPECT_EQ(keymap.findSlotForNote(36, 1), 8);
    EXPECT_EQ(keymap.findNoteForSlot(8, 0), 36);
    const MapEntry* entry = nullptr;
    EXPECT_EQ(keymap.findSlotForNote(37, 0, 0, &entry), -1);
    EXPECT_EQ(entry, keymap.getEntry(1)); // the last entry when none matched

    // Slot 2 counts while controller 4 reads 0..63. Controller 200, in the next entry, is accepted
    // here and fails only when the condition is tested.
    EXPECT_EQ(keymap.addMapEntry(38, 2, 4, 0, 63), 1);
    EXPECT_EQ(keymap.addMapEntry(40, 3, 200, 0, 127), 1);
    EXPECT_EQ(keymap.findSlotForNote(38, 0, 1), 2); // no table: the entry counts
    Controllers controllers;
    keymap.attachControllerTable(&controllers);
    struct Case {
        int value;
        int expected;
    };
    // Both limits are inclusive: 63 still matches and 64 is the first value outside.
    for (Case c : {Case{0, 2}, Case{63, 2}, Case{64, -1}, Case{127, -1}}) {
        controllers.values[4] = c.value;
        EXPECT_EQ(keymap.findSlotForNote(38, 0, 1), c.expected) << c.value;
        EXPECT_EQ(keymap.findSlotForNote(38, 0, 0), 2); // without the filter always
    }
    // A controller number past 127 never holds and never reads the table.
    controllers.reads = 0;
    EXPECT_EQ(keymap.findSlotForNote(40, 0, 1), -1);
    EXPECT_EQ(keymap.entryMatchesController(*keymap.getEntry(3)), 0);
    EXPECT_EQ(controllers.reads, 0);
    EXPECT_EQ(keymap.findSlotForNote(36, 0, 1), 7); // no condition: always counts

    keymap.removeMapEntry(36, 7);
    EXPECT_EQ(keymap.findSlotForNote(36, 0), 8);
}

TEST(DrumKitKeymap, EntriesRoundTripWithDefaultsForMissingAttributes)
{
    DrumKitKeymap keymap("GM");
    keymap.addMapEntry(36, 7, 4, 10, 20);
    std::string xml = xmlOf(keymap);
    TiXmlDocument document;
    document.Parse(xml.c_str());
    // The attributes are walked in document order, so the comparison below also fixes the order in
    // which they are written.
    const TiXmlElement* entry = document.FirstChildElement()->FirstChildElement("MapEntry");
    ASSERT_NE(entry, nullptr);
    std::vector<std::string> names;
    for (const TiXmlAttribute* a = entry->FirstAttribute(); a; a = a->Next())
        names.push_back(a->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Note", "SK", "CCid", "CCmin", "CCmax"}));

    DrumKitKeymap back;
    back.addMapEntry(1, 1, -1, 0, 127); // emptied by the reader
    ASSERT_EQ(readInto(back, xml), 1);
    ASSERT_EQ(back.getEntryCount(), 1);
    EXPECT_EQ(back.getEntry(0)->controllerMaximum, 20);
    // Reading into the same object again replaces the earlier entry instead of adding to it, and
    // the unknown child element is skipped.
    ASSERT_EQ(readInto(back, "<DrumKitKeymap><MapEntry Note=\"40\"/><Other/></DrumKitKeymap>"), 1);
    ASSERT_EQ(back.getEntryCount(), 1);
    const MapEntry* read = back.getEntry(0);
    EXPECT_EQ(read->note, 40);
    EXPECT_EQ(read->slot, -1);
    EXPECT_EQ(read->controller, -1);
    EXPECT_EQ(read->controllerMinimum, 0);
    EXPECT_EQ(read->controllerMaximum, 127);

    DrumKitKeymap copy("Copy");
    copy.copyFrom(keymap);
    EXPECT_EQ(copy.getEntryCount(), 1);
    EXPECT_EQ(copy.modified, 1);
    // The copy is named differently from its source, yet the text is identical: the name is not
    // part of the written element.
    EXPECT_EQ(writtenBy([&](XmlElement& writer) { EXPECT_EQ(serializeObject(&copy, writer, 1), 1); }), xml);
}

TEST(BDrumKit, ExtremeStartingSlotsFromFilesDoNotOverflowThePlacement)
{
    Module first(3, {0, 1});
    Module second(3, {0});
    BDrumKit kit("Hostile");
    DrumKitModuleWithNames* far = first.entry();
    ASSERT_EQ(kit.addModule(far, 0, 0), 1);
    // Set directly on the accepted link, past the kit's own checks. Adding the module's two pieces
    // to the largest int would overflow.
    far->pieceStartingSlot = 2147483647; // as a file may say
    // After the far module there is no room left: the placement is refused.
    std::unique_ptr<DrumKitModuleWithNames> next(second.entry());
    EXPECT_EQ(kit.addModule(next.get(), -1, 0), 0);
    // The computed start stops at the largest int instead of wrapping to a negative position.
    EXPECT_EQ(next->pieceStartingSlot, 2147483647);
    EXPECT_EQ(kit.getModuleEntryCount(), 1);
    // The smallest int is spelled as a subtraction because 2147483648 does not fit in an int.
    second.pieces[0]->pieceKind = -2147483647 - 1;
    // The wanted kind is as far from the stored ones as an int allows, and the nearest-kind search
    // must still return a piece.
    EXPECT_NE(kit.findPiece(3, 2147483647, 3, nullptr), nullptr);
}
