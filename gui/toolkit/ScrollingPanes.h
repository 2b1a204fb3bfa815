#pragma once
// Panes with a fixed face or a scrolled content: the bitmap pane shows one bitmap (or a
// grey box) as its face; the scroll pane turns it into a viewport whose owned views and
// child panes scroll (or zoom) under one or two scroll bars; the text table pane is a
// scrolling table of text cells; the radio group pane is a row or column of buttons of
// which one is chosen, bound to one parameter.
//
// Views of a pane sit in the pane's own coordinates: the face covers (0, 0) to the
// pane's width and height.
#include "GOPane.h"
#include "SliceSequence.h"
#include "TextButton.h"

#include <cstdint>
#include <vector>

class ImageControl;
class WhiteTextLabel;
class ScrollBar;
class TextLabel;

class BitmapPane : public GOPane {
public:
    // With a bitmap the pane takes the bitmap's size and shows it; without one a grey
    // label (or, with buttonFace, a text button) is its face; noFace leaves it bare.
    BitmapPane(kit::Bitmap* bitmap, GOControlListener* owner, double x, double y, double width, double height,
               bool buttonFace, std::int32_t paneId, bool noFace);
    ~BitmapPane() override;
    virtual TextLabel* getFaceLabel() { return faceLabel_; }
    virtual ImageControl* getFaceImage() { return faceImage_; }

protected:
    TextLabel* faceLabel_ = nullptr;
    ImageControl* faceImage_ = nullptr;
};

class ScrollPane : public BitmapPane {
public:
    // The view attributes of a view's home position (doubles) and horizontal zoom anchor.
    static constexpr std::int32_t kHomeXAttribute = 2;
    static constexpr std::int32_t kHomeYAttribute = 3;
    static constexpr std::int32_t kZoomAnchorAttribute = 4;
    enum ZoomMode : std::int32_t { kNoZoom = 0, kZoomBoth = 1, kZoomHorizontal = 2, kZoomVertical = 3 };

    ScrollPane(kit::Bitmap* bitmap, GOControlListener* owner, double x, double y, double width, double height,
               bool verticalBar, bool horizontalBar, std::int32_t lineStepY, std::int32_t lineStepX,
               bool steppedBar, std::int32_t zoomMode, kit::FontDesc* overlayFont, std::int32_t autoHideBar);

    virtual void markDirty(bool dirty);
    // The overlay's drag hook: scrolls sideways by the drag, or with shift, command or
    // control held passes the gesture to the owner.
    virtual void dragScroll(bool release, kit::Control* control, double x);

    void updateScrollbars(bool remeasure);
    void scrollBy(std::int32_t dx, std::int32_t dy, bool updateBars);
    void recordHomePositions();
    void applyOffsets();
    bool hideOutside();
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;

    std::int32_t getOffsetX() const { return offsetX_; }
    std::int32_t getOffsetY() const { return offsetY_; }
    std::int32_t getContentHeight() const { return contentHeight_; }
    std::int32_t getContentWidth() const { return contentWidth_; }
    float getZoom() const { return zoom_; }
    ScrollBar* getVerticalBar() const { return verticalBar_; }
    ScrollBar* getHorizontalBar() const { return horizontalBar_; }
    TextButton* getOverlay() const { return overlay_; }
    void setDragScrollEnabled(bool on) { dragScrollEnabled_ = on ? 1 : 0; }
    bool verticalBarWanted() const { return verticalBarWanted_ != 0; }
    bool horizontalBarWanted() const { return horizontalBarWanted_ != 0; }

private:
    class DragHook : public TextButtonListener {
    public:
        explicit DragHook(ScrollPane* pane) : pane_(pane) {}
        std::int32_t textButtonDragged(std::int32_t phase, TextButton* button, std::int32_t, double x, double,
                                       double, double, kit::View*, std::int32_t, std::int32_t, std::int32_t) override
        {
            pane_->dragScroll(phase == 1, button, x);
            return 0;
        }

    private:
        ScrollPane* pane_;
    };

    bool isFrameView(const kit::View* view) const;
    void measure();
    void recordHomes(GOPane* pane);
    void applyOffsetsTo(GOPane* pane);
    bool hideOutsideIn(GOPane* pane, double originX, double originY);

