// Storing the custom controls: the "CustomData2" element, the routing
// attributes beside their targets, scenes and page titles, the reading rules
// of load-flag bits 28 and 29, control-set files and the conversion of the
// earlier layout. Written documents are checked by xmllint and python3.
#include "ControlSetEngine.h"

#include "IntArray.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::writeFileBytes;

namespace {

// Both custom control bits, 28 and 29, without kLoadValues: controls of page 8 and of the other
// pages are read, but no parameter values.
constexpr uint32_t kBoth = kLoadCustomControls | kLoadMidiLearns;

// Does nothing when called; being attached is what counts. With an observer set, a patch write
// puts page-8 controls out in full instead of blanking them.
struct Observer : SerializationObserver {
    void attributeWritten(XmlElement&, const char*, int) override {}
    void attributeRead(XmlElement&, const char*, int) override {}
};

// Works directly on the engine's own control and clears it completely first, so nothing is left
// from earlier use. Position and layer are derived from the index, which lets a test tell where a
// control came from: control 3 has x 13, y 23 and layer 3.
CustomControl& makeControl(ControlSetEngine& e, int i, int kind, int page, const char* label)
{
    CustomControl& c = *e.control(i);
    c.clear(1, 1);
    c.kind = kind;
    c.page = page;
    c.label.assign(label);
    c.x = 10 + i;
    c.y = 20 + i;
    c.layer = i;
    return c;
}

// Routes control i to the target through these points.
void route(ControlSetEngine& e, int i, int target, std::vector<CurvePoint> points)
{
    CustomControlRouting r;
    // A new routing already holds the straight line from (0,0) to (1,1); without clearing, the
    // given points would be added to it. The routing is added with force, so kinds that refuse
    // routings take it too.
    r.clear();
    r.target = target;
    for (const CurvePoint& p : points)
        r.addPoint(p.x, p.y);
    e.control(i)->addRouting(r, 1);
}

std::vector<CurvePoint> pointsOf(const CustomControlRouting* r)
{
    std::vector<CurvePoint> out;
    for (int p = 0; r != nullptr && p < r->pointCount(); ++p)
        out.push_back(*r->pointAt(p));
    return out;
}

// The fatal checks leave this helper only, not the test that called it. They come first because
// the loop indexes both lists by the size of one.
void expectPoints(const CustomControlRouting* r, std::vector<CurvePoint> expected)
{
    ASSERT_NE(r, nullptr);
    const std::vector<CurvePoint> got = pointsOf(r);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_FLOAT_EQ(got[i].x, expected[i].x) << "point " << i;
        EXPECT_FLOAT_EQ(got[i].y, expected[i].y) << "point " << i;
    }
}

std::string fileOf(const std::string& text, const std::string& name = "doc.xml")
{
    const std::string path = makeTempDir("ccxml") + "/" + name;
    // A fatal assertion cannot be used in a function that returns a value, so a failed write is
    // recorded and the path is returned all the same.
    EXPECT_TRUE(writeFileBytes(path, text));
    return path;
}

// xmllint accepts the document as well-formed.
void expectWellFormed(const std::string& text)
{
    const std::string path = fileOf(text);
    EXPECT_EQ(runCommand("xmllint --noout '" + path + "' 2>&1"), 0) << text.substr(0, 400);
}

// The expression is put in single quotes for the shell, so strings inside it need double quotes.
// Errors are thrown away and a missing node gives an empty string, so a test that must tell
// "absent" from "empty" has to count nodes instead.
std::string xpath(const std::string& text, const std::string& expression)
{
    const std::string path = fileOf(text);
    std::string out;
    runCommand("xmllint --nonet --xpath '" + expression + "' '" + path + "' 2>/dev/null", &out);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Every "_Cstm" float attribute decoded by python3's struct from its eight
// hexadecimal digits: name -> value.
std::map<std::string, float> decodedRoutingFloats(const std::string& text)
{
    const std::string path = fileOf(text);
    // The script insists on eight lower-case hexadecimal digits and unpacks them as a big-endian
    // float, so 3f000000 prints 0.5. The name pattern takes points such as K_Cstm0X and steps such
    // as cut_CstmSV3, but not K_Cstm itself, which holds a control number.
    const std::string script = fileOf(
        "import re, struct, sys\n"
        "import xml.etree.ElementTree as ET\n"
        "for el in ET.parse(sys.argv[1]).getroot().iter():\n"
        "    for k, v in el.attrib.items():\n"
        "        if re.search(r'_Cstm(\\d+[XY]|SV\\d)$', k):\n"
        "            assert re.fullmatch(r'[0-9a-f]{8}', v), (k, v)\n"
        "            print(k, repr(struct.unpack('>f', bytes.fromhex(v))[0]))\n",
        "decode.py");
    std::string out;
    EXPECT_EQ(runCommand(brastel::test::systemPython() + " '" + script + "' '" + path + "'", &out), 0);
    std::map<std::string, float> values;
    std::istringstream lines(out);
    std::string name;
    double v = 0.0;
    while (lines >> name >> v)
        values[name] = float(v);
    return values;
}

// The root element of a text, as a handle on a parsed copy.
struct Root {
    // The document keeps working on the text member, so text is declared before it and is
    // constructed first. The handle is only good while this object lives, and ok has to be checked
    // before element is used.
    explicit Root(const std::string& source) : text(source.c_str()), document(&text)
    {
        XmlElement top;
        ok = document.load(top) && top.nextChild(element);
    }
    SimpleString text;
    XmlDocument document;
    XmlElement element;
    bool ok = false;
};

} // namespace

// What makes a place free is its kind, 0, not its page. With no control in use, the element is
// written without any child instead of with 72 blank ones.
TEST(CustomControlsXml, NoControlWritesAnEmptyElement)
{
    ControlSetEngine e;
    e.control(5)->page = 8;  // a free place on page 8 is still free
    const std::string text = e.writePatch();
    EXPECT_NE(text.find("<CustomData2 >\n</CustomData2>"), std::string::npos) << text;
    EXPECT_EQ(text.find("Custom0"), std::string::npos);
    expectWellFormed(text);
}

