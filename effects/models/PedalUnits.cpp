/*
 * Defines the pedal-style units by tables that tie each knob to a parameter of the processor
 * behind it, with DeclaredModelUnit doing the common work. Most units need no more than their
 * declaration. The exceptions override a few methods to apply a level after the processor or to
 * write their own texts. CryingWah goes furthest: it runs a complete StompComp behind its wah and
 * passes three of its own parameters on to it.
 */
#include "PedalUnits.h"

#include "KnobCurves.h"

#include <cstdio>

namespace {

// ---- type 34
const ModelParameterDeclaration kStompboxParameters[] = {
    {"Drive", 0}, {"Tone", 1}, {"Level", 2}, {"Model", kModelSelector}};
// The position is the "Model" choice and the value is the processor type, so counting from 0,
// model 4 is type 10. Reordering the list would change which pedal a given choice selects.
const int kPedalTypes[StompboxModeler::kPedalCount] = {0, 1, 2, 3, 10, 12, 4, 5, 9, 8, 7};
const FixedProcessorSetting kPedalSettings[] = {{0, 0.5f}, {1, 0.5f}};

// ---- type 35
const ModelParameterDeclaration kFuzzParameters[] = {
    {"Sustain", 0}, {"Tone (mellow-bright)", 1}, {"Level", 2}, {"Octave/Sustain", 3}};
const int kFuzzType[] = {11};

// ---- type 36
const ModelParameterDeclaration kMetalzoneParameters[] = {
    {"Drive", 0}, {"Low", 1}, {"Mid", 3}, {"High", 4}, {"Level", 2}};
// Knob order and processor order differ: the third knob, "Mid", drives parameter 3, while
// parameter 2 belongs to "Level".
const int kMetalzoneType[] = {6};

// ---- type 39
const ModelParameterDeclaration kStompCompParameters[] = {
    {"Input", 3}, {"Sustain", 0}, {"Release", 1}, {"Level", kValueOnly}};
// "Level" reaches no processor parameter; processChannels applies it as a gain afterwards.
const int kStompCompType[] = {17};

// ---- type 40
const ModelParameterDeclaration kPrecisionParameters[] = {
    {"Input", 4}, {"Ratio", 2}, {"Sustain", 0}, {"Release", 1}, {"Level", 3}};
// Here "Level" is the processor's own parameter 3, so this unit needs no gain stage like the one
// in StompComp.
const int kPrecisionType[] = {18};

// ---- type 41
const ModelParameterDeclaration kStudioEqParameters[] = {
    {"EQ1 Gain", 0}, {"EQ1 Frequency", 1}, {"EQ1 Q", 2}, {"EQ1 Mode", 3},
    {"EQ2 Gain", 4}, {"EQ2 Frequency", 5}, {"EQ2 Q", 6}, {"EQ2 Mode", 7}};
const int kStudioEqType[] = {19};

// ---- type 47
const ModelParameterDeclaration kSanZParameters[] = {
    {"Drive", 1}, {"Low", 4}, {"High", 5}, {"Mic", 7}, {"Mod", 8}, {"Amp", 9}, {"Master", 3}};
const int kSanZType[] = {29};

// ---- type 45 (names of 3 to 5 are the embedded compressor's)
const ModelParameterDeclaration kWahParameters[] = {
    {"Pedal", 0},           {"Env. Sensitivity", 3}, {"Env. Attack time", 4}, {nullptr, kValueOnly},
    {nullptr, kValueOnly}, {nullptr, kValueOnly},    {"Makeup Gain", kValueOnly}};
// The three entries without a name are answered by the compressor, through the overrides further
// down.
const int kWahType[] = {27};
// Depth, speed, sync and polarity: the wah follows the pedal and the envelope only.
const FixedProcessorSetting kWahSettings[] = {{2, 0.0f}, {1, 0.0f}, {7, 0.0f}, {5, 0.0f}};

// Takes the length from the array's type, so a declaration's parameter count follows its table by
// itself.
template <int N>
constexpr int countOf(const ModelParameterDeclaration (&)[N])
{
    return N;
}

// Passing the value through "%s" keeps a percent sign in it from being read as a format; longer
// text is cut to kEffectTextSize.
void writeText(char* text, const char* value) { std::snprintf(text, kEffectTextSize, "%s", value); }

} // namespace

