// Presets of single modules of a part as texts and files: breakpoint
// envelopes ("ENV"). Written texts and files are checked by xmllint and read
// back by python3's xml.etree; hand-written presets use decimal floats.
#include "PlainPartEngine.h"
#include "StoredEnvelope.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::systemPython;
using brastel::test::writeFileBytes;

namespace {

constexpr int kAmp0 = 173;   // layer 0's amplitude envelope
constexpr int kAmp1 = 595;   // layer 1's
constexpr int kMod0 = 2298;  // modulation envelope 1

// Five points: levels 0, 1, 0.6, 0.6, 0; times 0, 0.05, 0.2, 0.5, 0.8; a
// curved third segment.
void shapeEnvelope(SynthEngine& e, int id)
{
    StoredEnvelope env(4);
    const float levels[] = {0.0f, 1.0f, 0.6f, 0.6f, 0.0f};
    const float times[] = {0.0f, 0.05f, 0.2f, 0.5f, 0.8f};
    for (int i = 4; i >= 1; --i)
        env.setTime(i, times[i]);
    for (int i = 0; i <= 4; ++i)
        env.setLevel(i, levels[i]);
    env.setShape(2, 3);
    env.setCurvature(2, 0.4f);
    env.pan = 0.25f;
    env.zoom = 0.5f;
    e.setEnvelope(id, env);
}

::testing::AssertionResult samePoints(SynthEngine& a, int idA, SynthEngine& b, int idB)
{
    StoredEnvelope x, y;
    a.getEnvelope(idA, x);
    b.getEnvelope(idB, y);
    if (x.count() != y.count())
        return ::testing::AssertionFailure() << "count " << x.count() << " vs " << y.count();
    for (int i = 0; i <= x.count(); ++i)
        if (x.getLevel(i) != y.getLevel(i) || x.getTime(i) != y.getTime(i) || x.getShape(i) != y.getShape(i) ||
            x.getCurvature(i) != y.getCurvature(i))
            return ::testing::AssertionFailure() << "point " << i;
    if (x.pan != y.pan || x.zoom != y.zoom)
        return ::testing::AssertionFailure() << "pan/zoom";
    return ::testing::AssertionSuccess();
}

// The root's tag, its attribute names and the number of its children as
// python3's xml.etree reads the file ("ENV c,pan,zoom 5"); xmllint must
// accept the file too.
std::string outline(const std::string& path)
{
    EXPECT_EQ(runCommand("xmllint --noout '" + path + "' 2>&1"), 0);
    std::string out;
    EXPECT_EQ(runCommand(systemPython() +
                             " -c \"import sys, xml.etree.ElementTree as ET; r = ET.parse(sys.argv[1]).getroot(); "
                             "print(r.tag, ','.join(r.attrib), len(list(r)))\" '" +
                             path + "'",
                         &out),
              0);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

} // namespace

TEST(ModulePresets, EnvelopeTextsCarryThePointsAndKeepTheSettings)
{
    PlainPartEngine engine;
    shapeEnvelope(engine, kMod0);
    SimpleString text;
    engine.envelopeToText(kMod0, text);
    const std::string written = text.text();
    EXPECT_EQ(written.rfind("<ENV  c=\"4\" ", 0), 0u) << written;
    const std::string path = makeTempDir("envtext") + "/env.xml";
    ASSERT_TRUE(writeFileBytes(path, written));
    EXPECT_EQ(outline(path), "ENV c,pan,zoom 5");

    // Pasted into layer 1's amplitude envelope: its points follow, its own
    // settings stay.
    PlainPartEngine other;
    StoredEnvelope before;
    other.getEnvelope(kAmp1, before);
    before.loopOption = 2;
    before.followerSensitivity = 0.7f;
    other.setEnvelope(kAmp1, before);
    EXPECT_EQ(other.envelopeFromText(kAmp1, text), 1);
    EXPECT_TRUE(samePoints(engine, kMod0, other, kAmp1));
    StoredEnvelope after;
    other.getEnvelope(kAmp1, after);
    EXPECT_EQ(after.loopOption, 2);
    EXPECT_EQ(after.followerSensitivity, 0.7f);
    // Layer 0's envelope is another one.
    EXPECT_FALSE(samePoints(engine, kMod0, other, kAmp0));

    // Other roots and broken texts change nothing.
    for (const char* bad : {"<Granularity c=\"3\" />", "<ENV c=\"3\"", ""}) {
        EXPECT_EQ(other.envelopeFromText(kAmp0, SimpleString(bad)), 0) << bad;
        EXPECT_FALSE(samePoints(engine, kMod0, other, kAmp0)) << bad;
    }
}

TEST(ModulePresets, EnvelopeFilesSaveLoadAndRestoreTheFlags)
{
    PlainPartEngine engine;
    shapeEnvelope(engine, kAmp0);
    const std::string folder = makeTempDir("envfile");
    const std::string path = folder + "/Pluck.env";
    ASSERT_EQ(engine.saveEnvelopeFile(kAmp0, path.c_str()), 1);
    EXPECT_EQ(readFileBytes(path).rfind("<ENV ", 0), 0u);
    EXPECT_EQ(outline(path), "ENV c,pan,zoom 5");

    PlainPartEngine other;
    other.setLoadFlags(0x40);
    EXPECT_EQ(other.loadEnvelopeFile(kMod0, path.c_str()), 1);
    EXPECT_EQ(other.getLoadFlags(), 0x40u);
    EXPECT_TRUE(samePoints(engine, kAmp0, other, kMod0));

    // A hand-written preset with decimal floats.
    const std::string hand = folder + "/Hand.env";
    ASSERT_TRUE(writeFileBytes(hand, "<ENV c=\"3\" pan=\"0.5\" zoom=\"1.0\">"
                                     "<p l=\"0.0\" t=\"0.0\" s=\"0\" c=\"0.5\" />"
                                     "<p l=\"1.0\" t=\"0.125\" s=\"2\" c=\"0.5\" />"
                                     "<p l=\"0.5\" t=\"0.25\" s=\"0\" c=\"0.5\" />"
                                     "<p l=\"0.0\" t=\"0.75\" s=\"0\" c=\"0.5\" /></ENV>"));
    EXPECT_EQ(other.loadEnvelopeFile(kAmp1, hand.c_str()), 1);
    StoredEnvelope read;
    other.getEnvelope(kAmp1, read);
    ASSERT_EQ(read.count(), 3);
    EXPECT_EQ(read.getLevel(1), 1.0f);
    EXPECT_EQ(read.getTime(2), 0.25f);
    EXPECT_EQ(read.getTime(3), 0.75f);
    EXPECT_EQ(read.getShape(1), 2);
    EXPECT_EQ(read.pan, 0.5f);

    // Another root, broken XML and a missing file change nothing.
    const std::string foreign = folder + "/Foreign.env";
    ASSERT_TRUE(writeFileBytes(foreign, "<Granularity c=\"3\" />"));
    const std::string broken = folder + "/Broken.env";
    ASSERT_TRUE(writeFileBytes(broken, "<ENV c=\"3\" pan=\"0.5\""));
    for (const std::string& p : {foreign, broken, folder + "/Missing.env"}) {
        EXPECT_EQ(other.loadEnvelopeFile(kMod0, p.c_str()), 0) << p;
        EXPECT_TRUE(samePoints(engine, kAmp0, other, kMod0)) << p;
        EXPECT_EQ(other.getLoadFlags(), 0x40u);
    }
    const std::string unwritable = folder + "/No Folder/Pluck.env";
    EXPECT_EQ(engine.saveEnvelopeFile(kAmp0, unwritable.c_str()), 0);
    EXPECT_EQ(runCommand("test -e '" + unwritable + "'"), 1);
}
