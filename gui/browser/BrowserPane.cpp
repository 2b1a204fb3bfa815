/*
 * Builds a browser pane's controls and keeps its item list filled from the library index. A change
 * of level, search text or view goes through refreshLevelsFrom, which reads the choices into
 * catalog_, filters, sorts and shows the rows, then refills the level menus and columns. Row n of
 * the item list, rowLibraries_ and rowPaths_ describe the same item, so the three are cleared and
 * filled together, and itemText and the learn menu read them by row. Index rebuilds may run on a
 * pool thread: rebuildJob reaches the pane through guard_, whose mutex the destructor holds while
 * it takes the pane apart. build() must run after the constructor, as the constructor makes no
 * views.
 */
#include "BrowserPane.h"
#include "RenameAttributePane.h"

#include "Alerts.h"
#include "AttributeList.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "BrowserMenuHooks.h"
#include "BrowserOwner.h"
#include "BrowserPanels.h"
#include "EnginePictureSource.h"
#include "InfoPane.h"
#include "LevelAttributes.h"
#include "LibraryIndex.h"
#include "ListPane.h"
#include "NoteNames.h"
#include "PagePanes.h"
#include "PathTexts.h"
#include "PlatformServices.h"
#include "PatchImageView.h"
#include "PopupMenu.h"
#include "RhEngine.h"
#include "SampleFileSpigot.h"
#include "SenderControls.h"
#include "SoundDesignerMode.h"
#include "SteppersAndContextMenus.h"
#include "StyledLabels.h"
#include "StripSwitches.h"
#include "TagEditPane.h"
#include "TextLabel.h"
#include "TextList.h"
#include "ThinRule.h"
#include "ThreadPool.h"
#include "UndoManager.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

// Static, so a parameter sent to one browser changes what the others read as well. auditionLength
// counts from 1: setParameter stores the parameter's index plus one.
std::atomic<bool> BrowserGlobals::autoAttributeLevels{false};
std::atomic<std::int32_t> BrowserGlobals::listDisplayMode{0};
std::atomic<std::int32_t> BrowserGlobals::auditionNote{60};
std::atomic<std::int32_t> BrowserGlobals::auditionLength{1};

namespace {

constexpr std::int32_t kAutoPlayButtonBitmap = 6303;
constexpr std::int32_t kListDisplayBitmaps[2] = {6308, 6309};
constexpr int kGeneralPurposeSubPool = 0;
constexpr int kRebuildJobPriority = 2;
// The lock bits that count: every bit but the two of the search text and thinning.
constexpr std::uint32_t kCountedLockBits = 0xcfffffffu;

// "Search Text" has to stay the last entry: searchTextLockTicked, setSearchLock, setParameter and
// copySettingsTo address it as the menu's last entry and not by its title.
const char* const kLockEntries[] = {"Lock All", "Clear All", "-", "Arpeggiator", "Tuning Scale", "Polyphony",
                                    "Velocity Curve", "Clock Speed", "Pitch Bend Range", "Octave Setting",
                                    "Solo", "Modulation Matrix", "Effects", "Filters", "Envelopes", "LFOs",
                                    "Sample Thinning", "-", "Search Text"};

} // namespace

// Entry i is note i, or note 127 - i when descending, so that a descending menu begins with note
// 127. Entry 60 is chosen at the end, so count must be greater than 60. The listener may be null.
PopupMenu* makeNoteMenu(GOControlListener* listener, double x, double y, std::int32_t tag, std::int32_t count,
                        bool descending)
{
    auto* menu = new PopupMenu(x, y, listener, tag, false, false, 0, 63);
    SimpleString name("", SimpleString::zeroed);
    for (std::int32_t i = 0; i < count; ++i) {
        name.assign("");
        noteName(descending ? 127 - i : i, &name, 0, 1, 1);
        menu->addEntry(name.text());
    }
    PopupMenu::applyStandardLook(menu, kit::kWhite, false);
    resizeControl(menu, 63, 21);
    menu->selectIndex(60, false);
    // Told by hand once, so that the listener starts with the value the menu shows.
    if (listener)
        listener->valueChanged(nullptr, menu);
    return menu;
}

// Keeps the settings and connects the index, but creates no controls: build() does that later from
// settings_. Without a listener in the settings the parent takes that role.
BrowserPane::BrowserPane(GOControlListener* parent, std::int32_t paneId, std::int32_t levelSpacing,
                         const BrowserSettings& settings)
    : ColumnBrowserPane(parent, paneId, 0, 5, levelSpacing)
    , owner_(settings.owner)
    , listener_(settings.listener ? settings.listener : parent)
    , browserIndex_(settings.index)
    , engine_(settings.engine)
    , settings_(settings)
    , kindText_(settings.kindText ? settings.kindText : "")
    , libraryTitle_("", SimpleString::zeroed)
    , tagBase_(settings.tagBase)
    , refreshOnShow_(settings.refreshOnShow ? 1 : 0)
    , lockMask_(settings.lockMask)
    , guard_(std::make_shared<ListGuard>())
{
    // The guard is shared with queued rebuild jobs, which look up the pane through it instead of
    // holding a pointer of their own.
    guard_->pane = this;
    guard_->owner = owner_;
    if (browserIndex_)
        browserIndex_->addListener(&indexListener_);
    // A title from the settings wins; otherwise the title is the product's name followed by "
    // Library".
    if (settings.libraryTitle) {
        libraryTitle_.assign(settings.libraryTitle);
    } else {
        SimpleString product("", SimpleString::zeroed);
        if (engine_)
            engine_->getProductInfo(&product, nullptr, nullptr, nullptr, nullptr);
        libraryTitle_.assign(product.text());
        libraryTitle_.append(" Library");
    }
    readSoundDesignerMode(engine_);
}

// The order matters: the outside callers (design mode, context menu, index listener) are cut off
// first, then the list mutex is taken, and the views are released while it is held.
BrowserPane::~BrowserPane()
{
    unwatchSoundDesignerMode(this);
    // The list must lose its context menu before the pane gives up its reference, or it would keep
    // a pointer to a menu that may be gone.
    if (learnMenu_) {
        if (ListPane* list = itemList())
            setContextMenu(nullptr, list->getList());
        learnMenu_->forget();
    }
    learnMenu_ = nullptr;
    projectMenu_ = nullptr;
    projectNameField_ = nullptr;
    shareButton_ = nullptr;
    // The submenus are released here one by one, unlike the controls further down, whose pointers
    // are merely cleared because the base releases them.
    for (PopupMenu*& submenu : projectSubmenus_) {
        if (submenu)
            submenu->forget();
        submenu = nullptr;
    }
    if (browserIndex_)
        browserIndex_->removeListener(&indexListener_);
    // Held to the end: a rebuild still queued finds no pane, one running ends first.
    std::lock_guard<std::mutex> lock(guard_->listMutex);
    // A queued ticket keeps the guard alive beyond the pane, so a later job can still lock this
    // mutex and read the null.
    guard_->pane = nullptr;
    // The base releases the views; the controls below are owned views of the pane.
    thinningSwitch_ = nullptr;
    thinningButton_ = nullptr;
    thinningPanel_ = nullptr;
    lockToggle_ = nullptr;
    lockMenu_ = nullptr;
    searchLockToggle_ = nullptr;
    sortMenu_ = nullptr;
    autoPlayMenu_ = nullptr;
    autoPlayButton_ = nullptr;
    listDisplayToggles_[0] = listDisplayToggles_[1] = nullptr;
    editTagsButton_ = nullptr;
    // A browser that goes while its window stays shows what its panels covered again;
    // one that goes with its window leaves them to go with it.
    for (PanelCover& cover : panelCovers_) {
        if (getFrame())
            cover.end();
        else
            cover.drop(true);
        cover.panel = nullptr;
    }
    // The tag editor is a sub pane as well as a view, so it is taken out of the sub panes before
    // its reference is given up.
    if (tagEditor_) {
        removeSubPane(tagEditor_, true);
        tagEditor_->forget();
        tagEditor_ = nullptr;
    }
    infoPane_ = nullptr;
    infoButton_ = nullptr;
    descriptionPanel_ = nullptr;
    autoPlayPanel_ = nullptr;
    picture_ = nullptr;
    catalog_.clear();
    // Release every view here, while the list mutex is held.
    ColumnBrowserPane::releaseViews();
}

