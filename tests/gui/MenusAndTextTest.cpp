// Option menus, the text field, the parameter display, file selectors, panels and the
// modal responder that answers them.
#include "Bitmap.h"
#include "Container.h"
#include "DrawContext.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "ModalResponder.h"
#include "OptionMenu.h"
#include "ParamDisplay.h"
#include "PlatformStandIn.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kit;
using kittest::KitScope;

namespace {

// Keeps what each control held at the moment of the call, since value and text may change later. A
// text is added for text fields alone, so texts and values need not share indexes.
class Recorder : public ControlListener {
public:
    void valueChanged(DrawContext*, Control* control) override
    {
        controls.push_back(control);
        values.push_back(control->getValue());
        if (auto* field = dynamic_cast<TextField*>(control))
            texts.push_back(field->getText());
    }
    std::vector<Control*> controls;
    std::vector<float> values;
    std::vector<std::string> texts;
};

// An option menu that records what is written through setValue.
class WatchedMenu : public OptionMenu {
public:
    using OptionMenu::OptionMenu;
    // The value is noted before the base class sees it, so a value the menu then ignores would be
    // listed too.
    void setValue(float v) override
    {
        written.push_back(v);
        OptionMenu::setValue(v);
    }
    std::vector<float> written;
};

// A container that records the focus-loss notices reaching it.
class NoticeBox : public Container {
public:
    // The answer is fixed per box: in the submenu test 0 lets the notice climb to the next parent
    // and 1 ends it there.
    NoticeBox(const Rect& r, std::int32_t answer) : Container(r), answer_(answer) {}
    std::int32_t notify(View* sender, const char* message) override
    {
        if (std::string(message) == kMsgLooseFocus) {
            senders.push_back(sender);
            return answer_;
        }
        // Other messages keep the container's normal handling.
        return Container::notify(sender, message);
    }
    std::vector<View*> senders;

private:
    std::int32_t answer_;
};

// Declare it after the responder it installs: locals are destroyed in reverse order, so the global
// pointer is cleared before the responder goes away. It puts back null, not an earlier responder,
// so these scopes do not nest.
class ResponderScope {
public:
    explicit ResponderScope(ModalResponder* r) { setModalResponder(r); }
    ~ResponderScope() { setModalResponder(nullptr); }
};

} // namespace

// Follows one choice from the click through the responder to the menu, the written value and the
// listener, then checks that answers without a choice leave all of that alone.
TEST(OptionMenu, ChoiceWritesTheEntryPositionAndTellsTheListenerOnce)
{
    KitScope scope;
    ScriptedResponder responder;
    ResponderScope installed(&responder);
    Recorder rec;
    Frame frame(Rect(0, 0, 300, 200), nullptr, nullptr);
    auto* menu = new WatchedMenu(Rect(10, 10, 120, 25), &rec, 5);
    frame.addView(menu);
    menu->addEntry("A");
    menu->addEntry("-");
    menu->addEntry("B");
    EXPECT_TRUE(menu->getEntry(1)->isSeparator());
    FrameDriver driver(&frame);
    // The queue is filled before the click because the menu asks for its answer during mouseDown.
    responder.queueMenuEntry(2);
    EXPECT_EQ(driver.mouseDown(20, 15), kMouseHandledNoMore);
    // The separator counts as a position, so B is 2 of A, "-", B; with false it is skipped and B
    // becomes 1.
    EXPECT_EQ(menu->getCurrent(), 2);
    EXPECT_EQ(menu->getCurrent(false), 1);
    // One write through the virtual setValue, so a subclass that overrides it sees menu choices
    // too.
    EXPECT_EQ(menu->written, (std::vector<float>{2.0f}));
    EXPECT_FLOAT_EQ(menu->getValue(), 2.0f);
    ASSERT_EQ(rec.controls.size(), 1u);
    EXPECT_EQ(rec.controls[0], menu);
    EXPECT_EQ(menu->displayText(), "B");
    ASSERT_EQ(responder.requests().size(), 1u);
    EXPECT_EQ(responder.requests()[0].kind, "menu");
    // The request lists the separator as well, which is why queued positions must count it.
    EXPECT_EQ(responder.requests()[0].entries, (std::vector<std::string>{"A", "-", "B"}));
    // A cancel, a separator and an empty queue change nothing and tell nobody.
    responder.queueMenuCancel();
    driver.mouseDown(20, 15);
    responder.queueMenuEntry(1);
    driver.mouseDown(20, 15);
    // Nothing is queued for this third click, so it covers the empty queue.
    driver.mouseDown(20, 15);
    EXPECT_EQ(menu->getCurrent(), 2);
    EXPECT_EQ(menu->written.size(), 1u);
    EXPECT_EQ(rec.controls.size(), 1u);
    // One request from the first choice and three from the clicks above: the menu still asks each
    // time, though nothing comes of it.
    EXPECT_EQ(responder.requests().size(), 4u);
}

