// Editing the part's custom controls as a set: creating, deleting, selecting, dragging,
// nudging, widths by wheel, the move-undo list and the lock. Every edit reads a copy of
// a control from the engine, changes the copy and writes it back whole, so the audio
// thread only ever sees a complete control; the views are rebuilt from the engine.
#include "CustomControlPane.h"
#include "ScrollingPanes.h"

#include "Alerts.h"
#include "ControlProperties.h"
#include "BitmapButtons.h"
#include "CustomControlsEngine.h"
#include "DesignerPanel.h"
#include "DiagnosticsLog.h"
#include "Frame.h"
#include "PagePanes.h"
#include "TextButton.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kNewControlX = 440;
constexpr int kNewControlY = 330;
// Row k of the control list sits at y = 31 + 15k, so row 2 is at 61.
constexpr double kListRowX = 170;
constexpr double kListRowTop = 31;
constexpr double kListRowStep = 15;
constexpr int kNudgeLargeStep = 10;

// createControl lets a part have just one control of these two kinds taken together.
bool isSceneKind(int kind) { return kind == 19 || kind == 20; }

int newControlWidth(int kind)
{
    switch (kind) {
    case 10: case 11: case 19: case 20:
        return 300;
    case 8: case 9: case 13: case 15: case 22: case 30: case 31:
        return -1;
    default:
        return 130;
    }
}

const char* newControlLabel(int kind)
{
    switch (kind) {
    case 30: case 31:
        return "Pitch Transpose";
    case 32: case 33:
        return "Ignore Release Roundrobins";
    case 16: case 34:
        return "Part Level";
    case 22:
        return "Part Gain";
    case 23:
        return "Master Filter";
    default:
        return kind >= 24 && kind <= 29 ? "Waveform" : "New Control";
    }
}

// Knobs and sliders size themselves: the wheel leaves them alone.
bool keepsWidthOnWheel(int kind) { return kind == 7 || kind == 8 || kind == 9; }

} // namespace

// Reads a copy of every selected control, lets `edit` change it and writes back the
// copies it changed (edit answers true); how many were written.
template <class Edit>
int CustomControlPane::editSelected(Edit edit)
{
    // The tests run in order, so edit sees only selected controls whose copy could be read, and a
    // false answer leaves the engine's control unwritten. Without an engine the count is 0. The
    // views are not rebuilt here; callers do that afterwards.
    int written = 0;
    for (int i = 0; i < kControlCount && engine_; ++i) {
        CustomControl control;
        if (!isSlotSelected(i) || !engine_->getCustomControl(i, control) || !edit(i, control))
            continue;
        engine_->setCustomControl(i, control);
        ++written;
    }
    return written;
}

// ---- selection ------------------------------------------------------------------------------

int CustomControlPane::controlIndexOfView(const kit::View* view) const
{
    // Slots without a control have a null view, so a null argument would otherwise match the first
    // of them.
    if (!view)
        return -1;
    for (int i = 0; i < kControlCount; ++i)
        if (views_[i] == view || frames_[i] == view)
            return i;
    return -1;
}

// The selection has no list of its own: it is the value of each slot's frame. An index outside the
// slots, such as the -1 of an unknown view, counts as not selected.
int CustomControlPane::isSlotSelected(int i) const
{
    return i >= 0 && i < kControlCount && frames_[i]->getValue() > 0.5f ? 1 : 0;
}

int CustomControlPane::isControlSelected(const kit::View* view) const { return isSlotSelected(controlIndexOfView(view)); }

void CustomControlPane::setSlotSelected(int i, bool selected)
{
    if (i < 0 || i >= kControlCount)
        return;
    // The value is what isSlotSelected reads; the visibility only shows it, so both must change
    // together.
    frames_[i]->setValue(selected ? 1.0f : 0.0f);
    frames_[i]->setVisible(selected);
    // The control list's row is lit in step with the frame.
    if (designer_) {
        designer_->listRow(i)->setValue(selected ? 1.0f : 0.0f);
        // The list turns to the page that shows the chosen control's row.
        if (selected)
            designer_->showRow(i);
    }
}

