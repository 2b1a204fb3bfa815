/*
 * Builds panes from labels, buttons and scroll bars, and moves or recolours those views as events
 * arrive. A scroll pane stores each view's home position as view attributes, measures the content
 * with its own frame views hidden, then places views at home less offset and hides those not
 * wholly in the viewport. Bar, wheel and drag events all end in the shared offsets or zoom, so
 * homes must be recorded before a zoom or drag can move anything. The radio group and the slice
 * view are separate: one keeps its choice in an invisible label, the other rebuilds its boxes for
 * each sequence shown.
 */
#include "ScrollingPanes.h"

#include "Bitmap.h"
#include "ControlEvents.h"
#include "ImageControl.h"
#include "ScrollBar.h"
#include "StyledLabels.h"
#include "TextLabel.h"
#include "ToolkitResources.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr kit::Color kBitmapPaneFaceGrey(127, 127, 127, 255);

// The edges are inclusive, so a view that exactly fills the viewport, as the face does, counts as
// inside.
bool liesWhollyInside(const kit::Rect& inner, const kit::Rect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

} // namespace

// ---- BitmapPane ---------------------------------------------------------------------------------

BitmapPane::BitmapPane(kit::Bitmap* bitmap, GOControlListener* owner, double x, double y, double width,
                       double height, bool buttonFace, std::int32_t paneId, bool noFace)
    : GOPane(owner, paneId)
{
    // A bitmap overrides the width and height passed in, so later code has to ask getViewSize()
    // for the real size.
    if (bitmap) {
        width = bitmap->getWidth();
        height = bitmap->getHeight();
    }
    const kit::Rect r(x, y, x + width, y + height);
    setViewSize(r, false);
    setMouseableArea(r);
    backgroundX_ = std::int32_t(x);
    backgroundY_ = std::int32_t(y);
    secondX_ = std::int32_t(x);
    secondY_ = std::int32_t(y);
    // Both face pointers stay null here, which is why users of faceLabel_ and faceImage_ test them
    // first.
    if (noFace)
        return;
    // The bitmap wins over buttonFace; at most one of faceImage_ and faceLabel_ is ever set.
    if (bitmap) {
        faceImage_ = new ImageControl(kit::Rect(0, 0, width, height), bitmap, 0, nullptr, -1);
        addControl(faceImage_);
        return;
    }
    if (buttonFace)
        faceLabel_ = new TextButton(nullptr, 0, 0, width, height, this, nullptr, -1, false, 0, nullptr,
                                    TextButton::kMove, 0, nullptr, false, kit::kWhite, kit::kWhite, kit::kNoColor,
                                    kit::kNoColor, kBitmapPaneFaceGrey, kBitmapPaneFaceGrey, nullptr);
    else
        faceLabel_ = new TextLabel(0, 0, width, height, this, 0, -1, 1);
    faceLabel_->setBackColor(kBitmapPaneFaceGrey);
    faceLabel_->viewKind = 3;
    addControl(faceLabel_);
}

// Deletes the face and the controls that derived panes added. Derived destructors have already run
// by then, so pointers they hold to these views must not be deleted there as well.
BitmapPane::~BitmapPane()
{
    deleteOwnedViews();
}

// ---- ScrollPane ---------------------------------------------------------------------------------

