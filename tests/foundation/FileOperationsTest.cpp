/*
 * Checks the operations that change the disk: making, copying, linking, backing up, moving and
 * deleting files and folders, along with reading text and probing for write access and space. Each
 * test prepares a tree in its own temporary folder, calls an operation, and then looks at both its
 * return value and what is left on disk. Much of the checking concerns failure: a refused or
 * broken operation has to leave its source whole and no partial result behind. Archives such as
 * Lib.db take part as sources and as folders, but not as places to write to.
 */
#include "FileOperations.h"
#include "DiskQueries.h"
#include "FileReader.h"
#include "SimpleString.h"
#include "StringList.h"

#include "ArchiveFixtures.h"
#include "FoundationTestHelpers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace brastel::test;
using namespace archivetest;
using namespace foundationtest;

namespace {

// Asks the file system directly, so a path inside an archive does not exist for this helper,
// unlike for pathExists. access follows symbolic links, so a link whose target is gone counts as
// absent too.
bool exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

} // namespace

TEST(FileOperations, FoldersAreMadeWith0700)
{
    std::string root = makeTempDir("mk");
    makeFolder((root + "/one").c_str());
    EXPECT_EQ(permissionsOf(root + "/one"), "700");
    SimpleString sub;
    // Neither two nor inner exists yet, so both have to be made, and the joined path comes back
    // through sub.
    makeSubfolder((root + "/two").c_str(), sub, "inner");
    EXPECT_STREQ(sub.text(), (root + "/two/inner").c_str());
    EXPECT_EQ(permissionsOf(root + "/two"), "700");
    EXPECT_EQ(permissionsOf(root + "/two/inner"), "700");
    // This variant hands the path back as a new string that the caller owns.
    std::unique_ptr<SimpleString> made(makeSubfolderPath((root + "/three").c_str(), "x"));
    EXPECT_STREQ(made->text(), (root + "/three/x").c_str());
    EXPECT_TRUE(isFolder(made->text()));
    // The three folders p, q and r are absent above the file name, matching the 3 passed in.
    makeParentFolders((root + "/p/q/r/file.txt").c_str(), 3);
    EXPECT_TRUE(isFolder((root + "/p/q/r").c_str()));
    EXPECT_EQ(permissionsOf(root + "/p/q"), "700");
    // A folder that exists as a packed archive is not made on disk.
    ASSERT_TRUE(writeArchiveFromJson(root + "/Lib.db", R"({"x": "1"})"));
    makeFolder((root + "/Lib").c_str());
    // isFolder would answer yes here because of Lib.db, so the check has to use the disk-only
    // query.
    EXPECT_FALSE(existsOnDisk((root + "/Lib").c_str()));
}

TEST(FileOperations, SymbolicLinksResolveToCanonicalPaths)
{
    std::string root = makeTempDir("sym");
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/real/deep' && touch '" + root + "/real/deep/f'"), 0);
    // A relative target is read from the folder that holds the link, so this one leads to
    // root/real/deep.
    ASSERT_EQ(makeSymbolicLink("real/deep", (root + "/rel").c_str()), 1);
    ASSERT_EQ(makeSymbolicLink((root + "/real").c_str(), (root + "/abs").c_str()), 1);
    std::string expected;
    // The expected path comes from the realpath command because the temporary folder may itself
    // lie behind a symbolic link, in which case root is not the canonical spelling.
    runCommand("realpath '" + root + "/real/deep'", &expected);
    // Drops the line feed that realpath prints after the path.
    expected.pop_back();
    SimpleString rel((root + "/rel").c_str());
    resolveSymbolicLink(rel);
    EXPECT_STREQ(rel.text(), expected.c_str());
    SimpleString plain((root + "/real/deep/f").c_str());
    resolveSymbolicLink(plain);
    // A path that is no symbolic link keeps its text, so the comparison is with root as given and
    // not with a canonical form.
    EXPECT_STREQ(plain.text(), (root + "/real/deep/f").c_str());
    // Replacing an existing link.
    ASSERT_EQ(makeSymbolicLink("real", (root + "/rel").c_str()), 1);
    std::string target;
    // readlink prints the stored target without resolving it. The system call for making a link
    // refuses a name already taken, so the old link has to go before the new one can be made.
    runCommand("readlink '" + root + "/rel'", &target);
    EXPECT_EQ(target, "real\n");
}

