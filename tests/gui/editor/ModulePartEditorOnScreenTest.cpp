// The part editor on screen: the built module, loaded by the project's test host through
// its entry point, opens its editor inside a window the test makes as a host does,
// under Xvfb. Part 0's tab and then each of its page tabs are clicked with xdotool; a
// screen grab (the X server's picture of the window) shows each page, the same at chosen places as the
// window that an editor of this program draws after the same clicks. Then a state the
// module gave, with part 0's patch renamed by python3, is handed back as a host restores
// a project: once the module has painted, the screen shows the name bar as this
// program's editor draws it with that name, and no longer as before. The screen is
// grabbed again until it shows what the test looks for (the X server and the module's
// painting keep their own time), and what it shows then is checked. The window's part menu is on
// screen over part 0's Browser page, reached by a click on the Main page's patch picture,
// and not over its Main page.
#include "Editor.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PartEditorPaneFaces.h"
#include "PartLevelPanes.h"
#include "PolyLineViews.h"
#include "ProductEditorSupport.h"
#include "TestSupport.h"
#include "TextLabel.h"
#include "VexoPlugin.h"
#include "VstAbi.h"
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

// The window's pixels as the X server shows them, read in this process: the waits grab
// the screen again and again, and two processes a picture (a grab and a conversion)
// cost more than the clicks. Empty when the window is not of the editor's size.
std::vector<unsigned char> grab(Window child)
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgba = xvfbtest::windowRgba(child, &width, &height);
    if (width != kWidth || height != kHeight)
        return {};
    return rgba;
}

