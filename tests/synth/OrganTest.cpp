/*
 * Checks the organ's parameter list and its storage as XML attributes, then the frequencies and
 * levels the tonewheel renderer chooses for a note. The storage test passes values through a
 * map-backed engine, which records the keys it is asked for. The renderer tests start from the
 * default values, change a few, hand the array and a fake partial bank to setUp, and read
 * componentFrequencies and levels after render. The bank's base frequency decides the note, and a
 * change to it or to the values is followed by setUp before the next render.
 */
#include "FakePartialBank.h"
#include "KnobCurves.h"
#include "OrganSettings.h"
#include "SimpleString.h"
#include "TonewheelRenderer.h"
#include "TuningTable.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// An engine that keeps parameters in a map and stores them as attributes.
class AttributeEngine : public ParamBlockEngine {
public:
    std::map<int, float> values;
    std::vector<std::string> keys;
    // Records the key in either direction. Writing uses the default for an index missing from the
    // map and adds no entry. Reading falls back to the default too, stores the value only when
    // apply is set, and returns 1 only if the attribute was present, so -1 can still mean that a
    // default was stored.
    int serializeFloatParameter(XmlElement& element, const char* key, int index, int writing, const char*,
                                int apply, float defaultValue) override {
        keys.push_back(key);
        if (writing) {
            element.writeFloatAttribute(key, values.count(index) ? values[index] : defaultValue);
            return -1;
        }
        float v = defaultValue;
        const bool found = element.getFloatAttribute(key, v, &defaultValue);
        if (apply)
            values[index] = v;
        return found ? 1 : -1;
    }
    int serializeIntParameter(XmlElement&, const char*, int, int, int, const char*) override { return -1; }
    int serializeTextParameter(XmlElement&, const char*, int, int, const char*) override { return -1; }
    // Looks the index up before using operator[], which would insert an entry and change the size
    // of the map.
    float getParameter(int index) override { return values.count(index) ? values[index] : 0.0f; }
    float setParameter(int index, int, int, float value) override { return values[index] = value; }
};

std::vector<float> organValues() {
    std::vector<float> v(OrganSettings::kParameterCount);
    OrganSettings::defaultValues(v.data());
    return v;
}

// The bank frequency of a note of the equal-tempered table (twice the pitch).
float noteValue(int note) {
    TuningTable t;
    t.setEqualTemperament();
    return t.frequency[note];
}

AudioBlock stereoBlock(unsigned frames) {
    AudioBlock b;
    b.initStereo();
    b.frameCount = frames;
    return b;
}

} // namespace

// Parameters 9 and 12 have empty keys and names but keep their places, so the indices run from 0
// to 28 and the count is 29.
TEST(OrganSettings, KeysNamesAndDefaults) {
    OrganSettings settings;
    SimpleString out;
    const struct {
        int index;
        const char* key;
        const char* name;
        float value;
    } cases[] = {{0, "drw1", "Drawbar 1", 1.0f},         {3, "drw4", "Drawbar 4", 1.0f},
                 {4, "drw5", "Drawbar 5", 0.0f},         {8, "drw9", "Drawbar 9", 0.0f},
                 {9, "", "", 0.0f},                      {10, "ped1", "Pedal Drawbar 1", 0.5f},
                 {11, "ped2", "Pedal Drawbar 2", 0.5f},  {12, "", "", 0.0f},
                 {16, "Pon", "Percussion On", 0.0f},     {18, "Pfast", "Perc. Decay Fast", 0.0f},
                 {20, "Spkr", "Leslie Mode", 0.0f},      {22, "Hum", "Motor hum", 0.0f},
                 {25, "Lowfold", "Foldback Lower", 1.0f}, {26, "P9d", "Perc. Mutes Drawbar 9", 1.0f},
                 {27, "Pleg", "Perc. Legato", 1.0f},     {28, "Pdim", "Perc. Damp", 1.0f}};
    for (const auto& c : cases) {
        EXPECT_STREQ(settings.getShortKey(c.index, out), c.key) << c.index;
        EXPECT_STREQ(settings.getParameterName(c.index, out, false, nullptr), c.name) << c.index;
        EXPECT_EQ(OrganSettings::defaultValue(c.index), c.value) << c.index;
    }
    EXPECT_EQ(settings.getParameterCount(), 29);
    settings.defineNames(); // again: nothing changes
    EXPECT_EQ(settings.shortKeyList()->count(), 29);
    EXPECT_STREQ(settings.getParameterName(13, out, false, nullptr), "Speaker On");
}

