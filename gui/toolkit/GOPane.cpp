/*
 * Builds the behaviour shared by the editor's panes: which views a pane owns, where they sit, and
 * how a parameter value finds the controls that show it. User edits climb from pane to owner,
 * while values, highlights and state codes travel down. Two kinds of child list are walked: the
 * container's children, for geometry, visibility and state codes, and the registered panes, for
 * parameter routing. Registering a control marks the pane unsorted, and values are matched by
 * linear scan until rebuildParameterIndex sorts the controls. A busy flag guards the sorted list
 * while it is rebuilt or searched.
 */
#include "GOPane.h"

#include "ArtStyle.h"
#include "Bitmap.h"
#include "DrawContext.h"
#include "Frame.h"
#include "IntArray.h"
#include "MemoryUtilities.h"
#include "PaneController.h"
#include "SenderControls.h"
#include "SimpleString.h"

#include <algorithm>
#include <cstdio>

const kit::Rect GOPane::kPaneRect(0, 0, 2000, 1400);

namespace {

// The lists of controls and child panes grow by two entries, doubling the step.
void setListGrowth(PointerArray& list)
{
    list.setGrowBy(2);
    list.setGrowFactor(2);
}

// Tags at or above the split fall in range 1. Computed wide so that no pane id overflows.
inline bool inFirstRange(std::int32_t tag, std::int32_t paneId)
{
    // With pane id 1000 the split is 700: tag 700 falls in range 1 and tag 699 in range 2.
    return std::int64_t(tag) >= std::int64_t(paneId) - 300;
}

// The two tests are independent, so an empty range (kNoTag, 0) takes its first tag at both ends:
// tag 500 gives 500..500. A range only grows here.
inline void widen(std::int32_t& low, std::int32_t& high, std::int32_t tag)
{
    if (tag < low)
        low = tag;
    if (tag > high)
        high = tag;
}

// A range holds something once its low end is a tag; (0, 0) is the range of tag 0.
inline bool rangeHolds(std::int32_t low, std::int32_t high)
{
    return low != GOPane::kNoTag && high >= low;
}

// An all-zero rectangle stands for "nothing here", both for a view without a place and for the
// bounds of a pane without content.
inline bool isZeroRect(const kit::Rect& r)
{
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// The union of two rectangles, where `empty` says the first holds nothing yet.
void unite(kit::Rect& bounds, bool& empty, const kit::Rect& r)
{
    // The first rectangle is taken whole, so the starting value of `bounds` cannot stretch the
    // result towards the origin.
    if (empty) {
        bounds = r;
        empty = false;
        return;
    }
    bounds.left = std::min(bounds.left, r.left);
    bounds.top = std::min(bounds.top, r.top);
    bounds.right = std::max(bounds.right, r.right);
    bounds.bottom = std::max(bounds.bottom, r.bottom);
}

} // namespace

GOPane::GOPane(GOControlListener* owner, std::int32_t paneId)
    : Container(kPaneRect), paneId_(paneId), owner_(owner)
{
    setListGrowth(controls_);
    setListGrowth(subPanes_);
}

GOPane::~GOPane()
{
    removeAll(false);
    ownedViews_.clear();
    ownedViews_.freeAll();
    controls_.freeAll();
    subPanes_.freeAll();
}

// ---- listener calls ------------------------------------------------------------------

void GOPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    // A pane without an owner ends the climb and the call is dropped.
    if (owner_)
        owner_->valueChanged(context, control);
}

std::int32_t GOPane::controlModifierClicked(kit::DrawContext*, kit::Control*, std::int32_t)
{
    // Modifier clicks, edit begin and end, and context menus stop at this class instead of
    // climbing to the owner; a subclass that wants them overrides the call.
    return 0;
}

void GOPane::controlBeginEdit(kit::DrawContext*, kit::Control*) {}

void GOPane::controlEndEdit(kit::DrawContext*, kit::Control*) {}

void GOPane::controlDoubleClicked(kit::Control* control, std::int32_t buttons)
{
    if (owner_)
        owner_->controlDoubleClicked(control, buttons);
}

