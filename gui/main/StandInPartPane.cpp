#include "StandInPartPane.h"

#include "SimpleString.h"

#include "ArpeggiatorPane.h"
#include "PopupMenu.h"
#include "StepEnvelopePane.h"
#include "StripSwitches.h"
#include "SynthEngine.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Stores release and loads acquire, so a thread that reads a maker also sees what was written
// before it was set.
std::atomic<PartPaneMaker> maker{nullptr};
std::atomic<PartPaneMaker> steppedMaker{nullptr};

} // namespace

void setPartPaneMaker(PartPaneMaker m) { maker.store(m, std::memory_order_release); }

PartPaneMaker partPaneMaker() { return maker.load(std::memory_order_acquire); }

void setSteppedPartPaneMaker(PartPaneMaker m) { steppedMaker.store(m, std::memory_order_release); }

// Gives the maker only when the same pointer was set through both setters. Setting a different
// part-pane maker therefore yields null here until the stepped setter names it as well. The
// pointer is loaded once into m, so the value returned is the one compared.
PartPaneMaker partPaneStepMaker()
{
    PartPaneMaker m = maker.load(std::memory_order_acquire);
    return m && m == steppedMaker.load(std::memory_order_acquire) ? m : nullptr;
}

PartEditorInterface::PartEditorInterface(std::int32_t stripStates, kit::Bitmap* stripBitmap, std::int32_t stripX,
                                         std::int32_t stripY, GOControlListener* owner, std::int32_t paneId,
                                         const PartEditorSetup& setup)
    : SwitchedPagePane(stripStates, stripBitmap, stripX, stripY, owner, paneId, nullptr), setup_(setup)
{
}

PartEditorInterface::~PartEditorInterface() = default;

// The page switch is taken out before the owned views are deleted and added again afterwards, so
// it outlives the clearing.
void PartEditorInterface::deleteOwnedViews()
{
    StripSwitch* strip = SwitchedPagePane::pageSwitch();
    GOPane::removeOwnedView(strip, false);
    GOPane::deleteOwnedViews();
    GOPane::addControl(strip);
}

// ---------------------------------------------------------------------------

PartEditorSetup productPartSetup(const PartEditorSetup& setup)
{
    PartEditorSetup out = setup;
    out.options[0] = 3;
    out.options[1] = 1;
    for (std::int32_t& flag : out.flags)
        flag = 1;
    out.colours[0] = kit::Color(120, 102, 58, 255);
    out.colours[1] = kit::Color(250, 224, 135, 255);
    out.colours[2] = kit::Color(182, 168, 53, 255);
    out.colours[3] = kit::Color(138, 129, 43, 255);
    return out;
}

// ---------------------------------------------------------------------------

StandInBrowser::StandInBrowser(GOControlListener* owner, int layerIndex) : GOPane(owner, 0), layer(layerIndex)
{
    setViewSize(kit::Rect(0, 0, 0, 0));
    setVisible(false);
}

// Like the other remote calls, logs its arguments as text and reports 1 whatever they are.
int StandInBrowser::remoteStepSelection(int next)
{
    remoteCalls.push_back("step " + std::to_string(next));
    return 1;
}

int StandInBrowser::remoteSelectItem(int index)
{
    remoteCalls.push_back("select " + std::to_string(index));
    return 1;
}

// The name handed out is the type name for every index.
int StandInBrowser::remoteItemName(int index, SimpleString& out)
{
    remoteCalls.push_back("name " + std::to_string(index));
    out.assign(getTypeName());
    return 1;
}

int StandInBrowser::remoteStepFilterColumn(int direction, int column, float value)
{
    // The value is cut to a whole number, so 64.9 is logged as 64.
    remoteCalls.push_back("column " + std::to_string(direction) + " " + std::to_string(column) + " " +
                          std::to_string(int(value)));
    return 1;
}