TEST(OptionMenu, ButtonsThatOpenItAndTheLastButtons)
{
    KitScope scope;
    ScriptedResponder responder;
    ResponderScope installed(&responder);
    Frame frame(Rect(0, 0, 300, 200), nullptr, nullptr);
    auto* menu = new OptionMenu(Rect(0, 0, 100, 20), nullptr, 1);
    frame.addView(menu);
    menu->addEntry("x");
    FrameDriver driver(&frame);
    // No answers are queued, so each opening ends without a choice; what counts is that the click
    // is taken and a request is made.
    for (std::int32_t buttons : {std::int32_t(kLButton), std::int32_t(kRButton), std::int32_t(kControl), kRButton | kControl})
        EXPECT_EQ(driver.mouseDown(5, 5, buttons), kMouseHandledNoMore) << buttons;
    EXPECT_EQ(driver.mouseDown(5, 5, kMButton), kMouseNotHandled);
    // The buttons are remembered even for a click the menu turns down, and the request count below
    // stays at the four from the loop.
    EXPECT_EQ(menu->getLastButtons(), kMButton);
    EXPECT_EQ(responder.requests().size(), 4u);
}

TEST(OptionMenu, EntriesFlagsPositionsAndChecks)
{
    KitScope scope;
    Bitmap icon(2089);
    OptionMenu menu(Rect(0, 0, 100, 20), nullptr, 1, nullptr, nullptr, kPopupStyle | kCheckStyle);
    menu.addEntry("one");
    menu.addEntry("three");
    // Positions apply to the list as it stands: "two" goes between "one" and "three", "zero" then
    // moves to the front, and 99 lies past the end, so "end" is appended. The heading inserted at
    // 0 pushes the rest down by one.
    menu.addEntry("two", 1);
    menu.addEntry("zero", 0, MenuItem::kDisabled);
    menu.addEntry("end", 99);
    auto* titled = new MenuItem("Heading", MenuItem::kTitle, nullptr, &icon);
    menu.addEntry(titled, 0);
    // Gives up the test's own reference; the menu holds another, so the item can still be read
    // below.
    titled->forget();
    std::vector<std::string> titles;
    for (int i = 0; i < menu.getNbEntries(); ++i)
        titles.push_back(menu.getEntry(i)->getTitle());
    EXPECT_EQ(titles, (std::vector<std::string>{"Heading", "zero", "one", "two", "three", "end"}));
    EXPECT_EQ(menu.getEntry(0)->getIcon(), &icon);
    // One reference belongs to the test's local icon and one to the menu item.
    EXPECT_EQ(icon.getNbReference(), 2);
    // A title cannot be chosen and neither can a separator, but both take up a position.
    EXPECT_FALSE(menu.getEntry(0)->isChoosable());
    EXPECT_FALSE(menu.getEntry(1)->isEnabled());
    EXPECT_TRUE(menu.getEntry(2)->isChoosable());
    // The check style checks the current entry alone.
    EXPECT_TRUE(menu.setCurrent(3));
    EXPECT_TRUE(menu.isCheckEntry(3));
    // Moving the current entry by value takes the check from 3 to 4, just as setCurrent would.
    menu.setValue(4.0f);
    EXPECT_FALSE(menu.isCheckEntry(3));
    EXPECT_TRUE(menu.isCheckEntry(4));
    // Values outside the entries are ignored.
    menu.setValue(17.0f);
    // 17 is past the six entries, so the current one stays at 4.
    EXPECT_EQ(menu.getCurrent(), 4);
    // The last position is 5, so 6 is the first one refused.
    EXPECT_FALSE(menu.setCurrent(6));
    // An entry can be checked by hand without being the current one, which is still 4.
    EXPECT_TRUE(menu.checkEntry(2, true));
    EXPECT_TRUE(menu.isCheckEntry(2));
    EXPECT_FALSE(menu.checkEntry(9, true));
    EXPECT_TRUE(menu.removeEntry(0));
    // Removing an entry before the current one shifts the position from 4 to 3, so "three" stays
    // current.
    EXPECT_EQ(menu.getCurrent(), 3);
    // Dropping the heading released its hold on the icon, leaving the test's own reference.
    EXPECT_EQ(icon.getNbReference(), 1);
    EXPECT_TRUE(menu.removeAllEntry());
    EXPECT_EQ(menu.getNbEntries(), 0);
    // An empty menu has no current entry, shown as -1 and an empty text.
    EXPECT_EQ(menu.getCurrent(), -1);
    EXPECT_EQ(menu.displayText(), "");
    // Counting without separators.
    menu.addEntry("a");
    menu.addEntry("-");
    menu.addEntry("b");
    // Without separators a is 0 and b is 1, so setting 1 lands on full position 2. A count of 2
    // matches no entry and is refused below.
    EXPECT_TRUE(menu.setCurrent(1, false));
    EXPECT_EQ(menu.getCurrent(), 2);
    EXPECT_FALSE(menu.setCurrent(2, false));
}

