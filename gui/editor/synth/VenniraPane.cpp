/*
 * Builds the controls for four extra voices and translates between them and the owner's parameter
 * values. Most control changes go to the owner as they are, but the phase switch and semitone
 * menus are converted first, and setParameter makes the opposite conversion when a value comes in.
 * Presets bypass the controls: they move a parameter block between a file and the engine, and a
 * load then reports the block to the owner. Owner tags count from b_, engine parameters from
 * layerOffset_, so the same setting has two numbers.
 */
#include "VenniraPane.h"

#include "BitmapButtons.h"
#include "DiagnosticsLog.h"
#include "EditorBitmaps.h"
#include "HarmonicsParamBlock.h"
#include "HorizSlider.h"
#include "KnobCurves.h"
#include "KnobsAndFaders.h"
#include "LayerEditPane.h"
#include "LayerPresetSupport.h"
#include "PresetText.h"
#include "SemitoneMenu.h"
#include "SimpleString.h"
#include "SteppedSwitch.h"
#include "StyledLabels.h"
#include "SynthEngine.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int32_t kVenniraKnobFilmId = 2033;
constexpr std::int32_t kVenniraSwitchId = 6331;
// The sliders: handle, groove, highlighted handle, fill and track.
constexpr std::int32_t kVenniraSliderIds[5] = {8416, 8423, 8417, 8424, 8425};
constexpr double kVenniraRowStep = 58;
constexpr std::int32_t kVenniraSliderStyle = 8;
const kit::Color kVenniraMenuText(0xc0, 0xc0, 0xc0, 0xff);

kit::Bitmap* orStandard(kit::Bitmap* given, std::int32_t id)
{
    return given ? given : getBitmap(id);
}

} // namespace

VenniraPane::VenniraPane(std::int32_t x, std::int32_t y, std::int32_t b, GOControlListener* owner,
                         RhEngine* engine, void*, std::int32_t layerOffset, int layer, const VenniraBitmaps& bitmaps)
    : LayerSubPage(owner, b), b_(b), engine_(engine), layerOffset_(layerOffset), layer_(layer)
{
    if (bitmaps.background)
        setBackground(bitmaps.background, x, y);
    kit::Bitmap* knob = orStandard(bitmaps.knob, kVenniraKnobFilmId);

    multiplier_ = new ToggleButton(x + 361, y + 115, this, b + kMultiplierOffset,
                                   orStandard(bitmaps.multiplierSwitch, kVenniraSwitchId));
    addControl(multiplier_);

    // Shared by the mix and the four levels; the slider is already added to the pane when it is
    // returned, so callers only set its values.
    auto slider = [&](double sx, double sy, std::int32_t tag, double travel) {
        auto* s = new HorizSlider(sx, sy, this, tag, 0, kVenniraSliderStyle, 1, nullptr, kVenniraSliderIds[0],
                                  kVenniraSliderIds[1], 0, x, y, travel, getBitmap(kVenniraSliderIds[2]),
                                  getBitmap(kVenniraSliderIds[3]), nullptr, getBitmap(kVenniraSliderIds[4]));
        addControl(s);
        return s;
    };
    mix_ = slider(x + 64, y + 74, b + kMixOffset, 164);

    presetMenu_ = layerpresets::makePresetMenu(x + 653, y + 83, 206, this, this, engine_, kPresetFolder,
                                               kPresetExtension, "Vennira", kPresetTag, kVenniraMenuText);
    addControl(presetMenu_);

    phase_ = new SteppedSwitch(x + 810, y + 135, this, b + kPhaseOffset, getBitmap(kPhaseStripId), kPhasePositions,
                               getBitmap(kPhaseUpId), getBitmap(kPhaseDownId));
    addControl(phase_);

    // Each kind of control has its own run of tags, one per voice. For i = 2 the row lies 116
    // lower, with switch b + 104, level b + 109, pan b + 114, tune b + 119 and semitones b + 124.
    for (int i = 0; i < kVoiceCount; ++i) {
        const double r = kVenniraRowStep * i;
        voices_[i] = new ToggleButton(x + 164, y + 161 + r, this, b + kOnOffset + i,
                                      orStandard(bitmaps.voiceSwitches[i], kVenniraSwitchId));
        addControl(voices_[i]);
        levels_[i] = slider(x + 215, y + 152 + r, b + kLevelOffset + i, 230);
        levels_[i]->setDefaultValue(unityGainKnob());
        levels_[i]->setValue(unityGainKnob());
        pans_[i] = new BitmapKnob(x + 501, y + 158 + r, this, b + kPanOffset + i, nullptr, knob,
                                  bitmaps.knobHighlight, 0, 0);
        pans_[i]->setDefaultValue(0.5f);
        pans_[i]->setValue(0.5f);
        addControl(pans_[i]);
        semitones_[i] = new SemitoneMenu(x + 574, y + 163 + r, this, b + kSemitoneOffset + i, 59, -1,
                                         orStandard(bitmaps.displayUp, kPhaseUpId),
                                         orStandard(bitmaps.displayDown, kPhaseDownId));
        resizeControl(semitones_[i], 59, 20);
        // The menu adds itself instead of going through addControl, because its stepper must come
        // along; the destructor undoes this with removeFromContainer.
        semitones_[i]->addToContainer(this);
        tunes_[i] = new BitmapKnob(x + 669, y + 158 + r, this, b + kTuneOffset + i, nullptr, knob,
                                   bitmaps.knobHighlight, 0, 0);
        tunes_[i]->setDefaultValue(0.5f);
        tunes_[i]->setValue(0.5f);
        addControl(tunes_[i]);
    }

    // Off-view holder of the layer's oscillator type: a sampled layer has no phase.
    typeHolder_ = new WhiteTextLabel(-99, -99, this, 30, 30);
    // This is the bare layer tag, the one setParameter tests first to show or hide the phase
    // switch.
    typeHolder_->setTag(b);
    typeHolder_->setVisible(false);
    addControl(typeHolder_);
}

