#pragma once
// The mute and solo buttons of the parts of a multi, one pair per part, kept
// consistent while solos change: while any part is soloed, every part that is neither
// muted nor soloed shows its mute button lit (an implied mute), a muted part that is
// soloed shows its mute button dark, and the mute buttons take no clicks. The
// buttons' tags are parameter indexes, so their pane routes clicks to the engine;
// this set only changes what the buttons show. Main thread only.
//
// Mute button values: 0 not muted (dark), 1 muted (lit), 0.75 an implied mute (lit),
// 0.001 muted but soloed (dark).
#include "PointerArray.h"

#include <cstdint>

class GOPane;
class ToggleButton;

namespace kit {
class Bitmap;
class ControlListener;
}

class MuteSoloButtons {
public:
    static constexpr float kImpliedMute = 0.75f;
    static constexpr float kMutedButSoloed = 0.001f;

    // Part i's mute button has the tag firstMuteTag + i, its solo button firstSoloTag
    // + i; each is as large as its bitmap's width and half its height.
    MuteSoloButtons(std::int32_t count, std::int32_t firstMuteTag, std::int32_t firstSoloTag,
                    kit::ControlListener* listener, kit::Bitmap* muteBitmap, kit::Bitmap* soloBitmap);
    // Frees the two lists; the buttons belong to the pane they were added to.
    ~MuteSoloButtons();
    MuteSoloButtons(const MuteSoloButtons&) = delete;
    MuteSoloButtons& operator=(const MuteSoloButtons&) = delete;

    std::int32_t getCount() const { return count_; }
    std::int32_t getFirstMuteTag() const { return firstMuteTag_; }
    // The button of part i; null for a part the set does not hold.
    ToggleButton* getMuteButton(std::int32_t i) const;
    ToggleButton* getSoloButton(std::int32_t i) const;

    // Adds part i's mute and then its solo button to the pane; nothing for a part the
    // set does not hold.
    void addPairToPane(std::int32_t i, GOPane* pane);
    // Every part in order, mute then solo.
    void addToPane(GOPane* pane);
    // Moves the mute (mute true) or solo button of part i to x, y with its mouse area.
    void moveButton(bool mute, std::int32_t i, double x, double y);

    // Called by the owning pane after a solo button changed to `value`; a tag of no
    // solo button of the set changes nothing.
    void soloChanged(std::int32_t soloTag, float value);

private:
    bool holds(std::int32_t i) const { return i >= 0 && i < count_; }

    std::int32_t count_;
    std::int32_t firstMuteTag_;
    PointerArray muteButtons_;
    PointerArray soloButtons_;
};
