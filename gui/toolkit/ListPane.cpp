/*
 * Joins a text list and a scroll bar into one pane that also answers as a popup menu. Operations
 * on the pane and on the menu are passed to the list, and after lines are added, cleared or
 * scrolled updateScrollbar copies the list's scroll state to the bar. Movement of the bar comes
 * back the other way through valueChanged, which hands the position to the list and can tell the
 * owner. The pane holds a reference of its own on both views from the constructor to the end of
 * the destructor, so both pointers stay valid in between.
 */
#include "ListPane.h"

#include "ControlEvents.h"
#include "DrawContext.h"
#include "ScrollBar.h"
#include "SimpleString.h"
#include "StringList.h"
#include "TextListVariants.h"
#include "ToolkitResources.h"

#include <cstring>

namespace {

// One font, made on first use, is shared by all list panes and never released.
kit::FontDesc* listPaneFont()
{
    static kit::FontDesc* font = new kit::FontDesc("ArialMT", 12);
    return font;
}

} // namespace

ListPane::ListPane(double x, double y, GOControlListener* owner, std::int32_t paneId, kit::Bitmap* listBackground,
                   double listWidth, double listHeight, std::int32_t fontStyle, std::int32_t listKind,
                   double backgroundOffsetX, double backgroundOffsetY, bool multiSelect, std::int32_t alignment,
                   std::int32_t lineHeight, double listOffsetY, double listOffsetX, std::int32_t indent,
                   std::int32_t, bool addScrollBar)
    : GOPane(owner, paneId),
      // The menu side is never shown nor placed in a view.
      PopupMenu(-1000, -1000, nullptr, -1, false, false, kit::kCheckStyle)
{
    const kit::Rect paneRect(x, y, x + listWidth + 14, y + listHeight);
    GOPane::setViewSize(paneRect, true);
    GOPane::setMouseableArea(paneRect);
    // The views sit in the pane's own coordinates (the pane's corner is their origin).
    const double listHigh = listHeight - listOffsetY;
    // Both lists end 2 above the pane's bottom edge: the wrapped text starts at listOffsetY + 2
    // and is 4 shorter, the plain one starts at listOffsetY - 2 with the full height. Only the
    // plain list receives multiSelect.
    if (listKind < 0) {
        auto* wrapped = new WrappedTextList(-listOffsetX, listOffsetY + 2, this, paneId, listBackground, listWidth,
                                            listHigh - 4, fontStyle, backgroundOffsetX, backgroundOffsetY, false,
                                            alignment, listPaneFont(), lineHeight, false, indent);
        list_ = wrapped;
    } else {
        list_ = new TextList(-listOffsetX, listOffsetY - 2, this, paneId, listBackground, listWidth, listHigh,
                             fontStyle, backgroundOffsetX, backgroundOffsetY, multiSelect, alignment, listPaneFont(),
                             lineHeight, false, indent);
    }
    // Also for the plain list: a drag that reorders lines past the edge scrolls it.
    list_->setOwnerListPane(this);
    GOPane::addControl(list_);
    list_->remember();  // the pane's own reference, beside the one its view list holds

    // A page step is one line less than the whole lines that fit.
    const std::int32_t h = std::int32_t(listHigh);
    // With a height of 100 and lines of 18, five whole lines fit, so a page is four lines or 72
    // and the overlap is 28. A wrapped text or a line height of 0 takes no overlap, which also
    // avoids a division by zero.
    const std::int32_t overlap =
        listKind < 0 || lineHeight <= 0 ? 0 : h - (h / lineHeight - 1) * lineHeight;
    scrollBar_ = new ScrollBar(listWidth + 14 - ScrollBar::thickness(), 0, std::int32_t(listHeight),
                               static_cast<GOControlListener*>(this), true, overlap);
    // The bar exists even when it is not added here, since updateScrollbar and the destructor use
    // it without a test.
    if (addScrollBar)
        scrollBar_->addTo(this);
    scrollBar_->remember();
    updateScrollbar();
}

ListPane::~ListPane()
{
    // The pane that took the bar (this one, or the owner's) lets go of the reference
    // the bar was made with.
    deleteOwnedViews();
    // The pane's own references go last, so both views outlive the release of the view list.
    scrollBar_->forget();
    list_->forget();
}

bool ListPane::isTypeOf(const char* typeName) const
{
    return (typeName && std::strcmp(typeName, "ListPane") == 0) || GOPane::isTypeOf(typeName) ||
           PopupMenu::isTypeOf(typeName);
}

// ---- the list's operations ----

std::int32_t ListPane::getSelectedIndex() const
{
    return list_->getSelectedIndex();
}

void ListPane::select(std::int32_t index, std::int32_t mode)
{
    list_->select(index, mode != 0);
}

std::int32_t ListPane::selectedRow() const
{
    return list_->selectedRow();
}

// The offsets given to the constructor no longer apply after this call: the list goes to 0, -2 in
// the pane, which puts its top back at y.
void ListPane::setBounds(double x, double y, double width, double height)
{
    const kit::Rect paneRect(x, y + 2, x + width + 14, y + 2 + height);
    GOPane::setViewSize(paneRect, true);
    GOPane::setMouseableArea(paneRect);
    // In the pane's coordinates: the pane starts 2 below the list.
    list_->setBounds(0, -2, width, height);
    const kit::Rect bar(width - 1, 0, width - 1 + ScrollBar::thickness() - 4, height - 1);
    scrollBar_->setViewSize(bar, true);
    scrollBar_->setMouseableArea(bar);
    updateScrollbar();
}

