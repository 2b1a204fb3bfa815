#pragma once
// The toolkit's list box: a column of text lines that scrolls by whole lines, selects
// one line or several, renames the current line in place, reorders lines by dragging,
// and carries tags, ticks, ratings and a second column for its owner to draw.
//
// The lines live under a mutex of their own, so a worker thread may append lines while
// the editor thread draws; every other field belongs to the editor thread. The mutex
// is never held while the list calls out (listener, edit field, frame, painter), so a
// worker adding lines cannot deadlock with the editor.
#include "GOControlListener.h"
#include "GrowableArray.h"
#include "ImageControl.h"
#include "SimpleString.h"
#include "StringList.h"
#include "Timers.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class TextEditField;

// Paints the list's background before the lines; the offset is the pixels scrolled.
class TextListBackgroundPainter {
public:
    virtual ~TextListBackgroundPainter() = default;
    virtual void paint(kit::DrawContext* context, const kit::Rect& rect, std::int32_t verticalOffset) = 0;
};

// Gives the colours of a tagged line (none: the list's default tag colour).
class TagColorProvider {
public:
    virtual ~TagColorProvider() = default;
    virtual void colours(const char* lineText, std::vector<kit::Color>& out) = 0;
};

// The pane that keeps a scroll bar beside the list: told when a drag scrolled the list.
class TextListScrollOwner {
public:
    virtual ~TextListScrollOwner() = default;
    virtual void refreshScrollBar() = 0;
};

// The two process-wide selection colours of lists; the editor sets both when it opens.
extern kit::Color listSelectionColor;
extern kit::Color listSelectionColorAlt;

class TextList : public ImageControl, public GOControlListener {
public:
    // The time a click must be held before moving the mouse reorders lines.
    static constexpr std::int32_t kDragDelayMs = 50;

    TextList(double x, double y, kit::ControlListener* listener, std::int32_t tag, kit::Bitmap* background,
             double width, double height, std::int32_t fontStyle, double backgroundOffsetX,
             double backgroundOffsetY, bool multiSelect, std::int32_t alignment, kit::FontDesc* font,
             std::int32_t lineHeight, bool ellipsis, std::int32_t indent);
    ~TextList() override;
    const char* getTypeName() const override { return "TextList"; }

    // ---- lines (each takes the lines' mutex; safe from any thread) ----
    void addLine(const char* text);
    // Makes the next growth of the lines take `count` more at once: a long list
    // filled line by line otherwise copies its buffer again every few dozen lines.
    void expectLines(std::int32_t count);
    void addLineWithValue(const char* text, std::int32_t value);
    void setLineValue(std::int32_t index, std::int32_t value);
    void clear();
    virtual std::int32_t lineCount() const { return count_.load(std::memory_order_acquire); }
    // The line's text in a string of its own length; "" outside the lines.
    void getLineText(std::int32_t index, SimpleString& out) const;
    virtual void getAllText(SimpleString& out) const;
    // First line equal to the text without regard to case, or with `prefix` the first
    // starting with it; -1 when none.
    std::int32_t findLine(const char* text, bool prefix) const;
    // First line equal to the text exactly; -1 when none.
    std::int32_t indexOf(const char* text) const;
    void copyLinesFrom(const TextList& other);
    void copyFrom(const TextList& other);
    std::int32_t lineValue(std::int32_t index) const;

    // ---- selection ----
    void select(std::int32_t index, bool replace);
    virtual bool selectText(const char* text, bool replace);
    void selectAt(const kit::Point& where, bool replace);
    std::int32_t getSelectedIndex() const { return currentLine_; }
    std::int32_t getAnchorLine() const { return anchorLine_; }
    void getSelection(StringList& out) const { out.copyFrom(selection_, 1); }
    std::int32_t selectedRow() const;
    void setValue(float value) override;
    float getValue() const override;

    // ---- appearance ----
    virtual void setAllMode(bool on);
    // Word-wraps the text into lines to the list's width (measured with the context, or
    // estimated from the font size without one: then the next draw of a wrapped list
    // wraps again). Line feeds and carriage returns break lines, a pair of them once.
    virtual void setText(const char* text, kit::DrawContext* context, bool clearFirst);
    // Width of the characters first to last (both included) of the text; 0 when last
    // lies before first.
    std::int32_t textWidth(std::int32_t first, std::int32_t last, const char* text, kit::DrawContext* context);
    bool isWrapPending() const { return wrapPending_; }
    bool isAllMode() const { return allMode_; }
    void setCheckBitmap(kit::Bitmap* bitmap);
    void setSelectionBitmap(kit::Bitmap* bitmap);
    void setMarkerBitmap(kit::Bitmap* bitmap);
    void setTagIcon(kit::Bitmap* bitmap);
    virtual void setIndent(std::int32_t pixels);
    void setTagList(const StringList* list, TagColorProvider* provider);
    // True when the list differed from the ticked lines and replaced them.
    bool setMarkedList(const StringList& list);
    void setRatingBitmap(kit::Bitmap* bitmap, std::int32_t steps);
    void setSecondColumn(const StringList* keys, const StringList* values, kit::Bitmap* icon,
                         const char* defaultText);
    void setTwoLineMode(bool on, std::int32_t lineHeight);
    void setTextColor(const kit::Color& c) { textColor_ = c; setDirty(); }
    void setSelectionColor(const kit::Color& c) { selectionColor_ = c; setDirty(); }
    // The colours of a tagged line: the provider's, else the default tag colour.
    void tagColours(const char* lineText, std::vector<kit::Color>& out) const;

