/*
 * Lays out the controls around one envelope's curve and keeps them in step with the part engine. A
 * user's change arrives in valueChanged, which edits the stored envelope or the curve's mode and
 * then passes the change to the base pane; a parameter change arrives in setParameter. The
 * periodic idle call polls what nobody announces: the play position, held modifier keys and a
 * pointer resting beyond the curve's edge. Changes to the curve set a shared countdown, and idle
 * spends it on repeated redraws. The constructor has to place the curve first, since later steps
 * reach through its pointer.
 */
#include "EnvelopeEditPane.h"

#include "ArtStyle.h"

#include "ControlNames.h"

#include "Bitmap.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "EnvelopeCurveView.h"
#include "Frame.h"
#include "HorizSlider.h"
#include "ImageControl.h"
#include "KnobsAndFaders.h"
#include "PathTexts.h"
#include "PopupMenu.h"
#include "PresetMenus.h"
#include "SimpleString.h"
#include "SnapAndCurves.h"
#include "StoredEnvelope.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "SynthEngine.h"

#include <algorithm>
#include <cmath>

namespace {

// The pictures of the envelope page that the product draws from its bundle.
enum : std::int32_t {
    kPageSwitch4Id = 46140,
    kPageSwitch6Id = 46141,
    kBackgroundId = 46142,
    kCurveBackgroundId = 46143,
    kToggleId = 46144,
    kTrigModeId = 46145,
    kFitId = 46146,
    kLampId = 46147,
    kModeButtonId = 46148,
    kChaosTrigId = 46149,
    kPictureId = 46150,
    kExtraSwitchId = 6382,
};

constexpr double kCurveWidth = 676;
constexpr double kCurveHeight = 176;
// Two-state controls carry a float, and a value above this one counts as pressed or on.
constexpr float kSwitchOn = 0.5f;
// The speeds whose knob positions the speed slider catches on.
constexpr float kDetentSpeeds[] = {0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f};

} // namespace

// The array is indexed with a run-time value, which before C++17 needs this definition outside the
// class; from C++17 on it is redundant but still allowed.
constexpr int EnvelopeEditPane::kModeBits[kModeButtons];

// Fills in the pictures alone: the background offset keeps its default of 0, 0 unless the caller
// changes it.
EnvelopePaneBitmaps EnvelopePaneBitmaps::product()
{
    EnvelopePaneBitmaps b;
    b.background = BitmapCache::getBitmap(kBackgroundId);
    b.curveBackground = BitmapCache::getBitmap(kCurveBackgroundId);
    b.pageSwitch4 = BitmapCache::getBitmap(kPageSwitch4Id);
    b.pageSwitch6 = BitmapCache::getBitmap(kPageSwitch6Id);
    b.toggle = BitmapCache::getBitmap(kToggleId);
    b.trigMode = BitmapCache::getBitmap(kTrigModeId);
    b.fit = BitmapCache::getBitmap(kFitId);
    b.chaosTrig = BitmapCache::getBitmap(kChaosTrigId);
    b.lamp = BitmapCache::getBitmap(kLampId);
    b.modeButton = BitmapCache::getBitmap(kModeButtonId);
    b.picture = BitmapCache::getBitmap(kPictureId);
    b.extraSwitch = BitmapCache::getBitmap(kExtraSwitchId);
    return b;
}

// Two straight lines that meet at the centre: 0.1 to 1 covers the lower half of the travel and 1
// to 10 the upper half. Speed 0.25 gives 0.15 / 1.8 = 0.083 and speed 4 gives 3 / 18 + 0.5 =
// 0.667. Nothing is clamped, so a speed below 0.1 or above 10 lands outside 0..1.
float EnvelopeEditPane::speedKnobPosition(float speed)
{
    // Speeds within 0.001 of normal land exactly on the centre, free of rounding.
    if (std::fabs(speed - 1.0f) < 0.001f)
        return 0.5f;
    if (speed > 1.0f)
        return (speed - 1.0f) / 18.0f + 0.5f;
    return (speed - 0.1f) / 1.8f;
}

