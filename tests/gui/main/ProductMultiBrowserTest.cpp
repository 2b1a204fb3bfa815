// The multi browser of the product's window, on the product's own plug-in started by
// the test host: with the factory data installed the window's start-up check asks
// nothing; a multi the product's master wrote, clicked in the browser at its window
// position, is confirmed once and loads on the pool while the window idles; part 1
// then holds the file's patch name and changed parameter, and a note played through
// the host sounds (numpy measures the render). Thinning with the switch off reaches
// every part engine and every part's thinning switch, and resets the "Sound Thin"
// menu of each layer of the part editors the window has built.
#include "LayerSoundSourcePane.h"
#include "InfoPane.h"
#include "ModalResponder.h"
#include "MultiBrowserPane.h"
#include "PartEditorInstalled.h"
#include "PartEditorInterface.h"
#include "PatchImageView.h"
#include "ProductBrowserRows.h"
#include "RhLayeredSynth.h"
#include "SaveItemPane.h"
#include "ThinRule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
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
    const int row = browser->itemList()->getList()->indexOf("Song");
    ASSERT_GE(row, 0) << "the browser lists the written multi";
    auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);
    ASSERT_STRNE(part->currentPatch().name.text(), kPatchName);
    ASSERT_NE(part->getParameter(kTimbre), kChangedTimbre);

    user.queueButton(0); // OK to the confirmation
    producteditor::clickBrowserRow(s, browser, row);
    // The window keeps idling while the job loads.
    for (int i = 0; i < 500 && browser->loadQueued(); ++i)
        s.idle(1);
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

TEST(ProductMultiBrowser, ThinningOffReachesEveryPartEngineAndSwitch)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    MultiBrowserPane* browser = window->multiBrowser();
    ASSERT_NE(browser, nullptr);
    ThinRule strong(true);
    strong.set(ThinRule::kSingleVelocity, ThinRule::kFirstPitchSet + 2, 2, 1);
    const int parts = s.master->getPartCount();
    ASSERT_EQ(parts, 8);
    for (int i = 0; i < parts; ++i) {
        auto* layered = dynamic_cast<RhLayeredSynth*>(s.master->part(i));
        ASSERT_NE(layered, nullptr);
        layered->thinRule(0).copyFrom(strong);
        layered->thinRule(1).copyFrom(strong);
        s.master->setParameter(MultiBrowserPane::kFirstThinningSwitch + MultiBrowserPane::kPartParameterStride * i, 0,
                               0, 1.0f);
    }
    browser->setOpenState(false);
    browser->setThinningSettings(0.0f, strong);
    browser->loadItem(0, true);
    s.idle(2);
    const ThinRule off(false);
    for (int i = 0; i < parts; ++i) {
        auto* layered = dynamic_cast<RhLayeredSynth*>(s.master->part(i));
        EXPECT_TRUE(layered->thinRule(0) == off) << i;
        EXPECT_TRUE(layered->thinRule(1) == off) << i;
        EXPECT_EQ(s.master->getParameter(MultiBrowserPane::kFirstThinningSwitch
                                         + MultiBrowserPane::kPartParameterStride * i),
                  0.0f)
            << i;
    }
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
    browser->setThinningSettings(0.0f, ThinRule(true));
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
