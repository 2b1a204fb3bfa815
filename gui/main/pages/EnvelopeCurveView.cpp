/*
 * Shows an envelope as a curve with handles over a time grid and lets the user edit it by mouse,
 * wheel, menu or a dropped MIDI file. The engine holds the envelope: an edit starts by reading it
 * into working_, changes that copy and writes the whole of it back, and draw reads it again.
 * synchronise carries the stored zoom and pan into span_ and viewStart_, on which the mapping
 * between values and pixels rests, so it has to run before a hit test. A left press sets up the
 * drag state that the moves use, and the release ends it.
 */
#include "EnvelopeCurveView.h"

#include "Bitmap.h"
#include "BitmapCache.h"
#include "DrawContext.h"
#include "KnobCurves.h"
#include "MidiNoteFile.h"
#include "PlatformServices.h"
#include "SimpleString.h"
#include "SteppersAndContextMenus.h"
#include "StringList.h"
#include "SynthEngine.h"
#include "ToolkitResources.h"
#include "UndoManager.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The order matters: the position of a text is the item index that menuChosen gets, and
// kMenuShapes is indexed the same way, so a new entry needs a row in both tables.
const char* const kMenuTexts[EnvelopeCurveView::kMenuEntries] = {
    "Remove", "Add", "Curve1", "Curve2", "Pulse", "Spike", "Step", "Linear", "Bump", "Four Pulses", "Three Pulses"};

// The shape each shape entry gives, and its curvature (0: keep).
struct MenuShape {
    int shape;
    float curvature;
};
// The rows with shape -1 belong to Remove and Add, which menuChosen handles before it reads this
// table.
const MenuShape kMenuShapes[EnvelopeCurveView::kMenuEntries] = {
    {-1, 0}, {-1, 0}, {14, 0}, {18, 0}, {3, 1}, {7, 1}, {11, 0}, {0, 0}, {19, 1}, {20, 1}, {21, 1}};

// Limits v to 0..1. A NaN fails the first comparison and gives 0, so it can't travel on into the
// geometry.
float curveClamp(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// The level of the fixed pulses and spikes (4..6 and 8..10), or the curvature for 3 and 7.
float pulseLevel(int shape, float curvature)
{
    switch (shape) {
    case 4: case 8: return 0.9f;
    case 5: case 9: return 0.75f;
    case 6: case 10: return 0.5f;
    default: return curvature;
    }
}

// Darkens a colour by halving its channels `bits` times and leaves alpha alone: a red of 200
// shifted by 2 becomes 50.
kit::Color shifted(const kit::Color& c, int bits)
{
    return kit::Color(std::uint8_t(c.red >> bits), std::uint8_t(c.green >> bits), std::uint8_t(c.blue >> bits), c.alpha);
}

// The exponent of the power (14) and exponential (18) curves for a curvature c; below
// 0.5 the curve is mirrored, so both halves bend as far.
float bentExponent(int shape, float c)
{
    // At c = 0.5 the exponent is 1 for shape 14 and 0.1 for shape 18. At c = 0 and c = 1 it is 10
    // and 9.1, the same at both ends, because the mirroring is left to bentValue.
    return (std::max(c, 1.0f - c) - 0.5f) * 18.0f + (shape == 14 ? 1.0f : 0.1f);
}

// Expects `curve` to be set up already with bentExponent for the same shape and c. Below 0.5 it
// returns 1 - f(1 - x), the curve turned half way round its centre, so a curve from 0 to 1 still
// runs from 0 to 1.
float bentValue(CurveShape& curve, int shape, float c, float x)
{
    const bool mirrored = c < 0.5f;
    const float at = mirrored ? 1.0f - x : x;
    const float f = shape == 14 ? curve.powerAt(at) : curve.exponentialAt(at);
    return mirrored ? 1.0f - f : f;
}

// Keeps the column points a stroke needs: a point goes when the line between the
// points kept around it passes within `tolerance` of it and of every point dropped
// before it. Long flat or straight runs of an evaluated shape then stroke as one line.
void thinColumns(const std::vector<kit::Point>& in, std::vector<kit::Point>& out, double tolerance)
{
    if (in.empty())
        return;
    kit::Point anchor = in[0];
    out.push_back(anchor);
    // low and high bound the slopes from the anchor that still pass within the tolerance of the
    // points dropped since. Infinite bounds mean that nothing has been dropped yet, so the next
    // point always fits.
    double low = -HUGE_VAL, high = HUGE_VAL;
    for (size_t k = 1; k < in.size(); ++k) {
        const kit::Point& p = in[k];
        double dx = p.x - anchor.x;
        if (dx <= 0) {
            // A vertical step: both ends are kept.
            if (out.back() != in[k - 1])
                out.push_back(in[k - 1]);
            out.push_back(p);
            anchor = p;
            low = -HUGE_VAL;
            high = HUGE_VAL;
            continue;
        }
        const double slope = (p.y - anchor.y) / dx;
        // The line to p would miss a dropped point, so the point before p is kept and becomes the
        // new anchor. With tolerance 0.1 and the points (0,0), (1,0), (2,0), (3,1), the bounds
        // after the third are -0.05 and 0.05. The slope 1/3 to the last lies outside them, so
        // (2,0) is kept and (1,0) goes.
        if (slope < low || slope > high) {
            anchor = in[k - 1];
            out.push_back(anchor);
            low = -HUGE_VAL;
            high = HUGE_VAL;
            dx = p.x - anchor.x;
        }
        // Each point can only narrow the range, so a slope within it suits the points dropped
        // earlier as well. After a new anchor this starts again from p alone, with the dx measured
        // from that anchor.
        low = std::max(low, (p.y - tolerance - anchor.y) / dx);
        high = std::min(high, (p.y + tolerance - anchor.y) / dx);
    }
    // The last point may still be waiting in the open run, and the stroke has to reach it.
    if (out.back() != in.back())
        out.push_back(in.back());
}

kit::Bitmap* sharedHandle()
{
    // The image cache keeps one picture for every view.
    return BitmapCache::getBitmap(EnvelopeCurveView::kHandleBitmapId);
}

kit::FontDesc* normalFont()
{
    // Created on the first call and shared by the views from then on; nothing here deletes it.
    static kit::FontDesc* font = new kit::FontDesc("ArialMT", 10);
    return font;
}

} // namespace

