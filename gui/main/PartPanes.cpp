// The part panes of the main window: built the first time their page is about to
// show, wired into the window's page, browsers and learns, refreshed from the
// part engine, and reached by the window's operations on one part. Beside them
// the parts' MIDI activity lights.
#include "MasterPane.h"

#include "Bitmap.h"
#include "BitmapCache.h"
#include "DadudOzuduv.h"
#include "DiagnosticsLog.h"
#include "ImageControl.h"
#include "StandInPartPane.h"
#include "SampleDatabaseWithSpigots.h"
#include "RhLayeredSynth.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "SynthEngine.h"

#include <algorithm>

namespace {

constexpr int kMixerPartOffset = 26;
// The master parameters a newly attached pane shows at once.
constexpr int kPartParameterGroups[] = {347, 296, 313, 112};
constexpr int kPaneParameter = 408;

} // namespace

PartEditorInterface* MasterPane::getPartPane(int part)
{
    return part >= 0 && part < kMaxParts ? partPanes_[part] : nullptr;
}

ImageControl* MasterPane::activityLight(int part) const
{
    return part >= 0 && part < kMaxParts ? activityLights_[part] : nullptr;
}

void MasterPane::removePartLearnListeners()
{
    dropSteppedPanes();
    for (PartEditorInterface*& pane : partPanes_) {
        if (pane && engine_)
            engine_->removeListener(pane->learnListener());
        // Whoever deletes the panes next, the window no longer reaches them.
        pane = nullptr;
    }
}

void MasterPane::ensurePartPane(int part)
{
    if (part >= 0 && part < kMaxParts && !partPanes_[part])
        createPart(part, 1);
}

void MasterPane::createPart(int part, int flag)
{
    logMessage("MasterPane create part ENTER  %d", part);
    if (part < 0 || part >= kMaxParts || partPanes_[part] || !engine_ || part >= engine_->getPartCount())
        return;
    PartEditorSetup setup;
    setup.part = part;
    setup.master = engine_;
    setup.firstParameter = DadudOzuduv::kFirstPartParameter + DadudOzuduv::kPartParameterCount * part;
    setup.engine = engine_->getPartEngine(part);
    if (auto* layered = dynamic_cast<RhLayeredSynth*>(setup.engine))
        setup.arpeggiator = layered->arpeggiator();
    setup.notices = engine_;
    setup.patchIndex = getPatchSearchIndex();
    setup.database = engine_->sampleDatabase();
    setup.instrumentIndex = setup.database ? setup.database->getInstrumentIndex() : nullptr;
    setup.afterBuild = &afterBuild_;
    setup.mixerParameter = MasterEngineBase::kBlockBase + kMixerPartOffset + part;
    setup.muteSolo = partMuteSolo();
    setup.meters[0] = partMeter(part, 0);
    setup.meters[1] = partMeter(part, 1);
    setup.services = this;
    setup.weights = static_cast<SorvelleWeights*>(this);
    setup.partOne = part > 0 ? partPanes_[0] : nullptr;
    setup.shared = 396;
    setup.pageGroup = &partPageGroup_;
    const kit::Point origin = partAreaOrigin();
    setup.x = std::int32_t(origin.x);
    setup.y = std::int32_t(origin.y);
    setup = productPartSetup(setup);
    bool refreshed = false;
    PartEditorInterface* pane = takeSteppedPane(part, refreshed);
    if (!pane && startingInSteps_) {
        // advancePartPaneBuild starts the pane here; its steps follow in later idle calls.
        setup.stepwise = true;
        stepsBegan_[part] = partRefreshes_[part];
        if (PartPaneMaker maker = partPaneStepMaker())
            pendingPane_ = maker(this, setup);
        pendingPart_ = pendingPane_ ? part : -1;
        return;
    }
    // A pane built ahead reads now what one built at this moment reads at its
    // construction, so that the two show the same.
    if (pane)
        pane->catchUpAtFirstShow(refreshed);
    if (!pane)
        if (PartPaneMaker maker = partPaneMaker())
            pane = maker(this, setup);
    if (!pane)
        pane = new StandInPartPane(this, setup);
    partPanes_[part] = pane;
    ++partPanesBuilt_;
    attachPartPane(part, flag);
}

