// The part editor's own controls: what a click on the page tabs, the effects
// button, the layer menu, the thinning buttons, the patch name, the browser and
// back controls and the layers' header controls does before (or instead of)
// passing the change on to the window.
#include "PartEditor.h"

#include "BitmapButtons.h"
#include "BrowserPane.h"
#include "Frame.h"
#include "LabelledComposites.h"
#include "LayerSoundSourcePane.h"
#include "LibraryItemRef.h"
#include "ModMatrixPane.h"
#include "PartLevelPanes.h"
#include "PartEditorPaneFaces.h"
#include "PatchBrowserPane.h"
#include "PatchInfoPane.h"
#include "PolyLineViews.h"
#include "PopupMenu.h"
#include "RhEngine.h"
#include "RhLayeredSynth.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "SoundSourceBrowserPane.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "SynthEngine.h"
#include "TextEditField.h"
#include "UndoManager.h"
#include "ValueConversions.h"
#include "VelocityCurvePresetsPane.h"

namespace {

// Switch values travel as floats, so a switch counts as on when its value lies above this small
// threshold instead of being compared with exactly 1.
constexpr float kOnThreshold = 0.01f;
// Part-relative offsets indexed by layer. Adding P_ gives the tag the owner knows, while
// partValue() takes them without P_.
constexpr std::int32_t kLinkOffset[2] = {276, 698};
// These two lie 34 apart, not kLayerStride, so the second layer's offset cannot be computed from
// the first and both are listed.
constexpr std::int32_t kLayerThinningOffset[2] = {2058, 2092};
constexpr std::int32_t kOscillatorTypeOffset = 7;
// Distance from a parameter of layer 0 to the same one of layer 1: the oscillator type at 7
// becomes 7 + 422 = 429, and the link at 276 becomes 698.
constexpr std::int32_t kLayerStride = 422;
constexpr std::int32_t kSampleTypeStep = 10000;
// Load-flag bit that lets a patch load take the patch's thinning switch; clear, every
// load switches thinning on (the first thinning button, the lock, clears it).
constexpr std::uint32_t kKeepThinningBit = 0x4000u;
// The same token must go to suspend() and resume(), so that the suspension taken here is the one
// that is ended.
constexpr int kLayerSourceUndoToken = 811;
// The layer's sound-source slot of its release samples.
constexpr int kReleaseSlot = 1;
// Modifiers that turn a click on the patch name into a rename. The link rule uses the narrower
// mask below, in which Control does not count.
constexpr std::int32_t kModifierMask = kit::kShift | kit::kCommand | kit::kAlt | kit::kControl;
constexpr std::int32_t kLinkModifierMask = kit::kShift | kit::kCommand | kit::kAlt;

bool isOn(float value) { return value > kOnThreshold; }

} // namespace

CustomControlsFace* PartEditor::customFace() const { return dynamic_cast<CustomControlsFace*>(custom_); }

PartMainPageFace* PartEditor::mainFace() const { return dynamic_cast<PartMainPageFace*>(partSettings_); }

LayerInfoFace* PartEditor::infoFace(int layer) const { return dynamic_cast<LayerInfoFace*>(patchInfo_[layer & 1]); }

// The toggle for both layers wins when the page has one; otherwise layer 0's toggle stands in.
// Null means there is no main page or no such toggle, and callers must test for it.
kit::Control* PartEditor::mirroredGlide() const
{
    PartMainPageFace* main = mainFace();
    if (!main)
        return nullptr;
    kit::Control* both = main->bothLayersGlideToggle();
    return both ? both : main->glideToggle(0);
}

// Takes the offset within the part, without P_. With no engine it reads 0, which isOn() treats as
// off.
float PartEditor::partValue(std::int32_t offset) const { return engine_ ? engine_->getParameter(offset) : 0.0f; }

// Sends a parameter change that has no visible control behind it. The tag is absolute (P_ already
// added), and the carrier lives on the stack, so its pointer is good only during the call.
void PartEditor::passToOwner(kit::DrawContext* context, std::int32_t tag, float value)
{
    HiddenControl change(tag, value);
    if (GOControlListener* owner = getOwner())
        owner->valueChanged(context, &change);
}

