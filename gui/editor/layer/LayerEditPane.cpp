#include "LayerEditPane.h"

#include "ControlNames.h"

#include "BitmapButtons.h"
#include "Bitmap.h"
#include "BrowserPane.h"
#include "DiagnosticsLog.h"
#include "GranularPane.h"
#include "EditorBitmaps.h"
#include "FilterPane.h"
#include "LayerEditPage.h"
#include "LayerSidePanes.h"
#include "LayerModMatrixPane.h"
#include "MainWindowServices.h"
#include "OscillatorPages.h"
#include "PartEditor.h"
#include "PartItemBrowser.h"
#include "SenderControls.h"
#include "SoundSourceBrowserPane.h"
#include "StepEnvelopePane.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "SynthEngine.h"
#include "UnisonPage.h"
#include "UndoManager.h"
#include "ValueConversions.h"
#include "VenniraPane.h"
#include "WaveShaperPane.h"

namespace {

constexpr std::int32_t kSynthPageCount = 5;
constexpr int kLayerEnvelopePages = 4;
constexpr double kLampStep = 68;
// A lamp takes clicks this far around its picture.
constexpr double kLampMargin = 5;
constexpr double kAreaSize = 22;
const char* const kSynthTitles[kSynthPageCount] = {"MAIN", "FM", "RING", "WS", "HARM"};

} // namespace

void LayerEditPane::drawBackgroundRect(kit::DrawContext* context, const kit::Rect& updateRect)
{
    if (getCurrentPage() == kSoundSourceBrowserPage)
        fillBackgroundPlace(context);
    else
        LayerEditFace::drawBackgroundRect(context, updateRect);
}

