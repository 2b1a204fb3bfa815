// The processing calls of the delay, filter, rate-changing and dynamics
// primitives run on audio threads and must never allocate.
#include "Biquad.h"
#include "DelayLine.h"
#include "EnvelopeFollower.h"
#include "EnvelopeGainClipper.h"
#include "FadeInLfo.h"
#include "FirFilter.h"
#include "GateEnvelope.h"
#include "LevelDetector.h"
#include "ModulatedDelayLfo.h"
#include "MultiTapDelay.h"
#include "Oversampler.h"
#include "PeakHoldFollower.h"
#include "PhaseLfo.h"
#include "Resampler.h"
#include "SignalBlock.h"
#include "TestSupport.h"
#include "ValueGlide.h"
#include "VectorIir.h"
#include "WaveShaper.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

using brastel::test::AllocationCounter;

// All setup, including taps->allocate, comes before the counter is constructed, so only the calls
// in the loop count. A primitive added here needs its construction and sizing above that point.
// Keep assertions out of the loop, since a failing one builds its message on the heap. The audio
// values are not checked: out is scratch that the calls overwrite in turn.
TEST(PrimitivesAllocation, ProcessCallsDoNotAllocate)
{
    // Everything is built before counting starts.
    auto delay = std::make_unique<DelayLine>(2048, true);
    auto modulated = std::make_unique<ModulatedDelayLine>(2048);
    auto filtered = std::make_unique<FilteredDelayLine>(2048);
    auto lfoDelay = std::make_unique<ModulatedDelayLfo>(2048);
    auto fir = std::make_unique<FirFilter>();
    auto taps = std::make_unique<MultiTapDelay>();
    auto oversampler = std::make_unique<Oversampler>();
    auto vectorIir = std::make_unique<VectorIir>();
    auto vectorFirst = std::make_unique<VectorFirstOrder>();
    auto gate = std::make_unique<GateEnvelope>();
    auto peak = std::make_unique<PeakHoldFollower>();
    EnvelopeFollower follower;
    LevelDetector detector;
    EnvelopeGainClipper clipper;
    WaveShaper shaper;
    shaper.setCurve(1, 1.0f, -1.0f, 0.5f, -0.5f);
    PhaseLfo lfo;
    lfo.set(4, 3.0f, 0.5f);
    FadeInLfo fade;
    fade.set(3, 2.0f, 0.5f);
    ValueGlide glide;
    Resampler resampler;
    Biquad biquad;
    Upsampler2xCubic cubic2;
    Upsampler4xCubic cubic4;
    Upsampler4xLinear linear4;

    delay->setDelay(500);
    delay->clear();
    modulated->modulatedDelay = 25;
    modulated->clear();
    filtered->modulatedDelay = 25;
    filtered->clear();
    lfoDelay->setRate(5.0f, 0.5f);
    lfoDelay->reset(0.3f);
    // The other 14 entries are 0, but the array needs its full length because the kernel is set
    // with 16 coefficients.
    const float h[16] = {0.5f, 0.25f};
    fir->setKernel(16, h);
    fir->clear();
    // This has to succeed first: the taps at 0 and 100 and the later read at 64 lie within the
    // 4096 requested.
    ASSERT_TRUE(taps->allocate(4096));
    taps->clear();
    const int32_t tapDelays[2] = {0, 100};
    const float tapGains[2] = {0.5f, 0.5f};
    taps->setTaps(2, tapDelays, tapGains);
    // Matches the 4x calls below, which turn 32 samples into 128.
    oversampler->factor = 4;
    oversampler->reset();
    for (int lane = 0; lane < 4; ++lane)
        vectorIir->setLanePass(lane);

    SignalBlock in, out, other;
    StereoSignalBlock stereo;
    blockFill(in, 2);
    blockFill(stereo.left, 2);
    blockFill(stereo.right, 2);
    // high holds one block at four times the rate, 4 * 32 = 128 samples, which also leaves room
    // for the 64 of the 2x upsampler.
    float high[128] = {}, work[4 + 128] = {};
    int32_t position = 0;

    AllocationCounter counter;
    // Later rounds run on the state left by earlier ones, so the calls are not counted on freshly
    // cleared objects alone.
    for (int round = 0; round < 4; ++round) {
        delay->processComb(out.data, in.data);
        delay->processAllpass(out.data, in.data);
        delay->readWriteBlock(out.data, in.data);
        delay->writeBlock(in.data);
        delay->processPerSampleDelay(out.data, in.data, in.data);
        delay->readTap(out.data, 10);
        delay->readTapScaled(out.data, 10, 0.5f);
        delay->readTapAdd(out.data, 10, 0.5f);
        // Each read returns the position that the next one starts from, across the four variants
        // and on into the next round.
        position = delay->readTapCubic(out.data, position, 40.0f, 1.0f);
        position = delay->readTapCubicAdd(out.data, position, 41.0f, 1.0f);
        position = delay->readTapLinear(out.data, position, 42.0f, 1.0f);
        position = delay->readTapLinearAdd(out.data, position, 43.0f, 1.0f);
        // Changing the delay is part of the counted work: 600 to 603 over the rounds, after the
        // 500 from the setup.
        delay->setDelay(600 + round);
        modulated->process(out.data, in.data, 30.0f);
        filtered->process(out.data, in.data, 30.0f);
        lfoDelay->process(out.data, in.data);
        lfoDelay->processAllpass(out.data, in.data);
        fir->process(out, in);
        fir->processWith(out, in, h);
        fir->processCrossfade(out, in, h, h);
        taps->process(out, in);
        taps->readDelayed(out, 64);
        oversampler->upsample4x(high, in.data);
        oversampler->downsample64(out.data, high);
        oversampler->downsample(out.data, high);
        oversampler->shiftHistoryOut(out);
        oversampler->shiftHistoryIn(other, in);
        cubic2.process(high, in.data, 32);
        cubic4.process(high, in.data);
        linear4.process(high, in.data);
        // 32 outputs at step 1.3 span 41.6 inputs, in line with the 41 given as consumed and well
        // inside the 132 entries of work.
        resampler.step = 1.3f;
        resampler.consumed = 41;
        resampler.process(out.data, work, 32);
        resampler.processBlock(out.data, work, 32);
        vectorIir->process(out.data);
        vectorFirst->process(out.data);
        shaper.process(out.data, 32);
        follower.processBlock(in.data);
        follower.processStereoBlock(stereo);
        follower.decayBlock();
        follower.decay(3.0f);
        detector.processBlock(stereo);
        detector.processSamples(out, stereo);
        clipper.process(out.data, 2.0f);
        gate->process(out, in);
        peak->process(out, in);
        lfo.tick();
        lfo.tickAt(0.3f);
        fade.tick();
        // Switched on again in each round, so that step has a glide to carry out even if an
        // earlier one has ended.
        glide.active = true;
        glide.target = 1.0f;
        glide.step();
    }
    EXPECT_EQ(counter.count(), 0u);
}

TEST(PrimitivesAllocation, ReverseModeDoesNotAllocate)
{
    auto delay = std::make_unique<DelayLine>(1024, true);
    auto pipeline = std::make_unique<VectorFirstOrder>();
    WaveShaper shaper;
    shaper.setCurve(0, 1.0f, -1.0f, 0.0f, 0.0f);
    Biquad biquad;
    delay->setDelay(300);
    delay->clear();
    delay->setReverse(true);
    SignalBlock in, out;
    blockFill(in, 2);
    AllocationCounter counter;
    // Two calls of 32 samples in 40 rounds make 2560 samples, more than eight times the delay of
    // 300 and twice the size of 1024, so buffer wrap-around falls within the counted part.
    for (int round = 0; round < 40; ++round) {
        delay->processReverse(out.data, in.data, biquad, 0.4f);
        // Both variants use the same line and biquad, so each continues from the state the other
        // left.
        delay->processReverseShaped(out.data, in.data, biquad, shaper, *pipeline, 0.4f);
    }
    EXPECT_EQ(counter.count(), 0u);
}
