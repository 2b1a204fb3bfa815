/*
 * Checks how a sample is chosen for a note, from a single velocity layer up to a whole group.
 * HitVelocity picks one waveform by round robin mode and remembers a position per voice context;
 * LayerHitStack finds or creates the layer for a velocity. SoundGroup::selectSamples joins the
 * two: for the bundle of a pitch it adds one entry per stack to a SampleChoiceList, holding the
 * best layer and the runner-up. The list has room for four entries and is reset before each new
 * choice. The global forcedRoundRobin overrides the modes, so a test that sets it has to put it
 * back.
 */
#include "HitBundle.h"
#include "HitVelocity.h"
#include "LayerHitStack.h"
#include "SampleChoiceList.h"
#include "SampleFileSpigot.h"
#include "SampleWaveform.h"
#include "SoundGroup.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Supplies the overrides needed to create a SoundGroup; the XML methods do nothing and report 1.
class TestGroup : public SoundGroup {
public:
    TestGroup() : SoundGroup("Group") {}
    int writeXml(XmlElement&) override { return 1; }
    int readXml(XmlElement&) override { return 1; }
    SampleDbObject* createEmpty() const override { return new TestGroup(); }
};

// Taps in the two modes the pick tells apart.
struct Taps {
    // Only one tap gets its mode set; the other keeps its default. The waveforms are given
    // pointers to these taps, so declare a Taps before the layers or group that use it.
    Taps() { reversed.mode = kSpigotWholeWithReversed; }
    SampleFileSpigot whole;
    SampleFileSpigot reversed;
};

// Builds a layer whose waveforms are numbered 0, 1, 2 and so on. A null tap makes them count as
// not loaded. The caller has to take over the new layer.
HitVelocity* layerOf(int minimum, int maximum, int waveforms, SampleFileSpigot* tap)
{
    auto* layer = new HitVelocity();
    layer->minimum = minimum;
    layer->maximum = maximum;
    for (int i = 0; i < waveforms; ++i) {
        auto* w = new SampleWaveform();
        w->roundRobinSequenceNum = i;
        w->setTap(tap);
        layer->addWaveform(w);
    }
    return layer;
}

// Returns the sequence numbers of successive picks, with -1 where the layer had nothing to offer.
// Each pick advances the position kept for the context.
std::vector<int> picks(HitVelocity& layer, int mode, int times, const void* context, int loadedOnly = 1)
{
    std::vector<int> out;
    for (int i = 0; i < times; ++i) {
        SampleWaveform* w = layer.pickWaveform(mode, loadedOnly, 1, 0, context);
        out.push_back(w ? w->roundRobinSequenceNum : -1);
    }
    return out;
}

// Forces one round robin number for the length of a scope, so an early return from a failed
// assertion cannot leak it into later tests. The end of the scope stores -1, not the earlier
// value, so two of these must not be nested.
struct ForcedRoundRobin {
    explicit ForcedRoundRobin(int value) { forcedRoundRobin.store(value); }
    ~ForcedRoundRobin() { forcedRoundRobin.store(-1); }
};

} // namespace