ScrollPane::ScrollPane(kit::Bitmap* bitmap, GOControlListener* owner, double x, double y, double width,
                       double height, bool verticalBar, bool horizontalBar, std::int32_t lineStepY,
                       std::int32_t lineStepX, bool steppedBar, std::int32_t zoomMode, kit::FontDesc* overlayFont,
                       std::int32_t autoHideBar)
    : BitmapPane(bitmap, owner, x, y, width, height, false, -1, false),
      verticalBarWanted_(verticalBar ? 1 : 0),
      horizontalBarWanted_(horizontalBar ? 1 : 0),
      lineStepY_(lineStepY),
      lineStepX_(lineStepX),
      steppedBar_(steppedBar ? 1 : 0),
      zoomMode_(zoomMode),
      autoHideBar_(autoHideBar)
{
    // Read back from the pane rather than from the arguments, because a bitmap may have replaced
    // them.
    viewWidth_ = getViewSize().width();
    viewHeight_ = getViewSize().height();
    // The overlay only reports: drag mode 2 keeps it in place while its hook scrolls.
    overlay_ = new TextButton(nullptr, 0, 0, viewWidth_, viewHeight_, this, &dragHook_, -1, false, 0, nullptr,
                              TextButton::kCallbackOnly, 0, nullptr, false, kit::kNoColor, kit::kNoColor,
                              kit::kNoColor, kit::kNoColor, kit::kNoColor, kit::kNoColor, nullptr);
    overlay_->setTransparency(true);
    overlay_->setBackColor(kit::kNoColor);
    overlay_->setFrameColor(kit::kNoColor);
    overlay_->setMouseEnabled(true);
    if (overlayFont)
        overlay_->setFont(overlayFont);
    addControl(overlay_);
    // A zooming pane gets no bars, whatever was asked for; the wheel changes zoom_ there instead.
    // Code elsewhere therefore has to allow for null bars.
    if (zoomMode != kNoZoom)
        return;
    const std::int32_t thickness = ScrollBar::thickness();
    if (verticalBar) {
        // With a height of 200 and a step of 40, 80 < 200 gives 30; with a step of 100 or more it
        // gives 0.
        const std::int32_t overlap = 2 * lineStepY < height ? 30 : 0;
        verticalBar_ = new ScrollBar(viewWidth_ - thickness + 1, 1, std::int32_t(viewHeight_), this, true, overlap);
        verticalBar_->setTag(-1);
        addControl(verticalBar_);
    }
    if (horizontalBar) {
        horizontalBar_ = new ScrollBar(1, viewHeight_ - thickness, std::int32_t(viewWidth_), this, false, 0);
        horizontalBar_->setTag(-1);
        addControl(horizontalBar_);
    }
}

// Tells the viewport's own parts from its content. Members that were not built are null, so a null
// view would match them; callers check for null first.
bool ScrollPane::isFrameView(const kit::View* view) const
{
    return view == overlay_ || view == faceLabel_ || view == faceImage_ || view == verticalBar_ ||
           view == horizontalBar_;
}

// Setting dirty spreads to the overlay and all views, while clearing touches only the pane's own
// flag.
void ScrollPane::markDirty(bool dirty)
{
    if (dirty) {
        overlay_->setDirty(true);
        markAllDirty();
    }
    setDirty(dirty);
}

// Takes the content size from the views as they stand. Callers make the owned views visible first,
// since hideOutside() may have hidden some of them.
void ScrollPane::measure()
{
    // The bars and the overlay frame the content; they are no part of its size.
    std::vector<kit::View*> frameViews{overlay_, verticalBar_, horizontalBar_};
    // The earlier visibility is kept per view, so a bar that was hidden automatically does not
    // reappear after measuring. Null entries are stored as false to keep the two lists in step.
    std::vector<bool> wasVisible;
    for (kit::View* v : frameViews) {
        wasVisible.push_back(v && v->isVisible());
        if (v)
            v->setVisible(false);
    }
    kit::Rect bounds;
    getContentBounds(bounds);
    for (std::size_t i = 0; i < frameViews.size(); ++i)
        if (frameViews[i])
            frameViews[i]->setVisible(wasVisible[i]);
    contentHeight_ = std::int32_t(bounds.height());
    contentWidth_ = std::int32_t(bounds.width());
    measured_ = true;
}

// Stores each view's present left and top as its home, in the coordinates of the pane that owns
// it, then does the same for all nested panes. Frame views get homes too, but applyOffsetsTo()
// passes over them.
void ScrollPane::recordHomes(GOPane* pane)
{
    for (int i = 0; i < pane->ownedViewCount(); ++i) {
        kit::View* view = pane->ownedViewAt(i);
        if (!view)
            break;
        const double x = view->getViewSize().left;
        const double y = view->getViewSize().top;
        view->setAttribute(kHomeXAttribute, sizeof x, &x);
        view->setAttribute(kHomeYAttribute, sizeof y, &y);
    }
    for (int i = 0; GOPane* child = pane->subPaneAt(i); ++i)
        recordHomes(child);
}

