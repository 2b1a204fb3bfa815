#pragma once
// The main window's multi browser: it lists the multis of "Settings Library/Multis",
// asks once per activation before a multi overwrites the eight parts, and opens the
// chosen multi on a pool job so that the window stays live while the parts load.
//
// Choices coalesce: while a load is queued or running, further choices only mark a
// reload, and when the running load ends exactly one more load runs, for the item
// chosen last. The choice is taken on the main thread; the job reads no view. What
// the job changes on the window (batch-update flag, cursor) goes to the main thread
// through the editor's update queue. The job never takes a lock the audio thread
// takes: it shares only its own load state with the pane.
#include "ItemBrowserPane.h"
#include "ThinRule.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class DadudOzuduv;
class ListPane;
class MasterPane;
class PopupMenu;
class PushButton;
class TextLabel;
class ImageControl;
class SaveItemPane;

class MultiBrowserPane : public ItemBrowserPane {
public:
    // The thinning switch's strip (from the cache, without the bundle search) and the
    // thinning panel's button.
    static constexpr std::int32_t kThinningSwitchBitmap = 6416;
    static constexpr std::int32_t kThinningButtonBitmap = 6091;
    // The master parameter "BrowserThinSticky_v12" the panel's sticky switch carries.
    static constexpr std::int32_t kThinningStickyTag = 387;
    // Part i's thinning switch: the part's fourth parameter.
    static constexpr std::int32_t kFirstThinningSwitch = 759;
    static constexpr std::int32_t kPartParameterStride = 2974;
    // The master's load kind of a multi chosen in the browser.
    static constexpr int kBrowserLoadKind = 5;

    MultiBrowserPane(MasterPane* mainWindow, DadudOzuduv* master, const BrowserSettings& settings);
    ~MultiBrowserPane() override;
    const char* getTypeName() const override { return "MultiBrowserPane"; }
    bool isMultiBrowser() const override { return true; }

    // Without thinningOnly: the confirmation, the parts' jobs stopped, then the load
    // job queued (or a reload marked while one is queued or running). With it: the
    // browser's thinning rule (the all-off rule while its switch is off) copied into
    // every part, and the switch's value sent as each part's thinning switch.
    void loadItem(std::int32_t row, bool thinningOnly) override;
    // The load job's body, with its repeats; runs on a pool thread.
    void openSelectedMulti();
    // Saves the current multi with the record's attributes: under a name holding
    // "default." into the data folder's "Defaults" after asking, under newPath, or
    // (no path) over the current multi file unless that lies in a packed archive.
    bool saveItem(LibraryItemRef* itemRecord, const char* newPath);
    std::int32_t writeItemTags(LibraryItemRef* item, const char* path) override
    {
        return saveItem(item, path) ? 1 : 0;
    }
    // The current multi saved into "User/TempMultisFromStandaloneHost" of the
    // product's multi folder for a quick share. The master keeps its own reference to
    // the musician's multi (file, library, tags) and its modified state.
    bool saveCurrentMultiForQuickShare(const char* name, LibraryItemRef& saved, SimpleString& file) override;
    // "AUTHOR: ..." and the item's tag line.
    void authorText(LibraryItemRef* item, ListPane* label) override;
    // The audition note on every part: 0 on then off, 1 on only, 2 off.
    void audition(std::int32_t type);
    // The page switcher's activation and deactivation: the confirmation is asked
    // again after either. The base's activation work does not run here.
    void setSubPanesActive(bool on) override;
    // The browser's open state (the window sets it once, as it builds the page).
    void setOpenState(bool open);
    // The product's "Settings Library/Multis": the library root of the browser's
    // picture and of its information pane's, so that a user multi without a picture
    // shows the factory's picture of its category.
    void usePictureFolder();

    // The browser stands in the window's multi-level holder: a compact column beside
    // the multi and settings pages (and over a part's own browser when the musician
    // switches there), the full browser on the multi browser page. The column's
    // open button asks the window for the full browser; its one-entry menu
    // ("Switch To Part") gives the column back to the part's own browser. Both
    // report to the window; the menu is hidden where no part page lies below.
    static constexpr std::int32_t kOpenButtonId = 49930;
    void setLayout(std::int32_t mode) override;
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    // The sound designer's tools take a row of the column of their own (see
    // placeColumnDesignerTools).
    void soundDesignerModeChanged(bool on) override;
    kit::Control* openControl() const;
    PopupMenu* partSwitch() const { return partSwitch_; }
    void showPartSwitch(bool shown);
    // Builds the open button and the part switch (once).
    void buildColumnControls();

    bool loadQueued() const;
    bool reloadRequested() const;
    bool confirmed() const { return confirmed_ != 0; }
    // Loads run so far (tests).
    int loadsRun() const;

private:
    struct LoadState;
    static void loadJob(void* argument);
    static void runLoads(LoadState& state);
    void confirmAndStopParts(bool& proceed);
    void applyThinning();
    void sendValue(std::int32_t tag, float value);

    MasterPane* mainWindow_;
    DadudOzuduv* master_;
    // The compact column's own fit: views the column hides (with what they showed)
    // and its bottom row raised into the window; undone by the full layout.
    void fitColumn();
    void unfitColumn();
    // The column's level lists, a row shorter while the sound designer's tools show,
    // which take that row under them: in the column's top row they would lie on the
    // open button and the part switch below it.
    void placeColumnDesignerTools();
    // The directory menu's name before it, on the column's directory row.
    void placeDirectoryCaption();
    // The full page's own fit: texts that only show taken out of the mouse's way, the
    // search and the switches where they and their names have room, lists inside
    // their panes; names of the page's switches and lists, shown with the page only.
    void fitFullPage();
    // A name of the column's (a switch's, a list's), shown with the column only.
    TextLabel* columnCaption(const char* text, double left, double top, double width, int align,
                             kit::View* beside = nullptr);

    PushButton* open_ = nullptr;
    std::vector<std::pair<kit::View*, bool>> columnHidden_;
    std::vector<TextLabel*> columnCaptions_;
    // The directory menu's name before it in the column.
    TextLabel* directoryCaption_ = nullptr;
    PopupMenu* partSwitch_ = nullptr;
    bool partSwitchWanted_ = false;
    std::int32_t confirmed_ = 0;
    std::shared_ptr<LoadState> load_;
};

// The multi browser the window puts in its multi-level holder (x, y its origin);
// built and shown in its open state.
MultiBrowserPane* makeMultiBrowser(MasterPane* window, DadudOzuduv* master, double x, double y);

// The window's save pane of kind "Multi" ("mlt_" and the product's short form) over
// the whole window, saving through the browser; hidden until opened.
SaveItemPane* makeMultiSavePane(MultiBrowserPane* browser, GOControlListener* host);
// Asks where to save the multi, from the folder on, and opens the pane with the
// library and category tags of the place chosen.
void openMultiSavePane(SaveItemPane* pane, const char* folder, const char* name, GOControlListener* container);
