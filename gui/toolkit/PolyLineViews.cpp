#include "PolyLineViews.h"

#include "BitmapButtons.h"
#include "ControlEvents.h"
#include "DrawContext.h"
#include "ImageControl.h"
#include "SteppersAndContextMenus.h"
#include "StyledLabels.h"
#include "ToolkitResources.h"

#include <cmath>
#include <strings.h>
#include <vector>

// ---------------------------------------------------------------- NameBarPane

NameBarPane::NameBarPane(GOControlListener* listener, std::int32_t unused, double x, double y, double nameX,
                         double nameY, double right, double stepperY, kit::Bitmap* pictureBitmap,
                         kit::Bitmap* upperStepper, kit::Bitmap* lowerStepper, const char* titleText)
    : GOPane(nullptr, -1), title(titleText)
{
    (void)unused;
    clickArea = new WhiteTextLabel(x, y, listener, right - x, 30);
    addControl(clickArea);
    if (pictureBitmap) {
        picture = new ImageControl(x, y, pictureBitmap, nullptr, -1);
        picture->setMouseEnabled(false);
        addControl(picture);
    }
    nameLabel = new TextLabel(nameX, nameY, right - nameX, 23, nullptr, 0, -1, 1);
    nameLabel->setMouseEnabled(false);
    nameLabel->setTransparency(true);
    nameLabel->setBackColor(kit::kNoColor);
    nameLabel->setFrameColor(kit::kNoColor);
    nameLabel->setFontColor(themeColors[0]);
    nameLabel->setFont(boldFont14);
    nameLabel->setHoriAlign(1);
    addControl(nameLabel);
    steppers = new StepperButtons(right + 3, stepperY, listener, -1, upperStepper, lowerStepper, false);
    steppers->addTo(this);
    steppers->upperButton()->viewKind = 0;
    steppers->lowerButton()->viewKind = 0;
}

NameBarPane::~NameBarPane()
{
    if (steppers)
        steppers->removeFrom(this);
    steppers = nullptr;
    deleteOwnedViews();
}

void NameBarPane::setName(const char* name)
{
    if (name && strcasecmp(name, "default") == 0) {
        SimpleString shown(SimpleString::reserve256);
        shown.appendFormat(" %s", title.text());
        nameLabel->setText(shown.text());
        return;
    }
    nameLabel->setText(name ? name : "");
}

// ---------------------------------------------------------------- PolyLineView

PolyLineView::PolyLineView(double x, double y, double width, double height, kit::View* owner, float width_,
                           kit::ControlListener* listener)
    : TextLabel(x, y, width, height, listener, 0, -1, 1), lineWidth(width_), ownerView(owner)
{
    setGrowBy(2);
    setTransparency(true);
}

void PolyLineView::setViewSize(const kit::Rect& size, bool invalidate)
{
    const kit::Rect& old = getViewSize();
    translate(float(size.left - old.left), float(size.top - old.top));
    TextLabel::setViewSize(size, invalidate);
}

void PolyLineView::draw(kit::DrawContext* context)
{
    if (!context)
        return;
    const int n = pointCount();
    double smallestX = 0;
    double largestX = 0;
    if (n >= 2) {
        std::vector<kit::Point> points;
        points.reserve(std::size_t(n) + 1);
        for (int i = 0; i < n; ++i) {
            const CurvePoint* p = pointAt(i);
            points.emplace_back(std::floor(p->x + 0.5), std::floor(p->y + 0.5));
        }
        points.push_back(points.front());
        smallestX = largestX = points.front().x;
        for (const kit::Point& p : points) {
            smallestX = std::min(smallestX, p.x);
            largestX = std::max(largestX, p.x);
        }
        if (closed && !fillColour.isNoColor()) {
            const kit::Color savedFill = context->getFillColor();
            context->setFillColor(fillColour);
            context->drawPolygon(points, kit::DrawStyle::Filled, true);
            context->setFillColor(savedFill);
        }
        if (!getFrameColor().isNoColor()) {
            const kit::Color savedFrame = context->getFrameColor();
            context->setFrameColor(getFrameColor());
            context->setLineWidth(lineWidth);
            if (n > 2 && closed) {
                context->drawPolygon(points, kit::DrawStyle::Stroked, true);
            } else {
                points.pop_back();
                context->drawPolygon(points, kit::DrawStyle::Stroked, false);
            }
            context->setLineWidth(1);
            context->setFrameColor(savedFrame);
        }
    } else if (n == 1) {
        smallestX = largestX = std::floor(pointAt(0)->x + 0.5);
    } else {
        smallestX = getViewSize().left;
        largestX = getViewSize().right;
    }
    if (text_.isEmpty())
        return;
    // The text may run well beyond the shape's own box, so the label is widened for it.
    const kit::Rect saved = size_;
    const kit::Color frame = getFrameColor();
    size_ = kit::Rect(smallestX - 400, saved.top, largestX + 400, saved.bottom);
    frameColor_ = kit::kNoColor;
    TextLabel::draw(context);
    size_ = saved;
    frameColor_ = frame;
    setDirty(false);
}

