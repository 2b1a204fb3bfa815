// The window's services for pages and browsers on a master of eight stand-in
// parts with stand-in browsers: the load learns of browser items, the library
// names, the browsers that follow one another, the weights of the similarity
// sort, the browser learns handed on to the browser the user sees and project
// membership passed between the browsers.
#include "HintLabel.h"
#include "Index.h"
#include "LibraryIndex.h"
#include "LibraryItemRef.h"
#include "MainWindowTestSupport.h"
#include "PointerArray.h"
#include "StandInPartPane.h"
#include "StringList.h"
#include "TextLabel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace windowservices {

// A MasterPane the tests can drive by hand: parameter changes are swallowed and idle does nothing,
// so what a check sees comes from the calls the test itself made. The engine is borrowed and has
// to outlive the window.
class ServiceWindow : public MasterPane {
public:
    explicit ServiceWindow(DadudOzuduv* engine)
        : MasterPane(nullptr, 0, engine, nullptr, nullptr, 0, nullptr, 1, 1)
    {
        setViewSize(kit::Rect(0, 0, 1160, 670));
        // Stands for the control a browser would hand over when it arms a learn; it gives
        // learnLoadTarget a place inside the window to work from.
        anchor = new HiddenControl(-1000, 0.0f);
        anchor->setViewSize(kit::Rect(300, 300, 340, 320));
        addControl(anchor);
    }
    void setParameterValue(std::int32_t, float) override {}
    std::int32_t idle() override { return 0; }
    StandInPartPane* pane(int part) { return dynamic_cast<StandInPartPane*>(getPartPane(part)); }
    void createHints() { createHintViews(2, 2); }
    kit::Control* anchor = nullptr;
};

// Fills a reference in place with the two texts that tell the items of these tests apart; the
// other fields keep their default values.
void item(LibraryItemRef& out, const char* name, const char* library)
{
    out.name.assign(name);
    out.library.assign(library);
}

// Gives each test a fresh master and window over a preference store of its own.
class WindowServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The part engines have to exist before the window is built on the master.
        master = std::make_unique<mwtest::EightPartMaster>();
        master->constructPartEngines(nullptr);
        window = std::make_unique<ServiceWindow>(master.get());
    }
    void TearDown() override
    {
        // The window holds a plain pointer to the master, so it goes first.
        window.reset();
        master.reset();
    }
    // A defined learn of a controller bound to the target, naming the item.
    MidiLearn* learnItem(int target, int controller, const LibraryItemRef& what)
    {
        // Null when the manager made no learn, which is why callers assert on the result before
        // they count anything.
        return master->addLearn(target, kLearnKindController, controller, 0, 0, 0, 1, 0, &what, 0, 0);
    }
    // Counts by walking the whole table instead of asking findLearn, so that several learns of the
    // same item at one target are told from one. Empty slots and learns without an item are passed
    // over.
    int learnsOf(int target, const LibraryItemRef& what)
    {
        int n = 0;
        for (int i = 0; i < master->learnCount(); ++i) {
            MidiLearn* learn = master->learnAt(i);
            if (learn && learn->target == target && learn->item && learn->item->isSameItem(&what))
                ++n;
        }
        return n;
    }
    // Declared before the master and the window, so it is built before them and destroyed after
    // them. Its path is the preference file that the start folder test reads back.
    mwtest::ScopedStore store;
    std::unique_ptr<mwtest::EightPartMaster> master;
    std::unique_ptr<ServiceWindow> window;
};

