/*
 * Paints bitmaps, lines and grids for small controls and turns clicks and wheel turns into
 * listener calls. Those calls go through valueChanged(), whose draw-context argument is either
 * null or carries a small flag: the wheel direction or whether a modifier is held. A wheel turn
 * also names a shared marker control as its sender and leaves the buttons in a global. Each draw()
 * clears the dirty state even when it had nothing to paint.
 */
#include "ImageControl.h"

#include "Bitmap.h"
#include "ControlEvents.h"
#include "DrawContext.h"
#include "Frame.h"
#include "ValueConversions.h"

#include <cmath>

// Written by onWheel() just before it calls the listener, which can read it during that call. The
// next turn overwrites it.
std::int64_t wheelButtons = 0;
std::int32_t wheelUp = 0;

// Created on the first call and the same object from then on, so a listener can recognise a wheel
// turn by comparing the sender with this pointer. It has no bitmap and no listener.
kit::Control* wheelMarkerControl()
{
    static ImageControl* marker = new ImageControl(kit::Rect(), nullptr, 0, nullptr, -1);
    return marker;
}

// ---- ImageControl ------------------------------------------------------------

ImageControl::ImageControl(const kit::Rect& size, kit::Bitmap* bitmap, std::int32_t drawMode,
                           kit::ControlListener* listener, std::int32_t tag)
    : Control(size, listener, tag), drawMode_(drawMode), bitmap_(bitmap)
{
    viewKind = 3;
    setWheelInc(1.5f);
}

ImageControl::ImageControl(double x, double y, kit::Bitmap* bitmap, kit::ControlListener* listener,
                           std::int32_t tag)
    : ImageControl(kit::Rect::ofSize(x, y, bitmap ? bitmap->getWidth() : 0, bitmap ? bitmap->getHeight() : 0),
                   bitmap, 0, listener, tag) {}

void ImageControl::setBitmap(kit::Bitmap* bitmap)
{
    // Only the pointer is compared, so pixels changed inside the same bitmap do not cause a redraw
    // from here.
    if (bitmap == bitmap_)
        return;
    bitmap_ = bitmap;
    setDirty(true);
}

void ImageControl::setSourceOffset(double x, double y)
{
    if (x == sourceOffset_.x && y == sourceOffset_.y)
        return;
    sourceOffset_ = kit::Point(x, y);
    setDirty(true);
}

void ImageControl::setBitmapAndOffset(kit::Bitmap* bitmap, double x, double y)
{
    // Each setter marks the control dirty only on a real change, so repeating the same picture and
    // offset costs no redraw.
    setSourceOffset(x, y);
    setBitmap(bitmap);
}

// A strip 100 wide with 3 pictures gives a width of 33, and index 2 starts at 66. The index is not
// checked against the count, so callers must keep it in range. Without a bitmap the size and
// offset stay as they were, the picture is cleared and the value still follows the index.
void ImageControl::showHorizontalFrame(std::int32_t index, std::int32_t count, kit::Bitmap* bitmap)
{
    if (bitmap) {
        // A count below 1 shows the strip whole rather than dividing by nothing.
        const double w = std::trunc(bitmap->getWidth() / (count > 0 ? count : 1));
        setSourceOffset(index * w, 0);
        kit::Rect r = getViewSize();
        r.right = r.left + w;
        setViewSize(r, true);
    }
    setBitmap(bitmap);
    setValue(indexToParameterValue(index));
}

// The same steps for stacked pictures: a height of 90 with 3 pictures gives 30 each, and index 1
// starts at 30. Only the bottom edge of the view moves.
void ImageControl::showVerticalFrame(std::int32_t index, std::int32_t count, kit::Bitmap* bitmap)
{
    if (bitmap) {
        const double h = std::trunc(bitmap->getHeight() / (count > 0 ? count : 1));
        setSourceOffset(0, index * h);
        kit::Rect r = getViewSize();
        r.bottom = r.top + h;
        setViewSize(r, true);
    }
    setBitmap(bitmap);
    setValue(indexToParameterValue(index));
}

