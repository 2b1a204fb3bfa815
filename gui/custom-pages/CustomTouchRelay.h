#pragma once
// Carries the part engine's "a control took the touched parameter" reports to the
// custom control pane. The engine calls its listener from whichever thread set the
// parameter, the audio thread included, so this side only reads and writes atomics
// and a fixed ring: no allocation, no lock, no view. The pane takes the reports on
// the main thread at its periodic call, and publishes here which parameters its
// target menu offers.
#include "BoundedQueue.h"
#include "CustomControlsEngine.h"

#include <array>
#include <atomic>
#include <cstdint>

class IntArray;

class CustomTouchRelay : public CustomControlTouchListener {
public:
    static constexpr int kRingSize = 16;
    static constexpr int kMostParameters = 4096;

    CustomTouchRelay();

    // ---- any thread (the engine's listener)
    bool acceptTouch(int parameter, float value) override;
    void touchAssigned(int parameter, int control, float value) override;

    // ---- main thread
    // The parameters the target menu offers, replacing the last set.
    void offerParameters(const IntArray& parameters);
    // The oldest report not yet taken; false when there is none.
    bool take(int& parameter, int& control);
    int pending() const { return reports_.pending(); }
    // Reports lost because the ring was full.
    int dropped() const { return static_cast<int>(reports_.dropped()); }

private:
    struct Report {
        int parameter = 0;
        int control = 0;
    };
    BoundedQueue<Report, kRingSize> reports_;
    std::array<std::atomic<std::uint32_t>, kMostParameters / 32> offered_;
};