TEST(OrganSettings, SerializeReadsDefaultsAndNeverWritesTheReservedParameters) {
    OrganSettings settings;
    AttributeEngine engine;
    SimpleString text;
    XmlDocument doc(&text);
    XmlElement root;
    ASSERT_TRUE(doc.beginWriting(root));
    root.openTag("ORGAN");
    engine.values[100 + 5] = 0.25f;
    settings.serialize(root, 100, 1, &engine);
    root.closeTag("ORGAN");
    const std::string written = text.text();
    // Floats are stored as the hex digits of their IEEE 754 bits: 0.25 is 3e800000 and 1.0 is
    // 3f800000. Engine index 105 is parameter 5 past the base of 100; Pdim was never set in the
    // map, so its default is written.
    EXPECT_NE(written.find("drw6=\"3e800000\""), std::string::npos) << written;
    EXPECT_NE(written.find("Pdim=\"3f800000\""), std::string::npos);
    EXPECT_EQ(engine.keys.size(), 27u);
    EXPECT_EQ(written.find("\"\""), std::string::npos); // no empty key
    EXPECT_NE(written.find(" >"), std::string::npos);   // the attribute list was ended

    // A module element without attributes reads every default.
    SimpleString source("<ORGAN />");
    XmlDocument in(&source);
    XmlElement top, organ;
    ASSERT_TRUE(in.load(top));
    ASSERT_TRUE(top.nextChild(organ));
    AttributeEngine reader;
    settings.serialize(organ, 0, 0, &reader);
    EXPECT_EQ(reader.values.size(), 27u);
    for (int i = 0; i < 29; ++i) {
        if (i == 9 || i == 12) {
            // Using count here does not insert, whereas operator[] below would add a 0 for a
            // missing index.
            EXPECT_EQ(reader.values.count(i), 0u);
        } else {
            EXPECT_EQ(reader.values[i], OrganSettings::defaultValue(i)) << i;
        }
    }
}

TEST(TonewheelRenderer, PedalNotesPlayThePedalDrawbarsAndManualNotesTheDrawbarsWithPercussion) {
    std::vector<float> values = organValues();
    values[OrganSettings::kPercussionOn] = 1.0f;
    values[OrganSettings::kPedal1] = 0.6f;
    values[OrganSettings::kPedal2] = 0.3f;
    values[OrganSettings::kFoldback] = 0.0f;

    FakePartialBank bank;
    TonewheelRenderer organ;
    bank.base = noteValue(35);
    organ.setUp(&bank, 1, values.data(), nullptr);
    AudioBlock block = stereoBlock(128);
    organ.render(&block, 0, nullptr);
    EXPECT_EQ(organ.note, 35);
    EXPECT_EQ(organ.pedalMode, 1);
    // Multiples of the bank frequency, which is twice the pitch. Note 35 is still a pedal note and
    // 36 already a manual one. The first pedal drawbar sets components 0 to 3 and the second 4 to
    // 7; 8 and 9 stay at 0 even though percussion is switched on.
    const float pedal[10] = {1, 3, 2, 4, 6, 8, 10, 12, 0, 0};
    float sum = 0.0f;
    for (int i = 0; i < 10; ++i) {
        EXPECT_FLOAT_EQ(organ.componentFrequencies[i], pedal[i] * bank.base) << i;
        if (i < 8) {
            EXPECT_EQ(organ.levels[i], i <= 3 ? 0.6f : 0.3f);
            sum += knobToGain(organ.levels[i]) * 0.1875f;
        }
    }
    // Frame 64 of the first block already has the full sum, so the levels do not ramp up from
    // silence.
    EXPECT_NEAR(block.samples[0][64], sum, 1e-5);

    bank.base = noteValue(36);
    organ.setUp(&bank, 1, values.data(), nullptr);
    block = stereoBlock(128);
    organ.render(&block, 0, nullptr);
    EXPECT_EQ(organ.pedalMode, 0);
    const float manual[9] = {0.5f, 1.5f, 1, 2, 3, 4, 5, 6, 8};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(organ.componentFrequencies[i], manual[i] * bank.base);
        EXPECT_FLOAT_EQ(organ.levels[i], 0.7f); // damped while percussion sounds
    }
    for (int i = 4; i < 9; ++i)
        EXPECT_EQ(organ.componentFrequencies[i], 0.0f); // drawbars at 0 (and 9 muted)
    // Slot 9 is the percussion, at twice the bank frequency.
    EXPECT_FLOAT_EQ(organ.componentFrequencies[9], 2.0f * bank.base);
}

