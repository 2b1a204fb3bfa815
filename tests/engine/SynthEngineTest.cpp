/*
 * Builds a small concrete engine and checks what its construction leaves behind: the modulation
 * outputs and feeds and their order, start values, voice pools and racks. The engine tests make
 * their own engine and read it mostly through its modulation table, matching table places,
 * parameter ids and the addresses of the records behind them. The expected registration order
 * comes from a text file that is read once and then shared. Other tests exercise a layer or a
 * voice pool without an engine. The last ones count allocations and let the constructor's
 * allocations fail one after another, so that partly built engines are torn down too.
 */
#include "ScopedUnitType.h"
#include "BlockKernel.h"
#include "ControllerSources.h"
#include "DepthEnvelope.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "GroovePlayer.h"
#include "HarmonicsParamBlock.h"
#include "ModSourceTable.h"
#include "MorphGroupSet.h"
#include "MotionRecorder.h"
#include "PartLfo.h"
#include "PartParameterLayout.h"
#include "SampleVoice.h"
#include "StringList.h"
#include "SynthEngine.h"
#include "SynthLayer.h"
#include "TableWaveform.h"
#include "ThinRule.h"
#include "TestSupport.h"
#include "TuningTable.h"
#include "ValueConversions.h"
#include "VoiceBase.h"
#include "VoiceParamBlock.h"
#include "VoicePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The concrete engine the tests build: the operations a product engine adds
// answer nothing.
class PartEngine : public SynthEngine {
public:
    // With the defaults only the groove player pool is filled and the first four modulation
    // envelopes get plain names. PartEngine(0) fills the sample voice pool as well, and
    // PartEngine(1, 2) leaves just envelopes 1 and 2 without the leading x.
    explicit PartEngine(int grooveVoicesOnly = 1, int modEnvelopeCount = 4, void* owner = nullptr)
        : SynthEngine(owner, 1, 0, 0, PartLayout::kParameterCount, grooveVoicesOnly, PartLayout::kModEnvelopeBase,
                      0, modEnvelopeCount, nullptr)
    {
    }
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    int resolveItemPath(const SimpleString&, LibraryItemRef*, SimpleString&) override { return 0; }
    int loadQueuedJob(SoundSourceLoadJob*, int) override { return 0; }
    int64_t tempoWord() const { return actedTempoMillis_; }
};

// Copies the names in table order, so one vector comparison finds an output that is absent, added,
// renamed or moved.
std::vector<std::string> outputNames(PartEngine& engine)
{
    std::vector<std::string> names;
    ModSourceTable& table = engine.modulationTable();
    for (int i = 0; i < table.modulatorCount(); ++i)
        names.emplace_back(table.getSourceName(i));
    return names;
}

// One feed of the list. An id of 0 means there is no parameter id to look up, disabled is 1 for a
// feed that is in the table but cannot be routed, and the name "-" means that the name is not
// compared with the list.
struct FeedRow {
    int id;
    int disabled;
    std::string name;
};

// Both lists keep the order of the file, so index i is the expected place i in the table.
struct Fixture {
    std::vector<std::string> outputs;
    std::vector<FeedRow> feeds;
};

// The hand-typed registration lists (tests/engine/data).
const Fixture& registrations()
{
    // The lambda runs on the first call and later calls share its result. If the file cannot be
    // opened, the loop never runs and both lists stay empty, so the comparisons with a filled
    // table fail.
    static const Fixture fixture = [] {
        Fixture f;
        std::ifstream in(brastel::test::sourcePath("tests/engine/data/modulation-registrations.txt"));
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream fields(line);
            std::string kind;
            // Read to move the stream past the number; a row's place follows from its order in the
            // file.
            int position = 0;
            fields >> kind >> position;
            std::string rest;
            if (kind == "O") {
                // std::ws drops the blanks after the number and getline takes the rest of the
                // line, so a name with spaces such as "Random Unipolar" stays whole, where >>
                // would stop after "Random".
                std::getline(fields >> std::ws, rest);
                f.outputs.push_back(rest);
            } else {
                // Any kind other than O is taken as a feed, which has two more numbers before its
                // name.
                FeedRow row;
                fields >> row.id >> row.disabled;
                std::getline(fields >> std::ws, row.name);
                f.feeds.push_back(row);
            }
        }
        return f;
    }();
    return fixture;
}

// A unit with a name and named parameters, registered for two types of the
// table: one whose parameter 1 is a menu (kind 1), one where it is a knob.
class ListedUnit : public EffectUnit {
public:
    explicit ListedUnit(int count) : EffectUnit(count) {}
    int getEffectName(char* text) override
    {
        // The parameter count serves as the name: ListedUnit(8) answers "Unit8" and ListedUnit(9)
        // "Unit9", so a listing shows which of the two units sits in the slot.
        std::snprintf(text, kEffectTextSize, "Unit%d", numParams);
        return 1;
    }
    void getParameterName(int index, char* text) override { std::snprintf(text, kEffectTextSize, "Knob%d", index); }
};

constexpr int kMenuType = 7;   // 8 parameters, kinds 0 1 0 0 0 1 0 0
constexpr int kKnobType = 9;   // 9 parameters, all kind 0

// Declare this before the engine in a test. Locals are destroyed in reverse order, so the
// registrations then outlive the racks that hold units made by these factories.
struct RegisteredListedUnits {
    ScopedUnitType menu{kMenuType, [] { return static_cast<EffectUnit*>(new ListedUnit(8)); }};
    ScopedUnitType knob{kKnobType, [] { return static_cast<EffectUnit*>(new ListedUnit(9)); }};
};

// Counts occupied places, whether their object is free or taken, without asking count(), so the
// pool's own count can be checked against it.
int countObjects(VoicePool& pool)
{
    int n = 0;
    for (int place = 0; place < VoicePool::kPlaces; ++place)
        n += pool.objectAt(place) != nullptr;
    return n;
}

// The output's place in the table's list; -1 when it is not there (the
// table's own lookups answer 0 for a missing record).
int placeOf(ModSourceTable& table, const ModOutput* output)
{
    for (int i = 0; i < table.modulatorCount(); ++i)
        if (table.modulatorAt(i) == output)
            return i;
    return -1;
}

// Compares whole names and answers the first match, or -1, so a test can also assert that a name
// is not in the table.
int placeOfName(ModSourceTable& table, const char* name)
{
    for (int i = 0; i < table.modulatorCount(); ++i)
        if (std::strcmp(table.getSourceName(i), name) == 0)
            return i;
    return -1;
}

// The lookup skips entries that cannot be routed, so an entry is enabled when its own id leads
// back to its own place. Entries with id 0 have no id of their own, and callers must leave them
// out.
bool isEnabled(ModSourceTable& table, int entry)
{
    return table.findEntryByIdIfKindZero(table.getEntryId(entry)) == entry;
}

} // namespace

