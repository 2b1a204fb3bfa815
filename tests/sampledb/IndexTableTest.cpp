// The index answers its queries from a table read once per document. These tests
// hold the table-backed answers against a plain walk of the XML tree (the way the
// queries were answered before the table, kept here as the reference) over random
// libraries with awkward contents, and check that every kind of change to a
// document is seen by the next query.
#include "Index.h"
#include "IndexBase.h"
#include "IndexFixtures.h"
#include "IntArray.h"
#include "LibraryIndex.h"
#include "LibraryItemRef.h"
#include "StringList.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <strings.h>
#include <vector>

using namespace indexfixtures;
using brastel::test::makeTempDir;
using brastel::test::writeFileBytes;

namespace {

// ---- the reference: every query walks the document ------------------------------

const char* textOrEmpty(const XmlElement& element, const char* attribute)
{
    // The empty string is both the start value and the default, so a missing attribute reads like
    // an empty one and the result can go straight into a std::string.
    const char* value = "";
    element.getAttributeText(attribute, &value, "");
    return value;
}

// Holds copies of the text, so the pairs do not depend on the element handles they were read from.
struct ReferenceAttr {
    std::string name;
    std::string value;
};

// Keeps document order and repeated tags, since both affect the results: order decides which value
// is listed first, and a repeated tag counts again. Children that are not ATTR are skipped.
std::vector<ReferenceAttr> attrsOf(const XmlElement& entry)
{
    std::vector<ReferenceAttr> out;
    XmlElement attr;
    while (entry.nextChild(attr))
        if (attr.name.compare("ATTR") == 0)
            out.push_back({textOrEmpty(attr, "NAME"), textOrEmpty(attr, "VALUE")});
    return out;
}

// Returns one heap-allocated handle per ENTRY in document order, and the caller must delete each
// of them. The handles point into the library's document, so it must not change while they are in
// use.
std::vector<XmlElement*> referenceEntries(const IndexBase& library)
{
    std::vector<XmlElement*> out;
    // A library without a document has no root to walk and simply has no entries.
    if (!library.hasDocument())
        return out;
    XmlElement indexElement;
    while (library.root.nextChild(indexElement)) {
        // Entries under other top elements do not belong to the index, such as the one named
        // Hidden that the random files put under OTHER.
        if (indexElement.name.compare("INDEX") != 0)
            continue;
        XmlElement entry;
        while (indexElement.nextChild(entry)) {
            if (entry.name.compare("ENTRY") != 0)
                continue;
            auto* copy = new XmlElement;
            copy->node = entry.node;
            copy->name.assign("ENTRY");
            out.push_back(copy);
        }
    }
    return out;
}

// Decides whether one entry is found. Each of the first five filter names must be met by some tag
// of the entry, with any one of that filter's values, ignoring case. The text must then match as
// well, so a name hit does not excuse a failed filter.
bool referencePasses(const XmlElement& entry, const StringList* filterNames, const StringList* filterValues,
                     const char* text)
{
    const int filterCount = filterNames ? std::min(filterNames->count(), 5) : 0;
    const bool hasText = text && *text;
    // Reading the second character is valid here because the text is already known to hold at
    // least one.
    const bool oneLetter = hasText && text[1] == '\0';
    const std::vector<ReferenceAttr> attrs = attrsOf(entry);
    bool nameHit = false;
    // The name is tested only when a filter list is given, even an empty one. With a null list,
    // "pad" finds an entry tagged "Warm Pad" but not one that is merely named "Pad 3".
    if (filterNames) {
        const char* name = textOrEmpty(entry, "NAME");
        if (hasText && *name)
            nameHit = oneLetter ? std::toupper(static_cast<unsigned char>(name[0]))
                                      == std::toupper(static_cast<unsigned char>(text[0]))
                                : findIgnoringCase(name, text) != nullptr;
        for (int i = 0; i < filterCount; ++i) {
            bool satisfied = false;
            for (const ReferenceAttr& attr : attrs) {
                // Without value lists no tag can satisfy a filter, so any filter name then rejects
                // the entry. An empty value list has the same effect through the loop below.
                if (strcasecmp(attr.name.c_str(), filterNames->textAt(i)) != 0 || !filterValues)
                    continue;
                for (int v = 0; v < filterValues[i].count(); ++v)
                    if (strcasecmp(filterValues[i].textAt(v), attr.value.c_str()) == 0)
                        satisfied = true;
            }
            if (!satisfied)
                return false;
        }
    }
    if (!hasText || nameHit)
        return true;
    // A single letter is compared with the start of the name and never with tag values. Longer
    // text goes on to the values.
    if (oneLetter)
        return false;
    for (const ReferenceAttr& attr : attrs)
        if (findIgnoringCase(attr.value.c_str(), text))
            return true;
    return false;
}

// Appends to the names already there, so calling it for one library after another gives the
// expected result for the whole set.
void referenceSearch(const IndexBase& library, const StringList* filterNames, const StringList* filterValues,
                     const char* text, std::vector<std::string>& names)
{
    std::vector<XmlElement*> entries = referenceEntries(library);
    for (XmlElement* entry : entries) {
        if (referencePasses(*entry, filterNames, filterValues, text))
            names.push_back(textOrEmpty(*entry, "NAME"));
        // Deleted whether or not the entry passed, since the list hands over every handle.
        delete entry;
    }
}

// Lists each tag name of the passing entries once, in the order first met. An ATTR without NAME
// contributes the empty name.
void referenceNames(const IndexBase& library, StringList& collector, const StringList* filterNames,
                    const StringList* filterValues)
{
    std::vector<XmlElement*> entries = referenceEntries(library);
    for (XmlElement* entry : entries) {
        if (referencePasses(*entry, filterNames, filterValues, nullptr))
            for (const ReferenceAttr& attr : attrsOf(*entry))
                collector.addIfAbsent(attr.name.c_str(), 0);
        delete entry;
    }
}

struct Pair {
    const char* name;
    const char* value;
};

// Lists the values of one tag over the passing entries and counts, for each value, the entries'
// tags that occur together with the given pairs. Collector and counts are parallel, so when
// counting is on they must have equal lengths at the start. Results are added to what is already
// there, which lets the caller run it over several libraries in turn.
void referenceValues(const IndexBase& library, const char* tag, StringList& collector,
                     const StringList* filterNames, const StringList* filterValues, Pair first,
                     IntArray* firstCounts, Pair second, IntArray* secondCounts)
{
    // A null tag asks for tag names instead of values, and the counts are left alone.
    if (!tag) {
        referenceNames(library, collector, filterNames, filterValues);
        return;
    }
    // A pair without a name switches off its counter. An empty value is different: it is a real
    // value that an ATTR can match.
    if (!first.name || !*first.name)
        firstCounts = nullptr;
    if (!second.name || !*second.name)
        secondCounts = nullptr;
    std::vector<XmlElement*> entries = referenceEntries(library);
    for (XmlElement* entry : entries) {
        if (referencePasses(*entry, filterNames, filterValues, nullptr)) {
            const std::vector<ReferenceAttr> attrs = attrsOf(*entry);
            bool firstMatched = false;
            bool secondMatched = false;
            // The pairs are looked up over the whole entry first, because a matching tag may stand
            // after the value it counts for. With the pair Genre=Warm, an entry with Mood=Dark
            // followed by Genre=Warm still adds one to Dark.
            for (const ReferenceAttr& attr : attrs) {
                firstMatched |= firstCounts && attr.name == first.name && attr.value == (first.value ? first.value : "");
                secondMatched |= secondCounts && attr.name == second.name
                                 && attr.value == (second.value ? second.value : "");
            }
            for (const ReferenceAttr& attr : attrs) {
                // Compared exactly, unlike the filters: "mood" does not contribute to "Mood".
                if (attr.name != tag)
                    continue;
                int index = collector.indexOf(attr.value.c_str());
                if (index < 0) {
                    collector.addCString(attr.value.c_str());
                    index = collector.count() - 1;
                    // A new value gets a zero in the counts to keep the indexes in step. The
                    // second array grows only while the first is in use.
                    if (firstCounts) {
                        firstCounts->add(0);
                        if (secondCounts)
                            secondCounts->add(0);
                    }
                }
                // The second count rises only when both pairs match, so it can gain no more than
                // the first. An entry that carries the same tag and value twice is counted twice.
                if (firstMatched && firstCounts) {
                    ++*firstCounts->refAt(index);
                    if (secondMatched && secondCounts)
                        ++*secondCounts->refAt(index);
                }
            }
        }
        delete entry;
    }
}

// ---- random libraries ---------------------------------------------------------------

// Tag names and values in several spellings, an empty one, a Latin-1 letter, and
// texts that hold one another.
const char* const kTagNames[] = {"Mood", "mood", "Type", "Genre", "Era", "GENRE", ""};
// Dark, dark and DARK are one value to a filter but three to the exact pair tests. The letter t
// ends the first hex escape; a following letter from a to f or a digit would be read as part of
// it.
const char* const kTagValues[] = {"Dark", "dark", "Warm", "Warm Pad", "", "\xe9t\xe9", "Bright", "DARK", "Pad"};
const char* const kItemNames[] = {"Pad", "pad two", "Bass", "", "\xc9t\xe9 Keys", "Drone", "Arp"};

// Takes the remainder of the raw generator output rather than a library distribution, whose
// results may differ between standard libraries. A seed therefore gives the same choices
// everywhere. The result can be null when the pool holds a null, as the search texts do.
template <typename T, size_t N>
const char* pick(std::mt19937& random, T (&pool)[N])
{
    return pool[random() % N];
}

// An index file with two INDEX elements, a top element that is not an INDEX, entries
// without NAME, ATTRs without NAME or VALUE, repeated tags and children that are
// neither ENTRY nor ATTR.
std::string randomIndexText(std::mt19937& random, const std::string& library, int entries)
{
    // Pool texts are inserted without escaping, so they must not contain quotes, ampersands or
    // angle brackets.
    std::string text = indexHeader() + "<INDEX VERSION=\"2\">";
    for (int e = 0; e < entries; ++e) {
        // Halfway through, the first INDEX is closed and a second one opened. The Hidden entry
        // between them would show up in names and moods if a query did not check the top element.
        // With 200 entries this happens before entry 100.
        if (e == entries / 2)
            text += "</INDEX><OTHER><ENTRY NAME=\"Hidden\"><ATTR NAME=\"Mood\" VALUE=\"Hidden\"/></ENTRY></OTHER>"
                    "<INDEX VERSION=\"2\">";
        if (random() % 23 == 0)
            text += "<NOTE NAME=\"x\"/>";
        text += "<ENTRY";
        // About one entry in eleven has no NAME. The others end in their number, as in "Pad 7",
        // which makes names within a library differ, so a swapped pair shows up in the comparison.
        if (random() % 11 != 0)
            text += std::string(" NAME=\"") + pick(random, kItemNames) + " " + std::to_string(e) + "\"";
        text += " PATH=\"\">";
        // The first entry gets the Library tag in every file, the rest in about one case out of
        // three.
        if (e == 0 || random() % 3 == 0)
            text += "<ATTR NAME=\"Library\" VALUE=\"" + library + "\"/>";
        const int attrs = static_cast<int>(random() % 6);
        for (int a = 0; a < attrs; ++a) {
            // Looks like a Mood tag apart from its element name, so a reader that skips that check
            // would report the value "Comment".
            if (random() % 17 == 0)
                text += "<COMMENT NAME=\"Mood\" VALUE=\"Comment\"/>";
            text += "<ATTR";
            if (random() % 19 != 0)
                text += std::string(" NAME=\"") + pick(random, kTagNames) + "\"";
            if (random() % 19 != 0)
                text += std::string(" VALUE=\"") + pick(random, kTagValues) + "\"";
            text += "/>";
        }
        text += "</ENTRY>";
    }
    return text + "</INDEX>";
}

// A random filter: up to six names in any spelling, a value list each (sometimes
// empty), or no value lists at all.
struct RandomFilter {
    StringList names;
    // At most six lists are filled, so eight leave room to spare.
    StringList values[8];
    bool withNames = false;
    bool withValues = false;

