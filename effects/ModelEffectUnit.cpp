/*
 * Runs one of several hosted processors and swaps between them without a click. Parameter changes
 * go to every used host, so a model that is not playing already has current settings when it is
 * chosen. Choosing a model only publishes a request; processChannels picks it up at the start of a
 * block, fades down, exchanges and resets, then fades up over later blocks. Display texts are
 * built from the current model's processor through the same index mapping that setParameter uses.
 */
#include "ModelEffectUnit.h"

#include "DspProcessorHost.h"
#include "SimpleString.h"
#include "StereoBuffer.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Bounds the count in mapValue if a unit never answers with an empty text.
constexpr int kMaxChoices = 999;

void copyText(char* destination, const char* source, size_t size)
{
    std::snprintf(destination, size, "%s", source);
}

} // namespace

ModelEffectUnit::ModelEffectUnit(int parameters) : EffectUnit(parameters) {}

ModelEffectUnit::~ModelEffectUnit()
{
    for (DspProcessorHost*& host : hosts) {
        delete host;
        host = nullptr;
    }
}

int ModelEffectUnit::usedHostCount() const
{
    int n = 0;
    // Stops at the first null, so a host placed after a gap gets no setup, reset or parameters.
    while (n < kMaxModels && hosts[n])
        ++n;
    return n;
}

float ModelEffectUnit::rampMagnitude() const
{
    // A divisor of 2 halves the step to 0.00015 and so doubles the fade's length.
    return useStepDivisor ? kRampStep / rampStepDivisor : kRampStep;
}

void ModelEffectUnit::takeSwitchRequest()
{
    // Pairs with the release increment in setParameter, which makes the pendingModel stored before
    // it visible here. Several requests between two blocks are taken as one, with the newest
    // model.
    const uint32_t requests = switchRequests.load(std::memory_order_acquire);
    if (requests == seenRequests_)
        return;
    seenRequests_ = requests;
    // A new request restarts the fade-out from full gain.
    fading = true;
    rampGain = 1.0f;
    rampTarget = 0.0f;
    rampStep = -rampMagnitude();
    if (!playedSinceReset.load(std::memory_order_relaxed)) {
        // Nothing was heard since the last reset: nothing to fade out.
        fading = false;
        currentModel.store(pendingModel.load(std::memory_order_relaxed), std::memory_order_release);
    }
}

void ModelEffectUnit::processChannels(float* const* inputs, float* const* outputs, int frames)
{
    takeSwitchRequest();
    if (fading) {
        const float g0 = rampGain;
        float g1 = g0;
        if (g0 != rampTarget) {
            // The gain advances once per block: 512 frames from full gain give 1 - 512 * 0.0003 =
            // 0.8464. The test below stops it at the target, so a long block cannot overshoot.
            g1 = g0 + float(frames) * rampStep;
            if ((rampStep > 0.0f && g1 >= rampTarget) || (rampStep <= 0.0f && g1 <= rampTarget))
                g1 = rampTarget;
            rampGain = g1;
        }
        // Before the processor: in place, input and output are one and get both ramps.
        rampStereoBuffers(inputs[0], inputs[1], frames, g0, g1);
        rampStereoBuffers(outputs[0], outputs[1], frames, g0, g1);
        if (std::fabs(rampGain - rampTarget) <= 0.001f) {
            // Both fades end here, and the gain tells which: near 0 the fade-out is done and the
            // exchange is due, near 1 the fade-in is done.
            if (g1 < 0.5f) {
                currentModel.store(pendingModel.load(std::memory_order_relaxed), std::memory_order_release);
                reset();
                rampTarget = 1.0f;
                rampStep = rampGain > 1.0f ? -rampMagnitude() : rampMagnitude();
            } else {
                fading = false;
            }
        }
    }
    processDirect(inputs, outputs, frames);
    // An empty call produced no sound, so it must not make the next change fade. This also sets
    // the flag again after the reset at an exchange.
    if (frames > 0)
        playedSinceReset.store(true, std::memory_order_relaxed);
}

void ModelEffectUnit::processDirect(float* const* inputs, float* const* outputs, int frames)
{
    const int model = currentModel.load(std::memory_order_relaxed);
    // Without a usable host nothing is called, and the outputs stay as they are. The host takes
    // outputs before inputs, the reverse of this method.
    if (model >= 0 && model < kMaxModels && hosts[model])
        hosts[model]->process(outputs, inputs, frames);
}

void ModelEffectUnit::setSampleRate(float rate)
{
    sampleRate = rate;
    playedSinceReset.store(false, std::memory_order_relaxed);
    // Prepares all used hosts, not just the current one, so a later exchange needs only a reset.
    for (int k = 0; k < usedHostCount(); ++k)
        hosts[k]->setup(2, 2, rate);
    reset();
}

void ModelEffectUnit::reset()
{
    playedSinceReset.store(false, std::memory_order_relaxed);
    for (int k = 0; k < usedHostCount(); ++k)
        hosts[k]->reset();
}

void ModelEffectUnit::setProcessingMode(int mode)
{
    processingMode = mode;
    for (DspProcessorHost* host : hosts)
        if (host)
            host->numSideInputs = std::min(mode, 2);
}

float ModelEffectUnit::getMeterValue()
{
    const int model = currentModel.load(std::memory_order_relaxed);
    return hosts[model] ? hosts[model]->getMeter(0) : 0.0f;
}

float ModelEffectUnit::getParameter(int index) { return EffectUnit::getParameter(index); }

