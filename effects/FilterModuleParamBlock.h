#pragma once
// A layer's filter module: 78 places (layer offsets 300 to 377). Places 0 to
// 23 are the module's own controls (two filters, their mix and routing, key
// and envelope tracking, the name and the variant); 31 is its gain. Three
// built-in effects follow, 18 places each and laid out like a rack slot (+1
// the switch, +2 to +16 the unit's parameters P0 to P14): the distortion at
// 24, the 12-band equaliser at 42 and the 2-band equaliser at 60.
//
// Also here: the record the engine fills from the module's values, and the
// exchange of the module's element (places, name text, and the three effects
// as children "EQ12", "EQ2", "DIST").
#include "GroupParamBlock.h"

#include <cstdint>

class ParameterSerializer;
class XmlElement;

class FilterModuleParamBlock : public GroupParamBlock {
public:
    static constexpr int kParameterCount = 78;
    static constexpr int kNamePlace = 10;
    static constexpr int kDistortionPlace = 24;
    static constexpr int kEq12Place = 42;
    static constexpr int kEq2Place = 60;
    static constexpr int kEffectPlaces = 18;

    FilterModuleParamBlock();
    static GroupNameLists& lists();
};

// The module's values as the filters and effects use them.
struct FilterModuleRecord {
    // Where each effect's 18 values sit in `effects`.
    static constexpr int kEq12Offset = 0;
    static constexpr int kEq2Offset = 20;
    static constexpr int kDistortionOffset = 40;
    static constexpr int kEffectValues = 60;

    int32_t on = 0;                // place 0
    int32_t parallel = 0;          // 1, a step
    float mix = 0.0f;              // 2
    float cutoff = 0.0f;           // 3
    float resonance = 0.0f;        // 4
    float keyTracking = 0.0f;      // 5
    float keyTrackingInvert = 0.0f; // 6
    float keyTrackingMid = 0.0f;   // 7
    float envelopeDepth = 0.0f;    // 8
    float envelopeDepthInvert = 0.0f; // 9
    float variant = 0.0f;          // 11
    int32_t filterOn[2] = {};      // 12, 17: steps
    int32_t filterType[2] = {};    // 13, 18: steps
    float cutoffOffset[2] = {};    // 14, 19
    float resonanceOffset[2] = {}; // 15, 20
    float variantOffset[2] = {};   // 16, 21
    int32_t distortionPost = 0;    // 22, a step
    int32_t eqPost = 0;            // 23, a step
    // Places 24 to 77: the 12-band equaliser's 18 values, two spare, the
    // 2-band equaliser's, two spare, the distortion's.
    float effects[kEffectValues] = {};
    int32_t distortionChanged = 0;
    int32_t equalisersChanged = 0;
    int32_t changed = 0;
};

// Stores place (0 to 77) of the module: 0 as on (value above 0.01); 1, 12,
// 13, 17, 18, 22 and 23 as the value's step; 10 (the name's place) nothing;
// the others as the value. Places 24 to 41 also mark the distortion changed,
// 42 to 77 the equalisers. Every accepted place marks the record changed;
// places outside the module change nothing.
void setFilterModuleValue(int place, float value, FilterModuleRecord& record);

// The module whose first place is `first` as an element's content. The
// places go through the engine's float exchange under the module's keys
// (skipCore leaves out the filter controls 3 to 9 and 11); writing then adds
// "NameStr" (the engine's text of place first + 10), ends the attribute list
// and writes the children "EQ12", "EQ2" and "DIST" with each effect's switch
// and parameters. Reading takes "NameStr" ("untitled" when missing) and then
// every child in document order: "DIST", "EQ12" and "EQ2" into their
// places, any other child ignored. The caller opens and closes the element.
void exchangeFilterModuleXml(XmlElement& element, int first, bool write, ParameterSerializer& engine,
                             bool skipCore);

// The "NameStr" attribute of a module element: the engine's text of the
// place. A read stores the attribute's text (or the default when the engine
// reads values and the attribute is missing); a read that takes nothing
// leaves the engine's texts as they were.
void exchangeNameText(XmlElement& element, int index, bool write, ParameterSerializer& engine);