LayerEditPane::LayerEditPane(const LayerEditSetup& s)
    : LayerEditFace(s.owner, s.layerBase), b_(s.layerBase), P_(s.partBase), L_(s.layerBase - s.partBase),
      layer_(s.layer), engine_(s.engine), pageGroup_(s.pageGroup), pageKind_(s.pageKind),
      envelopeSelector_(s.envelopeSelector), routingHost_(s.routingHost), placeholder_(new LayerSubPage(this))
{
    const std::int32_t x = s.x;
    const std::int32_t y = s.y;
    auto* synth = dynamic_cast<SynthEngine*>(engine_);

    // 1. The layer page's background, below the window's strip and the part's tabs,
    // while the pane keeps the window's corner as the part editor does.
    kit::Bitmap* background = getBitmap(kBackgroundId);
    setBackground(background, x, y + PartEditor::kPartBackgroundTop);
    const kit::Rect area(0, 0, x + background->getWidth(), y + PartEditor::kPartBackgroundTop + background->getHeight());
    setViewSize(area, false);
    setMouseableArea(area);

    // 2. The envelope editor, linked with the envelope selectors of the part editors.
    logMessage("    Before StepEnvelopePane ctor ");
    if (synth) {
        envPage_ = new StepEnvelopePane(synth, x + 4, y + 150, this, P_, layer_, kLayerEnvelopePages,
                                        EnvelopePaneBitmaps::product());
        PageGroup::addPane(pageGroup_, static_cast<PageSwitchPane*>(envPage_), kEnvelopeGroup, -1, 0);
        linkEnvelopeSelectorPresets(envelopeSelector_, static_cast<StepEnvelopePane*>(envPage_));
    } else {
        envPage_ = new GOPane(this, -1);
    }

    // 3. The MAIN synth page, which the Edit page's source pane works with.
    for (int k = 0; k < LayerSubPage::kSectionCount; ++k)
        if (s.sectionPages[k])
            s.sectionPages[k]->setOwner(this);
    sections_[LayerSubPage::kMain] = s.sectionPages[LayerSubPage::kMain] ? s.sectionPages[LayerSubPage::kMain]
                                                                          : new LayerSubPage(this);

    // 4. The Edit page.
    editPage_ = new LayerEditPage(x, y, this, P_, b_, layer_, engine_, s.routingHost, s.lfoSelector,
                                  s.layerBackground, s.sourcePane);
    addPage(editPage_, "Edit");

    // 6. The Env page, its click area on the Edit page and its way back.
    addPage(envPage_, "Env");
    areas_[kA1] = makeArea(editPage_, x + 733, y + 349, kAreaSize, kAreaSize, "Envelopes Page");
    // Left of the envelope's preset menu, clear of it.
    areas_[kB1] = makeArea(envPage_, x + 484, y + 168, kAreaSize, kAreaSize, "Back");

    // 8. The Filter page; its preset selector shows on the Edit page too.
    filterPage_ = s.filterPage ? s.filterPage : new LayerSubPage(this);
    filterPage_->setOwner(this);
    if (kit::Control* selector = static_cast<LayerSubPage*>(filterPage_)->presetSelector()) {
        // The Edit page holds a reference of its own; the filter page keeps its one.
        selector->remember();
        editPage_->addControl(selector);
        controlnames::setName(selector, "Filter Presets");
    }
    addPage(filterPage_, "Filter");
    areas_[kA2] = makeArea(editPage_, x + 720, y + 178, kAreaSize, kAreaSize, "Filter Page");
    areas_[kB2] = makeArea(filterPage_, x + 509, y + 178, kAreaSize, kAreaSize, "Back");
    areas_[kA3] = makeArea(editPage_, x + 262, y + 178, kAreaSize, kAreaSize, "Mod Matrix Page");

    // 10. The Mod Matrix page: every routing of the part seen from this layer, whose
    // listener is the part editor.
    modMatrixPage_ = new LayerModMatrixPane(x, y, P_, s.owner, synth, layer_, extendedModulation,
                                            getBitmap(LayerModMatrixPane::kBackgroundId),
                                            getBitmap(LayerModMatrixPane::kPageStripId));
    // The page takes clicks over the whole layer page, its way back included.
    modMatrixPage_->setViewSize(area, false);
    modMatrixPage_->setMouseableArea(area);
    addPage(modMatrixPage_, "Mod Matrix");
    if (auto* pages = dynamic_cast<PageSwitchPane*>(modMatrixPage_))
        PageGroup::addPane(pageGroup_, pages, kModMatrixGroup, -1, 0);
    areas_[kB3] = makeArea(modMatrixPage_, x + 533, y + 166, kAreaSize, kAreaSize, "Back");

    // 11. The layer's sound-source browser.
    logMessage("    Before ctor Voice Browser Pane %d", layer_);
    if (s.instrumentIndex) {
        BrowserSettings settings;
        settings.owner = s.browserOwner;
        settings.listener = this;
        settings.x = 0;
        settings.y = y + partbrowser::kTopOffset;
        settings.index = s.instrumentIndex;
        settings.engine = engine_;
        settings.background = s.browserBackground;
        // The library is chosen from a menu over the first column.
        settings.libraryLevelMode = true;
        settings.menuLevelMode = 1;
        auto* browser = new SoundSourceBrowserPane(this, settings, s.browserHost, layer_);
        browser->build();
        browser_ = browser;
    } else {
        browser_ = new GOPane(this, -1);
    }
    addPage(browser_, "");

    // 12. The blank page, and the Edit page's way to the synth pages.
    blankPage_ = new GOPane(this, -1);
    addPage(blankPage_, "");
    areas_[kA4] = makeArea(editPage_, x + 490, y + 178, kAreaSize, kAreaSize, "Pages");

    // 14. The synth pages with their own strip switch.
    synthPages_ = new SwitchedPagePane(kSynthPageCount, getBitmap(kSynthSwitchId), x + 275, y + 196, this, -1,
                                       nullptr);
    addPage(synthPages_, "");
    auto section = [&](int k) {
        if (!sections_[k])
            sections_[k] = s.sectionPages[k] ? s.sectionPages[k] : new LayerSubPage(this);
        return sections_[k];
    };
    auto addSynthPage = [&](int page, LayerSubPage* pane) {
        synthPages_->addPage(pane, pane == placeholder_ ? "" : kSynthTitles[page]);
        synthTitles_[page] = pane == placeholder_ ? nullptr : kSynthTitles[page];
    };
    addSynthPage(kMainPage, section(LayerSubPage::kMain));
    addSynthPage(kFmPage, section(LayerSubPage::kFm));
    addSynthPage(kRingPage, section(LayerSubPage::kRing));

    // 16. The wave shaper and 17. the voice multipliers, where the engine has them; a
    // missing page leaves an empty one in its place, so the later indexes hold.
    const bool waveShaper = synth && synth->hasFeature(kWaveShaperFeature);
    addSynthPage(kWaveShaperPage, waveShaper ? section(LayerSubPage::kWaveShaper) : placeholder_);
    const bool multiplier = synth && synth->hasFeature(kMultiplierFeature);
    if (multiplier) {
        // Unison and granular are built for their switches, but not shown.
        section(LayerSubPage::kUnison);
        addSynthPage(kHarmonicsPage, section(LayerSubPage::kHarmonics));
        section(LayerSubPage::kGranular);
    } else {
        addSynthPage(kHarmonicsPage, placeholder_);
    }
    // Pages given for sections the engine lacks are not used.
    for (int k = 0; k < LayerSubPage::kSectionCount; ++k)
        if (s.sectionPages[k] && sections_[k] != s.sectionPages[k])
            s.sectionPages[k]->forget();

    // 18. The section lamps: the layer, FM, ring and wave shaper follow their on
    // parameters; the multiplier's three are set by the "vma" display.
    const std::int32_t lampTags[LayerSubPage::kSectionCount] = {
        b_ + kLayerOnOffset, b_ + kFmOffset, b_ + kRingOffset, b_ + kWaveShaperOffset, -1, -1, -1};
    for (int k = 0; k < LayerSubPage::kSectionCount; ++k) {
        auto* lamp = new TriStateButton(x + 307 + kLampStep * k, y + 220, this, lampTags[k], getBitmap(kLampId));
        lamps_[k] = lamp;
        static const char* const kLampNames[LayerSubPage::kSectionCount] = {"Layer", "FM", "Ring", "Wave Shaper",
                                                                            "Unison", "Harmonics", "Grains"};
        controlnames::setName(lamp, kLampNames[k]);
        if (k == LayerSubPage::kUnison || k == LayerSubPage::kGranular)
            continue;
        synthPages_->addControl(lamp);
        // The harmonics lamp takes the unison lamp's place, which is not shown.
        if (k == LayerSubPage::kHarmonics) {
            kit::Rect r = lamp->getViewSize();
            r.offset(-kLampStep, 0);
            lamp->setViewSize(r, true);
        }
    }
    for (TriStateButton* lamp : lamps_) {
        kit::Rect r = lamp->getViewSize();
        r.left -= kLampMargin;
        r.top -= kLampMargin;
        r.right += kLampMargin;
        r.bottom += kLampMargin;
        lamp->setMouseableArea(r);
    }

    // Off-view holders of "vmt" and "vma", so that the part editor's values reach
    // this pane's own display.
    for (std::int32_t offset : {kMultiplierTypeOffset, kMultiplierOffset}) {
        auto* holder = new WhiteTextLabel(-99, -99, this, 30, 30);
        holder->setTag(b_ + offset);
        holder->setVisible(false);
        addControl(holder);
    }

    // 19. The way back from every synth page there is.
    for (int k = 0; k < LayerSubPage::kSectionCount; ++k)
        if (sections_[k])
            backAreas_[k] = makeArea(sections_[k], x + 524, y + 169, kAreaSize, kAreaSize, "Back");
}

