// The parameter context menu of the product's window, over the product's plug-in
// and master:
// - preparing the menu for the master volume carrying nine learns, as each right
//   click does twice (texts, greyed states, modulation, learn descriptions):
//   target under 1 ms;
// - the search of a typed number over the master volume's display (the bisection
//   with its display texts): target under 1 ms.
#include "BitmapCache.h"
#include "DadudOzuduv.h"
#include "Editor.h"
#include "MasterPane.h"
#include "MidiLearn.h"
#include "SteppersAndContextMenus.h"
#include "VexoPlugin.h"
#include "VstHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace parametermenubench {

using Clock = std::chrono::steady_clock;

constexpr int kMasterVolume = 88;

AEffect* productEntry(VstHostCallback host)
{
    installMainWindowEditor();
    return startVexoPlugin(host);
}

// A fresh data folder with the factory files an installer puts there, and the
// bitmaps of the bundle.
struct Setting {
    Setting()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::snprintf(folder, sizeof folder, "%s/brastel-menu-bench-XXXXXX", tmp && *tmp ? tmp : "/tmp");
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
    static Setting& instance()
    {
        static Setting* setting = new Setting;
        return *setting;
    }
    char folder[512];
};

// The product's window of a fresh plug-in, its editor open.
struct OpenWindow {
    OpenWindow()
    {
        Setting::instance();
        if (!host.start(productEntry))
            std::abort();
        host.startPlaying(44100.0f, 128);
        host.dispatch(kPluginEditorOpen, 0, 0, nullptr);
        auto* editor = dynamic_cast<Editor*>(static_cast<AudioEffectX*>(host.effect()->object)->getEditor());
        window = editor ? editor->mainWindow() : nullptr;
        if (!window || !window->getContextMenu() || !window->engine())
            std::abort();
    }
    ~OpenWindow() { host.dispatch(kPluginEditorClose); }
    VstHost host;
    MasterPane* window = nullptr;
};

kit::Control* masterVolumeOf(MasterPane* window)
{
    for (kit::View* view : window->getChildren())
        if (auto* control = dynamic_cast<kit::Control*>(view); control && control->getTag() == kMasterVolume)
            return control;
    std::abort();
}

void BM_PrepareMenuWithNineLearns(benchmark::State& state)
{
    OpenWindow open;
    DadudOzuduv* master = open.window->engine();
    for (int cc = 1; cc <= 9; ++cc)
        master->addLearn(kMasterVolume, kLearnKindController, cc, 0, 0, 0, 0, 0, nullptr, 0, 0);
    ContextMenu* menu = open.window->getContextMenu();
    menu->targetView = masterVolumeOf(open.window);
    double worst = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        open.window->onMenuPopup(menu, 0);
        open.window->onMenuPopup(menu, 1);
        worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    menu->targetView = nullptr;
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 1;
}
BENCHMARK(BM_PrepareMenuWithNineLearns)->Unit(benchmark::kMicrosecond);

void BM_FindTypedNumber(benchmark::State& state)
{
    OpenWindow open;
    double worst = 0.0;
    float found = 0.0f;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        found = open.window->findValueFor(kMasterVolume, -7.3f, 0.0f, 1.0f);
        benchmark::DoNotOptimize(found);
        worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    if (found > 1.0f)
        state.SkipWithError("the master volume's display was not inverted");
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 1;
}
BENCHMARK(BM_FindTypedNumber)->Unit(benchmark::kMicrosecond);

} // namespace parametermenubench
