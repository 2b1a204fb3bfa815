/*
 * Checks how a host feeds a processor in blocks of 32 frames: directly while calls are whole
 * blocks, or through FIFOs that delay the signal by 32 samples. The helpers build a host around a
 * pass-through processor, send a ramp through it in calls of chosen lengths and measure how far
 * the output is from the delayed input. Each test makes its own objects, but inside a test the
 * order of calls matters, because the path taken and the FIFO fill carry over from one call to the
 * next.
 */
#include "DspProcessorHost.h"
#include "EffectUnit.h"
#include "TestProcessors.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(size_t n = 0) : left(n, 0.0f), right(n, 0.0f) {}
};

// No two samples are equal and none is zero, and the channels differ in sign, so a shift, a lost
// sample or swapped channels shows up as an error of at least 1.
Stereo ramp(size_t n)
{
    Stereo s(n);
    for (size_t i = 0; i < n; ++i) {
        s.left[i] = 1.0f + float(i);
        s.right[i] = -1.0f - float(i);
    }
    return s;
}

// Runs the signal through the host in calls of the given sizes (cycled).
Stereo runCalls(DspProcessorHost& host, const Stereo& input, const std::vector<int>& sizes)
{
    // The list of sizes must not be empty and needs a positive entry, or the loop below would not
    // end. The last call is cut to what is left, so the sizes need not add up to the signal's
    // length.
    Stereo out(input.left.size());
    size_t pos = 0;
    for (size_t k = 0; pos < input.left.size(); ++k) {
        const int n = std::min<int>(sizes[k % sizes.size()], int(input.left.size() - pos));
        const float* in[2] = {input.left.data() + pos, input.right.data() + pos};
        float* o[2] = {out.left.data() + pos, out.right.data() + pos};
        host.process(o, in, n);
        pos += n;
    }
    return out;
}

// Largest difference between out[from..] and the input delayed by `delay`
// (zeros before the input starts).
float delayError(const Stereo& input, const Stereo& out, int delay, size_t from = 0)
{
    float worst = 0.0f;
    for (size_t i = from; i < out.left.size(); ++i) {
        // With a delay of 32, output 31 is compared with 0 and output 32 with input 0.
        const float l = i >= size_t(delay) ? input.left[i - delay] : 0.0f;
        const float r = i >= size_t(delay) ? input.right[i - delay] : 0.0f;
        worst = std::max(worst, std::max(std::fabs(out.left[i] - l), std::fabs(out.right[i] - r)));
    }
    return worst;
}

// Returns the processor behind the host so that tests can read its counters and set its fields;
// callers do not delete it.
PassThroughProcessor* makeHost(std::unique_ptr<DspProcessorHost>& host)
{
    auto* p = new PassThroughProcessor;
    host = std::make_unique<DspProcessorHost>(p);
    host->setup(2, 2, 44100.0f);
    return p;
}

} // namespace

TEST(DspProcessorHost, ConstructionAndSetup)
{
    std::unique_ptr<DspProcessorHost> host;
    PassThroughProcessor* p = makeHost(host);
    EXPECT_EQ(p->setupInputs, 2);
    EXPECT_EQ(p->setupOutputs, 2);
    EXPECT_EQ(p->setupRate, 44100.0f);
    EXPECT_EQ(host->numSideInputs, 0);
    // A fresh host counts 32 input samples as already there. These zeros are the delay of the FIFO
    // path, and inputFill + outputPending stays at 32 from here on.
    EXPECT_EQ(host->fifo.inputFill, 32);
    EXPECT_EQ(host->fifo.outputPending, 0);
    EXPECT_EQ(host->fifo.direct, 1);
    EXPECT_EQ(p->calls, 0);
}

