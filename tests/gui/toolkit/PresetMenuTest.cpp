// Folder and preset menus over preset trees the tests make in the sandbox: listings and
// their paths, choices handed to a recording owner, save, copy and paste, linked menus,
// stepping and the wheel, the protected menu over a factory branch packed by the
// foundation's own packer, folder preset menus, and hostile folders (link loops, names
// with blanks, mixed case and ISO-8859-1 bytes).
#include "PresetMenus.h"

#include "../../foundation/ArchiveFixtures.h"
#include "Alerts.h"
#include "ArchivePacking.h"
#include "ModalResponder.h"
#include "PaneTestSupport.h"
#include "ToolkitTestSupport.h"
#include "SimpleString.h"
#include "StringList.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kit;
using tktest::checkedPositions;
using toolkittest::RecordingListener;
namespace fs = std::filesystem;

namespace {

using Texts = std::vector<std::string>;

void writeFile(const std::string& path, const std::string& text = "preset")
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// Writes what it is asked to save, so a saved preset is on disk as an owner's would be.
class RecordingOwner : public PresetMenuOwner {
public:
    struct Call {
        std::string what;
        std::string path;
        std::int32_t kind;
        bool operator==(const Call& o) const { return what == o.what && path == o.path && kind == o.kind; }
    };
    bool savePreset(const SimpleString& path, std::int32_t kind) override
    {
        calls.push_back({"save", path.text(), kind});
        if (failSaves)
            return false;
        writeFile(path.text(), "saved");
        return true;
    }
    bool failSaves = false;
    void loadPreset(const SimpleString& path, std::int32_t kind) override
    {
        calls.push_back({"load", path.text(), kind});
    }
    std::vector<Call> calls;
};

std::ostream& operator<<(std::ostream& os, const RecordingOwner::Call& c)
{
    return os << c.what << "(" << c.path << ", " << c.kind << ")";
}

// Also keeps the name each save selector proposed.
class User : public ScriptedResponder {
public:
    bool runFileSelector(FileSelector& selector, std::vector<std::string>& paths) override
    {
        saveNames.push_back(selector.getDefaultSaveName());
        return ScriptedResponder::runFileSelector(selector, paths);
    }
    std::vector<std::string> saveNames;
};

Texts flatTitles(NestedPopupMenu& menu)
{
    Texts out;
    for (std::int32_t i = 0; i < menu.flatCount(); ++i) {
        SimpleString t;
        menu.getEntryTitle(i, t);
        out.push_back(t.text());
    }
    return out;
}

Texts pathsOf(const FolderMenu& menu)
{
    Texts out;
    for (int i = 0; i < menu.getEntryPaths().count(); ++i)
        out.push_back(menu.getEntryPaths().textAt(i));
    return out;
}

class PresetMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        connectPlatformPanels();
        setModalResponder(&user);
        alertsEnabled = 1;
        dir = brastel::test::makeTempDir("presets") + "/Envelopes";
        one = dir + "/Bass/one.env";
        two = dir + "/Bass/two.env";
        lead = dir + "/lead.env";
        writeFile(one);
        writeFile(two);
        writeFile(lead);
        writeFile(dir + "/notes.txt");
    }
    void TearDown() override { setModalResponder(nullptr); }

    // Save, Copy and Paste, "Envelope" with the word appended, kind 7.
    std::unique_ptr<PresetMenu> makeMenu(bool lazy, bool wheelSkips = false, const StringList* extras = nullptr,
                                         std::int32_t kind = 7)
    {
        return std::make_unique<PresetMenu>(10, 20, &owner, &listener, SimpleString(dir.c_str()), SimpleString("env"),
                                            true, true, wheelSkips, "Envelope", lazy, kind, 120, true, extras, false);
    }
    // Chooses through the platform: the entry positions of each menu level in turn, then
    // the answers of the dialogs the choice opens.
    void choose(PresetMenu& menu, std::initializer_list<std::int32_t> positions,
                const std::function<void()>& dialogs = {})
    {
        for (std::int32_t p : positions)
            user.queueMenuEntry(p);
        if (dialogs)
            dialogs();
        Point where(15, 25);
        menu.onMouseDown(where, kLButton);
    }
    std::size_t requestCount() const { return user.requests().size(); }
    const ScriptedResponder::Request& lastRequest() const { return user.requests().back(); }

    User user;
    RecordingOwner owner;
    RecordingListener listener;
    std::string dir, one, two, lead;
    const Texts commands = {"Save Envelope Preset ...", "Copy Envelope Preset", "Paste Envelope Preset", "-"};
};

