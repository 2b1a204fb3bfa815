/*
 * Checks searches, sorted searches, tag name lists and value counts, first on one library and then
 * on an Index over two. Search results reach the tests through a visitor that records each entry's
 * NAME in the order visited, so a joined string pins both which entries were found and their
 * order. The small library has a hand-written index file, and its expected results can be read off
 * that text. A larger generated library is compared with the answers of a separate Python reader,
 * and the last test builds two libraries from item files to check how an Index merges them.
 */
#include "IndexBase.h"

#include "Index.h"
#include "IndexFixtures.h"
#include "IntArray.h"
#include "StringList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace indexfixtures;
using brastel::test::makeTempDir;
using brastel::test::writeFileBytes;

namespace {

// Copies each name into its own string during the visit, so the results can be compared after the
// search has returned. An entry without NAME is recorded as an empty string.
class NameCollector : public EntryVisitor {
public:
    void visitEntry(const XmlElement& entry) override
    {
        const char* name = "";
        entry.getAttributeText("NAME", &name, "");
        names.push_back(name);
    }
    std::vector<std::string> names;
};

// The comma depends on the output so far being non-empty, so an empty name at the front leaves no
// trace in the result. The names used here are not empty.
std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ",") + name;
    return out;
}

// A hand-written library: Apple and avocado start with 'a', Banana's tags
// hold the text "apple", Cherry has no tags of interest.
class IndexQueries : public ::testing::Test {
protected:
    // The index file must be on disk before the library is opened. Its entries stand in neither
    // ascending nor descending order, so a result in file order cannot be mistaken for a sorted
    // one.
    void SetUp() override
    {
        folder = makeTempDir("queries") + "/Fruit";
        makeFolders(folder);
        writeFileBytes(folder + "/zmap.index",
                       indexHeader() + "<INDEX VERSION=\"2\">"
                       "<ENTRY NAME=\"Cherry\" PATH=\"\"><ATTR NAME=\"Library\" VALUE=\"Fruit\"/>"
                       "<ATTR NAME=\"Color\" VALUE=\"Red\"/><ATTR NAME=\"Size\" VALUE=\"Small\"/></ENTRY>"
                       "<ENTRY NAME=\"Apple\" PATH=\"\"><ATTR NAME=\"Library\" VALUE=\"Fruit\"/>"
                       "<ATTR NAME=\"Color\" VALUE=\"Red\"/><ATTR NAME=\"Size\" VALUE=\"Medium\"/></ENTRY>"
                       "<ENTRY NAME=\"avocado\" PATH=\"\"><ATTR NAME=\"Library\" VALUE=\"Fruit\"/>"
                       "<ATTR NAME=\"Color\" VALUE=\"Green\"/></ENTRY>"
                       "<ENTRY NAME=\"Banana\" PATH=\"\"><ATTR NAME=\"Library\" VALUE=\"Fruit\"/>"
                       "<ATTR NAME=\"Color\" VALUE=\"Yellow\"/><ATTR NAME=\"Note\" VALUE=\"not an Apple\"/></ENTRY>"
                       "</INDEX>");
        library.reset(makeLibrary(folder, "Fruit"));
        ASSERT_EQ(library->open(-1), 1);
    }

    // A negative order takes the plain search, any other value goes to searchSorted. Null
    // arguments are passed on unchanged, because a null filter list and an empty one give
    // different results.
    std::string search(const StringList* names, const StringList* values, const char* text,
                       int order = -1)
    {
        NameCollector collector;
        if (order < 0)
            library->search(names, values, collector, text);
        else
            library->searchSorted(names, values, collector, text, order);
        return joined(collector.names);
    }

    std::string folder;
    std::unique_ptr<LibraryIndex> library;
};

} // namespace

