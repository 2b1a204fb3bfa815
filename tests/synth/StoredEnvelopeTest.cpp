/*
 * Checks that an envelope survives being stored as XML, and that odd or damaged elements are read
 * in a defined way. The same readXml() call serves both directions, chosen by its flag. Written
 * files are examined by TinyXML, Python and, where installed, xmllint, so that the format is not
 * judged by the code that produced it. Then the text is loaded into an envelope of another size to
 * show which values return.
 */
#include "StoredEnvelope.h"
#include "TestSupport.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Stores the envelope under one ENV element in a new temporary directory and returns the path. It
// uses EXPECT because the fatal ASSERT macros need a function that returns void.
std::string writeEnvelope(StoredEnvelope& envelope) {
    std::string path = brastel::test::makeTempDir("env") + "/env.xml";
    XmlDocument doc;
    // The document takes its target from this path, so it has to be set before writing begins.
    doc.path.assign(path.c_str());
    XmlElement element;
    EXPECT_TRUE(doc.beginWriting(element));
    element.openTag("ENV");
    // The flag true makes this call write the envelope, despite its name.
    envelope.readXml(element, true);
    element.closeTag("ENV");
    EXPECT_TRUE(doc.close());
    return path;
}

void readEnvelope(StoredEnvelope& envelope, const std::string& xml) {
    SimpleString text(xml.c_str());
    XmlDocument doc(&text);
    XmlElement top;
    ASSERT_TRUE(doc.load(top));
    XmlElement element;
    // load() yields the level above the stored element, so one step down is needed to reach ENV.
    ASSERT_TRUE(top.nextChild(element));
    envelope.readXml(element, false);
}

// Gives the big-endian bytes of a float as eight hex digits, worked out by Python as an
// independent reference; 0.75 gives 3f400000.
std::string pythonHex(float v) {
    std::string out;
    char command[160];
    // Nine significant digits are enough to bring a float back to the same bits.
    std::snprintf(command, sizeof command, " -c \"import struct;print(struct.pack('>f', %.9g).hex())\"",
                  static_cast<double>(v));
    EXPECT_EQ(brastel::test::runCommand(brastel::test::systemPython() + command, &out), 0);
    // The printed line ends in a line break, which would spoil the comparison.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace

TEST(StoredEnvelope, DefaultsOfTheStoredForm) {
    StoredEnvelope e;
    EXPECT_EQ(e.count(), 8);
    EXPECT_EQ(e.loop, nullptr);
    EXPECT_EQ(e.enabled, 1);
    EXPECT_EQ(e.secondFlag, 0);
    EXPECT_EQ(e.loopOption, 0);
    EXPECT_EQ(e.followerSensitivity, 0.0f);
    EXPECT_EQ(e.loaded, 0);
    EXPECT_EQ(e.sourceKind, StoredEnvelope::OwnPoints);
    EXPECT_EQ(e.externalSource, nullptr);
}

TEST(StoredEnvelope, WrittenFormReadByTinyXmlAndXmllint) {
    StoredEnvelope e(4);
    e.setLevel(1, 0.5f);
    e.setTime(2, 0.025f);
    e.setShape(2, 14);
    e.setCurvature(2, 0.3f);
    e.pan = 0.0f;
    e.zoom = 0.75f;
    const std::string path = writeEnvelope(e);

    TiXmlDocument doc(path.c_str());
    ASSERT_TRUE(doc.LoadFile());
    const TiXmlElement* root = doc.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Value(), "ENV");
    // Attribute order: c, pan, zoom.
    const TiXmlAttribute* a = root->FirstAttribute();
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->Name(), "c");
    // The count is that of the segments; the points written below are one more, 5.
    EXPECT_STREQ(a->Value(), "4");
    a = a->Next();
    EXPECT_STREQ(a->Name(), "pan");
    EXPECT_STREQ(a->Value(), "00000000");
    a = a->Next();
    EXPECT_STREQ(a->Name(), "zoom");
    EXPECT_EQ(std::string(a->Value()), pythonHex(0.75f));
    int points = 0;
    for (const TiXmlElement* p = root->FirstChildElement(); p; p = p->NextSiblingElement(), ++points) {
        EXPECT_STREQ(p->Value(), "p");
        const char* names[] = {"l", "t", "s", "c"};
        const TiXmlAttribute* attribute = p->FirstAttribute();
        for (const char* name : names) {
            ASSERT_NE(attribute, nullptr);
            EXPECT_STREQ(attribute->Name(), name);
            attribute = attribute->Next();
        }
        // After the four expected names there must be no further attribute.
        EXPECT_EQ(attribute, nullptr);
        EXPECT_EQ(std::string(p->Attribute("l")), pythonHex(e.getLevel(points))) << points;
        EXPECT_EQ(std::string(p->Attribute("t")), pythonHex(e.getTime(points))) << points;
    }
    EXPECT_EQ(points, 5);
    const TiXmlElement* first = root->FirstChildElement("p");
    // The bits of 1.0, the level and curvature that the first point has when nothing is set.
    EXPECT_STREQ(first->Attribute("l"), "3f800000");
    EXPECT_STREQ(first->Attribute("c"), "3f800000");
    const TiXmlElement* third = first->NextSiblingElement()->NextSiblingElement();
    // The shape is stored as a decimal number, unlike the floats, which are stored as their bits.
    EXPECT_STREQ(third->Attribute("s"), "14");

    // The tool is optional, and the remaining checks run without it.
    if (brastel::test::haveTool("xmllint")) {
        std::string out;
        EXPECT_EQ(brastel::test::runCommand("xmllint --noout '" + path + "' 2>&1", &out), 0) << out;
        EXPECT_EQ(brastel::test::runCommand("xmllint --xpath 'count(/ENV/p)' '" + path + "'", &out), 0);
        EXPECT_EQ(out.substr(0, 1), "5");
    }

    // And back: every stored value returns; lengths and the loop flag are not stored.
    SimpleString text(brastel::test::readFileBytes(path).c_str());
    XmlDocument reader(&text);
    XmlElement top, element;
    ASSERT_TRUE(reader.load(top));
    ASSERT_TRUE(top.nextChild(element));
    // Built with another count, so the 4 below can come only from the file.
    StoredEnvelope back(8);
    back.setLength(1, 999);
    back.readXml(element, false);
    EXPECT_EQ(back.loaded, 1);
    ASSERT_EQ(back.count(), 4);
    for (int i = 0; i <= 4; ++i) {
        // Exact comparison is right here because the stored bits go through no decimal rounding.
        EXPECT_EQ(back.getLevel(i), e.getLevel(i));
        EXPECT_EQ(back.getTime(i), e.getTime(i));
    }
    EXPECT_EQ(back.getShape(2), 14);
    EXPECT_EQ(back.getCurvature(2), 0.3f);
    EXPECT_EQ(back.getLevel(4), 0.0f);
    EXPECT_EQ(back.pan, 0.0f);
    EXPECT_EQ(back.zoom, 0.75f);
    // Reading leaves the length set beforehand alone, since the element does not carry one.
    EXPECT_EQ(back.getLength(1), 999);
}