TEST(SynthEngine, FreshEngineHasItsLayersRecordsAndIdentityVelocities)
{
    PartEngine engine;
    for (int l = 0; l < 2; ++l) {
        SynthLayer* layer = engine.layer(l);
        ASSERT_NE(layer, nullptr);
        SimpleString name;
        layer->paramBlock->getName(name);
        EXPECT_STREQ(name.text(), l == 0 ? "Voice1" : "Voice2");
        // The layers' parameter blocks lie 422 apart (429 - 7), so a place in the first layer's
        // block has its twin 422 higher: 317 and 739 in the list of text parameters below are such
        // a pair.
        EXPECT_EQ(layer->paramBlock->getBaseIndex(), l == 0 ? 7 : 429);
        EXPECT_EQ(layer->paramBlock->rack, engine.layerRack(l));
        EXPECT_EQ(layer->features(), ~uint64_t(0));
    }
    EXPECT_EQ(engine.layer(2), nullptr);

    // The engine's own feeds lie in its runs of 5, 6, 8, 60, 60 and 7 (146
    // records); of them the table knows the registered ones.
    ModSourceTable& table = engine.modulationTable();
    std::vector<ModSource*> own;
    for (int i = 0; i < 5; ++i) own.push_back(&engine.runOfFive(i));
    for (int i = 0; i < 6; ++i) own.push_back(&engine.runOfSix(i));
    for (int i = 0; i < 8; ++i) own.push_back(&engine.runOfEight(i));
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 60; ++k) own.push_back(&engine.partRackTarget(r, k));
    for (int i = 0; i < 7; ++i) own.push_back(&engine.runOfSeven(i));
    EXPECT_EQ(own.size(), 146u);
    int registeredOwn = 0;
    // Feeds are matched by address and each match adds 1, so a feed registered twice would also
    // upset the total. The expected sum is 130, which leaves 16 of the 146 records out of the
    // table.
    for (ModSource* feed : own)
        for (int e = 0; e < table.entryCount(); ++e)
            registeredOwn += table.feedAt(e) == feed;
    // Note volume, FilterEnvDepth, the dual source and pitch (4), the part
    // racks (120), aux send and return and the Vorl axes (4).
    EXPECT_EQ(registeredOwn, 1 + 1 + 4 + 120 + 4);

    // 30 output records (14 + 16): every one but group B's spare is named.
    int registeredRecords = 0;
    for (int i = 0; i < SynthEngine::kGroupASources; ++i)
        registeredRecords += placeOf(table, &engine.groupA(i)) >= 0;
    for (int i = 0; i < SynthEngine::kGroupBSources; ++i)
        registeredRecords += placeOf(table, &engine.groupB(i)) >= 0;
    EXPECT_EQ(registeredRecords, 29);
    EXPECT_EQ(placeOf(table, &engine.groupB(SynthEngine::kSpare)), -1);

    for (int k = 0; k < 128; ++k)
        ASSERT_EQ(engine.velocityTableEntry(k), k);

    // Start values of the run of eight and of the layer's feeds.
    EXPECT_FLOAT_EQ(engine.runOfEight(0).base, 1.0f);
    EXPECT_FLOAT_EQ(engine.runOfEight(1).base, 1.0f);
    EXPECT_FLOAT_EQ(engine.runOfEight(6).base, 0.5f);
    EXPECT_FLOAT_EQ(engine.runOfEight(7).base, 0.5f);
    for (int i : {0, 1, 6, 7})
        EXPECT_EQ(engine.runOfEight(i).changed, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(engine.getIndexedValue(i), 0.0f);
    EXPECT_EQ(engine.loadMode(), 0xdfffffffu);
    EXPECT_EQ(engine.vorlRecordingMode(), 2);
    EXPECT_EQ(engine.midiChannel(), 16);
    EXPECT_EQ(engine.outputLevelSwitch(), 1);
    EXPECT_EQ(engine.partGain(), 0.0f);
    EXPECT_EQ(engine.getProgramCount(), 1);
    EXPECT_EQ(engine.customParameterBase(), PartLayout::kCustomControlFirst);
    EXPECT_EQ(engine.getBaseIndex(), 2473);
    SimpleString blockName;
    engine.getName(blockName);
    EXPECT_STREQ(blockName.text(), "SynthEngine");
    // Twelve entries make an octave, so 440 Hz at 57 becomes 880 Hz at 69. The index runs twelve
    // below the common MIDI numbering, which has 440 Hz at note 69.
    EXPECT_FLOAT_EQ(engine.tuning().frequency[57], 440.0f);
    EXPECT_FLOAT_EQ(engine.tuning().frequency[69], 880.0f);
    EXPECT_EQ(engine.recorder().xParameter, -100);
    EXPECT_EQ(engine.recorder().yParameter, -100);
    EXPECT_EQ(engine.recorder().state, MotionRecorder::kIdle);
    ASSERT_NE(engine.morphGroups(), nullptr);
    EXPECT_EQ(engine.morphGroups()->engine, &engine);
    EXPECT_EQ(engine.morphGroups()->table, &table);
    // The Vorl groups are rebuilt once: the scene selector's reset group.
    EXPECT_EQ(engine.morphGroups()->groupCount, 1);
    EXPECT_EQ(engine.morphGroups()->source, &engine.groupA(SynthEngine::kSceneSelector));
    // The envelopes' sources lie side by side in group A, so envelope i is found at kModEnvelope1
    // + i. Index 6, one past the last, answers null.
    for (int i = 0; i < SynthEngine::kModEnvelopeCount; ++i) {
        EXPECT_NE(engine.modEnvelopeGenerator(i), nullptr);
        EXPECT_EQ(engine.getModEnvelopeSource(i), &engine.groupA(SynthEngine::kModEnvelope1 + i));
    }
    EXPECT_EQ(engine.getModEnvelopeSource(6), nullptr);
    EXPECT_EQ(engine.tempoWord(), 120000);
    const ThinRule off(false);
    for (int l = 0; l < 2; ++l)
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_TRUE(engine.layerThinning(l, slot) == off);

    // The text parameters: the velocity curve's name, each layer's filter
    // module's and waveshaper's names.
    for (int index : {2513, 317, 427, 739, 849}) {
        ASSERT_NE(engine.parameterText(index), nullptr) << index;
        EXPECT_STREQ(engine.parameterText(index)->text(), "");
    }
    // The count shows that no parameter beyond the five above carries a text.
    EXPECT_EQ(engine.parameterTextCount(), 5);
}

