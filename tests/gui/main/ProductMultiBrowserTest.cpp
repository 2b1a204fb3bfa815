// The multi browser of the product's window, on the product's own plug-in started by
// the test host: with the factory data installed the window's start-up check asks
// nothing; a multi the product's master wrote, its library picked in the browser's
// first column and its row clicked at its window position, is confirmed once and
// loads on the pool while the window idles; part 1 then holds the file's patch name
// and changed parameter, and a note played through the host sounds (numpy measures
// the render). The browser's thinning panel, opened by its button, and its thinning
// switch, each clicked at its window position, reach every part engine and every
// part's thinning switch (the all-off rule and 0 with the switch off); thinning also
// resets the "Sound Thin" menu of each layer of the part editors the window has built.
#include "BrowserThinning.h"
#include "LayerSoundSourcePane.h"
#include "InfoPane.h"
#include "ModalResponder.h"
#include "MultiBrowserPane.h"
#include "PartEditorInstalled.h"
#include "PartEditorInterface.h"
#include "PatchImageView.h"
#include "ProductBrowserRows.h"
#include "NestedPopupMenu.h"
#include "PopupMenu.h"
#include "RhLayeredSynth.h"
#include "SampleMemoryView.h"
#include "SaveItemPane.h"
#include "StripSwitches.h"
#include "ThinRule.h"
#include "TestSupport.h"
#include "BitmapButtons.h"
#include "ImageControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace productmultibrowsertest {

const int kTimbre = RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kTimbre);
constexpr float kChangedTimbre = 0.3125f;
constexpr const char* kPatchName = "Browsed Lead";

bool installFactoryData() { return brastel::test::installFactoryDataOf(BRASTEL_MODULE); }

int requestsTitled(const kit::ScriptedResponder& user, const char* title)
{
    int n = 0;
    for (const auto& r : user.requests())
        n += r.title == title;
    return n;
}

// The product's master writes "Browsed/Song" with part 1 renamed and its timbre changed.
// The data folder is then complete, as an installation leaves it.
std::string writeSong()
{
    producteditor::Session writer;
    if (!writer.open())
        return "";
    SimpleString data;
    writer.master->getDataFolder(data);
    const std::string folder = std::string(data.text()) + "/Settings Library/Multis/Browsed";
    brastel::test::runCommand("rm -rf '" + folder + "'");
    brastel::test::makeFolders(folder);
    // An installation's sound-source folder, which marks the data folder as found.
    brastel::test::makeFolders(std::string(data.text()) + "/Soundsources");
    auto* part = dynamic_cast<VexoEngine*>(writer.master->getPartEngine(0));
    if (!part)
        return "";
    part->setParameter(kTimbre, 0, 0, kChangedTimbre);
    part->currentPatch().setName(kPatchName);
    const std::string path = folder + "/Song.mlt_brs";
    return writer.master->saveMulti(path.c_str(), nullptr, 0) ? path : "";
}

