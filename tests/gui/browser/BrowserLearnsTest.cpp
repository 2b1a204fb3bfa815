// The browser's per-item changes: ratings stored as "Rtng" (none for 0, a notice for
// a file no one can write), the tags saved from the tag editor (nothing stored when
// the item's file refused them), and MIDI learns of items: the learn menu's
// "Unlearn" text, the status bytes of its entries, which learn targets a browser
// shows and the learned texts beside the rows, gone in the ratings order.
#include "BrowserTestSupport.h"
#include "KitTestSupport.h"

#include "AttributeList.h"
#include "BitmapCache.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "LibraryItemRef.h"
#include "ListPane.h"
#include "MidiLearn.h"
#include "ModalResponder.h"
#include "PopupMenu.h"
#include "SteppersAndContextMenus.h"
#include "SoundDesignerMode.h"
#include "StringList.h"
#include "TagEditPane.h"
#include "TextList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace browserlearnstest {

using browsertest::FixtureLibraries;
using browsertest::RecordingBrowserOwner;
using browsertest::TestBrowser;

// Returns a learn owned by the caller. A null itemName leaves the learn's item unset, which is how
// the capture learn below is built: its names come in through captured, one point each at values
// 10, 20 and so on, so {"Dark Pad", "Glass Keys"} gives points at 10 and 20.
std::unique_ptr<MidiLearn> makeLearn(std::int32_t target, std::int32_t kind, std::int32_t number,
                                     std::int32_t channel, const char* itemName,
                                     const std::vector<const char*>& captured = {})
{
    auto learn = std::make_unique<MidiLearn>();
    learn->target = target;
    learn->kind = kind;
    learn->number = number;
    learn->channel = channel;
    if (itemName) {
        LibraryItemRef item;
        item.setName(itemName);
        item.library.assign("Alpha");
        learn->item = copyLibraryItem(&item);
    }
    int value = 10;
    for (const char* name : captured) {
        LibraryItemRef item;
        item.setName(name);
        learn->addCapturePoint(value, -1.0f, nullptr, -1, 0, &item);
        value += 10;
    }
    return learn;
}

// The window's learn services as a browser meets them.
class LearnOwner : public RecordingBrowserOwner {
public:
    struct Request {
        std::string name;
        std::int32_t status;
        std::int32_t part;
        std::int32_t slot;
    };
    void browserPartAndSlot(BrowserPane*, std::int32_t* p, std::int32_t* s) override
    {
        *p = part;
        *s = slot;
    }
    void copyItemLoadLearns(std::vector<std::unique_ptr<MidiLearn>>& out) override
    {
        for (const auto& learn : learns) {
            out.push_back(std::make_unique<MidiLearn>());
            out.back()->assign(*learn);
        }
    }
    // Matches by name alone; the library is not compared. A learn without an item, such as a
    // capture learn, is passed over by the null test before its name is read. The result is the
    // size of out, which equals the number of matches when out came in empty.
    std::int32_t copyLearnsOfItem(BrowserPane*, const LibraryItemRef& item,
                                  std::vector<std::unique_ptr<MidiLearn>>& out) override
    {
        for (const auto& learn : learns)
            if (learn->item && learn->item->name.compare(item.name.text()) == 0) {
                out.push_back(std::make_unique<MidiLearn>());
                out.back()->assign(*learn);
            }
        return std::int32_t(out.size());
    }
    void requestItemLearn(const LibraryItemRef& item, std::int32_t status, BrowserPane*, std::int32_t p,
                          std::int32_t s) override
    {
        requests.push_back({item.name.text(), status, p, s});
    }
    std::int32_t part = 0;
    std::int32_t slot = -1;
    std::vector<std::unique_ptr<MidiLearn>> learns;
    std::vector<Request> requests;
};

// A browser whose item files refuse the tags.
class RefusingBrowser : public TestBrowser {
public:
    using TestBrowser::TestBrowser;
    // Answers 0, the refusal, without calling the base, so nothing reaches the item's file. The
    // counter lets a test tell a refused write from one that was never tried.
    std::int32_t writeItemTags(LibraryItemRef*, const char*) override
    {
        ++writes;
        return 0;
    }
    int writes = 0;
};