EnvelopeCurveView::EnvelopeCurveView(double x, double y, GOControlListener* ownerPane, std::int32_t tag,
                                     SynthEngine* engine, kit::Bitmap* background, double width, double height)
    : kit::Control(kit::Rect(x, y, x + width, y + height), ownerPane, tag, background),
      engine_(engine),
      owner_(ownerPane),
      span_(spanOfZoom(0.5f))
{
    handle_ = sharedHandle();
    // Without a loaded image hw_ and hh_ keep the values they had, and the geometry goes on using
    // those while draw leaves the handles out.
    if (handle_ && handle_->isLoaded()) {
        hw_ = int(handle_->getWidth());
        hh_ = int(handle_->getHeight());
    }
    StringList texts;
    for (const char* text : kMenuTexts)
        texts.addCString(text);
    menu_ = new ContextMenu(this, texts);
    // Lets the view hear of the press before a choice is made, so that menuMouseDown can set the
    // check marks for the segment under the pointer.
    menu_->prepareOwner = this;
    setContextMenu(menu_, this);
}

EnvelopeCurveView::~EnvelopeCurveView()
{
    // The control's pointer is cleared only while it still refers to this view's own menu; a menu
    // set later by someone else stays in place. This comes before forget(), so the pointer isn't
    // left on a menu that may be gone.
    if (contextMenu == menu_)
        contextMenu = nullptr;
    if (menu_)
        menu_->forget();
}

// Turns a zoom of 0..1 into the share of the time axis that the view shows. The fourth power gives
// fine control over short spans: zoom 1 shows the whole axis, 0.5 about 0.0635 of it and 0 still
// 0.0011, so divisions by span_ stay finite.
float EnvelopeCurveView::spanOfZoom(float zoom)
{
    return 0.9989f * zoom * zoom * zoom * zoom + 0.0011f;
}

void EnvelopeCurveView::setZoom(float zoom)
{
    zoom = curveClamp(zoom);
    // An unchanged zoom asks for no redraw. draw itself gets here through synchronise, so
    // redrawing without this test would request a new drawing from within each one.
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    span_ = spanOfZoom(zoom);
    redraw();
}

void EnvelopeCurveView::setZoomAndPan(float zoom, float pan)
{
    // The zoom goes first because it sets span_, which limits the pan: at zoom 0.5 the view can
    // start no later than about 0.9365.
    setZoom(zoom);
    viewStart_ = std::clamp(pan, 0.0f, std::max(0.0f, 1.0f - span_));
}

// Doubles the step until at most ten fit in the visible span. At zoom 0.5 a tenth of the span is
// 0.00635, so the step goes from 0.0025 through 0.005 to 0.01. Very short spans stay at 0.0025 and
// may show no line at all.
float EnvelopeCurveView::gridStep() const
{
    float step = 0.0025f;
    while (step < span_ / 10.0f)
        step *= 2.0f;
    return step;
}

void EnvelopeCurveView::setValue(float value)
{
    kit::Control::setValue(value);
    redraw();
}

UndoManager* EnvelopeCurveView::undo() const
{
    return engine_ ? engine_->getUndoManager() : nullptr;
}

// Without an engine `out` keeps its former content, so callers work on whatever the copy held
// before.
void EnvelopeCurveView::readEnvelope(StoredEnvelope& out)
{
    if (engine_)
        engine_->getEnvelope(envelopeId_, out);
}

void EnvelopeCurveView::writeEnvelope(const StoredEnvelope& env)
{
    if (engine_)
        engine_->setEnvelope(envelopeId_, env);
}

void EnvelopeCurveView::tellListener()
{
    if (listener_)
        listener_->valueChanged(nullptr, this);
}

// Brings the view in line with the zoom and pan stored in the envelope. It changes just the view's
// own state: a pan too large for the span is limited in viewStart_, while env keeps its value.
void EnvelopeCurveView::synchronise(const StoredEnvelope& env)
{
    const float zoom = curveClamp(env.zoom);
    if (zoom != zoom_)
        setZoom(zoom);
    viewStart_ = std::clamp(env.pan, 0.0f, std::max(0.0f, 1.0f - span_));
}

// ---- geometry

kit::Rect EnvelopeCurveView::handleRect(float t, float v) const
{
    const kit::Rect& r = getViewSize();
    const double w = r.width();
    const double h = r.height();
    t = curveClamp(t);
    v = curveClamp(v);
    // The cap applies on the right alone: points later than the visible span pile up at the right
    // edge, while points before viewStart_ lie outside on the left. With a width of 210, a 10 wide
    // handle, a span of 0.5 and a start of 0.25, time 0.5 gives 99, and time 1 gives 299, cut to
    // 200.
    const double left = r.left + std::min(double(t - viewStart_) * (w - hw_) / span_ - 1.0, w - hw_);
    const double top = r.top + (1.0 - v) * (h - hh_ + 1);
    return kit::Rect(left, top, left + hw_, top + hh_);
}

kit::Point EnvelopeCurveView::handleCentre(float t, float v) const
{
    const kit::Rect h = handleRect(t, v);
    // Whole coordinates, so that grid lines, curve ends and handles line up at the same places.
    return kit::Point(std::floor(h.left + hw_ / 2.0), std::floor(h.top + hh_ / 2.0));
}

