// The browser's lock menu and the part's save pane in the product's own editor: the
// plug-in started by the test host through its entry point, its editor opened
// headless. On part 0's "Browser" page, "Clear All" and then "Sample Thinning" chosen
// in the lock menu (a click on the menu, the scripted responder answering) turn the
// part's thinning switch on in the master. The part editor's save pane, given a
// category folder two levels below the User library by its save dialog, saves the part's
// patch there when its save button is clicked; xmllint reads the file, python3 reads
// the tune it holds, and the master's part 1 loads it with part 0's value.
#include "BrowserPane.h"
#include "BrowserPanels.h"
#include "BitmapButtons.h"
#include "InfoPane.h"
#include "DadudOzuduv.h"
#include "Index.h"
#include "MenuChoice.h"
#include "ModalResponder.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PatchBrowserPane.h"
#include "PlatformStandIn.h"
#include "PopupMenu.h"
#include "ProductBrowserRows.h"
#include "ProductEditorSupport.h"
#include "ProductMasterPane.h"
#include "ProductPatchTune.h"
#include "ProductSoundSupport.h"
#include "SaveItemPane.h"
#include "StyledLabels.h"
#include "TestSupport.h"
#include "TextLabel.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace productbrowserevents {

constexpr int kPartZero = 756;
constexpr int kLayerATune = 13;
constexpr int kThinningSwitch = 408;

void chooseInMenu(producteditor::Session& s, PopupMenu* menu, const char* title)
{
    menuchoice::chooseByTitle(*s.driver, menu, title);
    s.idle(1);
}

TEST(ProductBrowserEvents, SampleThinningInTheLockMenuTurnsThePartsThinningSwitchOn)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    PatchBrowserPane* browser = producteditor::showPartZeroBrowser(s);
    ASSERT_NE(browser, nullptr);
    PopupMenu* locks = browser->lockMenu();
    ASSERT_NE(locks, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(locks));
    auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);

    chooseInMenu(s, locks, "Clear All");
    EXPECT_EQ(part->loadMode(), 0xffffffffu) << "the part's own load-flags word";
    chooseInMenu(s, locks, "Sample Thinning");
    EXPECT_EQ(part->loadMode() & (1u << 14), 0u);
    EXPECT_EQ(s.master->getParameter(kThinningSwitch), 1.0f);
    EXPECT_TRUE(locks->isCheckEntry(16));
    chooseInMenu(s, locks, "Sample Thinning");
    EXPECT_EQ(s.master->getParameter(kThinningSwitch), 0.0f);
    // "Lock All" leaves only bits 0 and 15; the part's next browser load reads the word.
    chooseInMenu(s, locks, "Lock All");
    EXPECT_EQ(part->loadMode(), 0x8001u);
    EXPECT_EQ(browser->loadFlags(), 0x8001u);
}

TEST(ProductBrowserEvents, ThePanelButtonsOpenTheirPanelsAndLeavingTheBrowserPageClosesThem)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    PatchBrowserPane* browser = producteditor::showPartZeroBrowser(s);
    ASSERT_NE(browser, nullptr);
    AutoPlayPanel* panel = browser->autoPlayPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isContentShown());
    const auto clickMiddle = [&s](kit::View* view) {
        const kit::Rect r = view->getViewSize();
        const kit::Point at = view->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        s.driver->click(at.x, at.y);
        s.idle(1);
    };
    ASSERT_TRUE(GOPane::isShownInFrame(browser->autoPlayPanelButton()));
    clickMiddle(browser->autoPlayPanelButton());
    EXPECT_TRUE(panel->isContentShown());
    EXPECT_TRUE(GOPane::isShownInFrame(panel->noteMenu()));

    // The information button opens the information pane at its place.
    InfoPane* info = browser->infoPane();
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(browser->infoButton()));
    clickMiddle(browser->infoButton());
    EXPECT_EQ(info->getCurrentPage(), 1);

    // Another page of the part: the browser's panels close.
    auto* editor = dynamic_cast<PartEditor*>(dynamic_cast<ProductMasterPane*>(s.window())->getPartPane(0));
    ASSERT_NE(editor, nullptr);
    editor->showPartPage(PartEditor::kBrowserPartPage - 1);
    s.idle(1);
    EXPECT_FALSE(panel->isContentShown());
}

