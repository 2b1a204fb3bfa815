#pragma once
// The pane behind every sound browser: the column browser with the catalog of
// collected items, the lock menu and its search-text lock, auto play, the list
// display toggles, the learn menu of the item list, the program navigator the part
// engine steps through, and the index listener. Concrete browsers supply the items'
// kinds and loading.
//
// Main thread only, except the index rebuild job: it runs on a pool thread under
// listMutex, and the destructor takes the same mutex first, so a rebuild that is still
// queued finds the pane gone and one that is running ends before any view goes.
#include "AttributeCatalog.h"
#include "BrowserFilters.h"
#include "BrowserLink.h"
#include "BrowserSort.h"
#include "ColumnBrowserPane.h"
#include "EngineObservers.h"
#include "Index.h"
#include "LibraryItemRef.h"
#include "PaneCover.h"
#include "SoundDesignerMode.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class AutoPlayPanel;
class BrowserMenuHooks;
class BrowserOwner;
class BrowserThinningPanel;
class CycleSwitch;
class ContextMenu;
class DescriptionPanel;
class ImageControl;
class InfoPane;
class ListPane;
class MidiLearn;
class PartPictureSource;
class RenameAttributePane;
class PatchImageView;
class PopupMenu;
class RhEngine;
class StripSwitch;
class StyledTextLabel;
class PushButton;
class TagEditPane;
class TextEditField;
class TextList;
class ThinRule;
class ThinningTrainingSource;
class ToggleButton;
class TwoPageImagePane;

namespace kit {
class Bitmap;
}

// What a concrete browser passes to its base.
struct BrowserSettings {
    BrowserOwner* owner = nullptr;
    GOControlListener* listener = nullptr;
    double x = 0;
    double y = 0;
    Index* index = nullptr;
    RhEngine* engine = nullptr;
    const char* kindText = "Patch";
    const char* libraryFolder = "";
    const char* libraryTitle = nullptr;
    kit::Bitmap* background = nullptr;
    kit::Bitmap* searchLockBitmap = nullptr;
    kit::Bitmap* lockToggleBitmap = nullptr;
    // The pictures' default, in the engine's images folder.
    const char* defaultPictureName = "default part image.jpg";
    std::int32_t tagBase = -1;
    std::int32_t menuLevelMode = 0;
    bool showImage = true;
    bool libraryLevelMode = false;
    bool marks = false;
    bool hasInfoPane = false;
    // The library line begins with the shown item's library.
    bool libraryInLine = true;
    bool refreshOnShow = false;
    bool lockSetting = true;
    // The part engine's load-flags word that the lock menu edits; none: every lock off.
    std::int32_t* lockMask = nullptr;
    // A browser with thinning keeps its own thinning rule and gets the thinning
    // switch, the button that opens the thinning panel (each only with its bitmap) and
    // the panel, which shows the owner's memory use and feeds its bar from the
    // progress source (none: no read-out); the sticky switch carries its tag (negative:
    // none).
    bool thinning = false;
    kit::Bitmap* thinningSwitchBitmap = nullptr;
    kit::Bitmap* thinningButtonBitmap = nullptr;
    std::int32_t thinningStickyTag = -1;
    const std::atomic<float>* thinningProgress = nullptr;
    // What records the notes played while the panel trains (none: nothing recorded).
    ThinningTrainingSource* thinningTraining = nullptr;
    // Where the compact column's top lies below the pane's origin (negative: above
    // it): a browser placed under other views in its full layout takes its column
    // from the top of the page that holds it.
    double compactTop = 0;
};

// A popup menu of `count` note names (with sharps and octave) from note 0 up, or from
// 127 down when descending; 63 x 21 in the standard look, entry 60 chosen (the
// listener is told).
PopupMenu* makeNoteMenu(GOControlListener* listener, double x, double y, std::int32_t tag, std::int32_t count,
                        bool descending);

// The process-wide settings the browser tags set.
struct BrowserGlobals {
    static std::atomic<bool> autoAttributeLevels;
    static std::atomic<std::int32_t> listDisplayMode;
    static std::atomic<std::int32_t> auditionNote;
    static std::atomic<std::int32_t> auditionLength;
};

class BrowserPane : public ColumnBrowserPane, public BrowserLink, public SoundDesignerModeWatcher {
public:
    // The lock mask with every lock off but the search text's own bit.
    static constexpr std::uint32_t kClearedLockMask = 0xdfffffffu;
    static constexpr std::int32_t kUndoSuspendToken = 1151;
    // Tags relative to the browser tag base.
    enum TagOffset : std::int32_t {
        kAutoPlayTag = 0,
        kIgnoredTag = 3,
        kAutoLevelsTag = 5,
        kListDisplayTag = 6,
        kAuditionNoteTag = 8,
        kAuditionLengthTag = 9,
        kSearchLockTag = 10
    };
    // The information button's bitmap, and where the button puts the information pane
    // (from the pane's origin).
    static constexpr std::int32_t kInfoButtonBitmap = 6434;
    static constexpr double kInfoPaneX = 140;
    static constexpr double kInfoPaneY = 40;
    // The item picture beside the current item's labels.
    static constexpr double kPictureLeft = 990;
    static constexpr double kPictureTop = 100;
    static constexpr double kPictureSize = 125;

    BrowserPane(GOControlListener* parent, std::int32_t paneId, std::int32_t levelSpacing,
                const BrowserSettings& settings);
    ~BrowserPane() override;

