// The main window's pictures as the X server shows them: the module loaded by the
// test host through its entry point opens its editor on a window the test makes under
// Xvfb, pages are reached by clicks made with xdotool and the window's pixels are read
// from the X server. The page strip and the multi strip show their states' names
// (pictures differ where the names differ and only there); the top strip's master
// meters move while a chord plays and part 1's activity light shows as its notes come
// in, and both rest after it.
#include "KitTestSupport.h"
#include "ProductMasterPane.h"
#include "TestSupport.h"
#include "VstHost.h"

#include "ModuleOnScreenSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "XvfbTestSupport.h"

namespace mainpixels {

constexpr int kW = 1160;
constexpr int kH = 670;
constexpr int kStripLeft = ProductMasterPane::kStripOffsetX + 245;
constexpr int kStripTop = 45;
constexpr int kMultiLeft = ProductMasterPane::kStripOffsetX + 284;
constexpr int kMultiTop = 80 + 64;

using Image = std::vector<unsigned char>;

struct Box {
    int left, top, width, height;
};

// The pixels of a box that differ between two pictures (boxes at the same place,
// or the second box given).
int differences(const Image& a, const Image& b, const Box& box, int bLeft = -1, int bTop = -1)
{
    if (bLeft < 0) {
        bLeft = box.left;
        bTop = box.top;
    }
    int n = 0;
    for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x) {
            const size_t i = (size_t(box.top + y) * kW + box.left + x) * 4;
            const size_t j = (size_t(bTop + y) * kW + bLeft + x) * 4;
            if (std::memcmp(&a[i], &b[j], 3) != 0)
                ++n;
        }
    return n;
}

// The strips' frame colour at a pixel.
bool isEdge(const Image& image, int x, int y)
{
    const size_t i = (size_t(y) * kW + x) * 4;
    return image[i] == 24 && image[i + 1] == 26 && image[i + 2] == 30;
}

// A state's inside, where its name is drawn (the frame and one ring of fill left out).
Box nameBox(int left, int top, int width, int height) { return {left + 2, top + 2, width - 4, height - 4}; }

class Screen {
public:
    bool open()
    {
        window_.reset(new xvfbtest::HostWindow(1300, 800));
        if (!window_->display)
            return false;
        if (!host.load(onscreen::modulePath().c_str())) {
            ADD_FAILURE() << host.error();
            return false;
        }
        host.startPlaying(44100.0f, onscreen::Block::kFrames);
        play(10);
        if (host.dispatch(kPluginEditorOpen, 0, 0, reinterpret_cast<void*>(window_->window)) != 1)
            return false;
        Window root = 0, parent = 0, *list = nullptr;
        unsigned count = 0;
        if (!XQueryTree(window_->display, window_->window, &root, &parent, &list, &count) || count != 1)
            return false;
        child_ = list[0];
        XFree(list);
        return true;
    }
    ~Screen()
    {
        if (child_)
            host.dispatch(kPluginEditorClose);
        host.unload();
    }

    // Blocks of audio with the host's idle calls beside each.
    void play(int blocks)
    {
        for (int i = 0; i < blocks; ++i) {
            host.processReplacing(nullptr, block_.outputs, onscreen::Block::kFrames);
            host.dispatch(kPluginIdle);
            host.dispatch(kPluginEditorIdle);
        }
    }

    Image grab()
    {
        int w = 0, h = 0;
        Image shown = xvfbtest::windowRgba(child_, &w, &h);
        EXPECT_TRUE(w == kW && h == kH) << w << "x" << h;
        return w == kW && h == kH ? shown : Image();
    }

    void click(int x, int y)
    {
        ASSERT_EQ(brastel::test::runCommand("xdotool mousemove --window " + std::to_string(child_) + " " +
                                            std::to_string(x) + " " + std::to_string(y) + " click 1"),
                  0);
    }