void ScrollPane::recordHomePositions()
{
    recordHomes(this);
}

// Call this after adding or moving content: it takes the current positions as homes, and a view
// without a home is not moved by applyOffsets(). With remeasure the scroll position returns to the
// top left and the content size is taken anew.
void ScrollPane::updateScrollbars(bool remeasure)
{
    recordHomePositions();
    if (remeasure) {
        offsetX_ = 0;
        offsetY_ = 0;
        // Views hidden by the last scroll must be visible again before measure(), or they could be
        // missing from the size.
        setOwnedViewsVisible(true);
        measure();
    }
    applyOffsets();
    if (verticalBar_)
        verticalBar_->setRange(float(contentHeight_), float(viewHeight_), float(offsetY_));
    if (horizontalBar_)
        horizontalBar_->setRange(float(contentWidth_), float(viewWidth_), float(offsetX_));
    // Run again after applyOffsets() for its result: whether some view did not fit decides if an
    // automatically hidden bar is shown. With autoHideBar_ at 0 the bar stays visible in either
    // case.
    const bool hidden = hideOutside();
    if (verticalBar_)
        verticalBar_->setVisible(hidden || autoHideBar_ == 0);
    markDirty(true);
}

// Computes positions afresh from the homes, so repeated calls do not add up rounding errors. Child
// panes themselves stay put; the views inside them are shifted, each in its own pane's
// coordinates.
void ScrollPane::applyOffsetsTo(GOPane* pane)
{
    for (int i = 0; i < pane->ownedViewCount(); ++i) {
        kit::View* view = pane->ownedViewAt(i);
        if (!view)
            break;
        if (isFrameView(view))
            continue;
        double homeX = 0, homeY = 0;
        std::size_t got = 0;
        // A view added since the last recordHomePositions() has no home yet and is left where it
        // is.
        if (!view->getAttribute(kHomeXAttribute, sizeof homeX, &homeX, got) ||
            !view->getAttribute(kHomeYAttribute, sizeof homeY, &homeY, got))
            continue;
        double dx = homeX;
        double dy = homeY;
        const double w = view->getViewSize().width();
        // Zoom moves views but does not resize them. Anchor 0 scales the left edge, any other
        // value the centre. For a home of 100, a width of 41 and a zoom of 1.2, the left edge goes
        // to 120 with anchor 0, and otherwise to (100 + 20) * 1.2 - 20 = 124.
        if (zoomMode_ == kZoomBoth || zoomMode_ == kZoomHorizontal) {
            std::int32_t anchor = 1;
            view->getAttribute(kZoomAnchorAttribute, sizeof anchor, &anchor, got);
            const double half = std::trunc(w / 2);
            dx = anchor == 0 ? std::trunc(dx * zoom_) : std::trunc((dx + half) * zoom_) - half;
        }
        if (zoomMode_ == kZoomBoth || zoomMode_ == kZoomVertical)
            dy = std::trunc(dy * zoom_);
        // The content sits at its home less the distance scrolled.
        kit::Rect r = view->getViewSize();
        const double nx = dx - offsetX_;
        const double ny = dy - offsetY_;
        r.offset(nx - r.left, ny - r.top);
        view->setViewSize(r, true);
        // The mouse area is separate from the view's rectangle and has to follow it, or clicks
        // would land at the old place.
        if (view->getMouseEnabled())
            view->setMouseableArea(r);
        view->setDirty(true);
    }
    for (int i = 0; GOPane* child = pane->subPaneAt(i); ++i)
        applyOffsetsTo(child);
}

void ScrollPane::applyOffsets()
{
    applyOffsetsTo(this);
    hideOutside();
}

