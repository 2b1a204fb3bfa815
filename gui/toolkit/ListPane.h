#pragma once
// The toolkit's list box with a scroll bar: a pane holding one text list (or one
// wrapped text) and a vertical bar kept in step with it. It is also a popup menu whose
// menu side is never shown: the operations menu clients use to fill, query and select
// entries are answered by the list, so code written for a menu can drive a visible list.
//
// The pane is two views (the pane and the unshown menu); it is placed, kept and
// released as the pane (`GOPane`).
#include "GOPane.h"
#include "PopupMenu.h"
#include "TextList.h"

#include <cstdint>

class ScrollBar;
class SimpleString;
class StringList;
class WrappedTextList;

class ListPane : public GOPane, public PopupMenu, public TextListScrollOwner {
public:
    // The list kind: a text list, or (below 0) a wrapped text.
    static constexpr std::int32_t kTextList = 1;
    static constexpr std::int32_t kWrappedText = -1;

    // The pane spans x, y to x + listWidth + 14, y + listHeight; its views are placed in
    // its own coordinates. `unused` is accepted for the callers' sake.
    ListPane(double x, double y, GOControlListener* owner, std::int32_t paneId, kit::Bitmap* listBackground,
             double listWidth, double listHeight, std::int32_t fontStyle, std::int32_t listKind,
             double backgroundOffsetX, double backgroundOffsetY, bool multiSelect, std::int32_t alignment,
             std::int32_t lineHeight, double listOffsetY, double listOffsetX, std::int32_t indent,
             std::int32_t unused, bool addScrollBar);
    ~ListPane() override;
    const char* getTypeName() const override { return "ListPane"; }
    bool isTypeOf(const char* typeName) const override;

    // ---- the list's operations ----
    std::int32_t getSelectedIndex() const override;
    std::int32_t getSelectedIndexInt() const { return getSelectedIndex(); }
    void select(std::int32_t index, std::int32_t mode);
    std::int32_t selectedRow() const;
    void setBounds(double x, double y, double width, double height);
    void setIndent(std::int32_t pixels);
    bool selectText(const char* text);
    void scrollToSelection();
    void setAllMode(bool on);
    float getValue() const override;
    void getSelection(StringList& out) const;
    void addLine(const char* text);
    void setText(const char* text);
    bool getLineText(std::int32_t index, SimpleString& out) const;
    bool getLineTextString(std::int32_t index, SimpleString& out) const;
    void clear();
    std::int32_t lineCount() const;
    void moveBy(double dx, double dy) override;
    TextList* getList() const { return list_; }
    ScrollBar* getScrollBar() const { return scrollBar_; }
    void copyFrom(ListPane* other);
    void setListVisible(bool visible);

    void updateScrollbar();
    void setTopLine(std::int32_t line);
    // The next line (the first after the last) or the previous one (the last before the
    // first) becomes current and is scrolled into view.
    void stepSelection(bool forward);

    // ---- the pane's side ----
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    // The list and the bar move relative to where they are; absolute moves are not made.
    void moveContent(double x, double y, bool absolute, bool moveSelf) override;
    void refreshScrollBar() override { updateScrollbar(); }

    // ---- the menu's side, answered by the list ----
    void setVisible(bool visible) override { setListVisible(visible); }
    kit::MenuItem* addEntry(const char* text, std::int32_t position = -1, std::int32_t flags = 0) override;
    kit::MenuItem* addEntry(kit::MenuItem* item, std::int32_t position = -1) override;
    bool removeAllEntry() override;
    std::int32_t countEntries() override { return lineCount(); }
    std::int32_t getNbEntries() const { return lineCount(); }
    std::int32_t getCurrentIndex() const { return getSelectedIndex(); }
    kit::MenuItem* getEntry(std::int32_t) const { return nullptr; }
    bool getEntryText(std::int32_t index, SimpleString& out, bool positions) override;
    void selectIndex(std::int32_t index, bool notify = false) override;
    bool selectByText(const SimpleString& text, bool append) override;
    void collectSelectedTexts(StringList& out) override { getSelection(out); }
    void copyFrom(PopupMenu* other) override;
    kit::View* getView() const { return list_; }

private:
    TextList* list_ = nullptr;
    ScrollBar* scrollBar_ = nullptr;
};
