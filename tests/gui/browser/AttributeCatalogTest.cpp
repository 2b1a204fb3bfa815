// The catalog's ownership: it deletes each collected item once, the passed list only
// loses its pointers, and an unfilled catalog releases nothing but its lists. The
// sanitizer build of the tests reports a second delete or a leak of any item.
#include "AttributeCatalog.h"
#include "BrowserTestSupport.h"
#include "LibraryItemRef.h"
#include "SearchExpression.h"

#include <gtest/gtest.h>

namespace attributecatalogtest {

TEST(AttributeCatalog, AnUnfilledCatalogStartsEmpty)
{
    auto* catalog = new AttributeCatalog;
    EXPECT_EQ(catalog->entryCount(), 0);
    EXPECT_EQ(catalog->passed.count(), 0);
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
    libraries.index->collectEntries(catalog->entries, &catalog->attributeNames, nullptr);
    ASSERT_EQ(catalog->entryCount(), int(browsertest::fixtureItems().size()));
    // Every other item passed; the passed list shares them.
    for (int i = 0; i < catalog->entryCount(); i += 2)
        catalog->passed.addPointer(catalog->entryAt(i));
    // A parsed tree with children: the clear deletes the whole tree.
    catalog->searchTree = new SearchExpressionNode;
    SimpleString error;
    ASSERT_TRUE(parseSearchExpression(catalog->searchTree, "warm AND (pad OR keys)", error)) << error.text();
    catalog->levelValues[2].addCString("Pad");
    catalog->levelCounts[2] = 3;
    catalog->selectedName[1].assign("Mood");

    catalog->clear();
    EXPECT_EQ(catalog->entryCount(), 0);
    EXPECT_EQ(catalog->passed.count(), 0);
    EXPECT_EQ(catalog->searchTree, nullptr);
    EXPECT_EQ(catalog->levelValues[2].count(), 0);
    EXPECT_EQ(catalog->levelCounts[2], 0);
    EXPECT_TRUE(catalog->selectedName[1].isEmpty());

    // Filled again and destroyed without a clear: the destructor deletes the items.
    libraries.index->collectEntries(catalog->entries, &catalog->attributeNames, nullptr);
    for (int i = 0; i < catalog->entryCount(); ++i)
        catalog->passed.addPointer(catalog->entryAt(i));
    delete catalog;
}

} // namespace attributecatalogtest
