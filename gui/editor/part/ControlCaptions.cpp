// Placing a caption beside each unnamed control of a shown page.
#include "ControlCaptions.h"

#include "ArtStyle.h"
#include "CompositeControl.h"
#include "Container.h"
#include "Control.h"
#include "ControlNames.h"
#include "DrawContext.h"
#include "GOPane.h"
#include "ParamDisplay.h"
#include "PopupMenu.h"
#include "TextLabel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

// How far a text may lie from a control and still name it.
constexpr double kReach = 14;
// How far below its heading a column of controls may run.
constexpr double kColumnReach = 480;

double gapBetween(const kit::Rect& a, const kit::Rect& b)
{
    const double dx = std::max({0.0, b.left - a.right, a.left - b.right});
    const double dy = std::max({0.0, b.top - a.bottom, a.top - b.bottom});
    return std::max(dx, dy);
}

double overlapArea(const kit::Rect& a, const kit::Rect& b)
{
    const double w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const double h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

bool within(const kit::Rect& inner, const kit::Rect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// A text a view draws: its own, blanks aside.
bool drawsText(const kit::View* v)
{
    auto* d = dynamic_cast<const kit::ParamDisplay*>(v);
    if (!d || d->getFontColor().isNoColor() || (d->getStyle() & kit::kNoTextStyle))
        return false;
    // A menu showing a fixed label (a preset menu's title) draws that in place of its
    // choice.
    auto* menu = dynamic_cast<const PopupMenu*>(v);
    const char* fixed = menu ? menu->getFixedLabel() : nullptr;
    const std::string t = fixed ? std::string(fixed) : d->displayText();
    return t.find_first_not_of(' ') != std::string::npos;
}

// The words of a text, in small letters, without what surrounds them.
std::vector<std::string> wordsOf(const std::string& text)
{
    std::vector<std::string> out(1);
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            out.back() += char(std::tolower(static_cast<unsigned char>(c)));
        else if (!out.back().empty())
            out.emplace_back();
    }
    if (out.back().empty())
        out.pop_back();
    return out;
}

bool sharesAWord(const std::string& a, const std::string& b)
{
    const std::vector<std::string> words = wordsOf(b);
    for (const std::string& w : wordsOf(a))
        if (std::find(words.begin(), words.end(), w) != words.end())
            return true;
    return false;
}

// Whether a view's drawn text is a value rather than a name: a bare number ("2",
// "-7 db", "1/1", "+12") says how much, not of what, and a named menu's choice says what
// is chosen, not what for; such a control still wants a caption beside it.
bool drawsOnlyAValue(const kit::View* v)
{
    if (!drawsText(v))
        return false;
    auto* d = static_cast<const kit::ParamDisplay*>(v);
    auto* menu = dynamic_cast<const PopupMenu*>(v);
    const char* fixed = menu ? menu->getFixedLabel() : nullptr;
    const std::string t = fixed ? std::string(fixed) : d->displayText();
    const size_t first = t.find_first_not_of(' ');
    if (first == std::string::npos)
        return false;
    const char c = t[first];
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.')
        return true;
    // A menu its pane named shows one of its choices ("Chord", "Loop"), which says what
    // is chosen, not what the menu chooses; a preset menu's own title names it.
    const std::string name = controlnames::nameOf(v);
    if (!menu || name.empty())
        return false;
    // A fixed label names the menu when it shares a word with the menu's name (a preset
    // menu's "<presets>"); one that shares none is the choice it stands for (a tuning
    // menu's "Equal Temperament").
    if (fixed)
        return !sharesAWord(name, fixed);
    return name != t.substr(first);
}

std::string trimmed(const std::string& t)
{
    const size_t first = t.find_first_not_of(' '), last = t.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : t.substr(first, last - first + 1);
}

// Whether a control, or a part of it (a preset selector's menu), already shows the text a
// caption would read: its title while nothing is chosen. The caption would only repeat it.
bool showsItsName(const kit::View* v, const std::string& name)
{
    if (drawsText(v)) {
        auto* menu = dynamic_cast<const PopupMenu*>(v);
        const char* fixed = menu ? menu->getFixedLabel() : nullptr;
        const std::string t = fixed ? std::string(fixed) : static_cast<const kit::ParamDisplay*>(v)->displayText();
        if (trimmed(t) == name)
            return true;
    }
    if (auto* c = dynamic_cast<const kit::Container*>(v))
        for (const kit::View* child : c->getChildren())
            if (child->isVisible() && showsItsName(child, name))
                return true;
    // A composite's views (a selector's menu and stepper) are its own.
    if (auto* composite = dynamic_cast<const CompositeControl*>(v))
        for (int i = 0; i < composite->getChildCount(); ++i)
            if (const kit::View* child = composite->getChild(i); child && child->isVisible() && showsItsName(child, name))
                return true;
    return false;
}

// Sameness of two views' kinds, without building strings for each pair compared.
bool sameKind(const kit::View* a, const kit::View* b) { return std::strcmp(a->getTypeName(), b->getTypeName()) == 0; }

// The rules below compare every control with every text and control of the page, each
// comparison in window coordinates: the places are taken once, as the views are
// collected (placing captions moves no view), beside the views in the same order.
struct Shown {
    std::vector<kit::View*> clickables;
    std::vector<kit::Rect> clickableRects;    // the window places of clickables
    std::vector<const kit::View*> texts;      // drawn texts that take no click
    std::vector<kit::Rect> textRects;         // the window places of texts
    std::vector<kit::Rect> obstacles;         // every drawn view that is not a pane
    std::vector<const kit::View*> placed;     // the captions placed here, each naming one control

    void collect(kit::View* v, const ControlCaptioner::Skip& skip)
    {
        if (!v->isVisible() || v->getWidth() <= 0 || v->getHeight() <= 0 || (skip && skip(v)))
            return;
        if (auto* c = dynamic_cast<kit::Container*>(v)) {
            if (isClickableControl(v))
                obstacles.push_back(v->frameRect());
            for (kit::View* child : c->getChildren())
                collect(child, skip);
            return;
        }
        const kit::Rect r = v->frameRect();
        obstacles.push_back(r);
        if (isClickableControl(v)) {
            clickables.push_back(v);
            clickableRects.push_back(r);
        } else if (drawsText(v)) {
            addText(v, r);
        }
    }

    void addText(const kit::View* v, const kit::Rect& r)
    {
        texts.push_back(v);
        textRects.push_back(r);
    }

    // Whether no other clickable lies nearer the rectangle than c: within reach one lined
    // up with it (sharing its columns or its rows) before one beside it at a slant, then by the gap
    // between them, then by the distance between their centres. A text beside controls
    // names only the nearest of them, so one caption never names a cluster.
    bool nearestTo(const kit::Rect& t, const kit::View* c) const
    {
        auto rank = [&t](const kit::Rect& r) {
            const double g = gapBetween(t, r);
            const bool lined = (r.left < t.right && t.left < r.right) || (r.top < t.bottom && t.top < r.bottom);
            const double dx = (r.left + r.right - t.left - t.right) / 2, dy = (r.top + r.bottom - t.top - t.bottom) / 2;
            return std::make_tuple(lined && g <= kReach ? 0 : 1, g, dx * dx + dy * dy);
        };
        const auto own = rank(c->frameRect());
        for (size_t i = 0; i < clickables.size(); ++i) {
            const kit::View* o = clickables[i];
            // A list pane's own list and scroll bar are the pane.
            if (o == c || o->getParentView() == c)
                continue;
            const auto other = rank(clickableRects[i]);
            if (std::get<0>(other) < std::get<0>(own) ||
                (std::get<0>(other) == std::get<0>(own) &&
                 (std::get<1>(other) < std::get<1>(own) - 0.5 ||
                  (std::get<1>(other) <= std::get<1>(own) + 0.5 && std::get<2>(other) < std::get<2>(own) - 0.5))))
                return false;
        }
        return true;
    }

    static bool sameColumn(const kit::Rect& a, const kit::Rect& b) { return a.left < b.right && b.left < a.right; }

    // Whether a caption at p, above c, would read as the heading of a column: a control
    // of c's kind and pane lies below c under the caption, so the caption would name
    // them all.
    bool wouldHeadAColumn(const kit::Rect& p, const kit::View* c) const
    {
        const kit::Rect r = c->frameRect();
        if (p.bottom > r.top + 0.5)
            return false;
        for (size_t i = 0; i < clickables.size(); ++i) {
            const kit::View* o = clickables[i];
            // One with a name of its own beside it reads that name, not the heading.
            if (o == c || o->getParentView() != c->getParentView() || !sameKind(o, c) || named(o))
                continue;
            const kit::Rect& other = clickableRects[i];
            if (sameColumn(p, other) && other.top >= r.bottom - 0.5 && other.top - p.bottom <= kColumnReach)
                return true;
        }
        return false;
    }

    // Whether another control of c's kind lies as near a caption at p as c does, over
    // some of the caption's columns or rows: the caption would leave a musician guessing
    // which of the two it names.
    bool sharedWithItsLike(const kit::Rect& p, const kit::View* c) const
    {
        const double own = gapBetween(p, c->frameRect());
        for (size_t i = 0; i < clickables.size(); ++i) {
            const kit::View* o = clickables[i];
            if (o == c || o->getParentView() != c->getParentView() || !sameKind(o, c))
                continue;
            const kit::Rect& other = clickableRects[i];
            const bool lined = sameColumn(p, other) || (p.top < other.bottom && other.top < p.bottom);
            if (lined && gapBetween(p, other) <= own + 0.5)
                return true;
        }
        return false;
    }

    bool onAClickable(const kit::View* text, const kit::Rect& textRect) const
    {
        for (size_t i = 0; i < clickables.size(); ++i)
            if (clickables[i]->getParentView() == text->getParentView() && within(textRect, clickableRects[i]))
                return true;
        return false;
    }

    // Whether a text heads the column of controls of c's kind that c belongs to: above it
    // over the same columns, the nearest text of the pane there (a row's name on its own
    // button aside), the column's first control right below it and the control nearest
    // to it. A heading names the whole column.
    bool headsColumnOf(const kit::View* heading, const kit::Rect& h, const kit::View* c, const kit::Rect& r) const
    {
        if (heading->getParentView() != c->getParentView() || h.bottom > r.top + 0.5 ||
            r.top - h.bottom > kColumnReach || !sameColumn(h, r))
            return false;
        for (size_t j = 0; j < texts.size(); ++j) {
            const kit::View* t = texts[j];
            if (t != heading && t->getParentView() == c->getParentView() && !onAClickable(t, textRects[j])) {
                const kit::Rect& o = textRects[j];
                if (sameColumn(o, r) && o.top >= h.bottom - 0.5 && o.bottom <= r.top + 0.5)
                    return false;
            }
        }
        const kit::View* firstControl = c;
        double first = r.top;
        for (size_t i = 0; i < clickables.size(); ++i)
            if (const kit::View* o = clickables[i]; o->getParentView() == c->getParentView() && sameKind(o, c)) {
                const kit::Rect& other = clickableRects[i];
                if (sameColumn(other, r) && other.top >= h.bottom - 0.5 && other.top < first) {
                    first = other.top;
                    firstControl = o;
                }
            }
        // The heading is the text nearest the column's first control: a caption below a
        // control names that control, not the ones under it.
        return first - h.bottom <= 2 * kReach && nearestTo(h, firstControl);
    }

    bool named(const kit::View* c) const
    {
        if (drawsText(c) && !drawsOnlyAValue(c))
            return true;
        const kit::Rect r = c->frameRect();
        for (size_t j = 0; j < texts.size(); ++j) {
            const kit::View* t = texts[j];
            const kit::Rect& o = textRects[j];
            if (within(o, r))
                return true;
            if (t->getParentView() != c->getParentView())
                continue;
            if (gapBetween(o, r) <= kReach && nearestTo(o, c))
                return true;
            // A caption placed for one control is that control's name, not the heading
            // of the column of its like below it.
            if (std::find(placed.begin(), placed.end(), t) == placed.end() && headsColumnOf(t, o, c, r))
                return true;
        }
        return false;
    }
};

} // namespace