TEST(HitVelocity, RoundRobinModesPlayTheirSequence)
{
    Taps taps;
    // Only the address matters: it is the key under which a position is remembered.
    int context = 0;
    struct Case {
        int mode;
        int waveforms;
        std::vector<int> expected;
    };
    // Mode 3 steps on before it plays, so a new context starts with 1 and reaches 0 last. From
    // 1000 on, the rest of the number names a fixed position, capped at 100 and reduced by the
    // waveform count: 1101 gives 100 mod 7 = 2, where 101 would give 3.
    const Case cases[] = {
        {3, 3, {1, 2, 0, 1, 2}},
        {1004, 3, {1, 1, 1}},      // 4 mod 3
        {1004, 6, {4, 4, 4}},
        {1200, 7, {2, 2}},         // 100 mod 7
        {1101, 7, {2}},            // capped at 100 too
        {0, 3, {0, 0}},
        {57, 3, {0, 0}},           // unknown modes play the first
        {1, 2, {1, 0, 1, 0}},      // two waveforms alternate
        {1, 1, {0, 0, 0}},
        {2, 2, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A new layer per case starts without a remembered position, although the context is the
        // same one throughout.
        std::unique_ptr<HitVelocity> layer(layerOf(1, 127, c.waveforms, &taps.whole));
        EXPECT_EQ(picks(*layer, c.mode, static_cast<int>(c.expected.size()), &context), c.expected);
    }
    // Without a voice context nothing is remembered.
    std::unique_ptr<HitVelocity> layer(layerOf(1, 127, 3, &taps.whole));
    EXPECT_EQ(picks(*layer, 3, 3, nullptr), (std::vector<int>{1, 1, 1}));
    // Without advance the position stays.
    picks(*layer, 3, 1, &context);
    // The advancing pick above left the context on 1, so a pick that does not advance repeats 1
    // instead of going on to 2.
    EXPECT_EQ(layer->pickWaveform(3, 1, 0, 0, &context)->roundRobinSequenceNum, 1);
    EXPECT_EQ(layer->pickWaveform(3, 1, 0, 0, &context)->roundRobinSequenceNum, 1);
}

TEST(HitVelocity, ForcedRoundRobinOverridesEveryMode)
{
    Taps taps;
    int context = 0;
    ForcedRoundRobin forced(2);
    // Left to themselves, none of these modes would give 2 three times: mode 0 stays on 0, mode 3
    // moves on, and 1005 would give 5 mod 4 = 1.
    for (int mode : {0, 1, 2, 3, 1005}) {
        std::unique_ptr<HitVelocity> layer(layerOf(1, 127, 4, &taps.whole));
        EXPECT_EQ(picks(*layer, mode, 3, &context), (std::vector<int>{2, 2, 2})) << mode;
    }
}

TEST(HitVelocity, RandomAndShuffledPicksChangeAndStayAmongPlayableWaveforms)
{
    Taps taps;
    int context = 0;
    for (int mode : {1, 2}) {
        std::unique_ptr<HitVelocity> layer(layerOf(1, 127, 5, &taps.whole));
        layer->getWaveform(3)->setTap(nullptr); // not loaded
        std::vector<int> played = picks(*layer, mode, 200, &context);
        std::set<int> seen(played.begin(), played.end());
        // The comparison works both ways: number 3 must never be played, and each of the other
        // four must turn up. The 200 picks make it very unlikely that a random draw misses one.
        EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 4})) << mode;
        for (size_t i = 1; i < played.size(); ++i)
            EXPECT_NE(played[i], played[i - 1]) << mode << " at " << i;
    }
    // Mode 1 without loadedOnly draws among all and never repeats.
    std::unique_ptr<HitVelocity> layer(layerOf(1, 127, 3, &taps.whole));
    std::vector<int> played = picks(*layer, 1, 100, &context, 0);
    for (size_t i = 1; i < played.size(); ++i)
        EXPECT_NE(played[i], played[i - 1]);
}

// Sequence numbers come from files and need not be 0 .. count - 1: numbers
// at the ends of the int range are looked up without overflowing.
TEST(HitVelocity, SequenceNumbersAtTheEndsOfTheIntRangeStayInTheLayer)
{
    Taps taps;
    int context = 0;
    std::unique_ptr<HitVelocity> layer(layerOf(1, 127, 3, &taps.whole));
    layer->getWaveform(1)->roundRobinSequenceNum = 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest value
    // cannot be written as one negated int literal.
    layer->getWaveform(2)->roundRobinSequenceNum = -2147483647 - 1;
    for (int mode : {1, 2, 3, 1050}) {
        for (int i = 0; i < 50; ++i) {
            SampleWaveform* w = layer->pickWaveform(mode, 1, 1, 0, &context);
            ASSERT_NE(w, nullptr) << mode;
            EXPECT_EQ(layer->waveforms.indexOf(w), 0) << mode;  // the only number a position can name
        }
    }
    // The number is reduced before the search: 2147483647 mod 3 = 1, which no waveform carries, so
    // the search goes on to number 0. The waveform that really carries 2147483647 is not the
    // answer.
    EXPECT_EQ(layer->getWaveformForSequence(2147483647, 1, 0), layer->getWaveform(0));
    EXPECT_EQ(layer->getWaveformForSequence(2147483647, 0, 0), nullptr);  // 2147483647 mod 3 = 1: none
}

