/*
 * Builds a layer's filter page and carries its values between the controls, the owner and the
 * engine. One set of offsets serves three uses: added to base_ it gives a control's tag, added to
 * engineBase_ the engine's parameter number, and alone the index in fields_. Edits go up to the
 * owner from valueChanged, and stored values come back through setParameter; both translate the
 * filter type menus, whose entry positions differ from the stored type numbers. Two linked preset
 * menus call loadPreset and savePreset, which work on the engine directly and then tell the owner
 * what changed.
 */
#include "FilterPane.h"

#include "ArtStyle.h"
#include "BitmapButtons.h"
#include "ControlNames.h"
#include "DiagnosticsLog.h"
#include "EditorBitmaps.h"
#include "EffectPresetFiles.h"
#include "FilterTypeMenus.h"
#include "FilterParamBlock.h"
#include "HorizSlider.h"
#include "KnobCurves.h"
#include "KnobsAndFaders.h"
#include "LayerEditPane.h"
#include "LayerPresetSupport.h"
#include "MenuSelectors.h"
#include "PopupMenu.h"
#include "PresetFolders.h"
#include "RhEngine.h"
#include "SimpleString.h"
#include "StripSwitches.h"
#include "ValueConversions.h"
#include "WindowCaptions.h"

#include <algorithm>

namespace {


constexpr std::int32_t kFilterKnobFilmId = 2033;
constexpr std::int32_t kFilterOnId = 6331;
constexpr std::int32_t kFilterInvertId = 6332;
constexpr std::int32_t kFilterRoutingSwitchId = 47502;
// Every slider: handle, groove, highlighted handle, fill and track.
constexpr std::int32_t kFilterSliderIds[5] = {8416, 8423, 8417, 8424, 8425};
constexpr std::int32_t kFilterSliderStyle = 8;
const kit::Color kFilterMenuText(0x9e, 0xa0, 0xa4, 0xff);

} // namespace


