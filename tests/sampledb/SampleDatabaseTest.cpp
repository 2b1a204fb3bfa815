// The sample database over libraries written by the fixture script: library
// discovery, reference resolution, loads through the instrument index with
// progress, cancel and messages, instruments carried by patches, and the
// unloading of unused sounds.
#include "ADrumKitModule.h"
#include "BDrumKit.h"
#include "DatabaseFixtures.h"
#include "DrumKitModuleWithNames.h"
#include "DrumKitSession.h"
#include "DrumKitSessionPiece.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "ObjectXmlSupport.h"
#include "OutputLines.h"
#include "SampleDatabase.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "StringList.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using dbtest::countMessages;
using dbtest::makeLibrary;
using dbtest::shellQuote;
using dbtest::RecordingListener;
using dbtest::RecordingSink;

namespace {

// Returns the names in the order the database lists its libraries, so a comparison with a fixed
// vector checks the order and the absence of extra entries as well as the names.
std::vector<std::string> libraryNames(const SampleDatabase& db)
{
    std::vector<std::string> names;
    for (int i = 0; i < db.getLibraryCount(); ++i)
        names.push_back(db.getLibrary(i)->name.text());
    return names;
}

// A lazily loading database over root/Alpha (two instruments, drums).
struct AlphaDatabase {
    // The library files are written before addLibrary runs, because that call creates a missing
    // folder and would then list an empty library. The listener goes in first, so messages sent
    // while the library is added are recorded too.
    AlphaDatabase(const char* libraryName = "Alpha")
    {
        root = makeTempDir("db");
        makeLibrary(root, libraryName, "--instruments 2 --drums");
        db.addListenerEntry(&listener);
        library = db.addLibrary((root + "/" + libraryName).c_str(), 1, nullptr, 0);
        reporter.sink = &sink;
    }
    // Members die in reverse order of declaration, so the listener goes before db. Taking it out
    // here keeps db from holding a pointer to a dead object.
    ~AlphaDatabase() { db.removeListener(&listener); }

    // Uses the library's own name, so it also works for fixtures not called Alpha. The null
    // element sends the load through the instrument index instead of a patch, and the local
    // SimpleString takes any change the loader makes to the name. A failed or cancelled load gives
    // null.
    InstrumentMultisample* load(const char* sound, int* found = nullptr)
    {
        SimpleString name(sound);
        return db.loadInstrumentMultisample(library->name.text(), name, &reporter, nullptr, 0, found);
    }

    // The fixture must stay where it was built: db keeps the address of the listener and the
    // reporter that of the sink, so a copy would still refer to the old object.
    std::string root;
    SampleDatabase db{0};
    RecordingListener listener;
    RecordingSink sink;
    LoadReporter reporter;
    SampleLibrary* library = nullptr;
};

} // namespace

// A folder named Factory is not a library itself; the folders inside it are listed instead. Roots
// are scanned in the order given, and a name already taken is passed over.
TEST(SampleDatabase, DiscoveryAddsFactoryLibrariesAndKeepsTheFirstOfOneName)
{
    std::string first = makeTempDir("root1");
    std::string second = makeTempDir("root2");
    for (const std::string& folder : {first + "/Alpha", first + "/Beta", first + "/Factory/Core",
                                      first + "/Factory/Gamma", second + "/Alpha", second + "/Delta"})
        ASSERT_EQ(runCommand("mkdir -p " + shellQuote(folder)), 0);
    SampleDatabase db(0);
    StringList roots;
    roots.addCString(first.c_str());
    roots.addCString(second.c_str());
    db.discoverLibraries(roots);
    // Six folders give five names: Alpha under the second root is dropped, and Delta comes last
    // because its root is scanned last.
    EXPECT_EQ(libraryNames(db), (std::vector<std::string>{"Alpha", "Beta", "Core", "Gamma", "Delta"}));
    // The names alone cannot tell which Alpha was kept; the path shows that it is the one under
    // the first root.
    EXPECT_EQ(std::string(db.findLibrary("Alpha")->path.text()), first + "/Alpha");

    // Adding a present name answers the listed library and changes nothing.
    SampleLibrary* listed = db.findLibrary("Alpha");
    EXPECT_EQ(db.addLibrary((second + "/Alpha").c_str(), 0, nullptr, 0), listed);
    // Repeated with the last argument set, since neither value may replace the listed library or
    // its path.
    EXPECT_EQ(db.addLibrary((second + "/Alpha").c_str(), 0, nullptr, 1), listed);
    EXPECT_EQ(db.getLibraryCount(), 5);
}

