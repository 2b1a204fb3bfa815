// The "InputMapper" element of a multi: a hand-written element read and
// written back (compared by xmllint's canonical form), the load rules for
// zones, sequences and learns, and damaged attributes.
#include "MapperTestEngine.h"
#include "TestSupport.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

namespace {

using B = InputMapperBehavior;

std::string hexFloat(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

// The leading blank lets calls be chained straight after a tag name. The value is not escaped, so
// callers must pass text that is already valid inside quotes.
std::string attribute(const std::string& key, const std::string& value)
{
    return " " + key + "=\"" + value + "\"";
}

// The position in this array is the place number k that behaviourElement passes to its callback: 9
// is noac, 10 and 11 are nxt and prev, 14 is MIDIch, and 16 to 23 are p0 to p7. Reordering the
// keys would silently shift the values in each hand-written element.
const char* const kBehaviourKeys[25] = {"trig", "moof", "ccof", "pcof", "noof", "stlv", "moac", "ccac", "pcac",
                                        "noac", "nxt",  "prev", "nodm", "pcdm", "MIDIch", "sh", "p0", "p1",
                                        "p2",   "p3",   "p4",   "p5",   "p6",   "p7",   "ooend"};

// A behaviour element with value(k) for each of its places.
template <typename F>
std::string behaviourElement(const char* name, F value)
{
    std::string text = std::string("<") + name;
    for (int k = 0; k < 25; ++k)
        text += attribute(kBehaviourKeys[k], hexFloat(value(k)));
    return text + "></" + name + ">";
}

// Parses a document and stands `element` on its first element.
struct ParsedMapper {
    // doc is given the address of text, so text must stay declared before doc: members are
    // constructed in declaration order, whatever the initialiser list says. If the load fails, &&
    // skips nextChild and ok stays false, so tests assert ok before they use element.
    explicit ParsedMapper(const std::string& source) : text(source.c_str()), doc(&text)
    {
        ok = doc.load(top) && top.nextChild(element);
    }
    SimpleString text;
    XmlDocument doc;
    XmlElement top, element;
    bool ok = false;
};

// Runs the mapper's serialize in its writing direction (1; reading is 0) and takes the text once
// the document is closed. The checks are EXPECT because ASSERT needs a function returning void.
std::string written(InputMapper& mapper)
{
    SimpleString out;
    XmlDocument doc(&out);
    XmlElement w;
    EXPECT_TRUE(doc.beginWriting(w));
    mapper.serialize(w, 1);
    EXPECT_TRUE(doc.close());
    return out.text();
}

// xmllint's canonical form of the element, with the blanks between tags
// dropped first (the writer's layout puts a line feed into empty elements).
std::string canonical(const std::string& xml)
{
    // Canonical form sorts attributes and expands empty elements into tag pairs, so two texts that
    // differ just in those ways compare equal. The order of child elements still counts.
    const std::string dir = brastel::test::makeTempDir("c14n");
    EXPECT_TRUE(brastel::test::writeFileBytes(dir + "/in.xml", std::regex_replace(xml, std::regex(">\\s+<"), "><")));
    std::string out;
    EXPECT_EQ(brastel::test::runCommand("xmllint --noblanks --c14n " + dir + "/in.xml", &out), 0);
    return out;
}

// The element as the multi stores it, typed from the element's description.
std::string handWrittenMapper()
{
    // Choice parameters are stored in steps of 0.02, so mapMode 0.06 is choice 3, advSplit 0.02 is
    // 1 and cc 0.14 is 7.
    std::string text = "<InputMapper";
    text += attribute("liveOnOff_v2", hexFloat(0.0f)) + attribute("liveDualOnOff_v2", hexFloat(0.0f));
    text += attribute("stackOnOff_v2", hexFloat(0.0f)) + attribute("mapMode", hexFloat(0.06f));
    text += attribute("advSplit", hexFloat(0.02f)) + attribute("cc", hexFloat(0.14f));
    text += attribute("stackLabel", hexFloat(0.5f)) + attribute("stackChan", hexFloat(0.08f));
    // Leaves out the AM values that are 0, because the round trip expects the writer to omit them
    // too. The -2 covers a negative value.
    text += attribute("AM0", "1") + attribute("AM3", "7") + attribute("AM31", "-2");
    text += ">";
    text += "<StackRamps SnapshotNum=\"0\" Name=\"Bass &amp; Pad\">";
    // Parts 0 and 1 overlap from 60 to 70, and both ramps there are 10, the width of the overlap.
    // The zones already fit each other, so publishing leaves their numbers as they are.
    text += "<SplitPart Part=\"0\" Bar=\"0\" Left=\"0\" LeftRamp=\"0\" Right=\"70\" RightRamp=\"10\"></SplitPart>";
    text += "<SplitPart Part=\"1\" Bar=\"0\" Left=\"60\" LeftRamp=\"10\" Right=\"128\" RightRamp=\"0\"></SplitPart>";
    text += "<SplitPart Part=\"5\" Bar=\"1\" Left=\"20\" LeftRamp=\"3\" Right=\"90\" RightRamp=\"4\"></SplitPart>";
    text += "</StackRamps>";
    // The && terms bind before the ?:, so the odd places 17 to 23 (p1, p3, p5, p7) are 1 and moac
    // holds choice 1. nxt and prev stay 0 in all three behaviours: they are not taken from the
    // file, so another value would not survive the round trip.
    text += behaviourElement("Simple", [](int k) { return k >= 16 && k < 24 && k % 2 ? 1.0f : (k == 6 ? 0.02f : 0.0f); });
    // Sets noac to choice 1, MIDIch to 0.04 (choice 2, checked later through kChannel), and ccof,
    // pcof, noof and p0 to 1.
    text += behaviourElement("DualLeft", [](int k) {
        return k == 9 ? 0.02f : (k == 2 || k == 3 || k == 4 || k == 16 ? 1.0f : (k == 14 ? 0.04f : 0.0f));
    });
    text += behaviourElement("DualRight", [](int k) { return k == 5 ? 1.0f : (k == 20 || k == 23 ? 1.0f : 0.0f); });
    // The attribute number is the part and its value the slot. Here part 1 gets slot 6; in
    // LiveSeq1, which swaps the pairs 4-5 and 6-7, part 4 gets slot 6.
    text += "<LiveSeq0 pa0=\"7\" pa1=\"6\" pa2=\"5\" pa3=\"4\" pa4=\"3\" pa5=\"2\" pa6=\"1\" pa7=\"0\"></LiveSeq0>";
    text += "<LiveSeq1 pa0=\"0\" pa1=\"1\" pa2=\"2\" pa3=\"3\" pa4=\"6\" pa5=\"7\" pa6=\"4\" pa7=\"5\"></LiveSeq1>";
    return text + "</InputMapper>";
}

TEST(InputMapperXml, AHandWrittenElementReadsAndWritesBackTheSame)
{
    if (!brastel::test::haveTool("xmllint"))
        GTEST_SKIP() << "xmllint missing";
    MapperTestEngine engine;
    InputMapper& mapper = *engine.mapper;
    const std::string source = handWrittenMapper();
    ParsedMapper parsed(source);
    ASSERT_TRUE(parsed.ok);
    // Must come before the read: without the full-load state, zones, sequences and parameters in
    // the element are passed over.
    engine.beginFullLoad();
    mapper.serialize(parsed.element, 0);

    EXPECT_EQ(mapper.getMapMode(), 3);
    EXPECT_EQ(mapper.getStackSplit(), 1);
    EXPECT_EQ(mapper.getStackController(), 7);
    EXPECT_EQ(mapper.getAmValue(3), 7);
    EXPECT_EQ(mapper.getAmValue(1), 0);
    // StackZone lists bar, left, right, left ramp, right ramp, which is not the attribute order:
    // Left 20, LeftRamp 3, Right 90, RightRamp 4 becomes {1, 20, 90, 3, 4}.
    EXPECT_EQ(mapper.getZone(5), (StackZone{1, 20, 90, 3, 4}));
    EXPECT_EQ(mapper.publishedZone(1), (StackZone{0, 60, 128, 10, 0}));
    // A part without a SplitPart has bar -1, the mark of an unused zone.
    EXPECT_EQ(mapper.getZone(2).bar, -1);
    EXPECT_STREQ(mapper.zoneSet().name.text(), "Bass & Pad");
    EXPECT_EQ(mapper.liveSlotOfPart(0, 1), 6);
    EXPECT_EQ(mapper.liveSlotOfPart(1, 4), 6);
    EXPECT_EQ(mapper.behaviour(1)->choice(B::kChannel), 2);
    EXPECT_EQ(mapper.behaviour(2)->slotValue(7), 1.0f);

    const std::string back = written(mapper);
    EXPECT_EQ(canonical(back), canonical(source)) << back;
}

TEST(InputMapperXml, AnEmptyZoneSetIsNotWrittenAndDefaultsComeBack)
{
    MapperTestEngine engine;
    const std::string text = written(*engine.mapper);
    EXPECT_EQ(text.find("StackRamps"), std::string::npos);
    EXPECT_NE(text.find("AM31=\"1\""), std::string::npos);
    EXPECT_NE(text.find("<LiveSeq1 "), std::string::npos);

    MapperTestEngine other;
    // Reverses the sequence and adds a zone so that the target differs from the defaults
    // beforehand. Otherwise the checks after the read would pass even if nothing had been loaded.
    for (int p = 0; p < 8; ++p)
        other.mapper->setLiveSlotOfPart(0, p, 7 - p);
    other.mapper->setZone(3, {0, 10, 20, 0, 0});
    ParsedMapper parsed(text);
    ASSERT_TRUE(parsed.ok);
    other.beginFullLoad();
    other.mapper->readXml(parsed.element);
    for (int p = 0; p < 8; ++p) {
        EXPECT_EQ(other.mapper->liveSlotOfPart(0, p), p);
        EXPECT_EQ(other.mapper->getZone(p), StackZone());
        EXPECT_EQ(other.mapper->publishedZone(p), StackZone());
    }
    EXPECT_EQ(other.mapper->getMapMode(), 1);
    EXPECT_EQ(other.mapper->getAmValue(31), 1);
}

TEST(InputMapperXml, ZoneSetsWithoutSnapshotZeroAreIgnored)
{
    struct Case {
        const char* stackRamps;
        bool taken;
    };
    const Case cases[] = {
        {"<StackRamps Name=\"x\"><SplitPart Part=\"2\" Bar=\"0\" Left=\"5\" Right=\"9\"/></StackRamps>", false},
        {"<StackRamps SnapshotNum=\"-1\"><SplitPart Part=\"2\" Bar=\"0\" Left=\"5\" Right=\"9\"/></StackRamps>", false},
        {"<StackRamps SnapshotNum=\"1\"><SplitPart Part=\"2\" Bar=\"0\" Left=\"5\" Right=\"9\"/></StackRamps>", false},
        {"<StackRamps SnapshotNum=\"0\"><SplitPart Part=\"2\" Bar=\"0\" Left=\"5\" Right=\"9\"/></StackRamps>", true},
    };
    for (const Case& c : cases) {
        MapperTestEngine engine;
        engine.mapper->setZone(4, {0, 1, 2, 0, 0});
        ParsedMapper parsed(std::string("<InputMapper>") + c.stackRamps + "</InputMapper>");
        ASSERT_TRUE(parsed.ok);
        engine.beginFullLoad();
        engine.mapper->readXml(parsed.element);
        // A full load starts from no zones either way.
        EXPECT_EQ(engine.mapper->getZone(4).bar, -1) << c.stackRamps;
        EXPECT_EQ(engine.mapper->getZone(2), c.taken ? (StackZone{0, 5, 9, 0, 0}) : StackZone()) << c.stackRamps;
        // A set that is taken but has no Name is called Unnamed. The first refused case does carry
        // a name, which shows that nothing of a refused set is kept.
        EXPECT_STREQ(engine.mapper->zoneSet().name.text(), c.taken ? "Unnamed" : "") << c.stackRamps;
    }
}

TEST(InputMapperXml, ZonesSequencesAndParametersAreReadOnAFullLoadOnly)
{
    MapperTestEngine engine;
    InputMapper& mapper = *engine.mapper;
    mapper.setZone(4, {0, 1, 2, 0, 0});
    mapper.setLiveSlotOfPart(1, 2, 5);
    ParsedMapper parsed("<InputMapper mapMode=\"" + hexFloat(0.04f) + "\" AM2=\"9\">"
                        "<StackRamps SnapshotNum=\"0\"><SplitPart Part=\"2\" Bar=\"0\"/></StackRamps>"
                        "<LiveSeq1 pa2=\"1\"/><Simple p0=\"" + hexFloat(0.0f) + "\"/></InputMapper>");
    ASSERT_TRUE(parsed.ok);
    // Both passes read the same parsed element, so the load flags alone explain the different
    // results.
    engine.setLoadFlags(kLoadMidiLearns);  // a load of learns alone
    mapper.readXml(parsed.element);
    EXPECT_EQ(mapper.getZone(4), (StackZone{0, 1, 2, 0, 0}));
    EXPECT_EQ(mapper.getZone(2).bar, -1);
    EXPECT_EQ(mapper.liveSlotOfPart(1, 2), 5);
    EXPECT_EQ(mapper.getMapMode(), 1);
    EXPECT_EQ(mapper.getAmValue(2), 9);  // the AM values are read by every load
    EXPECT_EQ(mapper.getAmValue(0), 0);

    engine.beginFullLoad();
    mapper.readXml(parsed.element);
    EXPECT_EQ(mapper.getZone(4).bar, -1);
    // Missing edges default to the whole axis, 0 to 128, and missing ramps to 0.
    EXPECT_EQ(mapper.getZone(2), (StackZone{0, 0, 128, 0, 0}));
    EXPECT_EQ(mapper.liveSlotOfPart(1, 2), 1);
    // pa3 is absent from the element, so part 3 has the slot of its own number.
    EXPECT_EQ(mapper.liveSlotOfPart(1, 3), 3);
    EXPECT_EQ(mapper.getMapMode(), 2);
}

TEST(InputMapperXml, NoteModeOneClearsTheToggleOfItsNoteLearnsAndTheSetsAreEmptied)
{
    MapperTestEngine engine;
    InputMapper& mapper = *engine.mapper;
    // Learns on DualLeft's slot 1 (note and controller) and Simple's slot 1 (note).
    const int dualLeftSlot = MapperTestEngine::slotIndex(1, 1);
    const int simpleSlot = MapperTestEngine::slotIndex(0, 1);
    // The sixth argument is the toggled flag. All three learns start at 1, so a 0 after the load
    // shows that the read cleared it.
    MidiLearn* note = engine.learns.addLearn(dualLeftSlot, kLearnKindNote, 60, 0, 0, 1, 0, 0, nullptr, 0, 0);
    MidiLearn* controller = engine.learns.addLearn(dualLeftSlot, kLearnKindController, 20, 0, 0, 1, 0, 0, nullptr, 0, 0);
    MidiLearn* simple = engine.learns.addLearn(simpleSlot, kLearnKindNote, 61, 0, 0, 1, 0, 0, nullptr, 0, 0);
    ASSERT_TRUE(note && controller && simple);
    // Mouse mode 1 makes the click enter the selection set. The set must hold a slot before the
    // load, or the final check for an empty set would prove nothing.
    engine.setChoice(MapperTestEngine::behaviourIndex(0, B::kMouseMode), 1);
    engine.trigger(InputMapper::kSourceMouse, 0, 3, 1.0f);
    ASSERT_EQ(mapper.slotSet(0).count(), 1);

    // 0.02 is note choice 1 and 0.06 is choice 3. Reading clears the flag for choice 1 and leaves
    // it for 3, although setLearnsToggled called directly with 3 clears it for notes.
    ParsedMapper parsed("<InputMapper><DualLeft noac=\"" + hexFloat(0.02f) + "\"/><Simple noac=\"" + hexFloat(0.06f)
                        + "\"/></InputMapper>");
    ASSERT_TRUE(parsed.ok);
    engine.beginFullLoad();
    mapper.readXml(parsed.element);
    EXPECT_EQ(note->toggled, 0);
    EXPECT_EQ(controller->toggled, 1);
    EXPECT_EQ(simple->toggled, 1);
    EXPECT_EQ(mapper.slotSet(0).count(), 0);
}

TEST(InputMapperXml, BehaviourChoicesSetTheToggledFlagOfTheTriggerLearnsOfTheirKind)
{
    struct Case {
        int choice;
        int kind;
        int toggled;
    };
    // Latch toggles every kind, Touch all but notes, Switch and Single Sound none.
    const Case cases[] = {{0, kLearnKindNote, 1},       {1, kLearnKindNote, 0},       {2, kLearnKindNote, 0},
                          {3, kLearnKindNote, 0},       {0, kLearnKindController, 1}, {1, kLearnKindController, 1},
                          {2, kLearnKindController, 0}, {3, kLearnKindProgram, 0},    {1, kLearnKindProgram, 1}};
    for (const Case& c : cases) {
        MapperTestEngine engine;
        const int first = MapperTestEngine::slotIndex(0, 0);
        // Starts each learn at the opposite of the expected flag, so bound passes only if it was
        // changed, while other and outside pass only if they were left alone.
        MidiLearn* bound = engine.learns.addLearn(first + 2, c.kind, 30, 0, 0, 1 - c.toggled, 0, 0, nullptr, 0, 0);
        MidiLearn* other = engine.learns.addLearn(first + 2, c.kind == kLearnKindNote ? kLearnKindController
                                                                                      : kLearnKindNote,
                                                  31, 0, 0, 1 - c.toggled, 0, 0, nullptr, 0, 0);
        // The run covers first to first + 7, so first + 8 is the nearest parameter beyond it and
        // catches an off-by-one.
        MidiLearn* outside = engine.learns.addLearn(first + 8, c.kind, 32, 0, 0, 1 - c.toggled, 0, 0, nullptr, 0, 0);
        ASSERT_TRUE(bound && other && outside);
        engine.mapper->setLearnsToggled(first, 8, c.choice, c.kind);
        EXPECT_EQ(bound->toggled, c.toggled) << c.choice << " " << c.kind;
        EXPECT_EQ(other->toggled, 1 - c.toggled) << "another kind is left alone";
        EXPECT_EQ(outside->toggled, 1 - c.toggled) << "a learn past the run is left alone";
    }
}

TEST(InputMapperXml, FittingToANeighbourWithAnUnclampedRampKeepsTheZoneOnTheAxis)
{
    MapperTestEngine engine;
    // Left 56 plus LeftRamp 8128 is 8184, far beyond the end at 128. Part 0 gives no Right and so
    // starts out as wide as the axis.
    ParsedMapper parsed("<InputMapper><StackRamps SnapshotNum=\"0\"><SplitPart Part=\"0\" Bar=\"0\" Left=\"0\"/>"
                        "<SplitPart Part=\"5\" Bar=\"0\" Left=\"56\" LeftRamp=\"8128\" RightRamp=\"1\"/>"
                        "</StackRamps></InputMapper>");
    ASSERT_TRUE(parsed.ok);
    engine.beginFullLoad();
    engine.mapper->readXml(parsed.element);
    // The first zone is fitted to the other one's ramp, which reaches past the axis until
    // it is clamped: its right edge stays at the end of the axis, its fade as long as it can be.
    const StackZone expected0{0, 0, 128, 0, 127};
    // A ramp can be at most the zone's width less one: 128 - 0 - 1 = 127 here, and 128 - 56 - 1 =
    // 71 for part 5. That left ramp uses up the room, so part 5's RightRamp of 1 becomes 0.
    const StackZone expected5{0, 56, 128, 71, 0};
    EXPECT_EQ(engine.mapper->publishedZone(0), expected0);
    EXPECT_EQ(engine.mapper->publishedZone(5), expected5);
}

TEST(InputMapperXml, DamagedAttributesAreBoundedOrIgnored)
{
    struct Case {
        const char* splitPart;
        int part;
        StackZone zone;
    };
    // Numbers are read up to the first character that does not fit: x and abc give 0, 1e9 gives 1.
    // Bar is held within -1 to 32767 and the edges within 0 to 128. Right is at least 1 and Left
    // is pulled below it, so 90 and 20 become 19 and 20. The left ramp is bounded first and the
    // right one gets what remains.
    const Case cases[] = {
        {"Part=\"9\" Bar=\"0\" Left=\"5\" Right=\"9\"", -1, {}},
        {"Part=\"-1\" Bar=\"0\" Left=\"5\" Right=\"9\"", -1, {}},
        {"Part=\"x\" Bar=\"0\" Left=\"5\" Right=\"9\"", 0, {0, 5, 9, 0, 0}},
        {"Part=\"3\" Bar=\"-7\" Left=\"5\" Right=\"9\"", 3, {-1, 5, 9, 0, 0}},
        {"Part=\"3\" Bar=\"99999999\" Left=\"5\" Right=\"9\"", 3, {32767, 5, 9, 0, 0}},
        {"Part=\"3\" Bar=\"0\" Left=\"-2147483648\" LeftRamp=\"2147483647\" Right=\"2147483647\" RightRamp=\"9\"", 3,
         {0, 0, 128, 127, 0}},
        {"Part=\"3\" Bar=\"0\" Left=\"abc\" Right=\"70\" LeftRamp=\"1e9\"", 3, {0, 0, 70, 1, 0}},
        {"Part=\"3\" Bar=\"0\" Left=\"90\" Right=\"20\"", 3, {0, 19, 20, 0, 0}},
        {"Part=\"3\" Bar=\"0\" Left=\"-40\" Right=\"0\" LeftRamp=\"500\"", 3, {0, 0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        MapperTestEngine engine;
        ParsedMapper parsed(std::string("<InputMapper><StackRamps SnapshotNum=\"0\"><SplitPart ") + c.splitPart
                            + "/></StackRamps></InputMapper>");
        ASSERT_TRUE(parsed.ok);
        engine.beginFullLoad();
        engine.mapper->readXml(parsed.element);
        for (int p = 0; p < 8; ++p) {
            // A case with part -1 matches no p, so all eight zones must be unused. With a single
            // zone there is no neighbour to fit to, hence the published zone equals the stored
            // one.
            const StackZone expected = p == c.part ? c.zone : StackZone();
            EXPECT_EQ(engine.mapper->getZone(p), expected) << c.splitPart << " part " << p;
            EXPECT_EQ(engine.mapper->publishedZone(p), expected) << c.splitPart << " part " << p;
        }
    }

    // Parameters that are no floats read as 0 (mapMode off); sequences out of range are bounded.
    MapperTestEngine engine;
    // 7fc00000 is a NaN and 7f800000 is infinity: well-formed hex, yet not usable as values. zz is
    // not hex at all.
    ParsedMapper parsed("<InputMapper mapMode=\"zz\" cc=\"7fc00000\" advSplit=\"7f800000\">"
                        "<LiveSeq0 pa0=\"99\" pa1=\"-4\" pa2=\"q\"/></InputMapper>");
    ASSERT_TRUE(parsed.ok);
    engine.beginFullLoad();
    engine.mapper->readXml(parsed.element);
    EXPECT_EQ(engine.mapper->getMapMode(), 0);
    EXPECT_EQ(engine.mapper->getStackController(), 0);
    EXPECT_EQ(engine.mapper->getStackSplit(), 0);
    // 99 is cut to the last slot, 7, and -4 is raised to 0. The unreadable q counts as 0, while
    // the absent pa3 leaves part 3 on slot 3.
    EXPECT_EQ(engine.mapper->liveSlotOfPart(0, 0), 7);
    EXPECT_EQ(engine.mapper->liveSlotOfPart(0, 1), 0);
    EXPECT_EQ(engine.mapper->liveSlotOfPart(0, 2), 0);
    EXPECT_EQ(engine.mapper->liveSlotOfPart(0, 3), 3);
}

TEST(InputMapperXml, StepParametersAreNotTakenFromTheFile)
{
    MapperTestEngine engine;
    const int next = MapperTestEngine::behaviourIndex(0, B::kStepNext);
    // The qualified name calls RhEngine's own version, bypassing any override. The 0.25 differs
    // from both the default 0 and the file's 0.9, so the check can tell which of them won.
    engine.RhEngine::setParameter(next, 0, 0, 0.25f);
    ParsedMapper parsed("<InputMapper><Simple nxt=\"" + hexFloat(0.9f) + "\" prev=\"" + hexFloat(0.9f)
                        + "\" sh=\"" + hexFloat(0.9f) + "\"/></InputMapper>");
    ASSERT_TRUE(parsed.ok);
    engine.beginFullLoad();
    engine.mapper->readXml(parsed.element);
    EXPECT_EQ(engine.getParameter(next), 0.25f);
    // prev sits directly after nxt, hence next + 1. The sh check below shows that the same Simple
    // element was really read.
    EXPECT_EQ(engine.getParameter(next + 1), 0.0f);
    EXPECT_EQ(engine.getParameter(MapperTestEngine::behaviourIndex(0, B::kShortcutDisplay)), 0.9f);
    // The step parameters are still written with their current value; just the reading side skips
    // them.
    EXPECT_NE(written(*engine.mapper).find("nxt=\"" + hexFloat(0.25f) + "\""), std::string::npos);
}

} // namespace
