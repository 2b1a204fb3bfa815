/*
 * Owns the Live page and the Stack page and stands between their controls and the engine. Engine
 * changes arrive through setParameter and learnChanged and are spread to the views; user changes
 * leave through valueChanged, sendNotice and the step queue by way of the GOPane base. The part
 * order and the stack zones are kept by the input mapper, so edits here write to the mapper and
 * redraw from it. mutex_ guards those edits and is not recursive: refreshStack locks it, so a
 * method holding it must let go before calling a refresh.
 */
#include "LiveStackPane.h"
#include "WindowCaptions.h"

#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "DadudOzuduv.h"
#include "InputMapper.h"
#include "LivePane.h"
#include "LivePartListView.h"
#include "MuteSoloButtons.h"
#include "PopupMenu.h"
#include "SenderControls.h"
#include "StackPane.h"
#include "StripSwitches.h"
#include "TextLabel.h"
#include "UndoManager.h"
#include "ImageControl.h"
#include "InputMapperBehavior.h"
#include "MidiLearn.h"
#include "ValueConversions.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// The steady clock does not jump when the system time is changed, so the spacing between steps
// holds.
std::int64_t nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// partName returns a reference to this for a part out of range, so it has to outlive the call.
const std::string kUnnamed("Unnamed");

} // namespace

LiveStackPane::LiveStackPane(DadudOzuduv* master, int x, int y, GOControlListener* owner, const kit::Color& black,
                             const kit::Color& grey, const kit::Color& stackColour)
    : GOPane(owner, -1),
      master_(master),
      mapper_(master ? master->inputMapper() : nullptr),
      x_(x),
      y_(y),
      black_(black),
      grey_(grey),
      stackColour_(stackColour)
{
    if (master_) {
        // learning_ records the registration, so that the destructor removes only what was added
        // here.
        master_->addListener(this);
        learning_ = true;
    }
    for (std::string& name : names_)
        name = kUnnamed;

    livePane_ = new LivePane(this, mapper_, x, y);
    // One set of mute and solo buttons serves both views. It lies in a pane of its own on the Live
    // page, and placeMuteSolo lines it up with whichever view is shown.
    muteSoloPane_ = new GOPane(livePane_, -1);
    const kit::Rect window(0, 0, 1160, 670);
    muteSoloPane_->setViewSize(window, false);
    muteSoloPane_->setMouseableArea(window);
    muteSolo_.reset(new MuteSoloButtons(kParts, kFirstMuteTag, kFirstSoloTag, muteSoloPane_,
                                        BitmapCache::getBitmap(kMuteBitmapId), BitmapCache::getBitmap(kSoloBitmapId)));
    muteSolo_->addToPane(muteSoloPane_);
    livePane_->addSubPane(muteSoloPane_);
    placeCaptions(muteSoloPane_, CaptionSet::LiveMuteSolo, x, y);

    StackPane::Images images;
    images.splitSelector = BitmapCache::getBitmap(kStackSplitId);
    images.grid = BitmapCache::getBitmap(kStackGridId);
    stack_ = new StackPane(x, y, kMapperParameterBase, this, stackColour_, images);

    // A null name writes "Unnamed" to the buttons and bars. This needs both pages, so it comes
    // after they are made.
    for (int p = 0; p < kParts; ++p)
        setPartName(p, nullptr);
    placeMuteSolo();
    if (master_) {
        // The controls are new and know nothing of the engine's state, so its present values are
        // passed in as if they had just changed.
        setParameter(kLiveModeParameter, master_->getParameter(kLiveModeParameter));
        setParameter(kSplitParameter, master_->getParameter(kSplitParameter));
        setParameter(kControllerParameter, master_->getParameter(kControllerParameter));
    }
    learnsChanged();
    if (owner_) {
        // The client gets its pane before it is registered, so the pointer is set when the first
        // idle call comes.
        stepIdle_.pane = this;
        owner_->addIdleClient(&stepIdle_);
        idling_ = true;
    }
}

