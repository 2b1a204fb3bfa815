/*
 * Shows one of several pages over a common background, with a toggle that flips between the first
 * page and the inventory page. The constructor creates the pages before filling them with lists,
 * labels and buttons, and keeps pointers to those views. Because pages and pointers refer to the
 * same views, the destructor has to take them apart in a fixed order. Control changes pass through
 * valueChanged, which handles the toggle itself and then tells the owner.
 */
#include "InformationPane.h"

#include "Bitmap.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "ImageControl.h"
#include "ScrollingPanes.h"
#include "StripSwitches.h"
#include "StyledLabels.h"

namespace {

constexpr kit::Color kUpdateGrey(192, 192, 192);

// The view size and the mouse area are set alike, so the page takes clicks over its whole surface.
GOPane* makePage(GOControlListener* owner, const kit::Rect& area)
{
    auto* page = new GOPane(owner, -1);
    page->setViewSize(area, false);
    page->setMouseableArea(area);
    return page;
}

} // namespace

InformationPane::InformationPane(GOControlListener* owner, DadudOzuduv* master, kit::Bitmap* background,
                                 kit::Bitmap* indicator, kit::Bitmap* otherPage, kit::Bitmap* button, int offset,
                                 int x, int y, int width, int height, int backgroundX, int backgroundY)
    : PageSwitchPane(owner, -1, 0), master_(master)
{
    const kit::Rect area(x, y, x + width, y + height);
    setViewSize(area, false);
    setMouseableArea(area);
    // A shown page lies over the background, not behind it.
    setInsertBehind(false);
    // The pane's views sit in its own coordinates: its origin is 0, 0 from here on.
    const kit::Rect local(0, 0, width, height);

    background_ = new ImageControl(backgroundX, backgroundY, background, this, -1);
    addControl(background_);
    for (GOPane*& page : pageList_) {
        page = makePage(this, local);
        addPage(page, nullptr);
    }

    toggle_ = new ToggleButton(29, 334, this, -1, BitmapCache::getBitmap(kToggleBitmapId));
    addControl(toggle_);

    // Without a background picture the list runs from its left edge at 17 to the pane's right
    // edge.
    const double backgroundWidth = background ? background->getWidth() : width - 17;
    inventory_ = new TextTablePane(this, 17, offset + 462, backgroundWidth, 188, 1, -1);
    pageList_[kInventoryPage]->addSubPane(inventory_);

    indicator_ = new StripSwitch(30, 407, 2, indicator, this, -1, nullptr, 0, false);
    indicator_->setValue(1.0f);
    pageList_[0]->addControl(indicator_);

    updateLabel_ = new FittedTextLabel(30, kUpdateLabelRow, "", kUpdateGrey, 300, 20);
    updateLabel_->setListener(this);
    setViewVisible(updateLabel_, false);
    pageList_[0]->addControl(updateLabel_);

    otherPage_ = new PushButton(30, 300, this, -1, otherPage, false);
    pageList_[0]->addControl(otherPage_);

    libraries_ = new TextTablePane(this, 248, 402, kLibraryListWidth, 240, 3, -1);
    pageList_[0]->addSubPane(libraries_);

    bottomButton_ = new PushButton(580, 553, this, -1, button, false);
    // The size is known once the button exists, so it is created first and then moved to centre it
    // on 580, 553. A face of 100 by 20 puts its corner at 530, 543.
    const kit::Rect face = bottomButton_->getViewSize();
    GOPane::moveView(bottomButton_, 580 - face.width() / 2, 553 - face.height() / 2, false);
    pageList_[1]->addControl(bottomButton_);
}

// Takes the view out of its holder before dropping this pane's reference, so the holder keeps no
// pointer to a view that may be gone. A null view is ignored.
void InformationPane::deleteView(GOPane* holder, kit::View* view)
{
    if (!view)
        return;
    holder->removeOwnedView(view, false);
    view->forget();
}

// Views held by pointer leave their pages before deleteOwnedViews runs on those pages; otherwise
// the page would delete them and the later forget would touch freed memory.
InformationPane::~InformationPane()
{
    pageList_[0]->removeSubPane(libraries_, true);
    libraries_->forget();
    libraries_ = nullptr;
    deleteView(pageList_[0], indicator_);
    indicator_ = nullptr;
    deleteView(pageList_[0], otherPage_);
    otherPage_ = nullptr;
    deleteView(pageList_[1], bottomButton_);
    bottomButton_ = nullptr;
    // The update label goes last, as its page's own view: taken out here, deleted below.
    pageList_[0]->removeOwnedView(updateLabel_, false);
    pageList_[kInventoryPage]->removeSubPane(inventory_, true);
    // The loop variable is a reference, so the assignment at its end clears the array's own entry.
    for (GOPane*& page : pageList_) {
        removeSubPane(page, true);
        page->deleteOwnedViews();
        page->forget();
        page = nullptr;
    }
    deleteView(this, background_);
    background_ = nullptr;
    deleteView(this, toggle_);
    toggle_ = nullptr;
    inventory_->forget();
    inventory_ = nullptr;
    updateLabel_->forget();
    updateLabel_ = nullptr;
}

// The toggle's new value is not trusted: the page now showing decides where to go, and the toggle
// is then set to match.
void InformationPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (control && control == toggle_) {
        if (getCurrentPage() == kInventoryPage) {
            selectPage(0);
        } else {
            // Runs before the page is selected, so the inventory has its chance to be filled
            // before it appears; the callback may be unset.
            if (filler_)
                filler_(this);
            selectPage(kInventoryPage);
        }
        toggle_->setValue(getCurrentPage() == kInventoryPage ? 1.0f : 0.0f);
        toggle_->setDirty(true);
    }
    if (owner_)
        owner_->valueChanged(context, control);
}

// Sets the toggle by hand because this path bypasses valueChanged; a stale toggle would claim the
// inventory is still showing.
void InformationPane::showFirstPage()
{
    selectPage(0);
    toggle_->setValue(0.0f);
    toggle_->setDirty(true);
}
