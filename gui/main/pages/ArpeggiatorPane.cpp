/*
 * Lays out one part's arpeggiator page and keeps it in step with the engine in both directions. A
 * control's change arrives in valueChanged, which records one undo step, does the page's own work
 * for that control and then lets GOPane pass the parameter on. Values coming from the engine
 * arrive in setParameter, which updates the displays that need more than a plain control value.
 * Reports from the recorder and announcements from the engine are only stored when they come, in
 * atomics and text slots, and onIdle or the main thread's own request shows them later. The undo
 * manager, the atomics and the step records are the state these paths share, so the order of
 * suspend, change and resume matters.
 */
#include "ArpeggiatorPane.h"

#include "Bitmap.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "ControlNames.h"
#include "HorizSlider.h"
#include "ImageControl.h"
#include "KnobsAndFaders.h"
#include "MenuSelectors.h"
#include "PathTexts.h"
#include "PreferenceStore.h"
#include "RhEngine.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "SliceSequence.h"
#include "SnapAndCurves.h"
#include "SteppersAndContextMenus.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "SynthEngine.h"
#include "TextButton.h"
#include "ToolkitResources.h"
#include "UndoManager.h"
#include "ValueConversions.h"
#include "VexoEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Holds null pointers until setCaptureDragViewKit is called. A page asks for `make` only in its
// constructor, so a kit registered later gives no drag view to pages that already exist.
CaptureDragViewKit gCaptureDragViewKit;

constexpr const char* kAutoOffScope = "General";
constexpr const char* kAutoOffName = "ArpAutoOff";
// The modulated Reset lights the button while its amount stays above this, for
// this many ticks per rise.
constexpr float kArpFlashThreshold = 0.05f;
// Counts calls of resetFlash, which onIdle makes once per tick while the page is shown and the
// arpeggiator is on.
constexpr int kArpFlashTicks = 5;
constexpr float kArpOnThreshold = 0.01f;
const kit::Color kArpFlashColour(210, 188, 94, 255);

// Positions from the pane's origin.
constexpr double kArpStepWidth = 25;
constexpr double kArpRangeLeft = 48;
constexpr double kArpRangeRow = 487;
// To the window's right edge from the part's corner at 269.
constexpr double kArpOverlayWidth = 891;
constexpr double kArpOverlayHeight = 556;

} // namespace

// The constructor's range-for binds a reference to this array, which before C++17 needs a
// definition outside the class to link.
constexpr float ArpeggiatorPane::kSpeedSnaps[5];

void setCaptureDragViewKit(const CaptureDragViewKit& kit) { gCaptureDragViewKit = kit; }

const CaptureDragViewKit& captureDragViewKit() { return gCaptureDragViewKit; }

// ---------------------------------------------------------------------------

void RecorderTextSlot::write(const char* text)
{
    // Claim numbers start at 1, so 0 means nothing was published.
    const std::uint32_t claim = claimed_.fetch_add(1, std::memory_order_acq_rel) + 1;
    // Claims walk the four buffers in turn: claim 1 writes buffer 1, claim 4 buffer 0 and claim 5
    // buffer 1 again. Two writers at work together get different buffers unless their claims lie a
    // multiple of four apart.
    std::atomic<char>* buffer = buffers_[claim % kBuffers];
    int i = 0;
    // Stops one byte short so that the terminator fits: a longer text is cut to 511 characters,
    // and a null pointer is stored as an empty text.
    for (; text && text[i] && i < kBytes - 1; ++i)
        buffer[i].store(text[i], std::memory_order_relaxed);
    buffer[i].store('\0', std::memory_order_relaxed);
    // Publish only a newer claim than the one already there.
    std::uint32_t seen = published_.load(std::memory_order_relaxed);
    // A slow writer with an older claim leaves the loop without publishing, so the reader never
    // goes back to an earlier text. The release order makes the bytes stored above visible to a
    // reader that acquires this claim.
    while (seen < claim && !published_.compare_exchange_weak(seen, claim, std::memory_order_release,
                                                             std::memory_order_relaxed)) {
    }
}

// Works for one reader only, because `taken_` is a plain integer. `out` may already be partly
// written when this returns false, so the caller must use it only after true.
bool RecorderTextSlot::take(char* out, int size)
{
    const std::uint32_t claim = published_.load(std::memory_order_acquire);
    // An equal claim means this text was delivered before. A size of zero or less leaves no room
    // even for the terminator.
    if (claim == taken_ || size <= 0)
        return false;
    const std::atomic<char>* buffer = buffers_[claim % kBuffers];
    int i = 0;
    for (; i < size - 1 && i < kBytes; ++i) {
        out[i] = buffer[i].load(std::memory_order_relaxed);
        if (out[i] == '\0')
            break;
    }
    // Ends the copy on every way out of the loop: at the terminator found, or at the last byte of
    // `out` when the text is longer.
    out[std::min(i, size - 1)] = '\0';
    std::atomic_thread_fence(std::memory_order_acquire);
    // A writer that claimed the same buffer since may have changed it under the copy.
    if (claimed_.load(std::memory_order_relaxed) - claim >= std::uint32_t(kBuffers))
        return false;
    // Set only after the overwrite check has passed. With claim 5 copied, a claimed count of 8
    // keeps the text, while 9 means buffer 1 was claimed again and the text is left for the next
    // call.
    taken_ = claim;
    return true;
}

