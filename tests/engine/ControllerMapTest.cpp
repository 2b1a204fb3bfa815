/*
 * Checks how a map of eleven entries decides which modulation output hears which MIDI message, and
 * how those outputs take their values. An entry pairs a message kind with a number, and the entry
 * index is also the output index, so one table of defaults serves both groups of tests. The map
 * tests go through a preference store shared by the whole process, so each test that depends on
 * stored values releases it and initializes it on a file in a temporary directory. Python programs
 * serve as the outside reference, for the preference XML as well as for the expected controller
 * values.
 */
#include "ControllerSources.h"
#include "MidiLearn.h"
#include "ModControllerMap.h"
#include "ModSourceTable.h"
#include "PartEngineUnderTest.h"
#include "PreferenceStore.h"
#include "SimpleString.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::systemPython;
using brastel::test::writeFileBytes;

namespace {

// MIDI status bytes with the channel bits at zero: 0xB0 control change, 0xD0 channel pressure,
// 0xE0 pitch bend. The tests compare them as whole values, with no channel masked off.
constexpr int kCC = 176;
constexpr int kPressure = 208;
constexpr int kBend = 224;

// A fresh shared preference store in its own file, released again at the end.
class ScopedPreferences {
public:
    // With empty content no file is created, so the store starts on a path that does not exist
    // yet.
    explicit ScopedPreferences(const std::string& hint, const std::string& content = std::string())
    {
        path_ = makeTempDir(hint) + "/preferences.xml";
        if (!content.empty())
            writeFileBytes(path_, content);
        // The store is shared by the process, so one left by an earlier test has to go before this
        // path is set.
        PreferenceStore::releaseShared();
        SimpleString path(path_.c_str());
        PreferenceStore::initialize(&path);
    }
    ~ScopedPreferences() { PreferenceStore::releaseShared(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A preference file written by python's ElementTree with the given pairs in
// the scope "ModControllerMap".
std::string writePreferenceFile(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    // Names and values are pasted into single-quoted Python strings without escaping, so the pairs
    // must hold no quotes or backslashes.
    std::string script = "import sys, xml.etree.ElementTree as E\n"
                         "root = E.Element('QuillmontPreferences')\n"
                         "scope = E.SubElement(root, 'PROPERTIES_SCOPE', NAME='ModControllerMap')\n";
    for (const auto& p : pairs)
        script += "E.SubElement(scope, 'NVP', NAME='" + p.first + "', VALUE='" + p.second + "')\n";
    script += "E.ElementTree(root).write(sys.argv[1], encoding='ISO-8859-1', xml_declaration=True)\n";
    const std::string file = dir + "/preferences.xml";
    writeFileBytes(dir + "/write.py", script);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a string.
    EXPECT_EQ(runCommand(systemPython() + " '" + dir + "/write.py' '" + file + "'"), 0);
    return file;
}

std::string nameOf(const ModControllerMap& map, int entry)
{
    SimpleString text;
    map.getControllerName(entry, text);
    return text.text();
}

// Assigns an entry the way a learned message does. With save 1 the pair also goes to the
// preferences; with 0 just the map changes.
void bind(ModControllerMap& map, int entry, int kind, int number, int save)
{
    MidiLearn learn;
    learn.kind = kind;
    learn.number = number;
    map.setEntry(entry, &learn, save);
}

struct Expected {
    int kind;
    int value1;
    const char* label;
};

// Indexed by entry number. For pressure and bend value1 is 0 and plays no part in matching; for
// control changes it is the controller number.
const Expected kDefaults[ModControllerMap::kEntries] = {
    {kCC, 1, "Wheel"},   {kPressure, 0, "After"}, {kBend, 0, "Bender"}, {kCC, 2, "Breath"},
    {kCC, 4, "Foot"},    {kCC, 11, "Expres"},     {kCC, 64, "Sustain"}, {kCC, 66, "Sost"},
    {kCC, 67, "Soft"},   {kCC, 68, "Legato"},     {kCC, 69, "User CC"},
};

void expectDefaults(const ModControllerMap& map)
{
    for (int i = 0; i < ModControllerMap::kEntries; ++i) {
        EXPECT_EQ(map.entry(i).kind, kDefaults[i].kind) << i;
        EXPECT_EQ(map.entry(i).value1, kDefaults[i].value1) << i;
    }
}

} // namespace

TEST(ModControllerMap, StartsAtTheDefaultsWithTheirLabelsAndWritesNothing)
{
    ScopedPreferences prefs("ccmap-defaults");
    ModControllerMap map;
    expectDefaults(map);
    for (int i = 0; i < ModControllerMap::kEntries; ++i)
        EXPECT_STREQ(ModControllerMap::getLabel(i), kDefaults[i].label);
    EXPECT_STREQ(ModControllerMap::getLabel(11), "");
    EXPECT_STREQ(ModControllerMap::getLabel(-1), "");
    // Building a map and asking for labels must leave the store without any scope.
    EXPECT_EQ(PreferenceStore::scopeCount(), 0);
}

TEST(ModControllerMap, ResetToDefaultsTakesOneEntryOrAll)
{
    ScopedPreferences prefs("ccmap-reset");
    ModControllerMap map;
    // Gives every entry a number unlike its default, 90 for entry 0 up to 100 for entry 10, so a
    // reset shows up in exactly the entries it touched.
    for (int i = 0; i < ModControllerMap::kEntries; ++i)
        bind(map, i, kCC, 90 + i, 0);
    // 11 is one past the last entry and must not be taken for "all": entry 10 keeps its 100.
    map.resetToDefaults(11);
    EXPECT_EQ(map.entry(10).value1, 100);
    // Entry 4 returns to controller 4, while its neighbours keep 93 and 95.
    map.resetToDefaults(4);
    EXPECT_EQ(map.entry(4).value1, 4);
    EXPECT_EQ(map.entry(3).value1, 93);
    EXPECT_EQ(map.entry(5).value1, 95);
    // -1 is the value that resets the whole map.
    map.resetToDefaults(-1);
    expectDefaults(map);
    // Entries outside the map are ignored.
    bind(map, 11, kCC, 7, 1);
    bind(map, -1, kCC, 7, 1);
    expectDefaults(map);
    // The two calls outside the map asked for saving, so this also shows that they stored nothing.
    EXPECT_EQ(PreferenceStore::scopeCount(), 0);
}

TEST(ModControllerMap, SavedEntriesAreReadBackByAnOutsideXmlReader)
{
    ScopedPreferences prefs("ccmap-save");
    ModControllerMap map;
    bind(map, 4, kCC, 7, 1);         // saved
    bind(map, 5, kPressure, 0, 0);   // not saved
    bind(map, 0, kBend, 0, 0);
    // A null learn restores and stores the default even though the save argument is 0, unlike the
    // two calls before it.
    map.setEntry(0, nullptr, 0);     // back to the default, which is saved
    EXPECT_EQ(map.entry(4).value1, 7);
    EXPECT_EQ(map.entry(5).kind, kPressure);
    EXPECT_EQ(map.entry(0).kind, kCC);

    std::string out;
    ASSERT_EQ(runCommand(systemPython() +
                             " -c \"import sys,xml.etree.ElementTree as E\n"
                             "for s in E.parse(sys.argv[1]).getroot().iter('PROPERTIES_SCOPE'):\n"
                             "  print(s.get('NAME'), ' '.join(n.get('NAME') + '=' + n.get('VALUE') for n in s))\" '" +
                             prefs.path() + "'",
                         &out),
              0);
    // The pairs stand in the order they were saved, entry 4 before entry 0. Entry 5 is absent
    // because it was bound with save 0.
    EXPECT_EQ(out, "ModControllerMap kind_4=176 value1_4=7 kind_0=176 value1_0=1\n");

    // Another part's map reads them.
    ModControllerMap other;
    other.loadFromPreferences();
    EXPECT_EQ(other.entry(4).kind, kCC);
    EXPECT_EQ(other.entry(4).value1, 7);
    // The unsaved pressure binding stayed in the first map, so here entry 5 still has its default.
    EXPECT_EQ(other.entry(5).kind, kDefaults[5].kind);
}

TEST(ModControllerMap, LoadedPairsReplaceEntriesAndHalfPairsOrNonNumbersLeaveThemAlone)
{
    const std::string dir = makeTempDir("ccmap-load");
    const std::string file = writePreferenceFile(dir, {{"kind_3", "176"}, {"value1_3", "7"},   // full pair
                                                       {"kind_5", "208"},                       // half pair
                                                       {"value1_6", "12"},                      // other half
                                                       {"kind_7", "176"}, {"value1_7", "x9"},   // no number
                                                       {"kind_8", "+224"}, {"value1_8", "00"},  // other form
                                                       {"kind_12", "176"}, {"value1_12", "3"}}); // no entry
    PreferenceStore::releaseShared();
    SimpleString path(file.c_str());
    PreferenceStore::initialize(&path);

    ModControllerMap map;
    map.loadFromPreferences();
    EXPECT_EQ(map.entry(3).kind, kCC);
    EXPECT_EQ(map.entry(3).value1, 7);
    EXPECT_EQ(map.entry(8).kind, kBend);
    EXPECT_EQ(map.entry(8).value1, 0);
    // All entries but 3 and 8, the two whose pairs were complete and numeric. A half pair must not
    // change even the half it names.
    for (int i : {0, 1, 2, 4, 5, 6, 7, 9, 10}) {
        EXPECT_EQ(map.entry(i).kind, kDefaults[i].kind) << i;
        EXPECT_EQ(map.entry(i).value1, kDefaults[i].value1) << i;
    }
    // Taken entries are saved back in their plain form.
    SimpleString kind, value;
    // Loading rewrote this pair: "+224" became "224" and "00" became "0".
    ASSERT_TRUE(PreferenceStore::getValue(SimpleString("ModControllerMap"), SimpleString("kind_8"), kind, nullptr));
    ASSERT_TRUE(PreferenceStore::getValue(SimpleString("ModControllerMap"), SimpleString("value1_8"), value, nullptr));
    EXPECT_STREQ(kind.text(), "224");
    EXPECT_STREQ(value.text(), "0");

    // Entry 3 now follows controller 7 and no longer hears controller 2.
    ControllerSources sources;
    // A value that neither message can produce, so an output left alone can be told from one that
    // was set.
    sources.outputs[3].value = 0.25f;
    sources.applyMidi(map, kCC, 2, 127, -1);
    EXPECT_EQ(sources.outputs[3].value, 0.25f);
    sources.applyMidi(map, kCC, 7, 127, -1);
    EXPECT_EQ(sources.outputs[3].value, 1.0f);

    // A part engine built now takes the stored assignments.
    PartEngineUnderTest engine;
    // The engine was given no map; it reads the preferences while it is constructed, with the same
    // rules for half pairs.
    EXPECT_EQ(engine.controllerMap().entry(3).value1, 7);
    EXPECT_EQ(engine.controllerMap().entry(8).kind, kBend);
    EXPECT_EQ(engine.controllerMap().entry(5).kind, kDefaults[5].kind);
    PreferenceStore::releaseShared();
}

TEST(ModControllerMap, PairsAlreadyInTheirPlainFormAreNotWrittenAgain)
{
    const std::string dir = makeTempDir("ccmap-plain");
    const std::string file = writePreferenceFile(dir, {{"kind_4", "224"}, {"value1_4", "0"}});
    const std::string before = brastel::test::readFileBytes(file);
    // Without this, two failed reads would compare equal below and the test would pass for
    // nothing.
    ASSERT_FALSE(before.empty());
    PreferenceStore::releaseShared();
    SimpleString path(file.c_str());
    PreferenceStore::initialize(&path);
    {
        // Both engines are gone before the file is compared, so a write during their destruction
        // would be noticed too.
        PartEngineUnderTest first;
        PartEngineUnderTest second;
        EXPECT_EQ(first.controllerMap().entry(4).kind, kBend);
        EXPECT_EQ(second.controllerMap().entry(4).kind, kBend);
    }
    // Python's file as it was: nothing saved over it.
    EXPECT_EQ(brastel::test::readFileBytes(file), before);
    PreferenceStore::releaseShared();
}

TEST(ModControllerMap, ControllerNamesFollowTheEntriesKindAndNumber)
{
    ScopedPreferences prefs("ccmap-names");
    ModControllerMap map;
    struct Case {
        int entry, kind, number;
        const char* name;
    };
    // The name comes from kind and number, not from the entry. A control change with a default
    // number takes that label, so 64 on entry 3 reads "Sustain"; other numbers read "MIDI CC n".
    // Bend and pressure ignore the number, and any other kind here gives a single space.
    const Case cases[] = {
        {2, kBend, 0, "Bender"},       {1, kPressure, 0, "After"},   {3, kCC, 7, "MIDI CC 7"},
        {3, kCC, 64, "Sustain"},       {0, kBend, 5, "Bender"},      {10, kPressure, 9, "After"},
        {4, kCC, 20, "MIDI CC 20"},    {5, kCC, 69, "User CC"},      {6, kCC, 1, "Wheel"},
        {7, 0x90, 60, " "},            {8, 0, 0, " "},               {9, kCC, 127, "MIDI CC 127"},
    };
    for (const Case& c : cases) {
        bind(map, c.entry, c.kind, c.number, 0);
        EXPECT_EQ(nameOf(map, c.entry), c.name) << c.entry << " " << c.kind << " " << c.number;
    }
    map.resetToDefaults(-1);
    for (int i = 0; i < ModControllerMap::kEntries; ++i)
        EXPECT_EQ(nameOf(map, i), kDefaults[i].label);
    // Outside the map the name is one space, whereas getLabel answers an empty string.
    EXPECT_EQ(nameOf(map, 11), " ");
    EXPECT_EQ(nameOf(map, -3), " ");
}

// ---- controller sources

TEST(ControllerSources, MessagesBuiltByMidoGiveTheirValues)
{
    std::string out;
    ASSERT_EQ(runCommand(systemPython() + " '" + brastel::test::sourcePath("tests/engine/scripts/controller_messages.py") +
                             "'",
                         &out),
              0);
    ModControllerMap map;
    std::istringstream lines(out);
    std::string line;
    int messages = 0, glides = 0;
    // A line is either "M status data1 data2 expected" for a single message, or "G start data2"
    // followed by the wheel's values over time.
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "M") {
            int status = 0, data1 = 0, data2 = 0;
            double expected = 0.0;
            fields >> status >> data1 >> data2 >> expected;
            EXPECT_NEAR(ControllerSources::normalizedValue(status, data1, data2), expected, 1e-6) << line;
            // The answer of applyMidi: the value handed on (for the wheel
            // resting there, the same), or the message's own value.
            ControllerSources sources;
            // The wheel glides towards a new value, so it is placed at its goal beforehand;
            // otherwise applyMidi would return the first step of the glide instead of the
            // message's value.
            sources.current = sources.target = static_cast<float>(expected);
            // -7 lies outside the range of controller values, so an output that still holds it was
            // not written.
            for (ModOutput& output : sources.outputs)
                output.value = -7.0f;
            EXPECT_NEAR(sources.applyMidi(map, status, data1, data2, -1), expected, 1e-6) << line;
            // Which outputs heard it: the entries of that kind (and number).
            for (int s = 0; s < ControllerSources::kCount; ++s) {
                // The number counts for control changes alone; for bend and pressure the kind is
                // enough.
                const bool heard = kDefaults[s].kind == status && (status != kCC || kDefaults[s].value1 == data1);
                if (heard)
                    EXPECT_NEAR(sources.outputs[s].value, expected, 1e-6) << line << " output " << s;
                else
                    EXPECT_EQ(sources.outputs[s].value, -7.0f) << line << " output " << s;
            }
            ++messages;
        } else if (kind == "G") {
            double start = 0.0;
            int data2 = 0;
            fields >> start >> data2;
            std::vector<double> expected;
            double v = 0.0;
            while (fields >> v)
                expected.push_back(v);
            // One value right after the message and one for each of 40 ticks. It must hold before
            // expected[0] is read.
            ASSERT_EQ(expected.size(), 41u);
            ControllerSources sources;
            sources.current = sources.target = static_cast<float>(start);
            EXPECT_NEAR(sources.applyMidi(map, kCC, 1, data2, -1), expected[0], 1e-7) << line;
            EXPECT_NEAR(sources.outputs[ControllerSources::kWheel].value, expected[0], 1e-7) << line;
            for (std::size_t t = 1; t < expected.size(); ++t) {
                // tickWheel reports 1 exactly when it changed current, so the old value is kept
                // for the comparison.
                const float before = sources.current;
                const int moved = sources.tickWheel();
                EXPECT_NEAR(sources.current, expected[t], 1e-6) << line << " tick " << t;
                EXPECT_EQ(moved, before != sources.current ? 1 : 0) << line << " tick " << t;
                EXPECT_EQ(sources.outputs[ControllerSources::kWheel].value, sources.current);
            }
            ++glides;
        }
    }
    // The counts catch a script that printed too little, in which case the loop would have checked
    // nothing.
    EXPECT_EQ(messages, 29);
    EXPECT_EQ(glides, 7);
}

TEST(ControllerSources, BendExtremesAndCentre)
{
    ModControllerMap map;
    ControllerSources sources;
    struct Case {
        int data1, data2;
        float value;
    };
    // Bend is a 14-bit number, data2 * 128 + data1, divided by 16384. The centre is 64 * 128 =
    // 8192, which gives 0.5; the top is 16383 / 16384 = 0.99993896, so 1.0 is not reached.
    for (const Case& c : {Case{0, 64, 0.5f}, Case{0, 0, 0.0f}, Case{127, 127, 0.99993896f}}) {
        EXPECT_FLOAT_EQ(sources.applyMidi(map, kBend, c.data1, c.data2, -1), c.value);
        EXPECT_FLOAT_EQ(sources.outputs[ControllerSources::kBend].value, c.value);
    }
    EXPECT_EQ(sources.outputs[ControllerSources::kBend].polarity, 1);
}

TEST(ControllerSources, ASmallWheelMoveMakesOneStepAndThenStays)
{
    ModControllerMap map;
    ControllerSources sources;
    // The wheel 0.0005 below where CC 1 = 64 puts it.
    const float e = 64.0f / 127.0f;
    const float h = e - 0.0005f;
    sources.current = sources.target = h;
    // The message itself makes the first step, a thirtieth of the distance: 0.0005 / 30, about
    // 0.0000167.
    EXPECT_FLOAT_EQ(sources.applyMidi(map, kCC, 1, 64, -1), h + (e - h) / 30.0f);
    EXPECT_FLOAT_EQ(sources.target, e);
    EXPECT_FLOAT_EQ(sources.minStep, (e - h) / 30.0f);
    EXPECT_NEAR(sources.minStep, 0.0005f / 30.0f, 1e-9);
    EXPECT_FLOAT_EQ(sources.current, h + (e - h) / 30.0f);
    const float afterMessage = sources.current;
    // The wheel is still about 0.00048 short of its target, yet the ticks leave it there and
    // report no movement.
    for (int t = 0; t < 10; ++t)
        EXPECT_EQ(sources.tickWheel(), 0);
    EXPECT_EQ(sources.current, afterMessage);
    EXPECT_EQ(sources.outputs[ControllerSources::kWheel].value, afterMessage);
}

TEST(ControllerSources, TheWheelStepHasAFloorAndFollowsTheDivisor)
{
    ModControllerMap map;
    ControllerSources sources;
    sources.current = sources.target = 64.0f / 127.0f;
    sources.applyMidi(map, kCC, 1, 64, -1);
    // The distance is zero, so the step size falls to its floor of 1e-6; current still stays
    // exactly where it was.
    EXPECT_FLOAT_EQ(sources.minStep, 1e-6f);
    EXPECT_FLOAT_EQ(sources.step, 1e-6f);
    EXPECT_EQ(sources.current, 64.0f / 127.0f);

    sources.useDivisor = 1;
    sources.divisor = 4.0f;
    sources.applyMidi(map, kCC, 1, 4, -1);
    // From 64/127 down to 4/127 is 60/127; divided by 30 and then by the divisor 4 this is about
    // 0.003937. minStep holds the size and step carries the sign, so current goes from about
    // 0.5039 to 0.5.
    const float size = (64.0f / 127.0f - 4.0f / 127.0f) / 30.0f / 4.0f;
    EXPECT_FLOAT_EQ(sources.minStep, size);
    EXPECT_FLOAT_EQ(sources.step, -size);
    EXPECT_FLOAT_EQ(sources.current, 64.0f / 127.0f - size);
}

TEST(ControllerSources, PressureGoesToItsVoiceAndTwoEntriesCanShareAController)
{
    ModControllerMap map;
    MidiLearn learn;
    learn.kind = kCC;
    learn.number = 11;
    map.setEntry(3, &learn, 0); // breath now on the expression controller
    ControllerSources sources;
    // Entries 3 and 5 both match controller 11, so one message has to set both outputs.
    EXPECT_FLOAT_EQ(sources.applyMidi(map, kCC, 11, 127, -1), 1.0f);
    EXPECT_EQ(sources.outputs[3].value, 1.0f);
    EXPECT_EQ(sources.outputs[5].value, 1.0f);
    sources.applyMidi(map, kCC, 11, 0, -1);
    EXPECT_EQ(sources.outputs[3].value, 0.0f);
    EXPECT_EQ(sources.outputs[5].value, 0.0f);

    // Pressure carries its value in data1. The last argument is the voice: 5 marks the output as
    // per voice, and -1 below clears the mark again.
    sources.applyMidi(map, kPressure, 127, 0, 5);
    EXPECT_EQ(sources.outputs[1].value, 1.0f);
    EXPECT_EQ(sources.outputs[1].perVoice, 1);
    sources.applyMidi(map, kPressure, 0, 0, -1);
    EXPECT_EQ(sources.outputs[1].perVoice, 0);

    // Pedals and the free controller for all voices.
    for (int s = 6; s <= 10; ++s) {
        sources.applyMidi(map, kCC, kDefaults[s].value1, 127, -1);
        EXPECT_EQ(sources.outputs[s].value, 1.0f) << s;
        EXPECT_EQ(sources.outputs[s].perVoice, 0) << s;
    }
}

TEST(ControllerSources, ResetAndIndexOf)
{
    ModControllerMap map;
    ControllerSources sources;
    // Moves the state away from its reset values first, so that the checks below can fail.
    sources.applyMidi(map, kCC, 1, 100, -1);
    sources.applyMidi(map, kBend, 0, 0, -1);
    sources.useDivisor = 1;
    sources.divisor = 3.0f;
    sources.outputs[ControllerSources::kBend].polarity = 0;
    sources.reset();
    EXPECT_EQ(sources.target, 0.0f);
    EXPECT_EQ(sources.step, 0.001f);
    EXPECT_EQ(sources.current, 0.0f);
    EXPECT_EQ(sources.minStep, 0.001f);
    EXPECT_EQ(sources.divisor, 1.0f);
    EXPECT_EQ(sources.useDivisor, 0);
    EXPECT_EQ(sources.outputs[ControllerSources::kBend].polarity, 1);
    for (int s = 0; s < ControllerSources::kCount; ++s) {
        // Reset puts the outputs at 1.0, not 0, although the wheel's own current and target go to
        // 0.
        EXPECT_EQ(sources.outputs[s].value, 1.0f) << s;
        EXPECT_EQ(sources.outputs[s].slotCount, 0) << s;
    }
    for (int s = 0; s < 10; ++s)
        EXPECT_EQ(sources.indexOf(&sources.outputs[s]), s);
    // The lookup answers for outputs 0 to 9. The eleventh gives -1, the same as a foreign output
    // or null.
    EXPECT_EQ(sources.indexOf(&sources.outputs[10]), -1);
    ModOutput other;
    EXPECT_EQ(sources.indexOf(&other), -1);
    EXPECT_EQ(sources.indexOf(nullptr), -1);
}

TEST(ControllerSources, ABlockOfControllerMessagesAllocatesNothing)
{
    PartEngineUnderTest engine;
    ModControllerMap& map = engine.controllerMap();
    ControllerSources& sources = engine.controllerSources();
    // Route the wheel, the bend and pressure so their values reach the table.
    ModSourceTable& table = engine.modulationTable();
    // Outputs 0, 1 and 2 are wheel, pressure and bend; each gets its own slot, all with the same
    // destination. This is done before the counter exists, so that setup is not counted.
    for (int s = 0; s < 3; ++s) {
        table.setSlotSource(table.indexOfModulator(&sources.outputs[s]), s);
        table.setSlotDestination(table.findEntryById(440), s);
    }
    float sum = 0.0f;
    brastel::test::AllocationCounter counter;
    for (int i = 0; i < 128; ++i) {
        // Cycles through wheel, bend and pressure. Even rounds address all voices with -1 and odd
        // ones a single voice: round 5 is pressure with data1 5 for voice 5.
        const int status = i % 3 == 0 ? kCC : i % 3 == 1 ? kBend : kPressure;
        sum += sources.applyMidi(map, status, status == kCC ? 1 : i & 127, (i * 7) & 127, i % 2 == 0 ? -1 : i % 64);
    }
    sum += static_cast<float>(sources.tickWheel());
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(counter.heapAllocations(), 0u);
    // Uses the returned values, so the measured calls have a visible result, and shows that the
    // messages did arrive.
    EXPECT_GT(sum, 0.0f);
}
