// The window's own panels without a screen: a question answered by each of its
// buttons and keys, the save selector's listing, typing and choice, and a view whose
// drawing fails leaving its siblings drawn.
#include "DrawContext.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "ModalResponder.h"
#include "ScreenPanels.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <fstream>
#include <sys/stat.h>

using namespace kit;

namespace {

// Clicking the centre of a reported rectangle keeps a test independent of where the panel places
// its buttons.
Point middle(const Rect& r) { return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

TEST(ScreenPanels, AQuestionIsAnsweredByItsButtonsAndKeys)
{
    kittest::KitScope scope;
    Frame frame(Rect(0, 0, 600, 400), nullptr, nullptr);
    FrameDriver driver(&frame);
    enum Action { kClickFirst, kClickSecond, kReturn, kEscape, kClickOutsideButtons };
    // A button answers with its index, so "OK" gives 0 and "Cancel" gives 1. Return counts as the
    // first button, Escape gives kModalCancel, and a click on the box beside the buttons must
    // leave the question pending.
    const struct {
        Action action;
        std::int32_t answer;
    } cases[] = {
        {kClickFirst, 0}, {kClickSecond, 1}, {kReturn, 0}, {kEscape, kModalCancel}, {kClickOutsideButtons, kModalPending},
    };
    for (const auto& c : cases) {
        // Each case asks in a new panel on the same frame, so the panel must be the frame's modal
        // view while open and must be gone before the next case.
        PanelView* panel = showPanel(frame, "Caution", "Clear Multi?", {"OK", "Cancel"});
        EXPECT_EQ(frame.getModalView() != nullptr, true);
        const Rect box = panelRect(panel);
        EXPECT_TRUE(Rect(0, 0, 600, 400).contains(Point(box.left, box.top)));
        switch (c.action) {
        case kClickFirst:
            driver.click(middle(panelButtonRect(panel, 0)).x, middle(panelButtonRect(panel, 0)).y);
            break;
        case kClickSecond:
            driver.click(middle(panelButtonRect(panel, 1)).x, middle(panelButtonRect(panel, 1)).y);
            break;
        case kReturn:
            driver.key(0, kKeyReturn);
            break;
        case kEscape:
            driver.key(0, kKeyEscape);
            break;
        case kClickOutsideButtons:
            // This point has to lie inside the box but off both buttons; a layout that moves a
            // button under it would turn the pending case into an answer.
            driver.click(box.left + 20, box.top + 40);
            break;
        }
        // The answer is read before closePanel, and the panel pointer is not used after that call.
        EXPECT_EQ(panelAnswer(panel), c.answer) << int(c.action);
        closePanel(panel);
        EXPECT_EQ(frame.getModalView(), nullptr);
    }
}

TEST(ScreenPanels, TheSaveSelectorListsFoldersAndItsFilesTakesATypedNameAndOpensFolders)
{
    kittest::KitScope scope;
    const std::string dir = brastel::test::makeTempDir("selector");
    ASSERT_EQ(mkdir((dir + "/Strings").c_str(), 0755), 0);
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the selector lists the folder.
    std::ofstream(dir + "/Evening.mlt_brs") << "<x/>";
    std::ofstream(dir + "/notes.txt") << "x";
    std::ofstream(dir + "/Strings/Bowed.mlt_brs") << "<x/>";
    Frame frame(Rect(0, 0, 800, 600), nullptr, nullptr);
    FrameDriver driver(&frame);
    // One selector serves both showings below, so closing a view must leave it usable; the test
    // gives it up with forget() only at the end.
    auto* selector = new FileSelector(&frame, FileSelector::kSelectSaveFile);
    selector->setInitialDirectory(dir);
    selector->addFileExtension("mlt_brs", "mlt_brs");
    selector->setDefaultSaveName("Multi.mlt_brs");
    FileSelectorView* view = showFileSelector(frame, *selector);
    EXPECT_EQ(fileSelectorFolder(view), dir);
    // The parent entry comes first, then folders with a trailing slash, then files. "notes.txt" is
    // missing because only the added extension is listed.
    EXPECT_EQ(fileSelectorEntries(view), (std::vector<std::string>{"../", "Strings/", "Evening.mlt_brs"}));
    EXPECT_EQ(fileSelectorName(view), "Multi.mlt_brs");
    // The first character typed replaces the proposed name; Backspace takes a whole
    // character of two bytes.
    driver.typeText("Warm");
    // The driver passes one byte per key, so this two-byte character arrives in two calls and the
    // name has to join them.
    driver.key(0xC3, kKeyNone);
    driver.key(0xA4, kKeyNone);
    EXPECT_EQ(fileSelectorName(view), "Warm\xC3\xA4");
    // Backspace must remove both bytes, giving "Warm"; the space and "Pad" then make "Warm Pad".
    // Removing one byte would leave a stray 0xC3 in the middle of the name.
    driver.key(0, kKeyBack);
    driver.key(0, kKeySpace);
    driver.typeText("Pad");
    EXPECT_EQ(fileSelectorName(view), "Warm Pad");
    // A double click on a folder's row opens it.
    const Rect box = fileSelectorRect(view);
    // The point must hit the second row, "Strings/", just below "../". The offsets add up to 75
    // below the box's top and are fixed here, so they must follow any change in the list's layout.
    const Point strings(box.left + 60, box.top + 50 + 17 + 8);
    driver.click(strings.x, strings.y);
    // The second click is marked as a double click by its flag, not by the time between the two.
    driver.click(strings.x, strings.y, kLButton | kDoubleClick);
    EXPECT_EQ(fileSelectorFolder(view), dir + "/Strings");
    EXPECT_EQ(fileSelectorEntries(view), (std::vector<std::string>{"../", "Bowed.mlt_brs"}));
    // Opening a folder only changes the listing; the selector stays open and unanswered.
    EXPECT_EQ(fileSelectorAnswer(view), kModalPending);
    driver.key(0, kKeyReturn);
    EXPECT_EQ(fileSelectorAnswer(view), 0);
    // The typed name survives the change of folder and is joined to the folder now shown, exactly
    // as typed, with no extension added.
    EXPECT_EQ(fileSelectorPaths(view), (std::vector<std::string>{dir + "/Strings/Warm Pad"}));
    closeFileSelector(view);
    // Escape cancels.
    view = showFileSelector(frame, *selector);
    driver.key(0, kKeyEscape);
    EXPECT_EQ(fileSelectorAnswer(view), kModalCancel);
    EXPECT_TRUE(fileSelectorPaths(view).empty());
    closeFileSelector(view);
    selector->forget();
}

// A folder selector: without extensions it lists folders only and Return takes the
// folder shown or the one selected; naming extensions it lists their files too, and a
// file selected and taken (Return or the Choose button) is the answer.
TEST(ScreenPanels, TheFolderSelectorTakesAFolderOrAFileOfItsExtensions)
{
    kittest::KitScope scope;
    const std::string dir = brastel::test::makeTempDir("folders");
    ASSERT_EQ(mkdir((dir + "/Drums").c_str(), 0755), 0);
    std::ofstream(dir + "/Tone.wav") << "x";
    std::ofstream(dir + "/notes.txt") << "x";
    Frame frame(Rect(0, 0, 800, 600), nullptr, nullptr);
    FrameDriver driver(&frame);
    enum Take { kReturn, kChooseButton };
    const struct {
        bool extensions;
        // The count of Down presses picks the row: none leaves nothing selected and takes the
        // folder shown, 2 reaches "Drums/" past "../", and 3 reaches "Tone.wav".
        int downs;
        Take take;
        std::vector<std::string> entries;
        std::string answer;
    } cases[] = {
        {false, 0, kReturn, {"../", "Drums/"}, dir},
        {false, 2, kReturn, {"../", "Drums/"}, dir + "/Drums"},
        {true, 2, kReturn, {"../", "Drums/", "Tone.wav"}, dir + "/Drums"},
        {true, 3, kReturn, {"../", "Drums/", "Tone.wav"}, dir + "/Tone.wav"},
        {true, 3, kChooseButton, {"../", "Drums/", "Tone.wav"}, dir + "/Tone.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.downs) + (c.extensions ? " with extensions" : ""));
        // A new selector for each case keeps an extension added in one from showing up in another.
        auto* selector = new FileSelector(&frame, FileSelector::kSelectDirectory);
        selector->setInitialDirectory(dir);
        if (c.extensions)
            selector->addFileExtension("wav", "wav");
        FileSelectorView* view = showFileSelector(frame, *selector);
        EXPECT_EQ(fileSelectorEntries(view), c.entries);
        for (int i = 0; i < c.downs; ++i)
            driver.key(0, kKeyDown);
        if (c.take == kReturn) {
            driver.key(0, kKeyReturn);
        } else {
            // The Choose button at the panel's bottom right.
            const Rect box = fileSelectorRect(view);
            driver.click(box.right - 60, box.bottom - 20);
        }
        EXPECT_EQ(fileSelectorAnswer(view), 0);
        // The answer is 0 for a folder and a file alike, so only the single path tells which was
        // taken.
        EXPECT_EQ(fileSelectorPaths(view), std::vector<std::string>{c.answer});
        closeFileSelector(view);
        selector->forget();
    }
}

// Breaks Cairo's context as a failing drawing call does.
class BrokenView : public View {
public:
    using View::View;
    void draw(DrawContext* context) override
    {
        // An unmatched restore puts a Cairo context into a lasting error state, in which later
        // drawing calls on that context do nothing.
        cairo_restore(context->cairo());  // a restore without a save
        setDirty(false);
    }
};

TEST(ScreenPanels, AViewWhoseDrawingFailsLeavesTheViewsAfterItDrawn)
{
    kittest::KitScope scope;
    const std::string dir = brastel::test::makeTempDir("broken");
    Frame frame(Rect(0, 0, 100, 40), nullptr, nullptr);
    frame.addView(new kittest::FillView(Rect(0, 0, 30, 40), Color(0, 0, 200)));
    // The broken view sits between the two filled ones, so the blue pixel at x 10 checks the view
    // added before it and the red one at x 80 the view added after it.
    frame.addView(new BrokenView(Rect(30, 0, 60, 40)));
    frame.addView(new kittest::FillView(Rect(60, 0, 100, 40), Color(200, 0, 0)));
    FrameDriver driver(&frame);
    driver.idle();
    ASSERT_TRUE(driver.renderToPng(dir + "/drawn.png"));
    EXPECT_EQ(kittest::imageMagickPixel(dir + "/drawn.png", 10, 20), "0,0,200,255");
    EXPECT_EQ(kittest::imageMagickPixel(dir + "/drawn.png", 80, 20), "200,0,0,255");
}

TEST(ScreenPanels, TextsAreDrawnAsWholeUtf8Characters)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Bl\xC3\xA4ser", "Bl\xC3\xA4ser"},       // whole
        {"Bl\xC3", "Bl?"},                        // cut inside a character
        {"a\xA4z", "a?z"},                        // a continuation byte alone
        {"\xC0\xAF", "??"},                       // an overlong form
        {"\xED\xA0\x80", "???"},                  // a surrogate
        {"\xF0\x9F\x8E\xB5 ok", "\xF0\x9F\x8E\xB5 ok"},  // four bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(DrawContext::validUtf8(c.in), c.out) << c.in;
}

} // namespace
