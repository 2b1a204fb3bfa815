// Rack and effect presets of an engine: the engine's own slot and rack
// exchanges under its load flags, and the default preset of an effect type.
#include "TestEngine.h"

#include "EffectsRack.h"
#include "DiskQueries.h"
#include "XmlDocument.h"
#include "PathTexts.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

namespace {

// Sends effect slots and whole racks through preset files and checks that they arrive at the
// parameters asked for. The rack tested here starts at this index and holds four slots of 17
// parameters: the type, the active switch, then the effect's own values P0, P1 and so on. fillRack
// gives the slots distinguishable contents, one engine saves them, and another usually loads them
// elsewhere while its load flags are watched. Further tests cover slots missing from the file,
// paths that cannot be written, the keep flag and the folders searched for a type's default
// preset.
constexpr int kRack = 2335;
constexpr int kCount = 2974;

// Each value encodes its slot and place, so a shifted slot cannot pass unnoticed: with base 0.1,
// slot 1 and place 3 give 0.1 + 0.20 = 0.30. The slot of type 0 gets values as well.
void fillRack(TestEngine& e, int first, float base)
{
    const int types[4] = {26, 10, 0, 19};
    for (int s = 0; s < 4; ++s) {
        e.setParameter(first + 17 * s, 0, 0, indexToParameterValue(types[s]));
        for (int k = 1; k < 17; ++k)
            e.setParameter(first + 17 * s + k, 0, 0, base + 0.01f * float(s * 17 + k));
    }
}

// A snapshot of the whole table, used to show that a refused preset changes nothing anywhere.
std::vector<float> values(TestEngine& e)
{
    std::vector<float> v;
    for (int i = 0; i < kCount; ++i)
        v.push_back(e.getParameter(i));
    return v;
}

TEST(EnginePresets, RackPresetRoundTripsUnderTheEnginesFlags)
{
    TestEngine engine(kCount);
    fillRack(engine, kRack, 0.1f);
    const std::string dir = brastel::test::makeTempDir("enginepresets");
    const std::string path = dir + "/Rack.fxr_qdx";
    ASSERT_EQ(engine.saveRackPreset(path.c_str(), kRack), 1);
    TiXmlDocument doc(path.c_str());
    ASSERT_TRUE(doc.LoadFile());
    EXPECT_STREQ(doc.RootElement()->Value(), "KIVOEffectRack");
    int children = 0;
    for (const TiXmlElement* c = doc.RootElement()->FirstChildElement("EFFMODULE"); c;
         c = c->NextSiblingElement("EFFMODULE"))
        ++children;
    // The slot of type 0 is written too, which keeps the other slots at their places.
    EXPECT_EQ(children, 4);

    // Into the second rack of another engine whose flags would read nothing.
    TestEngine other(kCount);
    // The preset functions have to use flags of their own, or no value would be read, and must put
    // the caller's back afterwards.
    other.setLoadFlags(kLoadMidiLearns);
    // The next rack begins 69 parameters on, one more than the 4 times 17 = 68 slot parameters
    // compared below.
    EXPECT_EQ(other.loadRackPreset(path.c_str(), kRack + 69, 0), 1);
    EXPECT_EQ(other.getLoadFlags(), kLoadMidiLearns);
    for (int i = 0; i < 68; ++i)
        EXPECT_EQ(other.getParameter(kRack + 69 + i), engine.getParameter(kRack + i)) << i;

    // An effect preset read as a rack preset changes nothing, and the reverse.
    const std::string slot = dir + "/Slot.fxp_qdx";
    ASSERT_EQ(engine.saveEffectPreset(slot.c_str(), kRack + 17), 1);
    const std::vector<float> before = values(other);
    // The result is 1 although the root element does not fit and nothing is applied. It therefore
    // does not tell the caller that the preset took effect.
    EXPECT_EQ(other.loadRackPreset(slot.c_str(), kRack, 0), 1);
    EXPECT_EQ(other.loadEffectPreset(path.c_str(), kRack, 0), 1);
    EXPECT_EQ(values(other), before);
    EXPECT_EQ(other.getLoadFlags(), kLoadMidiLearns);

    // Slot 1 was saved and is loaded into slot 3, 51 = 3 times 17 parameters on, so the file is
    // not bound to its place.
    EXPECT_EQ(other.loadEffectPreset(slot.c_str(), kRack + 51, 0), 1);
    for (int k = 0; k < 17; ++k)
        EXPECT_EQ(other.getParameter(kRack + 51 + k), engine.getParameter(kRack + 17 + k)) << k;
}

TEST(EnginePresets, RackElementEmptiesTheSlotsItDoesNotHold)
{
    TestEngine engine(kCount);
    fillRack(engine, kRack, 0.2f);
    // serializeEffectRack is called directly here, without the preset functions around it, so the
    // test itself must allow values to be read.
    engine.setLoadFlags(kLoadValues);
    const SimpleString text("<EFFRACK><EFFMODULE Type=\"RIZ Izave\" Active=\"1.0\" />"
                            "<EFFMODULE Type=\"Graphic 12-Band EQ\" /></EFFRACK>");
    SimpleString copy(&text);
    XmlDocument doc(&copy);
    XmlElement top, rack;
    ASSERT_TRUE(doc.load(top) && top.nextChild(rack));
    engine.serializeEffectRack(rack, kRack, 0, 0);
    EXPECT_EQ(parameterValueToIndex(engine.getParameter(kRack)), 26);
    EXPECT_EQ(parameterValueToIndex(engine.getParameter(kRack + 17)), 10);
    EXPECT_EQ(engine.getParameter(kRack + 34), 0.0f);
    // This slot held type 19 before, so the 0 shows that a slot absent from the element is emptied
    // and not kept.
    EXPECT_EQ(engine.getParameter(kRack + 51), 0.0f);
}

TEST(EnginePresets, SavingReportsAFileThatCannotBeWritten)
{
    TestEngine engine(kCount);
    const std::string dir = brastel::test::makeTempDir("enginepresets");
    EXPECT_EQ(engine.saveRackPreset((dir + "/none/Rack.fxr_qdx").c_str(), kRack), 0);
    EXPECT_EQ(engine.saveEffectPreset((dir + "/none/Slot.fxp_qdx").c_str(), kRack), 0);
    // A failed save must not have created the missing folder on its way.
    EXPECT_FALSE(isFolder((dir + "/none").c_str()));
}

// Looks for a suitable type instead of fixing a number, so the test survives changes to the effect
// list. Without a match it gives -1, which the caller's assertion stops.
int keepingType()
{
    for (int type = 1; type < kEffectTypeCount; ++type)
        if (EffectsRack::keepsFirstParameterOnLoad(type))
            return type;
    return -1;
}

TEST(EnginePresets, KeepFlagKeepsTheFirstParameterOfTypesThatAskForIt)
{
    const int type = keepingType();
    ASSERT_GT(type, 0);
    SimpleString name;
    EffectsRack::getTypeName(type, name);
    const std::string path = brastel::test::makeTempDir("keep") + "/k.fxp_qdx";
    ASSERT_TRUE(brastel::test::writeFileBytes(
        path, std::string("<KIVOEffect Type=\"") + name.text() + "\" P0=\"0.75\" P1=\"0.5\" Active=\"1.0\" />"));
    TestEngine engine(kCount);
    engine.setParameter(kRack + 2, 0, 0, 0.25f);
    engine.loadEffectPreset(path.c_str(), kRack, 1);
    EXPECT_EQ(parameterValueToIndex(engine.getParameter(kRack)), type);
    // P0 lies two places after the type. With the keep flag its old 0.25 survives while P1 is
    // still loaded; the second load, without the flag, brings in 0.75.
    EXPECT_EQ(engine.getParameter(kRack + 2), 0.25f);
    EXPECT_EQ(engine.getParameter(kRack + 3), 0.5f);
    engine.loadEffectPreset(path.c_str(), kRack, 0);
    EXPECT_EQ(engine.getParameter(kRack + 2), 0.75f);
}

TEST(EnginePresets, DefaultPresetOfATypeComesFromTheFactoryFolders)
{
    TestEngine engine(kCount);
    SimpleString data;
    engine.getDataFolder(data);
    SimpleString typeName;
    EffectsRack::getTypeName(26, typeName);
    // Only the fallback folder holds presets at first.
    const std::string fallback =
        std::string(data.text()) + "/Factory/Core Library/Presets/Effects/" + typeName.text();
    ASSERT_EQ(brastel::test::runCommand("mkdir -p '" + fallback + "'"), 0);
    ASSERT_TRUE(brastel::test::writeFileBytes(fallback + "/00. Default Preset.fxp_qdx",
                                              "<KIVOEffect Type=\"RIZ Izave\" P3=\"0.5\" Active=\"1.0\" />"));
    engine.setParameter(kRack + 5, 0, 0, 0.9f);
    EXPECT_EQ(engine.loadFactoryEffectPreset(26, kRack), 1);
    // P3 is found at 2 + 3 = 5 places after the type, and its 0.5 replaces the 0.9 set above.
    EXPECT_EQ(engine.getParameter(kRack + 5), 0.5f);
    EXPECT_EQ(engine.getParameter(kRack + 1), 1.0f);

    // Once the settings library's folder exists it is the one used.
    const std::string primary =
        std::string(data.text()) + "/Settings Library/Presets/Factory/Effects/" + typeName.text();
    ASSERT_EQ(brastel::test::runCommand("mkdir -p '" + primary + "'"), 0);
    ASSERT_TRUE(brastel::test::writeFileBytes(primary + "/00. Default Preset.fxp_qdx",
                                              "<KIVOEffect Type=\"RIZ Izave\" P3=\"0.25\" />"));
    EXPECT_EQ(engine.loadFactoryEffectPreset(26, kRack), 1);
    EXPECT_EQ(engine.getParameter(kRack + 5), 0.25f);
    // The second preset has no Active attribute, which sets the switch to 0 instead of keeping the
    // 1 from the load before.
    EXPECT_EQ(engine.getParameter(kRack + 1), 0.0f);
    // Both trees are removed because the choice of folder depends on their existence, and another
    // test starts from a data folder without them.
    ASSERT_EQ(brastel::test::runCommand("rm -r '" + std::string(data.text()) + "/Settings Library/Presets/Factory' '" +
                                        std::string(data.text()) + "/Factory'"),
              0);
}

} // namespace
