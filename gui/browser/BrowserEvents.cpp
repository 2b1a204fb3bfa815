// What every control of a browser does when it reports: the lock menu and its lock
// word, the sort menu and the shuffle, the rebuild-index switch, the clicks in the item
// list (drag, bar column, plain click), the view and level switches, the panels' buttons
// and the tag editor's buttons; and the small operations those events use.
#include "BrowserPane.h"
#include "RenameAttributePane.h"

#include "Alerts.h"
#include "DrawContext.h"
#include "BitmapButtons.h"
#include "Bitmap.h"
#include "BitmapCache.h"
#include "BrowserOwner.h"
#include "BrowserPanels.h"
#include "Frame.h"
#include "ImageControl.h"
#include "InfoPane.h"
#include "ListPane.h"
#include "PagePanes.h"
#include "PlatformServices.h"
#include "PopupMenu.h"
#include "SenderControls.h"
#include "SoundDesignerMode.h"
#include "SteppersAndContextMenus.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "TagEditPane.h"
#include "TextLabel.h"
#include "TextList.h"
#include "ValueConversions.h"

#include <cmath>
#include <cstring>
#include <memory>

std::atomic<std::int32_t> BrowserPane::rebuildRunning{0};
std::atomic<std::int32_t> BrowserPane::listDisplayMemory{0};

namespace {

// Bitmaps of the browser's own switches.
constexpr std::int32_t kRebuildSwitchBitmap = 47150;
constexpr std::int32_t kShuffleToggleBitmap = 47151;
constexpr std::int32_t kSortImageBitmap = 47152;
constexpr std::int32_t kPreviewButtonBitmap = 47153;
constexpr std::int32_t kViewSwitchBitmap = 47154;
constexpr std::int32_t kLevelSwitchBitmap = 47155;
constexpr std::int32_t kSorvelleToggleBitmap = 47156;
constexpr std::int32_t kSorvelleBackgroundBitmap = 6315;
// The lock menu: entries 0 and 1 are "Lock All" and "Clear All", the sections stand for
// bits 1 to 14, the last entry is the search-text lock.
constexpr std::int32_t kLockSectionEntries = 14;
constexpr std::uint32_t kThinningLockBit = 1u << 14;
// The button state of a plain Command-click: the left button and Command, nothing else.
constexpr std::int32_t kCommandClickButtons = 0x22;
// The level-1 auto levels take only clicks without the right button, Option or Control.
constexpr std::int32_t kAutoLevelsBlockingButtons = 0xc8;

StyledTextLabel* makeBrowserTextButton(double x, double y, double width, kit::ControlListener* listener,
                                       const char* text)
{
    auto* button = new StyledTextLabel(x, y, width, 18, listener, 3, -1, false, true, false, kit::kBlack,
                                       kit::kWhite, kit::kWhite, kit::kWhite, kit::kWhite, kit::kNoColor, false, 1);
    button->setDefaultColors();
    button->setText(text);
    return button;
}

// The bottom of the window's load bar (which shows over the window's top left).
constexpr double kLoadBarBottom = 29;

// The designer tools' font: the buttons' own (every display's first), or a step smaller
// in the compact column.
kit::FontDesc* designerToolFont(bool compact)
{
    static kit::FontDesc* fonts[2] = {new kit::FontDesc("ArialMT", 12),
                                      new kit::FontDesc("ArialMT", 10)};
    return fonts[compact ? 1 : 0];
}

} // namespace

