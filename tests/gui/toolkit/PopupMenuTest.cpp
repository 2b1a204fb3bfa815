// The popup menu: entry markers, the value protocol, wheel and owner, looks, coded and
// click-positioned menus, and the open list of a menu drawn headless.
#include "Bitmap.h"
#include "DrawContext.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "ModalResponder.h"
#include "PaneTestSupport.h"
#include "PopupMenu.h"
#include "SimpleString.h"
#include "StringList.h"
#include "TextLabel.h"
#include "ToolkitResources.h"
#include "ToolkitTestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace kit;

namespace {

using tktest::ResponderScope;

// Records the listener calls with the value at the time, and the edit brackets.
struct MenuListener : ControlListener {
    void valueChanged(DrawContext*, Control* c) override
    {
        events.push_back("changed");
        values.push_back(c->getValue());
    }
    void controlBeginEdit(DrawContext*, Control*) override { events.push_back("begin"); }
    void controlEndEdit(DrawContext*, Control*) override { events.push_back("end"); }
    // The edit brackets go into events but not into values, so values.size() is the number of
    // value changes.
    std::vector<std::string> events;
    std::vector<float> values;
};

// Notes the selection at the moment of each phase, which shows whether a choice was already made
// when the owner was told. The second argument is summed, so zeros stays 0 as long as the menu
// passes 0.
struct Owner : PopupMenuOwner {
    void menuMouseDown(PopupMenu* menu, std::int32_t zero, std::int32_t phase, const Point&) override
    {
        phases.push_back(phase);
        zeros += zero;
        selectedAtPhase.push_back(menu->getSelectedIndex());
    }
    std::vector<std::int32_t> phases;
    std::vector<std::int32_t> selectedAtPhase;
    int zeros = 0;
};

std::string title(PopupMenu& menu, std::int32_t position)
{
    MenuItem* item = menu.getEntry(position);
    return item ? item->getTitle() : "<none>";
}

// Three entries but two choices: the separator takes position 1 and no choice index, so "B" is
// position 2 and choice 1. Many checks below rest on that difference. The caller owns the menu.
PopupMenu* abMenu(ControlListener* listener = nullptr)
{
    auto* menu = new PopupMenu(10, 10, listener, 3);
    menu->addEntry("A");
    menu->addEntry("-");
    menu->addEntry("B");
    return menu;
}

} // namespace

TEST(PopupMenu, ConstructionSizesAndKinds)
{
    struct Case {
        bool small, narrow;
        double width;
        Rect rect;
    };
    // The sizes follow from the corner (5, 6): default width 110, narrow 62, height 15, small 12.
    // In the last row the given width 80 wins over the narrow flag; a width of 0 leaves the choice
    // to the flags.
    const std::vector<Case> cases = {{false, false, 0, Rect(5, 6, 115, 21)},
                                     {true, false, 0, Rect(5, 6, 115, 18)},
                                     {false, true, 0, Rect(5, 6, 67, 21)},
                                     {true, true, 80, Rect(5, 6, 85, 18)}};
    for (const Case& c : cases) {
        PopupMenu menu(5, 6, nullptr, 2, c.small, c.narrow, 0, c.width);
        EXPECT_EQ(menu.getViewSize(), c.rect);
        EXPECT_EQ(menu.getMouseableArea(), c.rect);
        EXPECT_TRUE(menu.getStyle() & kPopupStyle);
        EXPECT_EQ(menu.viewKind, 5);
        EXPECT_EQ(menu.getFont()->getName(), "ArialMT");
        EXPECT_EQ(menu.getFont()->getSize(), 11);
    }
    // The number -3 gives viewKind 4 where 2 gave 5 above.
    PopupMenu negative(0, 0, nullptr, -3);
    EXPECT_EQ(negative.viewKind, 4);
    Bitmap picture(40, 12, 1);
    // This constructor takes its size from the picture: 7 + 40 = 47 and 8 + 12 = 20. It also adds
    // the check style without being asked.
    PopupMenu fromBitmap(7, 8, nullptr, 1, &picture);
    EXPECT_EQ(fromBitmap.getViewSize(), Rect(7, 8, 47, 20));
    EXPECT_EQ(fromBitmap.getStyle(), kPopupStyle | kCheckStyle);
    EXPECT_EQ(fromBitmap.getBackground(), &picture);
}