// A null project is recorded as an empty string, which keeps one entry per call. The items are not
// kept.
void StandInBrowser::addToProject(const StringList&, const char* project) { projects.push_back(project ? project : ""); }

StandInPartPane::StandInPartPane(GOControlListener* owner, const PartEditorSetup& setup)
    : PartEditorInterface(2, nullptr, 0, 0, owner, 0, productPartSetup(setup))
{
    setViewSize(kit::Rect(0, 0, kFullWidth, kHeight));
    for (int b = 0; b < 3; ++b) {
        // Slots 0, 1 and 2 get layers -1, 0 and 1, the numbering browser() reverses: a negative
        // layer finds slot 0.
        browsers_[b] = new StandInBrowser(this, b - 1);
        addView(browsers_[b]);
    }
    // The layers' envelope pages, held here until the part editor places them.
    if (auto* synth = dynamic_cast<SynthEngine*>(setup.engine)) {
        // Three envelopes give kMaxPages, two give 4.
        const int pages = synth->modEnvelopeCount() > 2 ? StepEnvelopePane::kMaxPages : 4;
        const EnvelopePaneBitmaps bitmaps = EnvelopePaneBitmaps::product();
        for (int l = 0; l < 2; ++l) {
            envelopes_[l] = new StepEnvelopePane(synth, setup.x, setup.y, this, setup.firstParameter, l, pages, bitmaps);
            addSubPane(envelopes_[l]);
            GOPane::setViewVisible(envelopes_[l], false);
        }
    }
    // The arpeggiator page, held here until the part editor places it.
    if (setup.arpeggiator) {
        // The parameter setup hides the method of that name, hence this->. The colours are read
        // from the method's result, since productPartSetup replaced the caller's.
        const PartEditorSetup& product = this->setup();
        arpeggiator_ = new ArpeggiatorPane(setup.engine, setup.arpeggiator, setup.x, setup.y, this,
                                           setup.firstParameter, setup.firstParameter + ArpeggiatorPane::kArpOffset,
                                           setup.part, nullptr,
                                           product.colours[0], product.colours[1], product.colours[2],
                                           product.colours[3]);
        addSubPane(arpeggiator_);
        GOPane::setViewVisible(arpeggiator_, page_ == kArpPage);
    }
}

// Each sub-pane is detached before its reference is given up and its pointer cleared. The views
// still owned go last.
StandInPartPane::~StandInPartPane()
{
    if (arpeggiator_) {
        removeSubPane(arpeggiator_, true);
        arpeggiator_->forget();
        arpeggiator_ = nullptr;
    }
    for (StepEnvelopePane*& page : envelopes_) {
        if (!page)
            continue;
        removeSubPane(page, true);
        page->forget();
        page = nullptr;
    }
    deleteOwnedViews();
}

// A page out of range changes nothing. Calling it with the current page is useful, as it works out
// the visibility afresh.
void StandInPartPane::showPartPage(int page)
{
    if (page < 0 || page >= kPageCount)
        return;
    page_ = page;
    // Other pages leave currentLayer_ alone, so the layer last shown stays current while, say, the
    // arpeggiator page is up.
    if (page == kLayerPageFirst || page == kLayerPageFirst + 1)
        currentLayer_ = page - kLayerPageFirst;
    // The browsers are views of their pages.
    GOPane::setViewVisible(browsers_[0], page == kBrowserPage);
    for (int l = 0; l < 2; ++l)
        GOPane::setViewVisible(browsers_[1 + l], page == kLayerPageFirst + l && layerTabs_[l] == kLayerBrowserTab);
    // The envelope page lies on the layer's first tab.
    for (int l = 0; l < 2; ++l)
        if (envelopes_[l])
            GOPane::setViewVisible(envelopes_[l], page == kLayerPageFirst + l && layerTabs_[l] == 0);
    if (arpeggiator_)
        GOPane::setViewVisible(arpeggiator_, page == kArpPage);
}

