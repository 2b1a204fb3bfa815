#include "TextList.h"

#include "Bitmap.h"
#include "BitmapCache.h"
#include "ControlEvents.h"
#include "DrawContext.h"
#include "Frame.h"
#include "PlatformServices.h"
#include "TextEditField.h"
#include "ToolkitResources.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

kit::Color listSelectionColor(115, 43, 212, 255);
kit::Color listSelectionColorAlt(64, 100, 193, 255);

namespace {

constexpr std::int32_t kRenameWidth = 240;
constexpr std::int32_t kAllModeTickId = 6094;
constexpr std::int32_t kAllModeSelectionId = 6095;

std::int32_t clampLine(std::int32_t line, std::int32_t low, std::int32_t high)
{
    return std::max(low, std::min(line, high));
}

} // namespace

TextList::TextList(double x, double y, kit::ControlListener* listener, std::int32_t tag, kit::Bitmap* background,
                   double width, double height, std::int32_t fontStyle, double backgroundOffsetX,
                   double backgroundOffsetY, bool multiSelect, std::int32_t alignment, kit::FontDesc* font,
                   std::int32_t lineHeight, bool ellipsis, std::int32_t indent)
    : ImageControl(kit::Rect(x, y, x + width, y + height), nullptr, 0, listener, tag),
      lineHeight_(lineHeight),
      baseLineHeight_(lineHeight),
      fontStyle_(fontStyle),
      font_(font),
      textColor_(themeColors[0]),
      selectionColor_(listSelectionColor),
      visibleRows_(lineHeight > 0 ? std::int32_t(height) / lineHeight : 0),
      alignment_(alignment),
      ellipsis_(ellipsis),
      indent_(indent),
      multiSelect_(multiSelect)
{
    setTransparency(true);
    if (background)
        setBitmapAndOffset(background, backgroundOffsetX, backgroundOffsetY);
    editField_ = new TextEditField(kit::Rect(-80, -15, 80, 15), static_cast<GOControlListener*>(this), -4, "",
                                   nullptr, 0, 1, nullptr);
    editField_->setHoriAlign(0);
    kit::FontDesc* fieldFont = new kit::FontDesc("ArialMT", 12);
    editField_->setFont(fieldFont);
    fieldFont->forget();  // the field holds its own reference
    wheelMarker_ = new ImageControl(kit::Rect(0, 0, 0, 0), nullptr, 0, nullptr, -1);
}

TextList::~TextList()
{
    // A rename still open leaves the field in the frame: the frame lets go of its
    // reference, ours goes with the list.
    if (kit::Frame* frame = editField_->getFrame())
        frame->removeView(editField_, true);
    editField_->forget();
    wheelMarker_->forget();
    delete columnKeys_;
    delete columnValues_;
}

// ---- lines ----

void TextList::addLine(const char* text)
{
    {
        std::lock_guard<std::mutex> lock(linesMutex_);
        lines_.addCString(text ? text : "");
        count_.store(lines_.count(), std::memory_order_release);
    }
    linesChanged_.store(true, std::memory_order_release);
}

void TextList::addLineWithValue(const char* text, std::int32_t value)
{
    {
        std::lock_guard<std::mutex> lock(linesMutex_);
        const std::size_t index = std::size_t(lines_.count());
        if (lineValues_.size() <= index)
            lineValues_.resize(index + 1, 0);
        lineValues_[index] = value;
        lines_.addCString(text ? text : "");
        count_.store(lines_.count(), std::memory_order_release);
    }
    linesChanged_.store(true, std::memory_order_release);
}

void TextList::setLineValue(std::int32_t index, std::int32_t value)
{
    if (!ratingsEnabled_ || index < 0)
        return;
    {
        std::lock_guard<std::mutex> lock(linesMutex_);
        if (lineValues_.size() <= std::size_t(index))
            lineValues_.resize(std::size_t(index) + 1, 0);
        lineValues_[std::size_t(index)] = value;
    }
    setDirty();
}

std::int32_t TextList::lineValue(std::int32_t index) const
{
    std::lock_guard<std::mutex> lock(linesMutex_);
    return index >= 0 && std::size_t(index) < lineValues_.size() ? lineValues_[std::size_t(index)] : 0;
}

