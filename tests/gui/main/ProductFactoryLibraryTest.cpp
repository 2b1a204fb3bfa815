// The factory library as a musician meets it after an install: a fresh data folder
// filled by tools/install-data from the built bundle, the product's plug-in started by
// the test host through its entry point and its editor opened. Part 0's patch browser
// lists the patches the bundle ships (the names an independent reader finds in the
// packed library), and a click on one loads it into the part: the part's patch name
// changes, and a note it plays changes from the built-in triangle to the saw of the
// patch clicked (numpy on the renders). The multi browser lists the multis the bundle
// ships, and a click on one loads its parts' patches: the parts' patch names change,
// and the note channel 1 plays changes with them (numpy).
#include "DadudOzuduv.h"
#include "ModalResponder.h"
#include "MultiBrowserPane.h"
#include "InputMapper.h"
#include "ListPane.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PartLevelPanes.h"
#include "PatchBrowserPane.h"
#include "PolyLineViews.h"
#include "ProductBrowserRows.h"
#include "ProductEditorSupport.h"
#include "ProductSoundSupport.h"
#include "TextEditField.h"
#include "DrawContext.h"
#include "PopupMenu.h"
#include "TestSupport.h"
#include "TextList.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace productfactorylibrary {

// A3: its harmonics lie well apart at the measure's resolution.
constexpr int kKey = 57;
constexpr double kKeyHz = 220.0;

// The bundle the test's module lies in.
std::string bundleFolder()
{
    const std::string module = BRASTEL_MODULE;
    return module.substr(0, module.rfind("/Contents/"));
}

// The item names (files ending in `extension`) of a shipped factory library, read from
// the packed archive by tools/dbarchive.py (the archive's own reader in Python), sorted.
std::vector<std::string> shippedNames(const std::string& archive, const std::string& extension)
{
    std::string out;
    EXPECT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" +
                                            brastel::test::sourcePath("tools/dbarchive.py") + "' list '" + archive +
                                            "'",
                                        &out),
              0)
        << out;
    std::vector<std::string> names;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind, path;
        if (!(fields >> kind) || kind != "FILE")
            continue;
        // The path runs to the tab before the offset.
        const size_t start = line.find('\t') + 1;
        path = line.substr(start, line.find('\t', start) - start);
        const size_t slash = path.rfind('/');
        const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
        const size_t dot = file.rfind(extension);
        if (dot != std::string::npos && dot + extension.size() == file.size())
            names.push_back(file.substr(0, dot));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> rowsOf(BrowserPane* browser)
{
    std::vector<std::string> rows;
    TextList* list = browser->itemList()->getList();
    for (int i = 0; i < list->lineCount(); ++i) {
        SimpleString text;
        list->getLineText(i, text);
        rows.push_back(text.text());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST(ProductFactoryLibrary, AFreshInstallListsTheShippedPatchesAndAClickedOneSoundsInThePart)
{
    // A fresh data folder, filled as an installer fills it.
    const std::string data = producteditor::productDataFolder();
    ASSERT_FALSE(data.empty());
    ASSERT_EQ(data.rfind(brastel::test::sandboxDir(), 0), 0u) << data;
    ASSERT_EQ(brastel::test::runCommand("rm -rf '" + data + "'"), 0);
    std::string said;
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE, &said)) << said;
    const std::string archive = data + "/Settings Library/Patches/Factory/Brastel Library.db";
    const std::vector<std::string> shipped = shippedNames(archive, ".prt_brs");
    ASSERT_GE(shipped.size(), 3u) << archive;
    // The process's patch index was built (if at all) before the install.
    DadudOzuduv::releaseSearchIndexes();

    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    PatchBrowserPane* browser = producteditor::showPartZeroBrowser(s);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(rowsOf(browser), shipped);

    // Part 0 plays on MIDI channel 1 without performance mode.
    s.host.startPlaying(productsound::kRate, productsound::kFrames);
    s.master->setParameterAndNotifyHooks(1 + InputMapper::kMapMode, 0, 0, 0.0f);
    s.master->setParameterAndNotifyHooks(313, 0, 0, 0.0f);
    const std::vector<float> before = productsound::playKey(s, 0, kKey, 0.5f, 4, 1.0f);

    auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);
    SimpleString name;
    part->getPatchName(name, 0);
    const std::string clicked = "Bright Saw Lead";
    ASSERT_NE(std::string(name.text()), clicked);
    const int row = browser->itemList()->getList()->indexOf(clicked.c_str());
    ASSERT_GE(row, 0) << clicked;
    producteditor::clickBrowserRow(s, browser, row);
    EXPECT_EQ(browser->itemList()->getSelectedIndex(), row);
    // The load runs on a pool job; its end reaches the editor at an idle tick.
    ASSERT_TRUE(brastel::test::eventually(
        [&] {
            SimpleString now;
            part->getPatchName(now, 0);
            return !browser->loadBusy() && clicked == now.text();
        },
        [&] { s.idle(1); }));
    s.idle(2);
    EXPECT_EQ(browser->loadsRun(), 1);
    // The name the part's name bar shows.
    auto* editor = dynamic_cast<PartEditor*>(dynamic_cast<ProductMasterPane*>(s.window())->getPartPane(0));
    ASSERT_NE(editor, nullptr);
    auto* bar = dynamic_cast<PartNameBarPane*>(editor->nameBar());
    ASSERT_TRUE(bar && bar->nameBar() && bar->nameBar()->nameLabel);
    EXPECT_EQ(bar->nameBar()->nameLabel->displayText(), clicked);

    const std::vector<float> after = productsound::playKey(s, 0, kKey, 0.5f, 4, 1.0f);
    const auto rows = productsound::layerSoundMeasures({before, after}, "factorypatch", kKeyHz);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 13u);
    ASSERT_EQ(rows[1].size(), 13u);
    // Both notes sound at the key's pitch.
    EXPECT_GT(rows[0][0], -40.0) << "the note before the click";
    EXPECT_GT(rows[1][0], -40.0) << "the note after the click";
    // The built-in triangle has only odd harmonics; the saw has every one, the second
    // about 6 dB under the first.
    EXPECT_LT(rows[0][1] - rows[0][0], -40.0);
    EXPECT_LT(rows[0][12], -30.0);
    EXPECT_GT(rows[1][1] - rows[1][0], -12.0);
    EXPECT_GT(rows[1][12], -15.0);
    std::printf("harmonic 2 under harmonic 1: %.1f dB before, %.1f dB after; energy off the odd harmonics: "
                "%.1f dB before, %.1f dB after\n",
                rows[0][1] - rows[0][0], rows[1][1] - rows[1][0], rows[0][12], rows[1][12]);
}

