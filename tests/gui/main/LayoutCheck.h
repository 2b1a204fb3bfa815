#pragma once
// The layout check of a page as a musician meets it: walks the live view tree of the
// window shown and names every view that breaks one of its rules.
//   inside     every shown view lies inside its parent and the window (a pane without
//              a picture of its own only groups views, which are checked themselves)
//   overlap    no two clickable views overlap, unless one is declared an overlay (a view
//              laid over the views inside its frame, or a picture under them)
//   caption    every clickable control has a caption: its own text, text drawn on it,
//              a text it is declared to be laid over (a click area over a name it opens),
//              art that says what it does (a manifest picture of kind "segments", "names",
//              "up", "down", "left" or "right"), or a text label of its pane (not itself clickable) beside it
//              (within kCaptionReach) or heading its column above it (the nearest text
//              above a column of controls of its kind that starts right below it); a
//              control made of views (a knob with its caption) has its own caption
//              among them; with nearestOnly (the part's pages) a text beside controls
//              names only the one nearest to it, so that one caption cannot name a
//              whole cluster; a control declared to need a text of its own (a selector's
//              stepper) has one beside it, of its pane or the pane around that; a
//              control declared to show only its choice (a menu reading "All" or
//              "A-Z") is not named by that text: it needs a caption of its pane,
//              clear of its face and nearer to it than to any other control
//   fits       every text label's text fits its frame in its font
//   mouse      no clickable view has an empty mouse area
//   track      a horizontal slider's groove runs its handle's whole travel: with a
//              shorter groove picture the handle stands off it, on the bare panel, where
//              it reads as a control of its own
//   ink        no picture (an image control) leaves ink on a slider it takes in only
//              part of: its panel or its edge runs across the slider's row, boxing in
//              part of the groove (a picture wholly behind a slider is its backdrop)
//   cut        (for the views and frames a page names, `cutByFrames`) no frame line the
//              page's picture draws runs through a view that shows something
//   nowhere    (for the views a page names, `nowhere`) no view counts as shown by its
//              own and its holders' flags while it draws nowhere: out of the window, in
//              a holder of no area, or clipped away by its holders
// A list pane is one control: its list (which lies 2 above it) and its scroll bar are its
// own parts, its rows (or, without rows, the note the list draws) caption it, and a pane whose list is hidden shows nothing (a
// browser shows one of its level columns at a time).
// A clickable view is a shown, mouse-enabled control with a listener.
// A view that draws nothing (transparent, without a picture or a text) shows nothing
// outside the window either: only its click area counts. Such a clickable with controls
// drawn over it inside its frame is a click catcher (a page's own area for selection
// bands): it takes the clicks no control over it takes, so it needs no caption and
// overlaps none of them.
#include "Bitmap.h"
#include "BitmapButtons.h"
#include "CompositeControl.h"
#include "DrawContext.h"
#include "EffectsRackPane.h"
#include "Frame.h"
#include "GOPane.h"
#include "HorizSlider.h"
#include "ImageControl.h"
#include "ListPane.h"
#include "ParamDisplay.h"
#include "PopupMenu.h"
#include "ScrollBar.h"
#include "Slider.h"
#include "TestSupport.h"
#include "TextList.h"
#include "View.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace layoutcheck {

constexpr double kCaptionReach = 14;
// A column heading names the rows below it down to a page of rows.
constexpr double kColumnReach = 480;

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
    // A pane that is also a control takes its clicks through its own views, which are
    // checked themselves; but a list pane is one control (see above).
    const bool pane = dynamic_cast<const kit::Container*>(v) && !dynamic_cast<const ListPane*>(v);
    return c && !pane && v->getMouseEnabled() && v->getWidth() > 0 && v->getHeight() > 0;
}

// The text a view draws: a menu's fixed label, else its display text.
inline std::string drawnText(const kit::ParamDisplay* d)
{
    if (auto* menu = dynamic_cast<const PopupMenu*>(d))
        if (const char* fixed = menu->getFixedLabel())
            return fixed;
    return d->displayText();
}

inline std::string textOf(const kit::View* v)
{
    auto* d = dynamic_cast<const kit::ParamDisplay*>(v);
    if (!d)
        return std::string();
    std::string t = drawnText(d);
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    return t.empty() ? std::string() : drawnText(d);
}

// Where a clickable view takes clicks: a list pane by its own frame up to the right
// edge of its list or shown scroll bar (the frame runs a little past the bar), any
// other view by its frame.
inline kit::Rect clickArea(const kit::View* v)
{
    auto* pane = dynamic_cast<const ListPane*>(v);
    kit::Rect r = v->frameRect();
    if (!pane || !pane->getList())
        return r;
    double right = pane->getList()->frameRect().right;
    if (const kit::View* bar = pane->getScrollBar(); bar && bar->isVisible())
        right = std::max(right, bar->frameRect().right);
    r.right = std::min(r.right, right);
    return r;
}

// The gap between two rectangles (0 when they meet).
inline double gap(const kit::Rect& a, const kit::Rect& b)
{
    const double dx = std::max({0.0, b.left - a.right, a.left - b.right});
    const double dy = std::max({0.0, b.top - a.bottom, a.top - b.bottom});
    return std::max(dx, dy);
}

// The bitmap ids whose pictures say what they do, from the manifest: strips that name
// their states and stepper arrows.
inline const std::set<int>& namedArt()
{
    static const std::set<int> ids = [] {
        std::set<int> out;
        std::ifstream in(brastel::test::sourcePath("tools/bitmaps/manifest"));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream f(line.substr(0, line.find('#')));
            int id = 0, w = 0, h = 0, n = 0;
            std::string kind;
            if (f >> id >> w >> h >> n >> kind && (kind == "segments" || kind == "names" || kind == "up" || kind == "down" ||
                                                   kind == "left" || kind == "right"))
                out.insert(id);
        }
        return out;
    }();
    return ids;
}

