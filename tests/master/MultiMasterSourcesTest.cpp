// The multi and the sample database: the master as the database's listener
// for its parts, the item resolver of a multi being read, the search indexes
// of multis and patches, the background-read factors and the round robins of
// loaded sounds.
#include "../foundation/ArchiveFixtures.h"
#include "DadudOzuduv.h"
#include "FileOperations.h"
#include "Index.h"
#include "IndexSet.h"
#include "InstrumentMultisample.h"
#include "LibraryIndex.h"
#include "MultiMasterFakes.h"
#include "PathTexts.h"
#include "PointerArray.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleFile.h"
#include "SampleLibrary.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <string>

namespace {

using brastel::test::runCommand;

struct SourcesFixture : ::testing::Test {
    void SetUp() override
    {
        multi.reset(new Multi);
        multi->constructPartEngines(nullptr);
        SimpleString folder;
        multi->getDataFolder(folder);
        data = folder.text();
    }
    SampleDatabaseListener* asListener() { return multi->databaseListener(); }
    bool listed(SampleDatabaseListener* listener)
    {
        SampleDatabaseWithSpigots* db = SampleDatabaseWithSpigots::getInstance();
        std::lock_guard<std::mutex> lock(sampleDatabaseListenerMutex());
        for (int i = 0; i < db->listeners.count(); ++i)
            if (db->listeners.at(i) == listener)
                return true;
        return false;
    }
    ScopedStore store;
    std::unique_ptr<Multi> multi;
    std::string data;
};

// An item file with tags in the layout the library indexes read.
void writeItemFile(const std::string& path, const std::string& tags)
{
    ASSERT_EQ(runCommand(brastel::test::systemPython() + " -c \"import os,sys; p=sys.argv[1]; "
                                                         "os.makedirs(os.path.dirname(p), exist_ok=True); "
                                                         "open(p,'w',encoding='latin-1').write("
                                                         "'<?xml version=\\\"1.0\\\" encoding=\\\"ISO-8859-1\\\"?>"
                                                         "\\n<DadudOzuduv ATTRIB_VALUE_DATA=\\\"' + sys.argv[2] + "
                                                         "'\\\"/>\\n')\" '" +
                             path + "' '" + tags + "'"),
              0);
}

std::set<std::string> libraryNames(Index* index)
{
    std::set<std::string> names;
    for (int i = 0; index && i < index->libraryCount(); ++i)
        names.insert(index->libraryAt(i)->libraryName.text());
    return names;
}

TEST_F(SourcesFixture, TheMasterListensToTheDatabaseUntilCleanup)
{
    ASSERT_EQ(multi->sampleDatabase(), SampleDatabaseWithSpigots::getInstance());
    EXPECT_TRUE(listed(asListener()));
    // The user's tag folder for the sound-source libraries.
    EXPECT_EQ(std::string(multi->sampleDatabase()->userTagsFolder.text()), data + "/Settings Library/User Tags");
    SampleDatabaseListener* listener = asListener();
    multi->cleanup();
    EXPECT_FALSE(listed(listener));
    EXPECT_EQ(multi->sampleDatabase(), nullptr);
    multi->cleanup();  // a second teardown (the destructor's) finds nothing to remove
    EXPECT_FALSE(listed(listener));
}

TEST_F(SourcesFixture, SoundsInUseAreEveryPartsSlotsOnceEach)
{
    // Stand-in objects: the database only collects the pointers.
    alignas(8) static char objects[3][8];
    auto* a = reinterpret_cast<SoundSourceObject*>(objects[0]);
    auto* b = reinterpret_cast<SoundSourceObject*>(objects[1]);
    auto* c = reinterpret_cast<SoundSourceObject*>(objects[2]);
    multi->fake(0).sources = {a, b, nullptr};
    multi->fake(3).sources = {b, c};
    multi->fake(7).sources = {a};
    PointerArray own;
    asListener()->collectSoundsInUse(own);
    ASSERT_EQ(own.count(), 3);  // the master's own answer has each once
    PointerArray used;
    SampleDatabaseWithSpigots::getInstance()->collectSoundsInUse(used);
    ASSERT_EQ(used.count(), 3);
    EXPECT_EQ(used.at(0), a);
    EXPECT_EQ(used.at(1), b);
    EXPECT_EQ(used.at(2), c);
    multi->fake(0).sources.clear();
    multi->fake(3).sources.clear();
    multi->fake(7).sources.clear();
}

TEST_F(SourcesFixture, ThinningOfEveryUseCombines)
{
    auto slot = [](const char* name, int velocity, int pitch, int rounds, uint32_t layers, int reverse) {
        FakePart::Slot s;
        s.name = name;
        s.library = "Keys";
        s.rule.set(velocity, pitch, rounds, 0);
        s.rule.layerFlags = layers;
        s.reverse = reverse;
        return s;
    };
    multi->fake(0).slots = {slot("Grand", 2, 10, 3, 0x1, 0), slot("Upright", 0, 0, 0, 0x8, 1)};
    multi->fake(2).slots = {slot("Grand", 1, 20, 2, 0x4, 1)};
    multi->fake(5).slots = {slot("Grand", 3, 5, 4, 0x2, 0)};
    LibraryItemRef grand;
    grand.setName("Grand");
    grand.library.assign("Keys");

    // Nobody asked before: the first use is taken whole, the others combine
    // to the smallest choices and add their layers.
    ThinRule rule(false);
    rule.set(ThinRule::kSingleVelocity, 36, 1, 1);
    int count = 0, reverse = 0;
    asListener()->getThinInformationFromAll(grand, count, rule, reverse);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(reverse, 1);
    EXPECT_EQ(rule.velocityChoice, 1);
    EXPECT_EQ(rule.pitchChoice, 5);
    EXPECT_EQ(rule.roundRobins, 2);
    EXPECT_EQ(rule.layerFlags, 0x7u);

    // Another listener answered first: its rule is combined, not replaced.
    ThinRule earlier(false);
    earlier.set(0, 3, 1, 0);
    earlier.layerFlags = 0x10;
    count = 1;
    reverse = 0;
    asListener()->getThinInformationFromAll(grand, count, earlier, reverse);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(earlier.velocityChoice, 0);
    EXPECT_EQ(earlier.pitchChoice, 3);
    EXPECT_EQ(earlier.roundRobins, 1);
    EXPECT_EQ(earlier.layerFlags, 0x17u);

    // An item no slot names leaves everything as it was.
    LibraryItemRef other;
    other.setName("Grand");
    other.library.assign("Strings");
    ThinRule untouched(false);
    untouched.set(4, 36, 1, 1);
    count = 0;
    reverse = 0;
    asListener()->getThinInformationFromAll(other, count, untouched, reverse);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(reverse, 0);
    EXPECT_EQ(untouched.velocityChoice, 4);
    EXPECT_EQ(untouched.pitchChoice, 36);
}

TEST_F(SourcesFixture, DatabaseMessagesBecomeErrorNotices)
{
    multi->clearNotices();
    asListener()->showMessage("Cannot load SoundSource \"Grand\"", 0);
    SimpleString text;
    ASSERT_TRUE(multi->takeNotice(1, text));
    EXPECT_EQ(std::string(text.text()), "Cannot load SoundSource \"Grand\"");
}

TEST_F(SourcesFixture, EveryPartGetsThePatchIndex)
{
    ASSERT_NE(DadudOzuduv::patchIndex(), nullptr);
    ASSERT_NE(DadudOzuduv::multiIndex(), nullptr);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(multi->fake(i).patchIndexCalls, 1) << i;
        EXPECT_EQ(multi->fake(i).patchIndexGiven, DadudOzuduv::patchIndex()) << i;
    }
}

