#pragma once
// Edits a few parameters as the corner points of a filled poly-line. In ramp mode
// four points form a trapezoid over a horizontal range (left foot, left shoulder,
// right shoulder, right foot): dragging a corner moves it along x, dragging the
// middle of the base moves the whole ramp, and every drag step reports the four x
// positions as values 0 to 1 through the pane's valueChanged. In point mode the
// points carry x and y parameters and a drag moves nothing. Main thread only.
//
// Tags: base + i is point i's x; in point mode base + count + i is its y.
#include "ControlEvents.h"
#include "GOPane.h"

#include <cstdint>

class PolyLineView;
class WhiteTextLabel;

class RampEditPane : public GOPane {
public:
    static constexpr std::int32_t kRampPoints = 4;
    // Where the invisible tag holders sit, out of every view.
    static constexpr double kHolderPosition = -200;
    static constexpr std::uint8_t kFillAlpha = 0x50;
    // The drag mode of the whole shape.
    static constexpr std::int32_t kDragWhole = 4;

    RampEditPane(double x, double y, double width, double height, GOControlListener* owner, double fieldWidth,
                 double fieldHeight, double originX, double originY, float lineWidth, std::int32_t pointCount,
                 std::int32_t rampMode, std::int32_t parameterBase, std::int32_t extra, std::int32_t ignored,
                 const kit::Color& colour);
    ~RampEditPane() override;
    const char* getTypeName() const override { return "RampEditPane"; }

    // Places the point the tag belongs to; tags outside the pane's range are ignored.
    void setParameter(std::int32_t tag, float value) override;

    virtual std::int32_t mouseDown(const kit::Point& where);
    virtual std::int32_t mouseMoved(const kit::Point& where);
    virtual std::int32_t mouseUp();

    // The text the shape draws.
    void setCaption(const char* text);

    PolyLineView* shape() const { return shape_; }
    WhiteTextLabel* frameView() const { return frame_; }
    float pointX(int i) const;
    float pointY(int i) const;
    std::int32_t dragMode() const { return dragMode_; }
    bool isDragging() const { return dragging_ != 0; }
    std::int32_t extra() const { return extra_; }
    std::int32_t parameterBase() const { return paneId_; }

private:
    // Forwards the shape's mouse to the pane.
    class ShapeMouse : public MouseHook {
    public:
        explicit ShapeMouse(RampEditPane* pane) : pane_(pane) {}
        std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons, kit::Control* control) override;
        std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons, kit::Control* control) override;
        std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons, kit::Control* control) override;

    private:
        RampEditPane* pane_;
    };

    void setX(int i, double x);
    void redrawShape();
    void reportPositions();

    ShapeMouse mouse_;
    PolyLineView* shape_ = nullptr;
    WhiteTextLabel* firstHolder_ = nullptr;
    WhiteTextLabel* lastHolder_ = nullptr;
    kit::Color colour_;
    std::int32_t extra_;
    std::int32_t rampMode_;
    double fieldWidth_;
    double fieldHeight_;
    double originX_;
    double originY_;
    std::int32_t pointCount_;
    std::int32_t dragging_ = 0;
    std::int32_t dragMode_ = kDragWhole;
    kit::Point lastMouse_;
    WhiteTextLabel* frame_ = nullptr;
};
