#pragma once
// A model unit written down as a table: the unit's parameters (names and the
// processor parameter each drives, per model where the models differ), its
// models as processor types in slot order, the mono parameter and the fixed
// processor settings made at construction. Kinds, defaults, value texts and
// the display name are those of the unit's row in the effect type table, so
// the rack's static answers and the unit's own answers come from one place.
//
// DeclaredModelUnit turns such a table into a ModelEffectUnit; a unit class is
// then the table plus the few operations it overrides.
#include "ModelEffectUnit.h"

#include <cstdint>

class DspProcessorHost;
class SimpleString;

// Codes of the processor-parameter map (besides processor parameter numbers).
constexpr int kDrivesNothing = ModelEffectUnit::kNotPassed;    // -1, no value text
constexpr int kModelSelector = ModelEffectUnit::kSelectsModel; // -2
constexpr int kValueOnly = ModelEffectUnit::kShownAsValue;     // -3, shows "%.2f"

struct ModelParameterDeclaration {
    const char* name;
    // The processor parameter driven under every model (or one of the codes above).
    int code;
    // When not null: the code per model (modelCount entries), replacing `code`.
    const signed char* modelCodes = nullptr;
};

// A normalised value set on a processor parameter at construction, of every
// model or of one.
struct FixedProcessorSetting {
    int parameter;
    float value;
    int model = -1;  // -1: every model
};

struct ModelUnitDeclaration {
    int type;  // the effect type: its row gives name, kinds, defaults and value texts
    int parameterCount;
    const ModelParameterDeclaration* parameters;
    int modelCount;  // at most ModelEffectUnit::kMaxModels
    const int* processorTypes;
    int monoParameter;  // -1 for none
    const FixedProcessorSetting* fixedSettings;
    int fixedSettingCount;
};

// Fills slots 0 .. modelCount - 1 with hosts over the declared processor
// types, each given the fixed settings and set up for 2 inputs, 2 outputs at
// 44100 Hz. Answers the number of hosts made (a type the factory does not
// make leaves its slot and those after it empty).
int buildModelHosts(const ModelUnitDeclaration& declaration, DspProcessorHost** slots);

// The answers a declaration gives (names, kinds, value texts, the map and
// the choice mapping), shared by the declared units on either model base.
class ModelDeclarationAnswers {
public:
    static constexpr int kMaxChoiceCount = 999;

    explicit ModelDeclarationAnswers(const ModelUnitDeclaration& declaration);

    int effectName(char* text) const;
    void parameterName(int index, char* text) const;
    int kind(int index) const;
    void choiceText(int index, int choice, SimpleString& text) const;
    int processorParameter(int index, int model) const;
    // A choice parameter's stored step as step / (choices - 1) when it has
    // at least two value texts; else the value.
    float mapValue(int index, float value) const;
    // Value texts of parameter index, counted from entry 0 to the first empty one.
    int choiceCount(int index) const;
    const ModelUnitDeclaration& declaration;

private:
    int16_t choiceCounts_[kMaxEffectParameters] = {};
};

class DeclaredModelUnit : public ModelEffectUnit {
public:
    static constexpr int kMaxChoiceCount = ModelDeclarationAnswers::kMaxChoiceCount;

    explicit DeclaredModelUnit(const ModelUnitDeclaration& declaration);

    // ---- the family's answers, from the declaration and the type table
    int getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;
    int getChannelLinkParameter() override;
    // The parameter's kind (1 a menu of value texts); 0 past the declared ones.
    int isChoiceParameter(int index) override;
    void getChoiceText(int index, int choice, SimpleString& text) override;
    int getProcessorParameter(int index, int model) override;
    // As the base's, from choice counts taken at construction (no text is
    // built while a parameter is set).
    float mapValue(int index, float value) override;

    const ModelUnitDeclaration& declaration() const { return answers_.declaration; }
    // Value texts of parameter index, counted from entry 0 to the first empty one.
    int choiceCount(int index) const { return answers_.choiceCount(index); }

private:
    ModelDeclarationAnswers answers_;
};
