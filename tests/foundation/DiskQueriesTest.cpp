/*
 * Checks folder listings, counts, sizes, path queries and modification times against real files in
 * temporary folders. A test builds its tree with shell commands and with archives written from
 * JSON or raw bytes, runs the queries, and compares the results with exact expected values. The
 * common thread is that an archive such as Lib.db behaves like a folder Lib, while a few queries
 * look at the disk alone. The extension and suffix searches add to what a list already holds, so a
 * fresh StringList is used where a result must stand on its own.
 */
#include "DiskQueries.h"
#include "ArchivePacking.h"
#include "FileOperations.h"
#include "SimpleString.h"
#include "StringList.h"

#include "ArchiveFixtures.h"
#include "FoundationTestHelpers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <utime.h>

using namespace brastel::test;
using namespace archivetest;
using namespace foundationtest;

namespace {

// Sets the access and modification times to the same second count. The result of utime is not
// looked at, so a failed call shows up later as a wrong time in the expectations.
void touchAt(const std::string& path, time_t seconds)
{
    struct utimbuf times{seconds, seconds};
    ::utime(path.c_str(), &times);
}

} // namespace

TEST(DiskQueries, ListFolderSkipsHiddenAndTocAndShowsArchivesAsFolders)
{
    std::string root = makeTempDir("list");
    // The names are relative, so the cd must succeed first; the && chain turns a failure at any
    // step into a nonzero result.
    ASSERT_EQ(runCommand("cd '" + root + "' && touch b .hidden c.toc && mkdir D && mkdir E"), 0);
    ASSERT_TRUE(writeArchiveFromJson(root + "/A.db", R"({"x": "1"})"));
    ASSERT_EQ(runCommand("ln -s '" + root + "/D' '" + root + "/linkToD'"), 0);
    StringList all;
    listFolder(root.c_str(), all, 0);
    // The order ignores case: by byte value "b" would come after "E". A.db appears under the name
    // A, and .hidden and c.toc are left out.
    EXPECT_EQ(listTexts(all), (std::vector<std::string>{"A", "b", "D", "E", "linkToD"}));
    StringList folders;
    listFolder(root.c_str(), folders, 1);
    EXPECT_EQ(listTexts(folders), (std::vector<std::string>{"A", "D", "E"})); // a symbolic link is no folder here
    // The counts agree with the two lists above: five visible entries, of which A, D and E are
    // folders. The link counts as an entry but not as a subfolder.
    EXPECT_EQ(countEntries(root.c_str()), 5);
    EXPECT_EQ(countSubfolders(root.c_str()), 3);
}

TEST(DiskQueries, ListingOfAFolderWithDbAndDb2ShowsTheSortedUnion)
{
    std::string root = makeTempDir("union");
    ASSERT_TRUE(writeArchiveFromJson(root + "/Lib.db", R"({"Kit": {"b.wav": "1", "D.wav": "2"}})"));
    // b.wav is in both archives with different contents, so the listing has to merge the two by
    // name.
    ASSERT_TRUE(writeArchiveFromJson(root + "/Lib.db2", R"({"Kit": {"a.wav": "3", "b.wav": "4", "C": {}}})"));
    StringList names;
    listFolder((root + "/Lib/Kit").c_str(), names, 0);
    // Kit exists in both archives, and b.wav is shown once. The empty folder C comes from the .db2
    // alone and is sorted in among the files.
    EXPECT_EQ(listTexts(names), (std::vector<std::string>{"a.wav", "b.wav", "C", "D.wav"}));
    // A packed folder that also exists on disk is listed from both, duplicates kept.
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/Lib/Kit' && touch '" + root + "/Lib/Kit/b.wav' '" + root
                         + "/Lib/Kit/e.wav'"),
              0);
    StringList both;
    listFolder((root + "/Lib/Kit").c_str(), both, 0);
    // b.wav appears twice, once from the archives and once from the disk. Merging by name
    // therefore holds between .db and .db2, but not between packed and real folders.
    EXPECT_EQ(listTexts(both), (std::vector<std::string>{"a.wav", "b.wav", "b.wav", "C", "D.wav", "e.wav"}));
}

