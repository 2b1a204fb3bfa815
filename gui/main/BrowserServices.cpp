// The window's services around the browsers it holds: the weights of the
// similarity sort, the remote interface that browser learns step through (handed
// on to the browser the user sees), and project membership passed from one
// browser to the others.
#include "MasterPane.h"

#include "AttributeList.h"
#include "BrowserPane.h"
#include "DadudOzuduv.h"
#include "HeldNoteTraining.h"
#include "ListPane.h"
#include "MidiLearn.h"
#include "TextList.h"
#include "PartEditorInterface.h"
#include "SimpleString.h"

#include <algorithm>
#include <strings.h>

namespace {

// One row of the weight table, which attributeWeight scans in order, comparing names without
// regard to case.
struct NamedWeight {
    const char* name;
    float weight;
};

// After "Category" and the internal names, in this order.
constexpr NamedWeight kAttributeWeights[] = {
    {"Source", 8},     {"Type", 8},      {"Gender", 8}, {"Technique", 8}, {"Effect", 8},
    {"Complexity", 4}, {"Tonality", 4},  {"Model", 4},  {"Genre", 2},     {"Mood", 2},
    {"Timbre", 2},
};

// Both ends belong to the range: pages 8, 9 and 10 lead to the multi-level pane.
constexpr int kMultiLevelFirstPage = 8;
constexpr int kMultiLevelLastPage = 10;

} // namespace

// The order of the tests decides the result: a null name gives 1, "Category" 16, an internal name
// 0, a listed name its table weight and any other name 1. "mood" therefore gives 2, but a listed
// name that counted as internal would give 0, because that test comes before the table.
double MasterPane::attributeWeight(const char* name)
{
    if (!name)
        return 1.0f;
    // Category names count as internal too: "Category" is tested first.
    if (strcasecmp(name, "Category") == 0)
        return 16.0f;
    if (AttributeList::isInternalAttribute(SimpleString(name), true, true))
        return 0.0f;
    for (const NamedWeight& entry : kAttributeWeights)
        if (strcasecmp(name, entry.name) == 0)
            return entry.weight;
    return 1.0f;
}

// Gives null both for a null view and for a view that is no BrowserLink, so callers need just one
// test on the result.
BrowserLink* MasterPane::browserOf(kit::View* view) { return view ? dynamic_cast<BrowserLink*>(view) : nullptr; }

// Finds the browser that belongs to the page on show, or null. A part page leads to a layer's
// browser or the part's patch browser, and the multi-level pages to their shared pane.
BrowserLink* MasterPane::activeBrowser()
{
    const int page = shownPage_;
    if (page >= 0 && page < kMaxParts) {
        PartEditorInterface* pane = getPartPane(page);
        if (!pane)
            return nullptr;
        // Turns the part page into a layer index. Pages other than the two layer pages fall
        // outside 0 and 1 and end at the patch browser, as does a layer page whose browser tab is
        // not selected.
        const int layer = pane->currentPartPage() - PartEditorInterface::kLayerPageFirst;
        if ((layer == 0 || layer == 1) && pane->layerTab(layer) == PartEditorInterface::kLayerBrowserTab)
            return browserOf(pane->layerBrowser(layer));
        return browserOf(pane->patchBrowser());
    }
    if (page >= kMultiLevelFirstPage && page <= kMultiLevelLastPage)
        return browserOf(getMultiLevelPane());
    return nullptr;
}

// Follows the shown page through activeBrowser; 0 is the answer when that page has no browser.
int MasterPane::remoteStepSelection(int next)
{
    BrowserLink* browser = activeBrowser();
    return browser ? browser->remoteStepSelection(next) : 0;
}

// Unlike remoteStepSelection, this goes to the multi-level pane whatever page is shown.
int MasterPane::remoteSelectItem(int index)
{
    BrowserLink* browser = browserOf(getMultiLevelPane());
    return browser ? browser->remoteSelectItem(index) : 0;
}

int MasterPane::remoteItemName(int index, SimpleString& out)
{
    // Without a browser the result is 0 and out is left as the caller passed it.
    BrowserLink* browser = browserOf(getMultiLevelPane());
    return browser ? browser->remoteItemName(index, out) : 0;
}

