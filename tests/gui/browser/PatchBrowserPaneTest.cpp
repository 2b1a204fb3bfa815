// The part's browsers: the directory column over factory, expansion, user and "Sharing"
// libraries, the selection a browser opens with, the Sorvelle view's return to the
// directory chosen before it, the patch browser's load job (coalesced clicks, load
// flags, the "BrDir%d" key, notices carried to the main thread) against a part engine
// whose loads block until the test lets them go, and the tag writing of both browsers.
#include "../../engine/PartEngineUnderTest.h"
#include "BrowserTestSupport.h"
#include "GatedPart.h"
#include "Frame.h"
#include "KitTestSupport.h"
#include "ListPane.h"
#include "ModalResponder.h"
#include "PlatformStandIn.h"
#include "PatchBrowserPane.h"
#include "PopupMenu.h"
#include "PreferenceStore.h"
#include "SoundDesignerMode.h"
#include "SoundSourceBrowserPane.h"
#include "TextList.h"
#include "UndoManager.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace patchbrowsertest {

using browsertest::FixtureLibraries;
using browsertest::GatedPart;

class CountingOwner : public browsertest::RecordingBrowserOwner {
public:
    bool postViewWork() override
    {
        ++posts;
        return true;
    }
    std::atomic<int> posts{0};
};

// Records the notice panels shown.
struct Panels {
    struct Shown {
        std::string title;
        std::string message;
    };
    Panels()
    {
        platformSetAlertHandler([this](const char* title, const char* text, const char* const*, int) {
            shown.push_back({title ? title : "", text ? text : ""});
            return 0;
        });
    }
    ~Panels() { platformSetAlertHandler(nullptr); }
    std::vector<Shown> shown;
};

std::string preference(const char* key)
{
    SimpleString value("", SimpleString::zeroed);
    if (!readPreferenceString("General", key, value, nullptr))
        return "<none>";
    return value.text();
}


std::string directoryText(BrowserPane* browser)
{
    SimpleString text("", SimpleString::zeroed);
    browser->directoryChoice(text);
    return text.text();
}

// Waits until the browser's load job has ended; false after two seconds.
bool waitUntilIdle(PatchBrowserPane* browser)
{
    brastel::test::eventually([&] { return !browser->loadBusy(); },
                              [&] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    return !browser->loadBusy();
}

class PatchBrowserFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        PreferenceStore::removeSharedScope(SimpleString("General"));
        part.setPartNumber(3);
    }
    void TearDown() override
    {
        part.gated = false;
        part.openGate();
        if (browser) {
            waitUntilIdle(browser);
            frame->removeView(static_cast<GOPane*>(browser), true);
        }
        setSoundDesignerMode(false);
        frame->forget();
    }
    PatchBrowserPane* open(std::int32_t menuLevelMode = 0, std::int32_t* lockMask = nullptr)
    {
        BrowserSettings settings;
        settings.owner = &owner;
        settings.index = libraries.index.get();
        settings.engine = &part;
        settings.libraryTitle = "Fixture Library";
        settings.libraryLevelMode = true;
        settings.menuLevelMode = menuLevelMode;
        settings.tagBase = 397;
        settings.lockMask = lockMask;
        browser = new PatchBrowserPane(nullptr, settings, nullptr);
        browser->build();
        frame->addView(static_cast<GOPane*>(browser));
        return browser;
    }
    // The row of the item with that name; -1 when not shown.
    int rowOf(const char* name) { return browser->itemList()->getList()->indexOf(name); }
    std::string itemPath(const char* library, const char* name)
    {
        return libraries.folderOf(library) + "/Items/" + name + ".zmap";
    }

    kittest::KitScope scope;
    kit::Frame* frame = new kit::Frame(kit::Rect(0, 0, 1200, 720), nullptr, nullptr);
    FixtureLibraries libraries;
    CountingOwner owner;
    GatedPart part;
    PatchBrowserPane* browser = nullptr;
};

