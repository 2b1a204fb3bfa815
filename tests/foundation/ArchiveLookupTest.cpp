/*
 * Checks how a path that runs through an archive's name, such as root/Lib/Other/x.wav with
 * root/Lib.db on disk, becomes a byte range, a folder listing or a path outside the archive.
 * Archives come from the python script or are written byte by byte when the table is hostile, and
 * the script's own listing supplies the expected offsets and sizes. The result codes are 0 for not
 * found or refused, 1 for found and 2 for a path that climbed out. Parsed tables stay in a
 * process-wide cache, so a rewritten archive shows only after the cache is dropped.
 */
#include "ArchiveLookup.h"
#include "ArchiveTableCache.h"

#include "ArchiveFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace brastel::test;
using namespace archivetest;

namespace {

// The key order matters: the listing test expects the top folder's names in exactly this order.
// "Lead" is an empty folder, "empty.txt" a file of 0 bytes, and the name full of quotes and angle
// brackets can only be found if the table's character references are decoded.
const char* libraryJson = R"({
  "Sounds": {"Bass": {"c3.wav": "bass-c3-data"}, "Lead": {}},
  "Other": {"x.wav": "xx"},
  "a&\"b'<c>.txt": "amp",
  "empty.txt": "",
  "Readme.txt": "hello"
})";

struct Library {
    std::string root;    // the folder that holds Lib.db (no folder Lib exists)
    std::string archive; // root/Lib.db
    // Offsets here are absolute positions in the archive file, so they compare directly with the
    // offset of a lookup result.
    std::vector<ScriptEntry> entries;
};

// The helper returns a value, so it can only use EXPECT; a failed write leaves entries empty, and
// a test that depends on them has to check that itself.
Library makeLibrary(const char* json = libraryJson)
{
    Library lib;
    lib.root = makeTempDir("lib");
    lib.archive = lib.root + "/Lib.db";
    EXPECT_TRUE(writeArchiveFromJson(lib.archive, json));
    lib.entries = listArchiveWithScript(lib.archive);
    return lib;
}

// Resets the result first, so one result object can serve several lookups in a test without an old
// offset, size or path passing for a new answer.
int lookup(const std::string& path, ArchiveLookupResult& r, std::vector<std::string>* list = nullptr,
           bool foldersOnly = false)
{
    r = ArchiveLookupResult();
    return archiveLookup(path.c_str(), r, list, foldersOnly);
}

} // namespace

TEST(ArchiveLookup, FindsEntriesWhereTheScriptPutThem)
{
    Library lib = makeLibrary();
    ASSERT_FALSE(lib.entries.empty());
    struct Case {
        const char* path;
        const char* entry; // the script's entry path, or null when the lookup must fail
    } cases[] = {
        {"/Lib/Sounds/Bass/c3.wav", "Sounds/Bass/c3.wav"},
        {"/Lib/sounds/BASS/C3.WAV", "Sounds/Bass/c3.wav"},     // ASCII case ignored
        {"/Lib/Other/x.wav", "Other/x.wav"},
        {"/Lib/a&\"b'<c>.txt", "a&\"b'<c>.txt"},              // decoded references
        {"/Lib/empty.txt", "empty.txt"},                        // a 0-byte file
        {"/Lib/Sounds/../Other/x.wav", "Other/x.wav"},          // climbs back inside
        {"/Lib/Sounds/Bass/../../Readme.txt", "Readme.txt"},
        {"/Lib/Sounds//Bass/c3.wav", nullptr},                  // doubled "/"
        {"/Lib/Sounds/Bass/c3.wav/", nullptr},                  // final "/"
        {"/Lib/Sounds/Bass/c4.wav", nullptr},
        {"/Lib/Sounds/Bass/c3.wav/x", nullptr},                 // below a file
        {"/Libx/Sounds", nullptr},
    };
    for (const Case& c : cases) {
        // A null entry means the lookup must answer 0 and nothing else is compared. Otherwise the
        // path may differ in case or hold "..", while the entry keeps the exact spelling that the
        // script lists.
        ArchiveLookupResult r;
        int result = lookup(lib.root + c.path, r);
        if (!c.entry) {
            EXPECT_EQ(result, 0) << c.path;
            continue;
        }
        ScriptEntry e = findScriptEntry(lib.entries, c.entry);
        // A name the script does not list comes back as a default entry with an empty kind.
        // Stopping here keeps its zero offset and size from being taken as expected values.
        ASSERT_EQ(e.kind, "FILE") << c.entry;
        EXPECT_EQ(result, 1) << c.path;
        EXPECT_EQ(r.offset, e.offset) << c.path;
        EXPECT_TRUE(r.sizeSet);
        EXPECT_EQ(r.size, e.size) << c.path;
        EXPECT_EQ(r.isFolder, 0u);
        EXPECT_EQ(r.archivePath, lib.archive);
    }
}

