// The save pane: where an item goes by its tags (library folder, category, one folder
// per sub-category level, name and extension), what the save dialog's folder gives
// (library, category and sub-category tags and the name), and what it refuses. The
// category folders are made by a shell script with blanks and non-ASCII bytes in their
// names; the saved item is read back by the project's index builder and by xmllint.
#include "BrowserTestSupport.h"
#include "KitTestSupport.h"

#include "Alerts.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "ModalResponder.h"
#include "PlatformStandIn.h"
#include "SaveItemPane.h"
#include "StyledLabels.h"
#include "TextEditField.h"
#include "TextLabel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace saveitempanetest {

using browsertest::FixtureItem;
using browsertest::FixtureLibraries;
using browsertest::TestBrowser;

// A browser that writes the item file where it is asked to (when its folder exists),
// as the patch browser writes the part's patch.
class WritingBrowser : public TestBrowser {
public:
    using TestBrowser::TestBrowser;
    std::int32_t writeItemTags(LibraryItemRef* item, const char* path) override
    {
        written.push_back(path);
        const std::string file(path);
        struct stat info;
        if (::stat(file.substr(0, file.rfind('/')).c_str(), &info) != 0)
            return 0;
        SimpleString tags("", SimpleString::zeroed);
        item->attributes.toString(tags, false);
        browsertest::writeItem(file, "none.wav", tags.text());
        return 1;
    }
    std::vector<std::string> written;
};

const std::vector<FixtureItem>& saveLibraries()
{
    static const std::vector<FixtureItem> items = {
        {"User", "Old Lead", "Type=Lead;Category=Leads"},
        {"Alpha", "Warm Pad", "Type=Pad;Category=Pads"},
    };
    return items;
}

class SavePaneFixture : public ::testing::Test {
protected:
    SavePaneFixture()
        : libraries(saveLibraries()), frame(new kit::Frame(kit::Rect(0, 0, 1200, 720), nullptr, nullptr)),
          driver(frame)
    {
        // Notices reach the scripted responder as panels.
        kit::connectPlatformPanels();
        user = libraries.folderOf("User");
        const std::string script = brastel::test::sourcePath("tests/gui/browser/scripts/make_save_folders.sh");
        EXPECT_EQ(brastel::test::runCommand("sh '" + script + "' '" + user + "' 2>&1"), 0);
        BrowserSettings settings;
        settings.index = libraries.index.get();
        settings.libraryTitle = "Fixture Library";
        browser = new WritingBrowser(nullptr, settings);
        browser->build();
        frame->addView(static_cast<GOPane*>(browser));
        pane = new SaveItemPane(browser, "zmap", "Patch", libraries.index.get(), 0, 0, nullptr, 1,
                                "Fixture Library");
        frame->addView(static_cast<GOPane*>(pane));
        driver.idle();
    }
    ~SavePaneFixture() override
    {
        kit::setModalResponder(nullptr);
        platformSetAlertHandler(nullptr);
        frame->forget();
    }
    void openWith(const char* tagText, const char* name)
    {
        AttributeList tags;
        tags.fromString(tagText, true);
        pane->show(true, nullptr);
        pane->setItem(tags, name, true);
        driver.idle();
    }
    void clickSave()
    {
        const kit::Rect r = pane->saveButton()->getViewSize();
        const kit::Point at = pane->saveButton()->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        driver.click(at.x, at.y);
        driver.idle();
    }
    std::vector<std::string> notices(const kit::ScriptedResponder& user_) const
    {
        std::vector<std::string> out;
        for (const auto& request : user_.requests())
            if (request.kind == "panel")
                out.push_back(request.message);
        return out;
    }

    kittest::KitScope scope;
    FixtureLibraries libraries;
    std::string user;
    kit::Frame* frame;
    kit::FrameDriver driver;
    WritingBrowser* browser = nullptr;
    SaveItemPane* pane = nullptr;
};

