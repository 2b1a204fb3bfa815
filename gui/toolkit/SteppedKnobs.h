#pragma once
// Controls for parameters with a handful of named steps. Both store step i as
// indexToParameterValue(i) and answer the MIDI learn's choice question with their
// number of steps.
//
// The stepped knob turns between 2 and 8 positions whose names stand around it; its
// bitmap is one film of 35 square pictures holding the positions of two steps, then of
// three, ... up to eight. The text choice control shows a radio picture and a text per
// choice, in a row or a column.
#include "DrawContext.h"
#include "FilmKnob.h"
#include "StringList.h"

#include <cstdint>

class MouseHook;

// The angle of label i of n, in degrees clockwise from straight up: 45 degrees apart
// around the top for 2 to 7 steps, 40 degrees apart for 8 (-140 to 140).
double stepLabelAngles(std::int32_t n, std::int32_t i);

class SteppedKnob : public kit::FilmKnob {
public:
    static constexpr std::int32_t kStripPictures = 35;
    // The view is the picture plus 4 plus a label box on each side. Without the
    // command-click flag a command-click does not reset the knob.
    SteppedKnob(double x, double y, std::int32_t stepCount, kit::Bitmap* knobBitmap, kit::ControlListener* listener,
                std::int32_t tag, const StringList* labels, std::int32_t labelBoxWidth, std::int32_t labelBoxHeight,
                bool commandClick, std::int32_t labelRadiusOffset);
    ~SteppedKnob() override;
    const char* getTypeName() const override { return "SteppedKnob"; }

    // The step shown (the value's index, kept inside the steps).
    std::int32_t currentStep() const;
    // The picture of the strip for the current step.
    std::int32_t pictureIndex() const;
    // Where label i goes (frame coordinates of the box) and how its text is aligned.
    void labelLayout(std::int32_t i, kit::Rect& box, kit::TextAlign& align) const;

    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;
    std::int32_t getChoiceCount(char* text) override;

    void setMouseHook(MouseHook* hook) { mouseHook = hook; }
    std::int32_t getStepCount() const { return stepCount; }
    const StringList& getLabels() const { return labels; }

    MouseHook* mouseHook = nullptr;
    std::int32_t labelFontStyle = kit::FontDesc::kBold;
    kit::Color labelTextColour = kit::kWhite;

protected:
    double pictureSize() const;

    std::int32_t stepCount;
    std::int32_t labelRadiusOffset;
    std::int32_t stepAtMouseDown = 0;
    StringList labels;
    kit::FontDesc* labelFont;
    std::int32_t labelBoxWidth;
    std::int32_t labelBoxHeight;
    bool commandClick;
};

class TextChoiceControl : public kit::Control {
public:
    // `radioBitmap` (not owned) holds two pictures stacked, unselected above selected.
    // With the text-position flag a column's texts start at the picture and a row's
    // texts sit on it instead of below it.
    TextChoiceControl(double x, double y, double width, double height, kit::ControlListener* listener,
                      std::int32_t tag, const StringList* labels, bool vertical, kit::Bitmap* radioBitmap,
                      const kit::Color& normalTextColour, const kit::Color& selectedTextColour,
                      std::int32_t textPosition, const kit::FontDesc* font, std::int32_t leftMargin);
    ~TextChoiceControl() override;
    const char* getTypeName() const override { return "TextChoiceControl"; }

    void setLabel(std::int32_t index, const char* text);
    // The choice a point (parent coordinates) falls on, kept inside the choices; -1
    // without choices.
    std::int32_t choiceAt(const kit::Point& where) const;
    // The top-left corner of choice i's radio picture.
    kit::Point choiceOrigin(std::int32_t i) const;

    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t getChoiceCount(char* text) override;
    std::int32_t getWidestText() const { return widestText; }
    std::int32_t getCount() const { return labels.count(); }

protected:
    bool vertical;
    StringList labels;
    kit::Bitmap* radioBitmap;
    kit::Color normalTextColour;
    kit::Color selectedTextColour;
    std::int32_t textPosition;
    kit::FontDesc* font;
    std::int32_t leftMargin;
    std::int32_t widestText = -1;
};
