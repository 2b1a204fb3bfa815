// The nested menu's flat numbering, choices reported to the owner with check marks along
// the path, stepping, names, the prompt, and XML menus written by python3 and checked by
// xmllint before they are loaded.
#include "NestedPopupMenu.h"
#include "ModalResponder.h"
#include "PaneTestSupport.h"
#include "ToolkitTestSupport.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace kit;
using tktest::checkedPositions;
using toolkittest::RecordingListener;

namespace {

using tktest::ResponderScope;

// "A", submenu "S" with "x", "y", "z", then "B".
struct Fixture {
    // The owner is declared before the menu, so it outlives the menu that points to it. The root
    // has positions 0 "A", 1 "S", 2 "B"; the flat numbers are A 0, x 1, y 2, z 3, B 4, since a
    // submenu's title takes no number itself.
    RecordingListener owner;
    XmlMenu menu{10, 20, &owner};
    NestedPopupMenu* s = nullptr;
    Fixture()
    {
        menu.addEntry("A");
        s = menu.addSubMenu("S");
        s->addEntry("x");
        s->addEntry("y");
        s->addEntry("z");
        menu.addEntry("B");
    }
};

// Title for a flat index, or an empty string when no entry has that index, which lets tests check
// the range through it too.
std::string flatTitle(NestedPopupMenu& menu, std::int32_t flat)
{
    SimpleString t;
    menu.getEntryTitle(flat, t);
    return t.text();
}

} // namespace

TEST(NestedPopupMenu, Construction)
{
    RecordingListener owner;
    XmlMenu menu(5, 6, &owner);
    // The corner comes from the arguments; the size is 160 by 15.
    EXPECT_EQ(menu.getViewSize(), Rect(5, 6, 165, 21));
    EXPECT_EQ(menu.viewKind, 4);
    EXPECT_EQ(menu.getTag(), -1);
    EXPECT_EQ(menu.getStyle(), kPopupStyle | kCheckStyle);
    // The menu listens to itself, separately from its owner: it first turns a choice into a flat
    // index and then tells the owner.
    EXPECT_EQ(menu.getListener(), static_cast<ControlListener*>(&menu));
    EXPECT_EQ(menu.getOwner(), &owner);
    EXPECT_FALSE(menu.isSubmenu());
}