    // Set directly by the owning pane.
    void setEditable(bool on) { editable_ = on; }
    void setTagEditing(bool on) { tagEditing_ = on; }
    void setSelectionStyle(std::int32_t style) { selectionStyle_ = style; setDirty(); }
    void setBackgroundPainter(TextListBackgroundPainter* painter) { backgroundPainter_ = painter; setDirty(); }
    void setOwnerListPane(TextListScrollOwner* owner) { ownerListPane_ = owner; }
    void setCentreVertically(bool on) { centreVertically_ = on; }
    void setEllipsis(bool on) { ellipsis_ = on; }
    // The note the list draws, word-wrapped in grey, while it has no lines: what
    // the emptiness means and how to fill it. "" draws nothing.
    void setEmptyNote(const char* note);
    const char* emptyNote() const { return emptyNote_.text(); }
    // Where the last drawing put the note's lines (empty when none was drawn).
    const std::vector<std::string>& drawnNoteLines() const { return drawnNoteLines_; }

    // ---- geometry and scrolling ----
    virtual void setBounds(double x, double y, double width, double height);
    void setTopLine(std::int32_t line);
    virtual void scrollToSelection(std::int32_t row);
    virtual void pageUp();
    virtual void pageDown();
    virtual void lineUp();
    virtual void lineDown();
    virtual void getScrollInfo(float& total, float& visible, float& position) const;
    virtual bool setScrollPixel(float pixels);
    virtual std::int32_t lineAt(const kit::Point& where) const;
    virtual std::int32_t lineX() const;
    virtual std::int32_t selectedLineY() const;

    // ---- editing and dragging ----
    virtual void setDragReorder(bool on) { dragReorder_ = on; }
    // The last drag's lines; true once per drag.
    virtual bool takeMove(std::int32_t& from, std::int32_t& to);
    virtual void editFieldChanged(kit::DrawContext* context, kit::Control* control);
    void valueChanged(kit::DrawContext* context, kit::Control* control) override
    {
        editFieldChanged(context, control);
    }

    // ---- the kit's events ----
    // Dirty also while lines added by any thread wait to be drawn.
    bool isDirty() const override;
    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;
    bool onWheel(const kit::Point& where, float distance, std::int32_t buttons) override;

    // ---- read back by owners ----
    std::int32_t getTopLine() const { return topLine_; }
    std::int32_t getVisibleRows() const { return visibleRows_; }
    std::int32_t getLineHeight() const { return lineHeight_; }
    std::int32_t getIndent() const { return indent_; }
    std::int32_t getLastButtons() const { return lastButtons_; }
    TextEditField* getEditField() const { return editField_; }
    kit::Control* getWheelMarker() const { return wheelMarker_; }
    const StringList& getTagList() const { return tagList_; }
    const StringList& getMarkedList() const { return markedList_; }
    bool ratingsEnabled() const { return ratingsEnabled_; }
    kit::Bitmap* getRatingBitmap() const { return ratingBitmap_; }
    std::int32_t getRatingSteps() const { return ratingSteps_; }
    // The line whose rating was clicked, and the click's offset from the rating column
    // (-1 after an ordinary click).
    const SimpleString& ratingHitText() const { return ratingHitText_; }
    std::int32_t ratingHitLine() const { return ratingHitLine_; }
    std::int32_t ratingHitOffset() const { return ratingHitOffset_; }
    // The left edge of the ratings, as the last drawn line placed them.
    std::int32_t getRatingX() const { return ratingX_; }
    bool isTwoLineMode() const { return twoLineMode_; }
    const StringList* columnKeys() const { return columnKeys_; }
    const StringList* columnValues() const { return columnValues_; }
    kit::Bitmap* columnIcon() const { return columnIcon_; }
    const SimpleString& columnDefault() const { return columnDefault_; }
    kit::Bitmap* getCheckBitmap() const { return checkBitmap_; }
    kit::Bitmap* getSelectionBitmap() const { return selectionBitmap_; }
    const kit::Color& getTextColor() const { return textColor_; }
    const kit::Color& getSelectionColor() const { return selectionColor_; }
    std::int32_t linesDrawnLastTime() const { return linesDrawn_; }
    // Where the last drawing put each line's text: the line, its text box's left edge
    // and whether it got a tick.
    struct DrawnLine {
        std::int32_t index;
        double textX;
        bool ticked;
    };
    const std::vector<DrawnLine>& drawnLines() const { return drawnLines_; }

protected:
    // Draws line `index` in `row` of the view; called with the lines' mutex held.
    virtual void drawLine(kit::DrawContext* context, std::int32_t index, std::int32_t row);
    // Draws line `index` in `row` of the rectangle `r` (a column of a grid); called with
    // the lines' mutex held, after prepareLine.
    void drawLineIn(kit::DrawContext* context, std::int32_t index, std::int32_t row, const kit::Rect& r);
    // Takes what a line's drawing needs from outside the lock: the tag colours come from
    // a provider that may call back into the list.
    void prepareLine(std::int32_t index);
    // Forgets the last drawing's lines and the waiting line changes.
    void startDrawing();
    // Draws the rows of one column from line `first` into `r`; answers the lines drawn.
    std::int32_t drawRows(kit::DrawContext* context, std::int32_t first, const kit::Rect& r);
    // The line's text while the caller holds the mutex.
    const char* lineTextLocked(std::int32_t index) const { return lines_.textAt(index); }
    // The largest top line that still fills the view (0 with fewer lines than rows).
    std::int32_t maxTopLine() const;
    void openRename();