// The idle client and the learn listener are removed first, so neither can call into a pane that
// is being taken apart. The mute and solo pane leaves the Live page before that page is released.
LiveStackPane::~LiveStackPane()
{
    if (idling_ && owner_)
        owner_->removeIdleClient(&stepIdle_);
    if (learning_ && master_)
        master_->removeListener(this);
    if (livePane_) {
        livePane_->removeSubPane(muteSoloPane_, true);
        muteSoloPane_->deleteOwnedViews();
        muteSoloPane_->forget();
        muteSolo_.reset();
        livePane_->forget();
    }
    if (stack_)
        stack_->forget();
}

const std::string& LiveStackPane::partName(int part) const
{
    return part >= 0 && part < kParts ? names_[part] : kUnnamed;
}

int LiveStackPane::positionOfPart(int s, int part) const
{
    // Without a mapper every part stands at the position of its own number.
    return mapper_ ? mapper_->liveSlotOfPart(s, part) : part;
}

// The mapper is asked for the position of a part, so the reverse is found by trying the parts in
// turn. If none stands at the position, the position itself is returned, which keeps the result
// usable as an index.
int LiveStackPane::partAtPosition(int s, int position) const
{
    for (int p = 0; p < kParts; ++p)
        if (positionOfPart(s, p) == position)
            return p;
    return position;
}

int LiveStackPane::shownView() const
{
    // Page 1 is the dual view; another page, or no Live page at all, counts as the single view.
    return livePane_ && livePane_->getCurrentPage() == 1 ? 1 : 0;
}

LivePartListView* LiveStackPane::view(int s) const
{
    if (!livePane_)
        return nullptr;
    if (s == 1)
        return livePane_->dualView();
    return livePane_->singleView();
}

// A null or empty name becomes "Unnamed". Each view has its own order, so the same part may be on
// a different button in each and both are looked up.
void LiveStackPane::setPartName(int part, const char* name)
{
    if (part < 0 || part >= kParts)
        return;
    names_[part] = name && *name ? name : kUnnamed;
    for (int s = 0; s < 2; ++s)
        if (LivePartListView* v = view(s))
            if (TextButton* b = v->button(positionOfPart(s, part))) {
                b->setText(names_[part].c_str());
                b->setDirty(true);
            }
    if (stack_)
        stack_->relabelPart(part, names_[part].c_str(), -1.0f, -1.0f);
    refreshStack();
}

// The buttons belong to parts and follow them to their rows. A part at position 2 gets y_ + 152 +
// 104 = y_ + 256. It reads the mapper's order, so it must run after a change of order or page.
void LiveStackPane::placeMuteSolo()
{
    const int s = shownView();
    for (int p = 0; p < kParts; ++p) {
        const int r = positionOfPart(s, p);
        muteSolo_->moveButton(true, p, x_ + 766, y_ + 152 + LivePartListView::kRowPitch * r);
        muteSolo_->moveButton(false, p, x_ + 817, y_ + 152 + LivePartListView::kRowPitch * r);
    }
    muteSoloPane_->markAllDirty();
}

// Both views are brought up to date, the hidden one too, so a page switch needs no refresh of its
// own.
void LiveStackPane::learnsChanged()
{
    for (int s = 0; s < 2; ++s)
        if (LivePartListView* v = view(s)) {
            v->refreshShortcuts();
            v->markAllDirty();
        }
    refreshStack();
}

void LiveStackPane::learnChanged(int target, MidiLearn* learn, MidiLearnManager* manager, int flag)
{
    (void)target;
    (void)learn;
    (void)manager;
    // A flag of 0 needs no redraw. For other values it does not matter which learn changed, since
    // all labels are read again.
    if (flag == 0)
        return;
    learnsChanged();
}

// Packs the order into one number, 3 bits per part with part 0 lowest. Written in octal, the plain
// order is 76543210; with parts 0 and 1 exchanged it is 76543201.
int LiveStackPane::orderWord(int s) const
{
    int word = 0;
    for (int p = 0; p < kParts; ++p)
        word |= (positionOfPart(s, p) & 7) << (3 * p);
    return word;
}

// The caller takes the old word before its change and calls this after it, because the new word is
// read from the mapper here. Nothing is recorded while the master has undo suspended.
void LiveStackPane::recordOrderStep(int s, int before)
{
    if (!master_ || master_->isSuspended())
        return;
    auto* step = new UndoStep;
    step->kind = 1;
    step->part = -1;
    step->changeId = kUndoToken;
    // The key tells which view's order the step belongs to, as each view has its own.
    step->key = s;
    // Eight 3-bit positions fill 24 bits, which a float holds exactly.
    step->valueBefore = float(before);
    step->valueAfter = float(orderWord(s));
    step->label.assign("Live Part Order");
    master_->addStep(step, 0);
}

