// The sound library: zone-map files, opening and saving library folders,
// adding and removing with backups, owners, item references and the builders.
#include "ADrumKitModule.h"
#include "BDrumKit.h"
#include "DatabaseFixtures.h"
#include "DrumKitKeymap.h"
#include "DrumKitModuleWithNames.h"
#include "DrumKitSession.h"
#include "DrumKitSessionPiece.h"
#include "DrumKitSessionPieceWithNames.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "LibraryIndex.h"
#include "LibraryItemRef.h"
#include "MultisampleZone.h"
#include "ObjectXmlSupport.h"
#include "OutputLines.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using objecttest::expectWellFormedFile;
using objecttest::objectFileText;
using objecttest::writeText;

namespace {

// Answers true for a file or a folder alike. stat follows symbolic links, so a link whose target
// is gone counts as absent, as does a path that stat cannot reach.
bool exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

using dbtest::addBundle;

// Builds a piece and hands it to the session. Callers go on using the returned pointer and do not
// delete it. In the kit test below the moduleKind decides the grouping: 0 marks kicks, 3 toms and
// 4 cymbals.
DrumKitSessionPiece* addPiece(DrumKitSession& session, const char* name, int moduleKind)
{
    auto* piece = new DrumKitSessionPiece(name);
    piece->moduleKind = moduleKind;
    piece->pieceKind = 0;
    session.addPiece(piece);
    return piece;
}

// Kept at file level because the output sink is a plain function and cannot capture a local
// vector. The list carries over between uses, so a test clears it before it installs the sink.
std::vector<std::string> lines;
// Copies the text into a std::string, so the line need not outlive the call.
void recordLine(const char* line) { lines.push_back(line); }

} // namespace

// Reads a hand-written zone map, checks the parsed fields, saves it and reads it once more. The
// file lies in a subfolder, which proves that opening descends below InstrumentMultisamples and
// that the multisample remembers where it came from.
TEST(SampleLibrary, ZoneMapReadsEveryZoneInFileOrderAndZeroVolume)
{
    std::string root = makeTempDir("zmap");
    std::string library = root + "/Lib";
    ASSERT_EQ(runCommand("mkdir -p " + dbtest::shellQuote(library + "/InstrumentMultisamples/Sub")), 0);
    // Two zones overlap on 40..50; the second's "Volume" is "0" (too few digits
    // for bits: read as no number, 0.0); the third names the holding library.
    writeText(library + "/InstrumentMultisamples/Sub/Piano.zmap",
              objectFileText("<InstrumentMultisample ATTRIB_VALUE_DATA=\"Category=Keys;\">\n"
                             "<MultisampleZone MinPitch=\"0\" MaxPitch=\"50\" MinVelocity=\"0\" MaxVelocity=\"127\""
                             " HitKind=\"40\" Volume=\"3f000000\" Pitch=\"3f800000\" fixVel=\"-1\">"
                             "<SoundGroupWithNames UnderKitSession=\"0\" LibraryName=\"Other\""
                             " SampledInstrumentName=\"S\"/></MultisampleZone>\n"
                             "<Junk/>\n"
                             "<MultisampleZone MinPitch=\"40\" MaxPitch=\"127\" MinVelocity=\"0\" MaxVelocity=\"127\""
                             " HitKind=\"1060\" Volume=\"0\" Pitch=\"1.5\" fixVel=\"64\"/>\n"
                             "<MultisampleZone MinPitch=\"128\" MaxPitch=\"128\" HitKind=\"128\">"
                             "<SoundGroupWithNames UnderKitSession=\"1\" LibraryName=\".\" SessionPieceName=\"Kick\""
                             " KitSessionName=\"Studio\"/></MultisampleZone>\n"
                             "</InstrumentMultisample>\n"));
    SampleLibrary lib(library.c_str());
    // The argument 1 asks for a full read. With 0 the multisample count would stay at zero, as the
    // next test shows.
    ASSERT_EQ(lib.open(1), 0);
    ASSERT_EQ(lib.getInstrumentMultisampleCount(), 1);
    InstrumentMultisample* piano = lib.getInstrumentMultisample(0);
    EXPECT_STREQ(piano->name.text(), "Piano");
    EXPECT_EQ(std::string(piano->folder.text()), library + "/InstrumentMultisamples/Sub");
    EXPECT_STREQ(piano->attributeText.text(), "Category=Keys;");
    // Three zones, although an unknown Junk element stands between the first two: the reader steps
    // over it and does not stop there.
    ASSERT_EQ(piano->getZoneCount(), 3);
    MultisampleZone* a = piano->getZone(0);
    MultisampleZone* b = piano->getZone(1);
    MultisampleZone* c = piano->getZone(2);
    EXPECT_EQ(a->maxPitch, 50);
    EXPECT_EQ(b->minPitch, 40);
    // Eight hex digits are taken as the bits of a float, so 3f000000 becomes 0.5. Plain decimal
    // text is accepted too: the second zone's pitch "1.5" is read as 1.5.
    EXPECT_FLOAT_EQ(a->volume, 0.5f);
    EXPECT_EQ(b->volume, 0.0f);
    EXPECT_FLOAT_EQ(b->pitch, 1.5f);
    // Reading keeps the hit kind as stored, thousands included. Compare buildInstrumentFromSession
    // further down, which turns 1001 into 1.
    EXPECT_EQ(b->hitKind, 1060);
    EXPECT_EQ(b->fixedVelocity, 64);
    EXPECT_STREQ(a->names.libraryName.text(), "Other");
    EXPECT_STREQ(a->names.sampledInstrumentName.text(), "S");
    EXPECT_EQ(c->names.underKitSession, 1);
    EXPECT_STREQ(c->names.libraryName.text(), ".");
    EXPECT_STREQ(c->names.kitSessionName.text(), "Studio");
    // Parsing must not count as a change, so the flag is set by hand below before the save.
    EXPECT_EQ(lib.isModified(), 0);

    // Saved where it was read, in the same order, readable by outside parsers.
    piano->modified = 1;
    ASSERT_EQ(lib.save(nullptr, 1), 0);
    std::string saved = library + "/InstrumentMultisamples/Sub/Piano.zmap";
    expectWellFormedFile(saved);
    // A fresh library object is used so that the values compared come from the saved file and not
    // from memory.
    SampleLibrary again(library.c_str());
    ASSERT_EQ(again.open(1), 0);
    InstrumentMultisample* back = again.getInstrumentMultisample(0);
    ASSERT_EQ(back->getZoneCount(), 3);
    for (int z = 0; z < 3; ++z) {
        EXPECT_EQ(back->getZone(z)->minPitch, piano->getZone(z)->minPitch) << z;
        EXPECT_EQ(back->getZone(z)->hitKind, piano->getZone(z)->hitKind) << z;
        // Compared exactly and not within a tolerance: a volume has to survive the trip through
        // text without rounding.
        EXPECT_EQ(back->getZone(z)->volume, piano->getZone(z)->volume) << z;
    }
}