// Dates every folder and file of the tree an hour back, as a library made long before.
void ageTree(const std::string& root)
{
    struct timespec past[2];
    clock_gettime(CLOCK_REALTIME, &past[0]);
    past[0].tv_sec -= 3600;
    past[1] = past[0];
    for (const auto& entry : fs::recursive_directory_iterator(root))
        utimensat(AT_FDCWD, entry.path().c_str(), past, 0);
    utimensat(AT_FDCWD, root.c_str(), past, 0);
}

Texts concat(Texts a, const Texts& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST_F(PresetMenuTest, ListsTheTreeWithItsPathsAndLoadsTheChoice)
{
    auto menu = makeMenu(false);
    EXPECT_EQ(flatTitles(*menu), concat(commands, {"one", "two", "lead"}));
    EXPECT_EQ(pathsOf(*menu), Texts({"", "", "", "-", one, two, lead}));
    ASSERT_EQ(menu->getNbEntries(), 6);
    EXPECT_EQ(menu->getEntry(4)->getTitle(), "Bass");
    ASSERT_NE(menu->getEntry(4)->getSubmenu(), nullptr);
    EXPECT_EQ(menu->getEntry(5)->getTitle(), "lead");
    EXPECT_EQ(menu->getKindName().text(), std::string("Envelope Preset"));
    EXPECT_EQ(menu->getMouseableArea(), Rect(10, 20, 130, 60));
    EXPECT_TRUE(menu->getStyle() & kNoTextStyle);
    EXPECT_EQ(menu->getOwner(), static_cast<GOControlListener*>(menu.get()));

    PresetMenu linked(0, 0, &owner, nullptr, SimpleString(dir.c_str()), SimpleString("env"), false, false, false,
                      "Envelope", true, 8, 100, true, nullptr, false);
    menu->linkWith(&linked, true);
    menu->linkWith(&linked, true);
    EXPECT_EQ(menu->linkedCount(), 1);
    ASSERT_EQ(linked.linkedCount(), 1);
    EXPECT_EQ(linked.linkedAt(0), menu.get());

    choose(*menu, {4, 1});  // "Bass", then "two"
    EXPECT_EQ(owner.calls, std::vector<RecordingOwner::Call>({{"load", two, 7}}));
    EXPECT_EQ(menu->getCurrentPreset().text(), two);
    EXPECT_EQ(menu->getSelectedIndex(), 5);
    EXPECT_STREQ(menu->getFixedLabel(), "two");
    EXPECT_EQ(checkedPositions(*menu), std::vector<std::int32_t>{4});
    EXPECT_EQ(checkedPositions(*menu->getSubmenu(0)), std::vector<std::int32_t>{1});
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].control, menu.get());
    EXPECT_FALSE(menu->isBusy());
    // The linked menu shows the same preset by its full path.
    EXPECT_EQ(linked.getCurrentPreset().text(), two);
    EXPECT_EQ(linked.getSelectedIndex(), 1);
    EXPECT_STREQ(linked.getFixedLabel(), "two");

    // A root entry; the submenu's mark goes.
    choose(*menu, {5});
    EXPECT_EQ(owner.calls.back(), (RecordingOwner::Call{"load", lead, 7}));
    EXPECT_EQ(menu->getSelectedIndex(), 6);
    EXPECT_TRUE(checkedPositions(*menu->getSubmenu(0)).empty());

    // A linked menu that goes leaves the other's list, linked one way or both: a later
    // load tells no one that is gone.
    {
        PresetMenu told(0, 0, &owner, nullptr, SimpleString(dir.c_str()), SimpleString("env"), false, false, false,
                        "Envelope", true, 9, 100, true, nullptr, false);
        menu->linkWith(&told, false);
        EXPECT_EQ(menu->linkedCount(), 2);
    }
    EXPECT_EQ(menu->linkedCount(), 1);
    {
        PresetMenu brief(0, 0, &owner, nullptr, SimpleString(dir.c_str()), SimpleString("env"), false, false, false,
                         "Envelope", true, 9, 100, true, nullptr, false);
        menu->linkWith(&brief, true);
        EXPECT_EQ(menu->linkedCount(), 2);
    }
    EXPECT_EQ(menu->linkedCount(), 1);
    choose(*menu, {4, 0});
    EXPECT_EQ(linked.getCurrentPreset().text(), one);
}

