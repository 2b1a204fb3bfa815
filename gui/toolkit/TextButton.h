#pragma once
// A labelled button that the musician can also drag: in move mode it moves itself (and a
// companion pane), in resize mode it moves its nearest edge, inside an optional
// constraint rectangle, while a drag callback follows the gesture and may take it over.
// It can draw an overlay picture over its text, nudge itself by a pixel on a wheel turn
// and hand dropped files to a receiver. The icon button is its 18 by 18 drag handle.
#include "StyledLabels.h"

#include <cstdint>
#include <memory>

class GOPane;
class ImageControl;
class TextButton;

// Follows a text button's gesture. Phase 0 at press and every move, 1 at release; dx, dy
// are the last move's steps; view is the view under the mouse at release (null before).
// A non-zero answer takes the gesture over: the button then stays where it is.
class TextButtonListener {
public:
    virtual ~TextButtonListener() = default;
    virtual std::int32_t textButtonDragged(std::int32_t phase, TextButton* button, std::int32_t callbackId, double x,
                                           double y, double dx, double dy, kit::View* view, std::int32_t startX,
                                           std::int32_t startY, std::int32_t reserved) = 0;
};

// Takes the paths of files dropped on a button, one at a time.
class FileDropReceiver {
public:
    virtual ~FileDropReceiver() = default;
    virtual void receivePath(const SimpleString& path) = 0;
};

class TextButton : public StyledTextLabel {
public:
    enum DragMode : std::int32_t { kMove = 0, kResize = 1, kCallbackOnly = 2 };
    enum Edge : std::int32_t { kLeftEdge = 0, kRightEdge = 1, kTopEdge = 2, kBottomEdge = 3 };
    // Axis locks: 0 free, 2 horizontal only, 4 vertical only (move mode); in resize mode
    // the bits allow edges (top 0x0C, bottom 0x14, left 0x22, right 0x42).
    TextButton(GOPane* companion, double x, double y, double width, double height, kit::ControlListener* listener,
               TextButtonListener* dragCallback, std::int32_t callbackId, bool notifyOnClick, std::int32_t axisLock,
               const kit::Rect* constraint, std::int32_t dragMode, std::int32_t alternativeAxisLock,
               kit::Bitmap* overlayBitmap, bool colorSetsOn, const kit::Color& onFont, const kit::Color& offFont,
               const kit::Color& onFrame, const kit::Color& offFrame, const kit::Color& onBack,
               const kit::Color& offBack, FileDropReceiver* fileReceiver);
    ~TextButton() override;
    const char* getTypeName() const override { return "TextButton"; }

    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;
    bool onWheel(const kit::Point& where, float distance, std::int32_t buttons) override;
    bool onDrop(const kit::DragItems& items, const kit::Point& where) override;

    void setWheelNudge(bool on) { wheelNudge_ = on ? 1 : 0; }
    std::int32_t getResizeEdge() const { return resizeEdge_; }
    std::int32_t getActiveLock() const { return activeLock_; }
    bool isTakenOver() const { return takenOver_ != 0; }
    // The plain view that makes the parent redraw the dragged-over area; null between drags.
    kit::View* getGhost() const { return ghost_; }
    // The buttons of the last press, for callbacks that look at the modifiers.
    std::int32_t getPressButtons() const { return pressButtons_; }
    ImageControl* getOverlay() const { return overlay_; }
    GOPane* getCompanion() const { return companion_; }

private:
    void endDrag();

    GOPane* companion_;
    std::int32_t notifyOnClick_;
    TextButtonListener* dragCallback_;
    std::int32_t callbackId_;
    std::int32_t axisLock_;
    std::int32_t alternativeAxisLock_;
    std::unique_ptr<kit::Rect> constraint_;
    std::int32_t dragMode_;
    ImageControl* overlay_ = nullptr;
    FileDropReceiver* fileReceiver_;
    std::int32_t takenOver_ = 0;
    kit::Container* parent_ = nullptr;
    kit::View* ghost_ = nullptr;
    std::int32_t startX_ = 0;
    std::int32_t startY_ = 0;
    double lastX_ = 0;
    double lastY_ = 0;
    std::int32_t resizeEdge_ = kLeftEdge;
    std::int32_t activeLock_ = 0;
    std::int32_t wheelNudge_ = 0;
    std::int32_t pressButtons_ = 0;
};

// An 18 by 18 text button that draws bitmap 2089 whole and serves as a drag handle.
class IconButton : public TextButton {
public:
    static constexpr std::int32_t kBitmapId = 2089;
    IconButton(double x, double y, TextButtonListener* dragCallback);
    const char* getTypeName() const override { return "IconButton"; }
    void draw(kit::DrawContext* context) override;
};
