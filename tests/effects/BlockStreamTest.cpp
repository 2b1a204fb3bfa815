/*
 * Checks that audio passed in calls of arbitrary length comes out of a 32-frame block stream
 * unchanged, undelayed while calls are whole blocks and exactly 32 frames late once one is not. A
 * stream is used in the order init, channel count, then begin followed by next until it answers
 * false, and release at the end. Most signals are ramps of whole numbers, so a delay shows as an
 * exact shift. Other tests cover a short delay line, compare the stream with the processor host on
 * noise, and look at heap use and the source of the block arrays.
 */
#include "BlockStream.h"
#include "DspProcessorHost.h"
#include "HugePageArena.h"
#include "TestProcessors.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace {

// A ramp of whole numbers, which float holds exactly up to 2^24, far above the longest signal here
// (94553 frames). With the default start of 1 the first sample already differs from silence.
std::vector<float> sequence(int n, float start = 1.0f)
{
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = start + float(i);
    return v;
}

// Runs a two-channel stream over the signal in calls of the given sizes
// (cycled), copying each input block to its output block times `gain`.
struct StreamRun {
    std::vector<float> left, right;
    // How often begin or next reported a block: 1024 frames in whole-block calls give 32.
    int blocks = 0;
};

// l and r must be equally long, and sizes needs an entry above zero or pos would stop moving. The
// stream keeps its fifo state between runs, so a second run carries on where the first stopped.
StreamRun runStream(BlockStream& stream, const std::vector<float>& l, const std::vector<float>& r,
                    const std::vector<int>& sizes, float gain = 1.0f)
{
    StreamRun run;
    // The zero fill lets a channel the stream does not write read as silence, which the
    // one-channel test relies on.
    run.left.assign(l.size(), 0.0f);
    run.right.assign(r.size(), 0.0f);
    size_t pos = 0;
    for (size_t k = 0; pos < l.size(); ++k) {
        // The last call is cut to what is left: 96 frames in calls of 40 would run as 40, 40 and
        // 16.
        const int n = std::min<int>(sizes[k % sizes.size()], int(l.size() - pos));
        const float* in[2] = {l.data() + pos, r.data() + pos};
        float* out[2] = {run.left.data() + pos, run.right.data() + pos};
        // begin can already answer false, when pending output covers the call, and then the body
        // does not run. After each true the output block has to be filled before next is called.
        for (bool ready = stream.begin(out, in, n); ready; ready = stream.next()) {
            ++run.blocks;
            // Both channels are filled even for a one-channel stream, so the second pair of blocks
            // must be valid memory then too.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 32; ++i)
                    stream.outputBlock(c)[i] = stream.inputBlock(c)[i] * gain;
        }
        pos += n;
    }
    return run;
}

// Exact comparison, with silence expected for the first delay frames. With a delay of 32, out[31]
// must be 0 and out[32] must equal in[0]; with 0 it is plain equality.
bool isDelayed(const std::vector<float>& in, const std::vector<float>& out, int delay)
{
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] != (i >= size_t(delay) ? in[i - delay] : 0.0f))
            return false;
    return true;
}

// GoogleTest builds a new fixture for each test, so no fifo state carries over. The destructor
// also runs after a failed ASSERT, which leaves the test body early, so release is still reached.
struct StreamFixture : ::testing::Test {
    StreamFixture()
    {
        stream.init();
        stream.channels = 2;
    }
    ~StreamFixture() override { stream.release(); }
    BlockStream stream;
};

} // namespace

// The first run is 1024 frames in calls of 256, so 32 blocks and no delay. In the second, the
// opening call of 100 ends 4 frames past a block edge and switches the stream off the direct path;
// the 256-frame calls after it do not switch it back.
TEST_F(StreamFixture, WholeBlockCallsStayDirectUntilAnOddCall)
{
    const std::vector<float> l = sequence(256 * 4), r = sequence(256 * 4, -500.0f);
    StreamRun run = runStream(stream, l, r, {256});
    EXPECT_TRUE(isDelayed(l, run.left, 0));
    EXPECT_TRUE(isDelayed(r, run.right, 0));
    EXPECT_EQ(stream.fifo.direct, 1);
    EXPECT_EQ(run.blocks, 32);

    const std::vector<float> l2 = sequence(100 + 256 * 3 + 64 + 17), r2 = sequence(l2.size(), 7.0f);
    run = runStream(stream, l2, r2, {100, 256, 256, 256, 64, 17});
    EXPECT_EQ(stream.fifo.direct, 0);
    EXPECT_TRUE(isDelayed(l2, run.left, 32));
    EXPECT_TRUE(isDelayed(r2, run.right, 32));
}

