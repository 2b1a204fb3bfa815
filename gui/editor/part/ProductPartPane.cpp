/*
 * Joins the product's pages to the part editor. installPartEditor fills the registries with maker
 * functions, and the window later calls makeProductPartPane through them to get an editor for a
 * part. The ProductPartPane constructor passes the caller's setup through productPartSetup before
 * PartEditor builds from it. The makers therefore have to be registered before the first part
 * editor is constructed.
 */
#include "ProductPartPane.h"

#include "AuxMasterEffectsPane.h"
#include "LayerEditPane.h"
#include "LayerInfoPanes.h"
#include "LayerSidePanes.h"
#include "LayerSourcePane.h"
#include "MidiPatternDragView.h"
#include "ModulationPanes.h"
#include "PartItemBrowser.h"
#include "PartKeymapPage.h"
#include "PartLevelPanes.h"
#include "PartRackPane.h"
#include "PartSavePane.h"
#include "PatternEditorPane.h"
#include "SampleMemoryView.h"
#include "SystemSettingsPane.h"
#include "UserSoundImport.h"
#include "VorlPane.h"
#include "PartSettingsPane.h"
#include "VelocityCurvePresetsPane.h"

ProductPartPane::ProductPartPane(std::int32_t x, std::int32_t y, GOControlListener* owner,
                                 const PartEditorSetup& setup, void* patternHost)
    : PartEditor(x, y, owner, productPartSetup(setup), patternHost)
{
}

PartEditorInterface* makeProductPartPane(GOControlListener* owner, const PartEditorSetup& setup)
{
    auto* pane = new ProductPartPane(setup.x, setup.y, owner, setup);
    // A stepwise setup gets its pane back even while isBuilt() is false; any other setup gets an
    // unbuilt pane turned into null.
    if (pane->isBuilt() || setup.stepwise)
        return pane;
    // The failed pane is given up here, so a caller that receives null has nothing to release.
    pane->forget();
    return nullptr;
}

void installPartEditor()
{
    setPartPaneMaker(makeProductPartPane);
    // Both registrations share one function, whose answer for an unfinished pane depends on
    // setup.stepwise.
    setSteppedPartPaneMaker(makeProductPartPane);
    setUserSoundImporter(importUserSounds);
    registerPartPaneMaker(PartPaneKind::PatchBrowser, makePartItemBrowser);
    registerPartPaneMaker(PartPaneKind::SavePane, makePartSavePane);
    installSystemSettingsPage();
    registerPartPaneMaker(PartPaneKind::EffectsRack, makePartRackPane);
    installAuxMasterEffectsPage();
    registerPartPaneMaker(PartPaneKind::PatchInfo, makeLayerInfoPane);
    installLayerThinningPage();
    installBrowserThinningPanel();
    installCaptureDragView();
    registerPartPaneMaker(PartPaneKind::PatternEditor, makePatternEditorPane);
    installPartKeymapPage();
    installModulationPanes();
    installLayerSidePanes();
    registerPartPaneMaker(PartPaneKind::LayerEdit, makeLayerEditPane);
    registerPartPaneMaker(PartPaneKind::Vorl, makeVorlPane);
    registerPartPaneMaker(PartPaneKind::PartNameBar, makePartNameBarPane);
    registerPartPaneMaker(PartPaneKind::LayerBackground, makeLayerBackgroundPane);
    registerPartPaneMaker(PartPaneKind::Arpeggiator, makePartArpeggiatorPane);
    installVelocityCurvePage();
    installPartSettingsPage();
    installSettingsWaveformView();
}
