#include "MultiBrowserPane.h"
#include <cmath>
#include "StyledLabels.h"
#include "TextEditField.h"
#include "ImageControl.h"
#include "BrowserPanels.h"

#include "Alerts.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "DadudOzuduv.h"
#include "DiskQueries.h"
#include "HeldNoteTraining.h"
#include "Index.h"
#include "InfoPane.h"
#include "ListPane.h"
#include "MasterPane.h"
#include "MasterPart.h"
#include "PartEditorInterface.h"
#include "PatchImageView.h"
#include "PathTexts.h"
#include "PlatformStandIn.h"
#include "PluginEditorBase.h"
#include "PopupMenu.h"
#include "RhLayeredSynth.h"
#include "SaveItemPane.h"
#include "VexoProduct.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "TextLabel.h"
#include "TextList.h"
#include "StripSwitches.h"
#include "ArtStyle.h"
#include "ThreadPool.h"

#include <mutex>

namespace {

constexpr int kMultiLoadPriority = 2;
constexpr int kMultiLoadSubPool = 0;

const char* const kMultiLoadQuestion =
    "You are about to load a multi, which will overwrite any patches you currently have in Halvora. Do you want "
    "to proceed?";

} // namespace

// What the pane and its load jobs share; a job holds it, so it outlives the pane.
struct MultiBrowserPane::LoadState {
    // Held by a running job; the destructor takes it so that a running load ends
    // before the pane goes, and a later job finds `destroyed`.
    std::mutex jobMutex;
    std::atomic<std::int32_t> destroyed{0};
    std::atomic<std::int8_t> loadQueued{0};
    std::atomic<std::int32_t> reloadRequested{0};
    std::atomic<int> loadsRun{0};
    DadudOzuduv* master = nullptr;
    MasterPane* window = nullptr;

    // The choice made on the main thread, read by the job.
    std::mutex choiceMutex;
    LibraryItemRef item;
    SimpleString extension{"", SimpleString::zeroed};
    bool hasItem = false;
    bool autoAudition = false;

    // The window's batch-update flag and cursor, set on the main thread from the
    // editor's queue.
    class WindowWork : public QueuedWork {
    public:
        explicit WindowWork(LoadState& state) : state_(state) {}
        void runQueuedWork() override
        {
            if (state_.window)
                state_.window->setBatchUpdate(batch.load() != 0);
            platformSetCursor(PlatformCursor::Arrow);
        }
        std::atomic<std::int32_t> batch{0};

    private:
        LoadState& state_;
    };
    WindowWork windowWork{*this};
    PluginEditorBase* postedTo = nullptr;

    void postWindowWork(bool batch)
    {
        windowWork.batch.store(batch ? 1 : 0);
        PluginEditorBase* queue = window ? window->updateQueue() : nullptr;
        if (!queue)
            return;
        postedTo = queue;
        queue->queueWork(&windowWork);
    }
};

MultiBrowserPane::MultiBrowserPane(MasterPane* mainWindow, DadudOzuduv* master, const BrowserSettings& settings)
    : ItemBrowserPane(settings.listener ? settings.listener : mainWindow, -1, settings), mainWindow_(mainWindow),
      master_(master),
      load_(std::make_shared<LoadState>())
{
    kindText_.assign("Multi");
    load_->master = master;
    load_->window = mainWindow;
}

MultiBrowserPane::~MultiBrowserPane()
{
    // The names this browser placed, some of them in panes of the base's own.
    for (TextLabel* name : columnCaptions_)
        if (auto* holder = dynamic_cast<GOPane*>(name->getParentView())) {
            holder->removeOwnedView(name, false);
            name->forget();
        }
    load_->destroyed.store(1);
    std::lock_guard<std::mutex> lock(load_->jobMutex);
    if (load_->postedTo)
        load_->postedTo->withdrawWork(&load_->windowWork);
    load_->window = nullptr;
}

void MultiBrowserPane::usePictureFolder()
{
    if (!master_)
        return;
    SimpleString folder("", SimpleString::zeroed);
    master_->getDataFolder(folder);
    appendPathComponent(folder, "Settings Library");
    appendPathComponent(folder, "Multis");
    if (PatchImageView* view = picture())
        view->setLibraryFolder(folder.text());
    if (InfoPane* info = infoPane())
        if (PatchImageView* view = info->picture())
            view->setLibraryFolder(folder.text());
}