void CustomControlPane::setControlSelected(kit::View* view, bool selected)
{
    setSlotSelected(controlIndexOfView(view), selected);
}

int CustomControlPane::countSelected() const
{
    int n = 0;
    for (int i = 0; i < kControlCount; ++i)
        n += isSlotSelected(i);
    return n;
}

// The lowest slot wins, whatever the order in which controls were selected.
int CustomControlPane::firstSelected() const
{
    for (int i = 0; i < kControlCount; ++i)
        if (isSlotSelected(i))
            return i;
    return -1;
}

void CustomControlPane::clearSelection()
{
    for (int i = 0; i < kControlCount; ++i)
        setSlotSelected(i, false);
    clearProperties();
    invalid();
}

// Leaves exactly one control selected, or none when the index is outside the slots.
void CustomControlPane::selectControl(int i)
{
    clearSelection();
    if (i < 0 || i >= kControlCount)
        return;
    setSlotSelected(i, true);
    showControlProperties(i);
    CustomControl control;
    if (designer_ && engine_ && engine_->getCustomControl(i, control))
        designer_->showPosition(control.x, control.y);
    // The control's page comes to the front when the pane has page tabs.
    if (!tabTexts_.empty() && !(designMode_ && designerPage_)) {
        const int page = pageOfControl(i);
        // Pages from 10 up share tab type 13, while lower ones map one to one: page 4 gives 7,
        // page 12 gives 13.
        const int type = page >= 10 ? 13 : page + 3;
        if (page < regularPageCount())
            currentEntry_ = page;
        lightTab(currentEntry_);
        showTab(type);
    }
}

// ---- the lock -------------------------------------------------------------------------------

void CustomControlPane::setLocked(bool locked)
{
    // The designer's switch mirrors this one. Locking also drops the selection, so commands that
    // work on selected controls find nothing to change.
    lock_->setValue(locked ? 1.0f : 0.0f);
    if (designer_)
        designer_->lockSwitch()->setValue(locked ? 1.0f : 0.0f);
    if (locked)
        clearSelection();
}

const char* CustomControlPane::lockMenuText() const
{
    return isLocked() ? "Unlock (permit changes)" : "Lock (prevent changes)";
}

// ---- commands over the selection ------------------------------------------------------------

int CustomControlPane::createControl(int kind, int sizeClass)
{
    if (!engine_)
        return -1;
    CustomControl control;
    // The scan runs until the engine has no further control, so a scene control on another page
    // also blocks a second one.
    if (isSceneKind(kind))
        for (int i = 0; engine_->getCustomControl(i, control); ++i)
            if (isSceneKind(control.kind)) {
                showNotice("Cannot have two or more scene controls", "Notice");
                return -1;
            }
    const int page = currentEditPage();
    if (page < 0)
        return -1;
    int slot = -1;
    int highestLayer = 0;
    // The first free slot (kind 0) is taken, but the scan goes on to the end because the highest
    // layer in use is needed too. With layers 2 and 5 present the new control gets 6, above both.
    for (int i = 0; i < kControlCount; ++i) {
        if (!engine_->getCustomControl(i, control))
            break;
        if (control.kind == 0) {
            if (slot < 0)
                slot = i;
        } else {
            highestLayer = std::max(highestLayer, control.layer);
        }
    }
    if (slot < 0) {
        showNotice("Cannot create new control: maximum number reached", "Notice");
        return -1;
    }
    // The copy still holds the last control read by the scan, so it is emptied before the new
    // values go in.
    control.clear(1, 1);
    control.setKind(kind);
    control.style = 0;
    control.label.assign(newControlLabel(kind));
    control.labelSize = sizeClass;
    control.page = page;
    control.displaySwitch = 1;
    control.preferredTarget = 0;
    control.x = kNewControlX;
    control.y = kNewControlY;
    control.labelOffset = 0;
    control.layer = highestLayer + 1;
    control.width = newControlWidth(kind);
    control.polarity = 0;
    defaultChoiceTexts(control);
    engine_->setCustomControl(slot, control);
    // The slot's view exists only after the rebuild, and the overlap below is measured on that
    // view.
    rebuildControls(0);
    // A tall control (a column of eight choices) made at the usual place would run past
    // the window's bottom: it starts higher, as far as it takes.
    if (const kit::Frame* frame = getFrame(); frame && views_[slot]) {
        const double over = views_[slot]->frameRect().bottom - frame->frameRect().bottom;
        if (over > 0) {
            // The overlap is rounded up so that no part of a pixel stays outside: 42.5 over moves
            // y from 330 to 287. It stops at 0, so a control taller than the window may still run
            // past the bottom.
            control.y = std::max(0, control.y - int(std::ceil(over)));
            engine_->setCustomControl(slot, control);
            rebuildControls(0);
        }
    }
    // Selected last, when the slot holds its final position and view.
    selectControl(slot);
    return slot;
}