    // Plays and idles until the screen meets the condition; the last picture taken.
    Image until(const std::function<bool(const Image&)>& done)
    {
        Image shot;
        // As long as a loaded machine may take: a grab is quick, so a count of rounds
        // would give a busy server less time than it needs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            for (int i = 0; i < 3; ++i) {
                play(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(12));
            }
            shot = grab();
            if (shot.size() == size_t(kW) * kH * 4 && done(shot))
                return shot;
        }
        ADD_FAILURE() << "the screen never showed what was waited for";
        return shot;
    }

    VstHost host;

private:
    std::unique_ptr<xvfbtest::HostWindow> window_;
    Window child_ = 0;
    onscreen::Block block_;
    std::string dir_ = brastel::test::makeTempDir("mainpixels");
};

TEST(ModuleMainWindowPixels, TheStripsPicturesDifferWhereTheirStatesNamesDifferAndOnlyThere)
{
    std::string said;
    ASSERT_TRUE(onscreen::installFactoryData(&said)) << said;
    if (!xvfbtest::underXvfb()) {
        xvfbtest::rerunUnderXvfb();
        return;
    }
    ASSERT_TRUE(brastel::test::haveTool("xdotool"));
    Screen s;
    ASSERT_TRUE(s.open());
    const Box strip{kStripLeft, kStripTop, 398, 20};
    const Box multiStrip{kMultiLeft, kMultiTop, 268, 20};

    // The Multi page, then the System page, each by a click on its state.
    s.click(kStripLeft + 264 + 33, kStripTop + 10);
    // Shown once the multi strip's left frame stands where the information page was.
    const Image multi = s.until([&](const Image& shot) { return isEdge(shot, kMultiLeft, kMultiTop + 10); });
    s.click(kStripLeft + 331 + 33, kStripTop + 10);
    const Image system = s.until([&](const Image& shot) { return differences(shot, multi, strip) > 0; });

    // Between the two pictures the strip changes in the Multi and System states only.
    EXPECT_EQ(differences(multi, system, {kStripLeft, kStripTop, 264, 20}), 0);
    EXPECT_GT(differences(multi, system, nameBox(kStripLeft + 264, kStripTop, 67, 20)), 100);
    EXPECT_GT(differences(multi, system, nameBox(kStripLeft + 331, kStripTop, 67, 20)), 100);

    // Unlit states of one width whose names differ differ in their name boxes, while
    // the frames and fills around them match.
    const struct {
        const char* what;
        Box a;
        int bLeft;
    } named[] = {
        {"3 and 4", nameBox(kStripLeft + 66, kStripTop, 33, 20), kStripLeft + 99 + 2},
        {"1 and 8", nameBox(kStripLeft, kStripTop, 33, 20), kStripLeft + 231 + 2},
        {"Live and Stack", nameBox(kMultiLeft + 134, kMultiTop, 67, 20), kMultiLeft + 201 + 2},
        {"Effects and Live", nameBox(kMultiLeft + 67, kMultiTop, 67, 20), kMultiLeft + 134 + 2},
    };
    for (const auto& n : named) {
        EXPECT_GT(differences(multi, multi, n.a, n.bLeft, n.a.top), 10) << n.what;
        // Outside the name boxes two unlit states of one width are the same picture.
        const Box top{n.a.left - 2, n.a.top - 2, n.a.width + 4, 2};
        EXPECT_EQ(differences(multi, multi, top, n.bLeft - 2, n.a.top - 2), 0) << n.what;
    }
    // The System page's picture: its state lit with its name, the Multi state unlit.
    EXPECT_GT(differences(system, multi, nameBox(kStripLeft + 331, kStripTop, 67, 20)), 100);

    // The multi strip: Effects chosen by a click; Mixer and Effects change, Live and Stack stay.
    s.click(kStripLeft + 264 + 33, kStripTop + 10);
    const Image back = s.until([&](const Image& shot) { return differences(shot, multi, strip) == 0; });
    s.click(kMultiLeft + 67 + 33, kMultiTop + 10);
    const Image effects = s.until([&](const Image& shot) { return differences(shot, back, multiStrip) > 0; });
    EXPECT_GT(differences(back, effects, nameBox(kMultiLeft, kMultiTop, 67, 20)), 100);
    EXPECT_GT(differences(back, effects, nameBox(kMultiLeft + 67, kMultiTop, 67, 20)), 100);
    EXPECT_EQ(differences(back, effects, {kMultiLeft + 134, kMultiTop, 134, 20}), 0);
}

