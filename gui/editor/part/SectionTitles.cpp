// Finding a free place for a page's section title.
#include "SectionTitles.h"

#include "ArtStyle.h"
#include "Container.h"
#include "ControlCaptions.h"
#include "DrawContext.h"
#include "GOPane.h"
#include "TextLabel.h"

#include <algorithm>
#include <cmath>

namespace {

// Further than this from a control, a text names no control (the captions' reach).
constexpr double kClearOfControls = 15;
// From other drawn views: their own texts and pictures.
constexpr double kClearOfViews = 3;
// A drawn view this large is a page's or panel's background, which titles lie on.
constexpr double kBackgroundArea = 200 * 150;
// The scan's steps, in window units.
constexpr double kStepX = 6, kStepY = 4;

// The larger of the horizontal and vertical gaps, 0 when the rectangles touch or overlap. Gaps of
// 3 across and 4 down give 4, not the diagonal 5, so a clearance acts as a rectangular margin
// around an obstacle.
double gapBetween(const kit::Rect& a, const kit::Rect& b)
{
    const double dx = std::max({0.0, b.left - a.right, a.left - b.right});
    const double dy = std::max({0.0, b.top - a.bottom, a.top - b.bottom});
    return std::max(dx, dy);
}

struct Obstacle {
    kit::Rect rect;
    double clearance;
};

// Walks the view tree and turns what is drawn into obstacles. A hidden or empty view drops out
// with its whole subtree. A container adds no rectangle of its own unless it is clickable, and its
// children are visited in both cases.
void collect(const kit::View* v, std::vector<Obstacle>& out)
{
    if (!v->isVisible() || v->getWidth() <= 0 || v->getHeight() <= 0)
        return;
    const bool clickable = isClickableControl(v);
    if (clickable)
        out.push_back({v->frameRect(), kClearOfControls});
    if (auto* c = dynamic_cast<const kit::Container*>(v)) {
        for (const kit::View* child : c->getChildren())
            collect(child, out);
        return;
    }
    // A clickable view is already listed with the wider clearance, so it needs no second entry.
    if (clickable)
        return;
    const kit::Rect r = v->frameRect();
    // The limit is 30000 square units: a 200 by 149 picture blocks its whole area, while one of
    // 200 by 150 blocks just its four edges, each as a strip one unit thick.
    if (v->getWidth() * v->getHeight() < kBackgroundArea) {
        out.push_back({r, kClearOfViews});
        return;
    }
    // A background's edges are often drawn as a frame: a title keeps off them.
    out.push_back({kit::Rect(r.left, r.top, r.right, r.top + 1), kClearOfViews});
    out.push_back({kit::Rect(r.left, r.bottom - 1, r.right, r.bottom), kClearOfViews});
    out.push_back({kit::Rect(r.left, r.top, r.left + 1, r.bottom), kClearOfViews});
    out.push_back({kit::Rect(r.right - 1, r.top, r.right, r.bottom), kClearOfViews});
}

} // namespace

kit::View* placeSectionTitle(kit::View* page, const std::string& title, double areaTop, const kit::Rect* region)
{
    auto* parent = dynamic_cast<kit::Container*>(page);
    if (!parent || !page->isVisible() || title.empty())
        return nullptr;
    // Obstacles are gathered from the topmost view, not from the page, because views of other
    // panes can lie over or beside the page.
    const kit::View* root = page;
    while (root->getParentView())
        root = root->getParentView();
    std::vector<Obstacle> obstacles;
    collect(root, obstacles);

    // This small context is never drawn into; it serves to measure the title in its font.
    kit::DrawContext measure(4, 4);
    auto* font = new kit::FontDesc(kit::art::kFontFamily, kit::art::kTitleFontSize);
    measure.setFont(font);
    const double w = std::ceil(measure.getStringWidth(title.c_str())) + 2 * kit::art::kTextInset;
    // The font's height and a pixel above and below it.
    const double h = std::ceil(kit::art::kTitleFontSize * 1.3);
    kit::Rect room = page->frameRect();
    const kit::Rect window = root->frameRect();
    room.left = std::max(room.left, window.left) + kStepX;
    room.top = std::max({room.top, window.top, areaTop}) + kStepY;
    room.right = std::min(room.right, window.right) - kStepX;
    room.bottom = std::min(room.bottom, window.bottom) - kStepY;
    // The region can only shrink the room further, and unlike the page and window edges it gets no
    // extra step of margin.
    if (region) {
        room.left = std::max(room.left, region->left);
        room.top = std::max(room.top, region->top);
        room.right = std::min(room.right, region->right);
        room.bottom = std::min(room.bottom, region->bottom);
    }

    // Setting found ends both loops at once, before place is assigned again, so place still holds
    // the accepted rectangle afterwards.
    const kit::Rect* found = nullptr;
    kit::Rect place;
    for (double y = room.top; !found && y + h <= room.bottom; y += kStepY)
        for (double x = room.left; !found && x + w <= room.right; x += kStepX) {
            place = kit::Rect(x, y, x + w, y + h);
            bool clear = true;
            // A gap equal to the clearance passes: a title exactly 15 units from a control is
            // accepted.
            for (const Obstacle& o : obstacles)
                if (gapBetween(place, o.rect) < o.clearance) {
                    clear = false;
                    break;
                }
            if (clear)
                found = &place;
        }
    if (!found) {
        font->forget();
        return nullptr;
    }
    // The scan ran in window units, but the label is positioned within the page, so the page's
    // origin in the window is subtracted.
    const kit::Point origin = page->localToFrame(kit::Point(0, 0));
    const kit::Rect& size = page->getViewSize();
    const double ox = origin.x + size.left, oy = origin.y + size.top;
    auto* label = new TextLabel(place.left - ox, place.top - oy, w, h, nullptr, 0.0f, -1, 0);
    label->setFont(font);
    // The label has been given the font, so the reference taken at creation is dropped here; the
    // path without a place drops it too.
    font->forget();
    label->setFontColor(kit::art::kTitle);
    label->setMouseEnabled(false);
    label->setText(title.c_str());
    if (auto* pane = dynamic_cast<GOPane*>(parent))
        pane->addView(label);
    else
        parent->addView(label);
    label->setDirty(true);
    return label;
}
