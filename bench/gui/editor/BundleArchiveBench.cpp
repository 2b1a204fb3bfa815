// Saving a 16-slot waveform bundle archive from the waveform-bundle pane: eight slots
// copied as files (knob at 0) and eight written from the engine's frames, their list,
// and the packed-folder archive: target under 200 ms. The worst save is reported
// beside the mean. Every file lives in a temporary folder the engine is pointed at.
#include "PartParameterLayout.h"
#include "KnobsAndFaders.h"
#include "SimpleString.h"
#include "SynthEngine.h"
#include "TableWaveform.h"
#include "WaveformBundlePresetsPane.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bundlearchivebench {

using Clock = std::chrono::steady_clock;

// A part engine whose data folder is the benchmark's own.
class BenchEngine : public SynthEngine {
public:
    // The folder is taken by value and moved into the member; the three folder getters below build
    // their answers from it, which keeps the pane's files inside the temporary folder.
    explicit BenchEngine(std::string folder)
        : SynthEngine(nullptr, 1, 0, 0, PartLayout::kParameterCount, 1, PartLayout::kModEnvelopeBase, 0, 4, nullptr),
          folder_(std::move(folder))
    {
    }
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    int resolveItemPath(const SimpleString&, LibraryItemRef*, SimpleString&) override { return 0; }
    void getDataFolder(SimpleString& path) override { path.assign(folder_.c_str()); }
    void getWavetableFolder(SimpleString& path) override { path.assign((folder_ + "/Wavetables").c_str()); }
    void getBundleArchiveFolder(SimpleString& path) override
    {
        path.assign((folder_ + "/Wavetables/~BundleArchives").c_str());
    }

private:
    std::string folder_;
};

void BM_SaveSixteenSlotBundleArchive(benchmark::State& state)
{
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/bundle-archive-bench-XXXXXX";
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string wavetables = folder + "/Wavetables";
    std::system(("mkdir -p '" + wavetables + "' '" + folder + "/out'").c_str());
    // The size is given in bytes and a float takes four, hence the division.
    std::vector<float> frames(TableWaveform::kBundleBytes / 4);
    for (int w = 0; w < 16; ++w) {
        // Waveform w runs through w + 1 sine cycles per 4096 samples, so the sixteen files differ:
        // one cycle for w = 0, two for w = 1. The phase starts again at zero with every frame.
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] = std::sin(float(i % TableWaveform::kFrameLength) * (w + 1) * 6.2831853f / 4096.0f);
        const std::string path = wavetables + "/Bench" + std::to_string(w) + ".mrvwf";
        FILE* f = std::fopen(path.c_str(), "wb");
        // A short write counts as a failure too, since a truncated waveform would change what the
        // save has to do.
        if (!f || std::fwrite(frames.data(), 4, frames.size(), f) != frames.size()) {
            state.SkipWithError("waveform not written");
            return;
        }
        std::fclose(f);
    }
    double worst = 0;
    {
        // The block ends the engine's life before the folder is deleted.
        BenchEngine engine(folder);
        auto* pane = new WaveformBundlePresetsPane(&engine, 0, nullptr, PartLayout::layerFirstIndex(0));
        for (int w = 0; w < 16; ++w) {
            const std::string path = wavetables + "/Bench" + std::to_string(w) + ".mrvwf";
            // The two calls number the slots differently: waveform w is loaded with w + 2, so 2 to
            // 17, while its knob is fetched with plain w. Odd w get their knob moved to 0.5, which
            // makes the eight slots that are written from frames; the even ones stay as loaded and
            // are copied.
            pane->loadPreset(SimpleString(path.c_str()), w + 2);
            if (w % 2)
                pane->slotKnob(w)->setValue(0.5f);
        }
        pane->refreshSlots();
        const std::string archive = folder + "/out/Bench Bundle.bundle";
        for (auto _ : state) {
            const Clock::time_point start = Clock::now();
            const int saved = pane->saveBundleArchive(archive.c_str());
            // Only the save lies between the two clock readings, and the maximum is kept over all
            // passes.
            worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (!saved) {
                state.SkipWithError("the archive was not written");
                // A range-based benchmark loop does not end by itself after an error, so it is
                // left explicitly.
                break;
            }
        }
        // The pane holds a pointer to the engine and must be released while the engine still
        // exists.
        pane->forget();
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 200;
    std::system(("rm -rf '" + folder + "'").c_str());
}
BENCHMARK(BM_SaveSixteenSlotBundleArchive)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace bundlearchivebench
