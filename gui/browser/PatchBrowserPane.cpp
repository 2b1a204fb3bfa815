#include "PatchBrowserPane.h"

#include "Alerts.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "BrowserOwner.h"
#include "BrowserPartHost.h"
#include "DiskQueries.h"
#include "Index.h"
#include "ListPane.h"
#include "MasterPart.h"
#include "PopupMenu.h"
#include "PreferenceStore.h"
#include "RhLayeredSynth.h"
#include "SenderControls.h"
#include "SoundDesignerMode.h"
#include "SynthEngine.h"
#include "TextList.h"
#include "ThinRule.h"
#include "ThreadPool.h"
#include "UndoManager.h"
#include "VexoEngine.h"
#include "VexoProduct.h"
#include "ValueConversions.h"
#include "StringList.h"

#include <string>

#include <cstdio>

namespace {

constexpr int kLoadJobPriority = 2;
constexpr int kLoadSubPool = 0;
constexpr std::int32_t kThinningSwitchTag = 2;
// The expand button in the compact column's second row, left of the directory menu:
// the top row's left lies under the window's load bar while a load shows its progress.
// The back button in the full browser's top left corner. Each picture names what its
// button does.
constexpr double kExpandLeft = 16, kExpandTop = 44;
// Under the expand button, in the gap between the directory menu and the search field.
constexpr double kMultiSwitchLeft = 16, kMultiSwitchTop = 63, kMultiSwitchWidth = 96;

// "prt_" and the product's short form: the kind of the product's own patch files.
SimpleString productPatchExtension()
{
    SimpleString extension(VexoEngine::kPatchPrefix);
    extension.append(VexoProduct::kShortForm);
    return extension;
}

} // namespace

// What the pane and its load jobs share; a job holds it, so it outlives the pane.
struct PatchBrowserPane::LoadState {
    std::mutex loadMutex;
    std::atomic<std::int32_t> destroyed{0};
    std::atomic<std::int32_t> loadBusy{0};
    std::atomic<std::int32_t> reloadPending{0};
    std::atomic<int> loadsRun{0};
    PatchBrowserPane* pane = nullptr;
    MasterPart* engine = nullptr;
    std::int32_t browserNumber = -1;

    // The choice made on the main thread, under choiceMutex: the decision to queue a
    // job or mark a reload, and the job's decision to end, are taken under it too,
    // so no choice falls between them.
    std::mutex choiceMutex;
    LibraryItemRef item;
    SimpleString extension{"", SimpleString::zeroed};
    SimpleString directory{"", SimpleString::zeroed};
    bool hasItem = false;
    bool autoPlay = false;
    std::uint32_t flags = kLoadEverything;
};

PatchBrowserPane::PatchBrowserPane(GOControlListener* parent, const BrowserSettings& settings, BrowserPartHost* host)
    : ItemBrowserPane(parent, -1, settings), host_(host), load_(std::make_shared<LoadState>())
{
    kindText_.assign("Patch");
    load_->pane = this;
    load_->engine = dynamic_cast<MasterPart*>(engine_);
    if (engine_) {
        browserNumber_ = engine_->getPartNumber();
        engine_->setProgramNavigator(programNavigator());
    }
    load_->browserNumber = browserNumber_;
}

PatchBrowserPane::~PatchBrowserPane()
{
    // The window's view is the window's to delete.
    setExtraView(nullptr);
    load_->destroyed.store(1);
    std::lock_guard<std::mutex> lock(load_->loadMutex);
    if (engine_)
        engine_->setProgramNavigator(nullptr);
    load_->pane = nullptr;
}

std::uint32_t PatchBrowserPane::loadFlags() const
{
    const std::uint32_t mask = lockMask_ ? std::uint32_t(*lockMask_) : kLoadEverything;
    return mask & ~kKeptLoadBit;
}

bool PatchBrowserPane::loadBusy() const { return load_->loadBusy.load() != 0; }
bool PatchBrowserPane::reloadPending() const { return load_->reloadPending.load() != 0; }
int PatchBrowserPane::loadsRun() const { return load_->loadsRun.load(); }

void PatchBrowserPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    // The layout buttons are the owner's to answer.
    if (control && (control == expand_ || control == back_ || control == multiSwitch_)) {
        GOPane::valueChanged(context, control);
        return;
    }
    // A row chosen with the mouse loads its patch through the browser's own dispatch.
    BrowserPane::valueChanged(context, control);
}

