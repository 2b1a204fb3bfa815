#include "SongRenderer.h"

#include "MidiSchedule.h"
#include "RenderState.h"
#include "StereoChunkWriter.h"
#include "VstHost.h"
#include "WavFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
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
    error_.clear();
    framesWritten_ = 0;
    loopSeconds_ = pluginSeconds_ = 0.0;
    if (!(o.sampleRate >= 8000.0 && o.sampleRate <= 192000.0))
        return fail("the sample rate must lie between 8000 and 192000 Hz");
    if (o.blockSize < 1 || o.blockSize > kMaxBlockSize)
        return fail("the block size must lie between 1 and " + std::to_string(kMaxBlockSize) + " frames");
    if (!(o.tailSeconds >= 0.0 && o.tailSeconds <= 3600.0))
        return fail("the tail must lie between 0 and 3600 seconds");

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

    host.startPlaying(static_cast<float>(o.sampleRate), o.blockSize);

    // The state: a multi as it is, a patch as part 0 of the default multi.
    std::string state;
    if (!o.multiFile.empty()) {
        if (!multiStateFromFile(o.multiFile, state, why))
            return fail(why);
    } else if (!o.patchFile.empty()) {
        void* data = nullptr;
        const VstIntPtr size = host.dispatch(kPluginGetChunk, 0, 0, &data);
        const std::string defaultMulti =
            data && size > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : "";
        if (!patchStateFromFile(o.patchFile, defaultMulti, state, why))
            return fail(why);
    }
    if (!state.empty() && host.dispatch(kPluginSetChunk, 0, static_cast<VstIntPtr>(state.size()), state.data()) == 0)
        return fail("the plug-in refused the state of " + (o.multiFile.empty() ? o.patchFile : o.multiFile));

    const std::int64_t total =
        song.lastFrame() + static_cast<std::int64_t>(std::llround(o.tailSeconds * o.sampleRate)) + 1;
    if (total > INT32_MAX)
        return fail("the song is too long for one WAV file");

    const std::string partial = o.wavFile + ".partial";
    WavFile wav;
    if (wav.openForWriting(partial.c_str(), static_cast<int>(o.sampleRate), 2, 3, static_cast<int>(total)) != 0)
        return fail("cannot write " + o.wavFile);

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
    // About 1.5 s at 44100 Hz per file write.
    StereoChunkWriter writer(wav, 65536);
    auto block = std::make_unique<EventBlock>();

    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    const Clock::time_point loopStart = Clock::now();
    Clock::duration inPlugin{};
    const bool showProgress = total > o.progressAfterSeconds * o.sampleRate;
    int shownTenth = 0;
    const auto& events = song.events();
    size_t next = 0;
    const std::int64_t idleFrames = std::max<std::int64_t>(1, std::llround(o.sampleRate * 0.01));
    std::int64_t nextIdle = 0;
    bool ok = true;
    for (std::int64_t start = 0; start < total && ok; start += o.blockSize) {
        const int frames = static_cast<int>(std::min<std::int64_t>(o.blockSize, total - start));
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
        // The host's idle call, once per 10 ms of audio, between blocks: the
        // work the plug-in leaves for its main thread runs there.
        if (start >= nextIdle) {
            host.dispatch(kPluginIdle);
            while (nextIdle <= start)
                nextIdle += idleFrames;
        }
        const Clock::time_point pluginStart = Clock::now();
        if (count > 0) {
            block->list()->numEvents = count;
            block->list()->reserved = 0;
            host.processEvents(block->list());
        }
        host.processReplacing(inputPointers.data(), outputPointers.data(), frames);
        inPlugin += Clock::now() - pluginStart;
        ok = writer.append(outputPointers[0], outputPointers[1], frames);
        framesWritten_ += frames;

        if (showProgress) {
            const int tenth = static_cast<int>(framesWritten_ * 10 / total);
            if (tenth > shownTenth) {
                shownTenth = tenth;
                std::fprintf(stderr, "brastel-render: %d%% (%.1f of %.1f s)\n", tenth * 10,
                             framesWritten_ / o.sampleRate, total / o.sampleRate);
            }
        }
    }
    ok = ok && writer.flush();
    loopSeconds_ = seconds(Clock::now() - loopStart);
    pluginSeconds_ = seconds(inPlugin);
    host.dispatch(kPluginMainsChanged, 0, 0);
    if (!ok || wav.close() != 0 || std::rename(partial.c_str(), o.wavFile.c_str()) != 0) {
        std::remove(partial.c_str());
        framesWritten_ = 0;
        return fail("cannot write " + o.wavFile);
    }
    return 0;
}