void CustomControlPane::deleteSelectedControls()
{
    if (!engine_)
        return;
    // Kind 0 marks the slot as free for createControl. The other controls keep their slot numbers.
    // The selection is cleared afterwards because editSelected works from it.
    editSelected([](int, CustomControl& control) {
        control.clear(1, 1);
        control.kind = 0;
        return true;
    });
    clearSelection();
    rebuildControls(0);
}

void CustomControlPane::clearSelectedRoutings()
{
    if (!engine_)
        return;
    // Only the routings and the label are changed here; the control keeps its slot and place.
    editSelected([](int, CustomControl& control) {
        control.removeAllRoutings();
        control.label.assign("Empty");
        return true;
    });
    rebuildControls(0);
}

void CustomControlPane::sendSelectedToBack()
{
    if (!engine_)
        return;
    for (int i = 0; i < kControlCount; ++i)
        if (isSlotSelected(i))
            engine_->sendCustomControlToBack(i);
    rebuildControls(0);
}

// ---- the move-undo list ---------------------------------------------------------------------

void CustomControlPane::pushMoveUndo()
{
    // Slots without a control keep kNoPosition, which tells undoLastMove to leave them alone. The
    // record covers all controls, not just the selected ones, so it does not depend on what is
    // selected when the move is undone.
    std::array<std::int32_t, kMoveRecordSize> record;
    record.fill(kNoPosition);
    for (int i = 0; i < kControlCount; ++i) {
        CustomControl control;
        if (!engine_ || !engine_->getCustomControl(i, control) || control.kind == 0)
            continue;
        // X values first, then Y values: both halves are checked against the record.
        const std::size_t xAt = std::size_t(i), yAt = std::size_t(kControlCount + i);
        if (yAt >= record.size()) {
            logMessage("Move undo: control %d does not fit the record", i);
            continue;
        }
        record[xAt] = control.x;
        record[yAt] = control.y;
    }
    moveUndo_.push_back(record);
}

int CustomControlPane::undoLastMove()
{
    if (moveUndo_.empty() || !engine_)
        return 0;
    // A copy is taken because pop_back destroys the element.
    const std::array<std::int32_t, kMoveRecordSize> record = moveUndo_.back();
    moveUndo_.pop_back();
    for (int i = 0; i < kControlCount; ++i) {
        CustomControl control;
        // A control created after the record was taken has no position in it and stays where it
        // is.
        if (record[std::size_t(i)] == kNoPosition || !engine_->getCustomControl(i, control))
            continue;
        // Only the position comes from the record. The rest is the control as it is now, so edits
        // to labels or widths made since the move survive.
        control.x = record[std::size_t(i)];
        control.y = record[std::size_t(kControlCount + i)];
        engine_->setCustomControl(i, control);
    }
    rebuildControls(0);
    return 1;
}

// ---- mouse ----------------------------------------------------------------------------------

