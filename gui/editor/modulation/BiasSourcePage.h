#pragma once
// One of the part's eight bias sources, a keyboard split: the source is active on
// one side of a split note. One part parameter holds both the note and the side
// (Right above 0.5, Left below), another the "4X" switch. A page of the modulation
// matrix's source area. Main thread only.
#include "GOPane.h"

#include <cstdint>

class PopupMenu;
class StyledTextLabel;

class BiasSourcePage : public GOPane {
public:
    static constexpr int kBiasCount = 8;
    // Part parameters of bias source i.
    static constexpr std::int32_t kSplitParameter = 2478;
    static constexpr std::int32_t kFourXParameter = 2486;
    static constexpr int kNotes = 128;

    // The split value of a note (0..127) on a side, clamped to 0..1.
    static float splitValue(int note, bool right);
    // The note and side of a split value (0.5 is Right with note 0, 0.4999 Left with 127).
    static int splitNote(float value);
    static bool splitIsRight(float value);

    // `parameterBase` is the part's first host index.
    BiasSourcePage(std::int32_t parameterBase, int i, double x, double y, GOControlListener* owner);
    ~BiasSourcePage() override;
    const char* getTypeName() const override { return "BiasSourcePage"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setParameter(std::int32_t tag, float value) override;

    int biasIndex() const { return i_; }
    PopupMenu* noteMenu() const { return noteMenu_; }
    PopupMenu* directionMenu() const { return directionMenu_; }
    StyledTextLabel* fourXButton() const { return fourX_; }

private:
    int i_;
    PopupMenu* noteMenu_ = nullptr;
    PopupMenu* directionMenu_ = nullptr;
    StyledTextLabel* fourX_ = nullptr;
};