TEST(HitVelocity, SequenceLookupsSkipUnplayableWaveformsOnlyWhenAsked)
{
    Taps taps;
    std::unique_ptr<HitVelocity> layer(layerOf(1, 127, 3, &taps.whole));
    layer->getWaveform(1)->setTap(nullptr);
    layer->getWaveform(2)->setTap(&taps.reversed);
    // Without the loaded-only flag the waveform is returned although it has no tap; with the flag
    // the search moves on to the next number.
    EXPECT_EQ(layer->getWaveformForSequence(1, 0, 0)->roundRobinSequenceNum, 1);
    EXPECT_EQ(layer->getWaveformForSequence(1, 1, 0)->roundRobinSequenceNum, 2);
    EXPECT_EQ(layer->getWaveformForSequence(4, 1, 0)->roundRobinSequenceNum, 2); // 4 mod 3 = 1, then 2
    EXPECT_EQ(layer->getWaveformForSequence(0, 1, 1)->roundRobinSequenceNum, 2); // only the mode-3 tap
    // No waveform has the number 5. The second argument decides whether the lookup falls back to
    // another one or answers null.
    EXPECT_EQ(layer->findWaveformBySequence(5, 1)->roundRobinSequenceNum, 2);
    EXPECT_EQ(layer->findWaveformBySequence(5, 0), nullptr);
    HitVelocity empty;
    // An empty layer has to answer null before a number is reduced by the waveform count, which is
    // zero here.
    EXPECT_EQ(empty.getWaveformForSequence(0, 0, 0), nullptr);
    EXPECT_EQ(empty.pickWaveform(3, 0, 1, 0, nullptr), nullptr);
}

TEST(HitVelocity, ContextsKeepTheirOwnPositionsWithinTheReservedRoom)
{
    Taps taps;
    std::unique_ptr<HitVelocity> layer(layerOf(1, 127, 3, &taps.whole));
    // The values are never set or read; only the forty different addresses are used.
    int contexts[40];
    EXPECT_EQ(picks(*layer, 3, 2, &contexts[0]), (std::vector<int>{1, 2}));
    EXPECT_EQ(picks(*layer, 3, 1, &contexts[1]), (std::vector<int>{1}));
    // Context 0 goes on from 2 to 0, untouched by the pick made for context 1 in between.
    EXPECT_EQ(picks(*layer, 3, 1, &contexts[0]), (std::vector<int>{0}));
    // Past the room every further context picks as one without a record.
    for (int i = 2; i < 40; ++i)
        picks(*layer, 3, 1, &contexts[i]);
    // Without a record each pick starts afresh, hence 1 twice and not 1, 2.
    EXPECT_EQ(picks(*layer, 3, 2, &contexts[39]), (std::vector<int>{1, 1}));
    // Once there is room, context 39 gets a record of its own and moves on from 1 to 2.
    layer->reserveRoundRobinStates(40);
    EXPECT_GE(layer->roundRobinStateCapacity(), 41);
    EXPECT_EQ(picks(*layer, 3, 2, &contexts[39]), (std::vector<int>{1, 2}));
    EXPECT_EQ(picks(*layer, 3, 1, &contexts[0]), (std::vector<int>{1}));
}

TEST(HitVelocity, ShuffleTableRowsAreOrdersOfSixteen)
{
    const int32_t (*table)[16] = roundRobinShuffleTable();
    for (int row = 0; row < 40; ++row) {
        std::set<int> seen(table[row], table[row] + 16);
        // Sixteen different values with 0 as the lowest and 15 as the highest can only be the
        // numbers 0 to 15, each once.
        EXPECT_EQ(seen.size(), 16u);
        EXPECT_EQ(*seen.begin(), 0);
        EXPECT_EQ(*seen.rbegin(), 15);
    }
}