// ---------------------------------------------------------------------------

float ArpeggiatorPane::speedKnobValue(float factor)
{
    // The knob has two straight halves that meet at 0.5. Factors from 0.125 to 1 fill the lower
    // half and 1 to 8 the upper one: 0.5 gives 0.375 / 1.75 = 0.214, 2 gives 1 / 14 + 0.5 = 0.571,
    // and 8 gives 1.
    if (factor == 1.0f)
        return 0.5f;
    if (factor > 1.0f)
        return (factor - 1.0f) / 14.0f + 0.5f;
    return (factor - 0.125f) / 1.75f;
}

// Takes x and y from the pane's origin and adds the owner's offset itself, unlike the controls the
// constructor places directly. The entries must stand in the order of the parameter's choices,
// since the choice is an index.
SteppedPopupMenu* ArpeggiatorPane::makeMenu(double x, double y, double width, std::int32_t tag,
                                            std::initializer_list<const char*> entries)
{
    auto* menu = new SteppedPopupMenu(x_ + x, y_ + y, this, tag, width, 0, 1, 0, nullptr, nullptr, nullptr);
    PopupMenu::applyStandardLook(menu, kit::kWhite, false);
    resizeControl(menu, width, 20);
    for (const char* entry : entries)
        menu->addEntry(entry);
    // Each of these parameters starts at its first choice: the menu shows it until the
    // part's values arrive, never a blank box (an empty part's pane may get none).
    menu->selectIndex(0, false);
    menu->addToContainer(this);
    return menu;
}

