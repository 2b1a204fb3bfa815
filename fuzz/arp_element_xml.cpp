// The arpeggiator's element of a patch: attributes, pattern ("ARPSEQ2" or
// "ARPSEQ") with its span markers and the feel sequence, read on a full load;
// then the pattern played for a while (steps, slides, late notes, a
// recording), the span moved both ways, and a write of what was read read back.
#include "Arpeggiator.h"
#include "FuzzSupport.h"
#include "GrooveSettings.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <cstdlib>

namespace {

class FuzzHost : public ArpeggiatorHost, public ParamBlockEngine {
public:
    FuzzHost()
    {
        ParamDefinitionTable& t = ArpParamBlock::table();
        for (int i = 0; i < ArpParamBlock::kParameterCount; ++i)
            values[i] = t.defaultAt(i);
        values[kArpOnOff - ArpParamBlock::kBaseIndex] = 1.0f;
    }
    float& at(int index) { return values[(index - ArpParamBlock::kBaseIndex) & 31]; }

    float arpParameter(int index) override { return at(index); }
    void setArpParameter(int index, float value) override { at(index) = value; }
    float arpModulatedGate() override { return at(kArpLen); }
    float arpModulatedSpeed() override { return at(kArpSpd); }
    ParamBlockEngine* arpParameterSerializer() override { return this; }
    bool arpIsFullLoad() override { return true; }
    float arpTempo() override { return 120.0f; }
    float arpSampleRate() override { return 48000.0f; }
    float arpSongPosition() override { return songPosition; }
    void collectHeldNotes(SmallNoteList& out, bool) override
    {
        out.clear();
        out.addNote(60, 100, 0);
        out.addNote(64, 90, 0);
        out.addNote(67, 80, 0);
    }
    void collectSoundingNotes(SmallNoteList& out) override { out.clear(); }
    void startArpNote(int note, int stepVelocity, int playedVelocity, int, int) override
    {
        if (note < 0 || note > 127 || stepVelocity < 0 || stepVelocity > 127 || playedVelocity < 0)
            std::abort();   // notes and velocities reach the part in range
        ++notes;
    }
    void arpStopVoices(int) override {}
    void resetPlaybackRate() override { points = 0; }
    void clearBendCurve(float) override { points = 0; }
    bool addBendPoint(float, float) override { return ++points <= 64; }
    void startSlideCurve(int) override {}
    void setFullBendRange() override {}
    void startArpPlayer(Loop*, float, float, GrooveListener*, int) override {}
    void updateArpPlayer(Loop*, float) override {}
    bool arpPlayerStep(ArpPlayerStep& out) override
    {
        out = ArpPlayerStep{0, 57 - Arpeggiator::kValueBias, 24000.0f, 20000.0f};
        return true;
    }
    GrooveSettings* feelSettings() override { return &feel; }
    bool grooveAvailable() override { return true; }
    void patchName(SimpleString& out) override { out.assign("Fuzz"); }
    void lockEngine() override {}
    void unlockEngine() override {}

    int serializeFloatParameter(XmlElement& element, const char* key, int index, int writing, const char*,
                                int apply, float defaultValue) override
    {
        if (writing) {
            element.writeFloatAttribute(key, at(index));
            return -1;
        }
        float value = defaultValue;
        const bool found = element.getFloatAttribute(key, value);
        if (apply)
            at(index) = found ? value : defaultValue;
        return found ? 1 : -1;
    }
    int serializeIntParameter(XmlElement& element, const char* key, int index, int defaultStep, int writing,
                              const char*) override
    {
        if (writing) {
            element.writeIntAttribute(key, parameterValueToIndex(at(index)));
            return -1;
        }
        int step = defaultStep;
        element.getIntAttribute(key, step);
        at(index) = indexToParameterValue(step);
        return 1;
    }
    int serializeTextParameter(XmlElement&, const char*, int, int, const char*) override { return -1; }
    float getParameter(int index) override { return at(index); }
    float setParameter(int index, int, int, float value) override { return at(index) = value; }

    float values[32] = {};
    float songPosition = 0.0f;
    int notes = 0;
    int points = 0;
    GrooveSettings feel;
};

void readElement(Arpeggiator& arp, SimpleString& text)
{
    XmlDocument document(&text);
    XmlElement root, element;
    if (document.load(root) && root.nextChild(element))
        arp.serializeXml(element, 0, false);
}

void play(Arpeggiator& arp, FuzzHost& host)
{
    const SliceSequence& pattern = arp.workingSequence();
    const int steps = pattern.count() < 40 ? pattern.count() : 40;
    for (int i = 0; i + 1 < steps; ++i) {
        const SliceSequenceStep* s = pattern.stepAt(i);
        host.songPosition = 0.25f * static_cast<float>(i);
        host.at(kArpMode) = indexToParameterValue(i % kArpModeCount);
        host.at(kArpOct) = indexToParameterValue(i % 7);
        arp.onPlayerEvent(2, -s->sliceIndex, s->velocity, 6000.0f * static_cast<float>(1 + i % 3),
                          0.25f * static_cast<float>(i), 6000.0f * static_cast<float>(i), 0);
    }
    arp.catchLateNote();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimpleString text(brastel::fuzz::inputText(data, size).c_str(), SimpleString::reserve1024);
    FuzzHost host;
    Arpeggiator arp(&host);
    readElement(arp, text);
    // The span as a patch may hold it, kept to a size a part can play.
    if (arp.getSpanChoice() > 256)
        host.at(kArpSpan) = indexToParameterValue(256);

    SimpleString saved(nullptr, SimpleString::zeroed);
    {
        XmlDocument document(&saved);
        XmlElement element;
        if (document.beginWriting(element)) {
            element.openTag("ARP");
            arp.serializeXml(element, 0, true);
            element.closeTag("ARP");
        }
        document.close();
    }
    arp.startRecording(nullptr, 1);
    play(arp, host);
    host.songPosition = 100.0f;
    arp.pollRecording(nullptr);

    const int span = arp.getSpanChoice();
    host.at(kArpSpan) = indexToParameterValue(span / 2);
    arp.spanChanged();
    host.at(kArpSpan) = indexToParameterValue(span);
    arp.spanChanged();
    SliceSequence copy;
    if (arp.copyPatternSteps(copy, 2)) {
        for (int i = 0; i + 1 < copy.count(); ++i)
            if (copy.stepAt(i)->velocity >= Arpeggiator::kCutMarker)
                std::abort();   // the working pattern never carries the cut marker
    }

    FuzzHost again;
    Arpeggiator back(&again);
    readElement(back, saved);
    play(back, again);
    return 0;
}