TEST(DiskQueries, PackedFoldersExistAndAreFolders)
{
    std::string root = makeTempDir("packed");
    ASSERT_TRUE(writeArchiveFromJson(root + "/Lib.db", R"({"Sounds": {"c3.wav": "123456789"}, "empty": {}})"));
    // Held as a SimpleString because pathExists may rewrite the path it is given, as the dotted
    // path further down shows.
    SimpleString lib((root + "/Lib").c_str());
    EXPECT_EQ(pathExists(lib), 1);
    EXPECT_EQ(isFolder((root + "/Lib").c_str()), 1);
    // There is no directory called Lib, just Lib.db, so the disk-only query says no where
    // pathExists and isFolder say yes.
    EXPECT_EQ(existsOnDisk((root + "/Lib").c_str()), 0);
    EXPECT_EQ(pathExists((root + "/Lib/Sounds/c3.wav").c_str()), 1);
    EXPECT_EQ(isFolder((root + "/Lib/Sounds/c3.wav").c_str()), 0);
    // A packed folder with nothing in it still counts as a folder.
    EXPECT_EQ(isFolder((root + "/Lib/empty").c_str()), 1);
    // The size comes from the archive entry: "123456789" is 9 bytes.
    EXPECT_EQ(fileSize((root + "/Lib/Sounds/c3.wav").c_str()), 9u);
    EXPECT_EQ(fileSize64((root + "/Lib/Sounds/c3.wav").c_str()), 0u); // the file system only
    EXPECT_EQ(pathExists((root + "/Lib/Sounds/c4.wav").c_str()), 0);
    // Normalized in place first.
    SimpleString dotted((root + "/Lib/empty/../Sounds/c3.wav").c_str());
    EXPECT_EQ(pathExists(dotted), 1);
    // The caller's string itself has changed: "empty/.." is gone from it after the query.
    EXPECT_STREQ(dotted.text(), (root + "/Lib/Sounds/c3.wav").c_str());

    // The caller owns the returned string, hence the unique_ptr. The trailing slash on Lib/ does
    // not hinder the search, and the result names the archive file, not the folder it stands for.
    std::unique_ptr<SimpleString> archive(findPackedArchive((root + "/Lib/").c_str()));
    ASSERT_TRUE(archive);
    EXPECT_STREQ(archive->text(), (root + "/Lib.db").c_str());
    // Sounds lies inside Lib, so directly under the root no archive answers for it.
    EXPECT_EQ(hasPackedArchive((root + "/Sounds").c_str()), 0);
    EXPECT_EQ(isPackedArchive((root + "/Lib.db").c_str()), 1);
    // A path that leads into an archive counts as well as the archive file itself.
    EXPECT_EQ(isPackedArchive((root + "/Lib/Sounds").c_str()), 1);
    // Taken as written, this path passes through Lib and the answer is 1. With the dots resolved
    // first it would be root/x, which has no archive.
    EXPECT_EQ(isPackedArchive((root + "/Lib/../x").c_str()), 1);
    EXPECT_EQ(isPackedArchive(root.c_str()), 0);

    // 70000 is more than 16 bits can hold (65535), so a size cut to 16 bits would show. For a
    // plain file both size queries agree.
    ASSERT_TRUE(writeFileBytes(root + "/plain.bin", std::string(70000, 'p')));
    EXPECT_EQ(fileSize((root + "/plain.bin").c_str()), 70000u);
    EXPECT_EQ(fileSize64((root + "/plain.bin").c_str()), 70000u);
    EXPECT_EQ(fileSize((root + "/none").c_str()), 0u);
    // This relies on the temporary folder lying on a volume that is not exFAT.
    EXPECT_EQ(isExFatVolume(root.c_str()), 0);
    EXPECT_EQ(isExFatVolume((root + "/none").c_str()), 0);
}