// Shows each view that lies wholly in the viewport and hides the rest, returning true if it hid
// one. The origin adds up the left and top of the nested panes, turning a view's own coordinates
// into those of the scroll pane. In a viewport 200 high, a view from 190 to 210 is hidden entirely
// rather than cut off.
bool ScrollPane::hideOutsideIn(GOPane* pane, double originX, double originY)
{
    const kit::Rect viewport(0, 0, viewWidth_, viewHeight_);
    bool hidden = false;
    for (int i = 0; i < pane->ownedViewCount(); ++i) {
        kit::View* view = pane->ownedViewAt(i);
        if (!view)
            break;
        if (view == overlay_ || view == verticalBar_ || view == horizontalBar_)
            continue;
        // Made visible first, so a view hidden by an earlier scroll comes back once it fits.
        view->setVisible(true);
        kit::Rect r = view->getViewSize();
        r.offset(originX, originY);
        if (!liesWhollyInside(r, viewport)) {
            view->setVisible(false);
            hidden = true;
        }
    }
    // The recursive call stands before the "or", so it runs for every child even when something is
    // already hidden.
    for (int i = 0; GOPane* child = pane->subPaneAt(i); ++i)
        hidden = hideOutsideIn(child, originX + child->getViewSize().left, originY + child->getViewSize().top) ||
                 hidden;
    return hidden;
}

bool ScrollPane::hideOutside()
{
    return hideOutsideIn(this, 0, 0);
}

// dx and dy say how far the content should move, so a positive dy moves it down and lowers
// offsetY_. With content 500 high, a view of 200 and an offset of 280, a dy of -40 asks for 320,
// is clamped to 300, and the content moves by -20. Callers that react to a bar pass updateBars as
// false, as the bar already has its position.
void ScrollPane::scrollBy(std::int32_t dx, std::int32_t dy, bool updateBars)
{
    // The floor of 0 keeps the clamp's limits in order when the content is smaller than the view;
    // the offset is then 0.
    const std::int32_t maxY = std::max(0, contentHeight_ - std::int32_t(viewHeight_));
    const std::int32_t maxX = std::max(0, contentWidth_ - std::int32_t(viewWidth_));
    const std::int32_t newY = std::clamp(offsetY_ - dy, 0, maxY);
    const std::int32_t newX = std::clamp(offsetX_ - dx, 0, maxX);
    const double moveX = offsetX_ - newX;
    const double moveY = offsetY_ - newY;
    offsetX_ = newX;
    offsetY_ = newY;
    if (updateBars) {
        if (verticalBar_)
            verticalBar_->setRange(float(contentHeight_), float(viewHeight_), float(offsetY_));
        if (horizontalBar_)
            horizontalBar_->setRange(float(contentWidth_), float(viewWidth_), float(offsetX_));
    }
    // The owner is told even when clamping left no movement. The offsets are already new at this
    // point, but the views have not moved yet.
    if (owner_)
        owner_->valueChanged(nullptr, overlay_);
    // Only the clamped difference is applied, so views and offsets stay in step at either end of
    // the range.
    if (moveX != 0 || moveY != 0) {
        moveContent(moveX, moveY, false, false);
        // The frame of the viewport stays where it is.
        for (kit::View* v : {static_cast<kit::View*>(faceLabel_), static_cast<kit::View*>(faceImage_),
                             static_cast<kit::View*>(overlay_)})
            if (v)
                moveView(v, -moveX, -moveY, true);
        // The bars were shifted with the content too, so they are moved back by the same amount.
        if (verticalBar_)
            verticalBar_->moveBy(-moveX, -moveY);
        if (horizontalBar_)
            horizontalBar_->moveBy(-moveX, -moveY);
    }
    hideOutside();
    markDirty(true);
}

