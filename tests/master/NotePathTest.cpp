// The note path of the product's master as a host drives it: where inside a
// host block a note starts.
#include "MasterTestEngine.h"
#include "ToneMeasures.h"
#include "VexoMasterAudio.h"

#include "ValueConversions.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// A note given at a frame of a 512-frame host block sounds from that frame
// on (plus the master's constant delay), not from the block's first frame; a
// block's later notes too.
TEST(NotePath, HostNotesStartAtTheirFrameInsideTheBlock)
{
    ScopedStore store;
    VexoDadudOzuduv master;
    startPlaying(master);
    loadBuiltInSourcePatch(master, "notetiming");

    constexpr int kBlock = 512;
    constexpr int kDelay = VexoDadudOzuduv::kRenderLatency;
    HostOutputs out(kBlock);
    for (int b = 0; b < 20; ++b)
        master.processReplacing(nullptr, out.pointers, kBlock);  // the load's changes reach the part
    ASSERT_EQ(out.peak(0), 0.0f);

    // The block of the note and the next one, end to end (channel 0).
    auto twoBlocks = [&](HostOutputs& first, HostOutputs& second) {
        master.processReplacing(nullptr, first.pointers, kBlock);
        master.processReplacing(nullptr, second.pointers, kBlock);
        std::vector<float> joined(first.data[0]);
        joined.insert(joined.end(), second.data[0].begin(), second.data[0].end());
        return joined;
    };
    auto firstAbove = [](const std::vector<float>& d, float threshold) {
        for (size_t i = 0; i < d.size(); ++i)
            if (std::fabs(d[i]) > threshold)
                return int(i);
        return -1;
    };

    constexpr float kSilence = 1e-4f;
    HostOutputs next(kBlock);
    for (int delta : {0, 100, 300, 511}) {
        SCOPED_TRACE(delta);
        sendNotes(master, {{0x90, 60, 100, delta}});
        const std::vector<float> played = twoBlocks(out, next);
        const int first = firstAbove(played, kSilence);
        ASSERT_GE(first, 0) << "the note sounds";
        EXPECT_GE(first, delta + kDelay);
        EXPECT_LE(first, delta + kDelay + 4);
        sendNotes(master, {{0x80, 60, 0, 0}});
        for (int b = 0; b < 40; ++b)
            master.processReplacing(nullptr, out.pointers, kBlock);
        ASSERT_LT(out.peak(0), kSilence) << "silent again before the next case";
    }

    // Two notes of one block, the second at frame 300: the first sounds
    // alone until then.
    HostOutputs alone(kBlock), aloneNext(kBlock);
    sendNotes(master, {{0x90, 60, 100, 0}});
    const std::vector<float> single = twoBlocks(alone, aloneNext);
    sendNotes(master, {{0x80, 60, 0, 0}});
    for (int b = 0; b < 40; ++b)
        master.processReplacing(nullptr, out.pointers, kBlock);
    HostOutputs both(kBlock), bothNext(kBlock);
    sendNotes(master, {{0x90, 60, 100, 0}, {0x90, 67, 100, 300}});
    const std::vector<float> pair = twoBlocks(both, bothNext);
    int firstDifference = -1;
    for (size_t i = 0; i < pair.size() && firstDifference < 0; ++i)
        if (std::fabs(pair[i] - single[i]) > kSilence)
            firstDifference = int(i);
    EXPECT_GE(firstDifference, 300 + kDelay);
    EXPECT_LE(firstDifference, 304 + kDelay);
}