void PatchBrowserPane::loadItem(std::int32_t row, bool thinningOnly)
{
    (void)row;
    if (thinningOnly) {
        ThinRule rule(true);
        bool on = false;
        if (host_) {
            ThinRule settings(true);
            on = host_->thinningRule(settings);
            if (on)
                rule.copyFrom(settings);
        }
        if (auto* layered = dynamic_cast<RhLayeredSynth*>(engine_)) {
            layered->thinRule(0).copyFrom(rule);
            layered->thinRule(1).copyFrom(rule);
        }
        if (tagBase_ >= 0) {
            HiddenControl change(tagBase_ + kThinningSwitchTag, on ? 1.0f : 0.0f);
            GOPane::valueChanged(nullptr, &change);
        }
        return;
    }
    LoadState& state = *load_;
    {
        std::lock_guard<std::mutex> lock(state.choiceMutex);
        state.hasItem = getSelectedItem(state.item, &state.extension);
        directoryChoice(state.directory);
        state.autoPlay = autoPlayTicked();
        state.flags = loadFlags();
        if (state.loadBusy.load()) {
            state.reloadPending.store(1);
            return;
        }
        state.loadBusy.store(1);
    }
    auto* ticket = new std::shared_ptr<LoadState>(load_);
    const auto dropped = [](void* argument) {
        std::unique_ptr<std::shared_ptr<LoadState>> held(static_cast<std::shared_ptr<LoadState>*>(argument));
        std::lock_guard<std::mutex> lock((*held)->choiceMutex);
        (*held)->reloadPending.store(0);
        (*held)->loadBusy.store(0);
    };
    if (!ThreadPool::addJob(ticket, &PatchBrowserPane::loadJob, kLoadJobPriority, kLoadSubPool, false, true,
                            dropped))
        loadJob(ticket);
}

void PatchBrowserPane::loadJob(void* argument)
{
    std::unique_ptr<std::shared_ptr<LoadState>> held(static_cast<std::shared_ptr<LoadState>*>(argument));
    LoadState& state = **held;
    std::lock_guard<std::mutex> lock(state.loadMutex);
    if (state.destroyed.load()) {
        std::lock_guard<std::mutex> choice(state.choiceMutex);
        state.reloadPending.store(0);
        state.loadBusy.store(0);
        return;
    }
    runLoads(state);
}

void PatchBrowserPane::runLoads(LoadState& state)
{
    PatchBrowserPane& pane = *state.pane;
    MasterPart* engine = state.engine;
    for (;;) {
        LibraryItemRef item;
        SimpleString extension("", SimpleString::zeroed);
        SimpleString directory("", SimpleString::zeroed);
        bool hasItem;
        bool autoPlay;
        std::uint32_t flags;
        {
            std::lock_guard<std::mutex> lock(state.choiceMutex);
            hasItem = state.hasItem;
            if (hasItem)
                item.copyFrom(&state.item);
            extension.assign(state.extension.text());
            directory.assign(state.directory.text());
            autoPlay = state.autoPlay;
            flags = state.flags;
        }
        if (hasItem && engine) {
            state.loadsRun.fetch_add(1);
            if (engine->isModified()) {
                // Recording marks the part edited: the mark is cleared after it, so
                // the loaded patch starts unedited and the next load records nothing.
                if (UndoManager* undo = engine->getUndoManager())
                    undo->recordStep("Patch load", engine, engine->getPartNumber(), kUndoKind, 0, 0);
                engine->setModified(0);
            }
            SimpleString path("", SimpleString::zeroed);
            item.getFilePath(extension.isEmpty() ? nullptr : extension.text(), path);
            const int answer = engine->loadPatchFile(path.text(), item.library.text(), flags);
            if (answer == 0) {
                // The part now plays this item: its name, folder and library.
                if (auto* synth = dynamic_cast<SynthEngine*>(engine))
                    synth->setPatchFromPath(path.text());
                std::lock_guard<std::mutex> patchLock(engine->currentPatch().mutex);
                engine->currentPatch().library.assign(item.library.text());
            }
            if (answer == 2 && soundDesignerMode())
                pane.postNotice("Patch file does not match plugin kind");
            if (!state.reloadPending.load()) {
                if (state.browserNumber >= 0) {
                    char key[32];
                    std::snprintf(key, sizeof key, "BrDir%d", state.browserNumber);
                    writePreferenceString("General", key, directory.text(), true);
                }
                if (autoPlay && answer == 0)
                    if (auto* layered = dynamic_cast<RhLayeredSynth*>(engine))
                        layered->startWaitForLoads();
            }
        }
        std::lock_guard<std::mutex> lock(state.choiceMutex);
        if (!state.reloadPending.load()) {
            state.loadBusy.store(0);
            return;
        }
        state.reloadPending.store(0);
    }
}

