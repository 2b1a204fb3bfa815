/*
 * Checks what the engine stores, recalculates or passes on when a parameter is set by number or by
 * name, and what text it then displays. The tests drive a recording engine through its public
 * setters and read the results back from stored values, derived tables, recorded calls or
 * formatted text. Each test builds its own engine, so a setting carries over only between steps of
 * the same test, where the order matters. The effect unit registry is the exception: it is filled
 * through a static call, so the test that uses it has to undo its entry.
 */
#include "CustomControl.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "KnobCurves.h"
#include "ModSourceTable.h"
#include "PartEngineUnderTest.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <limits>

#include <cctype>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Replaces three engine calls with recorders, so a test can count the calls a setting causes and
// see their order and arguments. Nothing is played or stopped by these overrides themselves.
class SettingEngine : public PartEngineUnderTest {
public:
    void playPreviewNote(int key, int mode, int channel, int velocity) override
    {
        previews.push_back({key, mode, channel, velocity});
    }
    void layerSoundChanged(int layer) override { soundChanges.push_back(layer); }
    int stopJobs(int mode) override
    {
        stops.push_back(mode);
        return 1;
    }
    std::vector<int> stops;
    std::vector<std::vector<int>> previews;
    std::vector<int> soundChanges;
};

// Passing SynthEngine::kCurrentValue as the value asks for the text of the current value instead
// of a trial one. The 64 bytes hold the longest text the tests expect without cutting it.
std::string display(SynthEngine& engine, int index, float value)
{
    char text[64];
    engine.getParameterDisplay(index, text, int(sizeof text), value);
    return text;
}

constexpr int kTextUnitType = 12;

// Its text carries the parameter number and value it was asked for, so a test can see how the rack
// turned a place into a unit parameter. The 15 parameters plus the slot's type and switch places
// make up the 17 places of a slot.
class TextUnit : public EffectUnit {
public:
    TextUnit() : EffectUnit(15) {}
    void processBlock(AudioBlock&) override {}
    void getParameterDisplay(int index, char* text, float value) override
    {
        // FLT_MIN serves as the marker for "no value given"; the unit then shows its stored
        // parameter.
        std::snprintf(text, kEffectTextSize, "u%d=%.2f", index, value == FLT_MIN ? getParameter(index) : value);
    }
    void getParameterName(int index, char* text) override { std::snprintf(text, kEffectTextSize, "P%d", index); }
};

} // namespace

TEST(ParameterSetting, VorlAxesWrapIntoTheUnitRangeUnlessAnimated)
{
    SettingEngine engine;
    // Whole turns are dropped: 2.3 becomes 0.3, -0.25 becomes 0.75 and 11 becomes 0. Exactly 1.0
    // is still in range and stays 1.0, so a plain fractional part would fail here.
    const struct { float in, stored; } cases[] = {{2.3f, 0.3f}, {-0.25f, 0.75f}, {11.0f, 0.0f}, {1.0f, 1.0f}};
    for (int index : {2536, 2537})
        for (const auto& c : cases) {
            engine.setParameter(index, 0, 0, c.in);
            EXPECT_NEAR(engine.getParameter(index), c.stored, 1e-6f) << index << " " << c.in;
        }
    // The 0.4 has to be stored before 2544 is switched on, because from then on writes to 2536
    // leave the stored value alone, even the in-range 1.0.
    engine.setParameter(2536, 0, 0, 0.4f);
    engine.setParameter(2544, 0, 0, 1.0f);
    for (const auto& c : cases) {
        engine.setParameter(2536, 0, 0, c.in);
        EXPECT_FLOAT_EQ(engine.getParameter(2536), 0.4f) << c.in;
    }
}

