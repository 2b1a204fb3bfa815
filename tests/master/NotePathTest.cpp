// The note path of the product's master as a host drives it: where inside a
// host block a note starts.
#include "MasterTestEngine.h"
#include "VexoMasterAudio.h"

#include <gtest/gtest.h>

namespace {

// A note given at a frame of a 512-frame host block sounds from that frame
// on, not from the block's first frame; a block's later notes too.
TEST(NotePath, HostNotesStartAtTheirFrameInsideTheBlock)
{
    ScopedStore store;
    VexoDadudOzuduv master;
    startPlaying(master);
    loadBuiltInSourcePatch(master, "notetiming");

    constexpr int kBlock = 512;
    HostOutputs out(kBlock);
    for (int b = 0; b < 20; ++b)
        master.processReplacing(nullptr, out.pointers, kBlock);  // the load's changes reach the part
    ASSERT_EQ(out.peak(0), 0.0f);

    constexpr float kSilence = 1e-4f;
    for (int delta : {0, 100, 300, 511}) {
        SCOPED_TRACE(delta);
        sendNotes(master, {{0x90, 60, 100, delta}});
        master.processReplacing(nullptr, out.pointers, kBlock);
        const int first = out.firstFrameAbove(kSilence);
        ASSERT_GE(first, 0) << "the note sounds within its block";
        EXPECT_GE(first, delta);
        EXPECT_LE(first, delta + 4);
        sendNotes(master, {{0x80, 60, 0, 0}});
        for (int b = 0; b < 40; ++b)
            master.processReplacing(nullptr, out.pointers, kBlock);
        ASSERT_LT(out.peak(0), kSilence) << "silent again before the next case";
    }

    // Two notes of one block, the second at frame 300: the first sounds
    // alone until then.
    HostOutputs alone(kBlock);
    sendNotes(master, {{0x90, 60, 100, 0}});
    master.processReplacing(nullptr, alone.pointers, kBlock);
    sendNotes(master, {{0x80, 60, 0, 0}});
    for (int b = 0; b < 40; ++b)
        master.processReplacing(nullptr, out.pointers, kBlock);
    HostOutputs both(kBlock);
    sendNotes(master, {{0x90, 60, 100, 0}, {0x90, 67, 100, 300}});
    master.processReplacing(nullptr, both.pointers, kBlock);
    int firstDifference = -1;
    for (int i = 0; i < kBlock && firstDifference < 0; ++i)
        if (std::fabs(both.data[0][size_t(i)] - alone.data[0][size_t(i)]) > kSilence)
            firstDifference = i;
    EXPECT_GE(firstDifference, 300);
    EXPECT_LE(firstDifference, 304);
}

} // namespace