// Tries the tab strip, then the editor's own controls, then layer 0 and layer 1, and hands what is
// left to the base class. A handler that answers true has already done its own forwarding, so the
// base call must not follow it or the owner would hear the change twice.
void PartEditor::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    if (control == tabStrip()) {
        const std::int32_t p = tabStrip()->getIndex();
        if (p == 0) {
            // Position 0 is the custom controls page, reached through page 0.
            showPage(0, false);
            showCustomControlsPage();
            return;
        }
        // A click on the tab of the page already shown takes the edit panes of both layers back to
        // their Edit page.
        if (p == getCurrentPage())
            for (LayerEditFace* edit : layerEdit_)
                if (edit)
                    edit->showPage(LayerEditFace::kEditPage, false);
        // Must run before showPage() replaces the current page. When the custom page is being
        // left, the return page recorded earlier is kept.
        if (getCurrentPage() != kCustomPage)
            rememberReturnPage();
        showPage(p, false);
        return;
    }
    if (handleOwnControl(context, control))
        return;
    for (int l = 0; l < 2; ++l)
        if (handleLayerControl(context, control, l))
            return;
    GOPane::valueChanged(context, control);
}

// True when the control was handled to the end (passed on or stopped).
bool PartEditor::handleOwnControl(kit::DrawContext* context, kit::Control* control)
{
    // Either cast may give null, because the installed pane need not implement the face. Each
    // branch below therefore tests the pointer before comparing controls.
    CustomControlsFace* custom = customFace();
    PartMainPageFace* main = mainFace();

    if (main && control == main->tuningFileMenu()) {
        refreshTuningIndicator();
        GOPane::valueChanged(context, control);
        return true;
    }
    if (control == bypass_) {
        // With no effect active the click reaches nobody and only asks for a refresh. Otherwise
        // the new value is the opposite of the engine's: a parameter at 0 sends 1, a parameter at
        // 1 sends 0.
        if (anyEffectActive()) {
            // The button toggles the parameter; its own cycling is not the value.
            bypass_->setValue(partValue(kBypassOffset) <= kOnThreshold ? 1.0f : 0.0f);
            if (GOControlListener* owner = getOwner())
                owner->valueChanged(context, bypass_);
        }
        refreshNeeded_ = 1;
        return true;
    }
    // Matched by tag, because several panes carry these steppers. Only a value above 0.5 steps the
    // browser, so a button falling back to 0 does not step again, though both changes are
    // forwarded.
    if (const std::int32_t tag = control->getTag();
        tag == PartNameBarPane::kStepUpTag || tag == PartNameBarPane::kStepDownTag) {
        // The name steppers (the name bar's, the custom page's) step the part's own patch
        // browser, which loads the patch it comes to; the lower one steps forward.
        if (control->getValue() > 0.5f)
            if (auto* browser = dynamic_cast<BrowserPane*>(patchBrowser_))
                browser->stepSelection(tag == PartNameBarPane::kStepDownTag);
        GOPane::valueChanged(context, control);
        return true;
    }
    if (custom && control == custom->mirrorButton()) {
        // Setting the value does not by itself run the main page's reaction, so the page's
        // valueChanged() is called as if its own toggle had been clicked. A toggle found here also
        // proves that partSettings_ is not null.
        if (kit::Control* glide = mirroredGlide()) {
            glide->setValue(control->getValue());
            partSettings_->valueChanged(context, glide);
        }
        GOPane::valueChanged(context, control);
        return true;
    }
    if (control == layerMenu_) {
        const int layer = layerMenu_->getSelectedIndex();
        // Only the first two entries stand for layers. Any other index, including a negative one
        // for no selection, is forwarded without changing page.
        if (layer == 0 || layer == 1) {
            showPage(kLayerAPage + layer, false);
            openLayerSoundSources(layer);
            // Choosing a layer here also makes it a sample layer. The offset is part-relative:
            // layer 1 writes 7 + 422 = 429.
            if (engine_)
                engine_->setParameter(kOscillatorTypeOffset + kLayerStride * layer, 0, 0,
                                      indexToParameterValue(kSampleTypeStep));
        }
        GOPane::valueChanged(context, control);
        return true;
    }
    if (custom && control == custom->browserButton()) {
        if (browserSwitch_)
            browserSwitch_->showPage(kPatchBrowserPage, false);
        GOPane::valueChanged(context, control);
        return true;
    }
    kit::Control* t1 = custom ? custom->thinningButton(0) : nullptr;
    kit::Control* t2 = custom ? custom->thinningButton(1) : nullptr;
    if (t1 && control == t1) {
        if (GOControlListener* owner = getOwner())
            owner->valueChanged(context, t1);
        // Keeps the rule that the first button is not on while the second is off. The second is
        // set to 1 before its handler runs, so the handler takes the on path and sends 1 for both
        // layers; that path leaves the load flag alone, which is why the flag is cleared here.
        if (isOn(t1->getValue()) && t2 && !isOn(t2->getValue())) {
            if (engine_)
                engine_->removeLoadFlags(kKeepThinningBit);
            t2->setValue(1.0f);
            handleSecondThinningButton(context, t1, t2);
        }
        GOPane::valueChanged(context, control);
        return true;
    }
    if (t2 && control == t2) {
        handleSecondThinningButton(context, t1, t2);
        return true;
    }
    if (auto* velocity = dynamic_cast<VelocityCurvePresetsPane*>(velocity_);
        velocity && control == velocity->noticeLabel()) {
        // Back to where the velocity page was opened from.
        showPage(velocityFromMain_ ? kMainPage : kLayerAPage + (currentLayer_ & 1), false);
        GOPane::valueChanged(context, control);
        return true;
    }
    if (main && control == main->velocityButton()) {
        velocityFromMain_ = 1;
        showPage(kVelocityPage, false);
        GOPane::valueChanged(context, control);
        return true;
    }
    if (main && control == main->patchPicture()) {
        // The record is written before the page changes, so that the browser's back control can
        // find its way through showPageOfKind().
        pageKind_->kind = 1;
        pageKind_->position = 0;
        showPage(kBrowserPartPage, false);
        GOPane::valueChanged(context, control);
        return true;
    }
    if (auto* patches = dynamic_cast<PatchBrowserPane*>(patchBrowser_)) {
        if (control == patches->layoutControl()) {
            // The compact column asks for the full browser: it comes back to the page
            // shown now, and the window takes the frame's whole size.
            recordPageKind();
            patches->setLayout(0);
            showPage(kBrowserPartPage, false);
            sendFrameSize(context);
            GOPane::valueChanged(context, control);
            return true;
        }
        if (control == patches->backControl()) {
            showPageOfKind();
            GOPane::valueChanged(context, control);
            return true;
        }
    }
    // Both back controls restore the remembered page and then the layer's sub-page. Only the first
    // one also brings the patch browser back into the switch.
    for (int which = 0; which < 2; ++which) {
        if (!custom || control != custom->backControl(which))
            continue;
        showPage(returnPage_, false);
        if (LayerEditFace* edit = layerEdit_[currentLayer_ & 1])
            edit->showPage(returnLayerSubPage_, false);
        if (which == 0 && browserSwitch_)
            browserSwitch_->showPage(kPatchBrowserPage, false);
        GOPane::valueChanged(context, control);
        return true;
    }
    auto* nameBar = dynamic_cast<PartNameBarPane*>(nameBar_);
    TextEditField* nameField = nameBar ? nameBar->nameField() : nullptr;
    const bool customField = custom && custom->renameField() && control == custom->renameField();
    // Both rename fields end here and differ only in how the text is read and how the field is
    // hidden.
    if (customField || (nameField && control == nameField)) {
        std::string text;
        if (customField) {
            text = custom->renameText();
        } else {
            SimpleString typed;
            nameField->getText(typed);
            text = typed.text();
        }
        auto* synth = dynamic_cast<SynthEngine*>(engine_);
        // An empty name keeps the one the patch has.
        if (!text.empty() && synth) {
            synth->setPatchNameOnly(text.c_str());
            showPatchName();
        }
        // The field closes even when the name was empty or the engine took no name. In the else
        // branch nameBar cannot be null, since nameField came from it.
        if (customField)
            custom->hideRenameField();
        else
            nameBar->hideNameField();
        GOPane::valueChanged(context, control);
        return true;
    }
    const bool barName = nameBar && nameBar->nameBar() && control == nameBar->nameBar()->clickArea;
    if (barName || (custom && control == custom->patchNameControl())) {
        kit::Frame* frame = getFrame();
        const std::int32_t modifiers = frame ? frame->getCurrentModifiers() : 0;
        // With a modifier held the click renames; a plain click opens the browser. custom may be
        // used unchecked when barName is false, because the outer condition then held through
        // custom.
        if (modifiers & kModifierMask) {
            SimpleString name;
            if (auto* synth = dynamic_cast<SynthEngine*>(engine_))
                synth->getPatchNameOnly(name);
            // A pane with its own rename field opens it; else the name bar's field
            // opens over the name that was clicked.
            if (!barName && custom->renameField())
                custom->openRenameField(name.text());
            else if (nameBar)
                nameBar->openNameField(control, name.text());
        } else {
            // Records the page being left, so it has to come before the browser page is shown.
            recordPageKind();
            if (browserSwitch_)
                browserSwitch_->showPage(kPatchBrowserPage, false);
            showPage(kBrowserPartPage, false);
        }
        GOPane::valueChanged(context, control);
        return true;
    }
    return false;
}

