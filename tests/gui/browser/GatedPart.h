#pragma once
// A part engine for the browser tests whose patch loads wait until the test opens
// their gate, one gate per load, recording the path and the flags of each.
#include "../../master/StandInPart.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace browsertest {

// A part engine whose patch loads wait until the test opens its gate, recording the
// path and the flags of each.
class GatedPart : public StandInPart {
public:
    int loadPatchFile(const char* path, const char*, uint32_t loadFlags) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        paths.push_back(path ? path : "");
        flags.push_back(loadFlags);
        changed.notify_all();
        changed.wait(lock, [&] { return opened > int(paths.size()) - 1 || !gated; });
        return answer;
    }
    // Waits until `count` loads have begun; false after two seconds.
    bool waitForLoads(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(2), [&] { return int(paths.size()) >= count; });
    }
    void openGate()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++opened;
        changed.notify_all();
    }
    std::vector<std::string> loadedPaths()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return paths;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> paths;
    std::vector<uint32_t> flags;
    int opened = 0;
    std::atomic<bool> gated{true};
    std::atomic<int> answer{0};
};

} // namespace browsertest