TEST_F(SavePaneFixture, AnItemGoesToItsLibraryThenOneFolderPerCategoryLevel)
{
    struct Case {
        const char* tags;
        const char* name;
        std::string folder;
    };
    const Case cases[] = {
        {"Library=User;Category=Lead Sounds é;SubCategory=Sub ü;SubSubCategory=Deep ß;Type=Lead", "My Lead",
         user + "/Lead Sounds é/Sub ü/Deep ß"},
        // The chain stops at the first missing level.
        {"Library=User;Category=Pads;SubSubCategory=Warm One;Type=Pad", "Skipped", user + "/Pads"},
        {"Library=User;Category=Pads;SubCategory=Warm One;Type=Pad", "Warm Two", user + "/Pads/Warm One"},
    };
    for (const Case& c : cases) {
        browser->written.clear();
        openWith(c.tags, c.name);
        clickSave();
        const std::string path = c.folder + "/" + c.name + ".zmap";
        ASSERT_EQ(browser->written.size(), 1u) << c.name;
        EXPECT_EQ(browser->written[0], path);
        EXPECT_STREQ(pane->targetFolder().text(), c.folder.c_str());
        EXPECT_FALSE(pane->isOpen()) << "a save closes the pane";
        // The file is well-formed XML, and the index builder finds the item in its folder.
        std::string out;
        EXPECT_EQ(brastel::test::runCommand("xmllint --noout '" + path + "' 2>&1", &out), 0) << out;
    }
    ASSERT_EQ(libraries.index->buildDiskIndexesFromLibraryData(), 1);
    for (const char* name : {"My Lead", "Skipped", "Warm Two"}) {
        LibraryItemRef item;
        item.setName(name);
        item.library.assign("User");
        XmlElement entry;
        XmlElement indexElement;
        EXPECT_TRUE(libraries.index->findEntry(item, entry, indexElement, nullptr, 0, nullptr)) << name;
    }
    // The browser shows the saved item and will not filter again on its next showing.
    EXPECT_EQ(browser->indexGeneration(), libraries.index->changeCount);
}

TEST_F(SavePaneFixture, AFolderTwoLevelsBelowTheLibrarySetsLibraryCategorySubCategoryAndName)
{
    AttributeList tags;
    tags.fromString("Type=Lead;Library=Alpha;Category=Old", true);
    kit::ScriptedResponder answers;
    answers.queuePaths({user + "/Lead Sounds é/Sub ü/New One.zmap"});
    kit::setModalResponder(&answers);
    EXPECT_TRUE(pane->chooseCategoryFolder(user.c_str(), tags, "Start", nullptr, "Patch"));
    kit::setModalResponder(nullptr);
    ASSERT_FALSE(answers.requests().empty());
    EXPECT_EQ(answers.requests()[0].kind, "file");
    EXPECT_EQ(answers.requests()[0].title, "Save Patch - Select Category Folder");
    EXPECT_TRUE(pane->isOpen());
    EXPECT_STREQ(pane->nameLabel()->text(), "New One");
    EXPECT_STREQ(pane->libraryLabel()->text(), "User");
    EXPECT_STREQ(pane->categoryLabel()->text(), "Lead Sounds é");
    SimpleString value("", SimpleString::zeroed);
    pane->automaticTags().getFirstValue("SubCategory", value);
    EXPECT_STREQ(value.text(), "Sub ü");
    EXPECT_LT(pane->automaticTags().getFirstValue("SubSubCategory", value), 0);
    EXPECT_TRUE(notices(answers).empty());

    // Saved from there: into that folder.
    clickSave();
    ASSERT_EQ(browser->written.size(), 1u);
    EXPECT_EQ(browser->written[0], user + "/Lead Sounds é/Sub ü/New One.zmap");
}