// ---------------------------------------------------------------------------
// Panes built in steps
//
// Building a part's pane at once took one idle call of a large fraction of a second,
// which froze the window at the first show of each part. While the registered maker
// can build in steps, the window builds the panes of the parts not shown yet ahead
// of time, one step of a few milliseconds per idle call; a pane made so waits, whole
// and out of the window, until its page is first about to show, and is then wired in
// as a pane built at that moment would be.

bool MasterPane::advancePartPaneBuild()
{
    if (pendingPane_) {
        const int result = pendingPane_->buildNextStep();
        if (result > 0)
            return true;
        if (result == 0) {
            readyPanes_[pendingPart_] = pendingPane_;
        } else {
            logMessage("MasterPane: the pane of part %d could not be built in steps", pendingPart_);
            stepsFailed_[pendingPart_] = true;
            pendingPane_->forget();
        }
        pendingPane_ = nullptr;
        pendingPart_ = -1;
        return true;
    }
    if (!engine_ || !partPaneStepMaker())
        return false;
    const int parts = std::min(engine_->getPartCount(), int(kMaxParts));
    for (int p = 0; p < parts; ++p) {
        if (partPanes_[p] || readyPanes_[p] || stepsFailed_[p])
            continue;
        startingInSteps_ = true;
        createPart(p, 0);
        startingInSteps_ = false;
        if (!pendingPane_)
            stepsFailed_[p] = true;
        return true;
    }
    return false;
}

PartEditorInterface* MasterPane::takeSteppedPane(int part, bool& refreshed)
{
    refreshed = false;
    if (part < 0 || part >= kMaxParts)
        return nullptr;
    refreshed = partRefreshes_[part] != stepsBegan_[part];
    if (PartEditorInterface* ready = readyPanes_[part]) {
        readyPanes_[part] = nullptr;
        return ready;
    }
    if (!pendingPane_ || pendingPart_ != part)
        return nullptr;
    // The page shows before the steps ended: the rest of them run now.
    PartEditorInterface* pane = pendingPane_;
    pendingPane_ = nullptr;
    pendingPart_ = -1;
    int result = 1;
    while (result > 0)
        result = pane->buildNextStep();
    if (result == 0)
        return pane;
    stepsFailed_[part] = true;
    pane->forget();
    return nullptr;
}

void MasterPane::dropSteppedPanes()
{
    // A part editor's teardown expects a whole editor: the steps left run first.
    if (pendingPane_) {
        while (pendingPane_->buildNextStep() > 0) {
        }
        pendingPane_->forget();
    }
    pendingPane_ = nullptr;
    pendingPart_ = -1;
    for (PartEditorInterface*& ready : readyPanes_) {
        if (ready)
            ready->forget();
        ready = nullptr;
    }
}

void MasterPane::showMainPage(int page)
{
    if (page >= 0 && page < kMaxParts)
        ensurePartPane(page);
    shownPage_ = page;
    for (int p = 0; p < kMaxParts; ++p)
        if (partPanes_[p] && isChild(partPanes_[p]))
            setViewVisible(partPanes_[p], p == page);
}

void MasterPane::placePartPane(int part, PartEditorInterface* pane)
{
    addView(pane);
    setViewVisible(pane, shownPage_ == part);
}

