/*
 * Implements panes that hold several child pages and attach one of them at a time to the
 * container. Each way of choosing a page (strip switch, tab, menu or direct call) leads to
 * showPage and from there to showPageWith, which detaches the old page, attaches the new one,
 * tells the listener and then mirrors the switch into linked panes. The subclasses update their
 * own selector inside showPage, so it also follows switches that come from code or from a linked
 * pane. Linked panes share one PageGroup, whose busy flag stops a mirrored switch from echoing
 * back. The selectors report to their pane through valueChanged, which turns the selector's state
 * into a page index.
 */
#include "PagePanes.h"

#include "Frame.h"
#include "FontsByName.h"
#include "DrawContext.h"
#include "ImageControl.h"
#include "PaneController.h"
#include "PopupMenu.h"
#include "ProgressDisplays.h"
#include "StripSwitches.h"
#include "TextLabel.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// ---- page groups ------------------------------------------------------------------------

void PageGroup::addPane(PageGroup* group, PageSwitchPane* pane, std::int32_t groupNumber, std::int32_t lastPage,
                        std::int32_t firstPage)
{
    // Negative group numbers are refused here, and the mirroring code tests for them again before
    // it uses an entry.
    if (!group || !pane || groupNumber < 0)
        return;
    const Entry entry{groupNumber, pane, lastPage, firstPage};
    // Only an entry equal in all four fields counts as known. The same pane with another group
    // number or page window gets a further entry.
    const bool known = std::any_of(group->entries.begin(), group->entries.end(), [&](const Entry& e) {
        return e.groupNumber == entry.groupNumber && e.pane == entry.pane && e.lastPage == entry.lastPage &&
               e.firstPage == entry.firstPage;
    });
    if (!known)
        group->entries.push_back(entry);
    pane->setPageGroup(group);
}

// Drops all entries of the pane, whatever their group number. The loop runs backwards so that an
// erase does not shift entries still to be visited.
void PageGroup::removePane(PageGroup* group, PageSwitchPane* pane)
{
    if (!group)
        return;
    for (int i = int(group->entries.size()) - 1; i >= 0; --i)
        if (group->entries[size_t(i)].pane == pane)
            group->entries.erase(group->entries.begin() + i);
}

namespace {

// A pane with several entries is represented by the one added first. The group must not be null.
const PageGroup::Entry* ownEntry(const PageGroup* group, const PageSwitchPane* pane)
{
    for (const PageGroup::Entry& e : group->entries)
        if (e.pane == pane)
            return &e;
    return nullptr;
}

// With firstPage 2 and lastPage 4, pages 2, 3 and 4 are inside; with lastPage -1, every page from
// 2 up is.
bool insideWindow(const PageGroup::Entry& e, std::int32_t page)
{
    return page >= e.firstPage && (e.lastPage < 0 || page <= e.lastPage);
}

} // namespace

// ---- the page switch pane ---------------------------------------------------------------

PageSwitchPane::PageSwitchPane(GOControlListener* owner, std::int32_t paneId, std::int32_t notifyAlways)
    : GOPane(owner, paneId), notifyAlways_(notifyAlways)
{
}

// The group stores plain pointers to its panes, so a pane has to leave before it dies or a later
// mirrored switch would call a destroyed object. The group itself is not owned and must still
// exist at this point.
PageSwitchPane::~PageSwitchPane()
{
    if (pageGroup_)
        PageGroup::removePane(pageGroup_, this);
}

// Null for an index out of range, which includes the -1 that currentPage_ holds before the first
// page is added.
GOPane* PageSwitchPane::pageAt(std::int32_t index) const
{
    return index >= 0 && index < getPageCount() ? pages_[size_t(index)] : nullptr;
}

void PageSwitchPane::addPage(GOPane* page, const char*)
{
    pages_.push_back(page);
    // The first page is attached at once and becomes current without any listener call; later
    // pages wait for showPageWith to attach them.
    if (pages_.size() == 1) {
        GOPane::addSubPane(page);
        currentPage_ = 0;
    } else {
        // Hidden pages stay registered so parameter values reach them.
        registerSubPane(page);
    }
}