TEST(SynthEngine, LfosStartAsSlowBipolarSinesWithTheirOwnFeeds)
{
    PartEngine engine;
    ModSourceTable& table = engine.modulationTable();
    for (int i = 0; i < SynthEngine::kLfoCount; ++i) {
        PartLfo* lfo = engine.lfo(i);
        ASSERT_NE(lfo, nullptr);
        EXPECT_EQ(lfo->output.polarity, 1);
        EXPECT_EQ(placeOf(table, &lfo->output), i);
        EXPECT_FLOAT_EQ(lfo->unit.main.offset, 0.5f);
        EXPECT_FLOAT_EQ(lfo->unit.main.amplitude, 0.5f);
        EXPECT_FLOAT_EQ(lfo->unit.main.getFrequency(), 0.3f);
        // The targets hold eight amplitude feeds first and then eight rate feeds, so the second
        // LFO (i = 1) has its amplitude at 1 and its rate at 9.
        ModSource* amplitude = engine.lfoTarget(i);
        ModSource* rate = engine.lfoTarget(8 + i);
        ASSERT_NE(amplitude, nullptr);
        ASSERT_NE(rate, nullptr);
        EXPECT_EQ(amplitude->kind, 0);
        EXPECT_EQ(rate->kind, 2);
        // Each LFO has a block of 16 parameters starting at 2169. For the second one, first is
        // 2185, its amplitude feed has id 2187 and its rate feed 2188.
        const int first = 2169 + 16 * i;
        EXPECT_EQ(table.feedById(first + 2), amplitude);
        EXPECT_EQ(table.feedById(first + 3), rate);
    }
    EXPECT_EQ(engine.lfo(8), nullptr);
}

TEST(SynthEngine, OutputsAreRegisteredInTheirFixedOrder)
{
    PartEngine engine;
    EXPECT_EQ(outputNames(engine), registrations().outputs);

    ModSourceTable& table = engine.modulationTable();
    // The values expected below are 0 for one-sided outputs such as Velo and Wheel, 1 for
    // two-sided ones such as Key and Bender, and 2 for ConstantBi.
    auto polarityOf = [&](const char* name) { return table.modulatorPolarity(table.findModulatorByName(name)); };
    EXPECT_EQ(polarityOf("Alt"), 1);
    EXPECT_EQ(polarityOf("AltU"), 0);
    EXPECT_EQ(polarityOf("Random3"), 1);
    EXPECT_EQ(polarityOf("Random Unipolar"), 0);
    EXPECT_EQ(polarityOf("ConstantBi"), 2);
    EXPECT_EQ(polarityOf("Key"), 1);
    EXPECT_EQ(polarityOf("Velo"), 0);
    EXPECT_EQ(polarityOf("Bender"), 1);
    EXPECT_EQ(polarityOf("Wheel"), 0);
    // The records behind the names.
    EXPECT_EQ(table.modulatorAt(table.findModulatorByName("Layer B AENV")), &engine.layer(1)->envelopeSource);
    EXPECT_EQ(table.modulatorAt(table.findModulatorByName("Layer A FENV")),
              engine.layer(0)->filterEnvelopeSource.get());
    EXPECT_EQ(table.modulatorAt(table.findModulatorByName("SceneSel")), &engine.groupA(SynthEngine::kSceneSelector));
    EXPECT_EQ(table.modulatorAt(table.findModulatorByName("DualSource")), &engine.groupA(SynthEngine::kDualSource));
    // Names count from 1 and records from 0, so Bias3 is the record two after kBias1.
    EXPECT_EQ(table.modulatorAt(table.findModulatorByName("Bias3")), &engine.groupB(SynthEngine::kBias1 + 2));
    EXPECT_EQ(table.modulatorAt(table.findModulatorByName("Hold2")), &engine.controllerSources().outputs[10]);
}

TEST(SynthEngine, FewerModulationEnvelopesHideTheRestAndTheSceneSelector)
{
    PartEngine engine(1, 2);
    std::vector<std::string> expected = registrations().outputs;
    for (int e = 3; e <= 6; ++e) {
        // The list describes an engine with four envelopes. Envelopes 3 and 4 stand there with
        // plain names and gain the x here; 5 and 6 already have it, so the assignment leaves them
        // as they were.
        auto it = std::find(expected.begin(), expected.end(), (e <= 4 ? "ModEnv" : "xModEnv") + std::to_string(e));
        ASSERT_NE(it, expected.end());
        *it = "xModEnv" + std::to_string(e);
    }
    // With two envelopes the scene selector is not registered at all. The list must contain
    // SceneSel, because erase needs an iterator to an element.
    expected.erase(std::find(expected.begin(), expected.end(), "SceneSel"));
    const std::vector<std::string> names = outputNames(engine);
    EXPECT_EQ(names, expected);
    ModSourceTable& table = engine.modulationTable();
    EXPECT_EQ(placeOfName(table, "SceneSel"), -1);
    // The six envelopes keep places 33 to 38 whether hidden or not. SceneSel follows at 39 in the
    // engine with four, so without it the outputs behind move up by one: Wheel from 40 to 39,
    // DualSource from 51 to 50.
    EXPECT_EQ(placeOfName(table, "ModEnv2"), 34);
    EXPECT_EQ(placeOfName(table, "xModEnv3"), 35);
    EXPECT_EQ(placeOfName(table, "Wheel"), 39);
    EXPECT_EQ(placeOfName(table, "DualSource"), 50);

    PartEngine four;
    ModSourceTable& fourTable = four.modulationTable();
    EXPECT_EQ(placeOfName(fourTable, "ModEnv4"), 36);
    EXPECT_EQ(placeOfName(fourTable, "xModEnv5"), 37);
    EXPECT_EQ(placeOfName(fourTable, "SceneSel"), 39);
    EXPECT_EQ(placeOfName(fourTable, "Wheel"), 40);
    EXPECT_EQ(placeOfName(fourTable, "DualSource"), 51);
}