TEST(ProductBrowserEvents, APatchSavedFromTheSavePaneLoadsIntoAnotherPartWithItsValues)
{
    PartEditorInstalled installed;
    // The User library's category folders, made before the product indexes its patches.
    const std::string data = producteditor::productDataFolder();
    ASSERT_EQ(data.rfind(brastel::test::sandboxDir(), 0), 0u) << data;
    const std::string user = data + "/Settings Library/Patches/User";
    brastel::test::makeFolders(user);
    const std::string script = brastel::test::sourcePath("tests/gui/browser/scripts/make_save_folders.sh");
    ASSERT_EQ(brastel::test::runCommand("rm -rf '" + user + "'/* && sh '" + script + "' '" + user + "' 2>&1"), 0);
    DadudOzuduv::releaseSearchIndexes();
    producteditor::Session s;
    ASSERT_TRUE(s.open());

    // The part's browser page shown, as a musician has it before saving.
    ASSERT_NE(producteditor::showPartZeroBrowser(s), nullptr);
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    auto* editor = dynamic_cast<PartEditor*>(window->getPartPane(0));
    ASSERT_NE(editor, nullptr);
    auto* pane = dynamic_cast<SaveItemPane*>(editor->savePane());
    ASSERT_NE(pane, nullptr) << "the part editor's save pane";
    EXPECT_STREQ(pane->fileExtension().text(), "prt_brs");

    // Part 0's value that the saved patch must carry.
    s.master->setParameterAndNotifyHooks(kPartZero + kLayerATune, 0, 0, 0.625f);
    s.idle(2);

    AttributeList tags;
    tags.fromString("Type=Lead", true);
    const std::string target = user + "/Lead Sounds é/Sub ü/Saved Lead.prt_brs";
    kit::ScriptedResponder answers;
    answers.queuePaths({target});
    kit::setModalResponder(&answers);
    kit::connectPlatformPanels();
    const bool chosen = pane->chooseCategoryFolder(user.c_str(), tags, "Start", editor, "Patch");
    kit::setModalResponder(nullptr);
    platformSetAlertHandler(nullptr);
    for (const auto& request : answers.requests())
        if (request.kind != "file")
            ADD_FAILURE() << "unexpected " << request.kind << ": " << request.title << " " << request.message;
    ASSERT_TRUE(chosen) << answers.requests().size();
    ASSERT_TRUE(pane->isOpen());
    s.idle(1);
    EXPECT_STREQ(pane->libraryLabel()->text(), "User");
    EXPECT_STREQ(pane->categoryLabel()->text(), "Lead Sounds é");

    // The save button clicked at its window position.
    kit::View* save = pane->saveButton();
    ASSERT_TRUE(GOPane::isShownInFrame(save));
    const kit::Rect r = save->getViewSize();
    const kit::Point at = save->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    kit::connectPlatformPanels();
    kit::ScriptedResponder quiet;
    kit::setModalResponder(&quiet);
    s.driver->click(at.x, at.y);
    s.idle(2);
    kit::setModalResponder(nullptr);
    platformSetAlertHandler(nullptr);
    for (const auto& request : quiet.requests())
        ADD_FAILURE() << "unexpected " << request.kind << ": " << request.title << " " << request.message;
    EXPECT_FALSE(pane->isOpen());

    std::string out;
    ASSERT_EQ(brastel::test::runCommand("xmllint --noout '" + target + "' 2>&1", &out), 0) << out;
    EXPECT_FLOAT_EQ(productpatchtune::readTune(target), 0.625f);
    struct stat info;
    EXPECT_NE(::stat((target + ".saving").c_str(), &info), 0) << "no temporary file left";

    // The patch index has the new item in its folder.
    ASSERT_NE(pane->browser(), nullptr);
    Index* index = pane->browser()->getIndex();
    ASSERT_NE(index, nullptr);
    LibraryItemRef item;
    item.setName("Saved Lead");
    item.library.assign("User");
    XmlElement entry;
    XmlElement indexElement;
    EXPECT_TRUE(index->findEntry(item, entry, indexElement, nullptr, 0, nullptr));

    // Part 1 loads it through the master's part and takes part 0's value.
    auto* partOne = dynamic_cast<VexoEngine*>(s.master->getPartEngine(1));
    ASSERT_NE(partOne, nullptr);
    const int partOneTune = s.master->partParameterBase(1) + kLayerATune;
    EXPECT_NE(s.master->getParameter(partOneTune), 0.625f);
    ASSERT_EQ(partOne->loadPatchFile(target.c_str(), "User", partOne->patchLoadFlags()), 0);
    s.idle(2);
    EXPECT_FLOAT_EQ(s.master->getParameter(partOneTune), 0.625f);
}

