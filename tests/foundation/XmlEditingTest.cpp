#include "FileOperations.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <string>

using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;

TEST(XmlEditing, EditsAParsedDocumentAndSavesItOneElementPerLine)
{
    SimpleString text("<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>"
                      "<ROOT><A k=\"1\"/><B/><A k=\"2\"/><C/></ROOT>");
    XmlDocument document(&text);
    XmlElement top;
    ASSERT_TRUE(document.load(top));
    XmlElement root;
    ASSERT_TRUE(top.nextChild(root));

    EXPECT_EQ(root.removeChildren("A"), 2);
    XmlElement b;
    ASSERT_TRUE(root.nextChild(b));
    EXPECT_STREQ(b.name.text(), "B");
    EXPECT_TRUE(b.setAttribute("v", "x \"&<\xe9"));
    EXPECT_TRUE(b.setAttribute("v", "y \"&<\xe9"));  // replaces
    XmlElement added;
    ASSERT_TRUE(root.appendChild("D", added));
    EXPECT_TRUE(added.setAttribute("n", "1"));
    XmlElement c;
    c.node = nullptr;
    ASSERT_TRUE(b.nextChild(c) == false);  // B has no children
    XmlElement walk;
    while (root.nextChild(walk)) {
        if (walk.name.compare("C") == 0)
            break;
    }
    ASSERT_TRUE(root.removeChild(walk));
    EXPECT_EQ(walk.node, nullptr);
    XmlElement notAChild;
    notAChild.node = added.node;
    EXPECT_FALSE(b.removeChild(notAChild));

    const std::string folder = makeTempDir("xmledit");
    const std::string path = folder + "/out.xml";
    ASSERT_TRUE(document.saveParsed(path.c_str()));
    const std::string saved = readFileBytes(path);
    EXPECT_NE(saved.find("\n    <B v='y &quot;&amp;&lt;\xe9' />\n    <D n=\"1\" />\n"), std::string::npos)
        << saved;
    EXPECT_EQ(runCommand("xmllint --noout '" + path + "'"), 0);

    // A failed save leaves the file as it was.
    EXPECT_FALSE(document.saveParsed((folder + "/missing/out.xml").c_str()));
    EXPECT_EQ(readFileBytes(path), saved);
}

TEST(FileReplacement, ReplacesOnlyWhenEverythingWasWritten)
{
    const std::string folder = makeTempDir("replace");
    const std::string path = folder + "/file.txt";
    brastel::test::writeFileBytes(path, "old");
    SimpleString temp(nullptr, SimpleString::zeroed);
    std::FILE* out = beginFileReplacement(path.c_str(), temp);
    ASSERT_NE(out, nullptr);
    std::fputs("new", out);
    EXPECT_EQ(finishFileReplacement(out, temp, path.c_str(), 0), 0);  // abandoned
    EXPECT_EQ(readFileBytes(path), "old");
    EXPECT_NE(runCommand("test -e '" + std::string(temp.text()) + "'"), 0);

    out = beginFileReplacement(path.c_str(), temp);
    ASSERT_NE(out, nullptr);
    std::fputs("new", out);
    EXPECT_EQ(finishFileReplacement(out, temp, path.c_str(), 1), 1);
    EXPECT_EQ(readFileBytes(path), "new");
    EXPECT_EQ(beginFileReplacement((folder + "/no/such/file").c_str(), temp), nullptr);
}
