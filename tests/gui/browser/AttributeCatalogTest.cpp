// The catalog's ownership: it deletes each item object once, the passed list only
// loses its numbers, and an unfilled catalog releases nothing but its lists. The
// sanitizer build of the tests reports a second delete or a leak of any item. And
// the table read from the index's entry tables holds the items the index's own
// collection of item objects makes.
#include "AttributeCatalog.h"
#include "BrowserTestSupport.h"
#include "Index.h"
#include "LibraryItemRef.h"
#include "PointerArray.h"
#include "SearchExpression.h"

#include <gtest/gtest.h>

namespace attributecatalogtest {

TEST(AttributeCatalog, AnUnfilledCatalogStartsEmpty)
{
    auto* catalog = new AttributeCatalog;
    EXPECT_EQ(catalog->entryCount(), 0);
    EXPECT_EQ(catalog->passedCount(), 0);
    EXPECT_EQ(catalog->searchTree, nullptr);
    for (int level = 0; level < AttributeCatalog::kLevels; ++level) {
        EXPECT_TRUE(catalog->selectedName[level].isEmpty());
        EXPECT_EQ(catalog->levelCounts[level], 0);
        EXPECT_EQ(catalog->columnViewState[level], 0);
    }
    delete catalog;
}

TEST(AttributeCatalog, AFilledCatalogDeletesEachItemOnce)
{
    browsertest::FixtureLibraries libraries;
    auto* catalog = new AttributeCatalog;
    catalog->collectFrom(*libraries.index);
    ASSERT_EQ(catalog->entryCount(), int(browsertest::fixtureItems().size()));
    // Every other item passed, its object made; the passed list shares them.
    for (int i = 0; i < catalog->entryCount(); i += 2) {
        ASSERT_NE(catalog->entryAt(i), nullptr);
        catalog->passed.push_back(i);
    }
    // A parsed tree with children: the clear deletes the whole tree.
    catalog->searchTree = new SearchExpressionNode;
    SimpleString error;
    ASSERT_TRUE(parseSearchExpression(catalog->searchTree, "warm AND (pad OR keys)", error)) << error.text();
    catalog->levelValues[2].addCString("Pad");
    catalog->levelCounts[2] = 3;
    catalog->selectedName[1].assign("Mood");

    catalog->clear();
    EXPECT_EQ(catalog->entryCount(), 0);
    EXPECT_EQ(catalog->passedCount(), 0);
    EXPECT_EQ(catalog->searchTree, nullptr);
    EXPECT_EQ(catalog->levelValues[2].count(), 0);
    EXPECT_EQ(catalog->levelCounts[2], 0);
    EXPECT_TRUE(catalog->selectedName[1].isEmpty());

    // Filled again and destroyed without a clear: the destructor deletes the items.
    catalog->collectFrom(*libraries.index);
    for (int i = 0; i < catalog->entryCount(); ++i) {
        ASSERT_NE(catalog->entryAt(i), nullptr);
        catalog->passed.push_back(i);
    }
    delete catalog;
}

TEST(AttributeCatalog, TheTableHoldsTheItemsTheIndexCollectsAsObjects)
{
    browsertest::FixtureLibraries libraries;
    PointerArray objects;
    StringList objectNames;
    libraries.index->collectEntries(objects, &objectNames, nullptr);
    AttributeCatalog catalog;
    catalog.collectFrom(*libraries.index);
    ASSERT_EQ(catalog.entryCount(), objects.count());
    ASSERT_GT(objects.count(), 0);
    EXPECT_EQ(catalog.attributeNames.count(), objectNames.count());
    for (int i = 0; i < objectNames.count(); ++i)
        EXPECT_STREQ(catalog.attributeNames.textAt(i), objectNames.textAt(i));
    for (int i = 0; i < objects.count(); ++i) {
        auto* expected = static_cast<LibraryItemRef*>(objects.at(i));
        LibraryItemRef* item = catalog.entryAt(i);
        EXPECT_STREQ(item->name.text(), expected->name.text());
        EXPECT_STREQ(catalog.entryName(i), expected->name.text());
        EXPECT_STREQ(item->path.text(), expected->path.text());
        EXPECT_STREQ(item->library.text(), expected->library.text());
        EXPECT_STREQ(catalog.entryLibrary(i), expected->library.text());
        ASSERT_EQ(item->attributes.count(), expected->attributes.count()) << expected->name.text();
        for (int a = 0; a < item->attributes.count(); ++a) {
            EXPECT_STREQ(item->attributes.nameAt(a), expected->attributes.nameAt(a));
            EXPECT_STREQ(item->attributes.valueAt(a), expected->attributes.valueAt(a));
        }
        delete expected;
    }
}

TEST(AttributeCatalog, AddedItemsKeepTheirObjectsAndPairsAsTheyAre)
{
    AttributeCatalog catalog;
    auto* item = new LibraryItemRef;
    item->name.assign("Warm Pad");
    item->path.assign("/lib/Factory/Core");
    item->library.assign("Core");
    item->attributes.setAttribute("Mood", "Warm", true);
    item->attributes.setAttribute("Mood", "Soft", true);
    catalog.addEntry(item);
    ASSERT_EQ(catalog.entryCount(), 1);
    EXPECT_EQ(catalog.entryAt(0), item);
    EXPECT_EQ(catalog.entryAt(1), nullptr);
    EXPECT_TRUE(catalog.entryCurated(0));
    EXPECT_STREQ(catalog.entryLowerName(0), "warm pad");
    EXPECT_EQ(catalog.pairsEnd(0) - catalog.pairsBegin(0), 2);
    EXPECT_EQ(catalog.findEntry("Warm Pad", "Core", "/lib/Factory/Core"), 0);
    EXPECT_EQ(catalog.findEntry("Warm Pad", "Other", "/lib/Factory/Core"), -1);
    // A score sets the object's "_Sorvelle".
    catalog.setSorvelleScore(0, 7);
    SimpleString value;
    item->attributes.getFirstValue("_Sorvelle", value);
    EXPECT_STREQ(value.text(), "7");
}

} // namespace attributecatalogtest