TEST_F(PresetMenuTest, KindNamesAndTheCurrentPresetInTheSaveEntry)
{
    struct Case {
        const char* name;
        bool append;
        const char* expected;
    };
    for (const Case& c : {Case{"Envelope", true, "Envelope Preset"}, Case{"Envelope", false, "Envelope"},
                          Case{"LFO preset", true, "LFO preset"}, Case{"", true, " Preset"}}) {
        PresetMenu menu(0, 0, &owner, nullptr, SimpleString(dir.c_str()), SimpleString("env"), true, false, false,
                        c.name, false, 1, 100, c.append, nullptr, false);
        EXPECT_EQ(std::string(menu.getKindName().text()), c.expected) << c.name;
    }

    writeFile(dir + "/Soft.env");
    auto menu = makeMenu(true);
    menu->setCurrentPresetPath(SimpleString((dir + "/Soft.env").c_str()));
    const Texts titles = flatTitles(*menu);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles[0], "Save Envelope Preset (Soft) ...");
    EXPECT_EQ(titles[std::size_t(menu->getSelectedIndex())], "Soft");
    EXPECT_STREQ(menu->getFixedLabel(), "Soft");
    EXPECT_TRUE(owner.calls.empty());
    SimpleString proposal;
    menu->getDefaultSavePath(proposal);
    EXPECT_EQ(proposal.text(), dir + "/Soft.env");
    // Among the commands no entry carries a mark.
    menu->selectIndex(1, false);
    EXPECT_TRUE(checkedPositions(*menu).empty());

    PresetMenu inFolder(0, 0, &owner, nullptr, SimpleString(dir.c_str()), SimpleString("env"), true, false, false,
                        "Envelope", true, 1, 100, true, nullptr, true);
    inFolder.setCurrentPresetPath(SimpleString(two.c_str()));
    inFolder.getDefaultSavePath(proposal);
    EXPECT_EQ(proposal.text(), dir + "/Bass");
}

TEST_F(PresetMenuTest, CopyAndPasteGoThroughOneBufferSharedByAllMenus)
{
    auto a = makeMenu(false, false, nullptr, 7);
    auto b = makeMenu(true, false, nullptr, 9);
    const char* tmp = std::getenv("TMPDIR");
    ASSERT_NE(tmp, nullptr);
    const std::string buffer = std::string(tmp) + "/TempPreset.env";

    choose(*a, {5});  // load lead: the current preset is the full path
    EXPECT_EQ(a->getCurrentPreset().text(), lead);
    choose(*b, {4, 0});  // load one in the other menu
    choose(*a, {1});  // Copy
    choose(*b, {2});  // Paste, in the other menu
    ASSERT_EQ(owner.calls.size(), 4u);
    EXPECT_EQ(owner.calls[1], (RecordingOwner::Call{"load", one, 9}));
    EXPECT_EQ(owner.calls[2], (RecordingOwner::Call{"save", buffer, 7}));
    EXPECT_EQ(owner.calls[3], (RecordingOwner::Call{"load", buffer, 9}));
    // After Paste, too, the current preset is the bare name.
    EXPECT_STREQ(b->getCurrentPreset().text(), "one");
    EXPECT_EQ(b->getSelectedIndex(), 4);
    EXPECT_TRUE(a->isCopyBufferPath(buffer.c_str()));
    EXPECT_TRUE(b->isCopyBufferPath(buffer.c_str()));
    EXPECT_FALSE(a->isCopyBufferPath(lead.c_str()));
    EXPECT_FALSE(a->isCopyBufferPath(nullptr));

    // After Copy the current preset is the bare name, shown and selected again.
    EXPECT_STREQ(a->getCurrentPreset().text(), "lead");
    EXPECT_STREQ(a->getFixedLabel(), "lead");
    EXPECT_EQ(a->getSelectedIndex(), 6);
    EXPECT_EQ(listener.calls.size(), 4u);

    // So the next Save proposes "untitled.env" in the preset folder; cancelled, nothing
    // is written and the menu goes back to the preset.
    choose(*a, {0}, [this] { user.queueFileCancel(); });
    EXPECT_EQ(lastRequest().kind, "file");
    EXPECT_EQ(lastRequest().title, "Save Envelope Preset");
    EXPECT_EQ(lastRequest().message, dir);
    EXPECT_EQ(user.saveNames.back(), "untitled.env");
    EXPECT_EQ(owner.calls.size(), 4u);
    EXPECT_EQ(a->getSelectedIndex(), 6);
    EXPECT_STREQ(a->getCurrentPreset().text(), "lead");
}