// Handles three sources: the wheel marker, the pane's own bars, and content controls, which are
// simply passed on. A wheel or bar scroll reaches the owner twice, once from scrollBy() with the
// overlay and once at the end with the control itself.
void ScrollPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    // Without a measured size the largest offset would be 0 and scrollBy() would not move at all.
    if (!measured_) {
        setOwnedViewsVisible(true);
        measure();
    }
    if (control == wheelMarkerControl()) {
        const bool up = drawContextFlag(context) == 0;
        // Each wheel event multiplies the zoom and lays the views out again from their homes. The
        // owner is not called on this path.
        if (zoomMode_ != kNoZoom) {
            zoom_ *= up ? 0.8f : 1.2f;
            applyOffsets();
            markDirty(true);
            return;
        }
        // The vertical bar takes the wheel when both exist; the horizontal one gets it only when
        // alone.
        if (verticalBar_)
            scrollBy(0, up ? lineStepY_ : -lineStepY_, true);
        else if (horizontalBar_)
            scrollBy(up ? lineStepX_ : -lineStepX_, 0, true);
    } else if (control && (control == verticalBar_ || control == horizontalBar_)) {
        auto* bar = static_cast<ScrollBar*>(control);
        const bool vertical = bar == verticalBar_;
        float t = 0, v = 0, p = 0;
        bar->getRange(t, v, p);
        const double range = double(t) - double(v);
        const std::int32_t lineStep = vertical ? lineStepY_ : lineStepX_;
        std::int32_t offset = 0;
        // A content that fits the view has nothing to scroll (and no steps to count).
        if (range > 0) {
            // Snaps to whole line steps. For a total of 500, a visible 200 and a step of 40, the
            // range is 300 and steps is 300 / 40 + 1 = 8; a position of 150 gives 4 steps, or 160.
            // The extra step lets the far end be reached: position 300 gives 320, which scrollBy()
            // clamps to 300.
            if (steppedBar_ && lineStep > 0) {
                const std::int32_t steps = std::int32_t(range) / lineStep + 1;
                offset = std::int32_t(steps * double(p) / range) * lineStep;
            } else {
                const double content = vertical ? contentHeight_ : contentWidth_;
                const double view = vertical ? viewHeight_ : viewWidth_;
                offset = std::int32_t(double(p) / range * (content - view));
            }
        }
        // scrollBy() takes a movement, not a target, so old offset minus wanted offset makes it
        // land on the wanted one.
        if (vertical)
            scrollBy(0, offsetY_ - offset, false);
        else
            scrollBy(offsetX_ - offset, 0, false);
    }
    if (owner_)
        owner_->valueChanged(context, control);
}

// Works on differences between successive mouse positions and places the views through
// applyOffsets(), so it needs recorded homes. It does nothing until setDragScrollEnabled(true) is
// called.
void ScrollPane::dragScroll(bool release, kit::Control* control, double x)
{
    if (control != overlay_ || !dragScrollEnabled_)
        return;
    if (overlay_->getPressButtons() & (kit::kShift | kit::kCommand | kit::kControl)) {
        if (owner_)
            owner_->valueChanged(nullptr, overlay_);
        return;
    }
    // -9999 means no drag is under way. The first call takes its own x as the start and so moves
    // nothing; going from 100 to 130 next lowers offsetX_ by 30 and shifts the content 30 to the
    // right.
    if (dragLastX_ == -9999)
        dragLastX_ = std::int32_t(x);
    // The content follows the mouse.
    offsetX_ -= std::int32_t(x) - dragLastX_;
    dragLastX_ = std::int32_t(x);
    applyOffsets();
    if (release) {
        moveView(overlay_, 0, 0, false);
        dragLastX_ = -9999;
    }
}

// ---- TextTablePane ------------------------------------------------------------------------------

TextTablePane::TextTablePane(GOControlListener* owner, double x, double y, double width, double height,
                             std::int32_t columnCount, std::int32_t columnWidth)
    : ScrollPane(nullptr, owner, x, y, width, height, true, false, 40, 60, false, kNoZoom, nullptr, 1),
      tableWidth_(std::int32_t(width)),
      tableHeight_(std::int32_t(height)),
      columnCount_(columnCount),
      columnWidth_(columnWidth)
{
    // Only a negative width is worked out: a table 314 wide with 3 columns gives (314 - 14) / 3 =
    // 100. The count is tested to avoid dividing by zero.
    if (columnWidth_ < 0)
        columnWidth_ = columnCount_ > 0 ? (tableWidth_ - 14) / columnCount_ : 0;
    if (faceLabel_) {
        faceLabel_->setTransparency(true);
        faceLabel_->setBackColor(kit::kNoColor);
    }
}