// Gives the stored fields values that differ from their defaults, so an attribute that is lost or
// swapped shows up on reading back. The label and one choice text hold characters that XML has to
// escape.
TEST(CustomControlsXml, ControlsAreWrittenWithTheirAttributesInOrder)
{
    ControlSetEngine e;
    CustomControl& c = makeControl(e, 0, 13, 2, "Wave <A&B>");
    c.polarity = 1;
    c.preferredTarget = 3;
    c.labelOffset = -4;
    c.displaySwitch = 0;
    c.width = 77;
    c.style = 2;
    c.labelSize = 4;
    c.markLeft = 55;
    c.setChoiceText(0, "Saw");
    c.setChoiceText(1, "Sq \"x\"");
    ASSERT_TRUE(e.setPageTitle(3, "Main"));
    const std::string text = e.writePatch();
    expectWellFormed(text);
    const size_t at = text.find("<Custom0 ");
    ASSERT_NE(at, std::string::npos);
    const std::string tag = text.substr(at, text.find('>', at) - at);
    std::vector<std::string> order;
    for (const char* key : {"Label=", "Kind=", "Page=", "DLyr=", "Polarity=", "PrfTar=", "PosX=", "PosY=",
                            "labOff=", "disN=", "width=", "style=", "lsz="})
        order.push_back(key);
    size_t last = 0;
    // The leading space keeps a key from matching inside a longer attribute name. Each key has to
    // lie behind the one before it, which fixes the order as part of the format.
    for (const std::string& key : order) {
        const size_t p = tag.find(" " + key);
        ASSERT_NE(p, std::string::npos) << key;
        EXPECT_GT(p, last) << key;
        last = p;
    }
    EXPECT_EQ(tag.find("markL"), std::string::npos);
    EXPECT_EQ(xpath(text, "string(//Custom0/@Label)"), "Wave <A&B>");
    EXPECT_EQ(xpath(text, "string(//Custom0/@labOff)"), "-4");
    EXPECT_EQ(xpath(text, "string(//Custom0/ENUMCHOICETEXT[2]/@TEXT)"), "Sq \"x\"");
    EXPECT_EQ(xpath(text, "count(//Custom0/*)"), "2");
    // One control in use makes all 72 places appear, so 72 + 1 title = 73. The empty titles 0 to
    // 2, which setting title 3 created, are not written.
    EXPECT_EQ(xpath(text, "count(//CustomData2/*)"), "73");  // every place, then the title
    EXPECT_EQ(xpath(text, "string(//Page3/@Title)"), "Main");
    EXPECT_EQ(xpath(text, "count(//Scene)"), "0");

    // Read back whole into a fresh engine.
    ControlSetEngine back;
    ASSERT_TRUE(back.readPatch(text, kLoadEverything));
    const CustomControl& r = *back.control(0);
    EXPECT_STREQ(r.label.text(), "Wave <A&B>");
    EXPECT_EQ(r.kind, 13);
    EXPECT_EQ(r.page, 2);
    EXPECT_EQ(r.polarity, 1);
    EXPECT_EQ(r.preferredTarget, 3);
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 20);
    EXPECT_EQ(r.labelOffset, -4);
    EXPECT_EQ(r.displaySwitch, 0);
    EXPECT_EQ(r.width, 77);
    EXPECT_EQ(r.style, 2);
    EXPECT_EQ(r.labelSize, 4);
    ASSERT_EQ(r.getChoiceCount(), 2);
    EXPECT_STREQ(r.choiceTexts.textAt(1), "Sq \"x\"");
    SimpleString title;
    EXPECT_TRUE(back.getPageTitle(3, title));
    EXPECT_STREQ(title.text(), "Main");
    EXPECT_EQ(back.control(1)->kind, 0);
}

// Page 8 is the MLCC page. A plain patch write keeps its place in the list but blanks kind, page
// and label and leaves out the routing; a write with an observer or a control-set file stores the
// control whole.
TEST(CustomControlsXml, MlccControlsAreBlankedInPlainPatchWritesOnly)
{
    ControlSetEngine e;
    makeControl(e, 0, 7, 0, "Cut");
    CustomControl& m = makeControl(e, 3, 8, 8, "Learned");
    m.width = 91;
    route(e, 3, 100, {{0, 0}, {1, 1}});
    route(e, 0, 101, {{0, 0}, {1, 1}});

    const std::string plain = e.writePatch();
    expectWellFormed(plain);
    EXPECT_EQ(xpath(plain, "string(//Custom3/@Kind)"), "0");
    EXPECT_EQ(xpath(plain, "string(//Custom3/@Page)"), "0");
    // The count is needed because string() gives an empty result for a missing attribute as well:
    // the label is there, but empty.
    EXPECT_EQ(xpath(plain, "count(//Custom3/@Label)"), "1");
    EXPECT_EQ(xpath(plain, "string(//Custom3/@Label)"), "");
    EXPECT_EQ(xpath(plain, "string(//Custom3/@width)"), "91");
    EXPECT_EQ(xpath(plain, "string(//Custom3/@PosX)"), "13");
    EXPECT_EQ(xpath(plain, "count(//OSC/@cut_Cstm)"), "0");  // its routing stays out too
    EXPECT_EQ(xpath(plain, "string(//OSC/@res_Cstm)"), "0");
    // The engine's own control is untouched by the write.
    EXPECT_EQ(e.control(3)->kind, 8);
    EXPECT_EQ(e.control(3)->page, 8);
    EXPECT_STREQ(e.control(3)->label.text(), "Learned");

    Observer observer;
    e.setSerializationObserver(&observer);
    const std::string observed = e.writePatch();
    // Detached again so that the control-set file below proves its full output on its own, without
    // help from the observer.
    e.setSerializationObserver(nullptr);
    EXPECT_EQ(xpath(observed, "string(//Custom3/@Kind)"), "8");
    EXPECT_EQ(xpath(observed, "string(//Custom3/@Page)"), "8");
    EXPECT_EQ(xpath(observed, "string(//Custom3/@Label)"), "Learned");
    EXPECT_EQ(xpath(observed, "string(//OSC/@cut_Cstm)"), "3");

    const std::string path = makeTempDir("ccxml") + "/set.xml";
    IntArray selection;
    selection.add(3);
    ASSERT_EQ(e.saveCustomControlsFile(path.c_str(), selection), 1);
    const std::string set = readFileBytes(path);
    expectWellFormed(set);
    // A search backwards from position 0 can only match at the very start, so the file must open
    // with its root element.
    EXPECT_EQ(set.rfind("<CustomControls ", 0), 0u) << "no declaration line";
    EXPECT_EQ(xpath(set, "string(/CustomControls/@CP0)"), "3");
    EXPECT_EQ(xpath(set, "string(//Custom3/@Kind)"), "8");
    EXPECT_EQ(xpath(set, "string(//Custom3/@Label)"), "Learned");
    // Unlike a patch, a set file writes only the selected places, without blanks for the other 71.
    EXPECT_EQ(xpath(set, "count(//CustomData2/*)"), "1");
    EXPECT_EQ(xpath(set, "string(//OSC/@cut_Cstm)"), "3");
    EXPECT_EQ(xpath(set, "count(//OSC/@res_Cstm)"), "0");  // control 0 is not in the set
    // Saving leaves neither an import map nor the export mode behind, so the next patch write is a
    // plain one again.
    EXPECT_EQ(e.importPairCount(), 0);
    EXPECT_EQ(e.isControlSetExport(), 0);
}

