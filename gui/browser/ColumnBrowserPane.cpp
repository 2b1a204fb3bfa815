/*
 * Builds the views of a browser with several attribute columns and an item list, and turns changes
 * in them into refreshes. After buildViews, valueChanged finds the level a control belongs to,
 * brings that level's mode and menus into line, and refreshes from the first level the change
 * affects. The rows' libraries and paths are kept parallel to the list's lines, which lets
 * reselectCurrentItem and getSelectedItem tell rows of one name apart. copySettingsTo carries the
 * state to other browsers whose views are built, and releaseViews takes the views down in the
 * order their ownership needs.
 */
#include "ColumnBrowserPane.h"

#include "AttributeList.h"
#include "ArtStyle.h"
#include "Bitmap.h"
#include "BitmapCache.h"
#include "ImageControl.h"
#include "Index.h"
#include "ListPane.h"
#include "PagePanes.h"
#include "PopupMenu.h"
#include "ProgressDisplays.h"
#include "SenderControls.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "TextLabel.h"
#include "TextList.h"

#include <algorithm>
#include <cstring>
#include <mutex>

// The idle field really holds this text, so code that wants the search must ask searchText, which
// turns it into an empty one.
const char* const ColumnBrowserPane::kSearchPlaceholder = "Search";

namespace {

// Bundle bitmaps of the browser's base.
constexpr std::int32_t kClearSearchBitmap = 6302;
constexpr std::int32_t kPicturePage1Bitmap = 6304;
constexpr std::int32_t kPicturePage2Bitmap = 6306;
constexpr std::int32_t kModeIndicatorBitmap = 6310;
constexpr std::int32_t kListHeaderBitmap = 6108;
constexpr std::int32_t kSearchSwitchBitmap = 8103;

const kit::Color kBrowserTextColor(70, 73, 86, 255);
const kit::Color kSearchFaceColor(214, 214, 221, 255);

const kit::Color kProgressBarColor(94, 182, 255, 255);

// Only one copy of settings runs at a time: a copy never starts another.
bool copyingSettings = false;

// The bitmap holds three pictures stacked: a height of 48 gives 16 for each. Without a usable
// bitmap the height is 10.
double modeFrameHeight(kit::Bitmap* bitmap)
{
    const double h = bitmap ? bitmap->getHeight() / 3.0 : 0.0;
    return h < 1 ? 10 : h;
}

} // namespace

ColumnBrowserPane::ColumnBrowserPane(GOControlListener* parent, std::int32_t paneId,
                                     std::int32_t constructionValue, std::int32_t levelCount,
                                     std::int32_t levelSpacing)
    : GOPane(parent, paneId)
    , levelSpacing_(levelSpacing)
    , constructionValue_(constructionValue)
    , titleText_("", SimpleString::zeroed)
    , levelCount_(levelCount < 1 ? 1 : (levelCount > kLevels ? kLevels : levelCount))
{
}

ColumnBrowserPane::~ColumnBrowserPane()
{
    releaseViews();
}

// Clearing viewsBuilt_ first makes copySettingsTo of another browser pass over this pane from here
// on.
void ColumnBrowserPane::releaseViews()
{
    viewsBuilt_ = false;
    // The progress display's labels were added to page 2; it takes them out itself.
    if (progressDisplay_ && pages_[2])
        progressDisplay_->removeFromPane(pages_[2]);
    progressDisplay_ = nullptr;
    // The pages drop their contents while they still exist; they are let go themselves further
    // down.
    for (GOPane* page : pages_)
        if (page)
            page->deleteOwnedViews();
    // The page switches go first (they unlink the pages they show), then the pages and
    // the item list, which no switch owns.
    deleteOwnedViews();
    for (GOPane*& page : pages_) {
        if (page)
            page->forget();
        page = nullptr;
    }
    if (itemList_)
        static_cast<GOPane*>(itemList_)->forget();
    itemList_ = nullptr;
    // This is a second pointer to the same list, so it must not outlive itemList_.
    currentItemList_ = nullptr;
}