// ---- the directory column -------------------------------------------------------------------

// Libraries under a "Factory", a "Cobalune" (expansion) and a user folder; the user
// folder holds a library named "Sharing".
struct DirectoryLibraries {
    DirectoryLibraries()
    {
        root = brastel::test::makeTempDir("directory");
        const char* layout[][2] = {{"Factory", "Strings"}, {"Factory", "Keys"}, {"Cobalune", "Expansion"},
                                   {"User", "Mine"},        {"User", "Sharing"}, {"User", "Drafts"}};
        PointerArray list;
        for (const auto& place : layout) {
            const std::string parent = root + "/" + place[0];
            browsertest::writeItem(parent + "/" + place[1] + "/Items/" + place[1] + " Item.zmap", "none.wav",
                                   "Type=Pad");
        }
        for (const char* parent : {"Factory", "Cobalune", "User"})
            addLibraryIndexesForFolder(list, SimpleString((root + "/" + parent).c_str()), nullptr, nullptr, "zmap",
                                       0, 1, 1, 0, nullptr, nullptr, 0, 0, nullptr, nullptr);
        index = std::make_unique<Index>(list, -1);
        EXPECT_EQ(index->buildDiskIndexesFromLibraryData(), 1);
    }
    std::string root;
    std::unique_ptr<Index> index;
};

std::vector<std::string> titles(kit::OptionMenu* menu)
{
    std::vector<std::string> out;
    for (int i = 0; i < menu->getNbEntries(); ++i)
        out.push_back(menu->getEntry(i)->getTitle());
    return out;
}

