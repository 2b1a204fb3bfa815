// The effect slots of an engine's racks: the slot element and the reaction to
// a changed slot parameter.
#include "RhEngine.h"

#include "DiskQueries.h"
#include "EffModule.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "ImpulseIndex.h"
#include "PlatformServices.h"
#include "RenderThread.h"
#include "ValueConversions.h"

namespace {

constexpr int kModelMenuKind = 4;  // a unit parameter that chooses an impulse file

} // namespace

void RhEngine::serializeEffectSlot(XmlElement& xml, int firstParameter, int writing, int keepFirstParameter)
{
    EffectSlotOptions options;
    options.fullLoad = isFullLoad() != 0;
    options.keepFirstParameter = keepFirstParameter != 0;
    exchangeEffectSlot(xml, firstParameter, writing != 0, *this, options);
}

int RhEngine::applyEffectTypeChange(EffectsRack* rack, int slotIndex, const char* nameText, int parameter,
                                    float* value, int k)
{
    const int first = parameter - k;
    if (k == 1)
        return 1;
    // Automation and learns reach us on the audio thread, which must not
    // allocate a unit or wait for a lock; a load runs on its own thread and
    // needs its units before it reads their parameters. A render on the main
    // thread holds the engine mutex: its changes wait like the audio thread's.
    const bool mainThreadWork = onMainThreadOutsideRender() || isLoading();
    if (k == 0) {
        bool named = false;
        if (nameText != nullptr) {
            const int type = EffectsRack::findTypeByName(SimpleString(nameText));
            if (type >= 0) {
                *value = indexToParameterValue(type);
                if (*value == getParameter(first))
                    return 1;
                named = true;
                // The preset comes below, once the rack holds the new unit.
                ++matchingSlot_;
                setParameterAndNotifyHooks(first, 0, 0, *value);
                --matchingSlot_;
            }
        }
        const int type = parameterValueToIndex(*value);
        EffectUnit* unit = nullptr;
        if (rack != nullptr) {
            if (!mainThreadWork && pendingSlotWork_.add({rack, slotIndex, first, 0}))
                return 1;
            changeSlotType(rack, slotIndex, first, type, !named);
            unit = rack->getUnit(slotIndex);
        }
        if (named) {
            matchSlotToUnit(rack, slotIndex, first, type, unit);
            // Every listener hears the preset's values.
            for (int p = first; p < first + EffModule::kParameterCount; ++p)
                setParameterAndNotifyHooks(p, 0, 0, getParameter(p));
        }
        return 1;
    }
    if (nameText != nullptr) {
        SimpleString typeName;
        EffectsRack::getTypeName(parameterValueToIndex(getParameter(first)), typeName);
        const int index = typeName.isEmpty() ? -1 : findImpulseIndex(typeName, nameText);
        if (index >= 0) {
            *value = indexToParameterValue(index);
            setParameterAndNotifyHooks(parameter, 0, 0, *value);
        }
    }
    if (rack != nullptr) {
        if (!mainThreadWork && EffectsRack::getParameterKind(rack->getType(slotIndex), k - 2) == kModelMenuKind &&
            pendingSlotWork_.add({rack, slotIndex, parameter, k}))
            return 1;
        rack->setUnitParameter(slotIndex, k - 2, *value);
    }
    return 1;
}

void RhEngine::changeSlotType(EffectsRack* rack, int slotIndex, int first, int type, bool matchUnit)
{
    const bool newType = rack->getType(slotIndex) != type;
    rack->setSlotType(slotIndex, type);
    EffectUnit* unit = rack->getUnit(slotIndex);
    if (unit != nullptr)
        unit->bindParameterHost(this, first + 2);
    // A load brings the slot's parameters itself, right after its type.
    if (matchUnit && newType && matchingSlot_ == 0 && !isLoading())
        matchSlotToUnit(rack, slotIndex, first, type, unit);
}

void RhEngine::matchSlotToUnit(EffectsRack* rack, int slotIndex, int first, int type, EffectUnit* unit)
{
    if (type <= 0)
        return;
    SimpleString path(SimpleString::reserve1024);
    getFactoryEffectPresetPath(type, path);
    const bool preset = pathExists(path.text()) && !isFolder(path.text());
    ++matchingSlot_;
    loadFactoryEffectPreset(type, first);
    // The engine then holds what the unit plays with: the preset's values as
    // the unit took them (a choice rounded to its step, a read-out left to
    // the unit), or without a preset the unit's own starting values, so that
    // what is saved is what is heard.
    if (unit != nullptr) {
        for (int i = 0; i < EffModule::kParameterCount - 2; ++i) {
            const int p = first + 2 + i;
            if (preset && rack != nullptr)
                rack->setUnitParameter(slotIndex, i, getParameter(p));
            const float played = unit->getParameter(i);
            if (played != getParameter(p))
                setParameter(p, 0, 0, played);
        }
    }
    --matchingSlot_;
}

int RhEngine::runPendingSlotWork()
{
    return pendingSlotWork_.drain([this](const PendingSlotWork::Item& item) {
        const float value = getParameter(item.parameter);
        if (item.k == 0)
            changeSlotType(item.rack, item.slot, item.parameter, parameterValueToIndex(value), true);
        else
            item.rack->setUnitParameter(item.slot, item.k - 2, value);
    });
}