LayerEditPane::~LayerEditPane()
{
    auto dropArea = [](WhiteTextLabel*& label) {
        if (!label)
            return;
        if (auto* holder = dynamic_cast<GOPane*>(label->getParentView()))
            holder->removeOwnedView(label, false);
        label->forget();
        label = nullptr;
    };
    for (WhiteTextLabel*& label : areas_)
        dropArea(label);
    for (WhiteTextLabel*& label : backAreas_)
        dropArea(label);

    PageGroup::removePane(pageGroup_, this);
    if (auto* env = dynamic_cast<PageSwitchPane*>(envPage_))
        PageGroup::removePane(pageGroup_, env);
    if (auto* matrix = dynamic_cast<PageSwitchPane*>(modMatrixPage_))
        PageGroup::removePane(pageGroup_, matrix);
    PageGroup::removePane(pageGroup_, synthPages_);

    // The pages, in the order they were built.
    for (GOPane* page : {static_cast<GOPane*>(editPage_), browser_, envPage_, filterPage_, modMatrixPage_, blankPage_,
                         static_cast<GOPane*>(synthPages_)}) {
        removeSubPane(page, true);
        page->forget();
    }
    for (TriStateButton*& lamp : lamps_) {
        if (lamp->getParentView())
            static_cast<GOPane*>(lamp->getParentView())->removeOwnedView(lamp, false);
        lamp->forget();
        lamp = nullptr;
    }
    for (LayerSubPage*& page : sections_)
        if (page) {
            page->forget();
            page = nullptr;
        }
    placeholder_->forget();
    deleteOwnedViews();
}