TEST(NestedPopupMenu, FlatNumbering)
{
    Fixture f;
    EXPECT_EQ(f.menu.countEntries(), 5);
    const std::vector<std::string> titles = {"A", "x", "y", "z", "B"};
    for (std::int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(flatTitle(f.menu, i), titles[std::size_t(i)]) << i;
    EXPECT_EQ(flatTitle(f.menu, 5), "");
    // Takes a root position: "B" is at 2, but "A" and the three entries of "S" come before it,
    // which gives 4.
    EXPECT_EQ(f.menu.flatIndexOf(2), 4);
    // The other direction: flat 3 is "z", which lies within the submenu at root position 1.
    EXPECT_EQ(f.menu.positionOfFlat(3), 1);
    EXPECT_EQ(f.menu.getSubmenuStart(0), 1);
    EXPECT_TRUE(f.s->isSubmenu());
    EXPECT_EQ(f.s->getTag(), 1);
    EXPECT_EQ(f.s->viewKind, 4);
    EXPECT_EQ(f.s->getOwner(), nullptr);

    // An empty submenu takes no number.
    RecordingListener owner;
    XmlMenu gap(0, 0, &owner);
    gap.addEntry("A");
    gap.addSubMenu("Empty");
    gap.addEntry("B");
    // Three root positions but only two numbers, so "B" at position 2 gets flat index 1.
    EXPECT_EQ(gap.countEntries(), 2);
    EXPECT_EQ(flatTitle(gap, 1), "B");
    EXPECT_EQ(gap.flatIndexOf(2), 1);

    // Entries added to an earlier submenu later still number right, two levels deep too.
    NestedPopupMenu* t = f.s->addSubMenu("T");
    t->addEntry("t0");
    t->addEntry("t1");
    // A submenu's tag matches the flat index at which it started when added: A, x, y and z precede
    // "T", as "A" alone preceded "S" with tag 1.
    EXPECT_EQ(t->getTag(), 4);
    // "w" follows "T" inside "S", so it becomes 6 and "B" moves from 4 to 7. Flat numbers are
    // therefore not stable while entries are still being added.
    f.s->addEntry("w");
    EXPECT_EQ(f.menu.countEntries(), 8);
    const std::vector<std::string> deeper = {"A", "x", "y", "z", "t0", "t1", "w", "B"};
    for (std::int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(flatTitle(f.menu, i), deeper[std::size_t(i)]) << i;
}

TEST(NestedPopupMenu, ChoiceInASubmenuReachesTheOwnerWithChecksAlongThePath)
{
    Fixture f;
    // Stands in for the user: each menu level takes one queued pick, so the picks are queued from
    // the root downwards, as positions within their own level and not as flat indices.
    ScriptedResponder user;
    ResponderScope scope(&user);
    user.queueMenuEntry(1);  // "S" in the root
    user.queueMenuEntry(1);  // "y" in "S"
    Point where(15, 25);
    f.menu.onMouseDown(where, kLButton);
    ASSERT_EQ(f.owner.calls.size(), 1u);
    // The owner hears of the choice once and from the root menu, even though the pick was made in
    // "S".
    EXPECT_EQ(f.owner.calls[0].control, &f.menu);
    // The owner gets the flat index in the form of a parameter value: "y" is 2, counted after "A"
    // and "x".
    EXPECT_FLOAT_EQ(f.owner.calls[0].value, indexToParameterValue(2));
    EXPECT_EQ(f.menu.getSelectedIndex(), 2);
    EXPECT_EQ(checkedPositions(f.menu), std::vector<std::int32_t>{1});
    EXPECT_EQ(checkedPositions(*f.s), std::vector<std::int32_t>{1});
    SimpleString text;
    f.menu.getSelectedText(text);
    EXPECT_STREQ(text.text(), "y");
    char buffer[256];
    // The call writes the selected entry's text to the buffer. The number it returns is not the
    // number of entries, which is 5 here.
    EXPECT_EQ(f.menu.getChoiceCount(buffer), 9999888);
    EXPECT_STREQ(buffer, "y");

    // A root entry: "B" at position 2 is flat index 4; the old marks go.
    user.queueMenuEntry(2);
    f.menu.onMouseDown(where, kLButton);
    ASSERT_EQ(f.owner.calls.size(), 2u);
    EXPECT_FLOAT_EQ(f.owner.calls[1].value, indexToParameterValue(4));
    EXPECT_EQ(checkedPositions(f.menu), std::vector<std::int32_t>{2});
    EXPECT_TRUE(checkedPositions(*f.s).empty());
}

TEST(NestedPopupMenu, ChoiceTwoLevelsDownReachesTheRootOwner)
{
    Fixture f;
    NestedPopupMenu* t = f.s->addSubMenu("T");
    t->addEntry("t0");
    t->addEntry("t1");
    ScriptedResponder user;
    ResponderScope scope(&user);
    // "T" was added after x, y and z, so it is at position 3 of "S". The flat order is A, x, y, z,
    // t0, t1, which makes the chosen "t1" number 5.
    user.queueMenuEntry(1);  // "S"
    user.queueMenuEntry(3);  // "T"
    user.queueMenuEntry(1);  // "t1"
    Point where(15, 25);
    f.menu.onMouseDown(where, kLButton);
    ASSERT_EQ(f.owner.calls.size(), 1u);
    EXPECT_EQ(f.owner.calls[0].control, &f.menu);
    EXPECT_EQ(f.menu.getSelectedIndex(), 5);
    EXPECT_EQ(flatTitle(f.menu, 5), "t1");
    EXPECT_EQ(checkedPositions(f.menu), std::vector<std::int32_t>{1});
    EXPECT_EQ(checkedPositions(*f.s), std::vector<std::int32_t>{3});
    EXPECT_EQ(checkedPositions(*t), std::vector<std::int32_t>{1});
}

TEST(NestedPopupMenu, SelectByNameStepAndNeighbours)
{
    Fixture f;
    EXPECT_TRUE(f.menu.selectByName("z"));
    EXPECT_EQ(f.menu.getSelectedIndex(), 3);
    // Submenu titles have no flat index and so cannot be selected; a failed search leaves the
    // selection as it was.
    EXPECT_FALSE(f.menu.selectByName("S"));  // only a submenu carries it
    EXPECT_EQ(f.menu.getSelectedIndex(), 3);
    EXPECT_TRUE(f.menu.selectByText(SimpleString("A"), false));
    EXPECT_EQ(f.menu.getSelectedIndex(), 0);
    EXPECT_TRUE(f.owner.calls.empty());  // selections tell no one

    f.menu.selectIndex(3);
    EXPECT_EQ(checkedPositions(f.menu), std::vector<std::int32_t>{1});
    EXPECT_EQ(checkedPositions(*f.s), std::vector<std::int32_t>{2});
    EXPECT_TRUE(f.menu.selectNext());
    EXPECT_EQ(f.menu.getSelectedIndex(), 4);
    // At the last entry the call reports false and stays at 4, as the step back to 3 right after
    // it confirms.
    EXPECT_FALSE(f.menu.selectNext());
    EXPECT_TRUE(f.menu.selectPrevious());
    EXPECT_EQ(f.menu.getSelectedIndex(), 3);
    f.menu.selectIndex(0);
    EXPECT_FALSE(f.menu.selectPrevious());

    // Step skips separators and stops at the ends.
    RecordingListener owner;
    XmlMenu stepped(0, 0, &owner);
    stepped.addEntry("A");
    stepped.addEntry("-");
    stepped.addEntry("-");
    NestedPopupMenu* sub = stepped.addSubMenu("S");
    sub->addEntry("-");
    sub->addEntry("s1");
    stepped.addEntry("B");
    stepped.selectIndex(0);
    // Flat numbers here are A 0, separators 1 and 2, the separator in "S" 3, s1 4 and B 5.
    // Separators count in the numbering although stepping passes over them.
    stepped.step(1);
    EXPECT_EQ(stepped.getSelectedIndex(), 4);  // over three separators to "s1"
    stepped.step(1);
    EXPECT_EQ(stepped.getSelectedIndex(), 5);
    stepped.step(1);
    EXPECT_EQ(stepped.getSelectedIndex(), 5);
    // An argument of 0 steps backwards: 5 to 4, then over the three separators to 0.
    stepped.step(0);
    stepped.step(0);
    EXPECT_EQ(stepped.getSelectedIndex(), 0);
    EXPECT_EQ(stepped.countSeparators(), 3);

    // The wheel steps and tells the owner; switched off it does nothing.
    stepped.onWheel(Point(), -1.0f, 0);
    // A negative wheel distance moves forward, from 0 over the separators to 4. Unlike step and
    // the select calls, the wheel reports to the owner.
    EXPECT_EQ(stepped.getSelectedIndex(), 4);
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0].control, &stepped);
    stepped.wheelEnabled = 0;
    stepped.onWheel(Point(), -1.0f, 0);
    EXPECT_EQ(stepped.getSelectedIndex(), 4);
    EXPECT_EQ(owner.calls.size(), 1u);
}