// The base's views come first, because buildControls and buildPanels look up the item list and the
// pages among them. The sort mode is set once the sort menu exists. The rows are filled last: by
// copying from buildSource_ when there is one, otherwise by a first refill from the index.
void BrowserPane::build()
{
    buildViews(kindText_.text(), settings_.x, settings_.y, browserIndex_, settings_.background,
               settings_.menuLevelMode, true, buildSource_, true);
    buildControls();
    buildThinningControls();
    placeDirectoryMenu();
    loadProjectNames();
    setSortMode(sortMode_);
    if (buildSource_) {
        ColumnBrowserPane* target = this;
        buildSource_->copySettingsTo(1, &target);
    } else {
        refreshAllLevels();
    }
}

void BrowserPane::placeDirectoryMenu()
{
    PopupMenu* directory = levelMenus_[0];
    if (!directory)
        return;
    // The level-1 list, added after the menu, would lie over it and take its clicks:
    // the menu goes to the free row above the header menus.
    kit::Rect r = directory->getViewSize();
    // Taken before the top moves, since the rectangle's height is the distance between the two
    // edges being changed.
    const double height = r.height();
    r.top = originY() + kDirectoryMenuTop;
    r.bottom = r.top + height;
    directory->setViewSize(r, true);
    directory->setMouseableArea(r);
}

// Creates the controls the settings ask for. Several may be missing afterwards (the lock menu, the
// search lock), which is why the other methods test these pointers before use.
void BrowserPane::buildControls()
{
    const double x = originX();
    const double y = originY();
    if (settings_.lockSetting) {
        lockToggle_ = new ToggleButton(x + 620, y + 54, this, -1,
                                       settings_.lockToggleBitmap ? settings_.lockToggleBitmap
                                                                  : BitmapCache::getBitmap(6305));
        addView(lockToggle_);
        lockMenu_ = new PopupMenu(x + 645, y + 54, this, -1, false, false, 0, 100);
        for (const char* entry : kLockEntries)
            lockMenu_->addEntry(entry);
        lockMenu_->setFixedLabel("Locks");
        addView(lockMenu_);
    }
    if (settings_.searchLockBitmap) {
        searchLockToggle_ = new ToggleButton(x + 1121, y + 36, this, tagBase_ + kSearchLockTag,
                                             settings_.searchLockBitmap);
        addControl(searchLockToggle_);
    }
    // With marks the menu has seven entries and "MIDI Learned" is entry 6; without them it has
    // five and the same title is entry 4. Positions must therefore go through menuEntryOfSortMode,
    // which is told which of the two menus it deals with.
    sortMenu_ = new PopupMenu(x + 754, y + 330, this, -1, false, false, 0, 110);
    sortMenu_->addEntry("Featured");
    sortMenu_->addEntry("Ratings");
    if (settings_.marks)
        sortMenu_->addEntry("Marked");
    sortMenu_->addEntry("A-Z");
    sortMenu_->addEntry("Z-A");
    if (settings_.marks)
        sortMenu_->addEntry("Recent User");
    sortMenu_->addEntry("MIDI Learned");
    addView(sortMenu_);
    autoPlayButton_ = new ToggleButton(x + 420, y + 54, this, tagBase_ + kAutoPlayTag,
                                       BitmapCache::getBitmap(kAutoPlayButtonBitmap));
    addControl(autoPlayButton_);
    autoPlayMenu_ = new PopupMenu(x + 445, y + 54, this, -1, false, false, 0, 90);
    autoPlayMenu_->addEntry("Auto Play");
    autoPlayMenu_->setFixedLabel("Auto Play");
    addView(autoPlayMenu_);
    // Both toggles send the same tag; applyListDisplayMode decides which one is lit.
    for (int i = 0; i < 2; ++i) {
        listDisplayToggles_[i] = new ToggleButton(x + 1080 + 25 * i, y + 330, this, tagBase_ + kListDisplayTag,
                                                  BitmapCache::getBitmap(kListDisplayBitmaps[i]));
        addView(listDisplayToggles_[i]);
    }
    // The order is shared with kLearnStatusBytes and kUnlearnEntry, which turn an entry's position
    // into a learn request; a new entry in between would shift them.
    StringList learnEntries;
    learnEntries.addCString("MIDI Program Change Learn");
    learnEntries.addCString("MIDI CC Learn");
    learnEntries.addCString("MIDI Note Learn");
    learnEntries.addCString("Unlearn");
    // The capture learn is a sound designer's: it comes and goes with the mode
    // (soundDesignerModeChanged).
    learnMenu_ = new ContextMenu(this, learnEntries);
    buildProjectControls();
    editTagsButton_ = new StyledTextLabel(x + 755, y + 54, 75, 18, this, 3, -1, false, true, false, kit::kBlack,
                                          kit::kWhite, kit::kWhite, kit::kWhite, kit::kWhite, kit::kNoColor, false, 1);
    editTagsButton_->setDefaultColors();
    editTagsButton_->setText("Edit Tags");
    addView(editTagsButton_);
    // Closed and without views until it first opens, above every other view. It fills
    // the window below the top strip whatever the browser's place.
    tagEditor_ = new TagEditPane(browserIndex_, std::int32_t(x), TagEditPane::kWindowTop, this, 0, libraryTitle_.text());
    addSubPane(tagEditor_);
    if (ListPane* list = itemList())
        list->getList()->setSelectionColor(kit::Color(41, 53, 69, 255));
    buildPanels();
    buildEventControls();
    if (!settings_.showImage && infoPages())
        infoPages()->setVisible(false);
}

// Adds the picture, the description, the auto-play panel and, if asked for, the information pane.
// The first two go onto the second of the base's pages when it exists, otherwise straight onto
// this pane.
void BrowserPane::buildPanels()
{
    const double x = originX();
    const double y = originY();
    // The picture and the description beside the current item's labels.
    SimpleString defaultImage("", SimpleString::zeroed);
    // Without an engine there is neither a default picture nor a picture source, and the views
    // below are given null for the picture.
    if (engine_) {
        engine_->getImagesFolder(defaultImage);
        appendPathComponent(defaultImage, settings_.defaultPictureName);
        pictureSource_.reset(new EnginePictureSource(engine_));
    }
    const char* defaultPicture = defaultImage.isEmpty() ? nullptr : defaultImage.text();
    picture_ = new PatchImageView(kit::Rect(x + kPictureLeft, y + kPictureTop, x + kPictureLeft + kPictureSize,
                                            y + kPictureTop + kPictureSize),
                                  nullptr, false, false, false, defaultPicture, nullptr, this, nullptr, nullptr, false);
    picture_->setMouseEnabled(false);
    descriptionPanel_ = new DescriptionPanel(x + kPictureLeft, y + kPictureTop + kPictureSize + 6, this, nullptr);
    if (pages_[1]) {
        pages_[1]->addView(picture_);
        pages_[1]->addView(static_cast<GOPane*>(descriptionPanel_));
    } else {
        addView(picture_);
        addView(static_cast<GOPane*>(descriptionPanel_));
    }
    autoPlayPanel_ = new AutoPlayPanel(x + 420, y + 80, this, tagBase_);
    addView(static_cast<GOPane*>(autoPlayPanel_));
    if (settings_.hasInfoPane) {
        infoButton_ = new ToggleButton(x + 560, y + 54, this, -1, BitmapCache::getBitmap(kInfoButtonBitmap));
        addView(infoButton_);
        // Remembered relative to the browser's origin, because showInfoPaneAt moves the pane by
        // the difference from its last place.
        infoPaneX_ = kInfoPaneX;
        infoPaneY_ = kInfoPaneY;
        infoPane_ = new InfoPane(std::int32_t(x + infoPaneX_), std::int32_t(y + infoPaneY_), this, engine_,
                                 defaultPicture, nullptr, false);
        addView(static_cast<GOPane*>(infoPane_));
    }
}

// The content moves by a distance, not to a position: from (100, 50) to (120, 40) it is shifted by
// 20 and -10. The new place must be stored at once, or the next call would measure from the old
// one.
void BrowserPane::showInfoPaneAt(double x, double y)
{
    if (!infoPane_)
        return;
    infoPane_->moveContent(x - infoPaneX_, y - infoPaneY_, false, true);
    infoPaneX_ = x;
    infoPaneY_ = y;
    infoPane_->selectPage(1);
    coverWithPanel(infoPane_);
}