GOPane* PageSwitchPane::setPage(std::int32_t index, GOPane* page)
{
    if (index < 0 || index >= getPageCount())
        return nullptr;
    GOPane* old = pages_[size_t(index)];
    // The flag true also unregisters the old page. It then belongs to the caller, since nothing
    // here deletes it.
    GOPane::removeSubPane(old, true);
    pages_[size_t(index)] = page;
    registerSubPane(page);
    return old;
}

void PageSwitchPane::showPage(std::int32_t index, bool force)
{
    showPageWith(controller_, index, force);
}

void PageSwitchPane::selectPage(std::int32_t index)
{
    showPageWith(controller_, index, false);
}

// Does the actual switch for this class and its subclasses. An index out of range is ignored
// before anyone is told. The controller may be null, which only skips the refreshes.
void PageSwitchPane::showPageWith(PaneController* controller, std::int32_t index, bool force)
{
    if (index < 0 || index >= getPageCount())
        return;
    // Sent before the comparison with the current page, so a listener also hears it when the same
    // page is chosen again and nothing is going to change.
    if (pageListener_)
        pageListener_->pageWillChange(index, this);
    // Choosing the current page again attaches nothing and is not mirrored to the group;
    // pageChanged is repeated only for force or notifyAlways_.
    if (index == currentPage_) {
        if ((force || notifyAlways_) && pageListener_)
            pageListener_->pageChanged(index, this);
        return;
    }
    if (GOPane* old = pageAt(currentPage_)) {
        // The flag false keeps the old page registered while it is hidden, so it still receives
        // parameter values. The explicit GOPane call bypasses overrides such as TwoPagePane's,
        // which redirect sub panes to the content page.
        GOPane::removeSubPane(old, false);
        if (controller)
            controller->refresh(true);
        setSubPanesActive(false);
    }
    currentPage_ = index;
    if (insertBehind_)
        GOPane::addSubPaneAt(pages_[size_t(index)]);
    else
        GOPane::addSubPane(pages_[size_t(index)]);
    setSubPanesActive(true);
    if (controller)
        controller->refresh(true);
    if (pageListener_)
        pageListener_->pageChanged(index, this);

    // While busy is set this pane is itself being switched by a linked one, so it stops here;
    // otherwise two linked panes would keep switching each other.
    if (!pageGroup_ || !pageGroup_->enabled || pageGroup_->busy)
        return;
    pageGroup_->busy = true;
    const PageGroup::Entry* own = ownEntry(pageGroup_, this);
    // Pages before the pane's own firstPage are not part of the common sequence, so showing one of
    // them leaves the linked panes alone.
    if (own && own->groupNumber >= 0 && index - own->firstPage >= 0) {
        // Converts to the group's page number and back. With firstPage 2 here, page 5 is group
        // page 3; a linked pane with firstPage 1 then shows its page 4.
        const std::int32_t p = index - own->firstPage;
        const std::int32_t g = own->groupNumber;
        // A copy: a linked pane's switch may not change the entries, but stay safe.
        const std::vector<PageGroup::Entry> entries = pageGroup_->entries;
        // A linked pane follows only while its current page lies in its own window, so one that is
        // showing an unrelated page is not pulled away. The call is to the virtual showPage, so
        // its tabs, switch or menu follow too.
        for (const PageGroup::Entry& e : entries)
            if (e.pane != this && e.groupNumber == g && insideWindow(e, e.pane->getCurrentPage()))
                e.pane->showPage(p + e.firstPage, false);
    }
    pageGroup_->busy = false;
}

void PageSwitchPane::setOtherPagesVisible(bool visible)
{
    setOwnedViewsVisible(visible);
    // The current page is skipped here; only the pages not on show get the new visibility, along
    // with the pane's own views above.
    for (std::int32_t i = 0; i < getPageCount(); ++i)
        if (i != currentPage_ && pages_[size_t(i)])
            pages_[size_t(i)]->setOwnedViewsVisible(visible);
}

