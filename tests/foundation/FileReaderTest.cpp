/*
 * Checks reading of plain files and archive entries through FileReader, the small text files that
 * act as links, and writing through FileWriter. An opened path is looked up in the archives first
 * and on disk second, and link files are followed on the way unless link mode 0 is asked for. Once
 * open, a reader keeps to the bytes of its file or entry, whatever lies beside them in the
 * archive. The link tests cover writing, parsing, chains, loops and links that lead out of an
 * archive, and count how often files are opened.
 */
#include "FileReader.h"
#include "PackedArchive.h"

#include "ArchiveFixtures.h"
#include "OpenCounter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <unistd.h>

using namespace brastel::test;
using namespace archivetest;

namespace {

// Letters that run from A to Z and start over make a shifted read visible: byte 90 is 'M', since
// 90 % 26 is 12. Letters also need no escaping in the JSON below.
std::string hundredBytes()
{
    std::string s;
    for (int i = 0; i < 100; ++i)
        s.push_back(char('A' + i % 26));
    return s;
}

// Lib.db with a 100-byte entry between two neighbours, lines without a final
// line feed, and a text with line feeds.
std::string makeReaderLibrary()
{
    std::string root = makeTempDir("reader");
    // Inside the raw string \n stays as two characters, and it is the JSON reader that turns it
    // into a line feed.
    std::string json = R"({"before.bin": "BEFORE", "Data": {"hundred.bin": ")" + hundredBytes()
                       + R"("}, "lines.txt": "one\ntwo\nlast", "ab.txt": "a\nb\n", "after.bin": "AFTER"})";
    // An ASSERT macro returns without a value and so cannot be used in a function that returns a
    // string; EXPECT records the failure and goes on.
    EXPECT_TRUE(writeArchiveFromJson(root + "/Lib.db", json));
    return root;
}

} // namespace

TEST(FileReader, ReadsAreConfinedToTheArchiveEntry)
{
    std::string root = makeReaderLibrary();
    FileReader reader((root + "/Lib/Data/hundred.bin").c_str());
    ASSERT_TRUE(reader.isOpen());
    EXPECT_TRUE(reader.isInArchive());
    char buffer[4096];
    // The buffer is far larger than the entry, so the read has to stop at the entry's end and not
    // run on into the next one.
    EXPECT_EQ(reader.read(buffer, sizeof buffer), 100);
    EXPECT_EQ(std::string(buffer, 100), hundredBytes());
    EXPECT_EQ(reader.lastReadCount(), 100);
    EXPECT_EQ(reader.read(buffer, sizeof buffer), 0);
    // The stored count follows the latest read, including one that delivered nothing.
    EXPECT_EQ(reader.lastReadCount(), 0);
    // The second argument works like that of fseek: 0 from the start, 1 from the current position,
    // 2 from the end. Here 100 - 10 gives 90.
    reader.seek(-10, 2);
    EXPECT_EQ(reader.tell(), 90);
    EXPECT_EQ(reader.read(buffer, sizeof buffer), 10);
    EXPECT_EQ(std::string(buffer, 10), hundredBytes().substr(90));
    // Never before the entry's first byte: the position stays.
    reader.seek(5, 0);
    // 5 - 6 would be -1, so the move is dropped as a whole and not cut off at 0.
    reader.seek(-6, 1);
    EXPECT_EQ(reader.tell(), 5);
    reader.seek(-1, 0);
    EXPECT_EQ(reader.tell(), 5);
    // Moving past the end is possible, but the bytes there belong to other entries, so nothing may
    // be read.
    reader.seek(50, 2);
    EXPECT_EQ(reader.read(buffer, 10), 0);

    SimpleString archive;
    uint64_t offset = 0;
    auto entries = listArchiveWithScript(root + "/Lib.db");
    // location gives the place of the entry's first byte in the archive file, both as its result
    // and through the pointer. The position past the end from the step before has no influence on
    // it.
    EXPECT_EQ(reader.location(&archive, &offset), findScriptEntry(entries, "Data/hundred.bin").offset);
    EXPECT_STREQ(archive.text(), (root + "/Lib.db").c_str());
    EXPECT_EQ(offset, findScriptEntry(entries, "Data/hundred.bin").offset);

    reader.close();
    EXPECT_FALSE(reader.isOpen());
    EXPECT_EQ(reader.read(buffer, 10), 0);
    // reopen takes no path: the reader remembers what it had found. The position starts at 0
    // again.
    ASSERT_TRUE(reader.reopen());
    EXPECT_EQ(reader.tell(), 0);
    EXPECT_EQ(reader.read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "ABC");
}

