// A layer's level follows a matrix row: a part given a sine, its LFO 1
// synchronised at a quarter note and routed to layer A's level, saved by the
// product's part and rendered by the command-line renderer at 120 BPM. The
// loudness swings twice a second; without the row it holds still. numpy
// measures the rendered file.
#include "ModSourceTable.h"
#include "PartLfo.h"
#include "HeldNoteSwing.h"
#include "ProductWriter.h"
#include "RenderCommands.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "VexoDadudOzuduv.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Named apart: the test files of this folder compile as one unit.
namespace layer_level_swing {

using brastel::test::makeTempDir;

constexpr int kLayerALevel = 8;
constexpr int kFirstRow = 1695;
constexpr int kLfo1Centre = 2170;
constexpr int kLfo1Swing = 2171;
constexpr int kLfo1Rate = 2172;
constexpr int kLfo1Sync = 2179;
constexpr int kQuarterNote = 12;  // "1/4" among the synchronised rates


std::string hexValue(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

// A fresh master's part 0 given a sine on layer A (key tracked, no shift,
// amplitude envelope on) by a small patch read, then LFO 1 synchronised at a
// quarter note. The part saves the patch as the product does, first as it is
// (still), then with row 0 carrying LFO 1 to layer A's level (routed): one
// master writes both, as starting one costs more than the edit between them.
void writeSwingPatches(const std::string& still, const std::string& routed)
{
    const std::string dir = makeTempDir("swingsource");
    const std::string voice = dir + "/Sine.prt_brs";
    const std::string text =
        "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
        "<VexoPart >\n<SynthEngine >\n<SYNTHENG Vers=\"25\" gain=\"3f400000\" poly=\"3f800000\" >\n<VOICE >\n"
        "<OSC type=\"" + hexValue(indexToParameterValue(1)) + "\" level=\"3f400000\" reptch=\"" + hexValue(1.0f) +
        "\" semi=\"" + hexValue(indexToParameterValue(24)) + "\" oct=\"" + hexValue(indexToParameterValue(2)) +
        "\" hrdsnc=\"" + hexValue(1.0f) +
        "\" >\n</OSC>\n <AENVPARAMS onOff=\"3f800000\" >\n</AENVPARAMS>\n"
        " </VOICE>\n </SYNTHENG>\n </SynthEngine>\n </VexoPart>\n";
    ASSERT_TRUE(brastel::test::writeFileBytes(voice, text));
    VexoDadudOzuduv writer;
    render_commands::startWriter(writer);
    auto* part = static_cast<VexoEngine*>(writer.part(0));
    ASSERT_EQ(part->loadPatchFile(voice.c_str(), "", part->patchLoadFlags()), 0);
    part->setParameter(kLayerALevel, 0, 0, 0.6f);
    part->setParameter(kLfo1Centre, 0, 0, 0.5f);
    part->setParameter(kLfo1Swing, 0, 0, 1.0f);
    part->setParameter(kLfo1Sync, 0, 0, indexToParameterValue(1));
    part->setParameter(kLfo1Rate, 0, 0, (kQuarterNote + 0.5f) / 27.0f);
    char rate[64] = {};
    part->getParameterDisplay(kLfo1Rate, rate, part->getParameter(kLfo1Rate));
    EXPECT_STREQ(rate, "1/4");
    writer.runMainThreadTasks();
    ASSERT_EQ(part->savePatchFile(still.c_str(), nullptr, nullptr, 0), 1);
    {
        const ModSourceTable& table = part->modulationTable();
        const int from = table.indexOfModulator(&part->lfo(0)->output);
        const int to = table.findEntryById(kLayerALevel);
        ASSERT_GE(from, 0);
        ASSERT_GE(to, 0) << "layer A's level takes rows";
        EXPECT_STREQ(table.getEntryName(to), "A level");
        part->setParameter(kFirstRow, 0, 0, indexToParameterValue(from + 1));
        part->setParameter(kFirstRow + 1, 0, 0, indexToParameterValue(to + 1));
        part->setParameter(kFirstRow + 3, 0, 0, 0.3f);
    }
    writer.runMainThreadTasks();
    ASSERT_EQ(part->savePatchFile(routed.c_str(), nullptr, nullptr, 0), 1);
}

using held_note_swing::Swing;


// The render of the patch in the folder, its figures printed.
Swing renderedSwing(const std::string& dir, bool routed)
{
    const Swing swing = held_note_swing::renderedSwing(dir, dir + "/Swing.prt_brs");
    std::printf("level swing: %.4f Hz, %.3f dB (%s)\n", swing.hz, swing.decibels, routed ? "row" : "no row");
    return swing;
}

} // namespace layer_level_swing

TEST(LayerLevelSwingRender, ALevelRowFromASynchronisedLfoSwingsAtItsNoteValue)
{
    using namespace layer_level_swing;
    // The writer and the renderer read the installed product data (the
    // renderer plays the patch in its default multi).
    ASSERT_FALSE(render_commands::installedProductBundle().empty());
    const std::string routedDir = makeTempDir("levelswing"), stillDir = makeTempDir("levelstill");
    writeSwingPatches(stillDir + "/Swing.prt_brs", routedDir + "/Swing.prt_brs");
    const Swing routed = renderedSwing(routedDir, true);
    EXPECT_NEAR(routed.hz, 2.0, 0.05);
    EXPECT_GT(routed.decibels, 3.0);
    const Swing still = renderedSwing(stillDir, false);
    EXPECT_LT(still.decibels, 0.5);
}
