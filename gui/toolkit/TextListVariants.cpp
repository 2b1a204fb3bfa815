/*
 * Lays a text list out in several columns, and shows one wrapped text that is edited as a whole.
 * The grid fills its columns from top to bottom: column c starts at line topLine_ + c *
 * visibleRows_, and drawing, hit testing and the selection's position all rest on that sum. Its
 * scrolling moves topLine_ by whole columns. The wrapped list keeps its text as the base's lines
 * and wraps it again in draw() once a real context is there.
 */
#include "TextListVariants.h"

#include "ControlEvents.h"
#include "DrawContext.h"
#include "Frame.h"
#include "TextEditField.h"

#include <algorithm>
#include <cmath>

namespace {

kit::FontDesc* gridFont()
{
    static kit::FontDesc* font = new kit::FontDesc("ArialMT", 12);
    return font;
}

} // namespace

GridTextList::GridTextList(double x, double y, kit::ControlListener* listener, std::int32_t tag,
                           kit::Bitmap* background, double width, double height, std::int32_t fontStyle,
                           double backgroundOffsetX, double backgroundOffsetY, bool multiSelect,
                           std::int32_t alignment, kit::FontDesc* font, std::int32_t lineHeight, bool ellipsis,
                           std::int32_t indent, std::int32_t columns)
    : TextList(x, y, listener, tag, background, width, height, fontStyle, backgroundOffsetX, backgroundOffsetY,
               multiSelect, alignment, font, lineHeight, ellipsis, indent),
      columns_(std::max(1, columns))
{
}

std::int32_t GridTextList::columnWidth() const
{
    return std::int32_t(getWidth() / columns_);
}

void GridTextList::draw(kit::DrawContext* context)
{
    startDrawing();
    columnsDrawn_ = 0;
    if (!context) {
        TextList::draw(context);
        return;
    }
    context->setFont(gridFont(), 12, fontStyle_);
    const kit::Rect& r = getViewSize();
    if (backgroundPainter_)
        backgroundPainter_->paint(context, r, topLine_ * lineHeight_);
    // Without a line height no row fits, and the column arithmetic would divide by 0.
    if (topLine_ >= 0 && lineHeight_ > 0 && visibleRows_ > 0) {
        const std::int32_t w = columnWidth();
        for (std::int32_t c = 0; c < columns_; ++c) {
            const std::int32_t first = topLine_ + c * visibleRows_;
            if (first >= lineCount())
                break;
            const kit::Rect column(r.left + c * w, r.top, r.left + (c + 1) * w, r.bottom);
            if (drawRows(context, first, column) > 0)
                ++columnsDrawn_;
        }
    }
    // Clears just the view's own flag. A line that a worker adds after startDrawing() raises
    // linesChanged_, so isDirty() still asks for another drawing.
    setDirty(false);
}

void GridTextList::scrollToSelection(std::int32_t)
{
    if (visibleRows_ <= 0)
        return;
    if (currentLine_ >= topLine_ && currentLine_ < topLine_ + visibleRows_ * columns_)
        return;
    const std::int32_t count = lineCount();
    const std::int32_t needed = (count + visibleRows_ - 1) / visibleRows_;
    std::int32_t column = currentLine_ / visibleRows_;
    if (column + columns_ > needed)
        column = needed - columns_;
    std::int32_t top = visibleRows_ * column;
    if (top < 0)
        top = 0;
    if (top >= count)
        top = count - 1;
    topLine_ = std::max(0, top);
    setDirty();
}

void GridTextList::pageUp()
{
    topLine_ = 0;
    setDirty();
}

void GridTextList::lineUp()
{
    topLine_ = std::max(0, topLine_ - visibleRows_);
    setDirty();
}

void GridTextList::lineDown()
{
    // Goes on while the next column holds a line, so it can pass pageDown()'s last full view: with
    // 95 lines, 10 rows and 3 columns it reaches 90, not 70.
    const std::int32_t next = topLine_ + visibleRows_;
    if (next < lineCount())
        topLine_ = next;
    setDirty();
}

void GridTextList::pageDown()
{
    if (visibleRows_ <= 0)
        return;
    const std::int32_t count = lineCount();
    std::int32_t top = visibleRows_ * std::max(0, (count - 1) / visibleRows_ - columns_ + 1);
    if (top > count - 1)
        top = std::max(0, top - visibleRows_);
    topLine_ = top;
    setDirty();
}

