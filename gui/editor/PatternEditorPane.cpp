/*
 * Builds the step pattern page and keeps its grid, scroll bar and length marker in step with the
 * arpeggiator. User actions arrive in valueChanged, which handles row labels and scrolling itself
 * and then passes the control on to the owner. Parameter changes arrive in setParameter, which
 * rereads the pattern or moves the marker before the base class sees them. The grid holds the top
 * note, and the pane's scrolling goes through scrollToTopNote so that grid and bar agree. Patterns
 * are copied under the part's locks and handed to the grid after the locks are released.
 */
#include "PatternEditorPane.h"

#include "Arpeggiator.h"
#include "ControlEvents.h"
#include "DrawContext.h"
#include "EditorBitmaps.h"
#include "FontsByName.h"
#include "KnobsAndFaders.h"
#include "MidiPatternDragView.h"
#include "PagePanes.h"
#include "PartEditor.h"
#include "PartEditorFaces.h"
#include "PatternGridControl.h"
#include "PopupMenu.h"
#include "RhLayeredSynth.h"
#include "ScrollBar.h"
#include "SenderControls.h"
#include "SteppersAndContextMenus.h"
#include "StringList.h"
#include "StyledLabels.h"
#include "BitmapButtons.h"
#include "ToolkitResources.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const kit::Color kPatternBackInk(0x46, 0x49, 0x56, 255);
const kit::Color kRowFrameInk(0x7f, 0x7f, 0x7f, 255);
const kit::Color kRowSelectedInk(0xff, 0, 0, 255);
const kit::Color kRowBackInk(0xe1, 0xe1, 0xe1, 255);
const kit::Color kRowTextInk(0, 0, 0, 255);
const kit::Color kMarkerBackInk(0, 0xff, 0, 255);
const kit::Color kMarkerFrameInk(0, 0, 0, 255);
const kit::Color kScrollStepInk(0xe1, 0xe1, 0xe1, 255);

constexpr std::int32_t kPhaseMenuStyle = 0x400;
constexpr std::int32_t kScrollStepHeight = 11;

// One of the four scroll steps beside the scroll bar: value 1 while pressed, 0 after,
// each change told to the listener; drawn as a small triangle pointing its way.
class PatternScrollStep : public kit::Control {
public:
    PatternScrollStep(const kit::Rect& r, kit::ControlListener* listener, bool up, bool page)
        : kit::Control(r, listener, -1), up_(up), page_(page)
    {
    }
    const char* getTypeName() const override { return "PatternScrollStep"; }
    std::int32_t onMouseDown(kit::Point&, std::int32_t buttons) override
    {
        // Presses without the left button are left unhandled and send no change.
        if (!(buttons & kit::kLButton))
            return kit::kMouseNotHandled;
        setValue(1.0f);
        notifyListener();
        return kit::kMouseHandled;
    }
    std::int32_t onMouseUp(kit::Point&, std::int32_t) override
    {
        // The release is reported too. The pane acts only on values above 0.5, so one click
        // scrolls once.
        setValue(0.0f);
        notifyListener();
        return kit::kMouseHandled;
    }
    void draw(kit::DrawContext* context) override
    {
        const kit::Rect& r = getViewSize();
        context->setFillColor(kScrollStepInk);
        const double mid = (r.left + r.right) / 2;
        // The tip lies two pixels inside the edge the triangle points to, and the base two pixels
        // inside the opposite edge.
        const double tip = up_ ? r.top + 2 : r.bottom - 2;
        const double base = up_ ? r.bottom - 2 : r.top + 2;
        std::vector<kit::Point> triangle = {{mid, tip}, {r.left + 3, base}, {r.right - 3, base}};
        context->drawPolygon(triangle, kit::DrawStyle::Filled);
        // A line across the tip sets the page steps apart from the single-note steps.
        if (page_) {
            context->setFrameColor(kScrollStepInk);
            context->drawLine(kit::Point(r.left + 3, tip), kit::Point(r.right - 3, tip));
        }
        setDirty(false);
    }

private:
    bool up_;
    bool page_;
};

