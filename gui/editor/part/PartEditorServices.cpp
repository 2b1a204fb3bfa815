// What the main window asks of a part editor: the periodic refresh (meters, the
// panes' live displays, the effects button), the marks of the modulation sources
// in use, the modulation routings of one parameter, the effect-unit menus of the
// parameter menu and the load of a sound source into a layer.
#include "PartEditor.h"

#include "Alerts.h"
#include "BitmapButtons.h"
#include "BrowserPane.h"
#include "ControlCaptions.h"
#include "DiagnosticsLog.h"
#include "EffectsRackPane.h"
#include "HorizSlider.h"
#include "LabelledComposites.h"
#include "LayerSidePanes.h"
#include "LevelMeters.h"
#include "LoadNoticeHandOff.h"
#include "LibraryItemRef.h"
#include "ModMatrixPane.h"
#include "NoticeBoard.h"
#include "PartEditorPaneFaces.h"
#include "PopupMenu.h"
#include "RhLayeredSynth.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "StringList.h"
#include "SynthEngine.h"
#include "ThinRule.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr std::int32_t kServiceRackFirst[4] = {205, 627, 2335, 2404};
constexpr std::int32_t kServiceSlotSize = 17;
constexpr int kServiceSlots = 4;
constexpr std::int32_t kSourceNoticeFirst = 2065;
constexpr std::int32_t kSourceNoticeStride = 34;
constexpr float kMeterScale = 0.25f;
// The notice slot of failures and results that need the musician's attention.
constexpr int kLoadNoticeSlot = 1;
constexpr float kDimmedEffects = 0.3f;
constexpr const char* kRemoveQuestion = "Remove all mod routings for this parameter?";

std::atomic<ModSourceMenuFiller> modSourceMenuFiller{nullptr};

} // namespace

ModSourceMenuFiller setModSourceMenuFiller(ModSourceMenuFiller filler) { return modSourceMenuFiller.exchange(filler); }

bool PartEditor::anyEffectActive() const
{
    if (!engine_)
        return false;
    for (std::int32_t first : kServiceRackFirst)
        for (int k = 0; k < kServiceSlots; ++k) {
            const std::int32_t type = first + kServiceSlotSize * k;
            if (parameterValueToIndex(engine_->getParameter(type)) > 0 && engine_->getParameter(type + 1) != 0.0f)
                return true;
        }
    return false;
}

void PartEditor::refresh(float levelLeft, float levelRight)
{
    // 1. The custom control pane and its requests.
    if (CustomControlsFace* custom = customFace()) {
        custom->periodic(levelLeft, levelRight);
        if (custom->takeCustomPageRequest())
            showCustomControlsPage();
        // The designer's panel lies in the column where the part's own browser stands:
        // the browser closes when the panel comes into sight, and the musician may open
        // it again over the panel.
        const bool designing = custom->showsDesignerPanel() && getCurrentPage() == kCustomPage;
        if (designing != designerInSight_ && browserSwitch_) {
            if (designing) {
                browserBeforeDesigner_ = browserSwitch_->getCurrentPage();
                browserSwitch_->showPage(kBlankSwitchPage, false);
            } else if (browserSwitch_->getCurrentPage() == kBlankSwitchPage) {
                // Leaving the panel, the column shows what it showed before, unless the
                // page now shown is a layer's sound-source browser, which keeps it blank.
                const std::int32_t shown = getCurrentPage();
                LayerEditFace* edit =
                    shown == kLayerAPage || shown == kLayerBPage ? layerEdit_[shown - kLayerAPage] : nullptr;
                if (!edit || edit->getCurrentPage() != LayerEditFace::kSoundSourceBrowserPage)
                    browserSwitch_->showPage(browserBeforeDesigner_, false);
            }
        }
        designerInSight_ = designing;
    }
    // 2. What the part's last document read left for the musician goes to the
    // window's failure notices.
    if (engine_) {
        SimpleString notice;
        if (takeLoadNotice(*engine_, notice))
            if (NoticeBoard* notices = setup().notices)
                notices->postText(notice.text(), kLoadNoticeSlot);
    }
    // 3. Back from the custom controls page.
    if (CustomControlsFace* custom = customFace(); custom && custom->takeBackRequest()) {
        showPage(returnPage_, false);
        if (LayerEditFace* edit = layerEdit_[currentLayer_ & 1])
            edit->showPage(returnLayerSubPage_, false);
    }
    // 4. The Main and Vorl pages.
    if (partSettings_) {
        if (vorl_)
            vorl_->idle();
        if (PartMainPageFace* main = mainFace())
            main->periodic(levelLeft, levelRight);
        partSettings_->idle();
    }
    // 5. The layers' peaks since the last refresh, read as plain words: the audio
    // thread only ever raises them, and a lost raise shows one refresh later.
    if (auto* synth = dynamic_cast<SynthEngine*>(engine_)) {
        const float peaks[2] = {synth->layerMeter(0), synth->layerMeter(1)};
        synth->resetMeters();
        for (int l = 0; l < 2; ++l)
            if (mixSlider_[l] && mixSlider_[l]->meter) {
                mixSlider_[l]->meter->setLevel(peaks[l] * kMeterScale);
                mixSlider_[l]->setDirty(true);
            }
    }
    // 6. The layers' live displays.
    for (int l = 0; l < 2; ++l) {
        if (!layerEdit_[l])
            continue;
        if (envelopeSelector_[l])
            envelopeSelector_[l]->idle();
        if (GOPane* page = layerEdit_[l]->editPage())
            page->idle();
        if (modMatrix_[l])
            modMatrix_[l]->idle();
        if (LayerInfoFace* info = infoFace(l))
            info->periodic();
    }
    // 7. The first refresh marks the sources the patch already uses.
    if (!firstRefresh_) {
        firstRefresh_ = 1;
        if (auto* synth = dynamic_cast<SynthEngine*>(engine_))
            synth->announceModulatedParameters(this);
    }
    if (patternEditor_)
        patternEditor_->idle();
    // 8. The patch browser.
    if (patchBrowser_)
        patchBrowser_->idle();
    // 9. The effects button, the racks and the modulatable effect parameters.
    if (refreshNeeded_) {
        refreshNeeded_ = 0;
        refreshEffects();
    }
    // 10. The layer on show.
    if (LayerEditFace* edit = layerEdit_[currentLayer_ & 1])
        edit->idle();
    // 11. Controls come into view with the pages their switches show, and with the
    // pages and rows a value shows (a layer's source kind, a synthesis mode's row):
    // those that no caption names yet get theirs.
    const std::uint64_t shown = shownControlsSignature(this);
    if (shown != captionedPages_) {
        captionedPages_ = shown;
        captionShownPage();
    }
}

