/*
 * Puts an ADSR face on one engine envelope and keeps the two in step. The constructor resolves the
 * envelope id and a tag base once, then gives the controls tags counted from that base. A user's
 * change enters through valueChanged, which writes the shape with writeAdsr inside one undo step
 * before passing the change on. Values come back through setParameter, which ignores the number it
 * is given and rereads the envelope with showAdsr. Between these, idle keeps the shape switch in
 * line with the point count, and the source page reuses all of it with the controls moved.
 */
#include "EnvelopePresetsPane.h"

#include "ControlNames.h"

#include "Alerts.h"
#include "BitmapButtons.h"
#include "EditorBitmaps.h"
#include "ImageControl.h"
#include "KnobsAndFaders.h"
#include "PathTexts.h"
#include "PresetMenus.h"
#include "SimpleString.h"
#include "SourcePageLayout.h"
#include "StoredEnvelope.h"
#include "StyledLabels.h"
#include "SynthEngine.h"
#include "UndoManager.h"

#include <algorithm>

namespace {

// Wide enough for each slider's caption ("Release") under it.
constexpr double kEnvelopeSliderStep = 44;
constexpr double kEnvelopeSliderTravel = 62;
constexpr double kEnvelopeSourceSliderHeight = 110;
constexpr double kEnvelopeMenuWidth = 85;

VertSlider* makeEnvelopeSlider(double x, double y, GOControlListener* listener, std::int32_t tag)
{
    return new VertSlider(x, y, listener, tag, 0, 0, 0, nullptr, 8427, 8429, 0, 0, 0, kEnvelopeSliderTravel,
                          getBitmap(8431), nullptr, nullptr, getBitmap(8430));
}

} // namespace

void EnvelopePresetsPane::readAdsr(SynthEngine* engine, int e, float& attack, float& hold, float& decay,
                                   float& sustain, float& release)
{
    // Cleared before the test, because showAdsr passes uninitialised variables and relies on
    // getting zeros when there is no engine or no envelope.
    attack = hold = decay = sustain = release = 0.0f;
    if (!engine || e < 0)
        return;
    // Kept in a local first, since whether this control is a hold time is known once the points
    // have been counted.
    float second = 0.0f;
    engine->getEnvelopeControls(e, attack, second, decay, sustain, release);
    // A plain ADSR has no hold: its second and third controls are the same segment.
    StoredEnvelope shape;
    engine->getEnvelope(e, shape);
    // With 3 points a second control of 0.4 is dropped and hold reads 0; with 4 points the same
    // 0.4 is the hold.
    hold = shape.count() >= kComplexPointCount ? second : 0.0f;
}

void EnvelopePresetsPane::writeAdsr(SynthEngine* engine, int e, bool discard, float attack, float hold, float decay,
                                    float sustain, float release)
{
    if (!engine || e < 0)
        return;
    if (discard) {
        // Decay fills both the second and third places, the form a plain ADSR has, so the hold
        // passed in is ignored here.
        engine->setEnvelopeFromControls(e, 1, attack, decay, decay, sustain, release);
        return;
    }
    StoredEnvelope shape;
    engine->getEnvelope(e, shape);
    // The reverse of readAdsr. For hold 0.2 and decay 0.6, a 3-point shape gets 0.6 twice, while a
    // 5-point one gets 0.2 and then 0.6.
    const float second = shape.count() >= kComplexPointCount ? hold : decay;
    engine->setEnvelopeFromControls(e, 0, attack, second, decay, sustain, release);
}