// The way back from pixels to values, without limits: a pointer outside the view gives values
// below 0 or above 1, and valueAt clamps them after taking off the offsets. With the left edge at
// 0, a width of 210, a 10 wide handle, a span of 0.5 and a start of 0.25, x = 105 gives 100 / 200
// * 0.5 + 0.25 = 0.5.
void EnvelopeCurveView::positionToValue(const kit::Point& where, float& time, float& level) const
{
    const kit::Rect& r = getViewSize();
    const double w = r.width();
    const double h = r.height();
    time = float((where.x - int(r.left + hw_ / 2)) / (w - hw_) * span_ + viewStart_);
    level = float((int(r.bottom - hh_ / 2) - where.y) / (h - hh_ + 1));
}

void EnvelopeCurveView::valueAt(const kit::Point& where, float& time, float& level) const
{
    positionToValue(where, time, level);
    // Fine mode moves a tenth as far as the pointer, counted from the press: a pointer 0.2 later
    // in time moves the point by 0.02. The press position is mapped anew here, so both ends use
    // the same span and start.
    if (mode_ & kFine) {
        float t0, v0;
        positionToValue(downPos_, t0, v0);
        time = t0 + 0.1f * (time - t0);
        level = v0 + 0.1f * (level - v0);
    }
    // Takes off the gap between the pointer and the value it grabbed, so pressing a handle off its
    // centre doesn't make the point jump.
    time = curveClamp(time - timeOffset_);
    level = curveClamp(level - levelOffset_);
}

static bool insideHandle(const kit::Rect& h, const kit::Point& p)
{
    return p.x >= h.left && p.x <= h.right && p.y >= h.top && p.y <= h.bottom;
}

int EnvelopeCurveView::hitPoint(const StoredEnvelope& env, const kit::Point& where) const
{
    int hit = -1;
    // count() is the number of segments, so the points run from 0 to count() inclusive. The search
    // doesn't stop at the first match: handles are drawn in this order, and where they overlap the
    // last one lies on top.
    for (int i = 0; i <= env.count(); ++i)
        if (insideHandle(handleRect(env.getTime(i), env.getLevel(i)), where))
            hit = i;
    return hit;
}

// Finds the segment whose time range lies under the pointer, at any height within the view. The
// column runs between the left edges of the two handles, and on a shared edge the later segment
// wins.
int EnvelopeCurveView::hitSegmentColumn(const StoredEnvelope& env, const kit::Point& where) const
{
    const kit::Rect& r = getViewSize();
    int hit = -1;
    for (int i = 0; i < env.count(); ++i) {
        const double a = handleRect(env.getTime(i), env.getLevel(i)).left;
        const double b = handleRect(env.getTime(i + 1), env.getLevel(i + 1)).left;
        if (where.x >= a && where.x <= b && where.y >= r.top && where.y <= r.bottom)
            hit = i;
    }
    return hit;
}

float EnvelopeCurveView::shapeValue(int shape, float curvature, float startLevel, float endLevel, float x)
{
    x = curveClamp(x);
    // These two shapes ignore the levels and give the share of the way from start to end, which
    // hitCurve scales itself. For 19 to 21 hitCurve takes the result as a level of the view
    // instead.
    if (shape == 14 || shape == 18) {
        CurveShape curve;
        curve.setCurve(bentExponent(shape, curvature));
        return bentValue(curve, shape, curvature, x);
    }
    // segmentShape_ is also used by paintSegment, so it has to be set anew before it is evaluated.
    segmentShape_.set(shape, curvature, startLevel, endLevel);
    return segmentShape_.valueAt(x);
}

// Finds the segment whose curvature a drag at this place would change. Shapes without a branch
// here give no hit, so onMouseDown pans instead. `inverted` is written only on a hit, which is why
// the caller gives it a value first.
int EnvelopeCurveView::hitCurve(const StoredEnvelope& env, const kit::Point& where, bool& inverted)
{
    const kit::Rect& r = getViewSize();
    const double h = r.height();
    const double plot = h - hh_ + 1;
    int hit = -1;
    for (int i = 0; i < env.count(); ++i) {
        const int shape = env.getShape(i);
        const float c = env.getCurvature(i);
        const kit::Rect a = handleRect(env.getTime(i), env.getLevel(i));
        const kit::Rect b = handleRect(env.getTime(i + 1), env.getLevel(i + 1));
        const kit::Point ca = handleCentre(env.getTime(i), env.getLevel(i));
        const kit::Point cb = handleCentre(env.getTime(i + 1), env.getLevel(i + 1));
        if (shape >= 19 && shape <= 21) {
            if (where.x >= ca.x && where.x <= cb.x && cb.x > ca.x) {
                const float f = shapeValue(shape, c, env.getLevel(i), env.getLevel(i + 1),
                                           float((where.x - ca.x) / (cb.x - ca.x)));
                const double y = r.top + (1.0 - f) * h;
                // The pointer may be up to 20 units above or below the curve; the thin line alone
                // would be hard to grab.
                if (std::fabs(where.y - y) <= 20.0) {
                    hit = i;
                    inverted = false;
                }
            }
        } else if (shape == 14 || shape == 18) {
            if (where.x > a.left && where.x < b.right && cb.x != ca.x) {
                const float f = shapeValue(shape, c, 0, 1, float((where.x - ca.x) / (cb.x - ca.x)));
                const double y = ca.y + (cb.y - ca.y) * f;
                if (std::fabs(where.y - y) <= 20.0) {
                    hit = i;
                    // On a rising segment the curvature runs against the pointer's level, so the
                    // drag uses 1 minus that level.
                    inverted = env.getLevel(i + 1) > env.getLevel(i);
                }
            }
        } else if (shape == 3) {
            if (where.x >= a.left && where.x <= b.left) {
                const double y = r.top + plot * (1.0 - c);
                if (std::fabs(where.y - y) <= 20.0) {
                    hit = i;
                    inverted = false;
                }
            }
        } else if (shape == 7) {
            if (where.x >= a.left && where.x <= b.left) {
                const double bottom = r.top + plot;
                const double spikeY = r.top + plot * (1.0 - c);
                // At curvature 0 the spike has no height, and the ratio below would divide by
                // zero.
                if (bottom != spikeY) {
                    const double ratio = (bottom + hh_ - where.y) / (bottom - spikeY);
                    const double fraction = b.left > a.left ? (where.x - a.left) / (b.left - a.left) : 0.0;
                    // Hits below the diagonal from the tip at the left down to the right end, and
                    // anywhere in the column above the tip. With bottom 100, spikeY 20, hh_ 10 and
                    // y 60 the ratio is 50 / 80 = 0.625, so the pointer has to be in the first
                    // 0.375 of the width.
                    if (ratio > 1.0 || fraction < 1.0 - ratio) {
                        hit = i;
                        inverted = false;
                    }
                }
            }
        }
    }
    return hit;
}