bool isClickableControl(const kit::View* v)
{
    auto* c = dynamic_cast<const kit::Control*>(v);
    return c && !dynamic_cast<const kit::Container*>(v) && v->getMouseEnabled() &&
           v->getWidth() > 0 && v->getHeight() > 0;
}

namespace {

constexpr std::uint64_t kSignaturePrime = 1099511628211ull;

void addShownControls(const kit::View* v, std::uint64_t& signature)
{
    if (!v->isVisible() || std::strstr(v->getTypeName(), "Browser") != nullptr)
        return;
    if (isClickableControl(v)) {
        signature = signature * kSignaturePrime ^ std::uint64_t(reinterpret_cast<std::uintptr_t>(v));
        // A control bound to its parameter later (a routing row's sliders once a routing
        // shows) is named by that parameter from then on.
        signature = signature * kSignaturePrime ^ std::uint64_t(std::uint32_t(static_cast<const kit::Control*>(v)->getTag()));
    }
    if (auto* c = dynamic_cast<const kit::Container*>(v))
        for (const kit::View* child : c->getChildren())
            addShownControls(child, signature);
}

} // namespace

std::uint64_t shownControlsSignature(const kit::View* root)
{
    std::uint64_t signature = 14695981039346656037ull;
    if (root)
        addShownControls(root, signature);
    return signature;
}

