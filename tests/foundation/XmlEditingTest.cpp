#include "FileOperations.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Lookups by name start after the attribute the last one found: in any
// order, again, missing, after an attribute was added, and on a handle moved
// to another element or to a document parsed afresh, each finds what a
// search from the first would.
TEST(XmlEditing, LookupsByNameFindTheirAttributeInAnyOrder)
{
    // More attributes than the element needs to be looked up by name.
    constexpr int kCount = 100;
    std::string elements = "<ROOT>";
    for (int e = 0; e < 2; ++e) {
        elements += e == 0 ? "<A" : "<B";
        for (int i = 0; i < kCount; ++i)
            elements += " k" + std::to_string(i) + "=\"" + std::to_string(100 * e + i) + "\"";
        elements += "/>";
    }
    elements += "</ROOT>";
    SimpleString text(elements.c_str());
    XmlDocument document(&text);
    XmlElement top, root, element;
    ASSERT_TRUE(document.load(top));
    ASSERT_TRUE(top.nextChild(root));
    ASSERT_TRUE(root.nextChild(element));

    // In order, backwards, by a stride that wraps around, the same name
    // twice, a name that is not there between them.
    std::vector<int> order;
    for (int i = 0; i < kCount; ++i)
        order.push_back(i);
    for (int i = kCount - 1; i >= 0; --i)
        order.push_back(i);
    for (int i = 0; i < kCount; ++i)
        order.push_back((7 * i + 3) % kCount);
    for (int i : {5, 5, -1, 5, 99, -1, 0, 0, 98})
        order.push_back(i);
    const auto check = [&](int base) {
        for (int i : order) {
            const std::string name = i < 0 ? "missing" : "k" + std::to_string(i);
            int value = -7;
            const int fallback = -3;
            EXPECT_EQ(element.getIntAttribute(name.c_str(), value, &fallback), i >= 0) << name;
            EXPECT_EQ(value, i >= 0 ? base + i : fallback) << name;
        }
    };
    check(0);

    // An attribute added after the hint was taken, found from there.
    int k20 = 0;
    ASSERT_TRUE(element.getIntAttribute("k20", k20));
    ASSERT_TRUE(element.setAttribute("late", "77"));
    EXPECT_EQ(element.intAttribute("late", -1), 77);
    EXPECT_EQ(element.intAttribute("k0", -1), 0);
    EXPECT_EQ(element.intAttribute("missing", -1), -1);
    EXPECT_EQ(element.intAttribute("late", -1), 77);
    ASSERT_TRUE(element.setAttribute("later", "78"));
    EXPECT_EQ(element.intAttribute("later", -1), 78);

    // The same handle moved to the next element.
    ASSERT_TRUE(root.nextChild(element));
    check(100);
    EXPECT_EQ(element.intAttribute("late", -1), -1);

    // The document parsed afresh under the handles: a hint into the freed
    // nodes is not followed.
    EXPECT_EQ(element.intAttribute("missing", -1), -1);
    EXPECT_EQ(element.intAttribute("k30", -1), 130);
    SimpleString other("<ROOT><A k30=\"5\" k31=\"6\"/></ROOT>");
    XmlDocument again(&other);
    ASSERT_TRUE(document.close());
    ASSERT_TRUE(again.load(top));
    root.node = nullptr;
    ASSERT_TRUE(top.nextChild(root));
    element.node = nullptr;
    ASSERT_TRUE(root.nextChild(element));
    EXPECT_EQ(element.intAttribute("k31", -1), 6);
    EXPECT_EQ(element.intAttribute("k30", -1), 5);
    EXPECT_EQ(element.intAttribute("k29", -1), -1);
}
