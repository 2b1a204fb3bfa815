#pragma once
// Effect type 52, "Rorezidevu Reveziv": a speaker simulation. An optional
// pedal model (the multi-pedal's eleven) colours the input, a speaker
// impulse chosen from the unit's impulse folder (no "Bypass" entry) is
// convolved with it, an optional mono fold-down follows, and the result is
// mixed with the untouched input.
//
// The mono fold-down is the rack's Imager (type 6), made through the unit
// registry; where that type is not registered the fold-down is left out.
// A pedal choice takes effect at the start of the next processing call,
// where the audio thread resets every pedal and changes the model, so that
// no processor is reset under the audio thread's feet.
#include "AudioBlock.h"
#include "GainRamp.h"
#include "ImpulseLoader.h"
#include "ModelEffectUnit.h"

class ThriftshopSpeaker : public ModelEffectUnit {
public:
    static constexpr int kParameterCount = 8;
    static constexpr int kMix = 0, kInputLevel = 1, kPedal = 2, kTone = 3, kMono = 4, kSpeaker = 5, kGain = 7;
    static constexpr int kImagerStereoImage = 1;
    static constexpr float kConvolverLevel = 0.3f;

    ThriftshopSpeaker();
    ~ThriftshopSpeaker() override;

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
    float getMeterValue() override;

    int isChoiceParameter(int index) override;
    void getChoiceText(int index, int choice, SimpleString& text) override;
    // The unit routes its parameters itself: nothing goes through the map.
    int getProcessorParameter(int index, int model) override;

    // One call of at most 128 frames.
    void processReplacing(float* const* inputs, float* const* outputs, int frames);

    ImpulseSlot speakerSlot;
    DspProcessorHost* speakerConvolver = nullptr;  // owned
    EffectUnit* monoImager = nullptr;              // owned; null when type 6 is not registered
    GainRampState inputRamp;
    AudioBlock dry;
    // The model asked for by the last pedal choice (-1 off), until the audio
    // thread takes it; kNoRequest when none waits.
    static constexpr int32_t kNoRequest = -100;
    std::atomic<int32_t> pedalRequest{kNoRequest};

private:
    void takePedalRequest();
};