void TextList::clear()
{
    {
        std::lock_guard<std::mutex> lock(linesMutex_);
        lines_.clear();
        lineValues_.clear();
        count_.store(0, std::memory_order_release);
    }
    currentLine_ = anchorLine_ = -1;
    if (multiSelect_)
        selection_.clear();
    setDirty();
}

void TextList::getLineText(std::int32_t index, SimpleString& out) const
{
    std::lock_guard<std::mutex> lock(linesMutex_);
    // assign sizes the string to the line, however long the line is.
    out.assign(lines_.textAt(index));
}

void TextList::getAllText(SimpleString& out) const
{
    std::lock_guard<std::mutex> lock(linesMutex_);
    out.assign("");
    for (int i = 0; i < lines_.count(); ++i)
        out.append(lines_.textAt(i));
}

std::int32_t TextList::findLine(const char* text, bool prefix) const
{
    if (!text)
        return -1;
    const std::size_t length = std::strlen(text);
    std::lock_guard<std::mutex> lock(linesMutex_);
    for (int i = 0; i < lines_.count(); ++i) {
        const char* line = lines_.textAt(i);
        if (prefix ? strncasecmp(line, text, length) == 0 : strcasecmp(line, text) == 0)
            return i;
    }
    return -1;
}

std::int32_t TextList::indexOf(const char* text) const
{
    if (!text)
        return -1;
    std::lock_guard<std::mutex> lock(linesMutex_);
    for (int i = 0; i < lines_.count(); ++i)
        if (std::strcmp(lines_.textAt(i), text) == 0)
            return i;
    return -1;
}

void TextList::copyLinesFrom(const TextList& other)
{
    if (&other == this)
        return;
    clear();
    // Taken from the other list under its lock, then put in under ours: never both at
    // once, so two lists copying from each other cannot deadlock.
    StringList texts;
    std::vector<std::int32_t> values;
    {
        std::lock_guard<std::mutex> lock(other.linesMutex_);
        texts.copyFrom(other.lines_, 1);
        values = other.lineValues_;
    }
    {
        std::lock_guard<std::mutex> lock(linesMutex_);
        lines_.copyFrom(texts, 1);
        lineValues_ = values;
        count_.store(lines_.count(), std::memory_order_release);
    }
    setDirty();
}

void TextList::copyFrom(const TextList& other)
{
    if (&other == this)
        return;
    clear();
    SimpleString text("", SimpleString::zeroed);
    const std::int32_t count = other.lineCount();
    for (std::int32_t i = 0; i < count; ++i) {
        other.getLineText(i, text);  // the whole line, however long
        addLine(text.text());
    }
    for (int i = 0; i < other.selection_.count(); ++i)
        selectText(other.selection_.textAt(i), false);
    selection_.copyFrom(other.selection_, 1);
    tagList_.copyFrom(other.tagList_, 1);
    checkBitmap_ = other.checkBitmap_;
    markedList_.copyFrom(other.markedList_, 1);
    ratingBitmap_ = other.ratingBitmap_;
    ratingSteps_ = other.ratingSteps_;
    ratingsEnabled_ = other.ratingsEnabled_;
    std::vector<std::int32_t> values;
    {
        std::lock_guard<std::mutex> lock(other.linesMutex_);
        values = other.lineValues_;
    }
    {
        std::lock_guard<std::mutex> lock(linesMutex_);
        lineValues_ = values;
    }
    ratingX_ = other.ratingX_;
    setDirty();
}

// ---- selection ----

void TextList::select(std::int32_t index, bool replace)
{
    currentLine_ = anchorLine_ = index;
    if (!multiSelect_) {
        setDirty();
        return;
    }
    if (index == -1) {
        selection_.clear();
        setDirty();
        return;
    }
    SimpleString text("", SimpleString::zeroed);
    getLineText(index, text);
    if (replace) {
        selection_.clear();
        selection_.addCString(text.text());
    } else if (selection_.indexOf(text.text()) < 0) {
        selection_.addCString(text.text());
    } else {
        selection_.removeAll(text.text());
        if (selection_.count() == 0)
            currentLine_ = 0;
        else
            currentLine_ = findLine(selection_.textAt(0), false);
    }
    setDirty();
}

