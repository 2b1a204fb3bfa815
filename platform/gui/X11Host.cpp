/*
 * Shows a frame inside a child window of a host's X window, over a connection of its own. open()
 * creates the window, and idle() then does the recurring work: it hands events to the frame, pumps
 * the timers and copies painted pixels to the screen. Events pass the file drag and drop handlers
 * first, which speak the Xdnd protocol as source and as target, and reach the frame only if
 * neither takes them. The list of open hosts is shared, so that modal loops can serve every window
 * and a drag can find its frame.
 */
#include "X11Host.h"

#include "DrawContext.h"
#include "Frame.h"
#include "KitTypes.h"
#include "Timer.h"
#include "PlatformStandIn.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <poll.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kit {

namespace {
Display* dpy(void* d)
{
    return static_cast<Display*>(d);
}

// X errors on our own connections (a parent window that went away, say) must not end
// the host's process; errors on any other connection go to the handler that was there.
std::vector<Display*> ownDisplays;
XErrorHandler previousHandler = nullptr;
bool handlerInstalled = false;

int onXError(Display* d, XErrorEvent* e)
{
    if (std::find(ownDisplays.begin(), ownDisplays.end(), d) != ownDisplays.end())
        return 0;
    return previousHandler ? previousHandler(d, e) : 0;
}

void adoptDisplay(Display* d)
{
    // The handler is process-wide and installed once. A second installation would record onXError
    // as its own predecessor, and forwarding a foreign error would then call itself without end.
    if (!handlerInstalled) {
        previousHandler = XSetErrorHandler(onXError);
        handlerInstalled = true;
    }
    ownDisplays.push_back(d);
}

void releaseDisplay(Display* d)
{
    ownDisplays.erase(std::remove(ownDisplays.begin(), ownDisplays.end(), d), ownDisplays.end());
}

// The open hosts, whose frames a file drag may start from (main thread only).
std::vector<X11Host*> openHosts;

// The host whose window is handling an event now (main thread only).
X11Host* handlingHost = nullptr;

// The newest drag protocol version this source speaks.
constexpr long kDndVersion = 5;

std::int32_t virtualKeyOf(KeySym sym)
{
    switch (sym) {
    case XK_BackSpace: return kKeyBack;
    case XK_Tab: return kKeyTab;
    case XK_Return: return kKeyReturn;
    case XK_Escape: return kKeyEscape;
    case XK_space: return kKeySpace;
    case XK_End: return kKeyEnd;
    case XK_Home: return kKeyHome;
    case XK_Left: return kKeyLeft;
    case XK_Up: return kKeyUp;
    case XK_Right: return kKeyRight;
    case XK_Down: return kKeyDown;
    case XK_Page_Up: return kKeyPageUp;
    case XK_Page_Down: return kKeyPageDown;
    case XK_Delete: return kKeyDelete;
    case XK_KP_Enter: return kKeyEnter;
    // Other keys have no virtual code; handleEvent() then passes their character instead.
    default: return kKeyNone;
    }
}
} // namespace

X11Host::X11Host() = default;

X11Host::~X11Host()
{
    close();
}

std::int32_t X11Host::buttonsFromState(unsigned int state, unsigned int button)
{
    // X reports the state from just before a press, so the button that changed is passed
    // separately: a first left press has state 0 and button 1 and still gives kLButton. Motion and
    // key events pass button 0.
    std::int32_t b = 0;
    if ((state & Button1Mask) || button == 1)
        b |= kLButton;
    if ((state & Button2Mask) || button == 2)
        b |= kMButton;
    if ((state & Button3Mask) || button == 3)
        b |= kRButton;
    if (state & ShiftMask)
        b |= kShift;
    // Control is the primary modifier on this platform, so it plays the command key;
    // the super key plays control.
    if (state & ControlMask)
        b |= kCommand;
    if (state & Mod1Mask)
        b |= kAlt;
    if (state & Mod4Mask)
        b |= kControl;
    // A control-click is a right click, as on the other platform: menus and the
    // editor's right-click answer take it for one.
    if ((b & kControl) && (b & kLButton))
        b = (b & ~kLButton) | kRButton;
    return b;
}

