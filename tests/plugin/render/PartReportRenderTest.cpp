// The renderer's closing report: each part that holds a named patch or was
// sent notes, with its channel and note count, the notes on channels no part
// listens on, and a word when the input mapper chose the parts. Checked on
// summaries, and on a multi written by the product and rendered through the
// module.
#include "RenderCommands.h"
#include "RenderReport.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "ProductWriter.h"
#include "VexoDadudOzuduv.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

// Named apart: the test files of this folder compile as one unit.
namespace part_report {

using brastel::test::makeTempDir;
using render_commands::runJoined;

constexpr int kChannelParameter = 313;  // + part: the part's MIDI channel choice

std::string joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

// A synthesis patch of the product that names itself, as a saved one does.
bool writeVoice(const std::string& path, const std::string& name)
{
    return brastel::test::writeFileBytes(
        path, "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
              "<VexoPart >\n<SynthEngine >\n<ENTRYDESCR  name=\"" + name +
                  "\"  library=\"\"  ATTRIB_VALUE_DATA=\"\" >\n</ENTRYDESCR>\n"
                  "<SYNTHENG Vers=\"25\" gain=\"3f400000\" >\n<VOICE >\n"
                  "<OSC level=\"3f400000\" >\n</OSC>\n </VOICE>\n </SYNTHENG>\n </SynthEngine>\n </VexoPart>\n");
}

// Writes, through the product's master, a multi whose part 0 plays "Lead" on
// channel 1 and part 1 "Pad" on channel 2; the other parts listen on 16.
bool writeMulti(const std::string& dir, const std::string& path)
{
    if (!writeVoice(dir + "/Lead.prt_brs", "Lead") || !writeVoice(dir + "/Pad.prt_brs", "Pad"))
        return false;
    VexoDadudOzuduv writer;
    render_commands::startWriter(writer);
    // As the plug-in starts: the initial state in place (the reset's, with
    // no default multi installed).
    writer.ensureInitialState(1);
    const char* names[] = {"Lead", "Pad"};
    for (int i = 0; i < 2; ++i) {
        auto* part = static_cast<VexoEngine*>(writer.part(i));
        const std::string file = dir + "/" + names[i] + ".prt_brs";
        if (part->loadPatchFile(file.c_str(), "", part->patchLoadFlags()) != 0)
            return false;
        // The name a load from the patch browser gives the part.
        std::lock_guard<std::mutex> lock(part->currentPatch().mutex);
        part->currentPatch().name.assign(names[i]);
    }
    for (int i = 0; i < writer.getPartCount(); ++i)
        writer.setParameter(kChannelParameter + i, 0, 0, indexToParameterValue(i < 2 ? i : 15));
    writer.runMainThreadTasks();
    void* data = nullptr;
    const int size = writer.getChunk(&data, 0);
    return data && size > 1 &&
           brastel::test::writeFileBytes(path, std::string(static_cast<const char*>(data), static_cast<size_t>(size)));
}

// Three notes on channel 1, two on channel 2 and four on channel 5, written
// by python3-mido.
const char kSong[] = R"(
import sys, mido
m = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
for channel, count in ((0, 3), (1, 2), (4, 4)):
    for i in range(count):
        t.append(mido.Message('note_on', channel=channel, note=60 + i, velocity=100, time=0))
        t.append(mido.Message('note_off', channel=channel, note=60 + i, velocity=0, time=120))
m.tracks.append(t)
m.save(sys.argv[1])
)";

} // namespace part_report

