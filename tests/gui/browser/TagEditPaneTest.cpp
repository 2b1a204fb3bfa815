// The tag editor of the browsers, headless in a frame over libraries made on disk:
// the rows and their order, the candidate values by use, ticking, the pinning of the
// level attributes by the pin handle, the waiting item of a closed editor, the type
// menu and the edit field, and the tools that write, read, copy and paste tags (every
// question and file dialog answered by the kit's scripted responder, which records
// them). Two renders are checked by python3 for the blue and brown values.
#include "BrowserTestSupport.h"
#include "KitTestSupport.h"

#include "Alerts.h"
#include "BitmapButtons.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "LevelAttributes.h"
#include "ListPane.h"
#include "ModalResponder.h"
#include "PlatformStandIn.h"
#include "ScrollingPanes.h"
#include "SoundDesignerMode.h"
#include "StringList.h"
#include "StyledLabels.h"
#include "TagEditPane.h"
#include "TagTextFiles.h"
#include "TextEditField.h"
#include "TextList.h"
#include "WellKnownFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tageditpanetest {

using brastel::test::makeFolders;

// One fixture item: the library and category become two folder levels, the name becomes the file
// name and the tags are written into the file. The first row ends up as Alpha/Pads/Warm Pad.zmap.
struct TagItem {
    const char* library;
    const char* category;
    const char* name;
    const char* tags;
};

// Mood "Soft" is used in category Pads of library Alpha (the editor's library), "Dark"
// in Pads of Beta only and "Bright" only in another category.
const TagItem kTagItems[] = {
    {"Alpha", "Pads", "Warm Pad", "Mood=Soft;Genre=Ambient;Type=Pad;Tempo=Slow"},
    {"Beta", "Pads", "Dark Pad", "Mood=Dark;Genre=Film;Type=Pad"},
    {"Beta", "Keys", "Glass Keys", "Mood=Bright;Genre=Pop;Type=Keys"},
};

// Libraries whose first folder level is the category, indexed by the product's builder.
class TagLibraries {
public:
    // Writes the item files first and indexes them afterwards, because the builder reads the
    // library folders as they stand on disk when it runs. An item added to the table after this
    // would stay unknown to the index until another build.
    TagLibraries()
    {
        root = brastel::test::makeTempDir("taglibs");
        const std::string parent = root + "/Libraries";
        for (const TagItem& item : kTagItems) {
            const std::string folder = parent + "/" + item.library + "/" + item.category;
            makeFolders(folder);
            browsertest::writeItem(folder + "/" + item.name + ".zmap", std::string(item.name) + ".wav", item.tags);
        }
        // The folder scan fills this list with the library indexes it finds under the parent
        // folder, and the Index is then made over that list. The scan therefore has to come before
        // the Index is constructed.
        PointerArray list;
        addLibraryIndexesForFolder(list, SimpleString(parent.c_str()), nullptr, nullptr, "zmap", 0, 1, 1, 0, nullptr,
                                   nullptr, 1, 0, nullptr, nullptr);
        index = std::make_unique<Index>(list, -1);
        EXPECT_EQ(index->buildDiskIndexesFromLibraryData(), 1);
    }
    std::string root;
    std::unique_ptr<Index> index;
};

// Stores the names, in the order given, as the level attributes of one library and scope. An
// editor that opens an item of that library and category shows them as its pinned rows, so this
// has to run before the item is loaded.
void pinTypes(Index* index, const char* library, const char* scope, std::vector<const char*> names)
{
    StringList list;
    for (const char* name : names)
        list.addCString(name);
    saveLevelAttributes(index, SimpleString(library), SimpleString(scope), list);
}

// Reads the type buttons from top to bottom and returns kRowCount texts whatever the item holds.
// Comparing the result with a full list therefore also checks the number of rows.
std::vector<std::string> rowTypes(TagEditPane* editor)
{
    std::vector<std::string> out;
    for (int row = 0; row < TagEditPane::kRowCount; ++row)
        out.emplace_back(editor->typeButton(row)->text());
    return out;
}

// Returns the text of a row's value field as shown, so a type without a value reads "(empty)" here
// rather than an empty string.
std::string rowValues(TagEditPane* editor, int row)
{
    SimpleString text("");
    editor->valueText(row)->getAllText(text);
    return text.text();
}

// Skips labels that are hidden or have no area, since the editor's label count can include labels
// that are not on show. Separators are visible labels without text, so they come back as empty
// strings and mark where the groups end.
std::vector<std::string> labelTexts(TagEditPane* editor)
{
    std::vector<std::string> out;
    for (int i = 0; i < editor->valueLabelCount(); ++i) {
        StyledTextLabel* label = editor->valueLabel(i);
        if (label->isVisible() && label->getViewSize().width() > 0 && label->getViewSize().height() > 0)
            out.emplace_back(label->text());
    }
    return out;
}