TEST(OptionMenu, SubmenuChoicesGoToTheSubmenuAndFocusLossClimbsTheParents)
{
    KitScope scope;
    ScriptedResponder responder;
    ResponderScope installed(&responder);
    Recorder top, inner;
    Frame frame(Rect(0, 0, 300, 200), nullptr, nullptr);
    // The menu sits in box and box sits in outer. Box answers 0 and outer answers 1, so the notice
    // has to pass the first and stop at the second.
    auto* outer = new NoticeBox(Rect(0, 0, 300, 200), 1);
    auto* box = new NoticeBox(Rect(0, 0, 300, 200), 0);
    frame.addView(outer);
    outer->addView(box);
    auto* menu = new OptionMenu(Rect(0, 0, 100, 20), &top, 1);
    box->addView(menu);
    // The submenu gets an empty rectangle and is not added to the frame; it is reached through its
    // entry in the parent menu. Its own listener tells its choices apart from the parent's.
    auto* sub = new OptionMenu(Rect(), &inner, 2);
    sub->addEntry("s0");
    sub->addEntry("s1");
    menu->addEntry("plain");
    menu->addEntry(sub, "More");
    sub->forget();  // the entry keeps it
    // One click uses both answers: the first 1 picks "More" in the parent, which opens the
    // submenu, and the second 1 picks "s1" there.
    responder.queueMenuEntry(1);
    responder.queueMenuEntry(1);
    FrameDriver driver(&frame);
    driver.mouseDown(5, 5);
    // Opening a submenu is not a choice in the parent, so the parent's listener hears nothing.
    EXPECT_TRUE(top.controls.empty());
    ASSERT_EQ(inner.controls.size(), 1u);
    EXPECT_EQ(inner.controls[0], sub);
    EXPECT_EQ(sub->getCurrent(), 1);
    std::int32_t position = -1;
    // The parent still reports where the choice ended: the submenu as the result and the entry's
    // position through the argument.
    EXPECT_EQ(menu->getLastItemMenu(position), sub);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(responder.requests().size(), 2u);
    EXPECT_EQ(responder.requests()[1].entries, (std::vector<std::string>{"s0", "s1"}));
    // The notice went to the nearest parent, which passed it on, and stopped at the
    // one that took it.
    EXPECT_EQ(box->senders, (std::vector<View*>{menu}));
    EXPECT_EQ(outer->senders, (std::vector<View*>{menu}));
}

