#pragma once
// A control made of other views: one tag, one listener and one value to its pane, but
// it draws only its children and hands each mouse and wheel event to the child under
// the mouse. Children lie in the same coordinates as the composite itself and are
// owned by it. One child may be named the value control, to which the value and the
// default value are forwarded.
#include "Control.h"
#include "PointerArray.h"

class MouseHook;

class CompositeControl : public kit::Control {
public:
    CompositeControl(const kit::Rect& size, kit::ControlListener* listener, std::int32_t tag,
                     kit::Bitmap* background = nullptr);
    // Releases the children from the first on, up to the first empty entry.
    ~CompositeControl() override;
    const char* getTypeName() const override { return "CompositeControl"; }

    // Appends; the composite takes ownership.
    void addChild(kit::View* view);
    // Replaces the child at index (index == count appends); the replaced child is not
    // released. Other indexes are ignored.
    void setChildAt(int index, kit::View* view);
    kit::View* getChild(int index) const;
    int getChildCount() const { return children_.count(); }

    void setMouseHook(MouseHook* hook) { mouseHook_ = hook; }
    MouseHook* getMouseHook() const { return mouseHook_; }
    void setValueControl(kit::Control* control) { valueControl_ = control; }
    kit::Control* getValueControl() const { return valueControl_; }
    kit::View* getCapturedChild() const { return captured_; }

    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;
    bool onWheel(const kit::Point& where, float distance, std::int32_t buttons) override;
    // Moves every child by the whole-number part of the move of the left-top corner.
    void setViewSize(const kit::Rect& size, bool invalidate = true) override;
    void setFrame(kit::Frame* frame) override;
    // Dirty too while a child is.
    bool isDirty() const override;

    void setValue(float value) override;
    float getValue() const override;
    void setDefaultValue(float value) override;
    float getDefaultValue() const override;

protected:
    // Gives a child the composite's frame (and its parent, whose coordinates the
    // children share).
    void attach(kit::View* child);

    MouseHook* mouseHook_ = nullptr;
    kit::View* captured_ = nullptr;
    kit::Control* valueControl_ = nullptr;
    PointerArray children_;
};
