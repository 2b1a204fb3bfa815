// Effect slot elements and sequenced-rack states as stored in patches and
// presets: every element of the document is read as a slot (full load, with
// and without the kept first parameter, as a part's and as the master's rack),
// as the slot parameters, and as a sequencer state; the results are written back.
#include "EffModule.h"
#include "FuzzSupport.h"
#include "RackSequencerState.h"
#include "SimpleString.h"
#include "XmlDocument.h"

#include <cstring>

namespace {

class PlainEngine : public ParamBlockEngine {
public:
    int serializeFloatParameter(XmlElement& element, const char* key, int index, int writing, const char*,
                                int apply, float defaultValue) override
    {
        if (index < 0 || index >= kCount)
            return -1;
        if (writing) {
            element.writeFloatAttribute(key, values[index]);
            return -1;
        }
        float v = defaultValue;
        const bool found = element.getFloatAttribute(key, v);
        if (apply)
            values[index] = v;
        return found ? 1 : -1;
    }
    int serializeIntParameter(XmlElement&, const char*, int, int, int, const char*) override { return -1; }
    int serializeTextParameter(XmlElement&, const char*, int, int, const char*) override { return -1; }
    float getParameter(int index) override { return index >= 0 && index < kCount ? values[index] : 0.0f; }
    float setParameter(int index, int, int, float value) override
    {
        if (index >= 0 && index < kCount)
            values[index] = value;
        return value;
    }
    static constexpr int kCount = 17;
    float values[kCount] = {};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = brastel::fuzz::inputText(data, size);
    SimpleString text(input.c_str());
    XmlDocument doc(&text);
    XmlElement top;
    if (!doc.load(top))
        return 0;
    XmlElement element;
    int seen = 0;
    while (top.nextChild(element) && seen++ < 8) {
        PlainEngine engine;
        for (bool keep : {false, true})
            for (bool master : {false, true}) {
                EffectSlotOptions options;
                options.keepFirstParameter = keep;
                options.masterRack = master;
                exchangeEffectSlot(element, 0, false, engine, options);
            }
        EffModule::transferSlotParameters(element, 0, false, engine);
        RackSequencerState state;
        state.readSequencerState(element);

        SimpleString out;
        XmlDocument writer(&out);
        XmlElement target;
        if (writer.beginWriting(target)) {
            target.openTag("EFFMODULE");
            exchangeEffectSlot(target, 0, true, engine, EffectSlotOptions());
            target.closeTag("EFFMODULE");
            state.writeSequencerState(target, "FXSEQ");
        }
    }
    return 0;
}
