// The arpeggiator page's step editor: the step records mirrored to and from the
// engine's pattern, the step buttons, step menus, slide bars and dividers, the note
// bars over the velocity area, the range handle and the edit menu.
#include "ArpeggiatorPane.h"

#include "Alerts.h"
#include "BitmapButtons.h"
#include "ArtStyle.h"
#include "BitmapCache.h"
#include "ControlNames.h"
#include "DrawContext.h"
#include "ImageControl.h"
#include "KnobsAndFaders.h"
#include "NestedPopupMenu.h"
#include "PathTexts.h"
#include "RhEngine.h"
#include "SimpleString.h"
#include "SliceSequence.h"
#include "SnapAndCurves.h"
#include "StripSwitches.h"
#include "SynthEngine.h"
#include "TextLabel.h"
#include "Timer.h"
#include "ToolkitResources.h"
#include "UndoManager.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// A step menu: the whole modifier tree, showing a short label of the step's modifier
// instead of the chosen entry's title.
class ArpStepMenu : public NestedPopupMenu {
public:
    // Passes the page as the owner that hears about choices. The text painted on the closed menu
    // comes from shownText(), so it stays blank until setLabel() is called.
    ArpStepMenu(double x, double y, GOControlListener* owner) : NestedPopupMenu(x, y, owner, -1) {}
    const char* getTypeName() const override { return "ArpStepMenu"; }
    // Keeps a copy of the text, so the caller's buffer may go away afterwards. Null gives an empty
    // label, and a text longer than seven characters is cut to fit label_.
    void setLabel(const char* text)
    {
        std::snprintf(label_, sizeof label_, "%s", text ? text : "");
        setDirty();
    }
    const char* label() const { return label_; }

protected:
    void shownText(SimpleString& out) override { out.assign(label_); }

private:
    char label_[8] = {};
};

namespace {

// One gesture of the pattern area at a time, across every part's page: it makes one
// undo step.
bool gArpGestureActive = false;

// The rows are offsets from the pane's y_, kArpHandleLeft one from its x_: the end handle's place
// when the pattern is one step long. Each further step moves the handle by kStepWidth.
constexpr int kArpStepMenuRow = 294;
constexpr int kArpSlideRow = 285;
constexpr int kArpDividerRow = 298;
constexpr int kArpStepButtonRow = 413;
constexpr int kArpRangeRowY = 487;
constexpr int kArpHandleLeft = 48;
const kit::Color kArpSlideColour(138, 129, 43, 255);
const kit::Color kArpClear(255, 255, 255, 0);

kit::Color arpRgb(const std::uint8_t (&rgb)[3]) { return kit::Color(rgb[0], rgb[1], rgb[2], 255); }

// The order of entries is a contract: arpApplyStepEntry() is given the selected index and
// arpModifierLook() returns one to select, so an entry added, dropped or moved here shifts the
// meaning of those after it. There is one "None", 49 values each under Transpose and Slide, then 9
// + 2 + 9 named entries.
void fillArpStepMenu(NestedPopupMenu* menu)
{
    char text[8];
    menu->addEntry("None");
    for (const char* title : {"Transpose", "Slide"}) {
        NestedPopupMenu* sub = menu->addSubMenu(title);
        // Runs downwards so that the highest value heads the list: +24 first, a plain 0 at the
        // 25th place, -24 last.
        for (int v = 24; v >= -24; --v) {
            std::snprintf(text, sizeof text, v == 0 ? "%d" : "%+d", v);
            sub->addEntry(text);
        }
    }
    struct Group {
        const char* title;
        const char* const* entries;
        int count;
    };
    // Each count must match the length of the title array beside it, since the loop below indexes
    // by it without looking for an end mark.
    const Group groups[] = {{"Chords", arpChordEntryTitles(), 9},
                            {"Hi-Low", arpHiLowEntryTitles(), 2},
                            {"Step Dividers", arpDividerEntryTitles(), 9}};
    for (const Group& group : groups) {
        NestedPopupMenu* sub = menu->addSubMenu(group.title);
        for (int k = 0; k < group.count; ++k)
            sub->addEntry(group.entries[k]);
    }
}

} // namespace

// ---------------------------------------------------------------------------