// Brings a panel to the front and hides the views below it until uncoverWhenPanelsClosed finds it
// closed. Call it with the panel already open, since a panel whose content is not shown would be
// uncovered again at the next check.
void BrowserPane::coverWithPanel(TwoPageImagePane* panel)
{
    if (!panel)
        return;
    // Drawn in front of the browser's views.
    kit::Container::removeView(panel, false);
    // Taken out without being released and added again, which puts it last and so in front of its
    // siblings.
    kit::Container::addView(panel);
    // The tag editor has the first cover to itself; the other panels share the second.
    PanelCover& cover = panelCovers_[panel == static_cast<TwoPageImagePane*>(tagEditor_) ? 0 : 1];
    cover.panel = panel;
    // The panel's picture is its face; a panel without one covers its own frame.
    cover.begin(static_cast<GOPane*>(this), panel->image() ? panel->image()->frameRect() : panel->frameRect());
    // A caption beside the panel names nothing while the control it names is under it.
    for (const auto& [button, label] : buttonCaptions_)
        if (label->isVisible() && !button->isVisible()) {
            // Reached after cover.begin has hidden the buttons. A caption that was hidden already
            // is not noted, so uncovering does not bring it up by mistake.
            label->setVisible(false);
            captionsUnderPanels_.push_back(label);
        }
    panel->markAllDirty();
}

// Ends each cover whose panel has closed, however it was closed, so it can be called at any time.
// Nothing is redrawn unless a cover really ended.
void BrowserPane::uncoverWhenPanelsClosed()
{
    bool uncovered = false;
    for (PanelCover& cover : panelCovers_)
        if (cover.covering() && !(cover.panel && cover.panel->isContentShown())) {
            cover.end();
            uncovered = true;
        }
    // The information button is lit while its panel shows.
    if (infoButton_ && infoButton_->getValue() > 0.5f && !(infoPane_ && infoPane_->isContentShown())) {
        infoButton_->setValue(0.0f);
        infoButton_->setDirty();
    }
    if (uncovered) {
        // Each shows again with its control; one whose control another panel still
        // covers waits for that panel.
        std::vector<TextLabel*> stillCovered;
        // A caption returns with its button. If two panels overlapped and one is still open, the
        // button stays hidden and its caption is kept for the next call.
        for (TextLabel* label : captionsUnderPanels_)
            for (const auto& [button, caption] : buttonCaptions_)
                if (caption == label) {
                    if (button->isVisible())
                        label->setVisible(true);
                    else
                        stillCovered.push_back(label);
                }
        captionsUnderPanels_.swap(stillCovered);
        markAllDirty();
    }
}

// Lists the views hidden by either cover, without duplicates when both cover the same view.
std::vector<kit::View*> BrowserPane::viewsUnderPanel() const
{
    std::vector<kit::View*> out;
    for (const PanelCover& cover : panelCovers_)
        for (kit::View* v : cover.covered())
            if (std::find(out.begin(), out.end(), v) == out.end())
                out.push_back(v);
    return out;
}

kit::View* BrowserPane::PanelCover::shownIn()
{
    return panel && panel->isContentShown() ? frameShowing(panel) : nullptr;
}

const kit::View* BrowserPane::PanelCover::pane() const { return panel; }

void BrowserPane::PanelCover::liveRoots(std::vector<const kit::View*>& out) { pageAndFrameOf(browser_, out); }

// Appends a readable size, or nothing when the attribute is missing or not above zero. For
// example, 524288 bytes give "512kb" and 1536000 bytes are 1500 kb or 1.46 mb, shown as "1.5mb".
// From 10 mb on, the fraction is cut off: 10.9 counts as 10.
void BrowserPane::sizeText(const AttributeList& attributes, SimpleString& out)
{
    SimpleString first("", SimpleString::zeroed);
    if (attributes.getFirstValue("size", first) < 0)
        return;
    const double bytes = std::atof(first.text());
    // Written as a negated comparison so that a NaN, which atof can return for a text such as
    // "nan", ends here too.
    if (!(bytes > 0))
        return;
    const double kb = bytes / 1024.0;
    const double mb = kb / 1024.0;
    if (mb < 1)
        out.appendFormat("%.0fkb", kb);
    else if (mb < 10)
        out.appendFormat("%.1fmb", mb);
    else if (mb < 18446744073709549568.0)
        out.appendFormat("%smb", formatThousands(std::uint64_t(mb)));
    else
        // A "size" too large for a count (a damaged or hostile attribute) is shown at
        // the largest count instead of an undefined conversion.
        out.appendFormat("%smb", formatThousands(UINT64_MAX));
}

// The size label is written even when there is no size, so that it does not keep the previous
// item's.
void BrowserPane::showItemInfo(LibraryItemRef* item)
{
    if (!item)
        return;
    SimpleString size("", SimpleString::zeroed);
    sizeText(item->attributes, size);
    if (sizeLabel_)
        sizeLabel_->setText(size.text());
    if (descriptionPanel_)
        descriptionPanel_->showItem(item);
}

// Makes an item the current one and brings the labels, tag editor, description, picture and
// information pane in line with it. Without a given item it takes the selected row's, and it
// returns with nothing changed when no valid row is selected. When loadPicture is false the
// picture view is handed no picture source.
void BrowserPane::itemText(LibraryItemRef* given, bool loadPicture)
{
    // 1. The item: the given one, else the selected row's.
    LibraryItemRef item;
    if (given) {
        item.copyFrom(given);
    } else {
        ListPane* list = currentItemList_;
        if (!list || list->lineCount() == 0)
            return;
        const std::int32_t row = list->getSelectedIndex();
        // The library and path come from the lists kept beside the rows, so the row must lie
        // within them.
        if (row < 0 || row >= rowLibraries_.count())
            return;
        SimpleString name("", SimpleString::zeroed);
        list->getLineText(row, name);
        item.setName(name.text());
        item.library.assign(rowLibraries_.textAt(row));
        item.path.assign(rowPaths_.textAt(row));
    }
    // 2, 3. The current item, its title and its row.
    currentItem_.copyFrom(&item);
    if (selectedNameLabel_)
        selectedNameLabel_->setText(item.name.isEmpty() ? InfoPane::kEmptyTitle : item.name.text());
    reselectCurrentItem(-1);
    // Emptied before the lookup, so that an item the index does not know does not stand beside the
    // last one's description.
    if (descriptionPanel_) {
        descriptionPanel_->descriptionList()->clear();
        descriptionPanel_->authorList()->clear();
    }
    // 4. Its attributes from the index.
    bool found = false;
    if (!item.name.isEmpty() && index_)
        found = index_->lookupItem(item, 1, nullptr);
    // 5. The tag editor takes the item too, found or not (a closed editor keeps it
    // for its next opening).
    if (tagEditor_)
        tagEditor_->setItem(item.attributes, item.name.text(), false);
    // 6. The library line.
    SimpleString line("", SimpleString::zeroed);
    if (settings_.libraryInLine)
        line.appendFormat("%s ", item.library.text());
    line.appendFormat("%s", titleText().text());
    if (titleLabel_)
        titleLabel_->setText(line.text());
    // 7. The size and description; the category filter keeps the shown item.
    if (found) {
        showItemInfo(&item);
        PopupMenu* header = levelHeaderMenus_[1];
        // Applies while the category column matches by "or" and its header stands on its first
        // entry.
        if (listMatchModes_[1] == kOr && header && header->getSelectedIndex() == 0) {
            SimpleString category("", SimpleString::zeroed);
            item.attributes.getFirstValue("Category", category);
            StringList selected;
            selectedColumnTexts(1, selected);
            bool keeps = false;
            // The item is kept if "All" or its own category is among the selected values. With
            // "Bass" selected and a "Pad" item shown, nothing matches and the column goes back to
            // "All", since the filter would otherwise drop the item being shown.
            for (int i = 0; i < selected.count() && !keeps; ++i)
                keeps = std::strcmp(selected.textAt(i), "All") == 0 || category.compare(selected.textAt(i)) == 0;
            if (!keeps)
                selectLevelValue(1, "All");
        }
    } else if (given) {
        showItemInfo(given);
    }
    // 8. The picture; 9. the information pane.
    if (settings_.showImage && picture_)
        picture_->loadPatchImage(&item, index_, 0, 0, loadPicture ? pictureSource_.get() : nullptr);
    if (settings_.hasInfoPane && infoPane_)
        infoPane_->composeInfoText(&item, index_);
}

