/*
 * Turns the stored values of an LFO into settings of the LFO unit, into rate text and into XML
 * attributes. The parameter number k ties the key and name tables, the attribute order and the
 * switch in applyParameter together. Synced rates go through noteValueIndex for both frequency and
 * text, so the two agree. The caller supplies the synced decision and the tempo.
 */
#include "LFOModule.h"

#include "LfoUnit.h"
#include "RhEngine.h"
#include "SimpleString.h"
#include "StringList.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// In enum order: serialize pairs kKeys[k] with parameter base + k, so an entry moved here alone
// would store a value under another parameter's key.
const char* const kKeys[LFOModule::kParameterCount] = {
    "type", "center", "swing", "rate", "rndtr", "randrg", "randrev", "pulsemix",
    "pulserate", "scale", "sync", "resettr", "envdpth", "bpolar", "phase", "unidir",
};
const char* const kNames[LFOModule::kParameterCount] = {
    "Type", "Center", "Depth", "Rate", "Random Trigger", "Random Range", "Random Reverse", "Pulse Mix",
    "Pulse Rate", "Scale", "Sync", "Reset Trigger", "Delay", "Bipolar", "Phase", "Unidirectional",
};

// Beats count quarter notes. Note value n is entry n - 1, so reordering changes the rhythm that
// stored rate values select.
const struct {
    const char* text;
    float beats;
} kNoteValues[LFOModule::kNoteValueCount] = {
    {"32X", 128.0f},         {"16X", 64.0f},         {"8X", 32.0f},          {"7X", 28.0f},
    {"6X", 24.0f},           {"5X", 20.0f},          {"4X", 16.0f},          {"3X", 12.0f},
    {"2X", 8.0f},            {"1/1", 4.0f},          {"1/2", 2.0f},          {"1/4", 1.0f},
    {"1/8", 0.5f},           {"1/16", 0.25f},        {"1/32", 0.125f},       {"1/64", 0.0625f},
    {"1/96", 1.0f / 24.0f},  {"1/1 dot", 6.0f},      {"1/2 dot", 3.0f},      {"1/4 dot", 1.5f},
    {"1/8 dot", 0.75f},      {"1/16 dot", 0.375f},   {"1/1 triplet", 8.0f / 3.0f},
    {"1/2 triplet", 4.0f / 3.0f}, {"1/4 triplet", 2.0f / 3.0f}, {"1/8 triplet", 1.0f / 3.0f},
    {"1/16 triplet", 1.0f / 6.0f},
};

struct Lists {
    StringList keys;
    StringList names;
};

Lists& lists()
{
    // Made on first use, once for the whole process.
    static Lists* made = [] {
        // Never deleted, so the list pointers handed out stay valid until the process ends.
        auto* l = new Lists;
        for (int k = 0; k < LFOModule::kParameterCount; ++k) {
            l->keys.addCString(kKeys[k]);
            l->names.addCString(kNames[k]);
        }
        return l;
    }();
    return *made;
}

} // namespace

LFOModule::LFOModule() : ParamBlock(kParameterCount)
{
    setName("LFOModule");
    setBaseIndex(kFirstPartParameter);
}

StringList* LFOModule::shortKeyList() { return &lists().keys; }

StringList* LFOModule::displayNameList() { return &lists().names; }

float LFOModule::readDefault(int k) { return k == kRandomTrigger || k == kBipolar ? 1.0f : 0.0f; }

void LFOModule::serialize(XmlElement& element, int base, int writing, RhEngine* engine)
{
    for (int k = 0; k < kParameterCount; ++k)
        engine->serializeFloatParameter(element, kKeys[k], base + k, writing, nullptr, 1, readDefault(k));
    if (writing)
        element.endAttributes();
}

int LFOModule::serializeXml(XmlElement& element, int, int writing, RhEngine* engine)
{
    serialize(element, baseIndex, writing, engine);
    return 1;
}

int LFOModule::noteValueIndex(float rateValue)
{
    // The small addend keeps a stored n / 27 that rounds just below n from dropping to n - 1. A
    // rate of 0.5 gives int(13.501) = 13, "1/8"; a rate of 0 gives 0, which the clamp lifts to 1,
    // "32X".
    const int n = static_cast<int>(rateValue * 27.0f + 0.001f);
    return std::clamp(n, 1, kNoteValueCount);
}

float LFOModule::noteValueBeats(int n) { return kNoteValues[std::clamp(n, 1, kNoteValueCount) - 1].beats; }

const char* LFOModule::noteValueText(int n) { return kNoteValues[std::clamp(n, 1, kNoteValueCount) - 1].text; }

float LFOModule::rateToHertz(bool synced, float r, float tempo)
{
    // At tempo 120 and r 0.5 the synced rate is 120 / 60 / 0.5 beats = 4 Hz, the free one 48 x
    // 0.125 = 6 Hz.
    if (synced)
        return tempo / 60.0f / noteValueBeats(noteValueIndex(r));
    return 48.0f * r * r * r;
}

void LFOModule::rateText(bool synced, SimpleString& out, float value)
{
    if (synced) {
        out.assign(noteValueText(noteValueIndex(value)));
        return;
    }
    // The rate the free LFO runs at.
    char text[32];
    std::snprintf(text, sizeof text, "%.2f Hz", 48.0f * value * value * value);
    out.assign(text);
}

void LFOModule::applyParameter(int k, LfoUnit& lfo, bool synced, float v, float tempo, float rateValue)
{
    switch (k) {
    case kType:
        lfo.main.setWaveform(parameterValueToIndex(v));
        break;
    case kCenter:
        // Values 0 .. 1 give offsets -0.5 .. 1.5.
        lfo.main.setOffset(2.0f * v - 0.5f);
        break;
    case kSwing:
        // The fourth power spreads out the small depths: 0.5 gives 0.03125, 1 gives 0.5.
        lfo.main.setAmplitude(0.5f * v * v * v * v);
        break;
    case kRate:
    case kSync: {
        // The sync switch changed: the rate comes beside it.
        const float rate = k == kRate ? v : rateValue;
        // Holds the rate at 0.001 or more, so the free frequency never reaches 0.
        const float r = std::max(rate - 0.001f, 0.0f) + 0.001f;
        lfo.main.setFrequency(rateToHertz(synced, r, tempo));
        break;
    }
    case kRandomTrigger:
        lfo.main.setShapeValue(v);
        break;
    case kRandomRange:
        lfo.main.setLevelValue(v);
        break;
    case kRandomReverse:
        lfo.main.randomDirection = v > 0.5f ? 1 : 0;
        break;
    case kPulseMix:
        lfo.pulseMix = v;
        lfo.pulseOn = v >= 0.001f ? 1 : 0;
        break;
    case kPulseRate: {
        const float hz = 60.0f * v * v * v;
        // A negative tempo selects plain hertz; otherwise the rate is relative to 60 beats per
        // minute: v 0.5 is 7.5 Hz, or 15 Hz at tempo 120.
        lfo.pulse.setFrequency(tempo < 0.0f ? hz : hz * (tempo / 60.0f));
        break;
    }
    case kScale:
        lfo.scale = 9.0f * v + 1.0f;
        break;
    case kUnidirectional:
        lfo.main.unipolar = v > 0.5f ? 1 : 0;
        break;
    default:
        break; // reset trigger, delay, bipolar and phase are the engine's
    }
}