    // Builds the base's views and the browser's controls; then the first fill.
    virtual void build();

    // ---- the browser's operations
    void notifySubPanes(std::int32_t code) override;
    void setParameter(std::int32_t tag, float value) override;
    void setSubPanesActive(bool on) override;
    virtual void refreshLockState();
    virtual void setSearchLock(float value);
    std::int32_t keyDown(std::int32_t virtualKey) override;
    std::int32_t onKeyDown(kit::KeyCode& key) override;
    std::int32_t getSortMode() override { return sortMode_; }
    void copySettingsTo(std::int32_t count, ColumnBrowserPane** browsers) override;
    void runSearch() override;
    void attributeReport() override {}

    // ---- filters, search and sorting of the catalog
    // Collects the catalog when it is unfilled, filters it through the six levels and
    // the search text (widening an empty result), then sorts and shows the rows and
    // refills the header menus and the level columns. Every level is evaluated each
    // time, whichever level the change came from.
    void refreshLevelsFrom(std::int32_t level) override;
    void refreshAllLevels() override;
    void collectCatalog();
    // The filtering with the relaxation, from the pane's menus and search field.
    void filterEntries();
    void fillLevelValueMenus();
    void fillLevelColumns();
    void setLibraryLevel();
    void fillAttributeLevels();
    // What the item list says while it has no rows: that the search matches
    // nothing, or that there are no items of the browser's kind and how to add one.
    void emptyListNote(SimpleString& out);
    // Sorts the passed entries and makes the rows, with their bar values.
    void sortAndShowRows();
    // The row height and bar bitmap that go with the sort and view modes.
    void updateRowBars();
    virtual BrowserComparator getComparator();
    virtual bool isCuratedPath(const char* path) { (void)path; return true; }
    void setSortMode(std::int32_t mode);
    // 0 the attribute view, 1 the folder view, 2 the Sorvelle view.
    std::int32_t viewMode() const { return viewMode_; }
    void setViewMode(std::int32_t mode);
    // The reference item of the Sorvelle view and its weights. The pane keeps its own
    // copy of the item; after every collection it is read again from the catalog's
    // entry of the same name, library and folder, when there is one.
    void setSelectedItem(LibraryItemRef* item);
    // The reference item; null when none was set.
    LibraryItemRef* selectedItem() { return hasSelectedItem_ ? &selectedItem_ : nullptr; }
    void setSorvelleWeights(SorvelleWeights* weights) { sorvelleWeights_ = weights; }
    bool fixedLevels() const { return fixedLevels_; }
    std::int32_t sorvelleMax() const { return filter_.sorvelleMax(); }
    // The parser's error of the last filtering; empty when the search text parsed.
    const SimpleString& searchError() const { return filter_.searchError(); }
    void receiveSearchResult(const XmlElement& entry) override;
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    virtual void stepSelection(bool down);
    virtual void stepLevelColumn(bool up, std::int32_t column, float value);
    // The remote interface browser learns reach the browser through
    // (BrowserPaneRemote.cpp): a step loads the next or previous item.
    int remoteStepSelection(int next) override;
    int remoteSelectItem(int index) override;
    int remoteItemName(int index, SimpleString& out) override;
    int remoteStepFilterColumn(int direction, int column, float value) override;
    // The chosen row goes to the part (concrete browsers).
    virtual void loadItem(std::int32_t row, bool thinningOnly) = 0;
    // The owner is told whether thinning applies (and with which rule), then the
    // selected row is loaded, or with thinningOnly its thinning alone applied.
    virtual void loadSelectedItem(kit::Control* sender, bool thinningOnly);
    void loadSelectedItem() { loadSelectedItem(nullptr, false); }
    virtual void selectRow(std::int32_t row);
    void setListMode(std::int32_t mode) override;