bool X11Host::open(Frame* frame, unsigned long parentWindow, const char* displayName)
{
    checkMainThread("X11Host::open");
    // A host shows one frame at a time, so an earlier window is closed first, even if the
    // arguments then turn out unusable.
    close();
    if (!frame || !parentWindow)
        return false;
    Display* d = XOpenDisplay(displayName);
    if (!d)
        return false;
    adoptDisplay(d);
    XWindowAttributes parent;
    // Asking for the attributes tests that the parent exists. The display was adopted before this,
    // so a BadWindow error is swallowed by onXError and shows up here as a zero result.
    if (!XGetWindowAttributes(d, Window(parentWindow), &parent)) {
        releaseDisplay(d);
        XCloseDisplay(d);
        return false;
    }
    display_ = d;
    frame_ = frame;
    // X refuses windows of zero width or height, so a frame without a size gets one pixel.
    const int w = frame->windowWidth() > 0 ? frame->windowWidth() : 1;
    const int h = frame->windowHeight() > 0 ? frame->windowHeight() : 1;
    const int screen = DefaultScreen(d);
    window_ = XCreateSimpleWindow(d, Window(parentWindow), 0, 0, unsigned(w), unsigned(h), 0,
                                  BlackPixel(d, screen), BlackPixel(d, screen));
    // Selection events and client messages, which the drag code lives on, arrive without being
    // asked for in this mask.
    XSelectInput(d, window_,
                 ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                     KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    // Other windows' file drags may end here.
    const Atom version = Atom(kDndVersion);
    // Xlib takes format 32 data as an array of longs, also where a long has 64 bits, so the
    // address of an Atom fits.
    XChangeProperty(d, window_, XInternAtom(d, "XdndAware", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XMapWindow(d, window_);
    openHosts.push_back(this);
    platformSetScreenFileDrag(&X11Host::startScreenFileDrag);
    frame->setOnScreen(true);
    frame->drawAll();
    exposed_ = false;
    // Wait until the server made the window: the host asks about its child through
    // its own connection as soon as the editor is open, and a request still in
    // flight here would answer it with BadWindow.
    XSync(d, False);
    return true;
}

void X11Host::close()
{
    if (!display_)
        return;
    drag_ = FileDrag();
    incoming_ = Incoming();
    openHosts.erase(std::remove(openHosts.begin(), openHosts.end(), this), openHosts.end());
    // The drag callback is shared by all hosts and goes only with the last one.
    if (openHosts.empty())
        platformSetScreenFileDrag(nullptr);
    if (window_)
        XDestroyWindow(dpy(display_), window_);
    // The display stays in ownDisplays until it is closed. XCloseDisplay flushes outstanding
    // requests, and an error from them, such as for a window that vanished with its parent, must
    // still be ignored.
    XCloseDisplay(dpy(display_));
    releaseDisplay(dpy(display_));
    if (frame_)
        frame_->setOnScreen(false);
    // A null display_ marks the host as closed; idle() and runModal() test it after calling code
    // that may have closed the host.
    display_ = nullptr;
    window_ = 0;
    frame_ = nullptr;
}

void X11Host::updateSize()
{
    if (!display_ || !frame_)
        return;
    XResizeWindow(dpy(display_), window_, unsigned(frame_->windowWidth()), unsigned(frame_->windowHeight()));
    frame_->drawAll();
    // The resized window needs the whole surface, so the next paintRects() copies everything
    // instead of single rectangles.
    exposed_ = true;
    XFlush(dpy(display_));
}

void X11Host::handleEvent(void* e)
{
    XEvent& event = *static_cast<XEvent*>(e);
    // Both handlers need an open display. A true answer means the event was used up and the frame
    // never sees it.
    if (handleDragEvent(e) || handleDropEvent(e))
        return;
    switch (event.type) {
    case Expose:
        exposed_ = true;
        break;
    case ButtonPress: {
        const XButtonEvent& b = event.xbutton;
        Point where(b.x, b.y);
        // X delivers wheel steps as presses of buttons 4 (up) and 5 (down), one press per step.
        // Their releases are dropped below with those of other buttons above 3.
        if (b.button == 4 || b.button == 5) {
            frame_->onWheel(where, b.button == 4 ? 1.0f : -1.0f, buttonsFromState(b.state, 0));
            break;
        }
        if (b.button > 3)
            break;
        std::int32_t buttons = buttonsFromState(b.state, b.button);
        // A second press counts as a double click within 400 ms and less than 4 pixels away on
        // each axis. After a press at (10, 10) at time 1000, one at (12, 11) at time 1300
        // qualifies. Each press is compared with the one just before it.
        if (b.time - lastPressTime_ < 400 && std::abs(b.x - lastPressX_) < 4 && std::abs(b.y - lastPressY_) < 4)
            buttons |= kDoubleClick;
        lastPressTime_ = b.time;
        lastPressX_ = b.x;
        lastPressY_ = b.y;
        frame_->onMouseDown(where, buttons);
        break;
    }
    case ButtonRelease: {
        const XButtonEvent& b = event.xbutton;
        if (b.button > 3)
            break;
        Point where(b.x, b.y);
        frame_->onMouseUp(where, buttonsFromState(b.state, b.button));
        break;
    }
    case MotionNotify: {
        Point where(event.xmotion.x, event.xmotion.y);
        frame_->onMouseMoved(where, buttonsFromState(event.xmotion.state, 0));
        break;
    }
    case KeyPress:
    case KeyRelease: {
        char text[8] = {0};
        KeySym sym = 0;
        // One byte is held back, so the zeroed buffer always ends in a null.
        XLookupString(&event.xkey, text, sizeof text - 1, &sym, nullptr);
        KeyCode key;
        key.virtualKey = virtualKeyOf(sym);
        // Only one of the two fields is filled: a key with a virtual code carries character 0, any
        // other key the first byte of its text.
        key.character = key.virtualKey == kKeyNone ? static_cast<unsigned char>(text[0]) : 0;
        key.modifiers = buttonsFromState(event.xkey.state, 0) & (kShift | kCommand | kAlt | kControl);
        if (event.type == KeyPress)
            frame_->onKeyDown(key);
        else
            frame_->onKeyUp(key);
        break;
    }
    default:
        break;
    }
}

int X11Host::idle()
{
    checkMainThread("X11Host::idle");
    if (!display_ || !frame_)
        return 0;
    Display* d = dpy(display_);
    int handled = 0;
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        // Events for other windows on this connection are discarded and not counted.
        if (event.xany.window != window_)
            continue;
        // The former value is restored because calls nest: a handler may open a modal panel, whose
        // loop runs idle() again for this or another host.
        X11Host* outer = handlingHost;
        handlingHost = this;
        handleEvent(&event);
        handlingHost = outer;
        ++handled;
        // The handler may have closed this host. The local d then points to a closed display, so
        // neither the loop nor the painting below may go on.
        if (!display_)
            return handled;
    }
    Timer::pumpNow();
    frame_->idle();
    // Painting comes after the timers and the frame's idle, so that what they drew reaches the
    // screen in this same call.
    paintRects();
    XFlush(d);
    return handled;
}

// ---- modal panels ---------------------------------------------------------------------

bool X11Host::showsFrame(const Frame* frame)
{
    if (!frame)
        return false;
    for (X11Host* host : openHosts)
        if (host->frame_ == frame && host->display_)
            return true;
    return false;
}

Frame* X11Host::screenFrame()
{
    // A frame that is handling an event wins, since the user is acting there; otherwise the host
    // opened last is taken.
    if (handlingHost && handlingHost->frame_ && handlingHost->display_)
        return handlingHost->frame_;
    return openHosts.empty() ? nullptr : openHosts.back()->frame_;
}

bool X11Host::runModal(Frame* frame, const std::function<bool()>& answered)
{
    checkMainThread("X11Host::runModal");
    // The host is looked up anew each time instead of being kept, because serving events may close
    // it and leave a kept pointer dangling.
    auto hostOf = [frame]() -> X11Host* {
        for (X11Host* host : openHosts)
            if (host->frame_ == frame && host->display_)
                return host;
        return nullptr;
    };
    if (!hostOf())
        return false;
    while (!answered()) {
        // Every open window, as the host's idle calls would serve them: this one
        // takes the panel's clicks and keys, the others go on as before.
        const std::vector<X11Host*> hosts = openHosts;
        // The loop runs over a copy, and each host is looked for in the live list before use,
        // since one host's events may close another.
        for (X11Host* host : hosts)
            if (std::find(openHosts.begin(), openHosts.end(), host) != openHosts.end())
                host->idle();
        // Testing again here ends the loop at once when an event just gave the answer, without the
        // wait below.
        if (answered())
            break;
        X11Host* own = hostOf();
        // The window closed before an answer came, so the caller gets false; true is returned only
        // once answered() has said so.
        if (!own)
            return false;
        // Until the server has something for the window, or the timers are due.
        pollfd wait{};
        wait.fd = ConnectionNumber(dpy(own->display_));
        wait.events = POLLIN;
        // Events already read into Xlib's queue would not wake poll, so XPending is asked first.
        // The limit of 10 ms keeps timers and the other windows served when this connection is
        // silent.
        if (XPending(dpy(own->display_)) == 0)
            poll(&wait, 1, 10);
    }
    return true;
}

// ---- file drags ---------------------------------------------------------------------

std::string X11Host::uriListOf(const char* path)
{
    static const char* const kDigits = "0123456789ABCDEF";
    std::string out = "file://";
    for (const char* p = path; p && *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    out += "\r\n";
    return out;
}

bool X11Host::startScreenFileDrag(const char* path, void* view, void*)
{
    // The view must be the frame itself, not a view inside it, for the pointers to match.
    for (X11Host* host : openHosts)
        if (host->frame_ && static_cast<void*>(host->frame_) == view)
            return host->beginFileDrag(path);
    return false;
}

unsigned long X11Host::atom(const char* name)
{
    return XInternAtom(dpy(display_), name, False);
}

bool X11Host::beginFileDrag(const char* path)
{
    checkMainThread("X11Host::beginFileDrag");
    if (!display_ || !path || !*path)
        return false;
    // Starting a drag drops all state of an earlier one. There is no target yet; dragMotion()
    // finds one at the next pointer movement. True means only that the drag began, not that
    // anything was dropped.
    drag_ = FileDrag();
    drag_.active = true;
    drag_.uriList = uriListOf(path);
    // The drop target asks the selection's owner for the addresses.
    XSetSelectionOwner(dpy(display_), atom("XdndSelection"), window_, CurrentTime);
    XFlush(dpy(display_));
    return true;
}

void X11Host::endFileDrag()
{
    drag_ = FileDrag();
}

void X11Host::sendDndMessage(unsigned long target, const char* type, long l1, long l2, long l3, long l4)
{
    XEvent message;
    std::memset(&message, 0, sizeof message);
    message.xclient.type = ClientMessage;
    message.xclient.display = dpy(display_);
    message.xclient.window = Window(target);
    message.xclient.message_type = atom(type);
    message.xclient.format = 32;
    // The first slot names the sending window; the receiver uses it to tell its partner's messages
    // from others.
    message.xclient.data.l[0] = long(window_);
    message.xclient.data.l[1] = l1;
    message.xclient.data.l[2] = l2;
    message.xclient.data.l[3] = l3;
    message.xclient.data.l[4] = l4;
    XSendEvent(dpy(display_), Window(target), False, NoEventMask, &message);
}

void X11Host::dragMotion(int rootX, int rootY, unsigned long time)
{
    Display* d = dpy(display_);
    const Window root = DefaultRootWindow(d);
    const Atom aware = atom("XdndAware");
    // The deepest window under the pointer that says it takes drops, not our own.
    Window found = 0;
    long version = 0;
    Window current = root;
    // Each round goes one window deeper, to the child under the pointer, and ends where there is
    // no child. The limit of 32 levels bounds the number of round trips to the server.
    for (int depth = 0; depth < 32; ++depth) {
        int x = 0, y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(d, root, current, rootX, rootY, &x, &y, &child) || !child)
            break;
        current = child;
        // Our own window is passed over as a target, but the walk still continues into its
        // children.
        if (current == Window(window_))
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, current, aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) ==
                Success &&
            data && count == 1 && format == 32) {
            // A later match overwrites an earlier one, so the deepest willing window remains.
            found = current;
            version = long(*reinterpret_cast<unsigned long*>(data));
        }
        if (data)
            XFree(data);
    }
    // On a change of target the old one hears XdndLeave before the new one hears XdndEnter. The
    // acceptance is reset too, so the new target must agree for itself before a release counts as
    // a drop.
    if (found != Window(drag_.target)) {
        if (drag_.target)
            sendDndMessage(drag_.target, "XdndLeave", 0, 0, 0, 0);
        drag_.target = found;
        drag_.accepted = false;
        // Both sides use the older version of the two: a target announcing 4 gets 4, one
        // announcing 6 gets 5.
        drag_.version = int(std::min(version, kDndVersion));
        // The version sits in the top byte, 5 giving 0x05000000. Bit 0 stays clear, which says
        // that the types fit in the message and no list needs fetching.
        if (found)
            sendDndMessage(found, "XdndEnter", long(drag_.version) << 24, long(atom("text/uri-list")), 0, 0);
    }
    // The root position is packed into one value, x in the upper and y in the lower 16 bits: (300,
    // 200) becomes 300 x 65536 + 200 = 19661000.
    if (drag_.target)
        sendDndMessage(drag_.target, "XdndPosition", 0, (long(rootX) << 16) | (long(rootY) & 0xFFFF), long(time),
                       long(atom("XdndActionCopy")));
    XFlush(d);
}

