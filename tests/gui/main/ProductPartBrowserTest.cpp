// The browser on part 0's "Browser" page of the product's own editor: the plug-in
// started by the test host through its entry point, with the part editor's makers
// registered as the module registers them, over patch libraries that the product
// saved into the data folder of the test's home. The page shows an item browser whose
// header menus offer the attributes of the master's patch index and whose rows are
// the saved patches; the master's auto-play setting (parameter 397) set from outside
// the window unticks "Auto Play" and darkens its button at the next idle tick. The
// first column is the library menu, where a click picks a user library; the library
// comes back after the compact browser's Sorvelle view, whose return names the level
// columns after the library's preference file.
#include "AttributeList.h"
#include "PartEditorInstalled.h"
#include "BitmapButtons.h"
#include "DadudOzuduv.h"
#include "Index.h"
#include "ItemBrowserPane.h"
#include "ListPane.h"
#include "ModalResponder.h"
#include "PartEditor.h"
#include "PopupMenu.h"
#include "ProductEditorSupport.h"
#include "ProductBrowserRows.h"
#include "ProductPartPane.h"
#include "SimpleString.h"
#include "StringList.h"
#include "TestSupport.h"
#include "TextList.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr std::int32_t kAutoPlayParameter = 397;


struct FixturePatch {
    const char* library;
    const char* name;
    const char* tags;
};

const FixturePatch kPatches[] = {
    {"Alpha", "Warm Pad", "Type=Pad;Mood=Soft;Genre=Ambient;Author=Ann;Era=1980s;Tempo=Slow;"},
    {"Alpha", "Glass Keys", "Type=Keys;Mood=Bright;Genre=Pop;Author=Ann;Era=1990s;Tempo=Fast;"},
    {"Alpha", "Deep Bass", "Type=Bass;Mood=Dark;Genre=Techno;Author=Bo;Era=2000s;Tempo=Fast;"},
    {"Beta", "Soft Strings", "Type=Strings;Mood=Soft;Genre=Film;Author=Cy;Era=1990s;Tempo=Slow;"},
    {"Beta", "Dark Pad", "Type=Pad;Mood=Dark;Genre=Film;Author=Bo;Era=2010s;Tempo=Slow;"},
    {"Gamma", "Bright Lead", "Type=Lead;Mood=Bright;Genre=Pop;Author=Di;Era=1980s;Tempo=Fast;"},
    {"Gamma", "Pluck Keys", "Type=Keys;Mood=Bright;Genre=Ambient;Author=Di;Era=2000s;Tempo=Mid;"},
};

// Three patch libraries in the data folder, each patch saved by the product's own
// part engine with its tags; the folder's earlier patch libraries are removed.
void savePatchLibraries()
{
    producteditor::Session writer;
    ASSERT_TRUE(writer.open());
    SimpleString data;
    writer.master->getDataFolder(data);
    const std::string patches = std::string(data.text()) + "/Settings Library/Patches";
    ASSERT_EQ(brastel::test::runCommand("rm -rf '" + patches + "'"), 0);
    auto* part = dynamic_cast<VexoEngine*>(writer.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);
    brastel::test::makeFolders(patches + "/Beta");
    // Beta names the attributes of its level columns in its preference file.
    ASSERT_TRUE(brastel::test::writeFileBytes(
        patches + "/Beta/Preferences.xml",
        "<QuillmontPreferences >\n <PROPERTIES_SCOPE  NAME=\"All\" >\n"
        "  <NVP  NAME=\"ATTR0\"  VALUE=\"Mood\" >\n  </NVP>\n"
        "  <NVP  NAME=\"ATTR1\"  VALUE=\"Era\" >\n  </NVP>\n"
        "  <NVP  NAME=\"ATTR2\"  VALUE=\"Tempo\" >\n  </NVP>\n"
        " </PROPERTIES_SCOPE>\n</QuillmontPreferences>\n"));
    for (const FixturePatch& patch : kPatches) {
        const std::string folder = patches + "/" + patch.library;
        brastel::test::makeFolders(folder);
        AttributeList tags;
        tags.fromString(patch.tags, true);
        const std::string path = folder + "/" + patch.name + ".prt_brs";
        ASSERT_EQ(part->savePatchFile(path.c_str(), &tags, nullptr, 0), 1) << path;
    }
}