void MasterPane::attachPartPane(int part, int flag)
{
    logMessage("MasterPane create part ENTER  %d", part);
    PartEditorInterface* pane = getPartPane(part);
    if (!pane)
        return;
    // The part menu belongs to the shown part's browser (pageChanged hands it on), so a
    // pane built out of sight leaves it where it is.
    if (kit::View* menu = partMenuView(); menu && part == shownPage_)
        pane->takePartMenu(menu);
    placePartPane(part, pane);
    if (part > 0 && partPanes_[0]) {
        partPanes_[0]->setFollowingBrowsers({pane->patchBrowser()});
        pane->refreshLoadLearns();
    }
    pane->rebuildParameterIndex(nullptr, nullptr, true, nullptr, nullptr);
    // The window's refreshes reached only the panes it had: a pane placed now shows the
    // part's values as the engine holds them (a part never loaded has only these).
    if (engine_)
        updatePartControls(part, 0, DadudOzuduv::kPartParameterCount);
    const int afterBuild = afterBuild_;
    afterBuild_ = 0;
    pane->showPartPage(PartEditorInterface::kStartPage);
    pane->applyStartupPreferences();
    if (engine_)
        engine_->addListener(pane->learnListener());
    if (flag) {
        selectPartInStrip(part);
        if (owner_) {
            HiddenControl refresh(-2, 0.0f);
            owner_->valueChanged(nullptr, &refresh);
        }
        if (engine_) {
            for (int group : kPartParameterGroups)
                pane->setParameter(group + part, engine_->getParameter(group + part));
            // Every browser value, so that a part first shown after the list display
            // (or the audition note, ...) changed shows what the other parts show.
            for (std::int32_t index = kBrowserFirstParameter; index <= kBrowserLastParameter; ++index)
                pane->showBrowserParameter(index, engine_->getParameter(index));
        }
        takeMixerMuteSolo(part);
        if (engine_)
            pane->setParameter(kPaneParameter, engine_->getParameter(kPaneParameter));
    }
    afterBuild_ = afterBuild;
    if (afterBuild_)
        pane->startupCommand(PartEditorInterface::kStartupCommand);
    logMessage("MasterPane create part EXIT  %d", part);
}

void MasterPane::updatePartControls(int part, int patchChanged, int parametersPerPart)
{
    if (!engine_ || part < 0 || part >= engine_->getPartCount() || parametersPerPart <= 0)
        return;
    if (part < kMaxParts)
        ++partRefreshes_[part];
    RhEngine* partEngine = engine_->getPartEngine(part);
    const int first = DadudOzuduv::kFirstPartParameter + parametersPerPart * part + (patchChanged ? 0 : 5);
    const int end = DadudOzuduv::kFirstPartParameter + parametersPerPart * (part + 1);
    SimpleString name;
    // The values are the engine's published atomics and the name has a lock of its
    // own, so the part's engine lock, which the render only tries, is not taken:
    // holding it even for a copy made the render drop whole buffers. A patch read
    // running meanwhile may leave some controls half old, half new; the read's end
    // reports parameters 1 and 2 of the part, and that report refreshes the part
    // again once the read is complete.
    for (int index = first; index < end; ++index)
        setParameterValue(index, engine_->getParameter(index));
    if (partEngine)
        partEngine->getPatchName(name, 1);
    showPartName(part, name.text());
    if (patchChanged)
        partRefreshedAfterLoad(part);
}

void MasterPane::getCurrentPartAndLayer(int* part, int* layer)
{
    int p = -1, l = -1;
    if (shownPage_ >= 0 && shownPage_ < kMaxParts) {
        p = shownPage_;
        if (PartEditorInterface* pane = getPartPane(p))
            l = pane->currentLayer();
    }
    if (part)
        *part = p;
    if (layer)
        *layer = l;
}

// ---------------------------------------------------------------------------
// Activity lights

void MasterPane::adoptActivityLights(ImageControl* const lights[kMaxParts])
{
    for (int i = 0; i < kMaxParts; ++i) {
        activityLights_[i] = lights[i];
        if (lights[i])
            lights[i]->setVisible(false);
    }
}

void MasterPane::setActivityLight(int part, bool, bool, kit::Bitmap* bitmap)
{
    ImageControl* light = activityLight(part);
    if (!light)
        return;
    if (!bitmap) {
        // Hiding gives the place back to the background under the light.
        light->setVisible(false);
        return;
    }
    const int count = engine_ ? std::min(engine_->getPartCount(), int(kMaxParts)) : kMaxParts;
    if (light->getBitmap() != bitmap)
        light->showHorizontalFrame(part, count, bitmap);
    light->setVisible(true);
}