// The built module loaded by the test host, its editor open in a window the test made
// as a host makes one; false (with a test failure) when a step fails.
struct ModuleInWindow {
    bool open()
    {
        if (!parentWindow.display) {
            ADD_FAILURE() << "no display";
            return false;
        }
        if (!host.load(onscreen::modulePath().c_str())) {
            ADD_FAILURE() << host.error();
            return false;
        }
        host.startPlaying(44100.0f, onscreen::Block::kFrames);
        if (host.dispatch(kPluginEditorOpen, 0, 0, reinterpret_cast<void*>(parentWindow.window)) != 1) {
            ADD_FAILURE() << "the editor did not open";
            return false;
        }
        child = onlyChildOf(parentWindow.display, parentWindow.window);
        if (!child)
            ADD_FAILURE() << "no editor window";
        idle(20);
        return child != 0;
    }
    ~ModuleInWindow()
    {
        if (child)
            host.dispatch(kPluginEditorClose);
        host.unload();
    }
    // Rounds of a host's loop: a block played, the plug-in's idle and the editor's.
    void idle(int rounds)
    {
        for (int i = 0; i < rounds; ++i) {
            host.processReplacing(nullptr, block.outputs, onscreen::Block::kFrames);
            host.dispatch(kPluginIdle);
            host.dispatch(kPluginEditorIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // A click with xdotool at a place of the editor's window.
    void click(const Place& p)
    {
        EXPECT_EQ(runCommand("xdotool mousemove --window " + std::to_string(child) + " " + std::to_string(p.x) + " " +
                             std::to_string(p.y) + " click 1"),
                  0);
        idle(20);
    }
    // The window's picture once it shows what `shows` looks for: the X server takes the
    // clicks and the module paints in its own time, so the screen is grabbed again after
    // more rounds of the host's loop until it does, for as long as a loaded machine may
    // take (the last grab when it never does). A grab in this process is quick: a count
    // of attempts would give a busy server less time than it needs.
    template <typename Shows>
    std::vector<unsigned char> grabShowing(Shows shows)
    {
        std::vector<unsigned char> screen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (;;) {
            screen = grab(child);
            if (screen.size() == std::size_t(kWidth) * kHeight * 4 && shows(screen))
                break;
            if (std::chrono::steady_clock::now() > deadline)
                break;
            idle(10);
        }
        return screen;
    }

    HostWindow parentWindow{1300, 800};
    VstHost host;
    onscreen::Block block;
    Window child = 0;
};

std::string pixel(const std::vector<unsigned char>& rgba, const Place& p)
{
    const std::size_t i = (std::size_t(p.y) * kWidth + std::size_t(p.x)) * 4;
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x", rgba[i], rgba[i + 1], rgba[i + 2]);
    return text;
}

// The module in its window beside an editor of this program that gets the same clicks.
// Outside Xvfb a test runs itself again under it and goes no further there.
class ModulePartEditorOnScreen : public ::testing::Test {
protected:
    // True when the test goes on: under Xvfb, with the tools, the factory data, a
    // folder for the pictures, the module's editor and the editor of this program.
    bool start(const char* folder)
    {
        if (!underXvfb()) {
            EXPECT_TRUE(onscreen::installFactoryData());
            rerunUnderXvfb();
            return false;
        }
        if (!brastel::test::haveTool("xdotool") || !brastel::test::haveTool("import") ||
            !onscreen::installFactoryData()) {
            ADD_FAILURE() << "xdotool, import or the factory data missing";
            return false;
        }
        dir = makeTempDir(folder);
        return module.open() && local.open();
    }
    // A click at the same place of both windows.
    void click(const Place& p)
    {
        module.click(p);
        local.driver->click(p.x, p.y);
        local.idle(2);
    }
    void TearDown() override
    {
        if (!dir.empty())
            runCommand("rm -rf '" + dir + "'");
    }

    std::string dir;
    ModuleInWindow module;
    PartEditorInstalled installed;
    producteditor::Session local;
};

TEST_F(ModulePartEditorOnScreen, EachPageTabOfPartZeroClickedWithXdotoolShowsItsPage)
{
    if (!start("partscreen"))
        return;
    click(kPartTab);

    std::vector<std::string> shown;
    for (int p = 0; p < 6; ++p) {
        click(pageTab(p));
        ASSERT_TRUE(local.driver->renderToPng(dir + "/local" + std::to_string(p) + ".png"));
        const auto drawn = kittest::imageMagickRgba(dir + "/local" + std::to_string(p) + ".png", kWidth, kHeight);
        ASSERT_EQ(drawn.size(), std::size_t(kWidth) * kHeight * 4);
        // Page 0 is the custom controls page, whose skin this program does not draw.
        const auto screen = module.grabShowing([&](const auto& grabbed) {
            if (p == 0)
                return true;
            for (const Place& place : probes())
                if (pixel(grabbed, place) != pixel(drawn, place))
                    return false;
            return true;
        });
        ASSERT_EQ(screen.size(), std::size_t(kWidth) * kHeight * 4);
        std::string seen;
        int differing = 0;
        for (const Place& place : probes()) {
            // The page itself, not its tab, tells the pages apart.
            if (place.y > 117 + 25)
                seen += pixel(screen, place) + " ";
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
}

// The pixels of a rectangle of a window's picture, row by row as hex text.
std::string area(const std::vector<unsigned char>& rgba, const kit::Rect& r)
{
    std::string out;
    for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x)
            out += pixel(rgba, {x, y});
    return out;
}

// The state the module hands to a host, with part 0's patch named `name` by python3.
std::string renamedState(VstHost& host, const std::string& dir, const std::string& name)
{
    void* data = nullptr;
    const auto length = host.dispatch(kPluginGetChunk, 0, 0, &data);
    if (length <= 1)
        return std::string();
    if (!brastel::test::writeFileBytes(dir + "/saved.xml",
                                       std::string(static_cast<const char*>(data), std::size_t(length - 1))))
        return std::string();
    if (runCommand(brastel::test::systemPython() + " '" +
                   brastel::test::sourcePath("tests/gui/editor/scripts/rename_chunk_patch.py") + "' '" + dir +
                   "/saved.xml' '" + dir + "/renamed.xml' 0 '" + name + "'") != 0)
        return std::string();
    return brastel::test::readFileBytes(dir + "/renamed.xml");
}

TEST_F(ModulePartEditorOnScreen, ARestoredStateShowsPartZerosPatchNameInItsNameBarOnScreen)
{
    if (!start("namescreen"))
        return;
    // The same clicks and the same state in both windows.
    for (const Place& p : {kPartTab, pageTab(PartEditor::kLayerAPage)})
        click(p);
    auto* editor = dynamic_cast<PartEditor*>(local.window()->getPartPane(0));
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->getCurrentPage(), PartEditor::kLayerAPage);
    auto* row = dynamic_cast<PartNameBarPane*>(editor->nameBar());
    ASSERT_TRUE(row && row->nameBar() && row->nameBar()->nameLabel);
    TextLabel* label = row->nameBar()->nameLabel;
    const kit::Rect r = label->getViewSize();
    const kit::Point corner = label->getParentView()->localToFrame(kit::Point(r.left, r.top));
    const kit::Rect name(corner.x, corner.y, corner.x + r.width(), corner.y + r.height());
    auto drawn = [&](const std::string& png) {
        EXPECT_TRUE(local.driver->renderToPng(png));
        return kittest::imageMagickRgba(png, kWidth, kHeight);
    };

    const auto before = grab(module.child);
    ASSERT_EQ(before.size(), std::size_t(kWidth) * kHeight * 4);
    EXPECT_EQ(area(before, name), area(drawn(dir + "/localbefore.png"), name));

    const std::string newName = "Glass Harp Rise";
    const std::string state = renamedState(module.host, dir, newName);
    ASSERT_FALSE(state.empty());
    ASSERT_EQ(module.host.dispatch(kPluginSetChunk, 0, VstIntPtr(state.size() + 1), const_cast<char*>(state.data())),
              1);
    module.idle(1);
    ASSERT_EQ(local.host.dispatch(kPluginSetChunk, 0, VstIntPtr(state.size() + 1), const_cast<char*>(state.data())),
              1);
    local.idle(1);
    ASSERT_EQ(std::string(label->text()), newName);

    const auto localAfter = drawn(dir + "/localafter.png");
    const auto after = module.grabShowing([&](const auto& grabbed) {
        return area(grabbed, name) == area(localAfter, name);
    });
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(area(after, name), area(before, name)) << "the name bar did not change on screen";
    EXPECT_EQ(area(after, name), area(localAfter, name)) << "the screen's name bar is not the one drawn";
}

TEST_F(ModulePartEditorOnScreen, ThePartMenuIsOnScreenOverPartZerosBrowserPageOnly)
{
    if (!start("menuscreen"))
        return;
    for (const Place& p : {kPartTab, pageTab(PartEditor::kMainPage)})
        click(p);
    auto* editor = dynamic_cast<PartEditor*>(local.window()->getPartPane(0));
    ASSERT_NE(editor, nullptr);
    auto* main = dynamic_cast<PartMainPageFace*>(editor->mainPage());
    ASSERT_TRUE(main && main->patchPicture());
    auto* window = dynamic_cast<ProductMasterPane*>(local.window());
    ASSERT_TRUE(window && window->partMenu());
    const kit::Rect menu = window->partMenu()->getViewSize();
    // ImageMagick writes 8-bit RGBA, which python3 reads below.
    auto shot = [&](const std::string& png) {
        EXPECT_EQ(runCommand("import -window " + std::to_string(module.child) + " 'PNG32:" + png + "'"), 0);
        return kittest::imageMagickRgba(png, kWidth, kHeight);
    };
    // The screen shows what this program's editor draws, once the module has painted.
    auto shotShowing = [&](const std::string& png, const std::vector<unsigned char>& local, const kit::Rect& r) {
        std::vector<unsigned char> screen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (;;) {
            screen = shot(png);
            if (screen.size() == local.size() && area(screen, r) == area(local, r))
                break;
            if (std::chrono::steady_clock::now() > deadline)
                break;
            module.idle(10);
        }
        return screen;
    };
    ASSERT_TRUE(local.driver->renderToPng(dir + "/localmain.png"));
    const auto localMain = kittest::imageMagickRgba(dir + "/localmain.png", kWidth, kHeight);
    const auto onMain = shotShowing(dir + "/main.png", localMain, menu);
    ASSERT_EQ(onMain.size(), std::size_t(kWidth) * kHeight * 4);
    EXPECT_EQ(area(onMain, menu), area(localMain, menu)) << "the screen's Main page is not the one drawn";
    // The Main page keeps the window's top strip, whose multi name lies under the menu in
    // the menu's colour: drawn here without the name, what is there is the menu's alone.
    window->multiNameLabel()->setVisible(false);
    ASSERT_TRUE(local.driver->renderToPng(dir + "/mainwithoutname.png"));
    window->multiNameLabel()->setVisible(true);

    const kit::Point picture = producteditor::centreInWindow(main->patchPicture());
    click({int(picture.x), int(picture.y)});
    ASSERT_EQ(editor->currentPartPage(), PartEditor::kBrowserPartPage);
    ASSERT_TRUE(local.driver->renderToPng(dir + "/local.png"));
    const auto localBrowser = kittest::imageMagickRgba(dir + "/local.png", kWidth, kHeight);
    const auto onBrowser = shotShowing(dir + "/browser.png", localBrowser, menu);
    ASSERT_EQ(onBrowser.size(), onMain.size());
    EXPECT_EQ(area(onBrowser, menu), area(localBrowser, menu)) << "the screen's menu is not the one drawn";
    std::string out;
    EXPECT_EQ(runCommand(brastel::test::systemPython() + " '" +
                             brastel::test::sourcePath("tests/gui/main/scripts/part_menu_pixels.py") + "' '" + dir +
                             "/browser.png' '" + dir + "/mainwithoutname.png' " + std::to_string(int(menu.left)) + " " +
                             std::to_string(int(menu.top)) + " " + std::to_string(int(menu.right)) + " " +
                             std::to_string(int(menu.bottom)),
                         &out),
              0);
    EXPECT_EQ(out, "shown hidden\n") << out;
}

} // namespace modulepartonscreen