EnvelopePresetsPane::EnvelopePresetsPane(int a, double x, double y, std::int32_t layerBase, std::int32_t partBase,
                                         GOControlListener* owner, SynthEngine* engine, int layer, bool knobFlag)
    : GOPane(owner, layerBase), a_(a), e_(-1), b_(0), layer_(layer), engine_(engine), knobFlag_(knobFlag),
      points_(new StoredEnvelope)
{
    if (engine_) {
        // Numbers from 2 up count the modulation envelopes from zero, so 2 asks for
        // modEnvelopeId(0). Without an engine the id stays -1, which the read and write helpers
        // ignore.
        if (a == 0)
            e_ = engine_->firstEnvelopeOfLayer(layer);
        else if (a == 1)
            e_ = engine_->secondEnvelopeOfLayer(layer);
        else
            e_ = engine_->modEnvelopeId(a - 2);
    }
    const bool modulation = a >= 2;
    // Layer envelopes have a fixed place after the layer base; a modulation envelope's place
    // depends on its engine id. With layerBase 1000 and a == 1 the base is 1270, and the attack
    // slider's tag is 1289.
    if (a == 0)
        b_ = layerBase + 166;
    else if (a == 1)
        b_ = layerBase + 270;
    else
        b_ = e_ >= 0 ? e_ + partBase : -1;
    // A modulation envelope the engine lacks leaves the controls untagged.
    auto tagAt = [this](std::int32_t offset) { return b_ >= 0 ? b_ + offset : -1; };

    // Carries the bare base tag, which setParameter takes as a sign to reread the whole envelope.
    holder_ = new WhiteTextLabel(x, y, this, 1, 1);
    holder_->setTag(b_);
    // It only holds the value: never drawn, never clicked.
    holder_->setMouseEnabled(false);
    holder_->setVisible(false);
    addControl(holder_);

    // This order is the order of sliders_, and showAdsr and valueChanged pick the sliders by
    // position. Change it in all three places together.
    const std::int32_t offsets[4] = {kAttackOffset, kDecayOffset, kSustainOffset, kReleaseOffset};
    for (int i = 0; i < 4; ++i) {
        sliders_[i] = makeEnvelopeSlider(x + 580 + kEnvelopeSliderStep * i, y + 396, this, tagAt(offsets[i]));
        // The three times reset to mid-travel; sustain, at index 2, is a level and keeps the
        // slider's own default.
        if (i != 2)
            sliders_[i]->setDefaultValue(0.5f);
        addControl(sliders_[i]);
    }

    // Made even when it stays hidden, because showAdsr and valueChanged use it without a null
    // test. On a layer envelope it has no tag.
    hold_ = new BitmapKnob(x + 746, y + 405, this, modulation ? tagAt(kHoldOffset) : -1, nullptr, nullptr,
                           nullptr, 0, 0);
    hold_->setVisible(knobFlag_);
    addControl(hold_);
    controlnames::setName(hold_, "Hold");
    if (!knobFlag_) {
        complex_ = new ToggleButton(x + 739, y + 413, this, tagAt(kSimpleOffset), getBitmap(kComplexSwitchId));
        // Starts on and clickable, so the first idle that finds fewer than four points turns it
        // off and disables it.
        complex_->setValue(1.0f);
        kit::Rect lower = complex_->getViewSize();
        lower.top += lower.height() / 2;
        complex_->setMouseableArea(lower);
        addControl(complex_);
    }
    amount_ = new BitmapKnob(x + 746, y + 461, this, tagAt(modulation ? kDepthOffset : kVelocityOffset),
                             nullptr, nullptr, nullptr, 0, 0);
    addControl(amount_);

    SimpleString folder;
    if (engine_)
        engine_->getDataFolder(folder);
    for (const char* part : {"Settings Library", "Presets", "Factory", "Envelope"})
        appendPathComponent(folder, part);
    presetMenu_ = new ProtectedPresetMenu(x + 639, y + 345, nullptr, this, folder, SimpleString(kPresetExtension), true,
                                          true, true, "Envelope", true, a, 40);
    resizeControl(presetMenu_, kEnvelopeMenuWidth, presetMenu_->getViewSize().height());
    presetMenu_->setMouseableArea(presetMenu_->getViewSize());
    addControl(presetMenu_);
}

EnvelopePresetsPane::~EnvelopePresetsPane()
{
    deleteOwnedViews();
    delete points_;
}

bool EnvelopePresetsPane::isAdsrControl(const kit::Control* control) const
{
    if (!control)
        return false;
    // Compared by pointer, not by tag, since several of these controls can share the tag -1. The
    // amount knob is left out: moving it must not rewrite the shape.
    return control == hold_ || control == complex_ || std::find(std::begin(sliders_), std::end(sliders_), control) !=
                                                              std::end(sliders_);
}

void EnvelopePresetsPane::showAdsr()
{
    float attack, hold, decay, sustain, release;
    readAdsr(engine_, e_, attack, hold, decay, sustain, release);
    const float values[4] = {attack, decay, sustain, release};
    for (int i = 0; i < 4; ++i) {
        sliders_[i]->setValue(values[i]);
        sliders_[i]->setDirty(true);
    }
    hold_->setValue(std::clamp(hold, 0.0f, 1.0f));
    hold_->setDirty(true);
}

void EnvelopePresetsPane::setParameter(std::int32_t tag, float value)
{
    // Untagged controls and a missing modulation envelope's base are all -1, so a negative tag
    // would otherwise match them.
    if (tag < 0)
        return;
    if (tag == b_ || std::any_of(std::begin(sliders_), std::end(sliders_),
                                 [tag](const VertSlider* s) { return s->getTag() == tag; })) {
        showAdsr();
        return;
    }
    GOPane::setParameter(tag, value);
}

void EnvelopePresetsPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr;
    // The step is recorded before anything is written, then recording is held so that the writes
    // and the owner's reaction add no steps of their own. If recording is already held, no step is
    // added.
    if (undo && !undo->isSuspended()) {
        undo->recordStep(kUndoLabel, engine_, engine_->getPartNumber(), control->getTag(), 0, 0);
        undo->suspend(kUndoToken);
    }
    bool discard = false;
    if (complex_ && control == complex_) {
        QuestionBox question(0);
        if (question.askCaution(kDiscardQuestion) != 1) {
            // Recording has to be released on this early way out too. If the click left the switch
            // off, idle turns it on again because the points are still there.
            if (undo)
                undo->resume(kUndoToken);
            return;
        }
        complex_->setValue(0.0f);
        complex_->setMouseEnabled(false);
        complex_->setDirty(true);
        discard = true;
    }
    // Only the ADSR's own controls write the shape: a preset the envelope editor has
    // just loaded keeps its times when the menu reports its choice here.
    if (isAdsrControl(control))
        writeAdsr(engine_, e_, discard, sliders_[0]->getValue(), hold_->getValue(), sliders_[1]->getValue(),
                  sliders_[2]->getValue(), sliders_[3]->getValue());
    // Passed on after the write, so whoever reads the envelope in response gets the new shape.
    GOPane::valueChanged(context, control);
    if (undo)
        undo->resume(kUndoToken);
}

std::int32_t EnvelopePresetsPane::idle()
{
    if (!getFrame() || !engine_ || e_ < 0 || !complex_)
        return 0;
    engine_->getEnvelope(e_, *points_);
    const int count = points_->count();
    // Testing against 0.5 reads the switch as on or off, so nothing is redrawn while it already
    // agrees with the count. Six points with the switch at 0 turn it on; three points with it at 1
    // turn it off.
    if (count >= kComplexPointCount && complex_->getValue() < 0.5f) {
        complex_->setValue(1.0f);
        complex_->setDirty(true);
        complex_->setMouseEnabled(true);
        return 1;
    }
    if (count < kComplexPointCount && complex_->getValue() > 0.5f) {
        complex_->setValue(0.0f);
        complex_->setDirty(true);
        complex_->setMouseEnabled(false);
    }
    return 0;
}

void EnvelopePresetsPane::notifySubPanes(std::int32_t code)
{
    presetMenu_->resetToPrompt();
    GOPane::notifySubPanes(code);
}

// ---------------------------------------------------------------------------

EnvelopeSourcePage::EnvelopeSourcePage(int a, double x, double y, std::int32_t layerBase, std::int32_t partBase,
                                       GOControlListener* owner, SynthEngine* engine, int layer, bool knobFlag)
    : EnvelopePresetsPane(a, x, y, layerBase, partBase, owner, engine, layer, knobFlag)
{
    corner_ = new WhiteTextLabel(x + 149, y + 8, this, 30, 30);
    addControl(corner_);
    for (int i = 0; i < 4; ++i) {
        // The base constructor has already placed the controls for the other layout; here the
        // sliders go into columns 33 apart, from x + 19 to x + 118.
        moveView(sliders_[i], x + 19 + 33 * i, y + 65, false);
        kit::Rect r = sliders_[i]->getViewSize();
        r.bottom = r.top + kEnvelopeSourceSliderHeight;
        sliders_[i]->setViewSize(r, true);
        sliders_[i]->setMouseableArea(r);
    }
    if (complex_) {
        moveView(complex_, x + 168, y + 76, false);
        // Worked out again from the moved view, because the clickable half set by the base
        // constructor lies at the old place.
        kit::Rect lower = complex_->getViewSize();
        lower.top += lower.height() / 2;
        complex_->setMouseableArea(lower);
    }
    sourcepage::layOutMenuAndKnobs(presetMenu_, x, y, {amount_, hold_});
    // These exact places come after the shared layout call, so they are the ones that hold for
    // both knobs.
    moveView(amount_, x + 170, y + 137, false);
    moveView(hold_, x + 170, y + 71, false);
    hold_->setVisible(knobFlag);
    if (a < 2) {
        picture_ = new ImageControl(x + 169, y + 181, getBitmap(kLayerEnvelopePictureId), nullptr, -1);
        picture_->setMouseEnabled(false);
        addView(picture_);
    }
    updateParameterIndex(true);
}
