#pragma once
// The window-side owner of the editor's views: it opens the editor frame in the host's
// window (a child X11 window when the host gives one, a headless frame when not), puts
// panes and single views into it, keeps a stack of modal views, and blocks the mouse
// while the editor works. The pane list and the modal stack outlive the frame: panes
// added while closed, and the modal views, are put into the frame at the next open.
#include "KitTypes.h"
#include "PointerArray.h"
#include "X11Host.h"

#include <cstdint>

class BackgroundMenuProvider;
class EditorFrame;
class GOPane;

namespace kit {
class Bitmap;
class Frame;
class View;
}

// A background view that is told where the controller keeps its panes.
class PaneListUser {
public:
    virtual ~PaneListUser() = default;
    virtual void setPaneList(const PointerArray* panes) = 0;
};

class PaneController {
public:
    // An empty rectangle, no editor, no background (for controllers that hold a frame
    // of their own).
    PaneController();
    PaneController(const kit::Rect& rect, void* editor, kit::Bitmap* background);
    // Closes the frame it opened, then frees both lists.
    virtual ~PaneController();
    PaneController(const PaneController&) = delete;
    PaneController& operator=(const PaneController&) = delete;

    // Opens the editor frame on the controller's rectangle, in the host's window when
    // one is given; the panes of the list and the modal views go into it. Answers the frame.
    virtual kit::Frame* open(void* hostWindow);
    // Closes the window (dropping its pending events), takes every view out of the
    // frame without releasing it and deletes the frame.
    virtual void close();
    // Always true; the pane is listed once and shown at once when the frame is open.
    virtual bool addPane(GOPane* pane);
    // False while closed.
    virtual bool addView(kit::View* view);
    virtual bool removePane(GOPane* pane);
    virtual bool removeView(kit::View* view);
    virtual void showPane(GOPane* pane, bool show);
    // Used by the next open.
    virtual void setRect(const kit::Rect& rect);
    // With force every view of the frame is marked dirty; then the frame itself is
    // marked clean. Nothing while there is no frame.
    virtual void refresh(bool force);
    // Kept for the order of the controller's operations; does nothing.
    virtual void noOperation() {}
    // The frame, or null while closed.
    virtual kit::Frame* getFrame() const { return frame_; }
    // The same frame as the editor's frame (null while closed or for a frame of another kind).
    virtual EditorFrame* getEditorFrame() const;
    // A view pushes it (added to the frame, made the modal view); null pops the top one.
    // 0 while closed, else 1.
    virtual std::int32_t setModalView(kit::View* view);

    void setBackgroundView(kit::View* view);
    kit::View* getBackgroundView() const { return backgroundView_; }
    // Installs the provider in the open frame; the companion clears it and answers the frame.
    void setBackgroundMenuProvider(BackgroundMenuProvider* provider);
    EditorFrame* clearBackgroundMenuProvider();
    // A one-pixel view the frame never shows becomes its modal view, so that the mouse
    // reaches nothing; false gives the mouse back.
    void blockInput(bool block);

    const kit::Rect& getRect() const { return rect_; }
    int paneCount() const { return panes_.count(); }
    GOPane* paneAt(int i) const { return static_cast<GOPane*>(panes_.at(i)); }
    int modalDepth() const { return modalStack_.count(); }
    kit::View* modalAt(int i) const { return static_cast<kit::View*>(modalStack_.at(i)); }
    // The window the frame lives in while the host shows it (the editor pumps it at idle).
    kit::X11Host& x11Host() { return x11_; }
    // The last host window given to open (process-wide).
    static void* lastHostWindow();
    // The view blockInput makes modal.
    static kit::View* inputBlocker();

protected:
    kit::Frame* frame_ = nullptr;

private:
    kit::Rect rect_;
    void* editor_ = nullptr;
    EditorFrame* ownFrame_ = nullptr;
    kit::Bitmap* background_ = nullptr;
    kit::View* backgroundView_ = nullptr;
    PointerArray modalStack_;
    PointerArray panes_;
    kit::X11Host x11_;
};