void GOPane::controlContextMenu(kit::DrawContext*, kit::View*, std::int32_t, const kit::Point&) {}

void GOPane::showControlHint(kit::Control* control, bool keepShown, const char* text, bool)
{
    if (owner_)
        owner_->showControlHint(control, keepShown, text, false);
}

void GOPane::addIdleClient(IdleClient* client)
{
    if (owner_)
        owner_->addIdleClient(client);
}

void GOPane::removeIdleClient(IdleClient* client)
{
    if (owner_)
        owner_->removeIdleClient(client);
}

// ---- owned views -------------------------------------------------------------------------

void GOPane::deleteOwnedViews()
{
    // The list keeps its length during the loop, so the indexes stay valid; it is emptied in one
    // go afterwards.
    const int n = ownedViews_.count();
    for (int i = 0; i < n; ++i) {
        kit::View* view = ownedViewAt(i);
        if (!view)
            break;
        // The view leaves the control list before its reference is dropped, or routing would later
        // call a deleted control. The lists hold bare addresses, so the search relies on a control
        // and its View base sharing one address.
        const int c = controls_.indexOfPointer(view);
        if (c >= 0)
            controls_.removeAt(c);
        Container::removeView(view, false);
        // The pane held the reference the view was made with.
        view->forget();
    }
    ownedViews_.clear();
    // Controls registered without being owned stay; find them linearly from now on.
    firstTagged_ = -1;
    sorted_ = 0;
}

void GOPane::requestParameterRefresh()
{
    // The request lives on the stack and is gone when the call returns, so a receiver must read
    // the pane from the attribute at once and not keep the control.
    HiddenControl request(kRefreshTag, 0.0f);
    request.setAttributePointer(kRefreshAttribute, this);
    valueChanged(nullptr, &request);
}

GOPane* GOPane::findOwnerPane(kit::View* view)
{
    if (!getFrame())
        return nullptr;
    if (view && ownedViews_.indexOfPointer(view) >= 0 && view->getFrame())
        return this;
    // The visit of the children cannot be cut short; testing `found` turns the remaining steps
    // into no-ops and keeps the first hit.
    GOPane* found = nullptr;
    forEachChildPane([&](GOPane* child) {
        if (!found)
            found = child->findOwnerPane(view);
    });
    return found;
}

void* GOPane::findHotSpotAt(double x, double y, GOPane** paneOut)
{
    void* found = nullptr;
    forEachChildPane([&](GOPane* child) {
        if (!found)
            found = child->findHotSpotAt(x, y, paneOut);
    });
    if (found)
        return found;
    // The edges are outside: with a spot from 10 to 20, x = 10 misses and x = 11 hits. When
    // nothing is hit, `paneOut` is left as it was.
    if (getFrame() && hotObject_ && x > hotRect_.left && x < hotRect_.right && y > hotRect_.top &&
        y < hotRect_.bottom) {
        if (paneOut)
            *paneOut = this;
        return hotObject_;
    }
    return nullptr;
}

void GOPane::setHotSpot(void* object, const kit::Rect& rect)
{
    // The object is only remembered, not owned. A null object switches the hot spot off, whatever
    // the rectangle.
    hotObject_ = object;
    hotRect_ = rect;
}

void* GOPane::getHotSpot(kit::Rect* rectOut)
{
    if (rectOut)
        *rectOut = hotRect_;
    return hotObject_;
}

void GOPane::notifySubPanes(std::int32_t code)
{
    // On opening, a child gets the controller before it passes the code on, so each level can hand
    // it to the next. This pane's own controller must therefore be set before the call.
    forEachChildPane([&](GOPane* child) {
        if (code == kEditorOpening)
            child->setController(controller_);
        child->notifySubPanes(code);
    });
    // On closing, the children have already let go of the controller when this pane does, so the
    // tree is detached from the bottom up.
    if (code == kEditorClosing)
        setController(nullptr);
}

void GOPane::addControl(kit::Control* control)
{
    if (!control)
        return;
    // The control ends up in two lists: the owned views, which decide its lifetime, and the
    // controls, which receive parameter values.
    addView(control);
    registerControl(control);
}

