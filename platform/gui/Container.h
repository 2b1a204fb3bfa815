#pragma once
// A view that holds other views in order: the first is drawn first (below the
// others) and the last gets the mouse first. Children's rectangles are in the
// container's own coordinates (relative to its top-left corner).
#include "View.h"

#include <vector>

namespace kit {

class Container : public View {
public:
    explicit Container(const Rect& size);
    // Releases the children still in it.
    ~Container() override;

    // Appends (drawn last, on top); with `before` the view goes in front of that child
    // (before the first child when `before` is the first). A view already in the
    // container, or null, is ignored.
    bool addView(View* view, View* before = nullptr);
    // Puts the view before all others (drawn first, behind them).
    bool addViewFirst(View* view);
    // Takes a child out; the view is released only with `release`.
    bool removeView(View* view, bool release = false);
    void removeAll(bool release = false);
    bool isChild(const View* view) const;
    int getNbViews() const { return int(children_.size()); }
    View* getView(int index) const;
    const std::vector<View*>& getChildren() const { return children_; }

    void setBackColor(const Color& c) { backColor_ = c; setDirty(true); }
    const Color& getBackColor() const { return backColor_; }

    bool isTypeOf(const char* typeName) const override;
    const char* getTypeName() const override { return "Container"; }
    std::int32_t notify(View* sender, const char* message) override;
    void setFrame(Frame* frame) override;

    // Events go to the topmost visible, mouse-enabled child under the point.
    std::int32_t onMouseDown(Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(Point& where, std::int32_t buttons) override;
    bool onWheel(const Point& where, float distance, std::int32_t buttons) override;
    // Keys are offered to the children in order; the first that takes it ends the walk.
    std::int32_t onKeyDown(KeyCode& key) override;
    std::int32_t onKeyUp(KeyCode& key) override;
    bool onDrop(const DragItems& items, const Point& where) override;
    // Offers a key (down or up) to the children in order until one takes it.
    std::int32_t offerKey(KeyCode& key, bool down);
    // The child that got the last handled mouse down, until the mouse up.
    View* getMouseDownView() const { return mouseDownView_; }
    void clearMouseDownView(View* view);

    void draw(DrawContext* context) override;
    // The draw-rectangle hook: background, then the children inside the rectangle
    // (parent coordinates).
    void drawRect(DrawContext* context, const Rect& updateRect) override;
    // The background colour and bitmap under the rectangle.
    virtual void drawBackgroundRect(DrawContext* context, const Rect& updateRect);
    // The children that meet the rectangle, in order, in the container's coordinates
    // (the context's offset is moved to the container's corner meanwhile).
    void drawChildrenRect(DrawContext* context, const Rect& updateRect);

protected:
    View* childAt(const Point& local, bool forMouse) const;
    Point toLocal(const Point& where) const { return Point(where.x - size_.left, where.y - size_.top); }

    std::vector<View*> children_;
    View* mouseDownView_ = nullptr;
    Color backColor_ = kNoColor;
};

} // namespace kit