// ---- drawing

void EnvelopeCurveView::draw(kit::DrawContext* context)
{
    if (!context)
        return;
    // Read afresh for each drawing, so changes made elsewhere show up. During a drag this gives
    // back what applyMouseMove wrote last.
    readEnvelope(working_);
    synchronise(working_);
    const kit::Rect& r = getViewSize();
    const double w = r.width();
    const double h = r.height();
    const double scale = context->getScale();
    // The buffer is kept between drawings and made anew when the size or the scale changes.
    if (!buffer_ || buffer_->getWidth() != w || buffer_->getHeight() != h || buffer_->getScale() != scale)
        buffer_.reset(new kit::DrawContext(w, h, scale));
    kit::DrawContext& dc = *buffer_;
    dc.clear();
    dc.resetClipRect();
    // Steps below work at the buffer's origin: the view's left and top are 0 there.
    dc.setOffset(kit::Point(-r.left, -r.top));
    if (background_)
        background_->draw(dc, r);

    const kit::Color highlight = themeColors[0];
    // Grid.
    dc.setAntialias(true);
    dc.setLineWidth(1);
    dc.setFrameColor(shifted(highlight, 2));
    dc.setFont(normalFont());
    dc.setFontColor(highlight);
    const double step = gridStep();
    // Starts at the first grid line at or after the left edge; the 1e-6 keeps a line that rounding
    // puts just before the edge. Multiplying k by the step, instead of adding steps up, keeps
    // rounding errors from growing.
    for (long k = long(std::ceil(viewStart_ / step - 1e-6)); k * step < viewStart_ + span_; ++k) {
        const float t = float(k * step);
        const double x = handleCentre(t, 0).x;
        dc.drawLine(kit::Point(x, r.top), kit::Point(x, r.top + h + 1));
        // Labels go to times at whole hundredths and count from 1: time 0 reads 1 and time 0.07
        // reads 8. The small amount added below keeps a float just under its hundredth from
        // dropping to the label before.
        if (std::lround(double(t) * 1000.0) % 10 == 0) {
            char text[32];
            std::snprintf(text, sizeof text, "%ld", long(std::floor((double(t) + 0.00001) * 100.0)) + 1);
            dc.drawString(text, kit::Rect(x + 1, r.top, x + 21, r.top + 12), kit::TextAlign::Left);
        }
    }

    // Curve.
    dc.setAntialias(true);
    dc.setLineWidth(2);
    const int n = working_.count();
    for (int i = 1; i <= n; ++i) {
        // The last segment, which leads to the end point, is drawn at half brightness.
        dc.setFrameColor(i == n ? shifted(highlight, 1) : highlight);
        paintSegment(dc, working_, i - 1, scale);
    }

    // Handles.
    if (handle_ && handle_->isLoaded())
        for (int i = 0; i <= n; ++i) {
            // The image is placed at whole coordinates, while hitPoint tests the unrounded
            // rectangle, so the two can differ by less than one unit.
            const kit::Rect hr = handleRect(working_.getTime(i), working_.getLevel(i));
            handle_->draw(dc, kit::Rect(std::floor(hr.left), std::floor(hr.top), std::floor(hr.left) + hw_,
                                        std::floor(hr.top) + hh_));
        }
    dc.setOffset(kit::Point());

    // The buffer onto the screen at the view's rectangle.
    cairo_t* cr = context->cairo();
    const kit::Point& off = context->getOffset();
    cairo_surface_flush(dc.surface());
    cairo_save(cr);
    cairo_rectangle(cr, r.left + off.x, r.top + off.y, w, h);
    cairo_clip(cr);
    cairo_translate(cr, r.left + off.x, r.top + off.y);
    // The buffer holds `scale` pixels per view unit, so it is shrunk by the same factor: at scale
    // 2 a 200 wide view has 400 buffer pixels. The nearest filter then copies pixels without
    // blurring them.
    cairo_scale(cr, 1.0 / scale, 1.0 / scale);
    cairo_set_source_surface(cr, dc.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    setDirty(false);
}

// Builds the stroke of segment i, from point i to point i + 1, in path_, which starts at the first
// handle's centre. The simple shapes append their corners. The evaluated ones fill columns_ and
// replace the path with the thinned result.
void EnvelopeCurveView::paintSegment(kit::DrawContext& dc, const StoredEnvelope& env, int i, double scale)
{
    const kit::Rect& r = getViewSize();
    const double w = r.width();
    const double h = r.height();
    const float t0 = env.getTime(i), t1 = env.getTime(i + 1);
    const float v0 = env.getLevel(i), v1 = env.getLevel(i + 1);
    const kit::Point a = handleCentre(t0, v0);
    const kit::Point b = handleCentre(t1, v1);
    const int shape = env.getShape(i);
    const float c = env.getCurvature(i);
    auto levelY = [&](float v) { return handleCentre(0, v).y; };
    const double endLeft = handleRect(t1, v1).left;
    // The middle x, relative to the view's left edge as the layout counts it.
    const double midX =
        r.left + std::min(double(int(((endLeft - r.left) + (a.x - r.left)) / 2.0 + 2.0)), w - hw_);
    std::vector<kit::Point>& path = path_;
    path.clear();
    path.push_back(a);
    auto straight = [&]() { path.push_back(b); };
    // Appends an elliptic arc without its starting point, which has to be in the path already. The
    // radii may be negative; that is how the callers choose the direction in which the arc bends.
    auto quarter = [&](double cx, double cy, double rx, double ry, double fromAngle, double toAngle) {
        const int steps = 48;
        for (int k = 1; k <= steps; ++k) {
            const double angle = fromAngle + (toAngle - fromAngle) * k / steps;
            path.push_back(kit::Point(cx + rx * std::cos(angle), cy + ry * std::sin(angle)));
        }
    };
    // Both ends at one x leave only a vertical line. This also covers segments whose ends are both
    // held at the right edge, and it protects the divisions by b.x - a.x below.
    if (a.x == b.x) {
        straight();
    } else if (shape == 1 || shape == 2) {
        if (a.y == b.y)
            straight();
        else if (shape == 1)
            // Centred below the start and level with the end: leaves flat, arrives steep.
            quarter(a.x, b.y, b.x - a.x, b.y - a.y, -M_PI / 2, 0);
        else
            quarter(b.x, a.y, a.x - b.x, b.y - a.y, 0, M_PI / 2);
    } else if (shape >= 3 && shape <= 6) {
        // The pulse jumps to its level at the start, holds it to the middle and then runs at the
        // end level up to the next point.
        const double y = levelY(pulseLevel(shape, c));
        path.push_back(kit::Point(a.x, y));
        path.push_back(kit::Point(midX, y));
        path.push_back(kit::Point(midX, b.y));
        path.push_back(b);
    } else if (shape >= 7 && shape <= 10) {
        const double y = levelY(pulseLevel(shape, c));
        path.push_back(kit::Point(a.x, y));
        // Close to the right edge the cap on midX can put it at or before the start, which leaves
        // no width for the arc; a plain drop is drawn instead.
        if (midX > a.x)
            quarter(midX, y, a.x - midX, b.y - y, 0, M_PI / 2);
        else
            path.push_back(kit::Point(midX, b.y));
        path.push_back(b);
    } else if (shape == 11) {
        path.push_back(kit::Point(b.x, a.y));
        path.push_back(b);
    } else if (shape == 12 || shape == 13 || (shape >= 15 && shape <= 17)) {
        // Holds the start level to the middle, then 0 for shape 12 or 1 for the others, and meets
        // the end level at the next point.
        const double y = levelY(shape == 12 ? 0.0f : 1.0f);
        path.push_back(kit::Point(midX, a.y));
        path.push_back(kit::Point(midX, y));
        path.push_back(kit::Point(b.x, y));
        path.push_back(b);
    } else if (shape == 14 || shape == 18) {
        if (a.y == b.y) {
            straight();
        } else {
            // One evaluation per pixel column of the buffer.
            columns_.clear();
            columns_.push_back(a);
            CurveShape curve;
            curve.setCurve(bentExponent(shape, c));
            // One buffer pixel in view units, so at scale 2 the curve is evaluated every half
            // unit.
            const double dx = 1.0 / scale;
            for (double x = a.x + dx; x < b.x; x += dx) {
                const float f = bentValue(curve, shape, c, float((x - a.x) / (b.x - a.x)));
                columns_.push_back(kit::Point(x, a.y + (b.y - a.y) * f));
            }
            columns_.push_back(b);
            // The path already holds the start point, and thinColumns puts it there again from
            // columns_. Without clearing, it would be there twice.
            path.clear();
            thinColumns(columns_, path, 0.1 / scale);
        }
    } else if (shape >= 19 && shape <= 21) {
        segmentShape_.set(shape, c, v0, v1);
        const double dx = 1.0 / scale;
        columns_.clear();
        for (double x = a.x; x < b.x; x += dx) {
            const float f = segmentShape_.valueAt(float((x - a.x) / (b.x - a.x)));
            // These shapes give a level over the full height of the view, not a share between the
            // two handles, so the curve need not pass through the handle centres.
            columns_.push_back(kit::Point(x, r.top + (h + 1) - f * (h + 1)));
        }
        columns_.push_back(kit::Point(b.x, r.top + (h + 1) - segmentShape_.valueAt(1.0f) * (h + 1)));
        path.clear();
        thinColumns(columns_, path, 0.1 / scale);
    } else {
        straight();
    }
    dc.drawPolygon(path, kit::DrawStyle::Stroked, false);
}

// ---- mouse

std::int32_t EnvelopeCurveView::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    // Only a left press starts a gesture: a right press belongs to the point menu,
    // which records its own step, and would leave an empty one behind.
    UndoManager* u = (buttons & kit::kLButton) ? undo() : nullptr;
    // The step is recorded before anything changes. The suspension that follows lasts until
    // onMouseUp, so the many writes of one drag don't add steps of their own.
    if (u && !u->isSuspended()) {
        u->recordStep("Envelope Curve Action", engine_, engine_->getPartNumber(), -2, 1, 0);
        u->suspend(kGestureToken);
    }
    // One modifier counts, with Alt before Shift before Command, and stickyMode_ is added to it.
    // Within this code kFine and kStretch can come from stickyMode_ alone.
    mode_ = ((buttons & kit::kAlt) ? kSnap : (buttons & kit::kShift) ? kAxisLock : (buttons & kit::kCommand) ? kMoveLater : 0) |
            stickyMode_;
    selected_ = -1;
    edgeZoom_ = false;
    readEnvelope(working_);
    synchronise(working_);

    const int n = working_.count();
    int before = -1;
    kit::Rect beforeHandle, afterHandle;
    for (int i = 0; i <= n; ++i) {
        const kit::Rect hr = handleRect(working_.getTime(i), working_.getLevel(i));
        if (insideHandle(hr, where)) {
            selected_ = i;
            // A double click on a handle removes its point and returns at once, so among
            // overlapping handles the first is removed, whereas a plain press goes on and selects
            // the last.
            if (buttons & kit::kDoubleClick) {
                working_.removePoint(i);
                writeEnvelope(working_);
                redraw();
                tellListener();
                return kit::kMouseHandled;
            }
        }
        // Remembers the last point whose handle centre is left of the pointer; a double click on
        // empty space inserts after it. Past the end point both rectangles are the same one.
        if (hr.left + hw_ / 2.0 < where.x) {
            before = i;
            beforeHandle = hr;
            afterHandle = handleRect(working_.getTime(std::min(i + 1, n)), working_.getLevel(std::min(i + 1, n)));
        }
    }
    if (!(buttons & kit::kLButton)) {
        // The point menu works on its own.
        mode_ = stickyMode_;
        return kit::kMouseNotHandled;
    }
    if ((buttons & kit::kDoubleClick) && selected_ < 0 && before >= 0) {
        // Where the pointer gives no usable position, the new point goes half way. Between a right
        // edge at 50 and a left edge at 150, x = 75 gives a time fraction of 0.25; between bottoms
        // at 100 and 20, y = 60 gives a level fraction of 0.5.
        float timeFraction = 0.5f, levelFraction = 0.5f;
        if (beforeHandle != afterHandle) {
            if (where.x > beforeHandle.right && afterHandle.left != beforeHandle.right)
                timeFraction = float((where.x - beforeHandle.right) / (afterHandle.left - beforeHandle.right));
            const double from = beforeHandle.bottom, to = afterHandle.bottom;
            if ((where.y > std::min(from, to) && where.y < std::max(from, to)) && from != to)
                levelFraction = float((where.y - from) / (to - from));
        }
        // Past the next handle the fraction would place the point after its neighbour.
        timeFraction = std::clamp(timeFraction, 0.0f, 1.0f);
        working_.insertPoint(before, false, timeFraction, levelFraction);
        writeEnvelope(working_);
        redraw();
        tellListener();
        return kit::kMouseHandled;
    }

    panning_ = false;
    curvatureDrag_ = false;
    inverted_ = false;
    downPan_ = working_.pan;
    // A handle wins over a curve, and a curve over panning. In a curvature drag selected_ holds
    // the index of a segment instead of a point.
    if (selected_ < 0) {
        bool inverted = false;
        const int segment = hitCurve(working_, where, inverted);
        if (segment >= 0) {
            selected_ = segment;
            curvatureDrag_ = true;
            inverted_ = inverted;
        } else {
            panning_ = true;
        }
    }

    dragKind_ = kEditPoint;
    // Moving later points comes before stretching. The last case applies to the point before the
    // end, or with up to three segments also the one before that, while the parameter at
    // envelopeId_ + 3 is at most 0.01.
    if (mode_ & kMoveLater)
        dragKind_ = kEditLater;
    else if (mode_ & kStretch)
        dragKind_ = kEditStretch;
    else if ((selected_ == n - 1 || (selected_ == n - 2 && n <= 3)) && engine_ &&
             engine_->getParameter(envelopeId_ + 3) <= 0.01f)
        dragKind_ = kEditLaterTimesOnly;
    // working_ changes with each move, so edits that reach beyond one point also get the envelope
    // as it was at the press. For kEditPoint the snapshot isn't refreshed and may hold an older
    // gesture's data.
    if (dragKind_ != kEditPoint)
        snapshot_.copyFrom(working_);

    downPos_ = storedPos_ = rawPos_ = where;
    timeOffset_ = levelOffset_ = 0;
    positionToValue(where, downTime_, downLevel_);
    // The grid step is fixed for the gesture, so the snap distance stays the same when dragging
    // past the right edge changes the zoom.
    grid_ = gridStep();
    if (selected_ >= 0) {
        timeOffset_ = downTime_ - working_.getTime(selected_);
        if (curvatureDrag_) {
            // The offset is chosen so that the first move gives back the present curvature.
            // Inverted, with a pointer level of 0.3 and a curvature of 0.6, it is 0.7 - 0.6 = 0.1,
            // then negated. valueAt turns 0.3 into 0.4, and 1 - 0.4 is 0.6 again.
            const float level = inverted_ ? 1.0f - downLevel_ : downLevel_;
            levelOffset_ = level - working_.getCurvature(selected_);
            if (inverted_)
                levelOffset_ = -levelOffset_;
            setCrosshairCursor();
        } else {
            levelOffset_ = downLevel_ - working_.getLevel(selected_);
        }
        if (owner_)
            owner_->showControlHint(this, true, nullptr, false);
    }
    // Makes the first move notify and redraw even if the pointer hasn't left the place of the
    // press.
    needsRefresh_ = true;
    dragging_ = true;
    if (!panning_ && owner_)
        owner_->controlBeginEdit(nullptr, this);
    return kit::kMouseHandled;
}