// A layer that plays a synthesis waveform, and nothing else, sounds its
// note's pitch through the layered note path: the sine at A4 and A5, the
// fat saw-square at A4 (its fundamental is its strongest partial).
TEST(NotePath, ASynthesisLayerSoundsItsNotesPitch)
{
    ScopedStore store;
    VexoDadudOzuduv master;
    startPlaying(master);

    struct Case {
        int typeStep;
        int key;
        double hz;
    };
    const Case cases[] = {{1, 69, 440.0}, {1, 81, 880.0}, {5, 69, 440.0}};
    constexpr int kBlock = 512;
    HostOutputs out(kBlock);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type step " << c.typeStep << " key " << c.key);
        loadVoicePatch(master, "synthlayer", synthesisPatch(c.typeStep));
        for (int b = 0; b < 20; ++b)
            master.processReplacing(nullptr, out.pointers, kBlock);  // the load's changes reach the part
        ASSERT_EQ(out.peak(0), 0.0f);
        sendNotes(master, {{0x90, c.key, 100, 0}});
        std::vector<float> played;
        for (int b = 0; b < 24; ++b) {
            master.processReplacing(nullptr, out.pointers, kBlock);
            played.insert(played.end(), out.data[0].begin(), out.data[0].end());
        }
        float peak = 0.0f;
        for (float v : played)
            peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.05f) << "the synthesis layer sounds";
        // 8192 frames from 0.05 s on, past the attack.
        const std::vector<float> window(played.begin() + 2400, played.begin() + 2400 + 8192);
        EXPECT_NEAR(strongestFrequency(window, 48000.0, 2000.0), c.hz, 1.5);
        sendNotes(master, {{0x80, c.key, 0, 0}});
        for (int b = 0; b < 40; ++b)
            master.processReplacing(nullptr, out.pointers, kBlock);
        ASSERT_LT(out.peak(0), 1e-4f) << "silent after the release";
    }
}

// A chord played at once after a whole patch is loaded, while the part still
// applies the load's deferred changes a few at a time (the patch's
// polyphony among the last of them, growing the part's voice pool), sounds
// through the end of that pass and on while its keys are held.
TEST(NotePath, AChordStartedDuringTheLoadsDeferredChangesKeepsSounding)
{
    ScopedStore store;
    VexoDadudOzuduv master;
    startPlaying(master);
    constexpr int kWindow = 480;  // 10 ms at 48 kHz
    HostOutputs out(kWindow);

    // The whole patch, every value written, as the product saves it: part
    // 1 reads the sine patch and writes itself out.
    const std::string folder = brastel::test::makeTempDir("chordload");
    const std::string minimal = folder + "/Sine.prt_brs";
    ASSERT_TRUE(brastel::test::writeFileBytes(
        minimal, "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
                 "<!DOCTYPE s1 SYSTEM \"zaz:/style/dtd/document.dtd\">\n"
                 "<VexoPart >\n<SynthEngine >\n<SYNTHENG Vers=\"25\" gain=\"3f400000\" poly=\"3f800000\" >\n"
                 "<VOICE >\n" + synthesisPatch(1) + " </VOICE>\n </SYNTHENG>\n </SynthEngine>\n </VexoPart>\n "));
    auto* writer = static_cast<VexoEngine*>(master.part(1));
    ASSERT_EQ(writer->loadPatchFile(minimal.c_str(), "", writer->patchLoadFlags()), 0);
    for (int w = 0; w < 20; ++w)
        master.processReplacing(nullptr, out.pointers, kWindow);
    const std::string whole = folder + "/Whole Sine.prt_brs";
    ASSERT_EQ(writer->savePatchFile(whole.c_str(), nullptr, nullptr, 0), 1);

    MasterPart* part = master.part(0);
    ASSERT_EQ(part->loadPatchFile(whole.c_str(), "", part->patchLoadFlags()), 0);
    master.setParameter(1 + InputMapper::kMapMode, 0, 0, 0.0f);  // no performance mode
    master.setParameter(313, 0, 0, 0.0f);                         // part 0 on channel 1
    sendNotes(master, {{0x90, 57, 70, 0}, {0x90, 60, 70, 0}, {0x90, 64, 70, 0}});
    std::vector<double> levels;
    for (int w = 0; w < 100; ++w) {
        master.processReplacing(nullptr, out.pointers, kWindow);
        double sum = 0.0;
        for (float v : out.data[0])
            sum += double(v) * double(v);
        levels.push_back(std::sqrt(sum / kWindow));
    }
    ASSERT_GT(levels[1], 0.01) << "the chord sounds from its first windows on";
    for (size_t w = 1; w < levels.size(); ++w)
        ASSERT_GT(levels[w], 0.01) << "window " << w << " (" << (w * 10) << " ms)";
}

} // namespace