bool MultiBrowserPane::loadQueued() const { return load_->loadQueued.load() != 0; }
bool MultiBrowserPane::reloadRequested() const { return load_->reloadRequested.load() != 0; }
int MultiBrowserPane::loadsRun() const { return load_->loadsRun.load(); }

void MultiBrowserPane::setSubPanesActive(bool on)
{
    (void)on;
    confirmed_ = 0;
}

void MultiBrowserPane::setOpenState(bool open) { BrowserPane::setSubPanesActive(open); }

namespace {
// The column's controls, from the browser's origin: the open button (its picture says
// "Expand") in the top row left of the lock menu, further from its "Locks" than a
// caption's reach (close by, the two would read as one name), the part switch in the
// column's top left corner.
constexpr double kOpenLeft = 140, kOpenTop = 18;
constexpr double kSwitchLeft = 16, kSwitchTop = 16, kSwitchWidth = 96;
} // namespace

void MultiBrowserPane::buildColumnControls()
{
    if (open_)
        return;
    open_ = new PushButton(originX() + kOpenLeft, originY() + kOpenTop, this, -1,
                           BitmapCache::getBitmap(kOpenButtonId), true);
    addControl(open_);
    partSwitch_ = new PopupMenu(originX() + kSwitchLeft, originY() + kSwitchTop, this, -1, false, false, 0,
                                kSwitchWidth);
    partSwitch_->addEntry("Switch To Part");
    partSwitch_->setFixedLabel("Switch To Part");
    addView(partSwitch_);
    open_->setVisible(compactMode());
    partSwitch_->setVisible(compactMode() && partSwitchWanted_);
}

void MultiBrowserPane::setLayout(std::int32_t mode)
{
    const bool wasCompact = compactMode();
    BrowserPane::setLayout(mode);
    buildColumnControls();
    if (compactMode() && !wasCompact)
        fitColumn();
    else if (!compactMode() && wasCompact)
        unfitColumn();
    if (!compactMode())
        fitFullPage();
    else {
        // The column names its row's buttons beside them (its own captions).
        hideButtonCaptions();
        placeDirectoryCaption();
    }
    open_->setVisible(mode != 0);
    partSwitch_->setVisible(mode != 0 && partSwitchWanted_);
    open_->setDirty(true);
    partSwitch_->setDirty(true);
}

namespace {
// The column's places, from the browser's origin. The column stands 36 below the
// window's top and the window is 670 high: everything ends above 634.
constexpr double kSearchRight = 204;
constexpr double kTabWidth = 60;
constexpr double kLevelTop = 167, kLevelBottom = 352;
constexpr double kItemsTitleTop = 356, kItemsTop = 374, kItemsBottom = 566;
constexpr double kStepRow = 572, kSwitchRow = 600;
// The row the sound designer's tools take from the bottom of the level lists.
constexpr double kToolsRow = 20;
constexpr double kCaptionHeight = 14;
// The directory menu's name before it is this wide.
constexpr double kDirectoryCaptionWidth = 74;

void placeAt(kit::View* view, double left, double top, double width, double height)
{
    if (!view)
        return;
    const kit::Rect r(left, top, left + width, top + height);
    view->setViewSize(r, true);
    view->setMouseableArea(r);
}

void moveTo(kit::View* view, double left, double top)
{
    if (view)
        placeAt(view, left, top, view->getWidth(), view->getHeight());
}

// A list pane at a column place, its list inside it (the pane's own layout starts the
// list 2 above the pane and lets the scroll bar overlap it by one).
void placeList(ListPane* pane, double left, double top, double width, double height)
{
    if (!pane)
        return;
    pane->setBounds(left, top - 2, width, height);
    if (TextList* list = pane->getList()) {
        const kit::Rect inside(0, 0, width - 1, height - 2);
        list->setViewSize(inside, true);
        list->setMouseableArea(inside);
    }
}
} // namespace

TextLabel* MultiBrowserPane::columnCaption(const char* text, double left, double top, double width, int align,
                                           kit::View* beside)
{
    auto* label = new TextLabel(originX() + left, originY() + top, width, kCaptionHeight, nullptr, 0.0f, -1, 0);
    label->setText(text);
    label->setFontColor(kit::art::kLight);
    label->setHoriAlign(align);
    addCaptionBeside(label, beside);
    columnCaptions_.push_back(label);
    return label;
}