TEST_F(SavePaneFixture, RefusedFoldersAskAgainAndCancelChangesNothing)
{
    struct Case {
        std::string picked;
        const char* notice;
    };
    const Case cases[] = {
        // Directly in the library folder: no category.
        {user + "/Flat.zmap", SaveItemPane::kCategoryNotice},
        // Outside every library.
        {libraries.root + "/Elsewhere.zmap", SaveItemPane::kCategoryNotice},
        // A typed name that climbs out of the library folder.
        {user + "/Pads/../../../Escape.zmap", SaveItemPane::kCategoryNotice},
    };
    for (const Case& c : cases) {
        AttributeList tags;
        tags.fromString("Type=Lead;Library=Alpha;Category=Old", true);
        kit::ScriptedResponder answers;
        answers.queuePaths({c.picked});
        answers.queueButton(0);
        // The next dialog finds no answer: cancelled.
        kit::setModalResponder(&answers);
        EXPECT_FALSE(pane->chooseCategoryFolder(user.c_str(), tags, "Start", nullptr, nullptr)) << c.picked;
        kit::setModalResponder(nullptr);
        const std::vector<std::string> shown = notices(answers);
        ASSERT_EQ(shown.size(), 1u) << c.picked;
        EXPECT_EQ(shown[0], c.notice);
        // Asked again, from the path picked; the title without a kind word.
        int dialogs = 0;
        for (const auto& request : answers.requests())
            if (request.kind == "file") {
                ++dialogs;
                EXPECT_EQ(request.title, "Select Category Folder");
            }
        EXPECT_EQ(dialogs, 2) << c.picked;
        EXPECT_FALSE(pane->isOpen());
        SimpleString library("", SimpleString::zeroed);
        tags.getFirstValue("Library", library);
        EXPECT_STREQ(library.text(), "Alpha") << "the tags stay as they were";
    }
}

TEST_F(SavePaneFixture, AnItemThatCannotBeWrittenOpensTheSaveDialogOnItsFolder)
{
    openWith("Library=User;Category=No Such Folder;Type=Lead", "Lost");
    kit::ScriptedResponder answers;
    kit::setModalResponder(&answers);
    clickSave();
    kit::setModalResponder(nullptr);
    ASSERT_EQ(browser->written.size(), 1u);
    EXPECT_EQ(browser->written[0], user + "/No Such Folder/Lost.zmap");
    ASSERT_FALSE(answers.requests().empty());
    EXPECT_EQ(answers.requests()[0].kind, "file");
    EXPECT_EQ(answers.requests()[0].title, "Save Patch - Select Category Folder");
    EXPECT_FALSE(pane->isOpen()) << "cancelled: the pane stays closed";
    struct stat info;
    EXPECT_NE(::stat((user + "/No Such Folder").c_str(), &info), 0) << "no folder made";
}

