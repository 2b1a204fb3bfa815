#pragma once
// What the part editor's benchmarks share: a stopwatch in milliseconds, the bundle's
// pictures and the window's side, which keeps the idle clients the editors register.
#include "Bitmap.h"
#include "BitmapCache.h"
#include "GOPane.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace parteditorbenchsupport {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The bundle's pictures for the panes, once; a bundle without the picture `probeId`
// ends the program, as no timing of it would mean anything.
inline void useBundlePictures(std::int32_t probeId)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    setResourceBundleIdentifier(BRASTEL_BUNDLE_FOLDER "/Contents/Resources");
    if (BitmapCache::getBitmap(probeId)->getWidth() <= 0)
        std::abort();
}

class Owner : public GOControlListener {
public:
    void addIdleClient(IdleClient* client) override { idle.push_back(client); }
    void removeIdleClient(IdleClient* client) override
    {
        idle.erase(std::remove(idle.begin(), idle.end(), client), idle.end());
    }
    std::vector<IdleClient*> idle;
};

} // namespace parteditorbenchsupport