int MasterPane::remoteStepFilterColumn(int direction, int column, float value)
{
    // Only a layer's sound-source browser steps its filter columns remotely.
    const int page = shownPage_;
    PartEditorInterface* pane = page >= 0 && page < kMaxParts ? getPartPane(page) : nullptr;
    if (!pane)
        return 0;
    // The same layer test as in activeBrowser, but without its fallback: a patch browser must not
    // receive a filter step, so other pages return 0.
    const int layer = pane->currentPartPage() - PartEditorInterface::kLayerPageFirst;
    if ((layer != 0 && layer != 1) || pane->layerTab(layer) != PartEditorInterface::kLayerBrowserTab)
        return 0;
    BrowserLink* browser = browserOf(pane->layerBrowser(layer));
    return browser ? browser->remoteStepFilterColumn(direction, column, value) : 0;
}

// Works out which kind of browser sent the items, then passes them to the other kinds. If the
// sender is a layer browser of part 3, the patch browser of part 0 and the multi-level pane get
// them, and no layer browser does. A sender found in no part, such as the multi-level pane,
// reaches both browsers of part 0 and is not called back itself.
void MasterPane::addItemsToProject(BrowserLink* sender, const StringList& items, const char* project)
{
    bool fromPatchBrowser = false;
    bool fromLayerBrowser = false;
    // The scan covers every part because the sender may sit in any of them; a null sender skips it
    // and leaves both flags false.
    for (int p = 0; p < kMaxParts && sender; ++p) {
        PartEditorInterface* pane = getPartPane(p);
        if (!pane)
            continue;
        fromPatchBrowser = fromPatchBrowser || browserOf(pane->patchBrowser()) == sender;
        for (int l = 0; l < 2; ++l)
            fromLayerBrowser = fromLayerBrowser || browserOf(pane->layerBrowser(l)) == sender;
    }
    PartEditorInterface* first = getPartPane(0);
    if (first && !fromPatchBrowser)
        if (BrowserLink* browser = browserOf(first->patchBrowser()))
            browser->addToProject(items, project);
    if (first && !fromLayerBrowser)
        if (BrowserLink* browser = browserOf(first->layerBrowser(0)))
            browser->addToProject(items, project);
    if (fromPatchBrowser || fromLayerBrowser)
        if (BrowserLink* browser = browserOf(getMultiLevelPane()))
            browser->addToProject(items, project);
}

void MasterPane::projectChanged(BrowserPane* browser, const StringList& names, const char* newName)
{
    // The other browsers apply the action to the items of their own indexes: one
    // browser per index, the sender's index being done already.
    std::vector<BrowserPane*> browsers;
    collectBrowserPanes(browsers);
    std::vector<Index*> done;
    // With no sender nothing is marked as done, so each index found gets the action once.
    if (browser)
        done.push_back(browser->getIndex());
    for (BrowserPane* other : browsers) {
        Index* index = other->getIndex();
        // A browser without an index has no items to change. Where two parts' browsers share an
        // index, only the first one collected acts, so the action is not applied twice.
        if (other == browser || !index || std::find(done.begin(), done.end(), index) != done.end())
            continue;
        done.push_back(index);
        other->applyProjectActionFromOwner(names, newName);
    }
}

// Replaces the contents of out. The order is part by part, patch browser before layers 0 and 1,
// with the multi-level pane last; projectChanged relies on it to pick the browser that acts for a
// shared index.
void MasterPane::collectBrowserPanes(std::vector<BrowserPane*>& out)
{
    out.clear();
    auto take = [&out](kit::View* view) {
        if (auto* browser = view ? dynamic_cast<BrowserPane*>(view) : nullptr)
            out.push_back(browser);
    };
    for (int p = 0; p < kMaxParts; ++p) {
        PartEditorInterface* pane = getPartPane(p);
        if (!pane)
            continue;
        take(pane->patchBrowser());
        take(pane->layerBrowser(0));
        take(pane->layerBrowser(1));
    }
    take(getMultiLevelPane());
}