// A menuLevelMode above 0 makes level 0 a menu instead of a list, and 2 does so for level 2 as
// well. The first fill is copied from source when one is given, and otherwise made by a refresh;
// noInitialFill leaves out both.
void ColumnBrowserPane::buildViews(const char* title, double x, double y, Index* index, kit::Bitmap* background,
                                   std::int32_t menuLevelMode, bool showInfoPages, ColumnBrowserPane* source,
                                   bool noInitialFill)
{
    titleText_.assign(title ? title : "");
    index_ = index;
    x_ = x;
    y_ = y;
    showInfoPages_ = showInfoPages ? 1 : 0;
    const double sp = levelSpacing_;

    // 1. The background, drawn behind the views at (x, y).
    if (background)
        setSecondBackground(background, std::int32_t(x), std::int32_t(y));

    // 2, 3. The information pages: 0 empty, 1 picture and labels, 2 picture and progress.
    infoPages_ = new PageSwitchPane(this, 0, 0);
    // Each page is made even when showInfoPages is off; setListMode then holds the pane on page 1.
    for (int page = 0; page < 3; ++page)
        pages_[page] = new GOPane(infoPages_, 0);
    pictures_[0] = new ImageControl(x + 745, y + 96, BitmapCache::getBitmap(kPicturePage1Bitmap), this, -1);
    pages_[1]->addView(pictures_[0]);
    pictures_[1] = new ImageControl(x + 745, y + 96, BitmapCache::getBitmap(kPicturePage2Bitmap), this, -1);
    pages_[2]->addView(pictures_[1]);
    progressDisplay_ = new ProgressDisplay(x + 850, y + 277, nullptr, 180, 14, true);
    progressDisplay_->addToPane(pages_[2]);
    // Its track is the style's light one, as every progress bar of the window has: the
    // text's dark colour there left the bar's empty part black on the dark box.
    progressDisplay_->setColors(kProgressBarColor, kit::art::kProgressTrack);
    progressDisplay_->setVisible(false);
    selectedNameLabel_ = new TextLabel(x + 771, y + 141, 200, 21, nullptr, 0, -1, 0);
    selectedNameLabel_->setText("");
    titleLabel_ = new TextLabel(x + 771, y + 164, 200, 21, nullptr, 0, -1, 0);
    // The item's title and size are read on the dark picture box, beneath its name: in
    // the light colour the window gives its secondary texts.
    titleLabel_->setText("Browser");
    titleLabel_->setFontColor(kit::art::kCaption);
    sizeLabel_ = new TextLabel(x + 771, y + 205, 200, 21, nullptr, 0, -1, 0);
    sizeLabel_->setText("0.0mb");
    sizeLabel_->setFontColor(kit::art::kCaption);
    pages_[1]->addView(selectedNameLabel_);
    pages_[1]->addView(titleLabel_);
    pages_[1]->addView(sizeLabel_);
    for (int page = 0; page < 3; ++page)
        infoPages_->addPage(pages_[page], "");
    addView(static_cast<GOPane*>(infoPages_));

    // 4 to 6. The search switch, field and clear picture.
    searchSwitch_ = new CycleSwitch(x + 896, y + 54, 10, BitmapCache::getBitmap(kSearchSwitchBitmap), this, -1);
    searchSwitch_->setValue(0);
    // Only the pane sets it (lit while a search text filters the list): a click that
    // cycled its pictures would show a state the list is not in.
    searchSwitch_->setMouseEnabled(false);
    addView(searchSwitch_);
    searchField_ = new TextEditField(kit::Rect(x + 893, y + 58, x + 1108, y + 76), this, -1, "", nullptr, 0, 1,
                                     kSearchPlaceholder);
    searchField_->setHoriAlign(0);
    searchField_->setFontColor(kBrowserTextColor);
    // Its dark text reads on a light face of its own: the panel behind it is dark.
    searchField_->setBackColor(kSearchFaceColor);
    searchField_->setTransparency(false);
    searchField_->setFocusObserver(searchFieldListener_);
    addView(searchField_);
    clearSearchImage_ = new ImageControl(x + 1121, y + 61, BitmapCache::getBitmap(kClearSearchBitmap), this, -1);
    addView(clearSearchImage_);

    // 7. Header menu, indicator and mode menu of each level.
    kit::Bitmap* indicatorBitmap = BitmapCache::getBitmap(kModeIndicatorBitmap);
    // Measured from the picture so that the indicator below is exactly one of its three frames
    // high.
    const double frameHeight = modeFrameHeight(indicatorBitmap);
    // Each of the kLevels levels gets its header, indicator and mode menu, and those not in use
    // are only hidden. Other methods rely on this and use the menus of a level without testing for
    // null.
    for (int i = 0; i < kLevels; ++i) {
        // Level 1 is the first column with a visible header. With a spacing of 180 its header is
        // at x + 22 and that of level 2 at x + 202; level 0 would lie left of x and stays hidden.
        const double c = i - 1;
        // Over its column, its text from the list's left edge.
        PopupMenu* header = new PopupMenu(x + 22 + c * sp, y + 96, this, -1, false, false, 0, 120);
        header->setFontColor(kit::kWhite);
        header->setHoriAlign(0);
        header->setOwnerData(nullptr);
        levelHeaderMenus_[i] = header;
        // The indicator names the level's mode ("Or", "And", "Not") as wide as its menu
        // reaches: a lit mark alone did not say what the menu chooses.
        auto* indicator = new ImageControl(kit::Rect(x + 166 + c * sp, y + 99, x + 194 + c * sp, y + 99 + frameHeight),
                                           indicatorBitmap, 1, this, -1);
        // The mode menu lies over the indicator and takes the clicks.
        indicator->setMouseEnabled(false);
        levelModeIndicators_[i] = indicator;
        PopupMenu* mode = new PopupMenu(x + 166 + c * sp, y + 100, this, -1, false, false, 0, 33);
        // Fully transparent text: the indicator beneath already shows the mode's name.
        mode->setFontColor(kit::Color(0, 0, 0, 0));
        // The entries must stand in the order of kOr, kAnd and kNot, because the selected index is
        // used directly as the mode.
        mode->addEntry("Or");
        mode->addEntry("And");
        mode->addEntry("Not");
        mode->selectIndex(0, false);
        levelModeMenus_[i] = mode;
        const bool shown = i > 0 && i < levelCount_;
        header->setVisible(shown);
        indicator->setVisible(shown);
        mode->setVisible(shown);
        addView(header);
        addView(indicator);
        addView(mode);
        showModeOfLevel(i, kOr);
    }

    // 8. The value column of each level: a menu or a list.
    for (int i = 0; i < kLevels; ++i) {
        // A level has either a menu or a list, never both. Code elsewhere tells the two kinds
        // apart by which of levelMenus_ and levelLists_ is set, while levelColumns_ holds
        // whichever there is.
        const bool menuLevel = (menuLevelMode > 0 && i == 0) || (menuLevelMode == 2 && i == 2);
        if (menuLevel) {
            PopupMenu* menu = new PopupMenu(x + 24 + i * sp, y + 117, this, -1, false, false, 0, 161);
            levelMenus_[i] = menu;
            levelColumns_[i] = menu;
            addView(menu);
        } else {
            ListPane* list = new ListPane(x + 24 + (i - 1) * (sp + 1), y + 118, this, 0, nullptr, sp - 12, 496, 0,
                                          ListPane::kTextList, 0, 0, true, 0, 14, 0, 0, 4, 0, true);
            levelLists_[i] = list;
            levelColumns_[i] = static_cast<GOPane*>(list);
            addView(static_cast<GOPane*>(list));
        }
        // Levels past the count keep their column, hidden. For a list both the list and the pane
        // around it are switched off.
        if (i >= levelCount_) {
            if (levelLists_[i]) {
                levelLists_[i]->setListVisible(false);
                static_cast<GOPane*>(levelLists_[i])->GOPane::setVisible(false);
            }
            else
                levelMenus_[i]->setVisible(false);
        }
    }
    // The menu of level 0 gets a place of its own, and the area that takes clicks must be moved
    // along with the view.
    if (levelMenus_[0]) {
        kit::Rect r = levelMenus_[0]->getViewSize();
        r.left = x + 76;
        r.right = r.left + 161;
        levelMenus_[0]->setViewSize(r, true);
        levelMenus_[0]->setMouseableArea(r);
    }

    // 9. The item list in its container.
    kit::Bitmap* header = BitmapCache::getBitmap(kListHeaderBitmap);
    // The list starts half the header bitmap's height lower: a bitmap 40 high puts its top at y +
    // 98 + 20. Without the bitmap nothing is added.
    const double headerHalf = header ? header->getHeight() / 2.0 : 0.0;
    itemListContainer_ = new PageSwitchPane(this, 0, 0);
    itemList_ = new ListPane(x + 754, y + 98 + headerHalf, itemListContainer_, 0, nullptr, 380, 515, 0,
                             ListPane::kTextList, 0, 0, false, 0, 16, 0, 0, 4, 0, true);
    itemListContainer_->addPage(itemList_, "");
    itemListContainer_->showPage(0, true);
    // Shift-click marks a row (Option-click clears the marks) instead of loading it.
    itemList_->getList()->setTagEditing(true);
    // Row bars: the two-picture featured bar where the featured order shows, else the rating.
    if (getSortMode() == 0)
        itemList_->getList()->setRatingBitmap(BitmapCache::getBitmap(kFeaturedBarBitmap), 2);
    else
        itemList_->getList()->setRatingBitmap(BitmapCache::getBitmap(kRatingBarBitmap), 6);
    addView(static_cast<GOPane*>(itemListContainer_));
    currentItemList_ = itemList_;

    // 10. The busy label.
    busyLabel_ = new WhiteTextLabel(x + 12, y + 14, this, 30, 30);
    addView(busyLabel_);
    // Must be set before the source copies into this pane below, since copySettingsTo skips a
    // browser whose views are not built.
    viewsBuilt_ = true;

    // 11. List mode, then the first fill.
    setListMode(1);
    if (noInitialFill)
        return;
    if (source) {
        ColumnBrowserPane* target = this;
        source->copySettingsTo(1, &target);
    } else {
        refreshAllLevels();
    }
}