void PartEditor::refreshEffects()
{
    const bool active = anyEffectActive();
    const bool heard = active && partValue(kBypassOffset) > 0.01f;
    if (bypass_) {
        bypass_->setValue(heard ? 1.0f : active ? kDimmedEffects : 0.0f);
        bypass_->setDirty(true);
    }
    // The overlay dims the racks' rows while their effects are switched off. With no
    // effect at all there is nothing to dim, and the rows must take the first choice.
    for (GOPane* pane : racks_)
        if (auto* rack = dynamic_cast<EffectsRackPane*>(pane))
            rack->setOverlayVisible(active && !heard);
    // The effects may have changed: the engine marks again which of their parameters
    // rows can modulate. The display texts are not wanted here.
    if (auto* synth = dynamic_cast<SynthEngine*>(engine_)) {
        StringList names;
        StringList keys;
        for (int rack = 0; rack < 4; ++rack)
            synth->listRackTargets(rack, names, keys);
    }
}

void PartEditor::setSubPanesActive(bool active)
{
    if (active)
        for (int l = 0; l < 2; ++l)
            if (LayerInfoFace* info = infoFace(l); info && info->infoPage() == 1) {
                // Shown again, so that it reads the source once more.
                info->showInfoPage(0);
                info->showInfoPage(1);
            }
    PartEditorInterface::setSubPanesActive(active);
}

void PartEditor::markParameter(std::int32_t newIndex, std::int32_t oldIndex)
{
    const std::int32_t tag = newIndex >= 0 ? P_ + newIndex : -1;
    const std::int32_t previous = oldIndex >= 0 ? P_ + oldIndex : -1;
    highlightParameter(tag, previous);
}

bool PartEditor::findRoutingRow(std::int32_t target, int& rowFirst, int& count, int routing)
{
    auto* synth = dynamic_cast<SynthEngine*>(engine_);
    count = 0;
    if (!synth)
        return false;
    int kind = 0, sourceFirst = 0;
    return synth->describeTargetModulation(target, kind, sourceFirst, rowFirst, routing < 0 ? 0 : routing, count,
                                          nullptr) != 0;
}

void PartEditor::showRoutingRow(int rowFirst)
{
    const int layer = currentLayer_ & 1;
    // The routing pane and the large modulation page show the row; either takes the
    // row's first parameter as its value too.
    if (routing_[layer])
        routing_[layer]->setParameter(P_ + rowFirst, partValue(rowFirst));
    if (auto* host = dynamic_cast<ModRoutingHostPane*>(routing_[layer]); host && host->routingPane())
        host->routingPane()->selectRouting(rowFirst);
    if (modMatrix_[layer])
        modMatrix_[layer]->setParameter(P_ + rowFirst, partValue(rowFirst));
    if (auto* matrix = dynamic_cast<ModMatrixPane*>(modMatrix_[layer]))
        matrix->selectRouting(rowFirst);
}

void PartEditor::showRoutingPages()
{
    if (browserSwitch_)
        browserSwitch_->showPage(kLayerMatrixPage, false);
    if (layerPageSwitch_)
        layerPageSwitch_->showPage(currentLayer_ & 1, false);
    // The window takes its full frame for the matrix.
    sendFrameSize(nullptr);
}