ArpeggiatorPane::ArpeggiatorPane(RhEngine* engine, Arpeggiator* arpeggiator, std::int32_t x, std::int32_t y,
                                 GOControlListener* owner, std::int32_t partBase, std::int32_t arpBase, int part,
                                 kit::Bitmap* background, const kit::Color& barColour, const kit::Color& overlayColour,
                                 const kit::Color& transposeBackColour, const kit::Color& transposeShadowColour)
    : GOPane(owner, arpBase),
      engine_(engine),
      arpeggiator_(arpeggiator),
      x_(x),
      y_(y),
      partBase_(partBase),
      arpBase_(arpBase)
{
    colours_[0] = barColour;
    colours_[1] = overlayColour;
    colours_[2] = transposeBackColour;
    colours_[3] = transposeShadowColour;
    // The pane spans its owner's corner to the far side of its picture: its controls
    // are placed in the owner's coordinates.
    const kit::Rect area(0, 0, x + kArpOverlayWidth, y + kArpOverlayHeight);
    if (background && background->getWidth() > 0)
        setBackground(background, x, y);
    setViewSize(area, false);
    setMouseableArea(area);

    onOff_ = new ToggleButton(x + 335, y + 175, this, tag(ArpParamBlock::kOnOff), BitmapCache::getBitmap(kOnOffId));
    addControl(onOff_);
    reset_ = new PushButton(x + 49, y + 177, this, tag(ArpParamBlock::kReset), BitmapCache::getBitmap(kResetId),
                            false);
    reset_->setHighlightColor(kit::kWhite);
    addControl(reset_);
    controlnames::setName(reset_, "Reset");

    SimpleString folder;
    if (engine)
        engine->getDataFolder(folder);
    // The order of the names is the order of the nested folders, from the data folder down.
    // Without an engine the path starts at the first of these names.
    for (const char* name : {"Settings Library", "Presets", "Factory", "Arpeggiator"})
        appendPathComponent(folder, name);
    presetFolder_.assign(folder.text());
    PresetSelectorMenu presetArgs;
    presetArgs.type = 2;
    presetArgs.owner = this;
    presetArgs.folder = folder.text();
    presetArgs.extension = kPresetExtension;
    presetArgs.offerSave = true;
    presetArgs.offerCopyPaste = true;
    presetArgs.kindName = "Arpeggiator";
    presetArgs.lazy = true;
    // savePreset accepts only this kind and reports any other as not written.
    presetArgs.kind = kPresetChosen;
    SelectorLook look;
    look.width = 196;
    look.stepperKind = -1;
    look.upperBitmap = BitmapCache::getBitmap(kPresetUpId);
    look.lowerBitmap = BitmapCache::getBitmap(kPresetDownId);
    presets_ = new PresetSelector(presetArgs, x + 645, y + 178, this, -1, look);
    addControl(presets_);
    controlnames::setName(presets_, "Arp Presets");

    mode_ = makeMenu(53, 219, 124, tag(ArpParamBlock::kMode),
                     {"Chord", "Up", "Down", "Up/Down", "Up/Down+", "Down/Up", "Down/Up+", "Random", "As Played",
                      "Repeat x2", "Repeat x4", "Join", "Spread", "Join/Spread", "Spread/Join", "Stairs Up",
                      "Stairs Down", "Stairs Up/Down", "Stairs Down/Up"});
    // Wide enough that the longest choice ("1/64 dotted", "Song Position") reads whole
    // left of the menu's stepper.
    clock_ = new TempoSyncMenu(x + 177, y + 219, this, tag(ArpParamBlock::kClock), 94);
    clock_->selectIndex(0, false);
    clock_->addToContainer(this);
    phase_ = makeMenu(272, 219, 110, tag(ArpParamBlock::kPhase), {"Legato", "Song Position", "Note"});
    // Each shows its choice; the caption beside it says what it chooses.
    controlnames::setName(mode_, "Mode");
    controlnames::setName(clock_, "Clock");
    controlnames::setName(phase_, "Phase");

    const kit::Color none = kit::kNoColor;
    wholeSteps_ = new StyledTextLabel(x + 258, y + 196, 120, 20, this, 3.0f, tag(ArpParamBlock::kSnapToGrid), true,
                                      false, false, none, none, none, none, none, none, false, 1);
    wholeSteps_->setDefaultColors();
    wholeSteps_->setText("Whole Steps");
    wholeSteps_->setValue(1.0f);
    addControl(wholeSteps_);

    kit::Bitmap* knob = BitmapCache::getBitmap(kKnobId);
    kit::Bitmap* knobLit = BitmapCache::getBitmap(kKnobHighlightId);
    speed_ = new BitmapKnob(x + 422, y + 210, this, tag(ArpParamBlock::kSpeed), nullptr, knob, knobLit, 0, 0);
    speed_->setDefaultValue(0.5f);
    // The five factors land at about 0.071, 0.214, 0.5, 0.571 and 0.714 on the knob. They go
    // through speedKnobValue so that the snaps follow the knob's own scale.
    for (float factor : kSpeedSnaps)
        addSnapPoint(speed_, speedKnobValue(factor));
    addControl(speed_);
    length_ = new BitmapKnob(x + 506, y + 210, this, tag(ArpParamBlock::kLength), nullptr, knob, knobLit, 0, 0);
    length_->setValue(1.0f);
    length_->setDefaultValue(1.0f);
    addControl(length_);
    swing_ = new BitmapKnob(x + 593, y + 210, this, tag(ArpParamBlock::kSwing), nullptr,
                            BitmapCache::getBitmap(kSwingKnobId), BitmapCache::getBitmap(kSwingKnobHighlightId), 0, 0);
    swing_->setDefaultValue(0.0f);
    addControl(swing_);
    velocity_ = new HorizSlider(x + 685, y + 229, this, tag(ArpParamBlock::kVelMix), 0, 0, 0, nullptr,
                                kVelocityHandleId, kVelocityTrackId, 0, x, y, 131,
                                BitmapCache::getBitmap(kVelocityHighlightId),
                                BitmapCache::getBitmap(kVelocityOverlayId));
    addControl(velocity_);

    play_ = makeMenu(52, 251, 124, tag(ArpParamBlock::kPlay), {"Loop", "Chaos", "Once"});
    octave_ = makeMenu(186, 251, 93, tag(ArpParamBlock::kOctave),
                       {"1 OCT", "2 OCT", "3 OCT", "4 OCT", "-", "2 OCT Alt", "3 OCT Alt", "4 OCT Alt"});
    controlnames::setName(play_, "Play");
    controlnames::setName(octave_, "Octaves");
    // The tag is a master parameter and not one of the arpeggiator's: part 2 uses 129 + 2 = 131.
    latch_ = new StyledTextLabel(x + 293, y + 251, 88, 21, this, 3.0f, kLatchBase + part, true, false, false, none,
                                 none, none, none, none, none, false, 1);
    latch_->setDefaultColors();
    latch_->setText("LATCH");
    addControl(latch_);

    // The pattern's lamps, the play position and the pattern length.
    for (int i = 0; i < kSteps; ++i) {
        // One lamp per step, 25 apart, so step 31 stands at x + 825. They start hidden and take no
        // mouse, as they only display.
        lamps_[i] = new ToggleButton(x + 50 + kArpStepWidth * i, y + 416, this, -1, BitmapCache::getBitmap(kLampId));
        lamps_[i]->setMouseEnabled(false);
        lamps_[i]->setVisible(false);
        addControl(lamps_[i]);
    }
    position_ = new StripSwitch(x + 52, y + 453, kSteps, BitmapCache::getBitmap(kPositionStripId), this, -1, nullptr,
                                0, false);
    position_->setMouseEnabled(false);
    addControl(position_);
    rangeBar_ = new ImageControl(x + kArpRangeLeft, y + kArpRangeRow, BitmapCache::getBitmap(kRangeBarId), nullptr, -1);
    rangeBar_->setMouseEnabled(false);
    addControl(rangeBar_);
    // The handle moves along the range bar; where it is let go sets the pattern length.
    const kit::Rect handleRange(x + kArpRangeLeft, y + kArpRangeRow, x + 841, y + kArpRangeRow + 6);
    rangeStart_ = new TextButton(nullptr, x + kArpRangeLeft, y + kArpRangeRow, 22, 6, nullptr, nullptr, 0, false, 0,
                                 nullptr, TextButton::kCallbackOnly, 0, nullptr, false, none, none, none, none,
                                 themeColors[0], themeColors[0], nullptr);
    rangeStart_->setMouseEnabled(false);
    addControl(rangeStart_);
    endHandle_ = new TextButton(nullptr, x + kArpRangeLeft, y + kArpRangeRow, 22, 6, nullptr, this, 0, false, 2,
                                &handleRange, TextButton::kMove, 0, nullptr, false, none, none, none, none,
                                themeColors[0], themeColors[0], nullptr);
    endHandle_->setTag(tag(ArpParamBlock::kSpan));
    addControl(endHandle_);

    buildStepEditor();

    // The capture: the record menu, its indicator and the drag view.
    record_ = new PopupMenu(x + 737, y + 526, this, -1, false, false, 0, 80);
    PopupMenu::applyStandardLook(record_, kit::kWhite, false);
    // The indicator over it shows the recorder's state; the menu only opens the list (its
    // chosen entry is the "Auto Off" mark, which as a face would read as the state).
    record_->setFontColor(kit::kNoColor);
    resizeControl(record_, 80, 25);
    // The separator takes no choice index: the bar lengths are 0 to 4, Reset is 5 and Auto Off is
    // 6, as kRecordReset and kRecordAutoOff expect. A new entry shifts these numbers and the table
    // in valueChanged.
    for (const char* entry : {"1 bar", "2 bars", "4 bars", "8 bars", "16 bars", "-", "Reset", "Auto Off"})
        record_->addEntry(entry);
    record_->setOwnerData(this);
    addControl(record_);
    controlnames::setName(record_, "Record");
    indicator_ = new CycleSwitch(x + 758, y + 527, 3, BitmapCache::getBitmap(kIndicatorId), this, -1);
    // It shows the recorder's state; a click would only make it lie.
    indicator_->setMouseEnabled(false);
    addControl(indicator_);
    // Both the kit and the view it makes are optional, so `drag_` can stay null and each later use
    // has to test it.
    if (gCaptureDragViewKit.make) {
        drag_ = gCaptureDragViewKit.make(x + 819, y + 530, 34, 24, this);
        if (drag_) {
            addControl(drag_);
            controlnames::setName(drag_, "Drag MIDI");
        }
    }
    buildFeelArea();

    // Receivers of the engine's "new pattern" signals: outside the pane, never drawn.
    trigger_ = new WhiteTextLabel(-100, -100, nullptr, 30, 30);
    trigger_->setTag(tag(ArpParamBlock::kTrigger));
    for (int k = 0; k < 2; ++k) {
        partReceivers_[k] = new WhiteTextLabel(-100, -100, nullptr, 30, 30);
        // setParameter answers these two tags, the part's first parameter plus 1 and plus 2, by
        // reloading the pattern, just as it does for the trigger.
        partReceivers_[k]->setTag(partBase + 1 + k);
    }
    for (WhiteTextLabel* receiver : {trigger_, partReceivers_[0], partReceivers_[1]}) {
        receiver->setMouseEnabled(false);
        receiver->setVisible(false);
        addControl(receiver);
    }
    tipAnchor_ = new ImageControl(kit::Rect(x + 694, y + 196, x + 695, y + 197), nullptr, 0, nullptr, -1);
    tipAnchor_->setMouseEnabled(false);
    addControl(tipAnchor_);
    // Covers the whole pane so that marking this one view dirty redraws everything under it, which
    // setParameter relies on when the pattern length changes. It must stay deaf to the mouse or it
    // would take the clicks meant for the controls below.
    overlay_ = new WhiteTextLabel(0, 0, nullptr, x + kArpOverlayWidth, y + kArpOverlayHeight);
    overlay_->setMouseEnabled(false);
    addControl(overlay_);

    showAutoOffMark(readAutoOffPreference() != 0);
    // The engine announces a new pattern (and the grid switch it sets with a feel)
    // through its parameters; the page hears of them here.
    if (engine_)
        for (int k : {int(ArpParamBlock::kTrigger), int(ArpParamBlock::kSnapToGrid)})
            engine_->addParameterListener(this, kArpOffset + k, 0);
    // The page starts from the engine's pattern.
    reloadPattern();
}