TEST(FileReader, ReadLineStopsAtTheEntryEnd)
{
    std::string root = makeReaderLibrary();
    FileReader reader((root + "/Lib/lines.txt").c_str());
    ASSERT_TRUE(reader.isOpen());
    char line[64];
    // The result counts the bytes used up, while the buffer gets the line without its feed, so the
    // count can exceed the length of the text by one.
    EXPECT_EQ(reader.readLine(line, sizeof line), 4); // "one" and its line feed
    EXPECT_STREQ(line, "one");
    EXPECT_EQ(reader.readLine(line, sizeof line), 4);
    EXPECT_STREQ(line, "two");
    EXPECT_EQ(reader.readLine(line, sizeof line), 4); // no line feed: the neighbour is not read
    EXPECT_STREQ(line, "last");
    EXPECT_EQ(reader.readLine(line, sizeof line), 0);
    // At the end the buffer is emptied as well, so the previous line does not linger in it.
    EXPECT_STREQ(line, "");
    // A short buffer delivers a line in pieces.
    reader.seek(0, 0);
    // Three bytes hold two characters and the closing zero. The line "one" therefore arrives as
    // "on" and then "e".
    char small[3];
    EXPECT_EQ(reader.readLine(small, sizeof small), 2);
    EXPECT_STREQ(small, "on");
    EXPECT_EQ(reader.readLine(small, sizeof small), 2); // "e" and the line feed
    EXPECT_STREQ(small, "e");
}

TEST(FileReader, ReadAllTextDropsLineFeeds)
{
    std::string root = makeReaderLibrary();
    SimpleString text;
    FileReader inArchive((root + "/Lib/ab.txt").c_str());
    ASSERT_EQ(inArchive.readAllText(text), 1);
    EXPECT_STREQ(text.text(), "ab");

    ASSERT_TRUE(writeFileBytes(root + "/plain.txt", "x\r\ny\n\nz"));
    FileReader plain((root + "/plain.txt").c_str());
    ASSERT_EQ(plain.readAllText(text), 1);
    // Line feeds alone are dropped: the carriage return stays, and the blank line leaves no trace.
    EXPECT_STREQ(text.text(), "x\ryz");

    // Binary data: reading stops where a line begins with a zero byte.
    ASSERT_TRUE(writeFileBytes(root + "/zero.bin", std::string("ab\n\0cd\nef", 9)));
    FileReader zero((root + "/zero.bin").c_str());
    ASSERT_EQ(zero.readAllText(text), 1);
    EXPECT_STREQ(text.text(), "ab");

    ASSERT_TRUE(writeFileBytes(root + "/empty.txt", ""));
    FileReader empty((root + "/empty.txt").c_str());
    EXPECT_TRUE(empty.isOpen());
    // An empty file opens normally, yet there is no text to deliver, so the result is 0 as for a
    // file that is not there.
    EXPECT_EQ(empty.readAllText(text), 0);
    FileReader missing((root + "/none.txt").c_str());
    EXPECT_FALSE(missing.isOpen());
    EXPECT_EQ(missing.readAllText(text), 0);
    FileReader closed("");
    EXPECT_FALSE(closed.isOpen());
    // The file exists, so it is the link mode 7 that makes the open fail.
    FileReader badMode((root + "/plain.txt").c_str(), 0, 7);
    EXPECT_FALSE(badMode.isOpen());
    // A folder of the archive is no file.
    FileReader folder((root + "/Lib/Data").c_str());
    EXPECT_FALSE(folder.isOpen());
}