void PartEditor::sendFrameSize(kit::DrawContext* context)
{
    MessageControl size(kFullWidth, kHeight);
    if (GOControlListener* owner = getOwner())
        owner->valueChanged(context, &size);
}

void PartEditor::showModulationOfParameter(std::int32_t target, int which)
{
    // `which` picks one of several routings to the target, as the window's list
    // of them numbers them.
    int rowFirst = -1, count = 0;
    if (!findRoutingRow(target, rowFirst, count, which))
        return;
    showRoutingRow(rowFirst);
    showRoutingPages();
}

void PartEditor::showNewModulationOfParameter(std::int32_t target, int which)
{
    auto* synth = dynamic_cast<SynthEngine*>(engine_);
    int sourceFirst = 0, rowFirst = -1;
    if (!synth || !synth->assignModulation(target, which, sourceFirst, rowFirst) || rowFirst < 0)
        return;
    showRoutingRow(rowFirst);
    for (GOPane* matrix : modMatrix_)
        if (matrix)
            matrix->setParameter(P_ + rowFirst + 1, partValue(rowFirst + 1));
    showRoutingPages();
}

void PartEditor::removeModRoutingsOfParameter(std::int32_t target)
{
    auto* synth = dynamic_cast<SynthEngine*>(engine_);
    int rowFirst = -1, count = 0;
    if (!synth || !findRoutingRow(target, rowFirst, count))
        return;
    if (count >= 2) {
        QuestionBox question(0);
        if (!question.askCaution(kRemoveQuestion))
            return;
    }
    // Each round clears one row; a row the engine finds but cannot clear ends the
    // loop instead of holding the window.
    int rounds = 0;
    while (rounds < kMaxRemovalRounds && findRoutingRow(target, rowFirst, count)) {
        ++rounds;
        if (synth->clearModulation(rowFirst) != 1)
            break;
        showRoutingRow(rowFirst);
        if (GOPane* host = routing_[currentLayer_ & 1])
            host->rebuildParameterIndex(nullptr, nullptr, true, nullptr, nullptr);
    }
    if (rounds == kMaxRemovalRounds && findRoutingRow(target, rowFirst, count))
        logMessage("PartEditor %d: a routing of parameter %d stays after %d removals", int(P_), int(target),
                   kMaxRemovalRounds);
}

void PartEditor::showModulation(std::int32_t partParameter, int source)
{
    showModulationOfParameter(partParameter, source);
}

void PartEditor::addModulation(std::int32_t partParameter, int source)
{
    showNewModulationOfParameter(partParameter, source);
}

void PartEditor::removeModulation(std::int32_t partParameter) { removeModRoutingsOfParameter(partParameter); }

void PartEditor::fillModSourceMenu(PopupMenu* menu)
{
    if (ModSourceMenuFiller filler = modSourceMenuFiller.load(); filler && menu)
        filler(menu, engine_, currentLayer_ & 1);
}

void PartEditor::writeEffectUnitMenus(XmlElement& writer, std::int32_t base)
{
    for (int k = 1; k <= kServiceSlots; ++k) {
        writer.openTag("menu");
        char name[16];
        std::snprintf(name, sizeof name, "FX Unit %d", k);
        writer.writeAttribute("name", name);
        for (int i = 0; i < 16; ++i) {
            char key[8];
            std::snprintf(key, sizeof key, "a%d", i);
            writer.writeIntAttribute(key, base + kServiceSlotSize * (k - 1) + i + 1);
        }
        writer.endAttributes();
        writer.closeTag("menu");
    }
}

int PartEditor::loadSoundSourceIntoLayer(int layer, ThinRule* thinRule, int flag, LibraryItemRef* ref)
{
    auto* layered = dynamic_cast<RhLayeredSynth*>(engine_);
    if (!layered || (layer != 0 && layer != 1))
        return 0;
    LibraryItemRef chosen;
    if (!ref)
        if (auto* browser = dynamic_cast<BrowserPane*>(layerBrowser(layer)); browser && browser->getSelectedItem(chosen))
            ref = &chosen;
    if (!ref)
        return 0;
    // The slot is emptied first: a load never lands beside the source it replaces.
    layered->clearLayerSlot(layer, 1, 0);
    SoundSourceObject* loaded = layered->loadLayerSlot(layer, ref, flag, 0, thinRule, nullptr, 0, 0);
    SimpleString path;
    if (loaded)
        path.assign(loaded->folder.text());
    HiddenControl notice(P_ + kSourceNoticeFirst + kSourceNoticeStride * layer, 0.0f);
    valueChanged(nullptr, &notice);
    if (LayerInfoFace* info = infoFace(layer))
        info->setSourcePath(path.text());
    return loaded ? 1 : 0;
}

void PartEditor::loadSoundSource(BrowserPane* browser, std::int32_t slot)
{
    auto* layered = dynamic_cast<RhLayeredSynth*>(engine_);
    if (!layered || (slot != 0 && slot != 1) || browser != dynamic_cast<BrowserPane*>(layerBrowser(slot)))
        return;
    loadSoundSourceIntoLayer(slot, &layered->layerThinning(slot, 0), 1, nullptr);
}