inline bool inside(const kit::Rect& inner, const kit::Rect& outer)
{
    return inner.left >= outer.left - 0.5 && inner.top >= outer.top - 0.5 && inner.right <= outer.right + 0.5 &&
           inner.bottom <= outer.bottom + 0.5;
}

// A view that draws nothing of its own: transparent, without a picture, and without a
// text it draws.
inline bool drawsNothing(const kit::View* v)
{
    if (!v->getTransparency() || v->getBackground() || dynamic_cast<const kit::Container*>(v))
        return false;
    auto* d = dynamic_cast<const kit::ParamDisplay*>(v);
    return !d || textOf(v).empty() || d->getFontColor().isNoColor();
}

// A composite control's own caption: a text among its views that it draws.
inline bool ownCaption(const kit::View* v)
{
    auto* composite = dynamic_cast<const CompositeControl*>(v);
    for (int i = 0; composite && i < composite->getChildCount(); ++i) {
        const kit::View* child = composite->getChild(i);
        auto* d = dynamic_cast<const kit::ParamDisplay*>(child);
        if (d && child->isVisible() && !textOf(child).empty() && !d->getFontColor().isNoColor())
            return true;
    }
    return false;
}

struct Walk {
    // The views the page declares overlays: each may overlap the views inside its frame.
    std::vector<const kit::View*> overlays;
    // The controls declared laid over a text that names them, each with that text.
    std::vector<std::pair<const kit::View*, const kit::View*>> captionedBy;
    std::vector<const kit::View*> clickables;
    std::vector<std::pair<const kit::View*, const kit::View*>> labels;  // (label, its parent)
    std::vector<const kit::View*> texts;  // every view that draws a text
    std::vector<const kit::View*> namedViews;  // every view whose art names its states
    std::vector<const kit::View*> listedPanes;  // the list panes that show rows
    std::vector<const ImageControl*> pictures;  // the image controls showing a picture
    std::vector<const kit::View*> sliders;
    std::vector<Fault> faults;
    kit::Rect window;
    // A text beside controls names only the nearest of them.
    bool nearestOnly = false;
    // Controls that need a text of their own beside them (a selector's stepper beside
    // the picture it steps): neither their arrows' art nor the caption of the control
    // they belong to says what they step.
    std::vector<const kit::View*> ownTextNeeded;
    // Controls that show only their choice ("All", "A-Z"): what is chosen, not what
    // they choose. Their own text names nothing; a caption of their pane must.
    std::vector<const kit::View*> choiceShown;

    void add(const char* rule, const kit::View* v, const std::string& more = std::string())
    {
        faults.push_back({rule, nameOf(v) + more});
    }

    void visit(const kit::View* v, const kit::View* parent)
    {
        // A view of no area shows nothing and takes no click; a hidden sender control
        // only carries a value to its pane.
        if (!v->isVisible() || v->getWidth() <= 0 || v->getHeight() <= 0 ||
            std::string(v->getTypeName()) == "HiddenControl")
            return;
        auto* listPane = dynamic_cast<const ListPane*>(v);
        if (listPane && (!listPane->getList() || !listPane->getList()->isVisible()))
            return;
        const kit::Rect r = v->frameRect();
        if (parent) {
            const kit::Rect p = parent->frameRect();
            const bool inParent = r.left >= p.left - 0.5 && r.top >= p.top - 0.5 && r.right <= p.right + 0.5 &&
                                  r.bottom <= p.bottom + 0.5;
            const bool inWindow = r.left >= window.left - 0.5 && r.top >= window.top - 0.5 &&
                                  r.right <= window.right + 0.5 && r.bottom <= window.bottom + 0.5;
            // A pane that draws nothing of its own (no background) only groups its views:
            // they are checked themselves.
            auto* group = dynamic_cast<const kit::Container*>(v);
            const bool onlyGroups = group && !v->getBackground() && !clickable(v);
            if (!onlyGroups && !layoutcheck::drawsNothing(v) && (!inParent || !inWindow))
                add("inside", v, (inWindow ? " outside its parent " : " outside the window, in ") + nameOf(parent));
        }
        if (v->getBackground() && namedArt().count(v->getBackground()->getResourceId()))
            namedViews.push_back(v);
        // An image control shows its picture in place of a background.
        if (auto* image = dynamic_cast<const ImageControl*>(v)) {
            if (image->getBitmap() && namedArt().count(image->getBitmap()->getResourceId()))
                namedViews.push_back(v);
            if (image->getBitmap() && image->getBitmap()->isLoaded())
                pictures.push_back(image);
        }
        if (dynamic_cast<const kit::Slider*>(v))
            sliders.push_back(v);
        if (auto* slider = dynamic_cast<const HorizSlider*>(v); slider && slider->getTrack() &&
                                                                 slider->getTrack()->getWidth() > 0 &&
                                                                 slider->getTrack()->getWidth() < slider->getTrackSpan() - 0.5)
            add("track", v,
                " groove " + std::to_string(int(slider->getTrack()->getWidth())) + " of a travel of " +
                    std::to_string(int(slider->getTrackSpan())));
        if (clickable(v)) {
            clickables.push_back(v);
            const kit::Rect m = v->getMouseableArea();
            if (m.width() <= 0 || m.height() <= 0)
                add("mouse", v);
        }
        if (auto* d = dynamic_cast<const kit::ParamDisplay*>(v)) {
            if (!textOf(v).empty() && !d->getFontColor().isNoColor())
                texts.push_back(v);
            if (!textOf(v).empty()) {
                // A caption is a text that is not itself a button, and that is drawn: a
                // text of no colour or of no text style names nothing.
                if (!clickable(v) && !d->getFontColor().isNoColor() && !(d->getStyle() & kit::kNoTextStyle))
                    labels.push_back({v, parent});
                // Only a text that is drawn must fit.
                if (d->getFont() && !d->getFontColor().isNoColor()) {
                    kit::DrawContext measure(4, 4);
                    measure.setFont(d->getFont());
                    const double width = measure.getStringWidth(d->displayText().c_str());
                    if (width > r.width() + 0.5)
                        add("fits", v, " needs " + std::to_string(int(width + 0.5)));
                }
            }
        }
        if (listPane) {
            // Its rows caption it, or without rows the note it draws in their place.
            if (listPane->lineCount() > 0 || *listPane->getList()->emptyNote())
                listedPanes.push_back(v);
            return;
        }
        if (auto* c = dynamic_cast<const kit::Container*>(v))
            for (const kit::View* child : c->getChildren())
                visit(child, v);
        // A composite control's views are its own, but for a stepper declared to need a
        // text of its own (a selector's arrows beside the picture it steps): walked as a
        // view of the pane the composite lies in.
        if (auto* composite = dynamic_cast<const CompositeControl*>(v))
            for (int i = 0; i < composite->getChildCount(); ++i)
                if (const kit::View* child = composite->getChild(i);
                    child && std::find(ownTextNeeded.begin(), ownTextNeeded.end(), child) != ownTextNeeded.end())
                    visit(child, parent);
    }