TEST(PopupMenu, EntryMarkers)
{
    PopupMenu menu(0, 0, nullptr, 1);
    menu.addEntry("-GLocked");
    menu.addEntry("-T");
    menu.addEntry("-Xylophone");
    menu.addEntry("-MMore");
    menu.addEntry("-BBank");
    menu.addEntry("-IInfo");
    menu.addEntry("-CCopy");
    menu.addEntry("-");
    // Inserting at 0 shifts the earlier entries by one, so "-GLocked", added first, is found at
    // position 1.
    menu.addEntry("Plain", 0);  // inserted before all others
    ASSERT_EQ(menu.getNbEntries(), 9);
    EXPECT_EQ(title(menu, 0), "Plain");
    EXPECT_EQ(title(menu, 1), "Locked");
    EXPECT_FALSE(menu.getEntry(1)->isEnabled());
    EXPECT_FALSE(menu.getEntry(1)->isTitle());
    // The marker is cut off even when nothing follows it, which leaves a title entry with empty
    // text.
    EXPECT_EQ(title(menu, 2), "");
    EXPECT_TRUE(menu.getEntry(2)->isTitle());
    EXPECT_EQ(title(menu, 3), "-Xylophone");  // any other letter keeps both characters
    EXPECT_TRUE(menu.getEntry(3)->isChoosable());
    EXPECT_EQ(title(menu, 4), "More");
    EXPECT_TRUE(menu.getEntry(4)->isChoosable());
    EXPECT_EQ(title(menu, 5), "Bank");
    ASSERT_NE(menu.getEntry(5)->getIcon(), nullptr);
    // The marker letter picks the icon: "-B", "-I" and "-C" lead to the resource ids 2100, 2101
    // and 2102.
    EXPECT_EQ(menu.getEntry(5)->getIcon()->getResourceId(), 2100);
    ASSERT_NE(menu.getEntry(6)->getIcon(), nullptr);
    EXPECT_EQ(menu.getEntry(6)->getIcon()->getResourceId(), 2101);
    ASSERT_NE(menu.getEntry(7)->getIcon(), nullptr);
    EXPECT_EQ(menu.getEntry(7)->getIcon()->getResourceId(), 2102);
    // A dash is a separator when it stands alone; with a letter after it, it is read as a marker
    // or kept as text.
    EXPECT_TRUE(menu.getEntry(8)->isSeparator());
    EXPECT_EQ(menu.countEntries(), 9);

    // setEntry re-parses: a text without "-G" makes the entry selectable again.
    EXPECT_TRUE(menu.setEntry(1, "Unlocked"));
    EXPECT_TRUE(menu.getEntry(1)->isEnabled());
    EXPECT_EQ(title(menu, 1), "Unlocked");
    EXPECT_TRUE(menu.setEntry(0, "-GGrey"));
    EXPECT_FALSE(menu.getEntry(0)->isEnabled());
    EXPECT_EQ(title(menu, 0), "Grey");
    // A position past the end is refused; setEntry does not append.
    EXPECT_FALSE(menu.setEntry(40, "x"));

    menu.setEntryGreyed(3, "-G", true);
    EXPECT_FALSE(menu.getEntry(3)->isEnabled());
    menu.setEntryGreyed(3, "-T", false);  // only the "-G" marker counts
    EXPECT_FALSE(menu.getEntry(3)->isEnabled());
    // The matching marker undoes the greying that the "-T" call left in place.
    menu.enableEntry(3, "-G");
    EXPECT_TRUE(menu.getEntry(3)->isEnabled());
}

TEST(PopupMenu, EntryTextsByPositionAndChoice)
{
    std::unique_ptr<PopupMenu> menu(abMenu());
    SimpleString text;
    // The last argument picks the way of counting. With false, 1 is the second choice, "B"; with
    // true, it is the second entry, the separator, which reads back as "-".
    EXPECT_TRUE(menu->getEntryText(1, text, false));
    EXPECT_STREQ(text.text(), "B");
    EXPECT_TRUE(menu->getEntryText(1, text, true));
    EXPECT_STREQ(text.text(), "-");
    EXPECT_FALSE(menu->getEntryText(7, text, false));
    // A failed lookup clears the text, so the "-" from the call before does not linger.
    EXPECT_STREQ(text.text(), "");
    // Set without parsing, a marker stays in the title but is not read back; "-C" is.
    EXPECT_TRUE(menu->setEntryText(1, SimpleString("-GRaw"), false));
    EXPECT_EQ(title(*menu, 2), "-GRaw");
    EXPECT_TRUE(menu->getEntryText(1, text, false));
    EXPECT_STREQ(text.text(), "Raw");
    menu->setEntryText(1, SimpleString("-CKeep"), false);
    menu->getEntryText(1, text, false);
    EXPECT_STREQ(text.text(), "-CKeep");
    // With true the text is parsed as addEntry would do it, so "-T" turns the entry into a title
    // and leaves the text.
    EXPECT_TRUE(menu->setEntryText(0, SimpleString("-TTop"), true));
    EXPECT_TRUE(menu->getEntry(0)->isTitle());
    EXPECT_TRUE(menu->getEntryTitle(0, text));
    EXPECT_STREQ(text.text(), "Top");
    EXPECT_FALSE(menu->getEntryTitle(3, text));
    // An empty text is accepted and still takes up an entry.
    EXPECT_TRUE(menu->addEntryText(SimpleString("")));
    EXPECT_EQ(menu->getNbEntries(), 4);
}

