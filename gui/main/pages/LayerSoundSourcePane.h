#pragma once
// The settings of the sound source a layer plays, as its information pane shows
// them: `LayerSoundSourcePane` (the sound source's name, its release, pedal and
// release-rule settings, the part's legato settings, the choice of a release
// sound source, and on a second page the layer's sample thinning) and
// `ChannelMixerPane` (level, active, mute and phase flip of up to four sample
// channels, and the sound source's picture). Both are parameter panes: each
// control's tag is the global index of the parameter it edits.
//
// Given the part's first parameter d and the layer c, the layer's sound-source
// group begins at T = d + 2032 + 34c. Main thread only.
#include "GOPane.h"
#include "SimpleString.h"

#include <cstdint>
#include <string>
#include <vector>

class HorizSlider;
class Index;
class LibraryItemRef;
class PageSwitchPane;
class PatchImageView;
class PopupMenu;
class RhEngine;
class TextLabel;
class ThinRule;
class ToggleButton;

namespace kit {
class Bitmap;
}

// Who builds a layer's thinning page. The thinning pane lives in the editor
// library above this one, which registers its maker once at start-up (main
// thread, before the first window); without one the page holds only the
// range toggle.
struct ThinningPageMaker {
    // A thinning pane at x, y over the rule, its first menu tagged `tag` and its
    // second control `extraTag`; the caller deletes it with its own views.
    GOPane* (*make)(double x, double y, GOControlListener* owner, std::int32_t tag, std::int32_t extraTag,
                    ThinRule* rule) = nullptr;
    // Applies the notes trained while playing to the pane's rule.
    void (*applyTrainedNotes)(GOPane* pane, bool showNotice) = nullptr;
};
// Replaces the maker (an empty one brings the plain page back); answers the old one.
ThinningPageMaker setThinningPageMaker(const ThinningPageMaker& maker);
ThinningPageMaker thinningPageMaker();

// The layer's sound-source group and the part's legato parameters, as offsets.
struct LayerSoundSourceParameters {
    static constexpr std::int32_t kGroupOffset = 2032;
    static constexpr std::int32_t kGroupSize = 34;
    static constexpr std::int32_t kChannelLevel = 0;
    static constexpr std::int32_t kChannelActive = 5;
    static constexpr std::int32_t kChannelMute = 10;
    static constexpr std::int32_t kChannelFlip = 15;
    static constexpr std::int32_t kReleaseVolume = 20;
    static constexpr std::int32_t kPedalVolume = 21;
    static constexpr std::int32_t kPedalEffects = 22;
    static constexpr std::int32_t kSustainReleaseFade = 23;
    static constexpr std::int32_t kReleaseRule = 24;
    static constexpr std::int32_t kThinning = 25;
    static constexpr std::int32_t kThinningOn = 26;
    static constexpr std::int32_t kEnforceRange = 27;
    static constexpr std::int32_t kReleaseKeyTrack = 32;
    // Part parameters, from d.
    static constexpr std::int32_t kUseLegato = 2518;
    static constexpr std::int32_t kLegatoInterval = 2519;

    static std::int32_t group(std::int32_t d, int layer) { return d + kGroupOffset + kGroupSize * layer; }
};

class LayerSoundSourcePane : public GOPane {
public:
    static constexpr std::int32_t kBackgroundId = 8150;
    static constexpr std::int32_t kToggleId = 6204;
    static constexpr const char* kNoReleaseSource = "No Release Soundsource";
    static constexpr const char* kNoReleaseLibrary = "junk";
    static constexpr int kLegatoIntervals = 24;

    // Built at x, y for layer c (0 or 1) of the part whose first parameter is d.
    // The index lists the release sound sources (none: the menu stays empty); the
    // engine (a part engine, may be null) holds the layer's thinning rule.
    LayerSoundSourcePane(int x, int y, Index* index, int layer, std::int32_t firstParameter,
                         GOControlListener* listener, RhEngine* engine);
    ~LayerSoundSourcePane() override;

    // 1: the pane is shown; the first time, the release menu is filled from the
    // index. 0: hidden; the notes trained on the thinning page are applied.
    void notifyShown(int flag);
    // The release sound source to select: at once once the menu is filled, else
    // when it is (null forgets a pending name).
    void setReleaseSourceName(const char* name);