TEST(FileOperations, CopyFileCopiesExactBytesAndRefusesSelfCopies)
{
    std::string root = makeTempDir("copy");
    // 1537 is 3 * 512 + 1, which leaves a single odd byte after whole blocks. Stepping by 7 runs
    // through all 256 byte values, zero and line feed included, so any handling as text would
    // alter the data.
    std::string data;
    for (int i = 0; i < 1537; ++i)
        data.push_back(char(i * 7));
    ASSERT_TRUE(writeFileBytes(root + "/src.bin", data));
    EXPECT_EQ(copyFile((root + "/src.bin").c_str(), (root + "/dst.bin").c_str(), 0), 1);
    EXPECT_EQ(readFileBytes(root + "/dst.bin"), data);
    // Opening the destination for writing would empty the source, so a file must not be copied
    // onto itself.
    EXPECT_EQ(copyFile((root + "/src.bin").c_str(), (root + "/src.bin").c_str(), 0), 0);
    // The same file spelled with "./" is refused as well, so comparing the two path texts as they
    // stand would not be enough.
    EXPECT_EQ(copyFile((root + "/src.bin").c_str(), (root + "/./src.bin").c_str(), 0), 0);
    EXPECT_EQ(readFileBytes(root + "/src.bin"), data);
    ASSERT_TRUE(writeFileBytes(root + "/empty", ""));
    EXPECT_EQ(copyFile((root + "/empty").c_str(), (root + "/empty2").c_str(), 0), 1);
    // An empty source still has to produce a file, though no byte is ever written.
    EXPECT_TRUE(exists(root + "/empty2"));
    EXPECT_EQ(readFileBytes(root + "/empty2"), "");
    EXPECT_EQ(copyFile((root + "/none").c_str(), (root + "/x").c_str(), 0), 0);
    // A source that cannot be opened must not leave an empty destination behind.
    EXPECT_FALSE(exists(root + "/x"));

    // The entry lies between two neighbours, so a wrong offset or length would bring in bytes of
    // "BB" or "AA".
    ASSERT_TRUE(writeArchiveFromJson(root + "/Lib.db", R"({"before": "BB", "Sounds": {"c.wav": "ENTRY-BYTES"}, "after": "AA"})"));
    EXPECT_EQ(copyFile((root + "/Lib/Sounds/c.wav").c_str(), (root + "/c.wav").c_str(), 0), 1);
    std::string viaScript;
    // The script reads the archive independently of the C++ code, so the copy is checked against a
    // second reader as well as against the known text.
    runCommand(systemPython() + " '" + sourcePath("tools/dbarchive.py") + "' cat '" + root + "/Lib.db' Sounds/c.wav",
               &viaScript);
    EXPECT_EQ(readFileBytes(root + "/c.wav"), viaScript);
    EXPECT_EQ(viaScript, "ENTRY-BYTES");

    // Link files: followed on request, copied as they are otherwise.
    ASSERT_EQ(makeLinkFile((root + "/link.bin").c_str(), (root + "/src.bin").c_str(), 0), 1);
    EXPECT_EQ(copyFile((root + "/link.bin").c_str(), (root + "/followed.bin").c_str(), 1), 1);
    EXPECT_EQ(readFileBytes(root + "/followed.bin"), data);
    EXPECT_EQ(copyFile((root + "/link.bin").c_str(), (root + "/raw.bin").c_str(), 0), 1);
    EXPECT_EQ(readFileBytes(root + "/raw.bin"), readFileBytes(root + "/link.bin"));
}