TEST_F(WindowServices, LoadTargetsNameTheMultiAPartOrALayerOfAPart)
{
    struct Case {
        int part, layer, target;
    };
    // A part alone is 888888888 plus its number, so part 2 gives 888888890. A layer is 888888938 +
    // 128 * part + layer, so part 2, layer 1 gives 888888938 + 256 + 1 = 888889195. Part -1 is the
    // multi at 888888887, and its layer is ignored. Parts 0 to 7 end at 888888895, below the first
    // layer target, so the two ranges don't meet.
    const Case cases[] = {
        {2, -1, 888888890}, {2, 1, 888889195}, {-1, -1, 888888887}, {-1, 1, 888888887},
        {0, -1, 888888888}, {0, 0, 888888938}, {7, 1, 888888938 + 128 * 7 + 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MasterPane::loadLearnTarget(c.part, c.layer), c.target) << c.part << " " << c.layer;
}

TEST_F(WindowServices, ALearnKindArmsAndBindsTheItemAtItsTargetAndPointsTheHintAtTheBrowser)
{
    LibraryItemRef pads;
    item(pads, "Warm Pads", "My Pads");
    window->createHints();
    struct Case {
        int kind, number, part, layer;
    };
    // The kinds are MIDI status bytes: note on for a layer, controller for a part and program
    // change for the multi, so each sort of target is armed once.
    const Case cases[] = {{0x90, 60, 2, 1}, {0xB0, 7, 2, -1}, {0xC0, 5, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const int target = MasterPane::loadLearnTarget(c.part, c.layer);
        window->learnLoadTarget(pads, c.kind, window->anchor, c.part, c.layer);
        EXPECT_TRUE(master->isArmed());
        EXPECT_STREQ(window->hintLabel()->text(), "Touch HW control for Warm Pads");
        EXPECT_TRUE(window->hintLabel()->isVisible());
        // The next event of that kind completes the learn, bound to the item.
        master->defineStep(0, c.number, c.kind, 64, 0, 0);
        // The learn is looked up only after the pending notices have been delivered.
        master->deliverPendingNotices();
        EXPECT_EQ(learnsOf(target, pads), 1);
        // The arguments of -1 leave those fields open: the learn is found by target and number
        // alone, and its kind is then checked apart.
        MidiLearn* made = master->findLearn(target, -1, c.number, -1, -1, nullptr, 0, 0);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->kind, c.kind);
    }
    // A capture learn names the item in the point it waits to capture.
    window->learnLoadTarget(pads, 0xF0, window->anchor, 4, -1);
    // The capture is armed with 0xF0 but completed by an ordinary controller event. Controller 21
    // becomes the learn's number, and the event's value 90 becomes the value of its single capture
    // point.
    master->defineStep(0, 21, 0xB0, 90, 0, 0);
    master->deliverPendingNotices();
    MidiLearn* capture = master->findLearn(MasterPane::loadLearnTarget(4, -1), -1, 21, -1, -1, nullptr, 0, 0);
    ASSERT_NE(capture, nullptr);
    ASSERT_EQ(capture->capturePointCount(), 1);
    ASSERT_NE(capture->getCapturePoint(0)->item, nullptr);
    EXPECT_TRUE(capture->getCapturePoint(0)->item->isSameItem(&pads));
    EXPECT_EQ(capture->getCapturePoint(0)->value, 90);
    // Any other kind arms nothing and shows nothing.
    window->showHint(nullptr, false, nullptr, false);
    // The hint was hidden just before, so a visible label here could only come from this call.
    window->learnLoadTarget(pads, 0xA0, window->anchor, 3, -1);
    EXPECT_FALSE(window->hintLabel()->isVisible());
    // Offers an event of the very kind that was asked for: had the call armed a learn, this would
    // have bound it to the item.
    master->defineStep(0, 22, 0xA0, 64, 0, 0);
    EXPECT_EQ(learnsOf(MasterPane::loadLearnTarget(3, -1), pads), 0);
}

// Kind 0 means unlearn. The table holds the same item twice at the target, another item at that
// target, the same item at another part and a learn with no item, so a match on target alone or on
// item alone would remove too much.
TEST_F(WindowServices, UnlearningAnItemRemovesOnlyTheLearnsThatNameIt)
{
    LibraryItemRef pads, brass;
    item(pads, "Warm Pads", "My Pads");
    item(brass, "Brass", "Brass Box");
    const int partTwo = MasterPane::loadLearnTarget(2, -1);
    const int partThree = MasterPane::loadLearnTarget(3, -1);
    ASSERT_NE(learnItem(partTwo, 20, pads), nullptr);
    ASSERT_NE(learnItem(partTwo, 21, brass), nullptr);
    // The second learn of the item comes after the other item's, so a removal that stopped at its
    // first match would leave this one behind.
    ASSERT_NE(learnItem(partTwo, 24, pads), nullptr);
    ASSERT_EQ(learnsOf(partTwo, pads), 2);
    ASSERT_NE(learnItem(partThree, 22, pads), nullptr);
    // A parameter learn carries no item, so the search has to cope with a null one.
    ASSERT_NE(master->addLearn(900, kLearnKindController, 23, 0, 0, 0, 1, 0, nullptr, 0, 0), nullptr);

    window->learnLoadTarget(pads, 0, window->anchor, 2, -1);
    EXPECT_EQ(learnsOf(partTwo, pads), 0);
    EXPECT_EQ(learnsOf(partTwo, brass), 1);
    EXPECT_EQ(learnsOf(partThree, pads), 1);
    EXPECT_NE(master->findLearn(900, -1, -1, -1, -1, nullptr, 0, 0), nullptr);
}

// The learns of two items are interleaved as 30, 31, 32, so the copies must skip the middle one
// and still keep the order of the table.
TEST_F(WindowServices, AnItemsLoadLearnsAreCopiedInTableOrderAndTheFirstComesOut)
{
    LibraryItemRef pads, brass;
    item(pads, "Warm Pads", "My Pads");
    item(brass, "Brass", "Brass Box");
    const int target = MasterPane::loadLearnTarget(1, 0);
    ASSERT_NE(learnItem(target, 30, pads), nullptr);
    ASSERT_NE(learnItem(target, 31, brass), nullptr);
    ASSERT_NE(learnItem(target, 32, pads), nullptr);

    MidiLearn first;
    std::vector<std::unique_ptr<MidiLearn>> list;
    // The result says whether there are learns, not how many: two match here and it is 1. The
    // first match is also copied into `first`, item included, while the list owns a copy of each.
    EXPECT_EQ(window->getLoadLearns(1, 0, pads, &first, &list), 1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->number, 30);
    EXPECT_EQ(list[1]->number, 32);
    EXPECT_EQ(first.number, 30);
    ASSERT_NE(first.item, nullptr);
    EXPECT_TRUE(first.item->isSameItem(&pads));

    // Another layer, or an item without a learn, has none.
    EXPECT_EQ(window->getLoadLearns(1, 1, pads, &first, nullptr), 0);
    LibraryItemRef none;
    item(none, "Strings", "My Pads");
    // Emptied by hand, so the check below shows that nothing was added, whether or not the call
    // clears the list itself.
    list.clear();
    // Either output may be null: here the first learn is not wanted, and in the lookup before it
    // the list was not.
    EXPECT_EQ(window->getLoadLearns(1, 0, none, nullptr, &list), 0);
    EXPECT_TRUE(list.empty());
}

// Load learns are told from parameter learns by the target number alone: those of the multi and of
// a layer lie above the floor, and parameter 95 lies far below it.
TEST_F(WindowServices, EveryLoadLearnIsCollectedAndNoParameterLearn)
{
    LibraryItemRef pads;
    item(pads, "Warm Pads", "My Pads");
    ASSERT_NE(learnItem(888888887, 40, pads), nullptr);
    ASSERT_NE(master->addLearn(95, kLearnKindController, 41, 0, 0, 0, 1, 0, nullptr, 0, 0), nullptr);
    ASSERT_NE(learnItem(MasterPane::loadLearnTarget(4, 1), 42, pads), nullptr);
    std::vector<std::unique_ptr<MidiLearn>> list;
    window->collectLoadLearns(list);
    ASSERT_EQ(list.size(), 2u);
    // Sorted first, because the order in which the learns are collected is not part of this check.
    std::vector<int> numbers{list[0]->number, list[1]->number};
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<int>{40, 42}));
    // The comparison is strict, so the floor must lie below 888888887, the multi's target and the
    // lowest of the load targets.
    for (const auto& learn : list)
        EXPECT_GT(learn->target, MasterPane::kLoadLearnTargetFloor);
}

