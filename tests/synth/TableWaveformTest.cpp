/*
 * Exercises TableWaveform through its public calls: reading and writing 64-frame bundles of 4096
 * floats, naming, clearing, phase rotation and alignment. Sample data comes from two generators, a
 * sine whose height depends on the frame for files on disk and a ramp for frames set from memory,
 * so an expected value can be worked out from the frame and sample index alone. File tests put
 * their bundles in a temporary folder and then go through FileReader or FileWriter. Rotation tests
 * compare against a copy taken earlier, because the waveform's own frames change.
 */
#include "ArchivePacking.h"
#include "FileReader.h"
#include "OscillatorAnalysis.h"
#include "SimpleString.h"
#include "TableWaveform.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <unistd.h>
#include <vector>

using oscillator_analysis::analyse;

namespace {

// Frame k sample h of the bundles the numpy writer makes.
float bundleSample(int k, int h) {
    // The peak is at h = 1024 and grows with the frame: 1/64 in frame 0, 1.0 in frame 63. A
    // mixed-up frame index therefore shows as a wrong height.
    return static_cast<float>((k + 1) / 64.0 * std::sin(2.0 * M_PI * h / 4096.0));
}

// The path goes into the command inside single quotes, so folder and name must not contain one.
// The folder has to exist beforehand.
std::string makeBundle(const std::string& folder, const std::string& name, long bytes) {
    const std::string path = folder + "/" + name;
    analyse("bundle '" + path + "' " + std::to_string(bytes));
    return path;
}

// Each value identifies its place, since 4095 is below the frame step of 10000: 30004 is frame 3,
// sample 4. The largest, 634095, is below 2^24, so floats hold them all exactly and tests may
// compare with EXPECT_EQ.
std::vector<float> ramp() {
    std::vector<float> frames(64 * 4096);
    for (int k = 0; k < 64; ++k)
        for (int h = 0; h < 4096; ++h)
            frames[k * 4096 + h] = static_cast<float>(h) + 10000.0f * k;
    return frames;
}

} // namespace

TEST(TableWaveform, ReadsWholeBundlesAndRefusesShortFiles) {
    const std::string folder = brastel::test::makeTempDir("bundles");
    // A full bundle is 64 * 4096 * 4 = 1048576 bytes. One byte less is refused, twice the size
    // still gives 64 frames, and 16384 bytes, a single whole frame, is not accepted as a shorter
    // table.
    const struct {
        long bytes;
        int result;
        int frames;
    } cases[] = {{1048576, 1, 64}, {1048575, 0, 0}, {2097152, 1, 64}, {16384, 0, 0}};
    for (const auto& c : cases) {
        const std::string path = makeBundle(folder, std::to_string(c.bytes) + ".mrvwf", c.bytes);
        // Checks the generated file first, so a failed generator is not mistaken for a reading
        // error.
        ASSERT_EQ(brastel::test::readFileBytes(path).size(), static_cast<size_t>(c.bytes));
        TableWaveform w;
        FileReader reader(path.c_str());
        EXPECT_EQ(w.readFrames(reader), c.result) << c.bytes;
        EXPECT_EQ(w.frameCount, c.frames) << c.bytes;
        EXPECT_EQ(w.phaseOffset, 0);
        if (c.frames) {
            for (int k : {0, 17, 63})
                for (int h : {0, 1000, 4095})
                    EXPECT_FLOAT_EQ(w.frame(k)[h], bundleSample(k, h)) << k << " " << h;
            EXPECT_EQ(w.frame(64), nullptr);
        }
    }
}

