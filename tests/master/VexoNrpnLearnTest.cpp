// An NRPN learn kept in a multi file and restored with the multi's learns
// moves its target over the full 14-bit range of the data entry pair.
#include "MasterTestEngine.h"
#include "MidiLearn.h"
#include "TestSupport.h"
#include "VexoDadudOzuduv.h"
#include "VexoMasterAudio.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kPartALevel = 756 + 8;  // part 0's layer A level in the master's index space
constexpr int kNrpn = 1000;           // 7 * 128 + 104

TEST(VexoNrpnLearn, ARestoredNrpnLearnTakesFourteenBitValues)
{
    ScopedStore store;
    const std::string multi = brastel::test::makeTempDir("nrpn-multi") + "/Nrpn.mlt_brs";
    {
        VexoDadudOzuduv writer;
        startPlaying(writer);
        writer.ensureInitialState(1);
        ASSERT_NE(writer.addLearn(kPartALevel, kLearnKindController, kNrpn, 0, 0, 0, 1, 1, nullptr, 0, 0), nullptr);
        // The multi file is the multi's text (the host chunk less its zero).
        void* data = nullptr;
        const int length = writer.getChunk(&data, 0) - 1;
        ASSERT_GT(length, 0);
        ASSERT_TRUE(brastel::test::writeFileBytes(multi, std::string(static_cast<const char*>(data), size_t(length))));
    }

    VexoDadudOzuduv master;
    startPlaying(master);
    master.setLoadMidiLearnEnabled(1);  // "LoadNoMIDILearn" 0: a multi read brings its learns
    ASSERT_EQ(ScopedStore::get("General", "LoadNoMIDILearn"), "0");
    ASSERT_EQ(master.openMulti(multi.c_str(), "", 0), 1);
    master.setParameter(1 + InputMapper::kMapMode, 0, 0, 0.0f);  // no performance mode
    constexpr int kBlock = 256;
    HostOutputs out(kBlock);
    master.processReplacing(nullptr, out.pointers, kBlock);
    for (int msb : {1, 32, 64, 127}) {
        SCOPED_TRACE(msb);
        sendNotes(master, {{0xB0, 99, 7, 0}, {0xB0, 98, 104, 1}, {0xB0, 6, msb, 2}, {0xB0, 38, 0, 3}});
        master.processReplacing(nullptr, out.pointers, kBlock);
        master.processReplacing(nullptr, out.pointers, kBlock);
        EXPECT_NEAR(master.getParameter(kPartALevel), msb * 128.0f / 16383.0f, 1e-4f);
    }
}

} // namespace
