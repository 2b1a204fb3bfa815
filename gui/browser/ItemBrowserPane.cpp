#include "ItemBrowserPane.h"

std::int32_t browserLevelSpacing = 177;

ItemBrowserPane::ItemBrowserPane(GOControlListener* parent, std::int32_t paneId, const BrowserSettings& settings)
    : BrowserPane(parent, paneId, browserLevelSpacing, settings)
{
}