    std::int32_t lineHeight_;
    std::int32_t baseLineHeight_;
    std::int32_t fontStyle_;
    kit::FontDesc* font_;
    kit::Color textColor_;
    kit::Color selectionColor_;
    std::int32_t selectionStyle_ = 0;
    bool editable_ = false;
    TextEditField* editField_ = nullptr;
    kit::Bitmap* selectionBitmap_ = nullptr;
    kit::Bitmap* markerBitmap_ = nullptr;
    kit::Bitmap* checkBitmap_ = nullptr;
    kit::Bitmap* tagIcon_ = nullptr;
    bool allMode_ = false;
    std::int32_t currentLine_ = -1;
    std::int32_t anchorLine_ = -1;
    std::int32_t topLine_ = 0;
    std::int32_t visibleRows_;
    StringList selection_;
    StringList tagList_;
    StringList markedList_;
    TextListBackgroundPainter* backgroundPainter_ = nullptr;
    std::int32_t alignment_;
    ImageControl* wheelMarker_ = nullptr;
    bool wrapPending_ = false;
    bool ellipsis_;
    std::int32_t indent_;
    kit::Color tagColor_{127, 127, 127, 255};
    bool centreVertically_ = false;
    kit::Bitmap* ratingBitmap_ = nullptr;
    std::int32_t ratingSteps_ = 0;
    bool ratingsEnabled_ = false;
    std::vector<std::int32_t> lineValues_;
    std::int32_t ratingX_ = 0;
    SimpleString ratingHitText_{"", SimpleString::zeroed};
    std::int32_t ratingHitLine_ = 0;
    std::int32_t ratingHitOffset_ = -1;
    bool multiSelect_;
    bool tagEditing_ = false;
    StringList* columnKeys_ = nullptr;
    StringList* columnValues_ = nullptr;
    kit::Bitmap* columnIcon_ = nullptr;
    SimpleString columnDefault_{"", SimpleString::zeroed};
    bool dragReorder_ = false;
    bool movePending_ = false;
    std::int32_t moveFrom_ = 0;
    std::int32_t moveTo_ = 0;
    std::int32_t lastButtons_ = 0;
    Stopwatch dragTimer_;
    std::int32_t dragStart_ = 0;
    std::int32_t dragCurrent_ = 0;
    std::int32_t dragPrevious_ = 0;
    bool twoLineMode_ = false;
    TagColorProvider* tagColorProvider_ = nullptr;
    TextListScrollOwner* ownerListPane_ = nullptr;

private:
    // Guards lines_ and lineValues_; count_ mirrors the line count for lock-free reads.
    mutable std::mutex linesMutex_;
    StringList lines_;
    std::atomic<std::int32_t> count_{0};
    // Set by line changes from any thread (which must not touch the view's own flag).
    std::atomic<bool> linesChanged_{false};
    std::int32_t linesDrawn_ = 0;
    SimpleString drawText_{"", SimpleString::zeroed};
    SimpleString measureText_{"", SimpleString::zeroed};
    SimpleString preparedText_{"", SimpleString::zeroed};
    bool preparedTagged_ = false;
    std::vector<DrawnLine> drawnLines_;
    SimpleString emptyNote_{"", SimpleString::zeroed};
    std::vector<std::string> drawnNoteLines_;
    void drawEmptyNote(kit::DrawContext* context, const kit::Rect& r);
    std::string shown_;
    std::string shownUtf8_;
    std::vector<kit::Color> preparedColours_;
};
