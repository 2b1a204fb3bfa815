/*
 * Builds a tempo-synced unit from two tables, one for its models and one for its tempo behaviour.
 * Hosts and general answers come from the same helpers as the plain declared unit, and the sync
 * getters read the tempo table directly. Both tables are kept by reference and must outlive the
 * unit.
 */
#include "DeclaredTempoSyncUnit.h"

DeclaredTempoSyncUnit::DeclaredTempoSyncUnit(const ModelUnitDeclaration& declaration, const TempoDeclaration& tempo)
    : TempoSyncEffectUnit(declaration.parameterCount), answers_(declaration), tempo_(tempo)
{
    buildModelHosts(declaration, hosts);
    currentModel.store(0);
    pendingModel.store(0);
}

int DeclaredTempoSyncUnit::getEffectName(char* text) { return answers_.effectName(text); }

void DeclaredTempoSyncUnit::getParameterName(int index, char* text) { answers_.parameterName(index, text); }

int DeclaredTempoSyncUnit::getChannelLinkParameter() { return answers_.declaration.monoParameter; }

int DeclaredTempoSyncUnit::isChoiceParameter(int index) { return answers_.kind(index); }

void DeclaredTempoSyncUnit::getChoiceText(int index, int choice, SimpleString& text)
{
    answers_.choiceText(index, choice, text);
}

int DeclaredTempoSyncUnit::getProcessorParameter(int index, int model)
{
    return answers_.processorParameter(index, model);
}

float DeclaredTempoSyncUnit::mapValue(int index, float value) { return answers_.mapValue(index, value); }

int DeclaredTempoSyncUnit::getSyncTimeParameter() { return tempo_.rateParameter; }

int DeclaredTempoSyncUnit::getSyncSwitchParameter() { return tempo_.syncSwitchParameter; }

int DeclaredTempoSyncUnit::getSyncList() { return tempo_.syncList; }

// The tempo table has one entry per declared model, so the model is checked against modelCount
// before indexing; outside it the answer is -1. The value argument plays no part.
int DeclaredTempoSyncUnit::getSyncProcessorParameter(int model, float)
{
    return model >= 0 && model < answers_.declaration.modelCount ? tempo_.syncProcessorParameters[model] : -1;
}