// Returns the control with its own type, so that one expression creates it, adds it to the pane
// and stores the typed pointer.
template <class T>
T* EnvelopeEditPane::place(T* control)
{
    addControl(control);
    return control;
}

// Tags of the form t + offset bind a control to a parameter of this envelope's block; a control
// with tag -1 has no parameter and is recognised by its pointer in valueChanged. Creation order is
// also the order in which the controls are added to the pane.
EnvelopeEditPane::EnvelopeEditPane(double x, double y, GOControlListener* owner, std::int32_t tagBase, int envelopeId,
                                   SynthEngine* engine, bool modEnvelope, int pageIndex,
                                   const EnvelopePaneBitmaps& bitmaps, PresetMenuOwner* presets,
                                   GOControlListener* presetListener)
    : GOPane(owner, tagBase), tagBase_(tagBase), envelopeId_(envelopeId), engine_(engine), modEnvelope_(modEnvelope)
{
    if (bitmaps.background) {
        const std::int32_t bx = std::int32_t(x) + bitmaps.backgroundX;
        const std::int32_t by = std::int32_t(y) + bitmaps.backgroundY;
        setBackground(bitmaps.background, bx, by);
        // The pane keeps the corner of its owner: its controls are placed in the
        // owner's coordinates.
        const kit::Rect r(0, 0, bx + bitmaps.background->getWidth(), by + bitmaps.background->getHeight());
        setViewSize(r, false);
        setMouseableArea(r);
    }
    const std::int32_t t = tagBase + envelopeId;

    curve_ = place(new EnvelopeCurveView(x + 106, y + 115, this, t, engine, bitmaps.curveBackground, kCurveWidth,
                                         kCurveHeight));
    // The curve's tag follows the envelope shown; its parameter's name says nothing of
    // the curve.
    controlnames::setName(curve_, "Envelope Curve");
    // Attack to Release: invisible receivers, so that a stage change redraws the curve.
    for (int k = 0; k < 5; ++k) {
        // The loop relies on the five stage offsets, kAttack to kRelease, being consecutive (19 to
        // 23); setParameter tests the same range.
        receivers_[k] = place(new WhiteTextLabel(x, y, nullptr, 1, 1));
        receivers_[k]->setTag(t + kAttack + k);
        receivers_[k]->setVisible(false);
        receivers_[k]->setMouseEnabled(false);
    }
    sync_ = place(new ToggleButton(x + 707, y + 310, this, t + kSync, bitmaps.toggle));
    trigMode_ = place(new StripSwitch(x + 628, y + 334, 3, bitmaps.trigMode, this, t + kTrigMode, nullptr, 1, false));
    trigMode_->setVisible(modEnvelope);
    loop_ = place(new ToggleButton(x + 628, y + 310, this, t + kLoop, bitmaps.toggle));
    fit_ = place(new PushButton(x + 807, y + 89, this, -1, bitmaps.fit, false));
    controlnames::setName(fit_, "Fit");
    zoom_ = place(new VertSlider(x + 816, y + 126, this, -1, 0, 0, 0, nullptr, kZoomHandleId, kZoomTrackId, 0, x, y,
                                 -1, BitmapCache::getBitmap(kZoomHighlightId), nullptr, nullptr,
                                 BitmapCache::getBitmap(kZoomOverlayId)));
    controlnames::setName(zoom_, "Zoom");
    if (modEnvelope)
        for (int i = 0; i < kLamps; ++i) {
            // Truncated, so the row spans 686 units whatever the rounding.
            const int dx = int(i * 686.0 / kLamps);
            // The exact pitch is 686 / 64 = 10.72, so neighbours sit 10 or 11 units apart: lamp 1
            // at 10, lamp 2 at 21, lamp 63 at 675. Adding up a rounded pitch would let the row
            // drift.
            lamps_[i] = place(new ToggleButton(x + 105 + dx, y + 103, this, -1, bitmaps.lamp));
            lamps_[i]->setMouseEnabled(false);
        }
    editMenu_ = place(new PopupMenu(x + 31, y + 96, this, t + kAction, false, false, 0, 55));
    // The order must match kRepeat to kDoubleTime, because the index of the chosen entry goes to
    // the engine unchanged as the kind of edit.
    for (const char* entry : {"Repeat", "Unrepeat", "Half time", "Double time"})
        editMenu_->addEntry(entry);
    editMenu_->setFixedLabel("Edit");
    resizeControl(editMenu_, 55, 19);

    SimpleString folder;
    if (engine)
        engine->getDataFolder(folder);
    appendPathComponent(folder, "Settings Library");
    appendPathComponent(folder, "Presets");
    appendPathComponent(folder, "Factory");
    appendPathComponent(folder, "Envelope");
    presetMenu_ = place(new ProtectedPresetMenu(x + 516, y + 19, presets, presetListener, folder, SimpleString("env"),
                                                true, true, false, "Envelope", true, pageIndex, 25));
    controlnames::setName(presetMenu_, "Envelope Presets");
    // Framed, so that the menu reads as one before a preset names it.
    presetMenu_->setFrameColor(kit::art::kScale);
    presetMenu_->outlined = true;

    chaosTrig_ = place(new PushButton(x + 106, y + 309, this, t + kChaosTrig, bitmaps.chaosTrig, false));
    autoChaos_ = place(new ToggleButton(x + 32, y + 319, this, t + kAutoChaos, bitmaps.toggle));
    autoChaos_->setVisible(modEnvelope);
    chaosCurves_ = place(new HorizSlider(x + 182, y + 320, this, t + kChaosCurves, 0, 0, 0, nullptr, -1, kChaosTrackId,
                                         0, x, y, -1));
    // One slider's height below the first.
    chaosLevels_ = place(new HorizSlider(x + 182, y + 334, this, t + kChaosLevels, 0, 0, 0, nullptr, -1, kChaosTrackId,
                                         0, x, y, -1));
    chaosLevels_->setDefaultValue(0.5f);
    auto amountSlider = [&](double sx, std::int32_t tag) {
        return place(new HorizSlider(x + sx, y + 310, this, tag, 0, 0, 0, nullptr, kAmountHandleId, kAmountTrackId, 0,
                                     x, y, kAmountTravel, BitmapCache::getBitmap(kAmountHighlightId),
                                     BitmapCache::getBitmap(kAmountOverlayId)));
    };
    // One slider position serves two parameters: depth on a mod envelope, velocity sensitivity on
    // the others.
    depth_ = amountSlider(455, modEnvelope ? t + kDepth : t + kVelSens);
    if (!modEnvelope && bitmaps.picture) {
        picture_ = place(new ImageControl(x + 497, y + 340, bitmaps.picture, nullptr, -1));
        picture_->setMouseEnabled(false);
    }
    // Right of the chaos sliders, clear of them.
    speed_ = amountSlider(312, t + kSpeed);
    // The detents go through the same mapping as the knob, so 0.5, 1 and 2 catch at 0.222, 0.5 and
    // 0.556.
    for (float s : kDetentSpeeds)
        addSnapPoint(speed_, speedKnobPosition(s));
    static const char* const kModeNames[kModeButtons] = {"Mode 1", "Mode 2", "Mode 3", "Mode 4", "Mode 5"};
    for (int k = 0; k < kModeButtons; ++k) {
        mode_[k] = place(new ToggleButton(x + 32, y + 136 + 29 * k, this, -1, bitmaps.modeButton));
        controlnames::setName(mode_[k], kModeNames[k]);
    }

    // Comes last because it reaches through curve_, which must exist by now.
    setEnvelope(envelopeId);
}

