// A host of the tests' own that treats the module as any other host does: it
// knows nothing but the plug-in interface's declarations, opens the module
// file with dlopen and starts plug-ins through the exported "VSTPluginMain".
// Each command drives one kind of stress and leaves what it measured in files
// (WAV audio, state texts) and on standard output (KEY VALUE lines) for an
// outside checker:
//
//   chunk     MODULE OUT                        the state of a fresh instance
//   values    MODULE STATE WAV CHUNK            bad host values on every parameter
//   nearest   MODULE STATE WAV CHUNK            the same run with the valid values nearest to them
//   texts     MODULE                            every text request before an unmapped page
//   cycles    MODULE [CYCLES [ALIVE]]           open and close (100 times), idle, threads, the
//                                               threads, memory and idle CPU of ALIVE (10)
//                                               instances at once
//   roundtrip MODULE STATE OUT                  the state read into a fresh instance, and back
//   offsets   MODULE STATE WAV ON OFF [ON OFF ...]  notes whose on and off share one 8192-frame
//                                               block ("-" for no note-off in it)
//   idle      MODULE SECONDS                    one idle instance: the process's CPU, then the
//                                               time of one host idle call with nothing to do
//   ready     MODULE INSTANCES [STATE [CHORD]]  the time from each instance's entry point to the end
//                                               of its first resume, INSTANCES in one process, and the
//                                               process's memory; with STATE each restores it and
//                                               plays its first notes (CHORD keys from 36 up on
//                                               MIDI channel 1, 0 for none) for 2 s
//   restore   MODULE STATE WAV [CHORD [AFTER]]  the state restored on this thread while another
//                                               renders 128-frame blocks at the pace of the clock;
//                                               the slowest block, then CHORD keys from 36 up in the
//                                               AFTER-th block (0: the first) after the restore
//                                               (WAV: outputs 1 and 2 from the chord's block, 2 s)
#include "VstAbi.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSampleRate = 44100;
constexpr int kOutputs = 16;

VstTimeInfo timeInfo;

VstIntPtr hostCallback(AEffect*, std::int32_t request, std::int32_t, VstIntPtr, void* pointer, float)
{
    switch (request) {
    case kHostVersion:
        return kVstVersion2400;
    case kHostGetTime:
        return reinterpret_cast<VstIntPtr>(&timeInfo);
    case kHostGetSampleRate:
        return kSampleRate;
    case kHostGetCurrentProcessLevel:
        return 1;
    case kHostCanDo:
        return pointer && std::strcmp(static_cast<const char*>(pointer), "sendVstEvents") == 0 ? 1 : 0;
    default:
        return 0;
    }
}

struct Module {
    void* handle = nullptr;
    VstPluginMainProc entry = nullptr;

    explicit Module(const char* path)
    {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "cannot open %s: %s\n", path, dlerror());
            std::exit(2);
        }
        void* symbol = dlsym(handle, "VSTPluginMain");
        if (!symbol) {
            std::fprintf(stderr, "no VSTPluginMain\n");
            std::exit(2);
        }
        std::memcpy(&entry, &symbol, sizeof entry);
    }
    void unload()
    {
        if (handle)
            dlclose(handle);
        handle = nullptr;
    }
};

struct Instance {
    AEffect* effect = nullptr;
    std::vector<std::vector<float>> channels;
    std::vector<float*> pointers;

