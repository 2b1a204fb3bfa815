/*
 * Checks the modulation matrix: ModOutput modulators push values through the slots of a
 * ModSourceTable into ModSource destinations, which keep one global sum and one sum per voice.
 * Most tests build a Matrix, connect slots with route(), push with setValue(voice, x), where voice
 * -1 means the global value, and read the sums. Damped slots need advanceSlews() and queued ramps
 * need advanceRamps() to move on after the push. The remaining tests cover lookups, name tables,
 * value texts and the XML form of a slot, which is also read by independent tools.
 */
#include "IntArray.h"
#include "ModSourceTable.h"
#include "TestSupport.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using brastel::test::AllocationCounter;
using brastel::test::haveTool;
using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::systemPython;
using brastel::test::writeFileBytes;

namespace {

// A table with four modulators (unipolar, bipolar, bipolar constant, a second
// unipolar) and two layers of three destinations in one group, plus one
// part-wide destination before the group.
struct Matrix {
    // The table hands back the addresses of these members, as slotTargetAt() shows, so a Matrix is
    // built in place and should not be copied: the copy's table could still point into the
    // original.
    ModSourceTable table;
    ModOutput uni, bi, constant, other;
    ModSource master, layerA[3], layerB[3];
    Matrix() {
        bi.polarity = 1;
        constant.polarity = 2;
        // The order of these calls fixes the modulator indexes that route() takes: 0 uni, 1 bi, 2
        // constant, 3 other.
        table.addModulator(&uni, "Velo");
        table.addModulator(&bi, "LFO1");
        table.addModulator(&constant, "ConstantBi");
        table.addModulator(&other, "Key");
        table.registerSource(&master, "Master", 5, nullptr, 0);
        // The six entries registered up to endGroup() are split over two layers, so matching
        // destinations lie three entries apart. Both layers use the same names and differ in their
        // ids, 10 to 12 and 20 to 22.
        table.beginGroup(2);
        const char* names[3] = {"Cutoff", "Resonance", "Pan"};
        for (int i = 0; i < 3; ++i)
            table.registerSource(&layerA[i], names[i], 10 + i, nullptr, 0);
        for (int i = 0; i < 3; ++i)
            table.registerSource(&layerB[i], names[i], 20 + i, nullptr, 0);
        table.endGroup();
    }
    // Entry indexes: 0 master, 1..3 layer A, 4..6 layer B.
    void route(int slot, int modulator, int entry) {
        table.setSlotSource(modulator, slot);
        table.setSlotDestination(entry, slot);
    }
};

} // namespace

TEST(ModSourceTable, SlotValuesByPolarity) {
    Matrix m;
    m.route(0, 1, 0);
    // A bipolar slot gives amount * (2x - 1). With amount 0.8, position 0.5 gives 0, position 1
    // gives 0.8 and position 0 gives -0.8.
    m.table.setSlotAmount(0, 0.8f);
    m.bi.setValue(-1, 0.5f);
    EXPECT_EQ(m.master.globalSum, 0.0f);
    m.bi.setValue(-1, 1.0f);
    EXPECT_FLOAT_EQ(m.master.globalSum, 0.8f);
    m.bi.setValue(-1, 0.0f);
    EXPECT_FLOAT_EQ(m.master.globalSum, -0.8f);
    // Inverted unipolar at 1: minus the amount.
    m.route(1, 0, 1);
    m.table.setSlotAmount(1, 0.6f);
    // Invert is stored as a float but works as a switch: 0.7 flips the sign fully and does not
    // scale the result.
    m.table.setSlotInvert(1, 0.7f);
    m.uni.setValue(-1, 1.0f);
    EXPECT_FLOAT_EQ(m.layerA[0].globalSum, -0.6f);
    // The bipolar constant contributes amount - 0.5 at any position.
    m.route(2, 2, 2);
    m.table.setSlotAmount(2, 0.9f);
    for (float x : {0.0f, 0.3f, 1.0f}) {
        m.constant.setValue(-1, x);
        EXPECT_FLOAT_EQ(m.layerA[1].globalSum, 0.4f) << x;
    }
    struct Case {
        int polarity;
        bool inverted;
        float amount, x, expected;
    } cases[] = {{0, false, 0.5f, 0.5f, 0.25f}, {0, false, 1.0f, 2.0f, 1.0f},   {1, true, 1.0f, 1.0f, -1.0f},
                 {1, false, 0.5f, 0.25f, -0.25f}, {2, true, 0.75f, 0.1f, -0.25f}, {0, true, 0.5f, -3.0f, 0.0f}};
    // Positions are clamped to 0..1 first: x = 2 counts as 1, and x = -3 as 0. For the bipolar
    // constant the offset comes before the sign, so 0.75 inverted is -(0.75 - 0.5) = -0.25.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(slotModulationValue(c.polarity, c.inverted, c.amount, c.x), c.expected);
}

