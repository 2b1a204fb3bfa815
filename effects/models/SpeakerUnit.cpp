/*
 * Passes stereo sound through an optional pedal model, a convolved speaker impulse and an optional
 * mono stage, then mixes it with the untouched input. Parameter calls store values and forward
 * some to the hosted processors, while a pedal change is only left as a request that the next
 * processed block takes up. The convolver is used in processing and reset only while the speaker
 * slot's flag is held; when a load has it, the block goes on without convolution. Long calls are
 * cut into pieces that fit the dry buffer.
 */
#include "SpeakerUnit.h"

#include "BlockChunks.h"
#include "DspProcessorHost.h"
#include "EffectsRack.h"
#include "KnobCurves.h"
#include "PedalUnits.h"
#include "ProcessorFactory.h"
#include "SimpleString.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUnitName = "Rorezidevu Reveziv";
constexpr int kUnitType = 52;
constexpr int kImagerType = 6;
// Entry 0 of the pedal list means no pedal, so entries 1 to 11 stand for models 0 to 10.
constexpr int kLastPedalEntry = 11;

} // namespace

ThriftshopSpeaker::ThriftshopSpeaker() : ModelEffectUnit(kParameterCount)
{
    dry.initStereo();
    speakerConvolver = new DspProcessorHost(createDspProcessor(28).release());
    speakerConvolver->reset();
    speakerConvolver->setup(2, 2, 44100.0f);
    speakerConvolver->setParameter(1, 0, kConvolverLevel);
    speakerSlot.configure(0, kUnitName, speakerConvolver);
    monoImager = EffectsRack::createUnit(kImagerType);

    StompboxModeler::createPedalHosts(hosts);
    currentModel.store(-1);
    pendingModel.store(-1);

    const float initial[kParameterCount] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f};
    // The convolver, slot, imager and pedal hosts must exist by now, because setParameter passes
    // values straight on to them.
    for (int i = 0; i < kParameterCount; ++i)
        setParameter(i, initial[i]);
    if (monoImager) {
        // Sent after the unit's own values, so these settings have the last word over what the
        // mono parameter just wrote to the imager.
        const float imager[8] = {0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f};
        for (int i = 0; i < 8; ++i)
            monoImager->setParameter(i, imager[i]);
    }
}

ThriftshopSpeaker::~ThriftshopSpeaker()
{
    // The slot is shut down before the convolver it was configured with is deleted, so that a load
    // does not reach a deleted host.
    speakerSlot.shutdown();
    delete speakerConvolver;
    speakerConvolver = nullptr;
    delete monoImager;
}

void ThriftshopSpeaker::setParameter(int index, float value)
{
    EffectUnit::setParameter(index, value);
    switch (index) {
    case kPedal: {
        const int r = parameterValueToIndex(value);
        // Entry 3 requests model 2 and entry 0 requests -1, no pedal. Entries outside the list
        // leave the current pedal in place.
        if (r >= 0 && r <= kLastPedalEntry)
            pedalRequest.store(r - 1, std::memory_order_release);
        break;
    }
    case kTone:
        // Sent to every pedal host, not just the current one, so a pedal chosen later already has
        // this tone.
        for (DspProcessorHost* host : hosts)
            if (host)
                host->setParameter(1, 0, value);
        break;
    case kMono:
        if (monoImager)
            monoImager->setParameter(kImagerStereoImage, value > 0.01f ? 0.0f : 0.5f);
        break;
    case kSpeaker:
        speakerSlot.selectImpulse(parameterValueToIndex(value), sampleRate);
        break;
    default:
        break;
    }
}

void ThriftshopSpeaker::takePedalRequest()
{
    // Takes the request and clears it in one step, so each is carried out once and a newer one is
    // kept for the next block. -1 is a real request, hence the separate kNoRequest.
    const int32_t request = pedalRequest.exchange(kNoRequest, std::memory_order_acq_rel);
    if (request == kNoRequest)
        return;
    // Clears the old sound before the new model becomes current, so the pedal does not start on
    // leftover state.
    reset();
    currentModel.store(request, std::memory_order_release);
    pendingModel.store(request, std::memory_order_relaxed);
}

void ThriftshopSpeaker::processChannels(float* const* inputs, float* const* outputs, int frames)
{
    forEachBlockPiece(inputs, outputs, frames,
                      [this](float* const* in, float* const* out, int n) { processReplacing(in, out, n); });
}

