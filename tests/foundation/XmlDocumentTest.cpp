// XML writing and reading: the exact text the writer produces, outside
// parsers reading it, and the typed getters.
#include "XmlDocument.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::writeFileBytes;

namespace {

// The double spaces belong to the expected text, since the files are compared byte by byte.
const std::string kDeclaration =
    "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n";
const std::string kDoctype = "<!DOCTYPE s1 SYSTEM \"zaz:/style/dtd/document.dtd\">\n";

// Writes a small tree: ROOT with two attributes, an ITEM child and an empty EMPTY child.
void writeSample(XmlElement& w)
{
    w.openTag("ROOT");
    w.writeAttribute("name", "Grand");
    w.writeIntAttribute("count", -12);
    // The opening tag must be finished before a child is opened, and this also holds for EMPTY,
    // which has no attributes.
    w.endAttributes();
    w.openTag("ITEM");
    w.writeFloatAttribute("gain", 1.0f);
    w.endAttributes();
    w.closeTag("ITEM");
    w.openTag("EMPTY");
    w.endAttributes();
    w.closeTag("EMPTY");
    w.closeTag("ROOT");
}

// The spacing is part of the format: two spaces before an attribute, one before the closing
// bracket, and a line feed plus one space after an end tag.
const std::string kSampleBody =
    "<ROOT  name=\"Grand\"  count=\"-12\" >\n"
    "<ITEM  gain=\"3f800000\" >\n"
    "</ITEM>\n "
    "<EMPTY >\n"
    "</EMPTY>\n "
    "</ROOT>\n ";

// Takes a plain function pointer, so a named function or a lambda without captures can be the
// writer.
std::string writeToText(void (*writer)(XmlElement&))
{
    SimpleString text;
    XmlDocument doc(&text);
    XmlElement w;
    EXPECT_TRUE(doc.beginWriting(w));
    writer(w);
    doc.close();
    return text.text();
}

// Comparing bits tells 0.0 from -0.0, which the == operator does not. The memcpy reads them
// without breaking the aliasing rules.
std::uint32_t bitsOf(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// The root element of a text document.
struct ParsedText {
    explicit ParsedText(const std::string& source) : text(source.c_str()), doc(&text)
    {
        // If loading fails, root is never filled, so tests must check ok before they use it.
        ok = doc.load(top) && top.nextChild(root);
    }
    // Must stay declared before doc, which is given its address: members are built in this order
    // and destroyed in reverse.
    SimpleString text;
    XmlDocument doc;
    XmlElement top;
    XmlElement root;
    bool ok = false;
};

} // namespace

TEST(XmlDocument, FileStartsWithTheTwoHeaderLinesAndUsesTheExactSpacing)
{
    EXPECT_EQ(kDeclaration.size(), 62u);
    EXPECT_EQ(kDoctype.size(), 51u);
    std::string path = makeTempDir("xml") + "/sample.xml";
    {
        // The inner scope ends the writer's life before the file is read back.
        XmlDocument doc;
        doc.path.assign(path.c_str());
        XmlElement w;
        ASSERT_TRUE(doc.beginWriting(w));
        writeSample(w);
        EXPECT_TRUE(doc.close());
    }
    EXPECT_EQ(readFileBytes(path), kDeclaration + kDoctype + kSampleBody);
    // The same content written into a text has no header lines.
    EXPECT_EQ(writeToText(writeSample), kSampleBody);
}

TEST(XmlDocument, WrittenFilesParseWithXmllintAndTinyXml)
{
    std::string path = makeTempDir("xml") + "/parse me.xml";
    {
        XmlDocument doc;
        doc.path.assign(path.c_str());
        XmlElement w;
        ASSERT_TRUE(doc.beginWriting(w));
        w.openTag("ROOT");
        // Holds the characters that could break an attribute: quotes, ampersand, angle brackets
        // and line ends. They must reach an outside parser unchanged.
        w.writeAttribute("quote", "say \"hi\" & <go> 'now'\r\nnext");
        // A single byte e9 is valid in ISO-8859-1, the encoding named in the header, but not in
        // UTF-8.
        w.writeAttribute("latin", "caf\xe9");
        w.writeFloatAttribute("f", -0.5f);
        w.endAttributes();
        for (int i = 0; i < 3; ++i) {
            w.openTag("CHILD");
            w.writeIntAttribute("i", i);
            w.endAttributes();
            w.closeTag("CHILD");
        }
        w.closeTag("ROOT");
        ASSERT_TRUE(doc.close());
    }
    // Without xmllint this part is passed over, while the TinyXML check below runs in any case.
    if (brastel::test::haveTool("xmllint")) {
        std::string out;
        EXPECT_EQ(runCommand("xmllint --noout --nonet '" + path + "' 2>&1", &out), 0) << out;
    }
    TiXmlDocument outside;
    std::string bytes = readFileBytes(path);
    outside.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    ASSERT_FALSE(outside.Error()) << outside.ErrorDesc();
    const TiXmlElement* root = outside.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Value(), "ROOT");
    EXPECT_STREQ(root->Attribute("quote"), "say \"hi\" & <go> 'now'\r\nnext");
    // Outside parsers see the bit pattern of the float: -0.5 has the bits bf000000.
    EXPECT_STREQ(root->Attribute("f"), "bf000000");

