#pragma once
// The layer's filter group (11 places, always at the layer's first index +
// 300, over the start of the filter module): sync, range, resonance, the
// envelope switch, type, saturation, drive, frequency, contour and morph.
// Names of those places come from the filter module, not from here; this
// group gives the keys its element is stored under. Also the reader of
// filter-module preset files.
#include "GroupParamBlock.h"

class RhEngine;
class XmlElement;

class FilterParamBlock : public GroupParamBlock {
public:
    static constexpr int kParameterCount = 11;

    FilterParamBlock();
    static GroupNameLists& lists();

    // Places 0, 1, 2, 3, 5 to 10 and then 4 of the group whose first is
    // firstIndex as attributes under their keys (default 0); writing then
    // ends the attribute list.
    static void exchangeXml(XmlElement& element, int firstIndex, int writing, ParamBlockEngine* engine);
};

// Reads a filter-module preset (archive-aware): when the file's first element
// is "FilterModule", its places, name and built-in effects are read into the
// module at firstIndex under a full load (missing attributes take their
// defaults; skipCore leaves the filter controls alone), and the engine's load
// flags are then restored. Any other file changes nothing. 1 when read.
int loadFilterModulePreset(int firstIndex, const char* path, RhEngine& engine, int skipCore);
