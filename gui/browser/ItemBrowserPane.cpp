/*
 * Supplies what the item browsers share: the row order, the audition note played through the
 * pane's engine, and the credits text that the virtual writeCredits fills in for a list.
 */
#include "ItemBrowserPane.h"

#include "ListPane.h"
#include "SimpleString.h"
#include "SynthEngine.h"
#include "TextList.h"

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
    // The leading :: reaches the free function; without it this member would call itself without
    // end.
    return ::isCuratedPath(path);
}

void ItemBrowserPane::auditionNote(std::int32_t key, std::int32_t mode)
{
    constexpr int kAuditionVelocity = 100;
    // An engine of another kind casts to null and no note sounds.
    if (auto* synth = dynamic_cast<SynthEngine*>(engine_))
        synth->playPreviewNote(key, mode, -1, kAuditionVelocity);
}

void ItemBrowserPane::authorText(LibraryItemRef* item, ListPane* list)
{
    if (!list)
        return;
    SimpleString text("", SimpleString::zeroed);
    writeCredits(item, text);
    list->getList()->setText(text.text(), nullptr, true);
}
