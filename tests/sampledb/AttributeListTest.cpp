/*
 * Exercises AttributeList, an ordered list of name and value pairs that may hold a name more than
 * once, and its stored text of the form name=value;. The tests go from escaping through parsing,
 * editing, lookup and sorting to text files, metadata files and XML. Many of them fill a list with
 * setAttribute or fromString and compare it through pairsOf or textOf, which checks order along
 * with content. fromString undoes the escapes of toString, and serializeXml carries the same text
 * in an XML attribute. isInternalAttribute also depends on the global authoring mode, so the test
 * that changes it puts it back.
 */
#include "AttributeList.h"

#include "MasterSwitches.h"
#include "StringList.h"
#include "TestSupport.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies the pairs in index order, so a comparison also catches wrong order, lost duplicates and
// changed case.
Pairs pairsOf(const AttributeList& list)
{
    Pairs pairs;
    for (int i = 0; i < list.count(); ++i)
        pairs.emplace_back(list.nameAt(i), list.valueAt(i));
    return pairs;
}

// Starts from an empty string because toString appends to what the string already holds. With all
// set, location attributes are included.
std::string textOf(const AttributeList& list, bool all)
{
    SimpleString out(nullptr, SimpleString::zeroed);
    list.toString(out, all);
    return out.text();
}

// escapeText rewrites its argument in place, so the text goes into a SimpleString first.
std::string escaped(const char* text)
{
    SimpleString s(text, SimpleString::zeroed);
    AttributeList::escapeText(s);
    return s.text();
}

std::string unescaped(const char* text)
{
    SimpleString s(text, SimpleString::zeroed);
    AttributeList::unescapeText(s);
    return s.text();
}

// Restores the authoring switch after a test changes it.
struct AuthoringModeGuard {
    // Read when the guard is made, so the guard has to stand before the first setAuthoringMode of
    // a test.
    int saved = authoringMode.load();
    // Runs also when a failed ASSERT leaves the test early, so later tests do not inherit the
    // changed mode.
    ~AuthoringModeGuard() { setAuthoringMode(saved); }
};

// A ';' is stored as '^' and a '=' as '~', and a '^' or '~' of the text is doubled. The doubling
// has to come before the replacing: the other way round, the '^' made from ';' would be doubled as
// well.
TEST(AttributeListEscaping, TextsAndTheirStoredForms)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a;b=c", "a^b~c"},
        {"^", "^^"},
        {"x^y", "x^^y"},
        {"~", "~~"},
        {"50% = half; more", "50% ~ half^ more"},
        {"a^;b", "a^^^b"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& [text, stored] : cases) {
        EXPECT_EQ(escaped(text.c_str()), stored) << text;
        EXPECT_EQ(unescaped(stored.c_str()), text) << stored;
    }
}

TEST(AttributeListEscaping, ToStringMatchesTheStepwiseEscape)
{
    // toString escapes in one pass; it must give the same bytes as the
    // two-step escape of the stored format.
    const char* texts[] = {"a;b=c", "^^;;", "~=~=", "^~;=x", "=;^~", "q"};
    // The texts put marks and separators side by side in different orders, where the two ways
    // could differ. For example, "^~;=x" must give "^^~~^~x".
    for (const char* value : texts) {
        AttributeList list;
        list.setAttribute("n", value, false);
        EXPECT_EQ(textOf(list, true), "n=" + escaped(value) + ";") << value;
    }
}

TEST(AttributeListEscaping, RoundTripsThroughTheAttributeText)
{
    AttributeList list;
    // Names are escaped like values. With no bare ';' or '=' left inside a text, the reader can
    // split items at ';' and names at the first '='.
    list.setAttribute("Key=Name;", "a;b=c", false);
    list.setAttribute("Mood", "50% = half; more", false);
    list.setAttribute("Caret", "^x~y", false);
    const std::string text = textOf(list, true);
    EXPECT_EQ(text, "Key~Name^=a^b~c;Mood=50% ~ half^ more;Caret=^^x~~y;");

    AttributeList back;
    back.fromString(text.c_str(), true);
    EXPECT_EQ(pairsOf(back), pairsOf(list));
    // toString leaves the stored texts unescaped.
    EXPECT_STREQ(list.valueAt(1), "50% = half; more");
}

