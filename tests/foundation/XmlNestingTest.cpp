// The depth guard in front of every XML parse: its depth is the depth of the
// tree the parser builds, whatever hides a level, and documents nested past
// the limit are refused by each loader's own failure rule instead of
// exhausting the stack.
#include "ArchiveLookup.h"
#include "ArchiveTable.h"
#include "PreferenceStore.h"
#include "TestSupport.h"
#include "XmlDocument.h"
#include "XmlNesting.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

using brastel::test::makeTempDir;
using brastel::test::writeFileBytes;

namespace {

int treeDepth(const TiXmlNode* node)
{
    int deepest = 0;
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling())
        if (child->ToElement())
            deepest = std::max(deepest, 1 + treeDepth(child));
    return deepest;
}

std::string repeated(const std::string& piece, int count)
{
    std::string out;
    out.reserve(piece.size() * size_t(count));
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

// Nesting hidden from a count of '<' behind constructs the parser ends at
// their first '>': "<?x >" and "<!x \"".
std::string processingInstructionBypass(int levels)
{
    return "<FileSystem><?x >" + repeated("<a>", levels) + "?></FileSystem>";
}

std::string declarationBypass(int levels)
{
    return "<FileSystem><!x \"" + repeated("<a>", levels) + "\"></FileSystem>";
}

} // namespace

TEST(XmlNesting, DepthIsTheDepthOfTheParsedTree)
{
    const struct {
        const char* text;
        int depth;
    } cases[] = {
        {"", 0},
        {"plain text", 0},
        {"<a/>", 1},
        {"<a><b><c/></b></a>", 3},
        {"<a></a><b><c/></b>", 2},
        // Comments, CDATA and quoted values hide nothing and add nothing.
        {"<a><!-- <b><c> --><d/></a>", 2},
        {"<a><![CDATA[<b><c>]]><d><e/></d></a>", 3},
        {"<a x=\"<b><c>\"><d/></a>", 2},
        // Unknown nodes end at their first '>', quotes or not.
        {"<?x ><a><a><a></a></a></a>", 3},
        {"<!x \"<a><a><a>\" ><a><b/></a>", 4},
        // The parser stops at the first error, and so does the depth.
        {"<a><b></c><d><e/></d></a>", 2},
        {"<a x=\"1\" x=\"2\"><b/></a>", 1},
        {"<a>&#x4g;<b/></a>", 1},
        {"<a x=y\"><b/></a>", 1},
        // In UTF-8 mode (byte order mark, or a declaration naming UTF-8 or no
        // encoding) a lead byte takes the bytes after it, '<' included: "<b"
        // above is text, and <c/> a child of <a>.
        {"\xef\xbb\xbf<a>x\xe0<b><c/></b></a>", 2},
        {"<?xml version=\"1.0\"?><a>x\xe0<b><c/></b></a>", 2},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>x\xe0<b><c/></b></a>", 3},
        {"<?xml version=\"1.0\" encoding=\"utf&#45;8\"?><a>x\xe0<b><c/></b></a>", 2},
        {"<a><?xml version=\"1.0\"?>\xe0<b/></a>", 2},
        // An unquoted encoding is an encoding all the same.
        {"<?xml encoding=iso ?><a>x\xe0<b><c/></b></a>", 3},
    };
    for (const auto& c : cases) {
        std::string padded = std::string(c.text) + std::string(3, '\0');
        TiXmlDocument parsed;
        parsed.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
        EXPECT_EQ(treeDepth(&parsed), c.depth) << c.text;
        EXPECT_EQ(xmlNestingDepth(c.text, 1000), c.depth) << c.text;
    }
}

TEST(XmlNesting, TheLimitIsTheDeepestDepthAccepted)
{
    std::string at = repeated("<a>", kMaxXmlNestingDepth - 1) + "<a/>" + repeated("</a>", kMaxXmlNestingDepth - 1);
    std::string past = "<a>" + at + "</a>";
    EXPECT_EQ(xmlNestingDepth(at.c_str()), kMaxXmlNestingDepth);
    EXPECT_EQ(xmlNestingDepth(past.c_str()), -1);

    SimpleString atText(at.c_str());
    XmlDocument accepted(&atText);
    XmlElement top;
    EXPECT_TRUE(accepted.load(top));

    SimpleString pastText(past.c_str());
    XmlDocument refused(&pastText);
    EXPECT_FALSE(refused.load(top));
    ASSERT_NE(refused.doc, nullptr);
    EXPECT_EQ(refused.doc->ErrorId(), TiXmlBase::TIXML_ERROR_PARSING_ELEMENT);
}

TEST(XmlNesting, DeepDocumentsAreRefusedByEveryLoader)
{
    const int levels = 40000;
    const std::string plain = repeated("<a>", levels);
    const std::string texts[] = {plain, processingInstructionBypass(levels), declarationBypass(levels)};
    std::string dir = makeTempDir("deepxml");
    for (const std::string& text : texts) {
        EXPECT_EQ(xmlNestingDepth(text.c_str()), -1);

        SimpleString source(text.c_str());
        XmlDocument document(&source);
        XmlElement top;
        EXPECT_FALSE(document.load(top));

        EXPECT_EQ(ArchiveTable::parse(text, 0, 0), nullptr);

        // The preference store keeps what it had.
        std::string path = dir + "/preferences.xml";
        PreferenceStore store;
        store.set("General", "kept", "yes");
        ASSERT_TRUE(writeFileBytes(path, "<QuillmontPreferences >" + text));
        EXPECT_FALSE(store.load(SimpleString(path.c_str())));
        SimpleString value;
        EXPECT_TRUE(store.get("General", "kept", value, nullptr));
    }
}

TEST(XmlNesting, ArchiveTablesNestedBehindUnknownNodesAreNotArchives)
{
    // The nesting spread over lines, as the table reader wants them: 600 lines
    // of 100 levels, and the 100 lines of 600 of the archive that was found.
    const struct {
        int lines, levelsPerLine;
    } layouts[] = {{600, 100}, {100, 600}};
    for (const auto& layout : layouts) {
        std::string root = makeTempDir("deeparchive");
        std::string table = "<FileSystem>\n<?x >\n";
        for (int i = 0; i < layout.lines; ++i)
            table += repeated("<a>", layout.levelsPerLine) + "\n";
        table += "?>\n</FileSystem>\nDATA";
        ASSERT_TRUE(writeFileBytes(root + "/Lib.db", table));
        ArchiveLookupResult found;
        std::vector<std::string> names;
        EXPECT_EQ(archiveLookup((root + "/Lib").c_str(), found, &names, false), 0) << layout.levelsPerLine;
        EXPECT_TRUE(names.empty());
    }
}