// A null path and a folder that cannot be created both give null, one message each and no list
// entry, so only Fresh counts at the end.
TEST(SampleDatabase, AddLibraryCreatesMissingFoldersAndReportsFailures)
{
    std::string root = makeTempDir("add");
    SampleDatabase db(0);
    RecordingListener listener;
    db.addListenerEntry(&listener);
    EXPECT_EQ(db.addLibrary(nullptr, 0, nullptr, 0), nullptr);
    SampleLibrary* created = db.addLibrary((root + "/Fresh").c_str(), 0, nullptr, 0);
    ASSERT_NE(created, nullptr);
    struct stat info;
    EXPECT_EQ(::stat((root + "/Fresh").c_str(), &info), 0);

    // A parent that refuses new folders (permission bits do not bind root: a
    // plain file as parent refuses everyone).
    std::string parent = root + "/locked";
    if (::geteuid() == 0) {
        objecttest::writeText(parent, "x");
    } else {
        ASSERT_EQ(runCommand("mkdir -p " + shellQuote(parent) + " && chmod 555 " + shellQuote(parent)), 0);
    }
    std::string refused = parent + "/Lib";
    EXPECT_EQ(db.addLibrary(refused.c_str(), 0, nullptr, 0), nullptr);
    // Gives the folder back its write permission, without which nothing could be created or
    // removed inside it. When running as root this only changes the mode of the plain file.
    runCommand("chmod 755 " + shellQuote(parent));
    EXPECT_EQ(listener.messages, (std::vector<std::string>{
                                     "ERROR:  libraries must have a path 47433\n",
                                     "ERROR: cannot create new empty library " + refused + ": permission problem?\n"}));
    EXPECT_EQ(db.getLibraryCount(), 1);
    db.removeListener(&listener);
}

// Only the listener added first receives messages. One sent before any listener exists reaches
// nobody, even after listeners are added, so the first list holds two messages and not three.
TEST(SampleDatabase, MessagesReachTheFirstListenerCutTo503Characters)
{
    SampleDatabase db(0);
    db.reportMessage("dropped without listener");
    RecordingListener first;
    RecordingListener second;
    db.addListenerEntry(&first);
    db.addListenerEntry(&second);
    db.addListenerEntry(&first);
    std::string longText(600, 'x');
    // The long text goes in as an argument of "%s" because the first parameter is a format. Of its
    // 600 characters 503 arrive and the remaining 97 are cut off.
    db.reportMessage("%s", longText.c_str());
    // A null format is not ignored: it is delivered as a message of one space and counts as the
    // second entry below.
    db.reportMessage(nullptr);
    ASSERT_EQ(first.messages.size(), 2u);
    EXPECT_EQ(first.messages[0], std::string(503, 'x'));
    EXPECT_EQ(first.messages[1], " ");
    EXPECT_TRUE(second.messages.empty());
    // Both listeners are declared after db and so are destroyed before it, which is why they must
    // be taken out here.
    db.removeListener(&first);
    db.removeListener(&second);
}