class BrowserItemChanges : public ::testing::Test {
protected:
    BrowserItemChanges() : frame(new kit::Frame(kit::Rect(0, 0, 1200, 720), nullptr, nullptr)), driver(frame)
    {
        kit::connectPlatformPanels();
        kit::setModalResponder(&responder);
    }
    ~BrowserItemChanges() override
    {
        // The responder is a member and dies after this body, so the kit must let go of its
        // address here. The frame is released in the body too, while the index its browsers point
        // to still exists.
        kit::setModalResponder(nullptr);
        frame->forget();
    }
    // Builds a browser of the wanted class over the fixture's index and puts it in the frame. The
    // fixture keeps the latest one as a TestBrowser, so a test that needs more of its class casts
    // back. Tests that open several remove one with removeView before opening the next.
    template <class Browser = TestBrowser>
    Browser* open(BrowserOwner* owner = nullptr, const char* kind = "Patch")
    {
        BrowserSettings settings;
        settings.owner = owner;
        settings.index = libraries.index.get();
        settings.libraryTitle = "Fixture Library";
        settings.kindText = kind;
        auto* made = new Browser(nullptr, settings);
        made->build();
        frame->addView(static_cast<GOPane*>(made));
        driver.idle();
        browser = made;
        return made;
    }
    int row(const char* name) { return browser->itemList()->getList()->indexOf(name); }
    // The middle of the row's name, in frame coordinates.
    kit::Point rowPoint(int line)
    {
        TextList* list = browser->itemList()->getList();
        const kit::Rect r = list->getViewSize();
        const double y = r.top + 2 + (line - list->getTopLine() + 0.5) * list->getLineHeight();
        return list->localToFrame(kit::Point(r.left + 30, y));
    }
    LibraryItemRef* lookup(const char* library, const char* name)
    {
        return browsertest::lookupItem(*libraries.index, item, library, name);
    }
    std::vector<std::string> panels() const { return browsertest::panelTexts(responder); }
    std::string unlearnText() const
    {
        // Entries count from 0: Unlearn is the fourth, after the three plain learn entries.
        return browser->learnMenu()->getEntry(3)->getTitle();
    }

    kittest::KitScope scope;
    FixtureLibraries libraries;
    kit::Frame* frame;
    kit::FrameDriver driver;
    kit::ScriptedResponder responder;
    TestBrowser* browser = nullptr;
    LibraryItemRef item;
};

TEST_F(BrowserItemChanges, RatingZeroRemovesTheRatingInsteadOfStoringZero)
{
    open();
    const int warm = row("Warm Pad");
    ASSERT_GE(warm, 0);
    browser->rateRow(warm, 3);
    StringList values;
    lookup("Alpha", "Warm Pad")->attributes.collectValuesOf("Rtng", &values);
    ASSERT_EQ(values.count(), 1);
    EXPECT_STREQ(values.textAt(0), "3");
    browser->rateRow(warm, 4);
    // The list is emptied before it is filled again, so the count of 1 shows that 4 replaced the
    // stored 3 and did not join it.
    lookup("Alpha", "Warm Pad")->attributes.collectValuesOf("Rtng", &(values = StringList()));
    ASSERT_EQ(values.count(), 1);
    EXPECT_STREQ(values.textAt(0), "4");
    EXPECT_TRUE(lookup("Alpha", "Warm Pad")->attributes.contains("Mood", "Soft"));

    browser->rateRow(warm, 0);
    EXPECT_FALSE(lookup("Alpha", "Warm Pad")->attributes.contains("Rtng"));
    // The index file on disk holds no "Rtng" either, not even "0".
    std::string text;
    // Reads the index file itself, because the lookups above ask the Index object and could not
    // show what was written to disk. The command must return 0, or an empty text would pass the
    // search below.
    ASSERT_EQ(brastel::test::runCommand("cat '" + std::string(libraries.index->libraryAt(0)->indexPath.text()) + "'",
                                        &text),
              0);
    EXPECT_EQ(text.find("Rtng"), std::string::npos);
    // Rows outside the list change nothing.
    browser->rateRow(-1, 2);
    browser->rateRow(browser->itemList()->lineCount(), 2);
    EXPECT_TRUE(panels().empty());
}

