// The processor host's cost over what running a processor needs anyway: the
// baseline copies 128 frames into four 32-sample blocks, calls the processor
// on each and copies the results out. The host adds the denormal guard, its
// path choice and (on the FIFO path) the queueing. Targets: overhead within
// 10 % of the baseline on the direct path, 25 % on the FIFO path; both are also
// printed as shares of the 2.9 ms block budget. Both run with subnormals
// flushed, as they do on the audio thread (its render holds the flush), so that
// the host's own flush scope costs what it costs there: a read of the mode.
#include "../../tests/effects/TestProcessors.h"
#include "OverheadReport.h"
#include "DenormalFlush.h"
#include "DspProcessorHost.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

struct Buffers {
    alignas(16) float left[128];
    alignas(16) float right[128];
    Buffers()
    {
        for (int i = 0; i < 128; ++i) {
            left[i] = 0.001f * i;
            right[i] = -0.001f * i;
        }
    }
};

void directBaseline(DspProcessor& processor, SignalBlock* blocks, Buffers& b)
{
    for (int offset = 0; offset < 128; offset += 32) {
        std::memcpy(blocks[8].data, b.left + offset, 32 * sizeof(float));
        std::memcpy(blocks[9].data, b.right + offset, 32 * sizeof(float));
        processor.process(blocks, blocks + 8, 0);
        std::memcpy(b.left + offset, blocks[0].data, 32 * sizeof(float));
        std::memcpy(b.right + offset, blocks[1].data, 32 * sizeof(float));
    }
}

void hostOverhead(benchmark::State& state, bool fifoPath, double targetPct)
{
    auto* processor = new PassThroughProcessor;
    DspProcessorHost host(processor);
    host.setup(2, 2, 44100.0f);
    PassThroughProcessor baselineProcessor;
    std::vector<SignalBlock> blocks(12);
    Buffers b;
    float* io[2] = {b.left, b.right};
    if (fifoPath)
        host.process(io, io, 100);  // switches to the FIFO path for good

    constexpr int kCalls = 256;
    double hostNs = 0.0, baseNs = 0.0;
    ScopedDenormalFlush flush;
    for (auto _ : state) {
        const double t0 = threadCpuNs();
        for (int i = 0; i < kCalls; ++i)
            host.process(io, io, 128);
        const double t1 = threadCpuNs();
        for (int i = 0; i < kCalls; ++i)
            directBaseline(baselineProcessor, blocks.data(), b);
        const double t2 = threadCpuNs();
        benchmark::ClobberMemory();
        hostNs += (t1 - t0) / kCalls;
        baseNs += (t2 - t1) / kCalls;
    }
    reportOverhead(state, hostNs, baseNs, targetPct, "the four-block baseline");
}

} // namespace

static void BM_HostDirectPath128(benchmark::State& state) { hostOverhead(state, false, 10.0); }
BENCHMARK(BM_HostDirectPath128);

static void BM_HostFifoPath128(benchmark::State& state) { hostOverhead(state, true, 25.0); }
BENCHMARK(BM_HostFifoPath128);