void GOPane::addView(kit::View* view)
{
    if (!view)
        return;
    ownedViews_.addPointer(view);
    Container::addView(view);
    // A view added before the controller has a frame stays without one; setController passes the
    // frame to the container later.
    if (!view->getFrame() && controller_)
        view->setFrame(controller_->getFrame());
}

void GOPane::placeSubPane(GOPane* pane, bool behind)
{
    if (!pane)
        return;
    // Registration is for routing only. The pane does not enter ownedViews_, so deleteOwnedViews
    // does not delete it.
    registerSubPane(pane);
    // Taking the pane out first makes a second placing move it to its new depth instead of linking
    // it twice.
    Container::removeView(pane, false);
    if (behind)
        Container::addViewFirst(pane);
    else
        Container::addView(pane);
    // The controller is stored directly because setController would also set the frame, even to
    // null; here the frame is set only when there is one.
    pane->controller_ = controller_;
    if (kit::Frame* frame = controllerFrame())
        pane->Container::setFrame(frame);
    if (controller_)
        controller_->refresh(true);
}

void GOPane::addSubPane(GOPane* pane)
{
    placeSubPane(pane, false);
}

void GOPane::addSubPaneAt(GOPane* pane)
{
    placeSubPane(pane, true);
}

void GOPane::removeOwnedView(kit::View* view, bool reindex)
{
    if (!view)
        return;
    if (kit::Frame* frame = controllerFrame())
        frame->onViewRemoved(view);
    // The view is unlinked even when this pane does not own it; only the list updates below depend
    // on ownership.
    Container::removeView(view, false);
    const int owned = ownedViews_.indexOfPointer(view);
    if (owned < 0)
        return;
    // The view is dropped from the list but not released, so its reference is now the caller's to
    // release.
    ownedViews_.removeAt(owned);
    const int c = controls_.indexOfPointer(view);
    if (c < 0)
        return;
    controls_.removeAt(c);
    if (reindex) {
        // Without `full` this sorts the controls and leaves the tag ranges as they were.
        rebuildParameterIndex(nullptr, nullptr, false, nullptr, nullptr);
    } else if (sorted_) {
        // The rest keeps its order; only the first tagged position may have moved.
        firstTagged_ = -1;
        // With tags -1, 3, 7 the first tagged position is 1; once the control with -1 is gone it
        // is 0.
        for (int i = 0; i < controls_.count(); ++i)
            if (controlAt(i)->getTag() >= 0) {
                firstTagged_ = i;
                break;
            }
    }
}

void GOPane::removeSubPane(GOPane* pane, bool unregister)
{
    if (!pane)
        return;
    // A pane taken out without unregistering is no longer drawn as a child, but it still receives
    // parameter values and still counts in the ranges.
    if (unregister) {
        const int i = subPanes_.indexOfPointer(pane);
        if (i >= 0)
            subPanes_.removeAt(i);
    }
    Container::removeView(pane, false);
}

void GOPane::replaceView(kit::View* oldView, kit::View* newView)
{
    if (!oldView || !newView)
        return;
    const int owned = ownedViews_.indexOfPointer(oldView);
    if (owned < 0)
        return;
    // The new view takes the old one's place in the list, and with it the ownership. The old view
    // is not released here, so its reference passes to the caller.
    ownedViews_.setAt(owned, newView);
    const int c = controls_.indexOfPointer(oldView);
    if (c >= 0) {
        if (kit::Control* control = dynamic_cast<kit::Control*>(newView))
            controls_.setAt(c, control);
        else
            controls_.removeAt(c);
        // The new control's tag may differ: look it up linearly until the next rebuild.
        sorted_ = 0;
    }
    if (kit::Frame* frame = controllerFrame())
        frame->onViewRemoved(oldView);
    Container::removeView(oldView, false);
    // The container gets the new view on top, not at the depth the old one had.
    Container::addView(newView);
    if (!newView->getFrame() && controller_)
        newView->setFrame(controller_->getFrame());
    newView->setDirty(true);
}

void GOPane::setMouseEnabled(bool enabled)
{
    View::setMouseEnabled(enabled);
}

// ---- parameter routing ---------------------------------------------------------------------