TEST(AttributeListEscaping, TextsTheStoredFormCannotCarry)
{
    // The format is fixed by stored files; these texts do not come back.
    const std::vector<std::pair<std::string, std::string>> lossy = {
        {";;", "^"},      // "^^" also stands for one '^'
        {"==", "~"},
        {";^", "^;"},     // "^^^" reads as '^' then ';'
        {"a ", "a"},      // one final blank of a value is dropped
    };
    for (const auto& [value, comesBack] : lossy) {
        AttributeList list;
        list.setAttribute("n", value.c_str(), false);
        AttributeList back;
        back.fromString(textOf(list, true).c_str(), true);
        // The item itself must survive; just its value changes. ";;" is stored as "^^", which
        // reads back as one '^'.
        ASSERT_EQ(back.count(), 1) << value;
        EXPECT_EQ(std::string(back.valueAt(0)), comesBack) << value;
    }
}

TEST(AttributeListFromString, ItemRules)
{
    struct Case {
        const char* text;
        Pairs pairs;
    };
    // An item needs a '=' and a value that is not blank, but its name may be empty. Blanks and
    // tabs before a name or value are skipped, a blank after a name stays, and one final blank or
    // line break of a value goes: "value \n" keeps its blank. The first '=' splits, so "a=b=c" has
    // the value "b=c". Repeated pairs stay, and the last ';' may be missing.
    const std::vector<Case> cases = {
        {"Genre=Bass;Genre=Rock;", {{"Genre", "Bass"}, {"Genre", "Rock"}}},
        {"  Tag =\tvalue \n", {{"Tag ", "value "}}},
        {"a=;b;=c;", {{"", "c"}}},
        {";;;a=1;;;b=2", {{"a", "1"}, {"b", "2"}}},
        {"a=x\t;", {{"a", "x\t"}}},
        {"a= \t ;", {}},
        {"a=b=c;", {{"a", "b=c"}}},
        {"a=1;a=1;", {{"a", "1"}, {"a", "1"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        AttributeList list;
        list.fromString(c.text, true);
        EXPECT_EQ(pairsOf(list), c.pairs) << c.text;
    }
}

TEST(AttributeListFromString, WithoutReplaceKeepsOnlyLocationAttributes)
{
    AttributeList list;
    list.setAttribute("Library", "Core", false);
    list.setAttribute("Tag", "old", false);
    list.setAttribute("SubCategory", "Keys", false);
    // Without replace, the location attributes stay in their order and the new pairs follow them.
    // The old Tag goes, although it stood between two that stay.
    list.fromString("Tag=new;Mood=Dark;", false);
    EXPECT_EQ(pairsOf(list), (Pairs{{"Library", "Core"}, {"SubCategory", "Keys"},
                                    {"Tag", "new"}, {"Mood", "Dark"}}));

    list.fromString("x=1;", true);
    EXPECT_EQ(pairsOf(list), (Pairs{{"x", "1"}}));
}

TEST(AttributeListToString, LocationAttributesOnlyWithAll)
{
    AttributeList list;
    list.setAttribute("Directory", "/x", false);
    // The lower-case name shows that location attributes are recognised whatever their case.
    list.setAttribute("category", "Pads", false);
    list.setAttribute("Mood", "Dark", false);
    EXPECT_EQ(textOf(list, false), "Mood=Dark;");
    EXPECT_EQ(textOf(list, true), "Directory=/x;category=Pads;Mood=Dark;");

    // toString adds to the text already there and puts no separator between.
    SimpleString out("keep:", SimpleString::zeroed);
    list.toString(out, false);
    EXPECT_STREQ(out.text(), "keep:Mood=Dark;");
    EXPECT_EQ(textOf(AttributeList(), true), "");
}

TEST(AttributeListEditing, SetAttributeSingleAndMulti)
{
    AttributeList list;
    list.fromString("TAG=a;Other=1;tag=b;", true);
    // In single mode the pairs of that name go, whatever their case, and the new one is added at
    // the end. Both TAG=a and tag=b are gone, and Tag=x now stands after Other.
    list.setAttribute("Tag", "x", false);
    EXPECT_EQ(pairsOf(list), (Pairs{{"Other", "1"}, {"Tag", "x"}}));

    list.setAttribute("Tag", "X", true);   // already there ignoring case
    list.setAttribute("Tag", "y", true);
    EXPECT_EQ(pairsOf(list), (Pairs{{"Other", "1"}, {"Tag", "x"}, {"Tag", "y"}}));

    // A null or empty name or value changes nothing, in either mode.
    list.setAttribute(nullptr, "v", true);
    list.setAttribute("n", nullptr, true);
    list.setAttribute("", "v", false);
    list.setAttribute("n", "", false);
    EXPECT_EQ(list.count(), 3);
}

// The collection's shortcut must leave the same pairs as setAttribute in multi mode,
// including the pairs it refuses.
TEST(AttributeListEditing, AddPairUnlessPresentActsAsMultiSetAttribute)
{
    // Mixes new pairs, repeats that differ in case, null and empty texts, and blank values. Both
    // lists get the same calls in the same order.
    const std::vector<std::pair<const char*, const char*>> inputs = {
        {"Mood", "Warm"}, {"mood", "WARM"}, {"Mood", "Dark"}, {"Type", "Pad"},   {nullptr, "v"},
        {"n", nullptr},   {"", "v"},        {"n", ""},        {"n", " "},       {"n", "\t\n"},
        {"Type", "pad"},  {"Genre", "Pop"}, {"Mood", "Warm"}, {"Key", "C; D"},  {"Key", "c; d"}};
    AttributeList viaSet, viaShortcut;
    for (const auto& input : inputs) {
        viaSet.setAttribute(input.first, input.second, true);
        viaShortcut.addPairUnlessPresent(input.first, input.second);
    }
    EXPECT_EQ(pairsOf(viaShortcut), pairsOf(viaSet));
    // Also compared with a written-out result, since the two methods could agree and both be
    // wrong.
    EXPECT_EQ(pairsOf(viaShortcut),
              (Pairs{{"Mood", "Warm"}, {"Mood", "Dark"}, {"Type", "Pad"}, {"Genre", "Pop"}, {"Key", "C; D"}}));
}

// Names and values are both compared without case. The calls differ on a missing value: findPair
// and indexOf give -1 for a null one, while contains and containsPair called without one look for
// the name alone.
TEST(AttributeListEditing, LookupsIgnoreCase)
{
    AttributeList list;
    list.fromString("Genre=Bass;Genre=Rock;Mood=Dark;", true);
    EXPECT_TRUE(list.contains("genre", "ROCK"));
    EXPECT_TRUE(list.contains("MOOD"));
    EXPECT_FALSE(list.contains("genre", "Pop"));
    EXPECT_FALSE(list.contains(nullptr));
    EXPECT_FALSE(AttributeList().contains("x"));

    EXPECT_EQ(list.findPair("GENRE", "rock"), 1);
    EXPECT_EQ(list.findPair("Genre", nullptr), -1);
    EXPECT_EQ(list.findPair("Nope", "x"), -1);
    const SimpleString name("mood"), value("dark");
    EXPECT_EQ(list.indexOf(&name, &value), 2);
    EXPECT_EQ(list.indexOf(&name, nullptr), -1);
    EXPECT_TRUE(list.containsPair(&name, &value));
    EXPECT_TRUE(list.containsPair(&name));

    StringList values;
    const SimpleString genre("GENRE");
    // A name given in another case still collects the values of both Genre pairs, in list order.
    list.collectValues(&genre, &values);
    ASSERT_EQ(values.count(), 2);
    EXPECT_STREQ(values.textAt(0), "Bass");
    EXPECT_STREQ(values.textAt(1), "Rock");

    StringList names;
    // A name that occurs twice is collected once, at its first place. A null target must be
    // accepted as well.
    list.collectNames(&names);
    ASSERT_EQ(names.count(), 2);
    EXPECT_STREQ(names.textAt(0), "Genre");
    EXPECT_STREQ(names.textAt(1), "Mood");
    list.collectNames(nullptr);

    SimpleString first(nullptr, SimpleString::zeroed);
    EXPECT_EQ(list.getFirstValue("genre", first), 0);
    EXPECT_STREQ(first.text(), "Bass");
    // A miss returns -1 and also empties the output, so the "Bass" of the call before does not
    // stay behind.
    EXPECT_EQ(list.getFirstValue("none", first), -1);
    EXPECT_STREQ(first.text(), "");
}

TEST(AttributeListEditing, IndexedAccessAndRemoval)
{
    AttributeList list;
    list.fromString("Tag=a;TAG=b;Tag=c;x=1;", true);
    SimpleString name(nullptr, SimpleString::zeroed), value(nullptr, SimpleString::zeroed);
    EXPECT_TRUE(list.getAt(1, &name, &value));
    EXPECT_STREQ(name.text(), "TAG");
    EXPECT_STREQ(value.text(), "b");
    // The valid indexes are 0 to count - 1, here 0 to 3. Both sides of that range and a null name
    // target give false.
    EXPECT_FALSE(list.getAt(-1, &name, &value));
    EXPECT_FALSE(list.getAt(4, &name, &value));
    EXPECT_FALSE(list.getAt(0, nullptr, &value));

    const SimpleString newName("y"), newValue("2");
    list.setAt(3, &newName, &newValue);
    // An index past the end and a null value are ignored, so of the three calls just the one at
    // index 3 has an effect.
    list.setAt(9, &newName, &newValue);
    list.setAt(0, &newName, nullptr);
    EXPECT_EQ(pairsOf(list), (Pairs{{"Tag", "a"}, {"TAG", "b"}, {"Tag", "c"}, {"y", "2"}}));

    const SimpleString tag("Tag");
    // Takes out both Tag=a and Tag=c but leaves TAG=b, since a name without a value is matched
    // with its case.
    list.remove(&tag);   // exact name only
    EXPECT_EQ(pairsOf(list), (Pairs{{"TAG", "b"}, {"y", "2"}}));
    const SimpleString tagB("B");
    const SimpleString lowerTag("tag");
    list.remove(&lowerTag, &tagB);   // with a value: ignoring case
    EXPECT_EQ(pairsOf(list), (Pairs{{"y", "2"}}));

    list.fromString("Tag=a;TAG=b;z=1;", true);
    // Unlike remove with a name alone, removeAll ignores case, so TAG goes too.
    list.removeAll("Tag");
    EXPECT_EQ(pairsOf(list), (Pairs{{"z", "1"}}));
    // Indexes outside the list are ignored. The one pair left goes with index 0.
    list.removeAt(5);
    list.removeAt(-1);
    list.removeAt(0);
    EXPECT_EQ(list.count(), 0);
}

TEST(AttributeListNames, LocationAndInternal)
{
    // "xcategoryx" counts as a location too, so category is found anywhere in a name and not just
    // as the whole of it.
    for (const char* name : {"Library", "library", "DIRECTORY", "Category", "SubCategory", "xcategoryx"})
        EXPECT_TRUE(AttributeList::isLocationAttribute(name)) << name;
    for (const char* name : {"Libraries", "Dir", "Mood", ""})
        EXPECT_FALSE(AttributeList::isLocationAttribute(name)) << name;

    // Made before the mode changes, so that it saves the mode the test found.
    AuthoringModeGuard guard;
    setAuthoringMode(0);
    for (const char* name : {"size", "KEYWORDS", "image artist url", "_hidden", "Sublayer_1", "sublayer_6",
                             "SubCategory", "Library", "Featured Order"})
        EXPECT_TRUE(AttributeList::isInternalAttribute(SimpleString(name), false, false)) << name;
    // Sublayer_1 and Sublayer_6 are internal, but 7 and 10 are not. "Sublayer_10" begins with
    // "Sublayer_1", so matching by the start of the name would be wrong.
    for (const char* name : {"Mood", "Sublayer_7", "Sublayer_10", "Osc Type", "Sizes"})
        EXPECT_FALSE(AttributeList::isInternalAttribute(SimpleString(name), false, false)) << name;
    // The second argument widens the set: "Osc Type" is a user tag without it and internal with
    // it.
    EXPECT_TRUE(AttributeList::isInternalAttribute(SimpleString("osc type"), true, false));

    // While authoring, sub-layer and '_' names are user tags unless forced.
    setAuthoringMode(1);
    EXPECT_FALSE(AttributeList::isInternalAttribute(SimpleString("_hidden"), false, false));
    EXPECT_FALSE(AttributeList::isInternalAttribute(SimpleString("Sublayer_3"), false, false));
    EXPECT_TRUE(AttributeList::isInternalAttribute(SimpleString("Sublayer_3"), false, true));
    // Some names stay internal in authoring mode even when the third argument does not force it.
    EXPECT_TRUE(AttributeList::isInternalAttribute(SimpleString("Rtng"), false, false));
}

TEST(AttributeListSorting, ByNameIgnoringCaseValuesFollow)
{
    AttributeList list;
    // The values are all different, so a value that moved to another name would show. Kept in
    // their old order, equal names give A=1, a=0, b=2, B=9, b=5, c=3.
    list.fromString("b=2;A=1;c=3;a=0;B=9;b=5;", true);
    list.sortByName();
    const Pairs pairs = pairsOf(list);
    ASSERT_EQ(pairs.size(), 6u);
    for (size_t i = 1; i < pairs.size(); ++i)
        EXPECT_LE(strcasecmp(pairs[i - 1].first.c_str(), pairs[i].first.c_str()), 0);
    // Every pair survives with its own value; equal names keep their order.
    EXPECT_TRUE(list.contains("A", "1"));
    EXPECT_TRUE(list.contains("a", "0"));
    EXPECT_TRUE(list.contains("B", "9"));
    EXPECT_TRUE(list.contains("c", "3"));
    // The pairs b=2 and b=5 compare as equal by name, so the sort has to be stable to leave them
    // in this order.
    EXPECT_LT(list.findPair("b", "2"), list.findPair("b", "5"));
    EXPECT_STREQ(list.nameAt(5), "c");
}

TEST(AttributeListText, AppendAttributeText)
{
    AttributeList list;
    list.fromString("Tags=a;Other=z;tags=b;Tags=a;", true);
    struct Case {
        bool upper;
        int terminator;
        bool lastOnly;
        const char* label;
        const char* expected;
    };
    // Values are listed without repeats, so a, b, a gives "a, b", and the last one is b although
    // the last pair holds a. The terminator is ", " for 0, a line feed for 1 and nothing for 2.
    // upper changes the label and not the values, and an empty or null label leaves out the
    // "label: " part.
    const Case cases[] = {
        {true, 1, false, "tags", "TAGS: a, b\n"},
        {true, 1, true, "tags", "TAGS: b\n"},
        {false, 0, false, "Tags", "Tags: a, b, "},
        {false, 2, false, "", "a, b"},
        {false, 2, true, nullptr, "b"},
    };
    for (const Case& c : cases) {
        // The leading "<" proves that the text is added to the output and does not replace it.
        SimpleString out("<", SimpleString::zeroed);
        list.appendAttributeText("TAGS", c.label, out, c.upper, c.terminator, c.lastOnly);
        EXPECT_EQ(std::string(out.text()), std::string("<") + c.expected) << c.expected;
    }
    SimpleString out(nullptr, SimpleString::zeroed);
    list.appendAttributeText("Missing", "label", out, true, 1, false);
    // A name with no values adds nothing at all, not even its label.
    EXPECT_STREQ(out.text(), "");
}

TEST(AttributeListFiles, WriteTextFileSortsAndSkipsLocations)
{
    const std::string folder = brastel::test::makeTempDir("attrtxt");
    AttributeList list;
    list.fromString("Mood=Dark;Library=Core;Author=Me;Category=Pads;", true);
    const SimpleString path((folder + "/item.txt").c_str());
    // The lines come out sorted by name although the list is not, and the location attributes
    // Library and Category are left out.
    EXPECT_EQ(list.writeTextFile(&path), 1);
    EXPECT_EQ(brastel::test::readFileBytes(folder + "/item.txt"), "Author: Me\nMood: Dark\n");

    // An existing file is replaced.
    list.fromString("Zed=1;", true);
    EXPECT_EQ(list.writeTextFile(&path), 1);
    EXPECT_EQ(brastel::test::readFileBytes(folder + "/item.txt"), "Zed: 1\n");

    // Gives 0 for a null path and for a folder that does not exist.
    EXPECT_EQ(list.writeTextFile(nullptr), 0);
    const SimpleString bad((folder + "/missing/sub/item.txt").c_str());
    EXPECT_EQ(list.writeTextFile(&bad), 0);
}

TEST(AttributeListFiles, ReadMetadataFileMultiLineValuesWithoutSize)
{
    const std::string folder = brastel::test::makeTempDir("meta");
    ASSERT_TRUE(brastel::test::writeFileBytes(
        folder + "/Metadata.txt",
        "Genre: Bass\r\nNotes: line one\r\nline two\r\nsize: 12\r\n"));
    SimpleString out("x=1;", SimpleString::zeroed);
    // A line without ':' continues the value above it, so "line two" belongs to Notes. The line
    // break before a new key is dropped, and the blank after ':' stays in the text. The last
    // argument decides whether the size entry is kept.
    EXPECT_EQ(AttributeList::readMetadataFile(SimpleString(folder.c_str()), out, nullptr, false), 1);
    EXPECT_STREQ(out.text(), "x=1;Genre= Bass;Notes= line one\r\nline two;");

    SimpleString withSize(nullptr, SimpleString::zeroed);
    // The folder may end in '/' or not. The line break at the very end of the file stays in the
    // last value, so size holds "12\r\n".
    EXPECT_EQ(AttributeList::readMetadataFile(SimpleString((folder + "/").c_str()), withSize, nullptr, true), 1);
    EXPECT_STREQ(withSize.text(), "Genre= Bass;Notes= line one\r\nline two;size= 12\r\n;");

    // Read back as attributes, the leading blank goes and the lines stay.
    AttributeList list;
    list.fromString(out, true);
    EXPECT_TRUE(list.contains("Notes", "line one\r\nline two"));
    EXPECT_TRUE(list.contains("Genre", "Bass"));
}

TEST(AttributeListFiles, ReadMetadataFileEntryRules)
{
    const std::string folder = brastel::test::makeTempDir("meta2");
    ASSERT_TRUE(brastel::test::writeFileBytes(
        folder + "/Kit.txt",
        "Title: A: B\nCategory: Drums\nGenre: Pop\nGenre: pop\n: empty key\nLink:\n\n\nhttp://x\n"));
    SimpleString out(nullptr, SimpleString::zeroed);
    // A base name makes the reader look for that name with .txt in the folder, here Kit.txt.
    const SimpleString base("Kit");
    EXPECT_EQ(AttributeList::readMetadataFile(SimpleString(folder.c_str()), out, &base, false), 1);
    // ':' on a value's own line stays in the value; a location key is left
    // out of the text; the exact pair (ignoring case) once; an empty key is
    // dropped; a ':' after a line break starts a new key, and the blank lines
    // before it leave one line feed of the value open above it.
    EXPECT_STREQ(out.text(), "Title= A: B;Genre= Pop;Link=\n;http=//x\n;");
}

TEST(AttributeListFiles, ReadMetadataFileFailures)
{
    const std::string folder = brastel::test::makeTempDir("meta3");
    SimpleString out("keep", SimpleString::zeroed);
    EXPECT_EQ(AttributeList::readMetadataFile(SimpleString(folder.c_str()), out, nullptr, false), 0);
    ASSERT_TRUE(brastel::test::writeFileBytes(folder + "/metadata.txt", "no colon here\nat all\n"));
    // A file without a ':' has no entry and counts as a failure, like a missing file. In both
    // cases the output keeps its old text.
    EXPECT_EQ(AttributeList::readMetadataFile(SimpleString(folder.c_str()), out, nullptr, false), 0);
    EXPECT_STREQ(out.text(), "keep");
    // A base name whose file is missing falls back to the usual names.
    ASSERT_TRUE(brastel::test::writeFileBytes(folder + "/metadata.txt", "a: b"));
    const SimpleString base("Missing");
    EXPECT_EQ(AttributeList::readMetadataFile(SimpleString(folder.c_str()), out, &base, false), 1);
    // The entries follow the old text directly, so text that is to be parsed with them must
    // already end in ';'.
    EXPECT_STREQ(out.text(), "keepa= b;");
}

TEST(AttributeListFiles, ReadMetadataFileReadsAtMost9999Bytes)
{
    const std::string folder = brastel::test::makeTempDir("meta4");
    // "Long: " takes 6 bytes, the value 9990 and the line feed 1, so 9997 are used before "Late"
    // and the limit falls after its "La". With no ':' read, those two letters join the value
    // above.
    std::string text = "Long: " + std::string(9990, 'v') + "\nLate: never\n";
    ASSERT_GT(text.size(), 9999u);
    ASSERT_TRUE(brastel::test::writeFileBytes(folder + "/metadata.txt", text));
    SimpleString out(nullptr, SimpleString::zeroed);
    EXPECT_EQ(AttributeList::readMetadataFile(SimpleString(folder.c_str()), out, nullptr, false), 1);
    // 9999 bytes end in the middle of "Late": its ':' is never read.
    AttributeList list;
    list.fromString(out, true);
    ASSERT_EQ(list.count(), 1);
    EXPECT_STREQ(list.nameAt(0), "Long");
    EXPECT_EQ(std::string(list.valueAt(0)), std::string(9990, 'v') + "\nLa");
}

// Saves the list as an XML document held in a string and returns that text.
std::string writeListElement(AttributeList& list)
{
    SimpleString text(nullptr, SimpleString::zeroed);
    XmlDocument doc(&text);
    XmlElement element;
    // Checked with EXPECT because ASSERT can be used only in functions that return void.
    EXPECT_TRUE(doc.beginWriting(element));
    list.serializeXml(element, true);
    // Closed before the text is read, so that the document is complete in the string.
    doc.close();
    return text.text();
}

TEST(AttributeListXml, SaveLeavesOutLocationAndLoadReplaces)
{
    AttributeList list;
    list.setAttribute("Library", "Core", false);
    list.setAttribute("Mood", "Dark", false);
    const std::string xml = writeListElement(list);

    TiXmlDocument parsed;
    parsed.Parse(xml.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    ASSERT_FALSE(parsed.Error()) << xml;
    const TiXmlElement* root = parsed.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Value(), "ATTRIB_VALUE_DATA");
    // The whole list is one XML attribute in the stored text form, and its name is the same as
    // that of the element.
    EXPECT_STREQ(root->Attribute("ATTRIB_VALUE_DATA"), "Mood=Dark;");
    EXPECT_EQ(root->FirstChild(), nullptr);

    SimpleString source("<E ATTRIB_VALUE_DATA=\"a=1;b=2;\"/><F x=\"1\"/>", SimpleString::zeroed);
    XmlDocument doc(&source);
    XmlElement top;
    ASSERT_TRUE(doc.load(top));
    XmlElement e;
    ASSERT_TRUE(top.nextChild(e));
    // With false the same method loads. The old pairs go, also the location attribute Library,
    // which fromString without replace would have kept.
    list.serializeXml(e, false);
    EXPECT_EQ(pairsOf(list), (Pairs{{"a", "1"}, {"b", "2"}}));
    ASSERT_TRUE(top.nextChild(e));
    list.serializeXml(e, false);
    // F lacks the attribute, and loading from it empties the list instead of leaving the earlier
    // pairs.
    EXPECT_EQ(list.count(), 0);
}

TEST(AttributeListXml, Latin1AndSpecialCharactersSurviveAFile)
{
    const std::string folder = brastel::test::makeTempDir("attrxml");
    const std::string path = folder + "/list.xml";
    AttributeList list;
    // The bytes above 0x7F are Latin-1 and not valid UTF-8. The value mixes characters special to
    // XML with the list's own ';' and '=' and a line break, so both layers of escaping have to
    // work together.
    list.setAttribute("Caf\xe9", "na\xefve <\"&'> a;b=c\nnext", false);
    list.setAttribute("Mood", "\xc0 la \xfc", false);
    {
        XmlDocument doc;
        // With a path set, the document goes to a file; writeListElement passes a string instead.
        doc.path.assign(path.c_str());
        XmlElement element;
        ASSERT_TRUE(doc.beginWriting(element));
        list.serializeXml(element, true);
        ASSERT_TRUE(doc.close());
    }
    // An outside check that the file is well-formed, skipped where xmllint is not installed.
    if (brastel::test::haveTool("xmllint")) {
        std::string output;
        EXPECT_EQ(brastel::test::runCommand("xmllint --noout --nonet '" + path + "' 2>&1", &output), 0)
            << output;
    }
    TiXmlDocument parsed;
    // Legacy encoding takes the bytes as they are, without treating them as UTF-8.
    ASSERT_TRUE(parsed.LoadFile(path.c_str(), TIXML_ENCODING_LEGACY));
    ASSERT_NE(parsed.RootElement(), nullptr);

    XmlDocument doc;
    doc.path.assign(path.c_str());
    XmlElement top;
    ASSERT_TRUE(doc.load(top));
    XmlElement e;
    ASSERT_TRUE(top.nextChild(e));
    AttributeList back;
    back.serializeXml(e, false);
    EXPECT_EQ(pairsOf(back), pairsOf(list));
}

} // namespace

TEST(AttributeListFromString, OnlyValuesThatSavesKeepAreRead)
{
    // Reading drops one final blank, CR or LF (and leading blanks and tabs): a
    // value of nothing else would be lost by the next save, so it is not read,
    // and setAttribute refuses it the same way.
    struct Case {
        const char* text;
        Pairs pairs;
    };
    // In "x=\r\t" the final tab is not dropped and the leading CR is not skipped, so the value
    // stays whole. "a\n\n" loses one line feed and keeps the other.
    const std::vector<Case> cases = {
        {"x=\n;y=1;", {{"y", "1"}}},
        {"x=\r ;", {}},
        {"x=\n\n\n", {}},
        {"x=\r\t;", {{"x", "\r\t"}}},
        {"x=a\n\n;", {{"x", "a\n"}}},
    };
    for (const Case& c : cases) {
        AttributeList list;
        list.fromString(c.text, true);
        EXPECT_EQ(pairsOf(list), c.pairs) << c.text;
        AttributeList back;
        back.fromString(textOf(list, true).c_str(), true);
        // Just the count is compared, because a value can still shrink on the next round: "a\n"
        // comes back as "a".
        EXPECT_EQ(back.count(), list.count()) << c.text;
    }
    AttributeList list;
    // Tries each blank value on an empty list, so a count of 0 shows that none was taken.
    for (const char* value : {"\n", " \r", "\t \n", "  "})
        list.setAttribute("x", value, true);
    EXPECT_EQ(list.count(), 0);
    list.setAttribute("x", "\r\t", true);
    EXPECT_EQ(list.count(), 1);
}

TEST(AttributeList, ArgumentsMayPointIntoTheListItself)
{
    AttributeList list;
    list.fromString("a=1;b=2;c=3;a=4;", true);
    // The name read from the list is freed by the removal the call makes.
    list.setAttribute(list.nameAt(0), list.valueAt(2), false);
    // The call removed a=1 and a=4, yet the new pair has the right name and the value 3, so both
    // texts had to stay usable until the end of the call.
    EXPECT_EQ(pairsOf(list), (Pairs{{"b", "2"}, {"c", "3"}, {"a", "3"}}));
    list.removeAll(list.nameAt(0));
    EXPECT_EQ(pairsOf(list), (Pairs{{"c", "3"}, {"a", "3"}}));
    SimpleString name(list.nameAt(1));
    list.remove(&name);
    EXPECT_EQ(pairsOf(list), (Pairs{{"c", "3"}}));
    // The text to parse is the value of the pair that the replace clears. It is "3", which has no
    // '=', so the list ends up empty.
    list.fromString(list.valueAt(0), true);
    EXPECT_EQ(list.count(), 0);
    list.fromString("q=r;", true);
    SimpleString value;
    EXPECT_EQ(list.getFirstValue(list.nameAt(0), value), 0);
    EXPECT_STREQ(value.text(), "r");
}