TEST_F(IndexQueries, FiltersAndSearchText)
{
    StringList noNames;
    StringList color;
    color.addCString("color");
    StringList red[1];
    red[0].addCString("RED");
    StringList empty[1];
    // Apple passes the first five filters: Red, Fruit, Medium, Red, Fruit. The sixth asks for a
    // size that no entry has, so Apple is found only if that filter is left out. Cherry already
    // fails the third filter, being Small.
    StringList six;
    StringList sixValues[6];
    for (const char* name : {"Color", "Library", "Size", "Color", "Library", "Size"})
        six.addCString(name);
    for (const char* value : {"red", "fruit", "medium", "red", "fruit", "NoSuchSize"}) {
        // The counter is static so that it survives from one value to the next. A full loop
        // advances it by exactly six, so a repeated run in the same process starts at slot 0
        // again.
        static int i = 0;
        sixValues[i++ % 6].addCString(value);
    }

    // The cases turn on whether a filter list is given at all, even an empty one. With a list,
    // names are searched too, so "apple" finds Apple by name and Banana by its Note. Without one
    // only tag values count, which leaves Banana, and a single letter finds nothing.
    struct Case {
        const char* what;
        const StringList* names;
        const StringList* values;
        const char* text;
        const char* expected;
    } cases[] = {
        {"no filter, no text: all", nullptr, nullptr, nullptr, "Cherry,Apple,avocado,Banana"},
        {"one letter, empty filter list: first letters, either case", &noNames, nullptr, "A", "Apple,avocado"},
        {"one letter without a filter list: nothing", nullptr, nullptr, "a", ""},
        {"longer text without a list: tag values only", nullptr, nullptr, "apple", "Banana"},
        {"longer text with a list: name or tag value", &noNames, nullptr, "apple", "Apple,Banana"},
        {"filter ignores case of names and values", &color, red, nullptr, "Cherry,Apple"},
        {"empty value list passes nothing", &color, empty, nullptr, ""},
        {"a sixth filter name is ignored", &six, sixValues, nullptr, "Apple"},
        {"filter and text together", &color, red, "ch", "Cherry"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(search(c.names, c.values, c.text), c.expected) << c.what;
}

TEST_F(IndexQueries, SortOrders)
{
    // Order 1 sorts by name ignoring case, which puts avocado between Apple and Banana. Order 2 is
    // the exact reverse.
    EXPECT_EQ(search(nullptr, nullptr, nullptr, 1), "Apple,avocado,Banana,Cherry");
    EXPECT_EQ(search(nullptr, nullptr, nullptr, 2), "Cherry,Banana,avocado,Apple");
    // Orders 4, 7 and 9 leave the entries in file order.
    EXPECT_EQ(search(nullptr, nullptr, nullptr, 4), "Cherry,Apple,avocado,Banana");
    EXPECT_EQ(search(nullptr, nullptr, nullptr, 7), "Cherry,Apple,avocado,Banana");
    EXPECT_EQ(search(nullptr, nullptr, nullptr, 9), "Cherry,Apple,avocado,Banana");
    // A shuffle: every entry once, and not always the same order.
    std::set<std::string> orders;
    for (int i = 0; i < 40; ++i) {
        NameCollector collector;
        library->searchSorted(nullptr, nullptr, collector, nullptr, 3);
        std::vector<std::string> sorted = collector.names;
        // This sort compares bytes, so capitals come before small letters and avocado ends up
        // last, unlike in order 1.
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(joined(sorted), "Apple,Banana,Cherry,avocado");
        orders.insert(joined(collector.names));
    }
    // Four entries have 24 possible orders. If they are about equally likely, forty equal shuffles
    // in a row are practically impossible, so the check does not depend on luck.
    EXPECT_GT(orders.size(), 1u);
}

TEST_F(IndexQueries, TagNamesAndValuesWithPairCounts)
{
    StringList names;
    library->collectAllAttributeNames(names);
    EXPECT_EQ(names.count(), 4);
    // Names are listed in the order they are first met: Library, Color and Size from Cherry, then
    // Note from Banana.
    EXPECT_STREQ(names.textAt(3), "Note");

    StringList values;
    IntArray first, second;
    SimpleString tag("Color");
    // The values come back as Red, Green, Yellow, and each count array gets one number per value
    // at the same index. The second count needs an entry to match both pairs, so it stays 0 for
    // Red although Cherry is Small.
    library->collectAttributeValues(&tag, values, nullptr, nullptr, "Size", "Medium", &first, "Size",
                                    "Small", &second);
    ASSERT_EQ(values.count(), 3);
    EXPECT_STREQ(values.textAt(0), "Red");
    EXPECT_EQ(first.at(0), 1);   // Apple: Red with Size=Medium
    EXPECT_EQ(second.at(0), 0);  // nobody carries both sizes
    EXPECT_EQ(first.count(), 3);
    // Pair tests compare exactly; counts accumulate over calls.
    library->collectAttributeValues(&tag, values, nullptr, nullptr, "size", "medium", &first, nullptr,
                                    nullptr, nullptr);
    EXPECT_EQ(first.at(0), 1);
    library->collectAttributeValues(&tag, values, nullptr, nullptr, "Size", "Small", &first, nullptr,
                                    nullptr, nullptr);
    // Cherry, Red and Small, adds one to the one that Apple left there earlier.
    EXPECT_EQ(first.at(0), 2);
}

TEST(IndexQueriesReference, SearchesAndCountsAgreeWithAnIndependentReader)
{
    const std::string root = makeTempDir("reference");
    pythonLines("make '" + root + "' 600 3");
    const std::string lib = root + "/Lib";
    std::unique_ptr<LibraryIndex> library(makeLibrary(lib, "Lib"));
    ASSERT_EQ(library->open(-1), 1);
    const std::string indexFile = lib + "/zmap.index";

    auto ours = [&](const char* text, const StringList* names, const StringList* values) {
        NameCollector collector;
        library->search(names, values, collector, text);
        return collector.names;
    };
    // The helper's output can end in an empty line, which would otherwise count as one more
    // result.
    auto reference = [&](const std::string& arguments) {
        auto lines = pythonLines("search '" + indexFile + "' " + arguments);
        if (!lines.empty() && lines.back().empty())
            lines.pop_back();
        return lines;
    };
    StringList none;
    StringList category;
    category.addCString("category");
    StringList pads[1];
    // One matching value is enough to pass the filter, and case is ignored, so the mixed spellings
    // must not matter.
    pads[0].addCString("pads");
    pads[0].addCString("KEYS");
    EXPECT_EQ(ours("dark", nullptr, nullptr), reference("dark"));
    EXPECT_EQ(ours("i", &none, nullptr), reference("i filters"));
    // The hex argument spells the same three bytes, e9 74 e9, so the command line carries plain
    // ASCII for text that is not.
    EXPECT_EQ(ours("\xe9t\xe9", &none, nullptr), reference("hex:e974e9 filters"));
    EXPECT_EQ(ours("quoted\" <12", nullptr, nullptr), reference("'quoted\" <12'"));
    EXPECT_EQ(ours(nullptr, &category, pads), reference("- category=pads,KEYS"));
    EXPECT_EQ(ours("warm", &category, pads), reference("warm category=pads,KEYS"));
    // Without this, two empty results would agree and the comparison above would prove nothing.
    EXPECT_FALSE(ours("warm", &category, pads).empty());

    StringList values;
    IntArray counts;
    SimpleString tag("Mood");
    library->collectAttributeValues(&tag, values, nullptr, nullptr, "Category", "Pads", &counts, nullptr,
                                    nullptr, nullptr);
    auto expected = pythonLines("counts '" + indexFile + "' Mood Category Pads");
    if (!expected.empty() && expected.back().empty())
        expected.pop_back();
    // The sizes must match before the loop uses the index of one list in the other. Each expected
    // line is the value, a tab and the count.
    ASSERT_EQ(static_cast<size_t>(values.count()), expected.size());
    for (int i = 0; i < values.count(); ++i)
        EXPECT_EQ(std::string(values.textAt(i)) + "\t" + std::to_string(counts.at(i)),
                  expected[static_cast<size_t>(i)]);
}

TEST(IndexSetQueries, CombineTheLibrariesInListOrder)
{
    const std::string root = makeTempDir("set");
    writeItem(root + "/One/b.zmap", "Mood=Dark;");
    writeItem(root + "/One/d.zmap", "Mood=Light;");
    writeItem(root + "/Two/a.zmap", "Mood=Dark;Genre=Pop;");
    PointerArray list;
    list.addPointer(makeLibrary(root + "/One", "One"));
    list.addPointer(makeLibrary(root + "/Two", "Two"));
    Index index(list, -1);

    NameCollector inOrder;
    index.search(nullptr, nullptr, inOrder, nullptr);
    EXPECT_EQ(joined(inOrder.names), "b,d,a");
    NameCollector sorted;
    // The sort runs across both libraries: a from the second library comes before b and d from the
    // first. Order 7 below keeps the list order.
    index.searchSorted(nullptr, nullptr, sorted, nullptr, 1);
    EXPECT_EQ(joined(sorted.names), "a,b,d");
    NameCollector gathered;
    index.searchSorted(nullptr, nullptr, gathered, nullptr, 7);
    EXPECT_EQ(joined(gathered.names), "b,d,a");

    StringList names;
    index.collectAllAttributeNames(names);
    EXPECT_EQ(names.count(), 3);  // Mood, Library, Genre: distinct over both
    StringList values;
    IntArray counts;
    SimpleString tag("Mood");
    // Only item a lies in library Two, and its mood is Dark. Light is still listed, with a count
    // of 0, because the pair affects the counts and not which values are collected.
    index.collectAttributeValues(&tag, values, nullptr, nullptr, "Library", "Two", &counts, nullptr,
                                 nullptr, nullptr);
    ASSERT_EQ(values.count(), 2);
    EXPECT_EQ(counts.at(values.indexOf("Dark")), 1);
    EXPECT_EQ(counts.at(values.indexOf("Light")), 0);

    XmlElement handle;
    int cursor = 0;
    int walked = 0;
    while (index.nextIndexElement(handle, cursor, nullptr))
        ++walked;
    EXPECT_EQ(walked, 2);  // one INDEX element per library
    SimpleString name;
    XmlElement any;
    // A handle that was never set to an entry has no name, which is reported as 0.
    EXPECT_EQ(index.entryName(any, name), 0);

    StringList perLibrary[2];
    perLibrary[0].addCString("x");
    perLibrary[1].addCString("y");
    // One slot per library in list order, followed by a null. Both items must arrive in the
    // target.
    StringList* lists[3] = {&perLibrary[0], &perLibrary[1], nullptr};
    StringList target;
    index.appendPerLibraryLists(lists, target);
    EXPECT_EQ(target.count(), 2);
}