    // ---- event handling and the compact layout (BrowserEvents.cpp, BrowserCompact.cpp)
    // 1 while an index rebuild job runs; a second rebuild click meanwhile is ignored.
    static std::atomic<std::int32_t> rebuildRunning;
    // The list display mode before display mode 2 was switched on.
    static std::atomic<std::int32_t> listDisplayMemory;
    // The tag of the hidden control that tells the parent a rebuild runs (1) or ended (0).
    static constexpr std::int32_t kRebuildBusyTag = -15;
    // The part parameter of the thinning switch the lock menu's "Sample Thinning" sets.
    static constexpr std::int32_t kThinningParameter = 408;
    static constexpr std::uint32_t kLockAllMask = 0x8001u;
    // The lock menu's choice (index without separators); then its ticks and toggles.
    void chooseLockEntry(std::int32_t entry);
    // Ticks every section the lock word locks (before the menu opens, and after a choice).
    void refreshLockTicks();
    void chooseSortEntry(std::int32_t entry);
    // The shuffle toggle: random order.
    void chooseShuffle();
    // A click on the rebuild-index switch; oneLibrary from the Option modifier. False
    // when a rebuild already runs (the click is ignored).
    bool clickRebuildSwitch(bool oneLibrary);
    // The rating a click at x in a bar of width w gives: 0..5.
    static std::int32_t ratingOfBarClick(double x, double width);
    // The clicks in the item list; false when the event must not reach the base.
    bool clickItemList(kit::DrawContext* context);
    virtual void showAttributeView(bool attribute);
    // The view-switch listener: the index clamped to 3; a right click also shows the
    // chosen level's column and opens its header menu at the click point.
    virtual std::int32_t selectViewSwitch(std::int32_t index, const kit::Point& where, std::int32_t buttons);
    // The program navigator's row name: the start-up selection restored first (on the
    // main thread), so that the name is the one the musician will see.
    void navigatorRowName(std::int32_t row, SimpleString& out);
    // Shows the level column of that index (1..4 are indexes 0..3), hides the others.
    void showLevelColumn(std::int32_t index);
    // Selects the library in the directory column and shows every item, rated first.
    void showLibrary(const char* libraryName, const char* scrollText);
    void selectLibraryAndPrefix(const char* library, const char* prefix) override;
    const std::string& namePrefix() const { return namePrefix_; }
    // The preview button and the auto-play panel's menus: 1 starts the audition note
    // and holds it, 2 ends it, 0 plays it for the audition length. Only browsers with
    // an engine to audition on sound it.
    virtual void playPreview(std::int32_t mode) { (void)mode; }
    virtual void setCompact(bool on);
    // The browser's layout: 0 the normal (full) browser, any other mode the alternative
    // one, the compact browser that a part page shows beside its controls.
    virtual void setLayout(std::int32_t mode);
    // A browser whose levels never change: the short sort menu, the fixed level names,
    // and (unless compact) the level columns lined up side by side.
    virtual void setFixedLevels();
    // What other browser work (ratings, featured order, sharing) does with a click:
    // each records the request for the operation that carries it out.
    struct RowRequest {
        enum Kind : std::int32_t { kNone = 0, kRating = 1, kFeaturedToggle = 2, kFeaturedMove = 3, kSaveTags = 4 };
        std::int32_t kind = kNone;
        std::int32_t row = -1;  // the row (the source row of a move)
        std::int32_t value = 0; // the rating, or the target row of a move
    };
    const RowRequest& lastRowRequest() const { return lastRowRequest_; }
    ToggleButton* rebuildSwitch() const { return rebuildSwitch_; }
    ToggleButton* shuffleToggle() const { return shuffleToggle_; }
    ImageControl* sortImage() const { return sortImage_; }
    ToggleButton* previewButton() const { return previewButton_; }
    StyledTextLabel* previousButton() const { return stepButtons_[0]; }
    StyledTextLabel* nextButton() const { return stepButtons_[1]; }
    StyledTextLabel* autoPlayPanelButton() const { return autoPlayPanelButton_; }
    ToggleButton* viewSwitch() const { return viewSwitch_; }
    StripSwitch* levelSwitch() const { return levelSwitch_; }
    ToggleButton* sorvelleToggle() const { return sorvelleToggle_; }
    TextLabel* sorvelleLabel() const { return sorvelleLabel_; }
    // The compact layout's element kinds and what leaving restores.
    static constexpr int kCompactKinds = 31;
    // Levels whose header menus the compact layout lines up as tabs (kinds 18 to 21).
    static constexpr int kCompactHeaderLevels = 4;
    static constexpr double kEmptyRect = -777;
    kit::View* compactElement(int kind) const;
    // The compact column's origin in the window.
    double compactOriginY() const { return originY() + settings_.compactTop; }

    // ---- showing the chosen item
    // Shows the item (the selected row's when none is given) in the title, library and
    // size labels, the description panel, the picture and the information pane;
    // loadPicture lets the picture follow the part engine's patch.
    virtual void itemText(LibraryItemRef* item, bool loadPicture);
    // The size label and the description panel.
    virtual void showItemInfo(LibraryItemRef* item);
    // Who made the item, for the description panel's second page (concrete browsers).
    virtual void authorText(LibraryItemRef* item, ListPane* list) { (void)item; (void)list; }
    // The first "size" value (bytes) as "%.0fkb", "%.1fmb" or "%smb" (thousands
    // separated); nothing when missing or not positive.
    static void sizeText(const AttributeList& attributes, SimpleString& out);
    // Selects the level's entry of that text; refilters when the selection changed.
    void selectLevelValue(std::int32_t level, const char* value);
    // The level's column back to its first entry, refiltered when it was elsewhere.
    void resetLevel(std::int32_t level);
    // Level 5 + offset (offset <= 0) as a fixed choice: the label as its one attribute,
    // "All" and the values as its column; a positive offset does nothing.
    void fillFixedLevel(std::int32_t offset, const char* label, const StringList* values, std::int32_t matchMode);
    // Moves the information pane to x, y (from the pane's origin) and opens it.
    void showInfoPaneAt(double x, double y);
    // A panel (the tag editor, the item information) opened over the browser: drawn in
    // front of the browser's views, and the window's controls and texts under it hidden
    // while it shows, so that none of them shows or takes a click through it.
    void coverWithPanel(TwoPageImagePane* panel);
    // Shows the views a closed panel covered again; the information button goes dark
    // once its panel closed.
    void uncoverWhenPanelsClosed();
    // The views the open panels cover.
    std::vector<kit::View*> viewsUnderPanel() const;
    virtual void deactivatePanels();

