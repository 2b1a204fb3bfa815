// The renderer's WAV output: float samples packed as 24-bit stereo frames
// (clipped, rounded to nearest with ties to even, little-endian, left first),
// and gathered into chunks that reach the file in the order they were played
// whatever the block and chunk sizes.
#include "StereoChunkWriter.h"
#include "TestSupport.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::int32_t decode(const unsigned char* p)
{
    const std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
    return v >= (1 << 23) ? v - (1 << 24) : v;
}

TEST(StereoChunkWriter, PacksClippedSamplesRoundedToNearestEven)
{
    const float lsb = 1.0f / 8388608.0f;
    struct Case {
        float sample;
        std::int32_t expected;
    } cases[] = {
        {0.0f, 0},           {0.5f, 4194304},           {-0.25f, -2097152},
        {1.0f, 8388607},     {-1.0f, -8388608},         {7.5f, 8388607},
        {-3.0f, -8388608},   {0.5f * lsb, 0},           {1.5f * lsb, 2},
        {2.5f * lsb, 2},     {-0.5f * lsb, 0},          {-1.5f * lsb, -2},
        {0.49f * lsb, 0},    {0.51f * lsb, 1},          {-8388607.5f * lsb, -8388608},
        {8388606.5f * lsb, 8388606},
    };
    for (const Case& c : cases) {
        // The case's sample on the left, its negation on the right: the order
        // and both channels are checked.
        const float left[1] = {c.sample};
        const float right[1] = {-c.sample};
        unsigned char out[6];
        packStereo24(left, right, 1, out);
        EXPECT_EQ(decode(out), c.expected) << "sample " << c.sample;
        const std::int32_t negated = std::clamp<std::int64_t>(std::llrint(-c.sample * 8388608.0), -8388608, 8388607);
        EXPECT_EQ(decode(out + 3), negated) << "negated sample " << c.sample;
    }
}

std::vector<unsigned char> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(StereoChunkWriter, WritesEveryFrameInOrderWhateverTheBlockAndChunkSizes)
{
    const std::string folder = brastel::test::makeTempDir("chunks");
    // A ramp that gives every frame its own value on each channel.
    const int total = 1000;
    std::vector<float> left(total), right(total);
    for (int i = 0; i < total; ++i) {
        left[i] = static_cast<float>(i) / 4096.0f;
        right[i] = -static_cast<float>(i) / 8192.0f;
    }
    std::vector<unsigned char> expected(static_cast<size_t>(total) * 6);
    packStereo24(left.data(), right.data(), total, expected.data());

    struct Case {
        int chunkFrames;
        std::vector<int> blocks;
    } cases[] = {
        {100, {64, 64, 300, 1, 571}},  // blocks across, equal to and larger than a chunk
        {1000, {1000}},                // one block filling the chunk exactly
        {1, {7, 993}},                 // a chunk of one frame
        {4096, {3, 997}},              // everything in one unfilled chunk
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = folder + "/out" + std::to_string(n++) + ".wav";
        WavFile wav;
        ASSERT_EQ(wav.openForWriting(path.c_str(), 44100, 2, 3, total), 0);
        StereoChunkWriter writer(wav, c.chunkFrames);
        int at = 0;
        for (int frames : c.blocks) {
            ASSERT_TRUE(writer.append(left.data() + at, right.data() + at, frames));
            at += frames;
            EXPECT_LE(writer.gatheredFrames(), c.chunkFrames);
        }
        ASSERT_EQ(at, total);
        ASSERT_TRUE(writer.flush());
        EXPECT_EQ(writer.gatheredFrames(), 0);
        ASSERT_EQ(wav.close(), 0);
        const std::vector<unsigned char> bytes = fileBytes(path);
        ASSERT_EQ(bytes.size(), 44u + expected.size()) << "chunk " << c.chunkFrames;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + 44)) << "chunk " << c.chunkFrames;
    }
}

TEST(StereoChunkWriter, ReportsAFailedWriteAndStaysFailed)
{
    // A file that was never opened refuses every write.
    WavFile closed;
    StereoChunkWriter writer(closed, 4);
    const float samples[3] = {0.1f, 0.2f, 0.3f};
    EXPECT_TRUE(writer.append(samples, samples, 3));   // gathered, nothing written yet
    EXPECT_FALSE(writer.append(samples, samples, 3));  // the chunk fills and its write fails
    EXPECT_FALSE(writer.flush());
    EXPECT_FALSE(writer.append(samples, samples, 1));
}

} // namespace
