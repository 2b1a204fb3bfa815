// The main window's idle cycle on the product's plug-in and editor, without
// drawing: one tick (meters of the shown part and the master, activity marks,
// notices, memory text, idle clients and the memory job in their periods) while
// the host renders a held note between ticks: target under 1 ms on average.
#include "BitmapCache.h"
#include "Editor.h"
#include "MasterPane.h"
#include "VexoPlugin.h"
#include "VstHost.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

AEffect* idleBenchEntry(VstHostCallback host)
{
    installMainWindowEditor();
    return startVexoPlugin(host);
}

// A fresh data folder with the factory files, and the bundle's bitmaps.
struct IdleBenchData {
    IdleBenchData()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::snprintf(folder, sizeof folder, "%s/brastel-idle-bench-XXXXXX", tmp && *tmp ? tmp : "/tmp");
        if (!mkdtemp(folder))
            std::abort();
        setenv("XDG_DATA_HOME", folder, 1);
        const std::string bundle = BRASTEL_BUNDLE_FOLDER;
        if (std::system(("bash '" BRASTEL_TOOLS_FOLDER "/install-data' '" + bundle + "' >/dev/null").c_str()) != 0)
            std::abort();
        setResourceBundleIdentifier((bundle + "/Contents/Resources").c_str());
        BitmapCache::getBitmap(46000);
    }
    ~IdleBenchData() { std::system((std::string("rm -rf '") + folder + "'").c_str()); }
    char folder[512];
};

void noteOn(VstHost& host, int note)
{
    VstMidiEvent e;
    std::memset(&e, 0, sizeof e);
    e.type = kVstMidiEventType;
    e.byteSize = sizeof e;
    e.midiData[0] = static_cast<char>(0x90);
    e.midiData[1] = static_cast<char>(note);
    e.midiData[2] = 100;
    struct {
        std::int32_t numEvents;
        std::intptr_t reserved;
        VstEvent* events[1];
    } list{1, 0, {reinterpret_cast<VstEvent*>(&e)}};
    host.processEvents(reinterpret_cast<VstEvents*>(&list));
}

void BM_IdleTick(benchmark::State& state)
{
    static IdleBenchData data;
    VstHost host;
    if (!host.start(idleBenchEntry))
        std::abort();
    host.startPlaying(44100.0f, 441);
    host.dispatch(kPluginEditorOpen, 0, 0, nullptr);
    auto* editor = dynamic_cast<Editor*>(static_cast<AudioEffectX*>(host.effect()->object)->getEditor());
    if (!editor || !editor->mainWindow())
        std::abort();
    MasterPane* window = editor->mainWindow();
    window->showMainPage(int(state.range(0)));
    static float channels[16][441];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = channels[i];
    noteOn(host, 60);
    noteOn(host, 64);
    double total = 0.0;
    std::int64_t ticks = 0;
    for (auto _ : state) {
        // 10 ms of audio between ticks, as a host plays while the window is open.
        state.PauseTiming();
        host.processReplacing(nullptr, outputs, 441);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(window->idle());
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++ticks;
    }
    state.counters["mean_ms"] = ticks ? total / double(ticks) : 0.0;
    state.counters["target_ms"] = 1;
    host.dispatch(kPluginEditorClose);
}
// Part 1's page, and the multi page (part 8's meters).
BENCHMARK(BM_IdleTick)->Arg(0)->Arg(8)->Iterations(3000)->Unit(benchmark::kMicrosecond);

} // namespace
