// The part's own block "SynthEngine" and the LFO block: process-wide key and
// name lists, the LFO element, the rates and their texts, and what each LFO
// parameter does to the LFO unit.
#include "LFOModule.h"
#include "LfoUnit.h"
#include "SimpleString.h"
#include "StringList.h"
#include "SynthEngineParamBlock.h"
#include "TestEngine.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "XmlTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using brastel::test::haveTool;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::systemPython;

namespace {

// The text is copied into a std::string before the local SimpleString goes, so a caller may keep
// it. Without a prefix argument the block is handed null, which asks for the bare text.
std::string nameOf(ParamBlock& block, int i, bool key, const char* prefix = nullptr)
{
    SimpleString out;
    block.getParameterName(i, out, key, prefix);
    return out.text();
}

// Entries of the part block, transcribed by hand from its table: the first and
// last of every run, the formatted rows and both master-filter resonances.
const struct {
    int entry;
    const char* key;
    const char* name;
} kPartBlockFixture[] = {
    {1, "qon", "Quad OnOff"},      {4, "share", "ShPipe"},         {5, "br0", "br0"},
    {12, "br7", "br7"},            {13, "b40", "b40"},             {20, "b47", "b47"},
    {21, "ppcp", "Part Pitch"},    {23, "poly", "Polyphony"},      {26, "gain", "Engine Gain"},
    {29, "pbcut", "Poly Limit"},   {34, "bypass", "Bypass All Effects"}, {39, "dmplt", "Damper Limit"},
    {41, "vcx", "Vel Curve X"},    {49, "pleg", "Glide Legato"},   {50, "mffrq", "MastrFilter"},
    {51, "mfq", "MastRes"},        {52, "mfmd", "MastrRes"},       {56, "dsabxf", "Dual Source AB XFade"},
    {57, "vis1", "Visualizer1"},   {62, "vis6", "Visualizer6"},    {63, "scnSel", "Vorl Angle"},
    {66, "SceneComponent0", "SceneComponent0"}, {69, "SceneComponent3", "SceneComponent3"},
    {71, "scnMA", "SceneMgrAnimated"}, {72, "scnMC", "Dice"},     {76, "vorlRec", "Record"},
    {78, "portV2", "GlideTime"},   {79, "Custom_0", "Custom_0"},   {131, "Custom_52", "Custom_52"},
    {150, "Custom_71", "Custom_71"}, {152, "CPSc_0", "CPSc_0"},   {159, "CPSc_7", "CPSc_7"},
};
// Places inside the list that carry neither key nor name, such as 24 and 25 between "poly" and
// "gain". Both texts must come back empty there, so a list that closed its gaps would fail here.
const int kUnnamed[] = {0, 24, 25, 27, 28, 40, 70, 77, 151, 160, 161, 162};

} // namespace

TEST(SynthEngineParamBlock, KeysAndNamesMadeOnceForEveryEngine)
{
    // Two engines ask at once, from two threads.
    std::string first, second;
    // Each thread builds its own block and writes its own string, so the key and name lists behind
    // the blocks are what the two threads have in common.
    std::thread a([&] {
        SynthEngineParamBlock block;
        first = nameOf(block, 131, true);
    });
    std::thread b([&] {
        SynthEngineParamBlock block;
        second = nameOf(block, 159, false);
    });
    // Both joins must come before the strings are read, since they order the threads' writes
    // before the checks below.
    a.join();
    b.join();
    EXPECT_EQ(first, "Custom_52");
    EXPECT_EQ(second, "CPSc_7");
    SynthEngineParamBlock third;
    EXPECT_EQ(nameOf(third, 12, true), "br7");
    // The lists count 163 because places run from 0 to 162 with the unnamed ones kept. Entries
    // added twice by the two threads would show as a larger count.
    EXPECT_EQ(SynthEngineParamBlock::keys().count(), 163);
    EXPECT_EQ(SynthEngineParamBlock::names().count(), 163);
    EXPECT_EQ(third.shortKeyList(), &SynthEngineParamBlock::keys());
    // The base turns a place into a part parameter index: place 79, "Custom_0", is parameter 2473
    // + 79 = 2552.
    EXPECT_EQ(third.getBaseIndex(), 2473);
    SimpleString blockName;
    third.getName(blockName);
    EXPECT_STREQ(blockName.text(), "SynthEngine");

    for (const auto& row : kPartBlockFixture) {
        EXPECT_EQ(nameOf(third, row.entry, true), row.key) << row.entry;
        EXPECT_EQ(nameOf(third, row.entry, false), row.name) << row.entry;
    }
    for (int entry : kUnnamed) {
        EXPECT_EQ(nameOf(third, entry, true), "") << entry;
        EXPECT_EQ(nameOf(third, entry, false), "") << entry;
    }
    // 163 is the first place past the list and must give the empty text too.
    EXPECT_EQ(nameOf(third, 163, true), "");
}

