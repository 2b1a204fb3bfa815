// The information page's texts: a library's version lines, the inventory rows with
// their separators, the factory figures of a tree that python3 made (sparse files
// over 4 GB among them), and the update check's reading of a reply.
#include "InformationServices.h"
#include "LibraryVersions.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "UpdateCheck.h"
#include "UrlFetch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

LibraryVersionRecord record(const char* name, const char* patches, const char* sounds)
{
    LibraryVersionRecord r;
    r.clear();
    std::strncpy(r.name, name, sizeof r.name - 1);
    std::strncpy(r.patchesVersion, patches, sizeof r.patchesVersion - 1);
    std::strncpy(r.soundSourceVersion, sounds, sizeof r.soundSourceVersion - 1);
    return r;
}

TEST(InformationServices, LibraryVersionLines)
{
    const struct {
        const char* name;
        const char* patches;
        const char* sounds;
        const char* patchesLine;
        const char* soundsLine;
    } cases[] = {
        {"Brastel", "1.4", "3.2", "Brastel Patches v1.4", "Brastel Soundsources v3.2"},
        // Only a version that begins with a digit is called one.
        {"Strings", "beta", "", "Strings beta", ""},
        {"Strings", "v2", "1", "Strings v2", "Strings Soundsources v1"},
        // An empty patches version still gives the name and a space.
        {"Pads", "", "", "Pads ", ""},
        {"Pads", "0.9", "", "Pads Patches v0.9", ""},
    };
    for (const auto& c : cases) {
        SimpleString patches("old"), sounds("old");
        libraryVersionLines(record(c.name, c.patches, c.sounds), patches, sounds);
        EXPECT_STREQ(patches.text(), c.patchesLine) << c.patches;
        EXPECT_STREQ(sounds.text(), c.soundsLine) << c.sounds;
    }
}

TEST(InformationServices, InventoryRowsWriteTheFiguresWithThousandsSeparators)
{
    FactoryInventory inventory;
    inventory.soundSources = 1234567;
    inventory.soundSourceBytes = 5368709120ull;
    inventory.patches = 999;
    inventory.patchBytes = 1000;
    SimpleString rows[kInventoryRows];
    inventoryRows(inventory, "/data/Quillmont/MORVA", rows);
    EXPECT_STREQ(rows[0].text(), "Number of factory soundsources = 1,234,567  ");
    EXPECT_STREQ(rows[1].text(), "Total size of factory soundsource DBs = 5,368,709,120 ");
    EXPECT_STREQ(rows[2].text(), "Number of factory patches = 999  ");
    EXPECT_STREQ(rows[3].text(), "Total size of factory patch DBs = 1,000 ");
    EXPECT_STREQ(rows[4].text(), "");
    EXPECT_STREQ(rows[5].text(), "MORVA folder is    /data/Quillmont/MORVA ");
}

TEST(InformationServices, TheFactoryFiguresOfATreeMadeByPython)
{
    const std::string data = brastel::test::makeTempDir("factory");
    // Sound sources in nested folders, archives beside them (two sparse ones over
    // 4 GB), files that must not count, and patches of this product and of another.
    const std::string script = R"(
import os, sys
root = sys.argv[1]
def make(path, size=0, sparse=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        if sparse:
            f.truncate(size)
        else:
            f.write(b'z' * size)
sounds = os.path.join(root, 'Soundsources', 'Factory')
for i in range(37):
    make(os.path.join(sounds, 'Lib %d' % (i % 4), 'deep' * (i % 2), 'src %d.zmap' % i), 10)
make(os.path.join(sounds, 'Lib 0', 'notes.zmapx'), 5)
make(os.path.join(sounds, 'Lib 0', 'zmap'), 5)
make(os.path.join(sounds, 'Lib 1', 'one.db'), 1000)
make(os.path.join(sounds, 'Lib 2', 'big.db'), 5 * 2**30, True)
make(os.path.join(sounds, 'Lib 3', 'sub', 'bigger.db'), 4 * 2**30 + 7, True)
make(os.path.join(sounds, 'Lib 3', 'sub', 'tdb'), 11)
patches = os.path.join(root, 'Settings Library', 'Patches', 'Factory')
for i in range(12):
    make(os.path.join(patches, 'Bank %d' % (i % 3), 'p%d.prt_brs' % i), 3)
make(os.path.join(patches, 'Bank 0', 'other.prt_xyz'), 3)
make(os.path.join(patches, 'Bank 1', 'patches.db'), 2500)
)";
    ASSERT_TRUE(brastel::test::writeFileBytes(data + "/make.py", script));
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" + data + "/make.py' '" + data + "'"), 0);

    const FactoryInventory inventory = takeFactoryInventory(data.c_str(), "brs");
    EXPECT_EQ(inventory.soundSources, 37u);
    // Every name ending in "db": the two sparse archives, the small one and "tdb".
    EXPECT_EQ(inventory.soundSourceBytes, 1000ull + 5ull * (1ull << 30) + 4ull * (1ull << 30) + 7 + 11);
    EXPECT_EQ(inventory.patches, 12u);
    EXPECT_EQ(inventory.patchBytes, 2500u);

    // A folder without factory data counts nothing.
    const FactoryInventory none = takeFactoryInventory(brastel::test::makeTempDir("nofactory").c_str(), "brs");
    EXPECT_EQ(none.soundSources + none.soundSourceBytes + none.patches + none.patchBytes, 0u);
}

TEST(UpdateCheckReply, TheMarkerAnywhereMeansUpdatesAndAnyOtherReplyUpToDate)
{
    const std::string marker = updatecheck::kMarker;
    const struct {
        std::string reply;
        bool hasMarker;
    } cases[] = {{marker, true},
                 {"abc" + marker + "def", true},
                 {std::string("\0\0", 2) + marker, true},
                 {"UPDATES-ARE-AVAILABL", false},
                 {"updates-are-available", false},
                 {"UPDATES-ARE-AVAILABLUPDATES-ARE-AVAILABLE", true},
                 {"", false},
                 {std::string(70000, 'x'), false}};
    for (const auto& c : cases) {
        EXPECT_EQ(updatecheck::replyHasMarker(c.reply), c.hasMarker) << c.reply.size();
        net::FetchResult fetched;
        fetched.status = net::FetchStatus::kOk;
        fetched.body = c.reply;
        EXPECT_EQ(updatecheck::stateOfFetch(fetched), c.hasMarker ? 3 : 2);
        // Whatever was read, a fetch that did not end well says nothing about updates.
        for (net::FetchStatus status : {net::FetchStatus::kFailed, net::FetchStatus::kRefused,
                                        net::FetchStatus::kStopped}) {
            fetched.status = status;
            EXPECT_EQ(updatecheck::stateOfFetch(fetched), 4);
        }
    }
}

} // namespace
