// Repainting a full editor-sized frame headless: 1160 x 670 units with about 500
// views (panes of knobs from the film bitmap, filled boxes, outlined labels with text).
// Target: under 30 ms per full repaint. And a knob dragged with a repaint per move.
#include "Bitmap.h"
#include "Container.h"
#include "DrawContext.h"
#include "FilmKnob.h"
#include "Frame.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unistd.h>

using namespace kit;

namespace {

// Paints a synthetic editor into an off-screen frame and measures two costs: redrawing the whole
// frame, and redrawing after each step of a knob drag. Both benchmarks first point the resource
// folder next to the program and load the knob film, and are skipped if it is missing. The three
// small view classes draw from what they are given and then clear their dirty flag, so that the
// drag benchmark's neighbours stay clean. The GUI scale is global, so each benchmark sets it
// before building its frame.
std::string resourcesNextToBinary()
{
    char buffer[4096];
    // readlink adds no terminator and returns -1 on failure, so the string is built from the
    // returned length, or left empty.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string path(buffer, n > 0 ? std::size_t(n) : 0);
    // Drops the program's name and then its folder: /b/bench/gui becomes /b, and the result
    // /b/resources.
    for (int i = 0; i < 2; ++i)
        path = path.substr(0, path.rfind('/'));
    return path + "/resources";
}

class KnobView : public View {
public:
    KnobView(const Rect& r, Bitmap* film, int frame) : View(r), film_(film), frame_(frame) {}
    void draw(DrawContext* c) override
    {
        // The film's frames lie below one another, 40 units each, so frame 3 is drawn from 120
        // units down.
        film_->draw(*c, size_, Point(0, frame_ * 40.0));
        setDirty(false);
    }

private:
    Bitmap* film_;
    int frame_;
};

class LabelView : public View {
public:
    LabelView(const Rect& r, FontDesc* font, std::string text) : View(r), font_(font), text_(std::move(text)) {}
    void draw(DrawContext* c) override
    {
        c->setFillColor(Color(40, 44, 52));
        c->setFrameColor(Color(200, 200, 210));
        c->drawRect(size_, DrawStyle::FilledAndStroked);
        c->setFont(font_);
        c->setFontColor(kWhite);
        c->drawString(text_.c_str(), size_, TextAlign::Center);
        setDirty(false);
    }

private:
    FontDesc* font_;
    std::string text_;
};

class BoxView : public View {
public:
    BoxView(const Rect& r, const Color& c) : View(r), color_(c) {}
    void draw(DrawContext* c) override
    {
        c->setFillColor(color_);
        c->drawRect(size_, DrawStyle::Filled);
        setDirty(false);
    }

private:
    Color color_;
};

void BM_FullRepaint500Views(benchmark::State& state)
{
    guiScale = float(state.range(0));
    setResourceFolder(resourcesNextToBinary());
    Bitmap* film = new Bitmap(2033);
    if (!film->isLoaded()) {
        state.SkipWithError("resource bitmaps missing");
        return;
    }
    // The labels keep a bare pointer to this font. Declared before the frame, it is destroyed
    // after it.
    FontDesc font("ArialMT", 11);
    Frame frame(Rect(0, 0, 1160, 670), nullptr, nullptr);
    frame.setBackColor(Color(30, 30, 34));
    int views = 0;
    // 10 panes x 50 views: 20 knobs, 15 labels, 15 boxes each.
    for (int p = 0; p < 10; ++p) {
        // Five panes of 232 by 335 in each of two rows fill the 1160 by 670 frame exactly; pane 7
        // starts at 464, 335.
        auto* pane = new Container(Rect((p % 5) * 232, (p / 5) * 335, (p % 5) * 232 + 232, (p / 5) * 335 + 335));
        frame.addView(pane);
        ++views;
        for (int i = 0; i < 20; ++i) {
            const double x = 4 + (i % 5) * 45, y = 4 + (i / 5) * 45;
            // The modulo keeps the film position within 0 to 60 while neighbouring knobs show
            // different frames.
            pane->addView(new KnobView(Rect(x, y, x + 40, y + 40), film, (i * 7 + p) % 61));
        }
        for (int i = 0; i < 15; ++i) {
            const double x = 4 + (i % 3) * 75, y = 190 + (i / 3) * 18;
            pane->addView(new LabelView(Rect(x, y, x + 72, y + 16), &font, "Label " + std::to_string(i)));
        }
        for (int i = 0; i < 14; ++i) {
            const double x = 4 + i * 16, y = 290;
            pane->addView(new BoxView(Rect(x, y, x + 14, y + 30), Color(uint8_t(i * 17), 120, 200)));
        }
        // 20 knobs, 15 labels and 14 boxes; with the pane itself each round counts 50, which makes
        // 500 in all.
        views += 49;
    }
    for (auto _ : state) {
        frame.drawAll();
        benchmark::DoNotOptimize(frame.getBackingContext()->pixelData());
    }
    state.counters["views"] = views;
    state.SetLabel("target: under 30 ms per full repaint");
    film->forget();
    guiScale = 1.0f;
}
BENCHMARK(BM_FullRepaint500Views)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// A knob dragged by 200 injected moves in the full frame, the frame repainting what
// became dirty after each. Target: under 0.2 ms per move.
void BM_KnobDrag200MovesWithRepaint(benchmark::State& state)
{
    guiScale = 1.0f;
    setResourceFolder(resourcesNextToBinary());
    Bitmap* film = new Bitmap(2033);
    if (!film->isLoaded()) {
        state.SkipWithError("resource bitmaps missing");
        return;
    }
    Frame frame(Rect(0, 0, 1160, 670), nullptr, nullptr);
    frame.setBackColor(Color(30, 30, 34));
    // Neighbours that stay clean.
    for (int i = 0; i < 200; ++i) {
        const double x = 10 + (i % 20) * 50, y = 200 + (i / 20) * 45;
        frame.addView(new KnobView(Rect(x, y, x + 40, y + 40), film, i % 61));
    }
    auto* knob = new FilmKnob(Rect(500, 60, 540, 100), nullptr, 1, 61, 40, film);
    frame.addView(knob);
    // Paints everything once beforehand, so that the first timed repaint does not have to cover
    // the whole new frame.
    frame.drawAll();
    setKnobMode(KnobMode::Linear);
    for (auto _ : state) {
        // Brings the knob back to its start; otherwise a pass would begin where the last drag left
        // it.
        knob->setValue(0.0f);
        Point down(520, 80);
        frame.onMouseDown(down, kLButton);
        for (int i = 1; i <= 200; ++i) {
            Point at(520 + i, 80);
            frame.onMouseMoved(at, kLButton);
            frame.idle();
        }
        Point up(720, 80);
        frame.onMouseUp(up, kLButton);
    }
    // Counts moves instead of passes, so the reported rate is one of moves per second.
    state.SetItemsProcessed(state.iterations() * 200);
    state.SetLabel("per iteration 200 moves; target: under 0.2 ms per move");
    film->forget();
}
BENCHMARK(BM_KnobDrag200MovesWithRepaint)->Unit(benchmark::kMillisecond);

} // namespace