int CustomControlPane::onControlMouseDown(const kit::Point& where, std::int32_t buttons, kit::View* view)
{
    pressedView_ = lastPressed_ = view;
    // Without Alt, or while locked, the press is reported as not handled so that it can be treated
    // as ordinary use of the control.
    if (!(buttons & kit::kAlt) || isLocked()) {
        dragPhase_ = 0;
        return kit::kMouseNotHandled;
    }
    dragPhase_ = 1;
    const int i = controlIndexOfView(view);
    if (i < 0) {
        dragPhase_ = 0;
        return kit::kMouseNotHandled;
    }
    // Taken before anything moves, so one undo takes back the whole drag however many steps it
    // had.
    pushMoveUndo();
    pressTime_ = std::chrono::steady_clock::now();
    // The drag is measured from this point, and the applied offsets record how much of it the
    // controls have already followed.
    pressX_ = where.x;
    pressY_ = where.y;
    appliedDx_ = appliedDy_ = 0;
    pressedControl_ = i;
    if (buttons & kit::kShift) {
        setSlotSelected(i, !isSlotSelected(i));
        if (isSlotSelected(i)) {
            currentRouting_ = 0;
            showControlProperties(i);
        }
    } else {
        // Pressing a control that is already selected keeps the others selected, so a group can be
        // dragged by any of its members. Pressing an unselected one starts a new selection.
        if (!isSlotSelected(i))
            clearSelection();
        setSlotSelected(i, true);
        showControlProperties(i);
    }
    // A double click opens the control's properties.
    if (buttons & kit::kDoubleClick)
        openControlProperties(true);
    invalid();
    return kit::kMouseHandled;
}

// Shifts the engine's copies and the existing views and frames by the same amount, with no rebuild
// during the drag. The caller must have checked engine_.
void CustomControlPane::moveSelectedBy(int dx, int dy)
{
    for (int i = 0; i < kControlCount; ++i) {
        CustomControl control;
        if (!isSlotSelected(i) || !engine_->getCustomControl(i, control) || control.kind == 0)
            continue;
        control.x += dx;
        control.y += dy;
        engine_->setCustomControl(i, control);
        for (kit::View* view : {views_[i], static_cast<kit::View*>(frames_[i])}) {
            if (!view)
                continue;
            kit::Rect r = view->getViewSize();
            view->setViewSize(kit::Rect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy), true);
        }
    }
}

int CustomControlPane::onControlMouseMoved(const kit::Point& where)
{
    if (dragPhase_ == 0)
        return kit::kMouseNotHandled;
    if (dragPhase_ == 1) {
        // Movement within the first kDragDelayMs after the press is swallowed, so a short click
        // does not shift the control. Once the delay is over the full distance from the press
        // applies, including what was moved meanwhile.
        const auto held = std::chrono::steady_clock::now() - pressTime_;
        if (held < std::chrono::milliseconds(kDragDelayMs))
            return kit::kMouseHandled;
        dragPhase_ = 2;
    }
    // The control may have gone under the drag (an engine reload): the drag ends there.
    CustomControl pressed;
    if (!engine_ || !engine_->getCustomControl(pressedControl_, pressed) || pressed.kind == 0 ||
        !views_[pressedControl_]) {
        dragPhase_ = 0;
        pressedControl_ = -1;
        pressedView_ = nullptr;
        return kit::kMouseHandled;
    }
    const int dx = int(where.x - pressX_);
    const int dy = int(where.y - pressY_);
    // Only the difference from the last step is applied: at 7 and then 12 pixels from the press,
    // the controls move 7 and then 5. Taking the whole distance from the press each time keeps
    // rounding from adding up.
    if (dx != appliedDx_ || dy != appliedDy_)
        moveSelectedBy(dx - appliedDx_, dy - appliedDy_);
    appliedDx_ = dx;
    appliedDy_ = dy;
    invalid();
    return kit::kMouseHandled;
}

int CustomControlPane::onControlMouseUp()
{
    if (dragPhase_ == 0)
        return kit::kMouseNotHandled;
    // Nothing has to be written on release, since each step of the drag already went to the
    // engine.
    dragPhase_ = 0;
    pressedControl_ = -1;
    pressedView_ = nullptr;
    return kit::kMouseHandled;
}

