// The product's main window in this program, over the product's plug-in and master:
// - a full repaint of the window into its image surface, at scale 1 (target under
//   30 ms) and at scale 2;
// - a switch from part 1's page to the multi page and back, each switch with the
//   repaint it causes: target under 5 ms.
#include "BitmapCache.h"
#include "Editor.h"
#include "Frame.h"
#include "MainDisplay.h"
#include "ProductMasterPane.h"
#include "VexoPlugin.h"
#include "VstHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace mainwindowbench {

using Clock = std::chrono::steady_clock;

AEffect* entry(VstHostCallback host)
{
    installMainWindowEditor();
    return startVexoPlugin(host);
}

int tallDisplay() { return 4000; }

// A fresh data folder with the factory files an installer puts there, and the
// bitmaps of the bundle.
struct Folder {
    Folder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::snprintf(path, sizeof path, "%s/brastel-window-bench-XXXXXX", tmp && *tmp ? tmp : "/tmp");
        if (!mkdtemp(path))
            std::abort();
        setenv("XDG_DATA_HOME", path, 1);
        const std::string bundle = BRASTEL_BUNDLE_FOLDER;
        if (std::system(("bash '" BRASTEL_TOOLS_FOLDER "/install-data' '" + bundle + "' >/dev/null").c_str()) != 0)
            std::abort();
        setResourceBundleIdentifier((bundle + "/Contents/Resources").c_str());
        BitmapCache::getBitmap(ProductMasterPane::kBackgroundId);
        kit::setMainDisplayHeightProvider(tallDisplay);
        std::atexit([] { std::system((std::string("rm -rf '") + instance().path + "'").c_str()); });
    }
    static Folder& instance()
    {
        static Folder* folder = new Folder;
        return *folder;
    }
    char path[512];
};

struct OpenWindow {
    OpenWindow()
    {
        Folder::instance();
        if (!host.start(entry))
            std::abort();
        host.startPlaying(44100.0f, 128);
        host.dispatch(kPluginEditorOpen, 0, 0, nullptr);
        editor = dynamic_cast<Editor*>(static_cast<AudioEffectX*>(host.effect()->object)->getEditor());
        if (!editor || !editor->mainWindow() || !editor->frame())
            std::abort();
        window = dynamic_cast<ProductMasterPane*>(editor->mainWindow());
        if (!window)
            std::abort();
    }
    ~OpenWindow() { host.dispatch(kPluginEditorClose); }
    VstHost host;
    Editor* editor = nullptr;
    ProductMasterPane* window = nullptr;
};

void BM_FullRepaint(benchmark::State& state)
{
    OpenWindow w;
    const float scale = float(state.range(0));
    if (!w.editor->setScale(0, scale))
        std::abort();
    w.window->showMainPage(0);
    kit::Frame* frame = w.editor->frame();
    frame->idle();
    double worst = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        frame->drawAll();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = scale == 1.0f ? 30 : 0;
    w.editor->setScale(0, 1.0f);
}
BENCHMARK(BM_FullRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_PartToMultiAndBack(benchmark::State& state)
{
    OpenWindow w;
    w.editor->setScale(0, 1.0f);
    w.window->showMainPage(0);
    kit::Frame* frame = w.editor->frame();
    frame->idle();
    double worst = 0.0;
    for (auto _ : state) {
        for (int page : {int(ProductMasterPane::kMultiPage), 0}) {
            const Clock::time_point start = Clock::now();
            w.window->showMainPage(page);
            frame->idle();
            worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        if (w.window->shownMainPage() != 0)
            std::abort();
    }
    state.counters["worst_switch_ms"] = worst;
    state.counters["target_ms"] = 5;
}
BENCHMARK(BM_PartToMultiAndBack)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace mainwindowbench
