#pragma once
// Effect type 53, "Quessaly": a convolution reverb. The input passes the
// rack's 7-band graphic equaliser, is convolved with up to two impulse
// responses chosen from the unit's impulse folder (each slot loaded on a
// background job), the two are mixed by a balance and the result by a
// wet/dry mix and an output gain. While a slot loads, its wet path carries
// the equalised input.
//
// The equaliser is the rack's own unit of type 9, made through the unit
// registry; where that type is not registered the input passes unequalised
// and the equaliser's parameters have no names or texts.
#include "AudioBlock.h"
#include "EffectUnit.h"
#include "ImpulseLoader.h"

class DspProcessorHost;

// A gain that moves towards its target by a fixed step per frame; a current
// value below 0 means "unset" (the first target is taken at once).
struct GainKnobRamp {
    float target = 0.0f;
    float step = 0.001f;
    float current = 0.0f;

    // Points the step towards target (+-0.001) after an unset value jumped there.
    void retarget(float newTarget);
    float advance();
};

class ImpulseReverb : public EffectUnit {
public:
    static constexpr int kParameterCount = 15;
    static constexpr int kSlots = 2;
    static constexpr int kMix = 0, kInput = 1, kChoiceA = 2, kBalance = 4, kChoiceB = 5, kOutput = 7;
    static constexpr int kFirstBand = 8, kQ = 14;
    // The convolvers' "Level" 0.3: -8 dB.
    static constexpr float kConvolverLevel = 0.3f;

    ImpulseReverb();
    ~ImpulseReverb() override;

    // In pieces of at most 128 frames.
    void processChannels(float* const* inputs, float* const* outputs, int frames) override;
    void setSampleRate(float rate) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    void setParameter(int index, float value) override;
    int transferExtraState(XmlElement& element, int extra, bool writing) override;
    int getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;
    void reset() override;

    // ---- appended operations
    virtual void setProgramName(const char* text);
    virtual void getProgramName(char* text);
    virtual int getProductString(char* text);
    virtual int getVendorVersion();

    // One call of at most 128 frames (the rack's replacing process).
    void processReplacing(float* const* inputs, float* const* outputs, int frames);

    EffectUnit* equaliser = nullptr;  // owned; null when type 9 is not registered
    DspProcessorHost* convolvers[kSlots] = {};
    AudioBlock wet[kSlots];
    std::atomic<int32_t> enabled[kSlots];
    char programName[32] = {};
    AudioBlock dry;
    ImpulseSlot slots[kSlots];
    GainKnobRamp wetRamp, dryRamp;
    GainKnobRamp levelRamps[kSlots];

protected:
    // A choice of slot s (0 or 1): entry 0 ("Bypass") silences the slot and
    // keeps its impulse, any other entry turns it on and selects that entry.
    void chooseSlotImpulse(int s, float value);
    // The equaliser parameter behind a unit parameter, or -1.
    static int equaliserParameter(int index);
};
