/*
 * Ties the filter module's places to their names, to the fields of a FilterModuleRecord and to the
 * module's XML. One table gives each named place its key and display name, and those keys are also
 * the attribute names in the XML. A second table drives both reading and writing, so the two
 * directions share their keys, order and defaults. Tables and constants count places from the
 * module's start, and the exchange adds `first` to get the engine's index. Name text and effect
 * children follow the plain values, because attributes must be complete before children begin.
 */
#include "FilterModuleParamBlock.h"

#include "EffModule.h"
#include "ParameterSerializer.h"
#include "SimpleString.h"
#include "StringList.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <iterator>

namespace {

// Places without an entry, 24 to 30 and 32 to 77, keep the empty key and name the lists start
// with. A place listed in kStored needs a key here, since the exchange looks its attribute name up
// by place.
const NamedPlace kNamed[] = {
    {0, "act", "Filt On/Off"},
    {1, "para", "Filt Parallel"},
    {2, "bal", "Filt Mix"},
    {3, "freq", "Filt Cutoff"},
    {4, "res", "Filt Resonance"},
    {5, "key", "Filt Key Tracking"},
    {6, "keyinv", "Filt Key Tracking Invert"},
    {7, "keymp", "Filt Key Tracking Mid"},
    {8, "envdpth", "Filt Env Depth"},
    {9, "envdpthinv", "Filt Env Depth Invert"},
    {10, "name", "Filt Name"},
    {11, "sprd", "Filt Variant"},
    {12, "act1", "F1 On/Off"},
    {13, "type1", "F1 Type"},
    {14, "freq1", "F1 CutOffset"},
    {15, "res1", "F1 ResOffset"},
    {16, "pan1", "F1 VariantOffset"},
    {17, "act2", "F2 On/Off"},
    {18, "type2", "F2 Type"},
    {19, "freq2", "F2 CutOffset"},
    {20, "res2", "F2 ResOffset"},
    {21, "pan2", "F2 VariantOffset"},
    {22, "distPost", "Filt Dist Post"},
    {23, "eqPost", "Filt EQ Post"},
    {31, "FMP30", "Filt Gain"},
};

// The module's own places in stored order, with their read defaults. The
// core filter controls are left out when the caller asks.
struct StoredPlace {
    int place;
    float defaultValue;
    bool core;
};

// Place 10 is exchanged as a number here under the key "name", besides its text, which
// exchangeNameText handles. Place 31 has a key but no row, so this table's loop does not exchange
// it.
const StoredPlace kStored[] = {
    {0, 0.0f, false},  {1, 0.0f, false},  {2, 0.5f, false},  {3, 0.0f, true},   {11, 0.5f, true},
    {4, 0.0f, true},   {5, 0.0f, true},   {6, 0.0f, true},   {7, 0.04f, true},  {8, 0.0f, true},
    {9, 0.0f, true},   {10, 0.0f, false}, {12, 0.0f, false}, {13, 0.0f, false}, {14, 0.5f, false},
    {15, 0.5f, false}, {16, 0.5f, false}, {17, 0.0f, false}, {18, 0.0f, false}, {19, 0.5f, false},
    {20, 0.5f, false}, {21, 0.5f, false}, {22, 0.0f, false}, {23, 0.0f, false},
};

// The children in written order.
const struct {
    const char* tag;
    // First place of the effect within the module. The written order differs from the order of
    // places: 42, 60, then 24.
    int place;
} kEffects[] = {
    {"EQ12", FilterModuleParamBlock::kEq12Place},
    {"EQ2", FilterModuleParamBlock::kEq2Place},
    {"DIST", FilterModuleParamBlock::kDistortionPlace},
};

} // namespace

GroupNameLists& FilterModuleParamBlock::lists()
{
    // Built on the first call and never deleted, so references to the lists stay valid even during
    // shutdown.
    static GroupNameLists* made = new GroupNameLists(kParameterCount, kNamed, int(std::size(kNamed)));
    return *made;
}

// Passes the function and not its result, so constructing a block does not build the lists.
FilterModuleParamBlock::FilterModuleParamBlock() : GroupParamBlock(kParameterCount, &FilterModuleParamBlock::lists) {}