void PatchBrowserPane::playPreview(std::int32_t mode)
{
    auditionNote(-1, mode);
}

bool PatchBrowserPane::savePatchThroughTemporary(VexoEngine& engine, const char* target)
{
    // Written beside the target under a temporary name and renamed over it: a save that
    // fails half-way leaves no truncated patch, and the old one stays until the new one
    // is whole.
    std::string temporary(target);
    temporary += ".saving";
    if (engine.savePatchFile(temporary.c_str(), nullptr, nullptr, 0) != 1) {
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), target) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::int32_t PatchBrowserPane::writeItemTags(LibraryItemRef* item, const char* path)
{
    if (!item)
        return 0;
    auto* engine = dynamic_cast<VexoEngine*>(engine_);
    // A load running now would change the loaded patch under the comparison below.
    std::lock_guard<std::mutex> lock(load_->loadMutex);
    SimpleString loaded("", SimpleString::zeroed);
    if (engine) {
        engine->currentPatch().getFilePath(productPatchExtension().text(), loaded);
    }
    if (!soundDesignerMode()) {
        item->attributes.removeAll("Featured Order");
    } else if ((!path || !*path) && isPackedArchive(loaded.text())) {
        showNotice("Cannot change these tags because the Patch is inside a packed DB archive", "Notice");
        return 0;
    }
    SimpleString target("", SimpleString::zeroed);
    if (path && *path) {
        target.assign(path);
    } else {
        item->getFilePath(productPatchExtension().text(), target);
    }
    // The part's state belongs only in the file of the patch the part has loaded;
    // any other item keeps its own content and takes the new tags alone.
    // A new item (no file there yet) is the part's patch saved under the item's name.
    std::int32_t written;
    const bool newItem = engine && !pathExists(target.text());
    if (engine && ((!loaded.isEmpty() && target.compare(loaded.text()) == 0) || newItem)) {
        engine->currentPatch().copyFrom(item);
        written = savePatchThroughTemporary(*engine, target.text()) ? 1 : 0;
        // The part now plays the item saved under its new name: announced, so that
        // every place showing the patch's name shows it.
        if (written && newItem)
            if (auto* synth = dynamic_cast<SynthEngine*>(engine))
                synth->setPatchNameAndPath(item->name.text(), item->path.text());
    } else {
        written = browserIndex_ && browserIndex_->storeItem(*item, 1) == 1 ? 1 : 0;
    }
    if (host_)
        host_->refreshCurrentPage();
    return written;
}

void PatchBrowserPane::notifySubPanes(std::int32_t code)
{
    // The part editor's notice of a changed patch.
    constexpr std::int32_t kPatchChangedCode = 5;
    BrowserPane::notifySubPanes(code);
    if (code != kPatchChangedCode || !engine_)
        return;
    LibraryItemRef patch;
    {
        std::lock_guard<std::mutex> lock(engine_->currentPatch().mutex);
        patch.setName(engine_->currentPatch().name.text());
        patch.library.assign(engine_->currentPatch().library.text());
        patch.path.assign(engine_->currentPatch().path.text());
    }
    if (patch.name.isEmpty())
        return;
    // A patch loaded from elsewhere (a learned controller): its row becomes the
    // selected one; the browser's own loads name the row already.
    if (patch.name.compare(currentItem_.name.text()) == 0 && patch.library.compare(currentItem_.library.text()) == 0)
        return;
    itemText(&patch, false);
}

namespace {

// The layer's oscillator type (part-local) and the type step of the sample player.
constexpr std::int32_t kCreditsOscillatorType = 7;
constexpr std::int32_t kCreditsLayerStride = 422;
constexpr std::int32_t kCreditsSampleStep = 10000;

} // namespace

