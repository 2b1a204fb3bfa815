#pragma once
// A part engine stand-in for the arpeggiator: parameters in a table, held
// notes given by the test, started notes and bend points recorded.
#include "Arpeggiator.h"
#include "GrooveSettings.h"
#include "SimpleString.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

struct StartedArpNote {
    int note;
    int stepVelocity;
    int playedVelocity;
    int length;
    int delay;
    int velocity;   // the mix the part engine plays
};

class ArpTestHost : public ArpeggiatorHost, public ParamBlockEngine {
public:
    ArpTestHost()
    {
        started.reserve(8192);
        curve.reserve(8192);
        stopModes.reserve(8192);
        ParamDefinitionTable& t = ArpParamBlock::table();
        for (int i = 0; i < ArpParamBlock::kParameterCount; ++i)
            values[ArpParamBlock::kBaseIndex + i] = t.defaultAt(i);
        values[kArpOnOff] = 1.0f;
    }

    void setChoice(int index, int step) { values[index] = indexToParameterValue(step); }
    void hold(const std::vector<int>& notes, int velocity = 100)
    {
        held.clear();
        for (int n : notes)
            held.push_back({n, velocity});
    }

    // ---- ArpeggiatorHost
    float arpParameter(int index) override { return values[index]; }
    void setArpParameter(int index, float value) override
    {
        values[index] = value;
        parameterSets.push_back(index);
    }
    float arpModulatedGate() override { return gateModulated >= 0.0f ? gateModulated : values[kArpLen]; }
    float arpModulatedSpeed() override { return values[kArpSpd]; }
    ParamBlockEngine* arpParameterSerializer() override { return this; }
    bool arpIsFullLoad() override { return fullLoad; }
    float arpTempo() override { return tempo; }
    float arpSampleRate() override { return sampleRate; }
    float arpSongPosition() override { return songPosition; }
    void collectHeldNotes(SmallNoteList& out, bool sorted) override
    {
        // Without allocating: the audio-thread tests count allocations.
        out.clear();
        std::pair<int, int> notes[SmallNoteList::kCapacity];
        const size_t count = std::min(held.size(), static_cast<size_t>(SmallNoteList::kCapacity));
        std::copy(held.begin(), held.begin() + static_cast<long>(count), notes);
        if (sorted)
            std::sort(notes, notes + count);
        for (size_t i = 0; i < count; ++i)
            out.addNote(notes[i].first, notes[i].second, 0);
    }
    void collectSoundingNotes(SmallNoteList& out) override
    {
        out.clear();
        for (int n : sounding)
            out.addNote(n, 100, 0);
    }
    void startArpNote(int note, int stepVelocity, int playedVelocity, int lengthSamples, int delaySamples) override
    {
        const float mix = values[kArpVelMix];
        const int velocity = static_cast<int>(static_cast<float>(playedVelocity) * mix
                                              + static_cast<float>(stepVelocity) * (1.0f - mix));
        started.push_back({note, stepVelocity, playedVelocity, lengthSamples, delaySamples, velocity});
    }
    void arpStopVoices(int mode) override { stopModes.push_back(mode); }
    void resetPlaybackRate() override
    {
        ++playbackResets;
        curve.clear();
    }
    void clearBendCurve(float startValue) override
    {
        curve.clear();
        curveStart = startValue;
    }
    bool addBendPoint(float samples, float value) override
    {
        curve.push_back({samples, value});
        return true;
    }
    void startSlideCurve(int samples) override { curveStartedFor = samples; }
    void setFullBendRange() override { ++fullRangeCalls; }
    void startArpPlayer(Loop* loop, float lengthBeats, float rate, GrooveListener* listener, int playMode) override
    {
        playerLoop = loop;
        playerLength = lengthBeats;
        playerRate = rate;
        playerListener = listener;
        playerMode = playMode;
        ++playerStarts;
    }
    void updateArpPlayer(Loop* loop, float lengthBeats) override
    {
        playerLoop = loop;
        playerLength = lengthBeats;
        ++playerUpdates;
    }
    bool arpPlayerStep(ArpPlayerStep& out) override
    {
        out = playerStep;
        return playerStep.index >= 0;
    }
    GrooveSettings* feelSettings() override { return &feel; }
    bool grooveAvailable() override { return groove; }
    void patchName(SimpleString& out) override { out.assign(patch.c_str()); }
    void lockEngine() override { ++locks; }
    void unlockEngine() override { ++unlocks; }