// Sets a whole order from a packed word and returns false, with nothing changed, if the word is
// not valid. The comparison is written as a negation so that NaN is refused too; the upper limit
// is 2 to the 24th, 16777216.
bool LiveStackPane::applyOrderStep(int s, float value)
{
    if (s < 0 || s > 1 || !mapper_ || !(value >= 0.0f) || value >= float(1 << (3 * kParts)))
        return false;
    const int word = int(value);
    // Each part sets the bit of its position. Only eight different positions give 255; two parts
    // at the same position leave another bit clear.
    int seen = 0;
    for (int p = 0; p < kParts; ++p)
        seen |= 1 << ((word >> (3 * p)) & 7);
    // Only a whole order (each position once) is taken.
    if (seen != (1 << kParts) - 1)
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int p = 0; p < kParts; ++p)
            mapper_->setLiveSlotOfPart(s, p, (word >> (3 * p)) & 7);
    }
    // The lock has ended with the block above, since learnsChanged ends in refreshStack, which
    // takes the same mutex.
    showOrder(s);
    learnsChanged();
    sendNotice(kOrderChangedNotice, this);
    return true;
}

// Redraws a view from the mapper's order. Buttons stay where they are and get the name of the part
// now at their position, while the row controls move to it.
void LiveStackPane::showOrder(int s)
{
    LivePartListView* v = view(s);
    if (!v)
        return;
    for (int p = 0; p < kParts; ++p) {
        const int r = positionOfPart(s, p);
        if (TextButton* b = v->button(r)) {
            b->setText(names_[p].c_str());
            b->setDirty(true);
        }
        v->placePartRow(p, r);
    }
    placeMuteSolo();
    v->markAllDirty();
}

// Moves a part to the position of the button it was dropped on and shifts the parts between by
// one. Returns false if the order stays as it was.
bool LiveStackPane::dropPartButton(int position, kit::View* target)
{
    const int s = shownView();
    LivePartListView* v = view(s);
    if (!v || position < 0 || position >= kParts)
        return false;
    // The dragged button goes back to its own place first, whatever the drop leads to: only the
    // order of the parts changes, not the places of the buttons.
    v->placeButton(position);
    int b = -1;
    for (int k = 0; k < kParts; ++k)
        if (target && target == v->button(k))
            b = k;
    if (b < 0 || b == position)
        return false;
    const int before = orderWord(s);
    int a = position;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only neighbours are exchanged. Dropping position 5 on 2 swaps 5 with 4, 4 with 3 and 3
        // with 2, so the parts from 2, 3 and 4 end at 3, 4 and 5. One straight swap would lose
        // their order.
        while (a > b) {
            swapPositions(a, a - 1);
            --a;
        }
        while (a < b) {
            swapPositions(a, a + 1);
            ++a;
        }
    }
    recordOrderStep(s, before);
    learnsChanged();
    refreshStack();
    sendNotice(kOrderChangedNotice, this);
    return true;
}

// Exchanges the parts at two positions of the shown view, both on screen and in the mapper.
// dropPartButton calls this with mutex_ held, so nothing in here may lock it.
void LiveStackPane::swapPositions(int i, int j)
{
    const int s = shownView();
    LivePartListView* v = view(s);
    if (!v || !mapper_ || i < 0 || j < 0 || i >= kParts || j >= kParts || i == j)
        return;
    // Both parts are looked up before the mapper is written; after the first write two parts would
    // share position j and the search could find the wrong one.
    const int p = partAtPosition(s, i);
    const int q = partAtPosition(s, j);
    TextButton* bi = v->button(i);
    TextButton* bj = v->button(j);
    // The text is copied, because the next line overwrites it.
    const std::string ti = bi->text();
    bi->setText(bj->text());
    bj->setText(ti.c_str());
    bi->setDirty(true);
    bj->setDirty(true);
    v->placePartRow(p, j);
    v->placePartRow(q, i);
    mapper_->setLiveSlotOfPart(s, p, j);
    mapper_->setLiveSlotOfPart(s, q, i);
    placeMuteSolo();
}

