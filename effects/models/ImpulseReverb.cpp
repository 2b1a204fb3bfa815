/*
 * Stereo convolution effect: the input is equalised, fed side by side to the convolver of each
 * enabled slot, and their outputs are mixed with the unequalised input through ramped gains.
 * Choice parameters go to the slots, whose load jobs fill the convolvers on worker threads, while
 * the band, Q and input parameters are passed on to the equaliser. Audio and load jobs share each
 * convolver through its slot's busy flag, which the audio side only tries. The slots must be shut
 * down before their convolvers are deleted.
 */
#include "ImpulseReverb.h"

#include "BlockChunks.h"
#include "DspProcessorHost.h"
#include "EffectsRack.h"
#include "KnobCurves.h"
#include "ProcessorFactory.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Also the folder name given to the slots, so changing it changes which impulses are listed, not
// just the name shown.
constexpr const char* kUnitName = "Quessaly";
constexpr int kEqualiserType = 9;

// Channels already in place are skipped, and memmove allows buffers that partly overlap.
void copyChannels(float* const* to, const float* const* from, int frames)
{
    for (int c = 0; c < 2; ++c)
        if (to[c] != from[c])
            std::memmove(to[c], from[c], size_t(frames) * sizeof(float));
}

} // namespace

void GainKnobRamp::retarget(float newTarget)
{
    if (current < 0.0f)
        current = newTarget;
    target = newTarget;
    step = current <= target ? 0.001f : -0.001f;
}

float GainKnobRamp::advance()
{
    if (current != target) {
        // Steps rarely land exactly on the target, so an overshoot is cut back to it; otherwise
        // the ramp would never compare equal and stop.
        current += step;
        if ((step > 0.0f && current >= target) || (step < 0.0f && current <= target))
            current = target;
    }
    return current;
}

ImpulseReverb::ImpulseReverb() : EffectUnit(1, kParameterCount)
{
    dry.initStereo();
    for (auto& flag : enabled)
        flag.store(0);
    for (GainKnobRamp& ramp : levelRamps) {
        ramp.target = -1.0f;
        ramp.current = -1.0f;
    }
    setTailKind(1);

    equaliser = EffectsRack::createUnit(kEqualiserType);
    if (equaliser) {
        equaliser->setParameter(7, 0.15f);
        equaliser->setParameter(8, 0.5f);
    }
    for (int s = 0; s < kSlots; ++s) {
        convolvers[s] = new DspProcessorHost(createDspProcessor(28).release());
        convolvers[s]->reset();
        convolvers[s]->setup(2, 2, 44100.0f);
        convolvers[s]->setParameter(1, 0, kConvolverLevel);
        wet[s].initStereo();
        // The slot is given a bypass entry, so index 0 of its list is "Bypass" and files start at
        // 1; chooseSlotImpulse relies on this.
        slots[s].configure(1, kUnitName, convolvers[s]);
    }
    // Comes last because setParameter forwards to the equaliser and the slots, which must be set
    // up by then.
    for (int i = 0; i < kParameterCount; ++i)
        setParameter(i, i == kChoiceA || i == kChoiceB ? 0.0f : 0.5f);
}

ImpulseReverb::~ImpulseReverb()
{
    // No load job may reach a convolver once it is gone.
    for (ImpulseLoader& slot : slots)
        slot.shutdown();
    for (DspProcessorHost*& host : convolvers) {
        delete host;
        host = nullptr;
    }
    delete equaliser;
}

// Maps a unit parameter to the equaliser's own number, or -1 when the equaliser has no part in it.
// The six bands become 0 to 5, so kFirstBand + 2 gives 2.
int ImpulseReverb::equaliserParameter(int index)
{
    if (index >= kFirstBand && index < kFirstBand + 6)
        return index - kFirstBand;
    if (index == kQ)
        return 7;
    if (index == kInput)
        return 8;
    return -1;
}

void ImpulseReverb::setParameter(int index, float value)
{
    // Stored first, for every parameter. Restoring a saved state calls this base version directly,
    // which stores a choice without starting a load.
    EffectUnit::setParameter(index, value);
    if (index == kChoiceA || index == kChoiceB) {
        chooseSlotImpulse(index == kChoiceA ? 0 : 1, value);
        return;
    }
    const int e = equaliserParameter(index);
    if (e >= 0 && equaliser)
        equaliser->setParameter(e, value);
}

// Choice 0 only turns the slot off; the slot keeps its last index and the convolver its impulse.
// Going from 3 to 0 and back to 3 therefore queues no second load, as selectImpulse sees an
// unchanged index.
void ImpulseReverb::chooseSlotImpulse(int s, float value)
{
    const int choice = parameterValueToIndex(value);
    enabled[s].store(choice != 0 ? 1 : 0, std::memory_order_release);
    if (choice != 0)
        slots[s].selectImpulse(choice, sampleRate);
}

void ImpulseReverb::processChannels(float* const* inputs, float* const* outputs, int frames)
{
    forEachBlockPiece(inputs, outputs, frames,
                      [this](float* const* in, float* const* out, int n) { processReplacing(in, out, n); });
}