TEST(SynthEngine, GrooveVoicesOnlyFillsOnlyTheGroovePlayers)
{
    struct Case {
        int grooveOnly;
        int sampleVoices;
    };
    for (const Case& c : {Case{1, 0}, Case{0, 65}}) {
        PartEngine engine(c.grooveOnly);
        EXPECT_EQ(countObjects(*engine.groovePlayerPool()), 65);
        EXPECT_EQ(engine.groovePlayerPool()->count(), 65);
        EXPECT_EQ(countObjects(*engine.sampleVoicePool()), c.sampleVoices);
        EXPECT_EQ(engine.sampleVoicePool(), &engine.voicePool(2));
        EXPECT_EQ(engine.groovePlayerPool(), &engine.voicePool(3));
        // The remaining three pools stay empty in both cases.
        for (int pool : {0, 1, 4})
            EXPECT_EQ(countObjects(engine.voicePool(pool)), 0);
        // Every object is free and of its pool's class.
        int position = 0;
        int free = 0;
        // nextFree moves position past the object it found, so the loop meets each free object
        // once and ends on null. Nothing is acquired here, and the count must reach all 65.
        while (void* object = engine.groovePlayerPool()->nextFree(position)) {
            // The pool hands out void*, so the pointer first goes back to the class it was stored
            // as and then up to SoundGenerator. The dynamic_cast down again tests the object's
            // real class.
            EXPECT_NE(dynamic_cast<GroovePlayer*>(static_cast<SoundGenerator*>(static_cast<GroovePlayer*>(object))),
                      nullptr);
            ++free;
        }
        EXPECT_EQ(free, 65);
        if (c.sampleVoices) {
            auto* voice = static_cast<SampleVoice*>(engine.sampleVoicePool()->objectAt(64));
            ASSERT_NE(voice, nullptr);
            EXPECT_FLOAT_EQ(voice->getFrequency(), 10.0f);
        }
    }
}