TEST_F(SourcesFixture, LoadProgressIsPartZeros)
{
    multi->fake(0).progress[0] = 3;
    multi->fake(0).progress[1] = 7;
    multi->fake(1).progress[0] = 9;
    int a = -1, b = -1;
    EXPECT_EQ(multi->getLoadProgress(a, b), 1);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 7);
    Multi unbuilt;  // no parts yet
    a = b = -1;
    EXPECT_EQ(unbuilt.getLoadProgress(a, b), 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
}

TEST_F(SourcesFixture, ResolverTakesTheMultiBeingOpened)
{
    multi->libraryName = "Pads Library";
    multi->multiPath = "/some/where/Pads/Warm Glow.mlt_brs";
    LibraryItemRef item;
    item.setName("Written Name");
    item.library.assign("Written Library");
    SimpleString path;
    EXPECT_EQ(multi->resolveItemPath(SimpleString("Written Library"), &item, path), 1);
    EXPECT_EQ(std::string(path.text()), "/some/where/Pads");
    EXPECT_EQ(std::string(item.name.text()), "Warm Glow");
    EXPECT_EQ(std::string(item.library.text()), "Pads Library");

    // With only one of the two texts the multi index answers, which does not
    // know the item.
    multi->libraryName = "";
    LibraryItemRef unknown;
    unknown.setName("Nowhere");
    SimpleString none;
    EXPECT_EQ(multi->resolveItemPath(SimpleString("No Such Library"), &unknown, none), 0);
    EXPECT_EQ(std::string(unknown.name.text()), "Nowhere");
}