// Brings the controls in line with a changed engine value. The mute and solo buttons are told of
// the index at the end, except for behaviour parameters, which return before that.
void LiveStackPane::setParameter(std::int32_t index, float value)
{
    if (index == kLiveModeParameter) {
        const int m = parameterValueToIndex(value);
        for (int s = 0; s < 2; ++s)
            if (LivePartListView* v = view(s)) {
                const bool on = (s == 0 && m == InputMapper::kModeLive) || (s == 1 && m == InputMapper::kModeDualLive);
                v->liveSwitch()->setValue(on ? 1.0f : 0.0f);
                v->liveSwitch()->setDirty(true);
            }
        if (stack_) {
            stack_->onOffButton()->setValue(m == InputMapper::kModeStack ? 1.0f : 0.0f);
            stack_->onOffButton()->setDirty(true);
            stack_->recolourBars();
        }
        // The buttons' lights and colours depend on the mode, so both views are refreshed for a
        // mode change too.
        for (int s = 0; s < 2; ++s)
            if (LivePartListView* v = view(s))
                v->refreshShortcuts();
        if (livePane_) {
            // Only the two Live modes choose a page. In another mode the page stays, and so the
            // Dual switch below is set from the page and not from the mode.
            if (m == InputMapper::kModeLive)
                livePane_->showPage(0, false);
            else if (m == InputMapper::kModeDualLive)
                livePane_->showPage(1, false);
            livePane_->dualSwitch()->setValue(livePane_->getCurrentPage() == 1 ? 1.0f : 0.0f);
            livePane_->dualSwitch()->setDirty(true);
            placeMuteSolo();
            livePane_->markAllDirty();
        }
    } else if (index >= kSplitParameter && index <= kLabelParameter) {
        stackParameter(index, value);
    } else if (stack_ && index >= StackPane::kFirstLatch && index < StackPane::kFirstTrigger + kParts) {
        // Latches and triggers relabel the parts.
        stack_->setParameter(index, value);
    } else if (index >= kFirstBehaviourParameter && index <= kLastBehaviourParameter) {
        // Part triggers, display choices and steps: labels and lights follow.
        for (int s = 0; s < 2; ++s)
            if (LivePartListView* v = view(s))
                v->refreshShortcuts();
        // The blocks follow each other without gaps, so the quotient is the block and the
        // remainder the parameter inside it.
        const int r = index - kFirstBehaviourParameter;
        behaviourChanged(r / InputMapperBehavior::kParameterCount, r % InputMapperBehavior::kParameterCount);
        return;
    }
    if (muteSolo_)
        muteSolo_->soloChanged(index, value);
}

std::int32_t LiveStackPane::textButtonDragged(std::int32_t phase, TextButton* button, std::int32_t callbackId,
                                              double x, double y, double dx, double dy, kit::View* view,
                                              std::int32_t startX, std::int32_t startY, std::int32_t reserved)
{
    (void)button;
    (void)x;
    (void)y;
    (void)dx;
    (void)dy;
    (void)startX;
    (void)startY;
    (void)reserved;
    // Only phase 1 is acted on. The callback id is the position given to the button when it was
    // built, and view is what it was dropped on.
    if (phase == 1)
        dropPartButton(callbackId, view);
    return 0;
}

void LiveStackPane::sendNotice(std::int32_t tag, GOPane* sender)
{
    if (tag == kOrderChangedNotice)
        ++orderNotices_;
    // The notice lives on the stack, so a receiver may use it only during the call. It goes to the
    // base directly and skips the Stack page checks in this class's valueChanged.
    HiddenControl notice(tag, 0.0f);
    notice.setAttributePointer(kRefreshAttribute, sender);
    GOPane::valueChanged(nullptr, &notice);
}

