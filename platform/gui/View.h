#pragma once
// The view: a rectangle in its parent container's coordinates that draws itself and
// answers mouse, wheel, key and drop events. Views are reference counted; a
// container that holds a view does not release it when the view is removed.
#include "KitTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ContextMenu;  // the editor's context menus hang on views without the kit knowing them

namespace kit {

class Bitmap;
class Container;
class DrawContext;
class Frame;

// Notification texts passed between views.
extern const char* const kMsgCheckIfViewContainer;  // containers answer 1
extern const char* const kMsgLooseFocus;            // a view lost the keyboard focus

class View : public RefCounted {
public:
    explicit View(const Rect& size);
    ~View() override;

    // ---- geometry (parent container coordinates) ----
    const Rect& getViewSize() const { return size_; }
    void getViewSize(Rect& out) const { out = size_; }
    // Moves or resizes; with invalidate the old and the new place are redrawn.
    virtual void setViewSize(const Rect& size, bool invalidate = true);
    const Rect& getMouseableArea() const { return mouseArea_; }
    void getMouseableArea(Rect& out) const { out = mouseArea_; }
    virtual void setMouseableArea(const Rect& area) { mouseArea_ = area; }
    double getWidth() const { return size_.width(); }
    double getHeight() const { return size_.height(); }
    // Converts a point between this view's parent coordinates and frame coordinates.
    Point localToFrame(const Point& p) const;
    Point frameToLocal(const Point& p) const;
    // The view's rectangle in frame coordinates.
    Rect frameRect() const;

    // ---- state ----
    virtual void setDirty(bool dirty = true);
    virtual bool isDirty() const { return dirty_; }
    void invalid() { setDirty(true); }
    virtual void setVisible(bool visible);
    bool isVisible() const { return visible_; }
    virtual void setMouseEnabled(bool enabled) { mouseEnabled_ = enabled; }
    bool getMouseEnabled() const { return mouseEnabled_; }
    void setTransparency(bool on) { transparent_ = on; }
    bool getTransparency() const { return transparent_; }
    void setAutosizeFlags(std::int32_t flags) { autosizeFlags_ = flags; }
    std::int32_t getAutosizeFlags() const { return autosizeFlags_; }

    // ---- tree ----
    View* getParentView() const;
    void setParentView(View* parent);
    Frame* getFrame() const { return frame_; }
    // Set by the container a view is added to; containers pass it on to their children.
    virtual void setFrame(Frame* frame) { frame_ = frame; }
    // True for "View" and for the names of the kit classes the view derives from
    // ("Container", "Control", ...).
    virtual bool isTypeOf(const char* typeName) const;
    // The class name shown in tree dumps.
    virtual const char* getTypeName() const { return "View"; }
    // A message from another view; containers answer kMsgCheckIfViewContainer with 1.
    virtual std::int32_t notify(View* sender, const char* message);

    // ---- attributes: bytes stored by id ----
    bool setAttribute(std::int32_t id, std::size_t size, const void* data);
    bool getAttributeSize(std::int32_t id, std::size_t& size) const;
    // Copies at most `size` bytes; false when there is no such attribute or it is larger.
    bool getAttribute(std::int32_t id, std::size_t size, void* data, std::size_t& outSize) const;
    bool removeAttribute(std::int32_t id);
    // Pointer-valued attributes (eight bytes); null when absent.
    void setAttributePointer(std::int32_t id, void* pointer);
    void* getAttributePointer(std::int32_t id) const;
    bool hasAttribute(std::int32_t id) const;

    // ---- the editor's three fields ----
    std::int32_t viewKind = 4;
    ::ContextMenu* contextMenu = nullptr;
    std::int32_t highlight = 0;

    // ---- events; points are in parent coordinates ----
    virtual bool hitTest(const Point& where, std::int32_t buttons = 0);
    virtual std::int32_t onMouseDown(Point& where, std::int32_t buttons);
    virtual std::int32_t onMouseUp(Point& where, std::int32_t buttons);
    virtual std::int32_t onMouseMoved(Point& where, std::int32_t buttons);
    virtual bool onWheel(const Point& where, float distance, std::int32_t buttons);
    virtual std::int32_t onKeyDown(KeyCode& key);
    virtual std::int32_t onKeyUp(KeyCode& key);
    virtual bool onDrop(const DragItems& items, const Point& where);
    virtual void takeFocus() {}
    virtual void looseFocus() {}
    bool isFocused() const;

    // ---- drawing ----
    // Draws the view (the default draws its background bitmap) and marks it clean.
    virtual void draw(DrawContext* context);
    // Draws the part of the view inside `updateRect` (parent coordinates).
    virtual void drawRect(DrawContext* context, const Rect& updateRect);
    void setBackground(Bitmap* bitmap);
    Bitmap* getBackground() const { return background_; }
    void setBackOffset(const Point& offset) { backOffset_ = offset; }
    const Point& getBackOffset() const { return backOffset_; }

    // One line for the tree dump (type, rectangle, flags and what subclasses add).
    virtual void describe(std::string& out) const;
    // Times the view was drawn, for redraw tests.
    std::uint64_t drawCount() const { return drawCount_; }

protected:
    friend class Container;
    Rect size_;
    Rect mouseArea_;
    View* parent_ = nullptr;
    Frame* frame_ = nullptr;
    Bitmap* background_ = nullptr;
    Point backOffset_;

private:
    struct Attribute {
        std::int32_t id;
        std::string bytes;
    };
    std::vector<Attribute> attributes_;
    bool dirty_ = false;
    bool visible_ = true;
    bool mouseEnabled_ = true;
    bool transparent_ = false;
    std::int32_t autosizeFlags_ = 0;
    std::uint64_t drawCount_ = 0;
};

} // namespace kit
