#pragma once
// A multi of eight filled parts as a musician's song holds it, saved by the
// product's own master: parts 1 to 7 play the built-in synthesis patch at its
// full polyphony, part 8 a sampled patch over the fixture library "Keys"
// (tools/fixtures/layer_sources.py). In the heavy kind parts 1 to 7 also play
// both layers, each through its filter module and a multiplier (grains on
// layer A, unison on layer B), so that every voice builds what such a sound
// needs. The master writes it here or in a child process, so that none of
// its memory stays in a process that measures the module. Also a song that
// plays all eight parts at once (python3-mido).
#include "KnobCurves.h"
#include "LibraryItemRef.h"
#include "PartParameterLayout.h"
#include "RhLayeredSynth.h"
#include "SampleDatabaseWithSpigots.h"
#include "SimpleString.h"
#include "ThreadPool.h"
#include "ValueConversions.h"
#include "VexoDadudOzuduv.h"
#include "VexoEngine.h"
#include "VexoProduct.h"
#include "VstHost.h"

#include <algorithm>
#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace filled_multi {

// The oscillator choice of a layer that plays its sound source.
constexpr int kSampledOscillator = 10000;
// Places inside a layer's voice block.
constexpr int kMultiplierType = 25;
constexpr int kMultiplier = 26;
constexpr int kUnisonCount = 95;
constexpr int kGrainsOn = 150;
constexpr int kUnisonStep = 0;
constexpr int kGrainStep = 2;

// The eight channels' song: each part holds a chord of a whole bar (four
// keys, a different root for each part) and plays a melody of quarters over
// it, for `bars` bars at 120 beats per minute; channel c plays part c.
const char kSong[] = R"(
import sys, mido
bars = int(sys.argv[2])
m = mido.MidiFile(type=1, ticks_per_beat=480)
for channel in range(8):
    t = mido.MidiTrack()
    if channel == 0:
        t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    events = []
    root = 36 + 3 * channel
    for bar in range(bars):
        start = bar * 1920
        for key in (root, root + 7, root + 12, root + 16):
            events.append((start, 1, key, 70))
            events.append((start + 1900, 0, key, 0))
        for beat in range(4):
            key = root + 24 + (0, 4, 7, 12)[(bar + beat) % 4]
            events.append((start + beat * 480, 1, key, 96))
            events.append((start + beat * 480 + 440, 0, key, 0))
    events.sort()
    now = 0
    for tick, on, key, velocity in events:
        t.append(mido.Message('note_on' if on else 'note_off', channel=channel, note=key, velocity=velocity,
                              time=tick - now))
        now = tick
    m.tracks.append(t)
m.save(sys.argv[1])
)";

inline bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Writes the song of `bars` bars to `path` with the system's python3.
inline bool writeSong(const std::string& folder, const std::string& path, int bars)
{
    const std::string script = folder + "/filled_song.py";
    FILE* f = std::fopen(script.c_str(), "w");
    if (!f)
        return false;
    std::fputs(kSong, f);
    std::fclose(f);
    return run("/usr/bin/python3 '" + script + "' '" + path + "' " + std::to_string(bars));
}

// The fixture library "Keys" in the data folder's sound sources (the data
// folder is that of this process's environment), made by `tools`'s script.
inline bool installKeys(const std::string& tools)
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    const std::string sounds = std::string(data.text()) + "/Soundsources";
    if (access((sounds + "/Keys").c_str(), F_OK) == 0)
        return true;
    return run("/usr/bin/python3 '" + tools + "/fixtures/layer_sources.py' '" + sounds + "' Keys --seconds 1 >/dev/null");
}