TEST(SynthEngine, FeedsAreRegisteredInTheirFixedOrder)
{
    PartEngine engine;
    ModSourceTable& table = engine.modulationTable();
    const std::vector<FeedRow>& rows = registrations().feeds;
    // An ASSERT, because the loop below indexes rows by table place and must not run past the
    // shorter list.
    ASSERT_EQ(table.entryCount(), int(rows.size()));
    for (int i = 0; i < table.entryCount(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(table.getEntryId(i), rows[i].id);
        // Feeds with id 0 cannot be looked up, so they count as not disabled, and their rows must
        // not carry a 1.
        EXPECT_EQ(!isEnabled(table, i) && rows[i].id != 0, rows[i].disabled == 1);
        if (rows[i].name != "-") {
            EXPECT_STREQ(table.getEntryName(i), rows[i].name.c_str());
        }
        // Every registered name is the parameter's prefixed key.
        if (rows[i].id != 0) {
            SimpleString key;
            engine.getParameterNameText(rows[i].id, key, true, true);
            EXPECT_STREQ(table.getEntryName(i), key.text());
            // A feed with a parameter id stores its own place in the table, so inserting or moving
            // a registration has to move this index with it.
            EXPECT_EQ(table.feedAt(i)->index, i);
        }
    }

    // The records behind some of the ids.
    SynthLayer& b = *engine.layer(1);
    EXPECT_EQ(table.feedById(440), b.panTarget.get());
    EXPECT_EQ(table.feedById(843), b.waveshaperTargets[0].get());
    // Ids written as 429 + n name place n in the second layer's block.
    EXPECT_EQ(table.feedById(429 + 6), b.tuneTarget.get());
    EXPECT_EQ(table.feedById(429 + 15), b.pulseWidthTarget.get());
    EXPECT_EQ(table.feedById(429 + 304), b.filterModuleTargets[3].get());
    EXPECT_EQ(table.feedById(429 + 320), b.filterModuleTargets[12].get());
    EXPECT_EQ(table.feedById(429 + 107), b.harmonicsTargets[1].get());
    EXPECT_EQ(table.feedById(429 + 117), b.harmonicsTargets[5].get());
    EXPECT_EQ(table.feedById(429 + 16), b.fmTargets[1].get());
    EXPECT_EQ(table.feedById(429 + 95), b.granularTargets[2].get());
    EXPECT_EQ(table.feedById(429 + 162), b.granularTargets[15].get());
    EXPECT_EQ(table.feedById(429 + 43), &b.organTargets[10]);
    EXPECT_EQ(table.feedById(429 + 267), &b.voiceSettingTargets[3]);
    EXPECT_EQ(table.feedById(429 + 194), &b.layerTargets[10]);
    EXPECT_EQ(table.feedById(429 + 298), b.filterEnvelopeTargets[6].get());
    // A rack slot spans 17 ids but has only 15 feeds. Parameter 14 of slot 3 thus has id 629 + 51
    // + 14 = 694 and feed 3 * 15 + 14 = 59, the last of the rack's 60.
    EXPECT_EQ(table.feedById(629 + 17 * 3 + 14), &b.rackTargets[59]);
    EXPECT_EQ(table.feedById(2061), &engine.samplePlaybackTarget(0, 0));
    EXPECT_EQ(table.feedById(2079), &engine.samplePlaybackTarget(1, 5));
    EXPECT_EQ(table.feedById(2406 + 17 * 2 + 3), &engine.partRackTarget(1, 2 * 15 + 3));
    EXPECT_EQ(table.feedById(2536), &engine.runOfSeven(SynthEngine::kVorlAngle));
    EXPECT_EQ(table.feedById(2505), &engine.runOfSeven(SynthEngine::kAuxReturn));
    EXPECT_EQ(table.feedById(2494), &engine.runOfFive(SynthEngine::kPartPitch));
    EXPECT_EQ(table.feedAt(table.findEntryByName("FilterEnvDepth", 0)), &engine.filterEnvelopeDepthTarget());
    EXPECT_EQ(table.feedAt(0), &engine.runOfFive(SynthEngine::kNoteVolume));
    // The Vorl axes are known but cannot be routed.
    EXPECT_GE(table.findEntryById(2536), 0);
    EXPECT_EQ(table.findEntryByIdIfKindZero(2536), -1);
    EXPECT_EQ(table.findEntryByIdIfKindZero(2537), -1);

    // Two groups: the sample playback feeds and the layers' feeds.
    EXPECT_EQ(table.groups[0].first, 1);
    EXPECT_EQ(table.groups[0].last, 12);
    EXPECT_EQ(table.groups[1].first, 13);
    // Both ends of a group are included. Entry 0, the note volume, lies before the groups, 1 to 12
    // are the sample playback feeds, and the layers follow with 82 feeds each, from 13 to 176.
    EXPECT_EQ(table.groups[1].last, 13 + 2 * 82 - 1);
    EXPECT_EQ(table.groups[2].used, 0);
    EXPECT_EQ(table.currentGroup, -1);

    // The feeds answer value texts through the engine's display.
    ModDestinationEntry* entry = static_cast<ModDestinationEntry*>(table.entries.at(table.findEntryById(440)));
    ASSERT_NE(entry->display, nullptr);
    char text[64];
    // The two ways to the text are compared with each other and not with a fixed string, so a
    // change in the display's wording does not break this test.
    entry->display->writeValueText(440, 0.25f, text);
    char expected[64];
    engine.getParameterDisplay(440, expected, 0.25f);
    EXPECT_STREQ(text, expected);
}

TEST(SynthEngine, RackTargetListShowsContinuousParametersOnly)
{
    RegisteredListedUnits units;
    PartEngine engine;
    ModSourceTable& table = engine.modulationTable();
    EffectsRack* rack = engine.partRack(0);
    ASSERT_TRUE(rack->setSlotType(1, kMenuType));

    StringList names, targets;
    // The first argument picks the rack: 0 and 1 are the layers' racks, 2 and 3 the part racks.
    // The names are for reading, while the targets count slots from 1 and parameters from 0, so
    // slot 1, parameter 0 becomes "E2P0".
    EXPECT_EQ(engine.listRackTargets(2, names, targets), 1);
    // Type 7: parameters 1 and 5 are menus.
    ASSERT_EQ(names.count(), 6);
    ASSERT_EQ(targets.count(), 6);
    EXPECT_STREQ(names.textAt(0), "Unit8 - Knob0");
    EXPECT_STREQ(targets.textAt(0), "E2P0");
    EXPECT_STREQ(names.textAt(1), "Unit8 - Knob2");
    EXPECT_STREQ(targets.textAt(1), "E2P2");
    // Leaving out 1 and 5 keeps parameters 0, 2, 3, 4, 6 and 7, so the sixth row is Knob7.
    EXPECT_STREQ(names.textAt(5), "Unit8 - Knob7");
    // 2355: the rack's first id, plus one slot of 17 ids, plus parameter 1.
    const int menuFeed = 2337 + 17 + 1;
    EXPECT_EQ(table.findEntryByIdIfKindZero(menuFeed), -1);
    EXPECT_EQ(table.findEntryByIdIfKindZero(2337 + 17 + 5), -1);
    EXPECT_GE(table.findEntryByIdIfKindZero(2337 + 17 + 2), 0);

    // The same slot with a unit whose parameter 1 is a knob: enabled again
    // once listed.
    ASSERT_TRUE(rack->setSlotType(1, kKnobType));
    // Changing the slot's type does not touch the table. Listing the targets is what switches the
    // entries on and off, so the old state holds until the next listRackTargets call.
    EXPECT_EQ(table.findEntryByIdIfKindZero(menuFeed), -1);
    StringList names2, targets2;
    engine.listRackTargets(2, names2, targets2);
    EXPECT_EQ(names2.count(), 9);
    EXPECT_STREQ(names2.textAt(1), "Unit9 - Knob1");
    EXPECT_STREQ(targets2.textAt(1), "E2P1");
    EXPECT_GE(table.findEntryByIdIfKindZero(menuFeed), 0);

    // A layer's rack and the second part rack.
    ASSERT_TRUE(engine.layerRack(1)->setSlotType(3, kMenuType));
    StringList layerNames, layerTargets;
    engine.listRackTargets(1, layerNames, layerTargets);
    ASSERT_EQ(layerTargets.count(), 6);
    EXPECT_STREQ(layerTargets.textAt(0), "B E4P0");
    EXPECT_EQ(table.findEntryByIdIfKindZero(629 + 17 * 3 + 1), -1);
    ASSERT_TRUE(engine.partRack(1)->setSlotType(0, kKnobType));
    StringList partNames, partTargets;
    engine.listRackTargets(3, partNames, partTargets);
    ASSERT_EQ(partTargets.count(), 9);
    EXPECT_STREQ(partTargets.textAt(8), "AE1P8");
    // Empty racks and unknown racks list nothing.
    StringList none, noneTargets;
    // The call answers 1 for an empty rack and for an unknown number alike, so only the lists tell
    // that nothing was found.
    EXPECT_EQ(engine.listRackTargets(0, none, noneTargets), 1);
    EXPECT_EQ(engine.listRackTargets(7, none, noneTargets), 1);
    EXPECT_EQ(none.count(), 0);
}

TEST(SynthLayer, FeatureWordDecidesTheGroups)
{
    // Every pointer of the optional groups, null or not.
    auto optional = [](SynthLayer& layer) {
        std::vector<const void*> p = {layer.blockKernel.get(), layer.filterEnvelopeSource.get(),
                                      layer.harmonics.get(), layer.waveshaper.get()};
        // A generic lambda, since the groups are arrays of different lengths and element types.
        auto add = [&p](auto& group) {
            for (auto& item : group)
                p.push_back(item.get());
        };
        add(layer.filterEnvelopeShapes);
        add(layer.filterEnvelopeTargets);
        add(layer.filterModuleTargets);
        add(layer.fmTargets);
        add(layer.waveformLists);
        add(layer.harmonicsTargets);
        add(layer.granularTargets);
        add(layer.waveshaperTargets);
        return p;
    };
    SynthLayer bare(0);
    const std::vector<const void*> none = optional(bare);
    // 73 pointers. The size is checked on its own because the null count below is compared with
    // the vector's size and would agree for any length.
    EXPECT_EQ(none.size(), 4u + 2 + 7 + 13 + 10 + 6 + 9 + 16 + 6);
    EXPECT_EQ(std::count(none.begin(), none.end(), nullptr), std::ptrdiff_t(none.size()));
    ASSERT_NE(bare.rack, nullptr);
    EXPECT_EQ(bare.rack->slotCount(), 4);
    EXPECT_EQ(bare.paramBlock->featureWord, 0u);
    // Without the filter module, the seventh and ninth layer feeds keep their defaults.
    EXPECT_FLOAT_EQ(bare.layerTargets[6].base, 1.0f);

    SynthLayer full(~uint64_t(0));
    const std::vector<const void*> all = optional(full);
    EXPECT_EQ(std::count(all.begin(), all.end(), nullptr), 0);
    BlockKernelParams defaults;
    resetParameters(defaults);
    // memcmp looks at whole records, so a field added to BlockKernelParams must get a fixed start
    // value in both places, or this comparison reads whatever bytes lie there.
    EXPECT_EQ(std::memcmp(full.blockKernel.get(), &defaults, sizeof defaults), 0);
    EXPECT_FLOAT_EQ(full.panTarget->base, 0.5f);
    EXPECT_EQ(full.panTarget->changed, 1);
    EXPECT_EQ(full.panTarget->kind, 1);
    EXPECT_FLOAT_EQ(full.tuneTarget->base, 0.5f);
    EXPECT_EQ(full.tuneTarget->kind, 1);
    EXPECT_EQ(full.pulseWidthTarget->kind, 2);
    EXPECT_FLOAT_EQ(full.layerTargets[0].base, 0.5f);
    EXPECT_EQ(full.layerTargets[2].changed, 0);
    EXPECT_FLOAT_EQ(full.layerTargets[6].base, 0.5f);
    EXPECT_FLOAT_EQ(full.layerTargets[8].base, 0.5f);
    EXPECT_FLOAT_EQ(full.filterEnvelopeTargets[2]->base, 0.5f);
    EXPECT_FLOAT_EQ(full.filterEnvelopeTargets[4]->base, 0.5f);
    EXPECT_FLOAT_EQ(full.filterEnvelopeTargets[3]->base, 1.0f);

    // Single groups follow their bits; any bit makes the waveshaper.
    struct Case {
        uint64_t word;
        bool filter, fm, granular;
    };
    // The words set bit 11, bit 17, bit 16 and bit 0. Bit 0 belongs to none of the three groups
    // and shows that the waveshaper needs no more than a word that is not 0.
    for (const Case& c : {Case{0x800, true, false, false}, Case{0x20000, false, true, false},
                          Case{0x10000, false, false, true}, Case{0x1, false, false, false}}) {
        SynthLayer layer(c.word);
        EXPECT_EQ(layer.blockKernel != nullptr, c.filter) << std::hex << c.word;
        EXPECT_EQ(layer.fmTargets[0] != nullptr, c.fm) << std::hex << c.word;
        // The granular column is checked through the harmonics pointer, which is made under the
        // same bit.
        EXPECT_EQ(layer.harmonics != nullptr, c.granular) << std::hex << c.word;
        EXPECT_NE(layer.waveshaper, nullptr) << std::hex << c.word;
    }
}

TEST(SynthLayer, WaveshaperPlacesReachTheirFields)
{
    WaveshaperState r;
    // Places 0 to 2 hold whole numbers, so their values are made from an index that the setter
    // turns back: the value for 3 must arrive as 3. Places 3 to 10 store the float as it is.
    const float step3 = indexToParameterValue(3);
    struct Case {
        int place;
        float value;
    };
    for (const Case& c : {Case{0, step3}, Case{1, indexToParameterValue(12)}, Case{2, indexToParameterValue(5)},
                          Case{3, 0.3f}, Case{4, 0.4f}, Case{5, 0.5f}, Case{6, 0.6f}, Case{7, 0.7f},
                          Case{8, 0.8f}, Case{9, 0.9f}, Case{10, 0.1f}})
        EXPECT_EQ(SynthLayer::setWaveshaperPlace(c.place, r, c.value), c.value);
    EXPECT_EQ(r.active, 3);
    EXPECT_EQ(r.type, 12);
    EXPECT_EQ(r.position, 5);
    EXPECT_FLOAT_EQ(r.depth, 0.3f);
    EXPECT_FLOAT_EQ(r.gain, 0.4f);
    EXPECT_FLOAT_EQ(r.mix, 0.5f);
    EXPECT_FLOAT_EQ(r.tone, 0.6f);
    EXPECT_FLOAT_EQ(r.bitCrush, 0.7f);
    EXPECT_FLOAT_EQ(r.rateReduction, 0.8f);
    EXPECT_FLOAT_EQ(r.morph1, 0.9f);
    EXPECT_FLOAT_EQ(r.morph2, 0.1f);
    // Places beyond 10 (and below 0) store nothing.
    const WaveshaperState before = r;
    // The setter answers the value it was given even when it stores nothing, so the answer does
    // not show whether a place exists; the comparison of the whole record does.
    EXPECT_EQ(SynthLayer::setWaveshaperPlace(11, r, 0.77f), 0.77f);
    EXPECT_EQ(SynthLayer::setWaveshaperPlace(-1, r, 0.77f), 0.77f);
    EXPECT_EQ(std::memcmp(&before, &r, sizeof r), 0);
}

TEST(SynthEngine, ModifiedMarkSetsParameterFiveOnlyWhenItChanges)
{
    PartEngine engine;
    struct Counter : ValueHook {
        int calls = 0;
        // Passes the value on unchanged, so the hook counts calls without altering what is stored.
        float hookValue(int, RhEngine*, float value) override
        {
            ++calls;
            return value;
        }
    } hook;
    engine.addValueHook(&hook);
    // Each step sets parameter 5 to 0.25, then the mark; only a changed mark
    // sets 5 to 1.0 and calls the hooks.
    struct Step {
        int mark;
        float parameter5;
        int hookCalls;
    };
    // The call counts are running totals. Mark 0 on a fresh engine is no change, so 0.25 stays; 1
    // is a change and gives 1.0 and call 1; 1 again leaves 0.25; 0 gives 1.0 and call 2. Setting
    // parameter 5 directly must not reach the hook, or the first step would already count one.
    for (const Step& step : {Step{0, 0.25f, 0}, Step{1, 1.0f, 1}, Step{1, 0.25f, 1}, Step{0, 1.0f, 2}}) {
        engine.setParameter(5, 0, 0, 0.25f);
        engine.setModified(step.mark);
        EXPECT_EQ(engine.isModified(), step.mark);
        EXPECT_FLOAT_EQ(engine.getParameter(5), step.parameter5) << step.mark;
        EXPECT_EQ(hook.calls, step.hookCalls) << step.mark;
    }
    // The hook is declared after the engine and destroyed before it, so it has to be taken out
    // while it still exists.
    engine.removeValueHook(&hook);
}

TEST(SynthEngine, RacksTakeTheBufferedPathAndDelaysAlignWithThem)
{
    PartEngine engine;
    for (int r = 0; r < 2; ++r) {
        EXPECT_TRUE(engine.partRack(r)->bufferedPath);
        EXPECT_EQ(engine.partRack(r)->slotCount(), 4);
        EXPECT_TRUE(engine.layerRack(r)->bufferedPath);
        ShortDelay& delay = engine.compensatingDelay(r);
        EXPECT_EQ(delay.delay, 32);
        EXPECT_EQ(delay.channels, 2);
        for (int c = 0; c < 2; ++c)
            for (float v : delay.stored[c])
                ASSERT_EQ(v, 0.0f);
    }
    EXPECT_EQ(engine.partRack(2), nullptr);
    EXPECT_EQ(engine.layerRack(-1), nullptr);

    // The delay holds back a 64-frame ramp by 32 frames on both channels.
    float left[64], right[64];
    // The ramp starts at 1 so that its first frame differs from the silence before it, and the
    // right channel is negated so that swapped channels would show.
    for (int i = 0; i < 64; ++i) {
        left[i] = float(i + 1);
        right[i] = -float(i + 1);
    }
    float* channels[2] = {left, right};
    // Input and output are the same arrays, so the delay must read a frame before it overwrites
    // it.
    engine.compensatingDelay(0).process(channels, channels, 64);
    for (int i = 0; i < 64; ++i) {
        // Frame 32 carries the ramp's first value, 32 - 31 = 1, and frame 63 carries 32.
        EXPECT_EQ(left[i], i < 32 ? 0.0f : float(i - 31));
        EXPECT_EQ(right[i], i < 32 ? 0.0f : -float(i - 31));
    }
}

TEST(SynthEngine, SongPositionAdvancesByThePendingBlocks)
{
    PartEngine engine;
    engine.setSampleRate(48000.0f);
    // Time scale 1: the host's position and tempo pass unscaled.
    engine.setParameter(2526, 0, 0, indexToParameterValue(3));
    engine.setTransport(0, 0, 24000, 96000, 120.0f, 3.5f);
    EXPECT_FLOAT_EQ(engine.getSongPositionBeats(), 3.5f);
    // Three pending blocks of 128 frames make the 384 frames. At 48 kHz they last 0.008 s, and 120
    // BPM is 2 beats a second.
    engine.setSubBlockIndex(3);
    // 384 frames at 48 kHz and 120 BPM: 0.016 beats.
    EXPECT_NEAR(engine.getSongPositionBeats(), 3.5f + 384.0f / 48000.0f * 2.0f, 1e-6);
    // A rate of 0 gives the pending blocks no length in time, so the host's position comes back
    // alone although the sub-block index is still 3.
    engine.setSampleRate(0.0f);
    EXPECT_FLOAT_EQ(engine.getSongPositionBeats(), 3.5f);
}

TEST(SynthEngine, FilterVariantFeedsReachTheLayersFilterRecord)
{
    PartEngine engine;
    for (int l = 0; l < 2; ++l) {
        SynthLayer& layer = *engine.layer(l);
        const int first = l == 0 ? 7 : 429;
        // The feeds are not in the order of the fields: 7 goes to spread, 5 to spreadOffsetA and 6
        // to spreadOffsetB. Adding l gives the two layers different values, so a write to the
        // wrong layer would show.
        layer.filterModuleTargets[7]->base = 0.125f + l;
        layer.filterModuleTargets[5]->base = 0.25f + l;
        layer.filterModuleTargets[6]->base = 0.375f + l;
        BlockKernelParams& record = *layer.blockKernel;
        // Cleared first, so that the 1 checked below must come from the call.
        record.changed = 0;
        EXPECT_EQ(engine.refreshFilterVariant(first + 311), &record);
        EXPECT_FLOAT_EQ(record.spread, 0.125f + l);
        EXPECT_EQ(record.changed, 1);
        EXPECT_EQ(engine.refreshFilterVariant(first + 316), &record);
        EXPECT_FLOAT_EQ(record.spreadOffsetA, 0.25f + l);
        EXPECT_EQ(engine.refreshFilterVariant(first + 321), &record);
        EXPECT_FLOAT_EQ(record.spreadOffsetB, 0.375f + l);
        EXPECT_FLOAT_EQ(record.spreadOffsetA, 0.25f + l);
        // Other places name no record and change nothing.
        record.changed = 0;
        const BlockKernelParams before = record;
        EXPECT_EQ(engine.refreshFilterVariant(first + 310), nullptr);
        EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0);
    }
    // 2473 is the base of the engine's own block and lies in neither layer.
    EXPECT_EQ(engine.refreshFilterVariant(2473), nullptr);
}