int ControlCaptioner::captionShown(kit::View* root, std::vector<kit::View*>& placed)
{
    if (!root || !root->isVisible())
        return 0;
    Shown shown;
    shown.collect(root, skip_);
    kit::Rect window = root->frameRect();
    for (const kit::View* v = root; v; v = v->getParentView())
        window = v->frameRect();
    kit::DrawContext measure(4, 4);
    auto* font = new kit::FontDesc(kit::art::kFontFamily, kit::art::kCaptionFontSize);
    measure.setFont(font);
    int added = 0;
    // A control left without a place on the first pass (its only room above heads a
    // column of its like not yet named) tries again once the others have theirs.
    std::vector<kit::View*> order = shown.clickables;
    const size_t firstPass = order.size();
    for (size_t at = 0; at < order.size(); ++at) {
        kit::View* v = order[at];
        const bool retry = at >= firstPass;
        // A view of a few pixels is a receiver, not something a musician sees.
        if (v->getWidth() < 4 || v->getHeight() < 4 || shown.named(v))
            continue;
        auto* control = static_cast<kit::Control*>(v);
        // A list pane's list and scroll bar are named by what names the pane: its
        // caption goes beside the pane.
        if (auto* pane = dynamic_cast<kit::Control*>(v->getParentView()); pane && pane->getParentView()) {
            if (shown.named(pane))
                continue;
            v = pane;
            control = pane;
        }
        const std::string name = namer_ ? namer_(control) : std::string();
        kit::View* parentView = v->getParentView();
        auto* parent = dynamic_cast<kit::Container*>(parentView);
        if (name.empty() || !parent || showsItsName(v, name))
            continue;
        const double w = std::ceil(measure.getStringWidth(name.c_str())) + 2 * kit::art::kTextInset;
        const double h = kit::art::kCaptionHeight;
        const kit::Rect r = v->frameRect();
        kit::Rect room = parentView->frameRect();
        room.left = std::max({room.left, window.left, areaLeft_});
        room.top = std::max({room.top, window.top, areaTop_});
        room.right = std::min(room.right, window.right);
        room.bottom = std::min(room.bottom, window.bottom);
        const double cx = std::floor((r.left + r.right - w) / 2), cy = std::floor((r.top + r.bottom - h) / 2);
        const double g = kit::art::kCaptionGap;
        kit::Rect places[] = {
            kit::Rect(cx, r.bottom + g, cx + w, r.bottom + g + h),
            kit::Rect(cx, r.top - g - h, cx + w, r.top - g),
            kit::Rect(r.right + 2 * g, cy, r.right + 2 * g + w, cy + h),
            kit::Rect(r.left - 2 * g - w, cy, r.left - 2 * g, cy + h),
            // Below or above, flush with the control's left or right edge.
            kit::Rect(r.left, r.bottom + g, r.left + w, r.bottom + g + h),
            kit::Rect(r.right - w, r.bottom + g, r.right, r.bottom + g + h),
            kit::Rect(r.left, r.top - g - h, r.left + w, r.top - g),
            kit::Rect(r.right - w, r.top - g - h, r.right, r.top - g),
        };
        // Below or above, it slides along the control to stay inside the pane.
        for (int k : {0, 1, 4, 5, 6, 7}) {
            kit::Rect& p = places[k];
            const double shift = std::max(room.left - p.left, 0.0) - std::max(p.right - room.right, 0.0);
            p.offset(shift, 0);
        }
        const kit::Rect* best = nullptr;
        double bestCost = 0;
        for (const kit::Rect& p : places) {
            // A place nearer another control would name that one.
            if (!within(p, room) || gapBetween(p, r) > kReach - 1 || !shown.nearestTo(p, v) ||
                shown.wouldHeadAColumn(p, v) || shown.sharedWithItsLike(p, v))
                continue;
            // A caption over another text or control could not be read.
            bool covers = false;
            for (const kit::Rect& t : shown.textRects)
                covers = covers || overlapArea(p, t) > 0;
            for (size_t i = 0; i < shown.clickables.size(); ++i)
                covers = covers || (shown.clickables[i] != v && overlapArea(p, shown.clickableRects[i]) > 0);
            if (covers)
                continue;
            double cost = 0;
            for (const kit::Rect& o : shown.obstacles)
                if (!(o == r))
                    cost += overlapArea(p, o);
            if (!best || cost < bestCost) {
                best = &p;
                bestCost = cost;
            }
            if (cost == 0)
                break;
        }
        if (!best) {
            if (!retry)
                order.push_back(order[at]);
            continue;
        }
        const kit::Point origin = parentView->localToFrame(kit::Point(0, 0));
        const kit::Rect& size = parentView->getViewSize();
        // A child's place is in its parent's coordinates: from the parent's own corner.
        const double ox = origin.x + size.left, oy = origin.y + size.top;
        auto* label = new TextLabel(best->left - ox, best->top - oy, w, h, nullptr, 0.0f, -1, 0);
        label->styleAsCaption();
        label->setText(name.c_str());
        if (auto* pane = dynamic_cast<GOPane*>(parent))
            pane->addView(label);
        else
            parent->addView(label);
        label->setDirty(true);
        placed.push_back(label);
        shown.obstacles.push_back(*best);
        shown.addText(label, label->frameRect());
        shown.placed.push_back(label);
        ++added;
    }
    font->forget();
    return added;
}