TEST_F(PresetMenuTest, SaveHandsTheChosenPathToTheOwnerAndTheLinkedMenus)
{
    auto menu = makeMenu(false);
    PresetMenu linked(0, 0, &owner, nullptr, SimpleString(dir.c_str()), SimpleString("env"), true, false, false,
                      "Envelope", true, 8, 100, true, nullptr, false);
    menu->linkWith(&linked, false);
    EXPECT_EQ(linked.linkedCount(), 0);
    const std::string warm = dir + "/Warm.env";
    choose(*menu, {0}, [this] { user.queuePaths({dir + "/Warm"}); });
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0], (RecordingOwner::Call{"save", warm, 7}));
    EXPECT_STREQ(menu->getCurrentPreset().text(), "Warm");
    // The saved file is listed and selected.
    EXPECT_EQ(pathsOf(*menu), Texts({"", "", "", "-", one, two, lead, warm}));
    EXPECT_EQ(menu->getSelectedIndex(), 7);
    EXPECT_EQ(linked.getCurrentPreset().text(), warm);
    SimpleString path;
    ASSERT_TRUE(linked.getCurrentPath(path));
    EXPECT_EQ(path.text(), warm);
    EXPECT_EQ(listener.calls.size(), 1u);
    // The bare name is no file, so the next proposal is untitled again.
    SimpleString proposal;
    menu->getDefaultSavePath(proposal);
    EXPECT_EQ(proposal.text(), dir + "/untitled.env");
}

TEST_F(PresetMenuTest, ASaveThatWroteNothingLeavesTheMenuAndItsLinkedMenusAsTheyWere)
{
    auto menu = makeMenu(false);
    PresetMenu linked(0, 0, &owner, nullptr, SimpleString(dir.c_str()), SimpleString("env"), true, false, false,
                      "Envelope", true, 8, 100, true, nullptr, false);
    menu->linkWith(&linked, false);
    choose(*menu, {5});  // lead
    const std::int32_t selected = menu->getSelectedIndex();
    const std::string linkedBefore = linked.getCurrentPreset().text();
    owner.failSaves = true;
    owner.calls.clear();
    choose(*menu, {0}, [this] { user.queuePaths({dir + "/Warm"}); });
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0].what, "save");
    // As after a cancelled save: the name shown before, nothing new listed.
    EXPECT_NE(std::string(menu->getCurrentPreset().text()).find("lead"), std::string::npos);
    EXPECT_EQ(std::string(menu->getCurrentPreset().text()).find("Warm"), std::string::npos);
    EXPECT_EQ(menu->getSelectedIndex(), selected);
    EXPECT_EQ(pathsOf(*menu), Texts({"", "", "", "-", one, two, lead}));
    EXPECT_EQ(linked.getCurrentPreset().text(), linkedBefore);
}