std::vector<std::string> menuEntries(PopupMenu* menu)
{
    std::vector<std::string> out;
    for (int i = 0; i < menu->getNbEntries(); ++i) {
        SimpleString text;
        menu->getEntryText(i, text, false);
        out.push_back(text.text());
    }
    return out;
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

// The scripted user answers the window's menus while it lives.
struct ResponderGuard {
    explicit ResponderGuard(kit::ModalResponder* r) { kit::setModalResponder(r); }
    ~ResponderGuard() { kit::setModalResponder(nullptr); }
};

int brightness(const kit::Color& c)
{
    return c.red + c.green + c.blue;
}

class ProductPartBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        savePatchLibraries();
        // No instance is open: the next master lists the libraries anew (the indexes
        // are the process's).
        DadudOzuduv::releaseSearchIndexes();
    }
    PartEditorInstalled installed;
};

TEST_F(ProductPartBrowser, PartZerosBrowserPageShowsTheItemBrowserOverTheMastersIndexAndFollowsAutoPlay)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    window->showMainPage(0);
    s.idle(1);
    auto* editor = dynamic_cast<PartEditor*>(window->getPartPane(0));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->firstParameter(), 756);
    editor->showPartPage(PartEditor::kBrowserPartPage);
    s.idle(1);
    ASSERT_EQ(editor->currentPartPage(), PartEditor::kBrowserPartPage);

    auto* browser = dynamic_cast<ItemBrowserPane*>(editor->patchBrowser());
    ASSERT_NE(browser, nullptr) << (editor->patchBrowser() ? editor->patchBrowser()->getTypeName() : "none");
    EXPECT_EQ(browser->getIndex(), DadudOzuduv::patchIndex());
    const std::string tree = s.driver->dumpTree();
    EXPECT_NE(tree.find("ItemBrowserPane"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("PlaceholderPartPane PatchBrowser"), std::string::npos);
    // Shown: the browser and every pane above it up to the window.
    for (kit::View* view = browser->itemList()->getList(); view; view = view->getParentView())
        EXPECT_TRUE(view->isVisible()) << view->getTypeName();

    // The header menus offer the attribute names of the master's index (internal
    // ones left out) in the order of the names ignoring case; the six tags the
    // patches were saved with are among them.
    Index* index = DadudOzuduv::patchIndex();
    ASSERT_NE(index, nullptr);
    StringList names;
    index->collectAllAttributeNames(names);
    std::vector<std::string> expected;
    for (int i = 0; i < names.count(); ++i)
        if (!AttributeList::isInternalAttribute(*names.item(i), false, false))
            expected.push_back(names.textAt(i));
    std::stable_sort(expected.begin(), expected.end(),
                     [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    for (const char* tag : {"Type", "Mood", "Genre", "Author", "Era", "Tempo"})
        EXPECT_NE(std::find(expected.begin(), expected.end(), tag), expected.end()) << tag;
    // The first column is the library column, without a header menu of its own; the
    // second chooses between the category and the projects.
    ASSERT_NE(browser->headerMenu(0), nullptr);
    EXPECT_EQ(menuEntries(browser->headerMenu(0)), std::vector<std::string>{"Library"});
    EXPECT_FALSE(browser->headerMenu(0)->isVisible());
    ASSERT_NE(browser->headerMenu(1), nullptr);
    EXPECT_EQ(menuEntries(browser->headerMenu(1)), (std::vector<std::string>{"Category", "Project"}));
    for (int level = 2; level < ItemBrowserPane::kLevelCount; ++level) {
        ASSERT_NE(browser->headerMenu(level), nullptr);
        EXPECT_EQ(menuEntries(browser->headerMenu(level)), expected) << "level " << level;
    }
    // The rows are the saved patches, by name.
    std::vector<std::string> saved;
    for (const FixturePatch& patch : kPatches)
        saved.push_back(patch.name);
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(rows(browser->itemList()), saved);


    // The master's auto-play setting reaches the part's browser at the next tick.
    ToggleButton* button = browser->autoPlayButton();
    ASSERT_NE(button, nullptr);
    const kit::Rect r = button->getViewSize();
    const kit::Point middle = button->localToFrame(kit::Point(r.left + 3, r.top + 3));
    s.master->setParameterAndNotifyHooks(kAutoPlayParameter, 0, 0, 1.0f);
    s.idle(2);
    EXPECT_TRUE(browser->autoPlayTicked());
    EXPECT_EQ(button->getValue(), 1.0f);
    const int lit = brightness(s.driver->pixelAt(int(middle.x), int(middle.y)));

    s.master->setParameterAndNotifyHooks(kAutoPlayParameter, 0, 0, 0.0f);
    s.idle(1);
    EXPECT_FALSE(browser->autoPlayTicked());
    EXPECT_EQ(button->getValue(), 0.0f);
    const int dark = brightness(s.driver->pixelAt(int(middle.x), int(middle.y)));
    EXPECT_LT(dark, lit) << "the button darkens";
}

TEST_F(ProductPartBrowser, TheFirstColumnIsTheLibraryMenuAndItsChoiceOutlivesTheSorvelleView)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    PatchBrowserPane* browser = producteditor::showPartZeroBrowser(s);
    ASSERT_NE(browser, nullptr);
    auto* editor = dynamic_cast<PartEditor*>(s.window()->getPartPane(0));
    ASSERT_NE(editor, nullptr);

    // The musician picks a library in the first column's menu, clicked in the window:
    // the user libraries lie in its "User Directories" submenu, and the choice narrows
    // the rows to that library's patches.
    auto* directory = dynamic_cast<PopupMenu*>(browser->levelColumn(0));
    ASSERT_NE(directory, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(directory));
    std::vector<std::string> top;
    std::vector<std::string> users;
    int usersAt = -1;
    for (int i = 0; i < directory->getNbEntries(); ++i) {
        const kit::MenuItem* item = directory->getEntry(i);
        top.push_back(item->isSeparator() ? "-" : item->getTitle());
        if (const kit::OptionMenu* sub = item->getSubmenu()) {
            usersAt = i;
            for (int j = 0; j < sub->getNbEntries(); ++j)
                users.push_back(sub->getEntry(j)->getTitle());
        }
    }
    EXPECT_EQ(top, (std::vector<std::string>{"All", "All Quillmont", "-", "Sharing", "User Directories"}));
    EXPECT_EQ(users, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    ASSERT_GE(usersAt, 0);
    {
        kit::ScriptedResponder user;
        ResponderGuard guard(&user);
        user.queueMenuEntry(usersAt);
        user.queueMenuEntry(1);
        const kit::Rect r = directory->getViewSize();
        const kit::Point at = directory->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        s.driver->click(at.x, at.y);
        s.idle(1);
        EXPECT_EQ(user.requests().size(), 2u) << "the menu, then its submenu";
    }
    SimpleString chosen;
    browser->directoryChoice(chosen);
    EXPECT_STREQ(chosen.text(), "Beta");
    EXPECT_EQ(rows(browser->itemList()), (std::vector<std::string>{"Dark Pad", "Soft Strings"}));

    // Beside the Main page the browser is compact, with its view switch: to the Sorvelle
    // view and back, the library comes back, and the relabelled levels take the
    // attributes its preference file names.
    editor->showPage(PartEditor::kMainPage, false);
    s.idle(1);
    ASSERT_TRUE(browser->compactMode());
    ASSERT_TRUE(GOPane::isShownInFrame(directory));
    ToggleButton* view = browser->viewSwitch();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(view));
    for (const int mode : {2, 0}) {
        const kit::Rect r = view->getViewSize();
        const kit::Point at = view->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        s.driver->click(at.x, at.y);
        s.idle(1);
        ASSERT_EQ(browser->viewMode(), mode);
        browser->directoryChoice(chosen);
        EXPECT_STREQ(chosen.text(), mode == 2 ? "All" : "Beta");
    }
    EXPECT_EQ(rows(browser->itemList()), (std::vector<std::string>{"Dark Pad", "Soft Strings"}));
    EXPECT_EQ((std::vector<std::string>{browser->headerAttribute(2).text(), browser->headerAttribute(3).text(),
                                        browser->headerAttribute(4).text()}),
              (std::vector<std::string>{"Mood", "Era", "Tempo"}));
}

} // namespace