void MasterPane::updateActivityLights()
{
    if (!engine_)
        return;
    kit::Bitmap* current = currentLightBitmap();
    kit::Bitmap* others = otherLightsBitmap();
    if (!current)
        current = BitmapCache::getBitmap(kCurrentLightId);
    if (!others)
        others = BitmapCache::getBitmap(kOtherLightsId);
    const int parts = std::min(engine_->getPartCount(), int(kMaxParts));
    for (int i = 0; i < parts; ++i) {
        if (!activityLights_[i])
            continue;
        auto* synth = dynamic_cast<SynthEngine*>(engine_->getPartEngine(i));
        const bool active = synth && synth->takeNoteActivity() > 0;
        const bool isCurrent = i == shownPage_;
        setActivityLight(i, active, isCurrent, active ? (isCurrent ? current : others) : nullptr);
    }
}

// ---------------------------------------------------------------------------
// Browsers and the operations on one part

int MasterPane::partOfControl(void* control, int* layer)
{
    if (!control)
        return -1;
    for (int p = 0; p < kMaxParts; ++p) {
        PartEditorInterface* pane = partPanes_[p];
        if (!pane)
            continue;
        if (pane->patchBrowser() == control)
            return p;
        for (int l = 0; l < 2; ++l)
            if (pane->layerBrowser(l) == control) {
                if (layer)
                    *layer = l;
                return p;
            }
    }
    return -1;
}

void MasterPane::showNextBrowser(void* browser)
{
    int layer = -1;
    int part = partOfControl(browser, &layer);
    if (part < 0)
        return;
    if (layer >= 0) {
        layer = (layer + 1) % 2;
        if (layer == 0)
            part = (part + 1) % kMaxParts;
        showMainPage(part);
        if (PartEditorInterface* pane = getPartPane(part)) {
            pane->showPartPage(PartEditorInterface::kLayerPageFirst);
            pane->showLayerTab(layer, PartEditorInterface::kLayerBrowserTab);
        }
        return;
    }
    part = (part + 1) % kMaxParts;
    showMainPage(part);
    if (PartEditorInterface* pane = getPartPane(part))
        pane->showPartPage(PartEditorInterface::kBrowserPage);
}

namespace {

bool partInRange(DadudOzuduv* engine, int part)
{
    return part >= 0 && part < (engine ? std::min(engine->getPartCount(), int(MasterPane::kMaxParts)) : 0);
}

} // namespace

void MasterPane::showModulation(int part, std::int32_t partParameter, int source)
{
    if (PartEditorInterface* pane = partInRange(engine_, part) ? getPartPane(part) : nullptr)
        pane->showModulation(partParameter, source);
}

void MasterPane::addModulation(int part, std::int32_t partParameter, int source)
{
    if (PartEditorInterface* pane = partInRange(engine_, part) ? getPartPane(part) : nullptr)
        pane->addModulation(partParameter, source);
}

void MasterPane::removeModulation(int part, std::int32_t partParameter)
{
    if (PartEditorInterface* pane = partInRange(engine_, part) ? getPartPane(part) : nullptr)
        pane->removeModulation(partParameter);
}

void MasterPane::fillModSourceMenu(PopupMenu* menu, int part)
{
    if (PartEditorInterface* pane = partInRange(engine_, part) ? getPartPane(part) : nullptr)
        pane->fillModSourceMenu(menu);
}

void MasterPane::decorateName(int part, const char* source, char* destination, int size)
{
    PartEditorInterface* pane = partInRange(engine_, part) ? getPartPane(part) : nullptr;
    if (pane)
        pane->decorateName(source, destination, size);
    else
        decorateName(source, destination, size);
}

void MasterPane::savePartPatch(int part, int argument)
{
    if (PartEditorInterface* pane = partInRange(engine_, part) ? getPartPane(part) : nullptr)
        pane->savePatch(argument);
}