void X11Host::dragRelease(unsigned long time)
{
    // A drop needs a target that has accepted. The drag state then outlives the release, because
    // the target still has to fetch the list; XdndFinished clears it. Otherwise the target is told
    // to forget the drag and the state is cleared now.
    if (drag_.target && drag_.accepted) {
        sendDndMessage(drag_.target, "XdndDrop", 0, long(time), 0, 0);
        // The target fetches the addresses, then says it is finished.
        drag_.dropped = true;
    } else {
        if (drag_.target)
            sendDndMessage(drag_.target, "XdndLeave", 0, 0, 0, 0);
        endFileDrag();
    }
    XFlush(dpy(display_));
}

bool X11Host::handleDragEvent(void* e)
{
    XEvent& event = *static_cast<XEvent*>(e);
    Display* d = dpy(display_);
    switch (event.type) {
    case SelectionRequest: {
        const XSelectionRequestEvent& request = event.xselectionrequest;
        if (request.selection != atom("XdndSelection"))
            return false;
        XEvent reply;
        std::memset(&reply, 0, sizeof reply);
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = d;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        // Property 0 means refusal. It stands unless one of the branches below stores data, and
        // the reply is sent either way, so the asker is not left waiting.
        reply.xselection.property = 0;
        // Older clients may leave the property empty; by convention the target's name then serves
        // as the property.
        const Atom property = request.property ? request.property : request.target;
        if (!drag_.uriList.empty() && request.target == atom("text/uri-list")) {
            XChangeProperty(d, request.requestor, property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(drag_.uriList.data()), int(drag_.uriList.size()));
            reply.xselection.property = property;
        } else if (request.target == atom("TARGETS")) {
            // TARGETS asks which forms can be had; the answer is these two.
            const Atom targets[2] = {Atom(atom("TARGETS")), Atom(atom("text/uri-list"))};
            XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(targets), 2);
            reply.xselection.property = property;
        }
        XSendEvent(d, request.requestor, False, NoEventMask, &reply);
        XFlush(d);
        return true;
    }
    case ClientMessage: {
        const XClientMessageEvent& message = event.xclient;
        // Only the current target may answer. Other messages return false and go on to
        // handleDropEvent(), which serves drags coming in from elsewhere.
        if (!drag_.active || Window(message.data.l[0]) != Window(drag_.target))
            return false;
        if (message.message_type == atom("XdndStatus")) {
            // Bit 0 says whether a drop at the last position would be taken; dragRelease() relies
            // on the latest answer.
            drag_.accepted = (message.data.l[1] & 1) != 0;
            return true;
        }
        if (message.message_type == atom("XdndFinished")) {
            endFileDrag();
            return true;
        }
        return false;
    }
    case MotionNotify:
        // While a drag is under way it takes all pointer movement; after the drop the frame gets
        // movement again.
        if (!drag_.active || drag_.dropped)
            return false;
        dragMotion(event.xmotion.x_root, event.xmotion.y_root, event.xmotion.time);
        return true;
    case ButtonRelease:
        if (drag_.active && !drag_.dropped && event.xbutton.button <= 3)
            dragRelease(event.xbutton.time);
        // The frame still hears of the release.
        return false;
    default:
        return false;
    }
}

