// A file dragged out of the frame on screen: a press on a view starts the platform's
// file drag from the frame, and the X11 host offers the file to the window the button
// is released over by the XDND protocol. The drop target here is a window of the
// test's own connection that takes "text/uri-list" and reads the addresses, driven by
// xdotool under Xvfb.
#include "Frame.h"
#include "KitTestSupport.h"
#include "PlatformStandIn.h"
#include "TestSupport.h"
#include "X11Host.h"

#include <gtest/gtest.h>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "XvfbTestSupport.h"
#include <X11/Xatom.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace kit;
using kittest::KitScope;
using xvfbtest::HostWindow;
using xvfbtest::rerunUnderXvfb;
using xvfbtest::underXvfb;

namespace {

// Starts a drag of its file from the frame at each press, as the editor's views do.
class DragSource : public View {
public:
    DragSource(const Rect& r, Frame* frame, const char* path) : View(r), frame_(frame), path_(path) {}
    std::int32_t onMouseDown(Point&, std::int32_t) override
    {
        started = platformStartFileDrag(path_.c_str(), frame_, nullptr);
        ++presses;
        return kMouseHandled;
    }
    bool started = false;
    int presses = 0;

private:
    Frame* frame_;
    std::string path_;
};

// A drop target window speaking XDND version 5: it accepts what it is offered,
// converts the selection at the drop and says it is finished.
struct DropTarget {
    DropTarget(Display* d, int x, int y) : display(d)
    {
        const int screen = DefaultScreen(d);
        window = XCreateSimpleWindow(d, RootWindow(d, screen), x, y, 200, 200, 0, BlackPixel(d, screen),
                                     WhitePixel(d, screen));
        const Atom version = 5;
        XChangeProperty(d, window, XInternAtom(d, "XdndAware", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        XMapWindow(d, window);
        XSync(d, False);
    }
    ~DropTarget() { XDestroyWindow(display, window); }
    Atom atom(const char* name) { return XInternAtom(display, name, False); }

    void reply(Window source, const char* type, long l1, long l2)
    {
        XEvent e;
        std::memset(&e, 0, sizeof e);
        e.xclient.type = ClientMessage;
        e.xclient.window = source;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(window);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        XSendEvent(display, source, False, NoEventMask, &e);
        XFlush(display);
    }

    // Handles what has arrived.
    void pump()
    {
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == ClientMessage && e.xclient.window == window) {
                const Atom type = e.xclient.message_type;
                source = Window(e.xclient.data.l[0]);
                if (type == atom("XdndEnter")) {
                    ++enters;
                    offeredType = Atom(e.xclient.data.l[2]);
                    enterVersion = int(e.xclient.data.l[1] >> 24);
                } else if (type == atom("XdndPosition")) {
                    ++positions;
                    reply(source, "XdndStatus", 1, 0);
                } else if (type == atom("XdndDrop")) {
                    ++drops;
                    XConvertSelection(display, atom("XdndSelection"), atom("text/uri-list"), atom("DROPPED"),
                                      window, Time(e.xclient.data.l[2]));
                    XFlush(display);
                }
            } else if (e.type == SelectionNotify && e.xselection.requestor == window) {
                Atom type = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                if (e.xselection.property &&
                    XGetWindowProperty(display, window, e.xselection.property, 0, 65536, True, AnyPropertyType,
                                       &type, &format, &count, &after, &data) == Success &&
                    data) {
                    received.assign(reinterpret_cast<const char*>(data), count);
                    XFree(data);
                }
                reply(source, "XdndFinished", 1, long(atom("XdndActionCopy")));
                finished = true;
            }
        }
    }