// The name is typed over its label: a click on it opens the field, the keys go to the
// field while the pane is open, Return ends it. A name no file can carry is refused with
// a notice and the name stays; the save then writes under the name shown.
TEST_F(SavePaneFixture, ANameTypedOverTheNameLabelNamesTheSavedItemUnlessNoFileCanCarryIt)
{
    struct Case {
        const char* typed;
        const char* name;
        bool notice;
    };
    const Case cases[] = {
        {"Night Lead", "Night Lead", false}, {"  Dusk  ", "Dusk", false}, {"Up/Down", "Start", true},
        {"..", "Start", true},               {"What?", "Start", true},   {"", "Start", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        openWith("Library=User;Category=Pads;Type=Lead", "Start");
        kit::ScriptedResponder answers;
        kit::setModalResponder(&answers);
        const kit::Rect r = pane->nameLabel()->getViewSize();
        const kit::Point at = pane->nameLabel()->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        driver.click(at.x, at.y);
        TextEditField* field = pane->editField();
        ASSERT_TRUE(field->isVisible());
        ASSERT_EQ(frame->getFocusView(), field);
        for (size_t i = 0; i < std::strlen("Start"); ++i)
            driver.key(0, kit::kKeyBack);
        driver.typeText(c.typed);
        EXPECT_EQ(field->getEditText(), c.typed);
        driver.key(0, kit::kKeyReturn);
        driver.idle();
        EXPECT_FALSE(field->isVisible());
        EXPECT_STREQ(pane->nameLabel()->text(), c.name);
        EXPECT_EQ(notices(answers).size(), c.notice ? 1u : 0u);
        clickSave();
        kit::setModalResponder(nullptr);
        ASSERT_FALSE(browser->written.empty());
        EXPECT_EQ(browser->written.back(), user + "/Pads/" + c.name + ".zmap");
        EXPECT_FALSE(pane->isOpen());
    }
}

TEST(SaveItemLocation, TheFoldersFromTheLibraryLevelGiveTheLocationTags)
{
    const std::string root = brastel::test::makeTempDir("location");
    brastel::test::makeFolders(root + "/User/Cat/Sub");
    const int level = SaveItemPane::libraryLevelOf(nullptr, root.c_str());
    EXPECT_EQ(level, -1) << "no index, no library";
    // The library folder's position among the path's components.
    int libraryLevel = 0;
    for (char c : root)
        libraryLevel += c == '/' ? 1 : 0;
    struct Case {
        std::string path;
        int pairs;
        const char* category;
        const char* subCategory;
    };
    for (const Case& c : {Case{root + "/User/Cat/Sub/x.zmap", 3, "Cat", "Sub"}, Case{root + "/User/x.zmap", 1, "", ""},
                          Case{root + "/User/Cat/x.zmap", 2, "Cat", ""}}) {
        AttributeList tags;
        EXPECT_EQ(SaveItemPane::locationTags(c.path.c_str(), libraryLevel, tags), c.pairs) << c.path;
        SimpleString value("", SimpleString::zeroed);
        tags.getFirstValue("Category", value);
        EXPECT_STREQ(value.text(), c.category) << c.path;
        tags.getFirstValue("SubCategory", value);
        EXPECT_STREQ(value.text(), c.subCategory) << c.path;
        tags.getFirstValue("Library", value);
        EXPECT_STREQ(value.text(), "User") << c.path;
    }
    // No tags from a folder no tag can carry, nor from a path deeper than any library.
    brastel::test::makeFolders(root + "/User/ /Sub");
    AttributeList blank;
    EXPECT_EQ(SaveItemPane::locationTags((root + "/User/ /Sub/x.zmap").c_str(), libraryLevel, blank), -1);
    EXPECT_EQ(blank.count(), 0);
    std::string deep = root + "/User";
    for (int i = 0; i < SaveItemPane::kMaxLocationLevels; ++i)
        deep += "/d";
    brastel::test::makeFolders(deep);
    AttributeList tooDeep;
    EXPECT_EQ(SaveItemPane::locationTags((deep + "/x.zmap").c_str(), libraryLevel, tooDeep), -1);
    // One level fewer is the deepest place that still gives its tags, also when the
    // path's names are counted before the disk is asked.
    const std::string deepest = deep.substr(0, deep.size() - 2);
    AttributeList levels;
    EXPECT_EQ(SaveItemPane::locationTags((deepest + "/x.zmap").c_str(), libraryLevel, levels),
              SaveItemPane::kMaxLocationLevels);
    AttributeList doubled;
    EXPECT_EQ(SaveItemPane::locationTags((deepest + "//x.zmap").c_str(), libraryLevel, doubled),
              SaveItemPane::kMaxLocationLevels)
        << "an empty name between two separators is no level";
    EXPECT_EQ(SaveItemPane::readChosenPath(nullptr, (root + "/User/Cat/x.zmap").c_str(), false, tooDeep), -1)
        << "outside every library";
    brastel::test::runCommand("rm -rf '" + root + "'");
}

} // namespace saveitempanetest