TEST(SynthEngine, NamesComeFromThePartsNaming)
{
    PartEngine engine;
    SimpleString out;
    EXPECT_STREQ(engine.getParameterNameText(7, out, true, true), "A type");
    EXPECT_STREQ(engine.getParameterNameText(2185, out, true, true), "LFO2 type");
    // 851 is the first index past the second layer's block (429 + 422), and its name is built from
    // the number itself.
    EXPECT_STREQ(engine.getParameterNameText(851, out, false, true), "Engine851_");
    EXPECT_STREQ(engine.getParameterNameText(2298, out, true, true), "ME1trg");
    // Room for seven characters and the terminator; the expected "A OscTy" fills it exactly.
    char buffer[8];
    engine.copyParameterDisplayName(7, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "A OscTy");
    // Custom controls take their labels from the engine's copies.
    CustomControl control;
    ASSERT_EQ(engine.getCustomControl(3, control), 1);
    control.label.assign("Sweep");
    // The control above is a copy, so the new label reaches the engine only by being set again.
    ASSERT_EQ(engine.setCustomControl(3, control), 1);
    EXPECT_STREQ(engine.getParameterNameText(2555, out, false, true), "Sweep");
    EXPECT_EQ(engine.modEnvelopeBaseParameter(0), 2298);
    // 2754 + 148 = 2902. The six envelopes do not form one even run from 2298, where the last
    // would start at 2298 + 5 * 37 = 2483.
    EXPECT_EQ(engine.modEnvelopeBaseParameter(5), 2754 + 4 * 37);
    EXPECT_EQ(engine.featureFlags(), 0xffffffffu);
}

