/*
 * Lets a button be dragged to move or resize it inside its parent, while an optional callback
 * follows the gesture. The press finds the parent, raises the button, fixes the axis lock and the
 * edge to resize, and adds a helper view, the ghost, that marks a running drag. Moves turn mouse
 * steps into a new rectangle, and the release removes the ghost and reports the view under the
 * mouse. A nonzero answer from the callback hands the rest of the gesture to it. The wheel can
 * replay the same three steps as a nudge of one pixel.
 */
#include "TextButton.h"

#include "Bitmap.h"
#include "BitmapCache.h"
#include "Container.h"
#include "EditorFrame.h"
#include "Frame.h"
#include "GOPane.h"
#include "ImageControl.h"

#include <cmath>
#include <string>

namespace {

// Holding any one of these at the press selects the alternative axis lock, provided that lock is
// not 0.
constexpr std::int32_t kAlternativeLockKeys = kit::kShift | kit::kCommand | kit::kAlt;

// The rectangle grown by d on every side.
kit::Rect ghostArea(kit::Rect r, double d)
{
    r.left -= d;
    r.top -= d;
    r.right += d;
    r.bottom += d;
    return r;
}

} // namespace

// The constraint rectangle is copied, so the caller's need not outlive this call.
TextButton::TextButton(GOPane* companion, double x, double y, double width, double height,
                       kit::ControlListener* listener, TextButtonListener* dragCallback, std::int32_t callbackId,
                       bool notifyOnClick, std::int32_t axisLock, const kit::Rect* constraint, std::int32_t dragMode,
                       std::int32_t alternativeAxisLock, kit::Bitmap* overlayBitmap, bool colorSetsOn,
                       const kit::Color& onFont, const kit::Color& offFont, const kit::Color& onFrame,
                       const kit::Color& offFrame, const kit::Color& onBack, const kit::Color& offBack,
                       FileDropReceiver* fileReceiver)
    : StyledTextLabel(x, y, width, height, listener, 0, -1, true, true, colorSetsOn, onFont, offFont, onFrame,
                      offFrame, onBack, offBack, false, 1),
      companion_(companion),
      notifyOnClick_(notifyOnClick ? 1 : 0),
      dragCallback_(dragCallback),
      callbackId_(callbackId),
      axisLock_(axisLock),
      alternativeAxisLock_(alternativeAxisLock),
      constraint_(constraint ? new kit::Rect(*constraint) : nullptr),
      dragMode_(dragMode),
      fileReceiver_(fileReceiver)
{
    if (overlayBitmap) {
        // The overlay is not added to a container: this button holds it, draws it and releases it
        // in the destructor. The label goes frameless and transparent so that the picture stands
        // alone.
        overlay_ = new ImageControl(x, y, overlayBitmap, nullptr, -1);
        setFrameColor(kit::kNoColor);
        setTransparency(true);
    }
}

TextButton::~TextButton()
{
    endDrag();
    if (overlay_)
        overlay_->forget();
}

// Clearing the pointer makes a repeated call harmless and also stops onMouseMoved from acting.
// parent_ must still name the container that received the ghost.
void TextButton::endDrag()
{
    if (ghost_) {
        if (parent_)
            parent_->removeView(ghost_, false);
        ghost_->forget();
        ghost_ = nullptr;
    }
}

void TextButton::draw(kit::DrawContext* context)
{
    StyledTextLabel::draw(context);
    if (overlay_) {
        // Outside any container the overlay gets no frame or size of its own, and a drag changes
        // the button's rectangle, so both are passed on before each draw.
        overlay_->setFrame(getFrame());
        overlay_->setViewSize(getViewSize(), false);
        overlay_->draw(context);
    }
}