TEST(PopupMenu, ValueProtocol)
{
    std::unique_ptr<PopupMenu> menu(abMenu());
    // One entry has three numbers here: choice index 1, entry position 2 and stored value 0.02.
    // selectIndex takes the first, getCurrent returns the second.
    menu->selectIndex(1);
    EXPECT_EQ(menu->getCurrent(), 2);
    EXPECT_FLOAT_EQ(menu->getValue(), 0.02f);
    EXPECT_EQ(menu->getSelectedIndex(), 1);

    menu->selectIndex(0);
    menu->setValue(2.0f);  // entry position 2, as a choice writes it
    // The position is converted at once, so the menu ends in the same state as after
    // selectIndex(1) and 2.0 is not kept as the value.
    EXPECT_EQ(menu->getCurrent(), 2);
    EXPECT_FLOAT_EQ(menu->getValue(), 0.02f);

    menu->selectIndex(0);
    // A separator cannot be chosen, so the former value 0.0 stays in place instead of 1.0.
    menu->setValue(1.0f);  // the separator: nothing changes
    EXPECT_EQ(menu->getCurrent(), 0);
    EXPECT_FLOAT_EQ(menu->getValue(), 0.0f);
    menu->setValue(9.0f);  // no such entry
    EXPECT_EQ(menu->getCurrent(), 0);

    // A value between two steps falls back to the step below it, here from 0.0301 to 0.02.
    menu->setValue(0.0301f);
    EXPECT_EQ(menu->getCurrent(), 2);
    EXPECT_FLOAT_EQ(menu->getValue(), 0.02f);  // the canonical form

    // Outside the list the value is still set, the entry stays.
    menu->selectIndex(5);
    // The two getters part here: getCurrent keeps the last entry that existed, while
    // getSelectedIndex follows the stored value.
    EXPECT_EQ(menu->getCurrent(), 2);
    EXPECT_EQ(menu->getSelectedIndex(), 5);
    EXPECT_FLOAT_EQ(menu->getValue(), indexToParameterValue(5));
}

