/*
 * Checks how a library list turns folders on disk into titled groups, and how libraries are opened
 * through it. Each test lays out a temporary tree before it constructs the list, then compares
 * groups flattened to "title:name|name|". The later steps of a test rely on the earlier ones,
 * since opening a library, creating a suite and adding a folder change what the list answers. The
 * last test covers the state shared between lists, which ends with the standard list.
 */
#include "GrooveFixtures.h"
#include "GrooveLibrary.h"
#include "GrooveLibraryList.h"
#include "LoopSuite.h"
#include "StringList.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace grooves_test;
using brastel::test::makeTempDir;

namespace {

std::string joined(const StringList& list)
{
    std::string out;
    for (int i = 0; i < list.count(); ++i)
        out += std::string(list.textAt(i)) + "|";
    return out;
}

// The title starts as "old" so that a call which leaves it untouched shows up: an index past the
// last group must give ":", not "old:".
std::string group(const GrooveLibraryList& list, int index, bool kitModules = false)
{
    SimpleString title("old");
    StringList names;
    if (kitModules)
        list.getKitModuleGroup(index, title, names);
    else
        list.getGroup(index, title, names);
    return std::string(title.text()) + ":" + joined(names);
}

} // namespace

TEST(GrooveLibraryList, OrderFilesSplitNamesFromKitModulesAndDropMissingFolders)
{
    const std::string base = makeTempDir("order");
    // The list is given the Support folder, yet it also finds "KIVO Libraries" beside it, so both
    // need a common parent.
    const std::string root = base + "/Support";
    makeFolders(root + "/Core Library/Drums");
    makeFolders(root + "/Core Library/Percussion");
    makeFolders(root + "/Core Library/Unlisted");
    // Ghost has no folder and the blank line no name, so both drop out, while Unlisted has a
    // folder but no line and stays out too. The dashes are kept as an entry; the "Kit Module
    // Categories:" line switches to the second group and appears in neither.
    writeText(root + "/Core Library/order.txt",
              "Drums\n\nGhost\n--------\nKit Module Categories:\nPercussion\n");
    // "a" is expected before "B", which a plain byte comparison would reverse.
    makeFolders(root + "/User Favorites/B");
    makeFolders(root + "/User Favorites/a");
    // A user library without a suite folder inside is left out; Full has one and is listed.
    makeFolders(base + "/KIVO Libraries/User Libraries/Empty");
    makeFolders(base + "/KIVO Libraries/User Libraries/Full/Suite");
    makeFolders(base + "/KIVO Libraries/EXP Libraries");

    GrooveLibraryList list(root.c_str());
    EXPECT_EQ(group(list, 0), "Core Library:Drums|--------|");
    EXPECT_EQ(group(list, 0, true), "Core Library:Percussion|");
    EXPECT_EQ(group(list, 1), "EXP Libraries:");
    EXPECT_EQ(group(list, 2), "User Libraries:Full|");
    EXPECT_EQ(group(list, 3), "User Favorites:a|B|");
    EXPECT_EQ(group(list, 7), ":");
    // The separator takes a slot: Drums 0, dashes 1, Percussion 2, Full 3, a 4, B 5. That is why
    // Percussion's path is at 2.
    ASSERT_EQ(list.getLibraryCount(), 6);
    EXPECT_STREQ(list.libraryPaths.textAt(0), (root + "/Core Library/Drums").c_str());
    EXPECT_STREQ(list.libraryPaths.textAt(2), (root + "/Core Library/Percussion").c_str());
    EXPECT_STREQ(list.libraryPaths.textAt(3), (base + "/KIVO Libraries/User Libraries/Full").c_str());
    EXPECT_EQ(list.findLibraryIndex("Percussion"), 2);
    EXPECT_EQ(list.findLibraryIndex("Ghost"), -1);
    EXPECT_EQ(list.getLibraryAt(9), nullptr);

    // The hand-over comes before the library is first opened, and the new library then carries the
    // suite name. Asking again returns the same object, and Percussion stays closed because
    // nothing asked for it.
    list.setHandOver("Drums", "Funk");
    GrooveLibrary* drums = list.getLibraryAt(0);
    ASSERT_TRUE(drums);
    EXPECT_STREQ(drums->startSuiteName.text(), "Funk");
    EXPECT_EQ(list.getLibraryAt(0), drums);
    EXPECT_EQ(isGrooveLibraryOpen("Drums"), 1);
    EXPECT_EQ(isGrooveLibraryOpen("Percussion"), 0);

    ASSERT_EQ(drums->createSuite("Funk"), 1);
    EXPECT_TRUE(list.findSuite("Drums", "Funk"));
    EXPECT_EQ(list.findSuite("Drums", "Soul"), nullptr);
    EXPECT_EQ(list.findLoop("Drums", "Funk", "Any"), nullptr);

    EXPECT_EQ(list.addLibraryFolder("Mine", 2), 1);
    // The added folder goes after slots 0 to 5, so existing indexes stay valid.
    EXPECT_EQ(list.findLibraryIndex("Mine"), 6);
}