void ColumnBrowserPane::refreshAllLevels()
{
    refreshLevelsFrom(0);
}

// The second switch follows the first where there is one, so both show the same state.
void ColumnBrowserPane::setSearchSwitches(float value)
{
    if (searchSwitch_) {
        searchSwitch_->setValue(value);
        searchSwitch_->setDirty();
    }
    if (secondSearchSwitch_)
        secondSearchSwitch_->setValue(value);
}

// The placeholder is compared without regard to case, so a typed "search" also counts as no
// search.
void ColumnBrowserPane::searchText(SimpleString& out) const
{
    out.assign("");
    if (!searchField_)
        return;
    searchField_->getText(out);
    if (out.compareNoCase(kSearchPlaceholder) == 0)
        out.assign("");
}

// The switches go dark while the text is being edited, and light up at the end only if a search
// text is left.
void ColumnBrowserPane::searchFieldEditing(kit::Control* control, bool ended)
{
    if (control != searchField_)
        return;
    if (!ended) {
        setSearchSwitches(0);
        return;
    }
    SimpleString text;
    searchText(text);
    setSearchSwitches(text.isEmpty() ? 0.0f : 1.0f);
}

// Phase 0 is taken as the start of the editing and any other phase as its end.
void ColumnBrowserPane::editFocusChanged(TextEditField* field, std::int32_t, std::int32_t phase, std::int32_t)
{
    searchFieldEditing(field, phase != 0);
}

