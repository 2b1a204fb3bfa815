// The item information a musician reads: the information pane's title and text lines
// from the library index, its web, documentation and credit buttons, the browser's
// item display (size text, tags line, the category filter kept around the shown
// item) and its two panels. The libraries are made by the tests and indexed by the
// product's index builder; opening addresses is recorded, never done.
#include "BrowserTestSupport.h"
#include "KitTestSupport.h"

#include "AttributeList.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "BrowserPanels.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "InfoPane.h"
#include "LibraryItemRef.h"
#include "ListPane.h"
#include "ModalResponder.h"
#include "PatchImageView.h"
#include "PlatformStandIn.h"
#include "PopupMenu.h"
#include "StyledLabels.h"
#include "TextLabel.h"
#include "TextList.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace infopanetest {

using browsertest::FixtureItem;
using browsertest::FixtureLibraries;
using browsertest::TestBrowser;

// The texts and items are static because the items point to the characters of warmPad. They are
// built on the first call and shared by the tests, so nothing may change them.
const std::vector<FixtureItem>& infoItems()
{
    // The first item's technical notes are shown on their own named line.
    static const std::string warmPad = "Category=Pads;SubCategory=Warm;Author=Ann;" + std::string("Specs") +
                                       "=24 bit;Mood=Soft;Mood=Slow;Description=A soft pad.;Keywords=warm pad;"
                                       "url=http://example.org/warm;Osc Type=2";
    // Between them the items cover a full set of tags, an author under two spellings, an address
    // that is not a web one, and an item with a category alone.
    static const std::vector<FixtureItem> items = {
        {"Alpha", "Warm Pad", warmPad.c_str()},
        {"Alpha", "Glass Keys", "Category=Keys;Author=Bo;author=Cy;Genre=Pop"},
        {"Beta", "Dark Pad", "Category=Pads;Description=Dark.;url=file:///etc/passwd"},
        {"Beta", "Bare", "Category=Keys"},
    };
    return items;
}