void GOPane::acquireBusy()
{
    // The flag is not recursive: a thread that holds it and asks again waits forever. Nothing
    // called between acquire and release may come back here for the same pane.
    while (busy_.exchange(1, std::memory_order_acquire) != 0)
        sleepMicroseconds(1000);
}

bool GOPane::tryAcquireBusy()
{
    // Writing 1 over a 1 changes nothing, so a failed try leaves the other holder's claim intact.
    return busy_.exchange(1, std::memory_order_acquire) == 0;
}

void GOPane::releaseBusy()
{
    // Release order pairs with the acquire of the next holder, which then sees the list as this
    // one left it.
    busy_.store(0, std::memory_order_release);
}

bool GOPane::inRanges(std::int32_t tag) const
{
    // Both ends are included. An empty range (kNoTag, 0) matches no tag because its low end lies
    // above its high end. A match means only that the tag may be present: tags 700 and 900 also
    // let 800 through.
    return (tag >= range1Low_ && tag <= range1High_) || (tag >= range2Low_ && tag <= range2High_);
}

int GOPane::findSorted(std::int32_t tag) const
{
    const int n = controls_.count();
    // The list must be sorted, and callers hold the busy flag during the search. Positions before
    // firstTagged_ carry negative tags and are left out.
    if (firstTagged_ < 0 || firstTagged_ >= n)
        return -1;
    kit::Control* const* items = static_cast<kit::Control* const*>(controls_.items());
    kit::Control* const* begin = items + firstTagged_;
    kit::Control* const* end = items + n;
    // The lower bound is the first of a run of equal tags, from which callers walk on. With tags
    // -1, 3, 7, 7, 9, tag 7 gives position 2; tag 8 lands on 9 and gives -1.
    kit::Control* const* at = std::lower_bound(
        begin, end, tag, [](const kit::Control* c, std::int32_t t) { return c->getTag() < t; });
    if (at == end || (*at)->getTag() != tag)
        return -1;
    return int(at - items);
}

void GOPane::rebuildParameterIndex(std::int32_t* range1Low, std::int32_t* range1High, bool full,
                                   std::int32_t* range2Low, std::int32_t* range2High)
{
    firstTagged_ = -1;
    const int n = controls_.count();
    if (n > 0) {
        acquireBusy();
        kit::Control** items = static_cast<kit::Control**>(controls_.items());
        // The sort is in place and stable: registration order is lost between different tags but
        // kept between controls that share one.
        std::stable_sort(items, items + n,
                         [](const kit::Control* a, const kit::Control* b) { return a->getTag() < b->getTag(); });
        for (int i = 0; i < n; ++i)
            if (items[i]->getTag() >= 0) {
                firstTagged_ = i;
                break;
            }
        if (full && firstTagged_ >= 0) {
            const std::int32_t first = items[firstTagged_]->getTag();
            if (inFirstRange(first, paneId_)) {
                // Every tagged control falls in range 1: its ends are the first and the
                // last tag that is not the no-tag marker.
                int last = n - 1;
                // kNoTag is the largest 32-bit value, so controls carrying it sit at the very end.
                // With pane id 1000 and tags 710, 750, kNoTag, range 1 becomes 710..750.
                while (last >= firstTagged_ && items[last]->getTag() == kNoTag)
                    --last;
                if (last >= firstTagged_) {
                    // Range 1 is replaced here, not widened, which drops what the children added
                    // before; the loop over the children below adds it again.
                    range1Low_ = first;
                    range1High_ = items[last]->getTag();
                }
            } else {
                // The tags lie on both sides of the split or all below it. With pane id 1000, tags
                // 5, 40 and 705 give range 2 as 5..40 and range 1 as 705..705. Ends left by an
                // earlier rebuild are kept and only widened.
                for (int i = firstTagged_; i < n; ++i) {
                    const std::int32_t tag = items[i]->getTag();
                    if (tag == kNoTag)
                        continue;
                    if (inFirstRange(tag, paneId_))
                        widen(range1Low_, range1High_, tag);
                    else
                        widen(range2Low_, range2High_, tag);
                }
            }
        }
        // The flag covers this pane's own list only and is given back before the children are
        // rebuilt, each under its own flag.
        releaseBusy();
    }
    if (full) {
        for (int i = 0; i < subPanes_.count(); ++i) {
            GOPane* child = registeredSubPane(i);
            if (!child)
                continue;
            std::int32_t low1 = kNoTag, high1 = 0, low2 = kNoTag, high2 = 0;
            child->rebuildParameterIndex(&low1, &high1, true, &low2, &high2);
            // The child split its tags by its own pane id. Below a pane 1000, a child 500 with tag
            // 300 reports it in range 1, and it widens range 1 here although 300 is below 700.
            // Routing needs only that the two ranges together cover the subtree.
            if (rangeHolds(low1, high1)) {
                widen(range1Low_, range1High_, low1);
                widen(range1Low_, range1High_, high1);
            }
            if (rangeHolds(low2, high2)) {
                widen(range2Low_, range2High_, low2);
                widen(range2Low_, range2High_, high2);
            }
        }
        if (range1Low)
            *range1Low = range1Low_;
        if (range1High)
            *range1High = range1High_;
        if (range2Low)
            *range2Low = range2Low_;
        if (range2High)
            *range2High = range2High_;
    }
    // From now on the ranges decide what gets through, so a full rebuild must have run at some
    // time. An ancestor learns a child's new tags only from its own full rebuild, which should
    // therefore start at the top pane.
    sorted_ = 1;
}