    bool declared(const kit::View* a, const kit::View* b) const
    {
        for (const kit::View* o : overlays)
            if ((o == a && inside(b->frameRect(), a->frameRect())) || (o == b && inside(a->frameRect(), b->frameRect())))
                return true;
        return false;
    }

    static bool sameColumn(const kit::Rect& a, const kit::Rect& b) { return a.left < b.right && b.left < a.right; }

    // A click catcher: a clickable that draws nothing, with clickables drawn over it
    // (later in the walk) inside its frame.
    bool catcher(size_t index) const
    {
        const kit::View* v = clickables[index];
        if (!drawsNothing(v))
            return false;
        for (size_t j = index + 1; j < clickables.size(); ++j)
            if (inside(clickables[j]->frameRect(), v->frameRect()))
                return true;
        return false;
    }

    bool onAClickable(const kit::View* text) const
    {
        for (const kit::View* c : clickables)
            if (c != text && c->getParentView() == text->getParentView() && inside(text->frameRect(), c->frameRect()))
                return true;
        return false;
    }
    // The labels that lie on a clickable (a row's name on its button), found once: a
    // column heading asks it of every label for every control below it.
    std::set<const kit::View*> labelsOnClickables;

    bool headsColumnOf(const kit::View* heading, const kit::View* v) const
    {
        const kit::Rect t = heading->frameRect(), r = v->frameRect();
        // No other text of the pane between the heading and the control, but for the
        // texts on the column's own controls (a row's name on its button).
        for (const auto& l : labels)
            if (l.first != heading && l.second == v->getParentView() && !labelsOnClickables.count(l.first)) {
                const kit::Rect o = l.first->frameRect();
                if (sameColumn(o, r) && o.top >= t.bottom - 0.5 && o.bottom <= r.top + 0.5)
                    return false;
            }
        // The column's first control (of the control's kind, in its pane) lies right below.
        const kit::View* firstControl = v;
        double first = r.top;
        for (const kit::View* c : clickables)
            if (c->getParentView() == v->getParentView() && std::string(c->getTypeName()) == v->getTypeName()) {
                const kit::Rect o = c->frameRect();
                if (sameColumn(o, r) && o.top >= t.bottom - 0.5 && o.top < first) {
                    first = o.top;
                    firstControl = c;
                }
            }
        // With nearestOnly, a text heads a column only from the control nearest to it: a
        // caption below a control names that one, not the controls under it.
        return first - t.bottom <= 2 * kCaptionReach && (!nearestOnly || nearestTo(heading, firstControl));
    }

    // A list pane's list and scroll bar take the pane's name: a text of the pane's
    // parent beside it or heading it (a label, or a menu showing its choice above).
    bool paneCaptioned(const kit::View* pane) const
    {
        const kit::Rect r = pane->frameRect();
        for (const auto& l : labels)
            if (l.second == pane->getParentView() && gap(r, l.first->frameRect()) <= kCaptionReach)
                return true;
        for (const kit::View* t : texts) {
            const kit::Rect o = t->frameRect();
            if (t->getParentView() == pane->getParentView() && o.bottom <= r.top + 0.5 && gap(r, o) <= kCaptionReach &&
                sameColumn(o, r))
                return true;
        }
        return false;
    }

    // The pane of the window a view belongs to: the window's own views (the logo area
    // under the part's pages, say) are apart from the panes of its pages.
    static const kit::View* windowPaneOf(const kit::View* v)
    {
        while (v && v->getParentView() && v->getParentView()->getParentView() &&
               v->getParentView()->getParentView()->getParentView())
            v = v->getParentView();
        return v;
    }