ArpeggiatorPane::~ArpeggiatorPane()
{
    // The recorder must not report to a page that is gone.
    if (arpeggiator_)
        arpeggiator_->forgetRecordingListener(this);
    // The same two indices the constructor registered. A listener left behind would have the
    // engine call parameterChanged on a destroyed object.
    if (engine_)
        for (int k : {int(ArpParamBlock::kTrigger), int(ArpParamBlock::kSnapToGrid)})
            engine_->removeParameterListener(this, kArpOffset + k);
    if (feelStrip_) {
        removeSubPane(feelStrip_, true);
        feelStrip_->forget();
        feelStrip_ = nullptr;
    }
    deleteOwnedViews();
}

PresetMenu* ArpeggiatorPane::presetMenu() const { return presets_ ? presets_->getPresetMenu() : nullptr; }

bool ArpeggiatorPane::isAttached() const { return isShownInFrame(this); }

// ---------------------------------------------------------------------------

bool ArpeggiatorPane::undoExempt(kit::Control* control) const
{
    // `drag_` is tested for null because a page without a drag view would otherwise match a null
    // control.
    return control == record_ || (control && control == drag_) || control == latch_ || control == reset_;
}

// Tells valueChanged which controls must get an undo step of their own at each change. These are
// menus, where every choice is a finished decision, while knobs and sliders send many small
// changes in one movement.
bool ArpeggiatorPane::neverMerges(kit::Control* control) const
{
    return control == phase_ || control == clock_ || control == octave_ || control == play_ || control == mode_ ||
           (control && control == edit_) || stepMenuIndex(control) >= 0;
}