TEST(TableWaveform, ReadsABundleInsideAPackedFolder) {
    const std::string root = brastel::test::makeTempDir("packed");
    ASSERT_EQ(brastel::test::runCommand("mkdir -p '" + root + "/Lib/Waves'"), 0);
    makeBundle(root + "/Lib/Waves", "Glass.mrvwf", 1048576);
    makeBundle(root + "/Lib/Waves", "Cut.mrvwf", 1000);
    SimpleString messages;
    ASSERT_EQ(packFolder((root + "/Lib").c_str(), kAudioModeUnchanged, nullptr, nullptr, nullptr, 2, nullptr, 0,
                         &messages, 0),
              0)
        << messages.text();
    // With the loose files gone, the same paths can only be served from the archive.
    ASSERT_EQ(brastel::test::runCommand("rm -r '" + root + "/Lib'"), 0);

    TableWaveform w;
    FileReader reader((root + "/Lib/Waves/Glass.mrvwf").c_str());
    ASSERT_TRUE(reader.isInArchive());
    EXPECT_EQ(w.readFrames(reader), 1);
    ASSERT_EQ(w.frameCount, 64);
    EXPECT_FLOAT_EQ(w.frame(63)[1024], bundleSample(63, 1024));
    EXPECT_FLOAT_EQ(w.frame(0)[3000], bundleSample(0, 3000));

    // The short entry is refused although the archive goes on after it.
    FileReader cut((root + "/Lib/Waves/Cut.mrvwf").c_str());
    ASSERT_TRUE(cut.isOpen());
    // The waveform still holds Glass here, so this also shows that a failed read from an open
    // reader drops the earlier frames, unlike a closed reader.
    EXPECT_EQ(w.readFrames(cut), 0);
    EXPECT_EQ(w.frameCount, 0);
}

TEST(TableWaveform, AClosedReaderChangesNothing) {
    std::vector<float> frames = ramp();
    TableWaveform w;
    w.setFrames(frames.data());
    FileReader closed;
    EXPECT_EQ(w.readFrames(closed), 0);
    EXPECT_EQ(w.frameCount, 64);
    EXPECT_EQ(w.frame(5)[7], frames[5 * 4096 + 7]);
}

// The loaded flag follows the name, not the frames: a name alone sets it and an empty name resets
// it. copyName returns 1 even for an empty name, and overwrites what the target held.
TEST(TableWaveform, NamesAndLoadedFlag) {
    TableWaveform w;
    EXPECT_EQ(w.isLoaded(), 0);
    w.setName("Glass");
    EXPECT_EQ(w.isLoaded(), 1);
    SimpleString out("old");
    EXPECT_EQ(w.copyName(out), 1);
    EXPECT_STREQ(out.text(), "Glass");
    w.setName("");
    EXPECT_EQ(w.isLoaded(), 0);
    w.setName("Again");
    std::vector<float> frames = ramp();
    w.setFrames(frames.data());
    w.clear();
    EXPECT_EQ(w.isLoaded(), 0);
    EXPECT_EQ(w.frameCount, 0);
    EXPECT_EQ(w.frames, nullptr);
    EXPECT_EQ(w.copyName(out), 1);
    EXPECT_STREQ(out.text(), "");
}

TEST(TableWaveform, PhaseOffsetRotatesFromTheCurrentOffset) {
    std::vector<float> frames = ramp();
    TableWaveform w;
    w.setFrames(frames.data());
    w.setPhaseOffset(100);
    EXPECT_EQ(w.frame(0)[0], 100.0f);
    // Sample 4000 now comes from (4000 + 100) % 4096 = 4, so the rotation wraps within frame 3
    // instead of running into frame 4.
    EXPECT_EQ(w.frame(3)[4000], 30000.0f + 4.0f);
    // 100 -> 50 rotates every frame by 4046 places.
    std::vector<float> before(w.frames, w.frames + 64 * 4096);
    w.setPhaseOffset(50);
    EXPECT_EQ(w.phaseOffset, 50);
    for (int k : {0, 40, 63})
        for (int h : {0, 1, 49, 50, 4095})
            EXPECT_EQ(w.frame(k)[h], before[k * 4096 + (h + 4046) % 4096]) << k << " " << h;
    EXPECT_EQ(w.frame(0)[0], 50.0f);
    std::vector<float> same(w.frames, w.frames + 64 * 4096);
    // Setting the offset already in force must leave the samples untouched, as the rotation is the
    // difference between new and current offset.
    w.setPhaseOffset(50);
    EXPECT_EQ(std::vector<float>(w.frames, w.frames + 64 * 4096), same);
}