TEST(ProductMultiBrowser, AMultiTheMasterWroteLoadsInTheBackgroundAndItsNoteSounds)
{
    if (brastel::test::runCommand(brastel::test::systemPython() + " -c 'import numpy'") != 0)
        GTEST_SKIP() << "python3-numpy missing";
    ASSERT_TRUE(installFactoryData());
    const std::string song = writeSong();
    ASSERT_FALSE(song.empty());
    ASSERT_NE(brastel::test::readFileBytes(song).find(kPatchName), std::string::npos);
    DadudOzuduv::releaseSearchIndexes();

    kit::ScriptedResponder user;
    kit::connectPlatformPanels();
    producteditor::ResponderScope scope(&user);
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    // The data folder is there: the start-up check asked nothing.
    EXPECT_EQ(requestsTitled(user, "Caution"), 0);
    EXPECT_EQ(requestsTitled(user, "Choose a directory"), 0);

    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    window->showMainPage(ProductMasterPane::kMultiBrowserPage);
    s.idle(2);
    MultiBrowserPane* browser = window->multiBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(browser->itemList()->getList()));
    // The musician narrows the list to the multi's library in the first column's menu,
    // where the user libraries lie in the "User Directories" submenu.
    auto* directory = dynamic_cast<PopupMenu*>(browser->levelColumn(0));
    ASSERT_NE(directory, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(directory));
    const int usersAt = directory->getNbEntries() - 1;
    const kit::OptionMenu* users = directory->getEntry(usersAt)->getSubmenu();
    ASSERT_NE(users, nullptr);
    int browsed = -1;
    for (int j = 0; j < users->getNbEntries(); ++j)
        if (users->getEntry(j)->getTitle() == "Browsed")
            browsed = j;
    ASSERT_GE(browsed, 0);
    user.queueMenuEntry(usersAt);
    user.queueMenuEntry(browsed);
    const kit::Rect r = directory->getViewSize();
    const kit::Point at = directory->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    s.driver->click(at.x, at.y);
    s.idle(1);
    SimpleString chosen;
    browser->directoryChoice(chosen);
    EXPECT_STREQ(chosen.text(), "Browsed");
    ASSERT_EQ(browser->itemList()->lineCount(), 1) << "the library's one multi";
    const int row = browser->itemList()->getList()->indexOf("Song");
    ASSERT_GE(row, 0) << "the browser lists the written multi";
    auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);
    ASSERT_STRNE(part->currentPatch().name.text(), kPatchName);
    ASSERT_NE(part->getParameter(kTimbre), kChangedTimbre);

    user.queueButton(0); // OK to the confirmation
    producteditor::clickBrowserRow(s, browser, row);
    // The window keeps idling while the job loads.
    brastel::test::eventually([&] { return !browser->loadQueued(); }, [&] { s.idle(1); });
    ASSERT_FALSE(browser->loadQueued());
    s.idle(2);
    EXPECT_EQ(browser->loadsRun(), 1);
    EXPECT_EQ(requestsTitled(user, "Caution"), 1);
    part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part->currentPatch().name.text(), kPatchName);
    EXPECT_FLOAT_EQ(part->getParameter(kTimbre), kChangedTimbre);
    EXPECT_FALSE(window->isBatchUpdate()) << "the job's batch flag came down on the main thread";

    // Key 60 on part 1's channel, half a second held.
    constexpr int kFrames = 512;
    static float channels[16][kFrames];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = channels[i];
    s.host.startPlaying(44100.0f, kFrames);
    std::vector<float> left;
    s.host.sendMidi(0x90, 60, 110);
    for (int b = 0; b < 44; ++b) {
        s.host.processReplacing(nullptr, outputs, kFrames);
        left.insert(left.end(), channels[0], channels[0] + kFrames);
    }
    s.host.sendMidi(0x80, 60, 0);
    const std::string samples = brastel::test::sandboxDir() + "/multi_browser_note.f32";
    ASSERT_TRUE(brastel::test::writeFileBytes(
        samples, std::string(reinterpret_cast<const char*>(left.data()), left.size() * sizeof(float))));
    std::string said;
    const int rc = brastel::test::runCommand(
        brastel::test::systemPython() + " -c \"import numpy as n, sys; x = n.fromfile(sys.argv[1], dtype='<f4'); "
                                        "r = float(n.sqrt(n.mean(x * x))); print(r); "
                                        "sys.exit(0 if n.all(n.isfinite(x)) and r > 1e-3 else 1)\" '"
            + samples + "'",
        &said);
    EXPECT_EQ(rc, 0) << "rms " << said;
}

// Opens the session; the product window (through `window`) and its multi browser,
// null when either is missing.
MultiBrowserPane* openMultiBrowser(producteditor::Session& s, ProductMasterPane** window = nullptr)
{
    auto* shown = s.open() ? dynamic_cast<ProductMasterPane*>(s.window()) : nullptr;
    if (window)
        *window = shown;
    return shown ? shown->multiBrowser() : nullptr;
}

// The browser's picture and its information pane's, which share the library folder.
std::vector<PatchImageView*> pictureViews(MultiBrowserPane* browser)
{
    return {browser->picture(), browser->infoPane() ? browser->infoPane()->picture() : nullptr};
}

// A click in the middle of a view, at its window position.
void clickCentre(producteditor::Session& s, kit::View* view)
{
    const kit::Rect r = view->getViewSize();
    const kit::Point at = view->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    s.driver->click(at.x, at.y);
}