// open answers 0 on success, 1 when the path does not exist and 2 when it exists but is not a
// folder. The same folder is then opened lazily and in full, to pin down what each mode leaves
// unread.
TEST(SampleLibrary, OpenAnswersMissingPathOrFileAndReadsThroughLinks)
{
    std::string root = makeTempDir("open");
    dbtest::makeLibrary(root, "Real", "--drums --instruments 1");
    SampleLibrary missing((root + "/None").c_str());
    EXPECT_EQ(missing.open(0), 1);
    writeText(root + "/file", "x");
    SampleLibrary notFolder((root + "/file").c_str());
    EXPECT_EQ(notFolder.open(0), 2);

    ASSERT_EQ(::symlink((root + "/Real").c_str(), (root + "/Linked").c_str()), 0);
    SampleLibrary lazy((root + "/Linked").c_str());
    ASSERT_EQ(lazy.open(0), 0);
    // The name comes from the last part of the path as it was given, so a library reached through
    // a link is called "Linked" and not "Real".
    EXPECT_STREQ(lazy.name.text(), "Linked");
    EXPECT_EQ(lazy.version, 4);
    // Lazily only keymaps, modules and sessions (pieces not loaded).
    EXPECT_EQ(lazy.getInstrumentMultisampleCount(), 0);
    EXPECT_EQ(lazy.getSampledInstrumentCount(), 0);
    EXPECT_EQ(lazy.getDrumKitCount(), 0);
    EXPECT_EQ(lazy.getDrumKitKeymapCount(), 1);
    EXPECT_EQ(lazy.getDrumKitModuleCount(), 1);
    ASSERT_EQ(lazy.getDrumKitSessionCount(), 1);
    DrumKitSession* session = lazy.getDrumKitSession(0);
    EXPECT_STREQ(session->name.text(), "Studio");
    // All seven pieces are already known in a lazy open, but as empty shells: loaded is 0 and the
    // bundle count is 0. Code that needs bundles must not take zero here to mean that the piece
    // has none.
    ASSERT_EQ(session->getPieceCount(), 7);
    EXPECT_EQ(session->getPiece(0)->loaded, 0);
    EXPECT_EQ(session->getPiece(0)->getHitBundleCount(), 0);
    EXPECT_EQ(lazy.isModified(), 0);

    SampleLibrary whole((root + "/Linked").c_str());
    ASSERT_EQ(whole.open(1), 0);
    EXPECT_EQ(whole.getInstrumentMultisampleCount(), 1);
    ASSERT_EQ(whole.getSampledInstrumentCount(), 1);
    // Even a full open lists a sampled instrument without loading it, while session pieces,
    // checked next, do arrive with their bundles.
    EXPECT_EQ(whole.getSampledInstrument(0)->loaded, 0);
    EXPECT_EQ(whole.getDrumKitCount(), 1);
    DrumKitSessionPiece* kick = whole.getDrumKitSession(0)->getPiece(0);
    EXPECT_EQ(kick->loaded, 1);
    EXPECT_EQ(kick->getHitBundleCount(), 1);
    // Filtered getters: the kit's tags, the module's kind, pieces by name.
    EXPECT_EQ(whole.getDrumKit(0, "rock"), whole.getDrumKitAt(0));
    // A filter that matches nothing gives null, so a caller has to test the result before using
    // it.
    EXPECT_EQ(whole.getDrumKit(0, "jazz"), nullptr);
    EXPECT_EQ(whole.countSessionPieces(4, ""), 5);
    // The index counts from zero among the pieces that pass both filters, so 2 lands on the third
    // crash. The text match ignores case, since "crash" finds "Crash 3".
    EXPECT_STREQ(whole.getSessionPiece(2, 4, "crash")->name.text(), "Crash 3");
    // Kind -1 switches the kind filter off, just as the empty text above switches off the name
    // filter.
    EXPECT_EQ(whole.countSessionPieces(-1, "snare"), 1);
}