// Chooses one value in a level, whether that is shown as a list or as a menu, and refilters when
// the choice differs from before. A value the level does not offer leaves everything as it was.
void BrowserPane::selectLevelValue(std::int32_t level, const char* value)
{
    if (level < 0 || level >= kLevels || !value)
        return;
    bool changed = false;
    if (ListPane* list = levelLists_[level]) {
        const std::int32_t line = list->getList()->findLine(value, false);
        if (line < 0)
            return;
        StringList selected;
        list->getSelection(selected);
        // Several selected lines count as a change even if the value is among them, because the
        // result has to be this value alone.
        changed = selected.count() != 1 || std::strcmp(selected.textAt(0), value) != 0;
        if (changed)
            list->select(line, 1);
    } else if (PopupMenu* menu = levelMenus_[level]) {
        SimpleString chosen("", SimpleString::zeroed);
        menu->getSelectedText(chosen);
        // The menu is changed inside this condition: the selection is tried when the texts differ,
        // and a failed one leaves changed false.
        changed = chosen.compare(value) != 0 && menu->selectIncludingSubmenus(SimpleString(value));
    }
    if (changed)
        refreshLevelsFrom(level + 1);
}

// Puts a level back to its first entry, which is "All" in the columns filled here. An empty level
// counts as unchanged, so it causes no refilter.
void BrowserPane::resetLevel(std::int32_t level)
{
    if (level < 0 || level >= kLevels)
        return;
    bool changed = false;
    if (ListPane* list = levelLists_[level]) {
        changed = list->getSelectedIndex() != 0 && list->lineCount() > 0;
        if (changed)
            list->select(0, 1);
    } else if (PopupMenu* menu = levelMenus_[level]) {
        changed = menu->getSelectedIndex() != 0 && menu->getNbEntries() > 0;
        if (changed)
            menu->selectIndex(0, false);
    }
    if (changed)
        refreshLevelsFrom(level + 1);
}

// Offsets count back from the last level: 0 is the last one, -1 the one before it, and positive
// offsets are refused. The column gets "All" and then the values; null values leave "All" alone,
// and a null label leaves the header empty.
void BrowserPane::fillFixedLevel(std::int32_t offset, const char* label, const StringList* values,
                                 std::int32_t matchMode)
{
    if (offset > 0)
        return;
    const std::int32_t level = kLevels - 1 + offset;
    if (level < 0)
        return;
    PopupMenu* header = levelHeaderMenus_[level];
    if (header)
        header->removeAllEntry();
    if (ListPane* list = levelLists_[level])
        list->clear();
    listMatchModes_[level] = matchMode;
    showModeOfLevel(level, matchMode);
    if (label && header) {
        header->addEntry(label);
        header->selectIndex(0, false);
        header->setFixedLabel(label);
    }
    if (ListPane* list = levelLists_[level]) {
        TextList* lines = list->getList();
        lines->addLine("All");
        for (int i = 0; values && i < values->count(); ++i)
            lines->addLine(values->textAt(i));
        list->updateScrollbar();
    }
    presetLevelAttribute(level, label);
}

bool BrowserPane::autoPlayTicked() const
{
    return autoPlayMenu_ && autoPlayMenu_->isCheckEntry(0);
}

bool BrowserPane::searchTextLockTicked() const
{
    return lockMenu_ && lockMenu_->isCheckEntry(lockMenu_->getNbEntries() - 1);
}

void BrowserPane::notifySubPanes(std::int32_t code)
{
    // Both codes release the locks before the base passes the code on. The ticks are refreshed
    // after the mask and the search lock have their new values, since they show them.
    if (code == 1 || code == 2) {
        if (lockMask_)
            *lockMask_ = std::int32_t(kClearedLockMask);
        setSearchLock(0);
        refreshLockTicks();
    }
    ColumnBrowserPane::notifySubPanes(code);
}

// Sets the search lock in its value, toggle, parameter and menu tick together. The undo manager is
// suspended throughout and resumed with the same token at the end, so an early return in between
// would leave it suspended.
void BrowserPane::setSearchLock(float value)
{
    UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr;
    if (undo)
        undo->suspend(kUndoSuspendToken);
    searchLockValue_ = value;
    if (searchLockToggle_) {
        searchLockToggle_->setValue(value);
        searchLockToggle_->setDirty();
    }
    if (tagBase_ >= 0) {
        // A temporary control carries the tag and value through the usual notification, so the
        // change is sent even by a browser without the toggle. A negative tagBase_ means that the
        // browser has no parameters to send.
        HiddenControl change(tagBase_ + kSearchLockTag, value);
        GOPane::valueChanged(nullptr, &change);
    }
    if (lockMenu_)
        lockMenu_->checkEntry(lockMenu_->getNbEntries() - 1, value == 1.0f);
    if (undo)
        undo->resume(kUndoSuspendToken);
}

// True when at least one counted bit is cleared. The mask 0xcfffffff has them all set and gives
// false, while 0xcffffffe lacks the lowest and gives true. The two uncounted bits never matter,
// and a missing mask counts as different.
bool BrowserPane::lockMaskDiffers() const
{
    if (!lockMask_)
        return true;
    return (std::uint32_t(*lockMask_) & kCountedLockBits) != kCountedLockBits;
}

void BrowserPane::refreshLockState()
{
    if (!getFrame())
        return;
    refreshLockTicks();
    refreshThinningMemory();
}

// Limits the mode to 0 to 2, stores it for the other browsers and applies it here. Mode 1 lights
// the first toggle, mode 2 the second and mode 0 neither.
void BrowserPane::applyListDisplayMode(float value)
{
    std::int32_t mode = parameterValueToIndex(value);
    if (mode < 0)
        mode = 0;
    if (mode > 2)
        mode = 2;
    BrowserGlobals::listDisplayMode.store(mode);
    // Follows the store on purpose of order: a browser without the second toggle shows mode 0
    // itself, but the shared value stays 2 for those that have it.
    if (mode == 2 && !listDisplayToggles_[1])
        mode = 0;
    setListMode(mode);
    for (int i = 0; i < 2; ++i)
        if (listDisplayToggles_[i]) {
            listDisplayToggles_[i]->setValue(mode == i + 1 ? 1.0f : 0.0f);
            listDisplayToggles_[i]->setDirty();
        }
}

// Receives parameter values by their distance from tagBase_. The cases that break, and unknown
// tags, go on to the base; the ignored tag and the list display end here. With a negative tagBase_
// nothing is taken, not even by the base.
void BrowserPane::setParameter(std::int32_t tag, float value)
{
    if (tagBase_ < 0)
        return;
    const std::int32_t offset = tag - tagBase_;
    switch (offset) {
    case kAutoPlayTag:
        if (autoPlayMenu_) {
            autoPlayMenu_->checkEntry(0, value > 0.5f);
            autoPlayMenu_->setDirty();
        }
        break;
    case kIgnoredTag:
        return;
    case kAutoLevelsTag:
        BrowserGlobals::autoAttributeLevels.store(value > 0.5f);
        break;
    case kListDisplayTag:
        applyListDisplayMode(value);
        return;
    case kAuditionNoteTag:
        BrowserGlobals::auditionNote.store(parameterValueToIndex(value));
        break;
    case kAuditionLengthTag:
        // The parameter's index starts at 0 and the length at 1, so index 0 is stored as 1.
        BrowserGlobals::auditionLength.store(parameterValueToIndex(value) + 1);
        break;
    case kSearchLockTag:
        searchLockValue_ = value;
        if (lockMenu_)
            lockMenu_->checkEntry(lockMenu_->getNbEntries() - 1, value > 0.01f);
        break;
    default:
        break;
    }
    ColumnBrowserPane::setParameter(tag, value);
}

void BrowserPane::setSubPanesActive(bool on)
{
    if (on) {
        shown_ = true;
        if (refreshOnShow_) {
            restoreStartupSelection();
            // The rows are refilled when the index has changed since this pane last noted its
            // count. The count is noted after the refill, so showing the pane again without a
            // change costs no filtering.
            if (browserIndex_ && browserIndex_->changeCount > indexGeneration_) {
                refreshLevelsFrom(0);
                indexGeneration_ = browserIndex_->changeCount;
            }
        }
    } else {
        shown_ = false;
        deactivatePanels();
    }
    ColumnBrowserPane::setSubPanesActive(on);
}

