// Toolkit figures, each with its target.
#include "BitmapCache.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unistd.h>
#include <string>

namespace {

// A warm cache of 500 ids: every request is a hit. Target: under 1 us per hit.
void BM_BitmapCacheWarmHit(benchmark::State& state)
{
    static bool ready = false;
    if (!ready) {
        // An empty bundle folder: every id is cached (as an empty bitmap) at its first
        // request; the folder is not needed after that.
        char folder[] = "/tmp/bitmapbenchXXXXXX";
        const bool made = mkdtemp(folder) != nullptr;
        if (made)
            setResourceBundleIdentifier(folder);
        for (int id = 0; id < 500; ++id)
            BitmapCache::getBitmap(2000 + id * 7);
        if (made)
            rmdir(folder);
        ready = true;
    }
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BitmapCache::getBitmap(2000 + (i % 500) * 7));
        ++i;
    }
    state.counters["target_ns"] = 1000;
}
BENCHMARK(BM_BitmapCacheWarmHit);

} // namespace

#include "Container.h"
#include "DrawContext.h"
#include "EditorFrame.h"
#include "FontsByName.h"
#include "TextLabel.h"

namespace {

// findViewAt over 2,000 views nested five deep (4 containers per level, the leaves
// spread over the frame); the clicks land on views all over it, the last ones found
// only after nearly the whole walk. Target: under 20 us per click.
void BM_FindViewAtNestedFrame(benchmark::State& state)
{
    EditorFrame frame(kit::Rect(0, 0, 1600, 1000), nullptr, nullptr);
    int leaves = 0;
    std::vector<kit::Container*> level = {&frame};
    for (int depth = 0; depth < 4; ++depth) {
        std::vector<kit::Container*> next;
        for (kit::Container* c : level)
            for (int i = 0; i < 4; ++i) {
                auto* child = new kit::Container(kit::Rect(0, 0, 1600, 1000));
                c->addView(child);
                next.push_back(child);
            }
        level = next;
    }
    // 256 containers at the fifth level, views in each up to 2,000 views in all.
    const int containers = 4 + 16 + 64 + 256;
    const int views = 2000 - containers;
    for (std::size_t j = 0; j < level.size(); ++j) {
        kit::Container* c = level[j];
        const int here = views / int(level.size()) + (int(j) < views % int(level.size()) ? 1 : 0);
        for (int i = 0; i < here; ++i, ++leaves) {
            const double x = (leaves % 40) * 40, y = (leaves / 40) * 20 % 1000;
            c->addView(new kit::View(kit::Rect(x, y, x + 40, y + 20)));
        }
    }
    int i = 0;
    for (auto _ : state) {
        const int k = (i * 7919) % leaves;
        const kit::Point p((k % 40) * 40 + 5, (k / 40) * 20 % 1000 + 5);
        benchmark::DoNotOptimize(EditorFrame::findViewAt(&frame, p, kit::kLButton));
        ++i;
    }
    state.counters["views"] = containers + leaves;
    state.counters["target_ns"] = 20000;
}
BENCHMARK(BM_FindViewAtNestedFrame);

// A 200-character name shortened into 100 units with the DejaVu face's real widths.
// Target: under 50 us.
void BM_TruncateLongName(benchmark::State& state)
{
    kit::DrawContext context(10, 10);
    context.setFont(getFont(0, 3, 0));
    std::string name;
    while (name.size() < 200)
        name += "Concert Grand Piano Hall ";
    name.resize(200);
    for (auto _ : state)
        benchmark::DoNotOptimize(truncateText(&context, name.c_str(), 100));
    state.counters["target_ns"] = 50000;
}
BENCHMARK(BM_TruncateLongName);

} // namespace