TEST(NestedPopupMenu, SelectFlatThenReportTheChoice)
{
    Fixture f;
    std::int32_t submenu = -1;
    // selectFlat sets the position only in the menu that holds the entry and returns that
    // submenu's index through the second argument. Neither the check marks nor the owner are
    // involved until onChoice is called with that menu.
    f.menu.selectFlat(2, submenu, 0);
    EXPECT_EQ(submenu, 0);
    EXPECT_EQ(f.s->getCurrent(), 1);  // "y" inside "S"
    // The menu that received the selection turns it into the flat index for the owner.
    f.menu.onChoice(nullptr, f.s);
    ASSERT_EQ(f.owner.calls.size(), 1u);
    EXPECT_FLOAT_EQ(f.owner.calls[0].value, indexToParameterValue(2));
    // Reset because the last call left 0 here; for an entry in the root the value has to read -1
    // afterwards.
    submenu = -1;
    f.menu.selectFlat(4, submenu, 0);
    EXPECT_EQ(submenu, -1);
    // getCurrent is a position in the root, so flat 4 becomes 2.
    EXPECT_EQ(f.menu.getCurrent(), 2);
    f.menu.onChoice(nullptr, &f.menu);
    EXPECT_FLOAT_EQ(f.owner.calls.back().value, indexToParameterValue(4));
    f.menu.selectFlat(9, submenu, 0);  // outside: nothing
    EXPECT_EQ(f.menu.getCurrent(), 2);

    // Separators before the entry count as positions.
    RecordingListener owner;
    XmlMenu spaced(0, 0, &owner);
    spaced.addEntry("a");
    spaced.addEntry("-");
    NestedPopupMenu* sub = spaced.addSubMenu("S");
    sub->addEntry("-");
    sub->addEntry("s");
    spaced.addEntry("b");
    submenu = -1;
    // Root positions are a 0, separator 1, S 2, b 3, while flat numbers are a 0, separator 1,
    // separator in "S" 2, s 3, b 4. Flat 4 is therefore position 3.
    spaced.selectFlat(4, submenu, 0);
    EXPECT_EQ(spaced.getCurrent(), 3);
    spaced.onChoice(nullptr, &spaced);
    EXPECT_EQ(spaced.getSelectedIndex(), 4);
    spaced.selectFlat(3, submenu, 0);
    // Submenus are counted among themselves: "S" is submenu 0 although it is at root position 2.
    // Inside it the separator takes position 0, so "s" is 1.
    EXPECT_EQ(submenu, 0);
    EXPECT_EQ(sub->getCurrent(), 1);
    spaced.onChoice(nullptr, sub);
    EXPECT_EQ(spaced.getSelectedIndex(), 3);
    SimpleString text;
    spaced.getSelectedText(text);
    EXPECT_STREQ(text.text(), "s");
}

