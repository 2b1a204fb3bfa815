/*
 * Keeps each rack value in the unit's own field first and then hands it to the curve distortion
 * engine under the engine's index. During construction forwarding_ is false, so values are only
 * stored. The first reset resumes the engine and loads the program into it, and from then on
 * parameter changes, audio and texts go straight through.
 */
#include "FlameDistortion.h"

#include "ValueConversions.h"

#include <cstring>

namespace {

// Unit index -> engine index; the ninth is "Quality".
const int kEngineIndex[9] = {CurveDistortion::Mix,      CurveDistortion::PreGain,  CurveDistortion::PreType,
                             CurveDistortion::PreFilter, CurveDistortion::Shaper,   CurveDistortion::PostGain,
                             CurveDistortion::PostType,  CurveDistortion::PostFilter, CurveDistortion::Quality};

} // namespace

// Index 8, "Quality", is accepted here although the rack has only eight parameters.
int FlameDistortion::engineIndex(int index) { return index >= 0 && index < 9 ? kEngineIndex[index] : -1; }

FlameDistortion::FlameDistortion() : RackUnit(17, 1)
{
    // Shape 1 ("Heat") as the choice value 0.02. The values stay in the
    // program: the engine starts from its own state at the first reset.
    const float program0[] = {1.0f, 0.75f, 0.0f, 0.75f, 0.02f, 0.75f, 0.0f, 0.75f};
    finishConstruction(program0, "init");
    forwarding_ = true;
    engine_.clearState();
}

// The index goes into kEngineIndex unchecked, so it must be within 0 to 8.
void FlameDistortion::applyParameter(int index, float value)
{
    storeField(index, value);
    if (!forwarding_)
        return;
    // The engine takes a shape as step / 21: the unit's 0.02 is step 1 and goes over as 1/21,
    // about 0.048.
    if (index == 4) {
        // Choice k (k/50) selects shape k; steps beyond the shapes keep it.
        engine_.setParameter(CurveDistortion::Shaper, static_cast<float>(parameterValueToIndex(value)) / 21.0f);
    } else {
        engine_.setParameter(kEngineIndex[index], value);
    }
}

float FlameDistortion::readParameter(int index)
{
    const float stored = field(index);
    if (index != 4)
        return stored;
    const int step = parameterValueToIndex(stored);
    if (step >= 0 && step < kFactoryShapeCount)
        return stored;
    // Before forwarding starts the engine's shape says nothing about this unit, so the stored
    // value is answered even when its step is out of range.
    return forwarding_ ? indexToParameterValue(engine_.shapeIndex()) : stored;
}

void FlameDistortion::setProgram(int index)
{
    if (index != 0)
        return;
    RackUnit::setProgram(0);
    // The base class loads the rack parameters; "Quality" is not one of them and has to be sent
    // separately.
    if (forwarding_)
        engine_.setParameter(CurveDistortion::Quality, quality_);
}

void FlameDistortion::setProgramQuality(float value)
{
    quality_ = value;
    // This does not wait for forwarding_. The copy in quality_ is what setProgram sends again
    // after the first resume has zeroed the engine.
    engine_.setParameter(CurveDistortion::Quality, value);
}

void FlameDistortion::setProgramName(const char* text)
{
    if (!text)
        return;
    // The program's name holds 23 characters.
    char name[24];
    std::strncpy(name, text, sizeof name - 1);
    // strncpy writes no terminator when the text fills the space.
    name[sizeof name - 1] = '\0';
    RackUnit::setProgramName(name);
}

void FlameDistortion::displayText(int index, char* text) { engine_.getParameterDisplay(kEngineIndex[index], text); }

void FlameDistortion::getParameterLabel(int index, char* text)
{
    // Emptied first, so an index out of range still leaves a valid string.
    text[0] = '\0';
    if (index >= 0 && index < numParams)
        engine_.getParameterLabel(kEngineIndex[index], text);
}

void FlameDistortion::getParameterName(int index, char* text)
{
    text[0] = '\0';
    if (index >= 0 && index < numParams)
        engine_.getParameterName(kEngineIndex[index], text);
}

void FlameDistortion::setSampleRate(float rate)
{
    EffectUnit::setSampleRate(rate);
    engine_.setSampleRate(rate);
}

void FlameDistortion::reset()
{
    // Asked before resume(), because the answer decides whether the program must be loaded again;
    // the loading has to follow resume(), or its zeroing would wipe the values.
    const bool first = !engine_.resumed();
    engine_.resume();
    if (first)
        setProgram(curProgram);
}

void FlameDistortion::processChannels(float* const* inputs, float* const* outputs, int frames)
{
    engine_.processReplacing(inputs, outputs, frames);
}

void FlameDistortion::processAccumulating(float* const* inputs, float* const* outputs, int frames)
{
    engine_.processAccumulating(inputs, outputs, frames);
}

void FlameDistortion::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace)
{
    if (frames <= 0)
        return;
    if (replace)
        engine_.processReplacing(inputs, outputs, frames);
    else
        engine_.processAccumulating(inputs, outputs, frames);
}

bool FlameDistortion::getProductString(char* text)
{
    std::strcpy(text, "Quillmont Curve Distortion");
    return true;
}

int FlameDistortion::canDo(const char* capability) const
{
    if (!capability)
        return -1;
    if (std::strcmp(capability, "plugAsChannelInsert") == 0 || std::strcmp(capability, "plugAsSend") == 0)
        return 1;
    return -1;
}