void ListPane::setIndent(std::int32_t pixels)
{
    list_->setIndent(pixels);
}

// Scrolls to the current selection even when the text was not found.
bool ListPane::selectText(const char* text)
{
    const bool found = list_->selectText(text, true);
    scrollToSelection();
    return found;
}

void ListPane::scrollToSelection()
{
    list_->scrollToSelection(-1);
    updateScrollbar();
}

void ListPane::setAllMode(bool on)
{
    list_->setAllMode(on);
}

float ListPane::getValue() const
{
    return list_->getValue();
}

void ListPane::getSelection(StringList& out) const
{
    list_->getSelection(out);
}

void ListPane::addLine(const char* text)
{
    list_->addLine(text);
    updateScrollbar();
}

void ListPane::setText(const char* text)
{
    list_->setText(text, nullptr, true);
    updateScrollbar();
}

// The answer is true for any index, so a caller has to check the range against lineCount() itself.
bool ListPane::getLineText(std::int32_t index, SimpleString& out) const
{
    list_->getLineText(index, out);
    return true;
}

bool ListPane::getLineTextString(std::int32_t index, SimpleString& out) const
{
    // The line in a string of its own length, however long.
    return getLineText(index, out);
}

void ListPane::clear()
{
    list_->clear();
    updateScrollbar();
}

std::int32_t ListPane::lineCount() const
{
    return list_->lineCount();
}

// Shifts the two views inside the pane; the pane's own rectangle stays.
void ListPane::moveBy(double dx, double dy)
{
    scrollBar_->moveBy(dx, dy);
    kit::Rect r = list_->getViewSize();
    r.offset(dx, dy);
    list_->setViewSize(r, true);
    list_->setMouseableArea(r);
    list_->setDirty();
}

void ListPane::copyFrom(ListPane* other)
{
    if (!other || other == this)
        return;
    list_->copyFrom(*other->list_);
    updateScrollbar();
}

void ListPane::setListVisible(bool visible)
{
    if (scrollBar_) {
        scrollBar_->setVisible(visible);
        scrollBar_->setMouseEnabled(visible);
    }
    list_->setVisible(visible);
    list_->setMouseEnabled(visible);
}

void ListPane::updateScrollbar()
{
    float total, visible, position;
    list_->getScrollInfo(total, visible, position);
    scrollBar_->setRange(total, visible, position);
}

void ListPane::setTopLine(std::int32_t line)
{
    list_->setTopLine(line);
    updateScrollbar();
}

// Of 5 lines, 4 steps forward to 0 and 0 steps back to 4. An index of -1 goes to 0 forwards and to
// the last line backwards.
void ListPane::stepSelection(bool forward)
{
    const std::int32_t n = list_->lineCount();
    if (n <= 0)
        return;
    const std::int32_t c = list_->getSelectedIndex();
    std::int32_t next;
    if (forward)
        next = c + 1 >= n ? 0 : c + 1;
    else
        next = c - 1 < 0 ? n - 1 : c - 1;
    select(next, 1);
    list_->scrollToSelection(-1);
    updateScrollbar();
}

// ---- the pane's side ----

void ListPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    // The bar is the source of the new position, so only the list has to follow. The owner hears
    // of it, with a null control, only when setScrollPixel returns true.
    if (control && control == scrollBar_) {
        float total, visible, position;
        scrollBar_->getRange(total, visible, position);
        if (list_->setScrollPixel(position) && GOPane::owner_)
            GOPane::owner_->valueChanged(context, nullptr);
    } else {
        // The marker stands for a wheel turn, whose direction travels in the context's flag: 0
        // moves up, anything else down. The owner is not told from here.
        if (control && control == list_->getWheelMarker()) {
            if (drawContextFlag(context) == 0)
                list_->lineUp();
            else
                list_->lineDown();
        } else if (GOPane::owner_) {
            GOPane::owner_->valueChanged(context, control);
        }
        updateScrollbar();
    }
    list_->setDirty();
    scrollBar_->setDirty();
}

void ListPane::moveContent(double x, double y, bool, bool)
{
    moveBy(x, y);
}

// ---- the menu's side ----

kit::MenuItem* ListPane::addEntry(const char* text, std::int32_t, std::int32_t)
{
    // Position and flags are not used, so the text goes wherever addLine puts it. No menu item is
    // made, hence the null result.
    addLine(text);
    return nullptr;
}

kit::MenuItem* ListPane::addEntry(kit::MenuItem*, std::int32_t)
{
    return nullptr;
}

bool ListPane::removeAllEntry()
{
    clear();
    return true;
}

bool ListPane::getEntryText(std::int32_t index, SimpleString& out, bool)
{
    return getLineTextString(index, out);
}

void ListPane::selectIndex(std::int32_t index, bool)
{
    list_->select(index, true);
}

bool ListPane::selectByText(const SimpleString& text, bool)
{
    return selectText(text.text());
}

// A menu that is not a list pane, or a null one, fails the cast and changes nothing.
void ListPane::copyFrom(PopupMenu* other)
{
    if (ListPane* pane = dynamic_cast<ListPane*>(other))
        copyFrom(pane);
}
