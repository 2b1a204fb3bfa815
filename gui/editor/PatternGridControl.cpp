/*
 * Turns mouse gestures on a grid of notes and clock steps into edits of a step sequence, which it
 * draws and passes to the host. A press chooses from the modifiers and the step under the pointer
 * what the drag will do; moves then change steps_ in place, and commitSteps sends on an adjusted
 * copy. The selection names steps by their index in steps_, so code that inserts, removes, sorts
 * or replaces steps must also renumber or clear selection_. Snapshots are captured before an edit
 * changes the steps, and undoRedo walks through them with historyIndex_.
 */
#include "PatternGridControl.h"

#include "ControlEvents.h"
#include "DrawContext.h"
#include "Frame.h"
#include "ImageControl.h"
#include "PartEditorFaces.h"
#include "PlatformServices.h"
#include "SteppersAndContextMenus.h"
#include "StringList.h"
#include "ToolkitResources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The order must match MenuEntry, because the index of the chosen item is used directly as the
// entry: index 4 is "Undo" here and kUndo there.
const char* const kGridMenuTexts[] = {"Delete single event", "Delete all selected events", "Select event",
                                      "Deselect event",      "Undo",                       "Duplicate selected events"};

const kit::Color kGridLineInk(0, 0, 0, 255);
const kit::Color kGridStepInk(0x5e, 0xb6, 0xff, 255);
const kit::Color kGridSelectedInk(0xff, 0, 0, 255);
const kit::Color kGridDraggedInk(0xff, 0xff, 0, 255);
const kit::Color kGridValueInk(0xff, 0xff, 0, 255);
const kit::Color kGridRectangleInk(0, 0, 0xff, 255);

bool sameGridStep(const SliceSequenceStep& a, const SliceSequenceStep& b)
{
    return a.begin == b.begin && a.end == b.end && a.merge == b.merge && a.velocity == b.velocity &&
           a.channel == b.channel && a.sliceIndex == b.sliceIndex && a.speed == b.speed;
}

// Decides whether a snapshot would be a duplicate. The counts are compared first, so the loop can
// index both sequences with the same i; the end marker is compared like the other steps.
bool sameGridSequence(const SliceSequence& a, const SliceSequence& b)
{
    if (a.count() != b.count() || a.ticksPerQuarter != b.ticksPerQuarter)
        return false;
    for (int i = 0; i < a.count(); ++i)
        if (!sameGridStep(*a.stepAt(i), *b.stepAt(i)))
            return false;
    return true;
}

// Red, green and blue times velocity / 127 in whole numbers; alpha kept.
kit::Color gridStepColor(const kit::Color& c, int velocity)
{
    // The clamp keeps each product within its channel's range, so the narrowing cast can't wrap.
    // Velocity 64 turns a channel of 255 into 255 * 64 / 127 = 128, and velocity 0 gives black.
    const int v = std::clamp(velocity, 0, 127);
    return kit::Color(std::uint8_t(c.red * v / 127), std::uint8_t(c.green * v / 127), std::uint8_t(c.blue * v / 127),
                      c.alpha);
}

} // namespace

PatternGridControl::PatternGridControl(double x, double y, double width, double height,
                                       kit::ControlListener* listener, PatternEditorHost* host, std::int32_t topNote)
    : kit::Control(kit::Rect(x, y, x + width, y + height), listener, 0),
      topNote_(topNote),
      steps_(1),
      host_(host)
{
    // A right click shows the grid's own menu and nothing else.
    viewKind = 2;
    // Serves as the sender in onWheel, so that the listener can tell a wheel turn from an edit,
    // which is reported with the grid itself as sender.
    wheelSender_ = new ImageControl(kit::Rect(x, y, x + width, y + height), nullptr, 0, nullptr, -1);
    StringList texts;
    for (const char* text : kGridMenuTexts)
        texts.addCString(text);
    eventMenu_ = new ContextMenu(this, texts);
    setContextMenu(eventMenu_, this);
}

