// A part's preset files: velocity curves (".velcrv"), and its racks' and
// effects' presets through the engine's one preset implementation.
#include "PartEngineUnderTest.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::writeFileBytes;

namespace {

constexpr int kName = 2513;
// First of four neighbouring values. The hand-written file below fills offsets 0, 1 and 3 from
// vcx, vcy and vcb, while offset 2 falls back to 0.5.
constexpr int kCurve = 2514;
// The rack test uses 68 values from here, four slots of 17 with the type first, so 2335 to 2402;
// the second rack's range therefore does not overlap it.
constexpr int kPartRack = 2335;
constexpr int kSecondRack = 2404;

std::string curveName(SynthEngine& e)
{
    const SimpleString* name = e.parameterText(kName);
    return name != nullptr ? name->text() : "<none>";
}

// Snapshots the numeric parameters only; the curve's name is a text and has to be checked
// separately.
std::vector<float> allValues(SynthEngine& e)
{
    std::vector<float> v;
    for (int i = 0; i < PartLayout::kParameterCount; ++i)
        v.push_back(e.getParameter(i));
    return v;
}

} // namespace

TEST(PartPresetFiles, VelocityCurveFileRoundTripsAndIsNamedAfterTheFile)
{
    PartEngineUnderTest engine;
    // These are exact binary fractions, so the round trip can be compared with EXPECT_EQ, and all
    // four differ, so swapped values would show.
    const float curve[4] = {0.125f, 0.25f, 0.75f, 0.875f};
    for (int i = 0; i < 4; ++i)
        engine.setParameter(kCurve + i, 0, 0, curve[i]);
    engine.setParameterText(kName, "Soft");
    const std::string dir = makeTempDir("velcrv");

    // Without the name flag the name is written empty: the file's name wins.
    const std::string warm = dir + "/Warm.velcrv";
    ASSERT_EQ(engine.saveVelocityCurveFile(warm.c_str(), 0), 1);
    const std::string bytes = readFileBytes(warm);
    // Searching backwards from position 0 can match only at the very start, so nothing may precede
    // the root element.
    EXPECT_EQ(bytes.rfind("<VelocityCurve", 0), 0u) << bytes;
    EXPECT_NE(bytes.find("VCname=\"\""), std::string::npos);
    EXPECT_EQ(runCommand("xmllint --noout '" + warm + "' 2>&1"), 0);

    PartEngineUnderTest other;
    other.setLoadFlags(kLoadValues);
    EXPECT_EQ(other.loadVelocityCurveFile(warm.c_str()), 1);
    EXPECT_EQ(curveName(other), "Warm");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(other.getParameter(kCurve + i), curve[i]) << i;

    // With it, the stored name is read after the file's name.
    const std::string named = dir + "/Other.velcrv";
    ASSERT_EQ(engine.saveVelocityCurveFile(named.c_str(), 1), 1);
    // The same engine still holds "Warm" from the first load, so "Soft" can be neither a leftover
    // nor this file's own name.
    EXPECT_EQ(other.loadVelocityCurveFile(named.c_str()), 1);
    EXPECT_EQ(curveName(other), "Soft");
}

TEST(PartPresetFiles, HandWrittenCurveWithDecimalFloatsAndMissingValues)
{
    const std::string dir = makeTempDir("velcrv");
    const std::string path = dir + "/Gentle Touch.velcrv";
    ASSERT_TRUE(writeFileBytes(path, "<VelocityCurve vcx=\"0.3\" vcy=\"0.6\" vcb=\"0.05\" />"));
    PartEngineUnderTest engine;
    engine.setLoadFlags(kLoadValues);
    // Set away from the default first, so that reading 0.5 afterwards proves the load resets a
    // missing value rather than leaving it alone.
    engine.setParameter(kCurve + 2, 0, 0, 0.9f);
    EXPECT_EQ(engine.loadVelocityCurveFile(path.c_str()), 1);
    EXPECT_FLOAT_EQ(engine.getParameter(kCurve), 0.3f);
    EXPECT_FLOAT_EQ(engine.getParameter(kCurve + 1), 0.6f);
    EXPECT_FLOAT_EQ(engine.getParameter(kCurve + 2), 0.5f); // missing: the default
    EXPECT_FLOAT_EQ(engine.getParameter(kCurve + 3), 0.05f);
    EXPECT_EQ(curveName(engine), "Gentle Touch");
}

