/*
 * One bit per parameter, written by the main thread and tested by the engine's threads, says which
 * touches are wanted; accepted ones come back through the ring as reports.
 */
#include "CustomTouchRelay.h"

#include "IntArray.h"

CustomTouchRelay::CustomTouchRelay()
{
    // Until the first offer every touch is refused.
    for (auto& word : offered_)
        word.store(0, std::memory_order_relaxed);
}

bool CustomTouchRelay::acceptTouch(int parameter, float value)
{
    (void)value;
    if (parameter < 0 || parameter >= kMostParameters)
        return false;
    // Parameter 70 is bit 6 of word 2.
    const std::uint32_t word = offered_[std::size_t(parameter) / 32].load(std::memory_order_acquire);
    return (word >> (unsigned(parameter) % 32)) & 1u;
}

void CustomTouchRelay::touchAssigned(int parameter, int control, float value)
{
    (void)value;
    // A full ring (the main thread has not come by for sixteen reports) drops it.
    reports_.push(Report{parameter, control});
}

void CustomTouchRelay::offerParameters(const IntArray& parameters)
{
    // Built aside, so a parameter offered both before and after never reads as withdrawn; ids out
    // of range are skipped.
    std::array<std::uint32_t, kMostParameters / 32> words{};
    for (int k = 0; k < parameters.count(); ++k) {
        const int parameter = parameters.at(k);
        if (parameter >= 0 && parameter < kMostParameters)
            words[std::size_t(parameter) / 32] |= 1u << (unsigned(parameter) % 32);
    }
    // Each word changes whole, but a reader may meet new words beside old ones.
    for (std::size_t w = 0; w < words.size(); ++w)
        offered_[w].store(words[w], std::memory_order_release);
}

bool CustomTouchRelay::take(int& parameter, int& control)
{
    Report report;
    // With an empty ring the caller's variables stay untouched.
    if (!reports_.pop(report))
        return false;
    parameter = report.parameter;
    control = report.control;
    return true;
}
