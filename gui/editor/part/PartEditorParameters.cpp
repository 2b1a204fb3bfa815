// What the part editor shows when the engine reports a parameter: the values go to
// the controls tagged with them, and a few parameters change more than a control:
// a new patch, the layer mode, the glide switches, the tuning, the effect slots and
// the layers' sound sources (their names, sublayer labels and pictures).
#include "PartEditor.h"

#include "LayerSidePanes.h"
#include "ModRoutingPane.h"

#include "BitmapButtons.h"
#include "EditorBitmaps.h"
#include "HitBundle.h"
#include "Index.h"
#include "InstrumentMultisample.h"
#include "LabelledComposites.h"
#include "LayerHitStack.h"
#include "HitVelocity.h"
#include "MultisampleZone.h"
#include "PartEditorPaneFaces.h"
#include "RhLayeredSynth.h"
#include "SampleFile.h"
#include "SampleWaveform.h"
#include "SimpleString.h"
#include "StringList.h"
#include "StripSwitches.h"
#include "SynthEngine.h"
#include "ThinRule.h"
#include "UndoManager.h"
#include "ValueConversions.h"

#include <cstring>

namespace {

constexpr std::int32_t kPatchChangeOffset = 2;
constexpr std::int32_t kCustomNoticeOffset = 4;
constexpr std::int32_t kPatchNameOffset = 5;
constexpr std::int32_t kOscillatorType[2] = {7, 429};
constexpr std::int32_t kGlideOffset[2] = {17, 439};
constexpr std::int32_t kThinningSwitch[2] = {2058, 2092};
constexpr std::int32_t kSourceNotice[2] = {2065, 2099};
constexpr std::int32_t kLayerModeOffset = 2477;
constexpr std::int32_t kTuningScaleOffset = 2520;
constexpr std::int32_t kTuningModeOffset = 2526;
constexpr int kSampleStep = 10000;
constexpr int kPatchStateCode = 5;
constexpr int kPatchUndoToken = 34351;
// The four racks the effects button follows: layer A, layer B, part, part aux.
constexpr std::int32_t kRackFirst[4] = {205, 627, 2335, 2404};
constexpr std::int32_t kRackSlotSize = 17;
constexpr int kTestedSlots = 4;
// Bitmaps of the layer mode: alternative (a mode above 0) and normal.
constexpr std::int32_t kAltTabStripId = 6331;
constexpr std::int32_t kAltToggleId = 6329;
constexpr std::int32_t kAltCycleId = 6419;
constexpr std::int32_t kToggleId = 6344;
constexpr std::int32_t kCycleId = 6420;
constexpr const char* kEmptySource = "(empty)";
constexpr const char* kFlacSuffix = " [c]";

// The first sample file of the source's zone 0 is FLAC-coded.
bool firstSampleIsFlac(SoundSourceObject* source)
{
    auto* multisample = dynamic_cast<InstrumentMultisample*>(source);
    MultisampleZone* zone = multisample && multisample->getZoneCount() > 0 ? multisample->getZone(0) : nullptr;
    HitBundle* bundle = zone ? zone->getHitBundle() : nullptr;
    LayerHitStack* stack = bundle && bundle->getLayerHitStackCount() > 0 ? bundle->getLayerHitStack(0) : nullptr;
    HitVelocity* velocity = stack && stack->getHitVelocityCount() > 0 ? stack->getHitVelocity(0) : nullptr;
    SampleWaveform* wave = velocity && velocity->getWaveformCount() > 0 ? velocity->getWaveform(0) : nullptr;
    if (!wave)
        return false;
    SimpleString path;
    if (!wave->resolveAudioFilePath(path))
        return false;
    return sampleFileType(path.text()) == kSampleFileKindFlac;
}

// The names of the stacks of zone 0's bundle, in order.
std::vector<std::string> sublayerNamesOf(SoundSourceObject* source)
{
    std::vector<std::string> names;
    auto* multisample = dynamic_cast<InstrumentMultisample*>(source);
    MultisampleZone* zone = multisample && multisample->getZoneCount() > 0 ? multisample->getZone(0) : nullptr;
    HitBundle* bundle = zone ? zone->getHitBundle() : nullptr;
    for (int i = 0; bundle && i < bundle->getLayerHitStackCount(); ++i)
        if (LayerHitStack* stack = bundle->getLayerHitStack(i))
            names.emplace_back(stack->name.text());
    return names;
}

bool isEffectSlotParameter(std::int32_t relative)
{
    for (std::int32_t first : kRackFirst)
        for (int k = 0; k < kTestedSlots; ++k) {
            const std::int32_t type = first + kRackSlotSize * k;
            if (relative == type || relative == type + 1)
                return true;
        }
    return false;
}

} // namespace

// The window's browser values (the list display among them) are master parameters: the
// part's browser hears them from the window, not through the part's own indexes.
void PartEditor::showBrowserParameter(std::int32_t index, float value)
{
    if (patchBrowser_)
        patchBrowser_->setParameter(index, value);
}

