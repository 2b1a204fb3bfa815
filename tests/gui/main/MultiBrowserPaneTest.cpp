// The main window's multi browser against a master of eight stand-in parts whose
// multi loads block until the test lets them go: choices made while a load runs
// coalesce into one more load of the newest choice; the confirmation is asked once
// per activation and only in the browser's open state; saving under a "default"
// name asks and writes into the data folder's "Defaults"; tags of a multi inside a
// packed archive are refused and the archive stays as it was; thinning reaches every
// part; the author and tag line.
#include "../../foundation/ArchiveFixtures.h"
#include "AttributeList.h"
#include "BitmapCache.h"
#include "DadudOzuduv.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "Frame.h"
#include "KitTestSupport.h"
#include "LibraryItemRef.h"
#include "ListPane.h"
#include "MainWindowTestSupport.h"
#include "ModalResponder.h"
#include "MultiBrowserPane.h"
#include "RhLayeredSynth.h"
#include "SenderControls.h"
#include "TestSupport.h"
#include "TextList.h"
#include "ThinRule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace multibrowsertest {

// Each multi load waits at the gate (while gated) and records its path and kind.
class GatedMaster : public mwtest::EightPartMaster {
public:
    int openMulti(const char* path, const char* library, int kind) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        opened.push_back(path ? path : "");
        libraries.push_back(library ? library : "");
        kinds.push_back(kind);
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return !gated || passes > 0; });
        if (passes > 0)
            --passes;
        return 1;
    }
    void openGate(int n = 1)
    {
        std::lock_guard<std::mutex> lock(mutex);
        passes += n;
        changed.notify_all();
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        gated = false;
        changed.notify_all();
    }
    bool waitForOpens(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return opened.size() >= n; });
    }
    std::vector<std::string> openedPaths()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return opened;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> opened;
    std::vector<std::string> libraries;
    std::vector<int> kinds;
    bool gated = true;
    int passes = 0;
};

// The browser with the selection set by the test instead of a clicked row, and the
// values it sends to its window recorded.
class TestMultiBrowser : public MultiBrowserPane {
public:
    TestMultiBrowser(DadudOzuduv* master, const BrowserSettings& settings) : MultiBrowserPane(nullptr, master, settings) {}
    bool getSelectedItem(LibraryItemRef& ref, SimpleString* extension) override
    {
        if (selected.empty())
            return false;
        ref.setName(selected.c_str());
        ref.path.assign("/multis");
        ref.library.assign("Lib");
        if (extension)
            extension->assign("mlt_brs");
        return true;
    }
    // The thinning switch and rule alone, as a browser with thinning builds them.
    void buildThinning() { buildThinningControls(); }
    std::string selected;
};

class SentValues : public GOControlListener {
public:
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        sent.emplace_back(control->getTag(), control->getValue());
    }
    std::vector<std::pair<std::int32_t, float>> sent;
};

class MultiBrowserFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        master.constructPartEngines(nullptr);
        BrowserSettings settings;
        settings.engine = master.part(0);
        settings.listener = &listener;
        settings.thinning = true;
        settings.thinningSwitchBitmap = BitmapCache::getBitmap(MultiBrowserPane::kThinningSwitchBitmap);
        browser = new TestMultiBrowser(&master, settings);
        kit::connectPlatformPanels();
        kit::setModalResponder(&user);
    }
    void TearDown() override
    {
        kit::setModalResponder(nullptr);
        master.release();
        waitUntilIdle();
        static_cast<GOPane*>(browser)->forget();
    }
    bool waitUntilIdle()
    {
        brastel::test::eventually([&] { return !browser->loadQueued(); },
                                  [&] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        return !browser->loadQueued();
    }
    // The panels the user was shown with that title.
    int panelsTitled(const char* title) const
    {
        int n = 0;
        for (const auto& r : user.requests())
            n += r.kind == "panel" && r.title == title;
        return n;
    }
    void choose(const char* name)
    {
        browser->selected = name;
        browser->loadItem(0, false);
    }

    kittest::KitScope scope;
    GatedMaster master;
    SentValues listener;
    kit::ScriptedResponder user;
    TestMultiBrowser* browser = nullptr;
};

TEST_F(MultiBrowserFixture, ChoicesDuringALoadGiveExactlyOneMoreLoadOfTheNewestChoice)
{
    browser->setOpenState(false);
    choose("First");
    ASSERT_TRUE(master.waitForOpens(1));
    EXPECT_TRUE(browser->loadQueued());
    choose("Second");
    choose("Third");
    EXPECT_TRUE(browser->reloadRequested());
    master.openGate();
    ASSERT_TRUE(master.waitForOpens(2));
    master.openGate();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(master.openedPaths(), std::vector<std::string>({"/multis/First.mlt_brs", "/multis/Third.mlt_brs"}));
    EXPECT_EQ(browser->loadsRun(), 2);
    EXPECT_FALSE(browser->reloadRequested());
    EXPECT_EQ(master.kinds, std::vector<int>({5, 5}));
    EXPECT_EQ(master.libraries.back(), "Lib");
    // Each part's background jobs were stopped before each choice.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(static_cast<mwtest::LoadingPart*>(master.part(i))->stopAsked.load()) << i;

    // A choice after the job ended queues a new job.
    choose("Fourth");
    master.openGate();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(master.openedPaths().back(), "/multis/Fourth.mlt_brs");
    EXPECT_EQ(browser->loadsRun(), 3);
}