// Lets a step through at once if the spacing has passed and nothing is waiting; otherwise it joins
// the queue, which keeps the steps in order. After a press has gone through, its release usually
// comes within the spacing and is queued.
void LiveStackPane::passStepChange(kit::Control* control)
{
    if (!control)
        return;
    const std::int64_t now = stepClock_ ? stepClock_() : nowMicros();
    if (waitingCount_ == 0 && now - lastStepMicros_ >= kStepSpacingMicroseconds) {
        // Only a press starts the spacing again; a release does not count as a step.
        if (control->getValue() > 0.5f)
            lastStepMicros_ = now;
        GOPane::valueChanged(nullptr, control);
        return;
    }
    // Tag and value are copied, because the control may have another value by the time its turn
    // comes. When the queue is full the change is dropped.
    if (waitingCount_ < kWaitingCapacity) {
        waitingTags_[waitingCount_] = control->getTag();
        waitingValues_[waitingCount_] = control->getValue();
        ++waitingCount_;
    }
}

// Sends waiting changes until the queue is empty or the spacing stops it. With release, press,
// release waiting, one call sends the first two and then stops, as the press starts a new spacing;
// the last release needs a later call.
void LiveStackPane::runWaitingSteps()
{
    while (waitingCount_ > 0) {
        const std::int64_t now = stepClock_ ? stepClock_() : nowMicros();
        if (now - lastStepMicros_ < kStepSpacingMicroseconds)
            return;
        const std::int32_t tag = waitingTags_[0];
        const float value = waitingValues_[0];
        // The entry is taken out before it is sent, so the queue is already in order if the call
        // below leads back to passStepChange.
        for (int i = 1; i < waitingCount_; ++i) {
            waitingTags_[i - 1] = waitingTags_[i];
            waitingValues_[i - 1] = waitingValues_[i];
        }
        --waitingCount_;
        HiddenControl change(tag, value);
        GOPane::valueChanged(nullptr, &change);
        if (value > 0.5f) {
            lastStepMicros_ = now;
            return;
        }
    }
}

// ---- the Stack page

void LiveStackPane::refreshStack()
{
    if (!stack_ || !mapper_)
        return;
    // The lock is held from resolving the overlaps until the shapes are laid out, so an edit under
    // the same mutex cannot come between.
    std::lock_guard<std::mutex> lock(mutex_);
    mapper_->resolveZoneOverlaps(-1);
    // Each published zone is read whole: the copy is what the audio thread plays.
    StackZone zones[StackPane::kParts];
    for (int p = 0; p < StackPane::kParts; ++p)
        zones[p] = mapper_->publishedZone(p);
    stack_->layoutShapes(zones);
}

void LiveStackPane::showStackActivity()
{
    if (!stack_ || !master_ || !mapper_)
        return;
    int notes[128];
    int velocities[128];
    // One entry for each of the 128 MIDI notes. The marker for the controller uses the one the
    // stack follows at the moment.
    master_->getHeldNotes(notes, velocities);
    stack_->showActivityMarkers(notes, velocities, mapper_->controllerValue(mapper_->getStackController()));
}

// Replaces a value lying between two choices with the exact value of choice c. An exact value is
// not written again, so if the write comes back as a parameter change it ends there.
void LiveStackPane::snapChoice(std::int32_t index, float value, int c)
{
    const float exact = indexToParameterValue(c);
    if (master_ && value != exact)
        master_->setParameter(index, 0, 0, exact);
}

void LiveStackPane::stackParameter(std::int32_t index, float value)
{
    if (!stack_)
        return;
    const int c = parameterValueToIndex(value);
    switch (index) {
    case kSplitParameter:
        snapChoice(index, value, c);
        stack_->showSplitLegend(c);
        stack_->splitSelector()->setIndex(c);
        break;
    case kControllerParameter:
        snapChoice(index, value, c);
        stack_->controllerMenu()->selectIndex(c);
        // Controller 0 is never the one the stack follows.
        if (c == 0) {
            // The value is compared with that of choice 1 this time, so the master is moved off 0
            // as well as the menu.
            snapChoice(index, value, 1);
            stack_->controllerMenu()->selectIndex(1);
        }
        stack_->controllerMenu()->setDirty(true);
        break;
    case kLabelParameter:
        // The names do not change here; writing them again lets the bars take up the new label
        // choice.
        for (int p = 0; p < kParts; ++p)
            stack_->relabelPart(p, stack_->partName(p).c_str(), -1.0f, -1.0f);
        refreshStack();
        break;
    default:
        break;
    }
}