TEST(SynthEngine, ControllerValuesPassThroughAndControllerNineteenSetsItsParameter)
{
    PartEngine engine;
    engine.setParameter(441, 0, 0, 0.1f);
    struct Case {
        int controller;
        float value;
        float parameter441;
    };
    // The cases build on each other: controllers 1 and 20 must leave parameter 441 at what the
    // step before stored, 0.1 and 0.35, while 19 overwrites it, also with 0.
    for (const Case& c : {Case{1, 0.7f, 0.1f}, Case{19, 0.35f, 0.35f}, Case{20, 0.9f, 0.35f}, Case{19, 0.0f, 0.0f}}) {
        EXPECT_FLOAT_EQ(engine.applyControllerValue(c.controller, c.value), c.value);
        EXPECT_FLOAT_EQ(engine.getParameter(441), c.parameter441) << c.controller;
    }
}

TEST(SynthEngine, AudioThreadOperationsAllocateNothing)
{
    PartEngine engine;
    engine.setSampleRate(44100.0f);
    engine.setSubBlockIndex(2);
    VoicePool& players = *engine.groovePlayerPool();
    float sum = 0.0f;
    // Counting starts here. The engine and its setup above may allocate; the calls in the loop may
    // not.
    brastel::test::AllocationCounter counter;
    for (int round = 0; round < 4; ++round) {
        // These are places 311, 316 and 321 of both layers' blocks (7 + 311 = 318, 429 + 311 =
        // 740). They name a filter record, so the pointer can be followed without a check.
        for (int index : {318, 323, 328, 740, 745, 750})
            sum += engine.refreshFilterVariant(index)->spread;
        void* player = players.acquire();
        // Giving the player back each round leaves the pool as it was, so later rounds find a free
        // one again.
        sum += players.release(player);
        sum += engine.getSongPositionBeats();
        sum += engine.applyControllerValue(19, 0.25f * float(round));
        engine.beginBlock(128);
    }
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(counter.heapAllocations(), 0u);
    EXPECT_GT(sum, 0.0f);
}