// The steps run in a fixed order: undo step, page work, engine parameter, resume. presetChosen
// also calls this with a hidden control that matches none of the page's own, which then goes
// straight to GOPane.
void ArpeggiatorPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    // 1. One undo step for the change, unless the control is one whose change the
    // musician does not undo. The manager stays suspended for the rest of the change
    // either way: the plug-in records every parameter change of the editor as a step
    // of its own, which would otherwise stand beside this one (or undo a latch).
    UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr;
    bool suspended = false;
    // When an outer operation such as presetChosen has already suspended the manager, this call
    // records nothing. `suspended` then stays false, so the outer suspension is not ended early at
    // the bottom.
    if (undo && !undo->isSuspended()) {
        if (!undoExempt(control))
            undo->recordStep(kUndoLabel, engine_, engine_->getPartNumber(), control->getTag(),
                             neverMerges(control) ? 1 : 0, 0);
        undo->suspend(kUndoToken);
        suspended = true;
    }

    // 2. What the page itself does with the control.
    int step = -1;
    if (control == feelReset_) {
        // The button reports only its press (its release is silent).
        if (feelReset_->getValue() > 0.5f)
            resetFeel();
    } else if (control == edit_) {
        runEditMenu(edit_->getSelectedIndex());
    } else if ((step = stepMenuIndex(control)) >= 0) {
        stepMenuChanged(step);
    } else if ((step = indexOf(control, slideBars_, kSteps)) >= 0) {
        stepAt(step).slide = control->getValue();
        // Sends the whole step list and leaves the engine's reference copy as it was.
        pushStepsToEngine(false);
    } else if ((step = indexOf(control, stepButtons_, kSteps)) >= 0) {
        stepButtonChanged(step);
    } else if (control == drag_) {
        // Reached when the drag view reports a change. With the preference at 1 and a finished
        // capture, the arpeggiator is switched off as if its on/off switch had been used.
        if (arpeggiator_ && readAutoOffPreference() == 1 &&
            arpeggiator_->recordingState() == Arpeggiator::kRecordFinished) {
            HiddenControl off(tag(ArpParamBlock::kOnOff), 0.0f);
            GOPane::valueChanged(context, &off);
        }
    } else if (control == record_) {
        const int index = record_->getSelectedIndex();
        if (index == kRecordAutoOff) {
            // Flips the stored preference: any value other than 0 becomes off, and 0 becomes on.
            writeAutoOffPreference(readAutoOffPreference() == 0);
        } else if (index == kRecordReset) {
            if (arpeggiator_)
                arpeggiator_->resetRecording();
        } else if (arpeggiator_) {
            static const int kBars[] = {1, 2, 4, 8, 16};
            // The choice index picks the length, so index 3 records 8 bars. An index outside 0 to
            // 4 records 1 bar.
            arpeggiator_->startRecording(this, index >= 0 && index <= 4 ? kBars[index] : 1);
        }
        // What the recorder answered on this thread shows at once.
        showRecorderReports();
    }

    // 3. The pane listener: a parameter control changes its parameter in the engine.
    GOPane::valueChanged(context, control);

    // 4.
    if (suspended)
        undo->resume(kUndoToken);
}