FilterPane::FilterPane(std::int32_t x, std::int32_t y, std::int32_t tagBase, std::int32_t, GOControlListener* owner,
                       RhEngine* engine, std::int32_t engineBase, double selectorX, double selectorY,
                       const Bitmaps& bitmaps)
    : LayerSubPage(owner, tagBase), base_(tagBase), engine_(engine), engineBase_(engineBase)
{
    if (bitmaps.background)
        setBackground(bitmaps.background, x, y);
    // A bitmap the caller supplies wins; otherwise the page's standard one is fetched by its id.
    auto bitmapOr = [](kit::Bitmap* given, std::int32_t id) { return given ? given : getBitmap(id); };
    kit::Bitmap* knobFilm = bitmapOr(bitmaps.knob, kFilterKnobFilmId);

    auto toggle = [&](double tx, double ty, std::int32_t offset, kit::Bitmap* bitmap) {
        auto* t = new ToggleButton(x + tx, y + ty, this, base_ + offset, bitmap);
        // Each of these makers files its control under its offset, which is how knob() and
        // slider() find it later. Two controls given the same offset would leave just the last one
        // reachable.
        fields_[offset] = t;
        addControl(t);
        return t;
    };
    auto knob = [&](double kx, std::int32_t offset) {
        auto* k = new BitmapKnob(x + kx, y + 286, this, base_ + offset, nullptr, knobFilm, bitmaps.knobHighlight, 0, 0);
        fields_[offset] = k;
        addControl(k);
    };
    auto slider = [&](double sx, double sy, std::int32_t offset, double travel) {
        auto* s = new HorizSlider(x + sx, y + sy, this, base_ + offset, 0, kFilterSliderStyle, 1, nullptr,
                                  kFilterSliderIds[0], kFilterSliderIds[1], 0, x, y, travel,
                                  getBitmap(kFilterSliderIds[2]), getBitmap(kFilterSliderIds[3]), nullptr,
                                  getBitmap(kFilterSliderIds[4]));
        fields_[offset] = s;
        addControl(s);
        return s;
    };
    auto strip = [&](double sx, double sy, std::int32_t offset, std::int32_t states, kit::Bitmap* bitmap) {
        auto* s = new StripSwitch(x + sx, y + sy, states, bitmap, this, base_ + offset, nullptr, 1, true);
        fields_[offset] = s;
        addControl(s);
        return s;
    };

    // The module's own controls.
    toggle(351, 18, kOnOffset, bitmapOr(bitmaps.onToggle, kFilterOnId));
    strip(376, 67, kParallelOffset, 2, bitmapOr(bitmaps.routingSwitch, kFilterRoutingSwitchId));
    slider(333, 98, kMixOffset, 192);
    knob(290, kCutoffOffset);
    knob(357, kResonanceOffset);
    knob(491, kKeyTrackingOffset);
    // The invert switches lie below their knobs' captions, each with a caption of its own.
    controlnames::setName(toggle(494, 345, kKeyInvertOffset, bitmapOr(bitmaps.keyInvertToggle, kFilterInvertId)),
                          "Invert");
    StripSwitch* middle = strip(483, 268, kKeyMidOffset, 5, getBitmap(kKeyMidSwitchId));
    // The strip is hard to hit at its own height, so the view grows by 5 at both ends: placed at y
    // + 268, it now starts at y + 263.
    kit::Rect reach = middle->getViewSize();
    // Its reach for the mouse ends above the Key Track knob below it.
    reach.top -= 5;
    reach.bottom += 5;
    middle->setViewSize(reach, false);
    middle->setMouseableArea(reach);
    knob(558, kEnvDepthOffset);
    controlnames::setName(toggle(562, 345, kEnvInvertOffset, bitmapOr(bitmaps.envInvertToggle, kFilterInvertId)),
                          "Invert");
    knob(424, kVariantOffset);
    strip(376, 226, kDistPostOffset, 2, bitmapOr(bitmaps.postSwitch, kFilterRoutingSwitchId));
    HorizSlider* gain = slider(333, 159, kGainOffset, 192);
    // The reset value and the starting value are the same position, so a fresh slider and a reset
    // one agree.
    gain->setDefaultValue(unityGainKnob());
    gain->setValue(unityGainKnob());

    // The two filters, side by side.
    const double columns[2] = {0, 611};
    // Both filters use one layout, the second shifted right by 611: the type menu sits at x + 36
    // for the first and x + 647 for the second. The offset tables select each filter's own
    // parameters.
    for (int f = 0; f < 2; ++f) {
        const double c = columns[f];
        toggle(81 + c, 67, kFilterOnOffsets[f], getBitmap(kFilterToggleId));
        SelectorLook look;
        look.width = 201;
        look.height = 23;
        look.stepperKind = -1;
        look.upperBitmap = getBitmap(kTypeUpId);
        look.lowerBitmap = getBitmap(kTypeDownId);
        auto* menu = new MenuSelector(x + 36 + c, y + 105, this, base_ + kTypeOffsets[f], look);
        PopupMenu::applyStandardLook(menu->getMenu(), kit::kWhite, false);
        // Entries go in by position without gaps, because valueChanged turns the selected index
        // into a type with filterMenuType and setParameter goes the other way.
        for (int p = 0; p < kFilterMenuSize; ++p)
            menu->getMenu()->addEntry(filterMenuName(p));
        // Kept here as well as in fields_, since valueChanged and setParameter must recognise the
        // type menus before the general handling.
        typeMenus_[f] = menu;
        fields_[kTypeOffsets[f]] = menu;
        addControl(menu);
        slider(49 + c, 145, kCutOffsetOffsets[f], 148);
        slider(49 + c, 208, kResOffsetOffsets[f], 148);
        HorizSlider* variant = slider(49 + c, 269, kVariantOffsetOffsets[f], 148);
        variant->setDefaultValue(0.5f);
        variant->setValue(0.5f);
    }

    placeCaptions(this, CaptionSet::LayerFilter, x, y);

    // The two preset menus over the same folder, showing the same preset.
    SimpleString folder;
    factoryPresetFolder(engine_, kPresetFolder, folder);
    PresetSelectorMenu presets;
    presets.type = 2;
    presets.owner = this;
    presets.folder = folder.text();
    presets.extension = kPresetExtension;
    presets.offerSave = true;
    presets.offerCopyPaste = true;
    presets.wheelSkipsCommands = true;
    presets.kindName = "Filter";
    presets.lazy = true;
    // This number comes back as the kind argument of loadPreset and savePreset, which refuse kinds
    // other than the two menus' own.
    presets.kind = kSelectorTag;
    SelectorLook look;
    look.width = 192;
    look.fontColour = kFilterMenuText;
    // The menus' numbers go to the preset hooks only: as controls they carry no
    // parameter.
    selector_ = new PresetSelector(presets, selectorX + 8, selectorY - 1, this, -1, look);
    // The selector (shown on the Edit page) names itself: framed like the page's own
    // menu, it reads "Filter Presets" until a preset is chosen and then the preset's
    // name, so no caption beside it repeats the name.
    PopupMenu* shown = selector_->getMenu();
    // Text drawing is switched on by clearing the style bit; the other style bits stay as they
    // were.
    shown->setStyle(shown->getStyle() & ~kit::kNoTextStyle);
    shown->setFontColor(kFilterMenuText);
    shown->setFrameColor(kit::art::kScale);
    shown->outlined = true;
    selectorMenu()->resetToPrompt();
    presetMenu_ = layerpresets::makePresetMenu(x + 631, y + 19, 240, this, this, engine_, kPresetFolder,
                                               kPresetExtension, "Filter", kMenuTag, kFilterMenuText);
    // The page's own menu becomes a child here. The selector does not, because another page shows
    // it, and so the destructor has to release it separately.
    addControl(presetMenu_);
    selectorMenu()->linkWith(presetMenu_, true);
}