PatternGridControl::~PatternGridControl()
{
    clearHistory();
    // The pointer is cleared only while it still names the grid's own menu, as another one may
    // have been set since. This comes before forget, so the base class isn't left pointing at a
    // menu the grid has given up.
    if (contextMenu == eventMenu_)
        contextMenu = nullptr;
    eventMenu_->forget();
    wheelSender_->forget();
}

// ---------------------------------------------------------------------------
// Geometry

std::int32_t PatternGridControl::columnWidth() const
{
    // Whole pixels only: a width of 650 gives columns of 20 and leaves 10 pixels to the right of
    // the last one. The lower bound of 1 protects the divisions by this value when the grid is
    // very narrow.
    return std::max<std::int32_t>(1, std::int32_t(getWidth()) / kColumns);
}

float PatternGridControl::columnAt(double x) const
{
    // The fraction is kept because findEvent needs it to tell the end of a step from its body.
    // Left of the grid the result is negative, and right of it there is no upper limit, so callers
    // check the range.
    return float(std::int32_t(x) - std::int32_t(size_.left)) / float(columnWidth());
}

// Row 0 is the top note and rows count downwards: 25 pixels below the top edge is row 2. Rows past
// the last one are returned as they come, so callers must check against kRows.
std::int32_t PatternGridControl::rowAt(double y) const
{
    const std::int32_t dy = std::int32_t(y) - std::int32_t(size_.top);
    // Above the grid is no row (plain division would fold the first pixels into row 0).
    return dy < 0 ? -1 : dy / kRowHeight;
}

std::int32_t PatternGridControl::ticksPerColumn() const
{
    // A host without an arpeggiator answers 0: one tick keeps every division whole.
    const std::int32_t tps = host_ ? host_->clockStepTicks() : 0;
    return tps > 0 ? tps : 1;
}

// Takes a step as covering its begin but not its end. With 24 ticks to a column, a step from 24 to
// 48 is hit from column 1 up to, but not including, column 2, and nearEnd holds above 1.7.
std::int32_t PatternGridControl::findEvent(std::int32_t row, float column, bool* nearEnd) const
{
    if (nearEnd)
        *nearEnd = false;
    // With fewer than two entries there is at most an end marker, so there is nothing to hit.
    if (steps_.count() < 2)
        return -1;
    const double tps = ticksPerColumn();
    const std::int32_t note = topNote_ - row;
    std::int32_t found = -1;
    for (int i = 0; i + 1 < steps_.count(); ++i) {
        const SliceSequenceStep* s = steps_.stepAt(i);
        if (s->sliceIndex != note || !(s->begin / tps <= column && column < s->end / tps))
            continue;
        found = i;
        // Where steps overlap, the first selected one wins, so that a press on a selected step
        // keeps hold of it. If none is selected the search runs on and the last match is returned.
        if (isSelected(i))
            break;
    }
    if (found >= 0 && nearEnd)
        *nearEnd = column > steps_.stepAt(found)->end / tps - 0.3;
    return found;
}

// ---------------------------------------------------------------------------
// Selection and history

void PatternGridControl::select(std::int32_t index)
{
    if (index >= 0)
        selection_.addUnique(index);
}

void PatternGridControl::deselect(std::int32_t index)
{
    // Runs backwards so that a removal doesn't shift entries still to be looked at.
    for (int i = selection_.count() - 1; i >= 0; --i)
        if (selection_.at(i) == index)
            selection_.removeAt(i);
}

void PatternGridControl::removeStepAt(std::int32_t index)
{
    // The step's own entry has to go before the renumbering, or it would end up naming the step
    // that moves into its place. Removing step 2 with 2 and 5 selected leaves just 4.
    deselect(index);
    steps_.removeStep(index);
    // The steps above moved down by one: so do the entries naming them.
    for (int i = 0; i < selection_.count(); ++i)
        if (selection_.at(i) > index)
            selection_.setAt(i, selection_.at(i) - 1);
}

