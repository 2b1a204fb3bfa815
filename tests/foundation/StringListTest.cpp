/*
 * Builds small string lists, changes them through one operation at a time, and compares the result
 * as a vector of texts, so order, duplicates and empty entries all count. Most tests start from
 * the listOf helper, and listTexts from the shared helpers turns a list back into plain strings.
 * Many operations take a trailing 0 or 1 that selects a mode, and the tests pin what each value
 * means for that call. Steps within a test build on the list left by the step before, so their
 * order matters.
 */
#include "StringList.h"

#include "FoundationTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace foundationtest;

namespace {

StringList listOf(std::initializer_list<const char*> texts)
{
    StringList list;
    for (const char* t : texts)
        list.addCString(t);
    return list;
}

} // namespace

TEST(StringList, AddWithAndWithoutDuplicates)
{
    StringList list;
    const SimpleString piano("Piano");
    list.add(piano, 0);
    list.add(piano, 0);
    EXPECT_EQ(list.count(), 1);
    list.add(piano, 1);
    list.addCopy(piano);
    EXPECT_EQ(list.count(), 3);
    EXPECT_NE(list.item(0), &piano);
    static_cast<ArrayBase&>(list).add(&piano);  // the virtual slot copies too
    EXPECT_EQ(list.count(), 4);
    // A null C string still takes a slot, as an unallocated entry at index 4, while index 5 is
    // past the end and yields null.
    list.addCString(nullptr);
    EXPECT_FALSE(list.item(4)->isAllocated());
    EXPECT_EQ(list.item(5), nullptr);
}

TEST(StringList, AddIfAbsentModes)
{
    StringList list = listOf({"Pad"});
    // The result 1 means a match was found and nothing was added. Mode 1 lets "Pad" match inside
    // "soft pad" despite the case; mode 0 wants the exact text, so "soft pad" and later "PAD" are
    // added.
    EXPECT_EQ(list.addIfAbsent("soft pad", 1), 1);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.addIfAbsent("soft pad", 0), 0);
    EXPECT_EQ(listTexts(list), (std::vector<std::string>{"Pad", "soft pad"}));
    EXPECT_EQ(list.addIfAbsent("soft pad", 0), 1);
    EXPECT_EQ(list.addIfAbsent("PAD", 0), 0);
    EXPECT_EQ(list.addIfAbsent(static_cast<const char*>(nullptr), 0), 1);
    EXPECT_EQ(list.count(), 3);
}

TEST(StringList, SetItemFillsWithEmptyEntries)
{
    StringList list;
    // Writing past the end grows the list: index 3 on an empty list first makes three empty
    // entries. A negative index is ignored.
    list.setItem(3, "x");
    EXPECT_EQ(listTexts(list), (std::vector<std::string>{"", "", "", "x"}));
    list.setItem(1, "y");
    list.setItem(-1, "z");
    SimpleString w("w");
    list.setItem(0, &w);
    EXPECT_EQ(listTexts(list), (std::vector<std::string>{"w", "y", "", "x"}));
}

TEST(StringList, CopiesOwnTheirStrings)
{
    StringList a = listOf({"one", "two", "one"});
    StringList b;
    b.copyFrom(a, 0);
    EXPECT_EQ(listTexts(b), (std::vector<std::string>{"one", "two"}));
    StringList c(a);
    EXPECT_EQ(c.count(), 3);
    EXPECT_NE(c.item(0), a.item(0));
    // Self-assignment must not clear the list before copying from it.
    c = c;
    EXPECT_EQ(c.count(), 3);
    b = a;
    EXPECT_EQ(b.differsFrom(a), 0);
    // Mode 0 skips texts already held, so appending the same list adds nothing.
    b.appendAll(a, 0);
    EXPECT_EQ(b.count(), 3);
    a.clear();
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(a.capacity(), 0);
    EXPECT_STREQ(b.textAt(1), "two");
}

