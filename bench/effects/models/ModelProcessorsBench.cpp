// Stereo blocks of 128 frames at 44.1 kHz (four 32-sample processor blocks)
// through the plate reverb, the tape echo and the spring reverb. The block
// budget is 2.9 ms; targets: plate 2 % (58 us), tape echo 1.5 % (43.5 us),
// spring 3 % (87 us).
#include "../StereoBlockBench.h"
#include "PlateReverb.h"
#include "SpringReverbProcessor.h"
#include "TapeEchoProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void runStereo(benchmark::State& state, DspProcessor& p, const char* label) {
    p.setup(2, 2, 44100.0f);
    processStereoBlocks(state, p);
    state.SetLabel(label);
}

void BM_PlateReverb128(benchmark::State& state) {
    PlateReverb p;
    runStereo(state, p, "target 58 us (2 % of 2.9 ms)");
}
BENCHMARK(BM_PlateReverb128)->Unit(benchmark::kMicrosecond);

void BM_TapeEcho128(benchmark::State& state) {
    TapeEchoProcessor p;
    p.setValue(6, 0, 5.0f);  // feedback through head 4
    p.setValue(38, 0, 5.0f); // hiss on
    for (int j = 0; j < 4; ++j)
        p.setValue(8 + j, 0, 1.0f);
    runStereo(state, p, "target 43.5 us (1.5 % of 2.9 ms)");
}
BENCHMARK(BM_TapeEcho128)->Unit(benchmark::kMicrosecond);

void BM_SpringReverb128(benchmark::State& state) {
    SpringReverbProcessor p;
    runStereo(state, p, "target 87 us (3 % of 2.9 ms)");
}
BENCHMARK(BM_SpringReverb128)->Unit(benchmark::kMicrosecond);

} // namespace
