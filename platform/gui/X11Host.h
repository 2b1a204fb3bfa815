#pragma once
// The frame on screen: a child X11 window inside the window a host hands to the
// editor, sized frame x guiScale, painted from the frame's surface and fed with the X
// events read at each editor idle. There is no thread: everything happens in idle(),
// which reads only the events already queued and never waits on the server beyond a
// flush.
#include <cstdint>

namespace kit {

class Frame;

class X11Host {
public:
    X11Host();
    ~X11Host();
    X11Host(const X11Host&) = delete;
    X11Host& operator=(const X11Host&) = delete;

    // Opens the display (null: $DISPLAY) and makes the child window of `parentWindow`.
    // False when there is no display or the parent is not a window.
    bool open(Frame* frame, unsigned long parentWindow, const char* displayName = nullptr);
    void close();
    bool isOpen() const { return display_ != nullptr; }
    unsigned long getWindow() const { return window_; }
    // Reads the queued events into the frame, pumps the timers, redraws what became
    // dirty and copies it to the window. Answers the number of events handled.
    int idle();
    // Resizes the window to the frame's size times the current guiScale.
    void updateSize();

    // The kit's buttons and modifiers for an X event state and button number (0: none).
    static std::int32_t buttonsFromState(unsigned int state, unsigned int button);

private:
    void paintRects();
    void handleEvent(void* event);

    void* display_ = nullptr;  // Display*
    unsigned long window_ = 0;
    Frame* frame_ = nullptr;
    unsigned long lastPressTime_ = 0;
    int lastPressX_ = -1000;
    int lastPressY_ = -1000;
    bool exposed_ = false;
};

} // namespace kit