kit::FontDesc* patternFont(int points) { return getFont(fontIndexForName("Arial", nullptr), sizeClassForPointSize(points), 0); }

} // namespace

// The column width c_ is a whole number of pixels: W = 602 gives (602 - 180) / 32 = 13, with 6
// pixels left over at the right. W must be at least 212, or the columns have no width. Controls
// with tag -1 stand for no parameter and are recognised by pointer in valueChanged.
PatternEditorPane::PatternEditorPane(std::int32_t x, std::int32_t y, GOControlListener* owner, std::int32_t P,
                                     std::int32_t W, std::int32_t H, RhEngine* engine, PatternEditorHost* host,
                                     Arpeggiator* arpeggiator)
    : GOPane(owner, P),
      x_(x),
      y_(y),
      P_(P),
      c_((W - kGridOffset) / 32),
      engine_(engine),
      host_(host),
      arpeggiator_(arpeggiator)
{
    rowPages_ = new PageSwitchPane(nullptr, -1, 0);
    grid_ = new PatternGridControl(x + kGridOffset, y, W - kGridOffset, kGridHeight, this, host, kInitialTopNote);

    background_ = new TextLabel(x, y, W, H, nullptr, 0, -1, 0);
    background_->setBackColor(kPatternBackInk);
    background_->setTransparency(false);
    // The background covers the whole pane, so it must not take presses meant for the controls.
    background_->setMouseEnabled(false);
    addControl(background_);

    StringList entries;
    entries.addCString("dummy entry");
    // One menu serves all the row labels. The pane keeps its own reference, which the destructor
    // gives up.
    rowMenu_ = new ContextMenu(this, entries);

    // Every fourth column is numbered, giving nine labels from 1 to 33. The label "5" sits 4 * 13
    // = 52 pixels into the grid, and "33" marks the edge after the last column.
    for (int i = 0, k = 0; i <= 32; i += 4, ++k) {
        char text[8];
        std::snprintf(text, sizeof text, "%d", i + 1);
        columnLabels_[k] = new FittedTextLabel(x + kGridOffset + i * c_, y + kGridHeight, text, kit::kWhite);
        addControl(columnLabels_[k]);
    }

    for (int k = 0; k < kRowCount; ++k) {
        // Each label is as wide as the pane. Its toggle and the grid are added after it and share
        // that area.
        FittedTextLabel* label = new FittedTextLabel(x, y + 11 * k - 1, "", kRowTextInk, W, 11);
        label->setListener(this);
        label->setTag(-1);
        setContextMenu(rowMenu_, label);
        label->setFrameColor(kRowFrameInk);
        label->viewKind = 2;
        label->setFont(patternFont(10));
        label->setBackColor(kRowBackInk);
        label->setTransparency(false);
        rowLabels_[k] = label;
        addControl(label);
        rowToggles_[k] = new ToggleButton(x + 150, y + 11 * k, this, -1, getBitmap(kRowToggleId));
        addControl(rowToggles_[k]);
    }

    grid_->setSelectMode(0);
    addSubPane(rowPages_);
    addControl(grid_);

    const kit::Rect span(x + kGridOffset, 0, x + W + 50, 999);
    // The marker starts at the right edge of column 32, the full span, until a change of "ArpSpan"
    // moves it.
    lengthMarker_ = new TextButton(nullptr, x + kGridOffset + 32 * c_, y + kGridHeight, 8, 20, this, this, 0, false,
                                   2, &span, TextButton::kMove, 0, nullptr, false, kit::kBlack, kit::kBlack,
                                   kMarkerFrameInk, kMarkerFrameInk, kMarkerBackInk, kMarkerBackInk, nullptr);
    lengthMarker_->setValue(1.0f);
    lengthMarker_->setBackColor(kMarkerBackInk);
    lengthMarker_->setFrameColor(kMarkerFrameInk);
    lengthMarker_->setTag(P + kSpanOffset);
    addControl(lengthMarker_);

    // ScrollBar takes its length with the four pixels of its ends.
    scrollBar_ = new ScrollBar(x + W + 50, y, kGridHeight + 4, this, true, 0);
    scrollBar_->setTag(-1);
    addControl(scrollBar_);
    // The scroll steps below the bar, as a bar with arrows at both ends carries them.
    const double stepLeft = x + W + 50;
    const double stepWidth = ScrollBar::kThickness;
    // Both tables are indexed by ScrollStep, so their order must match the enum: the ends are the
    // page steps, the arrows the single-note ones.
    const bool ups[4] = {true, true, false, false};
    const bool pages[4] = {true, false, false, true};
    for (int i = 0; i < 4; ++i) {
        const double top = y + kGridHeight + 1 + i * kScrollStepHeight;
        scrollSteps_[i] = new PatternScrollStep(kit::Rect(stepLeft, top, stepLeft + stepWidth, top + kScrollStepHeight),
                                                this, ups[i], pages[i]);
        addControl(scrollSteps_[i]);
    }

    clock_ = new TempoSyncMenu(x + W + 50, y + 210, this, P + kClockOffset, 87);
    resizeControl(clock_, 120, -1);
    // The menu adds itself together with its stepper, which is why the destructor takes it out
    // through the menu as well.
    clock_->addToContainer(this);

    phase_ = new PopupMenu(x + W + 50, y + 170, this, P + kPhaseOffset, false, false, kPhaseMenuStyle);
    PopupMenu::applyStandardLook(phase_, themeColors[0], true);
    phase_->setFont(patternFont(11));
    resizeControl(phase_, 120, -1);
    phase_->addEntry("Legato");
    phase_->addEntry("Song Position");
    phase_->addEntry("Note");
    addControl(phase_);

    length_ = new BitmapKnob(x + W + 80, y + 100, this, P + kLengthOffset, nullptr, getBitmap(kKnobId),
                             getBitmap(kKnobHighlightId), 0, 0);
    length_->setValue(1.0f);
    length_->setDefaultValue(1.0f);
    addControl(length_);

    onOff_ = new ToggleButton(x + W + 70, y + 70, this, P + kOnOffOffset, getBitmap(kOnOffId));
    addControl(onOff_);

    // The bar shows where the grid starts (the top note's place).
    scrollToTopNote(grid_->getTopNote());
    // Row 0 is already the selected index, but its label has not been given the selected frame
    // yet.
    selectRow(0);
}