    // ---- thinning (BrowserThinning.cpp)
    static constexpr std::int32_t kThinningSwitchStates = 6;
    static constexpr double kThinningButtonX = 584;
    static constexpr double kThinningButtonY = 56;
    static constexpr double kThinningSwitchX = 600;
    static constexpr double kThinningSwitchY = 54;
    static constexpr double kThinningPanelX = 0;
    static constexpr double kThinningPanelY = 120;
    CycleSwitch* thinningSwitch() const { return thinningSwitch_; }
    ImageControl* thinningButton() const { return thinningButton_; }
    BrowserThinningPanel* thinningPanel() const { return thinningPanel_; }
    // The rule the panel edits; null for a browser without thinning.
    ThinRule* thinningRule() const { return thinningRule_.get(); }
    // The switch's value (0 without a switch); on above 0.01.
    float thinningSwitchValue() const;
    void setThinningSwitch(float value);
    // The all-off rule, or the panel's rule while the switch is on (true then).
    bool thinningRuleInEffect(ThinRule& out) const;
    void openThinningPanel();
    // The owner's memory use shown in the panel.
    void refreshThinningMemory();
    // The six first selections of the level columns from the preferences: 0 when
    // "Auto Recall" applied (the browser's own "BrDir%d" key), else 1.
    virtual std::int32_t getStartupSelection(StringList& out);
    // Applies them, once per pane.
    virtual void restoreStartupSelection();
    // The directory column's chosen entry as the "BrDir%d" key keeps it: "All" when
    // there is none or it is shorter than two characters.
    void directoryChoice(SimpleString& out) const;
    // The directory column's entries after its second separator (the "Sharing" entry
    // and the user directories).
    std::int32_t directoryEntryCount() const { return directoryEntryCount_; }
    std::int32_t browserNumber() const { return browserNumber_; }
    void setSharingEnabled(bool on) { sharingEnabled_ = on ? 1 : 0; }

    // Runs, on the main thread, the view work that pool jobs of every browser left
    // (notices, the refill after an index rebuild); what belongs to a browser gone
    // meanwhile is dropped. Answers how many browsers had work.
    static int runQueuedViewWork();
    virtual void invalidateCatalog() { catalogFilled_.store(0); }
    bool isSharingEnabled() const { return sharingEnabled_ != 0; }

    // Rebuilds the index files of the libraries (or of the library chosen in the
    // directory column) on a pool thread (on the caller's thread when the pool refuses
    // the job).
    // inPlace: on the caller's thread at once (the repairs wait for it).
    void queueIndexRebuild(bool oneLibrary, bool inPlace = false);
    // The rebuild's work, under listMutex (taken by the job). It changes no view: the
    // notice and the refill go to the main thread.
    virtual void rebuildIndex(bool oneLibrary, bool relabel);

    // ---- read back by owners and tests
    ProgramNavigator* programNavigator() { return &navigator_; }
    BrowserOwner* owner() const { return owner_; }
    std::int32_t tagBase() const { return tagBase_; }
    void setTagBase(std::int32_t base) { tagBase_ = base; }
    std::int32_t* lockMask() const { return lockMask_; }
    void setLockMask(std::int32_t* mask) { lockMask_ = mask; }
    float searchLockValue() const { return searchLockValue_; }
    PopupMenu* lockMenu() const { return lockMenu_; }
    PopupMenu* autoPlayMenu() const { return autoPlayMenu_; }
    ToggleButton* autoPlayButton() const { return autoPlayButton_; }
    ToggleButton* searchLockToggle() const { return searchLockToggle_; }
    ToggleButton* lockToggle() const { return lockToggle_; }
    ToggleButton* listDisplayToggle(int i) const { return listDisplayToggles_[i]; }
    PopupMenu* sortMenu() const { return sortMenu_; }
    // The directory column: a menu (it shows only the directory chosen) above the levels.
    PopupMenu* directoryMenu() const { return levelMenus_[0]; }
    ContextMenu* learnMenu() const { return learnMenu_; }
    AttributeCatalog& catalog() { return catalog_; }
    bool catalogFilled() const { return catalogFilled_.load() != 0; }
    void setCatalogFilled(bool filled) { catalogFilled_.store(filled ? 1 : 0); }
    bool isShown() const { return shown_; }
    const SimpleString& libraryTitle() const { return libraryTitle_; }
    const SimpleString& kindText() const { return kindText_; }
    RhEngine* engine() const { return engine_; }
    std::int32_t indexGeneration() const { return indexGeneration_; }
    void setIndexGeneration(std::int32_t generation) { indexGeneration_ = generation; }
    // Writes the item's file with its tags; 1 when written. A browser of no item kind
    // writes nothing.
    virtual std::int32_t writeItemTags(LibraryItemRef* item, const char* path)
    {
        (void)item;
        (void)path;
        return 1;
    }
    bool compactMode() const { return compactMode_ != 0; }
    void setCompactMode(bool on) { compactMode_ = on ? 1 : 0; }
    // Whether the "Auto Play" entry is ticked.
    bool autoPlayTicked() const;
    // The browser's tag editor and the button that opens it.
    TagEditPane* tagEditor() const { return tagEditor_; }
    StyledTextLabel* editTagsButton() const { return editTagsButton_; }
    // Opens the tag editor over the browser with the selected row's item and its tags
    // from the index; without a selected row a notice says so.
    void editSelectedItemTags();
    InfoPane* infoPane() const { return infoPane_; }
    ToggleButton* infoButton() const { return infoButton_; }
    DescriptionPanel* descriptionPanel() const { return descriptionPanel_; }
    AutoPlayPanel* autoPlayPanel() const { return autoPlayPanel_; }
    PatchImageView* picture() const { return picture_; }
    TextLabel* titleLabel() const { return titleLabel_; }
    TextLabel* sizeLabel() const { return sizeLabel_; }
    // Whether the last lock menu entry ("Search Text") is ticked.
    bool searchTextLockTicked() const;

