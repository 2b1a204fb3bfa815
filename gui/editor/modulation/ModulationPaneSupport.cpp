#include "ModulationPaneSupport.h"

#include "GOPane.h"

void PaneIdleClient::idle()
{
    if (pane_)
        pane_->idle();
}

void coverPartParameters(std::int32_t base, std::int32_t count, std::int32_t& low, std::int32_t& high,
                         std::int32_t* lowOut, std::int32_t* highOut)
{
    if (base < low)
        low = base;
    if (base + count - 1 > high)
        high = base + count - 1;
    if (lowOut)
        *lowOut = low;
    if (highOut)
        *highOut = high;
}