PatternEditorPane::~PatternEditorPane()
{
    // The clock menu's stepper is the menu's, not the pane's.
    clock_->removeFromContainer(this);
    clock_ = nullptr;
    // The row pages are detached before the owned views are deleted, and the pane's reference to
    // them is dropped afterwards. The row menu is also released last, since the labels refer to it
    // until they are gone.
    removeSubPane(rowPages_, true);
    deleteOwnedViews();
    rowPages_->forget();
    rowMenu_->forget();
}

Arpeggiator* PatternEditorPane::arpeggiator() const
{
    // An arpeggiator given at construction wins. Otherwise the engine is asked on each call, and
    // an engine that is null or not layered yields null, which copyArpeggiatorPattern answers with
    // false.
    if (arpeggiator_)
        return arpeggiator_;
    auto* layered = dynamic_cast<RhLayeredSynth*>(engine_);
    return layered ? layered->arpeggiator() : nullptr;
}

void PatternEditorPane::selectRow(std::int32_t row)
{
    if (row < 0 || row >= kRowCount)
        return;
    // The old frame is reset before the new one is set. In the other order, selecting the current
    // row again would leave it unmarked.
    rowLabels_[selectedRow_]->setFrameColor(kRowFrameInk);
    rowLabels_[row]->setFrameColor(kRowSelectedInk);
    selectedRow_ = row;
    rowPages_->showPage(row, false);
}

