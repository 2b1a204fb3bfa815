#pragma once
// The thinning of one sound source: which velocity layers, which keys, how many
// round robins and whether legato samples and release round robins are loaded. The
// pane writes its menus' choices straight into the `ThinRule` it is given (the
// builder's, which outlives the pane) and tells its owner; a train button records
// the notes played while it is on, and they become the rule's key set when it goes
// off.
//
// The velocity and key menus number their entries across their submenus: "Vel above
// n" is entry 5 + n, "Vel below n" entry 133 + n; the key menu's scales and
// intervals follow "No limit" and "Use trained notes" as entries 2 to 37.
#include "BrowserThinning.h"
#include "ScrollingPanes.h"

#include <cstdint>
#include <vector>

class NestedPopupMenu;
class PopupMenu;
class ThinRule;
class ToggleButton;

namespace kit {
class Bitmap;
class FontDesc;
}

// Offsets from the pane's origin of its controls.
struct ThinningLayout {
    double velocityX = 0, velocityY = 0;
    double roundRobinX = 0, roundRobinY = 0;
    double legatoX = 0, legatoY = 0;
    double keyX = 0, keyY = 0;
    double trainX = 0, trainY = 0;
    double extraX = 0, extraY = 0;
    // Counted from the round-robin menu's place.
    double releaseX = 0, releaseY = 0;
};

class SampleThinningPane : public BitmapPane {
public:
    static constexpr std::int32_t kTrainBitmap = 6248;
    static constexpr std::int32_t kTrainBitmapAlternative = 6249;
    static constexpr std::int32_t kReleaseBitmap = 6255;
    static constexpr std::int32_t kExtraBitmap = 6257;
    static constexpr std::int32_t kMainWindowBackground = 6258;
    static constexpr std::int32_t kVelocityAbove = 5;
    static constexpr std::int32_t kVelocityBelow = 6;
    static constexpr std::int32_t kFirstAboveEntry = 5;
    static constexpr std::int32_t kFirstBelowEntry = 133;
    static constexpr std::int32_t kTrainedNotesEntry = 1;
    static constexpr std::int32_t kRoundRobinEntries = 17;
    static constexpr const char* kNoticeTitle = "Notice";
    static constexpr const char* kTrainingNotice =
        "Training was in progress. Trained notes will be saved and applied.";

    // `extraTag` below 0 builds no extra button. The rule and the training source (may
    // be null) are the builder's.
    SampleThinningPane(double x, double y, GOControlListener* owner, bool withReleaseButton,
                       ThinningTrainingSource* training, std::int32_t tag, std::int32_t extraTag, ThinRule* rule,
                       bool alternativeTrainBitmap, kit::Bitmap* background, const ThinningLayout& layout,
                       kit::FontDesc* font);
    // The main window's layout (offsets of the sound-source pane's thinning area).
    static ThinningLayout mainWindowLayout();
    ~SampleThinningPane() override;
    const char* getTypeName() const override { return "SampleThinningPane"; }

    void setParameter(std::int32_t tag, float value) override;
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    // Stops a training in progress and makes its notes the rule's key set, with the
    // notice when asked (a holder closing the pane while training).
    void applyTrainedNotes(bool showNotice);
    // Shows the rule in the menus and buttons.
    void showRule();

    NestedPopupMenu* velocityMenu() const { return velocity_; }
    NestedPopupMenu* keyMenu() const { return keys_; }
    PopupMenu* roundRobinMenu() const { return roundRobins_; }
    PopupMenu* legatoMenu() const { return legato_; }
    ToggleButton* trainButton() const { return train_; }
    ToggleButton* releaseButton() const { return release_; }
    ToggleButton* extraButton() const { return extra_; }
    ThinRule* rule() const { return rule_; }

private:
    PopupMenu* placeMenu(PopupMenu* menu, kit::FontDesc* font);

    ThinRule* rule_;
    ThinningTrainingSource* training_;
    std::int32_t tag_;
    NestedPopupMenu* velocity_ = nullptr;
    NestedPopupMenu* keys_ = nullptr;
    PopupMenu* roundRobins_ = nullptr;
    PopupMenu* legato_ = nullptr;
    ToggleButton* train_ = nullptr;
    ToggleButton* release_ = nullptr;
    ToggleButton* extra_ = nullptr;
};