TEST(OptionMenu, ModalCallsOffTheMainThreadAreRefused)
{
    KitScope scope;
    ScriptedResponder responder;
    ResponderScope installed(&responder);
    // One answer of each kind is waiting, so a call that got through would use one up and the
    // count of 3 at the end would fall.
    responder.queueMenuEntry(0);
    responder.queueButton(1);
    responder.queuePaths({"/tmp/x"});
    OptionMenu menu(Rect(0, 0, 10, 10), nullptr, 1);
    menu.addEntry("a");
    FileSelector selector(nullptr, FileSelector::kSelectFile);
    std::int32_t menuAnswer = 0, panelAnswer = 0;
    // Starts as true so that a false afterwards must have come from runModal.
    bool chosen = true;
    std::thread worker([&] {
        menuAnswer = menu.popup();
        panelAnswer = runAlertPanel("t", "m", {"OK"});
        chosen = selector.runModal();
    });
    // The lambda writes these locals by reference, so the thread has to finish before they are
    // read.
    worker.join();
    EXPECT_EQ(menuAnswer, kModalCancel);
    EXPECT_EQ(panelAnswer, kModalCancel);
    EXPECT_FALSE(chosen);
    EXPECT_TRUE(responder.requests().empty());
    EXPECT_EQ(responder.pendingAnswers(), 3u);
}

// Separates the text being typed from the text the field holds: only Return makes the first into
// the second and tells the listener.
TEST(TextField, TypedKeysEditAndEnterReportsOnce)
{
    KitScope scope;
    Recorder rec;
    Frame frame(Rect(0, 0, 300, 100), nullptr, nullptr);
    auto* field = new TextField(Rect(10, 10, 200, 30), &rec, 3, "");
    frame.addView(field);
    FrameDriver driver(&frame);
    // Keys reach it only while it has the focus.
    driver.typeText("zz");
    EXPECT_EQ(field->getText(), "");
    EXPECT_EQ(driver.mouseDown(20, 20), kMouseHandledNoMore);
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(frame.getFocusView(), field);
    driver.typeText("abc");
    // The back key takes the c from "abc", and the d makes "abd".
    driver.key(0, kKeyBack);
    driver.typeText("d");
    EXPECT_EQ(field->getEditText(), "abd");
    // The held text is still empty while the typing goes on.
    EXPECT_EQ(field->getText(), "");
    driver.key(0, kKeyReturn);
    EXPECT_EQ(rec.texts, (std::vector<std::string>{"abd"}));
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(frame.getFocusView(), nullptr);
    // The first Return gave up the focus, so this one reaches no field and adds no report.
    driver.key(0, kKeyReturn);
    EXPECT_EQ(rec.texts.size(), 1u);
    // Caret moves, Delete, and Escape dropping the typing.
    driver.mouseDown(20, 20);
    // From "abd": Home and Delete leave "bd", Right steps past the b, X makes "bXd", and End with
    // the space key adds the blank at the end.
    driver.key(0, kKeyHome);
    driver.key(0, kKeyDelete);
    driver.key(0, kKeyRight);
    driver.typeText("X");
    driver.key(0, kKeyEnd);
    driver.key(0, kKeySpace);
    EXPECT_EQ(field->getEditText(), "bXd ");
    driver.key(0, kKeyEscape);
    EXPECT_EQ(field->getText(), "abd");
    EXPECT_EQ(rec.texts.size(), 1u);
    // A click elsewhere ends the typing without a report.
    driver.mouseDown(20, 20);
    driver.typeText("q");
    // The field ends at 200 across and 30 down, so this point lies outside it.
    driver.mouseDown(250, 80);
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(field->getText(), "abd");
    EXPECT_EQ(rec.texts.size(), 1u);
    // Matches one line of the tree dump exactly, so a change to the dump format breaks it. The
    // value is still 0: the edited text did not become a number.
    EXPECT_NE(frame.dumpTree().find("TextField (10, 10, 200, 30) dirty tag=3 value=0 text=\"abd\""),
              std::string::npos)
        << frame.dumpTree();
}