// The code goes to the base first and then to each page directly, which reaches the hidden pages
// as well. Adopting the group's page comes last.
void PageSwitchPane::notifySubPanes(std::int32_t code)
{
    GOPane::notifySubPanes(code);
    for (GOPane* page : pages_)
        if (page)
            page->notifySubPanes(code);
    if (code != kAdoptGroupPage || !pageGroup_ || !pageGroup_->enabled || pageGroup_->busy)
        return;
    // Set around the showPage below so that adopting a page is not mirrored back into the group.
    pageGroup_->busy = true;
    const PageGroup::Entry* own = ownEntry(pageGroup_, this);
    if (own && own->groupNumber >= 0) {
        for (const PageGroup::Entry& e : pageGroup_->entries) {
            if (e.pane == this || e.groupNumber != own->groupNumber)
                continue;
            const std::int32_t c = e.pane->getCurrentPage();
            if (insideWindow(e, c))
                showPage(c, false);
            // Only the first other entry with the same group number is consulted, even when its
            // page lies outside its window and nothing is adopted.
            break;
        }
    }
    pageGroup_->busy = false;
}

// Hidden pages are not attached to the container, so a relative move is handed to them separately;
// without it they would appear at the old place when shown next. Absolute moves stop after the
// base call.
void PageSwitchPane::moveContent(double x, double y, bool absolute, bool moveSelf)
{
    GOPane::moveContent(x, y, absolute, moveSelf);
    if (absolute)
        return;
    for (std::int32_t i = 0; i < getPageCount(); ++i)
        if (i != currentPage_ && pages_[size_t(i)])
            pages_[size_t(i)]->moveContent(x, y, false, true);
}

// The union of the view sizes of all pages, hidden ones included, or an empty rectangle at the
// origin when there are none.
void PageSwitchPane::getContentBounds(kit::Rect& out)
{
    out = kit::Rect(0, 0, 0, 0);
    bool first = true;
    for (GOPane* page : pages_) {
        if (!page)
            continue;
        const kit::Rect& r = page->getViewSize();
        // The first page replaces the zero rectangle instead of being merged with it. Pages
        // spanning 10 to 50 and 30 to 90 give 10 to 90, where a merge would give 0 to 90.
        if (first) {
            out = r;
            first = false;
            continue;
        }
        out.left = std::min(out.left, r.left);
        out.top = std::min(out.top, r.top);
        out.right = std::max(out.right, r.right);
        out.bottom = std::max(out.bottom, r.bottom);
    }
}

// ---- two pages --------------------------------------------------------------------------

TwoPagePane::TwoPagePane(GOControlListener* owner, std::int32_t paneId)
    : PageSwitchPane(owner, paneId, 0), contentPage_(new GOPane(nullptr, -1)), emptyPage_(new GOPane(nullptr, -1))
{
    // The order fixes the meaning of the indexes: the empty page becomes 0 and is attached at
    // once, so the content, page 1, starts hidden. isContentShown and showContent rely on these
    // numbers.
    PageSwitchPane::addPage(emptyPage_, nullptr);
    PageSwitchPane::addPage(contentPage_, nullptr);
}

// The constructor made both pages, so they are released here: first detached and unregistered,
// then stripped of their owned views, then forgotten.
TwoPagePane::~TwoPagePane()
{
    for (GOPane* page : {contentPage_, emptyPage_}) {
        GOPane::removeSubPane(page, true);
        page->deleteOwnedViews();
        page->forget();
    }
}

// Controls, views, backgrounds and foreign sub panes given to this pane all land on the content
// page, so they appear and vanish with it.
void TwoPagePane::addControl(kit::Control* control)
{
    contentPage_->addControl(control);
}

void TwoPagePane::addView(kit::View* view)
{
    contentPage_->addView(view);
}