void PatternEditorPane::scrollToTopNote(std::int32_t top)
{
    top = std::clamp(top, PatternGridControl::kLowestTopNote, PatternGridControl::kHighestTopNote);
    grid_->setTopNote(top);
    // The position is in pixels from note 127: top note 70 gives 57 * 11 = 627.
    scrollBar_->setRange(kScrollTotal, kScrollVisible, float((127 - top) * PatternGridControl::kRowHeight));
    grid_->setDirty(true);
}

void PatternEditorPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    // Label k shows the note k below the top one, so with top note 70 label 3 plays 67. The loop
    // ends with break rather than return, because the owner must still be told below.
    for (int k = 0; k < kRowCount; ++k) {
        if (control != rowLabels_[k])
            continue;
        if (host_)
            host_->auditionNote(grid_->getTopNote() - k, -1);
        selectRow(k);
        break;
    }
    const std::int32_t top = grid_->getTopNote();
    bool scrolled = true;
    std::int32_t next = top;
    if (control == scrollSteps_[kFirstArrow] && control->getValue() > 0.5f)
        next = top - 1;
    else if (control == scrollSteps_[kSecondArrow] && control->getValue() > 0.5f)
        next = top + 1;
    else if (control == grid_->wheelSender())
        next = drawContextFlag(context) == 0 ? top + 1 : top - 1;
    else if (control == scrollSteps_[kFirstEnd] && control->getValue() > 0.5f)
        next = top - 24;
    else if (control == scrollSteps_[kSecondEnd] && control->getValue() > 0.5f)
        next = top + 24;
    else if (control == scrollBar_) {
        float total = 0, visible = 0, position = 0;
        scrollBar_->getRange(total, visible, position);
        // Converts pixels back to a note: 630 / 11 truncates to 57, giving top note 70.
        // scrollToTopNote then puts the bar at 627, so it rests on whole rows.
        const std::int32_t g = std::int32_t(position / PatternGridControl::kRowHeight);
        next = g < 0 ? 127 : 127 - std::min(g, 127);
    } else
        scrolled = false;
    // next may lie outside the note range here, for instance 10 - 24 = -14; scrollToTopNote clamps
    // it.
    if (scrolled)
        scrollToTopNote(next);
    if (owner_)
        owner_->valueChanged(context, control);
}

void PatternEditorPane::controlContextMenu(kit::DrawContext*, kit::View* target, std::int32_t itemIndex,
                                           const kit::Point& clickPosition)
{
    (void)target;
    (void)itemIndex;
    (void)clickPosition;
    // The host's row-menu operation carries nothing in this system's face.
    if (host_)
        host_->hostNoticeA();
}

std::int32_t PatternEditorPane::onKeyDown(kit::KeyCode&)
{
    return kit::kKeyNotHandled;
}

std::int32_t PatternEditorPane::textButtonDragged(std::int32_t phase, TextButton* button, std::int32_t, double,
                                                  double, double, double, kit::View*, std::int32_t, std::int32_t,
                                                  std::int32_t)
{
    // The phase is not examined, so each drag notification updates the span, not just the final
    // one.
    lengthMarkerMoved(phase, button);
    return 0;
}

void PatternEditorPane::lengthMarkerMoved(std::int32_t, TextButton* button)
{
    if (button != lengthMarker_)
        return;
    // Rounds the marker's left edge to the nearest column boundary. With 13-pixel columns, 130
    // pixels into the grid gives 10 and 137 gives 11. The clamp keeps at least one column, even
    // with the marker at the grid's left edge.
    const double left = lengthMarker_->getViewSize().left;
    const std::int32_t n =
        std::clamp(std::int32_t(std::floor((left - gridLeft()) / double(c_) + 0.5)), std::int32_t(1),
                   std::int32_t(32));
    if (owner_) {
        // The marker's own value is not the span, so a temporary control carries the tag and the
        // converted value. It exists only during the owner's call.
        HiddenControl span(P_ + kSpanOffset, indexToParameterValue(n));
        owner_->valueChanged(nullptr, &span);
    }
    // setParameter answers a span change by moving the marker only, so the pattern is reread here,
    // after the owner has been told.
    reloadPattern();
}

