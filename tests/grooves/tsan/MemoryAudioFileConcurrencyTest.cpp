// Two threads ask an in-memory recording for its samples at once while an
// audio thread polls the accessor that never loads; run under
// ThreadSanitizer (CTest label "tsan").
#include "MemoryAudioFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

std::string writeStereoWav(int frames)
{
    const std::string path = brastel::test::makeTempDir("race") + "/audio.wav";
    std::string out = "RIFF";
    auto put = [&out](unsigned v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(char((v >> (8 * i)) & 0xff));
    };
    put(36 + frames * 4, 4);
    out += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(44100, 4);
    put(44100 * 4, 4);
    put(4, 2);
    put(16, 2);
    out += "data";
    put(frames * 4, 4);
    for (int i = 0; i < frames; ++i) {
        put(0x1000, 2);
        put(0x2000, 2);
    }
    brastel::test::writeFileBytes(path, out);
    return path;
}

} // namespace

TEST(MemoryAudioFileConcurrency, OneLoadServesEveryThreadAndTheAudioThreadNeverWaits)
{
    MemoryAudioFile file(writeStereoWav(20000).c_str(), "race");
    for (int round = 0; round < 20; ++round) {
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
        EXPECT_EQ(seen[0], seen[1]);
        EXPECT_EQ(audioValue, 0.25f);
        file.unload();
    }
}