// A view's centre in the frame, where a click reaches it.
kit::Point centreOf(const kit::View* view)
{
    // A view's rectangle is in its parent's coordinates, so the parent does the conversion. The
    // view must already have a parent.
    const kit::Rect r = view->getViewSize();
    return view->getParentView()->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

// Records what would have been handed to the system's opener.
struct OpenerRecorder {
    // The installed function holds this object's address, so the recorder must stay where it is
    // while in use. It answers true, as if the address had been opened.
    OpenerRecorder()
    {
        platformSetUrlOpener([this](const char* url) {
            opened.push_back(url);
            return true;
        });
    }
    // Takes the function out before the vector it writes to is destroyed.
    ~OpenerRecorder() { platformSetUrlOpener(nullptr); }
    std::vector<std::string> opened;
};

class InfoPaneFixture : public ::testing::Test {
protected:
    // The libraries are written and indexed before the frame and the pane exist, so a test can use
    // the index at once.
    InfoPaneFixture()
        : libraries(infoItems()), frame(new kit::Frame(kit::Rect(0, 0, 1200, 720), nullptr, nullptr)), driver(frame)
    {
        // Connected so that the pane's notices arrive at the responder as requests of kind
        // "panel", from which notices() reads them.
        kit::connectPlatformPanels();
        kit::setModalResponder(&responder);
        pane = new InfoPane(0, 0, nullptr, nullptr, nullptr, nullptr, false);
        pane->showContent(true, nullptr);
        // The cast picks the GOPane base as the view that the frame is given.
        frame->addView(static_cast<GOPane*>(pane));
    }
    ~InfoPaneFixture() override
    {
        // The frame goes first, while the responder is still installed, so a request made as the
        // views are torn down would still find it.
        frame->forget();
        kit::setModalResponder(nullptr);
    }

    // The item of that name as the browser's rows name it: library and folder.
    void itemNamed(const char* library, const char* name, LibraryItemRef& out)
    {
        // Only fills in the name, library and path, and does not check that such an item exists.
        // The Ghost case needs exactly that. Other fields of a reused item keep what they held.
        out.setName(name);
        out.library.assign(library);
        out.path.assign((libraries.folderOf(library) + "/Items").c_str());
    }

    std::vector<std::string> notices() const
    {
        // The responder records other kinds of request too; only the messages of panels are
        // returned, in the order they were shown.
        std::vector<std::string> out;
        for (const auto& r : responder.requests())
            if (r.kind == "panel")
                out.push_back(r.message);
        return out;
    }

    kittest::KitScope scope;
    // Declared before the frame, so it outlives it in the destructor: views hold a plain pointer
    // to its index.
    FixtureLibraries libraries;
    kit::Frame* frame;
    kit::FrameDriver driver;
    kit::ScriptedResponder responder;
    InfoPane* pane = nullptr;
};

TEST_F(InfoPaneFixture, TheTextListsTheDescriptionThenTheNamedLinesTheOtherTagsAndTheKeywords)
{
    struct Case {
        const char* library;
        const char* name;
        const char* title;
        const char* description;
        const char* lines;
    };
    // Each expected text begins with two lines before the first tag. Repeated attributes are
    // joined, so two moods give "Soft, Slow". The description and the address stay out of the
    // lines, and without keywords the text ends after the last line's break.
    const Case cases[] = {
        {"Alpha", "Warm Pad", "Warm Pad", "A soft pad.",
         "\n \nAUTHOR: Ann\nLIBRARY: Alpha\nSPECS: 24 bit\nCATEGORY: Pads\nSUBCATEGORY: Warm\nMOOD: Soft, Slow\n"
         "OSC TYPE: 2\nKEYWORDS: warm pad"},
        // Both spellings of the author name are one attribute, on the AUTHOR line only.
        {"Alpha", "Glass Keys", "Glass Keys", "", "\n \nAUTHOR: Bo, Cy\nLIBRARY: Alpha\nCATEGORY: Keys\nGENRE: Pop\n"},
        // Not in the index, but named with its library and folder: shown as passed.
        {"Gamma", "Ghost", "Ghost", "", "\n \n"},
    };
    // The same pane is used for all cases, so each item must replace the text of the one before
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryItemRef item;
        itemNamed(c.library, c.name, item);
        pane->composeInfoText(&item, libraries.index.get());
        EXPECT_STREQ(pane->title()->text(), c.title);
        EXPECT_STREQ(pane->descriptionText().text(), c.description);
        EXPECT_STREQ(pane->tagLinesText().text(), c.lines);
        // The list holds the lines (one per text line at least), none selected.
        EXPECT_GE(pane->infoList()->lineCount(), 2);
        EXPECT_EQ(pane->infoList()->getSelectedIndex(), -1);
    }
}

TEST_F(InfoPaneFixture, AnItemTheIndexLacksWithoutItsFolderOrNoIndexShowsTheEmptyTitle)
{
    // Unlike the Ghost case of the previous test, the path is left unset. Without it the item
    // cannot be shown as passed and the pane falls back to its empty title.
    LibraryItemRef item;
    item.setName("Ghost");
    item.library.assign("Gamma");
    pane->composeInfoText(&item, libraries.index.get());
    EXPECT_STREQ(pane->title()->text(), "(empty)");
    EXPECT_EQ(pane->infoList()->lineCount(), 0);
    EXPECT_TRUE(pane->tagLinesText().isEmpty());

    // Now the item is complete and known, but there is no index to read it from, which leads to
    // the same empty title.
    itemNamed("Alpha", "Warm Pad", item);
    pane->composeInfoText(&item, nullptr);
    EXPECT_STREQ(pane->title()->text(), "(empty)");
    EXPECT_EQ(pane->index(), nullptr);
}

