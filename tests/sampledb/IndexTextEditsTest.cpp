/*
 * Drives three calls that edit files as text and leave the rest of the bytes alone.
 * readAttribValueData finds an item's tag text and its place in the file, rewriteAttribValueData
 * replaces that text, and rewriteIndexAttributeLines renames or drops matching attribute lines in
 * an index file. The tests write small files, run an edit and compare raw bytes or parsed entries,
 * so damage outside the edited part shows too. All three return 1 on success, and 0 when there is
 * nothing to edit or the new file cannot be written.
 */
#include "IndexTextEdits.h"

#include "IndexFixtures.h"
#include "StringList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace indexfixtures;
using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::writeFileBytes;

namespace {

// A file whose tag text starts at byte `offset` (padding in a comment-free attribute).
std::string itemWithTagsAt(size_t offset, const std::string& tags)
{
    std::string head = indexHeader() + "<ITEM  pad=\"";
    const std::string key = "\"  ATTRIB_VALUE_DATA=\"";
    // Fills up so that head and key together are exactly `offset` bytes long. For 200 the head is
    // padded to 178 bytes and the 22-byte key ends at 200. The offset must not be smaller than the
    // unpadded sum, as the unsigned subtraction would wrap to a huge length.
    head += std::string(offset - head.size() - key.size(), 'p');
    head += key;
    return head + tags + "\" >\n</ITEM>\n ";
}

} // namespace

TEST(IndexTextEdits, TagTextIsFoundWithinTheGrowingWindowOnly)
{
    const std::string folder = makeTempDir("window");
    // The reading has a limit: text at 50000 is still found, while text at 95990 counts as
    // missing, just like that at 120000.
    struct Case {
        size_t offset;
        int found;
    } cases[] = {{200, 1}, {5900, 1}, {50000, 1}, {95990, 0}, {120000, 0}};
    for (const Case& c : cases) {
        const std::string path = folder + "/item" + std::to_string(c.offset) + ".xml";
        writeFileBytes(path, itemWithTagsAt(c.offset, "Mood=Dark &#38; Deep;Genre=Pop;"));
        SimpleString text(nullptr, SimpleString::zeroed);
        int start = -1, end = -1;
        ASSERT_EQ(readAttribValueData(path.c_str(), text, start, end), c.found) << c.offset;
        if (!c.found)
            continue;
        EXPECT_STREQ(text.text(), "Mood=Dark & Deep;Genre=Pop;");
        EXPECT_EQ(start, static_cast<int>(c.offset));
        // Positions count raw bytes and `end` is the closing ';' itself. At offset 200 the text
        // takes 31 bytes, so end is 230, although the decoded text has only 27 characters because
        // "&#38;" became "&".
        EXPECT_EQ(readFileBytes(path)[static_cast<size_t>(end)], ';');
        EXPECT_EQ(readFileBytes(path)[static_cast<size_t>(end) + 1], '"');
    }
    SimpleString text(nullptr, SimpleString::zeroed);
    int start = 0, end = 0;
    EXPECT_EQ(readAttribValueData((folder + "/none.xml").c_str(), text, start, end), 0);
}

TEST(IndexTextEdits, RewritingReplacesOnlyTheTagText)
{
    const std::string folder = makeTempDir("rewrite");
    const std::string path = folder + "/item.xml";
    writeItem(path, "");
    const std::string before = readFileBytes(path);
    SimpleString text(nullptr, SimpleString::zeroed);
    int start = 0, end = 0;
    ASSERT_EQ(readAttribValueData(path.c_str(), text, start, end), 1);
    EXPECT_EQ(text.length(), 0);
    // Since `end` is inclusive, an empty text has its end one before its start: the length end -
    // start + 1 is then 0.
    EXPECT_EQ(end, start - 1);

    // An empty text gets the new one between its quotes, escaped.
    SimpleString replacement("Mood=\"Loud\" & <Big>;");
    ASSERT_EQ(rewriteAttribValueData(path.c_str(), replacement), 1);
    EXPECT_TRUE(wellFormed(path));
    ASSERT_EQ(readAttribValueData(path.c_str(), text, start, end), 1);
    EXPECT_STREQ(text.text(), "Mood=\"Loud\" & <Big>;");

    // Replacing a long text by a short one must also shrink the file, with no remains of the old
    // text behind it.
    SimpleString shorter("A=b;");
    ASSERT_EQ(rewriteAttribValueData(path.c_str(), shorter), 1);
    const std::string after = readFileBytes(path);
    std::string expected = before;
    // The bytes before the tag text never change, so `start` is still valid for the first version
    // of the file. Putting the text in there by hand gives the whole expected file.
    expected.insert(static_cast<size_t>(start), "A=b;");
    EXPECT_EQ(after, expected);

    // A file without tag text is left alone.
    const std::string plain = folder + "/plain.xml";
    writeFileBytes(plain, indexHeader() + "<ITEM  name=\"x\" >\n</ITEM>\n");
    SimpleString any("A=b;");
    EXPECT_EQ(rewriteAttribValueData(plain.c_str(), any), 0);
    EXPECT_EQ(readFileBytes(plain), indexHeader() + "<ITEM  name=\"x\" >\n</ITEM>\n");
    // A value that is not a tag text (no closing ';') is never cut into.
    const std::string odd = folder + "/odd.xml";
    // The next ';' stands in another attribute. A search that ran on past the closing quote would
    // cut through both attributes.
    const std::string oddText = indexHeader() + "<ITEM  ATTRIB_VALUE_DATA=\"junk\"  other=\"x;\" >\n</ITEM>\n";
    writeFileBytes(odd, oddText);
    EXPECT_EQ(rewriteAttribValueData(odd.c_str(), any), 0);
    EXPECT_EQ(readFileBytes(odd), oddText);
}

