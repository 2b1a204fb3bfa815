#pragma once
// What the editor's sliders, faders and knobs do alike on top of their kit control:
// values pass through the response curve attached to the control (see SnapAndCurves.h),
// the hint listener shows the value while the mouse is on the control, the option key
// only shows the hint, and the listener hears of a press and of the release (with the
// released flag telling which). Main thread only.
#include "Control.h"
#include "GOControlListener.h"
#include "SnapAndCurves.h"

#include <cstdint>
#include <utility>

template <class KitControl>
class CurvedControl : public KitControl {
public:
    // The remaining arguments build the kit control.
    template <class... KitArgs>
    explicit CurvedControl(GOControlListener* hintListener, KitArgs&&... kitArgs)
        : KitControl(std::forward<KitArgs>(kitArgs)...), hintListener_(hintListener)
    {
    }

    std::int32_t getReleased() const { return released_; }

    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override
    {
        if (optionKeyHint(buttons))
            return kit::kMouseHandledNoMore;
        return KitControl::onMouseMoved(where, buttons);
    }

    // The listener hears of the release while the snap record still listens in its place.
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override
    {
        reportReleased();
        restoreListener();
        hint(nullptr, false);
        return KitControl::onMouseUp(where, buttons);
    }

    bool onWheel(const kit::Point& where, float distance, std::int32_t buttons) override
    {
        hint(this, false);
        return KitControl::onWheel(where, distance, buttons);
    }

    void setValue(float value) override { this->value_ = positionForValue(this, value); }
    float getValue() const override { return valueForPosition(this, this->value_); }
    void setOldValue(float value) override { this->oldValue_ = positionForValue(this, value); }
    float getOldValue() const override { return valueForPosition(this, this->oldValue_); }
    void setDefaultValue(float value) override { this->default_ = positionForValue(this, value); }
    float getDefaultValue() const override { return valueForPosition(this, this->default_); }

protected:
    void setHintListener(GOControlListener* listener) { hintListener_ = listener; }

    void hint(kit::Control* control, bool keepShown)
    {
        if (hintListener_)
            hintListener_->showControlHint(control, keepShown, nullptr, false);
    }

    // Gives the listener back from the snap record, when one took its place.
    void restoreListener()
    {
        if (SliderSnapRecord* record = snapRecordOf(this))
            record->release(this);
    }

    // With the option key held a mouse event only shows the hint.
    bool optionKeyHint(std::int32_t buttons)
    {
        if (!(buttons & kit::kAlt))
            return false;
        hint(this, false);
        return true;
    }

    // Puts the snap record in the listener's place when it has points to snap to.
    SliderSnapRecord* engageSnapPoints()
    {
        SliderSnapRecord* record = snapRecordOf(this);
        if (record && record->pointCount() > 0 && this->listener_ != record)
            record->engage(this);
        return record;
    }

    void reportReleased()
    {
        released_ = 1;
        if (this->listener_)
            this->listener_->valueChanged(nullptr, this);
    }

    // Passes a press on to the kit control and settles the hint and the listener by
    // how it went. A control taken out of its frame during the press counts as handled,
    // telling the listener of the release first when `reportDetached` is set.
    std::int32_t pressKitControl(kit::Point& where, std::int32_t buttons, const SliderSnapRecord* record,
                                 bool reportDetached)
    {
        const std::int32_t result = KitControl::onMouseDown(where, buttons);
        if (result == kit::kMouseHandledNoMore) {
            hint(this, false);
            restoreListener();
            return result;
        }
        if (result == kit::kMouseHandled) {
            hint(this, true);
            return result;
        }
        hint(nullptr, false);
        restoreListener();
        if (record && !this->getFrame()) {
            if (reportDetached)
                reportReleased();
            return kit::kMouseHandled;
        }
        return result;
    }

    std::int32_t released_ = 0;
    GOControlListener* hintListener_;
};