TEST_F(InfoPaneFixture, WithoutAWebAddressTheWebButtonIsOffIgnoresClicksAndTheNoticeSaysSo)
{
    // Installed before the first click, so no address can reach the real system opener.
    OpenerRecorder opener;
    LibraryItemRef item;
    itemNamed("Beta", "Bare", item);
    pane->composeInfoText(&item, libraries.index.get());
    ToggleButton* web = pane->webButton();
    ASSERT_NE(web, nullptr);
    EXPECT_FALSE(pane->hasUrl());
    EXPECT_EQ(web->getValue(), 0.0f);
    driver.idle();
    const kit::Point at = centreOf(web);
    // The click lands on a button that is off. It must neither turn on nor open anything, and it
    // shows no notice either.
    driver.click(at.x, at.y);
    EXPECT_EQ(web->getValue(), 0.0f);
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_TRUE(notices().empty());
    // Calling the method directly bypasses the button's state. Here the missing address is
    // answered with a notice.
    pane->openWebSite("url");
    EXPECT_EQ(notices(), std::vector<std::string>({"No web site available"}));
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(InfoPaneFixture, OnlyHttpAddressesReachTheOpener)
{
    OpenerRecorder opener;
    LibraryItemRef item;
    itemNamed("Alpha", "Warm Pad", item);
    pane->composeInfoText(&item, libraries.index.get());
    // The address comes from the item's url attribute, and the button's value of 1 follows from
    // having one.
    EXPECT_TRUE(pane->hasUrl());
    EXPECT_EQ(pane->webButton()->getValue(), 1.0f);
    driver.idle();
    const kit::Point at = centreOf(pane->webButton());
    driver.click(at.x, at.y);
    EXPECT_EQ(opener.opened, std::vector<std::string>({"http://example.org/warm"}));
    EXPECT_EQ(pane->webButton()->getValue(), 1.0f) << "the click leaves the button on";

    // A file address from an item's attributes is outside input: never opened.
    opener.opened.clear();
    itemNamed("Beta", "Dark Pad", item);
    pane->composeInfoText(&item, libraries.index.get());
    // hasUrl is true for a file address as well: it tells that there is an address, not that it
    // may be opened. The kind of address is decided in openWebSite, which shows the same notice as
    // for none.
    EXPECT_TRUE(pane->hasUrl());
    pane->openWebSite("url");
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_EQ(notices(), std::vector<std::string>({"No web site available"}));

    const struct {
        const char* address;
        bool web;
    } addresses[] = {{"http://a.b", true},   {"HTTPS://a.b/c", true}, {"www.a.b", true},   {"file:///etc", false},
                     {"ftp://a.b", false},   {"javascript://x", false}, {"", false},       {"-x://y", false}};
    for (const auto& a : addresses)
        EXPECT_EQ(InfoPane::isWebAddress(a.address), a.web) << a.address;
}

TEST_F(InfoPaneFixture, TheDocumentationButtonOpensTheLegalIndexOfTheDataFolder)
{
    OpenerRecorder opener;
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    const std::string folder = std::string(data.text()) + "/Documentation/Soundsource Legal Info";
    // The folder and its index.html have to exist before the item is shown, since the button is
    // expected to be on right after composeInfoText.
    brastel::test::makeFolders(folder);
    ASSERT_EQ(brastel::test::runCommand("echo '<html></html>' > '" + folder + "/index.html'"), 0);
    LibraryItemRef item;
    // "Bare" has no address of its own, which shows that this button does not depend on the item's
    // attributes.
    itemNamed("Beta", "Bare", item);
    pane->composeInfoText(&item, libraries.index.get());
    ToggleButton* documentation = pane->documentationButton();
    ASSERT_NE(documentation, nullptr);
    EXPECT_EQ(documentation->getValue(), 1.0f);
    driver.idle();
    const kit::Point at = centreOf(documentation);
    driver.click(at.x, at.y);
    // Built as a file address with each blank written as %20, so "Legal Info" becomes
    // "Legal%20Info".
    std::string expected = "file://" + folder + "/index.html";
    // Searching from the start each time still ends, because the replacement holds no blank and
    // each pass removes one.
    for (std::size_t at = expected.find(' '); at != std::string::npos; at = expected.find(' '))
        expected.replace(at, 1, "%20");
    EXPECT_EQ(opener.opened, std::vector<std::string>({expected}));
    EXPECT_EQ(documentation->getValue(), 1.0f);
}

// This test writes no picture beside the item, so there is neither an image nor a credit to show.
TEST_F(InfoPaneFixture, WithoutAPictureCreditTheCreditButtonHidesAndTheLabelIsEmpty)
{
    LibraryItemRef item;
    itemNamed("Alpha", "Warm Pad", item);
    pane->composeInfoText(&item, libraries.index.get());
    EXPECT_FALSE(pane->creditButton()->isVisible());
    EXPECT_STREQ(pane->creditLabel()->text(), "");
    EXPECT_FALSE(pane->picture()->isPictureAvailable());
}

// The pane drawn on the frame's surface: the picture at its place, and the credit
// button only beside a picture with a credit. The pictures are ImageMagick's, the
// credit exiv2's. A picture chosen and left before its decode ends never shows.
TEST_F(InfoPaneFixture, TheRenderedPaneShowsThePictureAndTheCreditButtonOnlyWithACredit)
{
    // A picture belongs to an item by lying in the same folder under the item's name, with the
    // ending .jpg.
    const std::string warm = libraries.folderOf("Alpha") + "/Items/Warm Pad.jpg";
    const std::string glass = libraries.folderOf("Alpha") + "/Items/Glass Keys.jpg";
    for (const auto& [path, colour] : {std::pair<std::string, const char*>{warm, "red"}, {glass, "blue"}})
        ASSERT_EQ(brastel::test::runCommand("/usr/bin/convert -size 300x300 xc:" + std::string(colour) +
                                            " -type TrueColor -quality 95 '" + path + "' 2>/dev/null"),
                  0);
    // Only the red picture gets a credit: the Byline supplies the name for the label and the
    // Caption the link that the button opens.
    ASSERT_EQ(brastel::test::runCommand("exiv2 -M'set Iptc.Application2.Byline String Ann Example' "
                                        "-M'set Iptc.Application2.Caption String http://example.org/ann' '" +
                                        warm + "' 2>&1"),
              0);
    OpenerRecorder opener;
    // Fixed places in the frame, one inside the picture and one on the credit button. They depend
    // on the pane standing at (0, 0).
    const kit::Point middle(191, 204);
    const kit::Point credit(60, 373);
    driver.idle();
    // Both places are sampled before an item is chosen, as the reference for "no picture" and "no
    // button" in the comparisons below.
    const kit::Color emptyPicture = driver.pixelAt(int(middle.x), int(middle.y));
    const kit::Color noButton = driver.pixelAt(int(credit.x), int(credit.y));
    // Decoding ends outside the test's own steps, so this keeps the frame idling with short sleeps
    // until the picture is decoded and no job is pending. The last idle lets the result be drawn.
    // It returns false if the wait ran out without a picture.
    const auto decoded = [&] {
        brastel::test::eventually([&] { return pane->picture()->isDecoded() && pane->picture()->pendingJobs() == 0; },
                                  [&] {
                                      driver.idle();
                                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                  });
        driver.idle();
        return pane->picture()->isDecoded();
    };

    // Warm Pad chosen and left at once for Glass Keys: only Glass Keys shows.
    LibraryItemRef item;
    // Nothing idles between the two choices, so the first picture's job can still be under way
    // when the second is asked for. Its late result must be dropped.
    itemNamed("Alpha", "Warm Pad", item);
    pane->composeInfoText(&item, libraries.index.get());
    itemNamed("Alpha", "Glass Keys", item);
    pane->composeInfoText(&item, libraries.index.get());
    ASSERT_TRUE(decoded());
    kit::Color c = driver.pixelAt(int(middle.x), int(middle.y));
    EXPECT_NE(c, emptyPicture);
    // JPEG does not keep colours exactly, so the test asks for a strong blue and hardly any red
    // instead of the pure values.
    EXPECT_GT(c.blue, 230);
    EXPECT_LT(c.red, 30);
    EXPECT_FALSE(pane->creditButton()->isVisible());
    EXPECT_STREQ(pane->creditLabel()->text(), "");
    EXPECT_EQ(driver.pixelAt(int(credit.x), int(credit.y)), noButton);

    // The same item chosen again, this time long enough to be decoded. This also shows that having
    // been left earlier does not keep it from appearing.
    itemNamed("Alpha", "Warm Pad", item);
    pane->composeInfoText(&item, libraries.index.get());
    ASSERT_TRUE(decoded());
    c = driver.pixelAt(int(middle.x), int(middle.y));
    EXPECT_GT(c.red, 230);
    EXPECT_LT(c.blue, 30);
    EXPECT_TRUE(pane->creditButton()->isVisible());
    EXPECT_STREQ(pane->creditLabel()->text(), "Image courtesy of Ann Example");
    EXPECT_NE(driver.pixelAt(int(credit.x), int(credit.y)), noButton);
    // The credit button opens the picture's credit link.
    driver.click(int(credit.x), int(credit.y));
    EXPECT_EQ(opener.opened, std::vector<std::string>({"http://example.org/ann"}));
    // The button keeps its value of 1 after the click, so it can be clicked again.
    EXPECT_EQ(pane->creditButton()->getValue(), 1.0f);
}

TEST_F(InfoPaneFixture, TheCloseLabelClosesThePane)
{
    EXPECT_TRUE(pane->isContentShown());
    // The close label reports to the pane as a control, so passing it to valueChanged stands in
    // for a click.
    pane->valueChanged(nullptr, pane->closeLabel());
    EXPECT_FALSE(pane->isContentShown());
}

// ---- the tags line and the size text

TEST(TagsText, CategoriesAndUserTagsEachEndInACommaAndKeywordsComeLast)
{
    const struct {
        const char* tags;
        const char* text;
    } cases[] = {
        {"Category=Pads;SubCategory=Warm;Mood=Soft;mood=Slow;Keywords=lush", "TAGS: Pads, Warm, Soft, Slow, lush"},
        // Ending in a user tag without keywords: the last comma becomes a blank.
        {"Category=Pads;Mood=Soft", "TAGS: Pads, Soft  "},
        {"Mood=Soft", "TAGS: Soft  "},
        // Authors, sound sources and internal names are no tags; "Osc Type" is one.
        {"Author=Ann;Patch Author=Bo;SoundSources=X;Rtng=3;size=100;Osc Type=2", "TAGS: 2  "},
        // No tag: the prefix goes again.
        {"Author=Ann;Rtng=3", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // A new item for each case, so no attributes carry over from the one before.
        LibraryItemRef item;
        item.attributes.fromString(c.tags, true);
        // Text already in the string must survive. In the cases without tags only "TAGS: " is
        // taken away again, and "before " has to remain.
        SimpleString out("before ");
        LibraryItemRef::appendTagsText(&item, out);
        EXPECT_EQ(std::string(out.text()), std::string("before ") + c.text) << c.tags;
    }
}

// After the last tag the text reads "TAGS: Pads, Soft, ". The comma turns into a blank and, with
// the blank already behind it, two blanks end the text.
TEST(TagsText, EndsWithTwoBlanksAfterAUserTag)
{
    LibraryItemRef item;
    item.attributes.fromString("Category=Pads;Mood=Soft", true);
    SimpleString out;
    LibraryItemRef::appendTagsText(&item, out);
    const std::string text = out.text();
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "  ");
}

// 5242880 / 1048576 is 5 and is shown with one decimal, while 12582912 gives 12 without one. 1023
// bytes are just under one kilobyte and round up to "1kb". 11534336000 bytes are 11000 megabytes,
// written with a thousands comma. Zero, negative and unreadable sizes give no text.
TEST(SizeText, BytesBecomeKilobytesOrMegabytes)
{
    const struct {
        const char* size;
        const char* text;
    } cases[] = {{"1048576", "1.0mb"}, {"1023", "1kb"},  {"12582912", "12mb"}, {"0", ""},
                 {"-5", ""},           {"", ""},         {"5242880", "5.0mb"}, {"11534336000", "11,000mb"}, {"nan", ""}};
    for (const auto& c : cases) {
        AttributeList list;
        // The empty case sets no attribute at all, so it checks a list without a size rather than
        // one with an empty value.
        if (*c.size)
            list.setAttribute("size", c.size, false);
        SimpleString out;
        BrowserPane::sizeText(list, out);
        EXPECT_STREQ(out.text(), c.text) << c.size;
    }
    // A size beyond any count is shown at the largest one, not converted blindly.
    AttributeList huge;
    // "inf" is read as a number, but no whole number can hold it, so it has to be limited before
    // the conversion.
    huge.setAttribute("size", "inf", false);
    SimpleString out;
    BrowserPane::sizeText(huge, out);
    EXPECT_TRUE(out.endsWith("615mb")) << out.text();
}

// ---- the browser's item display

class ItemDisplayFixture : public InfoPaneFixture {
protected:
    // Builds the browser completely before the frame gets it, then idles once. The settings carry
    // a plain pointer to the fixture's index, which outlives the frame.
    TestBrowser* open()
    {
        BrowserSettings settings;
        settings.index = libraries.index.get();
        // The base from which the tags of the auto-play controls are counted, checked in the last
        // test.
        settings.tagBase = 397;
        settings.libraryTitle = "Fixture Library";
        settings.libraryLevelMode = true;
        settings.hasInfoPane = true;
        browser = new TestBrowser(nullptr, settings);
        browser->build();
        frame->addView(static_cast<GOPane*>(browser));
        driver.idle();
        return browser;
    }

    // Finds a row by its text, so the tests do not depend on how the list is sorted. Returns -1 if
    // there is none, which callers must check before selecting.
    int rowOf(const char* name)
    {
        SimpleString text;
        for (int i = 0; i < browser->itemList()->lineCount(); ++i)
            if (browser->itemList()->getLineText(i, text) && text.compare(name) == 0)
                return i;
        return -1;
    }

    // Returns the texts of the selected lines of one column, so a test can tell a single "All"
    // from several chosen values.
    std::vector<std::string> selected(int level)
    {
        StringList texts;
        browser->levelList(level)->getSelection(texts);
        std::vector<std::string> out;
        for (int i = 0; i < texts.count(); ++i)
            out.push_back(texts.textAt(i));
        return out;
    }

    TestBrowser* browser = nullptr;
};

TEST_F(ItemDisplayFixture, SelectingARowShowsItsNameLibraryLineDescriptionAndInformation)
{
    open();
    const int row = rowOf("Warm Pad");
    ASSERT_GE(row, 0);
    browser->selectRow(row);
    EXPECT_STREQ(browser->selectedNameLabel()->text(), "Warm Pad");
    EXPECT_STREQ(browser->titleLabel()->text(), "Alpha Patch");
    // Exactly one load, for the chosen row: selecting must not trigger a second one while the
    // displays are filled.
    EXPECT_EQ(browser->loads, std::vector<std::int32_t>({row}));
    SimpleString description;
    browser->descriptionPanel()->descriptionList()->getList()->getAllText(description);
    // Only looks for the sentence within the list's text, so line breaks or other text around it
    // do not matter.
    EXPECT_NE(std::string(description.text()).find("A soft pad."), std::string::npos);
    ASSERT_NE(browser->infoPane(), nullptr);
    EXPECT_STREQ(browser->infoPane()->title()->text(), "Warm Pad");
    // The line break in the searched text makes sure that the author line ends after the name.
    EXPECT_NE(std::string(browser->infoPane()->tagLinesText().text()).find("AUTHOR: Ann\n"), std::string::npos);
}

TEST_F(ItemDisplayFixture, TheCategoryFilterFallsBackToAllOnlyWhenTheItemIsOutsideIt)
{
    open();
    // Column 1 is used as the category column below, so this is settled first.
    ASSERT_EQ(browser->headerAttribute(1).compare("Category"), 0);
    ListPane* categories = browser->levelList(1);
    // One selected category that the item lacks: back to "All".
    ASSERT_TRUE(categories->selectText("Keys"));
    // The columns after the category are filtered again, as they would be after a choice in the
    // list.
    browser->refreshLevelsFrom(2);
    LibraryItemRef item;
    itemNamed("Alpha", "Warm Pad", item);
    // Warm Pad is in "Pads", so it would be hidden by the filter "Keys". Showing it moves the
    // column back to "All".
    browser->itemText(&item, false);
    EXPECT_EQ(selected(1), std::vector<std::string>({"All"}));

    // Two selected categories, the item's among them: the selection stays.
    const int keys = categories->getList()->findLine("Keys", false);
    const int pads = categories->getList()->findLine("Pads", false);
    ASSERT_GE(keys, 0);
    ASSERT_GE(pads, 0);
    // The first call selects "Keys" and the second adds "Pads" to it. The assertion on two
    // selected lines confirms that before the item is shown.
    categories->select(keys, 1);
    categories->getList()->select(pads, 0);
    browser->refreshLevelsFrom(2);
    ASSERT_EQ(selected(1).size(), 2u);
    browser->itemText(&item, false);
    EXPECT_EQ(selected(1).size(), 2u);
}

TEST_F(ItemDisplayFixture, AnEmptyListAndNoItemChangeNothing)
{
    open();
    browser->itemList()->clear();
    // Marker texts that the browser would not write itself; if they are still there, the labels
    // were not touched.
    browser->selectedNameLabel()->setText("kept");
    browser->titleLabel()->setText("kept too");
    browser->itemText(nullptr, true);
    EXPECT_STREQ(browser->selectedNameLabel()->text(), "kept");
    EXPECT_STREQ(browser->titleLabel()->text(), "kept too");
    // No row was selected since opening, so there is no current item to keep either.
    EXPECT_TRUE(browser->currentItem().name.isEmpty());
}

TEST_F(ItemDisplayFixture, AFixedLevelOffersAllThenTheValuesUnderItsLabel)
{
    open();
    StringList values;
    values.addCString("Release");
    values.addCString("Legato");
    // Offset 0 addresses column 5, the one checked below. "All" is put in front by the browser and
    // is not among the values passed.
    browser->fillFixedLevel(0, "Cluster", &values, ColumnBrowserPane::kAnd);
    ListPane* column = browser->levelList(5);
    ASSERT_NE(column, nullptr);
    std::vector<std::string> lines;
    SimpleString text;
    for (int i = 0; i < column->lineCount(); ++i) {
        column->getLineText(i, text);
        lines.push_back(text.text());
    }
    EXPECT_EQ(lines, std::vector<std::string>({"All", "Release", "Legato"}));
    EXPECT_EQ(browser->headerAttribute(5).compare("Cluster"), 0);
    EXPECT_EQ(browser->listMatchMode(5), ColumnBrowserPane::kAnd);
    EXPECT_EQ(browser->levelState(5), 1);
    // A positive offset does nothing.
    browser->fillFixedLevel(1, "Other", &values, 0);
    EXPECT_EQ(browser->headerAttribute(5).compare("Cluster"), 0);
}

TEST_F(ItemDisplayFixture, ResetLevelRefiltersOnlyWhenTheColumnWasElsewhere)
{
    open();
    ListPane* categories = browser->levelList(1);
    // Drops what opening the browser has recorded, so the counts below belong to resetLevel alone.
    browser->refreshes.clear();
    // The column already stands on "All", so there is nothing to filter again.
    browser->resetLevel(1);
    EXPECT_TRUE(browser->refreshes.empty());
    ASSERT_TRUE(categories->selectText("Keys"));
    browser->resetLevel(1);
    // One refresh and no more, even though the selection changes on the way back to "All".
    EXPECT_EQ(browser->refreshes.size(), 1u);
    EXPECT_EQ(selected(1), std::vector<std::string>({"All"}));
}

TEST_F(ItemDisplayFixture, TheAutoPlayPanelOffersOneHundredTwentyNotesAndNineLengths)
{
    open();
    AutoPlayPanel* panel = browser->autoPlayPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->noteMenu()->getNbEntries(), 120);
    // Tags are offsets from the base 397: the note menu is 405 and the length menu 406.
    EXPECT_EQ(panel->noteMenu()->getTag(), 397 + 8);
    EXPECT_EQ(panel->lengthMenu()->getNbEntries(), 9);
    EXPECT_EQ(panel->lengthMenu()->getTag(), 397 + 9);
    SimpleString entry;
    // Positions start at 0 and lengths at one second, so position 8 reads "9 sec".
    panel->lengthMenu()->getEntryText(8, entry, false);
    EXPECT_STREQ(entry.text(), "9 sec");
    EXPECT_EQ(panel->autoPlayToggle()->getTag(), 397);
    // The toggles follow the base at 1, 2, 4 and 5. Tag 400 is not among them, so a toggle's tag
    // cannot be computed as 398 + i.
    const std::int32_t tags[4] = {398, 399, 401, 402};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(panel->toggle(i)->getTag(), tags[i]);

    // Selecting the index alone is not taken as a report, so the browser is told by calling
    // valueChanged. Position 4 means five seconds.
    panel->lengthMenu()->selectIndex(4, false);
    browser->valueChanged(nullptr, panel->lengthMenu());
    // This setting is global and keeps its value after the test ends.
    EXPECT_EQ(BrowserGlobals::auditionLength.load(), 5);
    panel->showContent(true, nullptr);
    panel->valueChanged(nullptr, panel->closeLabel());
    EXPECT_FALSE(panel->isContentShown());

    // With a base of -5 plain addition would give the note menu tag 3, which looks like a real
    // one. A negative base must turn the tags into -1 instead.
    auto* untagged = new AutoPlayPanel(0, 0, nullptr, -5);
    EXPECT_EQ(untagged->noteMenu()->getTag(), -1);
    EXPECT_EQ(untagged->autoPlayToggle()->getTag(), -1);
    EXPECT_EQ(untagged->toggle(3)->getTag(), -1);
    // This panel was never added to a frame, so the test has to release it itself.
    untagged->forget();
}

} // namespace infopanetest