// The database remembers its latest message itself, so the text can be asked for even when no
// listener was there to hear it.
TEST(SampleDatabase, TheLastMessageStaysCurrentWithOrWithoutAListener)
{
    SampleDatabase db(0);
    SimpleString text;
    text.assign("stale");
    // Before the first message the answer is false and the caller's text is emptied. Starting from
    // "stale" proves that the call writes to it.
    EXPECT_FALSE(db.getCurrentMessage(text));
    EXPECT_STREQ(text.text(), "");
    RecordingListener listener;
    const std::string longText(600, 'y');
    // A null format stands for the call without arguments; listening says whether the listener is
    // registered for just that one message.
    struct Case {
        const char* format;
        const char* argument;
        bool listening;
        std::string current;
    };
    // The cases share one database and run in order, so each message must fully replace the one
    // before. The third, a single space, follows one of 503 characters and must leave no tail of
    // it.
    const Case cases[] = {{"no one listens to %s", "this", false, "no one listens to this"},
                          {"%s", longText.c_str(), true, std::string(503, 'y')},
                          {nullptr, nullptr, true, " "},
                          {"back to %s", "none", false, "back to none"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        if (c.listening)
            db.addListenerEntry(&listener);
        if (c.format)
            db.reportMessage(c.format, c.argument);
        else
            db.reportMessage(nullptr);
        if (c.listening)
            db.removeListener(&listener);
        EXPECT_TRUE(db.getCurrentMessage(text));
        EXPECT_EQ(std::string(text.text()), c.current);
    }
    // The listener heard only the messages sent while it listened.
    EXPECT_EQ(listener.messages, (std::vector<std::string>{std::string(503, 'y'), " "}));
}

// Follows one load from disk to the end: the index is built, the zone map is read, its zones are
// tied to a sampled instrument, and that instrument's bundles and waves are loaded with it.
TEST(SampleDatabase, LoadThroughTheIndexResolvesZonesAndReportsProgress)
{
    AlphaDatabase fixture;
    ASSERT_NE(fixture.library, nullptr);
    // Starts at -1 so that the 0 expected below must have been written by the load. 0 means the
    // instrument was read now, 1 that it was already in memory.
    int found = -1;
    InstrumentMultisample* instrument = fixture.load("Inst 0", &found);
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(fixture.listener.indexLists, std::vector<int>{1});
    ASSERT_EQ(instrument->getZoneCount(), 3);
    // Zones naming "." play the sampled instrument of the holding library.
    SampledInstrument* samples = fixture.library->findSampledInstrument("Samples 0");
    ASSERT_NE(samples, nullptr);
    // Loading the instrument also loads the samples its zones refer to; no separate call is
    // needed. All three zones then share this one object.
    EXPECT_EQ(samples->loaded, 1);
    EXPECT_EQ(samples->getHitBundleCount(), 3);
    for (int z = 0; z < 3; ++z)
        EXPECT_EQ(instrument->getZone(z)->group(), samples) << z;
    // The stacks read in folder order: DI before Mic.
    HitBundle* bundle = samples->getHitBundleAt(0);
    EXPECT_STREQ(bundle->getLayerHitStack(0)->name.text(), "DI");
    SampleWaveform* wave = bundle->getLayerHitStack(0)->getHitVelocity(0)->getWaveform(0);
    EXPECT_EQ(wave->library, fixture.library);
    SimpleString path;
    EXPECT_EQ(wave->resolveAudioFilePath(path), 1);

    // Five reports in steps of 0.03, from 0 * 0.03 = 0 to 4 * 0.03 = 0.12. The load ends there
    // without ever reporting 1.0, so a caller must not wait for a full bar as the sign that it is
    // done.
    const std::vector<float> expected{0.0f, 0.03f, 0.06f, 0.09f, 0.12f};
    std::vector<float> progress = fixture.sink.progress();
    ASSERT_EQ(progress.size(), expected.size());
    // The size was asserted first because the loop indexes progress by the length of expected. The
    // float comparison allows for rounding in the last bits of the computed steps.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(progress[i], expected[i]) << i;

    // In memory now: found, no progress, the round-robin mode set.
    SimpleString name("Inst 0");
    EXPECT_EQ(fixture.db.loadInstrumentMultisample("Alpha", name, &fixture.reporter, nullptr, 3, &found),
              instrument);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(instrument->roundRobinMode, 3);
    // The sink keeps collecting over both loads, so an unchanged count of five means the second
    // load reported nothing.
    EXPECT_EQ(fixture.sink.progress().size(), expected.size());
    EXPECT_TRUE(fixture.sink.messages.empty());
}

// The fixture writes the same kind of content as for Alpha, where DI comes first, so here the
// library's name alone decides the order of the stacks.
TEST(SampleDatabase, BrastelAndCordaneLibrariesPutMicBeforeDI)
{
    for (const char* name : {"Brastel Library", "Cordane Library"}) {
        SCOPED_TRACE(name);
        AlphaDatabase fixture(name);
        ASSERT_NE(fixture.load("Inst 1"), nullptr);
        SampledInstrument* samples = fixture.library->findSampledInstrument("Samples 1");
        ASSERT_NE(samples, nullptr);
        EXPECT_STREQ(samples->getHitBundleAt(0)->getLayerHitStack(0)->name.text(), "Mic");
    }
}

// Covers three different failures, each with its own text: a zone map that is indexed but gone
// from disk, a name the index does not hold, and a library that is not listed.
TEST(SampleDatabase, MissingSoundsReportOncePerLoadUnlessSwitchedOff)
{
    AlphaDatabase fixture;
    ASSERT_NE(fixture.load("Inst 0"), nullptr); // builds the index with both zone maps
    // The file may go only after the index has been built. Removed earlier, Inst 1 would not be
    // indexed and would fail with the message that Ghost gets below.
    ASSERT_EQ(std::remove((fixture.root + "/Alpha/InstrumentMultisamples/Inst 1.zmap").c_str()), 0);
    const std::string corrupted = "Cannot load SoundSource \"Inst 1\" from Directory \"Alpha\".  File Inst 1.zmap may "
                                  "be missing or corrupted.  Try refreshing the SoundSource Browser.";
    EXPECT_EQ(fixture.load("Inst 1"), nullptr);
    EXPECT_EQ(fixture.load("Inst 1"), nullptr);
    // Two failed loads give two messages: an earlier failure does not silence a later one.
    EXPECT_EQ(countMessages(fixture.sink.messages, corrupted), 2);
    EXPECT_EQ(fixture.load("Ghost"), nullptr);
    SimpleString name("Inst 0");
    EXPECT_EQ(fixture.db.loadInstrumentMultisample("Nowhere", name, &fixture.reporter, nullptr, 0, nullptr),
              nullptr);
    EXPECT_EQ(fixture.sink.messages,
              (std::vector<std::string>{
                  corrupted, corrupted,
                  "Cannot load SoundSource \"Ghost\" in Directory \"Alpha\". Try refreshing index in Browser.",
                  "Cannot load SoundSource \"Inst 0\" because Directory \"Nowhere\" not found"}));

    fixture.sink.messages.clear();
    // The switch silences the messages but not the failure: the loads still return null.
    reportMissingSoundSources = false;
    EXPECT_EQ(fixture.load("Inst 1"), nullptr);
    EXPECT_EQ(fixture.load("Ghost"), nullptr);
    // The switch is global and outlives this test. The checks before it are EXPECTs, which do not
    // leave the function, so it is turned on again even when one of them fails.
    reportMissingSoundSources = true;
    EXPECT_TRUE(fixture.sink.messages.empty());
}

// A nonzero answer from the sink cancels the load. The caller then gets null, but the instrument
// stays listed in its library, and a later load finds it there as already in memory.
TEST(SampleDatabase, CancelAtTheFirstProgressKeepsTheInstrumentWithoutResult)
{
    AlphaDatabase fixture;
    // Answers 1 to call number 0 only, so the single fraction recorded below is 0.0: nothing more
    // is reported once the load is cancelled.
    fixture.sink.answer = [](float, int call) { return call == 0 ? 1 : 0; };
    EXPECT_EQ(fixture.load("Inst 0"), nullptr);
    EXPECT_EQ(fixture.sink.fractions, std::vector<float>{0.0f});
    InstrumentMultisample* kept = fixture.library->findInstrumentMultisample("Inst 0");
    ASSERT_NE(kept, nullptr);
    // A cancel later in the walk also leaves no result.
    fixture.sink.answer = [](float fraction, int) { return fraction >= 0.12f ? 1 : 0; };
    SimpleString name("Inst 1");
    // The answer turns to 1 only from 0.12 on, which is the last step in the full load of Inst 0
    // checked above, so even a very late cancel withholds the result.
    EXPECT_EQ(fixture.db.loadInstrumentMultisample("Alpha", name, &fixture.reporter, nullptr, 0, nullptr), nullptr);
    EXPECT_NE(fixture.library->findInstrumentMultisample("Inst 1"), nullptr);
    // Without an answer function the sink no longer cancels. The load of Inst 0 then returns the
    // very object that the first cancelled load left behind.
    fixture.sink.answer = nullptr;
    int found = 0;
    EXPECT_EQ(fixture.load("Inst 0", &found), kept);
    EXPECT_EQ(found, 1);
}

// A patch can carry its sampled instrument as XML. Given such an element, the loader builds an
// instrument from it in the named library, with one zone for each distinct key of the bundles.
TEST(SampleDatabase, PatchInstrumentsGetOneZonePerBundleKey)
{
    AlphaDatabase fixture;
    SampledInstrument carried("From Patch");
    // The kinds are out of order on purpose of the key check at the end: the zones must come out
    // sorted. Kind 1040 adds no key of its own, so four bundles give the three zones 40, 50 and
    // 128.
    for (int kind : {50, 40, 1040, 128})
        dbtest::addBundle(carried, kind, "Close", "x.wav");
    std::string xml =
        objecttest::writtenBy([&](XmlElement& writer) { carried.writeXmlFull(writer, 1, nullptr); });
    // Layer 2 and slot 3 of the reporter become the "_2_3" at the end of the generated name, so a
    // second load for the same place meets the same name.
    fixture.reporter.layer = 2;
    fixture.reporter.slot = 3;
    InstrumentMultisample* instrument = nullptr;
    SimpleString name("Ignored");
    for (int round = 0; round < 2; ++round) {
        // The element is used only inside the callback, while the instrument built from it stays
        // in the library and can be examined afterwards.
        objecttest::readFirstElement(xml, [&](XmlElement& element) {
            instrument = fixture.db.loadInstrumentMultisample("Alpha", name, &fixture.reporter, &element, 0,
                                                              nullptr);
            return 1;
        });
        ASSERT_NE(instrument, nullptr);
    }
    // The loader overwrites the caller's name with the generated one, so a caller that still needs
    // its own text must pass a copy.
    EXPECT_STREQ(name.text(), "UnnamedInstrumentNotFromIM_DB_2_3");
    EXPECT_STREQ(instrument->name.text(), "UnnamedInstrumentNotFromIM_DB_2_3");
    // A second build replaced the first: one of each name.
    EXPECT_EQ(fixture.library->getInstrumentMultisampleCount(), 1);
    EXPECT_EQ(fixture.library->getSampledInstrumentCount(), 1);
    SampledInstrument* samples = fixture.library->findSampledInstrument("UnnamedInstrumentNotFromIM_DB_2_3");
    ASSERT_NE(samples, nullptr);
    // All four bundles are kept, including 1040, although only three zones are made.
    EXPECT_EQ(samples->getHitBundleCount(), 4);
    std::vector<int> keys;
    // Each zone covers a single key, with minPitch, maxPitch and hitKind all equal, and names its
    // library as ".", the library that holds the instrument.
    for (int z = 0; z < instrument->getZoneCount(); ++z) {
        MultisampleZone* zone = instrument->getZone(z);
        keys.push_back(zone->minPitch);
        EXPECT_EQ(zone->maxPitch, zone->minPitch);
        EXPECT_EQ(zone->hitKind, zone->minPitch);
        EXPECT_EQ(zone->group(), samples);
        EXPECT_STREQ(zone->names.libraryName.text(), ".");
    }
    EXPECT_EQ(keys, (std::vector<int>{40, 50, 128}));
}

// Loading a kit ties its entries to the modules of the library and the modules to their session
// pieces, then loads the bundles of those pieces.
TEST(SampleDatabase, KitsResolveModulesAndLoadTheirPieces)
{
    AlphaDatabase fixture;
    int found = -1;
    BDrumKit* kit = fixture.db.loadDrumKit("Alpha", "Rock", 2, &found);
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(kit->roundRobinMode, 2);
    ASSERT_EQ(kit->getModuleEntryCount(), 1);
    ADrumKitModule* module = kit->getModuleEntry(0)->module;
    // The entry must point at the library's own module object, not at a second one of the same
    // name.
    ASSERT_EQ(module, fixture.library->findDrumKitModule("Kicks"));
    DrumKitSessionPiece* kick = fixture.db.findSessionPiece("Kick", "Studio", "Alpha", nullptr);
    ASSERT_NE(kick, nullptr);
    EXPECT_EQ(module->getPiece(0), kick);
    EXPECT_EQ(kick->loaded, 1);
    EXPECT_EQ(kick->getHitBundleCount(), 1);
    EXPECT_EQ(fixture.db.loadDrumKit("Alpha", "Rock", 0, &found), kit);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(fixture.db.loadDrumKit("Alpha", "Jazz", 0, &found), nullptr);
    EXPECT_EQ(fixture.db.loadDrumKit("None", "Rock", 0, &found), nullptr);

    // Name lookups: exact first, else the best partial match.
    const char* lib = "Alpha";
    int partial = -1;
    // The last argument tells how the match came about: 0 when piece, session and library all fit,
    // 1 when the piece was found although the library name differs. A wrong session name is
    // tolerated in the same way.
    EXPECT_EQ(fixture.db.findSessionPiece("Kick", "Studio", lib, &partial), kick);
    EXPECT_EQ(partial, 0);
    EXPECT_EQ(fixture.db.findSessionPiece("Kick", "Studio", "Other", &partial), kick);
    EXPECT_EQ(partial, 1);
    EXPECT_EQ(fixture.db.findSessionPiece("Kick", "Elsewhere", lib, &partial), kick);
    EXPECT_EQ(fixture.db.findDrumKitModuleByName("Kicks", "Other", &partial), module);
    EXPECT_EQ(partial, 1);
    EXPECT_EQ(fixture.db.findDrumKitSession("Studio", lib, &partial), fixture.library->getDrumKitSession(0));
    EXPECT_EQ(partial, 0);
    // With partial matches off, the lookup that answered kick under the library name "Other" a few
    // lines above must now fail.
    fixture.db.allowPartialMatch = 0;
    EXPECT_EQ(fixture.db.findSessionPiece("Kick", "Studio", "Other", &partial), nullptr);
    EXPECT_EQ(fixture.db.findDrumKitKeymap("Other", "GM"), fixture.library->findDrumKitKeymap("GM"));
}

// Instruments and their sampled instruments are removed from the library when unused. Kits and
// modules stay listed, and a session piece stays as an object but gives up its bundles.
TEST(SampleDatabase, UnloadRemovesUnusedSoundsAndKeepsKitsAndModules)
{
    AlphaDatabase fixture;
    InstrumentMultisample* used = fixture.load("Inst 0");
    ASSERT_NE(used, nullptr);
    ASSERT_NE(fixture.load("Inst 1"), nullptr);
    BDrumKit* kit = fixture.db.loadDrumKit("Alpha", "Rock", 0, nullptr);
    ASSERT_NE(kit, nullptr);
    DrumKitSessionPiece* kick = fixture.db.findSessionPiece("Kick", "Studio", "Alpha", nullptr);
    ASSERT_EQ(kick->loaded, 1);
    // The listener decides what is in use. Inst 0 and the kit are named here, Inst 1 is not, so
    // the first pass must remove Inst 1 together with Samples 1, which only it played.
    fixture.listener.inUse = {used, kit};
    fixture.db.unloadUnusedSounds();
    EXPECT_EQ(fixture.library->findInstrumentMultisample("Inst 1"), nullptr);
    EXPECT_EQ(fixture.library->findSampledInstrument("Samples 1"), nullptr);
    EXPECT_EQ(fixture.library->findInstrumentMultisample("Inst 0"), used);
    ASSERT_NE(fixture.library->findSampledInstrument("Samples 0"), nullptr);
    EXPECT_EQ(fixture.library->findSampledInstrument("Samples 0")->loaded, 1);
    EXPECT_EQ(kick->loaded, 1); // a kit in use keeps its pieces

    // With nothing in use the second pass also removes Inst 0. From here on the pointer used must
    // not be followed, while kit and kick remain valid.
    fixture.listener.inUse.clear();
    fixture.db.unloadUnusedSounds();
    EXPECT_EQ(fixture.library->getInstrumentMultisampleCount(), 0);
    EXPECT_EQ(fixture.library->getSampledInstrumentCount(), 0);
    EXPECT_EQ(kick->loaded, 0);
    EXPECT_EQ(kick->getHitBundleCount(), 0);
    EXPECT_EQ(fixture.library->findDrumKit("Rock"), kit);
    EXPECT_NE(fixture.library->findDrumKitModule("Kicks"), nullptr);
    // Loading again reads everything back.
    EXPECT_NE(fixture.load("Inst 1"), nullptr);
}

// A missing piece only produces a message and the walk goes on. A missing sampled instrument adds
// a line to the list as well and ends the walk through that instrument's zones, while other
// instruments and the kits are still resolved.
TEST(SampleDatabase, ResolvingInMemoryListsUnresolvedReferences)
{
    std::string root = makeTempDir("resolve");
    makeLibrary(root, "Alpha", "--instruments 1 --drums");
    // Three zones in a fixed order: a missing piece, a missing instrument, then a reference that
    // could be resolved. The third shows where the walk stops.
    objecttest::writeText(
        root + "/Alpha/InstrumentMultisamples/Broken.zmap",
        objecttest::objectFileText(
            "<InstrumentMultisample ATTRIB_VALUE_DATA=\"\">"
            "<MultisampleZone MinPitch=\"0\" MaxPitch=\"10\" HitKind=\"36\"><SoundGroupWithNames UnderKitSession=\"1\""
            " LibraryName=\".\" SessionPieceName=\"Gone\" KitSessionName=\"Studio\"/></MultisampleZone>"
            "<MultisampleZone MinPitch=\"11\" MaxPitch=\"20\" HitKind=\"36\"><SoundGroupWithNames UnderKitSession=\"0\""
            " LibraryName=\".\" SampledInstrumentName=\"Nothing\"/></MultisampleZone>"
            "<MultisampleZone MinPitch=\"21\" MaxPitch=\"30\" HitKind=\"36\"><SoundGroupWithNames UnderKitSession=\"0\""
            " LibraryName=\".\" SampledInstrumentName=\"Samples 0\"/></MultisampleZone>"
            "</InstrumentMultisample>\n"));
    // With 1 the library is read into memory when it is added, so the files must all be on disk
    // before addLibrary.
    SampleDatabase db(1);
    RecordingListener listener;
    db.addListenerEntry(&listener);
    SampleLibrary* library = db.addLibrary((root + "/Alpha").c_str(), 0, nullptr, 0);
    ASSERT_NE(library, nullptr);
    StringList lines;
    db.resolveReferences(&lines);
    // One line for two broken references: the missing piece Gone appears only in the listener's
    // messages.
    ASSERT_EQ(lines.count(), 1);
    EXPECT_STREQ(lines.textAt(0), "Nothing - . Referenced from Alpha - Broken");
    EXPECT_EQ(listener.messages, (std::vector<std::string>{"Couldnt find piece Gone in lib Alpha\n",
                                                           "Cannot find samples for Broken - Nothing\n"}));
    InstrumentMultisample* broken = library->findInstrumentMultisample("Broken");
    EXPECT_EQ(broken->getZone(2)->group(), nullptr); // the walk stopped at the missing instrument
    InstrumentMultisample* good = library->findInstrumentMultisample("Inst 0");
    EXPECT_EQ(good->getZone(0)->group(), library->findSampledInstrument("Samples 0"));
    EXPECT_EQ(library->findDrumKit("Rock")->getModuleEntry(0)->module, library->findDrumKitModule("Kicks"));

    // Fully in memory nothing loads on demand or unloads.
    SimpleString name("Ghost");
    EXPECT_EQ(db.loadInstrumentMultisample("Alpha", name, nullptr, nullptr, 0, nullptr), nullptr);
    db.unloadUnusedSounds();
    // Broken and Inst 0 are both still there although the listener names nothing as in use, so
    // unloading did nothing.
    EXPECT_EQ(db.countInstrumentMultisamples(), 2);
    EXPECT_EQ(db.countSampledInstruments(), 1);
    // The count is 5, so index 4 is the last that gives a piece and index 5 gives null.
    EXPECT_EQ(db.countSessionPieces(4, nullptr), 5);
    ASSERT_NE(db.getSessionPiece(4, 4, "crash"), nullptr);
    EXPECT_EQ(db.getSessionPiece(0, 4, "crash"), library->getSessionPiece(0, 4, nullptr));
    EXPECT_EQ(db.getSessionPiece(5, 4, "crash"), nullptr);
    EXPECT_EQ(db.getDrumKit(0, nullptr), library->findDrumKit("Rock"));
    EXPECT_EQ(db.getDrumKit(1, nullptr), nullptr);
    db.removeListener(&listener);
}

// The index already exists from the first load, so a folder added afterwards must be entered into
// it at once, without waiting for another load.
TEST(SampleDatabase, LibraryFoldersAddedLaterJoinTheIndex)
{
    AlphaDatabase fixture;
    ASSERT_NE(fixture.load("Inst 0"), nullptr);
    // The doubled backslash hands the script the four characters \xe9 as text, while the strings
    // below hold the single byte 0xE9. The library must be found under that byte, which is not
    // valid UTF-8 on its own.
    makeLibrary(fixture.root, "Caf\\xe9", "--instruments 1");
    std::string latin1 = fixture.root + "/Caf\xe9";
    fixture.db.addLibraryFolder(latin1.c_str());
    SampleLibrary* added = fixture.db.findLibrary("Caf\xe9");
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added->instrumentIndex, nullptr);
    // Alpha has an Inst 0 too, so the library name must decide: the zone has to play the samples
    // of the added library and not those of Alpha.
    SimpleString name("Inst 0");
    InstrumentMultisample* instrument =
        fixture.db.loadInstrumentMultisample("Caf\xe9", name, &fixture.reporter, nullptr, 0, nullptr);
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(instrument->getZone(0)->group(), added->findSampledInstrument("Samples 0"));
    StringList names;
    fixture.db.listInstrumentsOfLibrary("Caf\xe9", names);
    EXPECT_EQ(names.count(), 1);
    // Adding it again changes nothing.
    fixture.db.addLibraryFolder(latin1.c_str());
    EXPECT_EQ(fixture.db.getLibraryCount(), 2);

    // A folder that cannot be made says so on the output lines.
    objecttest::writeText(fixture.root + "/plain", "x");
    // Static, because the lambda passed as the sink captures nothing and could not reach a local
    // vector. It is cleared first in case the test runs more than once in a process.
    static std::vector<std::string> lines;
    lines.clear();
    setOutputLineSink([](const char* line) { lines.push_back(line); });
    fixture.db.addLibraryFolder((fixture.root + "/plain/Lib").c_str());
    setOutputLineSink(nullptr);
    EXPECT_EQ(lines, std::vector<std::string>{"failed y6356"});
    EXPECT_EQ(fixture.db.getLibraryCount(), 2);
}

