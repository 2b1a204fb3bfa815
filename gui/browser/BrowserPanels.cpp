/*
 * Builds two panels whose content is split over pages. The first holds two lists under a switch
 * bitmap: showItem fills page 0 with wrapped description text from the item's attributes, and page
 * 1 through the browser that owns the panel. The second lays out a close label, a toggle, two
 * menus and a row of four toggles. Its controls report to the panel itself, where valueChanged
 * acts on the close label and passes each change on to the base pane.
 */
#include "BrowserPanels.h"

#include "AttributeList.h"
#include "Bitmap.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "BrowserPane.h"
#include "LibraryItemRef.h"
#include "ListPane.h"
#include "PopupMenu.h"
#include "StringList.h"
#include "StyledLabels.h"
#include "TextList.h"

#include <cstdio>

DescriptionPanel::DescriptionPanel(double x, double y, BrowserPane* owner, PageGroup* group)
    : SwitchedPagePane(2, BitmapCache::getBitmap(kSwitchBitmap), std::int32_t(x), std::int32_t(y), owner, -1,
                       nullptr),
      owner_(owner),
      group_(group)
{
    kit::Bitmap* strip = BitmapCache::getBitmap(kSwitchBitmap);
    // The lists start 2 below the switch bitmap; with no bitmap its height counts as 0, so they
    // start at y + 2.
    const double top = y + (strip ? strip->getHeight() : 0) + 2;
    for (int page = 0; page < 2; ++page) {
        auto* holder = new GOPane(this, -1);
        lists_[page] = new ListPane(x, top, holder, 0, nullptr, kWidth - 14, kHeight, 0,
                                    page == 0 ? ListPane::kWrappedText : ListPane::kTextList, 0, 0, false, 0, 13, 0,
                                    0, 4, 0, true);
        holder->addView(static_cast<GOPane*>(lists_[page]));
        addPage(holder, nullptr);
    }
    if (group_)
        PageGroup::addPane(group_, this, kPageGroupTag, -1, 0);
    showPage(0, false);
}

DescriptionPanel::~DescriptionPanel()
{
    // Undoes the constructor's addPane, under the same condition.
    if (group_)
        PageGroup::removePane(group_, this);
    // Each page is detached first, then its views are deleted, then the page itself is let go.
    for (GOPane* page : pages_) {
        GOPane::removeSubPane(page, true);
        page->deleteOwnedViews();
        page->forget();
    }
    pages_.clear();
}

void DescriptionPanel::showItem(LibraryItemRef* item)
{
    // A null item leaves both lists showing what they showed before.
    if (!item)
        return;
    SimpleString description("", SimpleString::zeroed);
    item->attributes.appendAttributeText("Description", nullptr, description, false, 2, true);
    lists_[0]->getList()->setText(description.text(), nullptr, true);
    lists_[0]->updateScrollbar();
    // Page 1 gets its text from the owner, so without one it is left untouched.
    if (owner_) {
        lists_[1]->clear();
        owner_->authorText(item, lists_[1]);
        lists_[1]->updateScrollbar();
    }
}

namespace {

// The auto-play panel's size: its bitmap's, else 100 x 30.
std::int32_t autoPlayPanelSide(std::int32_t id, bool width)
{
    // The width alone decides the fallback for both sides, so a bitmap never supplies one side and
    // the default the other.
    kit::Bitmap* bitmap = BitmapCache::getBitmap(id);
    if (!bitmap || bitmap->getWidth() <= 0)
        return width ? 100 : 30;
    return std::int32_t(width ? bitmap->getWidth() : bitmap->getHeight());
}

} // namespace

AutoPlayPanel::AutoPlayPanel(double x, double y, GOControlListener* owner, std::int32_t tagBase)
    : TwoPageImagePane(BitmapCache::getBitmap(kBackgroundBitmap), owner, std::int32_t(x), std::int32_t(y),
                       autoPlayPanelSide(kBackgroundBitmap, true), autoPlayPanelSide(kBackgroundBitmap, false), 30,
                       -1)
{
    // A negative base gives -1 for every offset, where plain addition could yield a valid-looking
    // tag: -1 + 2 would be 1. A base of 200 with offset 2 gives 202.
    const auto tagOf = [tagBase](std::int32_t offset) { return tagBase < 0 ? -1 : tagBase + offset; };
    close_ = new WhiteTextLabel(x + 250, y + 4, this, 40, 20);
    addControl(close_);
    kit::Bitmap* toggle = BitmapCache::getBitmap(kToggleBitmap);
    // The auto-play toggle keeps -1 only below -1: a base of -1 is its own tag.
    autoPlay_ = new ToggleButton(x + 8, y + 30, this, tagBase < -1 ? -1 : tagBase, toggle);
    addControl(autoPlay_);
    noteMenu_ = makeNoteMenu(nullptr, x + 40, y + 30, tagOf(BrowserPane::kAuditionNoteTag), kNoteCount, false);
    noteMenu_->setListener(this);
    addControl(noteMenu_);
    lengthMenu_ = new PopupMenu(x + 110, y + 30, this, tagOf(BrowserPane::kAuditionLengthTag), false, false, 0, 69);
    char text[16];
    for (int seconds = 1; seconds <= kLengthCount; ++seconds) {
        std::snprintf(text, sizeof text, "%d sec", seconds);
        lengthMenu_->addEntry(text);
    }
    // Entries start at one second, so index 0 is "1 sec" and index n means n + 1 seconds.
    lengthMenu_->selectIndex(0, false);
    addControl(lengthMenu_);
    const std::int32_t offsets[4] = {1, 2, 4, BrowserPane::kAutoLevelsTag};
    for (int i = 0; i < 4; ++i) {
        toggles_[i] = new ToggleButton(x + 8 + 30 * i, y + 70, this, tagOf(offsets[i]), toggle);
        addControl(toggles_[i]);
    }
}

// The controls live in the content page, which deletes them with the panel.
AutoPlayPanel::~AutoPlayPanel() = default;

void AutoPlayPanel::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (control && control == close_)
        showContent(false, nullptr);
    GOPane::valueChanged(context, control);
}