TEST(LFOModule, KeysNamesAndPrefix)
{
    const char* keys[] = {"type", "center", "swing", "rate", "rndtr", "randrg", "randrev", "pulsemix",
                          "pulserate", "scale", "sync", "resettr", "envdpth", "bpolar", "phase", "unidir"};
    LFOModule block;
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(nameOf(block, k, true), keys[k]) << k;
    // The shown name need not resemble the key: "swing" is shown as "Depth" and "envdpth" as
    // "Delay".
    EXPECT_EQ(nameOf(block, 2, false), "Depth");
    EXPECT_EQ(nameOf(block, 12, false), "Delay");
    EXPECT_EQ(nameOf(block, 15, false), "Unidirectional");
    EXPECT_EQ(nameOf(block, 3, false, "LFO3 "), "LFO3 Rate");
    EXPECT_EQ(nameOf(block, 16, false), "");
    // A second block asks for a name before the counts are taken. If each block added its texts to
    // the shared lists, the counts would be 32 instead of 16.
    LFOModule other;
    nameOf(other, 0, true);
    EXPECT_EQ(block.shortKeyList()->count(), 16);
    EXPECT_EQ(block.displayNameList()->count(), 16);
}

TEST(LFOModule, ElementsReadUnderBitZeroAndWriteSixteenHexAttributes)
{
    // Sixteen places belong to one LFO, so 16 * 2 skips two LFOs. A block that ignored the base it
    // is given would miss the range checked here.
    const int base = LFOModule::kFirstPartParameter + 16 * 2;
    TestEngine engine(2974);
    LFOModule block;
    // 0.25 is neither a default nor a value in the element below, so any store during the read is
    // visible.
    for (int k = 0; k < 16; ++k)
        engine.setParameter(base + k, 0, 0, 0.25f);

    // Without bit 0 nothing changes.
    Parsed partial(R"(type="3f000000" rate="0.75")");
    ASSERT_TRUE(partial.ok);
    engine.setLoadFlags(0);
    block.serialize(partial.element, base, 0, &engine);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(engine.getParameter(base + k), 0.25f) << k;

    // With bit 0 every parameter is set: found ones, then the defaults.
    engine.setLoadFlags(kLoadValues);
    block.serialize(partial.element, base, 0, &engine);
    for (int k = 0; k < 16; ++k) {
        // "3f000000" is read as the bits of the float 0.5, while "0.75" is read as a decimal
        // number. The missing "rndtr" and "bpolar", places 4 and 13, default to 1 and the other
        // missing ones to 0.
        const float want = k == 0 ? 0.5f : k == 3 ? 0.75f : (k == 4 || k == 13) ? 1.0f : 0.0f;
        EXPECT_EQ(engine.getParameter(base + k), want) << k;
    }

    // Multiples of 1/16 are exact in a float, so both the hex text and the values loaded later can
    // be compared without a tolerance. Place 3 holds 0.1875, written as 3e400000.
    for (int k = 0; k < 16; ++k)
        engine.setParameter(base + k, 0, 0, 0.0625f * k);
    const std::string path = writeElement([&](XmlElement& w) { block.serialize(w, base, 1, &engine); }, true);
    const std::string text = readFileBytes(path);
    const char* keys[] = {"type", "center", "swing", "rate", "rndtr", "randrg", "randrev", "pulsemix",
                          "pulserate", "scale", "sync", "resettr", "envdpth", "bpolar", "phase", "unidir"};
    // The search goes on from the last match, so the attributes must stand in key order and not
    // merely be present. The value belongs to the searched text, which keeps "rate" from matching
    // the tail of "pulserate".
    size_t at = 0;
    for (int k = 0; k < 16; ++k) {
        char expected[64];
        float v = 0.0625f * k;
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        std::snprintf(expected, sizeof expected, "%s=\"%08x\"", keys[k], bits);
        const size_t found = text.find(expected, at);
        ASSERT_NE(found, std::string::npos) << expected << " in " << text;
        at = found;
    }
    if (haveTool("xmllint")) {
        std::string out;
        EXPECT_EQ(runCommand("xmllint --noout --nonet '" + path + "' 2>&1", &out), 0) << out;
    }

    // The preset-file form: an "LFOModule" root through the engine's preset files.
    block.setBaseIndex(base);
    const std::string preset = brastel::test::makeTempDir("lfopreset") + "/lfo.xml";
    // Neither preset call is given the base, so the block's own base index, set just above, must
    // already point at this LFO.
    ASSERT_EQ(engine.saveXmlPresetFile(&block, 0, preset.c_str(), "LFOModule"), 1);
    // Overwriting with 0.9 makes sure that the values checked at the end come from the file.
    for (int k = 0; k < 16; ++k)
        engine.setParameter(base + k, 0, 0, 0.9f);
    ASSERT_EQ(engine.loadXmlPresetFile(&block, 0, preset.c_str(), "LFOModule"), 1);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(engine.getParameter(base + k), 0.0625f * k) << k;
}

