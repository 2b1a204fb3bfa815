#pragma once
// The views that choose the time signature a groove is re-timed to: a pane with a menu
// of signature choices and a menu of variant letters that together set one parameter
// (step choice * 20 + variant), the builder of the "Time Sig" submenus with their fixed
// variant entries, and a picture that hides itself when clicked.
#include "GOPane.h"
#include "ImageControl.h"

#include <cstdint>

class PopupMenu;
class SliceSequence;
class SteppedPopupMenu;
class TextLabel;

namespace kit {
class OptionMenu;
}

class TimeSignaturePane : public GOPane {
public:
    static constexpr double kMenuWidth = 78;
    static constexpr double kMenuHeight = 42;
    static constexpr double kVariantMenuOffsetX = 85;

    TimeSignaturePane(double x, double y, std::int32_t tag, GOControlListener* parent, kit::Bitmap* upper,
                      kit::Bitmap* lower);
    ~TimeSignaturePane() override;

    // One letter per variant of the choice, the first selected.
    void setVariantCount(std::int32_t choice);
    // The first entry shows the groove's own signature in brackets, else "Original".
    void showGrooveSignature(const SliceSequence* groove);
    std::int32_t currentChoice() const;
    float currentValue() const;
    bool isOwnMenu(const kit::Control* control) const;

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setParameter(std::int32_t index, float value) override;

    SteppedPopupMenu* getChoiceMenu() const { return choiceMenu; }
    SteppedPopupMenu* getVariantMenu() const { return variantMenu; }

    // The menu position of a choice and back: "Host" (choice 1) is not offered.
    static std::int32_t choiceAtPosition(std::int32_t position) { return position > 0 ? position + 1 : position; }
    static std::int32_t positionOfChoice(std::int32_t choice) { return choice >= 1 ? choice - 1 : choice; }

private:
    std::int32_t tag;
    const SliceSequence* groove = nullptr;
    SteppedPopupMenu* choiceMenu = nullptr;
    SteppedPopupMenu* variantMenu = nullptr;
    TextLabel* tagCarrier = nullptr;
};

// Attaches a "Time Sig ..." submenu to the parent menu for each of the ten places given
// (a null place is skipped); each place receives its submenu.
void addTimeSignatureSubmenus(PopupMenu* parent, kit::ControlListener* listener, PopupMenu** places[10]);

// A picture that hides itself when clicked and tells its listener.
class DismissImage : public ImageControl {
public:
    static constexpr std::int32_t kTag = -6;
    DismissImage(double x, double y, kit::Bitmap* bitmap, kit::ControlListener* listener);
    const char* getTypeName() const override { return "DismissImage"; }
    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
};