// The cells are owned views and are deleted by the bitmap pane's destructor; cells_ only refers to
// them.
TextTablePane::~TextTablePane() = default;

// Cells are kept in the order of the calls, not by row and column, and a second call for the same
// place adds a second label. Each call also measures again and returns the scroll offset to 0.
TextLabel* TextTablePane::addCell(std::int32_t row, std::int32_t column, const char* text, std::int32_t alignment)
{
    const std::int32_t left = tableX_ + column * columnWidth_;
    const std::int32_t top = tableY_ + row * kRowHeight;
    // A column too narrow for a cell leaves it empty rather than inverted.
    const std::int32_t width = std::max(0, std::min(columnWidth_ - 14, tableX_ + tableWidth_ - 14 - left));
    auto* cell = new TextLabel(left, top, width, kRowHeight, this, 0, -1, 1);
    if (boldFont12)
        cell->setFont(boldFont12);
    cell->setHoriAlign(alignment);
    cell->setTransparency(true);
    cell->setBackColor(kit::kNoColor);
    cell->setText(text);
    addControl(cell);
    cells_.push_back(cell);
    updateScrollbars(true);
    return cell;
}

// ---- RadioGroupPane -----------------------------------------------------------------------------

RadioGroupPane::RadioGroupPane(double x, double y, GOControlListener* owner, std::int32_t paneId,
                               const char* const* names, bool vertical, double buttonWidth, double buttonHeight)
    : GOPane(owner, paneId)
{
    // A null list gives no buttons, as does one whose first entry is null.
    while (names && names[buttonCount_])
        ++buttonCount_;
    // At least one element is allocated, so buttons_ is never null even for an empty group.
    buttons_ = new StyledTextLabel*[std::size_t(std::max(buttonCount_, 1))];
    for (std::int32_t i = 0; i < buttonCount_; ++i) {
        // Toggle mode: the release leaves a lit button lit; the group decides what is lit.
        auto* button = new StyledTextLabel(x, y, buttonWidth, buttonHeight, this, 0, paneId, true, true, false,
                                           kit::kBlack, kit::kWhite, kit::kBlack, kit::kWhite, kit::kWhite,
                                           kit::kBlack, false, 1);
        button->setDefaultColors();
        button->setText(names[i]);
        button->setValue(0);
        addControl(button);
        buttons_[i] = button;
        if (vertical)
            y += buttonHeight;
        else
            x += buttonWidth;
    }
    // Never shown and given no listener; it carries the group's parameter value and, as its tag,
    // the pane id. The owner is handed this label instead of the button that was pressed.
    valueHolder_ = new TextLabel(0, 0, 0, 0, nullptr, 0, paneId, 1);
    addControl(valueHolder_);
    valueHolder_->setVisible(false);
}

RadioGroupPane::~RadioGroupPane()
{
    // This deletes the buttons themselves; the array below holds only pointers to them.
    deleteOwnedViews();
    delete[] buttons_;
}

// Sets the value and tells the owner, but leaves the lights alone; showIndex() changes those. The
// index is not clamped here.
void RadioGroupPane::chooseIndex(std::int32_t index)
{
    valueHolder_->setValue(indexToParameterValue(index));
    if (owner_)
        owner_->valueChanged(nullptr, valueHolder_);
}

std::int32_t RadioGroupPane::getIndex() const
{
    return parameterValueToIndex(valueHolder_->getValue());
}

std::int32_t RadioGroupPane::indexOf(const kit::Control* button) const
{
    for (std::int32_t i = 0; i < buttonCount_; ++i)
        if (buttons_[i] == button)
            return i;
    return -1;
}