// Answers 1 for a key it used and -1 for any other. Up and down need an owner that does not claim
// them, and in a compact browser the owner's step switch must be on as well.
std::int32_t BrowserPane::keyDown(std::int32_t virtualKey)
{
    if (virtualKey == kit::kKeyUp || virtualKey == kit::kKeyDown) {
        if (owner_ && !owner_->claimsArrowKeys() && (!compactMode_ || owner_->stepSwitchOn())) {
            stepSelection(virtualKey == kit::kKeyDown);
            return 1;
        }
    } else if (virtualKey == kit::kKeyLeft || virtualKey == kit::kKeyRight) {
        // The attribute tools take the side arrows while they are open: left removes
        // the tag from the selected item, right adds it, and the selection moves on.
        if (attributeToolsPane_ && attributeToolsPane_->getCurrentPage() == 1) {
            runAttributeTool(virtualKey == kit::kKeyLeft ? 7 : 8);
            return 1;
        }
    }
    return -1;
}

std::int32_t BrowserPane::onKeyDown(kit::KeyCode& key)
{
    // As the search field's: the project name being typed takes the keys (the frame
    // offers them to the views in order, and this pane does not pass them to its own).
    if (projectNameField_ && projectNameField_->isEditing())
        return projectNameField_->onKeyDown(key);
    const std::int32_t taken = ColumnBrowserPane::onKeyDown(key);
    if (taken != kit::kKeyNotHandled)
        return taken;
    // The base gets the key first. This line also translates keyDown's -1 into the frame's own
    // value for a key not handled.
    return keyDown(key.virtualKey) == 1 ? 1 : kit::kKeyNotHandled;
}

void BrowserPane::loadSelectedItem(kit::Control* sender, bool thinningOnly)
{
    (void)sender;
    // Comes before both kinds of load below, as the owner must know the thinning rule by the time
    // the samples are loaded.
    tellOwnerThinning();
    // Reads queued for what is about to be replaced would only delay the new load. A
    // step from another thread leaves the pool's queues alone: it must not wait.
    if (isMainThread())
        SampleFileSpigot::cancelAllReadAheadJobs();
    if (thinningOnly) {
        // The rule reaches what is loaded already, whichever row is selected.
        ListPane* list = itemList();
        // Without a list the row is -1; the second argument marks the load as one for thinning
        // alone.
        loadItem(list ? list->getSelectedIndex() : -1, true);
        return;
    }
    ListPane* list = itemList();
    if (list && list->getSelectedIndex() >= 0) {
        // The chosen item is shown at once; its picture follows when decoded. A step
        // that reaches the browser from another thread (a learned browse control
        // applied by the engine) leaves the views, the index and the picture files alone.
        if (isMainThread())
            itemText(nullptr, false);
        loadItem(list->getSelectedIndex(), false);
    }
}

// Moves the selection by one row with wrap-around and loads the new item. An empty list loads
// nothing.
void BrowserPane::stepSelection(bool down)
{
    ListPane* list = itemList();
    if (!list)
        return;
    const std::int32_t count = list->lineCount();
    if (count <= 0)
        return;
    std::int32_t row = list->getSelectedIndex();
    // Of five rows, down from row 4 goes to 0 and up from row 0 goes to 4. With nothing selected
    // (-1), down starts at the first row and up at the last.
    if (down)
        row = row < 0 || row >= count - 1 ? 0 : row + 1;
    else
        row = row <= 0 || row >= count ? count - 1 : row - 1;
    list->select(row, 1);
    list->scrollToSelection();
    loadSelectedItem();
}

void BrowserPane::stepLevelColumn(bool up, std::int32_t column, float value)
{
    if (column < 0 || column >= kLevels)
        return;
    // A value of about 1 jumps to the last line whatever the direction; the small range allows for
    // rounding of the float.
    const bool last = value > 0.999f && value < 1.001f;
    if (ListPane* list = levelList(column)) {
        const std::int32_t count = list->lineCount();
        if (count <= 0)
            return;
        std::int32_t line = list->getSelectedIndex();
        line = last ? count - 1 : (up ? line + 1 : line - 1);
        line = line < 0 ? 0 : (line > count - 1 ? count - 1 : line);
        list->select(line, 1);
        list->scrollToSelection();
    } else if (PopupMenu* menu = dynamic_cast<PopupMenu*>(levelColumn(column))) {
        const std::int32_t count = menu->countEntries();
        if (count <= 0)
            return;
        std::int32_t entry = menu->getSelectedIndex();
        entry = last ? count - 1 : (up ? entry + 1 : entry - 1);
        entry = entry < 0 ? 0 : (entry > count - 1 ? count - 1 : entry);
        menu->selectIndex(entry, false);
    }
    refreshLevelsFrom(0);
}

// The base copies the levels and filters, then the locks, auto play and thinning switch follow.
// Panes that are not a BrowserPane, and this pane itself, are passed over, and a control missing
// on either side is skipped.
void BrowserPane::copySettingsTo(std::int32_t count, ColumnBrowserPane** browsers)
{
    ColumnBrowserPane::copySettingsTo(count, browsers);
    for (int b = 0; b < count; ++b) {
        auto* other = dynamic_cast<BrowserPane*>(browsers[b]);
        if (!other || other == this)
            continue;
        other->searchLockValue_ = searchLockValue_;
        if (other->searchLockToggle_)
            other->searchLockToggle_->setValue(searchLockValue_);
        if (other->lockMenu_)
            other->lockMenu_->checkEntry(other->lockMenu_->getNbEntries() - 1, searchLockValue_ > 0.01f);
        if (other->autoPlayMenu_ && autoPlayMenu_)
            other->autoPlayMenu_->checkEntry(0, autoPlayTicked());
        if (thinningSwitch_)
            other->setThinningSwitch(thinningSwitch_->storedValue());
    }
}


void BrowserPane::receiveSearchResult(const XmlElement& entry)
{
    const char* name = "";
    const char* path = "";
    entry.getAttributeText("NAME", &name, "");
    entry.getAttributeText("PATH", &path, "");
    const char* library = IndexBase::firstAttrValue(entry, "Library");
    addRow(name, library ? library : "", path);
}

// Needs a selected item and tells the user so otherwise. The editor is opened before it covers the
// browser, because the cover is measured from the panel's picture or frame.
void BrowserPane::editSelectedItemTags()
{
    if (!tagEditor_)
        return;
    LibraryItemRef item;
    if (!getSelectedItem(item)) {
        showNotice("Select an item before Editing Tags.", "Notice");
        return;
    }
    tagEditor_->clearRows(true);
    tagEditor_->show(true, getController());
    tagEditor_->setItem(item.attributes, item.name.text(), false);
    coverWithPanel(tagEditor_);
}

namespace {

// What a queued rebuild holds: the pane's guard (the pane may go before the job
// runs) and which rebuild was asked for.
struct RebuildTicket {
    // Stored without its type; rebuildJob casts it back to ListGuard, so nothing else may be put
    // here.
    std::shared_ptr<void> guard;
    bool oneLibrary = false;
};

} // namespace

// Runs a rebuild on whichever thread calls it and owns the ticket it is given. The list mutex is
// held to the end, so a pane being destroyed waits for it, and a pane already gone is skipped.
void BrowserPane::rebuildJob(void* argument)
{
    // Declared before the lock, so it is destroyed after it: the ticket may hold the last
    // reference to the guard, and the mutex inside must be unlocked before the guard goes.
    std::unique_ptr<RebuildTicket> ticket(static_cast<RebuildTicket*>(argument));
    ListGuard& guard = *static_cast<ListGuard*>(ticket->guard.get());
    std::lock_guard<std::mutex> lock(guard.listMutex);
    if (guard.pane)
        guard.pane->rebuildIndex(ticket->oneLibrary, true);
    {
        std::lock_guard<std::mutex> work(guard.workMutex);
        // Set before the view work is posted, so that the work finds the flag when it runs. The
        // work mutex is taken inside the list mutex here; taking them in the opposite order
        // elsewhere could deadlock.
        guard.rebuildEnded = true;
    }
    rebuildRunning.store(0);
    if (guard.pane)
        postViewWork(std::static_pointer_cast<ListGuard>(ticket->guard));
}