TEST(ParameterSetting, RowsSetByNameStoreThePositionPlusOneAndOffAsZero)
{
    SettingEngine engine;
    const ModSourceTable& table = engine.modulationTable();
    ASSERT_GT(table.modulatorCount(), 3);
    ASSERT_GT(table.entryCount(), 6);
    // A row takes seven places from 1695 on, so row 2 has its source at 1709 and its target right
    // after it.
    const int source = 1695 + 7 * 2;
    // The name decides and the 0.9 passed with it is ignored: position 3 is stored as index 4,
    // which keeps 0 free for "off".
    engine.setParameterWithText(source, table.getSourceName(3), 0, 0.9f);
    EXPECT_EQ(parameterValueToIndex(engine.getParameter(source)), 4);
    engine.setParameterWithText(source, "OFF", 0, 0.9f);
    EXPECT_EQ(engine.getParameter(source), 0.0f);
    // A valid name goes in first, so that the 0 after the unknown name is a real reset and not
    // left over from "OFF".
    engine.setParameterWithText(source, table.getSourceName(3), 0, 0.9f);
    engine.setParameterWithText(source, "no such source", 0, 0.9f);
    EXPECT_EQ(engine.getParameter(source), 0.0f);

    const int target = source + 1;
    engine.setParameterWithText(target, table.getEntryName(5), 0, 0.9f);
    EXPECT_EQ(parameterValueToIndex(engine.getParameter(target)), 6);
    engine.setParameterWithText(target, "no such target", 0, 0.9f);
    EXPECT_EQ(engine.getParameter(target), 0.0f);
    engine.setParameterWithText(target, table.getEntryName(5), 0, 0.9f);
    engine.setParameterWithText(target, "Off", 0, 0.9f);
    EXPECT_EQ(engine.getParameter(target), 0.0f);
}

TEST(ParameterSetting, ControlScenesRecallAndLeaveOnlyTheirOwnPlaceSet)
{
    SettingEngine engine;
    CustomControl knob;
    knob.setKind(7);
    knob.addRoutingTo(100, 1);
    ASSERT_TRUE(engine.setCustomControl(0, knob));
    engine.setParameter(100, 0, 0, 0.7f);
    ASSERT_TRUE(engine.captureScene(3));
    // Place 2552 belongs to control 0. Moving it after the capture takes parameter 100 from 0.7 to
    // 0.2, so a later recall has something to bring back.
    engine.setParameter(2552, 0, 0, 0.2f);
    EXPECT_FLOAT_EQ(engine.RhEngine::getParameterValue(100), 0.2f);  // the control drives its target

    // Scene 4 was not captured, so its place 2629 is set but parameter 100 stays at 0.2. Writing 0
    // to 2628 must neither recall scene 3 nor clear 2629.
    engine.setParameter(2629, 0, 0, 1.0f);
    engine.setParameter(2628, 0, 0, 0.0f);
    EXPECT_FLOAT_EQ(engine.getParameter(2629), 1.0f);  // 0 stores nothing
    EXPECT_FLOAT_EQ(engine.RhEngine::getParameterValue(100), 0.2f);

    // Scene 3 sits at 2625 + 3. Its recall restores 0.7 and clears the 1 left in 2629, so only the
    // recalled scene's place stays set.
    engine.setParameter(2628, 0, 0, 1.0f);
    EXPECT_NEAR(engine.RhEngine::getParameterValue(100), 0.7f, 1e-5f);
    for (int p = 2625; p <= 2632; ++p)
        EXPECT_EQ(engine.getParameter(p), p == 2628 ? 1.0f : 0.0f) << p;
}