    // ---- ratings and saved tags (BrowserRatings.cpp)
    static constexpr const char* kRatingAttribute = "Rtng";
    // Rates the row's item; 0 removes the rating. A row outside the list does nothing.
    void rateRow(std::int32_t row, std::int32_t rating);
    // Saves what the tag editor changed: 1 when nothing needed saving or it was saved,
    // 0 when it failed (the index entry is then as it was).
    std::int32_t saveTags();

    // ---- MIDI learns of the items (BrowserLearns.cpp)
    static constexpr std::int32_t kLearnedMarkBitmap = 6386;
    static constexpr std::int32_t kMaxLearnCapturePoints = 99;
    // The learn menu's entry that starts a capture learn, offered in sound-designer
    // mode only.
    static constexpr std::int32_t kCaptureLearnEntry = 4;
    static constexpr const char* kCaptureLearnTitle = "MIDI CC Capture-Learn";
    // The status byte each learn menu entry sends (0 unlearns).
    static std::int32_t learnStatusOfEntry(std::int32_t entry);
    // Whether this browser shows a learn of that target, at its part and slot.
    static bool showsLearnTarget(std::int32_t target, std::int32_t part, std::int32_t slot);
    // The source slot a kind text names: the last letter of "Soundsource..." ("A" is
    // 0), else -1.
    static std::int32_t slotOfKindText(const char* kindText);
    void getKindAndSlot(std::int32_t* kind, std::int32_t* slot) const;
    // The learn menu opens over the row at the window position.
    void buildLearnMenu(const kit::Point& where);
    // A learn entry chosen for the row at the window position.
    void contextMenuChosen(std::int32_t entry, const kit::Point& where);
    void controlContextMenu(kit::DrawContext* context, kit::View* target, std::int32_t itemIndex,
                            const kit::Point& clickPosition) override;
    void markLearnedRows();
    // Told by the owner when learns changed; a target below the browser targets
    // changes nothing here. Null: any learn.
    void learnsChanged(const std::int32_t* target);

    // ---- the featured order (BrowserFeatured.cpp) and bulk tag edits (BrowserBulkTags.cpp)
    static constexpr const char* kFeaturedAttribute = "Featured Order";
    static constexpr const char* kOscTypeAttribute = "Osc Type";
    static constexpr std::int32_t kFeaturedByCategorySortMode = 8;
    static constexpr std::int32_t kMarkedSortMode = 9;
    // The listed row's item with its attributes from the index; false when the row is
    // outside the list or the index cannot resolve it.
    bool resolveRow(std::int32_t row, LibraryItemRef& item);
    std::int32_t listedRowCount();
    // A bar click in the sound designer's featured sort: flags or unflags the row.
    void flagFeaturedRow(std::int32_t row);
    // After the item list moved a row from `from` to `to`.
    void moveFeaturedItem(std::int32_t from, std::int32_t to);
    void interleaveFeaturedOrder();
    std::int32_t featuredClickCount() const { return featuredClickCount_; }
    // The bulk operations answer how many items they changed.
    virtual std::int32_t renameAssignment(const char* type, const char* oldValue, const char* newValue);
    // Mode 0 renumbers the featured order, mode 1 recomputes the oscillator type.
    virtual std::int32_t repairListed(std::int32_t mode);
    virtual std::int32_t renameType(const char* oldName, const char* newName);
    // Scope 0 every listed row, 1 the selected row, 2 the marked rows. With `update`
    // the item files are written, else only the memory index changes.
    virtual std::int32_t addOrRemoveTag(const char* name, const char* value, bool add, std::int32_t scope,
                                        bool update);
    virtual std::int32_t deleteType(const char* name);
    // The "Marked" sort: the marked items first, through a tag held only during the sort.
    void sortMarkedToTop();
    // The attribute tools pane whose menus and fields the tools read (null: none).
    void setAttributeToolsPane(RenameAttributePane* pane);
    RenameAttributePane* attributeToolsPane() const { return attributeToolsPane_; }
    // Opens the attribute tools pane over the browser (made on first use), or closes it.
    void toggleAttributeTools();
    StyledTextLabel* interleaveLabel() const { return interleaveLabel_; }
    StyledTextLabel* attributeToolsButton() const { return attributeToolsButton_; }
    // The designer's tools shown while the sound designer's switch is on: made the
    // first time it is, hidden (their pane closed) while it is off.
    void soundDesignerModeChanged(bool on) override;
    // Tools 1 to 13 of the attribute tools pane's buttons.
    virtual void runAttributeTool(std::int32_t tool);
    // The end of a bulk edit's walk: the index files written once when the walk
    // stored items.
    void finishBulkEdit(std::int32_t changed, bool indexFilesChanged);
    // A changed item of a walk: its file, and its index entry in memory.
    void storeListedItem(LibraryItemRef& item);
    // A renumbered item of the featured tools: its file, then its index entry in
    // memory only when the file was written (true then).
    bool storeItemIfWritten(LibraryItemRef& item);
    // Repair mode 1 on one item: true when its "Osc Type" changed and was stored.
    bool repairOscType(LibraryItemRef& item);
    // Every resolved listed row's item the edit changed (it answers true) is stored
    // and counted.
    std::int32_t editListedItems(const std::function<bool(LibraryItemRef&)>& edit);
    bool askAttributeTool(const SimpleString& question);
    void noticeChangedItems(const char* format, std::int32_t count);
    // The tag report, or the sound-source use report, written into a new file of the
    // temporary folder and opened with the system.
    void writeAttributeReport(bool soundSources);