// ---------------------------------------------------------------- type 34

const ModelUnitDeclaration StompboxModeler::kDeclaration = {
    34, countOf(kStompboxParameters), kStompboxParameters, kPedalCount, kPedalTypes, -1, kPedalSettings, 2};

StompboxModeler::StompboxModeler() : DeclaredModelUnit(kDeclaration) {}

// Uses the same declaration as the unit, so the caller's array must have room for kPedalCount
// pointers.
void StompboxModeler::createPedalHosts(DspProcessorHost** slots) { buildModelHosts(kDeclaration, slots); }

// ---------------------------------------------------------------- type 35

const ModelUnitDeclaration FoxxyFuzz::kDeclaration = {35, countOf(kFuzzParameters), kFuzzParameters, 1, kFuzzType,
                                                      -1, nullptr, 0};

FoxxyFuzz::FoxxyFuzz() : DeclaredModelUnit(kDeclaration) {}

// ---------------------------------------------------------------- type 36

const ModelUnitDeclaration MetalzoneDistortion::kDeclaration = {
    36, countOf(kMetalzoneParameters), kMetalzoneParameters, 1, kMetalzoneType, -1, nullptr, 0};

MetalzoneDistortion::MetalzoneDistortion() : DeclaredModelUnit(kDeclaration) {}

// ---------------------------------------------------------------- type 39

const ModelUnitDeclaration StompComp::kDeclaration = {
    39, countOf(kStompCompParameters), kStompCompParameters, 1, kStompCompType, -1, nullptr, 0};

StompComp::StompComp() : DeclaredModelUnit(kDeclaration) {}

void StompComp::processChannels(float* const* inputs, float* const* outputs, int frames)
{
    ModelEffectUnit::processChannels(inputs, outputs, frames);
    // The gain works in place on both output channels after the processor. levelRamp persists
    // between calls, so a moved knob is approached from the gain reached last.
    applyGainRamp(levelRamp, outputs[0], outputs[1], frames, knobToGain(params[kLevel]));
}

void StompComp::getParameterDisplay(int index, char* text, float value)
{
    if (index == kLevel) {
        // The text comes from the stored parameter and not from the value argument, so it shows
        // what was last set.
        formatGainKnobDecibels(text, params[kLevel]);
        return;
    }
    DeclaredModelUnit::getParameterDisplay(index, text, value);
}

// ---------------------------------------------------------------- type 40

const ModelUnitDeclaration PrecisionCompressor::kDeclaration = {
    40, countOf(kPrecisionParameters), kPrecisionParameters, 1, kPrecisionType, -1, nullptr, 0};

PrecisionCompressor::PrecisionCompressor() : DeclaredModelUnit(kDeclaration) {}

void PrecisionCompressor::getParameterDisplay(int index, char* text, float value)
{
    if (index == 1) {
        // "Ratio" maps the stored 0 to 1 onto 1 to 10: 0.5 reads "5.5".
        std::snprintf(text, kEffectTextSize, "%.1f", double(9.0f * params[1] + 1.0f));
        return;
    }
    DeclaredModelUnit::getParameterDisplay(index, text, value);
}

void PrecisionCompressor::getParameterLabel(int index, char* text)
{
    if (index == 4) {
        writeText(text, "dB");
        return;
    }
    DeclaredModelUnit::getParameterLabel(index, text);
}

// ---------------------------------------------------------------- type 41

const ModelUnitDeclaration StudioEq::kDeclaration = {
    41, countOf(kStudioEqParameters), kStudioEqParameters, 1, kStudioEqType, -1, nullptr, 0};

StudioEq::StudioEq() : DeclaredModelUnit(kDeclaration) {}