TEST(ParameterSetting, AuditionKeyGlideAndVorlSwitch)
{
    SettingEngine engine;
    // Three writes give only two preview calls, with modes 1 and 2, and the place reads 0
    // afterwards: it works as a trigger and keeps no value.
    engine.setParameter(2550, 0, 0, 1.0f);
    engine.setParameter(2550, 0, 0, 0.4f);
    engine.setParameter(2550, 0, 0, 0.7f);
    ASSERT_EQ(engine.previews.size(), 2u);
    EXPECT_EQ(engine.previews[0], (std::vector<int>{-1, 1, -1, 100}));
    EXPECT_EQ(engine.previews[1], (std::vector<int>{-1, 2, -1, 100}));
    EXPECT_EQ(engine.getParameter(2550), 0.0f);

    // One write reaches three places: 2551 itself and the places 20 and 442.
    engine.setParameter(2551, 0, 0, 0.35f);
    EXPECT_FLOAT_EQ(engine.getParameter(2551), 0.35f);
    EXPECT_FLOAT_EQ(engine.getParameter(20), 0.35f);
    EXPECT_FLOAT_EQ(engine.getParameter(442), 0.35f);

    EXPECT_EQ(engine.vorlActivityCount(), 0);
    engine.setParameter(2546, 0, 0, 1.0f);
    // Repeating the same switch value must not count twice, or the single switch-off below would
    // leave the count at 1.
    engine.setParameter(2546, 0, 0, 1.0f);
    EXPECT_EQ(engine.vorlActivityCount(), 1);
    engine.setParameter(2546, 0, 0, 0.0f);
    EXPECT_EQ(engine.vorlActivityCount(), 0);  // no voice pool yet

    engine.setParameter(2540, 0, 0, 0.5f);
    EXPECT_TRUE(engine.sceneComponent(1));
    // A small value above zero already turns the component off: 0.005 counts as off, while 0.5
    // counts as on.
    engine.setParameter(2540, 0, 0, 0.005f);
    EXPECT_FALSE(engine.sceneComponent(1));
}

TEST(ParameterSetting, VelocityTableFollowsTheCurve)
{
    SettingEngine engine;
    // With all four curve values at 0.5 the scale and offset are both zero and the table maps each
    // velocity to itself, the baseline for the changes below.
    for (int p = 2514; p <= 2517; ++p)
        engine.setParameter(p, 0, 0, 0.5f);
    for (int k = 0; k < 128; ++k)
        ASSERT_EQ(engine.velocityTableEntry(k), k) << k;
    // Scale 2g - 1 = 1 doubles every value; the table clamps at 127.
    engine.setParameter(2516, 0, 0, 1.0f);
    // The last unclamped entry is 63, giving 126; entry 64 would give 128 and is held at 127.
    for (int k = 0; k < 128; ++k)
        ASSERT_EQ(engine.velocityTableEntry(k), k * 2 > 127 ? 127 : k * 2) << k;
    // Offset c - 0.5 = -0.5 and no scale: everything below the middle is 0.
    engine.setParameter(2516, 0, 0, 0.5f);
    engine.setParameter(2517, 0, 0, 0.0f);
    EXPECT_EQ(engine.velocityTableEntry(0), 0);
    EXPECT_EQ(engine.velocityTableEntry(60), 0);
    // Full velocity loses half the range: 127 - 63.5 = 63.5, which rounds up to 64.
    EXPECT_EQ(engine.velocityTableEntry(127), 64);
}

TEST(ParameterSetting, VelocityCurvesFarOutOfRangeStayInsideTheTable)
{
    // A curve file may hold any float: offsets and scales far beyond the
    // knob's range, or NaN, still give entries from 0 to 127.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Converting NaN or a float beyond the range of int to an int is undefined in C++, so a limit
    // applied only after such a conversion would come too late.
    const struct { float a, b, g, c; } cases[] = {
        {0.25f, 0.75f, 0.5f, 536870912.0f},
        {0.25f, 0.75f, 0.5f, -536870912.0f},
        {0.25f, 0.75f, 1e30f, 0.5f},
        {0.25f, 0.75f, -1e30f, 0.5f},
        {1e20f, -1e20f, 0.5f, 0.5f},
        {nan, 0.5f, 0.5f, 0.5f},
        {0.5f, 0.5f, nan, nan},
    };
    for (const auto& c : cases) {
        // A new engine for each curve keeps a NaN or huge value from one case out of the next.
        SettingEngine engine;
        engine.setParameter(2514, 0, 0, c.a);
        engine.setParameter(2515, 0, 0, c.b);
        engine.setParameter(2516, 0, 0, c.g);
        engine.setParameter(2517, 0, 0, c.c);
        for (int k = 0; k < 128; ++k) {
            EXPECT_GE(engine.velocityTableEntry(k), 0) << c.a << " " << c.b << " " << c.g << " " << c.c;
            EXPECT_LE(engine.velocityTableEntry(k), 127) << c.a << " " << c.b << " " << c.g << " " << c.c;
        }
    }
}

