/*
 * Builds the controls for one wave shaper block and carries values between them, the pane's owner
 * and the part engine. An edit arrives in valueChanged and goes on to the owner, while a value
 * from outside arrives in setParameter. The type switch is translated between switch position and
 * stored step on both ways. The block has two numberings that share the same offsets: base_ for
 * tags and blockOffset_ for the engine. Presets move as XML straight between file and engine, so
 * the owner has to be told afterwards.
 */
#include "WaveShaperPane.h"

#include "BitmapButtons.h"
#include "DiagnosticsLog.h"
#include "EditorBitmaps.h"
#include "HorizSlider.h"
#include "ImageControl.h"
#include "LayerEditPane.h"
#include "LayerPresetSupport.h"
#include "PresetText.h"
#include "SimpleString.h"
#include "StripSwitches.h"
#include "SynthEngine.h"
#include "ValueConversions.h"
#include "WaveshaperParamBlock.h"

namespace {

constexpr std::int32_t kShaperOnId = 6331;
constexpr std::int32_t kShaperTypeSwitchId = 47500;
constexpr std::int32_t kShaperPositionSwitchId = 47501;
// Every slider: handle, groove, highlighted handle, fill and track.
constexpr std::int32_t kShaperSliderIds[5] = {8416, 8423, 8417, 8424, 8425};
constexpr std::int32_t kShaperSliderStyle = 8;
// Indexed by switch position, so position 1 stores step 0. The last entry, 3, is also what
// typeStepOfPosition gives for a position out of range.
constexpr std::int32_t kShaperTypeSteps[WaveShaperPane::kTypePositions] = {12, 0, 6, 5, 3};
const kit::Color kShaperMenuText(0xc0, 0xc0, 0xc0, 0xff);

// Takes alpha from the top byte, while kit::Color wants it last: 0xffc7bc46 becomes (199, 188, 70,
// 255).
kit::Color shaperColour(std::uint32_t argb)
{
    return kit::Color((argb >> 16) & 255, (argb >> 8) & 255, argb & 255, (argb >> 24) & 255);
}

} // namespace

// The controls get this pane as their listener, not the owner, so that valueChanged can translate
// or stop a report first.
WaveShaperPane::WaveShaperPane(std::int32_t x, std::int32_t y, std::int32_t tagBase, std::int32_t partBase,
                               GOControlListener* owner, RhEngine* engine, std::int32_t blockOffset, std::int32_t,
                               const Bitmaps& bitmaps)
    : LayerSubPage(owner, tagBase), base_(tagBase), engine_(engine), blockOffset_(blockOffset)
{
    if (bitmaps.background)
        setBackground(bitmaps.background, x, y);

    // A picture handed in wins over the one loaded by id. makeWaveShaperPage hands in none, so its
    // pages use the loaded pictures and set no background here.
    on_ = new ToggleButton(x + 345, y + 115, this, base_ + kOnOffset,
                           bitmaps.onSwitch ? bitmaps.onSwitch : getBitmap(kShaperOnId));
    addControl(on_);
    // The divider's tag counts from partBase because it is a part parameter, not one of the
    // block's.
    divider_ = new DividerLine(x + 385, y + 104, 115, 1, shaperColour(0xffc7bc46u), shaperColour(0x00ffffffu),
                               partBase + kDividerOffset);
    addControl(divider_);

    presetMenu_ = layerpresets::makePresetMenu(x + 653, y + 83, 206, this, this, engine_, kPresetFolder,
                                               kPresetExtension, "Wave Shaper", kPresetTag, kShaperMenuText);
    addControl(presetMenu_);

    // Files each slider under its parameter offset, which must stay below kParameterCount. Offsets
    // that get no slider keep their null entry.
    auto slider = [&](double sx, double sy, std::int32_t offset, double travel) {
        auto* s = new HorizSlider(sx, sy, this, base_ + offset, 0, kShaperSliderStyle, 1, nullptr, kShaperSliderIds[0],
                                  kShaperSliderIds[1], 0, x, y, travel, getBitmap(kShaperSliderIds[2]),
                                  getBitmap(kShaperSliderIds[3]), nullptr, getBitmap(kShaperSliderIds[4]));
        sliders_[offset] = s;
        addControl(s);
    };
    slider(x + 48, y + 165, kBitCrushOffset, 158);
    slider(x + 48, y + 246, kCrushForceOffset, 158);
    slider(x + 48, y + 346, kMixOffset, 158);
    slider(x + 323, y + 165, kDepthOffset, 212);
    type_ = new StripSwitch(x + 343, y + 251, kTypePositions,
                            bitmaps.typeSwitch ? bitmaps.typeSwitch : getBitmap(kShaperTypeSwitchId), this,
                            base_ + kTypeOffset, nullptr, 1, true);
    addControl(type_);
    position_ = new StripSwitch(x + 332, y + 350, 3,
                                bitmaps.positionSwitch ? bitmaps.positionSwitch : getBitmap(kShaperPositionSwitchId),
                                this, base_ + kPositionOffset, nullptr, 1, true);
    addControl(position_);
    slider(x + 650, y + 165, kRateOffset, 158);
    slider(x + 650, y + 246, kRateAnimationOffset, 158);
    slider(x + 650, y + 346, kGainOffset, 158);
}