TEST(CustomControlsXml, RoutingPointsAreWrittenBesideTheTargetAndReadBack)
{
    ControlSetEngine e;
    makeControl(e, 4, 7, 0, "Pitch");
    route(e, 4, 19, {{0.0f, 0.2f}, {0.5f, 0.6f}, {1.0f, 1.0f}});
    const std::string text = e.writePatch();
    expectWellFormed(text);
    EXPECT_EQ(xpath(text, "string(//OSC/@K_Cstm)"), "4");
    // The OSC start tag holds K, then K_Cstm and its points in order.
    const std::string names = xpath(text, "//OSC/@*");
    const std::vector<std::string> order = {" K=", " K_Cstm=", " K_Cstm0X=", " K_Cstm0Y=", " K_Cstm1X=",
                                            " K_Cstm1Y=", " K_Cstm2X=", " K_Cstm2Y=", " Oct2="};
    size_t last = 0;
    for (const std::string& n : order) {
        // The names end in an equals sign, so " K=" cannot match K_Cstm. The first one may sit at
        // position 0 of the output, hence the comparison that allows equality.
        const size_t p = names.find(n);
        ASSERT_NE(p, std::string::npos) << n << " in " << names;
        EXPECT_GE(p, last) << n;
        last = p;
    }
    EXPECT_EQ(names.find("K_Cstm3X"), std::string::npos);
    EXPECT_EQ(names.find("K_CstmSV"), std::string::npos);

    const std::map<std::string, float> decoded = decodedRoutingFloats(text);
    const std::map<std::string, float> expected = {{"K_Cstm0X", 0.0f}, {"K_Cstm0Y", 0.2f}, {"K_Cstm1X", 0.5f},
                                                   {"K_Cstm1Y", 0.6f}, {"K_Cstm2X", 1.0f}, {"K_Cstm2Y", 1.0f}};
    // Exact comparison works here because the file stores the bits of each float: 0.2f comes back
    // as the same float, which decimal text with few digits would not promise.
    EXPECT_EQ(decoded, expected);

    ControlSetEngine back;
    ASSERT_TRUE(back.readPatch(text, kBoth));
    ASSERT_EQ(back.control(4)->getRoutingCount(), 1);
    EXPECT_EQ(back.control(4)->routingTarget(0), 19);
    expectPoints(back.control(4)->routingAt(0), {{0.0f, 0.2f}, {0.5f, 0.6f}, {1.0f, 1.0f}});
}