TEST(StoredEnvelope, HandWrittenAndDamagedElements) {
    StoredEnvelope e(8);
    // Decimal floats, a missing shape (the previous one holds, the first is 0),
    // foreign children skipped, surplus points ignored.
    readEnvelope(e, "<ENV c=\"3\" pan=\"0.25\" zoom=\"3f000000\">"
                    "<p l=\"0.5\" t=\"0.0\" c=\"0.75\"/>"
                    "<q l=\"0.9\"/>"
                    "<p l=\"3f800000\" t=\"0.125\" s=\"18\"/>"
                    "<p t=\"0.25\"/>"
                    "<p l=\"0.0\" t=\"0.5\" s=\"3\"/>"
                    "<p l=\"0.7\" t=\"0.9\" s=\"7\"/>"
                    "<p l=\"0.7\" t=\"0.9\" s=\"7\"/>"
                    "</ENV>");
    // Three segments take four points; the two that follow are the surplus, and the foreign child
    // uses up no index.
    ASSERT_EQ(e.count(), 3);
    EXPECT_EQ(e.pan, 0.25f);
    // Eight characters are taken as the bits of a float, and 3f000000 is 0.5; the shorter 0.25
    // above is read as a decimal.
    EXPECT_EQ(e.zoom, 0.5f);
    EXPECT_EQ(e.getLevel(0), 0.5f);
    EXPECT_EQ(e.getCurvature(0), 0.75f);
    EXPECT_EQ(e.getShape(0), 0);
    EXPECT_EQ(e.getLevel(1), 1.0f);
    EXPECT_EQ(e.getShape(1), 18);
    // The third point names no shape and takes over the 18 of the second.
    EXPECT_EQ(e.getShape(2), 18);
    EXPECT_EQ(e.getLevel(2), 1.0f);  // not given: kept
    EXPECT_EQ(e.getTime(2), 0.25f);
    EXPECT_EQ(e.getLevel(3), 0.0f);
    EXPECT_EQ(e.getTime(3), 0.5f);
    EXPECT_EQ(e.getLevel(4), 0.0f);  // beyond the end: nothing written

    // A count below 3 keeps the count; an absurd one is refused whole; a value
    // that is not a finite number is skipped; a text of other length reads 0.
    StoredEnvelope small(5);
    readEnvelope(small, "<ENV c=\"1\" zoom=\"7fc00000\"><p l=\"7f800000\" t=\"abc\"/><p l=\"0.5\"/></ENV>");
    EXPECT_EQ(small.count(), 5);
    EXPECT_EQ(small.loaded, 1);
    // 7fc00000 is not a number and 7f800000 is infinity, so zoom and the first level keep their
    // earlier values.
    EXPECT_EQ(small.zoom, 0.0f);
    EXPECT_EQ(small.getLevel(0), 1.0f);
    EXPECT_EQ(small.getTime(0), 0.0f);
    // A skipped value does not end the reading; the next point is still taken.
    EXPECT_EQ(small.getLevel(1), 0.5f);
    StoredEnvelope huge(5);
    readEnvelope(huge, "<ENV c=\"2000000000\" pan=\"0.5\"><p l=\"0.5\"/></ENV>");
    EXPECT_EQ(huge.count(), 5);
    // Refusing the count leaves the points and pan of the element unread as well.
    EXPECT_EQ(huge.getLevel(0), 1.0f);
    EXPECT_EQ(huge.pan, 0.0f);
    StoredEnvelope grown(3);
    readEnvelope(grown, "<ENV c=\"40\"/>");
    // A count may grow the envelope well past its first size, even when no points are given.
    EXPECT_EQ(grown.count(), 40);
}
