// The tag editor's text files: what the writer puts in a file and what the reader
// takes back, from files the editor wrote and from files other programs wrote
// (python3 with CR LF line ends, ISO-8859-1 bytes, no final line end, more than
// 9999 bytes; a file turned by unix2dos).
#include "AttributeList.h"
#include "SimpleString.h"
#include "TagTextFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tagtextfilestest {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies the list in its own order into plain strings, so that the comparisons below check names,
// values and order together by value. A name that holds two values gives two pairs.
Pairs pairsOf(const AttributeList& list)
{
    Pairs out;
    for (int i = 0; i < list.count(); ++i)
        out.emplace_back(list.nameAt(i), list.valueAt(i));
    return out;
}

// The result of the read is dropped here, so a failed read shows itself only through the pairs.
// Tests that care about the result call the reader themselves.
Pairs readPairs(const std::string& path)
{
    AttributeList list;
    readTagTextFile(SimpleString(path.c_str()), list);
    return pairsOf(list);
}

TEST(TagTextFiles, WrittenTagsAreSortedWithoutLocationsAndReadBackWhole)
{
    const std::string folder = brastel::test::makeTempDir("tagfiles");
    AttributeList tags;
    tags.setAttribute("mood", "Dark", true);
    tags.setAttribute("Library", "Alpha", true);
    // The line breaks stay inside one value. The later lines have no colon, which lets the reader
    // join them back to the first line.
    tags.setAttribute("Description", "line one\nline two\nline three", true);
    // This is one value with a caret in it. The file keeps the caret, but the reader gives it back
    // as "Rock;Pop", so this value does not return byte for byte.
    tags.setAttribute("Genre", "Rock^Pop", true);
    tags.setAttribute("SubCategory", "Pads", true);
    // The second "Genre" is added beside the first instead of replacing it, and both the file and
    // the read keep the order in which they were set.
    tags.setAttribute("Genre", "Film", true);
    // With "Library" and "SubCategory" above, this is the third tag that is absent from the
    // expected file.
    tags.setAttribute("Directory", "X", true);
    tags.setAttribute("Author", "Ann", true);
    const std::string path = folder + "/Warm Pad.txt";
    // The checks below read this file, so the test stops here if the write does not report 1.
    ASSERT_EQ(writeTagTextFile(tags, SimpleString(path.c_str())), 1);

    // Sorted by name ignoring case; two values of one name on two lines; no location.
    EXPECT_EQ(brastel::test::readFileBytes(path), "Author: Ann\n"
                                                  "Description: line one\nline two\nline three\n"
                                                  "Genre: Rock^Pop\n"
                                                  "Genre: Film\n"
                                                  "mood: Dark\n");
    const Pairs expected = {{"Author", "Ann"},
                            {"Description", "line one\nline two\nline three"},
                            {"Genre", "Rock;Pop"},
                            {"Genre", "Film"},
                            {"mood", "Dark"}};
    EXPECT_EQ(readPairs(path), expected);
}