void TwoPagePane::removeOwnedView(kit::View* view, bool reindex)
{
    contentPage_->removeOwnedView(view, reindex);
}

void TwoPagePane::addSubPane(GOPane* pane)
{
    // The two pages themselves must go to the base; otherwise the content page would be added to
    // itself.
    if (pane == contentPage_ || pane == emptyPage_)
        GOPane::addSubPane(pane);
    else
        contentPage_->addSubPane(pane);
}

void TwoPagePane::removeSubPane(GOPane* pane, bool unregister)
{
    if (pane == contentPage_ || pane == emptyPage_)
        GOPane::removeSubPane(pane, unregister);
    else
        contentPage_->removeSubPane(pane, unregister);
}

void TwoPagePane::setBackground(kit::Bitmap* bitmap, std::int32_t x, std::int32_t y)
{
    contentPage_->setBackground(bitmap, x, y);
}

void TwoPagePane::setBackground(kit::Bitmap* bitmap)
{
    contentPage_->setBackground(bitmap, 0, 0);
}

void TwoPagePane::setSecondBackground(kit::Bitmap* bitmap, std::int32_t x, std::int32_t y)
{
    contentPage_->setSecondBackground(bitmap, x, y);
}

TwoPageImagePane::TwoPageImagePane(kit::Bitmap* bitmap, GOControlListener* owner, std::int32_t x, std::int32_t y,
                                   std::int32_t width, std::int32_t height, std::int32_t, std::int32_t paneId)
    : TwoPagePane(owner, paneId)
{
    if (bitmap) {
        image_ = new ImageControl(kit::Rect(x, y, x + width, y + height), bitmap, 0, nullptr, -1);
        addControl(image_);
    }
    // Only the background positions: the pane itself stays where it is, as its
    // content is placed in the pane's coordinates.
    backgroundX_ = secondX_ = x;
    backgroundY_ = secondY_ = y;
    showPage(0, false);
}

// The image lives in the content page, which deletes it with its owned views.
TwoPageImagePane::~TwoPageImagePane() = default;

// A null controller keeps the one stored earlier, which showPage then uses. contentWillHide runs
// on each request to hide, even if the content is hidden already.
void TwoPageImagePane::showContent(bool show, PaneController* controller)
{
    if (controller)
        controller_ = controller;
    if (!show)
        contentWillHide();
    showPage(show ? 1 : 0, false);
}

void TwoPageImagePane::notifySubPanes(std::int32_t code)
{
    // Codes 0 to 4 and negative ones return to the empty page before the code is passed on. This
    // path does not call contentWillHide. Code 6, which adopts the group's page, leaves the
    // content as it is.
    if (code < 5)
        showPage(0, false);
    PageSwitchPane::notifySubPanes(code);
}

ProgressPane::ProgressPane(kit::Bitmap* bitmap, std::int32_t x, std::int32_t y, std::int32_t width,
                           std::int32_t height, const char* text)
    : TwoPageImagePane(bitmap, nullptr, x, y, width, height, 0, -1),
      progress_(new ProgressDisplay(x, y, text, width, height, true))
{
    progress_->addToPane(this);
    progress_->setPercent(0);
}

// The labels live in the content page; only the display itself is freed here.
ProgressPane::~ProgressPane()
{
    delete progress_;
}

void ProgressPane::setProgress(std::int32_t value)
{
    progress_->setPercent(value);
    markAllDirty();
    // Asked only when hidden, so repeated progress steps do not send the listener a page message
    // each time. The null controller keeps the stored one.
    if (!isContentShown())
        showContent(true, nullptr);
}

// ---- switched pages ---------------------------------------------------------------------

SwitchedPagePane::SwitchedPagePane(std::int32_t stateCount, kit::Bitmap* bitmap, std::int32_t x, std::int32_t y,
                                   GOControlListener* owner, std::int32_t paneId, const IntArray* segmentWidths)
    : PageSwitchPane(owner, paneId, 0),
      switch_(new StripSwitch(x, y, stateCount, bitmap, this, -1, segmentWidths, 1, false)),
      stateCount_(stateCount)
{
    // The switch is added to the pane itself and not to a page, so it stays when the pages change.
    addControl(switch_);
}