// Handles the Stack page's own controls and hands all others to the base. Once undo is suspended
// the code has to run through to resume, which is why passOn is used in place of an early return.
void LiveStackPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!stack_ || !stack_->ownsControl(control)) {
        GOPane::valueChanged(context, control);
        return;
    }
    if (master_)
        master_->UndoManager::suspend(kStackUndoToken);
    bool passOn = true;
    if (control == stack_->onOffButton()) {
        // Another mode is chosen to leave Stack mode; a click never switches it off.
        // The engine's mode button turns an active mode off, so a click while Stack
        // is on is not passed on.
        passOn = !mapper_ || mapper_->getMapMode() != InputMapper::kModeStack;
        control->setValue(1.0f);
        control->setDirty(true);
    } else if (control == stack_->controllerMenu()) {
        // Choosing a controller only makes sense with the split by controller, so selector, master
        // and legend are switched to it before the menu's own change is passed on.
        stack_->splitSelector()->setIndex(InputMapper::kSplitByController);
        if (master_)
            master_->setParameter(kSplitParameter, 0, 0, indexToParameterValue(InputMapper::kSplitByController));
        stack_->showSplitLegend(StackPane::kLegendController);
    } else if (control == stack_->labelMenu()) {
        refreshStack();
    }
    if (passOn)
        GOPane::valueChanged(context, control);
    if (master_)
        master_->UndoManager::resume(kStackUndoToken);
}

// ---- editing the stack

float LiveStackPane::masterParameter(std::int32_t index) const
{
    return master_ ? master_->getParameter(index) : 0.0f;
}

StackZone LiveStackPane::stackZone(int part) const
{
    return mapper_ ? mapper_->getZone(part) : StackZone();
}

// Finds the part of a row under or nearest to a point, and which handle of it is meant. Returns -1
// if the row has no bar or no parts, and -2 if insideOnly is set and the point is above or below
// the bar. Distance has no limit, so a click far from a part still finds the nearest one.
int LiveStackPane::stackHitTest(int row, const kit::Point& point, bool insideOnly, int* handle) const
{
    if (handle)
        *handle = 0;
    if (!stack_ || !stack_->bar(row))
        return -1;
    const int h = int(std::trunc(point.x));
    const kit::Rect r = stack_->bar(row)->getViewSize();
    if (insideOnly && (point.y < r.top || point.y > r.bottom))
        return -2;
    const int mid = int(r.top + 0.5 * (r.bottom - r.top));
    // y grows downwards, so this is true in the upper half, where the ramp handles are; the lower
    // half has the edge handles.
    const bool upper = mid > point.y;
    int best = 99999;
    int result = -1;
    for (int k = 0; k < kParts; ++k) {
        const StackZone z = stackZone(k);
        if (z.bar != row)
            continue;
        const int xL = stackAxisToX(z.left);
        const int xR = stackAxisToX(z.right);
        const int xA = stackAxisToX(z.left + z.leftRamp);
        const int xD = stackAxisToX(z.right - z.rightRamp);
        // Between the ramp ends, more than 8 pixels from both, the whole part is meant and the
        // search stops. With ramp ends at 140 and 200 this holds from 149 to 191.
        if (xA + 8 < h && h < xD - 8) {
            if (handle)
                *handle = StackBarView::kWhole;
            return k;
        }
        const int d = upper ? std::min(std::abs(xA - h), std::abs(xD - h)) : std::min(std::abs(xL - h), std::abs(xR - h));
        if (d < best) {
            best = d;
            result = k;
            // The side is decided by the middle between the ramp ends. With edges at 100 and 240
            // and ramp ends at 140 and 200, x = 145 is left of 170: the left ramp in the upper
            // half, the left edge in the lower.
            const bool leftHalf = h < (xA + xD) / 2;
            if (handle)
                *handle = leftHalf ? (upper ? StackBarView::kLeftRamp : StackBarView::kLeftEdge)
                                   : (upper ? StackBarView::kRightRamp : StackBarView::kRightEdge);
        }
    }
    return result;
}

