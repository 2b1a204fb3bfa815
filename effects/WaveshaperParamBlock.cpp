/*
 * Gives the waveshaper's 12 parameters their storage keys and display names, and exchanges them
 * with an XML element. The same key table serves the shared name lists and exchangeWaveshaperXml,
 * so both agree on the order.
 */
#include "WaveshaperParamBlock.h"

#include "FilterModuleParamBlock.h"
#include "ParameterSerializer.h"
#include "XmlDocument.h"

namespace {

const char* const kKeys[WaveshaperParamBlock::kParameterCount] = {
    "act", "type", "pos", "dpth", "gain", "mix", "tone", "bc", "srrdc", "mgrfy1", "mgrfy2", "name",
};
const char* const kNames[WaveshaperParamBlock::kParameterCount] = {
    "On/Off", "Type", "Speed/Position", "Depth", "Gain", "Mix", "Tone", "BitCrush", "SRReduce", "SRAnimation",
    "BitCrushForce", "WS Name",
};

} // namespace

GroupNameLists& WaveshaperParamBlock::lists()
{
    // Built once, on the first call, and kept for the life of the program.
    static GroupNameLists* made = [] {
        auto* l = new GroupNameLists(kParameterCount);
        for (int i = 0; i < kParameterCount; ++i)
            l->set(i, kKeys[i], kNames[i]);
        return l;
    }();
    return *made;
}

WaveshaperParamBlock::WaveshaperParamBlock() : GroupParamBlock(kParameterCount, &WaveshaperParamBlock::lists) {}

void exchangeWaveshaperXml(XmlElement& element, int first, bool write, ParameterSerializer& engine)
{
    // Key i belongs to place first + i, so reordering kKeys would move stored values: with first
    // 409, "gain" is place 413.
    for (int i = 0; i < WaveshaperParamBlock::kParameterCount; ++i)
        engine.serializeFloatParameter(element, kKeys[i], first + i, write ? 1 : 0, nullptr, 1, 0.0f);
    exchangeNameText(element, first + WaveshaperParamBlock::kNamePlace, write, engine);
    if (write)
        element.endAttributes();
}
