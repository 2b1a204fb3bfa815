#pragma once
// Two lists built on the text list: a grid that lays its entries out in several
// columns and scrolls by a column of rows, and a list showing one word-wrapped text
// that is edited as a whole.
#include "TextList.h"

class GridTextList : public TextList {
public:
    GridTextList(double x, double y, kit::ControlListener* listener, std::int32_t tag, kit::Bitmap* background,
                 double width, double height, std::int32_t fontStyle, double backgroundOffsetX,
                 double backgroundOffsetY, bool multiSelect, std::int32_t alignment, kit::FontDesc* font,
                 std::int32_t lineHeight, bool ellipsis, std::int32_t indent, std::int32_t columns);
    const char* getTypeName() const override { return "GridTextList"; }

    std::int32_t getColumns() const { return columns_; }
    // The width of one column: the view's width shared by the columns, cut to whole units.
    std::int32_t columnWidth() const;
    // The columns the last drawing drew.
    std::int32_t columnsDrawnLastTime() const { return columnsDrawn_; }

    void draw(kit::DrawContext* context) override;
    void scrollToSelection(std::int32_t row) override;
    void pageUp() override;
    void pageDown() override;
    void lineUp() override;
    void lineDown() override;
    void getScrollInfo(float& total, float& visible, float& position) const override;
    bool setScrollPixel(float pixels) override;
    std::int32_t lineAt(const kit::Point& where) const override;
    std::int32_t lineX() const override;
    std::int32_t selectedLineY() const override;

private:
    std::int32_t columns_;
    std::int32_t columnsDrawn_ = 0;
};

class WrappedTextList : public TextList {
public:
    using TextList::TextList;
    const char* getTypeName() const override { return "WrappedTextList"; }

    // Wraps again with the real context when the text was wrapped without one.
    void draw(kit::DrawContext* context) override;
    // A click clears the selection; with shift on an editable list it opens the whole
    // text in the edit field.
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
};
