/*
 * Checks a rule that decides which notes and layers of a sound are kept, from its construction
 * through combining to its stored form. A numeric pitch choice builds the rule's note list, and
 * zones are then tested against that list. The helpers turn note lists into standard containers
 * for comparison and pass rules through XML text in memory, with one serialize call working in
 * both directions. On reading, the choice builds a list first and stored notes then replace it.
 * The note list itself has a fixed capacity, which is tested on its own and through reading.
 */
#include "ThinRule.h"

#include "NoteList.h"
#include "TestSupport.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Keeps the list's order and duplicates, so tests can check both.
std::vector<int> notesOf(const NoteList& list)
{
    std::vector<int> notes;
    for (int i = 0; i < list.count(); ++i)
        notes.push_back(list.itemAt(i)->note);
    return notes;
}

// Folds octaves together: notes 60 and 72 both become class 0. Counts are lost, which is why tests
// check the list's count separately.
std::set<int> pitchClassesOf(const NoteList& list)
{
    std::set<int> classes;
    for (int i = 0; i < list.count(); ++i)
        classes.insert(list.itemAt(i)->note % 12);
    return classes;
}

std::set<int> scaleOn(int tonic, const std::vector<int>& steps)
{
    std::set<int> classes;
    for (int step : steps)
        classes.insert((tonic + step) % 12);
    return classes;
}

// The check on beginWriting does not stop the function, as gtest's ASSERT macros cannot be used in
// one that returns a value.
std::string writeRule(ThinRule& rule, const char* elementName = "ThinRule")
{
    SimpleString text(nullptr, SimpleString::zeroed);
    XmlDocument doc(&text);
    XmlElement element;
    EXPECT_TRUE(doc.beginWriting(element));
    rule.serialize(element, true, elementName);
    doc.close();
    return text.text();
}

// Reads a rule from the first element of an XML text.
void readRule(ThinRule& rule, const std::string& xml)
{
    SimpleString text(xml.c_str(), SimpleString::zeroed);
    XmlDocument doc(&text);
    XmlElement top;
    // A failure here ends only this helper; the calling test continues with the rule as it was.
    ASSERT_TRUE(doc.load(top)) << xml;
    XmlElement element;
    ASSERT_TRUE(top.nextChild(element)) << xml;
    // The tests pass elements named T as well, so the name given here does not have to match when
    // reading.
    rule.serialize(element, false, "ThinRule");
}

TEST(ThinRuleConstruction, DefaultsAndEmpty)
{
    const ThinRule rule(true);
    EXPECT_EQ(rule.velocityChoice, 5);
    EXPECT_EQ(rule.pitchChoice, 28);
    EXPECT_EQ(rule.roundRobins, 1);
    EXPECT_EQ(rule.legato, 1);
    EXPECT_EQ(rule.velocityRange, 65);
    EXPECT_EQ(rule.releaseRoundRobins, 1);
    EXPECT_EQ(rule.layerFlags, 0xffffffffu);
    // C, E flat, F sharp and A of every octave, up to 126.
    ASSERT_EQ(rule.pitchSet.count(), 43);
    // Every third note from 0 to 126 makes 126 / 3 + 1 = 43 notes.
    EXPECT_EQ(pitchClassesOf(rule.pitchSet), (std::set<int>{0, 3, 6, 9}));
    EXPECT_EQ(notesOf(rule.pitchSet).back(), 126);
    for (int i = 0; i < rule.pitchSet.count(); ++i) {
        EXPECT_EQ(rule.pitchSet.itemAt(i)->velocity, 64);
        EXPECT_EQ(rule.pitchSet.itemAt(i)->octave, 0);
    }

    const ThinRule empty(false);
    EXPECT_EQ(empty.velocityChoice, 0);
    EXPECT_EQ(empty.pitchChoice, 0);
    EXPECT_EQ(empty.roundRobins, 0);
    EXPECT_EQ(empty.legato, 0);
    EXPECT_EQ(empty.velocityRange, 0);
    // Even the empty rule starts with one release round robin and all layer bits set, so these two
    // are not zero like the rest.
    EXPECT_EQ(empty.releaseRoundRobins, 1);
    EXPECT_EQ(empty.layerFlags, 0xffffffffu);
    EXPECT_EQ(empty.pitchSet.count(), 0);
}

