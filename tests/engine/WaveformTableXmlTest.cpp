// A layer's waveform tables as "wf%d" name lists and as waveform-table
// preset files. The waveform files come from tools/fixtures/waveform_bundles.py
// (sample h of frame k of the file with marker m is m + (h + 4096 k) / 262144);
// written documents are checked by xmllint and read back by python3's
// xml.etree.
#include "TestSupport.h"
#include "WaveformFixtures.h"
#include "XmlTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::writeFileBytes;

namespace {

std::string nameOf(TableWaveform* w)
{
    SimpleString name;
    if (!w || !w->copyName(name))
        return "<none>";
    return name.text();
}

// The file with this marker, unrotated, in every frame.
bool holdsMarker(TableWaveform* w, int marker)
{
    if (!w || w->frameCount != TableWaveform::kMaxFrames)
        return false;
    for (int k = 0; k < TableWaveform::kMaxFrames; k += 21)
        for (int h : {0, 1, 2047, 4095})
            if (w->frame(k)[h] != float(double(marker) + double(h + 4096 * k) / 262144.0))
                return false;
    return true;
}

// Reads the attribute text of one element <P .../> as a table.
void readTable(SynthEngine& e, const std::string& attributes, int layer, int code)
{
    Parsed p(attributes);
    ASSERT_TRUE(p.ok) << attributes;
    e.waveformTableXml(p.element, layer, 0, code);
}

class WaveformTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureWaveformFiles();
        engine.setLoadFlags(kLoadValues);
    }
    std::string notice()
    {
        SimpleString text;
        return engine.getLoadNotice(text) ? text.text() : "";
    }
    PlainPartEngine engine;
};

} // namespace

TEST_F(WaveformTables, AGapEndsTheListAndAFailedLoadIsReportedAndSkipped)
{
    // 'wf3' after a missing 'wf2' is never looked at.
    readTable(engine, std::string("wf0=\"") + kRamp + "\" wf1=\"" + kRampTwo + "\" wf3=\"" + kGlass + "\"", 0, -1);
    PointerArray* own = engine.waveformList(0, -1);
    ASSERT_EQ(own->count(), 2);
    EXPECT_TRUE(holdsMarker(at(own, 0), 90));
    EXPECT_TRUE(holdsMarker(at(own, 1), 91));
    EXPECT_EQ(nameOf(at(own, 1)), kRampTwo);
    EXPECT_EQ(notice(), "");

    // A missing file and a short one each post the notice; the places after
    // them still load.
    readTable(engine, std::string("wf0=\"Single/None.mrvwf\" wf1=\"") + kRamp + "\" wf2=\"" + kShort + "\" wf3=\"" +
                          kGlass + "\"",
              1, 2);
    PointerArray* slot = engine.waveformList(1, 2);
    ASSERT_EQ(slot->count(), 4);
    EXPECT_EQ(nameOf(at(slot, 0)), "");
    EXPECT_TRUE(holdsMarker(at(slot, 1), 90));
    EXPECT_EQ(nameOf(at(slot, 2)), "");
    EXPECT_TRUE(holdsMarker(at(slot, 3), 1));
    EXPECT_EQ(notice(), "Error loading waveform.");
    // The other layer's tables are untouched.
    EXPECT_EQ(engine.waveformList(0, 2)->count(), 0);
}

TEST_F(WaveformTables, ReadingEmptiesTheOldNamesFirst)
{
    readTable(engine, std::string("wf0=\"") + kRamp + "\" wf1=\"" + kRampTwo + "\" wf2=\"" + kGlass + "\"", 0, -3);
    PointerArray* ring = engine.waveformList(0, -3);
    ASSERT_EQ(ring->count(), 3);
    // A shorter list names only its places; a place whose name the list
    // repeats is read again from the file.
    at(ring, 0)->frames[0] = -5.0f;
    readTable(engine, std::string("wf0=\"") + kRamp + "\"", 0, -3);
    ASSERT_EQ(ring->count(), 3);
    EXPECT_TRUE(holdsMarker(at(ring, 0), 90));
    EXPECT_FALSE(at(ring, 1)->isLoaded());
    EXPECT_FALSE(at(ring, 2)->isLoaded());
    // An empty list empties every name.
    readTable(engine, "other=\"x\"", 0, -3);
    EXPECT_FALSE(at(ring, 0)->isLoaded());
}