TEST(FileReader, ArchiveEntryWinsOverARealFileAndPlainFilesReadWhole)
{
    std::string root = makeReaderLibrary();
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/Lib'"), 0);
    // The same path now names both an archive entry and a file on disk, with different contents to
    // show which one was opened.
    ASSERT_TRUE(writeFileBytes(root + "/Lib/ab.txt", "real file"));
    ASSERT_TRUE(writeFileBytes(root + "/Lib/only-real.txt", "real only"));
    SimpleString text;
    FileReader entry((root + "/Lib/ab.txt").c_str());
    ASSERT_EQ(entry.readAllText(text), 1);
    EXPECT_STREQ(text.text(), "ab");
    // The archive has no entry of this name, so the search goes on to the disk.
    FileReader real((root + "/Lib/only-real.txt").c_str());
    ASSERT_TRUE(real.isOpen());
    EXPECT_FALSE(real.isInArchive());
    char buffer[64];
    EXPECT_EQ(real.read(buffer, sizeof buffer), 9);
    real.seek(-4, 2);
    // The file "real only" has 9 bytes, and 4 back from its end is 5.
    EXPECT_EQ(real.tell(), 5);
}

TEST(FileReader, AFolderOnDiskIsNoFile)
{
    std::string root = makeReaderLibrary();
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/Plain'"), 0);
    // The system may let a folder be opened for reading, so the reader has to turn it down itself.
    FileReader folder((root + "/Plain").c_str());
    EXPECT_FALSE(folder.isOpen());
    SimpleString text("unchanged");
    EXPECT_EQ(folder.readAllText(text), 0);
}

// ---- link files ---------------------------------------------------------------------------

TEST(LinkFiles, MakeLinkFileWritesTheRelativeTargetAndNothingElse)
{
    std::string root = makeTempDir("link");
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/L/A' '" + root + "/L/B'"), 0);
    ASSERT_TRUE(writeFileBytes(root + "/L/B/pad.wav", "PAD"));
    ASSERT_EQ(makeLinkFile((root + "/L/A/pad.wav").c_str(), (root + "/L/B/pad.wav").c_str(), 0), 1);
    // The first ".." drops the link's own name and the second climbs from A to L, where B lies.
    EXPECT_EQ(readFileBytes(root + "/L/A/pad.wav"), "<SYMLINK target=\"../../B/pad.wav\" />");

    SimpleString target, stored;
    ASSERT_EQ(readLinkFile((root + "/L/A/pad.wav").c_str(), target, &stored), 1);
    EXPECT_STREQ(stored.text(), "../../B/pad.wav");
    // The stored text is joined to the link's folder after its first ".." is used up; the
    // remaining one stays in the path.
    EXPECT_STREQ(target.text(), (root + "/L/A/../B/pad.wav").c_str());
    SimpleString text;
    FileReader reader((root + "/L/A/pad.wav").c_str());
    ASSERT_EQ(reader.readAllText(text), 1);
    EXPECT_STREQ(text.text(), "PAD");

    // Link mode 0 reads the link file itself.
    FileReader raw((root + "/L/A/pad.wav").c_str(), 0, 0);
    ASSERT_EQ(raw.readAllText(text), 1);
    EXPECT_STREQ(text.text(), "<SYMLINK target=\"../../B/pad.wav\" />");

    // Same folder, and a target given with "..".
    ASSERT_EQ(makeLinkFile((root + "/L/B/alias.wav").c_str(), (root + "/L/A/../B/pad.wav").c_str(), 0), 1);
    // The target's "A/.." is resolved before the paths are compared, so the two files are seen to
    // share a folder and a single ".." is enough.
    EXPECT_EQ(readFileBytes(root + "/L/B/alias.wav"), "<SYMLINK target=\"../pad.wav\" />");
    // With followTarget the link points at the final file, not at the link.
    ASSERT_EQ(makeLinkFile((root + "/L/again.wav").c_str(), (root + "/L/A/pad.wav").c_str(), 1), 1);
    EXPECT_EQ(readFileBytes(root + "/L/again.wav"), "<SYMLINK target=\"../B/pad.wav\" />");
    ASSERT_EQ(makeLinkFile((root + "/L/direct.wav").c_str(), (root + "/L/A/pad.wav").c_str(), 0), 1);
    // Without following, the new link names the other link, and a chain of two arises.
    EXPECT_EQ(readFileBytes(root + "/L/direct.wav"), "<SYMLINK target=\"../A/pad.wav\" />");
    // A target the format cannot carry is refused.
    EXPECT_EQ(makeLinkFile((root + "/L/q.wav").c_str(), (root + "/L/B/\"q\".wav").c_str(), 0), 0);
    // The folder none does not exist, so the link file cannot be written.
    EXPECT_EQ(makeLinkFile((root + "/none/q.wav").c_str(), (root + "/L/B/pad.wav").c_str(), 0), 0);
}

