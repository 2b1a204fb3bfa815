#pragma once
// Two conventions every toolkit control shares.
//
// The mouse hook: an object offered each mouse event first (composite controls, image
// controls, stepped knobs); an answer of 1 consumes the event.
//
// The wheel notification: a control that reports a wheel turn calls its listener's
// valueChanged with the process-wide marker control as the sender, so the listener
// tells a wheel turn from a value change; the buttons of that turn are in wheelButtons
// and its direction in wheelUp, or, for some controls, in the draw-context argument.
#include "KitTypes.h"

#include <cstdint>

namespace kit {
class Control;
class DrawContext;
}

class MouseHook {
public:
    virtual ~MouseHook() = default;
    virtual std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons, kit::Control* control) = 0;
    virtual std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons, kit::Control* control) = 0;
    virtual std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons, kit::Control* control) = 0;
};

// The sender of wheel reports: an invisible image control (empty rectangle, no
// bitmap, tag -1), made on first use and kept for the whole process.
kit::Control* wheelMarkerControl();
// The buttons of the last wheel turn reported through the marker.
extern std::int64_t wheelButtons;
// 1 when the last wheel turn a composite or label reported went up, else 0.
extern std::int32_t wheelUp;

// A small flag that travels in valueChanged's draw-context argument (the wheel
// direction of image controls, the modifier keys of the drawbar preset button).
// Listeners read it back with drawContextFlag and never draw with it.
inline kit::DrawContext* flagAsDrawContext(std::intptr_t flag)
{
    return reinterpret_cast<kit::DrawContext*>(flag);
}
inline std::intptr_t drawContextFlag(const kit::DrawContext* context)
{
    return reinterpret_cast<std::intptr_t>(context);
}
