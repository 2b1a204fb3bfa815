// The name forms the authoring tools read: zone link names, kit and
// instrument sample names, velocity ranges, export names and the EXS names
// of the folder imports, each with the warning lines a bad name costs.
#include "SampleNameRules.h"
#include "SimpleString.h"
#include "StringList.h"
#include "ZoneRecord.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the zone name table. A refused row is left right after its verdict is checked, so the
// zeros and the remark text it carries are fillers that are not compared.
struct ZoneCase {
    const char* name;
    bool accepted;
    int minKey, maxKey, minVelocity, maxVelocity, baseNote, roundRobin;
    // In the ordinary rows both are the name's digits over a thousand, so "cal1003" expects 1.003
    // and "lev0950" expects 0.95; a name without the piece expects 1.0. The round robin above
    // counts from 0, so "rr02" expects 1.
    float a440, level;
    const char* remarks;
};

} // namespace

TEST(SampleNameRules, ZoneLinkNames)
{
    // Underscores separate pieces as hyphens do, the empty piece of "36--47" is passed over and
    // the unknown "xyz" is ignored, while a missing number or base note refuses the name. A
    // suspicious value still leaves the name accepted: "cal2000" yields 2.0 and "lev0100" yields
    // 0.1, each with a remark, whereas "cal10000" leaves the pitch at 1.0 without one.
    const ZoneCase cases[] = {
        {"36-47-1-127-bn40-rr02-cal1003-lev0950", true, 36, 47, 1, 127, 40, 1, 1.003f, 0.95f, ""},
        {"36-47-1-127-bn40", true, 36, 47, 1, 127, 40, 0, 1.0f, 1.0f, ""},
        // "rr1" is too short to be a round-robin piece.
        {"36-47-1-127-bn40-rr1", true, 36, 47, 1, 127, 40, 0, 1.0f, 1.0f, ""},
        {"36_47_1_127_bn40_rr03", true, 36, 47, 1, 127, 40, 2, 1.0f, 1.0f, ""},
        {"36-47-1-127-bn40-lev0", true, 36, 47, 1, 127, 40, 0, 1.0f, 6.0f,
         "Volume Level value is suspicious 36-47-1-127-bn40-lev0.\n"},
        {"36-47-1-127-bn40-cal1000", true, 36, 47, 1, 127, 40, 0, 1.0f, 1.0f, ""},
        {"36-47-1-127-bn40-cal10000", true, 36, 47, 1, 127, 40, 0, 1.0f, 1.0f, ""},
        {"36-47-1-127-bn40-cal2000-lev0100", true, 36, 47, 1, 127, 40, 0, 2.0f, 0.1f,
         "Pitch calibration value is suspicious 36-47-1-127-bn40-cal2000-lev0100.\n"
         "Volume Level value is suspicious 36-47-1-127-bn40-cal2000-lev0100.\n"},
        // Numbers outside the MIDI range are clamped, not refused.
        {"130-200-0-999-bn40", true, 127, 127, 0, 127, 40, 0, 1.0f, 1.0f, ""},
        {"36--47-1-127-bn40-xyz", true, 36, 47, 1, 127, 40, 0, 1.0f, 1.0f, ""},
        {"36-47-1-127-rr01", false, 0, 0, 0, 0, 0, 0, 0, 0, ""},
        {"36-47-1-bn40", false, 0, 0, 0, 0, 0, 0, 0, 0, ""},
        {"", false, 0, 0, 0, 0, 0, 0, 0, 0, ""},
        {"36-47-1-127-b", false, 0, 0, 0, 0, 0, 0, 0, 0, ""},
    };
    for (const ZoneCase& c : cases) {
        // Record and messages are new for each row, so a piece the name lacks shows the record's
        // own default, as round robin 0 for "36-47-1-127-bn40", and not the value of the row
        // before.
        ZoneRecord record;
        SimpleString messages("");
        ASSERT_EQ(parseZoneName(c.name, record, messages), c.accepted) << c.name;
        if (!c.accepted)
            continue;
        EXPECT_EQ(record.minKey, c.minKey) << c.name;
        EXPECT_EQ(record.maxKey, c.maxKey) << c.name;
        EXPECT_EQ(record.minVelocity, c.minVelocity) << c.name;
        EXPECT_EQ(record.maxVelocity, c.maxVelocity) << c.name;
        EXPECT_EQ(record.baseNote, c.baseNote) << c.name;
        EXPECT_EQ(record.roundRobin, c.roundRobin) << c.name;
        EXPECT_FLOAT_EQ(record.a440, c.a440) << c.name;
        EXPECT_FLOAT_EQ(record.level, c.level) << c.name;
        EXPECT_STREQ(messages.text(), c.remarks) << c.name;
    }
}