// Blocks of the host's render with no key played: the first output pair, both
// channels one after the other.
std::vector<float> renderAlone(producteditor::Session& s, double seconds)
{
    static float buffers[16][productsound::kFrames];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = buffers[i];
    std::vector<float> out;
    for (int b = 0; b < int(seconds * productsound::kRate / productsound::kFrames); ++b) {
        s.host.processReplacing(nullptr, outputs, productsound::kFrames);
        out.insert(out.end(), buffers[0], buffers[0] + productsound::kFrames);
        out.insert(out.end(), buffers[1], buffers[1] + productsound::kFrames);
    }
    return out;
}

// The part page's compact browser: its "Play" switch sounds the part's audition note
// and holds it while it is on; a second click ends it.
TEST(ProductBrowserEvents, TheCompactBrowsersPlaySwitchHoldsTheAuditionNoteUntilClickedAgain)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(productsound::playsBuiltInSynthPatch(s, 0, 60));
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    window->showMainPage(0);
    auto* editor = dynamic_cast<PartEditor*>(window->getPartPane(0));
    ASSERT_NE(editor, nullptr);
    editor->showPartPage(0);
    s.idle(2);
    auto* browser = dynamic_cast<PatchBrowserPane*>(editor->patchBrowser());
    ASSERT_NE(browser, nullptr);
    ToggleButton* play = browser->previewButton();
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(play));
    const kit::Rect area = play->getMouseableArea();
    const kit::Point at = play->localToFrame(kit::Point((area.left + area.right) / 2, (area.top + area.bottom) / 2));

    renderAlone(s, 3.0);
    const std::vector<float> before = renderAlone(s, 0.5);
    s.driver->click(at.x, at.y);
    s.idle(1);
    EXPECT_GT(play->getValue(), 0.5f);
    renderAlone(s, 0.2);
    // Held: still sounding two seconds on (the audition length would have ended it).
    const std::vector<float> held = renderAlone(s, 2.0);
    const std::vector<float> heldEnd(held.end() - held.size() / 4, held.end());
    s.driver->click(at.x, at.y);
    s.idle(1);
    EXPECT_LT(play->getValue(), 0.5f);
    renderAlone(s, 3.0);
    const std::vector<float> after = renderAlone(s, 0.5);
    const std::vector<double> levels = productsound::numpyLevels({before, held, heldEnd, after}, "playswitch");
    ASSERT_EQ(levels.size(), 4u);
    EXPECT_LT(levels[0], 1e-4) << "nothing plays before the click";
    EXPECT_GT(levels[1], 0.01) << "the click sounds the audition note";
    EXPECT_GT(levels[2], 0.01) << "the note holds while the switch is on";
    EXPECT_LT(levels[3], 1e-4) << "the second click ends the note";
}

} // namespace productbrowserevents