TEST(LayerHitStack, FindOrAddFillsTheGapAroundTheVelocity)
{
    struct Case {
        std::vector<std::pair<int, int>> layers;
        int velocity;
        int minimum; // -1: no room
        int maximum;
        bool added;
    };
    // A new layer takes the whole gap between its neighbours: with 1..40 and 80..127 present,
    // velocity 50 creates 41..79. If a layer already holds the velocity, that one is returned and
    // nothing is added.
    const Case cases[] = {
        {{{1, 40}, {80, 127}}, 50, 41, 79, true},
        {{{1, 49}, {50, 127}}, 50, 50, 127, false},
        {{}, 50, 1, 127, true},
        {{{1, 49}, {51, 127}}, 50, 50, 50, true},
        {{{1, 10}}, 0, -1, -1, false}, // low 0 .. high 1: no room
    };
    for (const Case& c : cases) {
        LayerHitStack stack("s");
        for (auto range : c.layers)
            stack.addHitVelocity(layerOf(range.first, range.second, 0, nullptr));
        HitVelocity* layer = stack.findOrAddHitVelocity(c.velocity);
        if (c.minimum < 0) {
            EXPECT_EQ(layer, nullptr);
            continue;
        }
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->minimum, c.minimum);
        EXPECT_EQ(layer->maximum, c.maximum);
        EXPECT_EQ(stack.getHitVelocityCount(), static_cast<int>(c.layers.size()) + (c.added ? 1 : 0));
    }
}

TEST(LayerHitStack, CountsLayersAndWaveformsForAVelocity)
{
    LayerHitStack stack("s");
    stack.addHitVelocity(layerOf(1, 63, 2, nullptr));
    stack.addHitVelocity(layerOf(64, 127, 3, nullptr));
    // Overlaps both other layers, so velocity 65 finds two layers with 3 + 1 = 4 waveforms.
    stack.addHitVelocity(layerOf(60, 70, 1, nullptr));
    int waveforms = -1;
    // Velocity -1 counts all layers: 2 + 3 + 1 = 6 waveforms.
    EXPECT_EQ(stack.countHitVelocities(&waveforms, -1), 3);
    EXPECT_EQ(waveforms, 6);
    EXPECT_EQ(stack.countHitVelocities(&waveforms, 65), 2);
    EXPECT_EQ(waveforms, 4);
    // The waveform count is optional, and velocity 0 lies in none of the layers.
    EXPECT_EQ(stack.countHitVelocities(nullptr, 0), 0);
    // Both 1..63 and 60..70 hold 62; the layer added first is the one returned.
    EXPECT_EQ(stack.findHitVelocity(62)->maximum, 63);
}

// ---- choosing samples for a note ---------------------------------------------------

namespace {

// A bundle of `stacks` stacks, each with layers 1..63 and 64..127 of three
// round robins.
HitBundle* bundleOf(int kind, int stacks, SampleFileSpigot* tap)
{
    auto* bundle = new HitBundle("b");
    bundle->bundleKind = kind;
    for (int s = 0; s < stacks; ++s) {
        auto* stack = new LayerHitStack(std::to_string(s).c_str());
        stack->addHitVelocity(layerOf(1, 63, 3, tap));
        stack->addHitVelocity(layerOf(64, 127, 3, tap));
        bundle->addLayerHitStack(stack);
    }
    return bundle;
}

} // namespace