TEST(SampleNameRules, AZoneNameNamesItsLayer)
{
    ZoneRecord record;
    record.layerName.assign("Mic");
    SimpleString messages("");
    ASSERT_TRUE(parseZoneName("0-127-0-127-bn60-lyAmbient", record, messages));
    EXPECT_STREQ(record.layerName.text(), "Ambient");
    // "lyA" is too short: the caller's layer stays.
    ZoneRecord other;
    other.layerName.assign("Mic");
    ASSERT_TRUE(parseZoneName("0-127-0-127-bn60-lyA", other, messages));
    EXPECT_STREQ(other.layerName.text(), "Mic");
}

TEST(SampleNameRules, MicrophoneCodes)
{
    // Several codes can share a layer: "BT" and "SB" both give the snare bottom layer, and "CL",
    // "1C" and "4C" give the close one, so a layer name does not lead back to a single code.
    const struct {
        const char* code;
        const char* layer;
    } known[] = {{"OH", "Overhead Mics"},    {"AM", "Ambient Mics"},      {"RM", "Room Mics"},
                 {"BT", "Snare Bottom Mic"}, {"SB", "Snare Bottom Mic"},  {"CI", "Close Inside Mic"},
                 {"CO", "Close Outside Mic"}, {"TP", "Top Mic"},          {"CL", "Close Mic"},
                 {"1C", "Close Mic"},        {"4C", "Close Mic"},         {"MX", "Stereo Mix"}};
    for (const auto& k : known) {
        SimpleString layer;
        SimpleString messages("");
        micLayerName(k.code, k.code, layer, messages);
        EXPECT_STREQ(layer.text(), k.layer) << k.code;
        EXPECT_TRUE(messages.isEmpty()) << k.code;
    }
    // Compared exactly: "oh" is unknown and stays its own layer.
    SimpleString layer;
    SimpleString messages("");
    // The second argument is what the warning quotes, which is why "xoh" shows up there while the
    // layer is named after the code "oh".
    micLayerName("oh", "xoh", layer, messages);
    EXPECT_STREQ(layer.text(), "oh");
    EXPECT_STREQ(messages.text(), "Warning: unknown layer xoh\n");
}

TEST(SampleNameRules, KitSampleNames)
{
    // An accepted name has five parts between hyphens: "x" with the microphone code, the stack, a
    // part that no column here covers, the velocity range, and the round robin with the extension.
    // Underscores in the stack part belong to it, so "Tom2_Flam" comes back whole. Round robin
    // "03" is returned as 2; "00" is accepted as 0 with a warning, while a bad velocity range
    // refuses the name.
    const struct {
        const char* name;
        bool accepted;
        const char* layer;
        const char* stack;
        int minVelocity, maxVelocity, roundRobin;
        const char* remarks;
    } cases[] = {
        {"xOH-Kick_1-aa-001_127-01.wav", true, "Overhead Mics", "Kick_1", 1, 127, 0, ""},
        {"xCL-Tom2_Flam-zz-064_127-03.wav", true, "Close Mic", "Tom2_Flam", 64, 127, 2, ""},
        {"xOH-Kick_1-aa-001_127-00.wav", true, "Overhead Mics", "Kick_1", 1, 127, 0,
         "Warning: invalid round robin number 00.wav; must be 01 or larger\n"},
        {"xQQ-Snare_A-aa-000_005-02.wav", true, "QQ", "Snare_A", 0, 5, 1, "Warning: unknown layer xQQ\n"},
        {"xOH-Kick_1-aa-000_000-01.wav", false, "", "", 0, 0, 0, "Warning: invalid min/max values 000 000\n"},
        {"xOH-Kick_1-aa-100_050-01.wav", false, "", "", 0, 0, 0, "Warning: invalid min/max values 100 050\n"},
        {"xOH-Kick_1-aa-001_128-01.wav", false, "", "", 0, 0, 0, "Warning: invalid min/max values 001 128\n"},
        {"xOH-Kick_1-aa-001", false, "", "", 0, 0, 0,
         "Warning: sample name xOH-Kick_1-aa-001 has fewer than five parts; skipping it\n"},
    };
    for (const auto& c : cases) {
        KitSampleName parsed;
        SimpleString messages("");
        ASSERT_EQ(parseKitSampleName(c.name, parsed, messages), c.accepted) << c.name;
        // Compared before the refused rows are left, so unlike the zone table this one also pins
        // down the warning that a refused name costs.
        EXPECT_STREQ(messages.text(), c.remarks) << c.name;
        if (!c.accepted)
            continue;
        EXPECT_STREQ(parsed.layerName.text(), c.layer) << c.name;
        EXPECT_STREQ(parsed.stackName.text(), c.stack) << c.name;
        EXPECT_EQ(parsed.minVelocity, c.minVelocity) << c.name;
        EXPECT_EQ(parsed.maxVelocity, c.maxVelocity) << c.name;
        EXPECT_EQ(parsed.roundRobin, c.roundRobin) << c.name;
    }
}