// A listener that asks the window for an item's learns while the manager tells it
// of a change, as a browser refreshing its learned rows does.
class LookingListener : public MidiLearnListener {
public:
    LookingListener(ServiceWindow* w, const LibraryItemRef& what) : window(w)
    {
        item.name.assign(what.name.text());
        item.library.assign(what.library.text());
    }
    // Runs on the thread that makes the change, here the worker. It only records what the lookups
    // gave; the checks are made on the test's thread after the join.
    void learnChanged(int, MidiLearn*, MidiLearnManager*, int) override
    {
        std::vector<std::unique_ptr<MidiLearn>> list;
        found.push_back(window->getLoadLearns(2, -1, item, nullptr, &list));
        std::vector<std::unique_ptr<MidiLearn>> all;
        window->collectLoadLearns(all);
        collected.push_back(int(all.size()));
    }
    ServiceWindow* window;
    LibraryItemRef item;
    // One entry per notification: whether the item had a load learn on part 2, and how many load
    // learns the table held at that moment.
    std::vector<int> found;
    std::vector<int> collected;
};

// Both lookups are made from inside the notification, on the thread that already holds the table's
// lock. If they waited for that lock, the unlearn would never return.
TEST_F(WindowServices, LookingUpLoadLearnsFromInsideALearnNotificationDoesNotWaitForTheLock)
{
    LibraryItemRef pads, brass;
    item(pads, "Warm Pads", "My Pads");
    item(brass, "Brass", "Brass Box");
    const int target = MasterPane::loadLearnTarget(2, -1);
    ASSERT_NE(learnItem(target, 50, pads), nullptr);
    ASSERT_NE(learnItem(target, 51, brass), nullptr);
    LookingListener listener(window.get(), pads);
    master->addListener(&listener);

    // The unlearn tells the listeners with the table's lock held.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    ServiceWindow* w = window.get();
    // The unlearn runs on its own thread so that the test can put a limit on it. The promise is
    // shared, so the worker has its own hold on it.
    std::thread worker([w, &brass, done] {
        w->learnLoadTarget(brass, 0, nullptr, 2, -1);
        done->set_value();
    });
    // The limit of ten seconds turns a deadlock into a failed test instead of a run that hangs.
    const bool inTime = finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!inTime) {
        // A deadlocked worker cannot be joined; leave it and fail.
        worker.detach();
        FAIL() << "the lookup inside the notification waited for the lock";
    }
    worker.join();
    // The listener is a local of this test, so the manager must drop its pointer before the scope
    // ends.
    master->removeListener(&listener);
    // Guards the calls to back() below, which need at least one notification.
    ASSERT_FALSE(listener.found.empty());
    // The last notification sees the table with the other item's learn already gone: the watched
    // item is still found, and one load learn is left of the two.
    EXPECT_EQ(listener.found.back(), 1);
    EXPECT_EQ(listener.collected.back(), 1);
    // Outside a notification the lookups take the lock as usual.
    EXPECT_EQ(window->getLoadLearns(2, -1, brass, nullptr, nullptr), 0);
}