void ArpeggiatorPane::buildStepEditor()
{
    const kit::Color none = kit::kNoColor;
    edit_ = new PopupMenu(x_ + 494, y_ + 177, this, -1, false, false, 0, 0);
    PopupMenu::applyStandardLook(edit_, kit::kWhite, false);
    for (const char* entry : {"Duplicate Range", "Duplicate Mirror", "-", "Rotate Left ", "Rotate Right",
                              "Reverse Order", "Shuffle Order", "-", "Clear Modifiers On All Steps",
                              "Initialize Arp"})
        edit_->addEntry(entry);
    addControl(edit_);
    controlnames::setName(edit_, "Edit Pattern");

    // The drawing area lies under the note bars: a press beside a bar draws.
    drawArea_ = new TextButton(nullptr, x_ + kGridLeft, y_ + kVelocityTop, kGridRight - kGridLeft,
                               kVelocityBottom - kVelocityTop, nullptr, this, 0, false, 0, nullptr,
                               TextButton::kCallbackOnly, 0, nullptr, false, none, none, none, none, none, none,
                               nullptr);
    drawArea_->setFrameColor(none);
    drawArea_->setBackColor(none);
    drawArea_->setTransparency(true);
    addControl(drawArea_);
    controlnames::setName(drawArea_, "Step Notes");
    const kit::Rect grid(x_ + kGridLeft, y_ + kVelocityTop, x_ + kGridRight, y_ + kVelocityBottom);
    for (int j = 0; j < kNoteBars; ++j) {
        // Bars start as tiny hidden boxes far outside the pane, with the grid as their bounds; the
        // control's tag is its index j. refreshSteps() gives a bar its real rectangle before
        // showing it.
        noteBars_[j] = new TextButton(nullptr, -1000, -1000, 4, 4, nullptr, this, j, false, 0, &grid,
                                      TextButton::kResize, 0, nullptr, false, none, none, colours_[0], colours_[0],
                                      colours_[0], colours_[0], nullptr);
        noteBars_[j]->setVisible(false);
        addControl(noteBars_[j]);
        overlays_[j] = new StyledTextLabel(-1000, -1000, 4, 4, nullptr, 0, -1, false, false, true, none, none,
                                           colours_[1], colours_[1], colours_[1], colours_[1], false, 1);
        // The overlay covers part of its note bar, so it has to let the mouse through; otherwise
        // the bar could not be grabbed where the overlay lies.
        overlays_[j]->setMouseEnabled(false);
        overlays_[j]->setVisible(false);
        addControl(overlays_[j]);
    }

    for (int i = 0; i < kSteps; ++i) {
        const double left = x_ + kGridLeft + kStepWidth * i;
        auto* menu = new ArpStepMenu(left, y_ + kArpStepMenuRow, this);
        fillArpStepMenu(menu);
        PopupMenu::applyStandardLook(menu, kit::kWhite, false);
        resizeControl(menu, 23, 23);
        menu->autoShowSelection = 0;
        menu->setOwnerData(this);
        menu->setVisible(false);
        addControl(menu);
        stepMenus_[i] = menu;

        slideBars_[i] = new BarSlider(left + 1, y_ + kArpSlideRow, 21, 6, this, kArpSlideColour, -1);
        // A bar six pixels high is hard to hit: the mouse area reaches beyond it.
        slideBars_[i]->setMouseableArea(kit::Rect(left + 1, y_ + kArpSlideRow - 4, left + 22, y_ + kArpSlideRow + 12));
        slideBars_[i]->setVisible(false);
        addControl(slideBars_[i]);

        // Remembers how many lines the grid was built with. showStepModifier() compares against it
        // and builds a new grid when a divider needs another count.
        dividerLines_[i] = 4;
        dividers_[i] = new TickGrid(left + 1, y_ + kArpDividerRow, 21, 15, dividerLines_[i], 1.0f, 0, 0);
        dividers_[i]->setMouseEnabled(false);
        dividers_[i]->setVisible(false);
        addControl(dividers_[i]);

        stepButtons_[i] = new ToggleButton(left, y_ + kArpStepButtonRow, this, -1,
                                           BitmapCache::getBitmap(kStepSwitchId));
        stepButtons_[i]->setVisible(false);
        addControl(stepButtons_[i]);
        // Each switch is captioned by its step's number below it, shown with it.
        char number[4];
        std::snprintf(number, sizeof number, "%d", i + 1);
        stepNumbers_[i] = new TextLabel(left, y_ + kArpStepButtonRow + 21, kStepWidth - 2, kit::art::kCaptionHeight,
                                        nullptr, 0.0f, -1, 0);
        stepNumbers_[i]->styleAsCaption();
        stepNumbers_[i]->setText(number);
        stepNumbers_[i]->setVisible(false);
        addControl(stepNumbers_[i]);
        // A time far in the past, so the first switching-on of a step does not count as the second
        // half of a pair.
        lastSwitchOn_[i] = -1.0e12;
    }
}