void GOPane::updateParameterIndex(bool full)
{
    rebuildParameterIndex(nullptr, nullptr, full, nullptr, nullptr);
}

void GOPane::setParameter(std::int32_t index, float value)
{
    // A negative index is matched to no control here. It goes to the child containers, registered
    // or not, so that an overriding pane can act on it.
    if (index < 0) {
        forEachChildPane([&](GOPane* child) { child->setParameter(index, value); });
        return;
    }
    const int n = controls_.count();
    if (!sorted_) {
        for (int i = 0; i < n; ++i) {
            kit::Control* control = controlAt(i);
            if (control->getTag() == index) {
                control->setValue(value);
                control->setDirty(true);
            }
        }
    } else {
        // The ranges include the registered children, so a miss rules out the whole subtree and
        // not just this pane.
        if (!inRanges(index))
            return;
        if (firstTagged_ >= 0) {
            acquireBusy();
            // Every control of the run of equal tags, however many share the tag.
            int i = findSorted(index);
            if (i >= 0)
                for (; i < controls_.count() && controlAt(i)->getTag() == index; ++i) {
                    kit::Control* control = controlAt(i);
                    control->setValue(value);
                    control->setDirty(true);
                }
            releaseBusy();
        }
    }
    // A full refresh sends every parameter of a part down this tree: the list is read in
    // place, afresh at each step (a child's value may build its own panes again).
    for (int i = 0; i < subPanes_.count(); ++i) {
        GOPane* child = static_cast<GOPane* const*>(subPanes_.items())[i];
        // An unsorted child is entered whatever its ranges say, since they may not cover its
        // newest controls.
        if (child && (!child->sorted_ || child->inRanges(index)))
            child->setParameter(index, value);
    }
}

void GOPane::highlightParameter(std::int32_t tag, std::int32_t previousTag)
{
    // The old highlight is cleared before the new one is set, so a tag equal to the previous one
    // ends up highlighted.
    if (previousTag >= 0)
        setParameterHighlight(previousTag, 0);
    if (tag >= 0)
        setParameterHighlight(tag, 1);
}

void GOPane::setParameterHighlight(std::int32_t tag, std::int32_t state)
{
    if (tag < 0) {
        forEachChildPane([&](GOPane* child) { child->setParameterHighlight(tag, state); });
        return;
    }
    if (!sorted_) {
        for (int i = 0; i < controls_.count(); ++i) {
            kit::Control* control = controlAt(i);
            if (control->getTag() == tag) {
                control->highlight = state;
                control->setDirty(true);
            }
        }
    } else {
        if (!inRanges(tag))
            return;
        if (firstTagged_ >= 0) {
            // A highlight is cosmetic: skip it rather than wait for the index.
            if (!tryAcquireBusy())
                return;
            int i = findSorted(tag);
            if (i >= 0)
                for (; i < controls_.count() && controlAt(i)->getTag() == tag; ++i) {
                    kit::Control* control = controlAt(i);
                    control->highlight = state;
                    control->setDirty(true);
                }
            releaseBusy();
        }
    }
    // The children are not tested first, as setParameter does: each sorted child checks its own
    // ranges.
    for (int i = 0; i < subPanes_.count(); ++i)
        if (GOPane* child = registeredSubPane(i))
            child->setParameterHighlight(tag, state);
}