// Works from the values at the start of the drag plus the steps moved since, not from the last
// position, so clamping on the way does not add up. startRight is used only when the whole part is
// moved.
void LiveStackPane::dragStackPart(int part, int handle, int steps, int startValue, int startRight)
{
    if (!mapper_ || part < 0 || part >= kParts)
        return;
    {
        // The copy is changed and handed back whole: the audio thread only ever reads
        // published records, never one half-way through this step.
        std::lock_guard<std::mutex> lock(mutex_);
        StackZone z = mapper_->getZone(part);
        // A negative bar means the part is not on the stack, so there is nothing to drag.
        if (z.bar < 0)
            return;
        const int v = steps + startValue;
        const int w = std::abs(z.right - z.left);
        switch (handle) {
        case StackBarView::kLeftEdge:
            // The left edge stays from 0 to one below the right edge. With right at 40, v = 45
            // gives 39 and v = -3 gives 0.
            z.left = v < 0 ? 0 : (v < z.right ? v : z.right - 1);
            break;
        case StackBarView::kLeftRamp:
            z.leftRamp = v < 0 ? 0 : std::min(v, w);
            break;
        case StackBarView::kRightRamp:
            // The right ramp is measured back from the right edge, so v is negative here and
            // startValue must be the negated ramp. In a part 30 wide, v = -6 gives 6, v = -50
            // gives 30 and v = 4 gives 0.
            z.rightRamp = v > 0 ? 0 : std::min(-v, w);
            break;
        case StackBarView::kRightEdge:
            z.right = v <= z.left ? z.left + 1 : std::min(v, 128);
            break;
        case StackBarView::kWhole:
            // Both edges move by the same steps, which keeps the width; the limits are left to
            // setZone.
            z.left = v;
            z.right = steps + startRight;
            break;
        default:
            return;
        }
        // Clamps the part, fits every other part of the stack to it, and publishes.
        mapper_->setZone(part, z);
    }
    refreshAfterStackEdit();
}

// Must be called without mutex_, because refreshStack locks it. The Live views are included as
// well as the Stack page.
void LiveStackPane::refreshAfterStackEdit()
{
    for (int s = 0; s < 2; ++s)
        if (LivePartListView* v = view(s)) {
            v->refreshShortcuts();
            v->markAllDirty();
        }
    refreshStack();
    if (stack_)
        stack_->setDirty(true);
}

// Only the bar is changed in the copy; a bar of -1 takes the part off the stack. As after a drag,
// setZone fits the other parts to it.
void LiveStackPane::placePartOnBar(int part, int bar)
{
    if (!mapper_ || part < 0 || part >= kParts)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        StackZone z = mapper_->getZone(part);
        z.bar = bar;
        mapper_->setZone(part, z);
    }
    refreshAfterStackEdit();
}

void LiveStackPane::removePartFromStack(int part)
{
    placePartOnBar(part, -1);
}

// The element is read into a local set before the lock is taken, so mutex_ is held only for the
// exchange. The snapshot number is not used, and the views are not refreshed here.
void LiveStackPane::replaceStack(XmlElement& element)
{
    if (!mapper_)
        return;
    StackZoneSet read;
    int snapshot = -1;
    InputMapper::readZones(read, element, snapshot);
    std::lock_guard<std::mutex> lock(mutex_);
    mapper_->replaceZones(read);
}

void LiveStackPane::controlContextMenu(kit::DrawContext* context, kit::View* target, std::int32_t itemIndex,
                                       const kit::Point& clickPosition)
{
    // The rows are recognised by the menu they share. The test for a null menu comes first, or a
    // view without a menu would match a Stack page without one.
    if (stack_ && target && stack_->barMenu() && target->contextMenu == stack_->barMenu()) {
        stackMenuCommand(target, itemIndex, clickPosition);
        return;
    }
    GOPane::controlContextMenu(context, target, itemIndex, clickPosition);
}

