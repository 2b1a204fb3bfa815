#include "DefaultEffectPresets.h"

#include "DiagnosticsLog.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "FileOperations.h"
#include "ImpulseLoader.h"
#include "MemoryUtilities.h"
#include "RhEngine.h"
#include "SimpleString.h"
#include "ValueConversions.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr int kSlotValues = 15;
constexpr int kChoiceKind = 1;  // a parameter of the type table shown as a menu of its choices
constexpr float kRate = 44100.0f;
constexpr int kToneFrames = 11025;  // a quarter second of tone, its second half measured
constexpr int kTailFrames = 22050;  // then half a second of silence
constexpr double kSilent = 1.0e-3;  // 60 dB below the tone

struct Response {
    double tone = 0.0;  // RMS over the tone's second half
    double tail = 0.0;  // RMS over the second after it
};

// A steady 220 Hz tone (amplitude 0.25, then silence) through a fresh unit of
// the type with the given values.
Response toneResponse(int type, const float values[kSlotValues])
{
    EffectsRack rack(1);
    rack.setSampleRate(kRate);
    rack.setSlotType(0, type);
    rack.setSlotActive(0, true);
    for (int i = 0; i < kSlotValues; ++i)
        rack.setUnitParameter(0, i, values[i]);
    // A cabinet or room choice reads its impulse on the pool, and the unit
    // leaves its convolution out while the read holds it: measured before the
    // read ends, the same values would pass as sounding on one run and as
    // silent on another. The response is the one the unit keeps once loaded.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ImpulseLoader::pendingLoadCount() > 0 && std::chrono::steady_clock::now() < deadline)
        sleepMicroseconds(1000);
    if (ImpulseLoader::pendingLoadCount() > 0)
        logMessage("Effect type %d measured while its impulse was still being read\n", type);
    const int frames = kToneFrames + kTailFrames;
    std::vector<float> left(size_t(frames), 0.0f), right(size_t(frames), 0.0f);
    for (int n = 0; n < kToneFrames; ++n)
        left[size_t(n)] = right[size_t(n)] = 0.25f * float(std::sin(2.0 * M_PI * 220.0 * n / kRate));
    rack.processChannels(left.data(), right.data(), frames, 1);
    auto rms = [&](int from, int to) {
        double sum = 0.0;
        for (int n = from; n < to; ++n)
            sum += double(left[size_t(n)]) * left[size_t(n)] + double(right[size_t(n)]) * right[size_t(n)];
        const double level = std::sqrt(sum / (2.0 * (to - from)));
        return level == level ? level : 0.0;
    };
    return {rms(kToneFrames / 2, kToneFrames), rms(kToneFrames, frames)};
}

// Silent on the tone, or without the tail the unit's own values give (a
// reverb whose input is frozen out still passes its dry part).
bool silenced(const Response& r, const Response& own)
{
    return r.tone < kSilent || (own.tail >= kSilent && r.tail < kSilent * own.tail);
}

} // namespace

void defaultEffectPresetValues(int type, float values[15])
{
    float own[kSlotValues] = {};
    if (EffectUnit* unit = EffectsRack::createUnit(type)) {
        for (int i = 0; i < kSlotValues; ++i)
            own[i] = unit->getParameter(i);
        delete unit;
    }
    const int count = EffectsRack::getParameterCount(type);
    for (int i = 0; i < kSlotValues; ++i)
        values[i] = i < count ? EffectsRack::getDefaultValue(type, i) : own[i];
    // A choice whose table value names none of its entries (Radio Delay's delays at
    // 0.5, choice 25 of 23) would show no entry in the slot's menu and play a length
    // no entry gives: it takes the unit's own choice.
    for (int i = 0; i < count; ++i) {
        if (EffectsRack::getParameterKind(type, i) != kChoiceKind)
            continue;
        SimpleString entry;
        EffectsRack::getValueText(type, i, parameterValueToIndex(values[i]), entry);
        if (entry.isEmpty())
            values[i] = own[i];
    }
    const Response ownResponse = toneResponse(type, own);
    if (!silenced(toneResponse(type, values), ownResponse) || silenced(ownResponse, ownResponse))
        return;
    // The one table value that silences the unit takes the unit's own value.
    for (int i = 0; i < count; ++i) {
        if (values[i] == own[i])
            continue;
        const float table = values[i];
        values[i] = own[i];
        if (!silenced(toneResponse(type, values), ownResponse))
            return;
        values[i] = table;
    }
    for (int i = 0; i < kSlotValues; ++i)
        values[i] = own[i];
}

int writeDefaultEffectPresets(RhEngine& engine, int slotParameter, const std::string& effectsFolder)
{
    int written = 0;
    for (int type = 1; type < kEffectTypeCount; ++type) {
        SimpleString name;
        EffectsRack::getTypeName(type, name);
        const std::string path = effectsFolder + "/" + name.text() + "/00. Default Preset.fxp_qdx";
        makeParentFolders(path.c_str(), int(std::count(path.begin(), path.end(), '/')));
        float values[kSlotValues];
        defaultEffectPresetValues(type, values);
        engine.setParameter(slotParameter, 0, 0, indexToParameterValue(type));
        engine.setParameter(slotParameter + 1, 0, 0, 1.0f);
        for (int i = 0; i < kSlotValues; ++i)
            engine.setParameter(slotParameter + 2 + i, 0, 0, values[i]);
        written += engine.saveEffectPreset(path.c_str(), slotParameter);
    }
    engine.setParameter(slotParameter, 0, 0, indexToParameterValue(0));
    engine.setParameter(slotParameter + 1, 0, 0, 0.0f);
    return written;
}