TEST(DirectoryColumn, GroupsFactoryLibrariesAndListsUserDirectoriesWithoutSharing)
{
    kittest::KitScope scope;
    DirectoryLibraries libraries;
    struct Case {
        bool sharing;
        std::vector<std::string> entries;
        int afterSecondSeparator;
    };
    const Case cases[] = {
        {true, {"All", "All Quillmont", "-", "Keys", "Strings", "-", "Sharing", "User Directories"}, 2},
        {false, {"All", "All Quillmont", "-", "Keys", "Strings", "-", "User Directories"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sharing ? "sharing enabled" : "sharing off");
        BrowserSettings settings;
        settings.index = libraries.index.get();
        settings.libraryTitle = "Fixture Library";
        settings.libraryLevelMode = true;
        settings.menuLevelMode = 1;
        auto* browser = new browsertest::TestBrowser(nullptr, settings);
        browser->setSharingEnabled(c.sharing);
        browser->build();
        auto* menu = dynamic_cast<PopupMenu*>(browser->levelColumn(0));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(titles(menu), c.entries);
        EXPECT_EQ(browser->directoryEntryCount(), c.afterSecondSeparator);
        kit::OptionMenu* users = menu->getEntry(menu->getNbEntries() - 1)->getSubmenu();
        ASSERT_NE(users, nullptr);
        // Sorted, the "Sharing" library left out: it has its own entry.
        EXPECT_EQ(titles(users), std::vector<std::string>({"Drafts", "Mine"}));
        // Without a start-up directory the browser opens on the factory libraries.
        PreferenceStore::removeSharedScope(SimpleString("General"));
        browser->restoreStartupSelection();
        SimpleString chosen("", SimpleString::zeroed);
        browser->directoryChoice(chosen);
        EXPECT_STREQ(chosen.text(), "All Quillmont");
        EXPECT_EQ(browser->itemList()->lineCount(), 3) << "the items of the factory and expansion libraries";
        static_cast<GOPane*>(browser)->forget();
    }
}

// ---- the selection a browser opens with --------------------------------------------------

TEST_F(PatchBrowserFixture, EveryBrowserOpensOnTheStartupDirectoryOrWhatAutoRecallKeeps)
{
    struct Case {
        const char* startup;  // null: no key
        const char* recalled; // part 3's key; null: none
        std::int32_t answer;
        const char* opensOn;
        bool isEntry;  // one of the column's entries, which the filtering keeps chosen
    };
    const Case cases[] = {
        // These fixture libraries are no factory libraries: the first filtering finds
        // nothing under "All Quillmont" and widens the column to "All".
        {nullptr, nullptr, 1, "All Quillmont", false},
        {"Auto Recall", "B", 0, "All Quillmont", false},  // one character names no directory
        {"Auto Recall", "Gamma", 0, "Gamma", true},
        {"Beta", "Gamma", 1, "Beta", true},
        {"auto recall", nullptr, 1, "auto recall", false},  // the key is case-sensitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opensOn);
        PreferenceStore::removeSharedScope(SimpleString("General"));
        if (c.startup)
            writePreferenceString("General", "StartupBrowserDirectory_v2", c.startup, false);
        if (c.recalled)
            writePreferenceString("General", "BrDir3", c.recalled, false);
        open();
        StringList selection;
        EXPECT_EQ(browser->getStartupSelection(selection), c.answer);
        ASSERT_EQ(selection.count(), 6);
        EXPECT_STREQ(selection.textAt(0), c.opensOn);
        for (int i = 1; i < 6; ++i)
            EXPECT_STREQ(selection.textAt(i), "All");
        browser->restoreStartupSelection();
        EXPECT_EQ(directoryText(browser), c.isEntry ? c.opensOn : "All");
        frame->removeView(static_cast<GOPane*>(browser), true);
        browser = nullptr;
    }
}

TEST_F(PatchBrowserFixture, LeavingTheSorvelleViewRestoresTheDirectoryChosenBeforeIt)
{
    // The column as a list, and as a menu whose user libraries lie in a submenu (the
    // choice made there, as the menu hands it on, becomes the menu's own entry).
    for (const std::int32_t menuLevelMode : {0, 1}) {
        SCOPED_TRACE(menuLevelMode ? "menu" : "list");
        open(menuLevelMode);
        if (ListPane* directory = browser->levelList(0)) {
            ASSERT_TRUE(directory->selectText("Beta"));
            browser->refreshLevelsFrom(0);
        } else {
            auto* menu = dynamic_cast<PopupMenu*>(browser->levelColumn(0));
            ASSERT_NE(menu, nullptr);
            const std::int32_t users = menu->getNbEntries() - 1;
            kit::OptionMenu* submenu = menu->getEntry(users)->getSubmenu();
            ASSERT_NE(submenu, nullptr);
            ASSERT_EQ(submenu->getEntry(1)->getTitle(), "Beta");
            kit::ScriptedResponder user;
            kit::setModalResponder(&user);
            user.queueMenuEntry(1);
            menu->takeChoice(users);
            kit::setModalResponder(nullptr);
        }
        ASSERT_EQ(directoryText(browser), "Beta");
        ASSERT_EQ(browser->itemList()->lineCount(), 2);

        browser->setViewMode(kSorvelleViewMode);
        EXPECT_EQ(directoryText(browser), "All");
        browser->setViewMode(1);
        EXPECT_EQ(directoryText(browser), "Beta");
        EXPECT_EQ(browser->itemList()->lineCount(), 2);
        EXPECT_FALSE(browser->headerMenu(2)->isVisible()) << "the folder view hides the header menus";
        browser->setViewMode(0);
        EXPECT_TRUE(browser->headerMenu(2)->isVisible());
        EXPECT_EQ(directoryText(browser), "Beta");
        frame->removeView(static_cast<GOPane*>(browser), true);
        browser = nullptr;
    }
}

// ---- the load job --------------------------------------------------------------------------

// ---- the main window's view in the browser -------------------------------------------------

// A view the window hands over moves out of its holder (a pane, or another browser, which
// then no longer shows or hides it), shows with the full layout only, and survives the
// browser: the window deletes it.
TEST_F(PatchBrowserFixture, TheWindowsViewShowsWithTheFullLayoutMovesBetweenBrowsersAndOutlivesThem)
{
    PatchBrowserPane* first = open();
    GOPane holder(nullptr, -1);
    auto* view = new PopupMenu(659, 9, nullptr, -1, false, false, 0, 72);
    view->addEntry("Part 1");
    holder.addView(view);
    const kit::Rect place = view->getViewSize();

    first->setLayout(1);
    first->setExtraView(view);
    EXPECT_FALSE(holder.isChild(view));
    EXPECT_TRUE(first->isChild(view));
    EXPECT_EQ(first->extraView(), view);
    EXPECT_FALSE(view->isVisible()) << "taken while compact";
    for (int mode : {0, 1, 2, 0}) {
        SCOPED_TRACE(mode);
        first->setLayout(mode);
        EXPECT_EQ(view->isVisible(), mode == 0);
        EXPECT_EQ(first->compactMode(), mode != 0);
    }
    EXPECT_EQ(view->getViewSize(), place) << "its place in the window stays";
    EXPECT_EQ(place.left, 659);

    // A second browser, full size, takes it: the first one's layout no longer touches it.
    BrowserSettings settings;
    settings.index = libraries.index.get();
    settings.engine = &part;
    auto* second = new PatchBrowserPane(nullptr, settings, nullptr);
    second->build();
    second->setLayout(0);
    second->setExtraView(view);
    EXPECT_EQ(first->extraView(), nullptr);
    EXPECT_FALSE(first->isChild(view));
    EXPECT_TRUE(second->isChild(view));
    EXPECT_TRUE(view->isVisible());
    first->setLayout(1);
    EXPECT_TRUE(view->isVisible());
    second->setLayout(1);
    EXPECT_FALSE(view->isVisible());

    // The browser goes; the view is left unowned and whole.
    second->forget();
    EXPECT_EQ(view->getParentView(), nullptr);
    holder.addView(view);
    ASSERT_EQ(view->getNbEntries(), 1);
    EXPECT_EQ(view->getEntry(0)->getTitle(), "Part 1");
    holder.removeOwnedView(view, false);
    view->forget();
}

TEST_F(PatchBrowserFixture, ClicksDuringASlowLoadGiveOneMoreLoadOfTheLastItemAndOnlyItStoresTheDirectory)
{
    open();
    const int first = rowOf("Warm Pad");
    ASSERT_GE(first, 0);
    browser->selectRow(first);
    ASSERT_TRUE(part.waitForLoads(1));
    EXPECT_TRUE(browser->loadBusy());
    for (const char* name : {"Glass Keys", "Deep Bass", "Dark Pad"}) {
        ASSERT_GE(rowOf(name), 0) << name;
        browser->selectRow(rowOf(name));
    }
    EXPECT_TRUE(browser->reloadPending());
    part.openGate();
    ASSERT_TRUE(part.waitForLoads(2));
    EXPECT_EQ(preference("BrDir3"), "<none>") << "the overtaken load stored its directory";
    part.openGate();
    ASSERT_TRUE(waitUntilIdle(browser));
    EXPECT_EQ(part.loadedPaths(), std::vector<std::string>({itemPath("Alpha", "Warm Pad"),
                                                            itemPath("Beta", "Dark Pad")}));
    EXPECT_EQ(browser->loadsRun(), 2);
    EXPECT_EQ(preference("BrDir3"), "All");

    // The directory column's text is what part 3's key keeps.
    ASSERT_TRUE(browser->levelList(0)->selectText("Gamma"));
    browser->refreshLevelsFrom(0);
    browser->selectRow(rowOf("Pluck Keys"));
    part.openGate();
    ASSERT_TRUE(waitUntilIdle(browser));
    EXPECT_EQ(part.loadedPaths().back(), itemPath("Gamma", "Pluck Keys"));
    EXPECT_EQ(preference("BrDir3"), "Gamma");
    EXPECT_EQ(preference("BrDir0"), "<none>");
}

struct RecordingUndo : UndoManager {
    void completeLastStep(const char*) override {}
};

TEST_F(PatchBrowserFixture, ALoadOverAnEditedPartRecordsOnePatchLoadStep)
{
    RecordingUndo undo;
    part.setUndoManager(&undo);
    part.gated = false;
    part.setModified(1);
    open();
    browser->selectRow(0);
    ASSERT_TRUE(waitUntilIdle(browser));
    ASSERT_EQ(undo.stepCount(), 1);
    EXPECT_STREQ(undo.getStep(0)->label.text(), "Patch load");
    EXPECT_EQ(undo.getStep(0)->part, 3);
    EXPECT_EQ(undo.getStep(0)->changeId, PatchBrowserPane::kUndoKind);
    EXPECT_EQ(part.isModified(), 0);
    // A part not edited since: no step.
    browser->selectRow(1);
    ASSERT_TRUE(waitUntilIdle(browser));
    EXPECT_EQ(undo.stepCount(), 1);
    frame->removeView(static_cast<GOPane*>(browser), true);
    browser = nullptr;
    part.setUndoManager(nullptr);
}

TEST_F(PatchBrowserFixture, TheEngineGetsTheLockMaskWithoutTheLearnBit)
{
    constexpr std::uint32_t kArpeggiatorBit = 1u << 1;
    struct Case {
        bool hasMask;
        std::uint32_t mask;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {false, 0, 0xdfffffffu},
        {true, ~kArpeggiatorBit, ~kArpeggiatorBit & ~PatchBrowserPane::kKeptLoadBit},
        {true, 0x00008001u, 0x00008001u},
    };
    part.gated = false;
    for (const Case& c : cases) {
        std::int32_t mask = std::int32_t(c.mask);
        open(0, c.hasMask ? &mask : nullptr);
        browser->selectRow(0);
        ASSERT_TRUE(waitUntilIdle(browser));
        ASSERT_FALSE(part.flags.empty());
        EXPECT_EQ(part.flags.back(), c.expected) << std::hex << c.mask;
        if (c.hasMask && !(c.mask & kArpeggiatorBit))
            EXPECT_EQ(part.flags.back() & kArpeggiatorBit, 0u);
        frame->removeView(static_cast<GOPane*>(browser), true);
        browser = nullptr;
    }
}

TEST_F(PatchBrowserFixture, AForeignPatchsNoticeWaitsForTheMainThreadsDrain)
{
    Panels user;
    setSoundDesignerMode(true);
    part.gated = false;
    part.answer = 2;
    open();
    BrowserPane::runQueuedViewWork();
    const int postsBefore = owner.posts.load();
    browser->selectRow(0);
    ASSERT_TRUE(waitUntilIdle(browser));
    EXPECT_GT(owner.posts.load(), postsBefore) << "the job asked for the main thread";
    EXPECT_TRUE(user.shown.empty()) << "a view changed before the drain";

    EXPECT_EQ(BrowserPane::runQueuedViewWork(), 1);
    ASSERT_EQ(user.shown.size(), 1u);
    EXPECT_EQ(user.shown[0].title, "Notice");
    EXPECT_EQ(user.shown[0].message, "Patch file does not match plugin kind");
    EXPECT_EQ(BrowserPane::runQueuedViewWork(), 0) << "the work runs once";
}

TEST_F(PatchBrowserFixture, AnIndexRebuildRefillsTheViewsOnlyAtTheDrain)
{
    open();
    ASSERT_EQ(browser->itemList()->lineCount(), 7);
    BrowserPane::runQueuedViewWork();
    // A choice not filtered yet: the refill after the rebuild applies it.
    ASSERT_TRUE(browser->levelList(0)->selectText("Beta"));
    const std::size_t filterings = owner.listChanges.size();
    browser->queueIndexRebuild(false);
    brastel::test::eventually([&] { return owner.posts.load() != 0; },
                              [&] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    ASSERT_GT(owner.posts.load(), 0);
    EXPECT_FALSE(browser->catalogFilled()) << "the index listener was told";
    EXPECT_EQ(owner.listChanges.size(), filterings) << "the rows were filtered on the pool thread";
    EXPECT_EQ(browser->itemList()->lineCount(), 7);
    EXPECT_EQ(BrowserPane::runQueuedViewWork(), 1);
    EXPECT_GT(owner.listChanges.size(), filterings);
    EXPECT_TRUE(browser->catalogFilled());
    EXPECT_EQ(browser->itemList()->lineCount(), 2);
}

TEST_F(PatchBrowserFixture, ARebuildOfOneLibraryWithoutADirectoryAsksForOne)
{
    Panels user;
    open();
    BrowserPane::runQueuedViewWork();
    browser->queueIndexRebuild(true);
    brastel::test::eventually([&] { return owner.posts.load() != 0; },
                              [&] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    EXPECT_TRUE(user.shown.empty());
    BrowserPane::runQueuedViewWork();
    ASSERT_EQ(user.shown.size(), 1u);
    EXPECT_EQ(user.shown[0].message,
              "Select a library in the DIRECTORY menu, then use opt-click to refresh it");
}

// ---- tags ----------------------------------------------------------------------------------

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The item file's attribute block and its sample, as xmllint reads them.
std::string readBack(const std::string& path, const char* attribute)
{
    std::string out;
    brastel::test::runCommand("xmllint --xpath 'string(/SampleInstrument/@" + std::string(attribute) + ")' '" +
                                  path + "' 2>/dev/null",
                              &out);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TEST_F(PatchBrowserFixture, SavingTagsOutsideTheDesignersToolsDropsTheFeaturedOrderAndKeepsTheItemsContent)
{
    const std::string path = itemPath("Beta", "Soft Strings");
    // The item's tag text as the product writes it (ending in ';'), so it can be rewritten in place.
    browsertest::writeItem(path, "Soft Strings.wav", "Type=Strings;Mood=Soft;Genre=Film;");
    open();
    browser->selectRow(rowOf("Soft Strings"));
    part.gated = false;
    part.openGate();
    ASSERT_TRUE(waitUntilIdle(browser));
    LibraryItemRef item;
    ASSERT_TRUE(browser->getSelectedItem(item));
    item.attributes.setAttribute("Featured Order", "7", false);
    item.attributes.setAttribute("Mood", "Calm", false);
    EXPECT_EQ(browser->writeItemTags(&item, nullptr), 1);
    EXPECT_FALSE(item.attributes.contains("Featured Order"));
    const std::string tags = readBack(path, "ATTRIB_VALUE_DATA");
    EXPECT_NE(tags.find("Calm"), std::string::npos) << tags;
    EXPECT_EQ(tags.find("Featured Order"), std::string::npos) << tags;
    // The part's patch (not this item's) was not written over the item.
    EXPECT_EQ(readBack(path, "sample"), "Soft Strings.wav");
}

TEST_F(PatchBrowserFixture, SavingTagsOfASoundSourceThatIsNotLoadedShowsTheNoticeAndChangesNothing)
{
    Panels user;
    BrowserSettings settings;
    settings.index = libraries.index.get();
    settings.engine = &part;
    settings.libraryTitle = "Fixture Library";
    auto* sources = new SoundSourceBrowserPane(nullptr, settings, nullptr, 1);
    sources->build();
    EXPECT_STREQ(sources->kindText().text(), "Soundsource B");
    const std::string path = itemPath("Alpha", "Warm Pad");
    const std::string before = fileText(path);
    LibraryItemRef item;
    item.name.assign("Warm Pad");
    item.library.assign("Alpha");
    item.path.assign((libraries.folderOf("Alpha") + "/Items").c_str());
    item.attributes.setAttribute("Mood", "Changed", false);
    EXPECT_EQ(sources->writeItemTags(&item, nullptr), 0);
    ASSERT_EQ(user.shown.size(), 1u);
    EXPECT_EQ(user.shown[0].title, "Notice");
    EXPECT_EQ(user.shown[0].message, "Cannot save attributes: Sound Source not yet loaded");
    EXPECT_EQ(fileText(path), before);
    static_cast<GOPane*>(sources)->forget();
}


// The credits of a patch: its author, the authors of its layers' sounds (synth layers
// credit the product's own sound design once), its tags; with a label in the plural
// when both layers contributed.
TEST_F(PatchBrowserFixture, PatchCreditsNameTheLayersSoundAuthorsAndCountOnlyLayersThatContributed)
{
    open();
    constexpr float kSample = 10000.0f;
    struct Case {
        float typeA, typeB;
    };
    const std::string synth = PatchBrowserPane::kSynthAuthor;
    const Case cases[] = {
        // Two synth layers: plural label, the default author once.
        {0.0f, 1.0f},
        // A sample layer with no source in any index adds nothing and does not count.
        {kSample, 2.0f},
        // Two sample layers, neither listed: no sound credits at all.
        {kSample, kSample},
    };
    const std::string expected[] = {"PATCH AUTHOR: Ann\nSOUNDSOURCES: " + synth + "\n",
                                    "PATCH AUTHOR: Ann\nSOUNDSOURCE: " + synth + "\n", "PATCH AUTHOR: Ann\n"};
    LibraryItemRef item;
    item.name.assign("Credits");
    item.attributes.setAttribute("author", "Ann", false);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        part.setParameter(7, 0, 0, indexToParameterValue(std::int32_t(cases[i].typeA)));
        part.setParameter(7 + 422, 0, 0, indexToParameterValue(std::int32_t(cases[i].typeB)));
        SimpleString text("", SimpleString::zeroed);
        browser->writeCredits(&item, text);
        EXPECT_EQ(std::string(text.text()), expected[i]) << i;
    }

    // An item without author, technical details or tags: nothing at all, in both browsers.
    LibraryItemRef bare;
    bare.name.assign("Bare");
    part.setParameter(7, 0, 0, indexToParameterValue(10000));
    part.setParameter(7 + 422, 0, 0, indexToParameterValue(10000));
    SimpleString empty("", SimpleString::zeroed);
    browser->writeCredits(&bare, empty);
    EXPECT_STREQ(empty.text(), "");
    SoundSourceBrowserPane::writeSourceCredits(&bare, empty);
    EXPECT_STREQ(empty.text(), "");

    // A sound source: author, then its technical details, then tags.
    LibraryItemRef source;
    source.name.assign("Warm Pad");
    source.attributes.setAttribute("specs", "24 bit", false);
    source.attributes.setAttribute("author", "Bo", false);
    SimpleString credits("", SimpleString::zeroed);
    SoundSourceBrowserPane::writeSourceCredits(&source, credits);
    EXPECT_EQ(std::string(credits.text()).rfind("AUTHOR: Bo\nSPECS: 24 bit\n", 0), 0u) << credits.text();
}

// With no part editor the patch shown changes only the browser's own information; with
// one, its description goes on to the target.
TEST_F(PatchBrowserFixture, ShowingAPatchHandsItsDescriptionOnOnlyToATarget)
{
    open();
    LibraryItemRef item;
    item.name.assign("Described");
    item.attributes.setAttribute("Description", "Bright keys", false);
    browser->showItemInfo(&item);
    std::string seen;
    browser->setDescriptionTarget([&seen](LibraryItemRef* shown) { seen = shown->name.text(); });
    browser->showItemInfo(&item);
    EXPECT_EQ(seen, "Described");
}

} // namespace patchbrowsertest

namespace patchcredits {

// A part engine whose layers' sound-source references are what the test says.
class SourcedPart : public PartEngineUnderTest {
public:
    int getLayerSlotRef(int layer, int slot, LibraryItemRef& out) override
    {
        if (slot != 0 || layer < 0 || layer > 1)
            return 0;
        out.name.assign(names[layer].c_str());
        out.library.assign(libraries[layer].c_str());
        return 1;
    }
    std::string names[2];
    std::string libraries[2];
};

// The sound authors come from the library index, whose author attributes python3
// wrote: a listed source counts with or without an author, one the index lacks does
// not, and synth layers credit the product's own sound design once.
TEST(PatchCredits, SampleLayersCreditTheAuthorsTheIndexGivesTheirSources)
{
    kittest::KitScope scope;
    browsertest::FixtureLibraries libraries;
    const std::string alphaIndex = libraries.index->libraryAt(0)->indexPath.text();
    std::string said;
    ASSERT_EQ(brastel::test::runCommand(
                  "python3 '" + brastel::test::sourcePath("tests/gui/browser/scripts/set_index_authors.py") + "' '" +
                      alphaIndex + "' 'Warm Pad=Cleo' 'Glass Keys=' 'Deep Bass=Bo' 2>&1",
                  &said),
              0)
        << said;
    // The library reads its index file again, as at the next start.
    ASSERT_EQ(libraries.index->libraryAt(0)->open(-1), 1);
    SourcedPart part;
    BrowserSettings settings;
    settings.index = libraries.index.get();
    settings.engine = &part;
    auto* browser = new PatchBrowserPane(nullptr, settings, nullptr);
    browser->setSourceIndex(libraries.index.get());

    constexpr int kSample = 10000;
    const std::string synth = PatchBrowserPane::kSynthAuthor;
    struct Case {
        int typeA, typeB;
        const char* sourceA;
        const char* sourceB;
        std::string expected;
    };
    const Case cases[] = {
        // Two listed sources, one without an author: both count, one name.
        {kSample, kSample, "Warm Pad", "Glass Keys", "SOUNDSOURCES: Cleo\n"},
        {kSample, kSample, "Warm Pad", "Deep Bass", "SOUNDSOURCES: Cleo, Bo\n"},
        // A source the index does not list: no author, no count.
        {kSample, kSample, "Warm Pad", "Nowhere", "SOUNDSOURCE: Cleo\n"},
        {kSample, 3, "", "", "SOUNDSOURCE: " + synth + "\n"},
        {kSample, 3, "Nowhere", "", "SOUNDSOURCE: " + synth + "\n"},
        {2, kSample, "", "Warm Pad", "SOUNDSOURCES: " + synth + ", Cleo\n"},
        {kSample, kSample, "Glass Keys", "Glass Keys", ""},
    };
    LibraryItemRef item;
    item.name.assign("Credits");
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        part.setParameter(7, 0, 0, indexToParameterValue(c.typeA));
        part.setParameter(7 + 422, 0, 0, indexToParameterValue(c.typeB));
        part.names[0] = c.sourceA;
        part.names[1] = c.sourceB;
        part.libraries[0] = part.libraries[1] = "Alpha";
        SimpleString text("", SimpleString::zeroed);
        browser->writeCredits(&item, text);
        EXPECT_EQ(std::string(text.text()), c.expected) << i;
    }
    // Without the index nothing of the sample layers is credited.
    browser->setSourceIndex(nullptr);
    part.names[0] = "Warm Pad";
    part.setParameter(7, 0, 0, indexToParameterValue(kSample));
    part.setParameter(7 + 422, 0, 0, indexToParameterValue(kSample));
    SimpleString none("", SimpleString::zeroed);
    browser->writeCredits(&item, none);
    EXPECT_STREQ(none.text(), "");
    browser->forget();
}

} // namespace patchcredits