TEST_F(BrowserItemChanges, ARatingOfAFileNoOneCanWriteShowsTheNoticeAndChangesNothing)
{
    open();
    const int deep = row("Deep Bass");
    // This first rating succeeds and stores 2, which gives the refused one below a value that has
    // to survive.
    browser->rateRow(deep, 2);
    // The item's folder turned into a plain file: not even a privileged user can
    // write the item's file now.
    const std::string items = libraries.folderOf("Alpha") + "/Items";
    ASSERT_EQ(brastel::test::runCommand("mv '" + items + "' '" + items + ".gone' && touch '" + items + "'"), 0);
    browser->rateRow(deep, 5);
    const std::vector<std::string> expected = {"Notice: Cannot rate this object because it is write-protected"};
    EXPECT_EQ(panels(), expected);
    StringList values;
    lookup("Alpha", "Deep Bass")->attributes.collectValuesOf("Rtng", &values);
    ASSERT_EQ(values.count(), 1);
    EXPECT_STREQ(values.textAt(0), "2");
}

TEST_F(BrowserItemChanges, SavedTagsStopWhenTheItemsFileRefusedThemAndGoToTheIndexOtherwise)
{
    // The refusing browser goes first. The check for "Misty" then runs in both rounds, and in the
    // second it shows that a later successful save does not bring the refused value back.
    for (bool refusing : {true, false}) {
        if (refusing)
            open<RefusingBrowser>();
        else
            open();
        // Nothing edited: nothing to save.
        EXPECT_EQ(browser->saveTags(), 1);
        browser->itemList()->select(row("Glass Keys"), 1);
        browser->editSelectedItemTags();
        TagEditPane* tags = browser->tagEditor();
        ASSERT_TRUE(tags->isOpen());
        tags->selectType("Mood", true);
        tags->addValue(refusing ? "Misty" : "Sunny");
        ASSERT_TRUE(tags->tagsModified());
        // A refusal must end the save with 0 and leave the index as it was; an accepted write goes
        // on to the index and gives 1. The lookups below check both outcomes.
        EXPECT_EQ(browser->saveTags(), refusing ? 0 : 1);
        LibraryItemRef* stored = lookup("Alpha", "Glass Keys");
        EXPECT_FALSE(stored->attributes.contains("Mood", "Misty"));
        EXPECT_EQ(stored->attributes.contains("Mood", "Sunny"), !refusing);
        EXPECT_TRUE(stored->attributes.contains("Type", "Keys"));
        // One write in all: saveTags was also called before anything was edited, and that call
        // must not have reached the item's file.
        if (refusing)
            EXPECT_EQ(static_cast<RefusingBrowser*>(browser)->writes, 1);
        tags->show(false, nullptr);
        frame->removeView(static_cast<GOPane*>(browser), true);
    }
    EXPECT_TRUE(panels().empty());
}

TEST_F(BrowserItemChanges, UnlearnNamesEachLearnWithItsChannelAndKeepsTheLaterOnes)
{
    LearnOwner owner;
    open(&owner);
    const kit::Point at = rowPoint(row("Warm Pad"));
    struct Case {
        std::vector<std::pair<std::int32_t, std::int32_t>> learns;  // kind, channel
        const char* text;
        bool enabled;
    };
    // Number 20 is used for each of the item's learns, and channels are stored from 0 but shown
    // from 1, so channel 1 reads "Ch 2" and 15 reads "Ch 16". The first learn is the one to be
    // unlearned; the later ones follow in the brackets, in order.
    const Case cases[] = {
        {{}, "Unlearn (Not learned)", false},
        {{{kLearnKindController, 1}}, "Unlearn CC 20 : Ch 2", true},
        {{{kLearnKindController, 1}, {kLearnKindProgram, 0}}, "Unlearn CC 20 : Ch 2 (Keep Program Change 20 : Ch 1)",
         true},
        {{{kLearnKindController, 1}, {kLearnKindProgram, 0}, {kLearnKindController, 15}},
         "Unlearn CC 20 : Ch 2 (Keep Program Change 20 : Ch 1, CC 20 : Ch 16)", true},
    };
    for (const Case& c : cases) {
        owner.learns.clear();
        for (const auto& learn : c.learns)
            owner.learns.push_back(makeLearn(kLearnPatchTargetBase, learn.first, 20, learn.second, "Warm Pad"));
        // A learn of another item is not this item's.
        owner.learns.push_back(makeLearn(kLearnPatchTargetBase, kLearnKindNote, 60, 0, "Dark Pad"));
        // The menu is built for the row under the point, so the added "Dark Pad" learn must not
        // show up: with no learn of "Warm Pad" the entry reads "Not learned" although the owner
        // holds one.
        browser->buildLearnMenu(at);
        EXPECT_EQ(unlearnText(), c.text);
        EXPECT_EQ(browser->learnMenu()->getEntry(3)->isEnabled(), c.enabled) << c.text;
    }
}

