// The engine's touch reports on their way to the main thread: a bounded ring whose
// writers claim a place with one compare-exchange (more than one thread may set
// parameters) and whose only reader is the pane's periodic call.
#include "CustomTouchRelay.h"

#include "IntArray.h"

CustomTouchRelay::CustomTouchRelay()
{
    for (unsigned k = 0; k < unsigned(kRingSize); ++k)
        ring_[k].sequence.store(k, std::memory_order_relaxed);
    for (auto& word : offered_)
        word.store(0, std::memory_order_relaxed);
}

bool CustomTouchRelay::acceptTouch(int parameter, float value)
{
    (void)value;
    if (parameter < 0 || parameter >= kMostParameters)
        return false;
    const std::uint32_t word = offered_[std::size_t(parameter) / 32].load(std::memory_order_acquire);
    return (word >> (unsigned(parameter) % 32)) & 1u;
}

void CustomTouchRelay::touchAssigned(int parameter, int control, float value)
{
    (void)value;
    unsigned position = head_.load(std::memory_order_relaxed);
    Report* report = nullptr;
    for (;;) {
        report = &ring_[position % kRingSize];
        const unsigned sequence = report->sequence.load(std::memory_order_acquire);
        const int difference = int(sequence - position);
        if (difference == 0) {
            if (head_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                break;
        } else if (difference < 0) {
            // Full: the main thread has not come by for sixteen reports.
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return;
        } else {
            position = head_.load(std::memory_order_relaxed);
        }
    }
    report->parameter = parameter;
    report->control = control;
    report->sequence.store(position + 1, std::memory_order_release);
}

void CustomTouchRelay::offerParameters(const IntArray& parameters)
{
    std::array<std::uint32_t, kMostParameters / 32> words{};
    for (int k = 0; k < parameters.count(); ++k) {
        const int parameter = parameters.at(k);
        if (parameter >= 0 && parameter < kMostParameters)
            words[std::size_t(parameter) / 32] |= 1u << (unsigned(parameter) % 32);
    }
    for (std::size_t w = 0; w < words.size(); ++w)
        offered_[w].store(words[w], std::memory_order_release);
}

bool CustomTouchRelay::take(int& parameter, int& control)
{
    const unsigned tail = tail_.load(std::memory_order_relaxed);
    Report& report = ring_[tail % kRingSize];
    if (report.sequence.load(std::memory_order_acquire) != tail + 1)
        return false;
    parameter = report.parameter;
    control = report.control;
    report.sequence.store(tail + kRingSize, std::memory_order_release);
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

int CustomTouchRelay::pending() const
{
    // The tail first: the head read after it is never behind it.
    const unsigned tail = tail_.load(std::memory_order_acquire);
    return int(head_.load(std::memory_order_acquire) - tail);
}