TEST(LFOModule, RatesAndTexts)
{
    SimpleString text;
    // The place in the note table is the whole part of 0.5 * 27 + 0.001 = 13.501, so 13, an eighth
    // note of half a beat. At 120 there are two beats a second, and 2 / 0.5 gives 4 Hz.
    EXPECT_EQ(LFOModule::noteValueIndex(0.5f), 13);
    LFOModule::rateText(true, text, 0.5f);
    EXPECT_STREQ(text.text(), "1/8");
    EXPECT_FLOAT_EQ(LFOModule::rateToHertz(true, 0.5f, 120.0f), 4.0f);
    // Rate 0 would give place 0, which is lifted to 1, the longest note of 128 beats.
    LFOModule::rateText(true, text, 0.0f);
    EXPECT_STREQ(text.text(), "32X");
    EXPECT_FLOAT_EQ(LFOModule::rateToHertz(true, 0.0f, 120.0f), 2.0f / 128.0f);
    // Free running, the rate is 48 times the cube of the value: 48 * 0.125 = 6 Hz, whatever the
    // tempo.
    EXPECT_FLOAT_EQ(LFOModule::rateToHertz(false, 0.5f, 120.0f), 6.0f);
    LFOModule::rateText(false, text, 0.5f);
    EXPECT_STREQ(text.text(), "6.00 Hz"); // the rate the LFO runs at
    LFOModule::rateText(true, text, 1.0f);
    EXPECT_STREQ(text.text(), "1/16 triplet");
}