TEST_F(MultiBrowserFixture, ManyChoicesRacingTheEndOfALoadAreNeverLost)
{
    browser->setOpenState(false);
    master.release();
    for (int i = 0; i < 200; ++i) {
        const std::string name = "Multi " + std::to_string(i);
        choose(name.c_str());
    }
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(master.openedPaths().back(), "/multis/Multi 199.mlt_brs");
    EXPECT_LE(browser->loadsRun(), 200);
}

TEST_F(MultiBrowserFixture, WithoutASelectionTheMasterGetsTheNoticeAndNothingLoads)
{
    browser->setOpenState(false);
    master.release();
    choose("");
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(master.openedPaths().empty());
    EXPECT_EQ(browser->loadsRun(), 0);
}

TEST_F(MultiBrowserFixture, TheConfirmationIsAskedOncePerActivationAndOnlyInTheOpenState)
{
    master.release();
    browser->setOpenState(true);
    user.queueButton(1); // Cancel
    choose("Declined");
    ASSERT_EQ(panelsTitled("Caution"), 1);
    EXPECT_EQ(user.requests().back().message,
              "You are about to load a multi, which will overwrite any patches you currently have in Halvora. Do "
              "you want to proceed?");
    EXPECT_EQ(user.requests().back().entries, std::vector<std::string>({"OK", "Cancel"}));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(master.openedPaths().empty()) << "Cancel loads nothing";
    EXPECT_TRUE(browser->confirmed());

    // The same activation: no question, the load goes ahead.
    choose("Second");
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(panelsTitled("Caution"), 1);
    EXPECT_EQ(master.openedPaths(), std::vector<std::string>({"/multis/Second.mlt_brs"}));

    // Hidden and shown again: asked again; OK loads.
    static_cast<GOPane*>(browser)->setSubPanesActive(false);
    static_cast<GOPane*>(browser)->setSubPanesActive(true);
    EXPECT_FALSE(browser->confirmed());
    EXPECT_TRUE(browser->isShown()) << "activation keeps the open state";
    user.queueButton(0);
    choose("Third");
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(panelsTitled("Caution"), 2);
    EXPECT_EQ(master.openedPaths().back(), "/multis/Third.mlt_brs");

    // Closed: never asked.
    static_cast<GOPane*>(browser)->setSubPanesActive(true);
    browser->setOpenState(false);
    choose("Fourth");
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(panelsTitled("Caution"), 2);
    EXPECT_EQ(master.openedPaths().back(), "/multis/Fourth.mlt_brs");
}

TEST_F(MultiBrowserFixture, ThinningOffCopiesTheAllOffRuleIntoEveryPartAndSendsZeroSwitches)
{
    browser->setOpenState(false);
    browser->buildThinning();
    ASSERT_NE(browser->thinningSwitch(), nullptr);
    ASSERT_NE(browser->thinningRule(), nullptr);
    ThinRule strong(true);
    strong.set(ThinRule::kSingleVelocity, ThinRule::kFirstPitchSet + 4, 2, 1);
    browser->thinningRule()->copyFrom(strong);
    browser->setThinningSwitch(0.0f);
    browser->loadItem(0, true);
    ASSERT_EQ(listener.sent.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(listener.sent[i].first, 759 + 2974 * i);
        EXPECT_EQ(listener.sent[i].second, 0.0f);
    }
    EXPECT_TRUE(master.openedPaths().empty()) << "thinning loads nothing";

    // On: the browser's rule and switch reach every part.
    listener.sent.clear();
    browser->setThinningSwitch(1.0f);
    browser->loadItem(0, true);
    ASSERT_EQ(listener.sent.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(listener.sent[i].second, 1.0f);
}

// ---- saving ----------------------------------------------------------------------------

class SavingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        master.constructPartEngines(nullptr);
        // A multi state to write (no default multi file here).
        master.ensureInitialState(1);
        BrowserSettings settings;
        settings.engine = master.part(0);
        browser = new TestMultiBrowser(&master, settings);
        kit::connectPlatformPanels();
        kit::setModalResponder(&user);
        folder = brastel::test::makeTempDir("multisave");
        // A multi the master opened, so that it has a current file.
        current = folder + "/Current.mlt_brs";
        master.currentPatch().setFromPath(SimpleString(current.c_str()));
    }
    void TearDown() override
    {
        kit::setModalResponder(nullptr);
        static_cast<GOPane*>(browser)->forget();
    }
    bool exists(const std::string& path) const { return brastel::test::runCommand("test -f '" + path + "'") == 0; }

    kittest::KitScope scope;
    mwtest::ProductKindMaster master;
    kit::ScriptedResponder user;
    TestMultiBrowser* browser = nullptr;
    std::string folder;
    std::string current;
};