    // Whether no other control of the text's window pane lies nearer the text than v:
    // within a caption's reach one lined up with the text (sharing its columns or its
    // rows) before one beside it at a slant, then by the gap between them, then by the
    // distance between their centres (a caption centred under one of two neighbours
    // names that one).
    bool nearestTo(const kit::View* text, const kit::View* v, bool besideItsOverlay = false) const
    {
        const kit::Rect t = text->frameRect();
        auto rank = [&t](const kit::Rect& r) {
            const double g = gap(t, r);
            const bool lined = (r.left < t.right && t.left < r.right) || (r.top < t.bottom && t.top < r.bottom);
            const double dx = (r.left + r.right - t.left - t.right) / 2, dy = (r.top + r.bottom - t.top - t.bottom) / 2;
            return std::make_tuple(lined && g <= kCaptionReach ? 0 : 1, g, dx * dx + dy * dy);
        };
        const auto own = rank(v->frameRect());
        const kit::View* pane = windowPaneOf(text);
        for (const kit::View* c : clickables) {
            if (c == v || c == text || windowPaneOf(c) != pane)
                continue;
            // A declared overlay v lies on (a selector under its stepper) does not compete
            // for v's text.
            if (besideItsOverlay && std::find(overlays.begin(), overlays.end(), c) != overlays.end() &&
                inside(v->frameRect(), c->frameRect()))
                continue;
            const auto other = rank(c->frameRect());
            if (std::get<0>(other) < std::get<0>(own) ||
                (std::get<0>(other) == std::get<0>(own) &&
                 (std::get<1>(other) < std::get<1>(own) - 0.5 ||
                  (std::get<1>(other) <= std::get<1>(own) + 0.5 && std::get<2>(other) < std::get<2>(own) - 0.5))))
                return false;
        }
        return true;
    }

    bool captioned(const kit::View* v) const
    {
        const kit::View* parent = v->getParentView();
        if (std::find(ownTextNeeded.begin(), ownTextNeeded.end(), v) != ownTextNeeded.end()) {
            // A text of its pane or of the pane around it, beside it (or beside another view
            // of the same stepper: a declared view of its pane right beside it, not the
            // stepper of another row of the pane) and nearer to it than to any other control.
            auto names = [&](const kit::View* label) {
                for (const kit::View* d : ownTextNeeded)
                    if (d->getParentView() == parent && gap(d->frameRect(), v->frameRect()) <= kCaptionReach &&
                        gap(d->frameRect(), label->frameRect()) <= kCaptionReach &&
                        (!nearestOnly || nearestTo(label, d, true)))
                        return true;
                return false;
            };
            for (const auto& l : labels)
                if ((l.second == parent || (parent && l.second == parent->getParentView())) && names(l.first))
                    return true;
            return false;
        }
        if (parent && dynamic_cast<const kit::Control*>(parent) && paneCaptioned(parent))
            return true;
        const kit::Rect r = v->frameRect();
        const bool onlyChoice = std::find(choiceShown.begin(), choiceShown.end(), v) != choiceShown.end();
        // A list's rows.
        if (std::find(listedPanes.begin(), listedPanes.end(), v) != listedPanes.end())
            return true;
        // Its own text, when it is drawn, or its own caption among its views.
        auto* d = dynamic_cast<const kit::ParamDisplay*>(v);
        if (!onlyChoice && ((d && !textOf(v).empty() && !d->getFontColor().isNoColor()) || ownCaption(v)))
            return true;
        // Art that says what it does (the generator refuses such a strip without names),
        // its own or that of a display it lies on (a menu over the switch showing its choice).
        for (const kit::View* n : namedViews)
            if (!onlyChoice && (n == v || inside(r, n->frameRect())))
                return true;
        // A drawn text it is declared to be laid over, which it overlaps.
        for (const auto& c : captionedBy)
            if (c.first == v && std::find(texts.begin(), texts.end(), c.second) != texts.end()) {
                const kit::Rect t = c.second->frameRect();
                if (std::min(r.right, t.right) > std::max(r.left, t.left) &&
                    std::min(r.bottom, t.bottom) > std::max(r.top, t.top))
                    return true;
            }
        // Text drawn on it: a list's rows, say.
        for (const kit::View* t : texts)
            if (t != v && inside(t->frameRect(), r))
                return true;
        for (const auto& l : labels) {
            if (l.second != v->getParentView() || l.first == v)
                continue;
            const kit::Rect t = l.first->frameRect();
            // A control showing only its choice is named by a text clear of its face (one
            // running onto it is another's, laid too close) and nearest to it.
            if (onlyChoice && ((std::min(r.right, t.right) - std::max(r.left, t.left) > 0.5 &&
                                std::min(r.bottom, t.bottom) - std::max(r.top, t.top) > 0.5) ||
                               !nearestTo(l.first, v)))
                continue;
            if (gap(r, t) <= kCaptionReach && (!nearestOnly || nearestTo(l.first, v)))
                return true;
            // A column heading: above it over the same columns, the nearest text there,
            // heading a column of controls of its kind that starts right below it.
            if (t.bottom <= r.top + 0.5 && r.top - t.bottom <= kColumnReach && t.left < r.right && r.left < t.right &&
                headsColumnOf(l.first, v))
                return true;
        }
        return false;
    }

    // Whether the picture leaves ink (a pixel half covered or more) inside the area, in
    // window coordinates.
    static bool inkIn(const ImageControl* picture, const kit::Rect& area)
    {
        kit::Bitmap* bitmap = picture->getBitmap();
        const kit::Rect r = picture->frameRect();
        const double sx = bitmap->getPixelWidth() / bitmap->getWidth(), sy = bitmap->getPixelHeight() / bitmap->getHeight();
        const kit::Point from = picture->getSourceOffset();
        const int left = int(std::floor((area.left - r.left + from.x) * sx)),
                  right = int(std::ceil((area.right - r.left + from.x) * sx));
        const int top = int(std::floor((area.top - r.top + from.y) * sy)),
                  bottom = int(std::ceil((area.bottom - r.top + from.y) * sy));
        for (int y = std::max(0, top); y < std::min(bottom, bitmap->getPixelHeight()); ++y)
            for (int x = std::max(0, left); x < std::min(right, bitmap->getPixelWidth()); ++x)
                if (bitmap->pixelAt(x, y).alpha >= 128)
                    return true;
        return false;
    }

