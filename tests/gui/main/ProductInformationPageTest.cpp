// The information page of the product's own plug-in, started by the test host: the
// library list against what the product master reports, the update notice after a
// loopback update service's reply, the inventory toggle and the logo, and the reset
// to factory settings.
#include "BitmapButtons.h"
#include "InformationPane.h"
#include "LibraryVersions.h"
#include "ModalResponder.h"
#include "ProductEditorSupport.h"
#include "ScrollingPanes.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "TestSupport.h"
#include "UpdateCheckRequest.h"
#include "UpdateServiceStandIn.h"
#include "WellKnownFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

using brastel::test::runCommand;
using brastel::test::UpdateServiceStandIn;
using brastel::test::writeFileBytes;

namespace {

using Clock = std::chrono::steady_clock;

std::string productFolder()
{
    SimpleString folder(nullptr, SimpleString::zeroed);
    applicationSupportPath(folder, "Quillmont", 1);
    return std::string(folder.text()) + "/MORVA/Brastel";
}

void makeFile(const std::string& path, const std::string& text)
{
    ASSERT_EQ(runCommand("mkdir -p \"$(dirname '" + path + "')\""), 0);
    ASSERT_TRUE(writeFileBytes(path, text));
}

std::string readFile(const std::string& path) { return brastel::test::readFileBytes(path); }

// The product's own library and one expansion beside it, or nothing.
void installLibraries(bool install)
{
    const std::string patches = productFolder() + "/Settings Library/Patches/Factory";
    const std::string sounds = productFolder() + "/Soundsources/Factory";
    // The shipped library, packed, goes too (an earlier test of the process may have
    // installed it).
    ASSERT_EQ(runCommand("rm -rf '" + patches + "/Brastel Library' '" + patches + "/Strings Library' '" + sounds
                         + "/Brastel Library' '" + sounds + "/Strings Library' '" + patches + "/Brastel Library.db' '"
                         + sounds + "/Brastel Library.db'"),
              0);
    if (!install)
        return;
    makeFile(patches + "/Brastel Library/prop.xml",
             "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
             "<xpander  instr=\"Brastel\"  minInstrMajorVers=\"1\"  minInstrMinorVers=\"0\"  "
             "minMasterMajorVers=\"1\"  minMasterMinorVers=\"0\"  size=\"10\"  vers=\"1.4\"  abbr=\"BRS\" >\n"
             "</xpander>\n");
    makeFile(sounds + "/Brastel Library/version.txt", "3.2\n");
    makeFile(patches + "/Strings Library/version.txt", "beta\n");
}

class ProductInformationPage : public ::testing::Test {
protected:
    void TearDown() override
    {
        setUpdateServiceAddress("");
        kit::setModalResponder(nullptr);
        installLibraries(false);
    }