TEST_F(WaveformTables, ReadsThatChangeNothing)
{
    readTable(engine, std::string("wf0=\"") + kRamp + "\"", 0, -2);
    PointerArray* fm = engine.waveformList(0, -2);
    ASSERT_EQ(fm->count(), 1);
    // Without the full-load bit, with an unknown table code and for a layer
    // that does not exist, the table keeps its waveform.
    engine.setLoadFlags(0);
    readTable(engine, std::string("wf0=\"") + kRampTwo + "\"", 0, -2);
    engine.setLoadFlags(kLoadValues);
    for (int code : {-4, 4})
        readTable(engine, std::string("wf0=\"") + kRampTwo + "\"", 0, code);
    readTable(engine, std::string("wf0=\"") + kRampTwo + "\"", 2, -2);
    EXPECT_EQ(nameOf(at(fm, 0)), kRamp);
    EXPECT_TRUE(holdsMarker(at(fm, 0), 90));
    EXPECT_EQ(notice(), "");
}

TEST_F(WaveformTables, WritingStopsAtTheFirstPlaceNotLoaded)
{
    readTable(engine,
              std::string("wf0=\"") + kRamp + "\" wf1=\"" + kGlass + "\" wf2=\"" + kRampTwo + "\" wf3=\"" + kRamp + "\"",
              1, 0);
    at(engine.waveformList(1, 0), 2)->setName("");
    const auto attributes = attributesOf(writeElement([&](XmlElement& w) { engine.waveformTableXml(w, 1, 1, 0); }));
    const std::vector<std::pair<std::string, std::string>> expected = {{"wf0", kRamp}, {"wf1", kGlass}};
    EXPECT_EQ(attributes, expected);
    // An empty table, an unknown code and a missing layer write nothing.
    const int cases[][2] = {{1, 1}, {1, 4}, {2, -1}};
    for (const auto& c : cases)
        EXPECT_TRUE(attributesOf(writeElement([&](XmlElement& w) { engine.waveformTableXml(w, c[0], 1, c[1]); }))
                        .empty())
            << c[0] << " " << c[1];
}

TEST_F(WaveformTables, TableFilesCarryTheMainListAndRestoreTheLoadFlags)
{
    readTable(engine, std::string("wf0=\"") + kGlass + "\" wf1=\"" + kRampTwo + "\"", 0, -1);
    const std::string folder = makeTempDir("wftable");
    const std::string path = folder + "/Pair.wavtbl";
    ASSERT_EQ(engine.saveWaveformTableFile(0, path.c_str()), 1);
    const std::string text = readFileBytes(path);
    EXPECT_EQ(text.rfind("<MorphableTableOfWaveforms ", 0), 0u) << text;
    const std::vector<std::pair<std::string, std::string>> expected = {{"wf0", kGlass}, {"wf1", kRampTwo}};
    EXPECT_EQ(attributesOf(path), expected);

    PlainPartEngine other;
    other.setLoadFlags(0x1234);
    EXPECT_EQ(other.loadWaveformTableFile(1, path.c_str()), 1);
    EXPECT_EQ(other.getLoadFlags(), 0x1234u);
    PointerArray* own = other.waveformList(1, -1);
    ASSERT_EQ(own->count(), 2);
    EXPECT_TRUE(holdsMarker(at(own, 0), 1));
    EXPECT_TRUE(holdsMarker(at(own, 1), 91));
    EXPECT_EQ(other.waveformList(0, -1)->count(), 0);

    // A hand-written file in the same form.
    const std::string hand = folder + "/Hand.wavtbl";
    ASSERT_TRUE(writeFileBytes(hand, std::string("<MorphableTableOfWaveforms wf0=\"") + kRamp + "\" />"));
    EXPECT_EQ(other.loadWaveformTableFile(1, hand.c_str()), 1);
    EXPECT_TRUE(holdsMarker(at(own, 0), 90));
    EXPECT_FALSE(at(own, 1)->isLoaded());

    // Another root, broken XML and a missing file change nothing.
    const std::string foreign = folder + "/Foreign.wavtbl";
    ASSERT_TRUE(writeFileBytes(foreign, std::string("<WaveformBundle wf0=\"") + kRampTwo + "\" />"));
    const std::string broken = folder + "/Broken.wavtbl";
    ASSERT_TRUE(writeFileBytes(broken, std::string("<MorphableTableOfWaveforms wf0=\"") + kRampTwo));
    for (const std::string& p : {foreign, broken, folder + "/Missing.wavtbl"}) {
        EXPECT_EQ(other.loadWaveformTableFile(1, p.c_str()), 0) << p;
        EXPECT_EQ(nameOf(at(own, 0)), kRamp) << p;
        EXPECT_EQ(other.getLoadFlags(), 0x1234u);
    }
    // A save that cannot be written reports it and leaves no file.
    const std::string unwritable = folder + "/No Folder/Pair.wavtbl";
    EXPECT_EQ(engine.saveWaveformTableFile(0, unwritable.c_str()), 0);
    EXPECT_EQ(runCommand("test -e '" + unwritable + "'"), 1);
}