// Handles a second button whose value is already set, either by the user or by the first button's
// branch. Turning it off also turns the first off and sets the load flag, while turning it on
// touches neither.
void PartEditor::handleSecondThinningButton(kit::DrawContext* context, kit::Control* t1, kit::Control* t2)
{
    GOControlListener* owner = getOwner();
    const bool on = isOn(t2->getValue());
    if (!on) {
        if (t1) {
            t1->setValue(0.0f);
            if (owner)
                owner->valueChanged(context, t1);
        }
        if (engine_)
            engine_->addLoadFlags(kKeepThinningBit);
    }
    // One button drives both layers, and each gets a clean 1 or 0 whatever the control's exact
    // value. The button's own change follows last.
    for (std::int32_t offset : kLayerThinningOffset)
        passToOwner(context, P_ + offset, on ? 1.0f : 0.0f);
    if (owner)
        owner->valueChanged(context, t2);
}

bool PartEditor::handleLayerControl(kit::DrawContext* context, kit::Control* control, int l)
{
    // The control is not null here, so a missing toggle or cycle control cannot match. The layer
    // button counts as clicked through itself or through its inner button.
    const bool header = control == layerToggle_[l] || control == cycle_[l] ||
                        (layerButton_[l] && (control == layerButton_[l] || control == layerButton_[l]->button));
    if (header) {
        // The engine hears of the change first; the page follows.
        GOPane::valueChanged(context, control);
        switchLayerOnActivity(l, control->getValue());
        return true;
    }
    // Matched by tag, so it holds for whichever pane shows the link. The rule runs before
    // forwarding, so the partner's change goes out ahead of the clicked one.
    if (control->getTag() == P_ + kLinkOffset[l]) {
        applyLinkRule(control, l);
        GOPane::valueChanged(context, control);
        return true;
    }
    if (auto* info = dynamic_cast<PatchInfoPane*>(patchInfo_[l]);
        info && info->settingsPane() && control == info->settingsPane()->releaseMenu()) {
        chooseReleaseSource(l, info->settingsPane()->releaseMenu()->getSelectedIndex());
        GOPane::valueChanged(context, control);
        return true;
    }
    if (auto* matrix = dynamic_cast<ModMatrixPane*>(modMatrix_[l]); matrix && control == matrix->cornerLabel()) {
        // The patch browser comes back in place of the modulation pages.
        if (browserSwitch_)
            browserSwitch_->showPage(kPatchBrowserPage, false);
        return true;
    }
    if (LayerEditFace* edit = layerEdit_[l]) {
        auto* sources = dynamic_cast<SoundSourceBrowserPane*>(edit->soundSourceBrowser());
        if (sources && control == sources->backControl()) {
            // Back where the browser was opened from: the layer's Edit page (its source
            // picture), or the page the record names (the Main page's layer picture).
            if (pageKind_->kind == 0)
                showPage(kLayerAPage + l, false);
            else
                showPageOfKind();
            // Closed after the page change, and only if the edit pane still shows the browser, so
            // that another sub-page chosen meanwhile is kept.
            if (edit->getCurrentPage() == LayerEditFace::kSoundSourceBrowserPage)
                edit->showPage(LayerEditFace::kEditPage, false);
            GOPane::valueChanged(context, control);
            return true;
        }
    }
    if (PartMainPageFace* main = mainFace(); main && control == main->layerPicture(l)) {
        showPage(kLayerAPage + l, false);
        openLayerSoundSources(l);
        // Kind 1 makes the sound source browser's back control return through showPageOfKind().
        // With kind 0 it would stop at the layer's own page.
        pageKind_->kind = 1;
        pageKind_->position = -1;
        return true;
    }
    if (PartMainPageFace* main = mainFace(); main && control == main->layerInfoButton(l)) {
        showLayerSourceInfo(l, 0);
        return true;
    }
    return false;
}

