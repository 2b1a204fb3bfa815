// Which page the part editor shows: the start-up page, the custom controls page and
// the way back from it, the page kinds the window keeps, the tab strip, what a page
// switch changes around the pages, and the switch to a layer's page when the user
// turns that layer on.
#include "PartEditor.h"
#include "PartEditorPaneFaces.h"

#include "BitmapButtons.h"
#include "BrowserPane.h"
#include "ControlCaptions.h"
#include "ControlNames.h"
#include "LabelledComposites.h"
#include "LayerEditPage.h"
#include "LayerEditPane.h"
#include "MainWindowServices.h"
#include "PatchBrowserPane.h"
#include "PopupMenu.h"
#include "SectionTitles.h"
#include "PreferenceStore.h"
#include "SimpleString.h"
#include "PartParameterLayout.h"
#include "PartParameterNames.h"
#include "SynthEngine.h"
#include "StripSwitches.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// The state codes up to which a notification first brings back the start-up page.
constexpr std::int32_t kLastStartupCode = 2;
constexpr float kLayerOnThreshold = 0.01f;

} // namespace

std::int32_t PartEditor::pageKindOf(std::int32_t page)
{
    switch (page) {
    case kVorlPage:
        return 6;
    case kMainPage:
        return 1;
    case kEffectsPage:
        return 3;
    case kArpPage:
        return 4;
    case kCustomPage:
        return 5;
    default:
        return 0;
    }
}

void PartEditor::showStartupPage()
{
    SimpleString page;
    readPreferenceString("General", "BrastelStartupPage", page, nullptr);
    if (std::strcmp(page.text(), "Edit") == 0)
        showPage(kLayerAPage, false);
    else if (std::strcmp(page.text(), "MainControls") == 0)
        showPage(kMainPage, false);
    else
        showCustomControlsPage();
}

void PartEditor::rememberReturnPage()
{
    const std::int32_t shown = getCurrentPage();
    // The browser page is left for the layer A page: coming back shows an editing page.
    returnPage_ = shown == kBrowserPartPage ? kLayerAPage : shown;
    if (layerEdit_[0] && layerEdit_[currentLayer_ & 1])
        returnLayerSubPage_ = layerEdit_[currentLayer_ & 1]->getCurrentPage();
}

void PartEditor::showCustomControlsPage()
{
    if (getCurrentPage() != kCustomPage)
        rememberReturnPage();
    showPage(kCustomPage, false);
    if (StripSwitch* tabs = tabStrip())
        tabs->setIndex(0);
}

bool PartEditor::isBrowserShown() const
{
    const std::int32_t page = getCurrentPage();
    if (page == kBrowserPartPage)
        return true;
    if (page == kLayerAPage || page == kLayerBPage) {
        const LayerEditFace* edit = layerEdit_[page - kLayerAPage];
        return edit && edit->getCurrentPage() == LayerEditFace::kSoundSourceBrowserPage;
    }
    return false;
}

void PartEditor::drawBackgroundRect(kit::DrawContext* context, const kit::Rect& updateRect)
{
    if (isBrowserShown())
        fillBackgroundPlace(context);
    else
        PartEditorInterface::drawBackgroundRect(context, updateRect);
}

void PartEditor::recordPageKind()
{
    pageKind_->kind = pageKindOf(getCurrentPage());
    pageKind_->position = -1;
}

void PartEditor::showPageOfKind()
{
    switch (pageKind_->kind) {
    case 1:
        showPage(kMainPage, false);
        break;
    case 3:
        showPage(kEffectsPage, false);
        break;
    case 4:
        showPage(kArpPage, false);
        break;
    case 5:
        showCustomControlsPage();
        break;
    case 6:
        showPage(kVorlPage, false);
        break;
    case 7:
    case 8:
        if (layerEdit_[0]) {
            const int layer = pageKind_->kind - 7;
            showPage(kLayerAPage + layer, false);
            if (layerEdit_[layer])
                layerEdit_[layer]->showPage(LayerEditFace::kSynthPages, false);
        }
        break;
    default:
        showPage(kLayerAPage + (currentLayer_ & 1), false);
        break;
    }
}