    explicit RandomFilter(std::mt19937& random)
    {
        withNames = random() % 4 != 0;
        withValues = random() % 8 != 0;
        // Zero to six names: none gives an empty list, which differs from a null one, and six goes
        // past the limit of five that the reference applies.
        const int count = withNames ? static_cast<int>(random() % 7) : 0;
        for (int i = 0; i < count; ++i) {
            names.addCString(pick(random, kTagNames));
            // This local hides the member of the same name, hence the explicit this-> below.
            // Values are drawn even when the lists are withheld later, so withValues does not
            // change the number of draws.
            const int values = static_cast<int>(random() % 4);
            for (int v = 0; v < values; ++v)
                this->values[i].addCString(pick(random, kTagValues));
        }
    }
    // Both accessors return pointers into this object, which must outlive the query that uses
    // them. Null stands for "not given" and is kept apart from an empty list.
    const StringList* nameList() const { return withNames ? &names : nullptr; }
    const StringList* valueLists() const { return withValues ? values : nullptr; }
};

// Null and the empty text both mean no text. "zz" occurs in none of the pools. "2" occurs inside
// many names but starts none, since a name begins with a pool text or a space, so as a single
// letter it must find nothing.
const char* const kSearchTexts[] = {nullptr, "", "d", "D", "\xe9", "ar", "PAD", "warm p", "zz", "2"};

std::vector<std::string> textsOf(const StringList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list.textAt(i));
    return out;
}