NestedPopupMenu* ArpeggiatorPane::stepMenu(int i) const { return i >= 0 && i < kSteps ? stepMenus_[i] : nullptr; }

// An index outside the steps gives an empty string rather than null, so the result can be printed
// or compared directly.
const char* ArpeggiatorPane::stepMenuLabel(int i) const { return i >= 0 && i < kSteps ? stepMenus_[i]->label() : ""; }

int ArpeggiatorPane::stepMenuIndex(kit::Control* control) const { return indexOf(control, stepMenus_, kSteps); }

// Length of one step in quarter notes. Without an arpeggiator it is half a beat, which at 960
// ticks per quarter makes 480 ticks a step.
double ArpeggiatorPane::stepBeats() { return arpeggiator_ ? double(arpeggiator_->getClockBeats()) : 0.5; }

// Number of steps in use, read from the engine on each call; the page keeps no copy here. Without
// an arpeggiator the full kSteps count.
int ArpeggiatorPane::patternLength() { return arpeggiator_ ? arpeggiator_->getSpanChoice() : kSteps; }

// Goes through the engine's parameter instead of changing anything on the page, and does nothing
// without an engine. The value is clamped to 1..kSteps, so a pattern cannot be set to no steps at
// all.
void ArpeggiatorPane::setPatternLength(int n)
{
    if (engine_)
        engine_->setParameter(kArpOffset + ArpParamBlock::kSpan, 0, 0, indexToParameterValue(std::clamp(n, 1, kSteps)));
}

// ---- geometry ---------------------------------------------------------------

int ArpeggiatorPane::tickToX(double tick, int edge, double ticksPerQuarter)
{
    if (ticksPerQuarter < 0.0)
        ticksPerQuarter = arpeggiator_ ? arpeggiator_->getTicksPerQuarter() : 960.0;
    const double perStep = stepBeats() * ticksPerQuarter;
    const int d = perStep > 0.0 ? int(std::floor(tick / perStep * kStepWidth + 0.5)) : 0;
    const int shift = edge == kBeginEdge ? 1 : edge == kEndEdge ? -2 : 0;
    return x_ + kGridLeft + d + shift;
}

// The inverse of tickToX(): it takes back the same edge shift before scaling. The two shifts must
// be changed together, or a bar would alter its note's start or length merely by being read back.
int ArpeggiatorPane::xToTick(double x, int edge, double ticksPerQuarter)
{
    if (ticksPerQuarter < 0.0)
        ticksPerQuarter = arpeggiator_ ? arpeggiator_->getTicksPerQuarter() : 960.0;
    const double at = edge == kEndEdge ? x + 2 : edge == kBeginEdge ? x - 1 : x;
    return int(std::floor(stepBeats() * ticksPerQuarter * (at - (x_ + kGridLeft)) / kStepWidth + 0.5));
}

// Rounds to the nearest velocity and clamps to 0..127, so a pointer dragged above or below the
// area still gives a valid value.
int ArpeggiatorPane::velocityFromY(double y) const
{
    const int v = int(std::floor((y_ + kVelocityBottom - y) / kPixelsPerVelocity + 0.5));
    return std::clamp(v, 0, 127);
}

// Does not clamp: a caller with a velocity outside 0..127 has to limit it first, as refreshSteps()
// does.
int ArpeggiatorPane::yFromVelocity(int velocity) const
{
    return int(std::floor(y_ + kVelocityBottom - velocity * kPixelsPerVelocity + 0.5));
}

// The same conversion without an edge shift, measured from the grid's left edge instead of in pane
// coordinates.
double ArpeggiatorPane::tickToX(double tick, double ticksPerQuarter)
{
    return tickToX(tick, kPlainPosition, ticksPerQuarter) - (x_ + kGridLeft);
}

// ---- conversions ---------------------------------------------------------------

void ArpeggiatorPane::stepsToSequence(SliceSequence& sequence)
{
    const float tpq = arpeggiator_ ? arpeggiator_->getTicksPerQuarter() : sequence.ticksPerQuarter;
    arpStepsToSequence(steps_, stepBeats(), tpq, patternLength(), sequence);
}

// Null leaves the records as they are.
void ArpeggiatorPane::loadStepsFromSequence(const SliceSequence* sequence)
{
    if (sequence)
        arpLoadStepsFromSequence(steps_, stepBeats(), *sequence);
}

// The way from page to engine: the records are turned into a temporary pattern that is handed over
// whole. Edits of single steps pass false for alsoReference; the commands that rearrange the
// pattern pass true.
void ArpeggiatorPane::pushStepsToEngine(bool alsoReference)
{
    if (!arpeggiator_)
        return;
    SliceSequence pattern(1);
    stepsToSequence(pattern);
    // The engine swaps the whole pattern in under its lock; the player never waits for
    // the page beyond that swap.
    arpeggiator_->setPatternSteps(pattern, alsoReference, false);
}