// Every part's two layer rules set to a strong thinning and its thinning switch to
// `switchValue`, so that what the browser sends shows.
void thinEveryPart(producteditor::Session& s, float switchValue)
{
    ThinRule strong(true);
    strong.set(ThinRule::kSingleVelocity, ThinRule::kFirstPitchSet + 2, 2, 1);
    for (int i = 0; i < s.master->getPartCount(); ++i) {
        auto* layered = dynamic_cast<RhLayeredSynth*>(s.master->part(i));
        ASSERT_NE(layered, nullptr);
        layered->thinRule(0).copyFrom(strong);
        layered->thinRule(1).copyFrom(strong);
        s.master->setParameter(MultiBrowserPane::kFirstThinningSwitch + MultiBrowserPane::kPartParameterStride * i, 0,
                               0, switchValue);
    }
}

// Every part holds `rule` in both layers and `switchValue` as its thinning switch.
void expectEveryPart(producteditor::Session& s, const ThinRule& rule, float switchValue)
{
    ASSERT_EQ(s.master->getPartCount(), 8);
    for (int i = 0; i < s.master->getPartCount(); ++i) {
        auto* layered = dynamic_cast<RhLayeredSynth*>(s.master->part(i));
        ASSERT_NE(layered, nullptr);
        EXPECT_TRUE(layered->thinRule(0) == rule) << i;
        EXPECT_TRUE(layered->thinRule(1) == rule) << i;
        EXPECT_EQ(s.master->getParameter(MultiBrowserPane::kFirstThinningSwitch
                                         + MultiBrowserPane::kPartParameterStride * i),
                  switchValue)
            << i;
    }
}

// The panels with that title and text.
int panelsSaying(const kit::ScriptedResponder& user, const char* title, const char* message)
{
    int n = 0;
    for (const auto& r : user.requests())
        n += r.kind == "panel" && r.title == title && r.message == message;
    return n;
}

constexpr const char* kLoadQuestion =
    "You are about to load a multi, which will overwrite any patches you currently have in Halvora. Do you want "
    "to proceed?";

// The product's window with the part editor registered (and with it the browsers'
// thinning panel), on its multi browser page; the musician answers from the page on
// (the window's start-up check is not these tests').
class ProductThinningPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        browser = openMultiBrowser(s, &window);
        ASSERT_NE(browser, nullptr);
        kit::connectPlatformPanels();
        scope = std::make_unique<producteditor::ResponderScope>(&user);
        window->showMainPage(ProductMasterPane::kMultiBrowserPage);
        s.idle(2);
        view = dynamic_cast<SampleMemoryView*>(browser->thinningPanel());
        ASSERT_NE(view, nullptr) << "the browser's thinning panel is the sample memory view";
    }

    PartEditorInstalled installed;
    producteditor::Session s;
    ProductMasterPane* window = nullptr;
    MultiBrowserPane* browser = nullptr;
    SampleMemoryView* view = nullptr;
    kit::ScriptedResponder user;
    std::unique_ptr<producteditor::ResponderScope> scope;
};