TEST(ThinRulePitchSets, ScalesForChoices2To25)
{
    const std::vector<int> major = {0, 2, 4, 5, 7, 9, 11};
    const std::vector<int> minor = {0, 2, 3, 5, 7, 8, 10};
    ThinRule rule(false);
    for (int n = 2; n <= 25; ++n) {
        rule.set(0, n, 0, 0);
        // One scale per choice, a semitone lower each step; 14 is C minor.
        const int tonic = ((14 - n) % 12 + 12) % 12;
        // Choice 2 gives tonic 0 and choice 3 gives 11, down to 1 at choice 13; choice 14 starts
        // again at 0 with the minor scale. The extra 12 in the tonic is needed because % keeps the
        // sign of a negative number: choice 25 gives -11, which becomes 1.
        EXPECT_EQ(pitchClassesOf(rule.pitchSet), scaleOn(tonic, n <= 13 ? major : minor)) << n;
        const std::vector<int> notes = notesOf(rule.pitchSet);
        EXPECT_LE(notes.back(), 126) << n;
        EXPECT_GE(notes.front(), 0) << n;
        // Strictly rising notes also rule out duplicates.
        for (size_t i = 1; i < notes.size(); ++i)
            EXPECT_LT(notes[i - 1], notes[i]) << n;
    }
    rule.set(0, 2, 0, 0);
    // Ten full octaves give 70 white keys, and 120, 122, 124 and 125 make 74. Note 127 is white
    // too but is left out, as the scales stop at 126.
    EXPECT_EQ(rule.pitchSet.count(), 74);   // white keys 0..126
}

TEST(ThinRulePitchSets, IntervalSetsForChoices26Up)
{
    struct Case {
        int choice;
        std::set<int> classes;
        int count;
    };
    // The counts follow from where each class stops. For {0, 7} both classes have 11 notes, the
    // last being 127, so 22; for {1, 8} the next 8 would be 128, which leaves 21. Choice 38 gives
    // the same set as 26.
    const Case cases[] = {
        {26, {0, 2, 4, 6, 8, 10}, 64},
        {27, {1, 3, 5, 7, 9, 11}, 64},
        {28, {0, 3, 6, 9}, 43},
        {29, {1, 4, 7, 10}, 43},
        {30, {0, 4, 8}, 32},
        {31, {1, 5, 9}, 32},
        {32, {0, 5, 10}, 32},
        {33, {1, 6, 11}, 32},
        {34, {0, 7}, 22},
        {35, {1, 8}, 21},
        {36, {0}, 11},
        {37, {1}, 11},
        {38, {0, 2, 4, 6, 8, 10}, 64},
    };
    ThinRule rule(false);
    for (const Case& c : cases) {
        rule.set(0, c.choice, 0, 0);
        EXPECT_EQ(pitchClassesOf(rule.pitchSet), c.classes) << c.choice;
        EXPECT_EQ(rule.pitchSet.count(), c.count) << c.choice;
        EXPECT_LE(notesOf(rule.pitchSet).back(), 127) << c.choice;
    }
    rule.set(0, 36, 0, 0);
    EXPECT_EQ(notesOf(rule.pitchSet), (std::vector<int>{0, 12, 24, 36, 48, 60, 72, 84, 96, 108, 120}));
    rule.set(0, 27, 0, 0);
    EXPECT_EQ(notesOf(rule.pitchSet).back(), 127);
}