float ModelEffectUnit::mapValue(int index, float value)
{
    // Other parameters pass through unscaled.
    if (isChoiceParameter(index) != 1)
        return value;
    SimpleString text;
    int count = 0;
    while (count < kMaxChoices) {
        // Cleared each time, so an override that writes nothing ends the list instead of repeating
        // the previous text.
        text.assign("");
        getChoiceText(index, count, text);
        if (text.isEmpty())
            break;
        ++count;
    }
    // A single choice would divide by zero below.
    if (count < 2)
        return value;
    // With five choices, step 2 becomes 2 / 4 = 0.5.
    return float(parameterValueToIndex(value)) / float(count - 1);
}

void ModelEffectUnit::setParameter(int index, float value)
{
    // The unit keeps the value as given; only the processors receive the mapped one.
    EffectUnit::setParameter(index, value);
    const float mapped = mapValue(index, value);
    const int used = usedHostCount();
    for (int k = 0; k < used; ++k) {
        const int p = getProcessorParameter(index, k);
        // Negative answers are markers, not processor indices. The mapping is asked per host, as
        // models may place a parameter differently.
        if (p >= 0)
            hosts[k]->setParameter(p, 0, mapped);
    }
    if (index == getChannelLinkParameter())
        for (int k = 0; k < used; ++k)
            hosts[k]->setChannelLink(static_cast<int>(value));
    if (index != findModelParameter())
        return;

    const int model = parameterValueToIndex(value);
    if (model < 0 || model >= kMaxModels || !hosts[model])
        return;
    // Both must match. If model 1 plays while 2 is pending, asking for 1 again still needs a
    // request to call the change off.
    if (model == currentModel.load(std::memory_order_acquire) &&
        model == pendingModel.load(std::memory_order_relaxed))
        return;
    switchText[0] = 0;
    switchCounter = 1;
    switchEntries.clear();
    pendingModel.store(model, std::memory_order_relaxed);
    // Must come after the pendingModel store, or the audio thread could take the request with the
    // previous model.
    switchRequests.fetch_add(1, std::memory_order_release);
}

int ModelEffectUnit::getProcessorParameter(int index, int) { return index; }

int ModelEffectUnit::findModelParameter()
{
    const int model = currentModel.load(std::memory_order_relaxed);
    // The mapping is asked under the playing model, not the pending one.
    for (int p = 0; p < kMaxEffectParameters; ++p)
        if (getProcessorParameter(p, model) == kSelectsModel)
            return p;
    return -1;
}

int ModelEffectUnit::getChannelLinkParameter() { return -1; }

float ModelEffectUnit::processorValue(int processorIndex, int index)
{
    DspProcessorHost* host = hosts[currentModel.load(std::memory_order_relaxed)];
    return host ? host->setParameter(processorIndex, 1, mapValue(index, getParameter(index))) : 0.0f;
}

void ModelEffectUnit::getParameterDisplay(int index, char* text, float)
{
    const int p = getProcessorParameter(index, currentModel.load(std::memory_order_relaxed));
    // Tested before the general negative case, which would otherwise swallow this marker and leave
    // the text untouched.
    if (p == kShownAsValue) {
        std::snprintf(text, kEffectTextSize, "%.2f", double(getParameter(index)));
        return;
    }
    if (p < 0)
        return;
    const double r = processorValue(p, index);
    char name[kEffectTextSize] = "";
    char label[kEffectTextSize] = "";
    getParameterName(index, name);
    getParameterLabel(index, label);
    const char* format;
    if (strcasecmp(name, "Mix") == 0 || strcasecmp(label, "%") == 0)
        format = "%.0f";
    else if (strcasecmp(label, "s") == 0)
        format = "%.3f";
    else if (strcasecmp(label, "HZ") == 0)
        format = r <= 12.0 ? "%.1f" : "%.0f";
    else
        format = (std::fabs(r) < 0.001 || std::fabs(r - 1.0) < 0.001) ? "%.0f" : "%.2f";
    std::snprintf(text, kEffectTextSize, format, r);
}

void ModelEffectUnit::getParameterLabel(int index, char* text)
{
    // Leaves an empty label when there is no host, no mapped parameter or no unit.
    text[0] = 0;
    DspProcessorHost* host = hosts[currentModel.load(std::memory_order_relaxed)];
    const int p = getProcessorParameter(index, currentModel.load(std::memory_order_relaxed));
    if (host && p >= 0) {
        ProcessorInfo info;
        if (host->describe(info) && info.params && p < info.paramCount && info.params[p].unit)
            copyText(text, info.params[p].unit, kEffectTextSize);
    }
    char name[kEffectTextSize] = "";
    getParameterName(index, name);
    // Comes last so that it replaces whatever unit the processor reported.
    if (strcasecmp(name, "Ratio") == 0)
        copyText(text, ": 1", kEffectTextSize);
}

void ModelEffectUnit::setProgramName(const char* text) { copyText(programName, text ? text : "", sizeof programName); }

// Can write up to 32 bytes, so the caller's buffer must hold that many.
void ModelEffectUnit::getProgramName(char* text) { copyText(text, programName, sizeof programName); }

int ModelEffectUnit::getVendorVersion() { return 1000; }

bool ModelEffectUnit::getVendorText(char* text)
{
    copyText(text, "Quillmont", kEffectTextSize);
    return true;
}

int ModelEffectUnit::getProductText(char* text) { return getEffectName(text); }