void ArpeggiatorPane::setParameter(std::int32_t tagIndex, float value)
{
    // Tags reach this method, not engine parameter indices, hence the comparison through tag().
    // Apart from the pattern length, every case also goes on to GOPane.
    if (tagIndex == tag(ArpParamBlock::kClock)) {
        clock_->selectIndex(parameterValueToIndex(value), false);
        clock_->setDirty(true);
    } else if (tagIndex == tag(ArpParamBlock::kSpan)) {
        // The handle shows the length by where it is; the value display is not touched.
        overlay_->setDirty(true);
        ++overlayRedraws_;
        refreshSteps();
        endHandle_->setValue(1.0f);
        return;
    } else if (tagIndex == tag(ArpParamBlock::kTrigger) || tagIndex == partBase_ + 1 || tagIndex == partBase_ + 2) {
        reloadPattern();
    } else if (tagIndex == tag(ArpParamBlock::kLength) || tagIndex == tag(ArpParamBlock::kSwing)) {
        refreshSteps();
    }
    GOPane::setParameter(tagIndex, value);
}

void ArpeggiatorPane::notifySubPanes(std::int32_t code)
{
    // These two codes end here and are not passed to the base class either. Any other code first
    // puts the preset menu back to its prompt.
    if (code == kEditorClosing || code == kEditorOpening)
        return;
    if (PresetMenu* menu = presetMenu())
        menu->resetToPrompt();
    GOPane::notifySubPanes(code);
}

// ---------------------------------------------------------------------------

int ArpeggiatorPane::playStepOf(float position)
{
    if (!arpeggiator_)
        return 0;
    SliceSequence pattern(1);
    // A pattern that cannot be copied gives -1, which onIdle takes as "leave the lamps as they
    // are". The copy is needed only for its ticks per quarter.
    if (!arpeggiator_->copyPatternSteps(pattern, 1))
        return -1;
    const float t = pattern.ticksPerQuarter;
    const double stepTicks = double(arpeggiator_->getClockBeats()) * int(t);
    const int n = arpeggiator_->getSpanChoice();
    // Written as a negated comparison so that a NaN step length is turned away along with zero and
    // negative ones before the division below.
    if (n < 1 || !(stepTicks > 0.0))
        return 0;
    // Converting a double outside the range of int is undefined, so the position is bounded first.
    const int ticks = int(Arpeggiator::bounded(double(position) * t, -2.0e9, 2.0e9));
    // Rounds to the nearest step, not down. With 480 ticks per quarter and a clock of 0.25 beats a
    // step has 120 ticks: position 1.3 is tick 624, or 5.2 steps, and gives 5, while position 1.4
    // is tick 672, or 5.6 steps, and gives 6.
    const int p = int(std::floor(ticks / stepTicks + 0.5));
    return std::clamp(p, 0, n - 1);
}

void ArpeggiatorPane::lightPlayStep(int p)
{
    for (ToggleButton* lamp : lamps_) {
        // Only a lamp that was lit is marked dirty, which spares redrawing the other ones at each
        // step.
        if (lamp->getValue() != 0.0f) {
            lamp->setValue(0.0f);
            lamp->setDirty(true);
        }
    }
    lastStep_ = p;
    // Maps steps 0 to 31 onto 0 to 1, hence the division by one less than the count.
    position_->setValue(float(p) / float(kSteps - 1));
    position_->setDirty(true);
    // The lamp of the note that sounds: the step's own, or the note its ties go back to.
    int s = std::clamp(p, 0, kSteps - 1);
    // With a note on step 4 and ties on 5 and 6, step 6 walks back to 4 and lights that lamp. The
    // walk stops at step 0, and a step that is off lights none.
    while (s > 0 && steps_.at(s).kind == kArpStepTie)
        --s;
    if (steps_.at(s).kind == kArpStepNote) {
        lamps_[s]->setValue(1.0f);
        lamps_[s]->setDirty(true);
    }
}

// `flash_` is a small state machine: 0 waits for a rise, a positive value counts down the ticks
// still lit, and -1 means this rise has had its flash. Only a fall to the threshold or below
// brings it back to 0, so a steadily high amount flashes once.
void ArpeggiatorPane::resetFlash()
{
    auto* synth = dynamic_cast<SynthEngine*>(engine_);
    // Both flags start at 0, so an engine that is not a SynthEngine takes the unmodulated branch
    // below.
    int isTarget = 0;
    int isModulated = 0;
    const float amount =
        synth ? synth->getModulationInfo(tag(ArpParamBlock::kReset) - partBase_, isTarget, isModulated) : 0.0f;
    if (!isTarget || !isModulated) {
        if (reset_->getHighlightColor() != kit::kWhite)
            reset_->setHighlightColor(kit::kWhite);
        return;
    }
    if (reset_->getHighlightColor() != kArpFlashColour)
        reset_->setHighlightColor(kArpFlashColour);
    const float v = std::clamp(amount, 0.0f, 1.0f);
    if (v <= kArpFlashThreshold) {
        reset_->setValue(0.0f);
        flash_ = 0;
    } else if (flash_ == 0) {
        reset_->setValue(1.0f);
        // Set to 5 on the rise, counted down to 1 by the next four ticks and put out by the fifth.
        flash_ = kArpFlashTicks;
    } else if (flash_ > 0) {
        if (flash_ == 1) {
            reset_->setValue(0.0f);
            flash_ = -1;
        } else {
            --flash_;
        }
    }
    reset_->setDirty(true);
}