TEST(FileOperations, CopyFileReportsWriteAndReadFailures)
{
    std::string root = makeTempDir("copyfail");
    ASSERT_TRUE(writeFileBytes(root + "/src.bin", std::string(5000, 's')));
    // A full disk: the writes or the close fail.
    if (exists("/dev/full")) {
        EXPECT_EQ(copyFile((root + "/src.bin").c_str(), "/dev/full", 0), 0);
        // A failed copy takes its partial output away again, as the checks below show, but the
        // device must survive.
        EXPECT_TRUE(exists("/dev/full"));
    }
    EXPECT_EQ(readFileBytes(root + "/src.bin"), std::string(5000, 's'));
    // A source that opens but cannot be read (a folder).
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/folder'"), 0);
    EXPECT_EQ(copyFile((root + "/folder").c_str(), (root + "/out.bin").c_str(), 0), 0);
    EXPECT_FALSE(exists(root + "/out.bin"));
    // A truncated archive: the entry's bytes are missing.
    std::string table = "<FileSystem>\n<FILE name=\"a\" offset=\"0\" size=\"10\"/>\n</FileSystem>\n";
    ASSERT_TRUE(writeFileBytes(root + "/Cut.db", table + "0123456789"));
    // Opened while the archive is still whole. This shows that the entry itself is valid, so the
    // failure below comes from the cut.
    FileReader probe((root + "/Cut/a").c_str());
    ASSERT_TRUE(probe.isOpen());
    // Keeps the table and the first 4 of the entry's 10 bytes. The table still promises 10, so the
    // copy runs short in the middle.
    ASSERT_EQ(::truncate((root + "/Cut.db").c_str(), off_t(table.size() + 4)), 0);
    EXPECT_EQ(copyFile((root + "/Cut/a").c_str(), (root + "/cut.bin").c_str(), 0), 0);
    EXPECT_FALSE(exists(root + "/cut.bin"));
    // The destination folder is missing.
    EXPECT_EQ(copyFile((root + "/src.bin").c_str(), (root + "/no/such/dst").c_str(), 0), 0);
}

TEST(FileOperations, CopyFolderReplacesTheLinkEntryByALinkFile)
{
    std::string root = makeTempDir("copyfolder");
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/Src/Samples' '" + root + "/Src/Patches/Sub'"), 0);
    ASSERT_TRUE(writeFileBytes(root + "/Src/Samples/a.wav", "AAAA"));
    ASSERT_TRUE(writeFileBytes(root + "/Src/Patches/p.xml", "<p/>"));
    ASSERT_TRUE(writeFileBytes(root + "/Src/Patches/Sub/q.xml", "<q/>"));
    ASSERT_TRUE(writeFileBytes(root + "/Src/top.txt", "top"));
    // The last argument names the entry of Src that is linked instead of copied; everything else
    // is copied with its subfolders.
    ASSERT_EQ(copyFolder((root + "/Src").c_str(), (root + "/Dst").c_str(), "Samples"), 1);
    EXPECT_EQ(readFileBytes(root + "/Dst/Patches/p.xml"), "<p/>");
    EXPECT_EQ(readFileBytes(root + "/Dst/Patches/Sub/q.xml"), "<q/>");
    EXPECT_EQ(readFileBytes(root + "/Dst/top.txt"), "top");
    // The first ".." steps from the link's own name to Dst and the second from Dst to root, so a
    // link in this format has one more ".." than a symbolic link would.
    EXPECT_EQ(readFileBytes(root + "/Dst/Samples"), "<SYMLINK target=\"../../Src/Samples\" />");
    SimpleString text;
    FileReader through((root + "/Dst/Samples/a.wav").c_str());
    // The link stands for the folder; a path below it is no link file itself.
    EXPECT_FALSE(through.isOpen());
    SimpleString target;
    ASSERT_EQ(readLinkFile((root + "/Dst/Samples").c_str(), target, nullptr), 1);
    // Reading the link consumes the first ".." and keeps the other, so the target is usable but
    // not in its shortest form.
    EXPECT_STREQ(target.text(), (root + "/Dst/../Src/Samples").c_str());
    // A plain file is not accepted as the source folder.
    EXPECT_EQ(copyFolder((root + "/Src/top.txt").c_str(), (root + "/X").c_str(), nullptr), 0);
    // A destination inside the source is refused; otherwise the walk could meet its own output
    // while copying.
    EXPECT_EQ(copyFolder((root + "/Src").c_str(), (root + "/Src/Inner").c_str(), nullptr), 0);
}

