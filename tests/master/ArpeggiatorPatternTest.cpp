#include "ArpTestHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// An arpeggiator on its own host, starting with a span of 16 beats so that sixteenSteps() fits
// without hiding anything.
struct PatternFixture {
    PatternFixture()
    {
        host.setChoice(kArpClock, 2);   // one beat per step: 480 ticks
        host.values[kArpSpan] = indexToParameterValue(16);
    }
    // Storing the host's value is a plain array write, so the arpeggiator has to be told with
    // spanChanged() before its steps follow.
    void span(int steps)
    {
        host.values[kArpSpan] = indexToParameterValue(steps);
        arp.spanChanged();
    }
    // Returns a copy with scaling 0, which leaves the step ends as they are stored. Later span
    // changes do not alter a copy taken earlier.
    SliceSequence pattern()
    {
        SliceSequence out;
        EXPECT_TRUE(arp.copyPatternSteps(out, 0));
        return out;
    }
    // Must stay declared before arp, which is given its address: members are built in this order
    // and destroyed in reverse.
    ArpTestHost host;
    Arpeggiator arp{&host};
};

} // namespace

TEST(ArpeggiatorPattern, ShorterSpanHidesStepsAndLongerRestoresThem)
{
    PatternFixture f;
    f.arp.setPatternSteps(sixteenSteps(), true, false);
    EXPECT_EQ(f.arp.getTicksPerStep(), 480);
    f.span(8);
    SliceSequence p = f.pattern();
    // Sixteen steps and the end marker. Hidden steps stay in the sequence, so a shorter span does
    // not lower the count.
    ASSERT_EQ(p.count(), 17);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(view(p, i), (StepView{i * 480, (i + 1) * 480, i - 8, 60 + i})) << i;
    for (int i = 8; i < 16; ++i) {
        // A hidden step loses its times but keeps its value, and its velocity carries the marker:
        // step 8 has value 0 and velocity 68 + 3000 = 3068. The real times are then found only in
        // the backup.
        EXPECT_EQ(view(p, i), (StepView{0, 0, i - 8, 60 + i + 3000})) << i;
        EXPECT_EQ(f.arp.backupSequence().stepAt(i)->begin, i * 480);
        EXPECT_EQ(f.arp.backupSequence().stepAt(i)->end, (i + 1) * 480);
    }
    // The end marker moves to the end of the span, 8 x 480 = 3840, and goes back to 16 x 480 =
    // 7680 further down.
    EXPECT_EQ(view(p, 16).begin, 3840);
    EXPECT_GE(f.host.playerUpdates, 1);
    EXPECT_FLOAT_EQ(f.host.values[kArpTrigger], 1.0f);

    f.span(16);
    p = f.pattern();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(view(p, i), (StepView{i * 480, (i + 1) * 480, i - 8, 60 + i})) << i;
    EXPECT_EQ(view(p, 16).begin, 7680);
    EXPECT_EQ(view(p, 16).end, 0);
}

TEST(ArpeggiatorPattern, CutStepKeepsItsFullCopy)
{
    PatternFixture f;
    SliceSequence nine = makePattern({0, 1, 2, 3, 4, 5, 6, 7, 8}, 480, 480);
    // Step 7 now ends early at 3600 and step 8 runs from there to 4200, so the end of an 8-step
    // span at 3840 falls inside step 8.
    nine.stepAt(7)->end = 3600;
    nine.stepAt(8)->begin = 3600;
    nine.stepAt(8)->end = 4200;
    nine.stepAt(8)->velocity = 90;
    f.arp.setPatternSteps(nine, true, false);

    f.span(8);   // span end 3840
    // The pattern holds the shortened step with a plain velocity, while the backup holds the full
    // end of 4200 and the marker, 90 + 9876 = 9966.
    EXPECT_EQ(view(f.pattern(), 8), (StepView{3600, 3840, 8, 90}));
    EXPECT_EQ(view(f.arp.backupSequence(), 8), (StepView{3600, 4200, 8, 90 + 9876}));

    f.span(7);   // hidden now; the marked copy stays
    EXPECT_EQ(view(f.pattern(), 8), (StepView{0, 0, 8, 90 + 3000}));
    // Hiding a step that is already cut must not write its shortened form over the backup, or the
    // end at 4200 would be lost.
    EXPECT_EQ(view(f.arp.backupSequence(), 8), (StepView{3600, 4200, 8, 90 + 9876}));

    f.span(9);   // span end 4320: the full length is back, the marker goes
    EXPECT_EQ(view(f.pattern(), 8), (StepView{3600, 4200, 8, 90}));
    EXPECT_EQ(f.arp.backupSequence().stepAt(8)->velocity, 90);
    // Step 7 begins at 3360, just where the span of 7 ended, so it was hidden as well and has to
    // come back with its own times.
    EXPECT_EQ(view(f.pattern(), 7), (StepView{3360, 3600, 7, 100}));
}

