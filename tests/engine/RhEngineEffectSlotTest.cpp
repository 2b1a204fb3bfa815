// Effect slots of an engine: the slot element under the load flags, and the
// reaction to a changed type or unit parameter.
#include "TestEngine.h"

#include "EffectUnit.h"
#include "EffectsRack.h"
#include "ImpulseIndex.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSlot = 10;  // the slot's first parameter
constexpr int kZivozUvuriv = 19;
constexpr int kRizIzave = 26;

int typeOf(const char* name)
{
    return EffectsRack::findTypeByName(SimpleString(name));
}

struct SlotEngine : TestEngine {
    SlotEngine() : TestEngine(64) {}
    int loadEffectPreset(const char* path, int slot, int keep) override
    {
        presetLoads.push_back({path, slot});
        (void)keep;
        // The preset sets P0.
        setParameter(slot + 2, 0, 0, 0.125f);
        return 1;
    }
    std::vector<std::pair<std::string, int>> presetLoads;
};

struct CountingHook : ValueHook {
    std::vector<int> indexes;
    float hookValue(int index, RhEngine*, float value) override
    {
        indexes.push_back(index);
        return value;
    }
};

class SlotUnit : public EffectUnit {
public:
    SlotUnit() : EffectUnit(15) {}
    void processBlock(AudioBlock&) override {}
};

std::string writeSlot(SlotEngine& engine)
{
    SimpleString text;
    XmlDocument doc(&text);
    XmlElement w;
    doc.beginWriting(w);
    w.openTag("EFFMODULE");
    engine.serializeEffectSlot(w, kSlot, 1, 0);
    w.closeTag("EFFMODULE");
    doc.close();
    return text.text();
}

void readSlot(SlotEngine& engine, const std::string& attributes, int keep = 0)
{
    SimpleString text(("<EFFMODULE " + attributes + " />").c_str());
    XmlDocument doc(&text);
    XmlElement top, element;
    ASSERT_TRUE(doc.load(top) && top.nextChild(element));
    engine.serializeEffectSlot(element, kSlot, 0, keep);
}

} // namespace

TEST(RhEngineEffectSlot, TheVersionedTypeIsWrittenWithItsVersion)
{
    SlotEngine engine;
    engine.setParameter(kSlot, 0, 0, indexToParameterValue(kZivozUvuriv));
    engine.setParameter(kSlot + 6, 0, 0, indexToParameterValue(1));
    const std::string text = writeSlot(engine);
    TiXmlDocument outside;
    outside.Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    ASSERT_FALSE(outside.Error());
    const TiXmlElement* e = outside.RootElement();
    EXPECT_STREQ(e->Attribute("RirodUzadivVersion"), "2");
    EXPECT_STREQ(e->Attribute("Type"), "Zivoz Uvuriv");
    EXPECT_NE(e->Attribute("P14"), nullptr);
    EXPECT_NE(e->Attribute("Active"), nullptr);
    // Other types carry no version.
    engine.setParameter(kSlot, 0, 0, indexToParameterValue(kRizIzave));
    EXPECT_EQ(writeSlot(engine).find("RirodUzadivVersion"), std::string::npos);
}