// Of the 32 frames of delay, 32 - 22 = 10 are left after the first call. A call of 6 takes them
// down to 4 without needing a new block, so begin answers false, as it does for a call of 0
// frames.
TEST_F(StreamFixture, ShortCallsAreServedFromPendingOutput)
{
    std::vector<float> buffer = sequence(64);
    const float* in[2] = {buffer.data(), buffer.data()};
    float* out[2] = {buffer.data(), buffer.data()};
    std::vector<float> scratch(64);
    float* scratchOut[2] = {scratch.data(), scratch.data()};
    // 22 frames: 22 pending -> one block, 10 left pending.
    for (bool ready = stream.begin(scratchOut, in, 22); ready; ready = stream.next()) {
    }
    ASSERT_EQ(stream.fifo.outputPending, 10);
    EXPECT_FALSE(stream.begin(out, in, 6));
    EXPECT_EQ(stream.fifo.outputPending, 4);
    EXPECT_FALSE(stream.begin(out, in, 0));
}

TEST_F(StreamFixture, ChannelCountsAndTheOwnersDirectSwitch)
{
    const std::vector<float> l = sequence(96), r = sequence(96, 50.0f);
    // 96 frames are three whole blocks, so this run stays on the direct path.
    stream.channels = 1;
    StreamRun run = runStream(stream, l, r, {96});
    EXPECT_TRUE(isDelayed(l, run.left, 0));
    EXPECT_EQ(run.right, std::vector<float>(96, 0.0f));  // the second channel is not touched

    // The 40-frame call ends the direct path. The 56 after it bring the total back to a multiple
    // of 32, yet the flag stays 0.
    stream.channels = 2;
    runStream(stream, l, r, {40, 56});
    EXPECT_EQ(stream.fifo.direct, 0);
    // The owner may allow the direct path again once nothing is pending.
    while (stream.fifo.outputPending != 0)
        runStream(stream, sequence(1), sequence(1), {1});
    // Feeding single frames stops the draining exactly at zero pending, where a longer call could
    // step past it.
    stream.fifo.direct = 1;
    run = runStream(stream, l, r, {32});
    EXPECT_TRUE(isDelayed(l, run.left, 0));
}

// The opening 5 frames force the fifo path and shift the long calls off the block edges: the
// 70000-frame call ends at 70005, which is 21 past one.
TEST_F(StreamFixture, LongCallsRunInChunksWithoutOverrunningTheFifo)
{
    const std::vector<float> l = sequence(5 + 70000 + 24545 + 3), r = sequence(l.size(), -3.0f);
    StreamRun run = runStream(stream, l, r, {5, 70000, 24545, 3});
    EXPECT_TRUE(isDelayed(l, run.left, 32));
    EXPECT_TRUE(isDelayed(r, run.right, 32));
    // On the fifo path, waiting input and pending output add up to one block, which is the delay.
    // 94553 frames are 2954 blocks and 25 frames, so 25 wait and 7 are pending.
    EXPECT_EQ(stream.fifo.inputFill + stream.fifo.outputPending, 32);
}

TEST_F(StreamFixture, StreamingAllocatesNothing)
{
    std::vector<float> buffer = sequence(30000);
    const float* in[2] = {buffer.data(), buffer.data()};
    float* out[2] = {buffer.data(), buffer.data()};
    // Created after the vector, whose own allocation must not count. The sizes take in the direct
    // path (128), the switch to the fifo (100), a long call and one shorter than a block.
    brastel::test::AllocationCounter counter;
    for (int n : {128, 100, 30000, 3})
        for (bool ready = stream.begin(out, in, n); ready; ready = stream.next()) {
        }
    EXPECT_EQ(counter.count(), 0u);
}