GOPane* StandInPartPane::arpeggiatorPane() { return arpeggiator_; }

bool StandInPartPane::isArpeggiatorVisible() const
{
    return arpeggiator_ && page_ == kArpPage && arpeggiator_->isVisible();
}

// Switches are kept for pages 1 and 4. The setter drops a value for another page, and reading one
// gives -1.
int StandInPartPane::pageSwitch(int page) const
{
    if (page != 1 && page != 4)
        return -1;
    return pageSwitches_[page];
}

void StandInPartPane::setPageSwitch(int page, int value)
{
    if (page == 1 || page == 4)
        pageSwitches_[page] = value;
}

// Only the lowest bit of the layer counts, so 2 means layer 0 and -1 means layer 1. A tab set
// while its layer's page is hidden is stored and takes effect when that page is shown.
void StandInPartPane::showLayerTab(int layer, int tab)
{
    if (tab < 0 || tab > 7)
        return;
    layerTabs_[layer & 1] = tab;
    showPartPage(page_);
}

// A tab out of range reads as 0, the same as a switch not yet set.
int StandInPartPane::layerTabSwitch(int layer, int tab) const
{
    return tab >= 0 && tab < 8 ? layerTabSwitches_[layer & 1][tab] : 0;
}

void StandInPartPane::setLayerTabSwitch(int layer, int tab, int value)
{
    if (tab >= 0 && tab < 8)
        layerTabSwitches_[layer & 1][tab] = value;
}

bool StandInPartPane::browserShowsTagPage(int layer) const { return browser(layer)->tagPage; }

void StandInPartPane::setFollowingBrowsers(const std::vector<kit::View*>& browsers)
{
    browsers_[0]->followers = browsers;
}

void StandInPartPane::refreshLoadLearns() { ++browsers_[0]->loadLearnRefreshes; }

void StandInPartPane::showBrowserParameter(std::int32_t index, float value)
{
    // Both ends are included, and the array has a slot for each: kBrowserFirstParameter lands in
    // slot 0.
    if (index >= kBrowserFirstParameter && index <= kBrowserLastParameter)
        browsers_[0]->shownValues[index - kBrowserFirstParameter] = value;
}

void StandInPartPane::takePartMenu(kit::View* menu) { browsers_[0]->partMenu = menu; }

void StandInPartPane::updateMeters(float left, float right)
{
    meterLevels[0] = left;
    meterLevels[1] = right;
    // The window's refresh of the shown part: the live views of the shown envelope
    // page follow the engine.
    for (StepEnvelopePane* page : envelopes_)
        if (page && page->isVisible())
            page->idle();
}

void StandInPartPane::showModulation(std::int32_t partParameter, int source)
{
    modulationCalls.push_back({'s', partParameter, source});
}

void StandInPartPane::addModulation(std::int32_t partParameter, int source)
{
    modulationCalls.push_back({'a', partParameter, source});
}

void StandInPartPane::removeModulation(std::int32_t partParameter)
{
    // A removal has no source, so -1 fills the field.
    modulationCalls.push_back({'r', partParameter, -1});
}

void StandInPartPane::fillModSourceMenu(PopupMenu*) { ++menuFills; }

void StandInPartPane::decorateName(const char* source, char* destination, int size)
{
    if (!destination || size <= 0)
        return;
    // snprintf cuts and ends the text within size: "Filter" with size 4 becomes "Fil". A null
    // source gives an empty string.
    std::snprintf(destination, size_t(size), "%s", source ? source : "");
}

bool StandInPartPane::rangeHandles(int, kit::Control* handles[3])
{
    // The handles are cleared even though the answer is false, so the caller is not left with old
    // pointers.
    for (int i = 0; i < 3; ++i)
        handles[i] = nullptr;
    return false;
}

// The counter is atomic, so the count stays right if reports arrive on several threads.
void StandInPartPane::learnChanged(int, MidiLearn*, MidiLearnManager*, int) { ++learnReports; }