TEST(ArchiveLookup, TopFolderAndListingsInTableOrder)
{
    Library lib = makeLibrary();
    // The top folder may be named with or without one final "/". A folder deeper in the archive
    // may not, as the last check of this test shows.
    for (const std::string& path : {lib.root + "/Lib", lib.root + "/Lib/"}) {
        ArchiveLookupResult r;
        std::vector<std::string> names;
        // The stale size goes straight to archiveLookup, because the lookup helper would wipe it.
        // For a folder sizeSet must be false whatever the size field held before, so callers have
        // to look at sizeSet first.
        r.size = 77;
        ASSERT_EQ(archiveLookup(path.c_str(), r, &names, false), 1) << path;
        EXPECT_EQ(r.isFolder, 1u);
        EXPECT_EQ(r.offset, 0u);
        EXPECT_FALSE(r.sizeSet);
        EXPECT_EQ(names, (std::vector<std::string>{"Sounds", "Other", "a&\"b'<c>.txt", "empty.txt",
                                                   "Readme.txt"}));
    }
    ArchiveLookupResult r;
    std::vector<std::string> folders;
    ASSERT_EQ(lookup(lib.root + "/Lib/Sounds", r, &folders, true), 1);
    EXPECT_EQ(folders, (std::vector<std::string>{"Bass", "Lead"}));
    std::vector<std::string> none;
    ASSERT_EQ(lookup(lib.root + "/Lib/Sounds/Lead", r, &none), 1);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(r.isFolder, 1u);
    EXPECT_EQ(lookup(lib.root + "/Lib/Sounds/", r), 0);
}

// Each ".." removes one component, and the archive's own name counts as one:
// Lib/Sounds/../../Out/y.wav drops Sounds, then Lib, and leaves root/Out/y.wav. The answer 2 hands
// that path back in resolvedPath, with archivePath still naming the archive that was left.
TEST(ArchiveLookup, DotDotLeavingTheArchiveGivesARewrittenPath)
{
    Library lib = makeLibrary();
    ArchiveLookupResult r;
    EXPECT_EQ(lookup(lib.root + "/Lib/../Out/y.wav", r), 2);
    EXPECT_EQ(r.resolvedPath, lib.root + "/Out/y.wav");
    EXPECT_EQ(r.archivePath, lib.archive);
    EXPECT_EQ(lookup(lib.root + "/Lib/Sounds/../../Out/y.wav", r), 2);
    EXPECT_EQ(r.resolvedPath, lib.root + "/Out/y.wav");
    EXPECT_EQ(lookup(lib.root + "/Lib/..", r), 2);
    EXPECT_EQ(r.resolvedPath, lib.root + "/");
}