TEST(ParameterSetting, WaveformChoicesTakenByNameStopTheSetting)
{
    SettingEngine engine;
    SettingEngine direct;
    // The second engine takes the name directly and supplies the expected stored value, so the
    // test needs no fixed number for "Saw".
    ASSERT_NE(direct.setWaveformByName(7, "Saw", 0, -1, -1.0f), 0);
    engine.setParameterWithText(7, "Saw", 0, -1.0f);
    EXPECT_GE(engine.getParameter(7), 0.0f);  // the name's kind, not the -1 passed
    EXPECT_EQ(engine.getParameter(7), direct.getParameter(7));
    EXPECT_TRUE(engine.soundChanges.empty());
    // Unlike the choice by name, a plain number reports a sound change for the layer. Place 7
    // reports layer 0, and place 455 below adds layer 1.
    engine.setParameter(7, 0, 0, indexToParameterValue(9000));
    EXPECT_EQ(parameterValueToIndex(engine.getParameter(7)), 9000);
    EXPECT_EQ(engine.soundChanges, (std::vector<int>{0}));
    engine.setParameter(455, 0, 0, 0.3f);
    EXPECT_EQ(engine.soundChanges, (std::vector<int>{0, 1}));
}

TEST(ParameterDisplay, TextsOfTheDecisionList)
{
    SettingEngine engine;
    char gain[64];
    formatGainKnobDecibels(gain, 0.6f);
    // The two times at 192 fit 20 times the value squared: 0.2 gives 0.8 and 0.5 gives 5. The text
    // at 309 splits a hundred into the rest and the value, so 0.25 reads 75:25.
    const struct { int index; float value; const char* text; } cases[] = {
        {192, 0.2f, "0.800 secs"}, {192, 0.5f, "5.00 secs"}, {195, 0.25f, "0.25"},
        {16, 0.48f, "0 semis"},    {16, 0.0f, "24 semis"},   {2172, 1.0f, "48.00 Hz"},
        {2297, 0.25f, "0.250"},    {2031, 0.25f, "0.250"},   {851, 0.25f, "0.250"},
        {2523, 1.0f, "19.000 kHz"}, {2523, 0.0f, "0.050 kHz"}, {2551, 0.5f, "2.00 sec"},
        {309, 0.25f, "75:25"},     {8, 0.6f, gain},
    };
    for (const auto& c : cases)
        EXPECT_EQ(display(engine, c.index, c.value), c.text) << c.index << " at " << c.value;

    engine.setParameter(184, 0, 0, 1.0f);  // the amplitude envelope's sync
    // Sync changes the unit but not the number: the same 0.2 read as 0.800 secs above.
    EXPECT_EQ(display(engine, 192, 0.2f), "0.800 beats");
    engine.setParameter(2179, 0, 0, 1.0f);  // LFO 1 sync
    EXPECT_EQ(display(engine, 2172, 0.0f), "32X");

    // A stage place shows its envelope's shape, which the audio side's pass
    // changes.
    engine.setParameter(195, 0, 0, 0.75f);
    engine.SynthEngine::applyParameterChange(195, 0.75f);
    EXPECT_EQ(display(engine, 195, SynthEngine::kCurrentValue), "0.75");
}