float ArpeggiatorPane::parameterChanged(int index, intptr_t, float value)
{
    // Bit 1 stands for a new pattern and bit 2 for the grid switch. Several announcements between
    // two ticks merge into one, which is enough because the handler reads the current state from
    // the engine.
    announced_.fetch_or(index == kArpOffset + ArpParamBlock::kTrigger ? 1 : 2, std::memory_order_acq_rel);
    return value;
}

void ArpeggiatorPane::takeEngineAnnouncements()
{
    // Clears the bits before acting on them, so an announcement that arrives during the work below
    // is kept for the next tick.
    const int announced = announced_.exchange(0, std::memory_order_acq_rel);
    if ((announced & 2) && engine_)
        GOPane::setParameter(tag(ArpParamBlock::kSnapToGrid),
                             engine_->getParameter(kArpOffset + ArpParamBlock::kSnapToGrid));
    if (announced & 1)
        reloadPattern();
}

void ArpeggiatorPane::onIdle(float position)
{
    // Reports waiting from the recorder and the engine show whatever the switch says.
    showRecorderReports();
    takeEngineAnnouncements();
    // A page out of sight or an arpeggiator switched off skips the lamps, the indicator and the
    // flash, and the idle counter stands still too.
    if (!isAttached() || !(onOff_->getValue() > kArpOnThreshold))
        return;
    ++idleCounter_;
    // The play position is looked up on every second tick only, since each lookup copies the
    // pattern.
    if (idleCounter_ % 2 == 0) {
        const int p = playStepOf(position);
        if (p >= 0 && p != lastStep_)
            lightPlayStep(p);
    }
    // While the recorder waits for its first note the indicator moves on every tenth tick. These
    // steps bypass showRecordState and are not counted in `shownStates_`.
    if (idleCounter_ % 10 == 0 && arpeggiator_ &&
        arpeggiator_->recordingState() == Arpeggiator::kRecordWaiting)
        indicator_->advance();
    resetFlash();
}

// ---------------------------------------------------------------------------

void ArpeggiatorPane::recordingStateChanged(int state) { pendingState_.store(state, std::memory_order_release); }

void ArpeggiatorPane::recordingMessage(const char* text) { message_.write(text); }

void ArpeggiatorPane::recordingFileName(const char* name) { name_.write(name); }

void ArpeggiatorPane::recordingFilePath(const char* path) { path_.write(path); }

// Must run on the main thread, as the only reader of the three slots. The state is handled last: a
// state other than finished clears the drag path, even one set a moment earlier in the same call.
void ArpeggiatorPane::showRecorderReports()
{
    char text[RecorderTextSlot::kBytes];
    if (message_.take(text, sizeof text))
        showRecordMessage(text);
    // take() stands first in the condition so that a text is consumed even when there is no drag
    // view to give it to.
    if (name_.take(text, sizeof text) && drag_ && gCaptureDragViewKit.setName)
        gCaptureDragViewKit.setName(drag_, text);
    if (path_.take(text, sizeof text) && drag_ && gCaptureDragViewKit.setPath)
        gCaptureDragViewKit.setPath(drag_, text);
    // Only the latest state is kept between two calls, and -1 means that none is waiting.
    const int state = pendingState_.exchange(-1, std::memory_order_acq_rel);
    if (state >= 0)
        showRecordState(state);
}

void ArpeggiatorPane::showRecordState(int state)
{
    float value = -1.0f;
    if (state == Arpeggiator::kRecordIdle)
        value = 0.0f;
    else if (state == Arpeggiator::kRecordFinished)
        value = 1.0f;
    else if (state == Arpeggiator::kRecordWaiting || state == Arpeggiator::kRecordRunning)
        value = 0.5f;
    // A state the recorder is not known to send leaves the indicator, the drag path and the
    // counter alone.
    if (value < 0.0f)
        return;
    // A new capture drags its own file, written when it finishes.
    if (state != Arpeggiator::kRecordFinished && drag_ && gCaptureDragViewKit.setPath)
        gCaptureDragViewKit.setPath(drag_, "");
    indicator_->setValue(value);
    indicator_->setDirty(true);
    ++shownStates_;
}

void ArpeggiatorPane::showRecordMessage(const char* text)
{
    // Copied into a member, since the caller's text is a local buffer. A null text becomes an
    // empty one.
    std::snprintf(shownMessage_, sizeof shownMessage_, "%s", text ? text : "");
    showControlHint(indicator_, false, shownMessage_, false);
}

