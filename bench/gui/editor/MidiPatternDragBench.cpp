// Writing the drag view's Standard MIDI File of a 64-step pattern (64 notes and the
// pattern's end) into the temporary folder, as a press does: target under 2 ms. The
// worst of the timed writes is reported beside the mean.
#include "MidiPatternDragView.h"
#include "SliceSequence.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace middragbench {

using Clock = std::chrono::steady_clock;

SliceSequence sixtyFourSteps()
{
    constexpr int kSteps = 64;
    constexpr int kStep = 24;  // sixteenths at 96 ticks per quarter
    std::vector<int> begins, ends, notes, velocities;
    for (int i = 0; i < kSteps; ++i) {
        begins.push_back(i * kStep);
        ends.push_back(i * kStep + kStep / 2);
        notes.push_back(i % 3 == 0 ? -(36 + i % 24) : i % 12);
        velocities.push_back(60 + i % 60);
    }
    begins.push_back(kSteps * kStep);
    ends.push_back(kSteps * kStep);
    notes.push_back(-1);
    velocities.push_back(0);
    return SliceSequence(false, begins.data(), ends.data(), notes.data(), kSteps, 120.0f, 96, 4, 4,
                         velocities.data(), nullptr);
}

void BM_WriteSixtyFourStepPatternFile(benchmark::State& state)
{
    char folder[] = "/tmp/brastel-middrag-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(folder) + "/Arp Pattern.mid";
    const SliceSequence pattern = sixtyFourSteps();
    MidiPatternDragView view(0, 0, 34, 24, 0, nullptr, true);
    view.setPattern("Arp Pattern", &pattern, 48, 0.0f);
    double worst = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const bool written = view.writeMidiFile(false, path.c_str());
        worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!written) {
            state.SkipWithError("the file was not written");
            break;
        }
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 2;
    std::remove(path.c_str());
    rmdir(folder);
}
BENCHMARK(BM_WriteSixtyFourStepPatternFile)->Unit(benchmark::kMicrosecond)->Iterations(500);

} // namespace middragbench