void ThriftshopSpeaker::processReplacing(float* const* inputs, float* const* outputs, int frames)
{
    frames = std::min(frames, int(kAudioBlockFrames));
    if (frames <= 0)
        return;
    for (int c = 0; c < 2; ++c) {
        // The dry copy is saved before anything is written, because outputs may be the same
        // buffers as inputs. The input gain below therefore affects the wet path only.
        std::memcpy(dry.samples[c], inputs[c], size_t(frames) * sizeof(float));
        if (outputs[c] != inputs[c])
            std::memcpy(outputs[c], inputs[c], size_t(frames) * sizeof(float));
    }
    dry.frameCount = uint32_t(frames);
    applyGainRamp(inputRamp, outputs[0], outputs[1], frames, knobToGain(params[kInputLevel]));

    takePedalRequest();
    // With no pedal (-1) the sound goes straight on to the speaker.
    if (currentModel.load(std::memory_order_relaxed) >= 0)
        ModelEffectUnit::processChannels(outputs, outputs, frames);

    // While a load holds the convolver the block passes unconvolved.
    if (speakerSlot.tryBeginProcessing()) {
        speakerConvolver->process(outputs, outputs, frames);
        speakerSlot.endProcessing();
    }
    // Uses the same 0.01 threshold as setParameter, so the imager runs just when it has been told
    // to narrow the image.
    if (params[kMono] > 0.01f && monoImager)
        monoImager->processChannels(outputs, outputs, frames);

    const float m = std::clamp(params[kMix], 0.0f, 1.0f);
    // Curved mix: at m = 0 only dry, at m = 1 only wet, and at 0.5 both weigh 0.75, so the middle
    // does not sink as a linear mix would. The gain knob scales the wet part alone.
    const float wet = knobToGain(params[kGain]) * (1.0f - (1.0f - m) * (1.0f - m));
    const float dryGain = 1.0f - m * m;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            outputs[c][i] = outputs[c][i] * wet + dry.samples[c][i] * dryGain;
}

void ThriftshopSpeaker::setSampleRate(float rate)
{
    if (monoImager)
        monoImager->setSampleRate(rate);
    ModelEffectUnit::setSampleRate(rate);
}

void ThriftshopSpeaker::reset()
{
    ModelEffectUnit::reset();
    // A load running now sets the convolver up at this rate when it ends.
    speakerSlot.sampleRate.store(sampleRate, std::memory_order_relaxed);
    if (speakerSlot.tryBeginProcessing()) {
        speakerConvolver->reset();
        speakerConvolver->setup(2, 2, sampleRate);
        speakerSlot.endProcessing();
    }
}

float ThriftshopSpeaker::getMeterValue()
{
    const int model = currentModel.load(std::memory_order_relaxed);
    // No pedal, a model outside the table or a missing host all read as 0.
    return model >= 0 && model < kMaxModels && hosts[model] ? hosts[model]->getMeter(0) : 0.0f;
}

void ThriftshopSpeaker::getParameterDisplay(int index, char* text, float)
{
    // Shows the stored value; the one passed in is ignored.
    const float value = getParameter(index);
    if (index == kInputLevel || index == kGain)
        formatGainKnobDecibels(text, value);
    else
        std::snprintf(text, kEffectTextSize, "%.2f", double(value));
}

void ThriftshopSpeaker::getParameterLabel(int, char* text) { text[0] = 0; }

void ThriftshopSpeaker::getParameterName(int index, char* text)
{
    static const char* const kNames[kParameterCount] = {"Mix", "Input Level", "", "Tone", "Mono On/Off", "", "", "Gain"};
    std::snprintf(text, kEffectTextSize, "%s", index >= 0 && index < kParameterCount ? kNames[index] : "");
}

int ThriftshopSpeaker::getEffectName(char* text)
{
    std::snprintf(text, kEffectTextSize, "%s", kUnitName);
    return 1;
}

int ThriftshopSpeaker::transferExtraState(XmlElement& element, int, bool writing)
{
    const int32_t inUse[1] = {1};
    return transferImpulseChoices(*this, element, writing, 1, &speakerSlot, inUse, kSpeaker, -1, -1, kUnitName);
}

int ThriftshopSpeaker::isChoiceParameter(int index)
{
    return index >= 0 && index < kParameterCount ? EffectsRack::getParameterKind(kUnitType, index) : 0;
}

void ThriftshopSpeaker::getChoiceText(int index, int choice, SimpleString& text)
{
    // Emptied first, so an index outside the parameters yields an empty text rather than an old
    // one.
    text.assign("");
    if (index >= 0 && index < kParameterCount)
        EffectsRack::getValueText(kUnitType, index, choice, text);
}

int ThriftshopSpeaker::getProcessorParameter(int, int) { return kNotPassed; }