TEST(ParameterDisplay, CustomControlShowsItsTargetsText)
{
    SettingEngine engine;
    CustomControl knob;
    knob.setKind(7);
    knob.addRoutingTo(8, 1);  // layer 1 oscillator level
    // Control 4 is reached at place 2552 + 4 = 2556; its neighbour 2557 stays unrouted for the
    // last check.
    ASSERT_TRUE(engine.setCustomControl(4, knob));
    char gain[64];
    formatGainKnobDecibels(gain, 0.6f);
    EXPECT_EQ(display(engine, 2556, 0.6f), gain);
    EXPECT_NE(std::string(gain).find("dB"), std::string::npos);
    engine.setParameter(8, 0, 0, 0.6f);
    EXPECT_FLOAT_EQ(engine.getParameter(2556), 0.6f);  // the control reads its target
    EXPECT_EQ(display(engine, 2556, SynthEngine::kCurrentValue), gain);
    // An unrouted control keeps the default text.
    EXPECT_EQ(display(engine, 2557, 0.6f), "0.600");
}

TEST(ParameterDisplay, EveryIndexFitsAndIsCutSafely)
{
    SettingEngine engine;
    engine.setVisualiserLabel(0, "a very long visualiser label that goes on and on");
    for (int index = 0; index < PartLayout::kParameterCount; ++index)
        for (float v : {0.0f, 0.5f, 1.0f}) {
            const std::string text = display(engine, index, v);
            if (index != 2530)
                EXPECT_LT(text.size(), 40u) << index << " at " << v << ": " << text;
            EXPECT_FALSE(text.empty()) << index;
            // The characters are read as unsigned because std::isprint is undefined for negative
            // values other than EOF.
            for (unsigned char ch : text)
                ASSERT_TRUE(std::isprint(ch)) << index << ": " << text;
            char small[8];
            // Filling the buffer first means that a terminator found within the eight bytes was
            // written by the call. Seven characters of the text then remain.
            std::memset(small, 'x', sizeof small);
            engine.getParameterDisplay(index, small, int(sizeof small), v);
            ASSERT_LT(std::strlen(small), sizeof small);
            EXPECT_EQ(std::string(small), text.substr(0, 7)) << index;
        }
    // The label is kept to 31 characters; the text stays whole in 64 bytes.
    EXPECT_EQ(display(engine, 2530, 0.5f), "a very long visualiser label th 0.50");
}

TEST(ParameterSetting, ThinningAndSampleLayerSwitchesStopJobsAndReload)
{
    SettingEngine engine;
    const struct { int index; bool stops; } cases[] = {
        {2058, true}, {2060, true}, {2040, true}, {2037, true}, {2092, true}, {2074, true},
        {2033, false}, {2059, false}, {2041, false}, {2099, false},
    };
    for (const auto& c : cases) {
        engine.stops.clear();
        engine.setParameter(c.index, 0, 0, 0.6f);
        EXPECT_EQ(engine.stops.size(), c.stops ? 1u : 0u) << c.index;
        EXPECT_FLOAT_EQ(engine.getParameter(c.index), 0.6f) << c.index;
    }
    engine.stops.clear();
    // Place 3 also sets 2058 and 2092, which each stop the jobs when set alone; together they must
    // cause just one stop, with mode 1.
    engine.setParameter(3, 0, 0, 0.25f);
    EXPECT_EQ(engine.stops, (std::vector<int>{1}));
    EXPECT_FLOAT_EQ(engine.getParameter(2058), 0.25f);
    EXPECT_FLOAT_EQ(engine.getParameter(2092), 0.25f);
}