TEST(ThinRulePitchSets, ChoicesBelowTwoKeepTheSet)
{
    ThinRule rule(true);
    rule.set(1, 1, 2, 0);
    EXPECT_EQ(rule.pitchChoice, 1);
    EXPECT_EQ(rule.pitchSet.count(), 43);
    rule.set(1, 0, 2, 0);
    EXPECT_EQ(rule.pitchSet.count(), 43);
    // Written to the field directly, so that buildPitchSet is seen to leave the list alone when
    // called by itself.
    rule.pitchChoice = 0;
    rule.buildPitchSet();
    EXPECT_EQ(rule.pitchSet.count(), 43);
}

TEST(ThinRuleCompare, FieldsThatCount)
{
    ThinRule a(true);
    ThinRule b(true);
    // Release round robins and the note list take no part in the comparison, so the rules stay
    // equal although both differ.
    b.releaseRoundRobins = 4;
    b.pitchSet.clear();
    EXPECT_TRUE(a == b);
    // Each pass changes one field of a fresh rule, so a field missing from the comparison shows up
    // by its number.
    for (int field = 0; field < 6; ++field) {
        ThinRule c(true);
        switch (field) {
        case 0: c.velocityChoice = 1; break;
        case 1: c.pitchChoice = 36; break;
        case 2: c.roundRobins = 3; break;
        case 3: c.legato = 0; break;
        case 4: c.velocityRange = 10; break;
        case 5: c.setFlag(7, false); break;
        }
        EXPECT_FALSE(a == c) << field;
        EXPECT_TRUE(a != c) << field;
    }
}

TEST(ThinRuleCopy, CopiesEverythingAndSelfCopyIsHarmless)
{
    ThinRule source(false);
    source.set(2, 36, 3, 1);
    source.releaseRoundRobins = 7;
    source.velocityRange = 90;
    source.setFlag(3, false);
    ThinRule target(true);
    target = source;
    EXPECT_TRUE(target == source);
    // Checked on their own because operator== ignores both the release round robins and the notes.
    EXPECT_EQ(target.releaseRoundRobins, 7);
    EXPECT_EQ(notesOf(target.pitchSet), notesOf(source.pitchSet));

    ThinRule copy(source);
    EXPECT_EQ(notesOf(copy.pitchSet), notesOf(source.pitchSet));
    // A copy that cleared its list before reading the source would lose all 11 notes here.
    copy.copyFrom(copy);
    EXPECT_EQ(copy.pitchSet.count(), 11);
    EXPECT_EQ(copy.releaseRoundRobins, 7);
}

TEST(ThinRuleFlags, BitsWrapAt32)
{
    ThinRule rule(false);
    // The index is taken modulo 32, so 33 and 65 both mean bit 1 and -1 means bit 31. With those
    // two cleared, 0xffffffff becomes 0x7ffffffd.
    rule.setFlag(33, false);
    EXPECT_FALSE(rule.isLayerEnabled(1));
    EXPECT_FALSE(rule.isLayerEnabled(65));
    EXPECT_TRUE(rule.isLayerEnabled(0));
    rule.setFlag(-1, false);
    EXPECT_FALSE(rule.isLayerEnabled(31));
    EXPECT_EQ(rule.layerFlags, 0x7ffffffdu);
    rule.setFlag(1, true);
    EXPECT_TRUE(rule.isLayerEnabled(33));
}

TEST(ThinRuleZones, KeepsZoneByPitchSet)
{
    ThinRule rule(true);   // C, E flat, F sharp, A
    struct Case {
        int low, high;
        bool kept;
    };
    // A zone is kept when at least one note of its inclusive range is in the set: 61 to 63 passes
    // through 63, an E flat. 127 fails because the set ends at 126.
    const Case cases[] = {{60, 60, true}, {61, 62, false}, {61, 63, true},
                          {127, 127, false}, {0, 0, true}, {128, 200, false}};
    for (const Case& c : cases)
        EXPECT_EQ(rule.keepsZone(c.low, c.high), c.kept) << c.low << ".." << c.high;
    // Pitch choice 0 keeps every zone, even though the old notes are still in the list.
    rule.set(5, 0, 1, 1);
    EXPECT_TRUE(rule.keepsZone(61, 62));
}