// The way from engine to page. Copy 0 fills the step records, while refreshSteps() draws from
// copies 1 and 2. If the copy fails the old records stay, and the display is still refreshed.
void ArpeggiatorPane::reloadPattern()
{
    if (arpeggiator_) {
        SliceSequence pattern(1);
        if (arpeggiator_->copyPatternSteps(pattern, 0))
            loadStepsFromSequence(&pattern);
        const SimpleString& name = arpeggiator_->grooveName();
        feelName_->setText(name.isEmpty() ? kFeelPrompt : name.text());
        feelName_->setDirty(true);
    }
    refreshSteps();
}

// ---- display ---------------------------------------------------------------

void ArpeggiatorPane::updateStepButtons(bool keepHandle)
{
    const int n = std::clamp(patternLength(), 1, kSteps);
    for (int i = 0; i < kSteps; ++i) {
        const int kind = steps_.at(i).kind;
        const bool inside = i < n;
        stepButtons_[i]->setVisible(inside);
        stepNumbers_[i]->setVisible(inside);
        // Compared first, so that a switch already in the right state is neither set nor redrawn.
        if (inside && stepButtons_[i]->getValue() != (kind != kArpStepOff ? 1.0f : 0.0f)) {
            stepButtons_[i]->setValue(kind != kArpStepOff ? 1.0f : 0.0f);
            stepButtons_[i]->setDirty(true);
        }
        const bool lampShown = inside && kind == kArpStepNote;
        if (lamps_[i]->isVisible() != lampShown) {
            lamps_[i]->setVisible(lampShown);
            setDirty(true);
        }
    }
    // The bar runs from the middle of the first step to the middle of the last.
    kit::Rect bar = rangeBar_->getViewSize();
    bar.left = x_ + 60;
    // For a pattern of one step this equals the left edge, so the bar has no width.
    bar.right = x_ + 60 + kStepWidth * (n - 1);
    rangeBar_->setViewSize(bar);
    rangeBar_->setMouseableArea(bar);
    if (!keepHandle)
        moveView(endHandle_, x_ + kArpHandleLeft + kStepWidth * (n - 1), y_ + kArpRangeRowY, false);
}

void ArpeggiatorPane::showStepModifier(int i, const ArpStep& step)
{
    if (i < 0 || i >= kSteps)
        return;
    ArpStepMenu* menu = stepMenus_[i];
    // Both extras are hidden first and shown again below if the modifier uses them, so nothing is
    // left over from the step's previous modifier.
    slideBars_[i]->setVisible(false);
    dividers_[i]->setVisible(false);
    const ArpModifierLook look = arpModifierLook(step.modifier, step.slide);
    menu->setLabel(look.label);
    kit::Color back = kArpClear;
    kit::Color shadow = kArpClear;
    // Look 1 takes the page's own colours, look 2 brings its own pair; with any other value the
    // menu stays fully transparent.
    if (look.colours == 1) {
        back = colours_[2];
        shadow = colours_[3];
    } else if (look.colours == 2) {
        back = arpRgb(look.back);
        shadow = arpRgb(look.shadow);
    }
    menu->setBackColor(back);
    menu->setShadowColor(shadow);
    menu->selectIndex(look.entry, false);
    if (look.slideBar) {
        slideBars_[i]->setValue(step.slide);
        slideBars_[i]->setVisible(true);
        slideBars_[i]->setDirty(true);
    }
    if (look.dividerLines > 0) {
        if (dividerLines_[i] != look.dividerLines) {
            // The line count is the grid's own: a new grid takes the old one's place.
            const kit::Rect at = dividers_[i]->getViewSize();
            // The old grid is detached from the pane before its reference is dropped, and its
            // rectangle was read above while it still existed. The new one needs its mouse input
            // switched off again, as in buildStepEditor().
            removeOwnedView(dividers_[i], false);
            dividers_[i]->forget();
            dividerLines_[i] = look.dividerLines;
            dividers_[i] = new TickGrid(at.left, at.top, at.width(), at.height(), look.dividerLines, 1.0f, 0, 0);
            dividers_[i]->setMouseEnabled(false);
            addControl(dividers_[i]);
        }
        dividers_[i]->setFrameColor(back);
        dividers_[i]->setRampMode(look.dividerStyle);
        dividers_[i]->setVisible(true);
        dividers_[i]->setDirty(true);
    }
    menu->setDirty(true);
}

