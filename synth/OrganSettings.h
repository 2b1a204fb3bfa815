#pragma once
// The parameter block of a layer's drawbar organ: nine manual drawbars, two
// pedal drawbars, percussion, vibrato, speaker and the wear-and-tear
// controls, 29 normalised values. Parameters 9 and 12 are reserved: no key,
// no name, never stored.
#include "ParamBlock.h"

class XmlElement;

class OrganSettings : public DefinedParamBlock {
public:
    static constexpr int kParameterCount = 29;
    enum Index {
        kDrawbar1 = 0,
        kPedal1 = 10,
        kPedal2 = 11,
        kSpeakerOn = 13,
        kVibratoOn = 14,
        kVibratoChoice = 15,
        kPercussionOn = 16,
        kPercussionSoft = 17,
        kPercussionFast = 18,
        kPercussionThird = 19,
        kSpeakerMode = 20,
        kKeyClick = 21,
        kMotorHum = 22,
        kAge = 23,
        kCrosstalk = 24,
        kFoldback = 25,
        kMutesDrawbar9 = 26,
        kLegato = 27,
        kDamp = 28
    };

    OrganSettings();
    ~OrganSettings() override;

    void defineNames() override;
    ParamDefinitionTable* definitionTable() override;
    int serializeBlock(XmlElement& element, ParamBlockEngine* engine, int mode) override;
    // Reads (writing 0) or writes every stored parameter at base + index with
    // its default; a write ends the element's attribute list.
    int serialize(XmlElement& element, int base, int writing, ParamBlockEngine* engine);

    // The value a patch without the attribute reads.
    static float defaultValue(int index);
    // All 29 defaults.
    static void defaultValues(float* out);
};