TEST_F(PresetMenuTest, ProtectedMenuOverAPackedFactoryBranch)
{
    const std::string presets = fs::path(dir).parent_path().string() + "/Presets";
    const std::string factory = presets + "/Factory";
    writeFile(factory + "/Envelopes/Deep.env");
    writeFile(factory + "/Envelopes/bright pad.env");
    writeFile(factory + "/Envelopes/Notes.txt");
    SimpleString messages("");
    ASSERT_EQ(packFolder(factory.c_str(), kAudioModeUnchanged, nullptr, nullptr, nullptr, 2, nullptr, 0, &messages, 1),
              0)
        << messages.text();
    ASSERT_TRUE(fs::exists(presets + "/Factory.db"));
    fs::remove_all(factory);
    const std::string userDir = presets + "/User/Envelopes";
    writeFile(userDir + "/Mine.env");

    const std::string root = factory + "/Envelopes";
    ProtectedPresetMenu menu(0, 0, &owner, &listener, SimpleString(root.c_str()), SimpleString("env"), true, true,
                             false, "Envelope", false, 3, 100);
    EXPECT_FALSE(fs::exists(factory)) << "the root inside the archive is not made on disk";
    EXPECT_STREQ(menu.getUserFolder().text(), userDir.c_str());
    EXPECT_EQ(flatTitles(menu), concat(commands, {"bright pad", "Deep", "-", "Mine"}));
    EXPECT_EQ(pathsOf(menu), Texts({"", "", "", "-", root + "/bright pad.env", root + "/Deep.env", "-",
                                    userDir + "/Mine.env"}));

    // No current preset: the dialog starts in the user folder at untitled.env.
    choose(menu, {0}, [this] { user.queueFileCancel(); });
    EXPECT_EQ(lastRequest().kind, "file");
    EXPECT_EQ(lastRequest().message, userDir);
    EXPECT_EQ(user.saveNames.back(), "untitled.env");

    // A name inside the archive is refused with the notice; nothing is written.
    const std::size_t before = requestCount();
    choose(menu, {0}, [&] { user.queuePaths({root + "/New"}); });
    ASSERT_EQ(requestCount(), before + 3);  // the menu, the file selector, the notice
    EXPECT_EQ(lastRequest().kind, "panel");
    EXPECT_EQ(lastRequest().title, "Notice");
    EXPECT_EQ(lastRequest().message, "Cannot save presets into Factory folder");
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_FALSE(fs::exists(factory));

    // A loaded factory preset lies in the archive: the proposal stays in the user folder.
    choose(menu, {5});  // "Deep"
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0], (RecordingOwner::Call{"load", root + "/Deep.env", 3}));
    SimpleString proposal;
    menu.getDefaultSavePath(proposal);
    EXPECT_EQ(proposal.text(), userDir + "/untitled.env");
    // A user preset is proposed as it is, and saving there is accepted.
    choose(menu, {7});  // "Mine"
    EXPECT_EQ(owner.calls.back(), (RecordingOwner::Call{"load", userDir + "/Mine.env", 3}));
    menu.getDefaultSavePath(proposal);
    EXPECT_EQ(proposal.text(), userDir + "/Mine.env");
    EXPECT_TRUE(menu.acceptSavePath(proposal));
    EXPECT_EQ(menu.getSelectedIndex(), 7);

    // Next from the last factory preset crosses the separator into the user branch.
    choose(menu, {5});
    menu.selectNextPreset();
    EXPECT_EQ(owner.calls.back(), (RecordingOwner::Call{"load", userDir + "/Mine.env", 3}));

    // Another root forgets the user folder.
    menu.setRootFolder(SimpleString((presets + "/Other").c_str()), true);
    EXPECT_TRUE(fs::is_directory(presets + "/Other"));
    EXPECT_STREQ(menu.getUserFolder().text(), "");
    EXPECT_STREQ(menu.getCurrentPreset().text(), "");
}

TEST_F(PresetMenuTest, SteppingWrapsAroundThePresets)
{
    auto menu = makeMenu(false);
    menu->selectFirstPreset();
    EXPECT_EQ(menu->getSelectedIndex(), 4);
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_TRUE(listener.calls.empty());

    struct Step {
        void (PresetMenu::*op)();
        std::int32_t index;
        std::string path;
    };
    const std::vector<Step> steps = {
        {&PresetMenu::selectPreviousPreset, 6, lead},  // from the first: the last
        {&PresetMenu::selectNextPreset, 4, one},       // from the last: the first after the commands
        {&PresetMenu::selectNextPreset, 5, two},
        {&PresetMenu::selectPreviousPreset, 4, one},
        {&PresetMenu::selectLastPreset, 6, lead},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        (menu.get()->*steps[i].op)();
        EXPECT_EQ(menu->getSelectedIndex(), steps[i].index) << i;
        ASSERT_EQ(owner.calls.size(), i + 1) << i;
        EXPECT_EQ(owner.calls.back(), (RecordingOwner::Call{"load", steps[i].path, 7})) << i;
        EXPECT_EQ(listener.calls.size(), i + 1) << i;
    }
    // From no selection, next takes the first preset.
    menu->resetToPrompt();
    menu->selectNextPreset();
    EXPECT_EQ(owner.calls.back(), (RecordingOwner::Call{"load", one, 7}));

    // Without commands the first preset is flat index 0.
    PresetMenu plain(0, 0, &owner, nullptr, SimpleString(dir.c_str()), SimpleString("env"), false, false, false,
                     "Envelope", true, 2, 100, true, nullptr, false);
    plain.selectLastPreset();
    EXPECT_EQ(plain.getSelectedIndex(), 2);
    plain.selectPreviousPreset();
    plain.selectPreviousPreset();
    EXPECT_EQ(owner.calls.back(), (RecordingOwner::Call{"load", one, 2}));
    plain.selectPreviousPreset();
    EXPECT_EQ(owner.calls.back(), (RecordingOwner::Call{"load", lead, 2}));
}