TEST_F(ProductThinningPanel, TheThinningPanelAndSwitchReachEveryPartThroughClicks)
{
    ASSERT_NE(browser->thinningSwitch(), nullptr);
    ASSERT_NE(browser->thinningButton(), nullptr);
    BrowserThinningPanel* panel = browser->thinningPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(browser->thinningSwitch()));
    ASSERT_TRUE(GOPane::isShownInFrame(browser->thinningButton()));
    EXPECT_EQ(browser->thinningSwitch()->getValue(), 0.0f);
    EXPECT_FALSE(panel->panelOpen());

    // The panel button opens the panel, with the master's memory use in its read-out.
    clickCentre(s, browser->thinningButton());
    s.idle(1);
    ASSERT_TRUE(panel->panelOpen());
    EXPECT_EQ(std::string(view->memoryText().text()).rfind("Memory used ", 0), 0u) << view->memoryText().text();
    ASSERT_NE(view->stickySwitch(), nullptr);
    EXPECT_EQ(view->stickySwitch()->getTag(), MultiBrowserPane::kThinningStickyTag);

    // "No RR" in the panel's round-robin menu: the switch goes on, the musician
    // confirms once, and the rule and switch reach every part.
    thinEveryPart(s, 0.0f);
    PopupMenu* roundRobins = view->thinningPane()->roundRobinMenu();
    ASSERT_TRUE(GOPane::isShownInFrame(roundRobins));
    user.queueMenuEntry(1);
    user.queueButton(0);
    clickCentre(s, roundRobins);
    s.idle(2);
    EXPECT_EQ(panelsSaying(user, "Caution", kLoadQuestion), 1);
    EXPECT_EQ(browser->thinningSwitch()->getValue(), 1.0f);
    ASSERT_NE(browser->thinningRule(), nullptr);
    EXPECT_EQ(browser->thinningRule()->roundRobins, 1);
    ThinRule noRoundRobins(false);
    noRoundRobins.copyFrom(*browser->thinningRule());
    EXPECT_FALSE(noRoundRobins == ThinRule(false));
    expectEveryPart(s, noRoundRobins, 1.0f);

    // The switch clicked off: the all-off rule and 0 reach every part, unasked.
    thinEveryPart(s, 1.0f);
    clickCentre(s, browser->thinningSwitch());
    s.idle(2);
    EXPECT_EQ(browser->thinningSwitch()->getValue(), 0.0f);
    EXPECT_EQ(panelsSaying(user, "Caution", kLoadQuestion), 1);
    expectEveryPart(s, ThinRule(false), 0.0f);

    // The close button closes the panel.
    clickCentre(s, view->closeButton());
    s.idle(1);
    EXPECT_FALSE(panel->panelOpen());
}

TEST_F(ProductThinningPanel, ClosingTheThinningPanelWhileTrainingAppliesThePlayedNotesWithTheNotice)
{
    SampleThinningPane* thinning = view->thinningPane();
    ThinRule* rule = browser->thinningRule();
    ASSERT_NE(rule, nullptr);

    // Training with no note played: closing changes nothing and shows nothing.
    clickCentre(s, browser->thinningButton());
    s.idle(1);
    clickCentre(s, thinning->trainButton());
    s.idle(2);
    ASSERT_EQ(thinning->trainButton()->getValue(), 1.0f);
    clickCentre(s, view->closeButton());
    s.idle(1);
    EXPECT_FALSE(view->panelOpen());
    EXPECT_EQ(thinning->trainButton()->getValue(), 0.0f);
    EXPECT_EQ(panelsSaying(user, SampleThinningPane::kNoticeTitle, SampleThinningPane::kTrainingNotice), 0);
    EXPECT_EQ(rule->pitchChoice, ThinRule::kAllPitches);
    EXPECT_EQ(browser->thinningSwitchValue(), 0.0f);

    // Keys 62 and 65 played through the host while the panel trains.
    clickCentre(s, browser->thinningButton());
    s.idle(1);
    clickCentre(s, thinning->trainButton());
    s.idle(1);
    constexpr int kFrames = 256;
    static float channels[16][kFrames];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = channels[i];
    s.host.startPlaying(44100.0f, kFrames);
    for (int note : {62, 65}) {
        s.host.sendMidi(0x90, note, 100);
        s.host.processReplacing(nullptr, outputs, kFrames);
        s.idle(1);
        s.host.sendMidi(0x80, note, 0);
        s.host.processReplacing(nullptr, outputs, kFrames);
        s.idle(1);
    }
    const int velocityBefore = rule->velocityChoice;
    const int roundRobinsBefore = rule->roundRobins;
    const int legatoBefore = rule->legato;
    user.queueButton(0); // the notice
    user.queueButton(0); // OK to the confirmation the thinning change asks
    clickCentre(s, view->closeButton());
    s.idle(2);
    EXPECT_FALSE(view->panelOpen());
    EXPECT_EQ(panelsSaying(user, SampleThinningPane::kNoticeTitle, SampleThinningPane::kTrainingNotice), 1);
    EXPECT_EQ(panelsSaying(user, "Caution", kLoadQuestion), 1);
    EXPECT_EQ(rule->pitchChoice, ThinRule::kStoredPitches);
    ASSERT_EQ(rule->pitchSet.count(), 2);
    EXPECT_EQ(rule->pitchSet.itemAt(0)->note, 62);
    EXPECT_EQ(rule->pitchSet.itemAt(1)->note, 65);
    EXPECT_EQ(rule->velocityChoice, velocityBefore);
    EXPECT_EQ(rule->roundRobins, roundRobinsBefore);
    EXPECT_EQ(rule->legato, legatoBefore);
    EXPECT_EQ(thinning->keyMenu()->getSelectedIndex(), SampleThinningPane::kTrainedNotesEntry);
    // The trained rule is a change of the panel's thinning: it reaches every part.
    EXPECT_EQ(browser->thinningSwitchValue(), 1.0f);
    ThinRule trained(false);
    trained.copyFrom(*rule);
    expectEveryPart(s, trained, 1.0f);
}

