#pragma once
// The product's master as a host plays it in the tests: host output buffers,
// a master started at 48 kHz, small patches loaded into part 0 as the
// master's loads do, and notes through the master's host event path.
#include "InputMapper.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "VexoDadudOzuduv.h"
#include "VstEventRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct HostOutputs {
    explicit HostOutputs(int frames) : data(16, std::vector<float>(size_t(frames), 0.0f))
    {
        for (int c = 0; c < 16; ++c)
            pointers[c] = data[c].data();
    }
    float peak(int channel) const
    {
        float m = 0.0f;
        for (float v : data[size_t(channel)])
            m = std::max(m, std::fabs(v));
        return m;
    }
    // Rising zero crossings of channel 0 (pair A, left).
    int risingCrossings() const
    {
        int n = 0;
        const std::vector<float>& d = data[0];
        for (size_t i = 1; i < d.size(); ++i)
            if (d[i - 1] < 0.0f && d[i] >= 0.0f)
                ++n;
        return n;
    }
    // The first frame of channel 0 whose size exceeds the threshold; -1 when none.
    int firstFrameAbove(float threshold) const
    {
        const std::vector<float>& d = data[0];
        for (size_t i = 0; i < d.size(); ++i)
            if (std::fabs(d[i]) > threshold)
                return int(i);
        return -1;
    }
    std::vector<std::vector<float>> data;
    float* pointers[16];
};

// Parts built, settings at their defaults, sixteen outputs at 48 kHz.
inline void startPlaying(VexoDadudOzuduv& master)
{
    master.constructPartEngines(nullptr);
    master.reset();
    master.setNumOutputs(16);
    master.setSampleRate(48000.0f);
    master.resume();
}

// A patch whose "VOICE" element is the given text, loaded into part 0 (or
// the part given) as the master's loads do (everything but the MIDI
// learns); after a load into part 0, it listens on channel 1 and no
// performance mode is on.
inline void loadVoicePatch(VexoDadudOzuduv& master, const char* folderName, const std::string& voice,
                           int partIndex = 0)
{
    const std::string folder = brastel::test::makeTempDir(folderName);
    const std::string path = folder + "/Voice.prt_brs";
    const std::string patch =
        "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
        "<!DOCTYPE s1 SYSTEM \"zaz:/style/dtd/document.dtd\">\n"
        "<VexoPart >\n<SynthEngine >\n<SYNTHENG Vers=\"25\" gain=\"3f400000\" poly=\"3f800000\" >\n"
        "<VOICE >\n" + voice + " </VOICE>\n </SYNTHENG>\n </SynthEngine>\n </VexoPart>\n ";
    ASSERT_TRUE(brastel::test::writeFileBytes(path, patch));
    MasterPart* part = master.part(partIndex);
    EXPECT_EQ(part->patchLoadFlags(), uint32_t(kLoadEverything & ~kLoadMidiLearns));
    ASSERT_EQ(part->loadPatchFile(path.c_str(), "", part->patchLoadFlags()), 0);
    if (partIndex != 0)
        return;
    master.setParameter(1 + InputMapper::kMapMode, 0, 0, 0.0f);  // no performance mode
    master.setParameter(313, 0, 0, 0.0f);                         // part 0 on channel 1
}

// A parameter value as the patch files write it: the float's bits in hex.
inline std::string hexValue(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

// Layer A plays the synthesis waveform of the type step with key tracking
// on, no semitone or octave shift, no hard sync and its amplitude envelope
// on.
inline std::string synthesisPatch(int typeStep)
{
    return "<OSC type=\"" + hexValue(indexToParameterValue(typeStep)) + "\" level=\"3f400000\" reptch=\"" +
           hexValue(1.0f) + "\" semi=\"" + hexValue(indexToParameterValue(24)) + "\" oct=\"" +
           hexValue(indexToParameterValue(2)) + "\" hrdsnc=\"" + hexValue(1.0f) +
           "\" >\n</OSC>\n <AENVPARAMS onOff=\"3f800000\" >\n</AENVPARAMS>\n";
}

// Layer A plays the built-in source with its amplitude envelope on and
// nothing else set.
inline void loadBuiltInSourcePatch(VexoDadudOzuduv& master, const char* folderName)
{
    loadVoicePatch(master, folderName,
                   "<OSC type=\"3f7dab4b\" level=\"3f400000\" >\n</OSC>\n "
                   "<AENVPARAMS onOff=\"3f800000\" >\n</AENVPARAMS>\n");
}

// Channel-1 note messages through the master's host event path, each at its
// frame of the coming block.
struct HostNote {
    int status, key, velocity, deltaFrames;
};

inline void sendNotes(VexoDadudOzuduv& master, const std::vector<HostNote>& notes)
{
    std::vector<VstMidiEvent> records(notes.size());
    std::vector<unsigned char> storage(sizeof(VstEvents) + notes.size() * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = int(notes.size());
    // The list holds as many pointers as it counts, beyond its declared two.
    VstEvent** slots = list->events;
    for (size_t i = 0; i < notes.size(); ++i) {
        VstMidiEvent& note = records[i];
        std::memset(&note, 0, sizeof note);
        note.type = kVstMidiEventType;
        note.byteSize = sizeof note;
        note.deltaFrames = notes[i].deltaFrames;
        note.midiData[0] = char(notes[i].status);
        note.midiData[1] = char(notes[i].key);
        note.midiData[2] = char(notes[i].velocity);
        slots[i] = reinterpret_cast<VstEvent*>(&note);
    }
    master.processEvents(list);
}

inline void sendNote(VexoDadudOzuduv& master, int status, int key, int velocity)
{
    sendNotes(master, {{status, key, velocity, 0}});
}
