/*
 * Turns an engine-wide parameter index into a name by layers of overwriting. The text starts as a
 * numbered default, then the module whose range holds the index may replace it, then a modulation
 * envelope, then the modulation matrix, so a later step wins where ranges meet. The module blocks
 * are temporaries made for the one lookup; what varies between engines (features, racks, labels,
 * envelope positions) is asked of the PartEngineView at each call.
 */
#include "PartParameterNames.h"

#include "CustomControl.h"
#include "CustomControlsEngine.h"
#include "EffModule.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "EnvParamBlock.h"
#include "LFOModule.h"
#include "MultisampleParamBlock.h"
#include "PartParameterLayout.h"
#include "SimpleString.h"
#include "SynthEngineParamBlock.h"
#include "VoiceParamBlock.h"

#include <cstdio>
#include <cstring>

using namespace PartLayout;

namespace {

// The module ranges are one place longer than the modules: the extra index
// gets whatever name the formula gives it.
constexpr int kLfoRangeLast = kLfoFirst + kLfoCount * kLfoSize;               // 2297
constexpr int kRackRange = kRackSlots * kSlotSize + 1;                        // 69
// Index 2031 gives i = 336, so column 0 of row 49: "MSrc49".
constexpr int kMatrixRangeLast = kMatrixFirst + kMatrixRows * kMatrixRowSize; // 2031
constexpr int kCustomRangeLast = kCustomControlFirst + kCustomControlCount;   // 2624
constexpr int kEngineGroupLast = kEngineGroupFirst + kEngineGroupSize - 1;    // 2635

// One format per column, in the order of the places in a matrix row. Index 1703 gives i = 8,
// column 1 of the second row: "MTrgt2".
const char* const kMatrixFormats[kMatrixRowSize] = {
    "MSrc%d", "MTrgt%d", "MInvt%d", "MDpth%d", "MMute%d", "MSmth%d", "MAll%d",
};

const char* const kLayerPrefixes[kLayerCount] = {"A ", "B "};

bool within(int c, int first, int last) { return c >= first && c <= last; }

void assignFormatted(SimpleString& out, const char* format, int n)
{
    char text[64];
    std::snprintf(text, sizeof text, format, n);
    out.assign(text);
}

// A slot of one of the part's racks: the slot group's key, or the rack's
// text for the unit (k 0 and 1) or its parameter k - 2.
void nameRackPlace(EffectsRack* rack, const char* rackPrefix, int i, SimpleString& out, bool shortKey,
                   bool withPrefix)
{
    // With i = 36 the slot is 2 and k is 2, so the prefix is "E3" or "AE3" and the place is the
    // unit's parameter 0.
    const int slot = i / kSlotSize;
    const int k = i % kSlotSize;
    char prefix[32] = "";
    if (withPrefix)
        std::snprintf(prefix, sizeof prefix, "%s%d", rackPrefix, slot + 1);
    // Only display names ask the rack, since they depend on the unit it holds. Short keys, and a
    // rack not made yet, use the slot group's fixed lists.
    if (!shortKey && rack != nullptr) {
        char text[kEffectTextSize];
        rack->getUnitOrParameterName(slot, k - 2, text);
        out.assign(prefix);
        out.append(text);
        return;
    }
    EffModule slotGroup;
    slotGroup.getParameterName(k, out, shortKey, prefix);
}

// The first module range that holds c names it; otherwise out keeps its default.
void nameByModule(PartEngineView& engine, int c, SimpleString& out, bool shortKey, bool withPrefix)
{
    if (within(c, kLfoFirst, kLfoRangeLast)) {
        const int i = c - kLfoFirst;
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "LFO%d ", i / kLfoSize + 1);
        LFOModule lfo;
        lfo.getParameterName(i % kLfoSize, out, shortKey, withPrefix ? prefix : nullptr);
        return;
    }
    for (int r = 0; r < kPartRackCount; ++r) {
        const int first = partRackFirstIndex(r);
        if (within(c, first, first + kRackRange - 1)) {
            nameRackPlace(engine.partRack(r), r == 0 ? "E" : "AE", c - first, out, shortKey, withPrefix);
            return;
        }
    }
    for (int l = 0; l < kLayerCount; ++l) {
        const int first = layerFirstIndex(l);
        if (within(c, first, first + kLayerSize - 1)) {
            // Layer 0 covers 7 to 428 and layer 1 starts at 429. The block needs the feature word
            // and the layer's rack before it is asked, because it is built afresh here and knows
            // neither.
            VoiceParamBlock layer(engine.featureFlags());
            layer.setRack(engine.layerRack(l));
            layer.getParameterName(c - first, out, shortKey, withPrefix ? kLayerPrefixes[l] : nullptr);
            return;
        }
    }
    for (int l = 0; l < kLayerCount; ++l) {
        const int first = samplePlaybackFirstIndex(l);
        if (within(c, first, first + kSamplePlaybackSize - 1)) {
            MultisampleParamBlock playback;
            playback.getParameterName(c - first, out, shortKey, withPrefix ? kLayerPrefixes[l] : nullptr);
            return;
        }
    }
    // Short keys skip this branch and reach the engine group below, so they do not change with a
    // control's label. When the engine gives no control, the default name stays; an empty label
    // becomes "Custom_0" for the first control.
    if (!shortKey && within(c, kCustomControlFirst, kCustomRangeLast)) {
        const int control = c - kCustomControlFirst;
        SimpleString label(SimpleString::reserve256);
        if (engine.customControlLabel(control, label)) {
            if (label.isEmpty())
                assignFormatted(out, "Custom_%d", control);
            else
                out.assign(&label);
        }
        return;
    }
    // Starts at place 1, so the group's place 0 gets no name here. The prefix is empty whatever
    // withPrefix says.
    if (within(c, kEngineGroupFirst + 1, kEngineGroupLast)) {
        SynthEngineParamBlock group;
        group.getParameterName(c - kEngineGroupFirst, out, shortKey, "");
    }
}

} // namespace

