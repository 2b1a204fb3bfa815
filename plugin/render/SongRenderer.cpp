#include "SongRenderer.h"

#include "FileOperations.h"
#include "LoadCountRequest.h"
#include "MidiSchedule.h"
#include "RenderReport.h"
#include "RenderState.h"
#include "SimpleString.h"
#include "StereoChunkWriter.h"
#include "VstHost.h"
#include "WavFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <linux/futex.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool isFile(const std::string& path)
{
    struct stat s;
    return ::stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

// The event list a host hands the plug-in, with room for a full block.
struct EventBlock {
    EventBlock()
        : storage(sizeof(VstEvents) + sizeof(VstEvent*) * SongRenderer::kMaxEventsPerBlock),
          events(SongRenderer::kMaxEventsPerBlock)
    {
    }
    VstEvents* list() { return reinterpret_cast<VstEvents*>(storage.data()); }
    // The pointer array runs past the two slots the record declares.
    VstEvent** slots() { return reinterpret_cast<VstEvent**>(storage.data() + offsetof(VstEvents, events)); }
    std::vector<unsigned char> storage;
    std::vector<VstMidiEvent> events;
};

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The audio thread's requests for main-thread work, made at block
// boundaries: the audio thread waits until the work is done. With an idle
// call at nearly every block the two threads meet hundreds of times a second
// of audio, so each meeting must cost little. A waiting side first watches
// the other without sleeping: when the process may run on more than one
// processor it spins a few microseconds, longer than an idle call with
// nothing to do takes; then it yields a while, which on one processor hands
// it straight to the other side. Only then does it sleep on a futex, which
// the other side wakes only when someone sleeps.
class HandOver {
public:
    static constexpr int kIdle = 1;
    static constexpr int kWrite = 2;
    // Idle until the plug-in's loads and hand-over are done (its hand-over frame).
    static constexpr int kSettle = 4;

    HandOver()
    {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        spinFirst_ = sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) > 1;
    }

    // Audio thread.
    void request(int work)
    {
        set(work);
        waitUntil([](int state) { return state == 0; });
    }
    void finish() { set(kFinished); }
    // Main thread: the next request, or 0 once the audio thread finished.
    int next()
    {
        const int state = waitUntil([](int s) { return s != 0; });
        return state == kFinished ? 0 : state;
    }
    void done() { set(0); }

private:
    static constexpr int kFinished = -1;
    static constexpr int kYields = 200;
    static constexpr std::chrono::microseconds kSpin{10};

    void set(int state)
    {
        state_.store(state);
        if (sleepers_.load() > 0)
            syscall(SYS_futex, reinterpret_cast<int*>(&state_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }
    template <typename Ready>
    int waitUntil(Ready ready)
    {
        if (spinFirst_) {
            const Clock::time_point until = Clock::now() + kSpin;
            for (int i = 1;; ++i) {
                const int state = state_.load();
                if (ready(state))
                    return state;
                spinPause();
                if (i % 64 == 0 && Clock::now() >= until)
                    break;
            }
        }
        for (int i = 0; i < kYields; ++i) {
            const int state = state_.load();
            if (ready(state))
                return state;
            sched_yield();
        }
        for (;;) {
            sleepers_.fetch_add(1);
            const int state = state_.load();
            if (ready(state)) {
                sleepers_.fetch_sub(1);
                return state;
            }
            // Returns at once when the state changed since it was read.
            syscall(SYS_futex, reinterpret_cast<int*>(&state_), FUTEX_WAIT_PRIVATE, state, nullptr, nullptr, 0);
            sleepers_.fetch_sub(1);
        }
    }
    static void spinPause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    // 0 while the audio thread renders, the work it asked for, or kFinished.
    // The futex calls take its address as a plain int.
    std::atomic<int> state_{0};
    static_assert(sizeof(std::atomic<int>) == sizeof(int), "a futex word is a plain int");
    std::atomic<int> sleepers_{0};
    bool spinFirst_ = false;
};

// Idles the plug-in until it reports no sound-source loads queued or
// running, with a line on the error stream each second. False with a message
// when they outlast the timeout. A plug-in that does not know the question
// plays at once.
bool waitForSoundSources(VstHost& host, double timeoutSeconds, std::string& why)
{
    const Clock::time_point start = Clock::now();
    double nextLine = 1.0;
    for (;;) {
        // Idle first: a finished load may still wait there to be placed.
        host.dispatch(kPluginIdle);
        std::int32_t loads = 0;
        if (host.dispatch(kPluginVendorSpecific, kLoadCountIndex, kLoadCountValue, &loads) != kLoadCountAnswer) {
            std::fprintf(stderr, "brastel-render: the module does not report its sound-source loads; "
                                 "rendering without waiting for them\n");
            return true;
        }
        if (loads <= 0)
            return true;
        const double waited = seconds(Clock::now() - start);
        if (waited >= timeoutSeconds) {
            why = std::to_string(loads) + " sound-source load" + (loads == 1 ? " is" : "s are") +
                  " still running after " + std::to_string(static_cast<long>(std::lround(timeoutSeconds))) +
                  " s (--load-timeout); nothing was written";
            return false;
        }
        if (waited >= nextLine) {
            // One line per whole second waited, numbered by that second (a
            // late idle call must not print the same second twice).
            std::fprintf(stderr, "brastel-render: waiting for %d sound-source load%s (%.0f s)\n", loads,
                         loads == 1 ? "" : "s", std::floor(waited));
            nextLine = std::floor(waited) + 1.0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The parts of the state the plug-in holds now and the song's notes they took.
std::vector<std::string> reportOf(VstHost& host, const MidiSchedule& song)
{
    void* data = nullptr;
    const VstIntPtr size = host.dispatch(kPluginGetChunk, 0, 0, &data);
    MultiSummary multi;
    if (!data || size <= 0 ||
        !summarizeMulti(std::string(static_cast<const char*>(data), static_cast<size_t>(size)), multi))
        return {};
    int notes[16] = {};
    for (const ScheduledMidi& e : song.events())
        if ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0)
            ++notes[e.bytes[0] & 0x0F];
    return partReportLines(multi, notes);
}

} // namespace

std::string SongRenderer::modulePath(const std::string& module)
{
    if (isFile(module))
        return module;
    const std::string inBundle = module + "/Contents/x86_64-linux/Brastel.so";
    if (isFile(inBundle))
        return inBundle;
    return module + "/Brastel.vst/Contents/x86_64-linux/Brastel.so";
}

int SongRenderer::fail(const std::string& message)
{
    error_ = message;
    return 2;
}

int SongRenderer::render(const RenderOptions& o)
{
    const Clock::time_point renderStart = Clock::now();
    error_.clear();
    report_.clear();
    framesWritten_ = 0;
    idleCalls_ = 0;
    loopSeconds_ = pluginSeconds_ = handOverSeconds_ = idleSeconds_ = startSeconds_ = 0.0;
    if (!(o.sampleRate >= 8000.0 && o.sampleRate <= 192000.0))
        return fail("the sample rate must lie between 8000 and 192000 Hz");
    if (o.blockSize < 1 || o.blockSize > kMaxBlockSize)
        return fail("the block size must lie between 1 and " + std::to_string(kMaxBlockSize) + " frames");
    if (!(o.tailSeconds >= 0.0 && o.tailSeconds <= 3600.0))
        return fail("the tail must lie between 0 and 3600 seconds");
    if (!(o.loadTimeoutSeconds >= 0.0 && o.loadTimeoutSeconds <= 86400.0))
        return fail("the load timeout must lie between 0 and 86400 seconds");

    // The files the user named first: a refusal costs no module load and
    // touches nothing.
    struct stat named;
    if (::stat(o.midiFile.c_str(), &named) == 0 && !S_ISREG(named.st_mode))
        return fail("the MIDI file " + o.midiFile + " is not a regular file");
    // Only a regular file is replaced: never a device, a pipe or what a link points to.
    if (::lstat(o.wavFile.c_str(), &named) == 0 && !S_ISREG(named.st_mode))
        return fail("the output " + o.wavFile + " exists and is not a regular file; it is left as it is");

    // The song next.
    MidiSchedule song;
    std::string why;
    if (!song.load(o.midiFile, o.sampleRate, why))
        return fail(why);

    VstHost host;
    host.processLevel = kVstProcessLevelOffline;
    if (!host.load(modulePath(o.module).c_str()))
        return fail(host.error());
    AEffect* effect = host.effect();
    if (effect->numOutputs < 2 || effect->numOutputs > kMaxOutputs || effect->numInputs < 0 ||
        effect->numInputs > kMaxOutputs || !effect->processReplacing)
        return fail("the module's plug-in offers " + std::to_string(effect->numOutputs) + " outputs and " +
                    std::to_string(effect->numInputs) + " inputs; a renderer needs 2 to " +
                    std::to_string(kMaxOutputs) + " outputs and replacing processing");

    // Rate and block size first, as startPlaying sets them, but the state is
    // asked for before the resume: a plug-in not yet started answers its
    // installed default multi, the frame a patch goes into.
    host.sampleRate = static_cast<float>(o.sampleRate);
    host.blockSize = o.blockSize;
    host.timeInfo.sampleRate = o.sampleRate;
    host.dispatch(kPluginOpen);
    host.dispatch(kPluginSetSampleRate, 0, 0, nullptr, static_cast<float>(o.sampleRate));
    host.dispatch(kPluginSetBlockSize, 0, o.blockSize);
    std::string defaultMulti;
    if (o.multiFile.empty()) {
        void* data = nullptr;
        const VstIntPtr size = host.dispatch(kPluginGetChunk, 0, 0, &data);
        if (data && size > 0)
            defaultMulti.assign(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), size));
    }

    // The state: a multi as it is, a patch as part 0 of the default multi,
    // else the default multi the plug-in starts with.
    std::string state;
    if (!o.multiFile.empty()) {
        if (!multiStateFromFile(o.multiFile, state, why))
            return fail(why);
    } else if (!o.patchFile.empty()) {
        if (!patchStateFromFile(o.patchFile, defaultMulti, state, why))
            return fail(why);
    } else if (defaultMulti.empty()) {
        return fail(kMissingDefaultMulti);
    }
    host.dispatch(kPluginMainsChanged, 0, 1);
    if (!state.empty() && host.dispatch(kPluginSetChunk, 0, static_cast<VstIntPtr>(state.size()), state.data()) == 0)
        return fail("the plug-in refused the state of " + (o.multiFile.empty() ? o.patchFile : o.multiFile));

    const std::int64_t total =
        song.lastFrame() + static_cast<std::int64_t>(std::llround(o.tailSeconds * o.sampleRate)) + 1;
    if (total > INT32_MAX)
        return fail("the song is too long for one WAV file");

    // The first note only sounds when the samples it plays are there.
    if (!waitForSoundSources(host, o.loadTimeoutSeconds, why))
        return fail(why);

    // The WAV goes to a new file beside the output, renamed over it only when whole.
    SimpleString partial;
    std::FILE* reserved = beginFileReplacement(o.wavFile.c_str(), partial);
    if (!reserved)
        return fail("cannot write " + o.wavFile);
    std::fclose(reserved);
    WavFile wav;
    if (wav.openForWriting(partial.text(), static_cast<int>(o.sampleRate), 2, 3, static_cast<int>(total)) != 0) {
        std::remove(partial.text());
        return fail("cannot write " + o.wavFile);
    }

    const int outputs = effect->numOutputs;
    const int inputs = effect->numInputs;
    std::vector<std::vector<float>> outputBuffers(static_cast<size_t>(outputs),
                                                  std::vector<float>(static_cast<size_t>(o.blockSize)));
    std::vector<std::vector<float>> inputBuffers(static_cast<size_t>(inputs),
                                                 std::vector<float>(static_cast<size_t>(o.blockSize)));
    std::vector<float*> outputPointers, inputPointers;
    for (auto& b : outputBuffers)
        outputPointers.push_back(b.data());
    for (auto& b : inputBuffers)
        inputPointers.push_back(b.data());
    // About 1.5 s at 44100 Hz per file write. The audio thread fills one
    // chunk while the main thread writes the other to the file.
    StereoChunkWriter chunks[2] = {StereoChunkWriter(wav, 65536), StereoChunkWriter(wav, 65536)};
    auto block = std::make_unique<EventBlock>();

    const Clock::time_point loopStart = Clock::now();
    startSeconds_ = seconds(loopStart - renderStart);
    Clock::duration inPlugin{}, inHandOver{}, inIdle{};
    const auto& events = song.events();
    const std::int64_t idleFrames = std::max<std::int64_t>(1, std::llround(o.sampleRate * 0.01));
    std::atomic<std::int64_t> rendered{0};
    std::atomic<bool> written{true};
    HandOver handOver;
    std::string settleError;

    // The audio thread: the plug-in's process calls and nothing else that
    // waits, but for the hand-overs at block boundaries.
    std::thread audio([&] {
        size_t next = 0;
        std::int64_t nextIdle = 0;
        bool askHandOver = true;
        int filling = 0;
        for (std::int64_t start = 0, length = 0; start < total && written.load(std::memory_order_relaxed);
             start += length) {
            length = std::min<std::int64_t>(o.blockSize, total - start);
            // A block ends where the tempo or the meter changes: the host's
            // time info holds one of each for the whole block.
            const std::int64_t change = song.nextChangeAfter(start);
            if (change > start && change < start + length)
                length = change - start;
            // Work the plug-in's audio thread left for the main thread runs
            // at the frame the plug-in names, with the main thread idling
            // until it and the loads it starts are done: a block ends there.
            std::int32_t toHandOver = -1;
            if (askHandOver &&
                host.dispatch(kPluginVendorSpecific, kLoadCountIndex, kHandOverValue, &toHandOver) != kLoadCountAnswer) {
                askHandOver = false;
                toHandOver = -1;
            }
            if (toHandOver > 0 && toHandOver < length)
                length = toHandOver;
            const int frames = static_cast<int>(length);
            // The host's timeline at the block's first frame.
            const TimelinePoint at = song.timelineAt(start);
            VstTimeInfo& t = host.timeInfo;
            t.samplePos = static_cast<double>(start);
            t.sampleRate = o.sampleRate;
            t.ppqPos = at.quarters;
            t.tempo = at.tempo;
            t.barStartPos = at.barStart;
            t.timeSigNumerator = at.numerator;
            t.timeSigDenominator = at.denominator;
            t.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid |
                      (start == 0 ? kVstTransportChanged : 0);

            int count = 0;
            while (next < events.size() && events[next].frame < start + frames && count < kMaxEventsPerBlock) {
                VstMidiEvent& e = block->events[static_cast<size_t>(count)];
                e = VstMidiEvent{};
                e.type = kVstMidiEventType;
                e.byteSize = sizeof(VstMidiEvent);
                // An event held back from a crowded block plays at the start of this one.
                e.deltaFrames = static_cast<std::int32_t>(std::max<std::int64_t>(0, events[next].frame - start));
                for (int b = 0; b < 3; ++b)
                    e.midiData[b] = static_cast<char>(events[next].bytes[b]);
                block->slots()[count] = reinterpret_cast<VstEvent*>(&e);
                ++count;
                ++next;
            }
            // The host's idle call, once per 10 ms of audio, runs on the main
            // thread while this one waits, at the same place of every render.
            // A full chunk goes to the main thread at the same meeting.
            int work = 0;
            if (start >= nextIdle) {
                work |= HandOver::kIdle;
                while (nextIdle <= start)
                    nextIdle += idleFrames;
            }
            if (!chunks[filling].fits(frames))
                work |= HandOver::kWrite;
            if (toHandOver == 0)
                work |= HandOver::kSettle;
            if (work) {
                const Clock::time_point asked = Clock::now();
                handOver.request(work);
                inHandOver += Clock::now() - asked;
                if (!written.load(std::memory_order_relaxed))
                    break;
                // The main thread writes the full chunk now; the other one
                // was written before it took this request.
                if (work & HandOver::kWrite)
                    filling ^= 1;
            }
            if (o.realTime)
                std::this_thread::sleep_until(
                    loopStart + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(static_cast<double>(start) / o.sampleRate)));
            const Clock::time_point pluginStart = Clock::now();
            if (count > 0) {
                block->list()->numEvents = count;
                block->list()->reserved = 0;
                host.processEvents(block->list());
            }
            host.processReplacing(inputPointers.data(), outputPointers.data(), frames);
            inPlugin += Clock::now() - pluginStart;
            chunks[filling].append(outputPointers[0], outputPointers[1], frames);
            rendered.store(start + frames, std::memory_order_relaxed);
        }
        handOver.finish();
    });

    // The main thread: idle calls, file writes and progress lines. Only the
    // idle call holds the audio thread back; the write of a full chunk runs
    // beside the next blocks.
    const bool showProgress = total > o.progressAfterSeconds * o.sampleRate;
    int shownTenth = 0;
    int full = 0;
    for (int work; (work = handOver.next()) != 0;) {
        if (work & HandOver::kIdle) {
            const Clock::time_point idleStart = Clock::now();
            host.dispatch(kPluginIdle);
            inIdle += Clock::now() - idleStart;
            ++idleCalls_;
        }
        if ((work & HandOver::kSettle) && !waitForSoundSources(host, o.loadTimeoutSeconds, settleError))
            written.store(false, std::memory_order_relaxed);
        handOver.done();
        if (work & HandOver::kWrite) {
            if (!chunks[full].flush())
                written.store(false, std::memory_order_relaxed);
            full ^= 1;
        }
        const int tenth = static_cast<int>(rendered.load(std::memory_order_relaxed) * 10 / total);
        if (showProgress && tenth > shownTenth) {
            shownTenth = tenth;
            std::fprintf(stderr, "brastel-render: %d%% (%.1f of %.1f s)\n", tenth * 10,
                         static_cast<double>(rendered.load(std::memory_order_relaxed)) / o.sampleRate,
                         static_cast<double>(total) / o.sampleRate);
        }
    }
    audio.join();
    framesWritten_ = rendered.load();
    // The audio thread ended on the chunk the main thread would write next.
    const bool ok = written.load() && framesWritten_ == total && chunks[full].flush();
    loopSeconds_ = seconds(Clock::now() - loopStart);
    pluginSeconds_ = seconds(inPlugin);
    handOverSeconds_ = seconds(inHandOver);
    idleSeconds_ = seconds(inIdle);
    host.dispatch(kPluginMainsChanged, 0, 0);
    if (!settleError.empty()) {
        wav.close();
        std::remove(partial.text());
        framesWritten_ = 0;
        return fail(settleError);
    }
    if (!ok || wav.close() != 0 || commitFileReplacement(partial, o.wavFile.c_str()) != 1) {
        std::remove(partial.text());
        framesWritten_ = 0;
        return fail("cannot write " + o.wavFile);
    }
    report_ = reportOf(host, song);
    return 0;
}
