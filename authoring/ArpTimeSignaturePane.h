#pragma once
// The time signature the arpeggiator of one part plays its pattern in: a small panel
// over the window with the time-signature views (a signature menu and a variant-letter
// menu). The choice goes to the part's engine; its arpeggiator re-times its own copy of
// the pattern to it at its next start, the pattern itself stays as written.
#include "GOPane.h"

#include <cstdint>

class RhLayeredSynth;
class TimeSignaturePane;

class ArpTimeSignaturePane : public GOPane {
public:
    static constexpr double kWidth = 200;
    static constexpr double kHeight = 92;
    // The tag the views report their choice under; it never reaches the window.
    static constexpr std::int32_t kChoiceTag = 31000;

    // `part` counts from 0 and only names the part in the title.
    ArpTimeSignaturePane(double x, double y, GOControlListener* owner, RhLayeredSynth* engine, int part);
    ~ArpTimeSignaturePane() override;
    const char* getTypeName() const override { return "ArpTimeSignaturePane"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;

    TimeSignaturePane* views() const { return views_; }
    RhLayeredSynth* engine() const { return engine_; }

private:
    RhLayeredSynth* engine_;
    TimeSignaturePane* views_ = nullptr;
};