TEST(RhEngineEffectSlot, ReadingUpgradesAndRenames)
{
    struct Case {
        const char* attributes;
        int type;
        int p4Choice;
    } cases[] = {
        {"Type=\"Zivoz Uvuriv\" P4=\"0.02\"", kZivozUvuriv, 2},
        {"RirodUzadivVersion=\"2\" Type=\"Zivoz Uvuriv\" P4=\"0.02\"", kZivozUvuriv, 1},
        {"Type=\"Zivoz Uvuriv\" P4=\"0.06\"", kZivozUvuriv, 3},
        {"Type=\"BPMDelay\"", kRizIzave, 0},
        {"Type=\"Dedov Adi Simulator\"", typeOf("Dedov Adi"), 0},
        {"Type=\"Nothing Like It\"", 0, 0},
    };
    for (const Case& c : cases) {
        SlotEngine engine;
        engine.setParameter(kSlot, 0, 0, indexToParameterValue(5));
        engine.setLoadFlags(kLoadValues);
        readSlot(engine, c.attributes);
        EXPECT_EQ(parameterValueToIndex(engine.getParameter(kSlot)), c.type) << c.attributes;
        EXPECT_EQ(parameterValueToIndex(engine.getParameter(kSlot + 6)), c.p4Choice) << c.attributes;
    }
    // Without bit 0 nothing is read.
    SlotEngine engine;
    engine.setParameter(kSlot, 0, 0, indexToParameterValue(5));
    engine.setLoadFlags(kLoadEverything & ~kLoadValues);
    readSlot(engine, "Type=\"BPMDelay\" P0=\"3f000000\"");
    EXPECT_EQ(parameterValueToIndex(engine.getParameter(kSlot)), 5);
    EXPECT_EQ(engine.getParameter(kSlot + 2), 0.0f);
}

TEST(RhEngineEffectSlot, KeptFirstParameter)
{
    ASSERT_EQ(EffectsRack::keepsFirstParameterOnLoad(kRizIzave), 1);
    for (int keep : {0, 1}) {
        SlotEngine engine;
        engine.setLoadFlags(kLoadValues);
        engine.setParameter(kSlot + 2, 0, 0, 0.75f);
        readSlot(engine, "Type=\"RIZ Izave\" P0=\"3e800000\"", keep);
        EXPECT_EQ(engine.getParameter(kSlot + 2), keep ? 0.75f : 0.25f);
    }
}

TEST(RhEngineEffectSlot, ATypeChangeByNameLoadsTheFactoryPresetUnlessItIsThePresentType)
{
    SlotEngine engine;
    CountingHook hook;
    engine.addValueHook(&hook);
    EffectsRack::registerUnit(kRizIzave, [] { return static_cast<EffectUnit*>(new SlotUnit); });
    EffectsRack rack(4);
    float value = 0.0f;
    EXPECT_EQ(engine.applyEffectTypeChange(&rack, 2, "RIZ Izave", kSlot, &value, 0), 1);
    EXPECT_EQ(value, indexToParameterValue(kRizIzave));
    EXPECT_EQ(engine.getParameter(kSlot), value);
    ASSERT_EQ(engine.presetLoads.size(), 1u);
    EXPECT_NE(engine.presetLoads[0].first.find("/RIZ Izave/00. Default Preset.fxp_qdx"), std::string::npos);
    EXPECT_EQ(engine.presetLoads[0].second, kSlot);
    // The type, then all 17 slot parameters again through the hooks.
    ASSERT_EQ(hook.indexes.size(), 18u);
    EXPECT_EQ(hook.indexes[0], kSlot);
    EXPECT_EQ(hook.indexes[17], kSlot + 16);
    EXPECT_EQ(rack.getType(2), kRizIzave);
    ASSERT_NE(rack.getUnit(2), nullptr);
    EXPECT_EQ(rack.getUnit(2)->parameterHost(), &engine);
    EXPECT_EQ(rack.getUnit(2)->firstEngineParameter(), kSlot + 2);

    // The same type again: nothing.
    hook.indexes.clear();
    EXPECT_EQ(engine.applyEffectTypeChange(&rack, 2, "RIZ Izave", kSlot, &value, 0), 1);
    EXPECT_EQ(engine.presetLoads.size(), 1u);
    EXPECT_TRUE(hook.indexes.empty());

    // A unit parameter reaches the rack's unit; the switch changes nothing.
    value = 0.4f;
    engine.applyEffectTypeChange(&rack, 2, nullptr, kSlot + 5, &value, 5);
    EXPECT_EQ(rack.getUnit(2)->getParameter(3), 0.4f);
    value = 1.0f;
    engine.applyEffectTypeChange(&rack, 2, nullptr, kSlot + 1, &value, 1);
    EXPECT_EQ(engine.presetLoads.size(), 1u);

    // A type given by value (no name) switches the unit without a preset.
    value = indexToParameterValue(0);
    engine.applyEffectTypeChange(&rack, 2, nullptr, kSlot, &value, 0);
    EXPECT_EQ(rack.getType(2), 0);
    EXPECT_EQ(engine.presetLoads.size(), 1u);
    EffectsRack::registerUnit(kRizIzave, nullptr);
}

