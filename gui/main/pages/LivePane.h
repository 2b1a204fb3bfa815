#pragma once
// The Live page: the single view (page "Live") and the dual view (page "Dual") with
// the header controls that choose their layout: the layout switch (list or grid),
// the settings switch, the Dual switch and the Latch Panic button.
#include "PagePanes.h"

#include <cstdint>

class InputMapper;
class LiveStackPane;
class LiveSingleView;
class LiveDualView;
class PushButton;
class StripSwitch;
class ToggleButton;

class LivePane : public PageSwitchPane {
public:
    static constexpr std::int32_t kLatchPanicTag = 91;
    static constexpr std::int32_t kDualOnOffParameter = 2;
    static constexpr std::int32_t kStackOnOffParameter = 3;
    static constexpr std::int32_t kLayoutSwitchId = 46604;
    static constexpr std::int32_t kSettingsSwitchId = 46605;
    static constexpr std::int32_t kDualSwitchId = 46606;
    static constexpr std::int32_t kLatchPanicId = 46607;
    static constexpr std::int32_t kSecondBackgroundId = 46616;

    LivePane(LiveStackPane* owner, InputMapper* mapper, int x, int y);
    ~LivePane() override;

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    // Indexes 2 and 3 are ignored; the Latch Panic's own tag shows as -1.
    void setParameter(std::int32_t index, float value) override;
    // Both views go to layout 0 (list), 1 (grid) or 2 (settings); the header follows.
    void setLayout(int layout);
    int layout() const { return layout_; }

    LiveSingleView* singleView() const { return single_; }
    LiveDualView* dualView() const { return dual_; }
    StripSwitch* layoutSwitch() const { return layoutSwitch_; }
    ToggleButton* settingsSwitch() const { return settingsSwitch_; }
    ToggleButton* dualSwitch() const { return dualSwitch_; }
    PushButton* latchPanic() const { return latchPanic_; }
    const char* getTypeName() const override { return "LivePane"; }

private:
    void applyLayoutSwitch(int state);

    LiveStackPane* stack_;
    InputMapper* mapper_;
    StripSwitch* layoutSwitch_ = nullptr;
    ToggleButton* settingsSwitch_ = nullptr;
    ToggleButton* dualSwitch_ = nullptr;
    PushButton* latchPanic_ = nullptr;
    LiveSingleView* single_ = nullptr;
    LiveDualView* dual_ = nullptr;
    int layout_ = 0;
};
