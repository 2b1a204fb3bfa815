#pragma once
// Panes that show one of several pages in the same place. `PageSwitchPane` keeps an
// ordered list of pages (child panes) with exactly one attached to its container;
// hidden pages stay registered so parameter values still reach them. Switches are
// announced to a `PageListener` and mirrored in linked panes through a `PageGroup`.
// The concrete panes pick the page with a strip switch, a row of tabs or a menu;
// `TwoPagePane` uses an empty and a content page to show or hide its content.
#include "GOPane.h"
#include "IntArray.h"
#include "KitTypes.h"

#include <cstdint>
#include <vector>

class ImageControl;
class PageSwitchPane;
class PopupMenu;
class ProgressDisplay;
class StripSwitch;
class TextLabel;

namespace kit {
class FontDesc;
}

class PageListener {
public:
    virtual ~PageListener() = default;
    virtual void pageChanged(std::int32_t index, PageSwitchPane* pane) = 0;
    virtual void pageWillChange(std::int32_t index, PageSwitchPane* pane) = 0;
};

// Links page panes: pages firstPage..lastPage of each pane (no upper bound for a
// negative lastPage) form the group's common page sequence, the pane's firstPage
// standing for the group's page 0.
struct PageGroup {
    struct Entry {
        std::int32_t groupNumber;
        PageSwitchPane* pane;
        std::int32_t lastPage;
        std::int32_t firstPage;
    };
    bool enabled = false;
    std::vector<Entry> entries;
    // Set while a switch is mirrored, so the linked panes do not mirror it back.
    bool busy = false;

    static void addPane(PageGroup* group, PageSwitchPane* pane, std::int32_t groupNumber, std::int32_t lastPage,
                        std::int32_t firstPage);
    static void removePane(PageGroup* group, PageSwitchPane* pane);
};

class PageSwitchPane : public GOPane {
public:
    // The state code that makes a linked pane adopt its group's page.
    static constexpr std::int32_t kAdoptGroupPage = 6;

    PageSwitchPane(GOControlListener* owner, std::int32_t paneId, std::int32_t notifyAlways);
    ~PageSwitchPane() override;

    virtual void addPage(GOPane* page, const char* title);
    // Replaces the page at index (0..pageCount-1) and returns the old one, not deleted.
    virtual GOPane* setPage(std::int32_t index, GOPane* page);
    virtual void showPage(std::int32_t index, bool force);
    virtual void setPageListener(PageListener* listener) { pageListener_ = listener; }

    void notifySubPanes(std::int32_t code) override;
    void moveContent(double x, double y, bool absolute, bool moveSelf) override;
    void getContentBounds(kit::Rect& out) override;

    void showPageWith(PaneController* controller, std::int32_t index, bool force);
    // Switches without the subclasses' showPage behaviour.
    void selectPage(std::int32_t index);
    void setOtherPagesVisible(bool visible);

    std::int32_t getPageCount() const { return std::int32_t(pages_.size()); }
    std::int32_t getCurrentPage() const { return currentPage_; }
    GOPane* pageAt(std::int32_t index) const;
    PageGroup* getPageGroup() const { return pageGroup_; }
    void setPageGroup(PageGroup* group) { pageGroup_ = group; }
    void setInsertBehind(bool behind) { insertBehind_ = behind ? 1 : 0; }
    const char* getTypeName() const override { return "PageSwitchPane"; }

protected:
    std::vector<GOPane*> pages_;
    std::int32_t currentPage_ = -1;
    PageListener* pageListener_ = nullptr;
    PageGroup* pageGroup_ = nullptr;
    std::int32_t notifyAlways_;
    std::int32_t insertBehind_ = 1;
};

// Page 0 is empty, page 1 holds everything added to the pane.
class TwoPagePane : public PageSwitchPane {
public:
    TwoPagePane(GOControlListener* owner, std::int32_t paneId);
    ~TwoPagePane() override;

    void addControl(kit::Control* control) override;
    void addView(kit::View* view) override;
    void removeOwnedView(kit::View* view, bool reindex) override;
    void addSubPane(GOPane* pane) override;
    void removeSubPane(GOPane* pane, bool unregister) override;
    void setBackground(kit::Bitmap* bitmap, std::int32_t x, std::int32_t y) override;
    void setBackground(kit::Bitmap* bitmap) override;
    void setSecondBackground(kit::Bitmap* bitmap, std::int32_t x, std::int32_t y);
    bool isContentShown() const { return currentPage_ == 1; }
    GOPane* contentPage() const { return contentPage_; }
    GOPane* emptyPage() const { return emptyPage_; }

protected:
    GOPane* contentPage_;
    GOPane* emptyPage_;
};