// Fills a library with one item of each class, saves it to a folder that does not exist yet and
// checks the files on disk. The later parts cover a read-only library, a folder that cannot be
// created, and renaming.
TEST(SampleLibrary, SaveWritesEveryClassFolderAndSkipsReadOnly)
{
    std::string root = makeTempDir("save");
    SampleLibrary lib((root + "/New").c_str());
    auto* instrument = new SampledInstrument("Strings");
    addBundle(*instrument, 60);
    // Set by hand because the bundle was added in memory and not read from a folder.
    instrument->loaded = 1;
    ASSERT_EQ(lib.addSampledInstrument(instrument), 1);
    // The multisample built here takes the instrument's name and joins the library, which is where
    // the expected Strings.zmap comes from.
    ASSERT_NE(lib.buildInstrumentFromSampledInstrument(instrument), nullptr);
    lib.addDrumKit(new BDrumKit("Kit"), 0);
    lib.addDrumKitModule(new ADrumKitModule("Module"));
    auto* keymap = new DrumKitKeymap("Map");
    keymap->addMapEntry(36, 0, -1, 0, 127);
    lib.addDrumKitKeymap(keymap);
    auto* session = new DrumKitSession("Studio");
    // The piece joins the session before it gets its bundle; the pointer from addPiece stays
    // usable for that.
    addBundle(*addPiece(*session, "Kick", 0), 0);
    lib.addDrumKitSession(session);
    EXPECT_EQ(lib.isModified(), 1);
    ASSERT_EQ(lib.save(nullptr, 0), 0);
    EXPECT_EQ(lib.isModified(), 0);
    // Zone maps, kits, modules and keymaps are single files, while sampled instruments and
    // sessions are folder trees. The bundle's kind names its folder: 60 gives "Pitch 60" and 0
    // gives "Pitch 0".
    for (const char* file :
         {"/New/InstrumentMultisamples/Strings.zmap", "/New/SampledInstruments/Strings/SampledInstrument.xml",
          "/New/SampledInstruments/Strings/Pitch 60/HitBundle.xml", "/New/DrumKits/Kit.xml",
          "/New/DrumKitModules/Module.xml", "/New/DrumKitKeymaps/Map.xml",
          "/New/DrumKitSessions/Studio/DrumKitSession.xml",
          "/New/DrumKitSessions/Studio/Kick/DrumKitSessionPiece.xml", "/New/DrumKitSessions/Studio/Kick/Pitch 0/Close.xml"})
        expectWellFormedFile(root + file);

    // Everything written reads back through open.
    SampleLibrary back((root + "/New").c_str());
    ASSERT_EQ(back.open(1), 0);
    EXPECT_EQ(back.getInstrumentMultisampleCount(), 1);
    EXPECT_EQ(back.getSampledInstrumentCount(), 1);
    EXPECT_EQ(back.getDrumKitCount(), 1);
    EXPECT_EQ(back.getDrumKitKeymapCount(), 1);
    EXPECT_EQ(back.getDrumKitSession(0)->getPiece(0)->getHitBundleCount(), 1);

    // The second argument makes the library read-only. Its save still returns 0 but creates
    // nothing, so a 0 from save is no proof that files were written.
    SampleLibrary readOnly((root + "/Locked").c_str(), 1);
    readOnly.addDrumKit(new BDrumKit("Kit"), 0);
    EXPECT_EQ(readOnly.save(nullptr, 0), 0);
    EXPECT_FALSE(exists(root + "/Locked"));
    writeText(root + "/plain", "x");
    // The parent of this library is a plain file, so the folder cannot be created whatever rights
    // the test runs with. That makes the failure code 1 repeatable.
    SampleLibrary blocked((root + "/plain/Lib").c_str());
    EXPECT_EQ(blocked.save(nullptr, 0), 1);

    // Renaming moves the folder and the name; an existing target refuses.
    ASSERT_TRUE(back.rename("Renamed"));
    EXPECT_STREQ(back.name.text(), "Renamed");
    EXPECT_TRUE(exists(root + "/Renamed/DrumKits/Kit.xml"));
    // By now the library itself lives in "Renamed", so renaming it to its own name also meets an
    // existing target.
    EXPECT_FALSE(back.rename("Renamed"));
}

