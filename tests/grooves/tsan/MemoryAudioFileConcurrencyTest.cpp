// Two threads ask an in-memory recording for its samples at once while an
// audio thread polls the accessor that never loads; run under
// ThreadSanitizer (CTest label "tsan").
#include "MemoryAudioFile.h"
#include "TestSupport.h"
#include "WavSampleFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each channel holds one constant that 24-bit samples store exactly, so a reader can compare any
// sample of the right channel with 0.25.
std::string writeStereoWav(int frames)
{
    const std::string path = brastel::test::makeTempDir("race") + "/audio.wav";
    std::vector<float> left((size_t)frames, 0.125f), right((size_t)frames, 0.25f);
    float* channels[2] = {left.data(), right.data()};
    FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_TRUE(file && WavSampleFile::writeFloat24File(file, frames, 2, 24, 44100, channels, 60, 0, 0));
    if (file)
        std::fclose(file);
    return path;
}

} // namespace

TEST(MemoryAudioFileConcurrency, OneLoadServesEveryThreadAndTheAudioThreadNeverWaits)
{
    MemoryAudioFile file(writeStereoWav(20000).c_str(), "race");
    // A race may not show in a single pass, so the whole start, load and unload cycle is repeated
    // on the same object.
    for (int round = 0; round < 20; ++round) {
        // All three threads spin on this flag, so that they reach the file at nearly the same
        // moment and not in order of creation.
        std::atomic<bool> go{false};
        const float* seen[2] = {nullptr, nullptr};
        float audioValue = 0.0f;
        auto loader = [&](int slot) {
            while (!go.load())
                std::this_thread::yield();
            seen[slot] = file.getChannel(1);
        };
        std::thread first(loader, 0), second(loader, 1);
        std::thread audio([&] {
            while (!go.load())
                std::this_thread::yield();
            // loadedChannel returns null until a loader is done. The deadline ends the polling if
            // that never happens, and audioValue then stays 0 and fails the check.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            const float* samples = nullptr;
            while (!(samples = file.loadedChannel(1)) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            if (samples)
                audioValue = samples[19999];
        });
        go.store(true);
        first.join();
        second.join();
        audio.join();
        ASSERT_NE(seen[0], nullptr);
        // Equal pointers show that both loaders were served from the same buffer.
        EXPECT_EQ(seen[0], seen[1]);
        EXPECT_EQ(audioValue, 0.25f);
        // Unloading comes after the joins, when no thread can still be reading the samples, and
        // makes the next round load afresh.
        file.unload();
    }
}