// Redraws the step area from two sources: switches and modifiers from the page's records, note
// bars from the pattern copied out of the engine. An edit therefore has to be pushed to the engine
// before this call if the bars are to show it. Without a pattern copy, bars, overlays and step
// menus are hidden.
void ArpeggiatorPane::refreshSteps()
{
    updateStepButtons(false);
    bool barShown[kNoteBars] = {};
    bool overlayShown[kNoteBars] = {};
    bool menuShown[kSteps] = {};

    auto* synth = dynamic_cast<SynthEngine*>(engine_);
    int isTarget = 0;
    int lengthModulated = 0;
    if (synth)
        synth->getModulationInfo(kArpOffset + ArpParamBlock::kLength, isTarget, lengthModulated);
    // Overlays are wanted when the length is both a modulation target and actually modulated;
    // either flag alone gives none.
    lengthModulated = isTarget && lengthModulated;

    SliceSequence scaled(1);
    SliceSequence playing(1);
    bool copied = arpeggiator_ && arpeggiator_->copyPatternSteps(scaled, 1);
    if (copied && lengthModulated)
        copied = arpeggiator_->copyPatternSteps(playing, 2);
    if (copied) {
        // The pattern's end in ticks. A note lasting beyond it is drawn up to this point.
        const int total = patternLength() * arpeggiator_->getTicksPerStep();
        const double tpq = scaled.ticksPerQuarter;
        for (int j = 0; j < patternLength() && j < kNoteBars; ++j) {
            if (j < kSteps && steps_.at(j).kind != kArpStepOff) {
                menuShown[j] = true;
                showStepModifier(j, steps_.at(j));
            }
            // The last entry of the sequence gets no bar, so a pattern needs one entry more than
            // the notes it shows.
            if (j + 1 >= scaled.count())
                continue;
            const SliceSequenceStep* s = scaled.stepAt(j);
            if (!(s->begin < s->end))
                continue;
            const int x1 = tickToX(s->begin, kBeginEdge, tpq);
            const int x2 = tickToX(std::min(s->end, total), kEndEdge, tpq);
            if (x1 < x_ + kGridLeft || x1 > x_ + kGridRight)
                continue;
            // At least two pixels, because the edge shifts could otherwise make a very short note
            // vanish or turn inside out.
            const int width = std::max(x2 - x1, 2);
            const double right = std::min(double(x1 + width), double(x_ + kGridRight));
            const double top = yFromVelocity(std::clamp(s->velocity, 0, 127));
            const kit::Rect rect(x1, top, right, y_ + kVelocityBottom);
            if (noteBars_[j]->getViewSize() != rect) {
                noteBars_[j]->setViewSize(rect, true);
                noteBars_[j]->setMouseableArea(rect);
            }
            barShown[j] = true;
            if (lengthModulated && j + 1 < playing.count()) {
                const SliceSequenceStep* p = playing.stepAt(j);
                kit::Rect overlay = rect;
                // The overlay shares the bar's left, top and bottom; its right edge shows the
                // modulated length but stops at the bar's, so it cannot stick out when modulation
                // lengthens the note.
                overlay.right = std::min(double(tickToX(std::min(p->end, total), kEndEdge, tpq)), right);
                overlays_[j]->setViewSize(overlay, true);
                overlayShown[j] = true;
            }
        }
    }
    // The flags begin as false, so whatever the loop above skipped, for instance steps past the
    // pattern's end, is hidden here.
    for (int j = 0; j < kNoteBars; ++j) {
        if (noteBars_[j]->isVisible() != barShown[j])
            noteBars_[j]->setVisible(barShown[j]);
        if (overlays_[j]->isVisible() != overlayShown[j])
            overlays_[j]->setVisible(overlayShown[j]);
    }
    for (int i = 0; i < kSteps; ++i) {
        if (stepMenus_[i]->isVisible() != menuShown[i])
            stepMenus_[i]->setVisible(menuShown[i]);
        if (!menuShown[i]) {
            slideBars_[i]->setVisible(false);
            dividers_[i]->setVisible(false);
        }
    }
    // The feel strip under the grid.
    SliceSequence feel(1);
    // The strip is given a copy of the player's notes, or the freshly made sequence when there is
    // no player sequence.
    if (SliceSequence* notes = arpeggiator_ ? arpeggiator_->getPlayerSequence() : nullptr)
        feel.assign(notes);
    feelStrip_->showSequence(&feel, true, nullptr, false);
    overlay_->setDirty(true);
    setDirty(true);
}

// ---- editing ---------------------------------------------------------------