TEST(NestedPopupMenu, ResetToPrompt)
{
    Fixture f;
    f.menu.selectIndex(2);
    f.menu.resetToPrompt();
    // The prompt is a selected index far outside the five entries, so no entry is checked and the
    // selected text is empty. Code that uses the index as an entry number has to allow for this.
    EXPECT_EQ(f.menu.getSelectedIndex(), 99050);
    EXPECT_STREQ(f.menu.getFixedLabel(), "Choose preset");
    EXPECT_TRUE(checkedPositions(f.menu).empty());
    EXPECT_TRUE(checkedPositions(*f.s).empty());
    SimpleString text;
    f.menu.getSelectedText(text);
    EXPECT_STREQ(text.text(), "");
}

TEST(NestedPopupMenu, SubmenuCapAndRemoval)
{
    RecordingListener owner;
    XmlMenu menu(0, 0, &owner);
    // Fills the menu up to its limit of 64 submenus. Each gets one entry, so the flat indices 0 to
    // 63 are all taken by an "e".
    for (int i = 0; i < 64; ++i) {
        NestedPopupMenu* sub = menu.addSubMenu(("S" + std::to_string(i)).c_str());
        ASSERT_NE(sub, &menu);
        sub->addEntry("e");
    }
    EXPECT_EQ(menu.getSubmenuCount(), 64);
    NestedPopupMenu* extra = menu.addSubMenu("S64");
    // A full menu returns itself instead of null, so callers can go on adding entries without a
    // check; those entries then land in the parent, as "landed" does at flat index 64.
    EXPECT_EQ(extra, &menu);
    extra->addEntry("landed");
    EXPECT_EQ(menu.getNbEntries(), 65);
    EXPECT_EQ(flatTitle(menu, 64), "landed");

    NestedPopupMenu* third = menu.getSubmenu(2);
    menu.removeSubMenu(third);
    // Removing a submenu takes its title entry out too, so "S3" moves up to position 2 and
    // "landed" falls from flat 64 to 63.
    EXPECT_EQ(menu.getSubmenuCount(), 63);
    EXPECT_EQ(menu.getNbEntries(), 64);
    EXPECT_EQ(menu.getEntry(2)->getTitle(), "S3");
    EXPECT_EQ(flatTitle(menu, 63), "landed");
    menu.removeSubMenu(third);  // gone already: nothing
    EXPECT_EQ(menu.getSubmenuCount(), 63);
    menu.removeAllEntry();
    // Clearing the entries also drops the submenus behind them.
    EXPECT_EQ(menu.getSubmenuCount(), 0);
    EXPECT_EQ(menu.countEntries(), 0);
}