EnvelopeEditPane::~EnvelopeEditPane() { deleteOwnedViews(); }

void EnvelopeEditPane::addExtraControl(kit::Control* control) { addControl(control); }

// The curve's tag is the block's first offset, kAction, which is 0. Both the tag and the id have
// to change together: the id selects the envelope that is read, the tag the parameter that is
// reported.
void EnvelopeEditPane::setEnvelope(int id)
{
    curve_->setTag(tagBase_ + id);
    curve_->setEnvelopeId(id);
    envelopeId_ = id;
    setDirty(true);
}

void EnvelopeEditPane::setDirty(bool dirty)
{
    GOPane::setDirty(dirty);
    // curve_ is null until the constructor has placed it, so a call arriving before that must pass
    // without it.
    if (curve_)
        curve_->setDirty(dirty);
}

void EnvelopeEditPane::redrawCurve()
{
    if (curve_)
        curve_->setDirty(true);
}

// The curve view measures in envelope time, and dividing by the last point's time gives fractions.
// A view starting at 0.5 with span 1 over an envelope of length 2 yields 0.25 and 0.75. The end
// exceeds 1 when the window reaches past the last point.
void EnvelopeEditPane::viewRange(float& start, float& end)
{
    StoredEnvelope env;
    if (engine_)
        engine_->getEnvelope(envelopeId_, env);
    // The floor keeps the divisions below finite for an envelope of zero length.
    const float last = std::max(0.0001f, env.getTime(env.count()));
    const float viewStart = curve_->getViewStart();
    start = viewStart / last;
    end = (curve_->getSpan() + viewStart) / last;
}