std::int32_t EnvelopeCurveView::onMouseMoved(kit::Point& where, std::int32_t buttons)
{
    if (!(buttons & kit::kLButton) || !dragging_)
        return kit::kMouseNotHandled;
    applyMouseMove(where, buttons);
    return kit::kMouseHandled;
}

// Point and curvature edits use the position stored by the previous call; the new one is stored at
// the end. A position therefore takes effect one call later, and a repeated call with the same
// `where` applies it. Panning uses `where` directly.
void EnvelopeCurveView::applyMouseMove(const kit::Point& where, std::int32_t)
{
    float time, level;
    valueAt(storedPos_, time, level);
    if (mode_ & kSnap) {
        // Snaps to quarters of the grid step. With a step of 0.01, q is 0.0025: time 0.0137 goes
        // down to 0.0125 and 0.0138 up to 0.015.
        const float q = grid_ / 4.0f;
        const float k = std::floor(time / q);
        time = (time - k * q > q / 2.0f) ? (k + 1.0f) * q : k * q;
        const bool vertical = std::fabs(storedPos_.x - downPos_.x) <= std::fabs(storedPos_.y - downPos_.y);
        // Levels snap, in steps of 1/48, only when the axis lock is on too and the drag is mainly
        // vertical.
        if ((mode_ & kAxisLock) && vertical)
            level = std::round(level * 48.0f) / 48.0f;
    }
    edgeZoom_ = false;
    if (panning_) {
        // Counted from the pan at the press, so rounding doesn't add up over the moves. In a view
        // 200 wide with a span of 0.5, dragging 50 to the right lowers the pan by 0.125.
        const double travel = int(where.x - downPos_.x);
        working_.pan = curveClamp(float(downPan_ - travel / getViewSize().width() * span_));
    } else if (curvatureDrag_) {
        working_.setCurvature(selected_, inverted_ ? 1.0f - level : level);
    } else if (selected_ >= 0) {
        // Dragging a point past the right edge widens the visible span, as long as the pointer
        // isn't moving back. A call adds 2% of what is missing to 1, or 0.2% in fine mode: 0.5
        // becomes 0.51.
        if (where.x > getViewSize().right && where.x >= rawPos_.x) {
            edgeZoom_ = true;
            const float grow = (mode_ & kFine) ? 0.002f : 0.02f;
            working_.zoom = std::clamp(working_.zoom + (1.0f - working_.zoom) * grow, 0.2f, 1.0f);
        }
        working_.applyEdit(dragKind_, snapshot_, selected_, level, time);
        // Calls the base class directly, because this class's setValue would request a redraw on
        // every call; the refresh below does so when needed.
        kit::Control::setValue(level);
    }
    writeEnvelope(working_);
    if (needsRefresh_) {
        if (!panning_)
            tellListener();
        redraw();
        needsRefresh_ = false;
    }
    if (where != storedPos_) {
        needsRefresh_ = true;
        kit::Point next = where;
        if (mode_ & kAxisLock) {
            // The axis with the smaller distance from the press stays at the press position. This
            // is decided anew for each move, so the free axis can change during a drag; equal
            // distances leave the vertical one free.
            if (std::fabs(where.x - downPos_.x) <= std::fabs(where.y - downPos_.y))
                next.x = downPos_.x;
            else
                next.y = downPos_.y;
        }
        storedPos_ = next;
    }
    rawPos_ = where;
}