// Looks at the first checked entry only, so a mark on an earlier entry gives false even if "Auto
// Off" were checked as well.
bool ArpeggiatorPane::autoOffMarked() const
{
    for (std::int32_t p = 0; p < record_->getNbEntries(); ++p) {
        kit::MenuItem* item = record_->getEntry(p);
        if (item && item->isChecked())
            return item->getTitle() == "Auto Off";
    }
    return false;
}

int ArpeggiatorPane::recordIndicatorState() const
{
    // Turns the stored 0, 0.5 and 1 back into the states 0, 1 and 2.
    return int(std::lround(indicator_->storedValue() * 2.0f));
}

// ---------------------------------------------------------------------------

bool ArpeggiatorPane::savePreset(const SimpleString& path, std::int32_t kind)
{
    auto* part = dynamic_cast<VexoEngine*>(engine_);
    // A wrong kind, an engine that is not a VexoEngine and a failed save all end in the same
    // report and return false.
    if (kind == kPresetChosen && part && part->saveArpPreset(path.text()) == 1)
        return true;
    reportPresetNotWritten(path.text());
    return false;
}

void ArpeggiatorPane::presetChosen(const SimpleString& path, std::int32_t code)
{
    // A dropped file takes the groove feel's path and then leaves at the next test, because its
    // code is not kPresetChosen.
    if (code == kPresetDropped)
        onFileDropped(path.text());
    if (code != kPresetChosen)
        return;
    UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr;
    if (undo && !undo->isSuspended()) {
        // Recorded before the load changes any parameter, and suspended right after, so the many
        // changes of one preset stay a single undo step.
        undo->recordStep(kPresetUndoLabel, engine_, engine_->getPartNumber(), -1, 0, 0);
        undo->suspend(kPresetUndoToken);
    }
    if (auto* part = dynamic_cast<VexoEngine*>(engine_))
        part->loadArpPreset(path.text());
    // The window shows every parameter of the part anew.
    HiddenControl changed(kRefreshTag, 0.0f);
    changed.setAttributePointer(kRefreshAttribute, this);
    valueChanged(nullptr, &changed);
    if (undo)
        undo->resume(kPresetUndoToken);
}

// ---------------------------------------------------------------------------

int ArpeggiatorPane::readAutoOffPreference()
{
    SimpleString text;
    // A missing, empty or unreadable preference counts as 1, so the automatic switch-off is on by
    // default.
    if (!PreferenceStore::getValue(SimpleString(kAutoOffScope), SimpleString(kAutoOffName), text, nullptr) ||
        text.isEmpty())
        return 1;
    int value = 1;
    if (std::sscanf(text.text(), "%d", &value) != 1)
        return 1;
    return value;
}

void ArpeggiatorPane::writeAutoOffPreference(bool on)
{
    showAutoOffMark(on);
    char text[8];
    std::snprintf(text, sizeof text, "%d", on ? 1 : 0);
    PreferenceStore::setValue(SimpleString(kAutoOffScope), SimpleString(kAutoOffName), SimpleString(text), true);
}

void ArpeggiatorPane::showAutoOffMark(bool on)
{
    // The mark is the entry's own: the menu's selection cannot be "none".
    if (on)
        record_->selectIndex(kRecordAutoOff, false);
    // Every entry is written, not just "Auto Off", so that a mark left on another entry is
    // cleared.
    for (std::int32_t p = 0; p < record_->getNbEntries(); ++p)
        if (kit::MenuItem* item = record_->getEntry(p))
            item->setChecked(on && item->getTitle() == "Auto Off");
    record_->setDirty(true);
}

void ArpeggiatorPane::menuMouseDown(PopupMenu* menu, std::int32_t, std::int32_t phase, const kit::Point&)
{
    // Phase 0 is the menu opening, and any other phase counts as closing.
    onMenuOpening(menu, phase != 0);
}

void ArpeggiatorPane::onMenuOpening(PopupMenu* menu, bool closing)
{
    // Each opening writes the preference back as 0 or 1 and renews the mark. A stored 2 becomes 1
    // here, and a missing value is stored as 1.
    if (menu == record_ && !closing)
        writeAutoOffPreference(readAutoOffPreference() != 0);
    const int i = stepMenuIndex(menu);
    if (i >= 0 && !closing) {
        // A tie plays the note before it: only "None" and "Slide" mean anything there.
        const bool tie = stepAt(i).kind == kArpStepTie;
        // The flag is passed for both cases, so a step that is no longer a tie gets its four
        // entries back the next time its menu opens.
        for (int entry : {kArpMenuTranspose, kArpMenuChords, kArpMenuHiLow, kArpMenuDividers})
            menu->setEntryGreyed(entry, "-G", tie);
    }
}
