// Stored MIDI learns: a ".midiLrn" or multi element read in both forms (the
// learn attributes of a few parameters and the capture learns), the table
// described, then written back and read again.
#include "FuzzSupport.h"
#include "MidiLearnManager.h"
#include "XmlDocument.h"

#include <string>

namespace {

// Answers the manager with fixed values and no synth behind it. applyParameterRecord reads the
// target from the learn, so it needs one that isn't null.
class QuietEngine : public MidiLearnEngine {
public:
    int applyParameterRecord(int, float*, const char*, MidiLearn* learn, int) override { return learn->target; }
    float getLearnedParameterValue(int) override { return 0.5f; }
    float getParameterEx(int, int) override { return 0.5f; }
    int getPartCount() override { return 3; }
    float filterParameterValue(int, float value) override { return value; }
    void notifyGuiListener() override {}
};

void readAll(MidiLearnManager& manager, const XmlElement& element)
{
    // Index 3 alone goes by the name "Cut". The writing loop in the entry point makes the same
    // choice, and the two must agree for the written learns to be found again.
    for (int index = 0; index < 4; ++index)
        manager.readLearnAttributes(element, index == 3 ? "Cut" : "", index);
    // Stops at the first number that has no capture learn; the limit of 200 bounds the work on a
    // long input.
    for (int n = 0; n < 200 && manager.readCaptureLearn(element, n); ++n) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input = brastel::fuzz::inputText(data, size);
    SimpleString text(input.c_str());
    XmlDocument doc(&text);
    XmlElement top;
    if (!doc.load(top))
        return 0;
    XmlElement element;
    if (!top.nextChild(element))
        return 0;
    // Declared before both managers, which are given its address, so it outlives them.
    QuietEngine engine;
    MidiLearnManager manager(&engine);
    readAll(manager, element);
    SimpleString description;
    for (int target = 0; target < 4; ++target)
        manager.describeTarget(target, description);
    manager.spreadLearnsToParts(kLearnVoiceTargetBase, kLearnVoiceTargetBase + 127, 128);
    manager.applyControllerValue(0, 1, 64, 0xB0, 0);

    SimpleString written;
    XmlDocument out(&written);
    XmlElement writer;
    out.beginWriting(writer);
    writer.openTag("MIDIlearn");
    for (int index = 0; index < 4; ++index)
        manager.writeLearnAttributes(writer, index == 3 ? "Cut" : "", index);
    // The capture learns go into the same tag as the parameter learns, so both have to be written
    // before endAttributes.
    manager.writeCaptureLearns(writer);
    writer.endAttributes();
    writer.closeTag("MIDIlearn");
    out.close();

    // The document must be closed before its text is parsed again. If the text doesn't load, this
    // step is passed over without an abort.
    XmlDocument again(&written);
    XmlElement againTop, againElement;
    if (again.load(againTop) && againTop.nextChild(againElement)) {
        // A new manager starts without the first one's learns, so what it holds comes from the
        // written text alone.
        MidiLearnManager second(&engine);
        readAll(second, againElement);
    }
    return 0;
}