// ---- the control list and the selection band -----------------------------------------------

kit::Point CustomControlPane::listRowPosition(int row) { return kit::Point(kListRowX, kListRowTop + kListRowStep * row); }

void CustomControlPane::dropListRow(int from, int to)
{
    if (from < 0 || from >= kControlCount)
        return;
    // A drop on another row swaps the two slots. A drop outside the list, or on the row itself,
    // counts as a plain click and selects the control.
    if (to >= 0 && to < kControlCount && to != from && engine_) {
        engine_->swapCustomControls(from, to);
        // The selection belongs to slots, which now hold other controls, so it is dropped first.
        // The dragged control is then selected in its new slot.
        clearSelection();
        rebuildControls(0);
        selectControl(to);
        return;
    }
    selectControl(from);
}

bool CustomControlPane::controlOnCurrentPage(int i)
{
    const int page = currentEditPage();
    // Pages from 10 up count as page 10, as they share one tab. A slot without a view is on no
    // page.
    return page >= 0 && views_[i] && std::min(pageOfControl(i), 10) == page;
}

void CustomControlPane::dragSelectionBand(const kit::Rect& band, std::int32_t buttons, bool finished)
{
    if (!(buttons & kit::kAlt) || isLocked())
        return;
    const bool toggle = (buttons & kit::kShift) != 0;
    // The last call only ends the band; its rectangle is not used and the selection stays as the
    // previous call left it.
    if (finished) {
        bandActive_ = false;
        bandKept_.clear();
        fitClickCatcher();
        return;
    }
    // The first call of a band notes what was selected before it. Without Shift the selection has
    // just been cleared, so nothing is kept.
    if (!bandActive_) {
        bandActive_ = true;
        if (!toggle)
            clearSelection();
        bandKept_.clear();
        for (int i = 0; i < kControlCount; ++i)
            if (isSlotSelected(i))
                bandKept_.push_back(i);
    }
    // The band may be dragged up or to the left, so its edges are put in order before comparing.
    const double left = std::min(band.left, band.right), right = std::max(band.left, band.right);
    const double top = std::min(band.top, band.bottom), bottom = std::max(band.top, band.bottom);
    // Without Shift the selection is worked out anew at each move, so controls the band no longer
    // touches drop out. With Shift nothing is cleared, so the band only adds.
    if (!toggle)
        clearSelection();
    for (int i = 0; i < kControlCount; ++i) {
        if (!views_[i] || !controlOnCurrentPage(i))
            continue;
        const kit::Rect r = views_[i]->getViewSize();
        // Touching counts.
        if (r.left <= right && r.right >= left && r.top <= bottom && r.bottom >= top)
            setSlotSelected(i, true);
    }
    for (int i : bandKept_)
        setSlotSelected(i, true);
    invalid();
}

// ---- keys and wheel -------------------------------------------------------------------------

bool CustomControlPane::shownInWindow() const { return getFrame() != nullptr; }

int CustomControlPane::nudgeSelected(const kit::KeyCode& key)
{
    if (!shownInWindow() || !(key.modifiers & kit::kAlt) || !engine_)
        return kit::kKeyNotHandled;
    int dx = 0, dy = 0;
    switch (key.virtualKey) {
    case kit::kKeyLeft: dx = -1; break;
    case kit::kKeyUp: dy = -1; break;
    case kit::kKeyRight: dx = 1; break;
    case kit::kKeyDown: dy = 1; break;
    default: return kit::kKeyNotHandled;
    }
    // With nothing selected the key is passed on and no undo record is made.
    if (countSelected() == 0)
        return kit::kKeyNotHandled;
    if (key.modifiers & kit::kShift) {
        dx *= kNudgeLargeStep;
        dy *= kNudgeLargeStep;
    }
    // Must come before the edit to hold the old positions. Each key press makes its own record, so
    // undo goes back one nudge at a time.
    pushMoveUndo();
    editSelected([this, dx, dy](int i, CustomControl& control) {
        if (!views_[i])
            return false;
        control.x += dx;
        control.y += dy;
        return true;
    });
    rebuildControls(0);
    return 1;
}

