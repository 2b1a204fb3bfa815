/*
 * Gives the filter group its keys and names, passes its values between an engine and an element,
 * and loads filter-module preset files. Both exchanges address parameters relative to a first
 * index, so the same code serves any layer.
 */
#include "FilterParamBlock.h"

#include "EffectPresetFiles.h"
#include "FilterModuleParamBlock.h"
#include "RhEngine.h"
#include "XmlDocument.h"

#include <iterator>

namespace {

const NamedPlace kNamed[] = {
    {0, "sync", "Filter Sync"},     {1, "lo", "Filter Range Low"}, {2, "hi", "Filter Range High"},
    {3, "q", "Filter Resonance"},   {4, "on", "Envelope On"},      {5, "type", "Filter Type"},
    {6, "sat", "Saturation"},       {7, "drive", "Drive"},         {8, "freq", "Filter Frequency"},
    {9, "contour", "Contour"},      {10, "morph", "Morph"},
};

// The stored order: the envelope switch last.
const int kStoredOrder[] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 4};

} // namespace

GroupNameLists& FilterParamBlock::lists()
{
    static GroupNameLists* made = new GroupNameLists(kParameterCount, kNamed, int(std::size(kNamed)));
    return *made;
}

FilterParamBlock::FilterParamBlock() : GroupParamBlock(kParameterCount, &FilterParamBlock::lists)
{
    setName("Filter");
}

void FilterParamBlock::exchangeXml(XmlElement& element, int firstIndex, int writing, ParamBlockEngine* engine)
{
    const StringList& keys = lists().keys;
    // The place picks both key and parameter, so the order changes only the sequence of the
    // attributes: "on" comes last but still belongs to firstIndex + 4.
    for (int place : kStoredOrder)
        engine->serializeFloatParameter(element, keys.textAt(place), firstIndex + place, writing, nullptr, 1, 0.0f);
    if (writing)
        element.endAttributes();
}

int loadFilterModulePreset(int firstIndex, const char* path, RhEngine& engine, int skipCore)
{
    if (path == nullptr)
        return 0;
    PresetDocument document(path, kFilterModuleRoot);
    // Leaves before the full load begins, so a file that does not fit changes neither parameters
    // nor load flags. Past this point the previous flags must be put back.
    if (!document.found())
        return 0;
    const uint32_t previous = engine.beginFullLoad();
    exchangeFilterModuleXml(document.element, firstIndex, false, engine, skipCore != 0);
    // The full load is for this file only; later reads keep the caller's flags.
    engine.setLoadFlags(previous);
    return 1;
}