void MultiBrowserPane::fitColumn()
{
    const double x = originX(), y = originY();
    showFullCaptions(false);
    // Views of the full browser that the compact layout leaves at their full places,
    // out in the page beside the column, and the attribute tabs of the levels past the
    // first (a refresh of the compact layout hides those too): hidden in the column.
    // The full browser's own buttons (auto play, search scope, second list display) the
    // base's compact layout hides and shows again itself: kept here, they would come
    // back hidden on the full page.
    columnHidden_.clear();
    std::vector<kit::View*> hidden = {sortImage()};
    for (int level = 2; level < kLevels; ++level)
        hidden.push_back(headerMenu(level));
    for (kit::View* view : hidden)
        if (view) {
            columnHidden_.emplace_back(view, view->isVisible());
            view->setVisible(false);
        }
    // Every place below goes back with the base's leaving of the compact layout, which
    // remembered the full places of all of them; the lists' inner views too.
    placeAt(searchField(), x + 50, y + 79, kSearchRight - 50, 18);
    moveTo(clearSearchImage(), x + 254, y + 82);
    if (PopupMenu* tab = headerMenu(1))
        placeAt(tab, x + 17, y + kLevelTop - 16, kTabWidth, 16);
    placeList(itemList(), x + 21, y + kItemsTop, 206, kItemsBottom - kItemsTop);
    // The bottom controls in two rows: the order, the steps and the auto-play menu,
    // then the three switches with their names.
    // The order after its name (the menu shows only its choice).
    if (PopupMenu* sort = sortMenu())
        placeAt(sort, x + 40, y + kStepRow, 44, sort->getHeight());
    moveTo(previousButton(), x + 88, y + kStepRow);
    moveTo(nextButton(), x + 112, y + kStepRow);
    if (PopupMenu* autoPlay = autoPlayMenu())
        placeAt(autoPlay, x + 140, y + kStepRow, 86, autoPlay->getHeight());
    moveTo(shuffleToggle(), x + 62, y + kSwitchRow);
    moveTo(rebuildSwitch(), x + 148, y + kSwitchRow);
    moveTo(previewButton(), x + 236, y + kSwitchRow);
    if (columnCaptions_.empty()) {
        const int right = int(kit::TextAlign::Right), left = int(kit::TextAlign::Left);
        columnCaption("Multis", 21, kItemsTitleTop, 120, left, itemList() ? static_cast<GOPane*>(itemList()) : nullptr);
        columnCaption("Clear", kSearchRight + 2, 81, 46, right);
        // The sort menu shows only its choice (the search field's placeholder names it).
        columnCaption("Sort", 0, kStepRow + 1, 38, right);
        columnCaption("Shuffle", 12, kSwitchRow + 1, 46, right);
        columnCaption("Rebuild", 96, kSwitchRow + 1, 48, right);
        columnCaption("Preview", 182, kSwitchRow + 1, 50, right);
        columnCaption("Level", 17, 114, 120, left);
        columnCaption("View", 210, 114, 40, left);
    }
    for (TextLabel* caption : columnCaptions_)
        caption->setVisible(true);
    placeColumnDesignerTools();
    markAllDirty();
}

void MultiBrowserPane::placeDirectoryCaption()
{
    PopupMenu* directory = directoryMenu();
    if (!directory)
        return;
    // The expand button stands over the directory menu: its name goes before it, as on
    // the full page, and the menu's choice starts right after the name.
    if (!directoryCaption_)
        directoryCaption_ = columnCaption("Directory", 0, 0, 1, int(kit::TextAlign::Right), directory);
    const kit::Rect menu = directory->getViewSize();
    const double right = menu.left - kDirectoryCaptionGap;
    const double top = std::floor((menu.top + menu.bottom - kCaptionHeight) / 2);
    directoryCaption_->setViewSize(kit::Rect(right - kDirectoryCaptionWidth, top, right, top + kCaptionHeight), true);
    directoryCaption_->setVisible(directory->isVisible());
    directory->setHoriAlign(int(kit::TextAlign::Left));
}