VenniraPane::~VenniraPane()
{
    // Each menu takes its stepper out with it.
    for (SemitoneMenu*& menu : semitones_) {
        menu->removeFromContainer(this);
        menu = nullptr;
    }
    // Runs last, after the semitone menus have left the container.
    deleteOwnedViews();
}

kit::Control* VenniraPane::onSwitch() { return multiplier_; }

std::int32_t VenniraPane::phasePositionOfValue(float value)
{
    // The factor 4.5 instead of 4 leaves slack below each exact step: 0.75 gives 3.375 and
    // position 1, and 0.74 gives 3.33 and still position 1. The values from phaseValueOfPosition
    // thus come back to their own position. The clamp catches values outside 0 .. 1.
    const double scaled = std::floor(4.5 * double(value));
    return std::int32_t(std::clamp(4.0 - scaled, 0.0, double(kPhasePositions - 1)));
}

float VenniraPane::phaseValueOfPosition(std::int32_t position)
{
    return 1.0f - float(position) / 4.0f;
}

int VenniraPane::semitoneVoiceOf(const kit::Control* control) const
{
    for (int i = 0; i < kVoiceCount; ++i)
        if (control == semitones_[i])
            return i;
    return -1;
}

void VenniraPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    if (control == phase_) {
        // The owner gets the value worked out from the position, so position 1 sends 0.75.
        layerpresets::tellOwner(getOwner(), nullptr, phase_->getTag(), phaseValueOfPosition(phase_->getPosition()));
        return;
    }
    const int voice = semitoneVoiceOf(control);
    if (voice >= 0) {
        // The list runs from the highest step down: entry 0 is step 48 (+24 semitones), entry 17
        // is step 31 (+7) and entry 48 is step 0 (-24).
        const std::int32_t entry = semitones_[voice]->getSelectedIndex();
        layerpresets::tellOwner(getOwner(), nullptr, semitones_[voice]->getTag(),
                                indexToParameterValue(kSemitoneSteps - entry));
        return;
    }
    // The preset menu's own report carries its menu tag, no parameter: a load has
    // already reported the block.
    if (control == presetMenu_)
        return;
    if (GOControlListener* owner = getOwner())
        owner->valueChanged(context, control);
}