    Display* display;
    Window window = 0;
    Window source = 0;
    int enters = 0;
    int positions = 0;
    int drops = 0;
    int enterVersion = -1;
    Atom offeredType = 0;
    std::string received;
    bool finished = false;
};

template <typename Condition>
bool pumpBoth(X11Host& host, DropTarget& target, Condition done)
{
    for (int i = 0; i < 300; ++i) {
        host.idle();
        target.pump();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

TEST(X11FileDrag, TheFileIsOfferedAsAUriListToTheWindowItIsDroppedOn)
{
    EXPECT_EQ(X11Host::uriListOf("/tmp/a b/Läufer%.mid"), "file:///tmp/a%20b/L%C3%A4ufer%25.mid\r\n");
    if (!underXvfb()) {
        rerunUnderXvfb();
        return;
    }
    ASSERT_TRUE(brastel::test::haveTool("xdotool"));
    KitScope scope(1.0f);
    HostWindow hostWindow(400, 300);
    ASSERT_NE(hostWindow.display, nullptr);
    Frame frame(Rect(0, 0, 300, 200), reinterpret_cast<void*>(hostWindow.window), nullptr);
    const char* path = "/tmp/Arp Pattern ♪.mid";
    auto* source = new DragSource(Rect(20, 20, 80, 60), &frame, path);
    frame.addView(source);
    // Without an open host no screen drag starts.
    Point where(30, 30);
    source->onMouseDown(where, kLButton);
    EXPECT_FALSE(source->started);
    source->presses = 0;

    X11Host host;
    ASSERT_TRUE(host.open(&frame, hostWindow.window));
    DropTarget target(hostWindow.display, 600, 100);
    xvfbtest::pumpUntil(host, [] { return false; }, 20);
    const std::string child = std::to_string(host.getWindow());

    // Press on the view, move over the target, release there.
    ASSERT_EQ(brastel::test::runCommand("xdotool mousemove --window " + child + " 40 40 mousedown 1"), 0);
    ASSERT_TRUE(pumpBoth(host, target, [&] { return source->presses == 1; }));
    EXPECT_TRUE(source->started);
    EXPECT_TRUE(host.isDraggingFile());
    ASSERT_EQ(brastel::test::runCommand("xdotool mousemove 650 150 sleep 0.05 mousemove 700 200"), 0);
    ASSERT_TRUE(pumpBoth(host, target, [&] { return target.positions >= 1; }));
    EXPECT_EQ(target.enters, 1);
    EXPECT_EQ(target.enterVersion, 5);
    EXPECT_EQ(target.offeredType, target.atom("text/uri-list"));
    ASSERT_EQ(brastel::test::runCommand("xdotool mouseup 1"), 0);
    ASSERT_TRUE(pumpBoth(host, target, [&] { return target.finished && !host.isDraggingFile(); }));
    EXPECT_EQ(target.drops, 1);
    EXPECT_EQ(target.received, X11Host::uriListOf(path));
    EXPECT_EQ(target.received, "file:///tmp/Arp%20Pattern%20%E2%99%AA.mid\r\n");

    // A release over no target ends the drag without a drop.
    ASSERT_EQ(brastel::test::runCommand("xdotool mousemove --window " + child + " 40 40 mousedown 1"), 0);
    ASSERT_TRUE(pumpBoth(host, target, [&] { return source->presses == 2; }));
    ASSERT_EQ(brastel::test::runCommand("xdotool mousemove 500 500 mouseup 1"), 0);
    ASSERT_TRUE(pumpBoth(host, target, [&] { return !host.isDraggingFile(); }));
    EXPECT_EQ(target.drops, 1);
    host.close();
    // Closed: no screen drag any more.
    source->onMouseDown(where, kLButton);
    EXPECT_FALSE(source->started);
}

// What a drop onto the window takes of the address list another program offers: the
// local files it names, decoded, in order; the rest is left out.
TEST(X11FileDrag, AnOfferedAddressListGivesTheLocalFilesItNames)
{
    struct Case {
        const char* list;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"file:///tmp/a%20b/L%C3%A4ufer%25.mid\r\n", {"/tmp/a b/Läufer%.mid"}},
        {"# a comment\r\nfile://localhost/x.wav\r\nfile:/y.aif\nfile:///z", {"/x.wav", "/y.aif", "/z"}},
        {"http://example.invalid/a.wav\r\nfile://elsewhere/b.wav\r\nfile:relative.wav\r\n", {}},
        {"file:///bad%2\r\nfile:///bad%zz\r\nfile:///nul%00\r\nfile:///good\r\n", {"/good"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const DragItems items = X11Host::dragItemsOfUriList(c.list);
        std::vector<std::string> paths;
        for (const DragItem& item : items) {
            EXPECT_EQ(item.kind, DragItem::File) << c.list;
            paths.push_back(item.data);
        }
        EXPECT_EQ(paths, c.paths) << c.list;
    }
    // A path goes there and back unchanged.
    const char* path = "/tmp/Arp Pattern ♪ #1?.mid";
    const DragItems back = X11Host::dragItemsOfUriList(X11Host::uriListOf(path));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].data, path);
}