TEST(StringList, SortSearchAndRemove)
{
    StringList list = listOf({"beta", "Alpha", "gamma", "alpha"});
    list.sortNoCase();
    // Only "beta" and "gamma" are checked by position, because "Alpha" and "alpha" tie when case
    // is ignored.
    EXPECT_STREQ(list.textAt(2), "beta");
    EXPECT_STREQ(list.textAt(3), "gamma");
    EXPECT_EQ(list.indexOf("GAMMA", 1), 3);
    EXPECT_EQ(list.indexOf("GAMMA", 0), -1);
    EXPECT_EQ(list.indexOf(static_cast<const char*>(nullptr), 0), -1);
    SimpleString beta("beta");
    EXPECT_EQ(list.indexOf(&beta), 2);

    StringList dup = listOf({"a", "b", "a", "c", "b"});
    dup.removeDuplicates(0);
    EXPECT_EQ(listTexts(dup), (std::vector<std::string>{"a", "b", "c"}));
    StringList adjacent = listOf({"a", "a", "b", "a", "a"});
    // Mode 1 drops only repeats that stand next to each other, so the later "a" survives; mode 0
    // above drops repeats anywhere.
    adjacent.removeDuplicates(1);
    EXPECT_EQ(listTexts(adjacent), (std::vector<std::string>{"a", "b", "a"}));

    StringList many = listOf({"x", "y", "x", "z"});
    EXPECT_TRUE(many.removeAll("x"));
    EXPECT_FALSE(many.removeAll("x"));
    EXPECT_FALSE(many.removeAll(static_cast<const char*>(nullptr)));
    EXPECT_EQ(many.removeText("y"), 1);
    EXPECT_EQ(listTexts(many), (std::vector<std::string>{"z"}));

    StringList base = listOf({"a", "b", "c", "b"});
    base.removeAllOf(listOf({"b", "q"}));
    EXPECT_EQ(listTexts(base), (std::vector<std::string>{"a", "c"}));
    base.removeAt(7);
    base.removeAt(0);
    EXPECT_EQ(listTexts(base), (std::vector<std::string>{"c"}));
}

TEST(StringList, CompareLists)
{
    EXPECT_EQ(StringList().differsFrom(StringList()), 0);
    EXPECT_EQ(listOf({"a"}).differsFrom(listOf({"A"})), 1);
    EXPECT_EQ(listOf({"a"}).differsFrom(listOf({"a", "b"})), 1);
    // Matches are counted over the argument's entries: "b", "b" and "c" give 3, where counting the
    // receiver's would give 2.
    EXPECT_EQ(listOf({"a", "b", "c"}).countCommon(listOf({"b", "b", "x", "c"})), 3);
    EXPECT_EQ(countSharedWords(listOf({"a"}), listOf({"a", "a"})), 2);
}

TEST(StringList, SearchWordsSkipShortStopAndNumericTokens)
{
    StringList words;
    words.setSearchWords(SimpleString("The Big Piano, 88 keys"), " ,.;", 0);
    // "The" goes as a stop word, not for its length, since "Big" is as short and stays.
    EXPECT_EQ(listTexts(words), (std::vector<std::string>{"Big", "Piano", "keys"}));
    words.setSearchWords(SimpleString("123 12a WITH under;Under.x"), " ,.;", 0);
    EXPECT_EQ(listTexts(words), (std::vector<std::string>{"12a"}));
    splitWords(words, SimpleString("The Big, 88"), " ,.;", 1);
    EXPECT_EQ(listTexts(words), (std::vector<std::string>{"The", "Big", "88"}));
    words.setSearchWords(SimpleString(nullptr, SimpleString::zeroed), " ", 1);
    EXPECT_EQ(words.count(), 0);
}

TEST(StringList, RecentItemsMoveToTheFront)
{
    RecentStringList recent(3);
    for (const char* t : {"a", "b", "c"})
        recent.pushRecent(SimpleString(t));
    EXPECT_EQ(listTexts(recent), (std::vector<std::string>{"c", "b", "a"}));
    recent.pushRecent(SimpleString("a"));
    EXPECT_EQ(listTexts(recent), (std::vector<std::string>{"a", "c", "b"}));
    // The list is full at three, so "d" pushes out "b", the least recently used.
    recent.pushRecent(SimpleString("d"));
    EXPECT_EQ(listTexts(recent), (std::vector<std::string>{"d", "a", "c"}));
    recent.pushRecent(SimpleString("d"));
    EXPECT_EQ(listTexts(recent), (std::vector<std::string>{"d", "a", "c"}));
}

TEST(StringList, MovingAnEntryKeepsItsString)
{
    StringList list = listOf({"a", "b", "c"});
    // The three steps cancel out: c a b after the move, c b a after the swap, a b c after the
    // reversal.
    list.move(2, 0);
    list.swap(1, 2);
    list.reverse();
    EXPECT_EQ(listTexts(list), (std::vector<std::string>{"a", "b", "c"}));
}