// The switch leaves the pane's owned views before it is forgotten, so the base destructor does not
// meet it again.
SwitchedPagePane::~SwitchedPagePane()
{
    GOPane::removeOwnedView(switch_, false);
    switch_->forget();
}

// The switch already holds its new state here, and its index is the page index. The base handler
// runs afterwards for every control, the switch included.
void SwitchedPagePane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (control == switch_)
        showPage(switch_->getIndex(), false);
    GOPane::valueChanged(context, control);
}

void SwitchedPagePane::showPage(std::int32_t index, bool force)
{
    // Spreads the states evenly over 0 to 1: with 5 states, index 2 gives 2 / 4 = 0.5. A single
    // state is left out because it would divide by zero, and an index beyond the states leaves the
    // switch where it was.
    if (stateCount_ > 1) {
        const float v = float(index) / float(stateCount_ - 1);
        if (v >= 0.0f && v <= 1.0f) {
            switch_->setValue(v);
            switch_->setDirty(true);
        }
    }
    showPageWith(controller_, index, force);
    if (keepSwitchOnTop) {
        // Put back as the last view, so it is drawn over the new page.
        GOPane::removeOwnedView(switch_, true);
        GOPane::addControl(switch_);
    }
}

// ---- tabs -------------------------------------------------------------------------------

namespace {
// Back and frame of a selected tab when the tabs are coloured as piano keys; the grey below frames
// the unselected white keys.
const kit::Color kKeyBlue(24, 45, 255, 255);
const kit::Color kKeyGrey(127, 127, 127, 255);
} // namespace

// One slot per tab is reserved up front and stays null until addPage fills it; a negative tab
// count is taken as none. A firstKey of 0 or more colours the tabs as piano keys, a negative one
// uses the two given colours.
TabPane::TabPane(std::int32_t tabCount, std::int32_t x, std::int32_t y, std::int32_t tabWidth, std::int32_t tabHeight,
                 std::int32_t titleWidth, std::int32_t titleHeight, GOControlListener* owner, std::int32_t paneId,
                 std::int32_t, std::int32_t, bool keepColoursBeyondTabs, const kit::Color& unselectedColour,
                 const kit::Color& selectedColour, kit::FontDesc* font, bool multiSelect, bool verticalTabs,
                 std::int32_t firstKey, std::int32_t notifyAlways)
    : PageSwitchPane(owner, paneId, notifyAlways), startX_(x), startY_(y), multiSelect_(multiSelect),
      verticalTabs_(verticalTabs), firstKey_(firstKey), tabWidth_(tabWidth), tabHeight_(tabHeight),
      tabCount_(tabCount), keepColoursBeyondTabs_(keepColoursBeyondTabs), unselectedColour_(unselectedColour),
      selectedColour_(selectedColour), tabs_(size_t(std::max(tabCount, 0)), nullptr), font_(font), cursorX_(x),
      cursorY_(y)
{
    if (titleWidth >= 1) {
        // Horizontal tabs have the title label directly below their first row: y 10 with tab
        // height 20 puts it at 30. With vertical tabs it starts at the same y as the tabs.
        titleLabel_ = new TextLabel(x, verticalTabs ? y : y + tabHeight, titleWidth, titleHeight, nullptr, 0.0f, -1, 1);
        titleLabel_->setBackColor(selectedColour);
        titleLabel_->setFrameColor(selectedColour);
        addControl(titleLabel_);
    }
}

TabPane::~TabPane()
{
    for (TextLabel* tab : tabs_)
        if (tab) {
            GOPane::removeOwnedView(tab, false);
            tab->forget();
        }
    if (titleLabel_) {
        GOPane::removeOwnedView(titleLabel_, false);
        titleLabel_->forget();
    }
}