// ---- drops onto the frame ---------------------------------------------------------------

DragItems X11Host::dragItemsOfUriList(const std::string& list)
{
    auto hexValue = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    DragItems items;
    size_t start = 0;
    // Each line is judged alone: one that cannot be used is skipped and the rest still yield
    // items. An empty list gives no items.
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        std::string line = list.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#' || line.compare(0, 5, "file:") != 0)
            continue;
        std::string rest = line.substr(5);
        if (rest.compare(0, 2, "//") == 0) {
            const size_t slash = rest.find('/', 2);
            if (slash == std::string::npos)
                continue;
            const std::string host = rest.substr(2, slash - 2);
            if (!host.empty() && host != "localhost")
                continue;
            rest = rest.substr(slash);
        }
        if (rest.empty() || rest[0] != '/')
            continue;
        std::string path;
        bool broken = false;
        for (size_t i = 0; i < rest.size() && !broken; ++i) {
            if (rest[i] != '%') {
                path += rest[i];
                continue;
            }
            // Both digits must lie within the string; "%20" gives 2 x 16 + 0 = 32, a space. A
            // cut-off escape, a wrong digit or "%00", which would end a path early, rejects the
            // whole line.
            const int high = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
            const int low = i + 2 < rest.size() ? hexValue(rest[i + 2]) : -1;
            if (high < 0 || low < 0 || (high == 0 && low == 0)) {
                broken = true;
                break;
            }
            path += char(high * 16 + low);
            // This skips the two digits; the loop itself steps over the percent sign.
            i += 2;
        }
        if (broken)
            continue;
        DragItem item;
        item.kind = DragItem::File;
        item.data = path;
        items.push_back(std::move(item));
    }
    return items;
}

