// Questions, the save dialog, the command menu after reopening, the narrow window and
// a long name, as a musician meets them (the part menu and the background's menu after
// reopening: ProductReopenMenusTest): the module loaded by the test host through its entry
// point opens on a window the test makes, under Xvfb; xdotool clicks and types. A
// panel waits for its answer inside one of the host's idle calls, so the musician's
// steps run on a thread of their own while this one serves the idle calls and an audio
// thread keeps rendering.
#include "Alerts.h"
#include "ArtStyle.h"
#include "Editor.h"
#include "KitTestSupport.h"
#include "ModalResponder.h"
#include "OptionMenu.h"
#include "ProductMasterPane.h"
#include "PopupMenu.h"
#include "ScreenPanels.h"
#include "TestSupport.h"
#include "TextLabel.h"
#include "VstHost.h"

#include "ModuleOnScreenSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "XvfbTestSupport.h"

namespace dialogsscreen {

using brastel::test::eventually;
using brastel::test::runCommand;

constexpr int kW = 1160;
constexpr int kH = 670;
constexpr int kNarrowW = 890;
constexpr int kShift = kW - kNarrowW;

AEffect* localEntry(VstHostCallback host)
{
    installMainWindowEditor();
    return startVexoPlugin(host);
}

std::string hostState(VstHost& host)
{
    void* data = nullptr;
    const VstIntPtr size = host.dispatch(kPluginGetChunk, 0, 0, &data);
    return data && size > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : "";
}

// The values of every attribute `name="..."` in the state, in order.
std::vector<std::string> attributeValues(const std::string& state, const std::string& name)
{
    std::vector<std::string> values;
    const std::string key = " " + name + "=\"";
    for (size_t at = state.find(key); at != std::string::npos; at = state.find(key, at + 1)) {
        const size_t start = at + key.size();
        values.push_back(state.substr(start, state.find('"', start) - start));
    }
    return values;
}

// The names of the multi's entries: the multi's own first, then its parts' patches.
std::vector<std::string> patchNames(const std::string& state)
{
    std::vector<std::string> names;
    const std::string key = "<ENTRYDESCR  name=\"";
    for (size_t at = state.find(key); at != std::string::npos; at = state.find(key, at + 1)) {
        const size_t start = at + key.size();
        names.push_back(state.substr(start, state.find('"', start) - start));
    }
    return names;
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
    bool ok() const { return rgba.size() == size_t(width) * height * 4; }
    kit::Color at(int x, int y) const
    {
        if (!ok() || x < 0 || y < 0 || x >= width || y >= height)
            return kit::Color(0, 0, 0);
        const size_t i = (size_t(y) * width + x) * 4;
        return kit::Color(rgba[i], rgba[i + 1], rgba[i + 2]);
    }
};

// The pixels of a rectangle that differ between two pictures; b's rectangle may lie
// elsewhere.
int differences(const Picture& a, const Picture& b, const kit::Rect& r, int bDx = 0)
{
    if (!a.ok() || !b.ok() || r.left < 0 || r.top < 0 || int(r.right) > a.width || int(r.bottom) > a.height ||
        int(r.left) + bDx < 0 || int(r.right) + bDx > b.width || int(r.bottom) > b.height)
        return -1;
    int n = 0;
    for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x) {
            const size_t i = (size_t(y) * a.width + x) * 4;
            const size_t j = (size_t(y) * b.width + x + bDx) * 4;
            if (std::memcmp(&a.rgba[i], &b.rgba[j], 3) != 0)
                ++n;
        }
    return n;
}

kit::Point centre(const kit::Rect& r) { return kit::Point(std::floor((r.left + r.right) / 2), std::floor((r.top + r.bottom) / 2)); }

// Where the window's views lie: read from an instance of this program opened without a
// screen (the module's window has the same layout).
struct Layout {
    // The command menu's list opens with its current entry over the menu: after "Clear
    // Multi" was chosen once, it opens higher.
    kit::Rect commandListAfterClear;
    kit::Rect commandMenu, commandList, widthToggle, masterVolume, nameLabel;
    int clearEntry = -1, saveEntry = -1;
    kit::Rect questionPanel, okButton, cancelButton, saveSelector;
};