TEST(NestedPopupMenu, CopyAndAppend)
{
    Fixture f;
    f.menu.selectIndex(3);
    RecordingListener owner;
    XmlMenu copy(0, 0, &owner);
    // The old entry and the fixed label are there to be replaced: copyFrom leaves 5 entries, not
    // 6, and no label.
    copy.addEntry("old");
    copy.setFixedLabel("label");
    copy.copyFrom(&f.menu);
    EXPECT_EQ(copy.countEntries(), 5);
    EXPECT_EQ(copy.getSubmenuCount(), 1);
    // The copy builds a submenu of its own, so the two menus do not share entries. The selection
    // is copied as well.
    EXPECT_NE(copy.getSubmenu(0), f.s);
    EXPECT_EQ(flatTitle(copy, 3), "z");
    EXPECT_EQ(copy.getSelectedIndex(), 3);
    EXPECT_EQ(copy.getFixedLabel(), nullptr);
    copy.appendEntriesFrom(&f.menu);
    EXPECT_EQ(copy.countEntries(), 10);
    // Appended entries are numbered after the existing five: 5 + 2 is the second "y".
    EXPECT_EQ(flatTitle(copy, 7), "y");
}

namespace {

// Wraps the given Python lines, which must assign the document to a variable called root, in the
// import and the write call, runs the script and returns the path of the XML file.
std::string writeMenuXml(const std::string& dir, const std::string& script)
{
    const std::string path = dir + "/menu.xml";
    const std::string py = dir + "/make.py";
    // The stream is a temporary and closes at the end of the statement, so the whole script is on
    // disk before Python starts.
    std::ofstream(py) << "import xml.etree.ElementTree as ET\n" << script
                      << "ET.ElementTree(root).write(r'" << path << "', encoding='ISO-8859-1')\n";
    // A failed run is recorded but does not stop the test; the caller's xmllint check is what
    // stops it.
    EXPECT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " " + py), 0);
    return path;
}

} // namespace