void PartEditor::setParameter(std::int32_t index, float value)
{
    const std::int32_t relative = index - P_;
    // 1. The effects button shows what the refresh computes from the racks.
    if (bypass_ && index == bypass_->getTag()) {
        refreshNeeded_ = 1;
        return;
    }
    // 2. The controls tagged with the index; the custom notice is the custom pane's alone.
    if (relative != kCustomNoticeOffset)
        PartEditorInterface::setParameter(index, value);
    // The custom controls show part parameters under tags of their own choosing.
    if (custom_ && relative != kCustomNoticeOffset && relative >= 0)
        custom_->setParameter(index, value);

    // 3. The layers' own reactions.
    if (layerEdit_[0]) {
        for (int l = 0; l < 2; ++l) {
            if (relative != kOscillatorType[l])
                continue;
            if (LayerInfoFace* info = infoFace(l)) {
                if (parameterValueToIndex(value) == kSampleStep) {
                    if (info->infoPage() == 1) {
                        info->showInfoPage(0);
                        info->showInfoPage(1);
                    }
                } else {
                    info->showInfoPage(0);
                }
            }
            return;
        }
    }

    // 4. A glide switch: the custom pane's mirror follows the Main page's toggle.
    for (int l = 0; l < 2; ++l) {
        if (relative != kGlideOffset[l])
            continue;
        CustomControlsFace* custom = customFace();
        kit::Control* mirror = custom ? custom->mirrorButton() : nullptr;
        kit::Control* glide = mirroredGlide();
        if (mirror && glide) {
            kit::ControlListener* listener = mirror->getListener();
            mirror->setListener(nullptr);
            mirror->setValue(glide->getValue());
            mirror->setListener(listener);
            mirror->setDirty(true);
        }
        refreshTuningIndicator();
        return;
    }

    // 5. The layer mode changes the look of the tabs and the layer switches.
    if (relative == kLayerModeOffset) {
        showLayerModes(parameterValueToIndex(value) > 0);
        return;
    }

    // 6. By index.
    switch (relative) {
    case kPatchChangeOffset:
        patchChanged();
        return;
    case kCustomNoticeOffset:
        if (custom_)
            custom_->setParameter(index, value);
        return;
    case kPatchNameOffset:
        showPatchName();
        return;
    case kSourceNotice[0]:
        soundSourceChanged(0);
        return;
    case kSourceNotice[1]:
        soundSourceChanged(1);
        return;
    case kTuningScaleOffset:
    case kTuningModeOffset:
        refreshTuningIndicator();
        return;
    default:
        break;
    }
    if (isEffectSlotParameter(relative))
        refreshNeeded_ = 1;
}

void PartEditor::showLayerModes(bool alternative)
{
    if (StripSwitch* strip = tabStrip()) {
        strip->setBackground(getBitmap(alternative ? kAltTabStripId : kPageStripId));
        strip->setDirty(true);
    }
    for (int l = 0; l < 2; ++l) {
        if (layerToggle_[l]) {
            layerToggle_[l]->setBackground(getBitmap(alternative ? kAltToggleId : kToggleId));
            layerToggle_[l]->setDirty(true);
        }
        if (cycle_[l]) {
            cycle_[l]->setBackground(getBitmap(alternative ? kAltCycleId : kCycleId));
            cycle_[l]->setDirty(true);
        }
    }
}

void PartEditor::patchChanged()
{
    for (int l = 0; l < 2; ++l)
        if (cycle_[l])
            cycle_[l]->setValue(0.0f);
    refreshTuningIndicator();
    auto* synth = dynamic_cast<SynthEngine*>(engine_);
    if (synth) {
        const ThinRule defaults(true);
        for (int l = 0; l < 2; ++l) {
            ThinRule& rule = synth->layerThinning(l, 0);
            // A layer that never had its thinning set gets the gentle one the
            // thinning buttons switch on.
            if (synth->getParameter(kThinningSwitch[l]) <= 0.01f && rule == defaults)
                rule.set(1, 0, 1, 1);
        }
    }
    notifySubPanes(kPatchStateCode);
    UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr;
    if (engine_) {
        if (undo) {
            if (engine_->patchLoadedMark)
                undo->removeSteps(setup().part);
            else
                undo->resume(kPatchUndoToken);
        }
        engine_->patchLoadedMark = 1;
        engine_->setModified(0);
    }
}

void PartEditor::showFirstFreeRoutingRows()
{
    // The layers' routing rows show the first free row, as a patch change leaves them:
    // without one their sliders and switches stand for no parameter at all, nameless,
    // in a part no patch change reached (an empty part).
    for (int l = 0; l < 2; ++l)
        if (auto* host = dynamic_cast<ModRoutingHostPane*>(routing_[l]); host && host->routingPane())
            host->routingPane()->showFirstFreeRow();
}