TEST(ParamDisplay, BackgroundFrameBevelsAndNoColour)
{
    KitScope scope;
    // At scale 1 a pixel matches a view unit, so the last pixel of the 60 x 30 view is (59, 29).
    DrawContext c(60, 30, 1.0);
    ParamDisplay plain(Rect(0, 0, 60, 30));
    // Without a font colour no text can cover the sampled pixels.
    plain.setFontColor(kNoColor);
    plain.setBackColor(Color(0, 0, 200));
    plain.setFrameColor(Color(200, 0, 0));
    plain.draw(&c);
    EXPECT_EQ(c.pixelAt(0, 0), Color(200, 0, 0));
    EXPECT_EQ(c.pixelAt(59, 29), Color(200, 0, 0));
    EXPECT_EQ(c.pixelAt(30, 15), Color(0, 0, 200));
    // Sunken: top and left in the back colour, bottom and right in the frame colour.
    c.clear();
    plain.setStyle(k3DIn);
    plain.draw(&c);
    EXPECT_EQ(c.pixelAt(0, 15), Color(0, 0, 200));
    EXPECT_EQ(c.pixelAt(30, 0), Color(0, 0, 200));
    EXPECT_EQ(c.pixelAt(59, 15), Color(200, 0, 0));
    EXPECT_EQ(c.pixelAt(30, 29), Color(200, 0, 0));
    c.clear();
    // A raised bevel swaps the two edge colours; the new green also sets this background apart
    // from the earlier blue.
    plain.setBackColor(Color(0, 200, 0));
    plain.setStyle(k3DOut);
    plain.draw(&c);
    EXPECT_EQ(c.pixelAt(0, 15), Color(200, 0, 0));
    EXPECT_EQ(c.pixelAt(59, 15), Color(0, 200, 0));
    // Rounded: the corner stays empty.
    c.clear();
    plain.setStyle(0);
    // With no frame, the corner shows the background's shape alone.
    plain.setFrameColor(kNoColor);
    plain.setRoundRectRadius(8);
    plain.draw(&c);
    EXPECT_EQ(c.pixelAt(0, 0).alpha, 0);
    // The middle of the top edge is still filled; the radius of 8 affects the ends.
    EXPECT_EQ(c.pixelAt(30, 0), Color(0, 200, 0));
    // A transparent view draws neither background nor frame.
    c.clear();
    plain.setTransparency(true);
    plain.setFrameColor(Color(200, 0, 0));
    plain.draw(&c);
    EXPECT_EQ(c.pixelAt(30, 15).alpha, 0);
    EXPECT_EQ(c.pixelAt(30, 0).alpha, 0);
    // Transparency goes off again, otherwise the next check would pass because of it and not
    // because of the missing colours.
    plain.setTransparency(false);
    plain.setFrameColor(kNoColor);
    // No colours at all: nothing drawn.
    c.clear();
    plain.setBackColor(kNoColor);
    plain.draw(&c);
    // Samples every third pixel both ways over the whole view.
    for (int y = 0; y < 30; y += 3)
        for (int x = 0; x < 60; x += 3)
            EXPECT_EQ(c.pixelAt(x, y).alpha, 0);
}