TEST_F(SourcesFixture, SearchIndexesListAndPruneTheLibrariesOnce)
{
    const std::string multis = data + "/Settings Library/Multis";
    const std::string patches = data + "/Settings Library/Patches";
    writeItemFile(multis + "/Userland/Pads/Warm Glow.mlt_brs", "Category=Pad;");
    writeItemFile(multis + "/Sharing/Swap.mlt_brs", "Category=Lead;");
    writeItemFile(multis + "/Foreign/Odd.mlt_brs", "Category=Lead;");
    writeItemFile(multis + "/Foreign/prt_hlv.index", "");
    writeItemFile(multis + "/Factory/Shipped/Loose.mlt_brs", "Category=Bass;");
    writeItemFile(patches + "/User Patches/Keys/Soft.prt_brs", "Category=Keys;");
    // A factory library delivered as a packed-folder archive.
    ASSERT_TRUE(archivetest::writeArchiveFromJson(
        multis + "/Factory/Packed.db",
        R"({"Pads": {"Gleam.mlt_brs": "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<DadudOzuduv ATTRIB_VALUE_DATA=\"Category=Pad;\"/>\n"}})"));

    ASSERT_EQ(runCommand("mkdir -p '" + multis + "/Broken' && printf 'not an index' > '" + multis +
                         "/Broken/mlt_brs.index'"),
              0);

    // Earlier tests of the same process may have made the empty user folder
    // (the data folder is the process's); this test lists exactly its own.
    ASSERT_EQ(runCommand("rm -rf '" + multis + "/User'"), 0);
    DadudOzuduv::releaseSearchIndexes();
    multi->clearNotices();
    multi->buildSearchIndexes();
    // A multi library whose index cannot be read is reported in slot 1.
    SimpleString notice;
    ASSERT_TRUE(multi->takeNotice(1, notice));
    EXPECT_EQ(std::string(notice.text()), "Broken library contains inconsistent index data.  Go to Multi browser and "
                                          "click the refresh (reload) button");
    // The library whose folder holds that product's patch index and the
    // unpacked factory folder are not listed; the packed factory library is.
    EXPECT_EQ(libraryNames(DadudOzuduv::multiIndex()),
              (std::set<std::string>{"Broken", "Packed", "Sharing", "Userland"}));
    EXPECT_EQ(libraryNames(DadudOzuduv::patchIndex()), (std::set<std::string>{"User Patches"}));
    // Every library keeps its user tags in the user's tag folder.
    for (Index* index : {DadudOzuduv::multiIndex(), DadudOzuduv::patchIndex()})
        for (int i = 0; i < index->libraryCount(); ++i) {
            const SimpleString* supplement = index->libraryAt(i)->supplementPath;
            ASSERT_NE(supplement, nullptr);
            EXPECT_EQ(std::string(supplement->text()).rfind(data + "/Settings Library/User Tags/", 0), 0u)
                << supplement->text();
        }

    // A multi of an indexed library is found; resolving outside an open uses
    // the index.
    LibraryItemRef item;
    item.setName("Warm Glow");
    SimpleString path;
    multi->libraryName = "";
    multi->multiPath = "";
    ASSERT_EQ(multi->resolveItemPath(SimpleString("Userland"), &item, path), 1);
    EXPECT_EQ(std::string(path.text()), multis + "/Userland/Pads");

    // Built once per process: a library added later stays out.
    writeItemFile(multis + "/Later/New.mlt_brs", "Category=Pad;");
    Index* before = DadudOzuduv::multiIndex();
    multi->buildSearchIndexes();
    EXPECT_EQ(DadudOzuduv::multiIndex(), before);
    EXPECT_EQ(libraryNames(DadudOzuduv::multiIndex()).count("Later"), 0u);

    // The user-library prune keeps "Sharing" and drops every name beginning
    // with "User" and every other library.
    PointerArray list;
    for (const char* name : {"Sharing", "User", "User 2", "Userland", "Foreign"}) {
        SimpleString nickname(name);
        list.addPointer(new LibraryIndex(SimpleString((multis + "/" + name).c_str()), &nickname, "mlt_brs", 1, 0, 0,
                                         0, nullptr, nullptr, 0, 0, nullptr, 0, 1, nullptr));
    }
    multi->pruneUserLibraries(list);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(std::string(static_cast<LibraryIndex*>(list.at(0))->libraryName.text()), "Sharing");
    delete static_cast<LibraryIndex*>(list.at(0));

    DadudOzuduv::releaseSearchIndexes();
    EXPECT_EQ(DadudOzuduv::multiIndex(), nullptr);
    EXPECT_EQ(DadudOzuduv::patchIndex(), nullptr);
}