int entryTitled(const kit::OptionMenu& menu, const char* title)
{
    for (std::int32_t i = 0; i < menu.getNbEntries(); ++i)
        if (menu.getEntry(i)->getTitle() == title)
            return i;
    return -1;
}

kit::Rect listRectOf(kit::OptionMenu& menu)
{
    kit::ScreenResponder responder;
    responder.chooseMenuEntry(menu);
    const kit::Rect r = responder.openList() ? responder.openList()->frameRect() : kit::Rect();
    responder.closeList();
    return r;
}

Layout readLayout()
{
    Layout layout;
    VstHost local;
    EXPECT_TRUE(local.start(localEntry));
    EXPECT_EQ(local.dispatch(kPluginEditorOpen, 0, 0, nullptr), 1);
    auto* editor = dynamic_cast<Editor*>(static_cast<AudioEffectX*>(local.effect()->object)->getEditor());
    auto* window = editor ? dynamic_cast<ProductMasterPane*>(editor->mainWindow()) : nullptr;
    EXPECT_NE(window, nullptr);
    if (!window)
        return layout;
    PopupMenu* command = window->commandMenu(0);
    layout.commandMenu = command->frameRect();
    layout.commandList = listRectOf(*command);
    layout.clearEntry = entryTitled(*command, "Clear Multi");
    layout.saveEntry = entryTitled(*command, "Save Multi");
    const std::int32_t current = command->getCurrent();
    command->setCurrent(layout.clearEntry);
    layout.commandListAfterClear = listRectOf(*command);
    command->setCurrent(current);
    layout.widthToggle = window->widthToggle()->frameRect();
    layout.masterVolume = window->masterVolume()->frameRect();
    layout.nameLabel = window->multiNameLabel()->frameRect();
    kit::Frame* frame = editor->frame();
    kit::PanelView* panel = kit::showPanel(*frame, "Caution", "Clear Multi?", {"OK", "Cancel"});
    layout.questionPanel = kit::panelRect(panel);
    layout.okButton = kit::panelButtonRect(panel, 0);
    layout.cancelButton = kit::panelButtonRect(panel, 1);
    kit::closePanel(panel);
    auto* selector = new kit::FileSelector(frame, kit::FileSelector::kSelectSaveFile);
    kit::FileSelectorView* view = kit::showFileSelector(*frame, *selector);
    layout.saveSelector = kit::fileSelectorRect(view);
    kit::closeFileSelector(view);
    selector->forget();
    local.unload();
    return layout;
}

// The installed factory patch library (whose packed archive holds the library's
// properties) moved out of the data folder for as long as the instance lives, or until
// restore: the data folder then looks like an installation that was not completed.
class LibraryAside {
public:
    explicit LibraryAside(bool active)
    {
        const char* data = std::getenv("XDG_DATA_HOME");
        if (!active || !data)
            return;
        file_ = std::string(data) + "/Quillmont/MORVA/Brastel/Settings Library/Patches/Factory/Brastel Library.db";
        aside_ = std::string(data) + "/factory-library-aside.db";
        moved_ = std::rename(file_.c_str(), aside_.c_str()) == 0;
    }
    ~LibraryAside() { restore(); }
    bool moved() const { return moved_; }
    void restore()
    {
        if (moved_)
            std::rename(aside_.c_str(), file_.c_str());
        moved_ = false;
    }

private:
    std::string file_, aside_;
    bool moved_ = false;
};

// The module's editor in a window of the test, served as a host serves it: idle calls
// on this thread, audio on another.
class Screen {
public:
    explicit Screen(const std::string& dir) : dir_(dir), parent_(1300, 800) {}
    ~Screen()
    {
        stopAudio();
        if (opened_)
            host.dispatch(kPluginEditorClose);
        host.unload();
    }

