// The part editor on screen: the built module, loaded by the project's test host through
// its entry point, opens its editor inside a window the test makes as a host does,
// under Xvfb. Part 0's tab and then each of its page tabs are clicked with xdotool; a
// screen grab (ImageMagick's import) shows each page, the same at chosen places as the
// window that an editor of this program draws after the same clicks.
#include "Editor.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "PartEditorInstalled.h"
#include "ProductEditorSupport.h"
#include "TestSupport.h"
#include "VexoPlugin.h"
#include "VstHost.h"

#include "../main/ModuleOnScreenSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "../XvfbTestSupport.h"

namespace modulepartonscreen {

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using xvfbtest::HostWindow;
using xvfbtest::rerunUnderXvfb;
using xvfbtest::underXvfb;

constexpr int kWidth = 1160;
constexpr int kHeight = 670;
constexpr int kX = ProductMasterPane::kStripOffsetX;

Window onlyChildOf(Display* d, Window w)
{
    Window root = 0, parent = 0, *list = nullptr;
    unsigned count = 0;
    Window child = 0;
    if (XQueryTree(d, w, &root, &parent, &list, &count)) {
        if (count == 1)
            child = list[0];
        if (list)
            XFree(list);
    }
    return child;
}

// Where a musician clicks: part 0's tab in the window's strip, page tab p of the part.
struct Place {
    int x, y;
};
const Place kPartTab = {kX + 245 + 5, 55};
Place pageTab(int p) { return {kX + 231 + 60 * p + 30, 117 + 10}; }

// Places over the part's pages where the patch browser beside them leaves them in
// sight: a grid over the right of the part area, and the page tabs.
std::vector<Place> probes()
{
    std::vector<Place> out;
    for (int y = 130; y < 600; y += 16)
        for (int x = 893; x < 1160; x += 16)
            out.push_back({x, y});
    for (int p = 0; p < 6; ++p)
        out.push_back({kX + 231 + 60 * p + 30, 117 + 10});
    return out;
}

std::vector<unsigned char> grab(Window child, const std::string& png)
{
    if (runCommand("import -window " + std::to_string(child) + " '" + png + "'") != 0)
        return {};
    return kittest::imageMagickRgba(png, kWidth, kHeight);
}

std::string pixel(const std::vector<unsigned char>& rgba, const Place& p)
{
    const std::size_t i = (std::size_t(p.y) * kWidth + std::size_t(p.x)) * 4;
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x", rgba[i], rgba[i + 1], rgba[i + 2]);
    return text;
}

TEST(ModulePartEditorOnScreen, EachPageTabOfPartZeroClickedWithXdotoolShowsItsPage)
{
    if (!underXvfb()) {
        ASSERT_TRUE(onscreen::installFactoryData());
        rerunUnderXvfb();
        return;
    }
    ASSERT_TRUE(brastel::test::haveTool("xdotool"));
    ASSERT_TRUE(brastel::test::haveTool("import"));
    ASSERT_TRUE(onscreen::installFactoryData());
    const std::string dir = makeTempDir("partscreen");

    HostWindow parentWindow(1300, 800);
    ASSERT_NE(parentWindow.display, nullptr);
    Display* d = parentWindow.display;
    VstHost host;
    ASSERT_TRUE(host.load(onscreen::modulePath().c_str())) << host.error();
    host.startPlaying(44100.0f, onscreen::Block::kFrames);
    onscreen::Block block;
    auto idle = [&](int rounds) {
        for (int i = 0; i < rounds; ++i) {
            host.processReplacing(nullptr, block.outputs, onscreen::Block::kFrames);
            host.dispatch(kPluginIdle);
            host.dispatch(kPluginEditorIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    ASSERT_EQ(host.dispatch(kPluginEditorOpen, 0, 0, reinterpret_cast<void*>(parentWindow.window)), 1);
    const Window child = onlyChildOf(d, parentWindow.window);
    ASSERT_NE(child, 0u);
    idle(20);

    // The same clicks in an editor of this program, drawn by its frame.
    PartEditorInstalled installed;
    producteditor::Session local;
    ASSERT_TRUE(local.open());
    auto click = [&](const Place& p) {
        const std::string w = std::to_string(child);
        EXPECT_EQ(runCommand("xdotool mousemove --window " + w + " " + std::to_string(p.x) + " " +
                             std::to_string(p.y) + " click 1"),
                  0);
        idle(20);
        local.driver->click(p.x, p.y);
        local.idle(2);
    };
    click(kPartTab);

    std::vector<std::string> shown;
    for (int p = 0; p < 6; ++p) {
        click(pageTab(p));
        const auto screen = grab(child, dir + "/page" + std::to_string(p) + ".png");
        ASSERT_EQ(screen.size(), std::size_t(kWidth) * kHeight * 4);
        ASSERT_TRUE(local.driver->renderToPng(dir + "/local" + std::to_string(p) + ".png"));
        const auto drawn = kittest::imageMagickRgba(dir + "/local" + std::to_string(p) + ".png", kWidth, kHeight);
        ASSERT_EQ(drawn.size(), screen.size());
        std::string seen;
        int differing = 0;
        for (const Place& place : probes()) {
            // The page itself, not its tab, tells the pages apart.
            if (place.y > 117 + 25)
                seen += pixel(screen, place) + " ";
            // Page 0 is the custom controls page, whose skin this program does not draw.
            if (p > 0 && pixel(screen, place) != pixel(drawn, place)) {
                ++differing;
                ADD_FAILURE() << "page tab " << p << " at " << place.x << "," << place.y << ": screen "
                              << pixel(screen, place) << ", drawn " << pixel(drawn, place);
            }
        }
        EXPECT_EQ(differing, 0) << "page tab " << p;
        shown.push_back(seen);
    }
    // Every tab showed a page of its own.
    for (int p = 0; p < 6; ++p)
        for (int q = p + 1; q < 6; ++q)
            EXPECT_NE(shown[size_t(p)], shown[size_t(q)]) << "tabs " << p << " and " << q;

    host.dispatch(kPluginEditorClose);
    host.unload();
}

} // namespace modulepartonscreen
