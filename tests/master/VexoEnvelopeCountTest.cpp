// The product's parts keep four of their six modulation envelopes in use: the
// other two are listed under their hidden names, get no depth or speed
// targets, and a row routed from one of them survives a patch load and save.
// Patches are edited by python3's xml.etree between the save and the load.
#include "../engine/MatrixRows.h"
#include "MasterTestEngine.h"
#include "ModSourceTable.h"
#include "TestSupport.h"
#include "VexoDadudOzuduv.h"
#include "VexoEngine.h"
#include "VexoMasterAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::systemPython;

namespace {

constexpr int kLayerAAmplitude = 29;  // layer A's oscillator amplitude ("atrm")

// The names of the part's modulation sources, or of its targets.
std::vector<std::string> tableNames(SynthEngine& part, bool targets)
{
    ModSourceTable& table = part.modulationTable();
    std::vector<std::string> names;
    const int count = targets ? table.entryCount() : table.modulatorCount();
    for (int i = 0; i < count; ++i)
        names.push_back(targets ? table.getEntryName(i) : table.getSourceName(i));
    return names;
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& n : names)
        if (n == name)
            return true;
    return false;
}

TEST(VexoEnvelopeCount, EveryPartListsFourEnvelopesInUseAndTwoHidden)
{
    ScopedStore store;
    VexoDadudOzuduv master;
    startPlaying(master);
    for (int p = 0; p < master.getPartCount(); ++p) {
        SCOPED_TRACE(p);
        auto* part = dynamic_cast<VexoEngine*>(master.part(p));
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->getModEnvelopeCount(), 4);
        const std::vector<std::string> names = tableNames(*part, false);
        const std::vector<std::string> expected = {"ModEnv1", "ModEnv2", "ModEnv3", "ModEnv4",
                                                   "xModEnv5", "xModEnv6", "SceneSel"};
        auto first = std::find(names.begin(), names.end(), "ModEnv1");
        ASSERT_NE(first, names.end());
        ASSERT_GE(names.end() - first, long(expected.size()));
        EXPECT_EQ(std::vector<std::string>(first, first + long(expected.size())), expected);
        EXPECT_FALSE(contains(names, "ModEnv5"));
        EXPECT_FALSE(contains(names, "ModEnv6"));

        const std::vector<std::string> targets = tableNames(*part, true);
        for (int e = 1; e <= 6; ++e)
            for (const char* kind : {"Depth", "Speed"}) {
                const std::string name = "Mod Env " + std::to_string(e) + " " + kind;
                // Envelope 1 is the layer's own; 2 to 4 are in use, 5 and 6 not.
                if (e >= 5)
                    EXPECT_FALSE(contains(targets, name)) << name;
                else if (e >= 2)
                    EXPECT_TRUE(contains(targets, name)) << name;
            }
    }
}

TEST(VexoEnvelopeCount, ARowFromAHiddenEnvelopeSurvivesLoadAndSave)
{
    ScopedStore store;
    VexoDadudOzuduv master;
    startPlaying(master);
    auto* part = dynamic_cast<VexoEngine*>(master.part(0));
    ASSERT_NE(part, nullptr);
    const std::string folder = makeTempDir("hidden-envelope");
    const std::string saved = folder + "/Saved.prt_brs";
    const std::string edited = folder + "/Edited.prt_brs";
    const std::string again = folder + "/Again.prt_brs";
    ASSERT_EQ(part->savePatchFile(saved.c_str(), nullptr, "prt_", 0), 1);
    // The target of layer A's oscillator amplitude, by its parameter.
    ModSourceTable& table = part->modulationTable();
    const int entry = table.findEntryById(kLayerAAmplitude);
    ASSERT_GE(entry, 0);
    const std::string level = table.getEntryName(entry);

    // Row 5 of the saved matrix routed by python from "xModEnv5" to layer A's amplitude.
    const std::string edit =
        systemPython() + " -c \"import sys, xml.etree.ElementTree as ET\n"
                         "tree = ET.parse(sys.argv[1])\n"
                         "rows = [e for e in tree.iter() if 'source5' in e.attrib]\n"
                         "assert len(rows) == 1, len(rows)\n"
                         "rows[0].set('source5', 'xModEnv5')\n"
                         "rows[0].set('target5', sys.argv[3])\n"
                         "tree.write(sys.argv[2], encoding='ISO-8859-1')\n\" '" +
        saved + "' '" + edited + "' '" + level + "'";
    std::string said;
    ASSERT_EQ(runCommand(edit, &said), 0) << said;

    ASSERT_EQ(part->loadPatchFile(edited.c_str(), "", part->patchLoadFlags()), 0);
    EXPECT_EQ(sourceName(*part, 5), "xModEnv5");
    EXPECT_EQ(targetName(*part, 5), level);
    ASSERT_EQ(part->savePatchFile(again.c_str(), nullptr, "prt_", 0), 1);

    const std::string read =
        systemPython() + " -c \"import sys, xml.etree.ElementTree as ET\n"
                         "rows = [e for e in ET.parse(sys.argv[1]).iter() if 'source5' in e.attrib]\n"
                         "print(rows[0].get('source5'), rows[0].get('target5'), sep='|')\n\" '" +
        again + "'";
    ASSERT_EQ(runCommand(read, &said), 0) << said;
    EXPECT_EQ(said, "xModEnv5|" + level + "\n");
}

} // namespace