void BrowserPane::buildEventControls()
{
    const double x = originX();
    const double y = originY();
    sortImage_ = new ImageControl(x + 868, y + 330, nullptr, this, -1);
    sortImage_->showVerticalFrame(1, 2, BitmapCache::getBitmap(kSortImageBitmap));
    addView(sortImage_);
    shuffleToggle_ = new ToggleButton(x + 892, y + 330, this, -1, BitmapCache::getBitmap(kShuffleToggleBitmap));
    addView(shuffleToggle_);
    stepButtons_[0] = makeBrowserTextButton(x + 916, y + 330, 20, this, "<");
    addView(stepButtons_[0]);
    stepButtons_[1] = makeBrowserTextButton(x + 940, y + 330, 20, this, ">");
    addView(stepButtons_[1]);
    previewButton_ = new ToggleButton(x + 964, y + 330, this, -1, BitmapCache::getBitmap(kPreviewButtonBitmap));
    addView(previewButton_);
    rebuildSwitch_ = new ToggleButton(x + 988, y + 330, this, -1, BitmapCache::getBitmap(kRebuildSwitchBitmap));
    addView(rebuildSwitch_);
    autoPlayPanelButton_ = makeBrowserTextButton(x + 537, y + 54, 20, this, "...");
    addView(autoPlayPanelButton_);
    // The sound designer's tools, now and whenever the switch changes.
    soundDesignerModeChanged(soundDesignerMode());
    watchSoundDesignerMode(this);
    // The view and level switches belong to the compact layout; the full one hides them.
    viewSwitch_ = new ToggleButton(x + 210, y + 131, this, -1, BitmapCache::getBitmap(kViewSwitchBitmap));
    viewSwitch_->setVisible(false);
    addView(viewSwitch_);
    levelSwitch_ = new StripSwitch(x + 17, y + 131, 4, BitmapCache::getBitmap(kLevelSwitchBitmap), this, -1, nullptr,
                                   0, false);
    levelSwitch_->setVisible(false);
    addView(levelSwitch_);
    // The Sorvelle view's toggle and the reference item's name, shown in that view only.
    sorvelleToggle_ = new ToggleButton(x + 24, y + 120, this, -1, BitmapCache::getBitmap(kSorvelleToggleBitmap));
    sorvelleToggle_->setVisible(false);
    addView(sorvelleToggle_);
    sorvelleLabel_ = new TextLabel(x + 50, y + 120, 208, 16, this, 0, -1, 0);
    sorvelleLabel_->setVisible(false);
    addView(sorvelleLabel_);
    for (auto& rect : savedRects_)
        rect[0] = rect[1] = rect[2] = rect[3] = kEmptyRect;
    placeButtonCaptions();
    refreshLockTicks();
}

void BrowserPane::soundDesignerModeChanged(bool on)
{
    // The learn menu's own entries end with the capture learn while the mode is on.
    if (learnMenu_) {
        const bool offered = learnMenu_->ownCount > kCaptureLearnEntry;
        if (on && !offered) {
            learnMenu_->addEntry(kCaptureLearnTitle, kCaptureLearnEntry, 0);
            ++learnMenu_->ownCount;
        } else if (!on && offered) {
            learnMenu_->removeEntry(kCaptureLearnEntry);
            --learnMenu_->ownCount;
        }
    }
    if (on && !interleaveLabel_) {
        interleaveLabel_ = makeBrowserTextButton(0, 0, 158, this, "Interleave Featured Order");
        addView(interleaveLabel_);
        attributeToolsButton_ = makeBrowserTextButton(0, 0, 100, this, "Attribute Tools");
        addView(attributeToolsButton_);
        placeDesignerTools();
    }
    if (!interleaveLabel_)
        return;
    if (!on && attributeToolsPane_ && attributeToolsPane_->getCurrentPage() == 1)
        attributeToolsPane_->showContent(false, getController());
    interleaveLabel_->setVisible(on);
    attributeToolsButton_->setVisible(on);
    markAllDirty();
}

void BrowserPane::placeDesignerTools()
{
    if (!interleaveLabel_ || !attributeToolsButton_)
        return;
    const auto place = [](kit::View* view, double left, double top, double width, double height = 18) {
        const kit::Rect r(left, top, left + width, top + height);
        view->setViewSize(r, true);
        view->setMouseableArea(r);
    };
    if (!compactMode_) {
        // Above the item list; the first as wide as its name needs, reaching left of
        // the list's edge.
        place(interleaveLabel_, originX() + 747, originY() + 32, 158);
        place(attributeToolsButton_, originX() + 910, originY() + 32, 100);
        for (StyledTextLabel* tool : {interleaveLabel_, attributeToolsButton_})
            tool->setFont(designerToolFont(false));
        return;
    }
    // The compact column is narrower than the two names in the full page's font: a
    // font a step smaller, each button as wide as its name, side by side in the free
    // row between the search field and the level tabs. A column that starts below the
    // window's load bar (the multi page's, whose level captions take that row) has them
    // in its free top row; the part pages' column starts at the window's top, where the
    // load bar shows over its top row.
    double top = compactOriginY() + 104;
    if (compactOriginY() >= kLoadBarBottom)
        top = compactOriginY() + 1;
    else if (searchField_)
        top = searchField_->getViewSize().bottom + 5;
    double left = originX() + 17;
    for (StyledTextLabel* tool : {interleaveLabel_, attributeToolsButton_}) {
        tool->setFont(designerToolFont(true));
        kit::DrawContext measure(4, 4);
        measure.setFont(tool->getFont());
        const double width = std::ceil(measure.getStringWidth(tool->displayText().c_str())) + 10;
        place(tool, left, top, width, 16);
        left += width + 4;
    }
}

