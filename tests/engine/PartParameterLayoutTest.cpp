/*
 * Checks how a part's parameter indices map to groups, keys and display names, and how the
 * harmonics, filter and filter-module groups are applied, stored and loaded. Part-wide names are
 * asked for through a view that stands in for the engine, while group names are asked for by a
 * place counted from the group's start. The storage tests fill a parameter engine, write an
 * element, check its attribute order with separate parsers and load values into a second engine.
 * Load flags have to be set before such a direct read, whereas the preset reader sets and restores
 * them itself.
 */
#include "CustomControl.h"
#include "CustomControlsEngine.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "EnvParamBlock.h"
#include "FilterModuleParamBlock.h"
#include "FilterParamBlock.h"
#include "HarmonicsParamBlock.h"
#include "MultisampleParamBlock.h"
#include "OscParamBlock.h"
#include "PartParameterLayout.h"
#include "PartParameterNames.h"
#include "SimpleString.h"
#include "TestEngine.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "VoiceParamBlock.h"
#include "WaveshaperParamBlock.h"
#include "XmlTestHelpers.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace PartLayout;

namespace {

// A part engine as the names see it: every feature, racks when a test makes
// them, labels per custom control (the control is missing while `busy`).
class TestView : public PartEngineView {
public:
    // One empty label per control exists from the start, so customControlLabel can index the
    // vector after its range check alone.
    TestView() : labels(kCustomControlCount) {}
    uint32_t featureFlags() override { return features; }
    // The racks are borrowed pointers and null until a test sets them, which the names must cope
    // with. A test has to keep its racks alive as long as it asks for names.
    EffectsRack* layerRack(int layer) override { return layer >= 0 && layer < 2 ? layerRacks[layer] : nullptr; }
    EffectsRack* partRack(int rack) override { return rack >= 0 && rack < 2 ? partRacks[rack] : nullptr; }
    int customControlLabel(int i, SimpleString& out) override
    {
        // Returning 0 means there is no control at all, which is different from a control whose
        // label is empty: the first ends in an "Engine2552_" style name, the second in "Custom_0".
        if (busy || i < 0 || i >= kCustomControlCount)
            return 0;
        out.assign(labels[size_t(i)].c_str());
        return 1;
    }
    // Forwards the movable base, so a test shifts the envelopes after the first one by changing
    // envelopeBase.
    int modEnvelopeBaseParameter(int e) override { return modEnvelopeFirstIndex(e, envelopeBase); }

