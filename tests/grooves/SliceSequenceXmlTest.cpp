/*
 * Feeds slice sequences to the XML reader as literal text and checks the steps, tempo and
 * signature that come out, then writes a sequence to disk and reads it back. The reading tests go
 * through readText, which hands the first element of an in-memory document to
 * SliceSequence::readFromXml. The writing test uses writeFile and then checks the same file as raw
 * text, with TinyXML, with xmllint where it is installed, and finally with serialize. Ticks are
 * worked out at 480 per quarter unless the text gives another usable resolution.
 */
#include "SliceSequence.h"
#include "TestSupport.h"
#include "TimeSignatureChoice.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The document and its text are destroyed on return, so the sequence handed back must stand on its
// own. The caller owns it through the unique_ptr.
std::unique_ptr<SliceSequence> readText(const std::string& xml, bool barAlign = false, float tempo = 120.0f)
{
    // The document is given a pointer to this string, so the string is declared first and thereby
    // destroyed last.
    SimpleString text(xml.c_str());
    XmlDocument doc(&text);
    XmlElement top;
    EXPECT_TRUE(doc.load(top));
    XmlElement element;
    EXPECT_TRUE(top.nextChild(element));
    return std::unique_ptr<SliceSequence>(SliceSequence::readFromXml(barAlign, element, tempo));
}

// The path has to be set before beginWriting, and close must come before the path is returned,
// because callers open the file at once.
std::string writeFile(const SliceSequence& sequence)
{
    std::string path = brastel::test::makeTempDir("seq") + "/seq.xml";
    XmlDocument doc;
    doc.path.assign(path.c_str());
    XmlElement element;
    EXPECT_TRUE(doc.beginWriting(element));
    element.openTag("SLICESEQ");
    sequence.writeToXml(element);
    element.closeTag("SLICESEQ");
    EXPECT_TRUE(doc.close());
    return path;
}

} // namespace

TEST(SliceSequenceXml, StepsInSecondsMissingEndsAndDefaults)
{
    // At 120 beats a minute 0.5 seconds is one quarter, so the first step begins at tick 480.
    // Having no END, it runs to the next begin, 960. The step without a SLICEINDEX is the end
    // marker, which counts as the fourth step, and the one at 2000 behind it is dropped.
    auto s = readText("<SLICESEQ TEMPO=\"120.0\">"
                      "<SLICESEQSTEP START=\"0.5\" SLICEINDEX=\"0\"/>"
                      "<SLICESEQSTEP BEGIN=\"960\" SLICEINDEX=\"1\"/>"
                      "<SLICESEQSTEP BEGIN=\"960\" SLICEINDEX=\"2\" END=\"1000\" VEL=\"90\" CH=\"1\" MRG=\"1\"/>"
                      "<SLICESEQSTEP BEGIN=\"1920\"/>"
                      "<SLICESEQSTEP BEGIN=\"2000\" SLICEINDEX=\"3\"/>"
                      "</SLICESEQ>");
    ASSERT_EQ(s->count(), 4);  // nothing after the end marker
    EXPECT_FLOAT_EQ(s->ticksPerQuarter, 480.0f);
    EXPECT_EQ(s->stepAt(0)->begin, 480);
    EXPECT_EQ(s->stepAt(0)->end, 960);
    EXPECT_EQ(s->stepAt(1)->end, 960 + 120);  // equal begins: a sixteenth
    EXPECT_EQ(s->stepAt(2)->end, 1000);
    EXPECT_EQ(s->stepAt(2)->velocity, 90);
    EXPECT_EQ(s->stepAt(2)->channel, 1);
    EXPECT_EQ(s->stepAt(2)->merge, 1);
    EXPECT_EQ(s->stepAt(0)->speed, -1.0f);
    EXPECT_EQ(s->stepAt(3)->sliceIndex, -1);

    // A tempo of 3 is raised to the floor of 10, while the resolution and signature are taken as
    // given. An element without steps yields a count of 0, with no marker added.
    auto slow = readText("<SLICESEQ TEMPO=\"3.0\" TICKSPERQUARTER=\"96\" TIMESIGNUM=\"7\" TIMESIGDENOM=\"8\"/>");
    EXPECT_FLOAT_EQ(slow->tempo, 10.0f);
    EXPECT_FLOAT_EQ(slow->ticksPerQuarter, 96.0f);
    EXPECT_EQ(slow->numerator, 7);
    EXPECT_EQ(slow->denominator, 8);
    EXPECT_EQ(slow->count(), 0);
    // Without a TEMPO attribute the caller's tempo is used, and the same floor of 10 applies to
    // it.
    auto defaulted = readText("<SLICESEQ/>", false, 5.0f);
    EXPECT_FLOAT_EQ(defaulted->tempo, 10.0f);
}