// Carries out a command of the row menu. Commands 0, 1, 2 and 4 to 7 need a part at the point; 3
// and the commands from 8 up do not.
void LiveStackPane::stackMenuCommand(kit::View* rowView, int command, const kit::Point& point)
{
    if (!stack_ || !rowView)
        return;
    int row = -1;
    for (int b = 0; b < StackPane::kBars; ++b)
        if (stack_->bar(b) == rowView)
            row = b;
    if (row < 0)
        return;
    int handle = 0;
    // insideOnly is false, so the nearest part of the row is taken even if the point is not on it.
    const int p = stackHitTest(row, rowView->frameToLocal(point), false, &handle);
    const bool onPart = p >= 0 && p < kParts;
    auto send = [this](std::int32_t tag, float value) {
        HiddenControl change(tag, value);
        GOPane::valueChanged(nullptr, &change);
    };
    switch (command) {
    case 0:
        if (!onPart)
            return;
        if (stack_->grid())
            stack_->grid()->setDirty(true);
        removePartFromStack(p);
        return;
    case 1:
        // Acts as if the part's browse icon had been clicked. The icons stand at positions, so the
        // part's place in the single view's order is looked up first.
        if (onPart)
            if (LivePartListView* single = view(0))
                if (ImageControl* icon = single->browseIcon(positionOfPart(0, p)))
                    GOPane::valueChanged(nullptr, icon);
        return;
    case 2:
        // Switches the latch over: up to 0.01 counts as off and becomes 1, anything above becomes
        // 0.
        if (onPart)
            send(kFirstLatchParameter + p, masterParameter(kFirstLatchParameter + p) <= 0.01f ? 1.0f : 0.0f);
        return;
    case 3:
        send(kPanicParameter, 1.0f);
        return;
    case 4:
    case 5:
    case 6:
    case 7:
        // Commands 4 to 7 are the trigger choices 0 to 3, so command 6 sends choice 2.
        if (onPart)
            send(kFirstTriggerParameter + p, indexToParameterValue(command - 4));
        return;
    default:
        // From 8 on the command names the part: command 10 puts part 2 on the row that was
        // clicked, which may be empty.
        if (command >= 8 && command < 8 + kParts)
            placePartOnBar(command - 8, row);
        return;
    }
}

// Applies a changed behaviour parameter to what depends on it: the learns of the block's part
// triggers, the colours of the bars or the labels. Values are read from the master, so it must
// already hold the new one.
void LiveStackPane::behaviourChanged(int block, int j)
{
    if (block < 0 || block >= InputMapper::kBehaviourCount || !mapper_)
        return;
    // The master index of the block's first parameter; the blocks lie one after another, so each
    // is a full parameter count further on.
    const std::int32_t f = kMapperParameterBase + InputMapper::kSimpleBase
                         + InputMapperBehavior::kParameterCount * block;
    const std::int32_t triggers = f + InputMapperBehavior::kFirstSlotParameter;
    const int count = InputMapperBehavior::kSlotParameterCount;
    const auto choiceAt = [this, f](int k) { return parameterValueToIndex(masterParameter(f + k)); };
    switch (j) {
    case InputMapperBehavior::kControllerOnOff:
        mapper_->setLearnsEnabled(triggers, count, masterParameter(f + j) > 0.01f ? 1 : 0, kLearnKindController);
        return;
    case InputMapperBehavior::kProgramOnOff:
        mapper_->setLearnsEnabled(triggers, count, masterParameter(f + j) > 0.01f ? 1 : 0, kLearnKindProgram);
        return;
    case InputMapperBehavior::kStackInLive:
        if (stack_)
            stack_->recolourBars();
        return;
    case InputMapperBehavior::kControllerMode:
        mapper_->setLearnsToggled(triggers, count, choiceAt(j), kLearnKindController);
        return;
    case InputMapperBehavior::kProgramMode:
        // Program changes always toggle their part, whatever the mode says.
        mapper_->setLearnsToggled(triggers, count, 0, kLearnKindProgram);
        return;
    case InputMapperBehavior::kNoteMode:
        mapper_->setLearnsToggled(triggers, count, choiceAt(j), kLearnKindNote);
        return;
    case InputMapperBehavior::kNoteDisplayMode:
    case InputMapperBehavior::kProgramDisplayMode:
    case InputMapperBehavior::kShortcutDisplay:
        // The legend is shown again in its present state, so that its texts follow the new display
        // choice.
        if (stack_)
            stack_->showSplitLegend(stack_->legendState());
        refreshAfterStackEdit();
        return;
    default:
        // What is left are the part triggers at the end of the block, which change the lights;
        // other parameters need nothing here.
        if (j >= InputMapperBehavior::kFirstSlotParameter && j <= InputMapperBehavior::kParameterCount - 1)
            refreshAfterStackEdit();
        return;
    }
}