void VenniraPane::notifySubPanes(std::int32_t code)
{
    presetMenu_->resetToPrompt();
    GOPane::notifySubPanes(code);
}

void VenniraPane::setParameter(std::int32_t tag, float value)
{
    if (tag == b_) {
        // Only visibility changes here; the switch keeps its position for when another type is
        // chosen.
        phase_->setVisible(parameterValueToIndex(value) != kSampledStep);
        return;
    }
    if (tag == phase_->getTag()) {
        phase_->setPosition(phasePositionOfValue(value));
        phase_->setDirty(true);
        return;
    }
    for (SemitoneMenu* menu : semitones_)
        if (tag == menu->getTag()) {
            // The reverse of valueChanged: step 31 selects entry 17. A step above 48 would give a
            // negative entry and is held at 0.
            menu->selectIndex(std::clamp<std::int32_t>(kSemitoneSteps - parameterValueToIndex(value), 0, kSemitoneSteps));
            menu->setDirty(true);
            return;
        }
    GOPane::setParameter(tag, value);
}

bool VenniraPane::savePresetFile(const char* path)
{
    if (!engine_ || !path)
        return false;
    // An engine number, not a tag: a layer offset of 7 gives 109, and 429 gives 531.
    const std::int32_t first = layerOffset_ + kFirstOffset;
    SimpleString text;
    // The third argument of exchangeXml sets the direction: 1 here fills the element from the
    // engine, 0 in loadPresetFile does the opposite.
    writePresetText(text, kPresetRoot,
                    [&](XmlElement& root) { HarmonicsParamBlock::exchangeXml(root, first, 1, engine_); });
    return savePresetText(path, text) != 0;
}

void VenniraPane::loadPresetFile(const char* path)
{
    const std::int32_t first = layerOffset_ + kFirstOffset;
    layerpresets::loadPresetInOneStep(
        engine_, path, kPresetRoot, kUndoLabel, kUndoToken,
        [&](XmlElement& root) { HarmonicsParamBlock::exchangeXml(root, first, 0, engine_); },
        [&] {
            // This step follows the exchange, so the report carries the loaded values. It reads
            // from engine number first and sends under tags from b_ + 102; the name is kept as the
            // text of the block's first parameter.
            SimpleString name;
            layerpresets::presetNameOfPath(path, name);
            engine_->setParameterText(first, name.text());
            requestParameterRefresh();
            layerpresets::reportBlock(getOwner(), engine_, b_ + kFirstOffset, first, kParameterCount);
        });
}

bool VenniraPane::savePreset(const SimpleString& path, std::int32_t)
{
    // The kind is ignored, as there is one sort of preset here. A failed write is both logged and
    // reported before false goes back.
    if (savePresetFile(path.text()))
        return true;
    logMessage("VenniraPane::savePreset %s not written", path.text());
    reportPresetNotWritten(path.text());
    return false;
}

void VenniraPane::loadPreset(const SimpleString& path, std::int32_t)
{
    loadPresetFile(path.text());
}

LayerSubPage* makeHarmonyPage(const LayerEditSetup& setup)
{
    // Left empty, so the pane has no background or knob highlight and takes the standard pictures
    // for the rest.
    VenniraBitmaps bitmaps;
    return new VenniraPane(setup.x + 4, setup.y + 150, setup.layerBase, setup.owner, setup.engine, nullptr,
                           setup.layerBase - setup.partBase, setup.layer, bitmaps);
}