// The top strip shows child 0 while the page in view shows a browser and child 1 otherwise. The
// return memory keeps the last page that was not reached by a button.
TEST_F(WindowServices, APageChangeSetsTheReturnMemoryAndTheStripFollowsTheBrowsersOfPartPages)
{
    // Each change of page or tab is followed by an explicit pageChanged, and the checks read what
    // the window worked out from it.
    window->showMainPage(3);
    window->pageChanged(3);
    EXPECT_EQ(window->returnPage(), 3);
    EXPECT_EQ(window->returnMode(), MasterPane::kPageReturnMode);
    EXPECT_EQ(window->topStripChild(), 1);

    // A part page that shows its patch browser, then one that shows a layer's.
    StandInPartPane* pane = window->pane(3);
    pane->showPartPage(PartEditorInterface::kBrowserPage);
    window->pageChanged(3);
    EXPECT_EQ(window->topStripChild(), 0);
    pane->showPartPage(PartEditorInterface::kLayerPageFirst);
    // Being on a layer's page is not enough for the browser strip: the layer's tab must be the
    // browser tab as well.
    pane->showLayerTab(0, 1);
    window->pageChanged(3);
    EXPECT_EQ(window->topStripChild(), 1);
    pane->showLayerTab(0, PartEditorInterface::kLayerBrowserTab);
    window->pageChanged(3);
    EXPECT_EQ(window->topStripChild(), 0);

    // Browsers opening and closing on a part page move the strip; elsewhere not.
    window->browserShown(false);
    EXPECT_EQ(window->topStripChild(), 1);
    window->browserShown(true);
    EXPECT_EQ(window->topStripChild(), 0);
    // Page 9 is no part page, so the strip stays at 1 even when a browser is reported open.
    window->showMainPage(9);
    window->pageChanged(9);
    EXPECT_EQ(window->returnPage(), 9);
    EXPECT_EQ(window->topStripChild(), 1);
    window->browserShown(true);
    EXPECT_EQ(window->topStripChild(), 1);

    // The pages reached by buttons leave the return memory alone.
    for (int page : {10, 11, 12}) {
        window->showMainPage(page);
        window->pageChanged(page);
        EXPECT_EQ(window->returnPage(), 9) << page;
    }
}