TEST_F(SourcesFixture, StreamBrakeAndReadSizeFollowTheirSettings)
{
    struct Case {
        int index;
        float value;
        int persist;
        float brake, readSize;
    };
    const Case cases[] = {
        {382, 0.4f, 1, 0.4f, 0.1f},  {382, 3.0f, 1, 1.0f, 0.1f},  {382, 0.7f, 0, 1.0f, 0.1f},
        {378, 0.25f, 1, 1.0f, 0.25f}, {378, -2.0f, 1, 1.0f, 0.25f}, {378, 1.5f, 1, 1.0f, 1.0f},
        {382, 0.0f, 1, 0.0f, 1.0f},
    };
    SampleFile::setBackgroundLoadDefaults(0.1f, 0.1f);
    for (const Case& c : cases) {
        multi->setParameter(c.index, 0, c.persist, c.value);
        EXPECT_FLOAT_EQ(DadudOzuduv::streamBrake(), c.brake) << c.index << " " << c.value;
        EXPECT_FLOAT_EQ(DadudOzuduv::readSizeFactor(), c.readSize) << c.index << " " << c.value;
    }
    // The read size is the background reads' chunk length.
    multi->setParameter(378, 0, 1, 0.25f);
    EXPECT_EQ(SampleFile::backgroundChunkFrames(), 31500);  // floor((0.25 x 500000 + 1000) / 16) x 4
    SampleFile::setBackgroundLoadDefaults(0.1f, 0.1f);
    EXPECT_EQ(SampleFile::backgroundChunkFrames(), 12748);
}

TEST_F(SourcesFixture, RoundRobinReachesLoadedSoundsAndParts)
{
    SampleDatabaseWithSpigots* db = SampleDatabaseWithSpigots::getInstance();
    const std::string folder = brastel::test::makeTempDir("rrlib") + "/Round Library";
    makeFolder(folder.c_str());
    SampleLibrary* library = nullptr;
    {
        std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
        library = db->addLibrary(folder.c_str(), 0, nullptr, 0);
    }
    ASSERT_NE(library, nullptr);
    auto* sound = new InstrumentMultisample("Pluck");
    ASSERT_EQ(library->addInstrumentMultisample(sound, 0), 1);
    sound->setRoundRobinMode(0, 0.5f);

    multi->setParameter(389, 0, 1, indexToParameterValue(1));
    EXPECT_EQ(sound->roundRobinMode.load(), 1);
    EXPECT_FLOAT_EQ(sound->gain.load(), 1.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(multi->fake(i).roundRobin, 1);

    // While a load holds the database, the parts change at once and the
    // sounds when the main thread's tasks run; the deferred pass (audio
    // thread) always leaves the sounds to those tasks.
    std::atomic<int> held{0}, release{0};
    std::thread loader([&] {
        SampleDatabaseWithSpigots::loadMutex().lock();
        held = 1;
        while (!release.load())
            std::this_thread::yield();
        SampleDatabaseWithSpigots::loadMutex().unlock();
    });
    while (!held.load())
        std::this_thread::yield();
    multi->setParameter(389, 0, 1, indexToParameterValue(2));
    EXPECT_EQ(multi->fake(3).roundRobin, 2);
    EXPECT_EQ(sound->roundRobinMode.load(), 1);
    release = 1;
    loader.join();
    multi->runMainThreadTasks();
    EXPECT_EQ(sound->roundRobinMode.load(), 2);
    multi->applyParameterChange(389, indexToParameterValue(3));
    EXPECT_EQ(multi->fake(5).roundRobin, 3);
    EXPECT_EQ(sound->roundRobinMode.load(), 2);
    multi->runMainThreadTasks();
    EXPECT_EQ(sound->roundRobinMode.load(), 3);
    sound->setRoundRobinMode(0, 0.5f);
    multi->runMainThreadTasks();  // nothing left to hand over
    EXPECT_EQ(sound->roundRobinMode.load(), 0);
}

}  // namespace