TEST_F(SavingFixture, ADefaultNameAsksAndYesWritesIntoTheDataFoldersDefaults)
{
    const std::string chosen = folder + "/My Default.mlt_brs";
    const std::string defaults = master.dataFolder + "/Defaults/My Default.mlt_brs";
    brastel::test::makeFolders(master.dataFolder + "/Defaults");
    LibraryItemRef record;
    record.attributes.fromString("author=Tess;", true);

    user.queueButton(1); // No
    EXPECT_FALSE(browser->saveItem(&record, chosen.c_str()));
    ASSERT_EQ(user.requests().size(), 1u);
    EXPECT_EQ(user.requests()[0].title, "Caution");
    EXPECT_EQ(user.requests()[0].message, "Name of multi is 'default' - save as default Multi?");
    EXPECT_EQ(user.requests()[0].entries, std::vector<std::string>({"Yes", "No"}));
    EXPECT_FALSE(exists(chosen));
    EXPECT_FALSE(exists(defaults));

    user.queueButton(0); // Yes
    EXPECT_TRUE(browser->saveItem(&record, chosen.c_str()));
    EXPECT_FALSE(exists(chosen)) << "not into the chosen folder";
    ASSERT_TRUE(exists(defaults));
    EXPECT_NE(brastel::test::readFileBytes(defaults).find("Tess"), std::string::npos);

    // Any mix of cases counts; a name without "default." is saved where chosen.
    user.queueButton(1);
    EXPECT_FALSE(browser->saveItem(&record, (folder + "/DEFAULT.mlt_brs").c_str()));
    const std::string plain = folder + "/Defaulted Song.mlt_brs";
    const std::size_t asked = user.requests().size();
    EXPECT_TRUE(browser->saveItem(&record, plain.c_str()));
    EXPECT_EQ(user.requests().size(), asked);
    EXPECT_TRUE(exists(plain));
}

TEST_F(SavingFixture, TagsOfAMultiInsideAPackedArchiveAreRefusedAndTheArchiveStaysByteIdentical)
{
    // A packed-folder archive written by the python3 packer, the current multi inside it.
    const std::string archive = folder + "/Packed.db";
    ASSERT_TRUE(archivetest::writeArchiveFromJson(
        archive, R"({"Multis": {"Song.mlt_brs": "<DadudOzuduv vers=\"1.0.0\" >\n</DadudOzuduv>\n"}})"));
    const std::string before = brastel::test::readFileBytes(archive);
    ASSERT_FALSE(before.empty());
    const std::string inside = folder + "/Packed/Multis/Song.mlt_brs";
    ASSERT_EQ(isPackedArchive(inside.c_str()), 1) << inside;
    master.currentPatch().setFromPath(SimpleString(inside.c_str()));
    LibraryItemRef record;
    record.attributes.fromString("Type=Live;", true);

    EXPECT_FALSE(browser->saveItem(&record, nullptr));
    ASSERT_EQ(user.requests().size(), 1u);
    EXPECT_EQ(user.requests()[0].title, "Notice");
    EXPECT_EQ(user.requests()[0].message, "Cannot change these tags because this Multi is in a packed DB archive.");
    EXPECT_EQ(brastel::test::readFileBytes(archive), before);

    // Saved under a new path outside the archive, it is written.
    const std::string outside = folder + "/Song Copy.mlt_brs";
    EXPECT_TRUE(browser->saveItem(&record, outside.c_str()));
    EXPECT_TRUE(exists(outside));
    EXPECT_EQ(brastel::test::readFileBytes(archive), before);
}

TEST_F(SavingFixture, TagsOfAPlainMultiAreWrittenIntoItsFile)
{
    LibraryItemRef record;
    record.attributes.fromString("Type=Ambient;", true);
    EXPECT_TRUE(browser->saveItem(&record, nullptr));
    ASSERT_TRUE(exists(current));
    EXPECT_NE(brastel::test::readFileBytes(current).find("Ambient"), std::string::npos);
    EXPECT_TRUE(user.requests().empty());
}

TEST_F(SavingFixture, TheAuthorLineNamesTheAuthorThenTheTags)
{
    // The description panel's second list, in a frame that frees it.
    auto* frame = new kit::Frame(kit::Rect(0, 0, 400, 200), nullptr, nullptr);
    auto* label = new ListPane(0, 0, nullptr, -1, nullptr, 300, 100, 0, 0, 0, 0, false, 0, 12, 0, 0, 0, 0, true);
    frame->addView(static_cast<GOPane*>(label));
    LibraryItemRef item;
    item.attributes.fromString("author=Ida Berg;Category=Pads;Keywords=warm;", true);
    browser->authorText(&item, label);
    std::string lines;
    for (int i = 0; i < label->lineCount(); ++i) {
        SimpleString line("", SimpleString::zeroed);
        label->getLineText(i, line);
        lines += std::string(line.text()) + "|";
    }
    EXPECT_EQ(lines.rfind("AUTHOR: Ida Berg", 0), 0u) << lines;
    EXPECT_EQ(label->lineCount(), 2) << lines;
    EXPECT_NE(lines.find("|TAGS: Pads, warm"), std::string::npos) << lines;
    frame->forget();
}

} // namespace multibrowsertest