void PatternGridControl::clearHistory()
{
    // The array holds untyped pointers to snapshots the grid owns, so each must be cast back and
    // deleted before the array is emptied. historyIndex_ keeps its old value; undoRedo returns
    // early on an empty history, and the next capture sets the index anew.
    for (int i = 0; i < history_.count(); ++i)
        delete static_cast<SliceSequence*>(history_.at(i));
    history_.clear();
}

int PatternGridControl::appendSnapshot()
{
    const int n = history_.count();
    // Pressing without changing anything would otherwise fill the history with equal states and
    // make undo appear to do nothing.
    if (n > 0 && sameGridSequence(*snapshot(n - 1), steps_))
        return 0;
    history_.addPointer(new SliceSequence(steps_));
    int dropped = 0;
    while (history_.count() > kHistoryLimit) {
        delete static_cast<SliceSequence*>(history_.at(0));
        history_.removeAt(0);
        ++dropped;
    }
    return dropped;
}

void PatternGridControl::captureUndoState()
{
    // The append may drop old snapshots, so the index is taken from the count afterwards. Clearing
    // redoCaptured_ lets the next undo save the then current state for redo.
    appendSnapshot();
    historyIndex_ = history_.count() - 1;
    redoCaptured_ = 0;
}

// Keeps historyIndex_ at the snapshot the next undo will restore, one below the state now shown,
// which is why redo reads two above it. Say A and B were captured and the steps are now C, with
// the index at 1. Undo appends C, restores B and sets the index to 0; a second undo restores A and
// sets it to -1. Redo then restores snapshot 1, which is B, and the next one C.
void PatternGridControl::undoRedo(bool redo)
{
    const int n = history_.count();
    if (n == 0)
        return;
    if (redo) {
        if (!(historyIndex_ >= -1 && historyIndex_ + 2 < n))
            return;
        steps_.assign(snapshot(historyIndex_ + 2));
        ++historyIndex_;
    } else {
        if (!(historyIndex_ >= 0 && historyIndex_ < n))
            return;
        // Only the first undo after a capture gets here, at the newest snapshot. The current steps
        // are not in the history yet, and without saving them redo could not bring them back.
        if (historyIndex_ == n - 1 && redoCaptured_ == 0) {
            std::printf(" UNDO: about to capture current state to support REDO .... \n");
            std::fflush(stdout);
            const int before = history_.count();
            const int dropped = appendSnapshot();
            // Dropping the oldest snapshot moves the others down, so the index follows: at the
            // limit, 99 becomes 98 and still names the same snapshot.
            std::int32_t kept = historyIndex_ - dropped;
            // The current state equals the last snapshot: that one already stands for
            // it, so the undo goes one further back.
            if (history_.count() == before && dropped == 0)
                --kept;
            historyIndex_ = kept;
            redoCaptured_ = 1;
            // The only snapshot equals the current steps, so there is nothing earlier to restore.
            // The index of -1 makes further undos stop at the range check.
            if (historyIndex_ < 0) {
                historyIndex_ = -1;
                return;
            }
        }
        steps_.assign(snapshot(historyIndex_));
        --historyIndex_;
    }
    commitSteps();
    // The restored sequence may have other steps at the same indices, so the old entries can't be
    // kept.
    selection_.clear();
    redrawNow();
}

void PatternGridControl::replaceSteps(const SliceSequence& pattern)
{
    steps_.assign(&pattern);
    clearHistory();
    // Old entries would name other steps of the new pattern.
    selection_.clear();
    redrawNow();
}

// ---------------------------------------------------------------------------
// Edits