// Adds two multisamples of one name to a library with an index attached. The refused one must
// leave no trace in the list or in the index file.
TEST(SampleLibrary, DuplicateMultisampleLeavesListAndIndexAlone)
{
    std::string root = makeTempDir("dup");
    std::string folder = root + "/Lib";
    SampleLibrary lib(folder.c_str());
    // Saving the empty library creates its folder, which has to be there before an index file can
    // be kept in it.
    ASSERT_EQ(lib.save(nullptr, 0), 0);
    SimpleString nickname("Lib");
    std::unique_ptr<LibraryIndex> index(
        new LibraryIndex(SimpleString(folder.c_str()), &nickname, "zmap", 0, 1, 1, 0, nullptr, nullptr, 1, 0,
                         nullptr, 0, 1, nullptr));
    ASSERT_TRUE(index->open(-1));
    // The library gets a bare pointer while the unique_ptr keeps ownership, so the pointer must be
    // cleared before the index goes away.
    lib.instrumentIndex = index.get();
    auto* first = new InstrumentMultisample("Piano");
    first->attributeText.assign("Category=Keys;");
    // With the argument 1 the entry reaches zmap.index during the add itself, before the
    // multisample has been saved.
    ASSERT_EQ(lib.addInstrumentMultisample(first, 1), 1);
    // Adding also fills in the folder, here the top of the class folder because the object was not
    // read from a subfolder.
    EXPECT_EQ(std::string(first->folder.text()), folder + "/InstrumentMultisamples");
    std::string afterFirst = readFileBytes(folder + "/zmap.index");
    EXPECT_NE(afterFirst.find("NAME=\"Piano\""), std::string::npos);

    // A refused object stays with the caller, hence the unique_ptr. The first one was accepted and
    // passed to the library as a raw pointer.
    auto second = std::make_unique<InstrumentMultisample>("Piano");
    second->attributeText.assign("Category=Other;");
    EXPECT_EQ(lib.addInstrumentMultisample(second.get(), 1), 0);
    EXPECT_EQ(lib.getInstrumentMultisampleCount(), 1);
    // Comparing the whole file catches more than a doubled entry: an entry rewritten with
    // Category=Other would differ as well.
    EXPECT_EQ(readFileBytes(folder + "/zmap.index"), afterFirst);

    // Removing takes the entry out of the index as well.
    lib.saveInstrumentMultisample(first);
    lib.removeInstrumentMultisample(first);
    EXPECT_EQ(readFileBytes(folder + "/zmap.index").find("NAME=\"Piano\""), std::string::npos);
    EXPECT_TRUE(exists(folder + "/InstrumentMultisamples/Piano.zmapBackup"));
    // The index is declared after the library and is therefore destroyed first. Without this line
    // the library would hold a dangling pointer during its own destruction.
    lib.instrumentIndex = nullptr;
}