void PartEditor::notifySubPanes(std::int32_t code)
{
    if (code <= kLastStartupCode && built_) {
        showPage(kLayerAPage, false);
        showStartupPage();
    }
    PartEditorInterface::notifySubPanes(code);
}

bool PartEditor::tabsVisible() const
{
    const StripSwitch* tabs = tabStrip();
    return tabs && tabs->isVisible();
}

void PartEditor::switchLayerOnActivity(int layer, float value)
{
    if (value <= kLayerOnThreshold)
        return;
    SimpleString setting;
    readPreferenceString("General", "CorvStyleSwitchLayerOnAct_v2", setting, "yes");
    if (strcasecmp(setting.text(), "yes") == 0)
        showPage(kLayerAPage + layer, false);
}

void PartEditor::takePartMenu(kit::View* menu)
{
    // The window's part menu shows with the full-size patch browser, on the browser page.
    partMenu_ = menu;
    if (auto* browser = dynamic_cast<PatchBrowserPane*>(patchBrowser_))
        browser->setExtraView(menu);
}

void PartEditor::pageShown(std::int32_t page, PageSwitchPane* pane)
{
    // The switches built during construction report before there is anything to adjust.
    if (!built_)
        return;
    // 1. The information panes go back to their first page.
    for (GOPane* info : patchInfo_) {
        if (auto* pages = dynamic_cast<PageSwitchPane*>(info))
            pages->showPage(0, false);
        else if (auto* face = dynamic_cast<LayerInfoFace*>(info))
            face->showInfoPage(0);
    }

    // 2. A layer edit pane's own pages.
    const bool fromLayer = pane && (pane == layerEdit_[0] || pane == layerEdit_[1]);
    if (fromLayer && browserSwitch_) {
        if (page == LayerEditFace::kSoundSourceBrowserPage) {
            browserSwitch_->showPage(kBlankSwitchPage, false);
        } else if (page != 5 && browserSwitch_->getCurrentPage() == kBlankSwitchPage) {
            browserSwitch_->showPage(kPatchBrowserPage, false);
        }
    }
    if (pane == effectsSwitch_) {
        if (page == 1 || page == 2)
            currentLayer_ = page - 1;
        if (getCurrentPage() != kEffectsPage)
            return;
    }

    // 3. The patch browser is full size only on the browser page; on every other page it
    // keeps to its compact column beside the page's controls.
    const std::int32_t shown = getCurrentPage();
    if (pane == this)
        if (auto* browser = dynamic_cast<BrowserPane*>(patchBrowser_))
            browser->setLayout(shown != kBrowserPartPage ? 1 : 0);

    // 4. What the page now shown changes around it.
    bool tabs = true;
    bool side = false;
    if (shown == kLayerAPage || shown == kLayerBPage) {
        const int layer = shown - kLayerAPage;
        if (LayerEditFace* edit = layerEdit_[layer]) {
            currentLayer_ = layer;
            if (layerPageSwitch_)
                layerPageSwitch_->showPage(layer, false);
            const std::int32_t sub = edit->getCurrentPage();
            tabs = sub <= 3 || sub > 5;
            side = sub <= 2;
            // The layer menu goes with the layer shown.
            GOPane* browser = edit->soundSourceBrowser();
            if (layerMenu_ && browser && layerMenu_->getParentView() != browser) {
                if (auto* holder = dynamic_cast<GOPane*>(layerMenu_->getParentView()))
                    holder->removeOwnedView(layerMenu_, false);
                browser->addControl(layerMenu_);
            }
        }
    } else if (shown == kBrowserPartPage) {
        tabs = false;
    }

    // 5. Tabs, layer menu, name bar, side pane.
    if (StripSwitch* strip = tabStrip())
        strip->setVisible(tabs);
    if (layerMenu_)
        layerMenu_->selectIndex(currentLayer_);
    if (auto* name = dynamic_cast<PageSwitchPane*>(nameBar_))
        name->showPage(tabs ? 1 : 0, false);
    if (sidePane_)
        sidePane_->showPage(side ? 1 : 0, false);

    // 6. The window learns whether a browser shows.
    if (isVisible()) {
        const bool browser = isBrowserShown();
        // The window's top strip makes room for a browser that opened.
        if (browser != pageKind_->browserShown && setup_.services)
            setup_.services->browserShown(browser);
        pageKind_->browserShown = browser;
    }

    // 7. The name bar goes to the front.
    if (nameBar_ && isChild(nameBar_)) {
        removeSubPane(nameBar_, false);
        addSubPane(nameBar_);
    }
    captionShownPage();
}