void X11Host::finishDrop(bool accepted)
{
    if (incoming_.source) {
        XEvent message;
        std::memset(&message, 0, sizeof message);
        message.xclient.type = ClientMessage;
        message.xclient.display = dpy(display_);
        message.xclient.window = Window(incoming_.source);
        message.xclient.message_type = atom("XdndFinished");
        message.xclient.format = 32;
        message.xclient.data.l[0] = long(window_);
        message.xclient.data.l[1] = accepted ? 1 : 0;
        message.xclient.data.l[2] = accepted ? long(atom("XdndActionCopy")) : 0;
        XSendEvent(dpy(display_), Window(incoming_.source), False, NoEventMask, &message);
        XFlush(dpy(display_));
    }
    // Clearing the state also clears awaitingData, so a late or repeated selection answer is
    // ignored.
    incoming_ = Incoming();
}

bool X11Host::handleDropEvent(void* e)
{
    XEvent& event = *static_cast<XEvent*>(e);
    Display* d = dpy(display_);
    if (event.type == SelectionNotify) {
        const XSelectionEvent& answer = event.xselection;
        // An answer counts only after an XdndDrop has asked for the data.
        if (!incoming_.awaitingData || answer.selection != atom("XdndSelection"))
            return false;
        std::string list;
        // Without a property the source could not deliver. The list then stays empty, the frame is
        // not asked, and the source is told the drop failed.
        if (answer.property) {
            // The read length counts units of four bytes, so 1 << 18 asks for 1048576 bytes. The
            // True argument has the server delete the property after a complete read.
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // Address lists of many files run long; a megabyte is far more than any drop.
            if (XGetWindowProperty(d, window_, answer.property, 0, 1 << 18, True, AnyPropertyType, &type, &format,
                                   &count, &after, &data) == Success &&
                data && format == 8)
                list.assign(reinterpret_cast<const char*>(data), count);
            if (data)
                XFree(data);
        }
        const DragItems items = dragItemsOfUriList(list);
        const Point where(incoming_.x, incoming_.y);
        bool taken = false;
        if (!items.empty() && frame_)
            taken = frame_->onDrop(items, where);
        // The frame may have closed this host meanwhile (a dialog that ends the editor).
        if (display_)
            finishDrop(taken);
        return true;
    }
    if (event.type != ClientMessage)
        return false;
    const XClientMessageEvent& message = event.xclient;
    const Atom type = message.message_type;
    const unsigned long source = static_cast<unsigned long>(message.data.l[0]);
    if (type == atom("XdndEnter")) {
        // A new drag replaces whatever an earlier one left behind, even if that never sent a leave
        // or a drop.
        incoming_ = Incoming();
        incoming_.source = source;
        const Atom uris = atom("text/uri-list");
        if (message.data.l[1] & 1) {
            // More than three types: the source lists them on its window.
            Atom kind = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, Window(source), atom("XdndTypeList"), 0, 64, False, XA_ATOM, &kind, &format,
                                   &count, &after, &data) == Success &&
                data && format == 32) {
                const auto* list = reinterpret_cast<const unsigned long*>(data);
                for (unsigned long i = 0; i < count; ++i)
                    incoming_.offersUris = incoming_.offersUris || Atom(list[i]) == uris;
            }
            if (data)
                XFree(data);
        }
        // The message itself has room for three types, in slots 2 to 4; unused slots hold 0 and
        // match nothing.
        for (int i = 2; i < 5; ++i)
            incoming_.offersUris = incoming_.offersUris || Atom(message.data.l[i]) == uris;
        return true;
    }
    if (type == atom("XdndPosition")) {
        // Messages from a source that did not enter last are used up without an answer.
        if (source != incoming_.source)
            return true;
        // This undoes the packing in dragMotion(): 19661000 gives 300 and 200. The position is
        // then turned from root into window coordinates, and kept because the drop message carries
        // none.
        const int rootX = int((message.data.l[2] >> 16) & 0xFFFF);
        const int rootY = int(message.data.l[2] & 0xFFFF);
        Window child = 0;
        int x = 0, y = 0;
        XTranslateCoordinates(d, DefaultRootWindow(d), Window(window_), rootX, rootY, &x, &y, &child);
        incoming_.x = x;
        incoming_.y = y;
        XEvent status;
        std::memset(&status, 0, sizeof status);
        status.xclient.type = ClientMessage;
        status.xclient.display = d;
        status.xclient.window = Window(source);
        status.xclient.message_type = atom("XdndStatus");
        status.xclient.format = 32;
        status.xclient.data.l[0] = long(window_);
        // Bit 0: a drop here is taken; bit 1: keep sending positions.
        status.xclient.data.l[1] = incoming_.offersUris ? 3 : 2;
        status.xclient.data.l[4] = incoming_.offersUris ? long(atom("XdndActionCopy")) : 0;
        XSendEvent(d, Window(source), False, NoEventMask, &status);
        XFlush(d);
        return true;
    }
    if (type == atom("XdndLeave")) {
        if (source == incoming_.source)
            incoming_ = Incoming();
        return true;
    }
    if (type == atom("XdndDrop")) {
        if (source != incoming_.source)
            return true;
        // Without a file list there is nothing to fetch, so the source is told at once that the
        // drop failed.
        if (!incoming_.offersUris) {
            finishDrop(false);
            return true;
        }
        // The data comes later as a SelectionNotify event; the frame hears of the drop only then.
        // The source's time stamp goes along with the request.
        incoming_.awaitingData = true;
        XConvertSelection(d, atom("XdndSelection"), atom("text/uri-list"), atom("BRASTEL_DROP"), Window(window_),
                          Time(message.data.l[2]));
        XFlush(d);
        return true;
    }
    return false;
}

