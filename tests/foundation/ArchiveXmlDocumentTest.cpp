/*
 * Loads XML from archives and loose files through two document classes, and writes one document
 * back out. Each test makes its own temporary folder and fills it before opening anything. An
 * archive stored as Lib.db is addressed as if it were a folder, so its entry a.xml is reached at
 * Lib/a.xml. After a load, the tests look both at the handle that was filled in and at the TinyXML
 * tree behind the public doc pointer.
 */
#include "ArchiveXmlDocument.h"
#include "FileReader.h"
#include "XmlDocument.h"

#include "ArchiveFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

using namespace brastel::test;
using namespace archivetest;

namespace {

// A missing document, root or attribute gives an empty string, so a failed parse shows up as a
// failed comparison instead of a null dereference.
std::string firstElementAttribute(XmlDocument& doc, const char* attribute)
{
    const TiXmlElement* root = doc.doc ? doc.doc->RootElement() : nullptr;
    const char* value = root ? root->Attribute(attribute) : nullptr;
    return value ? value : "";
}

} // namespace

TEST(ArchiveXmlDocument, LoadsEntriesOfArchivesOnly)
{
    std::string root = makeTempDir("axml");
    ASSERT_TRUE(writeArchiveFromJson(root + "/Lib.db",
                                     R"({"a.xml": "<patch name=\"inside\" />", "b.xml": "<other/>", "empty.xml": ""})"));
    ArchiveXmlDocument doc{SimpleString((root + "/Lib/a.xml").c_str())};
    XmlElement handle;
    ASSERT_TRUE(doc.load(handle));
    EXPECT_STREQ(handle.name.text(), "doc");
    EXPECT_EQ(handle.node, doc.doc);
    EXPECT_EQ(firstElementAttribute(doc, "name"), "inside");

    ArchiveXmlDocument empty{SimpleString((root + "/Lib/empty.xml").c_str())};
    XmlElement untouched;
    EXPECT_FALSE(empty.load(untouched));
    EXPECT_EQ(untouched.node, nullptr);
    // The entry exists, so if a TinyXML document was made at all, its error must not be the one
    // for a file that could not be opened.
    EXPECT_TRUE(empty.doc == nullptr || empty.doc->ErrorId() != TiXmlBase::TIXML_ERROR_OPENING_FILE);
    ArchiveXmlDocument missing{SimpleString((root + "/Lib/none.xml").c_str())};
    EXPECT_FALSE(missing.load(untouched));
}

TEST(ArchiveXmlDocument, LineFeedsGoCarriageReturnsStayLongLinesJoin)
{
    std::string root = makeTempDir("axml2");
    std::string longValue(5000, 'v');
    ASSERT_TRUE(writeFileBytes(root + "/w.xml", "<r a=\"1\"\r\n b=\"" + longValue + "\">\r\n<c/>\r\n</r>\r\n"));
    ArchiveXmlDocument doc{SimpleString((root + "/w.xml").c_str())};
    XmlElement handle;
    ASSERT_TRUE(doc.load(handle));
    EXPECT_EQ(firstElementAttribute(doc, "b"), longValue);
    SimpleString text;
    bool opened = false;
    ASSERT_TRUE(readXmlSourceThroughFileReader((root + "/w.xml").c_str(), text, &opened));
    EXPECT_TRUE(opened);
    // Only the line feed of each CR LF pair is dropped: ">\r\n<c/>" comes back as ">\r<c/>". The
    // 5000-character value must arrive unbroken.
    EXPECT_EQ(std::string(text.text()), "<r a=\"1\"\r b=\"" + longValue + "\">\r<c/>\r</r>\r");
    ASSERT_TRUE(writeFileBytes(root + "/bad.xml", "<r>"));
    ArchiveXmlDocument bad{SimpleString((root + "/bad.xml").c_str())};
    EXPECT_FALSE(bad.load(handle));
}

TEST(ArchiveXmlDocument, FileModeDocumentsReadThroughTheFileReader)
{
    std::string root = makeTempDir("xmlfile");
    ASSERT_TRUE(writeArchiveFromJson(root + "/Lib.db", R"({"p.xml": "<preset v=\"7\" />"})"));
    // The link points at a path inside the archive, so loading link.xml needs both steps:
    // following the link, then finding the entry.
    ASSERT_EQ(makeLinkFile((root + "/link.xml").c_str(), (root + "/Lib/p.xml").c_str(), 0), 1);
    for (const std::string& path : {root + "/Lib/p.xml", root + "/link.xml"}) {
        XmlDocument doc;
        doc.path.assign(path.c_str());
        XmlElement handle;
        ASSERT_TRUE(doc.load(handle)) << path;
        EXPECT_EQ(firstElementAttribute(doc, "v"), "7");
        // A plain XmlDocument names the handle after the path as given, even for a link, while
        // ArchiveXmlDocument uses "doc".
        EXPECT_STREQ(handle.name.text(), path.c_str());
    }
    XmlDocument missing;
    missing.path.assign((root + "/none.xml").c_str());
    XmlElement handle;
    EXPECT_FALSE(missing.load(handle));
    // A failed open still leaves a document behind, which is where the caller reads the error
    // code.
    ASSERT_NE(missing.doc, nullptr);
    EXPECT_EQ(missing.doc->ErrorId(), TiXmlBase::TIXML_ERROR_OPENING_FILE);
}

TEST(ArchiveXmlDocument, WritesToItsOwnPath)
{
    std::string root = makeTempDir("axmlw");
    ArchiveXmlDocument doc{SimpleString((root + "/out.xml").c_str())};
    XmlElement writer;
    ASSERT_TRUE(doc.beginWriting(writer));
    writer.openTag("root");
    // The bare ampersand must be escaped in the file, or xmllint would reject it; parsing the text
    // again must give a&b back.
    writer.writeAttribute("k", "a&b");
    writer.endAttributes();
    writer.closeTag("root");
    ASSERT_TRUE(doc.close());
    std::string out;
    ASSERT_EQ(runCommand("xmllint --noout '" + root + "/out.xml' 2>&1", &out), 0) << out;
    TiXmlDocument check;
    std::string text = readFileBytes(root + "/out.xml");
    check.Parse(text.c_str());
    ASSERT_FALSE(check.Error());
    EXPECT_STREQ(check.RootElement()->Attribute("k"), "a&b");
}