TEST(DspProcessorHost, WholeBlocksRunUndelayedThenTheFifoPathDelaysBy32)
{
    std::unique_ptr<DspProcessorHost> host;
    PassThroughProcessor* p = makeHost(host);
    const Stereo first = ramp(64 + 128 + 512);
    const Stereo direct = runCalls(*host, first, {64, 128, 512});
    // The tolerance leaves room for the tiny guard signal added to the main inputs.
    EXPECT_LT(delayError(first, direct, 0), 1e-3f);
    EXPECT_EQ(host->fifo.direct, 1);
    EXPECT_EQ(p->calls, (64 + 128 + 512) / 32);

    // A 100-frame call switches for good; 64-frame calls stay delayed.
    const Stereo second = ramp(100 + 64 * 10 + 37 + 128 * 3 + 5);
    const Stereo fifo = runCalls(*host, second, {100, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 37, 128, 128, 128, 5});
    EXPECT_EQ(host->fifo.direct, 0);
    // The first 32 samples come from the zeroed FIFO.
    EXPECT_LT(delayError(second, fifo, 32), 1e-3f);
    // The 1166 frames take 37 blocks, or 1184 samples, so 18 stay pending and 32 + 1166 - 1184 =
    // 14 wait as input.
    EXPECT_EQ(host->fifo.inputFill + host->fifo.outputPending, 32);
    // Every block ran with subnormals flushed, and the caller's mode came back.
    EXPECT_EQ(p->flushedCalls, p->calls);
    EXPECT_FALSE(ScopedDenormalFlush::isActive());
}

TEST(DspProcessorHost, ShortCallsAreServedFromThePendingBlock)
{
    std::unique_ptr<DspProcessorHost> host;
    PassThroughProcessor* p = makeHost(host);
    Stereo s = ramp(64);
    // Input and output are the same buffers; this test looks at the counters alone.
    float* o[2] = {s.left.data(), s.right.data()};
    const float* in[2] = {s.left.data(), s.right.data()};
    host->process(o, in, 12);  // 12 pending of 32 -> FIFO path, one block computed, 20 pending
    ASSERT_EQ(host->fifo.outputPending, 20);
    const int callsBefore = p->calls;
    // These 10 frames come out of the 20 pending, so no block is computed, while the new input
    // raises the fill from 12 to 22.
    host->process(o, in, 10);
    EXPECT_EQ(p->calls, callsBefore);
    EXPECT_EQ(host->fifo.outputPending, 10);
    EXPECT_EQ(host->fifo.inputFill, 22);
}

TEST(DspProcessorHost, LatencyAddsTheFifoDelayWhenItApplies)
{
    std::unique_ptr<DspProcessorHost> host;
    PassThroughProcessor* p = makeHost(host);
    p->reportedLatency = 12;
    // 100 is not a multiple of 32, so the FIFO's 32 is added to the processor's 12. A length of
    // 128 is four whole blocks and adds nothing, and neither does a negative one.
    EXPECT_EQ(host->latency(100), 44);
    EXPECT_EQ(host->latency(128), 12);
    EXPECT_EQ(host->latency(-5), 12);
    Stereo s = ramp(100);
    float* o[2] = {s.left.data(), s.right.data()};
    const float* in[2] = {s.left.data(), s.right.data()};
    host->process(o, in, 100);
    // The 100-frame call has switched the host to the FIFO path, so even a whole-block length now
    // reports the delay.
    EXPECT_EQ(host->latency(128), 44);
}

TEST(DspProcessorHost, SideChainInputsFillBlocksTwoAndThreeWithoutTheGuard)
{
    std::unique_ptr<DspProcessorHost> host;
    PassThroughProcessor* p = makeHost(host);
    // With two side inputs the host reads four input pointers: the main pair first, then the side
    // pair.
    host->numSideInputs = 2;
    Stereo main = ramp(64), side(64), out(64);
    for (int i = 0; i < 64; ++i) {
        side.left[i] = 0.5f + i;
        side.right[i] = -0.25f * i;
    }
    const float* in[4] = {main.left.data(), main.right.data(), side.left.data(), side.right.data()};
    float* o[2] = {out.left.data(), out.right.data()};

    p->mirrorSideChain = true;
    host->process(o, in, 64);
    EXPECT_EQ(p->lastSideChainCount, 2);
    EXPECT_EQ(out.left, side.left);  // exact: no guard noise
    EXPECT_EQ(out.right, side.right);

    // The main inputs carry the guard: tiny, but not nothing.
    std::vector<float> silence(64, 0.0f);
    const float* quiet[4] = {silence.data(), silence.data(), side.left.data(), side.right.data()};
    // With mirroring off the output follows the main inputs again, which are silent here.
    p->mirrorSideChain = false;
    host->process(o, quiet, 64);
    float peak = 0.0f;
    for (float v : out.left)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.0f);
    EXPECT_LT(peak, 1e-9f);
}