    // The release rule is shown inverted; everything else as the GOPane rule.
    void setParameter(std::int32_t index, float value) override;
    // A release-rule choice goes on as the inverted value; the rest unchanged.
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;

    // Page 0 the settings controls, page 1 the thinning page.
    void showPage(int page);
    int shownPage() const;

    std::int32_t groupBase() const { return T_; }
    PageSwitchPane* pages() const { return pages_; }
    GOPane* settingsPage() const { return page0_; }
    GOPane* thinningPage() const { return thinning_; }
    TextLabel* nameLabel() const { return nameLabel_; }
    PopupMenu* releaseMenu() const { return releaseMenu_; }
    PopupMenu* releaseRuleMenu() const { return relRuleMenu_; }
    PopupMenu* legatoIntervalMenu() const { return legatoMenu_; }
    ToggleButton* enforceRangeToggle() const { return enforceRange_; }
    const std::vector<LibraryItemRef*>& releaseItems() const { return releaseItems_; }
    bool releaseMenuFilled() const { return releaseMenuFilled_; }
    const SimpleString& pendingReleaseName() const { return pendingReleaseName_; }
    const char* getTypeName() const override { return "LayerSoundSourcePane"; }

private:
    void fillReleaseMenu();
    void selectReleaseName(const char* name);
    PopupMenu* makeMenu(double x, double y, std::int32_t tag, double width, double height);
    ToggleButton* makeToggle(GOPane* page, double x, double y, std::int32_t tag, float value);
    HorizSlider* makeSlider(double x, double y, std::int32_t tag, double length, float value);

    Index* index_;
    std::int32_t T_;
    std::int32_t d_;
    PageSwitchPane* pages_ = nullptr;
    GOPane* page0_ = nullptr;
    GOPane* thinning_ = nullptr;
    // Whether the thinning page came from the registered maker (applyTrainedNotes).
    ThinningPageMaker thinningMaker_;
    TextLabel* nameLabel_ = nullptr;
    PopupMenu* releaseMenu_ = nullptr;
    PopupMenu* relRuleMenu_ = nullptr;
    PopupMenu* legatoMenu_ = nullptr;
    ToggleButton* enforceRange_ = nullptr;
    std::vector<LibraryItemRef*> releaseItems_;
    bool releaseMenuFilled_ = false;
    SimpleString pendingReleaseName_;
};

class ChannelMixerPane : public GOPane {
public:
    static constexpr int kRows = 4;
    static constexpr int kRowPitch = 45;
    static constexpr std::int32_t kToggleId = 6204;
    static constexpr const char* kDefaultPicture = "default sound source image_thumb.jpg";

    // Built at x, y for layer c of the part whose first parameter is d; the
    // engine (may be null) gives the pictures' folders.
    ChannelMixerPane(int x, int y, int layer, std::int32_t firstParameter, GOControlListener* owner,
                     RhEngine* engine);
    ~ChannelMixerPane() override;

    HorizSlider* levelSlider(int row) const { return row >= 0 && row < kRows ? level_[row] : nullptr; }
    ToggleButton* activeToggle(int row) const { return row >= 0 && row < kRows ? active_[row] : nullptr; }
    ToggleButton* muteToggle(int row) const { return row >= 0 && row < kRows ? mute_[row] : nullptr; }
    ToggleButton* flipToggle(int row) const { return row >= 0 && row < kRows ? flip_[row] : nullptr; }
    TextLabel* channelLabel(int row) const { return row >= 0 && row < kRows ? label_[row] : nullptr; }
    PatchImageView* pictureView() const { return picture_; }
    // The picture file at `path` in the picture view; a missing or broken file
    // leaves the view empty (and a line in the log).
    void showPicture(const char* path);
    const SimpleString& defaultPicturePath() const { return defaultPicture_; }
    std::vector<std::string>& texts() { return texts_; }
    const char* getTypeName() const override { return "ChannelMixerPane"; }

private:
    HorizSlider* level_[kRows] = {};
    ToggleButton* active_[kRows] = {};
    ToggleButton* mute_[kRows] = {};
    ToggleButton* flip_[kRows] = {};
    TextLabel* label_[kRows] = {};
    PatchImageView* picture_ = nullptr;
    SimpleString defaultPicture_;
    SimpleString soundSourceFolder_;
    std::vector<std::string> texts_;
};
