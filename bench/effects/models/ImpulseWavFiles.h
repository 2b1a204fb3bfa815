#pragma once
// Impulse files for the impulse unit benchmarks: 16-bit stereo WAVs of
// decaying noise, written here, in one impulse folder for the binary.
#include "ImpulseLoader.h"
#include "ModelUnits.h"
#include "RackUnitRegistry.h"
#include "ThreadPool.h"

#include "SimpleString.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <cstring>
#include <sys/stat.h>
#include <thread>

inline void writeImpulse(const std::string& path, int frames, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sample(-16000, 16000);
    std::string data;
    data.reserve(size_t(frames) * 4);
    for (int i = 0; i < frames * 2; ++i) {
        const int16_t v = int16_t(sample(random) * std::exp(-double(i / 2) / (frames / 4.0)));
        data.append(reinterpret_cast<const char*>(&v), 2);
    }
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    const std::string fmt = u16(1) + u16(2) + u32(44100) + u32(44100 * 4) + u16(4) + u16(16);
    const std::string chunks = "fmt " + u32(16) + fmt + "data" + u32(uint32_t(data.size())) + data;
    const std::string bytes = "RIFF" + u32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// The impulse folder of the whole benchmark binary, made once in the
// temporary folder: the impulse folder override points there, the pool's
// "General Purpose" sub-pool is configured and the units are registered.
// Each benchmark file adds its units' folders; empty when it cannot be made.
inline const std::string& benchImpulseRoot()
{
    static const std::string root = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/impulse-bench-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return std::string();
        ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
        registerRackUnits();
        registerModelUnits();
        setImpulseDataFolderOverride(pattern.c_str());
        return pattern;
    }();
    return root;
}

// Waits until the slot has loaded a file whose path holds `name` and is idle.
inline bool waitForFile(ImpulseLoader& slot, const char* name)
{
    for (int i = 0; i < 200000; ++i) {
        SimpleString file;
        slot.getCurrentFile(file);
        if (std::strstr(file.text(), name) && slot.busy.load() == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return false;
}