TEST(VoicePool, AddAcquireAndReleaseKeepTheirPlaces)
{
    VoicePool pool;
    EXPECT_EQ(pool.count(), 0);
    for (int i = 0; i < VoicePool::kPlaces; ++i) {
        ASSERT_EQ(pool.objectAt(i), nullptr);
        // The flag is 0 only for a place whose object is free. An empty place has 1, just like a
        // taken one, so acquire finds nothing in a new pool.
        ASSERT_EQ(pool.placeFlag(i), 1);
    }
    EXPECT_EQ(pool.acquire(), nullptr);
    // The pool keeps addresses and never looks inside, so plain ints will do. The extra one is
    // first the object a full pool refuses, then one it does not know.
    int objects[VoicePool::kPlaces + 1];
    for (int i = 0; i < VoicePool::kPlaces; ++i)
        ASSERT_EQ(pool.add(&objects[i]), 1);
    EXPECT_EQ(pool.add(&objects[VoicePool::kPlaces]), 0);
    EXPECT_EQ(pool.count(), VoicePool::kPlaces);
    for (int i = 0; i < VoicePool::kPlaces; ++i)
        ASSERT_EQ(pool.acquire(), &objects[i]);
    EXPECT_EQ(pool.acquire(), nullptr);
    EXPECT_EQ(pool.release(&objects[9]), 1);
    EXPECT_EQ(pool.release(&objects[VoicePool::kPlaces]), 0);
    int position = 0;
    EXPECT_EQ(pool.nextFree(position), &objects[9]);
    // The position is left one past the object found, at 10, ready for the next call.
    EXPECT_EQ(position, 10);
    EXPECT_EQ(pool.nextFree(position), nullptr);
    position = 8;
    EXPECT_EQ(pool.nextTaken(position), &objects[8]);
    // Place 9 is free at this point, so the search goes from 8 straight to 10.
    EXPECT_EQ(pool.nextTaken(position), &objects[10]);
    EXPECT_EQ(pool.acquire(), &objects[9]);
    EXPECT_EQ(pool.placeFlag(9), 1);

    // The composite pool frees in both of its pools.
    VoicePool a, b;
    int x = 0, y = 0;
    a.add(&x);
    b.add(&y);
    a.acquire();
    b.acquire();
    CompositeVoicePool composite;
    composite.connect(&a, &b);
    EXPECT_EQ(composite.release(&y), 1);
    EXPECT_EQ(b.placeFlag(0), 0);
    EXPECT_EQ(a.placeFlag(0), 1);
    // The composite's own address serves as a pointer that neither pool holds, and the answer is
    // 0.
    EXPECT_EQ(composite.release(&composite), 0);
}

TEST(VoicePool, OwningPoolDeletesFreeAndTakenObjects)
{
    // Static, because a local class cannot use the automatic variables of the function around it.
    // It is set to 0 below so that a repeated run in the same process starts afresh.
    static int destroyed = 0;
    struct CountedVoice : VoiceBase {
        ~CountedVoice() override { ++destroyed; }
    };
    destroyed = 0;
    {
        OwningVoicePool pool(&destroySynthVoice);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(pool.add(new CountedVoice), 1);
        // Two of the five voices are taken, and destroyAll must delete them along with the three
        // free ones.
        ASSERT_NE(pool.acquire(), nullptr);
        ASSERT_NE(pool.acquire(), nullptr);
        pool.destroyAll();
        EXPECT_EQ(destroyed, 5);
        EXPECT_EQ(pool.count(), 0);
        EXPECT_EQ(pool.objectAt(0), nullptr);
        EXPECT_EQ(pool.placeFlag(0), 1);
        // The emptied pool accepts objects again. This voice goes with the pool at the end of the
        // block and brings the count from 5 to 6.
        ASSERT_EQ(pool.add(new CountedVoice), 1);
    }
    EXPECT_EQ(destroyed, 6);
}

TEST(SynthEngine, TeardownFreesTheLayersWaveformsAndTakenVoices)
{
    std::size_t before = 0;
    {
        // The 0 fills the sample voice pool too; with the default it would be empty and the second
        // acquire would answer null.
        PartEngine engine(0);
        // A taken voice and a layer waveform go with the engine (the leak
        // checker of the sanitizer build sees any that stay).
        ASSERT_NE(engine.groovePlayerPool()->acquire(), nullptr);
        ASSERT_NE(engine.sampleVoicePool()->acquire(), nullptr);
        engine.layer(1)->waveforms.addPointer(new TableWaveform);
        before = 1;
    }
    EXPECT_EQ(before, 1u);
}

// Construction with the n-th allocation failing, for every n; the n are
// dealt round-robin to shards that run as separate tests.
class ConstructionFailure : public ::testing::TestWithParam<int> {
public:
    static constexpr int kShards = 8;
};

TEST_P(ConstructionFailure, DestroysWhatWasBuilt)
{
    // A first engine makes the process-wide tables the engines share.
    { PartEngine warm; }
    std::size_t total = 0;
    {
        brastel::test::AllocationCounter counter;
        PartEngine engine;
        // Read while the engine is still alive, so the total covers its construction and not its
        // teardown.
        total = counter.count();
    }
    // Guards the loop below, which would do nothing and pass if the counter had counted nothing.
    ASSERT_GT(total, 100u);
    int thrown = 0;
    int runs = 0;
    // With 8 shards, shard 0 takes 1, 9, 17 and so on, and shard 7 takes 8, 16, 24. Together they
    // cover each allocation from 1 to the total once.
    for (std::size_t n = 1 + GetParam(); n <= total; n += kShards) {
        // Made anew in each round and before the engine, so the count to n starts at the
        // constructor's first allocation.
        brastel::test::AllocationFailure failure(n);
        try {
            // Parts that can do without a buffer (the root's output lists)
            // go on without it; the engine is then built and torn down.
            PartEngine engine;
        } catch (const std::bad_alloc&) {
            ++thrown;
        }
        ++runs;
        // Each n up to the total must be reached. If it is not, the construction allocated less
        // than the counted one.
        ASSERT_TRUE(failure.fired());
        // Holds on both ways out: after the exception has unwound the half-built engine, and after
        // a finished engine was destroyed at the end of the try block.
        ASSERT_EQ(failure.liveBlocks(), 0) << "allocation " << n << " of " << total;
    }
    // Most failures must surface as bad_alloc: with 50 runs, more than 45 have to throw.
    EXPECT_GT(thrown, runs * 9 / 10);
    // One more than it needs builds it.
    brastel::test::AllocationFailure failure(total + 1);
    PartEngine engine;
    EXPECT_FALSE(failure.fired());
}

// Range leaves out its end, so the shards are 0 to 7. Changing kShards alters the step and the
// number of tests together and keeps the coverage whole.
INSTANTIATE_TEST_SUITE_P(EveryAllocation, ConstructionFailure, ::testing::Range(0, ConstructionFailure::kShards));