void X11Host::paintRects()
{
    Display* d = dpy(display_);
    DrawContext* context = frame_->getBackingContext();
    const int pw = context->pixelWidth();
    const int ph = context->pixelHeight();
    if (pw <= 0 || ph <= 0)
        return;
    const int screen = DefaultScreen(d);
    Visual* visual = DefaultVisual(d, screen);
    const int depth = DefaultDepth(d, screen);
    // The surface's pixels are handed over as 32 bits each without conversion, which suits only
    // these two depths.
    if (depth != 24 && depth != 32)
        return;
    // The image only wraps the surface's memory, so no pixels are copied here.
    XImage* image = XCreateImage(d, visual, unsigned(depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(context->pixelData()), unsigned(pw),
                                 unsigned(ph), 32, context->pixelStride());
    if (!image)
        return;
    GC gc = DefaultGC(d, screen);
    // The list is taken even when the whole surface goes out, so that those rectangles are not
    // sent again next time.
    const std::vector<Rect> painted = frame_->takePaintedRects();
    if (exposed_) {
        XPutImage(d, window_, gc, image, 0, 0, 0, 0, unsigned(pw), unsigned(ph));
        exposed_ = false;
    } else {
        for (const Rect& r : painted) {
            const int x = int(r.left), y = int(r.top);
            // The right and bottom edges are cut to the surface: at a width of 400, a rectangle
            // from 380 to 420 is copied 20 pixels wide. One wholly outside gets a size of zero or
            // less and is skipped.
            const int w = std::min(int(r.right), pw) - x, h = std::min(int(r.bottom), ph) - y;
            if (w > 0 && h > 0)
                XPutImage(d, window_, gc, image, x, y, x, y, unsigned(w), unsigned(h));
        }
    }
    image->data = nullptr;  // the pixels belong to the frame's surface
    XDestroyImage(image);
}

} // namespace kit