TEST(PopupMenu, ChoiceByTheUserReachesTheListenerAndTheOwnerPhases)
{
    ScriptedResponder user;
    // Declared after the responder, so the scope ends before the responder it refers to is
    // destroyed.
    ResponderScope scope(&user);
    MenuListener listener;
    Owner owner;
    // The menu comes after the listener and the owner, so it is destroyed before the objects it
    // reports to.
    std::unique_ptr<PopupMenu> menu(abMenu(&listener));
    menu->setOwnerData(&owner);
    // The answer is an entry position, 2 for "B". It must be queued before the click, because the
    // menu asks the responder and applies the choice within onMouseDown.
    user.queueMenuEntry(2);
    Point where(15, 12);
    EXPECT_EQ(menu->onMouseDown(where, kLButton | kShift), kMouseHandled);
    EXPECT_EQ(menu->getLastMouseButtons(), kLButton | kShift);
    ASSERT_EQ(listener.values.size(), 1u);
    EXPECT_FLOAT_EQ(listener.values[0], 0.02f);
    EXPECT_EQ(menu->getSelectedIndex(), 1);
    EXPECT_EQ(owner.phases, (std::vector<std::int32_t>{0, 1}));
    // Phase 0 arrives while "A" is still selected, phase 1 once "B" has been taken over.
    EXPECT_EQ(owner.selectedAtPhase, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(owner.zeros, 0);
    ASSERT_EQ(user.requests().size(), 1u);
    // The responder is offered the separator as well, which is why its answers count positions and
    // not choices.
    EXPECT_EQ(user.requests()[0].entries, (std::vector<std::string>{"A", "-", "B"}));

    // A middle click opens nothing but still tells the owner both phases.
    EXPECT_EQ(menu->onMouseDown(where, kMButton), kMouseHandled);
    // Two phases from the first click and two from this one make four, while the request count
    // stays at one.
    EXPECT_EQ(owner.phases.size(), 4u);
    EXPECT_EQ(user.requests().size(), 1u);
    // A cancelled popup changes nothing.
    user.queueMenuCancel();
    menu->onMouseDown(where, kRButton);
    EXPECT_EQ(listener.values.size(), 1u);
    EXPECT_EQ(menu->getSelectedIndex(), 1);
}

TEST(PopupMenu, WheelStepsAndTellsTheListener)
{
    MenuListener listener;
    std::unique_ptr<PopupMenu> menu(abMenu(&listener));
    // Starts on the last choice, so the first turn up has somewhere to go.
    menu->selectIndex(1);
    // Up (distance above 0) with the default direction 1: the previous entry.
    menu->onWheel(Point(), 1.0f, 0);
    EXPECT_EQ(menu->getSelectedIndex(), 0);
    // The step goes by choices: from "B" at position 2 it lands on "A" at 0 and not on the
    // separator between them.
    EXPECT_EQ(title(*menu, menu->getCurrent()), "A");
    menu->onWheel(Point(), 1.0f, 0);
    EXPECT_EQ(menu->getSelectedIndex(), 0);  // stays at "A"
    // Six events from two turns: the second one, which could not move past "A", still sends the
    // full bracket with a change inside.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin", "changed", "end", "begin", "changed", "end"}));
    menu->onWheel(Point(), -1.0f, 0);
    EXPECT_EQ(menu->getSelectedIndex(), 1);
    menu->onWheel(Point(), -1.0f, 0);
    EXPECT_EQ(menu->getSelectedIndex(), 1);  // the last stays
    // A negative direction turns the wheel round.
    menu->wheelDirection = -1;
    // With the direction reversed, up means the next entry. "B" is the last, so the selection
    // stays; the turn down that follows moves back to "A".
    menu->onWheel(Point(), 1.0f, 0);
    EXPECT_EQ(menu->getSelectedIndex(), 1);
    menu->onWheel(Point(), -1.0f, 0);
    EXPECT_EQ(menu->getSelectedIndex(), 0);

    listener.events.clear();
    menu->wheelEnabled = 0;
    // A disabled wheel still reports the event as handled, but neither the selection nor the
    // listener notices it.
    EXPECT_TRUE(menu->onWheel(Point(), -1.0f, 0));
    EXPECT_EQ(menu->getSelectedIndex(), 0);
    EXPECT_TRUE(listener.events.empty());

    // Without entries a step has nothing to land on, and getCurrent answers -1.
    PopupMenu empty(0, 0, nullptr, 1);
    empty.step(1);
    // Index -1 is stored; the step conversion reads it back as 0.
    EXPECT_FLOAT_EQ(empty.Control::getValue(), indexToParameterValue(-1));
    EXPECT_EQ(empty.getCurrent(), -1);
}

TEST(PopupMenu, SelectByTextAppendAndCopy)
{
    std::unique_ptr<PopupMenu> menu(abMenu());
    // The search ignores case, so "b" finds "B" and nothing is appended although the second
    // argument would permit it.
    EXPECT_TRUE(menu->selectByText(SimpleString("b"), true));
    EXPECT_EQ(menu->getSelectedIndex(), 1);
    EXPECT_EQ(menu->getNbEntries(), 3);
    // "C" is missing, so it is appended and selected: entry position 3, but choice index 2, since
    // the separator is not counted.
    EXPECT_TRUE(menu->selectByText(SimpleString("C"), true));
    EXPECT_EQ(menu->getNbEntries(), 4);
    EXPECT_EQ(menu->getSelectedIndex(), 2);
    // With false a missing text is reported and the list left alone, so "D" is still absent for
    // the next call.
    EXPECT_FALSE(menu->selectByText(SimpleString("D"), false));
    menu->selectOrAppend(SimpleString("D"));
    EXPECT_EQ(menu->getNbEntries(), 5);
    EXPECT_EQ(menu->getSelectedIndex(), 2);  // appended, not selected
    // A text already in the list is selected instead, again whatever its case.
    menu->selectOrAppend(SimpleString("a"));
    EXPECT_EQ(menu->getSelectedIndex(), 0);

    SimpleString text;
    // The choices are now A, B, C and D at 0 to 3, so 3 is "D".
    menu->selectIndex(3);
    menu->getSelectedText(text);
    EXPECT_STREQ(text.text(), "D");
    StringList selected;
    menu->collectSelectedTexts(selected);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_STREQ(selected.textAt(0), "D");

    // A copy takes the entries, a submenu, the fixed label and the selection.
    auto* sub = new OptionMenu(Rect(), nullptr, 0);
    sub->addEntry("x");
    menu->addEntry(sub, "Sub");
    // Gives up the test's own reference. The entry keeps the submenu alive, so the pointer can
    // still be compared further down.
    sub->forget();
    menu->setFixedLabel("Fixed");
    PopupMenu copy(0, 0, nullptr, 9);
    // This entry must disappear: copyFrom replaces the list, and the six entries counted below are
    // those of the source.
    copy.addEntry("old");
    copy.copyFrom(menu.get());
    ASSERT_EQ(copy.getNbEntries(), 6);
    EXPECT_EQ(title(copy, 0), "A");
    EXPECT_TRUE(copy.getEntry(1)->isSeparator());
    ASSERT_NE(copy.getEntry(5)->getSubmenu(), nullptr);
    // The submenu is duplicated rather than shared, so the copy has a menu of its own with the
    // same entries.
    EXPECT_NE(copy.getEntry(5)->getSubmenu(), sub);
    EXPECT_EQ(copy.getEntry(5)->getSubmenu()->getEntry(0)->getTitle(), "x");
    EXPECT_STREQ(copy.getFixedLabel(), "Fixed");
    EXPECT_EQ(copy.getSelectedIndex(), 3);

    SimpleString found;
    OptionMenu* where = nullptr;
    // The search goes down into submenus. It hands back the menu that holds the match and the
    // title of the entry leading there, here "Sub"; for a match in the menu itself that title is
    // empty.
    EXPECT_TRUE(copy.findEntryByTitle("x", found, &where));
    EXPECT_EQ(where, copy.getEntry(5)->getSubmenu());
    EXPECT_STREQ(found.text(), "Sub");
    EXPECT_TRUE(copy.findEntryByTitle("C", found, &where));
    EXPECT_EQ(where, &copy);
    EXPECT_STREQ(found.text(), "");
    EXPECT_FALSE(copy.findEntryByTitle("zz", found, &where));
    // A failed search resets the pointer, which still held &copy from the call before.
    EXPECT_EQ(where, nullptr);
}

TEST(PopupMenu, FixedLabelAndChoiceCount)
{
    std::unique_ptr<PopupMenu> menu(abMenu());
    EXPECT_EQ(menu->getFixedLabel(), nullptr);
    const std::string longLabel(300, 'L');
    menu->setFixedLabel(longLabel.c_str());
    // A label of 300 characters is cut to 255.
    EXPECT_EQ(std::string(menu->getFixedLabel()), std::string(255, 'L'));
    // Null removes the label, and the getter answers null again as on a fresh menu.
    menu->setFixedLabel(nullptr);
    EXPECT_EQ(menu->getFixedLabel(), nullptr);
    // The count takes in the separator: three entries, though two of them can be chosen. Clearing
    // reportsChoiceCount turns the answer into 0.
    EXPECT_EQ(menu->getChoiceCount(nullptr), 3);
    menu->reportsChoiceCount = 0;
    EXPECT_EQ(menu->getChoiceCount(nullptr), 0);
}

TEST(PopupMenu, DecibelEntries)
{
    PopupMenu menu(0, 0, nullptr, 1);
    PopupMenu::addDecibelEntries(&menu);
    // The list runs from -24 to +10 in steps of one, which makes 35 entries. Entry i stands for i
    // - 24, so 24 is 0 db and 34 is +10 db; values above 0 carry a plus sign.
    ASSERT_EQ(menu.getNbEntries(), 35);
    SimpleString text;
    menu.getEntryText(24, text, false);
    EXPECT_STREQ(text.text(), " 0 db");
    menu.getEntryText(0, text, false);
    EXPECT_STREQ(text.text(), " -24 db");
    menu.getEntryText(25, text, false);
    EXPECT_STREQ(text.text(), " +1 db");
    menu.getEntryText(34, text, false);
    EXPECT_STREQ(text.text(), " +10 db");
}

TEST(PopupMenu, LooksAndResizing)
{
    PopupMenu menu(10, 20, nullptr, 1);
    menu.addEntry("A");
    menu.addEntry("B");
    // A selection other than 0 and the no-text style are set up first, so that the checks below
    // can see the look undo both.
    menu.selectIndex(1);
    menu.setStyle(menu.getStyle() | kNoTextStyle);
    EXPECT_EQ(menu.getViewSize(), Rect(10, 20, 120, 35));
    PopupMenu::applyStandardLook(&menu, themeColors[0], true);
    // The look keeps the top left corner and brings the menu from 110 by 15 to 100 by 20. The
    // mouse area has to follow, or clicks would miss the area that is drawn.
    EXPECT_EQ(menu.getViewSize(), Rect(10, 20, 110, 40));
    EXPECT_EQ(menu.getMouseableArea(), menu.getViewSize());
    EXPECT_TRUE(menu.getTransparency());
    EXPECT_EQ(menu.getFontColor(), themeColors[0]);
    EXPECT_EQ(menu.getBackColor(), kNoColor);
    EXPECT_EQ(menu.getFrameColor(), kNoColor);
    EXPECT_EQ(menu.getBackground(), nullptr);
    EXPECT_TRUE(menu.getStyle() & kCheckStyle);
    EXPECT_FALSE(menu.getStyle() & kNoTextStyle);
    EXPECT_EQ(menu.getSelectedIndex(), 0);
    PopupMenu::applyStandardLook(&menu, kWhite, false);
    EXPECT_EQ(menu.getViewSize(), Rect(10, 20, 110, 40));

    // Works on colours and transparency and leaves the 100 by 20 size, as the rectangle after the
    // move confirms.
    PopupMenu::applyPlainLook(&menu);
    EXPECT_EQ(menu.getFontColor(), kBlack);
    EXPECT_EQ(menu.getFrameColor(), kBlack);
    EXPECT_EQ(menu.getBackColor(), kWhite);
    EXPECT_FALSE(menu.getTransparency());

    menu.moveBy(5, -3);
    // Shifted by (5, -3): 10 + 5 = 15 and 20 - 3 = 17, with the mouse area moving along.
    EXPECT_EQ(menu.getViewSize(), Rect(15, 17, 115, 37));
    EXPECT_EQ(menu.getMouseableArea(), menu.getViewSize());

    TextLabel label(0, 0, 50, 14, nullptr, 0, -1, 1);
    FontDesc* before = label.getFont();
    // A size of -1 leaves that dimension as it is. The font changes with the height: 30 keeps the
    // label's own, 31 switches to boldFont12.
    resizeControl(&label, -1, 30);
    EXPECT_EQ(label.getViewSize(), Rect(0, 0, 50, 30));
    EXPECT_EQ(label.getFont(), before);
    resizeControl(&label, -1, 31);
    EXPECT_EQ(label.getViewSize(), Rect(0, 0, 50, 31));
    EXPECT_EQ(label.getMouseableArea(), label.getViewSize());
    EXPECT_EQ(label.getFont(), boldFont12);
    resizeControl(&label, 70, -1);
    EXPECT_EQ(label.getViewSize(), Rect(0, 0, 70, 31));
}

TEST(CodedPopupMenu, CodesAreTheValue)
{
    CodedPopupMenu menu(0, 0, nullptr, 4);
    // Codes are free numbers, neither consecutive nor tied to the position: 7 belongs to entry 0
    // and 9 to entry 1.
    menu.addEntryWithCode("1/4", 7);
    menu.addEntryWithCode("1/8", 9);
    // A fresh menu (value 0) answers the first entry's code.
    EXPECT_EQ(menu.getSelectedIndex(), 7);
    // The argument is a code here, not a choice index: 9 selects entry 1.
    menu.selectIndex(9);
    EXPECT_EQ(title(menu, menu.getCurrent()), "1/8");
    EXPECT_FLOAT_EQ(menu.getValue(), indexToParameterValue(9));
    EXPECT_EQ(menu.getSelectedIndex(), 9);
    SimpleString text;
    menu.getSelectedText(text);
    EXPECT_STREQ(text.text(), "1/8");
    // A code no entry carries: the value is set, the default text shows.
    menu.setDefaultText("a default text longer than thirty-one characters");
    menu.selectIndex(12);
    EXPECT_EQ(menu.getSelectedIndex(), 12);
    menu.getSelectedText(text);
    // The default text is kept to its first 31 characters.
    EXPECT_EQ(std::string(text.text()), std::string("a default text longer than thirty-one characters").substr(0, 31));
    // A choice writes the entry position; the value becomes the entry's code.
    menu.setValue(0.0f);
    EXPECT_EQ(menu.getSelectedIndex(), 7);
    menu.setValue(1.0f);
    EXPECT_EQ(menu.getSelectedIndex(), 9);
    // Checks the entry with this code and leaves the other one unchecked. With a code that no
    // entry carries, as 8 below, the answer is false.
    EXPECT_TRUE(menu.checkCodeAlone(7));
    EXPECT_TRUE(menu.isCheckEntry(0));
    EXPECT_FALSE(menu.isCheckEntry(1));
    EXPECT_FALSE(menu.checkCodeAlone(8));
    // Plain additions take their entry position as code.
    menu.addEntry("third", 0);
    EXPECT_EQ(menu.codeAt(2), 2);
    // The 0 passed as position does not put the entry in front, as it does in a plain PopupMenu:
    // "third" lands at the end, and its code 2 is that position.
    EXPECT_EQ(title(menu, 2), "third");
    menu.selectIndex(2);
    EXPECT_EQ(menu.getCurrent(), 2);
    CodedPopupMenu empty(0, 0, nullptr, 4);
    // An empty coded menu answers 0, although no entry backs that code.
    EXPECT_EQ(empty.getSelectedIndex(), 0);
}

TEST(ClickPositionedPopupMenu, OpensAtTheClick)
{
    // Records the menu's rectangle while the choice is being made. By the time onMouseDown
    // returns, the menu has its old place back and the temporary one could not be seen.
    struct Spy : ScriptedResponder {
        std::int32_t chooseMenuEntry(OptionMenu& menu) override
        {
            during = menu.getViewSize();
            return ScriptedResponder::chooseMenuEntry(menu);
        }
        Rect during;
    } user;
    ResponderScope scope(&user);
    MenuListener listener;
    ClickPositionedPopupMenu menu(30, 40, &listener, 6);
    EXPECT_EQ(menu.getViewSize(), Rect(30, 40, 140, 55));
    EXPECT_EQ(menu.getStyle(), kPopupStyle | kCheckStyle);
    menu.addEntry("one");
    menu.addEntry("two");
    user.queueMenuEntry(1);
    Point where(77, 48);
    EXPECT_EQ(menu.onMouseDown(where, kRButton), kMouseHandledNoMore);
    // While open, the menu is shrunk to a point at the click, x 77 and y 48 + 2 = 50, so the list
    // appears there and not at the menu's own corner.
    EXPECT_EQ(user.during, Rect(77, 50, 77, 50));
    EXPECT_EQ(menu.getViewSize(), Rect(30, 40, 140, 55));
    EXPECT_EQ(menu.getMouseableArea(), Rect(30, 40, 140, 55));
    EXPECT_EQ(menu.getClickX(), 77);
    EXPECT_EQ(menu.getClickY(), 48);
    EXPECT_EQ(menu.getSelectedIndex(), 1);
    // Moving the menu and back is not reported; the single change is the user's choice.
    EXPECT_EQ(listener.values.size(), 1u);
}

TEST(PopupMenu, DrawsTheCurrentEntryShortenedInTheMiddle)
{
    kittest::KitScope kitScope;
    // A fixed advance of 0.6 times the font size gives 11 * 0.6 = 6.6 units a character, so the
    // place of the cut does not depend on installed fonts.
    FixedAdvanceMeasurer fixed(0.6);
    setTextMeasurer(&fixed);
    const std::string longTitle = "Grand Piano Concert Hall";
    // Returns the number of pixels in which the menu differs from a picture drawn by hand with the
    // given text; 0 means identical.
    auto draw = [&](const char* shown, PopupMenu* menu) {
        // The expected picture: the test draws the text the menu should show.
        FontDesc font("ArialMT", 11);
        DrawContext expected(200, 40);
        expected.setFont(&font);
        expected.setFontColor(kBlack);
        expected.setFillColor(kWhite);
        // Fill, then frame, then text: a later step covers an earlier one, so this order has to
        // match the menu's own.
        expected.drawRect(menu->getViewSize(), DrawStyle::Filled);
        expected.setFrameColor(kBlack);
        expected.drawRect(menu->getViewSize(), DrawStyle::Stroked);
        expected.drawString(shown, menu->getViewSize(), TextAlign::Center);
        DrawContext actual(200, 40);
        menu->draw(&actual);
        int differing = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x)
                differing += actual.pixelAt(x, y) != expected.pixelAt(x, y);
        return differing;
    };
    PopupMenu menu(10, 10, nullptr, 1, false, false, 0, 80);
    PopupMenu::applyPlainLook(&menu);
    menu.addEntry(longTitle.c_str());
    menu.addEntry("-TShort");
    menu.selectIndex(0);
    // 80 units at 6.6 units a character hold 12 characters: "Gra..." + "Hall".
    SimpleString expectedText;
    {
        FontDesc font("ArialMT", 11);
        DrawContext probe(10, 10);
        probe.setFont(&font);
        // The expected text comes from truncateText itself, with the menu's font and width; the
        // two checks on its head and tail keep the comparison from agreeing on a wrong cut.
        auto shortened = truncateText(&probe, longTitle.c_str(), 80);
        ASSERT_TRUE(shortened);
        expectedText.assign(shortened->text());
    }
    EXPECT_EQ(std::string(expectedText.text()).substr(0, 3), "Gra");
    EXPECT_EQ(std::string(expectedText.text()).substr(std::strlen(expectedText.text()) - 6), "..Hall");
    EXPECT_EQ(draw(expectedText.text(), &menu), 0);
    // Counter-check: the uncut title has to give a different picture, or the comparison above
    // would prove nothing.
    EXPECT_GT(draw(longTitle.c_str(), &menu), 0);
    // The marker "-T" is not drawn, and selecting by index reaches a title entry too.
    menu.selectIndex(1);
    EXPECT_EQ(draw("Short", &menu), 0);
    // A fixed label is drawn in place of the current entry's title, whatever is selected.
    menu.setFixedLabel("Label");
    EXPECT_EQ(draw("Label", &menu), 0);
    // Without entries the menu draws an empty text.
    PopupMenu empty(10, 10, nullptr, 1, false, false, 0, 80);
    PopupMenu::applyPlainLook(&empty);
    EXPECT_EQ(draw("", &empty), 0);
    // The measurer is set globally and points to a local object, so it has to be taken back before
    // that object goes out of scope.
    setTextMeasurer(nullptr);
}