// Lib.db2 lies beside Lib.db and is asked first, while entries it lacks still come from Lib.db.
// The contents differ in length, so size 6 can only be "new-a!" and not the 5 bytes of "old-a".
TEST(ArchiveLookup, CompanionOverridesAndListingsShowBothArchives)
{
    Library lib = makeLibrary(R"({"Sounds": {"a.wav": "old-a", "B.wav": "old-b"}, "only-db.txt": "1"})");
    ASSERT_TRUE(writeArchiveFromJson(lib.root + "/Lib.db2",
                                     R"({"Sounds": {"a.wav": "new-a!", "C.wav": "c"}})"));
    auto db2 = listArchiveWithScript(lib.root + "/Lib.db2");
    ArchiveLookupResult r;
    ASSERT_EQ(lookup(lib.root + "/Lib/Sounds/a.wav", r), 1);
    EXPECT_EQ(r.archivePath, lib.root + "/Lib.db2");
    EXPECT_EQ(r.offset, findScriptEntry(db2, "Sounds/a.wav").offset);
    EXPECT_EQ(r.size, 6);
    ASSERT_EQ(lookup(lib.root + "/Lib/only-db.txt", r), 1);
    EXPECT_EQ(r.archivePath, lib.archive);
    std::vector<std::string> names;
    ASSERT_EQ(lookup(lib.root + "/Lib/Sounds", r, &names), 1);
    EXPECT_TRUE(r.unionListed);
    // Sorted because only the set of names matters here. A union listing does not merge
    // duplicates: a.wav is in both archives and appears twice, and a caller that needs unique
    // names must remove them.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B.wav", "C.wav", "a.wav", "a.wav"}));
}

TEST(ArchiveLookup, ExtensionOrderAndOtherExtensions)
{
    std::string root = makeTempDir("ext");
    ASSERT_TRUE(writeArchiveFromJson(root + "/Lib.halvora", R"({"h.txt": "h"})"));
    ArchiveLookupResult r;
    ASSERT_EQ(lookup(root + "/Lib/h.txt", r), 1);
    EXPECT_EQ(r.archivePath, root + "/Lib.halvora");
    ASSERT_TRUE(writeArchiveFromJson(root + "/Pack.brastel", R"({"d.txt": "d"})"));
    ASSERT_TRUE(writeArchiveFromJson(root + "/Pack.db", R"({"d.txt": "dd"})"));
    // Both archives hold d.txt, and size 2 proves that "dd" from Pack.db was read although
    // Pack.brastel was there first.
    ASSERT_EQ(lookup(root + "/Pack/d.txt", r), 1);
    EXPECT_EQ(r.archivePath, root + "/Pack.db");
    EXPECT_EQ(r.size, 2);
    // The length leaves out the dot, so ".lumiver" gives 7. The match is case sensitive, looks
    // only at the last path component, and gives 0 for the companion extension "db2".
    EXPECT_EQ(archiveExtensionLength("/a/b.lumiver"), 7);
    EXPECT_EQ(archiveExtensionLength("/a/b.db"), 2);
    EXPECT_EQ(archiveExtensionLength("/a/b.db2"), 0);
    EXPECT_EQ(archiveExtensionLength("/a.db/b"), 0);
    EXPECT_EQ(archiveExtensionLength("/a/b.DB"), 0);
}

TEST(ArchiveLookup, DeeperArchiveIsTriedFirstAndOuterOnesAfterIt)
{
    std::string root = makeTempDir("nest");
    // Lib is a real folder here and only Inner is an archive, so the walk has to pass a plain
    // folder before it reaches Inner.db.
    ASSERT_TRUE(runCommand("mkdir -p '" + root + "/Lib'") == 0);
    ASSERT_TRUE(writeArchiveFromJson(root + "/Lib/Inner.db", R"({"i.txt": "inner"})"));
    ASSERT_TRUE(writeArchiveFromJson(root + "/Outer.db", R"({"Deep": {"o.txt": "outer"}})"));
    ArchiveLookupResult r;
    ASSERT_EQ(lookup(root + "/Lib/Inner/i.txt", r), 1);
    EXPECT_EQ(r.archivePath, root + "/Lib/Inner.db");
    ASSERT_EQ(lookup(root + "/Outer/Deep/o.txt", r), 1);
    EXPECT_EQ(r.archivePath, root + "/Outer.db");
    EXPECT_EQ(lastFoundArchive(), root + "/Outer.db");
}

