// A rack unit's level follows a matrix row in each of the part's four racks:
// a part given a sine, the Graphic 7-Band EQ in the rack's first slot and
// LFO 1 running free at 6 Hz, routed by row 0 to the EQ's "Output" under the
// target name the rack lists for it. The product's part saves the patch and
// the command-line renderer plays it through the module. The loudness swings
// six times a second; without the row it holds still. numpy measures the
// rendered file.
#include "ModSourceTable.h"
#include "PartLfo.h"
#include "PartParameterLayout.h"
#include "HeldNoteSwing.h"
#include "ProductWriter.h"
#include "RenderCommands.h"
#include "StringList.h"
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
namespace rack_level_swing {

using brastel::test::makeTempDir;

constexpr int kFirstRow = PartLayout::kMatrixFirst;
constexpr int kLfo1Centre = 2170;
constexpr int kLfo1Swing = 2171;
constexpr int kLfo1Rate = 2172;
constexpr int kLfo1Sync = 2179;
constexpr int kGraphicEq7Band = 9;
constexpr int kOutput = 8;  // the EQ's output level among its parameters
constexpr int kAuxSend = 2506;
constexpr int kAuxReturn = 2505;

int layerLevel(int layer) { return PartLayout::layerFirstIndex(layer) + 1; }

// A rack of the part: its number for listRackTargets, its first slot's type
// parameter, the name its EQ's output is listed under, the layer that plays.
struct RackCase {
    const char* name;
    int rack;
    int slot;
    const char* target;
    int layer;
};

const RackCase kRacks[] = {
    {"layer A", 0, PartLayout::layerFirstIndex(0) + PartLayout::kLayerRackOffset, "A E1P8", 0},
    {"layer B", 1, PartLayout::layerFirstIndex(1) + PartLayout::kLayerRackOffset, "B E1P8", 1},
    {"part", 2, PartLayout::partRackFirstIndex(0), "E1P8", 0},
    {"part aux", 3, PartLayout::partRackFirstIndex(1), "AE1P8", 0},
};


std::string hexValue(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

// One layer's sine (key tracked, no shift, amplitude envelope on).
std::string sineVoice()
{
    return "<VOICE >\n<OSC type=\"" + hexValue(indexToParameterValue(1)) + "\" level=\"3f400000\" reptch=\"" +
           hexValue(1.0f) + "\" semi=\"" + hexValue(indexToParameterValue(24)) + "\" oct=\"" +
           hexValue(indexToParameterValue(2)) + "\" hrdsnc=\"" + hexValue(1.0f) +
           "\" >\n</OSC>\n <AENVPARAMS onOff=\"3f800000\" >\n</AENVPARAMS>\n </VOICE>\n ";
}

// A fresh master's part 0 given a sine on both layers by a small patch read,
// the other layer silenced, the EQ in the rack's first slot (the part aux
// rack fed by the part's full send) and LFO 1 free at 6 Hz. The part saves
// the patch as the product does, first as it is (still), then with row 0
// carrying LFO 1 to the EQ's output (routed): one master writes both, as
// starting one costs more than the edit between them. The EQ's preset comes
// from the installed product data.
void writeSwingPatches(const RackCase& rack, const std::string& still, const std::string& routed)
{
    const std::string dir = makeTempDir("rackswingsource");
    const std::string voice = dir + "/Sine.prt_brs";
    const std::string text =
        "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
        "<VexoPart >\n<SynthEngine >\n<SYNTHENG Vers=\"25\" gain=\"3f400000\" poly=\"3f800000\" >\n" +
        sineVoice() + sineVoice() + "</SYNTHENG>\n </SynthEngine>\n </VexoPart>\n";
    ASSERT_TRUE(brastel::test::writeFileBytes(voice, text));
    VexoDadudOzuduv writer;
    render_commands::startWriter(writer);
    auto* part = static_cast<VexoEngine*>(writer.part(0));
    ASSERT_EQ(part->loadPatchFile(voice.c_str(), "", part->patchLoadFlags()), 0);
    part->setParameter(layerLevel(rack.layer), 0, 0, 0.6f);
    part->setParameter(layerLevel(1 - rack.layer), 0, 0, 0.0f);
    if (rack.rack == 3) {
        part->setParameter(kAuxSend, 0, 0, 1.0f);
        part->setParameter(kAuxReturn, 0, 0, 1.0f);
    }
    part->setParameter(rack.slot, 0, 0, indexToParameterValue(kGraphicEq7Band));
    writer.runMainThreadTasks();
    ASSERT_EQ(parameterValueToIndex(part->getParameter(rack.slot)), kGraphicEq7Band);
    EXPECT_GT(part->getParameter(rack.slot + 1), 0.5f) << "the slot is on";
    EXPECT_NEAR(part->getParameter(rack.slot + 2 + kOutput), 0.5f, 1e-6f) << "the EQ's output at unity";
    part->setParameter(kLfo1Centre, 0, 0, 0.5f);
    part->setParameter(kLfo1Swing, 0, 0, 1.0f);
    part->setParameter(kLfo1Sync, 0, 0, 0.0f);
    part->setParameter(kLfo1Rate, 0, 0, 0.5f);
    char rate[64] = {};
    part->getParameterDisplay(kLfo1Rate, rate, part->getParameter(kLfo1Rate));
    EXPECT_STREQ(rate, "6.00 Hz");
    writer.runMainThreadTasks();
    ASSERT_EQ(part->savePatchFile(still.c_str(), nullptr, nullptr, 0), 1);
    {
        // The rack lists the EQ's output under the name the row takes.
        StringList names, targets;
        ASSERT_EQ(part->listRackTargets(rack.rack, names, targets), 1);
        std::string target;
        for (int i = 0; i < names.count(); ++i)
            if (std::strstr(names.textAt(i), " - Output"))
                target = targets.textAt(i);
        EXPECT_EQ(target, rack.target);
        const ModSourceTable& table = part->modulationTable();
        const int from = table.indexOfModulator(&part->lfo(0)->output);
        const int to = table.findEntryByName(rack.target, 0);
        ASSERT_GE(from, 0);
        ASSERT_GE(to, 0) << rack.target << " takes rows";
        part->setParameter(kFirstRow, 0, 0, indexToParameterValue(from + 1));
        part->setParameter(kFirstRow + 1, 0, 0, indexToParameterValue(to + 1));
        part->setParameter(kFirstRow + 3, 0, 0, 0.3f);
    }
    writer.runMainThreadTasks();
    ASSERT_EQ(part->savePatchFile(routed.c_str(), nullptr, nullptr, 0), 1);
}

using held_note_swing::Swing;


// The render of the patch in the folder, its figures printed.
Swing renderedSwing(const RackCase& rack, const std::string& dir, bool routed)
{
    // Held for two seconds: the 6-Hz swing shows nine times over the 1.5 s measured.
    const Swing swing = held_note_swing::renderedSwing(dir, dir + "/Swing.prt_brs", 4);
    std::printf("%s rack level swing: %.4f Hz, %.3f dB (%s)\n", rack.name, swing.hz, swing.decibels,
                routed ? "row" : "no row");
    return swing;
}

} // namespace rack_level_swing

TEST(RackLevelSwingRender, ARowFromAFreeLfoSwingsTheLevelOfAUnitInEveryRackOfThePart)
{
    using namespace rack_level_swing;
    for (const RackCase& rack : kRacks) {
        SCOPED_TRACE(rack.name);
        // The writer and the renderer read the installed product data (the
        // renderer plays the patch in its default multi).
        ASSERT_FALSE(render_commands::installedProductBundle().empty());
        const std::string routedDir = makeTempDir("rackswing"), stillDir = makeTempDir("rackstill");
        writeSwingPatches(rack, stillDir + "/Swing.prt_brs", routedDir + "/Swing.prt_brs");
        const Swing routed = renderedSwing(rack, routedDir, true);
        EXPECT_NEAR(routed.hz, 6.0, 0.2);
        EXPECT_GT(routed.decibels, 3.0);
        const Swing still = renderedSwing(rack, stillDir, false);
        EXPECT_LT(still.decibels, 0.5);
    }
}