namespace {

// What the parameter names need of a part that has no synth engine (an empty part): no
// racks, no custom controls, no modulation envelopes of its own. A layer's, an LFO's or
// the arpeggiator's parameters are named alike in every part.
class NoPartEngine : public PartEngineView {
public:
    uint32_t featureFlags() override { return 0; }
    EffectsRack* layerRack(int) override { return nullptr; }
    EffectsRack* partRack(int) override { return nullptr; }
    int customControlLabel(int, SimpleString&) override { return 0; }
    int modEnvelopeBaseParameter(int) override { return -1; }
};

} // namespace

// The part's name bar starts where the window's top strip ends.
constexpr double kNameBarTop = 77;
// The part's pages show right of the window's browser column.
constexpr double kPagesLeft = 270;

void PartEditor::captionShownPage()
{
    if (!built_ || !isVisible())
        return;
    // A pane built again since (a preset chosen, another source kind) let go of the
    // captions placed in it: the editor's own hold on them is all that is left.
    controlCaptions_.erase(std::remove_if(controlCaptions_.begin(), controlCaptions_.end(),
                                          [](kit::View* caption) {
                                              if (caption->getParentView())
                                                  return false;
                                              caption->forget();
                                              return true;
                                          }),
                           controlCaptions_.end());
    const std::size_t before = controlCaptions_.size();
    auto* synth = dynamic_cast<SynthEngine*>(engine_);
    ControlCaptioner captioner(
        [synth, first = P_](const kit::Control* c) {
            // The controls carry the window's parameter numbers, the part's from its first.
            const std::int32_t index = c->getTag() - first;
            const std::string given = controlnames::nameOf(c);
            if (!given.empty())
                return given;
            if (c->getTag() < 0 || index < 0 || index >= PartLayout::kParameterCount)
                return std::string();
            SimpleString name(SimpleString::reserve256);
            NoPartEngine none;
            const char* text = synth ? synth->getParameterNameText(index, name, false, false)
                                     : ::getParameterNameText(none, index, name, false, false);
            return controlnames::readableLabel(text ? text : "");
        },
        // A browser names its own views; a patch's custom page shows the controls and
        // labels its designer placed, as designed.
        [](const kit::View* v) {
            const std::string type = v->getTypeName();
            return type.find("Browser") != std::string::npos || type == "CustomControlPane";
        },
        kNameBarTop, kPagesLeft);
    captioner.captionShown(this, controlCaptions_);
    titleShownPage();
    // The pane a caption sits in may be built again and release it while the editor
    // still lists it: the editor holds each caption itself.
    for (std::size_t k = before; k < controlCaptions_.size(); ++k)
        controlCaptions_[k]->remember();
}

void PartEditor::titleShownPage()
{
    // Each page gets its title once, when first shown (a page without room keeps none),
    // below the part's tabs.
    StripSwitch* tabs = tabStrip();
    const double top = tabs && tabs->isVisible() ? tabs->frameRect().bottom : kNameBarTop;
    auto firstShown = [this](kit::View* page) {
        return page && page->isVisible() && GOPane::isShownInFrame(page) && titledPages_.insert(page).second;
    };
    auto title = [this, top, &firstShown](kit::View* page, const char* text) {
        if (!firstShown(page))
            return;
        if (kit::View* label = placeSectionTitle(page, text, top))
            controlCaptions_.push_back(label);
    };
    const std::int32_t shown = getCurrentPage();
    if (shown == kLayerAPage || shown == kLayerBPage) {
        LayerEditFace* edit = layerEdit_[shown - kLayerAPage];
        const std::int32_t sub = edit ? edit->getCurrentPage() : -1;
        // The Edit page holds several groups: each is titled in its own region.
        auto* overview = sub == LayerEditPane::kEdit ? dynamic_cast<LayerEditPage*>(edit->pageAt(sub)) : nullptr;
        if (overview && firstShown(overview)) {
            for (int k = 0; k < LayerEditPage::kSectionCount; ++k) {
                const LayerEditPage::SectionRegion group = overview->sectionRegion(k);
                if (kit::View* label = placeSectionTitle(overview, group.title, top, &group.region))
                    controlCaptions_.push_back(label);
            }
        } else if (sub == LayerEditPane::kEnv)
            title(edit->pageAt(sub), "Envelopes");
        else if (sub == LayerEditPane::kFilter)
            title(edit->pageAt(sub), "Filter");
        else if (sub == LayerEditPane::kModMatrix)
            title(edit->pageAt(sub), "Modulation Matrix");
        else if (PageSwitchPane* mode = sub == LayerEditPane::kSynth ? edit->modePageSwitch() : nullptr) {
            static const char* const kSynthTitles[] = {"Synth", "FM", "Ring", "Wave Shaper", "Harmony"};
            const std::int32_t k = mode->getCurrentPage();
            if (k >= 0 && k < 5)
                title(mode->pageAt(k), kSynthTitles[k]);
        }
    } else if (shown == kArpPage) {
        title(arpeggiator_, "Arpeggiator");
    } else if (shown == kVelocityPage) {
        title(velocity_, "Velocity");
    } else if (shown == kEffectsPage && effectsSwitch_) {
        title(effectsSwitch_->pageAt(effectsSwitch_->getCurrentPage()), "Effects");
    }
}