TEST(RhEngineEffectSlot, AUnitParameterByNameBecomesItsImpulseIndex)
{
    SlotEngine engine;
    engine.setParameter(kSlot, 0, 0, indexToParameterValue(kRizIzave));
    registerImpulseIndexLookup([](const SimpleString& type, const char* name) {
        return type.compare("RIZ Izave") == 0 && std::strcmp(name, "Tape Echo") == 0 ? 4 : -1;
    });
    float value = 0.9f;
    engine.applyEffectTypeChange(nullptr, 0, "Tape Echo", kSlot + 3, &value, 3);
    EXPECT_EQ(value, indexToParameterValue(4));
    EXPECT_EQ(engine.getParameter(kSlot + 3), indexToParameterValue(4));
    value = 0.9f;
    engine.applyEffectTypeChange(nullptr, 0, "Unknown", kSlot + 3, &value, 3);
    EXPECT_EQ(value, 0.9f);
    registerImpulseIndexLookup(nullptr);
}

namespace {

// A unit that starts with values of its own, 0.05 (i + 1) for parameter i.
class OwnValuesUnit : public EffectUnit {
public:
    OwnValuesUnit() : EffectUnit(15)
    {
        for (int i = 0; i < 15; ++i)
            EffectUnit::setParameter(i, 0.05f * float(i + 1));
    }
    void processBlock(AudioBlock&) override {}
};

EffectUnit* makeOwnValuesUnit() { return new OwnValuesUnit; }

constexpr int kImpulseType = 46;  // its unit parameter 2 chooses an impulse file

struct RegisteredOwnValuesUnits {
    RegisteredOwnValuesUnits()
    {
        EffectsRack::registerUnit(kRizIzave, makeOwnValuesUnit);
        EffectsRack::registerUnit(kImpulseType, makeOwnValuesUnit);
    }
    ~RegisteredOwnValuesUnits()
    {
        EffectsRack::registerUnit(kRizIzave, nullptr);
        EffectsRack::registerUnit(kImpulseType, nullptr);
    }
};

std::string presetFolderOf(RhEngine& engine, int type)
{
    SimpleString path(SimpleString::reserve1024);
    engine.getFactoryEffectPresetPath(type, path);
    std::string folder = path.text();
    return folder.substr(0, folder.rfind('/'));
}

} // namespace

