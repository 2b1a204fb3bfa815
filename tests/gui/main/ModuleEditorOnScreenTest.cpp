// The product's editor on screen: the module loaded by a host through its entry
// point opens its window inside a window the test makes as a host does, under
// Xvfb. The screen is compared with the window's own picture, and a drag of the
// master volume made with xdotool is heard in the module's output.
#include "BitmapCache.h"
#include "Editor.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "TestSupport.h"
#include "VexoPlugin.h"
#include "VstHost.h"

#include "ModuleOnScreenSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "XvfbTestSupport.h"

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using xvfbtest::HostWindow;
using xvfbtest::rerunUnderXvfb;
using xvfbtest::underXvfb;

namespace {

using onscreen::Block;
using onscreen::installFactoryData;
using onscreen::levelDb;

// The child windows of a window.
std::vector<Window> childrenOf(Display* d, Window w)
{
    Window root = 0, parent = 0, *list = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (XQueryTree(d, w, &root, &parent, &list, &count)) {
        out.assign(list, list + count);
        if (list)
            XFree(list);
    }
    return out;
}

// The master's gain as the plug-in's state stores it (eight hex digits).
std::string storedGain(VstHost& host)
{
    void* data = nullptr;
    const VstIntPtr size = host.dispatch(kPluginGetChunk, 0, 0, &data);
    if (!data || size <= 0)
        return "";
    const std::string state(static_cast<const char*>(data), static_cast<size_t>(size));
    const size_t at = state.find(" gain=\"");
    return at == std::string::npos ? "" : state.substr(at + 7, 8);
}

AEffect* productEntry(VstHostCallback host)
{
    installMainWindowEditor();
    return startVexoPlugin(host);
}

} // namespace

