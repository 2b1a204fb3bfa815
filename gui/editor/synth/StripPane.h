#pragma once
// A row (or a column) of equal strips side by side. Each strip has a title, a menu
// that picks which of its pages is shown beside its header, and can be opened and
// closed; choosing a page, opening or closing a strip moves the strips that follow
// by the change in extent along the axis. In exclusive mode choosing a page in one
// strip first puts the previous current strip back on its empty page; in scrolling
// mode the strip whose page was chosen comes to the front. Main thread only.
//
// Geometry: every strip lives in its own pane (the strip's outer page switch) whose
// rectangle places the strip; what it holds is in the strip's own coordinates. An
// open strip is as long along the axis as its header (stripSize) plus the page it
// shows; a closed strip has no extent.
#include "GOPane.h"
#include "PointerArray.h"
#include "SimpleString.h"

#include <cstdint>

class FittedTextLabel;
class PageSwitchPane;
class PopupMenu;
class TextLabel;

// One page a strip can show: its name in the strip's menu and its pane (the
// builder's; the strip pane never deletes it).
struct StripPage {
    SimpleString name;
    GOPane* pane = nullptr;
};

// One strip. The builder fills name and pages; the strip pane builds the rest and,
// from then on, owns the record.
struct PaneStrip {
    SimpleString name;
    PointerArray pages;  // StripPage*
    PageSwitchPane* outer = nullptr;
    GOPane* content = nullptr;
    GOPane* closedPage = nullptr;
    GOPane* nullPage = nullptr;
    PageSwitchPane* inner = nullptr;
    TextLabel* background = nullptr;
    std::int32_t pageCount = 0;
    PopupMenu* menu = nullptr;
    FittedTextLabel* title = nullptr;
    std::int32_t labelX = 0;
    std::int32_t labelY = 0;
};

class StripPaneListener {
public:
    virtual ~StripPaneListener() = default;
    virtual void stripWillChange(std::int32_t strip) = 0;
    // page is -1 when "Show all strips" was chosen.
    virtual void stripChanged(std::int32_t strip, std::int32_t page) = 0;
};

class StripPane : public GOPane {
public:
    static constexpr const char* kShowAllText = "Show all strips";
    static constexpr std::int32_t kLabelX = 2;
    static constexpr std::int32_t kLabelY = 5;
    static constexpr std::int32_t kMenuDrop = 40;

    // Takes the records of `strips` (PaneStrip*) in order; the list itself stays the
    // caller's.
    StripPane(std::int32_t width, std::int32_t height, bool horizontal, std::int32_t stripSize, bool exclusive,
              bool scrolling, const PointerArray& strips, const kit::Color& stripBackground,
              StripPaneListener* listener);
    ~StripPane() override;
    const char* getTypeName() const override { return "StripPane"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;

    void selectPage(std::int32_t strip, std::int32_t page);
    void setStripPage(std::int32_t strip, std::int32_t page);
    void setStripOpen(std::int32_t strip, bool open);
    bool isStripOpen(std::int32_t strip) const;
    void closeCurrentPage();
    void scrollTo(std::int32_t index);
    void shiftStripsAfter(std::int32_t strip, std::int32_t delta);
    std::int32_t stripCount() const { return stripCount_; }
    // The page shown in the strip; -1 for no strip or the empty page.
    std::int32_t shownPage(std::int32_t strip) const;
    void setStripTitle(std::int32_t strip, const char* text);

    // ---- state, for tests and builders ----
    PaneStrip* strip(std::int32_t index) const;
    std::int32_t currentStrip() const { return currentStrip_; }
    std::int32_t scrollIndex() const { return scrollIndex_; }
    bool isHorizontal() const { return horizontal_ != 0; }
    std::int32_t getStripSize() const { return stripSize_; }
    // The strip's rectangle in the pane's coordinates (its outer pane's).
    kit::Rect stripRect(std::int32_t strip) const;
    // A rectangle's extent along the axis.
    double extentOf(const kit::Rect& r) const;

private:
    void moveStrip(PaneStrip* s, double delta);
    // Sizes the strip's panes to its header plus the page it shows (nothing when
    // closed), keeping the strip where it is.
    void fitStrip(PaneStrip* s);
    double pageExtent(PaneStrip* s, std::int32_t page) const;

    std::int32_t width_;
    std::int32_t height_;
    std::uint8_t horizontal_;
    std::int32_t crossSize_;
    std::int32_t stripSize_;
    std::int32_t stripWidth_;
    std::int32_t stripHeight_;
    std::int32_t currentStrip_ = 0;
    std::int32_t scrollIndex_ = 0;
    std::uint8_t scrolling_;
    std::uint8_t exclusive_;
    PointerArray strips_;
    std::int32_t stripCount_ = 0;
    StripPaneListener* listener_;
};
