// The editor's layer pictures: capturing layer A as 64 band-limited tables
// drawn once (target: 200 ms on the editor thread), and drawing 1024 samples
// of a sound-source layer through the streaming reader (target: 1 ms).
#include "../../tests/engine/ZoneFixtures.h"
#include "LayerWavetableCapture.h"
#include "LayeredPartEngine.h"
#include "ValueConversions.h"
#include "WavetableSets.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <memory>
#include <vector>

namespace {

// Each benchmark below builds one of these before its timed loop, so filling the samples stays out
// of the figures. Layer 0 of the part plays one second of sawtooth per key, for the 61 keys from
// 36 to 96.
struct DrawnPart {
    DrawnPart() : instrument(36, 61, 1, 1)
    {
        part = std::make_unique<LayeredPartEngine>(nullptr, nullptr, nullptr, nullptr, 0, 6, nullptr, 0);
        part->setSampleRate(44100.0f);
        std::vector<float> samples(44100);
        for (int k = 36; k < 97; ++k) {
            // Equal temperament around key 69 at 440 Hz: key 57 gives 440 * 2^(-12/12) = 220 Hz.
            const float hz = 440.0f * std::pow(2.0f, (k - 69) / 12.0f);
            // The phase wraps in 0 to 1 and is stretched to a ramp from -1 up to just under 1; at
            // 440 Hz a cycle takes about 100.2 samples.
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = 2.0f * std::fmod(i * hz / 44100.0f, 1.0f) - 1.0f;
            instrument.tapOf(k)->setFromFloats(samples.data(), 0, int(samples.size()), 0, int(samples.size()) - 1,
                                               440.0f, 44100.0f, k);
        }
        part->storeValueUnmarked(RhLayeredSynth::layerParameter(0, RhLayeredSynth::kTypePlace),
                                 indexToParameterValue(SynthEngine::kSoundSourceType));
        part->layerSources(0).setSource(instrument.instrument.get(), 0, -1, -1);
    }
    // Declared before the part, which is given a raw pointer into it: members are destroyed in
    // reverse order, so the part goes first.
    MemoryInstrument instrument;
    std::unique_ptr<LayeredPartEngine> part;
};

void BM_CaptureTablesDrawnOnce(benchmark::State& state)
{
    DrawnPart drawn;
    float* tables = nullptr;
    int length = 0, count = 0;
    getScratchTables(&tables, &length, &count);
    for (auto _ : state)
        benchmark::DoNotOptimize(LayerWavetableCapture::buildTables(*drawn.part, 0, tables));
    state.SetLabel("target 200 ms");
}
BENCHMARK(BM_CaptureTablesDrawnOnce)->Unit(benchmark::kMillisecond);

void BM_CaptureWholeWithBundle(benchmark::State& state)
{
    // The bundle goes to HOME: a temporary one, never the user's.
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp overwrites the six X characters in place, so the path must be a writable string
    // ending in them.
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/capture-bench-XXXXXX";
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const char* oldHome = std::getenv("HOME");
    // Copied, since the pointer from getenv may not survive the setenv that follows.
    const std::string home = oldHome ? oldHome : "";
    setenv("HOME", folder.c_str(), 1);
    DrawnPart drawn;
    drawn.part->currentPatch().name.assign("Bench Capture");
    for (auto _ : state)
        benchmark::DoNotOptimize(drawn.part->captureLayerWavetable(0));
    // The file name follows the patch name set above, with the space as an underscore. It is
    // removed first because rmdir only takes an empty folder.
    std::remove((folder + "/Bench_Capture.mrvwf").c_str());
    rmdir(folder.c_str());
    setenv("HOME", home.c_str(), 1);
    state.SetLabel("target 200 ms (tables, alignment and bundle)");
}
BENCHMARK(BM_CaptureWholeWithBundle)->Unit(benchmark::kMillisecond);

void BM_DrawSoundSourceLayer1024(benchmark::State& state)
{
    DrawnPart drawn;
    // Sized to the 1024 samples asked for in each call.
    std::vector<float> buffer(1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(drawn.part->renderLayerWaveform(2.0f, 0, 1024, buffer.data(), -1, 220.0f, nullptr,
                                                                 nullptr, nullptr, 0));
    state.SetLabel("target 1 ms");
}
BENCHMARK(BM_DrawSoundSourceLayer1024)->Unit(benchmark::kMicrosecond);

} // namespace