    bool start()
    {
        if (!parent_.display || !host.load(onscreen::modulePath().c_str()))
            return false;
        host.startPlaying(44100.0f, onscreen::Block::kFrames);
        audio_ = std::thread([this] {
            onscreen::Block block;
            while (!stop_.load()) {
                host.processReplacing(nullptr, block.outputs, onscreen::Block::kFrames);
                blocks.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        return true;
    }

    void stopAudio()
    {
        stop_.store(true);
        if (audio_.joinable())
            audio_.join();
    }

    // Opens the editor. With `notice`, the factory library is missing from the data
    // folder (as an install left unfinished leaves it) while the editor opens for the
    // first time: the open tells of it in a notice that waits, inside the open
    // request, for its OK, and the musician's thread waits for it on screen and
    // presses Return. The library is back once the open returned; the engine, which
    // indexes the libraries once when it starts, was started before with the library
    // in place (the host's state request starts it).
    bool open(bool notice = false)
    {
        std::atomic<bool> noticeSeen{false};
        std::thread musician;
        if (notice && hostState(host).empty())
            return false;
        LibraryAside aside(notice);
        if (notice && !aside.moved())
            return false;
        if (notice)
            musician = std::thread([&] {
                if (waitForPicture([](const Picture& p) { return showsCentredPanel(p, 420); }).ok() &&
                    showsCentredPanel(lastShown_, 420)) {
                    noticeSeen.store(true);
                    key("Return");
                }
            });
        const VstIntPtr opened = host.dispatch(kPluginEditorOpen, 0, 0, reinterpret_cast<void*>(parent_.window));
        if (musician.joinable())
            musician.join();
        aside.restore();
        if (opened != 1 || (notice && !noticeSeen.load()))
            return false;
        opened_ = true;
        Window root = 0, parentOfParent = 0, *list = nullptr;
        unsigned count = 0;
        if (!XQueryTree(parent_.display, parent_.window, &root, &parentOfParent, &list, &count) || count != 1)
            return false;
        child = list[0];
        XFree(list);
        // Drawn once the window shows the master volume's track (not the black of a
        // fresh window).
        return eventually([&] { return !isBlank(grab()); }, [&] { idleOnce(); });
    }

    void close()
    {
        host.dispatch(kPluginEditorClose);
        opened_ = false;
        child = 0;
    }

    void idleOnce()
    {
        host.dispatch(kPluginEditorIdle);
        host.dispatch(kPluginIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    bool idleUntil(const std::function<bool()>& done) { return eventually(done, [&] { idleOnce(); }); }

    // The musician's steps on their own thread while this one serves the idle calls: a
    // panel waits for them inside one of those calls. A step that fails presses Escape,
    // so that no panel is left waiting.
    bool whileIdling(const std::function<bool()>& steps)
    {
        std::atomic<bool> finished{false};
        bool ok = false;
        std::thread musician([&] {
            ok = steps();
            if (!ok)
                key("Escape");
            finished.store(true);
        });
        while (!finished.load())
            idleOnce();
        musician.join();
        return ok;
    }

    // Whether a panel of that width stands centred in the window: its frame's left and
    // right edges across the window's middle row.
    static bool showsCentredPanel(const Picture& p, int width)
    {
        if (!p.ok())
            return false;
        const int left = (p.width - width) / 2;
        return p.at(left, p.height / 2) == kit::art::kLit && p.at(left + width - 1, p.height / 2) == kit::art::kLit;
    }

    // The module's window: known once the open request returned, found as the parent's
    // only child before.
    Window shownWindow() const
    {
        if (child)
            return child;
        Window found = 0, root = 0, up = 0, *list = nullptr;
        unsigned count = 0;
        Display* own = XOpenDisplay(nullptr);
        if (own && XQueryTree(own, parent_.window, &root, &up, &list, &count) && count == 1)
            found = list[0];
        if (list)
            XFree(list);
        if (own)
            XCloseDisplay(own);
        return found;
    }

    Picture grab() const
    {
        Picture p;
        const Window shown = shownWindow();
        if (!shown)
            return p;
        p.rgba = xvfbtest::windowRgba(shown, &p.width, &p.height);
        lastShown_ = p;
        return p;
    }

    int windowWidth() const
    {
        XWindowAttributes a{};
        return XGetWindowAttributes(parent_.display, child, &a) ? a.width : 0;
    }

    bool click(const kit::Point& p, int button = 1) const
    {
        return runCommand("xdotool mousemove --window " + std::to_string(child) + " " + std::to_string(int(p.x)) + " " +
                          std::to_string(int(p.y)) + " click " + std::to_string(button)) == 0;
    }
    bool doubleClick(const kit::Point& p) const
    {
        return runCommand("xdotool mousemove --window " + std::to_string(child) + " " + std::to_string(int(p.x)) + " " +
                          std::to_string(int(p.y)) + " click --repeat 2 --delay 80 1") == 0;
    }
    bool key(const std::string& name) const
    {
        return runCommand("xdotool key --window " + std::to_string(shownWindow()) + " " + name) == 0;
    }
    bool type(const std::string& text) const
    {
        return runCommand("xdotool type --window " + std::to_string(child) + " '" + text + "'") == 0;
    }

    // Waits (grabbing the screen again) until the picture satisfies the condition.
    Picture waitForPicture(const std::function<bool(const Picture&)>& shows) const
    {
        Picture p;
        eventually([&] { return p.ok() && shows(p); }, [&] { p = grab(); }, 60);
        return p;
    }

    static bool isBlank(const Picture& p)
    {
        if (!p.ok())
            return true;
        for (size_t i = 0; i < p.rgba.size(); i += 4)
            if (p.rgba[i] || p.rgba[i + 1] || p.rgba[i + 2])
                return false;
        return true;
    }

    VstHost host;
    Window child = 0;
    std::atomic<long> blocks{0};

private:
    std::string dir_;
    xvfbtest::HostWindow parent_;
    std::thread audio_;
    std::atomic<bool> stop_{false};
    bool opened_ = false;
    mutable Picture lastShown_;
};

// The row of a menu's list that holds the entry.
kit::Point entryPoint(const kit::Rect& list, int entry)
{
    return kit::Point(list.left + 30, list.top + 18 * entry + 9);
}

// The panel is up: its title bar and frame in the window's style where the layout
// puts them.
bool showsPanel(const Picture& p, const kit::Rect& panel)
{
    return p.at(int(panel.left) + 1, int(panel.top) + 10) == kit::art::kLit &&
           p.at(int(panel.left) + 40, int(panel.top) + 4) == kit::art::kEdge &&
           p.at(int(panel.left) + 8, int(panel.bottom) - 8) == kit::art::kPanel;
}

class ModuleDialogsOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string said;
        ASSERT_TRUE(onscreen::installFactoryData(&said)) << said;
        if (!xvfbtest::underXvfb()) {
            xvfbtest::rerunUnderXvfb();
            skipped_ = true;
            return;
        }
        ASSERT_TRUE(brastel::test::haveTool("xdotool"));
        // This test answers the module's panels on screen.
        unsetenv("BRASTEL_PANELS_ON_STDERR");
        dir_ = brastel::test::makeTempDir("dialogs");
        layout_ = readLayout();
        ASSERT_GE(layout_.clearEntry, 0);
        ASSERT_GE(layout_.saveEntry, 0);
    }

    bool skipped_ = false;
    std::string dir_;
    Layout layout_;
};

TEST_F(ModuleDialogsOnScreen, ClearMultiAsksInTheWindowCancelKeepsTheMultiAndOkClearsIt)
{
    if (skipped_)
        return;
    Screen screen(dir_);
    ASSERT_TRUE(screen.start());
    ASSERT_TRUE(screen.open(true));
    // Two parts with patches, as a host's saved state brings them.
    std::string state = hostState(screen.host);
    size_t entry = state.find("<ENTRYDESCR");  // the multi's own
    for (const char* patch : {"Warm Pad", "Bright Keys"}) {
        entry = state.find("<ENTRYDESCR  name=\"", entry + 1);
        ASSERT_NE(entry, std::string::npos);
        state.insert(entry + std::strlen("<ENTRYDESCR  name=\""), patch);
    }
    ASSERT_EQ(screen.host.dispatch(kPluginSetChunk, 0, VstIntPtr(state.size()), &state[0]), 1);
    const std::vector<std::string> patches = patchNames(hostState(screen.host));
    ASSERT_GE(patches.size(), 3u);
    EXPECT_EQ(patches[1], "Warm Pad");
    EXPECT_EQ(patches[2], "Bright Keys");
    const Picture before = screen.grab();
    ASSERT_TRUE(before.ok());

    // Clear Multi, then Cancel: the question shows in the window and waits while the
    // audio thread goes on rendering.
    long blocksWhileAsking = 0;
    Picture asking;
    ASSERT_TRUE(screen.whileIdling([&] {
        if (!screen.click(centre(layout_.commandMenu)) ||
            !screen.click(entryPoint(layout_.commandList, layout_.clearEntry)))
            return false;
        asking = screen.waitForPicture([&](const Picture& p) { return showsPanel(p, layout_.questionPanel); });
        if (!showsPanel(asking, layout_.questionPanel))
            return false;
        const long at = screen.blocks.load();
        if (!eventually([&] { return screen.blocks.load() >= at + 20; },
                        [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }))
            return false;
        blocksWhileAsking = screen.blocks.load() - at;
        return screen.click(centre(layout_.cancelButton));
    }));
    EXPECT_GE(blocksWhileAsking, 20);
    EXPECT_GT(differences(asking, before, layout_.questionPanel), int(layout_.questionPanel.width() * 10));
    EXPECT_EQ(patchNames(hostState(screen.host)), patches);
    // The panel is gone: the window is back as it was where it stood.
    const Picture afterCancel =
        screen.waitForPicture([&](const Picture& p) { return !showsPanel(p, layout_.questionPanel); });
    EXPECT_FALSE(showsPanel(afterCancel, layout_.questionPanel));

    // Clear Multi, then OK (Return, the default button, would do the same).
    ASSERT_TRUE(screen.whileIdling([&] {
        if (!screen.click(centre(layout_.commandMenu)) ||
            !screen.click(entryPoint(layout_.commandListAfterClear, layout_.clearEntry)))
            return false;
        if (!showsPanel(screen.waitForPicture([&](const Picture& p) { return showsPanel(p, layout_.questionPanel); }),
                        layout_.questionPanel))
            return false;
        return screen.click(centre(layout_.okButton));
    }));
    ASSERT_TRUE(screen.idleUntil([&] {
        const std::vector<std::string> names = patchNames(hostState(screen.host));
        // The multi is a new one: the parts' patches are gone.
        for (const std::string& name : names)
            if (name == "Warm Pad" || name == "Bright Keys")
                return false;
        return !names.empty();
    }));
}

TEST_F(ModuleDialogsOnScreen, SaveMultiShowsItsDialogAndATypedNameWithReturnSavesAFileXmllintReads)
{
    if (skipped_)
        return;
    ASSERT_TRUE(brastel::test::haveTool("xmllint"));
    Screen screen(dir_);
    ASSERT_TRUE(screen.start());
    ASSERT_TRUE(screen.open(true));
    const Picture before = screen.grab();
    const std::string name = "Evening Strings " + std::to_string(getpid());
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    // The saved file, not the product's temporary one (name.mlt_xxx.XXXXXX) that the
    // write renames into place: a look between the two would find the name going.
    const std::string find =
        "find '" + std::string(data) + "' -name '" + name + ".mlt_*' ! -name '" + name + ".mlt_*.*'";
    Picture dialog, inCategory;
    std::string found;
    // The dialog opens in the user multis' folder; a multi is saved in a category: the
    // musician opens "My Category" (the second row, after "../") with a double click,
    // types the name and presses Return; the tag pane that follows saves with its button.
    const kit::Rect& box = layout_.saveSelector;
    const kit::Point categoryRow(box.left + 60, box.top + 50 + 17 + 8);
    const kit::Rect listArea(box.left + 14, box.top + 52, box.right - 14, box.top + 120);
    ASSERT_TRUE(screen.whileIdling([&] {
        if (!screen.click(centre(layout_.commandMenu)) ||
            !screen.click(entryPoint(layout_.commandList, layout_.saveEntry)))
            return false;
        dialog = screen.waitForPicture([&](const Picture& p) { return showsPanel(p, box); });
        if (!showsPanel(dialog, box) || !screen.doubleClick(categoryRow))
            return false;
        inCategory = screen.waitForPicture(
            [&](const Picture& p) { return showsPanel(p, box) && differences(p, dialog, listArea) > 50; });
        if (!showsPanel(inCategory, box) || !screen.type(name) || !screen.key("Return"))
            return false;
        return eventually(
            [&] {
                found.clear();
                runCommand(find, &found);
                return !found.empty();
            },
            [&] {
                // The tag pane's save button (bottom right of the window).
                screen.click(kit::Point(1095, 631));
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            },
            60);
    }));
    EXPECT_GT(differences(dialog, before, box), int(box.width() * 10));
    EXPECT_GT(differences(inCategory, dialog, listArea), 50);
    while (!found.empty() && (found.back() == '\n' || found.back() == '\r'))
        found.pop_back();
    std::string lint;
    EXPECT_EQ(runCommand("xmllint --noout '" + found + "' 2>&1", &lint), 0) << lint;
}

TEST_F(ModuleDialogsOnScreen, CommandMenuOpensAfterEachOfTenCloseAndReopenCycles)
{
    if (skipped_)
        return;
    Screen screen(dir_);
    ASSERT_TRUE(screen.start());
    ASSERT_TRUE(screen.open(true));
    for (int cycle = 0; cycle < 10; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        screen.close();
        ASSERT_TRUE(screen.open());
        {
            const kit::Rect& list = layout_.commandList;
            const Picture closed = screen.grab();
            ASSERT_TRUE(closed.ok());
            ASSERT_TRUE(screen.click(centre(layout_.commandMenu)));
            Picture open;
            screen.idleUntil([&] {
                open = screen.grab();
                return open.ok() && differences(open, closed, list) > int(list.width());
            });
            EXPECT_GT(differences(open, closed, list), int(list.width())) << list.left << "," << list.top;
            // A click outside the list closes it without a choice.
            ASSERT_TRUE(screen.click(kit::Point(list.right + 40 < kW ? list.right + 40 : list.left - 40, list.bottom + 60)));
            Picture shut;
            screen.idleUntil([&] {
                shut = screen.grab();
                return shut.ok() && differences(shut, closed, list) == 0;
            });
            EXPECT_EQ(differences(shut, closed, list), 0);
        }
    }
}

TEST_F(ModuleDialogsOnScreen, TheNarrowWindowShiftsItsContentAndKeepsTheMasterVolumeAndPageStripClickable)
{
    if (skipped_)
        return;
    Screen screen(dir_);
    ASSERT_TRUE(screen.start());
    ASSERT_TRUE(screen.open(true));
    const Picture full = screen.grab();
    ASSERT_EQ(full.width, kW);
    ASSERT_TRUE(screen.click(centre(layout_.widthToggle)));
    ASSERT_TRUE(screen.idleUntil([&] { return screen.windowWidth() == kNarrowW; }));
    // The master volume shows 270 to the left of its place in the full window.
    kit::Rect volume = layout_.masterVolume;
    volume.offset(-kShift, 0);
    const Picture narrow = screen.waitForPicture(
        [&](const Picture& p) { return p.width == kNarrowW && differences(p, full, volume, kShift) == 0; });
    ASSERT_EQ(narrow.width, kNarrowW);
    EXPECT_EQ(differences(narrow, full, volume, kShift), 0);
    // The page strip too (its states from 245 to 643 beside the content's origin).
    const kit::Rect strip(ProductMasterPane::kStripOffsetX + 245 - kShift, 45, ProductMasterPane::kStripOffsetX + 643 - kShift, 65);
    EXPECT_EQ(differences(narrow, full, strip, kShift), 0);

    // The strip's "Multi" state at its shifted place shows the multi page.
    const kit::Point multi(ProductMasterPane::kStripOffsetX + 245 + 297 - kShift, 55);
    ASSERT_TRUE(screen.click(multi));
    Picture onMulti;
    screen.idleUntil([&] {
        onMulti = screen.grab();
        return onMulti.ok() && onMulti.at(int(multi.x), 47) == kit::art::kLit;
    });
    EXPECT_EQ(onMulti.at(int(multi.x), 47), kit::art::kLit);
    EXPECT_NE(narrow.at(int(multi.x), 47), kit::art::kLit);

    // The master volume's handle dragged to its left end at the shifted place.
    // Its handle's centre lies at X + 793, 27 in the full window at the starting volume.
    const kit::Point grip(ProductMasterPane::kStripOffsetX + 793 - kShift, 27);
    const std::string w = std::to_string(screen.child);
    ASSERT_EQ(runCommand("xdotool mousemove --window " + w + " " + std::to_string(int(grip.x)) + " " +
                         std::to_string(int(grip.y)) + " mousedown 1 mousemove --window " + w + " " +
                         std::to_string(int(grip.x) - 62) + " " + std::to_string(int(grip.y)) + " mousemove --window " +
                         w + " " + std::to_string(int(grip.x) - 162) + " " + std::to_string(int(grip.y)) + " mouseup 1"),
              0);
    EXPECT_TRUE(screen.idleUntil([&] {
        const std::vector<std::string> gains = attributeValues(hostState(screen.host), "gain");
        return !gains.empty() && gains.front() == "00000000";
    }));

    // Back to the full width: the toggle sits 270 to the left too.
    kit::Rect toggle = layout_.widthToggle;
    toggle.offset(-kShift, 0);
    ASSERT_TRUE(screen.click(centre(toggle)));
    ASSERT_TRUE(screen.idleUntil([&] { return screen.windowWidth() == kW; }));
    kit::Rect fullStrip = strip;
    fullStrip.offset(kShift, 0);
    const Picture back = screen.waitForPicture(
        [&](const Picture& p) { return p.width == kW && differences(p, onMulti, fullStrip, -kShift) == 0; });
    EXPECT_EQ(differences(back, onMulti, fullStrip, -kShift), 0);
}

TEST_F(ModuleDialogsOnScreen, ALongUtf8MultiNameLeavesTheWindowDrawing)
{
    if (skipped_)
        return;
    Screen screen(dir_);
    ASSERT_TRUE(screen.start());
    ASSERT_TRUE(screen.open(true));
    const Picture before = screen.grab();
    std::string state = hostState(screen.host);
    const std::vector<std::string> names = attributeValues(state, "name");
    ASSERT_FALSE(names.empty());
    const std::string key = " name=\"" + names.front() + "\"";
    const size_t at = state.find(key);
    ASSERT_NE(at, std::string::npos);
    const std::string longName = "Übergang Streicher und Bläser Ensemble mit Pauken äöü";
    state.replace(at, key.size(), " name=\"" + longName + "\"");
    ASSERT_EQ(screen.host.dispatch(kPluginSetChunk, 0, VstIntPtr(state.size()), &state[0]), 1);
    const kit::Rect label = layout_.nameLabel;
    Picture named;
    ASSERT_TRUE(screen.idleUntil([&] {
        named = screen.grab();
        return named.ok() && differences(named, before, label) > 10;
    }));
    // Another page: the page's content redraws after the name did.
    const kit::Point multi(ProductMasterPane::kStripOffsetX + 245 + 297, 55);
    const kit::Rect page(0, 80, kW, kH);
    ASSERT_TRUE(screen.click(multi));
    Picture switched;
    EXPECT_TRUE(screen.idleUntil([&] {
        switched = screen.grab();
        return switched.ok() && differences(switched, named, page) > int(page.width() * 20);
    }));
    EXPECT_GT(differences(switched, named, page), int(page.width() * 20));
    // The name still shows on the new page.
    EXPECT_EQ(differences(switched, named, label), 0);
}

} // namespace dialogsscreen