// A patch browser gives its part and slot -1, a layer browser its part and slot 0 or 1. Layer 1 of
// part 2 gives 2 and 1. A null browser or one outside the parts, such as the multi-level pane,
// gives -1 for both.
void MasterPane::browserPartAndSlot(BrowserPane* browser, std::int32_t* part, std::int32_t* slot)
{
    std::int32_t foundPart = -1;
    std::int32_t foundSlot = -1;
    // Testing browser here also keeps a null argument from matching a part whose view is missing,
    // since that cast is null too.
    for (int p = 0; p < kMaxParts && browser && foundPart < 0; ++p) {
        PartEditorInterface* pane = getPartPane(p);
        if (!pane)
            continue;
        if (dynamic_cast<BrowserPane*>(pane->patchBrowser()) == browser) {
            foundPart = p;
        } else {
            for (int l = 0; l < 2; ++l)
                if (dynamic_cast<BrowserPane*>(pane->layerBrowser(l)) == browser) {
                    foundPart = p;
                    foundSlot = l;
                }
        }
    }
    if (part)
        *part = foundPart;
    if (slot)
        *slot = foundSlot;
}

void MasterPane::copyItemLoadLearns(std::vector<std::unique_ptr<MidiLearn>>& out)
{
    collectLoadLearns(out);
}

std::int32_t MasterPane::copyLearnsOfItem(BrowserPane* browser, const LibraryItemRef& item,
                                          std::vector<std::unique_ptr<MidiLearn>>& out)
{
    std::int32_t part = -1;
    std::int32_t slot = -1;
    browserPartAndSlot(browser, &part, &slot);
    // This call asks for the list and passes null for the single result; itemLearn uses the same
    // function the other way round.
    getLoadLearns(part, slot, item, nullptr, &out);
    return std::int32_t(out.size());
}

void MasterPane::requestItemLearn(const LibraryItemRef& item, std::int32_t status, BrowserPane* browser,
                                  std::int32_t part, std::int32_t slot)
{
    // The hint points at the browser's item list.
    kit::Control* control = nullptr;
    // The control stays null when there is no browser or item list, or when the list is no
    // kit::Control; the learn request is made all the same.
    if (browser && browser->itemList())
        control = dynamic_cast<kit::Control*>(browser->itemList()->getList());
    learnLoadTarget(item, status, control, part, slot);
}

// Reports one learn of the item. On false, status and number keep their old values; on true,
// either pointer may be null if the caller doesn't want it.
bool MasterPane::itemLearn(BrowserPane* browser, const LibraryItemRef& item, std::int32_t* status,
                           std::int32_t* number)
{
    std::int32_t part = -1;
    std::int32_t slot = -1;
    browserPartAndSlot(browser, &part, &slot);
    MidiLearn first;
    if (!getLoadLearns(part, slot, item, &first, nullptr))
        return false;
    if (status)
        *status = first.kind;
    if (number)
        *number = first.number;
    return true;
}

namespace {

// The browsers keep their view work in one list of their own, so one object of
// static life serves every post: a post that outlives its window runs what is left
// for the browsers still there, and never a freed object.
class BrowserViewWork : public QueuedWork {
public:
    // Needs nothing from the object itself, because the pending work sits in BrowserPane's own
    // list.
    void runQueuedWork() override { BrowserPane::runQueuedViewWork(); }
};
BrowserViewWork browserViewWork;

} // namespace

bool MasterPane::memoryUse(std::uint64_t& used, std::uint64_t& available)
{
    // Without an engine both references stay unwritten, so the caller must check the result before
    // reading them.
    if (!engine_)
        return false;
    engine_->getMemoryUse(used, available);
    return true;
}

HeldNoteTraining* MasterPane::thinningTraining()
{
    // Made on first request with the engine_ of that moment, then reused. The pane keeps
    // ownership, so callers must not delete the returned pointer.
    if (!thinningTraining_)
        thinningTraining_ = std::make_unique<HeldNoteTraining>(engine_);
    return thinningTraining_.get();
}

bool MasterPane::postViewWork()
{
    // Loaded once into a local, so the null test and the call see the same editor even if
    // updateQueue_ changes in between. False means nothing was queued.
    PluginEditorBase* editor = updateQueue_.load();
    if (!editor)
        return false;
    editor->queueWork(&browserViewWork);
    return true;
}