TEST(SampleNameRules, VelocityRanges)
{
    // The verdicts agree with 0 <= minimum <= maximum <= 127 and a maximum of at least 1: 0 to 0
    // fails, 0 to 1 passes, and a single velocity such as 5 to 5 is valid.
    const struct {
        int minimum, maximum;
        bool valid;
    } cases[] = {{0, 0, false}, {0, 5, true},    {0, 1, true},    {1, 127, true}, {127, 127, true},
                 {-1, 5, false}, {6, 5, false},  {0, 128, false}, {5, 5, true}};
    for (const auto& c : cases)
        EXPECT_EQ(isValidVelocityRange(c.minimum, c.maximum), c.valid) << c.minimum << " " << c.maximum;
}

TEST(SampleNameRules, PlainSampleNamesTakeTheirLayerFromTheMetadata)
{
    // Each entry is a code, a hyphen and the layer's name. The parser looks up the code and
    // returns the rest, so "OH-Overhead" turns "OH" into "Overhead". "CL" is listed twice, which
    // lets the second parse show which entry counts.
    StringList layers;
    layers.addCString("OH-Overhead");
    layers.addCString("CL-Close");
    layers.addCString("CL-Close Again");
    PlainSampleName parsed;
    SimpleString messages("");
    // The plain form has four parts, without the stack and without the "x" before the code. The
    // same result object serves the parses below, so each has to overwrite what the last one left.
    ASSERT_TRUE(parsePlainSampleName("OH-aa-001_127-02.wav", &layers, parsed, messages));
    EXPECT_STREQ(parsed.layerName.text(), "Overhead");
    EXPECT_EQ(parsed.minVelocity, 1);
    EXPECT_EQ(parsed.maxVelocity, 127);
    EXPECT_EQ(parsed.roundRobin, 1);
    // The last value that names the code wins.
    ASSERT_TRUE(parsePlainSampleName("CL-aa-064_127-01.wav", &layers, parsed, messages));
    EXPECT_STREQ(parsed.layerName.text(), "Close Again");
    // Without metadata the code is the layer.
    ASSERT_TRUE(parsePlainSampleName("RM-aa-064_127-01.wav", nullptr, parsed, messages));
    EXPECT_STREQ(parsed.layerName.text(), "RM");
    EXPECT_TRUE(messages.isEmpty());
    // The instrument conversion's own spelling of the range warning.
    EXPECT_FALSE(parsePlainSampleName("RM-aa-000_000-01.wav", nullptr, parsed, messages));
    EXPECT_STREQ(messages.text(), "Warning:invalid min/max values 000 000\n");
}

TEST(SampleNameRules, ExportNamesReadBackWithThePlainForm)
{
    SimpleString name;
    // The round robin is passed as it is to appear, counted from 1, and the velocities are padded
    // to three digits. Reading the name back gives 1 for the 2 passed in, because the parser's
    // result counts from 0.
    instrumentExportName("Close", 1, 127, 2, "wav", name);
    EXPECT_STREQ(name.text(), "/Close-aa-001_127-02.wav");
    PlainSampleName parsed;
    SimpleString messages("");
    ASSERT_TRUE(parsePlainSampleName(name.text() + 1, nullptr, parsed, messages));
    EXPECT_STREQ(parsed.layerName.text(), "Close");
    EXPECT_EQ(parsed.minVelocity, 1);
    EXPECT_EQ(parsed.maxVelocity, 127);
    EXPECT_EQ(parsed.roundRobin, 1);

    kitExportName("Overhead Mics", "Kick", 0, 63, 1, "aif", name);
    EXPECT_STREQ(name.text(), "/Overhead Mics-Kick-aa-000_063-01.aif");
    // Folder names take the index counted from 0 and add one without padding, so 0 gives "RR1" and
    // 11 gives "RR12", unlike the file names above, which take the number itself.
    roundRobinFolderName(0, name);
    EXPECT_STREQ(name.text(), "RR1");
    roundRobinFolderName(11, name);
    EXPECT_STREQ(name.text(), "RR12");
}