TEST_F(BrowserItemChanges, ALearnEntrySendsItsStatusByteForTheRowUnderTheClick)
{
    for (const char* kind : {"Patch", "Soundsource B"}) {
        LearnOwner owner;
        // A part other than the default 0, so the requests prove that the owner was asked for it.
        // The slot stays at the owner's -1 in both rounds, yet "Soundsource B" expects 1, which
        // therefore has to come from the browser's kind.
        owner.part = 2;
        open(&owner, kind);
        ListPane* list = browser->itemList();
        const int dark = row("Dark Pad");
        ASSERT_GE(dark, 0);
        // Calls the handler directly, once per entry index, with the point of the row. No menu is
        // opened, so entry 4 is reached whatever the menu currently offers.
        for (std::int32_t entry = 0; entry < 5; ++entry)
            browser->controlContextMenu(nullptr, list->getList(), entry, rowPoint(dark));
        EXPECT_EQ(list->getSelectedIndex(), dark);
        ASSERT_EQ(owner.requests.size(), 5u);
        // In entry order: the fourth, Unlearn, sends 0 and the fifth, the capture learn, sends
        // 240.
        const std::int32_t statuses[] = {192, 176, 144, 0, 240};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(owner.requests[i].name, "Dark Pad");
            EXPECT_EQ(owner.requests[i].status, statuses[i]);
            EXPECT_EQ(owner.requests[i].part, 2);
            EXPECT_EQ(owner.requests[i].slot, std::string(kind) == "Patch" ? -1 : 1);
        }
        frame->removeView(static_cast<GOPane*>(browser), true);
    }
}

// The capture learn follows the sound-designer switch in a browser built before the
// switch moved, both ways: offered as the last own entry while on and sending its status
// byte when chosen, gone while off (a choice past the own entries then sends nothing).
TEST_F(BrowserItemChanges, TheCaptureLearnEntryComesAndGoesWithTheSoundDesignerSwitch)
{
    for (bool builtOn : {false, true}) {
        setSoundDesignerMode(builtOn);
        LearnOwner owner;
        open(&owner);
        ContextMenu* menu = browser->learnMenu();
        ASSERT_NE(menu, nullptr);
        ListPane* list = browser->itemList();
        const int dark = row("Dark Pad");
        ASSERT_GE(dark, 0);
        // The steps are no change, over, back, then on and off. Built off this runs off, on, off,
        // on, off; built on it runs on, off, on, on, off, so repeated and changed states both
        // occur and each round ends with the switch off.
        for (bool on : {builtOn, !builtOn, builtOn, true, false}) {
            setSoundDesignerMode(on);
            SCOPED_TRACE(std::string(builtOn ? "built on" : "built off") + ", now " + (on ? "on" : "off"));
            // The menu was fetched once, before the switch moved, and nothing here rebuilds it:
            // its entry count has to follow the switch by itself.
            ASSERT_EQ(menu->getNbEntries(), on ? 5 : 4);
            EXPECT_EQ(menu->ownCount, on ? 5 : 4);
            EXPECT_EQ(menu->getEntry(3)->getTitle(), "Unlearn");
            if (on)
                EXPECT_EQ(menu->getEntry(4)->getTitle(), "MIDI CC Capture-Learn");
            owner.requests.clear();
            // Sets by hand the view and the point that the choice is to apply to, so that
            // takeChoice can find the row without a click opening the menu.
            menu->targetView = list->getList();
            menu->clickPosition = rowPoint(dark);
            menu->takeChoice(4);
            if (on) {
                ASSERT_EQ(owner.requests.size(), 1u);
                EXPECT_EQ(owner.requests[0].name, "Dark Pad");
                EXPECT_EQ(owner.requests[0].status, 240);
            } else {
                EXPECT_TRUE(owner.requests.empty());
            }
        }
        frame->removeView(static_cast<GOPane*>(browser), true);
        browser = nullptr;
    }
    // The switch is global and outlives the test, so it is put back to off for the tests that
    // follow.
    setSoundDesignerMode(false);
}