void setFilterModuleValue(int place, float v, FilterModuleRecord& r)
{
    if (place < 0 || place >= FilterModuleParamBlock::kParameterCount)
        return;
    // Raised before the switch, so place 10 marks the record too although it stores nothing.
    r.changed = 1;
    const int step = parameterValueToIndex(v);
    switch (place) {
    case 0: r.on = v > 0.01f ? 1 : 0; return;
    case 1: r.parallel = step; return;
    case 2: r.mix = v; return;
    case 3: r.cutoff = v; return;
    case 4: r.resonance = v; return;
    case 5: r.keyTracking = v; return;
    case 6: r.keyTrackingInvert = v; return;
    case 7: r.keyTrackingMid = v; return;
    case 8: r.envelopeDepth = v; return;
    case 9: r.envelopeDepthInvert = v; return;
    case 10: return;  // the name's place: its text lives in the engine
    case 11: r.variant = v; return;
    // The comparison picks the filter: place 12 gives index 0, place 17 gives index 1. The paired
    // cases below work the same way.
    case 12: case 17: r.filterOn[place == 17] = step; return;
    case 13: case 18: r.filterType[place == 18] = step; return;
    case 14: case 19: r.cutoffOffset[place == 19] = v; return;
    case 15: case 20: r.resonanceOffset[place == 20] = v; return;
    case 16: case 21: r.variantOffset[place == 21] = v; return;
    case 22: r.distortionPost = step; return;
    case 23: r.eqPost = step; return;
    default: break;
    }
    // Only places 24 to 77 get here, and the tests rely on the effects' first places rising:
    // distortion, 12-band, 2-band. Place 31, for example, lands in effects[40 + 31 - 24], which is
    // effects[47].
    if (place < FilterModuleParamBlock::kEq12Place) {
        r.effects[FilterModuleRecord::kDistortionOffset + place - FilterModuleParamBlock::kDistortionPlace] = v;
        r.distortionChanged = 1;
    } else if (place < FilterModuleParamBlock::kEq2Place) {
        r.effects[FilterModuleRecord::kEq12Offset + place - FilterModuleParamBlock::kEq12Place] = v;
        r.equalisersChanged = 1;
    } else {
        r.effects[FilterModuleRecord::kEq2Offset + place - FilterModuleParamBlock::kEq2Place] = v;
        r.equalisersChanged = 1;
    }
}

void exchangeNameText(XmlElement& element, int index, bool write, ParameterSerializer& engine)
{
    SimpleString* held = engine.parameterText(index);
    // A working copy, so the engine's text changes only through setParameterText. A missing text
    // counts as empty.
    SimpleString text(held ? held->text() : "", SimpleString::reserve256);
    if (write) {
        engine.serializeTextAttribute(element, "NameStr", &text, 1, nullptr, -1);
        return;
    }
    const int found = engine.serializeTextAttribute(element, "NameStr", &text, 0, "untitled", -1);
    // Without an attribute, the text is stored only if the call changed the copy, as when the
    // default was filled in.
    if (found || text.compare(held ? held->text() : "") != 0)
        engine.setParameterText(index, text.text());
}

void exchangeFilterModuleXml(XmlElement& element, int first, bool write, ParameterSerializer& engine, bool skipCore)
{
    const StringList& keys = FilterModuleParamBlock::lists().keys;
    for (const StoredPlace& p : kStored) {
        // A skipped place is neither written nor read, so a read does not put its default in
        // either.
        if (skipCore && p.core)
            continue;
        engine.serializeFloatParameter(element, keys.textAt(p.place), first + p.place, write ? 1 : 0, nullptr, 1,
                                       p.defaultValue);
    }
    exchangeNameText(element, first + FilterModuleParamBlock::kNamePlace, write, engine);
    if (write) {
        element.endAttributes();
        for (const auto& e : kEffects) {
            element.openTag(e.tag);
            EffModule::transferSlotParameters(element, first + e.place, true, engine);
            element.closeTag(e.tag);
        }
        return;
    }
    XmlElement child;
    while (element.nextChild(child)) {
        for (const auto& e : kEffects) {
            // A tag that occurs twice is read twice into the same places.
            if (child.name.compare(e.tag) == 0) {
                EffModule::transferSlotParameters(child, first + e.place, false, engine);
                break;
            }
        }
    }
}
