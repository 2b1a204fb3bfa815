#pragma once
// What the modulation panes share: their place among the window's idle calls, and the
// parameter ranges of panes whose sliders follow whatever parameter a row modulates.
#include "GOControlListener.h"

#include <cstdint>

class GOPane;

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