bool TextList::selectText(const char* text, bool replace)
{
    const std::int32_t index = findLine(text, false);
    if (index < 0)
        return false;
    select(index, replace);
    return true;
}

void TextList::selectAt(const kit::Point& where, bool replace)
{
    select(lineAt(where), replace);
}

std::int32_t TextList::selectedRow() const
{
    if (currentLine_ >= topLine_ && currentLine_ < topLine_ + visibleRows_)
        return currentLine_ - topLine_;
    return -1;
}

void TextList::setValue(float value)
{
    select(parameterValueToIndex(value), true);
    value_ = value;
}

float TextList::getValue() const
{
    return indexToParameterValue(currentLine_);
}

// ---- appearance ----

void TextList::setAllMode(bool on)
{
    allMode_ = on;
    if (on) {
        textColor_ = kit::Color(225, 225, 225, 255);
        selectionColor_ = listSelectionColorAlt;
        checkBitmap_ = BitmapCache::getBitmap(kAllModeTickId);
        selectionBitmap_ = BitmapCache::getBitmap(kAllModeSelectionId);
    } else {
        textColor_ = themeColors[0];
        selectionColor_ = listSelectionColor;
        selectionBitmap_ = nullptr;
    }
    setDirty();
}

void TextList::setCheckBitmap(kit::Bitmap* bitmap)
{
    checkBitmap_ = bitmap;
    setDirty();
}

void TextList::setSelectionBitmap(kit::Bitmap* bitmap)
{
    selectionBitmap_ = bitmap;
    setDirty();
}

void TextList::setMarkerBitmap(kit::Bitmap* bitmap)
{
    markerBitmap_ = bitmap;
    setDirty();
}

void TextList::setTagIcon(kit::Bitmap* bitmap)
{
    tagIcon_ = bitmap;
    setDirty();
}

void TextList::setIndent(std::int32_t pixels)
{
    indent_ = pixels;
    setDirty();
}

void TextList::setTagList(const StringList* list, TagColorProvider* provider)
{
    if (list)
        tagList_.copyFrom(*list, 1);
    else
        tagList_.clear();
    tagColorProvider_ = provider;
}

void TextList::tagColours(const char* lineText, std::vector<kit::Color>& out) const
{
    out.clear();
    if (tagColorProvider_)
        tagColorProvider_->colours(lineText, out);
    if (out.empty())
        out.push_back(tagColor_);
}

bool TextList::setMarkedList(const StringList& list)
{
    if (list.count() == markedList_.count() && !markedList_.differsFrom(list))
        return false;
    markedList_.copyFrom(list, 1);
    return true;
}

void TextList::setRatingBitmap(kit::Bitmap* bitmap, std::int32_t steps)
{
    ratingBitmap_ = bitmap;
    ratingSteps_ = steps;
    ratingsEnabled_ = bitmap != nullptr;
}

void TextList::setSecondColumn(const StringList* keys, const StringList* values, kit::Bitmap* icon,
                               const char* defaultText)
{
    delete columnKeys_;
    delete columnValues_;
    columnKeys_ = columnValues_ = nullptr;
    columnIcon_ = icon;
    columnDefault_.assign(defaultText ? defaultText : "");
    if (keys && values && keys->count() == values->count() && keys->count() != 0) {
        columnKeys_ = new StringList(*keys);
        columnValues_ = new StringList(*values);
    }
    setDirty();
}

void TextList::setTwoLineMode(bool on, std::int32_t lineHeight)
{
    if (on == twoLineMode_)
        return;
    twoLineMode_ = on;
    if (on)
        lineHeight_ = lineHeight < 1 ? 2 * baseLineHeight_ : lineHeight;
    else
        lineHeight_ = baseLineHeight_;
    visibleRows_ = lineHeight_ > 0 ? std::int32_t(getHeight()) / lineHeight_ : 0;
    topLine_ = currentLine_ < 0 ? 0 : clampLine(currentLine_, 0, maxTopLine());
    setDirty();
}

// ---- geometry and scrolling ----

