#pragma once
// The layout check of a page as a musician meets it: walks the live view tree of the
// window shown and names every view that breaks one of its rules.
//   inside     every shown view lies inside its parent and the window
//   overlap    no two clickable views overlap, unless one is a declared overlay of the other
//   caption    every clickable control has a caption: its own text, the art of a named
//              strip, or a text label of its pane (not itself clickable) beside it
//              (within kCaptionReach) or heading its column above it
//   fits       every text label's text fits its frame in its font
//   mouse      no clickable view has an empty mouse area
// A clickable view is a shown, mouse-enabled control with a listener.
#include "DrawContext.h"
#include "Frame.h"
#include "ParamDisplay.h"
#include "View.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace layoutcheck {

constexpr double kCaptionReach = 14;
constexpr double kColumnReach = 160;

struct Fault {
    std::string rule;
    std::string view;
};

inline std::string nameOf(const kit::View* v)
{
    char place[96];
    const kit::Rect r = v->frameRect();
    std::snprintf(place, sizeof place, " at %g,%g %gx%g", r.left, r.top, r.width(), r.height());
    std::string out = v->getTypeName();
    if (auto* c = dynamic_cast<const kit::Control*>(v))
        out += " tag " + std::to_string(c->getTag());
    out += place;
    if (auto* d = dynamic_cast<const kit::ParamDisplay*>(v)) {
        const std::string text = d->displayText();
        if (!text.empty())
            out += " \"" + text + "\"";
    }
    return out;
}

inline bool clickable(const kit::View* v)
{
    auto* c = dynamic_cast<const kit::Control*>(v);
    return c && v->getMouseEnabled() && c->getListener() && v->getWidth() > 0 && v->getHeight() > 0;
}

inline std::string textOf(const kit::View* v)
{
    auto* d = dynamic_cast<const kit::ParamDisplay*>(v);
    if (!d)
        return std::string();
    std::string t = d->displayText();
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    return t.empty() ? std::string() : d->displayText();
}

// The gap between two rectangles (0 when they meet).
inline double gap(const kit::Rect& a, const kit::Rect& b)
{
    const double dx = std::max({0.0, b.left - a.right, a.left - b.right});
    const double dy = std::max({0.0, b.top - a.bottom, a.top - b.bottom});
    return std::max(dx, dy);
}

struct Walk {
    // Pairs (overlay, under) the page declares: the overlay may cover the other.
    std::vector<std::pair<const kit::View*, const kit::View*>> overlays;
    std::vector<const kit::View*> clickables;
    std::vector<std::pair<const kit::View*, const kit::View*>> labels;  // (label, its parent)
    std::vector<Fault> faults;
    kit::Rect window;

    void add(const char* rule, const kit::View* v, const std::string& more = std::string())
    {
        faults.push_back({rule, nameOf(v) + more});
    }

    void visit(const kit::View* v, const kit::View* parent)
    {
        if (!v->isVisible())
            return;
        const kit::Rect r = v->frameRect();
        if (parent) {
            const kit::Rect p = parent->frameRect();
            const bool inParent = r.left >= p.left - 0.5 && r.top >= p.top - 0.5 && r.right <= p.right + 0.5 &&
                                  r.bottom <= p.bottom + 0.5;
            const bool inWindow = r.left >= window.left - 0.5 && r.top >= window.top - 0.5 &&
                                  r.right <= window.right + 0.5 && r.bottom <= window.bottom + 0.5;
            if (r.width() > 0 && r.height() > 0 && (!inParent || !inWindow))
                add("inside", v, inWindow ? " outside its parent " + nameOf(parent) : " outside the window");
        }
        if (clickable(v)) {
            clickables.push_back(v);
            const kit::Rect m = v->getMouseableArea();
            if (m.width() <= 0 || m.height() <= 0)
                add("mouse", v);
        }
        if (auto* d = dynamic_cast<const kit::ParamDisplay*>(v)) {
            if (!textOf(v).empty()) {
                // A caption is a text that is not itself a button.
                if (!clickable(v))
                    labels.push_back({v, parent});
                if (d->getFont()) {
                    kit::DrawContext measure(4, 4);
                    measure.setFont(d->getFont());
                    const double width = measure.getStringWidth(d->displayText().c_str());
                    if (width > r.width() + 0.5)
                        add("fits", v, " needs " + std::to_string(int(width + 0.5)));
                }
            }
        }
        if (auto* c = dynamic_cast<const kit::Container*>(v))
            for (const kit::View* child : c->getChildren())
                visit(child, v);
    }

    bool declared(const kit::View* a, const kit::View* b) const
    {
        for (const auto& o : overlays)
            if ((o.first == a && o.second == b) || (o.first == b && o.second == a))
                return true;
        return false;
    }

    bool captioned(const kit::View* v) const
    {
        if (!textOf(v).empty())
            return true;
        // A strip's states carry their names on its art (the generator refuses one without).
        if (std::string(v->getTypeName()).find("Strip") != std::string::npos)
            return true;
        const kit::Rect r = v->frameRect();
        for (const auto& l : labels) {
            if (l.second != v->getParentView() || l.first == v)
                continue;
            const kit::Rect t = l.first->frameRect();
            if (gap(r, t) <= kCaptionReach)
                return true;
            // A column heading: above it, over the same columns.
            if (t.bottom <= r.top + 0.5 && r.top - t.bottom <= kColumnReach && t.left < r.right && r.left < t.right)
                return true;
        }
        return false;
    }

    void finish()
    {
        for (size_t i = 0; i < clickables.size(); ++i) {
            const kit::View* a = clickables[i];
            if (!captioned(a))
                add("caption", a);
            for (size_t j = i + 1; j < clickables.size(); ++j) {
                const kit::View* b = clickables[j];
                const kit::Rect ra = a->frameRect(), rb = b->frameRect();
                const double w = std::min(ra.right, rb.right) - std::max(ra.left, rb.left);
                const double h = std::min(ra.bottom, rb.bottom) - std::max(ra.top, rb.top);
                if (w > 0.5 && h > 0.5 && !declared(a, b))
                    add("overlap", a, " and " + nameOf(b));
            }
        }
    }
};

// The faults of the window's shown views, each "rule: view".
inline std::vector<Fault> check(const kit::Frame* frame,
                                const std::vector<std::pair<const kit::View*, const kit::View*>>& overlays = {})
{
    Walk w;
    w.overlays = overlays;
    w.window = frame->frameRect();
    w.visit(frame, nullptr);
    w.finish();
    return w.faults;
}

inline std::string describe(const std::string& page, const std::vector<Fault>& faults)
{
    std::string out;
    for (const Fault& f : faults)
        out += page + ": " + f.rule + ": " + f.view + "\n";
    return out;
}

} // namespace layoutcheck