    static ProductMasterPane* windowOf(producteditor::Session& s)
    {
        return dynamic_cast<ProductMasterPane*>(s.window());
    }
    static std::vector<std::string> cells(TextTablePane* table)
    {
        std::vector<std::string> out;
        for (int i = 0; i < table->cellCount(); ++i)
            out.push_back(table->cellAt(i)->text());
        return out;
    }
    // Idle ticks until the check's answer is shown (state 5), at most about 20 s.
    static bool idleUntilShown(producteditor::Session& s)
    {
        brastel::test::eventually([&] { return s.window()->updateCheckState() == 5; }, [&] { s.idle(); });
        return s.window()->updateCheckState() == 5;
    }
    static void clickAt(producteditor::Session& s, kit::View* view)
    {
        const kit::Rect r = view->frameRect();
        s.driver->click(r.left + r.width() / 2, r.top + r.height() / 2);
        s.idle();
    }
    // Only the process's first editor opens on the information page; the others
    // go there through the logo.
    static InformationPane* showInformationPage(producteditor::Session& s)
    {
        ProductMasterPane* window = windowOf(s);
        if (window->shownMainPage() != ProductMasterPane::kInformationPage)
            clickAt(s, window->logoArea());
        EXPECT_EQ(window->shownMainPage(), ProductMasterPane::kInformationPage);
        return window->informationPane();
    }
};

// The first open of the process's first editor: it needs a process of its own, so
// the test runs itself again with only itself selected, the update service's
// address in that process's configuration (its environment).
TEST_F(ProductInformationPage, TheFirstOpenShowsTheLibrariesTheMasterReportsAndTheUpdateNotice)
{
    const char* fresh = std::getenv("BRASTEL_FRESH_PROCESS");
    if (!fresh) {
        UpdateServiceStandIn service;
        ASSERT_TRUE(service.running());
        std::string out;
        const int rc = runCommand(
            "BRASTEL_FRESH_PROCESS=1 BRASTEL_UPDATE_SERVICE='" + service.address("marker") + "' '"
                + brastel::test::ownExecutable()
                + "' --gtest_filter=ProductInformationPage."
                  "TheFirstOpenShowsTheLibrariesTheMasterReportsAndTheUpdateNotice 2>&1",
            &out);
        EXPECT_EQ(rc, 0) << out;
        EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
        ASSERT_EQ(service.requests().size(), 1u);
        EXPECT_EQ(service.requests()[0].rfind("/marker/autoCheckForUpdates.php?", 0), 0u);
        return;
    }
    ASSERT_FALSE(Editor::firstOpenDone());
    for (bool installed : {true, false}) {
        SCOPED_TRACE(installed);
        installLibraries(installed);
        producteditor::Session s;
        ASSERT_TRUE(s.open());
        ProductMasterPane* window = windowOf(s);
        ASSERT_NE(window, nullptr);
        InformationPane* page = window->informationPane();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(window->informationPage(), page);
        if (installed) {
            EXPECT_EQ(window->shownMainPage(), ProductMasterPane::kInformationPage);
            EXPECT_EQ(page->getCurrentPage(), 0);
            // The configured loopback service's answer.
            ASSERT_TRUE(idleUntilShown(s));
            EXPECT_STREQ(page->updateLabel()->text(), "Updates are available!");
            EXPECT_TRUE(page->updateLabel()->isVisible());
            EXPECT_EQ(page->updateLabel()->getViewSize().top, InformationPane::kUpdateNoticeRow);
            EXPECT_TRUE(page->updateIndicator()->isVisible());
            EXPECT_EQ(page->updateIndicator()->getValue(), 1.0f);
        }

        // What the master reports, written out here from its records.
        LibraryVersionList libraries;
        ASSERT_TRUE(s.master->listFactoryLibraries(libraries, 0));
        std::vector<std::string> expected{"INSTRUMENTS", "Brastel Software 1.5.0e"};
        for (int i = 0; i < libraries.count(); ++i) {
            const LibraryVersionRecord& r = libraries.recordAt(i);
            if (r.soundSourceVersion[0])
                expected.push_back(std::string(r.name) + " Soundsources v" + r.soundSourceVersion);
            const bool number = r.patchesVersion[0] >= '0' && r.patchesVersion[0] <= '9';
            expected.push_back(std::string(r.name) + " " + (number ? "Patches v" : "") + r.patchesVersion);
        }
        EXPECT_EQ(cells(page->libraryList()), expected);
        if (installed) {
            ASSERT_EQ(libraries.count(), 2);
            EXPECT_EQ(expected, (std::vector<std::string>{"INSTRUMENTS", "Brastel Software 1.5.0e",
                                                          "Brastel Soundsources v3.2", "Brastel Patches v1.4",
                                                          "Strings beta"}));
        } else {
            // No library: only the heading and the product line.
            EXPECT_EQ(libraries.count(), 0);
            EXPECT_EQ(expected.size(), 2u);
        }
        // Row 0 the heading, row 1 empty, then a row for each line.
        TextTablePane* table = page->libraryList();
        for (int i = 0; i < table->cellCount(); ++i)
            EXPECT_EQ(table->cellAt(i)->getViewSize().top, (i == 0 ? 0 : i + 1) * TextTablePane::kRowHeight);
        EXPECT_EQ(table->getViewSize().width(), InformationPane::kLibraryListWidth);
    }
}

TEST_F(ProductInformationPage, TheUpdateLabelFollowsTheConfiguredService)
{
    UpdateServiceStandIn service;
    ASSERT_TRUE(service.running());
    const std::string closed = "http://127.0.0.1:" + std::to_string(brastel::test::closedLoopbackPort()) + "/";
    const kit::Color grey(192, 192, 192), green(52, 151, 46);
    const struct {
        std::string address;
        int state;
        const char* text;
        kit::Color colour;
        double row;
        bool indicatorShown;
        float indicatorValue;
        const char* request;  // the path first asked for; null: no request
        std::size_t requests = 1;  // requests made, redirects followed included
    } cases[] = {
        {service.address("marker"), 3, "Updates are available!", grey, 435, true, 1.0f, "/marker/"},
        {service.address("early"), 3, "Updates are available!", grey, 435, true, 1.0f, "/early/"},
        {service.address("empty"), 2, "You are up to date \xE2\x9C\x94", green, 397, false, 1.0f, "/empty/"},
        // The marker lies past the 64 KB that are read.
        {service.address("big"), 2, "You are up to date \xE2\x9C\x94", green, 397, false, 1.0f, "/big/"},
        {service.address("plain"), 2, "You are up to date \xE2\x9C\x94", green, 397, false, 1.0f, "/plain/"},
        // No reply is never "up to date".
        {service.address("missing"), 4, "", green, 397, true, 0.0f, "/missing/"},
        // A redirect elsewhere over plain http is no answer (its body holds the
        // marker); three redirects on the loopback service are followed, a fourth is not.
        {service.address("away"), 4, "", green, 397, true, 0.0f, "/away/"},
        {service.address("hop") + "3/", 3, "Updates are available!", grey, 435, true, 1.0f, "/hop/3/", 4},
        {service.address("hop") + "4/", 4, "", green, 397, true, 0.0f, "/hop/4/", 4},
        {closed, 4, "", green, 397, true, 0.0f, nullptr},
        // No address: offline, without a connection.
        {"", 4, "", green, 397, true, 0.0f, nullptr},
    };
    std::size_t before = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        setUpdateServiceAddress(c.address.c_str());
        producteditor::Session s;
        ASSERT_TRUE(s.open());
        ASSERT_TRUE(idleUntilShown(s));
        EXPECT_EQ(s.window()->shownUpdateState(), c.state);
        InformationPane* page = windowOf(s)->informationPane();
        FittedTextLabel* label = page->updateLabel();
        EXPECT_STREQ(label->text(), c.text);
        EXPECT_EQ(label->isVisible(), *c.text != '\0');
        EXPECT_EQ(label->getFontColor(), c.colour);
        EXPECT_EQ(label->getViewSize().top, c.row);
        EXPECT_EQ(label->getViewSize().left, 30);
        EXPECT_EQ(page->updateIndicator()->isVisible(), c.indicatorShown);
        EXPECT_EQ(page->updateIndicator()->getValue(), c.indicatorValue);
        // One automatic request to the configured address, or none.
        const std::vector<std::string> requests = service.requests();
        ASSERT_EQ(requests.size(), before + (c.request ? c.requests : 0));
        if (c.request)
            EXPECT_EQ(requests[before].rfind(std::string(c.request) + "autoCheckForUpdates.php?", 0), 0u)
                << requests[before];
        before = requests.size();
    }
}

