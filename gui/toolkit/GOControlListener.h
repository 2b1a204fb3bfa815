#pragma once
// The listener interface of the whole GUI: the kit's four control-listener calls plus
// the five notifications of the editor's own. Every operation does nothing by default;
// panes pass most of them up their owner chain, and the receivers at the top (the main
// pane and the editor) give them their meaning.
#include "Control.h"

#include <cstdint>

namespace kit {
class View;
}

// Work done on every editor idle: the main pane calls `idle` of each registered client.
class IdleClient {
public:
    virtual ~IdleClient() = default;
    virtual void idle() = 0;
    // Most clients run every few idles; one whose work must come before every redraw
    // (what it keeps hidden must not be drawn even once) runs at each.
    virtual bool runsEachIdle() const { return false; }
};

class GOControlListener : public kit::ControlListener {
public:
    ~GOControlListener() override = default;

    void valueChanged(kit::DrawContext* context, kit::Control* control) override
    {
        (void)context;
        (void)control;
    }
    std::int32_t controlModifierClicked(kit::DrawContext* context, kit::Control* control,
                                        std::int32_t buttons) override
    {
        (void)context;
        (void)control;
        (void)buttons;
        return 0;
    }
    void controlBeginEdit(kit::DrawContext*, kit::Control*) override {}
    void controlEndEdit(kit::DrawContext*, kit::Control*) override {}
    // A double click on a control; no receiver acts on it.
    virtual void controlDoubleClicked(kit::Control* control, std::int32_t buttons)
    {
        (void)control;
        (void)buttons;
    }
    // The choice `itemIndex` of the context menu of `target`, opened at `clickPosition`.
    virtual void controlContextMenu(kit::DrawContext* context, kit::View* target, std::int32_t itemIndex,
                                    const kit::Point& clickPosition)
    {
        (void)context;
        (void)target;
        (void)itemIndex;
        (void)clickPosition;
    }
    // Shows the value hint above a control (null hides it); with keepShown the hint stays
    // while the user drags.
    virtual void showControlHint(kit::Control* control, bool keepShown, const char* text, bool extraPopup)
    {
        (void)control;
        (void)keepShown;
        (void)text;
        (void)extraPopup;
    }
    virtual void addIdleClient(IdleClient* client) { (void)client; }
    virtual void removeIdleClient(IdleClient* client) { (void)client; }
};