void BrowserPane::sendToParent(std::int32_t tag, float value)
{
    HiddenControl change(tag, value);
    GOPane::valueChanged(nullptr, &change);
}

void BrowserPane::requestRow(std::int32_t kind, std::int32_t row, std::int32_t value)
{
    lastRowRequest_.kind = kind;
    lastRowRequest_.row = row;
    lastRowRequest_.value = value;
}

// The operations below hand a click to the browser work that carries it out and
// record what was asked.
void BrowserPane::rateClickedRow(std::int32_t row, std::int32_t rating)
{
    requestRow(RowRequest::kRating, row, rating);
    rateRow(row, rating);
}

void BrowserPane::toggleFeaturedRow(std::int32_t row)
{
    requestRow(RowRequest::kFeaturedToggle, row, 0);
    flagFeaturedRow(row);
}

void BrowserPane::moveFeaturedRow(std::int32_t from, std::int32_t to)
{
    requestRow(RowRequest::kFeaturedMove, from, to);
    moveFeaturedItem(from, to);
}

bool BrowserPane::saveEditedTags()
{
    requestRow(RowRequest::kSaveTags, -1, 0);
    // A refused save keeps the editor open with the musician's edits.
    return saveTags() == 1;
}

// ---- the lock menu -------------------------------------------------------------------------

void BrowserPane::refreshLockTicks()
{
    if (!lockMenu_)
        return;
    const std::int32_t count = lockMenu_->getNbEntries();
    // Positions count the separators: the sections begin at position 3 and stand for
    // bits (position - 2); the first three positions carry no tick.
    for (std::int32_t position = 0; position < count - 1; ++position) {
        bool locked = false;
        if (position >= 3 && lockMask_)
            locked = (std::uint32_t(*lockMask_) & (1u << (position - 2))) == 0;
        lockMenu_->checkEntry(position, locked);
    }
    lockMenu_->checkEntry(count - 1, searchLockValue_ > 0.01f);
    const bool locked = searchTextLockTicked() || lockMaskDiffers();
    if (lockToggle_) {
        lockToggle_->setValue(locked ? 1.0f : 0.0f);
        lockToggle_->setDirty();
    }
    lockMenu_->setDirty();
}

void BrowserPane::chooseLockEntry(std::int32_t entry)
{
    if (!lockMenu_ || entry < 0)
        return;
    // The choice counted without separators; the menu holds two.
    const std::int32_t searchTextEntry = lockMenu_->getNbEntries() - 3;
    if (entry == searchTextEntry) {
        setSearchLock(1.0f - (searchLockToggle_ ? searchLockToggle_->getValue() : searchLockValue_));
    } else if (entry == 1) {
        if (lockMask_)
            *lockMask_ = std::int32_t(0xffffffffu);
        setSearchLock(0);
    } else if (entry == 0) {
        if (lockMask_)
            *lockMask_ = std::int32_t(kLockAllMask);
    } else if (entry >= 2 && entry <= kLockSectionEntries + 1 && lockMask_) {
        const std::uint32_t bit = 1u << (entry - 1);
        const std::uint32_t word = std::uint32_t(*lockMask_) ^ bit;
        *lockMask_ = std::int32_t(word);
        if (bit == kThinningLockBit)
            sendToParent(kThinningParameter, (word & kThinningLockBit) ? 0.0f : 1.0f);
    }
    refreshLockTicks();
}

// ---- sorting -------------------------------------------------------------------------------

