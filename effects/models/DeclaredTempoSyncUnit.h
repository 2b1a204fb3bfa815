#pragma once
// A tempo-synced model unit written down as a table: the model declaration
// plus its tempo declaration (the rate parameter, the sync switch or -1, the
// note-value list and, per model, the processor parameter that takes the
// synced rate).
#include "DeclaredModelUnit.h"
#include "TempoSyncEffectUnit.h"

struct TempoDeclaration {
    int rateParameter;
    int syncSwitchParameter;  // -1: never synced
    int syncList;             // 0..3, a list of TempoSyncEffectUnit
    const signed char* syncProcessorParameters;  // one per model
};

class DeclaredTempoSyncUnit : public TempoSyncEffectUnit {
public:
    DeclaredTempoSyncUnit(const ModelUnitDeclaration& declaration, const TempoDeclaration& tempo);

    // ---- the family's answers, from the declaration and the type table
    int getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;
    int getChannelLinkParameter() override;
    int isChoiceParameter(int index) override;
    void getChoiceText(int index, int choice, SimpleString& text) override;
    int getProcessorParameter(int index, int model) override;
    float mapValue(int index, float value) override;

    // ---- the tempo declaration
    int getSyncTimeParameter() override;
    int getSyncSwitchParameter() override;
    int getSyncList() override;
    int getSyncProcessorParameter(int model, float value) override;

    const ModelUnitDeclaration& declaration() const { return answers_.declaration; }
    const TempoDeclaration& tempoDeclaration() const { return tempo_; }

private:
    ModelDeclarationAnswers answers_;
    const TempoDeclaration& tempo_;
};