std::vector<int> numbersOf(const IntArray& array)
{
    std::vector<int> out;
    for (int i = 0; i < array.count(); ++i)
        out.push_back(array.at(i));
    return out;
}

// Records the names in visiting order, reading a missing NAME in the same way as the reference
// does.
class VisitedNames : public EntryVisitor {
public:
    void visitEntry(const XmlElement& entry) override { names.push_back(textOrEmpty(entry, "NAME")); }
    std::vector<std::string> names;
};

class RandomLibraries : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override
    {
        // One generator makes the files and later the filters and texts of the test itself.
        // Seeding it first makes a whole run repeatable, and an extra draw anywhere changes
        // everything after it.
        random.seed(GetParam());
        root = makeTempDir("table");
        PointerArray list;
        for (const char* name : {"One", "Two", "Three"}) {
            const std::string folder = root + "/" + name;
            makeFolders(folder);
            // Between 150 and 299 entries for each library.
            writeFileBytes(folder + "/zmap.index", randomIndexText(random, name, 150 + static_cast<int>(random() % 150)));
            list.addPointer(makeLibrary(folder, name));
        }
        index = std::make_unique<Index>(list, -1);
        // If a library had failed to load, the reference walk would find no entries either, and
        // the comparisons could pass on empty results.
        ASSERT_EQ(index->libraryCount(), 3);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(index->libraryAt(i)->hasDocument());
    }

    // The old IndexSet answers: each library in list order.
    void referenceSetValues(const char* tag, StringList& collector, const RandomFilter& filter, Pair first,
                            IntArray* firstCounts, Pair second, IntArray* secondCounts)
    {
        // The same collector and counts run through the libraries in turn, so a value first met in
        // One keeps its place and its count grows with entries from Two and Three.
        for (int i = 0; i < index->libraryCount(); ++i)
            referenceValues(*index->libraryAt(i), tag, collector, filter.nameList(), filter.valueLists(), first,
                            firstCounts, second, secondCounts);
    }

    std::mt19937 random;
    std::string root;
    std::unique_ptr<Index> index;
};

} // namespace