TEST(GrooveLibraryList, TheExpGroupFollowsItsBuiltInOrderWithOneSeparator)
{
    // The separator falls between entries 5 and 6. It is dropped when nothing precedes it, as with
    // 7 and 10, but kept at the end when nothing follows, as with 0.
    struct Case {
        std::initializer_list<int> present;
        std::string expected;
    } cases[] = {
        {{}, ""},
        {{7, 10}, std::string(GrooveLibraryList::kExpLibraryNames[7]) + "|" + GrooveLibraryList::kExpLibraryNames[10] + "|"},
        {{5, 6}, std::string(GrooveLibraryList::kExpLibraryNames[5]) + "|-------------------------|" +
                     GrooveLibraryList::kExpLibraryNames[6] + "|"},
        {{0}, std::string(GrooveLibraryList::kExpLibraryNames[0]) + "|-------------------------|"},
    };
    for (const Case& c : cases) {
        const std::string base = makeTempDir("exp");
        const std::string root = base + "/Support";
        makeFolders(root);
        for (int i : c.present)
            makeFolders(base + "/KIVO Libraries/EXP Libraries/" + GrooveLibraryList::kExpLibraryNames[i]);
        GrooveLibraryList list(root.c_str());
        EXPECT_EQ(group(list, 1), "EXP Libraries:" + c.expected);
    }
    // A developer order file replaces the built-in order.
    const std::string base = makeTempDir("dev");
    makeFolders(base + "/Support");
    makeFolders(base + "/KIVO Libraries/EXP Libraries/Zed");
    makeFolders(base + "/KIVO Libraries/EXP Libraries/" + std::string(GrooveLibraryList::kExpLibraryNames[0]));
    // The built-in library 0 has a folder here too, but the file doesn't name it, so Zed stands
    // alone without a separator.
    writeText(base + "/KIVO Libraries/EXP Libraries/devorder.txt", "Zed\n");
    GrooveLibraryList list((base + "/Support").c_str());
    EXPECT_EQ(group(list, 1), "EXP Libraries:Zed|");
}

TEST(GrooveLibraryList, CustomGroupsAndTheEndOfTheLibraries)
{
    const std::string root = makeTempDir("custom");
    makeFolders(root + "/Mine/One");
    StringList folders, titles;
    folders.addCString("Mine");
    titles.addCString("My Grooves");
    GrooveLibraryList custom(root.c_str(), folders, titles);
    EXPECT_EQ(group(custom, 0), "My Grooves:One|");
    StringList names;
    custom.listLibraryNames(names);
    EXPECT_EQ(joined(names), "One|");
    {
        // The inner scope ends the standard list while the custom one lives on. After that no list
        // counts as existing, and the same request for "One" that succeeded inside the scope
        // returns null.
        GrooveLibraryList standard(root.c_str());
        EXPECT_TRUE(GrooveLibrary::findOrCreate(&custom, "One", 1));
        EXPECT_TRUE(grooveLibraryListsExist());
    }
    EXPECT_FALSE(grooveLibraryListsExist());
    EXPECT_EQ(GrooveLibrary::findOrCreate(&custom, "One", 1), nullptr);
}