WhiteTextLabel* LayerEditPane::makeArea(GOPane* page, std::int32_t x, std::int32_t y, std::int32_t width,
                                        std::int32_t height, const char* name)
{
    auto* label = new WhiteTextLabel(x, y, this, width, height);
    // Named by the page it leads to, for the caption the page places beside it. On the
    // Edit page the caption says "Page" where the group's title beside it names the
    // group (the synth's box, whose own switch reads "Synth", leads to its "Pages"):
    // one text names the group, the other the way to its page.
    controlnames::setName(label, name);
    label->showAsButton();
    page->addView(label);
    return label;
}

PageSwitchPane* LayerEditPane::modePageSwitch() { return synthPages_; }

GOPane* LayerEditPane::editPage() { return editPage_; }

StepEnvelopePane* LayerEditPane::stepEnvelopePage() const { return dynamic_cast<StepEnvelopePane*>(envPage_); }

TriStateButton* LayerEditPane::lamp(int section) const
{
    return section >= 0 && section < LayerSubPage::kSectionCount ? lamps_[section] : nullptr;
}

WhiteTextLabel* LayerEditPane::backArea(int section) const
{
    return section >= 0 && section < LayerSubPage::kSectionCount ? backAreas_[section] : nullptr;
}

LayerSubPage* LayerEditPane::sectionPage(int section) const
{
    if (section < 0 || section >= LayerSubPage::kSectionCount)
        return nullptr;
    return sections_[section] ? sections_[section] : placeholder_;
}

LayerSubPage* LayerEditPane::sourcePane() const { return editPage_->sourcePane(); }

const char* LayerEditPane::shownSynthPage() const
{
    if (getCurrentPage() != kSynth)
        return nullptr;
    const std::int32_t page = synthPages_->getCurrentPage();
    return page >= 0 && page < kSynthPageCount ? synthTitles_[page] : nullptr;
}

void LayerEditPane::showSoundSource(const char* name, LibraryItemRef* item, Index* index)
{
    sourcePane()->showSoundSource(name, item, index);
    sections_[LayerSubPage::kMain]->showSoundSource(name, item, index);
}

// ---------------------------------------------------------------------------
// The voice multiplier's indicators

void LayerEditPane::setParameter(std::int32_t tag, float value)
{
    if (tag == b_ + kMultiplierOffset) {
        showMultiplier(value);
        return;
    }
    GOPane::setParameter(tag, value);
    // A new type alone moves the light to its section while the multiplier is on.
    if (tag == b_ + kMultiplierTypeOffset && engine_)
        showMultiplier(engine_->getParameter(L_ + kMultiplierOffset));
}

