// The part's patch name on screen after a host restores the plug-in's state: the built
// module, loaded by the project's test host through its entry point, opens its editor
// inside a window the test makes, under Xvfb. Part 0's tab and its layer A tab are
// clicked with xdotool; then the state the module gave, with part 0's patch renamed by
// python3, is handed back as a host restores a project. After the next editor idle a
// screen grab (ImageMagick's import) shows the name bar as an editor of this program
// draws it with that name, and no longer as before.
#include "Editor.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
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
#include <string>
#include <thread>
#include <vector>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "../XvfbTestSupport.h"

namespace modulepatchnameonscreen {

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using xvfbtest::HostWindow;
using xvfbtest::rerunUnderXvfb;
using xvfbtest::underXvfb;

constexpr int kWidth = 1160;
constexpr int kHeight = 670;
constexpr int kX = ProductMasterPane::kStripOffsetX;

Window onlyChildOfWindow(Display* d, Window w)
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

// The pixels of a rectangle of a window's picture, row by row as hex text.
std::string area(const std::vector<unsigned char>& rgba, const kit::Rect& r)
{
    std::string out;
    char text[8];
    for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x) {
            const std::size_t i = (std::size_t(y) * kWidth + std::size_t(x)) * 4;
            std::snprintf(text, sizeof text, "%02x%02x%02x", rgba[i], rgba[i + 1], rgba[i + 2]);
            out += text;
        }
    return out;
}

// The state handed to a host, with part 0's patch named `name` by python3.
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

TEST(ModulePatchNameOnScreen, ARestoredStateShowsPartZerosPatchNameInItsNameBarOnScreen)
{
    if (!underXvfb()) {
        ASSERT_TRUE(onscreen::installFactoryData());
        rerunUnderXvfb();
        return;
    }
    ASSERT_TRUE(brastel::test::haveTool("xdotool"));
    ASSERT_TRUE(brastel::test::haveTool("import"));
    ASSERT_TRUE(onscreen::installFactoryData());
    const std::string dir = makeTempDir("namescreen");

    HostWindow parentWindow(1300, 800);
    ASSERT_NE(parentWindow.display, nullptr);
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
    const Window child = onlyChildOfWindow(parentWindow.display, parentWindow.window);
    ASSERT_NE(child, 0u);
    idle(20);

    // The same clicks and the same state in an editor of this program, drawn by its frame.
    PartEditorInstalled installed;
    producteditor::Session local;
    ASSERT_TRUE(local.open());
    auto click = [&](int x, int y) {
        EXPECT_EQ(runCommand("xdotool mousemove --window " + std::to_string(child) + " " + std::to_string(x) + " " +
                             std::to_string(y) + " click 1"),
                  0);
        idle(20);
        local.driver->click(x, y);
        local.idle(2);
    };
    click(kX + 245 + 5, 55);
    click(kX + 231 + 60 * PartEditor::kLayerAPage + 30, 117 + 10);
    auto* editor = dynamic_cast<PartEditor*>(local.window()->getPartPane(0));
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->getCurrentPage(), PartEditor::kLayerAPage);
    auto* row = dynamic_cast<PartNameBarPane*>(editor->nameBar());
    ASSERT_TRUE(row && row->nameBar() && row->nameBar()->nameLabel);
    TextLabel* label = row->nameBar()->nameLabel;
    const kit::Rect r = label->getViewSize();
    const kit::Point corner = label->getParentView()->localToFrame(kit::Point(r.left, r.top));
    const kit::Rect name(corner.x, corner.y, corner.x + r.width(), corner.y + r.height());

    auto screen = [&](const char* file) {
        const std::string png = dir + "/" + file + ".png";
        EXPECT_EQ(runCommand("import -window " + std::to_string(child) + " '" + png + "'"), 0);
        return kittest::imageMagickRgba(png, kWidth, kHeight);
    };
    auto drawn = [&](const char* file) {
        const std::string png = dir + "/" + file + ".png";
        EXPECT_TRUE(local.driver->renderToPng(png));
        return kittest::imageMagickRgba(png, kWidth, kHeight);
    };
    const auto before = screen("before");
    ASSERT_EQ(before.size(), std::size_t(kWidth) * kHeight * 4);
    EXPECT_EQ(area(before, name), area(drawn("localbefore"), name));

    const std::string newName = "Glass Harp Rise";
    const std::string state = renamedState(host, dir, newName);
    ASSERT_FALSE(state.empty());
    ASSERT_EQ(host.dispatch(kPluginSetChunk, 0, VstIntPtr(state.size() + 1), const_cast<char*>(state.data())), 1);
    idle(1);
    ASSERT_EQ(local.host.dispatch(kPluginSetChunk, 0, VstIntPtr(state.size() + 1), const_cast<char*>(state.data())),
              1);
    local.idle(1);
    ASSERT_EQ(label->text(), newName);

    const auto after = screen("after");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(area(after, name), area(before, name)) << "the name bar did not change on screen";
    EXPECT_EQ(area(after, name), area(drawn("localafter"), name)) << "the screen's name bar is not the drawn one";

    host.dispatch(kPluginEditorClose);
    host.unload();
    runCommand("rm -rf '" + dir + "'");
}

} // namespace modulepatchnameonscreen
