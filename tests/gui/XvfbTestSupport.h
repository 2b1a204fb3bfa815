#pragma once
// On-screen tests: a test runs itself again under xvfb-run, makes a top-level window the
// way a host makes one, and pumps the kit's X11 host until something happened.
#include "TestSupport.h"
#include "X11Host.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, ...) would break its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

namespace xvfbtest {

// True when this process is the run under xvfb-run.
inline bool underXvfb()
{
    return std::getenv("BRASTEL_UNDER_XVFB") != nullptr;
}

// Runs the current test again under xvfb-run with a screen of that size
// ("widthxheightxdepth") and expects it to pass; skipped without xvfb. Its panels are
// answered as in a process without a window (BRASTEL_PANELS_ON_STDERR) unless the test
// takes that away to answer them on screen itself.
inline void rerunUnderXvfb(const char* screen = "1280x1024x24")
{
    if (!brastel::test::haveTool("xvfb-run") || !brastel::test::haveTool("Xvfb"))
        GTEST_SKIP() << "xvfb is not installed";
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    std::string out;
    // Tests run side by side: each looks for a free display from a number of its own.
    const std::string first = std::to_string(100 + getpid() % 5000);
    const int rc = brastel::test::runCommand("BRASTEL_UNDER_XVFB=1 BRASTEL_PANELS_ON_STDERR=1 xvfb-run -a -n " + first + " -s '-screen 0 " +
                                                 screen + "' '" + brastel::test::ownExecutable() +
                                                 "' --gtest_filter=" + filter + " 2>&1",
                                             &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// A window's pixels as the X server shows them, RGBA bytes row by row (what
// `import -window` writes, read without starting two processes a picture); empty when
// the window is gone. Its size is returned through width and height.
inline std::vector<unsigned char> windowRgba(unsigned long window, int* width = nullptr, int* height = nullptr)
{
    std::vector<unsigned char> out;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return out;
    XWindowAttributes a{};
    XImage* image = nullptr;
    if (XGetWindowAttributes(display, Window(window), &a) && a.map_state == IsViewable)
        image = XGetImage(display, Window(window), 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (image) {
        out.resize(size_t(a.width) * size_t(a.height) * 4);
        unsigned char* o = out.data();
        // The server's usual picture, four bytes a pixel with blue first, is copied byte by
        // byte: a call per pixel, in this unoptimised and instrumented test code, cost
        // more than the pictures the waits grab. Other layouts go pixel by pixel.
        if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 &&
            image->green_mask == 0xff00 && image->blue_mask == 0xff) {
            for (int y = 0; y < a.height; ++y) {
                const unsigned char* d = reinterpret_cast<const unsigned char*>(image->data) +
                                         size_t(y) * size_t(image->bytes_per_line);
                for (int x = 0; x < a.width; ++x, d += 4, o += 4) {
                    o[0] = d[2];
                    o[1] = d[1];
                    o[2] = d[0];
                    o[3] = 255;
                }
            }
        } else {
            for (int y = 0; y < a.height; ++y)
                for (int x = 0; x < a.width; ++x, o += 4) {
                    const unsigned long pixel = XGetPixel(image, x, y);
                    o[0] = static_cast<unsigned char>((pixel & image->red_mask) >> 16);
                    o[1] = static_cast<unsigned char>((pixel & image->green_mask) >> 8);
                    o[2] = static_cast<unsigned char>(pixel & image->blue_mask);
                    o[3] = 255;
                }
        }
        XDestroyImage(image);
        if (width)
            *width = a.width;
        if (height)
            *height = a.height;
    }
    XCloseDisplay(display);
    return out;
}

// Pumps the host until the condition holds or `rounds` x 10 ms pass.
template <typename Condition>
bool pumpUntil(kit::X11Host& host, Condition done, int rounds = 300)
{
    for (int i = 0; i < rounds; ++i) {
        host.idle();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A click of the first button by xdotool at (x, y) of the window, as the X server
// hands a person's click over; false when xdotool failed.
inline bool xdoClick(unsigned long window, double x, double y)
{
    const std::string w = std::to_string(window);
    return brastel::test::runCommand("xdotool mousemove --window " + w + " " + std::to_string(int(x)) + " " +
                                     std::to_string(int(y)) + " click 1") == 0;
}

// A drag of the first button by xdotool along the points of the window: pressed at
// the first, moved through the others, let go at the last; false when xdotool failed.
inline bool xdoDrag(unsigned long window, const std::vector<std::pair<double, double>>& points)
{
    if (points.empty())
        return false;
    const std::string w = std::to_string(window);
    std::string command;
    for (size_t i = 0; i < points.size(); ++i) {
        command += " mousemove --window " + w + " " + std::to_string(int(points[i].first)) + " " +
                   std::to_string(int(points[i].second));
        if (i == 0)
            command += " mousedown 1";
    }
    return brastel::test::runCommand("xdotool" + command + " mouseup 1") == 0;
}

// The window a host hands to the editor: a mapped top-level window of its own connection.
struct HostWindow {
    HostWindow(unsigned width, unsigned height)
    {
        display = XOpenDisplay(nullptr);
        if (!display)
            return;
        const int screen = DefaultScreen(display);
        window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                     WhitePixel(display, screen), WhitePixel(display, screen));
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~HostWindow()
    {
        if (!display)
            return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    Display* display = nullptr;
    Window window = 0;
};

// Another program's file drag: a window of its own connection that offers an address
// list ("text/uri-list") by the XDND protocol and drops it on a target window.
struct DropSource {
    DropSource()
    {
        display = XOpenDisplay(nullptr);
        if (display)
            window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    }
    ~DropSource()
    {
        if (!display)
            return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    DropSource(const DropSource&) = delete;
    DropSource& operator=(const DropSource&) = delete;

    // Drops the list at (x, y) of `target`, running `pump` (the host's loop) while it
    // waits for each answer. Answers what the target said of the drop at its end
    // ("finished, taken", "finished, refused", "refused over the place", "no answer").
    template <typename Pump>
    std::string drop(Window target, int x, int y, const std::string& uriList, Pump pump)
    {
        if (!display)
            return "no display";
        const Atom selection = XInternAtom(display, "XdndSelection", False);
        const Atom uris = XInternAtom(display, "text/uri-list", False);
        const Atom copy = XInternAtom(display, "XdndActionCopy", False);
        XSetSelectionOwner(display, selection, window, CurrentTime);
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display, target, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        send(target, "XdndEnter", 5L << 24, long(uris), 0, 0);
        send(target, "XdndPosition", 0, (long(rootX) << 16) | long(rootY), long(CurrentTime), long(copy));
        XEvent status;
        if (!awaitMessage("XdndStatus", status, uriList, pump))
            return "no answer";
        if (!(status.xclient.data.l[1] & 1)) {
            send(target, "XdndLeave", 0, 0, 0, 0);
            return "refused over the place";
        }
        send(target, "XdndDrop", 0, long(CurrentTime), 0, 0);
        XEvent finished;
        if (!awaitMessage("XdndFinished", finished, uriList, pump))
            return "no answer";
        return (finished.xclient.data.l[1] & 1) ? "finished, taken" : "finished, refused";
    }

    Display* display = nullptr;
    Window window = 0;

private:
    void send(Window target, const char* type, long l1, long l2, long l3, long l4)
    {
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.display = display;
        message.xclient.window = target;
        message.xclient.message_type = XInternAtom(display, type, False);
        message.xclient.format = 32;
        message.xclient.data.l[0] = long(window);
        message.xclient.data.l[1] = l1;
        message.xclient.data.l[2] = l2;
        message.xclient.data.l[3] = l3;
        message.xclient.data.l[4] = l4;
        XSendEvent(display, target, False, NoEventMask, &message);
        XFlush(display);
    }
    // Waits for the target's message of that type, answering its requests for the
    // addresses meanwhile; false when none came in a minute.
    template <typename Pump>
    bool awaitMessage(const char* type, XEvent& out, const std::string& uriList, Pump pump)
    {
        const Atom wanted = XInternAtom(display, type, False);
        bool got = false;
        auto step = [&] {
            pump();
            while (!got && XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == SelectionRequest) {
                    const XSelectionRequestEvent& request = event.xselectionrequest;
                    XEvent reply{};
                    reply.xselection.type = SelectionNotify;
                    reply.xselection.display = display;
                    reply.xselection.requestor = request.requestor;
                    reply.xselection.selection = request.selection;
                    reply.xselection.target = request.target;
                    reply.xselection.time = request.time;
                    reply.xselection.property = request.property;
                    XChangeProperty(display, request.requestor, request.property, request.target, 8,
                                    PropModeReplace, reinterpret_cast<const unsigned char*>(uriList.data()),
                                    int(uriList.size()));
                    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
                    XFlush(display);
                } else if (event.type == ClientMessage && event.xclient.message_type == wanted) {
                    out = event;
                    got = true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
        return brastel::test::eventually([&] { return got; }, step, 60.0);
    }
};

} // namespace xvfbtest