TEST_F(ProductInformationPage, ReopeningTheEditorDoesNotCheckAgainAndASecondInstanceChecksOnItsOwn)
{
    UpdateServiceStandIn service;
    ASSERT_TRUE(service.running());
    setUpdateServiceAddress(service.address("marker").c_str());
    producteditor::Session first;
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(idleUntilShown(first));
    EXPECT_EQ(service.requests().size(), 1u);

    first.host.dispatch(kPluginEditorClose, 0, 0, nullptr);
    ASSERT_EQ(first.host.dispatch(kPluginEditorOpen, 0, 0, nullptr), 1);
    first.idle(30);
    EXPECT_EQ(first.window()->updateCheckState(), 5);
    EXPECT_EQ(service.requests().size(), 1u);
    EXPECT_STREQ(windowOf(first)->informationPane()->updateLabel()->text(), "Updates are available!");

    producteditor::Session second;
    ASSERT_TRUE(second.open());
    ASSERT_NE(second.window(), first.window());
    ASSERT_TRUE(idleUntilShown(second));
    EXPECT_EQ(second.window()->shownUpdateState(), 3);
    EXPECT_EQ(service.requests().size(), 2u);
}

TEST_F(ProductInformationPage, ADrippingReplyEndsAtTheDeadlineAsNoAnswer)
{
    // A byte every quarter second: the read time-out never comes, the total
    // deadline for the reply does (15 s), and the notice is the one for no answer.
    UpdateServiceStandIn service;
    ASSERT_TRUE(service.running());
    setUpdateServiceAddress(service.address("drip").c_str());
    // The clock starts before the instance can ask: the deadline runs from its
    // request, which a loaded machine may send well before this thread sees it.
    const Clock::time_point asked = Clock::now();
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    brastel::test::eventually([&] { return !service.requests().empty(); }, [&] { s.idle(); });
    ASSERT_EQ(service.requests().size(), 1u);
    while (s.window()->updateCheckState() != 5 && Clock::now() - asked < std::chrono::seconds(60))
        s.idle();
    const double seconds = std::chrono::duration<double>(Clock::now() - asked).count();
    ASSERT_EQ(s.window()->updateCheckState(), 5) << "the reply still drips after " << seconds << " s";
    EXPECT_EQ(s.window()->shownUpdateState(), 4);
    EXPECT_GE(seconds, 14.9);
    std::printf("the dripping reply ended after %.1f s\n", seconds);
    InformationPane* page = windowOf(s)->informationPane();
    EXPECT_FALSE(page->updateLabel()->isVisible());
    EXPECT_TRUE(page->updateIndicator()->isVisible());
    EXPECT_EQ(page->updateIndicator()->getValue(), 0.0f);
}