// Entry 0 empties the release slot, and entry n takes items[n] directly, so item 0 is never
// loaded. With three items, entry 2 loads items[2] and entry 3 is refused; a negative entry,
// meaning no selection, changes nothing.
void PartEditor::chooseReleaseSource(int layer, int entry)
{
    auto* layered = dynamic_cast<RhLayeredSynth*>(engine_);
    auto* info = dynamic_cast<PatchInfoPane*>(patchInfo_[layer & 1]);
    LayerSoundSourcePane* settings = info ? info->settingsPane() : nullptr;
    if (!layered || !settings || entry < 0)
        return;
    if (entry == 0) {
        layered->clearLayerSlot(layer, 1, kReleaseSlot);
        return;
    }
    const std::vector<LibraryItemRef*>& items = settings->releaseItems();
    if (size_t(entry) >= items.size() || !items[size_t(entry)])
        return;
    // Loads already queued for the layer go on; only this slot takes the new source.
    layered->reloadLayerSlot(layer, items[size_t(entry)], 0, kReleaseSlot, &layered->layerThinning(layer, 0));
}

// Keeps layer 1's link from being on alone. On a plain click, turning layer 1 on pulls layer 0 on,
// turning either off takes the other off, and turning layer 0 on leaves layer 1 as it was. With a
// modifier held, the other layer simply gets the same state.
void PartEditor::applyLinkRule(kit::Control* control, int layer)
{
    const int other = 1 - layer;
    const float value = control->getValue();
    kit::Frame* frame = getFrame();
    const std::int32_t modifiers = frame ? frame->getCurrentModifiers() : 0;
    if (modifiers & kLinkModifierMask) {
        passToOwner(nullptr, P_ + kLinkOffset[other], isOn(value) ? 1.0f : 0.0f);
        return;
    }
    const bool clickedOn = isOn(value);
    // The clicked state comes from the control, because the engine has not heard of it yet; the
    // other layer's state can be read from the engine.
    const bool otherOn = isOn(partValue(kLinkOffset[other]));
    if (layer == 1 && clickedOn && !otherOn)
        passToOwner(nullptr, P_ + kLinkOffset[0], value);
    else if (layer == 0 && !clickedOn && otherOn)
        passToOwner(nullptr, P_ + kLinkOffset[1], 0.0f);
    else if (layer == 1 && !clickedOn && otherOn)
        passToOwner(nullptr, P_ + kLinkOffset[0], 0.0f);
}