std::int32_t TextList::maxTopLine() const
{
    return std::max(0, lineCount() - visibleRows_);
}

void TextList::setBounds(double x, double y, double width, double height)
{
    const kit::Rect r(x, y, x + width, y + height);
    if (r == getViewSize())
        return;
    setViewSize(r, true);
    setMouseableArea(r);
    visibleRows_ = lineHeight_ > 0 ? std::int32_t(height) / lineHeight_ : 0;
    topLine_ = currentLine_ < 0 ? 0 : clampLine(currentLine_, 0, maxTopLine());
}

void TextList::setTopLine(std::int32_t line)
{
    const std::int32_t count = lineCount();
    topLine_ = line < 0 ? 0 : std::min(line, count);
    setDirty();
}

void TextList::scrollToSelection(std::int32_t row)
{
    std::int32_t top = topLine_;
    if (row < 0) {
        if (currentLine_ >= topLine_ + visibleRows_)
            top = currentLine_ - visibleRows_ + 1;
        else if (currentLine_ < topLine_)
            top = currentLine_;
    } else {
        top = currentLine_ - row;
    }
    topLine_ = clampLine(top, 0, maxTopLine());
    setDirty();
}

void TextList::lineUp()
{
    topLine_ = std::max(0, topLine_ - 1);
    setDirty();
}

void TextList::lineDown()
{
    topLine_ = clampLine(topLine_ + 1, 0, maxTopLine());
    setDirty();
}

void TextList::pageUp()
{
    topLine_ = std::max(0, topLine_ - visibleRows_ + 1);
    setDirty();
}

void TextList::pageDown()
{
    std::int32_t upper = 0;
    if (lineHeight_ > 0) {
        const double bound = double(lineCount()) - getHeight() / double(lineHeight_);
        upper = bound > 0 ? std::int32_t(bound) : 0;
    }
    topLine_ = clampLine(topLine_ + visibleRows_ - 1, 0, upper);
    setDirty();
}

void TextList::getScrollInfo(float& total, float& visible, float& position) const
{
    total = float(lineCount()) * float(lineHeight_);
    visible = std::max(0.0f, std::min(float(getHeight()), total));
    position = std::max(0.0f, std::min(float(topLine_) * float(lineHeight_), total - visible));
}

bool TextList::setScrollPixel(float pixels)
{
    if (lineHeight_ <= 0)
        return false;
    std::int32_t line = std::int32_t(std::floor(double(pixels) / lineHeight_ + 0.4 + 0.5));
    const std::int32_t count = lineCount();
    if (line < 0)
        line = 0;
    if (line >= count)
        line = count > 0 ? count - 1 : 0;
    if (line == topLine_)
        return false;
    topLine_ = line;
    setDirty();
    return true;
}

std::int32_t TextList::lineAt(const kit::Point& where) const
{
    const std::int32_t count = lineCount();
    if (lineHeight_ <= 0)
        return count > 0 ? 0 : -1;
    const std::int32_t line = std::int32_t(topLine_ + (where.y - 2 - getViewSize().top) / lineHeight_);
    if (line < 0)
        return 0;
    if (line >= count)
        return count - 1;
    return line;
}

std::int32_t TextList::lineX() const
{
    return std::int32_t(getViewSize().left);
}

std::int32_t TextList::selectedLineY() const
{
    return std::int32_t((currentLine_ - topLine_) * lineHeight_ + getViewSize().top);
}

// ---- editing and dragging ----

bool TextList::takeMove(std::int32_t& from, std::int32_t& to)
{
    from = moveFrom_;
    to = moveTo_;
    const bool pending = movePending_;
    movePending_ = false;
    return pending;
}

void TextList::openRename()
{
    // Nothing to rename without a current line.
    if (!frame_ || currentLine_ < 0 || currentLine_ >= lineCount())
        return;
    SimpleString text("", SimpleString::zeroed);
    getLineText(currentLine_, text);
    if (!frame_->isChild(editField_)) {
        // The frame holds a reference of its own while the field is in it, so whichever
        // of the list and the frame goes first, the field outlives the other's use.
        editField_->remember();
        frame_->addView(editField_);
    }
    // The field lives in the frame, so the line's place is given in frame coordinates.
    const kit::Point at = localToFrame(kit::Point(lineX() + indent_, selectedLineY()));
    editField_->openAt(std::int32_t(at.x), std::int32_t(at.y), kRenameWidth, 0, text.text(), 1, true);
}