void ColumnBrowserPane::updateSearchSwitches()
{
    SimpleString text;
    searchText(text);
    setSearchSwitches(text.isEmpty() ? 0.0f : 1.0f);
}

// Does nothing when the placeholder is already there, which saves a refresh of all levels.
// Otherwise the placeholder goes in before the refresh, so that searchText answers empty while the
// levels are filled again.
void ColumnBrowserPane::clearSearch()
{
    if (!searchField_)
        return;
    SimpleString text;
    searchField_->getText(text);
    if (text.compare(kSearchPlaceholder) == 0)
        return;
    searchField_->setText(kSearchPlaceholder);
    updateSearchSwitches();
    refreshLevelsFrom(0);
}

std::int32_t ColumnBrowserPane::keyDown(std::int32_t)
{
    return -1;
}

std::int32_t ColumnBrowserPane::onKeyDown(kit::KeyCode& key)
{
    // The editor's frame offers keys to the views in order, not to the focused view
    // first: the search field gets them here while it is being edited.
    if (searchField_ && searchField_->isEditing())
        return searchField_->onKeyDown(key);
    return kit::kKeyNotHandled;
}

// The marks live in the text list's tags, apart from its selection; without a list the result is
// empty.
StringList ColumnBrowserPane::markedNames() const
{
    if (!currentItemList_ || !currentItemList_->getList())
        return StringList();
    return currentItemList_->getList()->getTagList();
}

void ColumnBrowserPane::clearMarkedNames()
{
    if (!currentItemList_ || !currentItemList_->getList())
        return;
    TextList* list = currentItemList_->getList();
    list->setTagList(nullptr, nullptr);
    list->setDirty();
}

// An empty text for a level out of range or without a menu lets callers loop over levels without
// tests of their own.
SimpleString ColumnBrowserPane::headerAttribute(int level) const
{
    SimpleString out("", SimpleString::zeroed);
    if (level >= 0 && level < kLevels && levelHeaderMenus_[level])
        levelHeaderMenus_[level]->getSelectedText(out);
    return out;
}

bool ColumnBrowserPane::isAttributeShown(std::int32_t count, const char* name)
{
    for (int i = 0; i < count && i < kLevels; ++i)
        if (headerAttribute(i).compare(name) == 0)
            return true;
    return false;
}