void RadioGroupPane::showIndex(std::int32_t index)
{
    // Needed before the clamp, whose upper limit would otherwise be -1, below its lower one.
    if (buttonCount_ <= 0)
        return;
    index = std::clamp(index, 0, buttonCount_ - 1);
    valueHolder_->setValue(indexToParameterValue(index));
    for (std::int32_t i = 0; i < buttonCount_; ++i)
        buttons_[i]->setValue(i == index ? 1.0f : 0.0f);
}

// Turns a press on one of the buttons into a change of the group's parameter. Controls that are
// not buttons of the group are ignored.
void RadioGroupPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    const std::int32_t i = indexOf(control);
    if (i < 0)
        return;
    // Without a parameter (negative tag) the group lights the button itself. With one, the lights
    // follow when setParameter() is called with that tag.
    if (valueHolder_->getTag() < 0)
        showIndex(i);
    valueHolder_->setValue(indexToParameterValue(i));
    if (owner_)
        owner_->valueChanged(context, valueHolder_);
}

void RadioGroupPane::setParameter(std::int32_t index, float value)
{
    if (index == valueHolder_->getTag())
        showIndex(parameterValueToIndex(value));
}

// ---- SliceSequenceView --------------------------------------------------------------------------

namespace {
constexpr kit::Color kPlayedBlue(10, 150, 233, 255);
constexpr kit::Color kEndMarkGrey(192, 192, 192, 255);
constexpr int kSliceEndMarkSteps = 10;
} // namespace

// The pane is two higher than a box, leaving a margin of 1 above and below. The position mapper is
// not deleted by this class, so it has to outlive the view.
SliceSequenceView::SliceSequenceView(GOControlListener* owner, double x, double y,
                                     TickPositionMapper* positionMapper, std::int32_t fixedBoxWidth,
                                     std::int32_t boxHeight, const kit::Color* boxColour, std::int32_t boxAlignment,
                                     double width, std::int32_t clipToPane)
    : BitmapPane(nullptr, owner, x, y, width, boxHeight + 2, false, -1, false),
      positionMapper_(positionMapper),
      fixedBoxWidth_(fixedBoxWidth),
      boxHeight_(boxHeight),
      boxAlignment_(boxAlignment),
      boxColour_(boxColour ? *boxColour : themeColors[0]),
      clipToPane_(clipToPane)
{
    if (faceLabel_) {
        faceLabel_->setTransparency(true);
        faceLabel_->setBackColor(kit::kNoColor);
        faceLabel_->setFrameColor(kit::kNoColor);
    }
    clickArea_ = new WhiteTextLabel(0, 0, this, width, 10);
    addControl(clickArea_);
}

SliceSequenceView::~SliceSequenceView()
{
    // The boxes are owned views: the bitmap pane's destructor deletes them.
    boxes_.clear();
}

// Each box is taken off the pane before its reference is given up, so the pane's destructor will
// not meet it again.
void SliceSequenceView::deleteBoxes()
{
    for (StyledTextLabel* box : boxes_) {
        removeOwnedView(box, false);
        box->forget();
    }
    boxes_.clear();
}

// Creates boxes until the index exists, so asking for one raises boxCount(). New boxes wait far
// outside the pane until showSequence() places them. The index must not be negative.
StyledTextLabel* SliceSequenceView::boxAt(int index)
{
    while (int(boxes_.size()) <= index) {
        auto* box = new StyledTextLabel(-1000, -1000, 4, 4, this, 0, -1, false, true, true, kit::kBlack, kit::kBlack,
                                        boxColour_, boxColour_, boxColour_, boxColour_, false, 1);
        box->setMouseEnabled(false);
        box->setBackColor(boxColour_);
        box->setFrameColor(boxColour_);
        box->viewKind = 4;
        addControl(box);
        boxes_.push_back(box);
    }
    return boxes_[std::size_t(index)];
}