void TextList::editFieldChanged(kit::DrawContext* context, kit::Control* control)
{
    if (control != editField_)
        return;
    if (kit::Frame* frame = editField_->getFrame())
        frame->removeView(editField_, true);  // the frame's reference; the list keeps its own
    setDirty();
    if (listener_)
        listener_->valueChanged(context, editField_);
}

// ---- the kit's events ----

std::int32_t TextList::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    if (editable_ && (buttons & kit::kShift)) {
        openRename();
        return kit::kMouseHandled;
    }
    const double rowOffset = where.y - 2 - getViewSize().top;
    ratingHitOffset_ = std::int32_t(where.x) - ratingX_;
    if (ratingsEnabled_ && where.x > ratingX_) {
        bool counts = true;
        if (twoLineMode_) {
            const double inRow = lineHeight_ > 0 ? std::fmod(rowOffset, double(lineHeight_)) : 0;
            const double pictureWidth = ratingBitmap_ ? ratingBitmap_->getWidth() : 0;
            counts = inRow >= lineHeight_ / 2.0 && where.x <= ratingX_ + pictureWidth + 3;
        }
        if (counts) {
            const std::int32_t count = lineCount();
            std::int32_t line = lineHeight_ > 0 ? std::int32_t(topLine_ + rowOffset / lineHeight_) : 0;
            line = count > 0 ? clampLine(line, 0, count - 1) : 0;
            ratingHitLine_ = line;
            getLineText(count > 0 ? line : -1, ratingHitText_);
            if (listener_)
                listener_->valueChanged(nullptr, this);
            return kit::kMouseHandled;
        }
    }
    if (tagEditing_ && (buttons & (kit::kShift | kit::kAlt))) {
        if (buttons & kit::kShift) {
            SimpleString text("", SimpleString::zeroed);
            getLineText(lineAt(where), text);
            if (tagList_.indexOf(text.text()) >= 0)
                tagList_.removeAll(text.text());
            else
                tagList_.addCString(text.text());
        } else {
            tagList_.clear();
        }
        setDirty();
        return kit::kMouseHandled;
    }
    ratingHitOffset_ = -1;
    const std::int32_t line = lineAt(where);
    select(line, !(buttons & kit::kCommand));
    lastButtons_ = buttons;
    // The drag's lines are taken before the listener runs: it may change the lines.
    const std::int32_t count = lineCount();
    dragStart_ = dragCurrent_ = dragPrevious_ = count > 0 ? clampLine(line, 0, count - 1) : 0;
    if (listener_)
        listener_->valueChanged(nullptr, this);
    dragTimer_.start();
    return kit::kMouseHandled;
}

std::int32_t TextList::onMouseMoved(kit::Point& where, std::int32_t buttons)
{
    if (!(buttons & kit::kLButton) || !dragReorder_ || dragTimer_.elapsedMs() <= kDragDelayMs)
        return kit::kMouseHandled;
    const std::int32_t count = lineCount();
    if (count <= 0 || lineHeight_ <= 0)
        return kit::kMouseHandled;
    setCrosshairCursor();
    std::int32_t target = std::int32_t(topLine_ + (where.y - 2 - getViewSize().top) / lineHeight_);
    target = clampLine(target, dragPrevious_ - 1, dragPrevious_ + 1);
    target = clampLine(target, 0, count - 1);
    if (target != dragPrevious_) {
        {
            std::lock_guard<std::mutex> lock(linesMutex_);
            if (dragPrevious_ >= 0 && dragPrevious_ < lines_.count() && target < lines_.count()) {
                SimpleString moving(lines_.textAt(dragPrevious_));
                lines_.setItem(dragPrevious_, lines_.textAt(target));
                lines_.setItem(target, moving.text());
            }
        }
        select(target, true);
        setDirty();
    }
    if (target <= topLine_ || target >= topLine_ + visibleRows_ - 1) {
        if (target <= topLine_)
            lineUp();
        else
            lineDown();
        if (ownerListPane_)
            ownerListPane_->refreshScrollBar();
    }
    dragPrevious_ = dragCurrent_ = target;
    return kit::kMouseHandled;
}