// A list may give several texts, a menu at most one. The level must lie in 0..kLevels - 1, as it
// is used as an index unchecked.
void ColumnBrowserPane::selectedColumnTexts(std::int32_t level, StringList& out) const
{
    out.clear();
    if (levelLists_[level]) {
        levelLists_[level]->getSelection(out);
    } else if (levelMenus_[level]) {
        SimpleString text("", SimpleString::zeroed);
        levelMenus_[level]->getSelectedText(text);
        if (!text.isEmpty())
            out.addCopy(text);
    }
}

// Fills names and valueLists in parallel: names entry n is the attribute whose chosen values are
// in valueLists[n]. The caller provides room for kMaxValueLists lists. With "All" in level 0, two
// values in level 1 and one in level 2, names gets two entries, valueLists[0] two values and
// valueLists[1] one.
void ColumnBrowserPane::collectLevelSelections(std::int32_t count, StringList& names, StringList* valueLists)
{
    names.clear();
    int lists = 0;
    for (int i = 0; i < count && i < kLevels; ++i) {
        StringList selected;
        selectedColumnTexts(i, selected);
        // "All" sets no condition, so a level with nothing else chosen is left out entirely.
        selected.removeAll("All");
        if (selected.count() == 0 || lists >= kMaxValueLists)
            continue;
        // Lists are cleared only as they are used; those past names.count() keep their old
        // contents.
        valueLists[lists].clear();
        valueLists[lists].appendAll(selected, 1);
        ++lists;
        names.addCopy(headerAttribute(i));
    }
}

// Stores the texts end to end in one buffer and a start offset for each row, sharing the text when
// one of the last kRecent stored texts is equal. Adding "A", "B", "A" leaves "A" and "B" in the
// buffer and the starts 0, 2, 0. Offsets are kept instead of pointers because the buffer may move
// as it grows.
void RowTexts::add(const char* text)
{
    if (!text)
        text = "";
    for (int i = 0; i < recentCount_; ++i) {
        if (std::strcmp(buffer_.data() + recent_[i], text) == 0) {
            starts_.push_back(recent_[i]);
            return;
        }
    }
    const std::size_t start = buffer_.size();
    buffer_.append(text);
    buffer_.push_back('\0');
    starts_.push_back(start);
    // The recent offsets form a ring: once it is full, the oldest is overwritten. A text that has
    // dropped out is simply stored again.
    recent_[recentNext_] = start;
    recentNext_ = (recentNext_ + 1) % kRecent;
    if (recentCount_ < kRecent)
        ++recentCount_;
}

void RowTexts::clear()
{
    starts_.clear();
    buffer_.clear();
    // The ring holds offsets into the buffer just emptied, so it must be emptied as well, or add
    // would compare against texts that are gone.
    recentCount_ = 0;
    recentNext_ = 0;
}

// The pointer is good only until the next add or clear, since either may change the buffer. A row
// out of range gives an empty text.
const char* RowTexts::textAt(int i) const
{
    if (i < 0 || i >= count())
        return "";
    return buffer_.data() + starts_[static_cast<std::size_t>(i)];
}

// Line, library and path go in together, even when a text is null, so that one row number fits all
// three. Without a list none is added.
void ColumnBrowserPane::addRow(const char* name, const char* library, const char* path)
{
    if (!currentItemList_)
        return;
    // The scroll bar follows once the search is done, not at every row.
    currentItemList_->getList()->addLine(name ? name : "");
    rowLibraries_.add(library);
    rowPaths_.add(path);
}

// Finds the row of the current item again after the lines or the layout changed. The name must
// match the label, the library the current item, and the path too where the index asks for it. If
// rows 3 and 8 share the name and only 3 has the right library, 3 is chosen; if neither has it, 8
// is.
void ColumnBrowserPane::reselectCurrentItem(std::int32_t hint)
{
    ListPane* list = currentItemList_;
    if (!list || !selectedNameLabel_)
        return;
    const char* name = selectedNameLabel_->text();
    const bool pathMatters = index_ && index_->requiresPathMatch();
    int chosen = -1;
    int lastNamed = -1;
    SimpleString row("", SimpleString::zeroed);
    const auto sameItem = [&](int i) {
        return std::strcmp(rowLibraries_.textAt(i), currentItem_.library.text()) == 0
               && (!pathMatters || std::strcmp(rowPaths_.textAt(i), currentItem_.path.text()) == 0);
    };
    // The selected row is mostly the item itself (a click, a step): no search through
    // a long list then.
    const int selected = list->getSelectedIndex();
    if (name[0] && selected >= 0 && selected < list->lineCount() && list->getLineText(selected, row)
        && row.compare(name) == 0 && sameItem(selected))
        chosen = selected;
    // An empty label means there is no current item, so no search is made and chosen stays -1.
    if (name[0] && chosen < 0) {
        for (int i = 0; i < list->lineCount(); ++i) {
            list->getLineText(i, row);
            if (row.compare(name) != 0)
                continue;
            // Remembered as the fallback: the last row of that name, used when no row matches the
            // library and path as well.
            lastNamed = i;
            if (sameItem(i)) {
                chosen = i;
                break;
            }
        }
    }
    if (chosen < 0)
        chosen = lastNamed;
    // With no row of that name this passes -1, and the list is not scrolled.
    list->select(chosen, 1);
    if (chosen >= 0)
        list->getList()->scrollToSelection(hint);
    list->updateScrollbar();
}