TEST(TagTextFiles, AValueThatWouldReadAsASecondPairIsLeftOut)
{
    struct Case {
        const char* name;
        const char* value;
        bool fits;
    };
    // The writer joins name and value with a colon, so a colon on the value's first line comes
    // after that one and does no harm: "Genre: Time: 4/4" is still one pair. A colon on a later
    // line would start a new pair there. A name must be non-empty and free of colons and line
    // breaks.
    const Case cases[] = {
        {"Genre", "Pop", true},
        {"Genre", "Time: 4/4", true},
        {"Description", "one\ntwo", true},
        {"Description", "one\nAuthor: Mallory", false},
        {"Description", "one\r\nx:y", false},
        {"Gen:re", "Pop", false},
        {"Gen\nre", "Pop", false},
        {"", "Pop", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tagPairFitsTextFile(c.name, c.value), c.fits) << c.name << " / " << c.value;

    const std::string folder = brastel::test::makeTempDir("tagfits");
    AttributeList tags;
    tags.setAttribute("Genre", "Pop", true);
    // The whole pair is dropped, not just its second line: "Description" is absent from the pairs
    // read back. The write still returns 1, so leaving a pair out does not count as a failure.
    tags.setAttribute("Description", "one\nAuthor: Mallory", true);
    const std::string path = folder + "/item.txt";
    ASSERT_EQ(writeTagTextFile(tags, SimpleString(path.c_str())), 1);
    const Pairs expected = {{"Genre", "Pop"}};
    EXPECT_EQ(readPairs(path), expected);
}

TEST(TagTextFiles, FilesOfOtherProgramsReadAsTheirLines)
{
    if (!brastel::test::haveTool("unix2dos"))
        GTEST_SKIP() << "unix2dos (Debian package dos2unix) is missing";
    const std::string folder = brastel::test::makeTempDir("tagforeign");
    std::string bigPairs;
    // The script writes its files into the folder and prints the pairs it expects of the big file,
    // which land in bigPairs and are taken apart further down.
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '"
                                            + brastel::test::sourcePath("tests/gui/browser/scripts/tag_text_files.py")
                                            + "' '" + folder + "'",
                                        &bigPairs),
              0);
    // The conversion changes a file in place, so it works on a copy; "unix.txt" must keep its
    // plain line ends for its own case below.
    ASSERT_EQ(brastel::test::runCommand("cp '" + folder + "/unix.txt' '" + folder + "/dos.txt' && unix2dos -q '"
                                        + folder + "/dos.txt'"),
              0);
    // Without this check an unconverted copy would go on to the comparison, and the CR LF case
    // would not be what is tested.
    ASSERT_NE(brastel::test::readFileBytes(folder + "/dos.txt").find("\r\n"), std::string::npos);

    struct Case {
        const char* file;
        Pairs pairs;
    };
    // CR LF is kept between the lines of one value but stripped at the end of a pair, hence "Pop"
    // without a CR. ISO-8859-1 bytes come through unconverted. A hex escape runs on over every hex
    // digit that follows, so a letter from a to f right after \xe9 would need a split literal.
    const Case cases[] = {
        {"crlf.txt", {{"Description", "one\r\ntwo\r\nthree"}, {"Genre", "Pop"}, {"Mood", "Dark"}}},
        {"dos.txt", {{"Description", "one\r\ntwo\r\nthree"}, {"Genre", "Pop"}, {"Mood", "Dark"}}},
        {"unix.txt", {{"Description", "one\ntwo\nthree"}, {"Genre", "Pop"}, {"Mood", "Dark"}}},
        {"latin1.txt", {{"Author", "Jos\xe9"}, {"Mood", "Caf\xe9 Noir"}, {"R\xe9gion", "Sud"}}},
        {"nofinal.txt", {{"Genre", "Pop"}, {"Mood", "Dark"}}},
    };
    for (const Case& c : cases) {
        Pairs got = readPairs(folder + "/" + c.file);
        // The pairs in the table stand in sorted order, so the ones read are sorted too; these
        // cases say nothing about the order of reading.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.pairs) << c.file;
    }

    // More than 9999 bytes: the pairs within the first 9999, the cut value as far as
    // it was read, as python3 finds them.
    Pairs expected;
    // Each printed line is a name, a tab and a value. The split is at the first tab, so a value
    // may hold further tabs.
    std::istringstream lines(bigPairs);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        expected.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    // This keeps a short or empty output from passing as a match, and makes the call to back()
    // below valid.
    ASSERT_GT(expected.size(), 300u);
    // The last pair is the one cut at the byte limit. It must be looked at before the sort, which
    // may move it from the end.
    EXPECT_EQ(expected.back().second, "value number 03");
    Pairs got = readPairs(folder + "/big.txt");
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
}

TEST(TagTextFiles, ReadingSkipsDuplicatesAndSizeAndFallsBackToMetadataTxt)
{
    const std::string folder = brastel::test::makeTempDir("tagrules");
    // The second genre differs from the first in case alone and counts as a duplicate. Both
    // spellings of "size" are skipped, and "Category" is not taken over either, which leaves two
    // pairs of six lines.
    ASSERT_TRUE(brastel::test::writeFileBytes(folder + "/Metadata.txt",
                                              "Genre: Pop\ngenre: POP\nsize: 12\nSize: 13\nCategory: Pads\nMood: Dark\n"));
    // No "item.txt": "Metadata.txt" of the same folder is read.
    const Pairs expected = {{"Genre", "Pop"}, {"Mood", "Dark"}};
    EXPECT_EQ(readPairs(folder + "/item.txt"), expected);

    AttributeList list;
    // The old tag is there to show that a failed read empties the list instead of leaving earlier
    // tags in it.
    list.setAttribute("Old", "tag", true);
    // The new folder holds neither "x.txt" nor "Metadata.txt", so the fallback finds nothing as
    // well.
    EXPECT_FALSE(readTagTextFile(SimpleString((brastel::test::makeTempDir("tagnone") + "/x.txt").c_str()), list));
    EXPECT_EQ(list.count(), 0);
    // A bare file name without a folder fails too.
    EXPECT_FALSE(readTagTextFile(SimpleString("x.txt"), list));
}

} // namespace tagtextfilestest
