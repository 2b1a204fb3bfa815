#pragma once
// Two child panels of a browser. The description panel shows the selected item's
// description on one page and its author text (the browser's) on the other, chosen
// by its own two-state switch. The auto-play panel holds the browser's auto-play
// settings: the toggle, the audition note and length, and three display switches.
// Both report every control event to their owner after their own handling.
#include "PagePanes.h"

#include <cstdint>

class BrowserPane;
class LibraryItemRef;
class ListPane;
class PopupMenu;
class ToggleButton;
class WhiteTextLabel;

class DescriptionPanel : public SwitchedPagePane {
public:
    static constexpr std::int32_t kSwitchBitmap = 6435;
    static constexpr std::int32_t kPageGroupTag = 2997;
    static constexpr double kWidth = 140;
    static constexpr double kHeight = 96;

    // At x, y, registered in the page group when one is given; the owner's author text
    // fills page 1.
    DescriptionPanel(double x, double y, BrowserPane* owner, PageGroup* group);
    ~DescriptionPanel() override;

    // The item's last "Description" on page 0; then the owner's author text on page 1.
    void showItem(LibraryItemRef* item);
    ListPane* descriptionList() const { return lists_[0]; }
    ListPane* authorList() const { return lists_[1]; }
    const char* getTypeName() const override { return "DescriptionPanel"; }

private:
    BrowserPane* owner_;
    PageGroup* group_;
    ListPane* lists_[2] = {};
};

class AutoPlayPanel : public TwoPageImagePane {
public:
    static constexpr std::int32_t kBackgroundBitmap = 6436;
    static constexpr std::int32_t kToggleBitmap = 6307;
    static constexpr std::int32_t kNoteCount = 120;
    static constexpr std::int32_t kLengthCount = 9;

    // With the browser's tag base: the auto-play toggle carries the base itself, the
    // toggles base + 1, + 2, + 4 and + 5 (the level switch), the menus base + 8 and
    // + 9. A negative base gives every control -1.
    AutoPlayPanel(double x, double y, GOControlListener* owner, std::int32_t tagBase);
    ~AutoPlayPanel() override;

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;

    WhiteTextLabel* closeLabel() const { return close_; }
    ToggleButton* autoPlayToggle() const { return autoPlay_; }
    PopupMenu* noteMenu() const { return noteMenu_; }
    PopupMenu* lengthMenu() const { return lengthMenu_; }
    // 0 .. 3: the toggles of base + 1, + 2, + 4 and + 5.
    ToggleButton* toggle(int i) const { return (i >= 0 && i < 4) ? toggles_[i] : nullptr; }
    ToggleButton* levelSwitch() const { return toggles_[3]; }
    const char* getTypeName() const override { return "AutoPlayPanel"; }

private:
    WhiteTextLabel* close_ = nullptr;
    ToggleButton* autoPlay_ = nullptr;
    PopupMenu* noteMenu_ = nullptr;
    PopupMenu* lengthMenu_ = nullptr;
    ToggleButton* toggles_[4] = {};
};
