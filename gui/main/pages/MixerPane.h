#pragma once
// The multi page's "Mixer": one horizontal strip per part of the multi, 59 pixels
// apart, each with the part's level slider and level meter, its name, its MIDI
// channel and output-bus menus, its mute and solo buttons, its pan knob and its
// four aux send knobs. Every control's tag is a master parameter (the pane's tag
// base plus the part's offset below), so a moved control travels up the owner
// chain to the engine and a value from the engine comes back through
// `setParameter`.
//
// Meters: the audio thread raises each part's peak pair (two atomics in the
// master) and never waits for this pane; `updateMeters`, run by the window's
// 10 ms idle cycle on the main thread, takes each pair (reading it and setting it
// to 0 in one step) and shows the mean. A peak raised between the two sides'
// takes only shortens a meter's hold.
#include "GOPane.h"

#include <cstdint>
#include <memory>

class BitmapKnob;
class DadudOzuduv;
class LabelledHorizSlider;
class MuteSoloButtons;
class PopupMenu;
class TextLabel;
class WhiteTextLabel;

namespace kit {
class Bitmap;
}

class MixerPane : public GOPane {
public:
    static constexpr int kMaxStrips = 8;
    static constexpr int kStripPitch = 59;
    static constexpr int kSends = 4;
    // Offsets from the tag base of part i's parameters (add i; the sends 4i + k).
    static constexpr std::int32_t kPanOffset = 9;
    static constexpr std::int32_t kLevelOffset = 26;
    static constexpr std::int32_t kMuteOffset = 94;
    static constexpr std::int32_t kSoloOffset = 111;
    static constexpr std::int32_t kSendOffset = 145;
    static constexpr std::int32_t kOutputOffset = 210;
    static constexpr std::int32_t kChannelOffset = 227;
    // The notice sent to the owner after an output-bus change.
    static constexpr std::int32_t kOutputChangedTag = -1;
    // The view attribute that marks a knob for the window's parameter context menu.
    static constexpr std::int32_t kNoDataAttribute = 6;
    // Pictures: the pane's background, the mute and solo buttons, the level
    // slider's handle, highlighted handle and track.
    static constexpr std::int32_t kBackgroundId = 8102;
    static constexpr std::int32_t kMuteBitmapId = 48101;
    static constexpr std::int32_t kSoloBitmapId = 48105;
    static constexpr std::int32_t kLevelHandleId = 8410;
    static constexpr std::int32_t kLevelHighlightId = 8411;
    static constexpr std::int32_t kLevelTrackId = 8426;
    static constexpr std::int32_t kMeterType = 1;
    static constexpr int kChannelEntries = 16;
    static constexpr int kOutputEntries = 8;

    // Builds the strips at x, y for `partCount` parts (at most eight) with the
    // master's parameters from `tagBase`. `firstPartParameter` and
    // `parametersPerPart` (756 and 2974) say where the parts' own parameters
    // begin; the pane shows none of them itself. The background is drawn at x, y.
    MixerPane(int x, int y, GOControlListener* owner, std::int32_t tagBase, int partCount, int reserved,
              DadudOzuduv* engine, std::int32_t firstPartParameter, std::int32_t parametersPerPart,
              kit::Bitmap* background);
    // The mute and solo set first, then every view the pane made.
    ~MixerPane() override;

    // For each part the master has an engine for: takes the part's peak pair and
    // shows its mean on the strip's meter. The left and right sums (when given)
    // and the chosen part's left and right peaks (when given) are stored; the
    // answer is the sum of the means. A part without an engine keeps its meter
    // and adds nothing.
    float updateMeters(float* leftSum, float* rightSum, int chosenPart, float* chosenLeft, float* chosenRight);

    // The GOPane rule, then the implied mutes follow a mute or solo change.
    void setParameter(std::int32_t index, float value) override;
    // Every change goes to the owner; an output-bus change is followed by the
    // kOutputChangedTag notice.
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;

    // The part's name as its strip shows it.
    void setPartName(int part, const char* name);

    int stripCount() const { return strips_; }
    std::int32_t tagBase() const { return tagBase_; }
    LabelledHorizSlider* levelSlider(int part) const { return holds(part) ? level_[part] : nullptr; }
    TextLabel* nameLabel(int part) const { return holds(part) ? name_[part] : nullptr; }
    WhiteTextLabel* clickLabel(int part) const { return holds(part) ? click_[part] : nullptr; }
    PopupMenu* channelMenu(int part) const { return holds(part) ? channel_[part] : nullptr; }
    PopupMenu* outputMenu(int part) const { return holds(part) ? output_[part] : nullptr; }
    BitmapKnob* panKnob(int part) const { return holds(part) ? pan_[part] : nullptr; }
    BitmapKnob* sendKnob(int part, int send) const
    {
        return holds(part) && send >= 0 && send < kSends ? send_[part][send] : nullptr;
    }
    MuteSoloButtons* muteSolo() const { return muteSolo_.get(); }
    const char* getTypeName() const override { return "MixerPane"; }

private:
    bool holds(int part) const { return part >= 0 && part < strips_; }

    DadudOzuduv* engine_;
    std::int32_t tagBase_;
    int strips_;
    std::unique_ptr<MuteSoloButtons> muteSolo_;
    LabelledHorizSlider* level_[kMaxStrips] = {};
    TextLabel* name_[kMaxStrips] = {};
    WhiteTextLabel* click_[kMaxStrips] = {};
    PopupMenu* channel_[kMaxStrips] = {};
    PopupMenu* output_[kMaxStrips] = {};
    BitmapKnob* pan_[kMaxStrips] = {};
    BitmapKnob* send_[kMaxStrips][kSends] = {};
};