// Hands a rebuild to the thread pool, or runs it at once when inPlace is set or the pool refuses
// the job. The caller must not hold the list mutex in any of these cases, as rebuildJob locks it
// and a std::mutex cannot be locked twice by one thread.
void BrowserPane::queueIndexRebuild(bool oneLibrary, bool inPlace)
{
    // The directory column is a view: its text is read here, on the main thread.
    StringList chosen;
    selectedColumnTexts(0, chosen);
    {
        // Passed on under the work mutex because rebuildIndex reads it on the job's thread.
        std::lock_guard<std::mutex> lock(guard_->workMutex);
        guard_->rebuildDirectory.assign(chosen.count() ? chosen.textAt(0) : "");
    }
    // The job deletes the ticket, which is why a refused ticket is run below and not simply
    // dropped.
    auto* ticket = new RebuildTicket{guard_, oneLibrary};
    if (inPlace) {
        rebuildRunning.store(1);
        rebuildJob(ticket);
        return;
    }
    if (!ThreadPool::addJob(ticket, &BrowserPane::rebuildJob, kRebuildJobPriority, kGeneralPurposeSubPool, false,
                            true))
        rebuildJob(ticket);
}

// Without oneLibrary the disk indexes are built anew, loaded into memory and the listeners told,
// in that order, as each step uses the result of the one before. With it, just the library chosen
// in the directory column is rebuilt, and "All" or no choice brings up a notice.
void BrowserPane::rebuildIndex(bool oneLibrary, bool relabel)
{
    (void)relabel;
    if (!browserIndex_)
        return;
    if (!oneLibrary) {
        browserIndex_->buildDiskIndexesFromLibraryData();
        browserIndex_->getAllIndexesIntoMemory(browserIndex_->minimumVersion());
        browserIndex_->notifyListeners();
    } else {
        std::string directory;
        {
            // Copied so that the mutex is free again during the rebuild, which may take long.
            std::lock_guard<std::mutex> lock(guard_->workMutex);
            directory = guard_->rebuildDirectory;
        }
        if (directory.empty() || directory == "All") {
            postNotice("Select a library in the DIRECTORY menu, then use opt-click to refresh it");
        } else {
            LibraryIndex* library = nullptr;
            if (browserIndex_->findLibrary(SimpleString(directory.c_str()), nullptr, &library) && library)
                browserIndex_->rebuildLibraryIndex(library);
        }
    }
    // The index listener marked the catalog unfilled; the refill changes views.
    postRefresh();
}

// ---- filters, search and sorting ------------------------------------------------------------

