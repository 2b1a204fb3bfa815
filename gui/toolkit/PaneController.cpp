#include "PaneController.h"

#include "Bitmap.h"
#include "DiagnosticsLog.h"
#include "EditorFrame.h"
#include "GOPane.h"

namespace {

void* lastWindow = nullptr;

void markTreeDirty(kit::Container* container)
{
    for (kit::View* child : container->getChildren()) {
        child->setDirty(true);
        if (child->isTypeOf("Container"))
            markTreeDirty(static_cast<kit::Container*>(child));
    }
}

} // namespace

PaneController::PaneController() = default;

PaneController::PaneController(const kit::Rect& rect, void* editor, kit::Bitmap* background)
    : rect_(rect), editor_(editor), background_(background) {}

PaneController::~PaneController()
{
    if (ownFrame_)
        close();
    modalStack_.freeAll();
    panes_.freeAll();
}

void* PaneController::lastHostWindow()
{
    return lastWindow;
}

kit::View* PaneController::inputBlocker()
{
    static kit::View* blocker = new kit::View(kit::Rect(0, 0, 1, 1));
    return blocker;
}

kit::Frame* PaneController::open(void* hostWindow)
{
    lastWindow = hostWindow;
    if (ownFrame_)
        close();
    ownFrame_ = new EditorFrame(rect_, hostWindow, editor_);
    frame_ = ownFrame_;
    if (background_)
        ownFrame_->setBackground(background_);
    // What the controller kept while closed goes into the new frame.
    for (int i = 0; i < panes_.count(); ++i) {
        GOPane* pane = paneAt(i);
        pane->setController(this);
        ownFrame_->addView(pane);
    }
    for (int i = 0; i < modalStack_.count(); ++i)
        ownFrame_->addView(modalAt(i));
    if (modalStack_.count() > 0)
        ownFrame_->setModalView(modalAt(modalStack_.count() - 1));
    if (hostWindow &&
        !x11_.open(ownFrame_, static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(hostWindow))))
        logMessage("editor window: no X11 child window in host window %p; the frame runs without one",
                   hostWindow);
    return ownFrame_;
}

void PaneController::close()
{
    if (!frame_)
        return;
    // The window and its connection go first: no X event can reach the frame after it.
    x11_.close();
    frame_->removeAll(false);
    if (ownFrame_ && frame_ == ownFrame_) {
        ownFrame_->forget();
        ownFrame_ = nullptr;
    }
    frame_ = nullptr;
}

bool PaneController::addPane(GOPane* pane)
{
    if (!pane)
        return false;
    pane->setController(this);
    if (panes_.indexOfPointer(pane) < 0)
        panes_.addPointer(pane);
    pane->setRootPane(true);
    if (frame_)
        frame_->addView(pane);
    return true;
}

bool PaneController::addView(kit::View* view)
{
    if (!frame_ || !view)
        return false;
    view->setDirty(true);
    frame_->addView(view);
    return true;
}

bool PaneController::removePane(GOPane* pane)
{
    if (!pane)
        return false;
    pane->setRootPane(false);
    if (frame_)
        frame_->removeView(pane, false);
    const int at = panes_.indexOfPointer(pane);
    if (at >= 0)
        panes_.removeAt(at);
    return true;
}

bool PaneController::removeView(kit::View* view)
{
    if (frame_ && view)
        frame_->removeView(view, false);
    return true;
}

void PaneController::showPane(GOPane* pane, bool show)
{
    if (show)
        addPane(pane);
    else
        removePane(pane);
}

void PaneController::setRect(const kit::Rect& rect)
{
    rect_ = rect;
}

void PaneController::refresh(bool force)
{
    kit::Frame* frame = getFrame();
    if (!frame)
        return;
    if (force)
        markTreeDirty(frame);
    frame->View::setDirty(false);
}

EditorFrame* PaneController::getEditorFrame() const
{
    return dynamic_cast<EditorFrame*>(frame_);
}

std::int32_t PaneController::setModalView(kit::View* view)
{
    if (!frame_)
        return 0;
    if (view) {
        frame_->addView(view);
        frame_->setModalView(view);
        modalStack_.addPointer(view);
        return 1;
    }
    const int n = modalStack_.count();
    if (n > 0) {
        frame_->removeView(modalAt(n - 1), false);
        modalStack_.removeAt(n - 1);
        frame_->setModalView(n > 1 ? modalAt(n - 2) : nullptr);
    }
    return 1;
}

void PaneController::setBackgroundView(kit::View* view)
{
    backgroundView_ = view;
    if (PaneListUser* user = dynamic_cast<PaneListUser*>(view))
        user->setPaneList(&panes_);
}

void PaneController::setBackgroundMenuProvider(BackgroundMenuProvider* provider)
{
    if (EditorFrame* frame = getEditorFrame())
        frame->setBackgroundMenuProvider(provider);
}

EditorFrame* PaneController::clearBackgroundMenuProvider()
{
    EditorFrame* frame = getEditorFrame();
    if (frame)
        frame->clearBackgroundMenuProvider();
    return frame;
}

void PaneController::blockInput(bool block)
{
    if (frame_)
        frame_->setModalView(block ? inputBlocker() : nullptr);
}