TEST(ParamDisplay, TextIsPlacedByTheAlignmentAndTheHookCanReplaceIt)
{
    KitScope scope;
    // Notes the text the display hands over, then draws another. A single W also keeps the inked
    // area narrow enough to measure its place.
    struct Hooked : ParamDisplay {
        using ParamDisplay::ParamDisplay;
        void drawText(DrawContext* c, const char* text, Bitmap* b) override
        {
            seen = text;
            ParamDisplay::drawText(c, "W", b);
        }
        std::string seen;
    };
    Hooked display(Rect(0, 0, 100, 20));
    // With background and frame off, the text alone leaves pixels with any alpha.
    display.setBackColor(kNoColor);
    display.setFrameColor(kNoColor);
    display.setValue(0.25f);
    EXPECT_EQ(display.displayText(), "0.25");
    // The values 0, 1 and 2 place the text left, centred and right.
    for (std::int32_t align : {0, 1, 2}) {
        DrawContext c(100, 20, 1.0);
        display.setHoriAlign(align);
        display.draw(&c);
        EXPECT_EQ(display.seen, "0.25");
        // The limits start crossed over, so a drawing without text leaves maxX at -1 and stops at
        // the assertion. Faint edge pixels, with alpha up to 100, are not counted.
        int minX = 100, maxX = -1;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 100; ++x)
                if (c.pixelAt(x, y).alpha > 100) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                }
        ASSERT_GE(maxX, 0);
        if (align == 0)
            EXPECT_LT(minX, 4);
        else if (align == 1)
            EXPECT_NEAR((minX + maxX) / 2.0, 50, 3);
        else
            EXPECT_GT(maxX, 95);
    }
    DrawContext c(100, 20, 1.0);
    // The alignment is still 2 from the last pass, so the pixel is read near the right edge, where
    // text would appear.
    display.setStyle(kNoTextStyle);
    display.draw(&c);
    EXPECT_EQ(c.pixelAt(95, 10).alpha, 0);
}

TEST(FileSelector, SaveModeReturnsTheResponderPathAndNothingWithoutAnswer)
{
    KitScope scope;
    ScriptedResponder responder;
    ResponderScope installed(&responder);
    FileSelector save(nullptr, FileSelector::kSelectSaveFile);
    save.setTitle("Save the preset");
    save.setInitialDirectory("/tmp/presets");
    save.setDefaultSaveName("untitled.prs");
    save.addFileExtension("prs", "Presets");
    save.setDefaultExtension("prs");
    responder.queuePaths({"/tmp/presets/mine.prs"});
    ASSERT_TRUE(save.runModal());
    ASSERT_EQ(save.getNumSelectedFiles(), 1);
    EXPECT_STREQ(save.getSelectedFile(0), "/tmp/presets/mine.prs");
    // An index past the selected files gives null.
    EXPECT_EQ(save.getSelectedFile(1), nullptr);
    ASSERT_EQ(responder.requests().size(), 1u);
    EXPECT_EQ(responder.requests()[0].kind, "file");
    EXPECT_EQ(responder.requests()[0].title, "Save the preset");
    // The request carries the starting folder in its message field and the file extensions in its
    // entries.
    EXPECT_EQ(responder.requests()[0].message, "/tmp/presets");
    EXPECT_EQ(responder.requests()[0].entries, (std::vector<std::string>{"prs"}));
    // No answer queued: no file.
    EXPECT_FALSE(save.runModal());
    // A run without an answer also drops the file chosen by the run before.
    EXPECT_EQ(save.getNumSelectedFiles(), 0);
    responder.queueFileCancel();
    EXPECT_FALSE(save.runModal());
    // Several files only when allowed, and only when choosing files.
    FileSelector open(nullptr, FileSelector::kSelectFile);
    // Two paths are offered in each of the three runs below; one is kept at first, two once
    // several are allowed, and one again for folders, where that setting has no effect.
    responder.queuePaths({"/a", "/b"});
    ASSERT_TRUE(open.runModal());
    EXPECT_EQ(open.getNumSelectedFiles(), 1);
    open.setAllowMultiFileSelection(true);
    responder.queuePaths({"/a", "/b"});
    ASSERT_TRUE(open.runModal());
    EXPECT_EQ(open.getNumSelectedFiles(), 2);
    FileSelector folder(nullptr, FileSelector::kSelectDirectory);
    folder.setAllowMultiFileSelection(true);
    responder.queuePaths({"/d1", "/d2"});
    ASSERT_TRUE(folder.runModal());
    EXPECT_EQ(folder.getNumSelectedFiles(), 1);
}