TEST(ModuleMainWindowPixels, TheMasterMetersAndThePartsActivityLightMoveWhileAChordPlaysAndRestAfter)
{
    std::string said;
    ASSERT_TRUE(onscreen::installFactoryData(&said)) << said;
    if (!xvfbtest::underXvfb()) {
        xvfbtest::rerunUnderXvfb();
        return;
    }
    Screen s;
    ASSERT_TRUE(s.open());
    // The master volume with its meters (X + 723, 20 and below it) and part 1's light
    // over the page strip (X + 248, 48, 10 x 10).
    const Box meters{ProductMasterPane::kStripOffsetX + 700, 18, 160, 40};
    const Box light{ProductMasterPane::kStripOffsetX + 248, 48, 10, 10};
    s.play(20);
    const Image quiet = s.until([](const Image&) { return true; });

    // The light shows at the tick after MIDI came in, until the next tick.
    for (int note : {60, 64, 67})
        s.host.sendMidi(0x90, note, 110);
    s.play(1);
    const Image lit = s.grab();
    EXPECT_GT(differences(lit, quiet, light), 0);
    // The meters move while the chord sounds.
    const Image playing = s.until([&](const Image& shot) { return differences(shot, quiet, meters) > 0; });
    EXPECT_GT(differences(playing, quiet, meters), 0);

    for (int note : {60, 64, 67})
        s.host.sendMidi(0x80, note, 0);
    // Both rest once the release has run out.
    const Image rested = s.until([&](const Image& shot) {
        return differences(shot, quiet, meters) == 0 && differences(shot, quiet, light) == 0;
    });
    EXPECT_EQ(differences(rested, quiet, meters), 0);
    EXPECT_EQ(differences(rested, quiet, light), 0);
}

} // namespace mainpixels

namespace mainpixels {

// The multi browser's column stands at the window's left edge beside the Multi and
// System pages and nowhere else: the top strip right of it (the width switch with its
// "Wide" caption, the command menu, the Live Mode picture) shows the same pixels
// there as on the information page, which has no column.
TEST(ModuleMainWindowPixels, TheMultiBrowsersColumnLeavesTheTopStripAsTheInformationPageShowsIt)
{
    std::string said;
    ASSERT_TRUE(onscreen::installFactoryData(&said)) << said;
    if (!xvfbtest::underXvfb()) {
        xvfbtest::rerunUnderXvfb();
        return;
    }
    ASSERT_TRUE(brastel::test::haveTool("xdotool"));
    Screen s;
    ASSERT_TRUE(s.open());
    constexpr int x = ProductMasterPane::kStripOffsetX;
    // Below the value readout's line, from the strip's left edge to the page strip.
    const Box topStrip{x, 20, kStripLeft - x - 4, 58};
    const Box wide{x, 43, 28, 12};
    const Box column{0, 40, x - 2, 600};
    const Image information = s.until([&](const Image& shot) { return isEdge(shot, kStripLeft, kStripTop + 10); });
    // The caption is drawn: its box is not the strip's plain fill beside it.
    EXPECT_GT(differences(information, information, wide, x + 60, 60), 10);

    const struct {
        const char* page;
        int stateLeft;
    } pages[] = {{"Multi", kStripLeft + 264}, {"System", kStripLeft + 331}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        s.click(p.stateLeft + 33, kStripTop + 10);
        // Shown once the page's state is lit and the column stands beside the page.
        const Image shown = s.until([&](const Image& shot) {
            return differences(shot, information, nameBox(p.stateLeft, kStripTop, 67, 20)) > 100 &&
                   differences(shot, information, column) > 1000;
        });
        EXPECT_EQ(differences(shown, information, topStrip), 0);
        EXPECT_EQ(differences(shown, information, wide), 0);
    }
}

} // namespace mainpixels
