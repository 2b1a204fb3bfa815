#pragma once
// The frame on screen: a child X11 window inside the window a host hands to the
// editor, sized frame x guiScale, painted from the frame's surface and fed with the X
// events read at each editor idle. There is no thread: everything happens in idle(),
// which reads only the events already queued and never waits on the server beyond a
// flush.
//
// A file drag out of the frame (`platformStartFileDrag` with this host's frame as the
// view) is offered to other windows by the XDND protocol as a "text/uri-list" of one
// "file://" address, from the press until the button is released over a window that
// takes it (or not).
//
// The window also takes drops: it says so by the XDND protocol (version 5) and, when a
// source offers "text/uri-list", asks for the addresses at the drop and hands the
// files they name to the frame (`Frame::onDrop`) at the pointer's place.
#include "KitTypes.h"

#include <cstdint>
#include <functional>
#include <string>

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

    // ---- modal panels
    // Whether an open host shows the frame in a window.
    static bool showsFrame(const Frame* frame);
    // The frame a modal panel without a frame of its own belongs to: the one whose
    // window is handling an event now, else the window opened last; null without one.
    static Frame* screenFrame();
    // Waits in the frame's window until `answered` holds: the events of every open
    // window are read, the timers pumped and the windows painted, as the host's idle
    // calls would, meanwhile (the host is inside one of them). False at once when no
    // open host shows the frame, and false when its window closes before the answer.
    static bool runModal(Frame* frame, const std::function<bool()>& answered);

    // The kit's buttons and modifiers for an X event state and button number (0: none).
    static std::int32_t buttonsFromState(unsigned int state, unsigned int button);

    // ---- file drags out of the frame
    // Offers the file to the window under the pointer until the button is released;
    // false when the host is not open or the path is empty.
    bool beginFileDrag(const char* path);
    bool isDraggingFile() const { return drag_.active; }
    // The address list a drop target receives: "file://" and the path with every byte
    // outside the unreserved characters and '/' as %XX, then CR LF.
    static std::string uriListOf(const char* path);
    // The screen's file drag (`platformSetScreenFileDrag`): the open host whose frame
    // is the view starts the drag. False when no open host shows that frame.
    static bool startScreenFileDrag(const char* path, void* view, void* event);

    // ---- drops onto the frame
    // The items an address list names: each "file:" address (an empty or "localhost"
    // host) as a file item with its %XX escapes decoded; comments, other schemes, other
    // hosts and addresses whose escapes are broken are left out.
    static DragItems dragItemsOfUriList(const std::string& list);

private:
    void paintRects();
    void handleEvent(void* event);
    // The drag's share of the events; true when it took the event.
    bool handleDragEvent(void* event);
    void dragMotion(int rootX, int rootY, unsigned long time);
    void dragRelease(unsigned long time);
    void sendDndMessage(unsigned long target, const char* type, long l1, long l2, long l3, long l4);
    void endFileDrag();
    unsigned long atom(const char* name);

    struct FileDrag {
        bool active = false;
        bool dropped = false;
        std::string uriList;
        unsigned long target = 0;
        int version = 0;
        bool accepted = false;
    };
    FileDrag drag_;

    // A drop some other window's drag offers us, from its XdndEnter to its end.
    bool handleDropEvent(void* event);
    void finishDrop(bool accepted);
    struct Incoming {
        unsigned long source = 0;
        bool offersUris = false;
        bool awaitingData = false;
        int x = 0;
        int y = 0;
    };
    Incoming incoming_;

    void* display_ = nullptr;  // Display*
    unsigned long window_ = 0;
    Frame* frame_ = nullptr;
    unsigned long lastPressTime_ = 0;
    int lastPressX_ = -1000;
    int lastPressY_ = -1000;
    bool exposed_ = false;
};

} // namespace kit