void PatternGridControl::commitSteps()
{
    // Works on a copy so that the shortened lengths and the moved marker never reach steps_, which
    // keeps the lengths as drawn.
    SliceSequence copy(1);
    copy.assign(&steps_);
    const int n = copy.count();
    const std::int32_t tps = ticksPerColumn();
    // Stops two short of the count, leaving out the last real step and the marker. With three
    // steps and a marker, steps 0 and 1 are cut or stretched to one column and step 2 keeps its
    // length. Steps whose end is not after their begin are left alone.
    for (int i = 0; i + 2 < n; ++i) {
        SliceSequenceStep* s = copy.stepAt(i);
        if (s->end > s->begin)
            s->end = s->begin + tps;
    }
    if (n > 0) {
        SliceSequenceStep* marker = copy.stepAt(n - 1);
        // Has to follow the loop, since the length is asked of the copy with its new step lengths.
        marker->begin = std::int32_t(copy.getLengthInQuarters() * copy.ticksPerQuarter);
        marker->end = 0;
    }
    // Stored before the host is called, so that code reacting during that call already finds the
    // new pattern in lastCommitted.
    lastCommitted_.assign(&copy);
    hasCommitted_ = true;
    if (host_) {
        // The arpeggiator signals the new steps through a parameter that comes back
        // to the pane; while this flag is up that echo is the grid's own.
        committing_ = true;
        host_->replacePatternSteps(copy);
        committing_ = false;
    }
}

void PatternGridControl::addEvent(std::int32_t row, float column)
{
    const std::int32_t tps = ticksPerColumn();
    // Places the step on the whole column under the pointer: column 5.7 at 24 ticks gives 120 to
    // 144.
    const std::int32_t whole = std::int32_t(std::floor(column));
    SliceSequenceStep step;
    step.init(std::int32_t(double(tps) * whole), std::int32_t(double(tps) * (whole + 1)), topNote_ - row, 127, -1);
    step.speed = -1.0f;
    std::printf("new EVENT with pitch = %d\n", step.sliceIndex);
    std::fflush(stdout);
    if (steps_.count() > 0) {
        // Inserting before index 1, or before 0 when the marker stands alone, keeps the new step
        // ahead of the marker; the sort below then puts the steps in order.
        steps_.insertStepBefore(&step, steps_.count() == 1 ? 0 : 1);
    } else {
        steps_.appendStep(&step);
        // An empty sequence needs its marker too, because the loops over steps_ skip the last
        // entry and would otherwise never see the new step. Its begin is provisional here;
        // commitSteps works out the real one in its copy.
        SliceSequenceStep marker = step;
        marker.begin = 999;
        marker.end = 0;
        steps_.appendStep(&marker);
    }
    steps_.sortSteps(false);
    // Sorting may have given the steps new indices, so the selection can't be carried over.
    selection_.clear();
    commitSteps();
    tellListener();
}

// Leaves the copies selected in place of the originals, so that a drag which follows moves the
// copies. With 0 and 2 selected, the first pass inserts at 1 and makes the entries 1 and 3; the
// second inserts at 4 and makes them 1 and 4.
void PatternGridControl::duplicateSelection()
{
    if (selection_.count() > 0) {
        captureUndoState();
        for (int e = 0; e < selection_.count(); ++e) {
            const std::int32_t a = selection_.at(e);
            if (!namesStep(a))
                continue;
            SliceSequenceStep copy = *steps_.stepAt(a);
            steps_.insertStepAfter(&copy, a);
            // The copy goes up by one note, which puts it on the row above its original instead of
            // exactly over it.
            steps_.stepAt(a + 1)->sliceIndex += 1;
            // Every entry from this step up moves with the insertion: this one to its copy.
            for (int k = 0; k < selection_.count(); ++k)
                if (selection_.at(k) >= a)
                    selection_.setAt(k, selection_.at(k) + 1);
        }
        commitSteps();
    }
    redrawNow();
}

void PatternGridControl::selectInRectangle()
{
    // Minimum and maximum let the rectangle be drawn in any direction. Rows are compared whole,
    // columns with their fractions.
    const std::int32_t lowRow = std::min(pressRow_, currentRow_);
    const std::int32_t highRow = std::max(pressRow_, currentRow_);
    const float lowColumn = std::min(pressColumn_, currentColumn_);
    const float highColumn = std::max(pressColumn_, currentColumn_);
    const double tps = ticksPerColumn();
    for (int i = 0; i + 1 < steps_.count(); ++i) {
        const SliceSequenceStep* s = steps_.stepAt(i);
        const std::int32_t row = topNote_ - s->sliceIndex;
        if (row < lowRow || row > highRow)
            continue;
        // Touching is enough: a step that ends at column 2 is selected by a rectangle that starts
        // there.
        if (s->begin / tps <= highColumn && s->end / tps >= lowColumn)
            select(i);
    }
}