// Changes only what is seen; the mode in listMatchModes_ is the caller's to set. The indicator's
// offset picks the frame: at 16 high, mode 2 starts at 32 and has the value 1.0.
void ColumnBrowserPane::showModeOfLevel(std::int32_t level, std::int32_t mode)
{
    if (levelModeMenus_[level])
        levelModeMenus_[level]->selectIndex(mode, false);
    if (ImageControl* indicator = levelModeIndicators_[level]) {
        const double h = indicator->getViewSize().height();
        indicator->setSourceOffset(0, mode * h);
        indicator->setValue(mode * 0.5f);
        indicator->setDirty();
    }
}

// Only levels with a list take a mode; a menu column is left as it is. Without force, the menu and
// indicator are touched only when the menu shows another mode.
void ColumnBrowserPane::setLevelMode(std::int32_t level, std::int32_t mode, bool force)
{
    if (level < 0 || level >= kLevels || !levelLists_[level])
        return;
    if (force || levelModeMenus_[level]->getSelectedIndex() != mode) {
        showModeOfLevel(level, mode);
        if (mode == kAnd)
            levelLists_[level]->select(levelLists_[level]->getSelectedIndex(), 1);
    }
    // Stored even when the menu already showed the mode, so the two cannot drift apart.
    listMatchModes_[level] = mode;
}

// The null test matters: before the views are built the menu pointers may be null, and a null
// control would match one of them.
int ColumnBrowserPane::levelOfHeader(kit::Control* control) const
{
    for (int i = 0; i < kLevels; ++i)
        if (control && control == levelHeaderMenus_[i])
            return i;
    return -1;
}

// A list column reports through the text list inside it, so that is what is compared, not the
// ListPane.
int ColumnBrowserPane::levelOfColumn(kit::Control* control) const
{
    for (int i = 0; i < kLevels; ++i) {
        if (!control)
            break;
        if (levelLists_[i] && control == levelLists_[i]->getList())
            return i;
        if (levelMenus_[i] && control == levelMenus_[i])
            return i;
    }
    return -1;
}

int ColumnBrowserPane::levelOfColumnSubmenu(kit::Control* control) const
{
    for (int i = 0; i < kLevels; ++i) {
        if (!control || !levelMenus_[i])
            continue;
        // Entries may have no submenu; the test for a null control above keeps those from
        // matching.
        for (std::int32_t p = 0; p < levelMenus_[i]->getNbEntries(); ++p)
            if (control == levelMenus_[i]->getEntry(p)->getSubmenu())
                return i;
    }
    return -1;
}

int ColumnBrowserPane::levelOfModeMenu(kit::Control* control) const
{
    for (int i = 0; i < kLevels; ++i)
        if (control && control == levelModeMenus_[i])
            return i;
    return -1;
}