    void finish()
    {
        for (const ImageControl* p : pictures)
            for (const kit::View* slider : sliders) {
                const kit::Rect a = p->frameRect(), b = slider->frameRect();
                const kit::Rect both(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                                     std::min(a.bottom, b.bottom));
                if (both.width() > 0.5 && both.height() > 0.5 && !inside(b, a) && inkIn(p, both))
                    add("ink", p, " across " + nameOf(slider));
            }
        if (std::getenv("BRASTEL_LAYOUT_CLICKABLES"))
            for (const kit::View* c : clickables)
                std::printf("clickable %s\n", nameOf(c).c_str());
        for (const auto& l : labels)
            if (onAClickable(l.first))
                labelsOnClickables.insert(l.first);
        for (size_t i = 0; i < clickables.size(); ++i) {
            const kit::View* a = clickables[i];
            const bool catches = catcher(i);
            if (!catches && !captioned(a))
                add("caption", a,
                    std::find(choiceShown.begin(), choiceShown.end(), a) != choiceShown.end() ? " shows only its choice"
                                                                                             : "");
            for (size_t j = i + 1; j < clickables.size(); ++j) {
                const kit::View* b = clickables[j];
                // What is drawn over a catcher takes its own clicks.
                if (catches)
                    continue;
                const kit::Rect ra = clickArea(a), rb = clickArea(b);
                const double w = std::min(ra.right, rb.right) - std::max(ra.left, rb.left);
                const double h = std::min(ra.bottom, rb.bottom) - std::max(ra.top, rb.top);
                if (w > 0.5 && h > 0.5 && !declared(a, b))
                    add("overlap", a, " and " + nameOf(b));
            }
        }
    }
};

// The faults of the window's shown views, each "rule: view"; nearestOnly: a text beside
// controls names only the nearest of them (the part's pages); choiceShown: the controls
// whose own text is only their choice.
inline std::vector<Fault> check(const kit::Frame* frame, const std::vector<const kit::View*>& overlays = {},
                                const std::vector<std::pair<const kit::View*, const kit::View*>>& captionedBy = {},
                                bool nearestOnly = false, const std::vector<const kit::View*>& ownTextNeeded = {},
                                const std::vector<const kit::View*>& choiceShown = {})
{
    Walk w;
    w.ownTextNeeded = ownTextNeeded;
    w.choiceShown = choiceShown;
    w.overlays = overlays;
    w.captionedBy = captionedBy;
    w.nearestOnly = nearestOnly;
    w.window = frame->frameRect();
    w.visit(frame, nullptr);
    w.finish();
    return w.faults;
}

// Where a display's text leaves ink: the text drawn as the display draws it (its font,
// its alignment, clipped to its frame) on a surface of the frame's size, and the box of
// the pixels it covers, in window coordinates; an empty box at the frame's middle when
// it leaves none.
inline kit::Rect drawnTextBox(const kit::ParamDisplay* d)
{
    const kit::Rect r = d->frameRect();
    const int w = std::max(1, int(std::ceil(r.width()))), h = std::max(1, int(std::ceil(r.height())));
    kit::DrawContext ink(w, h);
    ink.setFont(d->getFont());
    ink.setFontColor(kit::kWhite);
    const kit::TextAlign align = d->getHoriAlign() == 0   ? kit::TextAlign::Left
                                 : d->getHoriAlign() == 2 ? kit::TextAlign::Right
                                                          : kit::TextAlign::Center;
    ink.drawString(drawnText(d).c_str(), kit::Rect(0, 0, r.width(), r.height()), align);
    cairo_surface_flush(ink.surface());
    const unsigned char* data = cairo_image_surface_get_data(ink.surface());
    const int stride = cairo_image_surface_get_stride(ink.surface());
    const int pw = cairo_image_surface_get_width(ink.surface()), ph = cairo_image_surface_get_height(ink.surface());
    int left = pw, top = ph, right = -1, bottom = -1;
    for (int y = 0; data && y < ph; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < pw; ++x)
            // Half covered or more: the faint edge of a smoothed letter is no ink.
            if ((row[x] >> 24) >= 128) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
    }
    const double sx = r.width() / pw, sy = r.height() / ph;
    if (right < 0)
        return kit::Rect(r.left + r.width() / 2, r.top + r.height() / 2, r.left + r.width() / 2,
                         r.top + r.height() / 2);
    return kit::Rect(r.left + left * sx, r.top + top * sy, r.left + right * sx, r.top + bottom * sy);
}

// The least room between the ink of two texts side by side: closer than this (about a
// space of the captions' font and a pixel) two names read as one.
constexpr double kTextClearance = 4;
// The least room between the ink of two lines one above the other (a list's rows keep
// about this much between one row's descenders and the next row's capitals).
constexpr double kLineClearance = 2;

// Whether two texts' ink boxes lie too close: side by side (sharing rows) closer than a
// space, above one another or at a slant closer than the room between lines.
inline bool tooClose(const kit::Rect& a, const kit::Rect& b)
{
    const double dx = std::max({0.0, b.left - a.right, a.left - b.right});
    const double dy = std::max({0.0, b.top - a.bottom, a.top - b.bottom});
    if (dy <= 0)
        return dx < kTextClearance;
    return std::max(dx, dy) < kLineClearance;
}