TEST(ModSourceTable, SumsOfSeveralSlotsAndMissingSources) {
    Matrix m;
    m.route(0, 0, 0);
    m.route(1, 3, 0);
    m.table.setSlotDestination(0, 2); // a destination without a source
    m.uni.setValue(-1, 0.5f);
    m.other.setValue(-1, 0.25f);
    // Both slots have the default amount of 1, so the sum is 0.5 + 0.25. Slot 2 has no source and
    // adds nothing.
    EXPECT_FLOAT_EQ(m.master.globalSum, 0.75f);
    m.other.setValue(3, 1.0f);
    EXPECT_FLOAT_EQ(m.master.voiceSum[3], 1.0f); // slot 0 has no voice value yet
    EXPECT_FLOAT_EQ(m.master.lastVoiceSum, 1.0f);
    int slot = -1;
    // The return value says whether a slot was found; its number comes back through the reference.
    // Slots 0 and 1 both feed master, and the lower one wins.
    EXPECT_EQ(m.table.findSlotOfSource(&m.master, slot), 1);
    EXPECT_EQ(slot, 0);
    // Without a feed: the first unmuted slot with a source and no destination.
    m.table.setSlotSource(0, 5);
    m.table.setSlotSource(0, 4);
    m.table.setSlotMuted(4, 1);
    EXPECT_EQ(m.table.findSlotOfSource(nullptr, slot), 1);
    EXPECT_EQ(slot, 5);
    // Slots 0 to 2 have destinations, so slot 3 is the first without one. Unlike the search above,
    // this one does not ask for a source.
    EXPECT_EQ(m.table.findSlotOfFeed(nullptr, slot), 1);
    EXPECT_EQ(slot, 3);
    int count = 0;
    // The first argument is the destination's id, 5 for master, and the second picks the nth
    // match. Slots 0, 1 and 2 match. With the last argument at 1, slot 2 is left out because it
    // has no source, and the count drops to 2.
    EXPECT_EQ(m.table.findSlotOfEntry(5, 2, &count, 0), 2);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(m.table.findSlotOfEntry(5, 0, &count, 1), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(m.table.findSlotOfEntry(99, 0, &count, 0), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(m.table.isSourceInUse(&m.other), 1);
    EXPECT_EQ(m.table.isSourceInUse(&m.constant), 0);
    // A slot is free when it has no source, so slot 2 qualifies although it has a destination. A
    // preferred slot such as 10 is returned as it is when free.
    EXPECT_EQ(m.table.findFreeSlot(-1), 2);
    EXPECT_EQ(m.table.findFreeSlot(10), 10);
    IntArray free;
    m.table.listSlotsWithoutSource(free);
    // Of the 48 slots, 0, 1, 4 and 5 have a source.
    EXPECT_EQ(free.count(), 44);
    EXPECT_EQ(free.at(0), 2);
}

TEST(ModSourceTable, MutedSlotStaysSilentUntilPushedAgain) {
    Matrix m;
    m.route(0, 0, 0);
    m.uni.setValue(-1, 1.0f);
    EXPECT_FLOAT_EQ(m.master.globalSum, 1.0f);
    m.table.setSlotMuted(0, 1);
    EXPECT_EQ(m.master.globalSum, 0.0f);
    m.uni.setValue(-1, 0.7f);
    EXPECT_EQ(m.master.globalSum, 0.0f);
    m.table.setSlotMuted(0, 0);
    // Unmuting does not bring the last value back. The slot contributes again with the next push
    // from its modulator.
    EXPECT_EQ(m.master.globalSum, 0.0f);
    m.uni.setValue(-1, 0.7f);
    EXPECT_FLOAT_EQ(m.master.globalSum, 0.7f);
}

TEST(ModSourceTable, AllLayersRouting) {
    Matrix m;
    m.route(0, 0, 2); // layer A resonance
    // Entry 2 is the second destination of layer A, so the slot also gets entry 5, the one at the
    // same place in layer B. The neighbouring layerB[0] must stay untouched.
    m.table.setSlotAll(0, 1);
    ASSERT_EQ(m.table.slotTargetAt(1, 0), &m.layerB[1]);
    m.uni.setValue(-1, 0.5f);
    m.uni.setValue(7, 1.0f);
    EXPECT_FLOAT_EQ(m.layerA[1].voiceSum[7], 1.0f);
    EXPECT_FLOAT_EQ(m.layerB[1].voiceSum[7], 1.0f);
    EXPECT_EQ(m.layerB[0].voiceSum[7], 0.0f);
    int slot = -1;
    EXPECT_EQ(m.table.findSlotOfFeed(&m.layerB[1], slot), 1);
    EXPECT_EQ(m.table.slotTargetsContain(0, &m.layerB[1]), 1);
    // Leaving all-layers mode has to zero what the slot gave the dropped target and take the slot
    // off its feeding list, or layer B would keep a stale value. Layer A keeps its sum without a
    // new push.
    m.table.setSlotAll(0, 0);
    EXPECT_EQ(m.layerB[1].voiceSum[7], 0.0f);
    EXPECT_EQ(m.layerB[1].feedingSlots.count(), 0);
    EXPECT_FLOAT_EQ(m.layerA[1].voiceSum[7], 1.0f);
    // A part-wide destination before the group is never expanded.
    m.route(1, 0, 0);
    m.table.setSlotAll(1, 1);
    EXPECT_EQ(m.table.slotTargetAt(1, 1), nullptr);
}

TEST(ModSourceTable, DestinationChangesResetTheFeed) {
    Matrix m;
    m.route(0, 0, 1);
    m.uni.setValue(-1, 1.0f);
    m.layerA[0].base = 0.3f;
    EXPECT_EQ(m.layerA[0].table, &m.table);
    // Moving the slot away detaches its old destination: the table pointer is cleared, the sum
    // returns to 0 and the base slew aims at the plain base value, 0.3.
    m.table.setSlotDestination(3, 0);
    EXPECT_EQ(m.layerA[0].table, nullptr);
    EXPECT_EQ(m.layerA[0].globalSum, 0.0f);
    EXPECT_EQ(m.layerA[0].baseSlew.target, 0.3f);
    EXPECT_EQ(m.layerA[0].feedingSlots.count(), 0);
    EXPECT_EQ(m.table.slotDestinationId(0), 12);
    SimpleString name;
    EXPECT_EQ(m.table.slotDestinationName(0, name), 1);
    EXPECT_STREQ(name.text(), "Pan");
    m.table.setSlotDestination(-1, 0);
    EXPECT_EQ(m.table.slotDestinationName(0, name), 0);
    EXPECT_STREQ(name.text(), "unused");
    // Removing the source frees the modulator's entry.
    EXPECT_EQ(m.uni.slotCount, 1);
    // Index -1 disconnects. The modulator keeps its own list of slots, which must shrink too, or
    // later pushes would still go to slot 0.
    m.table.setSlotSource(-1, 0);
    EXPECT_EQ(m.uni.slotCount, 0);
    EXPECT_EQ(m.uni.slots[0], -1);
    // Indexes out of range do nothing.
    m.table.setSlotSource(9, 1);
    m.table.setSlotDestination(9, 1);
    m.table.setSlotSource(0, 48);
    EXPECT_EQ(m.table.slotSource(1), nullptr);
    EXPECT_EQ(m.table.slotDestination(1), nullptr);
    EXPECT_EQ(m.table.slotSource(48), nullptr);
}

TEST(ModSourceTable, PerVoiceAndGlobalSwitching) {
    Matrix m;
    m.route(0, 1, 0);
    m.bi.setValue(-1, 1.0f);
    EXPECT_FLOAT_EQ(m.master.globalSum, 1.0f);
    // The first per-voice value puts the global output at rest (0.5: bipolar, so 0).
    m.bi.setValue(2, 1.0f);
    EXPECT_EQ(m.bi.perVoice, 1);
    EXPECT_EQ(m.master.globalSum, 0.0f);
    EXPECT_FLOAT_EQ(m.master.voiceSum[2], 1.0f);
    // A global value puts every voice at rest.
    m.bi.setValue(-1, 0.75f);
    EXPECT_EQ(m.bi.perVoice, 0);
    EXPECT_EQ(m.master.voiceSum[2], 0.0f);
    // Position 0.75 of a bipolar modulator gives 2 * 0.75 - 1 = 0.5.
    EXPECT_FLOAT_EQ(m.master.globalSum, 0.5f);
    EXPECT_EQ(m.bi.value, 0.75f);
    // Unipolar modulators rest at 0.
    m.route(1, 0, 1);
    m.uni.setValue(-1, 1.0f);
    m.uni.setValue(0, 0.5f);
    EXPECT_EQ(m.layerA[0].globalSum, 0.0f);
}

TEST(ModSourceTable, DampingSlewsTowardsTheValue) {
    int damped = 0;
    float g = 0.0f, w = 0.0f;
    // Full damping gives a global step of 0.35 to the sixth power, about 0.00184, and a larger
    // per-voice step of 0.35 to the fourth, about 0.0150. A setting as small as 0.0005 counts as
    // no damping.
    dampingSteps(1.0f, damped, g, w);
    EXPECT_EQ(damped, 1);
    EXPECT_NEAR(g, 0.00184, 1e-5);
    EXPECT_NEAR(w, 0.0150, 1e-4);
    dampingSteps(0.0005f, damped, g, w);
    EXPECT_EQ(damped, 0);
    Matrix m;
    m.route(0, 0, 0);
    m.table.setSlotDamping(0, 1.0f);
    EXPECT_NEAR(m.table.slots[0].slews[0].baseStep, 0.00184f, 1e-5f);
    EXPECT_NEAR(m.table.slots[0].slews[5].step, 0.0150f, 1e-4f);
    // The push itself already takes the first step, so the sum is at 0.00184 before the first
    // advanceSlews().
    m.uni.setValue(-1, 0.01f);
    EXPECT_NEAR(m.master.globalSum, 0.00184f, 1e-5f);
    int advances = 0;
    while (!m.table.slots[0].slews[0].settled() && advances < 100) {
        m.table.advanceSlews();
        ++advances;
    }
    // Four more steps bring the value to about 0.0092, which is 0.0008 from the target and so
    // counts as settled. After three it is at 0.0074, still too far away.
    EXPECT_EQ(advances, 4); // 0.01 in steps of 0.00184, settled within 0.001
    const float settledSum = m.master.globalSum;
    for (int k = 0; k < 3; ++k)
        m.table.advanceSlews();
    EXPECT_EQ(m.master.globalSum, settledSum);
    // Per-voice ramps run while slewsMoving is set.
    m.uni.setValue(4, 1.0f);
    EXPECT_EQ(m.table.slewsMoving, 1);
    EXPECT_NEAR(m.master.voiceSum[4], 0.0150f, 1e-4f);
    // A voice needs about 67 steps of 0.0150 to get from 0 to 1, so 200 advances are plenty. The
    // ramp ends on the target itself, and the flag is then cleared.
    for (int k = 0; k < 200; ++k)
        m.table.advanceSlews();
    EXPECT_FLOAT_EQ(m.master.voiceSum[4], 1.0f);
    EXPECT_EQ(m.table.slewsMoving, 0);
}

TEST(ModSourceTable, EverySlotsVoiceRampsRunUntilTheLastOneSettles) {
    // Velocity and key push their per-voice values once, at the note start.
    // The first slot's small change settles long before the second slot's
    // large one; the second must still reach its value.
    Matrix m;
    m.route(0, 0, 1);
    m.route(1, 3, 2);
    m.table.setSlotDamping(0, 1.0f);
    m.table.setSlotDamping(1, 1.0f);
    m.uni.setValue(5, 0.03f);
    m.other.setValue(5, 1.0f);
    // One flag, slewsMoving, covers the whole table. The change of 0.03 takes about two steps and
    // the change of 1.0 about 67, so clearing the flag when the first slot settles would leave the
    // second one stuck on its way.
    for (int k = 0; k < 200; ++k)
        m.table.advanceSlews();
    EXPECT_FLOAT_EQ(m.layerA[0].voiceSum[5], 0.03f);
    EXPECT_FLOAT_EQ(m.layerA[1].voiceSum[5], 1.0f);
    EXPECT_EQ(m.table.slewsMoving, 0);
}

TEST(ModSourceTable, RampQueue) {
    Matrix m;
    m.route(0, 0, 0);
    m.uni.setValue(-1, 0.0f);
    // Going from 0 to 1 in 4 steps adds 0.25 per step, and advanceRamps(n) takes n steps at once.
    m.table.addRamp(&m.uni, 4, 1.0f);
    m.table.advanceRamps(1);
    EXPECT_FLOAT_EQ(m.uni.value, 0.25f);
    m.table.advanceRamps(2);
    EXPECT_FLOAT_EQ(m.uni.value, 0.75f);
    // One step is left but two are asked for. The value must stop at exactly 1.0 instead of
    // running on to 1.25, and the finished ramp leaves the queue.
    m.table.advanceRamps(2);
    EXPECT_EQ(m.uni.value, 1.0f);
    EXPECT_EQ(m.table.rampCount, 0);
    EXPECT_FLOAT_EQ(m.master.globalSum, 1.0f);
    // The queue holds 127 ramps, and further ones are dropped without an error. No advance runs in
    // between, so none of them can finish and make room.
    for (int k = 0; k < 130; ++k)
        m.table.addRamp(&m.other, 1000, 0.5f);
    EXPECT_EQ(m.table.rampCount, 127);
    m.table.addRamp(&m.uni, 0, 0.5f); // no steps: the final value at the next advance
    EXPECT_EQ(m.table.rampCount, 127);
}

TEST(ModSourceTable, ValuePushesDoNotAllocate) {
    Matrix m;
    m.route(0, 0, 1);
    m.table.setSlotAll(0, 1);
    m.table.setSlotDamping(0, 0.5f);
    m.route(1, 1, 4);
    // Routing, layer expansion and damping are set up before counting starts. What must stay off
    // the heap is the running work: pushes for 64 voices, slews, and adding and advancing ramps.
    AllocationCounter counter;
    for (int v = 0; v < 64; ++v) {
        m.uni.setValue(v, v / 64.0f);
        m.bi.setValue(v, 1.0f - v / 64.0f);
    }
    m.table.advanceSlews();
    m.table.addRamp(&m.other, 3, 0.5f);
    m.table.advanceRamps(1);
    EXPECT_EQ(counter.count(), 0u);
}

TEST(ModSourceTable, RegistrationQueries) {
    Matrix m;
    EXPECT_EQ(m.table.modulatorCount(), 4);
    EXPECT_EQ(m.table.entryCount(), 7);
    EXPECT_STREQ(m.table.getSourceName(1), "LFO1");
    EXPECT_STREQ(m.table.getSourceName(9), "");
    EXPECT_EQ(m.table.modulatorPolarity(2), 2);
    EXPECT_EQ(m.table.modulatorAt(9), nullptr);
    EXPECT_EQ(m.table.indexOfModulator(&m.other), 3);
    EXPECT_EQ(m.table.findModulatorByName("Key"), 3);
    // A miss returns 0, which is also the index of "Velo", so a caller cannot tell the two apart
    // from the result.
    EXPECT_EQ(m.table.findModulatorByName("Nope"), 0);
    EXPECT_EQ(m.table.findEntryById(21), 5);
    EXPECT_EQ(m.table.feedById(21), &m.layerB[1]);
    m.table.setEntryKind(21, 2);
    EXPECT_EQ(m.table.findEntryByIdIfKindZero(21), -1);
    // Both layers have a "Pan", at entries 3 and 6, and the first one is returned. The second
    // argument chooses the answer for a miss: 0 when it is 1, and -1 when it is 0.
    EXPECT_EQ(m.table.findEntryByName("Pan", 0), 3);
    EXPECT_EQ(m.table.findEntryByName("Nothing", 1), 0);
    EXPECT_EQ(m.table.findEntryByName("Nothing", 0), -1);
    EXPECT_EQ(m.table.indexOfFeed(&m.layerB[2]), 6);
    EXPECT_EQ(m.table.groups[0].first, 1);
    EXPECT_EQ(m.table.groups[0].last, 6);
    EXPECT_EQ(m.table.groups[0].layerCount, 2);
    // The base is clamped to 0..1, so 1.7 is stored as 1.0.
    m.table.setBaseById(21, 1.7f);
    EXPECT_EQ(m.layerB[1].base, 1.0f);
    m.table.setBaseById(21, 0.25f);
    EXPECT_EQ(m.layerB[1].base, 0.25f);
    m.route(0, 0, 5);
    int kind = 0;
    EXPECT_EQ(m.table.maxFeedKindOfModulator(&m.uni, kind), 1);
    EXPECT_EQ(m.layerB[1].kind, 0); // the entry's kind, not the feed's
    float low = 0, high = 0, last = 0;
    m.table.setSlotAmount(0, 0.4f);
    m.uni.setValue(-1, 0.5f);
    // For a unipolar slot the range runs from 0 to the amount, and last is the latest
    // contribution: 0.4 * 0.5 = 0.2.
    EXPECT_EQ(m.table.getSlotRange(0, low, high, last), 1);
    EXPECT_EQ(low, 0.0f);
    EXPECT_FLOAT_EQ(high, 0.4f);
    EXPECT_FLOAT_EQ(last, 0.2f);
    m.table.clearAllFeeds();
    EXPECT_EQ(m.layerB[1].globalSum, 0.0f);
    char text[32] = "x";
    // The entry was registered without a display, so the text is the position itself as a
    // percentage. The slot's amount of 0.4 plays no part in it.
    m.table.describeSlotValue(0, text, 0.5f);
    EXPECT_STREQ(text, "50.0"); // two decimals in a fixed width of four
}

TEST(ModulatorNames, Lookups) {
    EXPECT_EQ(modulatorNameCount(), 54);
    char text[kModulatorNameSize];
    // The first argument is a layer number from 0, so 1 becomes "Layer B". It matters for the
    // envelopes; "Random 2" gets the same key for whichever layer asks, here 3.
    modulatorKeyOfDisplayName(1, "Amp Envelope", text);
    EXPECT_STREQ(text, "Layer B AENV");
    modulatorKeyOfDisplayName(2, "Filter Envelope", text);
    EXPECT_STREQ(text, "Layer C FENV");
    modulatorKeyOfDisplayName(3, "Random 2", text);
    EXPECT_STREQ(text, "Random2");
    modulatorKeyOfDisplayName(0, "Nothing", text);
    EXPECT_STREQ(text, "");
    modulatorDisplayName("SceneSel", text);
    EXPECT_STREQ(text, "Vorl");
    modulatorDisplayName("Hold2", text);
    EXPECT_STREQ(text, "User CC");
    modulatorDisplayName("Unknown", text);
    EXPECT_STREQ(text, "");
    EXPECT_STREQ(modulatorKeyAt(53), "DualSource");
    EXPECT_STREQ(modulatorDisplayNameAt(25), "Vorl");
}

TEST(ModSourceTable, SlotAttributesRoundTrip) {
    Matrix m;
    m.route(3, 3, 2);
    m.table.setSlotDamping(3, 0.7f);
    m.table.setSlotMuted(3, 1);
    m.table.setSlotInvert(3, 0.8f);
    m.table.setSlotAmount(3, 0.3f);
    m.table.setSlotAll(3, 1);
    SimpleString text;
    XmlDocument doc(&text);
    XmlElement element;
    ASSERT_TRUE(doc.beginWriting(element));
    element.openTag("ROW");
    m.table.writeSlotXml(element, 3, "m3");
    element.endAttributes();
    element.closeTag("ROW");
    const std::string xml = text.text();
    // The attributes in their order, ints as decimals, floats as eight hex digits.
    const char* order[] = {"m3sID=", "m3kind=", "m3dmp=", "m3mt=", "m3lo=", "m3hi=", "m3all="};
    size_t at = 0;
    for (const char* name : order) {
        // Each search starts at the previous match, so an attribute that is present but out of
        // order is reported as missing.
        const size_t found = xml.find(name, at);
        ASSERT_NE(found, std::string::npos) << name << " in " << xml;
        at = found;
    }
    // An independent reader: TinyXML.
    TiXmlDocument parsed;
    parsed.Parse(xml.c_str());
    ASSERT_FALSE(parsed.Error()) << xml;
    const TiXmlElement* row = parsed.FirstChildElement("ROW");
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->Attribute("m3sID"), "3");
    EXPECT_STREQ(row->Attribute("m3kind"), "0");
    // Damping is written as a flag, so the 0.7 set above becomes 1 and its exact strength is not
    // saved.
    EXPECT_STREQ(row->Attribute("m3dmp"), "1");
    EXPECT_STREQ(row->Attribute("m3mt"), "1");
    EXPECT_STREQ(row->Attribute("m3all"), "1");
    // Floats as python's struct.pack('>f', x).hex().
    std::string expectedHi, expectedLo;
    // The byte check needs a working python and is passed over when either command fails. The
    // erase calls strip the newline that print adds. The hi attribute carries the amount, 0.3, and
    // lo the invert value, 0.8.
    if (runCommand(systemPython() + " -c \"import struct; print(struct.pack('>f', 0.3).hex())\"", &expectedHi) == 0 &&
        runCommand(systemPython() + " -c \"import struct; print(struct.pack('>f', 0.8).hex())\"", &expectedLo) == 0) {
        expectedHi.erase(expectedHi.find_last_not_of("\n") + 1);
        expectedLo.erase(expectedLo.find_last_not_of("\n") + 1);
        EXPECT_EQ(row->Attribute("m3hi"), expectedHi);
        EXPECT_EQ(row->Attribute("m3lo"), expectedLo);
    }
    if (haveTool("xmllint")) {
        const std::string path = makeTempDir("slot") + "/row.xml";
        ASSERT_TRUE(writeFileBytes(path, xml));
        std::string output;
        EXPECT_EQ(runCommand("xmllint --noout --nonet '" + path + "' 2>&1", &output), 0) << output;
    }
    // Reading back into another slot.
    Matrix n;
    n.route(5, 0, 1);
    XmlDocument reader(&text);
    XmlElement root, child;
    ASSERT_TRUE(reader.load(root));
    ASSERT_TRUE(root.nextChild(child));
    // This gives the target a sum of 1 before the read, so the zero expected below can be put down
    // to the muting.
    n.uni.setValue(-1, 1.0f);
    n.table.readSlotXml(child, 5, "m3");
    const ModSlot& s = n.table.slots[5];
    EXPECT_EQ(s.muted, 1);
    EXPECT_EQ(s.damped, 1);
    EXPECT_EQ(n.layerA[0].globalSum, 0.0f); // muting zeroed the target
    EXPECT_FLOAT_EQ(s.invert, 0.8f);
    EXPECT_FLOAT_EQ(s.amount, 0.3f);
    EXPECT_EQ(s.all, 1);
    EXPECT_EQ(s.targets.count(), 1); // stored without rebuilding
    // The damping flag is read back as full strength, so the step is 0.35 to the sixth power, as
    // with a damping of 1.0.
    EXPECT_NEAR(s.slews[0].baseStep, std::pow(1.0f - 0.65f, 6.0f), 1e-6f);
    // Another prefix finds nothing and changes nothing; slot 48 applies nothing.
    n.table.readSlotXml(child, 6, "m4");
    EXPECT_EQ(n.table.slots[6].amount, 1.0f);
    n.table.readSlotXml(child, 48, "m3");
}

namespace {

// Writes "<id>:<value>" for the display test.
struct RecordingDisplay : ModValueDisplay {
    // The size of 32 is fixed here, so callers must pass a buffer of at least 32 characters, as
    // the test below does.
    void writeValueText(int id, float value, char* text) override { std::snprintf(text, 32, "%d:%.3f", id, value); }
};

} // namespace

TEST(ModSourceTable, ValueTextsThroughTheDestinationsDisplay) {
    ModSourceTable table;
    ModOutput bi, uni;
    bi.polarity = 1;
    table.addModulator(&bi, "LFO1");
    table.addModulator(&uni, "Velo");
    RecordingDisplay display;
    // The constructor argument is the feed's kind, which maxFeedKindOfModulator() reports as 2 at
    // the end of the test.
    ModSource feed(2);
    table.registerSource(&feed, "Cutoff", 42, &display, 0);
    feed.base = 0.5f;
    table.setSlotSource(0, 3);
    table.setSlotDestination(0, 3);
    table.setSlotAmount(3, 0.25f);
    char text[32] = "";
    // Bipolar: base - h .. base + h.
    table.describeSlotValue(3, text, 0.0f);
    EXPECT_STREQ(text, "42:0.250");
    table.describeModulatorValue(&bi, text, 1.0f);
    EXPECT_STREQ(text, "42:0.750");
    // Unipolar: base .. base + h, clamped to 0..1.
    table.setSlotSource(1, 3);
    table.setSlotAmount(3, 1.0f);
    table.describeSlotValue(3, text, 0.0f);
    EXPECT_STREQ(text, "42:0.500");
    // Base 0.5 plus amount 1.0 would be 1.5; the clamp brings it down to 1.
    table.describeSlotValue(3, text, 1.0f);
    EXPECT_STREQ(text, "42:1.000");
    // Nothing is written for a modulator without a slot.
    std::strcpy(text, "kept");
    table.describeModulatorValue(&bi, text, 0.5f);
    EXPECT_STREQ(text, "kept");
    int kind = -1;
    EXPECT_EQ(table.maxFeedKindOfModulator(&uni, kind), 1);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(table.maxFeedKindOfModulator(&bi, kind), 0);
    EXPECT_EQ(kind, 0);
}

TEST(ModSourceTable, NotANumberNeverReachesTheSettings) {
    Matrix m;
    m.route(0, 0, 0);
    m.table.setSlotAmount(0, 0.4f);
    // Both hex patterns have all exponent bits set and a fraction that is not zero, which makes
    // them NaN: the first a quiet one, the second a signalling one.
    SimpleString text("<ROW m0lo=\"7fc00000\" m0hi=\"7f800020\" />", SimpleString::reserve1024);
    XmlDocument doc(&text);
    XmlElement root, row;
    ASSERT_TRUE(doc.load(root));
    ASSERT_TRUE(root.nextChild(row));
    m.table.readSlotXml(row, 0, "m0");
    // A NaN from the XML is ignored and the old settings stay, whereas one passed straight to
    // setSlotAmount() is stored as 0. A clamp built from comparisons alone can let NaN through,
    // because those comparisons are false for it.
    EXPECT_EQ(m.table.slots[0].amount, 0.4f);
    EXPECT_EQ(m.table.slots[0].invert, 0.0f);
    m.table.setSlotAmount(0, std::nanf(""));
    EXPECT_EQ(m.table.slots[0].amount, 0.0f);
    m.table.setSlotAmount(0, 7.0f);
    EXPECT_EQ(m.table.slots[0].amount, 1.0f);
    m.uni.setValue(-1, 1.0f);
    // A NaN left in amount or invert would spread into the sum, and this comparison would then
    // fail.
    EXPECT_EQ(m.master.globalSum, 1.0f);
}