std::int32_t TextList::onMouseUp(kit::Point&, std::int32_t)
{
    if (dragReorder_) {
        restoreArrowCursor();
        if (dragStart_ != dragCurrent_) {
            movePending_ = true;
            moveFrom_ = dragStart_;
            moveTo_ = dragCurrent_;
            // Reported once: a later release without a new click is not a move.
            dragCurrent_ = dragStart_;
            if (listener_)
                listener_->valueChanged(nullptr, this);
        }
    }
    return kit::kMouseHandled;
}

bool TextList::onWheel(const kit::Point&, float distance, std::int32_t buttons)
{
    if (!listener_)
        return false;
    wheelButtons = buttons;
    listener_->valueChanged(flagAsDrawContext(distance > 0 ? 0 : 1), wheelMarker_);
    return true;
}

bool TextList::isDirty() const
{
    return ImageControl::isDirty() || linesChanged_.load(std::memory_order_acquire);
}

void TextList::draw(kit::DrawContext* context)
{
    linesChanged_.store(false, std::memory_order_release);
    linesDrawn_ = 0;
    if (!context) {
        setDirty(false);
        return;
    }
    const kit::Rect& r = getViewSize();
    if (!getBitmap() && !getTransparency()) {
        context->setFillColor(kit::kWhite);
        context->drawRect(r, kit::DrawStyle::Filled);
    }
    if (font_)
        context->setFont(font_, font_->getSize(), fontStyle_);
    if (backgroundPainter_)
        backgroundPainter_->paint(context, r, topLine_ * lineHeight_);
    if (topLine_ >= 0 && lineHeight_ > 0) {
        for (std::int32_t row = 0; row < visibleRows_; ++row) {
            const std::int32_t index = topLine_ + row;
            if (index >= lineCount())
                break;
            // One line's drawing at a time under the lock: a worker appending lines
            // waits for at most one line.
            std::lock_guard<std::mutex> lock(linesMutex_);
            if (index < lines_.count()) {
                drawLine(context, index, row);
                ++linesDrawn_;
            }
        }
    }
    setDirty(false);
}

void TextList::drawLine(kit::DrawContext* context, std::int32_t index, std::int32_t row)
{
    const kit::Rect& r = getViewSize();
    const double top = std::trunc(r.top + double(row) * lineHeight_);
    const double bottom = std::trunc(r.top + double(row + 1) * lineHeight_);
    const kit::Rect highlight(r.left, top + 3, r.right - 3, bottom + 4);
    const char* text = lines_.textAt(index);

    kit::Color fontColor = textColor_;
    const bool current = index == currentLine_;
    if (current || (multiSelect_ && selection_.indexOf(text) >= 0)) {
        const kit::Color fill = current && markerBitmap_ ? themeColors[0] : selectionColor_;
        switch (selectionStyle_) {
        case 0:
            context->setFillColor(fill);
            context->drawRect(highlight, kit::DrawStyle::Filled);
            break;
        case 1:
            context->setFrameColor(selectionColor_);
            context->drawRect(highlight, kit::DrawStyle::Stroked);
            break;
        case 2:
            context->setFrameColor(kit::Color(255, 0, 0, 255));
            context->drawRect(highlight, kit::DrawStyle::Stroked);
            break;
        default:
            context->drawRect(highlight, kit::DrawStyle::Stroked);
            break;
        }
        fontColor = kit::kWhite;
    }

    // Lines are ISO-8859-1; the drawing takes UTF-8, with line breaks shown as blanks.
    drawText_.assign("");
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        drawText_.appendUtf8(*p == '\r' || *p == '\n' ? ' ' : *p);
    const double x = r.left + std::abs(indent_);
    const kit::Rect box(x, top + 2, r.right - 3, bottom + 4);
    context->setFontColor(fontColor);
    context->drawString(drawText_.text(), box, kit::TextAlign(std::max(0, std::min(alignment_, 2))));
}