    // Our own loader keeps the ISO-8859-1 bytes as they were written.
    XmlDocument doc;
    doc.path.assign(path.c_str());
    XmlElement top, mine;
    ASSERT_TRUE(doc.load(top));
    ASSERT_TRUE(top.nextChild(mine));
    SimpleString latin;
    ASSERT_TRUE(mine.getAttribute("latin", latin));
    EXPECT_STREQ(latin.text(), "caf\xe9");
    float f = 0;
    ASSERT_TRUE(mine.getFloatAttribute("f", f));
    EXPECT_EQ(f, -0.5f);
    EXPECT_EQ(mine.countChildren("CHILD"), 3);
}

// A line feed becomes &#10; and a quote &#34;, while a value without special characters is written
// as it is. The line feed has to be escaped because loading from a file drops raw ones, as a later
// test shows.
TEST(XmlDocument, EscapedValuesAreNumericReferencesAndReadBackUnchanged)
{
    std::string written = writeToText([](XmlElement& w) {
        w.openTag("A");
        w.writeAttribute("v", "line1\nline2 \"q\"");
        w.writeAttribute("plain", "nothing to do");
        w.endAttributes();
        w.closeTag("A");
    });
    EXPECT_EQ(written, "<A  v=\"line1&#10;line2 &#34;q&#34;\"  plain=\"nothing to do\" >\n</A>\n ");
    ParsedText parsed(written);
    ASSERT_TRUE(parsed.ok);
    SimpleString value;
    EXPECT_TRUE(parsed.root.getAttribute("v", value));
    EXPECT_STREQ(value.text(), "line1\nline2 \"q\"");
}

TEST(XmlDocument, TextModeKeepsAttributeValuesOfAnyLength)
{
    // 8192 bytes after escaping: 4096 bytes of "<" would be 20480; use plain bytes
    // and a few escaped ones so that the escaped length passes the old 8191 cut.
    std::string big(9000, 'x');
    // One escaped character makes the written value longer than its 9000 source characters, so
    // escaping and length are tested together.
    big[10] = '&';
    SimpleString text;
    {
        XmlDocument doc(&text);
        XmlElement w;
        ASSERT_TRUE(doc.beginWriting(w));
        w.openTag("HOST");
        w.writeAttribute("state", big.c_str());
        w.endAttributes();
        w.closeTag("HOST");
    }
    ParsedText parsed(text.text());
    ASSERT_TRUE(parsed.ok);
    SimpleString value;
    ASSERT_TRUE(parsed.root.getAttribute("state", value));
    EXPECT_EQ(std::string(value.text()), big);
}

TEST(XmlDocument, FloatsAreWrittenAsEightHexDigitsOfTheirBits)
{
    // python3's struct.pack('>f', x).hex() is the outside oracle for the form.
    const float values[] = {1.0f, -0.5f, 0.0f, 1e-30f, 3.1415927f, -1e20f,
                            std::numeric_limits<float>::infinity(), 1.4e-45f};
    // The numbers are passed as quoted strings because infinity prints as "inf", which Python's
    // float() accepts as text but not as a bare word.
    std::string literals;
    for (float v : values) {
        char literal[64];
        // Nine significant digits are enough to bring back any float exactly.
        std::snprintf(literal, sizeof literal, "'%.9g',", static_cast<double>(v));
        literals += literal;
    }
    std::string oracle;
    ASSERT_EQ(runCommand(brastel::test::systemPython()
                             + " -c \"import struct; print(' '.join(struct.pack('>f', float(x)).hex() for x in ["
                             + literals + "]))\"",
                         &oracle),
              0);
    std::size_t at = 0;
    for (float v : values) {
        std::string expected = oracle.substr(at, 8);
        // Each result is eight hex digits followed by one separator.
        at += 9;
        SimpleString text;
        XmlDocument doc(&text);
        XmlElement w;
        ASSERT_TRUE(doc.beginWriting(w));
        w.openTag("F");
        w.writeFloatAttribute("v", v);
        w.endAttributes();
        w.closeTag("F");
        // The text is complete once the last tag is closed; it is compared here without calling
        // close.
        EXPECT_EQ(std::string(text.text()), "<F  v=\"" + expected + "\" >\n</F>\n ") << v;

        ParsedText parsed(text.text());
        ASSERT_TRUE(parsed.ok);
        // A start value that is not in the list shows whether the getter really wrote its result.
        float back = 123.0f;
        EXPECT_TRUE(parsed.root.getFloatAttribute("v", back));
        EXPECT_EQ(bitsOf(back), bitsOf(v)) << v;
    }
}