TEST_P(RandomLibraries, SearchesFindWhatAWalkOfTheTreeFinds)
{
    for (int round = 0; round < 60; ++round) {
        const RandomFilter filter(random);
        const char* text = pick(random, kSearchTexts);
        std::vector<std::string> expected;
        // Computed afresh from the documents in each round, library by library in list order. That
        // is the order expected of the plain search and of order 7.
        for (int i = 0; i < index->libraryCount(); ++i)
            referenceSearch(*index->libraryAt(i), filter.nameList(), filter.valueLists(), text, expected);
        VisitedNames found;
        index->search(filter.nameList(), filter.valueLists(), found, text);
        ASSERT_EQ(found.names, expected) << "round " << round << " text " << (text ? text : "(none)");
        VisitedNames gathered;
        index->searchSorted(filter.nameList(), filter.valueLists(), gathered, text, 7);
        ASSERT_EQ(gathered.names, expected) << "round " << round;
        // Sorted: the same entries, ordered by name ignoring case, ties in walk order.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
        VisitedNames sorted;
        index->searchSorted(filter.nameList(), filter.valueLists(), sorted, text, 1);
        ASSERT_EQ(sorted.names, expected) << "round " << round;
    }
}

TEST_P(RandomLibraries, NamesValuesAndPairCountsMatchAWalkOfTheTree)
{
    // "Absent" occurs in no file, the empty tag matches an ATTR with a missing or empty NAME, and
    // null asks for the tag names.
    const char* const tags[] = {"Mood", "mood", "Genre", "Library", "", "Absent", nullptr};
    for (int round = 0; round < 80; ++round) {
        const RandomFilter filter(random);
        const char* tag = tags[random() % (sizeof tags / sizeof tags[0])];
        // The braces fix the order of the draws from left to right, so a seed gives the same pair
        // with every compiler. A null name, about one time in five, switches counting off for this
        // pair.
        const Pair first{random() % 5 ? pick(random, kTagNames) : nullptr,
                         random() % 7 ? pick(random, kTagValues) : nullptr};
        const Pair second{random() % 3 ? pick(random, kTagNames) : nullptr, pick(random, kTagValues)};
        const bool counting = random() % 4 != 0;

        // Both sides start from the same collector and counts: sometimes empty,
        // sometimes holding values (one twice) with counts already in.
        StringList expected, ours;
        IntArray expectedFirst, expectedSecond, ourFirst, ourSecond;
        if (random() % 2) {
            // The starting count of 7 shows whether counts are added to or reset, and "Elsewhere",
            // which no file contains, must keep it. All four arrays get one number per held value
            // to stay parallel to the collectors.
            for (const char* held : {"Warm", "Dark", "Warm", "Elsewhere"}) {
                expected.addCString(held);
                ours.addCString(held);
                for (IntArray* counts : {&expectedFirst, &expectedSecond, &ourFirst, &ourSecond})
                    counts->add(7);
            }
        }
        referenceSetValues(tag, expected, filter, first, counting ? &expectedFirst : nullptr, second,
                           counting ? &expectedSecond : nullptr);
        // The string exists only to be pointed to. For a null tag the query receives a null
        // pointer and not this empty text, which would be a tag of its own.
        const SimpleString tagText(tag ? tag : "");
        index->collectAttributeValues(tag ? &tagText : nullptr, ours, filter.nameList(), filter.valueLists(),
                                      first.name, first.value, counting ? &ourFirst : nullptr, second.name,
                                      second.value, counting ? &ourSecond : nullptr);
        ASSERT_EQ(textsOf(ours), textsOf(expected)) << "round " << round << " tag " << (tag ? tag : "(none)");
        ASSERT_EQ(numbersOf(ourFirst), numbersOf(expectedFirst)) << "round " << round;
        ASSERT_EQ(numbersOf(ourSecond), numbersOf(expectedSecond)) << "round " << round;

        StringList expectedNames, ourNames;
        StringList scratch;
        // The names are first gathered over all three libraries in one list, so a name found in
        // several is expected once.
        for (int i = 0; i < index->libraryCount(); ++i)
            referenceNames(*index->libraryAt(i), scratch, filter.nameList(), filter.valueLists());
        expectedNames.appendAll(scratch, 0);
        index->collectAttributeNames(ourNames, filter.nameList(), filter.valueLists());
        ASSERT_EQ(textsOf(ourNames), textsOf(expectedNames)) << "round " << round;
    }
    StringList all, expectedAll;
    for (int i = 0; i < index->libraryCount(); ++i)
        referenceNames(*index->libraryAt(i), expectedAll, nullptr, nullptr);
    index->collectAllAttributeNames(all);
    EXPECT_EQ(textsOf(all), textsOf(expectedAll));
    // Keeps two empty lists from passing as equal. Even with spellings merged, the files can yield
    // six names: Mood, Type, Genre, Era, the empty one and Library.
    EXPECT_GE(all.count(), 6);
}