TEST(CustomControlsXml, StoredCurveFormsReadAsTheirPoints)
{
    struct Case {
        const char* attributes;
        std::vector<CurvePoint> points;
    };
    // Too few usable points give the straight line. In the three-value form L, M and H stand at x
    // 0, 0.5 and 1: 0.5004 is close enough to the halfway value 0.5 to be dropped, 0.9 between 0.2
    // and 0.4 is kept. In the fourth case the absent M counts as 0.5, which is off the line
    // between the ends and so stays, and the "1" without a decimal point comes out as 0.
    const Case cases[] = {
        // The earlier three-value form; a middle on the straight line is dropped.
        {"K_Cstm=\"0\" K_CstmL=\"0.0\" K_CstmM=\"0.5\" K_CstmH=\"1.0\"", {{0, 0}, {1, 1}}},
        {"K_Cstm=\"0\" K_CstmL=\"0.0\" K_CstmM=\"0.5004\" K_CstmH=\"1.0\"", {{0, 0}, {1, 1}}},
        {"K_Cstm=\"0\" K_CstmL=\"0.2\" K_CstmM=\"0.9\" K_CstmH=\"0.4\"", {{0, 0.2f}, {0.5f, 0.9f}, {1, 0.4f}}},
        {"K_Cstm=\"0\" K_CstmL=\"1\" K_CstmH=\"00000000\"", {{0, 0}, {0.5f, 0.5f}, {1, 0}}},
        // One point is no curve.
        {"K_Cstm=\"0\" K_Cstm0X=\"0.3\" K_Cstm0Y=\"0.7\"", {{0, 0}, {1, 1}}},
        // The ends are pinned to x 0 and 1; the list stops at the first half pair.
        {"K_Cstm=\"0\" K_Cstm0X=\"0.1\" K_Cstm0Y=\"0.3\" K_Cstm1X=\"0.8\" K_Cstm1Y=\"0.4\" K_Cstm2X=\"0.9\"",
         {{0, 0.3f}, {1, 0.4f}}},
        // A stored NaN counts as missing.
        {"K_Cstm=\"0\" K_Cstm0X=\"0\" K_Cstm0Y=\"7fc00000\" K_Cstm1X=\"1\" K_Cstm1Y=\"1\"", {{0, 0}, {1, 1}}},
        // Hexadecimal and decimal floats mix.
        {"K_Cstm=\"0\" K_Cstm0X=\"00000000\" K_Cstm0Y=\"3f000000\" K_Cstm1X=\"1.0\" K_Cstm1Y=\"0.25\"",
         {{0, 0.5f}, {1, 0.25f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        ControlSetEngine e;
        const std::string doc = std::string("<PART><CustomData2><Custom0 Kind=\"7\" /></CustomData2><OSC ") +
                                c.attributes + " /></PART>";
        ASSERT_TRUE(e.readPatch(doc, kBoth));
        // The document has no routing element: the control gains its routing from the attributes
        // beside K, whose parameter number, 19, becomes the target.
        ASSERT_EQ(e.control(0)->getRoutingCount(), 1);
        EXPECT_EQ(e.control(0)->routingTarget(0), 19);
        expectPoints(e.control(0)->routingAt(0), c.points);
    }
}

TEST(CustomControlsXml, AStoredCurveKeepsNinetyNinePointsAndAControlEightChoiceTexts)
{
    std::string points;
    // Writes 120 pairs, of which 99 are kept. Point 98 is stored at x 98 / 119, about 0.82, but
    // becomes the last one and is therefore moved to x 1.
    for (int p = 0; p < 120; ++p) {
        char pair[64];
        std::snprintf(pair, sizeof pair, " K_Cstm%dX=\"%g\" K_Cstm%dY=\"0.5\"", p, p / 119.0, p);
        points += pair;
    }
    // Ten texts against room for eight: t7 is the last one kept, and setting number 8 afterwards
    // is refused without changing the count.
    std::string texts;
    for (int k = 0; k < 10; ++k)
        texts += "<ENUMCHOICETEXT TEXT=\"t" + std::to_string(k) + "\" />";
    ControlSetEngine e;
    const std::string doc = "<PART><CustomData2><Custom0 Kind=\"7\" /><Custom1 Kind=\"13\">" + texts +
                            "</Custom1></CustomData2><OSC K_Cstm=\"0\"" + points + " /></PART>";
    ASSERT_TRUE(e.readPatch(doc, kBoth));
    ASSERT_EQ(e.control(0)->getRoutingCount(), 1);
    const CustomControlRouting* routing = e.control(0)->routingAt(0);
    ASSERT_EQ(routing->pointCount(), CustomControlRouting::kMostPoints);
    EXPECT_FLOAT_EQ(routing->pointAt(98)->y, 0.5f);
    // The last point kept is pinned to x 1.
    EXPECT_FLOAT_EQ(routing->pointAt(98)->x, 1.0f);
    ASSERT_EQ(e.control(1)->getChoiceCount(), CustomControl::kChoiceCount);
    SimpleString text;
    ASSERT_TRUE(e.control(1)->getChoiceText(7, text));
    EXPECT_STREQ(text.text(), "t7");
    EXPECT_EQ(e.control(1)->setChoiceText(8, "ninth"), 0);
    EXPECT_EQ(e.control(1)->getChoiceCount(), CustomControl::kChoiceCount);
}

// An unset step is -1 in memory and has no attribute in the file, while a step set to 0 is a real
// value and has to be written. Testing for zero instead of for the unset mark would lose step 6.
TEST(CustomControlsXml, EverySetStepValueIsKept)
{
    ControlSetEngine e;
    makeControl(e, 2, 13, 0, "Menu");
    route(e, 2, 100, {{0, 0}, {1, 1}});
    CustomControlRouting* r = e.control(2)->routingAt(0);
    r->stepValues[3] = 0.75f;  // step 0 unset
    r->stepValues[6] = 0.0f;
    const std::string text = e.writePatch();
    const std::map<std::string, float> decoded = decodedRoutingFloats(text);
    EXPECT_EQ(decoded.count("cut_CstmSV0"), 0u);
    EXPECT_FLOAT_EQ(decoded.at("cut_CstmSV3"), 0.75f);
    EXPECT_FLOAT_EQ(decoded.at("cut_CstmSV6"), 0.0f);
    EXPECT_EQ(decoded.size(), 4u + 2u);  // two points of two floats, two steps

    ControlSetEngine back;
    ASSERT_TRUE(back.readPatch(text, kBoth));
    ASSERT_EQ(back.control(2)->getRoutingCount(), 1);
    const float* steps = back.control(2)->routingAt(0)->stepValues;
    for (int s = 0; s < 8; ++s)
        EXPECT_FLOAT_EQ(steps[s], s == 3 ? 0.75f : s == 6 ? 0.0f : -1.0f) << s;
}

// The file has room for one routing beside each parameter. When controls 1 and 6 both drive 100,
// the lower index wins and control 6 returns without a routing, though the control itself is kept.
TEST(CustomControlsXml, OnlyTheFirstControlsRoutingToAParameterIsStored)
{
    ControlSetEngine e;
    makeControl(e, 1, 7, 0, "A");
    makeControl(e, 6, 7, 0, "B");
    route(e, 1, 100, {{0, 0.1f}, {1, 0.9f}});
    route(e, 6, 100, {{0, 1}, {1, 0}});
    const std::string text = e.writePatch();
    EXPECT_EQ(xpath(text, "string(//OSC/@cut_Cstm)"), "1");
    // One attribute for the control number and two for each of the two points make 5, so nothing
    // of the second routing has been mixed in.
    EXPECT_EQ(xpath(text, "count(//OSC/@*[starts-with(name(), \"cut_Cstm\")])"), "5");

    ControlSetEngine back;
    ASSERT_TRUE(back.readPatch(text, kBoth));
    EXPECT_EQ(back.control(1)->getRoutingCount(), 1);
    expectPoints(back.control(1)->routingAt(0), {{0, 0.1f}, {1, 0.9f}});
    EXPECT_EQ(back.control(6)->getRoutingCount(), 0);
    EXPECT_EQ(back.control(6)->kind, 7);

    // When the first control is one the document leaves out (MLCC page in a
    // plain write), the next one's routing is stored.
    e.control(1)->page = 8;
    const std::string plain = e.writePatch();
    EXPECT_EQ(xpath(plain, "string(//OSC/@cut_Cstm)"), "6");
}

// Follows controls 2, 9 and 30 through a set file into a part whose places 0 to 4 are taken. They
// land on 5, 6 and 7, and the routing attributes, which still name the stored numbers, are led to
// the new places by the import map.
TEST(CustomControlsXml, AMergedSetFillsFreePlacesAndItsRoutingsFollow)
{
    ControlSetEngine source;
    makeControl(source, 2, 7, 1, "Two");
    makeControl(source, 9, 9, 0, "Nine");
    makeControl(source, 30, 13, 4, "Thirty");
    makeControl(source, 40, 7, 0, "Not in the set");
    route(source, 2, 100, {{0, 0.3f}, {1, 0.6f}});
    route(source, 9, 19, {{0, 0}, {0.5f, 0.8f}, {1, 1}});
    route(source, 30, 200, {{0, 0}, {1, 1}});
    source.control(30)->routingAt(0)->stepValues[1] = 0.5f;
    route(source, 40, 201, {{0, 0}, {1, 1}});
    ASSERT_TRUE(source.setPageTitle(1, "Set page"));
    const std::string path = makeTempDir("ccxml") + "/three.ccs";
    IntArray selection;
    // Selected out of order so that the result shows which order counts: the places are handed out
    // by the order of the elements in the file, not by the order of selection.
    for (int i : {9, 2, 30})
        selection.add(i);
    ASSERT_EQ(source.saveCustomControlsFile(path.c_str(), selection), 1);
    const std::string set = readFileBytes(path);
    expectWellFormed(set);
    EXPECT_EQ(xpath(set, "count(//CustomData2/*[starts-with(name(), \"Custom\")])"), "3");
    EXPECT_EQ(xpath(set, "count(//AMP/@pan_Cstm)"), "0");

    ControlSetEngine part;
    for (int i = 0; i < 5; ++i) {
        makeControl(part, i, 7, 0, "Mine");
        route(part, i, 202, {{0, 0}, {1, 1}});
    }
    ASSERT_TRUE(part.setPageTitle(1, "Mine"));
    // A value unlike the default, so that a parameter value read from the set by mistake would be
    // noticed.
    part.setParameter(100, 0, 0, 0.125f);
    // The second argument chooses between merging (0) and replacing (1); the third is the page,
    // where 8 means the MLCC page.
    ASSERT_EQ(part.loadCustomControlsFile(path.c_str(), 0, 0), 1);

    // In the order of the "Custom" elements: 2, 9, 30.
    EXPECT_STREQ(part.control(5)->label.text(), "Two");
    EXPECT_STREQ(part.control(6)->label.text(), "Nine");
    EXPECT_STREQ(part.control(7)->label.text(), "Thirty");
    EXPECT_EQ(part.control(7)->page, 4);
    EXPECT_EQ(part.control(8)->kind, 0);
    EXPECT_EQ(part.control(5)->layer, 2);  // their stored layers come along
    ASSERT_EQ(part.control(5)->getRoutingCount(), 1);
    EXPECT_EQ(part.control(5)->routingTarget(0), 100);
    expectPoints(part.control(5)->routingAt(0), {{0, 0.3f}, {1, 0.6f}});
    ASSERT_EQ(part.control(6)->getRoutingCount(), 1);
    expectPoints(part.control(6)->routingAt(0), {{0, 0}, {0.5f, 0.8f}, {1, 1}});
    ASSERT_EQ(part.control(7)->getRoutingCount(), 1);
    EXPECT_FLOAT_EQ(part.control(7)->routingAt(0)->stepValues[1], 0.5f);
    // What was there stays; no parameter value is read from a set.
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(part.control(i)->label.text(), "Mine");
        EXPECT_EQ(part.control(i)->getRoutingCount(), 1);
    }
    SimpleString title;
    part.getPageTitle(1, title);
    // Merging keeps the part's own title for page 1, although the set has one for it too.
    // Replacing, further down, takes the set's title.
    EXPECT_STREQ(title.text(), "Mine");
    EXPECT_FLOAT_EQ(part.getParameter(100), 0.125f);
    EXPECT_EQ(part.importPairCount(), 0);
    // The map is emptied and replace mode is back at 1, so a later patch load is not treated as a
    // merge. The load flags are not put back: they stay as this load set them.
    EXPECT_EQ(part.replaceMode(), 1);
    EXPECT_EQ(part.getLoadFlags(), kLoadEverything & ~(kLoadValues | kLoadMidiLearns));

    // Replacing: the set's controls at their first free places of an emptied part.
    ASSERT_EQ(part.loadCustomControlsFile(path.c_str(), 1, 0), 1);
    // Replacing also packs the controls from place 0 on. They do not return to their stored
    // numbers 2, 9 and 30, as they would with a patch that is read with both bits.
    EXPECT_STREQ(part.control(0)->label.text(), "Two");
    EXPECT_STREQ(part.control(2)->label.text(), "Thirty");
    EXPECT_EQ(part.control(3)->kind, 0);
    part.getPageTitle(1, title);
    EXPECT_STREQ(title.text(), "Set page");
}

// Reads the same source with bit 29 and with bit 28 in turn. Bit 29 takes page 8 only; bit 28
// takes the other pages, the scenes and the titles. Routings follow their control, so they are
// taken or left with it.
TEST(CustomControlsXml, EachLoadFlagBitTakesItsOwnPages)
{
    ControlSetEngine source;
    makeControl(source, 0, 7, 0, "Page0");
    makeControl(source, 1, 19, 1, "Scenes");
    makeControl(source, 2, 8, 8, "Learn");
    route(source, 0, 100, {{0, 0}, {1, 0.5f}});
    route(source, 2, 101, {{0, 1}, {1, 0}});
    source.captureScene(0);
    ASSERT_TRUE(source.setPageTitle(0, "Front"));
    Observer observer;
    source.setSerializationObserver(&observer);  // page 8 written in full
    const std::string text = source.writePatch();
    // One scene was captured, but eight elements are written, so that the position of an element
    // gives the scene number.
    EXPECT_EQ(xpath(text, "count(//Scene)"), "8");
    // A group element marks the earlier layout; only bit 28 reads it.
    const std::string withGroup = text.substr(0, text.find("</CustomData2>")) +
                                  "<Group0 DividingLine=\"3\" />\n" + text.substr(text.find("</CustomData2>"));

    // Builds a new engine for each reading. Its control 0, on page 3, and control 2, on page 8,
    // show which of the part's own controls a load removes.
    auto prepared = []() {
        auto e = std::make_unique<ControlSetEngine>();
        makeControl(*e, 0, 5, 3, "Existing");
        makeControl(*e, 2, 5, 8, "Existing learn");
        return e;
    };

    // Bit 29 alone: the page-8 control goes to the first free place (1), its
    // routing follows; nothing else is taken.
    auto ml = prepared();
    // Set to merge, so the part's own page-8 control stays at place 2 and the stored one, also
    // numbered 2, has to move elsewhere.
    ml->setReplaceMode(0);
    ASSERT_TRUE(ml->readPatch(withGroup, kLoadMidiLearns));
    EXPECT_STREQ(ml->control(1)->label.text(), "Learn");
    EXPECT_EQ(ml->control(1)->page, 8);
    ASSERT_EQ(ml->control(1)->getRoutingCount(), 1);
    EXPECT_EQ(ml->control(1)->routingTarget(0), 101);
    EXPECT_STREQ(ml->control(0)->label.text(), "Existing");
    EXPECT_STREQ(ml->control(2)->label.text(), "Existing learn");
    EXPECT_EQ(ml->control(3)->kind, 0);
    EXPECT_EQ(ml->getSceneCount(), 0);
    SimpleString title;
    EXPECT_EQ(ml->getPageTitle(0, title), 0);
    // Converting the earlier layout adds a control of kind 16, so finding one here would mean that
    // bit 29 had reacted to the group element.
    for (int i = 0; i < 72; ++i)
        EXPECT_NE(ml->control(i)->kind, 16) << "no earlier-layout controls";

    // Bit 28 alone (replacing): every page but 8, scenes and titles; the
    // page-8 control and its routing stay out, the part's own page-8 control stays.
    auto cc = prepared();
    ASSERT_TRUE(cc->readPatch(text, kLoadCustomControls));
    EXPECT_STREQ(cc->control(0)->label.text(), "Page0");
    EXPECT_STREQ(cc->control(1)->label.text(), "Scenes");
    EXPECT_STREQ(cc->control(2)->label.text(), "Existing learn");
    EXPECT_EQ(cc->control(3)->kind, 0);
    for (int i = 0; i < 72; ++i)
        EXPECT_STRNE(cc->control(i)->label.text(), "Learn");
    EXPECT_EQ(cc->control(0)->getRoutingCount(), 1);
    // The stored routing for 101 names control 2, and place 2 holds the part's own page-8 control.
    // It must not pick up a routing meant for the control that was left out.
    EXPECT_EQ(cc->control(2)->getRoutingCount(), 0);
    EXPECT_EQ(cc->getSceneCount(), 1);
    EXPECT_EQ(cc->getPageTitle(0, title), 1);
    EXPECT_STREQ(title.text(), "Front");
}

// With both bits set and replacing, no import map is needed: controls 7 and 9 come back at 7 and
// 9, and the old control 0 is gone.
TEST(CustomControlsXml, ReadingBothBitsReplacesEverythingIndexForIndex)
{
    ControlSetEngine source;
    makeControl(source, 7, 19, 0, "Scenes");
    makeControl(source, 9, 7, 8, "Learn");
    route(source, 9, 100, {{0, 0}, {1, 1}});
    route(source, 7, 200, {{0, 0}, {1, 1}});
    // Captured through the routing of control 7, whose straight line makes the scene value 0.375
    // as well. Without a value other than 0, the comparison of the scenes would prove little.
    source.setParameter(200, 0, 0, 0.375f);
    source.captureScene(2);
    source.captureScene(5);
    Observer observer;
    source.setSerializationObserver(&observer);
    const std::string text = source.writePatch();
    expectWellFormed(text);
    // XPath counts from 1, so these are scenes 0 and 2. A scene that was not captured has no
    // attributes, which is how the reader tells it from one full of zeros.
    EXPECT_EQ(xpath(text, "count(//Scene[1]/@*)"), "0");
    EXPECT_EQ(xpath(text, "count(//Scene[3]/@*)"), "72");

    ControlSetEngine back;
    makeControl(back, 0, 7, 0, "Old");
    ASSERT_TRUE(back.readPatch(text, kBoth | kLoadValues));
    EXPECT_EQ(back.control(0)->kind, 0);
    EXPECT_EQ(back.control(7)->kind, 19);
    EXPECT_EQ(back.control(9)->page, 8);
    EXPECT_EQ(back.control(9)->getRoutingCount(), 1);
    EXPECT_EQ(back.isSceneCaptured(2), 1);
    EXPECT_EQ(back.isSceneCaptured(5), 1);
    EXPECT_EQ(back.getSceneCount(), 2);
    // Stops the test if the source itself lost the value; otherwise two sets of zeros would agree.
    ASSERT_FLOAT_EQ(source.getSceneValue(2, 7), 0.375f);
    for (int i = 0; i < 72; ++i)
        EXPECT_FLOAT_EQ(back.getSceneValue(2, i), source.getSceneValue(2, i)) << i;
    // A full load ends with the refresh parameter raised.
    EXPECT_FLOAT_EQ(back.getParameter(back.refreshParameter()), 1.0f);
}

TEST(CustomControlsXml, ReadControlAttributesAreDefaultedAndLimited)
{
    struct Case {
        const char* attributes;
        int kind, labelSize, layer, width, displaySwitch;
    };
    // For kind 7 a label size of -3 becomes 1 and 9 becomes 5, while kinds 5 and 14 may go down to
    // 0. Left out, it is 2 for kind 5 and 1 for kind 9. A missing layer takes the control's index,
    // 6, and a missing width or display switch is 1.
    const Case cases[] = {
        {"Kind=\"7\" lsz=\"-3\"", 7, 1, 6, 1, 1},
        {"Kind=\"7\" lsz=\"9\" DLyr=\"2\"", 7, 5, 2, 1, 1},
        {"Kind=\"7\" lsz=\"0\"", 7, 1, 6, 1, 1},
        {"Kind=\"5\" lsz=\"0\"", 5, 0, 6, 1, 1},
        {"Kind=\"5\"", 5, 2, 6, 1, 1},
        {"Kind=\"9\"", 9, 1, 6, 1, 1},
        {"Kind=\"14\" lsz=\"-1\" width=\"40\" disN=\"0\"", 14, 0, 6, 40, 0},
        {"Kind=\"40\" lsz=\"0\"", 40, 1, 6, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        ControlSetEngine e;
        // Refers to the engine's own control 6, so it shows the fields after the read. The mark is
        // set beforehand to prove that it survives.
        CustomControl& held = *e.control(6);
        held.markLeft = 12;
        const std::string doc = std::string("<PART><CustomData2><Custom6 Label=\"x\" ") + c.attributes +
                                "><ENUMCHOICETEXT TEXT=\"a\"/><ENUMCHOICETEXT/><Other TEXT=\"no\"/>"
                                "<ENUMCHOICETEXT TEXT=\"b\"/></Custom6></CustomData2></PART>";
        ASSERT_TRUE(e.readPatch(doc, kLoadMidiLearns | kLoadCustomControls));
        EXPECT_EQ(held.kind, c.kind);
        EXPECT_EQ(held.labelSize, c.labelSize);
        EXPECT_EQ(held.layer, c.layer);
        EXPECT_EQ(held.width, c.width);
        EXPECT_EQ(held.displaySwitch, c.displaySwitch);
        EXPECT_EQ(held.page, 0);
        // The element without TEXT and the one with another name are passed over and leave no gap,
        // so "b" becomes number 1.
        ASSERT_EQ(held.getChoiceCount(), 2);
        EXPECT_STREQ(held.choiceTexts.textAt(0), "a");
        EXPECT_STREQ(held.choiceTexts.textAt(1), "b");
        EXPECT_EQ(held.markLeft, 12);  // marks are read only when present
    }
    // Names that are not "Custom" 0 .. 71 are passed over.
    ControlSetEngine e;
    // The name has to match exactly: a leading zero, a sign, a trailing letter, lower case, a
    // missing number and 72 are each refused, and none falls back to control 0 or 3.
    ASSERT_TRUE(e.readPatch("<PART><CustomData2><Custom72 Kind=\"7\"/><Custom07 Kind=\"7\"/><Custom-1 Kind=\"7\"/>"
                            "<Custom Kind=\"7\"/><custom3 Kind=\"7\"/><Custom3x Kind=\"7\"/></CustomData2></PART>",
                            kBoth));
    EXPECT_EQ(e.hasCustomControls(), 0);
}

// The element "CustomData" holds the earlier form, in which positions follow from the control's
// number and from the dividing lines of the groups. The groups have to be read first: controls
// that come after them are converted, Custom7 in front of them is not.
TEST(CustomControlsXml, TheEarlierLayoutIsConverted)
{
    ControlSetEngine e;
    const std::string doc =
        "<PART><CustomData>"
        "<Custom7 Kind=\"1\" PosX=\"5\"/>"  // read before any group: not converted
        "<Group0 DividingLine=\"3\"/>"
        "<Group1 DividingLine=\"4\"/>"
        "<Group2 DividingLine=\"7\"/>"
        "<Group3/>"
        "<Custom0 Kind=\"1\" Polarity=\"1\" lsz=\"3\" Label=\"Attack\"/>"
        "<Custom2 Kind=\"4\"/>"
        "<Custom5 Kind=\"2\" Polarity=\"0\"/>"
        "<Custom6 Kind=\"4\"/>"
        "<Custom11 Kind=\"3\" Label=\"Bass\"/>"
        "<Custom12 Kind=\"6\" Label=\"Mid\"/>"
        "<Custom13 Kind=\"5\" Label=\"Top\"/>"
        "<Custom14 Kind=\"5\" Label=\"  \"/>"
        "</CustomData></PART>";
    ASSERT_TRUE(e.readPatch(doc, kBoth));
    const CustomControl* c = e.control(0);
    EXPECT_EQ(c->kind, 7);
    EXPECT_EQ(c->style, 3);
    // Numbers 0 and 2 lie in a row at y 462 with 89 between places: number 2 gets 89 * 2 + 286 =
    // 464, and 5 more for kind 4, which makes 469. The stored label size 3 is not kept either.
    EXPECT_EQ(c->x, 286);
    EXPECT_EQ(c->y, 462);
    EXPECT_EQ(c->labelSize, 1);
    c = e.control(2);
    EXPECT_EQ(c->kind, 4);
    EXPECT_EQ(c->x, 89 * 2 + 286 + 5);
    EXPECT_EQ(c->y, 462);
    c = e.control(5);
    EXPECT_EQ(c->kind, 7);
    EXPECT_EQ(c->style, 0);
    // Numbers 5 and 6 belong to a second row at y 339 that starts with number 4, with 101 between
    // places: (5 - 4) * 101 + 109 = 210. For number 6, kind 4 adds 12 to x and 15 to y.
    EXPECT_EQ(c->x, 210);
    EXPECT_EQ(c->y, 339);
    c = e.control(6);
    EXPECT_EQ(c->x, 101 * 2 + 109 + 12);
    EXPECT_EQ(c->y, 339 + 15);

    // Group 0 with dividing line 3: a text label at 306, 444, width 270.
    c = e.control(11);
    EXPECT_EQ(c->kind, 5);
    EXPECT_EQ(c->x, 306);
    EXPECT_EQ(c->y, 444);
    EXPECT_EQ(c->width, 270);
    // Group 1 directly behind group 0: (3 - 3) * 101 + 129 .. + 149.
    c = e.control(12);
    EXPECT_EQ(c->kind, 6);
    EXPECT_EQ(c->x, 129);
    EXPECT_EQ(c->width, 20);
    EXPECT_EQ(c->y, 323);
    // Group 2: (4 - 3) * 101 + 137 .. (7 - 4) * 101 + 138.
    c = e.control(13);
    EXPECT_EQ(c->x, 238);
    EXPECT_EQ(c->width, 441 - 238);
    // A blank label frees its place.
    EXPECT_EQ(e.control(14)->kind, 0);

    // The three added controls take the first free places: 1, 3, 4.
    c = e.control(1);
    // Places 0, 2, 5, 6 and 7 are in use at this point, which leaves 1, 3 and 4 as the first free
    // ones. The layer of the first two is checked to equal their place.
    EXPECT_EQ(c->kind, 16);
    EXPECT_EQ(c->x, 92);
    EXPECT_EQ(c->y, 480);
    EXPECT_EQ(c->width, 119);
    EXPECT_EQ(c->displaySwitch, 0);
    EXPECT_EQ(c->layer, 1);
    c = e.control(3);
    EXPECT_EQ(c->kind, 15);
    EXPECT_STREQ(c->label.text(), "OCTAVE");
    EXPECT_EQ(c->x, 668);
    EXPECT_EQ(c->y, 470);
    EXPECT_EQ(c->width, 83);
    EXPECT_EQ(c->labelSize, 1);
    EXPECT_EQ(c->layer, 3);
    ASSERT_EQ(c->getChoiceCount(), 5);
    const char* texts[] = {"+2", "+1", "0", "-1", "-2"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(c->choiceTexts.textAt(i), texts[i]);
    ASSERT_EQ(c->getRoutingCount(), 2);
    EXPECT_EQ(c->routingTarget(0), 19);
    EXPECT_EQ(c->routingTarget(1), 441);
    // Step n holds n / 50, which is the parameter form of index n, so choosing the fourth text
    // sends 0.06 to parameter 441.
    for (int n = 0; n < 8; ++n)
        EXPECT_FLOAT_EQ(c->routingAt(1)->stepValues[n], n / 50.0f);
    c = e.control(4);
    EXPECT_EQ(c->kind, 14);
    EXPECT_EQ(c->x, 107);
    EXPECT_EQ(c->y, 460);
    EXPECT_EQ(c->width, 54);
    EXPECT_EQ(c->labelSize, 0);
    // Keeps its stored kind 1 and x 5, as no group had been read yet. Place 8 stays free, so three
    // controls were added and no more.
    EXPECT_EQ(e.control(7)->kind, 1);
    EXPECT_EQ(e.control(7)->x, 5);
    EXPECT_EQ(e.control(8)->kind, 0);

    // The same element read without bit 28 converts nothing.
    ControlSetEngine learnOnly;
    ASSERT_TRUE(learnOnly.readPatch(doc, kLoadMidiLearns));
    EXPECT_EQ(learnOnly.hasCustomControls(), 0);
}

// The routings stand before the controls here, the reverse of the patch documents above, and still
// arrive. The CP attributes map 4 to place 1 and 8 to place 2, since place 0 is taken, so
// K_Cstm="8" ends at control 2.
TEST(CustomControlsXml, HandWrittenControlSetFileWithDecimalFloats)
{
    const std::string path = fileOf(
        "<CustomControls CP0=\"4\" CP1=\"8\">\n"
        "<OSC K=\"0.5\" K_Cstm=\"8\" K_Cstm0X=\"0.0\" K_Cstm0Y=\"0.25\" K_Cstm1X=\"1.0\" K_Cstm1Y=\"0.75\" "
        "cut=\"0.9\" cut_Cstm=\"4\" cut_CstmSV0=\"0.1\" cut_CstmSV2=\"0.3\" />\n"
        "<CustomData2><Custom4 Label=\"Menu\" Kind=\"13\" Page=\"1\"><ENUMCHOICETEXT TEXT=\"One\"/></Custom4>"
        "<Custom8 Label=\"Knob\" Kind=\"7\" Page=\"2\" PosX=\"33\"/></CustomData2>\n"
        "</CustomControls>\n",
        "hand.ccs");
    ControlSetEngine e;
    makeControl(e, 0, 7, 0, "Kept");
    ASSERT_EQ(e.loadCustomControlsFile(path.c_str(), 0, 0), 1);
    EXPECT_STREQ(e.control(0)->label.text(), "Kept");
    EXPECT_STREQ(e.control(1)->label.text(), "Menu");
    EXPECT_STREQ(e.control(2)->label.text(), "Knob");
    EXPECT_EQ(e.control(2)->x, 33);
    ASSERT_EQ(e.control(2)->getRoutingCount(), 1);
    expectPoints(e.control(2)->routingAt(0), {{0, 0.25f}, {1, 0.75f}});
    ASSERT_EQ(e.control(1)->getRoutingCount(), 1);
    EXPECT_FLOAT_EQ(e.control(1)->routingAt(0)->stepValues[0], 0.1f);
    EXPECT_FLOAT_EQ(e.control(1)->routingAt(0)->stepValues[1], -1.0f);
    EXPECT_FLOAT_EQ(e.control(1)->routingAt(0)->stepValues[2], 0.3f);
    EXPECT_FLOAT_EQ(e.getParameter(19), 0.0f);  // values are not taken from a set

    // Into the MLCC page: a page-8 set is read by bit 29 only, so these
    // page-1 and page-2 controls are not taken.
    ControlSetEngine mlcc;
    ASSERT_EQ(mlcc.loadCustomControlsFile(path.c_str(), 1, 8), 1);
    EXPECT_EQ(mlcc.hasCustomControls(), 0);
    EXPECT_EQ(mlcc.getLoadFlags(), kLoadEverything & ~(kLoadValues | kLoadCustomControls));
}

// Covers a missing file, an unclosed document, a foreign root element, an empty file and a folder.
// Replacing empties the part, so the file has to prove readable before that happens; otherwise a
// failed load would cost the user the controls.
TEST(CustomControlsXml, AControlSetThatCannotBeReadChangesNothing)
{
    const std::string dir = makeTempDir("ccxml");
    const std::string notXml = fileOf("<CustomControls CP0=\"0\"><CustomData2>", "broken.ccs");
    const std::string foreign = fileOf("<VexoPart><CustomData2><Custom0 Kind=\"7\"/></CustomData2></VexoPart>",
                                       "foreign.ccs");
    const std::string empty = fileOf("", "empty.ccs");
    for (const std::string& path : {dir + "/missing.ccs", notXml, foreign, empty, dir}) {
        SCOPED_TRACE(path);
        ControlSetEngine e;
        makeControl(e, 0, 7, 0, "Kept");
        makeControl(e, 1, 7, 8, "Learn");
        route(e, 0, 100, {{0, 0}, {1, 1}});
        e.captureScene(3);
        e.setPageTitle(2, "Title");
        // A successful load leaves changed flags behind, so they are set to a known state and must
        // still be there after both failures, for page 0 and for page 8.
        e.setLoadFlags(kLoadEverything);
        EXPECT_EQ(e.loadCustomControlsFile(path.c_str(), 1, 0), 0);
        EXPECT_EQ(e.loadCustomControlsFile(path.c_str(), 1, 8), 0);
        EXPECT_STREQ(e.control(0)->label.text(), "Kept");
        EXPECT_EQ(e.control(0)->getRoutingCount(), 1);
        EXPECT_STREQ(e.control(1)->label.text(), "Learn");
        EXPECT_EQ(e.isSceneCaptured(3), 1);
        SimpleString title;
        e.getPageTitle(2, title);
        EXPECT_STREQ(title.text(), "Title");
        EXPECT_EQ(e.getLoadFlags(), kLoadEverything);
        EXPECT_EQ(e.importPairCount(), 0);
        EXPECT_EQ(e.replaceMode(), 1);
    }
    ControlSetEngine e;
    EXPECT_EQ(e.loadCustomControlsFile(nullptr, 1, 0), 0);
}

// Fills every place, so the import map has to hold 72 pairs and the last control must not lose its
// own. Pages run from 0 to 6, which keeps them clear of page 8 and its separate flag.
TEST(CustomControlsXml, AFullSetOfSeventyTwoControlsKeepsEveryControlAndRouting)
{
    ControlSetEngine source;
    source.gridCount = 72;
    IntArray selection;
    for (int i = 0; i < 72; ++i) {
        char label[16];
        std::snprintf(label, sizeof label, "C%d", i);
        makeControl(source, i, 7, i % 7, label);
        // Each control needs a target of its own, as a parameter stores one routing only. The
        // first y, i / 100, marks the curve: control 37 has to come back with 0.37.
        route(source, i, ControlSetEngine::kGridBase + i, {{0, i / 100.0f}, {1, 1}});
        selection.add(i);
    }
    const std::string path = makeTempDir("ccxml") + "/full.ccs";
    ASSERT_EQ(source.saveCustomControlsFile(path.c_str(), selection), 1);
    const std::string set = readFileBytes(path);
    expectWellFormed(set);
    // Written on one line, the file is far longer than any line buffer.
    std::string oneLine = set;
    for (char& ch : oneLine)
        if (ch == '\n')
            ch = ' ';
    ASSERT_GT(oneLine.size(), 20000u);
    ASSERT_TRUE(writeFileBytes(path, oneLine));

    ControlSetEngine part;
    part.gridCount = 72;
    // Occupies place 10 beforehand; replacing has to free it, or the 72 controls would not fit.
    makeControl(part, 10, 7, 0, "Gone");
    ASSERT_EQ(part.loadCustomControlsFile(path.c_str(), 1, 0), 1);
    for (int i = 0; i < 72; ++i) {
        char label[16];
        std::snprintf(label, sizeof label, "C%d", i);
        EXPECT_STREQ(part.control(i)->label.text(), label);
        ASSERT_EQ(part.control(i)->getRoutingCount(), 1) << i;
        EXPECT_EQ(part.control(i)->routingTarget(0), ControlSetEngine::kGridBase + i);
        EXPECT_FLOAT_EQ(part.control(i)->routingAt(0)->pointAt(0)->y, i / 100.0f);
    }
}

TEST(CustomControlsXml, ImportMapFromControlSetAttributes)
{
    ControlSetEngine e;
    makeControl(e, 0, 7, 0, "A");
    makeControl(e, 2, 7, 0, "B");
    Root set("<CustomControls CP0=\"5\" CP1=\"9\" CP3=\"1\" CP72=\"4\" />");
    ASSERT_TRUE(set.ok);
    EXPECT_EQ(e.readImportMap(set.element), 1);
    ASSERT_EQ(e.importPairCount(), 3);
    int stored = 0, control = 0;
    // Places 0 and 2 are taken, so the free ones are 1, 3 and 4. The missing CP2 is stepped over
    // without ending the list, and CP72 still counts for nothing: only the numbers 0, 1 and 3 make
    // pairs.
    const int expected[3][2] = {{5, 1}, {9, 3}, {1, 4}};
    for (int k = 0; k < 3; ++k) {
        e.getImportPair(k, stored, control);
        EXPECT_EQ(stored, expected[k][0]);
        EXPECT_EQ(control, expected[k][1]);
    }
    Root other("<CustomData2 CP0=\"5\" />");
    ASSERT_TRUE(other.ok);
    // An element with another name is refused, and the pairs of the earlier reading are gone as
    // well, so no old map can steer a later load.
    EXPECT_EQ(e.readImportMap(other.element), 0);
    EXPECT_EQ(e.importPairCount(), 0);
}

// The suffix goes between the underscore and "Cstm", so stem cut with suffix B gives cut_BCstm.
// Reading has to use the same suffix, as the plain stem is a different attribute.
TEST(CustomControlsXml, RoutingAttributesUnderAnEngineSuffix)
{
    ControlSetEngine e;
    makeControl(e, 3, 7, 0, "S");
    route(e, 3, 100, {{0, 0.5f}, {1, 0.25f}});
    SimpleString text;
    {
        XmlDocument document(&text);
        XmlElement w;
        document.beginWriting(w);
        w.openTag("M");
        e.serializeRoutingAttributes(w, "cut", "B", 100, 1, 1);
        w.endAttributes();
        w.closeTag("M");
        document.close();
    }
    const std::string written = text.text();
    EXPECT_NE(written.find(" cut_BCstm=\"3\" "), std::string::npos) << written;
    EXPECT_NE(written.find(" cut_BCstm1Y=\"3e800000\" "), std::string::npos) << written;

    ControlSetEngine back;
    // The control has to exist before its routing is read, as the attribute only names number 3.
    // The flags are set by hand because no load surrounds the call.
    makeControl(back, 3, 7, 0, "S");
    back.setLoadFlags(kBoth);
    Root m(written);
    ASSERT_TRUE(m.ok);
    back.serializeRoutingAttributes(m.element, "cut", "B", 100, 0, 1);
    back.serializeRoutingAttributes(m.element, "cut", nullptr, 101, 0, 1);  // the plain stem is absent
    // A second routing, for 101, would show that reading without a suffix had matched the suffixed
    // attributes.
    ASSERT_EQ(back.control(3)->getRoutingCount(), 1);
    expectPoints(back.control(3)->routingAt(0), {{0, 0.5f}, {1, 0.25f}});
}

TEST(CustomControlsXml, SavingToAPathThatCannotBeWrittenFails)
{
    ControlSetEngine e;
    makeControl(e, 0, 7, 0, "A");
    IntArray selection;
    selection.add(0);
    const std::string dir = makeTempDir("ccxml");
    // Two ways to fail: the folder does not exist, or the path is itself a folder.
    EXPECT_EQ(e.saveCustomControlsFile((dir + "/no/such/folder/x.ccs").c_str(), selection), 0);
    EXPECT_EQ(e.saveCustomControlsFile(dir.c_str(), selection), 0);
    // The selection and the export mode are taken down after a failure too; left standing, they
    // would change the next write.
    EXPECT_EQ(e.importPairCount(), 0);
    EXPECT_EQ(e.isControlSetExport(), 0);
}

TEST(CustomControlsXml, TheSwitchedOffLayerWritesAndReadsNothing)
{
    class Master : public CustomControlsEngine {
    public:
        Master() : CustomControlsEngine(1, 64, -1, -1) {}
        void applyParameterChange(int, float) override {}
        int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    } master;
    // Put in directly, so there is a control that an active layer would write.
    master.control(0)->kind = 7;
    SimpleString text;
    XmlDocument document(&text);
    XmlElement w;
    document.beginWriting(w);
    w.openTag("CustomData2");
    EXPECT_EQ(master.serializeCustomControls(w, 1, nullptr, 0), 0);
    // The text ends where openTag left it: no attribute, no child and no closing bracket were
    // added, so the caller still has an open start tag.
    EXPECT_STREQ(text.text(), "<CustomData2 ");
}
