/*
 * Keeps a scrolling list of text lines, draws the rows in view and turns mouse gestures into
 * selection, rating, tagging, renaming and reordering. The lines and their values are guarded by
 * linesMutex_, so a worker can append while the list is drawn; an atomic count and the
 * linesChanged_ flag carry the news to the drawing side. draw starts a pass, then handles a row at
 * a time: prepareLine gathers what needs the lock or the tag provider, and drawLineIn paints with
 * the lock held. Selection, tags, marks and the second column are matched by a line's text, not
 * its index, so equal lines share them. The listener hears of the different gestures through
 * valueChanged and reads the details from the list's state.
 */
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
#include <string>
#include <strings.h>

kit::Color listSelectionColor(115, 43, 212, 255);
kit::Color listSelectionColorAlt(64, 100, 193, 255);

namespace {

constexpr std::int32_t kRenameWidth = 240;
constexpr std::int32_t kAllModeTickId = 6094;
constexpr std::int32_t kAllModeSelectionId = 6095;

// The lower limit wins when the limits cross: clampLine(3, 0, -1) gives 0, so an empty range still
// yields a usable line.
std::int32_t clampLine(std::int32_t line, std::int32_t low, std::int32_t high)
{
    return std::max(low, std::min(line, high));
}

} // namespace

// Whole rows are counted, so a height of 100 with lines of 18 shows 5, and a line height of 0
// shows none. The rename field is created here but stays out of the frame until openRename places
// it; its rectangle is replaced then. The wheel marker has an empty rectangle and serves as the
// control passed to the listener for wheel turns.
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
    // These are the list's own copies, made by setSecondColumn; deleting a null one does nothing.
    delete columnKeys_;
    delete columnValues_;
}

// ---- lines ----

void TextList::addLine(const char* text)
{
    {
        std::lock_guard<std::mutex> lock(linesMutex_);
        lines_.addCString(text ? text : "");
        // Stored while the lock is still held, so the published count agrees with the lines at
        // that moment.
        count_.store(lines_.count(), std::memory_order_release);
    }
    // A worker may be the one adding lines, so the change is noted in an atomic flag that isDirty
    // reads, and the view's own dirty state is left alone.
    linesChanged_.store(true, std::memory_order_release);
}

void TextList::expectLines(std::int32_t count)
{
    std::lock_guard<std::mutex> lock(linesMutex_);
    lines_.setGrowBy(std::max(32, count + 1));
}

void TextList::addLineWithValue(const char* text, std::int32_t value)
{
    {
        std::lock_guard<std::mutex> lock(linesMutex_);
        // The count before the addition is the new line's index. Lines added earlier without a
        // value are filled in with 0: three such lines followed by one with value 4 give 0, 0, 0,
        // 4.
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
    // Values are accepted only while ratings are on. The index may lie beyond the present lines;
    // the gap is filled with zeros.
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
    // A line without a stored value answers 0, the same as a line whose value is 0.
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
    // The scroll position is not touched here, so a refilled list starts from the earlier topLine_
    // until something scrolls it.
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

// Joins the lines with nothing between them. Pieces made by setText keep the space or line break
// they end on, so wrapped words do not run together.
void TextList::getAllText(SimpleString& out) const
{
    std::lock_guard<std::mutex> lock(linesMutex_);
    out.assign("");
    for (int i = 0; i < lines_.count(); ++i)
        out.append(lines_.textAt(i));
}

// Compares without regard to case, unlike indexOf. With prefix set, the length of the searched
// text decides how much of a line counts, so an empty prefix matches the first line.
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
    // Also drops the selection, which is not copied here; copyFrom is the call that carries it
    // over.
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
    // Each getLineText and addLine takes and releases one list's lock, so the two locks are not
    // held together. The number of lines is fixed before the loop.
    for (std::int32_t i = 0; i < count; ++i) {
        other.getLineText(i, text);  // the whole line, however long
        addLine(text.text());
    }
    // The loop is run for its effect on the current line, which ends on the last selected text
    // found. The wholesale copy after it then makes the selection itself equal to the other
    // list's, whatever the toggling in select did.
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
    // A null or unknown text gives -1 here and leaves the selection as it was, which matters
    // because select(-1) would clear it.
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
    // Derived from the current line instead of value_, so a click or a drag shows in the value
    // without a call of setValue.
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
    // The provider is kept as a pointer and called during drawing, so it must outlive its use here
    // or be replaced by another call. A null one leaves the single default colour.
    tagColorProvider_ = provider;
}

void TextList::tagColours(const char* lineText, std::vector<kit::Color>& out) const
{
    out.clear();
    if (tagColorProvider_)
        tagColorProvider_->colours(lineText, out);
    // Guarantees at least one colour, so a tagged line is painted even when the provider knows
    // nothing about it.
    if (out.empty())
        out.push_back(tagColor_);
}

// The answer says whether the marks changed. No redraw is requested here, so a caller that gets
// true has that to do.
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
    // Ratings are on exactly when a picture is given, and setLineValue ignores its calls until
    // then. The picture holds the steps stacked from top to bottom, as drawLineIn cuts them.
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
    // Keys and values are paired by position, so lists of different lengths are refused as a
    // whole. Without a pair, the default text still appears in two-line mode.
    if (keys && values && keys->count() == values->count() && keys->count() != 0) {
        columnKeys_ = new StringList(*keys);
        columnValues_ = new StringList(*values);
    }
    setDirty();
}