void PatternGridControl::applyMenuChoice(kit::View* menu, std::int32_t entry, const kit::Point& where)
{
    if (menu != eventMenu_)
        return;
    bool nearEnd = false;
    // The step is looked up again from the click position, as steps and their indices may have
    // changed since an earlier press.
    const std::int32_t hit = findEvent(rowAt(where.y), columnAt(where.x), &nearEnd);
    switch (entry) {
    case kDeleteSingle:
        if (hit < 0)
            return;
        captureUndoState();
        removeStepAt(hit);
        commitSteps();
        redrawNow();
        return;
    case kDeleteSelected: {
        if (selection_.count() > 0)
            captureUndoState();
        // Collected without duplicates and checked with namesStep, so that no step is removed
        // twice and the end marker stays. The steps are removed directly rather than through
        // removeStepAt, because the whole selection is cleared afterwards.
        IntArray doomed;
        for (int i = 0; i < selection_.count(); ++i)
            if (namesStep(selection_.at(i)))
                doomed.addUnique(selection_.at(i));
        doomed.sort(0);
        // From the highest down, so that every index still names its step.
        for (int i = 0; i < doomed.count(); ++i) {
            std::printf("Deleteing one step %d of many\n", doomed.at(i));
            steps_.removeStep(doomed.at(i));
        }
        std::fflush(stdout);
        selection_.clear();
        commitSteps();
        redrawNow();
        return;
    }
    case kSelectEvent:
        if (hit >= 0)
            select(hit);
        redrawNow();
        return;
    case kDeselectEvent:
        if (hit >= 0)
            deselect(hit);
        redrawNow();
        return;
    case kUndo:
        undoRedo(false);
        return;
    case kDuplicateSelected:
        duplicateSelection();
        return;
    default:
        return;
    }
}

void PatternGridControl::controlContextMenu(kit::DrawContext*, kit::View* target, std::int32_t itemIndex,
                                            const kit::Point& clickPosition)
{
    (void)target;
    // The click comes in frame coordinates; the grid's rectangle is in its parent's.
    const kit::Point local = getParentView() ? getParentView()->frameToLocal(clickPosition) : clickPosition;
    applyMenuChoice(eventMenu_, itemIndex, local);
}

// ---------------------------------------------------------------------------
// Mouse

void PatternGridControl::redrawNow()
{
    setDirty(true);
    if (kit::Frame* frame = getFrame())
        frame->idle();
}

void PatternGridControl::updateSelectMode(std::int32_t buttons)
{
    buttons_ = buttons;
    // Alt or Command turns on select mode, and this is worked out anew on each press and move, so
    // the mode can change in the middle of a drag.
    selectMode_ = (buttons & (kit::kAlt | kit::kCommand)) ? 1 : 0;
}

void PatternGridControl::tellListener()
{
    // The draw context argument carries a small number here, not something to draw on; 0
    // accompanies an edit.
    if (listener_)
        listener_->valueChanged(flagAsDrawContext(0), this);
}