TEST(LinkFiles, ScriptWrittenLinksAndChainsAreFollowed)
{
    std::string root = makeTempDir("chain");
    ASSERT_TRUE(writeFileBytes(root + "/x.wav", "XWAV"));
    // The links are written by the script, which checks that the two implementations agree on the
    // format.
    std::string tool = systemPython() + " '" + sourcePath("tools/dbarchive.py") + "' link ";
    ASSERT_EQ(runCommand(tool + "'" + root + "/one.wav' '../x.wav'"), 0);
    ASSERT_EQ(runCommand(tool + "'" + root + "/two.wav' '../one.wav'"), 0);
    SimpleString text;
    for (const char* name : {"/one.wav", "/two.wav"}) {
        FileReader reader((root + name).c_str());
        ASSERT_EQ(reader.readAllText(text), 1) << name;
        EXPECT_STREQ(text.text(), "XWAV") << name;
    }
    SimpleString out;
    ASSERT_TRUE(followLinkFiles((root + "/two.wav").c_str(), out));
    EXPECT_STREQ(out.text(), (root + "/x.wav").c_str());
    // A path that is no link is its own end: the call succeeds and returns it unchanged.
    ASSERT_TRUE(followLinkFiles((root + "/x.wav").c_str(), out));
    EXPECT_STREQ(out.text(), (root + "/x.wav").c_str());

    // A loop is a missing file, not a hang.
    ASSERT_EQ(runCommand(tool + "'" + root + "/loopA.wav' '../loopB.wav'"), 0);
    ASSERT_EQ(runCommand(tool + "'" + root + "/loopB.wav' '../loopA.wav'"), 0);
    EXPECT_FALSE(followLinkFiles((root + "/loopA.wav").c_str(), out));
    FileReader loop((root + "/loopA.wav").c_str());
    EXPECT_FALSE(loop.isOpen());
    // A chain of exactly the limit still works; one more link is refused.
    std::string previous = "x.wav";
    // c1 leads to x.wav and each later file to the one before it, so c3 goes over c2 and c1 and
    // takes three links. File number n therefore needs exactly n steps.
    for (int i = 1; i <= maxLinkChain + 1; ++i) {
        std::string name = "c" + std::to_string(i) + ".wav";
        ASSERT_TRUE(writeFileBytes(root + "/" + name, "<SYMLINK target=\"../" + previous + "\" />"));
        previous = name;
    }
    EXPECT_TRUE(followLinkFiles((root + "/c" + std::to_string(maxLinkChain) + ".wav").c_str(), out));
    EXPECT_STREQ(out.text(), (root + "/x.wav").c_str());
    EXPECT_FALSE(followLinkFiles((root + "/c" + std::to_string(maxLinkChain + 1) + ".wav").c_str(), out));
}