TEST(ProductMultiBrowser, ThinningResetsTheSoundThinMenuOfEveryBuiltPartEditorLayer)
{
    // The module's start-up registration of the part editor, with its thinning page.
    PartEditorInstalled installed;
    producteditor::Session s;
    ProductMasterPane* window = nullptr;
    MultiBrowserPane* browser = openMultiBrowser(s, &window);
    ASSERT_NE(browser, nullptr);
    const std::vector<int> built = {0, 3};
    for (int part : built) {
        // The part's page shown once builds its editor, as a click on its tab does.
        window->showMainPage(part);
        s.idle(1);
        PartEditorInterface* editor = window->getPartPane(part);
        ASSERT_NE(editor, nullptr) << part;
        for (int layer = 0; layer < 2; ++layer) {
            // The menu's tag is the layer's "ssthin" parameter of that part.
            const std::int32_t expected =
                LayerSoundSourceParameters::group(756 + MultiBrowserPane::kPartParameterStride * part, layer)
                + LayerSoundSourceParameters::kThinning;
            ASSERT_EQ(editor->soundThinTag(layer), expected) << part << " " << layer;
            s.master->setParameter(expected, 0, 0, 0.75f);
            ASSERT_EQ(s.master->getParameter(expected), 0.75f);
        }
    }
    window->showMainPage(ProductMasterPane::kMultiBrowserPage);
    s.idle(1);
    browser->setOpenState(false);
    ASSERT_EQ(browser->thinningSwitchValue(), 0.0f);
    browser->loadItem(0, true);
    s.idle(2);
    for (int part : built) {
        PartEditorInterface* editor = window->getPartPane(part);
        for (int layer = 0; layer < 2; ++layer)
            EXPECT_EQ(s.master->getParameter(editor->soundThinTag(layer)), 0.0f) << part << " " << layer;
    }
}

TEST(ProductMultiBrowser, AUserMultiWithoutPictureShowsTheFactoryPictureOfItsCategory)
{
    producteditor::Session s;
    MultiBrowserPane* browser = openMultiBrowser(s);
    ASSERT_NE(browser, nullptr);
    SimpleString data;
    s.master->getDataFolder(data);
    const std::string library = std::string(data.text()) + "/Settings Library/Multis";
    const std::string category = "Pictureless Songs";
    const std::string user = library + "/User/" + category;
    const std::string factory = library + "/Factory/Core Library/" + category;
    brastel::test::makeFolders(user);
    brastel::test::makeFolders(factory);
    for (const char* name : {"default.jpg", "default_thumb.jpg"})
        ASSERT_EQ(brastel::test::runCommand("/usr/bin/convert -size 8x8 xc:gray -type TrueColor '" + factory + "/"
                                            + name + "' 2>/dev/null"),
                  0);
    LibraryItemRef item;
    item.setName("Lost Song");
    item.path.assign(user.c_str());
    item.library.assign("User");
    for (PatchImageView* view : pictureViews(browser)) {
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(std::string(view->libraryFolder().text()), library);
        view->loadImageForEntry(&item, nullptr, 0, 0);
        SimpleString shown;
        view->getPicturePath(shown);
        // The factory's picture of the same category, whichever size the view takes.
        EXPECT_EQ(std::string(shown.text()).rfind(factory + "/default", 0), 0u) << shown.text();
    }
    brastel::test::runCommand("rm -rf '" + user + "' '" + library + "/Factory/Core Library/" + category + "'");
}