std::int32_t TextButton::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    if (!(buttons & kit::kLButton))
        return kit::kMouseNotHandled;
    // Removes the ghost of a drag whose release never came; this has to precede the reset of
    // parent_, which is needed to take the ghost out.
    endDrag();
    parent_ = nullptr;
    takenOver_ = 0;
    pressButtons_ = buttons;

    kit::View* parentView = getParentView();
    // The cast below relies on this answer; without a container there is no ghost, and so no
    // dragging.
    if (parentView && parentView->notify(this, kit::kMsgCheckIfViewContainer) == 1) {
        parent_ = static_cast<kit::Container*>(parentView);
        if (dragMode_ != kCallbackOnly) {
            // Brought to the front so that the dragged button passes over its neighbours.
            if (companion_) {
                kit::View* holder = companion_->getParentView();
                if (holder && holder->isTypeOf("Container")) {
                    auto* holderContainer = static_cast<kit::Container*>(holder);
                    // The extra reference keeps the pane alive between its removal and its return
                    // as the last child. The button itself is handled the same way below.
                    companion_->remember();
                    holderContainer->removeView(companion_, false);
                    holderContainer->addView(companion_);
                    companion_->forget();
                }
            } else {
                remember();
                parent_->removeView(this, false);
                parent_->addView(this);
                forget();
            }
        }
    }

    if (notifyOnClick_) {
        if (frame_)
            frame_->beginEdit(tag_);
        altClick = buttons & kit::kAlt;
        // A toggle above 0.5 goes to 0; otherwise the press gives 1. The value is stored before
        // the listener is called, so it reads the new state.
        setValue(toggleMode && value_ > 0.5f ? 0.0f : 1.0f);
        if (listener_)
            listener_->valueChanged(nullptr, this);
        setDirty();
        if (frame_)
            frame_->idle();
    }

    // Also covers a listener that has just taken the button off its frame: the press counts as
    // handled, but no drag starts.
    if (!frame_)
        return kit::kMouseHandled;
    lastX_ = where.x;
    lastY_ = where.y;
    // Chosen once for the whole gesture, so pressing or releasing a key during the drag does not
    // change the lock.
    activeLock_ = (buttons & kAlternativeLockKeys) && alternativeAxisLock_ != 0 ? alternativeAxisLock_ : axisLock_;

    if (dragMode_ == kResize) {
        const kit::Rect& r = getViewSize();
        const bool all = activeLock_ == 0;
        double best = 1e300;
        // Keeps the nearest permitted edge. The strict comparison lets the earlier candidate win a
        // tie, in the order top, bottom, left, right.
        auto consider = [&](bool allowed, double distance, std::int32_t edge) {
            if (allowed && distance < best) {
                best = distance;
                resizeEdge_ = edge;
            }
        };
        // Lock 0 permits all edges, 4 top and bottom, 8 top alone, 16 bottom alone, 2 left and
        // right, 32 left alone, 64 right alone. With lock 4 on a button from (0, 0) to (100, 20),
        // a press at (95, 12) picks the bottom, 8 away, although the right edge is nearer at 5.
        consider(all || (activeLock_ & 0x0C), std::fabs(where.y - r.top), kTopEdge);
        consider(all || (activeLock_ & 0x14), std::fabs(where.y - r.bottom), kBottomEdge);
        consider(all || (activeLock_ & 0x22), std::fabs(where.x - r.left), kLeftEdge);
        consider(all || (activeLock_ & 0x42), std::fabs(where.x - r.right), kRightEdge);
        // The edge then follows the mouse exactly.
        switch (resizeEdge_) {
        // Starting from the edge instead of the mouse makes the first move close the gap: with the
        // bottom at 20 and a press at 17, the first step is -3.
        case kTopEdge: lastY_ = r.top; break;
        case kBottomEdge: lastY_ = r.bottom; break;
        case kLeftEdge: lastX_ = r.left; break;
        default: lastX_ = r.right; break;
        }
    }

    startX_ = std::int32_t(where.x);
    startY_ = std::int32_t(where.y);
    if (parent_) {
        ghost_ = new kit::View(getViewSize());
        // The ghost lies over the button, so it must not catch the mouse.
        ghost_->setMouseEnabled(false);
        parent_->addView(ghost_);
    }
    // The first argument is 0 for the press and for moves, 1 for the release.
    if (dragCallback_)
        takenOver_ = dragCallback_->textButtonDragged(0, this, callbackId_, where.x, where.y, 0, 0, nullptr, startX_,
                                                      startY_, 0);
    // Runs the first move at once. Moving sees a step of 0 here, while resizing snaps the edge to
    // the mouse.
    return onMouseMoved(where, buttons);
}

std::int32_t TextButton::onMouseMoved(kit::Point& where, std::int32_t buttons)
{
    if (!(buttons & kit::kLButton))
        return kit::kMouseNotHandled;
    if (takenOver_ || !ghost_)
        return kit::kMouseHandled;
    const double dx = where.x - lastX_;
    const double dy = where.y - lastY_;
    lastX_ = where.x;
    lastY_ = where.y;

    if (dragMode_ != kCallbackOnly) {
        const kit::Rect old = getViewSize();
        kit::Rect r = old;
        // The rectangle changes by whole units, cut towards zero: 2.7 gives 2 and -2.7 gives -2.
        // The callback below still receives the uncut steps.
        const double stepX = std::trunc(dx);
        const double stepY = std::trunc(dy);
        if (dragMode_ == kMove) {
            // Lock 2 allows horizontal movement only, lock 4 vertical only; another nonzero lock
            // keeps the button in place.
            if (activeLock_ == 0)
                r.offset(stepX, stepY);
            else if (activeLock_ == 2)
                r.offset(stepX, 0);
            else if (activeLock_ == 4)
                r.offset(0, stepY);
        } else {
            switch (resizeEdge_) {
            case kLeftEdge: r.left += stepX; break;
            case kRightEdge: r.right += stepX; break;
            case kTopEdge: r.top += stepY; break;
            default: r.bottom += stepY; break;
            }
        }
        if (constraint_) {
            // A step that would cross the limit is refused, not shortened: with the right edge at
            // 98, a limit of 100 and a step of 5, it stays at 98. Each axis is tested separately,
            // so the button can still slide along a border.
            if (r.left < constraint_->left || r.right > constraint_->right) {
                r.left = old.left;
                r.right = old.right;
            }
            if (r.top < constraint_->top || r.bottom > constraint_->bottom) {
                r.top = old.top;
                r.bottom = old.bottom;
            }
        }
        if (companion_) {
            // Measured after the constraint, so the companion follows only the accepted movement.
            // Resizing at the right or bottom leaves the top left corner, and thus the companion,
            // where it was.
            const double mx = r.left - old.left;
            const double my = r.top - old.top;
            if (mx != 0 || my != 0) {
                companion_->moveContent(mx, my, false, true);
                kit::Rect hot;
                void* hotObject = companion_->getHotSpot(&hot);
                // The hot spot shifts by the same amount, to stay aligned with the moved content.
                hot.offset(mx, my);
                companion_->setHotSpot(hotObject, hot);
            }
        }
        setViewSize(r, true);
        setMouseableArea(r);
        setDirty();
    }
    if (dragCallback_)
        takenOver_ = dragCallback_->textButtonDragged(0, this, callbackId_, where.x, where.y, dx, dy, nullptr, startX_,
                                                      startY_, 0);
    // The union keeps earlier positions inside the ghost, so marking it dirty also repaints the
    // places the button has left.
    ghost_->setViewSize(ghostArea(ghost_->getViewSize().united(getViewSize()), 100), false);
    ghost_->setDirty(true);
    return kit::kMouseHandled;
}