std::int32_t PatternGridControl::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    leftButton_ = (buttons & kit::kLButton) != 0;
    updateSelectMode(buttons);
    if (selectMode_)
        setCrosshairCursor();
    else
        restoreArrowCursor();
    pressPoint_ = currentPoint_ = lastPoint_ = where;
    const std::int32_t row = rowAt(where.y);
    const float column = columnAt(where.x);
    // A press outside leaves pressRow_ at -1, which makes later moves in edit mode return without
    // drawing.
    if (row < 0 || row >= kRows || column < 0 || column > kColumns) {
        pressRow_ = -1;
        return kit::kMouseHandled;
    }
    pressRow_ = currentRow_ = row;
    pressColumn_ = currentColumn_ = column;
    rowShift_ = 0;
    pressVelocity_ = pressEnd_ = -1;
    movedSincePress_ = false;
    bool nearEnd = false;
    pressedEvent_ = findEvent(row, column, &nearEnd);
    pressX_ = std::int32_t(where.x);
    columnShift_ = tickShift_ = 0;
    // Captured before any branch below can edit, so undo returns to the steps as they were at the
    // press. A press that changes nothing costs no history, because an equal snapshot isn't
    // appended.
    captureUndoState();
    if (!leftButton_)
        return kit::kMouseHandled;

    const bool shift = (buttons & kit::kShift) != 0;
    if (selectMode_) {
        if (pressedEvent_ >= 0) {
            if (shift) {
                // Shift only toggles the step and doesn't set selectionState_, which the last
                // release left at 1, so dragging on from here selects by rectangle. To move steps
                // by single ticks, Shift has to go down after the press.
                if (isSelected(pressedEvent_))
                    deselect(pressedEvent_);
                else
                    select(pressedEvent_);
            } else {
                // State 0 makes the drag move the selection. A step that is already selected keeps
                // the whole group, so several can be dragged together; an unselected one replaces
                // it.
                selectionState_ = 0;
                if (!isSelected(pressedEvent_)) {
                    selection_.clear();
                    select(pressedEvent_);
                }
            }
            // Comes after the selection is settled, so the pressed step is normally among those
            // copied.
            if (buttons & kit::kAlt)
                duplicateSelection();
        } else {
            if (!shift)
                selection_.clear();
            selectionState_ = 1;
        }
    } else {
        dragMode_ = kDragDraw;
        if (pressedEvent_ < 0) {
            selection_.clear();
            addEvent(row, column);
            if (host_)
                host_->hostNoticeC();
        } else {
            const SliceSequenceStep* s = steps_.stepAt(pressedEvent_);
            if (nearEnd) {
                dragMode_ = kDragResize;
                pressEnd_ = s->end;
            } else {
                dragMode_ = kDragVelocity;
                pressVelocity_ = s->velocity;
            }
            // While resizing, pressVelocity_ is still -1, so draw shows no number.
            shownValue_ = pressVelocity_;
            if (!shift)
                selection_.clear();
            select(pressedEvent_);
        }
    }
    redrawNow();
    return kit::kMouseHandled;
}