TEST(ProductMultiBrowser, AMultiWithNoPictureAnywhereShowsTheDefaultMultiImage)
{
    producteditor::Session s;
    MultiBrowserPane* browser = openMultiBrowser(s);
    ASSERT_NE(browser, nullptr);
    SimpleString images;
    s.master->getPartEngine(0)->getImagesFolder(images);
    const std::string picture = std::string(images.text()) + "/default multi image.jpg";
    brastel::test::makeFolders(images.text());
    ASSERT_EQ(brastel::test::runCommand("/usr/bin/convert -size 8x8 xc:navy -type TrueColor '" + picture
                                        + "' 2>/dev/null"),
              0);
    // A folder outside the library, with no picture of its own or above it.
    const std::string lonely = brastel::test::makeTempDir("lonelymulti");
    for (PatchImageView* view : pictureViews(browser)) {
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(std::string(view->defaultImagePath().text()), picture);
        view->showDefaultImageFor((lonely + "/Song.mlt_brs").c_str());
        SimpleString shown;
        view->getPicturePath(shown);
        EXPECT_EQ(std::string(shown.text()), picture);
    }
    std::remove(picture.c_str());
}

TEST(ProductMultiBrowser, SaveMultiOpensTheMultiSavePaneWhichWritesIntoTheTaggedCategory)
{
    // The user library's category folder, there before the window opens.
    const std::string data = producteditor::productDataFolder();
    ASSERT_FALSE(data.empty());
    const std::string category = data + "/Settings Library/Multis/User/Evenings";
    brastel::test::runCommand("rm -rf '" + category + "'");
    brastel::test::makeFolders(category);
    DadudOzuduv::releaseSearchIndexes();
    // Unanswered questions and choosers are cancelled.
    kit::ScriptedResponder user;
    kit::connectPlatformPanels();
    producteditor::ResponderScope scope(&user);
    producteditor::Session s;
    ProductMasterPane* window = nullptr;
    ASSERT_NE(openMultiBrowser(s, &window), nullptr);
    SaveItemPane* pane = window->multiSavePane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(std::string(pane->fileExtension().text()), "mlt_brs");
    EXPECT_EQ(std::string(pane->itemKindWord().text()), "Multi");
    EXPECT_EQ(pane->browser(), window->multiBrowser());
    EXPECT_FALSE(pane->isOpen());
    auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);
    part->currentPatch().setName("Dusk Pad");

    // The command menu's "Save Multi"; the musician picks the category folder and a
    // name, the pane opens with the tags the place gives, and the save button saves.
    user.queuePaths({category + "/Evening Song.mlt_brs"});
    window->runCommand(23);
    EXPECT_EQ(requestsTitled(user, "Save Multi - Select Category Folder"), 1);
    EXPECT_TRUE(pane->isOpen());
    EXPECT_EQ(pane->saveItem(), 1);
    EXPECT_FALSE(pane->isOpen());
    const std::string written = category + "/Evening Song.mlt_brs";
    EXPECT_EQ(std::string(pane->targetFolder().text()), category);
    EXPECT_NE(brastel::test::readFileBytes(written).find("Dusk Pad"), std::string::npos) << written;

    // A library the index cannot place: nothing lands below the file system's root,
    // the category chooser opens instead (and is cancelled).
    user.queuePaths({category + "/Stray Song.mlt_brs"});
    window->runCommand(23);
    AttributeList stray;
    stray.setAttribute("Library", "Nowhere", true);
    stray.setAttribute("Category", "Stray Evenings", true);
    pane->setItem(stray, "Stray Song", true);
    EXPECT_EQ(pane->saveItem(), 0);
    EXPECT_FALSE(std::filesystem::exists("/Stray Evenings"));
    EXPECT_EQ(requestsTitled(user, "Save Multi - Select Category Folder"), 3);
    brastel::test::runCommand("rm -rf '" + category + "'");
}

} // namespace productmultibrowsertest