int PartEditor::pageSwitch(int page) const
{
    if (page == kEffectsPage)
        return effectsSwitch_ ? effectsSwitch_->getCurrentPage() : -1;
    auto* pages = dynamic_cast<PageSwitchPane*>(pageAt(page));
    return pages ? pages->getCurrentPage() : -1;
}

void PartEditor::setPageSwitch(int page, int value)
{
    if (auto* pages = dynamic_cast<PageSwitchPane*>(pageAt(page)))
        pages->showPage(value, false);
}

int PartEditor::layerTab(int layer) const
{
    const LayerEditFace* edit = layerEdit_[layer & 1];
    return edit ? edit->getCurrentPage() : 0;
}

void PartEditor::showLayerTab(int layer, int tab)
{
    if (LayerEditFace* edit = layerEdit_[layer & 1])
        edit->showPage(tab, false);
}

int PartEditor::layerTabSwitch(int layer, int tab) const
{
    const LayerEditFace* edit = layerEdit_[layer & 1];
    auto* pages = edit ? dynamic_cast<PageSwitchPane*>(edit->pageAt(tab)) : nullptr;
    return pages ? pages->getCurrentPage() : 0;
}

void PartEditor::setLayerTabSwitch(int layer, int tab, int value)
{
    LayerEditFace* edit = layerEdit_[layer & 1];
    if (auto* pages = edit ? dynamic_cast<PageSwitchPane*>(edit->pageAt(tab)) : nullptr)
        pages->showPage(value, false);
}

int PartEditor::layerTabZeroSwitch() const
{
    LayerEditFace* edit = layerEdit_[currentLayer_ & 1];
    PageSwitchPane* mode = edit ? edit->modePageSwitch() : nullptr;
    return mode ? mode->getCurrentPage() : 0;
}

void PartEditor::setLayerTabZeroSwitch(int value)
{
    LayerEditFace* edit = layerEdit_[currentLayer_ & 1];
    if (PageSwitchPane* mode = edit ? edit->modePageSwitch() : nullptr)
        mode->showPage(value, false);
}

kit::View* PartEditor::layerBrowser(int layer)
{
    LayerEditFace* edit = layerEdit_[layer & 1];
    return edit ? edit->soundSourceBrowser() : nullptr;
}

kit::Control* PartEditor::nameBarControl(int k) const
{
    switch (k) {
    case 0:
        return vorlToggle_;
    case 1:
        return disabledToggle_;
    case 2:
        return layerToggle_[0];
    case 3:
        return layerToggle_[1];
    case 4:
        return bypass_;
    case 5:
        return arpToggle_;
    default:
        return nullptr;
    }
}

void PartEditor::updateMeters(float left, float right)
{
    meters_[0] = left;
    meters_[1] = right;
    refresh(left, right);
}

void PartEditor::decorateName(const char* source, char* destination, int size)
{
    if (!destination || size <= 0)
        return;
    std::snprintf(destination, size_t(size), "%s", source ? source : "");
}