// Reports a change that did not come from the user's hand. It calls the base method directly, so
// it has to set the countdown that this class's own valueChanged would have set.
void EnvelopeEditPane::curveChanged(kit::DrawContext* context)
{
    countdown_ = 2;
    GOPane::valueChanged(context, curve_);
}

void EnvelopeEditPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (control == fit_) {
        // Acts on the press; the button's return to 0 falls through without touching the envelope.
        if (control->getValue() > kSwitchOn && engine_) {
            engine_->refreshEnvelope(envelopeId_);
            redrawCurve();
        }
    } else if (control == editMenu_) {
        // Read before the menu is put back on its first entry below, which would otherwise turn
        // each choice into kRepeat. The range test also drops an index of -1.
        const int kind = editMenu_->getSelectedIndex();
        if (engine_ && kind >= kRepeat && kind <= kDoubleTime) {
            engine_->editEnvelope(envelopeId_, kind);
            engine_->refreshEnvelope(envelopeId_);
        }
        // Back on the first entry, so that the same entry can be chosen again.
        editMenu_->selectIndex(0, false);
        editMenu_->setFixedLabel("Edit");
        redrawCurve();
    } else if (control == zoom_) {
        if (engine_) {
            StoredEnvelope env;
            engine_->getEnvelope(envelopeId_, env);
            // The whole envelope is read, changed in one field and written back, so the points
            // survive. A slider at 0.05 stores 0.2.
            env.zoom = std::clamp(zoom_->getValue(), kMinZoom, 1.0f);
            engine_->setEnvelope(envelopeId_, env);
        }
        redrawCurve();
    } else if (control == curve_) {
        countdown_ = 2;
    } else {
        for (int k = 0; k < kModeButtons; ++k) {
            if (control != mode_[k])
                continue;
            // Saved first, because the loop clears all five buttons, the clicked one included.
            // Putting it back leaves at most one button lit, and switching off the lit one leaves
            // mode 0.
            const float value = control->getValue();
            for (ToggleButton* button : mode_) {
                button->setValue(0.0f);
                button->setDirty(true);
            }
            control->setValue(value);
            const int bits = value > kSwitchOn ? kModeBits[k] : 0;
            curve_->setMode(bits);
            // The sticky mode is what idle starts from on its next pass; without it the choice
            // would be lost there. Setting the plain mode as well makes it act at once.
            curve_->setStickyMode(bits);
            break;
        }
    }
    GOPane::valueChanged(context, control);
}