WaveShaperPane::~WaveShaperPane()
{
    deleteOwnedViews();
}

HorizSlider* WaveShaperPane::slider(std::int32_t offset) const
{
    // Null also comes back for a valid offset that has no slider, such as kOnOffset or
    // kToneOffset.
    return offset >= 0 && offset < kParameterCount ? sliders_[offset] : nullptr;
}

std::int32_t WaveShaperPane::typeStepOfPosition(std::int32_t position)
{
    return position >= 0 && position < kTypePositions ? kShaperTypeSteps[position] : 3;
}

std::int32_t WaveShaperPane::positionOfTypeStep(std::int32_t step)
{
    // The loop leaves out the last position because it is the fallback: step 6 gives 2, while step
    // 3 and an unlisted step such as 9 both give 4.
    for (std::int32_t p = 0; p < kTypePositions - 1; ++p)
        if (kShaperTypeSteps[p] == step)
            return p;
    return kTypePositions - 1;
}

void WaveShaperPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    // The switch knows only its position, so position 2 is sent as step 6. Returning here keeps
    // the untranslated report from reaching the owner as well.
    if (control == type_) {
        layerpresets::tellOwner(getOwner(), context, base_ + kTypeOffset,
                                indexToParameterValue(typeStepOfPosition(type_->getIndex())));
        return;
    }
    // The preset menu's own report carries its menu tag, no parameter.
    if (control == presetMenu_)
        return;
    // The remaining controls already carry base_ plus their offset as tag, so their reports pass
    // on unchanged.
    if (GOControlListener* owner = getOwner())
        owner->valueChanged(context, control);
}

void WaveShaperPane::notifySubPanes(std::int32_t code)
{
    presetMenu_->resetToPrompt();
    GOPane::notifySubPanes(code);
}

void WaveShaperPane::showName()
{
    // The text is looked up by the engine's numbering, not by tag. Without an engine or a text, an
    // empty name is selected.
    SimpleString* text = engine_ ? engine_->parameterText(blockOffset_ + kNameOffset) : nullptr;
    presetMenu_->selectByName(text ? text->text() : "");
    presetMenu_->setDirty(true);
}

void WaveShaperPane::setParameter(std::int32_t tag, float value)
{
    // The value holds a step, so step 5 must become position 3. The early return keeps the base
    // class from handling the same value untranslated.
    if (tag == base_ + kTypeOffset) {
        type_->setIndex(positionOfTypeStep(parameterValueToIndex(value)));
        type_->setDirty(true);
        return;
    }
    // The float says nothing about the name, which showName reads from the engine. The tag still
    // goes on to the base class.
    if (tag == base_ + kNameOffset)
        showName();
    GOPane::setParameter(tag, value);
}

bool WaveShaperPane::savePresetFile(const char* path)
{
    if (!engine_ || !path)
        return false;
    // A new file names the setting; saving over a listed preset keeps the name.
    if (!presetMenu_->selectByPath(SimpleString(path))) {
        // The name goes into the engine before the block is written below, so the export runs on
        // the renamed setting.
        SimpleString name;
        layerpresets::presetNameOfPath(path, name);
        engine_->setParameterText(blockOffset_ + kNameOffset, name.text());
        layerpresets::tellOwner(getOwner(), nullptr, base_ + kNameOffset, 0.0f);
    }
    const std::int32_t first = blockOffset_;
    SimpleString text;
    writePresetText(text, kPresetRoot, [&](XmlElement& root) { exchangeWaveshaperXml(root, first, true, *engine_); });
    return savePresetText(path, text) != 0;
}

void WaveShaperPane::loadPresetFile(const char* path)
{
    const std::int32_t first = blockOffset_;
    // The first callback moves the file's values into the engine; the second asks for a refresh
    // and reports the block's kParameterCount parameters to the owner.
    layerpresets::loadPresetInOneStep(
        engine_, path, kPresetRoot, kUndoLabel, kUndoToken,
        [&](XmlElement& root) { exchangeWaveshaperXml(root, first, false, *engine_); },
        [&] {
            requestParameterRefresh();
            layerpresets::reportBlock(getOwner(), engine_, base_, first, kParameterCount);
        });
}

bool WaveShaperPane::savePreset(const SimpleString& path, std::int32_t)
{
    if (savePresetFile(path.text()))
        return true;
    logMessage("WaveShaperPane::savePreset %s not written", path.text());
    reportPresetNotWritten(path.text());
    return false;
}

void WaveShaperPane::loadPreset(const SimpleString& path, std::int32_t)
{
    loadPresetFile(path.text());
}

LayerSubPage* makeWaveShaperPage(const LayerEditSetup& setup)
{
    // The engine offset is the tag base less partBase. With an offset of 409, layers starting 7
    // and 429 past the part give blocks 416 and 838.
    const std::int32_t offset = LayerEditPane::kWaveShaperOffset;
    return new WaveShaperPane(setup.x + 4, setup.y + 150, setup.layerBase + offset, setup.partBase, setup.owner,
                              setup.engine, setup.layerBase - setup.partBase + offset, 0, WaveShaperPane::Bitmaps());
}