TEST(ShortDelay, DelaysByStoredSamplesAcrossCalls)
{
    ShortDelay delay;
    delay.init();
    EXPECT_EQ(delay.delay, 0);
    EXPECT_EQ(delay.channels, 1);
    // init leaves a delay of 0 and one channel, so both are set after it.
    delay.delay = 32;
    delay.channels = 2;
    for (int i = 0; i < 32; ++i) {
        delay.stored[0][i] = 1000.0f + i;
        delay.stored[1][i] = -1000.0f - i;
    }
    // One call of 100: the 32 stored samples, then input 0..67.
    std::vector<float> l = sequence(100, 0.0f), r = sequence(100, 500.0f);
    // The call below overwrites its input, so copies are needed to compare with.
    const std::vector<float> l0 = l, r0 = r;
    float* io[2] = {l.data(), r.data()};
    delay.process(io, io, 100);  // in place
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(l[i], 1000.0f + i);
        EXPECT_EQ(r[i], -1000.0f - i);
    }
    for (int i = 32; i < 100; ++i) {
        EXPECT_EQ(l[i], l0[i - 32]);
        EXPECT_EQ(r[i], r0[i - 32]);
    }
    // The last 32 inputs are kept for the next call. The left ramp starts at 0, so samples 68 to
    // 99 hold their own index.
    EXPECT_EQ(delay.stored[0][0], 68.0f);
    EXPECT_EQ(delay.stored[0][31], 99.0f);
}

// A call shorter than the delay must keep part of the stored samples: with 7 frames per call, the
// first input comes out in the fifth call, at index 32.
TEST(ShortDelay, CallSizesBelowEqualAndAboveTheDelay)
{
    for (int size : {16, 32, 7, 64, 100}) {
        SCOPED_TRACE(size);
        ShortDelay delay;
        delay.init();
        delay.delay = 32;
        delay.channels = 2;
        const std::vector<float> input = sequence(size * 12);
        // Filled with -1 so that a sample left unwritten is not taken for the silence expected in
        // the first 32.
        std::vector<float> output(input.size(), -1.0f), right(input.size(), -1.0f);
        for (size_t pos = 0; pos < input.size(); pos += size) {
            const float* in[2] = {input.data() + pos, input.data() + pos};
            float* out[2] = {output.data() + pos, right.data() + pos};
            delay.process(out, in, size);
        }
        EXPECT_TRUE(isDelayed(input, output, 32));
        EXPECT_TRUE(isDelayed(input, right, 32));
    }

    // With init alone the delay is 0, and process is a plain copy.
    ShortDelay copy;
    copy.init();
    copy.channels = 2;
    std::vector<float> in = sequence(50), out(50, 0.0f);
    const float* src[2] = {in.data(), in.data()};
    float* dst[2] = {out.data(), out.data()};
    copy.process(dst, src, 50);
    EXPECT_EQ(out, in);
}

namespace {

// The lag numpy finds between input and output, and the residual at that lag.
std::pair<int, double> measuredLag(const std::string& dir, const std::vector<float>& in,
                                   const std::vector<float>& out, const std::string& name)
{
    const std::string a = dir + "/" + name + "-in.f32", b = dir + "/" + name + "-out.f32";
    writeFloats(a, in);
    writeFloats(b, out);
    std::string result;
    const std::string command = brastel::test::systemPython() + " '" +
                                brastel::test::sourcePath("tools/fixtures/delay_lag.py") + "' '" + a + "' '" + b +
                                "' 64";
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_EQ(brastel::test::runCommand(command, &result), 0) << command;
    std::istringstream parse(result);
    // Start values that expose a failed run: if the script prints nothing, both extractions fail
    // and leave -1 and 1.0, which the caller's checks reject.
    int lag = -1;
    double residual = 1.0;
    parse >> lag >> residual;
    return {lag, residual};
}

} // namespace

