// The renderer over the demo song (32 s) and over 64 keys struck every 2 s for
// 30 s, with the built-in patch, through the module of this build: the
// real-time factor of the block loop (seconds of song per second; run on one
// core, targets 50 and 20), the share of the loop the audio thread spends
// handing over to the main thread and waiting for its idle calls (target under
// 2 %), and the renderer's own share against the same blocks handed to the
// module's processReplacing directly with the same events. Both load the
// module and restore the patch in every iteration, after a first plug-in of
// the process has been made (the one-time start-up is not in the figures).
#include "BenchProcess.h"
#include "MidiSchedule.h"
#include "RenderState.h"
#include "SongRenderer.h"
#include "VstHost.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Demo {
    Demo()
    {
        // The factory files in the data folder as an installer puts them, and the demo song.
        const std::string bundle = BRASTEL_BUNDLE_FOLDER;
        const std::string script = BRASTEL_DEMO_SCRIPT;
        const std::string tools = benchdata::toolsFolderOf(script);
        folder = benchdata::factoryDataFolder("render-bench", bundle, tools);
        song = folder + "/demo.mid";
        strikes = folder + "/strikes.mid";
        patch = bundle + "/Contents/Resources/Patches/Built-in Synth.prt_brs";
        if (std::system(("/usr/bin/python3 '" + script + "' '" + song + "'").c_str()) != 0 ||
            std::system(("/usr/bin/python3 '" + tools + "/fixtures/midi_files.py' strikes '" + strikes + "'").c_str()) !=
                0)
            std::abort();
        // The first plug-in of a process builds what later ones share; both
        // figures below are taken after it.
        VstHost warm;
        if (!warm.load(SongRenderer::modulePath(bundle).c_str()))
            std::abort();
    }
    static Demo& instance()
    {
        static Demo* demo = new Demo;
        return *demo;
    }
    std::string folder;
    std::string song, strikes, patch;
};

void renderWithTheBuiltInPatch(benchmark::State& state, const std::string& song)
{
    Demo& demo = Demo::instance();
    RenderOptions o;
    o.module = BRASTEL_BUNDLE_FOLDER;
    o.patchFile = demo.patch;
    o.midiFile = song;
    o.wavFile = std::string(demo.folder) + "/demo.wav";
    o.tailSeconds = 0.0;
    o.progressAfterSeconds = 1e9;
    double songSeconds = 0.0, loop = 0.0, plugin = 0.0, handOver = 0.0, idle = 0.0;
    for (auto _ : state) {
        SongRenderer renderer;
        if (renderer.render(o) != 0) {
            state.SkipWithError(renderer.error().c_str());
            return;
        }
        songSeconds += renderer.framesWritten() / o.sampleRate;
        loop += renderer.loopSeconds();
        plugin += renderer.pluginSeconds();
        handOver += renderer.handOverSeconds();
        idle += renderer.idleSeconds();
    }
    state.counters["realtime_factor"] = benchmark::Counter(songSeconds, benchmark::Counter::kIsRate);
    // The block loop's own work (events, timeline, WAV) beside the plug-in's calls.
    state.counters["loop_realtime_factor"] = songSeconds / loop;
    state.counters["renderer_overhead_percent"] = 100.0 * (loop - plugin) / plugin;
    // The audio thread's waits for the main thread, and the idle calls inside them.
    state.counters["handover_idle_percent"] = 100.0 * handOver / loop;
    state.counters["idle_percent"] = 100.0 * idle / loop;
}

void BM_RenderDemoWithTheBuiltInPatch(benchmark::State& state)
{
    renderWithTheBuiltInPatch(state, Demo::instance().song);
}

void BM_RenderSixtyFourKeysStruckEveryTwoSeconds(benchmark::State& state)
{
    renderWithTheBuiltInPatch(state, Demo::instance().strikes);
}

// The same blocks, events and host answers straight into the module's
// processReplacing: no file reading, no event queue of the renderer's, no WAV file.
void BM_DirectProcessReplacingOfTheDemo(benchmark::State& state)
{
    Demo& demo = Demo::instance();
    MidiSchedule song;
    std::string error;
    if (!song.load(demo.song, 44100.0, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    double songSeconds = 0.0;
    for (auto _ : state) {
        VstHost host;
        host.processLevel = kVstProcessLevelOffline;
        if (!host.load(SongRenderer::modulePath(BRASTEL_BUNDLE_FOLDER).c_str())) {
            state.SkipWithError(host.error().c_str());
            return;
        }
        host.startPlaying(44100.0f, 512);
        void* data = nullptr;
        const VstIntPtr size = host.dispatch(kPluginGetChunk, 0, 0, &data);
        std::string restored;
        if (!patchStateFromFile(demo.patch, std::string(static_cast<const char*>(data), static_cast<size_t>(size)),
                                restored, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        host.dispatch(kPluginSetChunk, 0, static_cast<VstIntPtr>(restored.size()), restored.data());
        std::vector<std::vector<float>> buffers(16, std::vector<float>(512));
        std::vector<float*> outputs;
        for (auto& b : buffers)
            outputs.push_back(b.data());
        std::vector<VstMidiEvent> events(1024);
        std::vector<unsigned char> list(sizeof(VstEvents) + 1024 * sizeof(VstEvent*));
        auto* header = reinterpret_cast<VstEvents*>(list.data());
        auto** slots = reinterpret_cast<VstEvent**>(list.data() + offsetof(VstEvents, events));
        size_t next = 0;
        const std::int64_t total = song.lastFrame() + 1;
        for (std::int64_t start = 0; start < total; start += 512) {
            // The host's answers the renderer gives: the song's timeline, playing.
            const TimelinePoint at = song.timelineAt(start);
            host.timeInfo.samplePos = static_cast<double>(start);
            host.timeInfo.ppqPos = at.quarters;
            host.timeInfo.tempo = at.tempo;
            host.timeInfo.barStartPos = at.barStart;
            host.timeInfo.timeSigNumerator = at.numerator;
            host.timeInfo.timeSigDenominator = at.denominator;
            host.timeInfo.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid |
                                  kVstTimeSigValid;
            int count = 0;
            while (next < song.events().size() && song.events()[next].frame < start + 512 && count < 1024) {
                VstMidiEvent& e = events[static_cast<size_t>(count)];
                e = VstMidiEvent{};
                e.type = kVstMidiEventType;
                e.byteSize = sizeof e;
                e.deltaFrames = static_cast<std::int32_t>(song.events()[next].frame - start);
                for (int b = 0; b < 3; ++b)
                    e.midiData[b] = static_cast<char>(song.events()[next].bytes[b]);
                slots[count++] = reinterpret_cast<VstEvent*>(&e);
                ++next;
            }
            if (count) {
                header->numEvents = count;
                host.processEvents(header);
            }
            host.processReplacing(nullptr, outputs.data(), static_cast<std::int32_t>(std::min<std::int64_t>(512, total - start)));
        }
        songSeconds += total / 44100.0;
    }
    state.counters["realtime_factor"] = benchmark::Counter(songSeconds, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_RenderDemoWithTheBuiltInPatch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RenderSixtyFourKeysStruckEveryTwoSeconds)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DirectProcessReplacingOfTheDemo)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