bool PatternEditorPane::holdsOwnCommit() const
{
    if (!grid_->hasCommitted())
        return false;
    Arpeggiator* arp = arpeggiator();
    SliceSequence held(1);
    // Reads with scaling 0, whereas reloadPattern uses 1: ends shortened for display would not
    // match the committed ones. A failed copy counts as not the grid's own.
    if (!copyArpeggiatorPattern(engine_, arp, held, 0))
        return false;
    const SliceSequence& mine = grid_->lastCommitted();
    if (held.count() != mine.count())
        return false;
    // Only the steps are compared, and exactly. A difference in tempo, time signature or ticks per
    // quarter alone still counts as the grid's own commit.
    for (int i = 0; i < held.count(); ++i) {
        const SliceSequenceStep* a = held.stepAt(i);
        const SliceSequenceStep* b = mine.stepAt(i);
        if (a->begin != b->begin || a->end != b->end || a->velocity != b->velocity || a->sliceIndex != b->sliceIndex)
            return false;
    }
    return true;
}

bool PatternEditorPane::reloadPattern()
{
    SliceSequence copy(1);
    // On failure neither the grid nor the counter changes, so reloads_ counts successful reads
    // only.
    if (!copyArpeggiatorPattern(engine_, arpeggiator(), copy, 1))
        return false;
    ++reloads_;
    grid_->replaceSteps(copy);
    return true;
}

void PatternEditorPane::setParameter(std::int32_t index, float value)
{
    // The pane's parameters are compared relative to the part, so the same offsets work for any
    // first parameter.
    const std::int32_t local = index - P_;
    if (local == kTriggerOffset) {
        // The arpeggiator raises it after every commit of the grid's: reading that back
        // would only empty the grid's history.
        if (!grid_->isCommitting() && !holdsOwnCommit())
            reloadPattern();
    } else if (local == kPartParameterA || local == kPartParameterB || local == kLengthOffset ||
               local == kClockOffset) {
        reloadPattern();
    } else if (local == kSpanOffset && engine_) {
        // The span is read from the engine by its part-relative number; the value passed in is not
        // used for the marker. This reverses lengthMarkerMoved: a span of 16 puts the marker 16 *
        // 13 = 208 pixels into the grid.
        const std::int32_t n = parameterValueToIndex(engine_->getParameter(kSpanOffset));
        GOPane::moveView(lengthMarker_, std::int32_t(gridLeft() + c_ * n), std::int32_t(y_ + kGridHeight), false);
    }
    // Runs for every index, including those handled above, so the base class also sees these
    // changes.
    GOPane::setParameter(index, value);
}

void PatternEditorPane::rebuildParameterIndex(std::int32_t* range1Low, std::int32_t* range1High, bool full,
                                              std::int32_t* range2Low, std::int32_t* range2High)
{
    // The base class sets the range first and the pane then widens it. In the other order the
    // base's result could replace the widened limits.
    GOPane::rebuildParameterIndex(range1Low, range1High, full, range2Low, range2High);
    if (!full)
        return;
    // The range must reach from P + 1 to P + 2649, because setParameter reacts to both of these.
    range1Low_ = std::min(range1Low_, P_ + kPartParameterA);
    range1High_ = std::max(range1High_, P_ + kTriggerOffset);
    if (range1Low)
        *range1Low = range1Low_;
    if (range1High)
        *range1High = range1High_;
}

GOPane* makePatternEditorPane(const PartPaneRequest& request)
{
    PatternEditorHost* host = request.editor;
    // Without a setup the arpeggiator stays null, and the pane looks it up in the layered engine
    // instead.
    Arpeggiator* arp = request.setup ? request.setup->arpeggiator : nullptr;
    return new PatternEditorPane(request.x, request.y, request.owner, request.firstParameter, 602, 310,
                                 request.engine, host, arp);
}