std::int32_t EnvelopeCurveView::onMouseUp(kit::Point&, std::int32_t)
{
    edgeZoom_ = false;
    dragging_ = false;
    if (owner_) {
        owner_->controlEndEdit(nullptr, this);
        owner_->showControlHint(nullptr, false, nullptr, false);
    }
    restoreArrowCursor();
    mode_ = stickyMode_;
    // Ends the suspension under the token onMouseDown used. The double clicks that return early
    // from there rely on this call as well.
    if (UndoManager* u = undo())
        u->resume(kGestureToken);
    return kit::kMouseHandled;
}

bool EnvelopeCurveView::onWheel(const kit::Point&, float distance, std::int32_t)
{
    if (!getMouseEnabled())
        return true;
    readEnvelope(working_);
    // The zoom lives in the envelope, so it is changed and written there first; otherwise
    // synchronise would put the old one back at the next drawing. A distance of 0 counts as
    // negative.
    working_.zoom = std::clamp(working_.zoom + (distance > 0 ? 0.05f : -0.05f), 0.2f, 1.0f);
    writeEnvelope(working_);
    setZoom(working_.zoom);
    redraw();
    return true;
}

// ---- point menu

void EnvelopeCurveView::menuMouseDown(PopupMenu* menu, std::int32_t, std::int32_t phase, const kit::Point& where)
{
    // Phase 0 alone sets the check marks.
    if (menu == menu_ && phase == 0)
        prepareMenu(frameToLocal(where));
}

