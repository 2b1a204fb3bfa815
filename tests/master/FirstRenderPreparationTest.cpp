// The work a resume does for the first render: a patch read asks the next
// render to deliver every changed parameter of the part at once; prepared
// after the resume, that delivery happens on the main thread, so the first
// render has nothing left to apply, and sounds exactly as it would have.
#include "RandomNumbers.h"
#include "VexoMasterAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

int pendingParameters(MasterPart& part)
{
    int pending = 0;
    for (int i = 0; i < part.getParameterCount(); ++i)
        pending += part.isParameterPending(i) ? 1 : 0;
    return pending;
}

// Both channels of the first render and of a held chord over `blocks` blocks
// after it (the master takes its own channel settings in its first render).
std::vector<float> playChord(VexoDadudOzuduv& master, int blocks)
{
    HostOutputs out(128);
    std::vector<float> played;
    // The voices' shared random generator from the same state for both.
    randomState.store(0x5eed1234u, std::memory_order_relaxed);
    for (int b = 0; b <= blocks; ++b) {
        if (b == 1)
            sendNotes(master, {{0x90, 60, 100, 0}, {0x90, 64, 90, 17}, {0x90, 67, 80, 40}});
        master.processReplacing(nullptr, out.pointers, 128);
        played.insert(played.end(), out.data[0].begin(), out.data[0].end());
        played.insert(played.end(), out.data[1].begin(), out.data[1].end());
    }
    return played;
}

} // namespace

TEST(FirstRenderPreparation, AResumeDeliversWhatAReadAskedAndTheFirstRenderSoundsTheSame)
{
    VexoDadudOzuduv prepared, plain;
    for (VexoDadudOzuduv* master : {&prepared, &plain}) {
        startPlaying(*master);
        loadVoicePatch(*master, "firstrender", synthesisPatch(5));
    }
    MasterPart& part = *prepared.part(0);
    ASSERT_GT(pendingParameters(part), 0) << "the read left changes for the render";
    prepared.prepareFirstRender();
    EXPECT_EQ(pendingParameters(part), 0) << "the first render finds nothing to apply";

    const std::vector<float> a = playChord(prepared, 40);
    const std::vector<float> b = playChord(plain, 40);
    ASSERT_EQ(a.size(), b.size());
    float loudest = 0.0f;
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        loudest = std::max(loudest, std::fabs(a[i]));
        differing += a[i] != b[i] ? 1 : 0;
    }
    EXPECT_GT(loudest, 0.05f) << "the chord sounds";
    EXPECT_EQ(differing, 0u) << "the prepared render repeats the plain one to the bit";
}