void GOPane::clearHighlights()
{
    for (int i = 0; i < controls_.count(); ++i) {
        kit::Control* control = controlAt(i);
        control->highlight = 0;
        control->setDirty(true);
    }
    for (int i = 0; i < subPanes_.count(); ++i)
        if (GOPane* child = registeredSubPane(i))
            child->clearHighlights();
}

void GOPane::copyValuesFrom(GOPane* other)
{
    if (!other)
        return;
    // Controls are paired by position, not by tag, so both panes must be built alike and be in the
    // same order, either both sorted or both not. With 5 controls here and 3 there, the last two
    // keep their values.
    const int n = std::min(controls_.count(), other->controls_.count());
    for (int i = 0; i < n; ++i) {
        kit::Control* control = controlAt(i);
        control->setValue(other->controlAt(i)->getValue());
        control->setDirty(true);
    }
    const int panes = std::min(subPanes_.count(), other->subPanes_.count());
    for (int i = 0; i < panes; ++i) {
        GOPane* mine = registeredSubPane(i);
        GOPane* theirs = other->registeredSubPane(i);
        if (mine && theirs)
            mine->copyValuesFrom(theirs);
    }
}

bool GOPane::collectParameterTags(IntArray& tags, bool recursive, bool onlyIfAttached)
{
    // A detached pane returns before its children are visited, so its whole subtree adds nothing.
    if (onlyIfAttached && !getFrame())
        return true;
    for (int i = 0; i < controls_.count(); ++i) {
        const std::int32_t tag = controlAt(i)->getTag();
        if (tag >= 0 && !tags.contains(tag))
            tags.add(tag);
    }
    if (recursive)
        for (int i = 0; i < subPanes_.count(); ++i)
            if (GOPane* child = registeredSubPane(i))
                child->collectParameterTags(tags, true, onlyIfAttached);
    return true;
}

void GOPane::setRootPane(bool root)
{
    rootPane_ = root;
}

void GOPane::frameSizeChanged()
{
    for (int i = 0; i < subPanes_.count(); ++i)
        if (GOPane* child = registeredSubPane(i))
            child->frameSizeChanged();
}

void GOPane::setSubPanesActive(bool active)
{
    forEachChildPane([&](GOPane* child) { child->setSubPanesActive(active); });
}

// ---- backgrounds and geometry -------------------------------------------------------------

void GOPane::setBackground(kit::Bitmap* bitmap, std::int32_t x, std::int32_t y)
{
    firstBackground_ = bitmap;
    backgroundX_ = x;
    backgroundY_ = y;
    // Without a bitmap the right and bottom edges stay where they were. A bitmap of 300 by 200 at
    // (20, 30) gives the pane (20, 30, 320, 230).
    kit::Rect r = getViewSize();
    r.left = x;
    r.top = y;
    if (bitmap) {
        r.right = x + bitmap->getWidth();
        r.bottom = y + bitmap->getHeight();
    }
    setViewSize(r, true);
    setMouseableArea(r);
}

void GOPane::setBackground(kit::Bitmap*)
{
    std::fprintf(stderr, "GOPane::setBackground should not be called with one parameter\n");
}

kit::Bitmap* GOPane::getBackground() const
{
    return firstBackground_;
}

std::int32_t GOPane::statusText(SimpleString&, std::int32_t)
{
    return 0;
}

std::intptr_t GOPane::extraQuery(std::int32_t, void*)
{
    return 0;
}

