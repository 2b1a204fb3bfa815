// The effect slots of an engine's racks: the slot element and the reaction to
// a changed slot parameter.
#include "RhEngine.h"

#include "EffModule.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "ImpulseIndex.h"
#include "ValueConversions.h"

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
    if (k == 0) {
        if (nameText != nullptr) {
            const int type = EffectsRack::findTypeByName(SimpleString(nameText));
            if (type >= 0) {
                *value = indexToParameterValue(type);
                if (*value == getParameter(first))
                    return 1;
                setParameterAndNotifyHooks(first, 0, 0, *value);
                loadFactoryEffectPreset(type, first);
                // Every listener hears the preset's values.
                for (int p = first; p < first + EffModule::kParameterCount; ++p)
                    setParameterAndNotifyHooks(p, 0, 0, getParameter(p));
            }
        }
        if (rack != nullptr) {
            rack->setSlotType(slotIndex, parameterValueToIndex(*value));
            if (EffectUnit* unit = rack->getUnit(slotIndex))
                unit->bindParameterHost(this, first + 2);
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
    if (rack != nullptr)
        rack->setUnitParameter(slotIndex, k - 2, *value);
    return 1;
}