TEST(ThinRuleCombining, FillUnsetAndCombineMinimum)
{
    ThinRule rule(false);
    rule.legato = 1;
    rule.roundRobins = 3;
    // Zero counts as unset for the velocity choice, pitch choice and round robins, so the stored 3
    // stays. Legato works the other way round: 1 gives way to the 0 passed in, and a 0 stays.
    rule.fillUnset(5, 28, 1, 0);
    EXPECT_EQ(rule.velocityChoice, 5);
    EXPECT_EQ(rule.pitchChoice, 28);
    EXPECT_EQ(rule.pitchSet.count(), 43);
    EXPECT_EQ(rule.roundRobins, 3);
    EXPECT_EQ(rule.legato, 0);
    rule.fillUnset(2, 36, 2, 1);   // nothing is unset any more
    EXPECT_EQ(rule.velocityChoice, 5);
    EXPECT_EQ(rule.pitchChoice, 28);
    EXPECT_EQ(rule.legato, 0);

    ThinRule a(false);
    a.set(5, 28, 1, 1);
    ThinRule b(false);
    b.set(0, 36, 2, 0);
    // Each value becomes the smaller of the two: velocity min(5, 0) = 0, pitch min(28, 36) = 28,
    // round robins min(1, 2) = 1.
    a.combineMinimum(b);
    EXPECT_EQ(a.velocityChoice, 0);
    EXPECT_EQ(a.pitchChoice, 28);
    EXPECT_EQ(a.roundRobins, 1);
    EXPECT_EQ(a.pitchSet.count(), 43);

    // The other's smaller choice rebuilds the set.
    b.combineMinimum(a);
    EXPECT_EQ(b.pitchChoice, 28);
    EXPECT_EQ(b.pitchSet.count(), 43);
    ThinRule all(false);
    // The minimum drops the pitch choice to 0, and as choices below 2 build nothing, the 43 notes
    // remain.
    b.combineMinimum(all);
    EXPECT_EQ(b.pitchChoice, 0);
    EXPECT_EQ(b.pitchSet.count(), 43);
}

