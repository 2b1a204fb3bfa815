/*
 * Calls a frame's event handlers directly, with positions in window units. Clicks and drags are
 * built from the single mouse calls, and a key is a down followed by an up. None of these calls
 * idle, so the caller runs it before reading pixels.
 */
#include "FrameDriver.h"

#include "DrawContext.h"

namespace kit {

std::int32_t FrameDriver::mouseDown(double x, double y, std::int32_t buttons)
{
    Point p(x, y);
    return frame_->onMouseDown(p, buttons);
}

std::int32_t FrameDriver::mouseMoved(double x, double y, std::int32_t buttons)
{
    Point p(x, y);
    return frame_->onMouseMoved(p, buttons);
}

std::int32_t FrameDriver::mouseUp(double x, double y, std::int32_t buttons)
{
    Point p(x, y);
    return frame_->onMouseUp(p, buttons);
}

std::int32_t FrameDriver::click(double x, double y, std::int32_t buttons)
{
    const std::int32_t r = mouseDown(x, y, buttons);
    // A press that was refused, or that wants no more events, gets no release.
    if (r == kMouseHandled)
        mouseUp(x, y, buttons);
    return r;
}

void FrameDriver::drag(double fromX, double fromY, double toX, double toY, int steps,
                       std::int32_t buttons)
{
    mouseDown(fromX, fromY, buttons);
    // Zero or fewer steps count as one. From 0 to 10 in 4 steps the moves are 2.5, 5, 7.5 and 10,
    // so the last one lands on the end.
    const int n = steps > 0 ? steps : 1;
    for (int i = 1; i <= n; ++i)
        mouseMoved(fromX + (toX - fromX) * i / n, fromY + (toY - fromY) * i / n, buttons);
    mouseUp(toX, toY, buttons);
}

bool FrameDriver::wheel(double x, double y, float distance, std::int32_t buttons)
{
    return frame_->onWheel(Point(x, y), distance, buttons);
}

std::int32_t FrameDriver::key(std::int32_t character, std::int32_t virtualKey, std::int32_t modifiers)
{
    KeyCode k;
    k.character = character;
    k.virtualKey = virtualKey;
    k.modifiers = modifiers;
    const std::int32_t r = frame_->onKeyDown(k);
    // Copied after the key down, so a change its handler made to k carries over.
    KeyCode up = k;
    frame_->onKeyUp(up);
    return r;
}

void FrameDriver::typeText(const char* text)
{
    for (const char* c = text; c && *c; ++c)
        key(static_cast<unsigned char>(*c));
}

bool FrameDriver::drop(double x, double y, const DragItems& items)
{
    return frame_->onDrop(items, Point(x, y));
}

bool FrameDriver::renderToPng(const std::string& path)
{
    frame_->drawAll();
    return frame_->getBackingContext()->writePng(path);
}

Color FrameDriver::pixelAt(int x, int y)
{
    return frame_->getBackingContext()->pixelAt(x, y);
}

} // namespace kit
