// What the master's layer templates and modulation queries ask of a part,
// answered by the part engine's own operations.
#include "SynthEngine.h"

#include "PartParameterLayout.h"

int SynthEngine::clearLayerModulationRows(int layer)
{
    if (layer < 0 || layer >= kLayerCount)
        return 0;
    return clearLayerTargets(layer);
}

int SynthEngine::serializeVoiceElement(XmlElement& xml, int firstParameter, int layer, int writing)
{
    if (layer < 0 || layer >= kLayerCount)
        return 0;
    // A layer element read on its own carries no data version of its own:
    // it is taken as one of the present version, which wrote it.
    readWriteVoiceModule(xml, firstParameter, layer, writing, this, kPatchDataVersion);
    return 1;
}

int SynthEngine::findModulationRouting(int p, int& kind, int& sourceFirst, int& rowFirst, int routing,
                                       int& routingCount, SimpleString* name)
{
    return describeTargetModulation(p, kind, sourceFirst, rowFirst, routing, routingCount, name);
}
