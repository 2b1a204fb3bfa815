#pragma once
// The input behaviour settings of a Live view: how clicks, learned notes, controllers
// and program changes switch the parts in one behaviour block of the input mapper (25
// master parameters: "Simple" from 10, "DualLeft" from 35, "DualRight" from 60).
//
// The single view holds one column, the dual view two (left hand, right hand). Page 0
// of the pane is empty, page 1 the columns on their background; the Live view shows
// page 1 in its settings layout only. The columns' controls are tagged with the
// block's parameters, so a change goes up the owner chain to the engine like any
// other control, and the engine's values come back through setParameter.
//
// Main thread only.
#include "GOPane.h"
#include "PagePanes.h"
#include "PopupMenu.h"

#include <cstdint>

class ImageControl;
class ToggleButton;

// A 107-pixel menu of the modes a source can switch parts in: "Latch" and "Touch",
// and with four choices also "Switch" and "Single Sound".
class BehaviourMenu : public PopupMenu {
public:
    static constexpr double kWidth = 107;
    BehaviourMenu(double x, double y, kit::ControlListener* listener, std::int32_t tag, int choices);
    const char* getTypeName() const override { return "BehaviourMenu"; }
};

// The controls of one behaviour block, first parameter f, at (x, y).
class InputBehaviourColumn : public GOPane {
public:
    // Offsets from f of the parameters the column shows.
    enum : int {
        kControllerOnOff = 2, kProgramOnOff = 3, kNoteOnOff = 4, kStackInLive = 5, kMouseMode = 6,
        kControllerMode = 7, kNoteMode = 9, kNoteDisplay = 12, kProgramDisplay = 13, kChannels = 14
    };
    static constexpr int kControls = 10;
    // The switches' picture (off above on).
    static constexpr std::int32_t kSwitchId = 46619;

    InputBehaviourColumn(int x, int y, GOControlListener* owner, std::int32_t first);
    ~InputBehaviourColumn() override;
    const char* getTypeName() const override { return "InputBehaviourColumn"; }

    std::int32_t firstParameter() const { return first_; }
    ToggleButton* controllerSwitch() const { return switches_[0]; }
    ToggleButton* programSwitch() const { return switches_[1]; }
    ToggleButton* noteSwitch() const { return switches_[2]; }
    ToggleButton* stackInLiveSwitch() const { return switches_[3]; }
    PopupMenu* channelMenu() const { return channels_; }
    BehaviourMenu* mouseModeMenu() const { return mouseMode_; }
    BehaviourMenu* controllerModeMenu() const { return controllerMode_; }
    BehaviourMenu* noteModeMenu() const { return noteMode_; }
    PopupMenu* noteDisplayMenu() const { return noteDisplay_; }
    PopupMenu* programDisplayMenu() const { return programDisplay_; }

private:
    std::int32_t first_;
    ToggleButton* switches_[4] = {};
    PopupMenu* channels_ = nullptr;
    BehaviourMenu* mouseMode_ = nullptr;
    BehaviourMenu* controllerMode_ = nullptr;
    BehaviourMenu* noteMode_ = nullptr;
    PopupMenu* noteDisplay_ = nullptr;
    PopupMenu* programDisplay_ = nullptr;
};

// The settings background with the columns on it.
class BehaviourColumnsPane : public GOPane {
public:
    BehaviourColumnsPane(int x, int y, GOControlListener* owner, kit::Bitmap* background);
    ~BehaviourColumnsPane() override;
    const char* getTypeName() const override { return "BehaviourColumnsPane"; }
    // Adds the column as a child pane (at most two are kept).
    void addColumn(InputBehaviourColumn* column);
    InputBehaviourColumn* column(int i) const { return i >= 0 && i < 2 ? columns_[i] : nullptr; }
    ImageControl* backgroundImage() const { return image_; }

private:
    ImageControl* image_ = nullptr;
    InputBehaviourColumn* columns_[2] = {};
};

class InputBehaviourPane : public PageSwitchPane {
public:
    // Settings backgrounds of one and of two columns.
    static constexpr std::int32_t kSingleBackgroundId = 46617;
    static constexpr std::int32_t kDualBackgroundId = 46618;
    static constexpr int kColumnPitch = 126;

    // At (x, y) of the Live view for `columns` (1 or 2) blocks, the first one's first
    // parameter `first` (the second block follows 25 later).
    InputBehaviourPane(int x, int y, GOControlListener* owner, std::int32_t first, int columns);
    ~InputBehaviourPane() override;
    const char* getTypeName() const override { return "InputBehaviourPane"; }

    // The step parameters of the blocks show on no control: they are handed on as
    // index -1; every other index as usual.
    void setParameter(std::int32_t index, float value) override;

    int columnCount() const { return columns_; }
    InputBehaviourColumn* column(int i) const { return background_ ? background_->column(i) : nullptr; }
    BehaviourColumnsPane* columnsPane() const { return background_; }

private:
    std::int32_t first_;
    int columns_;
    GOPane* empty_ = nullptr;
    BehaviourColumnsPane* background_ = nullptr;
};