void TextList::setTwoLineMode(bool on, std::int32_t lineHeight)
{
    // A call for the mode already in use changes nothing, even with another line height; the mode
    // has to be switched off first.
    if (on == twoLineMode_)
        return;
    twoLineMode_ = on;
    // Without a height of its own a row becomes twice the base height: 18 turns into 36, and a
    // list 180 high goes from 10 rows to 5. The current line is then brought to the top as far as
    // the line count allows.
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
    // The last top line that still fills the window: 20 lines in 6 rows give 14. A list that fits
    // gives 0.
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
    // The limit is the line count, not maxTopLine, so a caller can place one of the last lines at
    // the top with blank rows below it.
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
    // Moves by one row less than a page, so the first line in view becomes the last: with 10 rows,
    // top 20 becomes 11.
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
    // Works in pixels for a scroll bar. With 20 lines of 18 the total is 360; in a height of 100
    // the position cannot pass 260, even if topLine_ stands at 18 and would give 324.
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
    // False tells the caller that the top line did not change and no redraw was asked for.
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
    // Counts from the top line, so a current line scrolled out of view gives a position above or
    // below the list.
    return std::int32_t((currentLine_ - topLine_) * lineHeight_ + getViewSize().top);
}

// ---- editing and dragging ----

bool TextList::takeMove(std::int32_t& from, std::int32_t& to)
{
    // Hands over the move left by onMouseUp once. Both indices are written even when no move is
    // pending, so the answer has to be checked before they are used.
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
    // Has to follow addView, because openAt does nothing for a field without a frame. The field
    // opens over the line's text, one line high, and takes the focus at once.
    editField_->openAt(std::int32_t(at.x), std::int32_t(at.y), kRenameWidth, 0, text.text(), 1, true);
}