TEST(SliceSequenceXml, FloatFormsBarAlignmentAndDamagedInput)
{
    // 0x3f000000 is 0.5 as hex bits; decimal text with a point reads as decimal.
    auto s = readText("<SLICESEQ TEMPO=\"42f00000\" TICKSPERQUARTER=\"480\">"
                      "<SLICESEQSTEP START=\"3f000000\" SLICEINDEX=\"0\" SP=\"0.25\"/>"
                      "<SLICESEQSTEP BEGIN=\"1000\"/></SLICESEQ>",
                      true);
    EXPECT_FLOAT_EQ(s->tempo, 120.0f);
    EXPECT_EQ(s->stepAt(0)->begin, 480);
    EXPECT_FLOAT_EQ(s->stepAt(0)->speed, 0.25f);
    // A 4/4 bar at 480 ticks per quarter is 1920 ticks, so with bar alignment on, a marker at 1000
    // moves up to 1920.
    EXPECT_EQ(s->stepAt(1)->begin, 1920);  // rounded up to the bar

    // Zero and negative resolutions or signatures keep their defaults; huge
    // START values stay inside the tick range; steps without a marker get one.
    auto bad = readText("<SLICESEQ TICKSPERQUARTER=\"0\" TIMESIGNUM=\"-3\" TIMESIGDENOM=\"0\">"
                        "<SLICESEQSTEP START=\"1e30\" SLICEINDEX=\"0\"/>"
                        "<SLICESEQSTEP BEGIN=\"100\" END=\"300\" SLICEINDEX=\"1\"/></SLICESEQ>",
                        true);
    EXPECT_FLOAT_EQ(bad->ticksPerQuarter, 480.0f);
    EXPECT_EQ(bad->numerator, 4);
    EXPECT_EQ(bad->denominator, 4);
    // Two steps were given and the third is the added marker. It may not begin before the last
    // step's end at 300.
    ASSERT_EQ(bad->count(), 3);
    EXPECT_EQ(bad->stepAt(2)->sliceIndex, -1);
    EXPECT_GE(bad->stepAt(2)->begin, 300);
}

TEST(SliceSequenceXml, TicksFarOutAreHeldSoThatEditsCannotOverflow)
{
    // 0x67f00000 is a tempo of about 2e24: its seconds read as ticks far beyond any loop.
    auto s = readText("<SLICESEQ TEMPO=\"67f00000\" TICKSPERQUARTER=\"99999999\">"
                      "<SLICESEQSTEP BEGIN=\"0\" END=\"480\" SLICEINDEX=\"0\"/>"
                      "<SLICESEQSTEP START=\"0.75\" SLICEINDEX=\"1\"/>"
                      "<SLICESEQSTEP BEGIN=\"2147483000\" END=\"-2147483000\" SLICEINDEX=\"2\"/>"
                      "<SLICESEQSTEP BEGIN=\"1920\"/></SLICESEQ>");
    EXPECT_FLOAT_EQ(s->ticksPerQuarter, 480.0f);
    ASSERT_EQ(s->count(), 4);
    // Both the tick computed from seconds and the literal 2147483000 are held at 1 << 28, or
    // 268435456. That is an eighth of the int range, which leaves headroom for the sums made by
    // the edits below.
    EXPECT_EQ(s->stepAt(1)->begin, 1 << 28);
    EXPECT_EQ(s->stepAt(2)->begin, 1 << 28);
    TimeSignatureChoice choice(5, 1);
    EXPECT_EQ(s->retime(&choice), 0);
    s->rotateToOnset(2);
    s->extendStepEnds();
    // The sequence is passed to its own insertRegion, so the argument and the object being changed
    // are the same. Only the survival of at least one step is checked after these edits.
    s->insertRegion(s.get(), 2.0f, 0.0f, 1.0f);
    EXPECT_GE(s->count(), 1);
}