TEST(DiskQueries, RecursiveListingsSeeIntoArchives)
{
    std::string root = makeTempDir("recursive");
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/T/sub' && touch '" + root + "/T/a.wav' '" + root
                         + "/T/b.aif' '" + root + "/T/sub/c.wav' '" + root + "/T/noext'"),
              0);
    // The archive lies inside the searched tree, so the walk has to pass from the disk into it and
    // back.
    ASSERT_TRUE(writeArchiveFromJson(root + "/T/Pack.db", R"({"d.wav": "d", "In": {"e.wav": "e"}})"));
    StringList files;
    listFilesRecursively((root + "/T").c_str(), files, 0);
    // Folders are visited at their sorted place among the files: Pack falls between noext and sub.
    // Pack.db is not listed as a file; its entries appear under the folder path T/Pack.
    EXPECT_EQ(listTexts(files), (std::vector<std::string>{root + "/T/a.wav", root + "/T/b.aif", root + "/T/noext",
                                                      root + "/T/Pack/d.wav", root + "/T/Pack/In/e.wav",
                                                      root + "/T/sub/c.wav"}));
    StringList withFolders;
    listFilesRecursively((root + "/T").c_str(), withFolders, 1);
    // Nine is the six files above plus the folders Pack, Pack/In and sub. The starting folder T is
    // not counted.
    EXPECT_EQ(withFolders.count(), 9);
    StringList wavs;
    // The extension is given without its dot here, whereas findFilesBySuffix below takes the dot
    // as part of the suffix.
    listFilesWithExtension((root + "/T").c_str(), "wav", wavs);
    EXPECT_EQ(listTexts(wavs), (std::vector<std::string>{root + "/T/a.wav", root + "/T/Pack/d.wav",
                                                     root + "/T/Pack/In/e.wav", root + "/T/sub/c.wav"}));
    EXPECT_EQ(countFilesWithExtension((root + "/T").c_str(), "aif"), 1);
    StringList bySuffix;
    findFilesBySuffix((root + "/T").c_str(), ".wav", bySuffix);
    std::vector<std::string> found = listTexts(bySuffix);
    // Sorted before comparing, so the test does not depend on the order in which findFilesBySuffix
    // meets the files.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{root + "/T/a.wav", root + "/T/sub/c.wav"})); // disk only
}

TEST(DiskQueries, ListsThatHoldPathsAlreadyGetEachFoundFileOnce)
{
    std::string root = makeTempDir("again");
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/T/sub' && touch '" + root + "/T/a.wav' '" + root
                         + "/T/sub/c.wav' '" + root + "/T/sub/d.wav' '" + root + "/T/e.aif'"),
              0);
    // The list holds one of the files and an unrelated entry before the search.
    StringList wavs;
    wavs.addCString("/elsewhere/x.wav");
    wavs.addCString((root + "/T/sub/c.wav").c_str());
    listFilesWithExtension((root + "/T").c_str(), "wav", wavs);
    // Entries already present keep their places and new finds are appended in listing order. c.wav
    // was there before, so just a.wav and d.wav are added; e.aif has the wrong extension.
    EXPECT_EQ(listTexts(wavs), (std::vector<std::string>{"/elsewhere/x.wav", root + "/T/sub/c.wav", root + "/T/a.wav",
                                                     root + "/T/sub/d.wav"}));
    // A second search adds nothing.
    listFilesWithExtension((root + "/T").c_str(), "wav", wavs);
    EXPECT_EQ(wavs.count(), 4);

    StringList bySuffix;
    bySuffix.addCString((root + "/T/a.wav").c_str());
    // Searched twice in a row, so a file must be recognised both when the caller put it in and
    // when an earlier search did.
    findFilesBySuffix((root + "/T").c_str(), ".wav", bySuffix);
    findFilesBySuffix((root + "/T").c_str(), ".wav", bySuffix);
    std::vector<std::string> found = listTexts(bySuffix);
    // Looked at before the sort, because sorting would hide whether the entry put in first kept
    // its place.
    EXPECT_EQ(found.front(), root + "/T/a.wav");
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{root + "/T/a.wav", root + "/T/sub/c.wav", root + "/T/sub/d.wav"}));
}

