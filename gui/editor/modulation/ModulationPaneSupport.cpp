/*
 * Forwards idle calls to a pane, widens tag ranges and keeps a slider's range display in step with
 * the engine.
 */
#include "ModulationPaneSupport.h"

#include "GOPane.h"
#include "HorizSlider.h"
#include "SynthEngine.h"

#include <algorithm>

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
    // The range is inclusive: base 100 with count 20 ends at 119.
    if (base + count - 1 > high)
        high = base + count - 1;
    if (lowOut)
        *lowOut = low;
    if (highOut)
        *highOut = high;
}

void showRowReadOut(SynthEngine* engine, int row, HorizSlider* slider, bool shown)
{
    float low = 0, high = 0, last = 0;
    // A null engine or an answer of 0 counts as not shown, which switches the display off.
    shown = shown && engine && engine->getModSlotInfo(row, low, high, last) != 0;
    if (slider->rangeDisplayOn() != shown || slider->rangeStart() != std::min(low, high) ||
        slider->rangeEnd() != std::max(low, high))
        slider->setRangeDisplay(shown, low, high, last);
}
