/*
 * Builds a nest of page switches for each strip and slides the strips along one axis as their
 * extents change. A menu choice arrives in valueChanged, which calls selectPage between two
 * listener calls; that goes through setStripPage, which swaps the page, refits the strip and
 * shifts those after it. The outer switch holds the content as page 0 and an empty closed page as
 * page 1, while the inner one holds the builder's pages followed by an empty page. Positions are
 * kept only as the sum of moves, so each change of extent needs its matching shift.
 */
#include "StripPane.h"

#include "PagePanes.h"
#include "PopupMenu.h"
#include "StyledLabels.h"
#include "TextLabel.h"
#include "ToolkitResources.h"

#include <algorithm>

namespace {

// The menu's own style bit beside the popup style.
constexpr std::int32_t kStripMenuStyle = 1024;
const kit::Color kStripTitleInk(0, 0, 0, 255);
const kit::Color kStripMenuBack(0, 0, 0, 255);

// A pane without owner or id that takes no room along either axis until it is sized.
GOPane* makeEmptyStripPane()
{
    auto* pane = new GOPane(nullptr, -1);
    pane->setViewSize(kit::Rect(0, 0, 0, 0), false);
    pane->setMouseableArea(kit::Rect(0, 0, 0, 0));
    return pane;
}

void placeStripView(kit::View* view, const kit::Rect& r)
{
    // Both rectangles are set together, so that the area that takes the mouse stays the area
    // shown.
    view->setViewSize(r, false);
    view->setMouseableArea(r);
}

} // namespace

// The header's size follows from the axis: in an 800 by 300 pane with a strip size of 50 it is 50
// by 300 when horizontal and 800 by 50 when vertical.
StripPane::StripPane(std::int32_t width, std::int32_t height, bool horizontal, std::int32_t stripSize,
                     bool exclusive, bool scrolling, const PointerArray& strips, const kit::Color& stripBackground,
                     StripPaneListener* listener)
    : GOPane(nullptr, -1),
      width_(width),
      height_(height),
      horizontal_(horizontal ? 1 : 0),
      crossSize_(horizontal ? height : width),
      stripSize_(stripSize),
      stripWidth_(horizontal ? stripSize : width),
      stripHeight_(horizontal ? height : stripSize),
      scrolling_(scrolling ? 1 : 0),
      exclusive_(exclusive ? 1 : 0),
      listener_(listener)
{
    placeStripView(this, kit::Rect(0, 0, width_, height_));
    // Null records are skipped, so strip indices count only the real ones and may differ from the
    // caller's list.
    for (int i = 0; i < strips.count(); ++i)
        if (auto* s = static_cast<PaneStrip*>(strips.at(i)))
            strips_.addPointer(s);
    stripCount_ = strips_.count();

    for (std::int32_t i = 0; i < stripCount_; ++i) {
        PaneStrip* s = strip(i);
        // Taken before the empty page's record is appended below. From then on pageCount is also
        // the index of the empty page, and pages holds one record more.
        s->pageCount = s->pages.count();
        s->labelX = kLabelX;
        s->labelY = kLabelY;
        s->outer = new PageSwitchPane(nullptr, -1, 0);
        s->content = new GOPane(nullptr, -1);
        s->closedPage = makeEmptyStripPane();

        s->background = new TextLabel(0, 0, stripWidth_, stripHeight_, nullptr, 0, -1, 1);
        s->background->setBackColor(stripBackground);
        s->background->setTransparency(false);
        s->background->setMouseEnabled(false);
        s->content->addView(s->background);
        s->title = new FittedTextLabel(s->labelX, s->labelY, s->name.text() ? s->name.text() : "", kStripTitleInk);
        s->content->addView(s->title);

        s->menu = new PopupMenu(s->labelX, s->labelY + kMenuDrop, this, -1, false, false, kStripMenuStyle);
        s->menu->setFontColor(themeColors[0]);
        s->menu->setHoriAlign(0);
        s->menu->setBackColor(kStripMenuBack);
        for (std::int32_t p = 0; p < s->pageCount; ++p) {
            const auto* page = static_cast<const StripPage*>(s->pages.at(p));
            s->menu->addEntry(page && page->name.text() ? page->name.text() : "");
        }
        // Lands at index pageCount, the same index the empty page gets in the inner switch. With
        // three pages, entries 0 to 2 show them and entry 3 shows none, so menu and page indices
        // can be used for each other.
        s->menu->addEntry(kShowAllText);
        s->menu->selectIndex(s->pageCount);
        s->content->addControl(s->menu);

        s->inner = new PageSwitchPane(nullptr, -1, 0);
        // Added in front: a page must not cover the strip's header.
        s->inner->setInsertBehind(false);
        for (std::int32_t p = 0; p < s->pageCount; ++p) {
            const auto* page = static_cast<const StripPage*>(s->pages.at(p));
            s->inner->addPage(page ? page->pane : nullptr, nullptr);
        }
        s->nullPage = makeEmptyStripPane();
        s->inner->addPage(s->nullPage, nullptr);
        // This record joins the builder's in pages, and the destructor deletes them all in one
        // loop.
        auto* nullRecord = new StripPage;
        nullRecord->name = SimpleString("nullPane");
        nullRecord->pane = s->nullPage;
        s->pages.addPointer(nullRecord);
        s->inner->showPage(s->pageCount, false);

        s->content->addSubPane(s->inner);
        s->outer->addPage(s->content, nullptr);
        s->outer->addPage(s->closedPage, nullptr);
        s->outer->showPage(0, false);
        addSubPane(s->outer);
        // Every strip is on its empty page here and so just a header long. With a strip size of 50
        // the third strip is moved by 100.
        fitStrip(s);
        moveStrip(s, double(stripSize_) * i);
    }
}

