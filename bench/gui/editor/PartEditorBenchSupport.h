#pragma once
// What the part editor's benchmarks share: a stopwatch in milliseconds and the
// window's side, which keeps the idle clients the editors register.
#include "GOPane.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace parteditorbenchsupport {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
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