void MultiBrowserPane::placeColumnDesignerTools()
{
    const double x = originX(), y = originY();
    StyledTextLabel* tools[] = {interleaveLabel(), attributeToolsButton()};
    const bool shown = tools[0] && tools[0]->isVisible();
    const double levelBottom = shown ? kLevelBottom - kToolsRow : kLevelBottom;
    for (int level = 1; level <= 4; ++level)
        placeList(levelList(level), x + 18, y + kLevelTop, 213, levelBottom - kLevelTop);
    if (!shown)
        return;
    // Side by side as the base sized them, under the level lists and above the
    // items' title.
    double left = x + 17;
    for (StyledTextLabel* tool : tools)
        if (tool) {
            moveTo(tool, left, y + levelBottom + 2);
            left += tool->getWidth() + 4;
        }
}

void MultiBrowserPane::soundDesignerModeChanged(bool on)
{
    ItemBrowserPane::soundDesignerModeChanged(on);
    if (compactMode()) {
        placeColumnDesignerTools();
        markAllDirty();
    }
}

void MultiBrowserPane::fitFullPage() { ItemBrowserPane::fitFullPage("Multis"); }

void MultiBrowserPane::unfitColumn()
{
    for (const auto& [view, visible] : columnHidden_)
        view->setVisible(visible);
    columnHidden_.clear();
    for (TextLabel* caption : columnCaptions_)
        caption->setVisible(false);
}

void MultiBrowserPane::showPartSwitch(bool shown)
{
    partSwitchWanted_ = shown;
    buildColumnControls();
    partSwitch_->setVisible(shown && compactMode());
    partSwitch_->setDirty(true);
}

kit::Control* MultiBrowserPane::openControl() const { return open_; }

void MultiBrowserPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    // The column's own controls are the window's to answer.
    if (control && (control == open_ || control == partSwitch_)) {
        GOPane::valueChanged(context, control);
        return;
    }
    ItemBrowserPane::valueChanged(context, control);
}

void MultiBrowserPane::confirmAndStopParts(bool& proceed)
{
    proceed = true;
    if (isShown() && confirmed_ == 0) {
        // Asked once until the page is next shown or hidden, whatever the answer.
        confirmed_ = 1;
        QuestionBox question(0);
        if (question.askCaution(kMultiLoadQuestion) != 1) {
            proceed = false;
            return;
        }
    }
    if (!master_)
        return;
    for (int i = 0; i < master_->getPartCount(); ++i)
        if (MasterPart* part = master_->part(i))
            part->stopBackgroundJobs(1);
}

void MultiBrowserPane::loadItem(std::int32_t row, bool thinningOnly)
{
    (void)row;
    bool proceed = false;
    confirmAndStopParts(proceed);
    if (!proceed)
        return;
    if (thinningOnly) {
        applyThinning();
        return;
    }
    LoadState& state = *load_;
    {
        std::lock_guard<std::mutex> lock(state.choiceMutex);
        state.hasItem = getSelectedItem(state.item, &state.extension);
        state.autoAudition = autoPlayTicked();
    }
    // Marked before the queued flag is taken: a job that clears the flag reads the
    // mark afterwards, so a choice made while it ends is never lost.
    state.reloadRequested.store(1);
    if (state.loadQueued.exchange(1) != 0)
        return;
    auto* ticket = new std::shared_ptr<LoadState>(load_);
    const auto dropped = [](void* argument) {
        std::unique_ptr<std::shared_ptr<LoadState>> held(static_cast<std::shared_ptr<LoadState>*>(argument));
        (*held)->reloadRequested.store(0);
        (*held)->loadQueued.store(0);
    };
    if (!ThreadPool::addJob(ticket, &MultiBrowserPane::loadJob, kMultiLoadPriority, kMultiLoadSubPool, false, true,
                            dropped))
        loadJob(ticket);
}

void MultiBrowserPane::loadJob(void* argument)
{
    std::unique_ptr<std::shared_ptr<LoadState>> held(static_cast<std::shared_ptr<LoadState>*>(argument));
    LoadState& state = **held;
    std::lock_guard<std::mutex> lock(state.jobMutex);
    if (state.destroyed.load()) {
        state.reloadRequested.store(0);
        state.loadQueued.store(0);
        return;
    }
    runLoads(state);
}

void MultiBrowserPane::openSelectedMulti()
{
    std::lock_guard<std::mutex> lock(load_->jobMutex);
    load_->loadQueued.store(1);
    load_->reloadRequested.store(1);
    runLoads(*load_);
}