TEST(DspProcessorHost, NoInputsGiveSilenceWithoutCallingTheProcessor)
{
    std::unique_ptr<DspProcessorHost> host;
    PassThroughProcessor* p = makeHost(host);
    host->setup(0, 2, 48000.0f);
    // The buffers start out non-zero, so the zeros checked below must have been written by the
    // host. 70 is not a whole number of blocks, so the remainder is covered too.
    Stereo s = ramp(70);
    float* o[2] = {s.left.data(), s.right.data()};
    const float* in[2] = {s.left.data(), s.right.data()};
    host->process(o, in, 70);
    EXPECT_EQ(p->calls, 0);
    EXPECT_EQ(s.left, std::vector<float>(70, 0.0f));
    EXPECT_EQ(s.right, std::vector<float>(70, 0.0f));
}

TEST(DspProcessorHost, ResetAllowsTheDirectPathOnlyOnceNothingIsPending)
{
    std::unique_ptr<DspProcessorHost> host;
    PassThroughProcessor* p = makeHost(host);
    Stereo s = ramp(300);
    float* o[2] = {s.left.data(), s.right.data()};
    const float* in[2] = {s.left.data(), s.right.data()};
    host->process(o, in, 100);  // pending 28
    // Reset reaches the processor and sets the direct flag again, but leaves pending samples in
    // place.
    host->reset();
    EXPECT_EQ(p->resets, 1);
    EXPECT_EQ(host->fifo.direct, 1);
    EXPECT_EQ(host->fifo.outputPending, 28);  // FIFOs untouched
    host->process(o, in, 64);                 // still pending: FIFO path
    EXPECT_EQ(host->fifo.direct, 0);
    // The 64 frames before this used two more blocks and left 28 pending again; exactly that many
    // are now taken out.
    host->process(o, in, 28);  // leaves nothing pending
    EXPECT_EQ(host->fifo.outputPending, 0);
    host->reset();
    host->process(o, in, 64);
    EXPECT_EQ(host->fifo.direct, 1);
}

TEST(DspProcessorHost, CallsLongerThanTheFifoRunInChunks)
{
    std::unique_ptr<DspProcessorHost> host;
    makeHost(host);
    // The 3-frame call leaves 29 samples pending, so the long calls start in the middle of a
    // block.
    const Stereo input = ramp(3 + 60000 + 50000 + 31);
    const Stereo out = runCalls(*host, input, {3, 60000, 50000, 31});
    // Near 110,000 neighbouring floats are 1/128 apart, about 0.008, so this limit is between two
    // and three steps.
    EXPECT_LT(delayError(input, out, 32), 0.02f);
    EXPECT_EQ(host->fifo.inputFill + host->fifo.outputPending, 32);
    // Whole blocks longer than the FIFO take the direct path from a fresh host.
    std::unique_ptr<DspProcessorHost> fresh;
    makeHost(fresh);
    const Stereo big = ramp(32 * 1000);
    EXPECT_LT(delayError(big, runCalls(*fresh, big, {32 * 1000}), 0), 0.02f);
}