TEST(ArpeggiatorPattern, SaveAndLoadKeepHiddenAndCutSteps)
{
    PatternFixture f;
    SliceSequence pattern = sixteenSteps();
    pattern.stepAt(7)->end = 4200;   // cut at 3840 by a span of 8
    f.arp.setPatternSteps(pattern, true, false);
    f.span(8);
    const std::string xml = saveArpElement(f.arp);
    // The save handed the edit over to the player, so none is waiting any more.
    EXPECT_FALSE(f.arp.editPending());

    ArpTestHost host;
    Arpeggiator back(&host);
    loadArpElement(back, xml);
    EXPECT_EQ(back.getSpanChoice(), 8);
    // A loaded pattern counts as an edit: it waits for the next save before the player's working
    // sequence gets it.
    EXPECT_TRUE(back.editPending());
    SliceSequence p;
    ASSERT_TRUE(back.copyPatternSteps(p, 0));
    ASSERT_EQ(p.count(), 17);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(view(p, i), (StepView{i * 480, (i + 1) * 480, i - 8, 60 + i})) << i;
    // The cut step comes back with its full length and its marked copy.
    EXPECT_EQ(view(p, 7), (StepView{3360, 4200, -1, 67}));
    // The marker must survive the file, since it tells a cut step's backup (67 + 9876 = 9943) from
    // the plain copies that the hidden steps have.
    EXPECT_EQ(view(back.backupSequence(), 7), (StepView{3360, 4200, -1, 67 + 9876}));
    for (int i = 8; i < 16; ++i) {
        EXPECT_EQ(view(p, i), (StepView{0, 0, i - 8, 60 + i + 3000})) << i;
        const SliceSequenceStep* b = back.backupSequence().stepAt(i);
        EXPECT_EQ(b->begin, i * 480);
        EXPECT_EQ(b->end, (i + 1) * 480);
        EXPECT_EQ(b->velocity, 60 + i);
    }
    // And a longer span brings the hidden steps back after the load too.
    host.setChoice(kArpClock, 2);
    host.values[kArpSpan] = indexToParameterValue(16);
    back.spanChanged();
    ASSERT_TRUE(back.copyPatternSteps(p, 0));
    // Step 12 was hidden in the file with its times at zero; its begin of 5760 and end of 6240
    // come from the backup.
    EXPECT_EQ(view(p, 12), (StepView{12 * 480, 13 * 480, 4, 72}));
}

