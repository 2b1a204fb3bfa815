#include "AttributeCatalog.h"

#include "LibraryItemRef.h"
#include "SearchExpression.h"

AttributeCatalog::AttributeCatalog()
{
    for (SimpleString& name : selectedName)
        name.assign("");
}

AttributeCatalog::~AttributeCatalog()
{
    clear();
}

void AttributeCatalog::clear()
{
    delete searchTree;
    searchTree = nullptr;
    // The passed list shares the items; it loses its pointers before they go.
    passed.clear();
    for (int i = entries.count() - 1; i >= 0; --i)
        delete static_cast<LibraryItemRef*>(entries.at(i));
    entries.clear();
    attributeNames.clear();
    for (int level = 0; level < kLevels; ++level) {
        selectedName[level].assign("");
        selectedValues[level].clear();
        levelNames[level].clear();
        levelValues[level].clear();
        columnViewState[level] = 0;
        levelCounts[level] = 0;
    }
}