void LayerEditPane::showMultiplier(float value)
{
    static const int kMultiplierSections[3] = {LayerSubPage::kUnison, LayerSubPage::kHarmonics,
                                               LayerSubPage::kGranular};
    LayerSubPage* source = sourcePane();
    auto set = [](kit::Control* control, float v) {
        if (control) {
            control->setValue(v);
            control->setDirty(true);
        }
    };
    for (int k : kMultiplierSections) {
        if (sections_[k])
            set(sections_[k]->onSwitch(), 0);
        set(lamps_[k], 0);
        set(source->sectionButton(k), 0);
        set(source->sectionLamp(k), 0);
    }
    if (!(value > kMultiplierOnThreshold))
        return;
    for (int k : kMultiplierSections) {
        set(source->sectionLamp(k), 0);
        set(lamps_[k], kDimLamp);
    }
    const std::int32_t type = engine_ ? parameterValueToIndex(engine_->getParameter(L_ + kMultiplierTypeOffset)) : 0;
    int lit = LayerSubPage::kUnison;
    if (type >= 0 && type < 3) {
        lit = kMultiplierSections[type];
        if (sections_[lit])
            set(sections_[lit]->onSwitch(), 1);
    }
    set(lamps_[lit], 1);
    set(source->sectionButton(lit), 1);
    set(source->sectionLamp(lit), 1);
}

int LayerEditPane::multiplierSectionOf(const kit::Control* control) const
{
    if (!control)
        return -1;
    LayerSubPage* source = sourcePane();
    for (int k : {int(LayerSubPage::kUnison), int(LayerSubPage::kHarmonics), int(LayerSubPage::kGranular)}) {
        const bool own = sections_[k] && control == sections_[k]->onSwitch();
        if (own || control == lamps_[k] || control == source->sectionButton(k) || control == source->sectionLamp(k))
            return k;
    }
    return -1;
}

void LayerEditPane::sendToOwner(kit::DrawContext* context, std::int32_t tag, float value)
{
    GOControlListener* owner = getOwner();
    if (!owner)
        return;
    HiddenControl change(tag, value);
    owner->valueChanged(context, &change);
}

// ---------------------------------------------------------------------------
// Control changes

void LayerEditPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    LayerSubPage* source = sourcePane();

    // 1. The source pane's section areas open their synth page.
    static const int kAreaPages[][2] = {{LayerSubPage::kFm, kFmPage},
                                        {LayerSubPage::kRing, kRingPage},
                                        {LayerSubPage::kWaveShaper, kWaveShaperPage},
                                        {LayerSubPage::kHarmonics, kHarmonicsPage}};
    for (const auto& [section, page] : kAreaPages)
        if (control == source->sectionArea(section)) {
            synthPages_->showPage(page, false);
            showPage(kSynth, false);
        }

    // 2. The voice multiplier's switches and lamps: on or off with their own type.
    const int multiplier = multiplierSectionOf(control);
    if (multiplier >= 0) {
        sendToOwner(context, b_ + kMultiplierOffset, control->getValue());
        const std::int32_t type = multiplier == LayerSubPage::kHarmonics  ? 1
                                  : multiplier == LayerSubPage::kGranular ? 2
                                                                          : 0;
        sendToOwner(context, b_ + kMultiplierTypeOffset, indexToParameterValue(type));
        return;
    }

    // 3. The click areas.
    if (control == areas_[kA1]) {
        showEnvelopeOfSelector();
        showPage(kEnv, false);
    } else if (control == areas_[kA2]) {
        showPage(kFilter, false);
    } else if (control == areas_[kA3]) {
        showPage(kModMatrix, false);
    } else if (control == areas_[kA4]) {
        synthPages_->showPage(kMainPage, false);
        showPage(kSynth, false);
    } else if (control == areas_[kB1] || control == areas_[kB2] || control == areas_[kB3]) {
        showPage(kEdit, false);
    } else {
        for (WhiteTextLabel* back : backAreas_)
            if (back && control == back)
                showPage(kEdit, false);
    }

    // 4. The sound-source step buttons of the MAIN page and of the source pane.
    LayerSubPage* main = sections_[LayerSubPage::kMain];
    if (control == main->previousButton() || control == source->previousButton())
        stepBrowser(false);
    else if (control == main->nextButton() || control == source->nextButton())
        stepBrowser(true);

    // 5. The source pane's picture opens the layer's browser, with the layer on.
    if (control == source->pictureArea())
        openBrowser(context);

    // 6 and 7. Everything goes on to the part editor.
    GOPane::valueChanged(context, control);
}