TEST(DiskQueries, ModificationTimesOfFilesFoldersAndEntries)
{
    std::string root = makeTempDir("mtime");
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/F/sub' '" + root + "/Empty'"), 0);
    ASSERT_TRUE(writeFileBytes(root + "/F/a.txt", "a"));
    ASSERT_TRUE(writeFileBytes(root + "/F/sub/b.xml", "b"));
    ASSERT_TRUE(writeArchiveFromJson(root + "/Pack.db", R"({"x": "1"})"));
    // The times are set after all the writing, since writing a file would move its time to the
    // present again.
    touchAt(root + "/F/a.txt", 1000000);
    touchAt(root + "/F/sub/b.xml", 2000000);
    touchAt(root + "/Pack.db", 3000000);
    EXPECT_EQ(latestModificationTime((root + "/F/a.txt").c_str(), 0, nullptr, nullptr), 1000000);
    // The newest file below F wins: b.xml at 2000000 over a.txt at 1000000. The folders were made
    // just now and have far later times, so their own times do not enter the result.
    EXPECT_EQ(latestModificationTime((root + "/F").c_str(), 1, nullptr, nullptr), 2000000);
    // The third argument takes a subtree out of the search. Without sub, a.txt is the newest file
    // left.
    EXPECT_EQ(latestModificationTime((root + "/F").c_str(), 1, (root + "/F/sub").c_str(), nullptr), 1000000);
    // The fourth argument keeps files with this ending, so the newer b.xml is passed over.
    EXPECT_EQ(latestModificationTime((root + "/F").c_str(), 1, nullptr, ".txt"), 1000000);
    // An entry has no time of its own here; it reports that of the archive file, Pack.db.
    EXPECT_EQ(latestModificationTime((root + "/Pack/x").c_str(), 0, nullptr, nullptr), 3000000);
    // With no file inside, the result is 0, the same as for the path below that does not exist. A
    // caller cannot tell the two apart by the time alone.
    EXPECT_EQ(latestModificationTime((root + "/Empty").c_str(), 1, nullptr, nullptr), 0);
    EXPECT_EQ(latestModificationTime((root + "/none").c_str(), 0, nullptr, nullptr), 0);
}

TEST(DiskQueries, PathComponentsAndFolderNames)
{
    std::string root = makeTempDir("comp");
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/a/b' && touch '" + root + "/a/b/f.txt'"), 0);
    std::string file = root + "/a/b/f.txt";
    SimpleString piece;
    // Starts at a value no real path gives, so a depth that was never written would be noticed.
    int depth = -1;
    int pieces = 0;
    // Counts the components of the root by its slashes. For a root /t/comp that gives 2, so in the
    // zero-based numbering a is component 2, b is 3 and f.txt is 4.
    for (const char* c = root.c_str(); *c; ++c)
        pieces += *c == '/' ? 1 : 0;
    EXPECT_EQ(pathComponentAt(file.c_str(), pieces + 1, piece, &depth), 1);
    EXPECT_STREQ(piece.text(), "b");
    EXPECT_EQ(depth, pieces + 2); // folder levels, the file not counted
    EXPECT_EQ(pathComponentAt(file.c_str(), pieces + 2, piece, nullptr), 0); // the file is no level
    // The piece is filled in even though the call returned 0, so the text may be used whatever the
    // result.
    EXPECT_STREQ(piece.text(), "f.txt");
    // The path now ends in b, which is a folder on disk, so the last component counts as a level
    // where f.txt did not.
    EXPECT_EQ(pathComponentAt((root + "/a/b").c_str(), pieces + 1, piece, &depth), 1);
    EXPECT_EQ(depth, pieces + 2);
    EXPECT_EQ(pathDepth(file.c_str()), pieces + 2);
    EXPECT_EQ(pathComponentAt("C:", 0, piece, nullptr), 0);
    // Backslashes separate components too, and the drive is skipped, so component 0 is x. The bare
    // "C:" above has nothing after its drive.
    EXPECT_EQ(pathComponentAt("C:\\x\\y", 0, piece, nullptr), 1);
    EXPECT_STREQ(piece.text(), "x");
    EXPECT_EQ(pathComponentAt("///", 0, piece, nullptr), 0);

    StringList names;
    listPathFolderNames(file.c_str(), names);
    std::vector<std::string> got = listTexts(names);
    // Stops the test before size() - 2 is used as an index; on a shorter list the unsigned
    // subtraction could wrap around.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[got.size() - 2], "a");
    EXPECT_EQ(got.back(), "b"); // f.txt is no folder
    EXPECT_EQ(int(got.size()), pieces + 2);
}