TEST(PartReport, LinesNameThePartsTheirChannelsAndTheNotesNoPartTook)
{
    using namespace part_report;
    MultiSummary multi;
    multi.parts = {{0, "Lead", 0}, {1, "Pad", 1}, {2, "", 2}, {3, "", 3}, {4, "Bass", -1}};
    int notes[16] = {};
    notes[0] = 3;
    notes[1] = 1;
    notes[3] = 2;
    notes[4] = 4;
    notes[9] = 1;
    const struct {
        int mapMode;
        std::string expected;
    } cases[] = {
        {0, "part 1 \"Lead\" on MIDI channel 1: 3 notes\n"
            "part 2 \"Pad\" on MIDI channel 2: 1 note\n"
            "part 4 (unnamed patch) on MIDI channel 4: 2 notes\n"
            "part 5 \"Bass\": no MIDI channel, no notes\n"
            "5 notes on MIDI channels 5, 10 reached no part\n"},
        {2, "part 1 \"Lead\" on MIDI channel 1: 3 notes\n"
            "part 2 \"Pad\" on MIDI channel 2: 1 note\n"
            "part 4 (unnamed patch) on MIDI channel 4: 2 notes\n"
            "part 5 \"Bass\": no MIDI channel, no notes\n"
            "5 notes on MIDI channels 5, 10 reached no part\n"
            "the input mapper (mode 2) chose the parts that played, not the channels above\n"},
    };
    for (const auto& c : cases) {
        multi.mapMode = c.mapMode;
        EXPECT_EQ(joined(partReportLines(multi, notes)), c.expected) << "mode " << c.mapMode;
    }
    int none[16] = {};
    none[0] = 1;
    multi.mapMode = 0;
    const std::vector<std::string> lines = partReportLines(multi, none);
    ASSERT_EQ(lines.size(), 4u) << joined(lines);
    EXPECT_EQ(lines.back(), "no note was on a channel without a part");
}

TEST(PartReport, TheSummaryReadsNamesChannelsAndTheMapperFromTheStateText)
{
    // Channels stored as a choice's number or as a float's hex digits, the
    // name in the part's nested entry, the mapper's mode in its own element.
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<DadudOzuduv>\n"
        "<ENTRYDESCR name=\"whole multi\"/>\n"
        "<DadudOzuduvEngineParamBlock mapMode=\"" +
        std::string("40000000") +  // 2.0f
        "\"><MasterEngineBaseParamBlock chan0=\"4\" chan1=\"bogus\" chan2=\"00000000\"/></DadudOzuduvEngineParamBlock>\n"
        "<SynthSubEngine><SynthEngine><ENTRYDESCR name=\"Lead\"/></SynthEngine></SynthSubEngine>\n"
        "<SynthSubEngine><SynthEngine><ENTRYDESCR name=\"\"/></SynthEngine></SynthSubEngine>\n"
        "<SynthSubEngine/>\n</DadudOzuduv>\n";
    MultiSummary multi;
    ASSERT_TRUE(summarizeMulti(text, multi));
    ASSERT_EQ(multi.parts.size(), 3u);
    EXPECT_EQ(multi.parts[0].patch, "Lead");
    EXPECT_EQ(multi.parts[0].channel, 4);
    EXPECT_EQ(multi.parts[1].patch, "");
    EXPECT_EQ(multi.parts[1].channel, -1) << "an unreadable channel is none";
    EXPECT_EQ(multi.parts[2].channel, 0);
    EXPECT_EQ(multi.mapMode, parameterValueToIndex(2.0f));
    EXPECT_FALSE(summarizeMulti("<VexoPart/>", multi));
    EXPECT_FALSE(summarizeMulti("<DadudOzuduv><unclosed></DadudOzuduv>", multi));
}

TEST(PartReport, TheProductsMultiReportsItsTwoPartsAndTheNotesOfChannelFive)
{
    using namespace part_report;
    const std::string dir = makeTempDir("partreport");
    const std::string multi = dir + "/LeadPad.mlt_brs";
    ASSERT_TRUE(writeMulti(dir, multi));
    const std::string song = dir + "/song.mid";
    brastel::test::writeFileBytes(dir + "/song.py", kSong);
    int status = -1;
    std::string said = runJoined(brastel::test::systemPython() + " '" + dir + "/song.py' '" + song + "'", &status);
    ASSERT_EQ(status, 0) << said;

    said = runJoined(std::string("timeout 300 ") + BRASTEL_RENDERER + " --module '" + BRASTEL_MODULE + "' --multi '" +
                         multi + "' --tail 0.2 '" + song + "' '" + dir + "/out.wav'",
                     &status);
    ASSERT_EQ(status, 0) << said;
    for (const char* line : {"brastel-render: part 1 \"Lead\" on MIDI channel 1: 3 notes\n",
                             "brastel-render: part 2 \"Pad\" on MIDI channel 2: 2 notes\n",
                             "brastel-render: 4 notes on MIDI channel 5 reached no part\n"})
        EXPECT_NE((said + "\n").find(line), std::string::npos) << line << said;
    EXPECT_EQ(said.find("part 5"), std::string::npos) << said;
    EXPECT_EQ(said.find("input mapper"), std::string::npos) << said;
    EXPECT_NE(said.find("x real time"), std::string::npos) << said;
}
