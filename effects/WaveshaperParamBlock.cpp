#include "WaveshaperParamBlock.h"

#include "FilterModuleParamBlock.h"
#include "ParameterSerializer.h"
#include "StringList.h"
#include "XmlDocument.h"

namespace {

const char* const kKeys[WaveshaperParamBlock::kParameterCount] = {
    "act", "type", "pos", "dpth", "gain", "mix", "tone", "bc", "srrdc", "mgrfy1", "mgrfy2", "name",
};
const char* const kNames[WaveshaperParamBlock::kParameterCount] = {
    "On/Off", "Type", "Speed/Position", "Depth", "Gain", "Mix", "Tone", "BitCrush", "SRReduce", "SRAnimation",
    "BitCrushForce", "WS Name",
};

struct Lists {
    StringList keys;
    StringList names;
};

Lists& lists()
{
    // Made on first use, once for the whole process.
    static Lists* made = [] {
        auto* l = new Lists;
        for (int i = 0; i < WaveshaperParamBlock::kParameterCount; ++i) {
            l->keys.addCString(kKeys[i]);
            l->names.addCString(kNames[i]);
        }
        return l;
    }();
    return *made;
}

} // namespace

WaveshaperParamBlock::WaveshaperParamBlock() : ParamBlock(kParameterCount) {}

StringList* WaveshaperParamBlock::shortKeyList() { return &lists().keys; }

StringList* WaveshaperParamBlock::displayNameList() { return &lists().names; }

void exchangeWaveshaperXml(XmlElement& element, int first, bool write, ParameterSerializer& engine)
{
    for (int i = 0; i < WaveshaperParamBlock::kParameterCount; ++i)
        engine.serializeFloatParameter(element, kKeys[i], first + i, write ? 1 : 0, nullptr, 1, 0.0f);
    exchangeNameText(element, first + WaveshaperParamBlock::kNamePlace, write, engine);
    if (write)
        element.endAttributes();
}