void ImageControl::draw(kit::DrawContext* context)
{
    // Nothing is painted until the control sits in a frame and has a bitmap.
    if (getFrame() && context && bitmap_) {
        // The width and height are cut to whole pixels while the origin is kept, so a view 20.7
        // wide paints 20.
        const kit::Rect& size = getViewSize();
        const kit::Rect target(size.left, size.top, size.left + std::trunc(size.width()),
                               size.top + std::trunc(size.height()));
        if (drawMode_ != 0)
            bitmap_->drawTransparent(*context, target, sourceOffset_);
        else
            bitmap_->draw(*context, target, sourceOffset_);
    }
    setDirty(false);
}

std::int32_t ImageControl::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    // The hook is asked first, even when there is no listener. Only a return of exactly 1 keeps
    // the click from the listener.
    if ((!mouseHook_ || mouseHook_->onMouseDown(where, buttons, this) != 1) && getListener())
        getListener()->valueChanged(nullptr, this);
    return kit::kMouseHandled;
}

std::int32_t ImageControl::onMouseUp(kit::Point& where, std::int32_t buttons)
{
    // The hook's result is ignored here and in onMouseMoved(); the listener hears only of the
    // press.
    if (mouseHook_)
        mouseHook_->onMouseUp(where, buttons, this);
    return kit::kMouseHandled;
}

std::int32_t ImageControl::onMouseMoved(kit::Point& where, std::int32_t buttons)
{
    if (mouseHook_)
        mouseHook_->onMouseMoved(where, buttons, this);
    return kit::kMouseHandled;
}

bool ImageControl::onWheel(const kit::Point&, float distance, std::int32_t buttons)
{
    // Without a listener the turn is reported as not handled.
    if (!getListener())
        return false;
    // The buttons have to be stored before the call, since valueChanged() has no argument for
    // them. A distance of exactly 0 is reported as down.
    wheelButtons = buttons;
    getListener()->valueChanged(flagAsDrawContext(distance > 0 ? 0 : 1), wheelMarkerControl());
    return true;
}

bool ImageControl::onDrop(const kit::DragItems& items, const kit::Point& where)
{
    // The control's own handler comes first, then the frame's hook, which gets the point converted
    // from local to frame to window coordinates, and last the base class. The drop counts as taken
    // in all three cases.
    if (dropHandler_) {
        dropHandler_->onImageDrop(this, items, where);
    } else if (kit::Frame* frame = getFrame(); frame && kit::Frame::dropHook()) {
        // Without a handler of its own the image hands the drop to the frame's
        // default handling, as a drop on no view would get.
        kit::Frame::dropHook()(items, frame, frame->frameToWindow(localToFrame(where)));
    } else {
        Control::onDrop(items, where);
    }
    return true;
}

// ---- DividerLine -------------------------------------------------------------

DividerLine::DividerLine(double x, double y, std::int32_t length, std::int32_t horizontal, const kit::Color& lit,
                         const kit::Color& unlit, std::int32_t tag)
    : Control(kit::Rect(x, y - 1, x + length, y + 1), nullptr, tag),
      length_(length), horizontal_(horizontal), lit_(lit), unlit_(unlit)
{
    setMouseEnabled(false);
}

void DividerLine::draw(kit::DrawContext* context)
{
    if (context) {
        const kit::Rect& r = getViewSize();
        // The context's colour and width are put back at the end, so that later drawing with the
        // same context is not affected.
        const kit::Color savedColor = context->getFrameColor();
        const double savedWidth = context->getLineWidth();
        context->setLineWidth(1);
        context->setFrameColor(getValue() > 0 ? lit_ : unlit_);
        // The view starts at y - 1, so one pixel below its top is the y passed to the constructor.
        if (horizontal_)
            context->drawLine(kit::Point(r.left, r.top + 1), kit::Point(r.right, r.top + 1));
        else
            context->drawLine(kit::Point(r.left, r.top), kit::Point(r.left, r.bottom));
        context->setFrameColor(savedColor);
        context->setLineWidth(savedWidth);
    }
    setDirty(false);
}

// ---- TickGrid ----------------------------------------------------------------

TickGrid::TickGrid(double x, double y, double width, double height, std::int32_t columns, float lineWidth,
                   std::int32_t rows, std::int32_t edges)
    : ParamDisplay(kit::Rect::ofSize(x, y, width, height), nullptr, 0),
      columns_(columns), rows_(rows), edges_(edges), lineWidth_(lineWidth) {}