TEST(ProductFactoryLibrary, AFreshInstallListsTheShippedMultisAndAClickedOneLoadsItsPartsPatches)
{
    const std::string data = producteditor::productDataFolder();
    ASSERT_EQ(data.rfind(brastel::test::sandboxDir(), 0), 0u) << data;
    ASSERT_EQ(brastel::test::runCommand("rm -rf '" + data + "'"), 0);
    std::string said;
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE, &said)) << said;
    const std::vector<std::string> shipped =
        shippedNames(data + "/Settings Library/Multis/Factory/Brastel Library.db", ".mlt_brs");
    ASSERT_GE(shipped.size(), 2u);
    DadudOzuduv::releaseSearchIndexes();

    // The multi browser asks before a multi replaces the parts: OK.
    kit::ScriptedResponder user;
    kit::connectPlatformPanels();
    producteditor::ResponderScope scope(&user);
    user.queueButton(0);
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    window->showMainPage(ProductMasterPane::kMultiBrowserPage);
    s.idle(2);
    MultiBrowserPane* browser = window->multiBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(browser->itemList()->getList()));
    EXPECT_EQ(rowsOf(browser), shipped);

    s.host.startPlaying(productsound::kRate, productsound::kFrames);
    s.master->setParameterAndNotifyHooks(1 + InputMapper::kMapMode, 0, 0, 0.0f);
    const std::vector<float> before = productsound::playKey(s, 0, kKey, 0.5f, 4, 1.0f);

    // Parts 1 and 2 of the multi: the saw lead over the sine keys, both on channel 1.
    const std::string clicked = "Saw Lead Over Sine Keys";
    const char* const expected[2] = {"Bright Saw Lead", "Soft Sine Keys"};
    for (int p = 0; p < 2; ++p) {
        auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(p));
        ASSERT_NE(part, nullptr);
        EXPECT_STRNE(part->currentPatch().name.text(), expected[p]) << "part " << p + 1 << " before the click";
    }
    const int row = browser->itemList()->getList()->indexOf(clicked.c_str());
    ASSERT_GE(row, 0) << clicked;
    producteditor::clickBrowserRow(s, browser, row);
    ASSERT_TRUE(brastel::test::eventually([&] { return browser->loadsRun() == 1 && !browser->loadQueued(); },
                                          [&] { s.idle(1); }));
    s.idle(2);
    for (int p = 0; p < 2; ++p) {
        auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(p));
        ASSERT_NE(part, nullptr);
        EXPECT_STREQ(part->currentPatch().name.text(), expected[p]) << "part " << p + 1;
    }

    const std::vector<float> after = productsound::playKey(s, 0, kKey, 0.5f, 4, 1.0f);
    const auto rows = productsound::layerSoundMeasures({before, after}, "factorymulti", kKeyHz);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 13u);
    ASSERT_EQ(rows[1].size(), 13u);
    EXPECT_GT(rows[0][0], -40.0) << "the note before the click";
    EXPECT_GT(rows[1][0], -40.0) << "the note after the click";
    // Before, the built-in triangle: odd harmonics only. After, the saw's second
    // harmonic, under the fundamental the saw and the sine share.
    EXPECT_LT(rows[0][1] - rows[0][0], -40.0);
    EXPECT_GT(rows[1][1] - rows[1][0], -20.0);
    EXPECT_GT(rows[1][12], -20.0);
    std::printf("harmonic 2 under harmonic 1: %.1f dB before, %.1f dB after; energy off the odd harmonics: "
                "%.1f dB before, %.1f dB after\n",
                rows[0][1] - rows[0][0], rows[1][1] - rows[1][0], rows[0][12], rows[1][12]);
}