TEST(Panels, AnswersComeFromTheResponderAndTheDefaultAnswersZero)
{
    KitScope scope;
    // The default: the first button, and the text on standard error.
    testing::internal::CaptureStderr();
    EXPECT_EQ(runAlertPanel("Title", "The message", {"OK", "Cancel"}), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("panel: Title: The message"), std::string::npos);
    ScriptedResponder responder;
    ResponderScope installed(&responder);
    responder.queueButton(1);
    EXPECT_EQ(runAlertPanel("Q", "Sure?", {"Yes", "No"}), 1);
    // The foundation's panels go through the platform, which now asks the responder.
    connectPlatformPanels();
    responder.queueButton(1);
    // The platform call takes a plain array, so the number of buttons is passed beside it.
    const char* buttons[] = {"Continue", "Cancel"};
    EXPECT_EQ(platformRunAlert("Caution", "Go on?", buttons, 2), 1);
    // The handler is global. Removing it before the first ASSERT keeps a failed one from leaving
    // it connected for later tests.
    platformSetAlertHandler(nullptr);
    // The panel shown before the responder was installed is not among these two.
    ASSERT_EQ(responder.requests().size(), 2u);
    EXPECT_EQ(responder.requests()[1].title, "Caution");
    EXPECT_EQ(responder.requests()[1].message, "Go on?");
    EXPECT_EQ(responder.requests()[1].entries, (std::vector<std::string>{"Continue", "Cancel"}));
    // A menu answer queued first is not taken by a panel.
    responder.queueMenuEntry(3);
    // Here the capture just keeps the default's text out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(runAlertPanel("P", "m", {"OK"}), 0);
    testing::internal::GetCapturedStderr();
    // The menu answer is still waiting, so a menu opened next could take it.
    EXPECT_EQ(responder.pendingAnswers(), 1u);
}

// Installs no responder, so the clicks go through whatever the kit uses by default.
TEST(ScreenResponder, TheDefaultOpensListsOnlyForFramesOnScreen)
{
    KitScope scope;
    Frame frame(Rect(0, 0, 200, 200), nullptr, nullptr);
    auto* menu = new OptionMenu(Rect(0, 0, 100, 15), nullptr, 1);
    menu->addEntry("a");
    menu->addEntry("b");
    frame.addView(menu);
    FrameDriver driver(&frame);
    driver.mouseDown(5, 5);
    EXPECT_EQ(frame.getModalView(), nullptr);
    frame.setOnScreen(true);
    driver.mouseDown(5, 5);
    ASSERT_NE(frame.getModalView(), nullptr);
    // The list starts at the menu's bottom, 15, with rows of 18: the first covers 15 to 33, so 38
    // falls in the second, "b".
    driver.mouseDown(5, 15 + 18 + 5);
    EXPECT_EQ(menu->getCurrent(), 1);
    EXPECT_EQ(frame.getModalView(), nullptr);
}