namespace {

constexpr std::int32_t kSorvelleBarBitmap = 5315;
constexpr std::int32_t kTwoLineRowHeight = 36;
constexpr std::int32_t kLearnedSortMode = 10;
constexpr std::int32_t kRatingSortMode = 4;
// The levels whose header menus and columns the filters refill.
constexpr int kFilledLevels = 5;
// These tables start at different levels: the default and folder names belong to levels 2 to 4
// (index level - 2), the fixed names to levels 1 to 4 (index level - 1).
const char* const kDefaultAttributeLevels[3] = {"Type", "Genre", "Author"};
const char* const kFixedLevelNames[4] = {"Type", "Model", "SubSubSubCategory", "SubSubSubSubCategory"};
const char* const kFolderLevelNames[3] = {"SubCategory", "SubSubCategory", "SubSubSubCategory"};

// Gives nanoseconds, so 5 seconds and 20 nanoseconds become 5000000020. A file that cannot be read
// gives 0, which readSortKeys keeps as an answer, since a negative value is what stands for not
// yet read.
std::int64_t fileModificationTime(const char* path)
{
    struct stat info;
    if (::stat(path, &info) != 0)
        return 0;
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

} // namespace

// Refills the catalog when the index has changed, and on each call reads the user's level choices
// from the views. It must run before filterEntries, which works on both.
void BrowserPane::collectCatalog()
{
    AttributeCatalog& catalog = catalog_;
    if (catalogFilled_.load() == 0) {
        // Marked filled before the reading starts: if the index changes meanwhile and clears the
        // mark, the next call reads again. Set afterwards, it would wipe out that notice.
        catalogFilled_.store(1);
        catalog.clear();
        filter_.reset();
        if (browserIndex_) {
            std::lock_guard<std::mutex> lock(browserIndex_->mutex);
            catalog.collectFrom(*browserIndex_);
        }
        filter_.indexEntries(catalog);
        // One file time per catalog entry, -1 until readSortKeys needs it. Entry numbers change
        // with the catalog, so old times cannot be kept.
        modifiedTimes_.assign(static_cast<std::size_t>(catalog.entryCount()), -1);
        // The reference item as the new catalog holds it.
        if (hasSelectedItem_) {
            const int entry = catalog.findEntry(selectedItem_.name.text(), selectedItem_.library.text(),
                                                selectedItem_.path.text());
            if (entry >= 0)
                selectedItem_.copyFrom(catalog.entryAt(entry));
        }
    }
    catalog.passed.clear();
    for (int level = 0; level < kLevels; ++level) {
        StringList chosen;
        if (PopupMenu* header = levelHeaderMenus_[level])
            header->collectSelectedTexts(chosen);
        catalog.selectedName[level].assign(chosen.count() ? chosen.textAt(0) : "");
        selectedColumnTexts(level, catalog.selectedValues[level]);
        // The scroll position is saved because fillLevelColumns empties the list and puts it back
        // from here.
        catalog.columnViewState[level] = levelLists_[level] ? levelLists_[level]->getList()->getTopLine() : 0;
        StringList& values = catalog.selectedValues[level];
        if (values.count() == 0) {
            values.addCString("All");
        } else {
            // No selection counts as "All". An "All" found behind other values replaces them, so
            // "Bass" and "All" become "All".
            const int all = values.indexOf("All", 1);
            if (all >= 1) {
                values.clear();
                values.addCString("All");
            }
        }
    }
}

// Gathers the filter's settings from the controls and refilters the catalog. A level without a
// mode menu uses mode 0. A search text that cannot be parsed is reported after the filtering.
void BrowserPane::filterEntries()
{
    FilterSettings settings;
    for (int level = 0; level < kLevels; ++level)
        settings.matchModes[level] = levelModeMenus_[level] ? levelModeMenus_[level]->getSelectedIndex() : 0;
    if (searchField_) {
        SimpleString text;
        searchField_->getText(text);
        settings.searchText = text.text() ? text.text() : "";
    }
    settings.sorvelleView = viewMode_ == kSorvelleViewMode;
    settings.namePrefix = namePrefix_;
    settings.reference = selectedItem();
    settings.weights = sorvelleWeights_;
    filter_.refilter(catalog_, settings);
    if (!filter_.searchError().isEmpty()) {
        SimpleString message("Cannot parse search string: ");
        message.append(filter_.searchError().text());
        showNotice(message.text(), "Notice");
    }
}

// The level given is not used: a change at any level runs the whole sequence. The choices are read
// first, because the fills at the end empty the very menus and columns they came from and restore
// them out of catalog_. The owner hears of it last, when the rows are complete.
void BrowserPane::refreshLevelsFrom(std::int32_t)
{
    collectCatalog();
    filterEntries();
    filtersRan_ = true;
    sortAndShowRows();
    fillLevelValueMenus();
    fillLevelColumns();
    if (owner_)
        owner_->browserListChanged(this);
}

void BrowserPane::runSearch()
{
    refreshLevelsFrom(0);
}

// Fills the header menus with the catalog's attribute names in alphabetical order, leaving out
// internal ones. Levels whose state is not 0 keep the entries they have.
void BrowserPane::fillLevelValueMenus()
{
    StringList names;
    names.appendAll(catalog_.attributeNames, 1);
    names.sortNoCase();
    for (int level = 0; level < kFilledLevels; ++level) {
        PopupMenu* menu = levelHeaderMenus_[level];
        if (!menu || levelStates_[level] != 0)
            continue;
        menu->removeAllEntry();
        const SimpleString& chosen = catalog_.selectedName[level];
        bool offered = false;
        for (int i = 0; i < names.count(); ++i) {
            SimpleString* name = names.item(i);
            if (!name || AttributeList::isInternalAttribute(*name, false, false))
                continue;
            // A name is greyed when the filter left it out at this level or when an earlier level
            // already shows it; "-G" in front of the title marks the greyed entry.
            bool greyed = catalog_.levelNames[level].indexOf(name->text()) < 0;
            for (int earlier = 0; earlier < level && !greyed; ++earlier)
                greyed = catalog_.selectedName[earlier].compare(name->text()) == 0;
            if (greyed) {
                SimpleString entry("-G");
                entry.append(name->text());
                menu->addEntry(entry.text());
            } else {
                menu->addEntry(name->text());
            }
            if (name->compare(chosen.text()) == 0)
                offered = true;
        }
        // The former choice is found again by its text, as its position may have changed. If it is
        // no longer offered, the menu shows nothing.
        if (offered)
            menu->selectByText(chosen, false);
        else
            menu->selectIndex(-1, false);
        menu->setFixedLabel(offered ? chosen.text() : "");
        menu->setDirty();
    }
}

void BrowserPane::fillLevelColumns()
{
    for (int level = 0; level < kFilledLevels; ++level) {
        if (level == 0 && isDirectoryColumn()) {
            fillDirectoryColumn(catalog_.selectedValues[0]);
            continue;
        }
        StringList values;
        values.appendAll(catalog_.levelValues[level], 1);
        values.sortNoCase();
        const StringList& selected = catalog_.selectedValues[level];
        if (ListPane* list = levelLists_[level]) {
            list->clear();
            TextList* text = list->getList();
            // One more than the values, for the "All" line.
            text->expectLines(values.count() + 1);
            text->addLine("All");
            for (int i = 0; i < values.count(); ++i)
                text->addLine(values.textAt(i));
            // Selection and scroll position are restored after the lines are in, because both
            // refer to lines that must exist.
            selectColumnLines(text, selected);
            text->setTopLine(catalog_.columnViewState[level]);
            list->updateScrollbar();
        } else if (PopupMenu* menu = levelMenus_[level]) {
            menu->removeAllEntry();
            menu->addEntry("All");
            for (int i = 0; i < values.count(); ++i)
                menu->addEntry(values.textAt(i));
            // A menu holds one choice, so the first selected value is used; if it has gone from
            // the values, the menu falls back to "All".
            if (!selected.count() || !menu->selectByText(SimpleString(selected.textAt(0)), false))
                menu->selectIndex(0, false);
        }
    }
}

// Chooses the attribute of each level by the kind of view (folders, fixed names or attributes) and
// refills the rows. Some of these paths refilter by themselves, and filtersRan_ records it, so the
// last step adds a refill when none has happened.
void BrowserPane::refreshAllLevels()
{
    filtersRan_ = false;
    for (int level = 0; level < kFilledLevels; ++level)
        if (compactMode_ && levelHeaderMenus_[level])
            levelHeaderMenus_[level]->setVisible(false);
    if (settings_.libraryLevelMode)
        setLibraryLevel();
    if (viewMode_ == 1) {
        for (int level = 2; level <= 4; ++level)
            if (levelHeaderMenus_[level] && levelStates_[level] == 0)
                levelHeaderMenus_[level]->selectByText(SimpleString(kFolderLevelNames[level - 2]), true);
    } else if (fixedLevels_) {
        for (int level = 1; level <= 4; ++level)
            if (levelHeaderMenus_[level] && levelStates_[level] == 0)
                levelHeaderMenus_[level]->selectByText(SimpleString(kFixedLevelNames[level - 1]), true);
        refreshLevelsFrom(0);
    } else {
        fillAttributeLevels();
    }
    // Headers of levels 2 to 4 are shown where the user may choose the attribute: not in the
    // folder view, not with fixed levels and not in a compact browser.
    const bool attributeHeaders = viewMode_ != 1 && !fixedLevels_;
    for (int level = 2; level <= 4 && level < levelCount_; ++level)
        if (levelHeaderMenus_[level])
            levelHeaderMenus_[level]->setVisible(attributeHeaders && !compactMode_);
    if (!filtersRan_)
        refreshLevelsFrom(0);
}

// Ties level 0 to "Library" and hides its header, as there is nothing left to choose, and limits
// level 1 to two attributes.
void BrowserPane::setLibraryLevel()
{
    presetLevelAttribute(0, "Library");
    if (levelHeaderMenus_[0])
        levelHeaderMenus_[0]->setVisible(false);
    StringList choices;
    choices.addCString("Category");
    choices.addCString("Project");
    presetLevelChoices(1, &choices);
}

// Gives levels 2 to 4 the attributes stored for the selected category and directory, then finds
// names for levels 1 and 0 where they have none.
void BrowserPane::fillAttributeLevels()
{
    // The header menus offer the catalog's names from the first filtering on.
    if (!levelHeaderMenus_[2] || levelHeaderMenus_[2]->getNbEntries() == 0)
        refreshLevelsFrom(0);
    StringList category;
    selectedColumnTexts(1, category);
    SimpleString scope(category.count() ? category.textAt(0) : "All");
    StringList directory;
    selectedColumnTexts(0, directory);
    StringList names;
    if (!scope.isEmpty())
        loadLevelAttributes(browserIndex_, SimpleString(directory.count() ? directory.textAt(0) : ""), scope, names);
    for (int level = 2; level <= 4; ++level) {
        PopupMenu* header = levelHeaderMenus_[level];
        if (!header || levelStates_[level] != 0)
            continue;
        // Stored names are used when there are at least three; otherwise the three defaults apply.
        // Level 3 then takes index 1, which is "Genre".
        const char* name = names.count() >= 3 ? names.textAt(level - 2) : kDefaultAttributeLevels[level - 2];
        header->selectByText(SimpleString(name), false);
        header->setFixedLabel(name);
    }
    // The levels before them take, until the directory and category columns come, the
    // first names not shown at another level.
    for (int level = 1; level >= 0; --level) {
        PopupMenu* header = levelHeaderMenus_[level];
        if (!header || levelStates_[level] != 0)
            continue;
        SimpleString current = headerAttribute(level);
        if (!current.isEmpty())
            continue;
        SimpleString title("", SimpleString::zeroed);
        if (level == 1 && header->selectByText(SimpleString("Category"), false))
            continue;
        for (int e = 0; e < header->getNbEntries(); ++e) {
            if (!header->getEntryTitle(e, title))
                continue;
            bool shown = false;
            for (int other = 0; other < kFilledLevels && !shown; ++other)
                shown = other != level && headerAttribute(other).compare(title.text()) == 0;
            // The first title no other level shows is taken, so that two levels do not filter by
            // the same attribute.
            if (!shown) {
                header->selectByText(title, false);
                break;
            }
        }
    }
    refreshLevelsFrom(2);
}

BrowserComparator BrowserPane::getComparator()
{
    if (viewMode_ == kSorvelleViewMode)
        return compareSorvelle;
    return comparatorForSortMode(sortMode_);
}

// Changes the mode, the menu and the bars but does not sort: the caller has to refresh the rows. A
// mode the menu does not offer gives a negative entry and leaves the menu alone. The bars come
// last, as updateRowBars reads the menu's selection.
void BrowserPane::setSortMode(std::int32_t mode)
{
    sortMode_ = mode;
    if (sortMenu_) {
        const std::int32_t entry = menuEntryOfSortMode(mode, longSortMenu());
        if (entry >= 0)
            sortMenu_->selectIndex(entry, false);
    }
    updateRowBars();
}

// Besides changing the view, this sets the directory to its first entry while the similarity view
// is on and brings the old choice back afterwards. previousViewMode_ is updated at the very end,
// as the steps before compare against it.
void BrowserPane::setViewMode(std::int32_t mode)
{
    const std::int32_t previous = previousViewMode_;
    viewMode_ = mode;
    ListPane* directoryList = levelLists_[0];
    PopupMenu* directoryMenu = levelMenus_[0];
    if (mode == kSorvelleViewMode && previous != kSorvelleViewMode) {
        savedLevel0Selection_ = directoryList ? directoryList->getSelectedIndex()
                                              : (directoryMenu ? directoryMenu->getSelectedIndex() : -1);
        // A user directory's entry of a menu goes with the refill: its text brings it back.
        if (directoryMenu)
            directoryMenu->getSelectedText(savedLevel0Text_);
        if (directoryList)
            directoryList->select(0, 1);
        else if (directoryMenu)
            directoryMenu->selectIndex(0, false);
    } else if (mode != kSorvelleViewMode && previous == kSorvelleViewMode && savedLevel0Selection_ >= 0) {
        if (directoryList) {
            directoryList->select(savedLevel0Selection_, 1);
            directoryList->scrollToSelection();
        } else if (directoryMenu) {
            // Tried by text first, since a refill may have moved the entry; the saved index is the
            // fallback.
            if (directoryMenu->selectIncludingSubmenus(savedLevel0Text_))
                directoryMenu->selectIndex(directoryMenu->getSelectedIndex(), true);
            else
                directoryMenu->selectIndex(savedLevel0Selection_, true);
        }
        // Cleared so that the saved choice is restored once and not again at a later change of
        // view.
        savedLevel0Selection_ = -1;
    }
    // The folder view shows the folder levels without their header menus.
    const bool folder = mode == 1;
    for (int level = 1; level <= 4 && level < levelCount_; ++level)
        if (levelHeaderMenus_[level] && !compactMode_)
            levelHeaderMenus_[level]->setVisible(!folder);
    // The selected item becomes the reference that the others are compared with. If none is
    // selected, an earlier reference stays.
    if (mode == kSorvelleViewMode) {
        LibraryItemRef item;
        if (getSelectedItem(item))
            setSelectedItem(&item);
        if (selectedNameLabel_ && hasSelectedItem_)
            selectedNameLabel_->setText(selectedItem_.name.text());
    }
    // In the similarity view the order comes from the scores, so the sort menu and the columns
    // after the first do not take clicks.
    const bool mouse = mode != kSorvelleViewMode;
    for (int level = 1; level < kLevels; ++level)
        if (levelColumns_[level])
            levelColumns_[level]->setMouseEnabled(mouse);
    if (sortMenu_)
        sortMenu_->setMouseEnabled(mouse);
    updateRowBars();
    if (owner_ && !owner_->declinesRefresh() && getFrame())
        refreshAllLevels();
    previousViewMode_ = mode;
}

void BrowserPane::setSelectedItem(LibraryItemRef* item)
{
    hasSelectedItem_ = item != nullptr;
    if (item)
        selectedItem_.copyFrom(item);
    else
        selectedItem_.clear();
}

// Builds one key for each entry that passed the filter, in the filter's order. Costly parts are
// read just when the comparator needs them: file times for the recent order, learns for the
// learned order.
void BrowserPane::readSortKeys(std::vector<SortKey>& keys)
{
    const int count = catalog_.passedCount();
    keys.resize(static_cast<std::size_t>(count));
    SimpleString extension("", SimpleString::zeroed);
    // The first library's extension is used for the file names of all entries.
    if (browserIndex_ && browserIndex_->libraryCount() > 0 && browserIndex_->libraryAt(0))
        extension.assign(browserIndex_->libraryAt(0)->extension.text());
    const BrowserComparator comparator = getComparator();
    if (modifiedTimes_.size() != static_cast<std::size_t>(catalog_.entryCount()))
        modifiedTimes_.assign(static_cast<std::size_t>(catalog_.entryCount()), -1);
    const bool recent = comparator == compareRecent;
    const bool learned = comparator == compareLearned;
    const std::vector<std::uint8_t> roles = sortKeyRoles(catalog_);
    std::string path;
    for (int i = 0; i < count; ++i) {
        const int entry = catalog_.passed[std::size_t(i)];
        SortKey& key = keys[static_cast<std::size_t>(i)];
        key = SortKey();
        readSortKey(catalog_, entry, roles, key);
        key.curated = isCuratedPath(catalog_.entryPath(entry));
        if (recent) {
            // Cached by catalog entry, not by row, so the time survives a new filtering and the
            // file is asked once per catalog.
            std::int64_t& cached = modifiedTimes_[static_cast<std::size_t>(entry)];
            if (cached < 0) {
                // The item's file: its folder, its name and the library's extension.
                path.assign(catalog_.entryPath(entry));
                if (path.empty() || path.back() != '/')
                    path += '/';
                path += catalog_.entryName(entry);
                // A folder "Bass", a name "Deep" and an extension "ext" make "Bass/Deep.ext".
                if (!extension.isEmpty()) {
                    path += '.';
                    path += extension.text();
                }
                cached = fileModificationTime(path.c_str());
            }
            key.modified = cached;
        }
        if (learned && owner_)
            key.learned = owner_->itemLearn(this, *catalog_.entryAt(entry), &key.learnStatus, &key.learnNumber);
    }
}

// Sorts the entries that passed and rebuilds the item list from them. The catalog's order is
// updated even when there is no list to show it.
void BrowserPane::sortAndShowRows()
{
    const BrowserComparator comparator = getComparator();
    // Set just while the keys are read and ordered, and cleared before the views are touched.
    sortingBrowser = this;
    // The keys and their order keep their room from one sort to the next.
    std::vector<SortKey>& keys = sortKeys_;
    readSortKeys(keys);
    sortKeyOrder(keys, comparator, sortOrder_);
    sortingBrowser = nullptr;
    // The keys hold copies of the entry numbers, so passed can be overwritten in place: entries 7,
    // 3, 9 with the order 2, 0, 1 become 9, 7, 3.
    for (std::size_t i = 0; i < keys.size(); ++i)
        catalog_.passed[i] = keys[sortOrder_[i]].position;

    ListPane* list = currentItemList_;
    if (!list)
        return;
    list->clear();
    // Emptied with the list and refilled in the same loop; a row without its library and path
    // would make later lookups name the wrong item.
    rowPaths_.clear();
    rowLibraries_.clear();
    TextList* text = list->getList();
    text->expectLines(static_cast<std::int32_t>(keys.size()));
    rowLibraries_.reserve(static_cast<int>(keys.size()));
    rowPaths_.reserve(static_cast<int>(keys.size()));
    const bool sorvelle = viewMode_ == kSorvelleViewMode;
    // The condition has to agree with the one in updateRowBars, which picks the bar's picture, or
    // values of one kind would be drawn with the picture of another.
    const bool featuredBars = soundDesignerMode() && sortMenu_ && sortMenu_->getSelectedIndex() == 0 && !sorvelle;
    const std::int32_t maximum = filter_.sorvelleMax();
    for (std::uint32_t sorted : sortOrder_) {
        const SortKey& key = keys[sorted];
        std::int32_t bar;
        if (featuredBars)
            bar = featuredBarValue(key);
        else if (sorvelle)
            bar = sorvelleBarValue(key, maximum);
        else
            bar = ratingBarValue(key);
        if (text->ratingsEnabled())
            text->addLineWithValue(key.name, bar);
        else
            text->addLine(key.name);
        rowLibraries_.add(catalog_.entryLibrary(key.position));
        rowPaths_.add(catalog_.entryPath(key.position));
    }
    list->updateScrollbar();
    // Clearing the list lost the selection and the learn texts, so both are put back once the rows
    // stand in their new order.
    reselectCurrentItem(-1);
    markLearnedRows();
    SimpleString note;
    emptyListNote(note);
    text->setEmptyNote(note.text());
}

// A search text takes precedence, since clearing it is then the likely way to get rows back;
// otherwise the note tells how to add an item of the browser's kind.
void BrowserPane::emptyListNote(SimpleString& out)
{
    SimpleString search;
    searchText(search);
    if (!search.isEmpty()) {
        out.assign("Nothing matches the search. Clear the search field to list every item.");
        return;
    }
    const char* kind = kindText_.text();
    if (std::strncmp(kind, "Soundsource", 11) == 0)
        out.assign("No sounds here. To add your own, drop audio files on a layer's sound source.");
    else if (std::strcmp(kind, "Multi") == 0)
        out.assign("No multis here. To add one, save a multi with Save Multi in the Commands menu.");
    else
        out.assign("No patches here. To add one, save a patch with Save Patch As in the Commands menu.");
}

// Chooses row height and bar picture from the sort mode, the view and the compact state. The cases
// are tried in order: the learned order needs two lines and shows no bars, then a compact browser
// shows plain rows unless it is sorted by rating.
void BrowserPane::updateRowBars()
{
    ListPane* list = currentItemList_;
    if (!list)
        return;
    TextList* text = list->getList();
    if (sortMode_ == kLearnedSortMode) {
        text->setTwoLineMode(true, kTwoLineRowHeight);
        text->setRatingBitmap(nullptr, 0);
        text->setDirty();
        return;
    }
    if (compactMode_ && sortMode_ != kRatingSortMode) {
        text->setTwoLineMode(false, 0);
        text->setRatingBitmap(nullptr, 0);
        text->setDirty();
        return;
    }
    // Reached by a full browser, which uses single lines, and by a compact one sorted by rating,
    // which uses two.
    text->setTwoLineMode(compactMode_ != 0, kTwoLineRowHeight);
    if (viewMode_ == kSorvelleViewMode)
        text->setRatingBitmap(BitmapCache::getBitmap(kSorvelleBarBitmap), 21);
    else if (soundDesignerMode() && sortMenu_ && sortMenu_->getSelectedIndex() == 0)
        text->setRatingBitmap(BitmapCache::getBitmap(kFeaturedBarBitmap), 2);
    else
        text->setRatingBitmap(BitmapCache::getBitmap(kRatingBarBitmap), 6);
    text->setDirty();
}