void ArpeggiatorPane::stepButtonChanged(int i)
{
    ToggleButton* button = stepButtons_[i];
    ArpStep& step = stepAt(i);
    bool tie = false;
    if (button->getValue() > 0.5f) {
        // Two switchings-on within the double-click time make a pair; the next one
        // starts a new pair.
        const double now = stepClock_ ? stepClock_() : kit::Timer::monotonicMs();
        const bool quick = now - lastSwitchOn_[i] < kDoubleClickMs;
        lastSwitchOn_[i] = quick ? -1.0e12 : now;
        // A tie needs something to prolong, so the first step, or one after a step that is off,
        // becomes a plain note instead.
        tie = quick && i > 0 && stepAt(i - 1).kind != kArpStepOff;
    }
    if (tie) {
        step.kind = kArpStepTie;
        // A slide carries on through a tie; any other modifier belongs to a new note.
        if (!(step.hasSlide() && step.modifier >= -24 && step.modifier <= 56)) {
            step.modifier = 0;
            step.slide = -1.0f;
        }
        button->setValue(1.0f);
    } else if (step.kind == kArpStepOff) {
        step.kind = kArpStepNote;
        step.startOffset = 0.0f;
        step.endOffset = 0.0f;
    } else {
        step.kind = kArpStepOff;
        // With its predecessor off, a following tie would have nothing to hold on to, so it
        // becomes a note of its own. Ties further on then belong to that note.
        if (i + 1 < kSteps && stepAt(i + 1).kind == kArpStepTie)
            stepAt(i + 1).kind = kArpStepNote;
    }
    // Pushed before refreshing, since the note bars are drawn from the engine's copy.
    pushStepsToEngine(false);
    refreshSteps();
}

// The menu's selected index is translated into the step's record; refreshSteps() then sets label,
// colours and extras from that record.
void ArpeggiatorPane::stepMenuChanged(int i)
{
    arpApplyStepEntry(stepMenus_[i]->getSelectedIndex(), stepAt(i));
    refreshSteps();
    pushStepsToEngine(false);
}

// Reads bar j's rectangle back into the records: its top is the velocity, its sides are the note's
// start and end. Without changeLength just the velocity of the covered steps is written; with it
// the note is laid out anew as one note step followed by ties.
void ArpeggiatorPane::updateStepFromBar(int j, bool changeLength)
{
    if (!arpeggiator_ || j < 0 || j >= kNoteBars)
        return;
    const kit::Rect bar = noteBars_[j]->getViewSize();
    const int v = velocityFromY(bar.top);
    const double tpq = arpeggiator_->getTicksPerQuarter();
    const double stepTicks = stepBeats() * tpq;
    if (!(stepTicks > 0.0))
        return;
    const int begin = xToTick(bar.left, kBeginEdge, tpq);
    int end = xToTick(bar.right, kEndEdge, tpq);
    // The bars show lengths scaled by the length knob; the record holds the unscaled one.
    const double factor = std::max(double(length_->getValue()) * 0.99 + 0.01, 0.01);
    // A knob at 0.5 gives a factor of 0.505, so a bar 240 ticks long stands for a note of 475. The
    // factor's floor of 0.01 prevents a division by zero, and the minimum of 5 ticks keeps the
    // length positive.
    const int length = std::max(int((end - begin) / factor), 5);
    end = begin + length;

    // Rounded, not cut off, so a note that starts a little early still belongs to its own step.
    // With 480 ticks a step, a begin of 450 gives step 1 and later a start offset of -0.0625.
    const int first = int(std::floor(begin / stepTicks + 0.5));
    if (first < 0 || first >= kSteps)
        return;
    int last = int(end / stepTicks);
    // An end exactly on a step boundary belongs to the step before it: with 480 ticks a step, 960
    // gives last = 1, not 2.
    if (std::fmod(double(end), stepTicks) == 0.0)
        --last;
    last = std::max(last, first);
    // Measured in steps back from the end of the last step, so 0 means it is filled. With 480
    // ticks a step, an end of 1200 gives last = 2 and (1200 - 960) / 480 - 1 = -0.5: the note
    // stops halfway through the third step.
    float endOffset = float((end - int(last * stepTicks)) / stepTicks - 1.0);
    if (last > kSteps - 1) {
        last = kSteps - 1;
        endOffset = 0.0f;
    }
    // The next note limits this one: the length is cut to end on the boundary before it, so
    // lengthening a bar does not swallow its neighbour.
    for (int s = first + 1; s <= last; ++s) {
        if (stepAt(s).kind == kArpStepNote) {
            last = s - 1;
            endOffset = 0.0f;
            break;
        }
    }
    if (!changeLength) {
        for (int s = first; s <= last; ++s)
            stepAt(s).velocity = v;
    } else {
        for (int s = first; s <= last; ++s) {
            stepAt(s).startOffset = 0.0f;
            stepAt(s).endOffset = 0.0f;
        }
        // Ties left behind when the note gets shorter are cleared, as they would otherwise go on
        // prolonging it.
        for (int s = last + 1; s < kSteps && stepAt(s).kind == kArpStepTie; ++s)
            stepAt(s).clear();
        ArpStep& note = stepAt(first);
        note.kind = kArpStepNote;
        note.velocity = v;
        note.startOffset = float((begin - int(first * stepTicks)) / stepTicks);
        // The end offset is kept in the note's own record even when the note ends in a later, tied
        // step; the ties' offsets stay zero.
        note.endOffset = endOffset;
        for (int s = first + 1; s <= last; ++s) {
            ArpStep& tie = stepAt(s);
            tie.kind = kArpStepTie;
            tie.velocity = v;
            tie.startOffset = 0.0f;
            tie.endOffset = 0.0f;
            // A slide of -1 means the step has none. A tie with a slide keeps its modifier, as it
            // does in stepButtonChanged().
            if (tie.slide == -1.0f)
                tie.modifier = 0;
        }
    }
    pushStepsToEngine(false);
}

