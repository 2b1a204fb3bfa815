// The factory inventory of the information page, on the product's plug-in and
// editor: the window counts a factory tree of 20,000 files that python3 made in
// the product's data folder (sound sources, patches and their packed archives) and
// fills a fresh page's inventory list, on the main thread: target under 200 ms.
#include "BitmapCache.h"
#include "DadudOzuduv.h"
#include "EditorBenchSupport.h"
#include "InformationPane.h"
#include "MasterPane.h"
#include "ScrollingPanes.h"
#include "SimpleString.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// 12,000 sound sources and 6,500 patches in 40 libraries of 7 groups each, with
// 1,420 sample files beside the sound sources and a packed archive for each library
// of both (80 in all): 20,000 files.
void makeFactoryTree(const std::string& data)
{
    const std::string script = data + "/make-factory-tree.py";
    FILE* file = std::fopen(script.c_str(), "w");
    if (!file)
        std::abort();
    std::fputs("import os, sys\n"
               "root = sys.argv[1]\n"
               "def fill(folder, count, extension, archives):\n"
               "    for i in range(count):\n"
               "        sub = os.path.join(folder, 'Library %d' % (i % 40), 'Group %d' % (i % 7))\n"
               "        os.makedirs(sub, exist_ok=True)\n"
               "        open(os.path.join(sub, 'item %d.%s' % (i, extension)), 'w').close()\n"
               "    for i in range(archives):\n"
               "        sub = os.path.join(folder, 'Library %d' % (i % 40))\n"
               "        with open(os.path.join(sub, 'pack %d.db' % i), 'wb') as f:\n"
               "            f.truncate(1000 + i)\n"
               "fill(os.path.join(root, 'Soundsources', 'Factory'), 12000, 'zmap', 40)\n"
               "fill(os.path.join(root, 'Soundsources', 'Factory'), 1420, 'wav', 0)\n"
               "fill(os.path.join(root, 'Settings Library', 'Patches', 'Factory'), 6500, 'prt_brs', 40)\n",
               file);
    std::fclose(file);
    if (std::system(("/usr/bin/python3 '" + script + "' '" + data + "'").c_str()) != 0)
        std::abort();
}

void BM_FactoryInventory(benchmark::State& state)
{
    editorbench::OpenEditor open;
    MasterPane* window = open.window;
    SimpleString data;
    window->engine()->getDataFolder(data);
    makeFactoryTree(data.text());
    double worst = 0.0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* page = new InformationPane(nullptr, window->engine(), BitmapCache::getBitmap(46130),
                                         BitmapCache::getBitmap(46131), BitmapCache::getBitmap(46132),
                                         BitmapCache::getBitmap(46133), 0, 0, 0, 1160, 670, 0, 80);
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        window->showFactoryInventory(page);
        worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        state.PauseTiming();
        rows = page->inventoryList()->cellCount();
        page->forget();
        state.ResumeTiming();
    }
    if (rows != 5)
        state.SkipWithError("the inventory list was not filled");
    state.counters["files"] = 20000;
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 200;
}
BENCHMARK(BM_FactoryInventory)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
