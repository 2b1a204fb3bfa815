#pragma once
// The browser's thinning panel: a two-page picture pane holding a thinning pane for
// the sound source being browsed, a switch that keeps the thinning from one source
// to the next, a close button and a read-out "Memory used %s mb (avail. %s)".
#include "PagePanes.h"
#include "SimpleString.h"
#include "SampleThinningPane.h"

#include <atomic>
#include <cstdint>

class BoundProgressDisplay;
class ToggleButton;
class WhiteTextLabel;

// "Memory used %s mb (avail. %s)" with whole megabytes and thousands separators;
// "Memory used %s mb" when nothing is known to be available.
void formatSampleMemoryText(SimpleString& text, std::uint64_t used, std::uint64_t available);

class SampleMemoryView : public TwoPageImagePane {
public:
    static constexpr std::int32_t kBackground = 6246;
    static constexpr std::int32_t kStickyBitmap = 6247;

    // A negative sticky tag builds no switch; without a progress source there is no
    // read-out.
    SampleMemoryView(std::int32_t x, std::int32_t y, GOControlListener* owner, ThinningTrainingSource* training,
                     std::int32_t tag, std::int32_t extraTag, ThinRule* rule, std::int32_t stickyTag,
                     const std::atomic<float>* progress);
    ~SampleMemoryView() override;
    const char* getTypeName() const override { return "SampleMemoryView"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setParameter(std::int32_t tag, float value) override;
    // Page 0 hides the panel: a training in progress is applied first, with the notice.
    void showPage(std::int32_t page, bool force) override;
    void setMemory(std::uint64_t used, std::uint64_t available);

    SampleThinningPane* thinningPane() const { return thinning_; }
    WhiteTextLabel* closeButton() const { return close_; }
    ToggleButton* stickySwitch() const { return sticky_; }
    BoundProgressDisplay* progressDisplay() const { return progress_; }
    const SimpleString& memoryText() const { return memoryText_; }

private:
    SampleThinningPane* thinning_ = nullptr;
    WhiteTextLabel* close_ = nullptr;
    ToggleButton* sticky_ = nullptr;
    BoundProgressDisplay* progress_ = nullptr;
    SimpleString memoryText_;
};