// The drawn texts among the shown views of `within` that touch or overlap another drawn
// text of the window, each "texts: one and the other" (the pair once). A text drawn on
// an overlay (a picture the page declares under its texts) is left out with it.
inline std::vector<Fault> touchingTexts(const kit::Frame* frame, const kit::View* within,
                                        const std::vector<const kit::View*>& overlays = {})
{
    std::vector<const kit::ParamDisplay*> texts;
    std::vector<bool> inPane;
    const auto shownIn = [](const kit::View* v, const kit::View* pane) {
        for (; v; v = v->getParentView())
            if (v == pane)
                return true;
        return false;
    };
    std::vector<const kit::View*> stack = {frame};
    while (!stack.empty()) {
        const kit::View* v = stack.back();
        stack.pop_back();
        if (!v->isVisible() || v->getWidth() <= 0 || v->getHeight() <= 0 ||
            std::find(overlays.begin(), overlays.end(), v) != overlays.end())
            continue;
        // A list draws its own rows: its texts are its own business.
        if (auto* list = dynamic_cast<const ListPane*>(v); list && (!list->getList() || !list->getList()->isVisible()))
            continue;
        auto* d = dynamic_cast<const kit::ParamDisplay*>(v);
        if (d && !textOf(v).empty() && !d->getFontColor().isNoColor() && !(d->getStyle() & kit::kNoTextStyle)) {
            texts.push_back(d);
            inPane.push_back(shownIn(v, within));
        }
        if (auto* c = dynamic_cast<const kit::Container*>(v))
            for (const kit::View* child : c->getChildren())
                stack.push_back(child);
    }
    std::vector<kit::Rect> boxes;
    for (const kit::ParamDisplay* d : texts)
        boxes.push_back(drawnTextBox(d));
    std::vector<Fault> out;
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j) {
            if ((!inPane[i] && !inPane[j]) || boxes[i].width() <= 0 || boxes[j].width() <= 0)
                continue;
            if (tooClose(boxes[i], boxes[j]))
                out.push_back({"texts", nameOf(texts[i]) + " and " + nameOf(texts[j])});
        }
    return out;
}

// ---- the faults of one pane among those of its window ----

// The names the check gives the shown views under `v`, its own among them (a hidden
// view is never faulted, so only the shown ones can be named).
inline void shownNames(const kit::View* v, std::set<std::string>& out)
{
    if (!v->isVisible())
        return;
    out.insert(nameOf(v));
    if (auto* c = dynamic_cast<const kit::Container*>(v))
        for (const kit::View* child : c->getChildren())
            shownNames(child, out);
}

// Whether the text starts with one of the names, whole (what follows a name in a fault
// starts with a blank).
inline bool startsWithOneOf(const std::string& text, const std::set<std::string>& names)
{
    for (const std::string& n : names)
        if (text.compare(0, n.size(), n) == 0 && (text.size() == n.size() || text[n.size()] == ' '))
            return true;
    return false;
}

// Which views a fault must name for it to be a pane's: its first (the pane's own faults
// and its overlaps with the views of the window checked after it), either of an
// overlap's two (one with a view of the window beside it counts), or every one it names
// (the views beside the pane are the window's check's).
enum class Naming { First, Either, Every };

inline bool naming(const Fault& f, const std::set<std::string>& names, Naming which)
{
    const size_t other = f.view.find(" and ");
    const bool first = startsWithOneOf(f.view, names);
    const bool second = other != std::string::npos && startsWithOneOf(f.view.substr(other + 5), names);
    switch (which) {
    case Naming::First:
        return first;
    case Naming::Either:
        return first || second;
    case Naming::Every:
        return first && (other == std::string::npos || second);
    }
    return false;
}

// The faults of the window's check that are the pane's, in their order.
inline std::vector<Fault> faultsOf(const std::vector<Fault>& faults, const kit::View* pane, Naming which)
{
    std::set<std::string> names;
    shownNames(pane, names);
    std::vector<Fault> out;
    for (const Fault& f : faults)
        if (naming(f, names, which))
            out.push_back(f);
    return out;
}

// The names of the shown views of the browsers under `v` (a view whose type names a
// browser, with all its views): the browsers name and place their own views, and their
// own checks cover them.
inline void shownBrowserNames(const kit::View* v, std::set<std::string>& out, bool inBrowser = false)
{
    if (!v->isVisible())
        return;
    inBrowser = inBrowser || std::string(v->getTypeName()).find("Browser") != std::string::npos;
    if (inBrowser)
        out.insert(nameOf(v));
    if (auto* c = dynamic_cast<const kit::Container*>(v))
        for (const kit::View* child : c->getChildren())
            shownBrowserNames(child, out, inBrowser);
}

// The name of the window's logo area, its own click area that reads the product's name:
// a part page lays its own views over it, and they take the clicks there.
inline void logoNames(const kit::Container* window, std::set<std::string>& out)
{
    for (const kit::View* v : window->getChildren())
        if (clickable(v) && textOf(v) == "Brastel")
            out.insert(nameOf(v));
}

// The window's part and hardware-profile menus lie over the multi name, which names them.
template <typename Window>
std::vector<std::pair<const kit::View*, const kit::View*>> windowCaptions(Window* window)
{
    return {{window->partMenu(), window->multiNameLabel()}, {window->hardwareProfileMenu(), window->multiNameLabel()}};
}

// The shown views under `v` of the type named (a pane's stepped menus, say).
inline void shownOfType(const kit::View* v, const char* type, std::vector<const kit::View*>& out)
{
    if (!v->isVisible())
        return;
    if (std::string(v->getTypeName()) == type)
        out.push_back(v);
    if (auto* c = dynamic_cast<const kit::Container*>(v))
        for (const kit::View* child : c->getChildren())
            shownOfType(child, type, out);
}

// The preset steppers of the shown effects racks under `v`: their arrows say which way,
// not what they step, so each needs a text of its own beside it.
inline void rackPresetSteppers(const kit::View* v, std::vector<const kit::View*>& out)
{
    if (!v->isVisible())
        return;
    // A part's rack is a rack of its own type name.
    if (auto* rack = dynamic_cast<const EffectsRackPane*>(v))
        for (int s = 0; s < rack->slotCount(); ++s)
            for (int lower = 0; lower < 2; ++lower)
                if (const kit::View* button = rack->presetButton(s, lower); button && button->isVisible())
                    out.push_back(button);
    if (auto* c = dynamic_cast<const kit::Container*>(v))
        for (const kit::View* child : c->getChildren())
            rackPresetSteppers(child, out);
}

