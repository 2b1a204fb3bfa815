/*
 * Builds the granular page of one layer and carries values between its controls, the engine and
 * the waveform display. A control's change goes through valueChanged to the owner; a value coming
 * back arrives in setParameter, which sets the pitch menu itself, copies the knob values to the
 * display and marks the outline stale when the type tag arrives. The display reads the pane's
 * getters, and outlineFetched clears the stale mark. Preset files are written and read by the
 * SynthEngine, so neither can succeed without one.
 */
#include "GranularPane.h"

#include "BitmapButtons.h"
#include "DiagnosticsLog.h"
#include "EditorBitmaps.h"
#include "GranularDisplay.h"
#include "HorizSlider.h"
#include "KnobsAndFaders.h"
#include "PathTexts.h"
#include "PopupMenu.h"
#include "RhEngine.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "StripSwitches.h"
#include "SynthEngine.h"
#include "UndoManager.h"
#include "ValueConversions.h"

namespace {

constexpr std::int32_t kGranularKnobId = 5022, kGranularKnobHighlightId = 8316;
constexpr std::int32_t kGranularHandleId = 8416, kGranularGrooveId = 8423, kGranularHighlightId = 8417,
                       kGranularFillId = 8424, kGranularTrackId = 8425;
constexpr std::int32_t kGranularBackgroundId = 47403, kGranularTwoStateId = 47404, kGranularSwitchId = 47405,
                       kGranularV1Id = 47406;
const kit::Color kGranularMenuColour(0x5e, 0xb6, 0xff, 0xff);
const kit::Color kGranularPresetColour(0xc0, 0xc0, 0xc0, 0xff);

// One knob: its x from the pane's left edge, its tag relative to the layer's base, and the value
// used both as default and as starting position. The values match the initial values_ of
// GranularDisplay. This pane's constructor does not hand them over, so the two tables must change
// together.
struct GranularKnobPlace {
    double x;
    std::int32_t offset;
    float value;
};
// Knobs 1 to 8 from left to right.
const GranularKnobPlace kGranularKnobs[GranularPane::kKnobCount] = {
    {45, GranularPane::kDepthOffset, 0.75f},     {125, GranularPane::kIntensityOffset, 0.0f},
    {205, GranularPane::kSmoothingOffset, 0.5f}, {285, GranularPane::kSpreadOffset, 1.0f},
    {365, GranularPane::kDetuneOffset, 0.0f},    {445, GranularPane::kGrainsOffset, 0.15f},
    {525, GranularPane::kIntervalOffset, 1.0f},  {605, GranularPane::kGlidingOffset, 1.0f},
};

PopupMenu* makeGranularMenu(double x, double y, kit::ControlListener* listener, std::int32_t tag, double width,
                            std::initializer_list<const char*> entries)
{
    auto* menu = new PopupMenu(x, y, listener, tag, false, false, 0, width);
    PopupMenu::applyStandardLook(menu, kGranularMenuColour, false);
    resizeControl(menu, width, 19);
    for (const char* entry : entries)
        menu->addEntry(entry);
    // The first entry can be selected only once the entries exist. The default is then read back
    // from the menu, so it is whatever value the menu gives its first entry.
    menu->selectIndex(0);
    menu->setDefaultValue(menu->getValue());
    return menu;
}

} // namespace

// Any `layer` other than 1 counts as layer 0. synth_ is null when the engine is null or is not a
// SynthEngine, so its users test it separately from engine_.
GranularPane::GranularPane(std::int32_t x, std::int32_t y, std::int32_t layerBase, GOControlListener* owner,
                           RhEngine* engine, std::int32_t layerOffset, kit::Bitmap* background,
                           kit::Bitmap* twoStateBitmap, kit::Bitmap* granularBitmap, kit::Bitmap* v1Bitmap, int layer)
    : LayerSubPage(owner), base_(layerBase), engine_(engine), synth_(dynamic_cast<SynthEngine*>(engine)),
      layerOffset_(layerOffset), layer_(layer == 1 ? 1 : 0)
{
    paneId_ = layerBase;
    const std::int32_t b = layerBase;
    if (background)
        setBackground(background, x, y);

    granular_ = new ToggleButton(x + 361, y + 85, this, b + kMultiplierOffset, granularBitmap);
    addControl(granular_);
    v1_ = new ToggleButton(x + 24, y + 48, this, b + kV1Offset, v1Bitmap);
    addControl(v1_);

    // The factory granular settings and the user's beside them.
    SimpleString folder;
    if (engine_)
        engine_->getDataFolder(folder);
    for (const char* part : {"Settings Library", "Presets", "Factory", kPresetFolder})
        appendPathComponent(folder, part);
    presetMenu_ = new ProtectedPresetMenu(x + 653, y + 83, this, this, folder, SimpleString(kPresetExtension), true,
                                          true, true, "Granular", true, 0, 206);
    presetMenu_->setViewSize(kit::Rect::ofSize(x + 653, y + 83, 206, 19), true);
    presetMenu_->setMouseableArea(presetMenu_->getViewSize());
    presetMenu_->setStyle(presetMenu_->getStyle() & ~kit::kNoTextStyle);
    presetMenu_->setFontColor(kGranularPresetColour);
    addControl(presetMenu_);

    // Knob k = 1, for example, lands at x + 125 with tag base + 151, the intensity: the order on
    // screen is not the order of the tags.
    for (int k = 0; k < kKnobCount; ++k) {
        const GranularKnobPlace& place = kGranularKnobs[k];
        knobs_[k] = new BitmapKnob(x + place.x, y + 343, this, b + place.offset, nullptr, getBitmap(kGranularKnobId),
                                   getBitmap(kGranularKnobHighlightId), 0, 0);
        knobs_[k]->setDefaultValue(place.value);
        knobs_[k]->setValue(place.value);
        addControl(knobs_[k]);
    }

    display_ = new GranularDisplay(kit::Rect::ofSize(x + 26, y + 115, 832, 166), this, b);
    display_->setMouseEnabled(false);
    addControl(display_);

    expand_ = new HorizSlider(x + 18, y + 285, this, b + kExpandOffset, 0, 0, 0, nullptr, kGranularHandleId,
                              kGranularGrooveId, 0, 0, 0, 821, getBitmap(kGranularHighlightId),
                              getBitmap(kGranularFillId), nullptr, getBitmap(kGranularTrackId));
    addControl(expand_);
    twoState_ = new StripSwitch(x + 24, y + 83, 2, twoStateBitmap, this, b + kTwoStateOffset, nullptr, 1, false);
    addControl(twoState_);
    direction_ = makeGranularMenu(x + 664, y + 347, this, b + kPitchDirectionOffset, 96,
                                  {"Up", "Down", "Up or Down", "Up and Down"});
    addControl(direction_);
    pitch_ = makeGranularMenu(x + 773, y + 347, this, b + kPitchOffset, 76, {"Normal", "Wild"});
    addControl(pitch_);
}