void TickGrid::draw(kit::DrawContext* context)
{
    if (context && isVisible()) {
        const double savedWidth = context->getLineWidth();
        const kit::Color savedColor = context->getFrameColor();
        context->setFrameColor(getFrameColor());
        context->setLineWidth(lineWidth_);
        const kit::Rect& r = getViewSize();
        const float left = float(r.left), top = float(r.top), right = float(r.right), bottom = float(r.bottom);
        const int d = edges_ ? 0 : 1;
        // Needs at least two rows, because the spacing divides by rows - 1. Five rows over a
        // height of 80 lie 20 apart.
        if (rows_ > 1)
            for (int i = d; i < rows_ - d; ++i) {
                const float y = top + (bottom - top) / float(rows_ - 1) * float(i);
                context->drawLine(kit::Point(left, y), kit::Point(right, y));
            }
        if (columns_ > 1) {
            // The number of column lines drawn, which scales the ramps.
            const int u = columns_ - 2 * d;
            const float height = bottom - top;
            for (int i = d; i < columns_ - d; ++i) {
                const float x = left + (right - left) / float(columns_ - 1) * float(i);
                // Ticks stand on the bottom edge and t is their length. With 5 columns, no edges
                // and a height of 60, u is 3: ramp 2 gives 60, 40, 20 and ramp 1 gives 20, 40, 60.
                // Other modes keep the full height.
                float t = height;
                // A ramp over no columns has nothing to fall or rise across.
                if (rampMode_ == 2 && u > 0)
                    t = float(u - i + d) * height / float(u);
                else if (rampMode_ == 1 && u > 0)
                    t = float(i) * height / float(u);
                context->drawLine(kit::Point(x, bottom - t), kit::Point(x, bottom));
            }
        }
        context->setLineWidth(savedWidth);
        context->setFrameColor(savedColor);
    }
    setDirty(false);
}

// ---- DrawbarPresetButton -----------------------------------------------------

DrawbarPresetButton::DrawbarPresetButton(double x, double y, const kit::Color& barColor,
                                         kit::ControlListener* listener)
    : Control(kit::Rect(x, y, x + 18, y + 18), listener, 0), barColor_(barColor) {}

void DrawbarPresetButton::setSetting(int bar, std::int32_t setting)
{
    // A bar outside 0 to 8 is ignored. The setting itself is stored unclamped, and draw() uses it
    // directly as a length.
    if (bar < 0 || bar >= 9)
        return;
    settings_[bar] = setting;
    setDirty(true);
}

std::int32_t DrawbarPresetButton::getSetting(int bar) const
{
    // An index out of range reads as 0, the same as a bar that is pushed in.
    return bar >= 0 && bar < 9 ? settings_[bar] : 0;
}

void DrawbarPresetButton::draw(kit::DrawContext* context)
{
    if (context) {
        const double savedWidth = context->getLineWidth();
        const kit::Color savedColor = context->getFrameColor();
        const kit::Rect& r = getViewSize();
        context->setLineWidth(2);
        context->setFrameColor(barColor_);
        // Bars hang from the top, two pixels apart and two pixels long per step: setting 8 reaches
        // 16 of the 18 pixels. Settings of 0 or less draw nothing.
        for (int k = 0; k < 9; ++k)
            if (settings_[k] > 0)
                context->drawLine(kit::Point(r.left + 2 * k, r.top), kit::Point(r.left + 2 * k, r.top + 2 * settings_[k]));
        context->setLineWidth(1);
        context->setFrameColor(kit::Color(70, 73, 86, 255));
        // The frame begins two pixels left of the view to leave room beside the first bar, which
        // is drawn on the view's left edge.
        context->drawRect(kit::Rect(r.left - 2, r.top, r.right, r.bottom), kit::DrawStyle::Stroked);
        context->setLineWidth(savedWidth);
        context->setFrameColor(savedColor);
    }
    setDirty(false);
}

std::int32_t DrawbarPresetButton::onMouseDown(kit::Point&, std::int32_t buttons)
{
    // The position is not used, so the whole picture acts as one button, and the settings stay
    // unchanged. Any of the three bits in 0xE0 gives 1: buttons 0x21 report 1, buttons 0x01 report
    // 0.
    if (getListener())
        getListener()->valueChanged(flagAsDrawContext((buttons & 0xE0) != 0 ? 1 : 0), this);
    return kit::kMouseHandled;
}