TEST(LinkFiles, TheLinkFollowingOpenOpensEachFileOnceAndReadsFromItsStart)
{
    const std::string root = makeTempDir("once");
    // The plain file shares its first seven bytes with a real link, so the reader has to look at
    // the head and then return to the start without losing those bytes.
    ASSERT_TRUE(writeFileBytes(root + "/plain.wav", "<SYMLIN and more bytes after the head"));
    ASSERT_TRUE(writeFileBytes(root + "/link.wav", "<SYMLINK target=\"../plain.wav\" />"));
    // Set up after the files are written, so that writing them is not counted.
    OpenCounter opens(root);
    ASSERT_TRUE(opens.ready());
    SimpleString text;
    struct Case {
        const char* name;
        int linkMode; // -1: the one-argument constructor
        int plainOpens;
        int linkOpens;
    } cases[] = {
        {"/plain.wav", -1, 1, 0},
        {"/plain.wav", 1, 1, 0},
        {"/link.wav", -1, 1, 1},
        {"/link.wav", 1, 1, 1},
    };
    for (const Case& c : cases) {
        const std::string path = root + c.name;
        {
            // Made on the heap because the constructor is chosen at run time. The inner block
            // closes the reader before the counts are fetched.
            std::unique_ptr<FileReader> opened(c.linkMode < 0 ? new FileReader(path.c_str())
                                                              : new FileReader(path.c_str(), 0, c.linkMode));
            FileReader& reader = *opened;
            ASSERT_TRUE(reader.isOpen()) << c.name;
            // Looking for a link must leave no trace: neither the position nor the read count may
            // show that the head was already read.
            EXPECT_EQ(reader.tell(), 0) << c.name;
            EXPECT_EQ(reader.lastReadCount(), 0) << c.name;
            // Eight zeroed bytes for seven read ones leave a closing zero for the text comparison.
            char head[8] = {};
            ASSERT_EQ(reader.read(head, 7), 7) << c.name;
            EXPECT_STREQ(head, "<SYMLIN") << c.name;
            // Seven bytes are already used up, yet the whole text comes back, so readAllText
            // begins at the start and not at the current position.
            ASSERT_EQ(reader.readAllText(text), 1);
            EXPECT_STREQ(text.text(), "<SYMLIN and more bytes after the head") << c.name;
        }
        // The expected numbers are those of one case, so this relies on opens() reporting just
        // what happened since it was last asked.
        std::map<std::string, int> counted = opens.opens();
        // A file that was never opened has no entry in the map, and indexing then gives 0.
        EXPECT_EQ(counted["plain.wav"], c.plainOpens) << c.name << " mode " << c.linkMode;
        EXPECT_EQ(counted["link.wav"], c.linkOpens) << c.name << " mode " << c.linkMode;
    }
}