    uint32_t features = 0xffffffffu;
    EffectsRack* layerRacks[2] = {};
    EffectsRack* partRacks[2] = {};
    std::vector<std::string> labels;
    bool busy = false;
    int envelopeBase = kModEnvelopeBase;
};

// The result becomes a std::string before the local text buffer is destroyed, so it can outlive
// the call.
std::string nameOf(TestView& view, int index, bool shortKey, bool withPrefix)
{
    SimpleString out;
    return getParameterNameText(view, index, out, shortKey, withPrefix);
}

// Here place counts from the start of the group, unlike the part-wide index taken by nameOf.
std::string groupName(ParamBlock& group, int place, bool shortKey, const char* prefix)
{
    SimpleString out;
    return group.getParameterName(place, out, shortKey, prefix);
}

struct FixtureRow {
    int index;
    std::string key;
    std::string display;
};

// Reads one row per line as index, key and display name, separated by tabs. Blank lines and lines
// starting with '#' are skipped. The display name is whatever follows the second tab, so it may
// hold spaces or be empty. A file that can't be opened gives no rows.
std::vector<FixtureRow> loadFixture()
{
    std::ifstream in(brastel::test::sourcePath("tests/engine/data/part-parameter-names.txt"));
    std::vector<FixtureRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t a = line.find('\t');
        const size_t b = line.find('\t', a + 1);
        // The key lies between the two tabs, hence the length b - a - 1. An index that is not a
        // number makes std::stoi throw.
        rows.push_back({std::stoi(line.substr(0, a)), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
    return rows;
}

TEST(PartParameterNames, HandWrittenTableOfKeysAndDisplayNames)
{
    const std::vector<FixtureRow> rows = loadFixture();
    // Stops a missing or shortened table from passing, since the loop below would then check
    // little or nothing.
    ASSERT_GT(rows.size(), 120u);
    TestView view;
    for (const FixtureRow& row : rows) {
        EXPECT_EQ(nameOf(view, row.index, true, true), row.key) << "key of " << row.index;
        EXPECT_EQ(nameOf(view, row.index, false, true), row.display) << "display name of " << row.index;
    }
}

TEST(PartParameterNames, WithoutPrefixTheModulesGiveTheirOwnTexts)
{
    TestView view;
    // Some rows show special cases: 2066 counts layers from 0 in its key but from 1 in its display
    // name, 851 belongs to no group and gets a name made from its index, and 68 lies in the
    // oscillator but is unnamed.
    const struct {
        int index;
        const char* key;
        const char* display;
    } cases[] = {
        {2185, "type", "Type"},         {181, "spd", "Speed"},        {7, "type", "OscType"},
        {112, "Act4", "4On/Off"},       {39, "drw1", "Drawbar 1"},    {203, "onoff", "LayerOn/Off"},
        {2352, "Type", "Type"},         {2298, "trg", "Action"},      {2754, "trg", "Action"},
        {427, "name", "WS Name"},       {2066, "Layer0Vol", "Layer1 Level"}, {1702, "MSrc2", "MSrc2"},
        {851, "Engine851_", "Engine851_"}, {2474, "qon", "Quad OnOff"}, {68, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nameOf(view, c.index, true, false), c.key) << c.index;
        EXPECT_EQ(nameOf(view, c.index, false, false), c.display) << c.index;
    }
}

TEST(PartParameterNames, LayerGroupNamesItsSubRangesWithTheCallersPrefix)
{
    VoiceParamBlock layer(1);
    // Offsets count from the layer's first parameter, which is 7 for the first layer, so offset
    // 174 is part index 181. The caller's "P" comes first, then the sub-range's own "AmpEnv", then
    // the key "spd".
    const struct {
        int offset;
        const char* key;
        const char* display;
    } cases[] = {
        {196, "Ponoff", "PLayerOn/Off"},
        {174, "PAmpEnvspd", "PAmpEnvSpeed"},
        {278, "PFEnvspd", "PFEnvSpeed"},
        {387, "PPEnvspd", "PPEnvSpeed"},
        {170, "PAmpEnv", "PAmpEnv"},
        {105, "PHarmAct4", "PHarm4On/Off"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(groupName(layer, c.offset, true, "P"), c.key) << c.offset;
        EXPECT_EQ(groupName(layer, c.offset, false, "P"), c.display) << c.offset;
    }
    // Past the layer's last place: the empty text, prefix or not.
    EXPECT_EQ(groupName(layer, 422, false, "P"), "");
    EXPECT_EQ(groupName(layer, -1, true, "P"), "");
}

TEST(PartParameterNames, OscillatorHandsHarmonicsAndOrganPlacesToTheirGroups)
{
    OscParamBlock osc(0x10000);
    EXPECT_EQ(groupName(osc, 105, true, "P"), "PHarmAct4");
    EXPECT_EQ(groupName(osc, 105, false, "P"), "PHarm4On/Off");
    // Without a caller's prefix the inner "Harm" is dropped as well, leaving the bare key.
    EXPECT_EQ(groupName(osc, 105, true, nullptr), "Act4");
    EXPECT_EQ(groupName(osc, 148, false, "P"), "PHarmMix");
    EXPECT_EQ(groupName(osc, 32, false, "P"), "PToneDrawbar 1");
    EXPECT_EQ(groupName(osc, 42, true, "P"), "PToneped1");
    EXPECT_EQ(groupName(osc, 60, true, nullptr), "Pdim");
    // Place 61 exists but has no name, so the prefix is left standing alone. Place 165 is past the
    // end and gives the empty text instead.
    EXPECT_EQ(groupName(osc, 61, true, "P"), "P");
    EXPECT_EQ(groupName(osc, 165, true, "P"), "");
}

TEST(PartParameterNames, ZeroFeatureWordLeavesTheFeaturePlacesUnnamed)
{
    TestView view;
    // With no feature bit set, the places listed below lose their names but keep the layer prefix,
    // so 112 turns from the fourth harmonic's switch into a bare "A ".
    view.features = 0;
    // Oscillator FM, harmonics and granular places, then the layer's
    // filter envelope, filter module, pitch envelope and waveshaper.
    for (int index : {86, 108, 112, 155, 157, 171, 277, 285, 307, 338, 386, 416, 427})
        EXPECT_EQ(nameOf(view, index, false, true), "A ") << index;
    // Everything else keeps its name, the organ included.
    EXPECT_EQ(nameOf(view, 7, true, true), "A type");
    EXPECT_EQ(nameOf(view, 39, true, true), "A Tonedrw1");
    EXPECT_EQ(nameOf(view, 181, true, true), "A AmpEnvspd");
    EXPECT_EQ(nameOf(view, 205, true, true), "A E1Type");
    EXPECT_EQ(nameOf(view, 274, true, true), "A pauxl");
}

// A unit that names itself and its parameters.
class NamedUnit : public EffectUnit {
public:
    NamedUnit() : EffectUnit(15) {}
    int getEffectName(char* text) override
    {
        std::snprintf(text, kEffectTextSize, "Plate Hall");
        return 1;
    }
    void getParameterName(int index, char* text) override { std::snprintf(text, kEffectTextSize, "Knob%d", index); }
};

EffectUnit* makeNamedUnit() { return new NamedUnit; }

// Registration is static and so outlives a single rack. Tying it to an object's lifetime takes
// type 7 out again when the test ends, even after a failed ASSERT.
struct RegisteredNamedUnit {
    static constexpr int kType = 7;
    RegisteredNamedUnit() { EffectsRack::registerUnit(kType, &makeNamedUnit); }
    ~RegisteredNamedUnit() { EffectsRack::registerUnit(kType, nullptr); }
};

TEST(PartParameterNames, RackSlotsShowTheirUnitsNamesBehindThePrefix)
{
    // Declared before the racks, so it is destroyed after them and the type stays registered while
    // they exist. It also has to come before setSlotType, which needs the type to make a unit.
    RegisteredNamedUnit registered;
    EffectsRack partRack(4), layerRack(4);
    ASSERT_TRUE(partRack.setSlotType(1, RegisteredNamedUnit::kType));
    ASSERT_TRUE(layerRack.setSlotType(0, RegisteredNamedUnit::kType));
    TestView view;
    view.partRacks[0] = &partRack;
    view.layerRacks[0] = &layerRack;

    // 2352: rack 1, slot 1, place 0.
    EXPECT_EQ(nameOf(view, 2352, true, true), "E2Type");
    // A slot spans 17 places. The first two show the unit's own name and the parameters start at
    // place 2, so 2354 is Knob0 and 2352 + 16 = 2368 is Knob14. Keys don't ask the unit and stay
    // fixed.
    EXPECT_EQ(nameOf(view, 2352, false, true), "E2Plate Hall");
    EXPECT_EQ(nameOf(view, 2353, false, true), "E2Plate Hall");
    EXPECT_EQ(nameOf(view, 2354, false, true), "E2Knob0");
    EXPECT_EQ(nameOf(view, 2368, false, true), "E2Knob14");
    EXPECT_EQ(nameOf(view, 2354, false, false), "Knob0");
    // A slot without a unit shows the prefix alone; the second rack is not made.
    EXPECT_EQ(nameOf(view, 2335, false, true), "E1");
    // Here the rack itself is null, so the fixed name "Type" is shown; an existing rack with an
    // empty slot gives only the prefix.
    EXPECT_EQ(nameOf(view, 2421, false, true), "AE2Type");
    // The layer's rack: offsets 198 onwards.
    EXPECT_EQ(nameOf(view, 7 + 198, false, true), "A E1Plate Hall");
    // Offset 201 is place 3 of the slot that starts at 198, and 3 - 2 gives Knob1.
    EXPECT_EQ(nameOf(view, 7 + 201, false, true), "A E1Knob1");
    EXPECT_EQ(nameOf(view, 7 + 201, true, true), "A E1P1");
    // The second layer has no rack in this view, so the display name falls back to the fixed "P1".
    EXPECT_EQ(nameOf(view, 429 + 201, false, true), "B E1P1");
}

TEST(PartParameterNames, CustomControlsShowTheirLabels)
{
    TestView view;
    view.labels[0] = "Brightness";
    // Label 71 is the last one and belongs to index 2552 + 71 = 2623.
    view.labels[71] = "Last one";
    EXPECT_EQ(nameOf(view, 2552, false, true), "Brightness");
    EXPECT_EQ(nameOf(view, 2552, false, false), "Brightness");
    EXPECT_EQ(nameOf(view, 2552, true, true), "Custom_0");
    EXPECT_EQ(nameOf(view, 2623, false, true), "Last one");
    // This control exists with an empty label, so its fixed name is shown instead.
    EXPECT_EQ(nameOf(view, 2553, false, true), "Custom_1");
    view.busy = true;
    // With the control missing the display name is made from the index, while the key, which
    // doesn't depend on the label, stays "Custom_0".
    EXPECT_EQ(nameOf(view, 2552, false, true), "Engine2552_");
    EXPECT_EQ(nameOf(view, 2552, true, true), "Custom_0");
}

// A part engine's custom controls behind the view, as the part engine will
// give them: names asked for while a document loads find no control.
class ControlsEngine : public CustomControlsEngine, public TestView {
public:
    // The first base holds the controls and runs the load; the second is the view that the naming
    // functions are given.
    ControlsEngine() : CustomControlsEngine(1, kParameterCount, kCustomControlFirst, 4) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    // Replaces the view's stored labels with those of the engine's real controls, so the labels
    // vector plays no part in this class.
    int customControlLabel(int i, SimpleString& out) override { return customControlLabelOf(*this, i, out); }
    int serializeXml(XmlElement&, uint32_t, int, void*) override
    {
        SimpleString out;
        // This runs from inside loadXml and keeps the name given at that moment, for the test to
        // check once the load is over.
        duringLoad = getParameterNameText(*this, 2552, out, false, true);
        return 1;
    }
    std::string duringLoad;
};

TEST(PartParameterNames, CustomControlLabelsOfAControlsEngine)
{
    ControlsEngine engine;
    CustomControl control;
    // The control is filled into a local object, changed there and handed back with
    // setCustomControl before its name is asked for.
    ASSERT_EQ(engine.getCustomControl(0, control), 1);
    control.label.assign("Cutoff");
    ASSERT_EQ(engine.setCustomControl(0, control), 1);
    EXPECT_EQ(nameOf(engine, 2552, false, true), "Cutoff");
    EXPECT_EQ(nameOf(engine, 2553, false, true), "Custom_1");
    // 2624 is 2552 + 72, the first index after the last custom control.
    EXPECT_EQ(nameOf(engine, 2624, false, true), "Engine2624_");
    SimpleString text("<P />");
    XmlDocument doc(&text);
    XmlElement top;
    ASSERT_TRUE(doc.load(top));
    engine.loadXml(top, 0, nullptr);
    // The string starts out empty, so this also fails if the load never reached serializeXml.
    EXPECT_EQ(engine.duringLoad, "Engine2552_");
}

TEST(PartParameterNames, ModulationEnvelopesFollowTheProductsBase)
{
    TestView view;
    // The base is where the second envelope starts; the next follows 37 indices later, at 2837.
    // The usual start, 2754, then no longer belongs to an envelope and gets a name made from its
    // index.
    view.envelopeBase = 2800;
    EXPECT_EQ(nameOf(view, 2754, true, true), "Engine2754_");
    EXPECT_EQ(nameOf(view, 2800, true, true), "ME2trg");
    EXPECT_EQ(nameOf(view, 2837 + 8, false, true), "ME3Speed");
    // Envelope 1 stays where it is.
    EXPECT_EQ(nameOf(view, 2298, true, true), "ME1trg");
}

TEST(PartParameterNames, DisplayNameCopyIsCutToTheCallersBuffer)
{
    TestView view;
    view.labels[3] = std::string(200, 'x');
    char buffer[80];
    // The buffer is larger than the size passed on, so the 16 marker bytes behind it reveal a
    // write past the limit.
    std::memset(buffer, '#', sizeof buffer);
    copyParameterDisplayName(view, 2555, buffer, 64);
    // The size includes the terminating zero: 64 leaves room for 63 characters, and 5 for the four
    // in "A Am".
    EXPECT_EQ(std::strlen(buffer), 63u);
    EXPECT_EQ(std::string(buffer), std::string(63, 'x'));
    for (size_t i = 64; i < sizeof buffer; ++i)
        EXPECT_EQ(buffer[i], '#') << i;

    copyParameterDisplayName(view, 181, buffer, 64);
    EXPECT_STREQ(buffer, "A AmpEnvSpeed");
    copyParameterDisplayName(view, 181, buffer, 5);
    EXPECT_STREQ(buffer, "A Am");
    buffer[0] = '#';
    // With size 0 there is no room even for the terminator, so the buffer must stay untouched.
    copyParameterDisplayName(view, 181, buffer, 0);
    EXPECT_EQ(buffer[0], '#');
    copyParameterDisplayName(view, 2636, buffer, 64);
    EXPECT_STREQ(buffer, "Engine2636_");
}

TEST(PartParameterLayout, IndexMapAndEnvelopeFirstIndices)
{
    EXPECT_EQ(layerFirstIndex(0), 7);
    // A layer takes 422 indices, so the second starts at 7 + 422 = 429. The envelopes keep their
    // distance from the layer's start: the amplitude envelope is at 166 in both, giving 173 and
    // 595.
    EXPECT_EQ(layerFirstIndex(1), 429);
    EXPECT_EQ(ampEnvelopeFirstIndex(0), 173);
    EXPECT_EQ(ampEnvelopeFirstIndex(1), 595);
    EXPECT_EQ(filterEnvelopeFirstIndex(0), 277);
    EXPECT_EQ(filterEnvelopeFirstIndex(1), 699);
    EXPECT_EQ(pitchEnvelopeFirstIndex(0), 386);
    EXPECT_EQ(pitchEnvelopeFirstIndex(1), 808);
    // Each of the three functions answers -1 for a layer that doesn't exist, hence the sum of -3.
    for (int bad : {-1, 2})
        EXPECT_EQ(ampEnvelopeFirstIndex(bad) + filterEnvelopeFirstIndex(bad) + pitchEnvelopeFirstIndex(bad), -3);
    // The first modulation envelope has a place of its own. The others start at 2754 and lie 37
    // apart, so number 5 is at 2754 + 4 * 37 = 2902, and number 6 is refused.
    EXPECT_EQ(modEnvelopeFirstIndex(0), 2298);
    EXPECT_EQ(modEnvelopeFirstIndex(1), 2754);
    EXPECT_EQ(modEnvelopeFirstIndex(2), 2791);
    EXPECT_EQ(modEnvelopeFirstIndex(5), 2902);
    EXPECT_EQ(modEnvelopeFirstIndex(6), -1);
    EXPECT_EQ(modEnvelopeFirstIndex(-1), -1);
    EXPECT_EQ(samplePlaybackFirstIndex(1), 2066);
    EXPECT_EQ(partRackFirstIndex(1), 2404);
    EXPECT_EQ(kLfoFirst, 2169);
    EXPECT_EQ(kEngineGroupFirst + kEngineGroupSize - 1, 2635);
}

TEST(PartParameterLayout, IndicesNoGroupOwns)
{
    std::vector<int> unowned;
    for (int i = 0; i < kParameterCount; ++i)
        if (ownerOf(i) == Owner::kNone)
            unowned.push_back(i);
    std::vector<int> expected;
    // Both ends are included. The ranges have to be added in ascending order, because the vectors
    // are compared element by element.
    auto add = [&](int first, int last) {
        for (int i = first; i <= last; ++i)
            expected.push_back(i);
    };
    add(0, 6);
    add(851, 1694);
    add(2031, 2031);
    add(2100, 2168);
    add(2297, 2297);
    add(2327, 2334);
    EXPECT_EQ(unowned, expected);
    // An envelope uses 29 of its 37 indices. 2754 to 2782 are the envelope's, and the 8 after them
    // belong to the product.
    EXPECT_EQ(ownerOf(2783), Owner::kProduct);  // after envelope 2, the product's own
    EXPECT_EQ(ownerOf(2782), Owner::kModEnvelope);
    EXPECT_EQ(ownerOf(2473), Owner::kEngineGroup);
    EXPECT_EQ(ownerOf(2472), Owner::kPartRack);
    EXPECT_EQ(ownerOf(850), Owner::kLayer);
    EXPECT_EQ(ownerOf(2974), Owner::kNone);
}

TEST(PartParameterLayout, GroupsCarryTheirBlockNamesAndCounts)
{
    EnvParamBlock env;
    AmpEnvParamBlock amp;
    FilterEnvParamBlock filterEnv;
    MultisampleParamBlock playback;
    OscParamBlock osc;
    HarmonicsParamBlock harmonics;
    FilterParamBlock filter;
    VoiceParamBlock voice;
    LayerSwitchParamBlock layerSwitch;
    FilterModuleParamBlock module;
    WaveshaperParamBlock shaper;
    const struct {
        ParamBlock* group;
        const char* name;
        int count;
    } cases[] = {
        {&env, "Env", 29},        {&amp, "AmpEnv", 29},       {&filterEnv, "FilterEnv", 29},
        {&playback, "Multisample", 34}, {&osc, "Osc", 165},   {&harmonics, "", 47},
        {&filter, "Filter", 11},  {&voice, "Voice", 422},     {&layerSwitch, "", 1},
        {&module, "", 78},        {&shaper, "", 12},
    };
    for (const auto& c : cases) {
        SimpleString name;
        c.group->getName(name);
        EXPECT_STREQ(name.text(), c.name);
        EXPECT_EQ(c.group->getParameterCount(), c.count) << c.name;
        // The count is also the first place past the end, where even a given prefix must not
        // appear.
        EXPECT_EQ(groupName(*c.group, c.count, true, "X"), "") << c.name;
    }
    // Filter group places (always named from the filter module in a layer).
    EXPECT_EQ(groupName(filter, 0, false, nullptr), "Filter Sync");
    EXPECT_EQ(groupName(filter, 10, true, nullptr), "morph");
    SimpleString key;
    EXPECT_STREQ(shaper.getShortKey(9, key), "mgrfy1");
    EXPECT_STREQ(module.getShortKey(31, key), "FMP30");
}

TEST(PartParameterLayout, LayerGroupMovesItsFilterGroupAlong)
{
    VoiceParamBlock voice;
    // The filter group starts 300 places into the layer. It keeps an absolute base of its own, so
    // moving the layer to 429 has to move it to 729 as well.
    EXPECT_EQ(voice.filterGroup().getBaseIndex(), 300);
    voice.setBaseIndex(429);
    EXPECT_EQ(voice.getBaseIndex(), 429);
    EXPECT_EQ(voice.filterGroup().getBaseIndex(), 729);
    voice.setName("Voice2");
    SimpleString name;
    voice.getName(name);
    EXPECT_STREQ(name.text(), "Voice2");
}

// ---------------------------------------------------------------------------
// Harmonics

TEST(HarmonicsSettings, ApplyingEachRow)
{
    // Places run in fives, four harmonics and an unused fifth, so 13 is the pan of harmonic 3.
    // Indexed settings step by 0.02: 0.24 is index 12, and 12 - 24 gives -12 semitones. The tuning
    // at 15 to 18 is a ratio, from a semitone down at 0 through 1.0 at 0.5 to a semitone up at 1.
    // Place 45 belongs to no single harmonic and reports 0.
    const struct {
        int place;
        float value;
        int harmonic;
        float stored;
    } cases[] = {
        {0, 0.02f, 0, 1.0f},   {3, 0.01f, 3, 0.0f},   {5, 0.3f, 0, 0.3f},    {13, 0.7f, 3, 0.7f},
        {15, 1.0f, 0, 1.059463f}, {16, 0.0f, 1, 1.0f / 1.059463f}, {17, 0.5f, 2, 1.0f},
        {20, 0.24f, 0, -12.0f}, {21, 0.0f, 1, -24.0f}, {23, 0.96f, 3, 24.0f}, {25, 0.4f, 0, 0.4f},
        {31, 0.6f, 1, 0.6f},   {37, 0.8f, 2, 0.8f},   {40, 0.1f, 0, 5.0f},   {45, 0.04f, 0, 2.0f},
    };
    for (const auto& c : cases) {
        HarmonicsSettings h;
        // -99 is not an expected result in the table, so a call that leaves stored unset is
        // noticed.
        float stored = -99.0f;
        EXPECT_EQ(applyHarmonicsParameter(c.place, h, c.value, &stored), c.harmonic) << c.place;
        EXPECT_NEAR(stored, c.stored, 1e-5f) << c.place;
        EXPECT_EQ(h.changed, 1) << c.place;
    }
    HarmonicsSettings h;
    applyHarmonicsParameter(20, h, 0.24f);
    EXPECT_EQ(h.semitones[0], -12);
    applyHarmonicsParameter(2, h, 0.5f);
    EXPECT_EQ(h.active[2], 1);
    applyHarmonicsParameter(12, h, 0.25f);
    EXPECT_FLOAT_EQ(h.pan[2], 0.25f);
    applyHarmonicsParameter(33, h, 0.9f);
    EXPECT_FLOAT_EQ(h.symmetry[3], 0.9f);
    applyHarmonicsParameter(42, h, 0.06f);
    EXPECT_EQ(h.wave[2], 3);
    applyHarmonicsParameter(45, h, 0.02f);
    EXPECT_EQ(h.mode, 1);
}

TEST(HarmonicsSettings, UnkeptPlacesChangeNothing)
{
    // 46 is "mix": named, but the record has no field for it.
    for (int place : {4, 9, 44, 46, 47, -1, 200}) {
        HarmonicsSettings h;
        // The byte pattern makes a write to any field visible, the changed mark included. The
        // return value must be -1 and stored must keep its old content.
        std::memset(static_cast<void*>(&h), 0x5a, sizeof h);
        HarmonicsSettings before = h;
        float stored = -99.0f;
        EXPECT_EQ(applyHarmonicsParameter(place, h, 0.7f, &stored), -1) << place;
        EXPECT_EQ(std::memcmp(&h, &before, sizeof h), 0) << place;
        EXPECT_EQ(stored, -99.0f);
    }
    HarmonicsParamBlock group;
    EXPECT_EQ(groupName(group, 46, true, nullptr), "mix");
}

// The harmonics start 102 places into the first layer, which itself starts at 7.
constexpr int kHarmonicsFirst = 7 + 102;

// The stored order goes harmonic by harmonic, while the places go setting by setting: "smi1" is
// the fifth attribute but place 20.
const char* const kHarmonicsOrder[] = {
    "Act1", "lvl1", "pan1", "tun1", "smi1", "shp1", "symm1", "syn1", "wfm1",
    "Act2", "lvl2", "pan2", "tun2", "smi2", "shp2", "symm2", "syn2", "wfm2",
    "Act3", "lvl3", "pan3", "tun3", "smi3", "shp3", "symm3", "syn3", "wfm3",
    "Act4", "lvl4", "pan4", "tun4", "smi4", "shp4", "symm4", "syn4", "wfm4",
    "mod",  "mix",
};

// Lists the names in the order in which the parser met them, which is what the order checks rely
// on.
std::vector<std::string> attributeNames(const TiXmlElement* e)
{
    std::vector<std::string> names;
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
        names.push_back(a->Name());
    return names;
}

TEST(HarmonicsXml, WrittenInHarmonicOrderAndReadBackWithDefaults)
{
    TestEngine engine(kParameterCount);
    // Every place gets a different value that isn't 0, so swapped or lost places show up.
    // Sixty-fourths are exact in a float and survive storage unchanged.
    for (int p = 0; p < HarmonicsParamBlock::kParameterCount; ++p)
        engine.setParameter(kHarmonicsFirst + p, 0, 0, float(p + 1) / 64.0f);
    const std::string path = writeElement(
        [&](XmlElement& w) { HarmonicsParamBlock::exchangeXml(w, kHarmonicsFirst, 1, &engine); }, true);

    TiXmlDocument doc(path.c_str());
    ASSERT_TRUE(doc.LoadFile());
    const TiXmlElement* p = doc.FirstChildElement("P");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(attributeNames(p), std::vector<std::string>(std::begin(kHarmonicsOrder), std::end(kHarmonicsOrder)));
    // Floats as the eight hex digits of their bits: place 20 ("smi1") holds 21/64.
    const float expected = 21.0f / 64.0f;
    uint32_t bits;
    // 21/64 is 0.328125, whose bits are 3ea80000.
    std::memcpy(&bits, &expected, 4);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", bits);
    EXPECT_STREQ(p->Attribute("smi1"), hex);

    // python3's own parser agrees on the order.
    std::string out;
    const std::string script = "import xml.etree.ElementTree as E; print(' '.join(E.parse('" + path +
                               "').getroot().attrib.keys()))";
    ASSERT_EQ(brastel::test::runCommand("/usr/bin/python3 -c \"" + script + "\"", &out), 0);
    std::string joined;
    for (const char* k : kHarmonicsOrder)
        joined += std::string(joined.empty() ? "" : " ") + k;
    EXPECT_EQ(out, joined + "\n");

    // Read back into another engine; then an empty element gives the defaults.
    TestEngine other(kParameterCount);
    // The flag has to be set before the element is read, since the read is meant to store values.
    other.setLoadFlags(kLoadValues);
    {
        XmlDocument in;
        in.path.assign(path.c_str());
        XmlElement top, element;
        ASSERT_TRUE(in.load(top) && top.nextChild(element));
        HarmonicsParamBlock::exchangeXml(element, kHarmonicsFirst, 0, &other);
    }
    for (int place = 0; place < HarmonicsParamBlock::kParameterCount; ++place) {
        // Places 4, 9 and so on up to 44 have no attribute, so the new engine keeps its 0 there.
        const bool stored = place % 5 != 4 || place > 44;
        EXPECT_EQ(other.getParameter(kHarmonicsFirst + place), stored ? float(place + 1) / 64.0f : 0.0f) << place;
    }
    Parsed empty("");
    ASSERT_TRUE(empty.ok);
    // The engine still holds the values just read, so the defaults must really be stored over
    // them.
    HarmonicsParamBlock::exchangeXml(empty.element, kHarmonicsFirst, 0, &other);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(other.getParameter(kHarmonicsFirst + n), 0.0f);
        EXPECT_EQ(other.getParameter(kHarmonicsFirst + 5 + n), 0.75f);
        EXPECT_EQ(other.getParameter(kHarmonicsFirst + 10 + n), 0.5f);
        // A stored 0.5 is the neutral tuning, a ratio of 1.
        EXPECT_EQ(other.getParameter(kHarmonicsFirst + 15 + n), 0.5f);
        EXPECT_EQ(other.getParameter(kHarmonicsFirst + 20 + n), indexToParameterValue(12));
        EXPECT_EQ(other.getParameter(kHarmonicsFirst + 40 + n), 0.0f);
    }
    // The default semitone place gives the harmonic -12 semitones.
    HarmonicsSettings h;
    applyHarmonicsParameter(20, h, other.getParameter(kHarmonicsFirst + 20));
    EXPECT_EQ(h.semitones[0], -12);
}

TEST(FilterGroupXml, StoredOrderEndsWithTheEnvelopeSwitch)
{
    TestEngine engine(kParameterCount);
    const int first = 7 + 300;
    // The values repeat from place 8 on, which does no harm because only the names and their order
    // are compared after the write.
    for (int p = 0; p < 11; ++p)
        engine.setParameter(first + p, 0, 0, 0.125f * float(p % 8));
    const std::string path =
        writeElement([&](XmlElement& w) { FilterParamBlock::exchangeXml(w, first, 1, &engine); }, true);
    TiXmlDocument doc(path.c_str());
    ASSERT_TRUE(doc.LoadFile());
    const std::vector<std::string> order = {"sync", "lo",   "hi",      "q",     "type", "sat",
                                            "drive", "freq", "contour", "morph", "on"};
    EXPECT_EQ(attributeNames(doc.FirstChildElement("P")), order);
    std::string out;
    const std::string script = "import xml.etree.ElementTree as E; print(','.join(E.parse('" + path +
                               "').getroot().attrib.keys()))";
    ASSERT_EQ(brastel::test::runCommand("/usr/bin/python3 -c \"" + script + "\"", &out), 0);
    EXPECT_EQ(out, "sync,lo,hi,q,type,sat,drive,freq,contour,morph,on\n");

    TestEngine other(kParameterCount);
    // Starting from 0.9 shows that the missing "type" is really set to its default and not just
    // left alone.
    other.setParameter(first + 4, 0, 0, 0.9f);
    other.setLoadFlags(kLoadValues);
    Parsed partial("sync=\"3f000000\" morph=\"0.25\"");
    ASSERT_TRUE(partial.ok);
    FilterParamBlock::exchangeXml(partial.element, first, 0, &other);
    EXPECT_EQ(other.getParameter(first), 0.5f);
    EXPECT_EQ(other.getParameter(first + 10), 0.25f);
    EXPECT_EQ(other.getParameter(first + 4), 0.0f);  // missing: default 0 in a full load
}

// ---------------------------------------------------------------------------
// Filter-module preset reader

std::string writeText(const std::string& name, const std::string& text)
{
    const std::string path = brastel::test::makeTempDir("fmpreset") + "/" + name;
    // EXPECT rather than ASSERT, because a function that returns a value can't use the fatal form.
    EXPECT_TRUE(brastel::test::writeFileBytes(path, text));
    return path;
}

TEST(FilterModulePresetFile, ReadsUnderAFullLoadAndRestoresTheFlags)
{
    const int first = 7 + 300;
    TestEngine engine(kParameterCount);
    for (int p = 0; p < 78; ++p)
        engine.setParameter(first + p, 0, 0, 0.9f);
    // An arbitrary flag word without meaning for the load: the reader has to work under its own
    // flags and then put this one back.
    engine.setLoadFlags(0x400);
    const std::string path = writeText("Warm.xml",
                                       "<FilterModule act=\"3f800000\" freq=\"0.75\" NameStr=\"Warm\">\n"
                                       "<DIST Active=\"3f800000\" P3=\"0.5\" />\n</FilterModule>\n");
    EXPECT_EQ(loadFilterModulePreset(first, path.c_str(), engine, 0), 1);
    EXPECT_EQ(engine.getLoadFlags(), 0x400u);
    EXPECT_EQ(engine.getParameter(first), 1.0f);
    EXPECT_EQ(engine.getParameter(first + 3), 0.75f);
    EXPECT_EQ(engine.getParameter(first + 2), 0.5f);    // missing: its default
    // Indexed values step by 0.02, so 0.04 is step 2.
    EXPECT_EQ(engine.getParameter(first + 7), 0.04f);   // step 2
    EXPECT_EQ(engine.getParameter(first + 25), 1.0f);   // the distortion's switch
    // The distortion's places start at 24. Two places come before its numbered parameters, so "P3"
    // lands on 24 + 2 + 3.
    EXPECT_EQ(engine.getParameter(first + 24 + 2 + 3), 0.5f);
    EXPECT_EQ(engine.getParameter(first + 42 + 1), 0.9f);  // no "EQ12" child: untouched
    // The preset's name is kept as text beside place 10, and the pointer has to be checked before
    // it is followed.
    ASSERT_NE(engine.parameterText(first + 10), nullptr);
    EXPECT_STREQ(engine.parameterText(first + 10)->text(), "Warm");

    // With the core skipped the filter controls stay.
    engine.setParameter(first + 3, 0, 0, 0.2f);
    // The last argument leaves out the core controls, so the file's 0.75 must not replace the 0.2
    // set just before.
    EXPECT_EQ(loadFilterModulePreset(first, path.c_str(), engine, 1), 1);
    EXPECT_EQ(engine.getParameter(first + 3), 0.2f);
}

TEST(FilterModulePresetFile, OtherRootsAndMissingFilesChangeNothing)
{
    const int first = 429 + 300;
    TestEngine engine(kParameterCount);
    for (int p = 0; p < 78; ++p)
        engine.setParameter(first + p, 0, 0, 0.3f);
    engine.setLoadFlags(0x800);
    // A foreign root, a document that breaks off, an empty file and a path that doesn't exist. In
    // each case the reader must answer 0, keep the flags and store neither values nor a name.
    const std::string files[] = {
        writeText("rack.xml", "<KIVOEffectRack act=\"3f800000\"><EFFMODULE Type=\"No Effect\" /></KIVOEffectRack>"),
        writeText("broken.xml", "<FilterModule act=\"3f800000\""),
        writeText("empty.xml", ""),
        "/nonexistent/folder/none.xml",
    };
    for (const std::string& path : files) {
        EXPECT_EQ(loadFilterModulePreset(first, path.c_str(), engine, 0), 0) << path;
        EXPECT_EQ(engine.getLoadFlags(), 0x800u);
        // ASSERT leaves the test at the first changed place, instead of reporting up to 78 of them
        // for one file.
        for (int p = 0; p < 78; ++p)
            ASSERT_EQ(engine.getParameter(first + p), 0.3f) << path << " place " << p;
        EXPECT_EQ(engine.parameterText(first + 10), nullptr);
    }
    EXPECT_EQ(loadFilterModulePreset(first, nullptr, engine, 0), 0);
}

} // namespace