inline std::vector<const kit::View*> rackPresetSteppers(const kit::View* v)
{
    std::vector<const kit::View*> out;
    rackPresetSteppers(v, out);
    return out;
}

// The shown views under `v` that take clicks (a list pane whose list is hidden shows
// nothing).
inline void shownClickables(const kit::View* v, std::vector<const kit::View*>& out)
{
    if (!v->isVisible())
        return;
    if (auto* list = dynamic_cast<const ListPane*>(v); list && (!list->getList() || !list->getList()->isVisible()))
        return;
    if (clickable(v))
        out.push_back(v);
    if (auto* c = dynamic_cast<const kit::Container*>(v))
        for (const kit::View* child : c->getChildren())
            shownClickables(child, out);
}

// The shown views under `v` outside `pane` that take clicks or show a text: what a
// musician reads and clicks (a pane's own views are its own; a list pane is one view).
inline void shownReadables(const kit::View* v, const kit::View* pane, std::vector<const kit::View*>& out)
{
    if (v == pane || !v->isVisible())
        return;
    if (auto* list = dynamic_cast<const ListPane*>(v); list && (!list->getList() || !list->getList()->isVisible()))
        return;
    auto* group = dynamic_cast<const kit::Container*>(v);
    auto* text = dynamic_cast<const kit::ParamDisplay*>(v);
    if ((dynamic_cast<const kit::Control*>(v) && v->getMouseEnabled() && (!group || dynamic_cast<const ListPane*>(v))) ||
        (text && !group && !text->displayText().empty())) {
        out.push_back(v);
        return;
    }
    if (group)
        for (const kit::View* child : group->getChildren())
            shownReadables(child, pane, out);
}

// A view with its text and the place it shows at.
inline std::string describeView(const kit::View* v)
{
    const kit::Rect r = v->frameRect();
    std::string text;
    if (auto* display = dynamic_cast<const kit::ParamDisplay*>(v))
        text = display->displayText();
    return std::string(v->getTypeName()) + " \"" + text + "\" at " + std::to_string(int(r.left)) + "," +
           std::to_string(int(r.top)) + " to " + std::to_string(int(r.right)) + "," + std::to_string(int(r.bottom));
}

// The window's readables outside `pane` that lie under its face, described.
inline std::vector<std::string> shownUnder(const kit::View* frame, const kit::View* pane, const kit::Rect& face)
{
    std::vector<const kit::View*> shown;
    shownReadables(frame, pane, shown);
    std::vector<std::string> out;
    for (const kit::View* v : shown)
        if (v->frameRect().intersects(face))
            out.push_back(describeView(v));
    return out;
}

// The views of `before` the window does not show any more, described.
inline std::vector<std::string> hiddenSince(const std::vector<const kit::View*>& before, const kit::View* frame,
                                            const kit::View* pane)
{
    std::vector<const kit::View*> after;
    shownReadables(frame, pane, after);
    std::vector<std::string> out;
    for (const kit::View* v : before)
        if (std::find(after.begin(), after.end(), v) == after.end())
            out.push_back(describeView(v));
    return out;
}

// One line each, for a failure's message.
inline std::string lines(const std::vector<std::string>& texts)
{
    std::string out;
    for (const std::string& t : texts)
        out += "\n  " + t;
    return out;
}

// Where a pane draws its picture: the pane's bottom right corner (a page of the part
// keeps the window's corner and draws its picture below the strip); empty without one.
inline kit::Rect picturePlace(const kit::View* view)
{
    auto* pane = dynamic_cast<const GOPane*>(view);
    const kit::Bitmap* picture = pane ? pane->getBackground() : nullptr;
    if (!picture)
        return kit::Rect();
    const kit::Rect r = pane->frameRect();
    return kit::Rect(r.right - picture->getWidth(), r.bottom - picture->getHeight(), r.right, r.bottom);
}

// The points of the left and top edges of `place` (where a picture's frame lines run) at
// which the frame, drawn, shows another colour than `panel` while no view of `within`
// draws there: lines behind the views of `within`. "x,y" each.
inline std::vector<std::string> linesBehind(kit::Frame* frame, const kit::View* within, const kit::Rect& place,
                                            const kit::Color& panel)
{
    // The views that draw: every shown view that is not a pane of views (a list pane is one).
    std::vector<kit::Rect> drawn;
    std::function<void(const kit::View*)> walk = [&](const kit::View* v) {
        if (!v->isVisible())
            return;
        auto* group = dynamic_cast<const kit::Container*>(v);
        if (!group || dynamic_cast<const ListPane*>(v)) {
            drawn.push_back(v->frameRect());
            return;
        }
        for (const kit::View* child : group->getChildren())
            walk(child);
    };
    walk(within);
    const auto underView = [&](double x, double y) {
        return std::any_of(drawn.begin(), drawn.end(), [&](const kit::Rect& r) {
            return x >= r.left - 1 && x < r.right + 1 && y >= r.top - 1 && y < r.bottom + 1;
        });
    };
    frame->drawAll();
    const kit::DrawContext* shot = frame->getBackingContext();
    const double scale = double(shot->pixelWidth()) / frame->getWidth();
    std::vector<kit::Point> edge;
    for (double y = place.top + 2; y < place.bottom - 2; ++y)
        edge.emplace_back(place.left, y);
    for (double x = place.left + 2; x < place.right - 2; ++x)
        edge.emplace_back(x, place.top);
    std::vector<std::string> out;
    for (const kit::Point& p : edge) {
        if (underView(p.x, p.y))
            continue;
        const kit::Color c = shot->pixelAt(int(p.x * scale), int(p.y * scale));
        if (c.red != panel.red || c.green != panel.green || c.blue != panel.blue)
            out.push_back(std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    }
    return out;
}

// The contrast (the ratio of relative luminances, 1 to 21) between the colour most of a
// view's drawn place shows (its face) and the one furthest from it (its text's ink), as
// the frame draws it: below about 3 a text does not read on its face.
inline double inkContrast(kit::Frame* frame, const kit::View* view)
{
    frame->drawAll();
    const kit::DrawContext* shot = frame->getBackingContext();
    const double scale = double(shot->pixelWidth()) / frame->getWidth();
    const kit::Rect r = view->frameRect();
    const auto luminance = [](const kit::Color& c) {
        const auto channel = [](int v) {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
    };
    std::vector<double> seen;
    for (int y = int(std::ceil(r.top * scale)); y < int(r.bottom * scale); ++y)
        for (int x = int(std::ceil(r.left * scale)); x < int(r.right * scale); ++x)
            seen.push_back(luminance(shot->pixelAt(x, y)));
    if (seen.empty())
        return 1;
    // The face: the luminance most pixels have.
    std::vector<double> sorted = seen;
    std::sort(sorted.begin(), sorted.end());
    double face = sorted[0];
    size_t best = 0;
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j < sorted.size() && sorted[j] == sorted[i])
            ++j;
        if (j - i > best) {
            best = j - i;
            face = sorted[i];
        }
        i = j;
    }
    double ink = face;
    for (double l : seen)
        if (std::abs(l - face) > std::abs(ink - face))
            ink = l;
    return (std::max(face, ink) + 0.05) / (std::min(face, ink) + 0.05);
}

