#pragma once
// A synth layer's group (422 places from the layer's first index: 7 for the
// first layer, 429 for the second). The layer is made of sub-groups, and a
// name request is handed to the one that owns the place, with the prefix
// that tells them apart:
//     0 .. 164  oscillator                 P
//   166 .. 194  amplitude envelope         P + "AmpEnv"
//   196         layer switch               P
//   198 .. 265  layer effect rack, 4 x 17  P + "E" + slot (1 to 4)
//   267 .. 269  the layer's own places     P
//   270 .. 298  filter envelope            P + "FEnv"    (features only)
//   300 .. 377  filter module              P             (features only)
//   379 .. 407  pitch envelope             P + "PEnv"    (features only)
//   409 .. 420  waveshaper                 P + "WS"      (features only)
// Every other place is unnamed (the prefix alone).
#include "FilterParamBlock.h"
#include "GroupParamBlock.h"

#include <cstdint>

class EffectsRack;

// The layer's on/off switch: one place.
class LayerSwitchParamBlock : public GroupParamBlock {
public:
    LayerSwitchParamBlock();
    static GroupNameLists& lists();
};

class VoiceParamBlock : public GroupParamBlock {
public:
    static constexpr int kParameterCount = 422;

    explicit VoiceParamBlock(uint32_t featureWord = 0);
    static GroupNameLists& lists();

    // Moves the layer's filter group along (always 300 places further).
    void setBaseIndex(int index) override;
    const char* getParameterName(int index, SimpleString& out, bool useShortKey, const char* prefix) override;
    // The layer's element itself carries no places: writing only ends its
    // attribute list (the layer's modules store theirs in their own elements).
    static void exchangeXml(XmlElement& element, int firstIndex, int writing, ParamBlockEngine* engine);

    void setRack(EffectsRack* layerRack) { rack = layerRack; }
    FilterParamBlock& filterGroup() { return filter; }

    uint32_t featureWord;
    EffectsRack* rack = nullptr;  // set once the layer's rack exists

private:
    FilterParamBlock filter;
};