// Keeps a copy of the text on display in shownHint_. A null anchor takes the hint away and empties
// the copy, which is how the callers end it when a gesture finishes.
void ArpeggiatorPane::showTip(kit::Control* anchor, const char* text)
{
    std::snprintf(shownHint_, sizeof shownHint_, "%s", anchor && text ? text : "");
    showControlHint(anchor, false, anchor ? text : nullptr, false);
}

// Passes a text button's drag on to the common mouse handler; phase 1 is the end of the gesture.
std::int32_t ArpeggiatorPane::textButtonDragged(std::int32_t phase, TextButton* button, std::int32_t, double x,
                                                double y, double, double, kit::View*, std::int32_t, std::int32_t,
                                                std::int32_t)
{
    onControlMouse(phase == 1, button, x, y, button ? button->getPressButtons() : 0);
    return 0;
}

// Common handler for the drawing area, the note bars and the end handle. The first call of a
// gesture records one undo step, before any record changes, and suspends further recording; the
// call with finished set ends both. That last call must arrive, or later gestures would get no
// undo step.
void ArpeggiatorPane::onControlMouse(bool finished, kit::Control* control, double x, double y, std::int32_t buttons)
{
    UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr;
    if (!gArpGestureActive) {
        gArpGestureActive = true;
        if (undo && !undo->isSuspended()) {
            undo->recordStep(kUndoLabel, engine_, engine_->getPartNumber(), -1, 0, 0);
            undo->suspend(kGestureUndoToken);
        }
    }
    const bool modified = (buttons & (kit::kControl | kit::kAlt | kit::kCommand)) != 0;
    char text[16];

    if (control == drawArea_) {
        const int s = std::clamp(int(x - (x_ + kGridLeft)) / kStepWidth, 0, kSteps - 1);
        if (!modified) {
            // Pressing an empty step starts a note at the pointer's height. Later calls of the
            // same drag find the step on and so just move its velocity.
            if (stepAt(s).kind == kArpStepOff) {
                stepAt(s).velocity = velocityFromY(y);
                stepAt(s).kind = kArpStepNote;
            } else {
                int note = s;
                // A tie has no bar of its own, so the search goes back to the note it prolongs. It
                // can stop at step 0 without finding one, hence the check after it.
                while (note > 0 && stepAt(note).kind == kArpStepTie)
                    --note;
                if (stepAt(note).kind == kArpStepNote) {
                    stepAt(note).velocity = velocityFromY(y);
                    std::snprintf(text, sizeof text, "%d", stepAt(note).velocity);
                    showTip(finished ? nullptr : tipAnchor_, text);
                }
            }
        } else {
            int note = s;
            while (note > 0 && stepAt(note).kind != kArpStepNote)
                --note;
            if (stepAt(note).kind == kArpStepNote) {
                // The note is fixed at the first call of the drag. Without this, drawing its end
                // across a later note would switch to changing that one.
                if (dragStep_ < 0)
                    dragStep_ = note;
                kit::Rect bar = noteBars_[dragStep_]->getViewSize();
                // The bar itself is resized first because updateStepFromBar() takes the new length
                // from its rectangle.
                bar.right = x;
                noteBars_[dragStep_]->setViewSize(bar, true);
                updateStepFromBar(dragStep_, true);
            }
            if (finished)
                dragStep_ = -1;
        }
        pushStepsToEngine(false);
        refreshSteps();
    } else if (control == endHandle_) {
        // The column under the pointer becomes the last step: a pointer in the third column gives
        // 2 + 1 = 3 steps.
        const int n = std::clamp(int(x - (x_ + kGridLeft)) / kStepWidth + 1, 1, kSteps);
        setPatternLength(n);
    } else if (const int j = indexOf(control, noteBars_, kNoteBars);
               j >= 0) {
        // The bar's rectangle is the input here. A plain drag changes the velocity; with Control,
        // Alt or Command held, start and length are taken over too.
        updateStepFromBar(j, modified);
        std::snprintf(text, sizeof text, "%d", velocityFromY(noteBars_[j]->getViewSize().top));
        showTip(finished ? nullptr : tipAnchor_, text);
        refreshSteps();
    }

    if (finished) {
        gArpGestureActive = false;
        if (undo)
            undo->resume(kGestureUndoToken);
    }
}