void EnvelopeCurveView::controlContextMenu(kit::DrawContext*, kit::View*, std::int32_t itemIndex,
                                           const kit::Point& clickPosition)
{
    // With Command held, a chosen shape goes to several segments instead of the one under the
    // pointer.
    const bool all = menu_ && (menu_->getLastButtons() & kit::kCommand) != 0;
    menuChosen(itemIndex, frameToLocal(clickPosition), all);
}

void EnvelopeCurveView::prepareMenu(const kit::Point& where)
{
    // Uses scratch_, so opening the menu leaves working_ untouched.
    readEnvelope(scratch_);
    synchronise(scratch_);
    int segment = hitPoint(scratch_, where);
    if (segment < 0)
        segment = hitSegmentColumn(scratch_, where);
    // Marks from the last opening are cleared before the early return, so a press beside the curve
    // shows none. A shape that isn't in the table leaves them all off too.
    for (int k = 0; k < kMenuEntries; ++k)
        menu_->checkEntry(k, false);
    if (segment < 0)
        return;
    const int shape = scratch_.getShape(segment);
    for (int k = kMenuCurve1; k < kMenuEntries; ++k)
        if (kMenuShapes[k].shape == shape)
            menu_->checkEntry(k, true);
}

void EnvelopeCurveView::menuChosen(int entry, const kit::Point& where, bool allSegments)
{
    if (entry < 0 || entry >= kMenuEntries)
        return;
    readEnvelope(working_);
    synchronise(working_);
    bool onPoint = true;
    // The target is searched again from the click position instead of being kept from prepareMenu.
    // A handle comes first, then the segment's column, and insertPoint is told which of the two it
    // was.
    int index = hitPoint(working_, where);
    if (index < 0) {
        onPoint = false;
        index = hitSegmentColumn(working_, where);
    }
    if (index < 0)
        return;
    UndoManager* u = undo();
    // The step is recorded only after a target is found, so a choice that hits nothing leaves none
    // behind.
    if (u && !u->isSuspended()) {
        u->recordStep("Envelope Point Menu", engine_, engine_->getPartNumber(), -3, 1, 0);
        u->suspend(kMenuToken);
    }
    const int n = working_.count();
    if (entry == kMenuRemove) {
        working_.removePoint(index);
    } else if (entry == kMenuAdd) {
        working_.insertPoint(index, onPoint, 0.5f, 0.5f);
    } else {
        const MenuShape& s = kMenuShapes[entry];
        int first = index, last = index;
        if (allSegments) {
            first = 0;
            // Covers segments 0 to n - 2 and leaves the last one as it is: with n = 4, segments 0,
            // 1 and 2 change. With n = 1 the range is empty and no shape changes.
            last = n == 2 ? 0 : n - 2;
        }
        for (int k = first; k <= last; ++k) {
            working_.setShape(k, s.shape);
            if (s.curvature > 0)
                working_.setCurvature(k, s.curvature);
        }
    }
    writeEnvelope(working_);
    redraw();
    tellListener();
    if (u)
        u->resume(kMenuToken);
}

