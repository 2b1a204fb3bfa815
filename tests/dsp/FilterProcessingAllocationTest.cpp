// Every processing call of the filter and distortion records runs on the audio
// thread: none may allocate, including the first call that touches a shared table.
#include "BitCrusher.h"
#include "BlockKernelStage.h"
#include "CubicLadderFilter.h"
#include "DetunedFilterPair.h"
#include "ExtendedLadderFilter.h"
#include "FourStageFilter.h"
#include "LadderFilter.h"
#include "LowpassBiquad.h"
#include "NonlinearSvf.h"
#include "RateReducer.h"
#include "SoftClipper.h"
#include "StereoModeFilter.h"
#include "SweepFilter.h"
#include "TwinSaturatingSection.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A sine of about 36 samples per cycle, starting at zero phase.
void fillBlock(float* v, int n, float scale) {
    for (int i = 0; i < n; ++i)
        v[i] = scale * std::sin(i * 0.173f);
}

// Construction and coefficient design happen before the counter exists and may allocate; from
// there on, the buffer a passes through one processor after another in place.
TEST(FilterProcessing, NoProcessCallAllocates) {
    float a[128], b[128];
    SoftClipper clipper;
    clipper.setCeiling(0.5f);
    BitCrusher crusher;
    crusher.setResolution(0.3f);
    RateReducer reducer;
    BlockKernelStage stage;
    CubicLadderFilter cubic;
    ExtendedLadderFilter extended;
    extended.tune(1000.0f, 0.4f, 0.2f);
    FourStageFilter fourStage;
    fourStage.set(2, 3000.0f, 0.5f, 0.4f, 0.2f);
    LadderFilter ladder;
    ladder.setSampleRate(44100.0f);
    ladder.setCutoffResonance(900.0f, 0.5f);
    LowpassBiquadPair pair;
    pair.setMode(2);
    pair.setCutoffResonance(1, 2000.0f, 0.5f);
    NonlinearSvf svf;
    svf.setMorphing24(1200.0f, 0.6f, 0.4f);
    StereoModeFilter stereo;
    stereo.setParameters(0.3f, 0.2f, 0.5f);
    SweepFilter sweep;
    TwinSaturatingSection twin;
    twin.design(0, 2500.0f, 0.4f, 0.7f);
    DetunedFilterPair detuned;
    detuned.set(4, 2000.0f, 0.3f, 0.2f, 0.4f, 0.5f);

    // The counter has to start after the last setup call and before the first processing call, so
    // that a table built on first use is counted.
    brastel::test::AllocationCounter counter;
    fillBlock(a, 128, 2.0f);
    for (int i = 0; i < 128; ++i)
        a[i] = clipper.processSample(a[i]) + clipper.shapeSample(a[i]);
    crusher.process(a, 128, 0.5f, 0.8f);
    crusher.process(a, 128, 0.0f, 0.8f);
    reducer.process(a, 128, 0.7f, 0.5f, 0.9f);
    // Runs 3 types with 6 kinds, 18 passes, each fed with the output of the one before.
    for (int type : {0, 1, 2})
        for (int kind = 1; kind <= 6; ++kind)
            stage.process(a, 128, type, kind, 1.5f, 1.0f, 0.7f, 0.5f, 0.4f, 0.3f, 0.5f);
    cubic.process(a, 128);
    cubic.sanitize();
    extended.processBlock(a, 128);
    extended.processFourStage(a, 128);
    fourStage.process(a, 128);
    ladder.processBlock(a, 128, 0.0f);
    ladder.processBlock(a, 128, 0.6f);
    pair.process(a, 128);
    svf.processLowpass(a, 128);
    svf.processHighpass(a, 128);
    svf.processBandpass(a, 128);
    svf.processMorphing(a, 128);
    svf.processLowpass24(a, 128);
    svf.processHighpass24(a, 128);
    svf.processBandpass24(a, 128);
    svf.processMorphing24(a, 128);
    fillBlock(b, 128, 0.8f);
    // The same two buffers serve as input and output, so this also runs the stereo filter in place
    // in modes 0 to 4.
    for (int mode = 0; mode <= 4; ++mode)
        stereo.process(mode, 128, a, b, a, b);
    sweep.setPosition(0.1f, 0.3f);
    sweep.processBlock(a, 128);
    twin.process(a, 128);
    detuned.process(a, 128);
    // The count is read before the checks below, so their own work can't add to it. Since a has
    // been through the whole chain, a NaN or infinity from an early stage would normally still
    // show at its end.
    EXPECT_EQ(counter.count(), 0u);
    for (int i = 0; i < 128; ++i)
        EXPECT_TRUE(std::isfinite(a[i]) && std::isfinite(b[i])) << i;
}

} // namespace