    Instance(const Module& module, int blockSize)
    {
        effect = module.entry(hostCallback);
        if (!effect || effect->magic != kVstEffectMagic) {
            std::fprintf(stderr, "the plug-in did not start\n");
            std::exit(2);
        }
        dispatch(kPluginOpen);
        dispatch(kPluginSetSampleRate, 0, 0, nullptr, float(kSampleRate));
        dispatch(kPluginSetBlockSize, 0, blockSize);
        dispatch(kPluginMainsChanged, 0, 1);
        channels.assign(kOutputs, std::vector<float>(std::size_t(blockSize)));
        for (auto& c : channels)
            pointers.push_back(c.data());
    }
    ~Instance() { close(); }
    void close()
    {
        if (!effect)
            return;
        dispatch(kPluginMainsChanged, 0, 0);
        dispatch(kPluginClose);
        effect = nullptr;
    }
    VstIntPtr dispatch(std::int32_t request, std::int32_t index = 0, VstIntPtr value = 0, void* pointer = nullptr,
                       float number = 0.0f)
    {
        return effect->dispatcher(effect, request, index, value, pointer, number);
    }
    void process(int frames) { effect->processReplacing(effect, nullptr, pointers.data(), frames); }
    std::string chunk()
    {
        void* data = nullptr;
        const VstIntPtr size = dispatch(kPluginGetChunk, 0, 0, &data);
        if (!data || size <= 0)
            return std::string();
        // The size counts the terminating zero.
        return std::string(static_cast<const char*>(data), std::size_t(size - 1));
    }
    VstIntPtr setChunk(const std::string& text)
    {
        std::vector<char> copy(text.begin(), text.end());
        copy.push_back(0);
        return dispatch(kPluginSetChunk, 0, VstIntPtr(copy.size()), copy.data());
    }
    // Short MIDI messages, each at its own frame offset.
    void send(const std::vector<VstMidiEvent>& events)
    {
        std::vector<unsigned char> storage(sizeof(VstEvents) + events.size() * sizeof(VstEvent*));
        auto* list = reinterpret_cast<VstEvents*>(storage.data());
        list->numEvents = int(events.size());
        VstEvent** slots = list->events;
        for (std::size_t i = 0; i < events.size(); ++i)
            slots[i] = reinterpret_cast<VstEvent*>(const_cast<VstMidiEvent*>(&events[i]));
        dispatch(kPluginProcessEvents, 0, 0, list);
    }
};

VstMidiEvent midi(int status, int data1, int data2, int offset)
{
    VstMidiEvent e;
    std::memset(&e, 0, sizeof e);
    e.type = kVstMidiEventType;
    e.byteSize = sizeof e;
    e.deltaFrames = offset;
    e.midiData[0] = char(status);
    e.midiData[1] = char(data1);
    e.midiData[2] = char(data2);
    return e;
}

// Float WAV of the interleaved channels.
class WavWriter {
public:
    WavWriter(const char* path, int channelCount) : channels_(channelCount)
    {
        file_ = std::fopen(path, "wb");
        if (!file_) {
            std::fprintf(stderr, "cannot write %s\n", path);
            std::exit(2);
        }
        unsigned char header[44] = {};
        std::fwrite(header, 1, sizeof header, file_);
    }
    void add(const std::vector<std::vector<float>>& channels, int frames)
    {
        std::vector<float> interleaved(std::size_t(frames) * std::size_t(channels_));
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < channels_; ++c)
                interleaved[std::size_t(f) * std::size_t(channels_) + std::size_t(c)] = channels[std::size_t(c)][std::size_t(f)];
        std::fwrite(interleaved.data(), sizeof(float), interleaved.size(), file_);
        frames_ += std::uint32_t(frames);
    }
    ~WavWriter()
    {
        const std::uint32_t data = frames_ * std::uint32_t(channels_) * 4;
        unsigned char h[44];
        auto put32 = [&h](int at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                h[at + i] = static_cast<unsigned char>(v >> (8 * i));
        };
        auto put16 = [&h](int at, std::uint32_t v) {
            h[at] = static_cast<unsigned char>(v);
            h[at + 1] = static_cast<unsigned char>(v >> 8);
        };
        std::memcpy(h, "RIFF", 4);
        put32(4, 36 + data);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        put32(16, 16);
        put16(20, 3);  // IEEE float
        put16(22, std::uint32_t(channels_));
        put32(24, kSampleRate);
        put32(28, kSampleRate * std::uint32_t(channels_) * 4);
        put16(32, std::uint32_t(channels_) * 4);
        put16(34, 32);
        std::memcpy(h + 36, "data", 4);
        put32(40, data);
        std::fseek(file_, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof h, file_);
        std::fclose(file_);
    }

private:
    FILE* file_ = nullptr;
    int channels_;
    std::uint32_t frames_ = 0;
};

std::string readFile(const char* path)
{
    std::string text;
    if (FILE* f = std::fopen(path, "rb")) {
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

void writeFile(const char* path, const std::string& text)
{
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path);
        std::exit(2);
    }
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

int threadCount()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        closedir(d);
    }
    return n;
}

double processCpuSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec) +
           (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) * 1e-6;
}

double wallSeconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

long residentKilobytes()
{
    long kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmRSS:", 6) == 0)
                kb = std::strtol(line + 6, nullptr, 10);
        std::fclose(f);
    }
    return kb;
}

// Process CPU over an idle wait, as a share of one core.
double idleCpuShare(double seconds)
{
    const double cpu0 = processCpuSeconds();
    const double wall0 = wallSeconds();
    timespec t = {time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
    while (nanosleep(&t, &t) != 0) {
    }
    return (processCpuSeconds() - cpu0) / (wallSeconds() - wall0);
}

int commandChunk(const Module& module, const char* out)
{
    Instance instance(module, 512);
    std::string state = instance.chunk();
    if (state.empty()) {
        // Without a default multi on disk the plug-in has no state to give
        // until one is read: an empty multi gives every part its defaults.
        instance.setChunk("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<DadudOzuduv/>\n");
        state = instance.chunk();
    }
    writeFile(out, state);
    return 0;
}

int commandValues(const Module& module, const char* statePath, const char* wavPath, const char* chunkPath,
                  bool nearest)
{
    constexpr int kBlock = 512;
    Instance instance(module, kBlock);
    const std::string state = readFile(statePath);
    if (instance.setChunk(state) == 0) {
        std::printf("SETCHUNK failed\n");
        return 1;
    }
    int bound = 0;
    for (int h = 0; h < instance.effect->numParams; ++h)
        if (instance.effect->getParameter(instance.effect, h) != 0.1f)
            ++bound;
    std::printf("BOUND %d\n", bound);
    WavWriter wav(wavPath, kOutputs);
    // The values a careless host sends, or (nearest) what each of them should
    // amount to: the nearer end of 0..1, and no change at all for NaN.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float bad[] = {-1.0f, 2.0f, nan, inf, -inf};
    const float near[] = {0.0f, 1.0f, nan, 1.0f, 0.0f};
    // One held note of moderate velocity: three gain stages at their top
    // (part gain, part level, master gain: 3.0 each) are the instrument's own
    // reach, and this note stays within full scale at unity.
    instance.send({midi(0x90, 60, 40, 0)});
    for (int b = 0; b < 20; ++b) {
        instance.process(kBlock);
        wav.add(instance.channels, kBlock);
    }
    int outside = 0;
    const int parameters = instance.effect->numParams;
    for (int k = 0; k < 5; ++k) {
        const float value = nearest ? near[k] : bad[k];
        if (!(nearest && value != value))
            for (int h = 0; h < parameters; ++h)
                instance.effect->setParameter(instance.effect, h, value);
        // A new note under the new values; the held one goes on sounding.
        instance.send({midi(0x80, 72, 0, 0), midi(0x90, 72, 40, 1)});
        for (int b = 0; b < 40; ++b) {
            instance.process(kBlock);
            wav.add(instance.channels, kBlock);
        }
        for (int h = 0; h < parameters; ++h) {
            const float v = instance.effect->getParameter(instance.effect, h);
            if (!(v >= 0.0f && v <= 1.0f)) {
                if (outside < 10)
                    std::printf("GETPARAMETER %d %g after %g\n", h, double(v), double(bad[k]));
                ++outside;
            }
        }
    }
    std::printf("OUTSIDE %d\n", outside);
    writeFile(chunkPath, instance.chunk());
    return 0;
}

// A buffer of `room` bytes that ends where an inaccessible page begins.
struct GuardedBuffer {
    long page = sysconf(_SC_PAGESIZE);
    char* base = nullptr;
    explicit GuardedBuffer()
    {
        void* m = mmap(nullptr, std::size_t(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            std::exit(2);
        base = static_cast<char*>(m);
        mprotect(base + page, std::size_t(page), PROT_NONE);
    }
    ~GuardedBuffer() { munmap(base, std::size_t(2 * page)); }
    char* room(int bytes)
    {
        char* p = base + page - bytes;
        std::memset(p, '#', std::size_t(bytes));
        return p;
    }
};

int commandTexts(const Module& module)
{
    Instance instance(module, 512);
    GuardedBuffer guard;
    int requests = 0, unterminated = 0;
    auto check = [&](std::int32_t request, std::int32_t index, int room) {
        char* text = guard.room(room);
        instance.dispatch(request, index, 0, text);
        ++requests;
        if (!std::memchr(text, 0, std::size_t(room))) {
            ++unterminated;
            std::printf("UNTERMINATED %d %d\n", request, index);
        }
    };
    for (int h = 0; h < instance.effect->numParams; ++h) {
        check(kPluginGetParameterName, h, kVstParameterTextLength);
        check(kPluginGetParameterLabel, h, kVstParameterTextLength);
        check(kPluginGetParameterDisplay, h, kVstParameterTextLength);
    }
    for (int p = 0; p < 4; ++p) {
        char* text = guard.room(kVstProgramNameLength);
        instance.dispatch(kPluginGetProgramNameIndexed, p, 0, text);
        ++requests;
        if (!std::memchr(text, 0, kVstProgramNameLength))
            ++unterminated;
    }
    check(kPluginGetProgramName, 0, kVstProgramNameLength);
    check(kPluginGetEffectName, 0, kVstEffectNameLength);
    check(kPluginGetVendorString, 0, kVstVendorTextLength);
    check(kPluginGetProductString, 0, kVstProductTextLength);
    // A program name handed in without a zero before the page ends.
    char* name = guard.room(kVstProgramNameLength);
    instance.dispatch(kPluginSetProgramName, 0, 0, name);
    std::printf("REQUESTS %d\nUNTERMINATED %d\n", requests, unterminated);
    return unterminated == 0 ? 0 : 1;
}

int commandCycles(const char* path, int cycles, int alive)
{
    const int before = threadCount();
    std::printf("THREADS_BEFORE %d\n", before);
    Module module(path);
    int one = 0;
    {
        Instance instance(module, 512);
        instance.process(512);
        one = threadCount();
    }
    std::printf("THREADS_ONE %d\n", one);
    for (int cycle = 0; cycle < cycles; ++cycle) {
        Instance instance(module, 512);
        instance.send({midi(0x90, 60, 100, 0)});
        instance.process(512);
    }
    std::printf("THREADS_AFTER_CYCLES %d\n", threadCount());
    std::printf("IDLE_CPU %.5f\n", idleCpuShare(2.0));
    std::printf("THREADS_IDLE %d\n", threadCount());
    {
        Instance instance(module, 512);
        instance.process(512);
        std::printf("THREADS_REOPENED %d\n", threadCount());
    }
    {
        std::vector<Instance*> many;
        for (int i = 0; i < alive; ++i)
            many.push_back(new Instance(module, 512));
        for (Instance* i : many)
            i->process(512);
        std::printf("RSS_ALIVE_KB %d %ld\n", alive, residentKilobytes());
        std::printf("ALIVE %d\nTHREADS_ALIVE %d\n", alive, threadCount());
        std::printf("IDLE_CPU_ALIVE %.5f\n", idleCpuShare(2.0));
        for (Instance* i : many)
            delete i;
    }
    module.unload();
    // A thread told to end leaves the process's task list a moment after it
    // returns: allow it two seconds.
    int unloaded = threadCount();
    for (int wait = 0; unloaded > before && wait < 200; ++wait) {
        usleep(10000);
        unloaded = threadCount();
    }
    std::printf("THREADS_UNLOADED %d\n", unloaded);
    return 0;
}

int commandRoundTrip(const Module& module, const char* statePath, const char* out)
{
    const std::string state = readFile(statePath);
    Instance instance(module, 512);
    if (instance.setChunk(state) == 0) {
        std::printf("SETCHUNK failed\n");
        return 1;
    }
    writeFile(out, instance.chunk());
    return 0;
}

int commandOffsets(const Module& module, const char* statePath, const char* wavPath, int pairs, char** offsets)
{
    constexpr int kBlock = 8192;
    Instance instance(module, kBlock);
    if (instance.setChunk(readFile(statePath)) == 0) {
        std::printf("SETCHUNK failed\n");
        return 1;
    }
    WavWriter wav(wavPath, 2);
    // Notes sound this many frames after their event's frame.
    std::printf("DELAY %d\n", int(instance.effect->initialDelay));
    // Silence first, so that nothing of the start-up sounds in the measured blocks.
    for (int b = 0; b < 4; ++b)
        instance.process(kBlock);
    // Each pair gets three blocks: the note-on (and its note-off, unless the
    // pair says "-") in the first, a note-off at the second's first frame
    // when the first had none, and room for the release.
    for (int p = 0; p < pairs; ++p) {
        const long on = std::strtol(offsets[2 * p], nullptr, 10);
        const bool offInBlock = std::strcmp(offsets[2 * p + 1], "-") != 0;
        std::vector<VstMidiEvent> events = {midi(0x90, 69, 127, int(on))};
        if (offInBlock)
            events.push_back(midi(0x80, 69, 0, int(std::strtol(offsets[2 * p + 1], nullptr, 10))));
        instance.send(events);
        for (int b = 0; b < 3; ++b) {
            instance.process(kBlock);
            wav.add(instance.channels, kBlock);
            if (b == 0 && !offInBlock)
                instance.send({midi(0x80, 69, 0, 0)});
        }
    }
    return 0;
}

int commandIdle(const Module& module, double seconds)
{
    Instance instance(module, 512);
    instance.process(512);
    std::printf("IDLE_CPU %.5f\n", idleCpuShare(seconds));
    // The host's idle calls from here on, with nothing waiting: the median
    // of many, so that a preempted call does not count.
    for (int i = 0; i < 100; ++i)
        instance.dispatch(kPluginIdle);
    std::vector<double> passes(2001);
    for (double& pass : passes) {
        const double at = wallSeconds();
        instance.dispatch(kPluginIdle);
        pass = wallSeconds() - at;
    }
    std::nth_element(passes.begin(), passes.begin() + passes.size() / 2, passes.end());
    std::printf("IDLE_PASS_US %.2f\n", passes[passes.size() / 2] * 1e6);
    return 0;
}

// A chord of `keys` keys, 36 up, on MIDI channel 1 at the block's first frame.
std::vector<VstMidiEvent> chordFromC2(int keys)
{
    std::vector<VstMidiEvent> events;
    for (int k = 0; k < keys && 36 + k < 128; ++k)
        events.push_back(midi(0x90, 36 + k, 100, 0));
    return events;
}

int commandReady(const char* path, int instances, const char* statePath, int chord)
{
    constexpr int kBlock = 128;
    // Wall time, and the process's processor time beside it (what a busy
    // machine does not stretch).
    const double start = wallSeconds();
    const double startCpu = processCpuSeconds();
    Module module(path);
    std::vector<Instance*> all;
    double first = 0.0;
    double firstCpu = 0.0;
    for (int i = 0; i < instances; ++i) {
        const double at = wallSeconds();
        const double atCpu = processCpuSeconds();
        all.push_back(new Instance(module, kBlock));
        if (i == 0) {
            first = wallSeconds() - at;
            firstCpu = processCpuSeconds() - atCpu;
        }
    }
    const double ready = wallSeconds() - start;
    const double readyCpu = processCpuSeconds() - startCpu;
    std::printf("READY_FIRST_MS %.1f\nREADY_ALL_MS %d %.1f\nREADY_FIRST_CPU_MS %.1f\nREADY_ALL_CPU_MS %d %.1f\n",
                first * 1e3, instances, ready * 1e3, firstCpu * 1e3, instances, readyCpu * 1e3);
    for (Instance* i : all)
        i->process(kBlock);
    std::printf("RSS_READY_KB %d %ld\n", instances, residentKilobytes());
    if (statePath) {
        const std::string state = readFile(statePath);
        const double at = wallSeconds();
        for (Instance* i : all)
            if (i->setChunk(state) == 0) {
                std::printf("SETCHUNK failed\n");
                return 1;
            }
        std::printf("RESTORE_MS %.1f\n", (wallSeconds() - at) * 1e3);
        double rendering = 0.0;
        const int blocks = 2 * kSampleRate / kBlock;
        for (Instance* i : all) {
            if (chord > 0)
                i->send(chordFromC2(chord));
            const double from = wallSeconds();
            for (int b = 0; b < blocks; ++b)
                i->process(kBlock);
            rendering += wallSeconds() - from;
        }
        std::printf("RENDER_2S_MS %.1f\nRSS_PLAYING_KB %d %ld\n", rendering * 1e3 / instances, instances,
                    residentKilobytes());
    }
    for (Instance* i : all)
        delete i;
    return 0;
}

int commandRestore(const Module& module, const char* statePath, const char* wavPath, int chord, int after)
{
    constexpr int kBlock = 128;
    constexpr double kBudget = double(kBlock) / kSampleRate;
    Instance instance(module, kBlock);
    const std::string state = readFile(statePath);
    std::atomic<bool> running{true};
    std::atomic<bool> restored{false};
    std::atomic<int> blocksAfter{0};
    double worst = 0.0;
    long blocks = 0;
    WavWriter wav(wavPath, 2);
    // The audio thread: one block per block of clock time (at once when late),
    // the chord in the first block it starts after the restore has returned.
    std::thread audio([&] {
        double due = wallSeconds();
        bool chordSent = false;
        int waited = 0;
        while (running.load()) {
            if (restored.load() && !chordSent && waited++ >= after) {
                if (chord > 0)
                    instance.send(chordFromC2(chord));
                chordSent = true;
            }
            const double at = wallSeconds();
            instance.process(kBlock);
            const double took = wallSeconds() - at;
            worst = took > worst ? took : worst;
            ++blocks;
            if (chordSent) {
                std::vector<std::vector<float>> pair(instance.channels.begin(), instance.channels.begin() + 2);
                wav.add(pair, kBlock);
                if (blocksAfter.fetch_add(1) + 1 >= 2 * kSampleRate / kBlock)
                    running.store(false);
            }
            due += kBudget;
            const double wait = due - wallSeconds();
            if (wait > 0) {
                timespec t = {0, long(wait * 1e9)};
                nanosleep(&t, nullptr);
            }
        }
    });
    timespec settle = {0, 200000000};
    nanosleep(&settle, nullptr);
    const double at = wallSeconds();
    const VstIntPtr answer = instance.setChunk(state);
    const double restoreSeconds = wallSeconds() - at;
    restored.store(true);
    // The host's main thread goes on with its idle calls until the render ends.
    while (running.load()) {
        instance.dispatch(kPluginIdle);
        timespec t = {0, 10000000};
        nanosleep(&t, nullptr);
    }
    audio.join();
    std::printf("SETCHUNK %d\nRESTORE_MS %.1f\nBLOCKS %ld\nWORST_BLOCK_MS %.3f\nBUDGET_MS %.3f\nDELAY %d\n",
                int(answer), restoreSeconds * 1e3, blocks, worst * 1e3, kBudget * 1e3,
                int(instance.effect->initialDelay));
    return answer == 1 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::memset(&timeInfo, 0, sizeof timeInfo);
    timeInfo.sampleRate = kSampleRate;
    timeInfo.tempo = 120.0;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    timeInfo.flags = kVstTempoValid | kVstTimeSigValid;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s COMMAND MODULE ...\n", argv[0]);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "cycles")
        return commandCycles(argv[2], argc > 3 ? std::atoi(argv[3]) : 100, argc > 4 ? std::atoi(argv[4]) : 10);
    if (command == "ready" && argc >= 4)
        return commandReady(argv[2], std::atoi(argv[3]), argc > 4 ? argv[4] : nullptr,
                            argc > 5 ? std::atoi(argv[5]) : 0);
    Module module(argv[2]);
    int result = 2;
    if (command == "chunk" && argc == 4)
        result = commandChunk(module, argv[3]);
    else if ((command == "values" || command == "nearest") && argc == 6)
        result = commandValues(module, argv[3], argv[4], argv[5], command == "nearest");
    else if (command == "texts")
        result = commandTexts(module);
    else if (command == "roundtrip" && argc == 5)
        result = commandRoundTrip(module, argv[3], argv[4]);
    else if (command == "offsets" && argc >= 7 && (argc - 5) % 2 == 0)
        result = commandOffsets(module, argv[3], argv[4], (argc - 5) / 2, argv + 5);
    else if (command == "idle" && argc == 4)
        result = commandIdle(module, std::atof(argv[3]));
    else if (command == "restore" && argc >= 5)
        result = commandRestore(module, argv[3], argv[4], argc > 5 ? std::atoi(argv[5]) : 0,
                                argc > 6 ? std::atoi(argv[6]) : 0);
    std::fflush(stdout);
    return result;
}