// ---------------------------------------------------------------------------
// Library names

struct LibraryTree {
    // The folders are made by a script that prints one line for each library: kind, parent folder
    // and name, parted by tabs. Each line becomes a LibraryIndex, and the two indexes are built
    // once all lines are read.
    LibraryTree()
    {
        root = brastel::test::makeTempDir("libraries");
        std::string out;
        const std::string script = brastel::test::sourcePath("tests/gui/main/scripts/library_folders.py");
        status = brastel::test::runCommand(brastel::test::systemPython() + " '" + script + "' '" + root + "' ptch",
                                           &out);
        PointerArray sounds, patches;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string kind, parent, name;
            std::getline(fields, kind, '\t');
            std::getline(fields, parent, '\t');
            std::getline(fields, name, '\t');
            // The library's folder is put together from parent and name, as the branch a library
            // belongs to is told from its path.
            const SimpleString folder((parent + "/" + name).c_str());
            const SimpleString nickname(name.c_str());
            auto* library = new LibraryIndex(folder, &nickname, "ptch", 0, 1, 1, 0, nullptr, nullptr, 1, 0, nullptr,
                                             0, 1, nullptr);
            (kind == "sounds" ? sounds : patches).addPointer(library);
            // Lets a test check that the script's output was read in full before it relies on the
            // names.
            ++libraries;
        }
        soundIndex = std::make_unique<Index>(sounds, -1);
        patchIndex = std::make_unique<Index>(patches, -1);
    }
    // This body runs before the members are destroyed, so the folders are gone while the two
    // indexes still exist.
    ~LibraryTree() { brastel::test::runCommand("rm -rf '" + root + "'"); }
    std::string root;
    // Stays -1 until the script has run, so a tree that was never built doesn't pass for a good
    // one.
    int status = -1;
    int libraries = 0;
    std::unique_ptr<Index> soundIndex;
    std::unique_ptr<Index> patchIndex;
};

// The names of both indexes are merged into one list, sorted without regard to case: "drums kit"
// falls between "Brass Box" and "Lower Branch", though a plain byte order would put it after all
// the capitals.
TEST(WindowLibraryNames, TheUsersOwnNamedLibrariesAreListedSortedWithoutFactoryExpansionDefaultOrSharing)
{
    LibraryTree tree;
    ASSERT_EQ(tree.status, 0);
    ASSERT_EQ(tree.libraries, 15);
    Index* const indexes[2] = {tree.soundIndex.get(), tree.patchIndex.get()};
    std::vector<std::string> own;
    MasterPane::listLibraryNames(indexes, 2, 0, own);
    // "user lowercase" and "sharing" differ in case from the names left out; a
    // lower-case "factory" folder is no factory branch; "My Pads" of both sets once.
    EXPECT_EQ(own, (std::vector<std::string>{"Brass Box", "drums kit", "Lower Branch", "My Pads", "sharing",
                                             "user lowercase"}));

    std::vector<std::string> all;
    // The flag 1 lists the names that were left out as well. Fifteen libraries give fourteen
    // names, because "My Pads" is in both sets.
    MasterPane::listLibraryNames(indexes, 2, 1, all);
    EXPECT_EQ(all.size(), 14u);
    EXPECT_EQ(all.front(), "Brass Box");
    EXPECT_EQ(all.back(), "Usery Things");
    // Neighbours may compare equal, since names that differ only in case are kept as separate
    // entries.
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(strcasecmp(all[i - 1].c_str(), all[i].c_str()), 0) << all[i];
}