TEST(DiskQueries, FindPathInFolderList)
{
    std::string root = makeTempDir("find");
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/one' '" + root + "/two' && touch '" + root + "/two/x.wav'"), 0);
    StringList folders;
    folders.addCString((root + "/one").c_str());
    folders.addCString((root + "/two").c_str());
    SimpleString out;
    // The first folder lacks x.wav, so the search has to go on to the second. The result is the
    // folder and the name joined by a slash.
    ASSERT_EQ(findPathInFolderList("x.wav", 1, folders, out), 1);
    EXPECT_STREQ(out.text(), (root + "/two/x.wav").c_str());
    EXPECT_EQ(findPathInFolderList("y.wav", 1, folders, out), 0);
}

TEST(DiskQueries, ArchiveEntriesNamedEmptyOrDotsAreNeverWalked)
{
    // Joined to their folder, these names give the folder itself or its parent.
    std::string root = makeTempDir("emptynames");
    // The table is spelled out by hand to control the odd names exactly. All files in it share the
    // single data byte "A" that follows the closing tag, where offset 0 lies.
    const std::string table = "<FileSystem>\n"
                              "<DIR name=\"\">\n<FILE name=\"x.wav\" offset=\"0\" size=\"1\"/>\n</DIR>\n"
                              "<FILE name=\"\" offset=\"0\" size=\"1\"/>\n"
                              "<DIR name=\".\">\n<FILE name=\"y.wav\" offset=\"0\" size=\"1\"/>\n</DIR>\n"
                              "<DIR name=\"..\">\n</DIR>\n"
                              "<FILE name=\"a.wav\" offset=\"0\" size=\"1\"/>\n"
                              "</FileSystem>\nA";
    ASSERT_TRUE(writeFileBytes(root + "/Lib.db", table));
    const std::string lib = root + "/Lib";

    StringList names;
    listFolder(lib.c_str(), names, 0);
    EXPECT_EQ(listTexts(names), (std::vector<std::string>{"a.wav"}));
    StringList files;
    // The flag 1 asks for folders too, so a list with a.wav alone shows that none of the three odd
    // folders was reported or entered.
    listFilesRecursively(lib.c_str(), files, 1);
    EXPECT_EQ(listTexts(files), (std::vector<std::string>{lib + "/a.wav"}));
    // x.wav and y.wav sit in folders with an empty name and the name ".", so neither is counted.
    EXPECT_EQ(countFilesWithExtension(lib.c_str(), "wav"), 1);

    // Copying and unpacking walk the same table. Following "." would visit Lib again from within
    // itself, and ".." would lead out to the root.
    EXPECT_EQ(copyFolder(lib.c_str(), (root + "/Copy").c_str(), nullptr), 1);
    EXPECT_EQ(readFileBytes(root + "/Copy/a.wav"), "A");
    EXPECT_EQ(unpackFolder((root + "/Lib.db").c_str(), (root + "/Out").c_str(), 1), 1);
    EXPECT_EQ(readFileBytes(root + "/Out/a.wav"), "A");
    StringList unpacked;
    listFilesRecursively((root + "/Out").c_str(), unpacked, 1);
    EXPECT_EQ(listTexts(unpacked), (std::vector<std::string>{root + "/Out/a.wav"}));
}