// Every branch ends in the base class call at the bottom, so listeners hear of the change after
// the levels were refreshed. A header change refreshes its own level onwards, because its values
// belong to another attribute now; a changed choice or mode refreshes only from the next level.
void ColumnBrowserPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (control && control == searchField_) {
        refreshLevelsFrom(0);
        SimpleString text;
        searchField_->getText(text);
        if (text.isEmpty())
            searchField_->setText(kSearchPlaceholder);
        updateSearchSwitches();
        // A control that lives for this call only. It matches none of the branches here, so the
        // nested call goes straight to the base class and reports the search under its own tag,
        // before the field's own change is reported.
        HiddenControl changed(kSearchChangedTag, 0);
        valueChanged(context, &changed);
    } else if (control && control == clearSearchImage_) {
        clearSearch();
    } else if (control && control == static_cast<kit::Control*>(busyLabel_)) {
        // Clicks on the busy label are ignored.
    } else if (int level = levelOfHeader(control); level >= 0) {
        // Keeps a later level from showing the attribute just chosen. If levels 1 to 3 show A, B
        // and C and level 1 is set to C, level 3 takes the first entry shown nowhere else, here A
        // if its menu begins with it. Earlier levels are not changed.
        const SimpleString chosen = headerAttribute(level);
        for (int j = level + 1; j < levelCount_; ++j) {
            if (headerAttribute(j).compare(chosen.text()) != 0)
                continue;
            PopupMenu* other = levelHeaderMenus_[j];
            SimpleString entry("", SimpleString::zeroed);
            for (int e = 0; e < other->countEntries(); ++e) {
                other->getEntryText(e, entry, false);
                // Entries containing "-G" are never taken as a replacement.
                if (entry.find("-G") >= 0)
                    continue;
                bool shownElsewhere = false;
                // Looks at all kLevels, so an attribute held by a hidden level counts as shown
                // too.
                for (int k = 0; k < kLevels && !shownElsewhere; ++k)
                    shownElsewhere = k != j && headerAttribute(k).compare(entry.text()) == 0;
                if (shownElsewhere)
                    continue;
                other->selectIndex(e, false);
                other->setDirty();
                break;
            }
        }
        refreshLevelsFrom(level);
    } else if (int column = levelOfColumn(control); column >= 0) {
        // The click itself sets the mode: Alt gives Not, the right button or Control gives And, a
        // plain click gives Or. Alt wins when several are held, and a plain click takes a column
        // back to Or whatever its menu said before.
        if (ListPane* list = levelLists_[column]) {
            const std::int32_t buttons = list->getList()->getLastButtons();
            std::int32_t mode = kOr;
            if (buttons & kit::kAlt)
                mode = kNot;
            else if ((buttons & kit::kRButton) || (buttons & kit::kControl))
                mode = kAnd;
            if (levelModeMenus_[column]->getSelectedIndex() != mode) {
                showModeOfLevel(column, mode);
                if (mode == kAnd)
                    list->select(list->getSelectedIndex(), 1);
            }
            listMatchModes_[column] = mode;
        }
        // The clicked column keeps its values, so the refresh starts one level further on.
        refreshLevelsFrom(column + 1);
    } else if (int menuLevel = levelOfColumnSubmenu(control); menuLevel >= 0) {
        // An entry of a menu column's submenu (a user directory) becomes the column's choice.
        const kit::MenuItem* entry = static_cast<kit::OptionMenu*>(control)->getCurrentEntry();
        // Refreshes only when the menu accepted the entry's title as its choice.
        if (entry && levelMenus_[menuLevel]->selectIncludingSubmenus(SimpleString(entry->getTitle().c_str())))
            refreshLevelsFrom(menuLevel + 1);
    } else if (int modeLevel = levelOfModeMenu(control); modeLevel >= 0) {
        const std::int32_t mode = levelModeMenus_[modeLevel]->getSelectedIndex();
        showModeOfLevel(modeLevel, mode);
        // A menu column shows the new mode but has none stored.
        if (ListPane* list = levelLists_[modeLevel]) {
            if (mode == kAnd)
                list->select(list->getSelectedIndex(), 1);
            listMatchModes_[modeLevel] = mode;
        }
        refreshLevelsFrom(modeLevel + 1);
    }
    GOPane::valueChanged(context, control);
}

// The header menu must exist when a name is given, so this comes after buildViews. A level out of
// range is moved to the nearest one: -1 becomes 0. A null name lifts the preset and leaves the
// menu's choice.
void ColumnBrowserPane::presetLevelAttribute(std::int32_t level, const char* name)
{
    level = level < 0 ? 0 : (level > kLevels - 1 ? kLevels - 1 : level);
    if (name) {
        levelStates_[level] = 1;
        levelHeaderMenus_[level]->selectByText(SimpleString(name), true);
    } else {
        levelStates_[level] = 0;
    }
}

// Limits a level's header menu to the given names, which are copied, and selects the first. Null
// leaves the menu empty.
void ColumnBrowserPane::presetLevelChoices(std::int32_t level, const StringList* names)
{
    level = level < 0 ? 0 : (level > kLevels - 1 ? kLevels - 1 : level);
    presetLevelAttribute(level, nullptr);
    // Set after the call above, which resets the state to 0.
    levelStates_[level] = 2;
    levelChoiceLists_[level].clear();
    if (names)
        levelChoiceLists_[level].appendAll(*names, 1);
    PopupMenu* menu = levelHeaderMenus_[level];
    menu->removeAllEntry();
    for (int i = 0; i < levelChoiceLists_[level].count(); ++i)
        menu->addEntry(levelChoiceLists_[level].textAt(i));
    menu->selectIndex(0, false);
}