void PartEditor::catchUpAtFirstShow(bool refreshed)
{
    if (!built_)
        return;
    // The pages untouched since their construction are as a patch change leaves them
    // (the notice to the sub-panes would only put them back there, and its resets write
    // the routing pane's choice to the engine, which marks the part modified). The
    // custom page is the one that read the patch itself: its skin and controls.
    if (refreshed)
        refreshTuningIndicator();
    if (CustomControlsFace* custom = customFace())
        custom->catchUpAtFirstShow(refreshed);
}

void PartEditor::soundSourceChanged(int layer)
{
    LayerEditFace* edit = layerEdit_[layer & 1];
    if (!edit)
        return;
    auto* layered = dynamic_cast<RhLayeredSynth*>(engine_);
    LibraryItemRef current;
    SoundSourceObject* source = nullptr;
    if (layered) {
        // The copy takes the slot reference's own lock.
        layered->getLayerSlotRef(layer, 0, current);
        source = layered->layerSources(layer).getSource(0);
    }
    const char* name = current.name.isEmpty() ? kEmptySource : current.name.text();
    LayerInfoFace* info = infoFace(layer);
    if (info)
        info->showSourceName(name);
    edit->setSourceNameSuffix(source && firstSampleIsFlac(source) ? kFlacSuffix : "");
    showSoundSourceName(layer);
    if (info && patchInfo_[layer & 1]->isVisible() && info->infoPage() == 1)
        showSoundSourceInfo(layer);

    if (!info)
        return;
    Index* index = setup().instrumentIndex;
    for (int k = 1; k <= 4; ++k) {
        SimpleString label(k == 1 ? "Channel 1" : "---------");
        if (index && !current.name.isEmpty()) {
            char key[16];
            std::snprintf(key, sizeof key, "Sublayer_%d", k);
            StringList values;
            if (index->getItemAttributeValues(current, SimpleString(key), values) && values.count() > 0)
                label.assign(values.textAt(0));
        }
        info->showSublayerLabel(k, label.text());
    }
    info->showSublayers(sublayerNamesOf(source));
}

void PartEditor::showSoundSourceName(int layer)
{
    auto* layered = dynamic_cast<RhLayeredSynth*>(engine_);
    LibraryItemRef slot;
    if (layered)
        layered->getLayerSlotRef(layer, 0, slot);
    const bool sample = parameterValueToIndex(partValue(kOscillatorType[layer & 1])) == kSampleStep;
    if (sample || slot.name.isEmpty()) {
        if (!layerEdit_[layer & 1])
            return;
        const char* name = slot.name.isEmpty() ? kEmptySource : slot.name.text();
        layerEdit_[layer & 1]->showSoundSource(name, slot.name.isEmpty() ? nullptr : &slot, setup().instrumentIndex);
        showSoundSourceInfo(layer);
        if (PartMainPageFace* main = mainFace()) {
            main->showLayerName(layer, name);
            const bool named = name[0] && std::strncmp(name, kEmptySource, std::strlen(kEmptySource)) != 0;
            main->showLayerPicture(layer, named ? &slot : nullptr);
            if (!named)
                return;
        }
    }
}

void PartEditor::showSoundSourceInfo(int layer)
{
    LayerInfoFace* info = infoFace(layer);
    auto* layered = dynamic_cast<RhLayeredSynth*>(engine_);
    if (!info || !layered)
        return;
    LibraryItemRef ref;
    layered->getLayerSlotRef(layer, 0, ref);
    info->showSourceName(ref.name.isEmpty() ? kEmptySource : ref.name.text());
    const std::int32_t step = parameterValueToIndex(partValue(kOscillatorType[layer & 1]));
    info->showSoundSource(step, &ref, setup().instrumentIndex);
}

void PartEditor::refreshTuningIndicator()
{
    PartMainPageFace* main = mainFace();
    kit::Control* indicator = main ? main->tuningIndicator() : nullptr;
    if (!indicator)
        return;
    SimpleString name;
    if (auto* synth = dynamic_cast<SynthEngine*>(engine_)) {
        std::string path = synth->tuningPath().text();
        const size_t slash = path.find_last_of('/');
        if (slash != std::string::npos)
            path = path.substr(slash + 1);
        const size_t dot = path.find_last_of('.');
        if (dot != std::string::npos && dot > 0)
            path = path.substr(0, dot);
        name.assign(path.c_str());
    }
    // Equal temperament (or no file) is the plain tuning.
    const bool plain = !(name.length() > 1 && std::strncmp(name.text(), "Equal T", 7) != 0);
    float shown = 1.0f;
    if (plain && parameterValueToIndex(partValue(kTuningModeOffset)) == 3)
        shown = partValue(kGlideOffset[0]) > 0.01f || partValue(kTuningScaleOffset) > 0.01f ? 1.0f : 0.0f;
    indicator->setValue(shown);
    indicator->setDirty(true);
}
