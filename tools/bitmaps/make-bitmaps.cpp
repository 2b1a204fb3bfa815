// Draws the GUI's resource bitmaps from the manifest: flat art of our own per kind,
// written as bmp%05d.png. The same manifest always gives byte-identical files.
//
//   make-bitmaps <manifest> <output folder>
#include "ArtStyle.h"
#include "DrawContext.h"

#include <cairo.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace kit;

namespace {

struct Entry {
    int id;
    int width;
    int height;
    int pictures;
    std::string kind;
    int line;
    // The widths of a "segments" strip's states, left to right.
    std::vector<int> segments;
    // The names the picture shows (a strip's states', one each), or the effect type whose panel it is.
    std::vector<std::string> names;
};

const Color& kPanel = art::kPanel;
const Color& kEdge = art::kEdge;
const Color& kLight = art::kLight;
const Color& kAccent = art::kLit;

// The text in the style's font, as large as fits the width up to `size` and centred
// in the rectangle; false when even the smallest size does not fit.
bool drawName(DrawContext& c, const std::string& text, const Rect& r, double size, const Color& col, bool bold,
              bool draw = true)
{
    auto* font = new FontDesc(art::kFontFamily, size, bold ? FontDesc::kBold : 0);
    c.setFont(font);  // the context keeps its own reference
    font->forget();
    const double room = r.width() - 2 * art::kTextInset;
    for (double s = size; s >= art::kSmallestFontSize; s -= 0.5) {
        c.setFont(font, s, bold ? FontDesc::kBold : 0);
        if (c.getStringWidth(text.c_str()) <= room && s <= r.height()) {
            if (draw) {
                c.setFontColor(col);
                c.drawString(text.c_str(), r, TextAlign::Center);
            }
            return true;
        }
    }
    return false;
}

Color hueColor(int i, int n)
{
    // Evenly spread, fully saturated hues; picture 0 is always a dark grey.
    if (i == 0)
        return Color(70, 70, 76);
    const double h = 6.0 * (i - 1) / std::max(1, n - 1);
    const int sector = int(h) % 6;
    const double f = h - std::floor(h);
    const int up = int(40 + 200 * f), down = int(240 - 200 * f);
    switch (sector) {
    case 0: return Color(240, std::uint8_t(up), 40);
    case 1: return Color(std::uint8_t(down), 240, 40);
    case 2: return Color(40, 240, std::uint8_t(up));
    case 3: return Color(40, std::uint8_t(down), 240);
    case 4: return Color(std::uint8_t(up), 40, 240);
    default: return Color(240, 40, std::uint8_t(down));
    }
}

void fill(DrawContext& c, const Rect& r, const Color& col)
{
    c.setFillColor(col);
    c.drawRect(r, DrawStyle::Filled);
}

void frameRect(DrawContext& c, const Rect& r, const Color& col)
{
    c.setFrameColor(col);
    c.setLineWidth(1);
    c.drawRect(r, DrawStyle::Stroked);
}

// False when a name does not fit its place even at the smallest size.
bool drawPicture(DrawContext& c, const Entry& e, int index, const Rect& cell)
{
    bool fits = true;
    const double w = cell.width(), h = cell.height();
    const double cx = cell.left + w / 2, cy = cell.top + h / 2;
    if (e.kind == "plain") {
        fill(c, cell, kPanel);
        frameRect(c, cell, kEdge);
    } else if (e.kind == "knob") {
        // A scale of marks from -135 to +135 degrees around a smaller knob.
        const double outer = std::min(w, h) / 2 - 1;
        c.setFrameColor(art::kScale);
        c.setLineWidth(1);
        for (int m = 0; m <= 10; ++m) {
            const double a = (-135.0 + 27.0 * m) * M_PI / 180.0;
            c.drawLine(Point(cx + std::sin(a) * (outer - 3), cy - std::cos(a) * (outer - 3)),
                       Point(cx + std::sin(a) * outer, cy - std::cos(a) * outer));
        }
        const double r = outer - 4;
        c.setFillColor(kPanel);
        c.setFrameColor(kEdge);
        c.setLineWidth(1);
        c.drawEllipse(Rect(cx - r, cy - r, cx + r, cy + r), DrawStyle::FilledAndStroked);
        const double v = e.pictures > 1 ? double(index) / (e.pictures - 1) : 0.0;
        const double a = (-135.0 + 270.0 * v) * M_PI / 180.0;
        c.setFrameColor(kAccent);
        c.setLineWidth(std::max(1.0, std::floor(r / 6)));
        c.drawLine(Point(cx, cy), Point(cx + std::sin(a) * (r - 2), cy - std::cos(a) * (r - 2)));
    } else if (e.kind == "onoff" || e.kind == "kick") {
        const bool on = index > 0;
        fill(c, cell, on ? (e.kind == "onoff" ? kAccent : kLight) : kPanel);
        frameRect(c, cell, kEdge);
        Rect mark(cx - w / 6, cy - h / 6, cx + w / 6, cy + h / 6);
        fill(c, mark, on ? kEdge : Color(90, 94, 102));
    } else if (e.kind == "nstate") {
        fill(c, cell, hueColor(index, e.pictures));
        frameRect(c, cell, kEdge);
        const double step = w / (index + 2);
        for (int k = 0; k <= index; ++k) {
            const double x = cell.left + step * (k + 1);
            fill(c, Rect(std::floor(x - 1), cy - 1, std::floor(x + 1), cy + 1), kEdge);
        }
    } else if (e.kind == "segments") {
        // A strip of states side by side: picture i lights state i. Each state is
        // framed on its own and carries its number, so its edges show where a click
        // changes state.
        double x = cell.left;
        for (std::size_t k = 0; k < e.segments.size(); ++k) {
            const double right = x + e.segments[k];
            const Rect r(x, cell.top, right, cell.bottom);
            fill(c, r, int(k) == index ? kAccent : kPanel);
            fill(c, Rect(x, cell.top, x + 1, cell.bottom), kEdge);
            fill(c, Rect(right - 1, cell.top, right, cell.bottom), kEdge);
            fill(c, Rect(x, cell.top, right, cell.top + 1), kEdge);
            fill(c, Rect(x, cell.bottom - 1, right, cell.bottom), kEdge);
            fits = drawName(c, e.names[k], Rect(x + 1, cell.top + 1, right - 1, cell.bottom - 1),
                            art::kStripFontSize, int(k) == index ? kEdge : kLight, int(k) == index) && fits;
            x = right;
        }
    } else if (e.kind == "up" || e.kind == "down") {
        // A stepper button, released above pressed: a triangle pointing its way.
        const bool pressed = index > 0;
        fill(c, cell, pressed ? kLight : kPanel);
        frameRect(c, cell, kEdge);
        const double half = std::max(2.0, std::floor(std::min(w, h) / 2 - 2));
        const double tip = e.kind == "up" ? cy - half / 2 : cy + half / 2;
        const double base = e.kind == "up" ? cy + half / 2 : cy - half / 2;
        c.setFillColor(pressed ? kEdge : kLight);
        c.drawPolygon({Point(cx, tip), Point(cx - half, base), Point(cx + half, base)}, DrawStyle::Filled);
    } else if (e.kind == "left" || e.kind == "right") {
        // The same button with its arrow on its side.
        const bool pressed = index > 0;
        fill(c, cell, pressed ? kLight : kPanel);
        frameRect(c, cell, kEdge);
        const double half = std::max(2.0, std::floor(std::min(w, h) / 2 - 2));
        const double tip = e.kind == "left" ? cx - half / 2 : cx + half / 2;
        const double base = e.kind == "left" ? cx + half / 2 : cx - half / 2;
        c.setFillColor(pressed ? kEdge : kLight);
        c.drawPolygon({Point(tip, cy), Point(base, cy - half), Point(base, cy + half)}, DrawStyle::Filled);
    } else if (e.kind == "names") {
        // A display of one of n states by name: picture i names state i.
        fill(c, cell, kPanel);
        frameRect(c, cell, kEdge);
        fits = drawName(c, e.names[index], Rect(cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1),
                        art::kStripFontSize, kLight, false);
    } else if (e.kind == "handle" || e.kind == "vhandle") {
        fill(c, cell, kLight);
        frameRect(c, cell, kEdge);
        if (e.kind == "handle")
            fill(c, Rect(std::floor(cx) - 1, cell.top + 2, std::floor(cx) + 1, cell.bottom - 2), kEdge);
        else
            fill(c, Rect(cell.left + 2, std::floor(cy) - 1, cell.right - 2, std::floor(cy) + 1), kEdge);
    } else if (e.kind == "track" || e.kind == "vtrack") {
        fill(c, cell, kEdge);
        if (e.kind == "track")
            fill(c, Rect(cell.left + 1, std::floor(cy), cell.right - 1, std::floor(cy) + 1), kPanel);
        else
            fill(c, Rect(std::floor(cx), cell.top + 1, std::floor(cx) + 1, cell.bottom - 1), kPanel);
    } else if (e.kind == "keyboard") {
        const bool lit = index > 0;
        fill(c, cell, kEdge);
        for (int k = 0; k < 7; ++k) {
            const double x0 = cell.left + std::floor(k * w / 7), x1 = cell.left + std::floor((k + 1) * w / 7);
            fill(c, Rect(x0, cell.top, x1 - 1, cell.bottom - 1), lit ? kAccent : kLight);
        }
        static const double blacks[5] = {1, 2, 4, 5, 6};
        for (double b : blacks) {
            const double x = cell.left + std::floor(b * w / 7);
            fill(c, Rect(x - 3, cell.top, x + 3, cell.top + std::floor(h * 0.6)), kEdge);
        }
    } else if (e.kind == "meter") {
        fill(c, cell, kEdge);
        const double level = e.pictures > 1 ? double(index) / (e.pictures - 1) : 1.0;
        const double split = cell.left + std::floor(w * 0.75);
        fill(c, Rect(cell.left, cell.top, std::min(cell.right, cell.left + std::floor(w * level)), cell.bottom),
             Color(60, 200, 90));
        if (level >= 1.0)
            fill(c, Rect(split, cell.top, cell.right, cell.bottom), Color(230, 70, 50));
    } else if (e.kind == "stars") {
        // A rating: picture i lights the first i of n - 1 stars. The picture is cut in
        // n equal columns, as a click on it is read (its column is the rating): the
        // first column, a click there taking the rating away, stays empty, and star k
        // lies in column k.
        const int places = std::max(1, e.pictures - 1);
        const double column = w / (places + 1);
        const double outer = std::max(2.0, std::min(column, h) / 2 - 0.5), inner = outer * 0.45;
        for (int k = 1; k <= places; ++k) {
            const double sx = cell.left + column * (k + 0.5);
            std::vector<Point> points;
            for (int p = 0; p < 10; ++p) {
                const double a = p * M_PI / 5;
                const double radius = p % 2 ? inner : outer;
                points.emplace_back(sx + std::sin(a) * radius, cy - std::cos(a) * radius + outer * 0.1);
            }
            const bool lit = k <= index;
            c.setFillColor(lit ? kAccent : kNoColor);
            c.setFrameColor(lit ? Color(150, 100, 20) : art::kScale);
            c.setLineWidth(1);
            c.drawPolygon(points, lit ? DrawStyle::FilledAndStroked : DrawStyle::Stroked);
        }
    } else if (e.kind == "thumb") {
        fill(c, cell, Color(130, 136, 146));
        frameRect(c, cell, kEdge);
    } else if (e.kind == "icon") {
        fill(c, cell, kPanel);
        frameRect(c, cell, kEdge);
        c.setFrameColor(kLight);
        c.setLineWidth(1);
        c.drawLine(Point(cell.left + 4, cy), Point(cell.right - 5, cy));
        c.drawLine(Point(cx, cell.top + 4), Point(cx, cell.bottom - 5));
    } else if (e.kind == "title") {
        // A heading on the bare page: only its name, with no panel or border to cut
        // across the lines and controls laid beside it.
        fits = drawName(c, e.names[0], cell, art::kStripFontSize, art::kCaption, true);
    } else if (e.kind == "bare") {
        // Nothing: the controls drawn over the place show alone, with no panel edge
        // running across their rows.
    } else if (e.kind == "effect") {
        // The panel behind a slot page. The slot's type menu lies on it and names the
        // type already: a title of its own would show the name a second time.
        fill(c, cell, kPanel);
        frameRect(c, cell, kEdge);
    }
    return fits;
}

bool readManifest(const char* path, std::vector<Entry>& entries)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "make-bitmaps: cannot read %s\n", path);
        return false;
    }
    static const char* const kinds[] = {"plain",    "knob",  "onoff", "kick",  "nstate", "handle",
                                        "vhandle",  "track", "vtrack", "keyboard", "meter", "thumb",
                                        "icon",     "effect", "segments", "names", "up", "down", "left", "right",
                                        "stars", "title", "bare"};
    std::string text;
    int lineNumber = 0;
    bool ok = true;
    while (std::getline(in, text)) {
        ++lineNumber;
        const std::size_t hash = text.find('#');
        if (hash != std::string::npos)
            text.erase(hash);
        std::istringstream fields(text);
        Entry e{};
        e.line = lineNumber;
        if (!(fields >> e.id))
            continue;  // blank or comment
        std::string extra;
        const bool read = bool(fields >> e.width >> e.height >> e.pictures >> e.kind);
        // A strip of states names their widths: "33*8,67*2" is eight of 33 and two of 67.
        if (read && e.kind == "segments" && (fields >> extra)) {
            std::istringstream list(extra);
            std::string item;
            int sum = 0;
            while (std::getline(list, item, ',')) {
                int width = 0, count = 1;
                if (std::sscanf(item.c_str(), "%d*%d", &width, &count) < 1 || width <= 0 || count <= 0)
                    e.segments.clear(), sum = -1;
                for (int k = 0; sum >= 0 && k < count; ++k)
                    e.segments.push_back(width), sum += width;
                if (sum < 0)
                    break;
            }
            extra.clear();
            // The states' names, "|" between them, to the end of the line.
            std::string rest;
            std::getline(fields, rest);
            std::istringstream parts(rest);
            std::string name;
            while (std::getline(parts, name, '|')) {
                const std::size_t first = name.find_first_not_of(" \t"), last = name.find_last_not_of(" \t");
                e.names.push_back(first == std::string::npos ? "" : name.substr(first, last - first + 1));
            }
            bool named = int(e.names.size()) == e.pictures;
            for (const std::string& n : e.names)
                named = named && !n.empty();
            if (!named) {
                std::fprintf(stderr, "make-bitmaps: %s:%d: a strip names each of its %d states after its widths "
                                     "(\"1|2|Multi\"); the states must not show bare numbers of their places\n",
                             path, lineNumber, e.pictures);
                ok = false;
                continue;
            }
            if (sum != e.width || int(e.segments.size()) != e.pictures) {
                std::fprintf(stderr, "make-bitmaps: %s:%d: the state widths must add up to the width, one per "
                                     "picture\n", path, lineNumber);
                ok = false;
                continue;
            }
        }
        if (read && e.kind == "names") {
            std::string rest;
            std::getline(fields, rest);
            std::istringstream parts(rest);
            std::string name;
            while (std::getline(parts, name, '|')) {
                const std::size_t first = name.find_first_not_of(" \t"), last = name.find_last_not_of(" \t");
                if (first != std::string::npos)
                    e.names.push_back(name.substr(first, last - first + 1));
            }
            if (int(e.names.size()) != e.pictures) {
                std::fprintf(stderr, "make-bitmaps: %s:%d: a strip names each of its %d states (\"Now|Bar\")\n",
                             path, lineNumber, e.pictures);
                ok = false;
                continue;
            }
        }
        if (read && e.kind == "title") {
            // The heading's text: the rest of the line.
            std::string rest;
            std::getline(fields, rest);
            const std::size_t first = rest.find_first_not_of(" \t"), last = rest.find_last_not_of(" \t");
            if (first == std::string::npos || e.pictures != 1) {
                std::fprintf(stderr, "make-bitmaps: %s:%d: a title is one picture showing the text after its kind\n",
                             path, lineNumber);
                ok = false;
                continue;
            }
            e.names.push_back(rest.substr(first, last - first + 1));
        }
        if (read && e.kind == "effect") {
            // The type an effect panel lies behind: the rest of the line.
            std::string rest;
            std::getline(fields, rest);
            const std::size_t first = rest.find_first_not_of(" \t"), last = rest.find_last_not_of(" \t");
            if (first != std::string::npos)
                e.names.push_back(rest.substr(first, last - first + 1));
        }
        if (!read || (fields >> extra) || (e.kind == "segments" && e.segments.empty())) {
            std::fprintf(stderr, "make-bitmaps: %s:%d: expected id, width, height, pictures, kind\n", path,
                         lineNumber);
            ok = false;
            continue;
        }
        bool known = false;
        for (const char* k : kinds)
            known = known || e.kind == k;
        if (!known || e.id < 0 || e.id > 99999 || e.width <= 0 || e.height <= 0 || e.pictures <= 0 ||
            e.height % e.pictures != 0) {
            std::fprintf(stderr, "make-bitmaps: %s:%d: bad entry (unknown kind, id out of 0..99999, "
                                 "or a height that the pictures do not divide)\n", path, lineNumber);
            ok = false;
            continue;
        }
        for (const Entry& other : entries)
            if (other.id == e.id) {
                std::fprintf(stderr, "make-bitmaps: %s:%d: id %d already on line %d\n", path, lineNumber, e.id,
                             other.line);
                ok = false;
            }
        entries.push_back(e);
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-bitmaps <manifest> <output folder>\n");
        return 2;
    }
    std::vector<Entry> entries;
    if (!readManifest(argv[1], entries))
        return 1;
    if (mkdir(argv[2], 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "make-bitmaps: cannot make %s\n", argv[2]);
        return 1;
    }
    for (const Entry& e : entries) {
        DrawContext context(e.width, e.height, 1.0);
        const double cellHeight = double(e.height) / e.pictures;
        for (int i = 0; i < e.pictures; ++i) {
            const Rect cell(0, i * cellHeight, e.width, (i + 1) * cellHeight);
            context.setClipRect(cell);
            if (!drawPicture(context, e, i, cell)) {
                std::fprintf(stderr, "make-bitmaps: %s:%d: a name of id %d does not fit its place\n", argv[1], e.line,
                             e.id);
                return 1;
            }
        }
        char name[32];
        std::snprintf(name, sizeof name, "/bmp%05d.png", e.id);
        const std::string path = std::string(argv[2]) + name;
        if (!context.writePng(path)) {
            std::fprintf(stderr, "make-bitmaps: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
