/*
 * Lets a modelled effect show its time parameter as a note value and follow the tempo. The
 * constructor fills four lists of note names, setParameter remembers the synced value and hands
 * the time to every processor in use, and processChannels passes the tempo on before the base
 * class renders. Subclasses supply the parameter numbers, and isSyncOn decides which of the two
 * behaviours applies.
 */
#include "TempoSyncEffectUnit.h"

#include "DspProcessorHost.h"

#include <cmath>
#include <cstdio>

namespace {

// The entry counts, 11, 12, 16 and 19 for lists 0 to 3, are repeated as last indexes in
// getParameterDisplay; change both together.
const char* const kList0[] = {"1/16", "1/16 D", "1/8 T", "1/8", "1/8 D", "1/4 T",
                              "1/4", "1/4 D", "1/2 T", "1/2", "1/2 D"};
const char* const kList1[] = {"1/16 T", "1/16", "1/16 D", "1/8 T", "1/8", "1/8 D",
                              "1/4 T", "1/4", "1/4 D", "1/2 T", "1/2", "1/2 D"};
const char* const kList2[] = {"1x", "1/2 D", "1/2", "1/2 T", "1/4 D", "1/4", "1/4 T", "1/8 D",
                              "1/8", "1/8 T", "1/16 D", "1/16", "1/16 T", "1/32 D", "1/32", "1/32 T"};
const char* const kList3[] = {"4x", "3x", "2x", "1x", "1/2 D", "1/2", "1/2 T", "1/4 D", "1/4", "1/4 T",
                              "1/8 D", "1/8", "1/8 T", "1/16 D", "1/16", "1/16 T", "1/32 D", "1/32", "1/32 T"};

template <size_t N>
void fill(StringList& list, const char* const (&texts)[N])
{
    for (const char* text : texts)
        list.addCString(text);
}

} // namespace

TempoSyncEffectUnit::TempoSyncEffectUnit(int parameters) : ModelEffectUnit(parameters)
{
    fill(syncLists[0], kList0);
    fill(syncLists[1], kList1);
    fill(syncLists[2], kList2);
    fill(syncLists[3], kList3);
}

TempoSyncEffectUnit::~TempoSyncEffectUnit() = default;

int TempoSyncEffectUnit::getSyncList() { return 3; }

bool TempoSyncEffectUnit::isSyncOn()
{
    const int s = getSyncSwitchParameter();
    // A negative switch number means that the unit has no sync switch, and getParameter is then
    // not called.
    return s >= 0 && getParameter(s) > 0.5f;
}

void TempoSyncEffectUnit::processChannels(float* const* inputs, float* const* outputs, int frames)
{
    // Sent before the base call, so a new tempo already holds for this block.
    if (isSyncOn())
        for (int k = 0; k < usedHostCount(); ++k)
            hosts[k]->setTempo(tempo);
    ModelEffectUnit::processChannels(inputs, outputs, frames);
}

void TempoSyncEffectUnit::setParameter(int index, float value)
{
    if (index != getSyncTimeParameter()) {
        ModelEffectUnit::setParameter(index, value);
        return;
    }
    // Moves made with sync off leave syncValue alone, so the note value chosen earlier is still
    // there when sync returns.
    if (isSyncOn())
        syncValue = value;
    ModelEffectUnit::setParameter(index, value);
    for (int k = 0; k < usedHostCount(); ++k) {
        // Processors may number their time parameter differently; a negative answer skips that
        // host.
        const int p = getSyncProcessorParameter(k, value);
        if (p >= 0)
            hosts[k]->setParameter(p, 0, value);
    }
}

void TempoSyncEffectUnit::getParameterDisplay(int index, char* text, float value)
{
    const int p = getProcessorParameter(index, currentModel.load(std::memory_order_relaxed));
    if (p < 0)
        return;
    if (index != getSyncTimeParameter()) {
        ModelEffectUnit::getParameterDisplay(index, text, value);
        return;
    }
    if (!isSyncOn()) {
        DspProcessorHost* host = hosts[currentModel.load(std::memory_order_relaxed)];
        // Here the number printed is what the host returns for the stored parameter, and the value
        // argument is not used.
        const float r = host ? host->setParameter(p, 1, getParameter(index)) : 0.0f;
        std::snprintf(text, kEffectTextSize, "%.1f", double(r));
        return;
    }
    const int list = getSyncList();
    const int last = list == 1 ? 11 : list == 2 ? 15 : list == 3 ? 18 : 10;
    // Rounds to the nearest entry: with list 3 and syncValue 0.5, floor(18 x 0.5 + 0.5) is 9,
    // which shows "1/4 T".
    const float position = std::floor(float(last) * syncValue + 0.5f);
    // The negated comparison sends NaN to entry 0 along with negative positions.
    const int k = !(position >= 0.0f) ? 0 : (position > float(last) ? last : static_cast<int>(position));
    const char* entry = (list >= 0 && list < kSyncLists) ? syncLists[list].textAt(k) : "";
    std::snprintf(text, kEffectTextSize, "%s", entry);
}

void TempoSyncEffectUnit::getParameterLabel(int index, char* text)
{
    if (index == getSyncTimeParameter() && isSyncOn()) {
        text[0] = 0;
        return;
    }
    ModelEffectUnit::getParameterLabel(index, text);
}