TEST_F(ProductInformationPage, AStallingServiceLeavesTheWindowResponsiveAndClosingQuick)
{
    UpdateServiceStandIn service;
    ASSERT_TRUE(service.running());
    setUpdateServiceAddress(service.address("stall").c_str());
    auto s = std::make_unique<producteditor::Session>();
    ASSERT_TRUE(s->open());
    ProductMasterPane* window = windowOf(*s);
    brastel::test::eventually([&] { return !service.requests().empty(); }, [&] { s->idle(); });
    ASSERT_EQ(service.requests().size(), 1u);

    // While the reply stalls the idle ticks go on and the page answers clicks.
    const std::uint32_t ticks = MasterPane::idleTicks();
    const Clock::time_point start = Clock::now();
    s->idle(40);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 3.0);
    EXPECT_GE(MasterPane::idleTicks() - ticks, 40u);
    EXPECT_EQ(window->updateCheckState(), 1);
    InformationPane* page = showInformationPage(*s);
    clickAt(*s, page->inventoryToggle());
    EXPECT_EQ(page->getCurrentPage(), InformationPane::kInventoryPage);
    clickAt(*s, page->inventoryToggle());
    EXPECT_EQ(page->getCurrentPage(), 0);
    EXPECT_EQ(window->updateCheckState(), 1);

    // Closing the plug-in stops the fetch instead of waiting for the read time-out,
    // still 8 s or more away (the stall lasts 30 s): what remains is the plug-in's
    // own teardown, a second or two in this build.
    const Clock::time_point closing = Clock::now();
    s.reset();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - closing).count(), 5.0);
}

TEST_F(ProductInformationPage, TheInventoryToggleAndTheLogo)
{
    // No factory sound library in the data folder (an earlier test of the process may
    // have installed the shipped one).
    ASSERT_EQ(runCommand("rm -rf '" + productFolder() + "/Soundsources/Factory'"), 0);
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    ProductMasterPane* window = windowOf(s);
    InformationPane* page = showInformationPage(s);
    EXPECT_EQ(page->inventoryList()->cellCount(), 0);

    // Pressed twice: the inventory, then page 0 again with the list still filled.
    clickAt(s, page->inventoryToggle());
    EXPECT_EQ(page->getCurrentPage(), InformationPane::kInventoryPage);
    EXPECT_EQ(page->inventoryToggle()->getValue(), 1.0f);
    ASSERT_EQ(page->inventoryList()->cellCount(), 5);
    EXPECT_EQ(std::string(page->inventoryList()->cellAt(0)->text()), "Number of factory soundsources = 0  ");
    clickAt(s, page->inventoryToggle());
    EXPECT_EQ(page->getCurrentPage(), 0);
    EXPECT_EQ(page->inventoryToggle()->getValue(), 0.0f);
    EXPECT_EQ(page->inventoryList()->cellCount(), 5);
    // Filled once for the page's life.
    clickAt(s, page->inventoryToggle());
    EXPECT_EQ(page->inventoryList()->cellCount(), 5);

    // Left on the inventory, then the logo from part 1's page: page 0, toggle off.
    window->showMainPage(0);
    s.idle();
    clickAt(s, window->logoArea());
    EXPECT_EQ(window->shownMainPage(), ProductMasterPane::kInformationPage);
    EXPECT_EQ(page->getCurrentPage(), 0);
    EXPECT_EQ(page->inventoryToggle()->getValue(), 0.0f);
    EXPECT_TRUE(page->libraryList()->isVisible());

    // A click on the page's background returns to the page shown before.
    window->showMainPage(3);
    s.idle();
    clickAt(s, window->logoArea());
    ASSERT_EQ(window->shownMainPage(), ProductMasterPane::kInformationPage);
    s.driver->click(600, 200);
    s.idle();
    EXPECT_EQ(window->shownMainPage(), 3);
}