TEST(SoundGroup, ChoosesTheNearestLayerAndTheRunnerUpPerStack)
{
    Taps taps;
    TestGroup group;
    group.bundles.addObject(bundleOf(36, 2, &taps.whole), 0);
    // Pitch 37 finds this bundle below, although its kind is 2037.
    group.bundles.addObject(bundleOf(2037, 5, &taps.whole), 0);
    SampleChoiceList list;

    struct Case {
        int velocity;
        int fixedVelocity;
        int bestMinimum;
        int secondMinimum;
    };
    // Layers are ranked by the distance from the velocity to their middle, which is 32 for 1..63
    // and 95 for 64..127. A fixed velocity of 0 or more comes first: velocity 120 is nearer to 95,
    // yet fixed velocity 20 makes 1..63 the best layer and leaves 64..127 as runner-up.
    const Case cases[] = {
        {70, -1, 64, 1},  // |70 - 95| = 25 against |70 - 32| = 38
        {20, -1, 1, 64},
        {120, 20, 1, 64}, // the layer holding the fixed velocity wins
        {10, 100, 64, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.velocity);
        list.resetForChoices();
        group.selectSamples(3, c.velocity, 36, 1, list, c.fixedVelocity, 0, 1, 0, nullptr);
        ASSERT_EQ(list.count(), 2);
        for (int i = 0; i < 2; ++i) {
            const SampleChoiceEntry* entry = list.entryAt(i);
            ASSERT_NE(entry->best.waveform, nullptr);
            ASSERT_NE(entry->second.waveform, nullptr);
            EXPECT_EQ(entry->best.velocityLayer->minimum, c.bestMinimum);
            EXPECT_EQ(entry->second.velocityLayer->minimum, c.secondMinimum);
            // The entries follow the order of the stacks in the bundle.
            EXPECT_EQ(entry->best.stack, group.getHitBundle(36, 0)->getLayerHitStack(i));
        }
    }

    // Five stacks give four entries; a missing bundle leaves the list alone.
    list.resetForChoices();
    group.selectSamples(3, 70, 37, 1, list, -1, 2, 1, 0, nullptr);
    EXPECT_EQ(list.count(), 4);
    group.selectSamples(3, 70, 99, 1, list, -1, 0, 1, 0, nullptr);
    EXPECT_EQ(list.count(), 4);
    // Pitch -1 plays the first bundle.
    list.resetForChoices();
    group.selectSamples(3, 70, -1, 1, list, -1, 0, 1, 0, nullptr);
    EXPECT_EQ(list.count(), 2);
}

// The layer holding a zone's fixed velocity wins only when it has something
// to play: thinned away, it leaves the stack to the nearest loaded layer
// rather than silencing it.
TEST(SoundGroup, AFixedVelocityLayerWithoutSamplesLeavesTheStackToTheOthers)
{
    Taps taps;
    TestGroup group;
    auto* bundle = new HitBundle("b");
    bundle->bundleKind = 50;
    auto* stack = new LayerHitStack("Mic");
    stack->addHitVelocity(layerOf(1, 63, 2, nullptr));          // holds 20, not loaded
    stack->addHitVelocity(layerOf(64, 100, 2, &taps.whole));
    stack->addHitVelocity(layerOf(101, 127, 2, &taps.whole));
    bundle->addLayerHitStack(stack);
    group.bundles.addObject(bundle, 0);
    SampleChoiceList list;
    // The fixed velocity 20 only points at the layer that is not loaded. The others are then
    // ranked by the played velocity 120; measured from 20, the layer 64..100 would have come
    // first.
    group.selectSamples(0, 120, 50, 1, list, 20, 0, 1, 0, nullptr);
    ASSERT_EQ(list.count(), 1);
    ASSERT_NE(list.entryAt(0)->best.waveform, nullptr);
    EXPECT_EQ(list.entryAt(0)->best.velocityLayer->minimum, 101);  // |120 - 114| = 6
    EXPECT_EQ(list.entryAt(0)->second.velocityLayer->minimum, 64);  // |120 - 82| = 38
}

TEST(SoundGroup, EveryStackOfABundlePlaysTheSameRoundRobin)
{
    Taps taps;
    TestGroup group;
    group.bundles.addObject(bundleOf(40, 3, &taps.whole), 0);
    SampleChoiceList list;
    int context = 0;
    // Runs once with a remembered position and once without. Without a context only the agreement
    // between the stacks is checked, not the number itself.
    for (const void* who : {static_cast<const void*>(&context), static_cast<const void*>(nullptr)}) {
        for (int note = 0; note < 5; ++note) {
            list.resetForChoices();
            group.selectSamples(3, 90, 40, 1, list, -1, 0, 1, 0, who);
            ASSERT_EQ(list.count(), 3);
            int sequence = list.entryAt(0)->best.sequence;
            if (who) {
                // Five notes give 1, 2, 0, 1, 2: the position moves on once per note, however many
                // stacks the bundle has. Advancing once per stack would skip numbers and let the
                // microphones drift apart.
                EXPECT_EQ(sequence, (note + 1) % 3);
            }
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(list.entryAt(i)->best.sequence, sequence);
                EXPECT_EQ(list.entryAt(i)->second.sequence, sequence);
                EXPECT_EQ(list.entryAt(i)->best.waveform->roundRobinSequenceNum, sequence);
            }
        }
    }
}