void ImpulseReverb::processReplacing(float* const* inputs, float* const* outputs, int frames)
{
    frames = std::min(frames, int(kAudioBlockFrames));
    if (frames <= 0)
        return;
    // Taken before the outputs are written, which would destroy the input if both are the same
    // buffers.
    for (int c = 0; c < 2; ++c)
        std::memcpy(dry.samples[c], inputs[c], size_t(frames) * sizeof(float));
    dry.frameCount = uint32_t(frames);

    // Equalised into the outputs; the convolvers hear that, dry keeps the input.
    if (equaliser)
        equaliser->processChannels(inputs, outputs, frames);
    else
        copyChannels(outputs, inputs, frames);

    // Each flag is read once per block, so the mixing loop below agrees with which wet buffers
    // were filled even if a choice changes meanwhile.
    bool active[kSlots];
    for (int s = 0; s < kSlots; ++s) {
        wet[s].frameCount = uint32_t(frames);
        active[s] = enabled[s].load(std::memory_order_acquire) != 0;
        if (!active[s])
            continue;
        float* wetChannels[2] = {wet[s].samples[0], wet[s].samples[1]};
        if (slots[s].tryBeginProcessing()) {
            convolvers[s]->process(wetChannels, outputs, frames);
            slots[s].endProcessing();
        } else {
            // A load holds the convolver: the slot carries the equalised input.
            copyChannels(wetChannels, outputs, frames);
        }
    }

    // Mix 0 leaves only dry and mix 1 only wet, and both curves stay high in between: at 0.5 dry
    // is 0.75 g and wet 0.4 * 0.75 = 0.3 g.
    const float m = std::clamp(params[kMix], 0.0f, 1.0f);
    const float g = knobToGain(params[kOutput]);
    wetRamp.retarget(0.4f * g * (1.0f - (1.0f - m) * (1.0f - m)));
    dryRamp.retarget(g * (1.0f - m * m));
    // Balance 0 plays slot A alone and 1 slot B alone; at 0.5 each has 0.75.
    const float b = std::clamp(params[kBalance], 0.0f, 1.0f);
    levelRamps[0].retarget(1.0f - b * b);
    levelRamps[1].retarget(1.0f - (1.0f - b) * (1.0f - b));

    for (int i = 0; i < frames; ++i) {
        const float w = wetRamp.advance();
        const float d = dryRamp.advance();
        // An inactive slot's level ramp stands still, and its wet buffer, which may hold an older
        // block, is not read.
        const float gA = active[0] ? levelRamps[0].advance() * w : 0.0f;
        const float gB = active[1] ? levelRamps[1].advance() * w : 0.0f;
        for (int c = 0; c < 2; ++c) {
            const float a = active[0] ? wet[0].samples[c][i] * gA : 0.0f;
            const float bSample = active[1] ? wet[1].samples[c][i] * gB : 0.0f;
            // Replaces the equalised signal, which sat in the outputs only as the convolvers'
            // feed.
            outputs[c][i] = bSample + a + dry.samples[c][i] * d;
        }
    }
}

void ImpulseReverb::setSampleRate(float rate)
{
    // Stored before reset, which passes this field on to the slots and convolvers.
    sampleRate = rate;
    if (equaliser)
        equaliser->setSampleRate(rate);
    reset();
}

void ImpulseReverb::reset()
{
    if (equaliser)
        equaliser->reset();
    for (int s = 0; s < kSlots; ++s) {
        // A load running now sets the convolver up at this rate when it ends.
        slots[s].sampleRate.store(sampleRate, std::memory_order_relaxed);
        if (!slots[s].tryBeginProcessing())
            continue;
        convolvers[s]->reset();
        convolvers[s]->setup(2, 2, sampleRate);
        slots[s].endProcessing();
    }
    // Back to the unset mark, so the balance levels jump to their targets in the next block;
    // wetRamp and dryRamp glide on from where they are.
    for (GainKnobRamp& ramp : levelRamps) {
        ramp.target = -1.0f;
        ramp.current = -1.0f;
    }
}

void ImpulseReverb::getParameterDisplay(int index, char* text, float value)
{
    text[0] = 0;
    const int e = equaliserParameter(index);
    if (e >= 0) {
        if (equaliser)
            equaliser->getParameterDisplay(e, text, value);
        return;
    }
    if (index == kOutput) {
        formatGainKnobDecibels(text, getParameter(index));
        return;
    }
    std::snprintf(text, kEffectTextSize, "%.2f", double(getParameter(index)));
}

void ImpulseReverb::getParameterLabel(int index, char* text)
{
    text[0] = 0;
    const int e = equaliserParameter(index);
    if (e >= 0 && equaliser)
        equaliser->getParameterLabel(e, text);
}

void ImpulseReverb::getParameterName(int index, char* text)
{
    text[0] = 0;
    const int e = equaliserParameter(index);
    // Input belongs to the equaliser but is named here, not by the equaliser. The two choice
    // parameters get an empty name.
    if (e >= 0 && index != kInput) {
        if (equaliser)
            equaliser->getParameterName(e, text);
        return;
    }
    const char* name = index == kMix ? "Mix" : index == kInput ? "Input" : index == kBalance ? "Balance"
                     : index == kOutput ? "Output" : "";
    std::snprintf(text, kEffectTextSize, "%s", name);
}

int ImpulseReverb::transferExtraState(XmlElement& element, int, bool writing)
{
    const int32_t inUse[kSlots] = {enabled[0].load(), enabled[1].load()};
    // Slots that are off are left out when writing. Passing slot 0's own folder name makes reading
    // use that slot's listing, and -1 fills the place of a third slot's parameter.
    return transferImpulseChoices(*this, element, writing, kSlots, slots, inUse, kChoiceA, kChoiceB, -1,
                                  slots[0].folderName.text());
}

int ImpulseReverb::getEffectName(char* text)
{
    std::snprintf(text, kEffectTextSize, "%s", kUnitName);
    return 1;
}

void ImpulseReverb::setProgramName(const char* text)
{
    // Null becomes an empty name, and a longer text is cut to fit.
    std::snprintf(programName, sizeof programName, "%s", text ? text : "");
}

void ImpulseReverb::getProgramName(char* text) { std::snprintf(text, sizeof programName, "%s", programName); }

int ImpulseReverb::getProductString(char* text) { return getEffectName(text); }

int ImpulseReverb::getVendorVersion() { return 1000; }