// Tables that are not archives, or entries that must not be trusted.
TEST(ArchiveLookup, DamagedTablesAreRefused)
{
    std::string root = makeTempDir("bad");
    // The data area is 64 bytes long, which sets the bounds below: offset 60 with size 4 ends
    // exactly at 64 and is accepted, size 5 would end at 65 and is refused. In "wrap" the 64-bit
    // sum of offset and size overflows to 1, so a plain comparison of the sum would let it
    // through. A malformed entry is refused alone: "sibling" still finds b beside the bad a.
    const std::string data(64, 'D');
    struct Case {
        const char* name;
        std::string bytes;
        const char* entry;
        int expected;
    } cases[] = {
        {"crlf", "<FileSystem>\r\n<FILE name=\"a\" offset=\"0\" size=\"4\"/>\r\n</FileSystem>\r\n" + data, "a", 0},
        {"noend", "<FileSystem>\n<FILE name=\"a\" offset=\"0\" size=\"4\"/>\n" + data, "a", 0},
        {"longline", "<FileSystem>\n<FILE name=\"" + std::string(2100, 'n') + "\" offset=\"0\" size=\"4\"/>\n</FileSystem>\n" + data, "a", 0},
        {"notxml", "<FileSystem>\n<FILE name=\"a\" offset=\"0\" size=\"4\">\n</FileSystem>\n" + data, "a", 0},
        {"otherroot", "<Other>\n<FILE name=\"a\" offset=\"0\" size=\"4\"/>\n</Other>\n</FileSystem>\n" + data, "a", 0},
        {"letters", "<FileSystem>\n<FILE name=\"a\" offset=\"1x\" size=\"4\"/>\n<FILE name=\"b\" offset=\"0\" size=\"4\"/>\n</FileSystem>\n" + data, "a", 0},
        {"negative", "<FileSystem>\n<FILE name=\"a\" offset=\"0\" size=\"-4\"/>\n</FileSystem>\n" + data, "a", 0},
        {"plus", "<FileSystem>\n<FILE name=\"a\" offset=\"0\" size=\"+4\"/>\n</FileSystem>\n" + data, "a", 0},
        {"blank", "<FileSystem>\n<FILE name=\"a\" offset=\" 0\" size=\"4\"/>\n</FileSystem>\n" + data, "a", 0},
        {"huge", "<FileSystem>\n<FILE name=\"a\" offset=\"0\" size=\"2147483648\"/>\n</FileSystem>\n" + data, "a", 0},
        {"past", "<FileSystem>\n<FILE name=\"a\" offset=\"60\" size=\"5\"/>\n</FileSystem>\n" + data, "a", 0},
        {"wrap", "<FileSystem>\n<FILE name=\"a\" offset=\"18446744073709551615\" size=\"2\"/>\n</FileSystem>\n" + data, "a", 0},
        {"nosize", "<FileSystem>\n<FILE name=\"a\" offset=\"0\"/>\n</FileSystem>\n" + data, "a", 0},
        {"emptyname", "<FileSystem>\n<FILE name=\"\" offset=\"0\" size=\"1\"/>\n</FileSystem>\n" + data, "", 1},
        {"exactend", "<FileSystem>\n<FILE name=\"a\" offset=\"60\" size=\"4\"/>\n</FileSystem>\n" + data, "a", 1},
        {"sibling", "<FileSystem>\n<FILE name=\"a\" offset=\"1x\" size=\"4\"/>\n<FILE name=\"b\" offset=\"0\" size=\"4\"/>\n</FileSystem>\n" + data, "b", 1},
        {"nolf", "<FileSystem>\n<FILE name=\"a\" offset=\"0\" size=\"0\"/>\n</FileSystem>", "a", 1},
        {"empty", "", "a", 0},
    };
    for (const Case& c : cases) {
        std::string base = root + "/" + c.name;
        ASSERT_TRUE(writeFileBytes(base + ".db", c.bytes));
        ArchiveLookupResult r;
        std::string path = base + "/" + c.entry;
        EXPECT_EQ(lookup(path, r), c.expected) << c.name;
        if (c.expected == 1 && std::string(c.name) != "emptyname") {
            EXPECT_EQ(r.isFolder, 0u) << c.name;
        }
    }
    // The empty name above is the top folder ("base/" names it), never an entry
    // reached through an empty component.
    ArchiveLookupResult r;
    EXPECT_EQ(lookup(root + "/emptyname//", r), 0);
}

