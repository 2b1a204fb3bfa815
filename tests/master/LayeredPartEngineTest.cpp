// The layered part engine: construction values, voices, the program list and
// the reactions to parameter changes.
#include "FactoryPrograms.h"
#include "LayeredPartEngine.h"
#include "LayeredSynthVoice.h"
#include "SampleVoice.h"
#include "SlotsTestPart.h"
#include "ModSourceTable.h"
#include "ValueConversions.h"
#include "VoicePool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// The poly argument is the index of a choice, not a voice count: index 0 comes out as 7 voices and
// index 9 as 16 in the tests below. No voices are counted on yet, so a test that needs them calls
// allocateVoices() itself.
std::unique_ptr<LayeredPartEngine> makePart(int poly = 0)
{
    auto part = std::make_unique<LayeredPartEngine>(nullptr, nullptr, nullptr, nullptr, 0, 6, nullptr, 0);
    part->storeValueUnmarked(RhLayeredSynth::kPoly, indexToParameterValue(poly));
    part->setSampleRate(44100.0f);
    return part;
}

} // namespace

TEST(LayeredPartEngine, VoiceCountFollowsPolyAndStopsAt65)
{
    struct Case {
        int poly;
        int request;
        int expected;
    };
    // poly choice 0 gives 7 voices; a request grows the pool, never above 65.
    const Case cases[] = {{0, -1, 7}, {9, 5, 16}, {0, 100, 65}};
    // The second case starts at 16 voices, so a request for 5 must leave all 16 in place; the
    // third asks for 100 and ends at the limit of 65.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.poly) + " " + std::to_string(c.request));
        auto part = makePart(c.poly);
        part->allocateVoices();
        // A request of -1 skips the call, which leaves the count to the poly choice alone.
        if (c.request >= 0)
            part->setVoiceCount(c.request);
        EXPECT_EQ(part->voicePool(1).count(), c.expected);
        // The static_cast names a polymorphic class, which dynamic_cast needs before it can test
        // the object's real type.
        EXPECT_NE(dynamic_cast<LayeredSynthVoice*>(static_cast<VoiceBase*>(part->voicePool(1).objectAt(0))),
                  nullptr);
        // Allocating again must neither add voices nor drop requested ones: the third case keeps
        // its 65 although its poly choice alone gives 7.
        part->allocateVoices();
        EXPECT_EQ(part->voicePool(1).count(), c.expected);
    }
}

// A layered part plays through its voices' own sample voices and groove
// players: the sample-voice and groove-player pools, which nothing of the
// part takes from, hold no objects, and the engine's plain parts keep theirs.
TEST(LayeredPartEngine, TheSampleVoiceAndGroovePlayerPoolsStayEmpty)
{
    auto part = makePart(9);
    part->allocateVoices();
    EXPECT_EQ(part->voicePool(1).count(), 16);
    // Pool 1 is left out because it holds the part's 16 synth voices.
    for (int pool : {0, 2, 3, 4}) {
        EXPECT_EQ(part->voicePool(pool).count(), 0) << pool;
        EXPECT_EQ(part->voicePool(pool).objectAt(0), nullptr) << pool;
    }
    // Comparing addresses ties the two accessors to pools 2 and 3, found empty above, so the null
    // results of acquire() come from those same pools.
    EXPECT_EQ(part->sampleVoicePool(), &part->voicePool(2));
    EXPECT_EQ(part->groovePlayerPool(), &part->voicePool(3));
    EXPECT_EQ(part->sampleVoicePool()->acquire(), nullptr);
    EXPECT_EQ(part->groovePlayerPool()->acquire(), nullptr);
}

TEST(LayeredPartEngine, FactoryProgramsHaveElevenHeadingsAndFourUnused)
{
    auto part = makePart();
    EXPECT_EQ(part->getProgramCount(), 128);
    int headings = 0;
    int unused = 0;
    for (int i = 0; i < kFactoryProgramCount; ++i) {
        char name[64] = {};
        part->getProgramNameIndexed(0, i, name);
        // The part hands out at most 31 characters of a name, so the expected text is cut to the
        // same length.
        EXPECT_STREQ(name, std::string(kFactoryProgramNames[i]).substr(0, 31).c_str());
        const std::string n = kFactoryProgramNames[i];
        // The two marks take 5 and 4 characters, so a size above 9 guarantees at least one
        // character of title between them and keeps them from overlapping. The full table name is
        // tested, since a cut one could lose its closing mark.
        if (n.rfind(" --- ", 0) == 0 && n.size() > 9 && n.compare(n.size() - 4, 4, " ---") == 0)
            ++headings;
        if (n == "unused")
            ++unused;
    }
    EXPECT_EQ(headings, 11);
    EXPECT_EQ(unused, 4);
    EXPECT_EQ(std::string(kFactoryProgramNames[0]).rfind(" --- ", 0), 0u);
}