std::int32_t PolyLineView::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    if (mouseHook && mouseHook->onMouseDown(where, buttons, this) == 1)
        return kit::kMouseHandled;
    if (ownerView)
        ownerView->onMouseDown(where, buttons);
    setValue(0);
    if (getListener())
        getListener()->valueChanged(nullptr, this);
    return kit::kMouseHandled;
}

std::int32_t PolyLineView::onMouseMoved(kit::Point& where, std::int32_t buttons)
{
    if (mouseHook && mouseHook->onMouseMoved(where, buttons, this) == 1)
        return kit::kMouseHandled;
    return kit::View::onMouseMoved(where, buttons);
}

std::int32_t PolyLineView::onMouseUp(kit::Point& where, std::int32_t buttons)
{
    if (mouseHook && mouseHook->onMouseUp(where, buttons, this) == 1)
        return kit::kMouseHandled;
    return kit::View::onMouseUp(where, buttons);
}

// ---------------------------------------------------------------- PulsingOutline

PulsingOutline::PulsingOutline(double x, double y, double width, double height, kit::View* targetView,
                               bool fit, GOControlListener* idleHost)
    : PolyLineView(x, y, width, height, nullptr, 1, nullptr), target(targetView), fitToTarget(fit),
      idleHost_(idleHost)
{
    fillColour = kit::kNoColor;
    setMouseEnabled(false);
    if (idleHost_)
        idleHost_->addIdleClient(this);
}

PulsingOutline::~PulsingOutline()
{
    // Off the idle list before anything of the outline goes, so no idle reaches it freed.
    if (idleHost_)
        idleHost_->removeIdleClient(this);
    idleHost_ = nullptr;
}

void PulsingOutline::pulse()
{
    float phase = getValue();
    if (phase != 0 && getFrame()) {
        if (fitToTarget && target) {
            kit::Rect r = target->getViewSize();
            r.inset(-8, -8);
            setViewSize(r, false);
            kit::Rect in = r;
            in.inset(2, 2);
            // The corners replace whatever points the outline had.
            CurvePointList::clear();
            addPoint(float(in.left), float(in.bottom));
            addPoint(float(in.left), float(in.top));
            addPoint(float(in.right), float(in.top));
            addPoint(float(in.right), float(in.bottom));
            closed = 1;
        }
        const float before = phase;
        phase += 0.25f;
        if (phase >= 1)
            phase = -1;
        else if (before < 0 && phase >= 0)
            phase = 0.25f;
        setValue(phase);
        kit::Color c = getFrameColor();
        c.alpha = std::uint8_t(std::fabs(phase) * 255);
        setFrameColor(c);
    }
    setDirty(true);
}

void PulsingOutline::draw(kit::DrawContext* context)
{
    if (getValue() == 0 || !target || !target->getFrame()) {
        setDirty(false);
        return;
    }
    PolyLineView::draw(context);
}

// ---------------------------------------------------------------- TriangleMarker

TriangleMarker::TriangleMarker(double x, double y) : PolyLineView(x, y, 20, 20, nullptr, 1, nullptr)
{
    fillColour = kit::kWhite;
    setTag(-1);
    setMouseEnabled(false);
    addPoint(float(x), float(y));
    addPoint(float(x + 10), float(y));
    addPoint(float(x + 5), float(y + 5));
    closed = 1;
}
