// The frame on screen: a child window of a parent window made the way a host makes
// one, driven by xdotool under Xvfb and compared with the frame's own picture.
// The test runs itself again under xvfb-run, so it needs no display of its own.
#include "DrawContext.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "ModalResponder.h"
#include "OptionMenu.h"
#include "TestSupport.h"
#include "X11Host.h"

#include <gtest/gtest.h>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "XvfbTestSupport.h"

using namespace kit;
using kittest::KitScope;
using xvfbtest::HostWindow;
using xvfbtest::pumpUntil;
using xvfbtest::rerunUnderXvfb;
using xvfbtest::underXvfb;

namespace {

class PaintedRecorder : public kittest::RecordingView {
public:
    PaintedRecorder(const Rect& r, const Color& c) : RecordingView(r), color(c) {}
    void draw(DrawContext* context) override
    {
        context->setFillColor(color);
        context->drawRect(size_, DrawStyle::Filled);
        setDirty(false);
    }
    std::int32_t onMouseDown(Point& where, std::int32_t buttons) override
    {
        color = Color(255, 255, 0);
        setDirty();
        return RecordingView::onMouseDown(where, buttons);
    }
    Color color;
};

std::string hexWindow(unsigned long w)
{
    return std::to_string(w);
}

} // namespace

TEST(X11Host, ChildWindowTakesClicksAndWheelAndShowsTheFramePicture)
{
    if (!underXvfb()) {
        rerunUnderXvfb();
        return;
    }
    ASSERT_TRUE(brastel::test::haveTool("xdotool"));
    ASSERT_TRUE(brastel::test::haveTool("import"));
    KitScope scope(2.0f);

    HostWindow hostWindow(800, 600);
    ASSERT_NE(hostWindow.display, nullptr);
    Display* d = hostWindow.display;
    const Window parent = hostWindow.window;

    Frame frame(Rect(0, 0, 300, 200), reinterpret_cast<void*>(parent), nullptr);
    frame.setBackColor(Color(20, 40, 60));
    auto* target = new PaintedRecorder(Rect(100, 50, 101, 51), Color(250, 0, 0));
    auto* wheelTarget = new PaintedRecorder(Rect(200, 100, 260, 160), Color(0, 200, 0));
    auto* block = new kittest::FillView(Rect(10, 120, 70, 180), Color(0, 0, 230));
    frame.addView(target);
    frame.addView(wheelTarget);
    frame.addView(block);

    // The host's own handler of X errors, set before the editor opens.
    static int hostErrors = 0;
    hostErrors = 0;
    XSetErrorHandler([](Display*, XErrorEvent*) {
        ++hostErrors;
        return 0;
    });

    X11Host host;
    // A parent that is no window: refused, and the error stays on our connection.
    X11Host stray;
    EXPECT_FALSE(stray.open(&frame, 0x3fffff1));
    EXPECT_EQ(hostErrors, 0);
    ASSERT_TRUE(host.open(&frame, parent));
    const unsigned long child = host.getWindow();
    // Errors on the host's connection still reach the host's handler.
    XWindowAttributes none;
    EXPECT_FALSE(XGetWindowAttributes(d, 0x3fffff2, &none));
    EXPECT_EQ(hostErrors, 1);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(d, child, &attributes));
    EXPECT_EQ(attributes.width, 600);
    EXPECT_EQ(attributes.height, 400);
    pumpUntil(host, [] { return false; }, 20);  // let the window map and be painted

    // A click at window (201, 101) reaches the view under frame point (100, 50).
    ASSERT_EQ(brastel::test::runCommand("xdotool mousemove --window " + hexWindow(child) +
                                        " 201 101 click 1"),
              0);
    auto clicks = [&] {
        std::vector<std::string> out;
        for (const std::string& e : target->events)
            if (e.rfind("moved", 0) != 0)
                out.push_back(e);
        return out;
    };
    ASSERT_TRUE(pumpUntil(host, [&] { return clicks().size() >= 2; }));
    EXPECT_EQ(clicks(), (std::vector<std::string>{"down 100,50 2", "up 100,50 2"}));
    // Scrolling up and down over another view.
    ASSERT_EQ(brastel::test::runCommand("xdotool mousemove --window " + hexWindow(child) +
                                        " 450 250 click 4 click 5"),
              0);
    ASSERT_TRUE(pumpUntil(host, [&] {
        int wheels = 0;
        for (const std::string& e : wheelTarget->events)
            wheels += e.rfind("wheel", 0) == 0;
        return wheels >= 2;
    }));
    std::vector<std::string> wheels;
    for (const std::string& e : wheelTarget->events)
        if (e.rfind("wheel", 0) == 0)
            wheels.push_back(e);
    EXPECT_EQ(wheels, (std::vector<std::string>{"wheel 225,125 1 0", "wheel 225,125 -1 0"}));
    pumpUntil(host, [] { return false; }, 20);

    // The screen shows what the frame draws.
    const std::string dir = brastel::test::makeTempDir("x11");
    ASSERT_EQ(brastel::test::runCommand("import -window " + hexWindow(child) + " " + dir + "/grab.png"), 0);
    FrameDriver driver(&frame);
    ASSERT_TRUE(driver.renderToPng(dir + "/frame.png"));
    const auto onScreen = kittest::imageMagickRgba(dir + "/grab.png", 600, 400);
    const auto drawn = kittest::imageMagickRgba(dir + "/frame.png", 600, 400);
    ASSERT_EQ(onScreen.size(), 600u * 400 * 4);
    ASSERT_EQ(drawn.size(), onScreen.size());
    const int points[][2] = {{5, 5}, {200, 100}, {201, 101}, {202, 102}, {450, 250}, {40, 300}, {139, 359},
                             {140, 360}, {599, 399}};
    for (const auto& p : points) {
        const std::size_t i = (std::size_t(p[1]) * 600 + p[0]) * 4;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(onScreen[i + k], drawn[i + k]) << p[0] << "," << p[1] << " channel " << k;
    }
    EXPECT_EQ(kittest::imageMagickPixel(dir + "/grab.png", 200, 100), "255,255,0,255");
    EXPECT_EQ(kittest::imageMagickPixel(dir + "/grab.png", 40, 300), "0,0,230,255");

    host.close();
}