FilterPane::~FilterPane()
{
    // Takes care of the controls added to this pane; the selector is not among them.
    deleteOwnedViews();
    // This pane's own reference; the page that shows the selector holds another.
    if (selector_)
        selector_->forget();
}

kit::Control* FilterPane::presetSelector() { return selector_; }

PresetMenu* FilterPane::selectorMenu() const { return selector_ ? selector_->getPresetMenu() : nullptr; }

BitmapKnob* FilterPane::knob(std::int32_t offset) const
{
    // The range is tested before the array is read. The cast gives null for an empty place or
    // another kind of control, so knob(kMixOffset) is null because a slider lives there.
    return offset >= 0 && offset < kParameterCount ? dynamic_cast<BitmapKnob*>(fields_[offset]) : nullptr;
}

HorizSlider* FilterPane::slider(std::int32_t offset) const
{
    return offset >= 0 && offset < kParameterCount ? dynamic_cast<HorizSlider*>(fields_[offset]) : nullptr;
}

bool FilterPane::isPresetControl(const kit::Control* control) const
{
    // The selector's inner menu counts too, as it may be the control that reports. Callers must
    // rule out a null control first, or it would match a selector that does not exist.
    return control == selector_ || control == presetMenu_ || (selector_ && control == selector_->getMenu());
}

void FilterPane::showName(const char* name)
{
    // Both menus are updated together so that they show the same preset. A null name is treated
    // like an empty one: the selector returns to its prompt and the page's menu is given an empty
    // name.
    for (PresetMenu* menu : {selectorMenu(), static_cast<PresetMenu*>(presetMenu_)})
        if (menu) {
            // The selector has no caption beside it: without a name it shows its prompt.
            if (menu == selectorMenu() && !(name && *name))
                menu->resetToPrompt();
            else
                menu->selectByName(name ? name : "");
            menu->setDirty(true);
        }
    if (selector_)
        selector_->setDirty(true);
}

void FilterPane::setNameText(const char* name)
{
    // Text goes to the engine under engineBase_, not the control tag base. The owner hears nothing
    // from this call, so callers report the change themselves.
    if (engine_)
        engine_->setParameterText(engineBase_ + kNameOffset, name);
}

void FilterPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    // Type menus are handled first because their control value is an entry position. Passing it on
    // unchanged would store the position as if it were the filter type.
    for (int f = 0; f < 2; ++f) {
        if (control != typeMenus_[f])
            continue;
        // A menu without a selection gives a negative index, which the clamp turns into the first
        // entry.
        const int entry = std::clamp(typeMenus_[f]->getMenu()->getSelectedIndex(), 0, kFilterMenuSize - 1);
        // If entry 2 stood for type 7, the owner would be sent the parameter value for 7, not for
        // 2.
        const int type = filterMenuType(entry);
        layerpresets::tellOwner(getOwner(), context, base_ + kTypeOffsets[f], indexToParameterValue(type));
        // A new filter type means the settings no longer match the preset last chosen, so the
        // menus and the engine's stored name both change to the modified name.
        showName(kModifiedName);
        setNameText(kModifiedName);
        // The owner must accept a null control here; the type itself has already been sent by
        // tellOwner.
        if (GOControlListener* owner = getOwner())
            owner->valueChanged(context, nullptr);
        return;
    }
    // The menus' own reports carry their menu tags, no parameters: a load has already
    // reported the module.
    if (isPresetControl(control))
        return;
    if (GOControlListener* owner = getOwner())
        owner->valueChanged(context, control);
}

