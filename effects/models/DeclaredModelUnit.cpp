/*
 * Turns a constant table into the answers and processor hosts of an effect unit. buildModelHosts
 * creates one host per model, while ModelDeclarationAnswers looks up names, kinds and texts by the
 * declared type and keeps the number of choices per parameter. DeclaredModelUnit forwards its
 * overrides to that object, so the lookup rules stay in one place. The declaration is held by
 * reference and must outlive the unit.
 */
#include "DeclaredModelUnit.h"

#include "DspProcessorHost.h"
#include "EffectsRack.h"
#include "ProcessorFactory.h"
#include "SimpleString.h"
#include "ValueConversions.h"

#include <cstdio>

int buildModelHosts(const ModelUnitDeclaration& declaration, DspProcessorHost** slots)
{
    // The declared count is capped at kMaxModels, which bounds the writes to slots.
    const int models = declaration.modelCount < ModelEffectUnit::kMaxModels ? declaration.modelCount
                                                                           : ModelEffectUnit::kMaxModels;
    for (int k = 0; k < models; ++k) {
        std::unique_ptr<DspProcessor> processor = createDspProcessor(declaration.processorTypes[k]);
        if (!processor)
            return k;
        DspProcessorHost* host = new DspProcessorHost(processor.release());
        for (int s = 0; s < declaration.fixedSettingCount; ++s) {
            // A negative model matches every k; a setting with model 2 reaches only the third
            // host.
            const FixedProcessorSetting& setting = declaration.fixedSettings[s];
            if (setting.model < 0 || setting.model == k)
                host->setParameter(setting.parameter, 0, setting.value);
        }
        host->setup(2, 2, 44100.0f);
        slots[k] = host;
    }
    return models;
}

ModelDeclarationAnswers::ModelDeclarationAnswers(const ModelUnitDeclaration& d) : declaration(d)
{
    SimpleString text;
    // Counting here lets mapValue work from a stored number. Only kind 1 is probed; other kinds
    // keep a count of 0, and probing ends at the first empty text or at 999, which fits int16_t.
    for (int i = 0; i < d.parameterCount && i < kMaxEffectParameters; ++i) {
        int count = 0;
        if (kind(i) == 1) {
            while (count < kMaxChoiceCount) {
                EffectsRack::getValueText(d.type, i, count, text);
                if (text.isEmpty())
                    break;
                ++count;
            }
        }
        choiceCounts_[i] = static_cast<int16_t>(count);
    }
}

int ModelDeclarationAnswers::effectName(char* text) const
{
    SimpleString name;
    EffectsRack::getTypeName(declaration.type, name);
    // snprintf cuts a long name to kEffectTextSize and still terminates it; the "%s" keeps a
    // percent sign in the name from being read as a format.
    std::snprintf(text, kEffectTextSize, "%s", name.text());
    return 1;
}

void ModelDeclarationAnswers::parameterName(int index, char* text) const
{
    const char* name =
        index >= 0 && index < declaration.parameterCount ? declaration.parameters[index].name : nullptr;
    std::snprintf(text, kEffectTextSize, "%s", name ? name : "");
}

int ModelDeclarationAnswers::kind(int index) const
{
    if (index < 0 || index >= declaration.parameterCount)
        return 0;
    return EffectsRack::getParameterKind(declaration.type, index);
}

void ModelDeclarationAnswers::choiceText(int index, int choice, SimpleString& text) const
{
    text.assign("");
    if (index >= 0 && index < declaration.parameterCount)
        EffectsRack::getValueText(declaration.type, index, choice, text);
}

int ModelDeclarationAnswers::processorParameter(int index, int model) const
{
    if (index < 0 || index >= declaration.parameterCount)
        return ModelEffectUnit::kNotPassed;
    const ModelParameterDeclaration& p = declaration.parameters[index];
    // A model outside the declared range falls back to the common code instead of reading past
    // modelCodes.
    if (p.modelCodes && model >= 0 && model < declaration.modelCount)
        return p.modelCodes[model];
    return p.code;
}

int ModelDeclarationAnswers::choiceCount(int index) const
{
    return index >= 0 && index < kMaxEffectParameters ? choiceCounts_[index] : 0;
}

float ModelDeclarationAnswers::mapValue(int index, float value) const
{
    const int count = choiceCount(index);
    // One choice would divide by zero and none by -1, so both return the value unchanged. With 5
    // choices, step 2 becomes 2 / 4 = 0.5.
    if (count < 2)
        return value;
    return float(parameterValueToIndex(value)) / float(count - 1);
}

DeclaredModelUnit::DeclaredModelUnit(const ModelUnitDeclaration& declaration)
    : ModelEffectUnit(declaration.parameterCount), answers_(declaration)
{
    buildModelHosts(declaration, hosts);
    // Current and pending model both start at slot 0, so they agree from the outset.
    currentModel.store(0);
    pendingModel.store(0);
}

int DeclaredModelUnit::getEffectName(char* text) { return answers_.effectName(text); }

void DeclaredModelUnit::getParameterName(int index, char* text) { answers_.parameterName(index, text); }

int DeclaredModelUnit::getChannelLinkParameter() { return answers_.declaration.monoParameter; }

int DeclaredModelUnit::isChoiceParameter(int index) { return answers_.kind(index); }

void DeclaredModelUnit::getChoiceText(int index, int choice, SimpleString& text)
{
    answers_.choiceText(index, choice, text);
}

int DeclaredModelUnit::getProcessorParameter(int index, int model) { return answers_.processorParameter(index, model); }

float DeclaredModelUnit::mapValue(int index, float value) { return answers_.mapValue(index, value); }