// The lines the list draws in place of rows: drawn once into a picture of the window's
// size, each line checked to fit the list's width.
std::string drawnNote(producteditor::Session& s, ListPane* pane)
{
    TextList* list = pane->getList();
    kit::DrawContext context(int(s.frame()->getWidth()), int(s.frame()->getHeight()));
    list->draw(&context);
    std::string joined;
    for (const std::string& line : list->drawnNoteLines()) {
        EXPECT_LE(context.getStringWidth(line.c_str()), list->getWidth()) << line;
        joined += (joined.empty() ? "" : " ") + line;
    }
    return joined;
}

// A search no patch matches, typed into the part's patch browser's field: the list
// says so and how to see every item again.
TEST(ProductFactoryLibrary, ASearchThatMatchesNothingSaysSoInTheList)
{
    std::string data;
    ASSERT_TRUE(producteditor::freshInstall(&data));
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    PatchBrowserPane* patches = producteditor::showPartZeroBrowser(s);
    ASSERT_NE(patches, nullptr);
    ASSERT_GT(patches->itemList()->lineCount(), 0);
    EXPECT_EQ(drawnNote(s, patches->itemList()), "") << "rows, no note";

    TextEditField* field = patches->searchField();
    const kit::Rect& f = field->getViewSize();
    const kit::Point inField = field->localToFrame(kit::Point(f.left + 20, f.top + 8));
    s.driver->click(inField.x, inField.y);
    s.idle(1);
    ASSERT_TRUE(field->isEditing());
    s.driver->typeText("zqxw");
    s.driver->key(0, kit::kKeyReturn);
    s.idle(1);
    ASSERT_EQ(patches->itemList()->lineCount(), 0);
    EXPECT_EQ(drawnNote(s, patches->itemList()),
              "Nothing matches the search. Clear the search field to list every item.");

}

// A data folder whose factory multis were taken away (the user deleted the library):
// the multi browser lists nothing and says how to add a multi, with the menu entry the
// Commands menu shows.
TEST(ProductFactoryLibrary, AMultiBrowserWithoutMultisSaysHowToAddOne)
{
    const std::string data = producteditor::productDataFolder();
    ASSERT_EQ(data.rfind(brastel::test::sandboxDir(), 0), 0u) << data;
    ASSERT_EQ(brastel::test::runCommand("rm -rf '" + data + "'"), 0);
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE));
    ASSERT_EQ(brastel::test::runCommand("rm -rf '" + data + "/Settings Library/Multis/Factory'"), 0);
    DadudOzuduv::releaseSearchIndexes();
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    window->showMainPage(ProductMasterPane::kMultiBrowserPage);
    s.idle(2);
    MultiBrowserPane* multis = window->multiBrowser();
    ASSERT_NE(multis, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(multis->itemList()->getList()));
    ASSERT_EQ(multis->itemList()->lineCount(), 0);
    EXPECT_EQ(drawnNote(s, multis->itemList()),
              "No multis here. To add one, save a multi with Save Multi in the Commands menu.");
    // The entry the note names is the Commands menu's.
    PopupMenu* commands = window->commandMenu(0);
    ASSERT_NE(commands, nullptr);
    int saveMulti = -1;
    for (int id = 0; id < 100 && saveMulti < 0; ++id)
        if (std::string(MasterPane::commandText(id)) == "Save Multi")
            saveMulti = id;
    ASSERT_GE(saveMulti, 0);
    EXPECT_GE(window->findMenuEntryOfCommand(commands, saveMulti), 0);
}

} // namespace productfactorylibrary
