#pragma once
// The information page: the installed libraries with their versions and the update
// notice on page 0, a page 1 with one button, and the factory inventory on page 2,
// which the inventory toggle shows and hides. The window fills the lists and the
// update controls; the pane only switches its pages.
//
// Positions are relative to the pane's origin; the inventory list moves down by the
// offset the pane is built with.
#include "PagePanes.h"

#include <cstdint>
#include <functional>

class DadudOzuduv;
class FittedTextLabel;
class ImageControl;
class PushButton;
class StripSwitch;
class TextTablePane;
class ToggleButton;

namespace kit {
class Bitmap;
}

class InformationPane;
// What fills the inventory list when the toggle shows it (the window's service,
// which fills it once).
using InventoryFiller = std::function<void(InformationPane*)>;

class InformationPane : public PageSwitchPane {
public:
    static constexpr std::int32_t kToggleBitmapId = 6376;
    static constexpr int kPageCount = 3;
    static constexpr int kInventoryPage = 2;
    static constexpr int kLibraryListWidth = 892;
    // The update label's rows on the page: the up-to-date and offline rows, and the
    // row of the updates notice.
    static constexpr int kUpdateLabelRow = 397;
    static constexpr int kUpdateNoticeRow = 435;

    // The pane covers width x height at x, y; the background lies at backgroundX,
    // backgroundY within it. indicator is the update indicator's two-state strip,
    // otherPage the other-page button's bitmap, button page 1's button.
    InformationPane(GOControlListener* owner, DadudOzuduv* master, kit::Bitmap* background, kit::Bitmap* indicator,
                    kit::Bitmap* otherPage, kit::Bitmap* button, int offset, int x, int y, int width, int height,
                    int backgroundX, int backgroundY);
    ~InformationPane() override;

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    // Page 0 with the inventory toggle off.
    void showFirstPage();
    void setInventoryFiller(InventoryFiller filler) { filler_ = std::move(filler); }

    DadudOzuduv* master() const { return master_; }
    ImageControl* background() const { return background_; }
    GOPane* page(int index) const { return index >= 0 && index < kPageCount ? pageList_[index] : nullptr; }
    ToggleButton* inventoryToggle() const { return toggle_; }
    TextTablePane* inventoryList() const { return inventory_; }
    StripSwitch* updateIndicator() const { return indicator_; }
    FittedTextLabel* updateLabel() const { return updateLabel_; }
    PushButton* otherPageButton() const { return otherPage_; }
    TextTablePane* libraryList() const { return libraries_; }
    PushButton* bottomButton() const { return bottomButton_; }
    // Set once the inventory was filled; it is filled once for the page's life.
    bool inventoryDone() const { return inventoryDone_; }
    void setInventoryDone(bool done) { inventoryDone_ = done; }
    const char* getTypeName() const override { return "InformationPane"; }

private:
    static void deleteView(GOPane* holder, kit::View* view);

    DadudOzuduv* master_;
    InventoryFiller filler_;
    ImageControl* background_ = nullptr;
    GOPane* pageList_[kPageCount] = {};
    ToggleButton* toggle_ = nullptr;
    TextTablePane* inventory_ = nullptr;
    StripSwitch* indicator_ = nullptr;
    FittedTextLabel* updateLabel_ = nullptr;
    PushButton* otherPage_ = nullptr;
    TextTablePane* libraries_ = nullptr;
    PushButton* bottomButton_ = nullptr;
    bool inventoryDone_ = false;
};
