// The browser's filters over a typed search text: the text is parsed into the search
// tree and every item of a small catalog is run through the levels and the tree.
#include "BrowserFilters.h"
#include "FuzzSupport.h"
#include "LibraryItemRef.h"

namespace {

AttributeCatalog& fuzzCatalog()
{
    static AttributeCatalog* catalog = [] {
        auto* made = new AttributeCatalog;
        const char* const names[] = {"Warm Pad", "Grand Piano", "k", "", "Dark (Strings)"};
        const char* const tags[][2] = {{"Category", "Pad"}, {"Mood", "Warm"}, {"Keywords", "soft, lush"},
                                       {"Mood", "NOT"}, {"Type", "AND OR"}};
        int i = 0;
        for (const char* name : names) {
            auto* item = new LibraryItemRef;
            item->name.assign(name);
            item->path.assign(i % 2 ? "/lib/Factory/x" : "/home/u/User/y");
            item->attributes.setAttribute(tags[i][0], tags[i][1], true);
            made->addEntry(item);
            ++i;
        }
        for (int level = 0; level < AttributeCatalog::kLevels; ++level)
            made->selectedValues[level].addCString("All");
        return made;
    }();
    return *catalog;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CatalogFilter filter;
    FilterSettings settings;
    settings.searchText = brastel::fuzz::inputText(data, size);
    filter.refilter(fuzzCatalog(), settings);
    for (int i = 0; i < fuzzCatalog().entryCount(); ++i)
        CatalogFilter::evaluateSearchTree(fuzzCatalog().searchTree, fuzzCatalog().entryAt(i));
    return 0;
}