// A menu opened on screen and chosen with two clicks of xdotool.
TEST(X11Host, OpenMenuIsChosenWithClicks)
{
    if (!underXvfb()) {
        rerunUnderXvfb();
        return;
    }
    ASSERT_TRUE(brastel::test::haveTool("xdotool"));
    KitScope scope(2.0f);
    HostWindow hostWindow(700, 500);
    ASSERT_NE(hostWindow.display, nullptr);
    const Window parent = hostWindow.window;

    struct Recorder : ControlListener {
        void valueChanged(DrawContext*, Control* c) override { values.push_back(c->getValue()); }
        std::vector<float> values;
    } rec;
    // The default responder: a menu of a frame on screen opens its list there.
    Frame frame(Rect(0, 0, 300, 200), reinterpret_cast<void*>(parent), nullptr);
    frame.setBackColor(Color(20, 40, 60));
    auto* menu = new OptionMenu(Rect(20, 20, 130, 35), &rec, 11);
    menu->setBackColor(Color(200, 200, 200));
    menu->setFontColor(kBlack);
    menu->addEntry("One");
    menu->addEntry("Two");
    menu->addEntry("Three");
    frame.addView(menu);
    X11Host host;
    ASSERT_TRUE(host.open(&frame, parent));
    const std::string child = std::to_string(host.getWindow());
    pumpUntil(host, [] { return false; }, 20);
    // Open the menu (window units are frame units times 2).
    ASSERT_EQ(brastel::test::runCommand("xdotool mousemove --window " + child + " 60 50 click 1"), 0);
    auto listOpen = [&] { return frame.getModalView() != nullptr; };
    ASSERT_TRUE(pumpUntil(host, listOpen));
    EXPECT_NE(frame.dumpTree().find("MenuList"), std::string::npos);
    pumpUntil(host, [] { return false; }, 10);
    // The list is on screen under the menu: its first row is light, not the frame's colour.
    const std::string dir = brastel::test::makeTempDir("x11menu");
    ASSERT_EQ(brastel::test::runCommand("import -window " + child + " " + dir + "/open.png"), 0);
    EXPECT_EQ(kittest::imageMagickPixel(dir + "/open.png", 250, 2 * (35 + 9)), "245,245,245,255");
    // "Three" is the third row of 18 units below the menu's bottom at 35.
    ASSERT_EQ(brastel::test::runCommand("xdotool mousemove --window " + child + " 60 " +
                                        std::to_string(2 * (35 + 2 * 18 + 9)) + " click 1"),
              0);
    ASSERT_TRUE(pumpUntil(host, [&] { return !rec.values.empty(); }));
    EXPECT_EQ(rec.values, (std::vector<float>{2.0f}));
    EXPECT_EQ(menu->displayText(), "Three");
    EXPECT_FALSE(listOpen());
    host.close();
    EXPECT_FALSE(frame.isOnScreen());
}

TEST(X11Host, NoDisplayOrNoParentRefusesToOpen)
{
    KitScope scope;
    Frame frame(Rect(0, 0, 10, 10), nullptr, nullptr);
    X11Host host;
    EXPECT_FALSE(host.open(&frame, 0, ":97"));
    EXPECT_FALSE(host.open(&frame, 1234, "definitely-no-such-display:0"));
    EXPECT_FALSE(host.isOpen());
    EXPECT_EQ(host.idle(), 0);
}

TEST(X11Host, ButtonAndModifierStatesMapToTheKitBits)
{
    // State bits: shift 1, control 4, mod1 8, mod4 64, button1 256, button3 1024.
    EXPECT_EQ(X11Host::buttonsFromState(0, 1), kLButton);
    EXPECT_EQ(X11Host::buttonsFromState(1u | 256u, 0), kLButton | kShift);
    EXPECT_EQ(X11Host::buttonsFromState(4u, 1), kLButton | kCommand);
    EXPECT_EQ(X11Host::buttonsFromState(8u, 3), kRButton | kAlt);
    EXPECT_EQ(X11Host::buttonsFromState(64u | 1024u, 0), kRButton | kControl);
    // A control-click (super with the left button) is a right click with control.
    EXPECT_EQ(X11Host::buttonsFromState(64u, 1), kRButton | kControl);
    EXPECT_EQ(X11Host::buttonsFromState(64u | 256u, 0), kRButton | kControl);
    EXPECT_EQ(X11Host::buttonsFromState(64u | 1u, 0), kShift | kControl);
}
