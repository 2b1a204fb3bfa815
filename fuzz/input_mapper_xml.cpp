// The input mapper's element of a multi: parameters, AM values, zone sets,
// behaviours and live sequences read on a full load (with note learns whose
// toggles the read may clear), then the event filter on every part and a
// write of what was read.
#include "FuzzSupport.h"
#include "InputMapper.h"
#include "MidiLearnEngine.h"
#include "MidiLearnManager.h"
#include "RhEngine.h"
#include "XmlDocument.h"

#include <cstdlib>

namespace {

class FuzzMaster : public RhEngine, public MidiLearnEngine {
public:
    FuzzMaster() : RhEngine(1, 86), learns(this) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    MidiLearnManager* getMidiLearnManager() override { return &learns; }
    using RhEngine::applyParameterRecord;
    int applyParameterRecord(int, float*, const char*, MidiLearn*, int) override { return -1; }
    float getLearnedParameterValue(int target) override { return getParameter(target); }
    float getParameterEx(int target, int) override { return getParameter(target); }
    int getPartCount() override { return 8; }
    float filterParameterValue(int, float value) override { return value; }
    void notifyGuiListener() override {}

    MidiLearnManager learns;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimpleString text(brastel::fuzz::inputText(data, size).c_str(), SimpleString::reserve1024);
    XmlDocument document(&text);
    XmlElement root, element;
    if (!document.load(root) || !root.nextChild(element))
        return 0;
    FuzzMaster master;
    InputMapper mapper(&master, 1);
    for (int slot = 0; slot < 8; ++slot)
        master.learns.addLearn(mapper.behaviour(slot % 3)->slotParameterIndex(slot), kLearnKindNote, 40 + slot, 0, 0,
                               1, 0, 0, nullptr, 0, 0);
    master.beginFullLoad();
    mapper.serialize(element, 0);

    float sum = 0.0f;
    for (int part = 0; part < 8; ++part) {
        for (int note = 0; note < 128; note += 9) {
            mapper.setControllerValue(mapper.getStackController(), note);
            const InputMapperVerdict on = mapper.filterEvent(0x90, note, 127 - note, part, part);
            const InputMapperVerdict off = mapper.filterEvent(0x80, note, 0, part, -1);
            sum += on.gain + off.gain + float(on.pass + off.release);
        }
        sum += mapper.controllerSplitGain(part) + (mapper.isPartLive(part) ? 1.0f : 0.0f);
        if (mapper.getZone(part).bar >= 0 && mapper.getZone(part).left > mapper.getZone(part).right)
            std::abort();  // a fitted zone never turns inside out
    }
    if (sum != sum)
        std::abort();  // the gains are numbers

    SimpleString out;
    XmlDocument writer(&out);
    XmlElement w;
    if (writer.beginWriting(w)) {
        mapper.serialize(w, 1);
        writer.close();
    }
    return 0;
}