TEST(ModuleEditorOnScreen, OpensAsAChildWindowShowsItsPictureAndItsMasterVolumeSilencesANote)
{
    if (!underXvfb()) {
        ASSERT_TRUE(installFactoryData());
        rerunUnderXvfb();
        return;
    }
    ASSERT_TRUE(brastel::test::haveTool("xdotool"));
    ASSERT_TRUE(brastel::test::haveTool("import"));
    ASSERT_TRUE(installFactoryData());
    const std::string dir = makeTempDir("screen");

    HostWindow parentWindow(1300, 800);
    ASSERT_NE(parentWindow.display, nullptr);
    Display* d = parentWindow.display;

    VstHost host;
    ASSERT_TRUE(host.load(onscreen::modulePath().c_str())) << host.error();
    EXPECT_TRUE(host.effect()->flags & kVstFlagHasEditor);
    VstEditorRect* rect = nullptr;
    ASSERT_EQ(host.dispatch(kPluginEditorGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 1160);
    EXPECT_EQ(rect->bottom - rect->top, 670);

    host.startPlaying(44100.0f, Block::kFrames);
    Block block;
    auto playAndIdle = [&](int blocks, std::vector<float>* kept) {
        for (int i = 0; i < blocks; ++i) {
            host.processReplacing(nullptr, block.outputs, Block::kFrames);
            if (kept)
                kept->insert(kept->end(), block.channels[0], block.channels[0] + Block::kFrames);
            host.dispatch(kPluginIdle);
            host.dispatch(kPluginEditorIdle);
        }
    };
    playAndIdle(10, nullptr);

    ASSERT_EQ(host.dispatch(kPluginEditorOpen, 0, 0, reinterpret_cast<void*>(parentWindow.window)), 1);
    const std::vector<Window> children = childrenOf(d, parentWindow.window);
    ASSERT_EQ(children.size(), 1u);
    const Window child = children[0];
    playAndIdle(20, nullptr);  // map and paint
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(d, child, &attributes));
    EXPECT_EQ(attributes.width, 1160);
    EXPECT_EQ(attributes.height, 670);
    EXPECT_EQ(attributes.map_state, IsViewable);

    // The same window drawn by the frame of an editor in this program, from the
    // bitmaps the module's bundle carries (the program's environment points there).
    ASSERT_GT(BitmapCache::getBitmap(46000)->getWidth(), 0);
    VstHost local;
    ASSERT_TRUE(local.start(productEntry));
    ASSERT_EQ(local.dispatch(kPluginEditorOpen, 0, 0, nullptr), 1);
    auto* editor = dynamic_cast<Editor*>(static_cast<AudioEffectX*>(local.effect()->object)->getEditor());
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->frame(), nullptr);
    kit::FrameDriver driver(editor->frame());
    driver.idle();
    ASSERT_TRUE(driver.renderToPng(dir + "/frame.png"));
    ASSERT_EQ(runCommand("import -window " + std::to_string(child) + " " + dir + "/grab.png"), 0);
    const auto onScreen = kittest::imageMagickRgba(dir + "/grab.png", 1160, 670);
    const auto drawn = kittest::imageMagickRgba(dir + "/frame.png", 1160, 670);
    ASSERT_EQ(onScreen.size(), 1160u * 670 * 4);
    ASSERT_EQ(drawn.size(), onScreen.size());
    // Corners and border of the background, its inside, the slider's track and its
    // handle at the unity-gain position (value 0.75: 60 of 80 units along).
    const int points[][2] = {{0, 0},   {1, 1},    {5, 300},   {580, 335}, {1159, 669}, {1100, 600},
                             {995, 27}, {1040, 27}, {1062, 27}, {1060, 21}, {1090, 33}};
    for (const auto& p : points) {
        const std::size_t i = (std::size_t(p[1]) * 1160 + p[0]) * 4;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(onScreen[i + k], drawn[i + k]) << p[0] << "," << p[1] << " channel " << k;
    }
    local.unload();

    EXPECT_EQ(storedGain(host), "3f400000");
    // A held note is heard.
    host.sendMidi(0x90, 69, 100);
    std::vector<float> before;
    playAndIdle(20, nullptr);
    playAndIdle(20, &before);
    const double loud = levelDb(dir + "/before.raw", before);
    EXPECT_GT(loud, -40.0);

    // The handle dragged far past the left end of the master volume's track.
    ASSERT_EQ(runCommand("xdotool mousemove --window " + std::to_string(child) +
                         " 1062 27 mousedown 1 mousemove --window " + std::to_string(child) +
                         " 1000 27 mousemove --window " + std::to_string(child) +
                         " 900 27 mouseup 1"),
              0);
    // Idle requests alone take the drag in (the X server hands it over in its own time:
    // they go on until the module's volume moved); the next block the host asks for is
    // silent after the frames the module announced as its delay, which it rendered before.
    auto idleRequests = [&](int n) {
        for (int i = 0; i < n; ++i) {
            host.dispatch(kPluginEditorIdle);
            host.dispatch(kPluginIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    brastel::test::eventually([&] { return storedGain(host) == "00000000"; }, [&] { idleRequests(1); });
    std::vector<float> after;
    host.processReplacing(nullptr, block.outputs, Block::kFrames);
    const int delay = host.effect()->initialDelay;
    ASSERT_GE(delay, 0);
    ASSERT_LE(delay, Block::kFrames / 4);
    after.assign(block.channels[0] + delay, block.channels[0] + Block::kFrames);
    const double quiet = levelDb(dir + "/after.raw", after);
    EXPECT_LT(quiet, -120.0) << "before the drag " << loud << " dBFS";
    EXPECT_EQ(storedGain(host), "00000000");
    // The handle left its place for the start of the track (its picture, 10 units in),
    // grabbed again until the module has painted it there.
    const std::size_t oldHandle = (std::size_t(27) * 1160 + 1062) * 4;
    const std::size_t newHandle = (std::size_t(27) * 1160 + 1002) * 4;
    std::vector<unsigned char> moved;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        ASSERT_EQ(runCommand("import -window " + std::to_string(child) + " " + dir + "/dragged.png"), 0);
        moved = kittest::imageMagickRgba(dir + "/dragged.png", 1160, 670);
        if (moved.size() == onScreen.size() && std::memcmp(&moved[newHandle], &onScreen[oldHandle], 4) == 0)
            break;
        if (std::chrono::steady_clock::now() > deadline)
            break;
        idleRequests(5);
    }
    ASSERT_EQ(moved.size(), onScreen.size());
    EXPECT_NE(std::memcmp(&moved[oldHandle], &onScreen[oldHandle], 4), 0);
    EXPECT_EQ(std::memcmp(&moved[newHandle], &onScreen[oldHandle], 4), 0);

    host.dispatch(kPluginEditorClose);
    XSync(d, False);
    EXPECT_TRUE(childrenOf(d, parentWindow.window).empty());
    host.unload();
}