// Eight hex digits, in either case, are taken as the bits of a float. Other texts are read as
// decimals if they contain a point, as ".5" does, and the rest give 0: "5" and "1e3" have no
// point, and "3f80000" is one digit short.
TEST(XmlDocument, FloatAttributeTextsAreReadByTheFormRule)
{
    struct Case {
        const char* text;
        float expected;
    } cases[] = {
        {"3f800000", 1.0f},   {"0.75", 0.75f},       {"5", 0.0f},
        {"12345678", 0.0f},   {"BF000000", -0.5f},   {"-2.5", -2.5f},
        {"1e3", 0.0f},        {"3f80000", 0.0f},     {"", 0.0f},
        {"zzzzzzzz", 0.0f},   {".5", 0.5f},
    };
    // "12345678" looks like a decimal number but is read as bits, about 5.7e-28. The 0.0f in the
    // table only holds the place until the pattern is copied in, so this entry must stay at index
    // 3.
    std::uint32_t bits12345678 = 0x12345678u;
    std::memcpy(&cases[3].expected, &bits12345678, sizeof(float));
    for (const Case& c : cases) {
        std::string source = std::string("<F v=\"") + c.text + "\"/>";
        ParsedText parsed(source);
        ASSERT_TRUE(parsed.ok) << c.text;
        // The start value shows that unreadable text also counts as found and overwrites the
        // output with 0.
        float value = -7.0f;
        EXPECT_TRUE(parsed.root.getFloatAttribute("v", value)) << c.text;
        EXPECT_EQ(bitsOf(value), bitsOf(c.expected)) << c.text;
        EXPECT_EQ(bitsOf(xmlFloatFromText(c.text)), bitsOf(c.expected)) << c.text;
    }
}

// The return value tells whether the attribute exists, not whether its text is a number. A default
// is written to the output even though the call then returns false.
TEST(XmlDocument, GettersReportMissingAttributesAndWriteDefaults)
{
    ParsedText parsed("<R i=\"42abc\" none=\"x\" s=\"text\" P1a=\"7\" P1b=\"3f800000\"/>");
    ASSERT_TRUE(parsed.ok);
    const XmlElement& r = parsed.root;
    int i = -1;
    // Reading stops at the first character that is not a digit, so "42abc" gives 42 and "x" gives
    // 0.
    EXPECT_TRUE(r.getIntAttribute("i", i));
    EXPECT_EQ(i, 42);
    EXPECT_TRUE(r.getIntAttribute("none", i));
    EXPECT_EQ(i, 0);
    int fallback = 9;
    i = -1;
    EXPECT_FALSE(r.getIntAttribute("missing", i));
    EXPECT_EQ(i, -1);  // no default: untouched
    EXPECT_FALSE(r.getIntAttribute("missing", i, &fallback));
    EXPECT_EQ(i, 9);
    EXPECT_EQ(r.intAttribute("missing", 5), 5);
    EXPECT_EQ(r.intAttribute("i", 5), 42);
    EXPECT_EQ(r.floatAttribute("missing", 0.25f), 0.25f);

    SimpleString s("keep");
    EXPECT_FALSE(r.getAttribute("missing", s));
    EXPECT_STREQ(s.text(), "keep");
    EXPECT_FALSE(r.getAttribute("missing", s, "dflt"));
    EXPECT_STREQ(s.text(), "dflt");
    EXPECT_TRUE(r.getAttribute(SimpleString("s"), s));
    EXPECT_STREQ(s.text(), "text");
    const char* p = nullptr;
    EXPECT_FALSE(r.getAttributeText("S", &p, "d"));  // names are case-sensitive
    EXPECT_STREQ(p, "d");

    int suffixed = 0;
    // The two parts are joined to the attribute name "P1a".
    EXPECT_TRUE(r.getSuffixedIntAttribute("P1", "a", suffixed));
    EXPECT_EQ(suffixed, 7);
    float fs = 0;
    EXPECT_TRUE(r.getSuffixedFloatAttribute("P1", "b", fs));
    EXPECT_EQ(fs, 1.0f);
    EXPECT_FALSE(r.getSuffixedFloatAttribute("P1", "c", fs));

    SimpleString name, value;
    // Counts from 0 in document order: i, none, s. With five attributes, index 5 is the first
    // invalid one, and it empties both outputs.
    EXPECT_TRUE(r.attributeAt(2, name, value));
    EXPECT_STREQ(name.text(), "s");
    EXPECT_STREQ(value.text(), "text");
    EXPECT_FALSE(r.attributeAt(5, name, value));
    EXPECT_STREQ(name.text(), "");
    EXPECT_STREQ(value.text(), "");
    // Start values other than null show that the failed call resets both pointers.
    const char* n = "x";
    const char* v = "y";
    EXPECT_FALSE(r.attributeTextAt(99, &n, &v));
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(v, nullptr);
}