TEST_F(PresetMenuTest, WheelSkipsTheCommandsWhenAsked)
{
    auto menu = makeMenu(true, true);
    menu->selectFirstPreset();
    const Point at(15, 25);
    // Up from the first preset: the commands are skipped, so the first preset again.
    menu->onWheel(at, 1.0f, 0);
    EXPECT_EQ(menu->getSelectedIndex(), 4);
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0], (RecordingOwner::Call{"load", one, 7}));
    menu->onWheel(at, -1.0f, 0);
    EXPECT_EQ(owner.calls.back(), (RecordingOwner::Call{"load", two, 7}));
    for (int i = 0; i < 6; ++i)
        menu->onWheel(at, 1.0f, 0);
    EXPECT_EQ(menu->getSelectedIndex(), 4);
    for (const auto& call : owner.calls)
        EXPECT_EQ(call.what, "load");
    EXPECT_EQ(listener.calls.size(), owner.calls.size());

    // After the prompt one step selects the first preset.
    menu->resetToPrompt();
    EXPECT_EQ(menu->getSelectedIndex(), 99050);
    EXPECT_STREQ(menu->getFixedLabel(), "Envelope Presets");
    EXPECT_STREQ(menu->getCurrentPreset().text(), "");
    EXPECT_TRUE(checkedPositions(*menu).empty());
    menu->onWheel(at, -1.0f, 0);
    EXPECT_EQ(menu->getSelectedIndex(), 4);

    // With the flag clear it selects flat index 0, the Save command, which opens the
    // dialog (cancelled here: nothing saved).
    auto open = makeMenu(true, false);
    open->resetToPrompt();
    const std::size_t loads = owner.calls.size();
    open->onWheel(at, -1.0f, 0);
    EXPECT_EQ(open->getSelectedIndex(), 0);
    EXPECT_EQ(lastRequest().kind, "file");
    EXPECT_EQ(owner.calls.size(), loads);
    // Without the flag the wheel reaches the commands: up from the first preset is Paste.
    open->selectFirstPreset();
    open->onWheel(at, 1.0f, 0);
    EXPECT_EQ(owner.calls.back(), (RecordingOwner::Call{"load", std::string(std::getenv("TMPDIR")) + "/TempPreset.env", 7}));

    menu->wheelEnabled = 0;
    const std::size_t calls = owner.calls.size();
    menu->onWheel(at, 1.0f, 0);
    EXPECT_EQ(owner.calls.size(), calls);
}

TEST_F(PresetMenuTest, SkippedFoldersVanishedFilesExtraEntriesAndLazyListing)
{
    writeFile(dir + "/_Drafts/draft.env");
    StringList extras;
    extras.addCString("Refresh list");
    extras.addCString("");
    auto menu = makeMenu(false, false, &extras);
    menu->setSkipPrefix("_");
    menu->rebuild(true);
    EXPECT_EQ(flatTitles(*menu), concat({"Save Envelope Preset ...", "Copy Envelope Preset", "Paste Envelope Preset",
                                         "Refresh list", "-"},
                                        {"one", "two", "lead"}));

    // A file that vanished after the listing is not loaded; the listener still hears.
    fs::remove(lead);
    choose(*menu, {6});
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_EQ(listener.calls.size(), 1u);

    // The entry after the commands of a menu that is not lazy lists the folder again.
    writeFile(dir + "/new.env");
    choose(*menu, {3});
    EXPECT_EQ(pathsOf(*menu), Texts({"", "", "", "", "-", one, two, dir + "/new.env"}));
    EXPECT_TRUE(owner.calls.empty());

    // On a lazy menu the same entry is an entry of the caller's: it becomes the label.
    auto lazy = makeMenu(true, false, &extras);
    EXPECT_EQ(lazy->getNbEntries(), 0);
    char text[256];
    EXPECT_EQ(lazy->getChoiceCount(text), 9999888);
    EXPECT_EQ(lazy->flatCount(), 9);  // the drafts are listed without the prefix
    user.queueMenuEntry(3);
    Point where(15, 25);
    lazy->onMouseDown(where, kLButton);
    EXPECT_STREQ(lazy->getFixedLabel(), "Refresh list");
    EXPECT_EQ(lazy->getSelectedIndex(), 3);
    EXPECT_TRUE(owner.calls.empty());
    // A file added later is there at the next opening.
    writeFile(dir + "/later.env");
    user.queueMenuCancel();
    lazy->onMouseDown(where, kLButton);
    EXPECT_EQ(pathsOf(*lazy).back(), dir + "/new.env");
    EXPECT_EQ(pathsOf(*lazy)[std::size_t(lazy->flatCount()) - 2], dir + "/later.env");

    // A lazy folder menu lists before it steps.
    RecordingListener hears;
    FolderMenu folders(0, 0, &hears, SimpleString(dir.c_str()), SimpleString("env"), true);
    EXPECT_EQ(folders.getNbEntries(), 0);
    folders.step(1);
    EXPECT_EQ(pathsOf(folders), Texts({dir + "/_Drafts/draft.env", one, two, dir + "/later.env", dir + "/new.env"}));
    EXPECT_EQ(folders.getSelectedIndex(), 1);
    writeFile(dir + "/zulu.env");
    EXPECT_TRUE(folders.selectNext());
    EXPECT_EQ(pathsOf(folders).back(), dir + "/zulu.env");
}