    // ---- projects (BrowserProjects.cpp, BrowserSharing.cpp)
    static constexpr const char* kProjectAttribute = "Project";
    static constexpr const char* kNewProjectText = "<project name>";
    static constexpr std::int32_t kFactoryListedLimit = 100;
    // The project menu's fixed entries before the project names.
    static constexpr std::int32_t kProjectMenuFixedEntries = 9;
    enum ProjectMenuEntry : std::int32_t {
        kCreateProjectEntry = 0,
        kShowProjectsEntry = 1,
        kRenameProjectEntry = 2,
        kDeleteAllProjectsEntry = 3,
        kDeleteProjectEntry = 4,
        kAddMarkedEntry = 5,
        kAddListedEntry = 6,
        kShareProjectEntry = 7
    };
    void loadProjectNames();
    void fillProjectMenu();
    void checkProjectMenu();
    // The project menu's mouse down: phase 0 before it opens, 1 after it closed.
    void projectMenuClicked(std::int32_t phase);
    // A project menu or submenu choice; false for any other control.
    bool projectControlChanged(kit::Control* control);
    // The name field's text, confirmed.
    void projectNameEntered();
    void addItemsToProject(const char* project, bool fromMarked, bool storeToDisk);
    // Renames (with a new name) or removes the attribute's values in every item of
    // every library index.
    void applyProjectAction(const char* attribute, const StringList& names, const char* newName, bool notifyOwner,
                            bool notice, bool refresh);
    virtual void applyProjectActionFromOwner(const StringList& names, const char* newName);
    void renameProject(const char* oldName, const char* newName);
    void deleteProject(const char* name);
    void deleteAllProjects();
    // Toggles the selected item's membership of the project.
    void toggleProjectOfSelectedItem(const char* project);
    void startAttributeEdit(const char* attribute, const StringList& values, const char* newValue);
    virtual void editIndexEntry(const XmlElement& entry);
    void shareProject(const char* project, const char* fileName);
    void shareMarkedItems();
    // A standalone host's request: the current multi, packed with its user sound
    // sources as a quick-share package at the path + ".brastel".
    void importFromStandaloneHost(const char* path, std::int32_t flag) { quickShareCurrentMulti(path, flag); }
    // The current multi saved under the target's last component and shared under a
    // temporary project, silently; quickShare adds the package's quick-share marker.
    // The saved multi, its index entry and the temporary project go again afterwards.
    void quickShareCurrentMulti(const char* target, std::int32_t quickShare);
    // The current multi saved as `name` in the user multi library's folder of standalone
    // host multis and entered in the index: `saved` names it (library "User"), `file`
    // is its file. The multi browser does it; a browser without a multi answers false.
    virtual bool saveCurrentMultiForQuickShare(const char* name, LibraryItemRef& saved, SimpleString& file)
    {
        (void)name;
        (void)saved;
        (void)file;
        return false;
    }
    static constexpr const char* kQuickShareMultiFolder = "TempMultisFromStandaloneHost";
    // Rewrites of the first library index's ATTR lines and item stores of the last
    // project action (read by the benchmark).
    std::int32_t lastProjectStores() const { return lastProjectStores_; }
    PopupMenu* projectMenu() const { return projectMenu_; }
    PopupMenu* projectSubmenu(int i) const { return projectSubmenus_[i]; }
    TextEditField* projectNameField() const { return projectNameField_; }
    PushButton* shareButton() const { return shareButton_; }
    const SimpleString& shareArchivePath() const { return shareArchivePath_; }

protected:
    class Navigator : public ProgramNavigator {
    public:
        explicit Navigator(BrowserPane* pane) : pane_(pane) {}
        void stepProgram(int direction) override { pane_->stepSelection(direction != 0); }
        void selectProgram(int index) override { pane_->selectRow(index); }
        // The engine may ask before the browser was ever shown: the start-up selection
        // first, so that the name is the one the musician will see.
        void programName(int index, SimpleString& out) override { pane_->navigatorRowName(index, out); }
        void stepLevelColumn(bool up, std::int32_t column, float value) { pane_->stepLevelColumn(up, column, value); }

    private:
        BrowserPane* pane_;
    };

    class CatalogInvalidator : public IndexListener {
    public:
        explicit CatalogInvalidator(BrowserPane* pane) : pane_(pane) {}
        void indexChanged(Index*) override { pane_->catalogFilled_.store(0); }

    private:
        BrowserPane* pane_;
    };

