// The window's services for pages and browsers: what a page change and an opened
// or closed browser change on the window, the learns that load browser items, the
// names of the installed libraries and the browsers that follow one another.
#include "MasterPane.h"

#include "DadudOzuduv.h"
#include "Index.h"
#include "LibraryIndex.h"
#include "LibraryItemRef.h"
#include "MidiLearn.h"
#include "PartEditorInterface.h"
#include "PreferenceStore.h"
#include "SampleDatabaseWithSpigots.h"
#include "SenderControls.h"
#include "SimpleString.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <strings.h>

// pageChanged reads these through a pointer, so before C++17 they need a definition outside the
// class. The four values are left, top, right and bottom, with left and right counted from the
// window's left edge.
constexpr int MasterPane::kPartPageLogo[4];
constexpr int MasterPane::kOtherPageLogo[4];

// A negative part wins over the layer and means the whole multi; a negative layer means the part
// itself. Layer targets are spaced 128 apart per part, so part 2, layer 1 gives kLayerLoadTarget +
// 257. Learning and lookup both go through here, so a learn is found again under the number it was
// stored with.
int MasterPane::loadLearnTarget(int part, int layer)
{
    if (part < 0)
        return kMultiLoadTarget;
    if (layer < 0)
        return kPartLoadTarget + part;
    return kLayerLoadTarget + 128 * part + layer;
}

bool MasterPane::partShowsBrowser(int part)
{
    PartEditorInterface* pane = part >= 0 && part < kMaxParts ? getPartPane(part) : nullptr;
    if (!pane)
        return false;
    const int page = pane->currentPartPage();
    if (page == PartEditorInterface::kBrowserPage)
        return true;
    // Pages outside the two layer pages give an index other than 0 or 1 here and count as showing
    // no browser.
    const int layer = page - PartEditorInterface::kLayerPageFirst;
    return (layer == 0 || layer == 1) && pane->layerTab(layer) == PartEditorInterface::kLayerBrowserTab;
}

// Part pages are 0 to kMaxParts - 1. Pages 10 to 12 take the early return, so they are not stored
// as the page to come back to.
void MasterPane::pageChanged(int page)
{
    const bool partPage = page >= 0 && page < kMaxParts;
    if (kit::View* logo = logoView()) {
        const int* r = partPage ? kPartPageLogo : kOtherPageLogo;
        const double left = windowLeftEdge();
        logo->setViewSize(kit::Rect(left + r[0], r[1], left + r[2], r[3]));
        // The mouse area is set to the same rectangle as the view, so that clicks follow the logo
        // to its new place.
        logo->setMouseableArea(logo->getViewSize());
        logo->setDirty(true);
    }
    if (partPage) {
        markPartMenu(page);
        // The part menu goes with the part shown: its patch browser holds it, so the
        // menu is on screen exactly while that browser is full size.
        if (kit::View* menu = partMenuView())
            if (PartEditorInterface* pane = getPartPane(page))
                pane->takePartMenu(menu);
    }
    // Page 10 is the one page that passes false.
    refreshMultiLevelPane(page != 10);
    if (page >= 10 && page <= 12) {
        // These pages lie below the top strip, whose controls stay in use there
        // (the window opens on the information page): the strip shows them whole.
        showTopStripChild(1);
        // The editor takes the window's size from the first part's pane.
        PartEditorInterface* first = getPartPane(0);
        // A missing pane or one with no extent yet falls back to the full-size constants, so the
        // owner is not sent an empty size.
        const kit::Rect size = first ? first->getViewSize() : kit::Rect();
        const int width = first && size.width() > 0 ? int(size.width()) : PartEditorInterface::kFullWidth;
        const int height = first && size.height() > 0 ? int(size.height()) : PartEditorInterface::kHeight;
        if (owner_) {
            // The message lives on the stack, so the owner may use it only during this call.
            MessageControl message(width, height);
            owner_->valueChanged(nullptr, &message);
        }
        return;
    }
    setReturn(kPageReturnMode, page);
    showTopStripChild(partPage && partShowsBrowser(page) ? 0 : 1);
}

// While a page other than a part page is shown, the strip stays as pageChanged left it, so a
// browser that opens or closes in the background changes nothing.
void MasterPane::browserShown(bool shown)
{
    if (shownPage_ < 0 || shownPage_ >= kMaxParts)
        return;
    showTopStripChild(shown ? 0 : 1);
    showMultiLevelChild(0);
}

// ---------------------------------------------------------------------------
// Load learns

void MasterPane::learnLoadTarget(const LibraryItemRef& item, int kind, kit::Control* control, int part, int layer)
{
    // Nothing can be learned or removed without the engine, and no hint appears either.
    if (!engine_)
        return;
    const int target = loadLearnTarget(part, layer);
    switch (kind) {
    case kLearnKindNote:
    case kLearnKindController:
    case kLearnKindProgram:
        // The kind is armed first, and beginLearn then names the target and the item that the
        // learned control will load.
        engine_->armLearn(0, kind);
        engine_->beginLearn(target, &item, 0, nullptr);
        break;
    case 0xF0:
        engine_->learnTarget(target, nullptr, 0, &item);
        break;
    case 0:
        // Removal returns at once, because the hint below asks for a control to be touched and
        // there is nothing to touch here.
        engine_->removeLearnsOfTarget(target, &item, 0);
        return;
    default:
        return;
    }
    SimpleString text;
    text.appendFormat("Touch HW control for %s", item.name.text());
    showHint(control, false, text.text(), true);
}

