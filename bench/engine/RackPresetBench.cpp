// Writing a rack preset of four busy slots and reading it back into an
// engine, as the editor's preset menu does (never the audio thread): target
// 2 ms for the pair.
#include "RhEngine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class PresetEngine : public RhEngine {
public:
    PresetEngine() : RhEngine(1, 2974) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
};

void rackPresetWriteAndRead(benchmark::State& state)
{
    char folder[] = "/tmp/rackpresetXXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(folder) + "/Bench.fxr_qdx";
    PresetEngine source, target;
    const int types[4] = {26, 10, 19, 13};
    for (int s = 0; s < 4; ++s) {
        source.setParameter(2335 + 17 * s, 0, 0, float(types[s]) / 50.0f);
        for (int k = 1; k < 17; ++k)
            source.setParameter(2335 + 17 * s + k, 0, 0, 0.01f * float(s * 17 + k));
    }
    for (auto _ : state) {
        source.saveRackPreset(path.c_str(), 2335);
        target.loadRackPreset(path.c_str(), 2404, 0);
        benchmark::DoNotOptimize(target.getParameter(2404 + 20));
    }
    unlink(path.c_str());
    rmdir(folder);
    state.SetLabel("target 2 ms for write and read");
}

} // namespace

BENCHMARK(rackPresetWriteAndRead)->Unit(benchmark::kMicrosecond);
