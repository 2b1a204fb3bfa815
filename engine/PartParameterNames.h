#pragma once
// Names of a part's parameters by engine-wide index: the module that owns
// the index names it, with a prefix that tells modules of one kind apart -
// "A " and "B " for the two layers, "LFO1 " to "LFO8 ", "E1" to "E4" and
// "AE1" to "AE4" for the slots of the part's two racks, "ME1" to "ME6" for
// the modulation envelopes. The modulation matrix names its places "MSrc1",
// "MTrgt1" ... without prefix. An index no module names is "Engine<index>_".
// Short keys are what patch files and modulation targets use; display names
// are what hosts, MIDI learn and the editor show.
#include <cstdint>

class CustomControlsEngine;
class EffectsRack;
class SimpleString;

// What the names need of a part engine.
class PartEngineView {
public:
    virtual ~PartEngineView() = default;
    // The engine's feature word (its feature query with mask 0).
    virtual uint32_t featureFlags() = 0;
    // The layer's rack (layer 0 or 1) and the part's racks (0 or 1); null
    // until made.
    virtual EffectsRack* layerRack(int layer) = 0;
    virtual EffectsRack* partRack(int rack) = 0;
    // Custom control i's label into out; 0 when the engine gives no control
    // (out of range, or the controls are being loaded).
    virtual int customControlLabel(int i, SimpleString& out) = 0;
    // First index of modulation envelope e (0 to 5); -1 for others.
    virtual int modEnvelopeBaseParameter(int e) = 0;
};

// The short key (shortKey) or display name of the index into out; without
// withPrefix no module prefix is added. Answers out's characters.
const char* getParameterNameText(PartEngineView& engine, int index, SimpleString& out, bool shortKey,
                                 bool withPrefix);
// What a part engine answers for PartEngineView::customControlLabel: the
// label of the copy getCustomControl gives; 0 when it gives none.
int customControlLabelOf(CustomControlsEngine& engine, int i, SimpleString& out);

// The display name with prefix, cut to fit the buffer of bufferSize bytes
// (terminating zero included); nothing for a buffer without room.
void copyParameterDisplayName(PartEngineView& engine, int index, char* buffer, int bufferSize);