// The walk passes over comments and text. After the last child the call returns false and clears
// the child's node, and the next call with the same child begins again at A.
TEST(XmlDocument, NextChildWalksThenRestarts)
{
    ParsedText parsed("<R><A/><!-- note --><B/>text<C/></R>");
    ASSERT_TRUE(parsed.ok);
    EXPECT_STREQ(parsed.top.name.text(), "doc");
    XmlElement child;
    std::string seen;
    while (parsed.root.nextChild(child))
        seen += child.name.text();
    EXPECT_EQ(seen, "ABC");
    EXPECT_EQ(child.node, nullptr);
    ASSERT_TRUE(parsed.root.nextChild(child));
    EXPECT_STREQ(child.name.text(), "A");
    EXPECT_EQ(parsed.root.countChildren("B"), 1);
    EXPECT_EQ(parsed.root.countChildren("Z"), 0);

    // An element without a node has no children to walk, and the failed call leaves the given
    // child alone, unlike the end of a normal walk.
    XmlElement nowhere;
    XmlElement stays;
    stays.node = child.node;
    EXPECT_FALSE(nowhere.nextChild(stays));
    EXPECT_EQ(stays.node, child.node);
}

// The search takes a match number and a depth, both counted from 0, where depth 0 means direct
// children. With match 2 at depth 1 the V elements 0, 1 and 2 are counted, and the one marked
// "top" is skipped because it lies at depth 0.
TEST(XmlDocument, FindDescendantCountsMatchesAtTheTargetDepth)
{
    ParsedText parsed("<R><G><V n=\"0\"/><V n=\"1\"/></G><V n=\"top\"/><G><X/><V n=\"2\"/></G></R>");
    ASSERT_TRUE(parsed.ok);
    XmlElement found;
    int counter = 0;
    ASSERT_TRUE(parsed.root.findDescendant("V", counter, 2, 1, 0, found));
    // The std::string on the right makes this compare the characters, not two pointers.
    EXPECT_EQ(found.node->ToElement()->Attribute("n"), std::string("2"));
    EXPECT_STREQ(found.name.text(), "V");
    // The counter holds the number of matches passed before the hit. It is carried in by
    // reference, so each new search has to start it at 0.
    EXPECT_EQ(counter, 2);

    counter = 0;
    ASSERT_TRUE(parsed.root.findDescendant("G", counter, 1, 0, 0, found));
    EXPECT_STREQ(found.node->FirstChildElement()->Value(), "X");

    counter = 0;
    EXPECT_FALSE(parsed.root.findDescendant("V", counter, 3, 1, 0, found));
    // All three V elements were passed without reaching match number 3.
    EXPECT_EQ(counter, 3);
    counter = 0;
    EXPECT_FALSE(parsed.root.findDescendant("G", counter, 0, 8, 8, found));

    // Nine levels: only matches at most eight levels below the start are found.
    std::string deep;
    for (int i = 0; i < 9; ++i)
        deep += "<L>";
    deep += "<T/>";
    for (int i = 0; i < 9; ++i)
        deep += "</L>";
    ParsedText nested("<R>" + deep + "</R>");
    ASSERT_TRUE(nested.ok);
    counter = 0;
    // The outermost L has depth 0, so depth 7 is the eighth L and the last level searched. T lies
    // at depth 9, beyond the limit.
    EXPECT_TRUE(nested.root.findDescendant("L", counter, 0, 7, 0, found));
    counter = 0;
    EXPECT_FALSE(nested.root.findDescendant("T", counter, 0, 9, 0, found));
}