TEST(ArpeggiatorPattern, StepValuesAreStoredPlusSixtyAndOlderPatternsReadAsZero)
{
    PatternFixture f;
    f.arp.setPatternSteps(makePattern({-12, 57, 96}, 480, 480), true, false);
    EXPECT_EQ(f.arp.editedSequence().stepAt(0)->sliceIndex, -212);   // the player's -200 bias
    const std::string xml = saveArpElement(f.arp);
    EXPECT_EQ(f.arp.workingSequence().stepAt(0)->sliceIndex, -212);
    EXPECT_NE(xml.find("<ARPSEQ2"), std::string::npos);
    // The file holds the value plus 60: -12 becomes 48, 57 becomes 117 and 96 becomes 156. The
    // player's bias of -200 on the first step does not reach the file.
    EXPECT_NE(xml.find("SLICEINDEX=\"48\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("SLICEINDEX=\"117\""), std::string::npos);
    EXPECT_NE(xml.find("SLICEINDEX=\"156\""), std::string::npos);
    EXPECT_NE(xml.find("<ARPFEELSEQ"), std::string::npos);

    ArpTestHost host;
    Arpeggiator back(&host);
    loadArpElement(back, xml);
    SliceSequence p;
    ASSERT_TRUE(back.copyPatternSteps(p, 0));
    // Loading takes the 60 off again, and the copy for the editor shows -12 and not the player's
    // -212.
    EXPECT_EQ(p.stepAt(0)->sliceIndex, -12);
    EXPECT_EQ(p.stepAt(1)->sliceIndex, 57);
    EXPECT_EQ(p.stepAt(2)->sliceIndex, 96);

    // An older file, written by hand: "ARPSEQ", "ArpSnapGravity", "ArpSpanBeats".
    const std::string older =
        "<ARP ArpMode=\"3\" ArpClock=\"4\" ArpSnapGravity=\"0.8\" ArpSnpGrvty=\"0.1\" ArpSpanBeats=\"4.0\">"
        "<ARPSEQ TEMPO=\"120\" TICKSPERQUARTER=\"480\" TIMESIGNUM=\"4\" TIMESIGDENOM=\"4\">"
        "<SLICESEQSTEP BEGIN=\"0\" END=\"120\" CH=\"-1\" SLICEINDEX=\"5\" VEL=\"100\"/>"
        "<SLICESEQSTEP BEGIN=\"120\" END=\"240\" CH=\"-1\" SLICEINDEX=\"31\" VEL=\"80\"/>"
        "<SLICESEQSTEP BEGIN=\"240\" END=\"0\" CH=\"-1\" SLICEINDEX=\"-1\" VEL=\"127\"/>"
        "</ARPSEQ></ARP>";
    ArpTestHost oldHost;
    Arpeggiator oldArp(&oldHost);
    loadArpElement(oldArp, older);
    ASSERT_TRUE(oldArp.copyPatternSteps(p, 0));
    ASSERT_EQ(p.count(), 3);
    // Under the older tag "ARPSEQ" the stored 5 and 31 are both read as 0, while the velocities
    // are kept.
    EXPECT_EQ(p.stepAt(0)->sliceIndex, 0);
    EXPECT_EQ(p.stepAt(1)->sliceIndex, 0);
    EXPECT_EQ(p.stepAt(1)->velocity, 80);
    EXPECT_EQ(parameterValueToIndex(oldHost.values[kArpMode]), 3);
    EXPECT_EQ(parameterValueToIndex(oldHost.values[kArpClock]), 4);
    // The result comes from the older attribute's 0.8; the 0.1 under the newer name in the same
    // element is not used.
    EXPECT_NEAR(oldHost.values[kArpSnpGrvty], 0.6f, 1e-6f);
    EXPECT_EQ(oldArp.getSpanChoice(), 16);   // 4 beats of quarter-beat steps
}