    DragHook dragHook_{this};
    TextButton* overlay_ = nullptr;
    std::int32_t verticalBarWanted_;
    std::int32_t horizontalBarWanted_;
    ScrollBar* verticalBar_ = nullptr;
    ScrollBar* horizontalBar_ = nullptr;
    bool measured_ = false;
    std::int32_t contentHeight_ = 0;
    std::int32_t contentWidth_ = 0;
    std::int32_t lineStepY_;
    std::int32_t lineStepX_;
    std::int32_t offsetY_ = 0;
    std::int32_t offsetX_ = 0;
    std::int32_t steppedBar_;
    std::int32_t zoomMode_;
    float zoom_ = 1;
    std::int32_t autoHideBar_;
    std::int32_t dragScrollEnabled_ = 0;
    std::int32_t dragLastX_ = -9999;
    double viewWidth_;
    double viewHeight_;
};

class TextTablePane : public ScrollPane {
public:
    static constexpr std::int32_t kRowHeight = 20;
    // A column width below 0 shares the width (less the bar's 14) equally.
    TextTablePane(GOControlListener* owner, double x, double y, double width, double height,
                  std::int32_t columnCount, std::int32_t columnWidth);
    ~TextTablePane() override;
    TextLabel* addCell(std::int32_t row, std::int32_t column, const char* text, std::int32_t alignment);
    std::int32_t getColumnWidth() const { return columnWidth_; }
    std::int32_t getTableHeight() const { return tableHeight_; }
    int cellCount() const { return int(cells_.size()); }
    TextLabel* cellAt(int i) const { return cells_[std::size_t(i)]; }

private:
    std::int32_t tableX_ = 0, tableY_ = 0, tableWidth_, tableHeight_, columnCount_, columnWidth_;
    std::vector<TextLabel*> cells_;
};

class RadioGroupPane : public GOPane {
public:
    // names: null-terminated; each next button lies one button lower (vertical) or to the right.
    RadioGroupPane(double x, double y, GOControlListener* owner, std::int32_t paneId, const char* const* names,
                   bool vertical, double buttonWidth, double buttonHeight);
    ~RadioGroupPane() override;
    virtual void chooseIndex(std::int32_t index);
    virtual std::int32_t getIndex() const;
    virtual std::int32_t indexOf(const kit::Control* button) const;
    // Clamps to the buttons, lights the chosen one and darkens the others.
    void showIndex(std::int32_t index);
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setParameter(std::int32_t index, float value) override;
    void setHotSpot(void*, const kit::Rect&) override {}

    std::int32_t getButtonCount() const { return buttonCount_; }
    StyledTextLabel* buttonAt(int i) const { return buttons_[i]; }
    TextLabel* getValueHolder() const { return valueHolder_; }

private:
    std::int32_t buttonCount_ = 0;
    StyledTextLabel** buttons_ = nullptr;
    TextLabel* valueHolder_ = nullptr;
};

// Maps a tick (at a ticks-per-quarter count) to an x position of a slice sequence view.
class TickPositionMapper {
public:
    virtual ~TickPositionMapper() = default;
    virtual double tickToX(double tick, double ticksPerQuarter) = 0;
};

// A slice sequence drawn as a row of coloured boxes on a time line.
class SliceSequenceView : public BitmapPane {
public:
    // boxColour null: the first theme colour. boxAlignment 1 centres a fixed-width box
    // on its position; with clipToPane steps outside the pane are left out.
    SliceSequenceView(GOControlListener* owner, double x, double y, TickPositionMapper* positionMapper,
                      std::int32_t fixedBoxWidth, std::int32_t boxHeight, const kit::Color* boxColour,
                      std::int32_t boxAlignment, double width, std::int32_t clipToPane);
    ~SliceSequenceView() override;
    // Null resets the stored sequence to one bar and draws nothing. playPosition is in
    // quarters (negative: counted back from the end); markEnds repeats the first and
    // last ten steps in grey after the end and before the start.
    void showSequence(const SliceSequence* sequence, bool showBoxWidths, const float* playPosition, bool markEnds);
    StyledTextLabel* boxAt(int index);
    int boxCount() const { return int(boxes_.size()); }
    const SliceSequence& getSequence() const { return sequence_; }
    void setPixelsPerQuarter(float pixels) { pixelsPerQuarter_ = pixels; }
    float getPixelsPerQuarter() const { return pixelsPerQuarter_; }
    WhiteTextLabel* getClickArea() const { return clickArea_; }

private:
    double xOfTick(double tick) const;
    void deleteBoxes();

    std::vector<StyledTextLabel*> boxes_;
    TickPositionMapper* positionMapper_;
    WhiteTextLabel* clickArea_ = nullptr;
    SliceSequence sequence_;
    std::int32_t fixedBoxWidth_;
    std::int32_t boxHeight_;
    std::int32_t boxAlignment_;
    kit::Color boxColour_;
    std::int32_t clipToPane_;
    float pixelsPerQuarter_ = 64;
};