TEST_F(ProductInformationPage, TheInventoryCountsTheFactoryTree)
{
    // The factory tree is this test's alone (an earlier test of the process may have
    // installed the shipped factory libraries).
    const std::string sounds = productFolder() + "/Soundsources/Factory/Inventory Test";
    const std::string patches = productFolder() + "/Settings Library/Patches/Factory/Inventory Test";
    ASSERT_EQ(runCommand("rm -rf '" + productFolder() + "/Soundsources/Factory' '" + productFolder() +
                         "/Settings Library/Patches/Factory'"),
              0);
    const std::string script = "import os, sys\n"
                               "s, p = sys.argv[1], sys.argv[2]\n"
                               "os.makedirs(s + '/a/b'); os.makedirs(p + '/c')\n"
                               "for i in range(1203): open('%s/%s/%d.zmap' % (s, 'a/b' if i % 2 else 'a', i), 'w').close()\n"
                               "f = open(s + '/a/huge.db', 'wb'); f.truncate(6 * 2**30 + 5); f.close()\n"
                               "for i in range(7): open('%s/c/%d.prt_brs' % (p, i), 'w').close()\n"
                               "open(p + '/c/x.db', 'wb').write(b'q' * 1234)\n";
    const std::string file = brastel::test::makeTempDir("tree") + "/tree.py";
    ASSERT_TRUE(writeFileBytes(file, script));
    ASSERT_EQ(runCommand(brastel::test::systemPython() + " '" + file + "' '" + sounds + "' '" + patches + "'"), 0);

    producteditor::Session s;
    ASSERT_TRUE(s.open());
    InformationPane* page = showInformationPage(s);
    clickAt(s, page->inventoryToggle());
    std::vector<std::string> rows = cells(page->inventoryList());
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "Number of factory soundsources = 1,203  ");
    EXPECT_EQ(rows[1], "Total size of factory soundsource DBs = 6,442,450,949 ");
    EXPECT_EQ(rows[2], "Number of factory patches = 7  ");
    EXPECT_EQ(rows[3], "Total size of factory patch DBs = 1,234 ");
    SimpleString morva(nullptr, SimpleString::zeroed);
    applicationSupportPath(morva, "Quillmont", 0);
    EXPECT_EQ(rows[4], "MORVA folder is    " + std::string(morva.text()) + "/MORVA ");
    // Row 4 stays empty: the folder's row is row 5.
    EXPECT_EQ(page->inventoryList()->cellAt(4)->getViewSize().top, 5 * TextTablePane::kRowHeight);
    ASSERT_EQ(runCommand("rm -rf '" + sounds + "' '" + patches + "'"), 0);
}

class ResetToFactory : public ProductInformationPage {
protected:
    void SetUp() override
    {
        ProductInformationPage::SetUp();
        defaults = productFolder() + "/Defaults";
        factory = defaults + "/Factory";
        userMulti = defaults + "/default.mlt_brs";
        userSettings = defaults + "/User Settings.xml";
        learn = productFolder() + "/Settings Library/Presets/MIDI Learn/Default.midiLrn";
        ASSERT_EQ(runCommand("rm -rf '" + factory + "'; chmod -R u+w '" + defaults + "' 2>/dev/null; rm -rf '"
                             + userMulti + "' '" + userSettings + "'"),
                  0);
        makeFile(factory + "/default factory.mlt_brs", "<factory multi/>");
        makeFile(factory + "/User Settings Factory.xml", "<factory settings/>");
        makeFile(userMulti, "<user multi/>");
        makeFile(userSettings, "<user settings/>");
        makeFile(learn, "<learn/>");
        user = kit::ScriptedResponder();
    }
    void TearDown() override
    {
        runCommand("chmod -R u+w '" + defaults + "'; rm -rf '" + factory + "' '" + userMulti + "' '" + userSettings
                   + "'");
        ProductInformationPage::TearDown();
    }
    std::vector<std::string> notices() const
    {
        std::vector<std::string> out;
        for (const auto& request : user.requests())
            if (request.kind == "panel" && request.title == "Notice")
                out.push_back(request.message);
        return out;
    }
    // A read-only copy of the file; where the process may write whatever the mode
    // says (it runs as root), a folder of that name takes its place, which no copy
    // can overwrite either.
    void makeUnwritable(const std::string& path)
    {
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        if (access(path.c_str(), W_OK) == 0)
            ASSERT_EQ(runCommand("rm -f '" + path + "' && mkdir '" + path + "'"), 0);
    }