// Works in frame coordinates, which is what the frame driver's clicks and drags take. A view from
// 10 to 30 across gives 20.
kit::Point centreOf(kit::View* view)
{
    const kit::Rect r = view->frameRect();
    return kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class TagEditorFixture : public ::testing::Test {
protected:
    // Sets up everything that outlives a single editor: the responder that answers menus and
    // dialogs, the pinned types of Alpha's Pads, and the static settings. The pinned types are
    // stored before any editor exists, so the first item loaded already finds Mood and Tempo
    // pinned.
    TagEditorFixture() : frame(new kit::Frame(kit::Rect(0, 0, 1200, 720), nullptr, nullptr)), driver(frame)
    {
        kit::setModalResponder(&responder);
        kit::connectPlatformPanels();
        pinTypes(libraries.index.get(), "Alpha", "Pads", {"Mood", "Tempo"});
        // The last metadata folder and the two static flags below are shared by the whole process,
        // and tests in this fixture change them. Resetting them here keeps a test's result
        // independent of which tests ran before it.
        lastMetadataFolder().assign("");
        TagEditPane::colourByUse = 1;
        TagEditPane::groupByUse = 1;
    }
    // The body runs before the members are destroyed, so the responder is still alive while it is
    // being disconnected. Sound designer mode is global and one test turns it on, hence the reset
    // for the tests that follow.
    ~TagEditorFixture() override
    {
        frame->forget();
        platformSetAlertHandler(nullptr);
        kit::setModalResponder(nullptr);
        setSoundDesignerMode(false);
    }

    // Adds an editor to the frame without showing it or giving it an item. That is the state the
    // closed-editor test starts from; openWith continues from here.
    TagEditPane* makeEditor()
    {
        auto* editor = new TagEditPane(libraries.index.get(), 0, 0, nullptr, 0, "Alpha");
        frame->addView(static_cast<GOPane*>(editor));
        return editor;
    }
    // Shows the editor before giving it the item, so the item is loaded at once. In the reverse
    // order it would wait as a pending load until the editor opened.
    TagEditPane* openWith(const char* tags, const char* name = "Warm Pad")
    {
        TagEditPane* editor = makeEditor();
        editor->show(true, nullptr);
        AttributeList attributes;
        attributes.fromString(tags, true);
        editor->setItem(attributes, name, false);
        driver.idle();
        return editor;
    }
    // Clicks through the frame at the view's centre, so the view must be visible and uncovered
    // there for the click to reach it. The idle call afterwards lets deferred work finish before
    // the test looks at the result.
    void click(kit::View* view)
    {
        const kit::Point p = centreOf(view);
        driver.click(p.x, p.y);
        driver.idle();
    }
    // Replaces what the open edit field shows by the text and confirms it.
    void retype(TagEditPane* editor, const char* text)
    {
        // A failed ASSERT in a helper leaves the helper but not the calling test, so the caller
        // goes on with its own checks after this one is reported.
        ASSERT_TRUE(editor->editField()->isVisible());
        SimpleString shown("");
        // Sends one backspace for each unit of the shown text's length, so "Old text" takes eight.
        // This clears the field when the caret stands at the end, and it counts correctly for the
        // plain ASCII texts used in these tests.
        editor->editField()->getText(shown);
        for (int i = 0; i < shown.length(); ++i)
            driver.key(0, kit::kKeyBack);
        driver.typeText(text);
        driver.key(0, kit::kKeyReturn);
        driver.idle();
    }
    // Turns the editor's collected tags into "name=value" strings and sorts them, so comparisons
    // do not depend on the order of collection. A type with two values gives two strings, such as
    // Genre=Ambient and Genre=Film. The result of collectTags goes to the optional flag and tells
    // whether the tags are complete.
    std::vector<std::string> collected(TagEditPane* editor, bool* complete = nullptr)
    {
        AttributeList out;
        const bool ok = editor->collectTags(out, nullptr, nullptr, nullptr);
        if (complete)
            *complete = ok;
        std::vector<std::string> pairs;
        for (int i = 0; i < out.count(); ++i)
            pairs.push_back(std::string(out.nameAt(i)) + "=" + out.valueAt(i));
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    }
    static bool has(const std::vector<std::string>& pairs, const std::string& pair)
    {
        return std::find(pairs.begin(), pairs.end(), pair) != pairs.end();
    }

    // Members are built in this order and destroyed in reverse. The kit scope therefore exists
    // before the libraries, frame and driver and outlives them, and the driver is given a frame
    // that is already made.
    kittest::KitScope scope;
    TagLibraries libraries;
    kit::Frame* frame;
    kit::FrameDriver driver;
    kit::ScriptedResponder responder;
};

// Ten of these attributes compete for the eight rows. Library, Category, size, Description and
// Keywords take no row: they belong to labels, text views or the automatic tags.
const char* const kWarmPad = "Library=Alpha;Category=Pads;Mood=Soft;Tempo=Slow;Genre=Ambient;Type=Pad;Author=Ann;"
                             "Era=1980s;Colour=Red;Zone=North;Weight=Heavy;Brightness=Dim;size=12;"
                             "Description=Old text;Keywords=warm;";

TEST_F(TagEditorFixture, MoreThanEightTypesShowTheLevelAttributesThenTheRestAndAllAreCollected)
{
    TagEditPane* editor = openWith(kWarmPad);
    const std::vector<std::string> expected = {"Mood", "Tempo", "Author", "Brightness",
                                               "Colour", "Era", "Genre", "Type"};
    // The two pinned types lead in their stored order and the others follow alphabetically. Six of
    // those eight fit, from Author to Type, which leaves Weight and Zone without a row.
    EXPECT_EQ(rowTypes(editor), expected);
    EXPECT_EQ(editor->pinnedCount(), 2);
    EXPECT_EQ(rowValues(editor, 0), "Soft");
    EXPECT_EQ(std::string(editor->libraryLabel()->text()), "Alpha");
    EXPECT_EQ(std::string(editor->categoryLabel()->text()), "Pads");
    EXPECT_EQ(std::string(editor->nameLabel()->text()), "Warm Pad");
    // Loading an item makes the first row's type current, and the value list then offers values
    // for Mood without a click. Later tests rely on this when they click a value straight after
    // opening.
    EXPECT_EQ(std::string(editor->currentType().text()), "Mood");
    // Weight and Zone have no row but stay user tags, and are collected.
    EXPECT_TRUE(editor->userTags().contains("Weight", "Heavy"));
    bool complete = false;
    // Both level attributes of Alpha's Pads have a value here, so collecting reports complete
    // tags. The types without a row must be in the result too, or storing the item would lose
    // them.
    const std::vector<std::string> pairs = collected(editor, &complete);
    EXPECT_TRUE(complete);
    for (const char* pair : {"Weight=Heavy", "Zone=North", "size=12", "Mood=Soft", "Description=Old text",
                             "Keywords=warm", "Library=Alpha", "Category=Pads"})
        EXPECT_TRUE(has(pairs, pair)) << pair;
}

TEST_F(TagEditorFixture, UntickingTheLastValueLeavesEmptyWhichIsNeverCollected)
{
    TagEditPane* editor = openWith(kWarmPad);
    // Value labels act on the current type, so the row is chosen first to be certain that the
    // click on Soft below changes Mood.
    click(editor->typeButton(0));
    ASSERT_EQ(std::string(editor->currentType().text()), "Mood");
    StyledTextLabel* soft = editor->findValueLabel("Soft");
    ASSERT_NE(soft, nullptr);
    EXPECT_GT(soft->getValue(), 0.5f);
    click(soft);
    EXPECT_LT(soft->getValue(), 0.5f);
    // Removing the last value puts the "(empty)" placeholder in its place instead of dropping the
    // type. The row stays where it is, and another value can still be given to it.
    EXPECT_TRUE(editor->userTags().contains("Mood", "(empty)"));
    EXPECT_EQ(rowValues(editor, 0), "(empty)");
    EXPECT_EQ(rowTypes(editor)[0], "Mood");
    // Mood is a level attribute of Alpha's Pads: without a value the tags are incomplete.
    bool complete = true;
    // The flag starts as true, so a false result has to come from the editor. The placeholder is
    // left out of the collected pairs, which leaves the pinned type Mood without a value.
    std::vector<std::string> pairs = collected(editor, &complete);
    EXPECT_FALSE(complete);
    for (const std::string& pair : pairs)
        EXPECT_EQ(pair.find("(empty)"), std::string::npos) << pair;

    // Ticked again, the type is whole.
    click(soft);
    EXPECT_FALSE(editor->userTags().contains("Mood", "(empty)"));
    collected(editor, &complete);
    EXPECT_TRUE(complete);

    // "<new text>" is never collected; the four free texts come from their views,
    // once each, even when a typed text replaced them.
    editor->userTags().setAttribute("Genre", "<NEW TEXT>", true);
    click(editor->keywordsLabel());
    ASSERT_EQ(editor->editKind(), TagEditPane::kEditKeywords);
    retype(editor, "soft, evolving");
    // The placeholder was stored in capitals, so this also shows that letter case does not let it
    // through. The typed keywords stay one value although they contain a comma.
    pairs = collected(editor);
    EXPECT_FALSE(has(pairs, "Genre=<NEW TEXT>"));
    EXPECT_TRUE(has(pairs, "Keywords=soft, evolving"));
    EXPECT_FALSE(has(pairs, "Keywords=warm"));
    // The four free texts (description, keywords, technical notes, address).
    for (const char* key : {"Description", "Keywords", "Specs", "URL"}) {
        const std::string name = std::string(key) + "=";
        // Counts the pairs that start with the name and its equals sign. At most one is allowed,
        // and none is fine: this item has no Specs or URL, while Keywords was replaced and must
        // not appear beside its old text.
        EXPECT_LE(std::count_if(pairs.begin(), pairs.end(),
                                [&](const std::string& p) { return p.rfind(name, 0) == 0; }),
                  1)
            << name;
    }
}

TEST_F(TagEditorFixture, ThreeUseClassesAreGroupedWithTwoSeparatorsAndEveryValueVisible)
{
    TagEditPane* editor = openWith(kWarmPad);
    ASSERT_EQ(std::string(editor->currentType().text()), "Mood");
    // Soft: category and library; Dark: category only; Bright: elsewhere.
    const std::vector<std::string> grouped = {"Soft", "", "Dark", "", "Bright", ""};
    // The empty strings are the separators' labels. Besides the two between the groups, a visible
    // empty label also follows Bright, which is why the list has six entries.
    EXPECT_EQ(labelTexts(editor), grouped);
    struct Expect {
        const char* text;
        kit::Color colour;
    };
    for (const Expect& e : {Expect{"Soft", kit::Color(64, 100, 193, 255)}, Expect{"Dark", kit::Color(180, 57, 18, 255)},
                            Expect{"Bright", kit::Color(0, 0, 0, 255)}}) {
        StyledTextLabel* label = editor->findValueLabel(e.text);
        ASSERT_NE(label, nullptr) << e.text;
        // The same colour serves both states: it is the text colour of an unticked value and the
        // background of a ticked one. Soft is ticked here and Dark is not, yet both are checked on
        // both fields.
        EXPECT_TRUE(label->offFontColor == e.colour) << e.text;
        EXPECT_TRUE(label->onBackColor == e.colour) << e.text;
        EXPECT_TRUE(GOPane::isShownInFrame(label)) << e.text;
        // Both rectangles are in frame coordinates, so they can be compared directly. A label that
        // reached past the list's edge would be cut off although it still counts as visible.
        const kit::Rect r = label->frameRect();
        const kit::Rect list = editor->valueList()->frameRect();
        EXPECT_TRUE(r.left >= list.left && r.right <= list.right && r.top >= list.top && r.bottom <= list.bottom)
            << e.text;
    }
    // Without grouping: sorted, no separators; without colours: all plain.
    click(editor->groupToggle());
    EXPECT_EQ(TagEditPane::groupByUse, 0);
    // With grouping off the values are in alphabetical order and the empty labels are gone as
    // well, so three entries remain of the six.
    EXPECT_EQ(labelTexts(editor), (std::vector<std::string>{"Bright", "Dark", "Soft"}));
    click(editor->colourToggle());
    EXPECT_EQ(TagEditPane::colourByUse, 0);
    EXPECT_TRUE(editor->findValueLabel("Soft")->offFontColor == kit::Color(0, 0, 0, 255));

    // The grid page: the labels move to the grid, in columns from its corner, visible.
    click(editor->groupToggle());
    // Grouping has just been switched on again, so the grid is expected to show the same order and
    // separators as the list did. Colouring stays off for the rest of the test.
    click(editor->gridToggle());
    EXPECT_EQ(editor->pages()->getCurrentPage(), 1);
    EXPECT_EQ(labelTexts(editor), grouped);
    for (const char* text : {"Soft", "Dark", "Bright"}) {
        StyledTextLabel* label = editor->findValueLabel(text);
        // Switching pages changes the labels' parent, and findValueLabel must go on finding them.
        // A label left under the row page's list would exist but not be shown.
        EXPECT_EQ(label->getParentView(), static_cast<kit::View*>(editor->gridList())) << text;
        EXPECT_TRUE(GOPane::isShownInFrame(label)) << text;
    }
    // Soft is the first value in the grouped order, so it marks the corner from which the grid is
    // filled.
    EXPECT_EQ(editor->findValueLabel("Soft")->frameRect().left, 225);
    EXPECT_EQ(editor->findValueLabel("Soft")->frameRect().top, 132);
}

TEST_F(TagEditorFixture, ThePinHandleSetsHowManyRowsArePinnedAndStoresThem)
{
    TagEditPane* editor = openWith(kWarmPad);
    ASSERT_EQ(editor->pinnedCount(), 2);
    struct Case {
        // The result is the row boundary nearest to the drop, at 129 + 41 * n, held between 0 and
        // 8. A drop at 247 is 5 short of 252 and gives 3; one at 180 is 10 past 170 and gives 1;
        // one at 497 is beyond the last boundary, 457, and gives 8.
        double dropY;
        int pinned;
    };
    // Rows start at 129, 41 apart: far above gives 0, below the eighth row 8.
    for (const Case& c : {Case{129 - 61, 0}, Case{129 + 41 * 3 - 5, 3}, Case{129 + 41 * 8 + 40, 8},
                          Case{129 - 30, 0}, Case{129 + 41 + 10, 1}}) {
        SCOPED_TRACE(c.dropY);
        // The cases share one editor, so the handle is wherever the last drop left it. Its
        // position has to be read again for each drag.
        const kit::Point from = centreOf(editor->pinHandle());
        driver.drag(from.x, from.y, from.x, c.dropY, 4);
        driver.idle();
        EXPECT_EQ(editor->pinnedCount(), c.pinned);
        // Reads the pinned types back through the index instead of asking the editor, which shows
        // that the drop stored them and did not merely move the handle. Their order must match the
        // rows from the top.
        StringList stored;
        loadLevelAttributes(libraries.index.get(), SimpleString("Alpha"), SimpleString("Pads"), stored);
        EXPECT_EQ(stored.count(), c.pinned);
        for (int i = 0; i < stored.count() && i < c.pinned; ++i)
            EXPECT_EQ(std::string(stored.textAt(i)), rowTypes(editor)[std::size_t(i)]);
        // The bracket encloses the pinned rows; the handle sits at its lower end.
        EXPECT_EQ(centreOf(editor->pinHandle()).y, 129 + 41 * c.pinned);
    }
}

TEST_F(TagEditorFixture, DraggingARowReordersThePinnedTypes)
{
    TagEditPane* editor = openWith(kWarmPad);
    // Author (row 2) dragged to the top: the first two of the new order are pinned.
    const kit::Point from = centreOf(editor->typeButton(2));
    // The drop at 60 is above the first row, which starts at 129, so Author becomes row 0 and
    // pushes Mood and Tempo down by one. The number of pinned rows stays at two, so Tempo falls
    // out of the pinned part.
    driver.drag(from.x, from.y, from.x, 60, 4);
    driver.idle();
    StringList stored;
    loadLevelAttributes(libraries.index.get(), SimpleString("Alpha"), SimpleString("Pads"), stored);
    ASSERT_EQ(stored.count(), 2);
    EXPECT_EQ(std::string(stored.textAt(0)), "Author");
    EXPECT_EQ(std::string(stored.textAt(1)), "Mood");
    // Tempo is no longer pinned: it joins the others in their order.
    EXPECT_EQ(rowTypes(editor), (std::vector<std::string>{"Author", "Mood", "Brightness", "Colour", "Era", "Genre",
                                                          "Tempo", "Type"}));
    EXPECT_EQ(editor->pinnedCount(), 2);
    // The dragged button is back in its row.
    EXPECT_EQ(editor->typeButton(2)->frameRect().top, 130 + 41 * 2);
}

TEST_F(TagEditorFixture, AClosedEditorKeepsOnlyTheLastItemUntilItOpens)
{
    TagEditPane* editor = makeEditor();
    AttributeList first;
    first.fromString("Library=Alpha;Category=Pads;Mood=Soft;", true);
    AttributeList second;
    second.fromString("Library=Alpha;Category=Pads;Mood=Dark;Genre=Film;", true);
    // Neither item is loaded while the editor is closed. The second replaces the first as the
    // waiting item, so First must not turn up when the editor opens.
    editor->setItem(first, "First", false);
    editor->setItem(second, "Second", false);
    // The views are not built before the first opening, so the labels and rows must not be read
    // until then.
    EXPECT_FALSE(editor->viewsBuilt());
    EXPECT_TRUE(editor->pendingLoad());
    editor->show(true, nullptr);
    driver.idle();
    EXPECT_EQ(std::string(editor->nameLabel()->text()), "Second");
    EXPECT_EQ(rowValues(editor, 0), "Dark");
    EXPECT_FALSE(editor->pendingLoad());

    // Closed again: a new item changes nothing shown until the next opening.
    editor->show(false, nullptr);
    AttributeList third;
    third.fromString("Library=Alpha;Category=Pads;Mood=Bright;", true);
    editor->setItem(third, "Third", false);
    // The views exist by now and can be read while the editor is closed. They must still show the
    // second item, because the third is merely waiting.
    EXPECT_EQ(std::string(editor->nameLabel()->text()), "Second");
    EXPECT_EQ(rowValues(editor, 0), "Dark");
    EXPECT_FALSE(editor->isOpen());
    // No idle call follows, so the checks below also require the waiting item to be loaded within
    // show itself.
    editor->show(true, nullptr);
    EXPECT_EQ(std::string(editor->nameLabel()->text()), "Third");
    EXPECT_EQ(rowValues(editor, 0), "Bright");
}

TEST_F(TagEditorFixture, CopyThenPasteIntoAnotherItemKeepsItsTechnicalAttributes)
{
    SimpleString clipboard("");
    tagClipboardPath(clipboard);
    TagEditPane* editor = openWith("Library=Alpha;Category=Pads;Mood=Soft;Genre=Ambient;Genre=Film;size=12;"
                                   "ReleaseIM=1;LegatoIM=2;Description=first line\nsecond line\nthird line;"
                                   "URL=http://a.example;",
                                   "Warm Pad");
    // The answer is queued before the click because the menu asks the responder as soon as it
    // opens.
    responder.queueMenuEntry(TagEditPane::kToolCopy);
    click(editor->toolsMenu());
    // The copied text leaves the library out, so a paste cannot move another item into the first
    // item's library.
    ASSERT_EQ(brastel::test::readFileBytes(clipboard.text()).find("Library"), std::string::npos);

    struct Case {
        std::int32_t entry;
        const char* description;
    };
    // The two entries differ in the notes. Without them the target keeps its own description
    // "Mine"; with them it takes the copied text, whose three lines must survive the trip through
    // the clipboard file.
    for (const Case& c : {Case{TagEditPane::kToolPasteWithoutNotes, "Mine"},
                          Case{TagEditPane::kToolPasteWithNotes, "first line\nsecond line\nthird line"}}) {
        SCOPED_TRACE(c.entry);
        AttributeList other;
        other.fromString("Library=Beta;Category=Keys;Mood=Bright;Type=Keys;size=20;ReleaseIM=5;LegatoIM=6;"
                         "Description=Mine;",
                         true);
        editor->setItem(other, "Glass Keys", false);
        const std::size_t before = responder.requests().size();
        responder.queueMenuEntry(c.entry);
        click(editor->toolsMenu());
        // Mood, Genre and URL come from the copied item, while size, ReleaseIM and LegatoIM keep
        // the target's values: size stays 20 although 12 was copied from.
        const std::vector<std::string> pairs = collected(editor);
        for (const char* pair : {"Mood=Soft", "Genre=Ambient", "Genre=Film", "URL=http://a.example", "size=20",
                                 "ReleaseIM=5", "LegatoIM=6"})
            EXPECT_TRUE(has(pairs, pair)) << pair;
        EXPECT_TRUE(has(pairs, std::string("Description=") + c.description));
        // The target's own Type and Mood are replaced and not merged. Its library and category are
        // no longer among the collected pairs after a paste, although the labels checked below
        // still show them.
        for (const char* gone : {"Type=Keys", "Mood=Bright", "size=12", "LegatoIM=2", "Library=Beta", "Category=Keys"})
            EXPECT_FALSE(has(pairs, gone)) << gone;
        // The labels keep the second item's library and category.
        EXPECT_EQ(std::string(editor->libraryLabel()->text()), "Beta");
        EXPECT_EQ(std::string(editor->categoryLabel()->text()), "Keys");
        // One request is the tools menu and the other is the closing notice, so this paste asks no
        // questions in between.
        ASSERT_EQ(responder.requests().size(), before + 2);
        EXPECT_EQ(responder.requests().back().title, "Notice");
        EXPECT_EQ(responder.requests().back().message, "Done.  Press Cancel button on Edit Tags Pane to undo.");
    }
    // Copying and pasting go through the temporary folder, and the editor remembers it as the last
    // metadata folder.
    SimpleString temporary("");
    temporaryPath(temporary, nullptr);
    EXPECT_EQ(std::string(lastMetadataFolder().text()), std::string(temporary.text()));

    // Before any copy (no clipboard, nor a metadata file in the temporary folder) a
    // paste empties the user tags.
    std::remove(clipboard.text());
    for (const char* name : {"Metadata.txt", "metadata.txt"})
        std::remove((std::string(temporary.text()) + "/" + name).c_str());
    responder.queueMenuEntry(TagEditPane::kToolPasteWithNotes);
    click(editor->toolsMenu());
    // With nothing to read, the paste still clears the user tags. The automatic tags are kept
    // apart from them, so the item's size survives.
    EXPECT_EQ(editor->userTags().count(), 0);
    EXPECT_TRUE(editor->automaticTags().contains("size", "20"));
}

TEST_F(TagEditorFixture, SaveAndReadThroughTheDialogsAskTheTwoQuestions)
{
    const std::string folder = brastel::test::makeTempDir("tagdialogs");
    TagEditPane* editor = openWith("Library=Alpha;Category=Pads;Mood=Soft;LegatoIM=2;Description=Old;", "Warm Pad");
    responder.queueMenuEntry(TagEditPane::kToolSaveFile);
    responder.queuePaths({folder + "/Saved.txt"});
    click(editor->toolsMenu());
    // The file has one "Name: value" line per tag in alphabetical order. Library and Category are
    // not written, so the file can be read into an item of another library.
    EXPECT_EQ(brastel::test::readFileBytes(folder + "/Saved.txt"), "Description: Old\nLegatoIM: 2\nMood: Soft\n");
    EXPECT_EQ(std::string(lastMetadataFolder().text()), folder);
    const auto& saveRequest = responder.requests()[responder.requests().size() - 1];
    EXPECT_EQ(saveRequest.kind, "file");
    EXPECT_EQ(saveRequest.title, "Metadata folder");

    ASSERT_TRUE(brastel::test::writeFileBytes(folder + "/Other.txt",
                                              "Mood: Dark\nLegatoIM: 9\nDescription: Theirs\nGenre: Film\n"));
    responder.queueMenuEntry(TagEditPane::kToolReadFile);
    responder.queuePaths({folder + "/Other.txt"});
    responder.queueButton(0);  // Yes: Legato is pasted
    responder.queueButton(1);  // No: the notes stay
    const std::size_t before = responder.requests().size();
    click(editor->toolsMenu());
    const auto& requests = responder.requests();
    // The five requests are the tools menu, the file dialog, the two questions and one more after
    // them. The answers are used up in the order they were queued, so the Legato question has to
    // come first.
    ASSERT_EQ(requests.size(), before + 5);
    EXPECT_EQ(requests[before + 1].title, "Select Metadata file");
    EXPECT_EQ(requests[before + 1].message, folder);
    EXPECT_EQ(requests[before + 2].title, "Caution");
    EXPECT_EQ(requests[before + 2].message, "Paste (overwrite) Legato?  Select 'No' to preserve Legato as-is.");
    EXPECT_EQ(requests[before + 3].title, "Caution");
    EXPECT_EQ(requests[before + 3].message, "Paste (overwrite) Notes?  Select 'No' to preserve Notes as-is.");
    const std::vector<std::string> pairs = collected(editor);
    // The whole list is compared, so nothing else may be left over. Yes took LegatoIM=9 from the
    // file, No kept the old description, and Mood and Genre came from the file without a question.
    EXPECT_EQ(pairs, (std::vector<std::string>{"Description=Old", "Genre=Film", "LegatoIM=9", "Mood=Dark"}));
}

TEST_F(TagEditorFixture, TheTypeMenuRemovesAndCreatesTypesAndTypedSeparatorsAreRefused)
{
    TagEditPane* editor = openWith(kWarmPad);
    // "Remove This Attribute" clicked at the height of row 2 (Author).
    PopupMenu* menu = editor->typeMenu();
    // Entries are looked up by their text, since their positions depend on what the menu holds.
    // The value -1 means not found, and the check after the loop stops the test before such an
    // index is queued for removal.
    std::int32_t removeEntry = -1;
    std::int32_t createEntry = -1;
    for (std::int32_t i = 0; i < menu->getNbEntries(); ++i) {
        SimpleString text("");
        menu->getEntryText(i, text, true);
        if (text.compare("Remove This Attribute") == 0)
            removeEntry = i;
        if (text.compare("Create New Attribute Type") == 0)
            createEntry = i;
        EXPECT_NE(text.compare("Library"), 0);
    }
    ASSERT_GE(removeEntry, 0);
    responder.queueMenuEntry(removeEntry);
    // The height of the click decides which row the menu acts on: 129 + 82 + 20 = 231 lies in row
    // 2, which runs from 211 to 252.
    driver.click(40, 129 + 41 * 2 + 20);
    driver.idle();
    EXPECT_FALSE(editor->userTags().contains("Author"));
    EXPECT_EQ(rowTypes(editor)[2], "Brightness");

    responder.queueMenuEntry(createEntry);
    driver.click(40, 129 + 10);
    driver.idle();
    ASSERT_EQ(editor->editKind(), TagEditPane::kEditNewType);
    retype(editor, "Texture");
    // A new type starts with the placeholder, since a tag needs some value to exist. The first
    // real value, typed below, takes the placeholder's place.
    EXPECT_TRUE(editor->userTags().contains("Texture", "(empty)"));
    EXPECT_EQ(std::string(editor->currentType().text()), "Texture");
    EXPECT_TRUE(editor->tagsModified());

    // A typed value: the add-value button's field; one with a colon after a line
    // break would read back as a second tag, and is refused with a notice.
    click(editor->addValueButton());
    ASSERT_EQ(editor->editKind(), TagEditPane::kEditNewValue);
    retype(editor, "Grainy");
    EXPECT_TRUE(editor->userTags().contains("Texture", "Grainy"));
    EXPECT_FALSE(editor->userTags().contains("Texture", "(empty)"));
    const std::size_t before = responder.requests().size();
    // Calls the editor directly because the text contains a line break, which in the edit field
    // would not arrive as part of the value. Written to a metadata file, its second line would
    // look like an Author tag of its own.
    editor->addValue("Smooth\nAuthor: Mallory");
    EXPECT_FALSE(editor->userTags().contains("Texture", "Smooth\nAuthor: Mallory"));
    ASSERT_EQ(responder.requests().size(), before + 1);
    EXPECT_EQ(responder.requests().back().title, "Notice");
    editor->addType("Bad:Name");
    EXPECT_FALSE(editor->userTags().contains("Bad:Name"));
}

// The browser stores the tags only when the editor marks them changed: every edit a
// musician makes by a click or by typing marks them, choosing a row alone does not.
TEST_F(TagEditorFixture, EveryEditByAClickOrTypedMarksTheTagsChanged)
{
    std::int32_t removeEntry = -1;
    // The edit receives the editor as an argument because each case runs on a newly opened one.
    // The flag says whether that edit has to mark the tags as changed.
    struct Case {
        const char* edit;
        std::function<void(TagEditPane*)> make;
        bool changes;
    };
    const Case cases[] = {
        {"a row's type chosen", [&](TagEditPane* e) { click(e->typeButton(1)); }, false},
        {"the grid shown", [&](TagEditPane* e) { click(e->gridToggle()); }, false},
        {"a value ticked", [&](TagEditPane* e) { click(e->findValueLabel("Dark")); }, true},
        {"a value unticked", [&](TagEditPane* e) { click(e->findValueLabel("Soft")); }, true},
        {"the keywords typed",
         [&](TagEditPane* e) {
             click(e->keywordsLabel());
             retype(e, "airy");
         },
         true},
        {"the description typed",
         [&](TagEditPane* e) {
             click(static_cast<GOPane*>(e->descriptionView()));
             retype(e, "New text");
         },
         true},
        {"the rows reset to the pinned types", [&](TagEditPane* e) { click(e->resetButton()); }, true},
        {"a type removed by its menu",
         [&](TagEditPane* e) {
             for (std::int32_t i = 0; i < e->typeMenu()->getNbEntries(); ++i) {
                 SimpleString text("");
                 e->typeMenu()->getEntryText(i, text, true);
                 if (text.compare("Remove This Attribute") == 0)
                     removeEntry = i;
             }
             responder.queueMenuEntry(removeEntry);
             driver.click(40, 129 + 41 * 2 + 20);
             driver.idle();
         },
         true},
        {"tags pasted",
         [&](TagEditPane* e) {
             // Whether the clipboard file exists depends on what ran before. Both outcomes count
             // as a change: the user tags are either replaced or emptied.
             responder.queueMenuEntry(TagEditPane::kToolPasteWithNotes);
             click(e->toolsMenu());
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        TagEditPane* editor = openWith(kWarmPad);
        // Loading an item must not mark it as changed, or the mark checked after the edit would
        // prove nothing.
        ASSERT_FALSE(editor->tagsModified());
        ASSERT_EQ(std::string(editor->currentType().text()), "Mood");
        AttributeList before;
        editor->collectTags(before, nullptr, nullptr, nullptr);
        c.make(editor);
        EXPECT_EQ(editor->tagsModified(), c.changes);
        // What is marked changed is what the collected tags say.
        AttributeList after;
        editor->collectTags(after, nullptr, nullptr, nullptr);
        SimpleString a(""), b("");
        before.toString(a, true);
        after.toString(b, true);
        // Compares the collected tags before and after as text, so the mark has to agree with the
        // data in both directions: an unmarked real change fails, and so does a mark without a
        // change.
        EXPECT_EQ(a.compare(b.text()) != 0, c.changes) << b.text();
        // The next case adds its own editor at the same place, and the clicks go by frame
        // position. An editor left behind could receive them instead.
        frame->removeView(static_cast<GOPane*>(editor), true);
    }
}

TEST_F(TagEditorFixture, TypedRowValuesTakeOnlyKnownValues)
{
    // The mode is switched on before the editor is made, so that its views are built with the step
    // buttons and the row's value text can be edited by a click.
    setSoundDesignerMode(true);
    TagEditPane* editor = openWith(kWarmPad);
    ASSERT_NE(editor->stepButton(0), nullptr);
    struct Case {
        const char* typed;
        std::vector<std::string> assigned;
        int notices;
    };
    // A blank after the comma is dropped, but one before it stays part of the value: "Soft ,Dark"
    // yields the unknown "Soft " and leaves Dark alone. Bright is accepted although it is used
    // only in another category. When no value is known, the type falls back to the placeholder.
    const Case cases[] = {
        {"Soft, Dark", {"Dark", "Soft"}, 0},
        {"Bright,Dark", {"Bright", "Dark"}, 0},
        {"Soft ,Dark", {"Dark"}, 1},
        {"Nowhere", {"(empty)"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        click(editor->valueText(0));
        ASSERT_EQ(editor->editKind(), TagEditPane::kEditRowValues);
        // Counted after the field has opened, so the difference covers just the notices raised by
        // confirming the typed text.
        const std::size_t before = responder.requests().size();
        retype(editor, c.typed);
        StringList values;
        const SimpleString mood("Mood");
        // Reads the stored values of Mood alone, including the placeholder, which collectTags
        // would have left out. Sorting them makes the check independent of the order in which they
        // were typed.
        editor->userTags().collectValues(&mood, &values);
        std::vector<std::string> got;
        for (int i = 0; i < values.count(); ++i)
            got.emplace_back(values.textAt(i));
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.assigned);
        EXPECT_EQ(int(responder.requests().size() - before), c.notices);
        if (c.notices)
            EXPECT_EQ(responder.requests().back().message.rfind("Invalid assignment ", 0), 0u);
    }
}

TEST_F(TagEditorFixture, RenderedRowsAndGridShowTheBlueAndBrownValues)
{
    TagEditPane* editor = openWith(kWarmPad);
    // Dark ticked as well: both coloured values are drawn filled.
    click(editor->findValueLabel("Dark"));
    // Soft is ticked by the item itself, so now both labels have a filled background, which gives
    // the script an area of colour to measure and not just thin letters.
    ASSERT_GT(editor->findValueLabel("Dark")->getValue(), 0.5f);
    const std::string folder = brastel::test::makeTempDir("tagpixels");
    const std::string script = brastel::test::sourcePath("tests/gui/browser/scripts/check_tag_colours.py");
    for (const char* page : {"rows", "grid"}) {
        SCOPED_TRACE(page);
        if (std::string(page) == "grid") {
            click(editor->gridToggle());
            ASSERT_EQ(editor->pages()->getCurrentPage(), 1);
        }
        driver.idle();
        const std::string png = folder + "/" + page + ".png";
        ASSERT_TRUE(driver.renderToPng(png));
        std::string arguments;
        for (const char* text : {"Soft", "Dark"}) {
            const kit::Rect r = editor->findValueLabel(text)->frameRect();
            char box[96];
            // The leading blank separates the boxes on the command line. Soft always comes before
            // Dark, so the script receives the blue box first and the brown one second.
            std::snprintf(box, sizeof box, " %d,%d,%d,%d", int(r.left), int(r.top), int(r.right), int(r.bottom));
            arguments += box;
        }
        std::string said;
        // The script's exit status decides the result. Its error output is merged into the
        // captured text, so a failure shows what the script reported.
        const int status = brastel::test::runCommand(
            brastel::test::systemPython() + " '" + script + "' '" + png + "'" + arguments + " 2>&1", &said);
        EXPECT_EQ(status, 0) << said;
    }
}

} // namespace tageditpanetest
