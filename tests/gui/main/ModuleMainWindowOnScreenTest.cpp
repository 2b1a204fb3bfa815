// The product's main window on screen: the module loaded by the test host through its
// entry point opens on a window the test makes, under Xvfb. It shows the information
// page at its first open; a click on the page strip's "Multi" state made with xdotool
// shows the multi page; a drag of the master volume to its left end silences the
// master, shows the engine's value text and silences a held note; a host state with
// another volume moves the slider at the next idle request.
#include "BitmapCache.h"
#include "DadudOzuduv.h"
#include "Editor.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "ProductMasterPane.h"
#include "MainPageSwitcher.h"
#include "StripSwitches.h"
#include "TextLabel.h"
#include "TestSupport.h"
#include "VexoPlugin.h"
#include "VstHost.h"

#include "ModuleOnScreenSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "XvfbTestSupport.h"

namespace mainscreen {

constexpr int kX = ProductMasterPane::kStripOffsetX;
constexpr int kStripLeft = kX + 245;
constexpr int kStripTop = 45;
constexpr int kW = 1160;
constexpr int kH = 670;

using onscreen::Block;
using onscreen::levelDb;

std::string hostState(VstHost& host)
{
    void* data = nullptr;
    const VstIntPtr size = host.dispatch(kPluginGetChunk, 0, 0, &data);
    return data && size > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : "";
}

std::string gainOf(const std::string& state)
{
    const size_t at = state.find(" gain=\"");
    return at == std::string::npos ? "" : state.substr(at + 7, 8);
}

AEffect* localEntry(VstHostCallback host)
{
    installMainWindowEditor();
    return startVexoPlugin(host);
}

std::vector<unsigned char> grab(Window child, const std::string& path)
{
    EXPECT_EQ(brastel::test::runCommand("import -window " + std::to_string(child) + " " + path), 0);
    return kittest::imageMagickRgba(path, kW, kH);
}

kit::Color colourAt(const std::vector<unsigned char>& image, int x, int y)
{
    const size_t i = (size_t(y) * kW + x) * 4;
    return kit::Color(image[i], image[i + 1], image[i + 2]);
}

// The pixels of a rectangle differ between two pictures (count of differing pixels).
int differences(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int left, int top,
                int width, int height, int bLeft = -1, int bTop = -1)
{
    if (bLeft < 0) {
        bLeft = left;
        bTop = top;
    }
    int n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = (size_t(top + y) * kW + left + x) * 4;
            const size_t j = (size_t(bTop + y) * kW + bLeft + x) * 4;
            if (std::memcmp(&a[i], &b[j], 3) != 0)
                ++n;
        }
    return n;
}

const kit::Color kLit(240, 180, 60);
const kit::Color kUnlit(58, 62, 70);
const kit::Color kEdge(24, 26, 30);