TEST(FileOperations, BackupsAreNumberedAndTheOldestIsReused)
{
    std::string root = makeTempDir("backup");
    std::string file = root + "/f.xml";
    ASSERT_TRUE(writeFileBytes(file, "version 1"));
    // With no replacement given, the file is backed up and stays where it is.
    ASSERT_EQ(backupAndReplaceFile(file.c_str(), nullptr), 1);
    EXPECT_EQ(readFileBytes(root + "/backup/f.xml.0"), "version 1");
    EXPECT_EQ(permissionsOf(root + "/backup"), "700");
    ASSERT_TRUE(writeFileBytes(root + "/new.xml", "version 2"));
    // The current text is saved under the next free number first, and new.xml then takes the
    // file's place. f.xml.1 holds "version 1" again because the file had not changed since the
    // first backup.
    ASSERT_EQ(backupAndReplaceFile(file.c_str(), (root + "/new.xml").c_str()), 1);
    EXPECT_EQ(readFileBytes(file), "version 2");
    EXPECT_EQ(readFileBytes(root + "/backup/f.xml.1"), "version 1");
    // The replacement is moved, not copied, so its old path is gone.
    EXPECT_FALSE(exists(root + "/new.xml"));

    // All thirty taken: the oldest is overwritten.
    for (int i = 2; i < 30; ++i)
        ASSERT_TRUE(writeFileBytes(root + "/backup/f.xml." + std::to_string(i), "old"));
    // Rising times make slot 0 the oldest by default, so a choice by number and a choice by time
    // would agree at this point.
    for (int i = 0; i < 30; ++i) {
        struct utimbuf t{time_t(2000000 + i), time_t(2000000 + i)};
        ::utime((root + "/backup/f.xml." + std::to_string(i)).c_str(), &t);
    }
    // Slot 17 now has a time of 1000000, well before the 2000000 and up of the others. This has to
    // follow the loop, which sets slot 17 as well.
    struct utimbuf oldest{1000000, 1000000};
    ::utime((root + "/backup/f.xml.17").c_str(), &oldest);
    ASSERT_EQ(backupAndReplaceFile(file.c_str(), nullptr), 1);
    EXPECT_EQ(readFileBytes(root + "/backup/f.xml.17"), "version 2");
    // The numbers run from 0 to 29, and a full set must not grow by another slot.
    EXPECT_FALSE(exists(root + "/backup/f.xml.30"));

    // A replacement that cannot be read leaves the original in place.
    EXPECT_EQ(backupAndReplaceFile(file.c_str(), (root + "/missing.xml").c_str()), 0);
    EXPECT_EQ(readFileBytes(file), "version 2");
    // A folder is left alone; a path without a parent fails.
    EXPECT_EQ(backupAndReplaceFile(root.c_str(), nullptr), 1);
    EXPECT_EQ(backupAndReplaceFile("f.xml", nullptr), 0);
}

TEST(FileOperations, MoveToBackupFile)
{
    std::string root = makeTempDir("move");
    ASSERT_TRUE(writeFileBytes(root + "/p.xml", "P"));
    EXPECT_EQ(moveToBackupFile((root + "/p.xml").c_str()), 1);
    EXPECT_FALSE(exists(root + "/p.xml"));
    // The suffix is joined to the name with no dot before it.
    EXPECT_EQ(readFileBytes(root + "/p.xmlBackup"), "P");
    EXPECT_EQ(moveToBackupFile((root + "/p.xml").c_str()), 0);
}