// A reader opened on what another found reads the same bytes of the same file,
// open or closed, without opening a link file on the way again.
TEST(LinkFiles, OpeningWhatAnotherReaderFoundSearchesNothing)
{
    const std::string root = makeReaderLibrary();
    ASSERT_TRUE(writeFileBytes(root + "/plain.wav", "plain bytes"));
    ASSERT_TRUE(writeFileBytes(root + "/link.wav", "<SYMLINK target=\"../plain.wav\" />"));
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/Folder'"), 0);
    struct Case {
        const char* name;
        bool closeFirst;
        bool opens;
        bool inArchive;
        std::string bytes;
    } cases[] = {
        {"/link.wav", false, true, false, "plain bytes"},
        {"/link.wav", true, true, false, "plain bytes"},
        {"/Lib/Data/hundred.bin", false, true, true, hundredBytes()},
        {"/Lib/Data/hundred.bin", true, true, true, hundredBytes()},
        {"/missing.wav", false, false, false, ""},
        {"/Folder", false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.closeFirst ? " closed" : " open"));
        const std::string path = root + c.name;
        FileReader found(path.c_str());
        char skipped[4];
        // Moves the first reader on by up to four bytes, so a shared position would show as a
        // nonzero start in the second.
        found.read(skipped, 4); // the other reader's position is its own
        if (c.closeFirst)
            found.close();
        // Started after the first reader has done its search, so the counts belong to the second
        // reader alone.
        OpenCounter opens(root);
        ASSERT_TRUE(opens.ready());
        FileReader again;
        // It takes over the place found by the other reader, even if that one has been closed
        // since. If the other found nothing, the result is 0 and the new reader stays closed.
        EXPECT_EQ(again.openFoundBy(found), c.opens ? 1 : 0);
        EXPECT_EQ(again.isOpen(), c.opens ? 1 : 0);
        if (!c.opens)
            continue;
        EXPECT_EQ(again.isInArchive(), c.inArchive);
        std::map<std::string, int> counted = opens.opens();
        EXPECT_EQ(counted["link.wav"], 0);
        EXPECT_EQ(counted["plain.wav"], c.inArchive ? 0 : 1);
        SimpleString where, foundWhere;
        // Different starting values, so that two calls which wrote nothing could not pass as
        // equal.
        uint64_t offset = 1, foundOffset = 2;
        again.location(&where, &offset);
        found.location(&foundWhere, &foundOffset);
        EXPECT_STREQ(where.text(), foundWhere.text());
        EXPECT_EQ(offset, foundOffset);
        EXPECT_EQ(again.tell(), 0);
        SimpleString text;
        ASSERT_EQ(again.readAllText(text), 1);
        EXPECT_EQ(std::string(text.text()), c.bytes);
    }
}

TEST(LinkFiles, OnlyTheExactFormIsALink)
{
    std::string root = makeTempDir("malformed");
    // The false rows mostly break a single rule, such as a trailing line feed, no blank before the
    // slash, no leading "../", nothing after the dots, a quote inside the target, or lower case.
    struct Case {
        const char* text;
        bool isLink;
    } cases[] = {
        {"<SYMLINK target=\"../x.wav\" />", true},
        {"<SYMLINK target=\"../x.wav\" />\n", false},
        {"<SYMLINK target=\"../x.wav\"/>", false},
        {"<SYMLINK target=\"x.wav\" />", false},
        {"<SYMLINK target=\"..\" />", false},
        {"<SYMLINK target=\"../a\"b\" />", false},
        {"<SYMLINK=>", false},
        {"<SYMLINK>", false},
        {"<SYMLINK", false},
        {"<SYMLINK target=\"../x.wav\" /> trailing", false},
        {"<symlink target=\"../x.wav\" />", false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFileBytes(root + "/l.wav", c.text));
        // Filled beforehand to show that a refused file leaves the caller's string as it was.
        SimpleString target("unchanged");
        EXPECT_EQ(readLinkFile((root + "/l.wav").c_str(), target, nullptr), c.isLink ? 1 : 0) << c.text;
        if (!c.isLink) {
            EXPECT_STREQ(target.text(), "unchanged");
            // Not a link: the reader opens the file itself.
            FileReader reader((root + "/l.wav").c_str());
            EXPECT_TRUE(reader.isOpen());
        }
    }
    // Correct in form but 1124 bytes long: 20 before the run of letters, 1100 letters and 4 after.
    // It is refused for its length alone.
    std::string longLink = "<SYMLINK target=\"../" + std::string(1100, 'a') + "\" />";
    ASSERT_TRUE(writeFileBytes(root + "/long.wav", longLink));
    SimpleString target;
    EXPECT_EQ(readLinkFile((root + "/long.wav").c_str(), target, nullptr), 0);
}

