// Switching the product window between its parts, over the product's plug-in
// and master:
// - the first show of a part (its pane built and refreshed): target under 100 ms;
// - a later switch to a part whose pane exists: target under 5 ms;
// - updatePartControls of one part (all 2974 values): target under 5 ms.
#include "BitmapCache.h"
#include "Editor.h"
#include "MasterPane.h"
#include "PartEditor.h"
#include "VexoPlugin.h"
#include "VstHost.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace partpanesbench {

using Clock = std::chrono::steady_clock;

AEffect* productEntry(VstHostCallback host)
{
    installMainWindowEditor();
    return startVexoPlugin(host);
}

// A fresh data folder with the factory files an installer puts there, and the
// bitmaps of the bundle.
struct DataFolder {
    DataFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::snprintf(folder, sizeof folder, "%s/brastel-panes-bench-XXXXXX", tmp && *tmp ? tmp : "/tmp");
        if (!mkdtemp(folder))
            std::abort();
        setenv("XDG_DATA_HOME", folder, 1);
        const std::string bundle = BRASTEL_BUNDLE_FOLDER;
        if (std::system(("bash '" BRASTEL_TOOLS_FOLDER "/install-data' '" + bundle + "' >/dev/null").c_str()) != 0)
            std::abort();
        setResourceBundleIdentifier((bundle + "/Contents/Resources").c_str());
        BitmapCache::getBitmap(46000);
        std::atexit([] { std::system((std::string("rm -rf '") + instance().folder + "'").c_str()); });
    }
    static DataFolder& instance()
    {
        static DataFolder* data = new DataFolder;
        return *data;
    }
    char folder[512];
};

// The plug-in with its editor open.
struct OpenEditor {
    OpenEditor()
    {
        DataFolder::instance();
        if (!host.start(productEntry))
            std::abort();
        host.startPlaying(44100.0f, 128);
        host.dispatch(kPluginEditorOpen, 0, 0, nullptr);
        auto* editor = dynamic_cast<Editor*>(static_cast<AudioEffectX*>(host.effect()->object)->getEditor());
        window = editor ? editor->mainWindow() : nullptr;
        if (!window)
            std::abort();
    }
    ~OpenEditor() { host.dispatch(kPluginEditorClose); }
    VstHost host;
    MasterPane* window = nullptr;
};

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_FirstShowOfAPart(benchmark::State& state)
{
    std::unique_ptr<OpenEditor> open;
    int part = 8;
    double worst = 0.0;
    for (auto _ : state) {
        if (part == 8) {
            // Every part of this editor has its pane: a fresh plug-in for the next ones.
            state.PauseTiming();
            open.reset();
            open.reset(new OpenEditor);
            part = 1;
            state.ResumeTiming();
        }
        const Clock::time_point start = Clock::now();
        open->window->showMainPage(part);
        open->window->updatePartControls(part, 1, Editor::kParametersPerPart);
        worst = std::max(worst, millisecondsSince(start));
        if (!open->window->getPartPane(part))
            std::abort();
        ++part;
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 100;
}
BENCHMARK(BM_FirstShowOfAPart)->Unit(benchmark::kMillisecond)->Iterations(14);

void BM_LaterSwitch(benchmark::State& state)
{
    OpenEditor open;
    for (int part = 0; part < 8; ++part)
        open.window->showMainPage(part);
    int part = 0;
    double worst = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        open.window->showMainPage(part);
        worst = std::max(worst, millisecondsSince(start));
        part = (part + 3) % 8;
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 5;
}
BENCHMARK(BM_LaterSwitch)->Unit(benchmark::kMicrosecond)->Iterations(400);

void BM_UpdatePartControls(benchmark::State& state)
{
    OpenEditor open;
    open.window->showMainPage(2);
    double worst = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        open.window->updatePartControls(2, 1, Editor::kParametersPerPart);
        worst = std::max(worst, millisecondsSince(start));
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 5;
}
BENCHMARK(BM_UpdatePartControls)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace partpanesbench