TEST(SoundGroup, AStackWithoutAPlayableSampleAddsAnEmptyEntry)
{
    Taps taps;
    TestGroup group;
    auto* bundle = new HitBundle("b");
    auto* mic = new LayerHitStack("Mic");
    mic->addHitVelocity(layerOf(1, 127, 2, &taps.whole));
    auto* di = new LayerHitStack("DI");
    // The waveforms exist but have no tap, so this stack has nothing to play.
    di->addHitVelocity(layerOf(1, 127, 2, nullptr));
    bundle->addLayerHitStack(mic);
    bundle->addLayerHitStack(di);
    group.bundles.addObject(bundle, 0);
    SampleChoiceList list;
    group.selectSamples(0, 64, 0, 1, list, -1, 0, 1, 0, nullptr);
    // The silent stack still takes its place in the list, so entry i keeps belonging to stack i.
    ASSERT_EQ(list.count(), 2);
    EXPECT_NE(list.entryAt(0)->best.waveform, nullptr);
    EXPECT_EQ(list.entryAt(1)->best.waveform, nullptr);
    EXPECT_EQ(list.entryAt(1)->second.waveform, nullptr);
    // One playable entry is enough for the list to count as having a choice.
    EXPECT_EQ(list.hasNoChoice(), 0);
    // Only mode-3 taps count when asked: none here.
    list.resetForChoices();
    // The same samples are loaded, but their tap is not of the mode asked for, so both stacks come
    // out empty.
    group.selectSamples(0, 64, 0, 1, list, -1, 0, 1, 1, nullptr);
    EXPECT_EQ(list.hasNoChoice(), 1);
}

TEST(SoundGroup, ChoosingDoesNotAllocateOnceTheRoomIsReserved)
{
    Taps taps;
    TestGroup group;
    group.bundles.addObject(bundleOf(60, 4, &taps.whole), 0);
    int contexts[32];
    // Reserve one record per context before choosing: making room may allocate, which must not
    // happen while a note is being chosen.
    group.reserveRoundRobinStates(32);
    SampleChoiceList list;
    // Counting starts only now, so building the group, the reservation and the list are left out.
    brastel::test::AllocationCounter counter;
    // The first round has to create the records of all 32 contexts and the later ones reuse them;
    // neither may allocate.
    for (int round = 0; round < 3; ++round) {
        for (int& context : contexts) {
            list.resetForChoices();
            group.selectSamples(2, 100, 60, 1, list, -1, 0, 1, 0, &context);
        }
    }
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(list.count(), 4);
}

TEST(SampleChoiceList, HoldsFourEntriesInlineAndCopiesLikeAnArray)
{
    SampleChoiceList list;
    SampleWaveform w;
    SampleChoiceEntry entry;
    // Only the runner-up gets a waveform, which shows that hasNoChoice looks at both halves of an
    // entry.
    entry.second.waveform = &w;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(list.addEntry(entry));
    // A fifth entry is refused with false, and the four already there stay.
    EXPECT_FALSE(list.addEntry(entry));
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.hasNoChoice(), 0);
    SampleChoiceList copy;
    copy.copyFrom(list);
    EXPECT_EQ(copy.count(), 4);
    EXPECT_EQ(copy.entryAt(3)->second.waveform, &w);
    // The copy has entries of its own, while the waveform pointers in them still lead to the same
    // waveform.
    EXPECT_NE(copy.entryAt(0), list.entryAt(0));
    list.resetForChoices();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.hasNoChoice(), 1);
}