int CustomControlPane::stepSelectedWidths(bool up, std::int32_t buttons)
{
    if (!shownInWindow() || !(buttons & kit::kAlt) || !engine_)
        return 0;
    const int changed = editSelected([up](int, CustomControl& control) {
        if (keepsWidthOnWheel(control.kind))
            return false;
        // One wheel step changes the width by one: 130 becomes 131 or 129. At either limit the
        // clamp gives the same width back, and the control is neither written nor counted.
        const int width = std::clamp(control.width + (up ? 1 : -1), 0, kWidestControl);
        if (width == control.width)
            return false;
        control.width = width;
        return true;
    });
    if (changed) {
        pendingShown_ = firstSelected();
        rebuildControls(0);
    }
    return changed;
}

// ---- the pane's own event handlers ----------------------------------------------------------

std::int32_t CustomControlPane::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    // The open properties panel takes its own clicks, Option-clicks included.
    if (properties_ && properties_->isVisible() && properties_->area().contains(toLocal(where)))
        return GOPane::onMouseDown(where, buttons);
    if (designMode_ && (buttons & kit::kAlt)) {
        const kit::Point local = toLocal(where);
        // Where controls overlap, the one in the highest slot gets the press first.
        for (int i = kControlCount - 1; i >= 0; --i) {
            kit::View* view = views_[i];
            if (!view || !view->isVisible() || !view->getViewSize().contains(local))
                continue;
            if (onControlMouseDown(local, buttons, view) == kit::kMouseHandled)
                return kit::kMouseHandled;
        }
        // A band can start only on the click catcher, where no control took the press. It begins
        // with no size, and its start and buttons are stored because later moves need them.
        if (!isLocked() && clickCatcher_->getViewSize().contains(local)) {
            bandStartX_ = local.x;
            bandStartY_ = local.y;
            bandButtons_ = buttons;
            dragSelectionBand(kit::Rect(local.x, local.y, local.x, local.y), buttons, false);
            return kit::kMouseHandled;
        }
    }
    return GOPane::onMouseDown(where, buttons);
}

std::int32_t CustomControlPane::onMouseMoved(kit::Point& where, std::int32_t buttons)
{
    const kit::Point local = toLocal(where);
    // A control drag takes precedence over a band, here and on release.
    if (dragPhase_ != 0)
        return onControlMouseMoved(local);
    if (bandActive_) {
        // The buttons of the press are used, not the current ones, so letting go of Alt or Shift
        // midway neither stops the band nor changes how it selects.
        dragSelectionBand(kit::Rect(bandStartX_, bandStartY_, local.x, local.y), bandButtons_, false);
        return kit::kMouseHandled;
    }
    return GOPane::onMouseMoved(where, buttons);
}

std::int32_t CustomControlPane::onMouseUp(kit::Point& where, std::int32_t buttons)
{
    if (dragPhase_ != 0)
        return onControlMouseUp();
    if (bandActive_) {
        dragSelectionBand(kit::Rect(), bandButtons_, true);
        return kit::kMouseHandled;
    }
    return GOPane::onMouseUp(where, buttons);
}

bool CustomControlPane::onWheel(const kit::Point& where, float distance, std::int32_t buttons)
{
    // The wheel counts as handled even when no width could change, so GOPane does not also react
    // to it.
    if (designMode_ && (buttons & kit::kAlt) && countSelected() > 0)
        return stepSelectedWidths(distance > 0, buttons) > 0 || true;
    return GOPane::onWheel(where, distance, buttons);
}

std::int32_t CustomControlPane::onKeyDown(kit::KeyCode& key)
{
    // Keys that did not nudge anything go on to GOPane.
    if (designMode_ && nudgeSelected(key) == 1)
        return 1;
    return GOPane::onKeyDown(key);
}
