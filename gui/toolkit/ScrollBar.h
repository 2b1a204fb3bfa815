#pragma once
// The toolkit's scroll bar, horizontal or vertical. It knows a total, the visible part
// and the position of the visible part in its owner's units, draws only its thumb from
// three skin pictures (the track is the owner's background), and pages on a click beside
// the thumb, follows a thumb drag and pages by the visible part on a wheel turn. After
// every change it tells its listener, who reads the new position with getRange.
#include "ImageControl.h"

#include <cstdint>

class GOPane;

// A view that knows how to put itself (and any parts of its own) into a pane.
class PaneMember {
public:
    virtual ~PaneMember() = default;
    virtual void addTo(GOPane* pane) = 0;
    virtual void removeFrom(GOPane* pane) = 0;
};

// The bitmap ids of the thumb pictures of every scroll bar.
struct ScrollBarSkin {
    std::int32_t horizontalStart;
    std::int32_t horizontalEnd;
    std::int32_t horizontalMiddle;
    std::int32_t verticalStart;
    std::int32_t verticalEnd;
    std::int32_t verticalMiddle;
};
extern ScrollBarSkin scrollBarSkin;
// The alternative thumbs (the editor's) or the ones the library starts with.
void setScrollBarSkin(bool alternative);
// The vertical thumb pictures of the custom control pages' skin (null: none).
void setCustomScrollThumb(kit::Bitmap* start, kit::Bitmap* middle, kit::Bitmap* end);

class ScrollBar : public ImageControl, public PaneMember {
public:
    // The width panes reserve for a scroll bar.
    static constexpr std::int32_t kThickness = 15;
    // The picture whose height is the length of a bar made with length 4.
    static constexpr std::int32_t kDefaultLengthId = 2048;

    // `length` less 4 is the bar's length; the thickness is the vertical thumb middle's width.
    ScrollBar(double x, double y, std::int32_t length, kit::ControlListener* listener, bool vertical,
              std::int32_t pageOverlap);
    const char* getTypeName() const override { return "ScrollBar"; }

    // Keeps visible inside 0 .. total and position inside 0 .. total - visible; redraws
    // without telling the listener.
    virtual void setRange(float total, float visible, float position);
    void getRange(float& total, float& visible, float& position) const;
    static std::int32_t thickness() { return kThickness; }
    void moveBy(double dx, double dy);
    bool owns(const kit::View* view) const { return view && view == this; }
    void addTo(GOPane* pane) override;
    void removeFrom(GOPane* pane) override;

    void setCustomSkin(std::int32_t on) { customSkin_ = on; setDirty(); }
    std::int32_t getCustomSkin() const { return customSkin_; }
    bool isVertical() const { return vertical_; }
    std::int32_t getPageOverlap() const { return pageOverlap_; }
    void setPageOverlap(std::int32_t overlap) { pageOverlap_ = overlap; }
    bool isDragging() const { return dragging_; }

    // The thumb along the bar's axis, in the bar's parent coordinates. Raises a total
    // or visible part below 0.01 (and a total below the visible part) in the bar.
    struct Thumb {
        std::int32_t trackStart;
        std::int32_t trackEnd;
        std::int32_t length;
        std::int32_t start;
        std::int32_t end;
    };
    Thumb thumbGeometry();

    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;
    bool onWheel(const kit::Point& where, float distance, std::int32_t buttons) override;

private:
    double along(const kit::Point& p) const { return vertical_ ? p.y : p.x; }
    void changed();

    float total_ = 0;
    float visible_ = 0;
    float position_ = 0;
    bool vertical_;
    std::int32_t pageOverlap_;
    std::int32_t dragStartCoordinate_ = 0;
    std::int32_t lastCoordinate_ = -1;
    std::int32_t dragDelta_ = 0;
    double travel_ = 0;
    float dragStartPosition_ = 0;
    float dragRange_ = 0;
    std::int32_t customSkin_ = 0;
    // Moves count only between a click on the thumb and the release, so a paging click
    // held and moved does not jump to an old drag's place.
    bool dragging_ = false;
};