void MultiBrowserPane::runLoads(LoadState& state)
{
    DadudOzuduv* master = state.master;
    for (;;) {
        // Every choice made so far is served by this pass.
        state.reloadRequested.store(0);
        state.postWindowWork(true);
        LibraryItemRef item;
        SimpleString extension("", SimpleString::zeroed);
        bool hasItem;
        bool autoAudition;
        {
            std::lock_guard<std::mutex> lock(state.choiceMutex);
            hasItem = state.hasItem;
            if (hasItem)
                item.copyFrom(&state.item);
            extension.assign(state.extension.text());
            autoAudition = state.autoAudition;
        }
        if (master) {
            if (!hasItem) {
                master->postNotice("Cannot find this Multi", 0);
            } else {
                master->syncGlobalSettings(1);
                SimpleString path(item.path.text());
                appendPathComponent(path, item.name.text());
                path.append(".");
                path.append(extension.text());
                state.loadsRun.fetch_add(1);
                master->openMulti(path.text(), item.library.text(), kBrowserLoadKind);
                if (state.reloadRequested.load() == 0 && autoAudition)
                    master->auditionNote(-1, -1, 0);
            }
        }
        if (state.reloadRequested.load() != 0)
            continue;
        state.postWindowWork(false);
        state.loadQueued.store(0);
        // A choice that came after the check above but before the flag was cleared
        // found the flag set and queued nothing: this job serves it, unless a new
        // job was queued meanwhile.
        if (state.reloadRequested.load() == 0 || state.loadQueued.exchange(1) != 0)
            return;
    }
}

void MultiBrowserPane::sendValue(std::int32_t tag, float value)
{
    HiddenControl change(tag, value);
    GOPane::valueChanged(nullptr, &change);
}

void MultiBrowserPane::applyThinning()
{
    ThinRule rule(false);
    thinningRuleInEffect(rule);
    const float switchValue = thinningSwitchValue();
    if (!master_)
        return;
    for (int i = 0; i < master_->getPartCount(); ++i) {
        if (auto* layered = dynamic_cast<RhLayeredSynth*>(master_->part(i))) {
            layered->thinRule(0).copyFrom(rule);
            layered->thinRule(1).copyFrom(rule);
        }
        sendValue(kFirstThinningSwitch + kPartParameterStride * i, switchValue);
        PartEditorInterface* editor = mainWindow_ ? mainWindow_->getPartPane(i) : nullptr;
        if (!editor)
            continue;
        for (int layer = 0; layer < 2; ++layer) {
            const std::int32_t tag = editor->soundThinTag(layer);
            if (tag > 0)
                sendValue(tag, 0.0f);
        }
    }
}

bool MultiBrowserPane::saveItem(LibraryItemRef* itemRecord, const char* newPath)
{
    if (!master_)
        return false;
    const AttributeList* attributes = itemRecord ? &itemRecord->attributes : nullptr;
    const bool hasPath = newPath && *newPath;
    if (hasPath) {
        SimpleString name("", SimpleString::zeroed);
        copyLastPathComponent(newPath, name);
        if (findIgnoringCase(name.text(), "default.")) {
            QuestionBox question(1);
            if (question.askCaution("Name of multi is 'default' - save as default Multi?") != 1)
                return false;
            SimpleString target("", SimpleString::zeroed);
            master_->getDataFolder(target);
            appendPathComponent(target, "Defaults");
            appendPathComponent(target, name.text());
            return master_->saveMulti(target.text(), attributes, 1);
        }
        return master_->saveMulti(newPath, attributes, 1);
    }
    // The current multi's file: "mlt_" and the product's short form.
    SimpleString extension("mlt_");
    {
        SimpleString shortForm("", SimpleString::zeroed);
        master_->getProductInfo(nullptr, nullptr, &shortForm, nullptr, nullptr);
        extension.append(shortForm.text());
    }
    SimpleString current("", SimpleString::zeroed);
    master_->currentPatch().getFilePath(extension.text(), current);
    if (isPackedArchive(current.text())) {
        showNotice("Cannot change these tags because this Multi is in a packed DB archive.", "Notice");
        return false;
    }
    return master_->saveMulti(nullptr, attributes, 1);
}