// The 27 beat lengths as float32 and the rates and texts of a table of values
// against a python3 transcription of the formulas.
TEST(LFOModule, RatesAgainstAPythonTranscription)
{
    const std::string python = systemPython();
    // numpy supplies the float32 rounding the transcription depends on, so without it the test is
    // skipped rather than failed.
    if (runCommand(python + " -c 'import numpy' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with numpy is not available";
    const std::string script = R"(
from fractions import Fraction as F
import numpy as np
beats = [128,64,32,28,24,20,16,12,8,4,2,1,F(1,2),F(1,4),F(1,8),F(1,16),F(1,24),6,3,F(3,2),F(3,4),F(3,8),
         F(8,3),F(4,3),F(2,3),F(1,3),F(1,6)]
texts = ['32X','16X','8X','7X','6X','5X','4X','3X','2X','1/1','1/2','1/4','1/8','1/16','1/32','1/64','1/96',
         '1/1 dot','1/2 dot','1/4 dot','1/8 dot','1/16 dot','1/1 triplet','1/2 triplet','1/4 triplet',
         '1/8 triplet','1/16 triplet']
for b in beats:
    print('beat %.9g' % float(np.float32(float(b))))
for i in range(41):
    r = np.float32(i / 40.0)
    n = min(max(int(np.float32(r * np.float32(27) + np.float32(0.001))), 1), 27)
    for tempo in (60.0, 133.0):
        print('sync %d %.6g %s' % (i, (tempo / 60.0) / float(np.float32(float(beats[n-1]))), texts[n-1]))
    print('free %d %.6g %.2f' % (i, 48.0 * float(r) ** 3, 48.0 * float(r) ** 3))
)";
    std::string out;
    // The script stands between double quotes on a shell command line. It therefore has to stay
    // free of double quotes, dollar signs, backticks and backslashes.
    ASSERT_EQ(runCommand(python + " -c \"" + script + "\"", &out), 0) << out;
    std::istringstream in(out);
    std::string word;
    for (int n = 1; n <= 27; ++n) {
        double beat;
        ASSERT_TRUE(in >> word >> beat);
        // Nine significant digits bring a float32 back exactly, so equality is the right check
        // here.
        EXPECT_EQ(LFOModule::noteValueBeats(n), static_cast<float>(beat)) << n;
    }
    SimpleString text;
    for (int i = 0; i <= 40; ++i) {
        const float r = static_cast<float>(i / 40.0);
        // The tempos must keep the script's order, because its lines are read one after the other:
        // two synced lines, then one free line for each rate.
        for (float tempo : {60.0f, 133.0f}) {
            int index;
            double hz;
            std::string label, rest;
            ASSERT_TRUE(in >> word >> index >> hz);
            // Labels such as "1/4 dot" contain a space, so the rest of the line is taken and its
            // leading blank dropped.
            std::getline(in, rest);
            label = rest.substr(1);
            EXPECT_NEAR(LFOModule::rateToHertz(true, r, tempo), hz, 1e-5 * hz) << i;
            LFOModule::rateText(true, text, r);
            EXPECT_EQ(std::string(text.text()), label) << i;
        }
        double hz;
        int freeIndex;
        std::string shown;
        ASSERT_TRUE(in >> word >> freeIndex >> hz >> shown);
        // At rate 0 the expected value is 0 and a purely relative tolerance would vanish, hence
        // the small absolute part.
        EXPECT_NEAR(LFOModule::rateToHertz(false, r, 120.0f), hz, 1e-5 * hz + 1e-9) << i;
        LFOModule::rateText(false, text, r);
        EXPECT_EQ(std::string(text.text()), shown + " Hz") << i;
    }
}

TEST(LFOModule, ParametersDriveTheLfoUnit)
{
    LfoUnit lfo;
    LFOModule::applyParameter(LFOModule::kPulseRate, lfo, false, 1.0f, 90.0f, 0.0f);
    EXPECT_FLOAT_EQ(lfo.pulse.getFrequency(), 90.0f);
    // A negative tempo is not passed on: the pulse falls back to 60.
    LFOModule::applyParameter(LFOModule::kPulseRate, lfo, false, 1.0f, -1.0f, 0.0f);
    EXPECT_FLOAT_EQ(lfo.pulse.getFrequency(), 60.0f);
    // The pulse is switched by its mix: 0.0005 leaves it off, while 0.001 already turns it on and
    // is stored as it is.
    LFOModule::applyParameter(LFOModule::kPulseMix, lfo, false, 0.0005f, 120.0f, 0.0f);
    EXPECT_EQ(lfo.pulseOn, 0);
    LFOModule::applyParameter(LFOModule::kPulseMix, lfo, false, 0.001f, 120.0f, 0.0f);
    EXPECT_EQ(lfo.pulseOn, 1);
    EXPECT_EQ(lfo.pulseMix, 0.001f);

    LFOModule::applyParameter(LFOModule::kCenter, lfo, false, 0.5f, 120.0f, 0.0f);
    EXPECT_FLOAT_EQ(lfo.main.offset, 0.5f);
    LFOModule::applyParameter(LFOModule::kSwing, lfo, false, 0.5f, 120.0f, 0.0f);
    EXPECT_FLOAT_EQ(lfo.main.amplitude, 0.5f * 0.0625f);
    LFOModule::applyParameter(LFOModule::kScale, lfo, false, 0.5f, 120.0f, 0.0f);
    EXPECT_FLOAT_EQ(lfo.scale, 5.5f);
    // The last argument is the LFO's rate setting. In the sync call below the value is the switch,
    // 1.0, so the 4 Hz there can come only from this argument.
    LFOModule::applyParameter(LFOModule::kRate, lfo, false, 0.5f, 120.0f, 0.5f);
    EXPECT_FLOAT_EQ(lfo.main.getFrequency(), 6.0f);
    // The sync switch brings the rate along: synced 1/8 at 120 is 4 Hz.
    LFOModule::applyParameter(LFOModule::kSync, lfo, true, 1.0f, 120.0f, 0.5f);
    EXPECT_FLOAT_EQ(lfo.main.getFrequency(), 4.0f);
    // A rate of 0 is lifted to 0.001 and the LFO keeps its own minimum.
    LFOModule::applyParameter(LFOModule::kRate, lfo, false, 0.0f, 120.0f, 0.0f);
    EXPECT_FLOAT_EQ(lfo.main.getFrequency(), 0.001f);
    LFOModule::applyParameter(LFOModule::kType, lfo, false, 0.5f, 120.0f, 0.0f);
    // Waveform index 7 is stored as 0; other indices go through unchanged.
    EXPECT_EQ(lfo.main.waveform, parameterValueToIndex(0.5f) == 7 ? 0 : parameterValueToIndex(0.5f));
    LFOModule::applyParameter(LFOModule::kRandomReverse, lfo, false, 0.2f, 120.0f, 0.0f);
    EXPECT_EQ(lfo.main.randomDirection, 0);
    LFOModule::applyParameter(LFOModule::kUnidirectional, lfo, false, 0.8f, 120.0f, 0.0f);
    EXPECT_EQ(lfo.main.unipolar, 1);

    // Places 11 to 14 change nothing in the unit.
    for (int k = 11; k <= 14; ++k) {
        LfoUnit before = lfo;
        // The copy leaves padding bytes as they were; make them equal too, so
        // that the byte comparison sees only what the call changed.
        std::memcpy(reinterpret_cast<char*>(&before) + sizeof(void*),
                    reinterpret_cast<const char*>(&lfo) + sizeof(void*), sizeof(Lfo) - sizeof(void*));
        LFOModule::applyParameter(k, lfo, true, 0.77f, 140.0f, 0.3f);
        EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&before) + sizeof(void*),
                              reinterpret_cast<const char*>(&lfo) + sizeof(void*), sizeof(Lfo) - sizeof(void*)),
                  0)
            << k;
        // The byte comparison spans no more than the size of an Lfo, so the pulse, its switch and
        // mix, and the scale are compared one by one.
        EXPECT_EQ(before.pulse.getFrequency(), lfo.pulse.getFrequency());
        EXPECT_EQ(before.pulseOn, lfo.pulseOn);
        EXPECT_EQ(before.pulseMix, lfo.pulseMix);
        EXPECT_EQ(before.scale, lfo.scale);
    }

    // Nothing but the sixteen calls runs between the counter's construction and the check, so a
    // heap allocation counted here comes from applyParameter.
    brastel::test::AllocationCounter counter;
    for (int k = 0; k < 16; ++k)
        LFOModule::applyParameter(k, lfo, k % 2 == 0, 0.3f, 120.0f, 0.6f);
    EXPECT_EQ(counter.heapAllocations(), 0u);
}
