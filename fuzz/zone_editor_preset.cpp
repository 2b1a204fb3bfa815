// Zone editor preset files are outside input: read as the preset menu's load
// reads them, then applied to a small instrument, whose ranges must stay MIDI
// ranges and whose samples must keep finite, positive tunings.
#include "FuzzSupport.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "ZoneEditing.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Two zones of one layer each, two round robins: four samples.
void buildPresetTarget(SampledInstrument& group, InstrumentMultisample& instrument)
{
    for (int z = 0; z < 2; ++z) {
        auto* bundle = new HitBundle(z == 0 ? "Low" : "High");
        bundle->bundleKind = z + 1;
        auto* stack = new LayerHitStack("DI");
        auto* layer = new HitVelocity();
        layer->minimum = 0;
        layer->maximum = 127;
        for (int r = 0; r < 2; ++r) {
            auto* sample = new SampleWaveform();
            sample->roundRobinSequenceNum = r;
            layer->addWaveform(sample);
        }
        stack->addHitVelocity(layer);
        bundle->addLayerHitStack(stack);
        group.bundles.addObject(bundle, 1);
        auto* zone = new MultisampleZone();
        zone->minPitch = 36 + 12 * z;
        zone->maxPitch = 47 + 12 * z;
        zone->maxVelocity = 127;
        zone->hitKind = z + 1;
        zone->names.group = &group;
        instrument.addZone(zone, 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = brastel::fuzz::inputText(data, size);
    std::vector<zone_editing::ZoneOffsetRecord> records;
    if (!zone_editing::readZoneEditorPresetText(text.c_str(), records))
        return 0;
    SampledInstrument group("Fuzz");
    InstrumentMultisample instrument("Fuzz");
    buildPresetTarget(group, instrument);
    zone_editing::captureReferences(&instrument);
    // Four records match the instrument's count: the preset applies.
    records.resize(4);
    zone_editing::applyOffsets(nullptr, &instrument, records);
    for (int z = 0; z < instrument.getZoneCount(); ++z) {
        MultisampleZone* zone = instrument.getZone(z);
        if (zone->minPitch < 0 || zone->maxPitch > 127 || zone->minPitch > zone->maxPitch)
            __builtin_trap();
        HitVelocity* layer = zone->getHitBundle()->getLayerHitStack(0)->getHitVelocity(0);
        if (layer->minimum < 0 || layer->maximum > 127 || layer->minimum > layer->maximum)
            __builtin_trap();
        for (int w = 0; w < layer->getWaveformCount(); ++w)
            if (!std::isfinite(layer->getWaveform(w)->a440) || !(layer->getWaveform(w)->a440 > 0.0f))
                __builtin_trap();
    }
    instrument.clearZones();
    return 0;
}