bool MultiBrowserPane::saveCurrentMultiForQuickShare(const char* name, LibraryItemRef& saved, SimpleString& file)
{
    if (!master_ || !name || !*name)
        return false;
    SimpleString library("", SimpleString::zeroed);
    master_->getDataFolder(library);
    appendPathComponent(library, "Settings Library");
    appendPathComponent(library, master_->usesSetupsFolder() ? "Setups" : "Multis");
    appendPathComponent(library, "User");
    SimpleString path(library.text());
    appendPathComponent(path, kQuickShareMultiFolder);
    appendPathComponent(path, name);
    SimpleString shortForm("", SimpleString::zeroed);
    master_->getProductInfo(nullptr, nullptr, &shortForm, nullptr, nullptr);
    path.appendFormat(".mlt_%s", shortForm.text());

    // The save points the master's reference at the saved file; the musician's multi
    // stays the current one, with its own file, library and tags, and unsaved changes
    // stay unsaved.
    LibraryItemRef musiciansMulti;
    musiciansMulti.copyFrom(&master_->currentPatch());
    const int modified = master_->isModified();
    {
        std::lock_guard<std::mutex> lock(master_->currentPatch().mutex);
        master_->currentPatch().library.assign("User");
    }
    const bool written = master_->saveMulti(path.text(), nullptr, 1);
    if (written)
        saved.copyFrom(&master_->currentPatch());
    master_->currentPatch().copyFrom(&musiciansMulti);
    master_->setModified(modified);
    if (!written)
        return false;
    file.assign(path.text());

    // The master makes the user library's folder at start-up; an index read before
    // that learns of the library now.
    Index* index = getIndex();
    if (!index)
        return true;
    if (!index->findLibrary(SimpleString("User"), nullptr, nullptr))
        index->addLibrary(library);
    index->replaceItem(saved);
    return true;
}

void MultiBrowserPane::authorText(LibraryItemRef* item, ListPane* label)
{
    if (!item || !label)
        return;
    SimpleString text("", SimpleString::zeroed);
    item->attributes.appendAttributeText("author", "AUTHOR", text, true, 1, false);
    LibraryItemRef::appendTagsText(item, text);
    label->setText(text.text());
}

void MultiBrowserPane::audition(std::int32_t type)
{
    if (master_)
        master_->auditionNote(-1, -1, type);
}

MultiBrowserPane* makeMultiBrowser(MasterPane* window, DadudOzuduv* master, double x, double y)
{
    BrowserSettings settings;
    settings.owner = window;
    settings.listener = window;
    settings.x = x;
    settings.y = y;
    // The base keeps the first part's engine; the multi itself is the master's.
    settings.engine = master ? master->getPartEngine(0) : nullptr;
    settings.index = master ? master->searchIndex(0) : nullptr;
    settings.kindText = "Multi";
    settings.hasInfoPane = true;
    // The library is chosen from a menu over the first column.
    settings.libraryLevelMode = true;
    settings.menuLevelMode = 1;
    settings.defaultPictureName = "default multi image.jpg";
    settings.thinning = true;
    settings.thinningSwitchBitmap = BitmapCache::getCachedBitmap(MultiBrowserPane::kThinningSwitchBitmap);
    settings.thinningButtonBitmap = BitmapCache::getBitmap(MultiBrowserPane::kThinningButtonBitmap);
    settings.thinningStickyTag = MultiBrowserPane::kThinningStickyTag;
    settings.thinningProgress = master ? master->memoryUsageValue() : nullptr;
    settings.thinningTraining = window ? window->thinningTraining() : nullptr;
    auto* browser = new MultiBrowserPane(window, master, settings);
    browser->build();
    browser->usePictureFolder();
    browser->setOpenState(true);
    browser->buildColumnControls();
    return browser;
}

SaveItemPane* makeMultiSavePane(MultiBrowserPane* browser, GOControlListener* host)
{
    SimpleString extension("mlt_");
    extension.append(VexoProduct::kShortForm);
    Index* index = browser ? browser->getIndex() : nullptr;
    const char* title = browser ? browser->libraryTitle().text() : nullptr;
    // Below the window's top strip, where the browsers open their tag editors.
    auto* pane = new SaveItemPane(browser, extension.text(), "Multi", index, 0, TagEditPane::kWindowTop, host, 1, title);
    return pane;
}

void openMultiSavePane(SaveItemPane* pane, const char* folder, const char* name, GOControlListener* container)
{
    if (!pane || !folder)
        return;
    // The musician picks the place; the pane then opens with the tags it gives.
    AttributeList tags;
    pane->chooseCategoryFolder(folder, tags, name ? name : "Multi", container, "Multi");
}