StripPane::~StripPane()
{
    for (std::int32_t i = 0; i < stripCount_; ++i) {
        PaneStrip* s = strip(i);
        removeSubPane(s->outer, true);
        // The builder's page panes leave the inner switch undeleted.
        for (std::int32_t p = 0; p < s->inner->getPageCount(); ++p)
            s->inner->removeSubPane(s->inner->pageAt(p), true);
        // The empty page was made here, so it is released here; the builder's page panes are not.
        s->nullPage->forget();
        // Deletes the records, cast back to their type so that their names are destroyed too. The
        // panes they point to are left alone.
        for (int p = 0; p < s->pages.count(); ++p)
            delete static_cast<StripPage*>(s->pages.at(p));
        s->pages.freeAll();
        // The rest comes apart from the inside out: each pane leaves its parent before it is
        // released, so no parent still holds it.
        s->content->removeSubPane(s->inner, true);
        s->inner->forget();
        s->outer->removeSubPane(s->content, true);
        s->outer->removeSubPane(s->closedPage, true);
        // The background, title and menu are the content's own views.
        s->content->deleteOwnedViews();
        s->content->forget();
        s->closedPage->forget();
        s->outer->forget();
        delete s;
    }
    strips_.freeAll();
    stripCount_ = 0;
}

// An index out of range gives null, which the callers test for instead of checking the range
// themselves.
PaneStrip* StripPane::strip(std::int32_t index) const
{
    return index >= 0 && index < stripCount_ ? static_cast<PaneStrip*>(strips_.at(index)) : nullptr;
}

double StripPane::extentOf(const kit::Rect& r) const
{
    return horizontal_ ? r.right - r.left : r.bottom - r.top;
}

kit::Rect StripPane::stripRect(std::int32_t index) const
{
    const PaneStrip* s = strip(index);
    return s ? s->outer->getViewSize() : kit::Rect();
}

// A page takes the room of its own view size, which nothing here sets for the builder's pages, so
// they must come sized. No pane counts as 0.
double StripPane::pageExtent(PaneStrip* s, std::int32_t page) const
{
    GOPane* pane = s->inner->pageAt(page);
    return pane ? extentOf(pane->getViewSize()) : 0.0;
}

void StripPane::moveStrip(PaneStrip* s, double delta)
{
    // What the strip holds is in its own coordinates: moving its pane moves it all.
    s->outer->moveBy(horizontal_ ? delta : 0, horizontal_ ? 0 : delta);
}

void StripPane::fitStrip(PaneStrip* s)
{
    // A header of 50 with a page of 200 gives 250; on the empty page it is 50.
    const double along = stripSize_ + pageExtent(s, s->inner->getCurrentPage());
    const kit::Rect local(0, 0, horizontal_ ? along : crossSize_, horizontal_ ? crossSize_ : along);
    placeStripView(s->content, local);
    placeStripView(s->inner, local);
    const bool open = s->outer->getCurrentPage() == 0;
    const kit::Rect at = s->outer->getViewSize();
    kit::Rect r(at.left, at.top, at.left + local.right, at.top + local.bottom);
    // Only the outer pane collapses. Its left and top stay, so the strip keeps its place for when
    // it opens again.
    if (!open) {
        if (horizontal_)
            r.right = r.left;
        else
            r.bottom = r.top;
    }
    placeStripView(s->outer, r);
}

void StripPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    for (std::int32_t i = 0; i < stripCount_; ++i) {
        PaneStrip* s = strip(i);
        if (control != s->menu)
            continue;
        // Told before the change, while the old page is still shown.
        if (listener_)
            listener_->stripWillChange(i);
        const std::int32_t p = s->menu->getSelectedIndex();
        selectPage(i, p);
        if (listener_)
            listener_->stripChanged(i, p == s->pageCount ? -1 : p);
        return;
    }
    GOPane::valueChanged(context, control);
}

void StripPane::setStripPage(std::int32_t a, std::int32_t page)
{
    PaneStrip* s = strip(a);
    if (!s)
        return;
    // Out of range pages go to the nearest end: below 0 is the first page, above pageCount the
    // empty one.
    page = std::clamp(page, 0, s->pageCount);
    const std::int32_t shown = s->inner->getCurrentPage();
    if (page == shown)
        return;
    // A page as long as the one shown is switched in all the same: the strips that
    // follow then move by nothing.
    const double delta = pageExtent(s, page) - pageExtent(s, shown);
    s->inner->showPage(page, false);
    // Keeps the menu in step when the page was set by code and not through the menu.
    s->menu->selectIndex(page);
    fitStrip(s);
    // A closed strip has no extent, so a new page in it moves nothing; setStripOpen shifts by the
    // full length later.
    if (delta != 0 && s->outer->getCurrentPage() == 0)
        shiftStripsAfter(a, std::int32_t(delta));
}

void StripPane::selectPage(std::int32_t a, std::int32_t page)
{
    // This also runs when the current strip is chosen again: going from a page of 200 to one of
    // 320 shifts the followers by -200 and then by 320, 120 in all.
    if (exclusive_)
        if (PaneStrip* current = strip(currentStrip_))
            setStripPage(currentStrip_, current->pageCount);
    setStripPage(a, page);
    currentStrip_ = a;
    if (!scrolling_)
        return;
    const PaneStrip* s = strip(a);
    // Choosing the empty page scrolls back to the first strip.
    const std::int32_t wanted = !s || page == s->pageCount ? 0 : a;
    scrollTo(wanted);
}

void StripPane::setStripOpen(std::int32_t a, bool open)
{
    a = std::clamp(a, 0, std::max(stripCount_ - 1, 0));
    PaneStrip* s = strip(a);
    if (!s || isStripOpen(a) == open)
        return;
    // Closing the current strip hands that role to the first other open one. If there is none, the
    // call leaves the strip open.
    if (!open && a == currentStrip_) {
        std::int32_t other = -1;
        for (std::int32_t i = 0; i < stripCount_ && other < 0; ++i)
            if (i != a && isStripOpen(i))
                other = i;
        if (other < 0)
            return;
        currentStrip_ = other;
    }
    // Read before the switch, because fitStrip flattens a closed strip to nothing. Closing a strip
    // of 250 shifts the followers by -250.
    const double was = extentOf(s->outer->getViewSize());
    s->outer->showPage(open ? 0 : 1, false);
    fitStrip(s);
    const double delta = open ? extentOf(s->outer->getViewSize()) : -was;
    shiftStripsAfter(a, std::int32_t(delta));
}

bool StripPane::isStripOpen(std::int32_t a) const
{
    const PaneStrip* s = strip(std::clamp(a, 0, std::max(stripCount_ - 1, 0)));
    return s && s->outer->getCurrentPage() == 0;
}

void StripPane::closeCurrentPage()
{
    if (!exclusive_)
        return;
    if (const PaneStrip* s = strip(currentStrip_))
        setStripPage(currentStrip_, s->pageCount);
}

void StripPane::scrollTo(std::int32_t index)
{
    if (!scrolling_ || index == scrollIndex_)
        return;
    // Counts one header per strip: going from index 0 to 2 with a strip size of 50 moves all by
    // -100. The target comes exactly to the front when the strips before it are open on their
    // empty pages.
    const double delta = double(scrollIndex_ - index) * stripSize_;
    for (std::int32_t i = 0; i < stripCount_; ++i)
        moveStrip(strip(i), delta);
    scrollIndex_ = index;
}

void StripPane::shiftStripsAfter(std::int32_t a, std::int32_t delta)
{
    // -1 moves every strip and stripCount_ moves none.
    a = std::clamp(a, -1, stripCount_);
    for (std::int32_t i = a + 1; i < stripCount_; ++i)
        moveStrip(strip(i), delta);
}

std::int32_t StripPane::shownPage(std::int32_t a) const
{
    const PaneStrip* s = strip(a);
    if (!s)
        return -1;
    const std::int32_t page = s->inner->getCurrentPage();
    return page == s->pageCount ? -1 : page;
}

void StripPane::setStripTitle(std::int32_t a, const char* text)
{
    // Changes only the label; the record's name stays as the builder gave it.
    if (PaneStrip* s = strip(a))
        s->title->setText(text ? text : "");
}