TEST_F(PresetMenuTest, HostileFoldersAndUnusualNames)
{
    const std::string odd = brastel::test::makeTempDir("odd");
    writeFile(odd + "/Zed.env");
    writeFile(odd + "/bass Line.env");
    writeFile(odd + "/Caf\xe9 Keys.env");
    writeFile(odd + "/alpha.env");
    writeFile(odd + "/Deep/inner.env");
    ASSERT_EQ(symlink(odd.c_str(), (odd + "/Deep/back").c_str()), 0);
    ASSERT_EQ(symlink(".", (odd + "/self").c_str()), 0);
    PresetMenu menu(0, 0, &owner, nullptr, SimpleString(odd.c_str()), SimpleString("env"), false, false, false,
                    "Envelope", false, 1, 100, true, nullptr, false);
    EXPECT_EQ(flatTitles(menu), Texts({"alpha", "bass Line", "Caf\xe9 Keys", "inner", "Zed"}));
    EXPECT_EQ(pathsOf(menu), Texts({odd + "/alpha.env", odd + "/bass Line.env", odd + "/Caf\xe9 Keys.env",
                                    odd + "/Deep/inner.env", odd + "/Zed.env"}));
    // The looping links are submenus with nothing in them.
    ASSERT_EQ(menu.getSubmenuCount(), 2);
    EXPECT_EQ(menu.getSubmenu(1)->getNbEntries(), 0);
    EXPECT_EQ(menu.getSubmenu(0)->getSubmenuCount(), 1);
    EXPECT_EQ(menu.getSubmenu(0)->getSubmenu(0)->getNbEntries(), 0);
    EXPECT_TRUE(menu.selectByPath(SimpleString((odd + "/Caf\xe9 Keys.env").c_str())));
    EXPECT_EQ(menu.getSelectedIndex(), 2);
    EXPECT_STREQ(menu.getFixedLabel(), "Caf\xe9 Keys");
    EXPECT_TRUE(menu.selectByName("Caf\xe9 Keys"));
    EXPECT_STREQ(menu.getCurrentPreset().text(), "Caf\xe9 Keys");
    EXPECT_FALSE(menu.selectByName("caf\xe9 keys"));
}

TEST_F(PresetMenuTest, FolderPresetMenuListsFoldersAndExtraRoots)
{
    const std::string bundles = brastel::test::makeTempDir("bundles");
    writeFile(bundles + "/Strings/a.wav");
    writeFile(bundles + "/Pads/Soft/x.wav");
    writeFile(bundles + "/Pads/Hard/x.wav");
    writeFile(bundles + "/loose.env");
    const std::string extra = brastel::test::makeTempDir("extra") + "/Mine";
    writeFile(extra + "/Own/y.wav");
    FolderPresetMenu menu(0, 0, &owner, &listener, SimpleString(bundles.c_str()), SimpleString("env"), false, false,
                          false, "Bundle", true, 4, 100, false, nullptr, false);
    menu.extraFolders.addCString(extra.c_str());
    menu.extraFoldersTitle.assign("More");
    menu.rebuild(true);
    EXPECT_EQ(flatTitles(menu), Texts({"Hard", "Soft", "Strings", "Own"}));
    EXPECT_EQ(pathsOf(menu), Texts({bundles + "/Pads/Hard", bundles + "/Pads/Soft", bundles + "/Strings",
                                    extra + "/Own"}));
    ASSERT_EQ(menu.getSubmenuCount(), 2);
    EXPECT_EQ(menu.getEntry(0)->getTitle(), "Pads");
    EXPECT_EQ(menu.getEntry(2)->getTitle(), "More");
    ASSERT_EQ(menu.getSubmenu(1)->getSubmenuCount(), 1);
    EXPECT_EQ(menu.getSubmenu(1)->getEntry(0)->getTitle(), "Mine");

    // Without a group title the extra folder sits in the menu itself.
    menu.extraFoldersTitle.assign("");
    menu.rebuild(true);
    EXPECT_EQ(menu.getEntry(2)->getTitle(), "Mine");
    user.queueMenuEntry(0);
    user.queueMenuEntry(1);
    Point where(5, 5);
    menu.onMouseDown(where, kLButton);
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0], (RecordingOwner::Call{"load", bundles + "/Pads/Soft", 4}));
}