std::int32_t TextButton::onMouseUp(kit::Point& where, std::int32_t buttons)
{
    endDrag();
    if (!takenOver_) {
        if (dragCallback_) {
            kit::View* under = nullptr;
            if (parent_) {
                // The button itself usually lies under the mouse; with its mouse handling off for
                // the search, the lookup can find the view beneath it. The former setting is then
                // restored.
                const bool wasEnabled = getMouseEnabled();
                setMouseEnabled(false);
                under = EditorFrame::findViewAt(parent_, where, buttons);
                setMouseEnabled(wasEnabled);
            }
            takenOver_ = dragCallback_->textButtonDragged(1, this, callbackId_, where.x, where.y, 0, 0, under,
                                                          startX_, startY_, 0);
        }
        if (notifyOnClick_) {
            if (!toggleMode)
                setValue(0);
            if (frame_)
                frame_->endEdit(tag_);
        }
    }
    takenOver_ = 0;
    parent_ = nullptr;
    return kit::kMouseHandled;
}

bool TextButton::onWheel(const kit::Point& where, float distance, std::int32_t buttons)
{
    if (!wheelNudge_) {
        // Reported like a label's turn, so a scroll pane's overlay scrolls its content.
        TextLabel::onWheel(where, distance, buttons);
        return true;
    }
    {
        const double top = getViewSize().top;
        // Replays a press on the top edge and a move of one unit: with the top at 40, a positive
        // distance moves the mouse to 39, a negative one to 41. The left button is added because
        // the handlers ignore events without it.
        kit::Point p(where.x, top);
        onMouseDown(p, buttons | kit::kLButton);
        kit::Point q(where.x, distance > 0 ? top - 1 : top + 1);
        onMouseMoved(q, buttons | kit::kLButton);
        onMouseUp(q, buttons | kit::kLButton);
    }
    return true;
}

bool TextButton::onDrop(const kit::DragItems& items, const kit::Point& where)
{
    if (!fileReceiver_)
        return StyledTextLabel::onDrop(items, where);
    // Each dropped path is handed over by a separate call, in the order of the list.
    for (const std::string& path : kit::dragItemPaths(items))
        fileReceiver_->receivePath(SimpleString(path.c_str()));
    return true;
}

// ---- IconButton ---------------------------------------------------------------------------------

namespace {
constexpr kit::Color kIconBlue(0, 0, 255, 255);
}

// A free-moving button of 18 by 18 without companion, listener or constraint; only the drag
// callback learns of its use.
IconButton::IconButton(double x, double y, TextButtonListener* dragCallback)
    : TextButton(nullptr, x, y, 18, 18, nullptr, dragCallback, -1, false, 0, nullptr, kMove, 0, nullptr, true,
                 kIconBlue, kIconBlue, kIconBlue, kIconBlue, kIconBlue, kIconBlue, nullptr)
{
    GOPane::moveView(this, x, y, false);
}

void IconButton::draw(kit::DrawContext* context)
{
    if (context) {
        // Without the bitmap nothing is painted. The picture keeps its size of 18 by 18 from the
        // top left corner, whatever the view's size.
        if (kit::Bitmap* bitmap = BitmapCache::getBitmap(kBitmapId)) {
            const kit::Rect& r = getViewSize();
            bitmap->draw(*context, kit::Rect(r.left, r.top, r.left + 18, r.top + 18), kit::Point(0, 0));
        }
    }
    // The base draw is not called, so the dirty mark is cleared here.
    setDirty(false);
}