// The views are deleted while the pane's own members still exist, which matters because the
// display was given a pointer back to this pane.
GranularPane::~GranularPane() { deleteOwnedViews(); }

kit::Control* GranularPane::onSwitch() { return granular_; }

// Ends the stale state that begins at construction or with a value for the type tag; until this is
// called, outlineStale() stays true.
void GranularPane::outlineFetched(std::int32_t type)
{
    oscillatorType_ = type;
    stale_ = 0;
}

bool GranularPane::reverseOn() const
{
    // Layer 0 reads parameter 2060 and layer 1 reads 2094 (2060 + 34); the layer's base is not
    // added.
    return engine_ && engine_->getParameter(kReverseOffset + 34 * layer_) > kSwitchOn;
}

bool GranularPane::granularOn() const { return granular_->getValue() > kSwitchOn; }

bool GranularPane::v1On() const { return v1_->getValue() > kSwitchOn; }

void GranularPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control || !owner_)
        return;
    if (control == pitch_) {
        // Only "Normal" or "Wild" reach the engine, not the menu's own step.
        HiddenControl change(control->getTag(), pitch_->getSelectedIndex() == 0 ? 0.0f : 1.0f);
        // The temporary control carries the menu's tag and exists only during this call, so the
        // owner must not keep the pointer.
        owner_->valueChanged(nullptr, &change);
        return;
    }
    owner_->valueChanged(context, control);
}

void GranularPane::notifySubPanes(std::int32_t code)
{
    presetMenu_->resetToPrompt();
    GOPane::notifySubPanes(code);
}

void GranularPane::setParameter(std::int32_t tag, float value)
{
    // Any value other than 0 selects "Wild". The early return keeps the raw value from
    // GOPane::setParameter, which handles the other tags.
    if (tag == base_ + kPitchOffset) {
        pitch_->selectIndex(value != 0.0f ? 1 : 0);
        pitch_->setDirty(true);
        return;
    }
    const int slot = display_->slotOfTag(tag);
    // The display keeps its own copy of these values. There is no return here, because the tag
    // must still reach GOPane::setParameter below.
    if (slot >= 0) {
        display_->setSlotValue(slot, value);
        display_->setDirty(true);
    }
    if (tag == base_ + kTypeOffset) {
        stale_ = 1;
        display_->setDirty(true);
    }
    GOPane::setParameter(tag, value);
}

std::int32_t GranularPane::idle()
{
    // Grain positions come from the engine at draw time and no parameter change announces them, so
    // only a repeated redraw keeps the picture current.
    if (getFrame())
        display_->setDirty(true);
    return 0;
}

bool GranularPane::savePreset(const SimpleString& path, std::int32_t)
{
    // Without a SynthEngine the test stops before the call, and the save counts as failed: it is
    // logged, reported and returned as false.
    if (synth_ && synth_->saveGranularityFile(layer_, path.text()))
        return true;
    logMessage("Granular preset %s not written", path.text());
    reportPresetNotWritten(path.text());
    return false;
}

void GranularPane::loadPreset(const SimpleString& path, std::int32_t)
{
    if (!engine_)
        return;
    UndoManager* undo = engine_->getUndoManager();
    // When undo is already suspended, no step is recorded and the resume at the end is skipped
    // too, so the outer suspension stays in force.
    const bool recording = undo && !undo->isSuspended();
    if (recording) {
        // The step is recorded before the load, which overwrites the settings the step has to
        // bring back. The suspension then lasts until the refresh has been requested, so the whole
        // load stays one step.
        undo->recordStep(kUndoLabel, engine_, engine_->getPartNumber(), -1, 0, 0);
        undo->suspend(kUndoToken);
    }
    if (!synth_ || !synth_->loadGranularityFile(layer_, path.text()))
        logMessage("Granular preset %s not read: no \"Granularity\" document", path.text());
    requestParameterRefresh();
    if (recording)
        undo->resume(kUndoToken);
}

LayerSubPage* makeGranularPane(std::int32_t x, std::int32_t y, std::int32_t layerBase, std::int32_t partBase,
                               GOControlListener* owner, RhEngine* engine, int layer)
{
    // The layer offset is the distance between the two bases: a part base of 1000 and a layer base
    // of 1429 give 429, layer B.
    return new GranularPane(x + 4, y + 150, layerBase, owner, engine, layerBase - partBase,
                            getBitmap(kGranularBackgroundId), getBitmap(kGranularTwoStateId),
                            getBitmap(kGranularSwitchId), getBitmap(kGranularV1Id), layer);
}
