#pragma once
// A layer's waveshaper: 12 places (layer offsets 409 to 420) - the switch,
// the shape type, its speed or position, depth, gain, mix, tone, the bit
// crusher and rate reducer with their animations, and the name's place. The
// keys and display names are shared by every object of the class.
#include "GroupParamBlock.h"

class ParameterSerializer;
class XmlElement;

class WaveshaperParamBlock : public GroupParamBlock {
public:
    static constexpr int kParameterCount = 12;
    static constexpr int kNamePlace = 11;

    WaveshaperParamBlock();
    static GroupNameLists& lists();
};

// The waveshaper whose first place is `first` as an element's content: the
// 12 places through the engine's float exchange under their keys (default
// 0), then "NameStr", the engine's text of place first + 11 ("untitled" when
// a read finds none); writing ends the attribute list.
void exchangeWaveshaperXml(XmlElement& element, int first, bool write, ParameterSerializer& engine);