// Each test above runs once per seed on freshly written libraries. Another seed in this list is
// enough to widen the coverage.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomLibraries, ::testing::Values(1u, 29u, 4711u));

// ---- changes reach the next query -------------------------------------------------

namespace {

// Starts each test with two entries, Apple in Red and Lime in Green, in an index that has already
// answered a query.
class ChangingIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = makeTempDir("changes");
        folder = root + "/Lib";
        makeFolders(folder);
        writeFileBytes(folder + "/zmap.index",
                       indexHeader() + "<INDEX VERSION=\"2\">"
                       "<ENTRY NAME=\"Apple\" PATH=\"\"><ATTR NAME=\"Library\" VALUE=\"Lib\"/>"
                       "<ATTR NAME=\"Color\" VALUE=\"Red\"/></ENTRY>"
                       "<ENTRY NAME=\"Lime\" PATH=\"\"><ATTR NAME=\"Library\" VALUE=\"Lib\"/>"
                       "<ATTR NAME=\"Color\" VALUE=\"Green\"/></ENTRY>"
                       "</INDEX>");
        PointerArray list;
        list.addPointer(makeLibrary(folder, "Lib"));
        index = std::make_unique<Index>(list, -1);
        // Besides checking the setup, this first query makes the index read its table. Without it,
        // a test's first query could read the changed document for the first time and would not
        // show whether an old table is replaced.
        ASSERT_EQ(colors(), "Red,Green");
    }

    // Lists the distinct colors in the order first met. The pairs and count arrays are null, so
    // nothing is counted.
    std::string colors()
    {
        StringList values;
        const SimpleString tag("Color");
        index->collectAttributeValues(&tag, values, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
        std::string out;
        for (int i = 0; i < values.count(); ++i)
            out += (out.empty() ? "" : ",") + std::string(values.textAt(i));
        return out;
    }

    // Uses a search without filter or text, which visits every entry in document order.
    std::string names()
    {
        VisitedNames collector;
        index->search(nullptr, nullptr, collector, nullptr);
        std::string out;
        for (const std::string& name : collector.names)
            out += (out.empty() ? "" : ",") + name;
        return out;
    }

    XmlElement entryNamed(const char* name)
    {
        XmlElement found;
        // The callback returns true to go on and false to stop at the first match. The result
        // refers to the node in the index's own document, so edits through it change what the
        // queries read. If no name matches, the handle stays unset.
        IndexBase::forEachEntry(index->libraryAt(0)->root, [&](XmlElement& entry, XmlElement&) {
            if (std::strcmp(textOrEmpty(entry, "NAME"), name) != 0)
                return true;
            found.node = entry.node;
            found.name.assign("ENTRY");
            return false;
        });
        return found;
    }

    std::string root;
    std::string folder;
    std::unique_ptr<Index> index;
};

} // namespace

