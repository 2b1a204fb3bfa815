#pragma once
// What the modulation panes share: their place among the window's idle calls, and the
// parameter ranges of panes whose sliders follow whatever parameter a row modulates.
#include "GOControlListener.h"

#include <cstdint>

class GOPane;
class HorizSlider;
class SynthEngine;

// Runs a pane's idle work among the window's idle calls while the pane lives: joined
// through the pane's owner chain at construction, left again in the pane's destructor.
class PaneIdleClient : public IdleClient {
public:
    explicit PaneIdleClient(GOPane* pane) : pane_(pane) {}
    void idle() override;

private:
    GOPane* pane_;
};

// Widens a pane's first tag range over every parameter of the part from `base`, and
// hands the range on to the caller's out arguments (which may be null).
void coverPartParameters(std::int32_t base, std::int32_t count, std::int32_t& low, std::int32_t& high,
                         std::int32_t* lowOut, std::int32_t* highOut);

// Draws modulation row `row`'s live range over the slider from the engine's copies
// (nothing waits for the audio thread), while `shown`; the slider is drawn again only
// when what it shows changes.
void showRowReadOut(SynthEngine* engine, int row, HorizSlider* slider, bool shown);
