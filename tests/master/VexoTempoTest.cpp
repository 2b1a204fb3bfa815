// A part that no patch has set runs at the host's tempo: a fresh master's
// parts, the parts of the factory multis this build writes, and a patch saved
// from a fresh part.
#include "../engine/FixedTempoHost.h"
#include "MasterTestEngine.h"
#include "TestSupport.h"
#include "VexoDadudOzuduv.h"
#include "VexoEngine.h"
#include "VexoMasterAudio.h"

#include <gtest/gtest.h>

#include <string>

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::systemPython;

namespace {

constexpr int kTimeScale = 2526;

void expectEveryPartAtTheHostsTempo(VexoDadudOzuduv& master)
{
    for (float bpm : {90.0f, 120.0f}) {
        FixedTempoHost host(bpm);
        master.setHostListener(&host);
        for (int p = 0; p < master.getPartCount(); ++p) {
            auto* part = dynamic_cast<VexoEngine*>(master.part(p));
            ASSERT_NE(part, nullptr);
            EXPECT_FLOAT_EQ(part->getTempo(), bpm) << "part " << p;
        }
        master.setHostListener(nullptr);
    }
}

TEST(VexoTempo, AFreshMastersPartsRunAtTheHostsTempo)
{
    ScopedStore store;
    VexoDadudOzuduv master;
    startPlaying(master);
    expectEveryPartAtTheHostsTempo(master);
    // A part cleared for a patch read without a time scale of its own too.
    auto* part = dynamic_cast<VexoEngine*>(master.part(2));
    part->setParameter(kTimeScale, 0, 0, 0.0f);
    part->clearPart(0);
    expectEveryPartAtTheHostsTempo(master);
}

TEST(VexoTempo, TheFactoryMultisPartsRunAtTheHostsTempo)
{
    const std::string resources = BRASTEL_FACTORY_RESOURCES;
    for (const std::string name : {"/Defaults/Factory/default factory.mlt_brs", "/Defaults/initial.mlt_brs"}) {
        SCOPED_TRACE(name);
        ScopedStore store;
        VexoDadudOzuduv master;
        startPlaying(master);
        // Every part a step away from the host's tempo before the read.
        for (int p = 0; p < master.getPartCount(); ++p)
            master.part(p)->setParameter(kTimeScale, 0, 0, 0.0f);
        ASSERT_EQ(master.openMulti((resources + name).c_str(), "", 0), 1);
        expectEveryPartAtTheHostsTempo(master);
    }
}

// A patch saved from a part no patch has set keeps the host's tempo: its
// "tscl" (read back by python's xml.etree) is the step of factor 1, and a
// part that reads it runs at the host's 120 BPM.
TEST(VexoTempo, APatchSavedFromAFreshPartRunsAtTheHostsTempo)
{
    ScopedStore store;
    const std::string folder = makeTempDir("fresh-tempo");
    const std::string patch = folder + "/Fresh.prt_brs";
    {
        VexoDadudOzuduv writer;
        startPlaying(writer);
        auto* fresh = dynamic_cast<VexoEngine*>(writer.part(1));
        ASSERT_NE(fresh, nullptr);
        ASSERT_EQ(fresh->savePatchFile(patch.c_str(), nullptr, "prt_", 0), 1);
    }
    const std::string read =
        systemPython() + " -c \"import sys, struct, xml.etree.ElementTree as ET\n"
                         "found = [e.get('tscl') for e in ET.parse(sys.argv[1]).iter() if 'tscl' in e.attrib]\n"
                         "assert len(found) == 1, found\n"
                         "print(int(struct.unpack('>f', bytes.fromhex(found[0]))[0] * 50 + 0.001))\n\" '" +
        patch + "'";
    std::string said;
    ASSERT_EQ(runCommand(read, &said), 0) << said;
    EXPECT_EQ(said, "3\n") << "the step of factor 1";

    VexoDadudOzuduv master;
    startPlaying(master);
    // Part 0 a step away from the host's tempo before the read.
    master.part(0)->setParameter(kTimeScale, 0, 0, 0.0f);
    MasterPart* part = master.part(0);
    ASSERT_EQ(part->loadPatchFile(patch.c_str(), "", part->patchLoadFlags()), 0);
    FixedTempoHost host(120.0f);
    master.setHostListener(&host);
    EXPECT_FLOAT_EQ(dynamic_cast<VexoEngine*>(part)->getTempo(), 120.0f);
    master.setHostListener(nullptr);
}

} // namespace