TEST(PopupMenu, OpenListShowsChecksGreyAndSeparators)
{
    kittest::KitScope kitScope;
    ScreenResponder screen;
    ResponderScope scope(&screen);
    toolkittest::FrameController controller(Rect(0, 0, 300, 200));
    Frame* frame = controller.frame();
    auto* menu = new PopupMenu(20, 10, nullptr, 1, false, false, kCheckStyle);
    menu->addEntry("First");
    menu->addEntry("-");
    menu->addEntry("-GGreyed");
    menu->addEntry("Chosen");
    menu->selectIndex(2);  // "Chosen": the separator is not counted
    frame->addView(menu);
    FrameDriver driver(frame);
    driver.click(40, 15);
    View* list = screen.openList();
    ASSERT_NE(list, nullptr);
    driver.idle();
    const Rect r = list->getViewSize();
    // Rows are 18 units high, so row i starts at the list's top + 18 * i. The check mark of
    // "Chosen", entry position 3, is probed 3 * 18 + 9 = 63 units below the top.
    const double cell = 18;
    auto row = [&](int i) { return r.top + i * cell; };
    // The check mark of the current entry: a dark square at the row's left.
    EXPECT_EQ(driver.pixelAt(int(r.left) + 5, int(row(3) + cell / 2)), Color(40, 40, 40));
    EXPECT_NE(driver.pixelAt(int(r.left) + 5, int(row(0) + cell / 2)), Color(40, 40, 40));
    // The separator: a grey line across the middle of its row.
    const int mid = int(std::floor(row(1) + cell / 2));
    EXPECT_EQ(driver.pixelAt(int(r.left) + 20, mid), Color(160, 160, 160));
    // Three pixels below the line the background shows again: the row holds a thin line and is not
    // filled with grey.
    EXPECT_EQ(driver.pixelAt(int(r.left) + 20, mid + 3), Color(245, 245, 245));
    // Greyed text has no dark pixels; the chosen entry's text has.
    auto darkest = [&](int i) {
        int low = 255;
        // The scan starts 12 units in, clear of the check mark, and stops short of the right edge,
        // so the result is about the text alone. The red channel is enough for grey tones.
        for (int y = int(row(i)); y < int(row(i) + cell); ++y)
            for (int x = int(r.left) + 12; x < int(r.right) - 1; ++x) {
                const Color c = driver.pixelAt(x, y);
                low = std::min(low, int(c.red));
            }
        return low;
    };
    // Two bounds for the greyed row: nothing darker than 140, but something below the background's
    // 245, so the text is there and merely pale.
    EXPECT_GE(darkest(2), 140);
    EXPECT_LT(darkest(2), 245);
    EXPECT_LT(darkest(3), 100);
    // A click on the greyed row chooses nothing; on "First" it chooses it.
    driver.click(r.left + 30, row(2) + 5);
    EXPECT_EQ(menu->getSelectedIndex(), 2);
    driver.click(40, 15);
    ASSERT_NE(screen.openList(), nullptr);
    // The position is read from the list that is open now, since the earlier pointer belongs to
    // the first opening.
    driver.click(screen.openList()->getViewSize().left + 30, screen.openList()->getViewSize().top + 5);
    EXPECT_EQ(menu->getSelectedIndex(), 0);
    screen.closeList();
    frame->removeView(menu, true);
}