void BrowserPane::chooseSortEntry(std::int32_t entry)
{
    const std::int32_t mode = sortModeOfMenuEntry(entry, longSortMenu());
    if (mode < 0)
        return;
    if (ListPane* list = itemList()) {
        // In the sound designer's featured order the rows can be dragged.
        const bool drag = soundDesignerMode() && entry == 0;
        list->getList()->setDragReorder(drag);
    }
    sortMode_ = mode;
    updateRowBars();
    if (sortImage_)
        sortImage_->showVerticalFrame(1, 2, BitmapCache::getBitmap(kSortImageBitmap));
    if (shuffleToggle_) {
        shuffleToggle_->setValue(0);
        shuffleToggle_->setDirty();
    }
    if (mode == kMarkedSortMode) {
        sortMarkedToTop();
        return;
    }
    refreshLevelsFrom(0);
}

void BrowserPane::chooseShuffle()
{
    if (sortImage_)
        sortImage_->showVerticalFrame(0, 2, BitmapCache::getBitmap(kSortImageBitmap));
    if (shuffleToggle_) {
        shuffleToggle_->setValue(1);
        shuffleToggle_->setDirty();
    }
    sortMode_ = 3;
    updateRowBars();
    refreshLevelsFrom(0);
}

// ---- the index rebuild ---------------------------------------------------------------------

bool BrowserPane::clickRebuildSwitch(bool oneLibrary)
{
    if (rebuildRunning.load() != 0) {
        // One rebuild at a time: the switch stays lit for the running one.
        if (rebuildSwitch_) {
            rebuildSwitch_->setValue(1);
            rebuildSwitch_->setDirty();
        }
        return false;
    }
    rebuildRunning.store(1);
    sendToParent(kRebuildBusyTag, 1);
    if (rebuildSwitch_) {
        rebuildSwitch_->setValue(1);
        rebuildSwitch_->setDirty();
    }
    queueIndexRebuild(oneLibrary);
    return true;
}

void BrowserPane::rebuildEnded()
{
    if (rebuildSwitch_) {
        rebuildSwitch_->setValue(0);
        rebuildSwitch_->setDirty();
    }
    sendToParent(kRebuildBusyTag, 0);
}

// ---- the item list -------------------------------------------------------------------------

std::int32_t BrowserPane::ratingOfBarClick(double x, double width)
{
    if (!(width > 0) || !(x > 0))
        return 0;
    const double rating = x * 6.0 / width;
    // The right end of the bar (x == width) is the top rating, never a sixth star.
    return rating >= 5.0 ? 5 : std::int32_t(rating);
}

bool BrowserPane::clickItemList(kit::DrawContext*)
{
    ListPane* list = itemList();
    if (!list)
        return true;
    TextList* text = list->getList();
    std::int32_t from = 0;
    std::int32_t to = 0;
    if (text->takeMove(from, to)) {
        moveFeaturedRow(from, to);
        return true;
    }
    const std::int32_t offset = text->ratingHitOffset();
    if (offset < 0) {
        loadSelectedItem();
        if (viewMode_ == kSorvelleViewMode) {
            if (sorvelleLabel_ && std::strlen(sorvelleLabel_->text()) == 0) {
                LibraryItemRef item;
                if (getSelectedItem(item)) {
                    setSelectedItem(&item);
                    sorvelleLabel_->setText(item.name.text());
                    refreshLevelsFrom(0);
                    if (sorvelleToggle_)
                        sorvelleToggle_->setValue(1);
                }
            } else if (sorvelleToggle_) {
                sorvelleToggle_->setValue(0);
            }
            return false;
        }
        return true;
    }
    if (viewMode_ == kSorvelleViewMode)
        return false;
    const std::int32_t row = text->ratingHitLine();
    if (soundDesignerMode() && sortMenu_ && sortMenu_->getSelectedIndex() == 0) {
        toggleFeaturedRow(row);
        return true;
    }
    kit::Frame* frame = getFrame();
    const std::int32_t buttons = frame ? frame->getCurrentMouseButtons() : 0;
    const kit::Bitmap* bar = text->getRatingBitmap();
    const std::int32_t rating = buttons == kCommandClickButtons ? 0 : ratingOfBarClick(offset, bar ? bar->getWidth() : 0);
    rateClickedRow(row, rating);
    return true;
}