// Null for an index out of range and for a slot not filled yet, so callers test the result and do
// no range checks of their own.
TextLabel* TabPane::tabAt(std::int32_t index) const
{
    return index >= 0 && index < std::int32_t(tabs_.size()) ? tabs_[size_t(index)] : nullptr;
}

// Takes semitones above C, 0 to 11.
bool TabPane::isBlackKey(std::int32_t key)
{
    return key == 1 || key == 3 || key == 6 || key == 8 || key == 10;
}

void TabPane::applyUnselectedColours(std::int32_t index)
{
    TextLabel* tab = tabAt(index);
    if (!tab)
        return;
    if (firstKey_ >= 0) {
        // The remainder by 12 drops the octave. With firstKey_ 60, tab 1 is key 61, remainder 1,
        // black; tab 4 is key 64, remainder 4, white.
        if (isBlackKey((firstKey_ + index) % 12)) {
            tab->setBackColor(kit::kBlack);
            tab->setFontColor(kit::kWhite);
            tab->setFrameColor(kit::kBlack);
        } else {
            tab->setBackColor(kit::kWhite);
            tab->setFontColor(kit::kBlack);
            tab->setFrameColor(kKeyGrey);
        }
    } else {
        tab->setBackColor(unselectedColour_);
        tab->setFrameColor(selectedColour_);
    }
}

void TabPane::addPage(GOPane* page, const char* title)
{
    PageSwitchPane::addPage(page, title);
    const std::int32_t count = getPageCount();
    // Pages beyond the tab count are still added and can be shown by index; they just get no tab.
    if (count > tabCount_)
        return;
    std::int32_t w = tabWidth_;
    // A negative tab width sizes each tab by its title, 10 per character: "Main" gives 40. Without
    // a title it is 100.
    if (w < 0)
        w = title ? std::int32_t(10 * std::strlen(title)) : 100;
    // The pane is the tab's listener, which is how a click reaches valueChanged below.
    auto* tab = new TextLabel(cursorX_, cursorY_, w, tabHeight_, this, 0.0f, -1, 1);
    if (verticalTabs_) {
        cursorY_ += tabHeight_;
        tab->setHoriAlign(0);
    } else {
        // Tests the left edge of the tab just made, so the wrap applies to the next one. Starting
        // at 0 with width 100, the tab at 1000 is still below 1061 and is followed by one at 1100;
        // only after that does a new row begin.
        if (cursorX_ >= kRowEnd) {
            cursorX_ = startX_;
            cursorY_ += tabHeight_;
        } else {
            cursorX_ += w;
        }
        tab->setHoriAlign(1);
    }
    tab->setFont(font_);
    if (unselectedColour_ == kit::kNoColor && selectedColour_ == kit::kNoColor) {
        tab->setTransparency(true);
        tab->setFontColor(kit::kNoColor);
    } else {
        tab->setFontColor(kit::kWhite);
    }
    if (title) {
        tab->setText(title);
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "Tab %d", count);
        tab->setText(text);
    }
    tabs_[size_t(count - 1)] = tab;
    addControl(tab);
    // Comes last because the piano colouring replaces the font colour set above.
    applyUnselectedColours(count - 1);
}