TEST(LinkFiles, LinksInsideArchivesReachFilesOutside)
{
    std::string root = makeTempDir("alink");
    ASSERT_TRUE(writeFileBytes(root + "/Out/real.wav", "") || true);
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/Out'"), 0);
    ASSERT_TRUE(writeFileBytes(root + "/Out/real.wav", "REAL"));
    // Lib.db: Sub/link.wav -> ../../../Out/real.wav (climbs Sub, Lib, then to root);
    // inner.wav -> ../Sub/data.wav stays inside.
    std::string json = R"({"Sub": {"link.wav": "<SYMLINK target=\"../../../Out/real.wav\" />", "data.wav": "DATA"},
                          "inner.wav": "<SYMLINK target=\"../Sub/data.wav\" />"})";
    ASSERT_TRUE(writeArchiveFromJson(root + "/Lib.db", json));
    SimpleString text, out;
    // The target lies outside the archive, and the path comes back with its ".." parts already
    // resolved.
    ASSERT_TRUE(followLinkFiles((root + "/Lib/Sub/link.wav").c_str(), out));
    EXPECT_STREQ(out.text(), (root + "/Out/real.wav").c_str());
    FileReader outside((root + "/Lib/Sub/link.wav").c_str());
    ASSERT_EQ(outside.readAllText(text), 1);
    EXPECT_STREQ(text.text(), "REAL");
    FileReader inside((root + "/Lib/inner.wav").c_str());
    ASSERT_EQ(inside.readAllText(text), 1);
    EXPECT_STREQ(text.text(), "DATA");
    // This link stays within Lib, so after following it the reader is still on an archive entry.
    EXPECT_TRUE(inside.isInArchive());
}

TEST(LinkFiles, RemoveDotDotComponents)
{
    // Empty parts and a trailing slash go, while a single dot stays. If a ".." has nothing left to
    // remove, the input comes back whole: in "/a/../../b" the first one could be resolved, but the
    // path is not changed halfway.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/L/A/../B/pad.wav", "/L/B/pad.wav"},
        {"/a/b/c/../../d", "/a/d"},
        {"//a///b/", "/a/b"},
        {"/a/./b", "/a/./b"},
        {"/../a", "/../a"},
        {"/a/../../b", "/a/../../b"},
        {"/a/..", "/"},
        {"", "/"},
    };
    for (const Case& c : cases) {
        SimpleString out;
        removeDotDotComponents(c.in, out);
        EXPECT_STREQ(out.text(), c.out) << c.in;
    }
}

TEST(FileWriter, KeepsLongPathsWhole)
{
    std::string root = makeTempDir("writer");
    // Build a path of exactly 1,023 characters, and one of 2,000.
    for (size_t wanted : {size_t(1023), size_t(2000)}) {
        // The path is built from folders of 200 letters because file systems commonly limit a
        // single name to 255 bytes. Each step adds 201 characters, and the loop stops with between
        // 11 and 211 left for the file name.
        std::string folder = root;
        while (folder.size() + 1 + 200 + 1 + 10 < wanted)
            folder += "/" + std::string(200, 'f');
        ASSERT_EQ(runCommand("mkdir -p '" + folder + "'"), 0);
        std::string path = folder + "/";
        path += std::string(wanted - path.size(), 'n');
        ASSERT_EQ(path.size(), wanted);
        FileWriter writer(path.c_str());
        // The stored path is compared in full, so cutting it at a fixed buffer size would show
        // here.
        EXPECT_STREQ(writer.pathText(), path.c_str());
        FILE* f = writer.open("wb");
        ASSERT_NE(f, nullptr);
        std::fputs("written", f);
        // Closed before the file is read back, because the text may still be in the stream's
        // buffer until then.
        EXPECT_TRUE(writer.close());
        EXPECT_EQ(readFileBytes(path), "written");
    }
    FileWriter none("");
    // An empty path cannot be opened and gives null instead of a stream.
    EXPECT_EQ(none.open("wb"), nullptr);
}