// Saves one item of each class, then removes them one by one and looks at what is left on disk.
TEST(SampleLibrary, RemovalsBackUpKitModuleKeymapAndZoneMapFilesOnly)
{
    std::string root = makeTempDir("remove");
    std::string folder = root + "/Lib";
    SampleLibrary lib(folder.c_str());
    lib.addDrumKit(new BDrumKit("Kit"), 0);
    lib.addDrumKitModule(new ADrumKitModule("Module"));
    lib.addDrumKitKeymap(new DrumKitKeymap("Map"));
    lib.addInstrumentMultisample(new InstrumentMultisample("Piano"), 0);
    auto* instrument = new SampledInstrument("Samples");
    addBundle(*instrument, 60);
    instrument->loaded = 1;
    lib.addSampledInstrument(instrument);
    auto* session = new DrumKitSession("Studio");
    addBundle(*addPiece(*session, "Kick", 0), 0);
    lib.addDrumKitSession(session);
    ASSERT_EQ(lib.save(nullptr, 0), 0);

    struct Case {
        const char* file;
        // The lookup by name runs when the case is called, not when the table is built, so no
        // pointer to an item is held across the other removals.
        std::function<void()> remove;
        bool backedUp;
    };
    // The last column separates two behaviours. Kits, modules, keymaps and zone maps lose their
    // file to a backup. For sampled instruments and sessions the removal ends at the library's
    // list, and their files stay in place.
    const Case cases[] = {
        {"/DrumKits/Kit.xml", [&] { lib.removeDrumKit(lib.findDrumKit("Kit")); }, true},
        {"/DrumKitModules/Module.xml", [&] { lib.removeDrumKitModule(lib.findDrumKitModule("Module")); }, true},
        {"/DrumKitKeymaps/Map.xml", [&] { lib.removeDrumKitKeymap(lib.findDrumKitKeymap("Map")); }, true},
        {"/InstrumentMultisamples/Piano.zmap",
         [&] { lib.removeInstrumentMultisample(lib.findInstrumentMultisample("Piano")); }, true},
        {"/SampledInstruments/Samples/SampledInstrument.xml",
         [&] { lib.removeSampledInstrument(lib.findSampledInstrument("Samples")); }, false},
        {"/DrumKitSessions/Studio/DrumKitSession.xml",
         [&] { lib.removeDrumKitSession(lib.findDrumKitSession("Studio")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = folder + c.file;
        std::string before = readFileBytes(path);
        // An empty original would make the later comparison with the backup prove nothing.
        ASSERT_FALSE(before.empty());
        c.remove();
        // A backup takes the place of the original: Kit.xml is gone and Kit.xmlBackup holds the
        // same bytes. Without a backup the original is still there and no Backup file appears.
        EXPECT_EQ(exists(path), !c.backedUp);
        EXPECT_EQ(exists(path + "Backup"), c.backedUp);
        if (c.backedUp) {
            EXPECT_EQ(readFileBytes(path + "Backup"), before);
        }
    }
    // Counts cannot be negative, so a sum of zero proves that all six lists are empty, including
    // the two whose files remain on disk.
    EXPECT_EQ(lib.getDrumKitCount() + lib.getDrumKitModuleCount() + lib.getDrumKitKeymapCount()
                  + lib.getInstrumentMultisampleCount() + lib.getSampledInstrumentCount()
                  + lib.getDrumKitSessionCount(),
              0);

    // Moving a kit: added here, backed up and taken (not deleted) there.
    std::string otherFolder = root + "/Other";
    SampleLibrary other(otherFolder.c_str());
    auto* kit = new BDrumKit("Moved");
    other.addDrumKit(kit, 0);
    // The kit needs a file in the other library, or the move would have nothing to back up.
    other.save(nullptr, 0);
    ASSERT_EQ(lib.moveDrumKit(kit, &other), 1);
    EXPECT_EQ(other.getDrumKitCount(), 0);
    // The same pointer is found here, so the move passes on the object itself and not a copy. The
    // caller's pointer stays valid.
    EXPECT_EQ(lib.findDrumKit("Moved"), kit);
    EXPECT_TRUE(exists(otherFolder + "/DrumKits/Moved.xmlBackup"));
}

// Builds a multisample from bundles given in differing order and checks the key range of each
// zone. The library path does not exist, so the whole build has to work in memory.
TEST(SampleLibrary, InstrumentFromSampledInstrumentSpreadsPitchedKeys)
{
    struct Case {
        std::vector<int> kinds;
        int pitched;
        std::vector<std::pair<int, int>> ranges;
    };
    // Zones come out by ascending key, whatever the order of adding. For a pitched instrument
    // neighbours meet halfway: 40 and 50 give (40 + 50) / 2 = 45, so one zone ends at 45 and the
    // next starts at 46. The outer zones stretch to 0 and 127. Kind 1060 counts as key 60, which
    // puts the border with 50 at 55. Without the pitched flag a zone covers just its own key.
    const Case cases[] = {
        {{50, 40}, 1, {{0, 45}, {46, 127}}},
        {{40, 50, 1060}, 1, {{0, 45}, {46, 55}, {56, 127}}},
        {{60}, 1, {{0, 127}}},
        {{50, 40}, 0, {{40, 40}, {50, 50}}},
    };
    for (const Case& c : cases) {
        // Gives a different number per case, such as 21 for two kinds pitched and 20 for the same
        // two unpitched, so a failure names its row.
        SCOPED_TRACE(c.kinds.size() * 10 + c.pitched);
        SampleLibrary lib("/nowhere/Lib");
        auto* instrument = new SampledInstrument("Samples");
        instrument->pitchedFlag = c.pitched;
        instrument->attributeText.assign("Category=Keys;");
        for (int kind : c.kinds)
            addBundle(*instrument, kind);
        lib.addSampledInstrument(instrument);
        InstrumentMultisample* built = lib.buildInstrumentFromSampledInstrument(instrument);
        ASSERT_NE(built, nullptr);
        EXPECT_STREQ(built->attributeText.text(), "Category=Keys;");
        EXPECT_EQ(lib.findInstrumentMultisample("Samples"), built);
        // Has to stop the test on a mismatch, because the loop below uses the zone count to index
        // the expected ranges.
        ASSERT_EQ(built->getZoneCount(), static_cast<int>(c.ranges.size()));
        for (int z = 0; z < built->getZoneCount(); ++z) {
            MultisampleZone* zone = built->getZone(z);
            EXPECT_EQ(zone->minPitch, c.ranges[z].first) << z;
            EXPECT_EQ(zone->maxPitch, c.ranges[z].second) << z;
            EXPECT_EQ(zone->minVelocity, 0);
            EXPECT_EQ(zone->maxVelocity, 127);
            // A zone refers to its sound in two ways: a live pointer, and the library and
            // instrument names that follow, which are what a zone map file stores.
            EXPECT_EQ(zone->group(), instrument);
            EXPECT_STREQ(zone->names.libraryName.text(), "Lib");
            EXPECT_STREQ(zone->names.sampledInstrumentName.text(), "Samples");
        }
        // A second build of the same name is refused.
        EXPECT_EQ(lib.buildInstrumentFromSampledInstrument(instrument), nullptr);
    }
}

// Covers both builders that start from a session: first a kit with its modules, then a multisample
// with one key per usable bundle.
TEST(SampleLibrary, KitFromSessionGroupsTomsAndAtMostFourCymbals)
{
    SampleLibrary lib("/nowhere/Lib");
    auto* session = new DrumKitSession("Studio");
    addPiece(*session, "Kick", 0);
    addPiece(*session, "Kick B", 0);
    // Five crashes are one more than a cymbal module takes, so the limit is really reached.
    for (int n = 1; n <= 5; ++n)
        addPiece(*session, ("Crash " + std::to_string(n)).c_str(), 4);
    addPiece(*session, "Tom", 3);
    lib.addDrumKitSession(session);
    BDrumKit* kit = lib.buildKitFromSession(session);
    ASSERT_NE(kit, nullptr);
    EXPECT_STREQ(kit->name.text(), "Studio");
    ADrumKitModule* cymbals = lib.findDrumKitModule("Cymbals-Studio");
    ADrumKitModule* toms = lib.findDrumKitModule("Toms-Studio");
    ASSERT_NE(cymbals, nullptr);
    ASSERT_NE(toms, nullptr);
    // The first four in session order are kept and "Crash 5" is left out.
    ASSERT_EQ(cymbals->countPieces(), 4);
    EXPECT_STREQ(cymbals->getPiece(3)->name.text(), "Crash 4");
    // An entry stores the names of the session and the library, so the piece can be identified
    // without its pointer.
    EXPECT_STREQ(cymbals->getPieceEntry(0)->sessionName.text(), "Studio");
    EXPECT_STREQ(cymbals->getPieceEntry(0)->libraryName.text(), "Lib");
    EXPECT_EQ(toms->countPieces(), 1);
    // Each kick has a module of its own; only the first kick's enters the kit.
    ASSERT_NE(lib.findDrumKitModule("Kick"), nullptr);
    ASSERT_NE(lib.findDrumKitModule("Kick B"), nullptr);
    std::vector<std::string> entered;
    for (int i = 0; i < kit->getModuleEntryCount(); ++i)
        entered.push_back(kit->getModuleEntry(i)->moduleName.text());
    // The order inside the kit does not follow the session: the tom was added after the crashes,
    // yet its module comes before the cymbals.
    EXPECT_EQ(entered, (std::vector<std::string>{"Kick", "Toms-Studio", "Cymbals-Studio"}));

    // Another library's session or an empty one builds nothing.
    DrumKitSession foreign("Elsewhere");
    // This session has a piece, so the refusal below is due to its not belonging to the library
    // and not to its being empty.
    addPiece(foreign, "Kick", 0);
    EXPECT_EQ(lib.buildKitFromSession(&foreign), nullptr);

    // A session instrument: one zone per bundle on keys from 36.
    addBundle(*session->getPiece(0), 0);
    // Four bundles give three zones. Kind 0 takes key 36, kind 1001 takes 37 and is stored as 1,
    // kind -1 is passed over without using up a key, and kind 7 therefore lands on 38.
    addBundle(*session->getPiece(0), 1001);
    addBundle(*session->getPiece(1), -1);
    addBundle(*session->getPiece(2), 7);
    InstrumentMultisample* drums = lib.buildInstrumentFromSession(session);
    ASSERT_NE(drums, nullptr);
    ASSERT_EQ(drums->getZoneCount(), 3);
    EXPECT_EQ(drums->getZone(0)->minPitch, 36);
    EXPECT_EQ(drums->getZone(1)->hitKind, 1);
    EXPECT_EQ(drums->getZone(2)->minPitch, 38);
    EXPECT_EQ(drums->getZone(2)->hitKind, 7);
    EXPECT_EQ(drums->getZone(2)->names.underKitSession, 1);
    EXPECT_STREQ(drums->getZone(2)->names.sessionPieceName.text(), "Crash 1");
    // In a session instrument the group behind a zone is the piece, not the session.
    EXPECT_EQ(drums->getZone(2)->group(), session->getPiece(2));
}

// Asks for the owner of an object at each level. The chain runs from waveform to layer to stack,
// and separately from bundle to piece or instrument, from piece to session, and on to the library.
TEST(SampleLibrary, FindOwnerFollowsTheContainmentChain)
{
    SampleLibrary lib("/nowhere/Lib");
    auto* instrument = new SampledInstrument("Samples");
    HitBundle* bundle = addBundle(*instrument, 60);
    lib.addSampledInstrument(instrument);
    InstrumentMultisample* built = lib.buildInstrumentFromSampledInstrument(instrument);
    auto* session = new DrumKitSession("Studio");
    DrumKitSessionPiece* piece = addPiece(*session, "Kick", 0);
    HitBundle* pieceBundle = addBundle(*piece, 0);
    lib.addDrumKitSession(session);
    auto* kit = new BDrumKit("Kit");
    lib.addDrumKit(kit, 0);

    LayerHitStack* stack = bundle->getLayerHitStack(0);
    HitVelocity* layer = stack->getHitVelocity(0);
    SampleWaveform* wave = layer->getWaveform(0);
    // The chain has a break: a stack answers with itself and not with its bundle. Code that climbs
    // owner by owner must stop when the answer equals the question, or it will loop at the stack
    // forever.
    const std::vector<std::pair<const SampleDbObject*, const SampleDbObject*>> cases = {
        {kit, &lib},
        {built, &lib},
        {built->getZone(0), built},
        {session, &lib},
        {piece, session},
        {pieceBundle, piece},
        {instrument, &lib},
        {bundle, instrument},
        {stack, stack},
        {layer, stack},
        {wave, layer},
        {pieceBundle->getLayerHitStack(0)->getHitVelocity(0)->getWaveform(0),
         pieceBundle->getLayerHitStack(0)->getHitVelocity(0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lib.findOwner(c.first), c.second) << c.first->className();

    SampleLibrary other("/nowhere/Other");
    // Complete down to its waveforms but not added to any library, so a null answer shows that the
    // search covers the library's own contents.
    SampledInstrument foreign("Foreign");
    addBundle(foreign, 60);
    EXPECT_EQ(lib.findOwner(foreign.getHitBundleAt(0)->getLayerHitStack(0)->getHitVelocity(0)->getWaveform(0)),
              nullptr);
    // The waveform does have an owner, but in the first library; another library does not find it.
    EXPECT_EQ(other.findOwner(wave), nullptr);
    EXPECT_EQ(lib.findOwner(nullptr), nullptr);
}

// Covers the small records that point at library items, then adding a sample without naming an
// instrument, and last the choice of an audition waveform.
TEST(SampleLibrary, ItemRefsEntriesAndSampleInsertion)
{
    std::string root = makeTempDir("refs");
    SampleLibrary lib((root + "/Lib").c_str());
    auto* instrument = new InstrumentMultisample("Piano");
    instrument->attributeText.assign("Category=Keys;Mood=Warm;");
    lib.addInstrumentMultisample(instrument, 0);
    LibraryItemRef ref;
    lib.makeItemRef(instrument, ref);
    EXPECT_STREQ(ref.name.text(), "Piano");
    EXPECT_STREQ(ref.library.text(), "Lib");
    // The path is the folder that holds the item, without the file name. It is filled in although
    // nothing has been saved.
    EXPECT_EQ(std::string(ref.path.text()), root + "/Lib/InstrumentMultisamples");
    EXPECT_TRUE(ref.attributes.contains("Mood", "Warm"));
    auto* module = new ADrumKitModule("Snares");
    // Modules keep their attributes in a field of their own, yet these end up in the same
    // attribute list of the reference.
    module->moduleAttributeText.assign("Type=Snare;");
    lib.addDrumKitModule(module);
    LibraryItemRef moduleRef;
    lib.makeItemRef(module, moduleRef);
    EXPECT_TRUE(moduleRef.attributes.contains("Type", "Snare"));
    EXPECT_STREQ(moduleRef.path.text(), ""); // modules keep no folder

    // The entry is a new object that the caller has to free. The module it points to still belongs
    // to the library.
    std::unique_ptr<DrumKitModuleWithNames> entry(lib.makeModuleEntry(module));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->module, module);
    EXPECT_STREQ(entry->libraryName.text(), "Lib");
    // Valid but not added to the library, so no entry can be made for it.
    ADrumKitModule stranger("Stranger");
    EXPECT_EQ(lib.makeModuleEntry(&stranger), nullptr);
    DrumKitSessionPiece piece("Kick");
    EXPECT_EQ(lib.makePieceEntry(&piece, nullptr), nullptr);

    // A sample with no instrument goes into the library's unnamed one.
    std::string wav = root + "/tone.wav";
    // Error output from sox is discarded, so the exit status checked here is the one sign that sox
    // is missing or failed.
    ASSERT_EQ(runCommand("sox -D -n -t wavpcm " + dbtest::shellQuote(wav) + " synth 0.05 sine 440 2>/dev/null"), 0);
    lines.clear();
    setOutputLineSink(recordLine);
    SampleWaveform* wave = lib.insertSampleIntoInstrument(nullptr, 60, 100, wav.c_str(), 0);
    // By now the unnamed instrument exists, so this call adds a second zone to it. That is why the
    // "not found" message is expected once for two insertions.
    SampleWaveform* second = lib.insertSampleIntoInstrument(nullptr, 62, 100, wav.c_str(), 0);
    // The sink is shared by the whole program and is removed before the checks: a failing ASSERT
    // leaves the test at once and would leave the sink installed for later tests.
    setOutputLineSink(nullptr);
    ASSERT_NE(wave, nullptr);
    ASSERT_NE(second, nullptr);
    InstrumentMultisample* unnamed = lib.findInstrumentMultisample("UnnamedInstrumentNotFromIM_DB_0_0");
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->getZoneCount(), 2);
    EXPECT_EQ(dbtest::countMessages(lines, "SampleLibrary::insertSampleIntoInstrument: desired IM not found, "
                                           "building InstrumentFromPatchNotFromSampleDB IM...."),
              1);

    // The audition copy takes the first waveform of the middle layer.
    LayerHitStack stack("S");
    // With three layers the middle index is 3 / 2 = 1, hence "v1.wav". The file names tell the
    // layers apart; no such files need to exist.
    for (int v = 0; v < 3; ++v) {
        auto* layer = new HitVelocity();
        auto* w = new SampleWaveform();
        w->audioFilePath.assign(("v" + std::to_string(v) + ".wav").c_str());
        layer->addWaveform(w);
        stack.addHitVelocity(layer);
    }
    SampleWaveform audition;
    findAndSaveAuditionWaveforms(&stack, audition);
    EXPECT_STREQ(audition.audioFilePath.text(), "v1.wav");
    // With no layer to choose from, the target keeps its earlier path and one line is reported. A
    // caller who reuses the target cannot tell from it that nothing was copied.
    LayerHitStack empty("E");
    lines.clear();
    setOutputLineSink(recordLine);
    findAndSaveAuditionWaveforms(&empty, audition);
    setOutputLineSink(nullptr);
    EXPECT_STREQ(audition.audioFilePath.text(), "v1.wav");
    EXPECT_EQ(lines.size(), 1u);
}