// With 100000 nested folders, a reader that recursed once for each level could run out of stack,
// so such a table has to be refused as a whole.
TEST(ArchiveLookup, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    std::string root = makeTempDir("deep");
    std::string table = "<FileSystem>\n";
    const int depth = 100000;
    for (int i = 0; i < depth; ++i)
        table += "<DIR name=\"d\">\n";
    for (int i = 0; i < depth; ++i)
        table += "</DIR>\n";
    table += "</FileSystem>\n";
    ASSERT_TRUE(writeFileBytes(root + "/Deep.db", table));
    ArchiveLookupResult r;
    EXPECT_EQ(lookup(root + "/Deep/d/d/d", r), 0);

    // A quoted '>' inside a name does not hide an opening tag from the depth count.
    std::string sneaky = "<FileSystem>\n";
    // The name "x/>" puts the end of a self-closing tag inside the quotes. A count that ignored
    // quotes would take each folder for one that closes itself and never see the depth.
    for (int i = 0; i < depth; ++i)
        sneaky += "<DIR name=\"x/>\">\n";
    for (int i = 0; i < depth; ++i)
        sneaky += "</DIR>\n";
    sneaky += "</FileSystem>\n";
    ASSERT_TRUE(writeFileBytes(root + "/Sneaky.db", sneaky));
    EXPECT_EQ(lookup(root + "/Sneaky", r), 0);

    // Real trees well below the limit read fine.
    std::string ok = "<FileSystem>\n";
    std::string path = root + "/Fine";
    for (int i = 0; i < 100; ++i) {
        ok += "<DIR name=\"d\">\n";
        path += "/d";
    }
    ok += "<FILE name=\"f\" offset=\"0\" size=\"1\"/>\n";
    for (int i = 0; i < 100; ++i)
        ok += "</DIR>\n";
    // The single Z after the table is the whole data area, the one byte that entry f needs to be
    // within bounds.
    ok += "</FileSystem>\nZ";
    ASSERT_TRUE(writeFileBytes(root + "/Fine.db", ok));
    EXPECT_EQ(lookup(path + "/f", r), 1);
    EXPECT_EQ(r.size, 1);
}

TEST(ArchiveLookup, CachedTableStaysUntilTheCacheIsCleared)
{
    std::string root = makeTempDir("cache");
    ASSERT_TRUE(writeArchiveFromJson(root + "/Lib.db", R"({"a.txt": "one"})"));
    ArchiveLookupResult r;
    ASSERT_EQ(lookup(root + "/Lib/a.txt", r), 1);
    EXPECT_EQ(r.size, 3);
    ASSERT_TRUE(writeArchiveFromJson(root + "/Lib.db", R"({"a.txt": "three"})"));
    // The file on disk already holds "three", but the cached table still answers with the 3 bytes
    // of "one". Size 5 appears only after the drop.
    ASSERT_EQ(lookup(root + "/Lib/a.txt", r), 1);
    EXPECT_EQ(r.size, 3);
    dropCachedArchiveTables();
    ASSERT_EQ(lookup(root + "/Lib/a.txt", r), 1);
    EXPECT_EQ(r.size, 5);
}