// ---- views and levels ----------------------------------------------------------------------

void BrowserPane::colourLevelHeaders(std::int32_t chosen)
{
    for (int level = 1; level <= 4 && level < kLevels; ++level) {
        PopupMenu* header = levelHeaderMenus_[level];
        if (!header)
            continue;
        kit::Color colour = kit::kWhite;
        if (level - 1 == chosen)
            colour = kit::kBlack;
        else if (ListPane* column = levelLists_[level]; column && column->lineCount() > 1)
            colour = kit::Color(41, 53, 69, 255);
        header->setFontColor(colour);
        header->setDirty();
    }
}

void BrowserPane::showLevelColumn(std::int32_t index)
{
    if (index < 0)
        index = 0;
    if (index > 3)
        index = 3;
    for (int level = 1; level <= 4 && level < kLevels; ++level)
        if (levelColumns_[level])
            levelColumns_[level]->setVisible(level - 1 == index);
    colourLevelHeaders(index);
    if (levelSwitch_ && levelSwitch_->getIndex() != index)
        levelSwitch_->setIndex(index);
}

std::int32_t BrowserPane::selectViewSwitch(std::int32_t index, const kit::Point& where, std::int32_t buttons)
{
    if (index > 3)
        index = 3;
    if ((buttons & kit::kRButton) && index >= 0) {
        showLevelColumn(index);
        if (PopupMenu* header = levelHeaderMenus_[index + 1]) {
            kit::Point at = where;
            header->onMouseDown(at, kit::kLButton);
        }
    }
    return index;
}

void BrowserPane::showAttributeView(bool attribute)
{
    // The compact layout places the item list by its own table.
    if (!compactMode_)
        ColumnBrowserPane::setListMode(0);
    if (viewSwitch_)
        viewSwitch_->setValue(attribute ? 0.0f : 1.0f);
    const std::int32_t previous = viewMode_;
    const std::int32_t mode = attribute ? 0 : kSorvelleViewMode;
    for (int level = 1; level < kLevels; ++level) {
        if (levelColumns_[level])
            levelColumns_[level]->setVisible(attribute);
        if (levelHeaderMenus_[level] && !fixedLevels_)
            levelHeaderMenus_[level]->setVisible(attribute);
    }
    if (levelSwitch_ && !fixedLevels_ && compactMode_)
        levelSwitch_->setVisible(attribute);
    if (sortMenu_)
        sortMenu_->setVisible(attribute);
    if (sortImage_)
        sortImage_->setVisible(attribute);
    if (sorvelleToggle_)
        sorvelleToggle_->setVisible(!attribute);
    if (sorvelleLabel_)
        sorvelleLabel_->setVisible(!attribute);
    if (attribute && !fixedLevels_ && compactMode_)
        showLevelColumn(levelSwitch_ ? levelSwitch_->getIndex() : 0);
    if (attribute) {
        secondBackground_ = nullptr;
    } else {
        secondBackground_ = BitmapCache::getBitmap(kSorvelleBackgroundBitmap);
        secondX_ = std::int32_t(originX() + 16);
        secondY_ = std::int32_t(originY() + 150);
    }
    if (mode != previous) {
        // The view mode keeps the directory choice across the Sorvelle view and refills
        // (unless the owner declines) when the pane is in a window.
        setViewMode(mode);
        if (!attribute && sorvelleLabel_ && hasSelectedItem_)
            sorvelleLabel_->setText(selectedItem_.name.text());
    }
    markAllDirty();
}

void BrowserPane::setListMode(std::int32_t mode)
{
    if (fixedLevels_) {
        currentItemList_ = itemList_;
        return;
    }
    if (mode == 2 && !listDisplayToggles_[1])
        mode = 0;
    // The column shows no picture page: the mode waits for leaving it, which shows the
    // saved one (a list display chosen in another browser meanwhile included).
    if (compactMode_) {
        savedListMode_ = mode;
        return;
    }
    ColumnBrowserPane::setListMode(mode);
}

void BrowserPane::navigatorRowName(std::int32_t row, SimpleString& out)
{
    if (isMainThread())
        restoreStartupSelection();
    getRowName(row, out);
}

