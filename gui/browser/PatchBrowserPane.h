#pragma once
// The patch browser of a part: it lists the patches of "Settings Library/Patches" and
// loads the chosen one into the part engine on a pool job, so the musician keeps
// browsing while the patch loads.
//
// Clicks coalesce: while a load is queued or running, further choices only mark a
// reload, and when the running load ends exactly one more load runs, for the item
// chosen last. The job never reads a view: the choice (item, file extension,
// directory column text, auto play) is taken on the main thread when the row is
// chosen, and what the job shows goes to the main thread through the browsers' view
// work. The job holds the load state it shares with the pane; the destructor marks it
// destroyed under loadMutex, so a running load ends first and a later one does nothing.
#include "ItemBrowserPane.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class BrowserPartHost;
class PopupMenu;
class PushButton;
class MasterPart;
class VexoEngine;

class PatchBrowserPane : public ItemBrowserPane {
public:
    // The load-flag bit a browser load never takes (the part keeps its MIDI learns).
    static constexpr std::uint32_t kKeptLoadBit = 0x20000000u;
    static constexpr int kUndoKind = -62;

    // settings.engine is the part engine; its part number is the browser number.
    PatchBrowserPane(GOControlListener* parent, const BrowserSettings& settings, BrowserPartHost* host);
    ~PatchBrowserPane() override;

    // The thinning-only path copies the thinning rule into the part; otherwise the
    // chosen row's patch is loaded on a pool job.
    void loadItem(std::int32_t row, bool thinningOnly) override;
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    // After the part's patch changed (code 5) the row of the part's patch is selected.
    void notifySubPanes(std::int32_t code) override;
    // The audition note of the part (start or stop).
    void playPreview(std::int32_t mode) override;
    // Writes edited tags back: into the part's patch file when the item is the loaded
    // patch, else only the item's attribute block. 1 when written.
    std::int32_t writeItemTags(LibraryItemRef* item, const char* path) override;

    // The load flags the engine gets: the lock mask (every bit without one) without
    // the kept bit.
    std::uint32_t loadFlags() const;
    bool loadBusy() const;
    bool reloadPending() const;
    // Loads run so far (tests and benchmarks).
    int loadsRun() const;

    // The credits of the patch: its author, the authors of the sounds its two layers
    // play (a synth layer credits kSynthAuthor), its tags.
    static constexpr const char* kSynthAuthor = "Brastel Sound Design";
    // The base's information, then the patch's description on the part's Main page.
    void showItemInfo(LibraryItemRef* item) override;
    // The index the layers' sound sources are looked up in (none: sample layers credit
    // nobody).
    void setSourceIndex(Index* index) { sourceIndex_ = index; }
    // Where the shown patch's description goes (the part's Main page); none: nowhere.
    void setDescriptionTarget(std::function<void(LibraryItemRef*)> target) { describe_ = std::move(target); }
    void writeCredits(LibraryItemRef* item, SimpleString& out) override;

    // The main window's view that shows with the full-size browser only (the window's
    // part menu): the browser takes it from whichever pane holds it, a sibling browser
    // included, and hands it back unowned (the window deletes it). Null: gives it up.
    void setExtraView(kit::View* view);
    kit::View* extraView() const;
    // The base's layout, then the extra view shown for the full layout (0) only, and
    // the layout's own button: expand in the compact layout, back in the full one.
    void setLayout(std::int32_t mode) override;
    // The compact column's button that asks for the full browser (the part editor
    // takes it as the browser's layout control), and the full browser's button that
    // asks for the page shown before. Each reports its press to the owner; null until
    // the browser first takes a layout.
    static constexpr std::int32_t kExpandButtonId = 49930;
    static constexpr std::int32_t kBackButtonId = 49931;
    // Where the way back lies from the page's corner (the sound-source browser's too).
    static constexpr double kBackLeft = 4, kBackTop = 4;
    kit::Control* layoutControl() const;
    kit::Control* backControl() const;
    // The compact column's one-entry menu ("Switch To Multi") that asks the window to
    // show its multi browser's column in this one's place; reports to the owner.
    PopupMenu* multiSwitch() const { return multiSwitch_; }
    // Whether the window's multi browser column stands over this column: its own
    // "Switch To Multi" is hidden then (the column over it offers the way back).
    void setMultiColumnOver(bool over);

private:
    static bool savePatchThroughTemporary(VexoEngine& engine, const char* target);
    struct LoadState;
    static void loadJob(void* argument);
    static void runLoads(LoadState& state);

    BrowserPartHost* host_;
    std::shared_ptr<LoadState> load_;
    Index* sourceIndex_ = nullptr;
    std::function<void(LibraryItemRef*)> describe_;
    kit::View* extraView_ = nullptr;
    PushButton* expand_ = nullptr;
    PushButton* back_ = nullptr;
    PopupMenu* multiSwitch_ = nullptr;
    bool multiColumnOver_ = false;
};