// Why a view counts as shown (its own flag and every holder's) yet draws nowhere: it is
// held by no window (a page its holder took out of the window), a holder of no area
// holds it, or its holders clip it away; empty when it draws, or does not count as
// shown. A test that asks a view's flags alone would take such a view for one on screen.
inline std::string drawnNowhere(const kit::View* v)
{
    kit::Rect clip = v->frameRect();
    const kit::View* top = v;
    for (const kit::View* h = v; h; h = h->getParentView()) {
        if (!h->isVisible())
            return std::string();
        top = h;
        const kit::Rect r = h->frameRect();
        clip = kit::Rect(std::max(clip.left, r.left), std::max(clip.top, r.top), std::min(clip.right, r.right),
                         std::min(clip.bottom, r.bottom));
        if (h != v && (h->getWidth() <= 0 || h->getHeight() <= 0))
            return " held by " + nameOf(h) + ", of no area";
    }
    if (!dynamic_cast<const kit::Frame*>(top))
        return " held by no window: its top holder " + nameOf(top) + " is out of it";
    if (clip.width() <= 0 || clip.height() <= 0)
        return " clipped away by its holders";
    return std::string();
}

// The views of `views` that count as shown but draw nowhere, each "nowhere: view why".
inline std::vector<Fault> nowhere(const std::vector<const kit::View*>& views)
{
    std::vector<Fault> out;
    for (const kit::View* v : views)
        if (v) {
            const std::string why = drawnNowhere(v);
            if (!why.empty())
                out.push_back({"nowhere", nameOf(v) + why});
        }
    return out;
}

// Whether a view shows anything where it lies, as the frame last drew it: more than one
// colour in its place, away from the lines of `framed` (a menu whose picture is the
// panel's colour shows nothing, and a line through it cuts nothing).
inline bool showsSomething(kit::Frame* frame, const kit::View* v, const std::vector<kit::Rect>& framed)
{
    const kit::DrawContext* shot = frame->getBackingContext();
    const double scale = double(shot->pixelWidth()) / frame->getWidth();
    const kit::Rect r = v->frameRect();
    const auto onALine = [&framed](double x, double y) {
        for (const kit::Rect& f : framed)
            if (std::abs(x - f.left) <= 1.5 || std::abs(x - f.right) <= 1.5 || std::abs(y - f.top) <= 1.5 ||
                std::abs(y - f.bottom) <= 1.5)
                return true;
        return false;
    };
    bool first = true;
    kit::Color seen;
    for (int y = int(std::ceil(r.top)); y < int(r.bottom); ++y)
        for (int x = int(std::ceil(r.left)); x < int(r.right); ++x) {
            if (onALine(x, y))
                continue;
            const kit::Color c = shot->pixelAt(int(x * scale), int(y * scale));
            if (first) {
                seen = c;
                first = false;
            } else if (c.red != seen.red || c.green != seen.green || c.blue != seen.blue) {
                return true;
            }
        }
    return false;
}

// cut: the views of `views` that show something (a picture, a control's face or text)
// and that a frame of `framed` (a row's frame the page's picture draws on its edges)
// runs through: each lies wholly inside the frame or wholly clear of it. Draws the frame.
inline std::vector<Fault> cutByFrames(kit::Frame* frame, const std::vector<const kit::View*>& views,
                                      const std::vector<kit::Rect>& framed)
{
    frame->drawAll();
    std::vector<Fault> out;
    for (const kit::View* v : views) {
        if (!v || !v->isVisible() || v->getWidth() <= 0 || v->getHeight() <= 0 ||
            dynamic_cast<const kit::Container*>(v) || !showsSomething(frame, v, framed))
            continue;
        const kit::Rect r = v->frameRect();
        for (const kit::Rect& f : framed) {
            const bool clear = r.right <= f.left + 0.5 || r.left >= f.right - 0.5 || r.bottom <= f.top + 0.5 ||
                               r.top >= f.bottom - 0.5;
            if (!clear && !inside(r, f)) {
                char at[64];
                std::snprintf(at, sizeof at, " by the frame at %g,%g", f.left, f.top);
                out.push_back({"cut", nameOf(v) + at});
            }
        }
    }
    return out;
}

inline std::string describe(const std::string& page, const std::vector<Fault>& faults)
{
    std::string out;
    for (const Fault& f : faults)
        out += page + ": " + f.rule + ": " + f.view + "\n";
    return out;
}

} // namespace layoutcheck