TEST(IndexTextEdits, IndexLinesOfOneTagAndValueAreRenamedOrDropped)
{
    const std::string folder = makeTempDir("lines");
    const std::string path = folder + "/zmap.index";
    // Only the first and last ATTR lines should match. Genre has the right value under another
    // name, "Padsy" merely begins with "Pads", and "R&amp;B" must be compared in its decoded form.
    const std::string original =
        indexHeader() + "<INDEX VERSION=\"2\">\n"
        "    <ENTRY NAME=\"a\" PATH=\"./\">\n"
        "        <ATTR NAME=\"Category\" VALUE=\"Pads\" />\n"
        "        <ATTR NAME=\"Genre\" VALUE=\"Pads\" />\n"
        "        <ATTR NAME=\"Category\" VALUE=\"Padsy\" />\n"
        "        <ATTR NAME=\"Category\" VALUE=\"R&amp;B\" />\n"
        "    </ENTRY>\n"
        "</INDEX>\n";
    writeFileBytes(path, original);
    StringList values;
    values.addCString("Pads");
    values.addCString("R&B");
    SimpleString keys("Keys & \"Co\" <1>");
    ASSERT_EQ(rewriteIndexAttributeLines(path.c_str(), SimpleString("Category"), values, &keys), 1);
    EXPECT_TRUE(wellFormed(path));
    const auto lines = pythonLines("entries '" + path + "'");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "a\t./\tCategory=Keys & \"Co\" <1>|Genre=Pads|Category=Padsy|Category=Keys & \"Co\" <1>");

    StringList padsy;
    padsy.addCString("Padsy");
    // Without a replacement the matching line is dropped whole, and the lines around it keep their
    // order.
    ASSERT_EQ(rewriteIndexAttributeLines(path.c_str(), SimpleString("Category"), padsy, nullptr), 1);
    EXPECT_EQ(pythonLines("entries '" + path + "'")[0],
              "a\t./\tCategory=Keys & \"Co\" <1>|Genre=Pads|Category=Keys & \"Co\" <1>");
    EXPECT_EQ(rewriteIndexAttributeLines((folder + "/missing.index").c_str(), SimpleString("Category"),
                                         padsy, nullptr),
              0);

    // Long lines and long names are handled whole.
    const std::string longValue(6000, 'v');
    writeFileBytes(path, indexHeader() + "<INDEX>\n<ENTRY NAME=\"b\" PATH=\"\">\n<ATTR NAME=\"Category\" VALUE=\""
                             + longValue + "\" />\n</ENTRY>\n</INDEX>\n");
    StringList longValues;
    longValues.addCString(longValue.c_str());
    SimpleString shortValue("S");
    ASSERT_EQ(rewriteIndexAttributeLines(path.c_str(), SimpleString("Category"), longValues, &shortValue), 1);
    EXPECT_EQ(pythonLines("entries '" + path + "'")[0], "b\t\tCategory=S");
}

// Both edits write their new file beside the old one and move it into place:
// when that new file cannot even be made (here its name would pass the
// system's limit of 255 bytes), the old file stays exactly as it was and no
// stray file is left behind.
TEST(IndexTextEdits, AnEditThatCannotWriteLeavesTheFileAsItWas)
{
    const std::string folder = makeTempDir("failededit");
    // With its ending the name is 254 bytes long, which the limit of 255 allows. A companion name
    // with two or more extra characters is too long.
    const std::string longName(250, 'n');
    const std::string item = folder + "/" + longName + ".xml";
    writeItem(item, "Mood=Dark;");
    const std::string itemBefore = readFileBytes(item);
    ASSERT_FALSE(itemBefore.empty());
    SimpleString replacement("Mood=Light;");
    EXPECT_EQ(rewriteAttribValueData(item.c_str(), replacement), 0);
    EXPECT_EQ(readFileBytes(item), itemBefore);

    const std::string index = folder + "/" + longName + ".idx";
    const std::string indexText = indexHeader() + "<INDEX VERSION=\"2\">\n<ENTRY NAME=\"a\" PATH=\"./\">\n"
                                                  "<ATTR NAME=\"Category\" VALUE=\"Pads\" />\n</ENTRY>\n</INDEX>\n";
    writeFileBytes(index, indexText);
    StringList pads;
    pads.addCString("Pads");
    SimpleString keys("Keys");
    EXPECT_EQ(rewriteIndexAttributeLines(index.c_str(), SimpleString("Category"), pads, &keys), 0);
    EXPECT_EQ(readFileBytes(index), indexText);

    std::string listing;
    ASSERT_EQ(brastel::test::runCommand("ls -1 '" + folder + "' | wc -l", &listing), 0);
    // The item and the index are the only two files listed, so neither failed edit left a third
    // one.
    EXPECT_EQ(std::stoi(listing), 2);
}
