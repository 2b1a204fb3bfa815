#pragma once
// Which parameters changed since the audio thread last looked. A parameter
// change (on any thread) stores the unit's value as an atomic and marks its
// bit here; the audio thread takes the whole mask at the start of a block and
// hands the marked values to its DSP objects, which only it touches. A value
// equal to the one it last handed over is not handed over again, so the rack's
// display probe (set a wanted value, restore the old one) leaves no trace.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

class PendingSettings {
public:
    static constexpr int kMaxSettings = 32;

    PendingSettings() { forgetAll(); }

    // Publishes the values stored before this call.
    void mark(int index) { mask_.fetch_or(uint32_t{1} << index, std::memory_order_release); }
    // The bits marked since the last take; they are cleared.
    uint32_t take() { return mask_.exchange(0, std::memory_order_acquire); }

    // The audio thread: for each marked index, value = read(index); apply(index, value)
    // unless the value is the one last applied.
    template <typename Read, typename Apply>
    void drain(Read read, Apply apply)
    {
        uint32_t mask = take();
        while (mask) {
            const int index = __builtin_ctz(mask);
            mask &= mask - 1;
            const float value = read(index);
            if (std::memcmp(&value, &applied_[index], sizeof value) == 0)
                continue;
            applied_[index] = value;
            apply(index, value);
        }
    }
    // The next drain applies these values whatever they are.
    void forget(int index) { applied_[index] = std::nanf(""); }
    void forgetAll()
    {
        for (float& v : applied_)
            v = std::nanf("");
    }
    // Marks every index below count and forgets what was applied.
    void markAllAfresh(int count)
    {
        forgetAll();
        mask_.fetch_or(count >= 32 ? ~uint32_t{0} : (uint32_t{1} << count) - 1, std::memory_order_release);
    }

private:
    std::atomic<uint32_t> mask_{0};
    float applied_[kMaxSettings];
};