TEST(FileOperations, DeletingFoldersArchivesAndContents)
{
    std::string root = makeTempDir("del");
    // The hidden .DS_Store has to be removed too, since a folder that still holds a file cannot be
    // removed.
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/Lib/sub' && touch '" + root + "/Lib/a' '" + root + "/Lib/sub/b' '"
                         + root + "/Lib/sub/.DS_Store'"),
              0);
    ASSERT_TRUE(writeArchiveFromJson(root + "/Lib.db", R"({"x": "1"})"));
    // With the flag 1 just the archive Lib.db goes. The folder of the same name stays on disk, and
    // the result is 0.
    EXPECT_EQ(deleteFolder((root + "/Lib").c_str(), 1), 0);
    EXPECT_FALSE(exists(root + "/Lib.db"));
    EXPECT_TRUE(exists(root + "/Lib/sub/b"));
    // With the flag 0 the folder on disk is removed with all its contents; a second call finds
    // nothing and returns 0.
    EXPECT_EQ(deleteFolder((root + "/Lib").c_str(), 0), 1);
    EXPECT_FALSE(exists(root + "/Lib"));
    EXPECT_EQ(deleteFolder((root + "/Lib").c_str(), 0), 0);

    // A symbolic link inside is removed, never followed.
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/Keep' '" + root + "/Gone' && touch '" + root + "/Keep/precious'"), 0);
    ASSERT_EQ(runCommand("ln -s '" + root + "/Keep' '" + root + "/Gone/link'"), 0);
    EXPECT_EQ(deleteFolder((root + "/Gone").c_str(), 0), 1);
    EXPECT_FALSE(exists(root + "/Gone"));
    EXPECT_TRUE(exists(root + "/Keep/precious"));

    ASSERT_EQ(runCommand("mkdir -p '" + root + "/C/AudioFiles' '" + root + "/C/Other' && touch '" + root
                         + "/C/f' '" + root + "/C/AudioFiles/w' '" + root + "/C/Other/o'"),
              0);
    // The two flags widen the deletion step by step. With 0, 0 the files directly in C go, and the
    // subfolders stay with what they hold.
    EXPECT_EQ(deleteFolderContents((root + "/C").c_str(), 0, 0), 1);
    EXPECT_FALSE(exists(root + "/C/f"));
    EXPECT_TRUE(exists(root + "/C/Other/o"));
    // With 1, 0 the subfolders go as well, except AudioFiles.
    EXPECT_EQ(deleteFolderContents((root + "/C").c_str(), 1, 0), 1);
    EXPECT_FALSE(exists(root + "/C/Other"));
    EXPECT_TRUE(exists(root + "/C/AudioFiles/w"));
    // With 1, 1 AudioFiles goes too, while C itself remains as an empty folder.
    EXPECT_EQ(deleteFolderContents((root + "/C").c_str(), 1, 1), 1);
    EXPECT_FALSE(exists(root + "/C/AudioFiles"));
    EXPECT_TRUE(exists(root + "/C"));

    ASSERT_TRUE(writeFileBytes(root + "/r1", "R"));
    EXPECT_EQ(renameFile((root + "/r1").c_str(), (root + "/r2").c_str()), 1);
    EXPECT_EQ(readFileBytes(root + "/r2"), "R");
    EXPECT_EQ(renameFile((root + "/r1").c_str(), (root + "/r3").c_str()), 0);
}

TEST(FileOperations, ReadTextFileFollowsLinks)
{
    std::string root = makeTempDir("text");
    ASSERT_TRUE(writeFileBytes(root + "/t.txt", "one\ntwo\n"));
    ASSERT_EQ(makeLinkFile((root + "/l.txt").c_str(), (root + "/t.txt").c_str(), 0), 1);
    std::unique_ptr<SimpleString> text(readTextFile((root + "/l.txt").c_str()));
    ASSERT_TRUE(text);
    // The line feeds are dropped, so the two lines run together.
    EXPECT_STREQ(text->text(), "onetwo");
    EXPECT_EQ(readTextFile((root + "/none.txt").c_str()), nullptr);
    ASSERT_TRUE(writeFileBytes(root + "/empty.txt", ""));
    // An empty file gives null just like one that does not exist, so a caller has to check for
    // null even when the file is known to be there.
    EXPECT_EQ(readTextFile((root + "/empty.txt").c_str()), nullptr);
}

