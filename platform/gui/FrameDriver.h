#pragma once
// Drives a frame without a window: injected mouse, wheel, key and drop events at
// window positions, idle redraws, pictures of the frame as PNG files, a text dump of
// the view tree and the count of dirty views.
#include "Frame.h"

#include <string>

namespace kit {

class FrameDriver {
public:
    explicit FrameDriver(Frame* frame) : frame_(frame) {}

    // Positions in window units (frame units times guiScale).
    std::int32_t mouseDown(double x, double y, std::int32_t buttons = kLButton);
    std::int32_t mouseMoved(double x, double y, std::int32_t buttons = kLButton);
    std::int32_t mouseUp(double x, double y, std::int32_t buttons = kLButton);
    // Down and up at one place; answers the mouse down's result.
    std::int32_t click(double x, double y, std::int32_t buttons = kLButton);
    // Down at the start, `steps` moves to the end, up there.
    void drag(double fromX, double fromY, double toX, double toY, int steps,
              std::int32_t buttons = kLButton);
    bool wheel(double x, double y, float distance, std::int32_t buttons = 0);
    // Key down and up of a character (0 for none) or a virtual key.
    std::int32_t key(std::int32_t character, std::int32_t virtualKey = kKeyNone, std::int32_t modifiers = 0);
    // Each character of the text as a key.
    void typeText(const char* text);
    bool drop(double x, double y, const DragItems& items);

    int idle() { return frame_->idle(); }
    // Draws the whole frame and writes it (frame size times guiScale pixels).
    bool renderToPng(const std::string& path);
    std::string dumpTree() const { return frame_->dumpTree(); }
    int dirtyCount() const { return frame_->countDirtyViews(); }
    // The colour of a window pixel on the frame's surface as the last idle left it.
    Color pixelAt(int x, int y);

private:
    Frame* frame_;
};

} // namespace kit