TEST(PartPresetFiles, UnreadableCurveFilesChangeNothing)
{
    const std::string dir = makeTempDir("velcrv");
    // A wrong root element with a valid attribute, an element that is never closed, and a file of
    // zero bytes.
    const std::pair<std::string, std::string> files[] = {
        {"Effect.velcrv", "<KIVOEffect vcx=\"0.1\" />"},
        {"Broken.velcrv", "<VelocityCurve vcx=\"0.1\""},
        {"Empty.velcrv", ""},
    };
    PartEngineUnderTest engine;
    engine.setLoadFlags(kLoadValues);
    engine.setParameterText(kName, "Kept");
    const std::vector<float> before = allValues(engine);
    for (const auto& f : files) {
        const std::string path = dir + "/" + f.first;
        ASSERT_TRUE(writeFileBytes(path, f.second));
        EXPECT_EQ(engine.loadVelocityCurveFile(path.c_str()), 0) << f.first;
    }
    // This file was never written, so opening it fails.
    EXPECT_EQ(engine.loadVelocityCurveFile((dir + "/Missing.velcrv").c_str()), 0);
    EXPECT_EQ(allValues(engine), before);
    EXPECT_EQ(curveName(engine), "Kept");
}

TEST(PartPresetFiles, SavingACurveReportsAFileThatCannotBeWritten)
{
    PartEngineUnderTest engine;
    const std::string dir = makeTempDir("velcrv");
    EXPECT_EQ(engine.saveVelocityCurveFile((dir + "/no such folder/Warm.velcrv").c_str(), 1), 0);
    EXPECT_EQ(engine.saveVelocityCurveFile(dir.c_str(), 1), 0); // a folder stands there
    // The failed save must leave the folder in place.
    EXPECT_EQ(runCommand("test -d '" + dir + "'"), 0);
}

TEST(PartPresetFiles, UserDefaultCurvePath)
{
    PartEngineUnderTest engine;
    SimpleString folder, path;
    engine.getDataFolder(folder);
    engine.getUserVelocityCurvePath(path);
    const std::string expected =
        std::string(folder.text()) + "/Settings Library/Presets/User/Velocity Curve/User default.velcrv";
    EXPECT_EQ(std::string(path.text()), expected);
    // With an empty folder both paths would share the same empty prefix and the comparison above
    // would prove little.
    EXPECT_FALSE(folder.isEmpty());
}

TEST(PartPresetFiles, PartRackPresetsReadOnlyTheirOwnKindUnderAFullLoad)
{
    PartEngineUnderTest engine;
    const int types[4] = {26, 10, 0, 19};
    for (int s = 0; s < 4; ++s) {
        engine.setParameter(kPartRack + 17 * s, 0, 0, indexToParameterValue(types[s]));
        // Gives each setting its own value, from 0.21 (slot 0, k 1) to 0.87 (slot 3, k 16, offset
        // 67), so a shifted slot or setting cannot go unnoticed.
        for (int k = 1; k < 17; ++k)
            engine.setParameter(kPartRack + 17 * s + k, 0, 0, 0.2f + 0.01f * float(s * 17 + k));
    }
    const std::string dir = makeTempDir("partrack");
    const std::string rack = dir + "/Rack.fxr_qdx", effect = dir + "/Slot.fxp_qdx";
    ASSERT_EQ(engine.saveRackPreset(rack.c_str(), kPartRack), 1);
    // Offset 17 is the second slot, the one holding type 10.
    ASSERT_EQ(engine.saveEffectPreset(effect.c_str(), kPartRack + 17), 1);

    PartEngineUnderTest other;
    // kLoadValues is not among these flags, yet the rack load below must still bring its values in
    // and leave the flags as they were.
    const uint32_t flags = kLoadMidiLearns | kLoadCustomControls;
    other.setLoadFlags(flags);
    const std::vector<float> before = allValues(other);
    // An effect file given to the rack loader still returns 1, so only the unchanged values show
    // that nothing was applied.
    EXPECT_EQ(other.loadRackPreset(effect.c_str(), kSecondRack, 0), 1);
    EXPECT_EQ(allValues(other), before);
    EXPECT_EQ(other.getLoadFlags(), flags);

    EXPECT_EQ(other.loadRackPreset(rack.c_str(), kSecondRack, 0), 1);
    EXPECT_EQ(other.getLoadFlags(), flags);
    for (int i = 0; i < 68; ++i)
        EXPECT_EQ(other.getParameter(kSecondRack + i), engine.getParameter(kPartRack + i)) << i;
    EXPECT_EQ(other.saveRackPreset((dir + "/none/Rack.fxr_qdx").c_str(), kPartRack), 0);
}