// A type given by value brings the parameters the unit plays with: its
// factory preset when one is installed, else the unit's own starting values;
// the same type again, or an empty slot, changes no unit parameter.
TEST(RhEngineEffectSlot, ANewTypeLeavesTheSlotParametersEqualToItsUnit)
{
    RegisteredOwnValuesUnits units;
    TestEngine engine(64);
    EffectsRack rack(4);
    float value = indexToParameterValue(kRizIzave);
    engine.setParameter(kSlot, 0, 0, value);
    engine.applyEffectTypeChange(&rack, 2, nullptr, kSlot, &value, 0);
    ASSERT_EQ(rack.getType(2), kRizIzave);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(engine.getParameter(kSlot + 2 + i), 0.05f * float(i + 1)) << i;

    engine.setParameter(kSlot + 2, 0, 0, 0.9f);
    engine.applyEffectTypeChange(&rack, 2, nullptr, kSlot, &value, 0);
    EXPECT_EQ(engine.getParameter(kSlot + 2), 0.9f);
    value = indexToParameterValue(0);
    engine.setParameter(kSlot, 0, 0, value);
    engine.applyEffectTypeChange(&rack, 2, nullptr, kSlot, &value, 0);
    EXPECT_EQ(rack.getType(2), 0);
    EXPECT_EQ(engine.getParameter(kSlot + 2), 0.9f);

    // With the type's preset installed, the preset's values.
    const std::string folder = presetFolderOf(engine, kRizIzave);
    ASSERT_EQ(brastel::test::runCommand("mkdir -p '" + folder + "'"), 0);
    ASSERT_TRUE(brastel::test::writeFileBytes(folder + "/00. Default Preset.fxp_qdx",
                                              "<KIVOEffect Type=\"RIZ Izave\" P0=\"3e800000\" P5=\"3f400000\" "
                                              "Active=\"3f800000\" />"));
    value = indexToParameterValue(kRizIzave);
    engine.setParameter(kSlot, 0, 0, value);
    engine.applyEffectTypeChange(&rack, 2, nullptr, kSlot, &value, 0);
    EXPECT_EQ(engine.getParameter(kSlot + 2), 0.25f);
    EXPECT_EQ(engine.getParameter(kSlot + 7), 0.75f);
    EXPECT_EQ(engine.getParameter(kSlot + 3), 0.0f);
    EXPECT_EQ(engine.getParameter(kSlot + 1), 1.0f);
    ASSERT_EQ(brastel::test::runCommand("rm -r '" + folder + "'"), 0);
}

// Off the main thread (automation and learns on the audio thread) a type
// change and an impulse choice wait for the main thread's work, which takes
// the parameter's value of that time; other unit parameters apply at once.
TEST(RhEngineEffectSlot, TypeChangesAndImpulseChoicesOffTheMainThreadWaitForIt)
{
    RegisteredOwnValuesUnits units;
    TestEngine engine(64);
    EffectsRack rack(4);
    auto fromAnotherThread = [&](int parameter, float v) {
        engine.setParameter(parameter, 0, 0, v);
        std::thread([&] {
            float value = v;
            engine.applyEffectTypeChange(&rack, 2, nullptr, parameter, &value, parameter - kSlot);
        }).join();
    };
    fromAnotherThread(kSlot, indexToParameterValue(kRizIzave));
    EXPECT_EQ(rack.getType(2), 0);
    EXPECT_TRUE(engine.hasPendingSlotWork());
    // A second change before the main thread gets there rides on the first.
    fromAnotherThread(kSlot, indexToParameterValue(kImpulseType));
    EXPECT_EQ(engine.runPendingSlotWork(), 1);
    EXPECT_FALSE(engine.hasPendingSlotWork());
    ASSERT_EQ(rack.getType(2), kImpulseType);
    EXPECT_EQ(engine.getParameter(kSlot + 4), 0.15f);

    ASSERT_EQ(EffectsRack::getParameterKind(kImpulseType, 2), 4);
    fromAnotherThread(kSlot + 4, 0.5f);
    EXPECT_EQ(rack.getUnit(2)->getParameter(2), 0.15f);
    fromAnotherThread(kSlot + 3, 0.625f);  // not an impulse: at once
    EXPECT_EQ(rack.getUnit(2)->getParameter(1), 0.625f);
    EXPECT_EQ(engine.runPendingSlotWork(), 1);
    EXPECT_EQ(rack.getUnit(2)->getParameter(2), 0.5f);
    EXPECT_EQ(engine.runPendingSlotWork(), 0);

    // During a load the rack follows at once on any thread: the slot's
    // parameters come right after its type.
    engine.setLoading(1);
    fromAnotherThread(kSlot, indexToParameterValue(kRizIzave));
    engine.setLoading(0);
    EXPECT_EQ(rack.getType(2), kRizIzave);
    EXPECT_FALSE(engine.hasPendingSlotWork());
}