TEST(SliceSequenceXml, WrittenFormReadByOtherReaders)
{
    // There is one more begin than there are ends and slices: the last one, 1920, places the end
    // marker. The count of 2 passed below covers the slices alone.
    std::vector<int> begins{0, 480, 1920}, ends{480, 1000}, slices{0, 1};
    SliceSequence s(false, begins.data(), ends.data(), slices.data(), 2, 97.5f, 480, 3, 4, nullptr, nullptr);
    s.stepAt(0)->speed = -1.0f;
    s.stepAt(1)->speed = 0.0f;
    s.stepAt(1)->merge = 2;
    std::string path = writeFile(s);
    std::string text = brastel::test::readFileBytes(path);
    // Floats are written as the hex digits of their bits: 97.5 is 1.5234375 times 64, which gives
    // 42c30000.
    EXPECT_NE(text.find("TEMPO=\"42c30000\""), std::string::npos) << text;
    EXPECT_NE(text.find("BEGIN=\"480\"  END=\"1000\"  CH=\"-1\"  SLICEINDEX=\"1\"  VEL=\"127\"  SP=\"00000000\"  MRG=\"2\""),
              std::string::npos)
        << text;

    TiXmlDocument parsed(path.c_str());
    ASSERT_TRUE(parsed.LoadFile());
    const TiXmlElement* root = parsed.FirstChildElement("SLICESEQ");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Attribute("TIMESIGNUM"), "3");
    std::vector<std::string> names;
    for (const TiXmlAttribute* a = root->FirstChildElement("SLICESEQSTEP")->FirstAttribute(); a; a = a->Next())
        names.push_back(a->Name());
    // The first step has speed -1 and an untouched merge, so SP and MRG are left out. The second
    // step has both set and writes them.
    EXPECT_EQ(names, (std::vector<std::string>{"BEGIN", "END", "CH", "SLICEINDEX", "VEL"}));
    int steps = 0;
    for (const TiXmlElement* e = root->FirstChildElement("SLICESEQSTEP"); e; e = e->NextSiblingElement())
        ++steps;
    EXPECT_EQ(steps, 3);
    if (brastel::test::haveTool("xmllint")) {
        std::string out;
        EXPECT_EQ(brastel::test::runCommand("xmllint --noout --nonet '" + path + "' 2>&1", &out), 0) << out;
    }

    XmlDocument doc;
    doc.path.assign(path.c_str());
    XmlElement top, element;
    ASSERT_TRUE(doc.load(top));
    ASSERT_TRUE(top.nextChild(element));
    // This reads through serialize into an existing object, where the tests above use the static
    // readFromXml.
    SliceSequence back(1);
    back.serialize(element, false);
    ASSERT_EQ(back.count(), 3);
    EXPECT_FLOAT_EQ(back.tempo, 97.5f);
    EXPECT_EQ(back.numerator, 3);
    EXPECT_EQ(back.stepAt(1)->end, 1000);
    // Speed 0 must be written out, since a step without SP reads back as -1 and the two values
    // would otherwise merge.
    EXPECT_EQ(back.stepAt(1)->speed, 0.0f);
    EXPECT_EQ(back.stepAt(1)->merge, 2);
    EXPECT_EQ(back.stepAt(0)->speed, -1.0f);
}