TEST(WindowLibraryNames, TheBranchesAreToldByTheFolderAndTheDefaultsByTheName)
{
    struct Case {
        const char* name;
        const char* folder;
        bool own;
    };
    // The same name "Pads" changes its verdict with the folder, and the branch has to match in
    // case. "User" counts as a beginning, so "Users Own" is left out too, while "Sharing" counts
    // only as the whole name, so "Sharing Two" is the user's own.
    const Case cases[] = {
        {"Pads", "/data/Sounds/Pads/", true},
        {"Pads", "/data/Sounds/Factory/Pads/", false},
        {"Pads", "/data/Sounds/Cobalune/X/Pads/", false},
        {"Pads", "/data/Sounds/factory/Pads/", true},
        {"User", "/data/Sounds/User/", false},
        {"Users Own", "/data/Sounds/Users Own/", false},
        {"user", "/data/Sounds/user/", true},
        {"Sharing", "/data/Sounds/Sharing/", false},
        {"Sharing Two", "/data/Sounds/Sharing Two/", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MasterPane::isUsersOwnLibrary(c.name, c.folder), c.own) << c.name << " " << c.folder;
}

// ---------------------------------------------------------------------------
// Browsers that follow one another

TEST_F(WindowServices, ALayerBrowserIsHandedTheLayerBrowsersThatFollowIt)
{
    for (int p : {0, 1, 2})
        window->showMainPage(p);
    // Browser -1 of a pane is the part's own; 0 and 1 are those of its layers.
    StandInBrowser* caller = window->pane(1)->browser(1);
    window->pane(2)->browser(0)->independent = true;

    // With true, independent browsers are taken too. Three parts with two layers each give 6, so
    // the caller is in its own list.
    window->collectSiblingBrowsers(caller, true);
    EXPECT_EQ(caller->linkedFollowers.size(), 6u);

    window->collectSiblingBrowsers(caller, false);
    // The independent browser is missing, and 5 rather than 11 shows that each call replaces the
    // list of the one before.
    ASSERT_EQ(caller->linkedFollowers.size(), 5u);
    // The cast compares both sides as BrowserLink pointers, the type the list holds.
    for (BrowserLink* taken : caller->linkedFollowers)
        EXPECT_NE(taken, static_cast<BrowserLink*>(window->pane(2)->browser(0)));

    // The master's switch takes the independent one too.
    master->RhEngine::setParameter(401, 0, 0, 1.0f);
    // Parameter 401 is the master's switch; it makes the call with false give the same 6 as the
    // call with true.
    ASSERT_TRUE(window->isMaster401On());
    window->collectSiblingBrowsers(caller, false);
    EXPECT_EQ(caller->linkedFollowers.size(), 6u);
    // No part browser was handed anything.
    EXPECT_TRUE(window->pane(0)->browser(-1)->linkedFollowers.empty());
}

// Part browsers follow one another only under an automatic start folder, unless the master's
// switch is on, which overrules the preference. The same window is asked throughout, so a changed
// preference must take effect at the next call.
TEST_F(WindowServices, APartBrowserFollowsByTheStartFolderPreferenceAndTheMastersSwitch)
{
    for (int p : {0, 1, 2, 3})
        window->showMainPage(p);
    StandInBrowser* caller = window->pane(3)->browser(-1);
    window->pane(1)->browser(-1)->independent = true;

    // No preference: the automatic start folder, independent browsers left out.
    window->collectSiblingBrowsers(caller, false);
    // Four part pages are shown and one browser is independent, which leaves 3 with the caller
    // counted.
    EXPECT_EQ(caller->linkedFollowers.size(), 3u);
    window->collectSiblingBrowsers(caller, true);
    EXPECT_EQ(caller->linkedFollowers.size(), 4u);

    ASSERT_TRUE(PreferenceStore::setValue(SimpleString("General"), SimpleString("StartupBrowserDirectory_v2"),
                                          SimpleString("Last Folder"), true));
    // A fixed choice of start folder unlinks the part browsers altogether, not just the
    // independent one.
    window->collectSiblingBrowsers(caller, false);
    EXPECT_TRUE(caller->linkedFollowers.empty());
    master->RhEngine::setParameter(401, 0, 0, 1.0f);
    window->collectSiblingBrowsers(caller, false);
    // The switch brings back all 4, the independent one included, though the preference still says
    // otherwise.
    EXPECT_EQ(caller->linkedFollowers.size(), 4u);
    // Switched off again so that the next preference is judged by itself.
    master->RhEngine::setParameter(401, 0, 0, 0.0f);

    ASSERT_TRUE(PreferenceStore::setValue(SimpleString("General"), SimpleString("StartupBrowserDirectory_v2"),
                                          SimpleString("Auto Recall"), true));
    window->collectSiblingBrowsers(caller, false);
    EXPECT_EQ(caller->linkedFollowers.size(), 3u);

    // The preference file holds what the window read, as an outside reader sees it.
    const std::string script = brastel::test::makeTempDir("prefread") + "/read.py";
    // The stream is a temporary, so the script is written out and closed at the end of this
    // statement, before python opens it. The script searches tags, texts and attribute values
    // alike, so it doesn't depend on how the store lays out its XML.
    std::ofstream(script) << "import sys, xml.etree.ElementTree as ET\n"
                             "root = ET.parse(sys.argv[1]).getroot()\n"
                             "hits = [v for e in root.iter() for v in list(e.attrib.values()) + [e.tag, e.text or '']]\n"
                             "print('found' if 'StartupBrowserDirectory_v2' in ''.join(hits) and "
                             "'Auto Recall' in ''.join(hits) else 'missing')\n";
    std::string out;
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" + script + "' '" + store.path + "'", &out),
              0);
    // Only the first five characters are compared, because print ends its line with a newline.
    EXPECT_EQ(out.substr(0, 5), "found");
}