TEST(TonewheelRenderer, FoldbackLiftsLowComponentsIntoRange) {
    std::vector<float> values = organValues();
    FakePartialBank bank;
    // 140 lies nearest to note 37, whose table value is about 138.6; note 38 is at about 146.8.
    bank.base = 140.0f; // note 37
    TonewheelRenderer organ;
    organ.setUp(&bank, 1, values.data(), nullptr);
    AudioBlock block = stereoBlock(128);
    organ.render(&block, 0, nullptr);
    EXPECT_EQ(organ.note, 37);
    // Component 0 plays at half the bank frequency, 70, and foldback doubles it once to 140.
    EXPECT_FLOAT_EQ(organ.componentFrequencies[0], 140.0f);
    values[OrganSettings::kFoldback] = 0.0f;
    organ.setUp(&bank, 1, values.data(), nullptr);
    organ.render(&block, 0, nullptr);
    EXPECT_FLOAT_EQ(organ.componentFrequencies[0], 70.0f);

    // Folding goes both ways in whole octaves: 8 * 3000 = 24000 is halved twice to 6000. In the
    // next two checks 30 doubles to 60 and 120 and stops there with the last flag true, but goes
    // on to 240 with it false, so the flag lowers the floor.
    EXPECT_FLOAT_EQ(TonewheelRenderer::componentFrequency(8.0f, 3000.0f, true, false), 6000.0f);
    EXPECT_FLOAT_EQ(TonewheelRenderer::componentFrequency(1.0f, 30.0f, true, true), 120.0f);
    EXPECT_FLOAT_EQ(TonewheelRenderer::componentFrequency(1.0f, 30.0f, true, false), 240.0f);
}

TEST(TonewheelRenderer, PercussionDecaysLegatoAndMuting) {
    const struct {
        bool soft;
        float at250ms;
    } cases[] = {{false, 0.125f}, {true, 0.0625f}};
    for (const auto& c : cases) {
        std::vector<float> values = organValues();
        values[OrganSettings::kPercussionOn] = 1.0f;
        values[OrganSettings::kPercussionFast] = 1.0f;
        values[OrganSettings::kPercussionSoft] = c.soft ? 1.0f : 0.0f;
        values[8] = 1.0f; // drawbar 9 up, muted by the percussion
        FakePartialBank bank;
        bank.base = noteValue(60);
        TonewheelRenderer organ;
        organ.setUp(&bank, 1, values.data(), nullptr);
        AudioBlock block = stereoBlock(105);
        for (int b = 0; b < 105; ++b) // 105 x 105 frames = 0.25 s
            organ.render(&block, 0, nullptr);
        // Soft halves the percussion level, here 0.0625 against 0.125 after 0.25 s.
        EXPECT_NEAR(organ.levels[9], c.at250ms, 1e-5);
        EXPECT_EQ(organ.componentFrequencies[8], 0.0f);
        // Only the normal percussion level damps the drawbars from 1.0 to 0.7; the soft one leaves
        // them alone.
        EXPECT_FLOAT_EQ(organ.levels[0], c.soft ? 1.0f : 0.7f);
        for (int b = 0; b < 105; ++b) // 0.5 s: the percussion has ended
            organ.render(&block, 0, nullptr);
        EXPECT_EQ(organ.componentFrequencies[9], 0.0f);
    }

    // A legato note with legato on has no percussion; with legato off it has.
    std::vector<float> values = organValues();
    values[OrganSettings::kPercussionOn] = 1.0f;
    FakePartialBank bank;
    bank.base = noteValue(60);
    TonewheelRenderer organ;
    // The second argument, 0, marks a legato note; with the legato parameter at its default of 1
    // this suppresses the percussion.
    organ.setUp(&bank, 0, values.data(), nullptr);
    AudioBlock block = stereoBlock(128);
    organ.render(&block, 0, nullptr);
    EXPECT_EQ(organ.componentFrequencies[9], 0.0f);
    values[OrganSettings::kLegato] = 0.0f;
    organ.setUp(&bank, 0, values.data(), nullptr);
    organ.render(&block, 0, nullptr);
    EXPECT_GT(organ.componentFrequencies[9], 0.0f);
}