double SliceSequenceView::xOfTick(double tick) const
{
    // In the pane's own coordinates: its left is 0.
    if (positionMapper_)
        return positionMapper_->tickToX(tick, sequence_.ticksPerQuarter);
    // At 480 ticks per quarter and 64 pixels per quarter, tick 480 lies at 64 + 10 = 74. The
    // margin of 10 is not added to a mapper's result.
    return std::trunc(tick / sequence_.ticksPerQuarter * pixelsPerQuarter_) + 10;
}

// Rebuilds everything from the given sequence in two passes: first the rectangles of the steps and
// their end marks are collected, then one box is made for each. Positions depend on the mapper or
// pixelsPerQuarter_, so a change there shows only after another call.
void SliceSequenceView::showSequence(const SliceSequence* sequence, bool showBoxWidths, const float* playPosition,
                                     bool markEnds)
{
    const double width = getViewSize().width();
    if (faceLabel_)
        faceLabel_->setViewSize(kit::Rect(0, 0, width, getViewSize().height()), true);
    deleteBoxes();
    if (!sequence) {
        sequence_.reset(1);
        markAllDirty();
        return;
    }
    sequence_.assign(sequence);
    const double quarters = sequence_.getLengthInQuarters();
    const double lengthPixels = quarters * pixelsPerQuarter_;
    const double lengthTicks = quarters * sequence_.ticksPerQuarter;
    const std::int32_t play =
        playPosition ? std::int32_t(*playPosition * sequence_.ticksPerQuarter) : 0;

    struct Placed {
        kit::Rect rect;
        bool played;
    };
    std::vector<Placed> placed;
    for (int i = 0; i < sequence_.count(); ++i) {
        const SliceSequenceStep* step = sequence_.stepAt(i);
        if (step->end <= 0 || step->end == step->begin)
            continue;
        double x = xOfTick(step->begin);
        // Tests only the step's start, before any centring, so a box that starts inside may still
        // reach past the right edge.
        if (clipToPane_ && (x < 0 || x > width))
            continue;
        double w = fixedBoxWidth_;
        if (showBoxWidths)
            w = xOfTick(step->end) - x;
        else if (boxAlignment_ == 1)
            x -= (fixedBoxWidth_ - 1) / 2;
        bool played = false;
        // With a play tick of 480, a step starting at 469 counts as played and one at 470 does
        // not. With -100 in a sequence of 1920 ticks, steps starting at 1810 or later are
        // coloured. At 0 none are.
        if (playPosition)
            played = (play >= 1 && step->begin + 10 < play) || (play < 0 && play + lengthTicks <= step->begin + 10);
        placed.push_back({kit::Rect(x + 1, 1, x + w + 1, boxHeight_ + 1), played});
    }
    // Fixed before the copies are appended: it bounds both loops, so copies are not copied again,
    // and later tells real steps from end marks.
    const std::size_t realCount = placed.size();
    if (markEnds) {
        // The loop's first steps again after its end and its last steps before its start.
        for (std::size_t i = 0; i < realCount && i < std::size_t(kSliceEndMarkSteps); ++i) {
            // Copied by value, because shifting must not alter the real step and push_back may
            // move the vector's storage.
            kit::Rect r = placed[i].rect;
            placed.push_back({r.offset(lengthPixels, 0), false});
        }
        // The test avoids an unsigned wrap below zero. With 25 steps the last ten start at 15;
        // with 4, all four are repeated on each side.
        const std::size_t firstOfLast = realCount > std::size_t(kSliceEndMarkSteps) ? realCount - kSliceEndMarkSteps : 0;
        for (std::size_t i = firstOfLast; i < realCount; ++i) {
            kit::Rect r = placed[i].rect;
            placed.push_back({r.offset(-lengthPixels, 0), false});
        }
    }
    for (std::size_t i = 0; i < placed.size(); ++i) {
        StyledTextLabel* box = boxAt(int(i));
        const kit::Color colour = i >= realCount ? kEndMarkGrey : placed[i].played ? kPlayedBlue : boxColour_;
        box->setColors(colour, colour, colour, colour, colour, colour);
        box->setViewSize(placed[i].rect, true);
        box->setMouseableArea(placed[i].rect);
    }
    markAllDirty();
}
