// One groove player rendering 128 frames with all twelve lanes busy, and the
// variation of a 64-step loop (re-timing, rotation, thinning and quantising,
// and the rebuild of the hits).
#include "GroovePlayer.h"
#include "GrooveSettings.h"
#include "Loop.h"
#include "LoopSlice.h"
#include "MemoryAudioFile.h"
#include "ModComponent.h"
#include "SliceSequencePool.h"
#include "SoundComponent.h"
#include "TimeSignatureChoice.h"
#include "ValueConversions.h"
#include "WavSampleFile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Writes a stereo file, a sine on the left and a cosine on the right, and returns its path. The
// caller deletes the file. The path is returned even when the file could not be opened.
std::string writeNoiseWav(int frames)
{
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. The process id keeps benchmark processes
    // running at once from overwriting each other's file.
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/brastel-groove-bench" + std::to_string(getpid()) +
                       ".wav";
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        left[static_cast<size_t>(i)] = 0.5f * std::sin(0.01f * static_cast<float>(i));
        right[static_cast<size_t>(i)] = 0.5f * std::cos(0.013f * static_cast<float>(i));
    }
    float* channels[2] = {left.data(), right.data()};
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        WavSampleFile::writeFloat24File(file, frames, 2, 24, 44100, channels, 60, 0, 0);
        std::fclose(file);
    }
    return path;
}

// A loop whose steps each play one slice of the audio.
std::unique_ptr<Loop> makeLoop(MemoryAudioFile* audio, const std::vector<LoopSlice>& slices,
                               const std::vector<int>& begins, const std::vector<int>& ends,
                               const std::vector<int>& sliceIndexes)
{
    // The step count comes from ends, because begins holds one entry more: the tick at which the
    // loop closes.
    auto loop = std::make_unique<Loop>(audio, 1, slices.data(), static_cast<int>(slices.size()),
                                       static_cast<int>(ends.size()), 120.0f, begins.data(), ends.data(),
                                       sliceIndexes.data(), 480, 4, 4);
    loop->adoptAudio(audio);
    return loop;
}

void BM_GroovePlayerTwelveBusyLanes128Frames_target_under_29us(benchmark::State& state)
{
    const int frames = 360000;
    std::string path = writeNoiseWav(frames);
    auto* audio = new MemoryAudioFile(path.c_str(), "bench");
    std::vector<LoopSlice> slices;
    std::vector<int> begins, ends, sliceIndexes;
    // All twelve steps start at tick 0 and end together, so they overlap for the whole loop and
    // each needs a lane of its own. Their slices start 100 frames apart; the shortest, for i = 11,
    // covers frames 1100 to 350000, or 348900 frames.
    for (int i = 0; i < 12; ++i) {
        slices.push_back(LoopSlice::make(i * 100, 350000));
        begins.push_back(0);
        ends.push_back(8 * 1920);  // eight bars: about 350000 frames at 120 BPM
        sliceIndexes.push_back(i);
    }
    // Thirteenth entry of begins, the loop's closing tick: 8 * 1920 = 15360.
    begins.push_back(8 * 1920);
    auto loop = makeLoop(audio, slices, begins, ends, sliceIndexes);
    ModComponent pool(1, false);
    pool.componentAt(0)->setAmpEnvelopeTimes(0.0f, 0.0f, 1.0f, 0.0f);
    GroovePlayer player(0, 1, 440.0f, 44100.0f);
    player.setComponentPool(&pool);
    player.prepareLoop(*loop);
    float left[128], right[128];
    int rendered = 0;
    int busy = 0;
    for (auto _ : state) {
        // True on the first pass and again after every 2000 blocks, so the notes restart before
        // they run out. The restart happens with the timer paused, which keeps its cost out of the
        // figure for a block.
        if (rendered == 0) {
            state.PauseTiming();
            player.start(loop.get(), 1, 0, 0, nullptr, 1.0f, 1.0f, 1.0f, 0, 0, nullptr, 0, 0, 0, 0, nullptr, 0);
            // Rendering a single frame lets the player act on the start before the lane states are
            // read below.
            player.render(left, right, 1, 0, nullptr, 0, 0, 0);
            busy = 0;
            // The count is reported as busy_lanes, so a reader can check that the timing really
            // covers twelve lanes. It reflects the moment after the latest restart, not an average
            // over the run.
            for (int lane = 0; lane < GroovePlayer::kLanes; ++lane)
                busy += player.laneState(lane) == 1 ? 1 : 0;
            state.ResumeTiming();
        }
        player.render(left, right, 128, 0, nullptr, 0, 0, 0);
        benchmark::DoNotOptimize(left[127]);
        rendered = (rendered + 1) % 2000;  // 256000 frames, inside the eight bars
    }
    state.counters["busy_lanes"] = busy;
    state.SetLabel("target 29 us (1 % of a 2.9 ms block)");
    std::remove(path.c_str());
}
BENCHMARK(BM_GroovePlayerTwelveBusyLanes128Frames_target_under_29us);

// Times applyVariation alone: the loop, the settings and the first set of hits are prepared once,
// outside the timed loop. No audio is attached, since nothing is rendered here.
void BM_ApplyVariation64Steps_target_under_100us(benchmark::State& state)
{
    SliceSequencePool::instance().fill(4);
    std::vector<LoopSlice> slices;
    std::vector<int> begins, ends, sliceIndexes;
    for (int i = 0; i < 16; ++i)
        slices.push_back(LoopSlice::make(i * 1000, i * 1000 + 1000));
    for (int i = 0; i < 64; ++i) {
        // Sixteenths, every other one a little late.
        begins.push_back(i * 120 + (i % 2) * 17);
        // Ends stay on the grid while odd steps begin 17 ticks late, so lengths alternate: step 0
        // runs from 0 to 110, step 1 from 137 to 230, which is 93 ticks.
        ends.push_back(i * 120 + 110);
        sliceIndexes.push_back(i % 16);
    }
    // Four bars of 1920 ticks make 7680, the same as 64 steps of 120.
    begins.push_back(4 * 1920);
    auto loop = makeLoop(nullptr, slices, begins, ends, sliceIndexes);
    ModComponent pool(1, false);
    GrooveSettings settings;
    settings.enable = 1.0f;
    settings.gridOn = 1.0f;
    settings.gridChoice = indexToParameterValue(3);
    settings.tolerance = 0.6f;
    settings.amount = 0.8f;
    settings.swing = 0.3f;
    settings.density = 0.4f;
    GroovePlayer player(1, 0, 440.0f, 44100.0f);
    player.setComponentPool(&pool);
    // The player holds a pointer to these settings, so they must outlive it; being declared
    // earlier, they are destroyed later.
    player.grooveSettings = &settings;
    player.prepareLoop(*loop);
    player.buildHits(loop.get(), -1, 0, 0, 0, 1.0f, 1.0f, 0);
    TimeSignatureChoice choice(7, 2);  // 7/4 C
    for (auto _ : state) {
        // The arguments are the same on each pass and the hits are not rebuilt by buildHits in
        // between.
        player.applyVariation(&choice, 3, 1, 1);
        benchmark::DoNotOptimize(player.hitCount());
    }
    state.counters["hits"] = player.hitCount();
    state.SetLabel("target 100 us (3.4 % of a 2.9 ms block)");
}
BENCHMARK(BM_ApplyVariation64Steps_target_under_100us);

} // namespace