void GridTextList::getScrollInfo(float& total, float& visible, float& position) const
{
    total = visible = position = 0;
    if (visibleRows_ <= 0)
        return;
    const std::int32_t count = lineCount();
    // Measures the columns as if stacked in one strip: 95 lines in 10 rows of 20 pixels make 10
    // columns and a total of 2000, of which 3 columns show 600.
    total = float(visibleRows_) * float(lineHeight_) * float((count - 1) / visibleRows_ + 1);
    visible = std::max(0.0f, std::min(float(visibleRows_) * float(lineHeight_) * float(columns_), total));
    // lineDown() can take topLine_ beyond the last full view, so the position is held at total -
    // visible.
    position = std::max(0.0f, std::min(float(lineHeight_) * float(topLine_), total - visible));
}

bool GridTextList::setScrollPixel(float pixels)
{
    if (visibleRows_ <= 0 || lineHeight_ <= 0)
        return false;
    const std::int32_t count = lineCount();
    const std::int32_t needed = (count - 1) / visibleRows_ + 1;
    std::int32_t firstColumns = needed - columns_ + 1;
    if (firstColumns <= 0)
        firstColumns = 1;
    // Splits the travel evenly among the possible left columns: 10 columns needed with 3 shown
    // give 8 positions over 1400 pixels, so pixel 700 picks column 4. Pixel 1400 works out at 8
    // and is cut to 7.
    const double span = double(needed - columns_) * visibleRows_ * lineHeight_;
    std::int32_t column = span != 0 ? std::int32_t(firstColumns * double(pixels) / span) : 0;
    if (column >= firstColumns)
        column = firstColumns - 1;
    std::int32_t top = column * visibleRows_;
    if (top >= count)
        top = std::max(0, top - visibleRows_);
    if (top < 0)
        top = 0;
    if (top == topLine_)
        return false;
    topLine_ = top;
    setDirty();
    return true;
}

std::int32_t GridTextList::lineAt(const kit::Point& where) const
{
    const std::int32_t count = lineCount();
    const std::int32_t w = columnWidth();
    if (lineHeight_ <= 0 || w <= 0)
        return count > 0 ? 0 : -1;
    const std::int32_t column = std::int32_t((where.x - getViewSize().left) / w);
    const std::int32_t row = std::int32_t((where.y - 2 - getViewSize().top) / lineHeight_);
    const std::int32_t index = topLine_ + row + column * visibleRows_;
    if (index < 0)
        return 0;
    // A point past the last line picks the last line; in an empty list this answers -1.
    if (index >= count)
        return count - 1;
    return index;
}

std::int32_t GridTextList::lineX() const
{
    if (visibleRows_ <= 0)
        return std::int32_t(getViewSize().left);
    return std::int32_t(getViewSize().left) + ((currentLine_ - topLine_) / visibleRows_) * columnWidth();
}

std::int32_t GridTextList::selectedLineY() const
{
    if (visibleRows_ <= 0)
        return std::int32_t(getViewSize().top);
    return std::int32_t(getViewSize().top) + ((currentLine_ - topLine_) % visibleRows_) * lineHeight_;
}

void WrappedTextList::draw(kit::DrawContext* context)
{
    if (wrapPending_ && context) {
        wrapPending_ = false;
        SimpleString text("", SimpleString::zeroed);
        getAllText(text);
        // Kept over the refill and then cut to the new count, as wrapping with real widths can
        // give fewer lines.
        const std::int32_t top = topLine_;
        clear();
        setText(text.text(), context, false);
        topLine_ = std::max(0, std::min(top, lineCount()));
        if (ownerListPane_)
            ownerListPane_->refreshScrollBar();
    }
    TextList::draw(context);
}

std::int32_t WrappedTextList::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    (void)where;
    if (!(editable_ && (buttons & kit::kShift))) {
        currentLine_ = anchorLine_ = -1;
        if (multiSelect_)
            selection_.clear();
        setDirty();
        if (listener_)
            listener_->valueChanged(nullptr, this);
        return kit::kMouseHandled;
    }
    if (!frame_)
        return kit::kMouseHandled;
    SimpleString text("", SimpleString::zeroed);
    getAllText(text);
    // A field still in the frame from an earlier click must not be added twice.
    if (!frame_->isChild(editField_)) {
        editField_->remember();
        frame_->addView(editField_);
    }
    const kit::Rect& r = getViewSize();
    // The field is a child of the frame, so the list's corner is converted to the frame's
    // coordinates.
    const kit::Point at = localToFrame(kit::Point(r.left, r.top));
    editField_->openAt(std::int32_t(at.x), std::int32_t(at.y), std::int32_t(getWidth()), 0, text.text(), 1, true);
    return kit::kMouseHandled;
}