// Stage changes redraw the curve and still reach the base pane, whereas the action parameter stops
// here. Negative indices skip the special cases and go straight to the base.
void EnvelopeEditPane::setParameter(std::int32_t index, float value)
{
    if (index >= 0) {
        const std::int32_t t = tagBase_ + envelopeId_;
        if (index >= t + kAttack && index <= t + kRelease) {
            redrawCurve();
        } else if (index == t + kAction) {
            // Only the zoom slider follows the stored zoom.
            if (engine_) {
                StoredEnvelope env;
                engine_->getEnvelope(envelopeId_, env);
                // The tolerance leaves the slider alone when it already shows the stored zoom, for
                // instance after its own change comes back.
                if (std::fabs(zoom_->getValue() - env.zoom) >= 0.001f) {
                    zoom_->setValue(env.zoom);
                    zoom_->setDirty(true);
                }
            }
            return;
        } else if (index == t + kChaosTrig) {
            redrawCurve();
            GOPane::setParameter(index, value);
            countdown_ = 2;
            return;
        }
    }
    GOPane::setParameter(index, value);
}

bool EnvelopeEditPane::isShown() const { return isShownInFrame(this); }

// While the pane is hidden nothing advances, so a pending countdown is kept and spent once the
// pane is shown again.
std::int32_t EnvelopeEditPane::idle()
{
    if (!isShown() || !engine_)
        return 0;
    // 1. The play position the engine published.
    const float p = std::clamp(engine_->envelopePlayPosition(envelopeId_), 0.0f, 1.0f);

    // 2. The lamp of the step under it, within the visible part of the envelope.
    if (modEnvelope_) {
        float s = 0, e = 0;
        viewRange(s, e);
        // With 0.25 to 0.75 visible and the position at 0.5, h is 0.5 and lamp 32 lights. A
        // position outside the window clamps to the first or last lamp.
        const float h = (p - s) / std::max(0.0001f, e - s);
        const int lamp = std::clamp(int(kLamps * h + 0.5f), 0, kLamps - 1);
        // The old lamp goes off before the new one goes on, so a lamp that stays current still
        // ends up lit.
        if (ToggleButton* old = lamps_[litLamp_]) {
            old->setValue(0.0f);
            old->setDirty(true);
        }
        litLamp_ = lamp;
        lamps_[lamp]->setValue(1.0f);
        lamps_[lamp]->setDirty(true);
    }

    // 3. Pending redraws after a change of the curve.
    if (countdown_ > 0) {
        --countdown_;
        redrawCurve();
    }

    // 4. The envelope started again: with the automatic chaos it holds new points.
    if (p < lastPosition_ && autoChaos_->getValue() > 0.01f) {
        // A position lower than the last one means a restart or a loop. The owner is told as if
        // the curve had been edited.
        redrawCurve();
        curveChanged(nullptr);
    }
    lastPosition_ = p;

    // 5. Held modifier keys act at once, over the sticky mode of the buttons.
    const std::int32_t keys = getFrame()->getCurrentModifiers();
    // One key counts at a time, Alt before Shift before Command. The bit is added to the sticky
    // mode: sticky 4 with Shift held gives 12, and releasing the key returns to 4.
    const int held = (keys & kit::kAlt) ? 2 : (keys & kit::kShift) ? 8 : (keys & kit::kCommand) ? 4 : 0;
    curve_->setMode(held | curve_->getStickyMode());

    // 6. The mode lamps, redrawn only when they change.
    const int mode = curve_->getMode();
    for (int k = 0; k < kModeButtons; ++k) {
        const float lit = (mode & kModeBits[k]) ? 1.0f : 0.0f;
        if (mode_[k]->getValue() != lit) {
            mode_[k]->setValue(lit);
            mode_[k]->setDirty(true);
        }
    }

    // 7. A point dragged beyond the right edge keeps the view scrolling.
    if (curve_->isEdgeZooming()) {
        // Replays the last move with the left button down, as if the pointer had moved again. The
        // copy is needed because onMouseMoved takes a reference it may change.
        kit::Point where = curve_->lastRawPosition();
        curve_->onMouseMoved(where, kit::kLButton);
    }
    return 0;
}