// In this process: the writer's parts filled and the multi saved to `path`.
inline bool fill(const std::string& builtIn, const std::string& path, bool heavy)
{
    VexoDadudOzuduv writer;
    writer.constructPartEngines(nullptr);
    writer.reset();
    writer.setNumOutputs(16);
    writer.setSampleRate(44100.0f);
    writer.resume();
    writer.ensureInitialState(0);
    for (int p = 0; p < 8; ++p) {
        auto* part = static_cast<VexoEngine*>(writer.part(p));
        if (!part || part->loadPatchFile(builtIn.c_str(), "", part->patchLoadFlags()) != 0)
            return false;
        if (p == 7 || !heavy)
            continue;
        for (int layer = 0; layer < 2; ++layer) {
            const int first = PartLayout::layerFirstIndex(layer);
            part->setParameter(first + PartLayout::kLayerSwitchOffset, 0, 0, 1.0f);
            part->setParameter(first + PartLayout::kFilterModuleOffset, 0, 0, 1.0f);
            part->setParameter(first + kMultiplier, 0, 0, 1.0f);
            part->setParameter(first + kMultiplierType, 0, 0,
                               indexToParameterValue(layer == 0 ? kGrainStep : kUnisonStep));
            part->setParameter(first + (layer == 0 ? kGrainsOn : kUnisonCount), 0, 0, 1.0f);
        }
    }
    // Part 8: layer A plays the piano of "Keys", every sub-layer on at unity.
    auto* part = static_cast<VexoEngine*>(writer.part(7));
    for (int i = 0; i < 4; ++i) {
        part->RhEngine::setParameter(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerActive + i), 0, 0,
                                     1.0f);
        part->RhEngine::setParameter(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerVolume + i), 0, 0,
                                     unityGainKnob());
    }
    part->setParameter(PartLayout::layerFirstIndex(0) + PartLayout::kOscOffset, 0, 0,
                       indexToParameterValue(kSampledOscillator));
    part->RhEngine::setParameter(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kTimbre), 0, 0, 0.5f);
    LibraryItemRef item;
    item.setName("Piano");
    item.library.assign("Keys");
    if (part->setLayerSoundSource(0, &item, nullptr, 0, 1) != 1)
        return false;
    for (int i = 0; i < 60000 && (part->loadsQueued() > 0 || part->loadsUnfinished() > 0); ++i) {
        writer.runMainThreadTasks();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    writer.runMainThreadTasks();
    if (part->loadsUnfinished() != 0)
        return false;
    return writer.saveMulti(path.c_str(), nullptr, 0);
}