// ---------------------------------------------------------------------------
// Weights, browser learns and projects

TEST_F(WindowServices, TheSimilarityWeightsFollowTheAttributesName)
{
    struct Case {
        const char* name;
        float weight;
    };
    // Names match without regard to case, as "category" and "EFFECT" show, but as a whole:
    // "SubCategory" weighs 0 although it contains "Category". "Color" stands for a name with no
    // group of its own and weighs 1.
    const Case cases[] = {
        {"Category", 16}, {"category", 16}, {"SubCategory", 0}, {"Library", 0}, {"Source", 8},  {"type", 8},
        {"Gender", 8},    {"Technique", 8}, {"EFFECT", 8},      {"Complexity", 4}, {"Tonality", 4}, {"Model", 4},
        {"Genre", 2},     {"mood", 2},      {"Timbre", 2},      {"Color", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(window->attributeWeight(c.name), c.weight) << c.name;
    EXPECT_EQ(window->nameWordWeight(), 3.0f);
    EXPECT_EQ(window->keywordWeight(), 1.0f);
}

TEST_F(WindowServices, BrowserLearnsReachTheBrowserTheUserSees)
{
    StandInBrowser multi(nullptr, -1);
    // The multi browser is a local of this test, while the window lives until TearDown, so it is
    // taken out again at the end.
    window->setMultiLevelPane(&multi);
    EXPECT_EQ(master->guiNotificationTarget, static_cast<BrowserRemote*>(window.get()));
    BrowserRemote* remote = master->guiNotificationTarget;

    // The multi page: steps, selections and names go to the multi browser.
    window->showMainPage(8);
    EXPECT_EQ(remote->remoteStepSelection(1), 1);
    EXPECT_EQ(remote->remoteSelectItem(4), 1);
    SimpleString name;
    EXPECT_EQ(remote->remoteItemName(-1, name), 1);
    // The multi browser takes no filter steps: the answer is 0, and the log below shows that it
    // wasn't even asked.
    EXPECT_EQ(remote->remoteStepFilterColumn(1, 2, 64.0f), 0);
    EXPECT_EQ(multi.remoteCalls, (std::vector<std::string>{"step 1", "select 4", "name -1"}));

    // A part page showing its patch browser: the step goes there, a filter step nowhere.
    window->showMainPage(1);
    StandInPartPane* pane = window->pane(1);
    pane->showPartPage(PartEditorInterface::kBrowserPage);
    EXPECT_EQ(remote->remoteStepSelection(0), 1);
    EXPECT_EQ(remote->remoteStepFilterColumn(1, 2, 64.0f), 0);
    // The refused filter step left no trace here either; of the browsers in view, only a layer's
    // gets one.
    EXPECT_EQ(pane->browser(-1)->remoteCalls, (std::vector<std::string>{"step 0"}));
    EXPECT_TRUE(pane->browser(0)->remoteCalls.empty());
    EXPECT_TRUE(pane->browser(1)->remoteCalls.empty());
    // Still the three calls from the multi page, so nothing sent on the part page leaked to the
    // multi browser.
    EXPECT_EQ(multi.remoteCalls.size(), 3u);

    // Layer B's page on its browser tab: both go to the layer's browser.
    pane->showPartPage(PartEditorInterface::kLayerPageFirst + 1);
    pane->showLayerTab(1, PartEditorInterface::kLayerBrowserTab);
    EXPECT_EQ(remote->remoteStepSelection(1), 1);
    EXPECT_EQ(remote->remoteStepFilterColumn(0, 3, 10.0f), 1);
    EXPECT_EQ(pane->browser(1)->remoteCalls, (std::vector<std::string>{"step 1", "column 0 3 10"}));
    // Selecting and naming stay the multi browser's on any page.
    EXPECT_EQ(remote->remoteSelectItem(2), 1);
    EXPECT_EQ(multi.remoteCalls.back(), "select 2");

    // A page without browsers takes no step.
    window->showMainPage(12);
    EXPECT_EQ(remote->remoteStepSelection(1), 0);
    // Clears the window's pointer before the local browser goes out of scope.
    window->setMultiLevelPane(nullptr);
}

// Items go to the browsers of the other kinds, not to those of the sender's kind. Parts 0 and 3
// are shown so that a browser of the same kind on another part can be seen to get nothing.
TEST_F(WindowServices, ItemsAddedToAProjectReachTheOtherKindsOfBrowser)
{
    StandInBrowser multi(nullptr, -1);
    window->setMultiLevelPane(&multi);
    window->showMainPage(0);
    window->showMainPage(3);
    StandInPartPane* first = window->pane(0);
    StandInPartPane* fourth = window->pane(3);
    // Left empty, since the checks follow just the project name from browser to browser.
    StringList items;

    // Sent by a part browser: the other part's own browser stays out, while its first layer
    // browser and the multi browser are told.
    window->addItemsToProject(fourth->browser(-1), items, "From Patches");
    EXPECT_TRUE(first->browser(-1)->projects.empty());
    EXPECT_EQ(first->browser(0)->projects, (std::vector<std::string>{"From Patches"}));
    EXPECT_EQ(multi.projects, (std::vector<std::string>{"From Patches"}));

    // Sent by a layer browser: part browsers and the multi browser are told, and the other part's
    // layer browser stays at the one name it had.
    window->addItemsToProject(fourth->browser(1), items, "From Sounds");
    EXPECT_EQ(first->browser(-1)->projects.back(), "From Sounds");
    EXPECT_EQ(first->browser(0)->projects.size(), 1u);
    EXPECT_EQ(multi.projects.back(), "From Sounds");

    // Sent by the multi browser: both other kinds are told, and the sender's own list stays at two
    // names.
    window->addItemsToProject(&multi, items, "From Multis");
    EXPECT_EQ(first->browser(-1)->projects.back(), "From Multis");
    EXPECT_EQ(first->browser(0)->projects.back(), "From Multis");
    EXPECT_EQ(multi.projects.size(), 2u);
    // The second layer's browser got nothing from any of the three calls; on this part the first
    // layer's browser is the one told.
    EXPECT_TRUE(first->browser(1)->projects.empty());
    window->setMultiLevelPane(nullptr);
}

} // namespace
