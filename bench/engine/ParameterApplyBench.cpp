// One deferred pass of 160 changed part parameters of mixed kinds (matrix
// rows, LFO places, the layers' filter-module, waveshaper and harmonics
// places, envelope stages and chaos triggers, rack switches, the master
// filter, the bypass reset). Target: 3 % of the 2.9 ms block budget (87 us)
// per pass, and no allocation in the pass (shown as "allocations").
#include "CountingAllocator.h"
#include "EffectsRack.h"
#include "LibraryItemRef.h"
#include "ModSourceTable.h"
#include "PartParameterLayout.h"
#include "SynthEngine.h"
#include "ValueConversions.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Measures the cost of one flushParameterChanges call after 160 parameters have been set. The
// engine subclass supplies trivial render and loading overrides, so none of that work enters the
// figure. mixedPlaces gathers the parameter indexes once, and each round then writes a new set of
// values with the timer paused and times only the flush. The allocation counter is read on both
// sides of that flush.
class ApplyingEngine : public SynthEngine {
public:
    ApplyingEngine() : SynthEngine(nullptr, 1, 0, 0, 2974, 1, 2754, 0, 4, nullptr) {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    int resolveItemPath(const SimpleString&, LibraryItemRef*, SimpleString&) override { return 0; }
    int loadQueuedJob(SoundSourceLoadJob*, int) override { return 0; }
};

std::vector<int> mixedPlaces(ApplyingEngine& engine)
{
    std::vector<int> places;
    // Six rows of seven places give 42 indexes. The value loop in the benchmark tests for the same
    // 42, so both must change together.
    for (int r = 0; r < 6; ++r)
        for (int k = 0; k < 7; ++k)
            places.push_back(PartLayout::kMatrixFirst + 7 * r + k);
    for (int j = 0; j < 32; ++j)
        places.push_back(PartLayout::kLfoFirst + j);
    // Each layer adds 12 + 11 + 6 + 6 + 1 = 36 places, 72 for the two.
    for (int l = 0; l < 2; ++l) {
        for (int p = 0; p < 12; ++p)
            places.push_back(PartLayout::layerPlaceIndex(l, PartLayout::kFilterModuleOffset + 2 * p));
        for (int p = 0; p < 11; ++p)
            places.push_back(PartLayout::layerPlaceIndex(l, PartLayout::kWaveshaperOffset + p));
        for (int p = 0; p < 6; ++p)
            places.push_back(PartLayout::layerPlaceIndex(l, PartLayout::kHarmonicsOffsetInOsc + 5 + p));
        const int amp = PartLayout::ampEnvelopeFirstIndex(l);
        for (int p : {16, 19, 20, 21, 22, 23})
            places.push_back(amp + p);
        places.push_back(PartLayout::layerPlaceIndex(l, PartLayout::kLayerRackOffset + 1));
    }
    for (int p : {16, 19, 20, 21, 22, 23})
        places.push_back(engine.modEnvelopeBaseParameter(3) + p);
    // These eight bring the list to 42 + 32 + 72 + 6 + 8 = 160.
    for (int p : {2507, 2510, 2523, 2524, 2525, 2538, PartLayout::partRackFirstIndex(0) + 1,
                  PartLayout::partRackFirstIndex(1) + 18})
        places.push_back(p);
    return places;
}

void BM_ApplyPassOf160MixedChanges(benchmark::State& state)
{
    ApplyingEngine engine;
    ModSourceTable& table = engine.modulationTable();
    const int velocity = table.indexOfModulator(&engine.groupA(SynthEngine::kVelocity));
    const int pan = table.findEntryById(440);
    std::vector<int> places = mixedPlaces(engine);
    places.resize(places.size() < 160 ? places.size() : 160);
    // The qualified name calls RhEngine's version directly, bypassing virtual dispatch.
    engine.RhEngine::setParameter(2504, 0, 0, 1.0f);
    engine.RhEngine::setParameter(PartLayout::ampEnvelopeFirstIndex(0) + 17, 0, 0, 0.5f);
    // Flushed before the loop so the setup changes do not land in the first timed pass.
    engine.flushParameterChanges();
    engine.flushParameterChanges();
    long round = 0;
    long allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < places.size(); ++i) {
            const int p = places[i];
            // Values run from 0.2 to 0.699 and move by 0.001 each round: place 100 gets 0.300,
            // then 0.301.
            float v = 0.2f + 0.001f * float((i + round) % 500);
            const int k = (p - PartLayout::kMatrixFirst) % 7;
            // The range test is needed because k is computed for places outside the matrix too.
            // The first two places of a row take table indexes rather than a sweep; the second
            // cycles through three neighbouring entries.
            if (p >= PartLayout::kMatrixFirst && p < PartLayout::kMatrixFirst + 42 && k < 2)
                v = indexToParameterValue((k == 0 ? velocity : pan + int(round % 3)) + 1);
            if (p == 2507)
                v = 1.0f;
            engine.RhEngine::setParameter(p, 0, 0, v);
        }
        ++round;
        const long before = benchAllocations.load();
        state.ResumeTiming();
        engine.flushParameterChanges();
        // Summed over all passes of the run, not averaged.
        allocations += benchAllocations.load() - before;
    }
    state.counters["allocations"] = double(allocations);
    state.counters["changes"] = double(places.size());
    state.SetLabel("target 87 us per pass, 0 allocations");
}
BENCHMARK(BM_ApplyPassOf160MixedChanges)->Unit(benchmark::kMicrosecond);

} // namespace