std::int32_t PatternGridControl::onMouseMoved(kit::Point& where, std::int32_t buttons)
{
    // The frame's present button state replaces the one passed in, so a button or modifier that
    // has changed since is noticed.
    if (kit::Frame* frame = getFrame())
        buttons = frame->getCurrentMouseButtons();
    leftButton_ = (buttons & kit::kLButton) != 0;
    if (leftButton_) {
        currentPoint_ = where;
        currentRow_ = rowAt(where.y);
        currentColumn_ = columnAt(where.x);
    }
    updateSelectMode(buttons);
    const bool shift = (buttons & kit::kShift) != 0;
    const std::int32_t c = columnWidth();
    const std::int32_t tps = ticksPerColumn();

    if (selectMode_) {
        kit::Rect inner = size_;
        inner.inset(20, 20);
        if (inner.contains(where))
            setCrosshairCursor();
        if (!leftButton_)
            return kit::kMouseHandled;
        if (selectionState_ == 1) {
            // Without Shift the selection is rebuilt on each move, so steps drop out again when
            // the rectangle shrinks. With Shift it only grows.
            if (!shift)
                selection_.clear();
            selectInRectangle();
        } else {
            const float d = float(std::int32_t(where.x) - pressX_) / float(c);
            if (!shift) {
                const std::int32_t w = std::int32_t(d);
                // Only the difference from the columns already applied is added, since each move
                // changes the steps in place. With columns of 20 pixels, 45 pixels right gives 2;
                // if 1 was applied before, delta is 1.
                const std::int32_t delta = w - columnShift_;
                columnShift_ = w;
                for (int e = 0; e < selection_.count(); ++e) {
                    const std::int32_t a = selection_.at(e);
                    if (!namesStep(a))
                        continue;
                    SliceSequenceStep* s = steps_.stepAt(a);
                    const std::int32_t length = s->end - s->begin;
                    const double target = double(s->begin) + double(delta) * tps;
                    // Rounds to the nearest column: at 24 ticks, a begin of 30 moved by one column
                    // gives 54, which becomes 48. This also happens when delta is 0, so an
                    // off-grid step snaps on the first move.
                    s->begin = std::int32_t(std::floor(target / tps + 0.5)) * tps;
                    s->end = s->begin + length;
                }
            } else {
                // With Shift the shift is counted in ticks and nothing is rounded: 10 pixels in a
                // column of 20 at 24 ticks is 12 ticks.
                const std::int32_t t = std::int32_t(d * tps);
                const std::int32_t delta = t - tickShift_;
                tickShift_ = t;
                for (int e = 0; e < selection_.count(); ++e) {
                    const std::int32_t a = selection_.at(e);
                    if (!namesStep(a))
                        continue;
                    steps_.stepAt(a)->begin += delta;
                    steps_.stepAt(a)->end += delta;
                }
            }
            const std::int32_t s = currentRow_ - pressRow_;
            for (int e = 0; e < selection_.count(); ++e)
                if (namesStep(selection_.at(e)))
                    steps_.stepAt(selection_.at(e))->sliceIndex += rowShift_ - s;
            rowShift_ = s;
            commitSteps();
        }
    } else if (leftButton_) {
        if (pressRow_ < 0)
            return kit::kMouseHandled;
        bool nearEnd = false;
        // Uses the row of the press, not the pointer's, so a drawing drag stays on one note. A
        // column filled by an earlier move gives a hit and isn't filled again.
        const std::int32_t hit = findEvent(pressRow_, currentColumn_, &nearEnd);
        if (dragMode_ == kDragDraw) {
            if (hit < 0) {
                if (currentColumn_ >= 0 && currentColumn_ <= kColumns) {
                    addEvent(pressRow_, currentColumn_);
                    if (host_)
                        host_->hostNoticeC();
                }
            } else if (shift) {
                select(hit);
            }
        } else if (pressedEvent_ >= 0) {
            if (!movedSincePress_)
                captureUndoState();
            if (selection_.count() > 0) {
                // Measured from the press point, with y growing downwards, so moving up is
                // positive and raises the velocity.
                const std::int32_t dv = std::int32_t(pressPoint_.y) - std::int32_t(currentPoint_.y);
                const std::int32_t dt = (tps / c) * (std::int32_t(pressPoint_.x) - std::int32_t(currentPoint_.x));
                const std::int32_t minLength = tps / 3;
                for (int e = 0; e < selection_.count(); ++e) {
                    const std::int32_t a = selection_.at(e);
                    if (!namesStep(a))
                        continue;
                    SliceSequenceStep* s = steps_.stepAt(a);
                    if (dragMode_ == kDragResize) {
                        // At 24 ticks a column, a step beginning at 24 and dragged far left gets
                        // 34 here, is rounded down to 24 without Shift, and is then set to 32 by
                        // the minimum length of a third of a column.
                        std::int32_t end = std::max(pressEnd_ - dt, s->begin + 10);
                        if (!shift)
                            end -= end % tps;
                        s->end = end;
                        if (s->end - s->begin < minLength)
                            s->end = s->begin + minLength;
                    } else {
                        // A press in select mode leaves this at -1. If the modifier is released
                        // during the drag while dragMode_ is still kDragVelocity, the first valid
                        // selected step supplies the starting value.
                        if (pressVelocity_ == -1)
                            pressVelocity_ = s->velocity;
                        // The selected steps all get the same velocity, based on the pressed one
                        // rather than on their own: 100 dragged up 40 pixels stops at 127.
                        s->velocity = std::clamp(pressVelocity_ + dv, 0, 127);
                        shownValue_ = s->velocity;
                    }
                }
                commitSteps();
            }
        }
    }
    redrawNow();
    movedSincePress_ = true;
    lastPoint_ = where;
    return kit::kMouseHandled;
}