TEST(SampleNameRules, ExsNamesOfTheSeparateAndMultichannelImports)
{
    const struct {
        const char* name;
        // The mode is both input and output: a name with an "SL" piece turns
        // kImportWithoutSublayer into kImportWithSublayer, and a name without one turns it back.
        // kImportMultichannel stays as it is and calls for "MULT" in the name.
        std::int32_t modeBefore;
        // The upper limit for the "SL" number: with 2, "SL02" passes while "SL00" and "SL03" are
        // refused.
        int sublayerCount;
        bool accepted;
        std::int32_t modeAfter;
        // The round robin is returned counted from 0 and the sublayer as written: "RR01_SL02"
        // gives 0 and 2. "RR61" is still accepted and gives 60, "RR00" and "RR62" are refused, and
        // a name without "SL" gets sublayer 1.
        int roundRobin, sublayer;
        const char* remarks;
    } cases[] = {
        {"RR01_SL02 Bass.exs", kImportWithoutSublayer, 2, true, kImportWithSublayer, 0, 2, ""},
        {"RR61 Bass.exs", kImportWithSublayer, 2, true, kImportWithoutSublayer, 60, 1, ""},
        {"RR01 x.exs", kImportWithoutSublayer, 2, true, kImportWithoutSublayer, 0, 1,
         "  EXS file name RR01 x.exs not consistent with instrument folder name Bass.  "},
        {"RR62_SL01 Bass.exs", kImportWithoutSublayer, 2, false, 0, 0, 0,
         "EXS file contains illegal RR number: RR62_SL01 Bass.exs"},
        {"RR00 Bass.exs", kImportWithoutSublayer, 2, false, 0, 0, 0,
         "EXS file contains illegal RR number: RR00 Bass.exs"},
        {"RR01_SL00 Bass.exs", kImportWithoutSublayer, 2, false, 0, 0, 0,
         "Sublayer kind not selected in GUI: sublayer=0"},
        {"RR01_SL03 Bass.exs", kImportWithoutSublayer, 2, false, 0, 0, 0,
         "Sublayer kind not selected in GUI: sublayer=3"},
        {"RRx Bass.exs", kImportWithoutSublayer, 2, false, 0, 0, 0,
         "EXS file contains illegal RR number: RRx Bass.exs"},
        {"R.exs", kImportWithoutSublayer, 2, false, 0, 0, 0,
         "EXS file name too short: R.exs (must be at least 6 characters)"},
        {"RR03_MULT Bass.exs", kImportMultichannel, 0, true, kImportMultichannel, 2, 1, ""},
        {"RR03_SL01 Bass.exs", kImportMultichannel, 2, false, 0, 0, 0,
         "EXS file does not contain MULT in name: RR03_SL01 Bass.exs"},
    };
    for (const auto& c : cases) {
        std::int32_t mode = c.modeBefore;
        // No accepted row expects -5, so an output the check left unset would fail the comparisons
        // below.
        std::int32_t roundRobin = -5;
        std::int32_t sublayer = -5;
        SimpleString messages("");
        ASSERT_EQ(checkSublayerExsName(c.name, "Bass", c.sublayerCount, mode, roundRobin, sublayer, messages),
                  c.accepted)
            << c.name;
        // A name that disagrees with the instrument folder is still accepted, with a remark, so
        // that row is compared by its text along with the refused ones; the other accepted rows
        // must stay silent.
        if (std::string(c.name) != "RR01 x.exs" && c.accepted)
            EXPECT_TRUE(messages.isEmpty()) << c.name << ": " << messages.text();
        else
            EXPECT_STREQ(messages.text(), c.remarks) << c.name;
        if (!c.accepted)
            continue;
        EXPECT_EQ(mode, c.modeAfter) << c.name;
        EXPECT_EQ(roundRobin, c.roundRobin) << c.name;
        EXPECT_EQ(sublayer, c.sublayer) << c.name;
    }
}