TEST(ArchiveLookup, FourthIdleLargeTableEvictsTheOldest)
{
    std::string root = makeTempDir("large");
    // About 1.3 MB of table text each: "large" tables.
    std::vector<std::string> archives;
    for (int i = 0; i < 4; ++i) {
        std::string a = root + "/Big" + std::to_string(i) + ".db";
        std::string table = "<FileSystem>\n";
        std::string data;
        for (int d = 0; d < 24; ++d) {
            // The padding keeps the number at three digits, as in folder009 and folder023, which
            // the lookups below spell out. File numbers run on through the folders, so the last
            // file of folder 23 is file023999.
            table += "<DIR name=\"folder" + std::string(d < 10 ? "00" : "0") + std::to_string(d) + "\">\n";
            for (int f = 0; f < 1000; ++f) {
                char name[32];
                std::snprintf(name, sizeof name, "file%06d.txt", d * 1000 + f);
                table += "<FILE name=\"" + std::string(name) + "\" offset=\"" + std::to_string(data.size())
                         + "\" size=\"2\"/>\n";
                data += "x\n";
            }
            table += "</DIR>\n";
        }
        table += "</FileSystem>\n";
        ASSERT_TRUE(writeFileBytes(a, table + data));
        archives.push_back(a);
    }
    ASSERT_TRUE(writeArchiveFromJson(root + "/Small.db", R"({"s.txt": "s"})"));
    ArchiveTableCache& cache = ArchiveTableCache::shared();
    ArchiveLookupResult r;
    // The small table is loaded before all the large ones and is therefore the oldest, yet it must
    // still be cached at the end: only large tables compete for the three idle places.
    ASSERT_EQ(lookup(root + "/Small/s.txt", r), 1);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(lookup(root + "/Big" + std::to_string(i) + "/folder000/file000000.txt", r), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(cache.isCached(archives[i]));
    ASSERT_EQ(lookup(root + "/Big3/folder023/file023999.txt", r), 1);
    // Big0 was used longest ago, so loading Big3 pushes it out and leaves Big1 and Big2 alone.
    EXPECT_FALSE(cache.isCached(archives[0]));
    EXPECT_TRUE(cache.isCached(archives[1]));
    EXPECT_TRUE(cache.isCached(archives[2]));
    EXPECT_TRUE(cache.isCached(archives[3]));
    EXPECT_TRUE(cache.isCached(root + "/Small.db"));
    // The evicted table reads again on demand.
    ASSERT_EQ(lookup(root + "/Big0/folder001/file001000.txt", r), 1);
}

// Clearing while other threads walk must not free a table under them (the
// sanitizer build reports any use after free).
TEST(ArchiveLookup, ClearingWhileOtherThreadsWalkIsSafe)
{
    Library lib = makeLibrary();
    std::atomic<bool> stop{false};
    // The walkers only count failures, in an atomic, and the main thread judges the total after
    // the join. A walk that meets a cleared cache must read the table again and still find all 5
    // top-level names.
    std::atomic<int> failures{0};
    std::vector<std::thread> walkers;
    for (int t = 0; t < 3; ++t)
        walkers.emplace_back([&] {
            while (!stop) {
                ArchiveLookupResult r;
                std::vector<std::string> names;
                if (archiveLookup((lib.root + "/Lib/Sounds/Bass/c3.wav").c_str(), r, nullptr, false) != 1
                    || archiveLookup((lib.root + "/Lib").c_str(), r, &names, false) != 1
                    || names.size() != 5)
                    ++failures;
            }
        });
    for (int i = 0; i < 300; ++i) {
        dropCachedArchiveTables();
        std::this_thread::yield();
    }
    stop = true;
    for (auto& w : walkers)
        w.join();
    EXPECT_EQ(failures.load(), 0);
}