void TextList::editFieldChanged(kit::DrawContext* context, kit::Control* control)
{
    // Reports of other controls are ignored. The field is passed on as the control, so the
    // listener can tell a rename from a click in the list and read the new text from it.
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
    // A press is tried as a rename, then as a rating, then as a tag change, and last as a
    // selection. The order matters because Shift serves both renaming and tagging: in an editable
    // list it opens the rename field and the tag branch does not see it.
    if (editable_ && (buttons & kit::kShift)) {
        openRename();
        return kit::kMouseHandled;
    }
    const double rowOffset = where.y - 2 - getViewSize().top;
    // The listener gets the same call for a rating and for a selection. A rating leaves the
    // distance from ratingX_ here, 0 or more, while a selection sets it to -1 below. ratingX_
    // comes from the line drawn last.
    ratingHitOffset_ = std::int32_t(where.x) - ratingX_;
    if (ratingsEnabled_ && where.x > ratingX_) {
        bool counts = true;
        if (twoLineMode_) {
            const double inRow = lineHeight_ > 0 ? std::fmod(rowOffset, double(lineHeight_)) : 0;
            const double pictureWidth = ratingBitmap_ ? ratingBitmap_->getWidth() : 0;
            // In two-line mode the picture sits in the lower half of the row at the left. With
            // rows of 36, a press counts from 18 units down and up to 3 units past the picture;
            // elsewhere it goes on as a normal click.
            counts = inRow >= lineHeight_ / 2.0 && where.x <= ratingX_ + pictureWidth + 3;
        }
        if (counts) {
            const std::int32_t count = lineCount();
            std::int32_t line = lineHeight_ > 0 ? std::int32_t(topLine_ + rowOffset / lineHeight_) : 0;
            // A press below the last line rates the last line. The selection is not changed by a
            // rating.
            line = count > 0 ? clampLine(line, 0, count - 1) : 0;
            ratingHitLine_ = line;
            getLineText(count > 0 ? line : -1, ratingHitText_);
            if (listener_)
                listener_->valueChanged(nullptr, this);
            return kit::kMouseHandled;
        }
    }
    if (tagEditing_ && (buttons & (kit::kShift | kit::kAlt))) {
        // Shift toggles the tag of the line under the mouse; Alt without Shift removes the tags of
        // the whole list.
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
    // Command adds to the selection or takes the line out of it in a multiple-choice list; without
    // it the line replaces the selection.
    select(line, !(buttons & kit::kCommand));
    lastButtons_ = buttons;
    // The drag's lines are taken before the listener runs: it may change the lines.
    const std::int32_t count = lineCount();
    dragStart_ = dragCurrent_ = dragPrevious_ = count > 0 ? clampLine(line, 0, count - 1) : 0;
    if (listener_)
        listener_->valueChanged(nullptr, this);
    // Started after the listener returns, so the time it takes does not count towards the delay
    // before a drag.
    dragTimer_.start();
    return kit::kMouseHandled;
}

std::int32_t TextList::onMouseMoved(kit::Point& where, std::int32_t buttons)
{
    // The delay keeps a slight movement during an ordinary click from reordering lines.
    if (!(buttons & kit::kLButton) || !dragReorder_ || dragTimer_.elapsedMs() <= kDragDelayMs)
        return kit::kMouseHandled;
    const std::int32_t count = lineCount();
    if (count <= 0 || lineHeight_ <= 0)
        return kit::kMouseHandled;
    setCrosshairCursor();
    std::int32_t target = std::int32_t(topLine_ + (where.y - 2 - getViewSize().top) / lineHeight_);
    // The line moves by at most one place per event and trades places with its neighbour, so the
    // others keep their order. Dragging A in A B C D to the third place gives B A C D and then B C
    // A D. After a fast jump of the mouse, later events bring the line closer.
    target = clampLine(target, dragPrevious_ - 1, dragPrevious_ + 1);
    target = clampLine(target, 0, count - 1);
    if (target != dragPrevious_) {
        {
            std::lock_guard<std::mutex> lock(linesMutex_);
            // The count was read before the lock was taken, so both places are checked again
            // against the lines as they are now.
            if (dragPrevious_ >= 0 && dragPrevious_ < lines_.count() && target < lines_.count()) {
                SimpleString moving(lines_.textAt(dragPrevious_));
                lines_.setItem(dragPrevious_, lines_.textAt(target));
                lines_.setItem(target, moving.text());
            }
        }
        select(target, true);
        setDirty();
    }
    // Reaching the first or last visible row scrolls one line further, so a drag can go beyond the
    // window.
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
        // The net move is what counts: a line dragged away and back to its start is not reported.
        // The move is stored before the listener is called, so takeMove can collect it from inside
        // that call.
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
    // The context argument is a flag, 0 for up and 1 otherwise, not something to draw with. The
    // listener recognises the wheel by the marker control.
    listener_->valueChanged(flagAsDrawContext(distance > 0 ? 0 : 1), wheelMarker_);
    return true;
}

bool TextList::isDirty() const
{
    // Adds the lines changed by another thread to the view's own state, without that thread having
    // to touch it.
    return ImageControl::isDirty() || linesChanged_.load(std::memory_order_acquire);
}

void TextList::startDrawing()
{
    // Cleared before the lines are read: a line added during drawing sets it again and brings
    // another pass. Cleared afterwards, that addition could be lost.
    linesChanged_.store(false, std::memory_order_release);
    linesDrawn_ = 0;
    drawnLines_.clear();
}

void TextList::draw(kit::DrawContext* context)
{
    startDrawing();
    // Without a context the records of the last drawing are still reset and the view counts as
    // drawn.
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
    // The painter receives the scroll offset in pixels, so its pattern can move along with the
    // rows.
    if (backgroundPainter_)
        backgroundPainter_->paint(context, r, topLine_ * lineHeight_);
    // No rows fit a line height of 0 (a list made before its font was known).
    if (topLine_ >= 0 && lineHeight_ > 0)
        drawRows(context, topLine_, r);
    drawnNoteLines_.clear();
    if (lineCount() == 0 && !emptyNote_.isEmpty())
        drawEmptyNote(context, r);
    setDirty(false);
}

void TextList::setEmptyNote(const char* note)
{
    // An unchanged note asks for no redraw, so this may be called repeatedly. Null counts as an
    // empty note.
    if (std::strcmp(emptyNote_.text(), note ? note : "") == 0)
        return;
    emptyNote_.assign(note ? note : "");
    setDirty();
}

// The note broken at spaces into lines that fit the list's width less a margin
// on each side (a word wider than that stands on a line of its own), drawn from
// the top in grey; each line's text is kept for the tests.
void TextList::drawEmptyNote(kit::DrawContext* context, const kit::Rect& r)
{
    constexpr double kMargin = 6;
    const double width = r.width() - 2 * kMargin;
    const double step = lineHeight_ > 0 ? lineHeight_ : 14;
    std::string line;
    std::vector<std::string> lines;
    const std::string note = emptyNote_.text();
    // at moves past the space after each word. When no space is left, end becomes the note's size
    // and at exceeds it, which ends the loop. Several spaces in a row give empty words and are
    // skipped.
    for (std::size_t at = 0; at <= note.size();) {
        std::size_t end = note.find(' ', at);
        if (end == std::string::npos)
            end = note.size();
        const std::string word = note.substr(at, end - at);
        at = end + 1;
        if (word.empty())
            continue;
        const std::string longer = line.empty() ? word : line + " " + word;
        // The test is skipped for an empty line, so an overlong word is accepted instead of being
        // pushed along for ever.
        if (!line.empty() && context->getStringWidth(longer.c_str()) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    const kit::Color saved = context->getFontColor();
    context->setFontColor(kit::Color(127, 127, 127, 255));
    double top = r.top + 4;
    for (const std::string& text : lines) {
        // A line that would cross the bottom edge is left out, together with the ones after it.
        if (top + step > r.bottom)
            break;
        context->drawString(text.c_str(), kit::Rect(r.left + kMargin, top, r.right - kMargin, top + step),
                            kit::TextAlign::Left);
        drawnNoteLines_.push_back(text);
        top += step;
    }
    context->setFontColor(saved);
}

std::int32_t TextList::drawRows(kit::DrawContext* context, std::int32_t first, const kit::Rect& r)
{
    std::int32_t drawn = 0;
    for (std::int32_t row = 0; row < visibleRows_; ++row) {
        const std::int32_t index = first + row;
        if (index >= lineCount())
            break;
        // Must stay outside the lock: getLineText takes the same mutex, which cannot be locked
        // twice by one thread, and the tag provider's code should not hold up a worker.
        prepareLine(index);
        // One line's drawing at a time under the lock: a worker appending lines waits
        // for at most one line.
        std::lock_guard<std::mutex> lock(linesMutex_);
        // The lines may have been cleared or shortened between the preparation and the lock.
        if (index < lines_.count()) {
            drawLineIn(context, index, row, r);
            ++linesDrawn_;
            ++drawn;
        }
    }
    return drawn;
}

void TextList::prepareLine(std::int32_t index)
{
    // The text is kept along with its tag state, so drawLineIn can notice when another text has
    // taken the index in the meantime.
    getLineText(index, preparedText_);
    preparedTagged_ = tagList_.indexOf(preparedText_.text()) >= 0;
    preparedColours_.clear();
    if (preparedTagged_)
        tagColours(preparedText_.text(), preparedColours_);
}

void TextList::drawLine(kit::DrawContext* context, std::int32_t index, std::int32_t row)
{
    // Neither prepares the line nor takes the lock. Unless prepareLine was called for the same
    // text, the line is drawn without its tag colours.
    drawLineIn(context, index, row, getViewSize());
}

namespace {

// The line's ISO-8859-1 characters first to last (both included) as UTF-8.
void latin1ToUtf8(const char* text, int first, int last, std::string& out)
{
    for (int i = first; i <= last; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            // Characters from 0x80 up become two bytes: 0xE9 gives 0xC3 0xA9. The unsigned type
            // above keeps the shift from working on a negative number.
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
}

int measuredUnits(kit::DrawContext* context, const std::string& text)
{
    const double scale = kit::guiScale > 0 ? kit::guiScale : 1.0;
    // Follows the rounding of the labels' measuredWidth, so lists and labels cut a text at the
    // same width.
    return int(std::trunc(std::trunc(context->getStringWidth(text.c_str())) / scale));
}

// The text shortened as labels shorten theirs (its start, two dots and its last four
// characters, the first form that fits, the shortest when none does), but cut between
// characters of the ISO-8859-1 line rather than bytes of its UTF-8 form: a cut inside
// an accent would hand the drawing a text that is not UTF-8, which the drawing refuses
// from then on. Answers the UTF-8 text to draw.
void shortenedUtf8(kit::DrawContext* context, const char* text, int maxWidth, std::string& out)
{
    out.clear();
    const int length = int(std::strlen(text));
    latin1ToUtf8(text, 0, length - 1, out);
    if (length < 10 || measuredUnits(context, out) <= maxWidth)
        return;
    std::string tail("..");
    latin1ToUtf8(text, length - 4, length - 1, tail);
    // Form k keeps the first length - 6 - k characters. With 20 characters, k = 1 keeps 13 and k =
    // 11 keeps the minimum of 3, both followed by the dots and the last 4.
    auto form = [&](int k) {
        std::string f;
        latin1ToUtf8(text, 0, length - 7 - k, f);
        return f + tail;
    };
    // Removing a character never widens the text: the first fitting form is found by
    // halving the range of forms.
    int low = 1, high = length - 9;
    while (low < high) {
        const int k = low + (high - low) / 2;
        if (measuredUnits(context, form(k)) <= maxWidth)
            high = k;
        else
            low = k + 1;
    }
    out = form(low);
}

// The top of a picture h high in a row from `top` of height lineHeight: centred when
// lower than the row, else at the row's top.
double pictureTop(double top, double h, std::int32_t lineHeight, double lowerOffset)
{
    // A picture 10 high in a row of 18 with an offset of 4 starts at top + 4 + 4, that is 8 below
    // the row's top.
    return h < lineHeight ? top + std::trunc((lineHeight - h) / 2) + lowerOffset : top + 2;
}

kit::FontDesc* defaultColumnFont()
{
    // Created at first use, shared by the lists and kept for the rest of the program, so no list
    // may release it.
    static kit::FontDesc* font = new kit::FontDesc("ArialMT", 11);
    return font;
}

} // namespace

// Reads lines_ and lineValues_ without locking, so drawRows holds linesMutex_ around it. The
// layers build up in order: selection, tag colours, pictures, second column, then the line's text.
// A change of order would cover something drawn earlier.
void TextList::drawLineIn(kit::DrawContext* context, std::int32_t index, std::int32_t row, const kit::Rect& r)
{
    if (index < 0 || index >= lines_.count())
        return;
    const std::int32_t h = lineHeight_;
    // Computed from the row number instead of adding up heights, so cutting to whole units does
    // not accumulate from row to row.
    const double top = std::trunc(r.top + double(row) * h);
    const double bottom = std::trunc(r.top + double(row + 1) * h);
    const kit::Rect highlight(r.left, top + 3, r.right - 3, bottom + 4);
    const char* text = lines_.textAt(index);
    // If the line changed after prepareLine, the prepared colours belong to another text and are
    // not used.
    const bool tagged = preparedTagged_ && preparedText_.compare(text) == 0;

    auto paintHighlight = [&](const kit::Color& fill) {
        // The fill colour matters for style 0 alone. Styles 1 and 2 choose their outline colours
        // here, and other styles use the frame colour the context has at that moment.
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
    };

    kit::Color fontColor = textColor_;
    const bool current = index == currentLine_;
    if (current) {
        paintHighlight(markerBitmap_ ? themeColors[0] : selectionColor_);
        if (selectionBitmap_) {
            const double w = selectionBitmap_->getWidth(), bh = selectionBitmap_->getHeight();
            const double left = r.right - 2 * w;
            const double y = top + 2 + (bh < h ? std::trunc((h - bh) / 2) : 0);
            selectionBitmap_->draw(*context, kit::Rect(left, y, left + w, y + bh));
        }
        if (markerBitmap_) {
            const double w = markerBitmap_->getWidth(), bh = markerBitmap_->getHeight();
            const double y = top + 2 + (bh < h ? std::trunc((h - bh) / 2) : 0);
            markerBitmap_->draw(*context, kit::Rect(r.left + 2, y, r.left + 2 + w, y + bh));
        }
        fontColor = kit::kWhite;
    } else if (multiSelect_ && selection_.indexOf(text) >= 0) {
        fontColor = kit::kWhite;
        paintHighlight(selectionColor_);
    }

    if (tagged && !preparedColours_.empty()) {
        const std::size_t n = preparedColours_.size();
        // A single tag colour covers the highlight painted above, including the one of the current
        // line, and changes the text colour to suit.
        if (n == 1) {
            fontColor = themeColors[0];
            context->setFillColor(preparedColours_[0]);
            context->drawRect(highlight, kit::DrawStyle::Filled);
        } else {
            fontColor = textColor_;
            const std::int32_t w = std::int32_t(r.right - 3 - r.left);
            for (std::size_t k = 0; k < n; ++k) {
                // Both edges come from the same formula, so neighbouring strips meet without a
                // gap: a width of 100 shared by 3 colours gives edges at 0, 33, 66 and 100.
                const double from = r.left + std::int32_t(k) * w / std::int32_t(n);
                const double to = r.left + std::int32_t(k + 1) * w / std::int32_t(n);
                context->setFillColor(preparedColours_[k]);
                context->drawRect(kit::Rect(from, highlight.top, to, highlight.bottom), kit::DrawStyle::Filled);
            }
            // The strips have covered the outline of the current line, so it is drawn again on
            // top, and the line width is restored afterwards.
            if (current && selectionStyle_ == 1) {
                const double lineWidth = context->getLineWidth();
                context->setLineWidth(2);
                context->setFrameColor(selectionColor_);
                context->drawRect(kit::Rect(r.left, top + 2, r.right - 1, bottom + 2), kit::DrawStyle::Stroked);
                context->setLineWidth(lineWidth);
            }
        }
    }

    const bool ratingPicture = ratingsEnabled_ && ratingBitmap_;
    double textRight = -1;
    if (tagIcon_ && tagged) {
        const double w = ratingPicture ? ratingBitmap_->getWidth() : 10;
        const double iw = tagIcon_->getWidth(), ih = tagIcon_->getHeight();
        const double right = r.right + 5 - w;
        const double y = pictureTop(top, ih, h, 4);
        tagIcon_->draw(*context, kit::Rect(right - iw, y, right, y + ih));
        // Remembered as the right limit of the text, which is shortened further down so that it
        // stops at the icon.
        textRight = right - iw;
    }

    if (ratingsEnabled_) {
        ratingX_ = std::int32_t(r.right - 10);
        const std::int32_t v = std::size_t(index) < lineValues_.size() ? lineValues_[std::size_t(index)] : 0;
        // Values outside the available steps draw no picture. With 6 steps in a bitmap 60 high,
        // value 3 shows the 10-high part that starts at 30.
        if (ratingBitmap_ && v >= 0 && v < ratingSteps_) {
            const double sw = ratingBitmap_->getWidth();
            const double p = std::trunc(ratingBitmap_->getHeight() / ratingSteps_);
            const kit::Point source(0, v * p);
            if (!twoLineMode_) {
                // A picture taller than the row goes where the row's other pictures go.
                const double y = p <= h ? top + std::trunc((h - p) / 2) + 2 : top + 2;
                ratingBitmap_->draw(*context, kit::Rect(r.right - 10 - sw, y, r.right - 10, y + p), source);
                // onMouseDown compares clicks with this position, so it has to follow the
                // picture's place in both modes.
                ratingX_ = std::int32_t(r.right - 10 - sw);
            } else {
                const double pictureBottom = r.top + double(row + 1) * h + 1;
                ratingBitmap_->draw(*context, kit::Rect(r.left - 5, pictureBottom - p, r.left - 5 + sw, pictureBottom),
                                    source);
                ratingX_ = std::int32_t(r.left - 5);
            }
        }
    }

    const bool isAllLine = allMode_ && std::strcmp(text, "All") == 0;
    bool ticked = false;
    if (checkBitmap_) {
        // In this mode the tick goes to the lines other than "All"; otherwise the marked list
        // decides.
        ticked = allMode_ ? !isAllLine : markedList_.indexOf(text) >= 0;
        if (ticked) {
            const double w = checkBitmap_->getWidth(), bh = checkBitmap_->getHeight();
            const double y = pictureTop(top, bh, h, 4);
            checkBitmap_->draw(*context, kit::Rect(r.left + 2, y, r.left + 2 + w, y + bh));
        }
    }

    const std::int32_t key = columnKeys_ ? columnKeys_->indexOf(text) : -1;
    // In one-line mode a line without a key has no second column and its text starts at the usual
    // place. Two-line mode shows the default text for such lines.
    const bool columnShown = !twoLineMode_ && key >= 0;
    if (columnShown) {
        const double x = r.left + std::abs(indent_) - 3;
        // An icon stands in for the value's text here, whereas two-line mode draws the text beside
        // the icon.
        if (columnIcon_) {
            const double iw = columnIcon_->getWidth(), ih = columnIcon_->getHeight();
            columnIcon_->draw(*context, kit::Rect(x, top + 6, x + iw, top + 6 + ih));
        } else {
            drawText_.assign("");
            for (const unsigned char* p = reinterpret_cast<const unsigned char*>(columnValues_->textAt(key)); *p; ++p)
                drawText_.appendUtf8(*p);
            context->setFontColor(fontColor);
            context->drawString(drawText_.text(), kit::Rect(x, top + 6, x + 38, bottom), kit::TextAlign::Left);
        }
    } else if (twoLineMode_) {
        const double x = r.left + std::abs(indent_) - 2;
        const double boxTop = columnIcon_ ? bottom - columnIcon_->getHeight() : top;
        const kit::Rect box(x, boxTop, r.right, bottom);
        const kit::Color saved = context->getFontColor();
        context->setFontColor(kit::Color(127, 127, 127, 255));
        drawText_.assign("");
        if (key >= 0) {
            double textX = x;
            if (columnIcon_) {
                const double iw = columnIcon_->getWidth(), ih = columnIcon_->getHeight();
                columnIcon_->draw(*context, kit::Rect(x, boxTop, x + iw, boxTop + ih));
                textX = x + iw + 4;
            }
            for (const unsigned char* p = reinterpret_cast<const unsigned char*>(columnValues_->textAt(key)); *p; ++p)
                drawText_.appendUtf8(*p);
            context->drawString(drawText_.text(), kit::Rect(textX, box.top, box.right, box.bottom),
                                kit::TextAlign::Left);
        } else {
            for (const unsigned char* p = reinterpret_cast<const unsigned char*>(columnDefault_.text()); *p; ++p)
                drawText_.appendUtf8(*p);
            context->setFont(defaultColumnFont(), 11, fontStyle_);
            context->drawString(drawText_.text(), kit::Rect(r.left + 20, box.top, box.right, box.bottom),
                                kit::TextAlign::Left);
            // The default text was drawn in its own font, so the list's font is put back before
            // the rest of the line.
            if (font_)
                context->setFont(font_, font_->getSize(), fontStyle_);
        }
        context->setFontColor(saved);
    }

    double x;
    // Chooses where the text starts. A column takes a fixed space; an indent of 0 or more is used
    // as it is; a negative one makes room for the tick only where there is one. With an indent of
    // -4 and a tick 12 wide, a ticked line starts at 16 and another at 4.
    if (columnShown)
        x = columnIcon_ ? r.left + columnIcon_->getWidth() + 9 : r.left + 47;
    else if (indent_ >= 0)
        x = r.left + indent_;
    else
        x = r.left + std::abs(indent_) + (ticked ? checkBitmap_->getWidth() : 0);
    if (isAllLine)
        x += 3 - indent_;
    kit::Rect box(x, top + 2, r.right - 3, bottom + 4);
    // Leaves the lower half of the row to the second column.
    if (twoLineMode_)
        box.bottom = (box.top + box.bottom) / 2;

    std::int32_t width = std::int32_t(r.right - 3 - x);
    if (!twoLineMode_ && ratingBitmap_)
        width -= std::int32_t(ratingBitmap_->getWidth());
    // The tag icon's left edge replaces the width worked out above, rating picture included, since
    // the icon was already placed with that picture in mind.
    if (textRight >= 0)
        width = std::int32_t(textRight - x);
    const kit::TextAlign align = kit::TextAlign(std::max(0, std::min(alignment_, 2)));
    if (font_)
        context->setFont(font_, font_->getSize(), fontStyle_);
    context->setFontColor(fontColor);
    context->drawString(" ", box, align);
    // Lines are ISO-8859-1; the drawing takes UTF-8, with line breaks shown as blanks.
    shown_.assign(text);
    // Bytes are replaced one for one before the conversion, so the ISO-8859-1 character positions
    // used for shortening stay valid.
    for (char& c : shown_)
        if (c == '\r' || c == '\n')
            c = ' ';
    shortenedUtf8(context, shown_.c_str(), width, shownUtf8_);
    context->drawString(shownUtf8_.c_str(), box, align);
    drawnLines_.push_back(DrawnLine{index, x, ticked});
}

// ---- word wrapping ----

std::int32_t TextList::textWidth(std::int32_t first, std::int32_t last, const char* text, kit::DrawContext* context)
{
    // Both ends are included, so first equal to last measures one character. Without a context the
    // result is an estimate: 10 characters at 12 points give 96.
    if (last < first || !text)
        return 0;
    if (!context) {
        const std::int32_t size = font_ ? std::int32_t(font_->getSize()) : 0;
        return size * (last - first + 1) * 8 / 10;
    }
    measureText_.assign("");
    for (std::int32_t i = first; i <= last; ++i)
        measureText_.appendUtf8(static_cast<unsigned char>(text[i]));
    const double scale = kit::guiScale > 0 ? kit::guiScale : 1.0;
    return std::int32_t(std::trunc(context->getStringWidth(measureText_.text()) / scale));
}

void TextList::setText(const char* text, kit::DrawContext* context, bool clearFirst)
{
    if (clearFirst)
        clear();
    if (!text || !*text)
        return;
    // Notes that the wrapping below rests on estimated widths, because there is no context to
    // measure with.
    wrapPending_ = context == nullptr;
    if (context && font_)
        context->setFont(font_, font_->getSize(), fontStyle_);
    // With a width of 200 and an indent of 4, a piece reaches its limit at 190.
    const std::int32_t limit = std::int32_t(getWidth() - (indent_ + 6));
    const std::int32_t length = std::int32_t(std::strlen(text));
    auto isBreak = [&](std::int32_t i) { return text[i] == '\n' || text[i] == '\r'; };
    // Each piece gets a string of its own length, however wide the list.
    SimpleString piece("", SimpleString::zeroed);
    // Each character's own width, measured once per text: it predicts where a piece
    // reaches the limit, and the piece's real measurement around the prediction
    // decides, so a line costs a couple of measurements however long it is.
    double advance[256];
    for (double& a : advance)
        a = -1;
    const double scale = kit::guiScale > 0 ? kit::guiScale : 1.0;
    auto advanceOf = [&](unsigned char c) {
        if (advance[c] < 0) {
            if (context) {
                measureText_.assign("");
                measureText_.appendUtf8(c);
                advance[c] = context->getStringWidth(measureText_.text()) / scale;
            } else {
                advance[c] = (font_ ? std::int32_t(font_->getSize()) : 0) * 0.8;
            }
        }
        return advance[c];
    };
    std::int32_t s = 0;
    std::int32_t breakAt = -1;
    while (s < length) {
        // The next break is looked for again only after the start has passed the previous one, so
        // a long paragraph is not rescanned for each of its pieces.
        if (breakAt < s) {
            breakAt = s;
            while (breakAt < length && !isBreak(breakAt))
                ++breakAt;
        }
        // The first position before the break whose piece (s to it) reaches the limit,
        // -1 when none does. Widths grow with the piece: from the predicted position
        // the search steps out by doubling strides, then halves the bracket.
        auto reaches = [&](std::int32_t i) { return textWidth(s, i, text, context) >= limit; };
        std::int32_t reached = -1;
        if (breakAt > s) {
            std::int32_t guess = s;
            double sum = 0;
            while (guess < breakAt - 1) {
                sum += advanceOf(static_cast<unsigned char>(text[guess]));
                if (sum >= limit)
                    break;
                ++guess;
            }
            std::int32_t below, above;  // below: stays under the limit (or s - 1); above: reaches it
            if (reaches(guess)) {
                above = guess;
                below = guess - 1;
                // Position s - 1 stands for an empty piece and counts as below the limit without
                // being measured, which ends the search on the left.
                for (std::int32_t stride = 1; below >= s && reaches(below); stride *= 2) {
                    above = below;
                    below = std::max(s - 1, below - stride);
                }
            } else {
                below = guess;
                above = -1;
                // With no hit the strides of 1, 2 and 4 probe 1, 3 and 7 positions on, up to the
                // last character before the break. If that one stays below the limit too, above
                // remains -1 and the piece runs to the break.
                for (std::int32_t stride = 1; below < breakAt - 1; stride *= 2) {
                    const std::int32_t probe = std::min(breakAt - 1, below + stride);
                    if (reaches(probe)) {
                        above = probe;
                        break;
                    }
                    below = probe;
                }
            }
            if (above >= 0) {
                // Invariant: below stays under the limit and above reaches it. Once they are
                // neighbours, above is the first position that does.
                while (above - below > 1) {
                    const std::int32_t mid = below + (above - below) / 2;
                    if (reaches(mid))
                        above = mid;
                    else
                        below = mid;
                }
                reached = above;
            }
        }
        std::int32_t end;
        if (reached < 0) {
            // The break itself is part of the piece. At the end of the text the piece ends with
            // the last character.
            end = breakAt < length ? breakAt : length - 1;
        } else {
            end = reached;
            // Looks back for a space to end on, but not before the third character of the piece.
            // If the limit is reached at index 9 of "hello brave", the space at 5 is found: the
            // piece is "hello " and the next starts at 6. Without a space the cut is made where
            // the limit was reached, so a piece has at least one character and the loop advances.
            const std::int32_t lowest = reached <= s + 2 ? reached : s + 2;
            for (std::int32_t j = reached; j >= lowest; --j)
                if (text[j] == ' ') {
                    end = j;
                    break;
                }
        }
        piece.assign("");
        piece.appendN(text + s, end - s + 1);
        addLine(piece.text());
        s = end + 1;
        // Two different break characters in a row, such as CR LF, count as one break. Two equal
        // ones are two breaks and give a blank line.
        if (isBreak(end) && s < length && isBreak(s) && text[s] != text[end])
            ++s;
    }

    if (context && ellipsis_ && lineCount() > visibleRows_ && visibleRows_ > 0) {
        std::lock_guard<std::mutex> lock(linesMutex_);
        const unsigned char firstHidden = static_cast<unsigned char>(lines_.textAt(visibleRows_)[0]);
        // A single hidden line that starts with a line break or is empty hides nothing worth
        // marking. A printable start, or two or more hidden lines, brings the dots.
        const bool printable = firstHidden >= 0x20 && firstHidden != 0x7f;
        if (printable || lines_.count() - visibleRows_ >= 2) {
            SimpleString last(lines_.textAt(visibleRows_ - 1));
            // A line of more than 19 characters gives up its last three for the dots, so 25 stay
            // 25; a shorter one is extended.
            if (last.length() > 19) {
                SimpleString marked("", SimpleString::zeroed);
                marked.appendN(last.text(), last.length() - 3);
                marked.append("...");
                lines_.setItem(visibleRows_ - 1, marked.text());
            } else {
                last.append("...");
                lines_.setItem(visibleRows_ - 1, last.text());
            }
        }
    }
    if (centreVertically_ && lineCount() < visibleRows_) {
        std::lock_guard<std::mutex> lock(linesMutex_);
        // Rounds up: 3 lines in 10 rows get 4 blank lines above them, which leaves 3 rows below.
        const std::int32_t empties = (visibleRows_ - lines_.count() + 1) / 2;
        StringList taken;
        taken.copyFrom(lines_, 1);
        lines_.clear();
        for (std::int32_t i = 0; i < empties; ++i)
            lines_.addCString("");
        for (std::int32_t i = 0; i < taken.count(); ++i)
            lines_.addCString(taken.textAt(i));
        // The values move down by the same number, so they stay with their lines.
        if (!lineValues_.empty())
            lineValues_.insert(lineValues_.begin(), std::size_t(empties), 0);
        count_.store(lines_.count(), std::memory_order_release);
    }
    linesChanged_.store(true, std::memory_order_release);
    setDirty();
}
