#pragma once
// A host playing the product's module as the tests of this folder do: the part's
// state made from a patch in the renderer's default multi, and a chord (A3, C4,
// E4) held for four seconds at 120 BPM, rendered block by block with the
// transport running.
#include "LoadCountRequest.h"
#include "RenderState.h"
#include "TestSupport.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace host_chord {

constexpr double kChordRate = 44100.0;
constexpr double kChordHeldSeconds = 4.0;

// The part's state for a host: the patch in the renderer's default multi.
inline std::string hostState(VstHost& host, const std::string& patch)
{
    void* data = nullptr;
    const VstIntPtr size = host.dispatch(kPluginGetChunk, 0, 0, &data);
    std::string state, why;
    if (size <= 0 ||
        !patchStateFromFile(patch, std::string(static_cast<const char*>(data), static_cast<size_t>(size)), state, why))
        ADD_FAILURE() << why;
    return state;
}

// Idles the plug-in, as a host does after giving it a state, until it reports no
// sound-source loads queued or running (the renderer's own wait): the first block
// then plays what the state holds, however long the machine took to load it.
inline bool idleUntilLoaded(VstHost& host)
{
    std::int32_t loads = -1;
    const bool done = brastel::test::eventually(
        [&] {
            host.dispatch(kPluginIdle);
            loads = -1;
            return host.dispatch(kPluginVendorSpecific, kLoadCountIndex, kLoadCountValue, &loads) ==
                       kLoadCountAnswer &&
                   loads == 0;
        },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    EXPECT_TRUE(done) << loads << " sound-source loads still running";
    return done;
}

// Renders `seconds` in blocks of `block` frames with the transport playing from
// sample `origin` at 120 BPM: the chord (A3, C4, E4) starts `chordFrame` frames
// in and is released four seconds later, once the plug-in's loads are done; no
// idle call comes between the blocks. The left channel.
inline std::vector<float> renderChord(VstHost& host, int block, std::int64_t origin, int chordFrame, double seconds)
{
    idleUntilLoaded(host);
    const int blocks = static_cast<int>(seconds * kChordRate / block) + 1;
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block)), played;
    const int outputCount = host.effect()->numOutputs;
    std::vector<std::vector<float>> spare(static_cast<size_t>(outputCount > 2 ? outputCount - 2 : 0),
                                          std::vector<float>(static_cast<size_t>(block)));
    std::vector<float*> pointers = {left.data(), right.data()};
    for (auto& b : spare)
        pointers.push_back(b.data());
    const auto send = [&](int status, int frame) {
        VstMidiEvent events[3] = {};
        struct {
            std::int32_t numEvents;
            VstIntPtr reserved;
            VstEvent* slots[3];
        } list{3, 0, {}};
        const int keys[3] = {57, 60, 64};
        for (int k = 0; k < 3; ++k) {
            events[k].type = kVstMidiEventType;
            events[k].byteSize = sizeof(VstMidiEvent);
            events[k].deltaFrames = frame;
            events[k].midiData[0] = static_cast<char>(status);
            events[k].midiData[1] = static_cast<char>(keys[k]);
            events[k].midiData[2] = static_cast<char>(status == 0x90 ? 100 : 0);
            list.slots[k] = reinterpret_cast<VstEvent*>(&events[k]);
        }
        host.processEvents(reinterpret_cast<VstEvents*>(&list));
    };
    const std::int64_t release = chordFrame + static_cast<std::int64_t>(kChordHeldSeconds * kChordRate);
    for (int b = 0; b < blocks; ++b) {
        const std::int64_t start = static_cast<std::int64_t>(b) * block;
        VstTimeInfo& t = host.timeInfo;
        t.samplePos = static_cast<double>(origin + start);
        t.sampleRate = kChordRate;
        t.tempo = 120.0;
        t.ppqPos = static_cast<double>(origin + start) / kChordRate * 2.0;
        t.timeSigNumerator = t.timeSigDenominator = 4;
        t.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid |
                  (b == 0 ? kVstTransportChanged : 0);
        if (chordFrame >= start && chordFrame < start + block)
            send(0x90, static_cast<int>(chordFrame - start));
        if (release >= start && release < start + block)
            send(0x80, static_cast<int>(release - start));
        host.processReplacing(nullptr, pointers.data(), block);
        played.insert(played.end(), left.begin(), left.end());
    }
    return played;
}

} // namespace host_chord