// ---- MIDI-file drop

bool EnvelopeCurveView::onDrop(const kit::DragItems& items, const kit::Point&)
{
    if (items.empty())
        return true;
    const std::string& path = items.front().data;
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".mid") != 0)
        return true;
    MidiNoteFile file;
    if (!file.readFile(SimpleString(path.c_str())))
        return true;
    const int q = file.getTicksPerQuarter();
    int m = std::min(file.noteOnCount(), file.noteOffCount());
    if (m <= 0 || q <= 0)
        return true;
    const size_t room = static_cast<size_t>(m);
    // Both copies write to the same pitches array, since the pitches aren't used afterwards.
    std::vector<int> pitches(room), offTicks(room), onTicks(room);
    int offs = m, ons = m;
    file.copyNoteOffs(pitches.data(), offTicks.data(), offs);
    file.copyNoteOns(pitches.data(), onTicks.data(), ons);
    // Taken again after the copies, so the loops below stay within the entries that both lists
    // have.
    m = std::min(offs, ons);
    if (m <= 0)
        return true;

    readEnvelope(working_);
    working_.setPointCount(m);
    // The curve spans 100 quarter notes: notes later than that sit at its end.
    auto beatTime = [q](long tick) { return float(std::min(1.0, std::max(0.0, double(tick) / q * 0.01))); };
    // Stale points must not hold the notes' times back: every point after the first
    // goes to time 1 and level 0 once, from the last one down, before the notes are
    // placed in order (placing a note leaves the points after it where they are, so one
    // pass gives what a pass after every note would, without its square cost).
    for (int j = working_.count(); j > 0; --j) {
        working_.setTime(j, 1.0f);
        working_.setLevel(j, 0.0f);
    }
    for (int i = 0; i < m; ++i) {
        working_.setTime(i, beatTime(onTicks[size_t(i)]));
        working_.setLevel(i, 0.0f);
        working_.setShape(i, 7);
        working_.setCurvature(i, 1.0f);
    }
    // Points 0 to m - 1 hold the notes. This puts point m after them for the closing step, with
    // the end point behind it.
    working_.insertPoint(m - 1, false, 0.5f, 0.5f);
    // The latest note-off is searched for because it needn't belong to the last note. With 480
    // ticks per quarter, 1000 is rounded up to 1440, while 960 stays as it is.
    long lastOff = 0;
    for (int i = 0; i < m; ++i)
        lastOff = std::max(lastOff, long(offTicks[size_t(i)]));
    // The last note-off rounded up to whole quarter notes.
    const long end = ((lastOff - 1) / q + 1) * q;
    // The step point first: the end point still lies at 1 behind it.
    working_.setTime(m, beatTime(end));
    working_.setLevel(m, 0.0f);
    // The end point comes back from time 1 to the same time as the step point, so the envelope
    // ends there.
    const int endPoint = working_.count();
    working_.setTime(endPoint, beatTime(end));
    working_.setLevel(endPoint, 0.0f);
    working_.setShape(m, 11);
    working_.setCurvature(m, 1.0f);
    // If the first note starts later than tick 0, a silent point at time 0 is put before it, and
    // point 1 takes over the note's time and spike. With 480 ticks per quarter, a first note at
    // tick 480 lands at 0.01. This comes last because it shifts the later points by one, after
    // which m and endPoint no longer fit.
    if (onTicks[0] != 0) {
        working_.insertPoint(0, false, 0.5f, 0.5f);
        working_.setTime(0, 0.0f);
        working_.setLevel(0, 0.0f);
        working_.setShape(0, 11);
        working_.setCurvature(0, 1.0f);
        working_.setTime(1, beatTime(onTicks[0]));
        working_.setShape(1, 7);
        working_.setCurvature(1, 1.0f);
    }
    // Runs once the points have their final times and before the envelope is written, so the
    // engine gets both together.
    working_.updateLengthKnob();
    writeEnvelope(working_);
    redraw();
    tellListener();
    return true;
}