// The multi written to `path`; `builtIn` is the bundle's built-in synthesis
// patch, `tools` the source tree's tools folder. With `separateProcess` a
// child process writes it, so that none of the writer's memory stays here,
// unless this process's thread pool has started (a child has none of its
// parent's workers, so its loads would never run).
inline bool writeMulti(const std::string& builtIn, const std::string& tools, const std::string& path, bool heavy,
                       bool separateProcess = true)
{
    if (!installKeys(tools))
        return false;
    if (!separateProcess || ThreadPool::isStarted())
        return fill(builtIn, path, heavy);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
        _exit(fill(builtIn, path, heavy) ? 0 : 1);
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What the audio thread met while a state was restored beside it.
struct RestoreFigures {
    bool accepted = false;
    double restoreSeconds = 0.0;
    // The longest processReplacing while the restore ran, and the blocks
    // rendered meanwhile.
    double longestDuringRestore = 0.0;
    long blocksDuringRestore = 0;
    // The same call's processor time on the audio thread (what the machine's
    // other threads took from it left out), and the times the audio thread
    // gave up the processor inside processReplacing (waits for a lock or for
    // anything else) from the restore's start to the end of the 100 blocks
    // after it. A block that also took a page fault (code run for the first
    // time, a page touched for the first time) may have slept in the kernel
    // while another thread changed the address space: its switches are
    // counted apart, with the faults.
    double longestProcessorDuringRestore = 0.0;
    long waits = 0;
    long switchesWithFaults = 0;
    long faults = 0;
    // The longest of the first 100 blocks after the restore returned, and of
    // blocks 400 to 500 after it (what the restored sound itself costs).
    double longestAfter = 0.0;
    double longestLater = 0.0;
    // Heap allocations on the audio thread in the first 100 blocks after it.
    long allocations = 0;
    // Whether the audio thread rendered at a host's real-time priority.
    bool realTimePriority = false;
};

// Restores `state` (setChunk on this thread, then idle calls every 10 ms)
// into a host whose audio thread renders 128-frame blocks at the pace of the
// clock, with a chord of four keys held on each of the eight channels from
// before the restore and struck again in the first block after it. The audio
// thread calls `beginCounting` before and `endCounting` (answering the
// allocations it saw) after the first 100 blocks after the restore, and
// stops `blocksAfter` blocks after it (at least 100). With `hostPriority`
// the audio thread asks for a host's real-time priority.
template <class Begin, class End>
RestoreFigures restoreWhileRendering(VstHost& host, const std::string& state, Begin beginCounting, End endCounting,
                                     long blocksAfter = 500, bool hostPriority = false)
{
    using Clock = std::chrono::steady_clock;
    constexpr int kBlock = 128;
    constexpr double kBudget = kBlock / 44100.0;
    RestoreFigures figures;
    std::atomic<bool> restoring{false}, restored{false}, running{true};
    std::thread audio([&] {
        // A host renders at a real-time priority above the plug-in's worker
        // threads (which run first-in-first-out at 1 to 20); without it the
        // workers the restore starts take the processor from the renders,
        // which says nothing about the plug-in. Refused without the right to
        // ask, and then the figures include those preemptions. Tests keep the
        // normal priority: a render slower than real time at a real-time
        // priority would starve the restore on one processor.
        if (hostPriority) {
            sched_param audioPriority{};
            audioPriority.sched_priority = 70;
            figures.realTimePriority = pthread_setschedparam(pthread_self(), SCHED_FIFO, &audioPriority) == 0;
        }
        std::vector<float> scratch(static_cast<size_t>(kBlock) * 16);
        float* outputs[16];
        for (int i = 0; i < 16; ++i)
            outputs[i] = scratch.data() + i * kBlock;
        VstMidiEvent notes[32];
        struct {
            std::int32_t numEvents;
            std::intptr_t reserved;
            VstEvent* events[32];
        } list{};
        for (int c = 0; c < 8; ++c)
            for (int k = 0; k < 4; ++k) {
                VstMidiEvent& e = notes[c * 4 + k];
                std::memset(&e, 0, sizeof e);
                e.type = kVstMidiEventType;
                e.byteSize = sizeof e;
                e.midiData[0] = static_cast<char>(0x90 | c);
                e.midiData[1] = static_cast<char>(48 + 3 * c + 4 * k);
                e.midiData[2] = 100;
                list.events[c * 4 + k] = reinterpret_cast<VstEvent*>(&e);
            }
        list.numEvents = 32;
        host.processEvents(reinterpret_cast<VstEvents*>(&list));
        const Clock::time_point start = Clock::now();
        long block = 0, after = -1;
        while (running.load()) {
            if (after < 0 && restored.load()) {
                after = 0;
                beginCounting();
                host.processEvents(reinterpret_cast<VstEvents*>(&list));
            }
            rusage usage0{}, usage1{};
            timespec cpu0{}, cpu1{};
            getrusage(RUSAGE_THREAD, &usage0);
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
            const Clock::time_point before = Clock::now();
            host.processReplacing(nullptr, outputs, kBlock);
            const double took = std::chrono::duration<double>(Clock::now() - before).count();
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
            getrusage(RUSAGE_THREAD, &usage1);
            const double cpu = static_cast<double>(cpu1.tv_sec - cpu0.tv_sec) +
                               1e-9 * static_cast<double>(cpu1.tv_nsec - cpu0.tv_nsec);
            if ((after < 0 && restoring.load()) || (after >= 0 && after < 100)) {
                const long switches = usage1.ru_nvcsw - usage0.ru_nvcsw;
                const long faults = (usage1.ru_minflt - usage0.ru_minflt) + (usage1.ru_majflt - usage0.ru_majflt);
                figures.faults += faults;
                if (faults > 0)
                    figures.switchesWithFaults += switches;
                else
                    figures.waits += switches;
            }
            if (after < 0 && restoring.load()) {
                figures.longestDuringRestore = std::max(figures.longestDuringRestore, took);
                figures.longestProcessorDuringRestore = std::max(figures.longestProcessorDuringRestore, cpu);
                ++figures.blocksDuringRestore;
            } else if (after >= 0 && after < 100) {
                figures.longestAfter = std::max(figures.longestAfter, took);
            } else if (after >= 400) {
                figures.longestLater = std::max(figures.longestLater, took);
            }
            ++block;
            if (after >= 0 && ++after == 100)
                figures.allocations = endCounting();
            if (after >= std::max(blocksAfter, 100L))
                break;
            std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<long>(block * kBudget * 1e6)));
        }
        running.store(false);
    });
    // The old state plays a while before the restore.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    restoring.store(true);
    const Clock::time_point start = Clock::now();
    figures.accepted =
        host.dispatch(kPluginSetChunk, 0, static_cast<VstIntPtr>(state.size()), const_cast<char*>(state.data())) == 1;
    figures.restoreSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    restored.store(true);
    while (running.load()) {
        host.dispatch(kPluginIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    audio.join();
    return figures;
}

} // namespace filled_multi