TEST(ArpeggiatorPattern, MarkersComeOff)
{
    // Markers can be stacked and even repeated, and what remains is held to 0..127. The larger one
    // has to come off first: 12976 - 9876 - 3000 leaves 100, whereas taking 3000 off repeatedly
    // would end at 976 and be held to 127. The last case takes 9876 off twice and then 3000,
    // leaving 1.
    const std::pair<int, int> cases[] = {
        {100 + 3000 + 9876, 100}, {100 + 3000, 100}, {100 + 9876, 100}, {3000, 0}, {9876, 0},
        {127, 127},             {0, 0},            {200, 127},        {-5, 0},   {2 * 9876 + 3000 + 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Arpeggiator::clearMarkers(c.first), c.second) << c.first;
}

TEST(ArpeggiatorPattern, CopiesForTheEditor)
{
    PatternFixture f;
    SliceSequence none;
    EXPECT_FALSE(f.arp.hasPattern());
    // Without a pattern the copy reports false, and the saved element holds no sequence.
    EXPECT_FALSE(f.arp.copyPatternSteps(none, 0));
    EXPECT_EQ(saveArpElement(f.arp).find("ARPSEQ2"), std::string::npos);

    SliceSequence pattern = makePattern({3, 57, 0}, 480, 480);
    pattern.stepAt(2)->end = 2;   // a step of 2 ticks
    f.arp.setPatternSteps(pattern, false, false);
    EXPECT_FLOAT_EQ(f.arp.getTicksPerQuarter(), 480.0f);
    f.host.values[kArpLen] = 0.5f;
    f.host.gateModulated = 0.25f;
    struct Case {
        int scaling;
        int ends[3];
    };
    // Scaling 0 returns the stored ends. Scaling 1 multiplies the lengths by the host's kArpLen of
    // 0.5, so 480 becomes 240 and the second step ends at 480 + 240 = 720. Scaling 2 uses the
    // modulated gate of 0.25 and gives 120 and 600. In both scaled copies the third step,
    // beginning at 960, comes out one tick long.
    const Case cases[] = {{0, {480, 960, 2}}, {1, {240, 720, 961}}, {2, {120, 600, 961}}};
    for (const Case& c : cases) {
        SliceSequence out;
        ASSERT_TRUE(f.arp.copyPatternSteps(out, c.scaling));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(out.stepAt(i)->end, c.ends[i]) << "scaling " << c.scaling << " step " << i;
        EXPECT_EQ(out.stepAt(0)->sliceIndex, 3);
        EXPECT_EQ(out.stepAt(3)->sliceIndex, -1);   // the end marker stays one
    }
    f.host.setChoice(kArpClock, 4);
    // Choice 4 gives quarter-beat steps, 480 / 4 = 120 ticks, against the 480 of choice 2.
    EXPECT_EQ(f.arp.getTicksPerStep(), 120);
}

TEST(ArpeggiatorPattern, EditsAreSwappedWholeUnderTheLock)
{
    PatternFixture f;
    SliceSequence first = makePattern({1, 2}, 480, 480);
    f.arp.setPatternSteps(first, false, false);
    // With the last argument false the arpeggiator takes the host's lock itself, once for the
    // whole edit, and releases it.
    EXPECT_EQ(f.host.locks, 1);
    EXPECT_EQ(f.host.unlocks, 1);
    EXPECT_TRUE(f.arp.editPending());
    EXPECT_FLOAT_EQ(f.host.values[kArpTrigger], 1.0f);
    EXPECT_FLOAT_EQ(f.host.values[kArpTriggerCompanion], 1.0f);
    // The backup gets default steps up to the pattern's length.
    ASSERT_GE(f.arp.backupSequence().count(), 3);
    // Index 2 exists only because of the check above, which ends the test if the backup is
    // shorter. The end of -1 sets a filler apart from a stored step.
    const SliceSequenceStep* filler = f.arp.backupSequence().stepAt(2);
    EXPECT_EQ(filler->end, -1);
    EXPECT_EQ(filler->velocity, 127);
    EXPECT_EQ(filler->sliceIndex, -1);
    // The player keeps the working sequence until the save.
    EXPECT_EQ(f.arp.activeSequence().count(), 3);
    // The count of 1 against the edited sequence's 3 shows that the new steps have not reached the
    // player's side yet.
    EXPECT_EQ(f.arp.workingSequence().count(), 1);
    // The address is remembered to show further down that the save puts another sequence object in
    // place instead of copying steps into the one the player reads.
    const SliceSequence* before = &f.arp.workingSequence();
    saveArpElement(f.arp);
    EXPECT_EQ(f.host.locks, 2);
    EXPECT_FALSE(f.arp.editPending());
    EXPECT_EQ(f.arp.workingSequence().count(), 3);
    // The loop must point at the new working sequence, or the player would go on reading the one
    // swapped out.
    EXPECT_EQ(f.arp.patternLoop()->sequence, &f.arp.workingSequence());
    EXPECT_NE(before, &f.arp.workingSequence());
    // With the caller holding the lock nothing is taken.
    f.arp.setPatternSteps(first, true, true);
    EXPECT_EQ(f.host.locks, 2);
    saveArpElement(f.arp);
    // Saving without a pending edit takes no lock.
    saveArpElement(f.arp);
    // Three in all: the first edit, its save, and the save of the second edit. The edit made with
    // the lock already held and the repeated save add none.
    EXPECT_EQ(f.host.locks, 3);
}

TEST(ArpeggiatorPattern, ElementAttributesRoundTripAndParse)
{
    PatternFixture f;
    SliceSequence groove = makePattern({0, 0}, 240, 480);
    f.arp.loadGroove(&groove, "Lazy & <Late>");   // sets the feel and grid switches, set again below
    const std::pair<int, float> settings[] = {
        {kArpLen, 0.7f},     {kArpSwing, 0.2f},  {kArpVelMix, 0.4f},  {kArpOnOff, 1.0f},
        {kArpPhase, indexToParameterValue(2)},  {kArpFeelGrooveOnOff, 0.0f}, {kArpSnapToGridOnOff, 0.0f},
        {kArpSpd, 0.625f},   {kArpReset, 0.0f},  {kArpSpan, indexToParameterValue(12)}, {kArpSnpGrvty, 0.3f},
    };
    // Written after loadGroove() so that these values are the ones saved. They differ from one
    // another mostly, which helps to show a value landing under the wrong parameter.
    for (const auto& s : settings)
        f.host.values[s.first] = s.second;
    f.host.setChoice(kArpMode, 11);
    f.host.setChoice(kArpOct, 5);
    f.host.setChoice(kArpPly, 1);
    f.arp.setPatternSteps(makePattern({4, 60}, 480, 480), true, false);
    const std::string xml = saveArpElement(f.arp);

    // Attribute order as the patch has always had it.
    const char* keys[] = {"ArpMode", "ArpClock", "ArpLen", "ArpSwing", "ArpVelMix", "ArpOct", "ArpOnOff",
                          "ArpPhase", "ArpFeelGrooveOnOff", "ArpSnapToGridOnOff", "ArpSpd", "ArpPly",
                          "ArpReset", "ArpSpan", "ArpSnpGrvty", "ArpGrooveName"};
    size_t at = 0;
    for (const char* key : keys) {
        // Each search starts where the previous key was found, so a key that comes too early in
        // the element is missed and fails. The space and the equals sign make it match a whole
        // attribute name.
        const size_t found = xml.find(std::string(" ") + key + "=", at);
        ASSERT_NE(found, std::string::npos) << key << "\n" << xml;
        at = found;
    }
    EXPECT_NE(xml.find("ArpMode=\"11\""), std::string::npos);

    const std::string path = brastel::test::makeTempDir("arpxml") + "/arp.xml";
    // The saved element has no XML declaration. One is put in front so that a parser takes the
    // bytes as ISO-8859-1 and not as the default UTF-8.
    ASSERT_TRUE(brastel::test::writeFileBytes(path, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + xml));
    // An outside check that the result is well formed, with the name's ampersand and angle
    // brackets escaped. It is passed over on a machine without the tool.
    if (brastel::test::haveTool("xmllint")) {
        std::string output;
        EXPECT_EQ(brastel::test::runCommand("xmllint --noout --nonet '" + path + "' 2>&1", &output), 0) << output;
    }

    ArpTestHost host;
    Arpeggiator back(&host);
    loadArpElement(back, xml);
    for (const auto& s : settings)
        EXPECT_FLOAT_EQ(host.values[s.first], s.second) << s.first;
    EXPECT_EQ(parameterValueToIndex(host.values[kArpMode]), 11);
    EXPECT_EQ(parameterValueToIndex(host.values[kArpOct]), 5);
    EXPECT_EQ(parameterValueToIndex(host.values[kArpPly]), 1);
    EXPECT_STREQ(back.grooveName().text(), "Lazy & <Late>");
    // The groove travels with the element too: its two steps and the end marker.
    EXPECT_EQ(host.feel.templateSequence.count(), 3);

    // A document read without its values (not a full load) leaves the pattern.
    ArpTestHost partialHost;
    partialHost.fullLoad = false;
    Arpeggiator partial(&partialHost);
    loadArpElement(partial, xml);
    EXPECT_FALSE(partial.hasPattern());
    EXPECT_FALSE(partial.editPending());
}

TEST(ArpeggiatorPattern, BlockStoresOnlyTheSavedParameters)
{
    ArpTestHost host;
    // Set to a value other than 0 so that the checks can show it was left out of the text and not
    // merely stored as 0.
    host.values[kArpTrigger] = 1.0f;
    host.values[kArpVelMix] = 0.25f;
    ArpParamBlock block;
    SimpleString text(nullptr, SimpleString::zeroed);
    {
        // The writing document lives in its own block and is gone before the text is read; the
        // text is declared outside because the second document loads from it.
        XmlDocument doc(&text);
        XmlElement element;
        ASSERT_TRUE(doc.beginWriting(element));
        element.openTag("Arp");
        // The last argument chooses the direction: 1 writes the host's values, and the 0 used
        // below reads them back.
        block.serializeBlock(element, &host, 1);
        element.endAttributes();
        element.closeTag("Arp");
        doc.close();
    }
    const std::string xml = text.text();
    EXPECT_EQ(xml.find("ArpTrigger"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("Arp13_"), std::string::npos) << xml;
    // Floats are stored as the hex digits of their IEEE 754 bits, which brings them back exactly:
    // 0.25 is 2 to the power -2, so its exponent field is 125 and the word is 3e800000.
    EXPECT_NE(xml.find("ArpVelMix=\"3e800000\""), std::string::npos) << xml;

    ArpTestHost back;
    XmlDocument doc(&text);
    XmlElement top, element;
    ASSERT_TRUE(doc.load(top));
    ASSERT_TRUE(top.nextChild(element));
    EXPECT_EQ(block.serializeBlock(element, &back, 0), 15);
    EXPECT_FLOAT_EQ(back.values[kArpVelMix], 0.25f);
    // The fresh host keeps its 0 here, since the text holds no trigger to read.
    EXPECT_FLOAT_EQ(back.values[kArpTrigger], 0.0f);
}