TEST_F(ChangingIndex, AnEditOfTheDocumentIsSeenByTheNextQuery)
{
    // A tag added, a tag's value changed, an entry removed: each through the
    // document handles, between queries.
    XmlElement lime = entryNamed("Lime");
    XmlElement attr;
    // The new tag lands after Lime's Green, and as tags are read in order, Yellow comes last in
    // the next result.
    ASSERT_TRUE(lime.appendChild("ATTR", attr));
    attr.setAttribute("NAME", "Color");
    attr.setAttribute("VALUE", "Yellow");
    EXPECT_EQ(colors(), "Red,Green,Yellow");

    XmlElement apple = entryNamed("Apple");
    XmlElement child;
    // Changing an attribute leaves the chain of children as it is, so the walk can go on after the
    // edit.
    while (apple.nextChild(child))
        if (std::strcmp(textOrEmpty(child, "VALUE"), "Red") == 0)
            child.setAttribute("VALUE", "Crimson");
    // Crimson takes the place of Red at the front because Apple is still the first entry.
    EXPECT_EQ(colors(), "Crimson,Green,Yellow");

    XmlElement indexElement;
    ASSERT_TRUE(index->libraryAt(0)->root.nextChild(indexElement));
    // The removed entry's element is freed: a query that still used it would be caught
    // by the sanitizers.
    ASSERT_TRUE(indexElement.removeChild(apple));
    EXPECT_EQ(names(), "Lime");
    EXPECT_EQ(colors(), "Green,Yellow");
    // The result is the number of children removed, here just Lime. The INDEX element itself
    // stays, so the next queries run on a document without entries.
    ASSERT_EQ(indexElement.removeChildren("ENTRY"), 1);
    EXPECT_EQ(names(), "");
    EXPECT_EQ(colors(), "");
}

TEST_F(ChangingIndex, StoredRemovedAndReloadedItemsAreSeenByTheNextQuery)
{
    LibraryItemRef plum;
    fillItem(plum, "Plum", "Lib", folder, "Color=Purple;");
    // No entry named Plum exists yet, so the item is added, and it comes after the others.
    index->replaceItem(plum);
    EXPECT_EQ(names(), "Apple,Lime,Plum");
    EXPECT_EQ(colors(), "Red,Green,Purple");

    LibraryItemRef apple;
    // Filled without tags: name, library and folder are enough for the removal to find the entry.
    fillItem(apple, "Apple", "Lib", folder);
    ASSERT_EQ(index->removeItem(apple, 0), 1);
    EXPECT_EQ(names(), "Lime,Plum");
    EXPECT_EQ(colors(), "Green,Purple");

    // The store saved the file, the removal did not: loading it again replaces the
    // document and brings the apple back.
    ASSERT_EQ(index->libraryAt(0)->load(-1), 1);
    // Plum is back as well, because its entry was in the saved file.
    EXPECT_EQ(names(), "Apple,Lime,Plum");
    EXPECT_EQ(colors(), "Red,Green,Purple");
    // Without a document the queries still work and find nothing, and they must not answer from
    // the table of the dropped one.
    index->libraryAt(0)->dropDocument();
    EXPECT_EQ(names(), "");
    EXPECT_EQ(colors(), "");
}
