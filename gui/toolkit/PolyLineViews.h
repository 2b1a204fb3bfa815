#pragma once
// The bar that titles an editor page with the current item's name, and the text labels
// that draw a shape through a list of points: a free poly-line or filled polygon, an
// outline whose transparency pulses around another view to draw the eye to it, and a
// small white triangle marker.
#include "CurvePointList.h"
#include "GOControlListener.h"
#include "GOPane.h"
#include "SimpleString.h"
#include "TextLabel.h"

#include <cstdint>

class ImageControl;
class MouseHook;
class StepperButtons;
class WhiteTextLabel;

class NameBarPane : public GOPane {
public:
    // `unused` is kept for callers that pass a value the bar does not need.
    NameBarPane(GOControlListener* listener, std::int32_t unused, double x, double y, double nameX, double nameY,
                double right, double stepperY, kit::Bitmap* picture, kit::Bitmap* upperStepper,
                kit::Bitmap* lowerStepper, const char* title);
    ~NameBarPane() override;

    // The name "default" (in any case) shows the title after a blank instead.
    void setName(const char* name);

    WhiteTextLabel* clickArea = nullptr;
    ImageControl* picture = nullptr;
    TextLabel* nameLabel = nullptr;
    StepperButtons* steppers = nullptr;
    SimpleString title;
};

// A label that draws a closed (and possibly filled) polygon or an open poly-line through
// its points, which lie in frame coordinates and move with the view. The outline is
// drawn in the label's frame colour; the label's text, when there is one, goes over it.
class PolyLineView : public TextLabel, public CurvePointList {
public:
    PolyLineView(double x, double y, double width, double height, kit::View* ownerView, float lineWidth,
                 kit::ControlListener* listener);
    const char* getTypeName() const override { return "PolyLineView"; }

    void setViewSize(const kit::Rect& size, bool invalidate = true) override;
    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;

    std::int32_t closed = 1;
    MouseHook* mouseHook = nullptr;
    kit::Color fillColour{0, 0, 0, 255};
    float lineWidth;
    kit::View* ownerView;
};

// An outline around a target view whose alpha pulses on every editor idle while its
// phase (the label's value) is not 0. It registers itself as an idle client of the given
// host and takes itself off again before it is freed.
class PulsingOutline : public PolyLineView, public IdleClient {
public:
    PulsingOutline(double x, double y, double width, double height, kit::View* target, bool fitToTarget,
                   GOControlListener* idleHost);
    ~PulsingOutline() override;
    const char* getTypeName() const override { return "PulsingOutline"; }

    // Advances the phase by a quarter: up to 1, then down from -1 to 0, then up again.
    void pulse();
    void idle() override { pulse(); }
    void draw(kit::DrawContext* context) override;

    kit::View* target;
    bool fitToTarget;

private:
    GOControlListener* idleHost_;
};

// A small white downward triangle, 10 wide, with its top edge at (x, y).
class TriangleMarker : public PolyLineView {
public:
    TriangleMarker(double x, double y);
    const char* getTypeName() const override { return "TriangleMarker"; }
};