TEST(LayeredPartEngine, RegistersVoiceAndEnvelopeModulationNames)
{
    auto part = makePart();
    ModSourceTable& table = part->modulationTable();
    for (const char* name : {"Voice1 AmpEnv Depth", "A AmpEnv Speed", "Voice2 AmpEnv Depth", "B AmpEnv Speed",
                             "Mod Env 1 Depth", "Mod Env 1 Speed", "Mod Env 6 Speed"})
        EXPECT_GE(table.findEntryByName(name, 0), 0) << name;
    EXPECT_EQ(table.findEntryById(603), table.findEntryByName("B AmpEnv Speed", 0));
    // Envelope numbers count from 0 here but from 1 in the names, so envelope 2 is "Mod Env 3";
    // its depth entry sits 7 above the envelope's first id.
    const int id = part->modEnvelopeId(2) + 7;
    EXPECT_EQ(table.findEntryById(id), table.findEntryByName("Mod Env 3 Depth", 0));
    EXPECT_FLOAT_EQ(part->modEnvelopeDepth(2).base, 0.5f);
    EXPECT_FLOAT_EQ(part->modEnvelopeSpeed(2).base, 0.5f);
}

TEST(LayeredPartEngine, OnlyEnvelopeGroupsOneToFiveAreRebuilt)
{
    struct Case {
        int index;
        int rebuilt; // envelope rebuilt, 0 none
    };
    // Each envelope owns 37 consecutive indices from 2754: 2790 is the last of envelope 1, 2791
    // the first of envelope 2, and 2913 falls in envelope 5. Index 2939 is 2754 + 5 * 37, the
    // first one past the range, while 2700 and 2653 lie below it.
    const Case cases[] = {{2754, 1}, {2754 + 36, 1}, {2754 + 37, 2}, {2754 + 4 * 37 + 11, 5},
                          {2939, 0}, {2963, 0},      {2700, 0},      {2653, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        auto part = makePart();
        // Counts taken before the change keep rebuilds made during construction out of the result.
        int before[6];
        for (int g = 0; g < 6; ++g)
            before[g] = part->envelopeRebuilds(g);
        part->applyParameterChange(c.index, 0.3f);
        for (int g = 1; g <= 5; ++g)
            EXPECT_EQ(part->envelopeRebuilds(g) - before[g], g == c.rebuilt ? 1 : 0) << "envelope " << g;
    }
}

TEST(LayeredPartEngine, VoiceAmpEnvelopeDepthFollowsItsPartParameter)
{
    auto part = makePart();
    // The registered records are the voice modules' own, found by name (id 0).
    ModSourceTable& table = part->modulationTable();
    for (int l = 0; l < 2; ++l) {
        const std::string name = "Voice" + std::to_string(l + 1) + " AmpEnv Depth";
        const int entry = table.findEntryByName(name.c_str(), 0);
        ASSERT_GE(entry, 0) << name;
        EXPECT_EQ(table.getEntryId(entry), 0) << name;
        // The table must point at the voice module's record itself, since an equal copy would miss
        // later changes.
        EXPECT_EQ(table.feedAt(entry), &part->voiceAmpEnvelopeDepth(l)) << name;
        EXPECT_EQ(part->voiceModuleRecord(LayeredPartEngine::kVoiceAmpDepthParameters[l]),
                  &part->voiceAmpEnvelopeDepth(l));
    }

    struct Case {
        int index;
        float value;
        float baseA;  // -1: left as it was
        float baseB;
    };
    // Index 315 drives layer A and 737 layer B. Values are clamped, so 1.7 arrives as 1 and -0.2
    // as 0, which leaves -1 free as the "untouched" mark. The direct neighbours of both indices
    // must change neither record.
    const Case cases[] = {
        {315, 0.3f, 0.3f, -1.0f}, {737, 0.8f, -1.0f, 0.8f}, {315, 1.7f, 1.0f, -1.0f}, {737, -0.2f, -1.0f, 0.0f},
        {314, 0.9f, -1.0f, -1.0f}, {316, 0.9f, -1.0f, -1.0f}, {736, 0.9f, -1.0f, -1.0f}, {738, 0.9f, -1.0f, -1.0f},
    };
    ModSource* records[2] = {&part->voiceAmpEnvelopeDepth(0), &part->voiceAmpEnvelopeDepth(1)};
    for (int l = 0; l < 2; ++l)
        EXPECT_FLOAT_EQ(records[l]->base,
                        clamp01(part->getParameterValue(LayeredPartEngine::kVoiceAmpDepthParameters[l])));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.value));
        const float expected[2] = {c.baseA, c.baseB};
        // No case expects 0.55, so a record still holding it was not written, and a cleared flag
        // can only be set again by the change under test.
        for (ModSource* record : records) {
            record->base = 0.55f;
            record->changed = 0;
        }
        EXPECT_EQ(part->voiceModuleRecord(c.index) != nullptr, c.baseA >= 0.0f || c.baseB >= 0.0f);
        part->applyParameterChange(c.index, c.value);
        for (int l = 0; l < 2; ++l) {
            EXPECT_FLOAT_EQ(records[l]->base, expected[l] < 0.0f ? 0.55f : expected[l]) << "layer " << l;
            EXPECT_EQ(records[l]->changed, expected[l] < 0.0f ? 0 : 1) << "layer " << l;
        }
    }
}

TEST(LayeredPartEngine, VoiceAmpEnvelopeDepthTakesASetValueInTheParameterPass)
{
    SlotsTestPart part;
    // Two different values would reveal layers that were swapped.
    part.setParameter(315, 0, 0, 0.42f);
    part.setParameter(737, 0, 0, 0.17f);
    EXPECT_NE(part.voiceAmpEnvelopeDepth(0).base, 0.42f) << "not before the pass";
    part.settle();
    EXPECT_FLOAT_EQ(part.voiceAmpEnvelopeDepth(0).base, 0.42f);
    EXPECT_FLOAT_EQ(part.voiceAmpEnvelopeDepth(1).base, 0.17f);
}