void ArpeggiatorPane::collectReversedGroups(std::vector<ArpStep*>& out)
{
    arpCollectReversedGroups(steps_, patternLength(), out);
}

// Draws from shuffleSource_ if one is set, which makes the order of a shuffle repeatable, and from
// the page's own generator otherwise.
std::uint32_t ArpeggiatorPane::drawShuffle()
{
    return shuffleSource_ ? shuffleSource_() : std::uint32_t(shuffleEngine_());
}

// Runs a command of the edit menu on the first n steps, n being the pattern length. Commands that
// rearrange steps return early when there are too few for them to have an effect.
void ArpeggiatorPane::runEditMenu(int choice)
{
    const int n = std::clamp(patternLength(), 0, kSteps);
    switch (choice) {
    case kEditDuplicateRange:
    case kEditDuplicateMirror: {
        if (n < 1)
            return;
        std::vector<ArpStep*> source;
        std::vector<ArpStep> values;
        if (choice == kEditDuplicateMirror)
            arpCollectReversedGroups(steps_, n, source);
        else
            for (int k = 0; k < n; ++k)
                source.push_back(steps_.record(k));
        // The list holds pointers into steps_, so the records are copied by value before any are
        // written. The loop below relies on there being at least n of them.
        for (ArpStep* record : source)
            values.push_back(*record);
        // With n = 4, steps 0 to 3 go to 4 to 7 and the length becomes 8. Whatever would land past
        // the last step is dropped, and the length stops at kSteps.
        for (int k = 0; k < n && k + n < kSteps; ++k)
            stepAt(k + n) = values[std::size_t(k)];
        // Set before refreshing and pushing, because both ask patternLength() how many steps to
        // handle.
        setPatternLength(std::min(2 * n, kSteps));
        refreshSteps();
        pushStepsToEngine(true);
        break;
    }
    case kEditRotateLeft:
    case kEditRotateRight:
        if (n < 2)
            return;
        steps_.rotate(n, choice == kEditRotateLeft);
        refreshSteps();
        pushStepsToEngine(true);
        break;
    case kEditReverse: {
        if (n < 2)
            return;
        std::vector<ArpStep*> order;
        arpCollectReversedGroups(steps_, n, order);
        // The list gives the new order as pointers to the existing records, collected in groups
        // instead of plain single steps.
        steps_.reorder(order);
        refreshSteps();
        pushStepsToEngine(true);
        break;
    }
    case kEditShuffle:
        if (n < 2)
            return;
        // The random numbers come through drawShuffle(). A false result is reported to the user.
        if (!arpShuffleSteps(steps_, n, [this] { return drawShuffle(); }))
            AlertReporter().showAlert("Notice", "Cannot suffle");
        refreshSteps();
        pushStepsToEngine(true);
        break;
    case kEditClearModifiers: {
        UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr;
        for (int i = 0; i < kSteps; ++i) {
            // Covers every step, also those beyond the pattern's length. Each menu is set to
            // "None" and then reported to valueChanged() as if chosen by hand, with undo suspended
            // meanwhile so that the run does not add an undo step per menu.
            stepMenus_[i]->selectIndex(kArpEntryNone, false);
            if (undo)
                undo->suspend(kClearModifiersToken);
            valueChanged(nullptr, stepMenus_[i]);
            if (undo)
                undo->resume(kClearModifiersToken);
        }
        break;
    }
    case kEditInitialize: {
        SimpleString path(presetFolder_.text());
        appendPathComponent(path, kBlankPreset);
        // Initializing means loading the blank preset from the preset folder, by the same route as
        // a preset the user picks.
        presetChosen(path, kPresetChosen);
        break;
    }
    default:
        break;
    }
}