TEST(ThinRuleXml, WritesTheStoredKeysInOrder)
{
    ThinRule rule(true);
    rule.set(5, 28, 2, 1);
    rule.releaseRoundRobins = 3;
    const std::string xml = writeRule(rule);
    // Searching backward from position 0 can match only at the start, so this tests the prefix,
    // double spaces included. The round robin count is stored with 100 added: 2 becomes 102.
    EXPECT_EQ(xml.rfind("<ThinRule  ThinP=\"28\"  ThinV=\"5\"  ThinRR=\"102\"  ThinRelRR=\"3\"  "
                        "ThinL=\"1\"  ThinVelRange=\"65\" >",
                        0),
              0u)
        << xml;

    TiXmlDocument parsed;
    parsed.Parse(xml.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    ASSERT_FALSE(parsed.Error()) << xml;
    const TiXmlElement* root = parsed.RootElement();
    ASSERT_NE(root, nullptr);
    int pv = 0;
    for (const TiXmlElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement()) {
        EXPECT_STREQ(child->Value(), "PV");
        EXPECT_STREQ(child->Attribute("V"), "64");
        ++pv;
    }
    EXPECT_EQ(pv, 43);

    ThinRule back(false);
    readRule(back, xml);
    EXPECT_TRUE(back == rule);
    // Equality already covers the round robins; the release count and the notes need checks of
    // their own.
    EXPECT_EQ(back.roundRobins, 2);
    EXPECT_EQ(back.releaseRoundRobins, 3);
    EXPECT_EQ(notesOf(back.pitchSet), notesOf(rule.pitchSet));

    // An empty note list writes no PV elements, and the end tag carries the name that was passed
    // in.
    ThinRule none(false);
    const std::string plain = writeRule(none, "Thin2");
    EXPECT_EQ(plain.find("<PV"), std::string::npos);
    EXPECT_NE(plain.find("</Thin2>"), std::string::npos);
}

TEST(ThinRuleXml, RoundRobinEncodings)
{
    struct Case {
        const char* stored;
        int rounds;
    };
    // Values from 100 up store the count plus 100. Smaller ones use an older scheme, 5 minus the
    // value, so 3 reads as 2 and 1 as 4, while 0 stays 0.
    const Case cases[] = {{"0", 0}, {"3", 2}, {"1", 4}, {"4", 1}, {"100", 0}, {"101", 1}, {"105", 5}};
    for (const Case& c : cases) {
        // The rule starts with one round robin, so a 0 afterwards must have come from the read.
        ThinRule rule(true);
        readRule(rule, std::string("<T ThinRR=\"") + c.stored + "\"/>");
        EXPECT_EQ(rule.roundRobins, c.rounds) << c.stored;
    }
}

TEST(ThinRuleXml, MissingAttributesReadAsDefaults)
{
    ThinRule rule(true);
    rule.releaseRoundRobins = 5;
    readRule(rule, "<T/>");
    EXPECT_EQ(rule.roundRobins, 0);
    EXPECT_EQ(rule.velocityChoice, 0);
    EXPECT_EQ(rule.pitchChoice, 0);
    EXPECT_EQ(rule.legato, 0);
    // A missing velocity range reads as 64, not the 65 a default rule is constructed with.
    EXPECT_EQ(rule.velocityRange, 64);
    EXPECT_EQ(rule.releaseRoundRobins, 1);
    EXPECT_EQ(rule.pitchSet.count(), 0);
}

TEST(ThinRuleXml, StoredNotesReplaceTheBuiltSet)
{
    ThinRule rule(false);
    // Choice 28 would build 43 notes, but the stored PV elements replace them. The X element is
    // skipped, and a PV without P or V still counts, with -1 for what is absent.
    readRule(rule, "<T ThinP=\"28\"><PV P=\"61\" V=\"64\"/><X P=\"1\"/><PV V=\"9\"/><PV P=\"70\"/></T>");
    ASSERT_EQ(rule.pitchSet.count(), 3);
    EXPECT_EQ(rule.pitchSet.itemAt(0)->note, 61);
    EXPECT_EQ(rule.pitchSet.itemAt(1)->note, -1);
    EXPECT_EQ(rule.pitchSet.itemAt(1)->velocity, 9);
    EXPECT_EQ(rule.pitchSet.itemAt(2)->velocity, -1);
    EXPECT_TRUE(rule.keepsZone(61, 61));
    // Note 60 belongs to the set that choice 28 builds, so its refusal shows that the stored notes
    // are the ones in use.
    EXPECT_FALSE(rule.keepsZone(60, 60));
}

TEST(ThinRuleXml, BuiltChoiceWithoutStoredNotesKeepsItsSet)
{
    // An element that stores no notes must not leave a pitch-thinned sound
    // without keys.
    ThinRule rule(false);
    readRule(rule, "<T ThinP=\"28\" ThinV=\"5\"/>");
    EXPECT_EQ(rule.pitchSet.count(), 43);
    EXPECT_TRUE(rule.keepsZone(60, 60));

    // The stored-set choice has nothing to build from: its set is what was stored.
    ThinRule stored(true);
    // Reading empties the list first, so the 43 constructed notes go as well, unlike a call of set
    // with choice 1, which keeps them.
    readRule(stored, "<T ThinP=\"1\"/>");
    EXPECT_EQ(stored.pitchSet.count(), 0);
}

TEST(ThinRuleXml, FileParsesWithXmllint)
{
    const std::string path = brastel::test::makeTempDir("thin") + "/rule.xml";
    ThinRule rule(true);
    {
        XmlDocument doc;
        // With a path set, the document goes to a file instead of a string.
        doc.path.assign(path.c_str());
        XmlElement element;
        ASSERT_TRUE(doc.beginWriting(element));
        rule.serialize(element, true, "ThinRule");
        ASSERT_TRUE(doc.close());
    }
    // Where the tool is not installed only this check is skipped; the round trip below still runs.
    if (brastel::test::haveTool("xmllint")) {
        std::string output;
        EXPECT_EQ(brastel::test::runCommand("xmllint --noout --nonet '" + path + "' 2>&1", &output), 0)
            << output;
    }
    XmlDocument doc;
    doc.path.assign(path.c_str());
    XmlElement top;
    ASSERT_TRUE(doc.load(top));
    XmlElement element;
    ASSERT_TRUE(top.nextChild(element));
    ThinRule back(false);
    back.serialize(element, false, "ThinRule");
    EXPECT_TRUE(back == rule);
    EXPECT_EQ(notesOf(back.pitchSet), notesOf(rule.pitchSet));
}

TEST(NoteLists, CapacityRangeQueryAndCopies)
{
    NoteList list;
    EXPECT_FALSE(list.containsInRange(0, 127, 0, 127));
    // The last five additions find the list full and are dropped without an error.
    for (int i = 0; i < NoteList::kCapacity + 5; ++i)
        list.addNote(i % 128, i % 100, 0);
    EXPECT_EQ(list.count(), NoteList::kCapacity);
    EXPECT_EQ(list.itemAt(NoteList::kCapacity), nullptr);
    EXPECT_EQ(list.itemAt(-1), nullptr);

    NoteList small;
    small.addNote(60, 100, 0);
    EXPECT_TRUE(small.containsInRange(60, 60, 100, 100));
    // Note and velocity must both lie inside their inclusive ranges: the note matches here, but
    // 100 is above 99.
    EXPECT_FALSE(small.containsInRange(60, 60, 0, 99));
    EXPECT_FALSE(small.containsInRange(61, 70, 0, 127));

    NoteList copy(list);
    EXPECT_EQ(copy.count(), NoteList::kCapacity);
    EXPECT_EQ(copy.itemAt(200)->note, list.itemAt(200)->note);
    // The copy holds its own items, so changing one list does not affect the other.
    EXPECT_NE(copy.itemAt(0), list.itemAt(0));
    copy = small;
    EXPECT_EQ(copy.count(), 1);

    SmallNoteList held;
    for (int i = 0; i < 20; ++i)
        held.addNote(i, 1, 0);
    EXPECT_EQ(held.count(), SmallNoteList::kCapacity);
}

TEST(NoteLists, ReadingManyStoredNotesStopsAtCapacity)
{
    std::string xml = "<T ThinP=\"1\">";
    // More elements than the list can hold, with notes folded into 0 to 127. The surplus must be
    // ignored, not written past the end.
    for (int i = 0; i < 400; ++i)
        xml += "<PV P=\"" + std::to_string(i % 128) + "\" V=\"64\"/>";
    xml += "</T>";
    ThinRule rule(false);
    readRule(rule, xml);
    EXPECT_EQ(rule.pitchSet.count(), NoteList::kCapacity);
}

} // namespace

TEST(ThinRuleXml, NegativeRoundRobinCountsReadAsAll)
{
    // No file stores a negative count; the old encoding's 5 - v would overflow at the bottom of the range.
    for (const char* stored : {"-1", "-2147483647", "-2147483648"}) {
        ThinRule rule(true);
        readRule(rule, std::string("<T ThinRR=\"") + stored + "\"/>");
        EXPECT_EQ(rule.roundRobins, 0) << stored;
    }
}