void GOPane::moveContent(double x, double y, bool absolute, bool moveSelf)
{
    if (absolute) {
        kit::Rect bounds;
        getContentBounds(bounds);
        // With content starting at (100, 50), a target of x = 120 and y = kUnchanged becomes the
        // offset (20, 0). The marker works only in the absolute form; in a relative move it would
        // be an ordinary offset of -9876.
        const double dx = x == kUnchanged ? 0 : x - bounds.left;
        const double dy = y == kUnchanged ? 0 : y - bounds.top;
        moveContent(dx, dy, false, moveSelf);
        return;
    }
    for (int i = 0; i < ownedViews_.count(); ++i) {
        kit::View* view = ownedViewAt(i);
        if (!view)
            break;
        moveView(view, x, y, true);
    }
    // Positions are not relative to the parent, so each level has to move its own views. The
    // children always get the relative form, or each would align its own bounds to the target.
    forEachChildPane([&](GOPane* child) { child->moveContent(x, y, false, moveSelf); });
    if (moveSelf)
        moveBy(x, y);
}

void GOPane::getContentBounds(kit::Rect& out)
{
    kit::Rect bounds;
    bool empty = true;
    for (int i = 0; i < ownedViews_.count(); ++i) {
        kit::View* view = ownedViewAt(i);
        if (!view)
            break;
        // Hidden views do not shape the bounds, yet moveContent shifts them with the rest, so they
        // are in place when shown again.
        if (!view->isVisible() || isZeroRect(view->getViewSize()))
            continue;
        unite(bounds, empty, view->getViewSize());
    }
    if (firstBackground_)
        unite(bounds, empty,
              kit::Rect::ofSize(backgroundX_, backgroundY_, firstBackground_->getWidth(),
                                firstBackground_->getHeight()));
    if (secondBackground_)
        unite(bounds, empty,
              kit::Rect::ofSize(secondX_, secondY_, secondBackground_->getWidth(), secondBackground_->getHeight()));
    // The pane's own rectangle is not counted, and neither is whether a child pane itself is
    // visible; its visible views and its backgrounds decide.
    forEachChildPane([&](GOPane* child) {
        kit::Rect r;
        child->getContentBounds(r);
        if (!isZeroRect(r))
            unite(bounds, empty, r);
    });
    out = empty ? kit::Rect() : bounds;
}

void GOPane::drawBackgroundRect(kit::DrawContext* context, const kit::Rect&)
{
    if (!context)
        return;
    // The context already carries the frame's drawing offset, so the positions are used
    // as they are.
    const kit::Rect& pane = getViewSize();
    // When the background starts at the pane's corner it is drawn into the pane's rectangle;
    // otherwise it gets a rectangle of the bitmap's size at its own position.
    if (firstBackground_) {
        kit::Rect dest = pane;
        if (pane.left != backgroundX_ || pane.top != backgroundY_)
            dest = kit::Rect::ofSize(backgroundX_, backgroundY_, firstBackground_->getWidth(),
                                     firstBackground_->getHeight());
        firstBackground_->draw(*context, dest, kit::Point(0, 0));
    }
    if (secondBackground_) {
        const kit::Rect dest =
            kit::Rect::ofSize(secondX_, secondY_, secondBackground_->getWidth(), secondBackground_->getHeight());
        secondBackground_->draw(*context, dest, kit::Point(0, 0));
    }
}

void GOPane::fillBackgroundPlace(kit::DrawContext* context) const
{
    if (!context || !firstBackground_)
        return;
    context->setFillColor(kit::art::kPanel);
    context->drawRect(kit::Rect::ofSize(backgroundX_, backgroundY_, firstBackground_->getWidth(),
                                        firstBackground_->getHeight()),
                      kit::DrawStyle::Filled);
}

void GOPane::registerControl(kit::Control* control)
{
    controls_.addPointer(control);
    // The new control sits at the end, out of tag order, where a bisection could miss it; the
    // linear scan finds it until the next rebuild.
    sorted_ = 0;
}

void GOPane::registerSubPane(GOPane* pane)
{
    // A pane listed twice would receive each value twice.
    if (subPanes_.indexOfPointer(pane) < 0)
        subPanes_.addPointer(pane);
}