TEST(DspProcessorHost, ParameterAndControlCallsReachTheProcessor)
{
    std::unique_ptr<DspProcessorHost> host;
    PassThroughProcessor* p = makeHost(host);
    // With 1 as second argument the converted value is returned but not set; with 0, as below, it
    // also becomes the processor's gain.
    EXPECT_FLOAT_EQ(host->setParameter(1, 1, 1.0f), 20000.0f);
    EXPECT_EQ(p->lastIndex, -1);  // query only
    EXPECT_FLOAT_EQ(host->setParameter(0, 0, 0.5f), 0.5f);
    EXPECT_EQ(p->gain, 0.5f);
    host->setTempo(133.0f);
    EXPECT_EQ(p->tempo, 133.0f);
    host->setChannelLink(1);
    EXPECT_EQ(p->channelLink, 1);
    EXPECT_EQ(host->getMeter(0), 0.25f);
    EXPECT_EQ(host->setValue(0, 1, 0.5f), -1.0f);  // the base has no conversion

    host->setActive(1);  // already active: no reset
    EXPECT_EQ(p->resets, 0);
    host->setActive(0);
    host->setActive(1);
    EXPECT_EQ(p->resets, 1);
}

TEST(DspProcessorHost, ProcessingAllocatesNothing)
{
    std::unique_ptr<DspProcessorHost> host;
    makeHost(host);
    // The buffers are made before the counter, so their own allocations are not counted. The calls
    // then cover the direct path, the switch to the FIFOs, a short call and a long one.
    Stereo s = ramp(40000);
    float* o[2] = {s.left.data(), s.right.data()};
    const float* in[2] = {s.left.data(), s.right.data()};
    brastel::test::AllocationCounter counter;
    host->process(o, in, 128);
    host->process(o, in, 100);
    host->process(o, in, 7);
    host->process(o, in, 40000);
    EXPECT_EQ(counter.count(), 0u);
}

namespace {

// Records the wet signal it is given as insert.
class InsertRecorder : public EffectUnit {
public:
    InsertRecorder() : EffectUnit(1) {}
    void processChannels(float* const* in, float* const* out, int frames) override
    {
        // Has to be noted before the loop, though the pointers do not change; the added 1 then
        // marks each pass over the signal.
        inPlace = in[0] == out[0] && in[1] == out[1];
        lastFrames = frames;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                out[c][i] = in[c][i] + 1.0f;
    }
    bool inPlace = false;
    int lastFrames = 0;
};

} // namespace

TEST(DspProcessor, DryWetBlendAndInsertUnit)
{
    struct Case {
        int apply, linear;
        float amount, scale, wet, dry;
    };
    // In linear mode the weights are amount / scale and 1 minus that, without a limit: 25 / 100
    // gives 0.25 and 0.75, 2 gives 2 and -1. In the other mode 2 ends at full wet, and with apply
    // at 0 the wet signal passes unchanged.
    const Case cases[] = {
        {1, 0, 0.5f, 1.0f, 0.75f, 0.75f}, {1, 0, 2.0f, 1.0f, 1.0f, 0.0f}, {1, 1, 2.0f, 1.0f, 2.0f, -1.0f},
        {1, 1, 25.0f, 100.0f, 0.25f, 0.75f}, {0, 0, 0.5f, 1.0f, 1.0f, 0.0f},
    };
    PassThroughProcessor processor;
    for (const Case& c : cases) {
        SignalBlock out[2], dry[2];
        for (int i = 0; i < 32; ++i) {
            // Wet 1 and dry 10 keep the two weights apart in the sum: 0.25 and 0.75 give 7.75.
            out[0].data[i] = out[1].data[i] = 1.0f;
            dry[0].data[i] = dry[1].data[i] = 10.0f;
        }
        processor.mixDryWet(out, dry, c.apply, c.linear, c.amount, c.scale);
        // The last sample of the second channel is correct only if the loops reach the end of
        // both.
        EXPECT_FLOAT_EQ(out[1].data[31], c.wet + 10.0f * c.dry) << c.amount << " " << c.linear;
    }

    InsertRecorder insert;
    processor.insertUnit = &insert;
    SignalBlock out[2], dry[2];
    processor.mixDryWet(out, dry, 0, 0, 0.0f, 1.0f);
    EXPECT_TRUE(insert.inPlace);
    EXPECT_EQ(insert.lastFrames, 32);
    // The blocks hold 0 before the call, so 1 means the insert ran exactly once, although blending
    // was off.
    EXPECT_EQ(out[0].data[5], 1.0f);
}