std::int32_t PatternGridControl::onMouseUp(kit::Point&, std::int32_t)
{
    // Nothing is committed here, as presses and moves have already done so. This only returns the
    // drag state to rest; pressRow_ at -1 also keeps draw from showing a value.
    selectionState_ = 1;
    shownValue_ = -1;
    leftButton_ = false;
    restoreArrowCursor();
    pressRow_ = -1;
    redrawNow();
    return kit::kMouseHandled;
}

bool PatternGridControl::onWheel(const kit::Point&, float distance, std::int32_t buttons)
{
    wheelButtons = buttons;
    if (!listener_)
        return false;
    // The flag gives the direction, 0 for a positive distance and 1 otherwise.
    listener_->valueChanged(flagAsDrawContext(distance > 0 ? 0 : 1), wheelSender_);
    return true;
}

bool PatternGridControl::onDrop(const kit::DragItems& items, const kit::Point&)
{
    if (items.size() == 1 && (items[0].kind == kit::DragItem::File || items[0].kind == kit::DragItem::Text)) {
        std::printf("File dropped: %s\n", items[0].data.c_str());
        std::fflush(stdout);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Drawing

void PatternGridControl::draw(kit::DrawContext* context)
{
    kit::Control::draw(context);
    const double left = size_.left;
    const double top = size_.top;
    const std::int32_t c = columnWidth();
    context->setFrameColor(kGridLineInk);
    // Runs up to and including kColumns to draw the closing line on the right. Each fourth line is
    // thicker.
    for (int i = 0; i <= kColumns; ++i) {
        context->setLineWidth(i % 4 == 0 ? 3 : 1);
        context->drawLine(kit::Point(left + i * c, top), kit::Point(left + i * c, size_.bottom));
    }
    context->setLineWidth(1);
    const double tps = ticksPerColumn();
    for (int i = 0; i + 1 < steps_.count(); ++i) {
        const SliceSequenceStep* s = steps_.stepAt(i);
        // Steps outside the visible notes stay in the pattern but aren't drawn. With a top note of
        // 60, notes 37 to 60 are shown.
        if (s->sliceIndex < topNote_ - (kRows - 1) || s->sliceIndex > topNote_)
            continue;
        // Selected steps are red at rest and during a rectangle drag, and yellow while the
        // selection itself is being moved.
        const kit::Color& base =
            isSelected(i) ? (selectionState_ == 1 ? kGridSelectedInk : kGridDraggedInk) : kGridStepInk;
        const double y = top + (topNote_ - s->sliceIndex) * kRowHeight - 1;
        const kit::Rect r(left + (s->begin / tps) * c + 1, y, left + (s->end / tps) * c + 1, y + kRowHeight);
        context->setFillColor(gridStepColor(base, s->velocity));
        context->setFrameColor(kGridLineInk);
        context->drawRect(r, kit::DrawStyle::FilledAndStroked);
    }
    if (shownValue_ >= 0 && pressRow_ >= 0) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", shownValue_);
        // The number stands in the cell where the press began, so it stays put while the pointer
        // moves.
        const double x = left + std::floor(pressColumn_) * c;
        const double y = top + pressRow_ * kRowHeight;
        context->setFont(blackFont10);
        context->setFontColor(kGridValueInk);
        context->drawString(text, kit::Rect(x, y, x + c, y + kRowHeight), kit::TextAlign::Center);
    }
    if (selectMode_ == 1 && leftButton_ && selectionState_ == 1) {
        const kit::Rect r(std::min(std::int32_t(pressPoint_.x), std::int32_t(currentPoint_.x)),
                          std::min(std::int32_t(pressPoint_.y), std::int32_t(currentPoint_.y)),
                          std::max(std::int32_t(pressPoint_.x), std::int32_t(currentPoint_.x)),
                          std::max(std::int32_t(pressPoint_.y), std::int32_t(currentPoint_.y)));
        context->setLineWidth(3);
        context->setFrameColor(kGridRectangleInk);
        context->drawRect(r, kit::DrawStyle::Stroked);
        context->setLineWidth(1);
    }
    setDirty(false);
}
