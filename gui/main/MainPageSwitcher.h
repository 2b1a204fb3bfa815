#pragma once
// The main window's pages: one page per part, the multi page, the settings page and
// the three pages reached by buttons only, picked by the page strip of the top strip.
// The strip has ten states (eight parts of 33 pixels, the multi and settings pages of
// 67); state k shows page k. The switcher keeps each page's title; it does not own
// its pages, whose builder deletes them.
#include "PagePanes.h"
#include "StripSwitches.h"

#include <string>
#include <vector>

class DadudOzuduv;

class MainPageSwitcher : public SwitchedPagePane, public StripSwitchObserver {
public:
    static constexpr int kStripStates = 10;
    static constexpr int kPartStateWidth = 33;
    static constexpr int kOtherStateWidth = 67;

    // The strip at x, y from the strip bitmap; the owner hears what the pages pass up.
    MainPageSwitcher(kit::Bitmap* stripBitmap, double x, double y, GOControlListener* owner);
    ~MainPageSwitcher() override;

    void addPage(GOPane* page, const char* title) override;
    // Replaces a page (keeping its title) and shows the new one when the old one was
    // shown; answers the old page, not deleted.
    GOPane* setPage(std::int32_t index, GOPane* page) override;
    const std::string& pageTitle(int index) const;
    // Takes page `index` out of the switcher for its builder to delete; the place stays
    // empty. Answers the page.
    GOPane* releasePage(std::int32_t index);

    // The page list with titles, one line per page: "<index> <title or -> <pane type>".
    std::string describePages() const;

    const char* getTypeName() const override { return "MainPageSwitcher"; }

    // Part-tab audition: a Shift press on a part's tab starts that part's audition
    // note (velocity 100); the next release that reaches the strip sends every part
    // the note-off. Kinds: 0 press, 2 release; others do nothing.
    void onTabMouse(std::int32_t tab, std::int32_t buttons, std::int32_t kind);
    void onStripSwitch(std::int32_t index, const kit::Point& where, std::int32_t buttons,
                       std::int32_t phase) override;
    // The master whose parts sound the audition note (not owned; null: none).
    void setAuditionEngine(DadudOzuduv* engine) { auditionEngine_ = engine; }
    bool auditionRunning() const { return auditionRunning_; }

private:
    std::vector<std::string> titles_;
    DadudOzuduv* auditionEngine_ = nullptr;
    bool auditionRunning_ = false;
};