TEST(BlockDelay, NoiseThroughTheHostAndTheStreamIsDelayedByZeroOrExactly32)
{
    if (!brastel::test::haveTool("sox"))
        GTEST_SKIP() << "sox is not installed";
    if (brastel::test::runCommand(brastel::test::systemPython() + " -c 'import numpy' 2>/dev/null") != 0)
        GTEST_SKIP() << "numpy is not available";
    const std::string dir = brastel::test::makeTempDir("noise");
    const std::string noisePath = dir + "/noise.f32";
    ASSERT_EQ(brastel::test::runCommand("sox -n -r 44100 -c 1 -b 32 -e floating-point -t raw '" + noisePath +
                                        "' synth 0.2 whitenoise vol 0.5"),
              0);
    std::vector<float> noise = readFloats(noisePath);
    ASSERT_GT(noise.size(), 8000u);
    // 0.2 s at 44100 Hz is 8820 samples, cut to 275 blocks or 8800. The "whole" sizes repeat every
    // 704 frames, so the last call there is trimmed to 160, still five blocks.
    noise.resize(noise.size() / 32 * 32);  // whole blocks, so the direct case stays direct

    struct Case {
        const char* name;
        std::vector<int> sizes;
        int lag;
    };
    const Case cases[] = {
        {"whole", {128, 64, 512}, 0},
        {"odd", {100, 64, 37, 128}, 32},
        {"tiny", {5, 3}, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* processor = new PassThroughProcessor;
        DspProcessorHost host(processor);
        host.setup(2, 2, 44100.0f);
        BlockStream stream;
        stream.init();
        stream.channels = 2;
        std::vector<float> hostOut(noise.size()), hostRight(noise.size());
        std::vector<float> streamOut(noise.size()), streamRight(noise.size());
        size_t pos = 0;
        for (size_t k = 0; pos < noise.size(); ++k) {
            const int n = std::min<int>(c.sizes[k % c.sizes.size()], int(noise.size() - pos));
            // Host and stream get the same input in the same call sizes, so one expected lag
            // serves both. The left outputs are the ones measured.
            const float* in[2] = {noise.data() + pos, noise.data() + pos};
            float* ho[2] = {hostOut.data() + pos, hostRight.data() + pos};
            host.process(ho, in, n);
            float* so[2] = {streamOut.data() + pos, streamRight.data() + pos};
            for (bool ready = stream.begin(so, in, n); ready; ready = stream.next())
                for (int ch = 0; ch < 2; ++ch)
                    std::memcpy(stream.outputBlock(ch), stream.inputBlock(ch), 32 * sizeof(float));
            pos += n;
        }
        stream.release();
        const auto hostLag = measuredLag(dir, noise, hostOut, std::string(c.name) + "-host");
        EXPECT_EQ(hostLag.first, c.lag);
        // The host is allowed a tiny difference; the stream's blocks are copied with memcpy, so
        // its residual must be exactly 0.
        EXPECT_LT(hostLag.second, 1e-6);
        const auto streamLag = measuredLag(dir, noise, streamOut, std::string(c.name) + "-stream");
        EXPECT_EQ(streamLag.first, c.lag);
        EXPECT_EQ(streamLag.second, 0.0);
    }
}

// A stream's arrays come from the huge-page arena and go back on release; a
// stream made on arrays another one left (a closed instance's) starts from
// silence, never from what that one held.
TEST(BlockStreamMemory, ArraysComeFromTheArenaAndAReusedOneStartsCleared)
{
    auto first = std::make_unique<BlockStream>();
    first->init();
    // Sets compare the addresses without regard to the order in which the arena hands them out.
    std::set<float*> small;
    for (int c = 0; c < 2; ++c)
        for (float* block : {first->inputBlock(c), first->outputBlock(c)}) {
            EXPECT_TRUE(hugepages::owns(block));
            for (int i = 0; i < kSignalBlockSize; ++i)
                block[i] = 0.75f;
            small.insert(block);
        }
    // The first object stays alive to the end of the test, so it is release, not the destructor,
    // that gives the arrays back.
    first->release();
    EXPECT_EQ(first->inputBlock(1), nullptr);

    BlockStream second;
    second.init();
    // The arrays given back are the ones taken again, cleared.
    std::set<float*> reused;
    for (int c = 0; c < 2; ++c)
        for (float* block : {second.inputBlock(c), second.outputBlock(c)}) {
            reused.insert(block);
            for (int i = 0; i < kSignalBlockSize; ++i)
                EXPECT_EQ(block[i], 0.0f);
        }
    EXPECT_EQ(reused, small);
    second.release();
}