// The result is 1 or 0, not the number of learns found; the learns themselves come back through
// first and list.
int MasterPane::getLoadLearns(int part, int layer, const LibraryItemRef& item, MidiLearn* first,
                              std::vector<std::unique_ptr<MidiLearn>>* list)
{
    if (!engine_)
        return 0;
    // These pointers borrow the item's own texts, so the item must stay unchanged until the copy
    // is done.
    const char* const names[2] = {item.name.text(), item.library.text()};
    // The manager knows whether this thread is inside its listener calls, where
    // its lock is held already.
    const int found = engine_->copyItemLearns(loadLearnTarget(part, layer), names, kMaxItemLearns, list, first);
    return found > 0 ? 1 : 0;
}

// Without an engine the list is left as the caller passed it.
void MasterPane::collectLoadLearns(std::vector<std::unique_ptr<MidiLearn>>& list)
{
    if (engine_)
        engine_->copyLoadLearns(list);
}

// ---------------------------------------------------------------------------
// Library names

bool MasterPane::isUsersOwnLibrary(const char* name, const char* folder)
{
    if (!name || !folder)
        return false;
    // The slashes on both sides make the whole folder name count: "/Factory/" matches, "/Factory
    // Extra/" does not. The folder therefore has to end in a slash if its last part is to be
    // tested.
    if (std::strstr(folder, "/Factory/") || std::strstr(folder, "/Cobalune/"))
        return false;
    // "User" is tested as a case-sensitive prefix, so "User Bank" is refused as well, while
    // "Sharing" must match in full.
    return std::strncmp(name, "User", 4) != 0 && std::strcmp(name, "Sharing") != 0;
}

void MasterPane::libraryIndexSets(Index* out[2])
{
    // Both slots are cleared first, so they hold defined values on every path; callers must expect
    // null in either one.
    out[0] = nullptr;
    out[1] = nullptr;
    if (!engine_)
        return;
    if (SampleDatabase* database = engine_->sampleDatabase())
        out[0] = database->getInstrumentIndex();
    out[1] = getPatchSearchIndex();
}

// Names are added to what out already holds, and the sort and the removal of duplicates then cover
// the whole vector.
void MasterPane::listLibraryNames(Index* const* indexes, int count, int all, std::vector<std::string>& out)
{
    for (int k = 0; k < count; ++k) {
        Index* index = indexes[k];
        // An index that already stood earlier in the array is skipped, which saves reading the
        // same libraries twice.
        if (!index || (k > 0 && std::find(indexes, indexes + k, index) != indexes + k))
            continue;
        // The lock covers one index at a time, and the names are copied into strings, so they stay
        // valid after it is released.
        std::lock_guard<std::mutex> lock(index->mutex);
        for (int i = 0; i < index->libraryCount(); ++i) {
            const LibraryIndex* library = index->libraryAt(i);
            if (!library)
                continue;
            // A folder path that ends at the library's own folder still tells
            // the branch by its parent folders.
            std::string folder = library->folder.text();
            if (folder.empty() || folder.back() != '/')
                folder += '/';
            if (all || isUsersOwnLibrary(library->libraryName.text(), folder.c_str()))
                out.push_back(library->libraryName.text());
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    // Sorting ignores case but this comparison does not, so "Bass" and "bass" both stay.
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

void MasterPane::listLibraryNames(int all, std::vector<std::string>& out)
{
    Index* indexes[2];
    libraryIndexSets(indexes);
    listLibraryNames(indexes, 2, all, out);
}

// ---------------------------------------------------------------------------
// Browsers that follow one another

void MasterPane::collectSiblingBrowsers(BrowserLink* browser, bool everyBrowser)
{
    PartEditorInterface* first = getPartPane(0);
    // Nothing is linked until the first part's first layer has a browser.
    if (!browser || !first || !browserOf(first->layerBrowser(0)))
        return;
    const bool master401 = isMaster401On();
    std::vector<BrowserLink*> taken;
    bool among = false;
    for (int p = 0; p < kMaxParts; ++p) {
        PartEditorInterface* pane = getPartPane(p);
        if (!pane)
            continue;
        for (int l = 0; l < 2; ++l) {
            BrowserLink* candidate = browserOf(pane->layerBrowser(l));
            if (!candidate)
                continue;
            // The browser counts as found even when it is independent and so not taken into the
            // list itself.
            among = among || candidate == browser;
            if (everyBrowser || master401 || !candidate->isIndependent())
                taken.push_back(candidate);
        }
    }
    // A layer browser follows layer browsers only; the search through the patch browsers is for a
    // browser not found so far.
    if (among) {
        browser->setFollowingBrowsers(taken);
        return;
    }
    SimpleString start;
    // A failed lookup counts as "Auto Recall", so browsers follow one another until another start
    // folder is chosen.
    const bool automatic = !PreferenceStore::getValue(SimpleString(kStartFolderScope), SimpleString(kStartFolderKey),
                                                      start, nullptr) ||
                           std::strcmp(start.text(), "Auto Recall") == 0;
    taken.clear();
    for (int p = 0; p < kMaxParts; ++p) {
        PartEditorInterface* pane = getPartPane(p);
        BrowserLink* candidate = pane ? browserOf(pane->patchBrowser()) : nullptr;
        if (!candidate)
            continue;
        among = among || candidate == browser;
        // With another start folder chosen and neither override on, nothing is taken, and a patch
        // browser that is found receives an empty list, which replaces its former one.
        const bool take = everyBrowser || master401 || (automatic && !candidate->isIndependent());
        if (take)
            taken.push_back(candidate);
    }
    // A browser found in neither search keeps the list it had.
    if (among)
        browser->setFollowingBrowsers(taken);
}
