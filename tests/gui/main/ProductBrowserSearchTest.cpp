// The search and sort of part 0's "Browser" page in the product's own editor: the
// plug-in started by the test host through its entry point, over patch libraries the
// product saved into the data folder of the test's home. "warm AND pad" typed into the
// search field by injected keys, then "Z-A" chosen in the sort menu by a click, leaves
// exactly the rows, in the order, that an independent python3 model of the filters
// computes from the index files the product wrote for the same libraries.
#include "AttributeList.h"
#include "DadudOzuduv.h"
#include "ItemBrowserPane.h"
#include "ListPane.h"
#include "ModalResponder.h"
#include "PartEditor.h"
#include "PopupMenu.h"
#include "ProductEditorSupport.h"
#include "ProductPartPane.h"
#include "TestSupport.h"
#include "TextEditField.h"
#include "TextList.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct PartMakersInstalled {
    PartMakersInstalled()
        : previous(partPaneMaker()), previousBrowser(registeredPartPaneMaker(PartPaneKind::PatchBrowser))
    {
        installPartEditor();
    }
    ~PartMakersInstalled()
    {
        setPartPaneMaker(previous);
        registerPartPaneMaker(PartPaneKind::PatchBrowser, previousBrowser);
    }
    PartPaneMaker previous;
    PartPaneMakerFunction previousBrowser;
};

struct FixturePatch {
    const char* library;
    const char* name;
    const char* tags;
};

// "warm" and "pad" in names, in values, in both, or in one only.
const FixturePatch kPatches[] = {
    {"Alpha", "Warm Pad", "Type=Pad;Mood=Soft;Genre=Ambient;"},
    {"Alpha", "Glass Keys", "Type=Keys;Mood=Warm;Genre=Pop;"},
    {"Alpha", "Pad of Dusk", "Type=Pad;Mood=Warm;Genre=Film;"},
    {"Beta", "Soft Strings", "Type=Strings;Mood=Soft;Genre=Film;"},
    {"Beta", "Dark Pad", "Type=Pad;Mood=Dark;Genre=Film;"},
    {"Beta", "warmth pad", "Type=Lead;Mood=Bright;Genre=Pop;"},
    {"Gamma", "Bright Lead", "Type=Lead;Mood=Bright;Genre=Pop;"},
    {"Gamma", "Ember", "Type=Pad;Mood=Warm;Genre=Ambient;"},
    {"Gamma", "Zephyr Warm", "Type=Pad;Mood=Cold;Genre=Ambient;"},
};

std::string patchesFolder;

void savePatchLibraries()
{
    producteditor::Session writer;
    ASSERT_TRUE(writer.open());
    SimpleString data;
    writer.master->getDataFolder(data);
    patchesFolder = std::string(data.text()) + "/Settings Library/Patches";
    ASSERT_EQ(brastel::test::runCommand("rm -rf '" + patchesFolder + "'"), 0);
    auto* part = dynamic_cast<VexoEngine*>(writer.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);
    for (const FixturePatch& patch : kPatches) {
        const std::string folder = patchesFolder + "/" + patch.library;
        brastel::test::makeFolders(folder);
        AttributeList tags;
        tags.fromString(patch.tags, true);
        const std::string path = folder + "/" + patch.name + ".prt_brs";
        ASSERT_EQ(part->savePatchFile(path.c_str(), &tags, nullptr, 0), 1) << path;
    }
}

std::vector<std::string> rows(ListPane* list)
{
    std::vector<std::string> out;
    SimpleString text;
    for (int i = 0; i < list->lineCount(); ++i) {
        list->getLineText(i, text);
        out.push_back(text.text());
    }
    return out;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

TEST(ProductBrowserSearch, TypedSearchAndTheZToASortLeaveTheRowsThePythonModelComputes)
{
    PartMakersInstalled installed;
    savePatchLibraries();
    if (HasFatalFailure())
        return;
    DadudOzuduv::releaseSearchIndexes();

    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    window->showMainPage(0);
    s.idle(1);
    auto* editor = dynamic_cast<PartEditor*>(window->getPartPane(0));
    ASSERT_NE(editor, nullptr);
    editor->showPartPage(PartEditor::kBrowserPartPage);
    s.idle(1);
    auto* browser = dynamic_cast<ItemBrowserPane*>(editor->patchBrowser());
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->itemList()->lineCount(), int(sizeof kPatches / sizeof kPatches[0]));

    // The search text, typed into the field.
    TextEditField* field = browser->searchField();
    const kit::Rect& f = field->getViewSize();
    const kit::Point inField = field->localToFrame(kit::Point(f.left + 20, f.top + 8));
    s.driver->click(inField.x, inField.y);
    s.idle(1);
    ASSERT_TRUE(field->isEditing());
    s.driver->typeText("warm AND pad");
    s.driver->key(0, kit::kKeyReturn);
    s.idle(1);
    SimpleString typed;
    field->getText(typed);
    EXPECT_STREQ(typed.text(), "warm AND pad");
    EXPECT_TRUE(browser->searchError().isEmpty()) << browser->searchError().text();

    // "Z-A" chosen in the sort menu's popup.
    PopupMenu* sort = browser->sortMenu();
    int position = -1;
    SimpleString title;
    for (int i = 0; i < sort->getNbEntries(); ++i)
        if (sort->getEntryTitle(i, title) && title.compare("Z-A") == 0)
            position = i;
    ASSERT_GE(position, 0);
    kit::ScriptedResponder user;
    user.queueMenuEntry(position);
    kit::setModalResponder(&user);
    const kit::Rect& m = sort->getViewSize();
    const kit::Point onMenu = sort->localToFrame(kit::Point(m.left + 10, m.top + 5));
    s.driver->click(onMenu.x, onMenu.y);
    kit::setModalResponder(nullptr);
    s.idle(1);
    EXPECT_EQ(user.pendingAnswers(), 0u);
    EXPECT_EQ(browser->getSortMode(), 2);

    // The model reads the index files of the same libraries.
    std::string found;
    ASSERT_EQ(brastel::test::runCommand("find '" + patchesFolder + "' -name '*.index' | sort", &found), 0);
    const std::vector<std::string> indexFiles = lines(found);
    // The three fixture libraries and the product's own user library.
    EXPECT_EQ(indexFiles.size(), 4u) << found;
    std::string command = "python3 '" + brastel::test::sourcePath("tests/gui/browser/scripts/browser_filter_reference.py")
                          + "' rows";
    for (const std::string& file : indexFiles)
        command += " '" + file + "'";
    command += " --search 'warm AND pad' --order za";
    std::string expected;
    ASSERT_EQ(brastel::test::runCommand(command, &expected), 0) << command << "\n" << expected;
    const std::vector<std::string> expectedRows = lines(expected);
    EXPECT_EQ(rows(browser->itemList()), expectedRows);
    // The fixture's own answer, so that the model cannot agree with an empty list.
    EXPECT_EQ(expectedRows, std::vector<std::string>({"Zephyr Warm", "warmth pad", "Warm Pad", "Pad of Dusk", "Ember"}));
}

} // namespace