// References are resolved once, after the last flagged request, so a library may refer to one that
// comes later in the same call.
TEST(SampleDatabase, AddLibrariesResolvesOnceAfterTheLastFlaggedFolder)
{
    std::string root = makeTempDir("addmany");
    makeLibrary(root, "Alpha", "--instruments 1");
    ASSERT_EQ(runCommand("mkdir -p " + shellQuote(root + "/Beta/InstrumentMultisamples")), 0);
    // Beta's zone plays Alpha's samples: it resolves only when Alpha is in.
    objecttest::writeText(
        root + "/Beta/InstrumentMultisamples/Borrowed.zmap",
        objecttest::objectFileText(
            "<InstrumentMultisample ATTRIB_VALUE_DATA=\"\">"
            "<MultisampleZone MinPitch=\"0\" MaxPitch=\"127\" HitKind=\"36\"><SoundGroupWithNames UnderKitSession=\"0\""
            " LibraryName=\"Alpha\" SampledInstrumentName=\"Samples 0\"/></MultisampleZone>"
            "</InstrumentMultisample>\n"));
    SampleDatabase db(1);
    RecordingListener listener;
    db.addListenerEntry(&listener);
    SampleLibrary* beta = nullptr;
    SampleLibrary* alpha = nullptr;
    // A non-null marker that is only compared and never followed. It shows that a request with
    // flag 0 leaves the caller's pointer as it was.
    SampleLibrary* untouched = reinterpret_cast<SampleLibrary*>(&listener);
    SampleLibrary* ninth = nullptr;
    std::vector<SampleDatabase::LibraryRequest> requests(9);
    const std::string betaPath = root + "/Beta", alphaPath = root + "/Alpha", skipped = root + "/Skipped";
    requests[0] = {betaPath.c_str(), &beta, 1};
    requests[1] = {skipped.c_str(), &untouched, 0};
    requests[2] = {alphaPath.c_str(), &alpha, 1};
    // Requests 3 to 7 fill the remaining places up to eight, which makes Late the ninth. They also
    // pass no pointer for the result, which must be accepted.
    for (int i = 3; i < 8; ++i)
        requests[i] = {alphaPath.c_str(), nullptr, 1}; // present already: nothing new
    const std::string late = root + "/Late";
    requests[8] = {late.c_str(), &ninth, 1};
    StringList lines;
    db.addLibraries(requests.data(), static_cast<int>(requests.size()), &lines);
    ASSERT_NE(beta, nullptr);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(untouched, reinterpret_cast<SampleLibrary*>(&listener));
    EXPECT_EQ(ninth, nullptr); // only the first eight requests count
    EXPECT_EQ(libraryNames(db), (std::vector<std::string>{"Beta", "Alpha"}));
    // Resolving right after Beta would have missed Samples 0 and left a line and a message, so
    // both lists must be empty.
    EXPECT_EQ(lines.count(), 0);
    EXPECT_TRUE(listener.messages.empty());
    InstrumentMultisample* borrowed = beta->findInstrumentMultisample("Borrowed");
    ASSERT_NE(borrowed, nullptr);
    EXPECT_EQ(borrowed->getZone(0)->group(), alpha->findSampledInstrument("Samples 0"));
    struct stat info;
    // Adding a library creates its folder when missing, so the absence of both folders shows that
    // neither request was acted on.
    EXPECT_NE(::stat(skipped.c_str(), &info), 0);
    EXPECT_NE(::stat(late.c_str(), &info), 0);
    db.removeListener(&listener);
}