TEST(ModuleMainWindowOnScreen, OpensOnTheInformationPageFollowsTheStripAndItsMasterVolumeSilencesANote)
{
    // The factory data beside the module, in this process's data folder too.
    std::string said;
    ASSERT_TRUE(onscreen::installFactoryData(&said)) << said;
    if (!xvfbtest::underXvfb()) {
        xvfbtest::rerunUnderXvfb();
        return;
    }
    ASSERT_TRUE(brastel::test::haveTool("xdotool"));
    ASSERT_TRUE(brastel::test::haveTool("import"));
    const std::string dir = brastel::test::makeTempDir("mainscreen");

    xvfbtest::HostWindow parentWindow(1300, 800);
    ASSERT_NE(parentWindow.display, nullptr);
    VstHost host;
    ASSERT_TRUE(host.load(onscreen::modulePath().c_str())) << host.error();
    host.startPlaying(44100.0f, Block::kFrames);
    Block block;
    auto play = [&](int blocks, std::vector<float>* kept) {
        for (int i = 0; i < blocks; ++i) {
            host.processReplacing(nullptr, block.outputs, Block::kFrames);
            if (kept)
                kept->insert(kept->end(), block.channels[0], block.channels[0] + Block::kFrames);
            host.dispatch(kPluginIdle);
            host.dispatch(kPluginEditorIdle);
        }
    };
    // Idle requests alone, the editor's timer due at each.
    auto idleRequests = [&](int n) {
        for (int i = 0; i < n; ++i) {
            host.dispatch(kPluginEditorIdle);
            host.dispatch(kPluginIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(12));
        }
    };
    play(10, nullptr);
    ASSERT_EQ(host.dispatch(kPluginEditorOpen, 0, 0, reinterpret_cast<void*>(parentWindow.window)), 1);
    Window root = 0, parent = 0, *list = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(parentWindow.display, parentWindow.window, &root, &parent, &list, &count));
    ASSERT_EQ(count, 1u);
    const Window child = list[0];
    XFree(list);
    play(20, nullptr);
    const auto opened = grab(child, dir + "/opened.png");
    ASSERT_EQ(opened.size(), size_t(kW) * kH * 4);

    // A held note is heard.
    EXPECT_EQ(gainOf(hostState(host)), "3f400000");
    host.sendMidi(0x90, 69, 100);
    std::vector<float> before;
    play(20, nullptr);
    play(20, &before);
    const double loud = levelDb(dir + "/before.raw", before);
    EXPECT_GT(loud, -40.0);

    // A click on the strip's "Multi" state.
    const std::string w = std::to_string(child);
    ASSERT_EQ(brastel::test::runCommand("xdotool mousemove --window " + w + " " + std::to_string(kStripLeft + 297) +
                                        " 55 click 1"),
              0);
    idleRequests(20);
    const auto multi = grab(child, dir + "/multi.png");
    ASSERT_EQ(multi.size(), opened.size());

    // The same window drawn in this program: on the information page, as the first
    // editor of a process opens, and on page 0. The screen matches the first only,
    // where the information page's product line lies.
    ASSERT_GT(BitmapCache::getBitmap(ProductMasterPane::kBackgroundId)->getWidth(), 0);
    VstHost local;
    ASSERT_TRUE(local.start(localEntry));
    ASSERT_EQ(local.dispatch(kPluginEditorOpen, 0, 0, nullptr), 1);
    auto* editor = dynamic_cast<Editor*>(static_cast<AudioEffectX*>(local.effect()->object)->getEditor());
    ASSERT_NE(editor, nullptr);
    auto* window = dynamic_cast<ProductMasterPane*>(editor->mainWindow());
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->shownMainPage(), ProductMasterPane::kInformationPage);
    kit::FrameDriver driver(editor->frame());
    driver.idle();
    ASSERT_TRUE(driver.renderToPng(dir + "/page12.png"));
    const auto page12 = kittest::imageMagickRgba(dir + "/page12.png", kW, kH);
    window->showMainPage(0);
    driver.idle();
    ASSERT_TRUE(driver.renderToPng(dir + "/page0.png"));
    const auto page0 = kittest::imageMagickRgba(dir + "/page0.png", kW, kH);
    const kit::Rect line = window->productLine()->frameRect();
    const int lineLeft = int(line.left), lineTop = int(line.top), lineWidth = int(line.width()),
              lineHeight = int(line.height());
    EXPECT_EQ(differences(opened, page12, lineLeft, lineTop, lineWidth, lineHeight), 0);
    EXPECT_GT(differences(opened, page0, lineLeft, lineTop, lineWidth, lineHeight), lineWidth * lineHeight / 2);
    EXPECT_EQ(differences(opened, page12, kStripLeft, kStripTop, 398, 20), 0);
    window->showMainPage(ProductMasterPane::kMultiPage);
    driver.idle();
    ASSERT_TRUE(driver.renderToPng(dir + "/page8.png"));
    const auto page8 = kittest::imageMagickRgba(dir + "/page8.png", kW, kH);
    local.unload();

    // The strip opens on its first state.
    EXPECT_EQ(colourAt(opened, kStripLeft + 2, kStripTop + 2), kLit);
    EXPECT_EQ(colourAt(opened, kStripLeft + 266, kStripTop + 2), kUnlit);

    // The states' edges: 264 (8 x 33) and 330 (+ 67) frame the lit multi state.
    const struct {
        int dx;
        kit::Color colour;
    } edges[] = {{2, kUnlit},    {262, kUnlit}, {263, kEdge},  {264, kEdge},  {265, kLit},
                 {329, kLit},    {330, kEdge},  {331, kEdge},  {332, kUnlit}, {396, kUnlit}, {397, kEdge}};
    for (const auto& e : edges)
        EXPECT_EQ(colourAt(multi, kStripLeft + e.dx, kStripTop + 2), e.colour) << e.dx;
    // The multi page's own strip shows below the top strip; the product line is gone.
    EXPECT_EQ(differences(multi, page8, kX + 284, 80 + 64, 268, 20), 0);
    EXPECT_EQ(differences(multi, page8, lineLeft, lineTop, lineWidth, lineHeight), 0);
    EXPECT_EQ(differences(multi, page8, kStripLeft, kStripTop, 398, 20), 0);


    // The master volume's handle (its centre at X + 723 + 10 + 60, 27) dragged past
    // the left end of its track.
    ASSERT_EQ(brastel::test::runCommand("xdotool mousemove --window " + w + " 1062 27 mousedown 1 mousemove --window " +
                                        w + " 1000 27 mousemove --window " + w + " 900 27 mouseup 1"),
              0);
    // The X server hands the drag over in its own time: idle requests until the
    // volume the module holds has moved.
    brastel::test::eventually([&] { return gainOf(hostState(host)) == "00000000"; }, [&] { idleRequests(1); });
    std::vector<float> after;
    host.processReplacing(nullptr, block.outputs, Block::kFrames);
    const int delay = host.effect()->initialDelay;
    ASSERT_GE(delay, 0);
    ASSERT_LE(delay, Block::kFrames / 4);
    after.assign(block.channels[0] + delay, block.channels[0] + Block::kFrames);
    EXPECT_LT(levelDb(dir + "/after.raw", after), -120.0) << "before the drag " << loud << " dBFS";
    EXPECT_EQ(gainOf(hostState(host)), "00000000");

    // The value text on screen is the engine's for a volume of 0, as this program's
    // window draws it.
    VstHost second;
    ASSERT_TRUE(second.start(localEntry));
    ASSERT_EQ(second.dispatch(kPluginEditorOpen, 0, 0, nullptr), 1);
    editor = dynamic_cast<Editor*>(static_cast<AudioEffectX*>(second.effect()->object)->getEditor());
    ASSERT_NE(editor, nullptr);
    window = dynamic_cast<ProductMasterPane*>(editor->mainWindow());
    ASSERT_NE(window, nullptr);
    kit::FrameDriver secondDriver(editor->frame());
    char text[64] = {};
    DadudOzuduv* localMaster =
        static_cast<VexoPlugin*>(static_cast<AudioEffectX*>(second.effect()->object))->getEngine();
    localMaster->getParameterDisplay(ProductMasterPane::kMasterVolume, text, sizeof text, 0.0f);
    ASSERT_NE(text[0], '\0');
    window->showParameterReadout(ProductMasterPane::kMasterVolume, text, false, false);
    secondDriver.idle();
    ASSERT_TRUE(secondDriver.renderToPng(dir + "/readout.png"));
    const auto readout = kittest::imageMagickRgba(dir + "/readout.png", kW, kH);
    const kit::Rect label = window->readoutLabel()->frameRect();
    const int labelLeft = int(label.left), labelTop = int(label.top), labelWidth = int(label.width()),
              labelHeight = int(label.height());
    // The screen grabbed again (after more idle requests) until the module has painted
    // the handle at the track's start and the readout's text.
    auto grabShowing = [&](const std::string& path, auto shows) {
        std::vector<unsigned char> screen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (;;) {
            screen = grab(child, path);
            if (screen.size() == opened.size() && shows(screen))
                break;
            if (std::chrono::steady_clock::now() > deadline)
                break;
            idleRequests(5);
        }
        return screen;
    };
    const auto dragged = grabShowing(dir + "/dragged.png", [&](const std::vector<unsigned char>& screen) {
        return differences(screen, opened, 992, 20, 20, 14, 1052, 20) == 0 &&
               differences(screen, readout, labelLeft, labelTop, labelWidth, labelHeight) == 0;
    });
    EXPECT_EQ(differences(dragged, readout, labelLeft, labelTop, labelWidth, labelHeight), 0) << text;
    EXPECT_GT(differences(dragged, opened, labelLeft, labelTop, labelWidth, labelHeight), 10);
    // The handle now sits at the track's start.
    EXPECT_EQ(differences(dragged, opened, 992, 20, 20, 14, 1052, 20), 0);

    // A host state with the volume at 0.5: the handle moves at the idle requests after
    // it to 40 of its 80 units.
    std::string state = hostState(host);
    const size_t at = state.find(" gain=\"");
    ASSERT_NE(at, std::string::npos);
    state.replace(at + 7, 8, "3f000000");
    ASSERT_EQ(host.dispatch(kPluginSetChunk, 0, VstIntPtr(state.size()), &state[0]), 1);
    idleRequests(5);
    const auto restored = grabShowing(dir + "/restored.png", [&](const std::vector<unsigned char>& screen) {
        return differences(screen, opened, 1032, 20, 20, 14, 1052, 20) == 0;
    });
    EXPECT_EQ(gainOf(hostState(host)), "3f000000");
    EXPECT_EQ(differences(restored, opened, 1032, 20, 20, 14, 1052, 20), 0);
    EXPECT_GT(differences(restored, opened, 1052, 20, 20, 14), 0);

    second.unload();
    host.dispatch(kPluginEditorClose);
    host.unload();
}

} // namespace mainscreen