TEST(TableWaveform, WritesBundlesAndReportsFailures) {
    const std::string folder = brastel::test::makeTempDir("write");
    std::vector<float> frames = ramp();
    TableWaveform w;
    FileWriter nothing((folder + "/empty.mrvwf").c_str());
    EXPECT_EQ(w.writeFrames(nothing), 0); // no frames
    w.setFrames(frames.data());
    FileWriter writer((folder + "/out.mrvwf").c_str());
    EXPECT_EQ(w.writeFrames(writer), 1);
    // The writer is still in scope, so the data must have reached the file by the time writeFrames
    // returns. The match with the raw floats shows there is no header or conversion.
    const std::string bytes = brastel::test::readFileBytes(folder + "/out.mrvwf");
    ASSERT_EQ(bytes.size(), 1048576u);
    EXPECT_EQ(std::memcmp(bytes.data(), frames.data(), bytes.size()), 0);

    FileWriter blocked((folder + "/no/such/folder/x.mrvwf").c_str());
    EXPECT_EQ(w.writeFrames(blocked), 0);
    // /dev/full exists only on some systems, so the check is skipped where it can't be opened for
    // writing.
    if (access("/dev/full", W_OK) == 0) {
        FileWriter full("/dev/full");
        EXPECT_EQ(w.writeFrames(full), 0); // every write fails
    }
}

TEST(TableWaveform, AlignFramesStartsAtTheRisingZeroCrossingOfTheStrongestHalfCycle) {
    std::vector<float> frames(64 * 4096, 0.0f);
    // Frame 0 rises through zero at 300.5 and frame 1 at 1000.5. The half keeps samples off exact
    // zero, and the whole-number distance of 700 lets a rotation lay one frame onto the other.
    for (int k = 0; k < 2; ++k)
        for (int h = 0; h < 4096; ++h)
            frames[k * 4096 + h] = static_cast<float>(std::sin(2.0 * M_PI * (h - 300.5 - 700.0 * k) / 4096.0));
    TableWaveform w;
    w.setFrames(frames.data());
    w.frameCount = 2; // keep the per-frame search short

    // Without per-frame alignment both frames rotate by the same amount: to the
    // first sample after the summed frames cross zero upwards.
    TableWaveform plain;
    plain.setFrames(frames.data());
    plain.frameCount = 2;
    plain.alignFrames(0);
    std::vector<float> sum(4096);
    for (int h = 0; h < 4096; ++h)
        sum[h] = frames[h] + frames[4096 + h];
    // Looks for a negative sample followed by a positive one, with sample 4095 as the predecessor
    // of sample 0. The sum crosses midway between the frames, at 650.5, which makes g 651.
    int g = -1;
    for (int h = 0; h < 4096 && g < 0; ++h)
        if (sum[(h + 4095) % 4096] < 0.0f && sum[h] > 0.0f)
            g = h;
    ASSERT_GE(g, 0);
    for (int k = 0; k < 2; ++k)
        for (int h : {0, 5, 4095})
            EXPECT_EQ(plain.frame(k)[h], frames[k * 4096 + (h + g) % 4096]) << k << " " << h;

    // With per-frame alignment frame 1 first moves onto frame 0, then both
    // start at frame 0's rising crossing.
    w.alignFrames(1);
    // Frame 0 now starts at its old sample 301, half a step past the crossing, and ends with old
    // sample 300, which is still negative.
    EXPECT_NEAR(w.frame(0)[0], std::sin(2.0 * M_PI * 0.5 / 4096.0), 1e-6);
    EXPECT_LT(w.frame(0)[4095], 0.0f);
    for (int h : {0, 1, 1000, 3000})
        EXPECT_NEAR(w.frame(1)[h], w.frame(0)[h], 1e-6) << h;
}
