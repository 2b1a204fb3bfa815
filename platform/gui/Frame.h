#pragma once
// The frame: the root container that lives in the editor's window. It takes mouse
// positions in window units (frame units times guiScale), keeps the modal and the
// focus view, forwards edit gestures to the editor, and paints its views onto a
// surface of its size times guiScale, redrawing at idle only what became dirty.
#include "Container.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit {

// Receives the begin and end of a user's edit of a parameter (host automation gestures).
class EditGestureListener {
public:
    virtual ~EditGestureListener() = default;
    virtual void beginEdit(std::int32_t tag) = 0;
    virtual void endEdit(std::int32_t tag) = 0;
};

class Frame : public Container {
public:
    // `size` in frame units (its left and top are the frame's origin, normally 0);
    // the host window and the editor are kept as given and not used by the kit.
    Frame(const Rect& size, void* hostWindow, void* editor);
    ~Frame() override;

    const char* getTypeName() const override { return "Frame"; }
    bool isTypeOf(const char* typeName) const override;
    void* getHostWindow() const { return hostWindow_; }
    void* getEditor() const { return editor_; }

    // ---- window units ----
    // The frame point under a window position: the position divided by guiScale,
    // cut to whole units. Every event position goes through it; a frame of the editor
    // may round instead.
    virtual Point windowToFrame(const Point& window) const;
    virtual Point frameToWindow(const Point& frame) const;
    // Width and height of the window, frame size times guiScale, in whole pixels.
    int windowWidth() const;
    int windowHeight() const;

    // ---- events, positions in window units ----
    std::int32_t onMouseDown(Point& window, std::int32_t buttons) override;
    std::int32_t onMouseUp(Point& window, std::int32_t buttons) override;
    std::int32_t onMouseMoved(Point& window, std::int32_t buttons) override;
    bool onWheel(const Point& window, float distance, std::int32_t buttons) override;
    // The focus view gets the key first; then the views in order.
    std::int32_t onKeyDown(KeyCode& key) override;
    std::int32_t onKeyUp(KeyCode& key) override;
    bool onDrop(const DragItems& items, const Point& window) override;
    // What the process does with a drop no view of the frame took (the product's
    // main window installs packages); null: such drops are refused.
    using DropHook = bool (*)(const DragItems& items, Frame* frame, const Point& window);
    static void setDropHook(DropHook hook);
    static DropHook dropHook();
    // Buttons and modifiers of the last event.
    std::int32_t getCurrentMouseButtons() const { return currentButtons_; }
    std::int32_t getCurrentModifiers() const { return currentButtons_ & (kShift | kCommand | kAlt | kControl); }
    void setCurrentButtons(std::int32_t buttons) { currentButtons_ = buttons; }

    // ---- modal and focus ----
    // While a modal view is set, the mouse reaches only it. The view is not added.
    void setModalView(View* view);
    View* getModalView() const { return modalView_; }
    // Null ends editing; the old focus view loses the focus, the new one takes it.
    void setFocusView(View* view);
    View* getFocusView() const { return focusView_; }

    // Set while the frame is shown in a window (the X11 host sets it); menus of a frame on
    // screen open their list in it when the default responder answers them.
    void setOnScreen(bool on) { onScreen_ = on; }
    bool isOnScreen() const { return onScreen_; }

    // ---- edit gestures ----
    void setEditListener(EditGestureListener* listener) { editListener_ = listener; }
    EditGestureListener* getEditListener() const { return editListener_; }
    void beginEdit(std::int32_t tag);
    void endEdit(std::int32_t tag);

    // ---- drawing ----
    // A point added to every drawing position of the frame's content.
    void setDrawingOffset(const Point& offset) { drawingOffset_ = offset; }
    const Point& getDrawingOffset() const { return drawingOffset_; }
    // Redraws the places of the views that became dirty (and of views moved, hidden or
    // removed), and nothing else. Answers the number of places redrawn.
    int idle();
    // Redraws everything.
    void drawAll();
    // A place (frame coordinates) to redraw at the next idle.
    void invalidRect(const Rect& frameRect);
    // The surface the frame paints on: frame size times guiScale pixels. Made anew
    // (and fully drawn at the next idle) when guiScale or the size changed.
    DrawContext* getBackingContext();
    // The places of the last idle, in window pixels (for hosts that copy them out).
    const std::vector<Rect>& lastPaintedRects() const { return lastPainted_; }
    // Every place painted since the host last took them, in window pixels: a view may
    // make the frame paint in the middle of an event, before the host's own idle,
    // which must still copy those places out. Taking them empties the list.
    std::vector<Rect> takePaintedRects();
    // Views in the tree whose dirty flag is set.
    int countDirtyViews() const;
    // One line per view, children indented by two blanks.
    std::string dumpTree() const;

    // Called by views and containers so that no pointer to a gone view is kept.
    void onViewDeleted(View* view);
    void onViewRemoved(View* view);

private:
    void collectDirty(const Container* container, std::vector<Rect>& rects) const;
    std::int32_t dispatchKey(KeyCode& key, bool down);
    void clearDirty(Container* container);

    void* hostWindow_;
    void* editor_;
    View* modalView_ = nullptr;
    View* focusView_ = nullptr;
    View* modalMouseDown_ = nullptr;
    EditGestureListener* editListener_ = nullptr;
    std::int32_t currentButtons_ = 0;
    bool onScreen_ = false;
    Point drawingOffset_;
    std::unique_ptr<DrawContext> backing_;
    bool needsFullRedraw_ = true;
    std::vector<Rect> invalid_;
    std::vector<Rect> lastPainted_;
    std::vector<Rect> unpushed_;
};

} // namespace kit