TEST(FileOperations, WritabilityProbe)
{
    std::string root = makeTempDir("probe");
    EXPECT_EQ(isWritableLocation(root.c_str()), 1);
    // Probing a folder must not leave its test file behind.
    EXPECT_FALSE(exists(root + "/test62311.txt"));
    ASSERT_TRUE(writeFileBytes(root + "/f.txt", "f"));
    EXPECT_EQ(isWritableLocation((root + "/f.txt").c_str()), 1);
    // Probing an existing file must not empty or change it.
    EXPECT_EQ(readFileBytes(root + "/f.txt"), "f");
    EXPECT_EQ(isWritableLocation((root + "/none").c_str()), 0);
    ASSERT_TRUE(writeArchiveFromJson(root + "/Lib.db", R"({"x": "1"})"));
    // Lib.db is an ordinary file that could be written, yet archives count as not writable,
    // whether named by file, by folder or by entry.
    EXPECT_EQ(isWritableLocation((root + "/Lib.db").c_str()), 0);
    EXPECT_EQ(isWritableLocation((root + "/Lib").c_str()), 0);
    EXPECT_EQ(isWritableLocation((root + "/Lib/x").c_str()), 0);

    // A read-only folder (root may write anywhere, so the case only holds for other users).
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/ro' && chmod 500 '" + root + "/ro'"), 0);
    if (::geteuid() != 0) {
        EXPECT_EQ(isWritableLocation((root + "/ro").c_str()), 0);
    }
    EXPECT_FALSE(exists(root + "/ro/test62311.txt"));
    // A volume where nobody may create files, root included.
    EXPECT_EQ(isWritableLocation("/proc"), 0);
    EXPECT_FALSE(exists("/proc/test62311.txt"));
    runCommand("chmod 700 '" + root + "/ro'");
}

TEST(FileOperations, DiskSpaceIsMeasuredOnTheDestinationVolume)
{
    std::string root = makeTempDir("space");
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/F/sub'"), 0);
    ASSERT_TRUE(writeFileBytes(root + "/F/a", std::string(1000, 'a')));
    ASSERT_TRUE(writeFileBytes(root + "/F/sub/b", std::string(2000, 'b')));
    StringList paths;
    paths.addCString((root + "/F").c_str());
    EXPECT_EQ(hasEnoughDiskSpaceFor(root.c_str(), paths), 1);
    // None of these folders exists, so the volume has to be found from a part of the path that
    // does.
    EXPECT_EQ(hasEnoughDiskSpaceFor((root + "/not/yet/made").c_str(), paths), 1);
    EXPECT_GT(freeDiskSpaceHere(), 0u);
    // More than the volume can hold: a sparse file far larger than the free space.
    std::string out;
    // df prints a header and then the available bytes; tail keeps the number, and stoull skips the
    // blanks before it.
    runCommand("df -B1 --output=avail '" + root + "' | tail -1", &out);
    unsigned long long avail = std::stoull(out);
    std::string sparse = root + "/sparse";
    FILE* f = std::fopen(sparse.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // Extending by truncate sets the size without using blocks. The extra 1 GiB leaves room for
    // the free space to change in the meantime. A file system that refuses such a size skips the
    // check.
    if (::truncate(sparse.c_str(), off_t(avail + (1ull << 30))) == 0) {
        StringList huge;
        huge.addCString(sparse.c_str());
        EXPECT_EQ(hasEnoughDiskSpaceFor(root.c_str(), huge), 0);
    }
    int64_t now = fileSystemNow();
    // Five seconds of slack cover the delay between the two clock readings and small differences
    // between the clocks.
    EXPECT_NEAR(double(now), double(std::time(nullptr)), 5.0);
}