    // ---- ParamBlockEngine: the root's attribute rules (floats as hex bits,
    // choices as steps), enough for the arpeggiator's element.
    int serializeFloatParameter(XmlElement& element, const char* key, int index, int writing,
                                const char* alternateKey, int apply, float defaultValue) override
    {
        (void)alternateKey;
        if (writing) {
            element.writeFloatAttribute(key, values[index]);
            return -1;
        }
        float value = defaultValue;
        const bool found = element.getFloatAttribute(key, value);
        if (apply)
            values[index] = found ? value : defaultValue;
        return found ? 1 : -1;
    }
    int serializeIntParameter(XmlElement& element, const char* key, int index, int defaultStep, int writing,
                              const char* alternateKey) override
    {
        (void)alternateKey;
        if (writing) {
            element.writeIntAttribute(key, parameterValueToIndex(values[index]));
            return -1;
        }
        int step = defaultStep;
        const bool found = element.getIntAttribute(key, step);
        values[index] = indexToParameterValue(found ? step : defaultStep);
        return found ? 1 : -1;
    }
    int serializeTextParameter(XmlElement&, const char*, int, int, const char*) override { return -1; }
    float getParameter(int index) override { return values[index]; }
    float setParameter(int index, int, int, float value) override { return values[index] = value; }

    std::map<int, float> values;
    std::vector<int> parameterSets;
    std::vector<std::pair<int, int>> held;   // note, velocity in played order
    std::vector<int> sounding;
    std::vector<StartedArpNote> started;
    std::vector<int> stopModes;
    std::vector<std::pair<float, float>> curve;
    float curveStart = 8192.0f;
    int curveStartedFor = -1;
    int playbackResets = 0;
    int fullRangeCalls = 0;
    float gateModulated = -1.0f;
    float tempo = 120.0f;
    float sampleRate = 48000.0f;
    float songPosition = 0.0f;
    bool fullLoad = true;
    bool groove = true;
    std::string patch = "Patch";
    GrooveSettings feel;
    Loop* playerLoop = nullptr;
    float playerLength = 0.0f;
    float playerRate = 0.0f;
    GrooveListener* playerListener = nullptr;
    int playerMode = -1;
    int playerStarts = 0;
    int playerUpdates = 0;
    ArpPlayerStep playerStep;
    int locks = 0;
    int unlocks = 0;
};

// A pattern of step values (stored unbiased, as the editor hands it over):
// step i from i x ticks to i x ticks + length.
inline SliceSequence makePattern(const std::vector<int>& values, int ticksPerStep, int ticksPerQuarter,
                                 const std::vector<int>& velocities = {}, const std::vector<float>& slides = {})
{
    SliceSequence sequence(1);
    sequence.steps.clear();
    sequence.ticksPerQuarter = static_cast<float>(ticksPerQuarter);
    for (size_t i = 0; i < values.size(); ++i) {
        SliceSequenceStep step;
        step.init(static_cast<int>(i) * ticksPerStep, static_cast<int>(i + 1) * ticksPerStep, values[i],
                  i < velocities.size() ? velocities[i] : 100, -1);
        step.speed = i < slides.size() ? slides[i] : -1.0f;
        sequence.appendStep(&step);
    }
    SliceSequenceStep marker;
    marker.init(static_cast<int>(values.size()) * ticksPerStep, 0, -1, 127, -1);
    sequence.appendStep(&marker);
    return sequence;
}

// The "ARP" element as the patch writes it (the caller's part: open and close).
inline std::string saveArpElement(Arpeggiator& arp)
{
    SimpleString text(nullptr, SimpleString::zeroed);
    XmlDocument doc(&text);
    XmlElement element;
    EXPECT_TRUE(doc.beginWriting(element));
    element.openTag("ARP");
    arp.serializeXml(element, 0, true);
    element.closeTag("ARP");
    doc.close();
    return text.text();
}

inline void loadArpElement(Arpeggiator& arp, const std::string& xml)
{
    SimpleString text(xml.c_str(), SimpleString::zeroed);
    XmlDocument doc(&text);
    XmlElement top;
    ASSERT_TRUE(doc.load(top)) << xml;
    XmlElement element;
    ASSERT_TRUE(top.nextChild(element)) << xml;
    arp.serializeXml(element, 0, false);
}

// Publishes a pattern to the player as the patch save does.
inline void installPattern(Arpeggiator& arp, const SliceSequence& pattern)
{
    arp.setPatternSteps(pattern, true, false);
    saveArpElement(arp);
}
