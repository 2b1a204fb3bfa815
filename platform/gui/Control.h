#pragma once
// Controls: views with a value that a listener hears about. A control is dirty while
// its value differs from the value it last drew, so a new value is redrawn at the
// next idle without anyone marking it.
#include "View.h"

#include <cstdint>

namespace kit {

class Bitmap;
class Control;

// The four calls a control makes to its listener. The draw context is null for every
// control of the kit.
class ControlListener {
public:
    virtual ~ControlListener() = default;
    virtual void valueChanged(DrawContext* context, Control* control) = 0;
    virtual std::int32_t controlModifierClicked(DrawContext*, Control*, std::int32_t) { return 0; }
    virtual void controlBeginEdit(DrawContext*, Control*) {}
    virtual void controlEndEdit(DrawContext*, Control*) {}
};

// Style bits shared by the controls.
enum ControlStyle : std::int32_t {
    kHorizontal = 0x001,
    kVertical = 0x002,
    kShadowText = 0x004,  // parameter displays: the text over a shadow
    kLeft = 0x004,        // sliders (the same bit): the value grows to the left
    kRight = 0x008,  // sliders: the value grows to the right
    kTop = 0x010,
    kBottom = 0x020,  // vertical sliders: the value grows downwards
    k3DIn = 0x080,    // sunken bevel
    k3DOut = 0x100,   // raised bevel
    kPopupStyle = 0x200,
    kCheckStyle = 0x400,
    kNoTextStyle = 0x800,
};

class Control : public View {
public:
    // viewKind is 0, or 2 for a negative tag.
    Control(const Rect& size, ControlListener* listener = nullptr, std::int32_t tag = 0,
            Bitmap* background = nullptr);

    bool isTypeOf(const char* typeName) const override;
    const char* getTypeName() const override { return "Control"; }
    void describe(std::string& out) const override;

    virtual void setValue(float value) { value_ = value; }
    virtual float getValue() const { return value_; }
    virtual void setMin(float v) { min_ = v; }
    virtual float getMin() const { return min_; }
    virtual void setMax(float v) { max_ = v; }
    virtual float getMax() const { return max_; }
    virtual void setOldValue(float v) { oldValue_ = v; }
    virtual float getOldValue() const { return oldValue_; }
    virtual void setDefaultValue(float v) { default_ = v; }
    virtual float getDefaultValue() const { return default_; }
    void setWheelInc(float v) { wheelInc_ = v; }
    float getWheelInc() const { return wheelInc_; }
    void setTag(std::int32_t tag) { tag_ = tag; }
    std::int32_t getTag() const { return tag_; }
    void setListener(ControlListener* listener) { listener_ = listener; }
    ControlListener* getListener() const { return listener_; }

    // Dirty while the value differs from the one drawn last; marking it clean takes the
    // value as drawn.
    bool isDirty() const override;
    void setDirty(bool dirty = true) override;

    // The frame's begin and end of an edit of the tag, and the listener's.
    virtual void beginEdit();
    virtual void endEdit();
    // Exactly the left button with command (0x22): the value goes back to the default,
    // the listener hears of it once, inside a begin and end edit. True when it was that.
    virtual bool checkDefaultValue(std::int32_t buttons);
    // Keeps the value inside min..max; true when it had to move.
    virtual bool bounceValue();
    // Moves the value by distance x the wheel increment of the range (divided by
    // `fineDivisor` with shift), kept inside min..max; true when the control is dirty.
    bool stepByWheel(float distance, std::int32_t buttons, float fineDivisor);
    // The number of discrete choices offered to the MIDI learn (0 or 1: continuous).
    virtual std::int32_t getChoiceCount(char* text) { (void)text; return 0; }

protected:
    // Tells the listener (no draw context).
    void notifyListener();

    ControlListener* listener_;
    std::int32_t tag_;
    float value_ = 0;
    float min_ = 0;
    float max_ = 1;
    float oldValue_ = 1;
    float default_ = 0.5f;
    float wheelInc_ = 0.1f;
};

// Two pictures stacked (off above on); a left click toggles.
class OnOffButton : public Control {
public:
    OnOffButton(const Rect& size, ControlListener* listener, std::int32_t tag, Bitmap* background,
                std::int32_t style = 0);
    const char* getTypeName() const override { return "OnOffButton"; }
    bool isTypeOf(const char* typeName) const override;
    void draw(DrawContext* context) override;
    std::int32_t onMouseDown(Point& where, std::int32_t buttons) override;

protected:
    std::int32_t style_;
};

// Momentary: the pressed picture (below the released one) while held.
class KickButton : public Control {
public:
    KickButton(const Rect& size, ControlListener* listener, std::int32_t tag, double heightOfOneImage,
               Bitmap* background, const Point& offset = Point());
    const char* getTypeName() const override { return "KickButton"; }
    bool isTypeOf(const char* typeName) const override;
    void draw(DrawContext* context) override;
    std::int32_t onMouseDown(Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(Point& where, std::int32_t buttons) override;

protected:
    double heightOfOneImage_;
    Point offset_;
};

// n pictures stacked; the value v shows picture round((n - 1) v). A click (and a drag)
// along the width (horizontal) or height (vertical) picks one of the positions.
class Switch : public Control {
public:
    Switch(const Rect& size, ControlListener* listener, std::int32_t tag, std::int32_t subPixmaps,
           double heightOfOneImage, std::int32_t positions, Bitmap* background, bool horizontal,
           const Point& offset = Point());
    const char* getTypeName() const override { return horizontal_ ? "HorizontalSwitch" : "VerticalSwitch"; }
    bool isTypeOf(const char* typeName) const override;
    void draw(DrawContext* context) override;
    std::int32_t onMouseDown(Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(Point& where, std::int32_t buttons) override;
    // The picture shown for the current value.
    std::int32_t pictureIndex() const;
    std::int32_t getSubPixmaps() const { return subPixmaps_; }
    double getHeightOfOneImage() const { return heightOfOneImage_; }

protected:
    void valueFromPoint(const Point& where);

    std::int32_t subPixmaps_;
    double heightOfOneImage_;
    std::int32_t positions_;
    bool horizontal_;
    Point offset_;
};

// A picture from a strip chosen by the value; no mouse.
class MovieBitmap : public Control {
public:
    MovieBitmap(const Rect& size, ControlListener* listener, std::int32_t tag, std::int32_t subPixmaps,
                double heightOfOneImage, Bitmap* background, const Point& offset = Point());
    const char* getTypeName() const override { return "MovieBitmap"; }
    void draw(DrawContext* context) override;
    // round((n - 1) v), limited to the strip.
    std::int32_t pictureIndex() const;

protected:
    std::int32_t subPixmaps_;
    double heightOfOneImage_;
    Point offset_;
};

// The picture of a strip of `count` pictures for a value of min..max: round((count - 1) v)
// of the normalised value v, kept inside the strip.
std::int32_t stripPictureIndex(float value, float min, float max, std::int32_t count);

// Draws one picture of a vertical strip into `dest`: picture `index` of pictures
// `pictureHeight` high, transparently when `transparent`.
void drawStripPicture(DrawContext* context, Bitmap* strip, const Rect& dest, double pictureHeight,
                      std::int32_t index, const Point& offset, bool transparent);

} // namespace kit