void FilterPane::notifySubPanes(std::int32_t code)
{
    // These three codes stop here: the menus keep the name they show, and the base class is not
    // told either.
    if (code == 3 || code == 4 || code == 5)
        return;
    for (PresetMenu* menu : {selectorMenu(), static_cast<PresetMenu*>(presetMenu_)})
        if (menu)
            menu->resetToPrompt();
    GOPane::notifySubPanes(code);
}

void FilterPane::setParameter(std::int32_t tag, float value)
{
    // A type menu shows its entry of the stored number; a number no entry has leaves
    // the menu as it was (its own value is the entry's position, not the number).
    for (int f = 0; f < 2; ++f)
        if (tag == base_ + kTypeOffsets[f]) {
            // The inverse of the lookup in valueChanged: were type 7 listed as entry 2, a stored 7
            // would select position 2. The early return keeps the base class from setting the menu
            // with the raw number.
            const int position = filterMenuEntryOfType(parameterValueToIndex(value));
            if (position >= 0) {
                typeMenus_[f]->getMenu()->selectIndex(position);
                typeMenus_[f]->setDirty(true);
            }
            return;
        }
    GOPane::setParameter(tag, value);
    if (tag == base_ + kNameOffset) {
        // The value passed in is a number and cannot carry the name, so the text is fetched from
        // the engine. No text clears the name shown.
        SimpleString* text = engine_ ? engine_->parameterText(engineBase_ + kNameOffset) : nullptr;
        showName(text ? text->text() : "");
    }
}

void FilterPane::loadPreset(const SimpleString& path, std::int32_t kind)
{
    if (!engine_ || (kind != kSelectorTag && kind != kMenuTag))
        return;
    // Made after the checks, so a refused call records no step, and before the read, so that the
    // step covers the new values, the name and the report to the owner.
    layerpresets::PresetUndoStep step(engine_, kUndoLabel, kUndoToken);
    if (!loadFilterModulePreset(engineBase_, path.text(), *engine_, 0)) {
        logMessage("FilterPane::loadPreset %s not read: no \"%s\" element", path.text(), kFilterModuleRoot);
        // Leaves before the name is stored or the owner is told, so a file that could not be read
        // does not rename the module.
        return;
    }
    // The copy buffer keeps the name it was copied with.
    if (!presetMenu_->isCopyBufferPath(path.text())) {
        SimpleString name;
        layerpresets::presetNameOfPath(path.text(), name);
        setNameText(name.text());
    }
    // Comes after the name is stored, because setParameter answers a report of the name parameter
    // by reading that text from the engine.
    layerpresets::reportBlock(getOwner(), engine_, base_, engineBase_, kParameterCount);
}

bool FilterPane::savePreset(const SimpleString& path, std::int32_t kind)
{
    if (!engine_ || (kind != kSelectorTag && kind != kMenuTag)) {
        // A refusal is shown to the user in the same way as a failed write, so a save does not end
        // silently.
        reportPresetNotWritten(path.text());
        return false;
    }
    // The name is stored before the write, which takes its data from the engine, so the module is
    // saved under its new name. A copy to the buffer keeps the current name.
    if (!presetMenu_->isCopyBufferPath(path.text())) {
        SimpleString name;
        layerpresets::presetNameOfPath(path.text(), name);
        setNameText(name.text());
        layerpresets::tellOwner(getOwner(), nullptr, base_ + kNameOffset,
                                engine_->getParameter(engineBase_ + kNameOffset));
    }
    if (writeFilterModulePreset(engineBase_, path.text(), *engine_))
        return true;
    logMessage("FilterPane::savePreset %s not written", path.text());
    reportPresetNotWritten(path.text());
    return false;
}

LayerSubPage* makeLayerFilterPage(const LayerEditSetup& setup)
{
    constexpr std::int32_t kModuleOffset = 300;
    constexpr std::int32_t kFilterEnvelopeOffset = 270;
    // The pane gets two bases for the same parameters. With layerBase 2000 and partBase 500,
    // control tags start at 2300 and engine numbers at 1800, the latter counted from the part. The
    // selector's place is worked out from the setup's corner, not the pane's: with the corner at
    // (0, 0) it ends up at (586, 209).
    return new FilterPane(setup.x + 4, setup.y + 150, setup.layerBase + kModuleOffset,
                          setup.layerBase + kFilterEnvelopeOffset, setup.owner, setup.engine,
                          setup.layerBase - setup.partBase + kModuleOffset, setup.x + 578, setup.y + 210,
                          FilterPane::Bitmaps());
}
