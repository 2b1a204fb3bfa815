// Stereo blocks of 128 frames at 44.1 kHz (four 32-sample processor blocks)
// through the low-pass gate, the two compressor models, the vocal compressor
// (each model) and the drive. The block budget is 2.9 ms; targets: 1 % (29 us)
// each, the four times oversampled drive 3 % (87 us).
#include "../StereoBlockBench.h"
#include "CompressorModels.h"
#include "DriveProcessor.h"
#include "LowpassGateProcessor.h"
#include "VocalCompressor.h"

#include <benchmark/benchmark.h>

namespace {

// Measures p exactly as the caller left it: neither this nor the timed loop calls setup or reset,
// so settings must be made before the call.
void runStereo(benchmark::State& state, DspProcessor& p, const char* label)
{
    processStereoBlocks(state, p);
    // Text only: nothing compares the measured time with it, so a missed target shows only to
    // whoever reads the output.
    state.SetLabel(label);
}

void BM_LowpassGate128(benchmark::State& state)
{
    LowpassGateProcessor p;
    runStereo(state, p, "target 29 us (1 % of 2.9 ms)");
}
// Microseconds let the time per iteration be read straight against the label: 128 frames / 44100
// Hz = 2.9 ms, and 1 % of that is 29 us.
BENCHMARK(BM_LowpassGate128)->Unit(benchmark::kMicrosecond);

void BM_CompressorModelA128(benchmark::State& state)
{
    CompressorModelA p;
    p.setNormalized(11, 0, 1.0f);
    p.setValue(4, 0, 3.0f);
    runStereo(state, p, "target 29 us (1 % of 2.9 ms)");
}
BENCHMARK(BM_CompressorModelA128)->Unit(benchmark::kMicrosecond);

void BM_CompressorModelAMidSide128(benchmark::State& state)
{
    CompressorModelA p;
    p.setNormalized(11, 0, 1.0f);
    // Parameter 4 keeps its initial value here, so this run differs from the other Model A run in
    // two settings, not one.
    p.setValue(10, 0, 1.0f);
    runStereo(state, p, "target 29 us (1 % of 2.9 ms)");
}
BENCHMARK(BM_CompressorModelAMidSide128)->Unit(benchmark::kMicrosecond);

void BM_CompressorModelB128(benchmark::State& state)
{
    CompressorModelB p;
    p.setNormalized(13, 0, 1.0f);
    p.setNormalized(0, 0, 0.8f);
    runStereo(state, p, "target 29 us (1 % of 2.9 ms)");
}
BENCHMARK(BM_CompressorModelB128)->Unit(benchmark::kMicrosecond);

void BM_VocalBandCompressor128(benchmark::State& state)
{
    VocalCompressorProcessor p;
    p.setup(2, 2, 44100.0f);
    runStereo(state, p, "target 29 us (1 % of 2.9 ms)");
}
BENCHMARK(BM_VocalBandCompressor128)->Unit(benchmark::kMicrosecond);

void BM_VocalLeveller128(benchmark::State& state)
{
    VocalCompressorProcessor p;
    p.setup(2, 2, 44100.0f);
    // Parameter 0 is all that separates this run from the band compressor's, which keeps the
    // initial value.
    p.setValue(0, 0, 1.0f);
    runStereo(state, p, "target 29 us (1 % of 2.9 ms)");
}
BENCHMARK(BM_VocalLeveller128)->Unit(benchmark::kMicrosecond);

void BM_Drive128(benchmark::State& state)
{
    // A local processor starts each run of the function with fresh state, which then carries over
    // between iterations.
    DriveProcessor p;
    p.setValue(2, 0, 6.0f);
    p.setValue(5, 0, 0.0f);
    p.setNormalized(4, 0, 0.5f);
    runStereo(state, p, "target 87 us (3 % of 2.9 ms)");
}
BENCHMARK(BM_Drive128)->Unit(benchmark::kMicrosecond);

} // namespace