void GOPane::moveBy(double dx, double dy)
{
    // Background positions are whole numbers, so an offset of 2.7 moves them by 2 while the pane's
    // rectangle moves by 2.7. Whole offsets keep the two together.
    backgroundX_ += std::int32_t(dx);
    backgroundY_ += std::int32_t(dy);
    secondX_ += std::int32_t(dx);
    secondY_ += std::int32_t(dy);
    kit::Rect r = getViewSize();
    r.offset(dx, dy);
    setViewSize(r, true);
    setMouseableArea(r);
}

std::int32_t GOPane::idle()
{
    return 0;
}

// ---- plain operations ---------------------------------------------------------------------

kit::Frame* GOPane::controllerFrame() const
{
    return controller_ ? controller_->getFrame() : nullptr;
}

void GOPane::setController(PaneController* controller)
{
    controller_ = controller;
    // A null controller, or one without a frame, detaches the pane from its frame.
    Container::setFrame(controllerFrame());
}

void GOPane::moveView(kit::View* view, double x, double y, bool relative)
{
    if (!view)
        return;
    kit::Rect r = view->getViewSize();
    kit::Rect area = view->getMouseableArea();
    // An absolute move brings both the view and its mouse area to x, y, while a relative one keeps
    // their distance. With the view at 10 and the area at 14, absolute 50 puts both at 50;
    // relative 40 gives 50 and 54.
    const double dx = relative ? x : x - r.left;
    const double dy = relative ? y : y - r.top;
    r.offset(dx, dy);
    const double ax = relative ? x : x - area.left;
    const double ay = relative ? y : y - area.top;
    area.offset(ax, ay);
    view->setViewSize(r, true);
    view->setMouseableArea(area);
    view->setDirty(true);
}

void GOPane::setViewVisible(kit::View* view, bool visible)
{
    if (view)
        view->setVisible(visible);
}

void GOPane::setOwnedViewsVisible(bool visible)
{
    for (int i = 0; i < ownedViews_.count(); ++i) {
        kit::View* view = ownedViewAt(i);
        if (!view)
            break;
        // Views hidden one by one are shown again as well, since their earlier state is not
        // remembered. The pane's own visible flag is not touched.
        view->setVisible(visible);
    }
    forEachChildPane([&](GOPane* child) { child->setOwnedViewsVisible(visible); });
}

void GOPane::markAllDirty()
{
    setDirty(true);
    for (int i = 0; i < ownedViews_.count(); ++i) {
        kit::View* view = ownedViewAt(i);
        if (!view)
            break;
        view->setDirty(true);
    }
    forEachChildPane([](GOPane* child) { child->markAllDirty(); });
}

GOPane* GOPane::subPaneAt(int index) const
{
    int n = 0;
    // The index counts child containers in the container's order, not registration order, so a
    // pane placed behind the others shifts the indexes after it. A container that is not a GOPane
    // is counted but gives null.
    for (kit::View* child : getChildren())
        if (child->isTypeOf("Container")) {
            if (n == index)
                return dynamic_cast<GOPane*>(child);
            ++n;
        }
    return nullptr;
}

void GOPane::setSecondBackground(kit::Bitmap* bitmap, std::int32_t x, std::int32_t y)
{
    // Unlike the first background, this one leaves the pane's rectangle alone. A null bitmap
    // removes it.
    secondBackground_ = bitmap;
    secondX_ = x;
    secondY_ = y;
    setDirty(true);
}

bool GOPane::isShownInFrame(const kit::View* view)
{
    if (!view || !view->getFrame())
        return false;
    // The walk starts at the view itself, so its own flag counts as well as those of its parents.
    for (const kit::View* v = view; v; v = v->getParentView())
        if (!v->isVisible())
            return false;
    return true;
}

bool GOPane::isTypeOf(const char* typeName) const
{
    return std::string(typeName) == "GOPane" || Container::isTypeOf(typeName);
}

void GOPane::getRanges(std::int32_t& low1, std::int32_t& high1, std::int32_t& low2, std::int32_t& high2) const
{
    // A low end of kNoTag means that the range is empty.
    low1 = range1Low_;
    high1 = range1High_;
    low2 = range2Low_;
    high2 = range2High_;
}