void PatchBrowserPane::writeCredits(LibraryItemRef* item, SimpleString& out)
{
    if (!item)
        return;
    item->attributes.appendAttributeText("author", "PATCH AUTHOR", out, true, 1, false);
    StringList authors;
    int contributing = 0;
    auto* synth = dynamic_cast<SynthEngine*>(engine_);
    for (int layer = 0; layer < 2 && engine_; ++layer) {
        const float type = engine_->getParameter(kCreditsOscillatorType + kCreditsLayerStride * layer);
        if (parameterValueToIndex(type) != kCreditsSampleStep) {
            authors.addIfAbsent(kSynthAuthor, 0);
            ++contributing;
            continue;
        }
        LibraryItemRef source;
        if (synth)
            synth->getLayerSlotRef(layer, 0, source);
        if (source.name.isEmpty() || source.library.isEmpty() || !sourceIndex_)
            continue;
        StringList values;
        // A source the index does not list credits nobody; one listed without an
        // author still counts as a layer's sound.
        if (!sourceIndex_->getItemAttributeValues(source, SimpleString("AUTHOR"), values))
            continue;
        for (int i = 0; i < values.count(); ++i)
            authors.addIfAbsent(values.textAt(i), 0);
        ++contributing;
    }
    if (authors.count() > 0) {
        std::string line = contributing >= 2 ? "SOUNDSOURCES: " : "SOUNDSOURCE: ";
        for (int i = 0; i < authors.count(); ++i) {
            if (i)
                line += ", ";
            line += authors.textAt(i);
        }
        line += "\n";
        out.append(line.c_str());
    }
    LibraryItemRef::appendTagsText(item, out);
}

void PatchBrowserPane::setExtraView(kit::View* view)
{
    if (view != extraView_ || (view && !isChild(view))) {
        if (extraView_ && isChild(extraView_))
            removeOwnedView(extraView_, false);
        extraView_ = view;
        if (!view)
            return;
        if (auto* holder = dynamic_cast<GOPane*>(view->getParentView())) {
            // A sibling browser forgets it too, so only one browser ever shows or hides it.
            if (auto* browser = dynamic_cast<PatchBrowserPane*>(holder))
                browser->setExtraView(nullptr);
            else
                holder->removeOwnedView(view, false);
        }
        addView(view);
    }
    if (extraView_)
        extraView_->setVisible(!compactMode());
}

kit::View* PatchBrowserPane::extraView() const { return extraView_; }

void PatchBrowserPane::setLayout(std::int32_t mode)
{
    BrowserPane::setLayout(mode);
    if (extraView_ && isChild(extraView_)) {
        extraView_->setVisible(mode == 0);
        extraView_->setDirty(true);
    }
    if (!expand_) {
        expand_ = new PushButton(originX() + kExpandLeft, compactOriginY() + kExpandTop, this, -1,
                                 BitmapCache::getBitmap(kExpandButtonId), true);
        addControl(expand_);
        back_ = new PushButton(originX() + kBackLeft, originY() + kBackTop, this, -1,
                               BitmapCache::getBitmap(kBackButtonId), true);
        addControl(back_);
        multiSwitch_ = new PopupMenu(originX() + kMultiSwitchLeft, compactOriginY() + kMultiSwitchTop, this, -1, false,
                                     false, 0, kMultiSwitchWidth);
        multiSwitch_->addEntry("Switch To Multi");
        multiSwitch_->setFixedLabel("Switch To Multi");
        addView(multiSwitch_);
    }
    if (mode == 0)
        fitFullPage("Patches");
    else
        showFullCaptions(false);
    expand_->setVisible(mode != 0);
    multiSwitch_->setVisible(mode != 0 && !multiColumnOver_);
    multiSwitch_->setDirty(true);
    back_->setVisible(mode == 0);
    expand_->setDirty(true);
    back_->setDirty(true);
}

void PatchBrowserPane::setMultiColumnOver(bool over)
{
    multiColumnOver_ = over;
    if (!multiSwitch_)
        return;
    multiSwitch_->setVisible(compactMode() && !over);
    multiSwitch_->setDirty(true);
}

kit::Control* PatchBrowserPane::layoutControl() const { return expand_; }

kit::Control* PatchBrowserPane::backControl() const { return back_; }

void PatchBrowserPane::showItemInfo(LibraryItemRef* item)
{
    BrowserPane::showItemInfo(item);
    if (describe_ && item)
        describe_(item);
}