TEST_F(BrowserItemChanges, LearnTargetsAndKindTextsFollowTheBrowsersPartAndSlot)
{
    struct TargetCase {
        std::int32_t target, part, slot;
        bool shown;
    };
    // The cases mark the edges of each range. Part and slot -1 show 888888887 and not its
    // neighbours; part 3 without a slot still shows 888888937 but not 888888938. Slot 1 shows
    // 888888939, also with 128 or 256 added, and refuses 888888938 and 888888940.
    const TargetCase targets[] = {
        {888888886, -1, -1, false}, {888888887, -1, -1, true},  {888888888, -1, -1, false},
        {888888888, 0, -1, true},   {888888937, 3, -1, true},   {888888938, 3, -1, false},
        {888888887, 0, -1, false},  {888888939, 0, 1, true},    {888888939 + 128, 5, 1, true},
        {888888939 + 256, 0, 1, true}, {888888938, 0, 1, false}, {888888940, 0, 1, false},
        {888888888, 0, 1, false},   {888888887, -1, 2, false},
    };
    for (const TargetCase& c : targets)
        EXPECT_EQ(BrowserPane::showsLearnTarget(c.target, c.part, c.slot), c.shown)
            << c.target << " " << c.part << " " << c.slot;
    struct KindCase {
        const char* text;
        std::int32_t kind, slot;
    };
    const KindCase kinds[] = {
        {"Multi", -1, -1}, {"Patch", 0, -1}, {"Soundsource A", 0, 0}, {"Soundsource B", 0, 1}, {"Groove", -1, -1},
    };
    for (const KindCase& c : kinds) {
        LearnOwner owner;
        open(&owner, c.text);
        // 7 is no expected answer, so a value that getKindAndSlot left unwritten fails the checks.
        std::int32_t kind = 7, slot = 7;
        browser->getKindAndSlot(&kind, &slot);
        EXPECT_EQ(kind, c.kind) << c.text;
        EXPECT_EQ(slot, c.slot) << c.text;
        frame->removeView(static_cast<GOPane*>(browser), true);
    }
}

TEST_F(BrowserItemChanges, LearnedRowsShowTheirLearnsExceptInTheRatingsOrder)
{
    LearnOwner owner;
    // The order matters: the checks below reach for learns[2], the capture learn, and expect the
    // rows in this order.
    owner.learns.push_back(makeLearn(kLearnPatchTargetBase, kLearnKindController, 20, 0, "Warm Pad"));
    owner.learns.push_back(makeLearn(kLearnPatchTargetBase + 1, kLearnKindNote, 60, 0, "Warm Pad"));
    owner.learns.push_back(
        makeLearn(kLearnPatchTargetBase, kLearnKindController, 21, 0, nullptr, {"Dark Pad", "Glass Keys"}));
    // The multi browser's and a layer's learns are not this browser's.
    owner.learns.push_back(makeLearn(kLearnMultiTarget, kLearnKindController, 22, 0, "Deep Bass"));
    owner.learns.push_back(makeLearn(kLearnVoiceTargetBase, kLearnKindController, 23, 0, "Soft Strings"));
    open(&owner);
    browser->learnsChanged(nullptr);
    TextList* list = browser->itemList()->getList();

    auto expectLearned = [&]() {
        ASSERT_NE(list->columnKeys(), nullptr);
        std::vector<std::pair<std::string, std::string>> shown;
        for (int i = 0; i < list->columnKeys()->count(); ++i)
            shown.push_back({list->columnKeys()->textAt(i), list->columnValues()->textAt(i)});
        SimpleString note("", SimpleString::zeroed);
        MidiLearn noteLearn;
        noteLearn.kind = kLearnKindNote;
        noteLearn.number = 60;
        // The expected texts come from describe, so the test does not depend on how note 60 is
        // written out.
        noteLearn.describe(note, 0, -1, nullptr);
        SimpleString captured("", SimpleString::zeroed);
        owner.learns[2]->describe(captured, 0, -1, "Dark Pad");
        SimpleString captured2("", SimpleString::zeroed);
        owner.learns[2]->describe(captured2, 0, -1, "Glass Keys");
        // Five learns make three rows: the two of "Warm Pad" share one, the capture learn fills
        // two, and the multi and layer learns add none.
        ASSERT_EQ(shown.size(), 3u);
        // Two learns of one name are joined; a capture learn names its points' items.
        EXPECT_EQ(shown[0].first, "Warm Pad");
        EXPECT_EQ(shown[0].second, std::string("CC 20, ") + note.text());
        EXPECT_EQ(shown[1], std::make_pair(std::string("Dark Pad"), std::string(captured.text())));
        EXPECT_EQ(shown[2], std::make_pair(std::string("Glass Keys"), std::string(captured2.text())));
        EXPECT_EQ(list->columnIcon(), BitmapCache::getBitmap(6386));
        EXPECT_STREQ(list->columnDefault().text(), "Right-click mouse to MIDI learn");
    };
    expectLearned();

    // The sort menu, clicked: "Ratings" hides the texts, "A-Z" brings them back.
    PopupMenu* sort = browser->sortMenu();
    const kit::Rect r = sort->frameRect();
    // The answer is queued before the click, because the click opens the menu and takes its choice
    // from the responder.
    responder.queueMenuEntry(1);
    driver.click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_EQ(browser->getSortMode(), 4);
    EXPECT_EQ(list->columnKeys(), nullptr);
    EXPECT_STREQ(list->columnDefault().text(), "");
    responder.queueMenuEntry(2);
    driver.click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_NE(browser->getSortMode(), 4);
    // No learnsChanged call comes between, so leaving the ratings order has to restore the column
    // by itself.
    expectLearned();
}

} // namespace browserlearnstest

