#pragma once
// Multi-state switches over one bitmap of n pictures stacked top to bottom: chosen by
// position along the width (in a grid of cells, or in segments of given widths), along
// the height, or stepped through by their owner.
//
// A value maps to a state in one of two ways: plain (state i is i / (n - 1); a value v
// is state whole-part(n v), at most n - 1), or by the step scale (state i is the value
// i / 50, as engine parameters that count steps store it).
#include "Control.h"

#include <cstdint>

class IntArray;

// Told of every mouse event of a strip switch: the state under the mouse (-1 for
// moves) and the phase, 0 down, 1 moved, 2 up.
class StripSwitchObserver {
public:
    virtual ~StripSwitchObserver() = default;
    virtual void onStripSwitch(std::int32_t index, const kit::Point& where, std::int32_t buttons,
                               std::int32_t phase) = 0;
};

// Stepped by its owner.
class CycleTarget {
public:
    virtual ~CycleTarget() = default;
    virtual void advance() = 0;
};

class StripSwitch : public kit::Switch {
public:
    // The switch is the bitmap's width and one picture high. Segment widths (copied)
    // replace the grid when given; layout rows of 2 or more lay the states out in rows.
    StripSwitch(double x, double y, std::int32_t states, kit::Bitmap* bitmap, kit::ControlListener* listener,
                std::int32_t tag, const IntArray* segmentWidths, std::int32_t layoutRows, bool valueTable);
    ~StripSwitch() override;
    const char* getTypeName() const override { return "StripSwitch"; }

    void setIndex(std::int32_t index);
    std::int32_t getIndex() const;
    // The state under a position (parent coordinates).
    std::int32_t hitIndex(const kit::Point& where) const;
    void setObserver(StripSwitchObserver* observer) { observer_ = observer; }
    std::int32_t getStateCount() const { return states_; }

    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    // Dragging never changes the state.
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;

private:
    float valueOfIndex(std::int32_t index) const;

    std::int32_t states_;
    IntArray* segments_ = nullptr;
    std::int32_t rows_;
    bool valueTable_;
    StripSwitchObserver* observer_ = nullptr;
};

class VertStripSwitch : public kit::Switch {
public:
    VertStripSwitch(double x, double y, std::int32_t states, kit::Bitmap* bitmap, kit::ControlListener* listener,
                    std::int32_t tag, bool valueTable);
    const char* getTypeName() const override { return "VertStripSwitch"; }

    void setIndex(std::int32_t index);
    std::int32_t getIndex() const;
    std::int32_t getStateCount() const { return states_; }

    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;

protected:
    std::int32_t states_;
    bool valueTable_;
};

// An on/off button with several on pictures: a click turns it off, or on at the last
// picture; advance steps the on pictures 1, 2, ..., n - 1, 1, ... and leaves it off
// when it is off. Listeners see only on (1) or off (0).
class CycleSwitch : public VertStripSwitch, public CycleTarget {
public:
    CycleSwitch(double x, double y, std::int32_t states, kit::Bitmap* bitmap, kit::ControlListener* listener,
                std::int32_t tag);
    const char* getTypeName() const override { return "CycleSwitch"; }

    float getValue() const override;
    // The value as stored (which picture is shown).
    float storedValue() const { return value_; }
    void advance() override;

    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;
};
