#pragma once
// The browser's thinning panel: a two-page picture pane holding a thinning pane for
// the sound source being browsed, a switch that keeps the thinning from one source
// to the next, a close button and a read-out "Memory used %s mb (avail. %s)".
#include "BrowserThinning.h"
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

class SampleMemoryView : public TwoPageImagePane, public BrowserThinningPanel {
public:
    static constexpr std::int32_t kBackground = 6246;
    static constexpr std::int32_t kStickyBitmap = 6247;
    // The thinning pane's area from its origin: the train button (630 + 89 + 20) and
    // the legato menu (158 + 22) are its farthest controls.
    static constexpr std::int32_t kThinningWidth = 740;
    static constexpr std::int32_t kThinningHeight = 208;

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

    // The browser's view of the panel.
    GOPane* panelPane() override { return this; }
    void openPanel() override { showPage(1, false); }
    void closePanel() override { showPage(0, false); }
    bool panelOpen() const override { return getCurrentPage() == 1; }
    float stickyValue() const override;
    bool isThinningEditorControl(kit::Control* control) const override;
    void showMemory(std::uint64_t used, std::uint64_t available) override { setMemory(used, available); }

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

// The browsers' thinning panel: a memory view with the browser's rule (registered
// once at start-up with the part editor).
void installBrowserThinningPanel();
