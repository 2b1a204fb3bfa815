// The part's LFO set as "LFO" children: eight written, eight read, and the
// six-LFO documents of version 24 whose sixth LFO fills the last three.
#include "EngineObservers.h"
#include "PartEngineUnderTest.h"
#include "TestSupport.h"
#include "XmlTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using brastel::test::runCommand;
using brastel::test::systemPython;
using brastel::test::makeTempDir;
using brastel::test::writeFileBytes;

namespace {

// Feeds hand-built XML sets to lfoSetXml and checks which parameters they reach, then writes a set
// and reads it back. An LFO takes 16 consecutive parameters from kFirst, with its center at offset
// 1 and its rate at offset 3. The third argument of lfoSetXml is 1 to write and 0 to read, and the
// version passed with a read decides whether the sixth child also fills LFOs 7 and 8. The tests
// set the load flags before reading.
constexpr int kFirst = 2169;

// Keeps the parameter indexes in the order the engine reports reading them, duplicates included,
// and ignores writes.
class IndexRecorder : public SerializationObserver {
public:
    void attributeWritten(XmlElement&, const char*, int) override {}
    void attributeRead(XmlElement&, const char*, int index) override { read.push_back(index); }
    std::vector<int> read;
};

// n "LFO" children; child c has rate 0.1 c + 0.05 and center 0.01 c, in decimal.
std::string lfoSet(int n)
{
    // The Other child comes first with a rate of 0.9, so a reader that counted children without
    // looking at their name would shift every expected rate.
    std::string text = "<LFO_SET><Other rate=\"0.9\" />";
    for (int c = 0; c < n; ++c)
        text += "<LFO rate=\"" + std::to_string(0.1 * c + 0.05) + "\" center=\"" + std::to_string(0.01 * c) +
                "\" />";
    return text + "</LFO_SET>";
}

void readSet(SynthEngine& e, const std::string& text, int version)
{
    SimpleString source(text.c_str());
    XmlDocument doc(&source);
    XmlElement top, set;
    // A failed ASSERT only leaves this helper; the calling test runs on and then fails on its own
    // values.
    ASSERT_TRUE(doc.load(top) && top.nextChild(set));
    e.lfoSetXml(set, kFirst, 0, version);
}

float rate(SynthEngine& e, int lfo) { return e.getParameter(kFirst + 16 * lfo + 3); }

} // namespace

TEST(LfoSetXml, SixLfosOfAnOlderPatchFillTheLastThreeFromTheSixth)
{
    PartEngineUnderTest engine;
    engine.setLoadFlags(kLoadValues | kLoadCustomControls);
    IndexRecorder recorder;
    engine.setSerializationObserver(&recorder);
    readSet(engine, lfoSet(6), 24);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(rate(engine, i), 0.1f * i + 0.05f) << i;
    // The sixth child has c = 5: rate 0.1 * 5 + 0.05 = 0.55 and center 0.01 * 5 = 0.05.
    for (int i = 5; i < 8; ++i) {
        EXPECT_FLOAT_EQ(rate(engine, i), 0.55f) << i;
        EXPECT_FLOAT_EQ(engine.getParameter(kFirst + 16 * i + 1), 0.05f) << i;
    }
    // Offsets 80 to 111 belong to the sixth and seventh LFO. Their values arrive, but the observer
    // is told only of the eighth LFO's reads.
    for (int index : recorder.read)
        EXPECT_TRUE(index < kFirst + 80 || index >= kFirst + 112) << index;
    int lfo8Reads = 0;
    for (int index : recorder.read)
        lfo8Reads += index >= kFirst + 112 && index < kFirst + 128;
    EXPECT_EQ(lfo8Reads, 16);
    // The call must hand back the caller's observer and load flags as it found them.
    EXPECT_EQ(engine.getSerializationObserver(), &recorder);
    EXPECT_EQ(engine.getLoadFlags(), kLoadValues | kLoadCustomControls);
    // The recorder is declared after the engine and so is destroyed first; detach it while it
    // still exists.
    engine.setSerializationObserver(nullptr);

    // A seventh and eighth child overwrite the copies.
    PartEngineUnderTest eight;
    eight.setLoadFlags(kLoadValues);
    readSet(eight, lfoSet(8), 24);
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(rate(eight, i), 0.1f * i + 0.05f) << i;
    EXPECT_EQ(eight.getLoadFlags(), kLoadValues);
}

TEST(LfoSetXml, CurrentPatchReadsTheFirstEightChildren)
{
    PartEngineUnderTest engine;
    engine.setLoadFlags(kLoadValues);
    // The ninth child would bring a rate of 0.85, which no LFO may show.
    readSet(engine, lfoSet(9), 25);
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(rate(engine, i), 0.1f * i + 0.05f) << i;

    // Six children at the current version: the LFOs no child reaches keep
    // their values.
    PartEngineUnderTest six;
    six.setLoadFlags(kLoadValues);
    // A marker in the seventh LFO: reading these six children as version 24 would replace 0.3 with
    // 0.55.
    six.setParameter(kFirst + 16 * 6 + 3, 0, 0, 0.3f);
    readSet(six, lfoSet(6), 25);
    EXPECT_FLOAT_EQ(rate(six, 5), 0.55f);
    EXPECT_FLOAT_EQ(rate(six, 6), 0.3f);
}

TEST(LfoSetXml, WrittenSetIsEightLfosThatReadBack)
{
    PartEngineUnderTest engine;
    for (int i = 0; i < 8; ++i)
        engine.setParameter(kFirst + 16 * i + 3, 0, 0, 0.02f * (i + 1));
    const std::string path = writeElement(
        [&](XmlElement& w) {
            engine.lfoSetXml(w, kFirst, 1, -1);
        },
        true);
    EXPECT_EQ(runCommand("xmllint --noout '" + path + "' 2>&1"), 0);
    const std::string script = makeTempDir("lfoset") + "/count.py";
    writeFileBytes(script, "import sys\nimport xml.etree.ElementTree as ET\n"
                           "r = ET.parse(sys.argv[1]).getroot()\n"
                           "print(len(r.findall('LFO')), len(r.find('LFO').attrib))\n");
    std::string out;
    ASSERT_EQ(runCommand(systemPython() + " '" + script + "' '" + path + "'", &out), 0);
    EXPECT_EQ(out, "8 16\n");

    PartEngineUnderTest back;
    back.setLoadFlags(kLoadValues);
    XmlElement top, set;
    SimpleString text(brastel::test::readFileBytes(path).c_str());
    XmlDocument parsed(&text);
    ASSERT_TRUE(parsed.load(top) && top.nextChild(set));
    back.lfoSetXml(set, kFirst, 0, 25);
    // Exact equality over 8 * 16 = 128 parameters: the decimal text must lose nothing of a float.
    for (int p = kFirst; p < kFirst + 128; ++p)
        EXPECT_EQ(back.getParameter(p), engine.getParameter(p)) << p;
}
