#pragma once
// Impulse files for the concurrency tests: 16-bit stereo WAVs of decaying
// noise, written here, in impulse folders of a fixture's own; and the audio
// thread that runs a unit on noise while the test changes it.
#include "EffectUnit.h"
#include "ImpulseLoader.h"
#include "ModelUnits.h"
#include "RackUnitRegistry.h"
#include "TestSupport.h"
#include "ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

inline std::string wavBytes(int frames, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sample(-8000, 8000);
    std::string data;
    for (int i = 0; i < frames * 2; ++i) {
        const int16_t v = int16_t(sample(random) * std::exp(-double(i) / frames));
        data.append(reinterpret_cast<const char*>(&v), 2);
    }
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    const std::string fmt = u16(1) + u16(2) + u32(44100) + u32(44100 * 4) + u16(4) + u16(16);
    const std::string chunks = "fmt " + u32(16) + fmt + "data" + u32(uint32_t(data.size())) + data;
    return "RIFF" + u32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks;
}

// A temporary impulse folder behind the override, holding `files` impulses
// ("ir10.wav", "ir11.wav", ...; the k-th 1000 + 500 k frames long) in each
// named unit folder, with the pool configured and the units registered.
class ImpulseFolderRace : public testing::Test {
protected:
    void makeFolders(const std::vector<std::pair<const char*, int>>& folders)
    {
        ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
        registerRackUnits();
        registerModelUnits();
        root = brastel::test::makeTempDir("race");
        for (const auto& [folder, files] : folders) {
            ::mkdir((root + "/" + folder).c_str(), 0700);
            for (int k = 0; k < files; ++k)
                brastel::test::writeFileBytes(root + "/" + folder + "/ir" + std::to_string(10 + k) + ".wav",
                                              wavBytes(1000 + 500 * k, unsigned(k)));
        }
        setImpulseDataFolderOverride(root.c_str());
        releaseImpulseFolderCache();
    }
    void TearDown() override
    {
        ThreadPool::waitUntilAllThreadsIdle();
        setImpulseDataFolderOverride(nullptr);
        releaseImpulseFolderCache();
    }
    std::string root;
};

// Runs the unit on an audio thread while `change` is called 1000 times on
// this one; answers the longest block in microseconds.
template <class Change>
double longestBlockWhileChanging(EffectUnit& unit, Change change)
{
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    double longest = 0.0;
    bool finite = true;
    std::thread audio([&] {
        float left[128], right[128];
        float* io[2] = {left, right};
        unsigned n = 0;
        while (!stop.load()) {
            for (int i = 0; i < 128; ++i)
                left[i] = right[i] = float((n++ * 2654435761u) >> 8) * (1.0f / 16777216.0f) - 0.5f;
            const auto start = std::chrono::steady_clock::now();
            unit.processChannels(io, io, 128);
            const double us =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            longest = std::max(longest, us);
            finite = finite && std::isfinite(left[0]) && std::isfinite(right[127]);
            blocks.fetch_add(1);
        }
    });
    while (blocks.load() == 0)
        std::this_thread::yield();
    for (int k = 0; k < 1000; ++k)
        change(k);
    stop.store(true);
    audio.join();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_TRUE(finite);
    return longest;
}