TEST(ParameterSetting, VelocityTablesMatchThePythonReference)
{
    using namespace brastel::test;
    std::string out;
    ASSERT_EQ(runCommand(systemPython() + " '" + sourcePath("tests/engine/scripts/velocity_curve.py") + "'", &out), 0)
        << out;
    std::istringstream lines(out);
    std::string line;
    int cases = 0;
    // One engine serves all curves, which works because each line sets all four curve values
    // before the table is read.
    SettingEngine engine;
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line.substr(0, 40));
        std::istringstream fields(line);
        float curve[4];
        std::string bar;
        fields >> curve[0] >> curve[1] >> curve[2] >> curve[3] >> bar;
        // The bar separates the four curve values from the 128 expected entries, so a line with a
        // different layout fails here and is not compared out of step.
        ASSERT_EQ(bar, "|");
        for (int p = 0; p < 4; ++p)
            engine.setParameter(2514 + p, 0, 0, curve[p]);
        int exact = 0;
        for (int k = 0; k < 128; ++k) {
            int expected = -1;
            fields >> expected;
            // The reference works in doubles; a value on a rounding edge may land one step apart.
            EXPECT_LE(std::abs(engine.velocityTableEntry(k) - expected), 1) << k;
            exact += engine.velocityTableEntry(k) == expected ? 1 : 0;
        }
        // At most four of the 128 entries may use the one-step allowance, so a table that is
        // shifted throughout still fails.
        EXPECT_GE(exact, 124);
        ++cases;
    }
    // Without this count, a script that printed nothing would pass.
    EXPECT_EQ(cases, 6);
}

TEST(ParameterDisplay, RackPlacesShowTheirUnitsTexts)
{
    EffectsRack::registerUnit(kTextUnitType, [] { return static_cast<EffectUnit*>(new TextUnit); });
    SettingEngine engine;
    const int partSlot = PartLayout::partRackFirstIndex(1) + 17;      // part rack 2, slot 1
    const int layerSlot = PartLayout::layerPlaceIndex(1, 198 + 2 * 17);  // layer 2 rack, slot 2
    for (int first : {partSlot, layerSlot}) {
        // An empty slot is answered by the rack: nothing to show.
        EXPECT_EQ(display(engine, first + 4, 0.25f).find_first_not_of(' '), std::string::npos) << first;
        // The slot's first place holds the unit type and the second its switch, so place 4 is the
        // unit's parameter 2. The rack's text joins the unit's value text and the parameter name.
        engine.setParameter(first, 0, 0, indexToParameterValue(kTextUnitType));
        EXPECT_EQ(display(engine, first + 4, 0.25f), "u2=0.25  P2") << first;
        EXPECT_EQ(display(engine, first + 1, 0.25f), "0.250") << first;  // the switch has no rack text
    }
    // Clears the type again, since the registry outlives this engine and later tests would
    // otherwise still find the unit.
    EffectsRack::registerUnit(kTextUnitType, nullptr);
}

TEST(ParameterSetting, ARowTakingTheSceneSelectorRedicesWithTheResetStep)
{
    SettingEngine engine;
    const ModSourceTable& table = engine.modulationTable();
    int selector = -1;
    for (int i = 0; i < table.modulatorCount(); ++i)
        if (table.getSourceName(i) && std::strcmp(table.getSourceName(i), "SceneSel") == 0)
            selector = i;
    ASSERT_GE(selector, 0);
    engine.setParameter(2545, 0, 0, indexToParameterValue(3));
    // Stored sources are positions plus one, so 1 means position 0 and 2 means position 1; the
    // choice avoids the selector wherever it stands. This shows that a change of source alone
    // leaves 2545 at 3.
    engine.setParameter(1695 + 7, 0, 0, indexToParameterValue(selector == 0 ? 2 : 1));  // another source
    EXPECT_EQ(parameterValueToIndex(engine.getParameter(2545)), 3);
    engine.setParameter(1695 + 7, 0, 0, indexToParameterValue(selector + 1));
    // Only taking the selector itself replaces the stored 3, with index 100000.
    EXPECT_EQ(parameterValueToIndex(engine.getParameter(2545)), 100000);
}