class TwoPageImagePane : public TwoPagePane {
public:
    // With a bitmap, an image control of width by height at x, y joins the content.
    TwoPageImagePane(kit::Bitmap* bitmap, GOControlListener* owner, std::int32_t x, std::int32_t y,
                     std::int32_t width, std::int32_t height, std::int32_t unused, std::int32_t paneId);
    ~TwoPageImagePane() override;
    virtual void showContent(bool show, PaneController* controller);
    // Called before the content hides; nothing here.
    virtual void contentWillHide() {}
    // The editor opening or closing hides the content again.
    void notifySubPanes(std::int32_t code) override;
    void setSubPanesActive(bool) override {}
    ImageControl* image() const { return image_; }

protected:
    ImageControl* image_ = nullptr;
};

class ProgressPane : public TwoPageImagePane {
public:
    ProgressPane(kit::Bitmap* bitmap, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                 const char* text);
    ~ProgressPane() override;
    // The display follows the figure, and the content shows when it was hidden.
    void setProgress(std::int32_t value);
    ProgressDisplay* progress() const { return progress_; }

private:
    ProgressDisplay* progress_;
};

class SwitchedPagePane : public PageSwitchPane {
public:
    SwitchedPagePane(std::int32_t stateCount, kit::Bitmap* bitmap, std::int32_t x, std::int32_t y,
                     GOControlListener* owner, std::int32_t paneId, const IntArray* segmentWidths);
    ~SwitchedPagePane() override;
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void showPage(std::int32_t index, bool force) override;
    StripSwitch* pageSwitch() const { return switch_; }
    std::int32_t keepSwitchOnTop = 1;

private:
    StripSwitch* switch_;
    std::int32_t stateCount_;
};

class TabPane : public PageSwitchPane {
public:
    // The tabs' left edge at which a row of horizontal tabs ends.
    static constexpr std::int32_t kRowEnd = 1061;

    TabPane(std::int32_t tabCount, std::int32_t x, std::int32_t y, std::int32_t tabWidth, std::int32_t tabHeight,
            std::int32_t titleWidth, std::int32_t titleHeight, GOControlListener* owner, std::int32_t paneId,
            std::int32_t unused1, std::int32_t unused2, bool keepColoursBeyondTabs, const kit::Color& unselectedColour,
            const kit::Color& selectedColour, kit::FontDesc* font, bool multiSelect, bool verticalTabs,
            std::int32_t firstKey, std::int32_t notifyAlways);
    ~TabPane() override;

    void addPage(GOPane* page, const char* title) override;
    void showPage(std::int32_t index, bool force) override;
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void clearSelection() { selection_.clear(); }

    TextLabel* tabAt(std::int32_t index) const;
    TextLabel* titleLabel() const { return titleLabel_; }
    std::int32_t startX() const { return startX_; }
    std::int32_t startY() const { return startY_; }
    const IntArray& selection() const { return selection_; }

private:
    void applyUnselectedColours(std::int32_t tab);
    static bool isBlackKey(std::int32_t key);

    std::int32_t startX_, startY_;
    bool multiSelect_, verticalTabs_;
    std::int32_t firstKey_;
    IntArray selection_;
    std::int32_t tabWidth_, tabHeight_, tabCount_;
    bool keepColoursBeyondTabs_;
    kit::Color unselectedColour_, selectedColour_;
    std::vector<TextLabel*> tabs_;
    kit::FontDesc* font_;
    std::int32_t cursorX_, cursorY_;
    TextLabel* titleLabel_ = nullptr;
};

class MenuPagePane : public PageSwitchPane {
public:
    MenuPagePane(std::int32_t x, std::int32_t y, GOControlListener* owner, std::int32_t paneId,
                 std::int32_t labelWidth, std::int32_t labelHeight, std::int32_t unused, const kit::Color& labelColour);
    ~MenuPagePane() override;
    void addPage(GOPane* page, const char* title) override;
    void showPage(std::int32_t index, bool force) override;
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    PopupMenu* menu() const { return menu_; }
    TextLabel* label() const { return label_; }

private:
    PopupMenu* menu_;
    TextLabel* label_ = nullptr;
};