// The mode is also the number of the information page shown. Without information pages, or with a
// mode outside 0..2, it is 1.
void ColumnBrowserPane::setListMode(std::int32_t mode)
{
    if (!showInfoPages_)
        mode = 1;
    if (mode < 0 || mode > 2)
        mode = 1;
    // The header menus stay over their columns (moved 20 further left, the first
    // column's read at the window's edge and each other's under the scroll bar of the
    // column left of it).
    if (infoPages_)
        infoPages_->showPage(mode, false);
    ListPane* previous = currentItemList_;
    currentItemList_ = itemList_;
    if (itemList_) {
        // Pages 1 and 2 need the space above the list, so it starts at y + 350 instead of y + 97;
        // the bottom edge is nearly the same, at 610 and 612.
        if (mode == 1 || mode == 2)
            itemList_->setBounds(x_ + 748, y_ + 350, 380, 260);
        else
            itemList_->setBounds(x_ + 748, y_ + 97, 380, 515);
        if (previous && previous != itemList_)
            itemList_->setTopLine(previous->getList()->getTopLine());
    }
    reselectCurrentItem(-1);
}

// A negative row means the selected one. The result is empty when there is no such row and is cut
// to 255 characters.
void ColumnBrowserPane::getRowName(std::int32_t row, SimpleString& out)
{
    out.assign("");
    ListPane* list = currentItemList_;
    if (!list)
        return;
    if (row < 0)
        row = list->getSelectedIndex();
    if (row < 0 || row >= list->lineCount())
        return;
    SimpleString text("", SimpleString::zeroed);
    list->getLineText(row, text);
    out.appendN(text.text(), 255);
}

// Fills ref from the row first, then looks it up in the index and reads the attributes found
// there. With no selected row ref is left alone; if the lookup fails it keeps the library, name
// and path already put in.
bool ColumnBrowserPane::getSelectedItem(LibraryItemRef& ref, SimpleString* extension)
{
    ListPane* list = currentItemList_;
    if (!list || !index_)
        return false;
    const std::int32_t row = list->getSelectedIndex();
    if (row < 0 || row >= list->lineCount())
        return false;
    ref.library.assign(rowLibraries_.textAt(row));
    SimpleString name;
    getRowName(-1, name);
    ref.name.assign(name.text());
    if (row < rowPaths_.count())
        ref.path.assign(rowPaths_.textAt(row));
    XmlElement entry;
    XmlElement indexElement;
    if (!index_->findEntry(ref, entry, indexElement, nullptr, 0, extension))
        return false;
    LibraryItemRef::readIndexAttributes(&ref, entry, 1);
    return true;
}

// Copies columns, modes, rows and search text as they stand, so the other browsers need no search
// of their own. Null entries, this pane itself and browsers without views are skipped.
void ColumnBrowserPane::copySettingsTo(std::int32_t count, ColumnBrowserPane** browsers)
{
    if (copyingSettings)
        return;
    copyingSettings = true;
    for (int b = 0; b < count; ++b) {
        ColumnBrowserPane* other = browsers[b];
        if (!other || other == this || !other->viewsBuilt_)
            continue;
        for (int i = 0; i < kLevels; ++i) {
            other->levelHeaderMenus_[i]->copyFrom(levelHeaderMenus_[i]);
            // Contents are copied only between columns of the same kind; where one browser has a
            // list and the other a menu, just the header and the mode go across.
            if (levelLists_[i] && other->levelLists_[i])
                other->levelLists_[i]->copyFrom(levelLists_[i]);
            else if (levelMenus_[i] && other->levelMenus_[i])
                other->levelMenus_[i]->copyFrom(levelMenus_[i]);
            other->listMatchModes_[i] = listMatchModes_[i];
            other->showModeOfLevel(i, levelModeMenus_[i]->getSelectedIndex());
        }
        // The row texts must go along with the lines copied below, or the other browser would look
        // up its rows under wrong libraries and paths.
        other->rowLibraries_ = rowLibraries_;
        other->rowPaths_ = rowPaths_;
        if (currentItemList_ && other->currentItemList_) {
            other->currentItemList_->getList()->copyLinesFrom(*currentItemList_->getList());
            other->currentItemList_->updateScrollbar();
        }
        // Works from the other browser's own name label and current item, so it keeps its own
        // selection among the copied rows.
        other->reselectCurrentItem(-1);
        other->syncedFromOther_ = 1;
        if (searchField_ && other->searchField_) {
            SimpleString text;
            searchField_->getText(text);
            other->searchField_->setText(text.text());
            other->updateSearchSwitches();
        }
    }
    copyingSettings = false;
}
