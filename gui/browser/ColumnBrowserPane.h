#pragma once
// The part of a sound browser that narrows library items by their attributes: six
// attribute levels laid out as columns (a header menu choosing the level's attribute,
// a column of its values with "All" first, an "Or"/"And"/"Not" menu and its
// indicator), a search field with its switch, the list of result rows and three small
// information pages. The index is the data source; every item a search finds goes to
// receiveSearchResult, which the subclass fills rows from.
//
// Positions are relative to the (x, y) given to buildViews, in the coordinates of the
// pane's parent (the pane itself stays at the parent's origin).
#include "GOPane.h"
#include "IndexBase.h"
#include "LibraryItemRef.h"
#include "SimpleString.h"
#include "StringList.h"
#include "TextEditField.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CycleSwitch;
class ImageControl;
class Index;
class ListPane;
class PageSwitchPane;
class PopupMenu;
class ProgressDisplay;
class TextLabel;
class WhiteTextLabel;

namespace kit {
class Bitmap;
class Control;
struct KeyCode;
}

// The texts of the result rows kept in one growing buffer: a search over a large
// index adds a hundred thousand of them, which one allocation each would make slow.
// Rows mostly repeat a few texts (the libraries, the folders), so a text equal to one
// of the last few distinct ones is stored once.
class RowTexts {
public:
    void add(const char* text);
    void clear();
    void reserve(int rows) { starts_.reserve(static_cast<std::size_t>(rows)); }
    int count() const { return static_cast<int>(starts_.size()); }
    // "" out of range; valid until the next add or clear.
    const char* textAt(int i) const;
    // A dragged row's text to its new place; nothing when either is out of range.
    void moveEntry(int from, int to)
    {
        if (from < 0 || to < 0 || from >= count() || to >= count() || from == to)
            return;
        const std::size_t start = starts_[static_cast<std::size_t>(from)];
        starts_.erase(starts_.begin() + from);
        starts_.insert(starts_.begin() + to, start);
    }

private:
    static constexpr int kRecent = 8;
    std::vector<std::size_t> starts_;
    std::string buffer_;
    std::size_t recent_[kRecent] = {};
    int recentCount_ = 0;
    int recentNext_ = 0;
};

class ColumnBrowserPane : public GOPane, public TextEditFocusObserver {
public:
    static constexpr int kLevels = 6;
    // The most value lists one query passes to the index.
    static constexpr int kMaxValueLists = 8;
    // The match modes of a level.
    enum MatchMode : std::int32_t { kOr = 0, kAnd = 1, kNot = 2 };
    // The tag of the hidden control the pane sends itself after a search text change.
    static constexpr std::int32_t kSearchChangedTag = -7;
    // The placeholder of the search field.
    static const char* const kSearchPlaceholder;

    ColumnBrowserPane(GOControlListener* parent, std::int32_t paneId, std::int32_t constructionValue,
                      std::int32_t levelCount, std::int32_t levelSpacing);
    ~ColumnBrowserPane() override;

    // Creates every view at (x, y), then (unless noInitialFill) copies the source
    // browser's state into this pane, or without a source fills every level.
    // menuLevelMode 1 makes level 0 a menu, 2 levels 0 and 2.
    void buildViews(const char* title, double x, double y, Index* index, kit::Bitmap* background,
                    std::int32_t menuLevelMode, bool showInfoPages, ColumnBrowserPane* source, bool noInitialFill);

    // ---- the operations the browsers build on
    // The subclass's attribute report.
    virtual void attributeReport() = 0;
    virtual void refreshAllLevels();
    virtual void searchFieldEditing(kit::Control* control, bool ended);
    // Key presses the pane takes; -1 when not taken.
    virtual std::int32_t keyDown(std::int32_t virtualKey);
    virtual std::int32_t getSortMode() { return 1; }
    virtual void copySettingsTo(std::int32_t count, ColumnBrowserPane** browsers);
    virtual void projectHook() {}
    // The item of the selected row, with its index attributes (and the file extension
    // of its library when asked); true when the index has it.
    virtual bool getSelectedItem(LibraryItemRef& ref, SimpleString* extension = nullptr);
    // The text of a row (the selected row when negative), at most 255 bytes; empty
    // when there is none.
    virtual void getRowName(std::int32_t row, SimpleString& out);
    virtual Index* getIndex() { return index_; }
    virtual void presetLevelAttribute(std::int32_t level, const char* name);
    virtual void presetLevelChoices(std::int32_t level, const StringList* names);
    // Filters the items through the levels and the search text and shows the rows
    // (the browser that holds the catalog does it).
    virtual void refreshLevelsFrom(std::int32_t level) = 0;
    virtual void runSearch() = 0;
    virtual void setListMode(std::int32_t mode);
    // One item found by runSearch.
    virtual void receiveSearchResult(const XmlElement& entry) = 0;

    // ---- the rest of the pane's operations
    void updateSearchSwitches();
    void clearSearch();
    void reselectCurrentItem(std::int32_t hint);
    bool isAttributeShown(std::int32_t count, const char* name);
    // Names and value lists of the levels below `count` whose selection is more than "All".
    void collectLevelSelections(std::int32_t count, StringList& names, StringList* valueLists);
    void setLevelMode(std::int32_t level, std::int32_t mode, bool force);

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    std::int32_t onKeyDown(kit::KeyCode& key) override;
    void editFocusChanged(TextEditField* field, std::int32_t unused, std::int32_t phase,
                          std::int32_t reserved) override;