    // What the rebuild job and the destructor share: the job may still be queued when
    // the pane is gone, and then finds no pane.
    struct ListGuard {
        std::mutex listMutex;
        BrowserPane* pane = nullptr;
        // Set at construction; outlives the pane's jobs.
        BrowserOwner* owner = nullptr;
        // The view work left for the main thread, under workMutex.
        std::mutex workMutex;
        std::vector<std::string> notices;
        bool refreshPending = false;
        // A rebuild job ended: its switch and busy signal go back on the main thread.
        bool rebuildEnded = false;
        // The directory column's text when the last rebuild was asked for.
        std::string rebuildDirectory;
    };
    static void rebuildJob(void* argument);
    // Leaves a notice, or the refill of every level, for runQueuedViewWork; any thread.
    void postNotice(const char* message);
    void postRefresh();
    static void postViewWork(const std::shared_ptr<ListGuard>& guard);
    // The main-thread side: what the guard holds, shown.
    void runViewWork(std::vector<std::string>& notices, bool refresh, bool rebuildEnded = false);
    // Level 0 as the directory column (Library level): its entries from the catalog.
    void fillDirectoryColumn(const StringList& selected);
    void fillDirectoryMenu(PopupMenu* menu, const StringList& factory, const StringList& user);
    // Selects the column's lines of the selected values ("All" when none is there).
    static void selectColumnLines(TextList* lines, const StringList& selected);
    bool isDirectoryColumn() const;
    // Where a directory menu (level 0 as a menu) lies below the pane's top.
    static constexpr double kDirectoryMenuTop = 76;
    // The directory menu's name, where it goes before the menu, ends this far from it.
    static constexpr double kDirectoryCaptionGap = 4, kDirectoryCaptionDrop = 2;
    void placeDirectoryMenu();

    void buildControls();
    void buildEventControls();
    void buildThinningControls();
    // The thinning switch, the panel's editor and the panel button; false for others.
    bool thinningControlChanged(kit::Control* control);
    void deactivateThinning();
    void tellOwnerThinning();
    void requestRow(std::int32_t kind, std::int32_t row, std::int32_t value);
    // Where a click reaches the ratings, the featured order and the tag saving.
    void rateClickedRow(std::int32_t row, std::int32_t rating);
    void toggleFeaturedRow(std::int32_t row);
    void moveFeaturedRow(std::int32_t from, std::int32_t to);
    // The tag editor's tags stored; false while nothing was stored.
    bool saveEditedTags();
    void sendToParent(std::int32_t tag, float value);
    void colourLevelHeaders(std::int32_t chosen);
    void rebuildEnded();
    void applyListDisplayMode(float value);
    void readSortKeys(std::vector<SortKey>& keys);
    bool longSortMenu() const { return settings_.marks; }
    bool lockMaskDiffers() const;

    Navigator navigator_{this};
    CatalogInvalidator indexListener_{this};
    BrowserOwner* owner_;
    GOControlListener* listener_;
    Index* browserIndex_;
    RhEngine* engine_;
    BrowserSettings settings_;
    SimpleString kindText_;
    SimpleString libraryTitle_;
    std::int32_t tagBase_;
    std::int32_t sharingEnabled_ = 1;
    std::int32_t compactMode_ = 0;
    AttributeCatalog catalog_;
    std::atomic<std::int32_t> catalogFilled_{0};
    std::int32_t sortMode_ = 1;
    std::int32_t refreshOnShow_;
    // The library's line (the first when none is named) in the first column, the
    // first entries in the others; nothing refiltered yet.
    void selectFirstColumnsOf(const char* libraryName);
    // The item-name prefix a hardware profile set; empty lists every name.
    std::string namePrefix_;
    std::int32_t indexGeneration_ = 0;
    std::int32_t savedLevel0Selection_ = -1;
    SimpleString savedLevel0Text_;
    std::int32_t previousViewMode_ = 0;
    std::int32_t directoryEntryCount_ = 0;
    bool startupRestored_ = false;
    std::int32_t browserNumber_ = -1;
    std::int32_t* lockMask_;
    RenameAttributePane* attributeToolsPane_ = nullptr;
    StyledTextLabel* interleaveLabel_ = nullptr;
    StyledTextLabel* attributeToolsButton_ = nullptr;
    std::int32_t featuredClickCount_ = 0;
    bool shown_ = false;
    float searchLockValue_ = 0;
    std::shared_ptr<ListGuard> guard_;

    std::unique_ptr<ThinRule> thinningRule_;
    CycleSwitch* thinningSwitch_ = nullptr;
    ImageControl* thinningButton_ = nullptr;
    BrowserThinningPanel* thinningPanel_ = nullptr;
    ToggleButton* lockToggle_ = nullptr;
    PopupMenu* lockMenu_ = nullptr;
    ToggleButton* searchLockToggle_ = nullptr;
    PopupMenu* sortMenu_ = nullptr;
    PopupMenu* autoPlayMenu_ = nullptr;
    ToggleButton* autoPlayButton_ = nullptr;
    ToggleButton* listDisplayToggles_[2] = {};
    ContextMenu* learnMenu_ = nullptr;
    // The learn menu's and the project menu's mouse downs come here.
    std::unique_ptr<BrowserMenuHooks> menuHooks_;
    // The project menu, its five submenus (delete, rename, share, add marked, add
    // listed), the name field and the share button.
    enum ProjectSubmenu : int { kDeleteSubmenu = 0, kRenameSubmenu, kShareSubmenu, kAddMarkedSubmenu, kAddListedSubmenu };
    void buildProjectControls();
    PopupMenu* projectMenu_ = nullptr;
    PopupMenu* projectSubmenus_[5] = {};
    // Set by the choices while the menu is open: one per submenu (the delete submenu
    // acts at once, so its flag stands for the main entries).
    std::int32_t projectChoices_[5] = {};
    TextEditField* projectNameField_ = nullptr;
    std::int32_t projectNameMode_ = 0;
    PushButton* shareButton_ = nullptr;
    SimpleString oldProjectName_;
    SimpleString shareArchivePath_;
    SimpleString pendingAttributeName_;
    StringList pendingValues_;
    SimpleString pendingNewValue_;
    // The items of the walked entries that hold a pending value, with their tags.
    std::vector<std::unique_ptr<LibraryItemRef>> pendingItems_;
    // Moves the owner's archive out of its staging folder to the chosen place.
    // quiet: no question or final notice of the owner's; quickShare: the package's marker.
    bool buildStagedArchive(const char* project, const char* folder, const char* name, std::int32_t quiet = 0,
                            std::int32_t quickShare = 0);
    std::int32_t lastProjectStores_ = 0;
    // The level-0 entries up to the separator after the factory group.
    std::int32_t firstUserLevel0Entry_ = 0;
    // The rows of the names (all rows without names).
    void collectRowItems(const StringList* names, std::vector<std::int32_t>& rows);
    // The notice that nothing is marked; the purpose ends its sentence (null: the projects').
    void showNoMarkedItemsNotice(const char* purpose = nullptr);
    // The product's name ("Brastel"), from the engine when there is one.
    void productNameText(SimpleString& out) const;
    // Whether adding that many listed items goes beyond the factory limit.
    bool listedItemsExceedFactoryLimit(std::int32_t count);
    TagEditPane* tagEditor_ = nullptr;
    // Covers the window under a panel while the panel is open and the browser shows.
    class PanelCover : public PaneCover {
    public:
        explicit PanelCover(BrowserPane* browser) : browser_(browser) {}
        TwoPageImagePane* panel = nullptr;

