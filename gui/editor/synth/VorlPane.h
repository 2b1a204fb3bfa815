#pragma once
// The part's "Vorl" page: the round pad (VorlMotionControl) with its on/off, inertia
// and chaos switches, the motion recorder (sync and length menus, record switch,
// clear button), the dice button and the depth and inertia sliders.
//
// Tags are the part's first parameter (the pane id) plus the part offsets below. The
// pane edits through its owner like every pane, and also listens to the part engine
// for the record state and the pad's two parameters, which the engine moves itself
// while it plays a recorded motion. Main thread only: a report the engine makes on
// another thread is kept and shown at the next idle call.
#include "GOPane.h"

#include <atomic>
#include <cstdint>

class ContextMenu;
class PopupMenu;
class PushButton;
class RhEngine;
class ToggleButton;
class HorizSlider;
class VorlClock;
class VorlMotionControl;
class VorlRandom;
struct PartPaneRequest;

namespace kit {
class Bitmap;
}

// The page's pictures, in the order the part editor hands them over.
struct VorlPaneBitmaps {
    kit::Bitmap* background = nullptr;
    kit::Bitmap* dice = nullptr;
    kit::Bitmap* inertiaSwitch = nullptr;
    kit::Bitmap* recordSwitch = nullptr;
    kit::Bitmap* clear = nullptr;
    kit::Bitmap* handle = nullptr;
    kit::Bitmap* alternateHandle = nullptr;
    kit::Bitmap* onOff = nullptr;
};

class VorlPane : public GOPane {
public:
    static constexpr std::int32_t kAngleOffset = 2536;
    static constexpr std::int32_t kRadiusOffset = 2537;
    static constexpr std::int32_t kDepthOffset = 2538;
    static constexpr std::int32_t kDiceOffset = 2545;
    static constexpr std::int32_t kOnOffOffset = 2546;
    static constexpr std::int32_t kInertiaAmountOffset = 2547;
    static constexpr std::int32_t kInertiaStatusOffset = 2548;
    static constexpr std::int32_t kRecordOffset = 2549;
    static constexpr std::int32_t kUndoToken = 9090;
    static constexpr const char* kDiceUndoLabel = "Vorl Dice";
    static constexpr std::int32_t kDiceLitIdles = 10;
    // Where the background starts below the pane's origin (the part's corner).
    static constexpr std::int32_t kBackgroundTop = 110;
    // The pad's box, from the pane's origin.
    static constexpr std::int32_t kPadX = 281;
    static constexpr std::int32_t kPadY = 199;
    static constexpr std::int32_t kPadSize = 324;
    // Record states the engine reports.
    static constexpr std::int32_t kRecordStop = 1;
    static constexpr std::int32_t kRecordPlaying = 128;
    static constexpr std::int32_t kRecordRecording = 256;
    static constexpr std::int32_t kRecordArmedDark = 1024;
    static constexpr std::int32_t kRecordArmedLit = 1025;
    // The picture ids the part editor's maker loads.
    static constexpr std::int32_t kBitmapIds[8] = {6220, 6221, 6222, 6223, 6224, 6227, 6230, 6229};

    // `engine` (not owned) is the part engine; `clock` and `random` (not owned) drive the
    // pad's motion, null for the stopwatch and rand().
    VorlPane(std::int32_t x, std::int32_t y, std::int32_t base, GOControlListener* owner, RhEngine* engine,
             const VorlPaneBitmaps& bitmaps, VorlClock* clock = nullptr, VorlRandom* random = nullptr);
    ~VorlPane() override;
    const char* getTypeName() const override { return "VorlPane"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void controlContextMenu(kit::DrawContext* context, kit::View* target, std::int32_t itemIndex,
                            const kit::Point& clickPosition) override;
    void setParameter(std::int32_t tag, float value) override;
    std::int32_t idle() override;
    void setRelativeParameter(std::int32_t offset, float value);

    // The record index the switch sends for the menus' choices (2 .. 5, 102 .. 105).
    static std::int32_t recordIndexFor(std::int32_t sync, std::int32_t length);

    VorlMotionControl* pad() const { return pad_; }
    ContextMenu* padMenu() const { return padMenu_; }
    ToggleButton* onOffSwitch() const { return onOff_; }
    ToggleButton* recordSwitch() const { return record_; }
    ToggleButton* inertiaSwitch() const { return inertia_; }
    ToggleButton* chaosSwitch() const { return chaos_; }
    PushButton* diceButton() const { return dice_; }
    PushButton* clearButton() const { return clear_; }
    PopupMenu* syncMenu() const { return syncMenu_; }
    PopupMenu* lengthMenu() const { return lengthMenu_; }
    HorizSlider* depthSlider() const { return depth_; }
    HorizSlider* inertiaSlider() const { return inertiaAmount_; }
    std::int32_t diceCountdown() const { return diceCountdown_; }
    std::int32_t base() const { return getPaneId(); }

private:
    class EngineListener;
    void clearPad();
    void sendToOwner(kit::DrawContext* context, std::int32_t tag, float value);
    void takeEngineReports();
    void applyEngineReport(std::int32_t index, float value);

    RhEngine* engine_;
    EngineListener* listener_ = nullptr;
    std::int32_t diceCountdown_ = -1;
    VorlMotionControl* pad_ = nullptr;
    ContextMenu* padMenu_ = nullptr;
    ToggleButton* onOff_ = nullptr;
    ToggleButton* record_ = nullptr;
    ToggleButton* inertia_ = nullptr;
    ToggleButton* chaos_ = nullptr;
    PushButton* dice_ = nullptr;
    PushButton* clear_ = nullptr;
    PopupMenu* syncMenu_ = nullptr;
    PopupMenu* lengthMenu_ = nullptr;
    HorizSlider* depth_ = nullptr;
    HorizSlider* inertiaAmount_ = nullptr;
    // Reports the engine made off the main thread: the latest value of each of the
    // three parameters and a bit for each that waits (1 record, 2 angle, 4 radius).
    std::atomic<float> reported_[3];
    std::atomic<int> waiting_{0};
};

// The part editor's maker of page "Vorl".
GOPane* makeVorlPane(const PartPaneRequest& request);