    std::string defaults, factory, userMulti, userSettings, learn;
    kit::ScriptedResponder user;
    static constexpr const char* kSuccess =
        "Your preferences and default data have been reset to factory defaults.  This will take effect the next "
        "time you instantiate this plugin";
};

TEST_F(ResetToFactory, CopiesTheFactoryFilesAndDeletesTheLearnTemplate)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    kit::setModalResponder(&user);
    kit::connectPlatformPanels();
    user.queueButton(0);
    s.window()->resetToFactory();
    ASSERT_GE(user.requests().size(), 2u);
    const auto& question = user.requests()[user.requests().size() - 2];
    EXPECT_EQ(question.title, "Caution");
    EXPECT_EQ(question.message, "This will restore the factory settings. This will overwrite your default data and "
                                "your user preferences. Proceed?");
    EXPECT_EQ(question.entries, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(readFile(userMulti), "<factory multi/>");
    EXPECT_EQ(readFile(userSettings), "<factory settings/>");
    EXPECT_NE(access(learn.c_str(), F_OK), 0);
    EXPECT_EQ(notices(), std::vector<std::string>{kSuccess});
}

TEST_F(ResetToFactory, CancelChangesNothing)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    // The running plug-in keeps its preferences in the user settings file itself.
    const std::string settingsBefore = readFile(userSettings);
    kit::setModalResponder(&user);
    kit::connectPlatformPanels();
    user.queueButton(1);
    s.window()->resetToFactory();
    EXPECT_EQ(readFile(userMulti), "<user multi/>");
    EXPECT_EQ(readFile(userSettings), settingsBefore);
    EXPECT_NE(settingsBefore, "<factory settings/>");
    EXPECT_EQ(access(learn.c_str(), F_OK), 0);
    EXPECT_TRUE(notices().empty());
    ASSERT_EQ(user.requests().size(), 1u);
    EXPECT_EQ(user.requests()[0].title, "Caution");
}

TEST_F(ResetToFactory, EachMissingOrUnwritableFileHasItsNoticeAndTheRestGoesOn)
{
    const struct {
        const char* name;
        bool removeMulti, removeSettings, lockMulti, lockSettings;
        std::vector<std::string> notices;
        bool multiCopied, settingsCopied;
    } cases[] = {
        {"multi missing", true, false, false, false,
         {"Cannot find factory default data at " + productFolder() + "/Defaults/Factory/default factory.mlt_brs"},
         false, true},
        {"settings missing", false, true, false, false,
         {"Cannot find factory user preference file at " + productFolder()
          + "/Defaults/Factory/User Settings Factory.xml"},
         true, false},
        {"multi read-only", false, false, true, false, {"Your default data is write-protected.  Cannot reset."},
         false, true},
        {"settings read-only", false, false, false, true,
         {"Your user preference file is write-protected.  Cannot reset."}, true, false},
        {"both read-only", false, false, true, true,
         {"Your default data is write-protected.  Cannot reset.",
          "Your user preference file is write-protected.  Cannot reset."},
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.removeMulti)
            ASSERT_EQ(std::remove((factory + "/default factory.mlt_brs").c_str()), 0);
        if (c.removeSettings)
            ASSERT_EQ(std::remove((factory + "/User Settings Factory.xml").c_str()), 0);
        if (c.lockMulti)
            makeUnwritable(userMulti);
        if (c.lockSettings)
            makeUnwritable(userSettings);
        producteditor::Session s;
        ASSERT_TRUE(s.open());
        kit::setModalResponder(&user);
        kit::connectPlatformPanels();
        user.queueButton(0);
        s.window()->resetToFactory();
        kit::setModalResponder(nullptr);
        // No success notice after any failure, and the template goes all the same.
        EXPECT_EQ(notices(), c.notices);
        EXPECT_NE(access(learn.c_str(), F_OK), 0);
        if (c.multiCopied)
            EXPECT_EQ(readFile(userMulti), "<factory multi/>");
        else
            EXPECT_NE(readFile(userMulti), "<factory multi/>");
        if (c.settingsCopied)
            EXPECT_EQ(readFile(userSettings), "<factory settings/>");
        else
            EXPECT_NE(readFile(userSettings), "<factory settings/>");
    }
}

} // namespace
