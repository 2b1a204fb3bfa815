#pragma once
// The main window's short-feedback label: a one-line text above a control (or at
// its home place in the top strip) that hides itself after a number of idle
// ticks. It widens to its text at a fixed pitch, never narrower than its normal
// width, and returns to that width whenever it hides.
#include "TextLabel.h"

#include <cstdint>

class HintLabel : public TextLabel {
public:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 15;
    static constexpr int kPixelsPerCharacter = 7;
    // Idle ticks a hint stays up; a countdown of -1 never runs out.
    static constexpr std::int32_t kTicks = 50;
    static constexpr std::int32_t kForever = -1;
    // The gap between the label's bottom and the top of the control it names.
    static constexpr int kGapAbove = 3;
    static constexpr std::uint8_t kTextGrey = 225;

    // Hidden, at its home place, 160 x 15: light grey on black with a black frame.
    HintLabel(double homeX, double homeY, kit::ControlListener* listener);
    const char* getTypeName() const override { return "HintLabel"; }

    // Both forms land here: the label takes the text and its width follows it.
    void setText(const SimpleString& text) override;
    using TextLabel::setText;

    // Up at the home place for the normal count of ticks.
    void show();
    // One idle tick; true when this tick hid the label.
    bool tick();
    // Hides it and gives back the normal width.
    void hide();
    // Centres the label over the rectangle (parent coordinates) with its bottom
    // kGapAbove pixels above the rectangle's top.
    void placeAbove(const kit::Rect& anchor);
    void moveTo(double x, double y);

    // Whether the text shown came with a hint request (and so is not a readout's
    // to replace).
    bool hasOwnText() const { return ownText_; }
    void setOwnText(bool own) { ownText_ = own; }
    std::int32_t countdown() const { return countdown_; }
    void setCountdown(std::int32_t ticks) { countdown_ = ticks; }
    double homeX() const { return homeX_; }
    double homeY() const { return homeY_; }
    bool isAtHome() const;
    // The width the text asks for: 7 pixels a character, at least 160.
    static int widthForText(const char* text);

private:
    void setWidth(double width);

    double homeX_;
    double homeY_;
    std::int32_t countdown_ = 0;
    bool ownText_ = false;
};