void LayerEditPane::showEnvelopeOfSelector()
{
    auto* env = dynamic_cast<PageSwitchPane*>(envPage_);
    if (!env || !envelopeSelector_)
        return;
    const std::int32_t chosen = envelopeSelector_->getCurrentPage();
    if (chosen >= 0 && chosen < env->getPageCount())
        env->showPage(chosen, false);
}

void LayerEditPane::stepBrowser(bool forward)
{
    if (auto* browser = dynamic_cast<BrowserPane*>(browser_))
        browser->stepSelection(forward);
}

void LayerEditPane::openBrowser(kit::DrawContext* context)
{
    if (pageKind_) {
        pageKind_->kind = 0;
        pageKind_->position = -1;
    }
    if (!browser_)
        return;
    UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr;
    if (undo)
        undo->suspend(kBrowserUndoToken);
    HiddenControl layerOn(b_ + kLayerOnOffset, 1.0f);
    valueChanged(context, &layerOn);
    showPage(kBrowser, false);
    if (undo)
        undo->resume(kBrowserUndoToken);
}

// ---------------------------------------------------------------------------
// Idle

std::int32_t LayerEditPane::idle()
{
    if (routingHost_)
        routingHost_->idle();
    if (browser_)
        browser_->idle();
    if (GOPane* waveform = sourcePane()->waveformPane())
        waveform->idle();
    for (int k : {int(LayerSubPage::kMain), int(LayerSubPage::kFm), int(LayerSubPage::kRing)})
        if (GOPane* waveform = sections_[k]->waveformPane())
            waveform->idle();
    if (LayerSubPage* granular = sections_[LayerSubPage::kGranular])
        granular->idle();
    envPage_->idle();
    return 0;
}

// ---------------------------------------------------------------------------

GOPane* makeLayerEditPane(const PartPaneRequest& request)
{
    LayerEditSetup setup;
    setup.x = request.x;
    setup.y = request.y;
    setup.owner = request.owner;
    setup.layerBase = request.paneBase;
    setup.layer = request.index & 1;
    setup.engine = request.engine;
    setup.partBase = request.firstParameter;
    makeOscillatorPages(setup, request);
    setup.browserBackground = request.background;
    if (request.setup) {
        setup.pageGroup = request.setup->pageGroup;
        setup.instrumentIndex = request.setup->instrumentIndex;
        setup.browserOwner = request.setup->services;
    }
    if (PartEditor* editor = request.editor) {
        setup.routingHost = editor->routingHostPane(setup.layer);
        setup.lfoSelector = editor->lfoSelectorPane();
        setup.envelopeSelector = editor->envelopeSelectorPane(setup.layer);
        setup.layerBackground = editor->layerBackgroundPane();
        setup.pageKind = &editor->pageKindRecord();
        setup.browserHost = editor;
    }
    setup.sectionPages[LayerSubPage::kUnison] =
        makeUnisonPage(setup.x, setup.y, setup.layerBase, setup.owner, setup.engine, setup.layer);
    setup.sectionPages[LayerSubPage::kGranular] = makeGranularPane(setup.x, setup.y, setup.layerBase, setup.partBase,
                                                                   setup.owner, setup.engine, setup.layer);
    setup.sectionPages[LayerSubPage::kWaveShaper] = makeWaveShaperPage(setup);
    setup.sectionPages[LayerSubPage::kHarmonics] = makeHarmonyPage(setup);
    setup.filterPage = makeLayerFilterPage(setup);
    return new LayerEditPane(setup);
}