// Here a choice takes two clicks: the first returns with the list open, and a later one in the
// list sets the value and tells the listener.
TEST(ScreenResponder, MenusOpenAsListsInTheFrameAndTakeTheNextClick)
{
    KitScope scope;
    ScreenResponder screen;
    ResponderScope installed(&screen);
    Recorder rec;
    Frame frame(Rect(0, 0, 300, 200), nullptr, nullptr);
    auto* menu = new OptionMenu(Rect(20, 20, 130, 35), &rec, 6);
    frame.addView(menu);
    menu->addEntry("One");
    menu->addEntry("-");
    menu->addEntry("Three");
    menu->addEntry("Four", -1, MenuItem::kDisabled);
    FrameDriver driver(&frame);
    driver.mouseDown(30, 25);
    ASSERT_NE(screen.openList(), nullptr);
    EXPECT_EQ(frame.getModalView(), screen.openList());
    // The list hangs from the menu's bottom edge at 35.
    EXPECT_EQ(screen.openList()->getViewSize().top, 35);
    EXPECT_TRUE(rec.controls.empty());
    driver.idle();
    EXPECT_NE(frame.dumpTree().find("MenuList (20, 35"), std::string::npos);
    // Rows of 18 units: the disabled fourth entry is refused and closes the list.
    driver.mouseDown(30, 35 + 3 * 18 + 5);
    EXPECT_EQ(screen.openList(), nullptr);
    EXPECT_TRUE(rec.controls.empty());
    driver.mouseDown(30, 25);
    // 35 + 36 + 5 = 76 lies in the third row, 71 to 89, so the value becomes 2; the separator has
    // a row too.
    driver.mouseDown(30, 35 + 2 * 18 + 5);
    EXPECT_EQ(rec.values, (std::vector<float>{2.0f}));
    EXPECT_EQ(menu->getCurrent(), 2);
    EXPECT_EQ(frame.getModalView(), nullptr);
    // A click outside the list cancels.
    driver.mouseDown(30, 25);
    driver.mouseDown(290, 190);
    EXPECT_EQ(screen.openList(), nullptr);
    EXPECT_EQ(rec.values.size(), 1u);
    // The tree is read after an idle pass, by which time the closed list has left the frame.
    driver.idle();
    EXPECT_EQ(frame.dumpTree().find("MenuList"), std::string::npos);
    // A frame that goes away with its list open leaves the responder nothing to free twice.
    {
        // The block ends the frame while its list is still open; closeList then has to cope with
        // that list's frame being gone.
        Frame other(Rect(0, 0, 100, 100), nullptr, nullptr);
        auto* short_lived = new OptionMenu(Rect(0, 0, 50, 15), nullptr, 1);
        short_lived->addEntry("x");
        other.addView(short_lived);
        FrameDriver(&other).mouseDown(5, 5);
        EXPECT_NE(screen.openList(), nullptr);
    }
    screen.closeList();
    EXPECT_EQ(screen.openList(), nullptr);
    // With the popup style the current entry's row lies over the menu; horizontal menus
    // put their entries side by side.
    menu->setViewSize(Rect(20, 60, 130, 75));
    menu->setMouseableArea(Rect(20, 60, 130, 75));
    menu->setStyle(kPopupStyle);
    driver.mouseDown(30, 65);
    ASSERT_NE(screen.openList(), nullptr);
    // The current entry is 2, so the list starts two rows higher, at 24, and that entry's row
    // begins at 24 + 36 = 60, the menu's top.
    EXPECT_EQ(screen.openList()->getViewSize().top, 60 - 2 * 18);
    screen.closeList();
    menu->setStyle(kHorizontal);
    driver.mouseDown(30, 65);
    ASSERT_NE(screen.openList(), nullptr);
    const Rect row = screen.openList()->getViewSize();
    // All entries share one row, so the list is 18 high however many there are.
    EXPECT_EQ(row.height(), 18);
    // A tenth of the way across falls in the first entry, which adds 0 after the earlier 2.
    driver.mouseDown(row.left + row.width() * 0.1, row.top + 5);
    EXPECT_EQ(rec.values, (std::vector<float>{2.0f, 0.0f}));
}