void TabPane::showPage(std::int32_t index, bool force)
{
    // Single selection starts afresh on each call. With multiple selection the set grows here and
    // is cleared only by clearSelection or by a click without the Control key.
    if (!multiSelect_)
        selection_.clear();
    selection_.addUnique(index);
    // With single selection, choosing the current page again skips showPageWith, so the listener
    // gets no pageWillChange, and pageChanged only on force or notifyAlways_. With multiple
    // selection showPageWith runs each time and makes that decision itself.
    if (index != currentPage_ || multiSelect_)
        showPageWith(controller_, index, force);
    else if ((force || notifyAlways_) && pageListener_)
        pageListener_->pageChanged(index, this);

    // All tabs are reset before the selected ones are painted. The exception is a page without a
    // tab when keepColoursBeyondTabs_ is set: with 4 tabs, showing page 5 then leaves the last
    // highlight standing.
    if (!(index >= tabCount_ && keepColoursBeyondTabs_))
        for (std::int32_t i = 0; i < tabCount_; ++i)
            if (TextLabel* tab = tabAt(i)) {
                applyUnselectedColours(i);
                tab->setFont(font_);
            }
    if (index < tabCount_)
        for (int s = 0; s < selection_.count(); ++s) {
            TextLabel* tab = tabAt(selection_.at(s));
            if (!tab)
                continue;
            if (firstKey_ >= 0) {
                tab->setBackColor(kKeyBlue);
                tab->setFontColor(kit::kWhite);
                tab->setFrameColor(kKeyBlue);
            } else {
                tab->setBackColor(selectedColour_);
                tab->setFrameColor(selectedColour_);
            }
        }
    // With two or more tabs selected, the tab of the page on show gets a variant of the same font
    // so it can be told from the others. The reset loop above takes the variant away again at the
    // next switch.
    if (multiSelect_ && selection_.count() >= 2 && font_)
        if (TextLabel* tab = tabAt(currentPage_))
            tab->setFont(getFont(fontIndexForName(font_->getName().c_str(), nullptr),
                                 sizeClassForPointSize(int(font_->getSize())), 1));
}

void TabPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    const auto it = std::find(tabs_.begin(), tabs_.end(), control);
    // The null test matters because unfilled slots are null too: a null control would match the
    // first of them. Tabs are stored by page index, so the position found is the page to show.
    if (control && it != tabs_.end()) {
        const kit::Frame* frame = control->getFrame();
        const std::int32_t buttons = frame ? frame->getCurrentMouseButtons() : 0;
        // With tabs 0 and 2 selected, a plain click on 3 leaves only 3, while a Control click
        // gives 0, 2 and 3. Without a frame no buttons are known, and the click counts as plain.
        if (multiSelect_ && !(buttons & kit::kControl))
            selection_.clear();
        showPage(std::int32_t(it - tabs_.begin()), false);
    }
    GOPane::valueChanged(context, control);
}

// ---- menu pages -------------------------------------------------------------------------

MenuPagePane::MenuPagePane(std::int32_t x, std::int32_t y, GOControlListener* owner, std::int32_t paneId,
                           std::int32_t labelWidth, std::int32_t labelHeight, std::int32_t, const kit::Color& labelColour)
    : PageSwitchPane(owner, paneId, 0), menu_(new PopupMenu(x, y, this, -1))
{
    // Makes showPageWith attach pages with the plain addSubPane instead of addSubPaneAt.
    insertBehind_ = 0;
    addControl(menu_);
    if (labelWidth >= 1) {
        label_ = new TextLabel(x, y + 25, labelWidth, labelHeight, nullptr, 0.0f, -1, 1);
        label_->setBackColor(labelColour);
        label_->setFrameColor(labelColour);
        addControl(label_);
    }
}

MenuPagePane::~MenuPagePane()
{
    GOPane::removeOwnedView(menu_, false);
    menu_->forget();
    if (label_) {
        GOPane::removeOwnedView(label_, false);
        label_->forget();
    }
}

void MenuPagePane::addPage(GOPane* page, const char* title)
{
    PageSwitchPane::addPage(page, title);
    // Each page adds exactly one entry, so menu index and page index stay equal; a missing title
    // therefore still adds an empty entry.
    menu_->addEntry(title ? title : "");
}

void MenuPagePane::showPage(std::int32_t index, bool force)
{
    // Sets both the entry and the value, so the menu also shows the right page when the switch
    // came from code or from a linked pane and not from the menu.
    menu_->selectIndex(index);
    menu_->setValue(indexToParameterValue(index));
    menu_->setDirty(true);
    showPageWith(controller_, index, force);
}

void MenuPagePane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    // The menu has already taken the new choice, so its selected index is the page to show.
    if (control == menu_)
        showPage(menu_->getSelectedIndex(), false);
    GOPane::valueChanged(context, control);
}