TEST(XmlMenu, LoadsEntriesAndSubmenusFromAnXmlText)
{
    if (!brastel::test::haveTool("xmllint"))
        GTEST_SKIP() << "xmllint missing";
    const std::string dir = brastel::test::makeTempDir("xmlmenu");
    // Attributes a0, a1 and so on are the entries, read until a number is missing: there is no a3,
    // so a4 is never reached. A lone "-" makes a separator and the prefix "-G" a disabled entry
    // without the prefix in its title. Child elements become submenus whatever their tag name,
    // titled by their name attribute.
    const std::string path = writeMenuXml(dir,
        "root = ET.Element('Menus')\n"
        "m = ET.SubElement(root, 'menu', {'a0': 'Sine', 'a1': '-', 'a2': '-GLocked', 'a4': 'never'})\n"
        "s = ET.SubElement(m, 'sub', {'name': 'Noise', 'a0': 'White', 'a1': 'Pink'})\n"
        "d = ET.SubElement(s, 'deeper', {'name': 'Deep', 'a0': 'D\\u00e9j\\u00e0'})\n"
        "ET.SubElement(m, 'sub', {'a0': 'Untitled'})\n");
    ASSERT_EQ(brastel::test::runCommand("xmllint --noout " + path), 0);
    const SimpleString text(brastel::test::readFileBytes(path).c_str());
    RecordingListener owner;
    XmlMenu menu(0, 0, &owner, &text);
    // Three attribute entries plus the titles of two submenus, which follow the entries.
    ASSERT_EQ(menu.getNbEntries(), 5);
    EXPECT_EQ(menu.getEntry(0)->getTitle(), "Sine");
    EXPECT_TRUE(menu.getEntry(1)->isSeparator());
    EXPECT_EQ(menu.getEntry(2)->getTitle(), "Locked");
    EXPECT_FALSE(menu.getEntry(2)->isEnabled());
    EXPECT_EQ(menu.getEntry(3)->getTitle(), "Noise");
    // A submenu without a name attribute still gets its place, with an empty title.
    EXPECT_EQ(menu.getEntry(4)->getTitle(), "");
    // Three entries in the root, then White, Pink and the one inside "Deep", then the one in the
    // nameless submenu.
    EXPECT_EQ(menu.countEntries(), 3 + 3 + 1);
    // The accented letters come back as single Latin-1 bytes, so the loader must not hand out
    // UTF-8 here.
    const std::vector<std::string> flat = {"Sine", "-", "Locked", "White", "Pink", "D\xe9j\xe0", "Untitled"};
    for (std::int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(flatTitle(menu, i), flat[std::size_t(i)]) << i;
}

TEST(XmlMenu, GapsBadTextAndNull)
{
    RecordingListener owner;
    XmlMenu menu(0, 0, &owner);
    const SimpleString gap("<r><m a0=\"one\" a2=\"three\"/></r>");
    EXPECT_TRUE(menu.loadFromText(&gap));
    // a1 is missing, so reading stops before a2 and "three" is not added.
    ASSERT_EQ(menu.getNbEntries(), 1);
    EXPECT_EQ(menu.getEntry(0)->getTitle(), "one");
    // Added after the entries already there.
    const SimpleString more("<r><m a0=\"two\"/></r>");
    menu.loadFromText(&more);
    EXPECT_EQ(menu.getNbEntries(), 2);

    testing::internal::CaptureStdout();
    const SimpleString broken("<r><m a0=\"x\"></r>");
    // The m element is never closed. The text is refused as a whole: its entry "x" is not added,
    // and the only message is a line on standard output.
    EXPECT_FALSE(menu.loadFromText(&broken));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Err\n");
    EXPECT_EQ(menu.getNbEntries(), 2);

    EXPECT_FALSE(menu.loadFromText(nullptr));
    // A root without a child element adds nothing.
    const SimpleString bare("<r a0=\"ignored\"/>");
    // Entries are read from the child of the root element, not from the root itself. The text
    // parses, so the result is still true.
    EXPECT_TRUE(menu.loadFromText(&bare));
    EXPECT_EQ(menu.getNbEntries(), 2);

    // Nested past the depth guard: refused as a text that does not parse.
    std::string deep;
    // Every element is closed again by the second loop, so the text is well formed and only its
    // depth of 400 can make the load fail.
    for (int i = 0; i < 400; ++i)
        deep += "<e a0=\"x\">";
    for (int i = 0; i < 400; ++i)
        deep += "</e>";
    const SimpleString tooDeep(deep.c_str());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(menu.loadFromText(&tooDeep));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Err\n");
    EXPECT_EQ(menu.getNbEntries(), 2);
}
