#include "ItemBrowserPane.h"

std::int32_t browserLevelSpacing = 177;

ItemBrowserPane::ItemBrowserPane(GOControlListener* parent, std::int32_t paneId, const BrowserSettings& settings)
    : BrowserPane(parent, paneId, browserLevelSpacing, settings)
{
}

BrowserComparator ItemBrowserPane::getComparator()
{
    BrowserComparator comparator = BrowserPane::getComparator();
    if (sortMode_ == 0 && viewMode_ != kSorvelleViewMode)
        comparator = compareCuratedFeatured;
    return comparator;
}

bool ItemBrowserPane::isCuratedPath(const char* path)
{
    return ::isCuratedPath(path);
}