// Switches the layer on and shows its sound source browser. Undo is suspended around the
// switch-on, so it is not recorded as a step of its own. Without an edit pane or browser it
// returns before the layer is touched.
void PartEditor::openLayerSoundSources(int layer)
{
    LayerEditFace* edit = layerEdit_[layer & 1];
    if (!edit || !edit->soundSourceBrowser())
        return;
    UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr;
    // A suspension someone else holds stays theirs.
    const bool suspend = undo && !undo->isSuspended();
    if (suspend)
        undo->suspend(kLayerSourceUndoToken);
    HiddenControl on(P_ + kLayerOnOffset[layer & 1], 1.0f);
    edit->valueChanged(nullptr, &on);
    if (suspend)
        undo->resume(kLayerSourceUndoToken);
    edit->showPage(LayerEditFace::kSoundSourceBrowserPage, false);
}

void PartEditor::showLayerSourceInfo(int layer, int mode)
{
    // Unlike the helpers that mask with & 1, this refuses other layers outright, which also keeps
    // 1 - layer below within range.
    if (layer != 0 && layer != 1)
        return;
    showSoundSourceInfo(layer);
    LayerInfoFace* info = infoFace(layer);
    if (!info)
        return;
    info->showInfoPage(1);
    if (LayerInfoFace* other = infoFace(0) ? infoFace(1 - layer) : nullptr)
        other->showInfoPage(0);
    // The caller's mode applies only to a sample layer (type index 10000). For any other
    // oscillator type the mode is forced to 2.
    const int step = parameterValueToIndex(partValue(kOscillatorTypeOffset + kLayerStride * layer));
    info->setInfoMode(step == kSampleTypeStep ? mode : 2);
}