// On screen the list stays open after the mouse down and takes the choice from a later
// click: the owner hears of the closing then, once, after the listener had the choice
// (a choice in a submenu's list too), or at a click outside the list; a menu removed
// while its list is open is not told.
TEST(PopupMenu, AListLeftOpenOnScreenTellsTheOwnerOfTheClosingAfterTheChoice)
{
    kittest::KitScope kitScope;
    ScreenResponder screen;
    ResponderScope scope(&screen);
    toolkittest::FrameController controller(Rect(0, 0, 300, 300));
    Frame* frame = controller.frame();
    MenuListener listener;
    Owner owner;
    auto* menu = new PopupMenu(20, 10, &listener, 1);
    auto* sub = new PopupMenu(0, 0, &listener, 2);
    sub->addEntry("Inner");
    menu->addEntry("First");
    menu->addEntry("Second");
    // The qualified call picks the overload of OptionMenu that takes a submenu.
    menu->kit::OptionMenu::addEntry(sub, "More");
    sub->forget();  // the entry holds it
    menu->setOwnerData(&owner);
    frame->addView(menu);
    FrameDriver driver(frame);
    // Gives a point 5 units down in row i of the list open at that moment. It has to be called
    // while a list is open, since openList() is null otherwise.
    auto rowOf = [&](int i) {
        const Rect r = screen.openList()->getViewSize();
        return Point(r.left + 30, r.top + 18 * i + 5);
    };

    driver.click(40, 15);
    ASSERT_NE(screen.openList(), nullptr);
    EXPECT_EQ(owner.phases, (std::vector<std::int32_t>{0})) << "still open: no closing yet";
    // The point is worked out before the click, because the click closes the list it is measured
    // from.
    const Point second = rowOf(1);
    driver.click(second.x, second.y);
    EXPECT_EQ(screen.openList(), nullptr);
    ASSERT_EQ(listener.values.size(), 1u);
    EXPECT_EQ(owner.phases, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(owner.selectedAtPhase.back(), 1) << "the closing comes after the choice";

    // Through the submenu's list: one closing, after the submenu's choice.
    driver.click(40, 15);
    const Point more = rowOf(2);
    driver.click(more.x, more.y);
    ASSERT_NE(screen.openList(), nullptr);
    EXPECT_EQ(owner.phases.size(), 3u) << "the submenu's list keeps the menu open";
    // The open list is now the submenu's, so row 0 means "Inner" and not "First".
    const Point inner = rowOf(0);
    driver.click(inner.x, inner.y);
    // Both menus report to the same listener, so the submenu's choice shows up as the second
    // value.
    EXPECT_EQ(listener.values.size(), 2u);
    EXPECT_EQ(owner.phases, (std::vector<std::int32_t>{0, 1, 0, 1}));

    // A click outside the list closes it without a choice.
    driver.click(40, 15);
    // (290, 290) is still within the 300 by 300 frame but clear of the list. The owner gets its
    // closing phase although no value changed.
    driver.click(290, 290);
    EXPECT_EQ(screen.openList(), nullptr);
    EXPECT_EQ(listener.values.size(), 2u);
    EXPECT_EQ(owner.phases, (std::vector<std::int32_t>{0, 1, 0, 1, 0, 1}));

    // Removed with its list open: nothing reaches the menu or its owner afterwards.
    driver.click(40, 15);
    ASSERT_NE(screen.openList(), nullptr);
    frame->removeView(menu, true);
    screen.closeList();
    // Six phases from the three finished rounds plus the opening of this one make seven; a closing
    // sent to the owner would make eight.
    EXPECT_EQ(owner.phases.size(), 7u);
}

TEST(PopupMenu, BackgroundShowsThePartUnderTheMenuOrItsOwnCorner)
{
    // A picture larger than the menu whose pixel (x, y) is (x, y, 100).
    Bitmap picture(200, 100, 1);
    std::uint8_t* bytes = picture.getPixelBuffer();
    ASSERT_NE(bytes, nullptr);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            // Rows are addressed through the buffer's own row length, which may be larger than
            // width * 4. The bytes of a pixel are alpha, red, green and blue.
            std::uint8_t* p = bytes + y * picture.getBufferRowBytes() + x * 4;
            p[0] = 255;
            p[1] = std::uint8_t(x);
            p[2] = std::uint8_t(y);
            p[3] = 100;
        }
    // The pixels were written straight into the buffer, so the bitmap has to be told that they
    // changed.
    picture.setBitsDirty();
    // Without text the probed pixels come from the picture alone. The menu covers x 30 to 110 and
    // y 40 to 55, so both probes lie inside it.
    PopupMenu menu(30, 40, nullptr, 1, false, false, kNoTextStyle, 80);
    menu.setBackground(&picture);
    DrawContext under(200, 100);
    menu.draw(&under);
    // The menu acts as a window: the pixel at (31, 41) on the canvas is the picture's own pixel
    // (31, 41).
    EXPECT_EQ(under.pixelAt(31, 41), Color(31, 41, 100));
    EXPECT_EQ(under.pixelAt(100, 50), Color(100, 50, 100));
    EXPECT_EQ(menu.getBackOffset(), Point(0, 0));  // restored after the draw
    menu.ownOriginBackground = 1;
    DrawContext own(200, 100);
    menu.draw(&own);
    // Now the picture starts at the menu's corner (30, 40): 31 - 30 and 41 - 40 give (1, 1), and
    // (100, 50) shows the picture's (70, 10).
    EXPECT_EQ(own.pixelAt(31, 41), Color(1, 1, 100));
    EXPECT_EQ(own.pixelAt(100, 50), Color(70, 10, 100));
}