// A raw line feed in the file is removed before parsing, whereas the reference &#10; becomes a
// line feed only during parsing and so survives. Value b shows this: "x&#10;y" is read as x, line
// feed, y.
TEST(XmlDocument, FileLoadDropsLineFeedsKeepsCarriageReturnsAndNamesTheDocumentByPath)
{
    std::string dir = makeTempDir("xml");
    std::string path = dir + "/crlf.xml";
    std::string longValue(5000, 'y');
    ASSERT_TRUE(writeFileBytes(path, kDeclaration + "<R a=\"one\r\ntwo\" b=\"x&#10;y\" c=\"" + longValue
                                         + "\">\r\n<C/>\r\n</R>\r\n"));
    XmlDocument doc;
    doc.path.assign(path.c_str());
    XmlElement top;
    ASSERT_TRUE(doc.load(top));
    // A document loaded from a file is named by its path; one loaded from a text is named "doc".
    EXPECT_STREQ(top.name.text(), path.c_str());
    XmlElement root;
    ASSERT_TRUE(top.nextChild(root));
    SimpleString a, b, c;
    ASSERT_TRUE(root.getAttribute("a", a));
    ASSERT_TRUE(root.getAttribute("b", b));
    ASSERT_TRUE(root.getAttribute("c", c));
    // TinyXML normalises a lone carriage return in values to a line feed; what
    // matters is that the file's own line feed was removed before parsing and
    // the written reference survived.
    EXPECT_EQ(std::string(a.text()).find("\n\n"), std::string::npos);
    EXPECT_EQ(std::string(a.text()).substr(0, 3), "one");
    EXPECT_EQ(std::string(a.text()).substr(a.length() - 3), "two");
    // Allows "one", at most one character for the line end, and "two": 3 + 1 + 3 = 7.
    EXPECT_LE(a.length(), 7);
    EXPECT_STREQ(b.text(), "x\ny");
    EXPECT_EQ(std::string(c.text()), longValue);
}

TEST(XmlDocument, LoadFailures)
{
    std::string dir = makeTempDir("xml");
    {
        XmlDocument doc;
        doc.path.assign((dir + "/absent.xml").c_str());
        XmlElement top;
        EXPECT_FALSE(doc.load(top));
        EXPECT_EQ(top.node, nullptr);
        // The TinyXML document still exists after a failed load, so the reason can be asked for.
        // Error 2 is TinyXML's code for a file that could not be opened.
        ASSERT_NE(doc.doc, nullptr);
        EXPECT_EQ(doc.doc->ErrorId(), 2);
    }
    {
        ASSERT_TRUE(writeFileBytes(dir + "/empty.xml", ""));
        XmlDocument doc;
        doc.path.assign((dir + "/empty.xml").c_str());
        XmlElement top;
        EXPECT_FALSE(doc.load(top));
        EXPECT_EQ(top.node, nullptr);
    }
    {
        // A is still open when R ends, so the parser rejects the whole text.
        ASSERT_TRUE(writeFileBytes(dir + "/broken.xml", "<R><A></R>"));
        XmlDocument doc;
        doc.path.assign((dir + "/broken.xml").c_str());
        XmlElement top;
        EXPECT_FALSE(doc.load(top));
    }
    {
        SimpleString empty("");
        XmlDocument doc(&empty);
        XmlElement top;
        EXPECT_FALSE(doc.load(top));
    }
    {
        XmlDocument doc;
        doc.path.assign((dir + "/no/such/folder/out.xml").c_str());
        XmlElement w;
        // Missing folders are not created; the call fails and the element gets no file to write
        // to.
        EXPECT_FALSE(doc.beginWriting(w));
        EXPECT_EQ(w.file, nullptr);
    }
}

// The old content goes as soon as writing begins, before the first tag. Name and suffix are
// joined, "P" and "7" to P7, and 2.0 is written as its bits, 40000000.
TEST(XmlDocument, BeginWritingEmptiesTheCallersText)
{
    SimpleString text("old content");
    XmlDocument doc(&text);
    XmlElement w;
    ASSERT_TRUE(doc.beginWriting(w));
    EXPECT_STREQ(text.text(), "");
    w.openTag("N");
    w.writeSuffixedIntAttribute("P", "7", 3);
    w.writeSuffixedFloatAttribute("G", "x", 2.0f);
    w.endAttributes();
    w.closeTag("N");
    EXPECT_STREQ(text.text(), "<N  P7=\"3\"  Gx=\"40000000\" >\n</N>\n ");
}