// Indexes 0 and 4 are the gains of the two bands. The rest get an empty label without asking the
// base.
void StudioEq::getParameterLabel(int index, char* text) { writeText(text, index == 0 || index == 4 ? "dB" : ""); }

// ---------------------------------------------------------------- type 47

const ModelUnitDeclaration SanZAmp::kDeclaration = {47, countOf(kSanZParameters), kSanZParameters, 1, kSanZType,
                                                    -1, nullptr, 0};

SanZAmp::SanZAmp() : DeclaredModelUnit(kDeclaration) {}

// ---------------------------------------------------------------- type 45

const ModelUnitDeclaration CryingWah::kDeclaration = {45, countOf(kWahParameters), kWahParameters, 1, kWahType,
                                                      -1, kWahSettings, 4};

CryingWah::CryingWah() : DeclaredModelUnit(kDeclaration), compressor(new StompComp)
{
    // Starts the compressor's "Input", "Sustain" and "Release" at the middle of their range.
    for (int i = 0; i < 3; ++i)
        compressor->setParameter(i, 0.5f);
    // The compressor's "Level" is not among the three forwarded parameters, so it keeps this value
    // and the wah's level is set by "Makeup Gain".
    compressor->setParameter(StompComp::kLevel, 1.0f);
}

CryingWah::~CryingWah() { delete compressor; }

// Parameters 3 to 5 of the wah stand for 0 to 2 of the compressor. The methods below test this
// first and subtract the offset before forwarding.
bool CryingWah::isCompressorParameter(int index)
{
    return index >= kFirstCompressorParameter && index < kFirstCompressorParameter + 3;
}

void CryingWah::processChannels(float* const* inputs, float* const* outputs, int frames)
{
    ModelEffectUnit::processChannels(inputs, outputs, frames);
    // Runs in place on the wah's output, so the compressor reacts to the filtered signal. The
    // makeup gain has to follow it, or it would change the level the compressor sees.
    compressor->processChannels(outputs, outputs, frames);
    applyGainRamp(makeupRamp, outputs[0], outputs[1], frames, knobToGain(params[kMakeupGain]));
}

// The embedded compressor keeps time with the unit: its release and smoothing
// are set for the rate it runs at.
void CryingWah::setSampleRate(float rate)
{
    compressor->setSampleRate(rate);
    DeclaredModelUnit::setSampleRate(rate);
}

void CryingWah::reset()
{
    // Both halves keep running state, so a reset has to reach the compressor as well as the wah's
    // own processor.
    DeclaredModelUnit::reset();
    compressor->reset();
}

void CryingWah::setParameter(int index, float value)
{
    if (isCompressorParameter(index)) {
        // Calls the plain base version, skipping the model unit's handling, because no wah
        // processor parameter belongs to these knobs. The compressor then gets the value under its
        // own index: 4 becomes 1, its "Sustain".
        EffectUnit::setParameter(index, value);
        compressor->setParameter(index - kFirstCompressorParameter, value);
        return;
    }
    DeclaredModelUnit::setParameter(index, value);
}

void CryingWah::getParameterDisplay(int index, char* text, float value)
{
    if (isCompressorParameter(index)) {
        // The compressor formats its own parameters, so their texts match those of a separate
        // StompComp.
        compressor->getParameterDisplay(index - kFirstCompressorParameter, text, value);
        return;
    }
    if (index == kMakeupGain) {
        formatGainKnobDecibels(text, params[kMakeupGain]);
        return;
    }
    DeclaredModelUnit::getParameterDisplay(index, text, value);
}

void CryingWah::getParameterLabel(int index, char* text)
{
    if (isCompressorParameter(index)) {
        compressor->getParameterLabel(index - kFirstCompressorParameter, text);
        return;
    }
    DeclaredModelUnit::getParameterLabel(index, text);
}

void CryingWah::getParameterName(int index, char* text)
{
    // Must be answered before the base is asked, since the parameter table holds null names for
    // these entries.
    if (isCompressorParameter(index)) {
        compressor->getParameterName(index - kFirstCompressorParameter, text);
        return;
    }
    DeclaredModelUnit::getParameterName(index, text);
}