    // ---- read back by the browsers and the tests
    std::int32_t levelCount() const { return levelCount_; }
    std::int32_t levelSpacing() const { return levelSpacing_; }
    PopupMenu* headerMenu(int level) const { return levelHeaderMenus_[level]; }
    kit::View* levelColumn(int level) const { return levelColumns_[level]; }
    ListPane* levelList(int level) const { return levelLists_[level]; }
    PopupMenu* modeMenu(int level) const { return levelModeMenus_[level]; }
    ImageControl* modeIndicator(int level) const { return levelModeIndicators_[level]; }
    std::int32_t levelState(int level) const { return levelStates_[level]; }
    // The match mode the level's list keeps (the filters read it).
    std::int32_t listMatchMode(int level) const { return listMatchModes_[level]; }
    SimpleString headerAttribute(int level) const;
    ListPane* itemList() const { return currentItemList_; }
    // The rows the musician marked with Shift-clicks (the item list's tagged lines):
    // what "Share Sounds", the marked sort and the project actions work on.
    StringList markedNames() const;
    void clearMarkedNames();
    TextEditField* searchField() const { return searchField_; }
    CycleSwitch* searchSwitch() const { return searchSwitch_; }
    ImageControl* clearSearchImage() const { return clearSearchImage_; }
    PageSwitchPane* infoPages() const { return infoPages_; }
    TextLabel* selectedNameLabel() const { return selectedNameLabel_; }
    WhiteTextLabel* busyLabel() const { return busyLabel_; }
    ProgressDisplay* progressDisplay() const { return progressDisplay_; }
    const RowTexts& rowLibraries() const { return rowLibraries_; }
    const RowTexts& rowPaths() const { return rowPaths_; }
    LibraryItemRef& currentItem() { return currentItem_; }
    const SimpleString& titleText() const { return titleText_; }
    bool syncedFromOther() const { return syncedFromOther_ != 0; }
    double originX() const { return x_; }
    double originY() const { return y_; }
    // The text the search uses: the field's, with the placeholder counting as empty.
    void searchText(SimpleString& out) const;
    void setSecondSearchSwitch(kit::Control* control) { secondSearchSwitch_ = control; }

protected:
    // The row bars: the two-picture featured bar where the featured order shows, else the rating.
    static constexpr std::int32_t kFeaturedBarBitmap = 6208;
    static constexpr std::int32_t kRatingBarBitmap = 6300;
    // Removes and releases every view the pane made; the pane keeps no view after it.
    void releaseViews();
    // Adds a found row: its name, library and folder.
    void addRow(const char* name, const char* library, const char* path);
    void setSearchSwitches(float value);
    // The level whose header menu, column or mode menu the control is; -1 for none.
    int levelOfHeader(kit::Control* control) const;
    int levelOfColumn(kit::Control* control) const;
    // The level whose menu column holds `control` as a submenu; -1 none.
    int levelOfColumnSubmenu(kit::Control* control) const;
    int levelOfModeMenu(kit::Control* control) const;
    void showModeOfLevel(std::int32_t level, std::int32_t mode);
    void selectedColumnTexts(std::int32_t level, StringList& out) const;

    TextEditFocusObserver* searchFieldListener_ = this;
    std::int32_t levelSpacing_;
    PageSwitchPane* infoPages_ = nullptr;
    GOPane* pages_[3] = {};
    ListPane* currentItemList_ = nullptr;
    ListPane* itemList_ = nullptr;
    PageSwitchPane* itemListContainer_ = nullptr;
    WhiteTextLabel* busyLabel_ = nullptr;
    std::int32_t layoutValue_ = 91;
    std::int32_t constructionValue_;
    PopupMenu* levelHeaderMenus_[kLevels] = {};
    kit::View* levelColumns_[kLevels] = {};
    ListPane* levelLists_[kLevels] = {};
    PopupMenu* levelMenus_[kLevels] = {};
    std::uint8_t showInfoPages_ = 1;
    ImageControl* levelModeIndicators_[kLevels] = {};
    PopupMenu* levelModeMenus_[kLevels] = {};
    std::int32_t levelStates_[kLevels] = {};
    std::int32_t listMatchModes_[kLevels] = {};
    StringList levelChoiceLists_[kLevels];
    Index* index_ = nullptr;
    CycleSwitch* searchSwitch_ = nullptr;
    kit::Control* secondSearchSwitch_ = nullptr;
    TextEditField* searchField_ = nullptr;
    ImageControl* clearSearchImage_ = nullptr;
    TextLabel* selectedNameLabel_ = nullptr;
    ImageControl* pictures_[2] = {};
    ProgressDisplay* progressDisplay_ = nullptr;
    LibraryItemRef currentItem_;
    TextLabel* titleLabel_ = nullptr;
    TextLabel* sizeLabel_ = nullptr;
    SimpleString titleText_;
    RowTexts rowLibraries_;
    RowTexts rowPaths_;
    std::uint8_t syncedFromOther_ = 0;
    std::int32_t levelCount_;
    double x_ = 0;
    double y_ = 0;
    bool viewsBuilt_ = false;
};