    protected:
        kit::View* shownIn() override;
        const kit::View* pane() const override;
        void liveRoots(std::vector<const kit::View*>& out) override;

    private:
        BrowserPane* browser_;
    };
    // The tag editor's and the item information's (both may be open at once).
    PanelCover panelCovers_[2] = {PanelCover(this), PanelCover(this)};
    StyledTextLabel* editTagsButton_ = nullptr;
    ColumnBrowserPane* buildSource_ = nullptr;
    void buildPanels();
    InfoPane* infoPane_ = nullptr;
    ToggleButton* infoButton_ = nullptr;
    DescriptionPanel* descriptionPanel_ = nullptr;
    AutoPlayPanel* autoPlayPanel_ = nullptr;
    PatchImageView* picture_ = nullptr;
    std::unique_ptr<PartPictureSource> pictureSource_;
    ToggleButton* rebuildSwitch_ = nullptr;
    ToggleButton* shuffleToggle_ = nullptr;
    ImageControl* sortImage_ = nullptr;
    ToggleButton* previewButton_ = nullptr;
    StyledTextLabel* stepButtons_[2] = {};
    StyledTextLabel* autoPlayPanelButton_ = nullptr;
    ToggleButton* viewSwitch_ = nullptr;
    StripSwitch* levelSwitch_ = nullptr;
    ToggleButton* sorvelleToggle_ = nullptr;
    TextLabel* sorvelleLabel_ = nullptr;
    RowRequest lastRowRequest_;
    // The compact layout: the full rectangles (left -777: nothing kept), the views'
    // visibility, the view mode and background before entering.
    double savedRects_[kCompactKinds][4];
    std::vector<std::pair<kit::View*, bool>> savedVisibility_;
    struct SavedPlace {
        kit::View* view;
        kit::Rect size;
        kit::Rect mouse;
    };
    std::vector<SavedPlace> savedPlaces_;
    std::int32_t savedBackgroundX_ = 0;
    std::int32_t savedBackgroundY_ = 0;
    void placeCompactElement(int kind);
    // The progress display's labels (it is no view itself).
    std::vector<kit::View*> progressViews() const;
    // The item's picture box on the information pages: its two pictures and the name,
    // title and size on them.
    std::vector<kit::View*> pictureBoxViews() const;
    static bool shownFlag(kit::View* view);
    std::int32_t savedListMode_ = 1;
    kit::Color savedHeaderColours_[kLevels];
    void rememberPlace(kit::View* view);
    // The designer's tools where the layout has room for them: above the item list on
    // the full page, in the compact column's row below its search field.
    void placeDesignerTools();
    // The captions of the list's buttons that show only a picture, each above its
    // button and shown with it (made at the first call).
    void placeButtonCaptions();
    // Hides those captions (a column that names the buttons in its own way).
    void hideButtonCaptions();
    std::vector<std::pair<kit::View*, TextLabel*>> buttonCaptions_;
    // The captions hidden with the controls a panel covers, shown again when it closes.
    std::vector<TextLabel*> captionsUnderPanels_;
    std::int32_t savedViewMode_ = 0;
    kit::Bitmap* savedBackground_ = nullptr;
    // Where the information pane stands, from the pane's origin.
    double infoPaneX_ = 0;
    double infoPaneY_ = 0;

    CatalogFilter filter_;
    std::int32_t viewMode_ = 0;
    LibraryItemRef selectedItem_;
    bool hasSelectedItem_ = false;
    SorvelleWeights* sorvelleWeights_ = nullptr;
    bool fixedLevels_ = false;
    bool filtersRan_ = false;
    // Modification times of the collected items' files, read once per collection
    // (-1: not read yet), by entry position.
    std::vector<std::int64_t> modifiedTimes_;
    std::vector<SortKey> sortKeys_;
    std::vector<std::uint32_t> sortOrder_;
};
