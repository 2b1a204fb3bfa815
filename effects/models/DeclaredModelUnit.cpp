#include "DeclaredModelUnit.h"

#include "DspProcessorHost.h"
#include "EffectsRack.h"
#include "ProcessorFactory.h"
#include "SimpleString.h"
#include "ValueConversions.h"

#include <cstdio>

int buildModelHosts(const ModelUnitDeclaration& declaration, DspProcessorHost** slots)
{
    const int models = declaration.modelCount < ModelEffectUnit::kMaxModels ? declaration.modelCount
                                                                           : ModelEffectUnit::kMaxModels;
    for (int k = 0; k < models; ++k) {
        std::unique_ptr<DspProcessor> processor = createDspProcessor(declaration.processorTypes[k]);
        if (!processor)
            return k;
        DspProcessorHost* host = new DspProcessorHost(processor.release());
        for (int s = 0; s < declaration.fixedSettingCount; ++s)
            host->setParameter(declaration.fixedSettings[s].parameter, 0, declaration.fixedSettings[s].value);
        host->setup(2, 2, 44100.0f);
        slots[k] = host;
    }
    return models;
}

DeclaredModelUnit::DeclaredModelUnit(const ModelUnitDeclaration& declaration)
    : ModelEffectUnit(declaration.parameterCount), declaration_(declaration)
{
    buildModelHosts(declaration, hosts);
    currentModel.store(0);
    pendingModel.store(0);

    SimpleString text;
    for (int i = 0; i < declaration.parameterCount && i < kMaxEffectParameters; ++i) {
        int count = 0;
        if (isChoiceParameter(i) == 1) {
            while (count < kMaxChoiceCount) {
                EffectsRack::getValueText(declaration.type, i, count, text);
                if (text.isEmpty())
                    break;
                ++count;
            }
        }
        choiceCounts_[i] = static_cast<int16_t>(count);
    }
}

int DeclaredModelUnit::getEffectName(char* text)
{
    SimpleString name;
    EffectsRack::getTypeName(declaration_.type, name);
    std::snprintf(text, kEffectTextSize, "%s", name.text());
    return 1;
}

void DeclaredModelUnit::getParameterName(int index, char* text)
{
    const char* name = index >= 0 && index < declaration_.parameterCount ? declaration_.parameters[index].name
                                                                         : nullptr;
    std::snprintf(text, kEffectTextSize, "%s", name ? name : "");
}

int DeclaredModelUnit::getChannelLinkParameter() { return declaration_.monoParameter; }

int DeclaredModelUnit::isChoiceParameter(int index)
{
    if (index < 0 || index >= declaration_.parameterCount)
        return 0;
    return EffectsRack::getParameterKind(declaration_.type, index);
}

void DeclaredModelUnit::getChoiceText(int index, int choice, SimpleString& text)
{
    text.assign("");
    if (index >= 0 && index < declaration_.parameterCount)
        EffectsRack::getValueText(declaration_.type, index, choice, text);
}

int DeclaredModelUnit::getProcessorParameter(int index, int model)
{
    if (index < 0 || index >= declaration_.parameterCount)
        return kNotPassed;
    const ModelParameterDeclaration& p = declaration_.parameters[index];
    if (p.modelCodes && model >= 0 && model < declaration_.modelCount)
        return p.modelCodes[model];
    return p.code;
}

int DeclaredModelUnit::choiceCount(int index) const
{
    return index >= 0 && index < kMaxEffectParameters ? choiceCounts_[index] : 0;
}

float DeclaredModelUnit::mapValue(int index, float value)
{
    const int count = choiceCount(index);
    if (count < 2)
        return value;
    return float(parameterValueToIndex(value)) / float(count - 1);
}