const char* getParameterNameText(PartEngineView& engine, int c, SimpleString& out, bool shortKey, bool withPrefix)
{
    // Must come first: the steps below may leave out untouched, and this is then the answer.
    assignFormatted(out, "Engine%d_", c);
    nameByModule(engine, c, out, shortKey, withPrefix);
    // Modulation envelopes, whatever the modules said; the first that holds c.
    for (int h = 1; h <= kModEnvelopeCount; ++h) {
        // The engine counts envelopes from 0 while the prefixes count from 1. A negative base
        // means no such envelope.
        const int first = engine.modEnvelopeBaseParameter(h - 1);
        if (first >= 0 && within(c, first, first + kEnvelopeSize - 1)) {
            char prefix[16];
            std::snprintf(prefix, sizeof prefix, "ME%d", h);
            EnvParamBlock envelope;
            envelope.getParameterName(c - first, out, shortKey, withPrefix ? prefix : nullptr);
            break;
        }
    }
    // Ignores shortKey and withPrefix: a matrix place has the same text as key and as display
    // name.
    if (within(c, kMatrixFirst, kMatrixRangeLast)) {
        const int i = c - kMatrixFirst;
        assignFormatted(out, kMatrixFormats[i % kMatrixRowSize], i / kMatrixRowSize + 1);
    }
    // The characters belong to out, so the pointer is good only while out lives unchanged.
    return out.text();
}

void copyParameterDisplayName(PartEngineView& engine, int index, char* buffer, int bufferSize)
{
    if (buffer == nullptr || bufferSize <= 0)
        return;
    SimpleString name(SimpleString::reserve256);
    getParameterNameText(engine, index, name, false, true);
    // Cuts and still terminates: "MSrc1" in a buffer of 4 bytes becomes "MSr". The "%s" keeps a
    // percent sign in a label from being read as a format.
    std::snprintf(buffer, size_t(bufferSize), "%s", name.text());
}

int customControlLabelOf(CustomControlsEngine& engine, int i, SimpleString& out)
{
    CustomControl control;
    // Works on a local copy of the control; on failure out keeps what it held, which the caller
    // above relies on for the default name.
    if (!engine.getCustomControl(i, control))
        return 0;
    out.assign(&control.label);
    return 1;
}