void BrowserPane::showLibrary(const char* libraryName, const char* scrollText)
{
    if (searchField_)
        searchField_->setText(kSearchPlaceholder);
    selectFirstColumnsOf(libraryName);
    if (sortMenu_) {
        sortMenu_->selectIndex(1, false);
        sortMode_ = sortModeOfMenuEntry(1, longSortMenu());
        updateRowBars();
    }
    refreshLevelsFrom(0);
    if (ListPane* list = itemList()) {
        if (scrollText && *scrollText)
            list->selectText(scrollText);
        list->updateScrollbar();
    }
}

void BrowserPane::selectLibraryAndPrefix(const char* library, const char* prefix)
{
    namePrefix_ = prefix ? prefix : "";
    selectFirstColumnsOf(library);
    refreshLevelsFrom(0);
    if (ListPane* list = itemList())
        list->updateScrollbar();
}

void BrowserPane::selectFirstColumnsOf(const char* libraryName)
{
    if (ListPane* directory = levelLists_[0]) {
        const std::int32_t line = libraryName ? directory->getList()->findLine(libraryName, false) : 0;
        directory->select(line < 0 ? 0 : line, 1);
    } else if (PopupMenu* menu = levelMenus_[0]) {
        if (!libraryName || !menu->selectIncludingSubmenus(SimpleString(libraryName)))
            menu->selectIndex(0, false);
    }
    for (int level = 1; level < kLevels; ++level) {
        if (ListPane* column = levelLists_[level]; column && column->lineCount() > 0)
            column->select(0, 1);
        else if (PopupMenu* menu = levelMenus_[level]; menu && menu->getNbEntries() > 0)
            menu->selectIndex(0, false);
    }
}

void BrowserPane::selectRow(std::int32_t row)
{
    ListPane* list = itemList();
    if (!list || row < 0 || row >= list->lineCount())
        return;
    // A step from outside (a program change) loads without stopping for a notice.
    const std::int32_t alerts = alertsEnabled;
    alertsEnabled = 0;
    list->select(row, 1);
    list->scrollToSelection();
    list->updateScrollbar();
    loadSelectedItem();
    alertsEnabled = alerts == 0 ? 0 : 1;
}

void BrowserPane::deactivatePanels()
{
    if (compactMode_)
        return;
    // The tag editor closes only once its tags are saved: edits are never dropped.
    if (tagEditor_ && tagEditor_->isOpen() && saveEditedTags())
        tagEditor_->show(false, nullptr);
    uncoverWhenPanelsClosed();
    if (autoPlayPanel_)
        autoPlayPanel_->showContent(false, nullptr);
    deactivateThinning();
    const float lock = searchLockToggle_ ? searchLockToggle_->getValue() : searchLockValue_;
    if (lock > -0.001f && lock < 0.001f)
        clearSearch();
}

// ---- the dispatch --------------------------------------------------------------------------

void BrowserPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    // Whatever the control did, a panel it closed gives the browser's views back.
    struct UncoverAfter {
        BrowserPane* browser;
        ~UncoverAfter() { browser->uncoverWhenPanelsClosed(); }
    } uncover{this};
    if (control == interleaveLabel_) {
        interleaveFeaturedOrder();
        return;
    }
    if (control == attributeToolsButton_) {
        toggleAttributeTools();
        return;
    }
    if (attributeToolsPane_) {
        if (const std::int32_t tool = attributeToolsPane_->toolOfControl(control)) {
            runAttributeTool(tool);
            return;
        }
    }
    // The tag editor's own events: its buttons here, its row tags are no parameters.
    if (tagEditor_ && tagEditor_->isPassingOn()) {
        if (control == tagEditor_->closeButton()) {
            tagEditor_->show(false, nullptr);
        } else if (control == tagEditor_->saveButton()) {
            if (saveEditedTags())
                tagEditor_->show(false, nullptr);
        } else if (control == tagEditor_->stepButton(0) || control == tagEditor_->stepButton(1)) {
            saveEditedTags();
            stepSelection(control == tagEditor_->stepButton(1));
        }
        return;
    }
    if (projectControlChanged(control))
        return;
    if (thinningControlChanged(control))
        return;
    if (control == rebuildSwitch_) {
        kit::Frame* frame = getFrame();
        const bool oneLibrary = frame ? (frame->getCurrentMouseButtons() & kit::kAlt) != 0 : true;
        if (!clickRebuildSwitch(oneLibrary))
            return;
    } else if (control == viewSwitch_) {
        showAttributeView(viewSwitch_->getValue() < 0.5f);
    } else if (control == levelSwitch_) {
        showLevelColumn(levelSwitch_->getIndex());
    } else if (control == listDisplayToggles_[0] || control == listDisplayToggles_[1]) {
        std::int32_t mode;
        if (control == listDisplayToggles_[1]) {
            if (control->getValue() > 0.5f) {
                const std::int32_t current = BrowserGlobals::listDisplayMode.load();
                listDisplayMemory.store(current == 2 ? 0 : current);
                mode = 2;
            } else {
                mode = listDisplayMemory.load();
            }
        } else {
            mode = control->getValue() > 0.5f ? 1 : 0;
        }
        HiddenControl request(listDisplayToggles_[0]->getTag(), indexToParameterValue(mode));
        GOPane::valueChanged(context, &request);
        return;
    } else if (control == lockMenu_) {
        chooseLockEntry(lockMenu_->getCurrent(false));
        return;
    } else if (control == sorvelleToggle_) {
        LibraryItemRef item;
        if (getSelectedItem(item)) {
            setSelectedItem(&item);
            if (sorvelleLabel_)
                sorvelleLabel_->setText(item.name.text());
        }
        refreshLevelsFrom(0);
        sorvelleToggle_->setValue(1);
    } else if (control == infoButton_) {
        if (infoPane_)
            showInfoPaneAt(kInfoPaneX, kInfoPaneY);
    } else if (autoPlayPanel_ && control == autoPlayPanel_->noteMenu()) {
        BrowserGlobals::auditionNote.store(autoPlayPanel_->noteMenu()->getSelectedIndex());
        playPreview(0);
    } else if (autoPlayPanel_ && control == autoPlayPanel_->lengthMenu()) {
        BrowserGlobals::auditionLength.store(autoPlayPanel_->lengthMenu()->getSelectedIndex() + 1);
        playPreview(0);
    } else if (control == previewButton_) {
        playPreview(previewButton_->getValue() > 0.01f ? 1 : 2);
    } else if (control == autoPlayMenu_) {
        if (autoPlayPanel_ && autoPlayPanel_->autoPlayToggle()) {
            ToggleButton* toggle = autoPlayPanel_->autoPlayToggle();
            HiddenControl change(toggle->getTag(), toggle->getValue() > 0.01f ? 0.0f : 1.0f);
            GOPane::valueChanged(context, &change);
        }
    } else if (autoPlayPanel_ && control == autoPlayPanel_->levelSwitch()) {
        BrowserGlobals::autoAttributeLevels.store(control->getValue() > 0.01f);
    } else if (itemList() && (control == itemList()->getList() || control == itemList())) {
        if (!clickItemList(context))
            return;
    } else if (control == sortMenu_) {
        chooseSortEntry(sortMenu_->getSelectedIndex());
    } else if (control == sortImage_) {
        // The sort image only shows the order.
    } else if (control == shuffleToggle_) {
        chooseShuffle();
    } else if (control == stepButtons_[0] || control == stepButtons_[1]) {
        if (!isMultiBrowser())
            stepSelection(control == stepButtons_[1]);
        return;
    } else if (control == autoPlayPanelButton_) {
        if (autoPlayPanel_)
            autoPlayPanel_->showContent(true, getController());
    } else if (control == editTagsButton_) {
        editSelectedItemTags();
        return;
    } else if (int column = levelOfColumn(control); column == 1) {
        ListPane* list = levelLists_[1];
        const std::int32_t buttons = list ? list->getList()->getLastButtons() : 0;
        if (headerAttribute(1).compareNoCase("Category") == 0 && BrowserGlobals::autoAttributeLevels.load()
            && viewMode_ == 0 && (buttons & kAutoLevelsBlockingButtons) == 0) {
            setLevelMode(1, kOr, false);
            fillAttributeLevels();
            return;
        }
    }
    ColumnBrowserPane::valueChanged(context, control);
}
