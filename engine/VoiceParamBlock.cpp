/*
 * Names the places of one synth layer by sorting an index into the sub-group that owns it. A name
 * request subtracts that sub-group's first place and passes the remainder on, either to a
 * short-lived group or to the layer's rack; what no sub-group claims goes to the base class with
 * this block's own name list. The filter group is kept as a member, so its base index has to move
 * whenever the layer's does. The checks below stop the build when the layout's sizes and the
 * groups' sizes drift apart.
 */
#include "VoiceParamBlock.h"

#include "EffModule.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "EnvParamBlock.h"
#include "FilterModuleParamBlock.h"
#include "OscParamBlock.h"
#include "PartParameterLayout.h"
#include "SimpleString.h"
#include "WaveshaperParamBlock.h"
#include "XmlDocument.h"

#include <cstdio>
#include <iterator>

using namespace PartLayout;

static_assert(kSlotSize == EffectsRack::kParametersPerSlot, "rack slots are 17 places");
static_assert(kWaveshaperSize == WaveshaperParamBlock::kParameterCount, "the waveshaper's places");
static_assert(kFilterModuleSize == FilterModuleParamBlock::kParameterCount, "the filter module's places");

namespace {

// Indices count from the layer's first place, so the same table serves a layer wherever it starts.
const NamedPlace kOwn[] = {
    {267, "pauxl", "Aux1"},
    {268, "pauxipof", "Aux1 IPoF"},
    {269, "linkvs", "Link Voices"},
};

const NamedPlace kSwitch[] = {{0, "onoff", "LayerOn/Off"}};

// Half-open range: with first 166 and count 29, index 194 belongs and 195 does not.
bool within(int index, int first, int count) { return index >= first && index < first + count; }

} // namespace

GroupNameLists& LayerSwitchParamBlock::lists()
{
    // Built once, on the first call, and not deleted here, so the reference stays good during
    // program exit.
    static GroupNameLists* made = new GroupNameLists(1, kSwitch, 1);
    return *made;
}

LayerSwitchParamBlock::LayerSwitchParamBlock() : GroupParamBlock(1, &LayerSwitchParamBlock::lists) {}

GroupNameLists& VoiceParamBlock::lists()
{
    static GroupNameLists* made = new GroupNameLists(kParameterCount, kOwn, int(std::size(kOwn)));
    return *made;
}

VoiceParamBlock::VoiceParamBlock(uint32_t features)
    : GroupParamBlock(kParameterCount, &VoiceParamBlock::lists), featureWord(features)
{
    setName("Voice");
    filter.setBaseIndex(kFilterModuleOffset);
}

void VoiceParamBlock::setBaseIndex(int index)
{
    GroupParamBlock::setBaseIndex(index);
    // A second layer starting at 429 puts its filter at 729.
    filter.setBaseIndex(index + kFilterModuleOffset);
}

void VoiceParamBlock::exchangeXml(XmlElement& element, int, int writing, ParamBlockEngine*)
{
    // On reading, the element is left untouched.
    if (writing)
        element.endAttributes();
}

const char* VoiceParamBlock::getParameterName(int i, SimpleString& out, bool useShortKey, const char* prefix)
{
    SimpleString room(SimpleString::reserve256);
    if (i == kLayerSwitchOffset) {
        LayerSwitchParamBlock layerSwitch;
        return layerSwitch.getParameterName(0, out, useShortKey, prefix);
    }
    if (within(i, kAmpEnvOffset, kEnvelopeSize)) {
        AmpEnvParamBlock envelope;
        return envelope.getParameterName(i - kAmpEnvOffset, out, useShortKey, extendPrefix(prefix, "AmpEnv", room));
    }
    if (within(i, kOscOffset, kOscSize)) {
        OscParamBlock osc(featureWord);
        return osc.getParameterName(i - kOscOffset, out, useShortKey, prefix);
    }
    // With a feature word of 0 these four ranges are skipped, and their indices fall through to
    // the base class at the end.
    if (featureWord != 0) {
        if (within(i, kFilterEnvOffset, kEnvelopeSize)) {
            FilterEnvParamBlock envelope;
            return envelope.getParameterName(i - kFilterEnvOffset, out, useShortKey,
                                             extendPrefix(prefix, "FEnv", room));
        }
        if (within(i, kPitchEnvOffset, kEnvelopeSize)) {
            EnvParamBlock envelope;
            return envelope.getParameterName(i - kPitchEnvOffset, out, useShortKey,
                                             extendPrefix(prefix, "PEnv", room));
        }
        if (within(i, kFilterModuleOffset, kFilterModuleSize)) {
            FilterModuleParamBlock module;
            return module.getParameterName(i - kFilterModuleOffset, out, useShortKey, prefix);
        }
        if (within(i, kWaveshaperOffset, kWaveshaperSize)) {
            WaveshaperParamBlock shaper;
            return shaper.getParameterName(i - kWaveshaperOffset, out, useShortKey, extendPrefix(prefix, "WS", room));
        }
    }
    if (within(i, kLayerRackOffset, kLayerRackSize)) {
        // Index 220 is 22 places into the rack: slot 22 / 17 = 1 and k = 5, so the prefix gets
        // "E2".
        const int slot = (i - kLayerRackOffset) / kSlotSize;
        const int k = (i - kLayerRackOffset) % kSlotSize;
        char slotPrefix[32];
        std::snprintf(slotPrefix, sizeof slotPrefix, "E%d", slot + 1);
        const char* p = extendPrefix(prefix, slotPrefix, room);
        // Only long names ask the live rack; short keys, and long names while no rack is set, come
        // from the generic slot group below.
        if (!useShortKey && rack != nullptr) {
            char text[kEffectTextSize];
            // k runs from 0 to 16, so the rack receives -2 to 14.
            rack->getUnitOrParameterName(slot, k - 2, text);
            out.assign(p ? p : "");
            out.append(text);
            return out.text();
        }
        EffModule slotGroup;
        return slotGroup.getParameterName(k, out, useShortKey, p);
    }
    return GroupParamBlock::getParameterName(i, out, useShortKey, prefix);
}