TEST_F(PresetMenuTest, LazyOpeningsKeepAnUnchangedListingAndSeeEveryChange)
{
    ageTree(dir);
    auto menu = makeMenu(true);
    Point where(15, 25);
    auto open = [&] {
        user.queueMenuCancel();
        menu->onMouseDown(where, kLButton);
    };
    choose(*menu, {4, 0});  // load "one": the save entry now names it
    EXPECT_EQ(flatTitles(*menu)[0], "Save Envelope Preset (one) ...");
    ageTree(dir);
    open();
    ASSERT_EQ(menu->getSubmenuCount(), 1);
    const NestedPopupMenu* bass = menu->getSubmenu(0);
    open();
    open();
    // Nothing changed: the same submenu, the same selection and marks.
    EXPECT_EQ(menu->getSubmenu(0), bass);
    EXPECT_EQ(menu->getSelectedIndex(), 4);
    EXPECT_EQ(checkedPositions(*menu), std::vector<std::int32_t>{4});

    struct Change {
        std::function<void()> make;
        Texts paths;
    };
    const std::vector<Change> changes = {
        {[&] { writeFile(dir + "/added.env"); }, {"", "", "", "-", dir + "/added.env", one, two, lead}},
        {[&] { fs::remove(two); }, {"", "", "", "-", dir + "/added.env", one, lead}},
        {[&] { fs::rename(dir + "/Bass", dir + "/Bass 2"); },
         {"", "", "", "-", dir + "/added.env", dir + "/Bass 2/one.env", lead}},
        {[&] { writeFile(dir + "/Bass 2/Deeper/x.env"); },
         {"", "", "", "-", dir + "/added.env", dir + "/Bass 2/Deeper/x.env", dir + "/Bass 2/one.env", lead}},
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        ageTree(dir);
        open();
        changes[i].make();
        open();
        EXPECT_EQ(pathsOf(*menu), changes[i].paths) << i;
    }
    // Changed again within the same tick of the file system's clock (the folder's time
    // stays what it was at the listing): a folder changed this recently is listed again.
    const std::string deeper = dir + "/Bass 2/Deeper";
    struct stat before;
    ASSERT_EQ(stat(deeper.c_str(), &before), 0);
    open();
    writeFile(deeper + "/y.env");
    const struct timespec same[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, deeper.c_str(), same, 0), 0);
    open();
    EXPECT_EQ(pathsOf(*menu).size(), 9u);
    // A caller's own change of the entries is not taken for the listing either.
    ageTree(dir);
    open();
    menu->addEntry("stray");
    open();
    EXPECT_EQ(menu->flatCount(), std::int32_t(pathsOf(*menu).size()));
}

TEST_F(PresetMenuTest, ArchiveEntriesNamedDotOrDotDotAreNotWalked)
{
    // Written by the independent archive writer: a table whose folders hold entries
    // named "." and "..", which would lead the walk back up the tree.
    const std::string presets = brastel::test::makeTempDir("hostile") + "/Presets";
    fs::create_directories(presets);
    ASSERT_TRUE(archivetest::writeArchiveFromJson(
        presets + "/Factory.db",
        R"({"Envelopes": {"..": {"a.env": "x"}, ".": {"b.env": "y"}, "ok.env": "z",)"
        R"( "Sub": {"..": {"c.env": "w"}, "in.env": "v"}}})"));
    const std::string root = presets + "/Factory/Envelopes";
    RecordingListener hears;
    FolderMenu menu(0, 0, &hears, SimpleString(root.c_str()), SimpleString("env"), false);
    EXPECT_EQ(flatTitles(menu), Texts({"ok", "in"}));
    EXPECT_EQ(pathsOf(menu), Texts({root + "/ok.env", root + "/Sub/in.env"}));
    // A plain folder menu reports a choice to its owner with the flat index.
    user.queueMenuEntry(1);
    user.queueMenuEntry(0);
    Point where(5, 5);
    menu.onMouseDown(where, kLButton);
    ASSERT_EQ(hears.calls.size(), 1u);
    EXPECT_EQ(hears.calls[0].control, &menu);
    SimpleString path;
    ASSERT_TRUE(menu.getCurrentPath(path));
    EXPECT_EQ(path.text(), root + "/Sub/in.env");
    EXPECT_STREQ(menu.getFixedLabel(), "in");
}