namespace browserlearnstest {

// Factory libraries keep the user's ratings and projects in the index supplement:
// their own files stay as shipped, and no write-protect notice appears.
TEST(BrowserFactoryItems, RatingsAndProjectsOfFactoryItemsGoToTheSupplementWithoutANotice)
{
    kittest::KitScope scope;
    kit::ScriptedResponder responder;
    kit::connectPlatformPanels();
    kit::setModalResponder(&responder);
    FixtureLibraries shipped(browsertest::fixtureItems(), "Factory/Libraries");
    const std::string supplement = shipped.root + "/Supplement";
    // Makes a new index over the factory folder, with the supplement folder passed along. Calling
    // it a second time shows what was stored, since nothing is carried over from the first index
    // object.
    auto openIndex = [&]() {
        PointerArray list;
        const SimpleString second(supplement.c_str());
        addLibraryIndexesForFolder(list, SimpleString((shipped.root + "/Factory/Libraries").c_str()), nullptr, nullptr,
                                   "zmap", 0, 1, 1, 0, &second, nullptr, 0, 0, nullptr, nullptr);
        return std::make_unique<Index>(list, -1);
    };
    std::unique_ptr<Index> index = openIndex();
    ASSERT_TRUE(index->libraryAt(0)->isReadOnly());
    const std::string shippedIndex = index->libraryAt(0)->indexPath.text();
    std::string before;
    ASSERT_EQ(brastel::test::runCommand("cat '" + shippedIndex + "'", &before), 0);

    kit::Frame* frame = new kit::Frame(kit::Rect(0, 0, 1200, 720), nullptr, nullptr);
    BrowserSettings settings;
    settings.index = index.get();
    settings.libraryTitle = "Fixture Library";
    auto* browser = new TestBrowser(nullptr, settings);
    browser->build();
    frame->addView(static_cast<GOPane*>(browser));
    const int warm = browser->itemList()->getList()->indexOf("Warm Pad");
    ASSERT_GE(warm, 0);
    browser->rateRow(warm, 4);
    // toggleProjectOfSelectedItem takes its item from the selection, so the row is selected first;
    // one toggle adds the project.
    browser->itemList()->select(warm, 1);
    browser->toggleProjectOfSelectedItem("Gig");
    EXPECT_TRUE(browsertest::panelTexts(responder).empty());
    // The browser was given the plain pointer of index, so it has to go before index is replaced
    // below.
    frame->forget();

    // The shipped index is as it was; a fresh index over the same folders reads the
    // rating and the project from the supplement.
    std::string after;
    ASSERT_EQ(brastel::test::runCommand("cat '" + shippedIndex + "'", &after), 0);
    EXPECT_EQ(after, before);
    index = openIndex();
    LibraryItemRef item;
    browsertest::lookupItem(*index, item, "Alpha", "Warm Pad");
    EXPECT_TRUE(item.attributes.contains("Rtng", "4"));
    EXPECT_TRUE(item.attributes.contains("Project", "Gig"));
    // An attribute from the shipped index is still there: the supplement's entries add to the item
    // and do not replace it.
    EXPECT_TRUE(item.attributes.contains("Mood", "Soft"));
    kit::setModalResponder(nullptr);
}

} // namespace browserlearnstest
